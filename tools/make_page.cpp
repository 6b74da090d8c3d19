// make_page: draws a synthetic scanned page of printed music with a known
// answer and writes it as a BMP, with its truth file on request.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "pagegen/pagegen.hpp"

namespace {

// Usage text for --help and errors.
void usage(std::FILE* f) {
  std::fprintf(f,
               "usage: make_page out.bmp [options]\n"
               "  --truth FILE      write the stave truth as JSON\n"
               "  --a4              2480 x 3508 page (300 dpi), spacing 24, thickness 3\n"
               "  --width N --height N   page size (height at most 1.4142 x width)\n"
               "  --staves N        1 to 60          --spacing S    6 to 60 px\n"
               "  --thickness T     1 to 8 px        --bits 1|8|24  file format (8)\n"
               "  --curl C          bow in px at the page edges\n"
               "  --skew DEG        skew in degrees\n"
               "  --spine S         extra curl in px at the left edge\n"
               "  --wave A          wave amplitude in px\n"
               "  --blur B          gaussian sigma in px\n"
               "  --noise N         grey noise standard deviation\n"
               "  --paper P --ink I paper and ink grey 0..255\n"
               "  --seed N          random seed\n"
               "  --no-notes --no-text --no-indent --gaps --braces --short-last\n");
}

// Parses a whole argument as a double; false if anything is left over.
bool to_double(const char* s, double& v) {
  char* end = nullptr;
  errno = 0;
  v = std::strtod(s, &end);
  return end != s && *end == '\0' && errno == 0;
}

// Parses a whole argument as an int.
bool to_int(const char* s, int& v) {
  char* end = nullptr;
  errno = 0;
  long l = std::strtol(s, &end, 10);
  if (end == s || *end != '\0' || errno != 0 || l < -2147483647L || l > 2147483647L) return false;
  v = static_cast<int>(l);
  return true;
}

// Reports a bad command line and returns the exit status for it.
int bad(const std::string& msg) {
  std::fprintf(stderr, "make_page: %s\n", msg.c_str());
  usage(stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using stavefix::pagegen::PageParams;
  PageParams p;
  std::string out, truth;
  int bits = 8;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      usage(stdout);
      return 0;
    }
  // The preset first, so that explicit options override it wherever they stand.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--a4") == 0) {
      p.width = 2480;
      p.height = 3508;
      p.spacing = 24.0;
      p.thickness = 3.0;
    }
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--a4") continue;
    if (a == "--no-notes") p.notes = false;
    else if (a == "--no-text") p.text = false;
    else if (a == "--no-indent") p.indent_first = false;
    else if (a == "--gaps") p.gaps = true;
    else if (a == "--braces") p.braces = true;
    else if (a == "--short-last") p.short_last = true;
    else if (a.rfind("--", 0) == 0) {
      if (i + 1 >= argc) return bad("missing value after " + a);
      const char* v = argv[++i];
      int n = 0;
      bool ok = true;
      if (a == "--truth") truth = v;
      else if (a == "--width") ok = to_int(v, p.width);
      else if (a == "--height") ok = to_int(v, p.height);
      else if (a == "--staves") ok = to_int(v, p.staves);
      else if (a == "--bits") ok = to_int(v, bits) && (bits == 1 || bits == 8 || bits == 24);
      else if (a == "--paper") ok = to_int(v, p.paper);
      else if (a == "--ink") ok = to_int(v, p.ink);
      else if (a == "--seed") {
        ok = to_int(v, n) && n >= 0;
        p.seed = static_cast<std::uint32_t>(n);
      } else if (a == "--spacing") ok = to_double(v, p.spacing);
      else if (a == "--thickness") ok = to_double(v, p.thickness);
      else if (a == "--curl") ok = to_double(v, p.curl);
      else if (a == "--skew") ok = to_double(v, p.skew_deg);
      else if (a == "--spine") ok = to_double(v, p.spine);
      else if (a == "--wave") ok = to_double(v, p.wave);
      else if (a == "--blur") ok = to_double(v, p.blur);
      else if (a == "--noise") ok = to_double(v, p.noise);
      else return bad("unknown option " + a);
      if (!ok) return bad("bad value '" + std::string(v) + "' for " + a);
    } else if (out.empty()) {
      out = a;
    } else {
      return bad("more than one output file: " + a);
    }
  }
  if (out.empty()) return bad("no output file");
  std::string why = stavefix::pagegen::check_params(p);
  if (!why.empty()) return bad(why);
  stavefix::pagegen::Page page = stavefix::pagegen::make_page(p);
  if (!stavefix::pagegen::write_page_bmp(page, out, bits)) {
    std::fprintf(stderr, "make_page: cannot write %s\n", out.c_str());
    return 1;
  }
  if (!truth.empty() && !stavefix::pagegen::save_truth(page, truth)) {
    std::fprintf(stderr, "make_page: cannot write %s\n", truth.c_str());
    return 1;
  }
  return 0;
}
