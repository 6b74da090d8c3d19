// Matrix inversion and the robust least-squares polynomial fits used by the
// stave tracker (prediction) and the stave finisher (smoothing).
#pragma once

namespace stavefix {

// Inverts the leading n x n block of a (9 doubles per row) into b. Returns 0;
// a matrix without a usable pivot ends the run ("No inverse matrix ...").
int sweep(const double a[9][9], double b[9][9], int n);

// Robust fit of degree `degree` to samples first..last; see fit/lsft.cpp.
double lsft(const double* x, const double* y, double* yfit, int first, int last, int degree,
            double k, double* coef);

// lsft over integer positions centred on the middle of first..last, divided by 1000.
double lsfit(const double* y, double* yfit, int first, int last, int degree, double k,
             double* coef);

}  // namespace stavefix
