// The structural editing of a table: rows and columns inserted and deleted,
// column alignments, sorting by a column, and the actions menu that offers
// them on a right-button press. Every operation writes the cells back into
// the block first, changes the block's table, rebuilds the grid, focuses the
// resulting cell and reports TextChanged (the window splices the table into
// the source as one undo step).
#include <algorithm>

#include "block_editor/block_view.h"
#include "nuv_document/table_sort.h"

namespace block_editor {

using namespace events;
using K = nd::BlockType::Kind;
using theme::Slot;

namespace {

// One entry of the menu: the action, the element id it is drawn under and its visible text.
struct MenuItem {
  TableAction action;
  const char* id;
  const char* label;
};

// Looked up by action through item_of, so the order here has no effect on the drawn menu. An
// action without an entry would be drawn with the first one's id and label, so a new action needs
// its own line.
constexpr MenuItem kItems[] = {
    {TableAction::AlignLeft, "table-align-left", "Left"},
    {TableAction::AlignCenter, "table-align-center", "Center"},
    {TableAction::AlignRight, "table-align-right", "Right"},
    {TableAction::SelectTable, "table-select", "Select table"},
    {TableAction::AddParagraphBelow, "table-add-paragraph", "Add paragraph below"},
    {TableAction::DeleteTable, "table-delete", "Delete table"},
    {TableAction::InsertColumnLeft, "table-column-left", "Column left"},
    {TableAction::InsertColumnRight, "table-column-right", "Column right"},
    {TableAction::InsertRowAbove, "table-row-above", "Row above"},
    {TableAction::InsertRowBelow, "table-row-below", "Row below"},
    {TableAction::DeleteRow, "table-delete-row", "Delete row"},
    {TableAction::DeleteColumn, "table-delete-column", "Delete column"},
    {TableAction::SortAscending, "table-sort-ascending", "Ascending \u2191"},
    {TableAction::SortDescending, "table-sort-descending", "Descending \u2193"},
};

const MenuItem& item_of(TableAction a) {
  for (const MenuItem& m : kItems)
    if (m.action == a) return m;
  return kItems[0];
}

// The menu's items in their drawn order, by rows.
const std::vector<std::vector<TableAction>>& menu_rows() {
  using A = TableAction;
  // Only open_table_menu reads this, to make one focus handle per item. render_table_actions_menu
  // spells out the same rows again and hands the handles out by position, so both lists must keep
  // the same number and order of items.
  static const std::vector<std::vector<A>> rows = {
      {A::SelectTable}, {A::AddParagraphBelow},
      {A::InsertColumnLeft, A::InsertColumnRight}, {A::InsertRowAbove, A::InsertRowBelow},
      {A::AlignLeft, A::AlignCenter, A::AlignRight},
      {A::SortAscending, A::SortDescending},
      {A::DeleteRow, A::DeleteColumn}, {A::DeleteTable},
  };
  return rows;
}

// Decides whether apply_table_action forgets the recorded sort. Aligning a column leaves the row
// order alone, and sorting records a new state itself.
bool is_structural(TableAction a) {
  return a != TableAction::AlignLeft && a != TableAction::AlignCenter && a != TableAction::AlignRight &&
         a != TableAction::SortAscending && a != TableAction::SortDescending;
}

// The alignments resized to n entries (new entries Left).
std::vector<nd::BlockAlignment> alignments_for(const nd::BlockType& t, size_t n) {
  std::vector<nd::BlockAlignment> a = t.alignments();
  // Cuts a longer list as well as padding a shorter one, so callers may index any column below n.
  a.resize(n, nd::BlockAlignment::Left);
  return a;
}

}  // namespace

// ---- State queries ----

std::optional<TableSortState> BlockEditor::current_table_sort(const ui::App& app) const {
  // The recorded sort counts only while the grid still looks as it did right after sorting. It is
  // checked against the live cells here, so typing in the sorted column withdraws it without any
  // explicit reset.
  if (!table().table_sort || table().table_rows.empty()) return std::nullopt;
  const TableSortState& s = *table().table_sort;
  // The grid holds the header plus the body, hence the one extra: three recorded texts need four
  // grid rows.
  if (table().table_rows[0].size() != s.header_count || table().table_rows.size() != s.texts.size() + 1)
    return std::nullopt;
  // Row 0 is the header and takes no part; grid row r is compared with texts[r - 1]. Edits in
  // other columns leave the sort valid.
  for (size_t r = 1; r < table().table_rows.size(); ++r) {
    if (s.column >= table().table_rows[r].size()) return std::nullopt;
    if (table().table_rows[r][s.column].read(app).text != s.texts[r - 1]) return std::nullopt;
  }
  return s;
}

// A sort that still holds takes precedence over the active cell in the title.
std::string BlockEditor::table_menu_title(const ui::App& app) const {
  if (const auto sort = current_table_sort(app))
    return "Sorted by column " + std::to_string(sort->column + 1) + " " + (sort->descending ? "\u2193" : "\u2191");
  if (!table().active_cell) return "Table";
  const auto [r, c] = *table().active_cell;
  if (r == 0) return "Column " + std::to_string(c + 1) + " \u00b7 Header";
  // Columns count from 0 and need the added one, while r already counts body rows from 1 because 0
  // is the header. Cell {2, 0} reads as column 1, row 2.
  return "Column " + std::to_string(c + 1) + " \u00b7 Row " + std::to_string(r);
}

bool BlockEditor::table_action_enabled(TableAction action, const ui::App& app) const {
  (void)app;
  // The cell actions need an editable block and a cell to act on. The menu of an empty table is
  // opened without a cell, which leaves them disabled.
  const bool e = !read_only && table().active_cell.has_value();
  switch (action) {
    case TableAction::SelectTable: return true;
    case TableAction::AddParagraphBelow: case TableAction::DeleteTable: return !read_only;
    case TableAction::DeleteRow:
      // Grid row 0 is the header, which can't be deleted as a row.
      return e && table().active_cell->first != 0;
    case TableAction::DeleteColumn:
      // The last remaining column has to stay; delete_table_column refuses it too.
      return e && !table().table_rows.empty() && table().table_rows[0].size() >= 2;
    case TableAction::SortAscending:
    case TableAction::SortDescending:
      // The count includes the header, so this asks for at least two body rows.
      return e && table().table_rows.size() > 2;
    default: return e;
  }
}

// ---- Operations ----

void BlockEditor::delete_table_row(size_t index, ui::Context<BlockEditor>& cx) {
  if (read_only || block_type.kind != K::Table) return;
  // Text typed in the cells must reach the block before its rows are copied, or the rebuild below
  // would bring back the older text. The index counts body rows, so 0 is the row just below the
  // header.
  sync_table_cells(cx);
  auto rows = block_type.rows();
  if (index >= rows.size()) return;
  table().table_sort.reset();
  // body_from names, for each row of the new body, the old body row it came from. Deleting row 1
  // of three gives {0, 2}.
  TableRowMoves moves;
  for (size_t k = 0; k < rows.size(); ++k)
    if (k != index) moves.body_from.push_back(static_cast<long>(k));
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
  block_type.set_rows(std::move(rows));
  rebuild_table_cells(cx);
  table().typed_table_rows.reset();
  // Set before TextChanged goes out, so that whoever handles the event finds the moves that belong
  // to this change.
  table().table_row_moves = std::move(moves);
  cx.emit(BlockEditorEvent{TextChanged{}});
  cx.notify();
}

void BlockEditor::delete_table_column(size_t index, ui::Context<BlockEditor>& cx) {
  if (read_only || block_type.kind != K::Table) return;
  sync_table_cells(cx);
  auto headers = block_type.headers();
  const size_t n = headers.size();
  // Checked after the sync and before anything is changed, so a refused call leaves the sort state
  // and the columns as they were.
  if (index >= n || n < 2) return;
  table().table_sort.reset();
  headers.erase(headers.begin() + static_cast<std::ptrdiff_t>(index));
  auto alignments = block_type.alignments();
  // The alignment list may be shorter than the header row, as may single body rows. A list with no
  // entry at this index is left as it is.
  if (index < alignments.size()) alignments.erase(alignments.begin() + static_cast<std::ptrdiff_t>(index));
  auto rows = block_type.rows();
  for (auto& row : rows)
    if (index < row.size()) row.erase(row.begin() + static_cast<std::ptrdiff_t>(index));
  block_type.set_headers(std::move(headers));
  block_type.set_alignments(std::move(alignments));
  block_type.set_rows(std::move(rows));
  rebuild_table_cells(cx);
  table().typed_table_rows.reset();
  // Every row changes its content here, so no map of moved rows is left to describe the change.
  table().table_row_moves.reset();
  cx.emit(BlockEditorEvent{TextChanged{}});
  cx.notify();
}

void BlockEditor::reorder_table_body(const std::vector<size_t>& order, ui::Context<BlockEditor>& cx) {
  // The cells keep their inputs: their rows move, and with them everything
  // kept per row (subscription slot, change stamp, measurements).
  const size_t body = order.size();
  // order[k] is the old body index of the row that goes to place k. The grid must hold exactly
  // these rows plus the header, and each index must lie in the body; otherwise the grid is rebuilt
  // from the block. The test doesn't look for repeats, so the caller must pass each index once.
  const bool whole = table().table_rows.size() == body + 1 && table().table_row_slots.size() == body + 1 &&
                     std::all_of(order.begin(), order.end(), [&](size_t k) { return k < body; });
  // The caller has already stored the sorted rows in the block, so a rebuild ends in the same
  // order, only without keeping the inputs.
  if (!whole) {
    rebuild_table_cells(cx);
    return;
  }
  // Called for its effect, before any row moves; the returned value is not used.
  table_stamps();
  // Applies the order to one list that has an entry per grid row. Entry 0, the header, stays
  // first: with order {2, 0, 1}, h a b c becomes h c a b. A list of another length is left
  // untouched and reported as false.
  const auto permute = [&](auto& rows) {
    if (rows.size() != body + 1) return false;
    // The old entries are moved out one by one, which is why an index must not occur twice: its
    // second use would find an emptied entry.
    auto old = std::move(rows);
    rows.clear();
    rows.reserve(body + 1);
    rows.push_back(std::move(old[0]));
    for (size_t k : order) rows.push_back(std::move(old[k + 1]));
    return true;
  };
  permute(table().table_rows);
  permute(table().table_row_slots);
  // Each slot holds the row number of its subscription and has travelled with its row. The number
  // is rewritten in place, so that whatever shares the slot sees the new position. Rows not yet
  // listened to have an empty slot.
  for (size_t r = 0; r < table().table_row_slots.size(); ++r)
    if (table().table_row_slots[r]) *table().table_row_slots[r] = r;
  permute(table().table_row_stamps);
  table().table_rows_shared.reset();
  // If either list has the wrong length the whole cache goes, since one list may already be in the
  // new order while the other is not.
  if (table().column_width_cache &&
      !(permute(table().column_width_cache->stamps) && permute(table().column_width_cache->row_weights)))
    table().column_width_cache.reset();
  if (table().table_viewport_cache) {
    // The offsets follow the row heights in their new order.
    auto& v = *table().table_viewport_cache;
    if (permute(v.stamps) && permute(v.natural_widths) && permute(v.row_lines) && permute(v.text_ids))
      v.offsets.reset();
    else
      table().table_viewport_cache.reset();
  }
  cx.notify();
}

void BlockEditor::apply_table_action(TableAction action, ui::Window& window, ui::Context<BlockEditor>& cx) {
  // The menu closes whatever comes of the action, including when a check below ends it early.
  table().table_menu_open = false;
  cx.notify();
  // Changes no text, so it is handled ahead of the read-only checks.
  if (action == TableAction::SelectTable) {
    focus_handle.focus(window);
    return;
  }
  // These two concern the block as a whole: they only send an event, and need neither an active
  // cell nor a sync.
  if (action == TableAction::AddParagraphBelow || action == TableAction::DeleteTable) {
    if (read_only) return;
    if (action == TableAction::AddParagraphBelow) cx.emit(BlockEditorEvent{InsertParagraphBelow{}});
    else cx.emit(BlockEditorEvent{DeleteBlock{}});
    return;
  }
  if (read_only) return;
  // Whatever the action changes, the window reads the whole table after it.
  struct ReadWhole {
    BlockEditor& editor;
    // Runs on every return from here on, and last of all, after the focus has moved and
    // TextChanged has been emitted.
    ~ReadWhole() { editor.table().typed_table_rows.reset(); }
  } read_whole{*this};
  // Clears the moves of an earlier action. Column and alignment changes set none of their own and
  // would otherwise go out with a stale map.
  table().table_row_moves.reset();
  // A cell that holds the focus wins over the remembered one. While the menu itself has the focus,
  // the cell remembered by open_table_menu is used.
  if (const auto focused = focused_table_cell(window)) table().active_cell = focused;
  if (!table().active_cell) return;
  // Copied, so later changes to active_cell don't affect them. r is a grid row: 0 is the header,
  // and r stands for body row r - 1 otherwise.
  const auto [r, c] = *table().active_cell;
  if (is_structural(action)) table().table_sort.reset();
  sync_table_cells(cx);
  if (block_type.kind != K::Table) return;
  const size_t n = block_type.headers().size();
  // r may equal the number of body rows, because that is the last grid row when the header is
  // counted. The remembered cell can be out of date, so it is checked against the block after the
  // sync.
  if (r > block_type.rows().size() || c >= n) return;

  TableCell result{r, c};
  switch (action) {
    case TableAction::InsertColumnLeft:
    case TableAction::InsertColumnRight: {
      // The index the new column will have. From column 1, left gives 1 and right gives 2.
      const size_t k = action == TableAction::InsertColumnLeft ? c : c + 1;
      auto alignments = alignments_for(block_type, n);
      auto headers = block_type.headers();
      auto rows = block_type.rows();
      for (auto& row : rows) {
        // Brings uneven rows to the header's width first, so that k, which can be as large as n,
        // is a valid place to insert in each row.
        row.resize(n);
        row.insert(row.begin() + static_cast<std::ptrdiff_t>(k), std::string());
      }
      headers.insert(headers.begin() + static_cast<std::ptrdiff_t>(k), std::string());
      alignments.insert(alignments.begin() + static_cast<std::ptrdiff_t>(k), nd::BlockAlignment::Left);
      block_type.set_headers(std::move(headers));
      block_type.set_rows(std::move(rows));
      block_type.set_alignments(std::move(alignments));
      rebuild_table_cells(cx);
      result = {r, k};
      break;
    }
    case TableAction::InsertRowAbove:
    case TableAction::InsertRowBelow: {
      // The grid row the new row will take. From r = 2, above gives 2 and below gives 3, which are
      // body indexes 1 and 2.
      const size_t t = action == TableAction::InsertRowAbove ? r : r + 1;
      auto rows = block_type.rows();
      TableRowMoves moves;
      // Starts as the unchanged order; the new entry is then put in at the same place as the new
      // row, so both lists stay parallel.
      for (size_t k = 0; k < rows.size(); ++k) moves.body_from.push_back(static_cast<long>(k));
      if (t >= 1) {
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(t - 1), std::vector<std::string>(n));
        // With three body rows and t = 2 the map becomes 0, kNewTableRow, 1, 2.
        moves.body_from.insert(moves.body_from.begin() + static_cast<std::ptrdiff_t>(t - 1), kNewTableRow);
      } else {
        // t is 0 only for a row above the header. The old header then becomes the first body row
        // and an empty header of n cells takes its place.
        rows.insert(rows.begin(), block_type.headers());
        block_type.set_headers(std::vector<std::string>(n));
        moves.body_from.insert(moves.body_from.begin(), kHeaderTableRow);
        moves.new_header = true;
      }
      block_type.set_rows(std::move(rows));
      rebuild_table_cells(cx);
      table().table_row_moves = std::move(moves);
      result = {t, c};
      break;
    }
    case TableAction::DeleteRow:
      if (r == 0) return;
      // delete_table_row emits TextChanged itself, so this case returns instead of reaching the
      // shared ending, which would send it a second time.
      delete_table_row(r - 1, cx);
      // The row above the deleted one still exists in any case; for the first body row it is the
      // header.
      focus_table_cell(r - 1, c, window, cx);
      return;
    case TableAction::DeleteColumn:
      if (n < 2) return;
      delete_table_column(c, cx);
      // Moves to the left neighbour. From column 0 it stays at 0, which is now the former second
      // column.
      focus_table_cell(r, c == 0 ? 0 : c - 1, window, cx);
      return;
    case TableAction::SortAscending:
    case TableAction::SortDescending: {
      const bool descending = action == TableAction::SortDescending;
      const auto& rows = block_type.rows();
      const std::vector<size_t> order = nd::table_sort::sorted_row_order(rows, c, descending);
      // Keeps the header count and, below, the sorted column's texts, so that current_table_sort
      // can later tell whether the table still matches.
      TableSortState state{{}, c, n, descending};
      std::vector<std::vector<std::string>> sorted;
      sorted.reserve(order.size());
      for (size_t k = 0; k < order.size(); ++k) {
        const auto& row = rows[order[k]];
        state.texts.push_back(c < row.size() ? row[c] : std::string());
        sorted.push_back(row);
        // The active cell follows its row. With order {2, 0, 1} and r = 3, old body row 2 comes
        // first, so the result is grid row 1. A header cell keeps its place.
        if (r >= 1 && order[k] == r - 1) result = {k + 1, c};
      }
      table().table_sort = std::move(state);
      bool identity = true;
      for (size_t k = 0; k < order.size(); ++k) identity = identity && order[k] == k;
      // Rows already in order leave the block and the grid alone, but the sort is still recorded
      // and TextChanged still sent.
      if (!identity) {
        block_type.set_rows(std::move(sorted));
        reorder_table_body(order, cx);
      }
      table().table_row_moves = TableRowMoves{std::vector<long>(order.begin(), order.end()), false};
      break;
    }
    case TableAction::AlignLeft:
    case TableAction::AlignCenter:
    case TableAction::AlignRight: {
      auto alignments = alignments_for(block_type, n);
      // Converts by number, so the three alignment actions must have the same values as the
      // BlockAlignment entries. The menu's check for the current alignment relies on this as well.
      const auto chosen = static_cast<nd::BlockAlignment>(static_cast<uint8_t>(action));
      // Choosing the alignment already in force sends no TextChanged. A list that was too short or
      // too long is still stored at its corrected length.
      if (alignments[c] == chosen) {
        if (alignments != block_type.alignments()) block_type.set_alignments(std::move(alignments));
        focus_table_cell(r, c, window, cx);
        return;
      }
      alignments[c] = chosen;
      block_type.set_alignments(std::move(alignments));
      // The cells and their texts stay the same, so a new layout is enough and the grid isn't
      // rebuilt.
      relayout_table(cx.app());
      break;
    }
    default:
      return;
  }
  // The actions that delegate or change nothing have returned by now; the others share this
  // ending.
  focus_table_cell(result.first, result.second, window, cx);
  cx.emit(BlockEditorEvent{TextChanged{}});
  cx.notify();
}

// ---- The menu ----

void BlockEditor::open_table_menu(std::optional<TableCell> cell, ui::Point position, size_t fragment,
                                  ui::Window& window, ui::Context<BlockEditor>& cx) {
  // Empty when the press was on a table without cells. It also replaces the cell an earlier press
  // or focus had left here.
  table().active_cell = cell;
  // Names the part of the table that was pressed, so that just that part draws the menu.
  table().table_menu_fragment = fragment;
  table().table_menu_position = position;
  table().table_menu_open = true;
  // The handles are made anew at each opening, one per item in the order of menu_rows.
  table().table_menu_item_focus.clear();
  for (const auto& row : menu_rows())
    for (size_t k = 0; k < row.size(); ++k) table().table_menu_item_focus.push_back(cx.focus_handle().tab_stop(true));
  // The menu takes the focus so that its key handler receives the arrows, tab and escape.
  made_focus(table().table_menu_focus, cx.app()).focus(window);
  cx.notify();
  cx.stop_propagation();
}

ui::AnyElement BlockEditor::render_table_actions_menu(ui::Window& window, ui::Context<BlockEditor>& cx) {
  // A part draws its table's menu, with its table's state, when it was opened there.
  if (table().table_fragment_source) {
    auto owner = table().table_fragment_source->upgrade();
    // The part holds its table's editor weakly; once that is gone there is no menu to draw.
    if (!owner) return ui::div();
    const BlockEditor& o = owner->read(cx.app());
    if (!o.table().table_menu_open || o.table().table_menu_fragment != table().table_fragment_index) return ui::div();
  } else if (!table().table_menu_open || table().table_menu_fragment != table().table_fragment_index) {
    return ui::div();
  }
  // Clicks and keys act on the table's own editor, even when the menu is drawn by a part.
  const ui::WeakEntity<BlockEditor> target =
      table().table_fragment_source ? *table().table_fragment_source : cx.weak_entity();
  // The upgrade isn't tested again, since the check above has already returned if the owner was
  // gone.
  const BlockEditor& state =
      table().table_fragment_source ? table().table_fragment_source->upgrade()->read(cx.app()) : *this;
  const theme::InterfacePalette p = theme::palette_for(dark());
  const float font = p.text_sizes[6], small = p.text_sizes[4];
  const std::optional<TableSortState> sort = state.current_table_sort(cx.app());
  std::optional<nd::BlockAlignment> column_alignment;
  if (state.table().active_cell) {
    // A column beyond the end of the list counts as Left, matching alignments_for.
    const auto& a = state.block_type.alignments();
    column_alignment =
        state.table().active_cell->second < a.size() ? a[state.table().active_cell->second] : nd::BlockAlignment::Left;
  }
  const auto current = [&](TableAction a) {
    switch (a) {
      case TableAction::AlignLeft: case TableAction::AlignCenter: case TableAction::AlignRight:
        return column_alignment && static_cast<uint8_t>(*column_alignment) == static_cast<uint8_t>(a);
      case TableAction::SortAscending: case TableAction::SortDescending:
        // A sort item is marked only when the active cell is in the sorted column and the
        // direction agrees.
        return sort && state.table().active_cell && state.table().active_cell->second == sort->column &&
               sort->descending == (a == TableAction::SortDescending);
      default: return false;
    }
  };
  // Counts the items as they are built and so links each to its handle. It depends on the rows
  // being added in the order of menu_rows.
  size_t focus_index = 0;
  const auto item = [&](TableAction a) {
    const MenuItem& m = item_of(a);
    const bool enabled = state.table_action_enabled(a, cx.app());
    const bool danger = a == TableAction::DeleteRow || a == TableAction::DeleteColumn || a == TableAction::DeleteTable;
    const bool is_current = current(a);
    ui::Div d = ui::div()
                    .id(m.id)
                    .flex_1()
                    .flex()
                    .items_center()
                    .min_h(ui::px(std::max(28.0f, font * 1.4f + 8)))
                    .px_(ui::px(8))
                    .rounded(4)
                    .border(1)
                    .border_color(ui::kTransparent)
                    .font_weight(is_current ? 600 : 400)
                    .text_color(!enabled ? p[Slot::text_muted] : danger ? p[Slot::danger] : p[Slot::text]);
    if (focus_index < state.table().table_menu_item_focus.size())
      d = std::move(d).track_focus(state.table().table_menu_item_focus[focus_index]);
    // Advances for disabled items too, or the items after them would get the wrong handles.
    ++focus_index;
    if (is_current) d = std::move(d).bg(p[Slot::selected_bg]);
    // A disabled item gets no click handler, though it keeps its focus handle.
    if (enabled) {
      const ui::Hsla hover = p[Slot::hover];
      d = std::move(d)
              .cursor(ui::CursorStyle::PointingHand)
              .hover([hover](ui::Style& s) { s.background = hover; })
              .on_click([target, a](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
                target.update(app, [&](BlockEditor& e, ui::Context<BlockEditor>& c) { e.apply_table_action(a, w, c); });
              });
    }
    return std::move(d).child(m.label);
  };
  const auto row = [&](std::vector<TableAction> actions) {
    ui::Div r = ui::div().flex().flex_row().gap(ui::px(4)).w_full();
    for (TableAction a : actions) r = std::move(r).child(item(a));
    return r;
  };
  const auto label = [&](const char* text) {
    return ui::div().h(ui::px(20)).px_(ui::px(8)).flex().items_center().text_size(small).text_color(
        p[Slot::text_muted]).child(text);
  };
  const auto divider = [&] { return ui::div().my(ui::px(4)).h(ui::px(1)).w_full().bg(p[Slot::border]); };
  using A = TableAction;
  // The chained calls run their arguments in written order, which C++17 guarantees and focus_index
  // needs. The height is the window's less 16, but at least 80, and longer content scrolls: a
  // window 600 high allows 584.
  ui::Div panel = ui::div()
                      .id("table-actions-menu")
                      .key_context("TableMenu")
                      .track_focus(state.table().table_menu_focus)
                      .occlude()
                      .w(ui::px(248))
                      .max_h(ui::px(std::max(80.0f, window.viewport_size().height - 16)))
                      .overflow_y_scroll()
                      .py(ui::px(4))
                      .rounded(6)
                      .border(1)
                      .border_color(p[Slot::border])
                      .bg(p[Slot::page_bg])
                      .text_size(font)
                      .line_height(ui::px(font * 1.4f))
                      .font_weight(400)
                      .whitespace_nowrap()
                      .flex()
                      .flex_col()
                      .child(ui::div()
                                 .h(ui::px(24))
                                 .px_(ui::px(8))
                                 .flex()
                                 .items_center()
                                 .text_size(small)
                                 .text_color(p[Slot::text_muted])
                                 .child(state.table_menu_title(cx.app())))
                      .child(row({A::SelectTable}))
                      .child(row({A::AddParagraphBelow}))
                      .child(divider())
                      .child(label("Insert"))
                      .child(row({A::InsertColumnLeft, A::InsertColumnRight}))
                      .child(row({A::InsertRowAbove, A::InsertRowBelow}))
                      .child(divider())
                      .child(label("Column alignment"))
                      .child(row({A::AlignLeft, A::AlignCenter, A::AlignRight}))
                      .child(divider())
                      .child(label("Sort column"))
                      .child(row({A::SortAscending, A::SortDescending}))
                      .child(divider())
                      .child(row({A::DeleteRow, A::DeleteColumn}))
                      .child(row({A::DeleteTable}))
                      .on_key_down([target](const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
                        const std::string& key = k.keystroke.key;
                        // Plain tab is taken here, so a tab that reaches the next branch has shift
                        // held.
                        if ((key == "tab" && !k.keystroke.modifiers.shift) || key == "down" || key == "right") {
                          w.focus_next();
                        } else if (key == "tab" || key == "up" || key == "left") {
                          w.focus_prev();
                        } else if (key == "escape") {
                          // Escape puts the focus back in the cell the menu was opened for, if
                          // there was one.
                          target.update(app, [&](BlockEditor& e, ui::Context<BlockEditor>& c) {
                            e.table().table_menu_open = false;
                            if (e.table().active_cell)
                              e.focus_table_cell(e.table().active_cell->first, e.table().active_cell->second, w, c);
                            c.notify();
                          });
                        } else {
                          // Other keys leave before stop_propagation, so they can still be handled
                          // elsewhere.
                          return;
                        }
                        app.stop_propagation();
                      })
                      .on_mouse_down_out([target](const ui::MouseDownEvent&, ui::Window&, ui::App& app) {
                        // A press outside closes the menu without moving the focus, unlike escape.
                        target.update(app, [](BlockEditor& e, ui::Context<BlockEditor>& c) {
                          e.table().table_menu_open = false;
                          c.notify();
                        });
                      });
  const ui::Point at = state.table().table_menu_position.value_or(ui::Point{0, 0});
  return ui::deferred(ui::anchored().position(at).offset(ui::Point{2, 2}).child(std::move(panel)), 1);
}

}  // namespace block_editor
