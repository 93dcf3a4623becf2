/*
 * Checks the positions computed by the layout and the shapes pushed by the renderer, starting
 * mostly from short statement texts. laid_out puts the header in front of a body, parses it and
 * lays it out; the layout tests compare the result with sums of box sizes, gaps and measured text
 * widths. The render tests look at scene items in push order, and the last one compares whole SVG
 * outputs with stored files. Where the width of a longer text matters it is measured with the
 * default metrics that the layout also gets, not written as a number.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/sequence/sequence.h"
#include "plovex_diagrams/text_measure.h"
#include "plovex_diagrams/svg_writer.h"
#include "../../tests/test_options.h"

namespace pd = plovex_diagrams;
namespace sq = plovex_diagrams::sequence;

namespace {
// Uses EXPECT because ASSERT needs a function returning void. After a failed parse it lays out an
// empty diagram, so the test goes on without reading a missing value.
sq::SequenceLayout laid_out(const std::string& body) {
  auto d = sq::parse("sequenceDiagram\n" + body);
  EXPECT_TRUE(d) << body;
  return sq::layout(d ? *d : sq::SequenceDiagram{}, pd::kDefaultMetrics, pd::testing::light_options());
}

// Width of a text at the 18-unit sizes of the light options.
double w18(std::string_view t) { return pd::measure_label(t, pd::kDefaultMetrics, 18).width; }

// Binary mode keeps line endings as stored, so the comparison is byte for byte. A file that cannot
// be opened gives an empty string, which shows up as a failed comparison.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Collects the items of one shape type in push order. The pointers point into the scene, so it
// must stay alive and unchanged while they are used.
template <class T>
std::vector<const T*> items(const pd::Scene& s) {
  std::vector<const T*> out;
  for (const auto& i : s.items)
    if (auto* p = std::get_if<T>(&i.value)) out.push_back(p);
  return out;
}
}  // namespace

TEST(SequenceLayout, SizesAndColumns) {
  auto empty = laid_out("");
  EXPECT_EQ(empty.width, 40);
  EXPECT_EQ(empty.height, 60);

  auto one = laid_out("participant A");
  ASSERT_EQ(one.participants.size(), 1u);
  EXPECT_EQ(one.participants[0].width, 56);
  // The numbers fit together as 20 + 28 = 48 for the centre of a box 56 wide and 20 + 56 + 20 = 96
  // for the diagram.
  EXPECT_EQ(one.participants[0].x, 48);
  EXPECT_DOUBLE_EQ(one.participants[0].height, 21.6 + 20);
  EXPECT_EQ(one.width, 96);

  std::string long_text(20, 'x');
  auto two = laid_out("A->>B: " + long_text);
  double t = w18(long_text);
  // The sum below only holds when the text is what sets the distance, so the test stops here if
  // the text turns out too narrow.
  ASSERT_GT(t + 20, 60);
  EXPECT_DOUBLE_EQ(two.participants[1].x - two.participants[0].x, 28 + t + 20 + 28);

  auto three = laid_out("participant A\nparticipant B\nparticipant C\nA->>C: " + long_text);
  // The message crosses two gaps, so the room for its text is split evenly between them; 56 is
  // half a box on each side.
  EXPECT_DOUBLE_EQ(three.participants[1].x - three.participants[0].x, 56 + (t + 20) / 2);
  EXPECT_DOUBLE_EQ(three.participants[2].x - three.participants[1].x, 56 + (t + 20) / 2);

  auto actor = laid_out("actor U\nparticipant S");
  EXPECT_DOUBLE_EQ(actor.participants[1].height, 21.6 + 54);  // every box gets the tallest height

  auto titled = laid_out("title T\nA->>B");
  EXPECT_DOUBLE_EQ(titled.participants[0].y, 21.6 + 30);
  EXPECT_EQ(titled.title_top, 20);
}

TEST(SequenceLayout, RowsActivationsAndNumbers) {
  auto l = laid_out("autonumber 10 5\nA->>+B: a\nB->>B: self\nB-->>-A: b\nNote over A: n\nA->>B");
  ASSERT_EQ(l.messages.size(), 4u);
  // Rows are counted from the bottom of the top boxes: 40, then 80, then 80 + 30 + 40 = 150, as
  // the self message takes 30 more.
  double base = l.participants[0].y + l.participants[0].height;
  EXPECT_EQ(l.messages[0].y, base + 40);
  EXPECT_EQ(l.messages[1].y, base + 80);
  EXPECT_EQ(l.messages[2].y, base + 150);  // the self message adds 30
  EXPECT_EQ(l.messages[0].number, 10u);
  EXPECT_EQ(l.messages[1].number, 15u);
  EXPECT_EQ(l.messages[3].number, 25u);  // notes take no number
  double ax = l.participants[0].x, bx = l.participants[1].x;
  // The message that opens the bar with "+" already ends at its left edge, 5 from the column, and
  // the one that closes it with "-" still starts there. A has no bar, so its column centre is
  // used.
  EXPECT_EQ(l.messages[0].end_x, bx - 5);
  EXPECT_EQ(l.messages[1].start_x, bx + 5);  // self message on an active bar
  EXPECT_EQ(l.messages[2].start_x, bx - 5);
  EXPECT_EQ(l.messages[2].end_x, ax);
  ASSERT_EQ(l.activations.size(), 1u);
  EXPECT_EQ(l.activations[0].top, l.messages[0].y);
  EXPECT_EQ(l.activations[0].bottom, l.messages[2].y);
  EXPECT_EQ(l.activations[0].start, (sq::ActivationMark{0, 0}));
  // The bar runs from message 0 to message 2; the self message between them leaves it open.
  EXPECT_EQ(l.activations[0].end, (sq::ActivationMark{0, 2}));
  ASSERT_EQ(l.notes.size(), 1u);
  EXPECT_EQ(l.notes[0].y, l.messages[2].y + 40);
}

TEST(SequenceLayout, UnclosedActivationsCloseInIdOrder) {
  // "a" is declared before "B", yet the bar of "B" comes first, since upper case sorts before
  // lower case in byte order. The activate and deactivate statements have indexes 0 to 3, and the
  // one at 2 finds nothing to close.
  auto l = laid_out("participant a\nparticipant B\nactivate a\nactivate a\ndeactivate B\nactivate B\nA->>B");
  ASSERT_EQ(l.activations.size(), 3u);
  EXPECT_EQ(l.activations[0].id, "B");
  EXPECT_EQ(l.activations[1].id, "a");
  EXPECT_EQ(l.activations[1].start, (sq::ActivationMark{1, 1}));  // newest first
  EXPECT_EQ(l.activations[2].start, (sq::ActivationMark{1, 0}));
  EXPECT_EQ(l.activations[0].start, (sq::ActivationMark{1, 3}));  // the dropped deactivate still counts
  for (const auto& a : l.activations) {
    EXPECT_EQ(a.end.kind, 2);
    EXPECT_EQ(a.bottom, l.messages.back().y);
  }
}

TEST(SequenceLayout, NotesShiftAndBlocksNest) {
  auto l = laid_out("participant A\nNote left of A: wide note text here\nloop outer\nalt in\nA->>A: x\nelse other\nend\nend");
  double w = w18("wide note text here") + 20;
  ASSERT_EQ(l.notes.size(), 1u);
  EXPECT_DOUBLE_EQ(l.notes[0].x, 0);
  // The left edge of the note would be at 48 - 10 - w, which is negative here, so the whole
  // drawing moves right by w + 10 - 48 and the note starts at 0.
  double shift = w + 10 - 48;
  EXPECT_DOUBLE_EQ(l.participants[0].x, 48 + shift);
  EXPECT_DOUBLE_EQ(l.lifelines[0].x, 48 + shift);
  ASSERT_EQ(l.blocks.size(), 2u);
  EXPECT_EQ(l.blocks[0].kind, sq::SequenceBlockKind::Loop);
  EXPECT_EQ(l.blocks[1].kind, sq::SequenceBlockKind::Alt);
  // The frame reaches 12 beyond the box on both sides: half a box is 28, and the width is 56 + 24.
  EXPECT_DOUBLE_EQ(l.blocks[0].x, 48 + shift - 28 - 12);
  EXPECT_EQ(l.blocks[0].width, 56 + 24);
  ASSERT_EQ(l.blocks[1].dividers.size(), 1u);
  EXPECT_EQ(l.blocks[1].dividers[0].label, "other");
  // The outer block comes first in the list, and the inner frame starts 44 below it.
  EXPECT_EQ(l.blocks[1].y, l.blocks[0].y + 24 + 20);
}

// A section's dividing line runs between the messages of the two sections,
// clear of the last message line above it, also after a self message or a
// note.
TEST(SequenceLayout, SectionDividersStandBetweenMessages) {
  for (const char* body : {"A->>B: yes\nalt ok\nA->>B: one\nelse no\nB->>A: two\nend",
                           "critical keep\nA->>B: begin\nA->>B: debit\noption down\nB-->>A: later\nend",
                           "par a\nA->>A: self\nand b\nB->>A: x\nend", "alt a\nNote over A: n\nelse b\nA->>B: y\nend"}) {
    auto l = laid_out(std::string("participant A\nparticipant B\n") + body);
    ASSERT_EQ(l.blocks.size(), 1u) << body;
    ASSERT_EQ(l.blocks[0].dividers.size(), 1u) << body;
    const double divider = l.blocks[0].dividers[0].y;
    // Starts from the top of the frame and grows to the lowest edge found above the divider. The
    // only note in these texts belongs to a first section, so all notes can count as above; a self
    // message reaches 30 below its y.
    double above = l.blocks[0].y;
    for (const auto& n : l.notes) above = std::max(above, n.y + n.height);
    for (const auto& m : l.messages) {
      EXPECT_GE(std::abs(m.y - divider), 10) << body;
      if (m.y < divider) above = std::max(above, m.y + (m.self ? 30 : 0));
    }
    EXPECT_GE(divider - above, 10) << body;
  }
}

TEST(SequenceLayout, NoteAnchors) {
  auto l = laid_out("participant A\nparticipant B\nparticipant C\nNote over C,A: n\nNote right of B: r\nNote over Z: z");
  ASSERT_EQ(l.notes.size(), 3u);
  double ax = l.participants[0].x, bx = l.participants[1].x, cx = l.participants[2].x;
  // The ids are given as C,A on purpose: the note is centred between the two columns whichever is
  // named first.
  EXPECT_DOUBLE_EQ(l.notes[0].x, (ax + cx) / 2 - l.notes[0].width / 2);  // not widened to cover A..C
  EXPECT_DOUBLE_EQ(l.notes[1].x, bx + 10);
  // A note on an id without a participant sits against x = 0 and shifts the drawing.
  EXPECT_EQ(l.notes[2].x, 0);
  // A note centred on 0 would begin at minus half its width. Moving it to 0 shifts A from 48 by
  // that same half.
  EXPECT_DOUBLE_EQ(ax, 48 + l.notes[2].width / 2);
  EXPECT_EQ(l.notes[1].y, l.notes[0].y + l.notes[0].height + 40);
}

TEST(SequenceRender, PushOrderAndShapes) {
  auto o = pd::testing::light_options();
  auto empty = sq::render(laid_out(""), o);
  EXPECT_TRUE(empty.items.empty());
  EXPECT_EQ(empty.width, 40);

  // The kind's tag holds its bold word at the size it is drawn, 6 px each side.
  struct Case {
    sq::SequenceBlockKind kind;
    const char* word;
  } tabs[] = {{sq::SequenceBlockKind::Critical, "critical"}, {sq::SequenceBlockKind::Alt, "alt"},
              {sq::SequenceBlockKind::Loop, "loop"}, {sq::SequenceBlockKind::Break, "break"}};
  for (const auto& c : tabs) {
    sq::SequenceLayout l;
    // A layout made by hand with one unlabelled block and nothing else, so the scene has two
    // rectangles: the frame first, then the tag.
    l.blocks.push_back(sq::BlockLayout{{}, std::nullopt, 0, 0, 100, 50, c.kind});
    auto s = sq::render(l, o);
    auto rects = items<pd::Rect>(s);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_NEAR(rects[1]->width, pd::measure_label(c.word, pd::kDefaultMetrics, o.text_size(2)).width + 12, 1e-9)
        << c.word;
  }

  // The doubled backslash hands the reader a backslash and an "n", which it turns into a line
  // feed; the check for "a\nb" further down relies on that.
  auto lay = laid_out("autonumber\nA-)B: x\nA-->>A: self\nNote over A: a\\nb");
  auto s = sq::render(lay, o);
  // Lifelines come before the first participant box; the top row before the bottom one.
  std::vector<std::size_t> kinds;
  for (const auto& i : s.items) kinds.push_back(i.value.index());
  // Two lifelines and two messages of four items each are pushed before any rectangle, so the
  // first one, which belongs to the note, has index 10.
  auto first_rect = std::find(kinds.begin(), kinds.end(), 0u) - kinds.begin();
  EXPECT_EQ(kinds[0], 3u);
  EXPECT_EQ(kinds[1], 3u);
  auto paths = items<pd::Path>(s);
  // Two lifelines and then two messages, so indexes 2 and 3 below are the messages in source
  // order.
  ASSERT_EQ(paths.size(), 4u);
  // The asynchronous form ends in an open head, pulled back like the others.
  EXPECT_EQ(paths[2]->end_marker, pd::MarkerKind::Dependency);
  EXPECT_LT(std::get<pd::LineTo>(paths[2]->segments[1]).x, lay.messages[0].end_x);
  EXPECT_TRUE(paths[3]->style.dash_array);
  const auto& curve = std::get<pd::CubicTo>(paths[3]->segments[1]);
  // Compared exactly: trimming the path for its arrow head must leave this control point where
  // draw_message put it.
  EXPECT_EQ(curve.y2, lay.messages[1].y + 39.900000000000006);
  auto circles = items<pd::Circle>(s);
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_EQ(circles[1]->cx, lay.messages[1].start_x);  // a self message's disc sits on its start
  auto texts = items<pd::Text>(s);
  bool two_line_note = false;
  for (auto* t : texts) two_line_note |= t->text == "a\nb";
  EXPECT_TRUE(two_line_note);
  EXPECT_GT(first_rect, 5);
}

TEST(SequenceRender, GoldenSvg) {
  // The first text covers an actor, a title, signs and several arrow forms, the second all six
  // block kinds with nesting, and the third labels and texts outside ASCII.
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"basic", "sequenceDiagram\ntitle Checkout\nactor U as User\nparticipant S as Shop\nU->>+S: order\n"
                "S-->>-U: receipt\nU-xS: cancel\nS--)U: async\n"},
      {"blocks", "sequenceDiagram\nautonumber\nparticipant A\nparticipant B\nparticipant C\n"
                 "Note left of A: left\\nnote\nloop every day\n  alt ok\n    A->>B: fine\n  else failed\n"
                 "    B->>B: retry\n  end\n  par one\n    A->>C: x\n  and two\n    C->>A: y\n  end\nend\n"
                 "critical c\n A->>B: c\noption o\nend\nopt maybe\nNote over A,C: wide\nend\n"
                 "break stop\nactivate B\nend\n"},
      {"unicode", "sequenceDiagram\nparticipant P as Пользователь\nP->>Q: 東京へ\nNote right of Q: naïve\n"},
  };
  auto o = pd::testing::light_options();
  // With the variable set, the files are written from the current output and then read back, so
  // such a run does not check the drawing; the changed files have to be looked at by hand.
  bool update = std::getenv("NUV_UPDATE_GOLDEN") != nullptr;
  for (const auto& c : cases) {
    auto svg = pd::render_svg(c.text, o);
    ASSERT_TRUE(svg) << c.name << ": " << svg.error().to_string();
    std::string path = std::string(SEQUENCE_TEST_DATA) + "/" + c.name + ".svg";
    // The stream is a temporary, so the file is closed at the end of this statement, before
    // read_file opens it.
    if (update) std::ofstream(path, std::ios::binary) << *svg;
    EXPECT_EQ(*svg, read_file(path)) << c.name;
  }
}
