// The page views drawn through a headless main window.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "../../editor_app/tests/window.h"
#include "block_editor/block_editor.h"
#include "editor_app/hooks.h"
#include "editor_app_review/review_window.h"
#include "editor_app_views/view_state.h"
#include "editor_app_views/views.h"
#include "editor_modes/window_modes.h"
#include "app_runtime/key_map.h"
#include "editor_app_selection/selection.h"
#include "editor_app_chrome/chrome.h"
#include "editor_app_commands/commands.h"
#include "editor_app_fenced_code/fenced_code.h"
#include "editor_app_selection/insertion.h"
#include "text_input/text_input.h"

namespace editor_app_views {
namespace {

using nuv::editor_app::testing::WindowFixture;
namespace ea = nuv::editor_app;
namespace be = block_editor;

class ViewsTest : public ::testing::Test, public WindowFixture {
 protected:
  ViewsTest() { install_editor_app_views(app.app()); }

  void show(std::string text, editor_modes::EditorMode mode) {
    open(std::move(text), "/tmp/views/notes.md");
    win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { editor_modes::set_editor_mode(e, mode, w, cx); });
    win->window().refresh();
    app.run_until_parked();
  }
  bool shown(std::string_view id) const { return win->bounds(id).has_value(); }

  static std::size_t block_count_of(const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = text.find("\n\n"); at != std::string::npos; at = text.find("\n\n", at + 2)) ++n;
    return n;
  }
  static std::string paragraphs(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "Paragraph number " + std::to_string(i) + " of the long document.\n\n";
    return s;
  }
};

TEST_F(ViewsTest, EachModeShowsItsLayout) {
  struct Case {
    editor_modes::EditorMode mode;
    bool preview;
    std::vector<std::string_view> present, absent;
  };
  using M = editor_modes::EditorMode;
  const Case cases[] = {
      {M::Pages, false, {"editor-scroll-container", "page-sheet#0", "page-header", "page-footer#0", "last-page-trailing-space"},
       {"flow-trailing-space", "source-preview-split"}},
      {M::Flow, false, {"editor-scroll-container", "page-sheet#0", "flow-trailing-space"}, {"page-footer#0", "page-header"}},
      {M::Source, false, {"editor-scroll-container"}, {"page-sheet#0", "source-preview-split"}},
      {M::Source, true, {"source-preview-split", "source-preview-source-scroll", "source-preview-splitter",
                         "source-preview-rendered-scroll", "page-footer#0"},
       {"page-header"}},
  };
  for (const Case& c : cases) {
    win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) { e.source_preview_visible = c.preview; });
    show("# Title\n\nSome words here.\n", c.mode);
    for (auto id : c.present) EXPECT_TRUE(shown(id)) << id << " in mode " << int(c.mode) << " preview " << c.preview;
    for (auto id : c.absent) EXPECT_FALSE(shown(id)) << id << " in mode " << int(c.mode) << " preview " << c.preview;
  }
}

TEST_F(ViewsTest, FlowTextWrapsAtItsRowsWidthBesideTheRightPanel) {
  // The right panel is switched on; it is drawn (as the review column) only
  // for a document that carries review data, here a rich document.
  nuv::editor_app_review::install_review(app.app());
  struct Case {
    std::string path;
    bool panel;
  } cases[] = {{"/tmp/views/notes.md", false}, {"/tmp/views/notes.nuv.md", true}};
  for (const Case& c : cases) {
    win->update([](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) {
      e.show_left_sidebar = false;
      e.show_right_sidebar = true;
    });
    open("Some words here.\n\n> A quote.\n", c.path);
    win->update([](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      editor_modes::set_editor_mode(e, editor_modes::EditorMode::Flow, w, cx);
    });
    win->window().refresh();
    app.run_until_parked();
    EXPECT_EQ(shown("review-column"), c.panel) << c.path;
    const auto area = win->bounds("editor-scroll-container");
    const auto row = win->bounds("block-scroll-anchor#0");
    ASSERT_TRUE(area && row) << c.path;
    // The document area is the window less the drawn panel; the rows fill it
    // inside the column's padding, and the text wraps where the rows end.
    // The text stands in the reader's column, at most its 760 px wide.
    EXPECT_FLOAT_EQ(area->size.width, 900 - (c.panel ? 280 : 0)) << c.path;
    EXPECT_FLOAT_EQ(row->size.width, std::min(area->size.width - 64, 760.0f)) << c.path;
    ASSERT_TRUE(block(0).wrap_width());
    EXPECT_FLOAT_EQ(*block(0).wrap_width(), row->size.width) << c.path;
    ASSERT_TRUE(block(1).wrap_width());
    EXPECT_FLOAT_EQ(*block(1).wrap_width(), row->size.width - 16) << c.path;  // inside the quote's bar
  }
}

// Pages: a sheet that fits is centred in the document area; one wider than
// the area starts at its left padding and scrolls sideways to its right edge.
// The plain page view and the canvas of a large document behave alike.
TEST_F(ViewsTest, PageSheetCentresOrScrollsSideways) {
  struct Case {
    float zoom;
    bool fits;
    std::size_t blocks;
  } cases[] = {{1.0f, true, 3}, {1.5f, false, 3}, {1.0f, true, 300}, {1.5f, false, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks);
    win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) {
      e.show_left_sidebar = false;
      e.show_right_sidebar = false;
      e.zoom = c.zoom;
    });
    show(paragraphs(c.blocks), editor_modes::EditorMode::Pages);
    const auto area = win->bounds("editor-scroll-container");
    auto sheet = win->bounds("page-sheet#0");
    ASSERT_TRUE(area && sheet) << c.zoom;
    EXPECT_FLOAT_EQ(sheet->size.width, 720 * c.zoom) << c.zoom;
    if (c.fits) {
      EXPECT_FLOAT_EQ(sheet->left() - area->left(), area->right() - sheet->right()) << c.zoom;
      continue;
    }
    EXPECT_FLOAT_EQ(sheet->left(), area->left() + 20) << c.zoom;
    EXPECT_GT(sheet->right(), area->right()) << c.zoom;
    win->scroll_wheel(area->center(), {-2000, 0});
    app.run_until_parked();
    sheet = win->bounds("page-sheet#0");
    ASSERT_TRUE(sheet);
    EXPECT_FLOAT_EQ(sheet->right(), area->right() - 20) << c.zoom;
  }
}

// Pages: a caret moved outside the visible part of a sheet that scrolls
// sideways brings the area round to it (the far right of a long paragraph,
// then back to its start); a sideways scroll by the user away from a resting
// caret stays. The plain page view and the canvas of a large document alike.
TEST_F(ViewsTest, SidewaysScrolledSheetKeepsTheCaretInView) {
  for (std::size_t blocks : {3u, 300u}) {
    SCOPED_TRACE(blocks);
    win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) {
      e.show_left_sidebar = false;
      e.show_right_sidebar = false;
      e.zoom = 1.5f;
    });
    std::string text;
    for (int i = 0; i < 40; ++i) text += "words running on ";
    show(text + "\n\n" + paragraphs(blocks - 1), editor_modes::EditorMode::Pages);
    const auto area = win->bounds("editor-scroll-container");
    ASSERT_TRUE(area);
    // The place in the paragraph furthest to the right.
    std::size_t far = 0;
    float far_x = 0;
    for (std::size_t o = 0; o <= block(0).text.size(); ++o)
      if (auto p = block(0).caret_position(o); p && p->x > far_x) far = o, far_x = p->x;
    const auto sheet_x = [&] { return win->bounds("page-sheet#0")->left(); };
    const float start_x = sheet_x();
    auto put_caret = [&](std::size_t offset) {
      win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { e.focus_block_at(0, offset, w, cx); });
      app.run_until_parked();
      const auto caret = block(0).caret_bounds();
      ASSERT_TRUE(caret);
      EXPECT_GE(caret->left(), area->left()) << offset;
      EXPECT_LE(caret->right(), area->right()) << offset;
    };
    put_caret(far);
    EXPECT_LT(sheet_x(), start_x);
    win->scroll_wheel(area->center(), {-2000, 0});
    app.run_until_parked();
    const float scrolled_x = sheet_x();
    EXPECT_FLOAT_EQ(win->bounds("page-sheet#0")->right(), area->right() - 20);
    put_caret(0);
    EXPECT_GT(sheet_x(), scrolled_x);
  }
}

// Pages: the page ruler sits right above the first sheet, in the plain page
// view and in the canvas of a large document alike.
// The blocks drawn take the view's block scale: the page scale in Pages,
// the zoom alone in Flow, whichever view the window showed before. The
// plain page view and the canvas of a large document alike.
TEST_F(ViewsTest, BlocksDrawnTakeTheScaleOfTheirView) {
  using M = editor_modes::EditorMode;
  for (std::size_t blocks : {3u, 300u}) {
    SCOPED_TRACE(blocks);
    // Wide enough for the sheet: the pages are not fitted to the area.
    win->resize({1800, 900});
    win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) {
      e.show_left_sidebar = e.show_right_sidebar = false;
      e.page_scale_adjustment = 1.2f;
    });
    show(paragraphs(blocks), M::Pages);
    for (const M mode : {M::Flow, M::Pages, M::Flow}) {
      win->update(
          [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { editor_modes::set_editor_mode(e, mode, w, cx); });
      const float expected = mode == M::Pages ? w().physical_page_scale * 1.2f : 1.0f;
      const auto& painted = *view_state(app.app(), w().window_id).painted_rows;
      ASSERT_FALSE(painted.empty());
      for (const PaintedBlock& p : painted) {
        EXPECT_FLOAT_EQ(block(p.block).zoom(), expected) << static_cast<int>(mode) << " " << p.block;
        EXPECT_FLOAT_EQ(block(p.block).base_font_size(), expected * w().base_font_size) << p.block;
      }
    }
  }
  // The settings the switches saved are those other tests start from.
  win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
    e.page_scale_adjustment = 1.0f;
    editor_modes::set_editor_mode(e, M::Pages, w, cx);
  });
}

TEST_F(ViewsTest, PageRulerAboveTheFirstSheet) {
  app.app().global<ea::EditorAppHooks>().render_page_ruler = [](EditorApp&, ui::Window&, ui::Context<EditorApp>&) {
    return ui::AnyElement(ui::div().id("page-ruler").w(ui::px(100)).h(ui::px(24)));
  };
  for (std::size_t blocks : {3u, 300u}) {
    show(paragraphs(blocks), editor_modes::EditorMode::Pages);
    const auto ruler = win->bounds("page-ruler");
    const auto sheet = win->bounds("page-sheet#0");
    ASSERT_TRUE(ruler && sheet) << blocks;
    EXPECT_FLOAT_EQ(ruler->bottom(), sheet->top()) << blocks;
  }
}

TEST_F(ViewsTest, LargeDocumentBuildsOnlyVisibleRows) {
  show(paragraphs(2000), editor_modes::EditorMode::Flow);
  ASSERT_EQ(block_count(), 2000u);
  EXPECT_TRUE(shown("editor-scroll-container"));
  EXPECT_TRUE(shown("block-scroll-anchor#0"));
  EXPECT_FALSE(shown("block-scroll-anchor#1999000"));
  EXPECT_FALSE(shown("flow-trailing-space"));
  // Scrolling to a far block lays its row out and leaves the first one behind.
  win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
    EXPECT_TRUE(virtual_canvas::ensure_block_laid_out(e, 1500, cx.app()));
  });
  win->window().refresh();
  app.run_until_parked();
  EXPECT_TRUE(shown("block-scroll-anchor#1500000"));
  EXPECT_FALSE(shown("block-scroll-anchor#0"));
  win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
    EXPECT_TRUE(virtual_canvas::is_block_row_measured(e, 1500, cx.app()));
    EXPECT_FALSE(virtual_canvas::is_block_row_measured(e, 10, cx.app()));
  });
}

// Return at the end of a paragraph in the middle of the view of a long
// document, and Backspace at the start of the paragraph it made, leave the
// rows above where they were, in Flow and Pages; only a paragraph made below
// the view brings the view along, no further than to show it.
TEST_F(ViewsTest, ReturnAndBackspaceInTheViewKeepTheRowsAbove) {
  namespace ev = block_editor::events;
  using M = editor_modes::EditorMode;
  for (M mode : {M::Flow, M::Pages}) {
    SCOPED_TRACE(mode == M::Flow ? "Flow" : "Pages");
    show(paragraphs(600), mode);
    win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { e.focus_block_at(300, 0, w, cx); });
    app.run_until_parked();
    const auto area = win->bounds("editor-scroll-container");
    ASSERT_TRUE(area);
    auto row_of = [&](std::size_t b) { return win->bounds("block-scroll-anchor#" + std::to_string(b * 1000)); };
    // The block drawn nearest the middle of the view, and the one above it.
    std::optional<std::size_t> middle;
    for (std::size_t b = 250; b < 400 && !middle; ++b)
      if (auto row = row_of(b); row && row->top() > area->center().y) middle = b;
    ASSERT_TRUE(middle);
    const std::size_t above = *middle - 1;
    const auto before = row_of(above);
    ASSERT_TRUE(before);
    const std::size_t end = block(*middle).text.size();
    win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { e.focus_block_at(*middle, end, w, cx); });
    app.run_until_parked();
    ASSERT_EQ(row_of(above), before);
    emit(*middle, ev::SplitBlock{end});
    win->window().refresh();
    app.run_until_parked();
    ASSERT_EQ(block_count(), 601u);
    EXPECT_EQ(row_of(above), before) << "after Return";
    EXPECT_TRUE(row_of(*middle + 1)) << "the new paragraph is drawn";
    emit(*middle + 1, ev::MergeWithPrevious{});
    win->window().refresh();
    app.run_until_parked();
    ASSERT_EQ(block_count(), 600u);
    EXPECT_EQ(row_of(above), before) << "after Backspace";

    // Return on the last line drawn: the new paragraph comes up to the foot of the view.
    std::optional<std::size_t> last;
    for (std::size_t b = *middle; b < 600; ++b)
      if (auto row = row_of(b); row && row->bottom() <= area->bottom()) last = b;
    ASSERT_TRUE(last);
    const std::size_t last_end = block(*last).text.size();
    win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { e.focus_block_at(*last, last_end, w, cx); });
    app.run_until_parked();
    const auto last_before = row_of(*last);
    emit(*last, ev::SplitBlock{last_end});
    win->window().refresh();
    app.run_until_parked();
    const auto made = row_of(*last + 1), last_after = row_of(*last);
    ASSERT_TRUE(made && last_after && last_before);
    EXPECT_LE(made->top(), area->bottom());
    EXPECT_GT(last_after->top(), area->top()) << "the view moved no further than to show the new paragraph";
    EXPECT_LE(last_before->top() - last_after->top(), 2 * made->size.height + 40);
  }
}

// After a Return, a join, an undo and a redo near the top of a long
// document in Pages, the pages past the first frame's stretch are filled
// again between frames, a stretch a slice: once they are done, the view
// draws each block on the page a fresh pagination of the same text puts it
// on, and as many pages, whichever stretches it was drawn with meanwhile.
TEST_F(ViewsTest, PagesFilledAgainBetweenFramesReachTheView) {
  namespace ev = block_editor::events;
  show(paragraphs(600), editor_modes::EditorMode::Pages);
  win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) {
    e.page_measure_budget.refill_blocks = 1;
    e.page_measure_budget.slice_refill_blocks = 40;
  });
  // The page each block begins on in a fresh pagination of the window's blocks.
  const auto fresh_pages_of_blocks = [&] {
    std::vector<std::size_t> page_of;
    win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      e.pagination_cache.reset();
      e.page_measure_state.reset();
      const ea::PageLayout layout = e.paginate_pages(w, cx, true);
      for (std::size_t p = 0; p < layout.pages->size(); ++p)
        for (const ea::PageItem& item : (*layout.pages)[p])
          if (item.block_index() == page_of.size()) page_of.push_back(p);
    });
    return page_of;
  };
  const auto drawn = [&] {
    win->window().refresh();
    app.run_until_parked();
  };
  struct Step {
    const char* name;
    std::function<void()> apply;
  };
  const std::size_t at = 3;
  const Step steps[] = {
      {"a Return", [&] { emit(at, ev::SplitBlock{block(at).text.size()}); }},
      {"the join back", [&] { emit(at + 1, ev::MergeWithPrevious{}); }},
      {"the undo of the join", [&] { undo(); }},
      {"its redo", [&] { redo(); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.apply();
    drawn();
    std::vector<std::size_t> shown;
    std::size_t pages = 0;
    win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      const auto& c = view_state(cx.app(), e.window_id).canvas;
      ASSERT_TRUE(c);
      pages = c->page_count;
      for (std::size_t b = 0; b < c->block_to_row.size(); ++b) shown.push_back(c->block_to_row[b]);
    });
    const std::vector<std::size_t> fresh = fresh_pages_of_blocks();
    ASSERT_EQ(fresh.size(), block_count());
    EXPECT_EQ(pages, fresh.back() + 1);
    EXPECT_EQ(shown, fresh);
    drawn();
  }
}

// A Return, a join or an undo in a long counted list numbers every later
// item anew: the view keeps the rows of those items, and they stand one
// under the other as high as a fresh view of the same text draws them, down
// to the last item, which ends the view.
TEST_F(ViewsTest, RowsOfACountedListNumberedAnewStandAsAFreshViewDrawsThem) {
  namespace ev = block_editor::events;
  constexpr std::size_t kItems = 600;
  std::string list;
  for (std::size_t k = 1; k <= kItems; ++k)
    list += std::to_string(k) + ". item " + std::to_string(k) + " of the long counted list\n";
  enum class Edit { Return, Join, ReturnUndone, JoinUndone };
  const struct Case {
    const char* name;
    Edit edit;
    std::size_t count;  // items after the edit
  } cases[] = {
      {"Return", Edit::Return, kItems + 1},
      {"Backspace joining two items", Edit::Join, kItems - 1},
      {"Return undone", Edit::ReturnUndone, kItems},
      {"join undone", Edit::JoinUndone, kItems},
  };
  auto row_of = [&](std::size_t b) { return win->bounds("block-scroll-anchor#" + std::to_string(b * 1000)); };
  // The heights of the rows drawn from block `from` on, each right under the one before.
  auto heights_from = [&](std::size_t from) {
    std::vector<float> heights;
    std::optional<ui::Bounds> last;
    for (std::size_t b = from; b < from + 20; ++b) {
      const auto row = row_of(b);
      if (!row) break;
      if (last) {
        EXPECT_NEAR(row->top(), last->bottom(), 0.5f) << "block " << b;
      }
      heights.push_back(row->size.height);
      last = row;
    }
    return heights;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show(list, editor_modes::EditorMode::Flow);
    const std::size_t at = 300;
    const std::size_t end = block(at).text.size();
    win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { e.focus_block_at(at, end, w, cx); });
    app.run_until_parked();
    const auto step = [&](auto&& event, std::size_t i) {
      emit(i, event);
      win->window().refresh();
      app.run_until_parked();
    };
    if (c.edit == Edit::Return || c.edit == Edit::ReturnUndone) step(ev::SplitBlock{end}, at);
    if (c.edit == Edit::Join || c.edit == Edit::JoinUndone) step(ev::MergeWithPrevious{}, at + 1);
    if (c.edit == Edit::ReturnUndone || c.edit == Edit::JoinUndone) {
      undo();
      win->window().refresh();
      app.run_until_parked();
    }
    ASSERT_EQ(block_count(), c.count);
    for (std::size_t b = at - 1; b < at + 20; ++b) ASSERT_EQ(block(b).block_type.number, b + 1) << b;
    const std::vector<float> kept = heights_from(at - 1);
    ASSERT_GE(kept.size(), 5u);
    // The last item ends the view.
    win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      e.focus_block_at(c.count - 1, 0, w, cx);
    });
    win->window().refresh();
    app.run_until_parked();
    ASSERT_TRUE(row_of(c.count - 1));
    EXPECT_FALSE(row_of(c.count));
    const std::string text = source();
    const std::size_t last_line = text.rfind('\n', text.size() - 2) + 1;
    EXPECT_EQ(text.substr(last_line, text.find(' ', last_line) - last_line), std::to_string(c.count) + ".")
        << "the file counts on to the end";

    show(text, editor_modes::EditorMode::Flow);
    win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { e.focus_block_at(at - 1, 0, w, cx); });
    win->window().refresh();
    app.run_until_parked();
    std::vector<float> fresh = heights_from(at - 1);
    fresh.resize(std::min(fresh.size(), kept.size()));
    EXPECT_EQ(std::vector<float>(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(fresh.size())), fresh);
  }
}

// Pages of a long document made anew (blocks measured since) keep the
// place the view stands at, also when it was scrolled after the last frame
// was drawn (the line of a reading position set there): the rows drawn last
// are seen where the view stands now.
TEST_F(ViewsTest, NewPagesKeepAPlaceScrolledToSinceTheLastFrame) {
  show(paragraphs(600), editor_modes::EditorMode::Pages);
  win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
    EXPECT_TRUE(virtual_canvas::ensure_block_laid_out(e, 300, cx.app()));
  });
  win->window().refresh();
  app.run_until_parked();
  auto position = [&] {
    std::optional<std::pair<std::size_t, float>> at;
    win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      at = cx.app().global<ea::EditorAppHooks>().list_scroll_position(e, cx.app());
    });
    return at;
  };
  const auto before = position();
  ASSERT_TRUE(before);
  for (float step : {150.0f, -90.0f}) {
    SCOPED_TRACE(step);
    const auto start = position();
    win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      cx.app().global<ea::EditorAppHooks>().scroll_list_by(e, step, cx.app());
      ++e.pages_generation;
    });
    win->window().refresh();
    app.run_until_parked();
    const auto after = position();
    ASSERT_TRUE(start && after);
    EXPECT_EQ(after->first, start->first);
    EXPECT_NEAR(after->second, start->second + step, 1.0f);
  }
}

// The document scrollbar sits at the right edge of Pages and Flow, over the
// plain scroll area of a small document and the row list of a large one;
// Source has none. Dragging its thumb to the bottom shows the document's
// end, and back to the top its start.
TEST_F(ViewsTest, TheDocumentScrollbarDragsThroughTheDocument) {
  using M = editor_modes::EditorMode;
  struct Case {
    M mode;
    std::size_t blocks;
  } cases[] = {{M::Pages, 60}, {M::Flow, 60}, {M::Pages, 401}, {M::Flow, 401}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.mode)) + " with " + std::to_string(c.blocks) + " blocks");
    show(paragraphs(c.blocks), c.mode);
    const auto bar = win->bounds("document-scrollbar");
    const auto area = win->bounds("editor-scroll-container");
    ASSERT_TRUE(bar && area);
    EXPECT_NEAR(bar->right(), area->right(), 0.5f);
    EXPECT_FLOAT_EQ(bar->size.width, 14);
    const std::string first = "block-scroll-anchor#0";
    const std::string last = "block-scroll-anchor#" + std::to_string((c.blocks - 1) * 1000);
    auto last_in_view = [&] {
      const auto row = win->bounds(last);
      return row && row->top() < area->bottom() && row->bottom() > area->top();
    };
    EXPECT_FALSE(last_in_view());
    const float x = bar->origin.x + 7;
    win->mouse_down({x, bar->top() + 6});
    win->mouse_move({x, bar->bottom() + 200}, ui::MouseButton::Left);
    win->mouse_up({x, bar->bottom() + 200});
    app.run_until_parked();
    EXPECT_TRUE(last_in_view());
    // The thumb is at the bottom of the track now: dragging it up from there goes back to the start.
    win->mouse_down({x, bar->bottom() - 6});
    win->mouse_move({x, bar->top() - 200}, ui::MouseButton::Left);
    win->mouse_up({x, bar->top() - 200});
    app.run_until_parked();
    const auto top = win->bounds(first);
    ASSERT_TRUE(top.has_value());
    EXPECT_GE(top->top(), area->top());
  }
  // Source has no document scrollbar.
  show(paragraphs(3), M::Source);
  EXPECT_FALSE(shown("document-scrollbar"));
}

// Going through a long document keeps text layouts only of the blocks seen
// last (and of the focused one, which the caret moves by), by count and by
// the text they hold; a block shown again is laid out again.
TEST_F(ViewsTest, LargeDocumentLetsLayoutsFarOutOfViewGo) {
  struct Case {
    std::size_t blocks, step;
    std::string document;
    std::size_t most_held, most_held_bytes;
  };
  std::string long_paragraphs;
  for (std::size_t i = 0; i < 300; ++i) long_paragraphs += std::string(6000, 'a' + static_cast<char>(i % 26)) + "\n\n";
  const Case cases[] = {
      {2000, 40, paragraphs(2000), 300, std::size_t{1} << 30},
      {300, 3, long_paragraphs, 300, 400 * 1024},
  };
  for (const Case& c : cases) {
    show(c.document, editor_modes::EditorMode::Flow);
    ASSERT_EQ(block_count(), c.blocks);
    win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { e.focus_block(2, w, cx); });
    auto go_to = [&](std::size_t block) {
      win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
        EXPECT_TRUE(virtual_canvas::ensure_block_laid_out(e, block, cx.app()));
      });
      win->window().refresh();
      app.run_until_parked();
    };
    for (std::size_t block = 0; block < c.blocks; block += c.step) go_to(block);
    auto laid_out = [&](std::size_t i) { return block(i).layout_cache.has_value(); };
    std::size_t held = 0, held_bytes = 0;
    for (std::size_t i = 0; i < c.blocks; ++i)
      if (laid_out(i)) ++held, held_bytes += block(i).text.size();
    EXPECT_GT(held, 0u) << c.blocks;
    EXPECT_LE(held, c.most_held) << c.blocks;
    EXPECT_LE(held_bytes, c.most_held_bytes) << c.blocks;
    EXPECT_TRUE(laid_out(2)) << c.blocks;
    EXPECT_FALSE(laid_out(10)) << c.blocks;
    go_to(10);
    EXPECT_TRUE(shown("block-scroll-anchor#10000")) << c.blocks;
    EXPECT_TRUE(laid_out(10)) << c.blocks;
  }
}

// Typing in a long document keeps the canvas's rows in step with the
// blocks: in Pages every block is found on the page that begins it, also
// after the typed block pushed the blocks below it onto the next pages; in
// Flow a split that follows the typing gives the new block its row, and a
// join takes it away again, the canvas kept over both.
TEST_F(ViewsTest, LargeDocumentRowsFollowTyping) {
  for (const auto mode : {editor_modes::EditorMode::Pages, editor_modes::EditorMode::Flow}) {
    SCOPED_TRACE(static_cast<int>(mode));
    show(paragraphs(2000), mode);
    ASSERT_EQ(block_count(), 2000u);
    auto check_rows = [&] {
      win->window().refresh();
      app.run_until_parked();
      win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
        const auto& c = view_state(cx.app(), e.window_id).canvas;
        ASSERT_TRUE(c);
        ASSERT_EQ(c->block_to_row.size(), e.block_editors.size());
        if (mode == editor_modes::EditorMode::Flow) {
          ASSERT_EQ(c->flow_blocks->size(), e.block_editors.size());
          ASSERT_EQ(c->list.item_count(), e.block_editors.size() + 2);
          for (std::size_t b = 0; b < e.block_editors.size(); ++b) EXPECT_EQ(c->block_to_row[b], b + 1) << b;
          return;
        }
        const virtual_canvas::PagedSlots paged = virtual_canvas::page_slots(e, w, cx);
        ASSERT_EQ(c->rows.size(), paged.pages->size());
        ASSERT_EQ(c->list.item_count(), paged.pages->size());
        for (std::size_t p = 0; p < paged.pages->size(); ++p)
          for (const PageSlot& slot : page_slots_of((*paged.pages)[p]))
            if (slot.begins_block()) {
              EXPECT_EQ(c->block_to_row[slot.block], p) << slot.block;
            }
      });
    };
    check_rows();
    // The first page's last blocks get longer, a few lines at a time.
    std::size_t last = 12;
    if (mode == editor_modes::EditorMode::Pages)
      win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
        last = virtual_canvas::page_slots(e, w, cx).pages->front().back().block_index();
      });
    ASSERT_GE(last, 2u);
    for (std::size_t b = last + 1; b-- > last - 2;) {
      type(b, block(b).text.size(), " and a sentence long enough to wrap onto more lines of the page than it had");
      check_rows();
    }
    type(last, 5, "x");
    check_rows();
    const auto list_state = [&] {
      const void* state = nullptr;
      win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
        state = &view_state(cx.app(), e.window_id).canvas->list.state();
      });
      return state;
    };
    const void* before = list_state();
    emit(last, be::events::SplitBlock{3});
    ASSERT_EQ(block_count(), 2001u);
    check_rows();
    emit(last + 1, be::events::MergeWithPrevious{});
    ASSERT_EQ(block_count(), 2000u);
    check_rows();
    // A paste of paragraphs and a paragraph added below are followed too.
    ea::selection::install_selection(app.app());
    emit(last, be::events::PasteText{"one\n\ntwo\n\nthree"});
    ASSERT_EQ(block_count(), 2002u);
    check_rows();
    emit(last, be::events::InsertParagraphBelow{});
    ASSERT_EQ(block_count(), 2003u);
    check_rows();
    // Pages that come or go with a paste, and with the blocks taken away again.
    const auto page_count = [&] {
      std::size_t n = 0;
      win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
        n = virtual_canvas::page_slots(e, w, cx).pages->size();
      });
      return n;
    };
    const std::size_t pages_before = page_count();
    std::string many;
    for (int k = 0; k < 120; ++k) many += "a pasted paragraph " + std::to_string(k) + "\n\n";
    emit(last, be::events::PasteText{many});
    check_rows();
    if (mode == editor_modes::EditorMode::Pages) {
      EXPECT_GT(page_count(), pages_before);
    }
    win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { e.undo(w, cx); });
    ASSERT_EQ(block_count(), 2003u);
    check_rows();
    EXPECT_EQ(page_count(), pages_before);
    // The rows followed every change: the list is the one first made.
    EXPECT_EQ(list_state(), before);
  }
}

// A block of a long list made another kind (and the command undone and
// redone, which builds the block's editor anew) keeps the canvas: its list
// is the one first made, and its rows, their focus ids and the blocks' rows
// are those of a canvas built afresh. A table or a diagram put after the
// block is followed the same way.
TEST_F(ViewsTest, ALongDocumentsCanvasFollowsABlockMadeAnotherKind) {
  editor_app_fenced_code::install_fenced_code(app.app());
  ea::selection::install_selection(app.app());
  using Command = std::function<void(EditorApp&, ui::Window&, ui::Context<EditorApp>&)>;
  using K = nd::BlockType::Kind;
  const auto kind = [](nd::BlockType type) -> Command {
    return [type](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      editor_app_commands::set_block_type(e, type, w, cx);
    };
  };
  struct Case {
    const char* what;
    Command command;
    K at_block, after_block;  // the kinds of the block and of the one after it, done
  };
  const Case cases[] = {
      {"code block",
       [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { editor_app_fenced_code::set_code_block(e, w, cx); },
       K::FencedCodeBlock, K::BulletList},
      {"heading 1", kind(nd::BlockType::heading(1)), K::Heading1, K::BulletList},
      {"heading 6", kind(nd::BlockType::heading(6)), K::Heading6, K::BulletList},
      {"paragraph", kind(nd::BlockType::paragraph()), K::Paragraph, K::BulletList},
      {"quote", kind(nd::BlockType::blockquote()), K::Blockquote, K::BulletList},
      {"ordered list", kind(nd::BlockType::ordered_list(0, 1)), K::OrderedList, K::BulletList},
      {"table",
       [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { ea::insertion::insert_table(e, w, cx); },
       K::BulletList, K::Table},
      {"diagram",
       [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
         ea::insertion::insert_mermaid_block(e, std::nullopt, "graph TD\n  A --> B\n", w, cx);
       },
       K::BulletList, K::Mermaid},
  };
  std::string list;
  for (int i = 0; i < 2000; ++i) list += "- item number " + std::to_string(i) + "\n";
  constexpr std::size_t kBlock = 3;
  // Page rows hold focus handles of their own, made anew with the canvas:
  // only a block row's focus id is its block's.
  struct Rows {
    std::size_t count = 0;
    std::vector<ui::FocusId> focus;  // of block rows
    std::vector<std::size_t> block_rows;
  };
  const auto frame = [&] {
    win->window().refresh();
    app.run_until_parked();
  };
  const auto rows = [&] {
    Rows r;
    win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      const auto& c = view_state(cx.app(), e.window_id).canvas;
      ASSERT_TRUE(c);
      r.count = c->list.item_count();
      if (!c->page_rows)
        for (std::size_t k = 0; k < r.count; ++k) r.focus.push_back(c->list.item_focus_id(k));
      for (std::size_t b = 0; b < c->block_to_row.size(); ++b) r.block_rows.push_back(c->block_to_row[b]);
    });
    return r;
  };
  const auto list_state = [&] {
    const void* state = nullptr;
    win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      state = &view_state(cx.app(), e.window_id).canvas->list.state();
    });
    return state;
  };
  // The rows kept against those of a canvas made anew, which then stays.
  const auto check_rows = [&](const char* step) {
    SCOPED_TRACE(step);
    frame();
    const Rows kept = rows();
    win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      view_state(cx.app(), e.window_id).canvas.reset();
    });
    frame();
    const Rows fresh = rows();
    EXPECT_EQ(kept.count, fresh.count);
    EXPECT_EQ(kept.block_rows, fresh.block_rows);
    ASSERT_EQ(kept.focus.size(), fresh.focus.size());
    for (std::size_t k = 0; k < kept.focus.size(); ++k) EXPECT_EQ(kept.focus[k], fresh.focus[k]) << "row " << k;
  };
  for (const auto mode : {editor_modes::EditorMode::Flow, editor_modes::EditorMode::Pages}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (mode == editor_modes::EditorMode::Flow ? " in Flow" : " in Pages"));
      show(list, mode);
      focus_block(kBlock);
      frame();
      const std::size_t blocks = block_count();
      const void* made = list_state();
      const auto step = [&](const char* what, auto&& change, K at, K after) {
        change();
        app.run_until_parked();
        frame();
        EXPECT_EQ(list_state(), made) << what << ": the canvas was built again";
        ASSERT_GT(block_count(), kBlock + 1);
        EXPECT_EQ(block(kBlock).block_type.kind, at) << what;
        EXPECT_EQ(block(kBlock + 1).block_type.kind, after) << what;
        // The file reads back as the blocks shown.
        const nd::ParsedDocument fresh = nd::parse_markdown_with_mode(source(), w().parse_mode());
        ASSERT_EQ(fresh.blocks.size(), block_count()) << what;
        for (std::size_t b = 0; b < fresh.blocks.size(); ++b)
          if (const nd::BlockData held = block(b).block_data();
              !(fresh.blocks[b].block_type == held.block_type) || fresh.blocks[b].text != held.text) {
            ADD_FAILURE() << what << ": block " << b << " reads back otherwise";
            break;
          }
        check_rows(what);
        made = list_state();
      };
      step("done", [&] { win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { c.command(e, w, cx); }); },
           c.at_block, c.after_block);
      step("undone", [&] { undo(); }, K::BulletList, K::BulletList);
      EXPECT_EQ(block_count(), blocks);
      step("redone", [&] { redo(); }, c.at_block, c.after_block);
      step("undone again", [&] { undo(); }, K::BulletList, K::BulletList);
    }
  }
  // A new width (the left sidebar shown beside Flow) keeps the rows too.
  show(list, editor_modes::EditorMode::Flow);
  const void* made = list_state();
  float width = 0;
  const auto canvas_width = [&] {
    win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      width = view_state(cx.app(), e.window_id).canvas->key.width;
    });
    return width;
  };
  const float before = canvas_width();
  win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
    e.show_left_sidebar = !e.show_left_sidebar;
    cx.notify();
  });
  frame();
  EXPECT_NE(canvas_width(), before);
  EXPECT_EQ(list_state(), made);
  check_rows("a new width");
}

// Blocks and the rows of pages keep their elements from frame to frame:
// after each change the next frame shows it, and it is the frame that views
// rendered anew give.
TEST_F(ViewsTest, KeptBlocksShowEachChangeAsFreshOnesDo) {
  const std::string document =
      "# Title\n\nSome **bold** words and a [link](x).\n\n- item one\n- item two\n\n> a quote\n\n"
      "```cpp\nint main() { return 0; }\n```\n\nLast words.\n";
  ea::selection::install_selection(app.app());
  using Change = std::function<void(EditorApp&, ui::Window&, ui::Context<EditorApp>&)>;
  struct Case {
    const char* what;
    bool pages_only;  // Flow shows no paper, margins, zoom, header or footer
    Change change;
  };
  const auto set_text = [](const ui::Entity<text_input::TextInput>& input, std::string text,
                           ui::Context<EditorApp>& cx) {
    input.update(cx.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
      t.text = std::move(text);
      c.notify();
    });
    cx.notify();
  };
  const Case cases[] = {
      {"dark mode", false, [](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
         editor_app_commands::set_dark_appearance(e, true, cx);
       }},
      {"zoom", true, [](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) { editor_app_chrome::set_zoom(e, 1.3f, cx); }},
      {"paper", true, [](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
         editor_app_commands::set_paper_size(e, 2, 0, cx);
       }},
      {"margins", true, [](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) { set_page_margins(e, 2, {}, cx); }},
      {"header", true, [&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
         set_text(e.header_input, "A running head", cx);
       }},
      {"find", false, [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
         e.find_input.update(cx.app(), [](text_input::TextInput& t, ui::Context<text_input::TextInput>&) { t.text = "quote"; });
         editor_app_chrome::find_next(e, false, w, cx);
       }},
      {"selection across blocks", false, [](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
         e.cross_block_selection = ea::CrossBlockSelection{1, 5, 3, 4, false};
         cx.notify();
       }},
      {"a comment", false, [](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
         e.review_state.comments.push_back({"Ann", "Look here", 2});
         cx.notify();
       }},
      // Every block after the split moves down: the page break moves.
      {"a split block", false, [](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
         e.block_editors[1].update(cx.app(), [](be::BlockEditor&, ui::Context<be::BlockEditor>& c) {
           c.emit(be::BlockEditorEvent{be::events::SplitBlock{4}});
         });
       }},
  };
  // A long document's blocks are the rows of the scrolling canvas.
  for (const std::size_t blocks : {7u, 400u})
    for (const auto mode : {editor_modes::EditorMode::Pages, editor_modes::EditorMode::Flow})
      for (const Case& c : cases) {
        if (c.pages_only && mode != editor_modes::EditorMode::Pages) continue;
        SCOPED_TRACE(std::string(c.what) + (mode == editor_modes::EditorMode::Pages ? " in Pages, " : " in Flow, ") +
                     std::to_string(blocks) + " blocks");
        std::string text = document;
        while (block_count_of(text) < blocks) text += paragraphs(50);
        show(text, mode);
        // The window's settings outlast the document: each case starts from the same ones.
        win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
          editor_app_commands::set_dark_appearance(e, false, cx);
          editor_app_chrome::set_zoom(e, 1.0f, cx);
          editor_app_commands::set_paper_size(e, 0, 0, cx);
          set_page_margins(e, 1, {}, cx);
          set_text(e.header_input, "", cx);
        });
        app.run_until_parked();
        const ui::Size viewport = win->window().viewport_size();
        const ui::Scene before = win->scene();
        win->update(c.change);
        app.run_until_parked();
        const ui::Scene kept = win->scene();
        EXPECT_FALSE(ui::scene_damage(before, kept, viewport).none());
        win->window().invalidate_views();
        app.run_until_parked();
        EXPECT_TRUE(ui::scene_damage(kept, win->scene(), viewport).none());
      }
}

// A key builds and lays out the block it changed; every other block drawn
// keeps its elements.
TEST_F(ViewsTest, TypingRendersOnlyTheTypedBlock) {
  for (const std::size_t blocks : {6u, 400u})
    for (const auto mode : {editor_modes::EditorMode::Pages, editor_modes::EditorMode::Flow}) {
      SCOPED_TRACE(std::to_string(blocks) + (mode == editor_modes::EditorMode::Pages ? " in Pages" : " in Flow"));
      show(paragraphs(blocks), mode);
      focus_block(2);
      app.run_until_parked();
      // The first key marks the document changed; the next ones change the block alone.
      type(2, 0, "a");
      const ui::Window& window = win->window();
      const std::uint64_t renders = window.view_renders(), reuses = window.view_reuses();
      type(2, 1, "b");
      EXPECT_EQ(block(2).text.substr(0, 3), "abP");
      EXPECT_EQ(window.view_renders() - renders, 1u);
      EXPECT_GE(window.view_reuses() - reuses, 5u);
    }
}

TEST_F(ViewsTest, TheWordCountFollowsEdits) {
  show("One two.\n\nThree four five.\n", editor_modes::EditorMode::Pages);
  auto words = [&] {
    std::size_t n = 0;
    win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) { n = document_word_count(e, cx.app()); });
    return n;
  };
  EXPECT_EQ(words(), 5u);
  // Edits inside blocks are counted again block by block; a split is a new list.
  type(0, 3, " more words");
  EXPECT_EQ(words(), 7u);
  type(1, 0, "Six ");
  EXPECT_EQ(words(), 8u);
  emit(1, be::events::SplitBlock{4});
  ASSERT_EQ(block_count(), 3u);
  EXPECT_EQ(words(), 8u);
  type(2, 0, "seven ");
  EXPECT_EQ(words(), 9u);
  // Blocks that come or go take the counts of the others along, also with
  // an edit inside a block after them.
  const auto counted_anew = [&] {
    std::size_t n = 0;
    win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      auto& s = view_state(cx.app(), e.window_id);
      auto kept = std::exchange(s.block_words, std::nullopt);
      const std::size_t kept_total = s.block_words_total;
      n = document_word_count(e, cx.app());
      s.block_words = std::move(kept);
      s.block_words_total = kept_total;
    });
    return n;
  };
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"merge", [&] { emit(2, be::events::MergeWithPrevious{}); }},
      {"paragraph below", [&] { emit(0, be::events::InsertParagraphBelow{}); }},
      {"typed into it", [&] { type(1, 0, "eight nine "); }},
      {"split at the top", [&] { emit(0, be::events::SplitBlock{3}); }},
      {"delete", [&] { emit(1, be::events::DeleteBlock{}); }},
  };
  for (const auto& [name, step] : steps) {
    const std::size_t expected = (step(), counted_anew());
    EXPECT_EQ(words(), expected) << name;
  }
}

// A large document's words are counted between frames: there is no count
// until the slices are done, and then it is the one counted at once, also
// after edits made while counting.
TEST_F(ViewsTest, ALargeDocumentsWordsAreCountedBetweenFrames) {
  show(paragraphs(2100), editor_modes::EditorMode::Flow);
  const auto between_frames = [&] {
    std::optional<std::size_t> n;
    win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      n = document_word_count_between_frames(e, cx);
    });
    return n;
  };
  const auto at_once = [&] {
    std::size_t n = 0;
    win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      view_state(cx.app(), e.window_id).block_words.reset();
      n = document_word_count(e, cx.app());
    });
    return n;
  };
  // Not counted yet (the inspector may have counted on opening).
  win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) { view_state(cx.app(), e.window_id).block_words.reset(); });
  EXPECT_EQ(between_frames(), std::nullopt);
  type(5, 0, "three more words ");
  // Blocks that come and go (a split keeps the words, a deleted block takes its seven).
  emit(1500, be::events::DeleteBlock{});
  emit(3, be::events::SplitBlock{9});
  type(2000, 0, "two more ");
  app.run_until_parked();
  const std::optional<std::size_t> counted = between_frames();
  EXPECT_EQ(counted, at_once());
  EXPECT_EQ(counted, 2100u * 7 + 5 - 7);
  // Counted, it follows edits at once.
  type(1000, 0, "one ");
  EXPECT_EQ(between_frames(), 2100u * 7 + 6 - 7);
  emit(10, be::events::SplitBlock{9});
  emit(20, be::events::DeleteBlock{});
  EXPECT_EQ(between_frames(), 2100u * 7 + 6 - 14);
  EXPECT_EQ(between_frames(), at_once());
}

// Counting stopped part of the way goes on after blocks came or went:
// before the counted ones, among them or after them.
TEST_F(ViewsTest, WordsCountedPartOfTheWayFollowBlocksThatCameOrWent) {
  struct Case {
    std::size_t split, removed;
  } cases[] = {{3, 10}, {900, 1500}, {1500, 500}, {1500, 2050}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.split);
    show(paragraphs(2100), editor_modes::EditorMode::Flow);
    std::size_t whole = 0;
    win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      ViewState& s = view_state(cx.app(), e.window_id);
      s.block_words.reset();
      std::vector<std::size_t> counts = block_word_counts(e, cx.app());
      whole = document_word_count(e, cx.app());
      // Counted up to block 1000.
      std::fill(counts.begin() + 1000, counts.end(), 0);
      s.word_counting = ViewState::WordCounting{{e.content_revision, counts}, 1000, 1000 * 7};
      s.block_words.reset();
    });
    emit(c.split, be::events::SplitBlock{9});
    emit(c.removed, be::events::DeleteBlock{});
    type(c.split, 0, "one more ");
    std::optional<std::size_t> counted;
    win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      counted = document_word_count_between_frames(e, cx);
    });
    app.run_until_parked();
    win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      counted = document_word_count_between_frames(e, cx);
    });
    EXPECT_EQ(counted, whole - 7 + 2);
  }
}

TEST_F(ViewsTest, LargeDocumentPreviewUsesTheCanvas) {
  win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) { e.source_preview_visible = true; });
  show(paragraphs(300), editor_modes::EditorMode::Source);
  EXPECT_TRUE(shown("source-preview-source-pane"));
  EXPECT_TRUE(shown("source-preview-rendered-scroll"));
  EXPECT_TRUE(shown("block-scroll-anchor#0"));
  EXPECT_FALSE(shown("block-scroll-anchor#299000"));
}

TEST_F(ViewsTest, FrontMatterPanelFolds) {
  show("---\ntitle: Notes\n---\n\n# Head\n", editor_modes::EditorMode::Flow);
  EXPECT_TRUE(shown("flow-frontmatter"));
  EXPECT_TRUE(shown("flow-frontmatter-text"));
  win->click("flow-toggle-frontmatter");
  EXPECT_TRUE(shown("flow-frontmatter"));
  EXPECT_FALSE(shown("flow-frontmatter-text"));
  show("# No front matter\n", editor_modes::EditorMode::Flow);
  EXPECT_FALSE(shown("flow-frontmatter"));
  EXPECT_EQ(render_canvas::front_matter_body("---\r\na: 1\r\n---\r\n\r\n"), "---\r\na: 1\r\n---");
}

// The Flow front matter is drawn at its own size; the Source editor's size
// leaves it alone.
TEST_F(ViewsTest, FrontMatterTakesTheFlowFrontMatterSize) {
  struct Case {
    float front_matter, source;
  };
  const Case cases[] = {{11, 18}, {18, 11}, {18, 18}};
  std::vector<float> heights;
  for (const Case& c : cases) {
    win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      e.meta_font_size = c.front_matter;
      e.source_editor.update(cx.app(), [&](source_editor::MarkupEditor& m, ui::Context<source_editor::MarkupEditor>&) {
        m.set_font_size(c.source);
      });
    });
    show("---\ntitle: Notes\nauthor: Ann\n---\n\n# Head\n", editor_modes::EditorMode::Flow);
    const auto text = win->bounds("flow-frontmatter-text");
    ASSERT_TRUE(text) << c.front_matter;
    heights.push_back(text->size.height);
  }
  EXPECT_LT(heights[0], heights[1]);
  EXPECT_EQ(heights[1], heights[2]);
}

// The review data the program keeps in the front matter is not the reader's
// text: it opens no panel (which would move every block down at the first
// tracked edit), and a front matter with nothing else leaves no empty box.
TEST_F(ViewsTest, FrontMatterPanelShowsOnlyWhatTheAuthorWrote) {
  struct Case {
    std::string document;
    bool panel;
  };
  const Case cases[] = {
      {"---\nrevision_v2: 0|inserted|Head|\n---\n\n# Head\n", false},
      {"---\ncomment: 0|Ann|Check this\nrevision: 0|modified|Head\n---\n\n# Head\n", false},
      {"---\n---\n\n# Head\n", false},
      {"---\n\n---\n\n# Head\n", false},
      {"---\ntitle: Notes\nrevision_v2: 0|inserted|Head|\n---\n\n# Head\n", true},
  };
  for (const Case& c : cases) {
    show(c.document, editor_modes::EditorMode::Flow);
    EXPECT_EQ(shown("flow-frontmatter"), c.panel) << c.document;
  }
}

TEST_F(ViewsTest, TrailingSpaceAddsAParagraph) {
  show("# Title\n\nText.\n", editor_modes::EditorMode::Pages);
  ASSERT_EQ(block_count(), 2u);
  win->click("last-page-trailing-space");
  EXPECT_EQ(block_count(), 3u);
  EXPECT_EQ(w().status_message, "Added paragraph at end of document");
}

// Files dropped from the system: a drop holding an image goes to the image
// insert with the block it landed on (the page around the blocks gives the
// block that last held the caret, else the last one); the Source preview and
// drops without an image are left to the window.
// A press between two blocks, or beside the text, puts the caret on the
// nearest line of the nearer block, and the keys typed next land there:
// nothing typed is dropped, in Pages and Flow, small and large documents.
TEST_F(ViewsTest, APressBesideTheTextGoesToTheNearerBlock) {
  using M = editor_modes::EditorMode;
  for (M mode : {M::Pages, M::Flow}) {
    for (std::size_t count : {3u, 300u}) {
      SCOPED_TRACE(std::to_string(int(mode)) + " with " + std::to_string(count) + " blocks");
      show(paragraphs(count), mode);
      auto bounds = [&](std::size_t i) { return block(i).text_bounds(); };
      auto press_and_type = [&](ui::Point at, std::string_view text) {
        win->mouse_down(at);
        win->mouse_up(at);
        app.run_until_parked();
        win->type(text);
        app.run_until_parked();
      };
      ASSERT_TRUE(bounds(0) && bounds(1));
      const float gap_top = bounds(0)->bottom(), gap_bottom = bounds(1)->top();
      ASSERT_GT(gap_bottom - gap_top, 4.0f);
      // Just below the first block, right of its text: the end of its line.
      press_and_type({bounds(0)->right() - 2, gap_top + 1}, "XY");
      EXPECT_EQ(block(0).text, "Paragraph number 0 of the long document.XY");
      // Just above the second, at its left edge: its start.
      press_and_type({bounds(1)->left() + 1, gap_bottom - 1}, "AB");
      EXPECT_EQ(block(1).text, "ABParagraph number 1 of the long document.");
      // Left of the text, in the area around the page or column.
      const auto area = win->bounds("editor-scroll-container");
      ASSERT_TRUE(area && bounds(2));
      press_and_type({area->left() + 4, bounds(2)->top() + 2}, "CD");
      EXPECT_EQ(block(2).text, "CDParagraph number 2 of the long document.");
      const std::string typed =
          "Paragraph number 0 of the long document.XY\n\nABParagraph number 1 of the long document.\n\n"
          "CDParagraph number 2 of the long document.\n\n";
      EXPECT_EQ(w().markdown_source->text().substr(0, typed.size()), typed);
    }
  }
}

TEST_F(ViewsTest, DroppedImagesGoToTheBlockTheyLandOn) {
  std::vector<std::pair<std::size_t, std::vector<std::string>>> inserted;
  app.app().global<ea::EditorAppHooks>().insert_dropped_images =
      [&](EditorApp&, std::size_t after, const std::vector<std::string>& paths, ui::Window&,
          ui::Context<EditorApp>&) { inserted.emplace_back(after, paths); };
  const std::vector<std::string> image = {"/tmp/notes.txt", "/tmp/Chart.PNG"};
  const std::vector<std::string> markdown = {"/tmp/other.md"};
  using M = editor_modes::EditorMode;
  for (M mode : {M::Pages, M::Flow}) {
    inserted.clear();
    show("# Title\n\nFirst.\n\nSecond.\n", mode);
    auto row = win->bounds("block-scroll-anchor#1000");
    ASSERT_TRUE(row.has_value()) << int(mode);
    win->drop_files(row->center(), image);
    win->drop_files(row->center(), markdown);
    auto area = win->bounds("editor-scroll-container");
    ASSERT_TRUE(area.has_value());
    win->drop_files({area->origin.x + 4, area->origin.y + area->size.height - 4}, image);
    EXPECT_EQ(inserted, (std::vector<std::pair<std::size_t, std::vector<std::string>>>{{1, image}, {2, image}}))
        << int(mode);
  }
  inserted.clear();
  win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) { e.source_preview_visible = true; });
  show("# Title\n\nFirst.\n", M::Source);
  auto preview = win->bounds("source-preview-rendered-scroll");
  ASSERT_TRUE(preview.has_value());
  win->drop_files(preview->center(), image);
  EXPECT_TRUE(inserted.empty());
}

TEST_F(ViewsTest, MarginsGoThroughTheGate) {
  show("Text.\n", editor_modes::EditorMode::Pages);
  win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
    begin_margin_drag(e, MarginHandle::Left, 100, cx);
    set_page_margins_from_ruler(e, ui::MouseMoveEvent{{5100, 0}, ui::MouseButton::Left, {}}, cx);
    EXPECT_EQ(e.margin_preset, 3u);
    EXPECT_EQ(e.custom_margins, (std::pair<float, float>{400, 80}));
    EXPECT_EQ(e.status_message, "Page margins: L 400 px / R 80 px");
    // A move without the button ends the drag.
    set_page_margins_from_ruler(e, ui::MouseMoveEvent{{100, 0}, std::nullopt, {}}, cx);
    set_page_margins_from_ruler(e, ui::MouseMoveEvent{{0, 0}, ui::MouseButton::Left, {}}, cx);
    EXPECT_EQ(e.custom_margins, (std::pair<float, float>{400, 80}));
    // Reading: refused with the gate's message, nothing changes.
    e.editing_enabled = false;
    EXPECT_FALSE(set_page_margins(e, 0, {}, cx));
    EXPECT_EQ(e.margin_preset, 3u);
    EXPECT_NE(e.status_message.find("Changing page margins"), std::string::npos);
  });
  EXPECT_EQ(block(0).page_margins().preset, 3);
}

TEST_F(ViewsTest, PagesSplitLongDocumentsOverSheets) {
  // Paragraphs, a long code block and a long table: more than one page each.
  std::string text = paragraphs(40) + "```\n";
  for (int i = 0; i < 90; ++i) text += "line " + std::to_string(i) + "\n";
  text += "```\n\n| Name | Value |\n| --- | --- |\n";
  for (int i = 0; i < 70; ++i) text += "| row " + std::to_string(i) + " | " + std::to_string(i) + " |\n";
  text += "\nThe end.\n";
  show(text, editor_modes::EditorMode::Pages);
  ASSERT_EQ(block_count(), 43u);
  const std::size_t code = 40, table = 41;

  virtual_canvas::PagedSlots paged;
  win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { paged = virtual_canvas::page_slots(e, w, cx); });
  const std::size_t m = paged.pages->size();
  ASSERT_GE(m, 4u);
  ASSERT_EQ(paged.page_words->size(), m);
  for (std::size_t n = 0; n < m; ++n) {
    EXPECT_TRUE(shown("page-sheet#" + std::to_string(n))) << n;
    EXPECT_TRUE(shown("page-footer#" + std::to_string(n))) << n;
  }
  EXPECT_FALSE(shown("page-sheet#" + std::to_string(m)));
  EXPECT_EQ(render_page_sheet::footer_page_text("", m, m), " | Page " + std::to_string(m) + " of " + std::to_string(m));

  // Every block is drawn whole once, or in pieces on several pages and never whole.
  std::vector<std::size_t> whole(block_count()), pieces(block_count());
  std::set<std::size_t> code_pages, table_pages;
  for (std::size_t n = 0; n < m; ++n)
    for (const PageSlot& slot : page_slots_of((*paged.pages)[n])) {
      ASSERT_LT(slot.block, block_count());
      if (slot.kind == PageSlot::Kind::WholeBlock) ++whole[slot.block];
      else ++pieces[slot.block];
      if (slot.block == code) code_pages.insert(n);
      if (slot.block == table) table_pages.insert(n);
    }
  for (std::size_t b = 0; b < block_count(); ++b)
    EXPECT_TRUE((whole[b] == 1 && pieces[b] == 0) || (whole[b] == 0 && pieces[b] >= 2)) << b;
  EXPECT_EQ(whole[code], 0u);
  EXPECT_EQ(whole[table], 0u);
  EXPECT_GE(code_pages.size(), 2u);
  EXPECT_GE(table_pages.size(), 2u);

  // The page words cover the document's (a table's header counts on every page it heads).
  std::size_t sum = 0;
  for (std::size_t words : *paged.page_words) sum += words;
  win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) { EXPECT_GE(sum, document_word_count(e, cx.app())); });

  // The split blocks are drawn as their pieces: code lines in panels, table parts with the table's cells.
  const ui::EntityId code_id = w().block_editors[code].entity_id(), table_id = w().block_editors[table].entity_id();
  EXPECT_FALSE(shown("block-editor#" + std::to_string(code_id)));
  EXPECT_FALSE(shown("block-editor#" + std::to_string(table_id)));
  // Each code piece is drawn by an editor of its lines that takes its colours from the code block's editor.
  std::vector<std::pair<ui::EntityId, std::string>> piece_editors;
  win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
    for (const auto& [key, piece] : view_state(cx.app(), e.window_id).code_pieces) {
      EXPECT_EQ(key.first, code_id);
      const be::BlockEditor& b = piece.read(cx.app());
      ASSERT_TRUE(b.highlight_source());
      EXPECT_EQ(b.highlight_source()->editor.entity_id(), code_id);
      EXPECT_TRUE(b.read_only);
      piece_editors.emplace_back(piece.entity_id(), b.text);
    }
  });
  ASSERT_EQ(piece_editors.size(), code_pages.size());
  EXPECT_TRUE(piece_editors.front().second.starts_with("line 0\n"));
  for (const auto& [id, text] : piece_editors) EXPECT_TRUE(shown("block-editor#" + std::to_string(id))) << text;
  for (std::size_t part = 0; part < table_pages.size(); ++part)
    EXPECT_TRUE(shown("table-fragment:" + std::to_string(table_id) + ":" + std::to_string(part))) << part;
  // Each part holds the table's own cells: its header row and body rows.
  win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
    const be::BlockEditor& own = e.block_editors[table].read(cx.app());
    ASSERT_FALSE(own.table().table_rows.empty());
    ASSERT_FALSE(view_state(cx.app(), e.window_id).table_parts.empty());
    for (const auto& [key, part] : view_state(cx.app(), e.window_id).table_parts) {
      const be::BlockEditor& p = part.read(cx.app());
      ASSERT_GE(p.table().table_rows.size(), 2u) << key.second;
      EXPECT_EQ(p.table().table_rows.front(), own.table().table_rows.front()) << key.second;
    }
  });
  EXPECT_TRUE(shown("block-editor#" + std::to_string(w().block_editors[0].entity_id())));
}

// A large document's code block split over pages: the pages read from the
// pagination give each piece the bytes of the block it shows, the pieces
// follow one another over the whole block, and each piece in view is drawn
// on its own page's sheet by an editor of exactly those bytes.
TEST_F(ViewsTest, LargeDocumentCodePiecesShowTheirBytes) {
  std::string text = paragraphs(300) + "```\n";
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + " of the code\n";
  text += "```\n\n" + paragraphs(20);
  show(text, editor_modes::EditorMode::Pages);
  ASSERT_EQ(block_count(), 321u);
  const std::size_t code = 300;
  win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
    EXPECT_TRUE(virtual_canvas::ensure_block_laid_out(e, code, cx.app()));
  });
  win->window().refresh();
  app.run_until_parked();

  const std::string block_text(w().blocks()[code].text.view());
  virtual_canvas::PagedSlots paged;
  win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { paged = virtual_canvas::page_slots(e, w, cx); });
  std::map<std::size_t, std::pair<PageSlot, std::size_t>> pieces;  // by piece: the slot and its page
  std::size_t next = 0;
  for (std::size_t n = 0; n < paged.pages->size(); ++n)
    for (const PageSlot& slot : page_slots_of((*paged.pages)[n])) {
      if (slot.block != code) continue;
      ASSERT_EQ(slot.kind, PageSlot::Kind::CodePiece);
      EXPECT_EQ(slot.piece, pieces.size());
      // A piece begins where the one before ended, or after the line break there.
      const std::size_t gap = next < block_text.size() && block_text[next] == '\n' && slot.piece > 0 ? 1 : 0;
      EXPECT_EQ(slot.start, next + gap) << slot.piece;
      ASSERT_LE(slot.end, block_text.size());
      EXPECT_EQ(slot.text, std::string_view(block_text).substr(slot.start, slot.end - slot.start));
      next = slot.end;
      pieces.emplace(slot.piece, std::pair{slot, n});
    }
  ASSERT_GE(pieces.size(), 2u);
  // The pieces cover the block's lines, all but a closing line break.
  EXPECT_EQ(next, block_text.size() - (block_text.ends_with('\n') ? 1 : 0));
  for (const auto& [piece, at] : pieces) EXPECT_EQ(at.first.last, piece + 1 == pieces.size()) << piece;

  std::size_t drawn = 0;
  win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
    for (const auto& [key, editor] : view_state(cx.app(), e.window_id).code_pieces) {
      if (key.first != e.block_editors[code].entity_id()) continue;
      ASSERT_TRUE(pieces.contains(key.second)) << key.second;
      const auto& [slot, page] = pieces.at(key.second);
      const be::BlockEditor& b = editor.read(cx.app());
      ASSERT_TRUE(b.highlight_source());
      EXPECT_EQ(b.highlight_source()->start, slot.start);
      std::string_view bytes = slot.text;
      if (bytes.ends_with('\n')) bytes.remove_suffix(1);
      EXPECT_EQ(b.text, bytes) << key.second;
      EXPECT_EQ(b.highlight_source()->end, slot.start + bytes.size());
      const auto row = win->bounds("block-scroll-anchor#" + std::to_string(code * 1000 + key.second));
      const auto sheet = win->bounds("page-sheet#" + std::to_string(page));
      if (!row || !sheet) continue;
      ++drawn;
      EXPECT_GE(row->top(), sheet->top()) << key.second;
      EXPECT_LE(row->bottom(), sheet->bottom()) << key.second;
    }
  });
  EXPECT_GE(drawn, 1u);
}

TEST(ReadingTypography, Normalize) {
  struct Case {
    ea::ReadingTypography in, out;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {{"System", 40, 1.6f, 760}, {"System", 28, 1.6f, 760}},
      {{"Serif", 18, nan, 100}, {"Serif", 18, 1.6f, 480}},
      {{"serif", nan, 3, 5000}, {"System", 18, 2.0f, 1100}},
      {{"Monospace", 5, 1.0f, 600}, {"Monospace", 12, 1.2f, 600}},
  };
  for (const Case& c : cases) {
    const auto got = reading_typography::normalize(c.in);
    EXPECT_EQ(got.font, c.out.font);
    EXPECT_FLOAT_EQ(got.size, c.out.size);
    EXPECT_FLOAT_EQ(got.leading, c.out.leading);
    EXPECT_FLOAT_EQ(got.width, c.out.width);
  }
}

// Keys move the caret through a document taller than the view, and the view
// follows it down and back up: Ctrl+End, Ctrl+Home, the arrow keys and Page
// Down, in Flow and Pages, in the plain page view and in the canvas of a
// large document. A wheel scroll away from a resting caret stays.
TEST_F(ViewsTest, TheViewFollowsTheCaret) {
  nuv::editor_app::selection::install_selection(app.app());
  app_runtime::install_key_map(app.app());
  using M = editor_modes::EditorMode;
  for (std::size_t blocks : {60u, 300u})
    for (M mode : {M::Flow, M::Pages}) {
      SCOPED_TRACE(std::to_string(blocks) + (mode == M::Flow ? " Flow" : " Pages"));
      show(paragraphs(blocks), mode);
      win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { e.focus_block_at(0, 0, w, cx); });
      app.run_until_parked();
      auto caret_shown = [&] {
        const auto area = win->bounds("editor-scroll-container");
        std::optional<std::size_t> focused;
        for (std::size_t i = 0; i < block_count(); ++i)
          if (block(i).focus_handle.is_focused(win->window())) focused = i;
        // The block's row is drawn in this frame, so its caret is current.
        if (!area || !focused || !block(*focused).caret_bounds() ||
            !win->bounds("block-scroll-anchor#" + std::to_string(*focused * 1000)))
          return std::optional<std::size_t>();
        const ui::Bounds caret = *block(*focused).caret_bounds();
        const bool inside = caret.top() >= area->top() && caret.bottom() <= area->bottom();
        return inside ? focused : std::optional<std::size_t>();
      };
      auto press = [&](std::string_view keys) {
        win->keystrokes(keys);
        app.run_until_parked();
      };
      press("ctrl-end");
      EXPECT_EQ(caret_shown(), blocks - 1);
      press("ctrl-home");
      EXPECT_EQ(caret_shown(), 0u);
      // Each step shows the caret, also where it goes on to the next page.
      for (int i = 0; i < 40; ++i) {
        press("down");
        EXPECT_TRUE(caret_shown()) << "down " << i;
      }
      const auto after_arrows = caret_shown();
      ASSERT_TRUE(after_arrows);
      EXPECT_GT(*after_arrows, 10u);
      for (int i = 0; i < 3; ++i) press("pagedown");
      const auto after_pages = caret_shown();
      ASSERT_TRUE(after_pages);
      EXPECT_GT(*after_pages, *after_arrows);
      // The wheel takes the view away from the resting caret, and it stays away.
      const auto area = win->bounds("editor-scroll-container");
      win->scroll_wheel(area->center(), {0, 3000});
      app.run_until_parked();
      const auto row = win->bounds("block-scroll-anchor#" + std::to_string(*after_pages * 1000));
      EXPECT_TRUE(!row || row->bottom() <= area->top() || row->top() >= area->bottom());
    }
}

TEST(PageFooter, Texts) {
  EXPECT_EQ(render_page_sheet::footer_words_text(12, 30), "Page words: 12 \u00b7 Total words: 30");
  EXPECT_EQ(render_page_sheet::footer_words_text(12, std::nullopt), "Page words: 12");
  EXPECT_EQ(render_page_sheet::footer_page_text("", 1, 1), " | Page 1 of 1");
  EXPECT_EQ(render_page_sheet::footer_page_text("Draft", 2, 3), "Draft | Page 2 of 3");
  EXPECT_EQ(document_title("/a/b/notes.md"), "notes.md");
  EXPECT_EQ(document_title(std::nullopt), "Untitled Document");
}

}  // namespace
}  // namespace editor_app_views
