// Definitions of the static working store (about 270 MB, zero at start).
// Every page reuses the same storage; the stages rebuild what they read.
#include "core/store.hpp"

namespace stavefix {

Plane z, zo, zx, zy;
unsigned char image[LINEPIX * IMAGE_ROW];
Curves yc, yf;
int nstv;
int ord[MAXSTV], xl[MAXSTV], xr[MAXSTV], nfull[MAXSTV];
int xlmin, xlmax, xrmin, xrmax;

}  // namespace stavefix
