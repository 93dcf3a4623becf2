// Diagrams of the line-based and ER kinds used by the property tests and the
// benchmark: hand-written ones in the shapes the engine's own tests use, and
// generated ones.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace diagram_editing::testing {

// The samples vary in layout as well as in kind. Some use CRLF line ends, several have comments or
// blank lines between statements, and the pie chart ends without a newline. States, participants,
// classes and entities that are named without a declaration occur too. Keep these traits when
// changing a sample, since they exercise the handling of positions and line ends.
inline std::vector<std::string> sample_diagrams() {
  return {
      "gantt\n    title A Gantt Diagram\n    dateFormat YYYY-MM-DD\n    section Section\n"
      "    A task :a1, 2014-01-01, 30d\n    Another task :after a1, 20d\n    section Another\n"
      "    Task in sec :2014-01-12, 12d\n    another task :a2, after a1, 24d\n",
      "gantt\r\n    dateFormat YYYY-MM-DD\r\n    %% plan\r\n    section Build\r\n    Plan :plan, 2026-10-20, 2d\r\n"
      "\r\n    Build :build, after plan, 3d\r\n",
      "mindmap\n  root\n    Origins\n      Long history\n      Popularisation\n        British author\n"
      "    Research\n      On effectiveness\n      On Automatic creation\n        Uses\n    Tools\n      Pen and paper\n",
      "timeline\n    title History of Social Media Platform\n    2002 : LinkedIn\n    2004 : Facebook\n"
      "    section Later\n    2005 : YouTube\n    %% note\n    2006 : Twitter\n",
      "pie showData\n    title Key elements in Product X\n    \"Calcium\" : 42.96\n    \"Potassium\" : 50.05\n"
      "    \"Magnesium\" : 10.01\n    \"Iron\" : 5",
      "kanban\n  todo[Todo]\n    docs[Create Documentation]\n    blog[Create Blog about the new diagram]\n"
      "  progress[In progress]\n    renderer[Create renderer]@{ assigned: 'knsv' }\n  done[Done]\n",
      "erDiagram\n    CUSTOMER ||--o{ ORDER : places\n    ORDER ||--|{ LINE_ITEM : contains\n"
      "    CUSTOMER }|..|{ DELIVERY_ADDRESS : uses\n",
      "erDiagram\r\n    CUSTOMER {\r\n        string name\r\n        string custNumber PK\r\n        string sector\r\n    }\r\n"
      "    %% orders\r\n    ORDER {\r\n        int orderNumber PK, FK \"the number\"\r\n        string deliveryAddress\r\n    }\r\n"
      "    CUSTOMER ||--o{ ORDER : places\r\n    ORDER ||--|{ LINE : contains\r\n",
      "stateDiagram-v2\n    [*] --> Still\n    Still --> [*]\n    Still --> Moving\n    Moving --> Still\n"
      "    Moving --> Crash\n    Crash --> [*]\n",
      "stateDiagram-v2\r\n    state \"Waiting\" as Wait\r\n    %% busy part\r\n    state Busy {\r\n"
      "        [*] --> Work\r\n        Work --> [*] : done\r\n        note right of Work : counts\r\n    }\r\n"
      "    state pick <<choice>>\r\n    Wait --> Busy\r\n    Busy --> pick\r\n",
      "sequenceDiagram\n    participant Alice\n    actor Bob as \"Bob B\"\n    Alice->>John: Hello John, how are you?\n"
      "    loop Healthcheck\n        John->>John: Fight against hypochondria\n    end\n    Note right of John: Rational\n"
      "    alt is sick\n        John-->>+Alice: Not so good\n    else is well\n        John->>Bob: Feeling fresh\n"
      "    end\n    %% done\n    deactivate Alice\n",
      "classDiagram\n    Animal <|-- Duck\n    Animal : +int age\n    class Duck {\n        +String beakColor\n"
      "        +swim()\n    }\n    %% fish\n    class Fish[\"Fish\"] <<entity>>\n    namespace Zoo {\n"
      "        class Keeper\n        Keeper : +feed()\n    }\n    Keeper \"1\" --> \"*\" Animal : feeds\n",
  };
}

// A mindmap, a board, a gantt chart or an ER diagram of `n` items drawn from
// `seed`, with comments and blank lines between statements.
inline std::string generated_diagram(int kind, int n, unsigned seed) {
  // The standard fixes the number sequence of mt19937, so a seed gives the same draws with any
  // conforming library. Adding, removing or reordering a draw changes the rest of the diagram for
  // existing seeds.
  std::mt19937 rng(seed);
  // Returns 0 to k - 1 and needs k above zero, because the remainder by zero is undefined. Callers
  // that pass a loop index check for zero first.
  auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
  std::string s;
  // Adds a blank line about one time in six and a comment about one time in eight, possibly both.
  // It writes whole lines, so call it after a statement has ended with its newline. The comment
  // keeps four spaces at any depth.
  auto noise = [&] {
    if (pick(6) == 0) s += "\n";
    if (pick(8) == 0) s += "    %% note " + std::to_string(pick(100)) + "\n";
  };
  // Remainders 0 to 2 give a mindmap, a board and a gantt chart; 4 to 6 give state, sequence and
  // class diagrams; 3 reaches the default and gives an ER diagram. For example, kind 10 leaves 3.
  switch (kind % 7) {
    case 4: {
      s = "stateDiagram-v2\n    [*] --> S0\n";
      // Number of open composite states, from 0 to 2, which gives indents of 4, 8 and 12. Blocks
      // still open after the loop are closed from the inside out.
      int open = 0;
      for (int i = 1; i < n; ++i) {
        const std::string pad(4 + 4 * open, ' ');
        const std::string id = "S" + std::to_string(i);
        const int r = pick(5);
        // When a draw asks for a third level, or for closing with nothing open, it falls through
        // to the last branch and writes a plain state with a note.
        if (r == 0 && open < 2) {
          // The inner start transition gives the composite state content and also names a state
          // that has no declaration, such as S3a inside S3.
          s += pad + "state " + id + " {\n" + pad + "    [*] --> " + id + "a\n";
          ++open;
        } else if (r == 1 && open > 0) {
          // Count down before writing, so the brace lines up with its opening line: from depth 2
          // it is indented by 8.
          --open;
          s += std::string(4 + 4 * open, ' ') + "}\n";
        } else if (r == 2) {
          s += pad + "state \"State " + std::to_string(i) + "\" as " + id + "\n" + pad + id + " --> [*] : ev" +
               std::to_string(i) + "\n";
        } else {
          s += pad + "state " + id + "\n" + pad + "note left of " + id + " : n" + std::to_string(i) + "\n";
        }
        noise();
      }
      while (open > 0) s += std::string(4 * open--, ' ') + "}\n";
      break;
    }
    case 5: {
      s = "sequenceDiagram\n    participant P0\n";
      int open = 0;
      for (int i = 0; i < n; ++i) {
        const std::string pad(4 + 4 * open, ' ');
        // Both names come from P0 to P3 and may be equal, which yields a message to oneself.
        const std::string a = "P" + std::to_string(pick(4));
        const std::string b = "P" + std::to_string(pick(4));
        const int r = pick(6);
        if (r == 0 && open < 2) {
          s += pad + (pick(2) ? "alt c" : "loop l") + std::to_string(i) + "\n";
          ++open;
        } else if (r == 1 && open > 0) {
          --open;
          s += std::string(4 + 4 * open, ' ') + "end\n";
        } else if (r == 2) {
          s += pad + "Note over " + a + ": n" + std::to_string(i) + "\n";
        } else {
          s += pad + a + (pick(2) ? "->>" : "-->>") + b + ": m" + std::to_string(i) + "\n";
        }
        // The participant of a note gets a declaration unless it has one. "participant P0" and its
        // newline are 15 characters, so the new line goes in right after the first declaration,
        // outside any block that is open by now. Names used in messages alone stay undeclared.
        if (r == 2 && s.find("participant " + a + "\n") == std::string::npos)
          s.insert(s.find("participant P0\n") + 15, "    participant " + a + "\n");
        noise();
      }
      while (open > 0) s += std::string(4 * open--, ' ') + "end\n";
      break;
    }
    case 6: {
      s = "classDiagram\n";
      // One namespace at a time, without nesting. While it is open, draws for another namespace or
      // for a relationship produce a plain class instead.
      bool ns = false;
      for (int i = 0; i < n; ++i) {
        const std::string pad(ns ? 8 : 4, ' ');
        const std::string c = "C" + std::to_string(i);
        const int r = pick(5);
        if (r == 0 && !ns) {
          s += "    namespace N" + std::to_string(i) + " {\n";
          ns = true;
        } else if (r == 1 && ns) {
          s += "    }\n";
          ns = false;
        } else if (r == 2) {
          s += pad + "class " + c + " {\n" + pad + "    +int f" + std::to_string(i) + "\n" + pad + "}\n";
        } else if (r == 3 && i > 0 && !ns) {
          // The target has a lower number, so a class is not linked to itself. That number may
          // belong to a step that wrote no class, and then the relationship alone names it.
          s += "    " + c + " --> C" + std::to_string(pick(i)) + " : r\n";
        } else {
          s += pad + "class " + c + "\n";
        }
        noise();
      }
      if (ns) s += "    }\n";
      break;
    }
    case 0: {
      s = "mindmap\n  Root\n";
      int depth = 1;
      for (int i = 0; i < n; ++i) {
        // Depth changes by at most one level and stays within 1 to 5, giving indents of 4 to 12.
        // The root sits at 2, so no topic becomes a second root.
        depth = std::max(1, std::min(depth + pick(3) - 1, 5));
        s += std::string(2 + 2 * depth, ' ') + "Topic " + std::to_string(i) + "\n";
        noise();
      }
      break;
    }
    case 1: {
      s = "kanban\n";
      for (int i = 0; i < n; ++i) {
        // The first line is a column, so that no card comes before a column.
        if (i == 0 || pick(4) == 0) s += "  col" + std::to_string(i) + "[Column " + std::to_string(i) + "]\n";
        else s += "    card" + std::to_string(i) + "[Card " + std::to_string(i) + "]\n";
        noise();
      }
      break;
    }
    case 2: {
      s = "gantt\n    dateFormat YYYY-MM-DD\n";
      for (int i = 0; i < n; ++i) {
        if (pick(5) == 0) s += "    section Part " + std::to_string(i) + "\n";
        else if (i > 0 && pick(3) == 0) s += "    T" + std::to_string(i) + " :t" + std::to_string(i) + ", after t0, 2d\n";
        else s += "    T" + std::to_string(i) + " :t" + std::to_string(i) + ", 2026-01-0" + std::to_string(1 + pick(9)) + ", 1d\n";
        // Later tasks refer to t0. If the first step wrote a section instead of task T0, this line
        // supplies a task with that id.
        if (i == 0 && s.find("section") != std::string::npos) s += "    T0b :t0, 2026-01-01, 1d\n";
        noise();
      }
      break;
    }
    default: {
      s = "erDiagram\n";
      for (int i = 0; i < n; ++i) {
        const std::string e = "E" + std::to_string(i);
        if (pick(2) == 0) {
          s += "    " + e + " {\n        int id PK\n        string name\n    }\n";
        } else if (i > 0) {
          // Each step names its own entity, so the lower-numbered target already occurs in the
          // text. The i > 0 test also keeps pick from getting zero.
          s += "    " + e + " ||--o{ E" + std::to_string(pick(i)) + " : links\n";
        } else {
          s += "    " + e + "\n";
        }
        noise();
      }
    }
  }
  return s;
}

}  // namespace diagram_editing::testing
