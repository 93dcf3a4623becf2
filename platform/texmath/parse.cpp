// TeX math parser: source text -> node list.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/base/ascii.h"
#include "platform/texmath/internal.h"
#include "platform/texmath/macros.h"
#include "platform/texmath/symbols.h"

namespace platform::texmath {

// NodeData is a complete type here, and the defaulted destructor and moves need that to destroy
// what data_ holds. That is why they are defined in this file and not inline. A moved-from
// NodeList has a null data_, so assign to it or destroy it, but don't read it.
NodeList::NodeList() : data_(std::make_unique<NodeData>()) {}
NodeList::~NodeList() = default;
NodeList::NodeList(NodeList&&) noexcept = default;
NodeList& NodeList::operator=(NodeList&&) noexcept = default;

namespace {

// Limit on depth_, checked in enter(). It counts levels entered, not braces typed: {x} costs one
// level, while \sqrt{x} costs two, one for the command and one for its braced argument. So 32
// nested \sqrt{...} reach 64 exactly and one more is refused.
constexpr int kMaxDepth = 64;

// The font in force while a list is parsed. It is passed down by value, so an inner group can
// change its own copy without touching the outer one. Default and It differ only for capital
// Greek, which Default leaves upright.
enum class Var : std::uint8_t { Default, Rm, Bf, It, Bb, Cal, Frak, Sf, Tt, BoldSym };

// Maps a letter, digit or Greek letter to its mathematical alphanumeric form.
char32_t map_variant(char32_t cp, Var v) {
  // Each Unicode alphabet here runs A-Z and then a-z, so one index from 0 to 51 serves both cases.
  // Bold b has i = 26 + 1 = 27 and becomes 0x1D400 + 27 = 0x1D41B.
  bool upper = cp >= 'A' && cp <= 'Z', lower = cp >= 'a' && cp <= 'z';
  if (upper || lower) {
    int i = upper ? int(cp - 'A') : 26 + int(cp - 'a');
    switch (v) {
      case Var::Default:
      case Var::It:
        // Italic small h was already encoded as the Planck constant, so its slot in the italic
        // alphabet is reserved and plain arithmetic would give an unassigned code point.
        if (cp == 'h') return 0x210E;
        return 0x1D434 + i;
      case Var::Rm: return cp;
      case Var::Bf: return 0x1D400 + i;
      case Var::BoldSym: return 0x1D468 + i;
      case Var::Sf: return 0x1D5A0 + i;
      case Var::Tt: return 0x1D670 + i;
      case Var::Cal: {
        // These script letters had code points before the alphanumeric block was added, and their
        // slots in the block are reserved. The table must be searched before the offset is
        // applied. The same holds for the Frak and Bb tables below.
        static const std::pair<char, char32_t> holes[] = {{'B', 0x212C}, {'E', 0x2130}, {'F', 0x2131}, {'H', 0x210B},
                                                          {'I', 0x2110}, {'L', 0x2112}, {'M', 0x2133}, {'R', 0x211B},
                                                          {'e', 0x212F}, {'g', 0x210A}, {'o', 0x2134}};
        for (auto [c, r] : holes)
          if (char32_t(c) == cp) return r;
        return 0x1D49C + i;
      }
      case Var::Frak: {
        static const std::pair<char, char32_t> holes[] = {
            {'C', 0x212D}, {'H', 0x210C}, {'I', 0x2111}, {'R', 0x211C}, {'Z', 0x2128}};
        for (auto [c, r] : holes)
          if (char32_t(c) == cp) return r;
        return 0x1D504 + i;
      }
      case Var::Bb: {
        static const std::pair<char, char32_t> holes[] = {{'C', 0x2102}, {'H', 0x210D}, {'N', 0x2115}, {'P', 0x2119},
                                                          {'Q', 0x211A}, {'R', 0x211D}, {'Z', 0x2124}};
        for (auto [c, r] : holes)
          if (char32_t(c) == cp) return r;
        return 0x1D538 + i;
      }
    }
  }
  // Digits have no italic, script or fraktur forms, so those variants return the digit unchanged.
  // Bold 7 becomes 0x1D7CE + 7 = 0x1D7D5.
  if (cp >= '0' && cp <= '9') {
    int i = int(cp - '0');
    switch (v) {
      case Var::Bf: case Var::BoldSym: return 0x1D7CE + i;
      case Var::Bb: return 0x1D7D8 + i;
      case Var::Sf: return 0x1D7E2 + i;
      case Var::Tt: return 0x1D7F6 + i;
      default: return cp;
    }
  }
  // Greek: position within the mathematical Greek blocks.
  int g = -1;
  // The index follows the layout of each 58-character mathematical Greek alphabet: capitals from
  // 0, small letters from 26, and the symbol variants from 52 to 57. Slots 25 and 51 belong to
  // nabla and the partial sign and are not produced here. 0x3A2 is an unassigned code point
  // between the capitals, so it is left out.
  if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) g = int(cp - 0x391);
  else if (cp >= 0x3B1 && cp <= 0x3C9) g = 26 + int(cp - 0x3B1);
  else if (cp == 0x3F5) g = 52;
  else if (cp == 0x3D1) g = 53;
  else if (cp == 0x3F0) g = 54;
  else if (cp == 0x3D5) g = 55;
  else if (cp == 0x3F1) g = 56;
  else if (cp == 0x3D6) g = 57;
  // By TeX convention small Greek slants by default and capitals stand upright. Small alpha has g
  // = 26 and becomes 0x1D6E2 + 26 = 0x1D6FC, while capital Gamma comes back as it was. BoldSym
  // makes the same split, with bold italic for small letters and bold upright for capitals.
  if (g >= 0) {
    bool small = g >= 26;
    switch (v) {
      case Var::Default: return small ? 0x1D6E2 + g : cp;
      case Var::It: return 0x1D6E2 + g;
      case Var::Bf: return 0x1D6A8 + g;
      case Var::BoldSym: return small ? 0x1D71C + g : 0x1D6A8 + g;
      case Var::Sf: return 0x1D756 + g;
      default: return cp;
    }
  }
  // Operators, relations, punctuation and every other code point pass through untouched, so
  // callers can send any character here without testing it first.
  return cp;
}

// Cell: an environment's cell; SubCell: a row of \substack{...}, ended by the brace.
enum class Stop : std::uint8_t { End, Brace, Right, Cell, SubCell };
// Which terminator was in fact read. It is already consumed when the list returns, so the caller
// goes on right after it: \left reads the delimiter that follows \right, and environment() reads
// the name that follows \end.
enum class Ended : std::uint8_t { End, Brace, Right, Middle, Amp, Newline, EndEnv };

// cp has a meaning for Char alone and name for Cmd alone. name holds no backslash and is a view
// into the source text, so it stays valid as the cursor moves on but not beyond the life of that
// text.
struct Tok {
  enum T : std::uint8_t { End, Char, Cmd, LBrace, RBrace, Sup, Sub, Amp, Tilde, Prime } t = End;
  char32_t cp = 0;
  std::string_view name;
};


// How many primes a superscript holds when it holds nothing else (\prime,
// {\prime\prime}, ...), else 0.
std::size_t prime_count(const List& list) {
  // Counts recursively through groups, so {\prime{\prime}} gives 1 + 1 = 2. Anything else in the
  // list, a script on a prime, or an empty group makes the whole result 0, and the caller then
  // keeps an ordinary superscript. An empty list also gives 0.
  std::size_t n = 0;
  for (const Node& node : list) {
    if (node.has_sup || node.has_sub || node.primes) return 0;
    if (node.kind == Kind::Char && node.cp == 0x2032) ++n;
    else if (node.kind == Kind::Group) {
      const std::size_t inner = prime_count(node.a);
      if (inner == 0) return 0;
      n += inner;
    } else return 0;
  }
  return n;
}

// Recursive descent over one string with a single cursor. Methods return false on failure with the
// reason in error, and the parse is then abandoned, so a failing path need not restore depth_ or
// the cursor. Text inside $...$ or an optional [...] is parsed by a second Parser over a slice,
// whose error is copied up.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  bool run(List& out) {
    // The ending needs no check: with Stop::End, parse_items succeeds only at the end of the
    // input.
    Ended e;
    return parse_list(out, Var::Default, Stop::End, e);
  }
  std::string error;

 private:
  bool fail(std::string msg) {
    // The first message wins, since it comes from the innermost point of failure, and later ones
    // met while unwinding are dropped. The false result lets callers write return fail(...).
    if (error.empty()) error = std::move(msg);
    return false;
  }

  void skip_space() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        // A % comment runs up to its newline, which is left for the next turn of the loop to skip
        // as white space.
        ++pos_;
      } else if (c == '%') {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  bool decode(char32_t& cp) {
    unsigned char c = static_cast<unsigned char>(s_[pos_]);
    // The leading bits give the sequence length: 110 for two bytes, 1110 for three, 11110 for
    // four. A continuation byte in first place gives 0 and is refused. The caller must make sure
    // that pos_ is inside the text.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || pos_ + n > s_.size()) return fail("malformed: invalid UTF-8");
    cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int i = 1; i < n; ++i) {
      unsigned char d = static_cast<unsigned char>(s_[pos_ + i]);
      if ((d >> 6) != 2) return fail("malformed: invalid UTF-8");
      // Each continuation byte adds six bits. For E2 84 8E the value goes from 0x2 to 0x84 and
      // then to 0x210E.
      cp = (cp << 6) | (d & 0x3F);
    }
    // Four bytes can encode values above the Unicode range, and three can encode surrogates, so
    // both are checked after assembly. The cursor moves only once the whole character is accepted.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail("malformed: invalid UTF-8");
    pos_ += n;
    return true;
  }

  bool next(Tok& t) {
    // White space before a token is dropped, so spaces in math source produce no nodes. The end of
    // the input is not a failure: it returns true with Tok::End, and the caller decides whether
    // the list may end there.
    skip_space();
    t = Tok{};
    if (pos_ >= s_.size()) return true;
    char c = s_[pos_];
    switch (c) {
      case '{': ++pos_; t.t = Tok::LBrace; return true;
      case '}': ++pos_; t.t = Tok::RBrace; return true;
      case '^': ++pos_; t.t = Tok::Sup; return true;
      case '_': ++pos_; t.t = Tok::Sub; return true;
      case '&': ++pos_; t.t = Tok::Amp; return true;
      case '~': ++pos_; t.t = Tok::Tilde; return true;
      case '\'': ++pos_; t.t = Tok::Prime; return true;
      case '\\': {
        ++pos_;
        if (pos_ >= s_.size()) return fail("trailing backslash");
        std::size_t start = pos_;
        // A command name is the longest run of letters, or else exactly one character of any kind.
        // \alpha2 gives the name alpha and leaves the 2, while \, gives the name ",". The
        // character is decoded whole so that a multi-byte one isn't split.
        if (base::is_ascii_letter(s_[pos_])) {
          while (pos_ < s_.size() && base::is_ascii_letter(s_[pos_])) ++pos_;
        } else {
          char32_t cp;
          if (!decode(cp)) return false;
        }
        t.t = Tok::Cmd;
        t.name = s_.substr(start, pos_ - start);
        return true;
      }
      default: break;
    }
    if (!decode(t.cp)) return false;
    t.t = Tok::Char;
    return true;
  }

  bool peek_char(char c) {
    skip_space();
    return pos_ < s_.size() && s_[pos_] == c;
  }

  static std::string cmd(std::string_view name) { return "\\" + std::string(name); }

  // A braced group or a single token as an argument.
  bool parse_arg(List& out, Var var, std::string_view owner) {
    // The contents of a braced argument go straight into out, with no Group node around them.
    // Without braces exactly one token is taken, so \frac12 is 1 over 2. A command taken this way
    // reads its own arguments too, as in x^\frac12. Terminators and script marks can't be an
    // argument and are refused here.
    skip_space();
    if (pos_ >= s_.size() || s_[pos_] == '}' || s_[pos_] == '&' || s_[pos_] == '^' || s_[pos_] == '_')
      return fail("malformed: " + cmd(owner));
    if (s_[pos_] == '{') {
      ++pos_;
      Ended e;
      if (!enter()) return false;
      bool ok = parse_list(out, var, Stop::Brace, e);
      --depth_;
      return ok;
    }
    Tok t;
    if (!next(t)) return false;
    return parse_token(t, out, var, Stop::Brace);
  }

  // Raw text of a braced argument (colour names, column specs, environment names).
  bool raw_arg(std::string& out, std::string_view owner) {
    skip_space();
    if (pos_ >= s_.size() || s_[pos_] != '{') return fail("malformed: " + cmd(owner));
    // The first closing brace ends the argument, because these texts are names, numbers and column
    // specs. Nested braces are not matched, and the text is returned with its spaces, which
    // callers trim where they need to.
    std::size_t close = s_.find('}', pos_);
    if (close == std::string_view::npos) return fail("unmatched delimiter");
    out.assign(s_.substr(pos_ + 1, close - pos_ - 1));
    pos_ = close + 1;
    return true;
  }

  // Text mode: the braced argument of \text and its kin. Runs of text keep
  // their font variant (0 roman, 1 bold, 2 italic, 3 sans, 4 typewriter);
  // $...$ and \(...\) hold mathematics; \textbf{...} and the like nest.
  bool text_arg(List& out, int variant, std::string_view owner) {
    skip_space();
    if (pos_ >= s_.size() || s_[pos_] != '{') return fail("malformed: " + cmd(owner));
    ++pos_;
    if (!enter()) return false;
    bool ok = text_body(out, variant);
    --depth_;
    return ok;
  }

  // Starts just after the opening brace and consumes the closing one. It reads the source directly
  // and not through next(), because spaces count in text. Characters gather in run, which flush()
  // turns into a Text node before any other node is pushed, so that the order of the source is
  // kept.
  bool text_body(List& out, int variant) {
    std::string run;
    auto flush = [&] {
      if (run.empty()) return;
      Node n;
      n.kind = Kind::Text;
      n.size = std::uint8_t(variant);
      n.text = std::move(run);
      // A moved-from string has an unspecified value, so it must be cleared before the next run is
      // gathered in it.
      run.clear();
      out.push_back(std::move(n));
    };
    while (true) {
      if (pos_ >= s_.size()) return fail("unmatched delimiter");
      char c = s_[pos_];
      if (c == '}') {
        ++pos_;
        flush();
        return true;
      }
      if (c == '{') {
        ++pos_;
        flush();
        if (!enter() || !text_body(out, variant)) return false;
        --depth_;
      } else if (c == '$') {
        flush();
        if (!inline_math(out, "$")) return false;
      } else if (c == '~') {
        ++pos_;
        run += ' ';
      } else if (c == '\\') {
        ++pos_;
        if (pos_ >= s_.size()) return fail("trailing backslash");
        char e = s_[pos_];
        if (std::strchr("{}$%&_# ", e) != nullptr) {
          run += e;
          ++pos_;
          continue;
        }
        if (e == '(') {
          ++pos_;
          flush();
          if (!inline_math(out, "\\)")) return false;
          continue;
        }
        std::size_t start = pos_;
        while (pos_ < s_.size() && base::is_ascii_letter(s_[pos_])) ++pos_;
        // A name that isn't made of letters is one character long. Without this step name would be
        // empty and the error message would show nothing after the backslash.
        if (pos_ == start) ++pos_;
        std::string_view name = s_.substr(start, pos_ - start);
        flush();
        int v = text_variant(name);
        if (v >= 0) {
          // 5 passes on the surrounding variant, so \textbf{a \text{b}} keeps b bold. The other
          // commands replace the variant and don't add to it: \textit inside \textbf gives italic,
          // not bold italic.
          if (!text_arg(out, v == 5 ? variant : v, name)) return false;
        } else if (name == "quad" || name == "qquad" || name == "," || name == ";" || name == ":" || name == "!") {
          command(name, out, Var::Default, Stop::Brace);
          skip_space();
        } else if (name == "\\") {
          return fail("unsupported: \\\\");
        } else {
          // A command known in math mode gets a different message from one that is known nowhere,
          // which tells the user that moving it into $...$ may be enough.
          if (find_symbol(name) != nullptr || is_math_command(name)) return fail("unsupported: \\" + std::string(name) + " in text");
          return fail("unknown command: \\" + std::string(name));
        }
      } else {
        run += c;
        ++pos_;
      }
    }
  }

  // Text-mode font commands: the variant, 5 for "keep the current one", or -1.
  static int text_variant(std::string_view name) {
    if (name == "text" || name == "mbox" || name == "textnormal") return 5;
    if (name == "textrm" || name == "textup") return 0;
    if (name == "textbf") return 1;
    if (name == "textit" || name == "emph" || name == "textsl") return 2;
    if (name == "textsf") return 3;
    if (name == "texttt") return 4;
    return -1;
  }

  // Commands that only make sense in math mode.
  static bool is_math_command(std::string_view name) {
    // These names only choose the wording of an error in text_body, for structural commands that a
    // symbol lookup need not find. Adding a name here enables nothing.
    return name == "frac" || name == "sqrt" || name == "sum" || name == "int" || name == "left" || name == "right";
  }

  // Mathematics inside text, up to the closing delimiter.
  bool inline_math(List& out, std::string_view close) {
    // On entry the cursor is at the opening $ but already past \(, hence the different step. The
    // closing delimiter is searched for first, jumping over backslash pairs so that \$ doesn't end
    // the formula, and the slice between is then parsed on its own. For $a$ the slice is "a" and
    // the cursor ends after the second $.
    pos_ += close == "$" ? 1 : 0;
    std::size_t end = pos_;
    while (end < s_.size()) {
      if (s_[end] == '\\' && end + 1 < s_.size()) {
        if (close == "\\)" && s_[end + 1] == ')') break;
        end += 2;
        continue;
      }
      if (close == "$" && s_[end] == '$') break;
      ++end;
    }
    if (end >= s_.size()) return fail("unmatched delimiter");
    Parser sub(s_.substr(pos_, end - pos_));
    // The nested parser goes on from the current depth. If it started at 0, alternating text and
    // math could nest past kMaxDepth.
    sub.depth_ = depth_;
    Node n;
    n.kind = Kind::Group;
    if (!sub.run(n.a)) return fail(sub.error);
    out.push_back(std::move(n));
    pos_ = end + close.size();
    return true;
  }

  // \tag{...} and \tag*{...}: text, in parentheses unless starred.
  bool tag(List& out) {
    skip_space();
    bool starred = pos_ < s_.size() && s_[pos_] == '*';
    if (starred) ++pos_;
    // \tag{1} gives three Text nodes, "(", "1" and ")", and \tag*{1} gives just "1". They go to
    // state_.tag and not into the list, and parse_list places them at the end.
    if (!starred) push_text(out, "(");
    if (!text_arg(out, 0, "tag")) return false;
    if (!starred) push_text(out, ")");
    return true;
  }

  static void push_text(List& out, std::string_view text) {
    Node n;
    n.kind = Kind::Text;
    n.text = std::string(text);
    out.push_back(std::move(n));
  }

  // The plain TeX font switches that act on the rest of the group.
  static bool old_font_switch(std::string_view name, Var& v) {
    static const std::pair<const char*, Var> switches[] = {{"rm", Var::Rm}, {"bf", Var::Bf}, {"it", Var::It},
                                                           {"sf", Var::Sf}, {"tt", Var::Tt}, {"cal", Var::Cal},
                                                           {"mit", Var::Default}};
    for (auto [n, var] : switches)
      if (name == n) {
        v = var;
        return true;
      }
    return false;
  }

  // Colour components: rgb (three numbers 0..1), RGB (three 0..255), gray (one 0..1).
  static bool color_components(std::string_view model, std::string_view text, std::uint32_t& rgb) {
    double v[3] = {0, 0, 0};
    int count = 0;
    std::size_t i = 0;
    // The bound is <= so that an empty part after a final comma is still seen: for "1,2," the last
    // turn starts at i = 4, the size of the text, finds nothing and fails. After the last part i
    // is size + 1 and the loop ends. A fourth part is refused before it can be written past v.
    while (i <= text.size() && count < 4) {
      std::size_t comma = text.find(',', i);
      if (comma == std::string_view::npos) comma = text.size();
      std::string_view part = text.substr(i, comma - i);
      while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
      while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
      if (part.empty() || count == 3) return false;
      double value = 0, scale = 1;
      bool dot = false, digits = false;
      // Only digits and one dot are accepted. Signs and exponents fail, so a value can't be
      // negative and the range check further down needs just the upper bound.
      for (char c : part) {
        if (c == '.' && !dot) {
          dot = true;
        } else if (c >= '0' && c <= '9') {
          digits = true;
          if (dot) {
            scale /= 10;
            value += (c - '0') * scale;
          } else {
            value = value * 10 + (c - '0');
          }
        } else {
          return false;
        }
      }
      if (!digits) return false;
      v[count++] = value;
      i = comma + 1;
    }
    double top = model == "RGB" ? 255 : 1;
    int need = model == "gray" ? 1 : 3;
    if (count != need) return false;
    if (need == 1) v[1] = v[2] = v[0];
    rgb = 0;
    for (double c : v) {
      if (c > top) return false;
      // Each component is scaled to 0..255, rounded to nearest and shifted in from the right.
      // "1,0.5,0" in model rgb gives 255, 128 and 0, that is 0xFF8000.
      rgb = rgb * 256 + std::uint32_t(c / top * 255 + 0.5);
    }
    return true;
  }

  bool enter() {
    // Call this before descending, and lower depth_ again when the descent has succeeded. It
    // bounds the recursion, since deeply nested input would otherwise use up the call stack.
    if (++depth_ > kMaxDepth) return fail("unsupported: formula nested too deeply");
    return true;
  }

  bool read_delimiter(char32_t& cp, std::string_view owner) {
    Tok t;
    if (!next(t)) return false;
    if (t.t == Tok::Char) {
      switch (t.cp) {
        // The dot is TeX's empty delimiter and is stored as 0, which stands for no glyph on that
        // side. The signs < and > become angle brackets. Other ASCII characters, letters and
        // digits among them, are refused, and non-ASCII ones are taken as they are.
        case '.': cp = 0; return true;
        case '(': case ')': case '[': case ']': case '|': case '/': cp = t.cp; return true;
        case '<': cp = 0x27E8; return true;
        case '>': cp = 0x27E9; return true;
        default: break;
      }
      if (t.cp > 0x7F) {
        cp = t.cp;
        return true;
      }
    } else if (t.t == Tok::Cmd && delimiter_command(t.name, cp)) {
      return true;
    }
    return fail("malformed: " + cmd(owner));
  }

  // A list up to its end, then the pieces that apply to the whole list: an
  // infix fraction (\over, \atop, \choose) and a \tag at its end.
  bool parse_list(List& out, Var var, Stop stop, Ended& ended) {
    // Each list has its own infix and tag state, so an \over inside braces doesn't split the list
    // outside. The outer state is set aside here and put back before returning, on failure as
    // well. out should be empty on entry, because an infix command takes everything in it as the
    // numerator.
    ListState saved = std::move(state_);
    state_ = {};
    bool ok = parse_items(out, var, stop, ended);
    if (ok && state_.infix) {
      Node f;
      f.kind = Kind::Frac;
      f.flag = state_.infix_rule ? 1 : 0;
      if (state_.infix_delims) f.delims = {'(', ')'};
      f.a = std::move(state_.numerator);
      // For a \over b, parse_items has moved a into state_.numerator and gone on filling out with
      // b, so out now holds the denominator. \choose differs in having no rule and a pair of
      // parentheses.
      f.b = std::move(out);
      out.clear();
      out.push_back(std::move(f));
    }
    // This comes after the infix step so that the tag stands beside the fraction and not in its
    // denominator. The gap is twice the width of \quad.
    if (ok && state_.tagged) {
      space(out, Rational(2), false);
      push_group(out, std::move(state_.tag));
    }
    state_ = std::move(saved);
    return ok;
  }

  // Reads tokens until one ends the list, consumes it and reports it in ended. Scripts, primes,
  // infix commands, \tag and font switches are handled here and not in command(), because they act
  // on the node before them or on the whole list.
  bool parse_items(List& out, Var var, Stop stop, Ended& ended) {
    while (true) {
      Tok t;
      if (!next(t)) return false;
      switch (t.t) {
        case Tok::End:
          if (stop != Stop::End) return fail("unmatched delimiter");
          ended = Ended::End;
          return true;
        case Tok::RBrace:
          if (stop != Stop::Brace && stop != Stop::SubCell) return fail("unmatched delimiter");
          ended = Ended::Brace;
          return true;
        case Tok::Amp:
          if (stop != Stop::Cell) return fail("malformed: &");
          ended = Ended::Amp;
          return true;
        case Tok::Sup:
        case Tok::Sub: {
          // The test for a second script comes before the argument is read, so x^a^b is refused.
          // Primes don't set has_sup, so x'^2 is allowed, while x^2' is not.
          Node& base = script_base(out);
          bool sup = t.t == Tok::Sup;
          if (sup ? base.has_sup : base.has_sub)
            return fail(sup ? "malformed: double superscript" : "malformed: double subscript");
          if (!enter()) return false;
          List arg;
          if (!parse_arg(arg, var, sup ? "^" : "_")) {
            // parse_arg puts a backslash before its owner's name, but ^ and _ are not commands, so
            // that one message is rewritten. Errors from deeper inside the argument are kept.
            if (error == "malformed: \\^" || error == "malformed: \\_") error = sup ? "malformed: ^" : "malformed: _";
            return false;
          }
          --depth_;
          Node& b = out.back();
          // The count is stored in eight bits. If the sum would pass 255, the primes are kept as
          // an ordinary superscript instead.
          if (const std::size_t n = sup ? prime_count(arg) : 0; n > 0 && b.primes + n <= 255) {
            // x^{\prime} is x': the prime glyph already stands high, so it is
            // set as the primes are, not raised again as a superscript.
            b.primes = static_cast<std::uint8_t>(b.primes + n);
          } else if (sup) {
            b.has_sup = true;
            b.sup = std::move(arg);
          } else {
            b.has_sub = true;
            b.sub = std::move(arg);
          }
          break;
        }
        case Tok::Prime: {
          Node& base = script_base(out);
          if (base.has_sup) return fail("malformed: double superscript");
          if (base.primes == 255) return fail("malformed: '");
          ++base.primes;
          break;
        }
        case Tok::Cmd:
          // Both end a piece of \left...\right. The delimiter that follows is still unread, and
          // the \left branch of command() reads it.
          if (t.name == "right" || t.name == "middle") {
            if (stop != Stop::Right) return fail("unmatched delimiter");
            ended = t.name == "right" ? Ended::Right : Ended::Middle;
            return true;
          }
          if (t.name == "\\" || t.name == "cr") {
            // A row break must stand directly in a cell. Inside a braced group in that cell the
            // Stop is Brace, so it is refused there.
            if (stop != Stop::Cell && stop != Stop::SubCell) return fail("unsupported: \\" + std::string(t.name));
            skip_row_space();
            ended = Ended::Newline;
            return true;
          }
          if (t.name == "end") {
            if (stop != Stop::Cell) return fail("unmatched delimiter");
            ended = Ended::EndEnv;
            return true;
          }
          if (t.name == "over" || t.name == "atop" || t.name == "choose") {
            if (state_.infix) return fail("malformed: \\" + std::string(t.name));
            state_.infix = true;
            state_.infix_rule = t.name == "over";
            state_.infix_delims = t.name == "choose";
            // All that the list holds so far becomes the numerator, and out starts again for the
            // denominator. A second infix command in the same list would be ambiguous and has
            // already been refused above.
            state_.numerator = std::move(out);
            out.clear();
            break;
          }
          if (t.name == "tag") {
            if (state_.tagged) return fail("malformed: \\tag");
            state_.tagged = true;
            if (!tag(state_.tag)) return false;
            break;
          }
          if (t.name == "nonumber" || t.name == "notag") break;
          if (Var v; old_font_switch(t.name, v)) {
            var = v;  // for the rest of the group
            break;
          }
          if (t.name == "color") {
            Node c;
            c.kind = Kind::Color;
            if (!color_arg(c.color)) return false;
            // \color applies to the rest of the list, so the rest is parsed as the content of one
            // Color node with the same stop. That call consumes the terminator and sets ended for
            // this list too, so the loop must return and not read on.
            if (!parse_list(c.a, var, stop, ended)) return false;
            out.push_back(std::move(c));
            return true;
          }
          if (!parse_token(t, out, var, stop)) return false;
          break;
        default:
          if (!parse_token(t, out, var, stop)) return false;
          break;
      }
    }
  }

  void skip_row_space() {
    // An optional [dimension] after \\ is accepted and ignored.
    skip_space();
    if (pos_ < s_.size() && s_[pos_] == '[') {
      std::size_t close = s_.find(']', pos_);
      // With no closing bracket the cursor stays where it is, and [ is parsed as ordinary content
      // of the next cell.
      if (close != std::string_view::npos) pos_ = close + 1;
    }
  }

  Node& script_base(List& out) {
    // A script with nothing suitable before it, as in ^2 at the start of a list or after a space,
    // gets an empty Group as its base. The reference returned points into out, so it holds only
    // until something is pushed there.
    if (out.empty() || out.back().kind == Kind::Space || out.back().kind == Kind::Style ||
        out.back().kind == Kind::Color) {
      Node n;
      n.kind = Kind::Group;
      out.push_back(std::move(n));
    }
    return out.back();
  }

  bool color_arg(std::uint32_t& color) {
    std::string model;
    skip_space();
    if (pos_ < s_.size() && s_[pos_] == '[') {
      std::size_t close = s_.find(']', pos_);
      if (close == std::string_view::npos) return fail("unmatched delimiter");
      model.assign(s_.substr(pos_ + 1, close - pos_ - 1));
      pos_ = close + 1;
    }
    std::string name;
    if (!raw_arg(name, "color")) return false;
    std::uint32_t rgb = 0;
    if (model.empty()) {
      if (!find_color(name, rgb)) return fail("invalid option: " + name);
    } else if (model == "rgb" || model == "RGB" || model == "gray") {
      if (!color_components(model, name, rgb)) return fail("invalid option: " + name);
    } else if (model == "HTML") {
      // Exactly six hexadecimal digits, in either case, with no spaces and no leading #. FF8000
      // gives 0xFF8000.
      if (name.size() != 6) return fail("invalid option: " + name);
      for (char c : name) {
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) return fail("invalid option: " + name);
        rgb = rgb * 16 + std::uint32_t(v);
      }
    } else {
      return fail("invalid option: " + model);
    }
    // The top byte marks the colour as given. Black would otherwise be 0 and could not be told
    // from a node with no colour.
    color = 0x01000000u | rgb;
    return true;
  }

  static void push_char(List& out, char32_t cp, Cls cls) {
    Node n;
    n.cp = cp;
    n.cls = cls;
    out.push_back(std::move(n));
  }

  // A group: a single plain character stays a character (so that scripts and
  // accents see its italic correction), anything else becomes a sub-list.
  static void push_group(List& out, List&& body, Cls cls = Cls::Ord) {
    // A character of any class but Ord stays wrapped, so that the result takes the class the
    // caller asked for. An empty body also becomes a Group, which gives later scripts something to
    // attach to.
    if (body.size() == 1 && body[0].kind == Kind::Char && body[0].cls == Cls::Ord && !body[0].has_sup &&
        !body[0].has_sub) {
      body[0].cls = cls;
      out.push_back(std::move(body[0]));
      return;
    }
    Node n;
    n.kind = Kind::Group;
    n.cls = cls;
    n.a = std::move(body);
    out.push_back(std::move(n));
  }

  bool parse_token(const Tok& t, List& out, Var var, Stop stop) {
    switch (t.t) {
      case Tok::LBrace: {
        // The opening brace is already consumed. Braces typed in the formula make a Group even
        // around one character, unlike push_group, and the font in force is passed in so that
        // switches inside end with the brace.
        if (!enter()) return false;
        List body;
        Ended e;
        if (!parse_list(body, var, Stop::Brace, e)) return false;
        --depth_;
        Node n;
        n.kind = Kind::Group;
        n.a = std::move(body);
        out.push_back(std::move(n));
        return true;
      }
      case Tok::Char: {
        char32_t cp = t.cp;
        if (cp == '$') return fail("unsupported: $");
        if (cp == '#') return fail("unsupported: #");
        // The hyphen is replaced by the minus sign before the class is looked up, so the class is
        // that of the minus. The class is also taken before map_variant, from the plain character
        // and not its styled form.
        if (cp == '-') cp = 0x2212;
        Cls cls = char_class(cp);
        push_char(out, map_variant(cp, var), cls);
        return true;
      }
      case Tok::Tilde: {
        Node n;
        n.kind = Kind::Space;
        n.amount = Rational(1, 4);
        out.push_back(std::move(n));
        return true;
      }
      case Tok::Cmd: return command(t.name, out, var, stop);
      case Tok::RBrace:
      case Tok::End: return fail("unmatched delimiter");
      default:
        // These tokens get here when they stand where an argument is expected, as in \sqrt' or
        // \not^, because parse_items deals with them itself inside a list.
        return fail("malformed: " + std::string(t.t == Tok::Sup ? "^" : t.t == Tok::Sub ? "_" : t.t == Tok::Prime ? "'" : "&"));
    }
  }

  // amount is in mu when mu is true, and 18 mu make one em. Otherwise it is in em, so \quad passes
  // 1. It returns true so that command() can return the call directly.
  bool space(List& out, Rational amount, bool mu) {
    Node n;
    n.kind = Kind::Space;
    n.amount = amount;
    n.flag = mu ? 1 : 0;
    out.push_back(std::move(n));
    return true;
  }

  bool parse_dimension(std::string_view text, Rational& amount, bool& mu, std::uint8_t& unit) {
    // [-+]digits[.digits] unit
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
    std::int64_t num = 0, den = 1;
    bool digits = false;
    // The value is kept as an exact fraction: "-1.5em" gives -15/10 with unit 0. The two limits
    // stop at nine integer digits and eight decimals, so num stays below 10^17 and fits in 64
    // bits. Any digits left over are taken as part of the unit, match nothing and make the call
    // fail.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && num < 100000000) {
      num = num * 10 + (text[i++] - '0');
      digits = true;
    }
    if (i < text.size() && text[i] == '.') {
      ++i;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9' && den < 100000000) {
        num = num * 10 + (text[i++] - '0');
        den *= 10;
        digits = true;
      }
    }
    while (i < text.size() && text[i] == ' ') ++i;
    std::string_view u = text.substr(i);
    while (!u.empty() && u.back() == ' ') u.remove_suffix(1);
    if (!digits) return false;
    amount = Rational(neg ? -num : num, den);
    mu = false;
    // The index into this table is stored in the node as its unit, and 7 is tested below as mu.
    // The order is therefore part of the contract with whatever reads the node, so don't reorder
    // it.
    static const char* units[] = {"em", "ex", "pt", "px", "mm", "cm", "in", "mu", "bp", "pc"};
    for (std::uint8_t k = 0; k < 10; ++k)
      if (u == units[k]) {
        unit = k;
        mu = k == 7;
        return true;
      }
    return false;
  }

  // Symbols are looked up before the named commands, so a name in the symbol table hides a branch
  // of the same name below. Each branch reads its own arguments, builds one or more nodes and
  // pushes them onto out. Branches that take arguments call enter() once, even when they read two
  // or three.
  bool command(std::string_view name, List& out, Var var, Stop stop) {
    (void)stop;
    // Two integral signs with dots between them; scripts go to the last sign.
    if (name == "idotsint") {
      for (const char* part : {"int", "cdots", "int"}) {
        // The result is used without a null test, so int and cdots must stay in the symbol table.
        const Symbol* s = find_symbol(part);
        Node n;
        n.cp = s->cp;
        n.cls = s->cls;
        n.flag = s->limits;
        out.push_back(std::move(n));
      }
      return true;
    }
    // Symbols.
    if (const Symbol* s = find_symbol(name)) {
      // The long logical arrows carry a thick space on either side.
      bool spaced = name == "implies" || name == "iff" || name == "impliedby";
      if (spaced) space(out, Rational(5), true);
      Node n;
      // Symbols go through the current font as letters do, which is how \boldsymbol{\alpha} gets a
      // bold alpha. Symbols without a styled form come back unchanged.
      n.cp = map_variant(s->cp, var);
      n.cls = s->cls;
      n.flag = s->limits;
      out.push_back(std::move(n));
      if (spaced) space(out, Rational(5), true);
      return true;
    }
    // Control symbols and spaces.
    if (name == ",") return space(out, Rational(3), true);
    if (name == ":" || name == ">") return space(out, Rational(4), true);
    if (name == ";") return space(out, Rational(5), true);
    if (name == "!") return space(out, Rational(-3), true);
    if (name == " " || name == "\t" || name == "\n") return space(out, Rational(1, 4), false);
    if (name == "quad") return space(out, Rational(1), false);
    if (name == "qquad") return space(out, Rational(2), false);
    if (name == "enspace") return space(out, Rational(1, 2), false);
    if (name == "thinspace") return space(out, Rational(3), true);
    if (name == "medspace") return space(out, Rational(4), true);
    if (name == "thickspace") return space(out, Rational(5), true);
    if (name == "negthinspace") return space(out, Rational(-3), true);
    if (name == "hspace") {
      skip_space();
      if (pos_ < s_.size() && s_[pos_] == '*') ++pos_;
      std::string dim;
      if (!raw_arg(dim, name)) return false;
      Node n;
      n.kind = Kind::Space;
      bool mu = false;
      if (!parse_dimension(dim, n.amount, mu, n.size)) return fail("invalid option: " + dim);
      n.flag = mu ? 1 : 2;  // 2: absolute unit in n.size
      out.push_back(std::move(n));
      return true;
    }
    // Styles.
    static const char* styles[] = {"displaystyle", "textstyle", "scriptstyle", "scriptscriptstyle"};
    for (int i = 0; i < 4; ++i)
      if (name == styles[i]) {
        Node n;
        n.kind = Kind::Style;
        // The four styles are numbered 1, 3, 5 and 7. \dfrac uses 1, \tfrac uses 3 and \genfrac
        // computes 2 * digit + 1, so all of them share this scale.
        n.style_override = std::uint8_t(i * 2 + 1);
        out.push_back(std::move(n));
        return true;
      }
    // Fractions.
    if (name == "frac" || name == "dfrac" || name == "tfrac" || name == "binom" || name == "dbinom" ||
        name == "tbinom") {
      Node n;
      n.kind = Kind::Frac;
      bool binom = name.ends_with("binom");
      n.flag = binom ? 0 : 1;
      // The first letter alone tells the display and text forms from \frac and \binom, whose
      // override is left at its default.
      if (name[0] == 'd') n.style_override = 1;
      if (name[0] == 't') n.style_override = 3;
      if (!enter()) return false;
      if (!parse_arg(n.a, var, name) || !parse_arg(n.b, var, name)) return false;
      --depth_;
      if (binom) n.delims = {'(', ')'};
      out.push_back(std::move(n));
      return true;
    }
    if (name == "genfrac") {
      // \genfrac{left}{right}{thickness}{style}{numerator}{denominator}
      std::string left, right, thickness, style;
      if (!raw_arg(left, name) || !raw_arg(right, name) || !raw_arg(thickness, name) || !raw_arg(style, name))
        return false;
      Node n;
      n.kind = Kind::Frac;
      // Only the rule's presence is kept: an explicit zero thickness drops it.
      char* number_end = nullptr;
      const double width = std::strtod(thickness.c_str(), &number_end);
      // An empty or non-numeric thickness leaves number_end at the start and keeps the rule. "0pt"
      // parses as 0 and drops it, and ".4pt" keeps it at the usual thickness.
      n.flag = number_end != thickness.c_str() && width == 0 ? 0 : 1;
      const std::size_t s0 = style.find_first_not_of(' ');
      if (s0 != std::string::npos) {
        if (style[s0] < '0' || style[s0] > '3') return fail("malformed: " + cmd(name));
        n.style_override = std::uint8_t(2 * (style[s0] - '0') + 1);
      }
      char32_t delims[2] = {0, 0};
      for (int side = 0; side < 2; ++side) {
        // A blank side is allowed and stays 0. A side with text is read by a small parser of its
        // own, so it takes the same delimiters as \left. When both are 0, delims is left empty;
        // otherwise both entries are stored so that left and right keep their places.
        const std::string& text = side == 0 ? left : right;
        const std::size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
        if (a == std::string::npos) continue;
        Parser sub(std::string_view(text).substr(a, b - a + 1));
        if (!sub.read_delimiter(delims[side], name)) return fail("malformed: " + cmd(name));
      }
      if (delims[0] != 0 || delims[1] != 0) n.delims = {delims[0], delims[1]};
      if (!enter()) return false;
      if (!parse_arg(n.a, var, name) || !parse_arg(n.b, var, name)) return false;
      --depth_;
      out.push_back(std::move(n));
      return true;
    }
    if (name == "sqrt") {
      Node n;
      n.kind = Kind::Sqrt;
      skip_space();
      if (!enter()) return false;
      if (pos_ < s_.size() && s_[pos_] == '[') {
        // The optional index goes to n.b and flag marks that it was given: \sqrt[3]{x} has 3 in
        // n.b and x in n.a. The index is a slice with its own parser, which starts from this
        // depth, so it still counts towards the nesting limit.
        std::size_t close = matching_bracket(pos_);
        if (close == std::string_view::npos) return fail("unmatched delimiter");
        Parser sub(s_.substr(pos_ + 1, close - pos_ - 1));
        sub.depth_ = depth_;
        if (!sub.run(n.b)) return fail(sub.error);
        n.flag = 1;
        pos_ = close + 1;
      }
      if (!parse_arg(n.a, var, name)) return false;
      --depth_;
      out.push_back(std::move(n));
      return true;
    }
    if (name == "limits" || name == "nolimits") {
      // It acts on the node just pushed, so it has to follow an operator directly. 1 asks for
      // limits and 2 forbids them.
      if (out.empty() || out.back().cls != Cls::Op) return fail("malformed: " + cmd(name));
      out.back().limits = name == "limits" ? 1 : 2;
      return true;
    }
    // Named operators.
    static const char* ops[] = {"sin", "cos", "tan", "cot", "sec", "csc", "arcsin", "arccos", "arctan", "sinh",
                                "cosh", "tanh", "coth", "log", "ln", "lg", "exp", "deg", "dim", "hom", "ker",
                                "arg", "det", "gcd", "lim", "liminf", "limsup", "max", "min", "sup", "inf", "Pr",
                                "injlim", "projlim"};
    for (std::size_t i = 0; i < sizeof ops / sizeof ops[0]; ++i)
      if (name == ops[i]) {
        Node n;
        n.kind = Kind::OpName;
        n.cls = Cls::Op;
        n.flag = i >= 22 ? 1 : 0;  // from det on: limits in display style
        std::string_view label = name;
        if (name == "liminf") label = "lim inf";
        if (name == "limsup") label = "lim sup";
        if (name == "injlim") label = "inj lim";
        if (name == "projlim") label = "proj lim";
        for (char c : label) {
          if (c == ' ') {
            space(n.a, Rational(3), true);
          } else {
            // The letters skip map_variant, so operator names stay upright whatever font is in
            // force.
            push_char(n.a, char32_t(c), Cls::Ord);
          }
        }
        out.push_back(std::move(n));
        return true;
      }
    if (name == "operatorname") {
      Node n;
      n.kind = Kind::OpName;
      n.cls = Cls::Op;
      skip_space();
      if (pos_ < s_.size() && s_[pos_] == '*') {
        ++pos_;
        n.flag = 1;
      }
      if (!enter() || !parse_arg(n.a, Var::Rm, name)) return false;
      --depth_;
      out.push_back(std::move(n));
      return true;
    }
    // Delimiters.
    if (name == "left") {
      Node n;
      n.kind = Kind::Delimited;
      n.cls = Cls::Inner;
      char32_t d;
      if (!read_delimiter(d, name)) return false;
      n.delims.push_back(d);
      if (!enter()) return false;
      // Each turn adds a cell and then the delimiter that closes it, so delims always ends up one
      // longer than cells. \left( a \middle| b \right) gives two cells and three delimiters.
      while (true) {
        n.cells.emplace_back();
        Ended e;
        if (!parse_list(n.cells.back(), var, Stop::Right, e)) return false;
        if (!read_delimiter(d, e == Ended::Right ? "right" : "middle")) return false;
        n.delims.push_back(d);
        if (e == Ended::Right) break;
      }
      --depth_;
      out.push_back(std::move(n));
      return true;
    }
    static const char* bigs[] = {"big", "Big", "bigg", "Bigg"};
    for (int i = 0; i < 4; ++i) {
      std::string_view b = bigs[i];
      // \bigg also starts with big. It is then seen with the suffix g, which is no class letter,
      // so the loop goes on until the entry bigg matches with an empty suffix.
      if (name.starts_with(b) && name.size() <= b.size() + 1) {
        std::string_view suffix = name.substr(b.size());
        Cls cls = Cls::Ord;
        if (suffix == "l") cls = Cls::Open;
        else if (suffix == "r") cls = Cls::Close;
        else if (suffix == "m") cls = Cls::Rel;
        else if (!suffix.empty()) continue;
        Node n;
        n.kind = Kind::BigDelim;
        n.cls = cls;
        n.size = std::uint8_t(i + 1);
        if (!read_delimiter(n.cp, name)) return false;
        out.push_back(std::move(n));
        return true;
      }
    }
    // Accents.
    static const std::pair<const char*, char32_t> accents[] = {
        {"hat", 0x302},  {"check", 0x30C}, {"tilde", 0x303}, {"acute", 0x301},    {"grave", 0x300},
        {"dot", 0x307},  {"ddot", 0x308},  {"breve", 0x306}, {"bar", 0x304},      {"vec", 0x20D7},
        {"mathring", 0x30A}, {"widehat", 0x302}, {"widetilde", 0x303}, {"dddot", 0x20DB},
        {"overrightarrow", 0x20D7}, {"overleftarrow", 0x20D6}, {"overleftrightarrow", 0x20E1},
        {"overparen", 0x23DC}};
    for (auto [acc, cp] : accents)
      if (name == acc) {
        Node n;
        n.kind = Kind::Accent;
        n.cp = cp;
        n.flag = name.starts_with("wide") || name.starts_with("over") ? 1 : 0;
        if (!enter() || !parse_arg(n.a, var, name)) return false;
        --depth_;
        out.push_back(std::move(n));
        return true;
      }
    static const std::pair<const char*, char32_t> under_arrows[] = {
        {"underrightarrow", 0x2192}, {"underleftarrow", 0x2190}, {"underleftrightarrow", 0x2194}};
    for (auto [arrow, cp] : under_arrows)
      if (name == arrow) {
        Node n;
        n.kind = Kind::UnderArrow;
        n.cp = cp;
        if (!enter() || !parse_arg(n.a, var, name)) return false;
        --depth_;
        out.push_back(std::move(n));
        return true;
      }
    // lim over an arrow that points to the limit's side, as an operator.
    if (name == "varinjlim" || name == "varprojlim") {
      Node arrow;
      arrow.kind = Kind::UnderArrow;
      arrow.cp = name == "varinjlim" ? 0x2192 : 0x2190;
      arrow.flag = 1;
      for (char c : std::string_view("lim")) push_char(arrow.a, char32_t(c), Cls::Ord);
      Node n;
      n.kind = Kind::OpName;
      n.cls = Cls::Op;
      n.flag = 1;  // limits in display style
      n.a.push_back(std::move(arrow));
      out.push_back(std::move(n));
      return true;
    }
    if (name == "cancel" || name == "bcancel" || name == "xcancel") {
      Node n;
      n.kind = Kind::Cancel;
      // The diagonals are numbered as bits: 3 for \xcancel is 1 and 2 together.
      n.flag = name == "cancel" ? 1 : name == "bcancel" ? 2 : 3;
      if (!enter() || !parse_arg(n.a, var, name)) return false;
      --depth_;
      out.push_back(std::move(n));
      return true;
    }
    if (name == "rule") {
      // \rule[raise]{width}{height}
      std::string raise = "0pt", width, height;
      skip_space();
      if (pos_ < s_.size() && s_[pos_] == '[') {
        std::size_t close = s_.find(']', pos_);
        if (close == std::string_view::npos) return fail("unmatched delimiter");
        raise.assign(s_.substr(pos_ + 1, close - pos_ - 1));
        pos_ = close + 1;
      }
      if (!raw_arg(width, name) || !raw_arg(height, name)) return false;
      Node n;
      n.kind = Kind::RuleBox;
      // The three lengths are stored as Space nodes in a fixed order: width, height, raise. Code
      // that reads the node has to use the same order. The raise is zero when the optional
      // argument is missing.
      for (const std::string* dim : {&width, &height, &raise}) {
        Node d;
        d.kind = Kind::Space;
        bool mu = false;
        if (!parse_dimension(*dim, d.amount, mu, d.size)) return fail("invalid option: " + *dim);
        d.flag = mu ? 1 : 2;
        n.a.push_back(std::move(d));
      }
      out.push_back(std::move(n));
      return true;
    }
    if (name == "overline" || name == "underline" || name == "overbrace" || name == "underbrace") {
      Node n;
      n.kind = name == "overline" ? Kind::OverLine : name == "underline" ? Kind::UnderLine
             : name == "overbrace" ? Kind::OverBrace : Kind::UnderBrace;
      if (n.kind == Kind::OverBrace || n.kind == Kind::UnderBrace) {
        n.cls = Cls::Op;
        n.limits = 1;
      }
      if (!enter() || !parse_arg(n.a, var, name)) return false;
      --depth_;
      out.push_back(std::move(n));
      return true;
    }
    // Fonts.
    static const std::pair<const char*, Var> fonts[] = {
        {"mathrm", Var::Rm},   {"mathbf", Var::Bf},    {"mathit", Var::It},   {"mathbb", Var::Bb},
        {"mathcal", Var::Cal}, {"mathfrak", Var::Frak}, {"mathsf", Var::Sf},  {"mathtt", Var::Tt},
        {"boldsymbol", Var::BoldSym}, {"mathnormal", Var::Default}, {"bm", Var::BoldSym},
        {"mathscr", Var::Cal}, {"pmb", Var::BoldSym}};
    for (auto [f, v] : fonts)
      if (name == f) {
        List body;
        // The new font replaces the current one and isn't combined with it: \mathbf{\mathit{x}}
        // gives italic x, not bold italic.
        if (!enter() || !parse_arg(body, v, name)) return false;
        --depth_;
        push_group(out, std::move(body));
        return true;
      }
    if (int v = text_variant(name); v >= 0) {
      List body;
      // There is no surrounding text font in math mode, so \text and \mbox start as roman.
      if (!text_arg(body, v == 5 ? 0 : v, name)) return false;
      // A single node needs no wrapper. Several are grouped so that a script after \text{...}
      // applies to the whole text and not to its last run, and an empty text still leaves a Group
      // to serve as a base.
      if (body.size() == 1) {
        out.push_back(std::move(body[0]));
      } else {
        Node n;
        n.kind = Kind::Group;
        n.a = std::move(body);
        out.push_back(std::move(n));
      }
      return true;
    }
    // Environments.
    if (name == "begin") return environment(out, var);
    // Negation and stacking.
    if (name == "not") {
      List arg;
      Tok t;
      if (!next(t)) return false;
      if (t.t == Tok::End || t.t == Tok::RBrace) return fail("malformed: \\not");
      if (!enter() || !parse_token(t, arg, var, Stop::Brace)) return false;
      --depth_;
      if (arg.size() == 1 && arg[0].kind == Kind::Char) {
        // When a precomposed negated character exists, it replaces the original and keeps its
        // class. Otherwise a Not node holds the argument and takes over its class, with Op turned
        // into Ord.
        if (char32_t neg = negated(arg[0].cp)) {
          arg[0].cp = neg;
          out.push_back(std::move(arg[0]));
          return true;
        }
      }
      Node n;
      n.kind = Kind::Not;
      n.cls = arg.size() == 1 ? arg[0].cls : Cls::Ord;
      if (n.cls == Cls::Op) n.cls = Cls::Ord;
      n.a = std::move(arg);
      out.push_back(std::move(n));
      return true;
    }
    if (name == "stackrel" || name == "overset" || name == "underset" || name == "overunderset") {
      Node n;
      n.kind = name == "underset" ? Kind::UnderSet : Kind::OverSet;
      // n.a is the part set above or below and n.b is the base. \overunderset{a}{b}{c} puts a in
      // n.a, and an UnderSet of b and c in n.b.
      if (!enter() || !parse_arg(n.a, var, name)) return false;
      if (name == "overunderset") {
        // The base with its under part, and the over part above both.
        Node under;
        under.kind = Kind::UnderSet;
        if (!parse_arg(under.a, var, name) || !parse_arg(under.b, var, name)) return false;
        n.b.push_back(std::move(under));
      } else if (!parse_arg(n.b, var, name)) {
        return false;
      }
      --depth_;
      // Stacked on a single symbol, the result is of the symbol's class.
      List* base = &n.b;
      if (base->size() == 1 && (*base)[0].kind == Kind::UnderSet) base = &(*base)[0].b;
      if (name == "stackrel") n.cls = Cls::Rel;
      else if (base->size() == 1 && (*base)[0].kind == Kind::Char) n.cls = (*base)[0].cls == Cls::Op ? Cls::Ord : (*base)[0].cls;
      if (n.b.size() == 1 && n.b[0].kind == Kind::UnderSet) n.b[0].cls = n.cls;
      out.push_back(std::move(n));
      return true;
    }
    if (name == "textcolor") {
      Node n;
      n.kind = Kind::Color;
      if (!color_arg(n.color)) return false;
      if (!enter() || !parse_arg(n.a, var, name)) return false;
      --depth_;
      out.push_back(std::move(n));
      return true;
    }
    if (name == "bmod") {
      Node n;
      n.kind = Kind::Group;
      n.cls = Cls::Bin;
      for (char c : std::string_view("mod")) push_char(n.a, char32_t(c), Cls::Ord);
      out.push_back(std::move(n));
      return true;
    }
    if (name == "pmod" || name == "mod" || name == "pod") {
      // Set off by a quad in display style, less in text style.
      Node gap;
      gap.kind = Kind::Space;
      // flag 3 marks a gap that depends on the style: amount is for display style and size for
      // text style. In mu that is 18, or one quad, against 12 for \mod and 8 for the others.
      gap.flag = 3;
      gap.amount = Rational(18);
      gap.size = name == "mod" ? 12 : 8;
      out.push_back(std::move(gap));
      Node n;
      n.kind = Kind::Group;
      // \pmod{n} gives (mod n), \mod{n} leaves out the parentheses and \pod{n} leaves out the
      // word, so each part has its own test.
      if (name != "mod") push_char(n.a, '(', Cls::Open);
      if (name != "pod") {
        for (char c : std::string_view("mod")) push_char(n.a, char32_t(c), Cls::Ord);
        space(n.a, Rational(6), true);
      }
      List arg;
      if (!enter() || !parse_arg(arg, var, name)) return false;
      --depth_;
      push_group(n.a, std::move(arg));
      if (name != "mod") push_char(n.a, ')', Cls::Close);
      out.push_back(std::move(n));
      return true;
    }
    if (name == "cfrac") {
      Node n;
      n.kind = Kind::Frac;
      n.flag = 1;
      n.size = 1;  // numerator and denominator in display style
      n.style_override = 1;
      if (!enter() || !parse_arg(n.a, var, name) || !parse_arg(n.b, var, name)) return false;
      --depth_;
      out.push_back(std::move(n));
      return true;
    }
    static const std::pair<const char*, char32_t> xarrows[] = {
        {"xrightarrow", 0x2192}, {"xleftarrow", 0x2190}, {"xRightarrow", 0x21D2}, {"xLeftarrow", 0x21D0},
        {"xleftrightarrow", 0x2194}, {"xLeftrightarrow", 0x21D4}, {"xmapsto", 0x21A6}};
    for (auto [xa, cp] : xarrows)
      if (name == xa) {
        Node n;
        n.kind = Kind::XArrow;
        n.cls = Cls::Rel;
        n.cp = cp;
        if (!enter()) return false;
        skip_space();
        if (pos_ < s_.size() && s_[pos_] == '[') {
          std::size_t close = matching_bracket(pos_);
          if (close == std::string_view::npos) return fail("unmatched delimiter");
          Parser sub(s_.substr(pos_ + 1, close - pos_ - 1));
          sub.depth_ = depth_;
          if (!sub.run(n.sub)) return fail(sub.error);
          // The labels are stored as the arrow's own scripts, the optional one below and the
          // required one above. Empty labels set no flag. When there is an upper label, a later ^
          // on the arrow is refused as a double superscript.
          n.has_sub = !n.sub.empty();
          pos_ = close + 1;
        }
        if (!parse_arg(n.sup, var, name)) return false;
        n.has_sup = !n.sup.empty();
        --depth_;
        out.push_back(std::move(n));
        return true;
      }
    if (name == "substack") {
      Node n;
      n.kind = Kind::Array;
      n.env = Env::Substack;
      skip_space();
      if (pos_ >= s_.size() || s_[pos_] != '{') return fail("malformed: \\substack");
      ++pos_;
      // rows() starts after the opening brace, which is why it is consumed by hand here. It ends
      // at the matching brace, since SubCell accepts one.
      if (!rows(n, var, Stop::SubCell)) return false;
      out.push_back(std::move(n));
      return true;
    }
    if (name == "smash" || name == "mathclap" || name == "mathllap" || name == "mathrlap" || name == "clap" ||
        name == "llap" || name == "rlap") {
      Node n;
      n.kind = Kind::Lap;
      n.flag = name == "smash" ? 0 : name.ends_with("clap") ? 1 : name.ends_with("llap") ? 2 : 3;
      if (!enter() || !parse_arg(n.a, var, name)) return false;
      --depth_;
      out.push_back(std::move(n));
      return true;
    }
    if (name == "mathstrut") {
      // As tall and deep as a parenthesis, with no width and no ink.
      Node n;
      n.kind = Kind::Phantom;
      n.flag = 1;
      push_char(n.a, U'(', Cls::Open);
      out.push_back(std::move(n));
      return true;
    }
    if (name == "phantom" || name == "vphantom" || name == "hphantom" || name == "boxed") {
      Node n;
      n.kind = name == "boxed" ? Kind::Boxed : Kind::Phantom;
      n.flag = name == "vphantom" ? 1 : name == "hphantom" ? 2 : 0;
      if (!enter() || !parse_arg(n.a, var, name)) return false;
      --depth_;
      out.push_back(std::move(n));
      return true;
    }
    static const std::pair<const char*, Cls> classes[] = {
        {"mathord", Cls::Ord},     {"mathop", Cls::Op},         {"mathbin", Cls::Bin},
        {"mathrel", Cls::Rel},     {"mathopen", Cls::Open},     {"mathclose", Cls::Close},
        {"mathpunct", Cls::Punct}, {"mathinner", Cls::Inner}};
    for (auto [c, cls] : classes)
      if (name == c) {
        Node n;
        n.kind = Kind::Group;
        n.cls = cls;
        n.flag = cls == Cls::Op ? 1 : 0;  // limits in display style
        if (!enter() || !parse_arg(n.a, var, name)) return false;
        --depth_;
        out.push_back(std::move(n));
        return true;
      }
    if (name == "kern" || name == "mkern" || name == "hskip" || name == "mskip") {
      std::string dim = inline_dimension();
      Node n;
      n.kind = Kind::Space;
      bool mu = false;
      if (!parse_dimension(dim, n.amount, mu, n.size)) return fail("invalid option: " + dim);
      // The commands starting with m take mu and the others refuse it, as in TeX, so \mkern3pt and
      // \kern3mu both fail.
      if (mu != (name[0] == 'm')) return fail("invalid option: " + dim);
      n.flag = mu ? 1 : 2;
      out.push_back(std::move(n));
      return true;
    }
    // Known commands that are refused by name, for a clearer message than "unknown command". Some
    // of them work elsewhere: \over, \atop, \choose and \tag are taken by parse_items, and \hline
    // by take_hlines() at the start of a row. They get here only from other places, such as an
    // argument without braces.
    static const char* refused[] = {"let", "label", "tag", "ref", "eqref",
                                    "href", "url", "includegraphics", "verb",
                                    "require", "newenvironment", "hline", "raisebox",
                                    "fbox", "colorbox",
                                    "vspace", "over", "atop", "choose",
                                    "newline", "input", "include", "char", "html", "htmlClass"};
    for (const char* r : refused)
      if (name == r) return fail("unsupported: " + cmd(name));
    return fail("unknown command: " + cmd(name));
  }

  // The dimension after \kern and its kin: a braced text, or a signed
  // number and a two-letter unit written inline.
  std::string inline_dimension() {
    skip_space();
    std::string dim;
    if (pos_ < s_.size() && s_[pos_] == '{') {
      std::size_t close = s_.find('}', pos_);
      // With no closing brace the rest of the text is returned, brace included. parse_dimension
      // finds no digit at its start and refuses it, so the error is reported by the caller.
      if (close == std::string_view::npos) return std::string(s_.substr(pos_));
      dim.assign(s_.substr(pos_ + 1, close - pos_ - 1));
      pos_ = close + 1;
      return dim;
    }
    while (pos_ < s_.size() && (s_[pos_] == '-' || s_[pos_] == '+' || s_[pos_] == ' ')) dim += s_[pos_++];
    while (pos_ < s_.size() && ((s_[pos_] >= '0' && s_[pos_] <= '9') || s_[pos_] == '.')) dim += s_[pos_++];
    skip_space();
    // At most two letters are taken, because every unit has two. In \kern2ptx the dimension is 2pt
    // and x stays in the formula.
    for (int i = 0; i < 2 && pos_ < s_.size() && base::is_ascii_letter(s_[pos_]); ++i) dim += s_[pos_++];
    return dim;
  }

  // Finds the ] that closes the bracket at open. Brackets inside braces don't count, so [{]}a]
  // ends at the last one, and a character after a backslash is passed over. A } with no partner
  // means that the surrounding group ended first, and npos is returned. Unbraced inner brackets
  // are not paired.
  std::size_t matching_bracket(std::size_t open) const {
    int braces = 0;
    for (std::size_t i = open + 1; i < s_.size(); ++i) {
      char c = s_[i];
      if (c == '\\') {
        ++i;
      } else if (c == '{') {
        ++braces;
      } else if (c == '}') {
        if (braces-- == 0) return std::string_view::npos;
      } else if (c == ']' && braces == 0) {
        return i;
      }
    }
    return std::string_view::npos;
  }

  // Horizontal lines at the start of a row.
  int take_hlines() {
    int count = 0;
    while (true) {
      skip_space();
      std::string_view rest = s_.substr(pos_);
      // 6 is the length of \hline. The letter test keeps a longer command name that starts the
      // same way from being cut in two.
      if (!rest.starts_with("\\hline") || (rest.size() > 6 && base::is_ascii_letter(rest[6]))) return count;
      pos_ += 6;
      ++count;
    }
  }

  // Sets the kind, delimiters and options for the name, then leaves the cells to rows(). That
  // returns just after \end, so the name there is read last and must equal the opening one
  // exactly, star included. A delimiter of 0, as on the right of cases, means none on that side.
  bool environment(List& out, Var var) {
    std::string env;
    if (!raw_arg(env, "begin")) return false;
    Node n;
    n.kind = Kind::Array;
    if (env == "matrix") n.env = Env::Matrix;
    else if (env == "pmatrix") { n.env = Env::Matrix; n.delims = {'(', ')'}; }
    else if (env == "bmatrix") { n.env = Env::Matrix; n.delims = {'[', ']'}; }
    else if (env == "Bmatrix") { n.env = Env::Matrix; n.delims = {'{', '}'}; }
    else if (env == "vmatrix") { n.env = Env::Matrix; n.delims = {'|', '|'}; }
    else if (env == "Vmatrix") { n.env = Env::Matrix; n.delims = {0x2016, 0x2016}; }
    else if (env == "smallmatrix") n.env = Env::SmallMatrix;
    else if (env == "cases") { n.env = Env::Cases; n.delims = {'{', 0}; }
    else if (env == "dcases") { n.env = Env::Cases; n.delims = {'{', 0}; n.flag = 1; }
    else if (env == "aligned" || env == "align" || env == "align*" || env == "split" || env == "eqnarray" ||
             env == "eqnarray*")
      n.env = Env::Aligned;
    else if (env == "alignedat" || env == "alignat" || env == "alignat*") {
      // The argument counts column pairs; the columns follow the cells.
      std::string pairs;
      if (!raw_arg(pairs, "begin")) return false;
      n.env = Env::Aligned;
      n.flag = 1;
    }
    else if (env == "gathered" || env == "gather" || env == "gather*" || env == "equation" || env == "equation*" ||
             env == "multline" || env == "multline*")
      n.env = Env::Gathered;
    else if (env == "array") n.env = Env::Array;
    else if (env == "subarray") {
      n.env = Env::Substack;
      if (!raw_arg(n.colspec, "begin")) return false;
      const std::size_t a = n.colspec.find_first_not_of(' '), b = n.colspec.find_last_not_of(' ');
      // a != b means more than one character after trimming, so exactly one l or c is accepted. A
      // spec that isn't empty also makes rows() hold subarray to a single column, while \substack
      // leaves it empty.
      if (a == std::string::npos || a != b || (n.colspec[a] != 'l' && n.colspec[a] != 'c'))
        return fail("invalid option: " + n.colspec);
      n.colspec = n.colspec.substr(a, 1);
    }
    else return fail("unsupported: " + env);
    if (n.env == Env::Array) {
      if (!raw_arg(n.colspec, "begin")) return false;
      int cols = 0;
      for (char c : n.colspec) {
        if (c == 'l' || c == 'c' || c == 'r') ++cols;
        else if (c != '|' && c != ' ') return fail("invalid option: " + n.colspec);
      }
      if (cols == 0) return fail("invalid option: " + n.colspec);
    }
    if (!rows(n, var, Stop::Cell)) return false;
    std::string end;
    if (!raw_arg(end, "end")) return false;
    if (end != env) return fail("unmatched delimiter");
    out.push_back(std::move(n));
    return true;
  }

  // The rows and cells of an environment (up to \end) or of \substack (up to
  // its closing brace).
  bool rows(Node& n, Var var, Stop stop) {
    if (!enter()) return false;
    std::vector<std::vector<List>> rows(1);
    n.hlines.assign(1, 0);
    while (true) {
      // Lines are read only before the first cell of a row. parse_list would meet \hline as a
      // command and refuse it, so this must come first. The count is capped at 255 to fit its
      // byte.
      if (rows.back().empty()) n.hlines.back() = std::uint8_t(std::min(255, n.hlines.back() + take_hlines()));
      List cell;
      Ended e;
      if (!parse_list(cell, var, stop, e)) return false;
      rows.back().push_back(std::move(cell));
      if (e == Ended::Newline) {
        rows.emplace_back();
        n.hlines.push_back(0);
      }
      if (e == Ended::EndEnv || e == Ended::Brace) break;
    }
    --depth_;
    // A trailing \\ leaves an empty last row.
    if (rows.size() > 1 && rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
    n.hlines.resize(rows.size() + 1);  // lines above each row and below the last
    std::size_t cols = 0;
    for (auto& r : rows) cols = std::max(cols, r.size());
    if (n.env == Env::Array) {
      std::size_t spec_cols = 0;
      for (char c : n.colspec) spec_cols += (c == 'l' || c == 'c' || c == 'r');
      if (cols > spec_cols) return fail("malformed: too many columns");
      // An array has as many columns as its spec, even if every row is shorter. The other
      // environments take the width of their longest row.
      cols = spec_cols;
    }
    if (n.env == Env::Substack && !n.colspec.empty() && cols > 1) return fail("malformed: too many columns");
    // Short rows are padded to full width below, so one long row among many short ones could make
    // a huge table. The product is therefore limited too, not just the column count.
    if (cols > 256 || rows.size() * cols > 65536) return fail("unsupported: array larger than 256 columns");
    n.cols = int(cols);
    for (auto& r : rows) {
      // Missing cells become empty lists, so the flat vector is regular: the cell in row r and
      // column c is at r * cols + c.
      r.resize(cols);
      for (auto& c : r) n.cells.push_back(std::move(c));
    }
    return true;
  }

  // What parse_items has learned about the list being read and parse_list applies at its end.
  // numerator and tag hold content that has been taken out of the list for that purpose.
  struct ListState {
    bool infix = false, infix_rule = false, infix_delims = false, tagged = false;
    List numerator, tag;
  };

  // A view and not a copy: the text must outlive the parser and the tokens taken from it.
  std::string_view s_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  ListState state_;
};

}  // namespace

// Macros are expanded over the whole text before parsing, so the parser never sees a definition.
// When expansion yields no new string, the original text is parsed without a copy. expanded must
// stay alive until run() returns, because the parser only views it. On failure the message is
// returned and the partial list is dropped.
std::expected<NodeList, std::string> parse(std::string_view tex) {
  auto expanded = expand_macros(tex);
  if (!expanded) return std::unexpected(expanded.error());
  Parser p(*expanded ? std::string_view(**expanded) : tex);
  NodeList result;
  if (!p.run(result.data_->list)) return std::unexpected(p.error);
  return result;
}

}  // namespace platform::texmath
