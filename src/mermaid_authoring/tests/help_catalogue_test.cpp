/*
 * Ties the catalogue's constant data to the real renderer, then checks search and lookup against
 * that data. Rendering each example and most snippets catches a table edit that compiles but
 * yields a broken diagram. The search expectations list ids in catalogue order, so moving a topic
 * or changing its title, description or keywords can alter them.
 */
#include "mermaid_authoring/help_catalogue.h"

#include <gtest/gtest.h>

#include "flowchart/operations.h"
#include "mermaid_export/mermaid_export.h"

namespace mermaid_authoring {
namespace {

// Copies the ids into strings so that a result list can be compared with a literal list in one
// step.
std::vector<std::string> ids(const std::vector<MermaidHelpTopic>& topics) {
  std::vector<std::string> out;
  for (const auto& t : topics) out.emplace_back(t.id);
  return out;
}
using L = std::vector<std::string>;

TEST(HelpCatalogue, EveryExampleAndTemplateRenders) {
  for (const auto& t : help_topics()) {
    auto svg = mermaid_export::render_svg_with_theme(t.example, false);
    EXPECT_TRUE(svg.has_value()) << t.id << ": " << (svg ? "" : mermaid_export::diagnostic_line(svg.error()));
  }
  for (const auto& t : flowchart::flowchart_templates()) {
    auto svg = mermaid_export::render_svg_with_theme(t.source, true);
    EXPECT_TRUE(svg.has_value()) << t.id << ": " << (svg ? "" : mermaid_export::diagnostic_line(svg.error()));
  }
  for (const auto& t : diagram_templates()) {
    // A null topic means the template named an id absent from the catalogue. The test must stop
    // here because the next line reads through the pointer.
    ASSERT_NE(t.topic, nullptr) << t.header;
    EXPECT_TRUE(t.topic->example.starts_with(t.header)) << t.header;
    for (const auto& s : t.snippets) {
      // A snippet appended to its kind's example still renders.
      const std::string line_end = t.topic->example.ends_with("\n") ? "" : "\n";
      // The snippet goes on a line of its own, indented by four spaces. The separator is left out
      // when the example already ends in a line feed.
      const std::string extended = std::string(t.topic->example) + line_end + "    " + std::string(s.insert_text);
      // In these two kinds the depth of a line decides its parent, so a fixed four-space indent is
      // not a fair check of the snippet.
      if (std::string_view(t.header) == "kanban" || std::string_view(t.header) == "mindmap") continue;  // indentation-bound
      EXPECT_TRUE(mermaid_export::render_svg_with_theme(extended, false).has_value()) << extended;
    }
  }
}

TEST(HelpCatalogue, Search) {
  EXPECT_EQ(search_help_topics("").size(), 27u);
  EXPECT_EQ(search_help_topics(" \t").size(), 27u);
  // The capital is folded and the word may sit inside a longer one.
  EXPECT_EQ(ids(search_help_topics("Arrow")), (L{"flowchart", "arrows", "sequence"}));
  EXPECT_EQ(ids(search_help_topics("state transition")), L{"state"});
  EXPECT_EQ(ids(search_help_topics("node id")), (L{"flowchart", "arrows", "shapes"}));
  // The same word is found in lower case and missed with a capital first letter, because folding
  // covers ASCII only and the stored keyword is lower case.
  EXPECT_EQ(ids(search_help_topics("\xd0\xba\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0")), L{"mindmap"});  // карта
  EXPECT_EQ(ids(search_help_topics("\xd0\x9a\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0")), L{});           // Карта
}

// Escaped literals are split before "A" and "B" because both are hexadecimal digits and would
// otherwise be read as part of the escape.
TEST(HelpCatalogue, QueryTermsAndTopicMatch) {
  using S = std::vector<std::string>;
  EXPECT_EQ(help_query_terms(""), S{});
  EXPECT_EQ(help_query_terms(" \t\n"), S{});
  EXPECT_EQ(help_query_terms("FLOW  Arrows"), (S{"flow", "arrows"}));
  // Only ASCII letters are lower-cased; a no-break space separates too.
  EXPECT_EQ(help_query_terms("\xd0\x9a\xd0\xb0" "A\xc2\xa0" "B"), (S{"\xd0\x9a\xd0\xb0" "a", "b"}));
  // "td" occurs only in the keywords and "between" only in the description, so a match on either
  // proves that its field is searched.
  const MermaidHelpTopic topic{"arrows", "Flowchart Arrows", "Links Between Nodes.", "A --> B", "edge td"};
  struct Case {
    S terms;
    bool match;
  };
  const Case cases[] = {
      {{}, true},
      {{"flow", "arrows"}, true},
      {{"between"}, true},
      {{"td"}, true},
      {{"flow", "missing"}, false},
      {{"-->"}, false},   // the example is not searched
      {{"arrows"}, true},
      {{"Flow"}, false},  // terms are matched as given
  };
  for (const Case& c : cases) EXPECT_EQ(help_topic_matches(c.terms, topic), c.match) << ::testing::PrintToString(c.terms);
  // The id is not a searched field, so a term equal to it does not match.
  EXPECT_FALSE(help_topic_matches(S{"id-only"}, MermaidHelpTopic{"id-only", "T", "D", "E", "k"}));
}

TEST(HelpCatalogue, LookupsAndTemplates) {
  EXPECT_TRUE(help_topic("c4").has_value());
  EXPECT_FALSE(help_topic("C4").has_value());
  EXPECT_TRUE(help_topic("treeview").has_value());
  EXPECT_FALSE(help_topic("treeView").has_value());
  // Fixes the class topic at index 11 and its CRLF line endings: the 14 characters are the 12 of
  // the header plus the line ending.
  EXPECT_EQ(help_topics()[11].example.substr(0, 14), "classDiagram\r\n");
  EXPECT_TRUE(help_topics()[11].example.ends_with("Animal <|-- Dog\r\n"));
  EXPECT_EQ(diagram_templates().size(), 23u);
  // Both spellings are detected as one kind and lead to the single state template.
  for (std::string_view header : {"stateDiagram\n[*] --> A", "stateDiagram-v2\n[*] --> A"})
    EXPECT_EQ(help_topic_for_source(header)->header, "stateDiagram-v2");
  EXPECT_FALSE(help_topic_for_source("flowchart TD\nA").has_value());
  EXPECT_FALSE(help_topic_for_source("graph LR").has_value());
  EXPECT_FALSE(help_topic_for_source("sequenceDiagram").has_value());
  EXPECT_FALSE(help_topic_for_source("hello").has_value());
  EXPECT_EQ(help_topic_for_source("pie\n")->snippets.size(), 2u);
}

}  // namespace
}  // namespace mermaid_authoring
