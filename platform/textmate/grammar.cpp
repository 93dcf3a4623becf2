// Loading grammars from JSON, compiling their patterns and expanding includes.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <mutex>
#include <unordered_set>

#include "platform/json/json.h"
#include "platform/textmate/internal.h"

namespace platform::textmate {

// ---- Regular expressions ------------------------------------------------------

namespace {

// Carries the retry limits that make Oniguruma give up on a pattern that backtracks without end.
// The functions below keep it in a thread_local variable, so each thread sets the limits up once
// per function rather than on every search, and the destructor frees the parameter when the thread
// ends.
struct MatchParam {
  OnigMatchParam* param = nullptr;
  MatchParam() {
    param = onig_new_match_param();
    onig_initialize_match_param(param);
    onig_set_retry_limit_in_match_of_match_param(param, kRetryLimitInMatch);
    onig_set_retry_limit_in_search_of_match_param(param, kRetryLimitInSearch);
  }
  ~MatchParam() { onig_free_match_param(param); }
};

}  // namespace

namespace {
std::atomic<bool> reference_mode{false};
}  // namespace

void set_reference_parsing(bool on) { reference_mode.store(on); }
bool reference_parsing() { return reference_mode.load(); }

// Must run before anything is compiled. call_once makes racing threads wait until the set-up is
// complete, and later calls cost next to nothing, so each compiling path can simply call it first.
void ensure_oniguruma() {
  static std::once_flag once;
  std::call_once(once, [] {
    OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
    onig_initialize(encodings, 1);
  });
}

namespace {

// Lines are searched one at a time, so the end of a searched string is the
// end of a line: \z, the end of the whole text, can never be reached there
// (the text ends after its last line, where nothing is left to colour).
std::string without_text_end(std::string_view source) {
  // Turns \z into (?!), a look-ahead that always fails, so a\z|b becomes a(?!)|b and only the
  // second alternative can still match. Inside a character class the text stays as it is, because
  // a group written there would be read as class members.
  std::string out;
  out.reserve(source.size());
  int class_depth = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (c == '\\' && i + 1 < source.size()) {
      if (source[i + 1] == 'z' && class_depth == 0) {
        out += "(?!)";
      } else {
        // Escapes are copied as pairs, so in \\z the second backslash is used up with the first
        // and the z stays an ordinary letter.
        out += source.substr(i, 2);
      }
      ++i;
      continue;
    }
    if (c == '[') ++class_depth;
    if (c == ']' && class_depth > 0) --class_depth;
    out.push_back(c);
  }
  return out;
}

// Whether some group of the pattern turns ignoring case on (and none
// turns on free spacing, whose comments are not read here).
bool ignores_case_only(std::string_view s) {
  // Reads the option letters right after each "(?". In (?mi) the i is found after the m; in (?-i)
  // the minus sign ends the reading at once, so switching the option off does not count. One x
  // anywhere ends the search with false.
  bool icase = false;
  for (size_t i = s.find("(?"); i != std::string_view::npos; i = s.find("(?", i + 2)) {
    for (size_t j = i + 2; j < s.size() && std::string_view("imsx").find(s[j]) != std::string_view::npos; ++j) {
      if (s[j] == 'x') return false;
      icase = icase || s[j] == 'i';
    }
  }
  return icase;
}

// The end of the character class that opens at `i` (just past its "]") when
// every character that ignoring case could add to it is in it already: its
// members are \w, \d, \s, their complements and ASCII characters that are
// no letters (0: another class, or one that may hold letters).
size_t case_closed_class_end(std::string_view s, size_t i) {
  // For [-\w] at 0: the minus is taken as a single character, \w follows, and the "]" at 4 gives
  // the result 5. Any doubt gives 0, which merely leaves the class as written, so a new case
  // should return 0 unless it is certain that no letter can get in.
  size_t j = i + 1;
  if (j < s.size() && s[j] == '^') ++j;
  const auto no_letter = [](unsigned char c) { return c < 0x80 && std::isalpha(c) == 0; };
  int last = -1;  // the previous single character, for a range
  for (bool first = true; j < s.size(); first = false) {
    const auto c = static_cast<unsigned char>(s[j]);
    // A "]" directly after "[" or "[^" is a member of the class, not its end; `first` is true for
    // that one position only.
    if (c == ']' && !first) return j + 1;
    // Nested classes and intersections (&&) are not worked out here.
    if (c == '[' || (c == '&' && j + 1 < s.size() && s[j + 1] == '&')) return 0;
    if (c == '\\') {
      if (j + 1 >= s.size()) return 0;
      const auto e = static_cast<unsigned char>(s[j + 1]);
      if (std::string_view("wWdDsS").find(static_cast<char>(e)) != std::string_view::npos) {
        last = -1;
      } else if (no_letter(e) && std::isdigit(e) == 0) {
        last = e;
      } else {
        return 0;
      }
      j += 2;
      continue;
    }
    if (c == '-' && last >= 0 && j + 1 < s.size() && s[j + 1] != ']') {
      // A range: between two characters that are no letters, and holding
      // none.
      const auto hi = static_cast<unsigned char>(s[j + 1]);
      // The last test refuses a range that could reach into the letters: !-/ passes because "/"
      // lies below "A", and {-~ passes because "{" lies above "z", but +-_ would take in A to Z.
      // It is cautious, so a range lying wholly between "Z" and "a" is refused too.
      if (hi == '\\' || hi == '[' || !no_letter(hi) || hi < last || (last <= 'z' && hi >= 'A')) return 0;
      last = -1;
      j += 2;
      continue;
    }
    if (!no_letter(c)) return 0;
    last = c;
    ++j;
  }
  return 0;
}

// Ignoring case is costly to compile into a class such as [-\w]: the class
// is widened by every case variant of its members. Where a look-around holds
// one class and nothing else, and no case variant can widen the class, the
// class is taken as it is, which matches the same.
std::string with_case_free_lookarounds(std::string_view s) {
  // For example (?i)(?<![-\w])end becomes (?i)(?<!(?-i:[-\w]))end. The option is switched off
  // inside the look-around alone, so the word after it still ignores case.
  std::string out;
  out.reserve(s.size() + 16);
  int class_depth = 0;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '\\') {
      // An escape is copied whole, so that an escaped bracket or parenthesis is not taken for the
      // start of a class or look-around. substr stops at the end of the text, which covers a lone
      // backslash there.
      out.append(s.substr(i, 2));
      i += 2;
      continue;
    }
    if (c == '[') {
      // (A "]" first in a class is one of its members.)
      ++class_depth;
      out.push_back(c);
      ++i;
      if (i < s.size() && s[i] == '^') out.push_back(s[i++]);
      if (i < s.size() && s[i] == ']') out.push_back(s[i++]);
      continue;
    }
    if (class_depth > 0) {
      if (c == ']') --class_depth;
      out.push_back(c);
      ++i;
      continue;
    }
    size_t open = 0;
    for (std::string_view look : {"(?<!", "(?<=", "(?!", "(?="}) {
      if (s.substr(i).starts_with(look)) open = look.size();
    }
    if (open != 0 && i + open < s.size() && s[i + open] == '[') {
      const size_t end = case_closed_class_end(s, i + open);
      // The class must be followed at once by the closing parenthesis. A quantifier or more text
      // after it means that the look-around holds more than one class, and it is then copied
      // unchanged.
      if (end != 0 && end < s.size() && s[end] == ')') {
        out.append(s.substr(i, open));
        out += "(?-i:";
        out.append(s.substr(i + open, end - i - open));
        out += ")";
        // `end` is the place of the look-around's own ")", which the next turn of the loop copies
        // like any other character.
        i = end;
        continue;
      }
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

// The pattern for a text searched line by line.
std::string line_form(std::string_view pattern) {
  return pattern.find("\\z") == std::string_view::npos ? std::string(pattern) : without_text_end(pattern);
}

}  // namespace

// The text that is really compiled. Oniguruma and the small programs are both built from this
// form, so the two ways of matching work on the same pattern; a new rewriting step belongs here
// rather than in one of the callers.
std::string compiled_form(std::string_view pattern) {
  std::string source = line_form(pattern);
  return ignores_case_only(source) ? with_case_free_lookarounds(source) : source;
}

namespace {

// Returns null for a pattern Oniguruma refuses; otherwise the caller owns the result and must call
// onig_free. ONIG_OPTION_CAPTURE_GROUP keeps plain groups capturing even beside named ones;
// without it the numbers by which grammars list their captures would shift.
regex_t* compile_as_written(std::string_view source) {
  regex_t* re = nullptr;
  OnigErrorInfo info;
  const auto* begin = reinterpret_cast<const OnigUChar*>(source.data());
  const int r = onig_new(&re, begin, begin + source.size(), ONIG_OPTION_CAPTURE_GROUP, ONIG_ENCODING_UTF8,
                         ONIG_SYNTAX_DEFAULT, &info);
  return r == ONIG_NORMAL ? re : nullptr;
}

regex_t* compile_now(std::string_view pattern) { return compile_as_written(compiled_form(pattern)); }

}  // namespace

// Returns a small program only if Oniguruma accepts the same text. The compiled regex serves as
// that test alone and is freed at once. Without the test, a pattern that cannot compile, and so
// matches nothing through Regex::get, could start to match through its small program.
SmallProgramPtr small_matchable_program(std::string_view pattern) {
  const std::string form = compiled_form(pattern);
  SmallProgramPtr program = make_small_program(form);
  if (program == nullptr) return nullptr;
  ensure_oniguruma();
  regex_t* re = compile_as_written(form);
  if (re == nullptr) return nullptr;
  onig_free(re);
  return program;
}

// Oniguruma compiles patterns on several threads at once once it is set up.
regex_t* compile_regex(std::string_view source) {
  ensure_oniguruma();
  return compile_now(source);
}

// The slot owns the installed regex, so pointers handed out by get() are valid only as long as the
// slot lives.
CompileSlot::~CompileSlot() {
  if (regex_t* re = re_.load()) onig_free(re);
}

// done_ is kept apart from re_ because null is a valid result: a pattern that does not compile is
// remembered as such and not compiled again on each call.
regex_t* CompileSlot::get(std::string_view source) const {
  if (done_.load(std::memory_order_acquire)) return re_.load(std::memory_order_acquire);
  // Compiled without a lock: a thread never waits for another's
  // compilation (such as the low-priority one preparing grammars ahead).
  // Two threads that need the same pattern at once may both compile it; the
  // first to finish keeps its result.
  regex_t* mine = compile_regex(source);
  // One mutex serves all slots. That is cheap, since it is held only for the check and two stores,
  // never while compiling.
  static std::mutex install;
  std::lock_guard lock(install);
  // Another thread may have finished in the meantime. Its regex may already be in use, so it
  // stays, and this thread's copy is the one to free.
  if (done_.load(std::memory_order_acquire)) {
    if (mine != nullptr) onig_free(mine);
    return re_.load(std::memory_order_acquire);
  }
  // The pointer must be stored before done_ is set: a reader that sees done_ does not look again,
  // and in the other order it could take the empty pointer for a failed compilation.
  re_.store(mine, std::memory_order_release);
  done_.store(true, std::memory_order_release);
  return mine;
}

// All places are byte offsets from `str`. Returns where the match starts, or -1 for every negative
// result, so a search stopped by the retry limit looks the same as one that found nothing.
int regex_search(regex_t* re, const char* str, int end, int start, int range, OnigRegion* region,
                 OnigOptionType options) {
  thread_local MatchParam mp;
  const auto* s = reinterpret_cast<const OnigUChar*>(str);
  int r = onig_search_with_param(re, s, s + end, s + start, s + range, region, options, mp.param);
  return r >= 0 ? r : -1;
}

// Returns the length of the match at `at`, or Oniguruma's own negative code, so that a caller can
// tell a plain mismatch from an error such as a reached retry limit.
int regex_match_status(regex_t* re, const char* str, int end, int at, OnigRegion* region, OnigOptionType options) {
  thread_local MatchParam mp;
  const auto* s = reinterpret_cast<const OnigUChar*>(str);
  int r = onig_match_with_param(re, s, s + end, s + at, region, options, mp.param);
  return r;
}

// Unlike regex_match_status, success gives back the place `at` itself and not the length, and
// every failure becomes -1.
int regex_match_at(regex_t* re, const char* str, int end, int at, OnigRegion* region, OnigOptionType options) {
  thread_local MatchParam mp;
  const auto* s = reinterpret_cast<const OnigUChar*>(str);
  int r = onig_match_with_param(re, s, s + end, s + at, region, options, mp.param);
  return r >= 0 ? at : -1;
}

namespace {

// Reads the alternatives of a pattern (or of a group, up to its closing
// parenthesis) and tells whether each starts with ^, \A or \G.
struct AnchorScan {
  std::string_view s;
  size_t i = 0;
  // Set by ^ and by \A alike; `g` is set by \G. Both may be left set by a pattern that turns out
  // not to be anchored, so they mean something only when the whole scan returned true.
  bool caret = false;
  bool g = false;

  // Skips one element (escape, class, group or character) starting at i.
  void skip_element() {
    // A quantifier counts as an element of its own, so a* takes two calls. An unclosed class or
    // group, or a backslash at the very end, can carry i to the end of the text or past it, which
    // is why callers test i against the size before reading.
    char c = s[i];
    if (c == '\\') {
      i = std::min(s.size(), i + 2);
    } else if (c == '[') {
      int depth = 0;
      while (i < s.size()) {
        if (s[i] == '\\') {
          i += 2;
          continue;
        }
        if (s[i] == '[') ++depth;
        if (s[i] == ']' && --depth == 0) {
          ++i;
          return;
        }
        ++i;
      }
    } else if (c == '(') {
      int depth = 0;
      while (i < s.size()) {
        if (s[i] == '\\') {
          i += 2;
          continue;
        }
        // A class inside the group is skipped as a whole, so the ")" in ([)]) does not close the
        // group.
        if (s[i] == '[') {
          skip_element();
          continue;
        }
        if (s[i] == '(') ++depth;
        if (s[i] == ')' && --depth == 0) {
          ++i;
          return;
        }
        ++i;
      }
    } else {
      ++i;
    }
  }

  // True when the element at i anchors the start; advances past it.
  bool anchored_element() {
    if (i >= s.size()) return false;
    if (s[i] == '^') {
      caret = true;
      ++i;
      return true;
    }
    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'G' || s[i + 1] == 'A')) {
      (s[i + 1] == 'G' ? g : caret) = true;
      i += 2;
      return true;
    }
    if (s[i] != '(') return false;
    size_t open = i;
    size_t inner = i + 1;
    if (s.compare(inner, 2, "?:") == 0) {
      inner += 2;
    } else if (s.compare(inner, 2, "?<") == 0 && inner + 2 < s.size() && s[inner + 2] != '=' && s[inner + 2] != '!') {
      size_t close = s.find('>', inner);
      if (close == std::string_view::npos) return false;
      inner = close + 1;
    } else if (inner < s.size() && s[inner] == '?') {
      return false;  // look-arounds, options and other special groups
    }
    i = inner;
    bool all = alternatives(true);
    // After a false result i may still stand inside the group. This does no harm: one unanchored
    // element makes every enclosing alternatives() return false, whatever the rest of the scan
    // finds.
    if (!all || i >= s.size() || s[i] != ')') return false;
    ++i;
    // A group that may be skipped does not hold the match to its anchor: (^a)?b can match b
    // anywhere. A "+" is accepted because the group must then match at least once.
    if (i < s.size() && (s[i] == '?' || s[i] == '*' || s[i] == '{')) return false;
    (void)open;
    return true;
  }

  // Every alternative up to the end (or the closing parenthesis when
  // `in_group`) starts anchored.
  bool alternatives(bool in_group) {
    // ^a|\Gb gives true with both flags set, and ^a|b gives false. An empty alternative, as at the
    // end of ^a|, counts as unanchored. The scan goes on after a false so that i still moves over
    // the remaining alternatives.
    bool all = true;
    while (true) {
      if (!anchored_element()) all = false;
      while (i < s.size() && s[i] != '|' && !(in_group && s[i] == ')')) skip_element();
      if (i < s.size() && s[i] == '|') {
        ++i;
        continue;
      }
      return all;
    }
  }
};

// Walks the group structure of a pattern: hands every "(", ")" and "|"
// outside escapes and character classes, with its place, to `on`, and stops
// when `on` returns false. Returns whether the walk reached the end.
template <class F>
bool walk_groups(std::string_view s, F&& on) {
  for (size_t j = 0; j < s.size(); ++j) {
    const char c = s[j];
    if (c == '\\') {
      ++j;
    } else if (c == '[') {
      AnchorScan scan{s};
      scan.i = j;
      scan.skip_element();
      // One step back, because the loop's own ++j then lands on the first character after the
      // class.
      j = scan.i - 1;
    } else if ((c == '(' || c == ')' || c == '|') && !on(c, j)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool leads_with_blank_run(std::string_view s) {
  // Nothing may see where the match started or what a group holds.
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != '\\') continue;
    const char c = s[i + 1];
    if ((c >= '1' && c <= '9') || c == 'k' || c == 'K' || c == 'G') return false;
    // Skips the escaped character, so that an escaped backslash followed by 1 is not read as a
    // back-reference.
    ++i;
  }
  if (s.find("(?(") != std::string_view::npos) return false;
  // Opening groups, then \s*+.
  size_t i = 0;
  int leading = 0;
  while (i < s.size() && s[i] == '(') {
    // Steps into plain, (?: and named groups, counting them in `leading`. Look-arounds and option
    // groups stop the loop, and the test for \s*+ then fails on them.
    if (s.compare(i, 3, "(?:") == 0) {
      i += 3;
    } else if (i + 1 < s.size() && s[i + 1] != '?') {
      i += 1;
    } else if (s.compare(i, 3, "(?<") == 0 && i + 3 < s.size() && s[i + 3] != '=' && s[i + 3] != '!') {
      const size_t close = s.find('>', i + 3);
      if (close == std::string_view::npos) return false;
      i = close + 1;
    } else {
      break;
    }
    ++leading;
  }
  if (s.compare(i, 4, "\\s*+") != 0) return false;
  // No alternative at the top or at the level of an opening group while it
  // is open, and no opening group optional or repeated.
  std::vector<bool> open(static_cast<size_t>(leading) + 1, true);
  int depth = 0;
  const bool plain = walk_groups(s, [&](char c, size_t j) {
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth >= 1 && depth <= leading && open[static_cast<size_t>(depth)]) {
        open[static_cast<size_t>(depth)] = false;
        const char n = j + 1 < s.size() ? s[j + 1] : '\0';
        if (n == '?' || n == '*' || n == '+' || n == '{') return false;
      }
      --depth;
    } else if (depth <= 0 || (depth <= leading && open[static_cast<size_t>(depth)])) {
      return false;  // an alternative where it is not allowed
    }
    return true;
  });
  return plain && depth == 0;
}

// True when every match must begin at a \b, with nothing before it but look-aheads. \b(if|else)
// and (?=x)\bx qualify; \bfoo|bar does not, since its second alternative starts without the
// boundary.
bool leads_with_boundary(std::string_view s) {
  size_t i = 0;
  while (s.compare(i, 3, "(?=") == 0 || s.compare(i, 3, "(?!") == 0) {
    AnchorScan scan{s};
    scan.i = i;
    scan.skip_element();
    i = scan.i;
    // A look-ahead with a quantifier is not a plain leading condition, so the pattern is turned
    // down.
    if (i < s.size() && (s[i] == '?' || s[i] == '*' || s[i] == '+' || s[i] == '{')) return false;
  }
  if (s.compare(i, 2, "\\b") != 0) return false;
  int depth = 0;
  const bool plain = walk_groups(s, [&](char c, size_t) {
    if (c == '(') ++depth;
    else if (c == ')') --depth;
    else if (depth <= 0) return false;  // an alternative at the top
    return true;
  });
  return plain && depth == 0;
}

namespace {

// Patterns with this many groups or more are costly to try at any place,
// and so are long ones unless they are mostly a list of words.
constexpr size_t kHeavyGroups = 16;
constexpr size_t kLongPattern = 200;
constexpr size_t kWordListPercent = 85;

// An estimate over the raw text: every "(" counts, even an escaped one. With 300 bytes the limit
// is 255 word characters and bars: 240 give 24000 < 25500, which is heavy, while 260 give 26000,
// which is not. Sixteen groups are heavy at any length.
bool is_heavy(std::string_view source) {
  size_t groups = 0;
  size_t wordish = 0;
  for (char ch : source) {
    if (ch == '(') ++groups;
    if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '|') ++wordish;
  }
  if (groups >= kHeavyGroups) return true;
  return source.size() > kLongPattern && wordish * 100 < source.size() * kWordListPercent;
}

}  // namespace

// Copies the pattern into a buffer of its own, because source_ and the source texts given out are
// views. The facts are worked out here once, from the pattern as written and not from its compiled
// form.
Regex::Regex(std::string source) : owned_(std::make_unique<char[]>(source.size())) {
  std::copy(source.begin(), source.end(), owned_.get());
  source_ = std::string_view(owned_.get(), source.size());
  heavy_ = is_heavy(source_);
  blank_lead_ = leads_with_blank_run(source_);
  boundary_lead_ = leads_with_boundary(source_);
  AnchorScan scan{source_};
  start_anchored_ = !source_.empty() && scan.alternatives(false) && scan.i >= source_.size();
  // The flags of the scan count only if all alternatives are anchored: ^a|b sets scan.caret, yet
  // it can match in the middle of a line.
  anchor_caret_ = start_anchored_ && scan.caret;
  anchor_g_ = start_anchored_ && scan.g;
  // Walks the escapes in pairs, so an escaped backslash before G, A or a digit sets nothing. Only
  // the numbered references \1 to \9 count as back-references here.
  for (size_t i = 0; i + 1 < source_.size(); ++i) {
    if (source_[i] != '\\') continue;
    char c = source_[i + 1];
    if (c >= '1' && c <= '9') has_back_references_ = true;
    if (c == 'G') has_g_ = true;
    if (c == 'A') has_a_ = true;
    ++i;
  }
}

// Takes the facts as bits instead of scanning the pattern, and keeps views of all three texts
// without copying them. Their storage must therefore outlive the Regex.
Regex::Regex(std::string_view source, uint16_t facts, std::string_view encoded, std::string_view small)
    : source_(source), small_encoded_(small), encoded_(encoded) {
  has_back_references_ = (facts & kBackReferences) != 0;
  has_g_ = (facts & kGAnchor) != 0;
  has_a_ = (facts & kAAnchor) != 0;
  start_anchored_ = (facts & kStartAnchored) != 0;
  anchor_caret_ = (facts & kAnchorCaret) != 0;
  anchor_g_ = (facts & kAnchorG) != 0;
  heavy_ = (facts & kHeavy) != 0;
  blank_lead_ = (facts & kBlankLead) != 0;
  boundary_lead_ = (facts & kBoundaryLead) != 0;
  small_flag_ = (facts & kSmall) != 0;
}

// The inverse of the constructor that takes facts: a new fact has to be added in both places, or
// it is lost when a pattern is written out and read back.
uint16_t Regex::facts() const {
  uint16_t f = 0;
  auto set = [&f](bool on, Fact fact) {
    if (on) f = static_cast<uint16_t>(f | fact);
  };
  set(has_back_references_, kBackReferences);
  set(has_g_, kGAnchor);
  set(has_a_, kAAnchor);
  set(start_anchored_, kStartAnchored);
  set(anchor_caret_, kAnchorCaret);
  set(anchor_g_, kAnchorG);
  set(heavy_, kHeavy);
  set(blank_lead_, kBlankLead);
  set(boundary_lead_, kBoundaryLead);
  set(small_flag_, kSmall);
  return f;
}

Regex::~Regex() = default;

// Does ahead of time the compiling that at_place would otherwise do in the middle of a line.
// prefilter() has to come first, since it creates analysis_. With a dispatch the whole pattern is
// not compiled here; it follows on demand if at_place falls back to it.
void Regex::prepare() const {
  prefilter();
  if (!analysis_->dispatch) {
    get();
    return;
  }
  // The parts tries take (a part split by a second byte is tried only
  // where that byte folds to ASCII letters).
  const KeywordDispatch& d = *analysis_->dispatch;
  // Negative numbers mean that there is no part to try. Several bytes may share one part; its slot
  // compiles it the first time and returns at once after that.
  auto take = [this](int16_t part) {
    if (part >= 0) part_regex(static_cast<size_t>(part));
  };
  take(d.beyond);
  for (size_t b = 0; b < d.bucket.size(); ++b) {
    if (d.split[b] < 0) {
      take(d.bucket[b]);
      continue;
    }
    const KeywordDispatch::Split& split = d.splits[static_cast<size_t>(d.split[b])];
    take(split.beyond);
    for (const int16_t part : split.bucket) take(part);
  }
}

namespace {

// The code point of the UTF-8 character at `at` (0 where the bytes are not
// one).
uint32_t code_point_at(const unsigned char* s, int end, int at) {
  const int length = char_length(s[at]);
  if (length < 2 || at + length > end) return 0;
  // The mask drops the length bits of the first byte. For the two bytes C3 A9 it is 0x1f, which
  // leaves 3; shifted by six and joined with 0x29 this gives 0xE9.
  uint32_t code = s[at] & (0x7f >> length);
  for (int k = 1; k < length; ++k) code = (code << 6) | (s[at + k] & 0x3f);
  return code;
}

}  // namespace

// Picks the regex to try at `pos` from the next one or two bytes. Null means that no match is
// possible there, not that something failed; wherever the bytes cannot settle the choice, the
// whole pattern is returned instead.
regex_t* Regex::at_place(const char* str, int end, int pos) const {
  prefilter();
  if (!analysis_->dispatch) return get();
  const KeywordDispatch& d = *analysis_->dispatch;
  const auto* s = reinterpret_cast<const unsigned char*>(str);
  // The literals before the alternation take one byte each only over ASCII
  // (and a text too short for them holds no match).
  const int at = pos + d.offset;
  if (at > end) return nullptr;
  for (int k = pos; k < at; ++k) {
    if (s[k] >= 0x80) return get();
  }
  int part = -1;
  if (at == end) {
    part = d.beyond;
  } else if (s[at] < 0x80) {
    part = d.bucket[s[at]];
    if (const int split = d.split[s[at]]; split >= 0) {
      const KeywordDispatch::Split& by_next = d.splits[static_cast<size_t>(split)];
      // The second byte narrows the choice. If it begins a character that folds to an ASCII
      // letter, the unsplit part chosen above stays, because the split table looks up ASCII bytes
      // only and would miss that letter.
      const int next = at + 1;
      if (next == end) {
        part = by_next.beyond;
      } else if (s[next] < 0x80) {
        part = by_next.bucket[s[next]];
      } else if (!folds_to_ascii_letter(code_point_at(s, end, next))) {
        part = by_next.beyond;
      }
    }
  } else {
    // Some characters outside ASCII match an ASCII letter when case is ignored, such as the Kelvin
    // sign for k. The buckets know nothing of them, so the whole pattern has to decide.
    if (folds_to_ascii_letter(code_point_at(s, end, at))) return get();
    part = d.beyond;
  }
  if (part < 0) return nullptr;
  regex_t* re = part_regex(static_cast<size_t>(part));
  // A part that does not compile must not pass for "no match here", so the whole pattern takes its
  // place.
  return re != nullptr ? re : get();
}

// Slots and sources share their index. The caller must have run prefilter(), which creates both.
regex_t* Regex::part_regex(size_t index) const {
  return analysis_->parts[index].get(analysis_->dispatch->sources[index]);
}

regex_t* Regex::get() const { return whole_.get(source_); }

// Built on first use, from the encoded form if that can be decoded and otherwise from the pattern.
// Null is remembered as well, and search and match_status then go straight to Oniguruma.
const SmallProgram* Regex::small() const {
  if (!small_flag_) return nullptr;
  std::call_once(small_once_, [this] {
    if (!small_encoded_.empty()) small_ = decode_small_program(small_encoded_);
    if (small_ == nullptr) small_ = make_small_program(compiled_form(source_));
  });
  return small_.get();
}

int Regex::search(const char* str, int end, int start, OnigRegion* region, OnigOptionType options) const {
  if (const SmallProgram* p = small()) {
    const int r = small_search(*p, str, end, start, region, options);
    // Giving up is not a mismatch: the same search is then done again from the same start by
    // Oniguruma. Any other result, "not found" included, is final.
    if (r != kSmallGaveUp) return r;
  }
  regex_t* re = get();
  return re != nullptr ? regex_search(re, str, end, start, end, region, options) : -1;
}

int Regex::match_status(const char* str, int end, int at, OnigRegion* region, OnigOptionType options) const {
  if (const SmallProgram* p = small()) {
    const int r = small_match_status(*p, str, end, at, region, options);
    if (r != kSmallGaveUp) return r;
  }
  regex_t* re = get();
  return re != nullptr ? regex_match_status(re, str, end, at, region, options) : ONIG_MISMATCH;
}

// Fills analysis_ exactly once, for all threads. Methods that read analysis_ call this first, even
// when they have no use for the prefilter itself.
const Prefilter& Regex::prefilter() const {
  std::call_once(prefilter_once_, [this] {
    analysis_ = std::make_unique<Analysis>();
    std::optional<KeywordDispatch> dispatch;
    // The stored form saves analysing the pattern. If there is none, or it cannot be decoded,
    // prefilter and dispatch are made from the source, the dispatch only where words_worth_it
    // agrees.
    if (encoded_.empty() || !decode_prefilter(encoded_, analysis_->prefilter, dispatch)) {
      analysis_->prefilter = make_prefilter(source_, words_worth_it(source_));
      if (words_worth_it(source_)) dispatch = make_keyword_dispatch(source_);
    }
    if (dispatch) {
      // The slots are counted before the next line moves the dispatch away. They start empty, and
      // each part is compiled when it is first needed or prepared.
      analysis_->parts = std::make_unique<CompileSlot[]>(dispatch->sources.size());
      analysis_->dispatch = std::make_unique<const KeywordDispatch>(std::move(*dispatch));
    }
  });
  return analysis_->prefilter;
}

namespace {

// The places of the lines (every character's start and each line's end)
// where the pattern `other` gives at that place matches otherwise than
// `whole` does: its extent or a group's (nullptr: no match there).
template <class Other>
std::vector<std::pair<size_t, int>> places_matching_otherwise(regex_t* whole, const std::vector<std::string>& lines,
                                                              Other&& other) {
  std::vector<std::pair<size_t, int>> differences;
  OnigRegion* a = onig_region_new();
  OnigRegion* b = onig_region_new();
  for (size_t index = 0; index < lines.size(); ++index) {
    const char* str = lines[index].data();
    const int end = static_cast<int>(lines[index].size());
    // Steps by whole characters, so no place falls inside one. The end of the line is a place too,
    // which means that an empty line is still tried once, at 0.
    for (int p = 0; p <= end; p += p < end ? char_length(static_cast<unsigned char>(str[p])) : 1) {
      const int r = regex_match_status(whole, str, end, p, a, ONIG_OPTION_NONE);
      regex_t* re = other(str, end, p);
      const int q = re != nullptr ? regex_match_status(re, str, end, p, b, ONIG_OPTION_NONE) : ONIG_MISMATCH;
      // Lengths or error codes have to agree first. Equal lengths are not enough, though: a
      // rewritten pattern could match the same text and still put a group elsewhere, which would
      // colour the captures differently.
      bool same = r == q;
      if (same && r >= 0) {
        same = a->num_regs == b->num_regs;
        for (int g = 0; same && g < a->num_regs; ++g) same = a->beg[g] == b->beg[g] && a->end[g] == b->end[g];
      }
      if (!same) differences.emplace_back(index, p);
    }
  }
  onig_region_free(a, 1);
  onig_region_free(b, 1);
  return differences;
}

}  // namespace

CompiledFormProbe probe_compiled_form(std::string_view pattern, const std::vector<std::string>& lines) {
  CompiledFormProbe probe;
  ensure_oniguruma();
  const std::string form = compiled_form(pattern);
  const std::string as_written = line_form(pattern);
  probe.rewritten = form != as_written;
  if (!probe.rewritten) return probe;
  regex_t* ours = compile_as_written(form);
  regex_t* written = compile_as_written(as_written);
  if (ours != nullptr && written != nullptr) {
    // This branch is reached only if at least one of the two is null, so unequal pointers mean
    // that exactly one compiled. The place -1 marks that case; if both fail there is no difference
    // to report.
    probe.differences = places_matching_otherwise(written, lines, [ours](const char*, int, int) { return ours; });
  } else if (ours != written) {
    probe.differences.emplace_back(0, -1);  // one of them does not compile
  }
  if (ours != nullptr) onig_free(ours);
  if (written != nullptr) onig_free(written);
  return probe;
}

DispatchProbe probe_dispatch(std::string_view pattern, const std::vector<std::string>& lines) {
  DispatchProbe probe;
  const Regex regex{std::string(pattern)};
  probe.dispatches = words_worth_it(pattern) && regex.dispatches();
  regex_t* whole = regex.get();
  // Nothing is compared in these cases, so an empty list of differences tells something only when
  // `dispatches` is true and the whole pattern compiles.
  if (!probe.dispatches || whole == nullptr) return probe;
  probe.differences = places_matching_otherwise(
      whole, lines, [&regex](const char* str, int end, int p) { return regex.at_place(str, end, p); });
  return probe;
}

// ---- Scopes ---------------------------------------------------------------------

bool scope_is_prefix(std::string_view prefix, std::string_view scope) {
  if (prefix.empty() || scope.size() < prefix.size()) return false;
  if (scope.compare(0, prefix.size(), prefix) != 0) return false;
  // The prefix must end at a dot or at the end of the scope: source.c is a prefix of source.c.x,
  // but not of source.css, where an "s" follows.
  return scope.size() == prefix.size() || scope[prefix.size()] == '.';
}

std::expected<Scope, std::string> Scope::parse(std::string_view dotted) {
  if (dotted.empty()) return std::unexpected(std::string("empty scope"));
  if (dotted.size() > kMaxScopeBytes) return std::unexpected(std::string("scope too long"));
  // Dots plus one, so a.b.c has 3 parts. Empty parts count as well: a..b also has 3, and it is
  // accepted.
  size_t parts = static_cast<size_t>(std::count(dotted.begin(), dotted.end(), '.')) + 1;
  if (parts > kMaxScopeParts) return std::unexpected(std::string("too many atoms in scope"));
  Scope s;
  s.name_ = std::string(dotted);
  return s;
}

bool Scope::is_prefix_of(std::string_view other) const { return scope_is_prefix(name_, other); }

std::expected<void, std::string> ScopeStack::apply(const ScopeStackOp& op) {
  switch (op.kind) {
    case ScopeStackOp::Kind::Push:
      scopes_.push_back(op.scope);
      return {};
    case ScopeStackOp::Kind::Pop:
      // Checked before anything is removed, so a failed pop leaves the stack as it was.
      if (op.count > scopes_.size()) return std::unexpected(std::string("pop from an empty scope stack"));
      scopes_.resize(scopes_.size() - op.count);
      return {};
    case ScopeStackOp::Kind::Noop:
      return {};
  }
  return {};
}

// ---- Loading --------------------------------------------------------------------

namespace {

// Bounds the nesting of the JSON text, and with it the recursion of Loader, which goes one call
// deeper for each rule nested in another.
constexpr size_t kMaxGrammarNesting = 512;

// Keeps a text of the grammar for views into it.
std::string_view keep(GrammarData& g, std::string_view text) { return g.texts.emplace_back(text); }

ScopeName scope_name_of(GrammarData& g, const json::Value* v) {
  if (v == nullptr || !v->is_string()) return {};
  return make_scope_name(keep(g, v->as_string()));
}

// Takes true and every number other than 0 as set, since grammars write such switches as 1 as well
// as true. Strings, null and absent values count as not set.
bool truthy(const json::Value* v) {
  if (v == nullptr) return false;
  if (v->is_bool()) return v->as_bool();
  if (v->is_number()) return v->as_double() != 0;
  return false;
}

class Loader {
 public:
  explicit Loader(GrammarData& g) : g_(g) {}

  // Never returns null: a value that is no object, or a disabled rule, gives an empty rule that
  // adds nothing when it is included. `repo` is the nearest enclosing repository, where the rule's
  // #name includes are looked up first.
  const Rule* make_rule(const json::Value& v, const Repository* repo) {
    // This reference, and pointers to the rule, stay in use while nested calls add more rules, so
    // g_.rules must be a container that does not move its elements when it grows.
    Rule& r = g_.rules.emplace_back();
    r.grammar = &g_;
    if (!v.is_object()) return &r;
    if (truthy(v.find("disabled"))) return &r;
    if (const json::Value* rv = v.find("repository"); rv != nullptr && rv->is_object()) {
      // From here on the rule's own repository stands in front of the enclosing one, so it has to
      // be made before the captures and patterns that refer to it.
      repo = make_repository(*rv, repo);
    }
    r.name = scope_name_of(g_, v.find("name"));
    r.content_name = scope_name_of(g_, v.find("contentName"));
    const json::Value* match = v.find("match");
    const json::Value* begin = v.find("begin");
    const json::Value* end = v.find("end");
    const json::Value* whilev = v.find("while");
    const json::Value* captures = v.find("captures");
    // `match` wins over `begin`, and further down `while` wins over `end`. The order of these
    // tests decides what a rule holding several of them becomes.
    if (match != nullptr && match->is_string()) {
      r.kind = RuleKind::Match;
      r.match = g_.regexes.make(std::string(match->as_string()));
      r.set_captures(make_captures(captures, repo));
    } else if (begin != nullptr && begin->is_string()) {
      const json::Value* bc = v.find("beginCaptures");
      if (whilev != nullptr && whilev->is_string()) {
        r.kind = RuleKind::BeginWhile;
        r.end = g_.regexes.make(std::string(whilev->as_string()));
        const json::Value* wc = v.find("whileCaptures");
        // The specific list replaces `captures` entirely and is not merged with it. The same holds
        // for endCaptures and beginCaptures.
        r.set_end_captures(make_captures(wc != nullptr ? wc : captures, repo));
      } else {
        r.kind = RuleKind::BeginEnd;
        // A begin without an end never ends.
        r.end = g_.regexes.make(std::string(end != nullptr && end->is_string() ? end->as_string() : "\\uFFFF"));
        const json::Value* ec = v.find("endCaptures");
        r.set_end_captures(make_captures(ec != nullptr ? ec : captures, repo));
      }
      r.match = g_.regexes.make(std::string(begin->as_string()));
      r.set_captures(make_captures(bc != nullptr ? bc : captures, repo));
      r.apply_end_pattern_last = truthy(v.find("applyEndPatternLast"));
    }
    std::vector<PatternRef> patterns;
    // An include beside match or begin is ignored. Here it goes in front of the rule's own
    // patterns and is therefore tried before them.
    if (const json::Value* inc = v.find("include"); inc != nullptr && inc->is_string() && r.kind == RuleKind::Container) {
      patterns.push_back(PatternRef{nullptr, keep(g_, inc->as_string()), repo});
    }
    if (const json::Value* pv = v.find("patterns"); pv != nullptr && pv->is_array()) {
      for (const json::Value& item : pv->items()) patterns.push_back(make_ref(item, repo));
    }
    r.set_patterns(g_.pattern_lists.keep(patterns));
    return &r;
  }

  const Repository* make_repository(const json::Value& v, const Repository* parent) {
    // The repository is stored before its rules are made, because they keep its address. A rule
    // may name one that comes later in the text: names are looked up only when patterns are
    // flattened, long after finish() has run.
    Repository& repo = g_.repositories.emplace_back();
    repo.parent = parent;
    for (const json::Member& m : v.members()) {
      const Rule* rule = make_rule(m.value, &repo);
      repo.rules.emplace_back(keep(g_, m.key), rule);
    }
    repo.finish();
    return &repo;
  }

 private:
  PatternRef make_ref(const json::Value& item, const Repository* repo) {
    if (item.is_object()) {
      const json::Value* inc = item.find("include");
      // A bare include needs no rule: the reference keeps its text and the repository to look it
      // up in. Other keys, such as a name, do not change this and are dropped. With match, begin,
      // patterns or a repository beside it, a real rule is made.
      bool only_include = inc != nullptr && inc->is_string() && item.find("match") == nullptr &&
                          item.find("begin") == nullptr && item.find("patterns") == nullptr &&
                          item.find("repository") == nullptr;
      if (only_include) return PatternRef{nullptr, keep(g_, inc->as_string()), repo};
    }
    return PatternRef{make_rule(item, repo), {}, repo};
  }

  std::span<const Capture> make_captures(const json::Value* v, const Repository* repo) {
    std::vector<Capture> out;
    if (v == nullptr) return {};
    if (v->is_object()) {
      for (const json::Member& m : v->members()) {
        int index = 0;
        auto [p, ec] = std::from_chars(m.key.data(), m.key.data() + m.key.size(), index);
        // The whole key must be a number from 0 up: "1" is taken, while "1a", "-1" and an empty
        // key are skipped.
        if (ec != std::errc() || p != m.key.data() + m.key.size() || index < 0) continue;
        out.push_back(Capture{index, make_rule(m.value, repo)});
      }
    } else if (v->is_array()) {
      int index = 0;
      for (const json::Value& item : v->items()) out.push_back(Capture{index++, make_rule(item, repo)});
    }
    // Puts the captures in numeric order whatever the order of the keys, so 2 comes before 10.
    // Keys for the same number, such as "1" and "01", keep the order of the file.
    std::stable_sort(out.begin(), out.end(), [](const Capture& a, const Capture& b) { return a.index < b.index; });
    return g_.capture_lists.keep(out);
  }

  GrammarData& g_;
};

}  // namespace

ScopeName make_scope_name(std::string_view raw) {
  ScopeName n;
  n.set_text(raw);
  // (One pass: a grammar loads thousands of names.)
  bool blank = false;
  // "entity.name.$1 meta" is dynamic because of the "$" and not single because of the blank. An
  // empty name is neither.
  for (const char c : raw) {
    n.dynamic = n.dynamic || c == '$';
    blank = blank || c == ' ' || c == '\t';
  }
  n.single = !raw.empty() && !blank;
  return n;
}

// The returned data keeps `set` as a plain pointer for includes of other grammars, so the set must
// outlive it. Errors come back as text, and nothing is registered here; that is left to
// GrammarSet.
std::expected<std::unique_ptr<GrammarData>, std::string> load_grammar(std::string_view json_text,
                                                                     const GrammarSet* set) {
  json::ParseOptions options;
  options.max_nesting = kMaxGrammarNesting;
  options.duplicates = json::Duplicates::LastWins;
  auto doc = json::parse(json_text, options);
  if (!doc) return std::unexpected(doc.error().text());
  if (!doc->is_object()) return std::unexpected(std::string("a grammar must be a JSON object"));
  const json::Value* scope = doc->find("scopeName");
  if (scope == nullptr || !scope->is_string() || scope->as_string().empty()) {
    return std::unexpected(std::string("a grammar needs a scopeName"));
  }
  auto g = std::make_unique<GrammarData>();
  g->set = set;
  g->scope_name = scope->as_string();
  make_scope_name(g->scope_name).each_part([&g](std::string_view part) { g->scope_parts.emplace_back(part); });
  Loader loader(*g);
  // The top level is a rule of its own: its repository and patterns.
  if (const json::Value* rv = doc->find("repository"); rv != nullptr && rv->is_object()) {
    // Made before the root rule and the injections, which both look up their #name includes in it.
    g->top_repository = loader.make_repository(*rv, nullptr);
  }
  json::Value top = json::Value::object();
  if (const json::Value* v = doc->find("patterns")) top.mutable_members().push_back(json::Member{"patterns", *v});
  g->root = loader.make_rule(top, g->top_repository);
  const Repository* top_repo = g->top_repository;
  if (const json::Value* inj = doc->find("injections"); inj != nullptr && inj->is_object()) {
    for (const json::Member& m : inj->members()) {
      Injection in;
      in.selector_text = m.key;
      in.selector = std::make_unique<Selector>(m.key);
      in.rule = loader.make_rule(m.value, top_repo);
      g->injections.push_back(std::move(in));
    }
  }
  return g;
}

// ---- Include expansion ------------------------------------------------------------

namespace {

// Goes from the nearest repository outwards, so an inner name hides an outer one.
const Rule* lookup_repository(const Repository* repo, std::string_view name) {
  for (; repo != nullptr; repo = repo->parent) {
    if (const Rule* rule = repo->find(name)) return rule;
  }
  return nullptr;
}

// Handles #name, $self, a scope and scope#name; $base never gets here, because expand() takes it
// first. For "source.css#rules" the "#" is at 10, which gives the scope source.css and the name
// rules. Looking up another grammar may load it at this moment. Null means that the include leads
// nowhere, and expand() skips it.
const Rule* resolve_include(const Rule& owner, const PatternRef& ref) {
  const std::string_view inc = ref.include;
  if (inc.empty()) return nullptr;
  if (inc[0] == '#') return lookup_repository(ref.repository, std::string_view(inc).substr(1));
  // The grammar the including rule was written in, even when that rule is reached through another
  // grammar.
  if (inc == "$self") return owner.grammar->root;
  size_t hash = inc.find('#');
  std::string_view scope = std::string_view(inc).substr(0, hash);
  if (owner.grammar->set == nullptr) return nullptr;
  const Grammar* other = find_grammar(*owner.grammar->set, scope);
  if (other == nullptr) return nullptr;
  const GrammarData& od = other->data();
  if (hash == std::string::npos) return od.root;
  const Repository* top = od.top_repository;
  return lookup_repository(top, std::string_view(inc).substr(hash + 1));
}

void expand(const Rule& container, std::vector<const Rule*>& out, std::unordered_set<const Rule*>& seen,
            bool& has_base) {
  for (const PatternRef& ref : container.patterns()) {
    if (ref.rule == nullptr && ref.include == "$base") {
      // A null entry marks the place of $base, which depends on the grammar the highlighting
      // started from and so cannot be filled in for a cached list. Only its first place is kept,
      // as with any other rule.
      if (!has_base) out.push_back(nullptr);
      has_base = true;
      continue;
    }
    const Rule* target = ref.rule != nullptr ? ref.rule : resolve_include(container, ref);
    // Containers are entered once (includes may form cycles); other rules
    // are listed once, at their first place.
    if (target == nullptr || !seen.insert(target).second) continue;
    if (target->kind == RuleKind::Container) {
      expand(*target, out, seen, has_base);
    } else {
      out.push_back(target);
    }
  }
}

}  // namespace

// Works the list out once per rule and keeps it in the rule, so the span is valid as long as the
// rule is. Users must expect null entries, which stand for $base. A rule without patterns gives an
// empty span.
std::span<const Rule* const> flatten(const Rule& rule) {
  std::call_once(rule.flat_once, [&rule] {
    std::unordered_set<const Rule*> seen;
    // Stops a container from being entered again through an include of itself. Other kinds are
    // left out on purpose: a begin/end rule for brackets may list itself, so that brackets can
    // nest.
    if (rule.kind == RuleKind::Container) seen.insert(&rule);
    bool has_base = false;
    std::vector<const Rule*> flat;
    expand(rule, flat, seen, has_base);
    rule.flat_has_base = has_base;
    if (flat.empty()) return;
    rule.flat = std::make_unique<const Rule*[]>(flat.size());
    std::copy(flat.begin(), flat.end(), rule.flat.get());
    rule.flat_size = static_cast<uint32_t>(flat.size());
  });
  return {rule.flat.get(), rule.flat_size};
}

// May be stopped between two patterns at any time: what is compiled by then stays, and the rest is
// compiled when first needed. Going over a rule twice costs little, since the slots remember their
// results.
void prepare_grammar(const Grammar& grammar, const std::atomic<bool>* stop) {
  auto stopped = [stop] { return stop != nullptr && stop->load(std::memory_order_relaxed); };
  const GrammarData& g = grammar.data();
  // The top level first: a first line tries all of it.
  for (const Rule* rule : flatten(*g.root)) {
    if (stopped()) return;
    if (rule != nullptr && rule->match) rule->match->prepare();
  }
  for (const Injection& in : g.injections) {
    for (const Rule* rule : flatten(*in.rule)) {
      if (stopped()) return;
      if (rule != nullptr && rule->match) rule->match->prepare();
    }
  }
  // Then the rest of its own rules (those of grammars it includes are
  // prepared with those grammars). An end pattern with back-references is
  // compiled per match, with the references filled in.
  for (const Rule& rule : g.rules) {
    if (stopped()) return;
    if (rule.match) rule.match->prepare();
    if (rule.end && !rule.end->has_back_references()) rule.end->prepare();
  }
}

// ---- Grammar and set ----------------------------------------------------------------

Grammar::Grammar(std::unique_ptr<GrammarData> data) : data_(std::move(data)) {}
Grammar::~Grammar() = default;
std::string_view Grammar::scope_name() const { return data_->scope_name; }

struct GrammarSet::Impl {
  struct Entry {
    std::string_view json;
    bool compact = false;  // `json` holds the compact form
    std::once_flag once;
    // Null once the flag is spent means that loading failed; it is not tried again.
    std::unique_ptr<Grammar> grammar;
  };
  // Guards the map, not the loading of the grammars in it. Entries are held by pointer, so their
  // addresses stay the same while others are added.
  mutable std::mutex mutex;
  std::map<std::string, std::unique_ptr<Entry>, std::less<>> entries;
};

GrammarSet::GrammarSet() : impl_(std::make_unique<Impl>()) {}
GrammarSet::~GrammarSet() = default;

// Parses before taking the lock, so a large grammar does not hold up other threads. A scope that
// is already present is an error and leaves the set unchanged.
std::expected<const Grammar*, std::string> GrammarSet::add(std::string_view json_text) {
  auto data = load_grammar(json_text, this);
  if (!data) return std::unexpected(data.error());
  std::string scope = (*data)->scope_name;
  std::lock_guard lock(impl_->mutex);
  if (impl_->entries.contains(scope)) return std::unexpected("grammar " + scope + " is already present");
  auto entry = std::make_unique<Impl::Entry>();
  entry->grammar = std::make_unique<Grammar>(std::move(*data));
  const Grammar* g = entry->grammar.get();
  // Spends the flag, so that find() returns this grammar without trying to load one from the
  // entry's empty text.
  std::call_once(entry->once, [] {});
  impl_->entries.emplace(std::move(scope), std::move(entry));
  return g;
}

// Keeps only a view of the text, which must therefore last until the grammar is loaded. A scope
// already present keeps its first entry, without an error, and a broken text shows only later, as
// null from find().
void GrammarSet::add_lazy(std::string scope_name, std::string_view json_text) {
  std::lock_guard lock(impl_->mutex);
  auto entry = std::make_unique<Impl::Entry>();
  entry->json = json_text;
  impl_->entries.emplace(std::move(scope_name), std::move(entry));
}

void GrammarSet::add_lazy_compact(std::string scope_name, std::string_view compact) {
  std::lock_guard lock(impl_->mutex);
  auto entry = std::make_unique<Impl::Entry>();
  entry->json = compact;
  entry->compact = true;
  impl_->entries.emplace(std::move(scope_name), std::move(entry));
}

const Grammar* GrammarSet::find(std::string_view scope_name) const {
  Impl::Entry* entry = nullptr;
  {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->entries.find(scope_name);
    if (it == impl_->entries.end()) return nullptr;
    entry = it->second.get();
  }
  // Runs outside the set's mutex, so a slow load blocks only threads that want the same grammar,
  // while others can go on using the set. `entry` remains valid without the lock because entries
  // are not removed.
  std::call_once(entry->once, [this, entry] {
    auto data = entry->compact ? load_compact_grammar(entry->json, this) : load_grammar(entry->json, this);
    if (data) entry->grammar = std::make_unique<Grammar>(std::move(*data));
  });
  return entry->grammar.get();
}

const Grammar* find_grammar(const GrammarSet& set, std::string_view scope) { return set.find(scope); }


}  // namespace platform::textmate
