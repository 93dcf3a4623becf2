/*
 * Turns markup text into colour runs for each line and keeps them current while the text is
 * edited. A scan finds the fenced code regions and raw blocks, highlights are looked up by
 * language and code, and the runs of a stretch of text are cut at its newlines into one list per
 * line. Building colours every line at once, while scanning leaves the lines null until
 * colour_lines fills those asked for. After an edit, mend reads a stretch around it again, and
 * recolour_regions later brings new highlights to lines already coloured. Regions and raw blocks
 * must stay sorted and disjoint, because they are searched by bisection.
 */
#include "nuv_editor/source_syntax.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <unordered_map>

#include "platform/base/fnv.h"
#include "platform/unicode/unicode.h"

namespace source_syntax {

using markup_syntax::ColourKind;
using markup_syntax::ColourRun;
using markup_syntax::ColourSpan;

// The resize comes first because set writes into block slots that must already exist.
LineLists::LineLists(std::vector<List> lists) {
  resize(lists.size());
  set_from(0, std::move(lists));
}

// Blocks are cloned but the lists in them are shared, so a copy costs pointers rather than runs. A
// null block stays null.
LineLists::LineLists(const LineLists& other) : size_(other.size_) {
  blocks_.reserve(other.blocks_.size());
  for (const auto& b : other.blocks_) blocks_.push_back(b ? std::make_unique<Block>(*b) : nullptr);
}

LineLists& LineLists::operator=(const LineLists& other) {
  // The copy is completed in a temporary and then moved in, so an allocation that throws while
  // copying leaves this object as it was.
  if (this != &other) *this = LineLists(other);
  return *this;
}

const LineLists::List& LineLists::at(size_t i) const {
  if (i >= size_) throw std::out_of_range("LineLists::at");
  return (*this)[i];
}

// Needs i below the size; nothing here checks it. Storing null where the block is absent allocates
// nothing, which keeps long uncoloured stretches cheap.
void LineLists::set(size_t i, List list) {
  auto& block = blocks_[i / kBlock];
  if (!block) {
    if (!list) return;
    block = std::make_unique<Block>();
  }
  (*block)[i % kBlock] = std::move(list);
}

// Leaves null in the slot it reads. The block stays allocated even when its last list is taken.
LineLists::List LineLists::take(size_t i) {
  auto& block = blocks_[i / kBlock];
  return block ? std::move((*block)[i % kBlock]) : nullptr;
}

void LineLists::set_from(size_t at, std::vector<List> lists) {
  for (size_t k = 0; k < lists.size(); ++k) set(at + k, std::move(lists[k]));
}

void LineLists::resize(size_t n) {
  // The lines dropped from the last block kept let go of their lists.
  for (size_t i = n; i < size_ && i % kBlock != 0; ++i) reset(i);
  blocks_.resize((n + kBlock - 1) / kBlock);
  size_ = n;
}

void LineLists::replace(size_t first, size_t last, std::vector<List> lists) {
  const size_t was = last - first, now = lists.size();
  if (now > was) {
    const size_t grow = now - was;
    const size_t old_size = size_;
    resize(size_ + grow);
    for (size_t i = old_size; i-- > last;) {
      // A block holding no list moves as nothing: the lines down to the
      // start of that block, or of the one they move into, are passed over.
      if (!blocks_[i / kBlock] && !blocks_[(i + grow) / kBlock]) {
        const size_t into = (i + grow) / kBlock * kBlock;
        i = std::max({i / kBlock * kBlock, into >= grow ? into - grow : 0, last});
        continue;
      }
      set(i + grow, take(i));
    }
  } else if (now < was) {
    const size_t shrink = was - now;
    for (size_t i = last; i < size_; ++i) {
      // The lines up to the end of a block holding no list, or of the one
      // they move into, are passed over alike.
      if (!blocks_[i / kBlock] && !blocks_[(i - shrink) / kBlock]) {
        i = std::min({(i / kBlock + 1) * kBlock, ((i - shrink) / kBlock + 1) * kBlock + shrink, size_}) - 1;
        continue;
      }
      set(i - shrink, take(i));
    }
    resize(size_ - shrink);
  }
  set_from(first, std::move(lists));
}

// Lists are compared as pointers, not by their runs, so two objects coloured separately from the
// same text can differ while a copy equals its source.
bool operator==(const LineLists& a, const LineLists& b) {
  if (a.size_ != b.size_) return false;
  for (size_t i = 0; i < a.size_; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

std::vector<CodeRegion> code_regions(std::string_view text) {
  return nuv_document::code_regions::fenced_code_regions(text, true);
}

// The language is the first word of the info string with its ASCII letters lowered, so "  Rust
// ignore" gives "rust". Without an info string, or with a blank one, the language stays empty and
// the key rests on the code alone.
RegionKey region_key(const CodeRegion& region) {
  RegionKey key;
  key.code = region.code;
  if (!region.info) return key;
  std::string_view info = *region.info;
  size_t i = 0;
  auto space_at = [&info](size_t at, size_t& len) {
    platform::unicode::CodePoint cp = platform::unicode::decode(info, at);
    // A decoded length of zero counts as one byte so that the loops below keep advancing.
    len = cp.length == 0 ? 1 : cp.length;
    return platform::unicode::is_white_space(cp.value);
  };
  size_t len = 0;
  while (i < info.size() && space_at(i, len)) i += len;
  size_t j = i;
  while (j < info.size() && !space_at(j, len)) j += len;
  key.language = std::string(info.substr(i, j - i));
  for (char& c : key.language)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

SourceColouring SourceColouring::build(std::string_view text, uint64_t revision, uint64_t colouring_key,
                                       const SourceColouring* previous) {
  return build(std::make_shared<const std::string>(text), revision, colouring_key, previous);
}

namespace {

// The code blocks and raw blocks of `text`, with the highlights of
// `previous` for blocks it had, when it was built with the same key.
SourceColouring scanned(std::string_view text, uint64_t revision, uint64_t colouring_key,
                        const SourceColouring* previous) {
  SourceColouring s;
  auto scan = nuv_document::code_regions::scan_code_regions(text, true);
  s.regions = std::move(scan.regions);
  s.raw_blocks = std::move(scan.raw_blocks);
  // Highlights made under another colouring key are not carried over. Those that are carried share
  // their span lists with `previous`, and regions with the same key need one entry between them.
  if (previous != nullptr && previous->colouring_key == colouring_key) {
    for (const CodeRegion& r : s.regions) {
      RegionKey key = region_key(r);
      auto it = previous->highlights.find(key);
      if (it != previous->highlights.end()) s.highlights.emplace(std::move(key), it->second);
    }
  }
  s.revision = revision;
  s.colouring_key = colouring_key;
  return s;
}

}  // namespace

SourceColouring SourceColouring::build(std::shared_ptr<const std::string> text, uint64_t revision,
                                       uint64_t colouring_key, const SourceColouring* previous) {
  SourceColouring s = scanned(*text, revision, colouring_key, previous);
  s.text = std::move(text);
  s.rebuild_lines();
  return s;
}

// Keeps no text and colours nothing: the lines are null, one more than there are newlines, so an
// empty text has one line. The caller has to pass the text again to colour_lines.
SourceColouring SourceColouring::scan(std::string_view text, uint64_t revision, uint64_t colouring_key,
                                      const SourceColouring* previous) {
  SourceColouring s = scanned(text, revision, colouring_key, previous);
  s.lines.assign_empty(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  return s;
}

// A region without a language gives no reason to highlight, although highlight_pending still sends
// it along when it runs for others.
bool SourceColouring::needs_highlighting() const {
  for (const CodeRegion& r : regions) {
    RegionKey key = region_key(r);
    if (!key.language.empty() && !highlights.contains(key)) return true;
  }
  return false;
}

// Asks the service once for each distinct key that is not in `known`. A failed request adds
// nothing, so its key stays unknown and may be asked for again later. Cancelling ends the loop but
// keeps the results already gathered.
std::vector<std::pair<RegionKey, std::shared_ptr<const SpanList>>> highlight_keys(
    std::vector<RegionKey> keys, const std::map<RegionKey, std::shared_ptr<const SpanList>>& known,
    const highlight::HighlightService& service, uint64_t request_id, highlight::CancelFlag cancel) {
  std::vector<std::pair<RegionKey, std::shared_ptr<const SpanList>>> out;
  // Points into `keys`, which must therefore not be resized or have its elements moved from during
  // the loop. That is why the key is copied into `out`.
  std::vector<const RegionKey*> tried;
  for (RegionKey& key : keys) {
    if (cancel && cancel->load()) break;
    if (known.contains(key)) continue;
    if (std::any_of(tried.begin(), tried.end(), [&key](const RegionKey* k) { return *k == key; })) continue;
    tried.push_back(&key);
    highlight::HighlightRequest request;
    request.language = key.language;
    request.code = key.code;
    request.request_id = request_id;
    request.api_version = highlight::kApiVersion;
    highlight::HighlightOutcome outcome = service.highlight(request, cancel);
    if (outcome.status) out.emplace_back(key, std::make_shared<const SpanList>(std::move(outcome.spans)));
  }
  return out;
}

SourceColouring SourceColouring::highlight_pending(SourceColouring state, const highlight::HighlightService& service,
                                                   highlight::CancelFlag cancel) {
  std::vector<RegionKey> keys;
  for (const CodeRegion& r : state.regions) {
    RegionKey key = region_key(r);
    if (!state.highlights.contains(key)) keys.push_back(std::move(key));
  }
  for (auto& [key, spans] : highlight_keys(std::move(keys), state.highlights, service, state.revision, cancel))
    state.highlights.emplace(std::move(key), std::move(spans));
  // A cancelled run returns the highlights it gained with the lines still in their earlier
  // colours.
  if (cancel && cancel->load()) return state;
  // Without a kept text, after scan or mend, the lines cannot be rebuilt here; recolour_regions
  // does it with the text passed in.
  if (state.text) state.rebuild_lines();
  return state;
}

// Gives one entry per region, in region order, with an empty list where no highlight is known. The
// entries must line up with the regions because runs_between pairs them by index.
std::vector<std::shared_ptr<const SpanList>> region_spans(const SourceColouring& state) {
  std::vector<std::shared_ptr<const SpanList>> out;
  out.reserve(state.regions.size());
  for (const CodeRegion& r : state.regions) {
    auto it = state.highlights.find(region_key(r));
    out.push_back(it != state.highlights.end() ? it->second : std::make_shared<const SpanList>());
  }
  return out;
}

namespace {

// Appends the runs of region `r` (its fence lines and highlighted tokens over
// the code colour), covering its range exactly.
void region_runs(const CodeRegion& r, const SpanList* spans, RunList& runs) {
  std::vector<ColourSpan> region_spans;
  for (const nuv_document::TextRange& m : r.fence_ranges) region_spans.push_back({m.start, m.end, ColourKind::Marker});
  if (spans != nullptr) {
    for (const highlight::HighlightSpan& h : *spans) {
      ColourKind kind = h.kind == highlight::TokenKind::Plain ? ColourKind::Code : ColourKind::Token(h.kind);
      // Highlight spans count in offsets of the extracted code, and the segments map these back to
      // the source. Take segments with code [0, 5) at source 10 and code [5, 9) at source 18: a
      // span over code [3, 7) becomes source [13, 15) and [18, 20). The bisection needs segments
      // in code order.
      auto seg = std::partition_point(r.segments.begin(), r.segments.end(),
                                      [&h](const CodeSegment& c) { return c.code_end <= h.start; });
      for (; seg != r.segments.end() && seg->code_start < h.end; ++seg) {
        uint64_t from = std::max(h.start, seg->code_start);
        uint64_t to = std::min(h.end, seg->code_end);
        if (from < to) {
          region_spans.push_back({seg->source_start + (from - seg->code_start),
                                  seg->source_start + (to - seg->code_start), kind});
        }
      }
    }
  }
  markup_syntax::spans_to_runs(r.range.start, r.range.end, std::move(region_spans), ColourKind::Code, runs);
}

// The runs of text[from, to), where `from` is a line start or a region's
// end and `to` a line start, a region's start or the end of the text;
// `regions` are the regions that meet the stretch, in order, and `spans`
// their highlights. A region reaching outside the stretch is cut to it.
RunList runs_between(std::string_view text, uint64_t from, uint64_t to, std::span<const CodeRegion> regions,
                     std::span<const std::shared_ptr<const SpanList>> spans) {
  RunList runs;
  uint64_t pos = from;
  for (size_t i = 0; i < regions.size(); ++i) {
    const CodeRegion& r = regions[i];
    const SpanList* list = i < spans.size() ? spans[i].get() : nullptr;
    if (r.range.start > pos) markup_syntax::markup_runs(text.substr(pos, std::min<uint64_t>(r.range.start, to) - pos), runs);
    if (r.range.start >= from && r.range.end <= to) {
      region_runs(r, list, runs);
    } else {
      // The region's runs are built whole and then clipped, because run lengths only have a
      // position when summed from the region's start.
      RunList whole;
      region_runs(r, list, whole);
      const uint64_t a = std::max<uint64_t>(from, r.range.start), b = std::min<uint64_t>(to, r.range.end);
      uint64_t at = r.range.start;
      for (const ColourRun& run : whole) {
        const uint64_t s = std::max(at, a), e = std::min(at + run.length, b);
        if (s < e) markup_syntax::append_run(runs, e - s, run.kind);
        at += run.length;
      }
    }
    // Taking the larger value keeps `pos` from moving back, and capping it at `to` keeps the last
    // piece of markup inside the stretch.
    pos = std::max<uint64_t>(pos, std::min<uint64_t>(r.range.end, to));
  }
  if (pos < to) markup_syntax::markup_runs(text.substr(pos, to - pos), runs);
  return runs;
}

// The run lists of `count` lines from the line starting at `from`, cut from
// `runs`, which start there. Lines with equal runs share one list (each
// held at its own length), so that the many lines of a long text that look
// alike hold one list between them.
std::vector<std::shared_ptr<const RunList>> lines_of_runs(std::string_view t, uint64_t from, size_t count,
                                                          const RunList& runs) {
  std::vector<std::shared_ptr<const RunList>> lines;
  lines.reserve(count);
  // Keyed by hash, with several entries allowed, since different lists may collide; the runs
  // themselves are compared before a list is shared.
  std::unordered_multimap<uint64_t, std::shared_ptr<const RunList>> made;
  auto hash_of = [](const RunList& list) {
    uint64_t h = platform::base::kFnv1a64OffsetBasis;
    for (const ColourRun& r : list) {
      const uint64_t kind = (static_cast<uint64_t>(r.kind.type) << 8) |
                            (r.kind.type == ColourKind::Type::Token ? static_cast<uint64_t>(r.kind.token) : 0);
      h = (h ^ r.length) * platform::base::kFnv1a64Prime;
      h = (h ^ kind) * platform::base::kFnv1a64Prime;
    }
    return h;
  };
  size_t run = 0;
  uint64_t run_start = from;  // text offset where runs[run] starts
  uint64_t line_start = from;
  RunList line;
  for (size_t k = 0; k < count; ++k) {
    size_t nl = t.find('\n', line_start);
    uint64_t line_end = nl == std::string::npos ? t.size() : nl;
    line.clear();
    // Drops runs that end at or before this line. `run` never goes back, so all lines together
    // pass over the runs about once, while a run spanning several lines stays current for each of
    // them. A zero-length run stops the loop.
    while (run < runs.size() && run_start + runs[run].length <= line_start && runs[run].length > 0) {
      run_start += runs[run].length;
      ++run;
    }
    size_t r = run;
    uint64_t rs = run_start;
    // The newline is left out of the line's runs. For "ab\ncd" under a single run of 5, both lines
    // get a run of length 2 and so share one list.
    while (r < runs.size() && rs < line_end) {
      uint64_t a = std::max(rs, line_start);
      uint64_t b = std::min(rs + runs[r].length, line_end);
      if (a < b) markup_syntax::append_run(line, b - a, runs[r].kind);
      rs += runs[r].length;
      ++r;
    }
    // An empty line still gets a list with one zero-length run. A null list means a line not yet
    // coloured, so the two must stay distinct.
    if (line.empty()) line.push_back(ColourRun{0, ColourKind::Text});
    const uint64_t h = hash_of(line);
    std::shared_ptr<const RunList> shared;
    for (auto [it, end] = made.equal_range(h); it != end && !shared; ++it)
      if (*it->second == line) shared = it->second;
    if (!shared) {
      shared = std::make_shared<const RunList>(line.begin(), line.end());
      made.emplace(h, shared);
    }
    lines.push_back(std::move(shared));
    // Past the last newline there are no more lines, so fewer than `count` lists come back when
    // the text ends early.
    if (nl == std::string::npos) break;
    line_start = nl + 1;
  }
  return lines;
}

// The highlights of regions [first, last).
std::vector<std::shared_ptr<const SpanList>> spans_of(const SourceColouring& s, std::span<const CodeRegion> regions) {
  std::vector<std::shared_ptr<const SpanList>> out;
  out.reserve(regions.size());
  for (const CodeRegion& r : regions) {
    auto it = s.highlights.find(region_key(r));
    out.push_back(it != s.highlights.end() ? it->second : nullptr);
  }
  return out;
}

// The run lists of lines [first, last) of `text`.
std::vector<std::shared_ptr<const RunList>> coloured_lines(const SourceColouring& s, std::string_view text,
                                                         const source_editor::LineIndex& index, size_t first,
                                                         size_t last) {
  const uint64_t from = index[first].start;
  const uint64_t to = last < index.size() ? index[last].start : text.size();
  // Picks the regions that end after `from` and start before `to`, including one that began on an
  // earlier line or runs past the last.
  auto meets_from = std::partition_point(s.regions.begin(), s.regions.end(),
                                         [from](const CodeRegion& r) { return r.range.end <= from; });
  auto meets_to = std::partition_point(meets_from, s.regions.end(), [to](const CodeRegion& r) { return r.range.start < to; });
  std::span<const CodeRegion> meeting(meets_from, meets_to);
  return lines_of_runs(text, from, last - first, runs_between(text, from, to, meeting, spans_of(s, meeting)));
}

bool blank_line(std::string_view text, source_editor::LineRange r) {
  for (uint64_t i = r.start; i < r.end; ++i)
    if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r') return false;
  return true;
}

// A line that cannot continue any block before it once a blank line came.
bool fresh_line_start(std::string_view text, source_editor::LineRange r) {
  if (r.start >= r.end) return false;
  const char c = text[r.start];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '#';
}

// A bullet list item's first line in the first column, with text after its
// marker: whatever line comes before it, it begins a new item (a marker line
// is never a lazy continuation, and a bullet with text interrupts a
// paragraph), so the blocks in it and after it read the same from it on.
// Items of an ordered list are not: one numbered other than 1 continues a
// paragraph.
bool bullet_item_start(std::string_view text, source_editor::LineRange r) {
  if (r.end - r.start < 3) return false;
  const char c = text[r.start];
  if ((c != '-' && c != '*' && c != '+') || text[r.start + 1] != ' ') return false;
  for (uint64_t i = r.start + 2; i < r.end; ++i)
    if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r') return true;
  return false;
}

// No range of the sorted, disjoint list meets [a, b].
template <class T, class Range>
bool clear_of(const std::vector<T>& list, Range range, uint64_t a, uint64_t b) {
  auto it = std::partition_point(list.begin(), list.end(), [&](const T& x) { return range(x).start <= b; });
  return it == list.begin() || range(*std::prev(it)).end <= a;
}

const TextRange& region_range(const CodeRegion& r) { return r.range; }
const TextRange& raw_range(const TextRange& r) { return r; }

// Moves source offsets only. The code offsets in the segments are relative to the region's own
// code and do not change when text before it does.
void shift_region(CodeRegion& r, int64_t by) {
  auto move = [by](size_t& v) { v = static_cast<size_t>(static_cast<int64_t>(v) + by); };
  move(r.range.start), move(r.range.end);
  for (CodeSegment& c : r.segments) move(c.source_start), move(c.source_end);
  for (TextRange& f : r.fence_ranges) move(f.start), move(f.end);
}

}  // namespace

RunList whole_text_runs(std::string_view text, const std::vector<CodeRegion>& regions,
                        const std::vector<std::shared_ptr<const SpanList>>& spans) {
  RunList runs = runs_between(text, 0, text.size(), regions, spans);
  if (runs.empty()) runs.push_back(ColourRun{0, ColourKind::Text});
  return runs;
}

void SourceColouring::rebuild_lines() {
  const std::string& t = text ? *text : std::string();
  const size_t count = static_cast<size_t>(std::count(t.begin(), t.end(), '\n')) + 1;
  lines = lines_of_runs(t, 0, count, whole_text_runs(t, regions, region_spans(*this)));
}

// Joins two edits into one, where `next` is in offsets of the text this edit produced. Inserting 3
// bytes at 5 is {5, 5, 8}; then deleting [7, 10) is {7, 10, 7}. The furthest middle offset is 10,
// so the old end is 5 + 2 = 7 and the new end 10 + 7 - 10 = 7, giving {5, 7, 7}.
TextEdit TextEdit::then(TextEdit next) const {
  const uint64_t mid_end = std::max(new_end, next.old_end);
  return TextEdit{std::min(start, next.start), old_end + (mid_end - new_end), mid_end + next.new_end - next.old_end};
}

// Takes the new text and its index, with `lines` already resized to match, while regions and raw
// blocks still hold old offsets. Every refusal comes before the first change, so nullopt leaves
// the state as it was and the caller can build afresh. The result gives the stretch in old and new
// offsets and the place and number of its regions.
std::optional<MendedStretch> SourceColouring::mend(std::string_view t, const source_editor::LineIndex& index,
                                                   TextEdit edit, size_t max_bytes) {
  if (lines.size() != index.size() || index.back().end != t.size() || edit.new_end > t.size()) return std::nullopt;
  const int64_t delta = static_cast<int64_t>(edit.new_end) - static_cast<int64_t>(edit.old_end);
  // Where the structure starts afresh in the text before the edit: the same
  // bytes there, the old regions and raw blocks.
  auto fresh_before = [&](size_t k, int64_t shift) {
    const uint64_t blank = static_cast<uint64_t>(static_cast<int64_t>(index[k - 1].start) - shift);
    const uint64_t at = static_cast<uint64_t>(static_cast<int64_t>(index[k].start) - shift);
    return ((blank_line(t, index[k - 1]) && fresh_line_start(t, index[k])) || bullet_item_start(t, index[k])) &&
           clear_of(regions, region_range, blank, at) && clear_of(raw_blocks, raw_range, blank, at);
  };
  size_t a_line = index.line_of(edit.start);
  while (a_line > 0 && !(index[a_line].start < edit.start && fresh_before(a_line, 0))) {
    if (edit.start - index[a_line].start > max_bytes) return std::nullopt;
    --a_line;
  }
  const uint64_t a = index[a_line].start;
  nuv_document::code_regions::CodeRegionScan window;
  size_t b_line = index.line_of(edit.new_end) + 1;
  uint64_t b = 0, at_least = 0;
  for (;; ++b_line) {
    b = b_line < index.size() ? index[b_line].start : t.size();
    if (b - a > max_bytes) return std::nullopt;
    if (b_line < index.size()) {
      // The line before the candidate must start after the edit, so that a blank line relied on
      // there was not itself edited.
      if (b < at_least || index[b_line - 1].start <= edit.new_end || !fresh_before(b_line, delta)) continue;
    }
    window = nuv_document::code_regions::scan_code_regions(t.substr(a, b - a), true);
    if (b_line >= index.size()) break;
    // The stretch read again must also end afresh: nothing it opened runs on.
    const uint64_t blank = index[b_line - 1].start - a, end = b - a;
    if (clear_of(window.regions, region_range, blank, end) && clear_of(window.raw_blocks, raw_range, blank, end)) break;
    // Each failed scan at least doubles the stretch before the next try, unless the text ends
    // first. A failure at 100 bytes waits for 200, which keeps the total bytes scanned within a
    // small multiple of the final stretch.
    at_least = a + 2 * (b - a);
  }
  // The same boundary in old offsets, needed to find which old regions and raw blocks fall in the
  // stretch.
  const uint64_t b_old = static_cast<uint64_t>(static_cast<int64_t>(b) - delta);
  for (CodeRegion& r : window.regions) shift_region(r, static_cast<int64_t>(a));
  for (TextRange& r : window.raw_blocks) r.start += a, r.end += a;

  // The regions and raw blocks before the stretch stay, those in it are
  // read again, those after it move with the edit.
  auto first_region = std::partition_point(regions.begin(), regions.end(), [a](const CodeRegion& r) { return r.range.start < a; });
  auto after_region = std::partition_point(first_region, regions.end(), [b_old](const CodeRegion& r) { return r.range.start < b_old; });
  const size_t first = static_cast<size_t>(first_region - regions.begin());
  // Prose is coloured line by line: a line keeps its list when its text is
  // as before and the code blocks meeting it are too. The lines the edit
  // touched are coloured again, and so are the lines of a code block it
  // touched; when the stretch read again holds code blocks other than
  // those it held (moved with the edit), all its lines are.
  const size_t last_line = std::min(b_line, index.size());
  size_t colour_from = index.line_of(edit.start), colour_to = index.line_of(edit.new_end) + 1;
  // A changed number of regions means they cannot be paired by index, so the whole stretch is
  // coloured again.
  bool whole_stretch = window.regions.size() != static_cast<size_t>(after_region - first_region);
  for (size_t i = 0; i < window.regions.size() && !whole_stretch; ++i) {
    const CodeRegion& was = first_region[static_cast<std::ptrdiff_t>(i)];
    const CodeRegion& now = window.regions[i];
    if (was.range.end <= edit.start) {
      whole_stretch = !(was == now);
    } else if (was.range.start >= edit.old_end) {
      CodeRegion moved = was;
      shift_region(moved, delta);
      whole_stretch = !(moved == now);
    } else {
      // The edit touched this region, so the lines of both its old and new extent are coloured
      // again. The old end is moved by `delta` to give an offset in the new text.
      const uint64_t from = std::min({was.range.start, now.range.start, edit.start});
      const uint64_t to = std::max<uint64_t>({static_cast<uint64_t>(static_cast<int64_t>(was.range.end) + delta),
                                              now.range.end, edit.new_end});
      colour_from = std::min(colour_from, index.line_of(from));
      colour_to = std::max(colour_to, index.line_of(to > from ? to - 1 : from) + 1);
    }
  }
  if (whole_stretch) colour_from = a_line, colour_to = last_line;
  colour_from = std::max(colour_from, a_line);
  colour_to = std::min(colour_to, last_line);
  // Has to come before the erase, which invalidates these iterators; `first` was kept as an index
  // for the insertion that follows.
  for (auto it = after_region; it != regions.end(); ++it) shift_region(*it, delta);
  const size_t count = window.regions.size();
  regions.erase(first_region, after_region);
  regions.insert(regions.begin() + static_cast<std::ptrdiff_t>(first), std::make_move_iterator(window.regions.begin()),
                 std::make_move_iterator(window.regions.end()));
  auto first_raw = std::partition_point(raw_blocks.begin(), raw_blocks.end(), [a](const TextRange& r) { return r.start < a; });
  auto after_raw = std::partition_point(first_raw, raw_blocks.end(), [b_old](const TextRange& r) { return r.start < b_old; });
  for (auto it = after_raw; it != raw_blocks.end(); ++it)
    it->start = static_cast<size_t>(static_cast<int64_t>(it->start) + delta),
    it->end = static_cast<size_t>(static_cast<int64_t>(it->end) + delta);
  const auto raw_at = first_raw - raw_blocks.begin();
  raw_blocks.erase(first_raw, after_raw);
  raw_blocks.insert(raw_blocks.begin() + raw_at, window.raw_blocks.begin(), window.raw_blocks.end());

  if (colour_from < colour_to) {
    // Reads the regions of this object, so it must follow their replacement. Lines outside this
    // span keep their lists, null ones included.
    lines.set_from(colour_from, coloured_lines(*this, t, index, colour_from, colour_to));
  }
  // The kept text is no longer the one these regions describe; holding it would let
  // highlight_pending rebuild lines from old bytes.
  text.reset();
  return MendedStretch{a, b_old, b, first, count};
}

// Takes region indices, not lines, and expects the new highlights to be in the map already. Lines
// still null are left so, since colour_lines will use the new highlights when it reaches them.
void SourceColouring::recolour_regions(std::string_view t, const source_editor::LineIndex& index, size_t first,
                                       size_t last) {
  if (lines.size() != index.size()) return;
  for (size_t i = first; i < last && i < regions.size(); ++i) {
    const TextRange r = regions[i].range;
    const size_t l0 = index.line_of(r.start);
    const size_t l1 = index.line_of(r.end > r.start ? r.end - 1 : r.start) + 1;
    auto fresh = coloured_lines(*this, t, index, l0, l1);
    for (size_t k = l0; k < l1; ++k)
      if (lines[k]) lines.set(k, std::move(fresh[k - l0]));
  }
}

// Widens the request to whole stretches and colours only the null lines in it, returning how many.
// Were kStretchLines 100, lines [130, 210) would widen to [100, 300), cut to the line count. A
// text or index that does not match the lines gives 0.
size_t SourceColouring::colour_lines(std::string_view t, const source_editor::LineIndex& index, size_t first,
                                     size_t last) {
  if (lines.size() != index.size() || index.back().end != t.size()) return 0;
  first -= first % kStretchLines;
  last = std::min(lines.size(), (std::min(last, lines.size()) + kStretchLines - 1) / kStretchLines * kStretchLines);
  size_t coloured = 0;
  for (size_t i = first; i < last;) {
    if (lines[i]) {
      ++i;
      continue;
    }
    // Each gap is coloured in one call, so lines that look alike within it share a list.
    size_t j = i;
    while (j < last && !lines[j]) ++j;
    lines.set_from(i, coloured_lines(*this, t, index, i, j));
    coloured += j - i;
    i = j;
  }
  return coloured;
}

// Releases lists to save memory; colour_lines can make them again when those lines are next asked
// for.
void SourceColouring::forget_lines_outside(size_t first, size_t last) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (i < first || i >= last) lines.reset(i);
}

SourceColour source_colour(ColourKind kind, bool dark) {
  auto pick = [dark](uint32_t d, uint32_t l) { return dark ? d : l; };
  switch (kind.type) {
    case ColourKind::Type::Text: return {pick(0xE2E8F0, 0x1E293B), false, false};
    case ColourKind::Type::Marker: return {pick(0xA78BFA, 0x7C3AED), true, false};
    case ColourKind::Type::Code: return {pick(0x8FBCBB, 0x0F766E), false, false};
    case ColourKind::Type::Link: return {pick(0x93C5FD, 0x2563EB), false, true};
    case ColourKind::Type::Quote: return {pick(0xFBBF24, 0xB45309), false, false};
    case ColourKind::Type::Token:
      // A token kind for which token_colour gives no value takes the same colours as plain code.
      if (const std::optional<uint32_t> colour = highlight::token_colour(kind.token, dark))
        return {*colour, false, false};
      return {pick(0x8FBCBB, 0x0F766E), false, false};
  }
  // Reached only by a type outside the cases above, which is coloured as text.
  return {pick(0xE2E8F0, 0x1E293B), false, false};
}

}  // namespace source_syntax
