// A matcher of its own for the patterns of a plain shape: literals, classes,
// groups, alternatives, quantifiers (greedy, lazy and possessive), atomic
// groups, look-arounds and the usual anchors, read as Oniguruma reads them.
// What it does not read (back-references, subexpression calls,
// conditionals, Unicode properties, characters beyond ASCII in the pattern
// but for a few escapes, repeats of what may match nothing, ...) makes the
// whole pattern Oniguruma's.
//
// Of the characters beyond ASCII it knows only whether a class holds all of
// them (such as [^a] or .), none (such as [a-z]) or some: a try that meets
// one where it might match otherwise (a class such as \w, a letter that
// ignoring case folds from one, a word boundary beside one) gives up, and
// Oniguruma answers in its place. A try that meets none matches here as
// there: it reads the same characters and decides as Oniguruma does.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "platform/textmate/internal.h"

namespace platform::textmate {

namespace {

// ASCII bytes, one bit each.
struct Bits {
  uint64_t w[2] = {0, 0};
  void add(int c) { w[c >> 6] |= uint64_t{1} << (c & 63); }
  void add_range(int lo, int hi) {
    for (int c = lo; c <= hi; ++c) add(c);
  }
  bool has(unsigned char c) const { return c < 128 && ((w[c >> 6] >> (c & 63)) & 1u) != 0; }
  void merge(const Bits& o) {
    w[0] |= o.w[0];
    w[1] |= o.w[1];
  }
  Bits inverted() const {
    Bits b;
    b.w[0] = ~w[0];
    b.w[1] = ~w[1];
    return b;
  }
  // With the other case of every letter.
  Bits case_closed() const {
    Bits b = *this;
    for (int c = 'a'; c <= 'z'; ++c) {
      if (has(static_cast<unsigned char>(c)) || has(static_cast<unsigned char>(c - 32))) {
        b.add(c);
        b.add(c - 32);
      }
    }
    return b;
  }
};

constexpr uint32_t kMany = UINT32_MAX;

// Which characters beyond ASCII a class holds.
enum class Wide : uint8_t { None, All, Some };
Wide either(Wide a, Wide b) {
  if (a == Wide::All || b == Wide::All) return Wide::All;
  return a == Wide::Some || b == Wide::Some ? Wide::Some : Wide::None;
}
Wide inverted(Wide w) { return w == Wide::None ? Wide::All : w == Wide::All ? Wide::None : Wide::Some; }

bool is_word(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Ignoring case, the letters that characters beyond ASCII fold to: the
// Kelvin sign to k, the long s to s, and the first letters of the characters
// that fold to several (the sharp s to ss, ligatures to ff, fi, fl, ffi, ffl
// and st).
bool folded_into(int lower) { return lower == 'k' || lower == 's' || lower == 'f'; }

Bits word_bits() {
  Bits b;
  b.add_range('a', 'z');
  b.add_range('A', 'Z');
  b.add_range('0', '9');
  b.add('_');
  return b;
}
Bits digit_bits() {
  Bits b;
  b.add_range('0', '9');
  return b;
}
Bits space_bits() {
  Bits b;
  b.add_range('\t', '\r');
  b.add(' ');
  return b;
}
Bits hex_bits() {
  Bits b;
  b.add_range('0', '9');
  b.add_range('a', 'f');
  b.add_range('A', 'F');
  return b;
}

}  // namespace

struct SmallNode;
using SmallSeq = std::vector<SmallNode>;

struct SmallNode {
  enum class Kind : uint8_t {
    Set,            // one character of `set`, `min` to `max` times
    Text,           // the characters of `text`
    Group,          // alternatives `alts`, `min` to `max` times
    LineStart,      // ^
    LineEnd,        // $
    TextStart,      // \A
    TextEndOrLast,  // \Z
    SearchStart,    // \G
    Boundary,       // \b
    NotBoundary,    // \B
    Fail,           // what can never match (\z on a line)
    Call,           // the group numbered `capture` matched here (\g<n>)
  };
  enum class Look : uint8_t { None, Atomic, Ahead, NotAhead, Behind, NotBehind };
  enum class Greed : uint8_t { Greedy, Lazy, Possessive };
  Kind kind = Kind::Set;
  Look look = Look::None;
  Greed greed = Greed::Greedy;
  int capture = -1;  // the group's number, or -1
  // The numbers of the groups inside it (itself included): [first, last).
  int inner_first = 0;
  int inner_last = 0;
  uint32_t min = 1;
  uint32_t max = 1;
  Bits set;
  Wide wide = Wide::None;  // Set: its members beyond ASCII
  bool icase = false;      // Text: compared ignoring case
  // The text, in lower case when ignoring case.
  std::string text;
  std::vector<SmallSeq> alts;
  // Per alternative: the bytes it can start with, and whether it may match
  // nothing (then it is tried anywhere).
  std::vector<Bits> alt_first;
  std::vector<uint8_t> alt_beyond;  // it may start with a character beyond ASCII
  std::vector<uint8_t> alt_nullable;
  // Look-behind: the shortest and the longest text an alternative matches.
  std::vector<std::pair<int, int>> alt_lengths;
};

struct SmallProgram {
  SmallNode root;  // a group of the top-level alternatives
  int groups = 0;
  std::vector<const SmallNode*> by_number;  // the groups by number (0: none)
  Bits first;  // the bytes a match can start with, unless `nullable`
  bool first_beyond = false;  // or characters beyond ASCII
  bool nullable = true;
};

void SmallProgramDeleter::operator()(SmallProgram* p) const { delete p; }

namespace {

// ---- Reading a pattern --------------------------------------------------------

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  std::unique_ptr<SmallProgram> read() {
    auto p = std::unique_ptr<SmallProgram>(new SmallProgram());
    p->root.kind = SmallNode::Kind::Group;
    if (!alternatives(p->root, false, 0) || i_ != s_.size()) return nullptr;
    p->groups = groups_;
    p->by_number.assign(static_cast<size_t>(groups_) + 1, nullptr);
    number(p->root, p->by_number);
    for (const int n : called_) {
      if (n < 1 || n > groups_) return nullptr;
    }
    // A call sets the captures of the group it calls, wherever that is: what
    // a look-around or an atomic group keeps aside is all of them then.
    if (!called_.empty()) widen(p->root, groups_ + 1);
    by_number_ = &p->by_number;
    // What groups start with and whether they may match nothing, read over
    // and over until the calls of groups inside each other settle.
    bool settled = false;
    for (int round = 0; round < 32 && !settled; ++round) {
      bool changed = false;
      analyse(p->root, changed);
      settled = !changed;
    }
    if (!settled || !finish(p->root)) return nullptr;
    p->nullable = p->root.alt_nullable.empty() ||
                  std::any_of(p->root.alt_nullable.begin(), p->root.alt_nullable.end(), [](uint8_t n) { return n; });
    for (const Bits& b : p->root.alt_first) p->first.merge(b);
    p->first_beyond = std::any_of(p->root.alt_beyond.begin(), p->root.alt_beyond.end(), [](uint8_t b) { return b; });
    return p;
  }

 private:
  static constexpr int kMaxDepth = 64;

  bool at_end() const { return i_ >= s_.size(); }
  char peek(size_t k = 0) const { return i_ + k < s_.size() ? s_[i_ + k] : '\0'; }

  // Alternatives up to the group's ")" (not consumed) or the end.
  bool alternatives(SmallNode& group, bool icase, int depth) {
    if (depth > kMaxDepth) return false;
    while (true) {
      SmallSeq& seq = group.alts.emplace_back();
      bool rest_taken = false;
      if (!sequence(seq, icase, depth, rest_taken)) return false;
      if (rest_taken) return true;
      if (peek() == '|') {
        ++i_;
        continue;
      }
      return true;
    }
  }

  // One alternative. An isolated option such as (?i) applies to the rest of
  // the enclosing group, its later alternatives included: they are read
  // into a group of their own, which ends this one (`rest_taken`).
  bool sequence(SmallSeq& seq, bool icase, int depth, bool& rest_taken) {
    while (!at_end() && peek() != '|' && peek() != ')') {
      const char c = peek();
      if (c == '(' && peek(1) == '?') {
        size_t j = i_ + 2;
        bool on = true;
        bool next_icase = icase;
        bool options = false;
        while (j < s_.size() && (s_[j] == 'i' || s_[j] == '-')) {
          if (s_[j] == '-') {
            if (!on) return false;
            on = false;
          } else {
            next_icase = on;
          }
          options = true;
          ++j;
        }
        if (options && j < s_.size() && s_[j] == ')') {
          i_ = j + 1;
          SmallNode& rest = seq.emplace_back();
          rest.kind = SmallNode::Kind::Group;
          rest.inner_first = groups_ + 1;
          if (!alternatives(rest, next_icase, depth + 1)) return false;
          rest.inner_last = groups_ + 1;
          rest_taken = true;
          return true;
        }
        if (c == '(' && s_.compare(i_, 3, "(?#") == 0) {
          const size_t close = s_.find(')', i_);
          if (close == std::string_view::npos) return false;
          i_ = close + 1;
          continue;
        }
      }
      SmallNode node;
      const int groups_before = groups_;
      if (!atom(node, icase, depth)) return false;
      if (!quantifier(node)) return false;
      // A quantifier after another repeats what that one repeats, as a
      // group would.
      while (!at_end() && (peek() == '*' || peek() == '+' || peek() == '?' || peek() == '{')) {
        SmallNode outer;
        outer.kind = SmallNode::Kind::Group;
        outer.inner_first = groups_before + 1;
        outer.inner_last = groups_ + 1;
        outer.alts.emplace_back().push_back(std::move(node));
        node = std::move(outer);
        if (!quantifier(node) || (node.min == 1 && node.max == 1)) return false;
      }
      if (node.kind == SmallNode::Kind::Text && !seq.empty() && seq.back().kind == SmallNode::Kind::Text &&
          seq.back().icase == node.icase) {
        seq.back().text += node.text;
        continue;
      }
      seq.push_back(std::move(node));
    }
    return true;
  }

  bool atom(SmallNode& node, bool icase, int depth) {
    const char c = s_[i_];
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) return false;
    switch (c) {
      case '(':
        return group(node, icase, depth);
      case '[':
        ++i_;
        node.kind = SmallNode::Kind::Set;
        return char_class(node.set, icase, node.wide);
      case '.':
        ++i_;
        node.set = Bits{}.inverted();
        node.set.w[0] &= ~(uint64_t{1} << '\n');
        node.wide = Wide::All;
        return true;
      case '^':
        ++i_;
        node.kind = SmallNode::Kind::LineStart;
        return true;
      case '$':
        ++i_;
        node.kind = SmallNode::Kind::LineEnd;
        return true;
      case '\\':
        return escape(node, icase);
      case '*':
      case '+':
      case '?':
      case '{':
        return false;  // a quantifier with nothing before it (or a brace read otherwise)
      default:
        ++i_;
        literal(node, u, icase);
        return true;
    }
  }

  // A literal character: a text of one, joined to the one before it when
  // nothing repeats it (see sequence).
  static void literal(SmallNode& node, int c, bool icase) {
    node.kind = SmallNode::Kind::Text;
    node.icase = icase;
    node.text.assign(1, static_cast<char>(icase && c >= 'A' && c <= 'Z' ? c + 32 : c));
  }


  bool group(SmallNode& node, bool icase, int depth) {
    node.kind = SmallNode::Kind::Group;
    ++i_;
    bool capture = true;
    bool next_icase = icase;
    if (peek() == '?') {
      capture = false;
      const char k = peek(1);
      if (k == ':') {
        i_ += 2;
      } else if (k == '>') {
        node.look = SmallNode::Look::Atomic;
        i_ += 2;
      } else if (k == '=') {
        node.look = SmallNode::Look::Ahead;
        i_ += 2;
      } else if (k == '!') {
        node.look = SmallNode::Look::NotAhead;
        i_ += 2;
      } else if (k == '<' && (peek(2) == '=' || peek(2) == '!')) {
        node.look = peek(2) == '=' ? SmallNode::Look::Behind : SmallNode::Look::NotBehind;
        i_ += 3;
      } else if (k == '<') {
        // A named group (numbered too, with captures of plain groups on).
        const size_t close = s_.find('>', i_ + 2);
        if (close == std::string_view::npos || close == i_ + 2) return false;
        for (size_t j = i_ + 2; j < close; ++j) {
          const auto n = static_cast<unsigned char>(s_[j]);
          if (!is_word(n)) return false;
        }
        if (std::isdigit(static_cast<unsigned char>(s_[i_ + 2])) != 0) return false;
        i_ = close + 1;
        capture = true;
      } else if (k == 'i' || k == '-') {
        // An option group (?i:...) or (?-i:...).
        size_t j = i_ + 1;
        bool on = true;
        while (j < s_.size() && (s_[j] == 'i' || s_[j] == '-')) {
          if (s_[j] == '-') {
            if (!on) return false;
            on = false;
          } else {
            next_icase = on;
          }
          ++j;
        }
        if (j >= s_.size() || s_[j] != ':') return false;
        i_ = j + 1;
      } else {
        return false;
      }
    }
    node.inner_first = groups_ + 1;
    if (capture) node.capture = ++groups_;
    if (!alternatives(node, next_icase, depth + 1)) return false;
    node.inner_last = groups_ + 1;
    if (peek() != ')') return false;
    ++i_;
    return true;
  }

  // Reads digits at i_ into `n` (false: none, or too many).
  bool number(uint32_t& n) {
    const size_t from = i_;
    n = 0;
    while (!at_end() && std::isdigit(static_cast<unsigned char>(peek())) != 0) {
      n = n * 10 + static_cast<uint32_t>(peek() - '0');
      ++i_;
      if (i_ - from > 6) return false;
    }
    return i_ > from;
  }

  // A quantifier after the atom, if any. An interval that does not read as
  // one is left for Oniguruma (which reads some as literal text).
  bool quantifier(SmallNode& node) {
    if (at_end()) return true;
    uint32_t min = 1;
    uint32_t max = 1;
    bool interval = false;
    const char c = peek();
    if (c == '*') {
      min = 0;
      max = kMany;
    } else if (c == '+') {
      min = 1;
      max = kMany;
    } else if (c == '?') {
      min = 0;
      max = 1;
    } else if (c == '{') {
      const size_t start = i_;
      ++i_;
      uint32_t lo = 0;
      uint32_t hi = 0;
      const bool has_lo = number(lo);
      if (peek() == ',') {
        ++i_;
        const bool has_hi = number(hi);
        if (!has_lo && !has_hi) return false;
        if (!has_hi) hi = kMany;
      } else {
        if (!has_lo) return false;
        hi = lo;
      }
      if (peek() != '}' || lo > hi || hi == 0) {
        i_ = start;
        return false;
      }
      min = lo;
      max = hi;
      interval = true;
    } else {
      return true;
    }
    ++i_;
    SmallNode::Greed greed = SmallNode::Greed::Greedy;
    if (peek() == '?') {
      greed = SmallNode::Greed::Lazy;
      ++i_;
    } else if (peek() == '+' && !interval) {
      // (After an interval, a "+" repeats it again.)
      greed = SmallNode::Greed::Possessive;
      ++i_;
    }
    // A repeated literal is a class of one.
    if (node.kind == SmallNode::Kind::Text) {
      const int c = static_cast<unsigned char>(node.text[0]);
      const bool icase = node.icase;
      node.kind = SmallNode::Kind::Set;
      node.set = Bits{};
      node.set.add(c);
      if (icase) node.set = node.set.case_closed();
      node.wide = icase && folded_into(c) ? Wide::Some : Wide::None;
      node.text.clear();
    }
    // A quantifier on what has no width.
    if (node.kind != SmallNode::Kind::Set && node.kind != SmallNode::Kind::Group) return false;
    if (node.kind == SmallNode::Kind::Group && node.look != SmallNode::Look::None) return false;
    if (node.min != 1 || node.max != 1) return false;
    node.min = min;
    node.max = max;
    node.greed = greed;
    return true;
  }

  // A class escape's bits (false: another escape).
  static bool class_escape(char e, Bits& out) {
    switch (e) {
      case 'w': out = word_bits(); return true;
      case 'W': out = word_bits().inverted(); return true;
      case 'd': out = digit_bits(); return true;
      case 'D': out = digit_bits().inverted(); return true;
      case 's': out = space_bits(); return true;
      case 'S': out = space_bits().inverted(); return true;
      case 'h': out = hex_bits(); return true;
      case 'H': out = hex_bits().inverted(); return true;
      default: return false;
    }
  }

  // A character given by an escape at i_ (just past the backslash): its code
  // point, or -1 when the escape is not one character this reading knows.
  // `in_class`: \b is a backspace there.
  long escaped_char(bool in_class) {
    const char e = peek();
    ++i_;
    switch (e) {
      case 't': return '\t';
      case 'n': return '\n';
      case 'r': return '\r';
      case 'f': return '\f';
      case 'v': return '\v';
      case 'a': return 0x07;
      case 'e': return 0x1b;
      case 'b': return in_class ? 0x08 : -1;
      case 'x': {
        if (peek() == '{') {
          const size_t close = s_.find('}', i_);
          if (close == std::string_view::npos || close == i_ + 1 || close - i_ > 9) return -1;
          long v = 0;
          for (size_t j = i_ + 1; j < close; ++j) {
            const int d = hex_value(s_[j]);
            if (d < 0) return -1;
            v = v * 16 + d;
          }
          i_ = close + 1;
          return v <= 0x10ffff ? v : -1;
        }
        long v = 0;
        int digits = 0;
        while (digits < 2 && hex_value(peek()) >= 0) {
          v = v * 16 + hex_value(peek());
          ++i_;
          ++digits;
        }
        return digits > 0 ? v : -1;
      }
      case 'u': {
        long v = 0;
        for (int k = 0; k < 4; ++k) {
          if (hex_value(peek()) < 0) return -1;
          v = v * 16 + hex_value(peek());
          ++i_;
        }
        return v;
      }
      default: {
        const auto u = static_cast<unsigned char>(e);
        if (u < 0x80 && std::isalnum(u) == 0 && u >= 0x20 && u != 0x7f) return u;
        return -1;
      }
    }
  }

  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool escape(SmallNode& node, bool icase) {
    ++i_;
    if (at_end()) return false;
    const char e = peek();
    if (class_escape(e, node.set)) {
      ++i_;
      node.kind = SmallNode::Kind::Set;
      node.wide = Wide::Some;
      return true;
    }
    if (e == 'g' && (peek(1) == '<' || peek(1) == '\'')) {
      // A call of a group by its number.
      const char close = peek(1) == '<' ? '>' : '\'';
      i_ += 2;
      uint32_t n = 0;
      if (!number(n) || peek() != close || n == 0) return false;
      ++i_;
      node.kind = SmallNode::Kind::Call;
      node.capture = static_cast<int>(n);
      called_.push_back(static_cast<int>(n));
      return true;
    }
    SmallNode::Kind anchor = SmallNode::Kind::Set;
    switch (e) {
      case 'b': anchor = SmallNode::Kind::Boundary; break;
      case 'B': anchor = SmallNode::Kind::NotBoundary; break;
      case 'A': anchor = SmallNode::Kind::TextStart; break;
      case 'Z': anchor = SmallNode::Kind::TextEndOrLast; break;
      case 'z': anchor = SmallNode::Kind::Fail; break;  // never on a line (see line_form)
      case 'G': anchor = SmallNode::Kind::SearchStart; break;
      default: break;
    }
    if (anchor != SmallNode::Kind::Set) {
      ++i_;
      node.kind = anchor;
      return true;
    }
    const long c = escaped_char(false);
    if (c < 0) return false;
    if (c >= 0x80) {
      // A character beyond ASCII never matches here (ignoring case, some
      // fold to ASCII letters).
      if (icase) return false;
      node.kind = SmallNode::Kind::Set;
      node.set = Bits{};
      node.wide = Wide::Some;
      return true;
    }
    literal(node, static_cast<int>(c), icase);
    return true;
  }

  // A class, from just past its "[" to just past its "]". Ignoring case, a
  // class holds the other case of its letters, and the ASCII letters that
  // its members beyond ASCII fold to (the long s and the Kelvin sign fold to
  // s and k); and a class that is not negated matches two or three ASCII
  // letters at once where it holds a character that folds to them (such as
  // the sharp s to "ss", or the ligature "ff"): such a class is refused.
  bool char_class(Bits& out, bool icase, Wide& out_wide) {
    Wide wide = Wide::None;
    bool negated = false;
    if (peek() == '^') {
      negated = true;
      ++i_;
    }
    Bits set;
    bool multi = false;  // members that fold to several letters
    bool first = true;
    while (true) {
      if (at_end()) return false;
      const char c = peek();
      if (c == ']' && !first) {
        ++i_;
        break;
      }
      first = false;
      if (c == '[' && peek(1) != ':') {
        // A class inside: its members join this one's (not read ignoring
        // case).
        if (icase) return false;
        ++i_;
        Bits inner;
        Wide inner_wide = Wide::None;
        if (!char_class(inner, false, inner_wide)) return false;
        set.merge(inner);
        wide = either(wide, inner_wide);
        continue;
      }
      if (c == '[') {
        const size_t close = s_.find(":]", i_ + 2);
        if (close == std::string_view::npos) return false;
        std::string_view name = s_.substr(i_ + 2, close - i_ - 2);
        bool not_in = false;
        if (name.starts_with('^')) {
          not_in = true;
          name.remove_prefix(1);
        }
        Bits b;
        bool letters = false;
        if (!posix_class(name, b, letters)) return false;
        set.merge(not_in ? b.inverted() : b);
        multi = multi || letters || not_in;
        const Wide own = name == "ascii" ? Wide::None : Wide::Some;
        wide = either(wide, not_in ? inverted(own) : own);
        i_ = close + 2;
        continue;
      }
      if (c == '&' && peek(1) == '&') return false;
      long lo = -1;
      if (c == '\\') {
        ++i_;
        Bits b;
        const char e = peek();
        if (class_escape(e, b)) {
          ++i_;
          set.merge(b);
          if (peek() == '-' && peek(1) != ']') return false;
          multi = multi || e == 'w' || e == 'D' || e == 'S' || e == 'H';
          wide = either(wide, Wide::Some);
          continue;
        }
        lo = escaped_char(true);
        if (lo < 0) return false;
      } else {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
        lo = static_cast<unsigned char>(c);
        ++i_;
      }
      long hi = lo;
      if (peek() == '-' && peek(1) != ']' && peek(1) != '\0') {
        ++i_;
        const char d = peek();
        if (d == '[') return false;
        if (d == '\\') {
          ++i_;
          Bits unused;
          if (class_escape(peek(), unused)) return false;
          hi = escaped_char(true);
          if (hi < 0) return false;
        } else {
          if (static_cast<unsigned char>(d) >= 0x80) return false;
          hi = static_cast<unsigned char>(d);
          ++i_;
        }
        if (hi < lo) return false;
      }
      if (lo < 0x80) set.add_range(static_cast<int>(lo), static_cast<int>(std::min<long>(hi, 0x7f)));
      auto holds = [lo, hi](long from, long to) { return lo <= to && hi >= from; };
      if (icase && holds(0x17f, 0x17f)) set.add('s');
      if (icase && holds(0x212a, 0x212a)) set.add('k');
      multi = multi || holds(0xdf, 0xdf) || holds(0x1e9e, 0x1e9e) || holds(0xfb00, 0xfb06);
      if (hi >= 0x80) wide = either(wide, lo <= 0x80 && hi >= 0x10ffff ? Wide::All : Wide::Some);
    }
    if (icase) {
      if (multi && !negated) return false;
      set = set.case_closed();
      // (The Kelvin sign and the long s join k and s.)
      if (wide == Wide::None && (set.has('k') || set.has('s'))) wide = Wide::Some;
    }
    out = negated ? set.inverted() : set;
    out_wide = negated ? inverted(wide) : wide;
    return true;
  }

  // The ASCII members of a POSIX bracket (false: an unknown name);
  // `letters`: whether it holds letters beyond ASCII.
  static bool posix_class(std::string_view name, Bits& b, bool& letters) {
    letters = true;
    if (name == "alpha") {
      b.add_range('a', 'z');
      b.add_range('A', 'Z');
    } else if (name == "alnum") {
      b.add_range('a', 'z');
      b.add_range('A', 'Z');
      b.add_range('0', '9');
    } else if (name == "upper") {
      b.add_range('A', 'Z');
    } else if (name == "lower") {
      b.add_range('a', 'z');
    } else if (name == "word") {
      b = word_bits();
    } else if (name == "graph") {
      b.add_range(0x21, 0x7e);
    } else if (name == "print") {
      b.add_range(0x20, 0x7e);
    } else {
      letters = false;
      if (name == "digit") {
        b = digit_bits();
      } else if (name == "xdigit") {
        b = hex_bits();
      } else if (name == "space") {
        b = space_bits();
      } else if (name == "blank") {
        b.add(' ');
        b.add('\t');
      } else if (name == "cntrl") {
        b.add_range(0, 0x1f);
        b.add(0x7f);
      } else if (name == "punct") {
        // (Unicode punctuation: the ASCII symbols $+<=>^`|~ are not.)
        for (const char c : std::string_view("!\"#%&'()*,-./:;?@[\\]_{}")) b.add(static_cast<unsigned char>(c));
      } else if (name == "ascii") {
        b.add_range(0, 0x7f);
      } else {
        return false;
      }
    }
    return true;
  }

  // Works out what matching reads of each group: the first bytes and
  // emptiness of its alternatives, look-behind lengths; refuses repeats of
  // what may match nothing and look-behinds this matcher cannot step back
  // over.
  void analyse(SmallNode& n, bool& changed) {
    if (n.kind != SmallNode::Kind::Group) return;
    n.alt_first.resize(n.alts.size());
    n.alt_beyond.resize(n.alts.size());
    n.alt_nullable.resize(n.alts.size());
    for (size_t a = 0; a < n.alts.size(); ++a) {
      for (SmallNode& child : n.alts[a]) analyse(child, changed);
      bool nullable = true;
      bool beyond = false;
      const Bits first = first_of(n.alts[a], nullable, beyond);
      if (!(first.w[0] == n.alt_first[a].w[0] && first.w[1] == n.alt_first[a].w[1]) ||
          n.alt_nullable[a] != (nullable ? 1 : 0) || n.alt_beyond[a] != (beyond ? 1 : 0)) {
        changed = true;
      }
      n.alt_first[a] = first;
      n.alt_nullable[a] = nullable ? 1 : 0;
      n.alt_beyond[a] = beyond ? 1 : 0;
    }
  }

  bool finish(SmallNode& n) {
    if (n.kind != SmallNode::Kind::Group) return true;
    bool any_nullable = false;
    for (size_t a = 0; a < n.alts.size(); ++a) {
      for (SmallNode& child : n.alts[a]) {
        if (!finish(child)) return false;
      }
      any_nullable = any_nullable || n.alt_nullable[a] != 0;
    }
    if (n.max > 1 && any_nullable) return false;
    if (n.look == SmallNode::Look::Behind || n.look == SmallNode::Look::NotBehind) {
      for (const SmallSeq& alt : n.alts) {
        int lo = 0;
        int hi = 0;
        if (!lengths(alt, lo, hi)) return false;
        n.alt_lengths.emplace_back(lo, hi);
      }
    }
    return true;
  }

  // The ASCII bytes a sequence can start with; `nullable` tells whether it
  // may match nothing, `beyond` whether it may start with a character beyond
  // ASCII.
  Bits first_of(const SmallSeq& seq, bool& nullable, bool& beyond) const {
    Bits out;
    for (const SmallNode& n : seq) {
      bool node_nullable = true;
      Bits b;
      switch (n.kind) {
        case SmallNode::Kind::Set:
          b = n.set;
          beyond = beyond || n.wide != Wide::None;
          node_nullable = n.min == 0;
          break;
        case SmallNode::Kind::Text: {
          const auto c = static_cast<unsigned char>(n.text[0]);
          b.add(c);
          if (n.icase) b = b.case_closed();
          beyond = beyond || (n.icase && folded_into(c));
          node_nullable = false;
          break;
        }
        case SmallNode::Kind::Group:
          if (n.look == SmallNode::Look::None || n.look == SmallNode::Look::Atomic) {
            node_nullable = n.min == 0;
            bool inner = false;
            for (size_t a = 0; a < n.alts.size(); ++a) {
              b.merge(n.alt_first[a]);
              inner = inner || n.alt_nullable[a] != 0;
              beyond = beyond || n.alt_beyond[a] != 0;
            }
            node_nullable = node_nullable || inner;
          }
          break;
        case SmallNode::Kind::Fail:
          nullable = false;
          return out;
        case SmallNode::Kind::Call: {
          const SmallNode& g = *(*by_number_)[static_cast<size_t>(n.capture)];
          node_nullable = false;
          for (size_t a = 0; a < g.alt_first.size(); ++a) {
            b.merge(g.alt_first[a]);
            node_nullable = node_nullable || g.alt_nullable[a] != 0;
            beyond = beyond || g.alt_beyond[a] != 0;
          }
          break;
        }
        default:
          break;
      }
      out.merge(b);
      if (!node_nullable) {
        nullable = false;
        return out;
      }
    }
    nullable = true;
    return out;
  }

  // The shortest and longest texts a sequence matches (false: unbounded, or
  // holding a capture).
  static bool lengths(const SmallSeq& seq, int& lo, int& hi) {
    lo = hi = 0;
    for (const SmallNode& n : seq) {
      if (n.kind == SmallNode::Kind::Call) return false;
      if (n.kind == SmallNode::Kind::Text) {
        lo += static_cast<int>(n.text.size());
        hi += static_cast<int>(n.text.size());
      } else if (n.kind == SmallNode::Kind::Set) {
        if (n.max == kMany || n.max > 1000) return false;
        lo += static_cast<int>(n.min);
        hi += static_cast<int>(n.max);
      } else if (n.kind == SmallNode::Kind::Group) {
        if (n.capture >= 0) return false;
        if (n.look != SmallNode::Look::None) {
          if (n.look == SmallNode::Look::Atomic) return false;
          continue;  // a look-around inside has no width
        }
        if (n.max == kMany || n.max > 1000) return false;
        int glo = INT_MAX;
        int ghi = 0;
        for (const SmallSeq& alt : n.alts) {
          int a = 0;
          int b = 0;
          if (!lengths(alt, a, b)) return false;
          glo = std::min(glo, a);
          ghi = std::max(ghi, b);
        }
        if (n.alts.empty()) glo = 0;
        lo += glo * static_cast<int>(n.min);
        hi += ghi * static_cast<int>(n.max);
      }
      if (hi > 1000) return false;
    }
    return true;
  }

  static void widen(SmallNode& n, int last) {
    if (n.kind != SmallNode::Kind::Group) return;
    n.inner_first = 1;
    n.inner_last = last;
    for (SmallSeq& alt : n.alts) {
      for (SmallNode& child : alt) widen(child, last);
    }
  }

  // Lists the groups by number.
  static void number(const SmallNode& n, std::vector<const SmallNode*>& out) {
    if (n.kind != SmallNode::Kind::Group) return;
    if (n.capture >= 0) out[static_cast<size_t>(n.capture)] = &n;
    for (const SmallSeq& alt : n.alts) {
      for (const SmallNode& child : alt) number(child, out);
    }
  }

  std::string_view s_;
  size_t i_ = 0;
  int groups_ = 0;
  std::vector<int> called_;
  const std::vector<const SmallNode*>* by_number_ = nullptr;
};

// ---- Matching -------------------------------------------------------------------

// What follows the part being matched: the rest of a sequence, the end of a
// group's turn, or the end of a look-around or atomic group's inside.
struct Next {
  enum class Kind : uint8_t { Rest, GroupTurn, Inside, CallEnd };
  Kind kind = Kind::Rest;
  const SmallSeq* seq = nullptr;  // Rest
  size_t index = 0;
  const SmallNode* group = nullptr;  // GroupTurn
  uint32_t count = 0;                // turns taken, this one included
  int turn_start = 0;
  int want_end = -1;  // Inside: the end a look-behind's inside must reach (-1: any)
  int* reached = nullptr;
  const Next* up = nullptr;
};

class Matcher {
 public:
  Matcher(const SmallProgram& p, const char* str, int end, int search_start, OnigOptionType options)
      : p_(p), s_(reinterpret_cast<const unsigned char*>(str)), end_(end), g_(search_start), options_(options),
        caps_(scratch().caps), saved_(scratch().saved) {
    caps_.assign(static_cast<size_t>(p.groups + 1) * 2, -1);
    saved_.clear();
  }

  // The match at `at`: its end, -1 for none; gave_up() tells a try that
  // went past the work this matcher allows.
  int match(int at) {
    std::fill(caps_.begin(), caps_.end(), -1);
    steps_ = 0;
    int reached = -1;
    Next done;
    done.kind = Next::Kind::Inside;
    done.reached = &reached;
    if (!turn(p_.root, at, &done)) return -1;
    caps_[0] = at;
    caps_[1] = reached;
    return reached;
  }
  bool gave_up() const { return gave_up_; }
  const std::vector<int>& captures() const { return caps_; }

 private:
  // The work of one try, of a whole search and the nesting of the match
  // (far below Oniguruma's own retry limits, so that the patterns it stops
  // are stopped here first and left to it).
  static constexpr long kMaxSteps = 20'000;
  static constexpr long kMaxSearchSteps = 200'000;
  static constexpr int kMaxDepth = 600;

  struct Deeper {
    explicit Deeper(int& d) : depth(d) { ++depth; }
    ~Deeper() { --depth; }
    int& depth;
  };

  bool give_up() {
    gave_up_ = true;
    return false;
  }

  bool spend() {
    if (++steps_ > kMaxSteps || ++total_ > kMaxSearchSteps || depth_ > kMaxDepth) gave_up_ = true;
    return !gave_up_;
  }

  // Buffers of the thread, so that a try allocates nothing.
  struct Scratch {
    std::vector<int> caps;
    std::vector<int> saved;
  };
  static Scratch& scratch() {
    thread_local Scratch s;
    return s;
  }

  // The captures of the groups inside `n` kept aside while it is tried (a
  // look-around or an atomic group changes no others).
  size_t save(const SmallNode& n) {
    const size_t at = saved_.size();
    saved_.insert(saved_.end(), caps_.begin() + 2 * n.inner_first, caps_.begin() + 2 * n.inner_last);
    return at;
  }
  void restore(const SmallNode& n, size_t at) {
    std::copy(saved_.begin() + static_cast<std::ptrdiff_t>(at), saved_.end(), caps_.begin() + 2 * n.inner_first);
  }
  void drop(size_t at) { saved_.resize(at); }
  // The same when more may have been kept aside above.
  void restore_at(const SmallNode& n, size_t at) {
    const auto from = saved_.begin() + static_cast<std::ptrdiff_t>(at);
    std::copy(from, from + 2 * (n.inner_last - n.inner_first), caps_.begin() + 2 * n.inner_first);
  }

  bool resume(const Next* k, int pos) {
    switch (k->kind) {
      case Next::Kind::Rest:
        return seq(*k->seq, k->index, pos, k->up);
      case Next::Kind::Inside:
        if (k->want_end >= 0 && pos != k->want_end) return false;
        *k->reached = pos;
        return true;
      case Next::Kind::CallEnd: {
        // The called group's capture is what the call matched.
        const SmallNode& n = *k->group;
        if (n.capture < 0) return resume(k->up, pos);
        const size_t at = 2 * static_cast<size_t>(n.capture);
        const int old_begin = caps_[at];
        const int old_end = caps_[at + 1];
        caps_[at] = k->turn_start;
        caps_[at + 1] = pos;
        if (resume(k->up, pos)) return true;
        caps_[at] = old_begin;
        caps_[at + 1] = old_end;
        return false;
      }
      case Next::Kind::GroupTurn: {
        const SmallNode& n = *k->group;
        if (n.capture < 0) return repeat(n, k->count, pos, k->up);
        int& begin = caps_[2 * static_cast<size_t>(n.capture)];
        int& finish = caps_[2 * static_cast<size_t>(n.capture) + 1];
        const int old_begin = begin;
        const int old_end = finish;
        begin = k->turn_start;
        finish = pos;
        if (repeat(n, k->count, pos, k->up)) return true;
        // (caps_ is not reallocated while matching.)
        caps_[2 * static_cast<size_t>(n.capture)] = old_begin;
        caps_[2 * static_cast<size_t>(n.capture) + 1] = old_end;
        return false;
      }
    }
    return false;
  }

  bool seq(const SmallSeq& s, size_t i, int pos, const Next* k) {
    if (!spend()) return false;
    if (i == s.size()) return resume(k, pos);
    const Deeper deeper(depth_);
    const SmallNode& n = s[i];
    switch (n.kind) {
      case SmallNode::Kind::Set: {
        // The run of members from `pos`, counted in characters; where one
        // is beyond ASCII, the place after each is kept.
        const uint32_t most = n.max;
        uint32_t run = 0;
        int q = pos;
        std::vector<int> places;
        while (run < most && q < end_) {
          const unsigned char b = s_[q];
          if (b < 0x80) {
            if (!n.set.has(b)) break;
            ++q;
          } else {
            if (n.wide == Wide::Some) return give_up();
            if (n.wide == Wide::None) break;
            const int length = char_length(b);
            if (q + length > end_) return give_up();
            for (int j = 1; j < length; ++j) {
              if ((s_[q + j] & 0xc0) != 0x80) return give_up();  // not UTF-8
            }
            if (places.empty()) {
              for (int j = pos + 1; j <= q; ++j) places.push_back(j);
            }
            q += length;
          }
          ++run;
          if (!places.empty() || q - pos != static_cast<int>(run)) places.push_back(q);
        }
        if (run < n.min) return false;
        auto place = [&](uint32_t c) { return c == 0 ? pos : places.empty() ? pos + static_cast<int>(c) : places[c - 1]; };
        if (n.greed == SmallNode::Greed::Possessive || n.min == run) return seq(s, i + 1, q, k);
        if (n.greed == SmallNode::Greed::Greedy) {
          for (uint32_t c = run + 1; c-- > n.min;) {
            if (seq(s, i + 1, place(c), k)) return true;
            if (gave_up_) return false;
          }
          return false;
        }
        for (uint32_t c = n.min; c <= run; ++c) {
          if (seq(s, i + 1, place(c), k)) return true;
          if (gave_up_) return false;
        }
        return false;
      }
      case SmallNode::Kind::Text: {
        const std::string& t = n.text;
        const int length = static_cast<int>(t.size());
        // (What a character beyond ASCII folds to is never shorter.)
        if (end_ - pos < length) return false;
        for (int j = 0; j < length; ++j) {
          const unsigned char b = s_[pos + j];
          const auto want = static_cast<unsigned char>(t[static_cast<size_t>(j)]);
          if (b >= 0x80) {
            if (n.icase && folded_into(want)) return give_up();
            return false;
          }
          if (b != want && !(n.icase && b >= 'A' && b <= 'Z' && b + 32 == want)) return false;
        }
        return seq(s, i + 1, pos + length, k);
      }
      case SmallNode::Kind::LineStart:
        if (pos == 0 ? (options_ & ONIG_OPTION_NOTBOL) != 0 : (s_[pos - 1] != '\n' || pos == end_)) return false;
        return seq(s, i + 1, pos, k);
      case SmallNode::Kind::LineEnd:
        if (pos != end_ && s_[pos] != '\n') return false;
        return seq(s, i + 1, pos, k);
      case SmallNode::Kind::TextStart:
        if (pos != 0 || (options_ & ONIG_OPTION_NOT_BEGIN_STRING) != 0) return false;
        return seq(s, i + 1, pos, k);
      case SmallNode::Kind::TextEndOrLast:
        if (pos != end_ && !(pos == end_ - 1 && s_[pos] == '\n')) return false;
        return seq(s, i + 1, pos, k);
      case SmallNode::Kind::SearchStart:
        if (pos != g_ || (options_ & ONIG_OPTION_NOT_BEGIN_POSITION) != 0) return false;
        return seq(s, i + 1, pos, k);
      case SmallNode::Kind::Boundary:
      case SmallNode::Kind::NotBoundary: {
        if ((pos > 0 && s_[pos - 1] >= 0x80) || (pos < end_ && s_[pos] >= 0x80)) return give_up();
        const bool before = pos > 0 && is_word(s_[pos - 1]);
        const bool after = pos < end_ && is_word(s_[pos]);
        if ((before != after) != (n.kind == SmallNode::Kind::Boundary)) return false;
        return seq(s, i + 1, pos, k);
      }
      case SmallNode::Kind::Fail:
        return false;
      case SmallNode::Kind::Call: {
        const SmallNode& g = *p_.by_number[static_cast<size_t>(n.capture)];
        Next rest;
        rest.kind = Next::Kind::Rest;
        rest.seq = &s;
        rest.index = i + 1;
        rest.up = k;
        Next done;
        done.kind = Next::Kind::CallEnd;
        done.group = &g;
        done.turn_start = pos;
        done.up = &rest;
        return turn(g, pos, &done);
      }
      case SmallNode::Kind::Group:
        break;
    }
    Next rest;
    rest.kind = Next::Kind::Rest;
    rest.seq = &s;
    rest.index = i + 1;
    rest.up = k;
    switch (n.look) {
      case SmallNode::Look::None:
        if (n.greed != SmallNode::Greed::Possessive) return repeat(n, 0, pos, &rest);
        return atomic(n, pos, &rest);
      case SmallNode::Look::Atomic:
        return atomic(n, pos, &rest);
      case SmallNode::Look::Ahead:
      case SmallNode::Look::NotAhead: {
        const size_t saved = save(n);
        int reached = -1;
        Next inside;
        inside.kind = Next::Kind::Inside;
        inside.reached = &reached;
        const bool found = turn(n, pos, &inside);
        bool r = false;
        if (!gave_up_) {
          if (n.look == SmallNode::Look::NotAhead) {
            restore(n, saved);
            drop(saved);
            return !found && seq(s, i + 1, pos, k);
          }
          // (What follows may keep captures aside too: ours are restored
          // from below theirs.)
          r = found && seq(s, i + 1, pos, k);
          if (!r) restore_at(n, saved);
        }
        drop(saved);
        return r;
      }
      case SmallNode::Look::Behind:
      case SmallNode::Look::NotBehind: {
        // Stepping back counts bytes: over a character beyond ASCII,
        // Oniguruma answers.
        bool found = false;
        int checked = pos;
        for (size_t a = 0; a < n.alts.size() && !found; ++a) {
          const auto [lo, hi] = n.alt_lengths[a];
          for (int len = lo; len <= hi && !found && pos - len >= 0; ++len) {
            for (; checked > pos - len; --checked) {
              if (s_[checked - 1] >= 0x80) return give_up();
            }
            int reached = -1;
            Next inside;
            inside.kind = Next::Kind::Inside;
            inside.reached = &reached;
            inside.want_end = pos;
            found = seq(n.alts[a], 0, pos - len, &inside);
            if (gave_up_) return false;
          }
        }
        if (found != (n.look == SmallNode::Look::Behind)) return false;
        return seq(s, i + 1, pos, k);
      }
    }
    return false;
  }

  // An atomic group, or a possessive repeat: its inside matched the first
  // way it can, then what follows, never trying the inside otherwise.
  bool atomic(const SmallNode& n, int pos, const Next* k) {
    const size_t saved = save(n);
    int reached = -1;
    Next inside;
    inside.kind = Next::Kind::Inside;
    inside.reached = &reached;
    const bool found = n.look == SmallNode::Look::Atomic ? turn(n, pos, &inside) : repeat(n, 0, pos, &inside);
    bool r = false;
    if (found && !gave_up_) {
      r = resume(k, reached);
      if (!r) restore_at(n, saved);
    } else {
      restore_at(n, saved);
    }
    drop(saved);
    return r;
  }

  // One turn of the group's alternatives from `pos`, then `k`.
  bool turn(const SmallNode& n, int pos, const Next* k) {
    const bool at_text = pos < end_;
    const unsigned char c = at_text ? s_[pos] : 0;
    for (size_t a = 0; a < n.alts.size(); ++a) {
      if (n.alt_nullable[a] == 0 &&
          (!at_text || (c >= 0x80 ? n.alt_beyond[a] == 0 : !n.alt_first[a].has(c)))) {
        continue;
      }
      if (seq(n.alts[a], 0, pos, k)) return true;
      if (gave_up_) return false;
    }
    return false;
  }

  // The group repeated: `count` turns taken so far, the next from `pos`.
  bool repeat(const SmallNode& n, uint32_t count, int pos, const Next* k) {
    Next after_turn;
    after_turn.kind = Next::Kind::GroupTurn;
    after_turn.group = &n;
    after_turn.count = count + 1;
    after_turn.turn_start = pos;
    after_turn.up = k;
    const bool lazy = n.greed == SmallNode::Greed::Lazy;
    const bool may_stop = count >= n.min;
    const bool may_go = count < n.max;
    if (lazy && may_stop) {
      if (resume(k, pos)) return true;
      if (gave_up_) return false;
    }
    if (may_go) {
      if (turn(n, pos, &after_turn)) return true;
      if (gave_up_) return false;
    }
    if (!lazy && may_stop) return resume(k, pos);
    return false;
  }

  const SmallProgram& p_;
  const unsigned char* s_;
  int end_;
  int g_;
  OnigOptionType options_;
  std::vector<int>& caps_;
  std::vector<int>& saved_;
  long steps_ = 0;
  long total_ = 0;
  int depth_ = 0;
  bool gave_up_ = false;
};

void fill_region(OnigRegion* region, const std::vector<int>& caps, int groups) {
  if (region == nullptr) return;
  onig_region_resize(region, groups + 1);
  for (int g = 0; g <= groups; ++g) {
    region->beg[g] = caps[2 * static_cast<size_t>(g)];
    region->end[g] = caps[2 * static_cast<size_t>(g) + 1];
    if (region->beg[g] < 0 || region->end[g] < 0) region->beg[g] = region->end[g] = ONIG_REGION_NOTPOS;
  }
}

}  // namespace

SmallProgramPtr make_small_program(std::string_view pattern) {
  return SmallProgramPtr(Reader(pattern).read().release());
}

int small_match_status(const SmallProgram& p, const char* str, int end, int at, OnigRegion* region,
                       OnigOptionType options) {
  Matcher m(p, str, end, at, options);
  const int reached = m.match(at);
  if (m.gave_up()) return kSmallGaveUp;
  if (reached < 0) return ONIG_MISMATCH;
  fill_region(region, m.captures(), p.groups);
  return reached - at;
}

int small_search(const SmallProgram& p, const char* str, int end, int start, OnigRegion* region,
                 OnigOptionType options) {
  Matcher m(p, str, end, start, options);
  const auto* s = reinterpret_cast<const unsigned char*>(str);
  // Character by character, as Oniguruma's search goes.
  for (int pos = start; pos <= end; pos += pos < end ? char_length(s[pos]) : 1) {
    if (!p.nullable) {
      if (pos == end) break;
      if (s[pos] >= 0x80 ? !p.first_beyond : !p.first.has(s[pos])) continue;
    }
    const int reached = m.match(pos);
    if (m.gave_up()) return kSmallGaveUp;
    if (reached >= 0) {
      fill_region(region, m.captures(), p.groups);
      return pos;
    }
  }
  return -1;
}

}  // namespace platform::textmate

namespace platform::textmate {

SmallMatcherProbe probe_small_matcher(std::string_view pattern, const std::vector<std::string>& lines) {
  SmallMatcherProbe probe;
  probe.reads = small_matchable(pattern);
  if (!probe.reads) return probe;
  const SmallProgramPtr program = make_small_program(compiled_form(pattern));
  regex_t* re = compile_regex(pattern);
  OnigRegion* theirs = onig_region_new();
  OnigRegion* ours = onig_region_new();
  auto same = [&](int a, int b) {
    if (b == kSmallGaveUp) return true;  // Oniguruma answers then
    if (a != b) return false;
    if (a < 0) return true;
    if (theirs->num_regs != ours->num_regs) return false;
    for (int g = 0; g < theirs->num_regs; ++g) {
      if (theirs->beg[g] != ours->beg[g] || theirs->end[g] != ours->end[g]) return false;
    }
    return true;
  };
  // (Only \G and \A read the options.)
  const bool anchors = pattern.find("\\G") != std::string_view::npos || pattern.find("\\A") != std::string_view::npos;
  const OnigOptionType not_here =
      anchors ? ONIG_OPTION_NOT_BEGIN_POSITION | ONIG_OPTION_NOT_BEGIN_STRING : ONIG_OPTION_NONE;
  for (size_t index = 0; index < lines.size(); ++index) {
    const std::string& line = lines[index];
    const char* str = line.data();
    const int end = static_cast<int>(line.size());
    for (int p = 0; p <= end; p += p < end ? char_length(static_cast<unsigned char>(str[p])) : 1) {
      bool agree = true;
      for (const OnigOptionType options : {OnigOptionType{ONIG_OPTION_NONE}, not_here}) {
        agree = agree && same(regex_match_status(re, str, end, p, theirs, options),
                              small_match_status(*program, str, end, p, ours, options));
        if (!anchors) break;
      }
      // Searches from the start and from the middle.
      if (p == 0 || p == end / 2) {
        const OnigOptionType options = p == 0 ? ONIG_OPTION_NONE : ONIG_OPTION_NOT_BEGIN_STRING;
        agree = agree && same(regex_search(re, str, end, p, end, theirs, options),
                              small_search(*program, str, end, p, ours, options));
      }
      if (!agree) probe.differences.emplace_back(index, p);
    }
  }
  onig_region_free(theirs, 1);
  onig_region_free(ours, 1);
  if (re != nullptr) onig_free(re);
  return probe;
}

}  // namespace platform::textmate
