// The browser page in Debian's Chromium, served by `python3 -m http.server`
// from the built web/dist, against the command line on the same pictures.
// Usage: node page_test.mjs CASE   (same_pixels, options, pdf, messages)
// Environment: STAVEFIX_WEB_DIST (the page), STAVEFIX_WEB_SRC (web/, for its
// node_modules), CHROMIUM, STAVEFIX_EXE, MAKE_PAGE_EXE, SCREENSHOT (where
// same_pixels saves a picture of the page).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { env, launch, openPage, serve, straighten, webModule } from './browser.mjs';

const { PDFDocument } = webModule('pdf-lib');

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'stavefix-web-'));
let failures = 0;

function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAIL'}: ${what}`);
  if (!ok) failures++;
}

function makePage(name, ...args) {
  const out = path.join(tmp, `${name}.bmp`);
  execFileSync(env('MAKE_PAGE_EXE'), [out, ...args], { stdio: ['ignore', 'ignore', 'pipe'] });
  return out;
}

function tool(...args) {
  execFileSync(env('STAVEFIX_EXE'), args, { stdio: ['ignore', 'ignore', 'pipe'] });
}

// A picture file into a PNG (decoded and encoded by the browser, exact for
// 8-bit pictures); tint: multiply red, green, blue, for a page in colour.
async function toPng(page, file, out, tint = null) {
  const bytes = fs.readFileSync(file).toString('base64');
  const png = await page.evaluate(async ({ bytes, tint }) => {
    const blob = new Blob([Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0))]);
    const bitmap = await createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = canvas.getContext('2d');
    ctx.drawImage(bitmap, 0, 0);
    if (tint) {
      const im = ctx.getImageData(0, 0, bitmap.width, bitmap.height);
      for (let i = 0; i < im.data.length; i += 4)
        for (let c = 0; c < 3; c++) im.data[i + c] = Math.round(im.data[i + c] * tint[c]);
      ctx.putImageData(im, 0, 0);
    }
    const b = new Uint8Array(await (await canvas.convertToBlob({ type: 'image/png' })).arrayBuffer());
    let s = '';
    for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode(...b.subarray(i, i + 0x8000));
    return btoa(s);
  }, { bytes, tint });
  fs.writeFileSync(out, Buffer.from(png, 'base64'));
  return out;
}

// Decodes two picture files in the page and compares their pixels
// (red, green, blue; grey files decode to equal channels).
async function samePixels(page, fileA, fileB) {
  const a = fs.readFileSync(fileA).toString('base64'), b = fs.readFileSync(fileB).toString('base64');
  return page.evaluate(async ({ a, b }) => {
    const pixels = async (s) => {
      const blob = new Blob([Uint8Array.from(atob(s), (c) => c.charCodeAt(0))]);
      const bitmap = await createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = canvas.getContext('2d');
      ctx.drawImage(bitmap, 0, 0);
      return ctx.getImageData(0, 0, bitmap.width, bitmap.height);
    };
    const [pa, pb] = await Promise.all([pixels(a), pixels(b)]);
    if (pa.width !== pb.width || pa.height !== pb.height)
      return { same: false, why: `${pa.width} x ${pa.height} against ${pb.width} x ${pb.height}` };
    let differ = 0;
    for (let i = 0; i < pa.data.length; i += 4)
      if (pa.data[i] !== pb.data[i] || pa.data[i + 1] !== pb.data[i + 1] || pa.data[i + 2] !== pb.data[i + 2]) differ++;
    return { same: differ === 0, why: `${differ} of ${pa.width * pa.height} pixels differ` };
  }, { a, b });
}

async function download(page, locator, name) {
  const [d] = await Promise.all([page.waitForEvent('download'), locator.click()]);
  const out = path.join(tmp, name);
  await d.saveAs(out);
  return { file: out, suggested: d.suggestedFilename() };
}

function open(browser, origin) {
  return openPage(browser, origin, (e) => check(false, `no error on the page (${e.message})`));
}

const cases = {
  // A bent page: the page's PNG and its before picture are the command
  // line's output and --show picture, pixel for pixel; nothing is fetched
  // from anywhere but the server.
  async same_pixels(browser, origin) {
    const { page, away } = await open(browser, origin);
    const bent = await toPng(page, makePage('bent', '--width', '1400', '--height', '1900', '--curl', '18',
      '--skew', '0.8', '--spine', '6', '--wave', '2', '--blur', '0.7', '--noise', '6'), path.join(tmp, 'bent.png'));
    tool('--show', path.join(tmp, 'bent-show.png'), bent, path.join(tmp, 'bent-tool.png'));
    const row = await straighten(page, [bent]);
    check(await row.getAttribute('data-state') === 'done', `the bent page is straightened (${await row.locator('.message').textContent()})`);
    const got = await download(page, row.locator('.download'), 'bent-web.png');
    check(got.suggested === 'bent-straight.png', `the download is named after the picture (${got.suggested})`);
    const same = await samePixels(page, got.file, path.join(tmp, 'bent-tool.png'));
    check(same.same, `the page's PNG is the command line's output (${same.why})`);
    const shown = await download(page, row.locator('.download-show'), 'bent-web-show.png');
    const show = await samePixels(page, shown.file, path.join(tmp, 'bent-show.png'));
    check(show.same, `the staves found are the command line's --show picture (${show.why})`);
    // A second page in the same worker: the module's storage reused.
    const row2 = await straighten(page, [bent]);
    const again = await samePixels(page, (await download(page, row2.locator('.download'), 'again.png')).file,
      path.join(tmp, 'bent-tool.png'));
    check(again.same, `the same page again gives the same pixels (${again.why})`);
    if (process.env.SCREENSHOT) {
      await page.setViewportSize({ width: 1000, height: 760 });
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.screenshot({ path: process.env.SCREENSHOT });
    }
    check(away.length === 0, `no request leaves the machine (${away.join(' ') || 'none'})`);
  },

  // Each option the page offers gives the command line's pixels with the
  // same option.
  async options(browser, origin) {
    const { page } = await open(browser, origin);
    const grey = makePage('photo', '--photo', '--width', '1300', '--height', '1700', '--curl', '18', '--seed', '3');
    const photo = await toPng(page, grey, path.join(tmp, 'photo.png'));
    const sepia = await toPng(page, grey, path.join(tmp, 'sepia.png'), [1, 0.9, 0.72]);
    const leaning = makePage('turned', '--width', '1000', '--height', '1300', '--curl', '10', '--turn', '2',
      '--perspective', '1.5', '--seed', '5');
    const turned = await toPng(page, leaning, path.join(tmp, 'turned.png'));
    const turnedSepia = await toPng(page, leaning, path.join(tmp, 'turned-sepia.png'), [1, 0.9, 0.72]);
    // leans: the option changes the tool's output of this page, so a page
    // that dropped it could not pass.
    const table = [
      { name: 'upright', input: turned, options: { upright: true }, args: ['--upright'], leans: true },
      { name: 'upright in colour', input: turnedSepia, options: { upright: true, colour: true },
        args: ['--upright', '--colour'], leans: true },
      { name: 'colour', input: sepia, options: { colour: true }, args: ['--colour'] },
      { name: 'colour on a grey page', input: photo, options: { colour: true }, args: ['--colour'] },
      { name: 'clean', input: photo, options: { clean: true }, args: ['--clean'] },
      { name: 'black and white, crop to the sheet', input: photo, options: { bw: true, crop: 1 }, args: ['--bw', '--crop'] },
      { name: 'clean, crop to the music', input: photo, options: { clean: true, crop: 2 }, args: ['--clean', '--crop', 'music'] },
    ];
    for (const [i, t] of table.entries()) {
      const want = path.join(tmp, `want-${i}.png`);
      tool(...t.args, t.input, want);
      if (t.leans) {
        const plain = path.join(tmp, `plain-${i}.png`);
        tool(...t.args.filter((a) => a !== '--upright'), t.input, plain);
        check(!(await samePixels(page, plain, want)).same, `${t.name}: the tool's output differs without it`);
      }
      const row = await straighten(page, [t.input], t.options);
      const state = await row.getAttribute('data-state');
      check(state === 'done', `${t.name}: straightened (${state})`);
      const got = await download(page, row.locator('.download'), `got-${i}.png`);
      const same = await samePixels(page, got.file, want);
      check(same.same, `${t.name}: the command line's pixels (${same.why})`);
    }
  },

  // Ten pages of ten sizes make one ten-page PDF, in the order given.
  async pdf(browser, origin) {
    const { page } = await open(browser, origin);
    const files = [];
    for (let i = 0; i < 10; i++) {
      const bmp = makePage(`p${i}`, '--width', String(600 + 20 * i), '--height', String(800 + 10 * i), '--staves', '4',
        '--curl', '10', '--seed', String(i + 1));
      files.push(await toPng(page, bmp, path.join(tmp, `p${i}.png`)));
    }
    await straighten(page, files);
    const states = await page.locator('#pages > li').evaluateAll((rows) => rows.map((r) => r.dataset.state));
    check(states.every((s) => s === 'done'), `every page is straightened (${states.join(' ')})`);
    const got = await download(page, page.locator('#pdf'), 'all.pdf');
    const pdf = await PDFDocument.load(fs.readFileSync(got.file));
    check(pdf.getPageCount() === 10, `the PDF has one page a picture (${pdf.getPageCount()})`);
    const sizes = pdf.getPages().map((p) => Math.round((p.getWidth() * 300) / 72));
    const want = files.map((_, i) => 600 + 20 * i);
    check(sizes.join() === want.join(), `the pages are in the order given (widths ${sizes.join(' ')})`);
  },

  // What the page says to a file that is not a picture, a picture without
  // staves and a picture too large; every control has a name and the
  // keyboard reaches the file input first.
  async messages(browser, origin) {
    const { page } = await open(browser, origin);
    const text = path.join(tmp, 'notes.txt');
    fs.writeFileSync(text, 'Not a picture of music.\n');
    const blank = path.join(tmp, 'blank.png');
    const wide = path.join(tmp, 'wide.png');
    for (const [file, w, h] of [[blank, 900, 1200], [wide, 12001, 40]]) {
      const b64 = await page.evaluate(async ([w, h]) => {
        const canvas = new OffscreenCanvas(w, h);
        const ctx = canvas.getContext('2d');
        ctx.fillStyle = '#fff';
        ctx.fillRect(0, 0, w, h);
        const b = new Uint8Array(await (await canvas.convertToBlob({ type: 'image/png' })).arrayBuffer());
        let s = '';
        for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode(...b.subarray(i, i + 0x8000));
        return btoa(s);
      }, [w, h]);
      fs.writeFileSync(file, Buffer.from(b64, 'base64'));
    }
    const table = [
      { file: text, state: 'error', says: /“notes\.txt” is not a picture/ },
      { file: blank, state: 'nostaves', says: /No staves found in “blank\.png”/ },
      { file: wide, state: 'error', says: /“wide\.png” is too large: 12001 x 40 pixels, at most 12000/ },
    ];
    for (const t of table) {
      const row = await straighten(page, [t.file]);
      const state = await row.getAttribute('data-state');
      const message = await row.locator('.message').textContent();
      check(state === t.state && t.says.test(message), `${path.basename(t.file)}: ${state}, "${message}"`);
    }
    const status = await page.locator('#status').textContent();
    check(/3 pictures, 0 straightened, 1 without staves, 2 could not be straightened/.test(status), `the summary counts them ("${status}")`);
    for (const name of ['Keep the colours', 'Clean paper', 'Black and white', 'Crop', 'Choose photos'])
      check(await page.getByLabel(name).count() === 1, `a control is labelled "${name}"`);
    for (const name of ['Download all as one PDF', 'Clear'])
      check(await page.getByRole('button', { name }).count() === 1, `a button says "${name}"`);
    await page.goto(origin + '/index.html');
    await page.keyboard.press('Tab');
    check(await page.evaluate(() => document.activeElement.id) === 'files', 'the first Tab reaches the file input');
  },
};

const name = process.argv[2];
if (!cases[name]) {
  console.error(`usage: page_test.mjs ${Object.keys(cases).join('|')}`);
  process.exit(2);
}
const server = await serve(env('STAVEFIX_WEB_DIST'));
const browser = await launch();
try {
  await cases[name](browser, server.origin);
} catch (e) {
  check(false, `${name} ran to its end (${e.stack || e})`);
} finally {
  await browser.close();
  server.stop();
  fs.rmSync(tmp, { recursive: true, force: true });
}
console.log(failures ? `${name}: ${failures} failed` : `${name}: all passed`);
process.exit(failures ? 1 : 0);
