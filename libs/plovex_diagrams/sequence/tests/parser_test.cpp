/*
 * Pins down how sequence::parse turns text into a SequenceDiagram, mostly through tables of short
 * inputs that each test loops over. Most inputs put the header line in front of a body and go
 * through parsed(), which unwraps the result. The tests then compare the participants, flattened
 * by ids(), and the items, which are variants of message, activation, note and block. An error is
 * expected for a missing header or an exceeded limit, while a statement the parser cannot read is
 * expected to disappear without one.
 */
#include <gtest/gtest.h>

#include <string>

#include "plovex_diagrams/sequence/sequence.h"

namespace sq = plovex_diagrams::sequence;
using plovex_diagrams::ErrorTag;

namespace {
// A parse error is recorded as a non-fatal failure and an empty diagram comes back, so the
// caller's loop goes on to its remaining cases.
sq::SequenceDiagram parsed(const std::string& text) {
  auto r = sq::parse(text);
  EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().to_string());
  return r ? *r : sq::SequenceDiagram{};
}

// The result points into d.items, so the diagram must be a named variable that outlives it. On a
// mismatch the static empty message is returned, which keeps the reference valid after the failure
// is recorded.
const sq::SequenceMessage& only_message(const sq::SequenceDiagram& d) {
  static const sq::SequenceMessage none;
  if (d.items.size() != 1 || !std::holds_alternative<sq::SequenceMessage>(d.items[0])) {
    ADD_FAILURE() << "expected one message, got " << d.items.size() << " items";
    return none;
  }
  return std::get<sq::SequenceMessage>(d.items[0]);
}

// Joins the participants in stored order as id=label, with a star after an actor's label: an actor
// U and a plain S give "U=U*;S=S;".
std::string ids(const sq::SequenceDiagram& d) {
  std::string out;
  for (const auto& p : d.participants) out += p.id + "=" + p.label + (p.kind == sq::ParticipantKind::Actor ? "*" : "") + ";";
  return out;
}
}  // namespace

// Blank lines, comments and indentation may precede the header, and text glued to it is accepted.
// The expected error has zero width and sits at the first non-blank byte, so two spaces before
// "graph" give offset 2.
TEST(SequenceParser, Header) {
  struct Case {
    const char* text;
    bool ok;
    std::size_t at;
  } cases[] = {
      {"sequenceDiagram", true, 0},
      {"\n\n%% note\n  sequenceDiagram\n", true, 0},
      {"sequenceDiagramX", true, 0},
      {"  graph TD", false, 2},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    auto r = sq::parse(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << c.text;
    if (!r) {
      EXPECT_EQ(r.error().kind.tag, ErrorTag::UnexpectedToken);
      EXPECT_EQ(r.error().start, c.at);
      EXPECT_EQ(r.error().end, c.at);
    }
  }
  auto d = parsed("sequenceDiagram");
  EXPECT_TRUE(d.participants.empty());
  EXPECT_TRUE(d.items.empty());
  EXPECT_FALSE(d.title);
  EXPECT_FALSE(d.numbering);
}

TEST(SequenceParser, Arrows) {
  using L = sq::SequenceLineStyle;
  using H = sq::SequenceArrowHead;
  // One dash means solid and two mean dashed. A plus after the arrow activates the target, a minus
  // deactivates the source. A colon followed by nothing or by blanks must give no text rather than
  // an empty string, and a word before the sender is ignored.
  struct Case {
    const char* line;
    L style;
    H head;
    bool plus, minus;
    std::optional<std::string> text;
  } cases[] = {
      {"A->>B: hi", L::Solid, H::Arrow, false, false, "hi"},
      {"A->B", L::Solid, H::OpenArrow, false, false, std::nullopt},
      {"A-)B", L::Solid, H::NoHead, false, false, std::nullopt},
      {"A-xB", L::Solid, H::Cross, false, false, std::nullopt},
      {"A--xB", L::Dashed, H::Cross, false, false, std::nullopt},
      {"A-->>B", L::Dashed, H::Arrow, false, false, std::nullopt},
      {"A-->B", L::Dashed, H::OpenArrow, false, false, std::nullopt},
      {"A--)B", L::Dashed, H::NoHead, false, false, std::nullopt},
      {"A->>+B: x", L::Solid, H::Arrow, true, false, "x"},
      {"A-->>-B: y", L::Dashed, H::Arrow, false, true, "y"},
      {"A->>B:", L::Solid, H::Arrow, false, false, std::nullopt},
      {"A->>B:   ", L::Solid, H::Arrow, false, false, std::nullopt},
      {"A ->> B :  spaced text  ", L::Solid, H::Arrow, false, false, "spaced text"},
      {"foo A->>B: x", L::Solid, H::Arrow, false, false, "x"},
  };
  for (const auto& c : cases) {
    auto d = parsed(std::string("sequenceDiagram\n") + c.line);
    const auto& m = only_message(d);
    EXPECT_EQ(m.line, c.style) << c.line;
    EXPECT_EQ(m.head, c.head) << c.line;
    EXPECT_EQ(m.activate_target, c.plus) << c.line;
    EXPECT_EQ(m.deactivate_source, c.minus) << c.line;
    EXPECT_EQ(m.text, c.text) << c.line;
    EXPECT_EQ(m.from, "A");
    EXPECT_EQ(m.to, "B");
    // A message creates its undeclared participants in order of appearance, sender first, with the
    // id as label.
    EXPECT_EQ(ids(d), "A=A;B=B;") << c.line;
  }
}

// The first mention of an id fixes its label and kind, so a later alias or actor line for A
// changes nothing. An alias that is missing or has an unclosed quote drops the whole statement.
// Quoted aliases keep their inner spaces, and a block keyword directly followed by an arrow is a
// participant name.
TEST(SequenceParser, Participants) {
  struct Case {
    const char* body;
    const char* participants;
  } cases[] = {
      {"participant A as Alice", "A=Alice;"},
      {"participant A as \"  Al ice \"", "A=  Al ice ;"},
      {"participant A as\nparticipant B", "B=B;"},
      {"A->>B: hi\nparticipant A as Alice", "A=A;B=B;"},
      {"actor U\nU->>S: go", "U=U*;S=S;"},
      {"participant A\nactor A as X", "A=A;"},
      {"participant A as \"open\nB->>C", "B=B;C=C;"},
      {"loop->>B: m", "loop=loop;B=B;"},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(parsed(std::string("sequenceDiagram\n") + c.body)), c.participants) << c.body;
}

// The last title wins, and "off" clears earlier numbering. A start of 99999999999 falls back to 1
// while the step of 3 beside it is kept.
TEST(SequenceParser, TitleNumberingAndActivations) {
  struct Case {
    const char* body;
    std::optional<std::string> title;
    std::optional<sq::Autonumber> numbering;
  } cases[] = {
      {"title: My diagram", "My diagram", std::nullopt},
      {"title My diagram\ntitle Second", "Second", std::nullopt},
      {"autonumber", std::nullopt, sq::Autonumber{1, 1}},
      {"autonumber 10 5", std::nullopt, sq::Autonumber{10, 5}},
      {"autonumber 0 0", std::nullopt, sq::Autonumber{0, 0}},
      {"autonumber 99999999999 3", std::nullopt, sq::Autonumber{1, 3}},
      {"autonumber 4\nautonumber off", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto d = parsed(std::string("sequenceDiagram\n") + c.body);
    EXPECT_EQ(d.title, c.title) << c.body;
    EXPECT_EQ(d.numbering, c.numbering) << c.body;
  }
  // An activate without a name yields no item, so three statements leave two items. Activations
  // alone do not create participants.
  auto d = parsed("sequenceDiagram\nactivate A\ndeactivate  B\nactivate\n");
  // Must be fatal, because the lines below index the items.
  ASSERT_EQ(d.items.size(), 2u);
  EXPECT_EQ(std::get<sq::SequenceActivation>(d.items[0]), (sq::SequenceActivation{"A", true}));
  EXPECT_EQ(std::get<sq::SequenceActivation>(d.items[1]), (sq::SequenceActivation{"B", false}));
  EXPECT_TRUE(d.participants.empty());
}

// The doubled backslash in the first case puts a literal backslash and n into the diagram text,
// which the parser must turn into a line break. "Note" and "note" both work but "NOTE" does not. A
// trailing comma, a missing text or a second space before "of" drops the note.
TEST(SequenceParser, Notes) {
  using K = sq::NotePlacement::Kind;
  struct Case {
    const char* line;
    bool kept;
    K kind;
    std::vector<std::string> ids;
    std::string text;
  } cases[] = {
      {"Note right of A: a\\nb", true, K::RightOf, {"A"}, "a\nb"},
      {"note left of A : x", true, K::LeftOf, {"A"}, "x"},
      {"Note over A,B: both", true, K::Over, {"A", "B"}, "both"},
      {"Note over A , B , C: three", true, K::Over, {"A", "B", "C"}, "three"},
      {"Note over A,: x", false, K::Over, {}, ""},
      {"Note over A:", false, K::Over, {}, ""},
      {"NOTE over A: x", false, K::Over, {}, ""},
      {"Note left  of A: x", false, K::Over, {}, ""},
  };
  for (const auto& c : cases) {
    auto d = parsed(std::string("sequenceDiagram\n") + c.line);
    // A dropped note shows up as zero items, not as an error; the fatal check also protects the
    // std::get on the first item.
    ASSERT_EQ(d.items.size(), c.kept ? 1u : 0u) << c.line;
    if (!c.kept) continue;
    const auto& n = std::get<sq::SequenceNote>(d.items[0]);
    EXPECT_EQ(n.placement.kind, c.kind) << c.line;
    EXPECT_EQ(n.placement.ids, c.ids) << c.line;
    EXPECT_EQ(n.text, c.text) << c.line;
  }
}

TEST(SequenceParser, Blocks) {
  auto d = parsed(
      "sequenceDiagram\n"
      "alt ok\n  A->>B: 1\nelse bad\n  A->>B: 2\nend\n"
      "par\n  A->>B: p\nand two\n  B->>A: q\nend\n"
      "critical c\n A->>B: c\noption o\nend\n");
  ASSERT_EQ(d.items.size(), 3u);
  const auto& alt = std::get<sq::SequenceBlock>(d.items[0]);
  EXPECT_EQ(alt.kind, sq::SequenceBlockKind::Alt);
  EXPECT_EQ(alt.label, "ok");
  // The opening line starts section 0, which repeats the block's label, and the else adds section
  // 1.
  ASSERT_EQ(alt.sections.size(), 2u);
  EXPECT_EQ(alt.sections[0].label, "ok");
  EXPECT_EQ(alt.sections[1].label, "bad");
  EXPECT_EQ(alt.sections[1].items.size(), 1u);
  const auto& par = std::get<sq::SequenceBlock>(d.items[1]);
  EXPECT_EQ(par.kind, sq::SequenceBlockKind::Par);
  EXPECT_FALSE(par.label);
  ASSERT_EQ(par.sections.size(), 2u);
  EXPECT_EQ(par.sections[1].label, "two");
  // The option section holds no statements but still counts, which makes two.
  EXPECT_EQ(std::get<sq::SequenceBlock>(d.items[2]).sections.size(), 2u);

  // A loop that runs to the end of the text still holds its statements.
  auto open = parsed("sequenceDiagram\nloop forever\nA->>B: x\nB->>A: y");
  ASSERT_EQ(open.items.size(), 1u);
  EXPECT_EQ(std::get<sq::SequenceBlock>(open.items[0]).sections[0].items.size(), 2u);

  // The end of an unsupported rect closes the loop around it.
  auto rect = parsed("sequenceDiagram\nloop L\nrect rgb(1,2,3)\nA->>B: in\nend\nA->>B: out\nend\n");
  // The rect line opens nothing, so the first end closes the loop with one message inside. The
  // second message then lands at the top level, and the last end has nothing to close.
  ASSERT_EQ(rect.items.size(), 2u);
  EXPECT_EQ(std::get<sq::SequenceBlock>(rect.items[0]).sections[0].items.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<sq::SequenceMessage>(rect.items[1]));

  // An else inside a loop nested in an alt is dropped there, not a separator.
  auto nested = parsed("sequenceDiagram\nalt a\nloop l\nelse x\nA->>B: m\nend\nend");
  ASSERT_EQ(nested.items.size(), 1u);
  const auto& outer = std::get<sq::SequenceBlock>(nested.items[0]);
  ASSERT_EQ(outer.sections.size(), 1u);
  ASSERT_EQ(outer.sections[0].items.size(), 1u);
  // Dropping the else leaves the loop open, so the message after it still belongs to the loop.
  EXPECT_EQ(std::get<sq::SequenceBlock>(outer.sections[0].items[0]).sections[0].items.size(), 1u);
}

// Keywords are case-sensitive, so "Loop x" opens no block. An end or else without an open block is
// ignored, and a commented-out message must not create participants.
TEST(SequenceParser, UnrecognisedTextVanishes) {
  auto d = parsed("sequenceDiagram\n\n two words\nend\nelse\nLoop x\n%% A->>B: hidden\nbox Aqua\n");
  EXPECT_TRUE(d.items.empty());
  EXPECT_TRUE(d.participants.empty());
}

TEST(SequenceParser, LimitsAnswerWithAnError) {
  std::string deep = "sequenceDiagram\n";
  // Nesting 70 deep is refused while 64 deep, tested below, is accepted. None of the loops is
  // closed, which is no error in itself.
  for (int i = 0; i < 70; ++i) deep += "loop x\n";
  auto r = sq::parse(deep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind.tag, ErrorTag::Unsupported);

  std::string ok = "sequenceDiagram\n";
  for (int i = 0; i < 64; ++i) ok += "loop x\n";
  EXPECT_TRUE(sq::parse(ok));

  std::string many = "sequenceDiagram\n";
  // The inclusive bound writes kMaxStatements + 1 messages, one more than the limit.
  for (std::size_t i = 0; i <= sq::kMaxStatements; ++i) many += "A->>B\n";
  auto m = sq::parse(many);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().kind.tag, ErrorTag::Unsupported);

  // A long unreadable identifier run and unclosed quoted aliases stay linear.
  std::string junk = "sequenceDiagram\n" + std::string(200000, 'a') + "\n";
  for (int i = 0; i < 5000; ++i) junk += "participant A as \"x\n";
  EXPECT_TRUE(sq::parse(junk));
}
