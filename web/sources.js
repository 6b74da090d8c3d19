// What a file given to the page becomes: its pages, each a source the
// worker can straighten. A picture (JPEG, PNG, WebP) is one page, decoded by
// the worker; every page of a PDF (pdf.js) and of a TIFF (UTIF) is read here
// into pixels: a PDF page that is one scan gives that scan's own pixels and
// resolution, any other page is rendered at 300 dpi.
//
// A source: { type: 'file', blob, exif, jpeg, dpi } (exif: whether the
// picture's EXIF orientation counts; jpeg: the page came as JPEG, and goes
// into a PDF as JPEG) or { type: 'raw', width, height, channels (1 or 3),
// data, dpi }; kind: 'picture', 'scan' or 'bilevel'
// (the page's default options follow from it); quarters: quarter turns
// clockwise the file asks for; page: its number in a file of many, else 0.

// A PDF page without one scan filling it is rendered at this resolution.
const RENDER_DPI = 300;

// The file's first bytes tell what it is, whatever its name.
export async function sniff(file) {
  const b = new Uint8Array(await file.slice(0, 5).arrayBuffer());
  const s = String.fromCharCode(...b);
  if (s === '%PDF-') return 'pdf';
  if (s.startsWith('II*\0') || s.startsWith('MM\0*')) return 'tiff';
  if (b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff) return 'jpeg';
  return 'picture';
}

// Grey when every pixel's red, green and blue are equal (one byte a pixel),
// else red, green, blue: the page's pixels kept as small as they are.
function compact(rgba, width, height, stride = 4) {
  const n = width * height;
  let grey = true;
  for (let i = 0; i < n && grey; i++) {
    const j = i * stride;
    grey = rgba[j] === rgba[j + 1] && rgba[j] === rgba[j + 2];
  }
  const channels = grey ? 1 : 3;
  const data = new Uint8Array(n * channels);
  for (let i = 0, j = 0; i < n; i++, j += stride) {
    if (grey) {
      data[i] = rgba[j];
    } else {
      data[3 * i] = rgba[j];
      data[3 * i + 1] = rgba[j + 1];
      data[3 * i + 2] = rgba[j + 2];
    }
  }
  return { channels, data };
}

// Whether grey bytes hold only black and white.
function twoLevels(data) {
  for (let i = 0; i < data.length; i++) if (data[i] !== 0 && data[i] !== 255) return false;
  return true;
}

let pdfjs = null;

async function loadPdfjs() {
  if (!pdfjs) {
    pdfjs = await import('./vendor/pdfjs/pdf.min.mjs');
    pdfjs.GlobalWorkerOptions.workerSrc = new URL('vendor/pdfjs/pdf.worker.min.mjs', document.baseURI).href;
  }
  return pdfjs;
}

// The operators that draw on a page other than an image.
function drawsMore(OPS) {
  return new Set([OPS.showText, OPS.showSpacedText, OPS.nextLineShowText, OPS.nextLineSetSpacingShowText,
    OPS.stroke, OPS.closeStroke, OPS.fill, OPS.eoFill, OPS.fillStroke, OPS.eoFillStroke,
    OPS.closeFillStroke, OPS.closeEOFillStroke, OPS.shadingFill, OPS.constructPath,
    OPS.paintInlineImageXObject, OPS.paintImageMaskXObject, OPS.paintFormXObjectBegin,
    OPS.paintSolidColorImageMask, OPS.paintImageXObjectRepeat, OPS.paintInlineImageXObjectGroup]);
}

// A decoded PDF image (pdf.js's ImageKind: 1 one bit a pixel, rows padded
// to bytes, 1 white; 2 RGB; 3 RGBA) as a source's pixels.
function fromPdfImage(img, ImageKind) {
  const { width, height } = img;
  if (img.kind === ImageKind.GRAYSCALE_1BPP) {
    const data = new Uint8Array(width * height);
    const row = (width + 7) >> 3;
    for (let y = 0; y < height; y++)
      for (let x = 0; x < width; x++) data[y * width + x] = (img.data[y * row + (x >> 3)] >> (7 - (x & 7))) & 1 ? 255 : 0;
    return { width, height, channels: 1, data, bilevel: true };
  }
  const stride = img.kind === ImageKind.RGB_24BPP ? 3 : 4;
  const c = compact(img.data, width, height, stride);
  return { width, height, ...c, bilevel: c.channels === 1 && twoLevels(c.data) };
}

// An image pdf.js had the browser decode, as a source's pixels.
function fromBitmap(bitmap) {
  const { width, height } = bitmap;
  const canvas = new OffscreenCanvas(width, height);
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  ctx.drawImage(bitmap, 0, 0);
  const c = compact(ctx.getImageData(0, 0, width, height).data, width, height);
  return { width, height, ...c, bilevel: c.channels === 1 && twoLevels(c.data) };
}

// A page's one image, when the page is one scan: nothing drawn but it.
async function scanOf(page, lib) {
  const ops = await page.getOperatorList();
  const more = drawsMore(lib.OPS);
  let id = null;
  for (let i = 0; i < ops.fnArray.length; i++) {
    const fn = ops.fnArray[i];
    if (fn === lib.OPS.paintImageXObject) {
      if (id !== null) return null;
      id = ops.argsArray[i][0];
    } else if (more.has(fn)) {
      return null;
    }
  }
  if (id === null) return null;
  const objs = id.startsWith('g_') ? page.commonObjs : page.objs;
  const img = await new Promise((resolve) => objs.get(id, resolve));
  if (img && img.bitmap) return fromBitmap(img.bitmap);  // decoded by the browser (a JPEG, say)
  if (!img || !img.data || !img.width) return null;
  return fromPdfImage(img, lib.ImageKind);
}

// The JPEG a page's one image is stored as (DCTDecode, grey or RGB, as it
// is), taken from the file by pdf-lib, so that the browser decodes it as it
// decodes a JPEG file; null for any other image.
function storedJpeg(libDoc, n) {
  const { PDFName, PDFArray, PDFRawStream } = PDFLib;
  try {
    const resources = libDoc.getPage(n - 1).node.Resources();
    const xobjects = resources && resources.lookup(PDFName.of('XObject'));
    if (!xobjects || xobjects.keys().length !== 1) return null;
    const image = xobjects.lookup(xobjects.keys()[0]);
    if (!(image instanceof PDFRawStream)) return null;
    const dict = image.dict;
    const name = (key) => {
      const v = dict.lookup(PDFName.of(key));
      return v instanceof PDFArray && v.size() === 1 ? v.lookup(0) : v;
    };
    const filter = name('Filter'), space = name('ColorSpace');
    const plain = !dict.has(PDFName.of('Decode')) && !dict.has(PDFName.of('SMask')) && !dict.has(PDFName.of('Mask'));
    const ok = filter === PDFName.of('DCTDecode') && plain &&
      (space === PDFName.of('DeviceGray') || space === PDFName.of('DeviceRGB'));
    return ok ? image.contents : null;
  } catch (e) {
    return null;  // pdf-lib could not follow this page: pdf.js's pixels
  }
}

// Renders a page at RENDER_DPI, over white.
async function render(page) {
  const viewport = page.getViewport({ scale: RENDER_DPI / 72, rotation: 0 });
  const width = Math.round(viewport.width), height = Math.round(viewport.height);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, width, height);
  await page.render({ canvasContext: ctx, canvas, viewport }).promise;
  const c = compact(ctx.getImageData(0, 0, width, height).data, width, height);
  canvas.width = canvas.height = 0;
  return { width, height, ...c, bilevel: false, dpi: RENDER_DPI };
}

async function pdfPages(file, onPage) {
  const lib = await loadPdfjs();
  const bytes = new Uint8Array(await file.arrayBuffer());
  let libDoc = null;
  try {
    libDoc = await PDFLib.PDFDocument.load(bytes, { updateMetadata: false });
  } catch (e) {
    // pdf-lib cannot read it (encrypted, say): pdf.js's pixels for every page
  }
  // pdf.js's decoders, fonts, CMaps and colour profiles from this page's server, nowhere else.
  const at = (dir) => new URL(`vendor/pdfjs/${dir}/`, document.baseURI).href;
  const doc = await lib.getDocument({
    data: bytes.slice(),  // pdf.js takes its copy to its worker
    isOffscreenCanvasSupported: false,  // images as pdf.js decodes them, never reduced
    wasmUrl: at('wasm'),
    standardFontDataUrl: at('standard_fonts'),
    cMapUrl: at('cmaps'),
    cMapPacked: true,
    iccUrl: at('iccs'),
  }).promise;
  try {
    for (let n = 1; n <= doc.numPages; n++) {
      const page = await doc.getPage(n);
      const [x0, , x1] = page.view;
      const number = doc.numPages > 1 ? n : 0;
      const quarters = (page.rotate / 90) | 0;
      let px = await scanOf(page, lib);
      // The scan's resolution: its pixels over the page's width in inches.
      const dpi = px ? Math.round((px.width * 72) / Math.abs(x1 - x0)) : 0;
      const jpeg = px && libDoc ? storedJpeg(libDoc, n) : null;
      if (jpeg) {
        // A JPEG scan (or a photo a scanning app made into a PDF) stays JPEG.
        const blob = new Blob([jpeg], { type: 'image/jpeg' });
        onPage({ source: { type: 'file', blob, exif: false, jpeg: true, dpi }, kind: 'picture', quarters, page: number });
        page.cleanup();
        continue;
      }
      if (px) px.dpi = dpi;
      else px = await render(page);
      page.cleanup();
      const { bilevel, ...raw } = px;
      onPage({ source: { type: 'raw', ...raw }, kind: bilevel ? 'bilevel' : 'scan', quarters, page: number });
    }
  } finally {
    doc.destroy();
  }
}

// TIFF orientation (tag 274) as quarter turns clockwise; mirrored ones are rare in scans.
const TIFF_TURN = { 3: 2, 6: 1, 8: 3 };

function tiffPages(buffer, onPage) {
  // A reduced copy (a thumbnail) is not a page.
  const ifds = UTIF.decode(buffer);
  const pages = ifds.filter((ifd) => !(ifd.t254 && ifd.t254[0] & 1));
  let n = 0;
  for (const ifd of pages) {
    UTIF.decodeImage(buffer, ifd, ifds);
    const width = ifd.width, height = ifd.height;
    const c = compact(UTIF.toRGBA8(ifd), width, height);
    const bits = ifd.t258 ? ifd.t258[0] : 1;
    const unit = ifd.t296 ? ifd.t296[0] : 2;
    const res = ifd.t282 ? ifd.t282[0] : 0;
    const dpi = unit === 3 ? res * 2.54 : unit === 2 ? res : 0;
    onPage({
      source: { type: 'raw', width, height, ...c, dpi: Math.round(dpi) },
      kind: bits === 1 && c.channels === 1 ? 'bilevel' : 'scan',
      quarters: TIFF_TURN[ifd.t274 ? ifd.t274[0] : 1] || 0,
      page: pages.length > 1 ? ++n : 0,
    });
  }
  if (!pages.length) throw new Error('no page in it');
}

// What a library said, without its own full stop.
function said(e) {
  return String((e && e.message) || e).replace(/\.+$/, '');
}

// Every page of a file, handed to onPage as it is read. A file that cannot
// be read throws, with what went wrong.
export async function pagesOf(file, onPage) {
  const type = await sniff(file);
  if (type === 'pdf') {
    try {
      await pdfPages(file, onPage);
    } catch (e) {
      throw new Error(`could not be read as a PDF: ${said(e)}`);
    }
  } else if (type === 'tiff') {
    try {
      tiffPages(await file.arrayBuffer(), onPage);
    } catch (e) {
      throw new Error(`could not be read as a TIFF: ${said(e)}`);
    }
  } else {
    onPage({ source: { type: 'file', blob: file, exif: true, jpeg: type === 'jpeg' }, kind: 'picture', quarters: 0, page: 0 });
  }
}
