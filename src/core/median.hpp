// Medians (and other order statistics) of a small set of values, written
// once. Each works in place on the caller's values (std::nth_element: the
// range is reordered, nothing is allocated), so a hot loop may call it on its
// own scratch.
#pragma once

#include <algorithm>
#include <iterator>

namespace stavefix {

/// nth_smallest: the value at index k of [first, last) in ascending order
/// (0 <= k < last - first); the range is reordered around it.
/// NaN must be left out beforehand (no order holds with it). Of values that
/// compare equal (+0 and -0 among them) any one may come out.
template <class It>
typename std::iterator_traits<It>::value_type nth_smallest(
    It first, It last, typename std::iterator_traits<It>::difference_type k) {
  std::nth_element(first, first + k, last);
  return first[k];
}

/// upper_median: the middle value of the non-empty [first, last); for an
/// even count the upper of the two middle values (index n / 2 ascending),
/// so it is always one of the values, in their own type. Reordered; NaN
/// left out beforehand, as for nth_smallest.
template <class It>
typename std::iterator_traits<It>::value_type upper_median(It first, It last) {
  return nth_smallest(first, last, (last - first) / 2);
}

/// averaged_median: the middle value of the non-empty [first, last); for an
/// even count the mean of the two middle values, (upper + lower) / 2 in
/// double. Reordered; NaN left out beforehand, as for nth_smallest.
template <class It>
double averaged_median(It first, It last) {
  const auto n = last - first;
  const double upper = nth_smallest(first, last, n / 2);
  if (n % 2 == 1) return upper;
  const double lower = *std::max_element(first, first + n / 2);
  return (upper + lower) / 2;
}

}  // namespace stavefix
