// Test files made with the codec libraries themselves (libpng, libtiff,
// libjpeg with libexif, qpdf), independent of the readers under test, and a
// fixture with a private temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "decoded_pixel.hpp"

namespace testfiles {

// One temporary folder per test, removed afterwards.
class TempDir : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("stavefix_formats_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

// A PNG of any colour type and depth: samples holds channels per pixel
// (grey; grey, alpha; red, green, blue; or all four; palette: index), each
// in 0 .. 2^depth - 1. palette as red, green, blue triples; trns per index.
struct PngLayout {
  int width = 0, height = 0;
  int colour_type = 0;  // PNG_COLOR_TYPE_*
  int depth = 8;
  bool interlace = false;
  std::vector<unsigned> samples;
  std::vector<unsigned char> palette;
  std::vector<unsigned char> trns;
  unsigned long per_metre = 0;  // pHYs when not 0
};
void write_png(const std::string& path, const PngLayout& layout);

// A TIFF page: samples_per_pixel 1 (grey or palette) or 3 (RGB), bits 1, 8
// or 16; grey samples 0 = black (min-is-black) unless min_is_white.
struct TiffPage {
  int width = 0, height = 0;
  int bits = 8;
  int samples_per_pixel = 1;
  bool min_is_white = false;
  bool palette = false;
  int compression = 1;  // COMPRESSION_*
  int tile = 0;         // tile side (multiple of 16) or 0 for strips
  float dpi = 0.0f;
  int unit = 2;         // RESUNIT_*
  std::vector<unsigned> samples;        // per pixel per channel
  std::vector<std::uint16_t> colormap;  // 3 * 2^bits entries, red then green then blue
};
void write_tiff(const std::string& path, const std::vector<TiffPage>& pages);

// A JPEG of 3-channel BGR pixels (or grey when grey), progressive or
// baseline, with an EXIF APP1 carrying orientation (1..8) when not 0.
// restart_rows > 0: a restart marker after every that many rows of blocks,
// as cameras write them.
void write_jpeg(const std::string& path, int width, int height, const std::vector<unsigned char>& bgr,
                bool grey, bool progressive, int orientation, int quality = 95, int dpi = 0,
                int restart_rows = 0);

// A PDF page holding one 8-bit grey image of width x height pixels drawn
// over the whole page at dpi.
struct PdfPage {
  int width = 0, height = 0;
  double dpi = 0.0;
  std::vector<unsigned char> grey;
};
void write_pdf(const std::string& path, const std::vector<PdfPage>& pages);

// The whole file as bytes; and bytes to a file.
std::vector<unsigned char> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace testfiles
