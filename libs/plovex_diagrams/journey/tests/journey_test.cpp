/*
 * Checks the journey reader and renderer through their public functions, from text to diagram and
 * from diagram to scene. The parse tests compare error ranges, scores and actors, and confirm that
 * oversized input is refused. The render tests pick shapes out of the scene by type and rely on
 * the order in which render pushes them, so a change to that order shifts the indices used here.
 * One more test compares a complete drawing with stored golden data.
 */
#include <gtest/gtest.h>

#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/journey/journey.h"
#include "../../timeline/tests/golden.h"
#include "../../tests/test_options.h"

namespace pd = plovex_diagrams;
namespace jy = plovex_diagrams::journey;

namespace {
// Adds the header line, so bodies start at the first statement. A failed parse is recorded and
// yields an empty diagram instead of dereferencing an error.
jy::JourneyDiagram parsed(const std::string& body) {
  auto r = jy::parse("journey\n" + body);
  EXPECT_TRUE(r) << body;
  return r ? *r : jy::JourneyDiagram{};
}
// Returns pointers into the scene in push order, so the scene has to outlive the result.
template <class T>
std::vector<const T*> items(const pd::Scene& s) {
  std::vector<const T*> out;
  for (const auto& i : s.items)
    if (auto* p = std::get_if<T>(&i.value)) out.push_back(p);
  return out;
}
}  // namespace

TEST(JourneyParse, HeaderErrors) {
  struct Case {
    std::string text;
    std::size_t start, end;
  };
  // The comment line takes 5 bytes with "\n" and 6 with "\r\n", which moves the start of the
  // error. Text without any statement reports from 0 to its length, capped at 10.
  for (const Case& c : {Case{"joruney", 0, 1}, Case{"%% c\nbad", 5, 6}, Case{"%% c\r\nbad", 6, 7}, Case{"", 0, 0},
                        Case{"\n\n%% only", 0, 9}}) {
    auto r = jy::parse(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind.tag, pd::ErrorTag::UnexpectedToken);
    EXPECT_EQ(r.error().start, c.start) << c.text;
    EXPECT_EQ(r.error().end, c.end) << c.text;
  }
}

TEST(JourneyParse, TasksScoresAndActors) {
  auto d = parsed("title My day\nsection Morning\nWake up: 3: Me, Cat\n");
  EXPECT_EQ(d.title, "My day");
  ASSERT_EQ(d.sections.size(), 1u);
  EXPECT_EQ(d.sections[0].name, "Morning");
  EXPECT_EQ(d.sections[0].tasks.at(0), (jy::JourneyTask{"Wake up", {"Me", "Cat"}, 3}));

  struct Case {
    std::string line;
    std::uint8_t score;
    std::vector<std::string> actors;
  };
  for (const Case& c : {Case{"Eat: 9: Me", 5, {"Me"}}, Case{"Eat: 0: Me", 0, {"Me"}}, Case{"Eat: -1: Me", 3, {"Me"}},
                        Case{"Eat: x", 3, {}}, Case{"Eat: 300", 3, {}}, Case{"Eat:", 3, {}}, Case{"Eat: 4", 4, {}},
                        Case{"Eat: +2", 2, {}}, Case{"Eat: 4: Me, , You,", 4, {"Me", "You"}}}) {
    auto t = parsed(c.line).sections.at(0).tasks.at(0);
    EXPECT_EQ(t.score, c.score) << c.line;
    EXPECT_EQ(t.actors, c.actors) << c.line;
  }
  // "not a task" has no colon and is skipped, while "Early" lands in an unnamed section.
  auto loose = parsed("Early: 5\nnot a task\ntitles\nsections\nLate: 1");
  EXPECT_EQ(loose.title, "s");
  ASSERT_EQ(loose.sections.size(), 2u);
  EXPECT_EQ(loose.sections[0].name, "");
  EXPECT_EQ(loose.sections[1].name, "s");
}

TEST(JourneyRender, LayoutAndColours) {
  auto empty = jy::render(parsed("section A"), pd::testing::light_options());
  EXPECT_TRUE(empty.items.empty());
  EXPECT_DOUBLE_EQ(empty.width, 100);

  auto d = parsed("section A\nOne: 5: Me\nTwo: 0: You\nsection B\nThree: 3: Cat, Me\n");
  EXPECT_EQ(jy::actor_names(d), (std::vector<std::string>{"Me", "You", "Cat"}));
  auto s = jy::render(d, pd::testing::light_options());
  EXPECT_DOUBLE_EQ(s.width, 460);
  EXPECT_DOUBLE_EQ(s.height, 308);
  auto rects = items<pd::Rect>(s);
  // Band A, two boxes, band B, one box.
  ASSERT_EQ(rects.size(), 5u);
  // Band B starts at 30 + 2 * 130 + 20 = 310.
  EXPECT_DOUBLE_EQ(rects[3]->cx - rects[3]->width / 2, 310);
  // Faces: score 5 at 136, score 0 at 256.
  auto circles = items<pd::Circle>(s);
  // Each of these tasks adds four circles, a face, two eyes and one actor dot, so index 4 is the
  // second face.
  EXPECT_DOUBLE_EQ(circles[0]->cy, 136);
  EXPECT_DOUBLE_EQ(circles[4]->cy, 256);
  // Cat is the third actor: palette entry 2, in the task and in the legend.
  EXPECT_EQ(circles.back()->style.fill, (pd::Rgba{0xe1, 0x57, 0x59, 255}));
  auto texts = items<pd::Text>(s);
  EXPECT_EQ(texts.back()->text, "Cat");
  // A long task name is not drawn.
  auto long_name = jy::render(parsed("A task name far too long to fit: 3"), pd::testing::light_options());
  for (const auto* t : items<pd::Text>(long_name)) EXPECT_NE(t->text, "A task name far too long to fit");
}

TEST(JourneyRender, GoldenSvg) {
  pd::testing::expect_golden(JOURNEY_TEST_DATA, "journey",
                             "journey\ntitle My working day\nsection Go to work\nMake tea: 5: Me\nGo upstairs: 3: Me\n"
                             "Do work: 1: Me, Cat\nsection Go home\nGo downstairs: 5: Me\nSit down: 5: Me\n");
}

// Each line kind alone exceeds the shared limit by one.
TEST(JourneyParse, HostileCountsAreRefused) {
  for (const char* line : {"section s\n", "t: 3\n"}) {
    std::string text = "journey\n";
    for (int i = 0; i < 5001; ++i) text += line;
    auto r = jy::parse(text);
    ASSERT_FALSE(r) << line;
    EXPECT_EQ(r.error().kind.tag, pd::ErrorTag::Unsupported);
  }
}
