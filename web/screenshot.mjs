// The README's picture of the page: the viewer after a few keys.
//   node web/screenshot.mjs BUILD_WEB_DIR OUT.png
import { Viewer } from './browser.mjs';

const [dir, out] = process.argv.slice(2);
const viewer = await Viewer.start({ pageDir: dir });
try {
  await viewer.page.setViewport({ width: 1100, height: 620, deviceScaleFactor: 1 });
  await viewer.waitDraws(1, 10000);
  for (const key of 'rooooopppp') {
    const before = await viewer.draws();
    await viewer.sendKey(key.charCodeAt(0));
    await viewer.waitDraws(before + 1, 5000);
  }
  await viewer.page.screenshot({ path: out });
} finally {
  await viewer.stop();
}
