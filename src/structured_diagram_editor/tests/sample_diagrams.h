// Small diagrams that several of the structured editor's tests start from.
#pragma once

namespace structured_diagram_editor::testing {

// Items: 0 participant A (id 1), 1 participant B (id 2), 2 message A->>B (id 3).
inline constexpr const char* kSequence = "sequenceDiagram\n    participant A\n    participant B\n    A->>B: hi\n";
// Items: 0, 1 transitions, 2..4 states A, B, C (ids 3..5).
inline constexpr const char* kState = "stateDiagram-v2\n    A --> B\n    B --> C\n";
inline constexpr const char* kPie = "pie\n    \"Dogs\" : 3\n    \"Cats\" : 2\n";
inline constexpr const char* kBoard = "kanban\n  todo[Todo]\n    a[A]\n    b[B]\n  done[Done]\n";

}  // namespace structured_diagram_editor::testing
