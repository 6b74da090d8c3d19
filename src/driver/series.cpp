// Input and output names of a run: single-file mode versus a numbered series,
// the series prefix, width and counter, and the names formed from them.
#include "driver/series.hpp"

#include <cctype>
#include <cstdio>

namespace stavefix {

/// input_name: what the "%s" scan of the argument yields, without its length limit.
std::string input_name(const char* arg) {
  const char* p = arg;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) p++;
  const char* e = p;
  while (*e && !std::isspace(static_cast<unsigned char>(*e))) e++;
  return std::string(p, e);
}

/// is_single_name: a name shorter than four characters is a series name.
bool is_single_name(const std::string& name) {
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".bmp") == 0;
}

/// split_series: a name without any digit has an empty tail, which is refused.
bool split_series(const std::string& name, Series& s, std::string& tail) {
  std::size_t d = 0;
  while (d < name.size() && !(name[d] >= '0' && name[d] <= '9')) d++;
  s.prefix = name.substr(0, d);
  tail = name.substr(d);
  s.width = static_cast<int>(tail.size());
  s.counter = 0;
  for (std::size_t i = 0; i < tail.size() && tail[i] >= '0' && tail[i] <= '9'; i++)
    s.counter = s.counter * 10 + (tail[i] - '0');
  return s.width >= 1 && s.width <= 4;
}

/// format_counter: counter zero-padded to width digits; it takes more when it outgrows them.
static std::string format_counter(long counter, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*ld", width, counter);
  return buf;
}

std::string series_input_name(const Series& s) {
  return s.prefix + format_counter(s.counter, s.width) + ".bmp";
}

std::string series_output_name(const std::string& output, long counter) {
  return output + format_counter(counter, 3) + ".bmp";
}

}  // namespace stavefix
