/*
 * Checks which parts of a window are painted again when one scene follows another. Small builders
 * make scenes with known geometry, each case changes one thing, and scene_damage() compares the
 * two frames. The result is tested from both sides: what changed must lie inside a damaged area,
 * and what stayed the same must not be touched by one. The last test draws a real view in a test
 * window and reads the damage that its native window was given with each frame.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/scene.h"
#include "platform/ui/test/test_app.h"

namespace platform::ui {
namespace {

using test::TestApp;

constexpr Size kWindow{800, 600};
constexpr Bounds kAll{{0, 0}, kWindow};

// Layer 0 stands for no layer; the scenes that use layers number them from 1. The clip is the
// whole window, so it cuts nothing off unless a case narrows it.
Primitive quad(Bounds b, uint32_t color, uint32_t layer = 0) {
  return Primitive{QuadPrimitive{b, rgb(color), kTransparent, {}, {}}, kAll, 1, layer};
}

// A line of `chars` glyphs 8 px apart at 14 px, one row 20 px tall.
Primitive text_line(Point origin, size_t chars, uint32_t color = 0x000000) {
  // Each call makes a new line object, so two equal lines never share a pointer and can only be
  // found equal by their content.
  auto line = std::make_shared<platform::text::WrappedLine>();
  line->len = chars;
  line->width = 8.f * static_cast<float>(chars);
  line->font_size = 14;
  line->ascent = 11;
  line->descent = 3;
  // The glyphs depend only on their position, so a line of 41 characters begins with exactly the
  // glyphs of one of 40 and differs just at its end.
  for (size_t k = 0; k < chars; ++k)
    line->glyphs.push_back({{1}, static_cast<uint32_t>(40 + k % 7), 8.f * static_cast<float>(k), k, 0, 0});
  line->runs.push_back({chars, {"Sans", 400, false}, rgb(color), std::nullopt, std::nullopt, std::nullopt});
  return Primitive{TextPrimitive{origin, 20, line, {}}, kAll, 1, 0};
}

Point line_origin(int k) { return {40, 60 + 20.f * static_cast<float>(k)}; }

// A window's worth: a tool bar, 24 lines of text, a caret and a status bar.
Scene editor_scene() {
  Scene s;
  s.primitives.push_back(quad({{0, 0}, {800, 40}}, 0xeeeeee));
  for (int k = 0; k < 24; ++k) s.primitives.push_back(text_line(line_origin(k), 40 + static_cast<size_t>(k % 5)));
  s.primitives.push_back(quad({{200, 160}, {2, 20}}, 0x000000));
  s.primitives.push_back(quad({{0, 570}, {800, 30}}, 0xdddddd));
  return s;
}

// Where a text line's glyphs are (well inside its ink).
Bounds glyphs_of(int k) { return {line_origin(k), {300, 20}}; }

// A single area has to contain all of `b`; two areas that cover it only together do not count.
// Whole damage covers everything.
bool covered(const Damage& d, const Bounds& b) {
  if (d.whole) return true;
  return std::any_of(d.areas.begin(), d.areas.end(), [&](const Bounds& a) {
    return a.left() <= b.left() && a.top() <= b.top() && a.right() >= b.right() && a.bottom() >= b.bottom();
  });
}

// Two pixels in from each side (past the margin a damaged area keeps).
Bounds inset(const Bounds& b) { return {{b.left() + 2, b.top() + 2}, {b.size.width - 4, b.size.height - 4}}; }

// Whole damage touches everything, so a case that lists untouched bounds also fails if the entire
// window is repainted.
bool touched(const Damage& d, const Bounds& b) {
  if (d.whole) return true;
  return std::any_of(d.areas.begin(), d.areas.end(), [&](const Bounds& a) { return a.intersects(b); });
}

TEST(SceneDamage, CoversWhatChangedAndLeavesTheRest) {
  enum class Expect { Nothing, Whole, Areas };
  struct Case {
    const char* what;
    std::function<void(Scene&)> change;  // turns the editor scene into the next frame
    Expect expect;
    std::vector<Bounds> covered;
    std::vector<Bounds> untouched;
  };
  const Bounds toolbar{{0, 0}, {800, 40}}, status{{0, 570}, {800, 30}};
  const std::vector<Case> cases = {
      {"the same frame again", [](Scene&) {}, Expect::Nothing, {}, {}},
      {"the same text shaped again (another line object, equal content)",
       [](Scene& s) { s.primitives[6] = text_line(line_origin(5), 40); },
       Expect::Nothing, {}, {}},
      {"a character typed on one line",
       [](Scene& s) { s.primitives[6] = text_line(line_origin(5), 41); },
       Expect::Areas, {glyphs_of(5)}, {toolbar, status, glyphs_of(1), glyphs_of(10)}},
      {"a text run recoloured",
       [](Scene& s) { s.primitives[8] = text_line(line_origin(7), 42, 0xff0000); },
       Expect::Areas, {glyphs_of(7)}, {toolbar, status, glyphs_of(3), glyphs_of(11)}},
      {"the caret moved",
       [](Scene& s) { std::get<QuadPrimitive>(s.primitives[25].kind).bounds = {{260, 400}, {2, 20}}; },
       Expect::Areas, {{{200, 160}, {2, 20}}, {{260, 400}, {2, 20}}}, {toolbar, status, {{500, 250}, {50, 50}}}},
      {"the caret hidden (a primitive removed)",
       [](Scene& s) { s.primitives.erase(s.primitives.begin() + 25); },
       Expect::Areas, {{{200, 160}, {2, 20}}}, {toolbar, status, {{500, 160}, {50, 20}}}},
      {"a badge added in paint order between lines",
       [](Scene& s) { s.primitives.insert(s.primitives.begin() + 12, quad({{700, 300}, {40, 16}}, 0x3366ff)); },
       Expect::Areas, {{{700, 300}, {40, 16}}}, {toolbar, status, glyphs_of(0)}},
      {"changes at the top and at the bottom stay two areas",
       [](Scene& s) {
         std::get<QuadPrimitive>(s.primitives[0].kind).background = rgb(0xcccccc);
         std::get<QuadPrimitive>(s.primitives[26].kind).background = rgb(0xcccccc);
       },
       Expect::Areas, {toolbar, status}, {glyphs_of(4), glyphs_of(18)}},
      {"a scroll moves every line",
       [](Scene& s) {
         // Old and new positions together span y 40 to 540, nearly the full height, and the
         // expected answer is whole damage instead of a list of areas, although both bars and the
         // caret stay as they were.
         for (int k = 0; k < 24; ++k) std::get<TextPrimitive>(s.primitives[1 + static_cast<size_t>(k)].kind).origin.y -= 20;
       },
       Expect::Whole, {}, {}},
      {"a clip narrowed",
       [](Scene& s) { s.primitives[3].clip = {{0, 0}, {200, 600}}; },
       Expect::Areas, {glyphs_of(2)}, {toolbar, glyphs_of(9)}},
  };
  const Scene before = editor_scene();
  for (const Case& c : cases) {
    // Built afresh for each case, so changes do not add up. Its text lines are new objects too,
    // which means that even the case without a change relies on comparing content.
    Scene after = editor_scene();
    c.change(after);
    Damage d = scene_damage(before, after, kWindow);
    // The loops below would accept whole damage as covering everything, so a case that expects
    // areas has to rule it out here.
    switch (c.expect) {
      case Expect::Nothing: EXPECT_TRUE(d.none()) << c.what; break;
      case Expect::Whole: EXPECT_TRUE(d.whole) << c.what; break;
      case Expect::Areas: EXPECT_FALSE(d.whole) << c.what; break;
    }
    for (const Bounds& b : c.covered) EXPECT_TRUE(covered(d, b)) << c.what << ": " << b.left() << "," << b.top();
    for (const Bounds& b : c.untouched) EXPECT_FALSE(touched(d, b)) << c.what << ": " << b.left() << "," << b.top();
  }
}

// A paragraph wrapped into `rows` rows of 30 glyphs 8 px apart, 20 px tall,
// at (40, 100); `paint` may split its runs or restyle it.
Primitive paragraph(size_t rows, const std::function<void(platform::text::WrappedLine&)>& paint = {}) {
  // The cases below rely on this value: recolour_row() and the underline case write out 30 glyphs
  // per row, and six rows make 180.
  constexpr size_t kPerRow = 30;
  auto line = std::make_shared<platform::text::WrappedLine>();
  line->len = rows * kPerRow;
  line->width = 8.f * kPerRow;
  line->font_size = 14;
  line->ascent = 11;
  line->descent = 3;
  for (size_t r = 0; r < rows; ++r) {
    // Only the rows after the first begin at a wrap, so six rows give five boundaries: 30, 60, 90,
    // 120 and 150.
    if (r > 0) line->wrap_boundaries.push_back(r * kPerRow);
    line->row_widths.push_back(8.f * kPerRow);
    // The x positions start again at 0 in each row while the index runs on through the paragraph.
    // Adding `r` shifts the pattern of glyphs, so neighbouring rows differ.
    for (size_t k = 0; k < kPerRow; ++k)
      line->glyphs.push_back({{1}, static_cast<uint32_t>(40 + (r + k) % 7), 8.f * static_cast<float>(k), r * kPerRow + k, 0,
                              static_cast<uint32_t>(r)});
  }
  line->runs.push_back({line->len, {"Sans", 400, false}, rgb(0x000000), std::nullopt, std::nullopt, std::nullopt});
  // Runs last, on the finished line, so a case states only what it changes.
  if (paint) paint(*line);
  return Primitive{TextPrimitive{{40, 100}, 20, line, {}}, kAll, 1, 0};
}

Bounds row_glyphs(size_t r) { return {{40, 100 + 20.f * static_cast<float>(r)}, {240, 20}}; }

TEST(SceneDamage, AParagraphIsPaintedAgainOnlyWhereItsRowsChanged) {
  struct Case {
    const char* what;
    Primitive next;
    std::vector<Bounds> covered;
    std::vector<Bounds> untouched;
  };
  // Splits the single run into three whose lengths still add up to the paragraph. For row 2 of six
  // they are 60, 30 and 180 - 60 - 30 = 90. Row and colour are captured by value because the
  // returned function outlives this call.
  auto recolour_row = [](size_t row, uint32_t color) {
    return [=](platform::text::WrappedLine& l) {
      const size_t before = row * 30;
      l.runs = {{before, {"Sans", 400, false}, rgb(0x000000), std::nullopt, std::nullopt, std::nullopt},
                {30, {"Sans", 400, false}, rgb(color), std::nullopt, std::nullopt, std::nullopt},
                {l.len - before - 30, {"Sans", 400, false}, rgb(0x000000), std::nullopt, std::nullopt, std::nullopt}};
    };
  };
  // Glyph 35 is the sixth of the second row (30 + 5), so only that row may be damaged. With a
  // seventh row the total length and the run grow from 180 to 210, yet rows 0 and 3 must stay
  // untouched: what counts is how each row looks, not the numbers of the whole paragraph.
  const std::vector<Case> cases = {
      {"a glyph of the second row replaced",
       paragraph(6, [](platform::text::WrappedLine& l) { l.glyphs[35].id = 99; }), {row_glyphs(1)},
       {row_glyphs(4), row_glyphs(5)}},
      {"the third row recoloured", paragraph(6, recolour_row(2, 0xff0000)), {row_glyphs(2)},
       {inset(row_glyphs(0)), row_glyphs(5)}},
      {"the last row underlined",
       paragraph(6, [](platform::text::WrappedLine& l) {
         // The first 150 characters are rows 0 to 4 and keep their style; the remaining 30 are the
         // last row.
         l.runs = {{150, {"Sans", 400, false}, rgb(0x000000), std::nullopt, std::nullopt, std::nullopt},
                   {30, {"Sans", 400, false}, rgb(0x000000), std::nullopt,
                    platform::text::Underline{rgb(0xcc0000), 1, true}, std::nullopt}};
       }),
       {row_glyphs(5)}, {row_glyphs(0), row_glyphs(2)}},
      {"a row wrapped onto a new one", paragraph(7), {row_glyphs(6)}, {row_glyphs(0), row_glyphs(3)}},
      {"the font size changed (every row reads it)",
       paragraph(6, [](platform::text::WrappedLine& l) { l.font_size = 15; }), {row_glyphs(0), row_glyphs(5)}, {}},
  };
  Scene before;
  before.primitives.push_back(paragraph(6));
  for (const Case& c : cases) {
    Scene after;
    after.primitives.push_back(c.next);
    Damage d = scene_damage(before, after, kWindow);
    // Even a change to every row stays within the paragraph and must not spread to the whole
    // window.
    EXPECT_FALSE(d.whole) << c.what;
    for (const Bounds& b : c.covered) EXPECT_TRUE(covered(d, b)) << c.what << ": " << b.left() << "," << b.top();
    for (const Bounds& b : c.untouched) EXPECT_FALSE(touched(d, b)) << c.what << ": " << b.left() << "," << b.top();
  }
}

TEST(SceneDamage, LayersThatBlendDifferentlyAreDamagedWhole) {
  // Two quads side by side in one layer; the second one changes colour, or
  // the layer splits in two while every primitive stays as it was.
  const Bounds left{{100, 100}, {50, 50}}, right{{300, 100}, {50, 50}}, away{{600, 400}, {50, 50}};
  // With `split`, the right quad moves to a second layer that is a copy of the first, so only the
  // grouping differs. The quad `away` is in no layer and serves as the control that must never be
  // repainted.
  auto scene = [&](Layer layer, bool split, uint32_t right_color) {
    Scene s;
    s.layers.push_back(layer);
    if (split) s.layers.push_back(layer);
    s.primitives.push_back(quad(left, 0xff0000, 1));
    s.primitives.push_back(quad(right, right_color, split ? 2 : 1));
    s.primitives.push_back(quad(away, 0x00ff00));
    for (Primitive& p : s.primitives)
      if (p.layer != 0) p.opacity = layer.opacity;
    return s;
  };
  // Half opacity and no rounded clip, so this layer differs from a plain one only in its blending.
  const Layer fading{0, 0.5f, std::nullopt};
  // Fully opaque; the rounded rectangle runs from (90, 90) to (390, 170) and holds both the left
  // and the right quad.
  const Layer rounded{0, 1, RoundedRect{{{90, 90}, {300, 80}}, Corners::all(8)}};
  struct Case {
    const char* what;
    Scene before, after;
    std::vector<Bounds> covered, untouched;
  };
  // In the fading group a change to the right quad also damages the left one, as the group is
  // blended as a unit. A rounded clip alone does not tie its contents together, so there only the
  // changed quad is damaged. A split damages both quads in either kind of layer.
  const std::vector<Case> cases = {
      {"a primitive of a fading group changed", scene(fading, false, 0x0000ff), scene(fading, false, 0x000000),
       {left, right}, {away}},
      {"a fading group split in two", scene(fading, false, 0x0000ff), scene(fading, true, 0x0000ff), {left, right}, {away}},
      {"a primitive of a rounded clip changed", scene(rounded, false, 0x0000ff), scene(rounded, false, 0x000000),
       {right}, {left, away}},
      {"a rounded clip split in two", scene(rounded, false, 0x0000ff), scene(rounded, true, 0x0000ff), {left, right},
       {away}},
  };
  for (const Case& c : cases) {
    Damage d = scene_damage(c.before, c.after, kWindow);
    EXPECT_FALSE(d.whole) << c.what;
    for (const Bounds& b : c.covered) EXPECT_TRUE(covered(d, b)) << c.what << ": " << b.left();
    for (const Bounds& b : c.untouched) EXPECT_FALSE(touched(d, b)) << c.what << ": " << b.left();
  }
}

// A window whose view shows `boxes` coloured boxes in a column.
struct Boxes {
  // The boxes are stacked 50 px high, so box k covers y 50k to 50k + 50; changing one colour and
  // notifying alters that box alone.
  std::vector<uint32_t> colors = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00};
  AnyElement render(Window&, Context<Boxes>&) {
    Div column = div().size_full().flex_col();
    for (size_t k = 0; k < colors.size(); ++k)
      column = std::move(column).child(div().id(ElementId("box", k)).w(px(100)).h(px(50)).bg(rgb(colors[k])));
    return column;
  }
};

TEST(WindowDamage, FramesPresentWhatChangedSinceTheLastOne) {
  TestApp app;
  auto win = app.open_window<Boxes>();
  // The first frame shows everything.
  EXPECT_TRUE(win.native().last_damage.whole);
  // A frame that draws the same again changes nothing.
  int presents = win.native().presents;
  win.window().refresh();
  app.run_until_parked();
  // A frame is still presented when nothing differs; it is the damage that goes with it that is
  // empty.
  EXPECT_GT(win.native().presents, presents);
  EXPECT_TRUE(win.native().last_damage.none());
  // One box recoloured: that box, not the others.
  win.update([](Boxes& b, Window&, Context<Boxes>& cx) {
    b.colors[2] = 0x000000;
    cx.notify();
  });
  // A reference to the native window's latest damage, so it has to be checked before another frame
  // is drawn.
  const Damage& d = win.native().last_damage;
  EXPECT_TRUE(covered(d, *win.bounds("box#2")));
  EXPECT_FALSE(touched(d, inset(*win.bounds("box#0"))));
  // Box 3 starts at y 150, right where box 2 ends, so the margin of the damaged area may reach its
  // edge. The inset of 2 px allows for that.
  EXPECT_FALSE(touched(d, inset(*win.bounds("box#3"))));
  // A new size, scale or appearance shows everything again.
  win.resize({640, 480});
  EXPECT_TRUE(win.native().last_damage.whole);
  // Setting the scale or the appearance is followed by a refresh and a run of the app, so that a
  // new frame is drawn before its damage is read.
  win.native().set_scale(2);
  win.window().refresh();
  app.run_until_parked();
  EXPECT_TRUE(win.native().last_damage.whole);
  win.native().set_appearance(Appearance::Dark);
  win.window().refresh();
  app.run_until_parked();
  EXPECT_TRUE(win.native().last_damage.whole);
}

}  // namespace
}  // namespace platform::ui
