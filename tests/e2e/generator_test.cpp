// Tests of the page generator: the truth agrees with the drawn lines, pages
// are reproducible, parameters are checked, truth files and BMP files round-trip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bmp/bmp.hpp"
#include "core/page.hpp"
#include "pagegen/measure.hpp"
#include "pagegen/pagegen.hpp"

namespace stavefix::pagegen {
namespace {

// A small page with staves only, so every column shows bare staff lines.
PageParams bare_page() {
  PageParams p;
  p.width = 620;
  p.height = 876;
  p.staves = 4;
  p.spacing = 11.0;
  p.thickness = 2.0;
  p.notes = false;
  p.text = false;
  return p;
}

// Darkness-weighted centroid of the rows within half a spacing of row y in
// column x. Darkness is taken below the paper just outside those rows (blank
// gaps between lines), so uneven light and shadow leave it unbiased.
double centroid(const Page& pg, int x, double y, double spacing) {
  int r0 = static_cast<int>(std::ceil(y - 0.45 * spacing)), r1 = static_cast<int>(std::floor(y + 0.45 * spacing));
  double p0 = pg.grey[static_cast<size_t>(r0 - 1) * pg.width + x], p1 = pg.grey[static_cast<size_t>(r1 + 1) * pg.width + x];
  double m = 0, my = 0;
  for (int r = r0; r <= r1; ++r) {
    double paper = p0 + (p1 - p0) * (r - r0 + 1) / (r1 - r0 + 2);
    double d = paper - pg.grey[static_cast<size_t>(r) * pg.width + x];
    m += d;
    my += d * r;
  }
  return my / m;
}

std::string temp_path(const std::string& name) { return ::testing::TempDir() + "pagegen_" + name; }

struct BendCase {
  const char* name;
  double curl, skew, spine, wave, blur;
  void (*photo)(PageParams&);  // photo effects on top, or none
};

// Cases print as their names in failure messages.
void PrintTo(const BendCase& c, std::ostream* os) { *os << c.name; }

class TruthAgreesWithPage : public ::testing::TestWithParam<BendCase> {};

// Each staff line is found where the truth puts it: at the middle column line by
// line, elsewhere through the stave centre (the mean of the five line centroids).
TEST_P(TruthAgreesWithPage, LineCentroidsMatchTruth) {
  const BendCase& c = GetParam();
  PageParams p = bare_page();
  p.curl = c.curl;
  p.skew_deg = c.skew;
  p.spine = c.spine;
  p.wave = c.wave;
  p.blur = c.blur;
  if (c.photo) c.photo(p);
  Page pg = make_page(p);
  ASSERT_EQ(pg.staves.size(), 4u);
  const int mid = p.width / 2;
  double worst = 0.0;
  int checked = 0;
  for (const StaveTruth& st : pg.staves) {
    for (int k = 0; k < 5; ++k) {
      EXPECT_NEAR(centroid(pg, mid, st.lines[k], st.spacing), st.lines[k], 0.05) << c.name;
      EXPECT_DOUBLE_EQ(st.centre[mid], (st.lines[0] + st.lines[1] + st.lines[2] + st.lines[3] + st.lines[4]) / 5.0);
    }
    for (int x = st.x_left + 3; x <= st.x_right - 3; x += 7) {
      // Each line sits a whole number of spacings from the centre (within the bend's stretch).
      double sum = 0.0;
      for (int k = 0; k < 5; ++k) sum += centroid(pg, x, st.centre[x] + (k - 2) * st.spacing, st.spacing);
      double err = std::fabs(sum / 5.0 - st.centre[x]);
      worst = std::max(worst, err);
      ++checked;
    }
    EXPECT_TRUE(std::isnan(st.centre[st.x_left - 1]));
    EXPECT_TRUE(std::isnan(st.centre[st.x_right + 1]));
  }
  EXPECT_GT(checked, 200);
  EXPECT_LT(worst, 0.1) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Bends, TruthAgreesWithPage,
                         ::testing::Values(
                             BendCase{"level", 0, 0, 0, 0, 0, nullptr}, BendCase{"skew", 0, 1.0, 0, 0, 0, nullptr},
                             BendCase{"curl_wave", 9, 0, 0, 2.5, 0, nullptr},
                             BendCase{"all_blurred", 8, -0.7, 10, 2, 0.8, nullptr},
                             // Photo effects change the tone only: the truth still holds.
                             BendCase{"light", 9, 0.5, 0, 0, 0.6,
                                      [](PageParams& p) {
                                        p.light = 110;
                                        p.light_angle = 60;
                                        p.ink = 40;
                                      }},
                             BendCase{"shadow", 9, 0.5, 8, 0, 0.6,
                                      [](PageParams& p) {
                                        p.shadow = 0.8;
                                        p.shadow_width = 0.3;
                                      }},
                             BendCase{"grey_paper", 9, 0.5, 0, 0, 0.6,
                                      [](PageParams& p) {
                                        p.paper = 165;
                                        p.ink = 20;
                                      }},
                             BendCase{"inset", 9, 0.5, 0, 0, 0.6,
                                      [](PageParams& p) {
                                        p.margin_left = 30;
                                        p.margin_top = 40;
                                        p.margin_right = 50;
                                        p.margin_bottom = 20;
                                      }},
                             BendCase{"facing", 9, 0.5, 0, 0, 0.6, [](PageParams& p) { p.facing = 20; }},
                             BendCase{"photo", 9, 0.5, 8, 1, 0.6,
                                      [](PageParams& p) {
                                        photo_preset(p);
                                        p.noise = 0;  // the centroids need a clean tone
                                      }}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// FNV-1a over the page's grey bytes and its truth centres.
std::uint64_t page_hash(const Page& pg) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](std::uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  for (std::uint8_t b : pg.grey) mix(b);
  for (const StaveTruth& st : pg.staves)
    for (double c : st.centre)
      if (!std::isnan(c)) {
        std::uint64_t u;
        std::memcpy(&u, &c, sizeof u);
        mix(u);
      }
  return h;
}

// Pages without photo effects are the same, bit for bit, as before the effects
// existed (hashes recorded from the generator without them).
TEST(Generator, DefaultPagesUnchangedByPhotoEffects) {
  PageParams p = bare_page();
  p.notes = p.text = true;
  EXPECT_EQ(page_hash(make_page(p)), 0x1d7156e8f40e2786ull);
  p.curl = 9;
  p.skew_deg = -0.7;
  p.spine = 10;
  p.wave = 2;
  p.blur = 0.8;
  p.noise = 6;
  p.paper = 200;
  p.ink = 30;
  p.gaps = p.braces = true;
  p.seed = 5;
  EXPECT_EQ(page_hash(make_page(p)), 0xa18b358696472c3bull);
}

// Brightness at (x, y) of page a as a share of page b; NaN on b's black.
double gain(const Page& a, const Page& b, int x, int y) {
  size_t i = static_cast<size_t>(y) * a.width + x;
  return b.grey[i] > 0 ? static_cast<double>(a.grey[i]) / b.grey[i] : std::nan("");
}

struct EffectCase {
  const char* name;
  void (*set)(PageParams&);
  // Checks the page with the effect against the same page without it.
  void (*check)(const PageParams& p, const Page& with, const Page& without);
};

void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.name; }

class PhotoEffect : public ::testing::TestWithParam<EffectCase> {};

// Each effect shows where it should and nowhere else, and leaves the truth alone.
TEST_P(PhotoEffect, ShowsWhereItShould) {
  const EffectCase& c = GetParam();
  PageParams p = bare_page();
  p.notes = true;
  p.curl = 6;
  p.skew_deg = 0.4;
  p.paper = 250;
  p.ink = 60;
  Page without = make_page(p);
  c.set(p);
  ASSERT_EQ(check_params(p), "");
  Page with = make_page(p);
  ASSERT_EQ(with.staves.size(), without.staves.size());
  if (page_rect(p).x0 == 0 && page_rect(p).y0 == 0) {
    for (size_t s = 0; s < with.staves.size(); ++s) {
      const std::vector<double>&a = with.staves[s].centre, &b = without.staves[s].centre;
      ASSERT_EQ(a.size(), b.size());
      EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0) << s;  // NaN for NaN
    }
  }
  c.check(p, with, without);
}

INSTANTIATE_TEST_SUITE_P(
    Photo, PhotoEffect,
    ::testing::Values(
        // Light falling left to right from full to 128 / 255, on ink as on paper.
        EffectCase{"light_across", [](PageParams& p) { p.light = 128; },
                   [](const PageParams& p, const Page& with, const Page& without) {
                     int bad = 0;
                     for (int y = 0; y < p.height; y += 3)
                       for (int x = 0; x < p.width; ++x) {
                         double want = without.grey[static_cast<size_t>(y) * p.width + x] *
                                       (1.0 - (1.0 - 128.0 / 255.0) * x / (p.width - 1.0));
                         bad += std::fabs(with.grey[static_cast<size_t>(y) * p.width + x] - want) > 1.0;
                       }
                     EXPECT_EQ(bad, 0);
                     EXPECT_NEAR(with.grey[p.width - 1], 250 * 128 / 255.0, 1.0);  // blank corner
                   }},
        // Light falling top to bottom.
        EffectCase{"light_down",
                   [](PageParams& p) {
                     p.light = 64;
                     p.light_angle = 90;
                   },
                   [](const PageParams& p, const Page& with, const Page& without) {
                     for (int y : {0, p.height / 3, p.height - 1})
                       for (int x = 0; x < p.width; x += 5) {
                         double g = gain(with, without, x, y);
                         if (!std::isnan(g)) {
                           EXPECT_NEAR(g, 1.0 - (1.0 - 64.0 / 255.0) * y / (p.height - 1.0), 0.02);
                         }
                       }
                   }},
        // Gutter shadow on the left: deepest at the edge, none beyond its width.
        EffectCase{"shadow",
                   [](PageParams& p) {
                     p.shadow = 0.7;
                     p.shadow_width = 0.2;
                   },
                   [](const PageParams& p, const Page& with, const Page& without) {
                     const int w = static_cast<int>(0.2 * p.width) + 1;
                     for (int y = 0; y < p.height; y += 7) {
                       EXPECT_NEAR(gain(with, without, 0, y), 0.3, 0.01) << y;
                       double last = 0.0;
                       for (int x = 0; x < w; x += 4) {
                         double g = gain(with, without, x, y);
                         if (std::isnan(g) || without.grey[static_cast<size_t>(y) * p.width + x] < 200) continue;
                         EXPECT_GE(g, last - 0.01);  // brightening away from the gutter
                         last = g;
                       }
                       for (int x = w; x < p.width; ++x)
                         EXPECT_EQ(with.grey[static_cast<size_t>(y) * p.width + x],
                                   without.grey[static_cast<size_t>(y) * p.width + x]);
                     }
                   }},
        // Grey paper with noise: the paper's level and spread in a blank band, ink still well below.
        EffectCase{"grey_noisy_paper",
                   [](PageParams& p) {
                     p.paper = 170;
                     p.ink = 0;
                     p.noise = 10;
                   },
                   [](const PageParams& p, const Page& with, const Page& without) {
                     const StaveTruth& a = with.staves[0];
                     const StaveTruth& b = with.staves[1];
                     double sum = 0, sq = 0, n = 0;
                     // Band midway between two staves, away from notes' stems and ledger lines.
                     int mid = static_cast<int>(0.5 * (a.lines[4] + b.lines[0]));
                     for (int y = mid - 3; y <= mid + 3; ++y)
                       for (int x = 0; x < p.width; ++x) {
                         double v = with.grey[static_cast<size_t>(y) * p.width + x];
                         sum += v;
                         sq += v * v;
                         ++n;
                       }
                     double mean = sum / n, sd = std::sqrt(sq / n - mean * mean);
                     EXPECT_NEAR(mean, 170.0, 1.0);
                     EXPECT_NEAR(sd, 10.0, 0.7);
                     double ink = 0, ni = 0;
                     for (size_t i = 0; i < with.grey.size(); ++i)
                       if (without.grey[i] <= 60) {  // solid ink on the page without noise
                         ink += with.grey[i];
                         ++ni;
                       }
                     ASSERT_GT(ni, 1000);
                     EXPECT_LT(ink / ni, 30.0);
                   }},
        // Page inset on a table: the table is dark, textured and smooth, the page
        // inside is the page of the inset size moved by the margins.
        EffectCase{"inset",
                   [](PageParams& p) {
                     p.curl = p.skew_deg = 0;  // the bend belongs to the frame, so compare unbent
                     p.margin_left = 40;
                     p.margin_top = 120;
                     p.margin_right = 60;
                     p.margin_bottom = 50;
                     p.background = 70;
                     p.texture = 25;
                   },
                   [](const PageParams& p, const Page& with, const Page&) {
                     const Rect r = page_rect(p);
                     double sum = 0, sq = 0, step = 0, n = 0;
                     for (int y = 0; y < p.height; ++y)
                       for (int x = 0; x + 1 < p.width; ++x) {
                         if (r.contains(x, y) || r.contains(x + 1, y)) continue;
                         double v = with.grey[static_cast<size_t>(y) * p.width + x];
                         sum += v;
                         sq += v * v;
                         step += std::fabs(v - with.grey[static_cast<size_t>(y) * p.width + x + 1]);
                         ++n;
                       }
                     double mean = sum / n, sd = std::sqrt(sq / n - mean * mean);
                     EXPECT_NEAR(mean, 70.0, 8.0);
                     EXPECT_GT(sd, 4.0);           // textured
                     EXPECT_LT(step / n, 0.3 * sd);  // smoothly, like wood, not like noise
                     PageParams q = p;
                     q.width = r.x1 - r.x0;
                     q.height = r.y1 - r.y0;
                     q.margin_left = q.margin_top = q.margin_right = q.margin_bottom = 0;
                     Page inner = make_page(q);
                     int bad = 0;
                     for (int y = 0; y < q.height; ++y)
                       for (int x = 0; x < q.width; ++x)
                         bad += std::abs(with.grey[static_cast<size_t>(y + r.y0) * p.width + x + r.x0] -
                                         inner.grey[static_cast<size_t>(y) * q.width + x]) > 1;
                     EXPECT_EQ(bad, 0);
                     ASSERT_EQ(inner.staves.size(), with.staves.size());
                     for (size_t s = 0; s < inner.staves.size(); ++s) {
                       EXPECT_EQ(with.staves[s].x_left, inner.staves[s].x_left + r.x0);
                       EXPECT_EQ(with.staves[s].x_right, inner.staves[s].x_right + r.x0);
                       EXPECT_NEAR(with.staves[s].lines[0], inner.staves[s].lines[0] + r.y0, 1e-9);
                     }
                   }},
        // Facing page on the right: thin dark lines in its strip and nothing new elsewhere.
        EffectCase{"facing",
                   [](PageParams& p) {
                     p.facing = 14;
                     p.facing_right = true;
                   },
                   [](const PageParams& p, const Page& with, const Page& without) {
                     const Rect strip = facing_strip(p);
                     EXPECT_EQ(strip.x0, p.width - 14);
                     int outside = 0;
                     for (int y = 0; y < p.height; ++y)
                       for (int x = 0; x < strip.x0; ++x)
                         outside += with.grey[static_cast<size_t>(y) * p.width + x] !=
                                    without.grey[static_cast<size_t>(y) * p.width + x];
                     EXPECT_EQ(outside, 0);
                     // At the frame edge every line of the facing page shows, as thin dark runs.
                     const int x = p.width - 1;
                     int runs = 0, run = 0, widest = 0;
                     for (int y = 0; y < p.height; ++y) {
                       bool dark = with.grey[static_cast<size_t>(y) * p.width + x] < 155;
                       if (dark) ++run;
                       if ((!dark || y == p.height - 1) && run > 0) {
                         ++runs;
                         widest = std::max(widest, run);
                         run = 0;
                       }
                     }
                     EXPECT_GE(runs, 5 * (p.staves - 1));
                     EXPECT_LE(widest, static_cast<int>(p.thickness) + 2);
                   }}),
    [](const auto& tc) { return std::string(tc.param.name); });

// The preset switches every effect on, at any page size, with a page that can be drawn.
TEST(Generator, PhotoPresetSwitchesEverythingOn) {
  for (int size : {0, 1, 2}) {
    PageParams p = bare_page();
    if (size == 1) p = PageParams{};
    if (size == 2) {
      p.width = 2480;
      p.height = 3508;
      p.spacing = 24;
      p.thickness = 3;
    }
    photo_preset(p);
    EXPECT_EQ(check_params(p), "") << size;
    EXPECT_LT(p.light, 255);
    EXPECT_GT(p.shadow, 0.0);
    EXPECT_LT(p.paper, 200);
    EXPECT_GT(p.noise, 0.0);
    EXPECT_GT(p.margin_top + p.margin_right + p.margin_bottom, 0);
    EXPECT_GT(p.facing, 0) << size;
  }
  PageParams p = bare_page();
  p.facing = 40;  // into the staves
  EXPECT_NE(check_params(p), "");
  p.facing = 0;
  p.margin_left = 600;
  EXPECT_NE(check_params(p), "");
}

// The truth of a skewed page follows the skew's closed form, independent of the renderer.
TEST(Generator, SkewTruthIsTangentTimesDistanceFromMiddle) {
  PageParams p = bare_page();
  p.skew_deg = 1.0;
  Page pg = make_page(p);
  const double t = std::tan(1.0 * 3.141592653589793 / 180.0);
  for (const StaveTruth& st : pg.staves) {
    double level = st.centre[p.width / 2];
    for (int x : {st.x_left, 100, 400, st.x_right}) EXPECT_NEAR(st.centre[x], level + t * (x - p.width / 2), 1e-9);
  }
}

// Layout as promised: top to bottom, even lines, room between systems, indent and short last stave.
TEST(Generator, LayoutKeepsItsPromises) {
  PageParams p = bare_page();
  p.staves = 6;
  p.spacing = 8.5;
  p.short_last = true;
  p.braces = true;
  p.notes = true;
  p.text = true;
  Page pg = make_page(p);
  ASSERT_EQ(pg.staves.size(), 6u);
  for (size_t s = 0; s < pg.staves.size(); ++s) {
    const StaveTruth& st = pg.staves[s];
    EXPECT_DOUBLE_EQ(st.spacing, 8.5);
    for (int k = 1; k < 5; ++k) EXPECT_NEAR(st.lines[k] - st.lines[k - 1], 8.5, 1e-9);
    EXPECT_GE(st.x_left, 0);
    EXPECT_LT(st.x_right, p.width);
    EXPECT_GT(st.x_right, p.width / 2);
    if (s > 0) {
      EXPECT_GE(st.lines[0] - pg.staves[s - 1].lines[4], 6 * 8.5);
    }
  }
  EXPECT_GT(pg.staves[0].x_left, pg.staves[1].x_left);
  EXPECT_LT(pg.staves[5].x_right, pg.staves[4].x_right);
}

// A seed gives one page; another seed another page.
TEST(Generator, SameSeedSamePageOtherSeedOtherPage) {
  PageParams p = bare_page();
  p.notes = p.text = p.gaps = true;
  p.noise = 5;
  p.curl = 4;
  Page a = make_page(p), b = make_page(p);
  EXPECT_EQ(a.grey, b.grey);
  ASSERT_EQ(a.staves.size(), b.staves.size());
  for (size_t s = 0; s < a.staves.size(); ++s) EXPECT_EQ(a.staves[s].lines[2], b.staves[s].lines[2]);
  p.seed = 2;
  Page c = make_page(p);
  EXPECT_NE(a.grey, c.grey);
}

// Clutter draws ink but never moves the staves.
TEST(Generator, ClutterLeavesStavesInPlace) {
  PageParams p = bare_page();
  Page bare = make_page(p);
  p.notes = p.text = p.gaps = p.braces = true;
  Page busy = make_page(p);
  ASSERT_EQ(bare.staves.size(), busy.staves.size());
  for (size_t s = 0; s < bare.staves.size(); ++s) EXPECT_EQ(bare.staves[s].lines[0], busy.staves[s].lines[0]);
  long ink_bare = 0, ink_busy = 0;
  for (size_t i = 0; i < bare.grey.size(); ++i) {
    ink_bare += bare.grey[i] < 128;
    ink_busy += busy.grey[i] < 128;
  }
  EXPECT_GT(ink_busy, ink_bare * 3 / 2);
}

// Parameters outside the drawable range are refused with a reason.
TEST(Generator, BadParametersAreRefused) {
  struct Bad {
    const char* what;
    void (*set)(PageParams&);
  };
  const Bad cases[] = {
      {"width", [](PageParams& p) { p.width = 10; }},
      {"too wide", [](PageParams& p) { p.width = stavefix::LINEPIX + 1; }},
      {"too tall", [](PageParams& p) { p.height = stavefix::LINEPIX + 1; }},
      {"no staves", [](PageParams& p) { p.staves = 0; }},
      {"24 staves", [](PageParams& p) { p.staves = 24; }},
      {"crowded", [](PageParams& p) { p.staves = 12; }},
      {"spacing small", [](PageParams& p) { p.spacing = 4.9; }},
      {"spacing large", [](PageParams& p) { p.spacing = 31; }},
      {"thin", [](PageParams& p) { p.thickness = 0.5; }},
      {"thick", [](PageParams& p) { p.spacing = 30, p.thickness = 12.5; }},
      {"thick for its spacing", [](PageParams& p) { p.spacing = 20, p.thickness = 10; }},
      {"nan curl", [](PageParams& p) { p.curl = std::nan(""); }},
      {"skew", [](PageParams& p) { p.skew_deg = 20; }},
      {"blur", [](PageParams& p) { p.blur = -1; }},
      {"ink", [](PageParams& p) { p.ink = 255; }},
      {"rotate", [](PageParams& p) { p.rotate_deg = 181; }},
      {"shake", [](PageParams& p) { p.shake = 10.0; }},
      {"band", [](PageParams& p) { p.band = 0.95; }},
      {"band height", [](PageParams& p) { p.band_height = 0.0; }},
  };
  for (const Bad& b : cases) {
    PageParams p = bare_page();
    b.set(p);
    EXPECT_NE(check_params(p), "") << b.what;
    EXPECT_THROW(make_page(p), std::invalid_argument) << b.what;
  }
  EXPECT_EQ(check_params(bare_page()), "");
  PageParams a4;
  a4.width = 2480;
  a4.height = 3508;
  a4.staves = 23;
  a4.spacing = 13;
  EXPECT_EQ(check_params(a4), "");
}

// Camera shake doubles every line: in a bare column each line's row and the
// row shake px below it are ink, the row half way between them paper. A
// shadow band takes its share of the light at its middle and none far away.
TEST(Generator, ShakeDoublesLinesAndTheBandDarkens) {
  PageParams p = bare_page();
  p.shake = 5.0;
  const Page shaken = make_page(p);
  const int x = p.width / 2;
  auto grey = [&](const Page& pg, int col, double row) {
    return static_cast<int>(pg.grey[static_cast<std::size_t>(std::lround(row)) * pg.width + col]);
  };
  for (const StaveTruth& st : shaken.staves)
    for (double y : st.lines) {
      EXPECT_LT(grey(shaken, x, y), 128) << y;
      EXPECT_LT(grey(shaken, x + 2, y + p.shake), 128) << y;  // a third of the shake to the right
      EXPECT_GT(grey(shaken, x, y + 0.5 * p.shake), 200) << y;
    }
  PageParams q = bare_page();
  q.band = 0.6;
  q.band_at = 0.5;
  const Page dark = make_page(q);
  // A paper row at the band's middle, and one far above it.
  int mid = q.height / 2;
  while (grey(dark, 5, mid) < 60) ++mid;
  EXPECT_NEAR(grey(dark, 5, mid), 0.4 * q.paper, 1.5);
  EXPECT_EQ(grey(dark, 5, 2), q.paper);
}

// Truth files read back to the same doubles, NaN as NaN.
TEST(TruthFile, RoundTrips) {
  PageParams p = bare_page();
  p.curl = 7.3;
  p.skew_deg = 0.3;
  p.short_last = true;
  Page pg = make_page(p), back;
  std::string path = temp_path("truth.json");
  ASSERT_TRUE(save_truth(pg, path));
  ASSERT_TRUE(load_truth(path, back));
  EXPECT_EQ(back.width, pg.width);
  EXPECT_EQ(back.height, pg.height);
  ASSERT_EQ(back.staves.size(), pg.staves.size());
  for (size_t s = 0; s < pg.staves.size(); ++s) {
    const StaveTruth &a = pg.staves[s], &b = back.staves[s];
    for (int k = 0; k < 5; ++k) EXPECT_EQ(a.lines[k], b.lines[k]);
    EXPECT_EQ(a.x_left, b.x_left);
    EXPECT_EQ(a.x_right, b.x_right);
    EXPECT_EQ(a.spacing, b.spacing);
    ASSERT_EQ(a.centre.size(), b.centre.size());
    for (size_t x = 0; x < a.centre.size(); ++x) {
      if (std::isnan(a.centre[x])) {
        EXPECT_TRUE(std::isnan(b.centre[x]));
      } else {
        EXPECT_EQ(a.centre[x], b.centre[x]);
      }
    }
  }
  std::remove(path.c_str());
}

// A truth without centre arrays (a level page) is level over its extent; broken files are refused.
TEST(TruthFile, LevelTruthAndBrokenFiles) {
  std::string path = temp_path("level.json");
  {
    std::ofstream f(path);
    f << "{\"width\": 40, \"height\": 50, \"note\": \"x\", \"staves\": [ {\"lines\": [10, 12, 14, 16, 18.5],"
         " \"x_left\": 5, \"x_right\": 30, \"spacing\": 2.125} ]}";
  }
  Page pg;
  ASSERT_TRUE(load_truth(path, pg));
  ASSERT_EQ(pg.staves.size(), 1u);
  EXPECT_DOUBLE_EQ(pg.staves[0].centre[5], 14.1);
  EXPECT_DOUBLE_EQ(pg.staves[0].centre[30], 14.1);
  EXPECT_TRUE(std::isnan(pg.staves[0].centre[4]));
  EXPECT_TRUE(std::isnan(pg.staves[0].centre[31]));
  const char* broken[] = {
      "",
      "{\"width\": 40, \"height\": 50, \"staves\": [",
      "{\"width\": 40, \"height\": 50, \"staves\": [ {\"lines\": [1, 2, 3, 4], \"x_left\": 5, \"x_right\": 30, \"spacing\": 1} ]}",
      "{\"width\": 40, \"height\": 50, \"staves\": [ {\"lines\": [1, 2, 3, 4, 5], \"x_left\": 5, \"x_right\": 40, \"spacing\": 1} ]}",
      "{\"width\": 40, \"height\": 50, \"staves\": [ {\"lines\": [1, 2, 3, 4, 5], \"x_left\": 5, \"x_right\": 30, \"spacing\": 1, \"centre\": [1]} ]}",
      "{\"width\": 40, \"height\": 50} trailing",
  };
  for (const char* text : broken) {
    {
      std::ofstream f(path);
      f << text;
    }
    EXPECT_FALSE(load_truth(path, pg)) << text;
  }
  EXPECT_FALSE(load_truth(temp_path("missing.json"), pg));
  std::remove(path.c_str());
}

// The shared engraved pages' truth files load with their staves level.
TEST(TruthFile, SharedPagesLoad) {
  Page pg;
  ASSERT_TRUE(load_truth(std::string(TEST_PAGES) + "/engraved-piano-150dpi.json", pg));
  EXPECT_EQ(pg.width, 1240);
  ASSERT_GT(pg.staves.size(), 4u);
  EXPECT_NEAR(pg.staves[0].lines[0], 211.789, 1e-9);
  EXPECT_EQ(pg.staves[0].centre[pg.width / 2], pg.staves[0].centre[pg.staves[0].x_left]);
}

// 8- and 24-bit files come back through the reader pixel for pixel; 1-bit files as black and white.
TEST(PageFile, RoundTripsThroughReader) {
  PageParams p = bare_page();
  p.notes = true;
  p.blur = 0.7;
  p.noise = 4;
  p.paper = 240;  // the ink stays 0, so the reader does not stretch the page
  Page pg = make_page(p);
  for (int bits : {1, 8, 24}) {
    std::string path = temp_path("page" + std::to_string(bits) + ".bmp");
    ASSERT_TRUE(write_page_bmp(pg, path, bits)) << bits;
    Page back;
    ASSERT_TRUE(read_page_bmp(path, back)) << bits;
    EXPECT_EQ(back.width, pg.width);
    EXPECT_EQ(back.height, pg.height);
    ASSERT_EQ(back.grey.size(), pg.grey.size());
    size_t wrong = 0;
    for (size_t i = 0; i < pg.grey.size(); ++i) {
      std::uint8_t want = bits == 1 ? (pg.grey[i] >= 128 ? 255 : 0) : pg.grey[i];
      wrong += back.grey[i] != want;
    }
    EXPECT_EQ(wrong, 0u) << bits;
    std::remove(path.c_str());
  }
  EXPECT_FALSE(write_page_bmp(pg, temp_path("page.bmp"), 4));
  EXPECT_FALSE(write_page_bmp(pg, "/nonexistent-dir/page.bmp", 1));
}

// Runs a command line and returns its exit status.
int run(const std::string& cmd) {
  int r = std::system((cmd + " >/dev/null 2>&1").c_str());
  return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

// The command line: help, bad values with status 2, a page and its truth on success.
TEST(MakePageCommand, StatusesAndFiles) {
  const std::string exe = MAKE_PAGE_EXE;
  std::string bmp = temp_path("cli.bmp"), json = temp_path("cli.json");
  EXPECT_EQ(run(exe + " --help"), 0);
  const char* bad[] = {"",
                       " OUT --staves 0",
                       " OUT --spacing abc",
                       " OUT --bits 4",
                       " OUT --width 620 --height 20000",
                       " OUT --blur",
                       " OUT --frobnicate 3",
                       " OUT OUT2",
                       " OUT --light 0",
                       " OUT --shadow-side up",
                       " OUT --margins 1,2,3",
                       " OUT --margins 1,2,3,4,5",
                       " OUT --facing 300"};
  for (const char* b : bad) {
    std::string args = b;
    size_t at = args.find("OUT");
    if (at != std::string::npos) args.replace(at, 3, bmp);
    EXPECT_EQ(run(exe + args), 2) << b;
  }
  ASSERT_EQ(run(exe + " " + bmp + " --truth " + json +
                " --width 620 --height 876 --staves 3 --spacing 10 --skew 0.5 --curl 5 --blur 0.6 --noise 3 --bits 24 --seed 7"),
            0);
  Page pg, truth;
  ASSERT_TRUE(read_page_bmp(bmp, pg));
  ASSERT_TRUE(load_truth(json, truth));
  EXPECT_EQ(pg.width, 620);
  EXPECT_EQ(pg.height, 876);
  EXPECT_EQ(truth.staves.size(), 3u);
  EXPECT_EQ(truth.staves[1].spacing, 10.0);
  std::remove(bmp.c_str());
  std::remove(json.c_str());
}

// --photo draws the preset's page; an explicit option overrides the preset wherever it stands.
TEST(MakePageCommand, PhotoPresetYieldsToExplicitOptions) {
  const std::string exe = MAKE_PAGE_EXE;
  std::string bmp = temp_path("photo.bmp");
  ASSERT_EQ(run(exe + " " + bmp + " --shadow 0.2 --width 620 --height 876 --staves 3 --photo --margins 0,10,20,30 --seed 4"),
            0);
  Page got;
  ASSERT_TRUE(read_page_bmp(bmp, got));
  PageParams p;
  p.width = 620;
  p.height = 876;
  p.staves = 3;
  p.seed = 4;
  photo_preset(p);
  p.shadow = 0.2;
  p.margin_left = 0;
  p.margin_top = 10;
  p.margin_right = 20;
  p.margin_bottom = 30;
  Page want = make_page(p);
  EXPECT_EQ(got.grey, want.grey);
  std::remove(bmp.c_str());
}

}  // namespace
}  // namespace stavefix::pagegen
