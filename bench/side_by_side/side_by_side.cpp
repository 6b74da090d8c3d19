// Side-by-side timing of the whole stavefix tool and of leptonica's dewarp
// (lept_dewarp) on the same generated bent A4 page at 300 dpi, the two run in
// turn so that both see the same machine load.
//   side_by_side [runs] [bits] [format]   (default 7 runs of each, a 24-bit
//                                 page as a scan or photo gives, 8 for a grey
//                                 page; each writes bmp, png, tif or jpg)
// Prints the minimum and median wall time of each and the ratio stavefix /
// leptonica. Built only where leptonica is found; no test depends on it.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

/// Runs a shell command with its output discarded; returns its exit status.
int run(const std::string& cmd) {
  const int st = std::system((cmd + " >/dev/null 2>&1").c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

/// Wall time of one run of cmd in milliseconds; its status in *status.
double timed(const std::string& cmd, int* status) {
  const auto t0 = std::chrono::steady_clock::now();
  *status = run(cmd);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

/// Minimum and median of a list of times.
void stats(std::vector<double> t, double* lo, double* med) {
  std::sort(t.begin(), t.end());
  *lo = t.front();
  *med = t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
}

}  // namespace

/// Makes the page, runs both tools in turn and prints the figures.
int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int bits = argc > 2 && std::atoi(argv[2]) == 8 ? 8 : 24;
  const std::string format = argc > 3 ? argv[3] : "bmp";
  if (format != "bmp" && format != "png" && format != "tif" && format != "jpg") {
    std::fprintf(stderr, "side_by_side: format is bmp, png, tif or jpg\n");
    return 1;
  }
  char dir[] = "/tmp/side_by_side_XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string in = std::string(dir) + "/page.bmp";
  const std::string out_s = std::string(dir) + "/stavefix." + format;
  const std::string out_l = std::string(dir) + "/leptonica." + format;
  if (run(std::string(MAKE_PAGE_EXE) + " " + in +
          " --a4 --curl 18 --skew 0.8 --spine 6 --wave 2 --blur 0.7 --noise 6 --bits " +
          std::to_string(bits)) != 0) {
    std::fprintf(stderr, "side_by_side: could not make the page\n");
    return 1;
  }
  const std::string cmd_s = std::string(STAVEFIX_EXE) + " " + in + " " + out_s;
  const std::string cmd_l = std::string(LEPT_DEWARP_EXE) + " " + in + " " + out_l;
  std::vector<double> ts, tl;
  int st_s = 0, st_l = 0;
  for (int k = 0; k < runs; ++k) {
    ts.push_back(timed(cmd_s, &st_s));
    tl.push_back(timed(cmd_l, &st_l));
  }
  double s_min, s_med, l_min, l_med;
  stats(ts, &s_min, &s_med);
  stats(tl, &l_min, &l_med);
  std::printf("bent A4 page at 300 dpi (2480 x 3508, %d-bit BMP) to %s, %d runs each, wall time in ms\n",
              bits, format.c_str(), runs);
  std::printf("  stavefix           min %8.1f  median %8.1f  (exit %d)\n", s_min, s_med, st_s);
  std::printf("  leptonica dewarp   min %8.1f  median %8.1f  (exit %d%s)\n", l_min, l_med, st_l,
              st_l == 2 ? ": no model built" : "");
  std::printf("  stavefix / leptonica: min %.2f, median %.2f  (goal: at most 0.33)\n", s_min / l_min,
              s_med / l_med);
  std::remove(in.c_str());
  std::remove(out_s.c_str());
  std::remove(out_l.c_str());
  rmdir(dir);
  return st_s == 0 && (st_l == 0 || st_l == 2) ? 0 : 1;
}
