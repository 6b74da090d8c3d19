// Checks of an output name made before any page is read, so that a run
// never does all its work and then finds it cannot write.
#pragma once

#include <string>

#include "codec/page_writer.hpp"

namespace stavefix {

// The format of an output name by its extension (any case): .bmp, .png,
// .tif, .tiff, .jpg, .jpeg, .pdf; a name without extension is a BMP, as the tool always
// wrote. False for any other extension, which is stored in ext.
bool output_format_of(const std::string& name, OutFormat* format, std::string* ext);

// The extensions output_format_of takes, for messages: ".bmp, .png, ...".
const char* known_output_extensions();

// Empty when a file can be created in the folder of name (checked by
// creating and removing one), else the one-line message.
std::string output_folder_problem(const std::string& name);

// True when a and b name the same file (their folders resolved).
bool same_output_file(const std::string& a, const std::string& b);

// True when writing output would replace the file input: the same file by
// identity (a hard link, a symbolic link, another spelling of the path) or,
// where output does not exist yet, by name.
bool is_input_file(const std::string& input, const std::string& output);

}  // namespace stavefix
