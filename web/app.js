// The page: files picked or dropped become pages (every page of a PDF or
// TIFF), kept in this browser and straightened by the worker one after
// another, each with its own options, turn and place in the list; a page
// can be cancelled, done again, turned, moved or removed, looked at closer
// (viewer.js), and saved as PNG or with the others as one PDF.
import { pagesOf } from './sources.js';
import * as store from './store.js';
import { pdfOf } from './save_pdf.js';
import { pngOf } from './save_png.js';
import { openViewer, setupViewer } from './viewer.js';

const $ = (id) => document.getElementById(id);

// The WebAssembly is compiled while the page loads, and the worker started,
// so that the first page does not wait for either.
const compiled = WebAssembly.compileStreaming(fetch('stavefix.wasm'))
  .catch(async () => WebAssembly.compile(await (await fetch('stavefix.wasm')).arrayBuffer()));
compiled.then(() => performance.mark('stavefix-compiled'), () => {});

function startWorker() {
  const w = new Worker('worker.js');
  w.onmessage = onWorker;
  w.onerror = (event) => say(`The straightener could not start: ${event.message || 'no WebAssembly?'}`);
  return w;
}

let worker = startWorker();
const pages = [];  // in the list's order
let running = null;  // { page, show, started, expect }
let nextId = 1;
let lastEvent = '';

const NONE = { colour: false, clean: false, bw: false, crop: 0, upright: false };

function baseName(page) {
  const dot = page.file.lastIndexOf('.');
  const base = dot > 0 ? page.file.slice(0, dot) : page.file;
  return page.number ? `${base}-p${page.number}` : base;
}

function plural(n, word) {
  return `${n} ${word}${n === 1 ? '' : 's'}`;
}

// The status line: what just happened, then where the pages stand.
function summary() {
  const done = pages.filter((p) => p.result).length;
  const blank = pages.filter((p) => p.result && p.result.staves === 0).length;
  const failed = pages.filter((p) => p.state === 'error').length;
  const waiting = pages.filter((p) => p.state === 'waiting' || p.state === 'working').length;
  const parts = [plural(pages.length, 'page'), `${done - blank} straightened`];
  if (blank) parts.push(`${blank} without staves`);
  if (failed) parts.push(`${failed} could not be straightened`);
  if (waiting) parts.push(`${waiting} still working`);
  const counts = pages.length ? parts.join(', ') + '.' : 'No page yet.';
  $('status').textContent = lastEvent ? `${lastEvent} ${counts}` : counts;
  $('pdf').disabled = waiting > 0 || done === 0;
  $('clear').disabled = pages.length === 0;
}

function say(text) {
  lastEvent = text;
  summary();
}

// What the list shows of a page, as kept in IndexedDB.
function meta(p) {
  return {
    id: p.id, order: pages.indexOf(p), file: p.file, number: p.number, kind: p.kind, quarters: p.quarters,
    options: p.options, look: p.look, state: p.state === 'working' ? 'waiting' : p.state, text: p.text,
  };
}

function failedToKeep(e) {
  say(`The pages could not be kept in this browser: ${(e && e.message) || e}.`);
}

// Keeps a page with its pixels (when they change).
function keep(p) {
  store.put(meta(p), { id: p.id, source: p.source, result: p.result, previews: p.previews }).catch(failedToKeep);
}

// Keeps every page's place and state.
function keepOrder() {
  store.putMeta(...pages.map(meta)).catch(failedToKeep);
}

function setState(page, state, text) {
  page.state = state;
  page.text = text;
  const row = page.row;
  row.dataset.state = state;
  row.querySelector('.message').textContent = text;
  const busy = state === 'waiting' || state === 'working';
  row.querySelector('.cancel').hidden = !busy;
  row.querySelector('.again').hidden = !(state === 'cancelled' || (state === 'error' && page.source));
  row.querySelector('.download').hidden = !page.result;
  row.querySelector('.more').hidden = !page.result;
  // A file that could not be read has nothing to turn or straighten again.
  row.querySelector('.opts').hidden = !page.source;
  for (const c of ['.turn-left', '.turn-right']) row.querySelector(c).disabled = !page.source;
  if (busy && state === 'waiting') row.querySelector('progress').value = 0;
}

function renumber() {
  pages.forEach((p, i) => {
    p.row.querySelector('.number').textContent = `${i + 1}`;
    p.row.querySelector('.up').disabled = i === 0;
    p.row.querySelector('.down').disabled = i === pages.length - 1;
  });
}

// The pictures of a page done: blobs into object URLs, the after at the
// before's scale.
function showPictures(page) {
  for (const k of ['before', 'after']) if (page.urls[k]) URL.revokeObjectURL(page.urls[k]);
  const pair = page.row.querySelector('.pair');
  if (!page.previews) {
    pair.hidden = true;
    return;
  }
  page.urls.before = URL.createObjectURL(page.previews.before);
  page.urls.after = URL.createObjectURL(page.previews.after);
  const before = pair.querySelector('.before'), after = pair.querySelector('.after');
  before.src = page.urls.before;
  after.src = page.urls.after;
  before.alt = `${page.name} as given`;
  after.alt = `${page.name} straightened`;
  Promise.all([before.decode(), after.decode()]).then(() => {
    after.style.width = `${(100 * after.naturalWidth) / before.naturalWidth}%`;
  }, () => {});
  pair.hidden = false;
  pair.setAttribute('aria-label', `Look closer at ${page.name}, before and after`);
}

function optionsInto(page) {
  const row = page.row, o = page.options || NONE;
  row.querySelector('.o-colour').checked = o.colour;
  row.querySelector('.o-clean').checked = o.clean;
  row.querySelector('.o-bw').checked = o.bw;
  row.querySelector('.o-upright').checked = o.upright;
  row.querySelector('.o-crop').value = String(o.crop);
  syncOptions(row);
}

// Colour does not go with black and white (as on the command line).
function syncOptions(row) {
  const q = (c) => row.querySelector(c);
  const colour = q('.o-colour').checked;
  q('.o-bw').disabled = colour;
  q('.o-colour').disabled = q('.o-bw').checked;
  q('.colour-note').hidden = !(colour || q('.o-colour').disabled);
}

function optionsFrom(row) {
  const q = (c) => row.querySelector(c);
  const colour = q('.o-colour').checked;
  return {
    colour,
    clean: q('.o-clean').checked,
    bw: !colour && q('.o-bw').checked,
    crop: Number(q('.o-crop').value),
    upright: q('.o-upright').checked,
  };
}

// Puts a page back in the queue (new options, a turn, or again).
function redo(page) {
  if (running && running.page === page && !running.show) stopWorker();
  page.result = null;
  page.previews = null;
  page.show = null;
  showPictures(page);
  setState(page, 'waiting', 'Waiting.');
  keep(page);
  summary();
  pump();
}

function makeRow(page) {
  const row = $('page-template').content.firstElementChild.cloneNode(true);
  page.row = row;
  row.querySelector('.name').textContent = page.name;
  row.querySelector('.download').setAttribute('aria-label', `Download “${baseName(page)}” as PNG`);
  const on = (c, f) => row.querySelector(c).addEventListener('click', f);
  on('.cancel', () => cancel(page));
  on('.again', () => redo(page));
  on('.download', () => savePng(page));
  on('.download-show', () => saveShow(page));
  on('.turn-left', () => { page.quarters = (page.quarters + 3) % 4; say(`${page.name} turned left.`); redo(page); });
  on('.turn-right', () => { page.quarters = (page.quarters + 1) % 4; say(`${page.name} turned right.`); redo(page); });
  on('.up', () => move(page, -1));
  on('.down', () => move(page, 1));
  on('.remove', () => removePage(page));
  on('.pair', () => openViewer(page.name, page.urls.before, page.urls.after, () => showUrl(page)));
  on('.apply', () => {
    page.options = optionsFrom(row);
    say(`${page.name}: straightening again with its new options.`);
    redo(page);
  });
  for (const c of ['.o-colour', '.o-clean', '.o-bw', '.o-crop', '.o-upright'])
    row.querySelector(c).addEventListener('change', () => syncOptions(row));
  return row;
}

function addPage(fields) {
  const page = {
    id: nextId++, file: fields.file, number: fields.number || 0, source: fields.source, kind: fields.kind || 'picture',
    quarters: fields.quarters || 0, options: fields.options || null, look: fields.look || null,
    result: fields.result || null, previews: fields.previews || null, show: null, urls: {},
  };
  if (fields.id) {
    page.id = fields.id;
    nextId = Math.max(nextId, fields.id + 1);
  }
  page.name = page.number ? `${page.file}, page ${page.number}` : page.file;
  $('pages').appendChild(makeRow(page));
  pages.push(page);
  optionsInto(page);
  showPictures(page);
  if (page.result) fillDetails(page);
  setState(page, fields.state || 'waiting', fields.text || 'Waiting.');
  renumber();
  return page;
}

// Every page of every file, in the order given; a file that cannot be read
// gets a row saying why.
async function addFiles(files) {
  const list = [...files];
  if (!list.length) return;
  await restored;
  say(`Reading ${plural(list.length, 'file')} …`);
  let added = 0;
  for (const file of list) {
    const name = file.name || 'picture';
    try {
      await pagesOf(file, (p) => {
        const page = addPage({ file: name, number: p.page, source: p.source, kind: p.kind, quarters: p.quarters });
        keep(page);
        added++;
        pump();
      });
    } catch (e) {
      const page = addPage({ file: name, state: 'error', text: `“${name}” ${e.message || e}.` });
      keep(page);
    }
  }
  say(`Added ${plural(added, 'page')} from ${plural(list.length, 'file')}.`);
  pump();
}

// The next page for the worker, when it is free: the staves found asked
// for in the viewer first, then the first page waiting.
async function pump() {
  if (running) return;
  const shown = pages.find((p) => p.show && p.show.waiting && p.result);
  const page = shown || pages.find((p) => p.state === 'waiting');
  if (!page) return;
  running = { page, show: !!shown, started: performance.now(), expect: 0 };
  if (!shown) setState(page, 'working', 'Starting …');
  const module = await compiled;
  worker.postMessage({
    id: page.id, module, source: page.source, kind: page.kind, options: page.options, quarters: page.quarters,
    show: !!shown,
  });
  summary();
}

function stopWorker() {
  worker.terminate();
  worker = startWorker();
  running = null;
}

function cancel(page) {
  if (running && running.page === page) stopWorker();
  if (page.state === 'waiting' || page.state === 'working') {
    setState(page, 'cancelled', 'Cancelled: “Straighten again” when you want it.');
    store.putMeta(meta(page)).catch(failedToKeep);
  }
  say(`${page.name}: cancelled.`);
  pump();
}

function move(page, by) {
  const i = pages.indexOf(page), j = i + by;
  if (j < 0 || j >= pages.length) return;
  [pages[i], pages[j]] = [pages[j], pages[i]];
  const list = $('pages');
  if (by < 0) list.insertBefore(page.row, pages[i].row);
  else list.insertBefore(pages[i].row, page.row);
  renumber();
  keepOrder();
  say(`${page.name} is now page ${j + 1}.`);
  page.row.querySelector(by < 0 ? '.up' : '.down').focus();
}

function forget(page) {
  for (const url of Object.values(page.urls)) if (url) URL.revokeObjectURL(url);
  if (page.show && page.show.url) URL.revokeObjectURL(page.show.url);
}

function removePage(page) {
  if (running && running.page === page) stopWorker();
  pages.splice(pages.indexOf(page), 1);
  page.row.remove();
  forget(page);
  store.remove(page.id).catch(() => {});
  renumber();
  keepOrder();
  say(`${page.name} removed.`);
  pump();
}

const WHY = {
  'not-picture': (p) => `“${p.name}” is not a picture this browser can open (JPEG, PNG, WebP, or a PDF or TIFF).`,
  'too-large': (p, text) => `“${p.name}” is too large: ${text}.`,
  'no-memory': (p) => `“${p.name}” is too large for the memory this browser gives the page.`,
};

function seconds(ms) {
  return `${(ms / 1000).toFixed(1)} s`;
}

function onWorker(event) {
  const m = event.data;
  if (!running || running.page.id !== m.id) return;  // cancelled meanwhile
  const page = running.page;
  if (m.type === 'progress') {
    if (running.show) return;
    running.step = m.step;
    running.expect = m.expect;
    running.stepStart = performance.now();
    setState(page, 'working', `${m.text} …`);
    tick();
    return;
  }
  const show = running.show;
  running = null;
  if (show) {
    const s = page.show;
    if (!s) return pump();  // the page was done again meanwhile
    s.waiting = false;
    if (m.type === 'show') {
      s.picture = m.show;
      s.url = URL.createObjectURL(m.show.picture);
      s.resolve();
    } else {
      s.reject(new Error(m.text));
      page.show = null;
    }
    pump();
    return;
  }
  if (m.type === 'error') {
    const why = WHY[m.kind];
    setState(page, 'error', why ? why(page, m.text) : `“${page.name}” could not be straightened: ${m.text}.`);
    say(`${page.name} could not be straightened.`);
  } else {
    const r = m.page;
    page.result = { width: r.width, height: r.height, channels: r.channels, pixels: r.pixels, staves: r.staves,
      report: r.report, dpi: r.dpi, memory: r.memory, ms: r.ms };
    page.previews = r.previews;
    page.options = r.options;
    if (r.look) page.look = r.look;
    optionsInto(page);
    showPictures(page);
    fillDetails(page);
    if (r.staves === 0) {
      setState(page, 'nostaves', `No staves found in “${page.name}”: the page is left as it was.`);
    } else {
      setState(page, 'done', `${plural(r.staves, 'stave')} straightened, ${r.width} x ${r.height} pixels, ` +
        `in ${seconds(r.ms.decode + r.ms.straighten + r.ms.draw)}.`);
    }
    say(`${page.name} done.`);
  }
  keep(page);
  pump();
}

function fillDetails(page) {
  let said = '';
  try {
    said = JSON.parse(page.result.report).messages;
  } catch (e) {
    // no report: nothing to show
  }
  const r = page.result;
  const took = r.ms ? `Read in ${seconds(r.ms.decode)}, straightened in ${seconds(r.ms.straighten)}, ` +
    `drawn in ${seconds(r.ms.draw)}; the straightener's memory for this page: ${Math.round(r.memory / 2 ** 20)} MB.\n` : '';
  page.row.querySelector('.said').textContent = took + said;
}

// The running page's bar moves with the time the worker expects it to take.
function tick() {
  if (!running || running.show) return;
  const bar = running.page.row.querySelector('progress');
  const spent = performance.now() - running.started;
  if (running.step === 1) bar.value = 0.1 * (1 - Math.exp(-spent / 1000));
  else if (running.step === 2) {
    const t = (performance.now() - running.stepStart) / Math.max(running.expect, 1);
    bar.value = 0.1 + 0.85 * (1 - Math.exp(-1.5 * t));
    running.page.row.querySelector('.message').textContent = `Straightening … ${Math.round(spent / 1000)} s`;
  } else if (running.step === 3) bar.value = 0.97;
}
setInterval(tick, 250);

// The staves found on a page, drawn when first asked for.
function askShow(page) {
  if (!page.show) {
    page.show = { waiting: true };
    page.show.done = new Promise((resolve, reject) => {
      page.show.resolve = resolve;
      page.show.reject = reject;
    });
    pump();
  }
  return page.show.done;
}

async function showUrl(page) {
  await askShow(page);
  return page.show.url;
}

function saveBlob(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
}

function savePng(page) {
  try {
    saveBlob(new Blob([pngOf(page.result)], { type: 'image/png' }), `${baseName(page)}-straight.png`);
  } catch (e) {
    say(`The PNG could not be made: ${e.message || e}`);
  }
}

async function saveShow(page) {
  try {
    await askShow(page);
    saveBlob(new Blob([pngOf(page.show.picture)], { type: 'image/png' }), `${baseName(page)}-staves.png`);
  } catch (e) {
    say(`The staves found could not be drawn: ${e.message || e}`);
  }
}

$('files').addEventListener('change', (e) => {
  addFiles(e.target.files);
  e.target.value = '';  // the same file may be picked again
});

const drop = $('drop');
drop.addEventListener('dragover', (e) => {
  e.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (e) => {
  e.preventDefault();
  drop.classList.remove('over');
  addFiles(e.dataTransfer.files);
});

$('pdf').addEventListener('click', async () => {
  const done = pages.filter((p) => p.result);
  $('pdf').disabled = true;
  say(`Making a PDF of ${plural(done.length, 'page')} …`);
  try {
    const bytes = await pdfOf(done.map((p) => ({ result: p.result, look: p.look, jpeg: !!(p.source && p.source.jpeg) })));
    const first = done[0];
    saveBlob(new Blob([bytes], { type: 'application/pdf' }),
      done.length === 1 ? `${baseName(first)}-straight.pdf` : 'straightened.pdf');
    say(`The PDF of ${plural(done.length, 'page')} is made (${(bytes.length / 1e6).toFixed(1)} MB).`);
  } catch (e) {
    say(`The PDF could not be made: ${e.message || e}`);
    $('pdf').disabled = false;
  }
});

$('clear').addEventListener('click', async () => {
  if (!window.confirm(`Remove all ${plural(pages.length, 'page')} from this page and this browser?`)) return;
  if (running) stopWorker();
  for (const p of pages) forget(p);
  pages.length = 0;
  $('pages').replaceChildren();
  await store.clear().catch(() => {});
  say('Cleared.');
  $('files').focus();
});

setupViewer();

// The pages kept from before the reload, back before any new one is added.
const restored = store.all().then((records) => {
  for (const r of records) addPage(r);
  if (records.length) say(`${plural(records.length, 'page')} kept from before.`);
  else summary();
  pump();
}, () => summary());
