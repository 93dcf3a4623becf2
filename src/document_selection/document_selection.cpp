/*
 * Cuts the blocks under a selection out of a document, turns them into clipboard text, and builds
 * the replacement blocks for a paste. Copying runs from selected_blocks through block_piece to
 * text_of_blocks, which plans its cuts with text_pieces and may write the pieces on several
 * threads. Both pastes first settle the selection with clamp_ends; blocks then go through
 * splice_blocks_into_selection, and plain lines through blocks_from_lines. A paste leaves the
 * document's blocks as they are and only describes the change as a BlockReplacement, which the
 * caller has to apply.
 */
#include "document_selection/document_selection.h"

#include <algorithm>
#include <future>
#include <thread>
#include <utility>

#include "nuv_document/lib.h"
#include "nuv_document/table_inline.h"
#include "platform/unicode/unicode.h"

namespace document_selection {

namespace {

using Kind = nd::BlockType::Kind;

// A UTF-8 continuation byte has the form 10xxxxxx, which the mask reduces to 0x80. In "aé" (3
// bytes) the offsets 0, 1 and 3 pass and 2 does not. Offsets past the end pass too, so range
// checks are up to the caller.
bool is_boundary(std::string_view s, std::size_t i) {
  return i == 0 || i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

// The ranges of `ranges` that overlap from..to, cut to it and moved so that
// `from` lands at `at`; empty results dropped.
void append_clipped(std::vector<nd::StyleRange>& out, std::span<const nd::StyleRange> ranges, std::size_t from,
                    std::size_t to, std::size_t at) {
  for (const nd::StyleRange& r : ranges) {
    // A range 2..8 cut to 5..10 with `at` 3 gives s = 5 and e = 8, stored as 3..6. Since s is at
    // least `from`, the subtraction cannot wrap.
    const std::size_t s = std::max<std::size_t>(r.range.start, from), e = std::min<std::size_t>(r.range.end, to);
    if (s >= e) continue;
    out.push_back({{s - from + at, e - from + at}, r.style});
  }
}

// The selection ordered, with both ends inside the block list and their
// offsets clamped to the text and on character boundaries.
struct Ends {
  DocumentPosition start, end;
};
std::optional<Ends> clamp_ends(std::span<const nd::BlockData> blocks, const DocumentSelection& selection) {
  Ends e{selection.start(), selection.end()};
  if (e.start.block >= blocks.size() || e.end.block >= blocks.size()) return std::nullopt;
  const std::string_view a = blocks[e.start.block].text;
  const std::string_view b = blocks[e.end.block].text;
  // An offset past the text, say 12 in a block of 5 bytes, becomes the text's length. An offset
  // inside a character is not moved to a neighbour: it makes the whole call give nothing.
  e.start.offset = std::min(e.start.offset, a.size());
  e.end.offset = std::min(e.end.offset, b.size());
  if (!is_boundary(a, e.start.offset) || !is_boundary(b, e.end.offset)) return std::nullopt;
  return e;
}

// An empty line has no code points and so counts as blank.
bool is_blank(std::string_view line) {
  for (char32_t c : platform::unicode::to_code_points(line))
    if (!platform::unicode::is_white_space(c)) return false;
  return true;
}

std::string normalize_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both "\r\n" and a lone "\r" become one line feed: "a\r\nb\rc" gives "a\nb\nc". The result is
    // never longer than the input, so the reserved size is enough.
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

bool is_whole_block_kind(const nd::BlockType& type) {
  return type.kind == Kind::Mermaid || type.kind == Kind::HorizontalRule || type.kind == Kind::Image ||
         type.kind == Kind::Table;
}

std::optional<nd::BlockData> block_piece(const nd::BlockData& block, std::size_t start, std::size_t end) {
  // The size check must stand beside is_boundary, which accepts offsets past the end. With start
  // <= end <= size the length passed to substr cannot wrap.
  if (start > end || end > block.text.size() || !is_boundary(block.text, start) || !is_boundary(block.text, end))
    return std::nullopt;
  nd::BlockData out;
  out.block_type = block.block_type;
  out.alignment = block.alignment;
  out.text = block.text.substr(start, end - start);
  append_clipped(out.ranges.edit(), block.ranges, start, end, 0);
  return out;
}

std::optional<std::vector<nd::BlockData>> selected_blocks(const DocumentSelection& selection,
                                                          std::span<const nd::BlockData> blocks) {
  const DocumentPosition start = selection.start(), end = selection.end();
  if (start.block >= blocks.size() || end.block >= blocks.size()) return std::nullopt;
  std::vector<nd::BlockData> out;
  for (std::size_t i = start.block; i <= end.block; ++i) {
    const nd::BlockData& block = blocks[i];
    if (is_whole_block_kind(block.block_type)) {
      // The offsets are not looked at here, so even a caret on a table or a rule takes the block.
      out.push_back(block);
      continue;
    }
    const std::size_t len = block.text.size();
    std::size_t a = 0, b = len;
    if (i == start.block) a = std::min(len, start.offset);
    if (i == end.block) b = std::min(len, end.offset);
    // An empty block is kept, so blank paragraphs survive a copy. A block with text that the
    // selection only touches at its edge is left out: from offset 3 of "abc" to offset 0 of a
    // following "def" both blocks have a == b, and the call ends with nothing.
    if (!block.text.empty() && a >= b) continue;
    auto piece = block_piece(block, a, b);
    if (!piece) return std::nullopt;
    out.push_back(std::move(*piece));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

namespace {

bool has_reference(const nd::BlockData& b) {
  for (const nd::StyleRange& r : b.ranges)
    if (r.style.kind == nd::InlineStyle::Kind::RichLink || r.style.kind == nd::InlineStyle::Kind::InlineImage)
      if (r.style.reference()) return true;
  return false;
}

// A piece begins at a paragraph or heading: the writer carries nothing past
// such a block (no list or quote continues into it), so the pieces joined
// are the text written in one go. Blocks with reference-style links are
// written in one go (their definitions follow the last block).
constexpr std::size_t kPieceBlocks = 2048;

// No blocks at all also count as plain, which makes text_of_blocks give an empty string for them.
bool plain_paragraphs(std::span<const nd::BlockData> taken) {
  return std::ranges::all_of(
      taken, [](const nd::BlockData& b) { return b.block_type.kind == Kind::Paragraph && b.ranges.empty(); });
}

}  // namespace

TextPieces text_pieces(std::span<const nd::BlockData> taken, std::size_t parts) {
  TextPieces pieces;
  pieces.plain = plain_paragraphs(taken);
  // The cuts start with 0 and end with the number of blocks, so there is at least one piece even
  // when nothing else is added between them.
  pieces.cuts.push_back(0);
  const bool one_go = !pieces.plain && std::ranges::any_of(taken, has_reference);
  if (parts > 1 && taken.size() >= 2 * kPieceBlocks && !one_go) {
    // No step is shorter than kPieceBlocks. For 9000 blocks and 8 parts, 9000 / 8 + 1 = 1126 is
    // raised to 2048, which tries cuts at 2048, 4096, 6144 and 8192. For 20001 blocks the step is
    // 2501; without the + 1 it would be 2500 and a ninth piece of one block would follow.
    const std::size_t step = std::max(kPieceBlocks, taken.size() / parts + 1);
    for (std::size_t at = step; at < taken.size(); at += step) {
      // The search for the last cut may have run past `at`, so this one starts behind that cut and
      // the cuts keep rising. If a list fills blocks 2000 to 4999 and block 5000 is a paragraph,
      // the first search stops at 5000 and the next starts at 5001, not at 4096.
      std::size_t k = std::max(at, pieces.cuts.back() + 1);
      if (!pieces.plain)
        while (k < taken.size() && taken[k].block_type.kind != Kind::Paragraph && !taken[k].block_type.is_heading())
          ++k;
      // No paragraph or heading follows, so the remaining blocks stay in the last piece.
      if (k >= taken.size()) break;
      if (k > pieces.cuts.back()) pieces.cuts.push_back(k);
    }
  }
  pieces.cuts.push_back(taken.size());
  return pieces;
}

// `pieces` must come from text_pieces on the same `taken`, and k must be below pieces.count(),
// since cuts[k + 1] is read.
std::string text_piece(std::span<const nd::BlockData> taken, const TextPieces& pieces, std::size_t k) {
  const std::size_t from = pieces.cuts[k], to = pieces.cuts[k + 1];
  if (!pieces.plain) {
    // Two cuts mean one piece over all the blocks. Selections with reference links end up here,
    // because text_pieces does not cut them.
    if (pieces.cuts.size() == 2) return nd::blocks_to_markdown(taken);
    return nd::write_markdown(taken.subspan(from, to - from), false, false);
  }
  // Unstyled paragraphs, joined by line feeds (one in front of every piece
  // but the first).
  std::size_t size = 0;
  for (std::size_t i = from; i < to; ++i) size += taken[i].text.size() + 1;
  std::string text;
  text.reserve(size);
  for (std::size_t i = from; i < to; ++i) {
    // The index counts from the start of the selection, not of the piece. A piece that begins at
    // block 2048 therefore opens with its own line feed, and the pieces can be joined with nothing
    // between them.
    if (i > 0) text.push_back('\n');
    text += taken[i].text;
  }
  return text;
}

std::string text_of_blocks(std::span<const nd::BlockData> taken) {
  // Joined paragraphs are copied in one go; Markdown is written in pieces.
  const std::size_t parts = plain_paragraphs(taken) ? 1 : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  const TextPieces pieces = text_pieces(taken, parts);
  if (pieces.cuts.size() == 2) return text_piece(taken, pieces, 0);
  std::vector<std::future<std::string>> written;
  // The tasks read `pieces` by reference and the blocks through the span. `written` is declared
  // after `pieces` and so destroyed before it, and the destructor of a future from std::async
  // waits for its task. The references thus stay valid even when a get() below throws.
  for (std::size_t k = 0; k + 1 < pieces.cuts.size(); ++k)
    written.push_back(
        std::async(std::launch::async, [taken, &pieces, k] { return text_piece(taken, pieces, k); }));
  std::vector<std::string> done;
  std::size_t size = 0;
  // Results are collected in the order of k, whichever task finishes first, so the text does not
  // depend on timing.
  for (auto& f : written) size += done.emplace_back(f.get()).size();
  std::string out;
  out.reserve(size);
  for (const std::string& w : done) out += w;
  return out;
}

std::optional<std::string> selected_text(const DocumentSelection& selection, std::span<const nd::BlockData> blocks) {
  auto taken = selected_blocks(selection, blocks);
  if (!taken) return std::nullopt;
  return text_of_blocks(*taken);
}

// `start_block` and `end_block` are the blocks at start.block and end.block, and may be the same
// one. The result takes one of three forms: the later block kept as it is, one merged block, or
// head, inserted blocks and tail.
std::optional<BlockReplacement> splice_blocks_into_selection(DocumentPosition start, DocumentPosition end,
                                                             const nd::BlockData& start_block,
                                                             const nd::BlockData& end_block,
                                                             std::vector<nd::BlockData> inserted, bool merge) {
  // Only the lengths are checked, not character boundaries. The two pastes pass ends that
  // clamp_ends has accepted, or the very start or end of a block.
  if (start.offset > start_block.text.size() || end.offset > end_block.text.size()) return std::nullopt;
  const std::string_view prefix = std::string_view(start_block.text).substr(0, start.offset);
  const std::string_view suffix = std::string_view(end_block.text).substr(end.offset);
  BlockReplacement r;
  r.first = start.block;
  r.last = end.block;
  r.structured = true;
  // From the start of a block to the start of a later one, nothing put in
  // its place: the blocks in front go whole, and the later block stays as
  // it is (its kind, its text, what is attached to it).
  if (merge && start.offset == 0 && end.offset == 0 && end.block > start.block && inserted.size() == 1 &&
      inserted[0].block_type.kind == Kind::Paragraph && inserted[0].text.empty()) {
    r.blocks.push_back(end_block);
    // With a selection from block 2 to block 5, the kept block moves up to index 2, and the caret
    // goes to its start.
    r.caret_block = start.block;
    r.caret_offset = 0;
    return r;
  }
  if (merge && inserted.size() == 1 && inserted[0].block_type.kind == Kind::Paragraph) {
    const nd::BlockData& piece = inserted[0];
    nd::BlockData b;
    // The merged block keeps the kind and alignment of the start block: "X" pasted between "ab"
    // and "cd" of a heading gives the heading "abXcd". Of the end block only the text and styles
    // behind the selection remain.
    b.block_type = start_block.block_type;
    b.alignment = start_block.alignment;
    b.text.edit().reserve(prefix.size() + piece.text.size() + suffix.size());
    b.text.edit().append(prefix).append(piece.text).append(suffix);
    // The styles come from three texts, each moved to where its text now lies. With a prefix of 3
    // bytes and a piece of 4, a piece range 0..4 becomes 3..7, and a style that begins at
    // end.offset in the end block begins at 7. The caret goes to the same 7, right behind the
    // pasted text.
    append_clipped(b.ranges.edit(), start_block.ranges, 0, prefix.size(), 0);
    for (const nd::StyleRange& s : piece.ranges)
      b.ranges.edit().push_back({{s.range.start + prefix.size(), s.range.end + prefix.size()}, s.style});
    const std::size_t joined = prefix.size() + piece.text.size();
    append_clipped(b.ranges.edit(), end_block.ranges, end.offset, end_block.text.size(), joined);
    r.blocks.push_back(std::move(b));
    r.caret_block = start.block;
    r.caret_offset = joined;
    return r;
  }
  // The caret lines at the end read the block before the tail. With nothing inserted and no head,
  // before_tail would be 0 and that index would wrap.
  if (inserted.empty()) return std::nullopt;
  // A selection that starts at offset 0 leaves no head, and one that ends at the text's end leaves
  // no tail, so no empty blocks remain around the inserted ones.
  if (start.offset > 0) {
    nd::BlockData head;
    head.block_type = start_block.block_type;
    head.alignment = start_block.alignment;
    head.text = std::string(prefix);
    append_clipped(head.ranges.edit(), start_block.ranges, 0, prefix.size(), 0);
    r.blocks.push_back(std::move(head));
  }
  for (nd::BlockData& b : inserted) r.blocks.push_back(std::move(b));
  // Taken before the tail is added, so the caret lands at the end of the last inserted block. Two
  // blocks pasted in the middle of "abcd" give "ab", X, Y, "cd": before_tail is 3, and the caret
  // goes to block start + 2, which is Y.
  const std::size_t before_tail = r.blocks.size();
  if (end.offset < end_block.text.size()) {
    nd::BlockData tail;
    tail.block_type = end_block.block_type;
    tail.alignment = end_block.alignment;
    tail.text = std::string(suffix);
    append_clipped(tail.ranges.edit(), end_block.ranges, end.offset, end_block.text.size(), 0);
    r.blocks.push_back(std::move(tail));
  }
  r.caret_block = start.block + before_tail - 1;
  r.caret_offset = r.blocks[before_tail - 1].text.size();
  return r;
}

std::optional<BlockReplacement> paste_blocks(const BlockClipboard& clipboard, std::span<const nd::BlockData> blocks,
                                             const DocumentSelection& selection, bool in_cross_selection) {
  if (clipboard.blocks.empty()) return std::nullopt;
  auto ends = clamp_ends(blocks, selection);
  if (!ends) return std::nullopt;
  const nd::BlockData& first = blocks[ends->start.block];
  const nd::BlockData& last = blocks[ends->end.block];
  // A bare caret on such a block keeps it and puts the pasted blocks behind it. With an image at
  // block 4 and three pasted blocks, block 4 is replaced by four blocks and the caret goes to
  // block 4 + 3 = 7. Inside a selection across blocks the image is replaced instead.
  if (selection.anchor == selection.head && !in_cross_selection && is_whole_block_kind(first.block_type)) {
    BlockReplacement r;
    r.first = r.last = ends->start.block;
    r.blocks.reserve(clipboard.blocks.size() + 1);
    r.blocks.push_back(first);
    r.blocks.insert(r.blocks.end(), clipboard.blocks.begin(), clipboard.blocks.end());
    r.caret_block = ends->start.block + clipboard.blocks.size();
    r.caret_offset = clipboard.blocks.back().text.size();
    r.structured = true;
    return r;
  }
  // An end on a whole-block kind is widened to the entire block, so the splice leaves no head or
  // tail of it behind.
  DocumentPosition start{ends->start.block, is_whole_block_kind(first.block_type) ? 0 : ends->start.offset};
  DocumentPosition end{ends->end.block, is_whole_block_kind(last.block_type) ? last.text.size() : ends->end.offset};
  // Blocks that were copied whole stay blocks of their own; a record that is not marked whole may
  // merge into the text when it holds a single paragraph.
  return splice_blocks_into_selection(start, end, first, last, clipboard.blocks, !clipboard.whole_blocks);
}

std::vector<nd::BlockData> blocks_from_lines(std::span<const std::string> lines, const nd::BlockData& start_block) {
  std::vector<nd::BlockData> out;
  out.reserve(lines.size());
  const nd::BlockType& t = start_block.block_type;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    nd::BlockData b;
    // The first line takes the whole type, its number and tick included. Three lines pasted into
    // ordered item 3 become 3, 4 and 5, and an ordered item without a number counts from 1. A task
    // list without numbers stays without them.
    if (i == 0) b.block_type = t;
    else if (t.kind == Kind::BulletList) b.block_type = nd::BlockType::bullet_list(t.indent);
    else if (t.kind == Kind::OrderedList) b.block_type = nd::BlockType::ordered_list(t.indent, t.number.value_or(1) + i);
    else if (t.kind == Kind::TaskList)
      b.block_type = nd::BlockType::task_list(t.indent, t.number ? std::optional(*t.number + i) : std::nullopt, false);
    b.text = lines[i];
    b.alignment = start_block.alignment;
    out.push_back(std::move(b));
  }
  return out;
}

std::optional<BlockReplacement> paste_plain_text(std::span<const nd::BlockData> blocks,
                                                 const DocumentSelection& selection, std::string_view text) {
  auto ends = clamp_ends(blocks, selection);
  if (!ends) return std::nullopt;
  // An empty paste changes nothing (it would otherwise split the block).
  if (text.empty()) return std::nullopt;
  const std::string normalized = normalize_line_ends(text);
  const nd::BlockData& first = blocks[ends->start.block];
  const nd::BlockData& last = blocks[ends->end.block];

  std::vector<nd::BlockData> parsed = nd::table_inline::parse_cell(normalized);
  // Several paragraphs without styles are not structure: they take the line-by-line path below,
  // where each line becomes a block.
  const bool structured = std::ranges::any_of(parsed, [](const nd::BlockData& b) {
    return b.block_type.kind != Kind::Paragraph || !b.ranges.empty();
  });
  if (structured && parsed.size() == 1 && parsed[0].block_type.kind == Kind::Paragraph) {
    // A paragraph flows into the text around the caret: the spaces the
    // pasted text begins and ends with, which its reading drops, stay.
    const std::string_view pasted = normalized;
    // For " **b** " the lead is 1 and the trail is one space; the parsed "b" with range 0..1
    // becomes " b " with range 1..2. When the text holds nothing but spaces and tabs, lead equals
    // its size and nothing is added.
    const std::size_t lead = std::min(pasted.find_first_not_of(" \t"), pasted.size());
    const std::size_t back = pasted.find_last_not_of(" \t");
    const std::string_view trail = back == std::string_view::npos ? std::string_view() : pasted.substr(back + 1);
    nd::BlockData& b = parsed[0];
    if (lead > 0 && lead < pasted.size()) {
      b.text.edit().insert(0, pasted.substr(0, lead));
      for (nd::StyleRange& r : b.ranges.edit()) r.range = {r.range.start + lead, r.range.end + lead};
    }
    if (!trail.empty()) b.text.edit().append(trail);
  }
  if (structured) return splice_blocks_into_selection(ends->start, ends->end, first, last, std::move(parsed), true);

  // The views point into `normalized`, which must stay unchanged while they are used. At least one
  // entry is added, so front() and back() below are valid.
  std::vector<std::string_view> split;
  for (std::size_t at = 0;;) {
    const std::size_t nl = normalized.find('\n', at);
    split.push_back(std::string_view(normalized).substr(at, nl == std::string::npos ? std::string::npos : nl - at));
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  std::vector<std::string> lines;
  // Blank lines between others are dropped, but a blank line at either end becomes an empty block,
  // so the paste still breaks the block there. "a\n\nb\n" splits into "a", "", "b", "" and gives
  // the lines "a", "b" and "".
  if (is_blank(split.front())) lines.emplace_back();
  for (std::string_view line : split)
    if (!is_blank(line)) lines.emplace_back(line);
  if (is_blank(split.back())) lines.emplace_back();
  if (lines.empty()) return std::nullopt;

  BlockReplacement r;
  r.blocks = blocks_from_lines(lines, first);
  // With one line, head and tail are the same block, so the prefix goes in before `length` is
  // taken. "X" pasted between "ab" and "cd" gives "abX", length 3, then "abXcd" with the caret at
  // 3. The lines "X" and "Y" give "abX" and "Ycd", with the caret behind the Y.
  nd::BlockData& head = r.blocks.front();
  const std::string_view prefix = std::string_view(first.text).substr(0, ends->start.offset);
  head.text.edit().insert(0, prefix);
  append_clipped(head.ranges.edit(), first.ranges, 0, prefix.size(), 0);
  nd::BlockData& tail = r.blocks.back();
  const std::size_t length = tail.text.size();
  tail.text.edit().append(std::string_view(last.text).substr(ends->end.offset));
  append_clipped(tail.ranges.edit(), last.ranges, ends->end.offset, last.text.size(), length);
  r.first = ends->start.block;
  r.last = ends->end.block;
  r.caret_block = ends->start.block + r.blocks.size() - 1;
  r.caret_offset = length;
  r.structured = false;
  return r;
}

}  // namespace document_selection
