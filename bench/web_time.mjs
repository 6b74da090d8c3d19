// Times the browser page on pictures, one at a time, in headless Chromium:
// for each, the worker's seconds to decode the picture, to straighten it
// (the WebAssembly library) and to make the PNG, and whether the tab kept
// answering meanwhile (the longest gap between two animation frames).
// Usage: node bench/web_time.mjs PICTURE...   (environment as tests/web/page_test.mjs:
// STAVEFIX_WEB_DIST, STAVEFIX_WEB_SRC, CHROMIUM)
import path from 'node:path';

import { env, launch, openPage, serve, straighten } from '../tests/web/browser.mjs';

const files = process.argv.slice(2);
if (!files.length) {
  console.error('usage: web_time.mjs PICTURE...');
  process.exit(2);
}
const server = await serve(env('STAVEFIX_WEB_DIST'));
const browser = await launch();
try {
  const { page } = await openPage(browser, server.origin);
  for (const file of files) {
    // The longest time between two frames of the page while the picture is done.
    await page.evaluate(() => {
      window.__gap = 0;
      let last = performance.now();
      const tick = (t) => {
        window.__gap = Math.max(window.__gap, t - last);
        last = t;
        if (!window.__stop) requestAnimationFrame(tick);
      };
      window.__stop = false;
      requestAnimationFrame(tick);
    });
    const t0 = Date.now();
    const row = await straighten(page, [path.resolve(file)]);
    const wall = (Date.now() - t0) / 1000;
    const gap = await page.evaluate(() => {
      window.__stop = true;
      return window.__gap;
    });
    const state = await row.getAttribute('data-state');
    const message = await row.locator('.message').textContent();
    console.log(`${path.basename(file)}: ${state}, wall ${wall.toFixed(2)} s, longest frame gap ${gap.toFixed(0)} ms`);
    console.log(`  ${message}`);
  }
} finally {
  await browser.close();
  server.stop();
}
