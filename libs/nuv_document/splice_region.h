// The part of a Markdown source that an edit can affect: the stretch of whole
// top-level nodes around the changed bytes that parses alone exactly as it
// does inside the document, so that the read-back checks of the splice parse
// only that stretch instead of the whole new source.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_document/block.h"
#include "nuv_document/lib.h"

namespace nuv_document::source_document {

// A stretch of the current source, from the first line of the top-level node
// before the change (or the start of the body) to the end of the top-level
// node after it (or the end of the source). Its blocks are the old blocks
// first_block..end_block.
struct ReadBackRegion {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t first_block = 0;
  std::size_t end_block = 0;
  // The region starts after the start of the body: it is parsed behind one
  // blank line, so that nothing reads it as the start of a document.
  bool inner_start = false;
  // The top-level node that closes the region, when there is one; an edited
  // source is local only when this node still starts a top-level node at the
  // same place (moved by the length change).
  struct Closing {
    StructureNode::Kind kind = StructureNode::Kind::Block;
    std::size_t start = 0;
    std::size_t end = 0;
    // The region lies inside a top-level list or quote (or a quote or list
    // in a quote), from one of its children to another: the containers from
    // the top-level one down, each the last child of the one before; the
    // closing node is the last child of the innermost.
    struct Parents {
      std::array<StructureNode::Kind, 16> kinds{};
      std::size_t count = 0;
      bool empty() const { return count == 0; }
      std::size_t size() const { return count; }
      StructureNode::Kind operator[](std::size_t i) const { return kinds[i]; }
      void push_back(StructureNode::Kind k) { kinds[count++] = k; }
    } parents;
    // With `parents`: where the region's first child starts, and when the
    // innermost container is a list, whether it is tight. A list's
    // tightness decides how its items' paragraphs read, so the region's
    // list reads as the document's only when it holds the region's first
    // child to its last and is as tight, before the edit and after.
    std::size_t opening = 0;
    std::optional<bool> tight;
    // The document's list whose tightness `tight` tells (of the parse the
    // region was found in).
    const StructureNode* list = nullptr;
    // And its marker: a list parted in two stays the same list on either
    // side only with the same marker.
    std::optional<char> marker;
    // Or the closing node is the first child of the region's last top-level
    // node, a list or quote that starts here (`tight` and `marker` telling
    // the list's).
    std::optional<std::size_t> container_start;
    // Or no child closes the region: it ends where its one top-level list or
    // quote (`kind`, `start`, `end`) ends, which must end there read alone.
    bool container_end = false;
    // Or the region ends with a heading at the top level, before and after
    // the edit, and the closing node, which starts on the line after it, is
    // not read: no line after a heading's reads otherwise for it.
    bool after_heading = false;
  };
  std::optional<Closing> closing;
  // The region starts with the last child of a top-level list or quote
  // before the change, which the region's first top-level node must hold
  // alone, ending where the container ended.
  struct Opening {
    StructureNode::Kind container = StructureNode::Kind::List;
    StructureNode::Kind kind = StructureNode::Kind::ListItem;
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t container_end = 0;
    // Of a list, how tight it is and its marker: a block made an item after
    // it may join it to a list that closes the region, which then reads as
    // one list holding both (see `Closing::container_start`).
    std::optional<bool> tight;
    std::optional<char> marker;
  };
  std::optional<Opening> opening;
  std::size_t closing_line = 0;  // start of the closing node's first line
  // The region lies among the items of a list under this many items of
  // lists above it, its markers `list_column` columns in once the first
  // `list_strip` columns of its lines are taken off (see ListLinesAlone):
  // its lines read alone as a list of their own when every one with text is
  // indented as far, and its items' blocks then read that many levels less
  // deep.
  std::size_t list_levels = 0;
  std::size_t list_column = 0;
  std::size_t list_strip = 0;
  // The region starts with the first line of such a list right under its
  // item's text, which takes that line in unless it starts an item that
  // breaks into a paragraph (see breaks_into_paragraph).
  bool under_text = false;
};

// How far the search for the neighbouring nodes of a region goes (in nodes
// of one list, on either side of the change) before the whole source is
// read instead: no node further away is looked at.
inline constexpr std::size_t kNeighbourSearch = 256;

// The first and last block index under a structure node: nothing when a
// leaf under it has no block, or when it is raw HTML or an empty container.
struct BlockIndexSpan {
  std::size_t first = 0;
  std::size_t last = 0;
};
std::optional<BlockIndexSpan> node_block_span(const StructureNode& node);

// Whether the record of a footnote definition (the only records that reach
// over top-level nodes of their own) starts before source offset `at` and
// ends after it; none when the records of the footnote definitions are not
// all known (fewer than their labels, or out of the records' bounds).
std::optional<bool> footnote_reaches_over(const ParsedDocument& doc, std::size_t at);

// The region around `touched` (the old source bytes of the changed blocks),
// when the document allows one: nothing when block ranges are empty or
// overlap its edges, or when the region would be the whole body. Inside a
// top-level list or quote the region is the children of it around the
// change (items, the quote's paragraphs), so that its size does not grow
// with the list's or the quote's, unless `inside_containers` is false. The
// region does not account for definitions: its inline content can depend on
// the document's link reference and footnote definitions. Unless
// `after_heading` is false, a node on the line right after a heading closes
// the region unread (see `Closing::after_heading`).
std::optional<ReadBackRegion> read_back_region(std::string_view source, const ParsedDocument& doc, TextRange touched,
                                               bool inside_containers = true, bool after_heading = true);

// Whether a top-level node whose first line starts at `line` of `source`
// starts there as it would at the start of the body: that line is the
// body's first, or a blank line stands above it (text right above may take
// in a changed first line, as a paragraph takes a "-" under it for its
// underline).
bool starts_apart(std::string_view source, std::size_t line);

// Whether top-level node `n` of `doc` is a heading.
bool heading_root(const StructureNode& n, const ParsedDocument& doc);
// Whether the last of `roots`, the top-level nodes of `text` read alone
// with its `blocks`, is a heading that only line breaks follow up to `end`:
// a node starting there reads as it would at the start of the body, since
// no line after a heading's reads otherwise for it.
bool ends_with_heading(std::span<const StructureNode> roots, std::span<const BlockData> blocks, std::string_view text,
                       std::size_t end);

// Where the text after a top-level list or quote ending at `end` of `source`
// keeps it ended whatever its last child reads as: the rest of its last
// line is blank, blank lines follow, and then a line with text in its first
// column (which no item's indent reaches and no paragraph takes in after a
// blank line) starts there, or the source ends there. The blank lines
// between go with the container (an open fence in its last child takes them
// in). None when the text after it is otherwise.
std::optional<std::size_t> apart_end(std::string_view source, std::size_t end);

// The column of the first marker of `list`, a list under a list item, when
// its lines read alone as a list of their own: spaces alone, at most
// three, stand before it on its line. None otherwise.
std::optional<std::size_t> list_column_alone(std::string_view source, const StructureNode& list);

// How the lines of `list`, a list under list item `item`, read alone as a
// list of their own: with the first `strip` columns of every line taken off
// (see StrippedLines), the list's first marker then `column` columns in.
// Nothing is taken off the lines of a list whose first marker stands at
// most three columns in (list_column_alone); those of a list further in
// lose the columns up to the item's text, which the list's markers stand
// at most three columns beyond. None when other than spaces stand before
// the item's or the list's first marker on their lines.
struct ListLinesAlone {
  std::size_t strip = 0;
  std::size_t column = 0;
};
std::optional<ListLinesAlone> list_lines_alone(std::string_view source, const StructureNode& item,
                                               const StructureNode& list);

// Lines of a text with the first `strip` columns of each taken off, so that
// they read alone as they read under containers whose text stands that far
// in, and where an offset of the lines so read stands in the text. Every
// line that is not blank begins with `strip` spaces; a blank line loses
// those it begins with, up to `strip`. Made only so: a shorter line that is
// not blank (a lazy line, which reads otherwise alone) or a tab among the
// columns taken off gives none, as does a tab anywhere when `strip` is not
// a multiple of four (the columns a tab reaches would change).
// Whether `line` (from a line's start) starts a list item that breaks into
// a paragraph above it: a bullet, or the number 1, with text after it on
// its line. Any other line there is taken into the paragraph.
bool breaks_into_paragraph(std::string_view line);

class StrippedLines {
 public:
  static std::optional<StrippedLines> of(std::string_view text, std::size_t strip);

  const std::string& text() const { return text_; }
  // Where offset `at` of the stripped lines stands in the text. An offset at
  // the start of a stripped line stands after its indent when something
  // starts there (a node, a block, a definition), at the line's own start
  // when something ends there.
  std::size_t start_at(std::size_t at) const;
  std::size_t end_at(std::size_t at) const;
  // `parsed`, a parse of the stripped lines (and of what follows them
  // there, which stands after them in `text` too), with every offset put
  // back where it stands in `text`, the lines as they were: its nodes,
  // records (each record's id hashing its bytes there), link definitions
  // and source-only stretches. False when a raw HTML node reaches over the
  // start of a line, whose text would then differ.
  bool put_back(ParsedDocument& parsed, std::string_view text) const;

 private:
  std::size_t line_of(std::size_t at) const;
  std::string text_;
  std::vector<std::size_t> starts_;  // of each line, in text_
  std::vector<std::size_t> before_;  // bytes taken off the lines before each
  std::vector<std::size_t> taken_;   // bytes taken off each
};


// Whether every line of `text` that is not blank begins with `indent`
// spaces, and each of those four to `indent` + 3 columns in stands as far
// in as the text of the item above it: the lines of a list under list
// items read alone as they read there only so (a line short of it, lazy or
// not, may belong to the items or the lists around it; one less far in, a
// marker there read alone as a lazy line's text, starts an item there).
bool lines_indented(std::string_view text, std::size_t indent);

// The blocks of a list read alone that lies `levels` lists deep: the
// blocks of its items take the depth they have there.
void deepen_list_items(std::span<BlockData> blocks, std::size_t levels);

// The text a region of `text` (start..end) is parsed as, and where the
// region's first byte stands in it.
struct RegionText {
  std::string text;
  std::size_t lead = 0;
};
RegionText region_text(std::string_view text, std::size_t start, std::size_t end, bool inner_start);
// The same for the region's bytes alone.
RegionText region_text(std::string_view region, bool inner_start);

// A source with one stretch of it replaced, read without building the whole
// new text: offsets count in the new text.
struct EditedText {
  std::string_view source;
  TextRange replaced;     // in `source`
  std::string_view text;  // what stands there in the new text

  std::size_t size() const { return source.size() - (replaced.end - replaced.start) + text.size(); }
  char at(std::size_t i) const;
  // Appends the new text's bytes start..end.
  void append(std::string& out, std::size_t start, std::size_t end) const;
  std::string whole() const;
};

// Where the text after a list under list items ending at `end` of `source`
// with its last line, its markers at least `column` columns in, keeps it
// ended whatever its last item reads as (the list's lines read stripped as above, every one that is
// not blank `column` columns in at least): blank lines follow, then a line
// with text at most one column past `column` (which no item's text reaches
// and no paragraph takes in after a blank line), or, with no blank line, a
// bullet item's line that far in (which no paragraph takes in either) under
// a last line of the list that is not blank; or the source ends after blank
// lines. The blank lines go with the list (an open fence in its last item
// takes them in). None when the text after it is otherwise.
std::optional<std::size_t> held_apart_end(const EditedText& source, std::size_t end, std::size_t column);

// Where a block stands among the lists, list items and quotes: one letter
// for each container from the outermost ("Q" a quote, "I" an item, a list by
// its marker character), and how many of them it shares with the block before
// it in the list of places (none for the first). `found` is false for a block
// that no leaf of the tree points at (a footnote's paragraphs).
struct BlockPlace {
  std::string containers;
  std::size_t shared = 0;
  bool found = false;
  bool operator==(const BlockPlace&) const = default;
};
// The places of blocks first..end of a parse.
std::vector<BlockPlace> block_places(const ParsedDocument& doc, std::size_t first, std::size_t end);

// A block that left its place: its index in the new stretch, and whether it
// was only parted from the blocks before it. Parted: every block keeps its
// containers and shares with its neighbours as many as before, except the
// kept blocks on the two sides of the replaced ones, which share fewer (the
// new blocks stand outside a list or quote that held both sides, which is
// now two). Otherwise a block stands in other containers than before.
struct MovedBlock {
  std::size_t index = 0;
  bool parted = false;
};
// Whether blocks keep their places when the blocks first..end of `old`
// (places of a stretch of old blocks) are replaced by `replacement`, giving
// `now` (the places of the new stretch): every block outside the replaced
// ones keeps its containers and shares with the kept blocks around it as many
// as before; a replaced block of the same list kind keeps its containers. When
// not, the first block that moved (the first one parted only when no block
// moved otherwise).
std::optional<MovedBlock> moved_block(std::span<const BlockPlace> old, std::span<const BlockData> old_blocks,
                                      std::span<const BlockPlace> now, std::size_t first, std::size_t end,
                                      std::span<const BlockData> replacement);

enum class RegionCheck : std::uint8_t {
  Same,       // the new source parses to the wanted blocks
  Different,  // the region does not read back as wanted
  NotLocal,   // locality could not be shown: the whole new source must be read
  Moved,      // the blocks read back, but a block left its list, item or quote
  Parted,     // the blocks read back in their containers, but the list or quote
              // around the change is parted there (see MovedBlock)
};

// Whether `edited`, which is `source` with `replaced` swapped for
// `new_length` bytes, parses to the old blocks with old blocks first..end
// replaced by `replacement`. Only the region around `touched` (the source of
// the changed blocks) is parsed, with the document's definitions; the
// region's own link reference definitions must stay the same, and neither
// the old nor the new region may hold a footnote definition. `same` compares
// a parsed block with a wanted one.
using SameBlock = bool (*)(const BlockData& parsed, const BlockData& wanted);
RegionCheck check_region_read_back(std::string_view source, const ParsedDocument& doc, std::string_view edited,
                                   TextRange touched, TextRange replaced, std::size_t new_length,
                                   std::size_t first, std::size_t end, std::span<const BlockData> replacement,
                                   ParseMode mode, SameBlock same);
// How the items of a numbered list after a region number on after a change
// in it: those `levels` lists deep take their old numbers moved by `by`.
struct LaterNumbers {
  std::size_t levels = 0;
  std::int64_t by = 0;
};
// The same with the new source given as the old one with a stretch replaced.
// With `numbers_move`, the items of a numbered list after the region may
// number on otherwise than before (the caller takes their numbers from a
// parse of the new source); their blocks are the same but for that. With
// `later` as well, the region's own blocks after the replaced ones are
// wanted with the numbers the count gives them too, and `later` is told how
// the items after the change number on.
RegionCheck check_region_read_back(std::string_view source, const ParsedDocument& doc, const EditedText& edited,
                                   TextRange touched, std::size_t first, std::size_t end,
                                   std::span<const BlockData> replacement, ParseMode mode, SameBlock same,
                                   bool numbers_move = false, LaterNumbers* later = nullptr);

}  // namespace nuv_document::source_document
