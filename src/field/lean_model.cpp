// The lean over the page from the windows' samples: a least-squares plane in
// the column and row, bent by their product (a page seen in perspective leans
// more towards its sides), refitted with the samples that disagree weighed
// down; then only the terms the samples tell apart from none are kept.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/linear_solve.hpp"
#include "field/field.hpp"

namespace stavefix {

namespace {

constexpr int TERMS = 4;             // 1, X, Y, X Y
constexpr double WEIGHT_MIN = 0.05;  // a sample less sure than this is noise
constexpr int SAMPLES_MIN = 4;       // fewer sure windows: no lean is measured
// Pull of the terms past a towards none, as a share of the samples' weight:
// a page with one row of staves, or few samples, keeps its lean even. Small:
// perspective needs b and d (verticals meet at a point above or below the
// page, so their lean grows across it, and more so nearer that point).
constexpr double RIDGE = 1e-5;
constexpr int ROUNDS = 4;            // refits with outliers weighed down
// The page leans when a term lies further from zero than the windows of a
// level page would put any of the four once in a thousand times (each once
// in four thousand: Z_LEAN standard errors for many samples, more for a
// spread told from few: t_point). A leaning page then keeps each term that
// stands out at one in twenty (Z_TERM): a lean growing across the page needs
// b and d together, and either alone tells less.
constexpr double Z_LEAN = 3.66;
constexpr double Z_TERM = 1.96;

/// t_point: the two-sided point of Student's t with `dof` degrees of freedom
/// whose normal point is z, by the Cornish-Fisher series (within 3% from
/// three degrees up; larger, so stricter, below).
double t_point(double z, double dof) {
  const double z2 = z * z, v = std::max(dof, 1.0);
  return z + z * (z2 + 1) / (4 * v) + z * ((5 * z2 + 16) * z2 + 3) / (96 * v * v) +
         z * (((3 * z2 + 19) * z2 + 17) * z2 - 15) / (384 * v * v * v);
}

/// The terms at a sample, X and Y from the page's middle in page sizes.
void terms(const LeanModel& m, const LeanSample& s, double f[TERMS]) {
  const double X = (s.x - m.cx) / m.w, Y = (s.y - m.cy) / m.h;
  f[0] = 1.0, f[1] = X, f[2] = Y, f[3] = X * Y;
}

// One weighted fit over the terms in `on`: the coefficients (0 for a term
// that is off) and, for each term on, its variance.
struct Fit {
  double coef[TERMS] = {0, 0, 0, 0};
  double var[TERMS] = {0, 0, 0, 0};
  double dof = 0.0;  // degrees of freedom of the spread the variances come from
};

/// fit_terms: weighted least squares with the ridge on the terms past a.
/// With variances, each term's variance is the larger of two: the samples
/// taken as independent (the residuals' weighted sum of squares over the
/// samples' count, their weight, less the terms), and the samples of one
/// stave taken as one draw (the sandwich over the staves: a stave's windows
/// share its music, and a clef, a slur or a run of flags misleads them
/// alike); a sample of no stave is a draw of its own. False when the system
/// is singular or the samples are too few to tell a spread.
bool fit_terms(const LeanModel& m, const std::vector<LeanSample>& samples, const std::vector<double>& w,
               const bool on[TERMS], bool variances, Fit* out) {
  int idx[TERMS], n = 0;
  for (int p = 0; p < TERMS; p++)
    if (on[p]) idx[n++] = p;
  if (n == 0) return false;
  double A[TERMS][TERMS] = {}, r[TERMS] = {}, total = 0.0;
  for (std::size_t i = 0; i < samples.size(); i++) {
    if (w[i] <= 0.0) continue;
    double f[TERMS];
    terms(m, samples[i], f);
    for (int p = 0; p < n; p++) {
      for (int q = 0; q < n; q++) A[p][q] += w[i] * f[idx[p]] * f[idx[q]];
      r[p] += w[i] * f[idx[p]] * samples[i].lean;
    }
    total += w[i];
  }
  for (int p = 0; p < n; p++)
    if (idx[p] > 0) A[p][p] += RIDGE * total;
  double N[TERMS][TERMS];
  std::copy(&A[0][0], &A[0][0] + TERMS * TERMS, &N[0][0]);
  double c[TERMS] = {};
  if (!solve_gauss(A, r, c, n)) return false;
  *out = Fit{};
  for (int p = 0; p < n; p++) out->coef[idx[p]] = c[p];
  if (!variances) return true;
  // The normal matrix's inverse, a column at a time.
  double inv[TERMS][TERMS] = {};
  for (int p = 0; p < n; p++) {
    double M[TERMS][TERMS], e[TERMS] = {}, col[TERMS] = {};
    std::copy(&N[0][0], &N[0][0] + TERMS * TERMS, &M[0][0]);
    e[p] = 1.0;
    if (!solve_gauss(M, e, col, n)) return false;
    for (int q = 0; q < n; q++) inv[q][p] = col[q];
  }
  // Residuals; per stave (and per end line) the sum of w f e, its score.
  int staves = 0;
  for (const LeanSample& s : samples) staves = std::max(staves, s.stave + 1);
  std::vector<std::array<double, TERMS>> score(static_cast<std::size_t>(staves) + samples.size(),
                                               std::array<double, TERMS>{});
  std::vector<char> drawn(score.size(), 0);
  double sw = 0.0, swr2 = 0.0;
  int count = 0;
  for (std::size_t i = 0; i < samples.size(); i++) {
    if (w[i] <= 0.0) continue;
    double f[TERMS];
    terms(m, samples[i], f);
    double fit = 0.0;
    for (int p = 0; p < TERMS; p++) fit += out->coef[p] * f[p];
    const double e = samples[i].lean - fit;
    sw += w[i], swr2 += w[i] * e * e, count++;
    const std::size_t g = samples[i].stave >= 0 ? static_cast<std::size_t>(samples[i].stave) : staves + i;
    drawn[g] = 1;
    for (int p = 0; p < n; p++) score[g][p] += w[i] * f[idx[p]] * e;
  }
  const int draws = static_cast<int>(std::count(drawn.begin(), drawn.end(), 1));
  // The weights count windows: a sure window weighs about one, the line
  // through the staves' ends as many as its ends, a doubtful window less.
  if (!(sw > n + 1) || count <= n) return false;
  // A sample's residual has variance sigma2 / w.
  const double sigma2 = swr2 / (sw - n);
  // The sandwich inv B inv, B the sum of the draws' score products, with
  // the usual correction for few draws.
  const double k = draws > 1 ? draws / (draws - 1.0) * (count - 1.0) / (count - n) : 0.0;
  for (int p = 0; p < n; p++) {
    double sandwich = 0.0;
    for (std::size_t g = 0; g < score.size(); g++) {
      if (!drawn[g]) continue;
      double v = 0.0;
      for (int q = 0; q < n; q++) v += inv[p][q] * score[g][q];
      sandwich += v * v;
    }
    out->var[idx[p]] = std::max(sigma2 * inv[p][p], k * sandwich);
  }
  out->dof = draws > 1 ? draws - 1.0 : count - n;
  return true;
}

}  // namespace

/// fit_lean: weighted least squares on (1, X, Y, XY) with a small ridge on all
/// but the constant; then each sample's weight is cut by Tukey's biweight of
/// its residual against four times the residuals' weighted median, and the fit
/// repeated. Samples below WEIGHT_MIN never count. With the final weights, on
/// the windows: a page none of whose terms stands out at Z_LEAN, in the full
/// fit or as the terms are dropped one by one (the one furthest inside, then a
/// refit), has no lean to tell from none (found false, `level` true). Otherwise
/// the terms are dropped so down to those that stand out at Z_TERM, and fitted
/// to every sample. The rows of the samples that count bound the model (at
/// clamps to them): it does not carry a lean past the staves it was read on.
LeanModel fit_lean(const std::vector<LeanSample>& samples, int W, int H) {
  LeanModel m;
  m.cx = 0.5 * (W - 1);
  m.cy = 0.5 * (H - 1);
  m.w = std::max(W, 1);
  m.h = std::max(H, 1);
  std::vector<double> w(samples.size());
  int sure = 0;
  for (std::size_t i = 0; i < samples.size(); i++) {
    w[i] = samples[i].weight >= WEIGHT_MIN ? samples[i].weight : 0.0;
    sure += w[i] > 0.0;
  }
  if (sure < SAMPLES_MIN) return m;
  const bool all[TERMS] = {true, true, true, true};
  Fit fit;
  std::vector<std::pair<double, double>> spread;  // |residual| and weight
  for (int round = 0; round < ROUNDS; round++) {
    if (!fit_terms(m, samples, w, all, false, &fit)) return m;
    // Weighted median of the absolute residuals: the scale of the agreement.
    std::vector<double> res(samples.size());
    spread.clear();
    for (std::size_t i = 0; i < samples.size(); i++) {
      double f[TERMS];
      terms(m, samples[i], f);
      res[i] = samples[i].lean;
      for (int p = 0; p < TERMS; p++) res[i] -= fit.coef[p] * f[p];
      if (w[i] > 0.0) spread.emplace_back(std::fabs(res[i]), w[i]);
    }
    std::sort(spread.begin(), spread.end());
    double half = 0.0, acc = 0.0, scale = 0.0;
    for (const auto& sw : spread) half += sw.second;
    half *= 0.5;
    for (const auto& sw : spread) {
      acc += sw.second;
      scale = sw.first;
      if (acc >= half) break;
    }
    // Never tighter than a tenth of a degree: agreement that close is noise.
    const double cut = 4.0 * std::max(scale, 0.0017);
    for (std::size_t i = 0; i < samples.size(); i++) {
      const double base = samples[i].weight >= WEIGHT_MIN ? samples[i].weight : 0.0;
      const double u = res[i] / cut;
      w[i] = std::fabs(u) < 1.0 ? base * (1.0 - u * u) * (1.0 - u * u) : 0.0;
    }
  }
  // The rows the samples that still count were read on.
  m.ylo = H, m.yhi = 0;
  for (std::size_t i = 0; i < samples.size(); i++)
    if (w[i] > 0.0) m.ylo = std::min(m.ylo, samples[i].y), m.yhi = std::max(m.yhi, samples[i].y);
  // Which terms stand out is asked of the windows alone: the lines through
  // the staves' ends follow the margins, which an edition may set a little
  // aslant; they sharpen a lean the verticals show but make none.
  std::vector<double> wv(w);
  for (std::size_t i = 0; i < samples.size(); i++)
    wv[i] = samples[i].stave >= 0 && w[i] > 0.0 ? samples[i].weight : 0.0;
  // t of term p in fit f.
  auto t_of = [](const Fit& f, int p) {
    const double t = std::fabs(f.coef[p]) / std::sqrt(f.var[p]);
    return std::isnan(t) ? 0.0 : t;
  };
  // Drops the term furthest inside z standard errors and refits, until
  // every term left stands out; false when none is left or a fit fails.
  auto eliminate = [&](double z, bool on[TERMS]) {
    std::fill(on, on + TERMS, true);
    for (;;) {
      if (!fit_terms(m, samples, wv, on, true, &fit)) return false;
      int weakest = -1;
      double least = t_point(z, fit.dof);
      for (int p = 0; p < TERMS; p++)
        if (on[p] && t_of(fit, p) < least) least = t_of(fit, p), weakest = p;
      if (weakest < 0) return true;
      on[weakest] = false;
      if (std::none_of(on, on + TERMS, [](bool b) { return b; })) return false;
    }
  };
  bool on[TERMS] = {true, true, true, true};
  if (!fit_terms(m, samples, wv, on, true, &fit)) return m;
  bool leans = false;
  for (int p = 0; p < TERMS; p++) leans |= t_of(fit, p) >= t_point(Z_LEAN, fit.dof);
  if (!leans && !eliminate(Z_LEAN, on)) {
    m.level = true;
    return m;
  }
  if (!eliminate(Z_TERM, on)) return m;
  if (!fit_terms(m, samples, w, on, false, &fit)) return m;
  m.found = true;
  m.a = fit.coef[0];
  m.b = fit.coef[1];
  m.c = fit.coef[2];
  m.d = fit.coef[3];
  return m;
}

/// worst_lean: the model is bilinear, so its largest size over a rectangle
/// is at one of its corners; its rows are the ones it was measured on.
double worst_lean(const LeanModel& m, int lo, int hi, int H) {
  if (!m.found) return 0.0;
  double worst = 0.0;
  for (double x : {static_cast<double>(lo), static_cast<double>(hi)})
    for (double y : {0.0, static_cast<double>(H - 1)}) worst = std::max(worst, std::fabs(m.at(x, y)));
  return worst;
}

}  // namespace stavefix
