/*
 * Parses short inline documents and checks either the tree that comes back or the error. The first
 * test starts at the root and follows first_child and next_sibling from node to node, so a wrong
 * link shows up as a wrong kind or text further on. The refusal test runs a table of inputs
 * through one loop and compares how each error begins. The last two pin down the node budget at
 * its exact edge and the depth count.
 */
#include "platform/xml/xml.h"

#include <gtest/gtest.h>

#include <string>

namespace px = platform::xml;

namespace {

TEST(XmlReader, ElementsAttributesAndTextInDocumentOrder) {
  auto doc = px::parse(
      "<?xml version=\"1.0\"?><w:a xmlns:w=\"urn:w\" xmlns:r=\"urn:r\" w:val=\"1\" plain=\"2\">"
      "<w:b>x &amp; &#x41;<![CDATA[<y>]]></w:b><!--c--><?pi data?><c q=\"a=1&amp;b&lt;2 &amp;#38; &#x26;\"/></w:a>");
  ASSERT_TRUE(doc) << doc.error();
  const px::NodeId root = doc->root();
  ASSERT_NE(root, px::kNoNode);
  EXPECT_EQ((*doc)[root].ns, "urn:w");
  EXPECT_EQ((*doc)[root].name, "a");
  ASSERT_NE(doc->attribute(root, "urn:w", "val"), nullptr);
  EXPECT_EQ(doc->attribute(root, "urn:w", "val")->value, "1");
  EXPECT_EQ(doc->attribute(root, "", "plain")->value, "2");
  // "val" exists only in urn:w, and an empty namespace matches only attributes that have none.
  EXPECT_EQ(doc->attribute(root, "", "val"), nullptr);
  const px::NodeId b = (*doc)[root].first_child;
  const px::NodeId text = (*doc)[b].first_child;
  EXPECT_EQ((*doc)[text].kind, px::Node::Kind::Text);
  EXPECT_EQ((*doc)[text].text, "x & A<y>");
  // Depth counts from the document node at 0: a is 1, b is 2, its text is 3.
  EXPECT_EQ((*doc)[text].depth, 3);
  // Descendants are the nodes up to the subtree end.
  EXPECT_EQ((*doc)[root].subtree_end, doc->size());
  EXPECT_EQ((*doc)[b].subtree_end, text + 1);
  const px::NodeId comment = (*doc)[b].next_sibling;
  EXPECT_EQ((*doc)[comment].kind, px::Node::Kind::Comment);
  EXPECT_EQ((*doc)[(*doc)[comment].next_sibling].kind, px::Node::Kind::ProcessingInstruction);
  // References in attribute values come decoded, ampersands included.
  const px::NodeId c = (*doc)[(*doc)[comment].next_sibling].next_sibling;
  EXPECT_EQ(doc->attribute(c, "", "q")->value, "a=1&b<2 &#38; &");
}

TEST(XmlReader, RefusesDocumentTypesEntitiesAndMalformedText) {
  struct Case {
    const char* name;
    std::string text;
    // Only the start is compared, because the rest of a syntax error is libxml2's own wording.
    std::string expected_start;
  };
  const Case cases[] = {
      {"entity expansion", "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"xxxxxxxx\"><!ENTITY y \"&x;&x;&x;\">]><a>&y;</a>",
       std::string(px::kDocumentTypeRefused)},
      {"external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>",
       std::string(px::kDocumentTypeRefused)},
      {"external subset", "<!DOCTYPE a SYSTEM \"http://example.invalid/a.dtd\"><a/>", std::string(px::kDocumentTypeRefused)},
      {"undeclared entity", "<a>&nbsp;</a>", "XML error at line 1"},
      {"mismatched tags", "<a><b></a>", "XML error at line 1"},
      {"no root", "", "XML error"},
      {"two roots", "<a/><b/>", "XML error at line 1"},
  };
  for (const Case& c : cases) {
    auto doc = px::parse(c.text);
    ASSERT_FALSE(doc) << c.name;
    EXPECT_TRUE(doc.error().starts_with(c.expected_start)) << c.name << ": " << doc.error();
  }
}

TEST(XmlReader, StopsAtTheNodeBudget) {
  std::string text = "<a>";
  // One a and nine b make ten nodes, so a budget of 10 just fits and 9 fails on the last b.
  for (int i = 0; i < 9; ++i) text += "<b/>";
  text += "</a>";
  EXPECT_TRUE(px::parse(text, {.max_nodes = 10}));
  auto over = px::parse(text, {.max_nodes = 9});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), px::kTooManyNodes);
}

TEST(XmlReader, ReportsTheDeepestNesting) {
  std::string text;
  for (int i = 0; i < 63; ++i) text += "<a>";
  for (int i = 0; i < 63; ++i) text += "</a>";
  auto doc = px::parse(text);
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->max_depth(), 63);
}

}  // namespace
