// find_page_scan: whether a PDF page is a scan (images that tile it exactly,
// drawn directly or inside Form XObjects, nothing else visible) and where each
// image lies; place_image turns a decoded image as the page shows it.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "pdf/pdf_image.hpp"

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

/// Six numbers as a matrix; false when they are not.
bool read_matrix(std::vector<QPDFObjectHandle> v, Matrix* m) {
  if (v.size() != 6) return false;
  double x[6];
  for (int i = 0; i < 6; ++i) {
    if (!v[i].isNumber()) return false;
    x[i] = v[i].getNumericValue();
  }
  *m = Matrix{x[0], x[1], x[2], x[3], x[4], x[5]};
  return true;
}

// One image drawn: the stream and the matrix its unit square goes through.
struct Draw {
  QPDFObjectHandle image;
  Matrix m;
};

// An inline image drawn: its declared size and last filter, and its matrix.
struct InlineDraw {
  long long width = -1, height = -1;
  bool dct = false;
  Matrix m;
};

// A rectangle clipped to: its corners in default user space.
struct Clip {
  double x[4], y[4];
};

// What the walk of a page found. Forms are limited in depth and number, so
// that a cycle or a bomb of forms ends the walk (and the page is no scan).
struct Walk {
  bool plain = true;
  std::vector<Draw> draws;
  std::vector<InlineDraw> inlines;
  std::vector<Clip> clips;
  int forms = 0;
};

constexpr int kMaxFormDepth = 12;
constexpr int kMaxForms = 1000;

// The graphics state as far as the walk needs it.
struct State {
  Matrix m;
  int text_mode = 0;
  bool fill_black = true;  // the non-stroking colour is black (an image mask paints it)
};

/// An extended graphics state that leaves an image as it is: no soft mask,
/// full opacity, the normal blend mode.
bool plain_gstate(QPDFObjectHandle gs) {
  if (!gs.isDictionary()) return false;
  QPDFObjectHandle smask = gs.getKey("/SMask"), ca = gs.getKey("/ca"), bm = gs.getKey("/BM");
  if (!smask.isNull() && !smask.isNameAndEquals("/None")) return false;
  if (!ca.isNull() && !(ca.isNumber() && ca.getNumericValue() >= 1.0)) return false;
  if (!bm.isNull() && !bm.isNameAndEquals("/Normal") && !bm.isNameAndEquals("/Compatible")) return false;
  return true;
}

/// Walks one content stream (a page's or a form's) keeping the graphics
/// state; anything that may paint other than images, or an invisible text
/// layer, marks the page as no scan, but the walk goes on so that every
/// image drawn is listed.
class Walker : public QPDFObjectHandle::ParserCallbacks {
 public:
  Walker(QPDFObjectHandle resources, const State& start, int depth, Walk* walk)
      : resources_(resources), state_(start), depth_(depth), walk_(walk) {}

  void handleObject(QPDFObjectHandle obj, size_t, size_t) override {
    if (obj.isOperator()) {
      op(obj.getOperatorValue());
      operands_.clear();
    } else if (obj.isInlineImage()) {
      walk_->plain = false;
    } else {
      operands_.push_back(obj);
    }
  }
  // Operands left without their operator: the content is cut or damaged,
  // so the page is left to the renderer, which reports the damage.
  void handleEOF() override {
    if (!operands_.empty()) walk_->plain = false;
  }

 private:
  /// The named resource of a category (/XObject, /ExtGState), or null.
  QPDFObjectHandle resource(const char* category) {
    if (operands_.size() != 1 || !operands_[0].isName() || !resources_.isDictionary())
      return QPDFObjectHandle::newNull();
    QPDFObjectHandle dict = resources_.getKey(category);
    return dict.isDictionary() ? dict.getKey(operands_[0].getName()) : QPDFObjectHandle::newNull();
  }

  /// Operands that are all numbers equal to the values given.
  bool operands_are(std::initializer_list<double> values) {
    if (operands_.size() != values.size()) return false;
    std::size_t i = 0;
    for (double v : values) {
      if (!operands_[i].isNumber() || operands_[i].getNumericValue() != v) return false;
      ++i;
    }
    return true;
  }

  /// An image is listed; a form is walked with its matrix and resources.
  void draw() {
    QPDFObjectHandle x = resource("/XObject");
    if (!x.isStream()) {
      walk_->plain = false;
      return;
    }
    QPDFObjectHandle dict = x.getDict();
    if (dict.getKey("/Subtype").isNameAndEquals("/Image")) {
      QPDFObjectHandle mask = dict.getKey("/ImageMask");
      if (mask.isBool() && mask.getBoolValue() && !state_.fill_black) walk_->plain = false;
      walk_->draws.push_back(Draw{x, state_.m});
      return;
    }
    if (!dict.getKey("/Subtype").isNameAndEquals("/Form") || depth_ >= kMaxFormDepth ||
        ++walk_->forms > kMaxForms) {
      walk_->plain = false;
      return;
    }
    Matrix fm;
    QPDFObjectHandle given = dict.getKey("/Matrix");
    if (given.isArray() && !read_matrix(given.getArrayAsVector(), &fm)) {
      walk_->plain = false;
      return;
    }
    QPDFObjectHandle res = dict.getKey("/Resources");
    State inner = state_;
    inner.m = multiply(fm, state_.m);
    // The form's /BBox clips what it draws, as a rectangle clip would.
    QPDFObjectHandle bbox = dict.getKey("/BBox");
    if (!bbox.isRectangle()) {
      walk_->plain = false;
      return;
    }
    const QPDFObjectHandle::Rectangle b = bbox.getArrayAsRectangle();
    walk_->clips.push_back(corners(inner.m, b.llx, b.lly, b.urx - b.llx, b.ury - b.lly));
    Walker sub(res.isDictionary() ? res : resources_, inner, depth_ + 1, walk_);
    x.parseAsContents(&sub);
  }

  /// One operator with its operands.
  void op(const std::string& o) {
    // Text state, marked content, stroking colour, line style, path
    // construction and clipping: nothing painted.
    static const std::set<std::string> harmless = {
        "w",  "J",  "j",  "M",  "d",  "ri", "i",  "BT", "ET", "Tc", "Tw", "Tz", "TL", "Tf", "Ts",
        "Td", "TD", "Tm", "T*", "BMC", "BDC", "EMC", "MP", "DP", "G", "RG", "K", "CS", "SC", "SCN",
        "l",  "c",  "v",  "y",  "h",  "BX", "EX"};
    if (o == "q") {
      stack_.push_back(state_);
    } else if (o == "Q") {
      if (stack_.empty()) {
        walk_->plain = false;
        return;
      }
      state_ = stack_.back();
      stack_.pop_back();
    } else if (o == "cm") {
      Matrix m;
      if (!read_matrix(operands_, &m)) {
        walk_->plain = false;
        return;
      }
      state_.m = multiply(m, state_.m);
    } else if (o == "Tr") {
      state_.text_mode = operands_.size() == 1 && operands_[0].isInteger() ? operands_[0].getIntValue() : 0;
    } else if (o == "Tj" || o == "TJ" || o == "'" || o == "\"") {
      if (state_.text_mode != 3) walk_->plain = false;  // only mode 3 shows nothing
    } else if (o == "g") {
      state_.fill_black = operands_are({0});
    } else if (o == "rg") {
      state_.fill_black = operands_are({0, 0, 0});
    } else if (o == "k") {
      state_.fill_black = operands_are({0, 0, 0, 1});
    } else if (o == "cs" || o == "sc" || o == "scn") {
      state_.fill_black = false;  // another colour space's black is not known here
    } else if (o == "gs") {
      if (!plain_gstate(resource("/ExtGState"))) walk_->plain = false;
    } else if (o == "Do") {
      draw();
    } else if (o == "ID") {
      inline_image();
      walk_->plain = false;
    } else if (o == "re" || o == "m") {
      // A clip must be one rectangle, so that it can be checked to spare the page.
      ++path_parts_;
      rect_ = o == "re" && read_rect();
    } else if (o == "W" || o == "W*") {
      clip_ = true;
    } else if (o == "n") {
      if (clip_ && !(path_parts_ == 1 && rect_)) walk_->plain = false;
      if (clip_ && path_parts_ == 1 && rect_) walk_->clips.push_back(clip_rect_);
      clip_ = rect_ = false;
      path_parts_ = 0;
    } else if (harmless.count(o) == 0) {
      walk_->plain = false;
    }
  }

  /// BI's operands up to ID, keys and values (full or abbreviated): the
  /// inline image's size and last filter, listed with the current matrix.
  void inline_image() {
    InlineDraw d;
    d.m = state_.m;
    for (std::size_t i = 0; i + 1 < operands_.size(); i += 2) {
      if (!operands_[i].isName()) continue;
      const std::string key = operands_[i].getName();
      QPDFObjectHandle v = operands_[i + 1];
      if ((key == "/W" || key == "/Width") && v.isInteger()) d.width = v.getIntValue();
      if ((key == "/H" || key == "/Height") && v.isInteger()) d.height = v.getIntValue();
      if (key == "/F" || key == "/Filter") {
        QPDFObjectHandle f =
            v.isArray() && v.getArrayNItems() > 0 ? v.getArrayItem(v.getArrayNItems() - 1) : v;
        d.dct = f.isNameAndEquals("/DCT") || f.isNameAndEquals("/DCTDecode");
      }
    }
    walk_->inlines.push_back(d);
  }

  /// The corners of rectangle x, y, w, h through matrix m.
  static Clip corners(const Matrix& m, double x, double y, double w, double h) {
    const double xs[4] = {x, x + w, x + w, x}, ys[4] = {y, y, y + h, y + h};
    Clip c;
    for (int i = 0; i < 4; ++i) {
      c.x[i] = m.a * xs[i] + m.c * ys[i] + m.e;
      c.y[i] = m.b * xs[i] + m.d * ys[i] + m.f;
    }
    return c;
  }

  /// The re operands' corners through the current matrix, kept for a clip.
  bool read_rect() {
    if (operands_.size() != 4) return false;
    double v[4];
    for (int i = 0; i < 4; ++i) {
      if (!operands_[i].isNumber()) return false;
      v[i] = operands_[i].getNumericValue();
    }
    clip_rect_ = corners(state_.m, v[0], v[1], v[2], v[3]);
    return true;
  }

  QPDFObjectHandle resources_;
  State state_;
  int path_parts_ = 0;  // re and m operators in the path being built
  bool rect_ = false;   // the path is one rectangle, clip_rect_
  bool clip_ = false;   // W or W* seen: the path clips when it ends
  Clip clip_rect_{};
  int depth_;
  Walk* walk_;
  std::vector<QPDFObjectHandle> operands_;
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

// An image's box on the displayed page, in points, with its turn and its
// pixels along the page's width and height.
struct Placed {
  ImagePlacement turn;
  double left, top, right, bottom;
  double across, down;  // pixels
};

/// The image's corners on the displayed page: its rows must run along one
/// side and its columns along the other. False for a sheared or turned image.
bool place(const Draw& d, const Display& disp, Placed* p) {
  QPDFObjectHandle image = d.image;
  QPDFObjectHandle dict = image.getDict();
  QPDFObjectHandle wk = dict.getKey("/Width"), hk = dict.getKey("/Height");
  if (!wk.isInteger() || !hk.isInteger() || wk.getIntValue() < 1 || hk.getIntValue() < 1) return false;
  const double W = static_cast<double>(wk.getIntValue()), H = static_cast<double>(hk.getIntValue());
  // Corners: the image's first pixel's corner (u 0, v 1), the end of its
  // first row (1, 1) and the foot of its first column (0, 0).
  const Matrix& m = d.m;
  double x0, y0, xr, yr, xc, yc;
  disp.at(m.c + m.e, m.d + m.f, &x0, &y0);
  disp.at(m.a + m.c + m.e, m.b + m.d + m.f, &xr, &yr);
  disp.at(m.e, m.f, &xc, &yc);
  const double rx = xr - x0, ry = yr - y0, cx = xc - x0, cy = yc - y0;
  constexpr double kSkew = 1e-3;
  ImagePlacement t;
  if (std::fabs(ry) <= kSkew * std::fabs(rx) && std::fabs(cx) <= kSkew * std::fabs(cy)) {
    t.flip_x = rx < 0;
    t.flip_y = cy < 0;
  } else if (std::fabs(rx) <= kSkew * std::fabs(ry) && std::fabs(cy) <= kSkew * std::fabs(cx)) {
    t.swap = true;
    t.flip_x = cx < 0;
    t.flip_y = ry < 0;
  } else {
    return false;
  }
  p->turn = t;
  p->left = std::min({x0, xr, xc, xr + cx});
  p->right = std::max({x0, xr, xc, xr + cx});
  p->top = std::min({y0, yr, yc, yr + cy});
  p->bottom = std::max({y0, yr, yc, yr + cy});
  p->across = t.swap ? H : W;
  p->down = t.swap ? W : H;
  return p->right - p->left > 0.0 && p->bottom - p->top > 0.0;
}

/// The draws as tiles of one picture: the same turn and scale, each on whole
/// pixels of the picture (to a third of a pixel), none overlapping, together
/// covering the crop box (to within a point, or half a percent of a side).
bool tile(const std::vector<Draw>& draws, const Display& disp, PageScan* scan) {
  constexpr std::size_t kMaxTiles = 1024;
  if (draws.empty() || draws.size() > kMaxTiles) return false;
  std::vector<Placed> placed(draws.size());
  std::size_t largest = 0;
  for (std::size_t i = 0; i < draws.size(); ++i) {
    if (!place(draws[i], disp, &placed[i])) return false;
    if (placed[i].across * placed[i].down > placed[largest].across * placed[largest].down) largest = i;
  }
  const Placed& big = placed[largest];
  const double sx = big.across / (big.right - big.left), sy = big.down / (big.bottom - big.top);  // pixels a point
  double left = big.left, top = big.top, right = big.right, bottom = big.bottom;
  for (const Placed& p : placed) {
    if (p.turn.swap != big.turn.swap || p.turn.flip_x != big.turn.flip_x || p.turn.flip_y != big.turn.flip_y)
      return false;
    // The same scale: the tile's extent in the big one's pixels within half a pixel.
    if (std::fabs((p.right - p.left) * sx - p.across) > 0.5 || std::fabs((p.bottom - p.top) * sy - p.down) > 0.5)
      return false;
    left = std::min(left, p.left);
    top = std::min(top, p.top);
    right = std::max(right, p.right);
    bottom = std::max(bottom, p.bottom);
  }
  const double pw = disp.width(), ph = disp.height();
  if (!(pw > 0.0 && ph > 0.0)) return false;
  const double tx = std::max(1.0, 0.005 * pw), ty = std::max(1.0, 0.005 * ph);
  if (std::fabs(left) > tx || std::fabs(right - pw) > tx || std::fabs(top) > ty || std::fabs(bottom - ph) > ty)
    return false;
  const double width = std::round((right - left) * sx), height = std::round((bottom - top) * sy);
  if (!(width >= 1.0 && height >= 1.0 && width <= 1e6 && height <= 1e6)) return false;
  scan->tiles.clear();
  scan->images.clear();
  double area = 0.0;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const Placed& p = placed[i];
    const double x = (p.left - left) * sx, y = (p.top - top) * sy;
    const double X = std::round(x), Y = std::round(y);
    if (std::fabs(x - X) > 1.0 / 3 || std::fabs(y - Y) > 1.0 / 3 || X + p.across > width || Y + p.down > height)
      return false;
    scan->images.push_back(draws[i].image);
    scan->tiles.push_back(ScanTile{static_cast<int>(i), static_cast<int>(X), static_cast<int>(Y)});
    area += p.across * p.down;
  }
  // Whole pixels inside the picture, none overlapping, their areas adding
  // up to the picture's: they cover it.
  for (std::size_t i = 0; i < placed.size(); ++i)
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      const ScanTile &a = scan->tiles[i], &b = scan->tiles[j];
      if (a.x < b.x + placed[j].across && b.x < a.x + placed[i].across && a.y < b.y + placed[j].down &&
          b.y < a.y + placed[i].down)
        return false;
    }
  if (area != width * height) return false;
  scan->placement = big.turn;
  scan->placement.dpi = snap(sx * 72.0);
  scan->width = static_cast<int>(width);
  scan->height = static_cast<int>(height);
  return true;
}

}  // namespace

/// Content that qpdf had to warn about (a token it could not read, an array
/// left open) is damaged: the renderer draws it and reports the damage.
bool find_page_scan(QPDFObjectHandle page, PageScan* scan, std::vector<DrawnImage>* drawn) {
  QPDFPageObjectHelper helper(page);
  QPDF* owner = page.getOwningQPDF();
  const std::size_t warnings = owner ? owner->numWarnings() : 0;
  QPDFObjectHandle resources = helper.getAttribute("/Resources", false);
  Walk walk;
  Walker walker(resources, State{}, 0, &walk);
  helper.parseContents(&walker);
  drawn->clear();
  // The resolution an image is drawn at: its long side over its drawn long side.
  auto listed = [](DrawnImage di, const Matrix& m) {
    const double along = std::max(std::hypot(m.a, m.b), std::hypot(m.c, m.d));
    if (di.width >= 0 && di.height >= 0 && along > 0.0)
      di.dpi = static_cast<double>(std::max(di.width, di.height)) / (along / 72.0);
    return di;
  };
  for (Draw& d : walk.draws) {
    DrawnImage di;
    di.image = d.image;
    QPDFObjectHandle dict = d.image.getDict();
    QPDFObjectHandle wk = dict.getKey("/Width"), hk = dict.getKey("/Height"), f = dict.getKey("/Filter");
    if (wk.isInteger() && hk.isInteger()) {
      di.width = wk.getIntValue();
      di.height = hk.getIntValue();
    }
    if (f.isArray() && f.getArrayNItems() > 0) f = f.getArrayItem(f.getArrayNItems() - 1);
    di.dct = f.isNameAndEquals("/DCTDecode") || f.isNameAndEquals("/DCT");
    drawn->push_back(listed(di, d.m));
  }
  for (const InlineDraw& d : walk.inlines) {
    DrawnImage di;
    di.width = d.width;
    di.height = d.height;
    di.dct = d.dct;
    drawn->push_back(listed(di, d.m));
  }
  if (owner && owner->numWarnings() != warnings) return false;
  if (!walk.plain) return false;
  QPDFObjectHandle box = helper.getCropBox();
  if (!box.isRectangle()) return false;
  const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
  QPDFObjectHandle rot = helper.getAttribute("/Rotate", false);
  int rotate = rot.isInteger() ? static_cast<int>(rot.getIntValue() % 360) : 0;
  if (rotate < 0) rotate += 360;
  if (rotate % 90 != 0) rotate = 0;  // as viewers take it
  const Display disp{std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx),
                     std::max(r.lly, r.ury), rotate};
  // A clip may only spare the crop box (to within a point): one that cuts
  // into it would hide part of the scan.
  for (const Clip& c : walk.clips) {
    const double left = *std::min_element(c.x, c.x + 4), right = *std::max_element(c.x, c.x + 4);
    const double low = *std::min_element(c.y, c.y + 4), high = *std::max_element(c.y, c.y + 4);
    if (left > disp.llx + 1.0 || right < disp.urx - 1.0 || low > disp.lly + 1.0 || high < disp.ury - 1.0)
      return false;
  }
  return tile(walk.draws, disp, scan);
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
