#include "editor_app_diagrams/mermaid_layout.h"

#include <gtest/gtest.h>

namespace editor_app_diagrams {
namespace {

TEST(MermaidLayout, SettingValues) {
  EXPECT_EQ(layout_preference_from_setting("adapt_to_page"), MermaidLayoutPreference::adapt_to_page);
  EXPECT_EQ(layout_preference_from_setting("preserve_direction"), MermaidLayoutPreference::preserve_direction);
  EXPECT_EQ(layout_preference_from_setting("other"), MermaidLayoutPreference::preserve_direction);
  EXPECT_EQ(layout_preference_name(MermaidLayoutPreference::adapt_to_page), "adapt_to_page");
  EXPECT_EQ(layout_preference_status(MermaidLayoutPreference::preserve_direction),
            "Flowcharts: preserve source direction \u00b7 all documents and exports");
}

TEST(MermaidLayout, ErrorCaretInTheBlockBody) {
  // Block 2 is the diagram; its body starts after the opening fence line.
  const std::string doc = "# T\n\npara\n\n```mermaid\nflowchart TD\r\n  \xc3\xa9x --> B\n```\n";
  const std::size_t body = doc.find("flowchart");
  const std::size_t second = doc.find("  \xc3\xa9x");
  struct Case {
    std::size_t line, column, offset;
  };
  const Case cases[] = {
      {1, 1, body},
      {0, 0, body},
      {1, 99, body + 12},            // past the end: before CR LF
      {2, 4, second + 4},            // after two spaces and a two-byte character
      {3, 1, doc.find("```\n", body)},  // the closing fence line counts as a line
      {9, 1, doc.size()},            // past the last line: the end of the block's range
  };
  for (const auto& c : cases) {
    auto at = mermaid_error_caret(doc, nuv_document::kExtendedMode, 2, c.line, c.column);
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(*at, c.offset) << c.line << ":" << c.column;
  }
  EXPECT_FALSE(mermaid_error_caret(doc, nuv_document::kExtendedMode, 7, 1, 1).has_value());
}

}  // namespace
}  // namespace editor_app_diagrams
