// Detection's scratch record; out of line, where the scaled record is complete.
#include "staves/detection.hpp"

namespace stavefix {

Detection::Detection() = default;
Detection::~Detection() = default;

}  // namespace stavefix
