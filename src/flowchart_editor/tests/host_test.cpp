// The diagram editor's panel, keys and example gallery, driven headless.
#include <gtest/gtest.h>

#include "flowchart_editor/gallery.h"
#include "flowchart_editor/panel.h"
#include "flowchart_editor/tests/core_fixture.h"

namespace flowchart_editor::testing {
namespace {

TEST(Gallery, CatalogueInCardOrderWithExactTexts) {
  const auto templates = gallery::diagram_draft_templates();
  struct Row {
    std::string_view id, title, first_line, capability;
  } rows[] = {
      {"flowchart", "Process", "flowchart LR", gallery::kVisualEditing},
      {"decision", "Decision", "flowchart TD", gallery::kVisualEditing},
      {"sequence", "Sequence", "sequenceDiagram", gallery::kVisualEditing},
      {"state", "States", "stateDiagram-v2", gallery::kVisualEditing},
      {"class", "Classes", "classDiagram", gallery::kVisualEditing},
      {"pie", "Pie chart", "pie", gallery::kVisualEditing},
      {"gantt", "Gantt", "gantt", gallery::kVisualEditing},
      {"mindmap", "Mindmap", "mindmap", gallery::kVisualEditing},
      {"er", "Entity relationships", "erDiagram", gallery::kVisualEditing},
      {"timeline", "Timeline", "timeline", gallery::kVisualEditing},
      {"kanban", "Kanban", "kanban", gallery::kVisualEditing},
  };
  ASSERT_EQ(templates.size(), std::size(rows));
  for (std::size_t i = 0; i < templates.size(); ++i) {
    EXPECT_EQ(templates[i].id, rows[i].id);
    EXPECT_EQ(templates[i].title, rows[i].title);
    EXPECT_EQ(templates[i].source.substr(0, templates[i].source.find('\n')), rows[i].first_line);
    EXPECT_FALSE(templates[i].source.ends_with('\n')) << rows[i].id;
    EXPECT_EQ(gallery::capability_line(i), rows[i].capability) << rows[i].id;
  }
  EXPECT_EQ(templates[1].source,
            "flowchart TD\n    start[Start] --> choice{Ready?}\n    choice -->|Yes| done[Continue]\n"
            "    choice -->|No| fix[Fix the issue]\n    fix --> choice");
}

}  // namespace
}  // namespace flowchart_editor::testing
