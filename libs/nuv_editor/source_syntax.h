// The colouring state of one Source-mode text: one run list per line.
// Markdown prose is coloured by the markup scanner; code blocks carry the
// token spans of the code-highlighting service, highlighted on a background
// task and carried over from the previous state while a block's language
// and code stay the same.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_document/code_regions.h"
#include "nuv_editor/markup_syntax.h"
#include "nuv_highlight/service.h"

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

class SourceColouring {
 public:
  std::vector<CodeRegion> regions;
  std::vector<std::shared_ptr<const RunList>> lines;
  std::shared_ptr<const std::string> text;
  std::map<RegionKey, std::shared_ptr<const SpanList>> highlights;
  uint64_t revision = 0;
  uint64_t colouring_key = 0;

  // A complete state for the text; highlights of unchanged blocks come over
  // from `previous` when it was built with the same key.
  static SourceColouring build(std::string_view text, uint64_t revision, uint64_t colouring_key,
                               const SourceColouring* previous);
  // True when some region with a language has no highlight yet.
  bool needs_highlighting() const;
  // Highlights the regions without an entry (a background task); stops at
  // the next region once the flag is set.
  static SourceColouring highlight_pending(SourceColouring state, const highlight::HighlightService& service,
                                           highlight::CancelFlag cancel);
  void rebuild_lines();
};

// The stored spans of each region's key, in region order (empty without one).
std::vector<std::shared_ptr<const SpanList>> region_spans(const SourceColouring& state);

// The run list of the whole text.
RunList whole_text_runs(std::string_view text, const std::vector<CodeRegion>& regions,
                        const std::vector<std::shared_ptr<const SpanList>>& spans);

// How a colour kind is drawn in the source view.
struct SourceColour {
  uint32_t rgb = 0;  // 0xRRGGBB
  bool bold = false;
  bool underline = false;
};

SourceColour source_colour(markup_syntax::ColourKind kind, bool dark);

}  // namespace source_syntax
