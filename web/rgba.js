// Grey, RGB or RGBA bytes as the ImageData a canvas takes, for the worker's
// pictures and the PDF's JPEG pages (a plain script: the worker and the page
// both load it).
'use strict';

function stavefixRgba(src, channels, width, height) {
  if (channels === 4) return new ImageData(new Uint8ClampedArray(src.buffer, src.byteOffset, 4 * width * height), width, height);
  const n = width * height;
  const out = new Uint8ClampedArray(4 * n);
  for (let i = 0, j = 0, k = 0; i < n; ++i, j += 4, k += channels) {
    out[j] = src[k];
    out[j + 1] = src[k + (channels === 1 ? 0 : 1)];
    out[j + 2] = src[k + (channels === 1 ? 0 : 2)];
    out[j + 3] = 255;
  }
  return new ImageData(out, width, height);
}
