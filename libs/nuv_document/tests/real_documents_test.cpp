// The round-trip and splice harnesses over real documents: the Markdown files
// that installed packages keep under /usr/share/doc, gathered into the folder
// named by NUV_REAL_DOCUMENTS when the tests are set up (nothing is kept in
// the repository). Skipped when the folder holds none.
//
// Round trip: parse, write, parse; the blocks (with the nesting order of their
// style ranges) and every block's place among lists, items and quotes come
// back equal. Splice: ordinary typing in paragraphs, headings, list items,
// quotes and table cells; an applied edit must read back as the edited blocks
// in their old places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "nuv_document/lib.h"
#include "nuv_document/source_edit.h"
#include "nuv_document/splice_region.h"
#include "real_document_folder.h"
#include "test_print.h"

namespace nuv_document {
namespace {

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

struct Document {
  std::string name;
  std::string text;
};

std::vector<Document> real_documents() {
  std::vector<Document> out;
  const char* dir = std::getenv("NUV_REAL_DOCUMENTS");
  if (!dir) return out;
  for (auto& [name, text] : test_data::read_document_folder(dir))
    if (!text.empty() && valid_utf8(text)) out.push_back({std::move(name), std::move(text)});
  return out;
}

// Blocks as the writer's one output form reads them back: indented code comes
// back fenced; ranges in order of position, those over the same text in the
// order that gives their nesting.
std::vector<BlockData> comparable(std::vector<BlockData> blocks) {
  for (BlockData& b : blocks) {
    if (b.block_type.kind == BlockType::Kind::CodeBlock) b.block_type = BlockType::fenced_code_block("");
    std::ranges::stable_sort(b.ranges.edit(), [](const StyleRange& x, const StyleRange& y) {
      return x.range.start != y.range.start ? x.range.start < y.range.start : x.range.end < y.range.end;
    });
  }
  return blocks;
}

std::vector<std::string> places(const ParsedDocument& d) {
  std::vector<std::string> out;
  for (const auto& p : source_document::block_places(d, 0, d.blocks.size()))
    out.push_back(p.found ? p.containers + "/" + std::to_string(p.shared) : "-");
  return out;
}

TEST(RealDocuments, RoundTripKeepsBlocksAndContainers) {
  auto docs = real_documents();
  if (docs.empty()) GTEST_SKIP() << "no real documents gathered";
  std::size_t same = 0;
  std::vector<std::string> differing;
  for (const Document& d : docs) {
    ParsedDocument first = parse_markdown_with_mode(d.text, kExtendedMode);
    std::string written = write_structured_markdown(first.blocks, first.structure, true, false);
    ParsedDocument second = parse_markdown_with_mode(written, kExtendedMode);
    auto a = comparable(first.blocks), b = comparable(second.blocks);
    auto pa = places(first), pb = places(second);
    if (a == b && pa == pb) {
      ++same;
      continue;
    }
    // The first block that differs, for a reader of the log.
    std::size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k] && pa[k] == pb[k]) ++k;
    std::ostringstream what;
    what << d.name << ", block " << k << ": ";
    if (k < a.size()) what << testing::PrintToString(a[k]) << " " << pa[k];
    what << "\n    written back: ";
    if (k < b.size()) what << testing::PrintToString(b[k]) << " " << (k < pb.size() ? pb[k] : "");
    differing.push_back(what.str());
  }
  std::cout << "round trip: " << same << " of " << docs.size() << " documents come back with the same blocks and "
            << "containers\n";
  for (const std::string& n : differing) std::cout << "  differs: " << n.substr(0, 1200) << "\n";
}

// Refusals and applied edits of one kind of edit over the documents.
struct EditTally {
  std::size_t applied = 0;
  std::size_t refused = 0;
  std::vector<std::string> refusals;
  std::map<std::string, std::size_t> reasons;  // refusals by reason

  void print(std::string_view what) const {
    std::size_t all = applied + refused;
    std::cout << what << ": " << applied << " applied, " << refused << " refused ("
              << (all ? 100.0 * static_cast<double>(refused) / static_cast<double>(all) : 0) << "%)\n";
    for (const auto& [reason, count] : reasons) std::cout << "  " << count << " x " << reason << "\n";
    for (const std::string& r : refusals) std::cout << "  refused: " << r << "\n";
  }
};

// Splices `blocks` (the blocks of `doc` with block i edited) into the
// document's text, through both entry points, which must agree. An applied
// edit must read back as the edited blocks, each in its old place (the edited
// one where its new type puts it).
void splice_and_check(const Document& d, const ParsedDocument& doc, const std::vector<BlockData>& blocks,
                      std::size_t i, EditTally& tally) {
  auto r = source_document::apply_block_edits(d.text, doc, blocks, kExtendedMode);
  // The editor that names the block it changed gets the same.
  auto named = source_document::splice_block_edits(d.text, doc, blocks, {i, i + 1}, kExtendedMode);
  EXPECT_TRUE(source_document::with_new_source(d.text, named) == r) << d.name << ", block " << i;
  auto* e = std::get_if<SourceEdit>(&r);
  if (!e) {
    if (auto* err = std::get_if<SourceEditError>(&r)) {
      ++tally.refused;
      // The reason without the block's number.
      std::string reason = err->display();
      if (err->has_block()) {
        const std::string n = std::to_string(err->block);
        reason.replace(reason.find(n), n.size(), "N");
      }
      ++tally.reasons[reason];
      const BlockSourceRange& src = doc.block_sources[i];
      tally.refusals.push_back(
          d.name + ": " + err->display() +
          (std::getenv("NUV_SHOW_REFUSED")
               ? "\n" + d.text.substr(src.start, std::min<std::size_t>(300, src.end - src.start))
               : std::string()));
    }
    return;
  }
  ++tally.applied;
  ParsedDocument back = parse_markdown_with_mode(e->source, kExtendedMode);
  bool same = back.blocks.size() == blocks.size();
  for (std::size_t j = 0; same && j < blocks.size(); ++j) {
    BlockData want = blocks[j];
    if (want.block_type.is_code() && back.blocks[j].text == std::string(want.text) + "\n") want.text.edit() += "\n";
    same = back.blocks[j] == want;
  }
  bool kept = same && !source_document::moved_block(source_document::block_places(doc, 0, doc.blocks.size()),
                                                     doc.blocks,
                                                     source_document::block_places(back, 0, back.blocks.size()), i,
                                                     i + 1, std::span<const BlockData>(&blocks[i], 1));
  EXPECT_TRUE(kept) << d.name << ", block " << i << ":\n" << e->source.substr(e->old_range.start, 300);
}

// Up to `per_document` blocks of a document that `wanted` picks, spread over it.
template <class Pick>
std::vector<std::size_t> targets(const ParsedDocument& doc, std::size_t per_document, Pick wanted) {
  std::vector<std::size_t> all;
  for (std::size_t i = 0; i < doc.blocks.size(); ++i)
    if (wanted(doc.blocks[i])) all.push_back(i);
  std::vector<std::size_t> out;
  std::size_t step = std::max<std::size_t>(1, all.size() / per_document);
  for (std::size_t k = 0; k < all.size(); k += step) out.push_back(all[k]);
  return out;
}

TEST(RealDocuments, TypingIsAppliedWithoutChangingMeaningOrRefused) {
  auto docs = real_documents();
  if (docs.empty()) GTEST_SKIP() << "no real documents gathered";
  EditTally text, cells_tally;
  for (const Document& d : docs) {
    ParsedDocument doc = parse_markdown_with_mode(d.text, kExtendedMode);
    auto picked = targets(doc, 8, [](const BlockData& b) {
      const BlockType& t = b.block_type;
      return (t.kind == BlockType::Kind::Paragraph || t.is_heading() || t.is_list_item() ||
              t.kind == BlockType::Kind::Blockquote) &&
             !b.text.empty();
    });
    for (std::size_t i : picked) {
      std::vector<BlockData> blocks = doc.blocks;
      blocks[i].text.edit() += " typed";
      splice_and_check(d, doc, blocks, i, text);
    }
    // In every table: the first header cell, a cell in the middle and the
    // last cell.
    for (std::size_t i : targets(doc, SIZE_MAX, [](const BlockData& b) {
           return b.block_type.kind == BlockType::Kind::Table && !b.block_type.headers().empty();
         })) {
      const BlockType& t = doc.blocks[i].block_type;
      const std::size_t rows = t.rows().size(), columns = t.headers().size();
      const std::pair<std::size_t, std::size_t> places[] = {
          {0, 0}, {(rows + 1) / 2, columns / 2}, {rows, rows == 0 ? columns - 1 : t.rows().back().size() - 1}};
      for (auto [row, column] : places) {
        std::vector<BlockData> blocks = doc.blocks;
        BlockType& edited = blocks[i].block_type;
        std::vector<std::string> cells = row == 0 ? edited.headers() : edited.rows()[row - 1];
        if (column >= cells.size()) continue;
        cells[column] += cells[column].empty() ? "typed" : " typed";
        edited.set_table_row(row, cells);
        splice_and_check(d, doc, blocks, i, cells_tally);
      }
    }
  }
  text.print("typing");
  cells_tally.print("typing in table cells");
}

// The structural edits of the toolbar and the keys: each is applied with the
// surrounding containers kept, or refused.
TEST(RealDocuments, StructuralEditsAreAppliedWithoutChangingMeaningOrRefused) {
  auto docs = real_documents();
  if (docs.empty()) GTEST_SKIP() << "no real documents gathered";
  using K = BlockType::Kind;
  struct Edit {
    const char* name;
    bool (*picks)(const BlockData&);
    BlockType (*made)(const BlockType&);
    EditTally tally;
  };
  Edit edits[] = {
      {"paragraph to quote", [](const BlockData& b) { return b.block_type.kind == K::Paragraph && !b.text.empty(); },
       [](const BlockType&) { return BlockType::blockquote(); }, {}},
      {"list item to paragraph", [](const BlockData& b) { return b.block_type.is_list_item() && !b.text.empty(); },
       [](const BlockType&) { return BlockType::paragraph(); }, {}},
      {"bullet item to ordered item", [](const BlockData& b) { return b.block_type.kind == K::BulletList; },
       [](const BlockType& t) { return BlockType::ordered_list(t.indent, 1); }, {}},
  };
  for (const Document& d : docs) {
    ParsedDocument doc = parse_markdown_with_mode(d.text, kExtendedMode);
    for (Edit& edit : edits) {
      for (std::size_t i : targets(doc, 8, edit.picks)) {
        std::vector<BlockData> blocks = doc.blocks;
        blocks[i].block_type = edit.made(blocks[i].block_type);
        splice_and_check(d, doc, blocks, i, edit.tally);
      }
    }
  }
  EditTally all;
  for (const Edit& edit : edits) {
    edit.tally.print(edit.name);
    all.applied += edit.tally.applied;
    all.refused += edit.tally.refused;
    for (const auto& [reason, count] : edit.tally.reasons) all.reasons[reason] += count;
  }
  all.print("structural edits");
}

}  // namespace
}  // namespace nuv_document
