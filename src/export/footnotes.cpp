/*
 * Replaces footnote references in block text with bracketed numbers, and definition labels with
 * the matching numbers, for export. The numbering comes from nuv_document and is split into two
 * maps: label to number for references, block index to number for definitions. Each block is then
 * rebuilt through both maps, and its style ranges are shifted to fit the changed text. The input
 * blocks are left untouched.
 */
#include "export/footnotes.h"

#include <algorithm>
#include <limits>

#include "nuv_document/lib.h"

namespace export_print {

namespace nd = nuv_document;

namespace {

// One reference to rewrite. Source offsets index the original text, display offsets the rewritten
// text; the latter stay 0 until the replacement is accepted.
struct Replacement {
  std::size_t source_start = 0, source_end = 0;
  std::size_t display_start = 0, display_end = 0;
  std::string shown;
};

std::size_t saturating_add(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

// Growth and shrinkage are kept apart because the offsets are unsigned: a 7-byte source shown as
// "[2]" has growth 0 and shrink 4, where a single difference would wrap.
std::size_t growth(const Replacement& r) {
  std::size_t shown = r.display_end - r.display_start;
  std::size_t source = r.source_end - r.source_start;
  return shown > source ? shown - source : 0;
}

std::size_t shrink(const Replacement& r) {
  std::size_t shown = r.display_end - r.display_start;
  std::size_t source = r.source_end - r.source_start;
  return source > shown ? source - shown : 0;
}

}  // namespace

FootnoteDisplayText footnote_display_text(std::string_view text, std::span<const nd::StyleRange> ranges,
                                          const FootnoteReferenceMap& numbers) {
  std::vector<Replacement> wanted;
  for (const nd::StyleRange& r : ranges) {
    if (r.style.kind != nd::InlineStyle::Kind::FootnoteReference) continue;
    auto it = numbers.find(r.style.label());
    // A reference without a number keeps its original text.
    if (it == numbers.end()) continue;
    wanted.push_back({r.range.start, r.range.end, 0, 0, "[" + std::to_string(it->second) + "]"});
  }
  std::stable_sort(wanted.begin(), wanted.end(),
                   [](const Replacement& a, const Replacement& b) { return a.source_start < b.source_start; });
  FootnoteDisplayText out;
  if (wanted.empty()) {
    out.text.assign(text);
    out.ranges.assign(ranges.begin(), ranges.end());
    return out;
  }
  std::vector<Replacement> spans;
  std::size_t at = 0;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    Replacement& r = wanted[i];
    // Needed for repeated empty ranges: after one at offset 5, at is also 5, so the overlap check
    // below would accept its twin and show the number twice.
    if (i > 0 && r.source_start == wanted[i - 1].source_start && r.source_end == wanted[i - 1].source_end) continue;
    // Overlapping, reversed or out-of-bounds ranges are not replaced. After 4..10 is accepted,
    // 8..12 is dropped because 8 < 10, and its remaining text is copied as written.
    if (r.source_start < at || r.source_end > text.size() || r.source_start > r.source_end) continue;
    out.text.append(text.substr(at, r.source_start - at));
    r.display_start = out.text.size();
    out.text += r.shown;
    r.display_end = out.text.size();
    spans.push_back(r);
    at = r.source_end;
  }
  out.text.append(text.substr(std::min(at, text.size())));
  // An offset inside a replaced span moves to that span's edge; any other
  // offset moves by what the spans before it grew or shrank.
  auto move = [&](std::size_t s, bool is_end) {
    std::size_t grown = 0, shrunk = 0;
    for (const Replacement& r : spans) {
      // Both comparisons are strict, so offsets on an edge take the shift below. With "ab[^x]cd"
      // and span 2..6 shown as "[1]", offset 2 stays 2, 6 becomes 5 and 8 becomes 7, while 4
      // becomes 2 as a start or 5 as an end.
      if (r.source_start < s && s < r.source_end) return is_end ? r.display_end : r.display_start;
      if (r.source_start < s) {
        grown = saturating_add(grown, growth(r));
        shrunk = saturating_add(shrunk, shrink(r));
      }
    }
    // Growth is added before shrinkage is taken off, and the result stops at 0 instead of
    // wrapping.
    std::size_t v = saturating_add(s, grown);
    return v > shrunk ? v - shrunk : 0;
  };
  for (const nd::StyleRange& r : ranges) {
    nd::StyleRange moved = r;
    moved.range = {move(r.range.start, false), move(r.range.end, true)};
    out.ranges.push_back(std::move(moved));
  }
  return out;
}

// The index must be the block's position in the list that was numbered, because the definitions
// map is keyed by it.
nd::BlockData number_block_footnotes(const nd::BlockData& block, std::size_t index,
                                     const FootnoteReferenceMap& references,
                                     const FootnoteDefinitionMap& definitions) {
  nd::BlockData out;
  out.block_type = block.block_type;
  FootnoteDisplayText shown = footnote_display_text(block.text, block.ranges, references);
  out.text = std::move(shown.text);
  out.ranges = std::move(shown.ranges);
  if (block.block_type.kind == nd::BlockType::Kind::FootnoteDefinition) {
    auto it = definitions.find(index);
    if (it != definitions.end()) out.block_type.set_label(std::to_string(it->second));
  }
  out.alignment = block.alignment;
  return out;
}

std::optional<std::vector<nd::BlockData>> number_footnotes_for_pages(std::span<const nd::BlockData> blocks) {
  FootnoteReferenceMap references;
  FootnoteDefinitionMap definitions;
  for (const nd::FootnoteReferenceNumber& e : nd::number_footnotes(blocks)) {
    // Both values are required, so a reference with no definition block stays as written.
    if (!e.number || !e.definition_block) continue;
    references[e.label] = *e.number;
    definitions[*e.definition_block] = *e.number;
  }
  // No numbered footnote means no copy of the blocks is made; the empty result tells the caller
  // so.
  if (references.empty()) return std::nullopt;
  std::vector<nd::BlockData> out;
  out.reserve(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i)
    out.push_back(number_block_footnotes(blocks[i], i, references, definitions));
  return out;
}

}  // namespace export_print
