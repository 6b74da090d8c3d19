// read_bmp: decodes every accepted BMP layout into the pixel buffer (one
// byte a pixel for a grey colour table, else blue, green, red), then
// measures the tone, stretches a faint scan and trims the page.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "bmp/bmp.hpp"
#include "page_file/io_buffer.hpp"
#include "page_file/page_tone.hpp"
#include "page_file/page_trim.hpp"
#include "core/diagnostics.hpp"
#include "core/page.hpp"

namespace stavefix {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// What the header says about the picture.
struct Header {
  std::uint32_t off_bits = 0;
  std::uint32_t header_size = 0;
  int width = 0;
  int height = 0;  // magnitude; 0 when the file's value cannot be negated
  int bit_count = 0;
  bool top_down = false;
  bool core = false;
  std::uint32_t compression = 0;
  std::uint32_t colours_used = 0;
  std::uint32_t masks[3] = {0, 0, 0};  // red, green, blue
};

/// Reads the file and info or core header; -1 after the refusal message.
int read_header(std::FILE* f, const char* path, Header* h) {
  if (read_u16(f) != 0x4D42) {
    diag("%s is not a BMP file\n", path);
    return -1;
  }
  read_u32(f);  // bfSize
  read_u16(f);  // bfReserved1
  read_u16(f);  // bfReserved2
  h->off_bits = read_u32(f);
  h->header_size = read_u32(f);
  if (h->header_size < 12) {
    diag("Unsupported BMP header\n");
    return -1;
  }
  if (h->header_size == 12) {
    h->core = true;
    h->width = read_u16(f);
    h->height = read_u16(f);
    read_u16(f);  // planes, not tested in this layout
    h->bit_count = read_u16(f);
  } else if (h->header_size < 40) {
    diag("Unsupported BMP header size: %u\n", h->header_size);
    return -1;
  } else {
    h->width = read_s32(f);
    const std::int32_t height = read_s32(f);
    const std::uint16_t planes = read_u16(f);
    h->bit_count = read_u16(f);
    h->compression = read_u32(f);
    read_u32(f);  // biSizeImage
    read_u32(f);  // biXPelsPerMeter
    read_u32(f);  // biYPelsPerMeter
    h->colours_used = read_u32(f);
    read_u32(f);  // biClrImportant
    if (planes != 1) {
      diag("Invalid BMP planes\n");
      return -1;
    }
    h->top_down = height < 0;
    // INT32_MIN has no positive counterpart: left as 0, refused as a bad size.
    h->height = height == INT32_MIN ? 0 : (height < 0 ? -height : height);
    if (h->compression == 1 || h->compression == 2) {
      diag("RLE-compressed BMP is not supported\n");
      return -1;
    }
    if (h->compression == 3) {
      for (std::uint32_t& m : h->masks) m = read_u32(f);
    } else if (h->compression != 0) {
      diag("Unsupported BMP compression: %u\n", h->compression);
      return -1;
    }
  }
  if (h->compression == 0 && h->bit_count == 16) {
    h->masks[0] = 0x7C00;
    h->masks[1] = 0x03E0;
    h->masks[2] = 0x001F;
  } else if (h->compression == 0 && h->bit_count == 32) {
    h->masks[0] = 0xFF0000;
    h->masks[1] = 0xFF00;
    h->masks[2] = 0xFF;
  }
  return 0;
}

/// Reads the colour table of a bit count up to 8 as 0x00RRGGBB entries.
/// At most 2^bit_count entries are kept: an index cannot reach further, so
/// a larger biClrUsed is neither read nor allocated. A table cut short by
/// the end of the file is refused in both header layouts, with where the
/// file ends (-1 after message).
int read_palette(std::FILE* f, const Header& h, std::vector<std::uint32_t>* palette) {
  const std::uint32_t full = std::uint32_t{1} << h.bit_count;
  std::uint32_t count = h.colours_used == 0 ? full : h.colours_used;
  if (count > full) count = full;
  long offset = 14 + static_cast<long>(h.header_size);
  if (h.header_size == 40 && h.compression == 3) offset += 12;  // after the masks
  const std::size_t entry = h.core ? 3 : 4;
  try {
    palette->resize(count);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  bool ok = std::fseek(f, offset, SEEK_SET) == 0;
  for (std::uint32_t i = 0; ok && i < count; ++i) {
    unsigned char b[4];
    ok = std::fread(b, 1, entry, f) == entry;
    if (ok) (*palette)[i] = (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[1]} << 8) | b[0];
  }
  if (!ok) {
    // The table is read in full or the file ends: say where it ends.
    const long end = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    diag("BMP file cut short: it ends at byte %ld, %s the colour table (bytes %ld to %ld)\n", end,
                 end > offset ? "inside" : "before", offset, offset + static_cast<long>(count * entry));
    return -1;
  }
  return 0;
}

/// The colour table as 256 entries of blue, green, red bytes; an index past
/// the file's table reads black.
void colour_bytes(const std::vector<std::uint32_t>& palette, unsigned char* colours) {
  for (unsigned i = 0; i < 256; ++i) {
    const std::uint32_t e = i < palette.size() ? palette[i] : 0;
    colours[3 * i] = static_cast<unsigned char>(e);
    colours[3 * i + 1] = static_cast<unsigned char>(e >> 8);
    colours[3 * i + 2] = static_cast<unsigned char>(e >> 16);
  }
}

/// Writes the three bytes of colour `index` of the 256-entry table.
inline void put_colour(unsigned char* p, const unsigned char* colours, unsigned index) {
  const unsigned char* c = colours + 3 * index;
  p[0] = c[0];
  p[1] = c[1];
  p[2] = c[2];
}

/// Writes the red, green and blue fields of a 16- or 32-bit word.
inline void put_masked(unsigned char* p, std::uint32_t word, const std::uint32_t* masks) {
  p[2] = static_cast<unsigned char>(extract_field(word, masks[0]));
  p[1] = static_cast<unsigned char>(extract_field(word, masks[1]));
  p[0] = static_cast<unsigned char>(extract_field(word, masks[2]));
}

/// Decodes one file row into a buffer row of blue, green, red pixels: a
/// 24-bit row is the buffer row already, indexed rows go through the colour
/// table (colour_bytes), 16- and 32-bit words through their masks.
void decode_row(const unsigned char* src, unsigned char* dst, const Header& h,
                const unsigned char* colours) {
  const int w = h.width;
  switch (h.bit_count) {
    case 1:
      for (int x = 0; x < w; ++x) put_colour(dst + 3 * x, colours, (src[x / 8] >> (7 - x % 8)) & 1u);
      break;
    case 4:
      for (int x = 0; x < w; ++x)
        put_colour(dst + 3 * x, colours, x % 2 == 0 ? src[x / 2] >> 4 : src[x / 2] & 0x0Fu);
      break;
    case 8:
      for (int x = 0; x < w; ++x) put_colour(dst + 3 * x, colours, src[x]);
      break;
    case 16:
      for (int x = 0; x < w; ++x) {
        const unsigned char* p = src + 2 * x;
        put_masked(dst + 3 * x, std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8), h.masks);
      }
      break;
    case 24:
      std::memcpy(dst, src, 3 * static_cast<std::size_t>(w));
      break;
    default:  // 32; other counts never get here
      for (int x = 0; x < w; ++x) {
        const unsigned char* p = src + 4 * x;
        put_masked(dst + 3 * x,
                   std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                       (std::uint32_t{p[3]} << 24),
                   h.masks);
      }
      break;
  }
}

/// An indexed row whose colour table is grey: each index's grey byte.
void decode_grey_row(const unsigned char* src, unsigned char* dst, const Header& h,
                     const unsigned char* colours) {
  const int w = h.width;
  switch (h.bit_count) {
    case 1:
      for (int x = 0; x < w; ++x) dst[x] = colours[3 * ((src[x / 8] >> (7 - x % 8)) & 1u)];
      break;
    case 4:
      for (int x = 0; x < w; ++x) dst[x] = colours[3 * (x % 2 == 0 ? src[x / 2] >> 4 : src[x / 2] & 0x0Fu)];
      break;
    default:  // 8
      for (int x = 0; x < w; ++x) dst[x] = colours[3 * src[x]];
      break;
  }
}

/// True when every entry an index can reach (unlisted ones read black) has
/// three equal bytes.
bool grey_table(const unsigned char* colours) {
  for (int i = 0; i < 256; ++i)
    if (colours[3 * i] != colours[3 * i + 1] || colours[3 * i + 1] != colours[3 * i + 2]) return false;
  return true;
}

bool supported_bit_count(int n) {
  return n == 1 || n == 4 || n == 8 || n == 16 || n == 24 || n == 32;
}

}  // namespace

/// Decodes path into pixels as the file holds them; 0 and the size, or -1
/// after at most one message; a page larger than LINEPIX is refused before
/// anything is allocated. No field of the file is trusted before it has been checked.
int decode_bmp(const char* path, Page& pg, int* width, int* height, int margin) {
  diag("Read: %s ... ", path);
  // Rows are read one by one: a large buffer turns thousands of 4 KiB reads
  // into a few. Declared first, it outlives the file.
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[IO_BUFFER]);
  File file(std::fopen(path, "rb"));
  if (!file) {
    diag("Cannot open %s\n", path);
    return -1;
  }
  std::FILE* f = file.get();
  if (buffer) std::setvbuf(f, buffer.get(), _IOFBF, IO_BUFFER);
  Header h;
  if (read_header(f, path, &h) != 0) return -1;

  std::vector<std::uint32_t> palette;
  if (h.bit_count <= 8 && read_palette(f, h, &palette) != 0) return -1;

  if (h.width < 1 || h.height < 1) {
    diag("Invalid BMP image size\n");
    return -1;
  }
  diag(" Image size (%d x %d), %d bit ", h.width, h.height, h.bit_count);
  if (h.width > LINEPIX || h.height > LINEPIX) {
    file.reset();
    palette = {};
    diag("is too large: %d x %d pixels, above the limit of %d pixels a side ", h.width, h.height, LINEPIX);
    if (h.width > LINEPIX)
      diag("(width(%d) > LINEPIX(%d))\n", h.width, LINEPIX);
    else
      diag("(height(%d) > LINEPIX(%d))\n", h.height, LINEPIX);
    return -1;
  }
  if (check_margin(h.width, margin) != 0) return -1;
  // Refused before any row is read: decoding has nothing to do for it.
  if (!supported_bit_count(h.bit_count)) {
    diag("Unsupported BMP bit depth: %d\n", h.bit_count);
    return -1;
  }
  unsigned char colours[3 * 256];
  colour_bytes(palette, colours);
  const bool grey = h.bit_count <= 8 && grey_table(colours);
  if (!size_pixels(pg, h.width, h.height, grey ? 1 : 3)) {
    diag("Cannot allocate image memory\n");
    return -1;
  }

  // Sizes are checked above, so the row length is small; 64 bits regardless.
  const std::uint64_t row_len =
      (static_cast<std::uint64_t>(h.bit_count) * static_cast<std::uint64_t>(h.width) + 31) / 32 * 4;
  std::vector<unsigned char> row;
  try {
    row.resize(row_len);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  if (std::fseek(f, static_cast<long>(h.off_bits), SEEK_SET) != 0) {
    diag("Unexpected end of BMP file\n");
    return -1;
  }

  for (int l = 0; l < h.height; ++l) {
    const int y = h.top_down ? l : h.height - 1 - l;
    if (std::fread(row.data(), 1, row.size(), f) != row.size()) {
      diag("Unexpected end of BMP file\n");
      return -1;
    }
    unsigned char* dst = pg.image[y];
    if (grey) decode_grey_row(row.data(), dst, h, colours);
    else decode_row(row.data(), dst, h, colours);
  }

  *width = h.width;
  *height = h.height;
  return 0;
}

/// The decoded page, then its tone measure, stretch and trim.
int read_bmp(const char* path, Page& pg, int* width, int* height, int margin) {
  int w = 0, h = 0;
  if (decode_bmp(path, pg, &w, &h, margin) != 0) return -1;
  int bright = 0;
  int darkest = 255;
  tally_rows(pg.image, w, h, pg.threads, &bright, &darkest);
  return finish_page(pg.image, w, h, bright, darkest, margin, width, height, pg.threads);
}

}  // namespace stavefix
