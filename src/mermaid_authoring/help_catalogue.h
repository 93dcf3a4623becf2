// The built-in Mermaid quick help: 27 topics (title, explanation, search
// words and a working example each) and 23 diagram templates that tie a
// diagram kind's header keyword to its topic, a one-line summary and the
// statement snippets offered while typing. Constant data; nothing is loaded
// or changed at run time.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mermaid_authoring {

struct MermaidHelpTopic {
  std::string_view id;
  std::string_view title;
  std::string_view description;
  std::string_view example;
  std::string_view keywords;  // space-separated, lower case
};

struct MermaidSnippet {
  std::string_view label;
  std::string_view detail;
  std::string_view insert_text;
};

struct MermaidDiagramTemplate {
  std::string_view header;        // the kind's header keyword, as in the example
  const MermaidHelpTopic* topic;  // id, title and example of the kind
  std::string_view summary;
  std::span<const MermaidSnippet> snippets;
};

std::span<const MermaidHelpTopic> help_topics();
std::span<const MermaidDiagramTemplate> diagram_templates();

// The topic whose id equals the text (case-sensitive).
std::optional<MermaidHelpTopic> help_topic(std::string_view id);

// The words of a search text (split at Unicode white space), each with its
// ASCII letters lower-cased; none for a blank text.
std::vector<std::string> help_query_terms(std::string_view query);
// Whether every term occurs in the topic's title or description (ASCII
// letters lower-cased) or in its keywords; true for no terms.
bool help_topic_matches(std::span<const std::string> terms, const MermaidHelpTopic& topic);

// Topics in catalogue order whose title, description (ASCII letters lower
// cased) or keywords contain every word of the query; all for a blank query.
std::vector<MermaidHelpTopic> search_help_topics(std::string_view query);

// The template of the source's diagram kind; none for flowchart and sequence
// sources and for text of no known kind.
std::optional<MermaidDiagramTemplate> help_topic_for_source(std::string_view source);

}  // namespace mermaid_authoring
