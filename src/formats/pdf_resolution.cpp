// pdf_image_dpi: qpdf walks the pages and their image XObjects to find the
// resolution at which a scanned page was embedded.
#include "formats/pdf_resolution.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <exception>

namespace stavefix {

namespace {

/// A numeric /Width or /Height of an image dictionary, 0 when absent.
long long dimension(QPDFObjectHandle image, const char* key) {
  QPDFObjectHandle v = image.getDict().getKey(key);
  return v.isInteger() ? v.getIntValue() : 0;
}

/// The long side of the page's MediaBox in points, 0 when not a rectangle.
double page_long_side(QPDFPageObjectHelper& page) {
  QPDFObjectHandle box = page.getMediaBox();
  if (!box.isRectangle()) return 0.0;
  const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
  return std::max(std::fabs(r.urx - r.llx), std::fabs(r.ury - r.lly));
}

}  // namespace

/// Long sides are compared so a page set on its side (/Rotate) or an image
/// drawn turned gives the same figure. qpdf's warnings are suppressed and
/// any of its exceptions means "unknown".
std::vector<double> pdf_image_dpi(const char* path) {
  std::vector<double> dpi;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path);
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
      long long best = 0;
      long long area = 0;
      for (auto& [name, image] : page.getImages()) {
        const long long w = dimension(image, "/Width"), h = dimension(image, "/Height");
        if (w > 0 && h > 0 && w < (1 << 24) && h < (1 << 24) && w * h > area) {
          area = w * h;
          best = std::max(w, h);
        }
      }
      const double side = page_long_side(page);
      double d = side > 0.0 ? best / (side / 72.0) : 0.0;
      if (!(d >= 50.0 && d <= 2400.0)) d = 0.0;
      dpi.push_back(d);
    }
  } catch (const std::exception&) {
    dpi.clear();
  }
  return dpi;
}

}  // namespace stavefix
