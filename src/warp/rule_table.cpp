// Finding the first configuration rule that holds for a sub-cell's corner cells:
// the ordered scan, and the precomputed lookup on the corner-cell pattern.
#include "warp/rule_table.hpp"

namespace stavefix {

int find_rule_scan(const int row[4], const int col[4]) {
  for (int n = 0; n < NRULES; ++n)
    if (rules_detail::holds(rule_book.rule[n], row, col)) return n;
  return -1;
}

}  // namespace stavefix
