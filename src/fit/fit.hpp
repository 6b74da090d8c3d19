// Matrix inversion and the robust least-squares polynomial fits used by the
// stave tracker (prediction) and the stave finisher (smoothing).
#pragma once

namespace stavefix {

// Inverts the leading n x n block of a (9 doubles per row) into b. Returns 0;
// a matrix without a usable pivot ends the run ("No inverse matrix ...").
int sweep(const double a[9][9], double b[9][9], int n);

// lsft ("least-squares fit"): robust polynomial fit of samples first..last,
// up to three passes that leave out outliers; returns the last pass's rms.
//   x       sample positions (NaN: sample left out)
//   y       sample values (NaN: sample left out)
//   yfit    out: the fitted curve at every position first..last
//   first   first sample index
//   last    last sample index
//   degree  polynomial degree, 0 to 8
//   k       outlier limit in rms units (above 9: one pass, no rejection)
//   coef    out: the degree + 1 coefficients, constant first
double lsft(const double* x, const double* y, double* yfit, int first, int last, int degree,
            double k, double* coef);

// lsft over integer positions centred on the middle of first..last, divided
// by 1000 (same parameters, without x).
double lsfit(const double* y, double* yfit, int first, int last, int degree, double k,
             double* coef);

}  // namespace stavefix
