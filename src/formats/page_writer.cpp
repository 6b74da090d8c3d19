// Output format by extension, the grey conversion, and the one-page writers
// (BMP, PNG, JPEG) around their encoders.
#include "codec/page_writer.hpp"

#include <cctype>
#include <cstdio>
#include <utility>

#include "core/diagnostics.hpp"
#include "core/luma.hpp"

namespace stavefix {

namespace {

/// Holds the one encoded page until commit, in the scratch's file buffer
/// when there is one.
class OnePageWriter : public PageWriter {
 public:
  using Encoder = bool (*)(const GreyPage&, std::vector<unsigned char>*, const WriteOptions&);
  OnePageWriter(std::string path, Encoder encode, const WriteOptions& options)
      : path_(std::move(path)), encode_(encode), options_(options) {}
  bool add_page(const GreyPage& page) override {
    if (pages_ != 0) {
      diag("%s holds one page only\n", path_.c_str());
      return false;
    }
    if (!encode_(page, &file(), options_)) return false;
    pages_ = 1;
    return true;
  }
  bool commit() override {
    if (pages_ == 0) {
      diag("%s: no page to write\n", path_.c_str());
      return false;
    }
    return save_file(path_, file());
  }

 private:
  std::vector<unsigned char>& file() { return options_.scratch ? options_.scratch->file : file_; }

  std::string path_;
  Encoder encode_;
  WriteOptions options_;
  std::vector<unsigned char> file_;
  int pages_ = 0;
};

/// True when name ends in ext, letters compared without case.
bool ends_with(const std::string& name, const char* ext) {
  const std::string e(ext);
  if (name.size() < e.size()) return false;
  for (std::size_t i = 0; i < e.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[name.size() - e.size() + i])) != e[i]) return false;
  return true;
}

}  // namespace

/// Extensions, not content: the output does not exist yet.
OutFormat output_format(const std::string& path) {
  if (ends_with(path, ".png")) return OutFormat::png;
  if (ends_with(path, ".tif") || ends_with(path, ".tiff")) return OutFormat::tiff;
  if (ends_with(path, ".pdf")) return OutFormat::pdf;
  if (ends_with(path, ".jpg") || ends_with(path, ".jpeg")) return OutFormat::jpeg;
  return OutFormat::bmp;
}

/// TIFF and PDF.
bool holds_many_pages(OutFormat f) { return f == OutFormat::tiff || f == OutFormat::pdf; }

/// One writer object per output file.
std::unique_ptr<PageWriter> make_page_writer(OutFormat f, const std::string& path, const WriteOptions& options) {
  switch (f) {
    case OutFormat::png: return std::make_unique<OnePageWriter>(path, encode_png_grey, options);
    case OutFormat::jpeg: return std::make_unique<OnePageWriter>(path, encode_jpeg_grey, options);
    case OutFormat::tiff: return make_tiff_writer(path, options);
    case OutFormat::pdf: return make_pdf_writer(path, options);
    default: return std::make_unique<OnePageWriter>(path, encode_bmp_grey, options);
  }
}

/// Same integer formula and order as write_bmp_8bit.
std::vector<unsigned char> grey_from_bgr(const unsigned char* pixels, std::size_t stride, int width,
                                         int height) {
  std::vector<unsigned char> grey(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const unsigned char* p = pixels + static_cast<std::size_t>(y) * stride;
    unsigned char* g = grey.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x, p += 3)
      g[x] = grey_of_bgr(p);
  }
  return grey;
}

}  // namespace stavefix
