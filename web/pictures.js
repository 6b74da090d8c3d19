// The straightened pixels (grey or red, green, blue; rows packed) as the
// browser's own PNG, made when a page is downloaded, and deflated for the PDF.
'use strict';

async function stavefixPng({ pixels, width, height, channels }) {
  const n = width * height;
  const rgba = new Uint8ClampedArray(4 * n);
  for (let i = 0, j = 0, k = 0; i < n; ++i, j += 4, k += channels) {
    rgba[j] = pixels[k];
    rgba[j + 1] = pixels[k + (channels === 3 ? 1 : 0)];
    rgba[j + 2] = pixels[k + (channels === 3 ? 2 : 0)];
    rgba[j + 3] = 255;
  }
  const canvas = new OffscreenCanvas(width, height);
  canvas.getContext('2d').putImageData(new ImageData(rgba, width, height), 0, 0);
  return canvas.convertToBlob({ type: 'image/png' });
}

// zlib's format, what a PDF's FlateDecode filter reads.
async function stavefixDeflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// Saves a blob under a name, as a link's download does.
function stavefixSave(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
}
