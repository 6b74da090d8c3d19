// A run over many inputs (-o): files and folders into an output folder, each
// page into a file of its own (or each input into one .tif or .pdf), with a
// report of every page in the folder and a resumed run doing only what is
// left; or every page of every input into one .tif or .pdf file.
#pragma once

#include <string>
#include <vector>

#include "driver/options.hpp"
#include "driver/single_mode.hpp"

namespace stavefix {

// Runs the inputs into output (a folder, or a .pdf or .tif file) with the
// command line's options and the settings made of them. --plan prints the
// pages as JSON Lines instead (status "todo" for those a run would do, the
// earlier record for the others); --jobs FILE straightens the pages of such
// lines and prints their records, leaving the report to its caller. Returns
// the exit status: 0 when every page is written (now or before), 1 when one
// failed, 2 for a command line that cannot work.
int run_batch(const Options& opt, const RunSettings& settings, const std::vector<std::string>& inputs,
              const std::string& output);

}  // namespace stavefix
