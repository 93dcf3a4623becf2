/*
 * Checks the fence functions by exact text, since callers depend on every byte outside a replaced
 * body staying as it was. Wrapping, opening lines and pasted text are tested on short strings.
 * Replacing and removing work on whole documents, where a block is addressed by its ordinal and
 * guarded by the body the caller expects.
 */
#include "mermaid_authoring/fences.h"

#include <gtest/gtest.h>

namespace mermaid_authoring {
namespace {

constexpr auto kMode = nuv_document::kExtendedMode;

TEST(Fences, Wrap) {
  // A run of five backticks needs a fence of six, while runs of one and two stay under the minimum
  // of three. A source that already ends in a line feed gets no second one, and an empty source
  // still gets a body line.
  const std::pair<std::string, std::string> cases[] = {
      {"graph TD\nA-->B", "```mermaid\ngraph TD\nA-->B\n```"},
      {"a\n```\nb", "````mermaid\na\n```\nb\n````"},
      {"x `````", "``````mermaid\nx `````\n``````"},
      {"`a` ``b``", "```mermaid\n`a` ``b``\n```"},
      {"one\r\ntwo", "```mermaid\r\none\r\ntwo\r\n```"},
      {"one\n", "```mermaid\none\n```"},
      {"", "```mermaid\n\n```"},
  };
  for (const auto& [source, wrapped] : cases) EXPECT_EQ(wrap_in_mermaid_fence(source), wrapped) << source;
}

// Two leading spaces are allowed, but four spaces or a tab make the line something other than a
// fence. The info of a backtick fence may not contain a backtick, whereas a tilde fence accepts a
// tilde in its info.
TEST(Fences, OpeningLine) {
  EXPECT_EQ(parse_fence_opening("  ```mermaid  "), (FenceOpening{3, '`', "mermaid"}));
  EXPECT_EQ(parse_fence_opening("~~~~ info ~ x"), (FenceOpening{4, '~', "info ~ x"}));
  EXPECT_FALSE(parse_fence_opening("    ```mermaid"));
  EXPECT_FALSE(parse_fence_opening("```a`b"));
  EXPECT_FALSE(parse_fence_opening("``mermaid"));
  EXPECT_FALSE(parse_fence_opening("   "));
  EXPECT_FALSE(parse_fence_opening("\t```"));
}

TEST(Fences, PasteNormalization) {
  struct Case {
    std::string clipboard;
    std::string result;  // body, or "ERR " + refusal
  };
  // The info word is case-sensitive here: "Mermaid" is refused, although block replacement accepts
  // "MerMaid". A four-character fence is not closed by three characters but is closed by five. The
  // body keeps its line endings, including the last one, and a blank body gets the same refusal as
  // a blank clipboard.
  const Case cases[] = {
      {"  graph TD\n  A --> B\n\n", "  graph TD\n  A --> B\n\n"},
      {" \n\t ", "ERR Clipboard has no Mermaid text."},
      {"```mermaid", "ERR Paste a complete Mermaid block."},
      {"```Mermaid\ngraph TD\n```", "ERR Paste raw Mermaid source or one Mermaid code block."},
      {"```js\nx\n```", "ERR Paste raw Mermaid source or one Mermaid code block."},
      {"````mermaid\ngraph TD\n```\n", "ERR Paste a complete Mermaid block with its closing fence."},
      {"````mermaid\ngraph TD\r\nA\r\n`````\n", "graph TD\r\nA\r\n"},
      {"\n ```mermaid title\ngraph TD\n```\n\n", "graph TD\n"},
      {"```mermaid\ngraph TD\n```\nmore", "ERR Paste one Mermaid block at a time."},
      {"```mermaid\n  \n\n```", "ERR Clipboard has no Mermaid text."},
      {"~~~mermaid\npie\n~~~", "pie\n"},
  };
  for (const auto& c : cases) {
    auto r = normalize_pasted_mermaid(c.clipboard);
    // Both outcomes are folded into one string so that a single table can hold bodies and
    // refusals.
    EXPECT_EQ(r ? std::string(*r) : "ERR " + r.error(), c.result) << c.clipboard;
  }
}

TEST(Fences, ReplaceBodyOfTheNthMermaidBlock) {
  // The mermaid fence inside the longer js fence is content of that block and is not counted.
  // Ordinal 0 is therefore the graph and ordinal 1 the pie.
  const std::string doc =
      "# Title\n\n````js\n```mermaid\nnot a diagram\n```\n````\n\n```mermaid\ngraph TD\nA --> B\n```\n\ntext\n\n"
      "```MerMaid\npie\n```\n";
  auto first = replace_mermaid_block_source(doc, 0, "graph TD\nA --> B", "graph LR\nX", kMode);
  // Stops the test here on a refusal, before the empty optional would be dereferenced.
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first,
            "# Title\n\n````js\n```mermaid\nnot a diagram\n```\n````\n\n```mermaid\ngraph LR\nX\n```\n\ntext\n\n"
            "```MerMaid\npie\n```\n");
  // The expected body carries its final line feed this time and still matches. The new body's own
  // final line feed does not add a blank line before the closing fence.
  auto second = replace_mermaid_block_source(doc, 1, "pie\n", "pie\n  \"a\" : 1\n", kMode);
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(second->ends_with("```MerMaid\npie\n  \"a\" : 1\n```\n"));
  // The body no longer holds what the editor last knew: refused.
  EXPECT_FALSE(replace_mermaid_block_source(doc, 0, "graph TD\nA --> C", "x", kMode));
  // Two blocks are counted, so ordinal 2 is one past the last.
  EXPECT_FALSE(replace_mermaid_block_source(doc, 2, "", "x", kMode));
  // A fence left open at the end of the text, and a new body with a line
  // that would close the fence (the closing rule's marker and length), are
  // refused; a line of the other marker, or a shorter run, is body.
  EXPECT_FALSE(replace_mermaid_block_source("A\n\n```mermaid\npie\n", 0, "pie\n", "pie\nx", kMode));
  // A closing line may be indented, longer than the opening run or followed by white space, so
  // each of these would end the block early.
  for (const char* closing : {"```", "  ````  ", "```\t"})
    EXPECT_FALSE(replace_mermaid_block_source("```mermaid\npie\n```\n", 0, "pie", std::string("pie\n") + closing, kMode))
        << closing;
  EXPECT_FALSE(replace_mermaid_block_source("~~~mermaid\npie\n~~~\n", 0, "pie", "~~~\npie", kMode));
  EXPECT_EQ(*replace_mermaid_block_source("~~~mermaid\npie\n~~~\n", 0, "pie", "```\npie", kMode),
            "~~~mermaid\n```\npie\n~~~\n");
  EXPECT_EQ(*replace_mermaid_block_source("````mermaid\npie\n````\n", 0, "pie", "pie\n```", kMode),
            "````mermaid\npie\n```\n````\n");
  // Text after the run stops the line from closing the fence, so it is accepted as body.
  EXPECT_EQ(*replace_mermaid_block_source("```mermaid\npie\n```\n", 0, "pie", "pie\n``` x", kMode),
            "```mermaid\npie\n``` x\n```\n");
  // An empty new body leaves the fence lines adjacent.
  EXPECT_EQ(*replace_mermaid_block_source("```mermaid\npie\n```", 0, "pie", "", kMode), "```mermaid\n```");
}

// The new source uses a bare line feed, yet both body lines come out with CRLF, taken from the
// existing body. The expected source needs no line ending to match.
TEST(Fences, ReplaceKeepsCrlfBodies) {
  const std::string doc = "intro\r\n\r\n```mermaid\r\ngraph TD\r\n```\r\n";
  auto r = replace_mermaid_block_source(doc, 0, "graph TD", "graph LR\nA --> B", kMode);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, "intro\r\n\r\n```mermaid\r\ngraph LR\r\nA --> B\r\n```\r\n");
}

// The surrounding text is checked by search, not byte for byte, so the blank lines left around the
// gap are not fixed by this test. The two refusals are told apart by their text: a body that
// differs, and an ordinal with no block.
TEST(Fences, RemoveBlockChecksTheSource) {
  const std::string doc = "Before\n\n```mermaid\npie\n```\n\nAfter\n";
  auto removed = remove_mermaid_block(doc, 0, "pie", kMode);
  ASSERT_TRUE(removed.has_value()) << removed.error();
  EXPECT_EQ(removed->find("mermaid"), std::string::npos);
  EXPECT_NE(removed->find("Before"), std::string::npos);
  EXPECT_NE(removed->find("After"), std::string::npos);
  EXPECT_TRUE(remove_mermaid_block(doc, 0, "pie\n", kMode).has_value());
  EXPECT_EQ(remove_mermaid_block(doc, 0, "gantt", kMode).error(), "selected Mermaid source has changed");
  EXPECT_EQ(remove_mermaid_block(doc, 1, "pie", kMode).error(), "selected Mermaid block has no source fence");
}

}  // namespace
}  // namespace mermaid_authoring
