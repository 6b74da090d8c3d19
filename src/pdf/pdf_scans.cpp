// PdfScans: each page of a PDF that is a scan read from its images
// (find_page_scan, decode_image, place_image), with qpdf beside poppler, and
// the images of every page checked before poppler may render it.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "pdf/pdf_codecs.hpp"
#include "pdf/pdf_image.hpp"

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

namespace {

/// An image's declared size within what a page may cost to render: a side
/// up to four times the page limit and, in all, twice the pixels of the
/// largest page (a scan finer than the limit is rendered down to fit it).
/// Else why, for the page's message.
bool within_limit(const DrawnImage& image, int max_side, std::string* why) {
  if (image.width < 0 || image.height < 0) return true;  // the renderer refuses it
  const double w = static_cast<double>(image.width), h = static_cast<double>(image.height);
  const double side = 4.0 * max_side, area = 2.0 * max_side * static_cast<double>(max_side);
  if (w <= side && h <= side && w * h <= area) return true;
  char text[200];
  std::snprintf(text, sizeof text, "draws an image of %.0f x %.0f pixels, above the limit of %.0f a side and %.0f in all",
                w, h, side, area);
  *why = text;
  return false;
}

/// A DCT image XObject whose stream's own size is not its declared one; why
/// says so. (An inline image's stream is the renderer's to check.)
bool dct_disagrees(DrawnImage& image, std::string* why) {
  std::string data, last, message;
  if (!image.dct || !image.image.isStream() || image.width < 0 || image.height < 0 ||
      !general_decoded(image.image, &data, &last, &message))
    return false;
  int w = 0, h = 0;
  if (!dct_size(data, &w, &h)) return false;
  if (w == image.width && h == image.height) return false;
  *why = "is damaged: its JPEG stream is " + std::to_string(w) + " x " + std::to_string(h) + ", its image " +
         std::to_string(image.width) + " x " + std::to_string(image.height);
  return true;
}

/// Widens a grey picture to blue, green, red in place, last pixel first.
void widen(DecodedPage* page) {
  const std::size_t n = static_cast<std::size_t>(page->width) * page->height;
  page->bgr.resize(3 * n);
  for (std::size_t i = n; i-- > 0;) page->bgr[3 * i] = page->bgr[3 * i + 1] = page->bgr[3 * i + 2] = page->bgr[i];
  page->channels = 3;
}

/// The page's tiles decoded, turned and copied into their places. One tile
/// covering the page is decoded straight into it.
ImageRead compose(const PageScan& scan, int max_side, DecodedPage* page, ReadScratch& scratch, std::string* why) {
  if (scan.tiles.size() == 1) {
    const ImageRead r = decode_image(scan.images[0], max_side, page, why);
    if (r == ImageRead::read) place_image(scan.placement, page, scratch.turned);
    return r;
  }
  DecodedPage piece;
  piece.bgr.swap(scratch.raw);
  struct GiveBack {
    std::vector<unsigned char>& to;
    DecodedPage& piece;
    ~GiveBack() { to.swap(piece.bgr); }
  } give_back{scratch.raw, piece};
  bool jpeg = true, one_bit = true;
  for (std::size_t t = 0; t < scan.tiles.size(); ++t) {
    const ScanTile& tile = scan.tiles[t];
    const ImageRead r = decode_image(scan.images[tile.image], max_side, &piece, why);
    if (r != ImageRead::read) return r;
    place_image(scan.placement, &piece, scratch.turned);
    if (t == 0) {
      page->width = scan.width;
      page->height = scan.height;
      page->channels = piece.channels;
      page->bgr.resize(static_cast<std::size_t>(scan.width) * scan.height * piece.channels);
    }
    if (piece.channels > page->channels) widen(page);
    jpeg = jpeg && piece.from_jpeg;
    one_bit = one_bit && piece.one_bit;
    const int n = page->channels;
    for (int y = 0; y < piece.height; ++y) {
      const unsigned char* src = piece.bgr.data() + static_cast<std::size_t>(y) * piece.width * piece.channels;
      unsigned char* dst = page->bgr.data() + (static_cast<std::size_t>(tile.y + y) * scan.width + tile.x) * n;
      if (piece.channels == n) {
        std::copy_n(src, static_cast<std::size_t>(piece.width) * n, dst);
      } else {
        for (int x = 0; x < piece.width; ++x) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
      }
    }
  }
  page->from_jpeg = jpeg;
  page->one_bit = one_bit;
  return ImageRead::read;
}

}  // namespace

/// Every image the page draws is checked against the limit first, scan or
/// not; a page that is no scan, an image this reader does not take and any
/// exception of qpdf leave the page to the renderer.
ImageRead PdfScans::read(int k, const ReadOptions& options, DecodedPage* page, ReadScratch& scratch,
                         RenderHints* hints, std::string* message) {
  page->clear();
  *hints = RenderHints{};
  if (k < 0 || k >= page_count()) return ImageRead::render;
  try {
    PageScan scan;
    std::vector<DrawnImage> drawn;
    const bool is_scan = find_page_scan(doc_->pages[k].getObjectHandle(), &scan, &drawn);
    double largest = 0.0;
    for (DrawnImage& d : drawn) {
      const double area = d.width >= 0 && d.height >= 0 ? static_cast<double>(d.width) * d.height : 0;
      if (area > largest && d.dpi >= 50.0 && d.dpi <= 2400.0) {
        largest = area;
        hints->dpi = d.dpi;
      }
    }
    hints->jpeg = !drawn.empty();
    for (DrawnImage& d : drawn) hints->jpeg = hints->jpeg && d.dct;
    for (DrawnImage& d : drawn)
      if (!within_limit(d, options.max_side, message)) return ImageRead::refused;
    // A scan at a plausible resolution (the renderer's rule too), as asked;
    // or at 72 or 96 dpi, a program's default rather than the scan's (a
    // phone photo's), when another was asked.
    const double dpi = scan.placement.dpi;
    const bool other = options.pdf_dpi > 0.0 && std::fabs(options.pdf_dpi - dpi) > 0.01 * options.pdf_dpi;
    const bool by_default = dpi == 72.0 || dpi == 96.0;
    if (is_scan && dpi >= 50.0 && dpi <= 2400.0 && (!other || by_default) && scan.width <= options.max_side &&
        scan.height <= options.max_side) {
      const ImageRead r = compose(scan, options.max_side, page, scratch, message);
      if (r == ImageRead::read) {
        page->dpi = other ? options.pdf_dpi : dpi;
        page->how = "image";
        if (other) {
          char note[80];
          std::snprintf(note, sizeof note, "%g dpi recorded, %g taken", dpi, options.pdf_dpi);
          page->note = note;
        }
        return r;
      }
      page->clear();
      if (r == ImageRead::damaged) {
        *message = "is damaged: " + *message;
        return r;
      }
    }
    for (DrawnImage& d : drawn)
      if (dct_disagrees(d, message)) return ImageRead::damaged;
    return ImageRead::render;
  } catch (const std::exception&) {
    page->clear();
    return ImageRead::render;
  }
}

}  // namespace stavefix
