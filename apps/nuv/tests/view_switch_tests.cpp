// Switching between Flow, Pages and Source in the program's real window,
// headless: each switch keeps the reader's place at the top of the view,
// and a move the reader makes after a switch is not undone by it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app_runtime/key_map.h"
#include "seen_profile.h"
#include "editor_app/editor_app.h"
#include "editor_app/hooks.h"
#include "editor_app/reveal.h"
#include "editor_app_navigation/navigation.h"
#include "editor_modes/modes.h"
#include "editor_modes/window_modes.h"
#include "nuv/editor_program.h"
#include "platform/ui/test/test_app.h"
#include "text_input/text_input.h"

namespace {

namespace ui = platform::ui;
namespace nav = nuv::editor_app_navigation;
using editor_modes::EditorMode;
using nuv::editor_app::EditorApp;
using Window = ui::test::TestWindow<EditorApp>;

constexpr ui::Size kWindow{1280, 850};

// Sections of paragraphs written as lines of prose, as READMEs are: section
// s is block 6s, its paragraphs the five blocks after it. With `tables`, a
// table after each heading whose cells wrap over several lines: pages
// estimated from the blocks' bytes (a line a table row) move a long way
// once the blocks are measured.
std::string document(int sections, bool tables = false) {
  std::string text;
  const std::string cell = "a cell whose words run on for long enough to wrap over several lines of its column";
  for (int s = 0; s < sections; ++s) {
    text += "## Section " + std::to_string(s) + "\n\n";
    if (tables) {
      text += "| One | Two |\n| --- | --- |\n";
      for (int r = 0; r < 3; ++r) text += "| " + cell + " | " + cell + " " + cell + " |\n";
      text += "\n";
    }
    for (int p = 0; p < 5; ++p) {
      for (int l = 0; l < 8; ++l)
        text += "Words of paragraph " + std::to_string(s * 5 + p) + ", line " + std::to_string(l) +
                ", run on for a while here.\n";
      text += "\n";
    }
  }
  return text;
}

std::string name(EditorMode m) { return std::string(editor_modes::display_name(m)); }

class ViewSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    nuv_program::prepare_application(t.app());
    app_runtime::install_key_map(t.app());
  }
  Window open(const std::string& text, EditorMode mode) {
    auto win = t.open_window_with<EditorApp>(
        [](ui::Window& w, ui::App& a) {
          return a.new_entity<EditorApp>([&](ui::Context<EditorApp>& cx) { return EditorApp::create(w, cx, std::nullopt); });
        },
        kWindow);
    win.update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      e.install_document_text((dir_ / "notes.md").string(), text, cx);
      editor_modes::switch_editor_mode(e, mode, w, cx);
    });
    return win;
  }
  // The reader scrolls into the middle of the document, by wheel steps of
  // a few screens.
  void scroll(Window& win, int steps) {
    for (int i = 0; i < steps; ++i) win.scroll_wheel({kWindow.width / 2.f, kWindow.height / 2.f}, {0, -1311});
  }
  std::optional<reading_anchor::StoredAnchor> top(Window& win) {
    std::optional<reading_anchor::StoredAnchor> out;
    win.update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { out = nav::capture_anchor(e, w, cx.app()); });
    return out;
  }
  // Switches without drawing a frame yet: the next input comes before the
  // switch has brought the view back to the place.
  void switch_at_once(Window& win, EditorMode mode) {
    (void)win.handle().update(t.app(), [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      editor_modes::switch_editor_mode(e, mode, w, cx);
    });
  }

  nuv_program::testing::SeenProfile profile_{"nuv-view-switch-"};
  const std::filesystem::path dir_ = profile_.path();
  ui::test::TestApp t;
};

TEST_F(ViewSwitch, EverySwitchKeepsTheBlockAndLineAtTheTop) {
  using M = EditorMode;
  const std::vector<std::vector<M>> paths = {
      {M::Flow, M::Pages},   {M::Pages, M::Flow},   {M::Flow, M::Source},           {M::Source, M::Flow},
      {M::Pages, M::Source}, {M::Source, M::Pages}, {M::Flow, M::Source, M::Pages},
  };
  // A short document, one long enough to be drawn a screen of rows at a
  // time, and that one with its pages estimated when Pages shows them first
  // (its blocks measured between frames, as those of a large document),
  // also with tables that the estimates are far from.
  struct Case {
    std::string text;
    int steps;
    bool estimated;
  };
  for (const auto& [text, steps, estimated] :
       {Case{document(10), 2, false}, Case{document(60), 13, false}, Case{document(60), 13, true},
        Case{document(60, true), 13, true}})
    for (const auto& path : paths) {
      std::string trace = name(path[0]);
      for (std::size_t i = 1; i < path.size(); ++i) trace += " to " + name(path[i]);
      SCOPED_TRACE(trace + (estimated ? ", pages measured between frames" : steps > 2 ? ", long document" : ""));
      auto win = open(text, path[0]);
      if (estimated)
        win.update([](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) {
          e.page_measure_budget.first_frame = {};
          e.page_measure_budget.sliced_from = 0;
        });
      scroll(win, steps);
      auto before = top(win);
      ASSERT_TRUE(before);
      ASSERT_GT(before->ordinal, 5u);
      for (std::size_t i = 1; i < path.size(); ++i) {
        SCOPED_TRACE(std::string("in ") + name(path[i]));
        win.update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
          editor_modes::switch_editor_mode(e, path[i], w, cx);
        });
        const auto after = top(win);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->ordinal, before->ordinal) << "offsets " << before->offset << " and " << after->offset;
        // The same line: the views wrap prose at other widths, never a line apart.
        EXPECT_LE(after->offset, before->offset);
        EXPECT_LT(before->offset - std::min(after->offset, before->offset), 60u);
        before = after;
      }
      win.close();
    }
}

// The reader moves right after a switch, before or after the view has come
// back to the place: the move decides where the view goes.
TEST_F(ViewSwitch, AMoveAfterASwitchWinsOverThePlaceKept) {
  struct Move {
    const char* name;
    std::function<void(Window&)> run;
    std::size_t first, last;  // where the block at the top of the view ends up
  };
  // A short document, and one drawn a screen of rows at a time.
  for (const auto& [sections, steps] : {std::pair{10, 2}, std::pair{60, 13}}) {
    const std::size_t blocks = 6 * sections, last_heading = blocks - 6;
    // Words found only in the last paragraph.
    const std::string last_words = "paragraph " + std::to_string(5 * sections - 1) + ",";
    const Move moves[] = {
        {"Ctrl+Home", [](Window& w) { w.keystrokes("ctrl-home"); }, 0, 0},
        {"Ctrl+End", [](Window& w) { w.keystrokes("ctrl-end"); }, last_heading, blocks - 1},
        {"a heading of the outline",
         [](Window& w) {
           w.update([](EditorApp& e, ui::Window& win, ui::Context<EditorApp>& cx) {
             e.focus_block(12, win, cx);
             nuv::editor_app::reveal_block_at_top(e, 12, win, cx);
           });
         },
         11, 12},
        {"Find Next",
         [&](Window& w) {
           w.update([&](EditorApp& e, ui::Window& win, ui::Context<EditorApp>& cx) {
             e.find_input.update(cx.app(), [&](text_input::TextInput& f, ui::Context<text_input::TextInput>& c) {
               f.set_text(last_words, text_input::Placement::End, c);
             });
             cx.app().global<nuv::editor_app::EditorAppHooks>().find_next(e, false, win, cx);
           });
         },
         last_heading, blocks - 1},
    };
    for (const auto& [from, to] :
         {std::pair{EditorMode::Flow, EditorMode::Pages}, std::pair{EditorMode::Pages, EditorMode::Flow}})
      for (const bool at_once : {true, false})
        for (const Move& move : moves) {
          // The long document only where the place has not come back yet.
          if (!at_once && sections > 10) continue;
          SCOPED_TRACE(std::string(move.name) + " after " + name(from) + " to " + name(to) +
                       (at_once ? ", before the next frame" : "") + (sections > 10 ? ", long document" : ""));
          auto win = open(document(sections), from);
          scroll(win, steps);
          const auto place = top(win);
          ASSERT_TRUE(place);
          ASSERT_GT(place->ordinal, 12u);
          ASSERT_LT(place->ordinal, last_heading - 4);
          // The caret in the block at the top, where Ctrl+Home and Ctrl+End start.
          win.update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
            e.focus_block_at(place->ordinal, place->offset, w, cx);
          });
          if (at_once) {
            switch_at_once(win, to);
          } else {
            win.update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
              editor_modes::switch_editor_mode(e, to, w, cx);
            });
          }
          move.run(win);
          t.run_until_parked();
          const auto after = top(win);
          ASSERT_TRUE(after);
          EXPECT_GE(after->ordinal, move.first);
          EXPECT_LE(after->ordinal, move.last);
          if (move.last == 0 && sections == 10) {
            float y = 1;
            win.update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) { y = e.block_scroll_handle().offset().y; });
            EXPECT_EQ(y, 0.0f) << "the very top shows the page's header above the first block";
          }
          win.close();
        }
  }
}

// The first frame after a switch already shows the place, before anything
// else is drawn: a press the reader makes on it lands there, not at the
// start of the document.
TEST_F(ViewSwitch, TheFirstFrameAfterASwitchShowsThePlace) {
  using M = EditorMode;
  const std::pair<M, M> switches[] = {{M::Flow, M::Pages},   {M::Pages, M::Flow},   {M::Source, M::Flow},
                                      {M::Source, M::Pages}, {M::Flow, M::Source}, {M::Pages, M::Source}};
  for (const auto& [from, to] : switches) {
    SCOPED_TRACE(name(from) + " to " + name(to));
    auto win = open(document(60), from);
    scroll(win, 13);
    const auto place = top(win);
    ASSERT_TRUE(place);
    ASSERT_GT(place->ordinal, 60u);
    switch_at_once(win, to);
    t.app().draw_window(win.id());
    std::optional<reading_anchor::StoredAnchor> first;
    (void)win.handle().update(t.app(), [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      first = nav::capture_anchor(e, w, cx.app());
    });
    ASSERT_TRUE(first);
    if (to == M::Source) {
      // Source starts at the place's line: the line the place is in starts
      // within a line's length before it (a line of the fixture is 56 or 57
      // bytes long).
      EXPECT_EQ(first->ordinal, place->ordinal);
      EXPECT_LE(first->offset, place->offset);
      EXPECT_LT(place->offset - std::min(first->offset, place->offset), 56u);
      std::size_t top_line = 0;
      (void)win.handle().update(t.app(), [&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
        const auto visible = e.source_editor.read(cx.app()).top_visible_offset();
        top_line = visible ? visible->first : 0;
      });
      // A press in the middle of that frame puts the caret on a line of the place's screen.
      win.click_at({kWindow.width / 2.f, kWindow.height / 2.f});
      std::size_t caret = 0;
      std::string text;
      win.update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
        caret = e.source_editor.read(cx.app()).cursor_offset();
        text = e.source_editor_text(cx.app());
      });
      ASSERT_GE(caret, top_line);
      EXPECT_LT(std::count(text.begin() + static_cast<std::ptrdiff_t>(top_line),
                           text.begin() + static_cast<std::ptrdiff_t>(caret), '\n'),
                60);
      win.close();
      continue;
    }
    // Flow starts at the place's block; Pages at the top of the page that holds it.
    EXPECT_LE(first->ordinal, place->ordinal);
    EXPECT_LT(place->ordinal - std::min(first->ordinal, place->ordinal), to == M::Flow ? 1u : 12u);
    if (to == M::Flow) {
      // A press in the middle of that frame puts the caret in a block of the place's screen.
      win.click_at({kWindow.width / 2.f, kWindow.height / 2.f});
      std::optional<std::size_t> caret;
      win.update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) { caret = e.focused_block; });
      ASSERT_TRUE(caret);
      EXPECT_GE(*caret, place->ordinal);
      EXPECT_LE(*caret, place->ordinal + 12);
    }
    win.close();
  }
}

}  // namespace

namespace {

// The place read at the top is the first line the view shows: a heading
// whose text lies just above the view, only the room below it showing, is
// not it; the paragraph after it is. Shown a sliver of its text, the
// heading is.
TEST_F(ViewSwitch, TheTopPlaceIsTheFirstLineShown) {
  auto win = open(document(10), EditorMode::Flow);
  t.run_until_parked();
  const std::size_t heading = 6;  // "## Section 1"
  std::optional<ui::Bounds> text;
  win.update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
    text = e.block_editors[heading].read(cx.app()).text_bounds();
  });
  const auto row = win.bounds("block-scroll-anchor#" + std::to_string(heading * 1000));
  ASSERT_TRUE(text && row);
  ASSERT_GT(row->bottom(), text->bottom() + 2) << "the heading's row has room below its text";
  struct Case {
    float view_top;  // where the view's top goes, in the window as it is drawn now
    std::size_t place;
  } cases[] = {{text->bottom() + 1, heading + 1}, {text->bottom() - 3, heading}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view_top);
    win.update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) {
      const ui::ScrollHandle& h = e.block_scroll_handle();
      const ui::Point at = h.offset();
      h.state().offset = {at.x, at.y - (c.view_top - h.bounds().top())};
    });
    win.window().refresh();
    t.run_until_parked();
    const auto place = top(win);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->ordinal, c.place);
    // Back to where the case started from.
    win.update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) {
      const ui::ScrollHandle& h = e.block_scroll_handle();
      h.state().offset = {h.offset().x, h.offset().y + (c.view_top - h.bounds().top())};
    });
    win.window().refresh();
    t.run_until_parked();
  }
}

}  // namespace
