// The colouring state of one Source-mode text: one run list per line.
// Markdown prose is coloured by the markup scanner; code blocks carry the
// token spans of the code-highlighting service, highlighted on a background
// task and carried over from the previous state while a block's language
// and code stay the same.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_document/code_regions.h"
#include "nuv_editor/line_index.h"
#include "nuv_editor/markup_syntax.h"
#include "nuv_highlight/service.h"
#include "platform/base/index_iterator.h"

namespace source_syntax {

// One fenced or indented code block of the source (the document model's
// form): its code, the verbatim segments, the fence lines, the info string
// and its source range.
using CodeRegion = nuv_document::code_regions::FencedCodeRegion;
using CodeSegment = nuv_document::code_regions::CodeSegment;

// The code blocks of a source as the Source editor lists them (tables,
// footnotes, strikethrough, task lists and math enabled).
std::vector<CodeRegion> code_regions(std::string_view text);

struct RegionKey {
  std::string language;  // first info word, ASCII-lowercased; empty without one
  std::string code;
  auto operator<=>(const RegionKey&) const = default;
};

RegionKey region_key(const CodeRegion& region);

using RunList = std::vector<markup_syntax::ColourRun>;
using SpanList = std::vector<highlight::HighlightSpan>;
using TextRange = nuv_document::TextRange;

// One run list a line, or none while the line waits to be coloured, held
// in blocks of lines: a block none of whose lines holds a list takes one
// pointer, so that a long text coloured where it is drawn keeps room for
// the lines drawn only.
class LineLists {
 public:
  using List = std::shared_ptr<const RunList>;
  LineLists() = default;
  // Taken from a plain list of lines, as a whole colouring makes them.
  LineLists(std::vector<List> lists);
  LineLists(const LineLists& other);
  LineLists& operator=(const LineLists& other);
  LineLists(LineLists&&) noexcept = default;
  LineLists& operator=(LineLists&&) noexcept = default;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const List& operator[](size_t i) const {
    static const List none;
    const auto& block = blocks_[i / kBlock];
    return block ? (*block)[i % kBlock] : none;
  }
  const List& at(size_t i) const;
  void set(size_t i, List list);
  void reset(size_t i) { set(i, nullptr); }
  // Lines [at, at + lists.size()) take `lists`.
  void set_from(size_t at, std::vector<List> lists);
  // Lines [first, last) become `lists`; the lines after them move.
  void replace(size_t first, size_t last, std::vector<List> lists);
  // `n` lines, those added holding no list.
  void resize(size_t n);
  void assign_empty(size_t n) {
    clear();
    resize(n);
  }
  void clear() {
    blocks_.clear();
    size_ = 0;
  }

  using const_iterator = platform::base::IndexIterator<LineLists>;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }
  // The same lists, line by line.
  friend bool operator==(const LineLists& a, const LineLists& b);

 private:
  // The list of line `i`, leaving the line none.
  List take(size_t i);
  static constexpr size_t kBlock = 128;
  using Block = std::array<List, kBlock>;
  std::vector<std::unique_ptr<Block>> blocks_;
  size_t size_ = 0;
};

// An edit of a text: bytes [start, old_end) became [start, new_end).
struct TextEdit {
  uint64_t start = 0, old_end = 0, new_end = 0;
  // This edit followed by `next` (in the text after this one) as one edit.
  TextEdit then(TextEdit next) const;
  friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

// The stretch of the text a mended colouring read again: bytes [begin,
// old_end) of the text before became [begin, new_end), and regions
// [first_region, first_region + new_regions) of the new colouring lie in it.
struct MendedStretch {
  uint64_t begin = 0, old_end = 0, new_end = 0;
  size_t first_region = 0, new_regions = 0;
};

class SourceColouring {
 public:
  std::vector<CodeRegion> regions;
  // The HTML blocks and the front matter: stretches a blank line does not end.
  std::vector<TextRange> raw_blocks;
  LineLists lines;
  // The text the state was built from, while the background task needs it.
  std::shared_ptr<const std::string> text;
  std::map<RegionKey, std::shared_ptr<const SpanList>> highlights;
  uint64_t revision = 0;
  uint64_t colouring_key = 0;

  // A complete state for the text; highlights of unchanged blocks come over
  // from `previous` when it was built with the same key.
  static SourceColouring build(std::string_view text, uint64_t revision, uint64_t colouring_key,
                               const SourceColouring* previous);
  static SourceColouring build(std::shared_ptr<const std::string> text, uint64_t revision, uint64_t colouring_key,
                               const SourceColouring* previous);
  // The same state with no line coloured yet: the code blocks and raw
  // blocks of the whole text are found, and each line holds an empty list
  // until colour_lines colours it (what is drawn, when it is drawn).
  static SourceColouring scan(std::string_view text, uint64_t revision, uint64_t colouring_key,
                              const SourceColouring* previous);
  // Colours the lines of [first, last) of `text` (`index`) that hold no
  // list yet, whole stretches of kStretchLines lines at a time (the lines
  // about those asked for are drawn soon after them, and one stretch costs
  // one reading); returns how many it coloured. Each gets the list a whole
  // build gives it.
  static constexpr size_t kStretchLines = 128;
  size_t colour_lines(std::string_view text, const source_editor::LineIndex& index, size_t first, size_t last);
  // Lets go of the lists of the lines outside [first, last); they are
  // coloured again when asked for.
  void forget_lines_outside(size_t first, size_t last);
  // Brings the colouring of a text in step with `edit`, reading again only
  // the stretch around it, bounded by lines where the block structure starts
  // afresh (after a blank line, outside every code block and raw block, at
  // a line starting with a letter or '#'). `lines` already holds a list for
  // each line of `text` (`index`): the lists of the lines outside the edit
  // are those of the text before it. Returns nothing, and changes nothing,
  // when no such stretch of at most `max_bytes` holds the edit: the block
  // structure may have changed further and the whole text is built again.
  std::optional<MendedStretch> mend(std::string_view text, const source_editor::LineIndex& index, TextEdit edit,
                                    size_t max_bytes);
  // Colours again the lines of `text` that regions [first, last) touch
  // (after their highlights came); lines holding no list stay without.
  void recolour_regions(std::string_view text, const source_editor::LineIndex& index, size_t first, size_t last);
  // True when some region with a language has no highlight yet.
  bool needs_highlighting() const;
  // Highlights the regions without an entry (a background task); stops at
  // the next region once the flag is set. A state built whole is coloured
  // again; the lines of a scanned one stay without lists.
  static SourceColouring highlight_pending(SourceColouring state, const highlight::HighlightService& service,
                                           highlight::CancelFlag cancel);
  void rebuild_lines();
};

// The stored spans of each region's key, in region order (empty without one).
std::vector<std::shared_ptr<const SpanList>> region_spans(const SourceColouring& state);

// The run list of the whole text.
RunList whole_text_runs(std::string_view text, const std::vector<CodeRegion>& regions,
                        const std::vector<std::shared_ptr<const SpanList>>& spans);

// Highlights each key with a language that `known` has no spans for (a
// failed highlight gets none); stops once the flag is set.
std::vector<std::pair<RegionKey, std::shared_ptr<const SpanList>>> highlight_keys(
    std::vector<RegionKey> keys, const std::map<RegionKey, std::shared_ptr<const SpanList>>& known,
    const highlight::HighlightService& service, uint64_t request_id, highlight::CancelFlag cancel);

// How a colour kind is drawn in the source view.
struct SourceColour {
  uint32_t rgb = 0;  // 0xRRGGBB
  bool bold = false;
  bool underline = false;
};

SourceColour source_colour(markup_syntax::ColourKind kind, bool dark);

}  // namespace source_syntax
