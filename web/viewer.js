// A closer look at one page: before and after side by side at the same
// scale, zoomed and moved together (wheel, pinch, drag, keys or buttons);
// the staves found drawn over the before only when asked for.

const $ = (id) => document.getElementById(id);

const view = { z: 1, x: 0, y: 0 };  // zoom over "fit", and the shift in screen pixels
let current = null;  // { before, after, show: () => Promise<url> }
const pointers = new Map();

function panes() {
  return [...$('viewer').querySelectorAll('.pane')];
}

// Both pictures at one scale: side by side, or one above the other when
// that shows them larger (a wide page on a phone held upright); the before
// fitted in its pane.
async function fit() {
  const before = $('viewer-before'), after = $('viewer-after');
  await Promise.all([before.decode(), after.decode()]).catch(() => {});
  const compare = document.querySelector('#viewer .compare');
  const box = compare.getBoundingClientRect();
  if (before.naturalWidth && box.width) {
    const w = before.naturalWidth, h = before.naturalHeight;
    const side = Math.min(box.width / 2 / w, box.height / h), stacked = Math.min(box.width / w, box.height / 2 / h);
    compare.classList.toggle('stacked', stacked > side);
  }
  const pane = panes()[0].getBoundingClientRect();
  if (!before.naturalWidth || !pane.width) return;
  const scale = Math.min(pane.width / before.naturalWidth, pane.height / before.naturalHeight);
  before.style.width = `${before.naturalWidth * scale}px`;
  after.style.width = `${after.naturalWidth * scale}px`;
}

function apply() {
  for (const pane of panes()) {
    const img = pane.querySelector('img');
    img.style.transform = `translate(-50%, -50%) translate(${view.x}px, ${view.y}px) scale(${view.z})`;
  }
  $('zoom-level').textContent = `${Math.round(view.z * 100)} %`;
}

// Zoom by a factor about a point of a pane (screen pixels from its centre).
function zoomAt(factor, cx = 0, cy = 0) {
  const z = Math.min(16, Math.max(1, view.z * factor));
  const f = z / view.z;
  view.x = cx - (cx - view.x) * f;
  view.y = cy - (cy - view.y) * f;
  view.z = z;
  if (z === 1) view.x = view.y = 0;
  apply();
}

function fromCentre(pane, e) {
  const r = pane.getBoundingClientRect();
  return [e.clientX - r.left - r.width / 2, e.clientY - r.top - r.height / 2];
}

function wire(pane) {
  pane.addEventListener('wheel', (e) => {
    e.preventDefault();
    zoomAt(Math.exp(-e.deltaY / 300), ...fromCentre(pane, e));
  }, { passive: false });
  pane.addEventListener('pointerdown', (e) => {
    pane.setPointerCapture(e.pointerId);
    pointers.set(e.pointerId, [e.clientX, e.clientY]);
  });
  pane.addEventListener('pointermove', (e) => {
    const last = pointers.get(e.pointerId);
    if (!last) return;
    if (pointers.size === 1) {
      view.x += e.clientX - last[0];
      view.y += e.clientY - last[1];
      apply();
    } else if (pointers.size === 2) {
      // Pinch: the distance between the two fingers scales the view.
      const [a, b] = [...pointers.values()];
      const before = Math.hypot(a[0] - b[0], a[1] - b[1]);
      pointers.set(e.pointerId, [e.clientX, e.clientY]);
      const [c, d] = [...pointers.values()];
      const after = Math.hypot(c[0] - d[0], c[1] - d[1]);
      if (before > 0) zoomAt(after / before, ...fromCentre(pane, { clientX: (c[0] + d[0]) / 2, clientY: (c[1] + d[1]) / 2 }));
      return;
    }
    pointers.set(e.pointerId, [e.clientX, e.clientY]);
  });
  const up = (e) => pointers.delete(e.pointerId);
  pane.addEventListener('pointerup', up);
  pane.addEventListener('pointercancel', up);
}

/// Opens the viewer on a page: name, the before and after pictures' URLs,
/// and a function giving the URL of the staves found (made when asked for).
export function openViewer(name, before, after, show) {
  current = { before, after, show };
  view.z = 1;
  view.x = view.y = 0;
  $('viewer-name').textContent = name;
  $('overlay').checked = false;
  $('viewer-before').src = before;
  $('viewer-after').src = after;
  apply();
  $('viewer').showModal();
  fit();
}

export function setupViewer() {
  for (const pane of panes()) wire(pane);
  window.addEventListener('resize', () => { if ($('viewer').open) fit(); });
  $('zoom-in').addEventListener('click', () => zoomAt(1.5));
  $('zoom-out').addEventListener('click', () => zoomAt(1 / 1.5));
  $('zoom-fit').addEventListener('click', () => zoomAt(1 / view.z));
  $('viewer-close').addEventListener('click', () => $('viewer').close());
  $('viewer').addEventListener('keydown', (e) => {
    const step = 60;
    const keys = { '+': () => zoomAt(1.5), '=': () => zoomAt(1.5), '-': () => zoomAt(1 / 1.5), '0': () => zoomAt(1 / view.z),
      ArrowLeft: () => { view.x += step; apply(); }, ArrowRight: () => { view.x -= step; apply(); },
      ArrowUp: () => { view.y += step; apply(); }, ArrowDown: () => { view.y -= step; apply(); } };
    if (keys[e.key] && e.target.tagName !== 'INPUT') {
      e.preventDefault();
      keys[e.key]();
    }
  });
  $('overlay').addEventListener('change', async (e) => {
    if (!current) return;
    const page = current;
    if (!e.target.checked) {
      $('viewer-before').src = page.before;
      return;
    }
    $('overlay-note').textContent = 'Finding the staves …';
    try {
      const url = await page.show();
      if (current === page && $('overlay').checked) $('viewer-before').src = url;
      $('overlay-note').textContent = '';
    } catch (err) {
      $('overlay-note').textContent = `The staves found could not be drawn: ${err.message || err}`;
    }
  });
}
