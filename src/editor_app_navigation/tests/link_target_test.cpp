// Where links go: headings, addresses, other documents and files, with the
// document model's heading slugs, percent escapes and both path styles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editor_app_navigation/link_target.h"
#include "editor_app_navigation/source_offsets.h"
#include "nuv_document/table_of_contents.h"

namespace nuv::editor_app_navigation {
namespace {

using K = LinkTarget::Kind;

// The expected values give the kind, the address, the path and the fragment. Relative targets are
// resolved against the folder of the open document, so "other.md" becomes "/notes/other.md", and
// stay as they are when no document is open. A path is percent-decoded, though "100%.md" and
// "bad%FF.md" keep their text, while a fragment keeps its escapes. An empty fragment, as in "#",
// differs from none: "guide.md" opens the document, but "/notes//guide.md#" is a heading in the
// open one.
TEST(LinkTarget, ClassificationTable) {
  const std::optional<std::string> doc = "/notes/guide.md";
  struct Case {
    std::string target;
    std::optional<std::string> document;
    LinkTarget expected;
  };
  const Case cases[] = {
      {"#setup", doc, {K::Heading, "", "", "setup"}},
      {"  #Getting%20started \u00a0", doc, {K::Heading, "", "", "Getting%20started"}},
      {"#", doc, {K::Heading, "", "", ""}},
      {"https://example.org/a b", doc, {K::External, "https://example.org/a b", "", std::nullopt}},
      {"MAILTO:someone@example.org", doc, {K::External, "MAILTO:someone@example.org", "", std::nullopt}},
      {"xmpp:chat@example.org", doc, {K::External, "xmpp:chat@example.org", "", std::nullopt}},
      {"ftp://example.org/file.md", doc, {K::Shell, "ftp://example.org/file.md", "", std::nullopt}},
      {"javascript:alert(1)", doc, {K::Shell, "javascript:alert(1)", "", std::nullopt}},
      {"file://otherhost/share/a.md", doc, {K::Shell, "file://otherhost/share/a.md", "", std::nullopt}},
      {"#", std::nullopt, {K::Heading, "", "", ""}},
      {"other.md", doc, {K::MarkdownDocument, "", "/notes/other.md", std::nullopt}},
      {"sub/../other.MARKDOWN#Intro", doc, {K::MarkdownDocument, "", "/notes/other.MARKDOWN", "Intro"}},
      {"My%20Notes.md", doc, {K::MarkdownDocument, "", "/notes/My Notes.md", std::nullopt}},
      {"100%.md", doc, {K::MarkdownDocument, "", "/notes/100%.md", std::nullopt}},
      {"bad%FF.md", doc, {K::MarkdownDocument, "", "/notes/bad%FF.md", std::nullopt}},
      {"sub\\child.md", doc, {K::MarkdownDocument, "", "/notes/sub/child.md", std::nullopt}},
      {"C:\\Docs\\a.md#x", doc, {K::MarkdownDocument, "", "C:/Docs/a.md", "x"}},
      {"/abs/b.nuvpack", doc, {K::MarkdownDocument, "", "/abs/b.nuvpack", std::nullopt}},
      {"file:///abs/c%20d.md", doc, {K::MarkdownDocument, "", "/abs/c d.md", std::nullopt}},
      {"file://localhost/abs/e.md", doc, {K::MarkdownDocument, "", "/abs/e.md", std::nullopt}},
      {"file:///C:/Docs/f.md", doc, {K::MarkdownDocument, "", "C:/Docs/f.md", std::nullopt}},
      {"images/pic.png", doc, {K::LocalFile, "", "/notes/images/pic.png", std::nullopt}},
      {"other.md", std::nullopt, {K::MarkdownDocument, "", "other.md", std::nullopt}},
      // The open document itself with a fragment, under other spellings.
      {"guide.md#usage", doc, {K::Heading, "", "", "usage"}},
      {"./sub/../guide.md#usage", doc, {K::Heading, "", "", "usage"}},
      {"/notes//guide.md#", doc, {K::Heading, "", "", ""}},
      // Without a fragment it is opened like any other document.
      {"guide.md", doc, {K::MarkdownDocument, "", "/notes/guide.md", std::nullopt}},
      {"#frag-only-path", std::nullopt, {K::Heading, "", "", "frag-only-path"}},
  };
  // Printing the target names the failing row, since all rows share this one check.
  for (const Case& c : cases) EXPECT_EQ(classify_link(c.target, c.document), c.expected) << c.target;
}

TEST(LinkTarget, SameFileUnderAnotherNameOnDisk) {
  namespace fs = std::filesystem;
  // The process id keeps test programs running at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("nuv-link-" + std::to_string(::getpid()));
  fs::create_directories(dir / "real");
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before it is looked at.
  std::ofstream(dir / "real" / "doc.md") << "# A\n";
  std::error_code ec;
  fs::create_directory_symlink(dir / "real", dir / "alias", ec);
  // The checks below need the link, so the test stops here when the file system refuses to create
  // one.
  ASSERT_FALSE(ec);
  std::string doc = (dir / "real" / "doc.md").string();
  // Resolving ".." gives the path through "alias", which still differs in spelling from the one
  // through "real". Only a look at the disk shows that both are the same file, which makes the
  // link a heading jump.
  EXPECT_EQ(classify_link("../alias/doc.md#a", doc).kind, K::Heading);
  EXPECT_TRUE(paths_name_same_file((dir / "alias" / "doc.md").string(), doc));
  // A path to a file that does not exist matches nothing, even in the same folder.
  EXPECT_FALSE(paths_name_same_file((dir / "real" / "missing.md").string(), doc));
  // Removing the tree deletes the link itself and does not follow it; the error code keeps a
  // failed cleanup from throwing.
  fs::remove_all(dir, ec);
}

TEST(LinkTarget, FragmentsMatchTheModelsSlugs) {
  // A fragment is looked up among the outline's slugs after its percent
  // escapes are decoded.
  using nuv_document::table_of_contents::decode_anchor;
  using nuv_document::table_of_contents::heading_slug;
  struct Case {
    std::string heading, link;
  };
  // The first row pins the form of a slug with a literal. The second builds its link from the slug
  // itself, so unescaped text beyond ASCII must pass through decoding unchanged. In the third,
  // %C3%A9 decodes to the two UTF-8 bytes of "é".
  const Case cases[] = {
      {"Getting Started", "#getting-started"},
      {"Überblick & Ziele", "#" + heading_slug("Überblick & Ziele")},
      {"Café", "#caf%C3%A9"},
  };
  for (const Case& c : cases) {
    LinkTarget t = classify_link(c.link, std::nullopt);
    // The fragment is dereferenced next, so a target of another kind has to end the test here.
    ASSERT_EQ(t.kind, K::Heading);
    EXPECT_EQ(decode_anchor(*t.fragment), heading_slug(c.heading)) << c.link;
  }
}

TEST(SourceOffsets, MapsTextAndSource) {
  namespace so = source_offsets;
  struct Case {
    std::string source, text;
    std::size_t text_offset, source_offset;
  };
  // Each pair has to hold in both directions, so the offsets are ones where the two lookups are
  // inverse. For the escape, "a " covers source 0-2 and "*b" covers 3-5, so text 3 lies one byte
  // into the second run, at source 4. For "<BR />" the break covers source 3-9 and text 3-4: text
  // 3 gives the start of the tag, and text 4 the first byte after it.
  const Case cases[] = {
      {"plain words", "plain words", 6, 6},
      {"a \\*b", "a *b", 3, 4},             // after the escape one byte further
      {"**bold** tail", "bold tail", 5, 9},
      {"[link](x.md) end", "link end", 5, 13},
      {"one<BR />two", "one\ntwo", 3, 3},   // the break stands for the whole tag
      {"one<BR />two", "one\ntwo", 4, 9},
      {"# Title", "Title", 0, 2},
      {"x\r\ny", "x\ny", 2, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(so::text_to_source(c.source, c.text, c.text_offset), c.source_offset) << c.source;
    EXPECT_EQ(so::source_to_text(c.source, c.text, c.source_offset), c.text_offset) << c.source;
  }
  // Text that is not in the source has no mapping.
  EXPECT_FALSE(so::build_segments("abc", "abd"));
  // "a" and "b" are found but "d" is not, so the result is 0 and not the end of the part that
  // matched.
  EXPECT_EQ(so::text_to_source("abc", "abd", 2), 0u);
  // Inside a tag a source offset maps to the break it produces.
  EXPECT_EQ(so::source_to_text("one<br>two", "one\ntwo", 5), 3u);
}

}  // namespace
}  // namespace nuv::editor_app_navigation
