// The inputs of a run over many files (-o): files named on the command line
// and the pictures and PDFs found in folders, each with the name its output
// takes under the output folder.
#pragma once

#include <string>
#include <vector>

namespace stavefix {

struct InputFile {
  std::string path;  // as found: the argument, or the folder argument joined with the rest
  std::string stem;  // the output's name under the output folder, without extension
  long long size = 0;      // bytes
  long long mtime_ns = 0;  // last change, nanoseconds since the epoch
};

struct InputList {
  std::vector<InputFile> files;  // in the order given; a folder's files in natural order
  int skipped = 0;               // files in folders that are no picture or PDF by their name
  std::string problem;           // an argument that names nothing: its message; else empty
};

// True for a name whose extension, in any case, is one of a picture or PDF
// the tool reads (.bmp .png .tif .tiff .jpg .jpeg .pdf).
bool has_page_extension(const std::string& name);

// a before b with runs of digits compared as numbers ("page2" before
// "page10"), then byte by byte.
bool natural_less(const std::string& a, const std::string& b);

// Lists the inputs: a file argument is taken whatever its name (its stem is
// its last component less the extension); a folder is walked through every
// level below it (hidden files and folders, and the folder `skip_folder`
// with what it holds, left out), each picture or PDF keeping its path
// below the folder. Two inputs whose stems meet keep their extensions in
// them (a.jpg and a.png give a.jpg and a.png); one file named twice is taken
// once.
InputList collect_inputs(const std::vector<std::string>& args, const std::string& skip_folder);

}  // namespace stavefix
