// The block view: the root's frame in each layout mode, the decorations of
// every text kind (measured by where the text element starts), the task
// checkbox and the divider with its delete button. The fake font: 0.5 em
// per character; block text is 16 px, rows 24 px.
#include <gtest/gtest.h>

#include "host.h"
#include "theme/palette.h"

namespace block_editor::testing {
namespace {

using K = nd::BlockType::Kind;

class BlockView : public BlockFixture, public ::testing::Test {
 protected:
  nd::BlockData block_of(nd::BlockType type, std::string text = "text") {
    return nd::BlockData{std::move(type), std::move(text), {}, nd::BlockAlignment::Left};
  }
  std::string root_id() const { return "block-editor#" + std::to_string(win->root(app).editor.entity_id()); }
  Bounds root() const {
    auto b = win->bounds(root_id());
    EXPECT_TRUE(b) << root_id();
    return b.value_or(Bounds{});
  }
  void set_zoom(float zoom) {
    edit([&](BlockEditor& e, Context<BlockEditor>& cx) {
      e.change_settings([&](EditorSettings& s) { s.zoom = zoom; });
      cx.notify();
    });
  }
  void set_read_only(bool reading) {
    edit([&](BlockEditor& e, Context<BlockEditor>& cx) {
      e.set_read_only(true, cx);
      e.set_reading_presentation(reading, cx);
    });
  }
};

TEST_F(BlockView, FrameInEachLayoutMode) {
  // Without a wrap the host puts the block in layout mode 2 (Source mode
  // with the preview hidden): 1 px transparent border, 8 px and 4 px padding.
  open(paragraph("abc"));
  focus();
  EXPECT_FLOAT_EQ(text_bounds().left() - root().left(), 9);
  EXPECT_FLOAT_EQ(text_bounds().top() - root().top(), 5);
  EXPECT_FLOAT_EQ(root().size.height, block().line_height() + 10);
  open(paragraph("abc"), {.box_width = 400, .layout_mode = 1, .wrap = 400});
  focus();
  EXPECT_FLOAT_EQ(text_bounds().left() - root().left(), 0);
  EXPECT_FLOAT_EQ(text_bounds().top() - root().top(), 0);
  EXPECT_FLOAT_EQ(root().size.width, 400);
}

TEST_F(BlockView, ListMarkersAndIndents) {
  struct Case {
    nd::BlockType type;
    float zoom;
    float text_left;  // from the root's left edge
  } cases[] = {
      {nd::BlockType::bullet_list(2), 1.5f, 84 + 30},              // (2 x 24 + 8) x 1.5, bullet 20 x 1.5
      {nd::BlockType::bullet_list(0), 1, 8 + 20},
      {nd::BlockType::ordered_list(0, 12), 1, 8 + 28},             // "12." in a 28 px column
      {nd::BlockType::ordered_list(1, 3), 2, (24 + 8) * 2 + 56},
      {nd::BlockType::task_list(0, std::nullopt, false), 1, 8 + 20},
      {nd::BlockType::task_list(1, 3, true), 1, 32 + 24 + 20},     // "3." column, then the checkbox
      {nd::BlockType::blockquote(), 1, 4 + 12},
      {nd::BlockType::heading(2), 1, 0},
      {nd::BlockType::paragraph(), 1, 0},
  };
  for (const Case& c : cases) {
    open(block_of(c.type), {.box_width = 500, .layout_mode = 1, .wrap = 500});
    if (c.zoom != 1) set_zoom(c.zoom);
    focus();
    EXPECT_FLOAT_EQ(text_bounds().left() - root().left(), c.text_left) << static_cast<int>(c.type.kind);
  }
}

TEST_F(BlockView, FootnoteLabelInEachPresentation) {
  // Interface size 10, 0.5 em per character: "[^note]" is 35 px wide and
  // "[4] ↩" 25 px; the label follows a 2 px border and 10 px padding.
  struct Case {
    bool read_only, reading, numbered;
    float label_width;
  } cases[] = {
      {true, true, true, 25},
      {true, true, false, 35},
      {false, false, true, 35},
      {true, false, true, 35},
  };
  for (const Case& c : cases) {
    open(block_of(nd::BlockType::footnote_definition("note")), {.box_width = 500, .layout_mode = 1, .wrap = 500});
    if (c.numbered)
      edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.set_footnote_numbers({{"note", 4}}, cx); });
    if (c.read_only) set_read_only(c.reading);
    focus();
    EXPECT_FLOAT_EQ(text_bounds().left() - root().left(), 12 + c.label_width)
        << c.read_only << c.reading << c.numbered;
  }
}

TEST_F(BlockView, CodeBlockPanel) {
  open(block_of(nd::BlockType::fenced_code_block("rust"), "fn main() {}"),
       {.box_width = 500, .layout_mode = 1, .wrap = 500});
  focus();
  EXPECT_TRUE(platform::ui::test::has_quad(win->scene(), block_editor::text_panel_background(false)));
  open(paragraph("plain"), {.box_width = 500, .layout_mode = 1, .wrap = 500});
  EXPECT_FALSE(platform::ui::test::has_quad(win->scene(), block_editor::text_panel_background(false)));
}

TEST_F(BlockView, TaskCheckbox) {
  const auto palette = theme::palette_for(false);
  for (const bool checked : {false, true}) {
    open(block_of(nd::BlockType::task_list(0, std::nullopt, checked)), {.box_width = 500, .layout_mode = 1, .wrap = 500});
    auto box = win->bounds("task-checkbox-box");
    ASSERT_TRUE(box);
    EXPECT_FLOAT_EQ(box->size.width, 11);
    EXPECT_FLOAT_EQ(box->size.height, 11);
    EXPECT_EQ(platform::ui::test::has_quad(win->scene(), palette[theme::Slot::accent]), checked);
    // A click asks the window to toggle; the block itself stays as it was.
    clear_events();
    win->click("task-checkbox#" + std::to_string(win->root(app).editor.entity_id()));
    EXPECT_EQ(numbers(), std::vector<int>{38});
    EXPECT_EQ(block().block_type.checked, checked);
  }
  // Read-only: no control, and a click on the box changes nothing.
  open(block_of(nd::BlockType::task_list(0, std::nullopt, false)), {.box_width = 500, .layout_mode = 1, .wrap = 500});
  set_read_only(false);
  EXPECT_FALSE(win->bounds("task-checkbox#" + std::to_string(win->root(app).editor.entity_id())));
  clear_events();
  win->click("task-checkbox-box");
  for (int n : numbers()) EXPECT_NE(n, 38);
}

TEST_F(BlockView, DividerShowsItsDeleteButtonWhileFocused) {
  open(block_of(nd::BlockType::horizontal_rule(), ""), {.box_width = 500, .layout_mode = 1, .wrap = 500});
  EXPECT_FLOAT_EQ(root().size.height, 22);
  EXPECT_TRUE(platform::ui::test::has_quad(win->scene(), theme::palette_for(false)[theme::Slot::border]));
  EXPECT_FALSE(win->bounds("Delete divider"));
  focus();
  auto button = win->bounds("Delete divider");
  ASSERT_TRUE(button);
  EXPECT_GE(button->size.height, 32);
  // The rule takes the rest of the row, 8 px before the button.
  clear_events();
  win->click("Delete divider");
  EXPECT_EQ(numbers(), std::vector<int>{18});
  // Enter on the focused button does the same.
  clear_events();
  win->keystrokes("enter");
  EXPECT_EQ(numbers(), std::vector<int>{18});
  // Focus elsewhere: the button goes.
  win->update([](Host&, Window& w, Context<Host>&) { w.blur(); });
  EXPECT_FALSE(win->bounds("Delete divider"));
  // At zoom 1.5 the row is 33 px high and the button keeps its size.
  set_zoom(1.5f);
  focus();
  EXPECT_FLOAT_EQ(root().size.height, 33);
  EXPECT_FLOAT_EQ(win->bounds("Delete divider")->size.height, button->size.height);
  // Read-only: the button still shows but asks for nothing.
  set_read_only(false);
  focus();
  clear_events();
  win->click("Delete divider");
  EXPECT_TRUE(numbers().empty());
}

}  // namespace
}  // namespace block_editor::testing

namespace block_editor::testing {
namespace {

class TableView : public BlockFixture, public ::testing::Test {};

TEST_F(TableView, RenderBuildsCellsAndRecordsTheFocusedOne) {
  nd::BlockType table = nd::BlockType::table({"a", "b"}, {{"1", "2"}, {"3", "4"}},
                                             {nd::BlockAlignment::Left, nd::BlockAlignment::Right});
  open(nd::BlockData{table, "", {}, nd::BlockAlignment::Left}, {.box_width = 400, .layout_mode = 1, .wrap = 400});
  ASSERT_EQ(block().table().table_rows.size(), 3u);
  EXPECT_FALSE(block().table().active_cell);
  win->update([](Host& h, Window& w, Context<Host>& cx) {
    h.editor.read(cx.app()).table().table_rows[2][1].read(cx.app()).focus_handle.focus(w);
    cx.notify();
  });
  EXPECT_EQ(block().table().active_cell, (std::pair<size_t, size_t>{2, 1}));
  // Focus elsewhere leaves the recorded cell as it was.
  win->update([](Host&, Window& w, Context<Host>& cx) {
    w.blur();
    cx.notify();
  });
  EXPECT_EQ(block().table().active_cell, (std::pair<size_t, size_t>{2, 1}));
}

TEST_F(TableView, FragmentRootIsNamedAfterItsTable) {
  nd::BlockType table = nd::BlockType::table({"a"}, {{"1"}}, {nd::BlockAlignment::Left});
  open(nd::BlockData{table, "", {}, nd::BlockAlignment::Left}, {.box_width = 400, .layout_mode = 1, .wrap = 400});
  const auto editor = win->root(app).editor;
  // The table's own editor, whose cells the shown part shares.
  const auto source = app.app().new_entity<BlockEditor>([&](Context<BlockEditor>& cx) {
    return BlockEditor(cx, table, "", {}, false, PageMargins{}, nd::BlockAlignment::Left, 16, "System", PaperSize{},
                       true);
  });
  edit([&](BlockEditor& e, Context<BlockEditor>& cx) {
    e.table().is_table_fragment = true;
    e.table().table_fragment_source = source.downgrade();
    e.table().table_fragment_index = 2;
    e.table().table_rows = source.read(cx.app()).table().table_rows;
    cx.notify();
  });
  EXPECT_TRUE(win->bounds("table-fragment:" + std::to_string(source.entity_id()) + ":2"));
  EXPECT_FALSE(win->bounds("block-editor#" + std::to_string(editor.entity_id())));
}

}  // namespace
}  // namespace block_editor::testing

namespace block_editor::testing {
namespace {

class BlockTooltips : public BlockFixture, public ::testing::Test {
 protected:
  bool tooltip_after_hover(std::string_view id) {
    win->hover(id);
    app.advance_clock(std::chrono::milliseconds(600));
    return win->bounds("hover-tooltip").has_value();
  }
};

TEST_F(BlockTooltips, LayoutNotesAndTheCheckbox) {
  open(paragraph("x"), {.box_width = 400, .layout_mode = 1, .wrap = 400});
  const std::string root = "block-editor#" + std::to_string(win->root(app).editor.entity_id());
  EXPECT_FALSE(tooltip_after_hover(root));
  // Notes of the cached layout (the shaping inputs unchanged, so it stays).
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    ASSERT_TRUE(e.layout_cache);
    e.layout_cache->notes = {"Could not rasterize formula; showing LaTeX source.", "second"};
    cx.notify();
  });
  win->mouse_exit();
  EXPECT_TRUE(tooltip_after_hover(root));

  open(nd::BlockData{nd::BlockType::task_list(0, std::nullopt, false), "t", {}, nd::BlockAlignment::Left},
       {.box_width = 400, .layout_mode = 1, .wrap = 400});
  EXPECT_TRUE(tooltip_after_hover("task-checkbox#" + std::to_string(win->root(app).editor.entity_id())));
}

}  // namespace
}  // namespace block_editor::testing

namespace block_editor::testing {
namespace {

class BlockPointer : public BlockFixture, public ::testing::Test {};

TEST_F(BlockPointer, ReleaseOutsideEndsOnlyASelectionTheBlockStarted) {
  // A footnote definition read in reading presentation: a click elsewhere
  // in the window is no click on the definition.
  open(nd::BlockData{nd::BlockType::footnote_definition("n"), "note", {}, nd::BlockAlignment::Left},
       {.box_width = 400, .layout_mode = 1, .wrap = 400});
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.set_read_only(true, cx);
    e.set_reading_presentation(true, cx);
  });
  clear_events();
  win->click_at({600, 300});
  EXPECT_TRUE(numbers().empty());
  // A press in the block and a release outside it end the block's selection.
  open(paragraph("abcdef"), {.box_width = 400, .layout_mode = 1, .wrap = 400});
  focus();
  const Bounds text = text_bounds();
  clear_events();
  win->mouse_down({text.left() + 1, text.top() + 4});
  win->mouse_move({600, 300}, MouseButton::Left);
  win->mouse_up({600, 300});
  const std::vector<int> n = numbers();
  ASSERT_FALSE(n.empty());
  EXPECT_EQ(n.front(), 7);  // PointerSelectionStarted
  EXPECT_EQ(n.back(), 9);   // PointerReleased
  EXPECT_FALSE(block().pointer_selecting);
}

}  // namespace
}  // namespace block_editor::testing
