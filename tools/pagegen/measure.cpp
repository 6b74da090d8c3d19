// The level measurement: a five-line comb at the truth's spacing is located in
// each column, refined line by line to darkness centroids, and compared with
// the stave's height at the middle column.
#include <algorithm>
#include <cmath>

#include "pagegen/measure.hpp"

namespace stavefix::pagegen {

namespace {

// Darkness of one column, averaged over a few neighbouring columns against
// noise, linearly interpolated between pixel centres.
struct Column {
  const std::uint8_t* grey;
  int width, height, x, half;  // columns x - half .. x + half (within the page)
  double at(int y) const {
    y = std::clamp(y, 0, height - 1);
    const std::uint8_t* row = grey + static_cast<size_t>(y) * width;
    int a = std::max(x - half, 0), b = std::min(x + half, width - 1);
    int sum = 0;
    for (int c = a; c <= b; ++c) sum += row[c];
    return 255.0 - static_cast<double>(sum) / (b - a + 1);
  }
  double lerp(double y) const {
    double f = std::floor(y);
    int i = static_cast<int>(f);
    double t = y - f;
    return (1.0 - t) * at(i) + t * at(i + 1);
  }
};

// Result of fitting the comb in one column.
struct Fit {
  double centre;  // mean of the five line centroids
  double misfit;  // largest distance of a line from the fitted comb
  double mass;    // summed darkness of the five lines above the paper
  double lm[5];   // darkness of each line above the paper
};

// Median of a small array (modifies it).
double median(std::vector<double>& v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Locates the comb (offsets o from its centre) near guide in one column.
Fit fit_column(const Column& col, const double o[5], double spacing, double guide, const MeasureOptions& opt) {
  // Coarse: the comb's lines dark and the gaps between them light.
  double win = std::min(opt.search, 0.4 * spacing);
  double best = guide, best_r = -1e300;
  for (double c = guide - win; c <= guide + win + 1e-9; c += 0.05) {
    double r = 0.0;
    for (int k = 0; k < 5; ++k) r += col.lerp(c + o[k]);
    for (int k = 0; k < 4; ++k) r -= 1.25 * col.lerp(c + 0.5 * (o[k] + o[k + 1]));
    if (r > best_r) {
      best_r = r;
      best = c;
    }
  }
  // Fine: darkness centroid of each line above the paper level, twice.
  Fit fit{best, 1e9, 0.0, {}};
  // Narrow enough to keep the noise of wide gaps out; the recentred centroid of
  // a symmetric line profile stays at its centre even when the window cuts it.
  double w = std::min(0.45 * spacing, 5.0);
  std::vector<double> paper(6);
  for (int it = 0; it < 3; ++it) {
    double c = fit.centre;
    for (int k = 0; k < 4; ++k) paper[k] = col.lerp(c + 0.5 * (o[k] + o[k + 1]));
    paper[4] = col.lerp(c + o[0] - 0.5 * spacing);
    paper[5] = col.lerp(c + o[4] + 0.5 * spacing);
    double bg = median(paper);
    double pos[5], lm[5], mass = 0.0;
    for (int k = 0; k < 5; ++k) {
      double p = c + o[k], m = 0.0, my = 0.0;
      for (int y = static_cast<int>(std::ceil(p - w)); y <= static_cast<int>(std::floor(p + w)); ++y) {
        double d = col.at(y) - bg;
        m += d;
        my += d * y;
      }
      if (m <= 1e-6) return Fit{c, 1e9, 0.0, {}};  // no line here
      pos[k] = my / m;
      lm[k] = m;
      mass += m;
    }
    // Comb with free centre and scale: pos[k] ~ a + b * o[k] (the mean of o is 0).
    double a = 0.0, so = 0.0, sop = 0.0;
    for (int k = 0; k < 5; ++k) a += pos[k] / 5.0;
    for (int k = 0; k < 5; ++k) {
      so += o[k] * o[k];
      sop += o[k] * (pos[k] - a);
    }
    double b = so > 0 ? sop / so : 1.0;
    double misfit = 0.0;
    for (int k = 0; k < 5; ++k) misfit = std::max(misfit, std::fabs(pos[k] - a - b * o[k]));
    // Not this stave's comb: wrong spacing, or the refinement walked off the coarse fit.
    if (std::fabs(b - 1.0) > 0.05 || std::fabs(a - best) > 1.0) misfit = 1e9;
    fit = Fit{a, misfit, mass, {lm[0], lm[1], lm[2], lm[3], lm[4]}};
  }
  return fit;
}

// RMS, 95th percentile and maximum of |v| into the three outputs.
void summarise(std::vector<double> v, double& rms, double& p95, double& mx) {
  rms = p95 = mx = std::nan("");
  if (v.empty()) return;
  double ss = 0.0;
  for (double& d : v) {
    d = std::fabs(d);
    ss += d * d;
  }
  std::sort(v.begin(), v.end());
  rms = std::sqrt(ss / v.size());
  p95 = v[static_cast<size_t>(std::ceil(0.95 * v.size())) - 1];
  mx = v.back();
}

}  // namespace

PageLevel measure_level(const std::uint8_t* grey, int width, int height, const Page& truth,
                        const MeasureOptions& opt) {
  PageLevel out;
  std::vector<double> all;
  for (const StaveTruth& st : truth.staves) {
    StaveLevel lv;
    lv.centre.assign(width, std::nan(""));
    double mean = 0.0, o[5];
    for (int k = 0; k < 5; ++k) mean += st.lines[k] / 5.0;
    for (int k = 0; k < 5; ++k) o[k] = st.lines[k] - mean;
    lv.level = mean + opt.row_shift;
    int a = std::max(st.x_left + opt.skip, 0), b = std::min(st.x_right - opt.skip, width - 1);
    std::vector<Fit> fits(width, Fit{0, 1e9, 0, {}});
    if (a <= b) {
      // Follow the stave outwards from the middle column, so a bent page is
      // tracked column by column within a small search window.
      int xm = std::clamp(width / 2, a, b);
      // The next column is predicted along the slope of the last twenty.
      for (int dir = 1; dir >= -1; dir -= 2) {
        std::vector<std::pair<int, double>> seen;  // accepted columns and centres, in order
        for (int x = dir > 0 ? xm : xm - 1; x >= a && x <= b; x += dir) {
          double guide = lv.level;
          if (!seen.empty()) {
            size_t j = seen.size() - 1, i = j;
            while (i > 0 && std::abs(seen[j].first - seen[i - 1].first) <= 20) --i;
            double slope = i < j ? (seen[j].second - seen[i].second) / (seen[j].first - seen[i].first) : 0.0;
            guide = seen[j].second + slope * (x - seen[j].first);
          }
          Column col{grey, width, height, x, opt.average};
          fits[x] = fit_column(col, o, st.spacing, guide, opt);
          if (fits[x].misfit <= opt.consistency) seen.emplace_back(x, fits[x].centre);
        }
      }
    }
    // Columns where clutter hides the comb carry too little line darkness; ink
    // touching one line (a head, a stem end, a gap) makes that line darker or
    // lighter than it usually is, before it shows in the positions.
    std::vector<double> masses, line_med(5);
    for (int k = 0; k < 5; ++k) {
      masses.clear();
      for (int x = a; x <= b; ++x)
        if (fits[x].misfit <= opt.consistency) masses.push_back(fits[x].lm[k]);
      line_med[k] = masses.empty() ? 0.0 : median(masses);
    }
    masses.clear();
    for (int x = a; x <= b; ++x)
      if (fits[x].misfit <= opt.consistency) masses.push_back(fits[x].mass);
    double mmed = masses.empty() ? 0.0 : median(masses);
    std::vector<double> dev;
    for (int x = a; x <= b; ++x) {
      const Fit& f = fits[x];
      bool ok = f.misfit <= opt.consistency && f.mass >= opt.min_response * mmed;
      for (int k = 0; k < 5 && ok; ++k) ok = std::fabs(f.lm[k] - line_med[k]) <= opt.line_mass * line_med[k];
      if (!ok) continue;
      lv.centre[x] = f.centre;
      dev.push_back(f.centre - lv.level);
    }
    lv.columns = static_cast<int>(dev.size());
    summarise(dev, lv.rms, lv.p95, lv.max);
    all.insert(all.end(), dev.begin(), dev.end());
    out.staves.push_back(std::move(lv));
  }
  out.columns = static_cast<int>(all.size());
  summarise(all, out.rms, out.p95, out.max);
  return out;
}

}  // namespace stavefix::pagegen
