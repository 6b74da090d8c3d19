// The 52 configuration rules in their written form, compiled at build time into
// rule_book, and the lookup of the first rule that holds for the corner cells.
#pragma once

#include <cstdint>
#include <string_view>

namespace stavefix {

// Corner indices: the order of the slots, the corner cells and the reports.
enum Corner : std::uint8_t { BR = 0, BL = 1, TL = 2, TR = 3 };

// One term of a slot formula: the total area, another slot, or a primitive
// call on corners p[0..3] (as many as the primitive takes) with its type.
enum class TermKind : std::uint8_t { area, slot, tr1, tr2, rc1, rc2 };
// Which fields count depends on kind. For slot, p[0] is the corner whose slot value is read. For
// tr1, tr2, rc1 and rc2, p holds 3, 2, 3 or 4 corner indices into the sub-cell's coordinates. type
// is 1 (V) or 2 (H) for tr1, 1 to 4 for rc2, and otherwise left at zero. parse_term
// value-initialises the term, so unused entries are zero.
struct Term {
  TermKind kind;
  std::uint8_t p[4];
  std::uint8_t type;
};

// s(slot)[move] = term[0] - term[1] - ... evaluated left to right.
struct SlotFormula {
  // The corner whose slot the formula sets; rule_eval stores the result in c.s[slot].
  std::uint8_t slot;
  // Each is -1, 0 or +1, and parse_slots sets at most one of them because a bracket holds a single
  // move. rule_eval writes trow or tcol only when its move is nonzero.
  std::int8_t dr, dc;  // target moved from the corner's cell
  // 1 to 4: parse_slots throws on a fifth term.
  std::uint8_t nterm;
  Term term[4];
};

// A case: its test on cross(p, q), then its formulas in dependency order, so
// that a formula naming another slot of the case comes after it.
enum class CaseTest : std::uint8_t { always, cross_lt, cross_gt };
// A case whose test is always leaves p and q at zero. For the others, rule_eval computes x[p]*y[q]
// - x[q]*y[p] and compares it strictly, so a cross product of exactly zero fails the test and
// falls through to the next case.
struct RuleCase {
  CaseTest test;
  std::uint8_t p, q;
  // The number of formulas after reordering, at most four. Each corner's slot is set at most once
  // per case.
  std::uint8_t nslot;
  SlotFormula slot[4];
};

// One relation between the rows (or columns) of two corners' cells.
struct Relation {
  // true compares the two corners' row indices, false their column indices.
  bool rows;
  std::uint8_t a;
  // The relation is v[a] op v[b]. A written chain such as BR=BL=TL becomes the consecutive pairs
  // (BR, BL) and (BL, TL).
  char op;  // '=', '<' or '>'
  std::uint8_t b;
};

struct Rule {
  // compile requires rule lines in order 1, 2, 3, ..., so number is always the index plus one.
  // That matches the c.rule = N + 1 that rule_eval stores.
  std::uint8_t number;  // 1 to 52, the order in which rules are tried
  // At most 8: parse_cells throws before writing a ninth relation.
  std::uint8_t nrel;
  Relation rel[8];
  // 1 to 3, and compile requires the last case's test to be always.
  std::uint8_t ncase;
  RuleCase cases[3];
};

// Must equal the count of nonzero rule numbers in kTable; compile throws when they differ.
constexpr int NRULES = 52;
// Lies outside the indices 0 to 51, so it can share the uint8_t entries of first with them.
constexpr std::uint8_t NO_RULE = 0xff;

// The compiled rules, and for every 8-bit corner pattern (bit k: row of corner
// k above the lowest row; bit 4 + k: column of corner k right of the leftmost)
// the index of the first rule that holds, or NO_RULE.
struct RuleBook {
  Rule rule[NRULES];
  // Indexed by the pattern built in find_rule, so that lookup and compile must use the same bit
  // layout.
  std::uint8_t first[256];
};


namespace rules_detail {

// One line of the written table; rule 0 continues the rule above with another case.
// "-" for the case means the rule has one case; "otherwise" takes all that is left.
struct TableLine {
  // A nonzero number must be one more than the previous rule's; 0 adds a case to the rule above.
  int rule;
  // Empty on continuation lines: compile throws if a line numbered 0 has any text here.
  const char* cells;
  const char* when;
  const char* slots;
};

// Slot formulas use the primitives on the corners' coordinates relative to the
// grid point: tr1(P; Q, R; V|H), tr2(P, Q), rc1(P; Q, R), rc2(P, Q, R, S; type).
// s(P)[r-1], [r+1], [c-1], [c+1] move a slot's target from its corner's cell.
constexpr TableLine kTable[] = {
    // #  corner cells, case,
    //    slot areas
    { 1, "rows BR=BL=TL=TR; cols BR=BL=TL=TR", "-",
     "s(BR) = A"},
    { 2, "rows BR=BL=TL=TR; cols BR=BL=TL", "-",
     "s(TR) = tr1(TR; BR, TL; V); s(BR) = A - s(TR)"},
    { 3, "rows BR=BL=TL; cols BR=BL=TL=TR", "-",
     "s(TR) = tr1(TR; TL, BR; H); s(BR) = A - s(TR)"},
    { 4, "rows BR=BL=TL; cols BR=BL=TL", "cross(TL,TR) < 0",
     "s(TR) = tr1(TR; TL, BR; H); s(BR)[c+1] = tr2(TR, BR) - tr2(TL, TR); s(BL) = A - s(BR) - s(TR)"},
    { 0, "", "otherwise, cross(TR,BR) < 0",
     "s(TL)[r-1] = tr2(TL, TR) - tr2(TR, BR); s(TR) = tr1(TR; BR, TL; V); s(BL) = A - s(TL) - s(TR)"},
    { 0, "", "otherwise",
     "s(TL)[r-1] = tr2(TL, TR); s(TR) = rc1(TR; TL, BR); s(BR)[c+1] = tr2(TR, BR); s(BL) = A - s(BR) - s(TL) - s(TR)"},
    { 5, "rows BR=BL=TL=TR; cols BR=BL=TR", "-",
     "s(TL) = tr1(TL; BL, TR; V); s(BR) = A - s(TL)"},
    { 6, "rows BR=BL=TR; cols BR=BL=TL=TR", "-",
     "s(TL) = tr1(TL; TR, BL; H); s(BR) = A - s(TL)"},
    { 7, "rows BR=BL=TR; cols BR=BL=TR", "cross(BL,TL) < 0",
     "s(TL) = tr1(TL; BL, TR; V); s(TR)[r-1] = tr2(TL, TR) - tr2(BL, TL); s(BR) = A - s(TL) - s(TR)"},
    { 0, "", "otherwise, cross(TL,TR) < 0",
     "s(TL) = tr1(TL; TR, BL; H); s(BR) = A - s(BL) - s(TL); s(BL)[c-1] = tr2(BL, TL) - tr2(TL, TR)"},
    { 0, "", "otherwise",
     "s(TL) = rc1(TL; TR, BL); s(TR)[r-1] = tr2(TL, TR); s(BR) = A - s(BL) - s(TL) - s(TR); s(BL)[c-1] = tr2(BL, TL)"},
    { 8, "rows BR=BL=TL=TR; cols BR=TL=TR", "-",
     "s(BR) = A - s(BL); s(BL) = tr1(BL; TL, BR; V)"},
    { 9, "rows BR=TL=TR; cols BR=BL=TL=TR", "-",
     "s(BR) = A - s(BL); s(BL) = tr1(BL; BR, TL; H)"},
    {10, "rows BR=TL=TR; cols BR=TL=TR", "cross(BR,BL) < 0",
     "s(TL)[c-1] = tr2(BL, TL) - tr2(BR, BL); s(TR) = A - s(BL) - s(TL); s(BL) = tr1(BL; BR, TL; H)"},
    { 0, "", "otherwise, cross(BL,TL) < 0",
     "s(TR) = A - s(BR) - s(BL); s(BR)[r+1] = tr2(BR, BL) - tr2(BL, TL); s(BL) = tr1(BL; TL, BR; V)"},
    { 0, "", "otherwise",
     "s(TL)[c-1] = tr2(BL, TL); s(TR) = A - s(BR) - s(BL) - s(TL); s(BR)[r+1] = tr2(BR, BL); s(BL) = rc1(BL; BR, TL)"},
    {11, "rows BR=BL=TL=TR; cols BL=TL=TR", "-",
     "s(BR) = tr1(BR; TR, BL; V); s(BL) = A - s(BR)"},
    {12, "rows BL=TL=TR; cols BR=BL=TL=TR", "-",
     "s(BR) = tr1(BR; BL, TR; H); s(BL) = A - s(BR)"},
    {13, "rows BL=TL=TR; cols BL=TL=TR", "cross(TR,BR) < 0",
     "s(TL) = A - s(BR) - s(BL); s(BR) = tr1(BR; TR, BL; V); s(BL)[r+1] = tr2(BR, BL) - tr2(TR, BR)"},
    { 0, "", "otherwise, cross(BR,BL) < 0",
     "s(TL) = A - s(BR) - s(TR); s(TR)[c+1] = tr2(TR, BR) - tr2(BR, BL); s(BR) = tr1(BR; BL, TR; H)"},
    { 0, "", "otherwise",
     "s(TL) = A - s(BR) - s(BL) - s(TR); s(TR)[c+1] = tr2(TR, BR); s(BR) = rc1(BR; BL, TR); s(BL)[r+1] = tr2(BR, BL)"},
    {14, "rows BR=BL=TL=TR; cols BR=TR, BL=TL", "-",
     "s(TL) = rc2(BR, BL, TL, TR; 3); s(BR) = rc2(BR, BL, TL, TR; 1)"},
    {15, "rows BR=TR, BL=TL, BL<TR; cols BR=BL=TL=TR", "-",
     "s(TL) = rc2(TR, BR, BL, TL; 4); s(BR) = rc2(TR, BR, BL, TL; 2)"},
    {16, "rows BR=TR, BL=TL, BL<TR; cols BR=TR, BL=TL", "cross(BR,BL) < 0",
     "s(TL) = rc2(BR, BL, TL, TR; 3); s(TR)[r-1] = tr2(TL, TR) - tr2(BR, BL); s(BR) = rc2(TR, BR, BL, TL; 2)"},
    { 0, "", "otherwise, cross(TL,TR) < 0",
     "s(TL) = rc2(TR, BR, BL, TL; 4); s(BR) = rc2(BR, BL, TL, TR; 1); s(BL)[r+1] = tr2(BR, BL) - tr2(TL, TR)"},
    { 0, "", "otherwise",
     "s(TL) = rc2(BR, BL, TL, TR; 3) - s(BL); s(TR)[r-1] = tr2(TL, TR); s(BR) = rc2(BR, BL, TL, TR; 1) - s(TR); s(BL)[r+1] = tr2(BR, BL)"},
    {17, "rows BR=TR, BL=TL, BR<TL; cols BR=BL=TL=TR", "-",
     "s(TR) = rc2(BL, TL, TR, BR; 4); s(BL) = rc2(BL, TL, TR, BR; 2)"},
    {18, "rows BR=TR, BL=TL, BR<TL; cols BR=TR, BL=TL", "cross(BR,BL) < 0",
     "s(TL)[r-1] = tr2(TL, TR) - tr2(BR, BL); s(TR) = rc2(BR, BL, TL, TR; 1); s(BL) = rc2(BL, TL, TR, BR; 2)"},
    { 0, "", "otherwise, cross(TL,TR) < 0",
     "s(TR) = rc2(BL, TL, TR, BR; 4); s(BR)[r+1] = tr2(BR, BL) - tr2(TL, TR); s(BL) = rc2(BR, BL, TL, TR; 3)"},
    { 0, "", "otherwise",
     "s(TL)[r-1] = tr2(TL, TR); s(TR) = rc2(BR, BL, TL, TR; 1) - s(BR); s(BR)[r+1] = tr2(BR, BL); s(BL) = rc2(BR, BL, TL, TR; 3) - s(TL)"},
    {19, "rows BR=BL, TL=TR; cols BR=BL=TL=TR", "-",
     "s(TR) = rc2(BR, BL, TL, TR; 4); s(BL) = rc2(BR, BL, TL, TR; 2)"},
    {20, "rows BR=BL=TL=TR; cols BR=BL, TL=TR, TR<BL", "-",
     "s(TL) = rc2(BL, TL, TR, BR; 3); s(BR) = rc2(BL, TL, TR, BR; 1)"},
    {21, "rows BR=BL, TL=TR; cols BR=BL, TL=TR, TR<BL", "cross(BL,TL) < 0",
     "s(TL) = rc2(BL, TL, TR, BR; 3); s(TR)[c+1] = tr2(TR, BR) - tr2(BL, TL); s(BR) = rc2(BR, BL, TL, TR; 2)"},
    { 0, "", "otherwise, cross(TR,BR) < 0",
     "s(TL) = rc2(BR, BL, TL, TR; 4); s(BR) = rc2(BL, TL, TR, BR; 1); s(BL)[c-1] = tr2(BL, TL) - tr2(TR, BR)"},
    { 0, "", "otherwise",
     "s(TL) = rc2(BR, BL, TL, TR; 4) - s(TR); s(TR)[c+1] = tr2(TR, BR); s(BR) = rc2(BR, BL, TL, TR; 2) - s(BL); s(BL)[c-1] = tr2(BL, TL)"},
    {22, "rows BR=BL=TL=TR; cols BR=BL, TL=TR, BR<TL", "-",
     "s(TR) = rc2(TR, BR, BL, TL; 1); s(BL) = rc2(TR, BR, BL, TL; 3)"},
    {23, "rows BR=BL, TL=TR; cols BR=BL, TL=TR, BR<TL", "cross(BL,TL) < 0",
     "s(TR) = rc2(BR, BL, TL, TR; 4); s(BR)[c+1] = tr2(TR, BR) - tr2(BL, TL); s(BL) = rc2(TR, BR, BL, TL; 3)"},
    { 0, "", "otherwise, cross(TR,BR) < 0",
     "s(TL)[c-1] = tr2(BL, TL) - tr2(TR, BR); s(TR) = rc2(TR, BR, BL, TL; 1); s(BL) = rc2(BR, BL, TL, TR; 2)"},
    { 0, "", "otherwise",
     "s(TL)[c-1] = tr2(BL, TL); s(TR) = rc2(BR, BL, TL, TR; 4) - s(TL); s(BR)[c+1] = tr2(TR, BR); s(BL) = rc2(BR, BL, TL, TR; 2) - s(BR)"},
    {24, "rows BR=BL, TL=TR; cols BR=BL=TR", "cross(BL,TL) > 0",
     "s(TL) = rc1(TL; TR, BL); s(TR) = rc1(TR; TL, BR); s(BR) = rc2(BR, BL, TL, TR; 2) - s(BL); s(BL)[c-1] = tr2(BL, TL)"},
    { 0, "", "otherwise",
     "s(TL) = tr1(TL; BL, TR; V); s(TR) = rc2(BR, BL, TL, TR; 4) - s(TL); s(BR) = rc2(BR, BL, TL, TR; 2)"},
    {25, "rows BR=BL=TL; cols BR=BL=TR", "cross(TL,TR) > 0",
     "s(TL)[r-1] = tr2(TL, TR); s(TR) = rc1(TR; TL, BR); s(BR) = A - s(BL) - s(TL) - s(TR); s(BL)[c-1] = rc1(TL; BL, TR)"},
    { 0, "", "otherwise",
     "s(TL) = tr1(TL; BL, TR; V); s(TR) = tr1(TR; TL, BR; H); s(BR) = A - s(TL) - s(TR)"},
    {26, "rows BR=BL=TL; cols BR=BL, TL=TR, TR<BL", "cross(TR,BR) > 0",
     "s(TL)[r-1] = rc1(TR; BR, TL); s(TR)[c+1] = tr2(TR, BR); s(BR) = rc2(BL, TL, TR, BR; 1) - s(TR); s(BL)[c-1] = rc1(TL; BL, TR)"},
    { 0, "", "otherwise",
     "s(TL) = rc1(TL; BL, TR) - tr2(TR, BR); s(TR) = tr1(TR; TL, BR; H); s(BR) = rc2(BL, TL, TR, BR; 1)"},
    {27, "rows BR=BL, TL=TR; cols BR=BL=TL", "cross(TR,BR) > 0",
     "s(TL) = rc1(TL; TR, BL); s(TR) = rc1(TR; TL, BR); s(BR)[c+1] = tr2(TR, BR); s(BL) = rc2(BR, BL, TL, TR; 2) - s(BR)"},
    { 0, "", "otherwise",
     "s(TL) = rc1(TL; TR, BL) - tr2(TR, BR); s(TR) = tr1(TR; BR, TL; V); s(BL) = rc2(BR, BL, TL, TR; 2)"},
    {28, "rows BR=BL=TR; cols BR=BL=TL", "cross(TL,TR) > 0",
     "s(TL) = rc1(TL; TR, BL); s(TR)[r-1] = tr2(TL, TR); s(BR)[c+1] = rc1(TR; BR, TL); s(BL) = A - s(BR) - s(TL) - s(TR)"},
    { 0, "", "otherwise",
     "s(TL) = tr1(TL; TR, BL; H); s(TR) = tr1(TR; BR, TL; V); s(BL) = A - s(TL) - s(TR)"},
    {29, "rows BR=BL=TR; cols BR=BL, TL=TR, TL>BR", "cross(BL,TL) > 0",
     "s(TL)[c-1] = tr2(BL, TL); s(TR)[r-1] = rc1(TL; BL, TR); s(BR)[c+1] = rc1(TR; BR, TL); s(BL) = rc2(TR, BR, BL, TL; 3) - s(TL)"},
    { 0, "", "otherwise",
     "s(TL) = tr1(TL; TR, BL; H); s(TR) = rc1(TR; BR, TL) - tr2(BL, TL); s(BL) = rc2(TR, BR, BL, TL; 3)"},
    {30, "rows BR=BL=TL; cols BR=TR, BL=TL", "cross(TL,TR) > 0",
     "s(TL)[r-1] = tr2(TL, TR); s(TR) = rc1(TR; TL, BR); s(BR) = rc1(BR; BL, TR); s(BL) = rc2(BR, BL, TL, TR; 3) - s(TL)"},
    { 0, "", "otherwise",
     "s(TR) = tr1(TR; TL, BR; H); s(BR) = rc1(BR; BL, TR) - tr2(TL, TR); s(BL) = rc2(BR, BL, TL, TR; 3)"},
    {31, "rows BR=BL=TL; cols BL=TL=TR", "cross(TR,BR) > 0",
     "s(TL)[r-1] = rc1(TR; BR, TL); s(TR)[c+1] = tr2(TR, BR); s(BR) = rc1(BR; BL, TR); s(BL) = A - s(BR) - s(TL) - s(TR)"},
    { 0, "", "otherwise",
     "s(TR) = tr1(TR; TL, BR; H); s(BR) = tr1(BR; TR, BL; V); s(BL) = A - s(BR) - s(TR)"},
    {32, "rows BR=TR, BL=TL, BR<TL; cols BL=TL=TR", "cross(BR,BL) > 0",
     "s(TL)[r-1] = rc1(TR; BR, TL); s(TR)[c+1] = rc1(BR; TR, BL); s(BR)[r+1] = tr2(BR, BL); s(BL) = rc2(BL, TL, TR, BR; 2) - s(BR)"},
    { 0, "", "otherwise",
     "s(TR) = rc1(TR; BR, TL) - tr2(BR, BL); s(BR) = tr1(BR; TR, BL; V); s(BL) = rc2(BL, TL, TR, BR; 2)"},
    {33, "rows BL=TL=TR; cols BR=TR, BL=TL", "cross(BR,BL) > 0",
     "s(TL) = rc2(BR, BL, TL, TR; 3) - s(BL); s(TR) = rc1(TR; TL, BR); s(BR) = rc1(BR; BL, TR); s(BL)[r+1] = tr2(BR, BL)"},
    { 0, "", "otherwise",
     "s(TL) = rc2(BR, BL, TL, TR; 3); s(TR) = rc1(TR; TL, BR) - tr2(BR, BL); s(BR) = tr1(BR; BL, TR; H)"},
    {34, "rows BL=TL=TR; cols BR=BL=TL", "cross(TR,BR) > 0",
     "s(TL) = A - s(BR) - s(BL) - s(TR); s(TR) = rc1(TR; TL, BR); s(BR)[c+1] = tr2(TR, BR); s(BL)[r+1] = rc1(BR; TR, BL)"},
    { 0, "", "otherwise",
     "s(TL) = A - s(BR) - s(TR); s(TR) = tr1(TR; BR, TL; V); s(BR) = tr1(BR; BL, TR; H)"},
    {35, "rows BR=TR, BL=TL, TR>BL; cols BR=BL=TL", "cross(TL,TR) > 0",
     "s(TL) = rc2(TR, BR, BL, TL; 4) - s(TR); s(TR)[r-1] = tr2(TL, TR); s(BR)[c+1] = rc1(TR; BR, TL); s(BL)[r+1] = rc1(BR; TR, BL)"},
    { 0, "", "otherwise",
     "s(TL) = rc2(TR, BR, BL, TL; 4); s(TR) = tr1(TR; BR, TL; V); s(BR) = rc1(BR; TR, BL) - tr2(TL, TR)"},
    {36, "rows BR=BL, TL=TR; cols BL=TL=TR", "cross(TR,BR) > 0",
     "s(TL) = rc2(BR, BL, TL, TR; 4) - s(TR); s(TR)[c+1] = tr2(TR, BR); s(BR) = rc1(BR; BL, TR); s(BL) = rc1(BL; BR, TL)"},
    { 0, "", "otherwise",
     "s(TL) = rc2(BR, BL, TL, TR; 4); s(BR) = tr1(BR; TR, BL; V); s(BL) = rc1(BL; BR, TL) - tr2(TR, BR)"},
    {37, "rows BR=TL=TR; cols BL=TL=TR", "cross(BR,BL) > 0",
     "s(TL) = A - s(BR) - s(BL) - s(TR); s(TR)[c+1] = rc1(BR; TR, BL); s(BR)[r+1] = tr2(BR, BL); s(BL) = rc1(BL; BR, TL)"},
    { 0, "", "otherwise",
     "s(TL) = A - s(BR) - s(BL); s(BR) = tr1(BR; TR, BL; V); s(BL) = tr1(BL; BR, TL; H)"},
    {38, "rows BR=TL=TR; cols BR=BL, TL=TR, BL>TR", "cross(BL,TL) > 0",
     "s(TL) = rc2(BL, TL, TR, BR; 3) - s(BL); s(TR)[c+1] = rc1(BR; TR, BL); s(BR)[r+1] = rc1(BL; TL, BR); s(BL)[c-1] = tr2(BL, TL)"},
    { 0, "", "otherwise",
     "s(TL) = rc2(BL, TL, TR, BR; 3); s(BR) = rc1(BR; TR, BL) - tr2(BL, TL); s(BL) = tr1(BL; BR, TL; H)"},
    {39, "rows BR=BL, TL=TR; cols BR=TL=TR", "cross(BL,TL) > 0",
     "s(TL)[c-1] = tr2(BL, TL); s(TR) = rc2(BR, BL, TL, TR; 4) - s(TL); s(BR) = rc1(BR; BL, TR); s(BL) = rc1(BL; BR, TL)"},
    { 0, "", "otherwise",
     "s(TR) = rc2(BR, BL, TL, TR; 4); s(BR) = rc1(BR; BL, TR) - tr2(BL, TL); s(BL) = tr1(BL; TL, BR; V)"},
    {40, "rows BL=TL=TR; cols BR=TL=TR", "cross(BR,BL) > 0",
     "s(TL)[c-1] = rc1(BL; TL, BR); s(TR) = A - s(BR) - s(BL) - s(TL); s(BR) = rc1(BR; BL, TR); s(BL)[r+1] = tr2(BR, BL)"},
    { 0, "", "otherwise",
     "s(TR) = A - s(BR) - s(BL); s(BR) = tr1(BR; BL, TR; H); s(BL) = tr1(BL; TL, BR; V)"},
    {41, "rows BL=TL=TR; cols BR=BL, TL=TR, BR<TL", "cross(TR,BR) > 0",
     "s(TL)[c-1] = rc1(BL; TL, BR); s(TR) = rc2(TR, BR, BL, TL; 1) - s(BR); s(BR)[c+1] = tr2(TR, BR); s(BL)[r+1] = rc1(BR; TR, BL)"},
    { 0, "", "otherwise",
     "s(TR) = rc2(TR, BR, BL, TL; 1); s(BR) = tr1(BR; BL, TR; H); s(BL) = rc1(BL; TL, BR) - tr2(TR, BR)"},
    {42, "rows BR=TL=TR; cols BR=TR, BL=TL", "cross(BR,BL) > 0",
     "s(TL) = rc1(TL; TR, BL); s(TR) = rc2(BR, BL, TL, TR; 1) - s(BR); s(BR)[r+1] = tr2(BR, BL); s(BL) = rc1(BL; BR, TL)"},
    { 0, "", "otherwise",
     "s(TL) = rc1(TL; TR, BL) - tr2(BR, BL); s(TR) = rc2(BR, BL, TL, TR; 1); s(BL) = tr1(BL; BR, TL; H)"},
    {43, "rows BR=TL=TR; cols BR=BL=TR", "cross(BL,TL) > 0",
     "s(TL) = rc1(TL; TR, BL); s(TR) = A - s(BR) - s(BL) - s(TL); s(BR)[r+1] = rc1(BL; TL, BR); s(BL)[c-1] = tr2(BL, TL)"},
    { 0, "", "otherwise",
     "s(TL) = tr1(TL; BL, TR; V); s(TR) = A - s(BL) - s(TL); s(BL) = tr1(BL; BR, TL; H)"},
    {44, "rows BR=TR, BL=TL, TL>BR; cols BR=BL=TR", "cross(TL,TR) > 0",
     "s(TL)[r-1] = tr2(TL, TR); s(TR) = rc2(BL, TL, TR, BR; 4) - s(TL); s(BR)[r+1] = rc1(BL; TL, BR); s(BL)[c-1] = rc1(TL; BL, TR)"},
    { 0, "", "otherwise",
     "s(TL) = tr1(TL; BL, TR; V); s(TR) = rc2(BL, TL, TR, BR; 4); s(BL) = rc1(BL; TL, BR) - tr2(TL, TR)"},
    {45, "rows BR=BL=TR; cols BR=TR, BL=TL", "cross(TL,TR) > 0",
     "s(TL) = rc1(TL; TR, BL); s(TR)[r-1] = tr2(TL, TR); s(BR) = rc2(BR, BL, TL, TR; 1) - s(TR); s(BL) = rc1(BL; BR, TL)"},
    { 0, "", "otherwise",
     "s(TL) = tr1(TL; TR, BL; H); s(BR) = rc2(BR, BL, TL, TR; 1); s(BL) = rc1(BL; BR, TL) - tr2(TL, TR)"},
    {46, "rows BR=BL=TR; cols BR=TL=TR", "cross(BL,TL) > 0",
     "s(TL)[c-1] = tr2(BL, TL); s(TR)[r-1] = rc1(TL; BL, TR); s(BR) = A - s(BL) - s(TL) - s(TR); s(BL) = rc1(BL; BR, TL)"},
    { 0, "", "otherwise",
     "s(TL) = tr1(TL; TR, BL; H); s(BR) = A - s(BL) - s(TL); s(BL) = tr1(BL; TL, BR; V)"},
    {47, "rows BR=TR, BL=TL, BL<TR; cols BR=TL=TR", "cross(BR,BL) > 0",
     "s(TL)[c-1] = rc1(BL; TL, BR); s(TR)[r-1] = rc1(TL; BL, TR); s(BR) = rc2(TR, BR, BL, TL; 2) - s(BL); s(BL)[r+1] = tr2(BR, BL)"},
    { 0, "", "otherwise",
     "s(TL) = rc1(TL; BL, TR) - tr2(BR, BL); s(BR) = rc2(TR, BR, BL, TL; 2); s(BL) = tr1(BL; TL, BR; V)"},
    {48, "rows BR=BL=TL; cols BR=TL=TR", "-",
     "s(TR) = tr1(TR; TL, BR; H); s(BR) = A - s(BL) - s(TR); s(BL) = tr1(BL; TL, BR; V)"},
    {49, "rows BR=TL=TR; cols BR=BL=TL", "-",
     "s(TL) = A - s(BL) - s(TR); s(TR) = tr1(TR; BR, TL; V); s(BL) = tr1(BL; BR, TL; H)"},
    {50, "rows BR=BL=TR; cols BL=TL=TR", "-",
     "s(TL) = tr1(TL; TR, BL; H); s(BR) = tr1(BR; TR, BL; V); s(BL) = A - s(BR) - s(TL)"},
    {51, "rows BL=TL=TR; cols BR=BL=TR", "-",
     "s(TL) = tr1(TL; BL, TR; V); s(TR) = A - s(BR) - s(TL); s(BR) = tr1(BR; BL, TR; H)"},
    {52, "rows BR=BL, TL=TR; cols BR=TR, BL=TL", "-",
     "s(TL) = rc1(TL; TR, BL); s(TR) = rc1(TR; TL, BR); s(BR) = rc1(BR; BL, TR); s(BL) = rc1(BL; BR, TL)"},
};

// A read position in one text of the table; any mistake in the text stops the
// build, because the table is compiled in a constant expression.
struct Cursor {
  // The text being read and the index of the next unread character.
  std::string_view s;
  std::size_t i = 0;

  // Only spaces are skipped; any other whitespace counts as text and fails the match that follows.
  constexpr void skip() {
    while (i < s.size() && s[i] == ' ') ++i;
  }
  // substr clamps at the end of the text, so a token longer than what is left simply fails to
  // match. On failure, only the leading spaces have been consumed.
  constexpr bool eat(std::string_view t) {
    skip();
    if (s.substr(i, t.size()) != t) return false;
    i += t.size();
    return true;
  }
  // A throw reached during constant evaluation makes compile() non-constant, so the initialiser of
  // rule_book fails to compile.
  constexpr void expect(std::string_view t) {
    if (!eat(t)) throw "rule table: unexpected text";
  }
  // True once only spaces remain.
  constexpr bool done() {
    skip();
    return i == s.size();
  }
  // The four names are distinct two-letter tokens, so the order of the tries does not matter.
  constexpr std::uint8_t corner() {
    if (eat("BR")) return BR;
    if (eat("BL")) return BL;
    if (eat("TL")) return TL;
    if (eat("TR")) return TR;
    throw "rule table: corner name expected";
  }
};

/// Reads "rows CHAINS; cols CHAINS" into the rule's relations.
constexpr void parse_cells(std::string_view text, Rule& r) {
  // Example: "rows BR=TR, BL=TL, BL<TR; cols ..." gives the row relations BR=TR, BL=TL and BL<TR.
  // A comma starts a new chain with a fresh first corner.
  Cursor c{text};
  for (int axis = 0; axis < 2; ++axis) {
    // The second axis must follow the first after "; ". Rows always come first.
    c.expect(axis == 0 ? "rows" : "; cols");
    do {
      std::uint8_t a = c.corner();
      // Each operator links the previous corner to the next one, then the next one becomes the
      // left side.
      for (;;) {
        char op = 0;
        if (c.eat("=")) op = '=';
        else if (c.eat("<")) op = '<';
        else if (c.eat(">")) op = '>';
        else break;
        const std::uint8_t b = c.corner();
        // Checked before writing, so rel[8] is never indexed.
        if (r.nrel == 8) throw "rule table: too many relations";
        r.rel[r.nrel++] = Relation{axis == 0, a, op, b};
        a = b;
      }
    } while (c.eat(","));
  }
  // Catches text after the last chain, such as a third axis or a stray word.
  if (!c.done()) throw "rule table: trailing text in corner cells";
}

/// Reads the case column: "-", "otherwise", "[otherwise, ]cross(P,Q) < 0" or "> 0".
constexpr void parse_when(std::string_view text, RuleCase& k) {
  Cursor c{text};
  // "otherwise" alone means always. When more text follows it, eat has already moved past
  // "otherwise", and the else branch reads ", cross(...)". A bare "cross(...)" fails both eats,
  // and only spaces are consumed.
  if (c.eat("-") || (c.eat("otherwise") && c.done())) {
    k.test = CaseTest::always;
  } else {
    // Optional, so the same branch reads "cross(P,Q) < 0" with or without "otherwise, " in front.
    c.eat(",");
    c.expect("cross(");
    k.p = c.corner();
    c.expect(",");
    k.q = c.corner();
    c.expect(")");
    // eat skips the space before the sign, then the space before 0.
    if (c.eat("<")) k.test = CaseTest::cross_lt;
    else if (c.eat(">")) k.test = CaseTest::cross_gt;
    else throw "rule table: < or > expected";
    // Only the single character 0 is accepted. Text such as "0.5" leaves ".5", and the trailing
    // check below throws.
    c.expect("0");
  }
  if (!c.done()) throw "rule table: trailing text in case";
}

/// Reads one term of a slot formula.
constexpr Term parse_term(Cursor& c) {
  // Value-initialised, so corners and type that a primitive does not take stay zero.
  Term t{};
  // No other term starts with A, so checking it first cannot cut another term short.
  if (c.eat("A")) {
    t.kind = TermKind::area;
  } else if (c.eat("s(")) {
    t.kind = TermKind::slot;
    t.p[0] = c.corner();
    c.expect(")");
  } else if (c.eat("tr1(")) {
    t.kind = TermKind::tr1;
    t.p[0] = c.corner();
    c.expect(";");
    t.p[1] = c.corner();
    c.expect(",");
    t.p[2] = c.corner();
    c.expect(";");
    // The 1 for V and 2 for H are what rule_eval passes to tr1 as its type.
    if (c.eat("V")) t.type = 1;
    else if (c.eat("H")) t.type = 2;
    else throw "rule table: V or H expected";
    c.expect(")");
  } else if (c.eat("tr2(")) {
    t.kind = TermKind::tr2;
    t.p[0] = c.corner();
    c.expect(",");
    t.p[1] = c.corner();
    c.expect(")");
  } else if (c.eat("rc1(")) {
    t.kind = TermKind::rc1;
    t.p[0] = c.corner();
    c.expect(";");
    t.p[1] = c.corner();
    c.expect(",");
    t.p[2] = c.corner();
    c.expect(")");
  } else if (c.eat("rc2(")) {
    t.kind = TermKind::rc2;
    t.p[0] = c.corner();
    for (int n = 1; n < 4; ++n) {
      c.expect(",");
      t.p[n] = c.corner();
    }
    c.expect(";");
    c.skip();
    // A single digit is read by hand, with the bounds checked before indexing. Anything outside 1
    // to 4, or the end of the text, throws.
    if (c.i >= c.s.size() || c.s[c.i] < '1' || c.s[c.i] > '4') throw "rule table: rc2 type";
    t.type = static_cast<std::uint8_t>(c.s[c.i++] - '0');
    c.expect(")");
  } else {
    throw "rule table: term expected";
  }
  return t;
}

/// Reads the slot formulas of a case and puts them in dependency order.
constexpr void parse_slots(std::string_view text, RuleCase& k) {
  Cursor c{text};
  // Zero-initialised, so dr, dc and nterm start at 0 for every formula.
  SlotFormula written[4]{};
  int n = 0;
  do {
    // Checked before the increment, so written[4] is never touched.
    if (n == 4) throw "rule table: more than four slots";
    SlotFormula& f = written[n++];
    c.expect("s(");
    f.slot = c.corner();
    c.expect(")");
    // An optional one-step move of the target, written as r-1, r+1, c-1 or c+1.
    if (c.eat("[")) {
      if (c.eat("r-1")) f.dr = -1;
      else if (c.eat("r+1")) f.dr = 1;
      else if (c.eat("c-1")) f.dc = -1;
      else if (c.eat("c+1")) f.dc = 1;
      else throw "rule table: bad target move";
      c.expect("]");
    }
    c.expect("=");
    // Only subtraction is written. For example, "A - s(BR) - s(TR)" becomes three terms, which
    // rule_eval evaluates as (A - s(BR)) - s(TR).
    do {
      if (f.nterm == 4) throw "rule table: more than four terms";
      f.term[f.nterm++] = parse_term(c);
    } while (c.eat("-"));
  } while (c.eat(";"));
  if (!c.done()) throw "rule table: trailing text in slot areas";

  // rule_eval writes c.s[slot] once per formula, so two formulas for one corner would leave only
  // the later value.
  bool set[4] = {false, false, false, false};
  for (int a = 0; a < n; ++a) {
    if (set[written[a].slot]) throw "rule table: slot set twice";
    set[written[a].slot] = true;
  }
  // A slot named but not set in the case could never be placed, so the loop below would report it
  // as circular. This check gives that case its own message.
  for (int a = 0; a < n; ++a)
    for (int t = 0; t < written[a].nterm; ++t)
      if (written[a].term[t].kind == TermKind::slot && !set[written[a].term[t].p[0]])
        throw "rule table: formula names a slot the case does not set";

  // Place each formula once every slot it names is placed.
  bool placed[4] = {false, false, false, false};
  // Indexed by written formula. placed, by contrast, is indexed by corner.
  bool done[4] = {false, false, false, false};
  // Each pass places every formula whose named slots are already placed. A formula placed earlier
  // in the same pass counts at once. Example, rule 8 "s(BR) = A - s(BL); s(BL) = tr1(...)": in
  // pass 1 BR waits and BL is placed; in pass 2 BR is placed. The stored order is BL, BR.
  while (k.nslot < n) {
    bool progress = false;
    for (int a = 0; a < n; ++a) {
      if (done[a]) continue;
      bool ready = true;
      for (int t = 0; t < written[a].nterm; ++t)
        if (written[a].term[t].kind == TermKind::slot && !placed[written[a].term[t].p[0]])
          ready = false;
      if (!ready) continue;
      k.slot[k.nslot++] = written[a];
      placed[written[a].slot] = true;
      done[a] = true;
      progress = true;
    }
    // A pass that places nothing means a cycle, such as a formula naming its own slot, and it
    // stops the build.
    if (!progress) throw "rule table: circular slot formulas";
  }
}

/// Relation test on two cell indices.
constexpr bool relation_holds(char op, int a, int b) {
  // Any op other than '=' or '<' is taken as '>'; parse_cells writes only those three.
  return op == '=' ? a == b : op == '<' ? a < b : a > b;
}

/// True when every corner-cell relation of the rule holds (also in constant
/// expressions).
constexpr bool holds(const Rule& r, const int row[4], const int col[4]) {
  // All relations must hold, so the first one that fails ends the test.
  for (int n = 0; n < r.nrel; ++n) {
    const Relation& e = r.rel[n];
    const int* v = e.rows ? row : col;
    if (!relation_holds(e.op, v[e.a], v[e.b])) return false;
  }
  return true;
}

/// Compiles the written table and the pattern lookup.
constexpr RuleBook compile() {
  // Value-initialised, so every nrel, ncase and nslot starts at zero before parsing counts them
  // up.
  RuleBook book{};
  int nr = 0;
  for (const TableLine& line : kTable) {
    if (line.rule != 0) {
      if (line.rule != nr + 1) throw "rule table: rules out of order";
      // The previous rule is complete once a new rule starts, so its last case is checked here.
      // The final rule is checked after the loop, since no later line triggers this check.
      if (nr > 0 && book.rule[nr - 1].cases[book.rule[nr - 1].ncase - 1].test != CaseTest::always)
        throw "rule table: last case of a rule must take everything else";
      Rule& r = book.rule[nr++];
      r.number = static_cast<std::uint8_t>(line.rule);
      parse_cells(line.cells, r);
    } else if (nr == 0 || std::string_view(line.cells) != "") {
      throw "rule table: continuation line without a rule";
    }
    Rule& r = book.rule[nr - 1];
    // Checked before cases[3] could be written.
    if (r.ncase == 3) throw "rule table: more than three cases";
    RuleCase& k = r.cases[r.ncase++];
    parse_when(line.when, k);
    parse_slots(line.slots, k);
  }
  // Also ensures nr > 0 before the final check indexes book.rule[nr - 1].
  if (nr != NRULES) throw "rule table: wrong number of rules";
  if (book.rule[nr - 1].cases[book.rule[nr - 1].ncase - 1].test != CaseTest::always)
    throw "rule table: last case of a rule must take everything else";

  // Each pattern is turned back into rows and columns of 0 or 1, and the rules are scanned as
  // find_rule_scan would scan them. Example: p = 0x08 gives row[TR] = 1 with every other value 0.
  // Rules 1 and 2 need all four rows equal and fail; rule 3 holds, so first[8] = 2.
  for (int p = 0; p < 256; ++p) {
    int row[4]{}, col[4]{};
    for (int k = 0; k < 4; ++k) {
      row[k] = (p >> k) & 1;
      col[k] = (p >> (4 + k)) & 1;
    }
    book.first[p] = NO_RULE;
    for (int n = 0; n < NRULES; ++n) {
      if (holds(book.rule[n], row, col)) {
        book.first[p] = static_cast<std::uint8_t>(n);
        break;
      }
    }
  }
  return book;
}

}  // namespace rules_detail

// The compiled rules; a mistake in the written table stops the build.
inline constexpr RuleBook rule_book = rules_detail::compile();

/// Index of the first rule that holds, trying them in order; -1 if none.
int find_rule_scan(const int row[4], const int col[4]);

/// Index of the first rule that holds: the precomputed pattern lookup when rows
/// and columns each span at most two cells, else the ordered scan; -1 if none.
inline int find_rule(const int row[4], const int col[4]) {
  // Relations only compare two rows or two columns, so subtracting the minimum from every row, and
  // from every column, keeps each relation's truth. That is why the 0/1 pattern gives the same
  // rule as a scan of the raw indices.
  int rmin = row[0], cmin = col[0];
  for (int k = 1; k < 4; ++k) {
    if (row[k] < rmin) rmin = row[k];
    if (col[k] < cmin) cmin = col[k];
  }
  unsigned p = 0;
  for (int k = 0; k < 4; ++k) {
    // Never negative, because the minimum was subtracted.
    const unsigned dr = static_cast<unsigned>(row[k] - rmin);
    const unsigned dc = static_cast<unsigned>(col[k] - cmin);
    // True when either offset is 2 or more. Such a spread has no pattern, so the full scan
    // decides.
    if ((dr | dc) > 1) return find_rule_scan(row, col);
    // Shifts bind tighter than |. Example: rows {5,5,6,5} and cols {2,3,3,2} give dr = 0,0,1,0 and
    // dc = 0,1,1,0, so p = 4 (TL row) + 32 (BL column) + 64 (TL column) = 100.
    p |= dr << k | dc << (4 + k);
  }
  const std::uint8_t n = rule_book.first[p];
  // Converts NO_RULE to -1, the value find_rule_scan returns when no rule holds.
  return n == NO_RULE ? -1 : n;
}

}  // namespace stavefix
