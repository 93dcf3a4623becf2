// The table branch of the block view: the bordered grid of cell inputs with
// its header row (or the "Empty Table" placeholder), the cell-level entry
// points of the actions menu, the keys that move between cells, and the
// menu itself. A part of a table shown on a following page draws its rows
// with the cells of its table and sends everything to its table's editor.
#include <algorithm>
#include <cmath>

#include "block_editor/block_view.h"
#include "block_editor/table_viewport.h"

namespace block_editor::view {

namespace {

using C = ui::Context<BlockEditor>;
using W = ui::Window;
using theme::Slot;

ui::Hsla header_background(bool dark) { return ui::rgb(dark ? 0x1E1E2E : 0xF5F5F7); }

// The editor every effect of this view lands on: the table's own editor.
ui::WeakEntity<BlockEditor> display_target(const BlockEditor& e, C& cx) {
  return e.table().table_fragment_source ? *e.table().table_fragment_source : cx.weak_entity();
}

// A handler on the display target.
template <class Ev, class F>
ui::Listener<Ev> on_target(ui::WeakEntity<BlockEditor> target, F f) {
  return [target, f](const Ev& event, W& window, ui::App& app) {
    target.update(app, [&](BlockEditor& e, C& c) { f(e, event, window, c); });
  };
}

ui::Listener<ui::MouseDownEvent> menu_opener(ui::WeakEntity<BlockEditor> target, std::optional<TableCell> cell,
                                             size_t fragment) {
  return on_target<ui::MouseDownEvent>(std::move(target), [cell, fragment](BlockEditor& e, const ui::MouseDownEvent& m,
                                                                           W& w, C& c) {
    e.open_table_menu(cell, m.position, fragment, w, c);
  });
}

template <class A>
ui::Div bind_step(ui::Div root, ui::WeakEntity<BlockEditor> target, int row_step, int column_step) {
  return std::move(root).on_action<A>([target, row_step, column_step](const A&, W& w, ui::App& app) {
    if (!target.update(app, [&](BlockEditor& e, C& c) { e.table_cell_at(row_step, column_step, w, c); }))
      app.propagate();
  });
}

// What the rows of a grid are built from besides the cells (held by the
// viewport, which builds its rows after the render and reads the cells from
// the block editor then).
struct GridSpec {
  std::vector<float> widths;
  float zoom = 1;
  ui::Hsla border;
  bool dark = false;
  ui::WeakEntity<BlockEditor> target;
  size_t fragment_index = 0;
  size_t row_offset = 0;
  std::optional<std::pair<size_t, size_t>> line_window;
  float line_height = 0;
};

// Grid row r (0 the header row); `height` fixes the row's height (viewport
// rows). The styles are set in place: a large table builds a few hundred
// cells a frame.
ui::Div grid_row(const GridSpec& g, const TableRows& rows, size_t r, std::optional<float> height) {
  const float z = g.zoom;
  const bool header = r == 0;
  const bool windowed = r == 1 && g.line_window.has_value();
  ui::Div row = ui::div().id(ui::ElementId("table-row", r));
  {
    ui::Style& s = row.style();
    s.display = ui::Display::Flex;
    s.direction = ui::FlexDirection::Row;
    s.width = ui::percent(100);
    if (height) {
      s.height = ui::px(*height);
      s.grow = 0;
      s.shrink = 0;
    }
    if (header) s.background = header_background(g.dark);
    if ((header && !height) || r + 1 < rows.size()) {
      s.border_widths.bottom = z;
      s.border_color = g.border;
    }
  }
  const auto& cells = rows[r];
  for (size_t c = 0; c < cells.size(); ++c) {
    const float w = c < g.widths.size() ? g.widths[c] : 0;
    const size_t grid_row_index = header ? 0 : g.row_offset + r;
    ui::Div cell = ui::div().id(ui::ElementId("table-cell", r * 4096 + c));
    {
      ui::Style& s = cell.style();
      s.width = ui::px(w);
      s.grow = 0;
      s.shrink = 0;
      s.overflow_x = s.overflow_y = ui::Overflow::Hidden;
      s.padding.left = s.padding.right = ui::px(table_cell_padding(w, z));
      s.padding.top = s.padding.bottom = ui::px((header ? 6 : 4) * z);
      s.display = ui::Display::Flex;
      s.align_items = ui::Align::Start;
      if (c + 1 < g.widths.size()) {
        s.border_widths.right = z;
        s.border_color = g.border;
      }
    }
    cell = std::move(cell).on_mouse_down(
        ui::MouseButton::Right, menu_opener(g.target, TableCell{grid_row_index, c}, height ? 0 : g.fragment_index));
    ui::AnyElement content = ui::view(cells[c]);
    // A viewport row's cell holds the field directly: the field is its
    // column's text width and clips to it.
    if (height) {
      row = std::move(row).child(std::move(cell).child(std::move(content)));
      continue;
    }
    ui::Div inner = ui::div();
    {
      ui::Style& s = inner.style();
      s.width = ui::px(table_cell_text_width(w, z));
      s.overflow_x = s.overflow_y = ui::Overflow::Hidden;
    }
    if (windowed) {
      const auto [first, end] = *g.line_window;
      inner.style().height = ui::px(static_cast<float>(end > first ? end - first : 0) * g.line_height);
      content = ui::div().relative().top(ui::px(-static_cast<float>(first) * g.line_height)).child(std::move(content));
    }
    row = std::move(row).child(std::move(cell).child(std::move(inner).child(std::move(content))));
  }
  return row;
}

}  // namespace

ui::AnyElement table(ui::Div root, BlockEditor& e, const RenderContext& rc, ui::Window& window, C& cx) {
  const theme::InterfacePalette& p = rc.palette;
  const ui::WeakEntity<BlockEditor> target = display_target(e, cx);
  const float z = e.zoom();
  const table_viewport::TableBuildScope build(e);
  const TextStyle style = *e.table().table_build_style;

  root = bind_step<text_input::Left>(std::move(root), target, 0, -1);
  root = bind_step<text_input::Right>(std::move(root), target, 0, 1);
  root = bind_step<text_input::Up>(std::move(root), target, -1, 0);
  root = bind_step<text_input::Down>(std::move(root), target, 1, 0);
  root = std::move(root).capture_key_down(on_target<ui::KeyDownEvent>(
      target, [](BlockEditor& ed, const ui::KeyDownEvent& k, W& w, C& c) { ed.table_cell_enter(k, w, c); }));

  ui::Div frame = ui::div()
                      .flex()
                      .flex_col()
                      .w_full()
                      .overflow_hidden()
                      .border(z)
                      .border_color(p[Slot::border])
                      .rounded(4)
                      .font_family(resolve_font_family(style.font_family))
                      .text_size(style.font_size)
                      .font_weight(style.font_weight)
                      .line_height(ui::px(style.line_height));
  if (style.italic) frame = std::move(frame).italic();

  const bool no_cells = std::all_of(e.table().table_rows.begin(), e.table().table_rows.end(),
                                    [](const auto& row) { return row.empty(); });
  if (no_cells) {
    frame =
        std::move(frame)
            .on_mouse_down(ui::MouseButton::Right, menu_opener(target, std::nullopt, e.table().table_fragment_index))
            .child(ui::div().p(ui::px(8)).italic().text_color(p[Slot::text_muted]).child("Empty Table"));
  } else {
    GridSpec spec{e.table_column_widths(cx.app()),
                  z,
                  p[Slot::border],
                  e.dark(),
                  target,
                  e.table().table_fragment_index,
                  e.table().table_fragment_row_offset,
                  e.table().first_row_line_window,
                  style.line_height};
    e.layout_table(spec.widths, cx.app());
    if (!e.table().is_table_fragment && e.is_large_table()) {
      auto offsets = e.table_row_offsets(spec.widths, cx.app());
      std::optional<size_t> pinned;
      if (e.table().active_cell && e.focused_table_cell(window) == e.table().active_cell)
        pinned = e.table().active_cell->first;
      auto shared = std::make_shared<const GridSpec>(std::move(spec));
      frame = std::move(frame).child(table_viewport::TableViewport(
          std::move(offsets),
          [shared, self = cx.weak_entity()](size_t r, float height, W&, ui::App& app) -> ui::AnyElement {
            const auto editor = self.upgrade();
            if (!editor) return ui::div();
            // Rows already listened to (every row but a newly shown one)
            // skip the update.
            if (const auto& slots = editor->read(app).table().table_row_slots; r < slots.size() && !slots[r])
              editor->update(app, [&](BlockEditor& b, C& c) { subscribe_table_row(b, r, c); });
            const BlockEditor& e = editor->read(app);
            const TableRows& rows = e.table().table_rows;
            if (r >= rows.size()) return ui::div();
            e.lay_out_table_row(r, app);
            return grid_row(*shared, rows, r, height);
          },
          pinned));
    } else {
      // A part of a large table shown on a page: its table's editor listens
      // to the rows the part draws (the table's own viewport may draw none).
      if (e.table().table_fragment_source)
        if (const auto source = e.table().table_fragment_source->upgrade();
            source && source->entity_id() != cx.entity_id()) {
          const auto grid_index = [&](size_t r) { return r == 0 ? 0 : e.table().table_fragment_row_offset + r; };
          // Updated only while a row the part draws is not listened to yet.
          const BlockEditor& s = source->read(cx.app());
          bool unheard = false;
          for (size_t r = 0; !unheard && r < e.table().table_rows.size(); ++r) {
            const size_t g = grid_index(r);
            unheard = g < s.table().table_rows.size() && g < s.table().table_row_slots.size() &&
                      !s.table().table_row_slots[g];
          }
          if (unheard)
            source->update(cx.app(), [&](BlockEditor& b, C& c) {
              for (size_t r = 0; r < e.table().table_rows.size(); ++r) subscribe_table_row(b, grid_index(r), c);
            });
        }
      for (size_t r = 0; r < e.table().table_rows.size(); ++r)
        frame = std::move(frame).child(grid_row(spec, e.table().table_rows, r, std::nullopt));
    }
  }
  (void)window;
  ui::Div wrapper = ui::div().relative().w_full().child(std::move(frame)).child(e.render_table_actions_menu(window, cx));
  return std::move(root).flex_col().child(std::move(wrapper));
}

}  // namespace block_editor::view
