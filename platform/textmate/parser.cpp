// The line parser: walks one line at a time with a stack of open begin rules
// and reports where scopes open and close.
#include <algorithm>
#include <climits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/textmate/internal.h"

namespace platform::textmate {

namespace {

struct RegionDeleter {
  void operator()(OnigRegion* r) const { onig_region_free(r, 1); }
};
using RegionPtr = std::unique_ptr<OnigRegion, RegionDeleter>;

// The last search of one pattern on the current line, shared by every frame
// that lists the pattern, so that a later position or another frame can reuse
// it.
struct Slot {
  uint64_t line_id = 0;
  int end = -1;
  int from = -1;
  int start = -1;
  OnigOptionType options = ONIG_OPTION_NONE;
  int searched_to = INT_MAX;  // a failure holds up to here
  // The last place of the line where the pattern's required bytes let a
  // match start, for the line `bound_line_id` (and, for a pattern that
  // needs a pair of bytes, the part of it up to `bound_end`; -1: all of it).
  uint64_t bound_line_id = 0;
  int bound_end = -1;
  int bound = -1;
  // Whether the text up to `ends_end` of the line `ends_line_id` holds an
  // end that the pattern's matches need.
  uint64_t ends_line_id = 0;
  int ends_end = -1;
  bool ends_allowed = true;
  RegionPtr region;
};

// One pattern that can match at the top of the stack.
struct Candidate {
  // The compiled pattern; for a rule's pattern compiled when it is first
  // tried (nullptr until then, see ParseState::Impl::compiled).
  mutable regex_t* re = nullptr;
  const Regex* lazy = nullptr;
  const Prefilter* prefilter = nullptr;  // nullptr or inactive: none
  // What the place where a match ends must hold (nullptr: nothing known),
  // for a pattern that nothing else narrows.
  const Prefilter* ends = nullptr;
  bool heavy = false;                    // costly to try at one place
  bool blank_lead = false;               // see Regex::blank_lead
  bool boundary_lead = false;            // see Regex::boundary_lead
  bool dispatch = false;                 // tried through Regex::at_place
  bool pair = false;                     // the prefilter needs a pair of bytes
  const Rule* rule = nullptr;  // nullptr: the frame's end pattern
  bool has_g = false;
  bool has_a = false;
  bool anchored = false;
  bool anchor_caret = false;
  bool anchor_g = false;
  uint32_t slot = 0;  // index into the state's slots
};

// A frame's candidates in order, with what each answered on the current
// line (for `end`): a match start, kNoMatch for no match on the rest of the
// line, or kUnknown.
struct CandidateList {
  static constexpr int kNoMatch = -1;
  static constexpr int kUnknown = -2;
  std::vector<Candidate> items;
  uint64_t line_id = 0;
  int end = -1;
  std::vector<int> held;
  // For a pattern not compiled yet: the first place at or after which its
  // prefilter lets a match start on the current line (-1: not known).
  std::vector<int> lower;
  // The lines the list was asked about.
  uint32_t lines = 0;
  // The light candidates (in order) that may still match on the current
  // line, and the heavy prefiltered ones, asked after them.
  std::vector<uint32_t> light;
  std::vector<uint32_t> heavy;
  std::vector<uint32_t> live;
};

struct Frame {
  const Rule* rule = nullptr;           // the begin rule; nullptr for the root
  const Rule* patterns_rule = nullptr;  // whose patterns apply inside
  // The end or while pattern: with back-references resolved (`end_re`), or
  // else the rule's own (`end_regex`).
  regex_t* end_re = nullptr;
  const Regex* end_regex = nullptr;
  const Prefilter* end_prefilter = nullptr;
  bool end_g = false;
  bool end_a = false;
  int name_count = 0;
  int content_count = 0;
  int enter_pos = -1;
  int anchor_pos = -1;
  bool captured_eol = false;
  bool built = false;
  CandidateList* candidates = nullptr;  // shared, see build()
  CandidateList own;                   // the list when it cannot be shared
};

// The lines of a candidate list on which patterns not compiled yet are put
// off (see find_match).
constexpr uint32_t kDeferredLines = 64;
// Tries of single places before a prefiltered search falls back to one
// plain search over the rest of the line.
constexpr int kMaxProbes = 24;
// A small pattern is tried place by place only at this many places or fewer.
constexpr int kSparsePlaces = 3;
// A long pattern that requires one of at most this many words is tried place
// by place.
constexpr size_t kFewWords = 24;

void escape_regex_into(std::string& out, std::string_view text) {
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}-/#, \t").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
}

}  // namespace

struct ParseState::Impl {
  const GrammarSet& set;
  const Grammar& grammar;
  const GrammarData& base;
  std::vector<std::unique_ptr<Frame>> frames;
  size_t depth = 0;
  std::vector<std::string_view> scopes;
  std::vector<ScopeStackOp>* ops = nullptr;
  uint32_t real_len = 0;
  uint32_t last_offset = 0;
  uint64_t line_id = 0;
  bool started = false;
  bool first_line = true;
  std::string line_buf;
  LineBytes line_bytes;
  // Whether the matcher of its own may serve on the current line.
  bool small_line = false;
  std::unordered_set<std::string> interned;
  struct Resolved {
    regex_t* re = nullptr;
    Prefilter prefilter;
  };
  std::unordered_map<std::string, Resolved> resolved;
  // Searches every candidate afresh from the current position with plain
  // Oniguruma searches: the straightforward path the optimised one must
  // agree with.
  const bool reference = reference_parsing();
  struct ListKey {
    const Rule* rule;
    const Rule* patterns;
    const void* end;
    uint64_t injections;
    bool operator==(const ListKey&) const = default;
  };
  struct ListKeyHash {
    size_t operator()(const ListKey& k) const {
      size_t h = std::hash<const void*>()(k.rule);
      h = h * 31 + std::hash<const void*>()(k.patterns);
      h = h * 31 + std::hash<const void*>()(k.end);
      return h * 31 + std::hash<uint64_t>()(k.injections);
    }
  };
  std::unordered_map<ListKey, std::unique_ptr<CandidateList>, ListKeyHash> lists;
  std::vector<std::pair<InjectionPriority, const Rule*>> injected;
  // Candidates put off by find_match: their first possible place and index.
  std::vector<std::pair<int, uint32_t>> deferred;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  const std::atomic<bool>* cancel = nullptr;
  bool stopped = false;

  bool should_stop() {
    if (stopped) return true;
    if ((cancel != nullptr && cancel->load(std::memory_order_relaxed)) ||
        (deadline && std::chrono::steady_clock::now() >= *deadline)) {
      stopped = true;
    }
    return stopped;
  }
  // One slot per pattern, side by side so that the scan over a frame's
  // candidates stays in cache.
  std::vector<Slot> slots;
  std::unordered_map<const void*, uint32_t> slot_of;
  // Copies of the winning match, one per nesting level of scans.
  std::vector<RegionPtr> match_regions;
  size_t level = 0;

  Impl(const GrammarSet& s, const Grammar& g) : set(s), grammar(g), base(g.data()) {
    ensure_oniguruma();
    Frame& root = push_frame();
    root.patterns_rule = base.root;
  }

  ~Impl() {
    for (auto& [src, r] : resolved) onig_free(r.re);
  }

  Frame& push_frame() {
    if (depth == frames.size()) frames.push_back(std::make_unique<Frame>());
    Frame& f = *frames[depth++];
    f.rule = nullptr;
    f.patterns_rule = nullptr;
    f.end_re = nullptr;
    f.end_regex = nullptr;
    f.end_prefilter = nullptr;
    f.end_g = f.end_a = false;
    f.name_count = f.content_count = 0;
    f.enter_pos = f.anchor_pos = -1;
    f.captured_eol = false;
    f.built = false;
    f.candidates = nullptr;
    return f;
  }

  // ---- operations ----

  uint32_t clamp(int offset) {
    uint32_t o = offset < 0 ? 0u : static_cast<uint32_t>(offset);
    o = std::min(o, real_len);
    o = std::max(o, last_offset);
    last_offset = o;
    return o;
  }

  void emit_push(std::string_view scope, int offset) {
    ScopeStackOp op;
    op.kind = ScopeStackOp::Kind::Push;
    op.offset = clamp(offset);
    op.scope = scope;
    ops->push_back(op);
    scopes.push_back(scope);
  }

  void emit_pop(int count, int offset) {
    if (count <= 0) return;
    ScopeStackOp op;
    op.kind = ScopeStackOp::Kind::Pop;
    op.offset = clamp(offset);
    op.count = static_cast<uint32_t>(count);
    ops->push_back(op);
    scopes.resize(scopes.size() - static_cast<size_t>(count));
  }

  std::string_view intern(std::string_view s) { return *interned.emplace(s).first; }

  // Substitutes $n and ${n:/downcase} / ${n:/upcase} with captured text.
  std::string substitute(std::string_view raw, const char* str, const OnigRegion* region) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
      char c = raw[i];
      if (c != '$' || i + 1 >= raw.size()) {
        out.push_back(c);
        continue;
      }
      size_t j = i + 1;
      int n = -1;
      std::string_view command;
      if (raw[j] >= '0' && raw[j] <= '9') {
        n = 0;
        while (j < raw.size() && raw[j] >= '0' && raw[j] <= '9') n = n * 10 + (raw[j++] - '0');
      } else if (raw[j] == '{') {
        size_t close = raw.find('}', j);
        size_t k = j + 1;
        if (close != std::string::npos && k < close && raw[k] >= '0' && raw[k] <= '9') {
          n = 0;
          while (k < close && raw[k] >= '0' && raw[k] <= '9') n = n * 10 + (raw[k++] - '0');
          if (raw.compare(k, 2, ":/") == 0) command = std::string_view(raw).substr(k + 2, close - k - 2);
          j = close + 1;
        }
      }
      if (n < 0) {
        out.push_back(c);
        continue;
      }
      if (region != nullptr && n < region->num_regs && region->beg[n] >= 0) {
        std::string text(str + region->beg[n], static_cast<size_t>(region->end[n] - region->beg[n]));
        // A captured dot would split the scope; leading dots are dropped.
        while (!text.empty() && text.front() == '.') text.erase(text.begin());
        for (char& t : text) {
          if (command == "downcase" && t >= 'A' && t <= 'Z') t = static_cast<char>(t - 'A' + 'a');
          if (command == "upcase" && t >= 'a' && t <= 'z') t = static_cast<char>(t - 'a' + 'A');
        }
        out += text;
      }
      i = j - 1;
    }
    return out;
  }

  int push_name(const ScopeName& name, int offset, const char* str, const OnigRegion* region) {
    if (name.empty()) return 0;
    if (!name.dynamic) {
      int count = 0;
      name.each_part([&](std::string_view part) {
        emit_push(part, offset);
        ++count;
      });
      return count;
    }
    std::string resolved_name = substitute(name.text(), str, region);
    int count = 0;
    size_t i = 0;
    while (i < resolved_name.size()) {
      while (i < resolved_name.size() && resolved_name[i] == ' ') ++i;
      size_t j = i;
      while (j < resolved_name.size() && resolved_name[j] != ' ') ++j;
      if (j > i) {
        emit_push(intern(std::string_view(resolved_name).substr(i, j - i)), offset);
        ++count;
      }
      i = j;
    }
    return count;
  }

  // ---- candidates ----

  // `re` nullptr: the rule's pattern, compiled when first tried.
  void add_candidate(std::vector<Candidate>& out, regex_t* re, const Prefilter* prefilter, const Rule* rule,
                     const Regex& source) {
    Candidate& c = out.emplace_back();
    c.re = re;
    if (re == nullptr) c.lazy = &source;
    c.prefilter =
        prefilter != nullptr && prefilter->active && !prefilter->only_match_end() && !reference ? prefilter : nullptr;
    c.ends = prefilter != nullptr && prefilter->only_match_end() && !reference ? prefilter : nullptr;
    // A long pattern with required words is tried place by place too: the
    // words leave few places, and a search would try every place to the end
    // of the line.
    c.heavy = source.heavy() ||
              (c.prefilter != nullptr && !c.prefilter->words.empty() && c.prefilter->words.size() <= kFewWords);
    // (Only for heavy patterns: a small one is better searched in one call
    // than tried at the fewer places these leave.)
    c.blank_lead = source.blank_lead() && c.heavy && !reference;
    c.boundary_lead = source.boundary_lead() && c.heavy && !reference;
    c.dispatch = re == nullptr && c.prefilter != nullptr && source.dispatches();
    c.pair = c.prefilter != nullptr && c.prefilter->pair != nullptr;
    c.rule = rule;
    c.has_g = source.has_g_anchor();
    c.has_a = source.has_a_anchor();
    c.anchored = source.start_anchored();
    c.anchor_caret = source.start_anchor_caret();
    c.anchor_g = source.start_anchor_g();
    const void* key = re != nullptr ? static_cast<const void*>(re) : static_cast<const void*>(&source);
    auto [it, added] = slot_of.emplace(key, static_cast<uint32_t>(slots.size()));
    if (added) slots.emplace_back();  // (its region is made when first searched)
    c.slot = it->second;
  }

  void add_rules(std::vector<Candidate>& out, std::span<const Rule* const> list) {
    for (const Rule* r : list) {
      if (r == nullptr) {
        for (const Rule* b : flatten(*base.root)) {
          if (b != nullptr) add_candidate(out, nullptr, &b->match->prefilter(), b, *b->match);
        }
        continue;
      }
      add_candidate(out, nullptr, &r->match->prefilter(), r, *r->match);
    }
  }

  // Lists the frame's candidates in order. Lists are shared by every frame
  // of the same rule, patterns, end pattern and matching injections, so a
  // frame pushed again costs one lookup.
  void build(Frame& f) {
    f.built = true;
    injected.clear();
    uint64_t mask = 0;
    bool cacheable = base.injections.size() <= 32;
    for (size_t i = 0; i < base.injections.size(); ++i) {
      const Injection& in = base.injections[i];
      if (auto p = in.selector->match(scopes)) {
        injected.emplace_back(*p, in.rule);
        if (cacheable) mask |= uint64_t{*p == InjectionPriority::Left ? 1u : 2u} << (2 * i);
      }
    }
    const void* end_key = f.end_re != nullptr ? static_cast<const void*>(f.end_re) : f.end_regex;
    ListKey key{f.rule, f.patterns_rule, end_key, mask};
    if (cacheable) {
      auto it = lists.find(key);
      if (it != lists.end()) {
        f.candidates = it->second.get();
        return;
      }
    }
    auto list = cacheable ? std::make_unique<CandidateList>() : nullptr;
    CandidateList& target = cacheable ? *list : f.own;
    std::vector<Candidate>& out = target.items;
    out.clear();
    target.line_id = 0;
    for (const auto& [p, rule] : injected) {
      if (p == InjectionPriority::Left) add_rules(out, flatten(*rule));
    }
    bool has_end = end_key != nullptr && f.rule != nullptr && f.rule->kind == RuleKind::BeginEnd;
    bool end_last = has_end && f.rule->apply_end_pattern_last;
    if (has_end && !end_last) add_candidate(out, f.end_re, f.end_prefilter, nullptr, *f.rule->end);
    if (f.patterns_rule != nullptr) add_rules(out, flatten(*f.patterns_rule));
    if (end_last) add_candidate(out, f.end_re, f.end_prefilter, nullptr, *f.rule->end);
    for (const auto& [p, rule] : injected) {
      if (p != InjectionPriority::Left) add_rules(out, flatten(*rule));
    }
    target.held.assign(out.size(), CandidateList::kUnknown);
    target.lower.assign(out.size(), -1);
    target.light.clear();
    target.heavy.clear();
    for (size_t i = 0; i < out.size(); ++i) {
      (out[i].heavy && out[i].prefilter != nullptr ? target.heavy : target.light).push_back(static_cast<uint32_t>(i));
    }
    target.live.clear();
    f.candidates = &target;
    if (cacheable) lists.emplace(key, std::move(list));
  }

  // The candidate's compiled pattern (nullptr: Oniguruma refused it).
  static regex_t* compiled(const Candidate& c) {
    if (c.re == nullptr && c.lazy != nullptr) c.re = c.lazy->get();
    return c.re;
  }

  // Whether the candidate is matched by the matcher of its own (which
  // leaves to Oniguruma what it cannot answer) on this line.
  bool small_here(const Candidate& c) const {
    return small_line && c.re == nullptr && c.lazy != nullptr && c.lazy->small() != nullptr;
  }

  // A search of the candidate from `start` to the end of str[0, end) (see
  // regex_search).
  int search_from(const Candidate& c, const char* str, int end, int start, OnigRegion* region,
                  OnigOptionType options) {
    if (small_here(c)) return c.lazy->search(str, end, start, region, options);
    return compiled(c) != nullptr ? regex_search(c.re, str, end, start, end, region, options) : -1;
  }

  // The last place of the line where a prefiltered candidate's required
  // bytes let a match start (worked out once per line), or -1 when the end
  // of the searched text str[0, end) is not one that its matches need. A
  // search of part of the line is bounded by what the whole line holds, but
  // for a pattern that needs a pair of bytes: the end of that part may
  // complete one, so its bound is worked out for the part.
  int line_bound(const Candidate& c, const char* str, int end) {
    Slot& slot = slots[c.slot];
    if (c.pair) {
      const int part = end != static_cast<int>(line_bytes.text.size()) ? end : -1;
      if (slot.bound_line_id != line_id || slot.bound_end != part) {
        slot.bound = part < 0 ? c.prefilter->bound(line_bytes, INT_MAX, 0) : c.prefilter->bound(str, end, 0);
        slot.bound_line_id = line_id;
        slot.bound_end = part;
      }
    } else if (slot.bound_line_id != line_id) {
      slot.bound = c.prefilter->bound(line_bytes, INT_MAX, 0);
      slot.bound_line_id = line_id;
    }
    return slot.bound >= 0 && !ends_allowed(c, *c.prefilter, str, end) ? -1 : slot.bound;
  }

  // Whether str[0, end) holds an end that the candidate's matches need
  // (worked out once per line and end).
  bool ends_allowed(const Candidate& c, const Prefilter& pf, const char* str, int end) {
    if (pf.match_end().length == 0) return true;
    Slot& slot = slots[c.slot];
    if (slot.ends_line_id != line_id || slot.ends_end != end) {
      slot.ends_allowed = pf.match_end().allows(str, end);
      slot.ends_line_id = line_id;
      slot.ends_end = end;
    }
    return slot.ends_allowed;
  }

  // The earliest match of a prefiltered candidate at or after `pos`, as a
  // search from `pos` would find it: each place the prefilter allows (up to
  // the last place its required bytes leave) is tried in turn, which skips
  // the costly attempts of large patterns where they cannot match. After
  // kMaxProbes tries the rest is one plain search, so the work stays
  // bounded like a search's.
  //
  // A heavy pattern is tried no further than `limit` when that comes before
  // the last place its required bytes leave; `searched_to` then tells how far
  // a failure holds (INT_MAX: the rest of the line).
  int probe(const Candidate& c, const char* str, int end, int pos, OnigOptionType options, OnigRegion* region,
            int limit, int& searched_to) {
    searched_to = INT_MAX;
    const Prefilter& pf = *c.prefilter;
    const int g_pos = (options & ONIG_OPTION_NOT_BEGIN_POSITION) != 0 ? -1 : pos;
    int last = std::min(line_bound(c, str, end), end);
    if (last < pos) return -1;
    if (c.heavy && limit < last) {
      last = limit;
      searched_to = limit;
    }
    // Inside a run of blanks only its first place (or `pos`) can start the
    // earliest match of a pattern that leads with one.
    auto next_place = [&](int from) {
      int q = pf.next(str, end, from, g_pos, last);
      if (c.blank_lead || c.boundary_lead) {
        while (q >= 0 && ((c.blank_lead && q > pos && is_blank_byte(str[q - 1])) ||
                          (c.boundary_lead && !may_be_boundary(str, end, q)))) {
          const int step = q + char_length(static_cast<unsigned char>(str[q]));
          if (q >= end || step > last) return -1;
          q = pf.next(str, end, step, g_pos, last);
        }
      }
      return q;
    };
    int p = next_place(pos);
    if (p < 0) return -1;
    if (!c.heavy && !c.dispatch) {
      // For a small pattern one search is cheaper than many single tries
      // unless the places are few.
      int places = 0;
      for (int q = p; q >= 0 && places <= kSparsePlaces;) {
        ++places;
        const int step = q + char_length(static_cast<unsigned char>(str[q]));
        q = step > last || q >= end ? -1 : next_place(step);
      }
      if (places > kSparsePlaces) {
        OnigOptionType o = options;
        if (p != pos) o |= ONIG_OPTION_NOT_BEGIN_POSITION;
        return search_from(c, str, end, p, region, o);
      }
    }
    for (int tries = 0; p >= 0; ++tries) {
      // \G holds only where the search itself would start.
      OnigOptionType o = options;
      if (p != pos) o |= ONIG_OPTION_NOT_BEGIN_POSITION;
      int r = ONIG_MISMATCH;
      if (small_here(c)) {
        if (tries == kMaxProbes) {
          searched_to = INT_MAX;
          return search_from(c, str, end, p, region, o);
        }
        r = c.lazy->match_status(str, end, p, region, o);
      } else {
        regex_t* re = nullptr;
        if (c.dispatch) {
          // A try of the alternatives that start with the byte here only
          // costs less than a search's try of them all, at every place.
          re = c.lazy->at_place(str, end, p);
        } else {
          if (compiled(c) == nullptr) return -1;
          if (tries == kMaxProbes) {
            searched_to = INT_MAX;
            return regex_search(c.re, str, end, p, end, region, o);
          }
          re = c.re;
        }
        r = re != nullptr ? regex_match_status(re, str, end, p, region, o) : ONIG_MISMATCH;
      }
      if (r >= 0) return p;
      if (r != ONIG_MISMATCH) return -1;  // a retry limit ends the search, as in a search
      if (p >= end) break;
      const int step = p + char_length(static_cast<unsigned char>(str[p]));
      p = step > last ? -1 : next_place(step);
    }
    return -1;
  }

  // The first match of a candidate at or after `pos` (-1: none), from its
  // slot when an earlier search on this line still holds. Only a match that
  // starts at or before `limit` matters to the caller.
  int search(const Candidate& c, const char* str, int end, int pos, int anchor, bool first, int limit) {
    Slot& s = slots[c.slot];
    if (s.region == nullptr) s.region.reset(onig_region_new());
    OnigOptionType options = ONIG_OPTION_NONE;
    if (c.has_g && pos != anchor) options |= ONIG_OPTION_NOT_BEGIN_POSITION;
    if (c.has_a && !first) options |= ONIG_OPTION_NOT_BEGIN_STRING;
    // A search from an earlier position still holds when its match lies at
    // or after this one, or when it failed over all the places asked now,
    // unless \G may now match here where it could not before.
    bool reusable = !reference && s.line_id == line_id && s.end == end && s.from <= pos &&
                    (s.start >= pos || (s.start < 0 && limit <= s.searched_to)) &&
                    (s.from == pos ? s.options == options : !(c.has_g && pos == anchor));
    if (reusable) return s.start;
    s.searched_to = INT_MAX;
    if (c.ends != nullptr && !ends_allowed(c, *c.ends, str, end)) {
      s.start = -1;  // the text does not end as a match needs
    } else if (!c.anchored) {
      s.start = c.prefilter != nullptr ? probe(c, str, end, pos, options, s.region.get(), limit, s.searched_to)
                                       : search_from(c, str, end, pos, s.region.get(), options);
    } else if ((c.anchor_caret && pos == 0) || (c.anchor_g && pos == anchor)) {
      const int g_pos = (options & ONIG_OPTION_NOT_BEGIN_POSITION) != 0 ? -1 : pos;
      if (c.prefilter != nullptr &&
          (!c.prefilter->start_allowed(str, end, pos, g_pos) || line_bound(c, str, end) < pos)) {
        s.start = -1;
      } else if (small_here(c)) {
        s.start = c.lazy->match_status(str, end, pos, s.region.get(), options) >= 0 ? pos : -1;
      } else if (compiled(c) == nullptr) {
        s.start = -1;
      } else {
        s.start = regex_match_at(c.re, str, end, pos, s.region.get(), options);
      }
    } else {
      s.start = -1;  // it cannot match here or later on this line
    }
    s.line_id = line_id;
    s.end = end;
    s.from = pos;
    s.options = options;
    return s.start;
  }

  // The earliest match among the frame's candidates (ties go to the first
  // listed). Heavy patterns are asked last, and only about places before the
  // best match so far (or at it, when they are listed before it), so that
  // their costly tries stop where a cheaper pattern already wins.
  const Candidate* find_match(Frame& f, const char* str, int end, int pos, int anchor, bool first) {
    if (!f.built) build(f);
    CandidateList& cl = *f.candidates;
    const std::vector<Candidate>& list = cl.items;
    if (cl.line_id != line_id || cl.end != end) {
      cl.line_id = line_id;
      cl.end = end;
      std::fill(cl.held.begin(), cl.held.end(), CandidateList::kUnknown);
      if (++cl.lines <= kDeferredLines) std::fill(cl.lower.begin(), cl.lower.end(), -1);
      cl.live = cl.light;
    }
    const Candidate* best = nullptr;
    int best_start = INT_MAX;
    size_t best_index = SIZE_MAX;
    // Candidates with no match on the rest of the line leave the live list
    // (patterns with \G or \A stay: they may answer differently later).
    std::vector<uint32_t>& live = cl.live;
    size_t kept = 0;
    size_t k = 0;
    for (; k < live.size(); ++k) {
      const uint32_t i = live[k];
      const Candidate& c = list[i];
      // Most patterns still hold their answer from earlier on the line.
      int start = cl.held[i];
      const bool fixed = !c.has_g && !c.has_a && !reference;
      if (start == CandidateList::kNoMatch && fixed) continue;
      if (start < pos || !fixed) {
        // On the first lines of a list, a pattern not compiled yet is asked
        // after the others, and only when its first possible place can
        // still win: most patterns of a grammar are never compiled for a
        // short text. (Later, a pattern's one search per line is cheaper
        // than putting it off again at every place.)
        if (fixed && cl.lines <= kDeferredLines && c.rule != nullptr && c.prefilter != nullptr && !c.dispatch &&
            c.re == nullptr && !c.lazy->compiled()) {
          int first_place = cl.lower[i];
          if (first_place < pos) {
            const int last = std::min(line_bound(c, str, end), end);
            first_place = last < pos ? -1 : c.prefilter->next(str, end, pos, pos, last);
            if (first_place < 0) {
              cl.held[i] = CandidateList::kNoMatch;
              continue;
            }
            cl.lower[i] = first_place;
          }
          live[kept++] = i;
          deferred.emplace_back(first_place, i);
          continue;
        }
        start = search(c, str, end, pos, anchor, first, INT_MAX);
        cl.held[i] = start >= 0 ? start : CandidateList::kNoMatch;
        if (start < 0 && fixed) continue;
      }
      live[kept++] = i;
      if (start >= 0 && start < best_start) {
        best_start = start;
        best = &c;
        best_index = i;
        if (best_start == pos) {
          ++k;
          break;
        }
      }
    }
    for (; k < live.size(); ++k) live[kept++] = live[k];
    live.resize(kept);
    if (!deferred.empty()) {
      std::sort(deferred.begin(), deferred.end());
      for (const auto& [place, i] : deferred) {
        if (best != nullptr && (place > best_start || (place == best_start && i > best_index))) break;
        const Candidate& c = list[i];
        const int start = search(c, str, end, pos, anchor, first, INT_MAX);
        cl.held[i] = start >= 0 ? start : CandidateList::kNoMatch;
        if (start >= 0 && (start < best_start || (start == best_start && i < best_index))) {
          best_start = start;
          best = &c;
          best_index = i;
        }
      }
      deferred.clear();
    }
    if (cl.heavy.empty()) return refresh(best, best_start, str, end, pos, anchor, first);
    for (const uint32_t i : cl.heavy) {
      const Candidate& c = list[i];
      int limit = INT_MAX;
      if (best != nullptr) {
        limit = i < best_index ? best_start : best_start - 1;
        if (limit < pos) continue;
      }
      int start = search(c, str, end, pos, anchor, first, limit);
      if (start >= 0 && (start < best_start || (start == best_start && i < best_index))) {
        best_start = start;
        best = &c;
        best_index = i;
      }
    }
    return refresh(best, best_start, str, end, pos, anchor, first);
  }

  // Makes sure the winner's slot holds its match (another frame or a nested
  // scan may have searched the same pattern since), so that its captures
  // can be read.
  const Candidate* refresh(const Candidate* best, int best_start, const char* str, int end, int pos, int anchor,
                           bool first) {
    if (best == nullptr) return nullptr;
    const Slot& s = slots[best->slot];
    if (s.line_id != line_id || s.end != end || s.start != best_start) {
      search(*best, str, end, pos, anchor, first, INT_MAX);
    }
    return best;
  }

  // The frame's end pattern with back-references resolved, and its
  // prefilter (nullptr and the rule's own when it has none: that one is
  // compiled when first tried).
  std::pair<regex_t*, const Prefilter*> resolve_end(const Regex& end, const char* str, const OnigRegion* region) {
    if (!end.has_back_references()) return {nullptr, &end.prefilter()};
    std::string src;
    const std::string_view raw = end.source();
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size()) {
        char d = raw[i + 1];
        if (d >= '1' && d <= '9') {
          int n = d - '0';
          if (region != nullptr && n < region->num_regs && region->beg[n] >= 0) {
            escape_regex_into(src, std::string_view(str + region->beg[n],
                                                    static_cast<size_t>(region->end[n] - region->beg[n])));
          }
          ++i;
          continue;
        }
        src.push_back(raw[i]);
        src.push_back(d);
        ++i;
        continue;
      }
      src.push_back(raw[i]);
    }
    auto it = resolved.find(src);
    if (it != resolved.end()) return {it->second.re, &it->second.prefilter};
    regex_t* re = compile_regex(src);
    if (re == nullptr) return {nullptr, nullptr};
    Resolved r;
    r.re = re;
    r.prefilter = make_prefilter(src, words_worth_it(src));
    auto [at, inserted] = resolved.emplace(std::move(src), std::move(r));
    return {at->second.re, &at->second.prefilter};
  }

  // ---- captures ----

  // Scopes of captures still open, innermost last; each call works above
  // the entries of its callers.
  struct OpenCapture {
    int end;
    int count;
  };
  std::vector<OpenCapture> open_captures;
  RegionPtr while_region;  // the match of a while pattern

  // `region` is the copy of its level (see scan), which nested scans leave
  // alone.
  void handle_captures(std::span<const Capture> captures, const char* str, const OnigRegion* region) {
    if (captures.empty() || region == nullptr || region->num_regs <= 0) return;
    const size_t base_open = open_captures.size();
    const int m_start = region->beg[0];
    const int m_end = region->end[0];
    (void)m_start;
    for (const Capture& cap : captures) {
      if (cap.index >= region->num_regs) break;
      int s = region->beg[cap.index];
      const int e = region->end[cap.index];
      if (s < 0 || e <= s) continue;
      // A capture past the match (in a look-ahead) is not scoped; one that
      // only reaches past it keeps its scopes to its end, and what follows
      // starts there (operations never go back).
      if (s > m_end) break;
      while (open_captures.size() > base_open && open_captures.back().end <= s) {
        emit_pop(open_captures.back().count, open_captures.back().end);
        open_captures.pop_back();
      }
      const Rule* rule = cap.rule;
      if (rule == nullptr) continue;
      if (!rule->patterns().empty()) {
        // Tokenized from the rule's scopes: the scopes of the captures that
        // enclose it step aside and come back after it.
        int enclosing = 0;
        for (size_t k = base_open; k < open_captures.size(); ++k) enclosing += open_captures[k].count;
        const std::vector<std::string_view> reopen(scopes.end() - enclosing, scopes.end());
        emit_pop(enclosing, s);
        size_t before = scopes.size();
        push_name(rule->name, s, str, region);
        push_name(rule->content_name, s, str, region);
        size_t floor = depth;
        Frame& f = push_frame();
        f.rule = rule;
        f.patterns_rule = rule;
        f.enter_pos = s;
        scan(str, e, s, first_line && s == 0, -1, floor + 1);
        depth = floor;
        emit_pop(static_cast<int>(scopes.size() - before), e);
        for (std::string_view scope : reopen) emit_push(scope, e);
        // The capture's text is tokenized to its end, with its patterns or
        // without: a later capture that starts inside it (a leading `::`
        // caught both by the whole match and by a group of its own) scopes
        // nothing there.
        clamp(e);
        continue;
      }
      int count = push_name(rule->name, s, str, region);
      count += push_name(rule->content_name, s, str, region);
      open_captures.push_back(OpenCapture{e, count});
    }
    while (open_captures.size() > base_open) {
      emit_pop(open_captures.back().count, open_captures.back().end);
      open_captures.pop_back();
    }
  }

  void pop_frame_scopes(const Frame& f, int offset) { emit_pop(f.content_count + f.name_count, offset); }

  // ---- the main loop ----

  // Parses str[pos, end) with the frames above `floor` (a frame count) free
  // to close.
  void scan(const char* str, int end, int pos, bool first, int anchor, size_t floor) {
    if (match_regions.size() <= level) match_regions.emplace_back(onig_region_new());
    OnigRegion* copy = match_regions[level].get();
    ++level;
    while (pos <= end) {
      if ((deadline || cancel != nullptr) && should_stop()) break;
      Frame& top = *frames[depth - 1];
      const Candidate* c = find_match(top, str, end, pos, anchor, first);
      if (c == nullptr) break;
      onig_region_copy(copy, slots[c->slot].region.get());
      const OnigRegion* region = copy;
      const int m_start = region->beg[0];
      const int m_end = region->end[0];
      const bool advanced = m_end > pos;
      if (c->rule == nullptr) {
        // The end of the top frame.
        if (depth <= floor) break;
        if (!advanced && top.enter_pos == pos) break;
        emit_pop(top.content_count, m_start);
        top.content_count = 0;
        handle_captures(top.rule->end_captures(), str, region);
        emit_pop(top.name_count, m_end);
        anchor = top.anchor_pos;
        --depth;
      } else {
        const Rule* rule = c->rule;
        if (rule->kind == RuleKind::BeginEnd || rule->kind == RuleKind::BeginWhile) {
          if (!advanced) {
            bool repeated = false;
            for (size_t i = depth; i > 0; --i) {
              const Frame& f = *frames[i - 1];
              if (f.enter_pos != pos) break;
              if (f.rule == rule) {
                repeated = true;
                break;
              }
            }
            if (repeated) break;
          }
          auto [end_re, end_prefilter] = resolve_end(*rule->end, str, region);
          int name_count = push_name(rule->name, m_start, str, region);
          Frame& f = push_frame();
          f.rule = rule;
          f.patterns_rule = rule;
          f.end_re = end_re;
          f.end_regex = end_re == nullptr && !rule->end->has_back_references() ? rule->end : nullptr;
          f.end_prefilter = end_prefilter;
          f.end_g = rule->end->has_g_anchor();
          f.end_a = rule->end->has_a_anchor();
          f.name_count = name_count;
          f.enter_pos = pos;
          f.anchor_pos = anchor;
          f.captured_eol = m_end == end;
          const size_t my_depth = depth;
          handle_captures(rule->captures(), str, region);
          Frame& again = *frames[my_depth - 1];
          again.content_count = push_name(rule->content_name, m_end, str, region);
          anchor = m_end;
        } else {
          int count = push_name(rule->name, m_start, str, region);
          handle_captures(rule->captures(), str, region);
          emit_pop(count, m_end);
          if (!advanced) {
            // Neither advancing nor pushing: leave the top rule and stop.
            if (depth > floor && depth > 1) {
              pop_frame_scopes(*frames[depth - 1], pos);
              --depth;
            }
            break;
          }
        }
      }
      if (m_end > pos) {
        pos = m_end;
        first = false;
      }
      if (pos >= end) {
        // Only zero-width matches remain possible at the end; one more round
        // lets an end pattern close at the end of the line.
        if (pos > end) break;
      }
    }
    --level;
  }

  // Tests the while patterns of open begin/while rules at the start of a
  // line, outermost first; closes the first one that fails and all above it.
  void check_while(const char* str, int end, int& pos, int& anchor, bool& first) {
    for (size_t i = 0; i < depth; ++i) {
      Frame& f = *frames[i];
      if (f.rule == nullptr || f.rule->kind != RuleKind::BeginWhile) continue;
      bool ok = false;
      if (f.end_re != nullptr || f.end_regex != nullptr) {
        OnigOptionType options = ONIG_OPTION_NONE;
        if (f.end_g && pos != anchor) options |= ONIG_OPTION_NOT_BEGIN_POSITION;
        if (f.end_a && !first) options |= ONIG_OPTION_NOT_BEGIN_STRING;
        if (!while_region) while_region.reset(onig_region_new());
        OnigRegion* region = while_region.get();
        const int s = f.end_re != nullptr ? regex_search(f.end_re, str, end, pos, end, region, options)
                            : !small_line ? (f.end_regex->get() != nullptr
                                                 ? regex_search(f.end_regex->get(), str, end, pos, end, region, options)
                                                 : -1)
                                          : f.end_regex->search(str, end, pos, region, options);
        if (s >= 0) {
          ok = true;
          // What the while pattern matches carries the scopes of its own
          // rule: those of the rules opened inside it step aside.
          size_t kept = 0;
          for (size_t j = 0; j <= i; ++j) kept += static_cast<size_t>(frames[j]->name_count + frames[j]->content_count);
          kept = std::min(kept, scopes.size());
          const std::vector<std::string_view> reopen(scopes.begin() + static_cast<std::ptrdiff_t>(kept), scopes.end());
          emit_pop(static_cast<int>(reopen.size()), pos);
          handle_captures(f.rule->end_captures(), str, region);
          const int m_end = region->end[0];
          for (std::string_view scope : reopen) emit_push(scope, m_end);
          if (m_end > pos) {
            pos = m_end;
            first = false;
          }
          anchor = m_end;
        }
      }
      if (!ok) {
        while (depth > i) {
          pop_frame_scopes(*frames[depth - 1], pos);
          --depth;
        }
        break;
      }
    }
  }

  // Back to the start of a text. Candidate lists, slots and resolved end
  // patterns stay: they depend on the grammar, not on the text, and every
  // per-line cache is keyed by `line_id`, which keeps counting up.
  void restart() {
    depth = 0;
    scopes.clear();
    ops = nullptr;
    real_len = 0;
    last_offset = 0;
    started = false;
    first_line = true;
    deadline.reset();
    cancel = nullptr;
    level = 0;
    Frame& root = push_frame();
    root.patterns_rule = base.root;
  }

  std::expected<void, std::string> parse_line(std::string_view line, std::vector<ScopeStackOp>& out) {
    if (line.size() > static_cast<size_t>(INT_MAX / 2)) return std::unexpected(std::string("line too long"));
    ops = &out;
    ++line_id;
    real_len = static_cast<uint32_t>(line.size());
    last_offset = 0;
    line_buf.assign(line);
    if (line_buf.empty() || line_buf.back() != '\n') line_buf.push_back('\n');
    const char* str = line_buf.data();
    const int end = static_cast<int>(line_buf.size());
    line_bytes.index(str, end);
    // (Bytes that are no UTF-8 are read as Oniguruma reads them by Oniguruma
    // only.)
    small_line = !reference && (line_bytes.present.w[2] == 0 && line_bytes.present.w[3] == 0 ? true
                                                                                              : plain_utf8(str, end));
    if (!started) {
      started = true;
      for (const std::string& part : base.scope_parts) emit_push(part, 0);
      frames[0]->name_count = static_cast<int>(base.scope_parts.size());
    }
    // Positions of the previous line mean nothing on this one.
    for (size_t i = 0; i < depth; ++i) {
      frames[i]->enter_pos = -1;
      frames[i]->anchor_pos = -1;
    }
    int anchor = frames[depth - 1]->captured_eol ? 0 : -1;
    int pos = 0;
    bool first = first_line;
    check_while(str, end, pos, anchor, first);
    scan(str, end, pos, first, anchor, 1);
    first_line = false;
    ops = nullptr;
    if (stopped) return std::unexpected(std::string(kStopped));
    return {};
  }
};

ParseState::ParseState(const GrammarSet& set, const Grammar& grammar)
    : impl_(std::make_unique<Impl>(set, grammar)) {}
ParseState::~ParseState() = default;

void ParseState::set_stop(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>* cancel) {
  impl_->deadline = deadline;
  impl_->cancel = cancel;
}

bool ParseState::restart() {
  // A stopped walk may have left frames half pushed; dynamic names and end
  // patterns grow with the texts seen, so a state that collected many starts
  // afresh.
  constexpr std::size_t kMaxLearnt = 4096;
  if (impl_->stopped || impl_->interned.size() + impl_->resolved.size() > kMaxLearnt) {
    impl_ = std::make_unique<Impl>(impl_->set, impl_->grammar);
    return false;
  }
  impl_->restart();
  return true;
}

const Grammar& ParseState::grammar() const { return impl_->grammar; }

std::expected<void, std::string> ParseState::parse_line(std::string_view line, std::vector<ScopeStackOp>& ops) {
  return impl_->parse_line(line, ops);
}

}  // namespace platform::textmate
