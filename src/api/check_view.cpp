// check_view: the page's sides within the command line's limit, a layout
// whose rows do not overlap, tilts the command line would take.
#include "api/check_view.hpp"

#include <cmath>
#include <cstdlib>

#include "core/page.hpp"
#include "driver/pipeline.hpp"

namespace stavefix {

std::string check_view(const ImageView& image, const StraightenOptions& options) {
  if (image.pixels == nullptr) return "no pixels";
  if (image.channels != 1 && image.channels != 3)
    return "channels must be 1 (grey) or 3 (RGB), not " + std::to_string(image.channels);
  if (image.width < 1 || image.height < 1) {
    std::string m = "empty image (";
    m.append(std::to_string(image.width)).append(" x ").append(std::to_string(image.height)).append(")");
    return m;
  }
  if (image.width > LINEPIX || image.height > LINEPIX) {
    std::string m = "image too large: ";
    m.append(std::to_string(image.width)).append(" x ").append(std::to_string(image.height));
    m.append(" (at most ").append(std::to_string(LINEPIX)).append(" pixels a side)");
    return m;
  }
  const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(image.width) * image.channels;
  if (std::llabs(image.stride) < row) {
    std::string m = "row stride ";
    m.append(std::to_string(image.stride)).append(" bytes is less than a row (");
    m.append(std::to_string(row)).append(" bytes)");
    return m;
  }
  if (options.tilt) {
    for (const double t : {options.tilt_left, options.tilt_right})
      if (!(std::fabs(t) <= TILT_MAX)) return "tilts must be numbers from -25 to 25";
  }
  if (!(options.dpi >= 0.0) || !std::isfinite(options.dpi)) return "dpi must be 0 or more";
  if (options.crop != CropTo::none && options.crop != CropTo::sheet && options.crop != CropTo::music)
    return "crop must be none, sheet or music";
  if (options.colour && (options.clean || options.bw || options.crop != CropTo::none))
    return "colour does not go with clean, bw or crop yet";
  return {};
}

}  // namespace stavefix
