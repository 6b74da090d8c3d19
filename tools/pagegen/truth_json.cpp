// Truth files of generated pages: a small JSON writer and a reader for the
// same simple format (numbers, null for NaN, arrays, objects, strings).
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "pagegen/pagegen.hpp"

namespace stavefix::pagegen {

namespace {

// A parsed JSON value; only what truth files need.
struct Json {
  // num holds the value only for Number; a Bool records just its kind.
  enum Type { Null, Bool, Number, String, Array, Object } type = Null;
  double num = 0;
  std::string str;
  std::vector<Json> items;
  // Object members as two lists: a pair would need Json complete here.
  std::vector<std::string> keys;
  // values[i] is the member named keys[i]; both lists always grow together.
  std::vector<Json> values;
  // Member by key, or nullptr.
  const Json* get(const std::string& key) const {
    // The search is linear, and with a repeated key the first member wins.
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return &values[i];
    return nullptr;
  }
};

// Recursive-descent parser over the whole text; ok turns false on any fault.
struct Parser {
  // The parser holds a reference, so the text must outlive it.
  const std::string& t;
  size_t i = 0;
  bool ok = true;
  // The current nesting level, which value() limits to 32.
  int depth = 0;

  void space() {
    while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
  }
  // eat skips whitespace first, but word does not; word relies on value() having called space().
  bool eat(char c) {
    space();
    if (i < t.size() && t[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  bool word(const char* w) {
    size_t n = std::char_traits<char>::length(w);
    if (t.compare(i, n, w) == 0) {
      i += n;
      return true;
    }
    return false;
  }
  std::string string_body() {
    std::string s;
    while (i < t.size() && t[i] != '"') {
      // After a backslash the next character is taken as it is. So \" does not end the string, and
      // \n becomes a plain n.
      if (t[i] == '\\' && i + 1 < t.size()) ++i;  // escapes kept literally; truth strings are plain
      s += t[i++];
    }
    // A string with no closing quote fails. The ++i below steps past the closing quote.
    if (i >= t.size()) ok = false;
    ++i;
    return s;
  }
  Json value() {
    Json v;
    space();
    // The 33rd nested level fails. This early return leaves depth raised, but ok is already false.
    if (!ok || i >= t.size() || ++depth > 32) {
      ok = false;
      return v;
    }
    char c = t[i];
    if (c == '{') {
      ++i;
      v.type = Json::Object;
      if (!eat('}')) {
        do {
          if (!eat('"')) {
            ok = false;
            break;
          }
          std::string key = string_body();
          if (!eat(':')) {
            ok = false;
            break;
          }
          // A failed member is still stored, but ok stops the loop, and the caller rejects the
          // result.
          Json member = value();
          v.keys.push_back(key);
          v.values.push_back(std::move(member));
        } while (ok && eat(','));
        if (ok && !eat('}')) ok = false;
      }
    } else if (c == '[') {
      ++i;
      v.type = Json::Array;
      if (!eat(']')) {
        do v.items.push_back(value());
        while (ok && eat(','));
        if (ok && !eat(']')) ok = false;
      }
    } else if (c == '"') {
      ++i;
      v.type = Json::String;
      v.str = string_body();
    } else if (word("null")) {
      v.type = Json::Null;
    } else if (word("true") || word("false")) {
      v.type = Json::Bool;
    } else {
      // Anything else must start a number. strtod reads as far as it can, and no digits at all is
      // a failure.
      const char* start = t.c_str() + i;
      char* end = nullptr;
      v.num = std::strtod(start, &end);
      if (end == start) ok = false;
      v.type = Json::Number;
      i += static_cast<size_t>(end - start);
    }
    --depth;
    return v;
  }
};

// Number of a member, or NaN if missing or null.
double number(const Json& o, const char* key) {
  const Json* v = o.get(key);
  // A member that is missing, null or a string all read as NaN, so callers test with isnan or
  // comparisons.
  return v && v->type == Json::Number ? v->num : std::nan("");
}

// Appends a double that reads back to the same bits; null for NaN.
void put_number(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "null";
    return;
  }
  char b[40];
  // 17 significant digits make the text read back to the same double.
  std::snprintf(b, sizeof b, "%.17g", v);
  out += b;
}

}  // namespace

// Writes the page's truth in the layout load_truth reads. turn and perspective are written
// together when either is nonzero, and rotate only when it is nonzero. On any write or close
// failure, the partial file is removed and false is returned.
bool save_truth(const Page& page, const std::string& path) {
  std::string out;
  out += "{\n \"width\": " + std::to_string(page.width) + ",\n \"height\": " + std::to_string(page.height) + ",\n";
  out += " \"note\": \"generated page; lines are staff-line rows at the middle column (top line first), centre is the";
  out += " stave centre row in every column, bars are the bar lines' ends [x0, y0, x1, y1] top first, pixel row r";
  out += " is the centre of pixel row r\",\n";
  if (page.turn_deg != 0.0 || page.perspective_deg != 0.0) {
    out += " \"turn\": ";
    put_number(out, page.turn_deg);
    out += ",\n \"perspective\": ";
    put_number(out, page.perspective_deg);
    out += ",\n";
  }
  if (page.rotate_deg != 0.0) {
    out += " \"rotate\": ";
    put_number(out, page.rotate_deg);
    out += ",\n";
  }
  out += " \"staves\": [";
  for (size_t s = 0; s < page.staves.size(); ++s) {
    const StaveTruth& st = page.staves[s];
    // Every stave but the first is preceded by a comma.
    out += s ? ",\n  {\n   \"lines\": [" : "\n  {\n   \"lines\": [";
    for (int k = 0; k < 5; ++k) {
      if (k) out += ", ";
      put_number(out, st.lines[k]);
    }
    out += "],\n   \"x_left\": " + std::to_string(st.x_left) + ",\n   \"x_right\": " + std::to_string(st.x_right);
    out += ",\n   \"spacing\": ";
    put_number(out, st.spacing);
    out += ",\n   \"centre\": [";
    for (size_t x = 0; x < st.centre.size(); ++x) {
      if (x) out += ",";
      put_number(out, st.centre[x]);
    }
    out += "],\n   \"bars\": [";
    for (size_t b = 0; b < st.bars.size(); ++b) {
      const Vertical& v = st.bars[b];
      out += b ? ", [" : "[";
      const double ends[4] = {v.x0, v.y0, v.x1, v.y1};
      for (int k = 0; k < 4; ++k) {
        if (k) out += ", ";
        put_number(out, ends[k]);
      }
      out += "]";
    }
    out += "]\n  }";
  }
  out += "\n ]\n}\n";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // fclose comes first in the && so the file is closed even when the write failed.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::remove(path.c_str());
  return ok;
}

// Fills page only when the whole file parses and checks out, so on any failure page is left as it
// was.
bool load_truth(const std::string& path, Page& page) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  Parser p{text};
  Json root = p.value();
  p.space();
  // Anything after the root value other than whitespace rejects the file.
  if (!p.ok || p.i != text.size() || root.type != Json::Object) return false;
  double w = number(root, "width"), h = number(root, "height");
  const Json* list = root.get("staves");
  // A NaN size fails here too, because every comparison with NaN is false.
  if (!(w >= 1 && w <= 100000 && h >= 1 && h <= 100000) || !list || list->type != Json::Array) return false;
  Page out;
  // The cast truncates: a width of 640.7 becomes 640.
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  const double turn = number(root, "turn"), perspective = number(root, "perspective");
  out.turn_deg = std::isnan(turn) ? 0.0 : turn;
  out.perspective_deg = std::isnan(perspective) ? 0.0 : perspective;
  for (const Json& js : list->items) {
    if (js.type != Json::Object) return false;
    StaveTruth st;
    const Json* lines = js.get("lines");
    if (!lines || lines->type != Json::Array || lines->items.size() != 5) return false;
    double mean = 0.0;
    for (int k = 0; k < 5; ++k) {
      if (lines->items[k].type != Json::Number) return false;
      st.lines[k] = lines->items[k].num;
      mean += st.lines[k] / 5.0;
    }
    double xl = number(js, "x_left"), xr = number(js, "x_right");
    st.spacing = number(js, "spacing");
    // x_right below the width keeps the centre loop below within the centre vector.
    if (!(xl >= 0 && xr >= xl && xr < out.width) || std::isnan(st.spacing)) return false;
    st.x_left = static_cast<int>(xl);
    st.x_right = static_cast<int>(xr);
    // Columns outside the stave stay NaN unless a centre list gives them values.
    st.centre.assign(out.width, std::nan(""));
    const Json* centre = js.get("centre");
    if (centre) {
      // The list needs one entry per column. Entries that are null or not numbers stay NaN.
      if (centre->type != Json::Array || centre->items.size() != static_cast<size_t>(out.width)) return false;
      for (int x = 0; x < out.width; ++x)
        if (centre->items[x].type == Json::Number) st.centre[x] = centre->items[x].num;
    } else {
      // A level page: the stave sits at the mean of its lines everywhere.
      for (int x = st.x_left; x <= st.x_right; ++x) st.centre[x] = mean;
    }
    if (const Json* bars = js.get("bars")) {
      if (bars->type != Json::Array) return false;
      for (const Json& b : bars->items) {
        if (b.type != Json::Array || b.items.size() != 4) return false;
        double e[4];
        for (int k = 0; k < 4; ++k) {
          if (b.items[k].type != Json::Number) return false;
          e[k] = b.items[k].num;
        }
        // Ends are kept in file order: x0, y0, x1, y1.
        st.bars.push_back({e[0], e[1], e[2], e[3]});
      }
    }
    out.staves.push_back(std::move(st));
  }
  // The result is assigned only at the end, after every stave has passed its checks.
  page = std::move(out);
  return true;
}

}  // namespace stavefix::pagegen
