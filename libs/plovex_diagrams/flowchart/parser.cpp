// The flowchart reader. Statements follow each other separated only by white
// space and comments; a node statement is a node reference followed by a
// chain of links, each to a further node reference.
#include <unordered_map>
#include <unordered_set>

#include "plovex_diagrams/flowchart/flowchart.h"
#include "plovex_diagrams/limits.h"
#include "plovex_diagrams/tokens.h"

namespace plovex_diagrams::flowchart {

namespace {

using tokens::Cursor;

// Decides only whether a letter run "end" stands alone, so a line break or form feed closes it as
// well as a blank does.
bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Digits may open an id, so "1a" is a node. A hyphen may not, which keeps a link such as "-->"
// from reading as a node.
bool node_id_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The size test keeps a lone quote from counting as both the opening and the closing one. One pair
// at most comes off, and unescape runs whether or not there was a pair.
std::string strip_quotes(std::string_view s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return tokens::unescape(s);
}

// Each blank is replaced on its own, so two in a row give two underscores, and tabs stay as they
// are.
std::string spaces_to_underscores(std::string s) {
  for (char& c : s)
    if (c == ' ') c = '_';
  return s;
}

// A recursive descent reader good for one run. The methods share the cursor c_ and fill d_ as they
// go. Those that return bool give false for a failed parse and leave the cursor where the error is
// to be reported, so a method that fails softly has to put the cursor back itself.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text), c_(text) {}

  // Reads the header, then every statement at top level. With no enclosing subgraph, "end" closes
  // nothing, so success here means that the whole text was read.
  std::expected<FlowchartDiagram, ParseError> run() {
    tokens::repeat(c_);
    if (!tokens::either_keyword(c_, "flowchart", "graph")) return std::unexpected(error());
    tokens::skip_blanks(c_);
    auto dir = tokens::direction_keyword(c_);
    if (!dir) return std::unexpected(error());
    d_.direction = *dir;
    tokens::repeat(c_);
    if (!statements(std::nullopt, 0)) return std::unexpected(error());
    // d_ is a member, so a plain return would copy the diagram. The move leaves the parser spent.
    return std::move(d_);
  }

 private:
  // A limit that was hit wins over the generic error, because the text at the cursor may be well
  // formed and only too large.
  ParseError error() const {
    if (limit_error_) return *limit_error_;
    return ParseError::unexpected(c_.pos, text_);
  }

  // Always returns false so that a caller can fail in one statement. The stored error then waits
  // until run() asks error() for it.
  bool limit(std::string feature) {
    limit_error_ = ParseError::create(ErrorKind::unsupported(std::move(feature)), c_.pos, c_.pos, text_);
    return false;
  }

  // The pointer aims into d_.subgraphs and dies when that vector grows. Use it at once and don't
  // hold it across a push_back.
  FlowSubgraph* subgraph(const std::string& id) {
    auto it = first_subgraph_.find(id);
    return it == first_subgraph_.end() ? nullptr : &d_.subgraphs[it->second];
  }

  // Reads statements until the "end" of the enclosing subgraph or the end of the text. The end of
  // the text closes all subgraphs still open, without an error.
  bool statements(const std::optional<std::string>& enclosing, std::size_t depth) {
    for (;;) {
      tokens::repeat(c_);
      if (c_.at_end()) return true;
      // "end" closes a subgraph only as a whole word: before white space, a "%%" comment or the
      // end of the text. "endpoint" therefore still reads as a node id, and so does "end" at top
      // level.
      if (enclosing && c_.starts_with("end") &&
          (c_.remaining() == 3 || is_ws(c_.peek(3)) || (c_.peek(3) == '%' && c_.peek(4) == '%'))) {
        c_.pos += 3;
        return true;
      }
      bool ok;
      // "style " and "class " are matched with their blank, so ids such as "classroom" fall
      // through to node_statement. That one must stay last, as it would take any of the keywords
      // for a node id.
      if (c_.starts_with("subgraph")) ok = subgraph_statement(enclosing, depth);
      else if (c_.starts_with("classDef")) ok = class_def_statement();
      else if (c_.starts_with("style ")) ok = style_statement();
      else if (c_.starts_with("class ")) ok = class_statement();
      else if (c_.starts_with("linkStyle")) ok = link_style_statement();
      else if (c_.starts_with("direction")) ok = direction_statement(enclosing);
      else ok = node_statement(enclosing);
      if (!ok) return false;
    }
  }

  // Reads the header, records the subgraph, then calls statements() for the body, which also
  // consumes the closing "end". Records therefore lie in the order of their headers, a parent
  // before its children.
  bool subgraph_statement(const std::optional<std::string>& enclosing, std::size_t depth) {
    // depth counts the subgraphs already open, 0 at top level, so the test is on the level this
    // one would take. It also bounds the recursion between this method and statements().
    if (depth + 1 > limits::kMaxNestingDepth) return limit("subgraphs nested more than 64 deep");
    // Subgraphs and nodes draw on one budget. node() tests the same sum, so the two checks must
    // change together.
    if (d_.subgraphs.size() + d_.nodes.size() >= limits::kMaxNodes) return limit("more than 5000 nodes");
    c_.pos += 8;
    tokens::skip_blanks(c_);
    FlowSubgraph sg;
    // id_chars may read something that can't open an id. The cursor then returns here so that the
    // quoted form is read from its first character.
    std::size_t save = c_.pos;
    auto id = tokens::id_chars(c_);
    bool has_id = id && !id->empty() && node_id_start((*id)[0]);
    if (!has_id) c_.pos = save;
    // "a[My title]" gives id "a" and title "My title". The bracket has to follow the id directly.
    if (has_id && c_.peek() == '[' && !c_.at_end()) {
      ++c_.pos;
      auto title = tokens::take_until_unquoted(c_, ']');
      if (!title) return false;
      if (!tokens::expect_char(c_, U']')) return false;
      sg.id = std::string(*id);
      sg.title = std::string(*title);
    } else if (has_id) {
      // A bare title: for "My group" the id read so far is only the first part, so the rest of the
      // line is joined to it. The title becomes "My group" and the id "My_group".
      auto rest = tokens::until_line_break(c_);
      std::string whole = std::string(*id) + std::string(*rest);
      sg.title = std::string(tokens::trim(whole));
      sg.id = spaces_to_underscores(sg.title);
    } else {
      auto q = tokens::quoted_text(c_);
      if (!q) return false;
      sg.title = std::string(*q);
      sg.id = spaces_to_underscores(sg.title);
    }
    // Copied before sg is moved away, since the parent's list and the body still need the id.
    std::string new_id = sg.id;
    // Must run before the push_back, while size() is still the new entry's index. emplace leaves
    // an existing key alone, so a repeated id goes on naming the first subgraph that had it.
    first_subgraph_.emplace(new_id, d_.subgraphs.size());
    d_.subgraphs.push_back(std::move(sg));
    members_.emplace_back();
    if (enclosing) {
      // Looked up only now, after the push_back, which may have moved the parent in memory.
      if (auto* parent = subgraph(*enclosing)) parent->subgraphs.push_back(new_id);
    }
    return statements(new_id, depth + 1);
  }

  bool class_def_statement() {
    c_.pos += 8;
    auto def = style::class_def(c_);
    if (!def) return false;
    d_.class_defs.push_back(std::move(*def));
    return true;
  }

  bool style_statement() {
    // Skips the word but not the blank after it, which is left for style::style_statement.
    c_.pos += 5;
    auto st = style::style_statement(c_);
    if (!st) return false;
    d_.styles.push_back(std::move(*st));
    return true;
  }

  // Reaches only nodes that have been mentioned by this point in the text; other ids are passed
  // over without an error.
  bool class_statement() {
    c_.pos += 5;
    auto a = style::class_assignment(c_);
    if (!a) return false;
    for (const auto& id : a->ids) {
      auto it = node_index_.find(id);
      if (it != node_index_.end()) d_.nodes[it->second].classes.push_back(a->class_name);
    }
    return true;
  }

  bool link_style_statement() {
    c_.pos += 9;
    tokens::skip_blanks(c_);
    LinkStyle ls;
    if (tokens::expect_text(c_, "default")) {
      ls.is_default = true;
    } else {
      // With neither "default" nor a list of numbers the cursor goes back, indices stay empty and
      // the properties are read from here.
      std::size_t save = c_.pos;
      auto run = tokens::digits_and_commas(c_);
      if (run) ls.indices = parse_link_style_indices(*run);
      else c_.pos = save;
    }
    tokens::skip_blanks(c_);
    auto props = style::property_list(c_);
    if (!props) return false;
    ls.properties = std::move(*props);
    d_.link_styles.push_back(std::move(ls));
    return true;
  }

  bool direction_statement(const std::optional<std::string>& enclosing) {
    c_.pos += 9;
    tokens::skip_blanks(c_);
    auto dir = tokens::direction_keyword(c_);
    if (!dir) return false;
    // At top level the direction must still read, but it changes nothing: the one in the header
    // stands.
    if (enclosing) {
      if (auto* sg = subgraph(*enclosing)) sg->direction = *dir;
    }
    return true;
  }

  // Text of a bracket form: text up to `stop`, then the closing literal.
  std::optional<std::string_view> bracket_text(char stop, std::string_view closing) {
    // The first unquoted stop character ends the text, and the whole closing literal must begin
    // there. With "((a)b))" the text ends after "a", ")b" is not "))", and the form fails.
    auto t = tokens::take_until_unquoted(c_, stop);
    if (!t) return std::nullopt;
    if (!tokens::expect_text(c_, closing)) return std::nullopt;
    return *t;
  }

  std::optional<std::string_view> slanted_text() {
    auto t = tokens::until_slash_or_bracket(c_);
    // Guards the read below, which needs a character. It steps over a whole code point, so a
    // multi-byte character is not cut in two.
    if (c_.at_end()) return std::nullopt;
    std::size_t i = c_.pos;
    next_code_point(c_.source, i);  // any one character
    c_.pos = i;
    if (!tokens::expect_char(c_, U']')) return std::nullopt;
    return *t;
  }

  // Reads the shape after a node id; on any failure the cursor goes back to
  // the opener and the mention has no shape.
  std::optional<std::pair<NodeShape, std::string>> shape() {
    std::size_t start = c_.pos;
    // A lambda, so that every early return passes the one place below that restores the cursor.
    // For "a[foo" the node gets no shape, and the next statement then fails right at the bracket.
    auto attempt = [&]() -> std::optional<std::pair<NodeShape, std::string>> {
      auto take = [&](NodeShape s, std::optional<std::string_view> t) -> std::optional<std::pair<NodeShape, std::string>> {
        if (!t) return std::nullopt;
        return std::make_pair(s, std::string(*t));
      };
      if (c_.starts_with("[\"")) {
        // Skips the bracket alone, because quoted_text reads the opening quote itself.
        ++c_.pos;
        auto q = tokens::quoted_text(c_);
        if (!q || !tokens::expect_char(c_, U']')) return std::nullopt;
        // The quoted content is the text (quotes already stripped).
        return std::make_pair(NodeShape::Rect, "\"" + std::string(*q) + "\"");
      }
      // Longer openers must be tested before their prefixes. A form that has matched its opener
      // and then fails is not tried again as a shorter one, so "[(a]" does not become a Rect.
      if (c_.starts_with("[(")) { c_.pos += 2; return take(NodeShape::Cylinder, bracket_text(')', ")]")); }
      if (c_.starts_with("[[")) { c_.pos += 2; return take(NodeShape::Subroutine, bracket_text(']', "]]")); }
      if (c_.starts_with("[/")) { c_.pos += 2; return take(NodeShape::LeanRight, slanted_text()); }
      if (c_.starts_with("[\\")) { c_.pos += 2; return take(NodeShape::LeanLeft, slanted_text()); }
      if (c_.starts_with("[")) { c_.pos += 1; return take(NodeShape::Rect, bracket_text(']', "]")); }
      // Were "(" tested first, "((a))" would read as Rounded with the text "(a" and leave a
      // bracket behind.
      if (c_.starts_with("(((")) { c_.pos += 3; return take(NodeShape::DoubleCircle, bracket_text(')', ")))")); }
      if (c_.starts_with("((")) { c_.pos += 2; return take(NodeShape::Circle, bracket_text(')', "))")); }
      if (c_.starts_with("([")) { c_.pos += 2; return take(NodeShape::Stadium, bracket_text(']', "])")); }
      if (c_.starts_with("(")) { c_.pos += 1; return take(NodeShape::Rounded, bracket_text(')', ")")); }
      if (c_.starts_with("{{")) { c_.pos += 2; return take(NodeShape::Hexagon, bracket_text('}', "}}")); }
      if (c_.starts_with("{")) { c_.pos += 1; return take(NodeShape::Diamond, bracket_text('}', "}")); }
      if (c_.starts_with(">")) { c_.pos += 1; return take(NodeShape::Asymmetric, bracket_text(']', "]")); }
      return std::nullopt;
    };
    auto r = attempt();
    if (!r) c_.pos = start;
    return r;
  }

  // One node reference; returns its id, or nothing when no node id reads.
  std::optional<std::string> node(const std::optional<std::string>& enclosing) {
    if (c_.at_end() || !node_id_start(c_.peek())) return std::nullopt;
    std::string id(*tokens::id_chars(c_));
    auto sh = shape();
    std::optional<std::string> class_name;
    if (c_.starts_with(":::")) {
      // Without a name after ":::" the cursor goes back, and the colons are left for the caller to
      // meet.
      std::size_t save = c_.pos;
      c_.pos += 3;
      if (auto cls = tokens::identifier(c_)) class_name = std::string(*cls);
      else c_.pos = save;
    }
    auto it = node_index_.find(id);
    if (it != node_index_.end()) {
      // A later mention without a shape keeps what is there: after "a[Start] --> b", the line "a
      // --> c" leaves the label "Start". With a shape, the latest mention wins.
      if (sh) {
        d_.nodes[it->second].label = strip_quotes(sh->second);
        d_.nodes[it->second].shape = sh->first;
      }
    } else {
      if (d_.nodes.size() + d_.subgraphs.size() >= limits::kMaxNodes) {
        // The empty result makes the callers fail, and error() then reports the stored limit, not
        // a missing node.
        limit("more than 5000 nodes");
        return std::nullopt;
      }
      FlowNode n;
      n.id = id;
      n.label = sh ? strip_quotes(sh->second) : id;
      n.shape = sh ? sh->first : NodeShape::Rect;
      if (class_name) n.classes.push_back(*class_name);
      node_index_.emplace(id, d_.nodes.size());
      d_.nodes.push_back(std::move(n));
    }
    if (enclosing) {
      auto sit = first_subgraph_.find(*enclosing);
      // The set lets a node be listed once per subgraph however often it is mentioned there.
      // Mentions in two subgraphs list it in both.
      if (sit != first_subgraph_.end() && members_[sit->second].insert(id).second)
        d_.subgraphs[sit->second].nodes.push_back(id);
    }
    return id;
  }

  static bool is_run_char(EdgeStroke s, char c) {
    switch (s) {
      case EdgeStroke::Solid: return c == '-';
      case EdgeStroke::Thick: return c == '=';
      case EdgeStroke::Dotted: return c == '.' || c == '-';
    }
    return false;
  }

  // Each target becomes the source of the next link, so "a --> b --> c" gives the edges a to b and
  // b to c.
  bool node_statement(const std::optional<std::string>& enclosing) {
    auto current = node(enclosing);
    if (!current) return false;
    for (;;) {
      tokens::skip_blanks(c_);
      // Start of the link. Most malformed links return here and end the statement with success,
      // leaving the text for the next statement to accept or refuse.
      std::size_t p = c_.pos;
      if (c_.at_end()) return true;
      FlowEdge e;
      e.start = EdgeMarker::None;
      char m0 = c_.peek(), m1 = c_.peek(1);
      // "o" and "x" are markers only right before a link character; otherwise they begin the id of
      // the next statement, as in "ok".
      bool link_char = m1 == '-' || m1 == '=' || m1 == '.';
      if (m0 == '<') { e.start = EdgeMarker::Arrow; ++c_.pos; }
      else if (m0 == 'o' && link_char) { e.start = EdgeMarker::Circle; ++c_.pos; }
      else if (m0 == 'x' && link_char) { e.start = EdgeMarker::Cross; ++c_.pos; }
      if (c_.starts_with("--")) e.stroke = EdgeStroke::Solid;
      else if (c_.starts_with("==")) e.stroke = EdgeStroke::Thick;
      else if (c_.starts_with("-.")) e.stroke = EdgeStroke::Dotted;
      else { c_.pos = p; return true; }
      c_.pos += 2;
      // Inline label.
      std::optional<std::string> inline_label;
      char nx = c_.peek();
      // The character after the opening pair decides. A run character or an end marker means that
      // no inline label follows. "-- ok -->" still has one, since a blank comes before the "o".
      if (!c_.at_end() && !(is_run_char(e.stroke, nx) || nx == '>' || nx == 'o' || nx == 'x')) {
        tokens::skip_blanks(c_);
        if (c_.peek() == '"' && !c_.at_end()) {
          auto q = tokens::quoted_text(c_);
          if (!q) { c_.pos = p; return true; }
          tokens::skip_blanks(c_);
          if (c_.at_end() || !is_run_char(e.stroke, c_.peek())) { c_.pos = p; return true; }
          // Quoted again for strip_quotes below. The quoted form can hold run characters, as in
          // "a-b", where bare text would end.
          inline_label = "\"" + std::string(*q) + "\"";
        } else {
          std::string_view r = c_.rest();
          std::size_t k = 0;
          while (k < r.size() && !is_run_char(e.stroke, r[k])) ++k;
          std::string_view t = tokens::trim(r.substr(0, k));
          c_.pos += k;
          if (!t.empty()) inline_label = std::string(t);
        }
      }
      // Trailing run.
      std::int32_t n = 0;
      while (!c_.at_end() && is_run_char(e.stroke, c_.peek())) {
        // Dotted links are measured in dots, so their hyphens don't count.
        if (e.stroke != EdgeStroke::Dotted || c_.peek() == '.') ++n;
        ++c_.pos;
        // The cap keeps a very long run from overflowing the 32-bit count.
        if (n > 1'000'000) n = 1'000'000;
      }
      // Read right after the run: "a---ok" is a circle marker and the target "k", while "a--- ok"
      // links to "ok".
      char em = c_.peek();
      if (!c_.at_end() && em == 'x') { e.end = EdgeMarker::Cross; ++c_.pos; }
      else if (!c_.at_end() && em == 'o') { e.end = EdgeMarker::Circle; ++c_.pos; }
      else if (!c_.at_end() && em == '>') { e.end = EdgeMarker::Arrow; ++c_.pos; }
      else e.end = EdgeMarker::None;
      std::optional<std::string> label = inline_label;
      if (!inline_label && c_.peek() == '|' && !c_.at_end()) {
        ++c_.pos;
        auto t = tokens::take_until_unquoted(c_, '|');
        if (!t || !tokens::expect_char(c_, U'|')) { c_.pos = p; return true; }
        label = std::string(*t);
      }
      if (label) e.label = strip_quotes(*label);
      // The opening pair is already consumed. "-.->" leaves no dots and gives 1, "-..->" gives 2.
      // After an inline label the closing run has a dot of its own, so "-. yes .->" is 1 again.
      if (e.stroke == EdgeStroke::Dotted) e.length = inline_label ? (n - 1) + 1 : n + 1;
      else e.length = inline_label ? std::max(n - 2, 0) + 1 : n + 1;
      tokens::skip_blanks(c_);
      auto target = node(enclosing);
      // No way back here: once a link has been read, a missing target fails the whole parse.
      if (!target) return false;
      if (d_.edges.size() >= limits::kMaxEdges) return limit("more than 10000 links");
      e.from = *current;
      e.to = *target;
      d_.edges.push_back(std::move(e));
      current = target;
    }
  }

  std::string_view text_;
  Cursor c_;
  FlowchartDiagram d_;
  // Indices into d_.nodes, not pointers, because the vector moves its elements as it grows.
  std::unordered_map<std::string, std::size_t> node_index_;
  std::unordered_map<std::string, std::size_t> first_subgraph_;
  // Runs parallel to d_.subgraphs: entry i holds the ids already listed in subgraph i.
  std::vector<std::unordered_set<std::string>> members_;
  std::optional<ParseError> limit_error_;
};

}  // namespace

std::expected<FlowchartDiagram, ParseError> parse(std::string_view text) { return Parser(text).run(); }

}  // namespace plovex_diagrams::flowchart
