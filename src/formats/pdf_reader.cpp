// PDF reader (poppler-cpp): every page rendered to blue, green, red on white,
// at the resolution of the page's scanned image (pdf_image_dpi), else 300 dpi,
// or at the caller's resolution. Poppler's own messages are silenced.
// Index: PdfSource (open, page count, decode), open_pdf.
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "formats/page_source.hpp"
#include "formats/pdf_image.hpp"
#include "formats/pdf_resolution.hpp"

namespace stavefix {

namespace {

constexpr double kDefaultDpi = 300.0;

/// Poppler reports damage it works around on stderr; not here.
void silent(const std::string&, void*) {}

/// An open PDF document and the scan resolution of each page.
class PdfSource : public PageSource {
 public:
  PdfSource(std::string path, const ReadOptions& options) : path_(std::move(path)), options_(options) {}
  bool open();
  int page_count() const override { return pages_; }
  bool decode(int k, DecodedPage* page) override;

 private:
  std::string path_;
  ReadOptions options_;
  std::unique_ptr<poppler::document> doc_;
  std::vector<double> image_dpi_;
  std::unique_ptr<PdfScans> scans_;  // the pages' own images, read directly
  int pages_ = 0;
};

/// Refuses a file poppler cannot load, a locked one and one without pages.
bool PdfSource::open() {
  poppler::set_debug_error_function(silent, nullptr);
  doc_.reset(poppler::document::load_from_file(path_));
  if (!doc_) {
    std::fprintf(stderr, "Cannot read PDF file %s: damaged or not a PDF file\n", path_.c_str());
    return false;
  }
  if (doc_->is_locked()) {
    std::fprintf(stderr, "Cannot read PDF file %s: it needs a password\n", path_.c_str());
    return false;
  }
  const int n = doc_->pages();
  if (n < 1 || n > options_.max_pages) {
    std::fprintf(stderr, "Cannot read PDF file %s: %d pages (1 to %d are read)\n", path_.c_str(), n,
                 options_.max_pages);
    return false;
  }
  pages_ = n;
  if (options_.pdf_dpi <= 0.0) {
    image_dpi_ = pdf_image_dpi(path_.c_str());
    if (image_dpi_.size() != static_cast<std::size_t>(n)) image_dpi_.clear();  // page trees disagree
  }
  scans_ = PdfScans::open(path_.c_str());
  if (scans_ && scans_->page_count() != n) scans_.reset();  // page trees disagree
  return true;
}

/// Works out the pixel size from the crop box (turned by /Rotate) and
/// refuses it above the limit before poppler allocates anything.
bool PdfSource::decode(int k, DecodedPage* page) {
  if (k < 0 || k >= pages_) {
    std::fprintf(stderr, "%s has no page %d\n", path_.c_str(), k + 1);
    return false;
  }
  if (scans_ && scans_->read(k, options_, page)) return true;  // the scan itself
  std::unique_ptr<poppler::page> p(doc_->create_page(k));
  if (!p) {
    std::fprintf(stderr, "Cannot read PDF file %s: page %d is damaged\n", path_.c_str(), k + 1);
    return false;
  }
  double dpi = options_.pdf_dpi;
  if (dpi <= 0.0) dpi = image_dpi_.empty() || image_dpi_[k] <= 0.0 ? kDefaultDpi : image_dpi_[k];
  const poppler::rectf box = p->page_rect(poppler::crop_box);
  const bool turned = p->orientation() == poppler::page::landscape || p->orientation() == poppler::page::seascape;
  const double w = std::ceil((turned ? box.height() : box.width()) * dpi / 72.0);
  const double h = std::ceil((turned ? box.width() : box.height()) * dpi / 72.0);
  if (!(w >= 1.0 && h >= 1.0)) {
    std::fprintf(stderr, "Cannot read PDF file %s: page %d is empty\n", path_.c_str(), k + 1);
    return false;
  }
  if (w > options_.max_side || h > options_.max_side) {
    std::fprintf(stderr, "Cannot read PDF file %s: page %d is %.0f x %.0f pixels at %g dpi, above the limit of %d\n",
                 path_.c_str(), k + 1, w, h, dpi, options_.max_side);
    return false;
  }
  poppler::page_renderer renderer;
  renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  renderer.set_image_format(poppler::image::format_bgr24);
  renderer.set_paper_color(0xFFFFFFFF);
  const poppler::image img = renderer.render_page(p.get(), dpi, dpi);
  if (!img.is_valid() || img.width() < 1 || img.height() < 1 || img.width() > options_.max_side ||
      img.height() > options_.max_side || img.format() != poppler::image::format_bgr24) {
    std::fprintf(stderr, "Cannot read PDF file %s: page %d cannot be rendered\n", path_.c_str(), k + 1);
    return false;
  }
  const std::size_t row = 3 * static_cast<std::size_t>(img.width());
  page->width = img.width();
  page->height = img.height();
  page->dpi = dpi;
  page->how = "rendered";
  page->bgr.resize(row * img.height());
  for (int y = 0; y < img.height(); ++y)
    std::memcpy(page->bgr.data() + row * y, img.const_data() + static_cast<std::size_t>(y) * img.bytes_per_row(), row);
  return true;
}

}  // namespace

/// Loads the document and finds each page's scan resolution; nullptr after
/// the message.
std::unique_ptr<PageSource> open_pdf(const char* path, const ReadOptions& options) {
  auto s = std::make_unique<PdfSource>(path, options);
  if (!s->open()) return nullptr;
  return s;
}

}  // namespace stavefix
