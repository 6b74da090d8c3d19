// Writes small PNG, TIFF, JPEG and PDF files for the formats fuzzer's seed
// corpus: the tool's own writers for grey PNG, multi-page TIFF and PDF, and
// libtiff and libjpeg directly for a G4 page, RGB tiles and a progressive
// photo with an EXIF orientation.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <tiffio.h>

#include "codec/page_writer.hpp"

namespace {

/* grey: a page with dark lines every 6 rows, as the BMP seeds have. */
std::vector<unsigned char> grey(int W, int H) {
  std::vector<unsigned char> g(static_cast<std::size_t>(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) g[y * W + x] = (y % 6 == 2) ? 0 : (x * 37 + y * 11) % 2 ? 230 : 255;
  return g;
}

bool own_writer(const std::string& path, int pages, int W, int H) {
  auto w = stavefix::make_page_writer(stavefix::output_format(path), path);
  const auto g = grey(W, H);
  for (int k = 0; k < pages; ++k)
    if (!w->add_page(stavefix::GreyPage{g.data(), W, H, static_cast<std::size_t>(W), 100.0 + k})) return false;
  return w->commit();
}

/* tiff_seed: a 1-bit G4 page (strips) or an RGB page in 16 x 16 tiles. */
bool tiff_seed(const std::string& path, bool g4, int W, int H) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, W);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, H);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  bool ok = true;
  if (g4) {
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, H);
    std::vector<unsigned char> row((W + 7) / 8);
    for (int y = 0; ok && y < H; ++y) {
      for (int i = 0; i < static_cast<int>(row.size()); ++i) row[i] = y % 6 == 2 ? 0xFF : static_cast<unsigned char>(0x11 * i);
      ok = TIFFWriteScanline(t, row.data(), y, 0) == 1;
    }
  } else {
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    std::vector<unsigned char> tile(16 * 16 * 3);
    for (std::size_t i = 0; i < tile.size(); ++i) tile[i] = static_cast<unsigned char>(i * 7);
    for (int y = 0; ok && y < H; y += 16)
      for (int x = 0; ok && x < W; x += 16) ok = TIFFWriteTile(t, tile.data(), x, y, 0, 0) >= 0;
  }
  ok = ok && TIFFWriteDirectory(t);
  TIFFClose(t);
  return ok;
}

/* jpeg_seed: a progressive colour photo with EXIF orientation 6. */
bool jpeg_seed(const std::string& path, int W, int H) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = W;
  c.image_height = H;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  ExifData* ed = exif_data_new();
  ExifEntry* e = exif_entry_new();
  exif_content_add_entry(ed->ifd[EXIF_IFD_0], e);
  exif_entry_initialize(e, EXIF_TAG_ORIENTATION);
  exif_set_short(e->data, exif_data_get_byte_order(ed), 6);
  exif_entry_unref(e);
  unsigned char* data = nullptr;
  unsigned int size = 0;
  exif_data_save_data(ed, &data, &size);
  jpeg_write_marker(&c, JPEG_APP0 + 1, data, size);
  std::free(data);
  exif_data_unref(ed);
  std::vector<unsigned char> row(3 * W);
  const auto g = grey(W, H);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < W; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = g[c.next_scanline * W + x];
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0;
}

}  // namespace

/* main: make_format_seeds DIR writes one file per kind into DIR. */
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_format_seeds DIR\n");
    return 2;
  }
  const std::string d = std::string(argv[1]) + "/";
  const bool ok = own_writer(d + "grey.png", 1, 13, 9) && own_writer(d + "pages.tif", 2, 13, 9) &&
                  own_writer(d + "pages.pdf", 2, 13, 9) && tiff_seed(d + "g4.tif", true, 29, 17) &&
                  tiff_seed(d + "tiles.tif", false, 20, 18) && jpeg_seed(d + "photo.jpg", 24, 16);
  if (!ok) {
    std::fprintf(stderr, "make_format_seeds: cannot write the seeds into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
