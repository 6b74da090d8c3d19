// Percentiles of a histogram of darkness: 256 bins, bin b counting the
// samples from b up to b + 1 (0..255; NaN samples are never counted).
#pragma once

namespace stavefix {

/// histogram_bin: the first bin whose count takes the running total of
/// hist[0..256) past target (cumulative count > target); *below: the count
/// in the bins before it. 256 when no bin does (the total is at most
/// target: an empty histogram, or target at or past the total).
inline int histogram_bin(const int* hist, double target, int* below) {
  int cum = 0;
  for (int b = 0; b < 256; ++b) {
    if (cum + hist[b] > target) {
      *below = cum;
      return b;
    }
    cum += hist[b];
  }
  *below = cum;
  return 256;
}

/// histogram_percentile: the darkness below which `share` of the n samples
/// counted in hist[0..256) lie, linear within its bin: bin b plus the part
/// of its count still needed, (share * n - below) / hist[b]. 255 when no bin
/// reaches share * n (n == 0, share >= 1).
inline double histogram_percentile(const int* hist, int n, double share) {
  const double target = share * n;
  int below = 0;
  const int b = histogram_bin(hist, target, &below);
  return b < 256 ? b + (target - below) / hist[b] : 255.0;
}

}  // namespace stavefix
