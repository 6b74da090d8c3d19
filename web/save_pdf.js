// All straightened pages as one PDF, in their order (pdf-lib). A page whose
// resolution is known is the size of its paper; a photo's page is A4 or
// Letter, whichever is nearer its proportions, the picture fitted in it. A
// black-and-white page goes in at one bit a pixel, a photo and a page that
// came as JPEG as JPEG, any other page losslessly (8-bit Flate, grey or RGB).
import { packBits } from './save_png.js';

const A4 = [595.28, 841.89];
const LETTER = [612, 792];

/// The page's size in points and where the picture goes on it.
export function placement(width, height, dpi) {
  if (dpi > 0) {
    const w = (width * 72) / dpi, h = (height * 72) / dpi;
    return { size: [w, h], box: [0, 0, w, h] };
  }
  const tall = height >= width;
  const ratio = tall ? height / width : width / height;
  const near = (p) => Math.abs(Math.log(ratio / (p[1] / p[0])));
  const paper = near(A4) <= near(LETTER) ? A4 : LETTER;
  const [pw, ph] = tall ? paper : [paper[1], paper[0]];
  const scale = Math.min(pw / width, ph / height);
  const w = width * scale, h = height * scale;
  return { size: [pw, ph], box: [(pw - w) / 2, (ph - h) / 2, w, h] };
}

// zlib's format, what a PDF's FlateDecode filter reads.
async function deflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// A photo's page as JPEG, by the browser's encoder.
async function jpegOf({ pixels, width, height, channels }) {
  const canvas = new OffscreenCanvas(width, height);
  canvas.getContext('2d').putImageData(stavefixRgba(pixels, channels, width, height), 0, 0);
  const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 });  // the command line's quality
  return new Uint8Array(await blob.arrayBuffer());
}

/// The PDF's bytes; pages: { result, look, jpeg } in their order.
export async function pdfOf(pages) {
  const { PDFDocument, pushGraphicsState, popGraphicsState, concatTransformationMatrix, drawObject } = PDFLib;
  const doc = await PDFDocument.create();
  doc.setProducer('stavefix');
  doc.setCreator('stavefix in the browser');
  for (const { result: im, look, jpeg } of pages) {
    const { size, box } = placement(im.width, im.height, im.dpi);
    const page = doc.addPage(size);
    let ref;
    const bits = im.channels === 1 ? packBits(im.pixels, im.width, im.height) : null;
    if (bits) {
      ref = doc.context.register(doc.context.stream(await deflate(bits), {
        Type: 'XObject', Subtype: 'Image', Width: im.width, Height: im.height,
        ColorSpace: 'DeviceGray', BitsPerComponent: 1, Filter: 'FlateDecode',
      }));
    } else if (look === 'photo' || jpeg) {
      ref = (await doc.embedJpg(await jpegOf(im))).ref;
    } else {
      ref = doc.context.register(doc.context.stream(await deflate(im.pixels), {
        Type: 'XObject', Subtype: 'Image', Width: im.width, Height: im.height,
        ColorSpace: im.channels === 3 ? 'DeviceRGB' : 'DeviceGray', BitsPerComponent: 8, Filter: 'FlateDecode',
      }));
    }
    const name = page.node.newXObject('Page', ref);
    page.pushOperators(pushGraphicsState(), concatTransformationMatrix(box[2], 0, 0, box[3], box[0], box[1]),
      drawObject(name), popGraphicsState());
  }
  return doc.save();
}
