/*
 * Runs small trees of styled boxes through the layout engine and compares the resulting bounds
 * with values worked out by hand. A case describes its tree as nested nodes; a recursive builder
 * turns them into engine nodes, children first, and notes the ids by name so that results can be
 * looked up after the layout is computed. Text is stood in for by a measure function with fixed
 * word widths, which makes wrapping predictable without fonts. A second part at the end lays out
 * real text in a window to check that its minimum width follows its line breaks.
 */
#include "platform/ui/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform::ui {
namespace {

// A node of a case: its style, its children and an optional text-like leaf
// measure (words of `word` px laid out in lines of 10 px).
struct N {
  std::string name;
  // May be empty, in which case the node keeps the default style.
  std::function<void(Style&)> set;
  std::vector<N> kids;
  // Nonzero makes the node a measured leaf, and its children are then ignored.
  int words = 0;
  float word = 0;
};

// A width already fixed by the engine wins over the available space. Min-content uses a limit of
// 0, which puts one word on a line, and max-content a limit so large that the text stays on one
// line. The word count must not be 0, since the lines are found by dividing by the words per line;
// the builder measures only nodes that have words.
Size measure_words(int words, float word, std::optional<float> kw, AvailableSpace aw) {
  float limit = kw ? *kw
                   : aw.kind == AvailableSpace::Kind::Definite ? aw.value
                   : aw.kind == AvailableSpace::Kind::MinContent ? 0.f
                                                                 : 1e9f;
  // The small addend keeps rounding from losing a word that fits exactly, such as a quotient just
  // below 5 for 100 / 20. At least one word goes on a line even when it is wider than the limit.
  int per_line = std::max(1, static_cast<int>(std::floor(limit / word + 1e-4f)));
  // Keeps short text from claiming the whole limit: 4 words of 20 px with 300 px available report
  // 80 px, not 300.
  per_line = std::min(per_line, words);
  // Division rounded up: 10 words at 5 per line make 2 lines, 11 would make 3.
  int lines = (words + per_line - 1) / per_line;
  return {kw ? *kw : per_line * word, lines * 10.f};
}

// Children are requested before their parent because the parent's request takes their ids. The
// returned id of the outermost call is the root to compute.
LayoutId build(LayoutEngine& eng, const N& n, std::map<std::string, LayoutId>& ids) {
  Style s;
  if (n.set) n.set(s);
  LayoutId id;
  if (n.words) {
    // Local copies let the closure capture two numbers by value rather than the node, so the
    // measure function does not depend on the case's tree.
    int words = n.words;
    float word = n.word;
    id = eng.request_measured_layout(
        s, [=](std::optional<float> kw, std::optional<float>, AvailableSpace aw, AvailableSpace) {
          return measure_words(words, word, kw, aw);
        });
  } else {
    std::vector<LayoutId> kids;
    for (auto& k : n.kids) kids.push_back(build(eng, k, ids));
    id = eng.request_layout(s, kids);
  }
  // Unnamed nodes are laid out but cannot be checked; two nodes with the same name would leave
  // only the later one in the map.
  if (!n.name.empty()) ids[n.name] = id;
  return id;
}

struct Case {
  const char* title;
  N root;
  Size window;
  // Lists just the nodes worth checking; a name left out here is not compared.
  std::map<std::string, Bounds> expected;
};

N box(std::string name, std::function<void(Style&)> set, std::vector<N> kids = {}) {
  return N{std::move(name), std::move(set), std::move(kids)};
}
// The default empty setter gives automatic sizes, so the measure function decides both width and
// height.
N words(std::string name, int count, float width, std::function<void(Style&)> set = {}) {
  N n{std::move(name), std::move(set), {}};
  n.words = count;
  n.word = width;
  return n;
}
// Returns a setter, so it can be passed wherever a node takes a style function.
auto fixed(float w, float h) {
  return [=](Style& s) { s.width = px(w); s.height = px(h); };
}
Bounds B(float x, float y, float w, float h) { return {{x, y}, {w, h}}; }

// Free space is settled in rounds, since an item that hits a limit hands its share to the others.
// In the shrink case 500 px of items meet a 400 px row: the rigid 100 px item stays, the other two
// would lose 50 px each, but the first stops at its minimum of 180 and so gives up 20, leaving the
// second to give up 80 and end at 120. The capped grow case works the same way: 150 px each at
// first, then 60 and 240.
TEST(FlexLayout, ComputesBounds) {
  // Insets count from inside the border and ignore padding: with a 1 px border, a 20 px box with
  // right 5 starts at 300 - 1 - 5 - 20 = 274, while the normal child starts at 11, after border
  // and padding. Percentages use the content width, so half of 220 - 2 * 10 is 100. A text leaf
  // does not shrink below its widest word, so it keeps 40 px where only 10 are left, unless it
  // clips its overflow; then it takes the 10 px and still needs three lines.
  const Case cases[] = {
      {"row places children from the start and stretches the cross axis",
       box("root", {}, {box("a", [](Style& s) { s.width = px(50); }), box("b", [](Style& s) { s.width = px(70); })}),
       {300, 100}, {{"a", B(0, 0, 50, 100)}, {"b", B(50, 0, 70, 100)}}},
      {"justify center",
       box("root", [](Style& s) { s.justify = Justify::Center; }, {box("a", fixed(50, 10)), box("b", fixed(50, 10))}),
       {300, 100}, {{"a", B(100, 0, 50, 10)}, {"b", B(150, 0, 50, 10)}}},
      {"justify end",
       box("root", [](Style& s) { s.justify = Justify::End; }, {box("a", fixed(50, 10))}),
       {300, 100}, {{"a", B(250, 0, 50, 10)}}},
      {"justify space-between",
       box("root", [](Style& s) { s.justify = Justify::SpaceBetween; },
           {box("a", fixed(50, 10)), box("b", fixed(50, 10)), box("c", fixed(50, 10))}),
       {300, 100}, {{"a", B(0, 0, 50, 10)}, {"b", B(125, 0, 50, 10)}, {"c", B(250, 0, 50, 10)}}},
      {"justify space-around",
       box("root", [](Style& s) { s.justify = Justify::SpaceAround; }, {box("a", fixed(50, 10)), box("b", fixed(50, 10))}),
       {300, 100}, {{"a", B(50, 0, 50, 10)}, {"b", B(200, 0, 50, 10)}}},
      {"grow shares free space by factor from a zero basis",
       box("root", {}, {box("a", [](Style& s) { s.grow = 1; s.basis = px(0); }),
                        box("b", [](Style& s) { s.grow = 2; s.basis = px(0); })}),
       {300, 100}, {{"a", B(0, 0, 100, 100)}, {"b", B(100, 0, 200, 100)}}},
      {"grow adds to an automatic basis",
       box("root", {}, {box("a", [](Style& s) { s.width = px(100); s.grow = 1; }), box("b", [](Style& s) { s.width = px(50); })}),
       {300, 100}, {{"a", B(0, 0, 250, 100)}, {"b", B(250, 0, 50, 100)}}},
      {"grow stops at max width and the rest goes to others",
       box("root", {}, {box("a", [](Style& s) { s.grow = 1; s.basis = px(0); s.max_width = px(60); }),
                        box("b", [](Style& s) { s.grow = 1; s.basis = px(0); })}),
       {300, 100}, {{"a", B(0, 0, 60, 100)}, {"b", B(60, 0, 240, 100)}}},
      {"shrink scales with the basis and respects min width",
       box("root", {}, {box("a", [](Style& s) { s.width = px(200); s.min_width = px(180); }),
                        box("b", [](Style& s) { s.width = px(200); }),
                        box("c", [](Style& s) { s.width = px(100); s.shrink = 0; })}),
       {400, 100}, {{"a", B(0, 0, 180, 100)}, {"b", B(180, 0, 120, 100)}, {"c", B(300, 0, 100, 100)}}},
      {"wrap starts a new line at the cross start",
       box("root", [](Style& s) { s.wrap = FlexWrap::Wrap; s.align_items = Align::Start; s.row_gap = px(5); },
           {box("a", fixed(120, 10)), box("b", fixed(120, 20)), box("c", fixed(120, 10))}),
       {300, 100}, {{"a", B(0, 0, 120, 10)}, {"b", B(120, 0, 120, 20)}, {"c", B(0, 25, 120, 10)}}},
      {"wrapped lines stretch items to the line height",
       box("root", [](Style& s) { s.wrap = FlexWrap::Wrap; },
           {box("a", [](Style& s) { s.width = px(200); s.height = px(30); }), box("b", [](Style& s) { s.width = px(200); })}),
       {300, 100}, {{"a", B(0, 0, 200, 30)}, {"b", B(0, 30, 200, 0)}}},
      {"align items and align self",
       box("root", [](Style& s) { s.align_items = Align::Center; },
           {box("a", fixed(10, 20)), box("b", [](Style& s) { s.width = px(10); s.height = px(20); s.align_self = Align::End; }),
            box("c", [](Style& s) { s.width = px(10); s.align_self = Align::Stretch; }),
            box("d", [](Style& s) { s.width = px(10); s.height = px(20); s.align_self = Align::Start; })}),
       {300, 100}, {{"a", B(0, 40, 10, 20)}, {"b", B(10, 80, 10, 20)}, {"c", B(20, 0, 10, 100)}, {"d", B(30, 0, 10, 20)}}},
      {"auto margins absorb free space before justify",
       box("root", [](Style& s) { s.justify = Justify::Center; },
           {box("a", fixed(50, 10)), box("b", [](Style& s) { s.width = px(50); s.height = px(10); s.margin.left = auto_length(); })}),
       {300, 100}, {{"a", B(0, 0, 50, 10)}, {"b", B(250, 0, 50, 10)}}},
      {"auto margins on both cross sides center",
       box("root", {}, {box("a", [](Style& s) { s.width = px(50); s.height = px(10); s.margin.top = auto_length(); s.margin.bottom = auto_length(); })}),
       {300, 100}, {{"a", B(0, 45, 50, 10)}}},
      {"negative margin pulls the next item",
       box("root", {}, {box("a", fixed(50, 10)), box("b", [](Style& s) { s.width = px(50); s.height = px(10); s.margin.left = px(-20); })}),
       {300, 100}, {{"a", B(0, 0, 50, 10)}, {"b", B(30, 0, 50, 10)}}},
      {"percentages of a definite parent",
       box("root", {}, {box("a", [](Style& s) { s.width = percent(50); s.height = percent(25); })}),
       {300, 100}, {{"a", B(0, 0, 150, 25)}}},
      {"percentages of a definite parent minus its padding",
       box("root", [](Style& s) { s.padding = EdgesOf<Length>::all(px(10)); },
           {box("a", [](Style& s) { s.width = percent(50); s.height = px(5); })}),
       {220, 100}, {{"a", B(10, 10, 100, 5)}}},
      {"border box: padding and border inside the given size",
       box("root", [](Style& s) { s.align_items = Align::Start; },
           {box("a", [](Style& s) { s.width = px(100); s.padding.left = px(10); s.border_widths = Edges::all(2); },
                {box("x", fixed(20, 20))})}),
       {300, 100}, {{"a", B(0, 0, 100, 24)}, {"x", B(12, 2, 20, 20)}}},
      {"display none takes no space",
       box("root", {}, {box("a", [](Style& s) { s.width = px(50); s.display = Display::None; }), box("b", fixed(50, 10))}),
       {300, 100}, {{"a", B(0, 0, 0, 0)}, {"b", B(0, 0, 50, 10)}}},
      {"column with gap and automatic heights",
       box("root", [](Style& s) { s.direction = FlexDirection::Column; s.row_gap = px(4); },
           {box("a", [](Style& s) { s.height = px(10); }), box("b", [](Style& s) { s.height = px(20); })}),
       {300, 100}, {{"a", B(0, 0, 300, 10)}, {"b", B(0, 14, 300, 20)}}},
      {"content-sized column: its height is the children's",
       box("root", [](Style& s) { s.align_items = Align::Start; },
           {box("col", [](Style& s) { s.direction = FlexDirection::Column; s.padding = EdgesOf<Length>::all(px(3)); },
                {box("a", fixed(40, 10)), box("b", fixed(60, 10))})}),
       {300, 100}, {{"col", B(0, 0, 66, 26)}, {"a", B(3, 3, 40, 10)}, {"b", B(3, 13, 60, 10)}}},
      {"min and max size clamp a fixed size",
       box("root", [](Style& s) { s.align_items = Align::Start; },
           {box("a", [](Style& s) { s.width = px(500); s.max_width = px(80); s.height = px(5); s.min_height = px(12); })}),
       {300, 100}, {{"a", B(0, 0, 80, 12)}}},
      {"absolute children by insets in the padding box",
       box("root", [](Style& s) { s.padding = EdgesOf<Length>::all(px(10)); s.border_widths = Edges::all(1); },
           {box("a", [](Style& s) { s.position = Position::Absolute; s.inset.right = px(5); s.inset.bottom = px(5); s.width = px(20); s.height = px(10); }),
            box("b", [](Style& s) { s.position = Position::Absolute; s.inset.left = px(0); s.inset.right = px(0); s.inset.top = px(2); s.height = px(4); }),
            box("c", fixed(30, 30))}),
       {300, 100}, {{"a", B(274, 84, 20, 10)}, {"b", B(1, 3, 298, 4)}, {"c", B(11, 11, 30, 30)}}},
      {"measured text wraps at its width and the row grows to fit",
       box("root", [](Style& s) { s.align_items = Align::Start; },
           {words("t", 10, 20, [](Style& s) { s.width = px(100); })}),
       {300, 100}, {{"t", B(0, 0, 100, 20)}}},
      {"measured text takes its max-content width when there is room",
       box("root", [](Style& s) { s.align_items = Align::Start; }, {words("t", 4, 20)}),
       {300, 100}, {{"t", B(0, 0, 80, 10)}}},
      {"measured text shrinks to the room left and wraps",
       box("root", [](Style& s) { s.align_items = Align::Start; }, {box("a", [](Style& s) { s.width = px(200); s.height = px(5); s.shrink = 0; }), words("t", 10, 20)}),
       {300, 100}, {{"t", B(200, 0, 100, 20)}}},
      {"automatic minimum size keeps the widest word",
       box("root", [](Style& s) { s.align_items = Align::Start; }, {box("a", [](Style& s) { s.width = px(290); s.height = px(5); s.shrink = 0; }), words("t", 3, 40)}),
       {300, 100}, {{"a", B(0, 0, 290, 5)}, {"t", B(290, 0, 40, 30)}}},
      {"clipping items have no automatic minimum",
       box("root", [](Style& s) { s.align_items = Align::Start; },
           {box("a", [](Style& s) { s.width = px(290); s.height = px(5); s.shrink = 0; }),
            words("t", 3, 40, [](Style& s) { s.overflow_x = Overflow::Hidden; })}),
       {300, 100}, {{"t", B(290, 0, 10, 30)}}},
      {"column of wrapping text under a fixed width",
       box("root", [](Style& s) { s.direction = FlexDirection::Column; s.width = px(50); },
           {words("t", 5, 20), box("b", [](Style& s) { s.height = px(7); })}),
       {300, 100}, {{"t", B(0, 0, 50, 30)}, {"b", B(0, 30, 50, 7)}}},
      {"rem sizes use the root font size",
       box("root", [](Style& s) { s.align_items = Align::Start; }, {box("a", [](Style& s) { s.width = rems(2); s.height = rems(1); })}),
       {300, 100}, {{"a", B(0, 0, 32, 16)}}},
  };
  for (const Case& c : cases) {
    // A new engine for each case keeps nodes and ids of one tree out of the next.
    LayoutEngine eng;
    std::map<std::string, LayoutId> ids;
    LayoutId root = build(eng, c.root, ids);
    // Bounds can be read only after this pass. The window size is the space offered to the root,
    // which most visibly matters for stretching: children without a height get the full 100 px.
    eng.compute_layout(root, c.window);
    for (auto& [name, want] : c.expected) {
      // at() throws on a name that is not in the tree, so a misspelt expectation fails instead of
      // silently adding an entry.
      Bounds got = eng.layout_bounds(ids.at(name));
      // The actual numbers are spelled out in the message, together with the case title, because a
      // single loop reports for the whole table.
      EXPECT_EQ(got, want) << c.title << ": " << name << " got (" << got.origin.x << "," << got.origin.y << " "
                           << got.size.width << "x" << got.size.height << ")";
    }
  }
}

}  // namespace
}  // namespace platform::ui

// ---- Text leaves ----

#include "platform/ui/test/test_app.h"

namespace platform::ui {
namespace {

// Text without spaces beside a fixed 100 px box in a 200 px row: the text
// shrinks to what its line-break opportunities allow and the box keeps its room.
std::string g_row_text;
// The window creates this view without arguments, so the text reaches it through the global, which
// must be set before the window is opened.
struct MinContentRow {
  AnyElement render(Window&, Context<MinContentRow>&) {
    // The box may not shrink, so the text alone has to give way. Thirty ideographs at 10 px want
    // 300 px, and the row has 200 - 100 = 100 px left for them.
    return div().w(px(200)).flex_row().text_size(10).line_height(px(12))
        .child(div().id("text").child(text(g_row_text)))
        .child(div().id("box").w(px(100)).h(px(10)).flex_none());
  }
};

TEST(TextLeaves, MinContentBreaksWhereWrappingDoes) {
  // The first content starts as 90 spaces, a placeholder of the right byte length that is filled
  // in below, three UTF-8 bytes per ideograph.
  struct Case {
    std::string name, content;
  } cases[] = {
      {"ideographs", std::string(30 * 3, ' ')},
      {"a long path", "/usr/share/doc/nuv/examples/readme.txt/usr/share/doc/nuv/examples/readme.txt"},
  };
  // Thirty ideographs (10 px each).
  for (size_t i = 0; i < 30; ++i) cases[0].content.replace(i * 3, 3, "\xE4\xB8\xAD");
  for (const Case& c : cases) {
    // Set before the window opens, as the first render already reads it.
    g_row_text = c.content;
    // A new application per case, so no element or text state carries over from the previous
    // content.
    test::TestApp t;
    auto win = t.open_window<MinContentRow>();
    // Had the text been treated as one unbreakable word, its minimum width would exceed 100 px and
    // push the box to the right.
    EXPECT_EQ(win.bounds("box")->origin.x, 100) << c.name;
    EXPECT_EQ(win.bounds("text")->size.width, 100) << c.name;
  }
}

}  // namespace
}  // namespace platform::ui
