// Closed-form areas of the pieces of a quadrilateral cut by the two cell
// boundaries x = 0 and y = 0 through a grid point.
#pragma once

namespace stavefix {

double tr1(double x0, double y0, double x1, double y1, double x2, double y2, int type);
double tr2(double x0, double y0, double x1, double y1);
double rc1(double x0, double y0, double x1, double y1, double x2, double y2);
double rc2(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
           int type);

}  // namespace stavefix
