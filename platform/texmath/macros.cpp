// Definitions made inside a formula: \newcommand, \renewcommand,
// \providecommand, \def (with undelimited parameters) and
// \DeclareMathOperator. They are expanded as text before the formula is
// parsed. Each formula keeps its own definitions, so a formula's picture
// depends on its source alone; expansion is bounded in depth, count and size.
#include "platform/texmath/macros.h"

#include <map>
#include <vector>

#include "platform/base/ascii.h"

namespace platform::texmath {
namespace {

// Scans a formula from left to right, copying ordinary text to the output, storing definitions in
// one map and replacing uses of stored names. A use is turned into text by substitute, and that
// text goes back through expand, so a body may use other macros or define new ones. A definition
// therefore has to be reached before its use, and braces do not limit its scope. The parsing
// helpers share a cursor that they move past what they read. The first failure stops the whole
// run, and its message becomes the result.
constexpr int kMaxNesting = 32;
// Counts uses over the whole run, which the nesting limit cannot bound: fourteen macros that each
// use the next one twice nest only 14 deep but make 16383 uses.
constexpr std::size_t kMaxExpansions = 10000;
constexpr std::size_t kMaxExpandedBytes = 64 * 1024;

constexpr std::string_view kTooDeep = "macro expansion is nested too deeply";
constexpr std::string_view kTooLarge = "macro expansion is too large";

struct Macro {
  // Includes the optional first argument, so [2][d] means one optional and one required.
  int params = 0;
  // An empty default, from "[]", still makes the first argument optional; only nullopt makes it
  // required.
  std::optional<std::string> first_default;  // \newcommand{\x}[2][d]{...}
  // Kept unexpanded, so names in it are looked up at the time of use: \def\a{\b}\def\b{1}\a gives
  // 1.
  std::string body;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class Expander {
 public:
  std::expected<std::string, std::string> run(std::string_view tex) {
    std::string out;
    if (!expand(tex, 0, out)) return std::unexpected(error_);
    return out;
  }

 private:
  // Keys have no backslash. std::less<> lets find take a string_view without building a string.
  std::map<std::string, Macro, std::less<>> macros_;
  std::size_t expansions_ = 0;
  std::string error_;

  // Returns false so that callers can write "return fail(...)"; the first message is the one kept.
  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  // The control sequence at `at` (which holds a backslash): its name, and
  // where it ends.
  static std::string_view control_word(std::string_view s, std::size_t at, std::size_t& end) {
    // A run of letters is one name, otherwise a single character is: "\alpha2" gives "alpha" and
    // "\{" gives "{". A backslash at the very end gives an empty name.
    std::size_t i = at + 1;
    if (i < s.size() && base::is_ascii_letter(s[i])) {
      while (i < s.size() && base::is_ascii_letter(s[i])) ++i;
    } else if (i < s.size()) {
      ++i;
    }
    end = i;
    return s.substr(at + 1, i - at - 1);
  }

  static void skip_spaces(std::string_view s, std::size_t& i) {
    while (i < s.size() && is_space(s[i])) ++i;
  }

  // A balanced group starting at `i` (on "{"): its contents; `i` moves past it.
  static std::optional<std::string_view> group(std::string_view s, std::size_t& i) {
    if (i >= s.size() || s[i] != '{') return std::nullopt;
    int depth = 0;
    for (std::size_t k = i; k < s.size(); ++k) {
      if (s[k] == '\\') {
        ++k;  // an escaped brace does not count
        continue;
      }
      if (s[k] == '{') ++depth;
      if (s[k] == '}' && --depth == 0) {
        std::string_view inside = s.substr(i + 1, k - i - 1);
        i = k + 1;
        return inside;
      }
    }
    return std::nullopt;
  }

  // One argument: a group's contents, or one token.
  static std::optional<std::string_view> argument(std::string_view s, std::size_t& i) {
    skip_spaces(s, i);
    // A closing brace here belongs to an enclosing group, so it cannot serve as an argument.
    if (i >= s.size() || s[i] == '}') return std::nullopt;
    if (s[i] == '{') return group(s, i);
    const std::size_t start = i;
    // `at` is passed by value, so `i` can be both the start and the end that is written back.
    if (s[i] == '\\') control_word(s, i, i);
    else ++i;
    return s.substr(start, i - start);
  }

  // The name a definition defines: "\name" or "{\name}".
  static std::optional<std::string> defined_name(std::string_view s, std::size_t& i) {
    skip_spaces(s, i);
    std::size_t k = i;
    const bool braced = k < s.size() && s[k] == '{';
    if (braced) {
      ++k;
      skip_spaces(s, k);
    }
    if (k >= s.size() || s[k] != '\\') return std::nullopt;
    std::size_t end = k;
    std::string name(control_word(s, k, end));
    if (name.empty()) return std::nullopt;
    k = end;
    if (braced) {
      skip_spaces(s, k);
      if (k >= s.size() || s[k] != '}') return std::nullopt;
      ++k;
    }
    // Moved only once the whole name, including any closing brace, has been read.
    i = k;
    return name;
  }

  // \newcommand and its kin: name, [count], [default], {body}.
  bool new_command(std::string_view s, std::size_t& i, std::string_view command) {
    const std::string malformed = "malformed: \\" + std::string(command);
    if (i < s.size() && s[i] == '*') ++i;
    auto name = defined_name(s, i);
    if (!name) return fail(malformed);
    Macro m;
    skip_spaces(s, i);
    if (i < s.size() && s[i] == '[') {
      const std::size_t close = s.find(']', i);
      // The count must be exactly one digit: for "[2]" the bracket closes at i + 2.
      if (close == std::string_view::npos || close != i + 2 || s[i + 1] < '0' || s[i + 1] > '9') return fail(malformed);
      m.params = s[i + 1] - '0';
      i = close + 1;
      skip_spaces(s, i);
      if (i < s.size() && s[i] == '[') {
        const std::size_t end = s.find(']', i);
        if (end == std::string_view::npos || m.params == 0) return fail(malformed);
        m.first_default = std::string(s.substr(i + 1, end - i - 1));
        i = end + 1;
        skip_spaces(s, i);
      }
    }
    auto body = group(s, i);
    if (!body) return fail(malformed);
    m.body = std::string(*body);
    // Checked after parsing, so that `i` is already past the ignored definition and its text does
    // not reach the output.
    if (command == "providecommand" && macros_.contains(*name)) return true;
    macros_[*name] = std::move(m);
    return true;
  }

  // \def\name#1#2{body}: parameters numbered in order, nothing between them.
  bool def(std::string_view s, std::size_t& i) {
    skip_spaces(s, i);
    if (i >= s.size() || s[i] != '\\') return fail("malformed: \\def");
    std::size_t end = i;
    std::string name(control_word(s, i, end));
    i = end;
    Macro m;
    // The digit expected follows from the count so far: after #1 and #2, only "#3" continues the
    // list.
    while (i + 1 < s.size() && s[i] == '#' && s[i + 1] == char('1' + m.params)) {
      ++m.params;
      i += 2;
    }
    if (i >= s.size() || s[i] != '{')
      return fail("unsupported: \\def with parameters delimited by text");
    auto body = group(s, i);
    if (!body || name.empty()) return fail("malformed: \\def");
    m.body = std::string(*body);
    macros_[name] = std::move(m);
    return true;
  }

  // \DeclareMathOperator{\name}{text}, starred for limits.
  bool declare_operator(std::string_view s, std::size_t& i) {
    const bool star = i < s.size() && s[i] == '*';
    if (star) ++i;
    auto name = defined_name(s, i);
    skip_spaces(s, i);
    // A missing name also leaves `text` empty, so the one check below covers both and *name is
    // valid after it.
    auto text = name ? group(s, i) : std::nullopt;
    if (!text) return fail("malformed: \\DeclareMathOperator");
    Macro m;
    m.body = (star ? "\\operatorname*{" : "\\operatorname{") + std::string(*text) + "}";
    macros_[*name] = std::move(m);
    return true;
  }

  // A use of a defined macro at `i` (past its name): the body with the
  // arguments in place of #1 to #9.
  bool substitute(const Macro& m, std::string_view name, std::string_view s, std::size_t& i, std::string& out) {
    // Views into `s` or into the macro's default, so both must outlive this call.
    std::vector<std::string_view> args;
    std::size_t k = i;
    if (m.first_default) {
      skip_spaces(s, k);
      if (k < s.size() && s[k] == '[') {
        const std::size_t close = s.find(']', k);
        if (close == std::string_view::npos) return fail("malformed: \\" + std::string(name));
        args.push_back(s.substr(k + 1, close - k - 1));
        k = close + 1;
      } else {
        // The default takes the place of #1: with [2][d] and body "#1-#2", \x{b} gives "d-b" and
        // \x[a]{b} gives "a-b".
        args.push_back(*m.first_default);
      }
    }
    while (static_cast<int>(args.size()) < m.params) {
      auto arg = argument(s, k);
      if (!arg) return fail("malformed: \\" + std::string(name));
      args.push_back(*arg);
    }
    i = k;
    // Walks the body and not the output, so a "#1" inside an argument is not replaced in turn.
    for (std::size_t p = 0; p < m.body.size(); ++p) {
      const char c = m.body[p];
      if (c == '#' && p + 1 < m.body.size()) {
        const char n = m.body[p + 1];
        // "##" becomes "#", which lets a body define a macro with its own parameters:
        // "\def\b##1{...}" comes out as "\def\b#1{...}".
        if (n == '#') {
          out += '#';
          ++p;
          continue;
        }
        // With two arguments, "#3" fails this test (2 < 2) and is copied as it stands.
        if (n >= '1' && n <= '9' && n - '1' < static_cast<int>(args.size())) {
          out += args[static_cast<std::size_t>(n - '1')];
          ++p;
          continue;
        }
      }
      out += c;
    }
    return out.size() <= kMaxExpandedBytes || fail(std::string(kTooLarge));
  }

  bool expand(std::string_view s, int nesting, std::string& out) {
    // The formula itself is level 0, so a macro that uses itself, as in \def\a{\a}\a, fails on
    // reaching level 33.
    if (nesting > kMaxNesting) return fail(std::string(kTooDeep));
    std::size_t i = 0;
    while (i < s.size()) {
      if (s[i] != '\\') {
        out += s[i++];
        continue;
      }
      std::size_t end = i;
      const std::string_view name = control_word(s, i, end);
      // Defining commands are matched before the map is searched, so a formula that defines \def
      // does not change what \def does.
      if (name == "newcommand" || name == "renewcommand" || name == "providecommand") {
        i = end;
        if (!new_command(s, i, name)) return false;
        continue;
      }
      if (name == "def") {
        i = end;
        if (!def(s, i)) return false;
        continue;
      }
      if (name == "DeclareMathOperator") {
        i = end;
        if (!declare_operator(s, i)) return false;
        continue;
      }
      auto macro = macros_.find(name);
      if (macro == macros_.end()) {
        // Unknown commands are left for the formula parser, backslash included.
        out.append(s.substr(i, end - i));
        i = end;
        continue;
      }
      if (++expansions_ > kMaxExpansions) return fail(std::string(kTooLarge));
      i = end;
      std::string expansion;
      const Macro m = macro->second;  // a definition inside the body may replace it
      if (!substitute(m, name, s, i, expansion)) return false;
      // Writes straight to the shared `out`, so the size check below sees the total so far.
      // `expansion` must live until this returns, since the inner call reads it through a view.
      if (!expand(expansion, nesting + 1, out)) return false;
      if (out.size() > kMaxExpandedBytes) return fail(std::string(kTooLarge));
    }
    return true;
  }
};

}  // namespace

std::expected<std::optional<std::string>, std::string> expand_macros(std::string_view tex) {
  // A cheap test that may match too much: "\define" contains "\def". That costs one pass and
  // returns the same text.
  if (tex.find("\\newcommand") == std::string_view::npos && tex.find("\\renewcommand") == std::string_view::npos &&
      tex.find("\\providecommand") == std::string_view::npos && tex.find("\\def") == std::string_view::npos &&
      tex.find("\\DeclareMathOperator") == std::string_view::npos)
    return std::optional<std::string>();
  // A new Expander for each call keeps definitions and the use count from carrying over to another
  // formula.
  auto expanded = Expander().run(tex);
  if (!expanded) return std::unexpected(expanded.error());
  return std::optional<std::string>(std::move(*expanded));
}

}  // namespace platform::texmath
