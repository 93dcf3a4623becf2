// The library root of the document model: parsing Markdown into blocks,
// writing blocks back as Markdown, and the text services over blocks that
// other parts of the editor call. Everything here is a pure function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nuv_document/block.h"
#include "nuv_document/math_regions.h"

namespace nuv_document {

// ---- Parsing ---------------------------------------------------------------

// Parse modes: 0 plain CommonMark; 1 extended (tables, footnotes,
// strikethrough, task lists, math), Mermaid fences and bare web addresses as
// links; 2 as 1 and alignment comments applied.
using ParseMode = std::uint8_t;
inline constexpr ParseMode kPlainMode = 0;
inline constexpr ParseMode kExtendedMode = 1;
inline constexpr ParseMode kAlignedMode = 2;

ParsedDocument parse_markdown(std::string_view text, bool apply_alignment);
ParsedDocument parse_markdown_with_mode(std::string_view text, ParseMode mode);

namespace detail {
// parse_markdown_with_mode for a text that is a part of the document `whole`
// (parsed in the same mode): the text's link references resolve against the
// document's definitions first, as they do in the document.
ParsedDocument parse_part_of(std::string_view text, ParseMode mode, const ParsedDocument& whole);
}  // namespace detail

// The block pass over a body: the blocks and their body-relative ranges.
struct BlockPassResult {
  std::vector<BlockData> blocks;
  std::vector<TextRange> ranges;
};
BlockPassResult blocks_from_events(std::string_view body, ParseMode mode);

// The source ranges of the angle-bracket autolinks of a text (plain CommonMark).
std::vector<std::pair<std::size_t, std::size_t>> collect_commonmark_events(std::string_view text);

// The accepted formulas of a document body, offsets counted in the whole text.
std::vector<MathSpan> parse_body_for_export(std::string_view text, bool enabled);

// The optional front matter and the body after it.
struct FrontMatterSplit {
  std::optional<FrontMatter> front_matter;
  std::string_view body;
};
FrontMatterSplit split_front_matter(std::string_view text);

// ---- Inline runs ------------------------------------------------------------

struct InlineRunImage {
  std::string src;
  std::string title;
  std::string alt;
  bool operator==(const InlineRunImage&) const = default;
};

struct InlineRun {
  std::string text;
  std::optional<std::string> link;
  std::optional<std::string> link_title;
  std::optional<std::string> footnote;
  std::optional<InlineRunImage> image;
  bool bold = false;
  bool italic = false;
  bool code = false;
  bool strikethrough = false;
  bool hard_break = false;
  bool operator==(const InlineRun&) const = default;
};

std::vector<InlineRun> inline_runs(std::string_view text, std::span<const StyleRange> ranges);

// ---- Autolinks --------------------------------------------------------------

struct Autolink {
  std::string url;
  TextRange range;
  bool operator==(const Autolink&) const = default;
};

std::vector<Autolink> find_autolinks(std::string_view text);
// The same into `out`, whose memory a caller that looks at many texts keeps.
void find_autolinks(std::string_view text, std::vector<Autolink>& out);
// The offset just past an e-mail address that begins at `start`, if one does.
std::optional<std::size_t> match_email_address(std::string_view text, std::size_t start);

// ---- Inline markup markers ------------------------------------------------

std::string inline_markup_marker(const InlineStyle& style, std::string_view text, std::size_t start,
                                 std::size_t end, bool opening);
std::string link_destination_markup(std::string_view destination);

// ---- Footnotes and text functions -------------------------------------------

std::string normalize_label(std::string_view label);

struct FootnoteReferenceNumber {
  std::optional<std::uint64_t> number;
  std::optional<std::size_t> definition_block;
  std::string label;
  std::size_t block = 0;
  TextRange range;
  bool operator==(const FootnoteReferenceNumber&) const = default;
};
std::vector<FootnoteReferenceNumber> number_footnotes(std::span<const BlockData> blocks);

std::string plain_status_symbols(std::string_view text);
bool is_html_break_tag(std::string_view html);
std::string unescape_field(std::string_view value);
std::string escape_field(std::string_view text);

// The TeX between the delimiters of a Math range and its display flag.
struct MathSource {
  std::string_view tex;
  bool display = false;
  bool operator==(const MathSource&) const = default;
};
std::optional<MathSource> math_span_source(const StyleRange& range, std::string_view text);

// The text of a block as a reader sees it: without its raw inline HTML, and
// without the blanks that the HTML left at either end.
std::string visible_text(const BlockData& block);

// ---- Plain copies and block annotations -------------------------------------

std::string strip_alignment_comments(std::string_view source);
std::optional<BlockData> parse_block_annotation(std::string_view text);
std::string write_block_annotation(const BlockData& block);

// ---- Writers ------------------------------------------------------------------

std::string write_markdown(std::span<const BlockData> blocks, bool reference_definitions,
                           bool alignment_comments);
std::string blocks_to_markdown(std::span<const BlockData> blocks);
namespace detail {
// write_markdown; with `parent_items` false an item nested deeper than the
// items written before it is written as if they were there (for a stretch of
// blocks spliced into their containers).
// With `bare_addresses` false, links over web and e-mail addresses are
// written as links (for plain CommonMark, which does not link bare ones).
std::string write_markdown_blocks(std::span<const BlockData> blocks, bool reference_definitions,
                                  bool alignment_comments, bool parent_items, bool bare_addresses = true);
// Which of the emphasis ranges over `text` (by place in `ranges`) are written
// with "_" instead of "*": emphasis directly inside emphasis of the same kind,
// where the text around it lets an underscore open and close, takes the
// other marker character, as two runs of one character would read back as
// one run ("*" twice as "**"); a range with such a range directly inside
// that a letter touches takes it itself ("_a*b*_"). Paragraph text and table
// cells are written by this one rule.
std::vector<bool> emphasis_with_underscores(std::string_view text, std::span<const StyleRange> ranges);
// Whether the character `c` written right after `markers` closing markers
// (emphasis among them; `before` the character in front of them) is a letter
// or digit that would keep the last from closing, as a marker after
// punctuation or another marker closes only before a space or punctuation.
// Such a letter is written as a character reference.
bool letter_stops_closing_marker(char32_t before, std::size_t markers, char32_t c);
// Whether the character `c` written right before `markers` opening markers
// (emphasis among them; `after` the character after them) is a letter or
// digit that would keep the first from opening, as a marker before
// punctuation or another marker opens only after a space or punctuation.
// Such a letter is written as a character reference. Paragraph text and
// table cells are written by these two rules.
bool letter_stops_opening_marker(char32_t c, std::size_t markers, char32_t after);
// `c` as a decimal character reference ("&#98;").
void append_char_reference(std::string& out, char32_t c);
}  // namespace detail
std::string write_inline_text(std::string_view text, std::span<const StyleRange> ranges, bool is_paragraph);

std::string code_block_fence(std::string_view code);
std::string escape_table_cell(std::string_view cell);
std::vector<std::string> table_delimiter_cells(std::span<const BlockAlignment> alignments);

// write_markdown for blocks with the tree of their lists, list items and
// quotes (the `structure` of their parse): blocks inside a quote or item are
// written inside it, lists keep their marker characters and their tight or
// loose form, HTML blocks of the tree are written as they stand. Blocks that
// no node points at (footnote definitions) are written at their place in
// block order. Without a tree, the same as write_markdown.
std::string write_structured_markdown(std::span<const BlockData> blocks, std::span<const StructureNode> structure,
                                      bool reference_definitions, bool alignment_comments);
// The same for a document read in `mode`: in plain CommonMark (mode 0) a link
// over a web address is written as a link, not bare.
std::string write_structured_markdown(std::span<const BlockData> blocks, std::span<const StructureNode> structure,
                                      bool reference_definitions, bool alignment_comments, ParseMode mode);

std::string document_to_markdown(const FrontMatter& front_matter, std::span<const BlockData> blocks, bool rich);
// The same with the structure tree of the blocks (write_structured_markdown).
std::string document_to_markdown(const FrontMatter& front_matter, std::span<const BlockData> blocks,
                                 std::span<const StructureNode> structure, bool rich);
std::string format_revision_entry(const FrontMatterRevision& revision);

// ---- Document names ---------------------------------------------------------

bool is_native_document_path(std::string_view path);

// The word of an alignment: "left", "center", "right", "justify".
std::string_view alignment_word(BlockAlignment alignment);

}  // namespace nuv_document
