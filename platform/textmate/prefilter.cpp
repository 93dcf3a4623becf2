// Start-position prefilters: a conservative reading of a pattern that tells
// which byte sequences every non-empty match must start with.
//
// The reading covers the common Oniguruma syntax (groups, alternation,
// classes, escapes, quantifiers, anchors, look-arounds and option groups);
// anything it does not know (back-references, subexpression calls,
// conditionals, absent groups, \K, extended mode) makes the part in question
// match anything, and a pattern that may match the empty string gets no
// prefilter at all. Over-approximation only costs speed; the filter never
// rejects a position where the pattern could match.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/textmate/internal.h"

namespace platform::textmate {

namespace {

constexpr size_t kMaxPaths = 48;
constexpr size_t kMaxRequired = 3;
// Required words: at most this many alternatives in the end (more while
// reading, since an outer alternative may cover many), each at most this long.
constexpr size_t kMaxWords = 64;
constexpr size_t kMaxWordsRead = 512;
constexpr size_t kMaxWordLength = 32;
// Patterns this long or longer are read with their lookaheads when they
// could start anywhere otherwise.
constexpr size_t kLongLookaheadPattern = 200;

// Words of which every match holds one (at or after its start); nullopt:
// none known.
using Words = std::optional<std::vector<std::string>>;

// Drops words that hold another word of the set (the shorter one is found
// wherever the longer one is) and duplicates.
void reduce(std::vector<std::string>& w) {
  std::sort(w.begin(), w.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  w.erase(std::unique(w.begin(), w.end()), w.end());
  std::vector<std::string> kept;
  for (const std::string& x : w) {
    bool covered = false;
    for (const std::string& k : kept) covered = covered || x.find(k) != std::string::npos;
    if (!covered) kept.push_back(x);
  }
  w = std::move(kept);
}

// The better of two word requirements: the one whose shortest word is
// longer (a rarer find), then the one with fewer words.
void prefer(Words& best, Words candidate) {
  if (!candidate || candidate->empty()) return;
  auto shortest = [](const std::vector<std::string>& v) {
    size_t n = SIZE_MAX;
    for (const std::string& x : v) n = std::min(n, x.size());
    return n;
  };
  if (!best || shortest(*candidate) > shortest(*best) ||
      (shortest(*candidate) == shortest(*best) && candidate->size() < best->size())) {
    best = std::move(candidate);
  }
}

ByteSet all_bytes() {
  ByteSet s;
  s.w[0] = s.w[1] = s.w[2] = s.w[3] = ~uint64_t{0};
  return s;
}

void add_range(ByteSet& s, int lo, int hi) {
  for (int c = lo; c <= hi; ++c) s.add(static_cast<uint8_t>(c));
}

void add_non_ascii(ByteSet& s) { s.w[2] = s.w[3] = ~uint64_t{0}; }

size_t count(const ByteSet& b) {
  size_t n = 0;
  for (uint64_t w : b.w) {
    for (; w != 0; w &= w - 1) ++n;
  }
  return n;
}

bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Adds a character given by its code point. Letters under ignore-case also
// match their other case and non-ASCII characters that fold to them.
void add_char(ByteSet& s, uint32_t cp, bool icase) {
  if (cp >= 0x80) {
    add_non_ascii(s);
    return;
  }
  s.add(static_cast<uint8_t>(cp));
  if (icase && is_letter(static_cast<int>(cp))) {
    s.add(static_cast<uint8_t>(cp ^ 0x20));
    add_non_ascii(s);
  }
}

// One way a match may start: the byte sets of its first bytes, and whether
// what follows in the pattern continues it (`open`).
// Up to kPrefilterDepth byte sets, without allocations.
class Sets {
 public:
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  void push_back(const ByteSet& s) { v_[n_++] = s; }
  void pop_back() { --n_; }
  void clear() { n_ = 0; }
  void resize(size_t n) { n_ = static_cast<uint8_t>(std::min<size_t>(n, n_)); }
  const ByteSet& back() const { return v_[n_ - 1]; }
  const ByteSet& front() const { return v_[0]; }
  ByteSet& operator[](size_t i) { return v_[i]; }
  const ByteSet& operator[](size_t i) const { return v_[i]; }
  const ByteSet* begin() const { return v_.data(); }
  const ByteSet* end() const { return v_.data() + n_; }

 private:
  std::array<ByteSet, kPrefilterDepth> v_;
  uint8_t n_ = 0;
};

Sets one_set(const ByteSet& s) {
  Sets out;
  out.push_back(s);
  return out;
}

// An element may be a run (`stars` bit): any number of bytes of its set.
struct Path {
  Sets sets;
  bool open = true;
  Before before;  // what must hold just before the match
  uint8_t stars = 0;
  bool star(size_t k) const { return (stars >> k) & 1u; }
};

// A closed path ending in a run says nothing about what follows the run, so
// the run says nothing either and is dropped.
void trim(Path& p) {
  if (p.open) return;
  while (!p.sets.empty() && p.star(p.sets.size() - 1)) {
    p.stars = static_cast<uint8_t>(p.stars & ~(1u << (p.sets.size() - 1)));
    p.sets.pop_back();
  }
}
using Paths = std::vector<Path>;

Paths wildcard() { return Paths{Path{{}, false, {}}}; }
Paths empty_open() { return Paths{Path{{}, true, {}}}; }
Paths condition(const Before& b) { return Paths{Path{{}, true, b}}; }

// Paths for a single character drawn from `set`: a set with non-ASCII bytes
// stands for characters of several lengths, so nothing can follow it.
Paths one_char(const ByteSet& set) {
  bool multi = (set.w[2] | set.w[3]) != 0;
  return Paths{Path{one_set(set), !multi, {}}};
}

void close_all(Paths& p) {
  for (Path& x : p) {
    x.open = false;
    trim(x);
  }
}

// Shrinks a too-long path list: first to paths of one byte, then to one
// path per distinct condition, then to a single path.
void limit(Paths& p) {
  if (p.size() <= kMaxPaths) return;
  // Paths of the same shape (length, runs, condition) merge byte set by
  // byte set.
  Paths shaped;
  for (const Path& x : p) {
    auto same = std::find_if(shaped.begin(), shaped.end(), [&](const Path& m) {
      return m.sets.size() == x.sets.size() && m.stars == x.stars && m.open == x.open && m.before == x.before;
    });
    if (same == shaped.end()) {
      shaped.push_back(x);
      continue;
    }
    for (size_t k = 0; k < x.sets.size(); ++k) same->sets[k].merge(x.sets[k]);
  }
  if (shaped.size() <= kMaxPaths) {
    p = std::move(shaped);
    return;
  }
  Paths merged;
  for (Path& x : p) {
    if (x.sets.size() > 1) x.sets.resize(1);
    x.open = false;
    trim(x);
    auto same = std::find_if(merged.begin(), merged.end(), [&](const Path& m) { return m.before == x.before; });
    if (same == merged.end()) {
      merged.push_back(std::move(x));
    } else if (same->sets.empty() || x.sets.empty()) {
      same->sets.clear();
    } else {
      same->sets[0].merge(x.sets[0]);
    }
  }
  p = std::move(merged);
  if (p.size() <= kMaxPaths) return;
  ByteSet first;
  for (const Path& x : p) {
    if (x.sets.empty()) {
      p = wildcard();
      return;
    }
    first.merge(x.sets[0]);
  }
  p = Paths{Path{one_set(first), false, {}}};
}

class PatternReader {
 public:
  PatternReader(std::string_view s, bool words, bool lookaheads = false) : s_(s), words_on_(words), lookaheads_(lookaheads) {}

  // Reads the whole pattern; false when it uses syntax this reader refuses.
  bool read(Paths& out, std::vector<ByteSet>& required, Words& words) {
    bool icase = false;
    out = alternation(icase);
    required = req_;
    words = words_;
    return ok_ && i_ == s_.size();
  }

 private:
  std::string_view s_;
  bool words_on_ = true;
  // Whether a lookahead's paths tell how the text goes on where it stands.
  bool lookaheads_ = false;
  size_t i_ = 0;
  bool ok_ = true;

  // What the last atom read was, for the last-byte reading of lookbehinds.
  enum class AtomKind : uint8_t { ZeroWidth, Consuming, Other };
  AtomKind atom_kind_ = AtomKind::Other;
  ByteSet atom_last_;  // Consuming: its possible last bytes
  int quant_min_ = 1;
  ByteSet last_;
  bool last_known_ = false;
  // Byte sets of which every match must hold a byte at or after its start:
  // those of the last atom read and of the last sequence or alternation.
  std::vector<ByteSet> atom_req_;
  std::vector<ByteSet> req_;
  // The last atom read as one literal byte (-1: it was not one), its
  // quantifier being exactly once, and the words of a group atom.
  int atom_char_ = -1;
  bool quant_one_ = true;
  Words atom_words_;
  // The words of the last sequence or alternation.
  Words words_;

  Paths consuming(Paths p, const ByteSet& last) {
    atom_kind_ = AtomKind::Consuming;
    atom_last_ = last;
    atom_req_.assign(1, last);
    return p;
  }
  Paths zero_width(Paths p) {
    atom_kind_ = AtomKind::ZeroWidth;
    atom_req_.clear();
    return p;
  }



  bool at_end() const { return i_ >= s_.size(); }
  char peek(size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }

  void fail() {
    ok_ = false;
    i_ = s_.size();
  }

  Paths alternation(bool icase) {
    Paths result;
    ByteSet last;
    bool last_known = true;
    // One alternative keeps its requirements; several need one each, and
    // their union (of the narrowest of each) is required.
    std::vector<ByteSet> req;
    ByteSet any_of;
    bool each_has_req = true;
    int alternatives = 0;
    Words words;
    if (words_on_) words.emplace();
    while (true) {
      Paths seq = sequence(icase);
      if (words && words_) {
        words->insert(words->end(), words_->begin(), words_->end());
        if (words->size() > kMaxWordsRead) words.reset();
      } else {
        words.reset();
      }
      last.merge(last_);
      last_known = last_known && last_known_;
      ++alternatives;
      if (alternatives == 1) req = req_;
      if (req_.empty()) {
        each_has_req = false;
      } else {
        const ByteSet* narrowest = &req_.front();
        for (const ByteSet& r : req_) {
          if (count(r) < count(*narrowest)) narrowest = &r;
        }
        any_of.merge(*narrowest);
      }
      result.insert(result.end(), seq.begin(), seq.end());
      if (!ok_) return wildcard();
      if (peek() == '|') {
        ++i_;
        continue;
      }
      break;
    }
    limit(result);
    last_ = last;
    last_known_ = last_known;
    if (alternatives == 1) {
      req_ = std::move(req);
    } else {
      req_.clear();
      if (each_has_req) req_.push_back(any_of);
    }
    // Far more alternatives than a requirement keeps say little (and take
    // long to reduce): none.
    if (words && words->size() > 4 * kMaxWords) words.reset();
    if (words && alternatives > 1) reduce(*words);
    words_ = std::move(words);
    return result;
  }

  // A sequence up to '|' or ')'; `icase` may change midway through (?i).
  // Also tells in last_ the possible last bytes of its matches.
  Paths sequence(bool icase) {
    Paths cur = empty_open();
    ByteSet last;
    bool known = false;
    std::vector<ByteSet> reqs;
    // Consecutive literal bytes each exactly once form a word every match
    // holds; the best of those words and of the groups' words is kept.
    std::string run;
    Words best;
    auto flush = [&] {
      if (!run.empty() && words_on_) prefer(best, std::vector<std::string>{run.substr(0, kMaxWordLength)});
      run.clear();
    };
    while (!at_end() && peek() != '|' && peek() != ')') {
      // Isolated options (?i) cover the rest of the group, alternatives
      // included: a(?i)b|c reads as a(?i:b|c).
      bool new_icase = icase;
      if (isolated_options(new_icase)) {
        Paths rest = alternation(new_icase);
        if (!ok_) return wildcard();
        flush();
        prefer(best, std::move(words_));
        words_ = std::move(best);
        last_known_ = false;
        reqs.insert(reqs.end(), req_.begin(), req_.end());
        req_ = std::move(reqs);
        return concat(cur, rest);
      }
      atom_kind_ = AtomKind::Other;
      atom_req_.clear();
      atom_char_ = -1;
      atom_words_.reset();
      // A group's own literal bytes say nothing about the group as an atom.
      const bool group_atom = peek() == '(';
      Paths item = atom(icase);
      if (!ok_) return wildcard();
      // A group whose one path is closed holds more than its first bytes.
      const bool single_char = !group_atom || (item.size() == 1 && item[0].open);
      const AtomKind kind = atom_kind_;
      const ByteSet item_last = atom_last_;
      std::vector<ByteSet> item_req = std::move(atom_req_);
      const int item_char = group_atom ? -1 : atom_char_;
      Words item_words;
      if (group_atom) item_words = std::move(atom_words_);
      quant_min_ = 1;
      quant_one_ = true;
      quantify(item, single_char);
      if (!ok_) return wildcard();
      if (item_char >= 0 && quant_one_) {
        run.push_back(static_cast<char>(item_char));
      } else {
        if (item_char >= 0 && quant_min_ >= 1) run.push_back(static_cast<char>(item_char));
        flush();
        if (quant_min_ >= 1) prefer(best, std::move(item_words));
      }
      if (quant_min_ >= 1) reqs.insert(reqs.end(), item_req.begin(), item_req.end());
      if (kind == AtomKind::Consuming) {
        if (quant_min_ >= 1) {
          last = item_last;
          known = true;
        } else if (known) {
          last.merge(item_last);
        }
      } else if (kind == AtomKind::Other) {
        known = false;
      }
      cur = concat(cur, item);
    }
    flush();
    last_ = last;
    last_known_ = known;
    req_ = std::move(reqs);
    words_ = std::move(best);
    return cur;
  }

  static Paths concat(const Paths& a, const Paths& b) {
    Paths out;
    for (const Path& x : a) {
      if (!x.open || x.sets.size() >= kPrefilterDepth) {
        Path closed = x;
        closed.open = false;
        trim(closed);
        out.push_back(std::move(closed));
        continue;
      }
      for (const Path& y : b) {
        Path z = x;
        // Of two conditions on the same place either one is a safe
        // reading; a condition after consumed bytes says nothing here.
        if (x.sets.empty() && x.before.any) z.before = y.before;
        // A run followed by a byte it could also hold has no fixed end.
        if (!x.sets.empty() && x.star(x.sets.size() - 1) && !y.sets.empty()) {
          const ByteSet& run = x.sets.back();
          const ByteSet& next = y.sets.front();
          bool overlap = false;
          for (int w = 0; w < 4; ++w) overlap = overlap || (run.w[w] & next.w[w]) != 0;
          if (overlap) {
            z.open = false;
            trim(z);
            out.push_back(std::move(z));
            continue;
          }
        }
        bool cut = false;
        for (size_t k = 0; k < y.sets.size(); ++k) {
          if (z.sets.size() >= kPrefilterDepth) {
            cut = true;
            break;
          }
          if (y.star(k)) z.stars = static_cast<uint8_t>(z.stars | (1u << z.sets.size()));
          z.sets.push_back(y.sets[k]);
        }
        z.open = y.open && !cut && z.sets.size() <= kPrefilterDepth;
        trim(z);
        out.push_back(std::move(z));
      }
    }
    // Drop duplicates of closed paths that a shorter closed path covers.
    limit(out);
    return out;
  }

  // Applies a following quantifier, if any (`single_char`: the item matches
  // one character of its path's set).
  void quantify(Paths& item, bool single_char) {
    while (true) {
      char c = peek();
      int min = 1;
      int max = 1;
      if (c == '?') {
        min = 0;
        ++i_;
      } else if (c == '*') {
        min = 0;
        max = -1;
        ++i_;
      } else if (c == '+') {
        max = -1;
        ++i_;
      } else if (c == '{') {
        size_t save = i_;
        if (!interval(min, max)) {
          i_ = save;
          return;  // a literal brace, read as the next atom
        }
      } else {
        return;
      }
      // Lazy or possessive marks.
      if (peek() == '?' || peek() == '+') ++i_;
      quant_min_ = std::min(quant_min_, min);
      if (min != 1 || max != 1) quant_one_ = false;
      if (min == 1 && max == 1) continue;
      if (max == 0) {
        item = empty_open();
        continue;
      }
      // A repeated single character becomes a run (a superset of what the
      // bounds allow).
      if (max != 1 && single_char && item.size() == 1 && item[0].sets.size() == 1 && item[0].stars == 0 && item[0].before.any) {
        const ByteSet set = item[0].sets[0];
        Path run;
        run.open = true;
        if (min >= 1) run.sets.push_back(set);
        run.stars = static_cast<uint8_t>(1u << run.sets.size());
        run.sets.push_back(set);
        item = Paths{run};
        continue;
      }
      single_char = false;
      close_all(item);
      if (min == 0) item.push_back(Path{{}, true, {}});
    }
  }

  // Reads {n}, {n,}, {,m} or {n,m}; false when the brace is not an interval.
  bool interval(int& min, int& max) {
    ++i_;  // '{'
    auto number = [&](int& v) {
      size_t start = i_;
      long n = 0;
      while (!at_end() && peek() >= '0' && peek() <= '9') {
        n = std::min<long>(n * 10 + (peek() - '0'), 100000);
        ++i_;
      }
      v = static_cast<int>(n);
      return i_ > start;
    };
    int lo = 0;
    int hi = 0;
    bool has_lo = number(lo);
    if (peek() == ',') {
      ++i_;
      bool has_hi = number(hi);
      if (!has_lo && !has_hi) return false;
      if (!has_hi) hi = -1;
      if (!has_lo) lo = 0;
    } else {
      if (!has_lo) return false;
      hi = lo;
    }
    if (peek() != '}') return false;
    ++i_;
    // {n,m} with n > m repeats m to n times (possessively).
    if (hi >= 0 && lo > hi) std::swap(lo, hi);
    min = lo;
    max = hi;
    return true;
  }

  Paths atom(bool icase) {
    char c = peek();
    if (c == '(') return group(icase);
    if (c == '[') {
      ByteSet set;
      if (!char_class(set, icase)) return wildcard();
      return consuming(one_char(set), set);
    }
    if (c == '.') {
      ++i_;
      return consuming(one_char(all_bytes()), all_bytes());
    }
    if (c == '^') {
      ++i_;
      Before b;
      b.any = false;
      b.at_start = true;
      b.prev.add('\n');
      return zero_width(condition(b));
    }
    if (c == '$') {
      ++i_;
      return zero_width(empty_open());
    }
    if (c == '\\') return escape(icase);
    // A literal character (a whole UTF-8 sequence).
    auto uc = static_cast<unsigned char>(c);
    ++i_;
    ByteSet set;
    if (uc >= 0x80) {
      while (!at_end() && (static_cast<unsigned char>(peek()) & 0xC0) == 0x80) ++i_;
      add_non_ascii(set);
      return consuming(one_char(set), set);
    }
    add_char(set, uc, icase);
    if (!icase || !is_letter(uc)) atom_char_ = uc;
    return consuming(one_char(set), set);
  }

  Paths escape(bool icase) {
    ++i_;  // backslash
    if (at_end()) {
      fail();
      return wildcard();
    }
    char c = s_[i_++];
    ByteSet set;
    switch (c) {
      case 'A': case 'G': {
        Before b;
        b.any = false;
        (c == 'A' ? b.at_start : b.at_g) = true;
        return zero_width(condition(b));
      }
      case 'b': case 'B': case 'z': case 'Z': case 'y': case 'Y':
        return zero_width(empty_open());
      case 'K':
        fail();  // moves the reported start of the match
        return wildcard();
      case 'k': case 'g': {
        // A back-reference or subexpression call by name or number.
        char open = peek();
        char close = open == '<' ? '>' : open == '\'' ? '\'' : '\0';
        size_t end = close == '\0' ? std::string_view::npos : s_.find(close, i_ + 1);
        if (end == std::string_view::npos) {
          fail();
          return wildcard();
        }
        i_ = end + 1;
        return wildcard();
      }
      case 'X': case 'N': case 'O':
        return wildcard();
      case 'R':
        add_range(set, 0x0A, 0x0D);
        add_non_ascii(set);
        return Paths{Path{one_set(set), false, {}}};  // \r\n is two bytes
      default:
        break;
    }
    if (c >= '1' && c <= '9') {
      while (!at_end() && peek() >= '0' && peek() <= '9') ++i_;
      return wildcard();  // a back-reference
    }
    --i_;
    if (!class_escape(set, icase)) return wildcard();
    // One ASCII byte: a single bit in the low half.
    if ((set.w[2] | set.w[3]) == 0 && ((set.w[0] == 0) != (set.w[1] == 0))) {
      const int w = set.w[0] != 0 ? 0 : 1;
      if ((set.w[w] & (set.w[w] - 1)) == 0) atom_char_ = w * 64 + __builtin_ctzll(set.w[w]);
    }
    return consuming(one_char(set), set);
  }

  // Reads an escape that stands for one character or a class of them, at
  // the character after the backslash; false after a failure.
  bool class_escape(ByteSet& set, bool icase, bool in_class = false) {
    char c = s_[i_++];
    switch (c) {
      case 'w':
        add_range(set, 'a', 'z');
        add_range(set, 'A', 'Z');
        add_range(set, '0', '9');
        set.add('_');
        add_non_ascii(set);
        return true;
      case 'd':
        add_range(set, '0', '9');
        add_non_ascii(set);
        return true;
      case 's':
        add_range(set, 0x09, 0x0D);
        set.add(' ');
        add_non_ascii(set);
        return true;
      case 'h':
        add_range(set, '0', '9');
        add_range(set, 'a', 'f');
        add_range(set, 'A', 'F');
        add_non_ascii(set);
        return true;
      case 'W': case 'D': case 'S': case 'H': case 'p': case 'P':
        set = all_bytes();
        if ((c == 'p' || c == 'P') && peek() == '{') {
          size_t close = s_.find('}', i_);
          if (close == std::string_view::npos) {
            fail();
            return false;
          }
          // A known property reads as its POSIX bracket (upper case alone
          // when case matters).
          std::string name(s_.substr(i_ + 1, close - i_ - 1));
          for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          i_ = close + 1;
          if (c == 'p' && !name.empty() && name[0] != '^') {
            ByteSet known;
            if (name == "upper" && !icase) {
              add_range(known, 'A', 'Z');
              add_non_ascii(known);
              set = known;
            } else if (posix_bracket(name, known)) {
              set = known;
            }
          }
        }
        return true;
      case 't': set.add('\t'); return true;
      case 'n': set.add('\n'); return true;
      case 'r': set.add('\r'); return true;
      case 'f': set.add('\f'); return true;
      case 'v': set.add('\v'); return true;
      case 'a': set.add('\a'); return true;
      case 'e': set.add(0x1B); return true;
      case 'b':
        if (in_class) {
          set.add(0x08);
          return true;
        }
        break;
      case 'x': {
        uint32_t cp = 0;
        if (peek() == '{') {
          size_t close = s_.find('}', i_);
          if (close == std::string_view::npos) {
            fail();
            return false;
          }
          if (!hex(s_.substr(i_ + 1, close - i_ - 1), cp)) return false;
          i_ = close + 1;
        } else {
          size_t n = 0;
          while (n < 2 && std::isxdigit(static_cast<unsigned char>(peek(n)))) ++n;
          if (n == 0 || !hex(s_.substr(i_, n), cp)) {
            fail();
            return false;
          }
          i_ += n;
          // \xHH is a raw byte in Oniguruma.
          if (cp >= 0x80) {
            add_non_ascii(set);
            return true;
          }
        }
        add_char(set, cp, icase);
        return true;
      }
      case 'u': {
        size_t n = 0;
        while (n < 4 && std::isxdigit(static_cast<unsigned char>(peek(n)))) ++n;
        uint32_t cp = 0;
        if (n != 4 || !hex(s_.substr(i_, n), cp)) {
          fail();
          return false;
        }
        i_ += n;
        add_char(set, cp, icase);
        return true;
      }
      case '0': {
        size_t n = 0;
        uint32_t cp = 0;
        while (n < 2 && peek(n) >= '0' && peek(n) <= '7') cp = cp * 8 + static_cast<uint32_t>(peek(n++) - '0');
        i_ += n;
        add_char(set, cp, icase);
        return true;
      }
      default:
        break;
    }
    auto uc = static_cast<unsigned char>(c);
    if (std::isalnum(uc) || uc >= 0x80) {
      fail();  // escapes this reader does not know
      return false;
    }
    add_char(set, uc, icase);
    return true;
  }

  static bool hex(std::string_view digits, uint32_t& cp) {
    if (digits.empty() || digits.size() > 8) return false;
    cp = 0;
    for (char d : digits) {
      int v = std::isdigit(static_cast<unsigned char>(d)) ? d - '0'
              : (d >= 'a' && d <= 'f')                    ? d - 'a' + 10
              : (d >= 'A' && d <= 'F')                    ? d - 'A' + 10
                                                          : -1;
      if (v < 0) return false;
      cp = cp * 16 + static_cast<uint32_t>(v);
    }
    return true;
  }

  // Reads [...] (nested classes and && included) into a superset of the
  // first bytes of the characters it matches.
  bool char_class(ByteSet& set, bool icase) {
    ++i_;  // '['
    bool negated = false;
    if (peek() == '^') {
      negated = true;
      ++i_;
    }
    ByteSet items;
    bool first = true;
    while (true) {
      if (at_end()) {
        fail();
        return false;
      }
      char c = peek();
      if (c == ']' && !first) {
        ++i_;
        break;
      }
      first = false;
      if (c == '[') {
        if (peek(1) == ':') {
          size_t close = s_.find(":]", i_ + 2);
          if (close == std::string_view::npos) {
            fail();
            return false;
          }
          if (!posix_bracket(s_.substr(i_ + 2, close - i_ - 2), items)) items = all_bytes();
          i_ = close + 2;
          continue;
        }
        ByteSet inner;
        if (!char_class(inner, icase)) return false;
        items.merge(inner);
        continue;
      }
      if (c == '&' && peek(1) == '&') {
        i_ += 2;  // intersection: the union is a superset
        continue;
      }
      uint32_t lo = 0;
      bool single = false;
      ByteSet one;
      if (!class_item(one, lo, single, icase)) return false;
      if (single && peek() == '-' && peek(1) != ']' && peek(1) != '\0') {
        ++i_;  // '-'
        uint32_t hi = 0;
        bool hi_single = false;
        ByteSet hi_set;
        if (!class_item(hi_set, hi, hi_single, icase) || !hi_single || hi < lo) {
          fail();
          return false;
        }
        for (uint32_t cp = lo; cp <= hi && cp < 0x80; ++cp) add_char(items, cp, icase);
        if (hi >= 0x80) add_non_ascii(items);
        continue;
      }
      items.merge(one);
    }
    set = negated ? all_bytes() : items;
    return true;
  }

  // Adds the ASCII members of a POSIX bracket (and every non-ASCII byte);
  // false for names this reader does not know and for negated brackets.
  static bool posix_bracket(std::string_view name, ByteSet& set) {
    ByteSet add;
    if (name == "alpha" || name == "upper" || name == "lower" || name == "alnum" || name == "word") {
      add_range(add, 'a', 'z');
      add_range(add, 'A', 'Z');
    }
    if (name == "digit" || name == "alnum" || name == "word" || name == "xdigit") add_range(add, '0', '9');
    if (name == "xdigit") {
      add_range(add, 'a', 'f');
      add_range(add, 'A', 'F');
    }
    if (name == "word") add.add('_');
    if (name == "space") {
      add_range(add, 0x09, 0x0D);
      add.add(' ');
    }
    if (name == "blank") {
      add.add('\t');
      add.add(' ');
    }
    if (name == "punct") {
      add_range(add, 33, 47);
      add_range(add, 58, 64);
      add_range(add, 91, 96);
      add_range(add, 123, 126);
    }
    if (name == "cntrl") {
      add_range(add, 0, 31);
      add.add(127);
    }
    if (name == "print" || name == "graph") add_range(add, 32, 126);
    if (add == ByteSet{}) return false;
    add_non_ascii(add);
    set.merge(add);
    return true;
  }

  // One class item: a character (`single`, code point in `cp`) or an escape
  // class.
  bool class_item(ByteSet& set, uint32_t& cp, bool& single, bool icase) {
    char c = peek();
    if (c == '\\') {
      ++i_;
      if (at_end()) {
        fail();
        return false;
      }
      char e = peek();
      if (std::string_view("wdshWDSHpP").find(e) != std::string_view::npos) {
        single = false;
        return class_escape(set, icase, true);
      }
      size_t save = i_;
      if (!class_escape(set, icase, true)) return false;
      // A single-character escape: find its code point for ranges.
      single = true;
      cp = 0x80;
      for (int b = 0; b < 0x80; ++b) {
        if (set.has(static_cast<uint8_t>(b)) && !(icase && is_letter(b))) {
          cp = static_cast<uint32_t>(b);
          break;
        }
      }
      if (icase) single = false;  // ranges of folded escapes: stay simple
      (void)save;
      return true;
    }
    auto uc = static_cast<unsigned char>(c);
    ++i_;
    if (uc >= 0x80) {
      while (!at_end() && (static_cast<unsigned char>(peek()) & 0xC0) == 0x80) ++i_;
      add_non_ascii(set);
      single = true;
      cp = 0x80;
      return true;
    }
    add_char(set, uc, icase);
    single = true;
    cp = uc;
    return true;
  }

  // Reads (?imx-imx) at the current place; false (nothing read) otherwise.
  bool isolated_options(bool& icase) {
    if (peek() != '(' || peek(1) != '?') return false;
    size_t j = i_ + 2;
    bool on = true;
    bool value = icase;
    while (j < s_.size() && s_[j] != ')') {
      char o = s_[j++];
      if (o == '-') {
        on = false;
      } else if (o == 'i') {
        value = on;
      } else if (o != 'm' && o != 's') {
        return false;
      }
    }
    if (j >= s_.size()) return false;
    i_ = j + 1;
    icase = value;
    return true;
  }

  // Whether `t` is one character, escape or class whose ASCII members the
  // reader finds exactly (no wildcards, negations or intersections, which
  // it reads as supersets).
  static bool exact_single_char(std::string_view t) {
    auto exact_escape = [](char c) {
      const auto uc = static_cast<unsigned char>(c);
      return uc < 0x80 && (!std::isalnum(uc) || std::string_view("wdshtnrfv").find(c) != std::string_view::npos);
    };
    if (t.size() == 1) {
      const auto uc = static_cast<unsigned char>(t[0]);
      return uc < 0x80 && std::string_view(".^$|()[]{}*+?\\").find(t[0]) == std::string_view::npos;
    }
    if (t.size() == 2 && t[0] == '\\') return exact_escape(t[1]);
    if (t.size() < 3 || t.front() != '[' || t.back() != ']' || t[1] == '^' || t[1] == ']') return false;
    for (size_t k = 1; k + 1 < t.size(); ++k) {
      if (t[k] == '[' || t[k] == ']' || (t[k] == '&' && t[k + 1] == '&')) return false;
      if (t[k] == '\\') {
        if (k + 2 >= t.size() || !exact_escape(t[k + 1])) return false;
        ++k;
      }
    }
    return true;
  }

  Paths group(bool icase) {
    ++i_;  // '('
    bool inner_icase = icase;
    bool look = false;
    bool behind = false;
    bool negative = false;
    if (peek() == '?') {
      ++i_;
      char c = peek();
      if (c == ':' || c == '>') {
        ++i_;
      } else if (c == '=' || c == '!') {
        ++i_;
        look = true;
        negative = c == '!';
      } else if (c == '<' && (peek(1) == '=' || peek(1) == '!')) {
        negative = peek(1) == '!';
        i_ += 2;
        look = true;
        behind = true;
      } else if (c == '<' || c == '\'') {
        char close = c == '<' ? '>' : '\'';
        size_t end = s_.find(close, i_ + 1);
        if (end == std::string_view::npos) {
          fail();
          return wildcard();
        }
        i_ = end + 1;
      } else if (c == '(' || c == '~') {
        // A conditional or an absent group: its body is read for its
        // extent only.
        if (c == '(') {
          size_t end = s_.find(')', i_);
          if (end == std::string_view::npos) {
            fail();
            return wildcard();
          }
          i_ = end + 1;
        } else {
          ++i_;
        }
        bool body_icase = icase;
        (void)alternation(body_icase);
        if (peek() != ')') {
          fail();
          return wildcard();
        }
        ++i_;
        atom_kind_ = AtomKind::Other;
        atom_req_.clear();
        return wildcard();
      } else if (c == '#') {
        size_t end = s_.find(')', i_);
        if (end == std::string_view::npos) {
          fail();
          return wildcard();
        }
        i_ = end + 1;
        return zero_width(empty_open());
      } else {
        // Options: (?imx-imx) for the rest of the group or (?imx-imx:...).
        bool on = true;
        bool new_icase = icase;
        while (!at_end() && peek() != ')' && peek() != ':') {
          char o = s_[i_++];
          if (o == '-') {
            on = false;
          } else if (o == 'i') {
            new_icase = on;
          } else if (o == 'm' || o == 's') {
            // dot-all changes nothing here: '.' is already any byte
          } else {
            fail();  // extended mode and other options
            return wildcard();
          }
        }
        if (at_end()) {
          fail();
          return wildcard();
        }
        if (peek() != ':') {
          fail();  // isolated options are read by the sequence
          return wildcard();
        }
        ++i_;  // ':'
        inner_icase = new_icase;
      }
    }
    // The words of a look-around say nothing about the match: not read.
    const bool words_on = words_on_;
    if (look) words_on_ = false;
    const size_t inner_start = i_;
    Paths inner = alternation(inner_icase);
    const std::string_view inner_text = s_.substr(inner_start, i_ - inner_start);
    words_on_ = words_on;
    std::vector<ByteSet> inner_req = std::move(req_);
    Words inner_words = std::move(words_);
    if (peek() != ')') {
      fail();
      return wildcard();
    }
    ++i_;
    if (look) {
      // A positive lookbehind whose last bytes are known tells the byte
      // before the match.
      if (behind && !negative && last_known_) {
        Before b;
        b.any = false;
        b.prev = last_;
        return zero_width(condition(b));
      }
      // A negative lookbehind of one character whose ASCII members are
      // read exactly: the byte before is none of them (or the character
      // before lies beyond ASCII, or there is none).
      if (behind && negative && exact_single_char(inner_text) && inner.size() == 1 && inner[0].sets.size() == 1 &&
          inner[0].stars == 0 && inner[0].before.any) {
        Before b;
        b.any = false;
        b.at_start = true;
        const ByteSet& set = inner[0].sets[0];
        for (int w = 0; w < 2; ++w) b.prev.w[w] = ~set.w[w];
        add_non_ascii(b.prev);
        return zero_width(condition(b));
      }
      if (behind || negative) return zero_width(empty_open());
      // A lookahead tells how the text goes on where it stands (when its
      // paths are asked for), and no further: what follows it starts at the
      // same place.
      close_all(inner);
      Paths p = zero_width(lookaheads_ ? std::move(inner) : empty_open());
      // What it needs lies at or after the match start.
      atom_req_ = std::move(inner_req);
      return p;
    }
    atom_words_ = std::move(inner_words);
    if (last_known_) {
      Paths p = consuming(std::move(inner), last_);
      atom_req_ = std::move(inner_req);
      return p;
    }
    atom_kind_ = AtomKind::Other;
    atom_req_ = std::move(inner_req);
    return inner;
  }
};

// ---- Lead words ----------------------------------------------------------------

// Skips one element (escape, class or group) of `s` at `i`; false when the
// pattern ends inside it.
bool skip_element(std::string_view s, size_t& i) {
  if (s[i] == '\\') {
    i += 2;
    return i <= s.size();
  }
  if (s[i] == '[') {
    int depth = 0;
    for (; i < s.size(); ++i) {
      if (s[i] == '\\') {
        ++i;
        continue;
      }
      const bool literal = s[i] == ']' && (s[i - 1] == '[' || (s[i - 1] == '^' && i >= 2 && s[i - 2] == '['));
      if (s[i] == '[') ++depth;
      if (s[i] == ']' && !literal && --depth == 0) {
        ++i;
        return true;
      }
    }
    return false;
  }
  if (s[i] == '(') {
    int depth = 0;
    while (i < s.size()) {
      if (s[i] == '\\' || s[i] == '[') {
        if (!skip_element(s, i)) return false;
        continue;
      }
      if (s[i] == '(') ++depth;
      if (s[i] == ')' && --depth == 0) {
        ++i;
        return true;
      }
      ++i;
    }
    return false;
  }
  ++i;
  return true;
}


constexpr uint64_t kLeadHashSeed = 0xcbf29ce484222325ull;
inline uint64_t lead_hash_step(uint64_t h, uint8_t b) { return (h ^ b) * 0x100000001b3ull; }

// Reads the finite set of texts every match starts with: literals, simple
// classes, groups, alternatives and optional items expand; anything else
// ends a lead where it stands (what was read so far still leads every match
// through there). A leading look-ahead gives the leads itself.
class LeadReader {
 public:
  static constexpr size_t kMaxLeads = 1024;
  static constexpr size_t kMaxLeadLength = 32;
  static constexpr size_t kMaxClass = 16;

  struct Lead {
    std::string text;
    bool open = true;  // what follows in the pattern extends it
    bool operator==(const Lead&) const = default;
  };
  using Leads = std::vector<Lead>;

  explicit LeadReader(std::string_view s) : s_(s) {}

  // The leads, or nothing when some match may start anywhere.
  std::optional<Leads> read(bool& icase_seen) {
    Leads out = alternation(false);
    icase_seen = icase_seen_;
    if (!ok_ || i_ != s_.size() || out.empty()) return std::nullopt;
    for (const Lead& l : out) {
      if (l.text.empty()) return std::nullopt;
    }
    return out;
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
  bool ok_ = true;
  bool icase_seen_ = false;

  char peek(size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }
  bool at_end() const { return i_ >= s_.size(); }
  void fail() {
    ok_ = false;
    i_ = s_.size();
  }

  static bool all_closed(const Leads& l) {
    return std::none_of(l.begin(), l.end(), [](const Lead& x) { return x.open; });
  }
  static void close(Leads& l) {
    for (Lead& x : l) x.open = false;
  }

  void concat(Leads& cur, const Leads& item) {
    // The common case, a literal after open leads: in place (a suffix
    // shared by all keeps them sorted and apart).
    if (item.size() == 1 && std::all_of(cur.begin(), cur.end(), [](const Lead& x) { return x.open; })) {
      for (Lead& x : cur) {
        x.text += item[0].text;
        x.open = item[0].open;
        if (x.text.size() >= kMaxLeadLength) {
          x.text.resize(kMaxLeadLength);
          x.open = false;
        }
      }
      if (std::any_of(cur.begin(), cur.end(), [](const Lead& x) { return !x.open; })) normalize(cur);
      return;
    }
    Leads out;
    for (const Lead& x : cur) {
      if (!x.open) {
        out.push_back(x);
        continue;
      }
      for (const Lead& y : item) {
        Lead z{x.text + y.text, y.open};
        if (z.text.size() >= kMaxLeadLength) {
          z.text.resize(kMaxLeadLength);
          z.open = false;
        }
        out.push_back(std::move(z));
      }
      if (out.size() > kMaxLeads) {
        fail();
        return;
      }
    }
    normalize(out);
    cur = std::move(out);
  }

  // Sorts the leads and drops those that a closed lead starts (it stands
  // for every text that starts with it).
  static void normalize(Leads& l) {
    std::sort(l.begin(), l.end(), [](const Lead& a, const Lead& b) {
      return a.text != b.text ? a.text < b.text : a.open < b.open;
    });
    size_t kept = 0;
    const std::string* closed = nullptr;
    for (size_t k = 0; k < l.size(); ++k) {
      if (closed != nullptr && l[k].text.starts_with(*closed)) continue;
      if (kept != k) l[kept] = std::move(l[k]);
      if (!l[kept].open) closed = &l[kept].text;
      ++kept;
    }
    l.resize(kept);
  }

  Leads alternation(bool icase) {
    Leads all;
    while (true) {
      Leads seq = sequence(icase);
      if (!ok_) return {};
      all.insert(all.end(), seq.begin(), seq.end());
      if (all.size() > kMaxLeads) {
        fail();
        return {};
      }
      if (peek() != '|') break;
      ++i_;
    }
    normalize(all);
    return all;
  }

  // (?imx-imx) at the current place: the options' effect on case, or
  // nothing (not read) when it is no isolated option group.
  std::optional<bool> isolated_options(bool icase) {
    if (peek() != '(' || peek(1) != '?') return std::nullopt;
    size_t j = i_ + 2;
    const std::optional<bool> value = options(j, icase);
    if (!value || j >= s_.size() || s_[j] != ')' || j == i_ + 2) return std::nullopt;
    i_ = j + 1;
    return value;
  }

  // Reads option letters (imsx-) from `j` up to ":" or ")": whether case is
  // then ignored, or nothing for options this reader does not know.
  std::optional<bool> options(size_t& j, bool icase) const {
    bool on = true;
    bool value = icase;
    bool known = true;
    while (j < s_.size() && s_[j] != ':' && s_[j] != ')') {
      const char o = s_[j++];
      if (o == '-') {
        on = false;
      } else if (o == 'i') {
        value = on;
      } else if (o != 'm' && o != 's') {
        known = false;
      }
    }
    return known ? std::optional<bool>(value) : std::nullopt;
  }

  Leads sequence(bool icase) {
    Leads cur{Lead{}};
    while (!at_end() && peek() != '|' && peek() != ')') {
      if (all_closed(cur)) {
        // Nothing after this can extend the leads: skip to the end of the
        // sequence.
        skip_sequence();
        break;
      }
      if (const auto options = isolated_options(icase)) {
        // The options hold for the rest of the group, alternatives included.
        Leads rest = alternation(*options);
        if (!ok_) return {};
        concat(cur, rest);
        return cur;
      }
      bool zero_width = false;
      const bool fresh = cur.size() == 1 && cur[0].text.empty() && cur[0].open;
      std::optional<Leads> item = atom(icase, zero_width, cur);
      if (!ok_) return {};
      int min = 1;
      int max = 1;
      if (!quantifier(min, max)) return {};
      if (zero_width) {
        if (fresh && min == 0) cur = Leads{Lead{}};  // an optional look-ahead
        continue;
      }
      if (!item) {
        close(cur);
        continue;
      }
      if (max == 0) continue;
      Leads kept;
      if (min == 0) kept = cur;
      for (int n = 0; n < std::max(min, 1) && !all_closed(cur); ++n) concat(cur, *item);
      if (!ok_) return {};
      if (min == 0) {
        cur.insert(cur.end(), kept.begin(), kept.end());
        if (max != 1) close(cur);
        normalize(cur);
      } else if (max != min) {
        close(cur);
        normalize(cur);
      }
    }
    return cur;
  }

  // Reads ?, *, + or {n,m} (with a lazy or possessive mark), if any.
  bool quantifier(int& min, int& max) {
    while (true) {
      const char c = peek();
      int lo = 1;
      int hi = 1;
      if (c == '?') {
        lo = 0;
      } else if (c == '*') {
        lo = 0;
        hi = -1;
      } else if (c == '+') {
        hi = -1;
      } else if (c == '{') {
        size_t j = i_ + 1;
        auto number = [&](int& v) {
          const size_t start = j;
          v = 0;
          while (j < s_.size() && s_[j] >= '0' && s_[j] <= '9') v = std::min(v * 10 + (s_[j++] - '0'), 1000);
          return j > start;
        };
        int a = 0;
        int b = 0;
        const bool has_a = number(a);
        if (j < s_.size() && s_[j] == ',') {
          ++j;
          const bool has_b = number(b);
          if (!has_a && !has_b) return true;  // a literal brace
          if (!has_b) b = -1;
          if (!has_a) a = 0;
        } else {
          if (!has_a) return true;
          b = a;
        }
        if (j >= s_.size() || s_[j] != '}') return true;
        i_ = j;
        if (b >= 0 && a > b) std::swap(a, b);
        lo = a;
        hi = b;
      } else {
        return true;
      }
      ++i_;
      if (peek() == '?' || peek() == '+') ++i_;
      // Nested quantifiers: the product of the bounds, read loosely.
      min = min * lo;
      max = (max < 0 || hi < 0) ? -1 : max * hi;
    }
  }

  // Skips to the "|" or ")" that ends the current sequence.
  void skip_sequence() {
    while (!at_end() && peek() != '|' && peek() != ')') {
      if (peek() == '\\' || peek() == '[' || peek() == '(') {
        skip();
      } else {
        ++i_;
      }
    }
  }

  // Skips the group, class or escape at the current place without reading
  // it.
  void skip() {
    if (!skip_element(s_, i_)) fail();
  }

  static bool literal_escape(char c, char& out) {
    const auto uc = static_cast<unsigned char>(c);
    if (uc >= 0x80) return false;
    if (!std::isalnum(uc)) {
      out = c;
      return true;
    }
    switch (c) {
      case 't': out = '\t'; return true;
      case 'n': out = '\n'; return true;
      case 'r': out = '\r'; return true;
      case 'f': out = '\f'; return true;
      case 'v': out = '\v'; return true;
      case 'e': out = '\x1b'; return true;
      case 'a': out = '\a'; return true;
      default: return false;
    }
  }

  Leads one_char(char c, bool icase) {
    if (icase && is_letter(static_cast<unsigned char>(c))) icase_seen_ = true;
    return Leads{Lead{std::string(1, c), true}};
  }

  // A simple class of a few ASCII characters, or nothing.
  std::optional<Leads> char_class(bool icase) {
    const size_t start = i_;
    ++i_;  // '['
    std::string chars;
    bool simple = peek() != '^';
    bool first = true;
    while (simple && !at_end() && (peek() != ']' || first)) {
      first = false;
      char lo = peek();
      if (lo == '[' || static_cast<unsigned char>(lo) >= 0x80 || (lo == '&' && peek(1) == '&')) {
        simple = false;
        break;
      }
      ++i_;
      if (lo == '\\') {
        if (at_end() || !literal_escape(peek(), lo)) {
          simple = false;
          break;
        }
        ++i_;
      }
      if (peek() == '-' && peek(1) != ']' && peek(1) != '\0') {
        char hi = peek(1);
        if (hi == '\\' || hi == '[' || static_cast<unsigned char>(hi) >= 0x80 || hi < lo) {
          simple = false;
          break;
        }
        i_ += 2;
        for (int c = lo; c <= hi; ++c) chars.push_back(static_cast<char>(c));
      } else {
        chars.push_back(lo);
      }
      if (chars.size() > kMaxClass) simple = false;
    }
    if (simple && peek() == ']') {
      ++i_;
      Leads out;
      for (const char c : chars) {
        Leads one = one_char(c, icase);
        out.push_back(one[0]);
      }
      return out;
    }
    i_ = start;
    skip();
    return std::nullopt;
  }

  // One atom: its leads, nothing when it is not read (a lead ends before
  // it), or `zero_width` for anchors and look-arounds (`cur`: the leads so
  // far, which a leading look-ahead replaces).
  std::optional<Leads> atom(bool icase, bool& zero_width, Leads& cur) {
    const char c = peek();
    if (c == '(') return group(icase, zero_width, cur);
    if (c == '[') return char_class(icase);
    if (c == '^' || c == '$') {
      ++i_;
      zero_width = true;
      return std::nullopt;
    }
    if (c == '\\') {
      ++i_;
      if (at_end()) {
        fail();
        return std::nullopt;
      }
      const char e = s_[i_++];
      if (e == 'K') {
        fail();  // moves the reported start of the match
        return std::nullopt;
      }
      if (std::string_view("bBGAzZ").find(e) != std::string_view::npos) {
        zero_width = true;
        return std::nullopt;
      }
      char lit = 0;
      if (literal_escape(e, lit)) return one_char(lit, icase);
      // Other escapes (classes, back-references, code points): skip their
      // arguments so that the walk stays in step.
      if ((e == 'k' || e == 'g') && (peek() == '<' || peek() == '\'')) {
        const size_t close = s_.find(peek() == '<' ? '>' : '\'', i_ + 1);
        if (close == std::string_view::npos) {
          fail();
          return std::nullopt;
        }
        i_ = close + 1;
      } else if ((e == 'p' || e == 'P' || e == 'x') && peek() == '{') {
        const size_t close = s_.find('}', i_);
        if (close == std::string_view::npos) {
          fail();
          return std::nullopt;
        }
        i_ = close + 1;
      } else if (e == 'x') {
        for (int n = 0; n < 2 && std::isxdigit(static_cast<unsigned char>(peek())); ++n) ++i_;
      } else if (e == 'u') {
        for (int n = 0; n < 4 && std::isxdigit(static_cast<unsigned char>(peek())); ++n) ++i_;
      } else if (e >= '0' && e <= '9') {
        while (peek() >= '0' && peek() <= '9') ++i_;
      }
      return std::nullopt;
    }
    const auto uc = static_cast<unsigned char>(c);
    ++i_;
    if (uc >= 0x80) {
      while (!at_end() && (static_cast<unsigned char>(peek()) & 0xC0) == 0x80) ++i_;
      return std::nullopt;
    }
    if (c == '.' || c == '{' || c == '}' || c == '*' || c == '+' || c == '?') return std::nullopt;
    return one_char(c, icase);
  }

  std::optional<Leads> group(bool icase, bool& zero_width, Leads& cur) {
    const size_t start = i_;
    ++i_;  // '('
    bool inner_icase = icase;
    bool ahead = false;
    if (peek() == '?') {
      const char k = peek(1);
      if (k == ':' || k == '>') {
        i_ += 2;
      } else if (k == '=') {
        i_ += 2;
        ahead = true;
      } else if (k == '!' || (k == '<' && (peek(2) == '=' || peek(2) == '!'))) {
        i_ = start;
        skip();
        zero_width = true;
        return std::nullopt;
      } else if (k == '<' || k == '\'') {
        const size_t close = s_.find(k == '<' ? '>' : '\'', i_ + 2);
        if (close == std::string_view::npos) {
          fail();
          return std::nullopt;
        }
        i_ = close + 1;
      } else if (k == '#') {
        const size_t close = s_.find(')', i_);
        if (close == std::string_view::npos) {
          fail();
          return std::nullopt;
        }
        i_ = close + 1;
        zero_width = true;
        return std::nullopt;
      } else {
        // (?imx-imx:...); conditionals, absent groups and the rest are
        // not read.
        size_t j = i_ + 1;
        const std::optional<bool> value = options(j, icase);
        if (!value || j >= s_.size() || s_[j] != ':') {
          i_ = start;
          skip();
          return std::nullopt;
        }
        i_ = j + 1;
        inner_icase = *value;
      }
    }
    Leads inner = alternation(inner_icase);
    if (!ok_) return std::nullopt;
    if (peek() != ')') {
      fail();
      return std::nullopt;
    }
    ++i_;
    if (ahead) {
      zero_width = true;
      // Before anything is consumed, the look-ahead tells how the text at
      // the match start begins.
      if (cur.size() == 1 && cur[0].text.empty() && cur[0].open) {
        close(inner);
        cur = std::move(inner);
      }
      return std::nullopt;
    }
    return inner;
  }
};

std::shared_ptr<const LeadWords> make_lead_words(std::string_view pattern) {
  LeadReader reader(pattern);
  bool icase = false;
  std::optional<LeadReader::Leads> leads = reader.read(icase);
  if (!leads) return nullptr;
  std::vector<std::string> words;
  for (LeadReader::Lead& l : *leads) {
    if (icase) {
      for (char& c : l.text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    words.push_back(std::move(l.text));
  }
  // A word that starts with another word adds nothing.
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  std::vector<std::string> kept;
  for (std::string& w : words) {
    if (!kept.empty() && w.starts_with(kept.back())) continue;
    kept.push_back(std::move(w));
  }
  // Words of one byte say no more than the first byte.
  size_t shortest = SIZE_MAX;
  for (const std::string& w : kept) shortest = std::min(shortest, w.size());
  if (shortest < 2) return nullptr;
  auto out = std::make_shared<LeadWords>();
  out->icase = icase;
  size_t slots = 16;
  while (slots < kept.size() * 2) slots *= 2;
  out->table.assign(slots, 0);
  for (const std::string& w : kept) {
    uint64_t h = kLeadHashSeed;
    for (size_t k = 0; k < w.size(); ++k) {
      const auto b = static_cast<uint8_t>(w[k]);
      h = lead_hash_step(h, b);
      out->bytes.add(b);
      if (icase && is_letter(b)) out->bytes.add(static_cast<uint8_t>(b ^ 0x20));
      if (k == 0) {
        out->first.add(b);
        if (icase && is_letter(b)) out->first.add(static_cast<uint8_t>(b ^ 0x20));
      }
    }
    out->lengths |= uint64_t{1} << w.size();
    out->max_length = std::max(out->max_length, static_cast<int>(w.size()));
    size_t at = h & (slots - 1);
    while (out->table[at] != 0) at = (at + 1) & (slots - 1);
    out->table[at] = static_cast<uint32_t>(out->words.size() + 1);
    out->hashes.push_back(h);
    out->words.push_back(w);
  }
  // Characters beyond ASCII may fold to a word's letters.
  if (icase) add_non_ascii(out->first);
  return out;
}

}  // namespace

// ---- Keyword dispatch --------------------------------------------------------------

namespace {

bool quantifier_at(std::string_view s, size_t i) {
  return i < s.size() && (s[i] == '?' || s[i] == '*' || s[i] == '+' || s[i] == '{');
}

// Whether the group text holds a capturing group.
// Whether `s` refers to a group by number or name (\\1 to \\9, \\k, \\g).
bool has_group_reference(std::string_view s) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != '\\') continue;
    const char e = s[i + 1];
    if ((e >= '1' && e <= '9') || e == 'k' || e == 'g') return true;
    ++i;
  }
  return false;
}

// The capture groups of `s` (-1: a named one, or a class that cannot be
// read).
int captures_in(std::string_view s) {
  int count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '[') {
      if (!skip_element(s, i)) return -1;
      --i;
    } else if (s[i] == '(') {
      if (i + 1 >= s.size() || s[i + 1] != '?') {
        ++count;
      } else if (i + 2 < s.size() &&
                 (s[i + 2] == '\'' || (s[i + 2] == '<' && i + 3 < s.size() && s[i + 3] != '=' && s[i + 3] != '!'))) {
        return -1;
      }
    }
  }
  return count;
}

constexpr size_t kMinDispatchAlternatives = 12;
// A part of this many alternatives or more is split by a second byte.
constexpr size_t kMinSplitAlternatives = 8;
constexpr size_t kMaxDispatchParts = 4096;

// Whether `s` reads the same with and without ignoring case: no letters but
// those of class escapes whose classes hold every case variant of their
// members (\w, \d, \s and their complements) and of anchors.
bool case_free(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\\') {
      if (i + 1 >= s.size()) return false;
      const auto e = static_cast<unsigned char>(s[++i]);
      if (e >= 0x80 || (std::isalnum(e) && std::string_view("wWdDsSbBGAzZ").find(static_cast<char>(e)) == std::string_view::npos)) {
        return false;
      }
    } else if (c >= 0x80 || std::isalpha(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<KeywordDispatch> make_keyword_dispatch(std::string_view s) {
  // Subexpression calls run the text of a group elsewhere.
  if (s.find("\\g") != std::string_view::npos) return std::nullopt;
  size_t i = 0;
  int offset = 0;
  // Set once the alternation is looked for inside a group that holds
  // nothing else (what follows that group was read already).
  bool inside = false;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '^') {
      ++i;
      continue;
    }
    if (c == '\\') {
      if (i + 1 >= s.size()) return std::nullopt;
      const char e = s[i + 1];
      if (e == 'b' || e == 'B' || e == 'G' || e == 'A') {
        i += 2;
        continue;
      }
      if (std::isalnum(static_cast<unsigned char>(e)) || static_cast<unsigned char>(e) >= 0x80 || quantifier_at(s, i + 2)) {
        return std::nullopt;
      }
      i += 2;
      ++offset;
      continue;
    }
    if (c != '(') {
      if (static_cast<unsigned char>(c) >= 0x80 || std::string_view(".[|)*+?{}$").find(c) != std::string_view::npos ||
          quantifier_at(s, i + 1)) {
        return std::nullopt;
      }
      ++i;
      ++offset;
      continue;
    }
    size_t end = i;
    if (!skip_element(s, end)) return std::nullopt;
    const std::string_view group = s.substr(i, end - i);
    // Options for what follows, and look-arounds: zero width.
    if (group.starts_with("(?=") || group.starts_with("(?!") || group.starts_with("(?<=") || group.starts_with("(?<!")) {
      if (quantifier_at(s, end)) return std::nullopt;
      i = end;
      continue;
    }
    if (group.size() >= 4 && group[1] == '?' && group.find_first_not_of("imsx-", 2) == group.size() - 1) {
      if (group.find('x') != std::string_view::npos) return std::nullopt;
      i = end;
      continue;
    }
    // The group's opening and its alternatives.
    size_t inner = 1;
    if (group.starts_with("(?:")) {
      inner = 3;
    } else if (group.starts_with("(?<") || group.starts_with("(?'")) {
      inner = group.find(group[2] == '<' ? '>' : '\'', 3) + 1;
      if (inner == 0) return std::nullopt;
    } else if (group.size() > 1 && group[1] == '?') {
      const size_t colon = group.find_first_not_of("imsx-", 2);
      if (colon == std::string_view::npos || group[colon] != ':' || group.substr(2, colon - 2).find('x') != std::string_view::npos) {
        return std::nullopt;
      }
      inner = colon + 1;
    }
    if (quantifier_at(s, end)) return std::nullopt;
    // No alternative of the whole pattern may start after the group.
    for (size_t j = end; !inside && j < s.size();) {
      if (s[j] == '|') return std::nullopt;
      if (!skip_element(s, j)) return std::nullopt;
    }
    std::vector<std::pair<size_t, size_t>> alternatives;  // in `s`
    size_t from = i + inner;
    for (size_t j = from; j < end - 1;) {
      if (s[j] == '|') {
        alternatives.emplace_back(from, j);
        from = ++j;
        continue;
      }
      if (!skip_element(s, j)) return std::nullopt;
    }
    alternatives.emplace_back(from, end - 1);
    if (alternatives.size() == 1 && s[from] == '(') {
      // A group that holds one group only, such as (?:(?i:a|b|c)): the
      // alternation may be the inner one.
      size_t inner_end = from;
      if (skip_element(s, inner_end) && inner_end == end - 1) {
        i = from;
        inside = true;
        continue;
      }
    }
    if (alternatives.size() == 1) {
      // One literal character (a captured delimiter such as "(<)").
      const std::string_view body = s.substr(from, end - 1 - from);
      const bool one = (body.size() == 1 && std::string_view(".[|()*+?{}$^\\").find(body[0]) == std::string_view::npos &&
                        static_cast<unsigned char>(body[0]) < 0x80) ||
                       (body.size() == 2 && body[0] == '\\' && !std::isalnum(static_cast<unsigned char>(body[1])) &&
                        static_cast<unsigned char>(body[1]) < 0x80);
      if (!one) return std::nullopt;
      i = end;
      ++offset;
      continue;
    }
    // Groups inside the alternatives keep their numbers in every part: an
    // alternative left out of a part stands there as one that never
    // matches, with as many empty groups. (Named groups, and references to
    // groups, are not read.)
    if (alternatives.size() < kMinDispatchAlternatives) return std::nullopt;
    std::vector<int> groups;
    for (const auto& [a, b] : alternatives) {
      const int n = captures_in(s.substr(a, b - a));
      if (n < 0 || (n > 0 && has_group_reference(s))) return std::nullopt;
      groups.push_back(n);
    }
    // The first bytes of each alternative (both cases: a safe reading
    // whatever the options), or every byte when they are not known.
    // The same for the byte after the first: every byte where a lead of
    // one byte may be followed by what comes after the alternative.
    std::vector<ByteSet> firsts;
    std::vector<ByteSet> seconds;
    for (const auto& [a, b] : alternatives) {
      ByteSet first;
      ByteSet second;
      LeadReader reader(s.substr(a, b - a));
      bool icase = false;
      const std::optional<LeadReader::Leads> leads = reader.read(icase);
      if (!leads) {
        first = all_bytes();
        second = all_bytes();
      } else {
        auto add = [](ByteSet& set, uint8_t c) {
          set.add(c);
          if (is_letter(c)) set.add(static_cast<uint8_t>(c ^ 0x20));
        };
        for (const LeadReader::Lead& l : *leads) {
          add(first, static_cast<uint8_t>(l.text[0]));
          if (l.text.size() >= 2) {
            add(second, static_cast<uint8_t>(l.text[1]));
          } else {
            second = all_bytes();
          }
        }
      }
      firsts.push_back(first);
      seconds.push_back(second);
    }
    // Ignoring case is costly to compile into classes such as [-\w] (every
    // part would pay for it again): when the whole pattern ignores case and
    // nothing around the alternation depends on it, the parts ignore case
    // in the alternation only.
    const std::string_view opening = s.substr(0, i + inner);
    const std::string_view closing = s.substr(end - 1);
    const bool rescope = opening.starts_with("(?i)") && case_free(opening.substr(4, i - 4)) && case_free(closing);
    KeywordDispatch d;
    auto owned = std::make_shared<std::deque<std::string>>();
    d.owned = owned;
    d.offset = offset;
    d.bucket.fill(-1);
    std::map<std::vector<size_t>, int16_t> seen;
    // The part of the given alternatives (-1: none).
    auto part_of = [&](const std::vector<size_t>& members) -> int16_t {
      if (members.empty()) return -1;
      auto [at, added] = seen.emplace(members, static_cast<int16_t>(d.sources.size()));
      if (added) {
        std::string source(rescope ? opening.substr(4) : opening);
        if (rescope) source += "(?i:";
        bool any = false;
        for (size_t k = 0, m = 0; k < alternatives.size(); ++k) {
          const bool member = m < members.size() && members[m] == k;
          if (!member && groups[k] == 0) continue;
          if (any) source.push_back('|');
          any = true;
          if (member) {
            source += s.substr(alternatives[k].first, alternatives[k].second - alternatives[k].first);
            ++m;
          } else {
            source += "(?!)";
            for (int g = 0; g < groups[k]; ++g) source += "()";
          }
        }
        if (rescope) source += ")";
        source += closing;
        d.sources.push_back(owned->emplace_back(std::move(source)));
      }
      return at->second;
    };
    // The members of a byte's part among `from`: bytes 0 to 127, then 128
    // for the places beyond ASCII and the end of the text (the alternatives
    // whose byte there may be beyond ASCII, those not known among them).
    auto members_of = [](const std::vector<size_t>& from, const std::vector<ByteSet>& sets, int b) {
      std::vector<size_t> members;
      for (const size_t k : from) {
        const ByteSet& f = sets[k];
        if (b < 128 ? f.has(static_cast<uint8_t>(b)) : (f.w[2] | f.w[3]) != 0) members.push_back(k);
      }
      return members;
    };
    std::vector<size_t> all(alternatives.size());
    for (size_t k = 0; k < all.size(); ++k) all[k] = k;
    for (int b = 0; b <= 128; ++b) {
      const std::vector<size_t> members = members_of(all, firsts, b);
      const int16_t part = part_of(members);
      if (b == 128) {
        d.beyond = part;
        continue;
      }
      d.bucket[static_cast<size_t>(b)] = part;
      // A large part is split again by the byte after the first (the same
      // split serves both cases of a letter).
      if (members.size() < kMinSplitAlternatives) continue;
      if (is_letter(static_cast<uint8_t>(b)) && b >= 'a' && d.split[static_cast<size_t>(b ^ 0x20)] >= 0 &&
          d.bucket[static_cast<size_t>(b ^ 0x20)] == part) {
        d.split[static_cast<size_t>(b)] = d.split[static_cast<size_t>(b ^ 0x20)];
        continue;
      }
      KeywordDispatch::Split split;
      for (int c = 0; c <= 128; ++c) {
        (c < 128 ? split.bucket[static_cast<size_t>(c)] : split.beyond) = part_of(members_of(members, seconds, c));
      }
      d.split[static_cast<size_t>(b)] = static_cast<int16_t>(d.splits.size());
      d.splits.push_back(split);
    }
    // (Part indexes are 16 bits.)
    if (d.sources.size() > kMaxDispatchParts) return std::nullopt;
    return d;
  }
  return std::nullopt;
}

bool folds_to_ascii_letter(uint32_t code) {
  // From the Unicode case tables: sharp s, dotted and dotless i, long s,
  // letters with a combining mark that fold apart, capital sharp s, the
  // Kelvin sign and the Latin ligatures.
  return code == 0xdf || code == 0x130 || code == 0x131 || code == 0x17f || code == 0x1f0 ||
         (code >= 0x1e96 && code <= 0x1e9a) || code == 0x1e9e || code == 0x212a || (code >= 0xfb00 && code <= 0xfb06);
}

bool LeadWords::at(const unsigned char* s, int end, int pos) const {
  char text[LeadReader::kMaxLeadLength];
  uint64_t h = kLeadHashSeed;
  const size_t mask = table.size() - 1;
  for (int k = 0; k < max_length && pos + k < end; ++k) {
    const uint8_t b = s[pos + k];
    if (b >= 0x80) return icase;  // may fold to a letter of a word
    if (!bytes.has(b)) return false;
    const uint8_t lower = icase && b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b | 0x20) : b;
    text[k] = static_cast<char>(lower);
    h = lead_hash_step(h, lower);
    const int length = k + 1;
    if (((lengths >> length) & 1u) == 0) continue;
    for (size_t at = h & mask; table[at] != 0; at = (at + 1) & mask) {
      const uint32_t w = table[at] - 1;
      if (hashes[w] == h && words[w].size() == static_cast<size_t>(length) &&
          std::memcmp(words[w].data(), text, static_cast<size_t>(length)) == 0) {
        return true;
      }
    }
  }
  return false;
}

int LeadWords::last(const unsigned char* s, int end, int pos, int from) const {
  for (int p = std::min(from, end - 1); p >= pos; --p) {
    if (first.has(s[p]) && at(s, end, p)) return p;
  }
  return -1;
}

// ---- Match ends -----------------------------------------------------------------

namespace {

// One element of a sequence: its atom and the quantifier after it.
struct Element {
  std::string_view atom;
  std::string_view quantifier;
};

// The elements of a sequence, or nothing when it has an alternative at its
// top or holds what this reading refuses (escapes whose meaning reaches past
// one character, such as \p{..}, \x{..} or back-references, which would
// split it wrongly).
std::optional<std::vector<Element>> elements_of(std::string_view s) {
  std::vector<Element> out;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '|' || s[i] == ')') return std::nullopt;
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char e = s[i + 1];
      const bool alnum = std::isalnum(static_cast<unsigned char>(e)) != 0;
      if (alnum && std::string_view("sSdDwWhHntrfvebBAzZG").find(e) == std::string_view::npos) return std::nullopt;
    }
    const size_t start = i;
    if (!skip_element(s, i)) return std::nullopt;
    const size_t atom_end = i;
    if (i < s.size() && (s[i] == '?' || s[i] == '*' || s[i] == '+')) {
      ++i;
    } else if (i < s.size() && s[i] == '{') {
      size_t j = i + 1;
      while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) != 0 || s[j] == ',')) ++j;
      if (j == i + 1 || j >= s.size() || s[j] != '}') return std::nullopt;  // (a literal brace: refused)
      i = j + 1;
    }
    if (i > atom_end && i < s.size() && (s[i] == '?' || s[i] == '+')) ++i;
    out.push_back(Element{s.substr(start, atom_end - start), s.substr(atom_end, i - atom_end)});
  }
  return out;
}

// The ASCII members of a class escape or a POSIX bracket (false: another).
bool add_class_name(ByteSet& set, std::string_view name) {
  const bool alpha = name == "alpha" || name == "alnum" || name == "w" || name == "word";
  const bool digit = name == "digit" || name == "alnum" || name == "d" || name == "w" || name == "word";
  if (alpha || name == "upper") add_range(set, 'A', 'Z');
  if (alpha || name == "lower") add_range(set, 'a', 'z');
  if (digit) add_range(set, '0', '9');
  if (name == "w" || name == "word") set.add('_');
  return alpha || digit || name == "upper" || name == "lower";
}

// The byte set of an atom that is one character of a known set: ASCII
// characters as written, and the ASCII members of \d, \w and POSIX brackets
// (nothing for any other atom).
std::optional<ByteSet> single_byte(std::string_view atom) {
  ByteSet set;
  const auto plain = [](char c) {
    return static_cast<unsigned char>(c) < 0x80 &&
           std::string_view(".^$|()[]{}*+?\\").find(c) == std::string_view::npos;
  };
  const auto escaped = [&set](char e) {
    if (static_cast<unsigned char>(e) >= 0x80) return false;
    if (std::isalnum(static_cast<unsigned char>(e)) == 0) {
      set.add(static_cast<uint8_t>(e));
      return true;
    }
    return (e == 'd' || e == 'w') && add_class_name(set, std::string_view(&e, 1));
  };
  if (atom.size() == 1 && plain(atom[0])) {
    set.add(static_cast<uint8_t>(atom[0]));
    return set;
  }
  if (atom.size() == 2 && atom[0] == '\\') {
    if (!escaped(atom[1])) return std::nullopt;
    return set;
  }
  // A class of characters, escapes and POSIX brackets as above and ranges of
  // plain characters.
  if (atom.size() < 3 || atom.front() != '[' || atom.back() != ']' || atom[1] == '^') return std::nullopt;
  const std::string_view inner = atom.substr(1, atom.size() - 2);
  for (size_t i = 0; i < inner.size();) {
    const char c = inner[i];
    if (inner.substr(i).starts_with("[:")) {
      const size_t close = inner.find(":]", i + 2);
      if (close == std::string_view::npos || !add_class_name(set, inner.substr(i + 2, close - i - 2))) {
        return std::nullopt;
      }
      i = close + 2;
      continue;
    }
    if (c == '[' || (c == '&' && i + 1 < inner.size() && inner[i + 1] == '&')) return std::nullopt;
    if (c == '\\') {
      if (i + 1 >= inner.size() || !escaped(inner[i + 1])) return std::nullopt;
      i += 2;
      continue;
    }
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    if (i + 2 < inner.size() && inner[i + 1] == '-' && inner[i + 2] != '\\' && inner[i + 2] != '[' &&
        static_cast<unsigned char>(inner[i + 2]) < 0x80) {
      if (inner[i + 2] < c) return std::nullopt;
      add_range(set, static_cast<unsigned char>(c), static_cast<unsigned char>(inner[i + 2]));
      i += 3;
      continue;
    }
    set.add(static_cast<uint8_t>(c));
    ++i;
  }
  return set;
}

bool holds_blank(const ByteSet& set) {
  for (char c : std::string_view(" \t\n\v\f\r")) {
    if (set.has(static_cast<uint8_t>(c))) return true;
  }
  return false;
}

// The inner text of a group atom that concatenates its content: a plain,
// non-capturing, named, atomic or look-ahead group (nothing for others).
std::optional<std::string_view> group_content(std::string_view atom) {
  if (atom.size() < 2 || atom.front() != '(' || atom.back() != ')') return std::nullopt;
  std::string_view inner = atom.substr(1, atom.size() - 2);
  if (inner.empty() || inner[0] != '?') return inner;
  if (inner.starts_with("?:") || inner.starts_with("?>") || inner.starts_with("?=")) return inner.substr(2);
  if (inner.starts_with("?<") && inner.size() > 2 && inner[2] != '=' && inner[2] != '!') {
    const size_t close = inner.find('>');
    if (close == std::string_view::npos) return std::nullopt;
    return inner.substr(close + 1);
  }
  return std::nullopt;
}

// The text a look-ahead's content starts with (blanks before it allowed
// when `blanks` comes back set); empty when it starts otherwise.
std::string leading_word(std::string_view content, bool& blanks) {
  std::string word;
  const auto elements = elements_of(content);
  if (!elements) return word;
  for (const auto& [atom, quantifier] : *elements) {
    if (word.empty() && atom == "\\s" && !blanks) {
      blanks = true;
      continue;
    }
    const auto set = quantifier.empty() ? single_byte(atom) : std::nullopt;
    int members = 0;
    int member = 0;
    for (int b = 0; set && b < 128 && members < 2; ++b) {
      if (set->has(static_cast<uint8_t>(b))) {
        ++members;
        member = b;
      }
    }
    if (members != 1) break;
    word.push_back(static_cast<char>(member));
  }
  return word;
}

// Whether the pattern has option groups, which change what its characters
// mean (such patterns are not read for their ends or pairs).
bool has_option_groups(std::string_view pattern) {
  for (size_t i = pattern.find("(?"); i != std::string_view::npos; i = pattern.find("(?", i + 2)) {
    const char c = i + 2 < pattern.size() ? pattern[i + 2] : '\0';
    if (std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '-') return true;
  }
  return false;
}

// What the reading of a sequence from its end carries along.
struct EndReading {
  bool ended = false;   // the place every match needs was found
  bool blanks = false;  // a run of blanks lies between here and what was read
  ByteSet pending;      // bytes of optional elements read since the last set
  bool optional = false;
};

// Reads a sequence from its end into `out`: first up to its $ or its
// look-ahead at a text (`ended`), then the characters before it. Returns
// whether every element was read (so that the reading may go on before the
// sequence).
bool read_match_end(std::string_view s, MatchEnd& out, EndReading& r) {
  const auto elements = elements_of(s);
  if (!elements) return false;
  for (auto it = elements->rbegin(); it != elements->rend(); ++it) {
    const auto& [atom, quantifier] = *it;
    if (!r.ended) {
      // Only the $ itself, a group that ends with it or a look-ahead may
      // come last.
      if (atom == "$" && quantifier.empty()) {
        r.ended = true;
        continue;
      }
      const auto inner = quantifier.empty() ? group_content(atom) : std::nullopt;
      if (!inner) return false;
      if (read_match_end(*inner, out, r)) {
        if (!r.ended) return false;
        continue;
      }
      if (r.ended || !atom.starts_with("(?=")) return false;
      out.word = leading_word(*inner, r.blanks);
      if (out.word.empty()) return false;
      r.ended = true;
      continue;
    }
    if (out.length == kPrefilterDepth) return false;
    if (atom == "\\s") {
      if (r.optional) return false;
      r.blanks = true;
      continue;
    }
    if (const auto set = single_byte(atom)) {
      const bool once = quantifier.empty();
      const bool some = !once && quantifier[0] == '+';
      if (!once && !some && quantifier[0] != '*' && quantifier[0] != '?') return false;
      if (!once && !some) {
        // Optional: the byte here may be one of these or one before them.
        r.pending.merge(*set);
        r.optional = true;
        continue;
      }
      ByteSet here = *set;
      here.merge(r.pending);
      if (r.blanks && holds_blank(here)) return false;
      out.sets[out.length] = here;
      if (r.blanks) out.blanks |= static_cast<uint8_t>(1u << out.length);
      ++out.length;
      r.blanks = false;
      // After a run, or an optional element, the place of what came before
      // is not known.
      if (some || r.optional) return false;
      continue;
    }
    // A group that concatenates its content, but no look-ahead: what it
    // looks at is not before what follows it.
    const auto inner = quantifier.empty() && !atom.starts_with("(?=") ? group_content(atom) : std::nullopt;
    if (!inner || !read_match_end(*inner, out, r)) return false;
  }
  return true;
}

}  // namespace

MatchEnd make_match_end(std::string_view pattern) {
  MatchEnd out;
  if (has_option_groups(pattern)) return out;
  EndReading reading;
  read_match_end(pattern, out, reading);
  if (!reading.ended || out.length == 0) return MatchEnd{};
  return out;
}

namespace {

// Whether an element is taken at least once: no quantifier, or one or more.
bool taken(const Element& e) { return e.quantifier.empty() || e.quantifier[0] == '+'; }

// The byte of an element that is one character of ASCII bytes only (no
// class escape or bracket whose members reach beyond ASCII), taken at
// least once.
std::optional<ByteSet> ascii_byte(const Element& e) {
  if (!taken(e) || e.atom.find("[:") != std::string_view::npos) return std::nullopt;
  for (size_t i = 0; i + 1 < e.atom.size(); ++i) {
    if (e.atom[i] == '\\' && std::isalnum(static_cast<unsigned char>(e.atom[i + 1])) != 0) return std::nullopt;
    if (e.atom[i] == '\\') ++i;
  }
  return single_byte(e.atom);
}

// The elements of a sequence, as elements_of reads them, or nothing when
// one of them is a quantifier or brace of its own (such as the interval of
// a possessive run, \s+{1,0}, which elements_of splits into characters).
std::optional<std::vector<Element>> pair_elements(std::string_view s) {
  auto elements = elements_of(s);
  if (!elements) return std::nullopt;
  for (const Element& e : *elements) {
    if (e.atom.size() == 1 && std::string_view("{}*+?").find(e.atom[0]) != std::string_view::npos) {
      return std::nullopt;
    }
  }
  return elements;
}

// The top-level alternatives of a group's content (nothing when it ends
// inside an element).
std::optional<std::vector<std::string_view>> alternatives_of(std::string_view s) {
  std::vector<std::string_view> out;
  size_t from = 0;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '|') {
      out.push_back(s.substr(from, i - from));
      from = ++i;
      continue;
    }
    if (!skip_element(s, i)) return std::nullopt;
  }
  out.push_back(s.substr(from));
  return out;
}

// What the place right after a byte must hold for the element that
// follows it to match there: a byte of `second` (every byte beyond ASCII
// included) or, with `at_end`, the end of the text. False when the
// element says nothing of it.
bool read_pair_second(const Element& e, RequiredPair& pair, int depth) {
  if (e.atom == "$" && e.quantifier.empty()) {
    pair.second.add('\n');
    pair.at_end = true;
    return true;
  }
  if (!taken(e) || depth > 8) return false;
  if (e.atom == "\\s") {
    for (char c : std::string_view(" \t\n\v\f\r")) pair.second.add(static_cast<uint8_t>(c));
    return true;
  }
  if (const auto set = single_byte(e.atom)) {
    pair.second.merge(*set);
    return true;
  }
  // A group (a look-ahead too: it looks at the same place) each of whose
  // alternatives starts with such an element.
  const auto inner = group_content(e.atom);
  const auto alternatives = inner ? alternatives_of(*inner) : std::nullopt;
  if (!alternatives) return false;
  for (std::string_view alternative : *alternatives) {
    const auto elements = pair_elements(alternative);
    if (!elements || elements->empty() || !read_pair_second(elements->front(), pair, depth + 1)) return false;
  }
  return true;
}

// The first pair of a sequence, or of a group that it takes at least once.
std::optional<RequiredPair> read_pair(std::string_view s, int depth) {
  const auto elements = pair_elements(s);
  if (!elements || depth > 8) return std::nullopt;
  for (size_t k = 0; k < elements->size(); ++k) {
    const Element& e = (*elements)[k];
    if (k + 1 < elements->size()) {
      if (const auto first = ascii_byte(e)) {
        RequiredPair pair;
        pair.first = *first;
        if (read_pair_second((*elements)[k + 1], pair, 0)) return pair;
      }
    }
    // What a group (a look-ahead too) taken here holds lies at or after
    // the match start.
    if (taken(e)) {
      if (const auto inner = group_content(e.atom)) {
        if (auto pair = read_pair(*inner, depth + 1)) return pair;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::shared_ptr<const RequiredPair> make_required_pair(std::string_view pattern) {
  if (has_option_groups(pattern)) return nullptr;
  auto pair = read_pair(pattern, 0);
  if (!pair) return nullptr;
  for (int b = 0x80; b < 0x100; ++b) pair->second.add(static_cast<uint8_t>(b));
  return std::make_shared<const RequiredPair>(*pair);
}

int RequiredPair::last(const char* str, int end, int pos) const {
  const auto* s = reinterpret_cast<const unsigned char*>(str);
  if (end > pos && at_end && first.has(s[end - 1])) return end - 1;
  for (int i = end - 2; i >= pos; --i) {
    if (first.has(s[i]) && second.has(s[i + 1])) return i;
  }
  return -1;
}

bool MatchEnd::allows(const char* str, int end) const {
  if (length == 0) return true;
  const auto* s = reinterpret_cast<const unsigned char*>(str);
  // Whether the bytes before `at` are as the sets need.
  const auto fits = [&](int at) {
    int q = at;
    for (int k = 0; k < length; ++k) {
      if ((blanks >> k) & 1u) {
        while (q > 0 && is_blank_byte(static_cast<char>(s[q - 1]))) --q;
      }
      if (q == 0) return false;
      if (s[q - 1] >= 0x80) return true;  // a character beyond ASCII: not read here
      if (!sets[static_cast<size_t>(k)].has(s[q - 1])) return false;
      --q;
    }
    return true;
  };
  if (word.empty()) {
    // $ holds at the end of the text, and before a line feed that ends it.
    return fits(end) || (end > 0 && s[end - 1] == '\n' && fits(end - 1));
  }
  const std::string_view text(str, static_cast<size_t>(end));
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    if (fits(static_cast<int>(at))) return true;
  }
  return false;
}

Prefilter make_prefilter(std::string_view pattern, bool use_words) {
  Prefilter pf;
  Paths paths;
  std::vector<ByteSet> required;
  Words words;
  // Lead words pay off on long patterns, as required words do.
  if (use_words) pf.leads = make_lead_words(pattern);
  if (MatchEnd ends = make_match_end(pattern); ends.length != 0) {
    pf.ends = std::make_shared<const MatchEnd>(std::move(ends));
  }
  PatternReader reader(pattern, use_words);
  bool read = reader.read(paths, required, words);
  // A long pattern whose start says nothing of the bytes there (all of its
  // leading parts optional or zero-width) is read again with its
  // lookaheads, which often tell where it can start after all: trying it at
  // almost every place is costly.
  const auto unread_start = [](const Paths& p) {
    return std::any_of(p.begin(), p.end(), [](const Path& x) { return x.sets.empty(); });
  };
  if (read && use_words && pattern.size() >= kLongLookaheadPattern) {
    Paths again;
    std::vector<ByteSet> required_again;
    Words words_again;
    PatternReader second(pattern, use_words, true);
    if (unread_start(paths) && second.read(again, required_again, words_again) && !again.empty() &&
        !unread_start(again)) {
      paths = std::move(again);
    }
  }
  // Two bytes side by side pay off where nothing tells where a match
  // starts (a look-ahead that scans the rest of the line, say); elsewhere
  // the place of the pair is looked for in vain too often.
  if (!read || paths.empty()) {
    pf.pair = make_required_pair(pattern);
    pf.active = pf.leads != nullptr || pf.pair != nullptr || pf.match_end().length != 0;
    pf.any_start = true;
    return pf;
  }
  if (use_words && words && !words->empty() && words->size() <= kMaxWords) {
    // A word of one byte says no more than the required bytes.
    bool useful = false;
    for (const std::string& w : *words) useful = useful || w.size() >= 2;
    if (useful) pf.words = std::move(*words);
  }
  // The narrowest few requirements that say anything.
  std::erase_if(required, [](const ByteSet& r) { return r == all_bytes() || r == ByteSet{}; });
  std::stable_sort(required.begin(), required.end(),
                   [](const ByteSet& a, const ByteSet& b) { return count(a) < count(b); });
  required.erase(std::unique(required.begin(), required.end()), required.end());
  if (required.size() > kMaxRequired) required.resize(kMaxRequired);
  pf.required = std::move(required);
  close_all(paths);
  bool simple = true;
  bool anywhere = false;
  for (const Path& p : paths) {
    if (p.sets.empty() && p.before.any) anywhere = true;  // may match anywhere
    if (p.sets.empty()) pf.nullable = true;
    if (p.sets.size() > 1 || !p.before.any || p.stars != 0) simple = false;
  }
  // The possible first bytes: those of leading runs and of the first fixed
  // byte.
  ByteSet first;
  for (const Path& p : paths) {
    for (size_t k = 0; k < p.sets.size(); ++k) {
      first.merge(p.sets[k]);
      if (!p.star(k)) break;
    }
  }
  if (anywhere || (!pf.nullable && simple && first == all_bytes())) {
    // Only the requirements narrow anything.
    // (Words alone do not make a filter: trying such a pattern place by
    // place costs more than they save.)
    pf.pair = make_required_pair(pattern);
    pf.active = !pf.required.empty() || pf.leads != nullptr || pf.pair != nullptr || pf.match_end().length != 0;
    pf.any_start = true;
    return pf;
  }
  pf.active = true;
  pf.first = first;
  if (simple) return pf;  // the first byte alone decides
  pf.second_needed = true;
  for (const Path& p : paths) {
    if (p.sets.size() < 2 || (p.stars & 3u) != 0) {
      pf.second_needed = false;
      break;
    }
    pf.second.merge(p.sets[1]);
  }
  const auto index_of = [&pf](const ByteSet& set) {
    auto it = std::find(pf.path_sets.begin(), pf.path_sets.end(), set);
    if (it == pf.path_sets.end()) it = pf.path_sets.insert(it, set);
    return static_cast<uint16_t>(it - pf.path_sets.begin());
  };
  for (const Path& p : paths) {
    PrefilterPath fp;
    fp.length = static_cast<uint8_t>(p.sets.size());
    fp.stars = p.stars;
    for (size_t k = 0; k < p.sets.size(); ++k) fp.sets[k] = index_of(p.sets[k]);
    fp.any = p.before.any;
    fp.at_start = p.before.at_start;
    fp.at_g = p.before.at_g;
    if (!fp.any) fp.prev = index_of(p.before.prev);
    pf.paths.push_back(fp);
  }
  // (More distinct sets than an index holds: the first byte alone decides.)
  if (pf.path_sets.size() > UINT16_MAX) {
    pf.paths.clear();
    pf.path_sets.clear();
  }
  pf.paths.shrink_to_fit();
  pf.path_sets.shrink_to_fit();
  return pf;
}

namespace {

// Oniguruma's UTF-8 character lengths by lead byte, so that positions are
// visited as its searches visit them.
const std::array<uint8_t, 256>& char_lengths() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
      const OnigUChar c = static_cast<OnigUChar>(b);
      t[static_cast<size_t>(b)] = static_cast<uint8_t>(std::max(1, ONIGENC_MBC_ENC_LEN(ONIG_ENCODING_UTF8, &c)));
    }
    return t;
  }();
  return table;
}

}  // namespace

int char_length(unsigned char lead) { return char_lengths()[lead]; }

bool is_blank_byte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool may_be_boundary(const char* str, int end, int pos) {
  // 0: not a word byte, 1: a word byte, 2: unknown (beyond ASCII).
  auto kind = [&](int at) {
    if (at < 0 || at >= end) return 0;
    const auto c = static_cast<unsigned char>(str[at]);
    if (c >= 0x80) return 2;
    return (std::isalnum(c) != 0 || c == '_') ? 1 : 0;
  };
  const int before = kind(pos - 1);
  const int after = kind(pos);
  return before == 2 || after == 2 || before != after;
}

int Prefilter::bound(const char* str, int end, int pos) const {
  const auto* s = reinterpret_cast<const unsigned char*>(str);
  if (!match_end().allows(str, end)) return -1;
  int last = end;
  for (const ByteSet& r : required) {
    int q = end - 1;
    while (q >= pos && !r.has(s[q])) --q;
    if (q < pos) return -1;
    last = std::min(last, q);
  }
  if (pair != nullptr) {
    const int q = pair->last(str, end, pos);
    if (q < 0) return -1;
    last = std::min(last, q);
  }
  if (!words.empty()) last = std::min(last, words_bound(std::string_view(str, static_cast<size_t>(end)), pos));
  if (leads != nullptr && last >= pos) last = leads->last(s, end, pos, last);
  return last;
}

int Prefilter::words_bound(std::string_view text, int pos, const ByteSet* present) const {
  int q = -1;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const int size = static_cast<int>(text.size());
  for (const std::string& w : words) {
    const auto* wb = reinterpret_cast<const unsigned char*>(w.data());
    const int n = static_cast<int>(w.size());
    if (present != nullptr) {
      bool all = true;
      for (int k = 0; k < n && all; ++k) all = present->has(wb[k]);
      if (!all) continue;
    }
    // From the end, down to the best place found so far.
    for (int at = size - n; at > q && at >= pos; --at) {
      if (s[at] == wb[0] && std::memcmp(s + at, wb, static_cast<size_t>(n)) == 0) {
        q = at;
        break;
      }
    }
  }
  return q >= pos ? q : -1;
}

bool Prefilter::start_allowed(const char* str, int end, int pos, int g_pos) const {
  const auto* s = reinterpret_cast<const unsigned char*>(str);
  if (!any_start && !nullable && (pos >= end || !first.has(s[pos]))) return false;
  if (leads != nullptr && (pos >= end || !leads->first.has(s[pos]) || !leads->at(s, end, pos))) return false;
  if (any_start || paths.empty()) return true;
  for (const PrefilterPath& path : paths) {
    if (!path.any && !((path.at_start && pos == 0) || (path.at_g && pos == g_pos) ||
                       (pos > 0 && path_sets[path.prev].has(s[pos - 1])))) {
      continue;
    }
    bool ok = true;
    int i = pos;
    for (int k = 0; k < path.length && ok; ++k) {
      const ByteSet& set = path_sets[path.sets[static_cast<size_t>(k)]];
      if ((path.stars >> k) & 1u) {
        while (i < end && set.has(s[i])) ++i;
      } else if (i < end && set.has(s[i])) {
        ++i;
      } else {
        ok = false;
      }
    }
    if (ok) return true;
  }
  return false;
}

bool Prefilter::allows(const char* str, int end, int pos, int g_pos) const {
  return bound(str, end, pos) >= pos && start_allowed(str, end, pos, g_pos);
}

int Prefilter::next(const char* str, int end, int pos, int g_pos, int last) const {
  const auto* s = reinterpret_cast<const unsigned char*>(str);
  const auto& lengths = char_lengths();
  int p = pos;
  if (leads != nullptr) {
    const int stop = std::min(last, end - 1);
    while (p <= stop) {
      if (leads->first.has(s[p]) && start_allowed(str, end, p, g_pos)) return p;
      p += s[p] < 0x80 ? 1 : lengths[s[p]];
    }
    return -1;
  }
  if (any_start) return pos <= last ? pos : -1;
  if (!nullable && paths.empty()) {
    const int stop = std::min(last, end - 1);
    while (p <= stop && !first.has(s[p])) p += s[p] < 0x80 ? 1 : lengths[s[p]];
    return p <= stop ? p : -1;
  }
  if (!nullable) {
    const int stop = std::min(last, end - 1);
    while (p <= stop) {
      if (first.has(s[p]) && (!second_needed || (p + 1 < end && second.has(s[p + 1]))) &&
          start_allowed(str, end, p, g_pos)) {
        return p;
      }
      p += s[p] < 0x80 ? 1 : lengths[s[p]];
    }
    return -1;
  }
  while (p <= last) {
    if (start_allowed(str, end, p, g_pos)) return p;
    if (p >= end) break;
    p += s[p] < 0x80 ? 1 : lengths[s[p]];
  }
  return -1;
}

int Prefilter::bound(const LineBytes& line, int end, int pos) const {
  int last = end;
  const auto* s = reinterpret_cast<const unsigned char*>(line.text.data());
  for (const ByteSet& r : required) {
    int q = -1;
    int held = 0;
    for (int w = 0; w < 4 && held <= 4; ++w) {
      for (uint64_t bits = r.w[w] & line.present.w[w]; bits != 0 && held <= 4; bits &= bits - 1) ++held;
    }
    if (held == 0) return -1;
    if (held <= 4) {
      for (int w = 0; w < 4; ++w) {
        uint64_t bits = r.w[w] & line.present.w[w];
        while (bits != 0) {
          const int b = w * 64 + __builtin_ctzll(bits);
          q = std::max(q, line.last[static_cast<size_t>(b)]);
          bits &= bits - 1;
        }
      }
    } else {
      // Many of the bytes occur: one is likely near the end.
      q = static_cast<int>(line.text.size()) - 1;
      while (q >= 0 && !r.has(s[q])) --q;
    }
    if (q < pos) return -1;
    last = std::min(last, q);
  }
  if (pair != nullptr) {
    bool held = false;
    for (int w = 0; w < 4; ++w) held = held || (pair->first.w[w] & line.present.w[w]) != 0;
    const int q = held ? pair->last(line.text.data(), static_cast<int>(line.text.size()), pos) : -1;
    if (q < 0) return -1;
    last = std::min(last, q);
  }
  if (!words.empty()) {
    const int w = words_bound(line.text, pos, &line.present);
    if (w < 0) return -1;
    last = std::min(last, w);
  }
  if (leads != nullptr) {
    last = leads->last(s, static_cast<int>(line.text.size()), pos, last);
    if (last < 0) return -1;
  }
  return last;
}

int Prefilter::find(const char* str, int end, int pos, int g_pos) const {
  const int last = bound(str, end, pos);
  if (last < pos) return -1;
  return next(str, end, pos, g_pos, last);
}

PrefilterProbe probe_prefilter(std::string_view pattern, std::string_view text) {
  PrefilterProbe probe;
  regex_t* re = compile_regex(pattern);
  if (re == nullptr) return probe;
  probe.compiled = true;
  Prefilter pf = make_prefilter(pattern);
  probe.active = pf.active;
  const int end = static_cast<int>(text.size());
  OnigRegion* region = onig_region_new();
  const auto* s = reinterpret_cast<const OnigUChar*>(text.data());
  for (int p = 0; p <= end; ++p) {
    if (onig_match(re, s, s + end, s + p, region, ONIG_OPTION_NONE) < 0 || !pf.active) continue;
    if (pf.find(text.data(), end, p, p) != p || !pf.allows(text.data(), end, p, p)) probe.missed.push_back(p);
  }
  probe.boundary_lead = leads_with_boundary(pattern);
  for (int p = 0; p <= end; ++p) {
    if (probe.boundary_lead && !may_be_boundary(text.data(), end, p) &&
        onig_match(re, s, s + end, s + p, region, ONIG_OPTION_NONE) >= 0) {
      probe.boundary_missed.push_back(p);
    }
  }
  probe.blank_lead = leads_with_blank_run(pattern);
  for (int p = 1; p <= end; ++p) {
    const char before = text[static_cast<size_t>(p - 1)];
    if (before != ' ' && (before < '\t' || before > '\r')) continue;
    if (onig_match(re, s, s + end, s + p, region, ONIG_OPTION_NONE) >= 0 &&
        onig_match(re, s, s + end, s + p - 1, region, ONIG_OPTION_NONE) < 0) {
      probe.blank_missed.push_back(p);
    }
  }
  onig_region_free(region, 1);
  onig_free(re);
  probe.first_allowed = pf.active ? pf.find(text.data(), end, 0, 0) : 0;
  return probe;
}

std::vector<std::pair<size_t, int>> prefilter_misses(std::string_view pattern, const std::vector<std::string>& lines) {
  std::vector<std::pair<size_t, int>> misses;
  regex_t* re = compile_regex(pattern);
  if (re == nullptr) return misses;
  const Prefilter pf = make_prefilter(pattern, words_worth_it(pattern));
  const bool blank_lead = leads_with_blank_run(pattern);
  const bool boundary_lead = leads_with_boundary(pattern);
  OnigRegion* region = onig_region_new();
  for (size_t index = 0; index < lines.size(); ++index) {
    const char* str = lines[index].data();
    const int end = static_cast<int>(lines[index].size());
    for (int from = 0; from <= end;) {
      const int at = regex_search(re, str, end, from, end, region, ONIG_OPTION_NONE);
      if (at < 0) break;
      const bool ruled_out = (pf.active && !pf.allows(str, end, at, from)) ||
                             (boundary_lead && !may_be_boundary(str, end, at)) ||
                             (blank_lead && at > from && is_blank_byte(str[at - 1]));
      if (ruled_out) misses.emplace_back(index, at);
      if (at >= end) break;
      from = at + char_length(static_cast<unsigned char>(str[at]));
    }
  }
  onig_region_free(region, 1);
  onig_free(re);
  return misses;
}

}  // namespace platform::textmate
