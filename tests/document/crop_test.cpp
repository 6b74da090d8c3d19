// --crop: the sheet found on generated photos whose sheet rectangle is
// known, a scan that is all page left whole, and --crop music around the
// staves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "document_util.hpp"

namespace gen = stavefix::pagegen;
using doctest::finish;
using doctest::opts;
using stavefix::Crop;

namespace {

// Where the cut lies: the crop is a box of the page straightened without
// it, moved to the corner; found by matching the kept pixels (grain makes
// them unique) at every corner the crop could have had.
struct Found {
  int W, H;    // size kept
  int x0, y0;  // the kept box's corner on the page
};

Found found(const doctest::Result& r, const doctest::Result& whole) {
  Found f{r.W, r.H, -1, -1};
  const int n = std::min(r.W, 200);
  for (int dy = 0; dy <= whole.H - r.H; ++dy)
    for (int dx = 0; dx <= whole.W - r.W; ++dx) {
      bool same = true;
      for (int y : {0, r.H / 2, r.H - 1})
        for (int x = 0; x < n && same; x += 3) same = r.at(x * r.W / n, y) == whole.at(dx + x * r.W / n, dy + y);
      if (same) {
        f.x0 = dx;
        f.y0 = dy;
        return f;
      }
    }
  ADD_FAILURE() << "the crop is no box of the page";
  return f;
}

}  // namespace

// Photos of a page on a table, with a facing page's strip at the gutter: the
// crop keeps the sheet to within a fraction of a tile, and cuts off the
// table and the facing page.
TEST(Crop, SheetOfAPhoto) {
  struct Case {
    const char* name;
    int left, top, right, bottom;  // margins of table around the sheet
    bool photo;                    // the generator's phone photo of a book instead
    int facing_right;              // a facing page's strip this wide at the right edge
    int facing_paper;              // its paper, darker than this page's (200): turned from the light
    int facing_edge;               // grey of a thin line along the strip's edge, the same paper beyond
  };
  const Case cases[] = {
      {"table on three sides", 0, 60, 50, 55, false, 0, -1, -1},
      {"table all round", 70, 40, 45, 80, false, 0, -1, -1},
      {"book photo: gutter shadow, facing page, table", 0, 0, 0, 0, true, 0, -1, -1},
      {"facing page in shade at the right, no gutter line", 0, 60, 0, 60, false, 44, 160, -1},
      {"facing page a little darker, table above and below", 0, 50, 0, 70, false, 36, 172, -1},
      {"a sheet beneath as light, its edge a light line", 0, 60, 0, 60, false, 44, -1, 230},
      {"a sheet beneath as light, its edge a dark line", 0, 0, 0, 0, false, 40, -1, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gen::PageParams p;
    p.light = 170;
    p.paper = 200;
    p.noise = 6.0;
    p.margin_left = c.left;
    p.margin_top = c.top;
    p.margin_right = c.right;
    p.margin_bottom = c.bottom;
    if (c.facing_right > 0) {
      p.facing = c.facing_right;
      p.facing_right = true;
      p.facing_paper = c.facing_paper;
      p.facing_edge = c.facing_edge;
    }
    if (c.photo) gen::photo_preset(p);
    const gen::Page page = gen::make_page(p);
    gen::Rect sheet = gen::page_rect(p);
    // The facing page is no part of it.
    if (c.facing_right > 0) sheet.x1 = std::min(sheet.x1, gen::facing_strip(p).x0);
    else sheet.x0 = std::max(sheet.x0, gen::facing_strip(p).x1);
    const doctest::Result r = finish(page, opts(false, false, Crop::sheet));
    const Found f = found(r, finish(page, opts(false, false, Crop::none)));
    const int tol = std::max(6, std::min(p.width, p.height) / 60);  // the cut lies a little inside
    if (c.photo) {
      // The text beside the staves is kept from a gutter, and the facing
      // page's lines read as such: some of the strip may stay, never more.
      EXPECT_LE(f.x0, sheet.x0);
    } else {
      EXPECT_NEAR(f.x0, sheet.x0, tol);
      EXPECT_GE(f.x0, sheet.x0);  // no table kept
    }
    EXPECT_NEAR(f.y0, sheet.y0, tol);
    EXPECT_NEAR(f.x0 + f.W, sheet.x1, tol);
    EXPECT_NEAR(f.y0 + f.H, sheet.y1, tol);
    EXPECT_GE(f.y0, sheet.y0);
    EXPECT_LE(f.x0 + f.W, sheet.x1);
    EXPECT_LE(f.y0 + f.H, sheet.y1);
  }
}

// A scan that is all page stays whole, to the byte.
TEST(Crop, AllPageStaysWhole) {
  gen::PageParams p;
  p.noise = 3.0;
  const gen::Page page = gen::make_page(p);
  const doctest::Result plain = finish(page, opts(false, false, Crop::none));
  const doctest::Result sheet = finish(page, opts(false, false, Crop::sheet));
  EXPECT_EQ(sheet.W, p.width);
  EXPECT_EQ(sheet.H, p.height);
  EXPECT_EQ(sheet.grey, plain.grey);
}

// --crop music keeps every stave whole with a margin, and cuts the empty
// margins of the page.
TEST(Crop, MusicKeepsEveryStave) {
  gen::PageParams p;
  p.text = false;
  p.staves = 6;
  p.noise = 4.0;  // grain makes the kept box's pixels unique
  const gen::Page page = gen::make_page(p);
  const doctest::Result r = finish(page, opts(false, false, Crop::music));
  const Found f = found(r, finish(page, opts(false, false, Crop::none)));
  const double sp = p.spacing;
  for (const gen::StaveTruth& s : page.staves) {
    EXPECT_LE(f.x0, s.x_left - sp);
    EXPECT_GE(f.x0 + r.W, s.x_right + sp);
    EXPECT_LE(f.y0, s.lines[0] - sp);
    EXPECT_GE(f.y0 + r.H, s.lines[4] + sp);
  }
  EXPECT_LT(r.W, p.width);
  EXPECT_LT(r.H, p.height);
  // Within a few staff spaces of the music (notes reach three spaces out).
  EXPECT_GE(f.y0, page.staves.front().lines[0] - 12 * sp);
  EXPECT_LE(f.y0 + r.H, page.staves.back().lines[4] + 12 * sp);
}

// On a book photo whose staves run on into the facing page's lines, the
// sheet's cut passes those runs; --crop music then stays on the sheet and
// still keeps every stave of the page whole.
TEST(Crop, MusicOfABookPhotoStaysOnTheSheet) {
  gen::PageParams p;
  p.width = 1000;
  p.height = 1300;
  p.curl = 18;
  p.seed = 5;
  gen::photo_preset(p);
  const gen::Page page = gen::make_page(p);
  const doctest::Result whole = finish(page, opts(false, false, Crop::none));
  const doctest::Result sheet = finish(page, opts(false, false, Crop::sheet));
  const doctest::Result music = finish(page, opts(false, false, Crop::music));
  const Found fs = found(sheet, whole), fm = found(music, whole);
  EXPECT_GE(fm.x0, fs.x0);
  EXPECT_GE(fm.y0, fs.y0);
  EXPECT_LE(fm.x0 + fm.W, fs.x0 + fs.W);
  EXPECT_LE(fm.y0 + fm.H, fs.y0 + fs.H);
  for (const gen::StaveTruth& s : page.staves) {
    EXPECT_LE(fm.x0, s.x_left);
    EXPECT_GE(fm.x0 + fm.W, s.x_right);
    EXPECT_LE(fm.y0, s.lines[0]);
    EXPECT_GE(fm.y0 + fm.H, s.lines[4]);
  }
}
