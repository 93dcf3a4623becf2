// The table's width rules, the large-table rule and the viewport's row
// offsets and visible rows.
#include <gtest/gtest.h>

#include <tuple>

#include "block_editor/table_viewport.h"
#include "nuv_document/table_inline.h"
#include "nuv_document/table_layout.h"
#include "host.h"
#include "text_input/text_input.h"

namespace block_editor::testing {
namespace {

nd::BlockData table_of(size_t columns, size_t body_rows) {
  std::vector<std::string> headers(columns, "h");
  std::vector<std::vector<std::string>> rows(body_rows, std::vector<std::string>(columns, "x"));
  return nd::BlockData{nd::BlockType::table(headers, rows, {}), "", {}, nd::BlockAlignment::Left};
}

TEST(TableViewport, RowOffsetsFromLineCounts) {
  // Line counts per (row, column); row 0 is the header.
  const std::vector<std::vector<size_t>> lines = {{1, 1}, {1, 2}, {3, 1}};
  const auto count = [&](size_t r, size_t c) { return lines[r][c]; };
  EXPECT_EQ(table_viewport::row_offsets({2, 2, 2}, 20, 1, count),
            (std::vector<float>{0, 33, 33 + 49, 33 + 49 + 68}));
  // Not the last row: one more pixel of border; zoom scales paddings and borders only.
  EXPECT_EQ(table_viewport::row_offsets({2, 2, 2, 0}, 20, 2, count),
            (std::vector<float>{0, 20 + 26, 46 + 40 + 18, 104 + 60 + 18, 182 + 20 + 16}));
}

TEST(TableViewport, VisibleRows) {
  const std::vector<float> offsets = {0, 10, 20, 30, 40};
  struct Case {
    float top, bottom;
    std::pair<size_t, size_t> rows;
  } cases[] = {{-50, 5, {0, 1}}, {15, 25, {1, 3}}, {10, 20, {1, 2}}, {0, 40, {0, 4}}, {100, 200, {4, 4}}, {-50, -10, {0, 0}}};
  for (const Case& c : cases) EXPECT_EQ(table_viewport::visible_rows(offsets, c.top, c.bottom), c.rows) << c.top;
}

class TableBlock : public BlockFixture, public ::testing::Test {
 protected:
  void SetUp() override {
    text_input::register_actions(app.app());
    ASSERT_TRUE(app.app().bind_keys(text_input::key_bindings()));
  }
};

TEST_F(TableBlock, AvailableWidth) {
  struct Case {
    uint8_t layout_mode, margins;
    float zoom, width;
  } cases[] = {{0, 0, 1.5f, 720 - 80 * 1.5f}, {0, 1, 1, 560}, {1, 2, 2, 720}, {2, 0, 1, 720}};
  open(table_of(2, 1));
  for (const Case& c : cases) {
    edit([&](BlockEditor& e, Context<BlockEditor>&) {
      e.layout_mode = c.layout_mode;
      e.change_settings([&](EditorSettings& s) {
        s.paper_size = PaperSize{0, 0};
        s.page_margins = PageMargins{c.margins, 0, 0};
        s.zoom = c.zoom;
      });
    });
    EXPECT_FLOAT_EQ(block().table_available_width(), c.width);
  }
}

// The grid's column widths are the table layout's widths of its texts, for
// plain words, styled and escaped texts, spaces, non-ASCII, lines and empty cells.
TEST_F(TableBlock, ColumnWidthsWeighEveryKindOfCell) {
  const std::vector<std::string> headers = {"Id", "Name **bold**", "x"};
  const std::vector<std::vector<std::string>> rows = {
      {"1", "plain words", " padded "},
      {"12345678", "two  spaces", "a<br>much longer second line"},
      {"", "caf\u00e9 cr\u00e8me", "`code`"},
      {"www.example.com", "a\\|b", "--- ..."},
  };
  open(nd::BlockData{nd::BlockType::table(headers, rows, {}), "", {}, nd::BlockAlignment::Left});
  const auto expected = nd::table_layout::column_widths(headers, rows, block().table_available_width());
  EXPECT_EQ(block().table_column_widths(app.app()), expected);
  // The same once the grid's weights were kept and one cell changed.
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.table().table_rows[2][2].update(cx.app(),
                                      [](text_input::TextInput& t, Context<text_input::TextInput>&) { t.text = "b"; });
    e.touch_table_row(2);
  });
  auto changed = rows;
  changed[1][2] = "b";
  EXPECT_EQ(block().table_column_widths(app.app()),
            nd::table_layout::column_widths(headers, changed, block().table_available_width()));
}

TEST_F(TableBlock, LargeTablesDrawOnlyTheRowsInView) {
  struct Case {
    size_t columns, body_rows;
    bool large, last_row_drawn;
  } cases[] = {{8, 31, false, true}, {10, 25, true, false}, {10, 60, true, false}, {1, 256, true, false},
               {2, 2, false, true}};
  for (const Case& c : cases) {
    open(table_of(c.columns, c.body_rows), {.box_width = 400, .layout_mode = 1, .wrap = 400});
    EXPECT_EQ(block().is_large_table(), c.large) << c.columns << "x" << c.body_rows;
    ASSERT_EQ(block().table().table_rows.size(), c.body_rows + 1);
    EXPECT_TRUE(win->bounds("table-row#0"));
    // A grid has every row; the viewport only those near the window.
    EXPECT_EQ(win->bounds("table-row#" + std::to_string(c.body_rows)).has_value(), c.last_row_drawn);
  }
}

// A large table lays out the cells of the rows it draws on the current
// column widths, also after the widths change, and the cell the caret
// enters from below (a row not drawn) before the caret is placed.
TEST_F(TableBlock, LargeTableLaysOutTheCellsItDraws) {
  open(table_of(10, 60), {.box_width = 400, .layout_mode = 1, .wrap = 400});
  ASSERT_TRUE(block().is_large_table());
  const auto laid_out_on = [&](size_t r, const std::vector<float>& widths) {
    for (size_t c = 0; c < block().table().table_rows[r].size(); ++c)
      if (block().table().table_rows[r][c].read(app.app()).fixed_width !=
          table_cell_text_width(widths[c], block().zoom()))
        return false;
    return true;
  };
  const std::vector<float> before = block().table_column_widths(app.app());
  EXPECT_TRUE(laid_out_on(0, before));
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.table().table_rows[1][0].update(cx.app(), [](text_input::TextInput& t, Context<text_input::TextInput>&) {
      t.text = "a much longer first cell";
    });
    e.touch_table_row(1);
    cx.notify();
  });
  app.run_until_parked();
  const std::vector<float> after = block().table_column_widths(app.app());
  ASSERT_NE(after, before);
  for (size_t r = 0; r < 61; ++r)
    if (win->bounds("table-row#" + std::to_string(r))) {
      EXPECT_TRUE(laid_out_on(r, after)) << r;
    }
  ASSERT_FALSE(win->bounds("table-row#60"));
  win->update([&](Host& h, Window& w, Context<Host>& cx) {
    h.editor.update(cx.app(), [&](BlockEditor& e, Context<BlockEditor>& c) { e.move_table_cell(0, true, w, c); });
  });
  EXPECT_TRUE(laid_out_on(60, after));
}

// Column widths and row offsets are kept per row and measured again only
// for rows whose cells changed: after typing into one cell, and after a sort
// that moves the rows, they are what a measurement of every cell gives.
TEST_F(TableBlock, LargeTableMeasurementsFollowOneChangedCell) {
  nd::BlockData data = table_of(10, 30);
  auto rows = data.block_type.rows();
  for (size_t r = 0; r < rows.size(); ++r) rows[r][0] = std::to_string(100 - r);
  data.block_type.set_rows(rows);
  open(data, {.box_width = 400, .layout_mode = 1, .wrap = 400});
  ASSERT_TRUE(block().is_large_table());
  struct Measured {
    std::vector<float> widths, offsets;
  };
  const auto measured = [&] {
    const std::vector<float> widths = block().table_column_widths(app.app());
    return Measured{widths, *block().table_row_offsets(widths, app.app())};
  };
  const auto from_scratch = [&] {
    edit([](BlockEditor& e, Context<BlockEditor>&) {
      e.table().column_width_cache.reset();
      e.table().table_viewport_cache.reset();
    });
    return measured();
  };
  const auto type_into = [&](size_t r, size_t c, std::string_view text) {
    win->update([&](Host& h, Window& w, Context<Host>& cx) {
      h.editor.read(cx.app()).table().table_rows[r][c].read(cx.app()).focus_handle.focus(w);
      cx.notify();
    });
    app.run_until_parked();
    win->type(text);
    app.run_until_parked();
  };
  const Measured before = measured();
  // Every cell fits on one line: the header row, then body rows with their bottom border.
  const float lh = block().text_style().line_height;
  EXPECT_FLOAT_EQ(before.offsets[1], lh + 13);
  for (size_t r = 1; r < 30; ++r) EXPECT_NEAR(before.offsets[r + 1] - before.offsets[r], lh + 9, 1e-3f) << r;
  EXPECT_NEAR(before.offsets[31] - before.offsets[30], lh + 8, 1e-3f);
  // Short texts change the column widths while every cell stays on one line
  // (the widest cell of column 1 grows twice, then column 2 gets one).
  for (const auto& [r, c, text] : {std::tuple<size_t, size_t, const char*>{6, 1, "ab"}, {6, 1, "cd"}, {8, 2, "efgh"}})
    type_into(r, c, text);
  const Measured short_typed = measured();
  EXPECT_NE(short_typed.widths, before.widths);
  EXPECT_EQ(short_typed.offsets, before.offsets);
  // Column 2's widest cell shrinks back: the column's next widest counts.
  type_into(8, 2, "");
  for (int k = 0; k < 4; ++k) win->keystrokes("backspace");
  app.run_until_parked();
  ASSERT_EQ(block().table().table_rows[8][2].read(app.app()).text, "x");
  const Measured shrunk = measured();
  const Measured shrunk_fresh = from_scratch();
  EXPECT_EQ(shrunk.widths, shrunk_fresh.widths);
  EXPECT_EQ(shrunk.offsets, shrunk_fresh.offsets);
  type_into(6, 1, " and a long tail that wraps over lines");
  const Measured typed = measured();
  EXPECT_NE(typed.widths, before.widths);
  EXPECT_GT(typed.offsets[7] - typed.offsets[6], before.offsets[7] - before.offsets[6]);
  EXPECT_EQ(typed.offsets[2] - typed.offsets[1], before.offsets[2] - before.offsets[1]);
  const Measured typed_fresh = from_scratch();
  EXPECT_EQ(typed.widths, typed_fresh.widths);
  EXPECT_EQ(typed.offsets, typed_fresh.offsets);

  // Sorting by the focused cell's column moves the long cell's row to the top.
  win->update([&](Host& h, Window& w, Context<Host>& cx) {
    h.editor.update(cx.app(), [&](BlockEditor& e, Context<BlockEditor>& c) {
      e.apply_table_action(TableAction::SortAscending, w, c);
    });
  });
  app.run_until_parked();
  const auto grid = block().table_row_range(0, 30, app.app());
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->rows(), block().block_type.rows());
  EXPECT_EQ(block().table().table_rows[1][0].read(app.app()).text, "95");
  EXPECT_EQ(block().table().active_cell, (TableCell{1, 1}));
  const Measured sorted = measured();
  EXPECT_GT(sorted.offsets[2] - sorted.offsets[1], sorted.offsets[3] - sorted.offsets[2]);
  const Measured sorted_fresh = from_scratch();
  EXPECT_EQ(sorted.offsets, sorted_fresh.offsets);

  // A cell typed into after the sort changes the row it now stands in.
  type_into(3, 2, " another long text that wraps as well");
  const Measured last = measured();
  EXPECT_GT(last.offsets[4] - last.offsets[3], sorted.offsets[4] - sorted.offsets[3]);
  const Measured last_fresh = from_scratch();
  EXPECT_EQ(last.widths, last_fresh.widths);
  EXPECT_EQ(last.offsets, last_fresh.offsets);
}

// Every row is as many lines tall as its tallest cell laid out at its
// column's text width, also for texts just under or over that width (plain
// ASCII, spaces, inline styles, non-ASCII, several lines) and empty cells.
TEST_F(TableBlock, LargeTableRowsTakeTheLineCountsOfTheirCells) {
  // Each text grows one unit a row, so that it crosses its column's text width.
  const std::vector<std::string> units = {"W", "ab ", "é", "语", "Ж", "ب", "e\u0301", "**b** "};
  std::vector<std::vector<std::string>> rows;
  for (const std::string& unit : units)
    for (size_t n = 0; n < 60; ++n) {
      std::string cell;
      for (size_t k = 0; k < n; ++k) cell += unit;
      rows.push_back({n % 7 == 3 ? cell + "<br>" + cell : cell, "x"});
    }
  nd::BlockData data{nd::BlockType::table(std::vector<std::string>(2, "h"), rows, {}), "", {},
                     nd::BlockAlignment::Left};
  open(data, {.box_width = 400, .layout_mode = 1, .wrap = 400});
  ASSERT_TRUE(block().is_large_table());
  const BlockEditor& e = block();
  const std::vector<float> widths = e.table_column_widths(app.app());
  const std::vector<float> offsets = *e.table_row_offsets(widths, app.app());
  const TextStyle style = e.text_style();
  ASSERT_EQ(offsets.size(), e.table().table_rows.size() + 1);
  for (size_t r = 0; r < e.table().table_rows.size(); ++r) {
    size_t lines = 1;
    for (size_t c = 0; c < e.table().table_rows[r].size(); ++c) {
      const text_input::TextInput& input = e.table().table_rows[r][c].read(app.app());
      const std::string shown = input.text.empty() ? input.placeholder : nd::table_inline::cell_inline_runs(input.text).text.take();
      if (shown.empty()) continue;
      pt::TextRun run;
      run.len = shown.size();
      run.font = {resolve_font_family(style.font_family), style.font_weight, style.italic};
      const auto laid = app.app().text_system().shape(shown, style.font_size, std::span(&run, 1),
                                                      table_cell_text_width(widths[c], e.zoom()));
      ASSERT_TRUE(laid);
      size_t n = 0;
      for (const auto& line : *laid) n += line->row_count();
      lines = std::max(lines, n);
    }
    const float border = r + 1 < e.table().table_rows.size() ? 1 : 0;
    EXPECT_NEAR(offsets[r + 1] - offsets[r], static_cast<float>(lines) * style.line_height + border + (r ? 8 : 12),
                1e-3f)
        << "row " << r;
  }
}

TEST_F(TableBlock, RightClickOpensTheMenuOnTheCellOrThePlaceholder) {
  struct Case {
    nd::BlockData table;
    std::optional<TableCell> cell;
    const char* title;
  } cases[] = {
      {nd::BlockData{nd::BlockType::table({}, {}, {}), "", {}, nd::BlockAlignment::Left}, std::nullopt, "Table"},
      {table_of(2, 2), TableCell{0, 0}, "Column 1 \u00b7 Header"},
  };
  for (const Case& c : cases) {
    open(c.table, {.box_width = 400, .layout_mode = 1, .wrap = 400});
    edit([](BlockEditor& e, Context<BlockEditor>&) { e.table().active_cell = TableCell{1, 1}; });
    const Bounds box = *win->bounds("box");
    win->mouse_down({box.left() + 4, box.top() + 4}, MouseButton::Right);
    win->mouse_up({box.left() + 4, box.top() + 4}, MouseButton::Right);
    app.run_until_parked();
    EXPECT_TRUE(block().table().table_menu_open);
    EXPECT_EQ(block().table().active_cell, c.cell);
    EXPECT_EQ(block().table_menu_title(app.app()), c.title);
    EXPECT_TRUE(win->bounds("table-actions-menu"));
    EXPECT_TRUE(win->bounds("table-row-above"));
  }
}

TEST_F(TableBlock, LeavingTheTableCarriesTheCaretX) {
  open(nd::BlockData{nd::BlockType::table({"a", "b"}, {{"1", "2"}}, {}), "", {}, nd::BlockAlignment::Left},
       {.box_width = 400, .layout_mode = 1, .wrap = 400});
  const std::vector<float> widths = block().table_column_widths(app.app());
  ASSERT_EQ(widths.size(), 2u);
  struct Case {
    size_t row;
    const char* keys;
    int event;  // CaretExitUp 20, CaretExitDown 21, none 0
  } cases[] = {{1, "down", 21}, {0, "up", 20}, {1, "up", 43}, {1, "right", 0}};
  for (const Case& c : cases) {
    edit([&](BlockEditor& e, Context<BlockEditor>& cx) {
      e.table().table_rows[c.row][1].update(
          cx.app(),
          [&](text_input::TextInput& t, Context<text_input::TextInput>& tc) { t.move_to(t.text.size(), tc); });
    });
    win->update([&](Host& h, Window& w, Context<Host>& cx) {
      h.editor.read(cx.app()).table().table_rows[c.row][1].read(cx.app()).focus_handle.focus(w);
    });
    app.run_until_parked();
    clear_events();
    win->keystrokes(c.keys);
    const auto n = numbers();
    if (c.event == 0) {
      EXPECT_TRUE(n.empty()) << c.keys;
      continue;
    }
    ASSERT_EQ(n.size(), 1u) << c.keys;
    EXPECT_EQ(n[0], c.event) << c.keys;
    // x = the widths left of the column + its padding + the caret's x in the cell ("2" or "b": one glyph).
    const float caret = 0.5f * block().text_style().font_size;
    const float expected = widths[0] + table_cell_padding(widths[1], 1) + caret;
    if (const auto* down = std::get_if<events::CaretExitDown>(&events()[0])) {
      EXPECT_NEAR(down->x, expected, 0.5f);
    } else if (const auto* up = std::get_if<events::CaretExitUp>(&events()[0])) {
      EXPECT_NEAR(up->x, expected, 0.5f);
    }
  }
}

// Tab goes on to the next cell in reading order and Shift+Tab back, each
// selecting the cell's text so typing replaces it; the table's ends stay.
TEST_F(TableBlock, TabSelectsTheNextCellsText) {
  open(nd::BlockData{nd::BlockType::table({"Header 1", "Header 2"}, {{"a", "b"}}, {}), "", {},
                     nd::BlockAlignment::Left},
       {.box_width = 400, .layout_mode = 1, .wrap = 400});
  auto cell = [&](size_t r, size_t c) -> const text_input::TextInput& {
    return block().table().table_rows.at(r).at(c).read(app.app());
  };
  win->update([&](Host& h, Window& w, Context<Host>& cx) {
    h.editor.read(cx.app()).table().table_rows[0][0].read(cx.app()).focus_handle.focus(w);
  });
  app.run_until_parked();
  struct Step {
    const char* keys;
    size_t row, column;
  } steps[] = {{"tab", 0, 1}, {"tab", 1, 0}, {"shift-tab", 0, 1}, {"tab tab tab", 1, 1}, {"tab", 1, 1}};
  for (const Step& s : steps) {
    win->keystrokes(s.keys);
    app.run_until_parked();
    EXPECT_EQ(block().table().active_cell, (TableCell{s.row, s.column})) << s.keys;
    const auto& t = cell(s.row, s.column);
    EXPECT_EQ(t.selected_range.start, 0u) << s.keys;
    EXPECT_EQ(t.selected_range.end, t.text.size()) << s.keys;
  }
  win->keystrokes("shift-tab shift-tab");
  win->type("Qty");
  app.run_until_parked();
  EXPECT_EQ(cell(0, 1).text, "Qty");
}

// Typing into a cell of a large table's part reaches the table's editor,
// whose own viewport has not drawn that row.
TEST_F(TableBlock, TypingInAPartOfALargeTableReachesTheTable) {
  const nd::BlockData data = table_of(10, 60);
  open(data, {.box_width = 400, .layout_mode = 1, .wrap = 400});
  const auto source = app.app().new_entity<BlockEditor>([&](Context<BlockEditor>& cx) {
    return BlockEditor(cx, data.block_type, "", {}, false, PageMargins{}, nd::BlockAlignment::Left, 16, "System",
                       PaperSize{6, 400}, true);
  });
  ASSERT_TRUE(source.read(app.app()).is_large_table());
  size_t changes = 0;
  std::optional<ui::Subscription> counted;
  win->update([&](Host&, Window&, Context<Host>& cx) {
    counted = cx.subscribe<BlockEditorEvent>(
        source, [&](Host&, const ui::Entity<BlockEditor>&, const BlockEditorEvent& ev, Context<Host>&) {
          if (std::holds_alternative<events::TextChanged>(ev)) ++changes;
        });
  });
  edit([&](BlockEditor& e, Context<BlockEditor>& cx) {
    const TableRows& all = source.read(cx.app()).table().table_rows;
    e.table().is_table_fragment = true;
    e.table().table_fragment_source = source.downgrade();
    e.table().table_fragment_index = 1;
    e.table().table_fragment_row_offset = 50;
    e.table().table_rows = {all[0], all[51], all[52]};
    cx.notify();
  });
  win->update([&](Host&, Window& w, Context<Host>& cx) {
    source.read(cx.app()).table().table_rows[52][3].read(cx.app()).focus_handle.focus(w);
    cx.notify();
  });
  app.run_until_parked();
  win->type("q");
  app.run_until_parked();
  EXPECT_EQ(source.read(app.app()).table().table_rows[52][3].read(app.app()).text, "qx");
  EXPECT_EQ(changes, 1u);
}

// A table drawn in parts on pages shares its cell inputs with the parts;
// whichever draws the cells lays them out on its own column widths, also
// when it drew them before with the same widths (Flow, Pages, Flow, ...).
TEST_F(TableBlock, SharedCellsTakeTheLayoutOfWhicheverEditorDrawsThem) {
  const nd::BlockData data = table_of(3, 4);
  auto make = [&] {
    return app.app().new_entity<BlockEditor>([&](Context<BlockEditor>& cx) {
      return BlockEditor(cx, data.block_type, "", {}, false, PageMargins{}, nd::BlockAlignment::Left, 16, "System",
                         PaperSize{6, 400}, true);
    });
  };
  const auto table = make();
  const auto part = make();
  part.update(app.app(), [&](BlockEditor& e, Context<BlockEditor>& cx) {
    const TableRows& all = table.read(cx.app()).table().table_rows;
    e.table().is_table_fragment = true;
    e.table().table_fragment_source = table.downgrade();
    e.table().table_rows = {all[0], all[1], all[2]};
  });
  const std::vector<float> flow{400, 300, 300}, pages{200, 150, 150};
  const auto laid_out_on = [&](const std::vector<float>& widths, size_t rows) {
    const TableRows& cells = table.read(app.app()).table().table_rows;
    for (size_t r = 0; r < rows; ++r)
      for (size_t c = 0; c < cells[r].size(); ++c)
        if (cells[r][c].read(app.app()).fixed_width != table_cell_text_width(widths[c], 1)) return false;
    return true;
  };
  struct Step {
    bool by_part;
    const std::vector<float>* widths;
  };
  const Step steps[] = {{false, &flow}, {true, &pages}, {false, &flow}, {true, &pages}, {true, &pages}, {false, &flow}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    const auto& drawer = steps[i].by_part ? part : table;
    drawer.read(app.app()).layout_table(*steps[i].widths, app.app());
    // The part draws the header and the first two body rows; the table all five.
    EXPECT_TRUE(laid_out_on(*steps[i].widths, steps[i].by_part ? 3 : 5)) << "step " << i;
  }
}

TEST_F(TableBlock, RightClickInATablePartActsOnTheTable) {
  // The window shows a part of a table: the header and body rows 2 and 3.
  const nd::BlockData data = table_of(2, 4);
  open(data, {.box_width = 400, .layout_mode = 1, .wrap = 400});
  const auto source = app.app().new_entity<BlockEditor>([&](Context<BlockEditor>& cx) {
    return BlockEditor(cx, data.block_type, "", {}, false, PageMargins{}, nd::BlockAlignment::Left, 16, "System",
                       PaperSize{6, 400}, true);
  });
  edit([&](BlockEditor& e, Context<BlockEditor>& cx) {
    const TableRows& all = source.read(cx.app()).table().table_rows;
    e.table().is_table_fragment = true;
    e.table().table_fragment_source = source.downgrade();
    e.table().table_fragment_index = 1;
    e.table().table_fragment_row_offset = 2;
    e.table().table_rows = {all[0], all[3], all[4]};
    cx.notify();
  });
  const Bounds second = *win->bounds("table-cell#" + std::to_string(2 * 4096 + 1));
  win->mouse_down(second.center(), MouseButton::Right);
  app.run_until_parked();
  const BlockEditor& table = source.read(app.app());
  EXPECT_TRUE(table.table().table_menu_open);
  EXPECT_EQ(table.table().table_menu_fragment, 1u);
  EXPECT_EQ(table.table().active_cell, (TableCell{4, 1}));
  EXPECT_FALSE(block().table().table_menu_open);
  // The menu shows in the part it was opened in, with the table's state.
  EXPECT_TRUE(win->bounds("table-actions-menu"));
  EXPECT_EQ(table.table_menu_title(app.app()), "Column 2 \u00b7 Row 4");
}

}  // namespace
}  // namespace block_editor::testing
