// One input file (BMP, PNG, TIFF, JPEG, PDF, told by content), every page of
// it straightened and written as BMP, PNG, TIFF or PDF; a series runs each
// of its files through here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/document.hpp"
#include "pipeline/pipeline.hpp"
#include "codec/page_writer.hpp"
#include "driver/report_file.hpp"

namespace stavefix {

// What the pages of a run came to, for its summary line and exit status.
struct RunTally {
  int pages = 0;    // pages read or tried
  int written = 0;  // pages written straightened (or kept as read in a many-page file)
  int failed = 0;   // pages that failed, files that could not be opened included
  int lost_files = 0;  // files that lost whole pages (a TIFF cut short): the run fails
  std::vector<std::string> no_staves;   // pages where no stave was found ("a.tif page 3")
  std::vector<std::string> few_staves;  // pages with far fewer staves than their lines suggest
  ReportFile* report = nullptr;  // --report: every page's record; null when not asked for
};

// What every page of a run shares.
struct RunSettings {
  Tilts tilts;
  double dpi = 0.0;  // PDF rendering, and the output's resolution when the input records none
  WriteOptions write;  // quality and compression (jpeg_pages is set page by page)
  bool colour = false;  // keep a colour page's colours
  DocumentOptions document;  // clean, black and white, crop after straightening
  // More files follow (a series): the last page's decoded picture keeps its
  // memory for them; else that memory goes back as soon as the page is read.
  bool more_files = false;
  // Only this page of the input (1-based), written as a file of one page; 0: every page.
  int only_page = 0;
  // A .tif or .pdf writer the pages of several inputs go into, in order (made
  // at the first page, committed by the caller); null: the output is the
  // input's own.
  std::unique_ptr<PageWriter>* shared_writer = nullptr;
};

// Output name of page k (1-based) of a file of `pages` pages written to a
// one-page format: out.png gives out001.png, out gives out001.bmp; enough
// digits for the page count (at least 3).
std::string page_output_name(const std::string& output, long k, int pages);

// Reads every page of input into pg, straightens it (detection's scratch in
// det) and writes it: a BMP input to a
// BMP output exactly as the tool always did; a TIFF or PDF output holds all
// pages; BMP and PNG outputs take one file per page when there are several.
// show, when not empty, names the --show picture (numbered like the outputs
// for many pages). label names the pages in the tally ("" for page numbers).
// The input and output have been checked (input_problem, output checks).
// Returns the exit status (0 every page written, 1 otherwise); a page that
// fails does not stop the pages after it.
int run_single(Page& pg, Detection& det, const std::string& input, const std::string& output,
               const RunSettings& settings, const std::string& show, RunTally& tally);

// The run's last line when it had more than one page:
// "Summary: 5 pages, 5 written, 0 failed, 1 with no stave found (page 3)".
void print_summary(const RunTally& tally);

}  // namespace stavefix
