// The comparison program for bench/side_by_side: straightens a page with
// leptonica's dewarp (text-line model: the vertical disparity built from the
// page's long horizontal lines) and writes it in 8-bit grey, in the format
// out's extension names (BMP, PNG, TIFF, JPEG), as leptonica writes it.
//   lept_dewarp in.bmp out.bmp
// Exit status 0 with a model, 2 when leptonica built none (the page is then
// written unchanged), 1 on any other failure.
#include <leptonica/allheaders.h>

#include <cstdio>

/// Reads, thresholds, builds the page model and applies it to the grey page.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lept_dewarp in.bmp out.bmp\n");
    return 1;
  }
  setMsgSeverity(L_SEVERITY_ERROR);
  PIX* pixs = pixRead(argv[1]);
  if (!pixs) return 1;
  PIX* pixg = pixConvertTo8(pixs, 0);
  PIX* pixb = pixConvertTo1(pixg, 130);
  // Two points per sampling interval of 30 px, full resolution, at least 15
  // lines, any model of this page only (no reference pages).
  L_DEWARPA* dewa = dewarpaCreate(2, 30, 1, 15, 10);
  dewarpaUseBothArrays(dewa, 0);
  L_DEWARP* dew = dewarpCreate(pixb, 1);
  dewarpaInsertDewarp(dewa, dew);
  dewarpBuildPageModel(dew, nullptr);
  const bool model = dew->vsuccess != 0;
  PIX* pixd = nullptr;
  dewarpaApplyDisparity(dewa, 1, pixg, 200, 0, 0, &pixd, nullptr);
  const int bad = !pixd || pixWriteImpliedFormat(argv[2], pixd, 0, 0) != 0;
  pixDestroy(&pixd);
  dewarpaDestroy(&dewa);
  pixDestroy(&pixb);
  pixDestroy(&pixg);
  pixDestroy(&pixs);
  return bad ? 1 : model ? 0 : 2;
}
