// What is wrong with an input file, told before any reader is started: a
// missing or unreadable file, a folder, an empty file, a format the tool
// does not read (named when it is a well-known one).
#pragma once

#include <string>

namespace stavefix {

// Empty when path is a file the readers may try (BMP, PNG, TIFF, JPEG or
// PDF by content), else the one-line message for it, without newline:
// "Cannot open a.png: No such file or directory", "Cannot read d: it is a
// folder", "Cannot read e.png: the file is empty", "Cannot read f.gif: a GIF
// file; stavefix reads BMP, PNG, TIFF, JPEG and PDF".
std::string input_problem(const std::string& path);

}  // namespace stavefix
