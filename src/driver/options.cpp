// parse_options: the options anywhere among the file names, with their
// values checked; "--" makes every argument after it a file name.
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

/// A word strtod reads whole ("-inf" is a tilt, refused as one, not an option).
bool is_number(const char* s) {
  char* end = nullptr;
  std::strtod(s, &end);
  return end != s && *end == '\0';
}

}  // namespace

/// "--" alone ends the options. Single-dash arguments are options only when
/// a letter follows the dash ("-h", "-o"; "-x" is refused) and the word is
/// no number ("-5", "-.5", "-inf" are tilts). Any other argument is a file
/// name (or a tilt), wherever it stands.
int parse_options(int argc, char** argv, Options* o) {
  int i = 1;
  for (; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] == '-' && a[1] != '-' && std::isalpha(static_cast<unsigned char>(a[1])) && !is_number(a)) {
      if (std::strcmp(a, "-h") == 0) {
        o->short_help = true;
        continue;
      }
      if (std::strncmp(a, "-o", 2) == 0) {  // -o NAME or -oNAME
        const char* value = a[2] != '\0' ? a + 2 : (i + 1 < argc ? argv[++i] : nullptr);
        if (value == nullptr || *value == '\0') {
          diag("Option -o needs a folder, or a .pdf or .tif file\n");
          return 2;
        }
        o->output = value;
        continue;
      }
      diag("Unknown option: %s\n", a);
      return 2;
    }
    if (std::strncmp(a, "--", 2) != 0) {
      o->args.emplace_back(a);
      continue;
    }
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
                             name == "--quality" || name == "--compress" || name == "--report" ||
                             name == "--format" || name == "--jobs";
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
    } else if (name == "--format") {
      static const char* const formats[] = {"png", "tif", "pdf", "jpg", "bmp"};
      bool known = false;
      for (const char* f : formats) known = known || std::strcmp(value, f) == 0;
      if (!known) {
        diag("Option --format needs png, tif, pdf, jpg or bmp, not \"%s\"\n", value);
        return 2;
      }
      o->format = value;
    } else if (name == "--plan") {
      o->plan = true;
    } else if (name == "--jobs") {
      if (*value == '\0') {
        diag("Option --jobs needs a file name (- for standard input)\n");
        return 2;
      }
      o->jobs = value;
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
