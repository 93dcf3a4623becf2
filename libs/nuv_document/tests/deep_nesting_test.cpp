// Documents nested deeply in lists and quotes: every walk over their tree of
// containers (parse, copy and comparison of the tree, the writer, the splice
// and its read-back, list indentation) runs in a small fixed stack, so each
// case runs on a thread with a small stack at a depth that a walk using the
// stack for every level would not survive.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>
#include <vector>

#include "nuv_document/lib.h"
#include "nuv_document/list_indent.h"
#include "nuv_document/source_edit.h"
#include "nuv_document/splice_region.h"
#include "small_stack.h"

namespace nuv_document {
namespace {

using testing_support::run_with_small_stack;

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::vector<std::string> places(const ParsedDocument& d) {
  std::vector<std::string> out;
  for (const auto& p : source_document::block_places(d, 0, d.blocks.size()))
    out.push_back(p.found ? p.containers + "/" + std::to_string(p.shared) : "-");
  return out;
}

// Parses, copies and compares the tree, writes the document back and reads
// it again; types into the last block through both entry points of the
// splice, which must agree and, when they apply the edit, give a source that
// reads back as the edited blocks. The typed source, or the refusal.
std::string exercise(const std::string& source, ParseMode mode = kExtendedMode) {
  ParsedDocument doc = parse_markdown_with_mode(source, mode);
  ParsedDocument copy = doc;
  EXPECT_TRUE(copy == doc);
  std::string written = write_structured_markdown(doc.blocks, doc.structure, true, false, mode);
  ParsedDocument again = parse_markdown_with_mode(written, mode);
  EXPECT_EQ(again.blocks, doc.blocks);
  EXPECT_EQ(places(again), places(doc));

  std::vector<BlockData> blocks = doc.blocks;
  std::size_t last = blocks.size() - 1;
  blocks[last].text.edit() += "!";
  auto whole = source_document::apply_block_edits(source, doc, blocks, mode);
  auto named = source_document::splice_block_edits(source, doc, blocks, {last, last + 1}, mode);
  EXPECT_TRUE(source_document::with_new_source(source, named) == whole);
  (void)list_indent::change_list_indent(source, last, false, mode);
  if (auto* e = std::get_if<SourceEdit>(&whole)) {
    EXPECT_EQ(parse_markdown_with_mode(e->source, mode).blocks, blocks);
    return e->source;
  }
  if (auto* err = std::get_if<SourceEditError>(&whole)) return "error: " + err->display();
  return "no change";
}

TEST(DeepNesting, EditsAndWritesInASmallStack) {
  constexpr std::size_t kDepth = 3000;
  struct Case {
    const char* name;
    std::string opener;
  } cases[] = {
      {"bullet items", "- "},
      {"numbered items", "1. "},
      {"quotes", "> "},
      {"items in quotes", "> - "},
  };
  for (const Case& c : cases) {
    std::string source = repeated(c.opener, kDepth) + "a\n";
    std::string typed;
    run_with_small_stack([&] { typed = exercise(source); });
    EXPECT_EQ(typed, repeated(c.opener, kDepth) + "a!\n") << c.name;
  }
}

// A list of `depth` levels with an item at every level, written with the
// source's own forms (the writer's forms come back from a write).
std::string nested_levels(std::size_t depth) {
  std::string out;
  for (std::size_t k = 0; k < depth; ++k) out += std::string(2 * k, ' ') + "- item\n";
  return out;
}

// Property: documents of containers nested to generated depths (bullets,
// numbers and quotes in any order, blocks at several of the levels) read,
// write back and take typing in every block without a refusal that changes
// nothing but keeps the places of all blocks.
TEST(DeepNesting, GeneratedNestingKeepsBlocksAndPlaces) {
  std::mt19937 random(74);
  const char* openers[] = {"- ", "* ", "1. ", "> "};
  run_with_small_stack([&] {
    for (std::size_t round = 0; round < 40; ++round) {
      std::size_t depth = 1 + random() % (round < 30 ? 12 : 400);
      std::string source;
      std::size_t paragraphs = 1 + random() % 3;
      for (std::size_t p = 0; p < paragraphs; ++p) {
        for (std::size_t k = 0; k < depth; ++k) source += openers[random() % 4];
        source += "text " + std::to_string(p) + "\n\n";
      }
      SCOPED_TRACE(source.substr(0, 200));
      ParsedDocument doc = parse_markdown_with_mode(source, kExtendedMode);
      std::string written = write_structured_markdown(doc.blocks, doc.structure, true, false);
      ParsedDocument again = parse_markdown_with_mode(written, kExtendedMode);
      EXPECT_EQ(again.blocks, doc.blocks);
      EXPECT_EQ(places(again), places(doc));
      for (std::size_t i = 0; i < doc.blocks.size(); ++i) {
        if (doc.blocks[i].text.empty()) continue;
        std::vector<BlockData> blocks = doc.blocks;
        blocks[i].text.edit() += " typed";
        auto r = source_document::splice_block_edits(source, doc, blocks, {i, i + 1}, kExtendedMode);
        ASSERT_TRUE(std::holds_alternative<SourceSplice>(r)) << "block " << i;
        std::string edited = std::get<SourceSplice>(r).applied_to(source);
        ParsedDocument back = parse_markdown_with_mode(edited, kExtendedMode);
        EXPECT_EQ(back.blocks, blocks);
        EXPECT_EQ(places(back), places(doc));
      }
    }
  });
}

TEST(DeepNesting, ListIndentationOfADeepItem) {
  std::string source = nested_levels(200);
  run_with_small_stack([&] {
    auto r = list_indent::change_list_indent(source, 199, false, kExtendedMode);
    ASSERT_TRUE(std::holds_alternative<SourceEdit>(r));
    EXPECT_EQ(parse_markdown_with_mode(std::get<SourceEdit>(r).source, kExtendedMode).blocks[199].block_type.indent,
              198u);
  });
}

}  // namespace
}  // namespace nuv_document
