// parse_options: the "--" options before the file names, with their values
// checked; everything from the first other argument on is positional.
#include "driver/options.hpp"

#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics.hpp"

namespace stavefix {

namespace {

/// A whole decimal number in [lo, hi], nothing after it.
bool parse_number(const char* s, double lo, double hi, double* v) {
  if (s == nullptr || *s == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const double d = std::strtod(s, &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(d) || d < lo || d > hi) return false;
  *v = d;
  return true;
}

}  // namespace

/// "--" alone ends the options. Single-dash arguments are options only when
/// a letter follows the dash ("-h"; "-x" is refused): negative tilts start
/// with '-' and a digit or '.'.
int parse_options(int argc, char** argv, Options* o) {
  int i = 1;
  for (; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] == '-' && a[1] != '-' && std::isalpha(static_cast<unsigned char>(a[1]))) {
      if (std::strcmp(a, "-h") == 0) {
        o->short_help = true;
        continue;
      }
      diag("Unknown option: %s\n", a);
      return 2;
    }
    if (std::strncmp(a, "--", 2) != 0) break;
    if (a[2] == '\0') {
      ++i;
      break;
    }
    std::string name(a);
    const char* value = nullptr;
    const std::size_t eq = name.find('=');
    if (eq != std::string::npos) {
      value = a + eq + 1;
      name.resize(eq);
    }
    const bool takes_value = name == "--dpi" || name == "--show" || name == "--threads" ||
                             name == "--quality" || name == "--compress" || name == "--report";
    const bool may_take_value = name == "--crop";
    if (!takes_value && !may_take_value && eq != std::string::npos) {
      diag("Option %s takes no value\n", name.c_str());
      return 2;
    }
    if (takes_value && value == nullptr) {
      if (i + 1 >= argc) {
        diag("Option %s needs a value\n", name.c_str());
        return 2;
      }
      value = argv[++i];
    }
    // --crop takes "sheet" or "music" when one follows (a file of that
    // name needs --crop=sheet or "--" before it).
    if (name == "--crop" && value == nullptr && i + 1 < argc &&
        (std::strcmp(argv[i + 1], "sheet") == 0 || std::strcmp(argv[i + 1], "music") == 0))
      value = argv[++i];
    double v = 0.0;
    if (name == "--help") {
      o->help = true;
    } else if (name == "--version") {
      o->version = true;
    } else if (name == "--dpi") {
      if (!parse_number(value, 10.0, 2400.0, &v)) {
        diag("Option --dpi needs a resolution from 10 to 2400, not \"%s\"\n", value);
        return 2;
      }
      o->dpi = v;
    } else if (name == "--threads") {
      if (!parse_number(value, 0.0, 1024.0, &v) || v != std::floor(v)) {
        diag("Option --threads needs a whole number from 0 to 1024, not \"%s\"\n", value);
        return 2;
      }
      o->threads = static_cast<int>(v);
    } else if (name == "--quality") {
      if (!parse_number(value, 1.0, 100.0, &v) || v != std::floor(v)) {
        diag("Option --quality needs a whole number from 1 to 100, not \"%s\"\n", value);
        return 2;
      }
      o->quality = static_cast<int>(v);
    } else if (name == "--compress") {
      if (std::strcmp(value, "fast") != 0 && std::strcmp(value, "best") != 0) {
        diag("Option --compress needs fast or best, not \"%s\"\n", value);
        return 2;
      }
      o->compress_best = std::strcmp(value, "best") == 0;
    } else if (name == "--colour" || name == "--color") {
      o->colour = true;
    } else if (name == "--show") {
      if (*value == '\0') {
        diag("Option --show needs a file name\n");
        return 2;
      }
      o->show = value;
    } else if (name == "--report") {
      if (*value == '\0') {
        diag("Option --report needs a file name\n");
        return 2;
      }
      o->report = value;
    } else if (name == "--clean") {
      o->document.clean = true;
    } else if (name == "--bw") {
      o->document.bw = true;
    } else if (name == "--upright") {
      o->upright = true;
    } else if (name == "--in-place") {
      o->in_place = true;
    } else if (name == "--document") {
      o->document.clean = true;
      o->upright = true;
      if (o->document.crop == Crop::none) o->document.crop = Crop::sheet;
    } else if (name == "--crop") {
      if (value == nullptr || std::strcmp(value, "sheet") == 0) {
        o->document.crop = Crop::sheet;
      } else if (std::strcmp(value, "music") == 0) {
        o->document.crop = Crop::music;
      } else {
        diag("Option --crop takes sheet or music, not \"%s\"\n", value);
        return 2;
      }
    } else {
      diag("Unknown option: %s\n", name.c_str());
      return 2;
    }
  }
  for (; i < argc; ++i) o->args.emplace_back(argv[i]);
  return 0;
}

}  // namespace stavefix
