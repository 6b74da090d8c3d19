// PageRecord as a JSON line and as CSV, and back from JSON.
#include "driver/batch_record.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "report/page_report.hpp"

namespace stavefix {

namespace {

// Writes the key as a quoted name and a colon; a comma goes first unless `out` is still just the
// opening "{" (size 1), so the first key gets none: "{" becomes {"input": .
void put_key(std::string& out, const char* key) {
  out += out.size() > 1 ? ", \"" : "\"";
  out += key;
  out += "\": ";
}

void put_text(std::string& out, const char* key, const std::string& v) {
  put_key(out, key);
  put_json_string(out, v);
}

// Whole numbers go out bare, as std::to_string spells them.
void put_whole(std::string& out, const char* key, long long v) {
  put_key(out, key);
  out += std::to_string(v);
}

/// Reads a JSON string at s[i] ('"' first) into v; false when it is not one.
bool read_string(const std::string& s, std::size_t& i, std::string* v) {
  // On success `i` is left just past the closing quote; the caller goes on reading from there.
  if (i >= s.size() || s[i] != '"') return false;
  v->clear();
  for (++i; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      ++i;
      return true;
    }
    if (c != '\\') {
      *v += c;
      continue;
    }
    if (++i >= s.size()) return false;
    switch (s[i]) {
      case 'n': *v += '\n'; break;
      case 't': *v += '\t'; break;
      case 'r': *v += '\r'; break;
      case 'b': *v += '\b'; break;
      case 'f': *v += '\f'; break;
      // The four hex digits must be followed by at least one more byte (the closing quote at
      // least); codes above 0xff are refused, and `i` stops on the last digit so the loop's ++i
      // moves past it.
      case 'u': {  // record_json (and Python's json) write \u00XX for control bytes only
        if (i + 4 >= s.size()) return false;
        const long code = std::strtol(s.substr(i + 1, 4).c_str(), nullptr, 16);
        if (code > 0xff) return false;
        *v += static_cast<char>(code);
        i += 4;
        break;
      }
      default: *v += s[i];
    }
  }
  // Input that ends before a closing quote is not a string.
  return false;
}

/// A number at s[i] as text (up to the next ',' or '}').
bool read_number(const std::string& s, std::size_t& i, std::string* v) {
  // Stops at a space as well, so `i` rests on the separator for parse_record's own space skipping;
  // the text is checked later, not here.
  const std::size_t start = i;
  while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ' ') ++i;
  *v = s.substr(start, i - start);
  return !v->empty();
}

/// A CSV field, quoted when it holds a comma, quote or line break.
void put_csv(std::string& out, const std::string& v) {
  // Quotes inside are doubled: a"b is written as "a""b".
  if (v.find_first_of(",\"\n\r") == std::string::npos) {
    out += v;
    return;
  }
  out += '"';
  for (const char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Three decimals, so 1.23456 is written as 1.235 in both the JSON and the CSV.
std::string seconds_text(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", s);
  return buf;
}

}  // namespace

// One list for the CSV header's order and for the count parse_record needs; eleven names.
const std::vector<std::string>& record_columns() {
  static const std::vector<std::string> columns = {"input", "page", "pages", "output", "status", "staves",
                                                   "seconds", "size", "mtime_ns", "settings", "messages"};
  return columns;
}

// One record per line: the trailing "\n" makes the output a JSON-lines file. Seconds are unquoted
// but formatted by seconds_text rather than put_whole.
std::string record_json(const PageRecord& r) {
  std::string out = "{";
  put_text(out, "input", r.input);
  put_whole(out, "page", r.page);
  put_whole(out, "pages", r.pages);
  put_text(out, "output", r.output);
  put_text(out, "status", r.status);
  put_whole(out, "staves", r.staves);
  put_key(out, "seconds");
  out += seconds_text(r.seconds);
  put_whole(out, "size", r.size);
  put_whole(out, "mtime_ns", r.mtime_ns);
  put_text(out, "settings", r.settings);
  put_text(out, "messages", r.messages);
  out += "}\n";
  return out;
}

/// Keys in any order; unknown keys are an error (this is no general JSON reader).
bool parse_record(const std::string& line, PageRecord* r) {
  *r = PageRecord{};
  // `i` is shared by the `space` lambda and both readers, each moving it forward.
  std::size_t i = 0;
  const auto space = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\n' || line[i] == '\r')) ++i;
  };
  space();
  if (i >= line.size() || line[i++] != '{') return false;
  int seen = 0;
  for (;;) {
    space();
    std::string key, text;
    if (!read_string(line, i, &key)) return false;
    space();
    if (i >= line.size() || line[i++] != ':') return false;
    space();
    // A leading quote decides the value's kind; a quoted number does not fill a numeric field.
    const bool quoted = i < line.size() && line[i] == '"';
    if (!(quoted ? read_string(line, i, &text) : read_number(line, i, &text))) return false;
    char* end = nullptr;
    errno = 0;
    // `end` is set only when strtoll runs, and it is read only when the value is unquoted.
    const long long whole = quoted ? 0 : std::strtoll(text.c_str(), &end, 10);
    // Whole only when every byte was used and no overflow: "12" is whole, "1.5" is not, so a page
    // of 1.5 fails.
    const bool is_whole = !quoted && *end == '\0' && errno == 0;
    if (key == "input" && quoted) r->input = text;
    else if (key == "output" && quoted) r->output = text;
    else if (key == "status" && quoted) r->status = text;
    else if (key == "settings" && quoted) r->settings = text;
    else if (key == "messages" && quoted) r->messages = text;
    else if (key == "page" && is_whole) r->page = static_cast<int>(whole);
    else if (key == "pages" && is_whole) r->pages = static_cast<int>(whole);
    else if (key == "staves" && is_whole) r->staves = static_cast<int>(whole);
    else if (key == "size" && is_whole) r->size = whole;
    else if (key == "mtime_ns" && is_whole) r->mtime_ns = whole;
    else if (key == "seconds" && !quoted) r->seconds = std::strtod(text.c_str(), nullptr);
    else return false;
    // Every key-value pair read adds one; the total must equal the column count at the end.
    ++seen;
    space();
    // A comma leads to another pair, a "}" ends the object; anything else fails.
    if (i < line.size() && line[i] == ',') {
      ++i;
      continue;
    }
    if (i < line.size() && line[i] == '}') break;
    return false;
  }
  return seen == static_cast<int>(record_columns().size());
}

std::string records_csv(const std::vector<PageRecord>& records) {
  std::string out;
  // Header row from record_columns, comma-joined.
  for (std::size_t c = 0; c < record_columns().size(); ++c) out += (c ? "," : "") + record_columns()[c];
  // CRLF row endings.
  out += "\r\n";
  for (const PageRecord& r : records) {
    // Fields in the order of record_columns, seconds formatted as in the JSON.
    const std::string fields[] = {r.input, std::to_string(r.page), std::to_string(r.pages), r.output, r.status,
                                  std::to_string(r.staves), seconds_text(r.seconds), std::to_string(r.size),
                                  std::to_string(r.mtime_ns), r.settings, r.messages};
    for (std::size_t c = 0; c < std::size(fields); ++c) {
      if (c) out += ',';
      put_csv(out, fields[c]);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace stavefix
