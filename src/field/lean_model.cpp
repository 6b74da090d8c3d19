// The lean over the page from the windows' samples: a least-squares plane in
// the column and row, bent by their product (a page seen in perspective leans
// more towards its sides), refitted with the samples that disagree weighed
// down.
#include <algorithm>
#include <cmath>
#include <vector>

#include "field/field.hpp"

namespace stavefix {

namespace {

constexpr double WEIGHT_MIN = 0.05;  // a sample less sure than this is noise
constexpr int SAMPLES_MIN = 4;       // fewer sure windows: no lean is measured
// Pull of the terms past a towards none, as a share of the samples' weight:
// a page with one row of staves, or few samples, keeps its lean even. Small:
// perspective needs b and d (verticals meet at a point above or below the
// page, so their lean grows across it, and more so nearer that point).
constexpr double RIDGE = 1e-5;
constexpr int ROUNDS = 4;            // refits with outliers weighed down

/// solve4: Gaussian elimination with partial pivoting of a 4 x 4 system;
/// false when it is singular.
bool solve4(double A[4][4], double r[4], double out[4]) {
  for (int c = 0; c < 4; c++) {
    int p = c;
    for (int i = c + 1; i < 4; i++)
      if (std::fabs(A[i][c]) > std::fabs(A[p][c])) p = i;
    if (std::fabs(A[p][c]) < 1e-12) return false;
    std::swap(A[p], A[c]);
    std::swap(r[p], r[c]);
    for (int i = c + 1; i < 4; i++) {
      const double f = A[i][c] / A[c][c];
      for (int j = c; j < 4; j++) A[i][j] -= f * A[c][j];
      r[i] -= f * r[c];
    }
  }
  for (int c = 3; c >= 0; c--) {
    double v = r[c];
    for (int j = c + 1; j < 4; j++) v -= A[c][j] * out[j];
    out[c] = v / A[c][c];
  }
  return true;
}

}  // namespace

/// fit_lean: weighted least squares on (1, X, Y, XY) with a small ridge on
/// all but the constant; then each sample's weight is cut by Tukey's biweight
/// of its residual against four times the residuals' weighted median, and the
/// fit repeated. Samples below WEIGHT_MIN never count.
LeanModel fit_lean(const std::vector<LeanSample>& samples, int W, int H) {
  LeanModel m;
  m.cx = 0.5 * (W - 1);
  m.cy = 0.5 * (H - 1);
  m.w = std::max(W, 1);
  m.h = std::max(H, 1);
  std::vector<double> w(samples.size()), res(samples.size());
  int sure = 0;
  for (std::size_t i = 0; i < samples.size(); i++) {
    w[i] = samples[i].weight >= WEIGHT_MIN ? samples[i].weight : 0.0;
    sure += w[i] > 0.0;
  }
  if (sure < SAMPLES_MIN) return m;
  double coef[4] = {0, 0, 0, 0};
  std::vector<std::pair<double, double>> spread;  // |residual| and weight
  for (int round = 0; round < ROUNDS; round++) {
    double A[4][4] = {}, r[4] = {}, total = 0.0;
    for (std::size_t i = 0; i < samples.size(); i++) {
      if (w[i] <= 0.0) continue;
      const double X = (samples[i].x - m.cx) / m.w, Y = (samples[i].y - m.cy) / m.h;
      const double f[4] = {1.0, X, Y, X * Y};
      for (int p = 0; p < 4; p++) {
        for (int q = 0; q < 4; q++) A[p][q] += w[i] * f[p] * f[q];
        r[p] += w[i] * f[p] * samples[i].lean;
      }
      total += w[i];
    }
    for (int p = 1; p < 4; p++) A[p][p] += RIDGE * total;
    if (!solve4(A, r, coef)) return m;
    // Weighted median of the absolute residuals: the scale of the agreement.
    spread.clear();
    for (std::size_t i = 0; i < samples.size(); i++) {
      const double X = (samples[i].x - m.cx) / m.w, Y = (samples[i].y - m.cy) / m.h;
      res[i] = samples[i].lean - (coef[0] + coef[1] * X + coef[2] * Y + coef[3] * X * Y);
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
  m.found = true;
  m.a = coef[0];
  m.b = coef[1];
  m.c = coef[2];
  m.d = coef[3];
  return m;
}

/// worst_lean: the model is bilinear, so its largest size over a rectangle
/// is at one of its corners.
double worst_lean(const LeanModel& m, int lo, int hi, int H) {
  if (!m.found) return 0.0;
  double worst = 0.0;
  for (double x : {static_cast<double>(lo), static_cast<double>(hi)})
    for (double y : {0.0, static_cast<double>(H - 1)}) worst = std::max(worst, std::fabs(m.at(x, y)));
  return worst;
}

}  // namespace stavefix
