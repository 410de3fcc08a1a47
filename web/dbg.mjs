import { Viewer } from './browser.mjs';
const v = await Viewer.start({ pageDir: '../build-web', device: { scale: 2 } });
await v.waitDraws(1, 10000);
console.log(await v.canvasSize(), await v.state());
console.log(await v.page.evaluate(() => new Promise((r) => { const o = new ResizeObserver((e) => r([devicePixelRatio, e[0].devicePixelContentBoxSize?.[0]?.inlineSize, e[0].contentRect.width])); o.observe(document.getElementById('canvas'), { box: 'device-pixel-content-box' }); })));
console.log(v.complaints);
await v.stop();
