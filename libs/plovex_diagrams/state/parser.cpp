// State diagram reader: lenient, statement by statement; text that forms no
// statement is passed over one character at a time.
#include <string>

#include "plovex_diagrams/limits.h"
#include "plovex_diagrams/state/state.h"

namespace plovex_diagrams::state {

// Both comparisons go member by member, so two regions with the same states in a different order
// are unequal.
bool Region::operator==(const Region&) const = default;
bool CompositeState::operator==(const CompositeState&) const = default;

namespace {

using tokens::Cursor;

// The state list, transition list and notes a statement adds to.
struct Scope {
  // Non-owning pointers: at top level they point into the diagram, inside a composite into the
  // region being filled. The lists must outlive the statement that uses them.
  std::vector<State>* states;
  std::vector<Transition>* transitions;
  std::vector<StateNote>* notes;
};

// Adds a bare state for an id a transition mentions, unless it is already listed. "[*]" stands for
// start or end and never becomes a state.
void ensure(std::vector<State>& list, std::string_view id) {
  if (id == "[*]") return;
  for (const auto& s : list)
    if (s.id == id) return;
  State s;
  s.id = std::string(id);
  list.push_back(std::move(s));
}

// A description line changes only the label of a state already listed, so its kind, body and
// classes survive.
void merge(std::vector<State>& list, State s) {
  for (auto& old : list) {
    if (old.id != s.id) continue;
    if (s.label) old.label = std::move(s.label);
    return;
  }
  list.push_back(std::move(s));
}

// A later declaration overwrites the whole entry but keeps its place in the list. Like ensure()
// and merge(), this keeps ids unique within one list.
void replace(std::vector<State>& list, State s) {
  for (auto& old : list) {
    if (old.id != s.id) continue;
    old = std::move(s);
    return;
  }
  list.push_back(std::move(s));
}

// Steps over a whole code point, so that reading does not resume in the middle of a multi-byte
// character.
void advance_one(Cursor& c) {
  std::size_t i = c.pos;
  next_code_point(c.source, i);
  c.pos = i;
}

// Quoted text of at least one character.
std::optional<std::string_view> quoted(Cursor& c) {
  if (c.peek() != '"') return std::nullopt;
  auto rest = c.rest();
  // The search starts after the opening quote. For "ab" in quotes, close is 3, the cursor moves 4
  // bytes and the result is the 2 bytes between. An empty pair gives close 1 and is refused with
  // the cursor unmoved.
  auto close = rest.find('"', 1);
  if (close == std::string_view::npos || close == 1) return std::nullopt;
  c.pos += close + 1;
  return rest.substr(1, close - 1);
}

// "[*]" or an identifier.
std::optional<std::string_view> reference(Cursor& c) {
  if (c.starts_with("[*]")) {
    c.pos += 3;
    return c.source.substr(c.pos - 3, 3);
  }
  auto id = tokens::identifier(c);
  if (!id) return std::nullopt;
  return *id;
}

// The rest of the line (at least one byte), trimmed.
std::optional<std::string_view> rest_of_line(Cursor& c) {
  auto r = tokens::skip_to_line_end(c);
  if (!r) return std::nullopt;
  return tokens::trim(*r);
}

// Restores the cursor when no direction keyword follows, so the same text can still be tried as
// another statement.
std::optional<Direction> direction_statement(Cursor& c) {
  std::size_t start = c.pos;
  if (!tokens::expect_text(c, "direction")) return std::nullopt;
  tokens::skip_blanks(c);
  auto d = tokens::direction_keyword(c);
  if (!d) {
    c.pos = start;
    return std::nullopt;
  }
  return *d;
}

// Good for one run() only: the diagram is moved out at the end, and the cursor and counters are
// not reset.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text), c_(text) {}

  std::expected<StateDiagram, ParseError> run() {
    tokens::repeat(c_);
    if (!tokens::either_keyword(c_, "stateDiagram-v2", "stateDiagram")) return std::unexpected(ParseError::unexpected(c_.pos, text_));
    tokens::repeat(c_);
    Scope top{&d_.states, &d_.transitions, &d_.notes};
    for (;;) {
      tokens::repeat(c_);
      if (error_) return std::unexpected(*error_);
      // A '}' at top level ends the diagram, and whatever follows it is not read.
      if (c_.at_end() || c_.peek() == '}') break;
      if (!statement(top, true, 0)) advance_one(c_);
    }
    if (error_) return std::unexpected(*error_);
    return std::move(d_);
  }

 private:
  // Keeps the first error only. Callers then unwind normally, and the loops in run() and body()
  // stop when they see error_ set.
  void limit(std::string feature) {
    if (!error_) error_ = ParseError::create(ErrorKind::unsupported(std::move(feature)), c_.pos, c_.pos, text_);
  }

  // Counts declarations and description lines, not distinct ids: declaring the same state twice
  // adds 2.
  bool count_state() {
    if (++states_seen_ > limits::kMaxNodes) {
      limit("more than 5000 states");
      return false;
    }
    return true;
  }

  // "quoted" as ID, or ID alone; sets `label` for the quoted form.
  std::optional<std::string_view> declared_id(std::optional<std::string>& label) {
    std::size_t start = c_.pos;
    if (auto q = quoted(c_)) {
      tokens::skip_blanks(c_);
      if (!tokens::expect_text(c_, "as")) { c_.pos = start; return std::nullopt; }
      tokens::skip_blanks(c_);
      auto id = tokens::identifier(c_);
      if (!id) { c_.pos = start; return std::nullopt; }
      // Set only once the id has been read, so a failed attempt leaves the caller's label empty.
      label = tokens::unescape(*q);
      return *id;
    }
    auto id = tokens::identifier(c_);
    if (!id) return std::nullopt;
    return *id;
  }

  // Tries each form in turn from the same start. True means the text was consumed or a limit was
  // hit; false means the cursor is back at the start, and the caller must move on or it would loop
  // forever.
  bool statement(const Scope& scope, bool top_level, std::size_t depth) {
    const std::size_t start = c_.pos;
    auto back = [&] { c_.pos = start; };
    // 1. classDef, 2. style
    if (style::class_def_or_style(c_, d_.class_defs, d_.styles)) return true;
    // 3. class assignment, applied at once to the current list.
    if (c_.starts_with("class ")) {
      // Skips five of the six matched bytes, leaving the blank for class_assignment() to read.
      c_.pos += 5;
      if (auto a = style::class_assignment(c_)) {
        // Ids not yet in this scope's list are ignored, so a class line affects only states that
        // appear before it. One match per id is enough because ids are unique in a list.
        for (const auto& id : a->ids)
          for (auto& s : *scope.states)
            if (s.id == id) {
              s.classes.push_back(a->class_name);
              break;
            }
        return true;
      }
      back();
    }
    // 4. direction
    if (auto d = direction_statement(c_)) {
      if (top_level) d_.direction = *d;
      return true;
    }
    // 5. note
    if (note(scope)) return true;
    // note() may stop partway without restoring the cursor, so it is reset here before the next
    // form is tried.
    back();
    // 6, 7. composite state or declaration
    if (tokens::expect_text(c_, "state")) {
      tokens::skip_blanks(c_);
      std::optional<std::string> label;
      if (auto id = declared_id(label)) {
        const std::size_t after_id = c_.pos;
        tokens::skip_blanks(c_);
        if (c_.peek() == '{') {
          c_.pos += 1;
          if (!count_state()) return true;
          State s;
          s.id = std::string(*id);
          s.label = std::move(label);
          s.kind = StateKind::Composite;
          // The body is read in full before the state joins the outer list. A composite at top
          // level has depth 1.
          body(s.body, depth + 1);
          replace(*scope.states, std::move(s));
          return true;
        }
        c_.pos = after_id;
        State s;
        s.id = std::string(*id);
        s.label = std::move(label);
        std::size_t before = c_.pos;
        tokens::skip_blanks(c_);
        auto kind = tokens::keyword_value<StateKind>(c_, {{"<<fork>>", StateKind::Fork},
                                                          {"<<join>>", StateKind::Join},
                                                          {"<<choice>>", StateKind::Choice},
                                                          {"<<history>>", StateKind::History}});
        if (kind) s.kind = *kind;
        else c_.pos = before;
        if (!count_state()) return true;
        replace(*scope.states, std::move(s));
        return true;
      }
      back();
    }
    // 8. transition
    if (auto from = reference(c_)) {
      tokens::skip_blanks(c_);
      if (tokens::expect_text(c_, "-->")) {
        tokens::skip_blanks(c_);
        if (auto to = reference(c_)) {
          Transition t{std::string(*from), std::string(*to), std::nullopt};
          const std::size_t after_target = c_.pos;
          tokens::skip_blanks(c_);
          bool labelled = false;
          if (tokens::expect_char(c_, U':')) {
            tokens::skip_blanks(c_);
            if (auto text = rest_of_line(c_)) {
              t.label = tokens::unescape(*text);
              labelled = true;
            }
          }
          // A colon with nothing after it does not spoil the transition: it is kept without a
          // label, and the cursor returns to just after the target.
          if (!labelled) c_.pos = after_target;
          // The list size bounds this scope, while the counter bounds the total over all scopes.
          // Both are checked before anything is added.
          if (scope.transitions->size() >= limits::kMaxEdges || ++transitions_seen_ > limits::kMaxEdges) {
            limit("more than 10000 transitions");
            return true;
          }
          std::size_t before_states = scope.states->size();
          ensure(*scope.states, t.from);
          ensure(*scope.states, t.to);
          // Counts only states this transition introduced: "[*] --> A" adds 1 if A is new and 0 if
          // it is listed.
          states_seen_ += scope.states->size() - before_states;
          if (states_seen_ > limits::kMaxNodes) {
            limit("more than 5000 states");
            return true;
          }
          scope.transitions->push_back(std::move(t));
          return true;
        }
      }
      back();
    }
    // 9. description line
    if (auto id = tokens::identifier(c_)) {
      tokens::skip_blanks(c_);
      if (tokens::expect_char(c_, U':')) {
        tokens::skip_blanks(c_);
        if (auto text = rest_of_line(c_)) {
          if (!count_state()) return true;
          State s;
          s.id = std::string(*id);
          s.label = tokens::unescape(*text);
          merge(*scope.states, std::move(s));
          return true;
        }
      }
      back();
    }
    return false;
  }

  // Reads either "note right of A : text" on one line or a block closed by "end note". On false
  // the cursor may have moved; the caller restores it.
  bool note(const Scope& scope) {
    if (!tokens::expect_text(c_, "note")) return false;
    tokens::skip_blanks(c_);
    auto pos = tokens::keyword_value<NotePosition>(c_, {{"right", NotePosition::RightOf}, {"left", NotePosition::LeftOf}});
    if (!pos) return false;
    tokens::skip_blanks(c_);
    if (!tokens::expect_text(c_, "of")) return false;
    tokens::skip_blanks(c_);
    auto target = reference(c_);
    if (!target) return false;
    tokens::skip_blanks(c_);
    StateNote n{std::string(*target), {}, *pos};
    if (tokens::expect_char(c_, U':')) {
      tokens::skip_blanks(c_);
      auto text = rest_of_line(c_);
      if (!text) return false;
      // Note text is stored as written, without the unescaping that labels get.
      n.text = std::string(*text);
    } else {
      for (;;) {
        // Also passes line breaks and indentation, so blank lines vanish: "a", an empty line and
        // "b" become "a\nb". End of input closes the note too.
        tokens::skip_whitespace(c_);
        if (c_.at_end()) break;
        if (c_.starts_with("end note")) {
          c_.pos += 8;
          break;
        }
        auto line = rest_of_line(c_);
        if (!line) break;
        if (line->empty()) continue;
        if (!n.text.empty()) n.text += '\n';
        n.text += *line;
      }
    }
    scope.notes->push_back(std::move(n));
    return true;
  }

  // Reads up to the matching '}' or the end of input, with the opening brace already consumed.
  // Nested composites come back here through statement().
  void body(CompositeState& out, std::size_t depth) {
    if (depth > limits::kMaxNestingDepth) {
      limit("composite states nested more than 64 deep");
      return;
    }
    Region current;
    bool separated = false;
    for (;;) {
      if (error_) return;
      tokens::repeat(c_);
      if (c_.at_end()) break;
      if (c_.peek() == '}') {
        c_.pos += 1;
        break;
      }
      // Two dashes separate regions unless '>' follows, which would make them the start of an
      // arrow. Longer runs of dashes count as one separator.
      if (c_.starts_with("--") && c_.peek(2) != '>') {
        c_.pos += 2;
        while (c_.peek() == '-') c_.pos += 1;
        out.regions.push_back(std::move(current));
        current = Region{};
        separated = true;
        continue;
      }
      if (auto d = direction_statement(c_)) {
        out.direction = *d;
        continue;
      }
      // States and transitions go to the current region, but notes belong to the composite as a
      // whole.
      Scope scope{&current.states, &current.transitions, &out.notes};
      if (!statement(scope, false, depth)) advance_one(c_);
    }
    if (separated) {
      // The last region has no separator after it, so it is added here: one separator gives two
      // regions, even if either is empty.
      out.regions.push_back(std::move(current));
      // The body repeats its regions' states: nested regions double the
      // model at every level, so the copies count against the limit.
      std::size_t copied = 0;
      for (const auto& r : out.regions)
        for (const auto& st : r.states) copied += weight(st);
      // Added up over the whole parse and checked before copying, so an oversized model is refused
      // before this level's copies are made.
      records_ += copied;
      if (records_ > kMaxRecords) {
        limit("more than 20000 states counting region copies");
        return;
      }
      for (const auto& r : out.regions) {
        out.states.insert(out.states.end(), r.states.begin(), r.states.end());
        out.transitions.insert(out.transitions.end(), r.transitions.begin(), r.transitions.end());
      }
    } else {
      // With no separator, regions stays empty and the lists are moved, so nothing is duplicated.
      out.states = std::move(current.states);
      out.transitions = std::move(current.transitions);
    }
  }

  std::string_view text_;
  Cursor c_;
  StateDiagram d_;
  std::optional<ParseError> error_;
  // Counts a state with everything stored beneath it, region copies included. A composite with two
  // regions of one plain state each weighs 1 + 2 + 2 = 5.
  static std::size_t weight(const State& st) {
    std::size_t w = 1;
    for (const auto& inner : st.body.states) w += weight(inner);
    for (const auto& r : st.body.regions)
      for (const auto& inner : r.states) w += weight(inner);
    return w;
  }

  static constexpr std::size_t kMaxRecords = 20000;
  std::size_t records_ = 0;
  std::size_t states_seen_ = 0;
  std::size_t transitions_seen_ = 0;
};

}  // namespace

std::expected<StateDiagram, ParseError> parse(std::string_view text) { return Parser(text).run(); }

}  // namespace plovex_diagrams::state
