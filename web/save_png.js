// A straightened page as the PNG worth keeping (fast-png): grey pages one
// byte a pixel, black-and-white pages one bit, colour pages RGB, with the
// page's resolution in pHYs when it is known.
import PngEncoder from './vendor/fast-png/png_encoder.js';
import { writeCrc } from './vendor/fast-png/helpers/crc.js';

// fast-png's encoder with a pHYs chunk (pixels per metre) after IHDR.
class PngWithResolution extends PngEncoder {
  constructor(data, options, dpi) {
    super(data, options);
    this.dpi = dpi;
  }

  encodeIHDR() {
    super.encodeIHDR();
    if (!(this.dpi > 0)) return;
    const perMetre = Math.round(this.dpi / 0.0254);
    this.writeUint32(9);
    this.writeChars('pHYs');
    this.writeUint32(perMetre);
    this.writeUint32(perMetre);
    this.writeByte(1);  // the unit is the metre
    writeCrc(this, 13);
  }
}

/// Grey bytes that are all black or white as rows of bits (1 white, as a
/// grey PNG or a PDF DeviceGray image of one bit reads them), each row
/// starting on a byte; null when a pixel is another grey.
export function packBits(pixels, width, height) {
  const row = (width + 7) >> 3;
  const out = new Uint8Array(row * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const v = pixels[y * width + x];
      if (v === 255) out[y * row + (x >> 3)] |= 0x80 >> (x & 7);
      else if (v !== 0) return null;
    }
  }
  return out;
}

/// The page as PNG bytes.
export function pngOf({ pixels, width, height, channels, dpi }) {
  const bits = channels === 1 ? packBits(pixels, width, height) : null;
  const data = bits ? { width, height, channels: 1, depth: 1, data: bits } : { width, height, channels, depth: 8, data: pixels };
  return new PngWithResolution(data, { zlib: { level: 6 } }, dpi).encode();
}
