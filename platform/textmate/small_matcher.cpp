// A matcher of its own for most of the grammars' patterns: literals,
// classes, groups, alternatives, quantifiers (greedy, lazy and possessive),
// atomic groups, look-arounds, calls of groups and the usual anchors, read as
// Oniguruma reads them, so that a first use compiles few patterns (compiling
// large patterns, and classes ignoring case, is most of what a first use of a
// language costs). What it does not read (back-references, conditionals,
// Unicode properties, characters beyond ASCII in the pattern but for a few
// escapes, repeats of what may match nothing, ...) leaves the whole pattern
// to Oniguruma.
//
// Classes tell their members beyond ASCII through Oniguruma's character
// types and ranges. Where what a try meets is beyond what this matcher knows
// (ignoring case, a character that folds to ASCII letters; bytes that are no
// UTF-8; a look-behind over a character beyond ASCII), or where a try takes
// more work than it allows, it gives up and Oniguruma answers in its place.
// A try that does not give up matches here as there.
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

// How a class with some members beyond ASCII tells them: by its tests (each
// a character type of Oniguruma's, or a range), negated by kAskNegated;
// ignoring case the Kelvin sign and the long s are members where k and s
// are; with kAskUnknown nothing tells (a try that meets one gives up).
constexpr uint8_t kAskNegated = 1;
constexpr uint8_t kAskKelvin = 2;
constexpr uint8_t kAskLongS = 4;
constexpr uint8_t kAskUnknown = 8;
constexpr uint8_t kTestRange = 0x80;
constexpr uint8_t kTestNot = 0x40;

void add_type_test(std::string& tests, int ctype, bool not_in) {
  tests.push_back(static_cast<char>(ctype | (not_in ? kTestNot : 0)));
}
void add_range_test(std::string& tests, uint32_t lo, uint32_t hi) {
  tests.push_back(static_cast<char>(kTestRange));
  for (const uint32_t v : {lo, hi}) {
    for (int k = 0; k < 3; ++k) tests.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
  }
}

// Whether the character `code` (beyond ASCII) is a member; `unknown` when
// nothing tells.
bool ask_member(uint8_t ask, const char* tests, size_t size, uint32_t code, bool& unknown) {
  if ((ask & kAskUnknown) != 0) {
    unknown = true;
    return false;
  }
  bool member = ((ask & kAskKelvin) != 0 && code == 0x212a) || ((ask & kAskLongS) != 0 && code == 0x17f);
  const auto* t = reinterpret_cast<const unsigned char*>(tests);
  const unsigned char* end = t + size;
  while (!member && t < end) {
    const unsigned char op = *t++;
    if (op == kTestRange) {
      if (end - t < 6) {
        unknown = true;
        return false;
      }
      const uint32_t lo = t[0] | uint32_t{t[1]} << 8 | uint32_t{t[2]} << 16;
      const uint32_t hi = t[3] | uint32_t{t[4]} << 8 | uint32_t{t[5]} << 16;
      t += 6;
      member = lo <= code && code <= hi;
    } else {
      member = (ONIGENC_IS_CODE_CTYPE(ONIG_ENCODING_UTF8, code, op & 0x3f) != 0) != ((op & kTestNot) != 0);
    }
  }
  return member != ((ask & kAskNegated) != 0);
}

// The character of UTF-8 at `at` (its length in `length`), or false where
// the bytes are no UTF-8 character as Oniguruma reads one.
bool decode_at(const unsigned char* s, int end, int at, uint32_t& code, int& length) {
  length = char_length(s[at]);
  if (length < 2 || at + length > end) return false;
  code = s[at] & (0x7f >> length);
  for (int k = 1; k < length; ++k) {
    if ((s[at + k] & 0xc0) != 0x80) return false;
    code = (code << 6) | (s[at + k] & 0x3f);
  }
  // (An overlong form, such as of an ASCII character, is left to Oniguruma.)
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  return length <= 4 && code >= kLeast[length];
}

}  // namespace

bool plain_utf8(const char* str, int end) {
  const auto* s = reinterpret_cast<const unsigned char*>(str);
  for (int at = 0; at < end;) {
    if (s[at] < 0x80) {
      ++at;
      continue;
    }
    uint32_t code = 0;
    int length = 0;
    if (!decode_at(s, end, at, code, length) || code > 0x10ffff) return false;
    at += length;
  }
  return true;
}

namespace {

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
  // Set: ignoring case, it matches some letter pairs and triples at once
  // too (see char_class); read as a class of single characters only where
  // that matches the same (see multi_safe).
  bool multi = false;
  // Set, when `wide` is Some: the tests that tell its members beyond ASCII
  // (see ask_member) and what to make of them (kAsk bits).
  std::string tests;
  uint8_t ask = 0;
  // The text, in lower case when ignoring case.
  std::string text;
  std::vector<SmallSeq> alts;
  // Per alternative: the bytes it can start with, and whether it may match
  // nothing (then it is tried anywhere).
  std::vector<Bits> alt_first;
  std::vector<uint8_t> alt_beyond;  // it may start with a character beyond ASCII
  std::vector<uint8_t> alt_nullable;
  std::vector<uint8_t> alt_empty;  // the same, counting calls as never empty
  // Look-behind: the shortest and the longest text an alternative matches.
  std::vector<std::pair<int, int>> alt_lengths;
};

// A pattern as read: its top-level alternatives as a group.
struct SmallTree {
  SmallNode root;
  int groups = 0;
};

// The form the matcher walks, and the compact form keeps (written field by
// field): nodes and alternatives in two arrays (every sequence's nodes side
// by side), texts in one string and byte sets in one array (a program holds
// few distinct ones), so that a decoded program stays small.
// Group numbers fit 16 bits: a pattern with more groups is left to
// Oniguruma.
inline constexpr int kMaxFlatGroups = 0x7ff0;

struct FlatNode {
  uint8_t kind = 0;  // SmallNode::Kind
  uint8_t look = 0;
  uint8_t greed = 0;
  uint8_t wide = 0;
  uint8_t icase = 0;
  int16_t capture = -1;
  int16_t inner_first = 0;
  int16_t inner_last = 0;
  uint32_t min = 1;
  uint32_t max = 1;
  // Text: the offset and length of its text; Group: its first alternative
  // and their count; Call: the called group's node.
  uint32_t a = 0;
  uint32_t b = 0;
  uint32_t set = 0;  // Set: its members among the program's sets
};

struct FlatAlt {
  uint32_t begin = 0;  // its nodes
  uint32_t end = 0;
  int16_t lo = 0;  // in a look-behind: the lengths of its matches
  int16_t hi = 0;
  uint16_t first = 0;  // the bytes it can start with, among the program's sets
  uint8_t beyond = 0;
  uint8_t nullable = 0;
  // A copy of that set, read in place: every turn of a group asks each
  // alternative's (the written form keeps the index only).
  Bits first_set;
};
// (What a program with longer look-behinds or more sets would need is left
// to Oniguruma.)
inline constexpr int kMaxFlatLength = INT16_MAX;
inline constexpr size_t kMaxFlatSets = UINT16_MAX;

// A program and its arrays take one allocation (see make_program).
struct SmallProgram {
  std::span<FlatNode> nodes;  // the first is the top-level group
  std::span<FlatAlt> alts;
  std::span<Bits> sets;  // the byte sets of nodes and alternatives, each once
  // The texts: `own_text` (a program made from a pattern) or the bytes it
  // was read from.
  std::string_view text;
  std::string own_text;
  int32_t groups = 0;
  uint8_t first_beyond = 0;  // a match may start with a character beyond ASCII
  uint8_t nullable = 1;
  Bits first;  // the bytes a match can start with, unless `nullable`
  // A text every match holds (length 0: none known), at or after its start
  // (compared ignoring case when `required_icase`).
  uint32_t required_at = 0;
  uint32_t required_length = 0;
  uint8_t required_icase = 0;
};

void SmallProgramDeleter::operator()(SmallProgram* p) const {
  // (The arrays hold nothing to destroy.)
  p->~SmallProgram();
  ::operator delete(static_cast<void*>(p));
}

namespace {

// A program with room for its arrays right after it, in one block.
SmallProgramPtr make_program(size_t sets, size_t nodes, size_t alts) {
  static_assert(alignof(SmallProgram) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ && alignof(Bits) <= 16 &&
                sizeof(Bits) % alignof(FlatNode) == 0 && sizeof(FlatNode) % alignof(FlatAlt) == 0);
  constexpr size_t head = (sizeof(SmallProgram) + 15) / 16 * 16;
  std::byte* block = static_cast<std::byte*>(
      ::operator new(head + sets * sizeof(Bits) + nodes * sizeof(FlatNode) + alts * sizeof(FlatAlt)));
  SmallProgramPtr p(new (block) SmallProgram());
  std::byte* at = block + head;
  auto place = [&at]<class T>(T*, size_t n) {
    T* items = reinterpret_cast<T*>(at);
    std::uninitialized_value_construct_n(items, n);
    at += n * sizeof(T);
    return std::span<T>(items, n);
  };
  p->sets = place(static_cast<Bits*>(nullptr), sets);
  p->nodes = place(static_cast<FlatNode*>(nullptr), nodes);
  p->alts = place(static_cast<FlatAlt*>(nullptr), alts);
  return p;
}

}  // namespace

namespace {

// ---- Reading a pattern --------------------------------------------------------

class PatternTreeReader {
 public:
  explicit PatternTreeReader(std::string_view s) : s_(s) {}

  std::unique_ptr<SmallTree> read() {
    auto p = std::make_unique<SmallTree>();
    p->root.kind = SmallNode::Kind::Group;
    if (!alternatives(p->root, false, 0) || i_ != s_.size()) return nullptr;
    p->groups = groups_;
    for (const int n : called_) {
      if (n < 1 || n > groups_) return nullptr;
    }
    // A call sets the captures of the group it calls, wherever that is: what
    // a look-around or an atomic group keeps aside is all of them then.
    if (!called_.empty()) widen(p->root, groups_ + 1);
    analyse(p->root);
    if (!finish(p->root)) return nullptr;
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
    for (size_t k = 0; k < seq.size(); ++k) {
      if (seq[k].kind == SmallNode::Kind::Set && seq[k].multi && multi_safe(seq, k)) seq[k].multi = false;
    }
    return true;
  }

  // Clears the pair flag of the classes that end the group's alternatives,
  // through groups that end them, taken once and capturing nothing (where
  // such a class ends matters to nothing after it).
  static void clear_tails(SmallNode& group) {
    for (SmallSeq& alt : group.alts) {
      if (alt.empty()) continue;
      SmallNode& last = alt.back();
      if (last.kind == SmallNode::Kind::Set) {
        last.multi = false;
      } else if (last.kind == SmallNode::Kind::Group && last.look == SmallNode::Look::None && last.capture < 0 &&
                 last.min == 1 && last.max == 1) {
        clear_tails(last);
      }
    }
  }

  // Whether the letters that characters beyond ASCII fold to are members.
  static bool holds_fold_letters(const Bits& set) {
    return set.has('f') && set.has('i') && set.has('l') && set.has('s') && set.has('t');
  }
  // A greedy or possessive repeat without end of such letters.
  static bool open_run(const SmallNode& n) {
    return n.kind == SmallNode::Kind::Set && n.max == kMany && n.greed != SmallNode::Greed::Lazy &&
           holds_fold_letters(n.set);
  }
  // Whether a class that ignoring case matches letter pairs and triples at
  // once (such as the sharp s "ss") matches as the class of single letters
  // does: when it is repeated without end, greedily or possessively, or
  // taken once right before such a repeat (what the pair takes, single
  // letters take too, and the places where the repeat may end are tried
  // from the last on either way); or when it ends a look-ahead (see group).
  static bool multi_safe(const SmallSeq& seq, size_t k) {
    const SmallNode& n = seq[k];
    if (open_run(n)) return true;
    return n.min == 1 && n.max == 1 && k + 1 < seq.size() && open_run(seq[k + 1]);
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
        return char_class(node, icase);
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
    // Whether a look-ahead matches depends on the first letter alone where
    // its last element takes letter pairs too.
    if (node.look == SmallNode::Look::Ahead || node.look == SmallNode::Look::NotAhead) clear_tails(node);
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
      node.wide = Wide::None;
      if (icase && (c == 'k' || c == 's')) {
        node.wide = Wide::Some;
        node.ask = c == 'k' ? kAskKelvin : kAskLongS;
      }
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
      add_escape_test(node.tests, e);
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
      add_range_test(node.tests, static_cast<uint32_t>(c), static_cast<uint32_t>(c));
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
  // The test of a class escape's members beyond ASCII.
  static void add_escape_test(std::string& tests, char e) {
    const bool not_in = e >= 'A' && e <= 'Z';
    const char lower = static_cast<char>(not_in ? e + 32 : e);
    const int ctype = lower == 'w'   ? ONIGENC_CTYPE_WORD
                      : lower == 'd' ? ONIGENC_CTYPE_DIGIT
                      : lower == 's' ? ONIGENC_CTYPE_SPACE
                                     : ONIGENC_CTYPE_XDIGIT;
    add_type_test(tests, ctype, not_in);
  }

  static int posix_type(std::string_view name) {
    static constexpr std::pair<std::string_view, int> kTypes[] = {
        {"alpha", ONIGENC_CTYPE_ALPHA}, {"alnum", ONIGENC_CTYPE_ALNUM}, {"upper", ONIGENC_CTYPE_UPPER},
        {"lower", ONIGENC_CTYPE_LOWER}, {"word", ONIGENC_CTYPE_WORD},   {"graph", ONIGENC_CTYPE_GRAPH},
        {"print", ONIGENC_CTYPE_PRINT}, {"digit", ONIGENC_CTYPE_DIGIT}, {"xdigit", ONIGENC_CTYPE_XDIGIT},
        {"space", ONIGENC_CTYPE_SPACE}, {"blank", ONIGENC_CTYPE_BLANK}, {"cntrl", ONIGENC_CTYPE_CNTRL},
        {"punct", ONIGENC_CTYPE_PUNCT}, {"ascii", ONIGENC_CTYPE_ASCII},
    };
    for (const auto& [n, t] : kTypes) {
      if (n == name) return t;
    }
    return -1;
  }

  // A class, from just past its "[" to just past its "]", into `node` (its
  // ASCII members, which beyond ASCII and how to tell them). Ignoring case,
  // a class holds the other case of its letters, and the ASCII letters that
  // its members beyond ASCII fold to (the long s and the Kelvin sign fold to
  // s and k); and a class that is not negated matches two or three ASCII
  // letters at once where it holds a character that folds to them (such as
  // the sharp s to "ss", or the ligature "ff"): see multi_safe.
  bool char_class(SmallNode& node, bool icase) {
    bool all = false;      // every character beyond ASCII is a member
    bool unknown = false;  // some are, and nothing tells which
    std::string tests;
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
        // A class inside: its members join this one's (ignoring case, any
        // beyond ASCII may be one that folds to several letters).
        ++i_;
        SmallNode inner;
        if (!char_class(inner, icase)) return false;
        set.merge(inner.set);
        multi = multi || inner.multi || (icase && inner.wide != Wide::None);
        if (inner.wide == Wide::All) {
          all = true;
        } else if (inner.wide == Wide::Some) {
          if ((inner.ask & (kAskNegated | kAskUnknown)) != 0) unknown = true;
          tests += inner.tests;
        }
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
        if (name == "ascii") {
          all = all || not_in;
        } else {
          // (Ignoring case, upper and lower case classes hold each other's
          // letters.)
          if (icase && (name == "upper" || name == "lower")) unknown = true;
          add_type_test(tests, posix_type(name), not_in);
        }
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
          add_escape_test(tests, e);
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
      if (hi >= 0x80) {
        if (lo <= 0x80 && hi >= 0x10ffff) {
          all = true;
        } else {
          // (Ignoring case, a range's members have case variants beyond it.)
          if (icase) unknown = true;
          add_range_test(tests, static_cast<uint32_t>(std::max<long>(lo, 0x80)), static_cast<uint32_t>(hi));
        }
      }
    }
    uint8_t ask = 0;
    if (icase) {
      set = set.case_closed();
      // (Read only when it holds each letter of those pairs and triples
      // alone too.)
      node.multi = multi && !negated;
      if (node.multi && !holds_fold_letters(set)) return false;
      if (set.has('k')) ask |= kAskKelvin;
      if (set.has('s')) ask |= kAskLongS;
    }
    node.kind = SmallNode::Kind::Set;
    node.set = negated ? set.inverted() : set;
    if (all) {
      node.wide = negated ? Wide::None : Wide::All;
    } else if (tests.empty() && ask == 0 && !unknown) {
      node.wide = negated ? Wide::All : Wide::None;
    } else {
      node.wide = Wide::Some;
      node.tests = std::move(tests);
      node.ask = static_cast<uint8_t>(ask | (negated ? kAskNegated : 0) | (unknown ? kAskUnknown : 0));
    }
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
  // What each alternative of the groups starts with and whether it may
  // match nothing. A call may start with anything and match nothing; but
  // repeating a call that matches nothing repeats it without end, which
  // gives up (see Matcher::spend), so a repeat of one is read.
  void analyse(SmallNode& n) {
    if (n.kind != SmallNode::Kind::Group) return;
    n.alt_first.resize(n.alts.size());
    n.alt_beyond.resize(n.alts.size());
    n.alt_nullable.resize(n.alts.size());
    n.alt_empty.resize(n.alts.size());
    for (size_t a = 0; a < n.alts.size(); ++a) {
      for (SmallNode& child : n.alts[a]) analyse(child);
      bool nullable = true;
      bool beyond = false;
      bool empty = true;
      n.alt_first[a] = first_of(n.alts[a], nullable, beyond, empty);
      n.alt_nullable[a] = nullable ? 1 : 0;
      n.alt_beyond[a] = beyond ? 1 : 0;
      n.alt_empty[a] = empty ? 1 : 0;
    }
  }

  bool finish(SmallNode& n) {
    if (n.kind == SmallNode::Kind::Set && n.multi) return false;
    if (n.kind != SmallNode::Kind::Group) return true;
    bool any_nullable = false;
    for (size_t a = 0; a < n.alts.size(); ++a) {
      for (SmallNode& child : n.alts[a]) {
        if (!finish(child)) return false;
      }
      any_nullable = any_nullable || n.alt_empty[a] != 0;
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
  static Bits first_of(const SmallSeq& seq, bool& nullable, bool& beyond, bool& empty) {
    Bits out;
    for (const SmallNode& n : seq) {
      bool node_nullable = true;
      bool node_empty = true;
      // (Past the first node that cannot match nothing, only `empty` is
      // read on.)
      const bool beyond_before = beyond;
      const bool leading = nullable;
      Bits b;
      switch (n.kind) {
        case SmallNode::Kind::Set:
          b = n.set;
          beyond = beyond || n.wide != Wide::None;
          node_nullable = node_empty = n.min == 0;
          break;
        case SmallNode::Kind::Text: {
          const auto c = static_cast<unsigned char>(n.text[0]);
          b.add(c);
          if (n.icase) b = b.case_closed();
          beyond = beyond || (n.icase && folded_into(c));
          node_nullable = node_empty = false;
          break;
        }
        case SmallNode::Kind::Group:
          if (n.look == SmallNode::Look::None || n.look == SmallNode::Look::Atomic) {
            bool inner = false;
            bool inner_empty = false;
            for (size_t a = 0; a < n.alts.size(); ++a) {
              b.merge(n.alt_first[a]);
              inner = inner || n.alt_nullable[a] != 0;
              inner_empty = inner_empty || n.alt_empty[a] != 0;
              beyond = beyond || n.alt_beyond[a] != 0;
            }
            node_nullable = n.min == 0 || inner;
            node_empty = n.min == 0 || inner_empty;
          } else if (n.look == SmallNode::Look::Ahead &&
                     std::none_of(n.alt_nullable.begin(), n.alt_nullable.end(), [](uint8_t x) { return x != 0; })) {
            // A look-ahead that reads a character: what follows starts
            // where it does (for where to try only: it takes no width).
            for (size_t a = 0; a < n.alts.size(); ++a) {
              b.merge(n.alt_first[a]);
              beyond = beyond || n.alt_beyond[a] != 0;
            }
            node_nullable = false;
          }
          break;
        case SmallNode::Kind::Fail:
          nullable = false;
          empty = false;
          return out;
        case SmallNode::Kind::Call:
          b = Bits{}.inverted();
          beyond = true;
          node_empty = false;
          break;
        default:
          break;
      }
      if (!leading) beyond = beyond_before;
      if (!node_empty) empty = false;
      if (nullable) out.merge(b);
      if (!node_nullable) nullable = false;
      if (!nullable && !empty) return out;
    }
    return out;
  }

  // The shortest and longest texts a sequence matches (false: unbounded).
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

  std::string_view s_;
  size_t i_ = 0;
  int groups_ = 0;
  std::vector<int> called_;
};

// ---- The flat form ----------------------------------------------------------------

class Flattener {
 public:
  SmallProgramPtr flatten(const SmallTree& tree) {
    if (tree.groups > kMaxFlatGroups) return nullptr;
    nodes_.resize(1);
    fill(0, tree.root);
    for (const auto& [node, number] : calls_) {
      const auto it = group_nodes_.find(number);
      if (it == group_nodes_.end()) return nullptr;
      nodes_[node].a = it->second;
    }
    if (too_large_ || sets_.size() > kMaxFlatSets) return nullptr;
    p_ = make_program(sets_.size(), nodes_.size(), alts_.size());
    std::copy(sets_.begin(), sets_.end(), p_->sets.begin());
    std::copy(nodes_.begin(), nodes_.end(), p_->nodes.begin());
    std::copy(alts_.begin(), alts_.end(), p_->alts.begin());
    for (FlatAlt& alt : p_->alts) alt.first_set = p_->sets[alt.first];
    p_->groups = tree.groups;
    p_->own_text = std::move(text_);
    p_->own_text.shrink_to_fit();
    p_->text = p_->own_text;
    const FlatNode& root = p_->nodes[0];
    p_->nullable = 0;
    for (uint32_t k = root.a; k < root.a + root.b; ++k) {
      const FlatAlt& alt = p_->alts[k];
      p_->first.merge(p_->sets[alt.first]);
      p_->first_beyond = p_->first_beyond || alt.beyond;
      p_->nullable = p_->nullable || alt.nullable;
    }
    if (root.b == 0) p_->nullable = 1;
    if (root.b == 1) require(p_->alts[root.a]);
    return std::move(p_);
  }

 private:
  uint32_t sequence(const SmallSeq& seq) {
    const auto begin = static_cast<uint32_t>(nodes_.size());
    nodes_.resize(begin + seq.size());
    for (size_t k = 0; k < seq.size(); ++k) fill(begin + static_cast<uint32_t>(k), seq[k]);
    return begin;
  }

  // (Through its index: the array grows under the call.)
  void fill(uint32_t index, const SmallNode& n) {
    FlatNode f;
    f.kind = static_cast<uint8_t>(n.kind);
    f.look = static_cast<uint8_t>(n.look);
    f.greed = static_cast<uint8_t>(n.greed);
    f.wide = static_cast<uint8_t>(n.wide);
    f.icase = n.icase ? 1 : 0;
    f.capture = static_cast<int16_t>(n.capture);
    f.inner_first = static_cast<int16_t>(n.inner_first);
    f.inner_last = static_cast<int16_t>(n.inner_last);
    f.min = n.min;
    f.max = n.max;
    if (n.kind == SmallNode::Kind::Text) {
      f.a = static_cast<uint32_t>(text_.size());
      f.b = static_cast<uint32_t>(n.text.size());
      text_ += n.text;
    } else if (n.kind == SmallNode::Kind::Set) {
      f.set = set_index(n.set);
      // (The tests of its members beyond ASCII beside the texts.)
      f.icase = n.ask;
      f.a = static_cast<uint32_t>(text_.size());
      f.b = static_cast<uint32_t>(n.tests.size());
      text_ += n.tests;
    } else if (n.kind == SmallNode::Kind::Call) {
      calls_.emplace_back(index, n.capture);
    } else if (n.kind == SmallNode::Kind::Group) {
      if (n.capture >= 0) group_nodes_.emplace(n.capture, index);
      f.a = static_cast<uint32_t>(alts_.size());
      f.b = static_cast<uint32_t>(n.alts.size());
      alts_.resize(alts_.size() + n.alts.size());
      for (size_t k = 0; k < n.alts.size(); ++k) {
        const uint32_t begin = sequence(n.alts[k]);
        FlatAlt& alt = alts_[f.a + k];
        alt.begin = begin;
        alt.end = begin + static_cast<uint32_t>(n.alts[k].size());
        alt.first = static_cast<uint16_t>(set_index(n.alt_first[k]));
        alt.beyond = n.alt_beyond[k];
        alt.nullable = n.alt_nullable[k];
        if (k < n.alt_lengths.size()) {
          const auto [lo, hi] = n.alt_lengths[k];
          if (lo < 0 || hi > kMaxFlatLength) too_large_ = true;
          alt.lo = static_cast<int16_t>(lo);
          alt.hi = static_cast<int16_t>(hi);
        }
      }
    }
    nodes_[index] = f;
  }

  // The longest text of a sequence that every match of it holds, through
  // groups taken at least once and look-aheads with one alternative.
  // Ignoring case, a text with k, s or f may be matched by characters beyond
  // ASCII, and is left out.
  void require(const FlatAlt& alt) {
    for (uint32_t i = alt.begin; i < alt.end; ++i) {
      const FlatNode& n = p_->nodes[i];
      const auto kind = static_cast<SmallNode::Kind>(n.kind);
      if (kind == SmallNode::Kind::Text) {
        const std::string_view t(p_->text.data() + n.a, n.b);
        const bool usable = n.icase == 0 || std::none_of(t.begin(), t.end(), [](char c) { return folded_into(c); });
        if (usable && n.b > p_->required_length) {
          p_->required_at = n.a;
          p_->required_length = n.b;
          p_->required_icase = n.icase;
        }
      } else if (kind == SmallNode::Kind::Group && n.b == 1) {
        const auto look = static_cast<SmallNode::Look>(n.look);
        if (((look == SmallNode::Look::None || look == SmallNode::Look::Atomic) && n.min >= 1) ||
            look == SmallNode::Look::Ahead) {
          require(p_->alts[n.a]);
        }
      }
    }
  }

  // The set's index among the program's sets, added when new.
  uint32_t set_index(const Bits& b) {
    const auto [it, added] = set_indexes_.try_emplace({b.w[0], b.w[1]}, static_cast<uint32_t>(sets_.size()));
    if (added) sets_.push_back(b);
    return it->second;
  }

  // The arrays and texts while they grow; then the program.
  std::vector<FlatNode> nodes_;
  std::vector<FlatAlt> alts_;
  std::vector<Bits> sets_;
  std::string text_;
  SmallProgramPtr p_;
  std::vector<std::pair<uint32_t, int>> calls_;
  std::map<int, uint32_t> group_nodes_;
  std::map<std::pair<uint64_t, uint64_t>, uint32_t> set_indexes_;
  bool too_large_ = false;
};

// ---- Matching -------------------------------------------------------------------

// What follows the part being matched: the rest of a sequence, the end of a
// group's turn or call, or the end of a look-around or atomic group's inside.
struct Next {
  enum class Kind : uint8_t { Rest, GroupTurn, Inside, CallEnd };
  Kind kind = Kind::Rest;
  uint32_t index = 0;  // Rest: the nodes [index, end)
  uint32_t end = 0;
  const FlatNode* group = nullptr;  // GroupTurn, CallEnd
  uint32_t count = 0;               // turns taken, this one included
  int turn_start = 0;
  int want_end = -1;  // Inside: the end a look-behind's inside must reach (-1: any)
  int* reached = nullptr;
  const Next* up = nullptr;
};

using Kind = SmallNode::Kind;
using Look = SmallNode::Look;
using Greed = SmallNode::Greed;

class Matcher {
 public:
  // The thread's capture buffer holds -1 throughout between tries: a try
  // that fails undoes every capture it set on its way back.
  Matcher(const SmallProgram& p, const char* str, int end, int search_start, OnigOptionType options)
      : p_(p), s_(reinterpret_cast<const unsigned char*>(str)), end_(end), g_(search_start), options_(options),
        caps_(scratch().caps), saved_(scratch().saved), places_(scratch().places),
        used_(static_cast<size_t>(p.groups + 1) * 2) {
    if (caps_.size() < used_) caps_.resize(used_, -1);
    saved_.clear();
  }
  ~Matcher() {
    if (matched_) clear();
  }
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // The match at `at`: its end, -1 for none; gave_up() tells a try that
  // went past the work this matcher allows.
  int match(int at) {
    steps_ = 0;
    int reached = -1;
    Next done;
    done.kind = Next::Kind::Inside;
    done.reached = &reached;
    if (!turn(p_.nodes[0], at, &done)) {
      if (gave_up_) clear();
      return -1;
    }
    caps_[0] = at;
    caps_[1] = reached;
    matched_ = true;
    return reached;
  }
  bool gave_up() const { return gave_up_; }
  // The captures of the last match, groups 0 to `groups`.
  const int* captures() const { return caps_.data(); }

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

  // Whether the node `next` (nullptr: none) may match from `at`: false only
  // where a text or a class taken at least once cannot start with the byte
  // there.
  bool may_start(const FlatNode* next, int at) const {
    if (next == nullptr) return true;
    const auto kind = static_cast<Kind>(next->kind);
    if (kind == Kind::Text) {
      if (at >= end_) return false;
      const unsigned char b = s_[at];
      if (b >= 0x80) return true;
      const auto want = static_cast<unsigned char>(p_.text[next->a]);
      return b == want || (next->icase != 0 && b >= 'A' && b <= 'Z' && b + 32 == want);
    }
    if (kind == Kind::Set && next->min >= 1) {
      if (at >= end_) return false;
      const unsigned char b = s_[at];
      return b >= 0x80 || p_.sets[next->set].has(b);
    }
    return true;
  }

  // Whether the character at `pos` (before `pos`) is a word character, as
  // Oniguruma's \b reads it (false: the bytes are no UTF-8 there).
  bool word_at(int pos, bool& word) const {
    word = false;
    if (pos >= end_) return true;
    if (s_[pos] < 0x80) {
      word = is_word(s_[pos]);
      return true;
    }
    uint32_t code = 0;
    int length = 0;
    if (!decode_at(s_, end_, pos, code, length)) return false;
    word = ONIGENC_IS_CODE_WORD(ONIG_ENCODING_UTF8, code) != 0;
    return true;
  }
  bool word_before(int pos, bool& word) const {
    word = false;
    if (pos == 0) return true;
    if (s_[pos - 1] < 0x80) {
      word = is_word(s_[pos - 1]);
      return true;
    }
    int start = pos - 1;
    while (start > 0 && pos - start < 4 && (s_[start] & 0xc0) == 0x80) --start;
    uint32_t code = 0;
    int length = 0;
    if (!decode_at(s_, end_, start, code, length) || start + length != pos) return false;
    word = ONIGENC_IS_CODE_WORD(ONIG_ENCODING_UTF8, code) != 0;
    return true;
  }

  bool spend() {
    if (++steps_ > kMaxSteps || ++total_ > kMaxSearchSteps || depth_ > kMaxDepth) gave_up_ = true;
    return !gave_up_;
  }

  // Buffers of the thread, so that a try allocates nothing.
  struct Scratch {
    std::vector<int> caps;
    std::vector<int> saved;
    // The places a run of characters beyond ASCII may end, for each set
    // being tried: every try keeps its own part above those it is nested in.
    std::vector<int> places;
  };
  // Gives the places back to the try a set is nested in.
  struct PlacesKept {
    std::vector<int>& places;
    size_t size;
    ~PlacesKept() { places.resize(size); }
  };
  static Scratch& scratch() {
    thread_local Scratch s;
    return s;
  }

  // The captures of the groups inside `n` kept aside while it is tried (a
  // look-around or an atomic group changes no others).
  size_t save(const FlatNode& n) {
    const size_t at = saved_.size();
    saved_.insert(saved_.end(), caps_.begin() + 2 * n.inner_first, caps_.begin() + 2 * n.inner_last);
    return at;
  }
  // (What follows may keep captures aside too: ours are restored from below
  // theirs.)
  void restore(const FlatNode& n, size_t at) {
    const auto from = saved_.begin() + static_cast<std::ptrdiff_t>(at);
    std::copy(from, from + 2 * (n.inner_last - n.inner_first), caps_.begin() + 2 * n.inner_first);
  }
  void drop(size_t at) { saved_.resize(at); }
  void clear() { std::fill(caps_.begin(), caps_.begin() + static_cast<std::ptrdiff_t>(used_), -1); }

  bool set_capture_then(int capture, int from, int to, const Next* k, int pos, const FlatNode* repeating,
                        uint32_t count) {
    const size_t at = 2 * static_cast<size_t>(capture);
    const int old_begin = caps_[at];
    const int old_end = caps_[at + 1];
    caps_[at] = from;
    caps_[at + 1] = to;
    if (repeating != nullptr ? repeat(*repeating, count, pos, k) : resume(k, pos)) return true;
    caps_[at] = old_begin;
    caps_[at + 1] = old_end;
    return false;
  }

  bool resume(const Next* k, int pos) {
    switch (k->kind) {
      case Next::Kind::Rest:
        return seq(k->index, k->end, pos, k->up);
      case Next::Kind::Inside:
        if (k->want_end >= 0 && pos != k->want_end) return false;
        *k->reached = pos;
        return true;
      case Next::Kind::CallEnd:
        // The called group's capture is what the call matched.
        if (k->group->capture < 0) return resume(k->up, pos);
        return set_capture_then(k->group->capture, k->turn_start, pos, k->up, pos, nullptr, 0);
      case Next::Kind::GroupTurn:
        if (k->group->capture < 0) return repeat(*k->group, k->count, pos, k->up);
        return set_capture_then(k->group->capture, k->turn_start, pos, k->up, pos, k->group, k->count);
    }
    return false;
  }

  // The nodes [i, last) from `pos`, then `k`.
  bool seq(uint32_t i, uint32_t last, int pos, const Next* k) {
    if (!spend()) return false;
    if (i == last) return resume(k, pos);
    const Deeper deeper(depth_);
    const FlatNode& n = p_.nodes[i];
    switch (static_cast<Kind>(n.kind)) {
      case Kind::Set: {
        // The run of members from `pos`, counted in characters; where one
        // is beyond ASCII, the place after each is kept.
        uint32_t run = 0;
        int q = pos;
        const size_t base = places_.size();
        const PlacesKept kept{places_, base};
        bool stepped = false;  // over a character beyond ASCII
        const auto wide = static_cast<Wide>(n.wide);
        const Bits& members = p_.sets[n.set];
        while (run < n.max && q < end_) {
          const unsigned char b = s_[q];
          if (b < 0x80) {
            if (!members.has(b)) break;
            ++q;
          } else {
            if (wide == Wide::None) break;
            uint32_t code = 0;
            int length = 0;
            if (!decode_at(s_, end_, q, code, length)) return give_up();
            if (wide == Wide::Some) {
              bool unknown = false;
              const bool member = ask_member(n.icase, p_.text.data() + n.a, n.b, code, unknown);
              if (unknown) return give_up();
              if (!member) break;
            }
            if (!stepped) {
              for (int j = pos + 1; j <= q; ++j) places_.push_back(j);
              stepped = true;
            }
            q += length;
          }
          ++run;
          if (stepped) places_.push_back(q);
        }
        if (run < n.min) return false;
        auto place = [&](uint32_t c) {
          return c == 0 ? pos : !stepped ? pos + static_cast<int>(c) : places_[base + c - 1];
        };
        const auto greed = static_cast<Greed>(n.greed);
        if (greed == Greed::Possessive || n.min == run) return seq(i + 1, last, q, k);
        // Each place the run may end is tried only where what follows can
        // start.
        const FlatNode* next = i + 1 < last ? &p_.nodes[i + 1] : nullptr;
        if (greed == Greed::Greedy) {
          for (uint32_t c = run + 1; c-- > n.min;) {
            const int at = place(c);
            if (!may_start(next, at)) continue;
            if (seq(i + 1, last, at, k)) return true;
            if (gave_up_) return false;
          }
          return false;
        }
        for (uint32_t c = n.min; c <= run; ++c) {
          const int at = place(c);
          if (!may_start(next, at)) continue;
          if (seq(i + 1, last, at, k)) return true;
          if (gave_up_) return false;
        }
        return false;
      }
      case Kind::Text: {
        const char* t = p_.text.data() + n.a;
        const int length = static_cast<int>(n.b);
        // (What a character beyond ASCII folds to is never shorter.)
        if (end_ - pos < length) return false;
        for (int j = 0; j < length; ++j) {
          const unsigned char b = s_[pos + j];
          const auto want = static_cast<unsigned char>(t[j]);
          if (b >= 0x80) {
            // Ignoring case, only the few characters that fold to ASCII
            // letters may match (see folded_into).
            if (n.icase != 0 && folded_into(want)) {
              uint32_t code = 0;
              int size = 0;
              if (!decode_at(s_, end_, pos + j, code, size) || folds_to_ascii_letter(code)) return give_up();
            }
            return false;
          }
          if (b != want && !(n.icase != 0 && b >= 'A' && b <= 'Z' && b + 32 == want)) return false;
        }
        return seq(i + 1, last, pos + length, k);
      }
      case Kind::LineStart:
        if (pos == 0 ? (options_ & ONIG_OPTION_NOTBOL) != 0 : (s_[pos - 1] != '\n' || pos == end_)) return false;
        return seq(i + 1, last, pos, k);
      case Kind::LineEnd:
        if (pos != end_ && s_[pos] != '\n') return false;
        return seq(i + 1, last, pos, k);
      case Kind::TextStart:
        if (pos != 0 || (options_ & ONIG_OPTION_NOT_BEGIN_STRING) != 0) return false;
        return seq(i + 1, last, pos, k);
      case Kind::TextEndOrLast:
        if (pos != end_ && !(pos == end_ - 1 && s_[pos] == '\n')) return false;
        return seq(i + 1, last, pos, k);
      case Kind::SearchStart:
        if (pos != g_ || (options_ & ONIG_OPTION_NOT_BEGIN_POSITION) != 0) return false;
        return seq(i + 1, last, pos, k);
      case Kind::Boundary:
      case Kind::NotBoundary: {
        bool before = false;
        bool after = false;
        if (!word_before(pos, before) || !word_at(pos, after)) return give_up();
        if ((before != after) != (static_cast<Kind>(n.kind) == Kind::Boundary)) return false;
        return seq(i + 1, last, pos, k);
      }
      case Kind::Fail:
        return false;
      case Kind::Call: {
        const FlatNode& g = p_.nodes[n.a];
        Next rest;
        rest.kind = Next::Kind::Rest;
        rest.index = i + 1;
        rest.end = last;
        rest.up = k;
        Next done;
        done.kind = Next::Kind::CallEnd;
        done.group = &g;
        done.turn_start = pos;
        done.up = &rest;
        return turn(g, pos, &done);
      }
      case Kind::Group:
        break;
    }
    Next rest;
    rest.kind = Next::Kind::Rest;
    rest.index = i + 1;
    rest.end = last;
    rest.up = k;
    switch (static_cast<Look>(n.look)) {
      case Look::None:
        if (static_cast<Greed>(n.greed) != Greed::Possessive) return repeat(n, 0, pos, &rest);
        return atomic(n, pos, &rest);
      case Look::Atomic:
        return atomic(n, pos, &rest);
      case Look::Ahead:
      case Look::NotAhead: {
        const size_t saved = save(n);
        int reached = -1;
        Next inside;
        inside.kind = Next::Kind::Inside;
        inside.reached = &reached;
        const bool found = turn(n, pos, &inside);
        bool r = false;
        if (!gave_up_) {
          if (static_cast<Look>(n.look) == Look::NotAhead) {
            restore(n, saved);
            drop(saved);
            return !found && seq(i + 1, last, pos, k);
          }
          r = found && seq(i + 1, last, pos, k);
          if (!r) restore(n, saved);
        }
        drop(saved);
        return r;
      }
      case Look::Behind:
      case Look::NotBehind: {
        // Each alternative in turn, from its shortest text on, as Oniguruma
        // steps back (which counts characters: over one beyond ASCII,
        // Oniguruma answers). Captures inside stay as the match left them.
        const size_t saved = save(n);
        bool found = false;
        int checked = pos;
        for (uint32_t a = n.a; a < n.a + n.b && !found; ++a) {
          const FlatAlt& alt = p_.alts[a];
          for (int len = alt.lo; len <= alt.hi && !found && pos - len >= 0; ++len) {
            for (; checked > pos - len; --checked) {
              if (s_[checked - 1] >= 0x80) {
                drop(saved);
                return give_up();
              }
            }
            int reached = -1;
            Next inside;
            inside.kind = Next::Kind::Inside;
            inside.reached = &reached;
            inside.want_end = pos;
            found = seq(alt.begin, alt.end, pos - len, &inside);
            if (gave_up_) {
              drop(saved);
              return false;
            }
          }
        }
        bool r = false;
        if (static_cast<Look>(n.look) == Look::NotBehind) {
          restore(n, saved);
          r = !found && seq(i + 1, last, pos, k);
        } else {
          r = found && seq(i + 1, last, pos, k);
          if (!r) restore(n, saved);
        }
        drop(saved);
        return r;
      }
    }
    return false;
  }

  // An atomic group, or a possessive repeat: its inside matched the first
  // way it can, then what follows, never trying the inside otherwise.
  bool atomic(const FlatNode& n, int pos, const Next* k) {
    const size_t saved = save(n);
    int reached = -1;
    Next inside;
    inside.kind = Next::Kind::Inside;
    inside.reached = &reached;
    const bool found = static_cast<Look>(n.look) == Look::Atomic ? turn(n, pos, &inside) : repeat(n, 0, pos, &inside);
    bool r = false;
    if (found && !gave_up_) {
      r = resume(k, reached);
      if (!r) restore(n, saved);
    } else {
      restore(n, saved);
    }
    drop(saved);
    return r;
  }

  // One turn of the group's alternatives from `pos`, then `k`.
  bool turn(const FlatNode& n, int pos, const Next* k) {
    const bool at_text = pos < end_;
    const unsigned char c = at_text ? s_[pos] : 0;
    // (The first sets of the alternatives are asked for the same bit.)
    const bool ascii = at_text && c < 0x80;
    const size_t word = c >> 6;
    const uint64_t bit = uint64_t{1} << (c & 63);
    const FlatAlt* alts = p_.alts.data();
    for (uint32_t a = n.a, last = n.a + n.b; a < last; ++a) {
      const FlatAlt& alt = alts[a];
      const bool may_start = ascii ? (alt.first_set.w[word] & bit) != 0 : at_text && alt.beyond != 0;
      if (alt.nullable == 0 && !may_start) continue;
      if (seq(alt.begin, alt.end, pos, k)) return true;
      if (gave_up_) return false;
    }
    return false;
  }

  // The group repeated: `count` turns taken so far, the next from `pos`.
  bool repeat(const FlatNode& n, uint32_t count, int pos, const Next* k) {
    Next after_turn;
    after_turn.kind = Next::Kind::GroupTurn;
    after_turn.group = &n;
    after_turn.count = count + 1;
    after_turn.turn_start = pos;
    after_turn.up = k;
    const bool lazy = static_cast<Greed>(n.greed) == Greed::Lazy;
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
  std::vector<int>& places_;
  size_t used_;
  bool matched_ = false;  // the captures of a match are in the buffer
  long steps_ = 0;
  long total_ = 0;
  int depth_ = 0;
  bool gave_up_ = false;
};

// Whether s[0, size) holds the text (of lower case letters when `icase`).
bool holds_text(const unsigned char* s, int size, const char* text, uint32_t length, bool icase) {
  const auto n = static_cast<int>(length);
  const auto first = static_cast<unsigned char>(text[0]);
  for (int at = 0; at + n <= size; ++at) {
    const unsigned char b = s[at];
    if (b != first && !(icase && b >= 'A' && b <= 'Z' && b + 32 == first)) continue;
    int j = 1;
    for (; j < n; ++j) {
      const unsigned char c = s[at + j];
      const auto want = static_cast<unsigned char>(text[j]);
      if (c != want && !(icase && c >= 'A' && c <= 'Z' && c + 32 == want)) break;
    }
    if (j == n) return true;
  }
  return false;
}

void fill_region(OnigRegion* region, const int* caps, int groups) {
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
  const std::unique_ptr<SmallTree> tree = PatternTreeReader(pattern).read();
  return tree != nullptr ? Flattener().flatten(*tree) : nullptr;
}

namespace {

// The written form: numbers as variable-length integers, fields left out
// where they hold what most nodes hold, small byte sets as their members.
class ProgramWriter {
 public:
  explicit ProgramWriter(std::string& out) : out_(out) {}
  void byte(uint8_t b) { out_.push_back(static_cast<char>(b)); }
  void number(uint64_t v) {
    while (v >= 0x80) {
      byte(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    byte(static_cast<uint8_t>(v));
  }
  void bits(const Bits& b) {
    int count = 0;
    for (int c = 0; c < 128; ++c) count += b.has(static_cast<unsigned char>(c)) ? 1 : 0;
    if (count > 8) {
      byte(0xff);
      out_.append(reinterpret_cast<const char*>(b.w), sizeof b.w);
      return;
    }
    byte(static_cast<uint8_t>(count));
    for (int c = 0; c < 128; ++c) {
      if (b.has(static_cast<unsigned char>(c))) byte(static_cast<uint8_t>(c));
    }
  }

 private:
  std::string& out_;
};

class ProgramReader {
 public:
  explicit ProgramReader(std::string_view in) : in_(in) {}
  bool ok() const { return ok_; }
  bool at_end() const { return in_.empty(); }
  uint8_t byte() {
    if (in_.empty()) {
      ok_ = false;
      return 0;
    }
    const auto b = static_cast<uint8_t>(in_.front());
    in_.remove_prefix(1);
    return b;
  }
  uint64_t number() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64 && ok_; shift += 7) {
      const uint8_t b = byte();
      v |= static_cast<uint64_t>(b & 0x7f) << shift;
      if ((b & 0x80) == 0) return v;
    }
    ok_ = false;
    return 0;
  }
  uint32_t small_number() {
    const uint64_t v = number();
    if (v > UINT32_MAX / 2) ok_ = false;
    return static_cast<uint32_t>(v);
  }
  Bits bits() {
    Bits b;
    const uint8_t count = byte();
    if (count == 0xff) {
      if (in_.size() < sizeof b.w) {
        ok_ = false;
        return b;
      }
      std::memcpy(b.w, in_.data(), sizeof b.w);
      in_.remove_prefix(sizeof b.w);
      return b;
    }
    for (uint8_t k = 0; k < count; ++k) {
      const uint8_t c = byte();
      if (c >= 128) ok_ = false;
      if (ok_) b.add(c);
    }
    return b;
  }
  std::string_view text(size_t n) {
    if (in_.size() < n) {
      ok_ = false;
      return {};
    }
    const std::string_view t = in_.substr(0, n);
    in_.remove_prefix(n);
    return t;
  }

 private:
  std::string_view in_;
  bool ok_ = true;
};

}  // namespace

void encode_small_program(const SmallProgram& p, std::string& out) {
  ProgramWriter w(out);
  w.number(static_cast<uint64_t>(p.groups));
  w.byte(static_cast<uint8_t>((p.first_beyond != 0 ? 1 : 0) | (p.nullable != 0 ? 2 : 0)));
  w.bits(p.first);
  w.number(p.required_at);
  w.number(p.required_length);
  w.byte(p.required_icase);
  w.number(p.sets.size());
  w.number(p.nodes.size());
  w.number(p.alts.size());
  for (const Bits& b : p.sets) w.bits(b);
  for (const FlatNode& n : p.nodes) {
    const bool capture = n.capture >= 0;
    const bool counts = n.min != 1 || n.max != 1;
    const bool inner = n.inner_first < n.inner_last;
    const auto kind = static_cast<SmallNode::Kind>(n.kind);
    // (A set's `icase` holds its kAsk bits, written with its tests.)
    const bool icase = kind != SmallNode::Kind::Set && n.icase != 0;
    w.byte(static_cast<uint8_t>(n.kind | n.look << 4));
    w.byte(static_cast<uint8_t>(n.greed | n.wide << 2 | (icase ? 0x10 : 0) | (capture ? 0x20 : 0) |
                                (counts ? 0x40 : 0) | (inner ? 0x80 : 0)));
    if (capture) w.number(static_cast<uint64_t>(n.capture));
    if (counts) {
      w.number(n.min);
      w.number(n.max == kMany ? 0 : uint64_t{n.max} + 1);
    }
    if (inner) {
      w.number(static_cast<uint64_t>(n.inner_first));
      w.number(static_cast<uint64_t>(n.inner_last - n.inner_first));
    }
    if (kind == SmallNode::Kind::Text || kind == SmallNode::Kind::Group || kind == SmallNode::Kind::Call) {
      w.number(n.a);
      w.number(n.b);
    }
    if (kind == SmallNode::Kind::Set) {
      w.number(n.set);
      if (static_cast<Wide>(n.wide) == Wide::Some) {
        w.number(n.a);
        w.number(n.b);
        w.byte(n.icase);
      }
    }
  }
  for (const FlatAlt& a : p.alts) {
    const bool lengths = a.lo != 0 || a.hi != 0;
    w.number(a.begin);
    w.number(a.end - a.begin);
    w.byte(static_cast<uint8_t>(a.beyond | a.nullable << 1 | (lengths ? 4 : 0)));
    if (lengths) {
      w.number(static_cast<uint64_t>(a.lo));
      w.number(static_cast<uint64_t>(a.hi - a.lo));
    }
    w.number(a.first);
  }
  w.number(p.text.size());
  out += p.text;
}

SmallProgramPtr decode_small_program(std::string_view bytes) {
  ProgramReader r(bytes);
  const auto groups = static_cast<int32_t>(r.small_number());
  const uint8_t flags = r.byte();
  const Bits first = r.bits();
  const uint32_t required_at = r.small_number();
  const uint32_t required_length = r.small_number();
  const uint8_t required_icase = r.byte() != 0 ? 1 : 0;
  if (!r.ok() || groups > kMaxFlatGroups) return nullptr;
  // (Each item takes a byte or more of what is left.)
  const uint32_t sets = r.small_number();
  const uint32_t nodes = r.small_number();
  const uint32_t alts = r.small_number();
  if (!r.ok() || nodes == 0 || sets > kMaxFlatSets || uint64_t{sets} + nodes + alts > bytes.size()) return nullptr;
  SmallProgramPtr p = make_program(sets, nodes, alts);
  p->groups = groups;
  p->first_beyond = flags & 1;
  p->nullable = (flags >> 1) & 1;
  p->first = first;
  p->required_at = required_at;
  p->required_length = required_length;
  p->required_icase = required_icase;
  for (Bits& b : p->sets) b = r.bits();
  for (FlatNode& n : p->nodes) {
    const uint8_t b0 = r.byte();
    const uint8_t b1 = r.byte();
    n.kind = b0 & 15;
    n.look = b0 >> 4;
    n.greed = b1 & 3;
    n.wide = (b1 >> 2) & 3;
    n.icase = (b1 >> 4) & 1;
    // (Group numbers past the program's are refused below, before they could
    // wrap.)
    const auto group_number = [&r] {
      const uint32_t v = r.small_number();
      return static_cast<int16_t>(std::min<uint32_t>(v, kMaxFlatGroups + 2));
    };
    if ((b1 & 0x20) != 0) n.capture = group_number();
    if ((b1 & 0x40) != 0) {
      n.min = r.small_number();
      const uint64_t max = r.number();
      n.max = max == 0 ? kMany : static_cast<uint32_t>(max - 1);
      if (max > UINT32_MAX) return nullptr;
    }
    if ((b1 & 0x80) != 0) {
      n.inner_first = group_number();
      n.inner_last = static_cast<int16_t>(std::min(n.inner_first + group_number(), kMaxFlatGroups + 2));
    }
    const auto kind = static_cast<Kind>(n.kind);
    if (kind == Kind::Text || kind == Kind::Group || kind == Kind::Call) {
      n.a = r.small_number();
      n.b = r.small_number();
    }
    if (kind == Kind::Set) {
      n.set = r.small_number();
      if (n.set >= sets) return nullptr;
      n.icase = 0;
      if (static_cast<Wide>(n.wide) == Wide::Some) {
        n.a = r.small_number();
        n.b = r.small_number();
        n.icase = r.byte();
        if (n.icase > (kAskNegated | kAskKelvin | kAskLongS | kAskUnknown)) return nullptr;
      }
    }
    if (!r.ok()) return nullptr;
  }
  for (FlatAlt& a : p->alts) {
    a.begin = r.small_number();
    a.end = a.begin + r.small_number();
    const uint8_t f = r.byte();
    a.beyond = f & 1;
    a.nullable = (f >> 1) & 1;
    if ((f & 4) != 0) {
      const uint32_t lo = r.small_number();
      const uint32_t hi = lo + r.small_number();
      if (hi > kMaxFlatLength) return nullptr;
      a.lo = static_cast<int16_t>(lo);
      a.hi = static_cast<int16_t>(hi);
    }
    const uint32_t first = r.small_number();
    if (first >= sets) return nullptr;
    a.first = static_cast<uint16_t>(first);
    a.first_set = p->sets[first];
    if (!r.ok()) return nullptr;
  }
  const uint32_t text = r.small_number();
  p->text = r.text(text);
  if (!r.ok() || !r.at_end()) return nullptr;
  if (static_cast<size_t>(p->required_at) + p->required_length > p->text.size()) return nullptr;
  // Every index in range, so that a damaged program is refused rather than
  // walked.
  if (p->nodes[0].kind != static_cast<uint8_t>(Kind::Group)) return nullptr;
  for (const FlatNode& n : p->nodes) {
    if (n.kind > static_cast<uint8_t>(Kind::Call) || n.look > static_cast<uint8_t>(Look::NotBehind) ||
        n.greed > static_cast<uint8_t>(Greed::Possessive) || n.wide > static_cast<uint8_t>(Wide::Some) ||
        n.capture > p->groups || n.inner_first < 0 || n.inner_first > n.inner_last || n.inner_last > p->groups + 1) {
      return nullptr;
    }
    const auto kind = static_cast<Kind>(n.kind);
    if ((kind == Kind::Text || kind == Kind::Set) && static_cast<size_t>(n.a) + n.b > p->text.size()) return nullptr;
    if (kind == Kind::Group && static_cast<size_t>(n.a) + n.b > alts) return nullptr;
    if (kind == Kind::Call && (n.a >= nodes || p->nodes[n.a].kind != static_cast<uint8_t>(Kind::Group))) {
      return nullptr;
    }
  }
  for (const FlatAlt& a : p->alts) {
    if (a.begin > a.end || a.end > nodes || a.lo < 0 || a.lo > a.hi) return nullptr;
  }
  return p;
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
  const auto* s = reinterpret_cast<const unsigned char*>(str);
  if (p.required_length > 0 && !holds_text(s + start, end - start, p.text.data() + p.required_at, p.required_length,
                                            p.required_icase != 0)) {
    return -1;
  }
  Matcher m(p, str, end, start, options);
  // Character by character, as Oniguruma's search goes.
  for (int pos = start; pos <= end; pos += pos == end ? 1 : s[pos] < 0x80 ? 1 : char_length(s[pos])) {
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
  // The program as the compact form keeps it: written out and read back.
  const SmallProgramPtr made = make_small_program(compiled_form(pattern));
  if (made == nullptr) return probe;
  std::string written;
  encode_small_program(*made, written);
  const SmallProgramPtr program = decode_small_program(written);
  if (program == nullptr) return probe;
  regex_t* re = compile_regex(pattern);
  probe.reads = re != nullptr;
  if (re == nullptr) return probe;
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
  auto step = [](const char* str, int end, int p) {
    return p < end ? p + char_length(static_cast<unsigned char>(str[p])) : p + 1;
  };
  for (size_t index = 0; index < lines.size(); ++index) {
    const std::string& line = lines[index];
    const char* str = line.data();
    const int end = static_cast<int>(line.size());
    if (!plain_utf8(str, end)) continue;
    std::vector<int> differ;
    // Oniguruma's successive searches tell its answer at every place (a
    // search from `from` tries each place in turn, \G holding at `from`
    // only); the matcher of its own is tried at each.
    for (int from = 0; from <= end;) {
      const int found = regex_search(re, str, end, from, end, theirs, ONIG_OPTION_NONE);
      if (from == 0 && !same(found, small_search(*program, str, end, 0, ours, ONIG_OPTION_NONE))) differ.push_back(0);
      const int last = found >= 0 ? found : end;
      for (int p = from; p <= last; p = step(str, end, p)) {
        const OnigOptionType options = p == from ? ONIG_OPTION_NONE : ONIG_OPTION_NOT_BEGIN_POSITION;
        const int r = small_match_status(*program, str, end, p, ours, options);
        if (p == found) {
          if (!same(theirs->end[0] - found, r)) differ.push_back(p);
        } else if (r != ONIG_MISMATCH && r != kSmallGaveUp) {
          differ.push_back(p);
        }
      }
      if (found < 0) break;
      from = step(str, end, found);
    }
    // Where \G and \A do not hold, place by place.
    if (anchors) {
      constexpr OnigOptionType kNotHere = ONIG_OPTION_NOT_BEGIN_POSITION | ONIG_OPTION_NOT_BEGIN_STRING;
      for (int p = 0; p <= end; p = step(str, end, p)) {
        if (!same(regex_match_status(re, str, end, p, theirs, kNotHere),
                  small_match_status(*program, str, end, p, ours, kNotHere))) {
          differ.push_back(p);
        }
      }
    }
    std::sort(differ.begin(), differ.end());
    differ.erase(std::unique(differ.begin(), differ.end()), differ.end());
    for (const int p : differ) probe.differences.emplace_back(index, p);
  }
  onig_region_free(theirs, 1);
  onig_region_free(ours, 1);
  onig_free(re);
  return probe;
}

}  // namespace platform::textmate
