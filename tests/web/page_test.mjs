// The browser page in Debian's Chromium, served by `python3 -m http.server`
// from the built web/dist, against the command line on the same pictures.
// Usage: node page_test.mjs CASE   (same_pixels, options, pdf, messages, documents, rendered, jpeg_scan,
// editing)
// Environment: STAVEFIX_WEB_DIST (the page), STAVEFIX_WEB_SRC (web/, for its
// node_modules), CHROMIUM, STAVEFIX_EXE, MAKE_PAGE_EXE, SCREENSHOT_DIR (where
// documents saves the page at a phone's and a laptop's size).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { env, launch, openPage, serve, settled, straighten, webModule } from './browser.mjs';

const { PDFDocument, PDFName } = webModule('pdf-lib');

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
// 8-bit pictures); tint: multiply red, green, blue, for a page in colour;
// jpeg: a JPEG instead, as a phone writes; quarter: turned a quarter
// clockwise.
async function toPng(page, file, out, tint = null, { jpeg = false, quarter = false } = {}) {
  const bytes = fs.readFileSync(file).toString('base64');
  const png = await page.evaluate(async ({ bytes, tint, jpeg, quarter }) => {
    const blob = new Blob([Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0))]);
    const bitmap = await createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const im = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    im.drawImage(bitmap, 0, 0);
    const src = im.getImageData(0, 0, bitmap.width, bitmap.height);
    const w = quarter ? src.height : src.width, h = quarter ? src.width : src.height;
    const dst = new ImageData(w, h);
    for (let y = 0; y < src.height; y++) {
      for (let x = 0; x < src.width; x++) {
        const from = 4 * (y * src.width + x);
        const to = quarter ? 4 * (x * w + (w - 1 - y)) : from;
        for (let c = 0; c < 4; c++) dst.data[to + c] = c < 3 && tint ? Math.round(src.data[from + c] * tint[c]) : src.data[from + c];
      }
    }
    const canvas = new OffscreenCanvas(w, h);
    canvas.getContext('2d').putImageData(dst, 0, 0);
    const type = jpeg ? { type: 'image/jpeg', quality: 0.9 } : { type: 'image/png' };
    const b = new Uint8Array(await (await canvas.convertToBlob(type)).arrayBuffer());
    let s = '';
    for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode(...b.subarray(i, i + 0x8000));
    return btoa(s);
  }, { bytes, tint, jpeg, quarter });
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

function open(browser, origin, viewport) {
  return openPage(browser, origin, (e) => check(false, `no error on the page (${e.message})`), viewport);
}

// The pixel width of each page's image, in page order.
function imageWidths(pdf) {
  return pdf.getPages().map((p) => {
    const xo = p.node.Resources().lookup(PDFName.of('XObject'));
    return xo.lookup(xo.keys()[0]).dict.lookup(PDFName.of('Width')).asNumber();
  });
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
    await row.locator('.more summary').click();
    const shown = await download(page, row.locator('.download-show'), 'bent-web-show.png');
    const show = await samePixels(page, shown.file, path.join(tmp, 'bent-show.png'));
    check(show.same, `the staves found are the command line's --show picture (${show.why})`);
    // A second page in the same worker: the module's storage reused.
    const row2 = await straighten(page, [bent]);
    const again = await samePixels(page, (await download(page, row2.locator('.download'), 'again.png')).file,
      path.join(tmp, 'bent-tool.png'));
    check(again.same, `the same page again gives the same pixels (${again.why})`);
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
      { name: 'colour, clean, crop to the sheet', input: sepia, options: { colour: true, clean: true, crop: 1 },
        args: ['--colour', '--clean', '--crop'] },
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
    const sizes = imageWidths(pdf);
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
    const broken = path.join(tmp, 'broken.pdf');
    fs.writeFileSync(broken, '%PDF-1.4\nNot a PDF past its first line.\n');
    const table = [
      { file: text, state: 'error', says: /“notes\.txt” is not a picture/ },
      { file: broken, state: 'error', says: /“broken\.pdf” could not be read as a PDF/ },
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
    check(/4 pages, 0 straightened, 1 without staves, 3 could not be straightened/.test(status), `the summary counts them ("${status}")`);
    const first = page.locator('#pages > li').first();
    for (const name of ['Keep the colours', 'Clean paper', 'Black and white', 'Crop', 'Stems and bar lines upright'])
      check(await first.getByLabel(name).count() === 1, `a page's option is labelled "${name}"`);
    for (const name of ['Turn left', 'Turn right', 'Move up', 'Move down', 'Remove this page'])
      check(await first.getByRole('button', { name }).count() === 1, `a page's button says "${name}"`);
    check(await page.getByLabel('Add pages').count() === 1, 'the file input is labelled "Add pages"');
    for (const name of ['Download all as one PDF', 'Clear'])
      check(await page.getByRole('button', { name }).count() === 1, `a button says "${name}"`);
    await page.goto(origin + '/index.html');
    await page.keyboard.press('Tab');
    check(await page.evaluate(() => document.activeElement.id) === 'files', 'the first Tab reaches the file input');
  },

  // A musician's files at once: a three-page scanned PDF, a black-and-white
  // TIFF and a phone's photo become five pages, each read as the command
  // line reads it; they outlast a reload and make a PDF no larger than
  // 1.5 times the files given. At a phone's size: what happened is in sight.
  async documents(browser, origin) {
    const { page } = await open(browser, origin, { width: 390, height: 844 });
    const { decode } = await import(path.join(env('STAVEFIX_WEB_SRC'), 'node_modules/fast-png/lib/index.js'));
    // The scan: three pages the command line writes as PDF, put together by pdf-lib.
    const merged = await PDFDocument.create();
    for (let i = 1; i <= 3; i++) {
      const one = path.join(tmp, `scan${i}.pdf`);
      tool(makePage(`scan${i}`, '--width', '1240', '--height', '1754', '--curl', '12', '--spine', '10', '--seed', String(i)),
        one);
      const [p] = await merged.copyPages(await PDFDocument.load(fs.readFileSync(one)), [0]);
      merged.addPage(p);
    }
    const scan = path.join(tmp, 'scan.pdf');
    fs.writeFileSync(scan, await merged.save());
    const tiff = path.join(tmp, 'bw.tif');
    tool('--dpi', '300', '--bw', makePage('bw', '--width', '1275', '--height', '1650', '--curl', '10', '--seed', '7'), tiff);
    const photo = await toPng(page, makePage('phone', '--photo', '--width', '1500', '--height', '2000', '--curl', '40',
      '--seed', '9'), path.join(tmp, 'phone.jpg'), [1, 0.93, 0.8], { jpeg: true });
    const inputs = [scan, tiff, photo].reduce((n, f) => n + fs.statSync(f).size, 0);

    await straighten(page, [scan, tiff, photo], null, 5);
    const rows = page.locator('#pages > li');
    const states = await rows.evaluateAll((r) => r.map((x) => x.dataset.state));
    check(states.join() === 'done,done,done,done,done', `five pages, every one straightened (${states.join(' ')})`);
    const names = await rows.locator('.name').allTextContents();
    check(names.join('|') === 'scan.pdf, page 1|scan.pdf, page 2|scan.pdf, page 3|bw.tif|phone.jpg', `in the order given (${names.join('|')})`);

    // What a musician sees first: the status and the first page's pictures on
    // the screen, and nothing of the detector.
    const status = await page.locator('#status').boundingBox();
    const pair = await rows.first().locator('.pair').boundingBox();
    check(status && status.y >= 0 && status.y + status.height <= 844, 'the status line is on the screen');
    check(pair && pair.y + pair.height / 2 <= 844, `the first page's before and after are on the screen (${pair && Math.round(pair.y)})`);
    const text = await page.evaluate(() => document.body.innerText);
    check(!/detect \d|staves found|straightener said/i.test(text), 'no detector caption in the default view');
    if (process.env.SCREENSHOT_DIR) {
      await page.screenshot({ path: path.join(process.env.SCREENSHOT_DIR, 'web-phone.png') });
      // At a laptop's size, the photo looked at closer.
      await page.setViewportSize({ width: 1366, height: 768 });
      await rows.nth(4).locator('.pair').click();
      await page.waitForTimeout(500);
      await page.screenshot({ path: path.join(process.env.SCREENSHOT_DIR, 'web-laptop.png') });
      await page.locator('#viewer-close').click();
      await page.setViewportSize({ width: 390, height: 844 });
    }

    // Each page's options as it starts: the scan as it is, the black-and-white
    // scan black and white, the photo clean, cropped and upright.
    const opts = await rows.evaluateAll((r) => r.map((x) => ['.o-clean', '.o-bw', '.o-upright']
      .filter((c) => x.querySelector(c).checked).join('+') + ':' + x.querySelector('.o-crop').value));
    check(opts.join() === ':0,:0,:0,.o-bw:0,.o-clean+.o-upright:1', `the options each page starts with (${opts.join(' ')})`);

    // The pages' PNGs: the command line's pixels on the same files, grey (one
    // bit for black and white) with the scan's resolution.
    tool(scan, path.join(tmp, 'want-scan.png'));
    tool('--bw', tiff, path.join(tmp, 'want-bw.png'));
    tool('--clean', '--crop', '--upright', photo, path.join(tmp, 'want-photo.png'));
    const wants = ['want-scan001.png', 'want-scan002.png', 'want-scan003.png', 'want-bw.png', 'want-photo.png'];
    for (const [i, want] of wants.entries()) {
      const got = await download(page, rows.nth(i).locator('.download'), `got-doc-${i}.png`);
      const same = await samePixels(page, got.file, path.join(tmp, want));
      check(same.same, `page ${i + 1}: the command line's pixels (${same.why})`);
      const png = decode(fs.readFileSync(got.file));
      const dpi = png.resolution ? Math.round(png.resolution.x * 0.0254) : 0;
      check(png.channels === 1 && png.depth === (i === 3 ? 1 : 8), `page ${i + 1}: a grey PNG of ${i === 3 ? 1 : 8} bits (${png.channels} channels, ${png.depth} bits)`);
      if (i < 4) check(dpi === 300, `page ${i + 1}: the scan's resolution in the PNG (${dpi} dpi)`);
    }

    // The PDF of the five pages.
    const checkPdf = async (what) => {
      const got = await download(page, page.locator('#pdf'), 'five.pdf');
      const size = fs.statSync(got.file).size;
      const pdf = await PDFDocument.load(fs.readFileSync(got.file));
      check(pdf.getPageCount() === 5, `${what}: five pages (${pdf.getPageCount()})`);
      check(size <= 1.5 * inputs, `${what}: ${size} bytes, no more than 1.5 times the ${inputs} bytes given`);
      const pts = pdf.getPages().map((p) => [Math.round(p.getWidth()), Math.round(p.getHeight())]);
      const widths = imageWidths(pdf);
      const scanPt = pts.slice(0, 4).every(([w], i) => Math.abs(w - (widths[i] * 72) / 300) <= 1);
      check(scanPt, `${what}: the scanned pages at their resolution (${pts.join(' ')})`);
      const paper = pts[4].join('x');
      check(paper === '595x842' || paper === '612x792', `${what}: the photo on A4 or Letter (${paper})`);
    };
    await checkPdf('the PDF');

    // A reload keeps every page, done, with its options.
    await page.reload();
    await settled(page, 5);
    const again = await rows.evaluateAll((r) => r.map((x) => x.dataset.state));
    check(again.join() === 'done,done,done,done,done', `after a reload, the five pages are there, done (${again.join(' ')})`);
    const optsAgain = await rows.evaluateAll((r) => r.map((x) => ['.o-clean', '.o-bw', '.o-upright']
      .filter((c) => x.querySelector(c).checked).join('+') + ':' + x.querySelector('.o-crop').value));
    check(optsAgain.join() === opts.join(), `after a reload, the options are kept (${optsAgain.join(' ')})`);
    await checkPdf('after a reload, the PDF');
  },

  // A PDF whose pages are drawn, not scanned: each page rendered at 300 dpi
  // (its fonts from this page's server), straightened, and in the PDF made
  // at the size it had.
  async rendered(browser, origin) {
    const { page, away } = await open(browser, origin);
    const { StandardFonts, rgb } = webModule('pdf-lib');
    const doc = await PDFDocument.create();
    const font = await doc.embedFont(StandardFonts.Helvetica);
    for (let n = 0; n < 2; n++) {
      const p = doc.addPage([420, 595]);  // A5
      p.drawText(`Study ${n + 1}`, { x: 170, y: 560, size: 16, font });
      for (let s = 0; s < 7; s++) {
        for (let l = 0; l < 5; l++) {
          const y = 520 - 72 * s - 6 * l;
          p.drawLine({ start: { x: 40, y }, end: { x: 380, y: y + 4 * Math.sin(s + n) }, thickness: 0.7, color: rgb(0, 0, 0) });
        }
        for (let b = 0; b < 4; b++) p.drawLine({ start: { x: 40 + 85 * b, y: 520 - 72 * s }, end: { x: 40 + 85 * b, y: 496 - 72 * s },
          thickness: 1, color: rgb(0, 0, 0) });
      }
    }
    const file = path.join(tmp, 'drawn.pdf');
    fs.writeFileSync(file, await doc.save());
    await straighten(page, [file], null, 2);
    const rows = page.locator('#pages > li');
    const said = await rows.locator('.message').allTextContents();
    check(said.every((m) => / straightened, 1750 x 2479 pixels/.test(m)), `both pages rendered at 300 dpi and straightened (${said.join(' | ')})`);
    const pdf = await PDFDocument.load(fs.readFileSync((await download(page, page.locator('#pdf'), 'drawn-out.pdf')).file));
    const sizes = pdf.getPages().map((p) => `${Math.round(p.getWidth())}x${Math.round(p.getHeight())}`);
    check(sizes.join() === '420x595,420x595', `the pages keep their size (${sizes.join(' ')})`);
    check(away.length === 0, `no request leaves the machine (${away.join(' ') || 'none'})`);
  },

  // A PDF of a JPEG scan (as the command line writes a page read from JPEG):
  // the JPEG decoded as a JPEG file is, so the command line's pixels, and a
  // JPEG page again in the PDF made, at the page's size.
  async jpeg_scan(browser, origin) {
    const { page } = await open(browser, origin);
    const jpeg = await toPng(page, makePage('j', '--width', '1200', '--height', '1600', '--curl', '15', '--noise', '5'),
      path.join(tmp, 'j.jpg'), null, { jpeg: true });
    const scan = path.join(tmp, 'j.pdf');
    tool(jpeg, scan);
    tool(scan, path.join(tmp, 'want-j.png'));
    const row = await straighten(page, [scan]);
    check(await row.getAttribute('data-state') === 'done', `the JPEG scan is straightened (${await row.locator('.message').textContent()})`);
    const got = await download(page, row.locator('.download'), 'j-web.png');
    const same = await samePixels(page, got.file, path.join(tmp, 'want-j.png'));
    check(same.same, `the command line's pixels (${same.why})`);
    const out = (await download(page, page.locator('#pdf'), 'j-out.pdf')).file;
    const pdf = await PDFDocument.load(fs.readFileSync(out));
    const given = await PDFDocument.load(fs.readFileSync(scan));
    const size = (d) => d.getPages().map((p) => `${Math.round(p.getWidth())}x${Math.round(p.getHeight())}`).join();
    check(size(pdf) === size(given), `the page keeps its size (${size(pdf)}, given ${size(given)})`);
    const xo = pdf.getPage(0).node.Resources().lookup(PDFName.of('XObject'));
    const filter = String(xo.lookup(xo.keys()[0]).dict.lookup(PDFName.of('Filter')));
    check(filter === '/DCTDecode', `the page is JPEG in the PDF (${filter})`);
    const [a, b] = [fs.statSync(out).size, fs.statSync(scan).size];
    check(a <= 1.5 * b, `the PDF is ${a} bytes, no more than 1.5 times the ${b} given`);
  },

  // Pages are moved, turned, removed, cancelled, looked at closer and
  // cleared (only when the musician says so).
  async editing(browser, origin) {
    const { page } = await open(browser, origin);
    // Three pages, the second given on its side (turned a quarter clockwise),
    // which the straightener finds and turns back upright (750 wide).
    const files = [], upright = [];
    for (let i = 0; i < 3; i++) {
      const bmp = makePage(`e${i}`, '--width', String(700 + 50 * i), '--height', '900', '--staves', '4', '--curl', '10',
        '--seed', String(i + 1));
      upright.push(await toPng(page, bmp, path.join(tmp, `e${i}.png`)));
      files.push(i === 1 ? await toPng(page, bmp, path.join(tmp, 'e1-side.png'), null, { quarter: true }) : upright[i]);
    }
    const widths = async () => imageWidths(await PDFDocument.load(fs.readFileSync(
      (await download(page, page.locator('#pdf'), 'order.pdf')).file)));
    await straighten(page, files);
    const rows = page.locator('#pages > li');
    await rows.nth(2).getByRole('button', { name: 'Move up' }).click();
    check((await widths()).join() === '700,800,750', 'the third page moved up comes second in the PDF');
    await rows.nth(0).getByRole('button', { name: 'Remove this page' }).click();
    check((await rows.count()) === 2 && (await widths()).join() === '800,750', 'a page removed is not in the PDF');

    // The page on its side turned left: the command line's pixels of it upright.
    tool(upright[1], path.join(tmp, 'want-turned.png'));
    await rows.nth(1).getByRole('button', { name: 'Turn left' }).click();
    await settled(page, 2);
    check(await rows.nth(1).getAttribute('data-state') === 'done', 'the page turned upright is straightened');
    const got = await download(page, rows.nth(1).locator('.download'), 'turned.png');
    const same = await samePixels(page, got.file, path.join(tmp, 'want-turned.png'));
    check(same.same, `a page turned left gives the command line's pixels of it upright (${same.why})`);

    // A long page cancelled while it works; the page after it goes on.
    const big = await toPng(page, makePage('big', '--a4', '--photo', '--curl', '20'), path.join(tmp, 'big.png'), [1, 0.9, 0.75]);
    await page.setInputFiles('#files', [big, files[0]]);
    await page.waitForFunction(() => document.querySelectorAll('#pages > li')[2]?.dataset.state === 'working');
    await page.waitForTimeout(600);
    const bar1 = await rows.nth(2).locator('progress').evaluate((p) => p.value);
    await page.waitForTimeout(800);
    const bar2 = await rows.nth(2).locator('progress').evaluate((p) => p.value);
    check(bar2 > bar1, `the progress of a long page moves (${bar1.toFixed(3)} then ${bar2.toFixed(3)})`);
    await rows.nth(2).getByRole('button', { name: 'Cancel' }).click();
    await settled(page, 4);
    const states = await rows.evaluateAll((r) => r.map((x) => x.dataset.state));
    check(states.join() === 'done,done,cancelled,done', `the long page is cancelled, the next one done (${states.join(' ')})`);

    // The closer look: both pictures at one scale, zoom, the staves found on request.
    await rows.nth(0).locator('.pair').click();
    const viewer = page.locator('#viewer');
    check(await viewer.isVisible(), 'the page opens in the viewer');
    const before = await page.locator('#viewer-before').getAttribute('src');
    await page.locator('#zoom-in').click();
    check(await page.locator('#zoom-level').textContent() === '150 %', 'zoom in');
    await page.locator('#overlay').check();
    await page.waitForFunction((b) => document.getElementById('viewer-before').getAttribute('src') !== b, before);
    check(true, 'the staves found are drawn over the before when asked for');
    await page.locator('#viewer-close').click();

    // Clear asks first.
    page.once('dialog', (d) => d.dismiss());
    await page.locator('#clear').click();
    check(await rows.count() === 4, 'Clear declined keeps the pages');
    page.once('dialog', (d) => d.accept());
    await page.locator('#clear').click();
    // "Cleared." comes once the browser's store is cleared too (the list
    // empties first: a reload before that could bring the pages back). A
    // reload starts the page and its worker anew, which on a busy machine
    // (other tests beside this one) may take longer than the default.
    await page.waitForFunction(() => document.querySelectorAll('#pages > li').length === 0 &&
      /Cleared/.test(document.getElementById('status').textContent), null, { timeout: 120000 });
    await page.reload();
    await page.waitForFunction(() => /No page yet/.test(document.getElementById('status').textContent), null,
      { timeout: 120000 });
    check(await rows.count() === 0, 'Clear accepted: nothing comes back after a reload');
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
