// Test helpers for the BMP tests: the shared BMP byte builder, a scratch
// folder, one page record whose pixel buffer the tests read into and write
// from, and a reader call with stderr captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bmp/bmp.hpp"
#include "core/page.hpp"
#include "bmp_bytes.hpp"
#include "test_page.hpp"

namespace bmptest {

// A scratch folder removed with its content at the end of the test.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/stavefix_bmp.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    path = tmpl;
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path))
      out.push_back(e.path().filename().string());
    return out;
  }
};

// Writes bytes to a file.
inline void save(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream o(path, std::ios::binary);
  o.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The whole content of a file.
inline std::vector<unsigned char> load(const std::string& path) {
  std::ifstream i(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(i), std::istreambuf_iterator<char>()};
}

// The page record of the BMP tests: read_file reads into it, and the writer
// tests fill its pixel buffer.
inline stavefix::Page& page() {
  static stavefix::Page pg;
  return pg;
}

// Sizes the pixel buffer of page() for a w x h picture (rows 3 * w bytes apart).
inline void canvas(int w, int h) {
  if (!stavefix::size_pixels(page(), w, h)) std::abort();
}

// Outcome of one read_bmp call on page().
struct ReadResult {
  int ret = 0;
  int width = -7;
  int height = -7;
  std::string err;
};

// Calls read_bmp on page() with stderr captured.
inline ReadResult read_file(const std::string& path, int margin = 0) {
  ReadResult r;
  testing::internal::CaptureStderr();
  r.ret = stavefix::read_bmp(path.c_str(), page(), &r.width, &r.height, margin);
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

// Pixel (x, y) of page()'s buffer as 0xRRGGBB.
inline std::uint32_t px(int x, int y) { return testpage::px(page().image, x, y); }

// Sets pixel (x, y) of page()'s buffer from 0xRRGGBB.
inline void set_px(int x, int y, std::uint32_t c) { testpage::set_px(page().image, x, y, c); }

}  // namespace bmptest
