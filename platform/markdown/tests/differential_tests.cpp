// A short differential run: generated snippets rendered by this parser and by
// cmark-gfm and md4c. NUV_MARKDOWN_SNIPPETS sets the number of snippets per
// flavour for a longer run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "platform/markdown/tests/differential.h"

namespace md = platform::markdown;
namespace mt = platform::markdown::testing;

namespace {

std::string shown(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

std::size_t snippet_count() {
  if (const char* env = std::getenv("NUV_MARKDOWN_SNIPPETS")) return std::strtoull(env, nullptr, 10);
  return 4000;
}

void run(mt::Flavour flavour) {
  mt::SnippetGenerator gen(flavour == mt::Flavour::kGfm ? 2 : 1);
  std::set<std::string> reported;
  for (std::size_t i = 0, n = snippet_count(); i < n && reported.size() < 10; ++i) {
    const std::string text = gen.next(flavour);
    if (!mt::suspect(text, flavour) || mt::known_change_for(text, flavour)) continue;
    const std::string small = mt::minimize(text, flavour);
    if (!reported.insert(small).second) continue;
    ADD_FAILURE() << "snippet " << i << ": \"" << shown(small) << "\"\n  judges: " << shown(mt::judge_cmark(small, flavour))
                  << "\n  ours:   " << shown(mt::ours(small, flavour));
  }
}

TEST(MarkdownDifferential, CommonMarkSnippetsRenderAsTheJudgesAgree) { run(mt::Flavour::kCommonMark); }

TEST(MarkdownDifferential, FlavouredSnippetsRenderAsTheJudgesAgree) { run(mt::Flavour::kGfm); }

// The judges agree with each other on the reviewed fault cases too, so a
// regression in any of them shows here as well as in the fault table.
TEST(MarkdownDifferential, ReviewedCasesAgreeWithBothJudges) {
  for (const char* text : {"a\n>     b\n", "a\n-     b\n", "a\n1.  \tb", "- a\n2.     b", "a\n> <span>\n",
                           "a\n- <img src=\"x\">", "a\rb\n", "a  \rb", "[a]: /u\n-\n", "[a]: /u\n---\n",
                           "\xEF\xBB\xBF# Title\n", "- <?php\n  ", "> <?php\n>"}) {
    const std::string ours = mt::ours(text, mt::Flavour::kCommonMark);
    EXPECT_EQ(ours, mt::judge_cmark(text, mt::Flavour::kCommonMark)) << shown(text);
    if (std::string_view(text).substr(0, 3) != "\xEF\xBB\xBF") {  // md4c keeps a byte order mark as text
      EXPECT_EQ(ours, mt::judge_md4c(text, mt::Flavour::kCommonMark)) << shown(text);
    }
  }
}

// A blank line inside an HTML block of the first five kinds belongs to the
// block, so it does not make the list loose: md4c and the CommonMark
// reference agree; cmark-gfm counts it as a blank line between the items.
TEST(MarkdownDifferential, BlankLinesInsideHtmlBlocksKeepAListTightAsMd4cDoes) {
  for (const char* text : {"- <pre>\n\n- b\n", "1. <!--\n\n\n2. b\n", "- - <?x\n\n- b\n", "> - <pre>\n>\n> - b\n"}) {
    EXPECT_EQ(mt::ours(text, mt::Flavour::kCommonMark), mt::judge_md4c(text, mt::Flavour::kCommonMark)) << shown(text);
    EXPECT_EQ(mt::ours(text, mt::Flavour::kGfm), mt::judge_md4c(text, mt::Flavour::kGfm)) << shown(text);
  }
}

// Where the judges break the rule of three beside tildes (a reviewed
// difference): "_" can open and close, so it does not pair with "__"
// (1 + 2 is a multiple of three), tildes or not; cmark in plain CommonMark
// agrees. The inputs the long run stopped on are replayed from its corpus by
// platform_markdown_differential_fuzzer.
TEST(MarkdownDifferential, TheRuleOfThreeHoldsBesideTildes) {
  for (const char* text : {"~~_~~~__", "._~~~__"}) {
    EXPECT_EQ(mt::ours(text, mt::Flavour::kGfm), mt::judge_cmark(text, mt::Flavour::kCommonMark)) << text;
    EXPECT_EQ(mt::ours(text, mt::Flavour::kCommonMark), mt::judge_cmark(text, mt::Flavour::kCommonMark)) << text;
  }
}

}  // namespace
