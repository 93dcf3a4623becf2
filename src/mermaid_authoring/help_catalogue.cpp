/*
 * Answers quick-help lookups from constant tables, with linear scans and no mutable state. The
 * topic table comes first because the template table takes pointers into it while it is being
 * built at compile time. A text search is broken into lower-case words once, then each topic is
 * tested against them in table order. A diagram source takes another path: its detected kind is
 * compared with the kind detected from each template's header.
 */
#include "mermaid_authoring/help_catalogue.h"

#include <array>
#include <string>

#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/text_measure.h"
#include "plovex_diagrams/tokens.h"

namespace mermaid_authoring {

namespace {

// Row order is visible to callers: search results keep it, and the tests address a row by its
// index.
constexpr MermaidHelpTopic kTopics[] = {
#include "mermaid_authoring/help_topics_data.inc"
};
static_assert(std::size(kTopics) == 27);

// The completion tests look these labels up by typed prefix, so "date" finds dateFormat. The
// insert text must also render when added as an indented line at the end of the gantt example.
constexpr MermaidSnippet kGanttSnippets[] = {
    {"title", "Diagram title", "title Project plan"},
    {"dateFormat", "Date format for task start dates", "dateFormat YYYY-MM-DD"},
    {"section", "Group related tasks", "section Delivery"},
    {"Task", "A task with a start date and duration", "Task :2026-10-20, 2d"},
};
constexpr MermaidSnippet kMindmapSnippets[] = {
    {"Topic", "Child topic: indent beneath its parent", "Topic"},
    {"((Topic))", "Circle-shaped topic", "((Topic))"},
    {"[Topic]", "Rectangle-shaped topic", "[Topic]"},
};
constexpr MermaidSnippet kErSnippets[] = {
    {"ENTITY", "One-to-many relationship", "ENTITY ||--o{ ITEM : contains"},
    {"PARENT", "One-to-one relationship", "PARENT ||--|| CHILD : has"},
};
constexpr MermaidSnippet kStateSnippets[] = {
    {"[*]", "Initial transition", "[*] --> Draft"},
    {"State", "Labeled state transition", "State --> Next : Event"},
    {"state", "Name a state", "state \"Display label\" as State"},
};
constexpr MermaidSnippet kTimelineSnippets[] = {
    {"title", "Diagram title", "title Milestones"},
    {"section", "Group periods", "section Launch"},
    {"Period", "Period and event", "Period : Event"},
};
constexpr MermaidSnippet kPieSnippets[] = {
    {"title", "Diagram title", "title Distribution"},
    {"\"Category\"", "Category and positive value", "\"Category\" : 25"},
};
constexpr MermaidSnippet kKanbanSnippets[] = {
    {"column[Label]", "Column: align with other columns", "column[Label]"},
    {"card[Task]", "Card: indent beneath its column", "card[Task]"},
};

// Runs during constant evaluation of the template table. An id that matches no topic yields a null
// pointer and still compiles, so a misspelling only shows up in the test that checks each
// template's topic.
constexpr const MermaidHelpTopic* topic_ptr(std::string_view id) {
  for (const auto& t : kTopics)
    if (t.id == id) return &t;
  return nullptr;
}

constexpr std::string_view kTested = "A tested example for the bundled renderer.";

// The header and the topic id are separate spellings: "erDiagram" goes with the id "er". A header
// has to be recognised by detect_kind and has to begin its topic's example. Rows with an empty
// snippet list offer no statements.
constexpr MermaidDiagramTemplate kTemplates[] = {
    {"gantt", topic_ptr("gantt"), "Plan tasks and dates across project phases.", kGanttSnippets},
    {"mindmap", topic_ptr("mindmap"), "Organize ideas into a branching hierarchy.", kMindmapSnippets},
    {"erDiagram", topic_ptr("er"), "Describe entities and their relationships.", kErSnippets},
    {"stateDiagram-v2", topic_ptr("state"), "Show states and transitions in a lifecycle.", kStateSnippets},
    {"timeline", topic_ptr("timeline"), "Present milestones in chronological order.", kTimelineSnippets},
    {"pie", topic_ptr("pie"), "Compare values as portions of a total.", kPieSnippets},
    {"kanban", topic_ptr("kanban"), "Group work cards into workflow columns.", kKanbanSnippets},
    {"classDiagram", topic_ptr("class"), kTested, {}},
    {"requirementDiagram", topic_ptr("requirement"), kTested, {}},
    {"gitGraph", topic_ptr("gitgraph"), kTested, {}},
    {"xychart-beta", topic_ptr("xychart"), kTested, {}},
    {"sankey-beta", topic_ptr("sankey"), kTested, {}},
    {"packet-beta", topic_ptr("packet"), kTested, {}},
    {"quadrantChart", topic_ptr("quadrant"), kTested, {}},
    {"venn-beta", topic_ptr("venn"), kTested, {}},
    {"radar-beta", topic_ptr("radar"), kTested, {}},
    {"journey", topic_ptr("journey"), kTested, {}},
    {"treeView-beta", topic_ptr("treeview"), kTested, {}},
    {"ishikawa-beta", topic_ptr("ishikawa"), kTested, {}},
    {"treemap", topic_ptr("treemap"), kTested, {}},
    {"block-beta", topic_ptr("block"), kTested, {}},
    {"C4Container", topic_ptr("c4"), kTested, {}},
    {"architecture-beta", topic_ptr("architecture"), kTested, {}},
};
static_assert(std::size(kTemplates) == 23);

// Adding 32 takes 'A' (65) to 'a' (97). Bytes of multi-byte UTF-8 characters lie outside 'A' to
// 'Z', so they pass through unchanged and the length stays the same.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

}  // namespace

std::vector<std::string> help_query_terms(std::string_view query) {
  std::vector<std::string> words;
  std::string current;
  std::size_t i = 0;
  while (i < query.size()) {
    // next_code_point advances i, so the start is kept to copy the character's original bytes.
    const std::size_t at = i;
    const char32_t c = plovex_diagrams::next_code_point(query, i);
    // A run of white space pushes one word at most, because current is already empty at the second
    // blank.
    if (plovex_diagrams::tokens::is_unicode_whitespace(c)) {
      if (!current.empty()) words.push_back(ascii_lower(current));
      current.clear();
    } else {
      current.append(query.substr(at, i - at));
    }
  }
  // The last word has no white space after it to push it.
  if (!current.empty()) words.push_back(ascii_lower(current));
  return words;
}

// Terms are joined by "and", but each may be found in a different field, and anywhere inside a
// word: "flow" matches "flowchart". Keywords are compared as stored, so a capital letter in them
// would never match a lower-cased term.
bool help_topic_matches(std::span<const std::string> terms, const MermaidHelpTopic& topic) {
  if (terms.empty()) return true;
  const std::string title = ascii_lower(topic.title), description = ascii_lower(topic.description);
  for (const auto& w : terms)
    if (title.find(w) == std::string::npos && description.find(w) == std::string::npos &&
        topic.keywords.find(w) == std::string_view::npos)
      return false;
  return true;
}

std::span<const MermaidHelpTopic> help_topics() { return kTopics; }
std::span<const MermaidDiagramTemplate> diagram_templates() { return kTemplates; }

// The returned copy stays usable for the whole run, since its views refer to constant data.
std::optional<MermaidHelpTopic> help_topic(std::string_view id) {
  for (const auto& t : kTopics)
    if (t.id == id) return t;
  return std::nullopt;
}

std::vector<MermaidHelpTopic> search_help_topics(std::string_view query) {
  const auto terms = help_query_terms(query);
  std::vector<MermaidHelpTopic> out;
  for (const auto& t : kTopics)
    if (help_topic_matches(terms, t)) out.push_back(t);
  return out;
}

std::optional<MermaidDiagramTemplate> help_topic_for_source(std::string_view source) {
  const auto kind = plovex_diagrams::detect_kind(source);
  // Leaves before the comparison, so unrecognised text cannot pair up with a header.
  if (kind == plovex_diagrams::DiagramKind::Unknown) return std::nullopt;
  // Comparing kinds instead of header text lets "stateDiagram" find the "stateDiagram-v2" row.
  // Flowchart and sequence sources fall through the loop because no row has their kind.
  for (const auto& t : kTemplates)
    if (plovex_diagrams::detect_kind(t.header) == kind) return t;
  return std::nullopt;
}

}  // namespace mermaid_authoring
