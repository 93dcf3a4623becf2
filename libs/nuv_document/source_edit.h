// Changes to a Markdown source as values: the splice of edited blocks into the
// source, single-block patches, block removal and front-matter writing. Every
// function is pure; callers apply a returned SourceEdit through their own edit
// path, or show a refusal's text and change nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "nuv_document/block.h"
#include "nuv_document/lib.h"

namespace nuv_document {

struct SourceEdit {
  std::string source;
  std::vector<std::uint64_t> replaced_block_ids;
  TextRange old_range;
  TextRange new_range;
  bool operator==(const SourceEdit&) const = default;
};

struct SourceEditError {
  enum class Kind : std::uint8_t {
    InconsistentRanges,
    NoSafeRange,
    AmbiguousRanges,
    OutsideCharBoundaries,
    UnsafeMarkdown,
    AlignmentNotStorable,
    FormulaChanged,
  };
  Kind kind = Kind::InconsistentRanges;
  std::size_t block = 0;  // NoSafeRange, UnsafeMarkdown, AlignmentNotStorable, FormulaChanged

  static SourceEditError of(Kind kind, std::size_t block = 0);
  bool has_block() const;
  // The user-visible text of the refusal.
  std::string display() const;
  bool operator==(const SourceEditError& other) const {
    return kind == other.kind && (!has_block() || block == other.block);
  }
};

// The same change as the replacement of one stretch of the source, without
// the whole new source: `text` stands in place of `old_range` and covers
// `new_range` of the new source.
struct SourceSplice {
  std::string text;
  std::vector<std::uint64_t> replaced_block_ids;
  TextRange old_range;
  TextRange new_range;
  // Where, when set, `text` goes on with the old source's bytes from
  // `old_at` to old_range.end but for the digits of later items of a
  // numbered list, written width for width as the list now counts: those
  // bytes read as they did (the count numbers the items), so a follower of
  // the text may take them without reading them again.
  struct Renumbered {
    std::size_t old_at = 0;
    std::size_t text_at = 0;
    bool operator==(const Renumbered&) const = default;
  };
  std::optional<Renumbered> renumbered;
  bool operator==(const SourceSplice&) const = default;

  // The new source.
  std::string applied_to(std::string_view source) const;
  SourceEdit edit_of(std::string_view source) const;
};

// Nothing to do: the edited blocks already match the source.
struct NoChange {
  bool operator==(const NoChange&) const = default;
};

using SourceEditOutcome = std::variant<NoChange, SourceEdit, SourceEditError>;
using SourceSpliceOutcome = std::variant<NoChange, SourceSplice, SourceEditError>;

// The stretch of an edited block list that an editor changed: blocks
// first..end of the new list (end past the last). Every block before it is
// the parse's block at the same index, every block after it the parse's block
// at the same distance from the end.
struct ChangedBlocks {
  std::size_t first = 0;
  std::size_t end = 0;
};

namespace source_document {

// A paragraph with no text: the source holds none next to other blocks (an
// edited list's empty paragraphs are left out of its splice).
bool is_empty_paragraph(const BlockData& b);
// Whether block `i` of `doc` is an empty paragraph whose record holds source
// (none but a parse of one block has one otherwise).
bool sourced_empty_paragraph(const ParsedDocument& doc, std::size_t i);
// Whether any block of `doc` is, looked through when the parse has no note of it.
bool holds_sourced_empty_paragraph(const ParsedDocument& doc);

// A replacement inside the source bytes of one block.
struct TextPatch {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string text;
  bool operator==(const TextPatch&) const = default;
};

SourceEditOutcome apply_block_edits(std::string_view source, std::span<const BlockData> blocks, ParseMode mode);
// The same with the caller's parse of `source` in `mode` (kept whole, as for
// splice_changed_blocks): only the region around the change is parsed again.
SourceEditOutcome apply_block_edits(std::string_view source, const ParsedDocument& current,
                                    std::span<const BlockData> blocks, ParseMode mode);
// The same as a splice, for an editor that knows which blocks it changed:
// only the named stretch is compared with the parse, and the new source is
// not built. The result is that of apply_block_edits when the blocks outside
// `changed` are as it says; a stretch that does not fit the list counts as
// the whole list.
SourceSpliceOutcome splice_block_edits(std::string_view source, const ParsedDocument& current,
                                       std::span<const BlockData> blocks, ChangedBlocks changed, ParseMode mode);
// The same with the edited list given as the parse's blocks with those of
// `changed` replaced by `stretch`: the caller needs no list of its own.
SourceSpliceOutcome splice_block_edits(std::string_view source, const ParsedDocument& current, ChangedBlocks changed,
                                       std::span<const BlockData> stretch, ParseMode mode);
// The outcome of a splice with the new source built.
SourceEditOutcome with_new_source(std::string_view source, const SourceSpliceOutcome& outcome);
// `current` is parse_markdown_with_mode(source, mode), kept whole: the
// read-back checks rely on its blocks, ranges, structure and definitions.
std::expected<SourceEdit, SourceEditError> splice_changed_blocks(std::string_view source,
                                                                 const ParsedDocument& current,
                                                                 std::span<const BlockData> blocks, ParseMode mode);
// The source range of blocks first..end of `current`, with the containers
// that hold nothing else; a quote is left out of it when `quote_kept` (list
// items that stay items in it).
std::expected<TextRange, SourceEditError> changed_source_range(std::string_view source,
                                                               const ParsedDocument& current, std::size_t first,
                                                               std::size_t end, bool quote_kept = false);

// The lengths of the common start and, after it, the common end of two
// texts, in whole characters.
std::pair<std::size_t, std::size_t> common_ends(std::string_view old_text, std::string_view new_text);

// The edit of a block's text as the few bytes it changes, the rest of the
// block's source kept as written; nothing unless the old text stands in the
// source as it reads.
std::optional<TextPatch> kept_bytes_patch(std::string_view block_source, const BlockData& old_block,
                                          const BlockData& new_block);
// The same for a block whose text carries styles, escapes or character
// references: the text is found in order among the markup of its source, and
// the bytes typed over are placed between the bytes around them. Where the
// edit meets markup several places can be meant; they come in the order to
// try them (a read-back picks one). Empty when the text does not stand so.
std::vector<TextPatch> kept_runs_patches(std::string_view block_source, const BlockData& old_block,
                                         const BlockData& new_block);
std::optional<TextPatch> in_block_patch(std::string_view block_source, const BlockData& old_block,
                                        const BlockData& new_block);
std::optional<TextPatch> text_patch(std::string_view block_source, std::string_view old_text,
                                    std::string_view new_text, bool escape_single_line);
std::string escape_paragraph_text(std::string_view text);

std::expected<SourceEdit, SourceEditError> remove_block(std::string_view source, std::size_t n, ParseMode mode);

// Whether a block whose source starts at `at` stands in a quote: the
// containers written in front of it on its line hold a quote marker. A
// paragraph there is a quote paragraph.
bool stands_in_quote(std::string_view source, std::size_t at);

std::string replace_front_matter(std::string_view source, const FrontMatter& front_matter);
// The same as the bytes it changes: the front matter with its dashes (the
// byte-order mark before them, or that mark alone where the text has no
// front matter) and what replace_front_matter writes in their place, the
// text's line ending given (`line_ending`, as document_line_ending tells).
struct FrontMatterRewrite {
  TextRange replaced;
  std::string text;
};
FrontMatterRewrite front_matter_rewrite(std::string_view source, const FrontMatter& front_matter,
                                        std::string_view line_ending);
std::string write_front_matter_fields(const FrontMatter& front_matter, std::string_view line_ending);

// CR LF when the text holds that pair anywhere, LF otherwise.
std::string_view document_line_ending(std::string_view source);
// The same with the parse of `source`, whose note of CR LF is taken when it
// has one.
std::string_view document_line_ending(std::string_view source, const ParsedDocument& doc);

}  // namespace source_document
}  // namespace nuv_document
