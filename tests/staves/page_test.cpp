// Detection on whole pages with a known answer: synthetic pages from the page
// generator (bent, cluttered, noisy) and two real engraved level pages.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "draw.hpp"
#include "pipeline/convert.hpp"
#include "pagegen/pagegen.hpp"

namespace {

using namespace testdraw;
namespace gen = stavefix::pagegen;

struct Accuracy {
  double rms = 0, max = 0;
  long samples = 0;
};

// Compares the detected staves, top to bottom, with the true centre rows.
// Columns are those inside both the detected and the true extent.
Accuracy compare(const std::vector<std::vector<double>>& truth, int W, const char* what) {
  Accuracy a;
  double ss = 0;
  // When the counts differ, only that mismatch is reported: the returned Accuracy stays all zeros,
  // so the caller's rms and max limits do not fail as well.
  EXPECT_EQ(pg.stave_count, static_cast<int>(truth.size())) << what;
  if (pg.stave_count != static_cast<int>(truth.size())) return a;
  for (int i = 0; i < pg.stave_count; ++i) {
    // pg.ord[i] is the index of the i-th detected stave from the top, so it pairs with truth[i],
    // taking the truth list as ordered top to bottom.
    const int s = pg.ord[i];
    const std::vector<double>& t = truth[i];
    int covered = 0, extent = 0;
    for (int x = 0; x < W; ++x) {
      // A NaN in the truth marks a column outside the stave's true extent; such a column counts
      // towards neither extent nor samples.
      if (std::isnan(t[x])) continue;
      ++extent;
      // A column the detector did not follow still counts towards extent, which lowers the covered
      // share tested below.
      if (std::isnan(pg.smooth_centre[s][x])) continue;
      ++covered;
      const double e = std::fabs(pg.smooth_centre[s][x] - t[x]);
      ss += e * e;
      a.max = std::max(a.max, e);
      ++a.samples;
    }
    // The stave is followed over nearly all of its true extent.
    EXPECT_GT(covered, 0.9 * extent) << what << ": stave " << i;
    // Whatever the covered share, the middle column must always hold a detected centre.
    EXPECT_FALSE(std::isnan(pg.smooth_centre[s][W / 2])) << what << ": stave " << i;
  }
  // Squared errors from all staves are pooled before the root: errors of 0.1 and 0.3 give
  // sqrt((0.01 + 0.09) / 2) ≈ 0.224.
  a.rms = a.samples ? std::sqrt(ss / a.samples) : 0;
  return a;
}

struct PageCase {
  const char* what;
  gen::PageParams p;
};

// Every other field keeps the PageParams default.
gen::PageParams params(int staves, double spacing) {
  gen::PageParams p;
  p.staves = staves;
  p.spacing = spacing;
  return p;
}

std::vector<PageCase> page_cases() {
  std::vector<PageCase> c;
  auto add = [&](const char* what, gen::PageParams p) { c.push_back({what, p}); };
  // The base page has 8 staves 12 rows apart. Each lambda changes a copy of it, so no case leaks
  // into the next.
  gen::PageParams p = params(8, 12);
  add("level clean, no clutter", [&] { auto q = p; q.notes = q.text = false; return q; }());
  add("level with clutter", p);
  add("curl +25", [&] { auto q = p; q.curl = 25; return q; }());
  add("curl -25", [&] { auto q = p; q.curl = -25; return q; }());
  add("skew +1.5", [&] { auto q = p; q.skew_deg = 1.5; return q; }());
  add("skew -1.5", [&] { auto q = p; q.skew_deg = -1.5; return q; }());
  add("spacing 8, 12 staves", [&] { auto q = params(12, 8); q.curl = 15; q.thickness = 1.5; return q; }());
  add("spacing 30, 3 staves", [&] { auto q = params(3, 30); q.curl = -20; q.thickness = 3; return q; }());
  add("one stave", [&] { auto q = params(1, 14); q.skew_deg = 1.0; return q; }());
  // 23 staves need a taller page than the others (at most 6 px spacing at 1754 rows).
  add("23 staves", [&] { auto q = params(23, 9); q.width = 1754; q.height = 2480; q.curl = 10; return q; }());
  add("gaps and braces", [&] { auto q = p; q.gaps = q.braces = true; q.curl = 10; return q; }());
  add("faint ink, noise", [&] { auto q = p; q.ink = 150; q.paper = 235; q.noise = 8; q.curl = -12; return q; }());
  add("blur and noise", [&] { auto q = p; q.blur = 0.8; q.noise = 15; q.skew_deg = -0.8; return q; }());
  add("spine, wave, short last", [&] { auto q = p; q.spine = 20; q.wave = 4; q.short_last = true; return q; }());
  add("everything", [&] { auto q = p; q.curl = 25; q.skew_deg = 1.5; q.gaps = q.braces = true; q.noise = 10; q.blur = 0.6; q.seed = 7; return q; }());
  return c;
}

TEST(Pages, GeneratedPagesWithKnownAnswer) {
  double worst_rms = 0, worst_max = 0;
  for (const auto& c : page_cases()) {
    const gen::Page page = gen::make_page(c.p);
    // clear sizes pg to the page, page_to_image then fills pg.image, and image_to_grey builds the
    // grey plane from it, all before fresh_run and detect.
    clear(page.width, page.height);
    gen::page_to_image(page, pg.image);
    image_to_grey(pg, pg.threads);
    fresh_run();
    std::string out;
    ASSERT_NO_THROW(out = detect()) << c.what;
    // rfind with position 0 matches only at the start, so this checks that the report begins with
    // "detect ".
    EXPECT_EQ(out.rfind("detect ", 0), 0u) << c.what;
    std::vector<std::vector<double>> truth;
    // Each generated stave's centre row per column is the answer, NaN outside that stave.
    for (const auto& st : page.staves) truth.push_back(st.centre);
    const Accuracy a = compare(truth, page.width, c.what);
    std::printf("  %-26s staves %2d  rms %.3f  max %.3f px over %ld columns\n", c.what, pg.stave_count,
                a.rms, a.max, a.samples);
    // Limits per page: rms under a quarter of a row and no column a full row off.
    EXPECT_LT(a.rms, 0.25) << c.what;
    EXPECT_LT(a.max, 1.0) << c.what;
    worst_rms = std::max(worst_rms, a.rms);
    worst_max = std::max(worst_max, a.max);
  }
  std::printf("  worst: rms %.3f  max %.3f px\n", worst_rms, worst_max);
}

// Sizes pg for an uncompressed 8-bit BMP and reads it into the pixel buffer (three equal bytes).
bool load_bmp8(const std::string& path, int& W, int& H) {
  std::ifstream f(path, std::ios::binary);
  // The whole file is read. A missing file yields an empty buffer, which the size check rejects.
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), {});
  // Needs at least the 54-byte headers and a 1024-byte palette (256 entries of four bytes).
  if (b.size() < 54 + 1024) return false;
  // Little-endian 32-bit read at byte offset o.
  auto u32 = [&](size_t o) { return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | (unsigned)b[o + 3] << 24; };
  // Pixel data starts at the offset stored at byte 10. The info header's size is at byte 14, and
  // the palette follows that header.
  const unsigned off = u32(10), hdr = u32(14);
  W = static_cast<int>(u32(18));
  const int h = static_cast<int>(u32(22));
  // Bits per pixel, at byte 28, must be 8.
  if ((b[28] | b[29] << 8) != 8 || W <= 0 || W > LINEPIX) return false;
  // A negative height marks rows stored top first.
  H = h < 0 ? -h : h;
  // Stored rows are padded to a multiple of 4 bytes: W = 1241 gives a stride of 1244.
  const size_t pal = 14 + hdr, stride = (W + 3) / 4 * 4;
  if (H > LINEPIX || b.size() < off + stride * H) return false;
  clear(W, H);
  for (int r = 0; r < H; ++r) {
    // In a bottom-up file, stored row 0 is image row H - 1.
    const int y = h > 0 ? H - 1 - r : r;
    for (int x = 0; x < W; ++x) {
      const unsigned i = b[off + r * stride + x];
      // Palette entries are blue, green, red and a reserved byte; the first three go into the
      // pixel's channels in that order.
      for (int ch = 0; ch < 3; ++ch) pg.image[y][3 * x + ch] = b[pal + 4 * i + ch];
    }
  }
  return true;
}

// The staves of the truth file: the mean of the five line rows of each.
std::vector<double> truth_centres(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string t = ss.str();
  std::vector<double> centres;
  size_t pos = 0;
  // Each "lines" key starts one stave. The five numbers after its '[' are summed.
  while ((pos = t.find("\"lines\"", pos)) != std::string::npos) {
    pos = t.find('[', pos) + 1;
    double sum = 0;
    for (int k = 0; k < 5; ++k) {
      size_t end;
      sum += std::stod(t.substr(pos), &end);
      // end counts the characters stod consumed. Parsing then resumes just past the next ',' or
      // ']'.
      pos = t.find_first_of(",]", pos + end) + 1;
    }
    centres.push_back(sum / 5);
  }
  return centres;
}

TEST(Pages, RealEngravedPages) {
  for (const char* name : {"engraved-piano-150dpi", "engraved-song-150dpi"}) {
    const std::string base = std::string(TEST_PAGES) + "/" + name;
    int W = 0, H = 0;
    ASSERT_TRUE(load_bmp8(base + ".bmp", W, H)) << name;
    const std::vector<double> centres = truth_centres(base + ".json");
    ASSERT_FALSE(centres.empty()) << name;
    image_to_grey(pg, pg.threads);
    fresh_run();
    detect();
    ASSERT_EQ(pg.stave_count, static_cast<int>(centres.size())) << name;
    double worst = 0;
    for (int i = 0; i < pg.stave_count; ++i) {
      // Every tenth column over the detected extent is compared with the stave's single level row.
      for (int x = pg.xl[pg.ord[i]]; x <= pg.xr[pg.ord[i]]; x += 10) {
        worst = std::max(worst, std::fabs(pg.smooth_centre[pg.ord[i]][x] - centres[i]));
      }
      EXPECT_NEAR(pg.smooth_centre[pg.ord[i]][W / 2], centres[i], 0.5) << name << " stave " << i;
    }
    std::printf("  %s: %d staves, largest deviation from the level centre %.3f px\n", name,
                pg.stave_count, worst);
    EXPECT_LT(worst, 1.0) << name;
  }
}

}  // namespace
