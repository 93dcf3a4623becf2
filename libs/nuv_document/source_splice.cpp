// The splice of edited blocks into a Markdown source: matching against a
// fresh parse, the changed source range, the safety checks, the narrow
// single-block patches and the general rewrite through the Markdown writer.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <set>

#include "nuv_document/alignment.h"
#include "nuv_document/code_regions.h"
#include "nuv_document/list_indent.h"
#include "nuv_document/math_regions.h"
#include "nuv_document/parse_internal.h"
#include "nuv_document/serialization_ranges.h"
#include "nuv_document/source_document.h"
#include "nuv_document/source_edit.h"
#include "nuv_document/splice_region.h"
#include "nuv_document/structure_tree.h"
#include "nuv_document/table_source.h"
#include "nuv_document/text_util.h"
#include "platform/base/side_by_side.h"
#include "platform/markdown/markdown.h"

namespace nuv_document {

namespace md = platform::markdown;
using Kind = BlockType::Kind;
using ErrKind = SourceEditError::Kind;

namespace {
bool has_block_kind(SourceEditError::Kind kind) {
  return kind == ErrKind::NoSafeRange || kind == ErrKind::UnsafeMarkdown || kind == ErrKind::AlignmentNotStorable ||
         kind == ErrKind::FormulaChanged;
}
}  // namespace

SourceEditError SourceEditError::of(Kind kind, std::size_t block) {
  SourceEditError e;
  e.kind = kind;
  e.block = has_block_kind(kind) ? block : 0;
  return e;
}

bool SourceEditError::has_block() const { return has_block_kind(kind); }

std::string SourceSplice::applied_to(std::string_view source) const {
  std::string out;
  out.reserve(source.size() - (old_range.end - old_range.start) + text.size());
  out.append(source.substr(0, old_range.start)).append(text).append(source.substr(old_range.end));
  return out;
}

SourceEdit SourceSplice::edit_of(std::string_view source) const {
  return SourceEdit{applied_to(source), replaced_block_ids, old_range, new_range};
}

std::string SourceEditError::display() const {
  std::string n = std::to_string(block);
  switch (kind) {
    case Kind::InconsistentRanges:
      return "parsed blocks and source ranges are inconsistent";
    case Kind::NoSafeRange:
      return "block " + n + " has no safe source range";
    case Kind::AmbiguousRanges:
      return "changed blocks have overlapping or ambiguous source ranges";
    case Kind::OutsideCharBoundaries:
      return "source edit range is outside UTF-8 boundaries";
    case Kind::UnsafeMarkdown:
      return "block " + n +
             " contains Markdown semantics that visual editing cannot safely preserve; edit it in Source mode";
    case Kind::AlignmentNotStorable:
      return "block " + n +
             " cannot store this alignment; alignment requires a standalone paragraph or heading in NUV Rich "
             "Markdown";
    case Kind::FormulaChanged:
      return "edit the formula in block " + n + " in Source mode; surrounding text remains editable";
  }
  return {};
}

namespace source_document {

bool is_empty_paragraph(const BlockData& b) {
  return b.block_type.kind == Kind::Paragraph && b.text.empty() && b.ranges.empty();
}

bool sourced_empty_paragraph(const ParsedDocument& doc, std::size_t i) {
  return i < doc.blocks.size() && i < doc.block_sources.size() && is_empty_paragraph(doc.blocks[i]) &&
         doc.block_sources[i].start != doc.block_sources[i].end;
}

bool holds_sourced_empty_paragraph(const ParsedDocument& doc) {
  if (doc.sourced_empty_paragraph) return *doc.sourced_empty_paragraph;
  const std::size_t count = std::min(doc.blocks.size(), doc.block_sources.size());
  for (std::size_t i = 0; i < count; ++i)
    if (sourced_empty_paragraph(doc, i)) return true;
  return false;
}

namespace {

using detail::line_start;

std::unexpected<SourceEditError> fail(ErrKind kind, std::size_t block = 0) {
  return std::unexpected(SourceEditError::of(kind, block));
}

bool is_ascii_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

bool is_text_kind(const BlockType& t) {
  return t.kind == Kind::Paragraph || t.is_heading() || t.is_list_item() || t.kind == Kind::Blockquote ||
         t.kind == Kind::FootnoteDefinition;
}

std::string_view slice(std::string_view s, std::size_t a, std::size_t b) { return s.substr(a, b - a); }

// The blocks of a text alone, without its source ranges and structure: what
// a read-back check compares.
std::vector<BlockData> read_back_blocks(std::string_view text, ParseMode mode) {
  std::string_view body = split_front_matter(text).body;
  BlockPassResult pass = blocks_from_events(body, mode);
  if (mode == kAlignedMode && alignment::contains_alignment_comment(body))
    alignment::apply_alignment_comments(body, pass.blocks, pass.ranges);
  return std::move(pass.blocks);
}

// The ranges of a block as the writer places their markers.
std::vector<StyleRange> written_ranges(const BlockData& b) { return serialization_ranges::written_ranges(b.text, b.ranges); }

bool same_block(const BlockData& parsed, const BlockData& wanted) { return parsed == wanted; }

// Whether `edited` (the source with `replaced` swapped for `new_length`
// bytes) parses to the old blocks with old blocks first..end replaced by
// `replacement`, every block in its old list, item or quote: by parsing the
// region around the change when it can be shown to read alone as it reads in
// the document (the rest of the new source then reads as before, so the
// region decides both ways), otherwise the whole new source. Never NotLocal.
RegionCheck reads_back(std::string_view source, const ParsedDocument& doc, const EditedText& edited,
                       TextRange touched, std::size_t first, std::size_t end, std::span<const BlockData> replacement,
                       ParseMode mode, SameBlock same) {
  RegionCheck local = check_region_read_back(source, doc, edited, touched, first, end, replacement, mode, same);
  if (local != RegionCheck::NotLocal) return local;
  const auto& old = doc.blocks;
  ParsedDocument whole = parse_markdown_with_mode(edited.whole(), mode);
  const std::vector<BlockData>& check = whole.blocks;
  if (check.size() + (end - first) != old.size() + replacement.size()) return RegionCheck::Different;
  for (std::size_t k = 0; k < check.size(); ++k) {
    const BlockData& wanted = k < first                        ? old[k]
                              : k < first + replacement.size() ? replacement[k - first]
                                                               : old[k - replacement.size() + (end - first)];
    if (!same(check[k], wanted)) return RegionCheck::Different;
  }
  if (auto move = moved_block(block_places(doc, 0, old.size()), old, block_places(whole, 0, check.size()), first,
                              end, replacement))
    return move->parted ? RegionCheck::Parted : RegionCheck::Moved;
  return RegionCheck::Same;
}

// Old text followed by typed spaces that already stand in the source (for
// blocks that are not equal).
bool typed_spaces(const BlockData& a, const BlockData& b, std::string_view source, const BlockSourceRange* src) {
  if (a.text.empty() || !is_text_kind(a.block_type) || !(a.block_type == b.block_type)) return false;
  if (!a.ranges.empty() || !b.ranges.empty() || a.alignment != b.alignment) return false;
  if (b.text.size() <= a.text.size() || !b.text.starts_with(a.text)) return false;
  for (std::size_t i = a.text.size(); i < b.text.size(); ++i)
    if (b.text[i] != ' ' && b.text[i] != '\t') return false;
  if (!src || src->end > source.size() || src->start > src->end) return false;
  std::string_view bytes = slice(source, src->start, src->end);
  std::size_t o = bytes.find(a.text);
  if (o == std::string_view::npos || bytes.find(a.text, o + 1) != std::string_view::npos) return false;
  return bytes.substr(o).starts_with(b.text);
}


std::size_t trailing_white_start(std::string_view text) {
  std::size_t b = text.size();
  while (b > 0) {
    auto d = detail::decode_before(text, b);
    if (!detail::is_white(d.c)) break;
    b -= d.len;
  }
  return b;
}

// The HTML of a Markdown text, its link references resolved against the
// document's definitions.
std::string render(std::string_view markdown, md::Options options, const detail::DocumentDefinitions& known) {
  return known.empty() ? md::render_html(markdown, options) : md::render_html(markdown, options, known);
}

// HTML with every line break in one form: a break tag written as such
// ("<br>", "<br/>", "<br />", passed through as raw HTML) and a break written
// with a backslash or trailing blanks (rendered "<br />" and a line feed) are
// the same break, with or without a line feed after it.
std::string one_break_form(std::string_view html) {
  std::string out;
  out.reserve(html.size() + 16);
  std::size_t at = 0;
  while (at < html.size()) {
    std::size_t lt = html.find("<br", at);
    if (lt == std::string_view::npos) break;
    std::size_t len = 0;
    for (std::string_view tag : {"<br>", "<br/>", "<br />"})
      if (html.substr(lt).starts_with(tag)) len = tag.size();
    out.append(html.substr(at, lt + (len ? 0 : 3) - at));
    at = lt + (len ? len : 3);
    if (!len) continue;
    out += "<br />\n";
    if (at < html.size() && html[at] == '\n') ++at;
  }
  out.append(html.substr(at));
  return out;
}

// Whether two Markdown texts render alike, breaks in any form.
bool renders_alike(std::string_view a, std::string_view b, md::Options options,
                   const detail::DocumentDefinitions& known) {
  std::string x = render(a, options, known), y = render(b, options, known);
  if (x == y) return true;
  if (x.find("<br") == std::string::npos && y.find("<br") == std::string::npos) return false;
  return one_break_form(x) == one_break_form(y);
}

bool has_rich_link(const BlockData& b) {
  for (const StyleRange& r : b.ranges)
    if (r.style.kind == InlineStyle::Kind::RichLink) return true;
  return false;
}

std::string without_trailing_breaks(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

std::string to_crlf_outside_formulas(std::string_view text, ParseMode mode) {
  std::vector<MathSpan> spans = parse_body_for_export(text, mode != kPlainMode);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  auto convert = [&](std::string_view part) {
    for (std::size_t i = 0; i < part.size(); ++i) {
      char c = part[i];
      if (c == '\r' && i + 1 < part.size() && part[i + 1] == '\n') continue;
      if (c == '\n') out += "\r\n";
      else out += c;
    }
  };
  std::size_t at = 0;
  for (const MathSpan& s : spans) {
    if (s.range.start < at) continue;
    convert(slice(text, at, s.range.start));
    out += slice(text, s.range.start, s.range.end);
    at = s.range.end;
  }
  convert(text.substr(at));
  return out;
}

// The end of the source of block i without the blocks nested in it: a list
// item's range covers its further paragraphs and nested items, which are
// blocks of their own; its own part ends at the start of the line of the
// first of them (when that is not the item's first line).
std::size_t own_end(std::string_view source, const ParsedDocument& doc, std::size_t i) {
  const auto& srcs = doc.block_sources;
  std::size_t e = srcs[i].end;
  if (i + 1 >= srcs.size() || srcs[i + 1].start >= e || srcs[i + 1].start < srcs[i].start) return e;
  std::size_t ls = srcs[i + 1].start;
  while (ls > srcs[i].start && source[ls - 1] != '\n') --ls;
  return ls > srcs[i].start ? ls : e;
}

// The number of an ordered list item whose source starts with it.
std::optional<BlockType::Number> source_item_number(std::string_view bytes) {
  std::size_t k = 0;
  while (k < bytes.size() && bytes[k] == ' ') ++k;
  std::size_t digits = k;
  while (digits < bytes.size() && digits - k < 9 && bytes[digits] >= '0' && bytes[digits] <= '9') ++digits;
  if (digits == k || digits >= bytes.size() || (bytes[digits] != '.' && bytes[digits] != ')')) return std::nullopt;
  BlockType::Number n = 0;
  for (std::size_t i = k; i < digits; ++i) n = n * 10 + static_cast<BlockType::Number>(bytes[i] - '0');
  return n;
}

// The formulas of the old document, looked up first among the replaced
// blocks, which hold them when a formula was only moved or kept.
class KnownFormulas {
 public:
  KnownFormulas(std::span<const BlockData> old_blocks, std::span<const BlockData> replaced)
      : old_blocks_(old_blocks), replaced_(replaced) {}

  bool contains(std::string_view span, bool display) {
    std::pair<std::string, bool> key{std::string(span), display};
    if (!near_) near_ = math_regions::collect_math_spans(replaced_);
    if (near_->contains(key)) return true;
    if (!all_) all_ = math_regions::collect_math_spans(old_blocks_);
    return all_->contains(key);
  }

 private:
  std::span<const BlockData> old_blocks_;
  std::span<const BlockData> replaced_;
  std::optional<std::set<std::pair<std::string, bool>>> near_;
  std::optional<std::set<std::pair<std::string, bool>>> all_;
};

// The formula check of one edited block. An unchanged block (equal to the
// old block at its place) holds old formulas without a lookup.
bool formulas_kept(const BlockData& b, bool changed, KnownFormulas& known) {
  for (const StyleRange& r : b.ranges) {
    if (r.style.kind != InlineStyle::Kind::Math) continue;
    bool display = r.style.display;
    std::size_t d = display ? 2 : 1;
    std::string_view delim = display ? "$$" : "$";
    if (r.range.start > r.range.end || r.range.end > b.text.size()) return false;
    if (!detail::is_char_boundary(b.text, r.range.start) || !detail::is_char_boundary(b.text, r.range.end))
      return false;
    std::string_view span = slice(b.text, r.range.start, r.range.end);
    if (span.size() < 2 * d || !span.starts_with(delim) || !span.ends_with(delim)) return false;
    if (changed && !known.contains(span, display)) return false;
    if (!is_text_kind(b.block_type)) return false;
    if (display && b.block_type.kind != Kind::Paragraph) return false;
    if (!math_regions::recognize_math_span(b.text, r.range.start, r.range.end, span.substr(d, span.size() - 2 * d),
                                           display))
      return false;
    for (const StyleRange& o : b.ranges) {
      if (&o == &r) continue;
      auto inside = [&](std::size_t x) { return x > r.range.start && x < r.range.end; };
      if (inside(o.range.start) || inside(o.range.end)) return false;
      bool overlaps = o.range.start < r.range.end && o.range.end > r.range.start;
      if ((o.style.kind == InlineStyle::Kind::Code || o.style.kind == InlineStyle::Kind::InlineImage) && overlaps)
        return false;
      if (display && (o.range.start == r.range.start || o.range.end == r.range.end)) return false;
    }
  }
  return true;
}

bool alignment_storable(const BlockData& b, ParseMode mode) {
  if (b.alignment == BlockAlignment::Left || b.alignment == BlockAlignment::None) return true;
  return mode == kAlignedMode && (b.block_type.kind == Kind::Paragraph || b.block_type.is_heading());
}

// Whether a top-level leaf stands for block i. A leaf lies inside its
// block's source range, and top-level nodes come in source order.
bool is_top_level_block(const ParsedDocument& doc, std::size_t i) {
  std::span<const StructureNode> roots = doc.structure;
  const BlockSourceRange& src = doc.block_sources[i];
  auto starts_before = [](const StructureNode& n, std::size_t at) { return n.start < at; };
  for (auto it = std::lower_bound(roots.begin(), roots.end(), src.start, starts_before);
       it != roots.end() && it->start <= src.end; ++it)
    if (it->kind == StructureNode::Kind::Block && it->index() == i) return true;
  return false;
}

std::optional<std::expected<SourceSplice, SourceEditError>> alignment_change(std::string_view source,
                                                                           const ParsedDocument& doc, std::size_t i,
                                                                           const BlockData& p, const BlockData& n,
                                                                           ParseMode mode) {
  if (mode != kAlignedMode) return std::nullopt;
  if (!(p.block_type == n.block_type) || p.text != n.text || p.ranges != n.ranges || p.alignment == n.alignment)
    return std::nullopt;
  if (n.block_type.kind != Kind::Paragraph && !n.block_type.is_heading()) return std::nullopt;
  const BlockSourceRange& src = doc.block_sources[i];
  std::size_t s = src.start;
  std::size_t len = alignment::leading_alignment_comment_len(slice(source, src.start, src.end));
  bool alone = is_top_level_block(doc, i) || (doc.blocks.size() == 1 && doc.blocks[0].text.empty());
  if (!alone || !(s == 0 || source[s - 1] == '\n')) return fail(ErrKind::AlignmentNotStorable, i);
  std::string marker = alignment::alignment_comment_line(n.alignment);
  if (!marker.empty() && marker.back() == '\n' && document_line_ending(source, doc) == "\r\n") {
    marker.pop_back();
    marker += "\r\n";
  }
  SourceSplice e;
  e.replaced_block_ids = {src.id};
  e.old_range = {s, s + len};
  e.new_range = {s, s + marker.size()};
  e.text = std::move(marker);
  return e;
}

// The fence lines of the fenced code block with source range `src`: read
// from the region around it when that reads alone as in the document,
// otherwise from the whole source.
struct BlockFences {
  TextRange open;
  std::optional<TextRange> close;
};

std::optional<BlockFences> block_fences(std::string_view source, const ParsedDocument& doc,
                                        const BlockSourceRange& src, ParseMode mode) {
  std::vector<code_regions::FencedCodeRegion> regions;
  std::size_t shift = 0;
  bool back = false;
  // Fences are read line by line: definitions elsewhere do not change them.
  if (auto region = read_back_region(source, doc, {src.start, src.end})) {
    RegionText rt = region_text(source, region->start, region->end, region->inner_start);
    if (region->inner_start || !source_document::front_matter_range(rt.text)) {
      regions = code_regions::fenced_code_regions(rt.text, mode != kPlainMode);
      shift = region->start - rt.lead;
      back = true;
    }
  }
  // The fences of the block's region, nothing when it has none, and not
  // found when no region is the block's.
  auto fences_of = [&](std::size_t by) -> std::optional<std::optional<BlockFences>> {
    for (const auto& r : regions) {
      if (r.range.start + by != src.start || r.range.end + by != src.end || !r.info) continue;
      if (r.fence_ranges.empty()) return std::optional<BlockFences>();
      BlockFences f;
      f.open = {r.fence_ranges[0].start + by, r.fence_ranges[0].end + by};
      if (r.fence_ranges.size() > 1)
        f.close = TextRange{r.fence_ranges[1].start + by, r.fence_ranges[1].end + by};
      return f;
    }
    return std::nullopt;
  };
  if (back) {
    if (auto found = fences_of(shift)) return *found;
  }
  // Not found in the region (read inside its containers): in the whole source.
  regions = code_regions::fenced_code_regions(source, mode != kPlainMode);
  if (auto found = fences_of(0)) return *found;
  return std::nullopt;
}

std::optional<std::expected<SourceSplice, SourceEditError>> fenced_code_change(std::string_view source,
                                                                             const ParsedDocument& doc, std::size_t i,
                                                                             const BlockData& p, const BlockData& n,
                                                                             ParseMode mode) {
  bool fenced = p.block_type.kind == Kind::FencedCodeBlock || p.block_type.kind == Kind::Mermaid;
  if (!fenced || !(p.block_type == n.block_type)) return std::nullopt;
  const BlockSourceRange& src = doc.block_sources[i];
  auto fences = block_fences(source, doc, src, mode);
  if (!fences) return fail(ErrKind::UnsafeMarkdown, i);
  TextRange open = fences->open;
  std::size_t cstart = open.end;
  bool closed = fences->close.has_value();
  std::size_t cend = closed ? fences->close->start : src.end;
  if (cend < cstart) return fail(ErrKind::UnsafeMarkdown, i);
  const std::size_t fence_line = line_start(source, open.start);
  std::string prefix;
  for (char c : slice(source, fence_line, open.start)) {
    if (c == '>' || c == ' ' || c == '\t') prefix += c;
    else if (c == ')' || c == '*' || c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) prefix += ' ';
    else return fail(ErrKind::UnsafeMarkdown, i);
  }
  std::string_view open_line = slice(source, open.start, open.end);
  std::string_view le = open_line.size() >= 2 && open_line.ends_with("\r\n") ? "\r\n" : "\n";
  std::string code;
  for (std::size_t k = 0; k < n.text.size(); ++k) {
    char c = n.text[k];
    if (c == '\r') {
      if (k + 1 < n.text.size() && n.text[k + 1] == '\n') ++k;
      code += '\n';
    } else {
      code += c;
    }
  }
  if (closed && !code.empty() && code.back() != '\n') code += '\n';
  std::string repl;
  if ((open_line.empty() || open_line.back() != '\n') && !code.empty()) repl += le;
  std::size_t at = 0;
  while (at < code.size()) {
    std::size_t nl = code.find('\n', at);
    std::size_t next = nl == std::string::npos ? code.size() : nl + 1;
    repl += prefix;
    if (nl == std::string::npos) {
      repl.append(code, at, std::string::npos);
    } else {
      repl.append(code, at, nl - at);
      repl += le;
    }
    at = next;
  }
  BlockData edited = doc.blocks[i];
  edited.text = code;
  if (reads_back(source, doc, EditedText{source, {cstart, cend}, repl}, {src.start, src.end}, i, i + 1,
                 {&edited, 1}, mode, same_block) != RegionCheck::Same)
    return fail(ErrKind::UnsafeMarkdown, i);
  SourceSplice e;
  e.text = repl;
  e.replaced_block_ids = {src.id};
  e.old_range = {cstart, cend};
  e.new_range = {cstart, cstart + repl.size()};
  return e;
}

std::optional<char> source_bullet_marker(std::string_view source, std::size_t at) {
  auto bullet_at = [&](std::size_t k) -> std::optional<char> {
    if (k + 1 < source.size() && (source[k] == '*' || source[k] == '+' || source[k] == '-') &&
        detail::is_ascii_white(static_cast<unsigned char>(source[k + 1])))
      return source[k];
    return std::nullopt;
  };
  std::size_t ls = line_start(source, at);
  std::size_t k = ls;
  while (k < source.size() && (source[k] == ' ' || source[k] == '\t')) ++k;
  // An item in a quote has its marker behind the quote's.
  if (auto first = bullet_at(k)) return first;
  return bullet_at(at);
}

// The class of a list item's marker ('b' a bullet, 'o' a number), or 0.
char list_class(const BlockType& t) {
  if (t.kind == Kind::BulletList || (t.kind == Kind::TaskList && !t.number)) return 'b';
  if (t.is_list_item()) return 'o';
  return 0;
}

// The delimiter after the number of the ordered item whose source starts at
// `at` ('.' or ')').
std::optional<char> source_number_delimiter(std::string_view source, std::size_t at) {
  auto delimiter_at = [&](std::size_t k) -> std::optional<char> {
    std::size_t d = k;
    while (d < source.size() && d - k < 9 && source[d] >= '0' && source[d] <= '9') ++d;
    if (d == k || d >= source.size() || (source[d] != '.' && source[d] != ')')) return std::nullopt;
    return source[d];
  };
  if (auto own = delimiter_at(at)) return own;
  std::size_t k = line_start(source, at);
  while (k < at && (source[k] == ' ' || source[k] == '\t' || source[k] == '>')) ++k;
  return delimiter_at(k);
}

// The ordered items of `text` written with ')' after their numbers, as the
// list they join writes them (the writer writes '.').
void restore_number_delimiters(std::string& text, ParseMode mode) {
  ParsedDocument alone = parse_markdown_with_mode(text, mode);
  for (std::size_t i = alone.blocks.size(); i-- > 0;) {
    if (i >= alone.block_sources.size() || list_class(alone.blocks[i].block_type) != 'o') continue;
    std::size_t k = line_start(text, alone.block_sources[i].start);
    while (k < text.size() && text[k] == ' ') ++k;
    std::size_t d = k;
    while (d < text.size() && text[d] >= '0' && text[d] <= '9') ++d;
    if (d > k && d < text.size() && text[d] == '.') text[d] = ')';
  }
}

bool is_bullet_like(const BlockType& t) {
  return t.kind == Kind::BulletList || (t.kind == Kind::TaskList && !t.number);
}

// The bullet items of `text` written with the marker `markers` gives the
// block at their place (none: the writer's), or with `marker` when it is
// given (every one of them).
void restore_bullets(std::string& text, std::optional<char> marker, std::span<const std::optional<char>> markers,
                     ParseMode mode) {
  ParsedDocument alone = parse_markdown_with_mode(text, mode);
  if (!marker && alone.blocks.size() != markers.size()) return;
  std::vector<std::pair<std::size_t, char>> positions;
  for (std::size_t i = 0; i < alone.blocks.size() && i < alone.block_sources.size(); ++i) {
    if (!is_bullet_like(alone.blocks[i].block_type)) continue;
    const std::optional<char> wanted = marker ? marker : markers[i];
    if (!wanted) continue;
    auto written_marker = [&](std::size_t k) {
      return k + 1 < text.size() && text[k] == '*' && (text[k + 1] == ' ' || text[k + 1] == '\t');
    };
    // The item's marker starts its source (behind a quote's markers too),
    // or its line's text.
    std::size_t at = alone.block_sources[i].start;
    std::size_t ls = line_start(text, at);
    while (ls < text.size() && text[ls] == ' ') ++ls;
    if (written_marker(at)) positions.emplace_back(at, *wanted);
    else if (written_marker(ls)) positions.emplace_back(ls, *wanted);
  }
  for (const auto& [at, c] : positions) text[at] = c;
}

void restore_bullets(std::string& text, char marker, ParseMode mode) { restore_bullets(text, marker, {}, mode); }

void restore_bullets(std::string& text, std::span<const std::optional<char>> markers, ParseMode mode) {
  restore_bullets(text, std::nullopt, markers, mode);
}

// How the source sets an item's marker off from its text: the bytes of the
// marker ("-", "12.") and the blanks after it, and the columns those reach
// over, for an item whose text follows on the marker's line one to four
// columns on (further on, the text would be indented code).
struct MarkerGap {
  std::size_t marker = 0;
  std::string blanks;
  std::size_t columns = 0;
};

std::optional<MarkerGap> source_marker_gap(std::string_view source, std::size_t at) {
  const std::size_t ls = line_start(source, at);
  auto marker_end = [&](std::size_t k) -> std::optional<std::size_t> {
    if (k < source.size() && (source[k] == '*' || source[k] == '+' || source[k] == '-')) return k + 1;
    std::size_t d = k;
    while (d < source.size() && d - k < 9 && source[d] >= '0' && source[d] <= '9') ++d;
    if (d == k || d >= source.size() || (source[d] != '.' && source[d] != ')')) return std::nullopt;
    return d + 1;
  };
  std::size_t k = at;
  std::optional<std::size_t> end = marker_end(k);
  if (!end) {
    // An item in a quote has its marker behind the quote's.
    k = ls;
    while (k < source.size() && (source[k] == ' ' || source[k] == '\t' || source[k] == '>')) ++k;
    end = marker_end(k);
  }
  if (!end || *end >= source.size() || (source[*end] != ' ' && source[*end] != '\t')) return std::nullopt;
  std::size_t column = 0;
  for (std::size_t i = ls; i < *end; ++i) column = source[i] == '\t' ? column / 4 * 4 + 4 : column + 1;
  const std::size_t marker_column = column;
  std::size_t text = *end;
  for (; text < source.size() && (source[text] == ' ' || source[text] == '\t'); ++text)
    column = source[text] == '\t' ? column / 4 * 4 + 4 : column + 1;
  if (text >= source.size() || source[text] == '\n' || source[text] == '\r' || column - marker_column > 4)
    return std::nullopt;
  return MarkerGap{*end - k, std::string(slice(source, *end, text)), column - marker_column};
}

// The items of class `kind` that `text` starts at the containers' column
// (after `prefix` on every line but the first), which the writer sets off
// from their text by one space, set off as `gap` says, so that their text
// stands at the column of the items of the list they join; the lines that
// continue such an item move along. `text` stays as it was when a line
// does not continue the containers.
void restore_marker_gaps(std::string& text, const MarkerGap& gap, char kind, std::string_view prefix) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t shift = 0;  // the columns the current item's lines move by
  for (std::size_t at = 0, line = 0; at < text.size(); ++line) {
    const std::size_t next = std::min(text.find('\n', at), text.size() - 1) + 1;
    const std::string_view whole = slice(text, at, next);
    at = next;
    if (whole.find_first_not_of(" \t\r\n>") == std::string_view::npos) {
      out += whole;
      continue;
    }
    std::size_t base = 0;
    if (line > 0) {
      if (!whole.starts_with(prefix)) return;
      base = prefix.size();
    }
    out += whole.substr(0, base);
    std::string_view rest = whole.substr(base);
    if (rest.starts_with(' ') || rest.starts_with('\t')) {
      out.append(shift, ' ');
      out += rest;
      continue;
    }
    std::size_t end = 0;
    if (kind == 'b' && (rest.starts_with('-') || rest.starts_with('*') || rest.starts_with('+'))) {
      end = 1;
    } else if (kind == 'o') {
      while (end < rest.size() && end < 9 && rest[end] >= '0' && rest[end] <= '9') ++end;
      end = end > 0 && end < rest.size() && (rest[end] == '.' || rest[end] == ')') ? end + 1 : 0;
    }
    shift = 0;
    if (end == 0 || end >= rest.size() || rest[end] != ' ') {
      out += rest;
      continue;
    }
    out += rest.substr(0, end);
    if (gap.marker == end && gap.blanks.find('\t') != std::string::npos) {
      out += gap.blanks;
      shift = gap.columns - 1;
    } else {
      const std::size_t spaces = gap.columns + gap.marker > end ? gap.columns + gap.marker - end : 1;
      const std::size_t kept = spaces > 4 ? 1 : spaces;
      out.append(kept, ' ');
      shift = kept - 1;
    }
    out += rest.substr(end + 1);
  }
  text = std::move(out);
}

// What stands in front of a block's first line inside its containers ("> "
// of a quote, the spaces and marker of a list item), as the continuation
// lines of the containers write it: markers become spaces. Nothing when the
// line holds anything else in front of `at`.
std::optional<std::string> container_prefix(std::string_view source, std::size_t at) {
  std::size_t ls = line_start(source, at);
  std::string prefix;
  for (char c : slice(source, ls, at)) {
    if (c == '>' || c == ' ' || c == '\t') prefix += c;
    else if (c == ')' || c == '*' || c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) prefix += ' ';
    else return std::nullopt;
  }
  return prefix;
}

// Every line after the first continues the containers: `prefix` in front,
// without its trailing blanks on an empty line.
std::string continue_lines(std::string_view text, std::string_view prefix) {
  if (prefix.empty()) return std::string(text);
  std::string_view bare = prefix.substr(0, prefix.find_last_not_of(" \t") + 1);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] != '\n') continue;
    bool empty_line = i + 1 == text.size() || text[i + 1] == '\n' || text[i + 1] == '\r';
    out += empty_line ? bare : prefix;
  }
  return out;
}

// Blocks written to stand at `at` of the source, inside the containers of
// that line, every further line continuing the containers. When the block
// at `at` is a quote paragraph (`in_quote`), the source has the quote's
// marker: new quote paragraphs there are written without the writer's own.
// `lead`, when given, is what the containers' further lines hold in place of
// what the source holds in front of `at`.
std::string placed_blocks(std::span<const BlockData> blocks, std::string_view source, std::size_t at,
                          bool reference_definitions, bool alignment_comments, ParseMode mode, bool in_quote = true,
                          std::optional<std::string_view> lead = std::nullopt) {
  std::string text =
      detail::write_markdown_blocks(blocks, reference_definitions, alignment_comments, false, mode != kPlainMode);
  auto prefix = lead ? std::optional<std::string>(*lead) : container_prefix(source, at);
  if (!prefix || prefix->empty()) return text;
  bool quoted = std::all_of(blocks.begin(), blocks.end(),
                            [](const BlockData& b) { return b.block_type.kind == Kind::Blockquote; });
  if (in_quote && quoted && prefix->find('>') != std::string::npos) {
    std::string bare;
    bare.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
      std::size_t nl = text.find('\n', i);
      std::size_t next = nl == std::string::npos ? text.size() : nl + 1;
      std::string_view line = slice(text, i, next);
      if (line.starts_with("> ")) line.remove_prefix(2);
      else if (line.starts_with(">")) line.remove_prefix(1);
      bare += line;
      i = next;
    }
    text = std::move(bare);
  }
  return continue_lines(without_trailing_breaks(std::move(text)), *prefix) + "\n";
}

// The lead of indented code whose first line's text starts at `at` of the
// source, `text` being the code as the block holds it: its four columns of
// indent, and what stands in front of them, the indent and the markers of
// the item or quote it stands in, which the code's further lines repeat
// (`prefix`). The code is written from `first` on, its first line behind
// `pad` spaces; `indent` is the byte where the four columns begin. A tab may
// hold columns of the containers' indent and of the code's: no byte parts
// them, so the first line keeps its lead as the source writes it, and the
// further lines write the containers' columns of that tab as spaces. A tab
// may hold columns of the code's indent and of its text too (the code then
// begins with the spaces the reader made of them): the first line is
// written from that tab. None when blanks do not fill the four columns, or
// the code's first line is not what its source line holds.
struct CodeLead {
  std::size_t first = 0;
  std::size_t pad = 4;
  std::optional<std::size_t> indent;
  std::string prefix;
  // The tab that holds columns of the containers' indent and of the code's.
  std::optional<std::size_t> tab;
};
std::optional<CodeLead> code_lead(std::string_view source, std::size_t at, std::string_view text) {
  const std::size_t ls = line_start(source, at);
  auto column = [&](std::size_t to) {
    std::size_t c = 0;
    for (char ch : slice(source, ls, to)) c = ch == '\t' ? (c / 4 + 1) * 4 : c + 1;
    return c;
  };
  std::size_t eol = std::min(source.find('\n', at), source.size());
  std::string_view line = slice(source, at, eol);
  if (line.ends_with('\r')) line.remove_suffix(1);
  std::string_view shown = text.substr(0, text.find('\n'));
  if (shown.ends_with('\r')) shown.remove_suffix(1);
  std::size_t text_column = column(at);
  bool parted_tab = false;
  if (shown != line) {
    // The spaces the reader made of the columns of a tab that the text holds.
    if (line.empty() || line[0] != '\t' || !shown.ends_with(line.substr(1))) return std::nullopt;
    const std::size_t spaces = shown.size() - (line.size() - 1);
    const std::size_t after = column(at + 1);
    if (spaces == 0 || spaces >= after - text_column ||
        shown.substr(0, spaces).find_first_not_of(' ') != std::string_view::npos)
      return std::nullopt;
    text_column = after - spaces;
    parted_tab = true;
  }
  if (text_column < 4) return std::nullopt;
  const std::size_t indent_column = text_column - 4;
  // The byte that reaches past the column where the indent begins.
  std::size_t b = ls;
  while (b < at && column(b + 1) <= indent_column) ++b;
  for (std::size_t k = b; k < at; ++k)
    if (source[k] != ' ' && source[k] != '\t') return std::nullopt;
  auto containers = container_prefix(source, b);
  if (!containers) return std::nullopt;
  CodeLead lead;
  lead.prefix = std::move(*containers);
  if (column(b) == indent_column) {
    lead.first = b;
    lead.indent = b;
    return lead;
  }
  lead.prefix.append(indent_column - column(b), ' ');
  lead.tab = b;
  lead.first = at;
  lead.pad = parted_tab ? text_column - column(at) : 0;
  return lead;
}

// Lines whose leads (the blanks and quote markers they begin with) have
// their tabs written as the spaces to the next tab stop; the first line is
// left as it is.
std::string blank_columns(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t nl = text.find('\n');
  out += text.substr(0, nl);
  while (nl != std::string_view::npos) {
    out += '\n';
    std::size_t from = nl + 1, column = 0;
    nl = text.find('\n', from);
    std::string_view line = text.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from);
    std::size_t k = 0;
    for (; k < line.size() && (line[k] == ' ' || line[k] == '\t' || line[k] == '>'); ++k) {
      const std::size_t next = line[k] == '\t' ? (column / 4 + 1) * 4 : column + 1;
      if (line[k] == '>') out += '>';
      else out.append(next - column, ' ');
      column = next;
    }
    out += line.substr(k);
  }
  return out;
}

// Code written indented as `lead` says, from its `first` byte: four spaces
// in front of every further line that holds something, every further line
// continuing the containers; with line feeds, without a final one.
std::string indented_code(std::string_view body, const CodeLead& lead) {
  std::string code;
  while (body.ends_with('\n') || body.ends_with('\r')) body.remove_suffix(1);
  for (std::size_t from = 0; from <= body.size();) {
    std::size_t nl = body.find('\n', from);
    std::string_view line = body.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (from > 0) code += '\n';
    if (!line.empty()) code.append(from == 0 ? lead.pad : 4, ' ').append(line);
    if (nl == std::string_view::npos) break;
    from = nl + 1;
  }
  return continue_lines(code, lead.prefix);
}

// The document's line ending, looked for only when a written text holds a
// line break.
class LineEnding {
 public:
  LineEnding(std::string_view source, const ParsedDocument& doc) : source_(source), doc_(doc) {}

  std::string_view get() {
    if (!found_) found_ = document_line_ending(source_, doc_);
    return *found_;
  }
  // A text written with line feeds, in the document's line ending.
  void convert(std::string& text, ParseMode mode) {
    if (text.find('\n') != std::string::npos && get() == "\r\n") text = to_crlf_outside_formulas(text, mode);
  }

 private:
  std::string_view source_;
  const ParsedDocument& doc_;
  std::optional<std::string_view> found_;
};

// The new blocks written for the source, in the document's line ending.
std::string write_for_source(std::span<const BlockData> blocks, LineEnding& le, ParseMode mode,
                             std::string_view source = {}, std::optional<std::size_t> at = std::nullopt,
                             bool in_quote = true, std::optional<std::string_view> lead = std::nullopt) {
  std::string text = without_trailing_breaks(
      at ? placed_blocks(blocks, source, *at, false, mode == kAlignedMode, mode, in_quote, lead)
         : detail::write_markdown_blocks(blocks, false, mode == kAlignedMode, false, mode != kPlainMode));
  le.convert(text, mode);
  return text;
}

}  // namespace

std::string_view document_line_ending(std::string_view source) {
  return source.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

std::string_view document_line_ending(std::string_view source, const ParsedDocument& doc) {
  if (doc.crlf) return *doc.crlf ? "\r\n" : "\n";
  return document_line_ending(source);
}

std::expected<TextRange, SourceEditError> changed_source_range(std::string_view source, const ParsedDocument& doc,
                                                               std::size_t first, std::size_t end, bool quote_kept) {
  const auto& srcs = doc.block_sources;
  if (first == end) {
    std::size_t q = first < srcs.size() ? srcs[first].start : (!srcs.empty() ? srcs.back().end : source.size());
    return TextRange{q, q};
  }
  if (first == 0 && end == 1 && doc.blocks.size() == 1 && srcs.size() == 1 && is_empty_paragraph(doc.blocks[0]) &&
      srcs[0].start == srcs[0].end) {
    std::string_view body = split_front_matter(source).body;
    if (detail::trim_white(body).empty()) return TextRange{source.size() - body.size(), source.size()};
  }
  if (first >= srcs.size()) return fail(ErrKind::NoSafeRange, first);
  if (end - 1 >= srcs.size()) return fail(ErrKind::NoSafeRange, end - 1);
  if (srcs[first].start == srcs[first].end || srcs[end - 1].start == srcs[end - 1].end)
    return fail(ErrKind::NoSafeRange, first);
  // The blocks follow each other, or a block lies inside one before it in
  // the stretch (a list item holds its nested items): then the stretch is
  // the whole of what they cover, and it ends with the last block.
  std::size_t covered = srcs[first].end;
  for (std::size_t k = first + 1; k < end; ++k) {
    if (srcs[k].start < srcs[k - 1].start) return fail(ErrKind::AmbiguousRanges);
    if (srcs[k].start < covered && srcs[k].end > covered) return fail(ErrKind::AmbiguousRanges);
    covered = std::max<std::size_t>(covered, srcs[k].end);
  }
  // An item of the stretch may hold blocks after it (the items nested in
  // it after the last block): those keep their lines behind the stretch.
  std::size_t s = srcs[first].start, e = srcs[end - 1].end;
  const std::size_t blocks_start = s, blocks_end = e;
  // Ranges nest, so a node that holds one of the blocks reaches into their
  // stretch, and so does the leaf of a block; top-level nodes follow each
  // other without overlapping, so only those around the stretch are looked
  // at, and the children of other containers are not walked.
  std::span<const StructureNode> roots = doc.structure;
  auto starts_before = [](const StructureNode& n, std::size_t at) { return n.start < at; };
  std::size_t k = static_cast<std::size_t>(std::lower_bound(roots.begin(), roots.end(), blocks_start, starts_before) -
                                           roots.begin());
  while (k > 0 && roots[k - 1].end >= blocks_start) --k;
  for (; k < roots.size() && roots[k].start <= blocks_end; ++k) {
    const StructureNode& n = roots[k];
    if (n.end < blocks_start) continue;
    // Each child of a node with a span holds a block of its own: a node with
    // more children than the stretch has blocks holds blocks outside it.
    if (n.children().size() > end - first) continue;
    if (quote_kept && n.kind == StructureNode::Kind::Quote) continue;
    auto span = node_block_span(n);
    if (span && span->first >= first && span->last < end) {
      s = std::min<std::size_t>(s, n.start);
      e = std::max<std::size_t>(e, n.end);
    }
  }
  // Indented code takes its indent along, not the item's or quote's.
  if (first < doc.blocks.size() && doc.blocks[first].block_type.kind == Kind::CodeBlock && s == blocks_start)
    if (auto lead = code_lead(source, s, doc.blocks[first].text)) s = lead->first;
  if (e > source.size() || s > e) return fail(ErrKind::AmbiguousRanges);
  return TextRange{s, e};
}

std::string escape_paragraph_text(std::string_view text) {
  BlockData b;
  b.text = std::string(text);
  return without_trailing_breaks(write_markdown(std::span<const BlockData>(&b, 1), false, false));
}

namespace {

// Typed text escaped as it stands inside a paragraph's text: between two
// letters, or after one when it ends the text (`at_end`), where a blank that
// ends the paragraph is written so that the reader keeps it; at the start of
// a line of the text (`at_start`), as the writer escapes what starts a
// paragraph (a blank the reader would drop, a marker). None when the writer
// would write it otherwise there.
std::optional<std::string> escaped_inside_text(std::string_view inserted, bool at_end, bool at_start = false) {
  const std::string before = at_start ? "" : "x";
  const std::string escaped = escape_paragraph_text(before + std::string(inserted) + (at_end ? "" : "x"));
  const std::size_t around = before.size() + (at_end ? 0 : 1);
  if (escaped.size() < around || (!at_start && escaped.front() != 'x') || (!at_end && escaped.back() != 'x'))
    return std::nullopt;
  return escaped.substr(before.size(), escaped.size() - around);
}

// Whether offset `a` of `text` starts one of its lines.
bool starts_line(std::string_view text, std::size_t a) { return a == 0 || text[a - 1] == '\n'; }

// Whether the text after the common end `z` of `nt` begins a new line (or
// there is none): blanks typed there end a line, where the reader drops them
// bare.
bool ends_line(std::string_view nt, std::size_t z) {
  return z == 0 || nt[nt.size() - z] == '\n' || nt[nt.size() - z] == '\r';
}

}  // namespace

std::optional<TextPatch> text_patch(std::string_view bytes, std::string_view old_text, std::string_view new_text,
                                    bool escape_single_line) {
  if (old_text.empty()) return std::nullopt;
  std::string_view le = document_line_ending(bytes);
  std::string norm;
  for (std::size_t k = 0; k < new_text.size(); ++k) {
    if (new_text[k] == '\r') {
      if (k + 1 < new_text.size() && new_text[k + 1] == '\n') ++k;
      norm += '\n';
    } else {
      norm += new_text[k];
    }
  }
  bool has_lf = norm.find('\n') != std::string::npos;
  std::size_t o = bytes.find(old_text);
  if (o != std::string_view::npos && bytes.find(old_text, o + 1) == std::string_view::npos) {
    std::size_t bs = 0;
    while (bs < o && bytes[o - 1 - bs] == '\\') ++bs;
    if (bs % 2 == 0) {
      std::string repl;
      if (escape_single_line && !has_lf) {
        repl = escape_paragraph_text(norm);
      } else {
        for (char c : norm) {
          if (c == '\n') repl += le;
          else repl += c;
        }
      }
      return TextPatch{o, o + old_text.size(), std::move(repl)};
    }
  }
  if (has_lf) return std::nullopt;
  std::optional<TextPatch> found;
  for (std::size_t st = 0; st < bytes.size(); ++st) {
    if (!detail::is_char_boundary(bytes, st)) continue;
    std::size_t a = st, k = 0;
    while (k < old_text.size() && a < bytes.size()) {
      char want = old_text[k];
      if (bytes[a] == '\\' && a + 1 < bytes.size() && bytes[a + 1] == want && is_ascii_punct(want)) {
        a += 2;
        ++k;
      } else if (bytes[a] == want) {
        ++a;
        ++k;
      } else {
        break;
      }
    }
    if (k != old_text.size()) continue;
    if (found) return std::nullopt;
    found = TextPatch{st, a, escape_paragraph_text(norm)};
  }
  return found;
}

std::pair<std::size_t, std::size_t> common_ends(std::string_view pt, std::string_view nt) {
  std::size_t a = 0;
  while (a < pt.size() && a < nt.size() && pt[a] == nt[a]) ++a;
  while (a > 0 && (!detail::is_char_boundary(pt, a) || !detail::is_char_boundary(nt, a))) --a;
  std::size_t z = 0;
  while (z < pt.size() - a && z < nt.size() - a && pt[pt.size() - 1 - z] == nt[nt.size() - 1 - z]) ++z;
  while (z > 0 && (!detail::is_char_boundary(pt, pt.size() - z) || !detail::is_char_boundary(nt, nt.size() - z))) --z;
  return {a, z};
}

// Whether a block of type `t` holds inline Markdown text between its
// markers: a paragraph, a quote's paragraph, a heading, a list item or a
// footnote's definition.
bool writes_inline_text(const BlockType& t) {
  return t.kind == Kind::Paragraph || t.kind == Kind::Blockquote || t.kind == Kind::FootnoteDefinition ||
         t.is_heading() || t.is_list_item();
}

std::optional<TextPatch> kept_bytes_patch(std::string_view bytes, const BlockData& p, const BlockData& n) {
  const BlockType& t = p.block_type;
  if (!(t == n.block_type) || p.alignment != n.alignment || !p.ranges.empty() || !n.ranges.empty()) return std::nullopt;
  // Text written as inline Markdown (a quote's paragraph too).
  if (!writes_inline_text(t)) return std::nullopt;
  std::string_view pt = p.text, nt = n.text;
  if (pt.empty()) return std::nullopt;
  const std::size_t o = bytes.find(pt);
  if (o == std::string_view::npos || bytes.find(pt, o + 1) != std::string_view::npos) return std::nullopt;
  std::size_t backslashes = 0;
  while (backslashes < o && bytes[o - 1 - backslashes] == '\\') ++backslashes;
  if (backslashes % 2 != 0) return std::nullopt;
  const auto [a, z] = common_ends(pt, nt);
  const std::string_view inserted = slice(nt, a, nt.size() - z);
  if (inserted.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  // Escaped as it stands inside the text: what only the start of a
  // paragraph makes special is left to the read-back.
  std::optional<std::string> escaped = escaped_inside_text(inserted, ends_line(nt, z), starts_line(nt, a));
  if (!escaped) return std::nullopt;
  return TextPatch{o + a, o + pt.size() - z, std::move(*escaped)};
}

std::optional<TextPatch> in_block_patch(std::string_view bytes, const BlockData& p, const BlockData& n) {
  if (!(p.block_type == n.block_type) || p.alignment != n.alignment) return std::nullopt;
  if (p.ranges.empty() && n.ranges.empty())
    return text_patch(bytes, p.text, n.text, n.block_type.kind == Kind::Paragraph);
  if (p.ranges.empty()) return std::nullopt;
  for (const auto* list : {&p.ranges, &n.ranges})
    for (const StyleRange& r : *list)
      if (r.style.kind != InlineStyle::Kind::Math) return std::nullopt;
  std::size_t o = bytes.find(p.text);
  if (p.text.empty() || o == std::string_view::npos || bytes.find(p.text, o + 1) != std::string_view::npos)
    return std::nullopt;
  std::string_view pt = p.text, nt = n.text;
  const auto [a, z] = common_ends(pt, nt);
  for (const StyleRange& r : p.ranges)
    if (r.range.start < pt.size() - z && r.range.end > a) return std::nullopt;
  std::string_view inserted = slice(nt, a, nt.size() - z);
  if (inserted.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  return TextPatch{o + a, o + pt.size() - z, escape_paragraph_text(inserted)};
}

namespace {

bool is_run_delimiter(char c) { return c == '*' || c == '_' || c == '~' || c == '`'; }

// How the writer writes a space that ends a paragraph, so that the reader keeps it.
constexpr std::string_view kEscapedSpace = "&#32;";

}  // namespace

// Typing in a block whose text carries styles or escapes (a bracket the
// source escapes beside one it writes bare): the few bytes typed over,
// placed between the bytes of the text around them, so that the delimiters
// of the runs (`__` or `**`, `_` or `*`), escapes and the rest keep how the
// source writes them. The text is found in order in the source, the markup
// between its characters passed over. Where the edit meets markup (at a
// run's start or end) several places can be meant; they come in the order
// to try them, and the read-back picks the one that gives the edited block.
// None when the text does not stand in the source so.
std::vector<TextPatch> kept_runs_patches(std::string_view bytes, const BlockData& p, const BlockData& n) {
  const BlockType& t = p.block_type;
  if (!(t == n.block_type) || p.alignment != n.alignment) return {};
  if (!writes_inline_text(t)) return {};
  std::string_view pt = p.text, nt = n.text;
  if (pt.empty()) return {};
  auto [a, z] = common_ends(pt, nt);
  // Blanks that end the text or a line of it stand escaped in the source
  // (the reader drops them bare); typed after, they are written anew with
  // what follows them.
  const bool line_end = ends_line(nt, z);
  if (line_end)
    while (a > 0 && (pt[a - 1] == ' ' || pt[a - 1] == '\t')) --a;
  const std::size_t b = pt.size() - z;
  const std::string_view inserted = slice(nt, a, nt.size() - z);
  if (inserted.find_first_of("\r\n") != std::string_view::npos) return {};
  // Where the characters around the edit stand: the end of the one before
  // `a`, the start of the one at `a`, the end of the one before `b`.
  std::optional<std::size_t> end_before_a, start_at_a, end_before_b;
  std::string reference;
  std::size_t i = 0;
  for (std::size_t k = 0; k < pt.size();) {
    const std::size_t len = detail::decode_at(pt, k).len;
    // The bytes the character stands in at `at`: itself, a character
    // reference to it ("&amp;", "&copy;"), or a space as the writer escapes
    // one that ends a paragraph; none when not there.
    auto stands_at = [&](std::size_t at) -> std::size_t {
      if (bytes[at] == '&') {
        reference.clear();
        if (std::size_t ref = md::character_reference(bytes, at, reference);
            ref > 0 && std::string_view(reference) == pt.substr(k, len))
          return ref;
      }
      if (bytes.compare(at, len, pt, k, len) == 0) return len;
      if (pt[k] == ' ' && bytes.substr(at, kEscapedSpace.size()) == kEscapedSpace) return kEscapedSpace.size();
      return 0;
    };
    std::size_t took = 0;
    while (i < bytes.size() && (took = stands_at(i)) == 0) i += detail::decode_at(bytes, i).len;
    if (i >= bytes.size()) return {};
    if (k == a) start_at_a = i;
    k += len;
    i += took;
    if (k == a) end_before_a = i;
    if (k == b) end_before_b = i;
  }
  std::string text;
  const bool in_code = !inserted.empty() && std::ranges::any_of(n.ranges, [&](const StyleRange& r) {
    return r.style.kind == InlineStyle::Kind::Code && r.range.start <= a && a + inserted.size() <= r.range.end;
  });
  if (in_code) {
    // Code is read as it stands.
    if (inserted.find('`') != std::string_view::npos) return {};
    text = inserted;
  } else if (!inserted.empty()) {
    std::optional<std::string> escaped = escaped_inside_text(inserted, line_end, starts_line(nt, a));
    if (!escaped) return {};
    text = std::move(*escaped);
  }
  if (a < b) return {TextPatch{*start_at_a, *end_before_b, std::move(text)}};
  // An insertion where markup stands between two characters: before the
  // markup (the runs that end there take the new text), after it (the runs
  // that begin there take it), or between two of its delimiter runs. At the
  // text's start, what stands before its first delimiters (a list marker, a
  // heading's hashes) is not the text's; at its end, the blanks are not.
  std::size_t lo = 0, hi = 0;
  if (start_at_a) {
    hi = *start_at_a;
    lo = hi;
    if (end_before_a) lo = *end_before_a;
    else
      while (lo > 0 && (is_run_delimiter(bytes[lo - 1]) || bytes[lo - 1] == '[' || bytes[lo - 1] == '!')) --lo;
  } else {
    lo = *end_before_a;
    hi = std::max(lo, bytes.find_last_not_of(" \t\r\n") + 1);
  }
  // A few places at most, each read back in turn: past them the general
  // rewrite decides.
  constexpr std::size_t kMostPlaces = 4;
  std::vector<TextPatch> out;
  auto place = [&](std::size_t at) {
    for (const TextPatch& q : out)
      if (q.start == at) return;
    if (out.size() < kMostPlaces) out.push_back(TextPatch{at, at, text});
  };
  // Typed at the very start, the text usually takes the style of what
  // follows it; elsewhere that of what stands before it.
  if (a == 0) place(hi);
  place(lo);
  place(hi);
  for (std::size_t at = lo + 1; at < hi; ++at)
    if (bytes[at - 1] != bytes[at] && is_run_delimiter(bytes[at - 1]) && is_run_delimiter(bytes[at])) place(at);
  return out;
}

namespace {

// The column after a list marker that starts `line` and its blanks (the
// item's content column, counted from the marker), and where the marker
// ends; none unless the line starts with a marker followed by spaces only.
struct MarkerWidth {
  std::size_t marker = 0;   // bytes of the marker
  std::size_t content = 0;  // columns from the marker to the content
};
std::optional<MarkerWidth> marker_width(std::string_view line) {
  std::size_t k = 0;
  if (!line.empty() && (line[0] == '-' || line[0] == '*' || line[0] == '+')) {
    k = 1;
  } else {
    while (k < line.size() && k < 9 && line[k] >= '0' && line[k] <= '9') ++k;
    if (k == 0 || k >= line.size() || (line[k] != '.' && line[k] != ')')) return std::nullopt;
    ++k;
  }
  std::size_t spaces = 0;
  while (k + spaces < line.size() && line[k + spaces] == ' ') ++spaces;
  if (k + spaces < line.size() && line[k + spaces] == '\t') return std::nullopt;
  bool empty_line = k + spaces >= line.size() || line[k + spaces] == '\n' || line[k + spaces] == '\r';
  return MarkerWidth{k, k + (spaces >= 1 && spaces <= 4 && !empty_line ? spaces : 1)};
}

// The lines nested in a list item (the source from `own_end`, where the
// item's own text ends, to `whole_end`, without the blank lines at its end)
// moved by the columns its content moves when its marker, which starts at
// `start`, is written as `written` begins. None when the item's line holds
// anything but blanks before its marker (a quote), or its marker or blanks
// are of another form.
std::optional<std::string> nested_lines_moved(std::string_view source, std::size_t start, std::size_t own_end,
                                              std::size_t whole_end, std::string_view written) {
  std::size_t ls = line_start(source, start);
  std::string_view before = slice(source, ls, start);
  if (before.find_first_not_of(' ') != std::string_view::npos) return std::nullopt;
  auto was = marker_width(source.substr(start));
  auto now = marker_width(written);
  if (!was || !now) return std::nullopt;
  const std::size_t old_content = before.size() + was->content;
  const std::ptrdiff_t delta =
      static_cast<std::ptrdiff_t>(now->content) - static_cast<std::ptrdiff_t>(was->content);
  std::string_view tail = slice(source, own_end, whole_end);
  tail = tail.substr(0, trailing_white_start(tail));
  std::string out;
  out.reserve(tail.size() + tail.size() / 16);
  for (std::size_t at = 0; at < tail.size();) {
    std::size_t nl = tail.find('\n', at);
    std::size_t next = nl == std::string_view::npos ? tail.size() : nl + 1;
    std::string_view line = tail.substr(at, next - at);
    at = next;
    std::size_t lead = 0;
    while (lead < line.size() && line[lead] == ' ') ++lead;
    if (lead < line.size() && line[lead] == '\t') return std::nullopt;
    bool blank = line.find_first_not_of(" \r\n") == std::string_view::npos;
    if (blank || delta == 0 || lead < old_content) {
      // Blank, or a lazy line that continues a paragraph without an indent.
      out += line;
    } else if (delta > 0) {
      out.append(static_cast<std::size_t>(delta), ' ');
      out += line;
    } else {
      out += line.substr(static_cast<std::size_t>(-delta));
    }
  }
  return out;
}

// A table whose cells changed, its rows, columns and alignments kept: the
// changed cells written into the lines of their rows, every other byte of
// the table kept (as typing in a cell does), in the order to try them: the
// cells keeping the bytes of their text that the edit did not touch, then
// written as the writer writes them. The patches count from the start of
// `range`, the table's source.
std::vector<TextPatch> table_cells_patches(std::string_view source, TextRange range, const BlockData& was,
                                           const BlockData& now) {
  const BlockType& a = was.block_type;
  const BlockType& b = now.block_type;
  if (a.kind != Kind::Table || b.kind != Kind::Table || a.alignments() != b.alignments() ||
      a.headers().size() != b.headers().size() || a.rows().size() != b.rows().size())
    return {};
  auto lines = table_source::table_lines(source, range, a.rows().size());
  if (!lines) return {};
  std::optional<std::size_t> first, last;
  // The ways to write each changed line, the writer's last.
  std::vector<std::vector<std::string>> written(a.rows().size() + 1);
  std::size_t tries = 0;
  for (std::size_t g = 0; g <= a.rows().size(); ++g) {
    const std::vector<std::string>& was_row = g == 0 ? a.headers() : a.rows()[g - 1];
    const std::vector<std::string>& now_row = g == 0 ? b.headers() : b.rows()[g - 1];
    if (was_row.size() != now_row.size()) return {};
    std::vector<table_source::CellEdit> changes;
    for (std::size_t c = 0; c < was_row.size(); ++c)
      if (was_row[c] != now_row[c]) changes.push_back({c, was_row[c], now_row[c]});
    if (changes.empty()) continue;
    TextRange at = lines->row(g);
    written[g] = table_source::lines_with_edited_cells(slice(source, at.start, at.end), changes);
    if (written[g].empty()) return {};
    tries = std::max(tries, written[g].size());
    if (!first) first = g;
    last = g;
  }
  if (!first) return {};
  // From the first changed line to the last, the lines between as they
  // stand; the n-th way of each changed line (its last, the writer's, once it
  // has no more: the last patch writes every changed line as the writer does).
  std::vector<TextPatch> out;
  out.reserve(tries);
  for (std::size_t n = 0; n < tries; ++n) {
    std::string text;
    for (std::size_t g = *first; g <= *last; ++g) {
      TextRange at = lines->row(g);
      if (!written[g].empty()) text += written[g][std::min(n, written[g].size() - 1)];
      else text += slice(source, at.start, at.end);
      if (g < *last) text += slice(source, at.end, lines->row(g + 1).start);
    }
    out.push_back(
        TextPatch{lines->row(*first).start - range.start, lines->row(*last).end - range.start, std::move(text)});
  }
  return out;
}

// Typing in indented code, as a patch of the bytes typed over (range
// holds the code's source from `range.start`, the start of its text): every
// line of the code keeps its lead as the source writes it (tabs among the
// indents stay tabs), and a line break typed starts its line behind the
// containers and the four columns of the code. Nothing when the bytes typed
// over do not stand as the code's text in the source.
std::optional<TextPatch> code_lines_patch(std::string_view source, TextRange range, const BlockData& p,
                                          const BlockData& n, std::string_view line_ending) {
  if (p.block_type.kind != Kind::CodeBlock || n.block_type.kind != Kind::CodeBlock) return std::nullopt;
  auto lead = code_lead(source, range.start, p.text);
  if (!lead) return std::nullopt;
  std::string_view pt = p.text, nt = n.text;
  const auto [a, z] = common_ends(pt, nt);
  // The source byte of text offset `t`: the lines of the text end their
  // source lines, the first from the start of the range.
  auto byte_of = [&](std::size_t t) -> std::optional<std::size_t> {
    const std::size_t line = pt.rfind('\n', t == 0 ? 0 : t - 1);
    const std::size_t from = t == 0 || line == std::string_view::npos ? 0 : line + 1;
    const std::size_t nth = static_cast<std::size_t>(std::count(pt.begin(), pt.begin() + from, '\n'));
    std::size_t ls = range.start;
    for (std::size_t k = 0; k < nth; ++k) {
      ls = source.find('\n', ls);
      if (ls == std::string_view::npos || ls >= range.end) return std::nullopt;
      ++ls;
    }
    std::size_t le = std::min(source.find('\n', ls), source.size());
    if (le > ls && source[le - 1] == '\r') --le;
    std::string_view shown = pt.substr(from, std::min(pt.find('\n', from), pt.size()) - from);
    if (nth == 0 && slice(source, ls, le) != shown) {
      // A first tab that the text holds in part, as spaces: only the text
      // after them stands in the source.
      std::string_view rest = slice(source, std::min(ls + 1, le), le);
      if (ls == le || source[ls] != '\t' || !shown.ends_with(rest) || t - from < shown.size() - rest.size())
        return std::nullopt;
    } else if (nth > 0 && !slice(source, ls, le).ends_with(shown)) {
      return std::nullopt;
    }
    const std::size_t at = le - shown.size() + (t - from);
    return at <= range.end ? std::optional(at) : std::nullopt;
  };
  auto s = byte_of(a), e = byte_of(pt.size() - z);
  if (!s || !e || *s > *e) return std::nullopt;
  const std::string bare(std::string_view(lead->prefix).substr(0, lead->prefix.find_last_not_of(" \t") + 1));
  std::string text;
  for (std::size_t i = a; i < nt.size() - z; ++i) {
    if (nt[i] == '\r') continue;
    if (nt[i] != '\n') {
      text += nt[i];
      continue;
    }
    text += line_ending;
    // The next line holds something: the containers and the code's indent.
    text += i + 1 < nt.size() && nt[i + 1] != '\n' ? lead->prefix + "    " : bare;
  }
  return TextPatch{*s - range.start, *e - range.start, std::move(text)};
}

// The patch, when it parses back to the edited blocks (the old blocks with
// block i read as `wanted`); otherwise nothing.
std::optional<SourceSplice> try_patch(std::string_view source, const ParsedDocument& doc, std::size_t i,
                                      const BlockData& wanted, TextRange range, const TextPatch& patch,
                                      ParseMode mode) {
  std::size_t s = range.start + patch.start, e = range.start + patch.end;
  if (!detail::is_char_boundary(source, s) || !detail::is_char_boundary(source, e)) return std::nullopt;
  // The patched text is written as the inline writer writes it; a reparse
  // decides whether it still means the edited block, otherwise the general
  // rewrite takes over.
  if (reads_back(source, doc, EditedText{source, {s, e}, patch.text}, range, i, i + 1, {&wanted, 1}, mode,
                 same_block) != RegionCheck::Same)
    return std::nullopt;
  SourceSplice edit;
  edit.text = patch.text;
  edit.replaced_block_ids = {doc.block_sources[i].id};
  edit.old_range = {s, e};
  edit.new_range = {s, s + patch.text.size()};
  return edit;
}

}  // namespace

namespace {

// The edited block, read back: equal, or equal but for trailing spaces and
// tabs that the reader drops.
bool reads_back_as(const BlockData& parsed, const BlockData& edited) {
  if (parsed == edited) return true;
  if (parsed.ranges.size() == edited.ranges.size() && parsed.ranges.size() > 1) {
    // The order in which the edited list holds its style ranges is not part
    // of what the source says.
    auto sorted = [](std::span<const StyleRange> ranges) {
      std::vector<StyleRange> v(ranges.begin(), ranges.end());
      std::stable_sort(v.begin(), v.end(), [](const StyleRange& a, const StyleRange& b) {
        if (a.range.start != b.range.start) return a.range.start < b.range.start;
        if (a.range.end != b.range.end) return a.range.end < b.range.end;
        return a.style.kind < b.style.kind;
      });
      return v;
    };
    BlockData a = parsed, b = edited;
    a.ranges = sorted(a.ranges);
    b.ranges = sorted(b.ranges);
    if (a == b) return true;
  }
  if (!(parsed.block_type == edited.block_type) || parsed.alignment != edited.alignment) return false;
  // Spaces typed at the end read back without their emphasis: emphasis
  // switched on for the next word writes no markers over them yet.
  if (!edited.text.starts_with(parsed.text)) return false;
  if ((!parsed.ranges.empty() || !edited.ranges.empty()) && written_ranges(parsed) != written_ranges(edited))
    return false;
  return edited.text.find_first_not_of(" \t", parsed.text.size()) == std::string::npos;
}

// The changed stretch: the old blocks p..old count - s are replaced by the
// new blocks p..new count - s.
struct Matching {
  std::size_t p = 0;
  std::size_t s = 0;
};

// The edited block list as far as a splice reads it: its size and its
// changed stretch, the new blocks p..p + stretch size.
struct NewBlocks {
  std::span<const BlockData> stretch;
  std::size_t p = 0;
  std::size_t total = 0;

  const BlockData& operator[](std::size_t k) const { return stretch[k - p]; }
  std::size_t size() const { return total; }
  bool empty() const { return total == 0; }
  std::span<const BlockData> subspan(std::size_t from, std::size_t n) const { return stretch.subspan(from - p, n); }
};

NewBlocks changed_stretch(std::span<const BlockData> blocks, Matching m) {
  return NewBlocks{blocks.subspan(m.p, blocks.size() - m.s - m.p), m.p, blocks.size()};
}

Matching match_blocks(std::span<const BlockData> old, std::span<const BlockData> blocks) {
  Matching m;
  while (m.p < old.size() && m.p < blocks.size() && old[m.p] == blocks[m.p]) ++m.p;
  std::size_t smax = std::min(old.size() - m.p, blocks.size() - m.p);
  while (m.s < smax && old[old.size() - 1 - m.s] == blocks[blocks.size() - 1 - m.s]) ++m.s;
  return m;
}

// Blank lines put around a block whose change of type moves it into or out
// of a list or quote, where the lines next to it would otherwise run on into
// it (a paragraph after an item, an item number that cannot start a list
// after a paragraph).
struct Separation {
  bool before = false;
  bool after = false;
  // An item made another block stays in its list as a further block of the
  // item before it, so that the blocks nested in it keep their list and item.
  bool joined = false;
  // Blocks that replace a nested item but do not stand in its list (a
  // paragraph, an item of a list further out) are written at the start of
  // its line, outside the items that hold it.
  bool outside = false;
  // New items set off their text as the writer does, one space after the
  // marker, rather than as the items of the list they join.
  bool writers_gaps = false;
};

std::expected<SourceSplice, SourceEditError> splice_unverified(std::string_view source, const ParsedDocument& doc,
                                                               const NewBlocks& blocks, ParseMode mode, Matching m,
                                                               bool& verified, bool& gaps_set,
                                                               Separation separation = {});

// Whether a block's change of type moves it into or out of a list or a quote
// of its own: an item made another block or the other way round, a bullet
// item made a numbered one or the other way round, a block made a quote.
bool changes_containers(const BlockType& was, const BlockType& is) {
  if (list_class(was) != list_class(is)) return true;
  if (was.kind == Kind::Blockquote && is.kind != Kind::Blockquote && !is.is_list_item()) return true;
  return was.kind != Kind::Blockquote && is.kind == Kind::Blockquote && !was.is_list_item();
}

// The blank line in front of an empty list item that is the first item
// nested in the item before it: written right after that item's text, the
// empty item would read as the underline of a heading, so moving it in
// puts a blank line there. It is needed only while the item is empty: once
// it takes the text of `now`, or is taken away (no `now`).
std::optional<TextRange> blank_before_empty_first_child(std::string_view source, const ParsedDocument& doc,
                                                        std::size_t p, const BlockData* now) {
  if (p == 0 || p >= doc.blocks.size() || p >= doc.block_sources.size()) return std::nullopt;
  const BlockData& was = doc.blocks[p];
  const BlockType& parent = doc.blocks[p - 1].block_type;
  if (!was.block_type.is_list_item() || !was.text.empty() || (now && now->text.empty()) ||
      (now && !(now->block_type == was.block_type)) || !parent.is_list_item() ||
      parent.indent + 1 != was.block_type.indent)
    return std::nullopt;
  // The item's line and the blank one hold the indent and the quote
  // markers of the containers alone.
  const std::size_t at = doc.block_sources[p].start;
  std::size_t ls = line_start(source, at);
  if (ls == 0 || slice(source, ls, at).find_first_not_of(" \t>") != std::string_view::npos) return std::nullopt;
  std::size_t bs = line_start(source, ls - 1);
  if (bs == 0 || slice(source, bs, ls).find_first_not_of(" \t\r\n>") != std::string_view::npos) return std::nullopt;
  // The line before the blank one is the text of the item before (whose
  // marker stands behind its own indent on its first line).
  std::size_t ps = line_start(source, bs - 1);
  const BlockSourceRange& before = doc.block_sources[p - 1];
  if (slice(source, ps, bs).find_first_not_of(" \t\r\n>") == std::string_view::npos || before.start >= bs ||
      before.end <= ps)
    return std::nullopt;
  // The blank line is the one put there only when no other blank line
  // stands in the list of the item before: in a list written loose it is
  // the author's. A long list is looked at around the item only: one
  // written loose has blank lines there too.
  const StructureNode* outer = nullptr;
  const StructureNode* inner = nullptr;
  std::span<const StructureNode> nodes = doc.structure;
  for (std::size_t depth = 0; depth < 64; ++depth) {
    const StructureNode* holder = detail::last_starting_by(nodes, at);
    if (!holder) break;
    const StructureNode& n = *holder;
    if (n.kind == StructureNode::Kind::Block || n.kind == StructureNode::Kind::RawHtml || at >= n.end) break;
    if (n.kind == StructureNode::Kind::List) {
      outer = inner;
      inner = &n;
    }
    nodes = n.children();
  }
  if (!outer || outer->end > source.size()) return std::nullopt;
  constexpr std::size_t kAround = 64 * 1024;
  const std::size_t from = line_start(source, std::max<std::size_t>(outer->start, bs > kAround ? bs - kAround : 0));
  const std::size_t to = std::min<std::size_t>(outer->end, ls + kAround);
  for (std::size_t line = from; line < to;) {
    const std::size_t next = std::min(source.find('\n', line), source.size() - 1) + 1;
    if (line != bs && next < outer->end &&
        slice(source, line, next).find_first_not_of(" \t\r\n>") == std::string_view::npos)
      return std::nullopt;
    line = next;
  }
  return TextRange{bs, ls};
}

// The numbered items at the end of the changed stretch that differ from
// the old ones in their number alone: a list counting on past items added
// or taken away before them. Blocks that did not change at all may stand
// among them and in front of them (the items nested in one of them, or in
// the item the change is in), never behind the last.
std::size_t renumbered_tail(const std::vector<BlockData>& old, const NewBlocks& blocks, Matching m) {
  std::size_t t = 0;
  bool counts = false;
  const std::size_t old_end = old.size() - m.s, new_end = blocks.size() - m.s;
  while (old_end - t > m.p && new_end - t > m.p) {
    const BlockData &was = old[old_end - 1 - t], &is = blocks[new_end - 1 - t];
    if (numbered_otherwise(was, is)) counts = true;
    else if (!counts || !(was == is)) break;
    ++t;
  }
  return t;
}

// `bytes` put after `out`'s own. A long stretch (the rest of a long list)
// is copied a part a thread side by side: most of the time goes to the
// kernel's filling of the new memory a page at a time, which each thread
// then does for its own part.
void append_side_by_side(std::string& out, std::string_view bytes) {
  constexpr std::size_t kLeast = std::size_t{4} << 20;
  const std::size_t base = out.size();
  // (The size asked for is returned, not the one handed in: this library
  // hands in the new capacity when the string grows.)
  out.resize_and_overwrite(base + bytes.size(), [&](char* p, std::size_t) {
    platform::base::in_parts(bytes.size(), platform::base::part_count(bytes.size(), kLeast),
                             [&](std::size_t, std::size_t from, std::size_t to) {
                               std::memcpy(p + base + from, bytes.data() + from, to - from);
                             });
    return base + bytes.size();
  });
}

// `done` (the splice of the stretch before a renumbered tail) carried on
// over the tail's blocks, old blocks from..from + count: each item's number
// is written as the list now counts where the source counted it and its
// digits keep their width (a wider number would move the item's further
// lines); the tail's bytes stay otherwise. Nothing when an item's source
// does not start with its number where the splice ends.
std::optional<SourceSplice> with_renumbered_tail(std::string_view source, const ParsedDocument& doc,
                                                 const NewBlocks& blocks, std::size_t from, std::size_t count,
                                                 std::size_t new_from, std::optional<SourceSplice> done) {
  SourceSplice e;
  std::size_t at = doc.block_sources[from].start;
  if (done) {
    e = std::move(*done);
    at = e.old_range.end;
  } else {
    e.old_range = {at, at};
  }
  // The tail's bytes are copied at once, as long as they were, up to the
  // last item's digits (which keep their width), and each item's digits
  // are written over them; the copy then ends where the last digits do.
  const std::size_t base = e.text.size(), start = at;
  const std::size_t last = count > 0 ? std::max<std::size_t>(doc.block_sources[from + count - 1].start, at) : at;
  append_side_by_side(e.text, slice(source, at, std::min(source.size(), last + 10)));
  e.replaced_block_ids.reserve(e.replaced_block_ids.size() + count);
  // An item that code, a quote or a heading opens has no block of its own
  // to number: its digits count on as those of the first item the tail
  // renumbers, when it stands in that item's list.
  std::optional<list_indent::FoundItem> counted_item;
  std::int64_t counted_was = 0, counted_now = 0;
  for (std::size_t k = 0; k < count && !counted_item; ++k)
    if (numbered_otherwise(doc.blocks[from + k], blocks[new_from + k])) {
      counted_item = list_indent::find_list_item(doc, from + k);
      if (counted_item && !counted_item->list) counted_item.reset();
      counted_was = static_cast<std::int64_t>(*doc.blocks[from + k].block_type.number);
      counted_now = static_cast<std::int64_t>(*blocks[new_from + k].block_type.number);
      if (!counted_item) break;
    }
  for (std::size_t k = 0; k < count; ++k) {
    std::size_t s = doc.block_sources[from + k].start;
    if (s < at) return std::nullopt;
    e.replaced_block_ids.push_back(doc.block_sources[from + k].id);
    std::int64_t numbered = 0, now = 0;
    if (numbered_otherwise(doc.blocks[from + k], blocks[new_from + k])) {
      numbered = static_cast<std::int64_t>(*doc.blocks[from + k].block_type.number);
      now = static_cast<std::int64_t>(*blocks[new_from + k].block_type.number);
    } else if (counted_item && !doc.blocks[from + k].block_type.is_list_item()) {
      const std::optional<list_indent::FoundItem> opened = list_indent::find_list_item(doc, from + k);
      const std::size_t marker = opened ? opened->item->start : 0;
      if (!opened || opened->list != counted_item->list || marker < at || marker >= s || source[marker] < '0' ||
          source[marker] > '9')
        continue;
      const std::int64_t apart = opened->item - counted_item->item;
      numbered = counted_was + apart;
      now = counted_now + apart;
      if (numbered < 0 || now < 0) continue;
      s = marker;
    } else {
      // A block between the items that did not change keeps its bytes.
      continue;
    }
    std::size_t d = s;
    while (d < source.size() && d - s < 9 && source[d] >= '0' && source[d] <= '9') ++d;
    if (d == s || d >= source.size() || (source[d] != '.' && source[d] != ')')) return std::nullopt;
    // Digits that did not count the list before (every item "1.") stay too.
    // (The digits are read as written: "007" did not count item 7.)
    std::uint64_t was = 0;
    for (std::size_t j = s; j < d; ++j) was = was * 10 + static_cast<std::uint64_t>(source[j] - '0');
    const bool counted = was == static_cast<std::uint64_t>(numbered) && (source[s] != '0' || d - s == 1);
    char number[24];
    const auto written = std::to_chars(number, number + sizeof number, static_cast<std::uint64_t>(now));
    if (counted && static_cast<std::size_t>(written.ptr - number) == d - s)
      std::copy(number, written.ptr, e.text.begin() + static_cast<std::ptrdiff_t>(base + (s - start)));
    at = d;
  }
  e.text.resize(base + (at - start));
  e.old_range.end = at;
  e.new_range = {e.old_range.start, e.old_range.start + e.text.size()};
  return e;
}

// Whether the items among old blocks from..from + count that `counted`
// takes are, in order, every item of one list from the first of them on: a
// block the blocks show beside the list (code, a quote, a heading) may stand
// in one of its items, and the list then goes on past it with items the
// count changes too.
template <class Counted>
bool tail_is_lists_rest(const ParsedDocument& doc, std::size_t from, std::size_t count, const Counted& counted) {
  if (count == 0 || from + count > doc.block_sources.size() || !counted(doc.blocks[from].block_type)) return false;
  const std::size_t at = doc.block_sources[from].start;
  // The innermost list with an item that starts where the first one does.
  const StructureNode* list = nullptr;
  std::span<const StructureNode> nodes = doc.structure;
  for (const StructureNode* n; (n = detail::last_starting_by(nodes, at)) && at < n->end; nodes = n->children()) {
    if (n->kind != StructureNode::Kind::List) continue;
    const StructureNode* item = detail::last_starting_by(n->children(), at);
    if (item && item->kind == StructureNode::Kind::ListItem && item->start == at) list = n;
  }
  if (!list) return false;
  const std::span<const StructureNode> items = list->children();
  const StructureNode* item = detail::last_starting_by(items, at);
  const StructureNode* const last = items.data() + items.size();
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t at = doc.block_sources[from + k].start;
    if (!counted(doc.blocks[from + k].block_type)) {
      // An item that code, a quote or a heading opens, numbered with them.
      if (item != last && item->start < at && !doc.blocks[from + k].block_type.is_list_item())
        if (const auto span = list_indent::item_block_span(*item); span && span->first == from + k) ++item;
      continue;
    }
    if (item == last || item->start != at) return false;
    ++item;
  }
  return item == last;
}

// Whether `change`, the splice of old blocks p..old_end as new blocks
// p..new_end, reads back on its own with the `tail` items after it taking
// the numbers the count gives them, as the new blocks number them: the
// text after it, whose items' digits alone are written anew (width for
// width), then reads as it did.
bool counts_on_alone(std::string_view source, const ParsedDocument& doc, const SourceSplice& change,
                     const NewBlocks& blocks, std::size_t p, std::size_t old_end, std::size_t new_end,
                     std::size_t tail, ParseMode mode) {
  if (new_end < p || new_end + tail > blocks.size() || old_end + tail > doc.blocks.size()) return false;
  LaterNumbers later;
  if (check_region_read_back(source, doc, EditedText{source, change.old_range, change.text}, change.old_range, p,
                             old_end, blocks.subspan(p, new_end - p), mode, reads_back_as, true,
                             &later) != RegionCheck::Same ||
      later.by == 0)
    return false;
  // (Each block of the tail is its old one, or that but for its number.)
  const auto counted = [&](const BlockType& t) { return t.indent == later.levels && t.number && t.is_list_item(); };
  for (std::size_t k = 0; k < tail; ++k) {
    const BlockType &was = doc.blocks[old_end + k].block_type, &is = blocks[new_end + k].block_type;
    if (counted(was) != counted(is) ||
        (counted(was) ? static_cast<std::int64_t>(*was.number) + later.by != static_cast<std::int64_t>(*is.number)
                      : was.number != is.number))
      return false;
  }
  // The list goes on no further than the tail.
  if (old_end + tail < doc.blocks.size() && counted(doc.blocks[old_end + tail].block_type)) return false;
  return tail_is_lists_rest(doc, old_end, tail, counted);
}

// Whether block `before` is an item, or stands in an item of the top-level
// list that holds block `at` as well (a list inside a quote is left alone:
// the blocks do not tell which lines the quote holds).
bool in_list_with(const ParsedDocument& doc, std::size_t before, std::size_t at) {
  if (doc.blocks[before].block_type.is_list_item()) return true;
  if (at >= doc.block_sources.size()) return false;
  const std::size_t from = doc.block_sources[before].start, to = doc.block_sources[at].start;
  auto starts_after = [](std::size_t x, const StructureNode& n) { return x < n.start; };
  auto root = std::upper_bound(doc.structure.begin(), doc.structure.end(), from, starts_after);
  if (root == doc.structure.begin()) return false;
  --root;
  return root->kind == StructureNode::Kind::List && from < root->end && to < root->end;
}

// What stands in front of the text at `at` on its line inside its quotes:
// the line's bytes up to its last quote marker and the space after it, and
// the columns of the blanks after them up to `at`; none when anything else
// (a list marker) stands there.
struct LineLead {
  std::string_view quotes;
  std::size_t columns = 0;
};

std::optional<LineLead> line_lead(std::string_view source, std::size_t at) {
  const std::size_t ls = line_start(source, at);
  std::string_view before = slice(source, ls, at);
  std::size_t q = before.rfind('>');
  q = q == std::string_view::npos ? 0 : q + 1 + (q + 1 < before.size() && before[q + 1] == ' ');
  if (before.substr(0, q).find_first_not_of(" >") != std::string_view::npos) return std::nullopt;
  LineLead lead{before.substr(0, q), 0};
  for (char c : before.substr(q)) {
    if (c == ' ') ++lead.columns;
    else if (c == '\t') lead.columns = lead.columns / 4 * 4 + 4;
    else return std::nullopt;
  }
  return lead;
}

// The first item nested in another joined to it (Backspace at its start),
// the items nested in it one level out, right under the joined item, in the
// place the joined one held: the join written as for any item, and the
// lines of those items as they stand, moved out by the columns from their
// markers to the joined item's marker, behind the markers of the quotes
// they stand in (blank lines, markers and the gaps after them kept).
// Nothing when the blocks do not change so, or a line of theirs is not
// indented that far.
std::optional<SourceSplice> lifted_join(std::string_view source, const ParsedDocument& doc, const NewBlocks& blocks,
                                        ParseMode mode, Matching m) {
  const auto& old = doc.blocks;
  const auto& srcs = doc.block_sources;
  const std::size_t p = m.p, old_end = old.size() - m.s, new_end = blocks.size() - m.s;
  if (old_end < p + 3 || new_end + 1 != old_end || old_end > srcs.size()) return std::nullopt;
  const BlockType& into = old[p].block_type;
  const BlockType& gone = old[p + 1].block_type;
  if (!into.is_list_item() || !gone.is_list_item() || gone.indent != into.indent + 1 ||
      blocks[p].block_type != into)
    return std::nullopt;
  for (std::size_t k = p + 1; k < new_end; ++k) {
    BlockData was = old[k + 1];
    if (!was.block_type.is_list_item() || was.block_type.indent <= gone.indent) return std::nullopt;
    --was.block_type.indent;
    if (!(blocks[k] == was)) return std::nullopt;
  }
  // The moved items are the whole of what the joined one held.
  const std::size_t lines_end = srcs[old_end - 1].end;
  if (srcs[p + 1].end > lines_end) return std::nullopt;
  const std::optional<LineLead> from = line_lead(source, srcs[p + 2].start);
  const std::optional<LineLead> to = line_lead(source, srcs[p + 1].start);
  if (!from || !to || from->quotes != to->quotes || from->columns <= to->columns) return std::nullopt;
  bool verified = false, gaps_set = false;
  auto join = splice_unverified(source, doc, NewBlocks{blocks.stretch.first(1), p, old.size() - 1}, mode,
                                Matching{p, old.size() - p - 2}, verified, gaps_set, Separation{});
  if (!join || join->old_range.end != line_start(source, srcs[p + 2].start)) return std::nullopt;
  // Each line behind the quotes' markers they stand in; a line of the
  // quotes' markers alone stays.
  const std::string_view quotes = to->quotes;
  std::string moved;
  for (std::size_t at = join->old_range.end; at < lines_end;) {
    const std::size_t next = std::min(source.find('\n', at), lines_end - 1) + 1;
    const std::string_view line = slice(source, at, next);
    at = next;
    if (line.find_first_not_of(" >\t\r\n") == std::string_view::npos) {
      moved += line;
      continue;
    }
    if (!line.starts_with(quotes)) return std::nullopt;
    auto out = list_indent::reindent_lines(line.substr(quotes.size()), from->columns, to->columns);
    if (!out) return std::nullopt;
    moved += quotes;
    moved += *out;
  }
  SourceSplice e = std::move(*join);
  e.text += moved;
  e.replaced_block_ids.clear();
  for (std::size_t k = p; k < old_end; ++k) e.replaced_block_ids.push_back(srcs[k].id);
  e.old_range.end = lines_end;
  e.new_range = {e.old_range.start, e.old_range.start + e.text.size()};
  return e;
}

// Where a splice over block `p`, a top-level block right after a top-level
// list, begins and ends so that the list before and the list after it, if
// any, read as one run of items: over the blank lines that parted it from a
// tight list before, and up to a tight list after that `joins` takes in.
struct ListJoin {
  std::size_t start = 0;               // at the block's line or the blank lines before it
  std::optional<std::size_t> end;      // the start of the tight list after, when the blank lines go
};
template <typename Joins>
std::optional<ListJoin> joined_around(std::string_view source, const ParsedDocument& doc, std::size_t p,
                                      Joins joins) {
  // The block is a root of its own, with a list right before it.
  const std::size_t at = doc.block_sources[p].start;
  const std::span<const StructureNode> roots = doc.structure;
  const StructureNode* found = detail::last_starting_by(roots, at);
  if (!found || found == roots.data() || line_start(source, at) != at) return std::nullopt;
  const StructureNode& own = *found;
  const StructureNode& before = *(found - 1);
  if (own.kind != StructureNode::Kind::Block || !own.index() || *own.index() != p || own.start != at ||
      before.kind != StructureNode::Kind::List)
    return std::nullopt;
  const StructureNode* next = found + 1 < roots.data() + roots.size() ? found + 1 : nullptr;
  const auto blank = [&](std::size_t from, std::size_t to) {
    return slice(source, from, to).find_first_not_of(" \t\r\n") == std::string_view::npos;
  };
  // (A list of one item is tight whatever parts it from the next.)
  const auto tight = [](const StructureNode& list) { return list.tight && list.children().size() > 1; };
  ListJoin join{at, std::nullopt};
  if (tight(before))
    while (join.start > before.start) {
      const std::size_t prev = line_start(source, join.start - 1);
      if (!blank(prev, join.start)) break;
      join.start = prev;
    }
  // A list of one item after a tight one goes on tight as well.
  if (next && next->kind == StructureNode::Kind::List && (tight(*next) || (next->tight && tight(before))) &&
      joins(before, *next) &&
      blank(own.end, next->start) && line_start(source, next->start) == next->start)
    join.end = next->start;
  return join;
}

// The join for block `p`, a top-level block right after a top-level list
// made an item of that list's kind: it joins that list and the list of its
// kind right after it, as the blocks show a single run of items; behind a
// tight list it follows the items before without the blank lines that
// parted it. None for other changes.
std::optional<ListJoin> list_join(std::string_view source, const ParsedDocument& doc, const NewBlocks& blocks,
                                  std::size_t p, bool single) {
  if (!single || p == 0 || p >= doc.blocks.size() || p >= doc.block_sources.size() ||
      list_class(doc.blocks[p].block_type) != 0)
    return std::nullopt;
  const BlockType& is = blocks[p].block_type;
  const char kind = list_class(is);
  const auto beside = [&](std::size_t k) {
    return k < doc.blocks.size() && list_class(doc.blocks[k].block_type) == kind &&
           doc.blocks[k].block_type.indent == is.indent;
  };
  if (kind == 0 || is.indent != 0 || !beside(p - 1)) return std::nullopt;
  return joined_around(source, doc, p,
                       [&](const StructureNode&, const StructureNode&) { return beside(p + 1); });
}

// The join for block `p`, a top-level block between two top-level lists of
// one marker, taken away (a paragraph typed after Return Return and deleted
// again, which leaves it empty, or restored by its review change): the items
// before and after it then show as one run, and the lists join as such,
// tight where they were. None for other changes.
std::optional<ListJoin> gap_join(std::string_view source, const ParsedDocument& doc, const NewBlocks& blocks,
                                 Matching m) {
  const std::size_t p = m.p;
  if (p == 0 || p + 1 >= doc.blocks.size() || p >= doc.block_sources.size() || doc.blocks.size() - m.s != p + 1 ||
      list_class(doc.blocks[p].block_type) != 0)
    return std::nullopt;
  if (blocks.size() - m.s != p) return std::nullopt;
  std::optional<ListJoin> join = joined_around(source, doc, p, [](const StructureNode& before, const StructureNode& next) {
    return before.marker == next.marker;
  });
  if (!join || !join->end) return std::nullopt;
  return join;
}

std::expected<SourceSplice, SourceEditError> splice_matched(std::string_view source, const ParsedDocument& doc,
                                                            const NewBlocks& all_blocks, ParseMode mode,
                                                            Matching all) {
  // Items that only count on are left out of the stretch that is written,
  // and their numbers are set after it.
  const std::size_t tail = renumbered_tail(doc.blocks, all_blocks, all);
  const Matching m{all.p, all.s + tail};
  const NewBlocks blocks{all_blocks.stretch.first(all_blocks.stretch.size() - tail), all_blocks.p, all_blocks.total};
  // A single block whose type change moves it into or out of a container
  // is tried as it is written first, then with blank lines around it.
  const std::size_t p = m.p;
  const bool single = doc.blocks.size() - m.s - p == 1 && blocks.size() - m.s - p == 1;
  const bool structural = single && changes_containers(doc.blocks[p].block_type, blocks[p].block_type);
  std::optional<std::expected<SourceSplice, SourceEditError>> first_refusal;
  // An item with blocks nested in it, made another block, can stay in its
  // list only as a further block of the item before it.
  const bool joinable = structural && list_class(doc.blocks[p].block_type) != 0 &&
                        list_class(blocks[p].block_type) == 0 && blocks[p].block_type.kind != Kind::Blockquote &&
                        p > 0 && p + 1 < doc.blocks.size() &&
                        doc.block_sources[p + 1].start < doc.block_sources[p].end;
  // An item emptied right after the text of the item that holds it would
  // read as that text's heading underline: it is tried behind a blank line.
  const bool emptied_item = single && doc.blocks[p].block_type.is_list_item() && !doc.blocks[p].text.empty() &&
                            blocks[p].text.empty() && blocks[p].block_type == doc.blocks[p].block_type;
  // Blocks that are no items put between the items of a list split it
  // (a paragraph typed where Return Return left the list, or after code
  // that is the last block of an item, or items and paragraphs pasted
  // there): they are tried behind blank lines as well. (The item after
  // them may open with code, a quote or a heading.)
  const bool splits_list = doc.blocks.size() - m.s == p && blocks.size() - m.s > p && p > 0 &&
                           p < doc.blocks.size() && in_list_with(doc, p - 1, p) &&
                           (doc.blocks[p].block_type.is_list_item() || list_indent::find_list_item(doc, p)) &&
                           [&] {
                             for (std::size_t k = p; k < blocks.size() - m.s; ++k)
                               if (!blocks[k].block_type.is_list_item()) return true;
                             return false;
                           }();
  // Items of a list further out added before a nested item take the items
  // nested after them, as the blocks are shown: the nested items follow the
  // new item, one level deeper.
  const bool adopts_nested = doc.blocks.size() - m.s == p && blocks.size() - m.s > p && p < doc.blocks.size() &&
                             doc.blocks[p].block_type.is_list_item() && [&] {
                               for (std::size_t k = p; k < blocks.size() - m.s; ++k)
                                 if (!blocks[k].block_type.is_list_item() ||
                                     blocks[k].block_type.indent >= doc.blocks[p].block_type.indent)
                                   return false;
                               return true;
                             }();
  // An item joined to the block before it (Backspace at its start) leaves
  // the blocks it held after its text (its further paragraphs, the items
  // nested in it) to the item or list they now follow, as the blocks show
  // them: at their own level, after the block it joined.
  const bool leaves_nested = doc.blocks.size() - m.s == p + 2 && blocks.size() - m.s == p + 1 &&
                             p + 2 < doc.blocks.size() && doc.blocks[p + 1].block_type.is_list_item() &&
                             doc.block_sources[p + 2].start >= doc.block_sources[p + 1].start &&
                             doc.block_sources[p + 2].start < doc.block_sources[p + 1].end &&
                             (!doc.blocks[p + 2].block_type.is_list_item() ||
                              doc.blocks[p + 2].block_type.indent > doc.blocks[p + 1].block_type.indent) &&
                             blocks[p].block_type == doc.blocks[p].block_type;
  const bool separable = structural || emptied_item || splits_list;
  // A top-level block made an item between two lists of that kind joins
  // them into one, as the blocks show a single run of items; behind a tight
  // list it follows the items before without the blank lines that parted it.
  const std::optional<ListJoin> join = list_join(source, doc, blocks, p, single);
  // A block taken from between two lists of one marker joins them likewise.
  const std::optional<ListJoin> gap = join ? std::nullopt : gap_join(source, doc, blocks, m);
  // Blocks in place of a nested item that do not belong to its list.
  const bool nested_item = p < doc.blocks.size() - m.s && blocks.size() - m.s > p && [&] {
    const BlockType& was = doc.blocks[p].block_type;
    const BlockType& is = blocks[p].block_type;
    return was.is_list_item() && was.indent > 0 && !(is.is_list_item() && is.indent >= was.indent);
  }();
  // An empty item given its text no longer needs the blank line in front of it.
  // So does an empty item taken away (with the items after it in its list
  // counting otherwise for that: the list keeps its start).
  const bool taken_alone = doc.blocks.size() - m.s - p == 1 && blocks.size() - m.s == p;
  auto tightened = [&](SourceSplice done) -> SourceSplice {
    auto blank = single        ? blank_before_empty_first_child(source, doc, p, &blocks[p])
                 : taken_alone ? blank_before_empty_first_child(source, doc, p, nullptr)
                               : std::nullopt;
    if (!blank || done.old_range.start < blank->end) return done;
    SourceSplice t = done;
    t.text = std::string(slice(source, blank->end, done.old_range.start)) + done.text;
    if (t.renumbered) t.renumbered->text_at += done.old_range.start - blank->end;
    t.old_range = {blank->start, done.old_range.end};
    t.new_range = {blank->start, blank->start + t.text.size()};
    // The blocks the splice replaced, the renumbered ones among them.
    const std::size_t end = single ? p + 1 : p + done.replaced_block_ids.size();
    if (!single && (end <= p || end > doc.blocks.size() || all_blocks.size() + (end - p) < doc.blocks.size()))
      return done;
    const std::span<const BlockData> replacement =
        single ? std::span<const BlockData>(&blocks[p], 1)
               : all_blocks.subspan(p, all_blocks.size() + (end - p) - doc.blocks.size());
    if (reads_back(source, doc, EditedText{source, t.old_range, t.text}, t.old_range, p, end, replacement, mode,
                   reads_back_as) != RegionCheck::Same)
      return done;
    return t;
  };
  // The items nested in a joined item moved out under the item it joins
  // keep their lines, moved out, when those read as the blocks; otherwise
  // they are written as any blocks are.
  if (std::optional<SourceSplice> lifted = lifted_join(source, doc, blocks, mode, m)) {
    const std::size_t core_old_end = doc.blocks.size() - m.s, core_new_end = blocks.size() - m.s;
    if (tail > 0) lifted = with_renumbered_tail(source, doc, all_blocks, core_old_end, tail, core_new_end, std::move(lifted));
    const std::size_t end = lifted ? p + lifted->replaced_block_ids.size() : 0;
    if (lifted && end <= doc.blocks.size() && all_blocks.size() + (end - p) >= doc.blocks.size() &&
        reads_back(source, doc, EditedText{source, lifted->old_range, lifted->text}, lifted->old_range, p, end,
                   all_blocks.subspan(p, all_blocks.size() + (end - p) - doc.blocks.size()), mode,
                   reads_back_as) == RegionCheck::Same)
      return std::move(*lifted);
  }
  // Items whose text the list's own gap after the marker cannot set off as
  // the blocks read are tried with the writer's.
  bool gaps_set = false;
  for (bool writers_gaps : {false, true})
  for (Separation separation : {Separation{}, Separation{true, false}, Separation{false, true}, Separation{true, true},
                                Separation{false, false, true}, Separation{false, false, false, true},
                                Separation{true, false, false, true}}) {
    if (writers_gaps && !gaps_set) break;
    separation.writers_gaps = writers_gaps;
    if (separation.outside ? !nested_item : !separable && (separation.before || separation.after)) continue;
    if (separation.joined && !joinable) continue;
    bool verified = false;
    std::expected<SourceSplice, SourceEditError> r;
    const std::size_t core_old_end = doc.blocks.size() - m.s, core_new_end = blocks.size() - m.s;
    const bool numbers_only = core_old_end == p && core_new_end == p;
    // The splice as the writer makes it, no blank lines put around it.
    const bool plain = !separation.before && !separation.after && !separation.joined && !separation.outside;
    if (numbers_only) {
      // Nothing but numbers changed.
      r = SourceSplice{};
      if (!plain) continue;
    } else {
      r = splice_unverified(source, doc, blocks, mode, m, verified, gaps_set, separation);
      if (!r) return r;
      if (join && plain &&
          r->old_range.start >= join->start && (!join->end || r->old_range.end <= *join->end)) {
        r->old_range.start = join->start;
        if (join->end) {
          r->text.erase(r->text.find_last_not_of("\r\n") + 1);
          r->text += document_line_ending(source, doc);
          r->old_range.end = *join->end;
        }
        r->new_range = {join->start, join->start + r->text.size()};
        verified = false;
      }
      if (gap && plain &&
          r->old_range.start >= gap->start && r->old_range.end <= *gap->end &&
          r->text.find_first_not_of(" \t\r\n") == std::string::npos) {
        r->old_range = {gap->start, *gap->end};
        r->text.clear();
        r->new_range = {gap->start, gap->start};
        verified = false;
      }
    }
    if (tail > 0) {
      // The change itself, read back on its own: the items after it are
      // told by the count, their bytes differing in their digits alone.
      std::optional<SourceSplice> change;
      if (!numbers_only && plain) change = *r;
      auto carried = with_renumbered_tail(source, doc, all_blocks, core_old_end, tail, core_new_end,
                                          numbers_only ? std::nullopt : std::optional(std::move(*r)));
      if (!carried) return fail(ErrKind::UnsafeMarkdown, core_old_end);
      r = std::move(*carried);
      verified = false;
      if (change && change->old_range.end <= r->old_range.end &&
          counts_on_alone(source, doc, *change, all_blocks, p, core_old_end, core_new_end, tail, mode)) {
        r->renumbered = SourceSplice::Renumbered{change->old_range.end, change->text.size()};
        return tightened(std::move(*r));
      }
    }
    if (verified) return tightened(std::move(*r));
    // The rewrite is accepted only when the new source reads back as the
    // edited blocks; anything else (neighbours merging, a writer form that
    // reads as another block kind) is refused and nothing changes.
    std::size_t end = p + r->replaced_block_ids.size();
    static const BlockData kEmptyDocument{};
    std::size_t at = std::min(p, all_blocks.empty() ? 0 : all_blocks.size() - 1);
    if (end > doc.blocks.size() || all_blocks.size() + (end - p) < doc.blocks.size())
      return fail(ErrKind::UnsafeMarkdown, at);
    std::span<const BlockData> replacement =
        all_blocks.empty() ? std::span<const BlockData>(&kEmptyDocument, 1)
                           : all_blocks.subspan(p, all_blocks.size() + (end - p) - doc.blocks.size());
    std::expected<SourceSplice, SourceEditError> verdict = r;
    switch (reads_back(source, doc, EditedText{source, r->old_range, r->text}, r->old_range, p, end, replacement,
                       mode, reads_back_as)) {
      case RegionCheck::Same: return tightened(std::move(*r));
      case RegionCheck::Moved:
        if (leaves_nested) return std::move(*r);
        verdict = std::unexpected(SourceEditError::of(ErrKind::UnsafeMarkdown, at));
        break;
      case RegionCheck::Parted:
        // The items after blocks that split their list go to a list of
        // their own, as the split asks, in the containers they stood in.
        if (splits_list || adopts_nested) return tightened(std::move(*r));
        verdict = std::unexpected(SourceEditError::of(ErrKind::UnsafeMarkdown, at));
        break;
      default: verdict = std::unexpected(SourceEditError::of(ErrKind::UnsafeMarkdown, at));
    }
    if (!first_refusal) first_refusal = std::move(verdict);
  }
  return std::move(*first_refusal);
}

}  // namespace

std::expected<SourceEdit, SourceEditError> splice_changed_blocks(std::string_view source, const ParsedDocument& doc,
                                                                 std::span<const BlockData> blocks, ParseMode mode) {
  Matching m = match_blocks(doc.blocks, blocks);
  auto r = splice_matched(source, doc, changed_stretch(blocks, m), mode, m);
  if (!r) return std::unexpected(r.error());
  return r->edit_of(source);
}

namespace {

// The lines of the blocks whose source is start..end, when they hold
// nothing else: only an indent or quote markers stand before the first block
// on its line, and only white space after the last one up to its line break.
// The range runs from the start of the first line to after that break; when
// a blank line (or the start of the text) stands before them, the blank
// lines after them go as well, so that one gap stays between the blocks
// around them.
std::optional<TextRange> whole_block_lines(std::string_view source, std::size_t start, std::size_t end) {
  auto blank = [](std::string_view line) { return line.find_first_not_of(" \t\r\n>") == std::string_view::npos; };
  const std::size_t ls = line_start(source, start);
  if (slice(source, ls, start).find_first_not_of(" \t>") != std::string_view::npos) return std::nullopt;
  const std::size_t text_end = start + trailing_white_start(slice(source, start, end));
  auto line_end_at = [&](std::size_t at) {
    const std::size_t nl = source.find('\n', at);
    return nl == std::string_view::npos ? source.size() : nl + 1;
  };
  std::size_t line_end = line_end_at(text_end);
  if (!blank(slice(source, text_end, line_end))) return std::nullopt;
  if (ls == 0 || blank(slice(source, line_start(source, ls - 1), ls))) {
    while (line_end < source.size() && line_end < end) line_end = line_end_at(line_end);
    for (std::size_t next = line_end_at(line_end); line_end < source.size() && blank(slice(source, line_end, next));
         next = line_end_at(next))
      line_end = next;
  }
  return TextRange{ls, line_end};
}

// What blocks p..old_end, deleted whole, take from the source (their
// changed range start..end) and what of it stays. Blocks with no block after
// them and only white space behind them take the gap before them as well,
// from the line break that ends the block before: the file keeps its own
// ending. Other blocks take their lines (whole_block_lines), so that the
// blocks around them keep the one gap that stood between them.
struct DroppedLines {
  TextRange range;
  std::string_view kept;
};
std::optional<DroppedLines> dropped_block_lines(std::string_view source, const ParsedDocument& doc, std::size_t p,
                                                std::size_t old_end, std::size_t start, std::size_t end) {
  auto white = [](std::string_view s, std::string_view also) {
    return s.find_first_not_of(std::string(" \t\r\n") + std::string(also)) == std::string_view::npos;
  };
  std::size_t text_end = start + trailing_white_start(slice(source, start, end));
  if (p > 0 && p <= doc.block_sources.size() && old_end == doc.blocks.size() && end <= source.size() &&
      white(source.substr(text_end), "")) {
    // The blanks left on the blocks' last line go with them (an empty
    // item's line ends in the space after its marker); its line break is
    // the file's ending, which stays.
    while (text_end < source.size() && (source[text_end] == ' ' || source[text_end] == '\t')) ++text_end;
    const std::size_t before = own_end(source, doc, p - 1);
    if (before <= start) {
      // The line of the block before keeps its bytes, up to its break.
      const std::size_t kept_text = trailing_white_start(source.substr(0, before));
      const std::size_t line_break = source.find_first_of("\r\n", kept_text);
      if (line_break != std::string_view::npos && line_break <= start && white(slice(source, line_break, start), ">"))
        return DroppedLines{{line_break, text_end}, {}};
    }
  }
  auto lines = whole_block_lines(source, start, end);
  if (!lines) return std::nullopt;
  return DroppedLines{{lines->start, std::max(end, lines->end)}, slice(source, std::min(lines->end, end), end)};
}

// Where new blocks inserted before old block p go when they do not stand in
// that block's containers: a block of its own before a quote or indented
// code goes in front of the line's quote markers and indent, and items of a
// list further out before a nested item in front of its indent, so that they
// read as the blocks shown above the next one, not as part of it.
std::size_t outside_next_block(std::string_view source, const ParsedDocument& doc, const NewBlocks& blocks,
                               std::size_t p, std::size_t new_end, std::size_t q) {
  if (p >= doc.blocks.size() || p >= doc.block_sources.size() || doc.block_sources[p].start != q || new_end <= p)
    return q;
  const std::size_t ls = line_start(source, q);
  std::string_view lead = slice(source, ls, q);
  if (lead.empty() || lead.find_first_not_of(" \t>") != std::string_view::npos) return q;
  // The block before ends on an earlier line.
  if (p > 0 && own_end(source, doc, p - 1) > ls) return q;
  const BlockType& next = doc.blocks[p].block_type;
  // Blocks of their own go in front of a whole top-level quote or code
  // block only, not between the blocks inside one.
  auto starts_before = [](const StructureNode& n, std::size_t at) { return n.start < at; };
  auto root = std::lower_bound(doc.structure.begin(), doc.structure.end(), ls, starts_before);
  const bool whole = next.kind == Kind::CodeBlock || (root != doc.structure.end() && root->start == ls);
  // Behind a quote's markers a block of its own would end the quote there
  // and take the rest of the line out of it: it goes in front of them, and
  // the quote goes on after it as a quote of its own.
  const bool quoted = lead.find('>') != std::string_view::npos;
  bool outside = true;
  for (std::size_t k = p; k < new_end && outside; ++k) {
    const BlockType& t = blocks[k].block_type;
    if (t.kind == Kind::Blockquote) outside = false;
    else if (t.is_list_item())
      outside = next.is_list_item() && t.indent < next.indent && !quoted;
    else outside = whole || quoted;
  }
  return outside ? ls : q;
}

// Where blocks inserted before old block p go when that block opens an
// item (code, a quote or a heading behind the item's marker on its line):
// in front of the marker, as blocks before that item, which behind it they
// would stand in. Blocks that are no items go in front of the line, before
// an item of a top-level or quoted list (they stand between its items
// outside the list and quote).
std::size_t before_item_marker(std::string_view source, const ParsedDocument& doc, const NewBlocks& blocks,
                               std::size_t p, std::size_t new_end, std::size_t q) {
  if (p >= doc.blocks.size() || p >= doc.block_sources.size() || doc.block_sources[p].start != q || new_end <= p ||
      doc.blocks[p].block_type.is_list_item())
    return q;
  bool items = true;
  for (std::size_t k = p; k < new_end; ++k) items = items && blocks[k].block_type.is_list_item();
  const std::size_t ls = line_start(source, q);
  // The block before ends on an earlier line.
  if (p > 0 && own_end(source, doc, p - 1) > ls) return q;
  const std::string_view lead = slice(source, ls, q);
  const std::size_t at = std::min(lead.find_first_not_of(" \t>"), lead.size());
  const std::optional<MarkerWidth> width = marker_width(lead.substr(at));
  if (!width || lead.substr(at + width->marker).find_first_not_of(" \t>") != std::string_view::npos) return q;
  if (items) return ls + at;
  // Behind a quote's markers they end the quote there, and it goes on after
  // them as a quote of its own (as in front of any block it holds).
  if (at > 0 && lead.substr(0, at).find('>') == std::string_view::npos) return q;
  return ls;
}

// The containers that new blocks (no items) inserted before old block p stay
// in, when the line of that block holds containers in front of it: the
// indent and markers in front of its text, or for indented code in front of
// the code's own indent. Quote paragraphs stay in all of them; other blocks
// only in the items outside the first quote, since every paragraph inside a
// quote is a quote paragraph (a paragraph between the items of a quote that
// stands in an item goes between two quotes of that item). None when the
// blocks stand in no container there, or the line holds anything else.
std::optional<std::string> kept_containers(std::string_view source, const ParsedDocument& doc,
                                           const NewBlocks& blocks, std::size_t p, std::size_t new_end,
                                           std::size_t q) {
  if (p >= doc.blocks.size() || p >= doc.block_sources.size() || doc.block_sources[p].start != q || new_end <= p)
    return std::nullopt;
  const std::size_t ls = line_start(source, q);
  // The block before ends on an earlier line.
  if (p > 0 && own_end(source, doc, p - 1) > ls) return std::nullopt;
  bool quoted = true;
  for (std::size_t k = p; k < new_end; ++k) {
    const BlockType& t = blocks[k].block_type;
    if (t.is_list_item()) return std::nullopt;
    quoted = quoted && t.kind == Kind::Blockquote;
  }
  std::string lead(slice(source, ls, q));
  if (doc.blocks[p].block_type.kind == Kind::CodeBlock) {
    auto code = code_lead(source, q, doc.blocks[p].text);
    if (!code) return std::nullopt;
    lead = std::move(code->prefix);
  }
  if (lead.find_first_not_of(" \t>") != std::string::npos) return std::nullopt;
  if (!quoted) lead.resize(std::min(lead.size(), lead.find('>')));
  if (lead.empty()) return std::nullopt;
  return lead;
}

std::expected<SourceSplice, SourceEditError> splice_unverified(std::string_view source, const ParsedDocument& doc,
                                                               const NewBlocks& blocks, ParseMode mode, Matching m,
                                                               bool& verified, bool& gaps_set, Separation separation) {
  const auto& old = doc.blocks;
  if (old.size() != doc.block_sources.size()) return fail(ErrKind::InconsistentRanges);
  // The matching is known before the checks only to spare the formula check
  // the lookup of unchanged formulas; the checks still come first.
  std::size_t p = m.p;
  std::size_t old_end = old.size() - m.s, new_end = blocks.size() - m.s;
  // The formula check and the alignment check in one pass: a formula
  // refusal anywhere comes before an alignment refusal.
  KnownFormulas known(old, std::span<const BlockData>(old.data() + p, old_end - p));
  std::optional<std::size_t> misaligned;
  // Blocks outside the changed stretch equal the blocks of the parse, whose
  // formulas and alignments the reader made: only the stretch is checked.
  for (std::size_t k = p; k < new_end; ++k) {
    if (!formulas_kept(blocks[k], true, known)) return fail(ErrKind::FormulaChanged, k);
    if (!misaligned && !alignment_storable(blocks[k], mode)) misaligned = k;
  }
  if (misaligned) return fail(ErrKind::AlignmentNotStorable, *misaligned);
  bool single = old_end - p == 1 && new_end - p == 1;
  if (single) {
    if (auto r = alignment_change(source, doc, p, old[p], blocks[p], mode)) return std::move(*r);
    if (auto r = fenced_code_change(source, doc, p, old[p], blocks[p], mode)) {
      // A diagram whose body the fence change cannot write is left to the
      // general rewrite below, as before.
      if (r->has_value() || old[p].block_type.kind != Kind::Mermaid) {
        verified = true;
        return std::move(*r);
      }
    }
  }
  // Items that stay items keep the quote they stand in: the writer writes
  // no quote's markers for them, the lines of the quote keep theirs.
  bool only_items = old_end > p;
  for (std::size_t k = p; k < old_end && only_items; ++k) only_items = old[k].block_type.is_list_item();
  for (std::size_t k = p; k < new_end && only_items; ++k) only_items = blocks[k].block_type.is_list_item();
  auto range = changed_source_range(source, doc, p, old_end, only_items);
  if (!range) return std::unexpected(range.error());
  if (single && (old[p].block_type.kind == Kind::Table || old[p].block_type.is_heading() ||
                 old[p].block_type.kind == Kind::Image) &&
      old[p].block_type.kind == blocks[p].block_type.kind) {
    // A table, heading or image that stays one keeps the containers around
    // it (a quote that holds only it): only its own source is rewritten.
    range = TextRange{doc.block_sources[p].start, doc.block_sources[p].end};
  }
  std::size_t start = range->start, end = range->end;
  const std::size_t whole_end = end;  // with the blocks nested in the last one
  // Blocks nested in the last replaced one stay as they are.
  if (old_end > p && old_end < old.size() && doc.block_sources[old_end].start < end)
    end = std::max(start, own_end(source, doc, old_end - 1));
  if (!detail::is_char_boundary(source, start) || !detail::is_char_boundary(source, end))
    return fail(ErrKind::OutsideCharBoundaries);
  if (single) {
    std::string_view bytes = slice(source, start, end);
    const BlockData& P = old[p];
    const BlockData& N = blocks[p];
    if (P.block_type.kind == Kind::CodeBlock) {
      const TextRange text_range{doc.block_sources[p].start, doc.block_sources[p].end};
      if (auto kept = code_lines_patch(source, text_range, P, N, document_line_ending(source, doc)))
        if (auto e = try_patch(source, doc, p, N, text_range, *kept, mode)) {
          verified = true;
          return std::move(*e);
        }
    }
    // Typing changes only the bytes typed over, when the block still reads
    // back as edited; the text around them keeps how the source writes it.
    if (std::optional<TextPatch> kept = kept_bytes_patch(bytes, P, N))
      if (auto e = try_patch(source, doc, p, N, *range, *kept, mode)) {
        verified = true;
        return std::move(*e);
      }
    for (const TextPatch& kept : kept_runs_patches(bytes, P, N))
      if (auto e = try_patch(source, doc, p, N, *range, kept, mode)) {
        verified = true;
        return std::move(*e);
      }
    std::optional<TextPatch> patch = in_block_patch(bytes, P, N);
    bool list_patch = false;
    if (!patch && P.block_type.is_list_item() && P.ranges.empty() && N.ranges.empty() && P.alignment == N.alignment) {
      patch = text_patch(bytes, P.text, N.text, false);
      list_patch = true;
    }
    if (!patch)
      for (const TextPatch& cells : table_cells_patches(source, {start, end}, P, N))
        if (auto e = try_patch(source, doc, p, N, *range, cells, mode)) {
          verified = true;
          return std::move(*e);
        }
    // A list item patch keeps the item's marker, so it stands only when the
    // item's type did not change.
    if (patch && (!list_patch || N.block_type == P.block_type)) {
      if (auto e = try_patch(source, doc, p, N, *range, *patch, mode)) {
        verified = true;
        return std::move(*e);
      }
    }
  }
  // Fidelity: every replaced block must be what the writer would write.
  bool both_code = single && old[p].block_type.kind == Kind::CodeBlock && blocks[p].block_type.kind == Kind::CodeBlock;
  if (!both_code) {
    // Titled and reference links are read with the document's own
    // definitions, not with definitions written for the block.
    const detail::DocumentDefinitions known(doc);
    std::optional<SourceEditError> failure;
    for (std::size_t i = p; i < old_end && !failure; ++i) {
      const BlockSourceRange& src = doc.block_sources[i];
      if (src.start == src.end) continue;
      if (old[i].block_type.kind == Kind::CodeBlock) {
        // Indented code that stands as writing it indented there again
        // gives, inside the containers of its line, holds nothing but its
        // text.
        if (auto lead = code_lead(source, src.start, old[i].text)) {
          std::string code;
          for (char c : slice(source, lead->first, src.end))
            if (c != '\r') code += c;
          // The further lines count in columns: a tab in their lead reads
          // as the blanks it stands for.
          if (blank_columns(without_trailing_breaks(std::move(code))) ==
              blank_columns(indented_code(old[i].text, *lead)))
            continue;
        }
      }
      const std::size_t own = own_end(source, doc, i);
      std::string_view bytes = slice(source, src.start, own);
      if (mode == kAlignedMode) bytes.remove_prefix(alignment::leading_alignment_comment_len(bytes));
      // The blank lines between an item's text and the blocks nested in it
      // (a loose list) are no part of the item's own form.
      if (own < src.end)
        if (std::size_t z = bytes.find_last_not_of(" \t\r\n"); z != std::string_view::npos)
          if (std::size_t nl = bytes.find('\n', z); nl != std::string_view::npos) bytes = bytes.substr(0, nl + 1);
      BlockData numbered;
      const BlockData* was = &old[i];
      if (auto n = source_item_number(bytes); n && was->block_type.number && *n != *was->block_type.number) {
        // An item's number counts only at the start of its list; the source's
        // own number is compared.
        numbered = *was;
        numbered.block_type.number = *n;
        was = &numbered;
      }
      std::string written =
          placed_blocks(std::span<const BlockData>(was, 1), source, src.start, !has_rich_link(old[i]), false, mode);
      std::string original(bytes);
      // Inside containers, both are read behind the containers' markers on
      // the block's first line, as their further lines hold them.
      std::size_t ls = line_start(source, src.start);
      const std::size_t first_break = original.find('\n');
      if (std::string_view lead = slice(source, ls, src.start);
          !lead.empty() && container_prefix(source, src.start) && first_break != std::string::npos &&
          first_break + 1 < original.size()) {
        original.insert(0, lead);
        written.insert(0, lead);
      }
      md::Options opts = old[i].block_type.kind == Kind::Table ? md::kExtended : md::kPlain;
      if (!renders_alike(original, written, opts, known))
        failure = SourceEditError::of(ErrKind::UnsafeMarkdown, i);  // its inline HTML, cells or source form
    }
    if (failure) {
      bool forgiven = false;
      if (single && old[p].block_type.kind == Kind::CodeBlock) {
        const BlockSourceRange& src = doc.block_sources[p];
        ParsedDocument alone = parse_markdown_with_mode(slice(source, src.start, src.end), kExtendedMode);
        forgiven = alone.blocks.size() == 1 && alone.blocks[0] == old[p];
      }
      if (!forgiven) {
        std::string written =
            placed_blocks(std::span<const BlockData>(old.data() + p, old_end - p), source, start, true, false, mode);
        forgiven = renders_alike(slice(source, start, end), written, md::kExtended, known);
      }
      if (!forgiven) return std::unexpected(*failure);
    }
  }
  // Source-only Markdown between two replaced blocks is kept byte for byte
  // between the same neighbours; when those neighbours do not stay one for
  // one, the edit is refused rather than dropping it.
  std::vector<std::size_t> keep_gaps;  // old block k: keep the gap after k
  // The regions come in source order, one after the other.
  const auto& regions = doc.source_only_regions;
  auto region_before = [](const SourceOnlyRegion& r, std::size_t at) { return r.start < at; };
  for (auto it = std::lower_bound(regions.begin(), regions.end(), start, region_before);
       it != regions.end() && it->start <= end; ++it) {
    const SourceOnlyRegion& r = *it;
    if (r.end > end) continue;
    // Quote markers in front of the first replaced block or after the last
    // one belong to the containers that the rewrite writes again.
    // So do those between replaced blocks that do not stay one for one (an
    // item joined to the quote paragraph before it): the blocks in their
    // place continue the quote's lines.
    bool outside_blocks = r.end <= doc.block_sources[p].start || r.start >= doc.block_sources[old_end - 1].end;
    if ((outside_blocks || old_end - p != new_end - p) &&
        slice(source, r.start, r.end).find_first_not_of(" \t\r\n>") == std::string_view::npos)
      continue;
    std::size_t k = p;
    while (k + 1 < old_end && doc.block_sources[k + 1].start < r.end) ++k;
    if (k + 1 >= old_end || r.start < doc.block_sources[k].end) return fail(ErrKind::AmbiguousRanges);
    // The marker of an item that the replaced block after it opens (code, a
    // quote or a heading behind it) goes with that block, which the blocks
    // in its place no longer show as an item of its own (one joined to the
    // block before): the rewrite writes their items' markers, and the read
    // back tells whether the items stand as shown.
    if (old_end - p != new_end - p && doc.block_sources[k + 1].start == r.end &&
        !doc.blocks[k + 1].block_type.is_list_item())
      if (const auto opened = list_indent::find_list_item(doc, k + 1); opened && opened->item->start >= r.start) {
        const std::string_view marks = slice(source, opened->item->start, r.end);
        const std::optional<MarkerWidth> width = marker_width(marks);
        if (slice(source, r.start, opened->item->start).find_first_not_of(" \t\r\n>") == std::string_view::npos &&
            width && marks.substr(width->marker).find_first_not_of(" \t>") == std::string_view::npos)
          continue;
      }
    if (old_end - p != new_end - p) return fail(ErrKind::AmbiguousRanges);
    if (keep_gaps.empty() || keep_gaps.back() != k) keep_gaps.push_back(k);
  }
  LineEnding le(source, doc);
  // Bullet items written keep the marker of the list they stand in, level
  // by level: that of the first replaced bullet item of their level, or of
  // the list before them that they continue. The blocks beside them (the
  // paragraph that a cut joined to an item, say) do not change that.
  auto bullet_marker_of_level = [&](std::uint64_t level) -> std::optional<char> {
    std::optional<std::size_t> ref;
    // (One that the blocks in its place no longer show as an item of that
    // level, a task made a paragraph, ends its list there.)
    const bool one_for_one = old_end - p == new_end - p;
    for (std::size_t k = p; k < old_end && !ref; ++k)
      if (is_bullet_like(old[k].block_type) && old[k].block_type.indent == level &&
          (!one_for_one || (blocks[k].block_type.is_list_item() && blocks[k].block_type.indent == level)))
        ref = k;
    // Otherwise, where the last of them goes on to an item of their level
    // on the next line, the list that item stands in.
    if (!ref && old_end > p && old_end < old.size() && new_end > p && is_bullet_like(old[old_end].block_type) &&
        old[old_end].block_type.indent == level && blocks[new_end - 1].block_type.is_list_item() &&
        blocks[new_end - 1].block_type.indent == level && doc.block_sources[old_end].start >= end) {
      // (From the line break that ends the stretch: no blank line between.)
      const std::size_t from = end > 0 && source[end - 1] == '\n' ? end - 1 : end;
      const std::string_view between = slice(source, from, doc.block_sources[old_end].start);
      if (std::count(between.begin(), between.end(), '\n') == 1 &&
          between.find_first_not_of(" \t\r\n>") == std::string_view::npos)
        ref = old_end;
    }
    // Otherwise the list they continue: the items before the stretch, back
    // to the first one of their level (through the items nested deeper).
    for (std::size_t k = p; !ref && k > 0 && old[k - 1].block_type.is_list_item(); --k) {
      const BlockType& t = old[k - 1].block_type;
      if (t.indent < level) break;
      if (t.indent > level) continue;
      if (is_bullet_like(t)) ref = k - 1;
      break;
    }
    // Or, for items added in front of its first item, the list they join.
    if (!ref && old_end == p && old_end < old.size() && is_bullet_like(old[old_end].block_type) &&
        old[old_end].block_type.indent == level)
      ref = old_end;
    if (!ref) return std::nullopt;
    return source_bullet_marker(source, doc.block_sources[*ref].start);
  };
  std::optional<char> marker;
  // Bullet items of several levels (items nested in a joined one moved out
  // under it): each new block's marker, its level's.
  std::vector<std::optional<char>> level_markers;
  {
    std::optional<std::uint64_t> indent;
    bool one_level = true;
    for (std::size_t k = p; k < new_end && one_level; ++k) {
      if (!is_bullet_like(blocks[k].block_type)) continue;
      one_level = !indent || *indent == blocks[k].block_type.indent;
      indent = blocks[k].block_type.indent;
    }
    if (indent && one_level) {
      marker = bullet_marker_of_level(*indent);
    } else if (indent) {
      std::vector<std::pair<std::uint64_t, std::optional<char>>> found;
      for (std::size_t k = p; k < new_end; ++k) {
        std::optional<char>& m = level_markers.emplace_back();
        if (!is_bullet_like(blocks[k].block_type)) continue;
        const std::uint64_t level = blocks[k].block_type.indent;
        auto it = std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.first == level; });
        if (it == found.end()) it = found.insert(found.end(), {level, bullet_marker_of_level(level)});
        m = it->second;
      }
    }
  }
  // Numbered items written at one level keep the delimiter of the list they
  // stand in, found the same way.
  bool parenthesised = false;
  {
    std::optional<std::uint64_t> level;
    bool same_level = true;
    for (std::size_t k = p; k < new_end && same_level; ++k) {
      if (list_class(blocks[k].block_type) != 'o') continue;
      same_level = !level || *level == blocks[k].block_type.indent;
      level = blocks[k].block_type.indent;
    }
    if (level && same_level) {
      std::optional<std::size_t> ref;
      for (std::size_t k = p; k < old_end && !ref; ++k)
        if (list_class(old[k].block_type) == 'o' && old[k].block_type.indent == *level) ref = k;
      for (std::size_t k = p; !ref && k > 0 && old[k - 1].block_type.is_list_item(); --k) {
        const BlockType& t = old[k - 1].block_type;
        if (t.indent < *level) break;
        if (t.indent > *level) continue;
        if (list_class(t) == 'o') ref = k - 1;
        break;
      }
      if (!ref && old_end == p && old_end < old.size() && list_class(old[old_end].block_type) == 'o' &&
          old[old_end].block_type.indent == *level)
        ref = old_end;
      parenthesised = ref && source_number_delimiter(source, doc.block_sources[*ref].start) == ')';
    }
  }
  // Items written at one level set their text off their markers as the
  // items of their list do (`-   item`), found the same way: the first of
  // those items whose text follows on its marker's line.
  std::optional<MarkerGap> gap;
  char gap_kind = 0;
  if (!separation.writers_gaps) {
    std::optional<std::uint64_t> level;
    bool same_level = true;
    for (std::size_t k = p; k < new_end && same_level; ++k) {
      const char kind = list_class(blocks[k].block_type);
      if (kind == 0) continue;
      same_level = (!level || (*level == blocks[k].block_type.indent && kind == gap_kind));
      level = blocks[k].block_type.indent;
      gap_kind = kind;
    }
    auto gap_of = [&](std::size_t k) {
      if (list_class(old[k].block_type) == gap_kind && old[k].block_type.indent == *level)
        gap = source_marker_gap(source, doc.block_sources[k].start);
    };
    if (level && same_level) {
      for (std::size_t k = p; k < old_end && !gap; ++k) gap_of(k);
      for (std::size_t k = p; !gap && k > 0 && old[k - 1].block_type.is_list_item(); --k) {
        const BlockType& t = old[k - 1].block_type;
        if (t.indent < *level) break;
        if (t.indent > *level) continue;
        gap_of(k - 1);
        break;
      }
      // Or the item after them, for items in front of the first item of
      // their level or in place of an empty one.
      if (!gap && old_end < old.size()) gap_of(old_end);
    }
    // The writer's gap is one space: nothing to set.
    if (gap && gap->blanks == " ") gap.reset();
    if (gap) gaps_set = true;
  }
  std::string text;
  if (both_code && keep_gaps.empty()) {
    // Written from where its lead says, or as the first line's text when
    // no lead was found.
    CodeLead lead{start, 4, start, container_prefix(source, start).value_or(std::string())};
    if (auto found = code_lead(source, doc.block_sources[p].start, old[p].text); found && found->first == start)
      lead = std::move(*found);
    text = indented_code(blocks[p].text, lead);
    le.convert(text, kPlainMode);
  } else if (keep_gaps.empty()) {
    // Blocks that replace blocks inside a quote or list item continue its
    // lines. Quote paragraphs in place of a quote paragraph, or of indented
    // code that stands in a quote, are paragraphs of that quote.
    const bool in_quote =
        old[p].block_type.kind == Kind::Blockquote || (single && old[p].block_type.kind == Kind::CodeBlock);
    // Indented code behind a tab that holds columns of the containers'
    // indent and of the code's: the blocks in its place stand at the
    // containers' column, written from that tab, its columns of the
    // containers as spaces.
    std::optional<CodeLead> tab_lead;
    if (single && old[p].block_type.kind == Kind::CodeBlock && start == doc.block_sources[p].start)
      if (auto lead = code_lead(source, start, old[p].text); lead && lead->tab) tab_lead = std::move(lead);
    if (tab_lead) {
      start = *tab_lead->tab;
      text = tab_lead->prefix.substr(container_prefix(source, start).value_or(std::string()).size()) +
             write_for_source(blocks.subspan(p, new_end - p), le, mode, source, start, in_quote,
                              std::string_view(tab_lead->prefix));
    } else {
      text = old_end > p ? write_for_source(blocks.subspan(p, new_end - p), le, mode, source, start, in_quote)
                         : write_for_source(blocks.subspan(p, new_end - p), le, mode);
      if (gap && !separation.joined && !separation.outside) {
        if (old_end == p) restore_marker_gaps(text, *gap, gap_kind, {});
        else if (auto prefix = container_prefix(source, start)) restore_marker_gaps(text, *gap, gap_kind, *prefix);
      }
    }
    if (separation.joined && old_end > p) {
      // The item's marker becomes blanks: its text stands at the column of
      // its content, behind a blank line that makes it a further block of
      // the item before it, and the blocks nested in it stay where they are.
      auto width = marker_width(source.substr(start));
      if (!width) return std::unexpected(SourceEditError::of(ErrKind::UnsafeMarkdown, p));
      const std::size_t at = start + width->content;
      auto prefix = container_prefix(source, at);
      if (!prefix) return std::unexpected(SourceEditError::of(ErrKind::UnsafeMarkdown, p));
      text = *prefix + write_for_source(blocks.subspan(p, 1), le, mode, source, at, false);
      std::size_t ls = line_start(source, start);
      start = ls;
      if (ls > 0) {
        std::size_t prev = line_start(source, ls - 1);
        if (slice(source, prev, ls).find_first_not_of(" \t\r\n>") != std::string_view::npos)
          text = std::string(std::string_view(*prefix).substr(0, prefix->find_last_not_of(" \t") + 1)) +
                 std::string(le.get()) + text;
      }
    }
    if (separation.outside && old_end > p) {
      std::size_t ls = line_start(source, start);
      if (slice(source, ls, start).find_first_not_of(' ') != std::string_view::npos)
        return std::unexpected(SourceEditError::of(ErrKind::UnsafeMarkdown, p));
      text = write_for_source(blocks.subspan(p, new_end - p), le, mode);
      start = ls;
    }
    const bool single_item_change = single && list_class(old[p].block_type) != 0 &&
                                    list_class(blocks[p].block_type) != 0 &&
                                    list_class(old[p].block_type) != list_class(blocks[p].block_type);
    if (single_item_change && end < whole_end) {
      // An item whose marker changes width takes the blocks nested in it
      // along: their lines move by as many columns.
      auto moved = nested_lines_moved(source, start, end, whole_end, text);
      if (!moved) return std::unexpected(SourceEditError::of(ErrKind::UnsafeMarkdown, p));
      // The line breaks after the item's own text, then the nested lines;
      // what follows them is added below, as for any block.
      std::string_view own = slice(source, start, end);
      text += own.substr(trailing_white_start(own));
      text += *moved;
      end = whole_end;
    }
    if (old_end > p && (separation.before || separation.after)) {
      // Blank lines inside the containers of the line, where the lines next
      // to the block are not blank already.
      if (auto prefix = container_prefix(source, start)) {
        auto blank = [](std::string_view line) { return line.find_first_not_of(" \t\r>") == std::string_view::npos; };
        std::size_t ls = line_start(source, start);
        if (separation.before && ls > 0) {
          std::size_t prev = line_start(source, ls - 1);
          if (!blank(slice(source, prev, ls - 1))) {
            // The blank line holds the containers' markers, an indent not:
            // the indent in front of the block moves to the line after it.
            std::string_view lead = slice(source, ls, start);
            if (lead.find_first_not_of(" \t") == std::string_view::npos) {
              text = std::string(le.get()) + std::string(lead) + text;
              start = ls;
            } else {
              text = std::string(le.get()) + *prefix + text;
            }
          }
        }
        std::size_t next_end = source.find('\n', end);
        if (separation.after && end < source.size()) {
          if (!blank(slice(source, end, next_end == std::string_view::npos ? source.size() : next_end))) {
            text += le.get();
            text += std::string_view(*prefix).substr(0, prefix->find_last_not_of(" \t") + 1);
          }
          // Items after a block that left their numbered list start a list
          // of their own: the first of them is written with its number.
          if (old_end < old.size() && list_class(old[p].block_type) == 'o' &&
              list_class(blocks[p].block_type) != 'o' && list_class(old[old_end].block_type) == 'o' &&
              old[old_end].block_type.number && doc.block_sources[old_end].start >= end) {
            std::size_t at = doc.block_sources[old_end].start;
            std::size_t digits = at;
            while (digits < source.size() && source[digits] >= '0' && source[digits] <= '9') ++digits;
            std::string number = std::to_string(*old[old_end].block_type.number);
            if (digits > at && digits - at <= 9 && slice(source, at, digits) != number &&
                slice(source, end, at).find_first_not_of(" \t\r\n>") == std::string_view::npos) {
              std::string_view before = slice(source, start, end);
              text += before.substr(trailing_white_start(before));
              text += slice(source, end, at);
              text += number;
              end = digits;
            }
          }
        }
      }
    }  } else {
    // A kept gap that ends in the quote markers of a quote paragraph after
    // it holds that paragraph's markers on its first line: the writer's are
    // left out there.
    std::size_t quoted = 0;
    auto put = [&](std::size_t from, std::size_t to) {
      std::string written = write_for_source(blocks.subspan(from, to - from), le, mode);
      std::size_t at = 0;
      if (quoted > 0 && blocks[from].block_type.kind == Kind::Blockquote) {
        for (std::size_t n = 0; n < quoted && at < written.size() && written[at] == '>'; ++n) {
          ++at;
          if (at < written.size() && written[at] == ' ') ++at;
        }
        if (std::count(written.begin(), written.begin() + at, '>') != static_cast<std::ptrdiff_t>(quoted)) at = 0;
      }
      text.append(written, at);
    };
    std::size_t from = p;
    for (std::size_t k : keep_gaps) {
      put(from, k + 1);
      std::string_view tail = slice(source, doc.block_sources[k].start, doc.block_sources[k].end);
      text += tail.substr(trailing_white_start(tail));
      const std::string_view gap = slice(source, doc.block_sources[k].end, doc.block_sources[k + 1].start);
      text += gap;
      const std::string_view last_line = gap.substr(gap.rfind('\n') + 1);
      quoted = last_line.find_first_not_of(" \t>") == std::string_view::npos
                   ? static_cast<std::size_t>(std::count(last_line.begin(), last_line.end(), '>'))
                   : 0;
      from = k + 1;
    }
    put(from, new_end);
  }
  // Items added after a nested or quoted item: what stands in front of its
  // marker, and the line break written after them.
  std::string item_lead, item_back, item_front;
  std::optional<DroppedLines> dropped_lines =
      new_end == p && old_end > p ? dropped_block_lines(source, doc, p, old_end, start, end) : std::nullopt;
  if (dropped_lines) {
    // Blocks deleted whole take their lines along, so that no blank or
    // indent-only line is left where they stood; what the range held after
    // the lines taken stays.
    text = std::string(dropped_lines->kept);
    start = dropped_lines->range.start;
    end = dropped_lines->range.end;
  } else if (old_end > p) {
    std::string_view old_text = slice(source, start, end);
    std::size_t ws = trailing_white_start(old_text);
    // Inside a quote, the lines of its markers alone after the text (the
    // blank lines of a loose list there) stay too.
    for (std::size_t from; ws > 0 && (from = line_start(old_text, ws - 1)) > 0;) {
      const std::string_view line = old_text.substr(from, ws - from);
      if (line.find('>') == std::string_view::npos || line.find_first_not_of(" \t>") != std::string_view::npos) break;
      ws = trailing_white_start(old_text.substr(0, from));
    }
    // An empty list item's line ends in the space after its marker: that
    // space belonged to the marker, which the new text writes again.
    if (old_end - p == 1 && old[p].block_type.is_list_item() && old[p].text.empty())
      while (ws < old_text.size() && (old_text[ws] == ' ' || old_text[ws] == '\t')) ++ws;
    text += old_text.substr(ws);
  } else if (auto kept = text.empty() ? std::nullopt : kept_containers(source, doc, blocks, p, new_end, start)) {
    // On lines of their own in front of the block's line, behind the
    // containers they stay in, with a blank line on either side: the text
    // of the block before would take them in as its lazy lines, and they
    // would take in the line after them.
    const std::size_t ls = line_start(source, start);
    const std::string bare(std::string_view(*kept).substr(0, kept->find_last_not_of(" \t") + 1));
    std::string front;
    if (ls > 0 && slice(source, line_start(source, ls - 1), ls).find_first_not_of(" \t\r\n>") != std::string_view::npos)
      front = bare + std::string(le.get());
    // Quote paragraphs there are written without quote markers of their own.
    text = front + *kept +
           write_for_source(blocks.subspan(p, new_end - p), le, mode, source, ls, true, std::string_view(*kept)) +
           std::string(le.get()) + bare + std::string(le.get());
    start = end = ls;
  } else if (!text.empty()) {
    std::size_t q = before_item_marker(source, doc, blocks, p, new_end,
                                       outside_next_block(source, doc, blocks, p, new_end, start));
    std::string two = std::string(le.get()) + std::string(le.get());
    std::string front, back;
    // Items added right after an item of a tight list, at the start of the
    // line after it, join that list as tight items: no blank line before them.
    // So do items of a list further out after the last item nested in one
    // of its items, when no deeper item follows for them to take in: they
    // stand behind that outer item's lead.
    bool tight_items = p > 0 && old[p - 1].block_type.is_list_item() && blocks[p].block_type.is_list_item();
    std::size_t lead_item = p - 1;
    if (tight_items) {
      const std::uint64_t level = blocks[p].block_type.indent;
      while (lead_item > 0 && old[lead_item].block_type.is_list_item() && old[lead_item].block_type.indent > level)
        --lead_item;
      if (lead_item != p - 1)
        tight_items = old[lead_item].block_type.is_list_item() &&
                      (p >= old.size() || !old[p].block_type.is_list_item() || old[p].block_type.indent <= level);
    }
    // (Items of the other kind, numbered after bullets or the other way
    // round, start a list of their own: they do not go on that one.)
    for (std::size_t k = p; k < new_end && tight_items; ++k)
      tight_items = blocks[k].block_type.is_list_item() &&
                    blocks[k].block_type.indent == old[lead_item].block_type.indent &&
                    list_class(blocks[k].block_type) == list_class(old[lead_item].block_type);
    if (tight_items) {
      // They go on the line after that item, before any blank line; only
      // white space and the quote markers of the lines stand between them.
      const std::size_t after = own_end(source, doc, p - 1);
      // An item that ends the text without a line break gets one in front
      // of the items, and they end the text as it ended, without one.
      const bool unended = after > 0 && after == source.size() && after == q && source[after - 1] != '\n' &&
                           source[after - 1] != '\r';
      tight_items = after > 0 && after <= q && (source[after - 1] == '\n' || unended) &&
                    slice(source, after, q).find_first_not_of(" \t\r\n>") == std::string_view::npos;
      if (tight_items) q = after;
      if (tight_items && unended) item_front = le.get();
      // They stand where that item's marker stands: behind the same
      // indent and quote markers, on every line.
      if (auto lead = container_prefix(source, doc.block_sources[lead_item].start); tight_items && lead)
        item_lead = std::move(*lead);
    }
    // Items added in front of an item of their own level that no item of
    // that level comes before (the first item of a list) join its list too:
    // on the lines before it, behind the same indent and quote markers.
    bool leading_items = !tight_items && p < old.size() && old[p].block_type.is_list_item() &&
                         q == doc.block_sources[p].start;
    for (std::size_t k = p; k < new_end && leading_items; ++k)
      leading_items = blocks[k].block_type.indent == old[p].block_type.indent &&
                      list_class(blocks[k].block_type) == list_class(old[p].block_type);
    if (leading_items) {
      const std::size_t ls = line_start(source, q);
      auto lead = container_prefix(source, q);
      leading_items = lead && slice(source, ls, q).find_first_not_of(" \t>") == std::string_view::npos;
      if (leading_items) {
        item_lead = std::move(*lead);
        q = ls;
        // An empty item as the first one nested in the item before, right
        // after that item's text, would read as the text's heading
        // underline: a blank line goes between (until the item gets text).
        const BlockType& parent = p > 0 ? old[p - 1].block_type : old[p].block_type;
        if (p > 0 && blocks[p].text.empty() && parent.is_list_item() && parent.indent < old[p].block_type.indent &&
            ls > 0 && slice(source, line_start(source, ls - 1), ls).find_first_not_of(" \t\r\n>") !=
                          std::string_view::npos)
          item_front = std::string(std::string_view(item_lead).substr(0, item_lead.find_last_not_of(" \t") + 1)) +
                       std::string(le.get());
      }
    }
    // Blocks that end with items of the kind and level of the item they
    // stand in front of, inside a tight list (paragraphs and items pasted
    // between its items), end on that list as tight items: the last of them
    // goes on to that item on the next line, as the items there did.
    bool tight_tail = !tight_items && !leading_items && p > 0 && p < old.size() && new_end > p &&
                      q == doc.block_sources[p].start && q == line_start(source, q) &&
                      blocks[new_end - 1].block_type.is_list_item() && old[p].block_type.is_list_item() &&
                      old[p - 1].block_type.is_list_item() &&
                      blocks[new_end - 1].block_type.indent == old[p].block_type.indent &&
                      list_class(blocks[new_end - 1].block_type) == list_class(old[p].block_type);
    if (tight_tail) {
      const std::size_t prev = line_start(source, q - 1);
      tight_tail = own_end(source, doc, p - 1) == q &&
                   slice(source, prev, q).find_first_not_of(" \t\r\n") != std::string_view::npos;
    }
    // Likewise, blocks that start with items of the kind and level of the
    // item before them, at the top level, go on its list first when that
    // list is tight: on the line after that item, before any blank line
    // (pasted between its items, or given back by a restore after it).
    bool tight_head = !tight_items && !leading_items && p > 0 && new_end > p &&
                      blocks[p].block_type.is_list_item() && old[p - 1].block_type.is_list_item() &&
                      blocks[p].block_type.indent == old[p - 1].block_type.indent &&
                      list_class(blocks[p].block_type) == list_class(old[p - 1].block_type);
    if (tight_head) {
      const std::size_t after = own_end(source, doc, p - 1);
      const std::optional<list_indent::FoundItem> before = list_indent::find_list_item(doc, p - 1);
      tight_head = before && before->list && before->list->tight && after > 0 && after <= q &&
                   source[after - 1] == '\n' && line_start(source, after) == after &&
                   line_start(source, doc.block_sources[p - 1].start) == line_start(source, before->item->start) &&
                   slice(source, line_start(source, doc.block_sources[p - 1].start), doc.block_sources[p - 1].start)
                           .find_first_not_of("-+*0123456789.) \t") == std::string_view::npos &&
                   slice(source, after, q).find_first_not_of(" \t\r\n") == std::string_view::npos;
      if (tight_head) q = after;
    }
    if (q > 0) {
      char c = source[q - 1];
      if (c == '\n' || c == '\r') {
        if (!source.substr(0, q).ends_with(two) && !tight_items && !tight_head) front = le.get();
      } else {
        front = tight_items ? std::string(le.get()) : two;
      }
    }
    if (q == source.size()) {
      // At the end, the new blocks end as the file did: with one line break
      // when it ended with one (or was empty), with none when it did not.
      if (q == 0 || source[q - 1] == '\n' || source[q - 1] == '\r') back = le.get();
    } else if (source[q] == '\n' || source[q] == '\r') {
      if (!source.substr(q).starts_with(two)) back = le.get();
    } else {
      back = tight_items || leading_items || tight_tail ? std::string(le.get()) : two;
    }
    if (item_lead.empty()) text = front + text + back;
    else item_back = std::move(back);
    start = end = q;
  }
  if (marker) restore_bullets(text, *marker, mode);
  else if (!level_markers.empty()) restore_bullets(text, level_markers, mode);
  if (parenthesised) restore_number_delimiters(text, mode);
  if (!item_lead.empty()) text = item_front + item_lead + continue_lines(text, item_lead) + item_back;
  SourceSplice e;
  for (std::size_t k = p; k < old_end; ++k) e.replaced_block_ids.push_back(doc.block_sources[k].id);
  e.old_range = {start, end};
  e.new_range = {start, start + text.size()};
  e.text = std::move(text);
  return e;
}

}  // namespace

SourceEditOutcome apply_block_edits(std::string_view source, std::span<const BlockData> blocks, ParseMode mode) {
  return apply_block_edits(source, parse_markdown_with_mode(source, mode), blocks, mode);
}

SourceEditOutcome apply_block_edits(std::string_view source, const ParsedDocument& doc,
                                    std::span<const BlockData> blocks, ParseMode mode) {
  return with_new_source(source, splice_block_edits(source, doc, blocks, ChangedBlocks{0, blocks.size()}, mode));
}

SourceEditOutcome with_new_source(std::string_view source, const SourceSpliceOutcome& outcome) {
  if (auto* e = std::get_if<SourceSplice>(&outcome)) return e->edit_of(source);
  if (auto* e = std::get_if<SourceEditError>(&outcome)) return *e;
  return NoChange{};
}

namespace {

// The splice of an edited list of `n` blocks whose blocks outside `changed`
// are `outside(k)` (the parse's) and whose blocks in it are `stretch`;
// `blocks`, when not empty, is the whole edited list.
template <class Outside>
SourceSpliceOutcome splice_edited_list(std::string_view source, const ParsedDocument& doc, std::size_t n,
                                       ChangedBlocks changed, std::span<const BlockData> stretch,
                                       std::span<const BlockData> blocks, const Outside& outside, ParseMode mode) {
  const auto& old = doc.blocks;
  // The edited list is blocks before `first`, then `stretch`, then blocks
  // from `end` on; blocks outside the stretch are the parse's.
  std::size_t first = changed.first, end = changed.end;
  std::vector<BlockData> whole_list;  // the edited list, when it is read whole
  if (first + (n - end) > 0 && old.size() < 2) {
    // A parse of one block may be the empty paragraph of an empty body,
    // which the dropping of empty paragraphs below takes along.
    whole_list.reserve(n);
    for (std::size_t k = 0; k < n; ++k)
      whole_list.push_back(k < first ? outside(k) : k < end ? stretch[k - first] : outside(k));
    stretch = whole_list;
    first = 0;
    end = n;
  }
  // Empty paragraphs next to real blocks are dropped (the source cannot
  // hold them) unless the parse has empty paragraphs of its own. A parse of
  // two or more blocks has no empty paragraph without source, so an empty
  // paragraph outside the stretch means the parse has one of its own.
  std::vector<BlockData> without_empty;
  if (n >= 2) {
    bool any_empty = false, any_real = first + (n - end) > 0;
    for (const BlockData& b : stretch) (is_empty_paragraph(b) ? any_empty : any_real) = true;
    if (any_empty && any_real) {
      if (!holds_sourced_empty_paragraph(doc)) {
        for (const BlockData& b : stretch)
          if (!is_empty_paragraph(b)) without_empty.push_back(b);
        stretch = without_empty;
      }
    }
  }
  const std::size_t after = n - end;  // blocks behind the stretch
  const std::size_t total = first + stretch.size() + after;
  auto edited = [&](std::size_t k) -> const BlockData& {
    if (k < first) return outside(k);
    if (k - first < stretch.size()) return stretch[k - first];
    return outside(k - first - stretch.size() + end);
  };
  // One pass over the pairs of the stretch decides "nothing to do" and, when
  // something changed, gives the matching of the splice.
  Matching m;
  if (total == old.size()) {
    bool same = true;
    std::optional<std::size_t> first_diff, last_diff;
    for (std::size_t k = first; k < first + stretch.size(); ++k) {
      const BlockData& b = stretch[k - first];
      if (old[k] == b) continue;
      if (!first_diff) first_diff = k;
      last_diff = k;
      if (same) same = typed_spaces(old[k], b, source, k < doc.block_sources.size() ? &doc.block_sources[k] : nullptr);
    }
    if (same) return NoChange{};
    m = Matching{*first_diff, old.size() - 1 - *last_diff};
  } else {
    m.p = first;
    while (m.p < old.size() && m.p < total && old[m.p] == edited(m.p)) ++m.p;
    std::size_t smax = std::min(old.size() - m.p, total - m.p);
    m.s = std::min(after, smax);
    while (m.s < smax && old[old.size() - 1 - m.s] == edited(total - 1 - m.s)) ++m.s;
  }
  // The new blocks of the splice, in one piece.
  std::size_t new_end = total - m.s;
  std::span<const BlockData> piece;
  std::vector<BlockData> joined;
  if (m.p >= first && new_end <= first + stretch.size()) {
    piece = stretch.subspan(m.p - first, new_end - m.p);
  } else if (!blocks.empty() && stretch.data() == blocks.data() + first) {
    piece = blocks.subspan(m.p, new_end - m.p);
  } else {
    for (std::size_t k = m.p; k < new_end; ++k) joined.push_back(edited(k));
    piece = joined;
  }
  auto r = splice_matched(source, doc, NewBlocks{piece, m.p, total}, mode, m);
  if (!r) return r.error();
  return std::move(*r);
}

}  // namespace

SourceSpliceOutcome splice_block_edits(std::string_view source, const ParsedDocument& doc,
                                       std::span<const BlockData> blocks, ChangedBlocks changed, ParseMode mode) {
  const std::size_t n = blocks.size();
  if (changed.first > changed.end || changed.end > n || n - (changed.end - changed.first) > doc.blocks.size())
    changed = ChangedBlocks{0, n};
  return splice_edited_list(source, doc, n, changed, blocks.subspan(changed.first, changed.end - changed.first),
                            blocks, [&](std::size_t k) -> const BlockData& { return blocks[k]; }, mode);
}

SourceSpliceOutcome splice_block_edits(std::string_view source, const ParsedDocument& doc, ChangedBlocks changed,
                                       std::span<const BlockData> stretch, ParseMode mode) {
  const std::size_t count = doc.blocks.size();
  if (changed.first > changed.end || changed.end > count) return fail(ErrKind::NoSafeRange).error();
  const std::size_t n = count - (changed.end - changed.first) + stretch.size();
  // Behind the stretch the edited list's blocks are the parse's from `changed.end` on.
  const std::size_t end = changed.first + stretch.size();
  return splice_edited_list(
      source, doc, n, ChangedBlocks{changed.first, end}, stretch, {},
      [&](std::size_t k) -> const BlockData& { return doc.blocks[k < changed.first ? k : k - end + changed.end]; },
      mode);
}

bool stands_in_quote(std::string_view source, std::size_t at) {
  if (at > source.size()) return false;
  auto prefix = container_prefix(source, at);
  return prefix && prefix->find('>') != std::string::npos;
}

std::expected<SourceEdit, SourceEditError> remove_block(std::string_view source, std::size_t n, ParseMode mode) {
  ParsedDocument doc = parse_markdown_with_mode(source, mode);
  if (n >= doc.blocks.size()) return fail(ErrKind::NoSafeRange, n);
  auto range = changed_source_range(source, doc, n, n + 1);
  if (!range) return std::unexpected(range.error());
  std::size_t s = range->start, e = range->end;
  if (!detail::is_char_boundary(source, s) || !detail::is_char_boundary(source, e))
    return fail(ErrKind::OutsideCharBoundaries);
  for (std::size_t k = 0; k < doc.block_sources.size(); ++k) {
    if (k == n) continue;
    const BlockSourceRange& r = doc.block_sources[k];
    if (r.start < e && r.end > s) return fail(ErrKind::AmbiguousRanges);
  }
  std::string_view old_text = slice(source, s, e);
  std::string_view repl = old_text.substr(trailing_white_start(old_text));
  // The block takes its lines and one gap along, as a deleted block does in
  // a splice; the only block of a document leaves its line break.
  if (doc.blocks.size() > 1)
    if (auto lines = dropped_block_lines(source, doc, n, n + 1, s, e)) {
      s = lines->range.start;
      e = lines->range.end;
      repl = lines->kept;
    }
  SourceEdit edit;
  edit.source.reserve(source.size() - (e - s) + repl.size());
  edit.source.append(source.substr(0, s)).append(repl).append(source.substr(e));
  bool ok = false;
  if (doc.blocks.size() == 1) {
    std::vector<BlockData> check = read_back_blocks(edit.source, mode);
    ok = check.size() == 1 && is_empty_paragraph(check[0]);
  } else {
    ok = reads_back(source, doc, EditedText{source, {s, e}, repl}, {s, e}, n, n + 1, {}, mode, same_block) ==
         RegionCheck::Same;
  }
  if (!ok) return fail(ErrKind::AmbiguousRanges);
  edit.replaced_block_ids = {doc.block_sources[n].id};
  edit.old_range = {s, e};
  edit.new_range = {s, s + repl.size()};
  return edit;
}

}  // namespace source_document
}  // namespace nuv_document
