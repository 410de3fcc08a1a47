// Makes the Firefox profile that the browser tests start from (see
// makeFirefoxProfile in browser.mjs), replacing any there.
//   node harness/web/firefox-profile.mjs DIR
import { makeFirefoxProfile } from './browser.mjs';

const [dir] = process.argv.slice(2);
if (!dir) {
  console.error('usage: node harness/web/firefox-profile.mjs DIR');
  process.exit(2);
}
await makeFirefoxProfile(dir);
