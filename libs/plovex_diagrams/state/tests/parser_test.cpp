/*
 * Checks what the state diagram parser returns for small texts: states, transitions, notes,
 * composites and their regions, and the position or kind of the error when it refuses. Lists of
 * states and transitions are flattened to short strings by ids and transitions, so a whole result
 * is compared in one line, order included. Much of it pins down lenient behaviour, where odd input
 * is dropped or ends the diagram without an error. The last two tests cover the limits on nesting,
 * size and repeated region contents.
 */
#include <gtest/gtest.h>

#include "plovex_diagrams/state/state.h"

namespace st = plovex_diagrams::state;
using st::StateKind;

namespace {
// The failure message carries the parser's error. The empty diagram returned then lets the caller
// go on, so checks that index into its lists need an ASSERT on their size first.
st::StateDiagram parsed(const std::string& text) {
  auto r = st::parse(text);
  EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().to_string());
  return r ? *r : st::StateDiagram{};
}

// Lists one level only: the members of a composite do not appear unless its body is passed in.
std::string ids(const std::vector<st::State>& states) {
  std::string out;
  for (const auto& s : states) out += (out.empty() ? "" : ",") + s.id;
  return out;
}

// Writes "A>B:go", or "A>B" without a label. A label that is present but empty would show as
// "A>B:", so the two cases stay distinguishable.
std::string transitions(const std::vector<st::Transition>& ts) {
  std::string out;
  for (const auto& t : ts) out += (out.empty() ? "" : ",") + t.from + ">" + t.to + (t.label ? ":" + *t.label : "");
  return out;
}
}  // namespace

TEST(StateParser, MissingHeaderIsPositioned) {
  struct Case {
    const char* text;
    // Offset where the header was expected, after blank lines, comments and indentation. In the
    // third text the comment takes 7 characters, its newline 1 and the indent 2, which gives 10.
    // The error covers no characters: start and end are equal.
    std::size_t at;
  } cases[] = {{"graph TD", 0}, {"\n\nfoo", 2}, {"%% note\n  state", 10}, {"", 0}};
  for (const auto& c : cases) {
    auto r = st::parse(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind.tag, plovex_diagrams::ErrorTag::UnexpectedToken);
    EXPECT_EQ(r.error().start, c.at) << c.text;
    EXPECT_EQ(r.error().end, c.at) << c.text;
  }
}

TEST(StateParser, StatesAndTransitions) {
  // The odd cases fix how lenient the parser is: "stateful" is read as the keyword followed by
  // "ful", the word before "bar" is skipped, a stray "}" ends the diagram so that C and D are not
  // read, and a blank label counts as none. The doubled backslash hands the parser an escape to
  // decode into "A".
  struct Case {
    const char* text;
    const char* states;
    const char* transitions;
  } cases[] = {
      {"%% c\n\nstateDiagram\n[*] --> Idle\nIdle --> [*]", "Idle", "[*]>Idle,Idle>[*]"},
      {"stateDiagram-v2\nA --> B : go", "A,B", "A>B:go"},
      {"stateDiagram-v2\nA --> B\n:", "A,B", "A>B"},
      {"stateDiagram-v2\nA --> B :   ", "A,B", "A>B"},
      {"stateDiagram-v2\nstateful --> B", "ful", ""},
      {"stateDiagram-v2\nfoo bar --> baz", "bar,baz", "bar>baz"},
      {"stateDiagram-v2\nA --> B\n}\nC --> D", "A,B", "A>B"},
      {"stateDiagram-v2\nstate \"\" as Q", "", ""},
      {"stateDiagram-v2\nA --> B : a \\u0041", "A,B", "A>B:a A"},
  };
  for (const auto& c : cases) {
    auto d = parsed(c.text);
    EXPECT_EQ(ids(d.states), c.states) << c.text;
    EXPECT_EQ(transitions(d.transitions), c.transitions) << c.text;
  }
}

TEST(StateParser, DeclarationsDescriptionsAndClasses) {
  auto d = parsed(
      "stateDiagram-v2\nclass A,B done\nA : first\nA : second\nstate \"Waiting for input\" as W\n"
      "state D : ignored\nA --> B\nclass A,B done\nstate E <<fork>>\nclassDef done fill:#f00\nstyle A fill:#0f0\n");
  // States stand in order of first appearance. B follows D although the first class line names it,
  // so that line does not create states.
  ASSERT_EQ(ids(d.states), "A,W,D,B,E");
  // A later description replaces an earlier one.
  EXPECT_EQ(d.states[0].label, "second");
  // The class is assigned twice but listed once.
  EXPECT_EQ(d.states[0].classes, std::vector<std::string>{"done"});
  EXPECT_EQ(d.states[3].classes, std::vector<std::string>{"done"});
  EXPECT_EQ(d.states[1].label, "Waiting for input");
  // Text after a colon is dropped when the line begins with the state keyword; only the bare form,
  // as for A, sets a label.
  EXPECT_FALSE(d.states[2].label);
  EXPECT_EQ(d.states[4].kind, StateKind::Fork);
  EXPECT_EQ(d.class_defs.size(), 1u);
  EXPECT_EQ(d.styles.size(), 1u);
  // Declaring A again with a kind changes the existing state instead of adding a second, and its
  // earlier description is lost.
  auto r = parsed("stateDiagram-v2\nA : text\nstate A <<choice>>");
  ASSERT_EQ(r.states.size(), 1u);
  EXPECT_EQ(r.states[0].kind, StateKind::Choice);
  EXPECT_FALSE(r.states[0].label);
  auto k = parsed("stateDiagram-v2\nstate a <<join>>\nstate b <<history>>\nstate c<<choice>>");
  EXPECT_EQ(k.states[0].kind, StateKind::Join);
  EXPECT_EQ(k.states[1].kind, StateKind::History);
  EXPECT_EQ(k.states[2].kind, StateKind::Choice);
}

TEST(StateParser, Notes) {
  auto d = parsed(
      "stateDiagram-v2\nnote right of A\n  first\n\n  second\nend note\nnote left of B : inline text \n"
      "note left of C :\nnote right of [*]\nunterminated");
  // Five notes are written but one is lost: the note on C has a colon with nothing behind it.
  ASSERT_EQ(d.notes.size(), 3u);
  EXPECT_EQ(d.notes[0].target, "A");
  // Lines of a block note are trimmed and blank ones dropped before they are joined.
  EXPECT_EQ(d.notes[0].text, "first\nsecond");
  EXPECT_EQ(d.notes[0].position, st::NotePosition::RightOf);
  EXPECT_EQ(d.notes[1].text, "inline text");
  EXPECT_EQ(d.notes[1].position, st::NotePosition::LeftOf);
  EXPECT_EQ(d.notes[2].target, "[*]");
  // Without "end note" the block runs to the end of the text and is kept.
  EXPECT_EQ(d.notes[2].text, "unterminated");
  EXPECT_TRUE(d.states.empty() || ids(d.states) == "C");
}

TEST(StateParser, CompositesAndRegions) {
  auto d = parsed(
      "stateDiagram-v2\nstate C {\n  direction LR\n  a --> b\n  --\n  c --> d\n  ---\n  e --> f\n}\n"
      "state \"Outer one\" as O {\n  state I {\n    x --> y\n  }\n}\nclass x hot\n");
  // The direction inside C applies to its body only and leaves the outer one at its default.
  EXPECT_EQ(d.direction, plovex_diagrams::Direction::TB);
  ASSERT_EQ(ids(d.states), "C,O");
  const auto& c = d.states[0];
  EXPECT_EQ(c.kind, StateKind::Composite);
  EXPECT_EQ(c.body.direction, plovex_diagrams::Direction::LR);
  // Both "--" and "---" divide regions.
  ASSERT_EQ(c.body.regions.size(), 3u);
  // The body lists the states of all its regions together, and each region holds its own again, so
  // contents are stored twice.
  EXPECT_EQ(ids(c.body.states), "a,b,c,d,e,f");
  EXPECT_EQ(transitions(c.body.transitions), "a>b,c>d,e>f");
  EXPECT_EQ(ids(c.body.regions[1].states), "c,d");
  const auto& o = d.states[1];
  EXPECT_EQ(o.label, "Outer one");
  ASSERT_EQ(ids(o.body.states), "I");
  EXPECT_EQ(ids(o.body.states[0].body.states), "x,y");
  // A class statement at the top level does not reach a state nested in composites.
  EXPECT_TRUE(o.body.states[0].body.states[0].classes.empty());
  auto arrow = parsed("stateDiagram-v2\nstate C {\n a -->b\n}");
  // The dashes of an arrow are not a divider. A body without dividers has no regions at all, not a
  // single one.
  EXPECT_TRUE(arrow.states[0].body.regions.empty());
  // A brace on the next line: a plain declaration, and its "}" ends the diagram.
  auto split = parsed("stateDiagram-v2\nstate C\n{\n a --> b\n}\nz --> w");
  EXPECT_EQ(ids(split.states), "C,a,b");
  EXPECT_EQ(split.states[0].kind, StateKind::Simple);
  // An unclosed body keeps what it read.
  auto open = parsed("stateDiagram-v2\nstate C {\n a --> b");
  EXPECT_EQ(ids(open.states[0].body.states), "a,b");
}

TEST(StateParser, HostileNestingIsRefused) {
  std::string deep = "stateDiagram-v2\n";
  // The bodies are left open, which is accepted by itself, so the refusal comes from the depth: 64
  // levels pass and 70 do not.
  for (int i = 0; i < 70; ++i) deep += "state s" + std::to_string(i) + " {\n";
  auto r = st::parse(deep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind.tag, plovex_diagrams::ErrorTag::Unsupported);
  std::string ok = "stateDiagram-v2\n";
  for (int i = 0; i < 64; ++i) ok += "state s" + std::to_string(i) + " {\n";
  EXPECT_TRUE(st::parse(ok));
  std::string many = "stateDiagram-v2\n";
  // Flat input is limited as well: these lines would make 12000 states and 6000 transitions.
  for (int i = 0; i < 6000; ++i) many += "s" + std::to_string(i) + " --> t" + std::to_string(i) + "\n";
  auto m = st::parse(many);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().kind.tag, plovex_diagrams::ErrorTag::Unsupported);
}

TEST(StateParser, NestedRegionCopiesAreBounded) {
  std::string text = "stateDiagram-v2\n";
  // Forty levels are within the permitted depth, but a divider in each one stores the contents
  // below it twice, so the innermost states could be copied about 2^40 times. Eight levels stay
  // near 2^8 = 256 and are accepted.
  for (int i = 0; i < 40; ++i) text += "state s" + std::to_string(i) + " {\n a --> b\n --\n";
  auto r = st::parse(text);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind.tag, plovex_diagrams::ErrorTag::Unsupported);
  std::string few = "stateDiagram-v2\n";
  for (int i = 0; i < 8; ++i) few += "state s" + std::to_string(i) + " {\n a --> b\n --\n";
  EXPECT_TRUE(st::parse(few));
}
