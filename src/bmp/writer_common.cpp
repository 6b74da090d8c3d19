// The steps both BMP writers share: refusals, page trim, progress text and
// the file and info header fields.
#include "bmp/writer_common.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "bmp/le_bytes.hpp"
#include "page_file/page_trim.hpp"
#include "page_file/safe_output.hpp"
#include "core/diagnostics.hpp"
#include "core/page.hpp"

namespace stavefix {

/// Size first, then the data.
bool write_size_ok(int width, int height, const void* data) {
  if (width < 1 || width > LINEPIX || height < 1 || height > LINEPIX) {
    diag("Invalid image size: %d x %d\n", width, height);
    return false;
  }
  if (data == nullptr) {
    diag("Cannot allocate image memory\n");
    return false;
  }
  return true;
}

/// Refuses a bad size, a null buffer or a margin that leaves no column
/// before anything is changed; then trims and starts the progress line.
int begin_write(const char* path, PixelRows pixels, int width, int height, int margin,
                int* out_width, int* out_height) {
  if (!write_size_ok(width, height, pixels.base)) return -1;
  if (check_margin(width, margin) != 0) return -1;
  trim_page(pixels, width, height, margin, out_width, out_height);
  diag("Write: %s ... ", path);
  return 0;
}

/// Header fields in file order; sizes fit in 32 bits since W, H <= LINEPIX.
void fill_header(unsigned char* h, int width, int height, int bit_count, std::uint32_t off_bits,
                 std::uint32_t row_len, std::uint32_t colours_used) {
  const std::uint32_t image_size = row_len * static_cast<std::uint32_t>(height);
  h[0] = 'B';
  h[1] = 'M';
  put_u32(h + 2, off_bits + image_size);  // bfSize
  put_u32(h + 6, 0);                      // bfReserved1, bfReserved2
  put_u32(h + 10, off_bits);              // bfOffBits
  put_u32(h + 14, 40);                    // biSize
  put_u32(h + 18, static_cast<std::uint32_t>(width));
  put_u32(h + 22, static_cast<std::uint32_t>(height));  // positive: bottom-up
  put_u16(h + 26, 1);                                   // biPlanes
  put_u16(h + 28, static_cast<std::uint16_t>(bit_count));
  put_u32(h + 30, 0);  // BI_RGB
  put_u32(h + 34, image_size);
  put_u32(h + 38, 0);  // biXPelsPerMeter
  put_u32(h + 42, 0);  // biYPelsPerMeter
  put_u32(h + 46, colours_used);
  put_u32(h + 50, 0);  // biClrImportant
}

/// Rows padded to a multiple of four bytes.
std::size_t grey_row_length(int width) { return (static_cast<std::size_t>(width) + 3) / 4 * 4; }

/// The 54 header bytes, then a table of 256 greys, 0 to 255, each as blue,
/// green, red and a zero byte.
void fill_grey_head(unsigned char* h, int width, int height, std::uint32_t per_metre) {
  fill_header(h, width, height, 8, static_cast<std::uint32_t>(kGreyHeadSize),
              static_cast<std::uint32_t>(grey_row_length(width)), 256);
  put_u32(h + 38, per_metre);  // biXPelsPerMeter
  put_u32(h + 42, per_metre);  // biYPelsPerMeter
  unsigned char* table = h + 54;
  for (int i = 0; i < 256; ++i) {
    table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = static_cast<unsigned char>(i);
    table[4 * i + 3] = 0;
  }
}

/// The head in two writes, as the file and info headers, and the table.
bool put_grey_head(std::FILE* f, int width, int height) {
  unsigned char head[kGreyHeadSize];
  fill_grey_head(head, width, height, 0);
  return std::fwrite(head, 1, 14, f) == 14 && std::fwrite(head + 14, 1, 40, f) == 40 &&
         std::fwrite(head + 54, 1, 1024, f) == 1024;
}

/// Opens the output (see safe_output), then the head, the rows bottom first
/// and the commit, each checked: a failure leaves no file and the output as
/// it was.
int write_grey_file(const char* path, int w, int h,
                    const std::function<void(int, unsigned char*)>& fill) {
  OutFile out;
  if (!open_output(path, &out)) {
    diag("%s: %s\n", path, std::strerror(errno));
    return -1;
  }
  const std::size_t row_len = grey_row_length(w);
  if (!put_grey_head(out.f, w, h)) return write_failed(path);
  std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[row_len]);
  if (!row) {
    diag("malloc failed\n");
    return -1;
  }
  for (std::size_t i = static_cast<std::size_t>(w); i < row_len; ++i) row[i] = 0;
  for (int y = h - 1; y >= 0; --y) {
    fill(y, row.get());
    if (std::fwrite(row.get(), 1, row_len, out.f) != row_len) return write_failed(path);
  }
  if (!commit_output(&out)) return write_failed(path);
  diag("OK\n");
  return 0;
}

/// The output keeps nothing of a failed write (see safe_output), but the
/// reason is still worth a line: without it a full disk fails silently.
int write_failed(const char* path) {
  diag("%s: %s\n", path, std::strerror(errno));
  return -1;
}

}  // namespace stavefix
