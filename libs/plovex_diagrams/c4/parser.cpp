// The C4 reader: one statement per line, macros with positional arguments.
#include <algorithm>

#include "plovex_diagrams/c4/c4.h"
#include "plovex_diagrams/limits.h"
#include "plovex_diagrams/tokens.h"

namespace plovex_diagrams::c4 {

namespace {

// Reads C4 text line by line, in two independent passes over the same line walker. One pass only
// looks for features to report as unsupported; the other builds the diagram and is more lenient,
// since it accepts nested boundaries and skips styling commands. While building, a stack of open
// boundary ids decides which boundary an element belongs to. Both passes stop at their first
// error, which the line callback leaves in a captured variable before it returns false.
struct Line {
  std::string_view text;  // trimmed
  std::size_t offset;     // of the trimmed text in the whole text
};

// Calls `f` for every LF-separated line, trimmed; stops when `f` returns false.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  std::size_t start = 0;
  for (;;) {
    std::size_t lf = text.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view t = tokens::trim(text.substr(start, end - start));
    // The trimmed view still points into the text, so the pointer difference is its offset; a
    // blank line uses its untrimmed start instead.
    std::size_t offset = t.empty() ? start : static_cast<std::size_t>(t.data() - text.data());
    if (!f(Line{t, offset})) return;
    // Tested after the call, so the piece behind the last line feed is visited too, even when it
    // is empty.
    if (lf == std::string_view::npos) return;
    start = lf + 1;
  }
}

// The rest after `keyword`, trimmed, begins with "(".
bool paren_follows(std::string_view line, std::string_view keyword) {
  // Blanks may stand before the parenthesis, but nothing else: Person_Ext(a) does not match
  // Person, so the order of the macro table does not matter.
  return line.starts_with(keyword) && tokens::trim(line.substr(keyword.size())).starts_with('(');
}

constexpr std::string_view kOpeners[] = {"Boundary", "System_Boundary", "Enterprise_Boundary", "Container_Boundary"};
constexpr std::string_view kBoundaryKeywords[] = {"System_Boundary", "Enterprise_Boundary", "Container_Boundary",
                                                  "Boundary"};
// The first match ends the search. Rel also takes longer suffixes: in Rel_Up(a, b, c) the p after
// Rel_U rules that prefix out, and Rel followed by an underscore matches.
constexpr std::string_view kRelPrefixes[] = {"BiRel", "Rel_U", "Rel_D", "Rel_L", "Rel_R", "Rel_B", "Rel"};

// One element macro. The Db and Queue variants of every family share one shape, so the family has
// to be read from the name later.
struct Macro {
  std::string_view name;
  C4ElementShape shape;
  bool external;
};
constexpr Macro kMacros[] = {
    {"Person_Ext", C4ElementShape::Person, true},          {"Person", C4ElementShape::Person, false},
    {"SystemDb_Ext", C4ElementShape::Database, true},      {"SystemDb", C4ElementShape::Database, false},
    {"SystemQueue_Ext", C4ElementShape::Queue, true},      {"SystemQueue", C4ElementShape::Queue, false},
    {"System_Ext", C4ElementShape::System, true},          {"System", C4ElementShape::System, false},
    {"ContainerDb_Ext", C4ElementShape::Database, true},   {"ContainerDb", C4ElementShape::Database, false},
    {"ContainerQueue_Ext", C4ElementShape::Queue, true},   {"ContainerQueue", C4ElementShape::Queue, false},
    {"Container_Ext", C4ElementShape::Container, true},    {"Container", C4ElementShape::Container, false},
    {"ComponentDb_Ext", C4ElementShape::Database, true},   {"ComponentDb", C4ElementShape::Database, false},
    {"ComponentQueue_Ext", C4ElementShape::Queue, true},   {"ComponentQueue", C4ElementShape::Queue, false},
    {"Component_Ext", C4ElementShape::Component, true},    {"Component", C4ElementShape::Component, false},
};

ParseError unsupported(std::string feature, const Line& l, std::string_view text) {
  return ParseError::create(ErrorKind::unsupported(std::move(feature)), l.offset, l.offset + l.text.size(), text);
}

// Nullopt means the argument was not given; one left blank between commas is an empty string.
std::optional<std::string> arg(const std::vector<std::string>& args, std::size_t i) {
  if (i < args.size()) return args[i];
  return std::nullopt;
}

}  // namespace

// Splits what lies between the first opening and the last closing parenthesis, so a trailing brace
// is ignored. Quotes are dropped and protect commas: (a, "x, y") gives a and x, y. A result holds
// at least one entry, even for (), which is why callers read the first without a check.
std::optional<std::vector<std::string>> parse_arguments(std::string_view text) {
  text = tokens::trim(text);
  std::size_t open = text.find('(');
  std::size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return std::nullopt;
  std::vector<std::string> out;
  std::string buffer;
  bool quoted = false;
  for (std::size_t i = open + 1; i < close; ++i) {
    char ch = text[i];
    if (ch == '"') {
      quoted = !quoted;
    } else if (ch == ',' && !quoted) {
      out.emplace_back(tokens::trim(buffer));
      buffer.clear();
    } else if (ch == '\\' && quoted && i + 1 < close && (text[i + 1] == '\\' || text[i + 1] == '"')) {
      // Inside quotes a backslash takes the next quote or backslash literally; skipping that
      // character keeps an escaped quote from ending the quoted part.
      buffer.push_back(text[i + 1]);
      ++i;
    } else {
      buffer.push_back(ch);
    }
  }
  // A quote left open makes the whole list invalid, because its commas were not treated as
  // separators.
  if (quoted) return std::nullopt;
  out.emplace_back(tokens::trim(buffer));
  return out;
}

std::expected<void, ParseError> check_unsupported(std::string_view text) {
  // A flag is enough here, since a second opener before a line holding only a closing brace is
  // already an error.
  bool inside = false;
  std::optional<ParseError> error;
  for_each_line(text, [&](const Line& l) {
    std::string_view t = l.text;
    if (t.empty()) return true;
    if (t.size() == 1) {
      if (t == "}") inside = false;
      return true;
    }
    if (t.starts_with("%%")) return true;
    for (auto k : kOpeners)
      if (paren_follows(t, k)) {
        if (inside) {
          error = unsupported("nested C4 boundaries", l, text);
          return false;
        }
        inside = true;
        return true;
      }
    if (t.starts_with("Rel_") || t.starts_with("BiRel(")) {
      error = unsupported("C4 relationship direction/port or bidirectional semantics", l, text);
      return false;
    }
    if (t.starts_with("Update") || t.starts_with("AddProperty")) {
      error = unsupported("C4 styling and layout commands", l, text);
      return false;
    }
    return true;
  });
  if (error) return std::unexpected(*error);
  return {};
}

// The first line that is neither blank nor a %% comment must be a header. After it, lines that
// match no statement are skipped without an error.
std::expected<C4Diagram, ParseError> parse(std::string_view text) {
  C4Diagram d;
  bool header = false;
  std::vector<std::string> open;
  std::optional<ParseError> error;
  // Returns false so that a caller can record the error and stop the walk in one statement. The
  // limits are tested before each push, so the lists never exceed them.
  auto too_many = [&](const char* what, const Line& l) {
    error = ParseError::create(ErrorKind::unsupported(what), l.offset, l.offset, text);
    return false;
  };
  for_each_line(text, [&](const Line& l) {
    std::string_view t = l.text;
    if (t.empty()) return true;
    if (t.size() == 1) {
      if (!header) {
        error = ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), 0, 1, text);
        return false;
      }
      // A closing brace with no boundary open is ignored.
      if (t == "}" && !open.empty()) open.pop_back();
      return true;
    }
    if (t.starts_with("%%")) return true;
    if (!header) {
      // The position in this list is stored as the diagram kind, so C4Dynamic gives 3; reordering
      // the names would change it.
      constexpr std::string_view kHeaders[] = {"C4Context", "C4Container", "C4Component", "C4Dynamic"};
      for (std::uint8_t k = 0; k < 4; ++k)
        if (t.starts_with(kHeaders[k])) {
          header = true;
          d.kind = k;
          return true;
        }
      error = ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), 0, 1, text);
      return false;
    }
    if (t.starts_with("title")) {
      d.title = std::string(tokens::trim(t.substr(5)));
      return true;
    }
    if (t.starts_with("Update") || t.starts_with("AddProperty")) return true;
    for (auto k : kBoundaryKeywords) {
      if (!t.starts_with(k)) continue;
      if (auto args = parse_arguments(tokens::trim(t.substr(k.size())))) {
        if (d.boundaries.size() >= kMaxBoundaries) return too_many("more than 300 C4 boundaries", l);
        if (open.size() >= limits::kMaxNestingDepth) return too_many("C4 boundaries nested more than 64 deep", l);
        std::string id = (*args)[0];
        d.boundaries.push_back(C4Boundary{id, args->size() > 1 ? (*args)[1] : id});
        // The macro itself opens the boundary, whether or not a brace follows; it stays open until
        // a line with only a closing brace.
        open.push_back(std::move(id));
        return true;
      }
      break;
    }
    for (auto p : kRelPrefixes) {
      // The size test comes first because the character after the prefix is read next.
      if (!(t.size() > p.size() && t.starts_with(p) && (t[p.size()] == '_' || t[p.size()] == '('))) continue;
      std::size_t paren = t.find('(', p.size());
      if (paren != std::string_view::npos) {
        auto args = parse_arguments(t.substr(paren));
        // Source, target and label are required; with fewer arguments the line falls through and
        // is skipped. The direction suffix is not stored.
        if (args && args->size() >= 3) {
          if (d.relationships.size() >= kMaxRelationships) return too_many("more than 600 C4 relationships", l);
          d.relationships.push_back(C4Relationship{(*args)[0], (*args)[1], (*args)[2], arg(*args, 3)});
          return true;
        }
      }
      break;
    }
    for (const auto& m : kMacros) {
      if (!paren_follows(t, m.name)) continue;
      auto args = parse_arguments(tokens::trim(t.substr(m.name.size())));
      if (!args) return true;
      if (d.elements.size() >= kMaxElements) return too_many("more than 300 C4 elements", l);
      C4Element e;
      e.alias = (*args)[0];
      e.label = args->size() > 1 ? (*args)[1] : e.alias;
      // The third argument depends on the family: Container(a, A, Go, Serves) has technology Go
      // and description Serves, while System(a, A, Serves) has only a description.
      bool tech_family = m.name.starts_with("Container") || m.name.starts_with("Component");
      if (tech_family) {
        e.technology = arg(*args, 2);
        e.description = arg(*args, 3);
      } else {
        e.description = arg(*args, 2);
      }
      // Only the innermost open boundary is recorded, so in nested ones the element is laid out in
      // the inner band alone.
      if (!open.empty()) e.boundary = open.back();
      e.external = m.external;
      e.shape = m.shape;
      d.elements.push_back(std::move(e));
      return true;
    }
    return true;
  });
  if (error) return std::unexpected(*error);
  // Reached only when the text holds nothing but blank lines and comments; the span is cut to the
  // text's length.
  if (!header)
    return std::unexpected(
        ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), 0, std::min<std::size_t>(10, text.size()), text));
  return d;
}

}  // namespace plovex_diagrams::c4
