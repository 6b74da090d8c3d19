// The refusals of a page handed to the library, before anything is sized.
#pragma once

#include <string>

#include <stavefix/stavefix.hpp>

namespace stavefix {

// Empty when the view and options can be used, else why not.
std::string check_view(const ImageView& image, const StraightenOptions& options);

}  // namespace stavefix
