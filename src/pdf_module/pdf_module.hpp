// The PDF module's entry points (plain C names the tool's loader finds with
// dlsym); what crosses them is the PageSource and PageWriter interfaces and
// the plain structs they take.
#pragma once

#include "codec/page_source.hpp"
#include "codec/page_writer.hpp"

namespace stavefix {

// Raised whenever a struct or interface that crosses into the module
// changes, so a module of another build is refused instead of misread.
constexpr int kPdfModuleInterface = 4;

}  // namespace stavefix

#define STAVEFIX_PDF_EXPORT __attribute__((visibility("default")))

extern "C" {

// The interface number the module was built with.
STAVEFIX_PDF_EXPORT int stavefix_pdf_interface();

// open_pdf inside the module: nullptr after its message. No exception leaves
// it or the source it returns.
STAVEFIX_PDF_EXPORT stavefix::PageSource* stavefix_pdf_open(const char* path, const stavefix::ReadOptions* options);

// make_pdf_writer inside the module: nullptr after its message. No exception
// leaves it or the writer it returns.
STAVEFIX_PDF_EXPORT stavefix::PageWriter* stavefix_pdf_writer(const char* path,
                                                             const stavefix::WriteOptions* options);

}  // extern "C"
