// Completions for the Mermaid source before the caret: diagram kinds on an
// empty first line, directions after the flowchart header word, node and edge
// snippets in a flowchart body, sequence snippets, and the per-kind snippets
// of the diagram templates. Pure functions of the text and a caret offset.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mermaid_authoring {

struct MermaidCompletion {
  std::string id;
  std::string label;        // shown, and matched against the typed word
  std::string detail;       // short description beside the label
  std::string insert_text;  // replaces the word before the caret
  bool operator==(const MermaidCompletion&) const = default;
};

// The list for the text before the caret; may be empty.
std::vector<MermaidCompletion> completion_items(std::string_view source, std::size_t caret);

// The (start, end) byte range that accepting a completion replaces.
std::pair<std::size_t, std::size_t> token_start_before(std::string_view source, std::size_t caret);

// The 25 diagram-kind completions.
std::vector<MermaidCompletion> diagram_kind_completions();

// The completions whose label starts with the word typed before the caret
// (ASCII letters folded; "-", ":", ";", ">" and "|" trimmed from the word);
// the whole list when the word is empty or nothing matches.
std::vector<MermaidCompletion> filter_completions(const std::vector<MermaidCompletion>& completions,
                                                  std::string_view source, std::size_t caret);
inline std::vector<MermaidCompletion> filter_by_token(const std::vector<MermaidCompletion>& completions,
                                                      std::string_view source, std::size_t caret) {
  return filter_completions(completions, source, caret);
}

// Whether the completion's label, ASCII letters lower-cased, begins with the
// (already lower-cased) prefix.
bool completion_matches(std::string_view prefix, const MermaidCompletion& completion);

}  // namespace mermaid_authoring
