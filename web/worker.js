// The worker: decodes a picture with the browser's own decoders, straightens
// it with the library (stavefix.wasm), and hands back the page's pixels and
// the --show picture's, with small copies of both for the screen. One page
// at a time, in the order the pages come; the tab never waits on it.
'use strict';

importScripts('stavefix.js');

const ready = createStavefix();

// Library statuses (Status in stavefix.hpp).
const STATUS = ['ok', 'bad_image', 'no_memory', 'failed'];

// Options as sf_straighten's flags.
const FLAG = { colour: 1, clean: 2, bw: 4, show: 8, upright: 16 };

class PageError extends Error {
  constructor(kind, text) {
    super(text);
    this.kind = kind;
  }
}

function progress(id, step, text) {
  postMessage({ id, type: 'progress', step, text });
}

// The picture as the file shows it: turned as its EXIF says, no colour
// management (a PNG's bytes are its pixels), drawn over white like the
// command line's readers flatten transparency.
async function decode(file, maxSide) {
  let bitmap;
  try {
    bitmap = await createImageBitmap(file, {
      imageOrientation: 'from-image',
      colorSpaceConversion: 'none',
      premultiplyAlpha: 'none',
    });
  } catch (e) {
    throw new PageError('not-picture', 'not a picture this browser can open');
  }
  const { width, height } = bitmap;
  if (width > maxSide || height > maxSide) {
    bitmap.close();
    throw new PageError('too-large', `${width} x ${height} pixels, at most ${maxSide} pixels a side`);
  }
  const canvas = new OffscreenCanvas(width, height);
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, width, height);
  ctx.drawImage(bitmap, 0, 0);
  bitmap.close();
  return ctx.getImageData(0, 0, width, height);
}

// Grey or red, green, blue bytes as RGBA, for a canvas.
function toRgba(src, channels, width, height) {
  const n = width * height;
  const out = new Uint8ClampedArray(4 * n);
  if (channels === 1) {
    for (let i = 0, j = 0; i < n; ++i, j += 4) {
      out[j] = out[j + 1] = out[j + 2] = src[i];
      out[j + 3] = 255;
    }
  } else {
    for (let i = 0, j = 0, k = 0; i < n; ++i, j += 4, k += 3) {
      out[j] = src[k];
      out[j + 1] = src[k + 1];
      out[j + 2] = src[k + 2];
      out[j + 3] = 255;
    }
  }
  return new ImageData(out, width, height);
}

// A picture for the screen: at most PREVIEW pixels wide, so that a photo's
// rows are not drawn and kept at full size for every page.
const PREVIEW = 1400;

function preview(image) {
  const scale = Math.min(1, PREVIEW / image.width);
  return createImageBitmap(image, {
    resizeWidth: Math.max(1, Math.round(image.width * scale)),
    resizeHeight: Math.max(1, Math.round(image.height * scale)),
    resizeQuality: 'high',
  });
}

async function straighten(m, { id, file, options }) {
  const t0 = performance.now();
  progress(id, 1, 'Reading the picture');
  const image = await decode(file, m._sf_max_side());
  const tDecoded = performance.now();
  progress(id, 2, 'Straightening');
  const { width, height } = image;
  // Pointers past 2 GiB come back negative: >>> 0 reads them unsigned.
  const input = m._sf_input(4 * width * height) >>> 0;
  if (!input) throw new PageError('no-memory', 'too large for the memory this browser gives the page');
  m.HEAPU8.set(image.data, input);
  const flags = (options.colour ? FLAG.colour : 0) | (options.clean ? FLAG.clean : 0) |
    (options.bw ? FLAG.bw : 0) | (options.upright ? FLAG.upright : 0) | FLAG.show;
  const status = STATUS[m._sf_straighten(width, height, flags, options.crop | 0)] || 'failed';
  const tStraight = performance.now();
  if (status === 'no_memory') throw new PageError('no-memory', 'too large for the memory this browser gives the page');
  if (status !== 'ok') throw new PageError(status, m.UTF8ToString(m._sf_message() >>> 0));
  progress(id, 3, 'Drawing the pictures');
  const w = m._sf_width(), h = m._sf_height(), channels = m._sf_channels();
  // Copies: the module's memory may move when the next page grows it.
  const at = m._sf_pixels() >>> 0;
  const pixels = m.HEAPU8.slice(at, at + w * h * channels);
  const sw = m._sf_show_width(), sh = m._sf_show_height();
  const showAt = m._sf_show() >>> 0;
  const show = m.HEAPU8.slice(showAt, showAt + sw * sh * 3);
  const report = m.UTF8ToString(m._sf_report() >>> 0);
  const staves = m._sf_staves();
  const [after, before] = await Promise.all([preview(toRgba(pixels, channels, w, h)), preview(toRgba(show, 3, sw, sh))]);
  const tDone = performance.now();
  return {
    width: w, height: h, channels, staves, report, pixels,
    show: { pixels: show, width: sw, height: sh, channels: 3 },
    previews: { before, after },
    ms: { decode: tDecoded - t0, straighten: tStraight - tDecoded, draw: tDone - tStraight },
  };
}

// Pages are taken one after another, so that the module is never entered twice.
let queue = Promise.resolve();

onmessage = (event) => {
  const job = event.data;
  queue = queue.then(async () => {
    try {
      const m = await ready;
      const page = await straighten(m, job);
      postMessage({ id: job.id, type: 'done', page },
        [page.pixels.buffer, page.show.pixels.buffer, page.previews.before, page.previews.after]);
    } catch (e) {
      const kind = e instanceof PageError ? e.kind : 'failed';
      postMessage({ id: job.id, type: 'error', kind, text: String(e && e.message || e) });
    }
  });
};
