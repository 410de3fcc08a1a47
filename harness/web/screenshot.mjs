// The README's pictures of the page: the viewer after a few keys, on a
// desktop or (--phone) on a phone's screen, 390 x 844 CSS px, tapped.
//   node harness/web/screenshot.mjs BUILD_WEB_DIR OUT.png [--phone]
import { Viewer } from './browser.mjs';

const [dir, out, how] = process.argv.slice(2);
const phone = how === '--phone';
const device = phone
  ? { width: 390, height: 844, scale: 2, touch: true }
  : { width: 1100, height: 900, scale: 1 };
const viewer = await Viewer.start({ pageDir: dir, device });
try {
  await viewer.waitDraws(1, 10000);
  for (const key of 'rooooopppp') {
    const before = await viewer.draws();
    if (phone) await viewer.press(key);
    else await viewer.sendKey(key.charCodeAt(0));
    await viewer.waitDraws(before + 1, 5000);
  }
  await viewer.page.screenshot({ path: out });
} finally {
  await viewer.stop();
}
