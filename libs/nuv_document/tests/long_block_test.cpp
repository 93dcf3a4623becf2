// The work of parsing and writing one long block grows in step with its size:
// for every hard kind of block, the steps counted for a text twice as long
// stay under two and a half times those of the text (a cost that grows with
// the square of the size gives four).
#include <gtest/gtest.h>

#include <string>

#include "long_block_texts.h"
#include "nuv_document/lib.h"
#include "nuv_document/work_count.h"

namespace nuv_document {
namespace {

struct Steps {
  std::uint64_t parse = 0;
  std::uint64_t write = 0;
};

Steps steps_for(const std::string& text) {
  Steps steps;
  std::uint64_t before = detail::work_steps;
  ParsedDocument doc = parse_markdown(text, true);
  steps.parse = detail::work_steps - before;
  before = detail::work_steps;
  std::string structured = document_to_markdown(FrontMatter{}, doc.blocks, doc.structure, true);
  std::string flat = write_markdown(doc.blocks, true, true);
  steps.write = detail::work_steps - before;
  EXPECT_FALSE(structured.empty());
  EXPECT_FALSE(flat.empty());
  return steps;
}

TEST(LongBlocks, WorkGrowsInStepWithTheSize) {
  constexpr std::size_t kSize = 8 * 1024;
  for (const long_blocks::Pattern& pattern : long_blocks::patterns()) {
    SCOPED_TRACE(std::string(pattern.name));
    Steps small = steps_for(pattern.make(kSize));
    Steps large = steps_for(pattern.make(2 * kSize));
    ASSERT_GT(small.parse, 0u);
    ASSERT_GT(small.write, 0u);
    EXPECT_LT(static_cast<double>(large.parse) / static_cast<double>(small.parse), 2.5)
        << small.parse << " parse steps, twice the size " << large.parse;
    EXPECT_LT(static_cast<double>(large.write) / static_cast<double>(small.write), 2.5)
        << small.write << " write steps, twice the size " << large.write;
  }
}

// What the faster paths must keep: a parse of each kind written and read
// again gives the same blocks.
TEST(LongBlocks, WrittenBlocksReadBackTheSame) {
  for (const long_blocks::Pattern& pattern : long_blocks::patterns()) {
    SCOPED_TRACE(std::string(pattern.name));
    ParsedDocument doc = parse_markdown(pattern.make(2048), false);
    std::string written = document_to_markdown(FrontMatter{}, doc.blocks, doc.structure, false);
    EXPECT_EQ(parse_markdown(written, false).blocks, doc.blocks);
  }
}

}  // namespace
}  // namespace nuv_document
