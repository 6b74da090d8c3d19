// The resolution of the scanned image on each page of a PDF file.
#pragma once

#include <vector>

namespace stavefix {

// For every page of the file, in page order: the largest image's long side in
// pixels over the page's long side in inches (from its MediaBox), or 0 when
// the page holds no image or the value is no plausible scan (outside 50 to
// 2400). Empty when qpdf cannot read the file.
std::vector<double> pdf_image_dpi(const char* path);

}  // namespace stavefix
