// Tables through the window: the grid's geometry, each table action as the
// Markdown it leaves in the source, typing in a cell as one undo step, and
// the caret's moves between blocks and through the cells.
#include <gtest/gtest.h>

#include "editor_app/table_navigation.h"
#include "nuv_document/table_source.h"
#include "text_input/text_input.h"
#include "window.h"

namespace nuv::editor_app::testing {
namespace {

using be::TableAction;
namespace ev = block_editor::events;
using Cell = std::pair<std::size_t, std::size_t>;

constexpr const char* kDoc =
    "Above\n"
    "\n"
    "| Name | Qty |\n"
    "|------|----:|\n"
    "| pear | 10 |\n"
    "| fig | 9 |\n"
    "| kiwi |  |\n"
    "\n"
    "Below\n";

class TableWindow : public WindowFixture, public ::testing::Test {
 protected:
  void SetUp() override {
    text_input::register_actions(app.app());
    ASSERT_TRUE(app.app().bind_keys(text_input::key_bindings()));
    ASSERT_TRUE(app.app().bind_keys({{"up", be::Up{}, "BlockEditor"}, {"down", be::Down{}, "BlockEditor"}}));
    open(kDoc);
    app.run_until_parked();
  }
  const be::BlockEditor& table() const { return block(1); }
  const text_input::TextInput& cell(std::size_t r, std::size_t c) const {
    return table().table().table_rows.at(r).at(c).read(app.app());
  }
  // The cell holding the window's focus, if any.
  std::optional<Cell> focused_cell() {
    std::optional<Cell> out;
    win->update([&](EditorApp& e, Window& window, Context<EditorApp>&) {
      out = e.block_editors[1].read(app.app()).focused_table_cell(window);
    });
    return out;
  }
  void focus_cell(std::size_t r, std::size_t c, std::size_t caret) {
    edit(1, [&](be::BlockEditor& e, Context<be::BlockEditor>& cx, Window& window) {
      e.table().table_rows[r][c].update(cx.app(), [&](text_input::TextInput& t, Context<text_input::TextInput>& tc) {
        t.move_to(std::min(caret, t.text.size()), tc);
        t.focus_handle.focus(window);
      });
      e.table().active_cell = Cell{r, c};
    });
  }
  void act(TableAction action, Cell at) {
    edit(1, [&](be::BlockEditor& e, Context<be::BlockEditor>& cx, Window& window) {
      e.table().active_cell = at;
      e.apply_table_action(action, window, cx);
    });
  }
  std::string table_source() const {
    const std::string s = source();
    const auto a = s.find('|'), b = s.rfind('|');
    return s.substr(a, b - a + 1);
  }
};

TEST_F(TableWindow, CellsAreBuiltAndLaidOutOnTheColumnWidths) {
  ASSERT_EQ(table().table().table_rows.size(), 4u);
  EXPECT_EQ(cell(0, 0).placeholder, "Header");
  EXPECT_EQ(cell(1, 0).placeholder, "");
  EXPECT_EQ(cell(1, 1).alignment, text_input::Alignment::Right);
  EXPECT_TRUE(cell(2, 0).table_cell);
  const std::vector<float> widths = table().table_column_widths(app.app());
  ASSERT_EQ(widths.size(), 2u);
  float sum = 0;
  for (float w : widths) sum += w;
  EXPECT_NEAR(sum, table().table_available_width(), 0.01);
  for (std::size_t c = 0; c < 2; ++c)
    EXPECT_FLOAT_EQ(*cell(1, c).fixed_width, be::table_cell_text_width(widths[c], table().zoom()));
  // The drawn cells sit side by side on those widths, header row on top.
  const auto header = win->bounds("table-row#0");
  const auto first = win->bounds("table-row#1");
  ASSERT_TRUE(header && first);
  EXPECT_NEAR(header->bottom(), first->top(), 0.5f);
  // Cell c of a row starts where the widths left of it end.
  const auto name = win->bounds("table-cell#4096"), qty = win->bounds("table-cell#4097");
  ASSERT_TRUE(name && qty);
  EXPECT_NEAR(name->size.width, widths[0], 0.01);
  EXPECT_NEAR(qty->left() - name->left(), widths[0], 0.01);
}

TEST(TableGeometry, PaddingAndTextWidth) {
  struct Case {
    float width, zoom, padding, text_width;
  } cases[] = {
      {20, 1, 5, 10}, {100, 1, 8, 84}, {200, 1, 8, 184}, {200, 2, 16, 168}, {1.5f, 1, 0.375f, 1}, {0, 1, 0, 1}, {-4, 1, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(be::table_cell_padding(c.width, c.zoom), c.padding) << c.width;
    EXPECT_FLOAT_EQ(be::table_cell_text_width(c.width, c.zoom), c.text_width) << c.width;
  }
}

// Rows added, removed or moved change only their own lines (the delimiter
// row and the other rows stay as written); columns and alignments rewrite
// the table.
TEST_F(TableWindow, EachActionLeavesItsMarkdown) {
  struct Case {
    TableAction action;
    Cell at;
    const char* table;  // the table's source afterwards
    Cell focus;
  } cases[] = {
      {TableAction::InsertRowBelow, {1, 0},
       "| Name | Qty |\n|------|----:|\n| pear | 10 |\n|  |  |\n| fig | 9 |\n| kiwi |  |", {2, 0}},
      {TableAction::InsertRowAbove, {0, 1},
       "|  |  |\n|------|----:|\n| Name | Qty |\n| pear | 10 |\n| fig | 9 |\n| kiwi |  |", {0, 1}},
      {TableAction::InsertColumnRight, {2, 0},
       "| Name |  | Qty |\n| --- | :--- | ---: |\n| pear |  | 10 |\n| fig |  | 9 |\n| kiwi |  |  |", {2, 1}},
      {TableAction::InsertColumnLeft, {0, 0},
       "|  | Name | Qty |\n| :--- | --- | ---: |\n|  | pear | 10 |\n|  | fig | 9 |\n|  | kiwi |  |", {0, 0}},
      {TableAction::DeleteRow, {1, 1}, "| Name | Qty |\n|------|----:|\n| fig | 9 |\n| kiwi |  |", {0, 1}},
      {TableAction::DeleteColumn, {2, 1}, "| Name |\n| --- |\n| pear |\n| fig |\n| kiwi |", {2, 0}},
      {TableAction::AlignCenter, {1, 0}, "| Name | Qty |\n| :---: | ---: |\n| pear | 10 |\n| fig | 9 |\n| kiwi |  |", {1, 0}},
      {TableAction::SortAscending, {1, 1}, "| Name | Qty |\n|------|----:|\n| fig | 9 |\n| pear | 10 |\n| kiwi |  |", {2, 1}},
      {TableAction::SortDescending, {3, 1}, "| Name | Qty |\n|------|----:|\n| pear | 10 |\n| fig | 9 |\n| kiwi |  |", {3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    open(kDoc);
    app.run_until_parked();
    act(c.action, c.at);
    EXPECT_EQ(table_source(), c.table);
    EXPECT_EQ(table().table().active_cell, c.focus);
    EXPECT_EQ(focused_cell(), c.focus);
    EXPECT_EQ(source().substr(0, 7), "Above\n\n");
    EXPECT_TRUE(w().markdown_source->parse() == nd::parse_markdown_with_mode(source(), w().parse_mode()));
    // Each action is one undo step back to the original bytes.
    undo();
    EXPECT_EQ(source(), kDoc);
  }
}

TEST_F(TableWindow, RefusedActionsChangeNothing) {
  // (No cell holds the focus first; later a focused cell would be the target.)
  const std::pair<TableAction, Cell> cases[] = {
      {TableAction::InsertRowBelow, {9, 0}},  // outside the table
      {TableAction::DeleteRow, {0, 0}},       // the header row stays
      {TableAction::AlignRight, {1, 1}},      // already right-aligned
  };
  for (const auto& [action, at] : cases) {
    act(action, at);
    EXPECT_EQ(source(), kDoc) << static_cast<int>(action);
  }
  // A one-column table keeps its column.
  open("| a |\n|---|\n| 1 |\n");
  app.run_until_parked();
  edit(0, [&](be::BlockEditor& e, Context<be::BlockEditor>& cx, Window& window) {
    e.table().active_cell = Cell{1, 0};
    EXPECT_FALSE(e.table_action_enabled(TableAction::DeleteColumn, cx.app()));
    e.apply_table_action(TableAction::DeleteColumn, window, cx);
  });
  EXPECT_EQ(source(), "| a |\n|---|\n| 1 |\n");
}

TEST_F(TableWindow, SortStateAndMenuTitle) {
  act(TableAction::SortAscending, {1, 1});
  EXPECT_EQ(table().table_menu_title(app.app()), "Sorted by column 2 \u2191");
  // Typing into the sorted column ends the sort's claim.
  focus_cell(1, 1, 1);
  win->type("5");
  EXPECT_FALSE(table().current_table_sort(app.app()));
  EXPECT_EQ(table().table_menu_title(app.app()), "Column 2 \u00b7 Row 1");
}

TEST_F(TableWindow, TypingInACellIsOneUndoStepSplicedIntoTheSource) {
  focus_cell(2, 0, 3);
  win->type("s");
  // Only the cell's bytes change; the delimiter row stays as written.
  EXPECT_EQ(table_source(), "| Name | Qty |\n|------|----:|\n| pear | 10 |\n| figs | 9 |\n| kiwi |  |");
  // The live text is in the row range before any write-back.
  EXPECT_EQ(table().table_row_range(1, 2, app.app())->rows().at(0).at(0), "figs");
  undo();
  EXPECT_EQ(source(), kDoc);
}

// Structural edits read again only the editors that told of a change: the
// undo step of each holds what was typed before it, in a cell or a block,
// and the window's list stays as the editors hold it.
TEST_F(TableWindow, EditsBeforeAStructuralEditAreInItsUndoStep) {
  const std::vector<std::function<void()>> steps = {
      [&] {
        focus_cell(2, 0, 3);
        win->type("s");
      },
      [&] { emit(2, ev::SplitBlock{2}); },
      [&] { type(0, 5, "!"); },
      [&] {
        focus_cell(1, 1, 2);
        win->type("0");
      },
      [&] { emit(0, ev::InsertParagraphBelow{}); },
      [&] { emit(1, ev::DeleteBlock{}); },
      [&] { type(3, 0, "x"); },
      [&] { emit(3, ev::MergeWithPrevious{}); },
  };
  std::vector<std::string> sources{source()};
  std::vector<std::vector<nd::BlockData>> shown{shown_blocks()};
  for (std::size_t k = 0; k < steps.size(); ++k) {
    steps[k]();
    EXPECT_EQ(w().blocks(), shown_blocks()) << "step " << k;
    sources.push_back(source());
    shown.push_back(shown_blocks());
  }
  EXPECT_EQ(source(), "Above!\n\n| Name | Qty |\n|------|----:|\n| pear | 100 |\n| figs | 9 |\n| kiwi |  |\n\nBexlow\n");
  for (std::size_t k = steps.size(); k-- > 0;) {
    undo();
    EXPECT_EQ(source(), sources[k]) << "undo to " << k;
    EXPECT_EQ(shown_blocks(), shown[k]) << "undo to " << k;
    EXPECT_EQ(w().blocks(), shown_blocks()) << "undo to " << k;
  }
  for (std::size_t k = 1; k <= steps.size(); ++k) {
    redo();
    EXPECT_EQ(source(), sources[k]) << "redo to " << k;
    EXPECT_EQ(w().blocks(), shown_blocks()) << "redo to " << k;
  }
}

// Typing in a cell rewrites only that cell's bytes in its row's line: the
// spacing of the other cells and rows, the delimiter row and the text
// around the table stay as they were, and the kept parse is the parse of
// the new source.
TEST_F(TableWindow, TypingRewritesOnlyTheCellInItsRowLine) {
  const std::string doc =
      "Intro\n"
      "\n"
      "|  Name  | Note |\n"
      "|:-------|------|\n"
      "| pear   | `a\\|b` |\n"
      "|  \u6f22\u5b57 \U0001F600 | x \\| y |\n"
      "|fig|  |\n"
      "\n"
      "Tail\n";
  const auto with_line = [&](std::string_view from, std::string_view to) {
    std::string out = doc;
    out.replace(out.find(from), from.size(), to);
    return out;
  };
  struct Case {
    Cell cell;
    const char* typed;
    std::string source;  // the whole source afterwards
  } cases[] = {
      {{1, 0}, "s", with_line("| pear   |", "| pears   |")},
      {{1, 0}, "|", with_line("| pear   |", "| pear\\|   |")},
      {{1, 1}, "q", with_line("`a\\|b` |", "`a\\|b`q |")},
      {{2, 0}, "z", with_line("\U0001F600 |", "\U0001F600z |")},
      {{2, 1}, "z", with_line("x \\| y |", "x \\| yz |")},
      {{3, 0}, "s", with_line("|fig|  |", "|figs|  |")},
      {{0, 1}, "s", with_line("| Note |", "| Notes |")},
      {{1, 0}, " ", doc},  // a cell is read without its outer spaces
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    open(doc);
    app.run_until_parked();
    ASSERT_EQ(table().table().table_rows.size(), 4u);
    focus_cell(c.cell.first, c.cell.second, std::string::npos);
    win->type(c.typed);
    EXPECT_EQ(source(), c.source);
    const nd::ParsedDocument fresh = nd::parse_markdown_with_mode(source(), w().parse_mode());
    EXPECT_TRUE(w().markdown_source->parse() == fresh);
    // The window's table is what the source reads as (its cells without
    // their outer spaces).
    ASSERT_EQ(fresh.blocks.size(), 3u);
    const nd::BlockType& shown = w().blocks()[1].block_type;
    EXPECT_EQ(shown.headers(), fresh.blocks[1].block_type.headers());
    for (std::size_t r = 0; r < shown.rows().size(); ++r)
      for (std::size_t k = 0; k < shown.rows()[r].size(); ++k)
        EXPECT_EQ(nd::table_source::trimmed(shown.rows()[r][k]), fresh.blocks[1].block_type.rows().at(r).at(k));
    // One undo step back to the original bytes, and redo again.
    undo();
    EXPECT_EQ(source(), doc);
    redo();
    EXPECT_EQ(source(), c.source);
  }
}

// Typing in a cell changes only the bytes typed: the rest of the cell keeps
// how the source writes it (character references, the delimiters of its
// runs, escaped pipes) where the cell's Markdown as the window holds it
// writes them otherwise, and a column padded to even width stays so.
TEST_F(TableWindow, TypingKeepsTheCellsOwnBytes) {
  const std::string doc =
      "Intro\n"
      "\n"
      "| Fish &amp;   | Note         |\n"
      "|--------------|--------------|\n"
      "| 5 &amp; up   | _em_ here    |\n"
      "| __b__ &copy; | x \\# y       |\n"
      "\n"
      "Tail\n";
  const auto with_line = [&](std::string_view from, std::string_view to) {
    std::string out = doc;
    out.replace(out.find(from), from.size(), to);
    return out;
  };
  struct Case {
    Cell cell;
    std::size_t caret;  // in the cell's Markdown as the window holds it
    const char* typed;
    std::string source;  // the whole source afterwards
  } cases[] = {
      {{1, 0}, std::string::npos, "x", with_line("| 5 &amp; up   |", "| 5 &amp; upx  |")},
      {{1, 0}, std::string::npos, "|", with_line("| 5 &amp; up   |", "| 5 &amp; up\\| |")},
      {{1, 1}, std::string::npos, "!", with_line("| _em_ here    |", "| _em_ here!   |")},
      {{1, 1}, 2, "x", with_line("| _em_ here    |", "| _exm_ here   |")},
      // Too wide for its column: one space each side.
      {{2, 0}, std::string::npos, "s", with_line("| __b__ &copy; |", "| __b__ &copy;s |")},
      {{2, 1}, std::string::npos, "z", with_line("| x \\# y       |", "| x \\# yz      |")},
      {{0, 0}, std::string::npos, "s", with_line("| Fish &amp;   |", "| Fish &amp;s  |")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cell.first) + "," + std::to_string(c.cell.second) + " + " + c.typed);
    open(doc);
    app.run_until_parked();
    ASSERT_EQ(table().table().table_rows.size(), 3u);
    focus_cell(c.cell.first, c.cell.second, c.caret);
    win->type(c.typed);
    EXPECT_EQ(source(), c.source);
    const nd::ParsedDocument fresh = nd::parse_markdown_with_mode(source(), w().parse_mode());
    EXPECT_TRUE(w().markdown_source->parse() == fresh);
    ASSERT_EQ(fresh.blocks.size(), 3u);
    EXPECT_EQ(w().blocks()[1].block_type, fresh.blocks[1].block_type);
    undo();
    EXPECT_EQ(source(), doc);
  }
}

// Rows added, removed and sorted move whole lines: every kept line keeps
// its bytes (spacing, escaped pipes, inline code, CJK and emoji).
TEST_F(TableWindow, RowOperationsMoveWholeLines) {
  const std::string h = "|  Name  | Note |", d = "|:-------|------|", r1 = "| pear   | `a\\|b` |",
                    r2 = "|  \u6f22\u5b57 \U0001F600 | x \\| y |", r3 = "|fig|  |", empty = "|  |  |";
  const auto doc_of = [](std::vector<std::string> lines) {
    std::string out = "Intro\n\n";
    for (const std::string& line : lines) out += line + "\n";
    return out + "\nTail\n";
  };
  const std::string doc = doc_of({h, d, r1, r2, r3});
  struct Case {
    TableAction action;
    Cell at;
    std::string source;
  } cases[] = {
      {TableAction::SortAscending, {1, 0}, doc_of({h, d, r3, r1, r2})},
      {TableAction::SortDescending, {1, 0}, doc_of({h, d, r2, r1, r3})},
      {TableAction::InsertRowBelow, {2, 0}, doc_of({h, d, r1, r2, empty, r3})},
      {TableAction::DeleteRow, {2, 1}, doc_of({h, d, r1, r3})},
      {TableAction::InsertRowAbove, {0, 0}, doc_of({empty, d, h, r1, r2, r3})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    open(doc);
    app.run_until_parked();
    act(c.action, c.at);
    EXPECT_EQ(source(), c.source);
    EXPECT_TRUE(w().markdown_source->parse() == nd::parse_markdown_with_mode(source(), w().parse_mode()));
    // Typing right after the operation goes on from the moved lines.
    focus_cell(1, 0, std::string::npos);
    win->type("!");
    const nd::ParsedDocument fresh = nd::parse_markdown_with_mode(source(), w().parse_mode());
    EXPECT_TRUE(w().markdown_source->parse() == fresh);
    EXPECT_EQ(fresh.blocks.at(1).block_type.rows().at(0).at(0), table().block_type.rows().at(0).at(0));
    undo();
    EXPECT_EQ(source(), c.source);
    undo();
    EXPECT_EQ(source(), doc);
  }
}

// A table inside a quote has its lines behind the quote's markers: typing
// in it goes through the splice of the whole block, as before.
TEST_F(TableWindow, TypingInAQuotedTableIsNotTakenByTheRow) {
  const std::string doc = "> | a | b |\n> |---|---|\n> | 1 | 2 |\n";
  open(doc);
  app.run_until_parked();
  std::optional<std::size_t> table_block;
  for (std::size_t i = 0; i < block_count(); ++i)
    if (block(i).block_type.kind == nd::BlockType::Kind::Table) table_block = i;
  if (!table_block) GTEST_SKIP() << "a quoted table is not a table block here";
  edit(*table_block, [&](be::BlockEditor& e, Context<be::BlockEditor>& cx, Window& window) {
    e.table().table_rows[1][1].update(cx.app(), [&](text_input::TextInput& t, Context<text_input::TextInput>& tc) {
      t.move_to(t.text.size(), tc);
      t.focus_handle.focus(window);
    });
  });
  win->type("x");
  // Either refused (the source as it was) or the whole block spliced.
  const std::string after = source();
  EXPECT_TRUE(after == doc || after.find("| 2x |") != std::string::npos) << after;
  EXPECT_TRUE(w().markdown_source->parse() == nd::parse_markdown_with_mode(source(), w().parse_mode()));
}

// A footnote reference typed into a cell of a document with footnotes is
// spliced as the whole table is, not as its row read alone (where it reads as
// text): the window's parse is the fresh one, letter by letter.
TEST_F(TableWindow, AFootnoteReferenceTypedInACellReadsAsTheWholeDocument) {
  const std::string doc = std::string(kDoc) + "\nNoted[^n].\n\n[^n]: The note.\n";
  open(doc);
  app.run_until_parked();
  focus_cell(2, 0, std::string::npos);
  for (const char* key : {"[", "^", "n", "]"}) {
    SCOPED_TRACE(key);
    win->type(key);
    EXPECT_TRUE(w().markdown_source->parse() == nd::parse_markdown_with_mode(source(), w().parse_mode()));
  }
  EXPECT_NE(source().find("[^n]"), source().rfind("[^n]"));
}

// An empty cell (no text, no placeholder) still takes typed text: one that
// was empty in the source and one of a row just inserted.
TEST_F(TableWindow, EmptyCellsTakeTypedText) {
  focus_cell(3, 1, 0);
  win->type("8");
  EXPECT_EQ(table_source(), "| Name | Qty |\n|------|----:|\n| pear | 10 |\n| fig | 9 |\n| kiwi | 8 |");
  focus_cell(1, 1, 0);
  win->keystrokes("ctrl-enter");
  ASSERT_EQ(focused_cell(), Cell(2, 1));
  win->type("7");
  EXPECT_EQ(cell(2, 1).text, "7");
  EXPECT_NE(table_source().find("|  | 7 |"), std::string::npos) << table_source();
}

// Typing reaches the source in a large table too (drawn through the
// viewport, which listens to its rows as it builds them): in rows far from
// the top, before and after the last change (the kept parse stays what a
// fresh read gives), and in a row that a sort moved.
TEST_F(TableWindow, TypingInALargeTableReachesTheSource) {
  std::string doc = "| A | B |\n|---|---|\n";
  for (int r = 0; r < 1000; ++r) doc += "| " + std::to_string(1000 + r) + " | b" + std::to_string(r) + " |\n";
  open(doc);
  app.run_until_parked();
  ASSERT_TRUE(block(0).is_large_table());
  const auto type_at = [&](std::size_t r, std::size_t c, std::string_view text, bool keys = false) {
    edit(0, [&](be::BlockEditor& e, Context<be::BlockEditor>& cx, Window& window) {
      e.table().table_rows[r][c].update(cx.app(), [&](text_input::TextInput& t, Context<text_input::TextInput>& tc) {
        t.move_to(t.text.size(), tc);
        t.focus_handle.focus(window);
      });
      e.table().active_cell = Cell{r, c};
    });
    if (keys)
      win->keystrokes(std::string(text));
    else
      win->type(text);
  };
  // Typed text, or keys; the table may hold a formula while a cell has a "$".
  const struct {
    std::size_t row;
    const char* typed;
    bool keys;
    const char* line;
    bool dollar;
  } typing[] = {
      {150, "z", false, "| 1149 | b149z |\n", false},  {900, "w", false, "| 1899 | b899w |\n", false},
      {900, "v", false, "| 1899 | b899wv |\n", false}, {20, "u", false, "| 1019 | b19u |\n", false},
      {21, "$", false, "| 1020 | b20$ |\n", true},     {22, "$", false, "| 1021 | b21$ |\n", true},
      {21, "backspace", true, "| 1020 | b20 |\n", true}, {21, "t", false, "| 1020 | b20t |\n", true},
      {22, "backspace", true, "| 1021 | b21 |\n", false},
  };
  for (const auto& t : typing) {
    SCOPED_TRACE(t.line);
    type_at(t.row, 1, t.typed, t.keys);
    EXPECT_NE(source().find(t.line), std::string::npos);
    EXPECT_TRUE(w().markdown_source->parse() == nd::parse_markdown_with_mode(source(), w().parse_mode()));
    EXPECT_EQ(block(0).table_may_hold_formulas(), t.dollar);
  }
  edit(0, [&](be::BlockEditor& e, Context<be::BlockEditor>& cx, Window& window) {
    e.table().active_cell = Cell{1, 0};
    e.apply_table_action(TableAction::SortDescending, window, cx);
  });
  // The focused cell's column is sorted: "b999" comes first.
  ASSERT_EQ(block(0).table().table_rows[1][0].read(app.app()).text, "1999");
  type_at(1, 1, "y");
  EXPECT_EQ(source().find("| A | B |\n|---|---|\n| 1999 | b999y |\n"), 0u);
  EXPECT_TRUE(w().markdown_source->parse() == nd::parse_markdown_with_mode(source(), w().parse_mode()));
}

TEST_F(TableWindow, CtrlEnterKeysInACell) {
  struct Case {
    const char* keys;
    const char* header;  // the header row afterwards
    std::size_t rows;
    Cell focus;
  } cases[] = {
      {"ctrl-enter", "| Name | Qty |", 5, {2, 1}},
      {"ctrl-shift-enter", "| Name | Qty |", 5, {1, 1}},
      {"ctrl-alt-enter", "| Name | Qty |  |", 4, {1, 2}},
      {"ctrl-alt-shift-enter", "| Name |  | Qty |", 4, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    open(kDoc);
    app.run_until_parked();
    focus_cell(1, 1, 0);
    win->keystrokes(c.keys);
    EXPECT_EQ(table_source().substr(0, table_source().find('\n')), c.header);
    EXPECT_EQ(table().table().table_rows.size(), c.rows);
    EXPECT_EQ(focused_cell(), c.focus);
  }
  // Plain Enter in the last row adds a paragraph below the table.
  open(kDoc);
  app.run_until_parked();
  focus_cell(3, 0, 0);
  win->keystrokes("enter");
  ASSERT_EQ(block_count(), 4u);
  EXPECT_EQ(block(2).block_data(), nd::BlockData{});
  EXPECT_EQ(w().status_message, kAddedParagraphBelow);
  EXPECT_EQ(table().table().table_rows.size(), 4u);
}

TEST_F(TableWindow, CaretMovesThroughCellsAndBetweenBlocks) {
  // Down from the paragraph above lands in the header row.
  focus_block(0);
  edit(0, [](be::BlockEditor& e, Context<be::BlockEditor>& cx, Window&) { e.set_caret(0, cx); });
  win->keystrokes("down");
  EXPECT_EQ(focused_cell(), (Cell{0, 0}));
  EXPECT_EQ(w().focused_block, 1u);
  struct Step {
    const char* keys;
    std::optional<Cell> cell;
  } steps[] = {
      {"left", Cell{0, 0}},         // nothing left of the first cell
      {"right", Cell{0, 0}},        // caret still inside "Name"
      {"end right", Cell{0, 1}},    // from the end of the text to the next cell
      {"right", Cell{0, 1}},        // nothing right of the last cell
      {"down down down", Cell{3, 1}},
      {"down", std::nullopt},       // out of the table into "Below"
  };
  for (const Step& s : steps) {
    win->keystrokes(s.keys);
    EXPECT_EQ(focused_cell(), s.cell) << s.keys;
  }
  EXPECT_EQ(w().focused_block, 2u);
  // Up from "Below" enters the last row; up through the rows leaves above.
  win->keystrokes("up");
  EXPECT_EQ(focused_cell()->first, 3u);
  win->keystrokes("up up up up");
  EXPECT_EQ(focused_cell(), std::nullopt);
  EXPECT_EQ(w().focused_block, 0u);
  EXPECT_EQ(source(), kDoc);
}

TEST_F(TableWindow, EnteringFromOutsideChoosesTheColumnUnderX) {
  struct Case {
    float x;
    bool moving_up;
    Cell cell;
  } cases[] = {{0, false, {0, 0}}, {1e6f, false, {0, 1}}, {1e6f, true, {3, 1}}, {-5, true, {3, 0}}};
  const float first = table().table_column_widths(app.app())[0];
  for (const Case& c : cases) {
    win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
      table_navigation::move_caret_into_block(e, 1, c.x, c.moving_up, window, cx);
    });
    app.run_until_parked();
    EXPECT_EQ(focused_cell(), c.cell) << c.x;
  }
  win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
    table_navigation::move_caret_into_block(e, 1, first + 1, false, window, cx);
  });
  app.run_until_parked();
  EXPECT_EQ(focused_cell(), (Cell{0, 1}));
  EXPECT_FALSE(w().pending_cell_focus);  // taken once the table was drawn
}

}  // namespace
}  // namespace nuv::editor_app::testing
