// The configuration rules that split a sub-cell among the output cells of its
// corners, compiled from their written form, and the lookup of the first rule.
#pragma once

#include <cstdint>

namespace stavefix {

// Corner indices: the order of the slots, the corner cells and the reports.
enum Corner : std::uint8_t { BR = 0, BL = 1, TL = 2, TR = 3 };

// One term of a slot formula: the total area, another slot, or a primitive
// call on corners p[0..3] (as many as the primitive takes) with its type.
enum class TermKind : std::uint8_t { area, slot, tr1, tr2, rc1, rc2 };
struct Term {
  TermKind kind;
  std::uint8_t p[4];
  std::uint8_t type;
};

// s(slot)[move] = term[0] - term[1] - ... evaluated left to right.
struct SlotFormula {
  std::uint8_t slot;
  std::int8_t dr, dc;  // target moved from the corner's cell
  std::uint8_t nterm;
  Term term[4];
};

// A case: its test on cross(p, q), then its formulas in dependency order, so
// that a formula naming another slot of the case comes after it.
enum class CaseTest : std::uint8_t { always, cross_lt, cross_gt };
struct RuleCase {
  CaseTest test;
  std::uint8_t p, q;
  std::uint8_t nslot;
  SlotFormula slot[4];
};

// One relation between the rows (or columns) of two corners' cells.
struct Relation {
  bool rows;
  std::uint8_t a;
  char op;  // '=', '<' or '>'
  std::uint8_t b;
};

struct Rule {
  std::uint8_t number;  // 1 to 52, the order in which rules are tried
  std::uint8_t nrel;
  Relation rel[8];
  std::uint8_t ncase;
  RuleCase cases[3];
};

constexpr int NRULES = 52;
constexpr std::uint8_t NO_RULE = 0xff;

// The compiled rules, and for every 8-bit corner pattern (bit k: row of corner
// k above the lowest row; bit 4 + k: column of corner k right of the leftmost)
// the index of the first rule that holds, or NO_RULE.
struct RuleBook {
  Rule rule[NRULES];
  std::uint8_t first[256];
};

extern const RuleBook rule_book;

/// True when every corner-cell relation of the rule holds.
bool rule_holds(const Rule& r, const int row[4], const int col[4]);

/// Index of the first rule that holds, trying them in order; -1 if none.
int find_rule_scan(const int row[4], const int col[4]);

/// Index of the first rule that holds: the precomputed pattern lookup when rows
/// and columns each span at most two cells, else the ordered scan; -1 if none.
int find_rule(const int row[4], const int col[4]);

}  // namespace stavefix
