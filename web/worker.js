// The worker: decodes a page (a picture file with the browser's own
// decoders, or pixels the page read from a PDF or TIFF), turns it, and
// straightens it with the library (stavefix.wasm), then hands back the
// page's pixels and small pictures of before and after at one scale. The
// page compiles the WebAssembly once while it loads and sends the module
// with every page; each page gets an instance of its own, so that the memory
// a large page grew is given back when the next page starts.
'use strict';

importScripts('stavefix.js', 'rgba.js');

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

function progress(id, step, text, expect = 0) {
  postMessage({ id, type: 'progress', step, text, expect });
}

// A new instance of the compiled module: its memory is this page's alone.
function instance(module) {
  return createStavefix({
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(module, imports).then((inst) => done(inst, module));
      return {};
    },
  });
}

// A picture file as the file shows it: turned as its EXIF says (unless
// exif is false: a JPEG taken from a PDF is drawn as it is), no colour
// management (a PNG's bytes are its pixels), drawn over white like the
// command line's readers flatten transparency. RGBA, 4 bytes a pixel.
async function decodeFile(blob, exif, maxSide) {
  let bitmap;
  try {
    bitmap = await createImageBitmap(blob, {
      imageOrientation: exif === false ? 'none' : 'from-image',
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
  return { width, height, channels: 4, data: ctx.getImageData(0, 0, width, height).data };
}

// The page turned by quarter turns clockwise (1, 2 or 3), any channels.
function turn(image, quarters) {
  const q = ((quarters % 4) + 4) % 4;
  if (q === 0) return image;
  const { width: w, height: h, channels: c, data } = image;
  const W = q === 2 ? w : h, H = q === 2 ? h : w;
  const out = new Uint8ClampedArray(data.length);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      // Where (x, y) lands after the turn.
      const X = q === 1 ? h - 1 - y : q === 2 ? w - 1 - x : y;
      const Y = q === 1 ? x : q === 2 ? h - 1 - y : w - 1 - x;
      const from = (y * w + x) * c, to = (Y * W + X) * c;
      for (let k = 0; k < c; k++) out[to + k] = data[from + k];
    }
  }
  return { width: W, height: H, channels: c, data: out };
}

// Whether a picture is in colour, as a phone's photo is (a scan or a grey
// page saved as RGB has all three channels within a few levels).
function inColour(image) {
  if (image.channels < 3) return false;
  const { width, height, channels, data } = image;
  const step = Math.max(1, Math.floor(Math.sqrt((width * height) / 20000)));
  let seen = 0, tinted = 0;
  for (let y = 0; y < height; y += step) {
    for (let x = 0; x < width; x += step) {
      const i = (y * width + x) * channels;
      const r = data[i], g = data[i + 1], b = data[i + 2];
      seen++;
      if (Math.max(r, g, b) - Math.min(r, g, b) > 12) tinted++;
    }
  }
  return tinted > 0.02 * seen;
}

// The options a page starts with: a photo comes back clean, cropped to its
// sheet and upright; a scan is only straightened (a black-and-white scan
// stays black and white).
function defaults(kind, image) {
  const none = { colour: false, clean: false, bw: false, crop: 0, upright: false };
  if (kind === 'bilevel') return { look: 'bilevel', options: { ...none, bw: true } };
  if (kind === 'picture' && inColour(image)) return { look: 'photo', options: { ...none, clean: true, crop: 1, upright: true } };
  return { look: 'scan', options: none };
}

// A picture for the screen at `scale` of its size (before and after at the
// same scale), as PNG, or JPEG for a photo in colour.
async function preview(pixels, channels, width, height, scale, jpeg) {
  const bitmap = await createImageBitmap(stavefixRgba(pixels, channels, width, height), {
    resizeWidth: Math.max(1, Math.round(width * scale)),
    resizeHeight: Math.max(1, Math.round(height * scale)),
    resizeQuality: 'high',
  });
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  canvas.getContext('2d').drawImage(bitmap, 0, 0);
  bitmap.close();
  return canvas.convertToBlob(jpeg ? { type: 'image/jpeg', quality: 0.9 } : { type: 'image/png' });
}

// Previews are at most this many pixels a side: enough to zoom in on a
// phone, without keeping every photo's full size for the screen.
const PREVIEW = 2000;

// Milliseconds a megapixel took on the last page: the next page's expected
// time, for a progress bar that moves while the library works.
let msPerMegapixel = 600;

async function straighten({ id, module, source, kind, options, quarters, show }) {
  const t0 = performance.now();
  progress(id, 1, 'Reading the page');
  const m = await instance(module);
  const maxSide = m._sf_max_side();
  let image;
  if (source.type === 'file') {
    image = await decodeFile(source.blob, source.exif, maxSide);
  } else {
    image = { width: source.width, height: source.height, channels: source.channels, data: source.data };
    if (image.width > maxSide || image.height > maxSide)
      throw new PageError('too-large', `${image.width} x ${image.height} pixels, at most ${maxSide} pixels a side`);
  }
  image = turn(image, quarters || 0);
  const start = options ? { look: null, options } : defaults(kind, image);
  const opts = start.options;
  const tDecoded = performance.now();
  const { width, height, channels } = image;
  const megapixels = (width * height) / 1e6;
  progress(id, 2, 'Straightening', msPerMegapixel * megapixels);
  // Pointers past 2 GiB come back negative: >>> 0 reads them unsigned.
  const input = m._sf_input(channels * width * height) >>> 0;
  if (!input) throw new PageError('no-memory', 'too large for the memory this browser gives the page');
  m.HEAPU8.set(image.data, input);
  const flags = (opts.colour ? FLAG.colour : 0) | (opts.clean ? FLAG.clean : 0) |
    (opts.bw ? FLAG.bw : 0) | (opts.upright ? FLAG.upright : 0) | (show ? FLAG.show : 0);
  const status = STATUS[m._sf_straighten(width, height, channels, flags, opts.crop | 0, source.dpi || 0)] || 'failed';
  const tStraight = performance.now();
  if (status === 'no_memory') throw new PageError('no-memory', 'too large for the memory this browser gives the page');
  if (status !== 'ok') throw new PageError(status, m.UTF8ToString(m._sf_message() >>> 0));
  msPerMegapixel = (tStraight - tDecoded) / Math.max(megapixels, 0.01);
  progress(id, 3, 'Drawing the pictures');
  const scale = Math.min(1, PREVIEW / Math.max(width, height));
  if (show) {
    // The staves found, drawn over the page as given (asked for on its own).
    const sw = m._sf_show_width(), sh = m._sf_show_height();
    const at = m._sf_show() >>> 0;
    const pixels = m.HEAPU8.slice(at, at + sw * sh * 3);
    const picture = await preview(pixels, 3, sw, sh, scale, true);
    return { show: { pixels, width: sw, height: sh, channels: 3, picture } };
  }
  const w = m._sf_width(), h = m._sf_height(), outChannels = m._sf_channels();
  const at = m._sf_pixels() >>> 0;
  const pixels = m.HEAPU8.slice(at, at + w * h * outChannels);
  const report = m.UTF8ToString(m._sf_report() >>> 0);
  const staves = m._sf_staves();
  const colourIn = inColour(image);
  const [beforeBlob, afterBlob] = await Promise.all([
    preview(image.data, channels, width, height, scale, colourIn),
    preview(pixels, outChannels, w, h, scale, outChannels === 3 && colourIn),
  ]);
  const tDone = performance.now();
  return {
    page: {
      width: w, height: h, channels: outChannels, staves, report, pixels, dpi: source.dpi || 0,
      options: opts, look: start.look, memory: m.HEAPU8.length,
      previews: { before: beforeBlob, after: afterBlob },
      ms: { decode: tDecoded - t0, straighten: tStraight - tDecoded, draw: tDone - tStraight },
    },
  };
}

// One page at a time: the page sends the next when this one is done.
onmessage = async (event) => {
  const job = event.data;
  try {
    const out = await straighten(job);
    if (out.show) postMessage({ id: job.id, type: 'show', show: out.show }, [out.show.pixels.buffer]);
    else postMessage({ id: job.id, type: 'done', page: out.page }, [out.page.pixels.buffer]);
  } catch (e) {
    const kind = e instanceof PageError ? e.kind : 'failed';
    postMessage({ id: job.id, type: 'error', kind, text: String((e && e.message) || e) });
  }
};
