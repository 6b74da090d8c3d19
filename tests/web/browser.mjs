// What the page's tests and timings share: the built page served by
// `python3 -m http.server` on 127.0.0.1, and Debian's Chromium driven by
// playwright-core (from web/node_modules; it never downloads a browser).
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';

export function env(name) {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set`);
  return v;
}

// A module of web/node_modules.
export function webModule(name) {
  return createRequire(path.join(env('STAVEFIX_WEB_SRC'), 'package.json'))(name);
}

// The page served on a free port of 127.0.0.1, as the README serves it.
export async function serve(dir) {
  const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', dir],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  const port = await new Promise((resolve, reject) => {
    let text = '';
    server.stdout.on('data', (d) => {
      text += d;
      const m = /port (\d+)/.exec(text);
      if (m) resolve(Number(m[1]));
    });
    server.on('exit', () => reject(new Error('the server did not start')));
  });
  return { origin: `http://127.0.0.1:${port}`, stop: () => server.kill() };
}

// Headless Chromium (root needs --no-sandbox).
export function launch() {
  return webModule('playwright-core').chromium.launch({ executablePath: env('CHROMIUM'), args: ['--no-sandbox'] });
}

// The page in a new context; away lists every request that went elsewhere
// than the server (blob: and data: URLs stay in the page).
export async function openPage(browser, origin, onError, viewport = { width: 1200, height: 900 }) {
  const context = await browser.newContext({ acceptDownloads: true, viewport });
  const page = await context.newPage();
  const away = [];
  page.on('request', (r) => {
    const u = r.url();
    if (!u.startsWith(origin + '/') && !u.startsWith('blob:') && !u.startsWith('data:')) away.push(u);
  });
  if (onError) page.on('pageerror', onError);
  await page.goto(origin + '/index.html');
  return { page, away };
}

// Waits until the list has n rows and every one has an outcome.
export async function settled(page, n) {
  await page.waitForFunction((count) => {
    const rows = [...document.querySelectorAll('#pages > li')];
    return rows.length === count && rows.every((r) => ['done', 'nostaves', 'error', 'cancelled'].includes(r.dataset.state));
  }, n, { timeout: 300000, polling: 100 });
}

// Sets a page's options in its row and straightens it again with them.
// Colour and black and white exclude each other: the one set is cleared
// before the other is set.
export async function setOptions(page, row, options) {
  await row.locator('.opts summary').click();
  const set = (c, on) => row.locator(c).setChecked(!!on);
  if (options.colour) {
    await set('.o-bw', false);
    await set('.o-colour', true);
  } else {
    await set('.o-colour', false);
    await set('.o-bw', options.bw);
  }
  await set('.o-clean', options.clean);
  await row.locator('.o-crop').selectOption(String(options.crop || 0));
  await set('.o-upright', options.upright);
  await row.locator('.apply').click();
  await row.locator('.opts summary').click();
}

// Gives the page files through its file input and waits until every row
// has an outcome (rows: how many pages the files hold, one a picture
// unless told); with options, each new page is then straightened again
// with them. The first new row.
export async function straighten(page, files, options = null, rows = files.length) {
  const before = await page.locator('#pages > li').count();
  await page.setInputFiles('#files', files);
  await settled(page, before + rows);
  if (options) {
    for (let i = before; i < before + rows; i++) await setOptions(page, page.locator('#pages > li').nth(i), options);
    await settled(page, before + rows);
  }
  return page.locator('#pages > li').nth(before);
}
