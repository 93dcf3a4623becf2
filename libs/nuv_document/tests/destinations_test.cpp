// Rewriting link and image destinations in place, and image replacement.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "nuv_document/destinations.h"

namespace nuv_document::destinations {
namespace {

// Maps whole destinations; everything else stays.
DestinationMapping mapping(std::map<std::string, std::string> table, std::vector<std::string>* seen = nullptr) {
  // The table is captured by value, so the mapping stays usable after this call returns, but seen
  // is a bare pointer and its vector must outlive the mapping. Each destination is recorded before
  // the lookup, so ones that stay unchanged are recorded too.
  return [table, seen](std::string_view d) {
    if (seen) seen->emplace_back(d);
    auto it = table.find(std::string(d));
    return it == table.end() ? std::string(d) : it->second;
  };
}

// Folds success and failure into one string, so a case expects a refusal by writing "error: " and
// the message in the same column as ordinary output.
std::string rewrite(std::string_view text, std::map<std::string, std::string> table) {
  auto r = rewrite_link_destinations(text, mapping(std::move(table)));
  return r ? *r : "error: " + r.error();
}

struct RewriteCase {
  const char* name;
  std::string text;
  // Keys are compared with the whole destination, so "a" does not touch "a.png"; an empty table
  // answers with each destination unchanged.
  std::map<std::string, std::string> table;
  std::string expected;
};

TEST(RewriteLinkDestinations, Cases) {
  // Comparison is byte for byte, so line endings, titles and existing angle brackets count. The
  // answer's characters decide how it is written: "my file.png" gains angle brackets for its
  // space, while "f(1).png" gets backslashes.
  const RewriteCase cases[] = {
      {"no links", "Plain *text*\r\n", {{"a", "b"}}, "Plain *text*\r\n"},
      {"unlocatable but kept", "[x](a) [a](a)\n", {}, "[x](a) [a](a)\n"},
      {"space gets brackets", "[x](a.png)\n", {{"a.png", "my file.png"}}, "[x](<my file.png>)\n"},
      {"parentheses escaped", "[x](a.png)\n", {{"a.png", "f(1).png"}}, "[x](f\\(1\\).png)\n"},
      {"empty answer", "[x](a.png)\n", {{"a.png", ""}}, "[x](<>)\n"},
      {"ampersand entity", "[x](a)\n", {{"a", "b&c"}}, "[x](b&amp;c)\n"},
      {"angle brackets and title", "[x](<a b> \"T\")\n", {{"a b", "c d"}}, "[x](<c d> \"T\")\n"},
      {"line break refused", "[x](a)\n", {{"a", "b\nc"}}, "error: a resource destination cannot contain a line break or NUL"},
      {"definition only", "![i][r]\n\n[r]: old.png\n", {{"old.png", "new.png"}}, "![i][r]\n\n[r]: new.png\n"},
      {"link around same image", "[![i](a)](a)\n", {{"a", "b"}}, "error: cannot safely locate an inline link destination"},
      {"front matter untouched", "---\nx: [a](a)\n---\n[a](a)\r\n", {{"a", "b"}}, "---\nx: [a](a)\n---\n[a](b)\r\n"},
      {"code and autolinks skipped", "`[a](a)` <a> [[a]]\n\n```\n[a](a)\n```\n", {{"a", "b"}},
       "`[a](a)` <a> [[a]]\n\n```\n[a](a)\n```\n"},
      {"destination on next line", "[x](\nold)\n", {{"old", "new"}}, "[x](\nnew)\n"},
      {"metadata block in body", "+++\n[a](a)\n+++\n", {{"a", "b"}}, "+++\n[a](a)\n+++\n"},
  };
  for (const RewriteCase& c : cases) EXPECT_EQ(rewrite(c.text, c.table), c.expected) << c.name;
}

TEST(RewriteLinkDestinations, FirstDefinitionOfALabelOnly) {
  std::vector<std::string> seen;
  // The empty table changes nothing; the test only looks at which destinations the mapping is
  // asked about.
  auto r = rewrite_link_destinations("[a]: one\n[a]: two\n\n[a]\n", mapping({}, &seen));
  ASSERT_TRUE(r);
  // Comparing the whole vector also shows that "one" is asked for once, although the label is both
  // defined and used.
  EXPECT_EQ(seen, std::vector<std::string>{"one"});
}

struct ImageCase {
  const char* name;
  std::string source;
  // Counts blocks from 0 without the front matter: in the first case "Text" is 0 and the image is
  // 1.
  std::size_t index;
  // old_src must equal the destination found at index, or the replacement is refused.
  std::string old_src, new_src;
  std::string expected;
};

TEST(ReplaceImageSource, Cases) {
  const ImageCase cases[] = {
      {"bare destination", "---\na: 1\n---\nText\r\n\r\n![alt](a.png)\r\n", 1, "a.png", "b c.png",
       "---\na: 1\n---\nText\r\n\r\n![alt](<b c.png>)\r\n"},
      // A reference-style image is not read as an image block at all.
      {"reference image", "![alt][r]\n\n[r]: a.png\n", 0, "a.png", "b.png",
       "error: The image no longer matches its source"},
      {"stale index", "![alt](a.png)\n", 1, "a.png", "b.png", "error: The image no longer matches its source"},
      {"other source", "![alt](a.png)\n", 0, "z.png", "b.png", "error: The image no longer matches its source"},
  };
  for (const ImageCase& c : cases) {
    auto r = replace_image_source(c.source, c.index, c.old_src, c.new_src, kAlignedMode);
    EXPECT_EQ(r ? *r : "error: " + r.error(), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace nuv_document::destinations
