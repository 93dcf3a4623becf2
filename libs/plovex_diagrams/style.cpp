/*
 * Reads style statements from diagram text, turns their values into colours and numbers, and works
 * out the style an element ends up with. The readers share one Cursor and build on each other,
 * from a single property up to a whole statement; a failed statement puts the cursor back to where
 * it began. Values stay strings until apply_properties parses them into the optional fields of a
 * ShapeStyle, so a bad colour or number is passed over there and does not fail the reading.
 * resolve_styles stacks such calls, weakest layer first.
 */
#include "plovex_diagrams/style.h"

#include <cmath>

namespace plovex_diagrams::style {

namespace {
using tokens::ScanResult;

std::unexpected<ScanFailure> failure() { return std::unexpected(ScanFailure{}); }

int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Named {
  const char* name;
  Rgba colour;
};
// Names are in lower case because parse_colour lowers its input before comparing. An entry with
// alpha 0 still counts as a colour that was read: "none" replaces an earlier fill, while an
// unknown name leaves it alone.
constexpr Named kNamed[] = {
    {"black", {0, 0, 0, 255}},         {"white", {255, 255, 255, 255}},  {"red", {255, 0, 0, 255}},
    {"green", {0, 128, 0, 255}},       {"blue", {0, 0, 255, 255}},       {"yellow", {255, 255, 0, 255}},
    {"orange", {255, 165, 0, 255}},    {"purple", {128, 0, 128, 255}},   {"pink", {255, 192, 203, 255}},
    {"gray", {128, 128, 128, 255}},    {"grey", {128, 128, 128, 255}},   {"silver", {192, 192, 192, 255}},
    {"maroon", {128, 0, 0, 255}},      {"olive", {128, 128, 0, 255}},    {"lime", {0, 255, 0, 255}},
    {"navy", {0, 0, 128, 255}},        {"teal", {0, 128, 128, 255}},     {"cyan", {0, 255, 255, 255}},
    {"aqua", {0, 255, 255, 255}},      {"magenta", {255, 0, 255, 255}},  {"darkgray", {169, 169, 169, 255}},
    {"darkgrey", {169, 169, 169, 255}}, {"lightgray", {211, 211, 211, 255}}, {"lightgrey", {211, 211, 211, 255}},
    {"none", {0, 0, 0, 0}},            {"transparent", {0, 0, 0, 0}},
};

// Undoes the sRGB transfer curve for one channel, giving 0 to 1. Dark values lie on its straight
// part: 10 is 10/255 = 0.039 and is divided by 12.92, while 11 is 0.043 and takes the power.
double linear(std::uint8_t c) {
  double v = c / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
}  // namespace

std::expected<StyleProperty, ScanFailure> property(Cursor& c) {
  std::size_t start = c.pos;
  auto name = tokens::id_token(c);
  if (!name) return failure();
  tokens::skip_blanks(c);
  if (!tokens::expect_char(c, U':')) {
    c.pos = start;
    return failure();
  }
  tokens::skip_blanks(c);
  auto value = tokens::style_value(c);
  if (!value) {
    c.pos = start;
    return failure();
  }
  return StyleProperty{std::string(*name), std::string(tokens::trim(*value))};
}

std::expected<std::vector<StyleProperty>, ScanFailure> property_list(Cursor& c) {
  auto first = property(c);
  if (!first) return failure();
  std::vector<StyleProperty> out{std::move(*first)};
  for (;;) {
    // Kept from before the blanks, so that a comma without a readable property after it is given
    // back too: the list then ends right behind its last complete property and the caller still
    // sees the comma.
    std::size_t save = c.pos;
    tokens::skip_blanks(c);
    if (!tokens::expect_char(c, U',')) { c.pos = save; break; }
    tokens::skip_blanks(c);
    auto p = property(c);
    if (!p) { c.pos = save; break; }
    out.push_back(std::move(*p));
  }
  return out;
}

std::expected<ClassDef, ScanFailure> class_def(Cursor& c) {
  // Taken before the blanks are skipped, so a failure in the name or the properties gives back
  // those blanks as well.
  std::size_t start = c.pos;
  tokens::skip_blanks(c);
  auto name = tokens::id_token(c);
  if (!name) { c.pos = start; return failure(); }
  tokens::skip_blanks(c);
  auto props = property_list(c);
  if (!props) { c.pos = start; return failure(); }
  return ClassDef{std::string(*name), std::move(*props)};
}

std::expected<StyleStatement, ScanFailure> style_statement(Cursor& c) {
  std::size_t start = c.pos;
  tokens::skip_blanks(c);
  auto ids = tokens::identifier_list(c, ',');
  if (!ids) { c.pos = start; return failure(); }
  tokens::skip_blanks(c);
  auto props = property_list(c);
  if (!props) { c.pos = start; return failure(); }
  return StyleStatement{std::move(*ids), std::move(*props)};
}

std::expected<ClassAssignment, ScanFailure> class_assignment(Cursor& c) {
  std::size_t start = c.pos;
  tokens::skip_blanks(c);
  auto ids = tokens::identifier_list(c, ',');
  if (!ids) { c.pos = start; return failure(); }
  tokens::skip_blanks(c);
  auto name = tokens::identifier(c);
  if (!name) { c.pos = start; return failure(); }
  return ClassAssignment{std::move(*ids), std::string(*name)};
}

std::optional<Rgba> parse_colour(std::string_view value) {
  std::string_view v = tokens::trim(value);
  if (!v.empty() && v[0] == '#') {
    std::string_view h = tokens::trim(v.substr(1));
    // Checking the digits first means that hexval cannot return -1 in the helpers below, whose
    // casts would hide it.
    for (char ch : h)
      if (hexval(ch) < 0) return std::nullopt;
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(hexval(h[i]) * 16 + hexval(h[i + 1])); };
    if (h.size() == 8) return Rgba{byte(0), byte(2), byte(4), byte(6)};
    if (h.size() == 6) return Rgba{byte(0), byte(2), byte(4), 255};
    if (h.size() == 3) {
      // Multiplying by 17 repeats the digit, as 0xF * 17 = 0xFF; "#f80" gives 255, 136, 0.
      auto d = [&](std::size_t i) { return static_cast<std::uint8_t>(hexval(h[i]) * 17); };
      return Rgba{d(0), d(1), d(2), 255};
    }
    return std::nullopt;
  }
  std::string lower(v);
  for (char& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  for (const auto& n : kNamed)
    if (lower == n.name) return n.colour;
  return std::nullopt;
}

std::vector<double> parse_dash_list(std::string_view value) {
  std::vector<double> out;
  std::size_t i = 0;
  while (i < value.size()) {
    // Skip white space, then take one word up to the next white space.
    std::size_t n = i;
    char32_t ch = next_code_point(value, n);
    if (tokens::is_unicode_whitespace(ch)) { i = n; continue; }
    std::size_t start = i;
    while (i < value.size()) {
      std::size_t m = i;
      if (tokens::is_unicode_whitespace(next_code_point(value, m))) break;
      i = m;
    }
    std::string_view word = value.substr(start, i - start);
    std::size_t p = 0;
    // Splits the word at commas: "5,3 2" arrives as the words "5,3" and "2" and yields 5, 3, 2.
    for (;;) {
      std::size_t comma = word.find(',', p);
      std::string_view piece = tokens::trim(word.substr(p, comma == std::string_view::npos ? std::string_view::npos : comma - p));
      if (auto d = tokens::parse_float(piece)) out.push_back(*d);
      if (comma == std::string_view::npos) break;
      p = comma + 1;
    }
  }
  return out;
}

void apply_properties(ShapeStyle& style, std::span<const StyleProperty> properties) {
  for (const auto& p : properties) {
    if (p.name == "fill") {
      if (auto c = parse_colour(p.value)) style.fill = *c;
    } else if (p.name == "stroke") {
      if (auto c = parse_colour(p.value)) style.stroke = *c;
    } else if (p.name == "opacity") {
      if (auto d = tokens::parse_float(p.value)) style.opacity = *d;
    } else if (p.name == "stroke-width") {
      std::string_view v = p.value;
      while (v.ends_with("px")) v.remove_suffix(2);
      if (auto d = tokens::parse_float(v)) style.stroke_width = *d;
    } else if (p.name == "stroke-dasharray") {
      auto list = parse_dash_list(p.value);
      if (!list.empty()) style.dash_array = std::move(list);
    }
  }
}

std::map<std::string, ResolvedStyle> resolve_styles(std::span<const StyleTarget> elements,
                                                    std::span<const ClassDef> class_defs,
                                                    std::span<const StyleStatement> styles) {
  std::map<std::string, const std::vector<StyleProperty>*, std::less<>> defs;
  // When two definitions share a name, the later one replaces the earlier as a whole; their
  // properties are not merged.
  for (const auto& d : class_defs) defs[d.name] = &d.properties;
  auto def_default = defs.find(std::string_view("default"));
  std::map<std::string, ResolvedStyle> out;
  for (const auto& e : elements) {
    ShapeStyle s;
    bool applied = false;
    if (def_default != defs.end()) {
      apply_properties(s, *def_default->second);
      applied = true;
    }
    for (const auto& cls : e.classes) {
      auto it = defs.find(std::string_view(cls));
      // A class without a definition does not count as applied, so an element with nothing but
      // unknown classes gets no entry unless another layer reaches it.
      if (it == defs.end()) continue;
      apply_properties(s, *it->second);
      applied = true;
    }
    for (const auto& st : styles) {
      for (const auto& id : st.ids) {
        if (id == e.id) {
          apply_properties(s, st.properties);
          applied = true;
          // An id listed twice in one statement gets its properties once.
          break;
        }
      }
    }
    // For a repeated element id, the last element to which something applied keeps the entry.
    if (applied) out[std::string(e.id)] = std::move(s);
  }
  return out;
}

// Presence decides, not the value: a transparent fill or an opacity of 0 in top is set and
// therefore replaces the one in base.
void overlay(ShapeStyle& base, const ShapeStyle& top) {
  if (top.fill) base.fill = top.fill;
  if (top.stroke) base.stroke = top.stroke;
  if (top.stroke_width) base.stroke_width = top.stroke_width;
  if (top.opacity) base.opacity = top.opacity;
  if (top.dash_array) base.dash_array = top.dash_array;
}

void push_label(Scene& scene, double x, double y, std::string_view text,
                std::optional<std::pair<double, double>> background, const RenderOptions& options) {
  // The box enters the scene before the text because later items are painted over earlier ones;
  // the other way round it would cover the label. Both are centred on the same point, so a 30 by
  // 12 background becomes a 38 by 20 box with 4 units spare on each side.
  if (background) {
    Rect r;
    r.cx = x;
    r.cy = y;
    r.width = background->first + 8;
    r.height = background->second + 8;
    r.rx = 2;
    r.ry = 2;
    r.style.stroke_width = 0.5;
    r.style.fill = options.colour(5);
    r.style.stroke = options.colour(5);
    scene.push(std::move(r));
  }
  Text t;
  t.anchor = TextAnchor::Middle;
  t.x = x;
  t.y = y;
  t.text = std::string(text);
  t.font = font_at(options.text_size(2), options.colour(4));
  scene.push(std::move(t));
}

double luminance(const Rgba& c) { return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b); }

bool class_def_or_style(Cursor& c, std::vector<ClassDef>& class_defs, std::vector<StyleStatement>& styles) {
  const std::size_t start = c.pos;
  if (tokens::expect_text(c, "classDef")) {
    if (auto def = class_def(c)) {
      class_defs.push_back(std::move(*def));
      return true;
    }
    c.pos = start;
  }
  // The space is part of the test so that a longer word such as "styles" is not taken for the
  // keyword. Five characters are then passed, which leaves the space for style_statement to skip.
  if (c.starts_with("style ")) {
    c.pos += 5;
    if (auto st = style_statement(c)) {
      styles.push_back(std::move(*st));
      return true;
    }
    c.pos = start;
  }
  return false;
}

}  // namespace plovex_diagrams::style
