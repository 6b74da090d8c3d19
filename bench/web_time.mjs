// Times the browser page on pictures, PDFs and TIFFs, one file at a time,
// in headless Chromium: when the WebAssembly was compiled, then for each
// file the wall time until all its pages were done, each page's seconds to
// read, straighten (the WebAssembly library) and draw it and the
// straightener's memory for it, and whether the tab kept answering meanwhile
// (the longest gap between two animation frames).
// Usage: node bench/web_time.mjs FILE...   (environment as tests/web/page_test.mjs:
// STAVEFIX_WEB_DIST, STAVEFIX_WEB_SRC, CHROMIUM)
import path from 'node:path';

import { env, launch, openPage, serve, settled } from '../tests/web/browser.mjs';

const files = process.argv.slice(2);
if (!files.length) {
  console.error('usage: web_time.mjs FILE...');
  process.exit(2);
}
const server = await serve(env('STAVEFIX_WEB_DIST'));
const browser = await launch();
try {
  const { page } = await openPage(browser, server.origin);
  await page.waitForFunction(() => performance.getEntriesByName('stavefix-compiled').length > 0);
  const compiled = await page.evaluate(() => performance.getEntriesByName('stavefix-compiled')[0].startTime);
  console.log(`WebAssembly compiled ${compiled.toFixed(0)} ms after the page was asked for`);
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
    const before = await page.locator('#pages > li').count();
    await page.evaluate(() => { document.getElementById('status').textContent = ''; });
    await page.setInputFiles('#files', [path.resolve(file)]);
    await page.waitForFunction(() => /^Added \d+ page/.test(document.getElementById('status').textContent),
      null, { timeout: 0, polling: 100 });
    await settled(page, await page.locator('#pages > li').count());
    const wall = (Date.now() - t0) / 1000;
    const gap = await page.evaluate(() => {
      window.__stop = true;
      return window.__gap;
    });
    console.log(`${path.basename(file)}: wall ${wall.toFixed(2)} s, longest frame gap ${gap.toFixed(0)} ms`);
    const rows = page.locator('#pages > li');
    for (let i = before; i < (await rows.count()); i++) {
      const row = rows.nth(i);
      console.log(`  ${await row.locator('.name').textContent()}: ${await row.getAttribute('data-state')}, ` +
        `${await row.locator('.message').textContent()}`);
      const took = ((await row.locator('.said').textContent()) || '').split('\n')[0];
      if (took) console.log(`    ${took}`);
    }
  }
} finally {
  await browser.close();
  server.stop();
}
