/*
 * Reads flowchart text into nodes and edges whose byte ranges let an edit rewrite just the part
 * concerned. split_statements cuts the text into trimmed ranges; the first must be the header, and
 * parse_visual_flowchart walks the others with a cursor that parse_node_ref moves forward. Both
 * ends of an edge feed one node list, so a label may arrive in a later statement than the node's
 * first mention. Ranges count from the start of the whole text and fit only that exact text, which
 * the model keeps. The first refusal ends the parse and travels up as the error string.
 */
#include "flowchart/model.h"


#include "plovex_diagrams/flowchart/flowchart.h"
#include "plovex_diagrams/text_measure.h"
#include "plovex_diagrams/tokens.h"

namespace flowchart {

namespace {

namespace tokens = plovex_diagrams::tokens;

constexpr std::string_view kUnbalanced = "Unbalanced node shape. Use Source to correct it.";
constexpr std::string_view kIncompleteShape = "Incomplete label or shape. Use Source to finish it.";
constexpr std::string_view kNoHeader = "Add a flowchart header in Source.";
constexpr std::string_view kBadHeader =
    "Visual mode supports flowchart TD, TB, BT, LR and RL. Other diagrams remain editable in Source.";
constexpr std::string_view kSubgraphs = "This diagram contains subgraphs. Edit it in Source to preserve its groups.";
constexpr std::string_view kStyling =
    "This diagram contains styling or directives. Edit it in Source to preserve them.";
constexpr std::string_view kAsciiId = "Visual mode supports ASCII node IDs starting with a letter or underscore.";
constexpr std::string_view kIncompleteLabel = "Incomplete node label.";
constexpr std::string_view kComplexShape = "Complex shapes require Source mode.";
constexpr std::string_view kHtmlLabel = "HTML labels require Source mode.";
constexpr std::string_view kRepeatedDefinition = "Repeated node definitions require Source mode.";
constexpr std::string_view kLimit =
    "This graph exceeds the visual editor limit (500 nodes / 1000 edges). Use Source.";
constexpr std::string_view kUnsupportedEdge =
    "This block uses syntax outside visual mode: supported edges are A --> B and A -->|label| B. Use Source; your "
    "text is preserved.";
constexpr std::string_view kIncompleteCondition = "Incomplete edge condition.";
constexpr std::string_view kChained =
    "Chained edges, styling and subgraphs require Source mode. Split chains into separate edges to use Diagram.";
// Unlike the sentences above, this is a prefix: the engine's own error text is joined to it.
constexpr std::string_view kEngineRefused = "Mermaid could not parse this block: ";

std::unexpected<std::string> fail(std::string_view message) { return std::unexpected(std::string(message)); }

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
// A hyphen is not an id character, so in "A-->B" the id stops before the arrow. By the same rule
// "my-node" reads as the id "my", and the rest is refused as an unsupported edge.
bool id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The range with Unicode white space removed at both ends.
ByteRange trimmed(std::string_view source, ByteRange r) {
  const std::string_view piece = source.substr(r.start, r.end - r.start);
  const std::string_view t = tokens::trim(piece);
  if (t.empty()) return {r.end, r.end};
  // The trimmed view still points into the piece, so the pointer difference is the number of bytes
  // cut at the front. For the range {0, 4} over "  A " this gives {2, 3}.
  const std::size_t start = r.start + static_cast<std::size_t>(t.data() - piece.data());
  return {start, start + t.size()};
}

// Words separated by Unicode white space.
std::vector<ByteRange> words_of(std::string_view text, std::size_t base) {
  std::vector<ByteRange> words;
  std::size_t i = 0;
  std::optional<std::size_t> word_start;
  while (i < text.size()) {
    // The offset is saved before the decoder advances i, so a word ends in front of the white
    // space even when that takes several bytes. With base 4, "graph TD" gives {4, 9} and {10, 12}.
    const std::size_t at = i;
    const char32_t c = plovex_diagrams::next_code_point(text, i);
    if (tokens::is_unicode_whitespace(c)) {
      if (word_start) words.push_back({base + *word_start, base + at});
      word_start.reset();
    } else if (!word_start) {
      word_start = at;
    }
  }
  if (word_start) words.push_back({base + *word_start, base + text.size()});
  return words;
}

// What the statement is refused for, if it is a subgraph or styling line.
std::optional<std::string_view> statement_refusal(std::string_view s) {
  // Only the whole statement counts here, so an id such as "endpoint" passes. The keywords below
  // carry a trailing space for the same reason: "classroom" is not taken for "class ".
  if (s == "end") return kSubgraphs;
  if (s.size() < 6) return std::nullopt;
  if (s.starts_with("subgraph ")) return kSubgraphs;
  for (std::string_view keyword : {"style ", "classDef ", "class ", "linkStyle ", "click ", "direction "})
    if (s.starts_with(keyword)) return kStyling;
  return std::nullopt;
}

// Stops at ASCII white space only, while trimmed also removes Unicode white space. A non-breaking
// space between an id and its arrow is therefore left in place, and the statement is refused as an
// unsupported edge.
void skip_ascii_space(std::string_view source, std::size_t& i, std::size_t end) {
  while (i < end && ascii_space(source[i])) ++i;
}

}  // namespace

std::string_view node_shape_name(NodeShape shape) {
  switch (shape) {
    case NodeShape::Process: return "Process";
    case NodeShape::Decision: return "Decision";
    case NodeShape::StartEnd: return "Start / End";
  }
  return "Process";
}

// The pointer leads into this model's own vector, so it lasts only while the model lives and its
// edges are not changed. The same holds for the pointer find_node returns, which is null for an
// unknown id.
std::expected<const FlowchartEdge*, std::string> FlowchartModel::edge(std::size_t index) const {
  if (index >= edges.size()) return fail(kConnectionGone);
  return &edges[index];
}

const FlowchartNode* FlowchartModel::find_node(std::string_view id) const {
  for (const auto& node : nodes)
    if (node.id == id) return &node;
  return nullptr;
}

std::string normalize_label(std::string_view raw) { return tokens::decode_label_markup(tokens::unescape(raw)); }

// Scans once, tracking bracket depth, quotes and pipes, and cuts only where none of them is open.
// One counter serves all bracket kinds, so "A(x]" balances here and is refused later by
// parse_node_ref, which looks for the matching closer.
std::expected<std::vector<ByteRange>, std::string> split_statements(std::string_view source) {
  std::vector<ByteRange> statements;
  const auto emit = [&](std::size_t from, std::size_t to) {
    const ByteRange t = trimmed(source, {from, to});
    if (t.start < t.end) statements.push_back(t);
  };
  long depth = 0;
  bool quotes = false, pipes = false;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < source.size()) {
    const bool top = depth == 0 && !quotes && !pipes;
    // A comment may also follow a statement on its line: "A --> B %% note" emits "A --> B" and
    // resumes after the line feed. Inside a label, quotes or a condition the two signs are
    // ordinary text.
    if (top && source.substr(i).starts_with("%%")) {
      emit(start, i);
      const std::size_t lf = source.find('\n', i);
      if (lf == std::string_view::npos) return statements;  // the comment runs to the end
      i = lf + 1;
      start = i;
      continue;
    }
    const char c = source[i];
    if (c == '"') quotes = !quotes;
    // Pipes count only outside brackets and quotes, so the one in "A[a|b]" is label text. While a
    // pipe is open, brackets are not counted, which lets a condition hold a lone bracket.
    if (c == '|' && depth == 0 && !quotes) pipes = !pipes;
    if (!quotes && !pipes) {
      if (c == '(' || c == '[' || c == '{') ++depth;
      if (c == ')' || c == ']' || c == '}') {
        if (--depth < 0) return fail(kUnbalanced);
      }
      if ((c == ';' || c == '\n') && depth == 0) {
        emit(start, i);
        start = i + 1;
      }
    }
    ++i;
  }
  if (depth != 0 || quotes || pipes) return fail(kIncompleteShape);
  emit(start, source.size());
  return statements;
}

// Reads an id and an optional bracketed label, then merges them into the node list. For "A[Start]"
// at offset 0 the closer is found at 7, the raw label is the five bytes between, and the range is
// {0, 8}.
std::expected<NodeRef, std::string> parse_node_ref(std::string_view source, std::size_t& cursor,
                                                   std::size_t statement_end, std::vector<FlowchartNode>& nodes) {
  skip_ascii_space(source, cursor, statement_end);
  if (cursor >= statement_end) return fail(kAsciiId);
  const std::size_t id_start = cursor;
  std::size_t i = cursor;
  while (i < statement_end && id_char(source[i])) ++i;
  if (i == id_start || (source[id_start] >= '0' && source[id_start] <= '9')) return fail(kAsciiId);
  std::string id(source.substr(id_start, i - id_start));

  std::optional<std::string> label;
  NodeShape shape = NodeShape::Process;
  std::size_t end = i;
  if (i < statement_end && (source[i] == '[' || source[i] == '{' || source[i] == '(')) {
    const char opener = source[i];
    const char closer = opener == '[' ? ']' : opener == '{' ? '}' : ')';
    shape = opener == '[' ? NodeShape::Process : opener == '{' ? NodeShape::Decision : NodeShape::StartEnd;
    std::size_t j = i + 1;
    bool quoted = false;
    // Inside quotes the closer is plain text, so a quoted label may contain its own bracket.
    while (j < statement_end && (quoted || source[j] != closer)) {
      if (source[j] == '"') quoted = !quoted;
      ++j;
    }
    if (j >= statement_end) return fail(kIncompleteLabel);
    std::string_view raw = source.substr(i + 1, j - i - 1);
    // An unquoted label with a bracket in it means a compound shape: "A((x))" stops at the first
    // closer with the raw text "(x" and is refused here.
    if (!raw.starts_with('"') && raw.find_first_of("()[]{}") != std::string_view::npos) return fail(kComplexShape);
    if (raw.size() > 1 && raw.front() == '"' && raw.back() == '"') raw = raw.substr(1, raw.size() - 2);
    if (raw.find('<') != std::string_view::npos) {
      // The line break tags are removed from a copy, because the label itself must keep them for
      // normalize_label. Whatever "<" remains counts as HTML, and that includes "<BR>", as the
      // search respects case.
      std::string copy(raw);
      for (std::string_view tag : {"<br/>", "<br>"})
        for (std::size_t at = copy.find(tag); at != std::string::npos; at = copy.find(tag, at)) copy.erase(at, tag.size());
      if (copy.find('<') != std::string::npos) return fail(kHtmlLabel);
    }
    label = normalize_label(raw);
    end = j + 1;
  }
  cursor = end;

  const ByteRange range{id_start, end};
  FlowchartNode* existing = nullptr;
  for (auto& node : nodes)
    if (node.id == id) existing = &node;
  if (!existing) {
    FlowchartNode node;
    node.id = id;
    if (label) {
      node.definition = range;
      node.label = std::move(*label);
      node.shape = shape;
    } else {
      node.label = id;
    }
    nodes.push_back(std::move(node));
  } else if (label) {
    // A node first seen as a bare id is completed here and keeps its place in the list. A second
    // label is refused, since a node has room for one definition range.
    if (existing->definition) return fail(kRepeatedDefinition);
    existing->definition = range;
    existing->label = std::move(*label);
    existing->shape = shape;
  }
  return NodeRef{std::move(id), range};
}

std::expected<FlowchartModel, std::string> parse_visual_flowchart(std::string_view source) {
  auto statements = split_statements(source);
  if (!statements) return std::unexpected(std::move(statements.error()));
  if (statements->empty()) return fail(kNoHeader);

  FlowchartModel model;
  model.source = std::string(source);
  {
    const ByteRange header = statements->front();
    const auto words = words_of(source.substr(header.start, header.end - header.start), header.start);
    if (words.size() != 2) return fail(kBadHeader);
    const std::string_view keyword = source.substr(words[0].start, words[0].end - words[0].start);
    const std::string_view direction = source.substr(words[1].start, words[1].end - words[1].start);
    if (keyword != "flowchart" && keyword != "graph") return fail(kBadHeader);
    if (direction != "TD" && direction != "TB" && direction != "BT" && direction != "LR" && direction != "RL")
      return fail(kBadHeader);
    model.direction = std::string(direction);
    model.direction_span = words[1];
  }

  for (std::size_t k = 1; k < statements->size(); ++k) {
    const ByteRange st = (*statements)[k];
    const std::string_view text = source.substr(st.start, st.end - st.start);
    // This check must come before the node is read, because a lone "end" would otherwise pass as a
    // valid id.
    if (auto refusal = statement_refusal(text)) return fail(*refusal);

    std::size_t cursor = st.start;
    auto from = parse_node_ref(source, cursor, st.end, model.nodes);
    if (!from) return std::unexpected(std::move(from.error()));
    // Checked before the early exit below, so texts made of node statements alone are capped too.
    if (model.nodes.size() > MAX_VISUAL_NODES) return fail(kLimit);
    skip_ascii_space(source, cursor, st.end);
    if (cursor >= st.end) continue;  // a node statement

    if (source.substr(cursor, std::min<std::size_t>(3, st.end - cursor)) != "-->") return fail(kUnsupportedEdge);
    const std::size_t arrow_start = cursor;
    cursor += 3;
    skip_ascii_space(source, cursor, st.end);
    std::string label;
    if (cursor < st.end && source[cursor] == '|') {
      // Cutting the view at the statement's end keeps the search inside it, while starting at 0
      // keeps the found offset absolute.
      const std::size_t close = source.substr(0, st.end).find('|', cursor + 1);
      if (close == std::string_view::npos) return fail(kIncompleteCondition);
      std::string_view raw = source.substr(cursor + 1, close - cursor - 1);
      while (!raw.empty() && raw.front() == '"') raw.remove_prefix(1);
      while (!raw.empty() && raw.back() == '"') raw.remove_suffix(1);
      label = normalize_label(raw);
      cursor = close + 1;
      skip_ascii_space(source, cursor, st.end);
    }
    auto to = parse_node_ref(source, cursor, st.end, model.nodes);
    if (!to) return std::unexpected(std::move(to.error()));
    // The nodes of this statement are already in the list but its edge is not yet, hence ">" for
    // one and ">=" for the other.
    if (model.nodes.size() > MAX_VISUAL_NODES || model.edges.size() >= MAX_VISUAL_EDGES) return fail(kLimit);
    skip_ascii_space(source, cursor, st.end);
    // In "A --> B --> C" the cursor stands at the second arrow here, so the chain is refused.
    if (cursor < st.end) return fail(kChained);

    FlowchartEdge edge;
    edge.source = std::move(from->id);
    edge.target = std::move(to->id);
    edge.label = std::move(label);
    edge.statement = st;
    // The arrow range takes in the condition and the spaces up to the target. For "A -->|Yes| B"
    // at offset 0 it is {2, 11}, with the source at {0, 1} and the target at {11, 12}.
    edge.arrow = {arrow_start, to->range.start};
    edge.target_span = to->range;
    edge.source_span = from->range;
    model.edges.push_back(std::move(edge));
  }
  if (model.nodes.size() > MAX_VISUAL_NODES || model.edges.size() > MAX_VISUAL_EDGES) return fail(kLimit);

  // The engine sees only text that already passed the subset above, and its result is used for the
  // error alone. The returned model comes entirely from the loop.
  auto engine = plovex_diagrams::flowchart::parse(source);
  if (!engine) return std::unexpected(std::string(kEngineRefused) + engine.error().to_string());
  return model;
}

}  // namespace flowchart
