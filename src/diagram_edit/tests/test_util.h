#pragma once

#include <gtest/gtest.h>

#include <string>

#include "diagram_edit/operations.h"
#include "diagram_model/parse.h"

namespace diagram_editing::testing {

inline EditableDiagram parsed(const std::string& source) {
  auto d = parse_editable_diagram(source);
  EXPECT_TRUE(d) << (d ? "" : d.error()) << "\n" << source;
  return d ? *d : EditableDiagram{};
}

// One row of an edit table: source -> operation -> expected source (or the
// refusal when `error` is set).
struct EditCase {
  std::string name;
  std::string source;
  DiagramEditOperation operation;
  std::string expected;
  std::string error;
};

inline void run_edit_cases(const std::vector<EditCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EditableDiagram d = parsed(c.source);
    auto r = apply_operation(d, c.operation);
    if (!c.error.empty()) {
      ASSERT_FALSE(r) << *r;
      EXPECT_EQ(r.error(), c.error);
    } else {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, c.expected);
    }
  }
}

}  // namespace diagram_editing::testing
