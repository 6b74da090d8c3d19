// PDF reader (poppler-cpp): a page that is a scan is read from its images
// (PdfScans); any other page is rendered to blue, green, red on white, at the
// resolution of its largest image, else 300 dpi, or at the caller's
// resolution; a page too large for that is rendered at the largest
// resolution that fits. Every image a page draws is checked against the
// limit before anything is decoded or rendered. Poppler's own messages are
// not printed but kept: one of damage while a page renders fails the page.
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "core/diagnostics.hpp"
#include "codec/page_source.hpp"
#include "pdf/pdf_image.hpp"

namespace stavefix {

namespace {

constexpr double kDefaultDpi = 300.0;
// Below this a page too large for the limit is refused rather than shrunk:
// one pixel a point, the least at which staves can still be found.
constexpr double kLeastFitDpi = 72.0;

// Poppler's message hook is one for the process; each thread that calls
// into poppler points it at the source it works for (a MessageScope), so
// that two documents read at once on two threads keep their own messages.
thread_local std::string* thread_first_error = nullptr;

/// Messages that lose nothing of a page's drawing: fonts and their maps
/// (poppler finds a substitute), annotations, features it does not do.
bool harmless(const std::string& m) {
  static const char* const kinds[] = {"font", "Font", "CMap", "glyph", "Glyph", "language pack", "Unicode",
                                      "nnotation", "nimplemented", "not implemented"};
  for (const char* k : kinds)
    if (m.find(k) != std::string::npos) return true;
  return false;
}

/// Poppler's messages, "error (byte): text" or "error: text", each one of
/// damage unless harmless: the first is kept for the one line of a failure,
/// in the string set as the data.
/// Messages on a thread that works for no source are dropped.
void keep(const std::string& message, void*) {
  std::string* f = thread_first_error;
  if (f != nullptr && f->empty() && !harmless(message)) *f = message;
}

/// For its lifetime, poppler's messages on this thread go to *first (the
/// hook itself is set once, before any document is opened).
class MessageScope {
 public:
  explicit MessageScope(std::string* first) : old_(thread_first_error) {
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function(keep, nullptr); });
    thread_first_error = first;
  }
  ~MessageScope() { thread_first_error = old_; }
  MessageScope(const MessageScope&) = delete;
  MessageScope& operator=(const MessageScope&) = delete;

 private:
  std::string* old_;
};

/// An open PDF document, and qpdf's view of it for the scans.
class PdfSource : public PageSource {
 public:
  PdfSource(std::string path, const ReadOptions& options) : path_(std::move(path)), options_(options) {}
  ~PdfSource() override {
    const MessageScope scope(nullptr);
    doc_.reset();
  }
  bool open();
  int page_count() const override { return pages_; }
  std::string damage() const override { return damage_; }
  using PageSource::decode;
  bool decode(int k, DecodedPage* page, ReadScratch& scratch) override;

 private:
  void find_missing_pages();

  std::string path_;
  std::string first_error_;  // poppler's first message since it was last cleared
  std::string damage_;
  ReadOptions options_;
  std::unique_ptr<poppler::document> doc_;
  std::unique_ptr<PdfScans> scans_;  // the pages' own images, read directly
  int pages_ = 0;
};

/// Refuses a file poppler cannot load, a locked one and one without pages.
bool PdfSource::open() {
  const MessageScope scope(&first_error_);
  doc_.reset(poppler::document::load_from_file(path_));
  if (!doc_) {
    diag("Cannot read PDF file %s: damaged or not a PDF file%s%s%s\n", path_.c_str(),
                 first_error_.empty() ? "" : " (poppler: ", first_error_.c_str(), first_error_.empty() ? "" : ")");
    return false;
  }
  if (doc_->is_locked()) {
    diag("Cannot read PDF file %s: it needs a password\n", path_.c_str());
    return false;
  }
  const int n = doc_->pages();
  if (n < 1) {
    diag("Cannot read PDF file %s: damaged, no page can be found%s%s%s\n", path_.c_str(),
                 first_error_.empty() ? "" : " (poppler: ", first_error_.c_str(), first_error_.empty() ? "" : ")");
    return false;
  }
  if (n > options_.max_pages) {
    diag("Cannot read PDF file %s: %d pages (1 to %d are read)\n", path_.c_str(), n,
                 options_.max_pages);
    return false;
  }
  pages_ = n;
  find_missing_pages();
  scans_ = PdfScans::open(path_.c_str());
  if (scans_ && scans_->page_count() != n) scans_.reset();  // page trees disagree
  return true;
}

/// Lists the pages the document counts but cannot load (their objects lost
/// to damage or a cut): one line now, and damage() for the caller; each such
/// page still fails alone when decoded, the others are read.
void PdfSource::find_missing_pages() {
  std::string list;
  int missing = 0;
  for (int k = 0; k < pages_; ++k) {
    if (std::unique_ptr<poppler::page>(doc_->create_page(k))) continue;
    int last = k;  // a run of missing pages is written as "4-6"
    while (last + 1 < pages_ && !std::unique_ptr<poppler::page>(doc_->create_page(last + 1))) ++last;
    if (!list.empty()) list += ", ";
    list += std::to_string(k + 1);
    if (last > k) list += '-';
    if (last > k) list += std::to_string(last + 1);
    missing += last - k + 1;
    k = last;
  }
  if (missing == 0) return;
  damage_ = missing == 1 ? "page " : "pages ";
  damage_ += list;
  damage_ += " of " + std::to_string(pages_);
  damage_ += " cannot be loaded (damaged or cut short); the other " + std::to_string(pages_ - missing) + " are read";
  diag("PDF file %s is damaged: %s\n", path_.c_str(), damage_.c_str());
}

/// Works out the pixel size from the crop box (turned by /Rotate) before
/// poppler allocates anything; a page above the limit is rendered at the
/// largest whole resolution that fits, down to kLeastFitDpi, with a note. Any
/// message poppler gives while rendering fails the page: it drew what it
/// could of damaged content.
bool PdfSource::decode(int k, DecodedPage* page, ReadScratch& scratch) {
  page->clear();
  if (k < 0 || k >= pages_) {
    diag("%s has no page %d\n", path_.c_str(), k + 1);
    return false;
  }
  PdfScans::RenderHints hints;
  std::string refused;  // an image above the limit, told after the page's own size
  if (scans_) {
    std::string why;
    const ImageRead r = scans_->read(k, options_, page, scratch, &hints, &why);
    if (r == ImageRead::read) return true;  // the scan itself
    if (r == ImageRead::refused) refused = why;
    if (r == ImageRead::damaged) {
      diag("Cannot read PDF file %s: page %d %s\n", path_.c_str(), k + 1, why.c_str());
      return false;
    }
  }
  first_error_.clear();
  const MessageScope scope(&first_error_);
  std::unique_ptr<poppler::page> p(doc_->create_page(k));
  if (!p) {
    diag("Cannot read PDF file %s: page %d is damaged\n", path_.c_str(), k + 1);
    return false;
  }
  double dpi = options_.pdf_dpi;
  if (dpi <= 0.0) dpi = hints.dpi > 0.0 ? hints.dpi : kDefaultDpi;
  const poppler::rectf box = p->page_rect(poppler::crop_box);
  const bool turned = p->orientation() == poppler::page::landscape || p->orientation() == poppler::page::seascape;
  const double wide = turned ? box.height() : box.width(), high = turned ? box.width() : box.height();
  double w = std::ceil(wide * dpi / 72.0);
  double h = std::ceil(high * dpi / 72.0);
  if (!(w >= 1.0 && h >= 1.0)) {
    diag("Cannot read PDF file %s: page %d is empty\n", path_.c_str(), k + 1);
    return false;
  }
  std::string note;
  if (w > options_.max_side || h > options_.max_side) {
    // Whole dots per inch, rounded down: ceil(side * fit / 72) stays within the limit.
    const double fit = std::floor(options_.max_side * 72.0 / std::max(wide, high));
    if (!(fit >= kLeastFitDpi)) {
      diag("Cannot read PDF file %s: page %d is %.0f x %.0f pixels at %g dpi, above the limit of %d\n",
                   path_.c_str(), k + 1, w, h, dpi, options_.max_side);
      return false;
    }
    char text[120];
    std::snprintf(text, sizeof text, "rendered at %g dpi, not %g, to fit %d pixels", fit, dpi, options_.max_side);
    note = text;
    dpi = fit;
    w = std::ceil(wide * dpi / 72.0);
    h = std::ceil(high * dpi / 72.0);
  }
  if (!refused.empty()) {
    diag("Cannot read PDF file %s: page %d %s\n", path_.c_str(), k + 1, refused.c_str());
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
    diag("Cannot read PDF file %s: page %d cannot be rendered%s%s\n", path_.c_str(), k + 1,
                 first_error_.empty() ? "" : ": poppler: ", first_error_.c_str());
    return false;
  }
  if (!first_error_.empty()) {
    diag("Cannot read PDF file %s: page %d is damaged: poppler: %s\n", path_.c_str(), k + 1,
                 first_error_.c_str());
    return false;
  }
  const std::size_t row = 3 * static_cast<std::size_t>(img.width());
  page->width = img.width();
  page->height = img.height();
  page->dpi = dpi;
  page->note = note;
  page->how = "rendered";
  page->from_jpeg = hints.jpeg;  // its pictures are JPEGs: it may stay JPEG
  page->channels = 3;  // poppler draws in colour, whatever the page holds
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
