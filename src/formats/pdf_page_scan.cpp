// find_page_scan: whether a PDF page is a plain scan (one image covering it,
// nothing else visible) and where the image lies; place_image turns the
// decoded image as the page shows it.
// Index: Matrix, multiply, ScanFinder, display, find_page_scan, place_image.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "formats/pdf_image.hpp"

namespace stavefix {

namespace {

// A PDF matrix [a b c d e f]: (x, y) goes to (a x + c y + e, b x + d y + f).
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

/// m then n: the matrix cm makes from its operand m and the current n.
Matrix multiply(const Matrix& m, const Matrix& n) {
  return Matrix{m.a * n.a + m.b * n.c,        m.a * n.b + m.b * n.d,        m.c * n.a + m.d * n.c,
                m.c * n.b + m.d * n.d,        m.e * n.a + m.f * n.c + n.e,  m.e * n.b + m.f * n.d + n.f};
}

/// Walks the content stream keeping the graphics state's matrix and text
/// render mode; anything that may paint other than the one image, or an
/// invisible text layer, marks the page as no plain scan.
class ScanFinder : public QPDFObjectHandle::ParserCallbacks {
 public:
  void handleObject(QPDFObjectHandle obj, size_t, size_t) override {
    if (obj.isOperator()) {
      op(obj.getOperatorValue());
      operands_.clear();
    } else if (obj.isInlineImage()) {
      plain = false;
    } else {
      operands_.push_back(obj);
    }
  }
  // Operands left without their operator: the content is cut or damaged,
  // so the page is left to the renderer, which reports the damage.
  void handleEOF() override {
    if (!operands_.empty()) plain = false;
  }

  bool plain = true;
  int draws = 0;
  std::string name;  // the drawn XObject
  Matrix at_draw;    // the matrix it was drawn with

 private:
  struct State {
    Matrix m;
    int text_mode = 0;
  };

  /// One operator with its operands.
  void op(const std::string& o) {
    static const std::set<std::string> harmless = {
        "w",  "J",  "j",  "M",  "d",  "ri", "i",  "BT", "ET", "Tc", "Tw", "Tz", "TL", "Tf", "Ts", "Td",
        "TD", "Tm", "T*", "BMC", "BDC", "EMC", "MP", "DP", "g", "G", "rg", "RG", "k", "K", "cs", "CS",
        "sc", "scn", "SC", "SCN"};
    if (o == "q") {
      stack_.push_back(state_);
    } else if (o == "Q") {
      if (stack_.empty()) {
        plain = false;
        return;
      }
      state_ = stack_.back();
      stack_.pop_back();
    } else if (o == "cm") {
      double v[6];
      if (operands_.size() != 6) {
        plain = false;
        return;
      }
      for (int i = 0; i < 6; ++i) {
        if (!operands_[i].isNumber()) {
          plain = false;
          return;
        }
        v[i] = operands_[i].getNumericValue();
      }
      state_.m = multiply(Matrix{v[0], v[1], v[2], v[3], v[4], v[5]}, state_.m);
    } else if (o == "Tr") {
      state_.text_mode = operands_.size() == 1 && operands_[0].isInteger() ? operands_[0].getIntValue() : 0;
    } else if (o == "Tj" || o == "TJ" || o == "'" || o == "\"") {
      if (state_.text_mode != 3) plain = false;  // only mode 3 shows nothing
    } else if (o == "Do") {
      if (operands_.size() != 1 || !operands_[0].isName()) {
        plain = false;
        return;
      }
      ++draws;
      name = operands_[0].getName();
      at_draw = state_.m;
    } else if (harmless.count(o) == 0) {
      plain = false;
    }
  }

  std::vector<QPDFObjectHandle> operands_;
  State state_;
  std::vector<State> stack_;
};

// A point of user space as the displayed page has it: points from the top
// left corner of the crop box after the page's turn by /Rotate.
struct Display {
  double llx, lly, urx, ury;
  int rotate;
  void at(double x, double y, double* X, double* Y) const {
    switch (rotate) {
      case 90: *X = y - lly; *Y = x - llx; break;
      case 180: *X = urx - x; *Y = y - lly; break;
      case 270: *X = ury - y; *Y = urx - x; break;
      default: *X = x - llx; *Y = ury - y; break;
    }
  }
  double width() const { return rotate == 90 || rotate == 270 ? ury - lly : urx - llx; }
  double height() const { return rotate == 90 || rotate == 270 ? urx - llx : ury - lly; }
};

/// A whole number of dots per inch when within 0.05 of one.
double snap(double dpi) {
  const double whole = std::round(dpi);
  return std::fabs(dpi - whole) < 0.05 ? whole : dpi;
}

}  // namespace

/// The image's corners on the displayed page decide: its rows must run
/// along one side and its columns along the other, and its extent must
/// match the page's to within a point (or half a percent of a side).
bool find_page_scan(QPDFObjectHandle page, QPDFObjectHandle* image, ImagePlacement* placement) {
  ScanFinder finder;
  QPDFPageObjectHelper helper(page);
  // Content that qpdf had to warn about (a token it could not read, an array
  // left open) is damaged: the renderer draws it and reports the damage.
  QPDF* owner = page.getOwningQPDF();
  const std::size_t warnings = owner ? owner->numWarnings() : 0;
  helper.parseContents(&finder);
  if (owner && owner->numWarnings() != warnings) return false;
  if (!finder.plain || finder.draws != 1) return false;
  QPDFObjectHandle resources = helper.getAttribute("/Resources", false);
  if (!resources.isDictionary()) return false;
  QPDFObjectHandle xobjects = resources.getKey("/XObject");
  if (!xobjects.isDictionary()) return false;
  QPDFObjectHandle img = xobjects.getKey(finder.name);
  if (!img.isStream() || !img.getDict().getKey("/Subtype").isNameAndEquals("/Image")) return false;
  QPDFObjectHandle wk = img.getDict().getKey("/Width"), hk = img.getDict().getKey("/Height");
  if (!wk.isInteger() || !hk.isInteger() || wk.getIntValue() < 1 || hk.getIntValue() < 1) return false;
  const double W = static_cast<double>(wk.getIntValue()), H = static_cast<double>(hk.getIntValue());

  QPDFObjectHandle box = helper.getCropBox();
  if (!box.isRectangle()) return false;
  const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
  QPDFObjectHandle rot = helper.getAttribute("/Rotate", false);
  int rotate = rot.isInteger() ? static_cast<int>(rot.getIntValue() % 360) : 0;
  if (rotate < 0) rotate += 360;
  if (rotate % 90 != 0) rotate = 0;  // as viewers take it
  const Display disp{std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx),
                     std::max(r.lly, r.ury), rotate};

  // Corners: the image's first pixel's corner (u 0, v 1), the end of its
  // first row (1, 1) and the foot of its first column (0, 0).
  const Matrix& m = finder.at_draw;
  double x0, y0, xr, yr, xc, yc;
  disp.at(m.c + m.e, m.d + m.f, &x0, &y0);
  disp.at(m.a + m.c + m.e, m.b + m.d + m.f, &xr, &yr);
  disp.at(m.e, m.f, &xc, &yc);
  const double rx = xr - x0, ry = yr - y0, cx = xc - x0, cy = yc - y0;
  constexpr double kSkew = 1e-3;
  ImagePlacement p;
  if (std::fabs(ry) <= kSkew * std::fabs(rx) && std::fabs(cx) <= kSkew * std::fabs(cy)) {
    p.flip_x = rx < 0;
    p.flip_y = cy < 0;
  } else if (std::fabs(rx) <= kSkew * std::fabs(ry) && std::fabs(cy) <= kSkew * std::fabs(cx)) {
    p.swap = true;
    p.flip_x = cx < 0;
    p.flip_y = ry < 0;
  } else {
    return false;
  }
  const double left = std::min({x0, xr, xc, xr + cx}), right = std::max({x0, xr, xc, xr + cx});
  const double top = std::min({y0, yr, yc, yr + cy}), bottom = std::max({y0, yr, yc, yr + cy});
  const double pw = disp.width(), ph = disp.height();
  if (!(pw > 0.0 && ph > 0.0)) return false;
  const double tx = std::max(1.0, 0.005 * pw), ty = std::max(1.0, 0.005 * ph);
  if (std::fabs(left) > tx || std::fabs(right - pw) > tx || std::fabs(top) > ty || std::fabs(bottom - ph) > ty)
    return false;
  p.dpi = snap((p.swap ? H : W) / ((right - left) / 72.0));
  *image = img;
  *placement = p;
  return true;
}

/// One pass over the picture into a new buffer; nothing to do for an image
/// already upright.
void place_image(const ImagePlacement& p, DecodedPage* page, std::vector<unsigned char>& spare) {
  if (!p.swap && !p.flip_x && !p.flip_y) return;
  const int W = page->width, H = page->height, n = page->channels;
  const int ow = p.swap ? H : W, oh = p.swap ? W : H;
  spare.resize(static_cast<std::size_t>(ow) * oh * n);
  for (int Y = 0; Y < oh; ++Y) {
    unsigned char* dst = spare.data() + static_cast<std::size_t>(Y) * ow * n;
    for (int X = 0; X < ow; ++X, dst += n) {
      int i, j;  // the image's column and row
      if (p.swap) {
        i = p.flip_y ? W - 1 - Y : Y;
        j = p.flip_x ? H - 1 - X : X;
      } else {
        i = p.flip_x ? W - 1 - X : X;
        j = p.flip_y ? H - 1 - Y : Y;
      }
      const unsigned char* src = page->bgr.data() + (static_cast<std::size_t>(j) * W + i) * n;
      for (int c = 0; c < n; ++c) dst[c] = src[c];
    }
  }
  page->bgr.swap(spare);
  page->width = ow;
  page->height = oh;
}

}  // namespace stavefix
