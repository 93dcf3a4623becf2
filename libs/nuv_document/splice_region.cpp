// Why a region parses alone as it does inside the document.
//
// The block structure of Markdown is read line by line: what a line becomes
// depends only on the lines before it. The region starts at the first line of
// a whole top-level node P that lies before the changed bytes, so every line up
// to the end of P is the same in the old and the new source, and the state of
// the reader after P is the same too. In that state every node before P is
// closed (only one top-level node is open at a time) and the lines from P on
// are read as by a fresh reader. The region ends with a whole top-level node N
// after the changed bytes whose lines are unchanged; when N still starts a
// top-level node at its (moved) place in the new source, everything before N
// is closed there, N's lines are read as before and the reader's state after N
// is the old one, so the rest of the source reads as before.
//
// Inline content depends on one thing outside its block: the link reference
// and footnote definitions of the whole document. Sources that hold any
// ("]:" is part of every definition) are read whole.
//
// As a guard against anything this reasoning misses, the old region is parsed
// alone too and must give exactly the old blocks; otherwise the whole source
// is read.
#include "nuv_document/splice_region.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "nuv_document/source_document.h"

namespace nuv_document::source_document {

namespace {

using NK = StructureNode::Kind;

// How far the search for the neighbouring top-level nodes goes before the
// whole source is read instead.
constexpr std::size_t kNeighbourSearch = 256;
// Sources up to this size are small enough that any region is worth it.
constexpr std::size_t kSmallSource = 64 * 1024;

struct Span {
  std::size_t first = 0;
  std::size_t last = 0;
};

std::optional<Span> span_of(const StructureNode& node) {
  if (node.kind == NK::Block) {
    if (!node.index) return std::nullopt;
    return Span{*node.index, *node.index};
  }
  if (node.kind == NK::RawHtml || node.children.empty()) return std::nullopt;
  std::optional<Span> out;
  for (const StructureNode& c : node.children) {
    auto s = span_of(c);
    if (!s) return std::nullopt;
    if (!out) out = s;
    else out = Span{std::min(out->first, s->first), std::max(out->last, s->last)};
  }
  return out;
}

// The source bytes of a top-level node with its blocks (an alignment comment
// line widens a paragraph's range in front of its node).
std::optional<TextRange> extent(const StructureNode& node, const ParsedDocument& doc) {
  auto span = span_of(node);
  if (!span || span->last >= doc.block_sources.size()) return std::nullopt;
  return TextRange{std::min(node.start, doc.block_sources[span->first].start),
                   std::max(node.end, doc.block_sources[span->last].end)};
}

// The start of the line on which `at` stands, when only spaces and tabs come
// before it on that line.
std::optional<std::size_t> line_start(std::string_view s, std::size_t at, std::size_t body_start) {
  std::size_t i = at;
  while (i > body_start && (s[i - 1] == ' ' || s[i - 1] == '\t')) --i;
  if (i == body_start || s[i - 1] == '\n') return i;
  return std::nullopt;
}

std::size_t body_start_of(std::string_view source) {
  auto fm = front_matter_range(source);
  return fm ? fm->end : 0;
}

}  // namespace

bool has_definition_mark(std::string_view s) {
  const char* at = s.data();
  const char* stop = s.data() + s.size();
  while (at < stop) {
    const void* hit = std::memchr(at, ']', static_cast<std::size_t>(stop - at));
    if (!hit) return false;
    at = static_cast<const char*>(hit) + 1;
    if (at < stop && *at == ':') return true;
  }
  return false;
}

std::optional<ReadBackRegion> read_back_region(std::string_view source, const ParsedDocument& doc, TextRange touched) {
  const auto& srcs = doc.block_sources;
  const auto& roots = doc.structure;
  if (doc.blocks.size() != srcs.size() || touched.start > touched.end || touched.end > source.size())
    return std::nullopt;
  if (has_definition_mark(source)) return std::nullopt;
  std::size_t body_start = body_start_of(source);
  if (touched.start < body_start) return std::nullopt;

  ReadBackRegion r;
  r.start = body_start;
  auto by_start = [](const StructureNode& n, std::size_t at) { return n.start < at; };
  std::size_t k = static_cast<std::size_t>(std::lower_bound(roots.begin(), roots.end(), touched.start, by_start) -
                                           roots.begin());
  for (std::size_t steps = 0; k > 0; ++steps) {
    if (steps == kNeighbourSearch) return std::nullopt;
    --k;
    auto e = extent(roots[k], doc);
    if (!e || e->end > touched.start) continue;
    auto ls = line_start(source, e->start, body_start);
    if (!ls) continue;
    r.start = *ls;
    break;
  }

  r.end = source.size();
  k = static_cast<std::size_t>(std::lower_bound(roots.begin(), roots.end(), touched.end, by_start) - roots.begin());
  for (std::size_t steps = 0; k < roots.size(); ++k, ++steps) {
    if (steps == kNeighbourSearch) return std::nullopt;
    auto e = extent(roots[k], doc);
    if (!e) continue;
    auto ls = line_start(source, e->start, body_start);
    if (!ls || *ls < touched.end || *ls <= r.start) continue;
    r.end = e->end;
    r.closing = ReadBackRegion::Closing{roots[k].kind, roots[k].start, roots[k].end};
    r.closing_line = *ls;
    break;
  }
  if (r.start == body_start && r.end == source.size()) return std::nullopt;
  // The region is parsed twice (old and new); in a large source a region
  // that is a good part of it is read faster with the whole source.
  if (source.size() > kSmallSource && (r.end - r.start) * 3 > source.size()) return std::nullopt;
  if (r.end < touched.end || r.start > touched.start) return std::nullopt;

  // The region's blocks: every block lies wholly before, inside or after it,
  // in block order.
  std::size_t before = 0, inside = 0;
  for (std::size_t i = 0; i < srcs.size(); ++i) {
    std::size_t s = srcs[i].start, e = srcs[i].end;
    if (s == e && s >= r.start && s <= r.end) return std::nullopt;
    if (e <= r.start) {
      if (inside || i != before) return std::nullopt;
      ++before;
    } else if (s >= r.start && e <= r.end) {
      if (i != before + inside) return std::nullopt;
      ++inside;
    } else if (s < r.end) {
      return std::nullopt;
    }
  }
  r.first_block = before;
  r.end_block = before + inside;
  r.inner_start = r.start > body_start;
  return r;
}

RegionText region_text(std::string_view text, std::size_t start, std::size_t end, bool inner_start) {
  RegionText out;
  out.lead = inner_start ? 1 : 0;
  out.text.reserve(end - start + out.lead);
  if (inner_start) out.text += '\n';
  out.text.append(text.substr(start, end - start));
  return out;
}

RegionCheck check_region_read_back(std::string_view source, const ParsedDocument& doc, std::string_view edited,
                                   TextRange touched, TextRange replaced, std::size_t new_length,
                                   std::size_t first, std::size_t end, std::span<const BlockData> replacement,
                                   ParseMode mode, SameBlock same) {
  if (replaced.start > replaced.end || replaced.end > source.size()) return RegionCheck::NotLocal;
  if (edited.size() + (replaced.end - replaced.start) != source.size() + new_length) return RegionCheck::NotLocal;
  TextRange around{std::min(touched.start, replaced.start), std::max(touched.end, replaced.end)};
  auto region = read_back_region(source, doc, around);
  if (!region || first < region->first_block || end > region->end_block || first > end) return RegionCheck::NotLocal;

  // The new bytes, with one byte on either side, hold no definition either.
  std::size_t from = replaced.start > 0 ? replaced.start - 1 : 0;
  std::size_t to = std::min(edited.size(), replaced.start + new_length + 1);
  if (has_definition_mark(edited.substr(from, to - from))) return RegionCheck::NotLocal;

  if (end > doc.blocks.size()) return RegionCheck::NotLocal;

  // The closing node's first line stays a line of its own.
  std::ptrdiff_t moved = static_cast<std::ptrdiff_t>(replaced.start + new_length) -
                         static_cast<std::ptrdiff_t>(replaced.end);
  auto shifted = [](std::size_t at, std::ptrdiff_t by) {
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) + by);
  };
  if (region->closing) {
    std::size_t line = shifted(region->closing_line, moved);
    if (region->closing_line < replaced.end || line == 0 || edited[line - 1] != '\n') return RegionCheck::NotLocal;
  }

  // A region text parsed alone; its closing node must close it at its old
  // place moved by `by`.
  auto parse_region = [&](std::string_view text, std::ptrdiff_t by) -> std::optional<ParsedDocument> {
    RegionText rt = region_text(text, region->start, shifted(region->end, by), region->inner_start);
    if (!region->inner_start && (front_matter_range(rt.text) || (region->start == 0 && front_matter_range(text))))
      return std::nullopt;
    ParsedDocument parsed = parse_markdown_with_mode(rt.text, mode);
    if (region->closing) {
      const ReadBackRegion::Closing& c = *region->closing;
      std::ptrdiff_t to_region = by - static_cast<std::ptrdiff_t>(region->start) + static_cast<std::ptrdiff_t>(rt.lead);
      const auto& roots = parsed.structure;
      if (roots.empty() || roots.back().kind != c.kind || roots.back().start != shifted(c.start, to_region) ||
          roots.back().end != shifted(c.end, to_region))
        return std::nullopt;
    }
    return parsed;
  };

  // The old region alone gives exactly the old blocks.
  auto old_parsed = parse_region(source, 0);
  if (!old_parsed || old_parsed->blocks.size() != region->end_block - region->first_block ||
      !std::equal(old_parsed->blocks.begin(), old_parsed->blocks.end(),
                  doc.blocks.begin() + static_cast<std::ptrdiff_t>(region->first_block)))
    return RegionCheck::NotLocal;

  auto new_parsed = parse_region(edited, moved);
  if (!new_parsed) return RegionCheck::NotLocal;
  // The wanted blocks of the region: its old blocks with first..end replaced.
  const auto& old = doc.blocks;
  std::size_t count = (first - region->first_block) + replacement.size() + (region->end_block - end);
  if (new_parsed->blocks.size() != count) return RegionCheck::Different;
  std::size_t k = 0;
  auto matches = [&](const BlockData& wanted) { return same(new_parsed->blocks[k++], wanted); };
  for (std::size_t i = region->first_block; i < first; ++i)
    if (!matches(old[i])) return RegionCheck::Different;
  for (const BlockData& b : replacement)
    if (!matches(b)) return RegionCheck::Different;
  for (std::size_t i = end; i < region->end_block; ++i)
    if (!matches(old[i])) return RegionCheck::Different;
  return RegionCheck::Same;
}

}  // namespace nuv_document::source_document
