// The library's read, page_count and write: pages written in every format
// read back (BMP files through the tests' own reader), the command line's
// messages for the same faults, pages numbered from 0, statuses with the
// errno of a file that cannot be had, and nothing printed.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stavefix/stavefix.hpp>

#include "api/bmp_pixels.hpp"
#include "tool_run.hpp"

namespace {

using stavefix::Image;
using stavefix::ImageView;
using stavefix::Status;

/// A w x h page of the given channels whose bytes vary in every direction.
Image pattern(int w, int h, int channels) {
  Image im;
  im.width = w;
  im.height = h;
  im.channels = channels;
  im.pixels.resize(static_cast<std::size_t>(w) * h * channels);
  for (std::size_t i = 0; i < im.pixels.size(); ++i)
    im.pixels[i] = static_cast<unsigned char>((i * 37 + i / 97 * 11) & 255);
  return im;
}

double mean_difference(const Image& a, const Image& b) {
  double d = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) d += std::abs(a.pixels[i] - b.pixels[i]);
  return d / static_cast<double>(a.pixels.size());
}

/// Each format holds a grey and a colour page: the lossless ones to the
/// byte, JPEG and PDF (rendered back by poppler) to within a few levels.
TEST(LibraryFiles, EveryFormatReadsBackWhatWasWritten) {
  const auto dir = testtool::scratch("library_files");
  for (const char* ext : {"bmp", "png", "tif", "jpg", "pdf"}) {
    for (const int channels : {1, 3}) {
      // Smooth enough for JPEG to keep within a few levels.
      Image page = pattern(61, 43, channels);
      for (std::size_t i = 0; i < page.pixels.size(); ++i)
        page.pixels[i] = static_cast<unsigned char>(40 + (i / channels % 61) * 2 + (i % channels) * 30);
      const std::string path = (dir / ("page" + std::to_string(channels) + "." + ext)).string();
      testing::internal::CaptureStderr();
      const stavefix::FileStatus w = stavefix::write(path, page.view(), 200);
      const stavefix::ReadResult r = stavefix::read(path, 0, 200);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << path;
      ASSERT_TRUE(w.ok()) << path << ": " << w.message;
      ASSERT_TRUE(r.ok()) << path << ": " << r.message;
      EXPECT_EQ(r.image.channels, channels) << path;
      ASSERT_EQ(r.image.width, 61) << path;
      ASSERT_EQ(r.image.height, 43) << path;
      // A 24-bit BMP records no resolution, as the command line's colour BMP.
      const bool records_dpi = !(std::string(ext) == "bmp" && channels == 3);
      EXPECT_NEAR(r.image.dpi, records_dpi ? 200 : 0, 0.5) << path;
      const bool exact = std::string(ext) != "jpg" && std::string(ext) != "pdf";
      if (exact) EXPECT_EQ(r.image.pixels, page.pixels) << path;
      else EXPECT_LT(mean_difference(r.image, page), 3.0) << path;
      if (std::string(ext) == "bmp") {  // the tests' own BMP reader
        const testbmp::Rgb own = testbmp::read_bmp_rgb(path);
        ASSERT_EQ(own.width, 61);
        for (std::size_t i = 0; i < own.rgb.size(); i += 3)
          ASSERT_EQ(own.rgb[i + 1], page.pixels[channels == 1 ? i / 3 : i + 1]) << i;
      }
    }
  }
}

/// Pages numbered from 0 in the arguments and in the message; several
/// pages only into a TIFF or PDF.
TEST(LibraryFiles, PagesFromZero) {
  const auto dir = testtool::scratch("library_pages");
  std::vector<Image> pages = {pattern(20, 10, 1), pattern(20, 10, 3), pattern(8, 30, 1)};
  const std::vector<ImageView> views = {pages[0].view(), pages[1].view(), pages[2].view()};
  const std::string tif = (dir / "three.tif").string();
  ASSERT_TRUE(stavefix::write(tif, views).ok());
  const stavefix::PageCountResult n = stavefix::page_count(tif);
  ASSERT_TRUE(n.ok()) << n.message;
  EXPECT_EQ(n.pages, 3);
  for (int k = 0; k < 3; ++k) {
    const stavefix::ReadResult r = stavefix::read(tif, k);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.image.pixels, pages[k].pixels) << k;
  }
  const stavefix::ReadResult past = stavefix::read(tif, 3);
  EXPECT_EQ(past.status, Status::no_page);
  EXPECT_EQ(past.message, tif + " has no page 3 (its 3 pages are numbered from 0)");
  EXPECT_EQ(stavefix::read(tif, -1).status, Status::bad_argument);
  const stavefix::FileStatus png = stavefix::write((dir / "three.png").string(), views);
  EXPECT_EQ(png.status, Status::bad_argument);
  EXPECT_NE(png.message.find(".tif or .pdf"), std::string::npos) << png.message;
  EXPECT_FALSE(std::filesystem::exists(dir / "three.png"));
}

/// A file that cannot be had gives the reader's or the tool's own message
/// and the errno of the cause; nothing is printed and nothing left behind.
TEST(LibraryFiles, FaultsAsStatuses) {
  const auto dir = testtool::scratch("library_faults");
  const Image page = pattern(10, 10, 1);
  const std::string missing = (dir / "missing.png").string();
  std::filesystem::create_directory(dir / "folder.png");
  {
    std::FILE* f = std::fopen((dir / "text.png").c_str(), "wb");
    std::fputs("not a picture\n", f);
    std::fclose(f);
  }
  struct Case {
    const char* name;
    stavefix::FileStatus got;
    Status status;
    int error_number;
    std::string says;
  } cases[] = {
      {"missing", stavefix::read(missing), Status::cannot_read, ENOENT, "Cannot open " + missing},
      {"missing count", stavefix::page_count(missing), Status::cannot_read, ENOENT, "Cannot open " + missing},
      {"folder", stavefix::read((dir / "folder.png").string()), Status::cannot_read, EISDIR, "folder.png"},
      {"not a picture", stavefix::read((dir / "text.png").string()), Status::cannot_read, 0, "text.png"},
      {"pdf dpi", stavefix::read(missing, 0, 5), Status::bad_argument, 0, "pdf_dpi"},
      {"no folder", stavefix::write((dir / "no" / "p.png").string(), page.view()), Status::cannot_write, ENOENT,
       "does not exist"},
      {"onto a folder", stavefix::write((dir / "folder.png").string(), page.view()), Status::cannot_write, EISDIR,
       "it is a folder"},
      {"bad view", stavefix::write((dir / "v.png").string(), ImageView{}), Status::bad_image, 0, "no pixels"},
      {"no pages", stavefix::write((dir / "v.tif").string(), std::vector<ImageView>{}), Status::bad_argument, 0,
       "no page"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.status, c.status) << c.name << ": " << c.got.message;
    EXPECT_EQ(c.got.error_number, c.error_number) << c.name;
    EXPECT_NE(c.got.message.find(c.says), std::string::npos) << c.name << ": " << c.got.message;
  }
}

/// A damaged file gives through the library the message the command line
/// prints for it (the tool's standard error is the oracle): a PNG cut short,
/// a BMP header cut short, a file that is no picture.
TEST(LibraryFiles, DamagedFileMessageIsTheToolsText) {
  const auto dir = testtool::scratch("library_damaged");
  const std::string png = (dir / "whole.png").string();
  ASSERT_TRUE(stavefix::write(png, pattern(200, 150, 1).view()).ok());
  std::ifstream in(png, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 200u);
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"cut.png", bytes.substr(0, bytes.size() / 2)},
      {"cut.bmp", std::string("BM\x10\x00", 4)},
      {"text.png", "not a picture\n"},
  };
  for (const Case& c : cases) {
    const std::string path = (dir / c.name).string();
    std::ofstream(path, std::ios::binary) << c.content;
    const stavefix::FileStatus r = stavefix::read(path);
    EXPECT_EQ(r.status, Status::cannot_read) << c.name;
    ASSERT_FALSE(r.message.empty()) << c.name;
    const testtool::Outcome tool = testtool::run_tool({path, (dir / "out.bmp").string()});
    EXPECT_EQ(tool.status, 1) << c.name;
    EXPECT_NE(tool.err.find(r.message + "\n"), std::string::npos) << c.name << ": " << r.message << "\n---\n"
                                                                 << tool.err;
  }
}

/// An extension the command line refuses is refused with its message.
TEST(LibraryFiles, UnknownExtensionAsTheTool) {
  const auto dir = testtool::scratch("library_ext");
  const Image page = pattern(10, 10, 1);
  for (const char* name : {"out.webp", "out.GIF", "out.png.txt"}) {
    const std::string path = (dir / name).string();
    const testtool::Outcome tool = testtool::run_tool({TEST_PAGES "/engraved-song-150dpi.bmp", path});
    EXPECT_EQ(tool.status, 2) << name;
    const stavefix::FileStatus w = stavefix::write(path, page.view());
    EXPECT_EQ(w.status, Status::bad_argument) << name;
    EXPECT_EQ(w.message + "\n", tool.err) << name;
    EXPECT_FALSE(std::filesystem::exists(path)) << name;
  }
}

/// read gives the pixels the tests' own BMP reader finds in the file.
TEST(LibraryFiles, ReadAsAnIndependentReader) {
  const std::string path = TEST_PAGES "/engraved-piano-150dpi.bmp";
  const stavefix::ReadResult r = stavefix::read(path);
  ASSERT_TRUE(r.ok()) << r.message;
  const testbmp::Rgb own = testbmp::read_bmp_rgb(path);
  ASSERT_EQ(r.image.width, own.width);
  ASSERT_EQ(r.image.height, own.height);
  EXPECT_EQ(r.image.channels, 1);
  EXPECT_EQ(r.image.pixels, own.grey());
  // biXPelsPerMeter, as dots per inch.
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> head((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NEAR(r.image.dpi, testbmp::le(head, 38, 4) * 0.0254, 0.05);
}

}  // namespace
