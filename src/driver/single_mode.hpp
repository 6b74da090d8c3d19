// Single-file mode: every page of one input (BMP, PNG, TIFF, JPEG, PDF)
// straightened and written as BMP, PNG, TIFF or PDF.
#pragma once

#include <string>

#include "driver/pipeline.hpp"

namespace stavefix {

// True when name runs in single-file mode: a ".bmp" name, as always, or an
// existing PNG, TIFF, JPEG or PDF file whatever its name.
bool is_single_input(const std::string& name);

// Output name of page k (1-based) of a many-page input written to a
// one-page format: out.png gives out001.png, out.bmp and out give out001.bmp
// (the series naming rule).
std::string page_output_name(const std::string& output, long k);

// Reads every page of input, straightens it and writes it: a BMP input to a
// BMP output exactly as the tool always did; a TIFF or PDF output holds all
// pages; BMP and PNG outputs take one file per page when there are several.
// dpi renders PDF pages (0: the scan's resolution) and is the output's
// resolution when the input records none (0: none); show, when not empty,
// names the --show picture (numbered like the outputs for many pages).
// Returns the exit status (0 every page written, 1 otherwise); a page that
// fails does not stop the pages after it.
int run_single(Page& pg, const std::string& input, const std::string& output, const Tilts& tilts,
               double dpi, const std::string& show = "");

}  // namespace stavefix
