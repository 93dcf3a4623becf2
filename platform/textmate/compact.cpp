// The compact form of loaded grammars: rules, repositories and injections
// by index, every pattern with the facts its constructor reads and its
// prefilter and keyword dispatch already worked out.
#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "platform/textmate/internal.h"

namespace platform::textmate {

namespace {

// Turns a loaded grammar into a flat run of bytes and back, and packs several such runs into one
// bundle. Values stand in a fixed order with no tags, so every write must have its read at the
// same place with the same width. Pointers between rules and repositories become list indexes on
// the way out and pointers again on the way in. Each pattern carries its prefilter, keyword
// dispatch and small program as nested byte strings with their own lengths. Decoding reads
// straight on after a failure, then refuses the whole result if the reader failed or bytes were
// left over.
constexpr std::string_view kBundleMagic = "nuv-textmate-compact-5";
// Stands for a null pointer where an index is written. It can't be a real index: a 32-bit count
// ends at 0xffffffff items, whose last index is 0xfffffffe.
constexpr uint32_t kNone = 0xffffffffu;
// Byte sets of this many members or more are written whole (32 bytes).
constexpr int kWholeSet = 32;

// Appends to the caller's string, which must outlive the writer; whatever the string already holds
// stays in front.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  template <class T>
  void put(T v) {
    // The value's bytes go out as they lie in memory, so the width follows the argument's type and
    // the byte order is the machine's. Changing the type of a field passed here changes the
    // format, and the matching get must change with it.
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out_.append(b, sizeof(T));
  }
  // Takes a bool, so a number such as 5 would be written as 1; small numbers go through
  // put<uint8_t> instead.
  void u8(bool v) { put<uint8_t>(v ? 1 : 0); }
  void str(std::string_view s) {
    put<uint32_t>(static_cast<uint32_t>(s.size()));
    out_.append(s);
  }
  // A set of few bytes as their count and values, others whole.
  void set(const ByteSet& s) {
    // The count byte doubles as the form marker: below 32 it says how many member bytes follow,
    // and 32 announces the four whole words. A set of 5 members takes 6 bytes, one of 200 takes
    // 33. Members go out in rising order, so equal sets give equal bytes.
    int count = 0;
    for (uint64_t w : s.w) count += std::popcount(w);
    if (count >= kWholeSet) {
      put<uint8_t>(kWholeSet);
      for (uint64_t w : s.w) put(w);
      return;
    }
    put(static_cast<uint8_t>(count));
    for (int b = 0; b < 256; ++b) {
      if (s.has(static_cast<uint8_t>(b))) put(static_cast<uint8_t>(b));
    }
  }
  template <class S>
  void strings(const std::vector<S>& v) {
    put<uint32_t>(static_cast<uint32_t>(v.size()));
    for (const S& s : v) str(s);
  }

 private:
  std::string& out_;
};

// Reads what Writer wrote; every read past the end or of a count beyond
// what is left fails the reader, which then answers zeros.
class CompactReader {
 public:
  explicit CompactReader(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}
  // Once false it stays false, so callers can read a whole structure and ask once at the end,
  // provided they check values before using them as indexes.
  bool ok() const { return ok_; }
  bool at_end() const { return p_ == end_; }
  template <class T>
  T get() {
    T v{};
    if (!take(sizeof(T))) return v;
    // take has already moved past the value, hence the step back. Copying avoids an unaligned
    // read, as nothing in the format is padded.
    std::memcpy(&v, p_ - sizeof(T), sizeof(T));
    return v;
  }
  bool flag() { return get<uint8_t>() != 0; }
  // The view points into the input rather than a copy. A length that could not be read comes back
  // as 0, and the failed state then makes the result empty.
  std::string_view str() { return bytes(get<uint32_t>()); }
  // The next `n` bytes, which are not read here.
  std::string_view bytes(size_t n) {
    if (!take(n)) return {};
    return std::string_view(p_ - n, n);
  }
  ByteSet set() {
    ByteSet s;
    const auto count = get<uint8_t>();
    if (count >= kWholeSet) {
      for (uint64_t& w : s.w) w = get<uint64_t>();
    } else {
      for (int k = 0; k < count; ++k) s.add(get<uint8_t>());
    }
    return s;
  }
  // A count of items of at least `item` bytes each.
  uint32_t count(size_t item) {
    const uint32_t n = get<uint32_t>();
    // Checked before anything is sized by the count, so damaged bytes can't ask for a huge
    // allocation. Dividing avoids an overflowing product: with 20 bytes left and items of 8, a
    // count of 2 passes and 3 fails. The items may still prove longer than the minimum, which
    // their own reads catch.
    if (static_cast<size_t>(end_ - p_) / std::max<size_t>(item, 1) < n) ok_ = false;
    return ok_ ? n : 0;
  }
  std::vector<std::string> strings() {
    std::vector<std::string> v(count(4));
    for (std::string& s : v) s = std::string(str());
    return v;
  }

 private:
  bool take(size_t n) {
    // Compares with what is left instead of adding to the pointer first, since a large n could
    // carry it past the buffer. A failed take leaves the position where it was.
    if (!ok_ || static_cast<size_t>(end_ - p_) < n) {
      ok_ = false;
      return false;
    }
    p_ += n;
    return true;
  }
  const char* p_;
  const char* end_;
  bool ok_ = true;
};

}  // namespace

// Appends the prefilter and then the optional dispatch, in exactly the order decode_prefilter
// reads them. Optional parts are preceded by a flag byte, lists by their count.
void encode_prefilter(const Prefilter& pf, const KeywordDispatch* dispatch, std::string& out) {
  Writer w(out);
  w.u8(pf.active);
  w.u8(pf.nullable);
  w.u8(pf.any_start);
  w.set(pf.first);
  w.u8(pf.second_needed);
  w.set(pf.second);
  w.put<uint32_t>(static_cast<uint32_t>(pf.path_sets.size()));
  for (const ByteSet& s : pf.path_sets) w.set(s);
  w.put<uint32_t>(static_cast<uint32_t>(pf.paths.size()));
  for (const PrefilterPath& path : pf.paths) {
    w.put(path.length);
    w.put(path.stars);
    // Three flags share one byte: a path with any and at_g set gives 1 + 4 = 5. The byte must
    // precede prev, because the decoder learns from its lowest bit whether prev follows.
    w.put<uint8_t>((path.any ? 1 : 0) | (path.at_start ? 2 : 0) | (path.at_g ? 4 : 0));
    if (!path.any) w.put(path.prev);
    // Only the used entries are written; they are indexes into path_sets, which is why those sets
    // come earlier.
    for (uint8_t k = 0; k < path.length; ++k) w.put(path.sets[k]);
  }
  w.put<uint32_t>(static_cast<uint32_t>(pf.required.size()));
  for (const ByteSet& s : pf.required) w.set(s);
  w.strings(pf.words);
  w.u8(pf.leads != nullptr);
  if (pf.leads) {
    const LeadWords& l = *pf.leads;
    w.u8(l.icase);
    w.put<int32_t>(l.max_length);
    w.put(l.lengths);
    w.set(l.bytes);
    w.set(l.first);
    w.strings(l.words);
    w.put<uint32_t>(static_cast<uint32_t>(l.hashes.size()));
    for (uint64_t h : l.hashes) w.put(h);
    w.put<uint32_t>(static_cast<uint32_t>(l.table.size()));
    for (uint32_t t : l.table) w.put(t);
  }
  // Written without a presence flag: an empty word and a length of 0 tell the decoder that there
  // is no match end to keep.
  const MatchEnd& ends = pf.match_end();
  w.str(ends.word);
  w.put(ends.length);
  w.put(ends.blanks);
  for (uint8_t k = 0; k < ends.length; ++k) w.set(ends.sets[k]);
  w.u8(pf.pair != nullptr);
  if (pf.pair) {
    w.set(pf.pair->first);
    w.set(pf.pair->second);
    w.u8(pf.pair->at_end);
  }
  w.u8(dispatch != nullptr);
  if (dispatch) {
    w.put<int32_t>(dispatch->offset);
    for (int16_t b : dispatch->bucket) w.put(b);
    w.put(dispatch->beyond);
    for (int16_t b : dispatch->split) w.put(b);
    w.put<uint32_t>(static_cast<uint32_t>(dispatch->splits.size()));
    for (const KeywordDispatch::Split& split : dispatch->splits) {
      for (int16_t b : split.bucket) w.put(b);
      w.put(split.beyond);
    }
    w.strings(dispatch->sources);
  }
}

// Works on locals and moves them out only after the last check, so a false return leaves both
// outputs as they were. On success the dispatch's sources are views into `bytes`, whose storage
// must therefore outlive the dispatch.
bool decode_prefilter(std::string_view bytes, Prefilter& out, std::optional<KeywordDispatch>& dispatch_out) {
  CompactReader r(bytes);
  Prefilter pf;
  pf.active = r.flag();
  pf.nullable = r.flag();
  pf.any_start = r.flag();
  pf.first = r.set();
  pf.second_needed = r.flag();
  pf.second = r.set();
  pf.path_sets.resize(r.count(1));
  // Paths name their sets by 16-bit index, so at most 65536 sets can be reached.
  if (pf.path_sets.size() > UINT16_MAX + size_t{1}) return false;
  for (ByteSet& s : pf.path_sets) s = r.set();
  // Three bytes is the shortest path: length, stars and flags, with any set and no entries.
  pf.paths.resize(r.count(3));
  for (PrefilterPath& path : pf.paths) {
    path.length = r.get<uint8_t>();
    path.stars = r.get<uint8_t>();
    const auto before = r.get<uint8_t>();
    path.any = (before & 1) != 0;
    path.at_start = (before & 2) != 0;
    path.at_g = (before & 4) != 0;
    if (!path.any) path.prev = r.get<uint16_t>();
    // Has to come before the loop below, which uses the length to index the path's fixed room for
    // sets.
    if (path.length > kPrefilterDepth) return false;
    for (uint8_t k = 0; k < path.length; ++k) path.sets[k] = r.get<uint16_t>();
    const auto in_range = [&pf](uint16_t i) { return i < pf.path_sets.size(); };
    // prev is checked only when it was in the bytes; with any set it was neither written nor read.
    if ((!path.any && !in_range(path.prev)) ||
        !std::all_of(path.sets.begin(), path.sets.begin() + path.length, in_range)) {
      return false;
    }
  }
  pf.required.resize(r.count(1));
  for (ByteSet& s : pf.required) s = r.set();
  pf.words = r.strings();
  if (r.flag()) {
    auto l = std::make_shared<LeadWords>();
    l->icase = r.flag();
    l->max_length = r.get<int32_t>();
    l->lengths = r.get<uint64_t>();
    l->bytes = r.set();
    l->first = r.set();
    l->words = r.strings();
    l->hashes.resize(r.count(8));
    for (uint64_t& h : l->hashes) h = r.get<uint64_t>();
    l->table.resize(r.count(4));
    for (uint32_t& t : l->table) t = r.get<uint32_t>();
    pf.leads = std::move(l);
  }
  MatchEnd ends;
  ends.word = std::string(r.str());
  ends.length = r.get<uint8_t>();
  ends.blanks = r.get<uint8_t>();
  if (ends.length > kPrefilterDepth) return false;
  for (uint8_t k = 0; k < ends.length; ++k) ends.sets[k] = r.set();
  if (ends.length != 0 || !ends.word.empty()) pf.ends = std::make_shared<const MatchEnd>(std::move(ends));
  if (r.flag()) {
    RequiredPair pair;
    pair.first = r.set();
    pair.second = r.set();
    pair.at_end = r.flag();
    pf.pair = std::make_shared<const RequiredPair>(pair);
  }
  std::optional<KeywordDispatch> dispatch;
  if (r.flag()) {
    KeywordDispatch d;
    d.offset = r.get<int32_t>();
    for (int16_t& b : d.bucket) b = r.get<int16_t>();
    d.beyond = r.get<int16_t>();
    for (int16_t& b : d.split) b = r.get<int16_t>();
    // A split is 129 values of two bytes, its buckets and then beyond, so each needs 258 bytes.
    d.splits.resize(r.count(2 * 129));
    for (KeywordDispatch::Split& split : d.splits) {
      for (int16_t& b : split.bucket) b = r.get<int16_t>();
      split.beyond = r.get<int16_t>();
    }
    d.sources.resize(r.count(4));
    for (std::string_view& source : d.sources) source = r.str();
    const auto parts = static_cast<int>(d.sources.size());
    // -1 is accepted as the value for no entry. With 3 sources the allowed values are -1 to 2.
    auto in_range = [parts](int16_t b) { return b >= -1 && b < parts; };
    if (!std::all_of(d.bucket.begin(), d.bucket.end(), in_range) || !in_range(d.beyond)) return false;
    const auto splits = static_cast<int>(d.splits.size());
    // The split table holds indexes into splits, not into sources, so it needs its own bound.
    auto split_in_range = [splits](int16_t b) { return b >= -1 && b < splits; };
    if (!std::all_of(d.split.begin(), d.split.end(), split_in_range)) return false;
    for (const KeywordDispatch::Split& split : d.splits) {
      if (!std::all_of(split.bucket.begin(), split.bucket.end(), in_range) || !in_range(split.beyond)) return false;
    }
    dispatch = std::move(d);
  }
  // Leftover bytes are refused as well as missing ones, since they mean the two sides disagree
  // about the layout.
  if (!r.ok() || !r.at_end()) return false;
  out = std::move(pf);
  dispatch_out = std::move(dispatch);
  return true;
}

std::string write_compact_grammar(const GrammarData& g) {
  // Both index tables are filled before anything is written, because a rule or repository may
  // refer to one later in its list. Indexes follow list order, the order in which the loader
  // creates the items again.
  std::unordered_map<const Rule*, uint32_t> rule_index;
  std::unordered_map<const Repository*, uint32_t> repo_index;
  for (const Rule& r : g.rules) rule_index.emplace(&r, static_cast<uint32_t>(rule_index.size()));
  for (const Repository& r : g.repositories) repo_index.emplace(&r, static_cast<uint32_t>(repo_index.size()));
  // at() throws for a pointer to a rule outside this grammar's own list, so such a grammar can't
  // be written.
  auto rule_of = [&](const Rule* r) { return r == nullptr ? kNone : rule_index.at(r); };
  auto repo_of = [&](const Repository* r) { return r == nullptr ? kNone : repo_index.at(r); };

  std::string out;
  Writer w(out);
  w.str(g.scope_name);
  w.put<uint32_t>(static_cast<uint32_t>(g.rules.size()));
  w.put<uint32_t>(static_cast<uint32_t>(g.repositories.size()));
  for (const Repository& repo : g.repositories) {
    w.put(repo_of(repo.parent));
    // (In name order, as the repository keeps them: the same grammar always
    // gives the same bytes.)
    w.put<uint32_t>(static_cast<uint32_t>(repo.rules.size()));
    for (const auto& [name, rule] : repo.rules) {
      w.str(name);
      w.put(rule_of(rule));
    }
  }
  // One scratch buffer serves every pattern; it must be cleared before each use because the
  // encoders append.
  std::string encoded;
  auto write_regex = [&](const Regex* re) {
    w.u8(re != nullptr);
    if (re == nullptr) return;
    w.str(re->source());
    // The program is read once: the pattern's own when it came marked, else
    // the one that shows the matcher of its own reads it.
    const bool marked = (re->facts() & Regex::kSmall) != 0;
    // `read` owns the program of an unmarked pattern and `program` merely points to it, so `read`
    // has to live until the encoding below is done.
    const SmallProgramPtr read = marked ? nullptr : small_matchable_program(re->source());
    const SmallProgram* program = marked ? re->small() : read.get();
    const bool small = marked || program != nullptr;
    // Adds the small mark when a program was found just now, so a grammar loaded from these bytes
    // and written again takes the marked branch.
    w.put(static_cast<uint16_t>(re->facts() | (small ? Regex::kSmall : 0)));
    encoded.clear();
    encode_prefilter(re->prefilter(), re->dispatch(), encoded);
    w.str(encoded);
    encoded.clear();
    // Without a program the string stays empty but is still written, which keeps the fields after
    // it in place.
    if (program != nullptr) encode_small_program(*program, encoded);
    w.str(encoded);
  };
  for (const Rule& r : g.rules) {
    w.put(static_cast<uint8_t>(r.kind));
    for (const ScopeName* name : {&r.name, &r.content_name}) {
      w.str(name->text());
      w.put<uint8_t>((name->dynamic ? 1 : 0) | (name->single ? 2 : 0));
    }
    w.u8(r.apply_end_pattern_last);
    write_regex(r.match);
    write_regex(r.end);
    for (const std::span<const Capture> caps : {r.captures(), r.end_captures()}) {
      w.put<uint32_t>(static_cast<uint32_t>(caps.size()));
      for (const Capture& c : caps) {
        w.put<int32_t>(c.index);
        w.put(rule_of(c.rule));
      }
    }
    w.put<uint32_t>(static_cast<uint32_t>(r.patterns().size()));
    for (const PatternRef& p : r.patterns()) {
      w.put(rule_of(p.rule));
      w.str(p.include);
      w.put(repo_of(p.repository));
    }
  }
  w.put(rule_of(g.root));
  w.put(repo_of(g.top_repository));
  w.put<uint32_t>(static_cast<uint32_t>(g.injections.size()));
  for (const Injection& in : g.injections) {
    w.str(in.selector_text);
    w.put(rule_of(in.rule));
  }
  return out;
}

// Creates all rules and repositories empty, then fills them in the order write_compact_grammar
// wrote them. Every failure gives the same error and drops the partly built grammar.
std::expected<std::unique_ptr<GrammarData>, std::string> load_compact_grammar(std::string_view bytes,
                                                                            const GrammarSet* set) {
  const auto unusable = [] { return std::unexpected(std::string("the compact grammar is unusable")); };
  CompactReader r(bytes);
  auto g = std::make_unique<GrammarData>();
  g->set = set;
  g->scope_name = std::string(r.str());
  make_scope_name(g->scope_name).each_part([&g](std::string_view part) { g->scope_parts.emplace_back(part); });
  const uint32_t rules = r.count(1);
  const uint32_t repos = r.count(8);
  // Checked ahead of the reservations, so the lists are sized only by counts that the remaining
  // bytes could hold.
  if (!r.ok() || g->scope_name.empty()) return unusable();
  g->rules.reserve_exactly(rules);
  g->repositories.reserve_exactly(repos);
  // All rules exist before any is filled, so an index to a later rule already has an address. With
  // 10 rules, index 9 resolves and 10 is refused. The back pointer stays good on return, as only
  // the unique_ptr moves and not the grammar.
  for (uint32_t i = 0; i < rules; ++i) g->rules.emplace_back().grammar = g.get();
  for (uint32_t i = 0; i < repos; ++i) g->repositories.emplace_back();
  // Tracks bad indexes and kinds, while r.ok() tracks running out of bytes. Loading carries on
  // after either, and the check at the end needs both.
  bool ok = true;
  // An item by its index (kNone: none); an index past the list makes the
  // grammar unusable.
  auto item = [&ok]<class T>(const StableList<T>& list, uint32_t i) -> const T* {
    if (i == kNone) return nullptr;
    if (i >= list.size()) {
      ok = false;
      return nullptr;
    }
    return &list[i];
  };
  auto rule_at = [&](uint32_t i) { return item(g->rules, i); };
  auto repo_at = [&](uint32_t i) { return item(g->repositories, i); };
  for (Repository& repo : g->repositories) {
    repo.parent = repo_at(r.get<uint32_t>());
    const uint32_t n = r.count(8);
    repo.rules.reserve(n);
    for (uint32_t k = 0; k < n; ++k) {
      const std::string_view name = r.str();
      repo.rules.emplace_back(name, rule_at(r.get<uint32_t>()));
    }
    repo.finish();
  }
  auto read_regex = [&]() -> const Regex* {
    if (!r.flag()) return nullptr;
    const std::string_view source = r.str();
    const auto facts = r.get<uint16_t>();
    const std::string_view encoded = r.str();
    const std::string_view small = r.str();
    // The prefilter and program bytes are handed on undecoded, so a grammar can pass the checks
    // here without their contents having been looked at.
    return g->regexes.make(source, facts, encoded, small);
  };
  for (Rule& rule : g->rules) {
    const auto kind = r.get<uint8_t>();
    if (kind > static_cast<uint8_t>(RuleKind::Container)) ok = false;
    rule.kind = static_cast<RuleKind>(kind);
    // (What make_scope_name reads of a name is written beside it.)
    for (ScopeName* name : {&rule.name, &rule.content_name}) {
      name->set_text(r.str());
      const auto facts = r.get<uint8_t>();
      name->dynamic = (facts & 1) != 0;
      name->single = (facts & 2) != 0;
    }
    rule.apply_end_pattern_last = r.flag();
    rule.match = read_regex();
    rule.end = read_regex();
    // The captures come first and the end captures second, as written; swapping them would still
    // load but exchange the two lists.
    for (const bool end : {false, true}) {
      const std::span<Capture> list = g->capture_lists.make(r.count(8));
      for (Capture& c : list) {
        c.index = r.get<int32_t>();
        c.rule = rule_at(r.get<uint32_t>());
      }
      if (end) {
        rule.set_end_captures(list);
      } else {
        rule.set_captures(list);
      }
    }
    // Twelve bytes is the least a pattern takes: rule index, include length and repository index.
    // A null rule is accepted here, unlike for an injection.
    const std::span<PatternRef> patterns = g->pattern_lists.make(r.count(12));
    for (PatternRef& p : patterns) {
      p.rule = rule_at(r.get<uint32_t>());
      p.include = r.str();
      p.repository = repo_at(r.get<uint32_t>());
    }
    rule.set_patterns(patterns);
    // What the parser relies on: a match or begin rule has its pattern, a
    // begin rule its end or while.
    if (rule.kind != RuleKind::Container && (!rule.match || (rule.kind != RuleKind::Match && !rule.end))) ok = false;
  }
  g->root = rule_at(r.get<uint32_t>());
  g->top_repository = repo_at(r.get<uint32_t>());
  const uint32_t injections = r.count(8);
  for (uint32_t i = 0; i < injections; ++i) {
    Injection in;
    in.selector_text = std::string(r.str());
    in.selector = std::make_unique<Selector>(in.selector_text);
    in.rule = rule_at(r.get<uint32_t>());
    // kNone resolves to null without clearing ok, so a missing rule must be caught separately. The
    // root gets the same test below, whereas the top repository may be null.
    if (in.rule == nullptr) ok = false;
    g->injections.push_back(std::move(in));
  }
  if (!ok || !r.ok() || !r.at_end() || g->root == nullptr) return unusable();
  return g;
}

// A bundle lists its grammars' scopes and sizes first and holds their
// compact forms after the list, so that reading the list touches only its
// own bytes: each grammar's are read when that grammar is first used.
std::string write_compact_bundle(const std::vector<std::pair<std::string, std::string>>& grammars) {
  std::string out;
  Writer w(out);
  w.str(kBundleMagic);
  w.put<uint32_t>(static_cast<uint32_t>(grammars.size()));
  for (const auto& [scope, compact] : grammars) {
    w.str(scope);
    w.put<uint32_t>(static_cast<uint32_t>(compact.size()));
  }
  // The forms follow one another without separators, so this loop must keep the order of the list
  // above, whose sizes are the sole record of where each ends.
  for (const auto& [scope, compact] : grammars) out += compact;
  return out;
}

// Returns scope and compact form as views into `bytes`, which must outlive them. The forms
// themselves are not decoded, so a damaged one shows up only when load_compact_grammar gets it.
std::expected<std::vector<std::pair<std::string_view, std::string_view>>, std::string> read_compact_bundle(
    std::string_view bytes) {
  CompactReader r(bytes);
  // Compares the whole text, including its number, so a bundle with another number is refused
  // here. Input too short to hold the text reads as empty and is refused too.
  if (r.str() != kBundleMagic) return std::unexpected(std::string("not a bundle of compact grammars"));
  std::vector<std::pair<std::string_view, std::string_view>> out(r.count(8));
  std::vector<uint32_t> sizes(out.size());
  for (std::size_t k = 0; k < out.size(); ++k) {
    out[k].first = r.str();
    sizes[k] = r.get<uint32_t>();
  }
  // A second loop, because the first form starts only after the last list entry. With sizes 100
  // and 40 the first view covers bytes 0 to 99 after the list and the second 100 to 139; a byte
  // more or less fails the check below.
  for (std::size_t k = 0; k < out.size(); ++k) out[k].second = r.bytes(sizes[k]);
  if (!r.ok() || !r.at_end()) return std::unexpected(std::string("the bundle of compact grammars is unusable"));
  return out;
}

// Gives an empty string when the JSON does not load.
std::string compact_grammar_of_json(std::string_view json) {
  auto g = load_grammar(json, nullptr);
  return g ? write_compact_grammar(**g) : std::string();
}

// Writes a bundle, keeps its first cut_to bytes and reads that back; nullopt means the reader
// refused it. A cut_to beyond the end keeps everything, since substr clamps the length.
std::optional<std::vector<std::pair<std::string, std::string>>> compact_bundle_again(
    const std::vector<std::pair<std::string, std::string>>& grammars, std::size_t cut_to) {
  const std::string bytes = write_compact_bundle(grammars);
  auto read = read_compact_bundle(std::string_view(bytes).substr(0, cut_to));
  if (!read) return std::nullopt;
  // Copied into strings because the views read back point into the local `bytes`.
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [scope, compact] : *read) out.emplace_back(scope, compact);
  return out;
}

// Loads a compact grammar and writes it anew, so the result can be compared with the input; empty
// when loading refuses it.
std::string compact_grammar_again(std::string_view compact) {
  auto g = load_compact_grammar(compact, nullptr);
  return g ? write_compact_grammar(**g) : std::string();
}

}  // namespace platform::textmate
