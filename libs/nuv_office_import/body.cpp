// The document body to blocks: containers, paragraphs, inline content,
// tables and images.
#include <algorithm>
#include <limits>

#include "nuv_document/lib.h"

#include "nuv_office_import/docx_internal.h"

namespace nuv_office_import::docx {

namespace {

using Kind = nd::BlockType::Kind;

// Stands in the text for one image, three bytes long. paragraph_to_blocks skips exactly this many
// bytes after each image position, so walk_inline must append this string and no other for a
// pending image.
constexpr std::string_view kObjectPlaceholder = "\xEF\xBF\xBC";  // U+FFFC

// Compares the local name only. Callers for whom the namespace matters test it separately.
bool local_is(const XmlPart& x, NodeId n, std::string_view local) { return x[n].is_element() && x[n].name == local; }

// Picks the typography group a piece of text is counted under. The cell test comes first, so a
// heading inside a table counts as "table" and not as a heading.
std::string_view role_for(const XmlPart& x, NodeId text, Kind kind) {
  if (has_ancestor(x, text, "tc")) return "table";
  switch (kind) {
    case Kind::Heading1: return "heading_1";
    case Kind::Heading2: return "heading_2";
    case Kind::Heading3: return "heading_3";
    case Kind::Heading4: return "heading_4";
    case Kind::Heading5: return "heading_5";
    case Kind::Heading6: return "heading_6";
    case Kind::BulletList:
    case Kind::OrderedList:
    case Kind::TaskList: return "list";
    case Kind::Blockquote: return "blockquote";
    case Kind::FencedCodeBlock:
    case Kind::CodeBlock: return "code";
    default: return "paragraph";
  }
}

// Looks at the first child only. An element with no child, or whose first child is not text, gives
// an empty view.
std::string_view first_text(const XmlPart& x, NodeId element) {
  const NodeId c = x[element].first_child;
  if (c != px::kNoNode && x[c].kind == px::Node::Kind::Text) return x[c].text;
  return {};
}

// Looks for pPr/rPr/del, which marks the paragraph mark itself as deleted. Deleted runs inside the
// paragraph are not considered here.
bool has_deleted_mark(const XmlPart& x, NodeId paragraph) {
  const NodeId ppr = child_element(x, paragraph, "pPr");
  if (ppr == px::kNoNode) return false;
  const NodeId rpr = child_element(x, ppr, "rPr");
  return rpr != px::kNoNode && child_element(x, rpr, "del") != px::kNoNode;
}

// Drops the first `n` bytes of the builder's text, cutting and shifting its
// ranges as a piece does.
void drop_prefix(BlockBuilder& b, std::size_t n) {
  if (n == 0) return;
  // Only the text and ranges of the piece are taken back. Its block type would be a plain
  // paragraph, since the piece does not start at 0, so the builder keeps its own kind and
  // alignment. `n` must not exceed the text size, or substr throws.
  nd::BlockData piece = paragraph_piece(b, n, b.text.size());
  b.text = piece.text.take();
  b.ranges = piece.ranges.take();
}

// Gives the drawing's width as a share of the text width, from 1 to 100, or nothing when the first
// extent has no usable cx. A cx of 2971800 on a text width of 5943600 gives 297180000 / 5943600 =
// 50.
std::optional<std::uint8_t> width_percent(const XmlPart& x, NodeId drawing, std::uint64_t text_width) {
  // The descendants of a node fill the indexes from the one after it up to its subtree_end, so a
  // flat loop visits the whole subtree without recursion.
  for (NodeId n = drawing + 1; n < x[drawing].subtree_end; ++n) {
    if (!local_is(x, n, "extent") || !ends_with(x[n].ns, kWordDrawingNs)) continue;
    auto cx = attribute_in(x, n, "", "cx");
    if (!cx) return std::nullopt;
    auto value = plain_unsigned(*cx);
    if (!value || *value == 0) return std::nullopt;
    // The product saturates instead of wrapping round, so an enormous cx does not turn into a
    // small percentage.
    const std::uint64_t p = *value > UINT64_MAX / 100 ? UINT64_MAX : *value * 100;
    // A text width of zero counts as 1, which keeps the division below defined.
    const std::uint64_t w = std::max<std::uint64_t>(text_width, 1);
    // Below one percent the division would give 0, so the result is raised to 1. A cx of 50000 on
    // 5943600 gives 5000000, which is less than the width, and lands here.
    if (p < w) return std::uint8_t{1};
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(p / w, 100));
  }
  return std::nullopt;
}

// The image of a drawing or picture, when its relationship was staged.
std::optional<nd::BlockData> image_block(DocxConverter& c, const XmlPart& x, NodeId element,
                                         nd::BlockAlignment alignment) {
  // The search ends at the first element that yields a relationship id. A blip without an embed
  // attribute leaves `rel` empty, and the search goes on.
  std::optional<std::string_view> rel;
  for (NodeId n = element + 1; n < x[element].subtree_end && !rel; ++n) {
    if (!x[n].is_element()) continue;
    if (x[n].name == "blip" && ends_with(x[n].ns, kDrawingNs)) rel = attribute_in(x, n, kRelNs, "embed");
    else if (x[n].name == "imagedata" && x[n].ns == kVmlNs) rel = attribute_in(x, n, kRelNs, "id");
  }
  if (!rel) return std::nullopt;
  auto asset = c.images.find(*rel);
  // A relationship without a staged image gives no block, and walk_inline then writes its
  // placeholder text instead.
  if (asset == c.images.end()) return std::nullopt;
  // The description wins over the name, and the default stays only when both attributes are
  // absent. An attribute that is present but empty gives an empty alternative text. Only the first
  // matching docPr is read.
  std::string alt(kImageAltDefault);
  for (NodeId n = element + 1; n < x[element].subtree_end; ++n) {
    if (!local_is(x, n, "docPr") || !ends_with(x[n].ns, kWordDrawingNs)) continue;
    if (auto d = attribute_in(x, n, "", "descr")) alt = std::string(*d);
    else if (auto name = attribute_in(x, n, "", "name")) alt = std::string(*name);
    break;
  }
  nd::BlockData block;
  block.block_type = nd::BlockType::image(std::string(kImportDestinationPrefix) + asset->second,
                                          width_percent(x, element, c.text_width_emu));
  block.text = std::move(alt);
  block.alignment = alignment;
  return block;
}

// Declared ahead because walk_run and walk_inline call each other.
Status walk_inline(DocxConverter& c, NodeId element, const ParagraphFormat& format, BlockBuilder& b);

// Word splits text into runs freely (spell-check marks, revision ids, editing
// sessions), so one stretch of bold or code often arrives as several runs. A
// range that starts where an earlier range of the same formatting ends joins
// it; otherwise the Markdown would close and reopen the mark between the runs.
void push_range(BlockBuilder& b, nd::StyleRange range) {
  // A run adds at most one range of each formatting, so the range to join is
  // among the last few.
  constexpr std::size_t kLookBack = 8;
  // With 10 ranges `stop` is 2, so the loop below looks at indexes 9 down to 2. With 8 or fewer it
  // looks at them all.
  const std::size_t stop = b.ranges.size() > kLookBack ? b.ranges.size() - kLookBack : 0;
  for (auto it = b.ranges.rbegin(); it != b.ranges.rend() - static_cast<std::ptrdiff_t>(stop); ++it)
    if (it->range.end == range.range.start && it->style == range.style) {
      // Bold over 0 to 4 followed by bold over 4 to 9 becomes one range, 0 to 9.
      it->range.end = range.range.end;
      return;
    }
  b.ranges.push_back(std::move(range));
}

// Spaces and tabs at the start and end of a block and around its line breaks
// change nothing a reader sees, but Markdown can keep them only as character
// references; they are dropped, and the ranges follow the text.
void trim_line_ends(BlockBuilder& b) {
  // `t` refers to the builder's own text, so b.text must stay untouched until the new text is
  // moved in at the end.
  const std::string& t = b.text;
  auto blank = [&](std::size_t i) { return t[i] == ' ' || t[i] == '\t'; };
  // Most blocks have nothing to trim: find that out without allocating.
  bool needed = !t.empty() && (blank(0) || blank(t.size() - 1));
  for (std::size_t lf = t.find('\n'); !needed && lf != std::string::npos; lf = t.find('\n', lf + 1))
    needed = (lf > 0 && blank(lf - 1)) || (lf + 1 < t.size() && blank(lf + 1));
  if (!needed) return;
  // One flag per byte. Blanks are only marked at first and removed in a single pass later, so the
  // offsets used by these loops stay valid and a blank reached from two sides is cut once.
  std::vector<bool> cut(t.size(), false);
  bool any = false;
  for (std::size_t i = 0; i < t.size() && blank(i); ++i) any = cut[i] = true;
  for (std::size_t i = t.size(); i > 0 && blank(i - 1); --i) any = cut[i - 1] = true;
  // From each line break, marks the blanks directly before it and directly after it. The break
  // itself stays.
  for (std::size_t lf = t.find('\n'); lf != std::string::npos; lf = t.find('\n', lf + 1)) {
    for (std::size_t i = lf; i > 0 && blank(i - 1); --i) any = cut[i - 1] = true;
    for (std::size_t i = lf + 1; i < t.size() && blank(i); ++i) any = cut[i] = true;
  }
  if (!any) return;
  // new_position[i]: where byte i of the old text lands (or would land).
  std::vector<std::size_t> new_position(t.size() + 1, 0);
  // For "a \n b" the kept text is "a\nb" and the positions are 0, 1, 1, 2, 2, 3. A range from 1 to
  // 5 becomes 1 to 3. The extra last entry is needed because a range may end at the size of the
  // text.
  std::string kept;
  for (std::size_t i = 0; i < t.size(); ++i) {
    new_position[i] = kept.size();
    if (!cut[i]) kept += t[i];
  }
  new_position[t.size()] = kept.size();
  std::vector<nd::StyleRange> ranges;
  for (nd::StyleRange r : b.ranges) {
    r.range = {new_position[r.range.start], new_position[r.range.end]};
    // A range that covered nothing but cut blanks is now empty and is dropped.
    if (r.range.start < r.range.end) ranges.push_back(std::move(r));
  }
  b.text = std::move(kept);
  b.ranges = std::move(ranges);
}

// Whether [start, end) holds every character of the text but white space.
bool covers_all_text(std::string_view text, std::size_t start, std::size_t end) {
  const std::size_t first = text.find_first_not_of(" \t\n");
  // Text that is empty or all white space is never covered, whatever the range.
  if (first == std::string_view::npos) return false;
  return start <= first && text.find_last_not_of(" \t\n") < end;
}

// Follows the code ranges from left to right, with `covered` as the end of the code seen so far.
// Any other character than a space or tab outside them makes the answer false, line breaks
// included. It relies on the code ranges lying in text order, which is how walk_run adds them.
bool whole_text_is_code(const BlockBuilder& b) {
  if (b.text.find_first_not_of(" \t") == std::string::npos) return false;
  std::size_t covered = 0;
  for (const nd::StyleRange& r : b.ranges) {
    if (r.style.kind != nd::InlineStyle::Kind::Code) continue;
    // Only spaces and tabs may lie between two code ranges. For "ls  -l" with code over 0 to 2 and
    // 4 to 6, the search from 2 finds "-" at 4, which is not before the range, so the gap is
    // accepted.
    if (b.text.find_first_not_of(" \t", covered) < r.range.start) return false;
    covered = std::max<std::size_t>(covered, r.range.end);
  }
  return b.text.find_first_not_of(" \t", covered) == std::string::npos;
}

Status walk_run(DocxConverter& c, NodeId run, const ParagraphFormat& format, BlockBuilder& b) {
  const XmlPart& x = *c.document;
  // The run works on its own copy, so its formatting does not leak into the runs after it. The
  // character style is applied before the run's direct properties, which lets the direct ones
  // override it.
  ParagraphFormat own = format;
  if (NodeId rpr = child_element(x, run, "rPr"); rpr != px::kNoNode) {
    if (auto style = child_value(x, rpr, "rStyle")) {
      std::vector<std::string> visited;
      if (auto s = resolve_style(c, std::string(*style), own, visited); !s) return s;
    }
    read_run_properties(x, own, rpr);
  }
  // The text is appended first and the formatting laid over it afterwards, from `a` to `end`. A
  // run that adds no text adds no ranges.
  const std::size_t a = b.text.size();
  if (auto s = walk_inline(c, run, own, b); !s) return s;
  const std::size_t end = b.text.size();
  if (a < end) {
    using IK = nd::InlineStyle::Kind;
    if (own.bold) push_range(b, {{a, end}, nd::InlineStyle::of(IK::Bold)});
    if (own.italic) push_range(b, {{a, end}, nd::InlineStyle::of(IK::Italic)});
    if (own.monospace) push_range(b, {{a, end}, nd::InlineStyle::of(IK::Code)});
    if (own.strike) push_range(b, {{a, end}, nd::InlineStyle::of(IK::Strikethrough)});
  }
  return {};
}

// Appends the text below `element` to the builder in document order and goes into wrappers
// recursively. The order of the tests matters: compatibility and math elements are not in the Word
// namespace, so they must be handled before the namespace check, which treats such elements as
// unknown wrappers.
Status walk_inline(DocxConverter& c, NodeId element, const ParagraphFormat& format, BlockBuilder& b) {
  const XmlPart& x = *c.document;
  for (NodeId n = x[element].first_child; n != px::kNoNode; n = x[n].next_sibling) {
    const px::Node& node = x[n];
    if (!node.is_element()) continue;
    const std::string_view name = node.name;
    if (name == "AlternateContent" && ends_with(node.ns, kCompatibilityNs)) {
      // Exactly one branch is walked, since the branches are alternatives for the same content and
      // walking several would repeat it. The first Choice that contains a Word drawing wins, then
      // the first Fallback. With neither, nothing is added.
      NodeId chosen = px::kNoNode;
      for (NodeId k = node.first_child; k != px::kNoNode && chosen == px::kNoNode; k = x[k].next_sibling) {
        if (!local_is(x, k, "Choice")) continue;
        for (NodeId d = k + 1; d < x[k].subtree_end; ++d)
          if (is_w(x, d, "drawing")) {
            chosen = k;
            break;
          }
      }
      if (chosen == px::kNoNode)
        for (NodeId k = node.first_child; k != px::kNoNode; k = x[k].next_sibling)
          if (local_is(x, k, "Fallback")) {
            chosen = k;
            break;
          }
      if (chosen != px::kNoNode)
        if (auto s = walk_inline(c, chosen, format, b); !s) return s;
      continue;
    }
    if ((name == "oMath" || name == "oMathPara") && ends_with(node.ns, kMathNs)) {
      c.note(notes::kEquations);
      b.text += kEquationPlaceholder;
      continue;
    }
    // These markers add no text to the paragraph, so they are passed over without a note.
    if (name == "proofErr" || name == "bookmarkStart" || name == "bookmarkEnd" || name == "commentRangeStart" ||
        name == "commentRangeEnd" || name == "commentReference" || name == "lastRenderedPageBreak")
      continue;
    if (!ends_with(node.ns, kWordNs)) {
      // An element from another namespace is noted, but its children are still walked so that Word
      // text inside it is kept.
      c.note(notes::kElements);
      if (auto s = walk_inline(c, n, format, b); !s) return s;
      continue;
    }
    if (name == "pPr" || name == "rPr") continue;
    if (name == "ins" || name == "del" || name == "moveTo" || name == "moveFrom") {
      if (!c.preserve_review) c.note(notes::kFlattened);
      // In the normal view insertions and move targets are walked, and deletions and move sources
      // are skipped. With prior_text_view set it is the other way round, which gives the text as
      // it stood before the changes.
      const bool inserted = name == "ins" || name == "moveTo";
      if (inserted != c.prior_text_view)
        if (auto s = walk_inline(c, n, format, b); !s) return s;
      continue;
    }
    if (name == "drawing" || name == "pict") {
      if (auto image = image_block(c, x, n, b.alignment)) {
        // The position is the byte offset of the placeholder, so it must be taken before the
        // placeholder is appended. paragraph_to_blocks uses it to split the text around the image.
        c.pending_images.push_back({b.text.size(), std::move(*image)});
        b.text += kObjectPlaceholder;
        c.note(notes::kImages);
      } else {
        c.note(notes::kObjects);
        b.text += kPlaceholderText;
      }
      continue;
    }
    if (name == "object") {
      c.note(notes::kObjects);
      b.text += kPlaceholderText;
      continue;
    }
    if (name == "r") {
      if (auto s = walk_run(c, n, format, b); !s) return s;
      continue;
    }
    // Deleted text is read only in the prior view. Typography is counted only in the normal view,
    // so reading the same paragraph in both views does not count its text twice.
    if (name == "t" || (name == "delText" && c.prior_text_view)) {
      const std::string_view text = first_text(x, n);
      if (name == "t" && !c.prior_text_view)
        paragraph_styles::tally_typography(c, role_for(x, n, b.kind.kind), format.typography, text);
      b.text += text;
      continue;
    }
    if (name == "tab") {
      b.text += '\t';
      continue;
    }
    if (name == "br" || name == "cr") {
      b.text += '\n';
      // Page and column breaks also become a line break in the text. The note records that their
      // kind was lost.
      if (auto type = w_attribute(x, n, "type"); type && *type != "textWrapping") c.note(notes::kBreaks);
      continue;
    }
    if (name == "hyperlink") {
      // The children are walked first, so the link range can span all the text they added. The
      // runs' own ranges come before it in the list.
      const std::size_t a = b.text.size();
      if (auto s = walk_inline(c, n, format, b); !s) return s;
      auto id = attribute_in(x, n, kRelNs, "id");
      // A link without a relationship id, such as one to a bookmark in the same document, or with
      // an id that is not found, keeps its text as plain text and is noted.
      auto target = id ? c.hyperlinks.find(*id) : c.hyperlinks.end();
      if (target != c.hyperlinks.end()) {
        if (b.text.size() > a) push_range(b, {{a, b.text.size()}, nd::InlineStyle::link(target->second)});
      } else {
        c.note(notes::kHyperlinks);
      }
      continue;
    }
    if (name == "noBreakHyphen") {
      b.text += "\u2011";
      continue;
    }
    if (name == "softHyphen") {
      b.text += "\u00AD";
      continue;
    }
    // An unhandled Word element, such as smartTag, is treated as a wrapper: it is noted and its
    // content is kept.
    c.note(notes::kElements);
    if (auto s = walk_inline(c, n, format, b); !s) return s;
  }
  return {};
}

// Turns each cell into one line of Markdown and the first row into the headers. Images cannot stay
// inside the cells, so they are gathered in `moved` and follow the table in the order they were
// found.
Status convert_table(DocxConverter& c, NodeId table, const ImportBudget& budget, std::vector<nd::BlockData>& blocks) {
  const XmlPart& x = *c.document;
  std::vector<std::vector<std::string>> rows;
  std::vector<nd::BlockData> moved;
  for (NodeId tr = x[table].first_child; tr != px::kNoNode; tr = x[tr].next_sibling) {
    if (!is_w(x, tr, "tr")) continue;
    std::vector<std::string> row;
    for (NodeId tc = x[tr].first_child; tc != px::kNoNode; tc = x[tc].next_sibling) {
      if (!is_w(x, tc, "tc")) continue;
      std::vector<nd::BlockData> cell;
      // Cells go through walk_blocks again, so lists, content controls and nested tables in a cell
      // are converted like those in the body. The blocks land in a vector of their own, not in the
      // document's.
      if (auto s = walk_blocks(c, tc, budget, cell); !s) return s;
      std::string text;
      bool first = true;
      for (nd::BlockData& block : cell) {
        if (block.block_type.kind == Kind::Image) {
          moved.push_back(std::move(block));
          continue;
        }
        std::string markdown = nd::blocks_to_markdown(std::span<const nd::BlockData>(&block, 1));
        const std::size_t start = markdown.find_first_not_of(" \t\r\n\f\v");
        const std::size_t end = markdown.find_last_not_of(" \t\r\n\f\v");
        markdown = start == std::string::npos ? std::string() : markdown.substr(start, end - start + 1);
        std::string joined;
        for (std::size_t i = 0; i < markdown.size(); ++i) {
          // A backslash before a line break is a Markdown hard break. Both bytes are replaced by
          // one "<br>", since leaving the backslash would put it in the cell as text.
          if (markdown[i] == '\\' && i + 1 < markdown.size() && markdown[i + 1] == '\n') {
            joined += "<br>";
            ++i;
          } else if (markdown[i] == '\n') {
            joined += "<br>";
          } else {
            joined += markdown[i];
          }
        }
        // The flag, and not an empty `text`, decides on the separator, so an empty first paragraph
        // still counts: an empty one followed by "x" gives "<br>x".
        if (!first) text += "<br>";
        text += joined;
        first = false;
      }
      row.push_back(std::move(text));
      // Tested after the cell is added, so a row of exactly kMaxCells passes and one more fails
      // the import. The row limit below works the same way.
      if (row.size() > kMaxCells) return std::unexpected(OfficeImportError::limit());
    }
    rows.push_back(std::move(row));
    if (rows.size() > kMaxRows) return std::unexpected(OfficeImportError::limit());
  }
  // A table without rows adds no block and no note.
  if (rows.empty()) return {};
  std::size_t columns = 0;
  for (const auto& row : rows) columns = std::max(columns, row.size());
  // Short rows are filled up with empty cells to the widest row: rows of 3 and 1 cells both end
  // with 3. This comes before the header row is taken, so the headers match the column count too.
  for (auto& row : rows) row.resize(columns);
  nd::BlockData block;
  std::vector<std::string> headers = std::move(rows.front());
  rows.erase(rows.begin());
  block.block_type = nd::BlockType::table(std::move(headers), std::move(rows),
                                          std::vector<nd::BlockAlignment>(columns, nd::BlockAlignment::Left));
  blocks.push_back(std::move(block));
  if (!moved.empty()) {
    c.note(notes::kTableImages);
    for (nd::BlockData& image : moved) blocks.push_back(std::move(image));
  }
  c.note(notes::kTables);
  return {};
}

}  // namespace

// The search starts at the parent, so `n` itself does not count as its own ancestor.
bool has_ancestor(const XmlPart& x, NodeId n, std::string_view local) {
  for (NodeId p = x[n].parent; p != px::kNoNode; p = x[p].parent)
    if (is_w(x, p, local)) return true;
  return false;
}

// Copies the bytes from `start` to `end`, with each range clipped to them and counted from the new
// start. A range of 3 to 10 cut to 5 to 8 becomes 0 to 3. It needs start <= end and start within
// the text.
nd::BlockData paragraph_piece(const BlockBuilder& builder, std::size_t start, std::size_t end) {
  nd::BlockData out;
  out.text = builder.text.substr(start, end - start);
  for (const nd::StyleRange& r : builder.ranges) {
    const std::size_t s = std::max<std::size_t>(r.range.start, start);
    const std::size_t e = std::min<std::size_t>(r.range.end, end);
    if (s >= e) continue;
    nd::StyleRange piece = r;
    piece.range = {s - start, e - start};
    out.ranges.edit().push_back(std::move(piece));
  }
  // Only the piece at the very start keeps the builder's kind. Later pieces are plain paragraphs,
  // so a heading or list item split by an image does not appear as several headings or items.
  out.block_type = start == 0 ? builder.kind : nd::BlockType::paragraph();
  out.alignment = builder.alignment;
  return out;
}

// Converts the children of a container in order and appends to `blocks`. It calls itself for
// containers it does not know and is called again by convert_table for each cell, so the budget
// and block limits apply at each depth.
Status walk_blocks(DocxConverter& c, NodeId container, const ImportBudget& budget, std::vector<nd::BlockData>& blocks) {
  const XmlPart& x = *c.document;
  for (NodeId n = x[container].first_child; n != px::kNoNode; n = x[n].next_sibling) {
    if (!x[n].is_element()) continue;
    if (auto s = check_import_budget(budget); !s) return s;
    if (is_w(x, n, "p")) {
      // Paragraphs in tables take the simple route even when review is preserved, because
      // convert_table flattens each cell to one string.
      if (c.preserve_review && !has_ancestor(x, n, "tbl")) {
        if (auto s = review::convert_paragraph(c, n, blocks); !s) return s;
      } else if (!has_deleted_mark(x, n)) {
        auto converted = paragraph_to_blocks(c, n);
        if (!converted) return std::unexpected(converted.error());
        for (nd::BlockData& block : *converted) blocks.push_back(std::move(block));
      }
    } else if (is_w(x, n, "tbl")) {
      if (auto s = convert_table(c, n, budget, blocks); !s) return s;
    } else if (is_w(x, n, "sectPr")) {
      c.note(notes::kPageLayout);
    } else if (is_w(x, n, "del") || is_w(x, n, "moveFrom")) {
      // Deleted or moved-away content at block level is left out. Insertions at this level reach
      // the last branch and are walked like any other container.
      c.note(notes::kFlattened);
    } else if (is_w(x, n, "tcPr") || is_w(x, n, "sdtPr")) {
      // Cell and content-control properties carry nothing we keep.
    } else {
      // Containers such as content controls lose their wrapper but keep their paragraphs.
      c.note(notes::kContainers);
      if (auto s = walk_blocks(c, n, budget, blocks); !s) return s;
    }
    if (blocks.size() > kMaxBlocks) return std::unexpected(OfficeImportError::limit());
  }
  return {};
}

// Builds the format from the general to the specific: document defaults, then the paragraph style,
// then the paragraph's direct properties, each overriding the one before. The text is collected
// next, then adjusted, and split at its images last.
Result<std::vector<nd::BlockData>> paragraph_to_blocks(DocxConverter& c, NodeId paragraph) {
  const XmlPart& x = *c.document;
  // The list lives in the converter and is filled by walk_inline. An earlier paragraph that ended
  // in an error may have left entries, and their offsets would be wrong for this text.
  c.pending_images.clear();
  ParagraphFormat format = c.default_format;
  const NodeId ppr = child_element(x, paragraph, "pPr");
  std::optional<std::string> style;
  if (ppr != px::kNoNode)
    if (auto v = child_value(x, ppr, "pStyle")) style = std::string(*v);
  // The default style applies only when the paragraph names none. It is not a base under a named
  // style.
  if (!style) style = c.default_paragraph_style;
  if (style) {
    std::vector<std::string> visited;
    if (auto s = resolve_style(c, *style, format, visited); !s) return std::unexpected(s.error());
  }
  if (ppr != px::kNoNode) read_paragraph_properties(x, format, ppr);

  BlockBuilder b;
  b.kind = format.block_kind.value_or(nd::BlockType::paragraph());
  // A heading keeps its kind under an outline numbering (as the office suite
  // gives its heading styles), and a level that draws no marker makes no item.
  if (format.num_id && *format.num_id != "0" && !b.kind.is_heading()) {
    const std::uint64_t level = format.list_level.value_or(0);
    // Levels run from 0 to 8. A deeper one fails the import and is not clamped.
    if (level > 8) return std::unexpected(OfficeImportError::limit());
    auto found = c.numbering.find(std::pair(*format.num_id, level));
    if (found == c.numbering.end()) {
      c.note(notes::kNumbering);
    } else if (found->second.marker) {
      // A new item ends the deeper levels of the same list. After another item at level 0, the
      // counter for level 1 is gone, so the next item there begins at its start value again. Other
      // lists keep their counters.
      std::erase_if(c.list_counters,
                    [&](const auto& entry) { return entry.first.first == *format.num_id && entry.first.second > level; });
      // An existing counter is kept, so the start value counts only for the first item: with a
      // start of 1, the items get 1, 2, 3.
      auto counter = c.list_counters.try_emplace(std::pair(*format.num_id, level), found->second.start).first;
      // The counter is checked before it is narrowed to the block's number type, so a too large
      // start value fails instead of wrapping round.
      if (counter->second > std::numeric_limits<nd::BlockType::Number>::max())
        return std::unexpected(OfficeImportError::limit());
      b.kind = found->second.bullet ? nd::BlockType::bullet_list(level)
                                    : nd::BlockType::ordered_list(level, counter->second);
      ++counter->second;
    }
  }
  // Kind and alignment must be set before walk_inline runs: it copies the alignment into image
  // blocks and uses the kind to group typography.
  b.alignment = format.alignment.value_or(nd::BlockAlignment::Left);
  if (auto s = walk_inline(c, paragraph, format, b); !s) return std::unexpected(s.error());

  // A plain paragraph set wholly in a monospaced font is a line of code.
  if (b.kind.kind == Kind::Paragraph && c.pending_images.empty() && !has_ancestor(x, paragraph, "tc") &&
      whole_text_is_code(b))
    b.kind = nd::BlockType::fenced_code_block("");
  // A snapshot taken after the code test. The marker branch below may still change b.kind, which
  // is why the later steps read b.kind again.
  const Kind kind = b.kind.kind;
  if ((kind == Kind::BulletList || kind == Kind::OrderedList) && c.pending_images.empty()) {
    const std::size_t lead = b.text.find_first_not_of(" \t");
    // Blanks before a list item's text go, and an item of nothing but blanks becomes empty. With
    // images pending this is skipped, since it would shift the text under their recorded
    // positions.
    drop_prefix(b, lead == std::string::npos ? b.text.size() : lead);
  }
  if (b.kind.is_heading()) {
    // Headings are drawn bold already; bold over the whole heading only adds marks.
    std::erase_if(b.ranges, [&](const nd::StyleRange& r) {
      return r.style.kind == nd::InlineStyle::Kind::Bold && covers_all_text(b.text, r.range.start, r.range.end);
    });
  }
  if (kind == Kind::FencedCodeBlock || kind == Kind::CodeBlock) {
    // The text of a code block is literal, so it carries no inline formatting.
    b.ranges.clear();
  } else if (kind == Kind::Paragraph && format.list_style && !format.num_id) {
    // A paragraph in a list style but without numbering may have its marker typed as text. The
    // marker is removed and becomes the block's kind.
    if (auto marker = paragraph_styles::parse_list_marker(b.text)) {
      drop_prefix(b, marker->consumed);
      b.kind = marker->kind;
      // The images must move with the shortened text. With 2 bytes consumed, an image at 10 moves
      // to 8, and the minimum keeps the unsigned position from going below 0.
      for (PendingImage& image : c.pending_images) image.position -= std::min(image.position, marker->consumed);
    }
  }
  // Trimming changes offsets without updating pending_images, so it runs only when there are none.
  // Code blocks keep their blanks.
  if (b.kind.kind != Kind::FencedCodeBlock && b.kind.kind != Kind::CodeBlock && c.pending_images.empty())
    trim_line_ends(b);
  if (b.kind.kind == Kind::Paragraph && c.pending_images.empty() &&
      std::none_of(b.ranges.begin(), b.ranges.end(),
                   [](const nd::StyleRange& r) { return r.style.kind == nd::InlineStyle::Kind::Code; })) {
    // The text and ranges are lent to a block for normalize_layout_tabs and must be taken back,
    // because the builder is empty in between. Paragraphs with code are left out, so the tabs in
    // them stay.
    nd::BlockData block{b.kind, std::move(b.text), std::move(b.ranges), b.alignment};
    if (readability::normalize_layout_tabs(block)) c.note(notes::kTabs);
    b.text = block.text.take();
    b.ranges = block.ranges.take();
  }

  std::vector<nd::BlockData> out;
  if (c.pending_images.empty()) {
    out.push_back(nd::BlockData{b.kind, std::move(b.text), std::move(b.ranges), b.alignment});
    return out;
  }
  // Cuts the text at its placeholders. For "ab", an image and "cd", the position is 2: the piece 0
  // to 2 goes out, then the image, then the cursor moves to 5 and the rest is 5 to 7. The
  // positions ascend because walk_inline appends them in text order.
  std::size_t cursor = 0;
  for (PendingImage& image : c.pending_images) {
    // No empty paragraph is made before a leading image or between two adjacent ones.
    if (cursor < image.position) out.push_back(paragraph_piece(b, cursor, image.position));
    out.push_back(std::move(image.block));
    cursor = image.position + kObjectPlaceholder.size();
  }
  if (cursor < b.text.size()) out.push_back(paragraph_piece(b, cursor, b.text.size()));
  c.pending_images.clear();
  return out;
}

bool is_revision_markup(const XmlPart& x, NodeId element) {
  if (!is_w_any(x, element)) return false;
  const std::string_view name = x[element].name;
  if (name == "ins" || name == "del" || name == "moveTo" || name == "moveFrom" || name == "cellIns" ||
      name == "cellDel" || name == "cellMerge")
    return true;
  // Covers the range markers of moves, such as moveFromRangeStart.
  if (name.starts_with("move")) return true;
  // Covers recorded property changes, such as rPrChange and pPrChange.
  if (name.size() > 5 && name.ends_with("Change")) return true;
  // Matches range markers such as customXmlInsRangeStart, but not a plain customXml element, which
  // only wraps content.
  return name.starts_with("customXml") && name.find("Range") != std::string_view::npos;
}

Result<std::string> comment_text(const XmlPart& x, NodeId comment) {
  static constexpr std::string_view kNonText[] = {"tbl",       "sym",      "pict",       "ptab",         "oMath",
                                                 "object",    "subDoc",   "drawing",    "fldChar",      "altChunk",
                                                 "fldSimple", "instrText", "oMathPara", "endnoteReference",
                                                 "footnoteReference"};
  // The whole comment is searched before any text is collected, and one such element refuses it,
  // so a comment is never returned with part of its content left out. Names are compared without
  // their namespace.
  for (NodeId n = comment + 1; n < x[comment].subtree_end; ++n)
    if (x[n].is_element() && std::find(std::begin(kNonText), std::end(kNonText), x[n].name) != std::end(kNonText))
      return std::unexpected(review::refusal("a comment contains non-text content"));
  std::string out;
  bool first = true;
  for (NodeId p = comment + 1; p < x[comment].subtree_end; ++p) {
    if (!is_w(x, p, "p")) continue;
    // Paragraphs are joined with a line break. The flag, and not an empty `out`, decides, so an
    // empty first paragraph keeps its line.
    if (!first) out += '\n';
    first = false;
    // Visits all descendants and not just direct runs, so text inside a hyperlink or another
    // wrapper is included.
    for (NodeId n = p + 1; n < x[p].subtree_end; ++n) {
      if (is_w(x, n, "t")) out += first_text(x, n);
      else if (is_w(x, n, "tab")) out += '\t';
      else if (is_w(x, n, "br") || is_w(x, n, "cr")) out += '\n';
      else if (is_w(x, n, "noBreakHyphen")) out += "\u2011";
      else if (is_w(x, n, "softHyphen")) out += "\u00AD";
    }
  }
  // A comment of nothing but white space is refused too, so a successful result has at least one
  // visible character or one of the special hyphens.
  if (out.find_first_not_of(" \t\r\n\f\v") == std::string::npos)
    return std::unexpected(review::refusal("an empty or non-text comment cannot be preserved"));
  return out;
}

}  // namespace nuv_office_import::docx
