// The pages kept in this browser (IndexedDB), so that a reload or a closed
// tab loses nothing. Two stores by page id: what the list shows of a page
// (its place, name, options, turn and state: small, rewritten when pages
// move) and its pixels (the source, and once straightened the result and
// its pictures: written when they change).

const DB = 'stavefix';
const META = 'pages';
const DATA = 'pixels';

let opened = null;

function open() {
  if (!opened) {
    opened = new Promise((resolve, reject) => {
      const req = indexedDB.open(DB, 1);
      req.onupgradeneeded = () => {
        req.result.createObjectStore(META, { keyPath: 'id' });
        req.result.createObjectStore(DATA, { keyPath: 'id' });
      };
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
  }
  return opened;
}

// Runs work over both stores in one transaction; its value when it ends.
async function run(mode, work) {
  const db = await open();
  return new Promise((resolve, reject) => {
    const tx = db.transaction([META, DATA], mode);
    let value;
    Promise.resolve(work(tx.objectStore(META), tx.objectStore(DATA), (v) => { value = v; }));
    tx.oncomplete = () => resolve(value);
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error);
  });
}

/// Writes what the list shows of pages: { id, ... } each.
export function putMeta(...metas) {
  return run('readwrite', (meta) => {
    for (const m of metas) meta.put(m);
  });
}

/// Writes a page's list entry and its pixels together.
export function put(metaRecord, dataRecord) {
  return run('readwrite', (meta, data) => {
    meta.put(metaRecord);
    data.put(dataRecord);
  });
}

/// Deletes a page.
export function remove(id) {
  return run('readwrite', (meta, data) => {
    meta.delete(id);
    data.delete(id);
  });
}

/// Every page, in the list's order: its list entry with its pixels' fields.
export function all() {
  return run('readonly', (meta, data, done) => {
    const m = meta.getAll();
    const d = data.getAll();
    d.onsuccess = () => {
      const byId = new Map(d.result.map((r) => [r.id, r]));
      done(m.result.map((r) => ({ ...byId.get(r.id), ...r })).sort((a, b) => a.order - b.order));
    };
  });
}

/// Deletes every page.
export function clear() {
  return run('readwrite', (meta, data) => {
    meta.clear();
    data.clear();
  });
}
