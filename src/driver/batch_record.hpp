// One page of a run over many files (-o), as its report keeps it: one JSON
// line a page in OUTDIR/stavefix-report.jsonl (a page still to do, in a
// plan, is the same line with status "todo"), and the same columns as CSV.
#pragma once

#include <string>
#include <vector>

namespace stavefix {

struct PageRecord {
  std::string input;   // the input file's path
  int page = 1;        // 1-based; 0 for a file that could not be opened
  int pages = 1;       // the file's page count (0 when it could not be opened)
  std::string output;  // the output's path below the output folder (or the one output file)
  std::string status = "todo";  // todo, written, no staves, failed
  int staves = 0;      // staves found
  double seconds = 0;  // the page's time from reading to written
  long long size = 0;      // the input's size and change time when it was read:
  long long mtime_ns = 0;  // a page is done again when they change
  std::string settings;    // the options that shape the output, as one word list
  std::string messages;    // the page's progress line and messages
};

// The columns of the CSV report, in order (the JSON line's keys).
const std::vector<std::string>& record_columns();

// The record as one line of JSON, newline included.
std::string record_json(const PageRecord& r);

// Reads a line record_json wrote; false for anything else (a line cut short
// by a run that was stopped).
bool parse_record(const std::string& line, PageRecord* r);

// The records as CSV (RFC 4180, a header line first).
std::string records_csv(const std::vector<PageRecord>& records);

// True for a page that needs no further run: written, or written as it was
// because no stave was found.
inline bool record_done(const PageRecord& r) { return r.status == "written" || r.status == "no staves"; }

}  // namespace stavefix
