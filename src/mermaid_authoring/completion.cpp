/*
 * Looks at the text before the caret, minus leading white space, to decide which list fits:
 * diagram kinds while the first word is being typed, directions on the flowchart header line, then
 * body snippets for the diagram in hand. First-line lists are narrowed by with_label_prefix and
 * can come back empty, while body lists go through filter_completions, which gives back the whole
 * list when nothing matches. Offsets are byte offsets into UTF-8 text, so the public functions
 * that take a caret clamp it before slicing. No changeable state is kept between calls.
 */
#include "mermaid_authoring/completion.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "flowchart/model.h"
#include "mermaid_authoring/help_catalogue.h"
#include "plovex_diagrams/text_measure.h"
#include "plovex_diagrams/tokens.h"

namespace mermaid_authoring {

namespace {

namespace tokens = plovex_diagrams::tokens;

// UTF-8 continuation bytes have the form 10xxxxxx, so a byte that fails this test begins a
// character.
bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The caret clamped to the text and moved back to a character boundary.
std::size_t clamp_caret(std::string_view source, std::size_t caret) {
  // An offset past the end becomes the end, where there is no byte to inspect, hence the size
  // check in the loop. In "aé" (3 bytes) a caret of 2 falls inside the é and moves back to 1.
  caret = std::min(caret, source.size());
  while (caret > 0 && caret < source.size() && is_continuation(static_cast<unsigned char>(source[caret]))) --caret;
  return caret;
}

// Changes ASCII letters only and keeps the byte length, so a prefix length measured on folded text
// also fits the unfolded label.
std::string fold(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  return out;
}

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool has_unicode_space(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size())
    if (tokens::is_unicode_whitespace(plovex_diagrams::next_code_point(text, i))) return true;
  return false;
}

std::string_view trim_leading_space(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    if (!tokens::is_unicode_whitespace(plovex_diagrams::next_code_point(text, next))) break;
    i = next;
  }
  return text.substr(i);
}

// Start of the run of non-white-space characters that ends at `end`.
std::size_t word_start_before(std::string_view text, std::size_t end, std::size_t floor) {
  std::size_t start = end;
  while (start > floor) {
    std::size_t prev = start - 1;
    while (prev > floor && is_continuation(static_cast<unsigned char>(text[prev]))) --prev;
    // next_code_point advances the index it is given, so a copy is passed and prev still marks
    // where the character begins.
    std::size_t probe = prev;
    if (tokens::is_unicode_whitespace(plovex_diagrams::next_code_point(text, probe))) break;
    start = prev;
  }
  return start;
}

MermaidCompletion item(std::string id, std::string_view label, std::string_view detail, std::string_view insert) {
  return MermaidCompletion{std::move(id), std::string(label), std::string(detail), std::string(insert)};
}

std::vector<MermaidCompletion> direction_completions() {
  static const std::pair<std::string_view, std::string_view> kDirections[] = {
      {"TD", "Top to bottom"}, {"LR", "Left to right"}, {"RL", "Right to left"}, {"BT", "Bottom to top"}};
  std::vector<MermaidCompletion> out;
  for (const auto& [label, detail] : kDirections)
    out.push_back(item("direction-" + fold(label), label, detail, std::string(label) + "\n    "));
  return out;
}

// Unlike filter_completions, this keeps the list empty when nothing matches, so an unknown first
// word offers nothing.
std::vector<MermaidCompletion> with_label_prefix(std::vector<MermaidCompletion> list, std::string_view typed) {
  const std::string prefix = fold(typed);
  std::erase_if(list, [&](const MermaidCompletion& c) { return !completion_matches(prefix, c); });
  return list;
}

// Collects node ids from the whole source, including text after the caret, then adds the fixed
// node and edge snippets. An id counts only where an opening bracket directly follows it: "A[One]
// --> B{Two}" gives A and B, in order of first appearance.
std::vector<MermaidCompletion> flowchart_body_completions(std::string_view source) {
  std::vector<MermaidCompletion> out;
  // Holds views into source rather than copies, which is fine because source outlives this call.
  std::unordered_set<std::string_view> seen;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (c != '(' && c != '[' && c != '{') continue;
    std::size_t start = i;
    while (start > 0) {
      const char p = source[start - 1];
      const bool id_char = (p >= 'a' && p <= 'z') || (p >= 'A' && p <= 'Z') || (p >= '0' && p <= '9') || p == '_' ||
                           p == '-';
      if (!id_char) break;
      --start;
    }
    const std::string_view id = source.substr(start, i - start);
    // The id is empty when the bracket follows something other than an id character, as with the
    // second bracket of "A((x))". A repeated id is listed once.
    if (id.empty() || !seen.insert(id).second) continue;
    out.push_back(item("existing-node-" + std::string(id), id, "Existing node id", id));
  }
  out.push_back(item("node-rectangle", "id[Label]", "New process node", flowchart::unique_id(source, "step") + "[Label]"));
  out.push_back(
      item("node-decision", "id{Question?}", "Decision node", flowchart::unique_id(source, "choice") + "{Question?}"));
  out.push_back(item("edge-arrow", "-->", "Directed connection", " --> "));
  out.push_back(item("edge-label", "-->|label|", "Labeled directed connection", " -->|label| "));
  return out;
}

std::vector<MermaidCompletion> sequence_completions() {
  return {item("participant", "participant", "Declare a participant", "participant Service"),
          item("sync-message", "->>", "Solid message arrow", "Actor->>Service: Message"),
          item("response-message", "-->>", "Dotted response arrow", "Service-->>Actor: Response")};
}

}  // namespace

// The prefix must already be folded, since only the label is folded here; "LR" as a prefix would
// match nothing.
bool completion_matches(std::string_view prefix, const MermaidCompletion& completion) {
  if (completion.label.size() < prefix.size()) return false;
  return fold(std::string_view(completion.label).substr(0, prefix.size())) == prefix;
}

std::vector<MermaidCompletion> diagram_kind_completions() {
  std::vector<MermaidCompletion> out;
  out.push_back(item("flowchart-kind", "flowchart", "Nodes connected by directed edges", "flowchart TD\n    "));
  out.push_back(
      item("sequence-kind", "sequenceDiagram", "Messages exchanged by participants", "sequenceDiagram\n    "));
  for (const auto& t : diagram_templates())
    out.push_back(item(std::string(t.topic->id) + "-kind", t.header, t.summary, t.topic->example));
  return out;
}

// The search stops at the start of the caret's line, so the replaced range never reaches into an
// earlier line. For "A --> st" with the caret at 8 the result is (6, 8), and after a space both
// ends equal the caret.
std::pair<std::size_t, std::size_t> token_start_before(std::string_view source, std::size_t caret) {
  caret = clamp_caret(source, caret);
  const std::size_t lf = source.substr(0, caret).rfind('\n');
  const std::size_t line_start = lf == std::string_view::npos ? 0 : lf + 1;
  return {word_start_before(source, caret, line_start), caret};
}

std::vector<MermaidCompletion> filter_completions(const std::vector<MermaidCompletion>& completions,
                                                  std::string_view source, std::size_t caret) {
  caret = clamp_caret(source, caret);
  std::string_view token = source.substr(0, caret).substr(word_start_before(source, caret, 0));
  // These characters are cut from both ends so that an arrow typed against a word doesn't hide it:
  // "-->st" is matched as "st", and a bare "-->" becomes empty and yields the full list.
  const auto trimmed_char = [](char c) { return c == '-' || c == ':' || c == ';' || c == '>' || c == '|'; };
  while (!token.empty() && trimmed_char(token.front())) token.remove_prefix(1);
  while (!token.empty() && trimmed_char(token.back())) token.remove_suffix(1);
  if (token.empty()) return completions;
  auto kept = with_label_prefix(completions, token);
  return kept.empty() ? completions : kept;
}

std::vector<MermaidCompletion> completion_items(std::string_view source, std::size_t caret) {
  caret = clamp_caret(source, caret);
  // Blank lines above the header are dropped here, so one_line below still holds while the header
  // itself is being typed.
  const std::string_view before = trim_leading_space(source.substr(0, caret));
  const bool flowchart_header = before.starts_with("flowchart") || before.starts_with("graph");
  const bool one_line = before.find('\n') == std::string_view::npos;

  // Must come before the single-word case below, which would otherwise offer the kind that is
  // already typed in full instead of its directions.
  if (before == "flowchart" || before == "graph") return direction_completions();
  if (before.empty()) return diagram_kind_completions();
  // No white space yet means the kind is still being typed: "flow" leaves the kinds whose label
  // begins with it.
  if (one_line && !has_unicode_space(before)) return with_label_prefix(diagram_kind_completions(), before);
  if (one_line && flowchart_header) {
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < before.size();) {
      while (i < before.size() && ascii_space(before[i])) ++i;
      const std::size_t start = i;
      while (i < before.size() && !ascii_space(before[i])) ++i;
      if (i > start) words.push_back(before.substr(start, i - start));
    }
    // "flowchart " has one word and lists all four directions; "flowchart l" has two and leaves
    // only LR. Words after the second are ignored.
    if (words.size() < 2) return direction_completions();
    return with_label_prefix(direction_completions(), words[1]);
  }
  // The untrimmed source is passed on because the caret is an offset into it, not into before.
  if (flowchart_header) return filter_completions(flowchart_body_completions(source), source, caret);
  if (before.starts_with("sequenceDiagram")) return filter_completions(sequence_completions(), source, caret);
  // Other kinds take their snippets from the template that matches the source; without a template
  // or snippets the list is empty.
  const auto templ = help_topic_for_source(source);
  if (!templ || templ->snippets.empty()) return {};
  std::vector<MermaidCompletion> snippets;
  for (const auto& s : templ->snippets)
    snippets.push_back(item(std::string(templ->topic->id) + "-" + std::string(s.label), s.label, s.detail, s.insert_text));
  return filter_completions(snippets, source, caret);
}

}  // namespace mermaid_authoring
