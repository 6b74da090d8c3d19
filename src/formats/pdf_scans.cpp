// PdfScans: each page of a PDF that is a plain scan read from its one image
// (find_page_scan, decode_image, place_image), with qpdf beside poppler.
// Index: Doc, open, page_count, read.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "formats/pdf_image.hpp"

namespace stavefix {

struct PdfScans::Doc {
  QPDF pdf;
  std::vector<QPDFPageObjectHelper> pages;
};

PdfScans::PdfScans() : doc_(std::make_unique<Doc>()) {}
PdfScans::~PdfScans() = default;

/// qpdf's warnings are silenced; any exception means "render every page".
std::unique_ptr<PdfScans> PdfScans::open(const char* path) {
  try {
    std::unique_ptr<PdfScans> s(new PdfScans());
    s->doc_->pdf.setSuppressWarnings(true);
    s->doc_->pdf.processFile(path);
    s->doc_->pages = QPDFPageDocumentHelper(s->doc_->pdf).getAllPages();
    return s;
  } catch (const std::exception&) {
    return nullptr;
  }
}

int PdfScans::page_count() const { return static_cast<int>(doc_->pages.size()); }

/// A page that is no plain scan, an image this reader does not take and
/// any exception of qpdf all leave the page to the renderer.
bool PdfScans::read(int k, const ReadOptions& options, DecodedPage* page, ReadScratch& scratch) {
  page->clear();
  if (k < 0 || k >= page_count()) return false;
  try {
    QPDFObjectHandle image;
    ImagePlacement where;
    if (!find_page_scan(doc_->pages[k].getObjectHandle(), &image, &where)) return false;
    // No plausible scan (the renderer's rule for its resolution too).
    if (!(where.dpi >= 50.0 && where.dpi <= 2400.0)) return false;
    if (options.pdf_dpi > 0.0 && std::fabs(options.pdf_dpi - where.dpi) > 0.01 * options.pdf_dpi) return false;
    std::string why;
    if (!decode_image(image, options.max_side, page, &why)) return false;
    place_image(where, page, scratch.turned);
    page->dpi = where.dpi;
    page->how = "image";
    return true;
  } catch (const std::exception&) {
    page->clear();
    return false;
  }
}

}  // namespace stavefix
