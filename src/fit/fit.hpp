// Matrix inversion, the robust least-squares polynomial fits used by the
// stave tracker (prediction), and the robust spline fit of the stave
// finisher (smoothing).
#pragma once

#include <vector>

namespace stavefix {

// Inverts the leading n x n block of a (9 doubles per row) into b. Returns 0;
// a matrix without a usable pivot ends the stage that fits ("No inverse
// matrix ...", end_run: its entry returns the status).
int sweep(const double a[9][9], double b[9][9], int n);

// robust_polyfit: robust least-squares polynomial fit of samples first..last,
// up to three passes that leave out outliers; returns the last pass's rms.
//   x       sample positions (NaN: sample left out)
//   y       sample values (NaN: sample left out)
//   yfit    out: the fitted curve at every position first..last
//   first   first sample index
//   last    last sample index
//   degree  polynomial degree, 0 to 8
//   k       outlier limit in rms units (above 9: one pass, no rejection)
//   coef    out: the degree + 1 coefficients, constant first
double robust_polyfit(const double* x, const double* y, double* yfit, int first, int last, int degree,
            double k, double* coef);

// robust_polyfit over integer positions centred on the middle of first..last, divided
// by 1000 (same parameters, without x).
double robust_polyfit_centred(const double* y, double* yfit, int first, int last, int degree, double k,
             double* coef);

// Scratch of robust_spline_fit, kept by the caller so that a fit allocates only when a
// range needs more intervals than any before.
struct SplineWork {
  std::vector<double> band, rhs;
};

// Number of spline intervals robust_spline_fit uses over first..last: the range split
// into equal intervals of at most knot_gap positions.
int spline_intervals(int first, int last, double knot_gap);

// robust_spline_fit: robust cubic spline fit of y[first..last] at integer
// positions, knots knot_gap apart or less (equal intervals), with the passes
// of robust_polyfit (k: outlier limit in rms units, never below min_limit; above 9 one
// pass). NaN samples are left out; a light curvature penalty carries the
// curve straight across stretches without samples. Fills yfit over
// first..last and returns the last pass's rms (NaN, and yfit all 0, with
// fewer than two samples).
double robust_spline_fit(const double* y, double* yfit, int first, int last, double knot_gap, double k,
              double min_limit, SplineWork& work);

}  // namespace stavefix
