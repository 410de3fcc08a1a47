// The browser driver's replies are JSON of well-formed text: a lone
// surrogate, which a page's broken text may hold, reaches the harness as
// U+FFFD, and a pair, and everything else, as it is.
//
//   node --test tests/web/reply-line.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { replyLine } from '../../harness/web/reply-line.mjs';

test('lone surrogates become U+FFFD, in any member and at any depth', () => {
  const cases = [
    ['plain', 'plain'],
    ['\uD83D\uDE00', '\uD83D\uDE00'],
    ['\uD83DA\uDE00\uD83D\u0042', '\uFFFDA\uFFFD\uFFFDB'],
    ['\uDE00\uD83D', '\uFFFD\uFFFD'],
    ['end \uD800', 'end \uFFFD'],
  ];
  for (const [text, shown] of cases) {
    const line = replyLine({ id: 1, ok: true, text, nested: { list: [text] } });
    assert.ok(line.endsWith('\n'));
    assert.doesNotMatch(line, /\\ud[89a-f]/i, line);
    assert.deepEqual(JSON.parse(line),
      { id: 1, ok: true, text: shown, nested: { list: [shown] } });
  }
});

test('numbers, booleans and null as JSON.stringify writes them', () => {
  assert.equal(replyLine({ id: 7, ok: false, x: null, n: -0.5 }),
    '{"id":7,"ok":false,"x":null,"n":-0.5}\n');
});
