// The page: pictures picked or dropped go to the worker one by one; each
// gets a row with its progress, before (the staves found drawn over it) and
// after, PNGs to download, or a message saying why it could not be done.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const worker = new Worker('worker.js');
  const pages = [];  // in the order they were given: { id, name, row, result }
  let nextId = 1;

  const opts = { colour: $('colour'), clean: $('clean'), bw: $('bw'), crop: $('crop'), upright: $('upright') };

  // Colour does not go with the document options (as on the command line).
  function syncOptions() {
    const colour = opts.colour.checked;
    for (const o of [opts.clean, opts.bw, opts.crop]) o.disabled = colour;
    opts.colour.disabled = opts.clean.checked || opts.bw.checked || opts.crop.value !== '0';
    $('colour-note').hidden = !(colour || opts.colour.disabled);
  }
  for (const o of Object.values(opts)) o.addEventListener('change', syncOptions);
  syncOptions();

  function currentOptions() {
    const colour = opts.colour.checked;
    return {
      colour,
      clean: !colour && opts.clean.checked,
      bw: !colour && opts.bw.checked,
      crop: colour ? 0 : Number(opts.crop.value),
      upright: opts.upright.checked,  // goes with colour too
    };
  }

  function baseName(name) {
    const dot = name.lastIndexOf('.');
    return dot > 0 ? name.slice(0, dot) : name;
  }

  function summary() {
    const done = pages.filter((p) => p.result).length;
    const blank = pages.filter((p) => p.result && p.result.staves === 0).length;
    const failed = pages.filter((p) => p.failed).length;
    const waiting = pages.length - done - failed;
    const parts = [`${pages.length} picture${pages.length === 1 ? '' : 's'}`, `${done - blank} straightened`];
    if (blank) parts.push(`${blank} without staves`);
    if (failed) parts.push(`${failed} could not be straightened`);
    if (waiting) parts.push(`${waiting} still working`);
    $('status').textContent = pages.length ? parts.join(', ') + '.' : 'No picture yet.';
    $('pdf').disabled = waiting > 0 || done === 0;
    $('clear').disabled = waiting > 0 || pages.length === 0;
  }

  function setState(page, state, text) {
    page.row.dataset.state = state;
    page.row.querySelector('.message').textContent = text;
  }

  function add(file) {
    const row = $('page-template').content.firstElementChild.cloneNode(true);
    const page = { id: nextId++, name: file.name || 'picture', row, result: null, failed: false };
    row.querySelector('.name').textContent = page.name;
    row.querySelector('.before canvas').setAttribute('aria-label', `${page.name} as given, with the staves found drawn over it`);
    row.querySelector('.after canvas').setAttribute('aria-label', `${page.name} straightened`);
    row.querySelector('.download').addEventListener('click', () => save(page, page.result, '-straight.png'));
    row.querySelector('.download-show').addEventListener('click', () => save(page, page.result.show, '-staves.png'));
    $('pages').appendChild(row);
    pages.push(page);
    worker.postMessage({ id: page.id, file, options: currentOptions() });
    summary();
  }

  // A page's pixels as PNG, made when asked for.
  async function save(page, picture, suffix) {
    try {
      stavefixSave(await stavefixPng(picture), baseName(page.name) + suffix);
    } catch (e) {
      $('status').textContent = `The PNG could not be made: ${e.message || e}`;
    }
  }

  // A preview bitmap into its canvas, handed over without a copy.
  function show(figure, bitmap) {
    const canvas = figure.querySelector('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    canvas.getContext('bitmaprenderer').transferFromImageBitmap(bitmap);
    figure.hidden = false;
  }

  const WHY = {
    'not-picture': (p) => `“${p.name}” is not a picture this browser can open (JPEG, PNG or WebP).`,
    'too-large': (p, text) => `“${p.name}” is too large: ${text}.`,
    'no-memory': (p) => `“${p.name}” is too large for the memory this browser gives the page.`,
  };

  function seconds(ms) {
    return `${(ms / 1000).toFixed(1)} s`;
  }

  worker.onmessage = (event) => {
    const m = event.data;
    const page = pages.find((p) => p.id === m.id);
    if (!page) return;  // cleared meanwhile
    const row = page.row;
    if (m.type === 'progress') {
      row.querySelector('progress').value = m.step;
      setState(page, 'working', `${m.text} …`);
      return;
    }
    if (m.type === 'error') {
      page.failed = true;
      const why = WHY[m.kind];
      setState(page, 'error', why ? why(page, m.text) : `“${page.name}” could not be straightened: ${m.text}.`);
      summary();
      return;
    }
    const r = m.page;
    page.result = r;
    show(row.querySelector('.before'), r.previews.before);
    show(row.querySelector('.after'), r.previews.after);
    r.previews = null;
    row.querySelector('.download').textContent = `Download “${baseName(page.name)}” as PNG`;
    row.querySelector('.downloads').hidden = false;
    try {
      row.querySelector('.said pre').textContent = JSON.parse(r.report).messages;
      row.querySelector('.said').hidden = false;
    } catch (e) {
      // no report: nothing to show
    }
    if (r.staves === 0) {
      setState(page, 'nostaves', `No staves found in “${page.name}”: the page is left as it was.`);
    } else {
      setState(page, 'done', `${r.staves} stave${r.staves === 1 ? '' : 's'} straightened, ` +
        `${r.width} x ${r.height} pixels, in ${seconds(r.ms.straighten)} ` +
        `(reading ${seconds(r.ms.decode)}, drawing ${seconds(r.ms.draw)}).`);
    }
    summary();
  };

  worker.onerror = (event) => {
    $('status').textContent = `The straightener could not start: ${event.message || 'no WebAssembly?'}`;
  };

  function addAll(files) {
    for (const f of files) add(f);
  }

  $('files').addEventListener('change', (e) => {
    addAll(e.target.files);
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
    addAll(e.dataTransfer.files);
  });

  $('pdf').addEventListener('click', async () => {
    const done = pages.filter((p) => p.result);
    $('pdf').disabled = true;
    $('status').textContent = `Making a PDF of ${done.length} page${done.length === 1 ? '' : 's'} …`;
    try {
      const bytes = await stavefixPdf(done.map((p) => p.result));
      stavefixSave(new Blob([bytes], { type: 'application/pdf' }),
        done.length === 1 ? `${baseName(done[0].name)}-straight.pdf` : 'straightened.pdf');
      summary();
    } catch (e) {
      $('status').textContent = `The PDF could not be made: ${e.message || e}`;
      $('pdf').disabled = false;
    }
  });

  $('clear').addEventListener('click', () => {
    pages.length = 0;
    $('pages').replaceChildren();
    summary();
    $('files').focus();
  });
})();
