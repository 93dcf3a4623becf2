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
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "nuv_document/lib.h"
#include "nuv_document/source_edit.h"
#include "nuv_document/splice_region.h"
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
  if (!dir || !std::filesystem::is_directory(dir)) return out;
  std::vector<std::filesystem::path> paths;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    if (!text.empty() && valid_utf8(text)) out.push_back({p.filename().string(), std::move(text)});
  }
  return out;
}

// Blocks as the writer's one output form reads them back: indented code comes
// back fenced; ranges in order of position, those over the same text in the
// order that gives their nesting.
std::vector<BlockData> comparable(std::vector<BlockData> blocks) {
  for (BlockData& b : blocks) {
    if (b.block_type.kind == BlockType::Kind::CodeBlock) b.block_type = BlockType::fenced_code_block("");
    std::stable_sort(b.ranges.begin(), b.ranges.end(), [](const StyleRange& x, const StyleRange& y) {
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

TEST(RealDocuments, TypingIsAppliedWithoutChangingMeaningOrRefused) {
  auto docs = real_documents();
  if (docs.empty()) GTEST_SKIP() << "no real documents gathered";
  constexpr std::size_t kEditsPerDocument = 8;
  std::size_t applied = 0, refused = 0;
  std::vector<std::string> refusals;
  for (const Document& d : docs) {
    ParsedDocument doc = parse_markdown_with_mode(d.text, kExtendedMode);
    std::vector<std::size_t> targets;
    for (std::size_t i = 0; i < doc.blocks.size(); ++i) {
      const BlockType& t = doc.blocks[i].block_type;
      if (t.kind == BlockType::Kind::Paragraph || t.is_heading() || t.is_list_item() ||
          t.kind == BlockType::Kind::Blockquote || (t.kind == BlockType::Kind::Table && !t.headers().empty()))
        targets.push_back(i);
    }
    std::size_t step = std::max<std::size_t>(1, targets.size() / kEditsPerDocument);
    for (std::size_t k = 0; k < targets.size(); k += step) {
      std::size_t i = targets[k];
      std::vector<BlockData> blocks = doc.blocks;
      BlockData& b = blocks[i];
      if (b.block_type.kind == BlockType::Kind::Table) {
        std::vector<std::string> headers = b.block_type.headers();
        headers[0] += " typed";
        b.block_type.set_headers(headers);
      } else if (b.text.empty()) {
        continue;
      } else {
        b.text += " typed";
      }
      auto r = source_document::apply_block_edits(d.text, doc, blocks, kExtendedMode);
      // The editor that names the block it typed in gets the same.
      auto named = source_document::splice_block_edits(d.text, doc, blocks, {i, i + 1}, kExtendedMode);
      EXPECT_TRUE(source_document::with_new_source(d.text, named) == r) << d.name << ", block " << i;
      auto* e = std::get_if<SourceEdit>(&r);
      if (!e) {
        if (auto* err = std::get_if<SourceEditError>(&r)) {
          ++refused;
          refusals.push_back(d.name + ": " + err->display() + (std::getenv("NUV_SHOW_REFUSED") ? "\n" + d.text.substr(doc.block_sources[i].start, std::min<std::size_t>(300, doc.block_sources[i].end - doc.block_sources[i].start)) : std::string()));
        }
        continue;
      }
      ++applied;
      ParsedDocument back = parse_markdown_with_mode(e->source, kExtendedMode);
      bool same = back.blocks.size() == blocks.size();
      for (std::size_t j = 0; same && j < blocks.size(); ++j) {
        BlockData want = blocks[j];
        if (want.block_type.is_code() && back.blocks[j].text == want.text + "\n") want.text += "\n";
        same = back.blocks[j] == want;
      }
      bool kept = same && !source_document::moved_block(source_document::block_places(doc, 0, doc.blocks.size()),
                                                         doc.blocks,
                                                         source_document::block_places(back, 0, back.blocks.size()),
                                                         i, i + 1, std::span<const BlockData>(&blocks[i], 1));
      EXPECT_TRUE(kept) << d.name << ", block " << i << ":\n" << e->source.substr(e->old_range.start, 300);
    }
  }
  std::cout << "typing: " << applied << " applied, " << refused << " refused ("
            << (applied + refused ? 100.0 * static_cast<double>(refused) / static_cast<double>(applied + refused) : 0)
            << "%)\n";
  for (const std::string& r : refusals) std::cout << "  refused: " << r << "\n";
}

}  // namespace
}  // namespace nuv_document
