// write_show: the --show picture drawn, then saved as a colour PNG.
#include "pipeline/show.hpp"
#include "codec/page_writer.hpp"

namespace stavefix {

bool write_show(const std::string& path, ShowPage& page, const StaveList& pg, double dpi) {
  draw_show(page, pg);
  return write_png_bgr(path, page.bgr.data(), 3 * static_cast<std::size_t>(page.width), page.width,
                       page.height, dpi);
}

}  // namespace stavefix
