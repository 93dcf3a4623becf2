// Page sheets, block rows, the reading scroll and the document area.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <utility>

#include "block_editor/block_editor.h"
#include "editor_app/hooks.h"
#include "editor_app/window_style.h"
#include "editor_app_selection/insertion.h"
#include "editor_app_views/views.h"
#include "editor_modes/window_modes.h"
#include "nuv_document/lib.h"
#include "platform/base/vector_room.h"
#include "platform/ui/memo.h"
#include "platform/ui/slices.h"
#include "text_analysis/text_analysis.h"
#include "theme/kit_theme.h"
#include "zorrit_ui/button.h"

namespace editor_app_views {

namespace {

namespace ea = nuv::editor_app;
namespace be = block_editor;
using K = nd::BlockType::Kind;
using theme::Slot;

constexpr float kSheetGap = 24;
constexpr float kFocusSheetPadding = 52;
constexpr float kGutterOffset = 52;
constexpr float kGutterWidth = 44;
constexpr std::string_view kAddingParagraph = "Adding a paragraph";
constexpr std::string_view kAddedParagraphAtEnd = "Added paragraph at end of document";

std::uint64_t row_number(std::size_t block, std::size_t piece) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t b = block;
  if (b > (kMax - piece) / 1000) return kMax;
  return b * 1000 + piece;
}

// The text a tracked change shows: the text of the first block its Markdown
// reads as ("Divider" for a rule), else the Markdown itself.
std::string change_display_text(const std::string& markdown) {
  const nd::ParsedDocument parsed = nd::parse_markdown_with_mode(markdown, nd::kExtendedMode);
  if (parsed.blocks.empty()) return markdown;
  const nd::BlockData& first = parsed.blocks.front();
  if (first.block_type.kind == K::HorizontalRule) return "Divider";
  return std::string(first.text);
}

// A count on a rounded chip, after an icon when one is given.
ui::Div badge(std::string text, ui::Hsla background, ui::Hsla color, const InterfacePalette& palette,
              const char* icon = nullptr) {
  ui::Div chip = ui::div()
                     .rounded(9)
                     .py(ui::px(2))
                     .px_(ui::px(6))
                     .text_size(palette.text_sizes[2])
                     .font_family(palette.font_family)
                     .bg(background)
                     .text_color(color);
  if (icon)
    chip = std::move(chip).flex_row().items_center().gap(ui::px(2)).child(
        ui::svg(icon).size(ui::px(palette.text_sizes[2])).text_color(color));
  return std::move(chip).child(std::move(text));
}

ui::Div callout(std::string text, ui::Hsla border, const InterfacePalette& palette) {
  return ui::div()
      .rounded(6)
      .border_l(2)
      .border_color(border)
      .bg(palette[Slot::hover])
      .py(ui::px(5))
      .px_(ui::px(8))
      .text_size(palette.text_sizes[3])
      .font_family(palette.font_family)
      .text_color(palette[Slot::text_muted])
      .child(std::move(text));
}

// A zero-size child that reports the row's bounds when the row is painted.
ui::AnyElement bounds_reporter(std::function<void(ui::Bounds)> report) {
  return ui::canvas<int>([report = std::move(report)](ui::Bounds b, ui::Window&, ui::App&) {
           report(b);
           return 0;
         },
                         [](ui::Bounds, int&, ui::Window&, ui::App&) {})
      .absolute()
      .top(ui::px(0))
      .left(ui::px(0))
      .size_full();
}

ui::Listener<ui::MouseDownEvent> add_paragraph_listener(ui::WeakEntity<EditorApp> weak) {
  return [weak](const ui::MouseDownEvent&, ui::Window& window, ui::App& app) {
    (void)weak.update(app, [&](EditorApp& e, ui::Context<EditorApp>& cx) { add_paragraph_at_end(e, window, cx); });
    app.stop_propagation();
  };
}

}  // namespace

namespace render_page_sheet {

// A press on a page outside the text of its blocks (its margins, header and
// footer, the space between two blocks, the space around the pages) is a
// press beside the text of the nearest block, at the height of that block's
// nearest line: the keys typed next go there. A press that something inside
// already took is left to it.
ui::Listener<ui::MouseDownEvent> page_margin_listener(ui::WeakEntity<EditorApp> weak) {
  return [weak](const ui::MouseDownEvent& m, ui::Window& window, ui::App& app) {
    if (app.default_prevented()) return;
    (void)weak.update(app, [&](EditorApp& e, ui::Context<EditorApp>&) {
      const std::optional<std::size_t> target = e.drag_target_block(m.position, app);
      if (!target) return;
      const ea::BlockEditorHandle& editor = e.block_editors[*target];
      const std::optional<ui::Bounds> text = editor.read(app).text_bounds();
      if (!text) return;
      const ui::Point at{m.position.x, std::clamp(m.position.y, text->top(), std::max(text->top(), text->bottom() - 1))};
      editor.update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
        b.select_at_point(at, m.click_count, m.modifiers.shift, window, c);
      });
      // The keys stay with the block, not with the page's enclosing view.
      app.prevent_default();
    });
  };
}

}  // namespace render_page_sheet

namespace {

using render_page_sheet::page_margin_listener;

// The editor that draws a part of a table split over pages: the header and
// body rows [first_row, end_row) of the table's cells, every effect sent to
// the table's own editor.
ui::Entity<be::BlockEditor> table_part_editor(const EditorApp& e, const ea::BlockEditorHandle& table,
                                              const PageSlot& slot, ui::App& app) {
  // The table's cell inputs are made when it is first drawn, also when it
  // is drawn only in parts.
  if (table.read(app).table().table_rows.empty() && table.read(app).block_type.kind == nd::BlockType::Kind::Table)
    table.update(app, [](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) { b.rebuild_table_cells(c); });
  const be::BlockEditor& source = table.read(app);
  be::TableRows rows;
  if (!source.table().table_rows.empty()) {
    rows.push_back(source.table().table_rows.front());
    const std::size_t body = source.table().table_rows.size() - 1;
    for (std::size_t r = std::min<std::size_t>(slot.first_row, body); r < std::min<std::size_t>(slot.end_row, body); ++r)
      rows.push_back(source.table().table_rows[r + 1]);
  }
  std::optional<std::pair<std::size_t, std::size_t>> window;
  if (slot.kind == PageSlot::Kind::ClippedTablePart) window = std::pair{slot.first_line, slot.end_line};

  auto& parts = view_state(app, e.window_id).table_parts;
  const auto key = std::pair{table.entity_id(), slot.piece};
  auto it = parts.find(key);
  if (it == parts.end()) {
    auto part = app.new_entity<be::BlockEditor>([&](ui::Context<be::BlockEditor>& c) {
      return be::BlockEditor::new_with_child_rows(c, source.block_type, source.dark(), source.page_margins(),
                                                  source.base_font_size(), source.font_family(), source.paper_size(),
                                                  be::TableRows{});
    });
    it = parts.emplace(key, std::move(part)).first;
  }
  const ui::WeakEntity<be::BlockEditor> owner = table.downgrade();
  const be::BlockEditor& current = it->second.read(app);
  const bool same = current.table().is_table_fragment && current.table().table_fragment_index == slot.piece &&
                    current.table().table_fragment_row_offset == slot.first_row &&
                    current.table().first_row_line_window == window && current.table().table_rows == rows &&
                    current.block_type == source.block_type && current.zoom() == source.zoom() &&
                    current.base_font_size() == source.base_font_size() &&
                    current.font_family() == source.font_family() &&
                    current.dark() == source.dark() && current.paper_size() == source.paper_size() &&
                    current.page_margins() == source.page_margins() && current.layout_mode == source.layout_mode &&
                    current.read_only == source.read_only && current.table().table_fragment_source &&
                    current.table().table_fragment_source->entity_id() == owner.entity_id();
  // The part is drawn in this frame, from what it takes here: it asks for
  // no other frame.
  if (!same)
    it->second.update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>&) {
      b.table().is_table_fragment = true;
      b.table().table_fragment_index = slot.piece;
      b.table().table_fragment_source = owner;
      b.table().table_fragment_row_offset = slot.first_row;
      b.table().first_row_line_window = window;
      b.table().table_rows = std::move(rows);
      b.block_type = source.block_type;
      b.change_settings([&](be::EditorSettings& s) {
        const be::EditorSettings& from = source.settings();
        s.dark = from.dark;
        s.zoom = from.zoom;
        s.base_font_size = from.base_font_size;
        s.document_style = from.document_style;
        s.font_family = from.font_family;
        s.paper_size = from.paper_size;
        s.page_margins = from.page_margins;
        s.page_text_size = from.page_text_size;
      });
      b.layout_mode = source.layout_mode;
      b.read_only = source.read_only;
      b.table().table_cell_layout.reset();
    });
  return it->second;
}

// The inline styles of the block over bytes [start, end), moved to start at 0.
std::vector<nd::StyleRange> ranges_between(std::span<const nd::StyleRange> ranges, std::size_t start, std::size_t end) {
  std::vector<nd::StyleRange> out;
  for (const nd::StyleRange& r : ranges) {
    const std::size_t a = std::max<std::size_t>(r.range.start, start), b = std::min<std::size_t>(r.range.end, end);
    if (a >= b) continue;
    nd::StyleRange moved = r;
    moved.range = {a - start, b - start};
    out.push_back(std::move(moved));
  }
  return out;
}

// The editor that draws the lines of a code or text block that one page
// shows: a read-only block of those lines (typing there would not reach the
// block), coloured with the spans of the block's own editor, styled as its
// text is.
ui::Entity<be::BlockEditor> code_piece_editor(const EditorApp& e, const ea::BlockEditorHandle& block,
                                              const PageSlot& slot, ui::App& app) {
  const be::BlockEditor& source = block.read(app);
  std::string_view text = slot.text;
  std::size_t end = slot.end;
  if (!text.empty() && text.back() == '\n' && end > slot.start) {
    text.remove_suffix(1);
    --end;
  }
  const bool code = source.block_type.kind == nd::BlockType::Kind::FencedCodeBlock ||
                    source.block_type.kind == nd::BlockType::Kind::CodeBlock;
  std::vector<nd::StyleRange> ranges = code ? std::vector<nd::StyleRange>{} : ranges_between(source.ranges, slot.start, end);
  auto& pieces = view_state(app, e.window_id).code_pieces;
  const auto key = std::pair{block.entity_id(), slot.piece};
  auto it = pieces.find(key);
  if (it == pieces.end()) {
    auto piece = app.new_entity<be::BlockEditor>([&](ui::Context<be::BlockEditor>& c) {
      be::BlockEditor b(c, source.block_type, std::string(text), ranges, source.dark(), source.page_margins(),
                        nd::BlockAlignment::Left, source.base_font_size(), source.font_family(), source.paper_size());
      b.set_style_and_zoom(source.document_style(), source.zoom());
      b.set_highlight_source(be::BlockEditor::HighlightSource{
          block, slot.start, end,
          c.observe(block, [](be::BlockEditor&, const ea::BlockEditorHandle&, ui::Context<be::BlockEditor>& cc) {
            cc.notify();
          })});
      return b;
    });
    it = pieces.emplace(key, std::move(piece)).first;
  }
  const be::BlockEditor& current = it->second.read(app);
  const bool same = current.text == text && current.ranges == ranges && current.block_type == source.block_type &&
                    current.zoom() == source.zoom() &&
                    current.document_style() == source.document_style() && current.dark() == source.dark() &&
                    current.paper_size() == source.paper_size() && current.page_margins() == source.page_margins() &&
                    current.layout_mode == source.layout_mode && current.read_only &&
                    current.highlight_source() && current.highlight_source()->start == slot.start &&
                    current.highlight_source()->end == end;
  // Drawn in this frame, from what it takes here: it asks for no other frame.
  if (!same)
    it->second.update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
      if (b.text != text || b.ranges != ranges) {
        b.text = std::string(text);
        b.ranges = std::move(ranges);
        b.layout_cache.reset();
      }
      b.block_type = source.block_type;
      b.change_settings([&](be::EditorSettings& s) {
        s.dark = source.dark();
        s.paper_size = source.paper_size();
        s.page_margins = source.page_margins();
      });
      b.set_style_and_zoom(source.document_style(), source.zoom());
      b.layout_mode = source.layout_mode;
      if (!b.read_only) b.set_read_only(true, c);
      b.highlight_source()->start = slot.start;
      b.highlight_source()->end = end;
    });
  return it->second;
}

}  // namespace

void add_paragraph_at_end(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  if (!e.ensure_editable(ea::kDocumentEditAction, kAddingParagraph, cx)) return;
  if (!e.block_editors.empty()) {
    const std::size_t last = e.block_editors.size() - 1;
    const nd::BlockData& block = e.blocks().size() > last ? e.blocks()[last] : nd::BlockData{};
    if (block.block_type.kind == K::Paragraph && block.text.empty()) {
      e.focus_block(last, window, cx);
      // The click that asked for it goes on to focus what it landed on;
      // the paragraph takes the focus back once that has happened.
      e.focus_on_next_frame(e.block_editors[last].read(cx.app()).focus_handle, window, cx);
      e.set_status(kAddedParagraphAtEnd, ea::StatusKind::Success);
      cx.notify();
      return;
    }
    e.insert_paragraph_after(last, kAddedParagraphAtEnd, window, cx);
    return;
  }
  e.insert_paragraph_after(0, kAddedParagraphAtEnd, window, cx);
}

// Per-block word counts, counted again only after the content changed.
namespace {

std::size_t words_of_block(const nd::BlockData& b) {
  std::size_t n = text_analysis::count_words(b.text);
  if (b.block_type.kind == K::Table) {
    for (const auto& h : b.block_type.headers()) n += text_analysis::count_words(h);
    for (const auto& row : b.block_type.rows())
      for (const auto& cell : row) n += text_analysis::count_words(cell);
  }
  return n;
}

// An empty list of counts with room for `n` blocks and for those a long
// document gains later: the first block added does not move all of it to a
// larger list.
std::vector<std::size_t> counts_with_room(std::size_t n) {
  std::vector<std::size_t> counts;
  platform::base::reserve_with_room(counts, n);
  return counts;
}

}  // namespace

namespace {

// Brings `counts` (those of blocks [0, counted) at the content revision
// they name, summing to `total`) up to the current revision after edits
// the window named: the blocks that came or went take their place in the
// counts, and those edited are counted again. False when the blocks
// changed otherwise.
bool catch_up(std::pair<std::uint64_t, std::vector<std::size_t>>& counts, std::size_t& total, std::size_t& counted,
              const EditorApp& e) {
  const std::size_t n = e.blocks().size();
  if (counts.first == e.content_revision) return counts.second.size() == n;
  const auto edits = e.blocks_edited_since_content(counts.first);
  if (!edits) return false;
  const auto done = ea::block_edits_done(*edits, counts.second.size(), n);
  if (!done) return false;
  // Counting in slices goes on from the first block the edits reached;
  // the blocks not counted yet move with the others.
  const bool all = counted == counts.second.size();
  if (!all && done->changed && done->from < counted) {
    for (std::size_t i = done->from; i < counted; ++i) total -= std::exchange(counts.second[i], 0);
    counted = done->from;
  }
  ea::splice_block_edits(counts.second, *edits, [&](std::size_t gone) { total -= gone; });
  if (all) counted = n;
  // A block that took another number alone has the words it had.
  auto numbered = done->numbered.begin();
  for (std::size_t i : done->reread) {
    if (i >= counted) break;
    while (numbered != done->numbered.end() && numbered->second <= i) ++numbered;
    if (numbered != done->numbered.end() && numbered->first <= i) continue;
    std::size_t& words = counts.second[i];
    total -= words;
    words = words_of_block(e.blocks()[i]);
    total += words;
  }
  counts.first = e.content_revision;
  return true;
}

// The same for counts of every block.
bool catch_up(std::pair<std::uint64_t, std::vector<std::size_t>>& counts, std::size_t& total, const EditorApp& e) {
  std::size_t counted = counts.second.size();
  return catch_up(counts, total, counted, e);
}

// Counting a document of this many blocks does not hold up a frame.
constexpr std::size_t kWordsCountedBetweenFramesFrom = 2048;

// Counts the words of blocks for a slice; false once all are counted.
bool count_words_slice(EditorApp& e, ui::Context<EditorApp>& cx) {
  ViewState& s = view_state(cx.app(), e.window_id);
  if (!s.word_counting) return false;
  // Counted meanwhile (for a view that counts at once).
  if (s.block_words && catch_up(*s.block_words, s.block_words_total, e)) {
    s.word_counting.reset();
    return false;
  }
  ViewState::WordCounting& w = *s.word_counting;
  const std::vector<nd::BlockData>& blocks = e.blocks();
  if (!catch_up(w.counts, w.total, w.counted, e)) {
    w = ViewState::WordCounting{.counts = {e.content_revision, counts_with_room(blocks.size())}};
    w.counts.second.resize(blocks.size());
  }
  const auto deadline = std::chrono::steady_clock::now() + ui::kSliceBudget;
  while (w.counted < blocks.size()) {
    w.total += w.counts.second[w.counted] = words_of_block(blocks[w.counted]);
    ++w.counted;
    if (w.counted % 64 == 0 && std::chrono::steady_clock::now() >= deadline) return true;
  }
  s.block_words = std::move(w.counts);
  s.block_words_total = w.total;
  s.word_counting.reset();
  cx.notify();
  return false;
}

}  // namespace

const std::vector<std::size_t>& block_word_counts(const EditorApp& e, ui::App& app) {
  ViewState& s = view_state(app, e.window_id);
  // After edits the window named only the blocks they left are counted again.
  if (!s.block_words || !catch_up(*s.block_words, s.block_words_total, e)) {
    std::vector<std::size_t> words = counts_with_room(e.blocks().size());
    std::size_t total = 0;
    for (const nd::BlockData& b : e.blocks()) total += words.emplace_back(words_of_block(b));
    s.block_words = std::pair{e.content_revision, std::move(words)};
    s.block_words_total = total;
  }
  return s.block_words->second;
}

std::size_t document_word_count(const EditorApp& e, ui::App& app) {
  block_word_counts(e, app);
  return view_state(app, e.window_id).block_words_total;
}

std::optional<std::size_t> document_word_count_between_frames(EditorApp& e, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  ViewState& s = view_state(app, e.window_id);
  if ((s.block_words && catch_up(*s.block_words, s.block_words_total, e)) ||
      e.blocks().size() < kWordsCountedBetweenFramesFrom)
    return document_word_count(e, app);
  if (!s.word_counting) s.word_counting = ViewState::WordCounting{};
  if (!s.word_counting_running) {
    s.word_counting_running = true;
    s.word_counting_slices = cx.spawn([](ui::WeakEntity<EditorApp> self, ui::AsyncApp async) -> ui::Task<void> {
      co_await ui::run_in_slices(self, async, count_words_slice);
      (void)self.update(async, [](EditorApp& ed, ui::Context<EditorApp>& c) {
        view_state(c.app(), ed.window_id).word_counting_running = false;
      });
    });
  }
  return std::nullopt;
}

namespace render_page_sheet {

std::string footer_words_text(std::size_t page_words, std::optional<std::size_t> total) {
  std::string text = "Page words: " + std::to_string(page_words);
  if (total) text += " \u00b7 Total words: " + std::to_string(*total);
  return text;
}

std::string footer_page_text(std::string_view footer, std::size_t n, std::size_t m) {
  return std::string(footer) + " | Page " + std::to_string(n) + " of " + std::to_string(m);
}

namespace {

// The button that shows a folded block again (Flow): mark 1 is folded code, 2 a folded section.
ui::AnyElement unfold_button(std::size_t block, std::uint8_t mark, const FrameValues& f, ui::Window& window,
                             ui::App& app) {
  auto weak = f.weak;
  return zorrit_ui::button::Button(ui::ElementId("flow-unfold:" + std::to_string(block)),
                                   mark == 1 ? "Show code" : "Show section", theme::kit_theme(f.palette))
      .on_click([weak, block](ui::Window& w, ui::App& a) {
        (void)weak.update(a, [&](EditorApp& ed, ui::Context<EditorApp>& c) {
          if (auto* h = a.try_global<ea::EditorAppHooks>(); h && h->unfold_block) h->unfold_block(ed, block, w, c);
        });
      })
      .render(window, app);
}

}  // namespace

// Files dragged in from the system. A drop that holds an image goes in as
// an image block at `block` (the block that last held the caret, else the
// last block, when absent); any other drop goes on to the window, which
// opens a dropped Markdown document.
bool holds_image(const std::vector<std::string>& paths) {
  return std::ranges::any_of(paths, [](const std::string& p) { return ea::insertion::image_kind_for_path(p); });
}

std::function<void(const std::vector<std::string>&, ui::Window&, ui::App&)> insert_dropped_images(
    ui::WeakEntity<EditorApp> weak, std::optional<std::size_t> block) {
  return [weak, block](const std::vector<std::string>& paths, ui::Window& window, ui::App& app) {
    (void)weak.update(app, [&](EditorApp& e, ui::Context<EditorApp>& cx) {
      auto* h = app.try_global<ea::EditorAppHooks>();
      if (!h || !h->insert_dropped_images || e.block_editors.empty()) return;
      const std::size_t last = e.block_editors.size() - 1;
      const std::size_t target = std::min(block.value_or(e.focused_block.value_or(last)), last);
      h->insert_dropped_images(e, target, paths, window, cx);
    });
  };
}

// A secondary press on a Flow row opens the reading actions of its block.
ui::Listener<ui::MouseDownEvent> reading_actions_listener(ui::WeakEntity<EditorApp> weak, std::size_t block) {
  return [weak, block](const ui::MouseDownEvent&, ui::Window& window, ui::App& app) {
    (void)weak.update(app, [&](EditorApp& e, ui::Context<EditorApp>& cx) {
      if (auto* h = app.try_global<ea::EditorAppHooks>(); h && h->open_reading_actions_for_block)
        h->open_reading_actions_for_block(e, block, window, cx);
    });
  };
}

namespace {

// Everything a block row shows, read from the window and the block as the
// row is drawn: a page that keeps its rows' elements draws them again only
// when one of these differs.
struct RowInputs {
  bool shown = false;  // false for a slot past the last block
  PageSlot::Kind kind = PageSlot::Kind::WholeBlock;
  std::size_t block = 0, piece = 0;
  // The editor placed in the row: the block's own, or that of its part.
  std::optional<ui::Entity<be::BlockEditor>> placed;
  std::uint8_t fold_mark = 0;  // Flow: 1 folded code, 2 folded section
  bool code = false, heading = false;
  bool reading_column = false;
  float reading_width = 0;
  float spacing_before = 0, spacing_after = 0;
  std::size_t comment_count = 0, change_count = 0;
  std::vector<std::string> comments;
  std::vector<std::pair<nd::RevisionKind, std::string>> changes;

  bool operator==(const RowInputs& o) const {
    const auto id = [](const std::optional<ui::Entity<be::BlockEditor>>& p) {
      return p ? std::optional<ui::EntityId>(p->entity_id()) : std::nullopt;
    };
    return shown == o.shown && kind == o.kind && block == o.block && piece == o.piece && id(placed) == id(o.placed) &&
           fold_mark == o.fold_mark && code == o.code && heading == o.heading &&
           reading_column == o.reading_column && reading_width == o.reading_width &&
           spacing_before == o.spacing_before && spacing_after == o.spacing_after &&
           comment_count == o.comment_count && change_count == o.change_count && comments == o.comments &&
           changes == o.changes;
  }
};

// Brings the block (and the editor of its part) up to what the row shows
// in this frame and reads what the row is drawn from.
RowInputs prepare_block_row(const PageSlot& slot, const EditorApp& e, const FrameValues& f, ui::App& app) {
  RowInputs in;
  if (slot.block >= e.block_editors.size()) return in;
  in.shown = true;
  in.kind = slot.kind;
  in.block = slot.block;
  in.piece = slot.piece;
  auto* hooks = app.try_global<ea::EditorAppHooks>();
  if (hooks && hooks->show_selection_in_block) hooks->show_selection_in_block(e, slot.block, app);
  const ea::BlockEditorHandle& editor = e.block_editors[slot.block];
  const be::BlockEditor& block = editor.read(app);
  if (slot.kind == PageSlot::Kind::WholeBlock && f.mode == 1 && hooks && hooks->flow_fold_mark)
    in.fold_mark = hooks->flow_fold_mark(e, slot.block, app);
  in.code = block.block_type.kind == nd::BlockType::Kind::FencedCodeBlock ||
            block.block_type.kind == nd::BlockType::Kind::CodeBlock;
  in.heading = block.block_type.is_heading();
  // A folded code block is only its placeholder.
  if (in.fold_mark != 0 && in.code) return in;

  // The block lays its text out at the column of the view it is drawn in:
  // in Flow, text, pictures and diagrams stand in the reader's centred
  // column, locked or not, so unlocking does not reflow the page.
  in.reading_column = f.mode == 1 && keeps_reading_width(block.block_type);
  in.reading_width = e.reading_typography.width * e.zoom;
  const float layout_width = in.reading_column ? std::min(f.column_width, in.reading_width) : f.column_width;
  // The block takes this view's appearance as it is drawn (its column, the
  // document style and the view's block scale), so that a view switch
  // reaches the blocks in view at once. It is drawn in this frame from that
  // state: it asks for no other frame.
  const be::PaperSize column{6, layout_width};
  if (!(block.paper_size() == column) || block.zoom() != f.scale || !(block.document_style() == f.style))
    editor.update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>&) {
      b.change_settings([&](be::EditorSettings& s) { s.paper_size = column; });
      b.set_style_and_zoom(f.style, f.scale);
    });

  const be::TextStyle style = block.text_style();
  const bool ends = slot.kind == PageSlot::Kind::WholeBlock || slot.kind == PageSlot::Kind::CodePiece
                        ? slot.last
                        : slot.end_row >= block.block_type.rows().size();
  in.spacing_before = slot.begins_block() ? style.spacing_before : 0;
  in.spacing_after = ends ? style.spacing_after : 0;

  // Review data of the block.
  if (slot.begins_block()) {
    for (const auto& c : e.review_state.comments)
      if (c.block == slot.block) {
        ++in.comment_count;
        if (e.review_state.comments_visible) in.comments.push_back(c.author + ": " + c.text);
      }
    for (const auto& r : e.review_state.revisions)
      if (r.block == slot.block) {
        ++in.change_count;
        if (e.review_state.tracked_changes_visible) in.changes.emplace_back(r.kind, change_display_text(r.text));
      }
  }
  switch (slot.kind) {
    case PageSlot::Kind::WholeBlock:
      in.placed = editor;
      be::keep_placed_view_current(editor, app);
      break;
    case PageSlot::Kind::TablePart:
    case PageSlot::Kind::ClippedTablePart:
      in.placed = table_part_editor(e, editor, slot, app);
      break;
    case PageSlot::Kind::CodePiece:
      in.placed = code_piece_editor(e, editor, slot, app);
      be::keep_placed_view_current(*in.placed, app);
      break;
  }
  return in;
}

// Where the rows drawn record their bounds: the window's lists, shared from
// frame to frame.
struct RowRecords {
  std::shared_ptr<std::vector<std::optional<ui::Bounds>>> preview;  // the Source preview's blocks
  std::shared_ptr<std::vector<PaintedBlock>> painted;               // every view's block rows
  std::shared_ptr<BlockBoundsRecord> canvas;                        // Pages rows of the scrolling canvas
  bool operator==(const RowRecords&) const = default;
};

RowRecords row_records(const EditorApp& e, const FrameValues& f, ui::App& app) {
  ViewState& s = view_state(app, e.window_id);
  RowRecords r;
  if (f.preview) r.preview = s.preview_block_bounds;
  else r.painted = s.painted_rows;
  if (f.mode == 0 && large_document(e, app) && s.canvas) r.canvas = s.canvas->block_bounds;
  return r;
}

ui::AnyElement block_row_element(const RowInputs& in, const RowRecords& records, const FrameValues& f,
                                 ui::Window& window, ui::App& app) {
  if (!in.shown) return ui::div();
  std::optional<ui::AnyElement> unfold;
  if (in.fold_mark != 0) unfold = unfold_button(in.block, in.fold_mark, f, window, app);
  if (unfold && in.code)
    return ui::div()
        .id(ui::ElementId("flow-folded-code", in.block))
        .py(ui::px(8))
        .on_mouse_down(ui::MouseButton::Right, reading_actions_listener(f.weak, in.block))
        .child(std::move(*unfold));

  ui::Div row = ui::div()
                    .id(ui::ElementId("block-scroll-anchor", row_number(in.block, in.piece)))
                    .relative()
                    .flex_col()
                    .rounded(6)
                    .pt(ui::px(in.spacing_before))
                    .pb(ui::px(in.spacing_after));
  if (in.reading_column) row = std::move(row).w_full().max_w(ui::px(in.reading_width)).mx(ui::auto_length());
  else row = std::move(row).w_full();

  ui::Div body = ui::div().relative().w_full();
  if (in.comment_count > 0 || in.change_count > 0) {
    ui::Div gutter = ui::div()
                         .absolute()
                         .left(ui::px(-kGutterOffset))
                         .top(ui::px(0))
                         .w(ui::px(kGutterWidth))
                         .flex_col()
                         .items_end()
                         .gap(ui::px(4))
                         .flex_none();
    // The speech balloon before the count is drawn: the bundled fonts have
    // no glyph for it.
    gutter = std::move(gutter).child(in.comment_count > 0
                                         ? ui::AnyElement(badge(std::to_string(in.comment_count), f.palette[Slot::accent],
                                                                f.palette[Slot::page_bg], f.palette,
                                                                "icons/material/chat_bubble.svg"))
                                         : ui::AnyElement(ui::div()));
    gutter = std::move(gutter).child(in.change_count > 0
                                         ? ui::AnyElement(badge("\u0394" + std::to_string(in.change_count),
                                                                f.palette[Slot::hover], f.palette[Slot::text_muted],
                                                                f.palette))
                                         : ui::AnyElement(ui::div()));
    body = std::move(body).child(std::move(gutter));
  }
  // A text block's elements are kept from frame to frame while nothing it
  // shows changed, so that a key builds and lays out only the block it
  // changed.
  switch (in.kind) {
    case PageSlot::Kind::WholeBlock:
    case PageSlot::Kind::CodePiece:
      body = std::move(body).child(be::placed_block_view(*in.placed, app));
      break;
    case PageSlot::Kind::TablePart:
    case PageSlot::Kind::ClippedTablePart:
      body = std::move(body).child(ui::view(*in.placed));
      break;
  }

  ui::Div content = ui::div().flex_1().flex_col().gap(ui::px(6)).w_full().child(std::move(body));
  for (const auto& c : in.comments) content = std::move(content).child(callout(c, f.palette[Slot::accent], f.palette));
  for (const auto& [kind, text] : in.changes) {
    const ui::Hsla border = kind == nd::RevisionKind::Inserted ? ui::rgb(0x16A34A)
                            : kind == nd::RevisionKind::Deleted ? ui::rgb(0xDC2626)
                                                                 : f.palette[Slot::accent];
    const char* label = kind == nd::RevisionKind::Inserted ? "Inserted"
                        : kind == nd::RevisionKind::Deleted ? "Deleted"
                                                             : "Modified";
    content = std::move(content).child(callout(std::string(label) + ": " + text, border, f.palette));
  }
  row = std::move(row).child(std::move(content));
  if (unfold) row = std::move(row).child(std::move(*unfold));
  if (f.mode == 1 && (in.code || in.heading))
    row = std::move(row).on_mouse_down(ui::MouseButton::Right, reading_actions_listener(f.weak, in.block));
  // The space above and below the block's text, between it and the blocks
  // beside it, is the page's: a press there goes to the nearer block.
  if (!f.preview)
    for (const bool above : {true, false}) {
      const float height = above ? in.spacing_before : in.spacing_after;
      if (height <= 0) continue;
      ui::Div zone = ui::div()
                         .absolute()
                         .left(ui::px(0))
                         .right(ui::px(0))
                         .h(ui::px(height))
                         .cursor(ui::CursorStyle::IBeam)
                         .on_mouse_down(ui::MouseButton::Left, page_margin_listener(f.weak));
      row = std::move(row).child(above ? std::move(zone).top(ui::px(0)) : std::move(zone).bottom(ui::px(0)));
    }
  // A press on the row is its block's, not the page's around it.
  row = std::move(row).on_mouse_down(ui::MouseButton::Left,
                                     [](const ui::MouseDownEvent&, ui::Window&, ui::App& a) { a.stop_propagation(); });
  if (!f.preview) {
    const ui::Hsla over = f.palette[Slot::selected_bg];
    row = std::move(row)
              .drag_over([over](ui::Style& s) { s.background = over; })
              .on_drop_paths(holds_image, insert_dropped_images(f.weak, in.block));
  }

  const std::size_t index = in.block;
  const bool begins = in.piece == 0;
  // Where the row landed: the Source preview of a small document follows its blocks.
  if (records.preview && begins)
    row = std::move(row).child(bounds_reporter([bounds = records.preview, index](ui::Bounds b) {
      if (bounds->size() <= index) bounds->resize(index + 1);
      (*bounds)[index] = b;
    }));
  // Every view records where its block rows landed, for the caret follower.
  if (records.painted && begins)
    row = std::move(row).child(
        bounds_reporter([painted = records.painted, index](ui::Bounds b) { painted->push_back({index, b}); }));
  // Pages rows of the scrolling canvas record the painted blocks.
  if (records.canvas)
    row = std::move(row).child(bounds_reporter([record = records.canvas, index](ui::Bounds b) {
      record->current_frame.push_back(PaintedBlock{index, b});
    }));
  return row;
}

// Of the frame's values, those block rows read: the view, the colours and the window.
bool same_row_look(const FrameValues& a, const FrameValues& b) {
  return a.mode == b.mode && a.preview == b.preview && a.palette == b.palette &&
         a.weak.entity_id() == b.weak.entity_id();
}

// What one block row is drawn from.
struct RowKey {
  RowInputs in;
  RowRecords records;
  std::shared_ptr<const FrameValues> frame;
  bool operator==(const RowKey& o) const {
    return in == o.in && records == o.records && same_row_look(*frame, *o.frame);
  }
};

ui::AnyElement row_element(const RowKey& key, ui::Window& window, ui::App& app) {
  return block_row_element(key.in, key.records, *key.frame, window, app);
}

// What the block rows of a page are drawn from. A page of Pages keeps its
// rows' elements (and their layout) from frame to frame while these stay
// equal: a key on a page draws again only the block it changed, and lays
// out again only that block's row.
struct PageRowsKey {
  std::size_t page = 0;
  std::vector<RowInputs> rows;
  RowRecords records;
  std::shared_ptr<const FrameValues> frame;

  bool operator==(const PageRowsKey& o) const {
    return page == o.page && rows == o.rows && records == o.records && same_row_look(*frame, *o.frame);
  }
};

ui::AnyElement page_rows_element(const PageRowsKey& key, ui::Window& window, ui::App& app) {
  ui::Div content = ui::div().id(ui::ElementId("page-content", key.page)).flex_col().flex_none();
  for (std::size_t k = 0; k < key.rows.size(); ++k)
    content = std::move(content).child(
        ui::memo(window, app, ui::ElementId("page-row", k), RowKey{key.rows[k], key.records, key.frame}, row_element));
  return content;
}

}  // namespace

ui::AnyElement render_block_row(const PageSlot& slot, const EditorApp& e, const FrameValues& f, ui::Window& window,
                                ui::App& app) {
  return block_row_element(prepare_block_row(slot, e, f, app), row_records(e, f, app), f, window, app);
}

ui::AnyElement render_page(const EditorApp& e, std::size_t n, std::span<const PageSlot> slots, std::size_t page_count,
                           std::size_t page_words, std::optional<std::size_t> total,
                           const std::shared_ptr<const FrameValues>& frame, ui::Window& window, ui::App& app) {
  const FrameValues& f = *frame;
  const float k = f.scale;
  const bool pages = f.mode == 0;
  const bool flow = f.mode == 1;
  const InterfacePalette& p = f.palette;

  ui::Div wrapper = ui::div().flex_col().mb(ui::px(f.focus_mode ? 0 : kSheetGap * k));
  if (pages) wrapper = std::move(wrapper).w(ui::px(f.page_width * k)).flex_none();
  else wrapper = std::move(wrapper).w_full().min_h(ui::percent(100));

  const std::string font = be::resolve_font_family(pages ? e.document_font_family : e.reading_typography.font);
  ui::Div sheet = ui::div().id(ui::ElementId("page-sheet", n)).flex_col().bg(p[Slot::page_bg]).font_family(font);
  if (pages) {
    sheet = std::move(sheet)
                .w(ui::px(f.page_width * k))
                .border(1)
                .border_color(f.focus_mode ? p[Slot::page_bg] : p[Slot::border])
                .pl(ui::px(f.margins.first * k))
                .pr(ui::px(f.margins.second * k))
                .on_mouse_down(ui::MouseButton::Left, page_margin_listener(f.weak));
    if (!f.focus_mode) {
      for (const auto& s : p.shadows)
        sheet = std::move(sheet).shadow(ui::BoxShadow{s.color, {s.offset_x, s.offset_y}, s.blur_radius, s.spread_radius});
      sheet = std::move(sheet).h(ui::px(f.page_height * k)).flex_none().py(ui::px(kSheetGap * k));
    } else {
      const float bottom = f.typewriter ? std::max(kFocusSheetPadding * k, f.viewport_height - 24)
                                        : kFocusSheetPadding * k;
      sheet = std::move(sheet).min_h(ui::px(0)).pt(ui::px(kFocusSheetPadding * k)).pb(ui::px(bottom));
    }
  } else {
    sheet = std::move(sheet).w_full().min_h(ui::percent(100)).py(ui::px(f.focus_mode ? 0 : kSheetGap * k));
  }

  auto bar = [&](bool top_border) {
    ui::Div d = ui::div()
                    .flex_row()
                    .flex_none()
                    .items_center()
                    .justify_between()
                    .text_size(10 * k)
                    .line_height(ui::px(12 * k))
                    .whitespace_nowrap()
                    .text_color(p[Slot::text_muted])
                    .border_color(p[Slot::border]);
    if (top_border) return std::move(d).border_t(1).pt(ui::px(6 * k)).mt(ui::px(10 * k));
    return std::move(d).border_b(1).pb(ui::px(6 * k)).mb(ui::px(10 * k));
  };
  if (pages && !f.focus_mode)
    sheet = std::move(sheet).child(
        bar(false).id("page-header").child(f.title).child(e.header_input.read(app).text));
  if (n == 0 && (flow || f.preview))
    if (auto panel = render_canvas::render_front_matter_panel(e, p, f.weak, window, app)) sheet = std::move(sheet).child(std::move(*panel));

  if (pages && !f.focus_mode) {
    PageRowsKey key{.page = n, .rows = {}, .records = row_records(e, f, app), .frame = frame};
    key.rows.reserve(slots.size());
    for (const PageSlot& slot : slots) key.rows.push_back(prepare_block_row(slot, e, f, app));
    sheet = std::move(sheet).child(ui::memo(window, app, ui::ElementId("page-content", n), std::move(key),
                                            page_rows_element));
  } else {
    ui::Div content = ui::div().id(ui::ElementId("page-content", n)).flex_col().flex_none();
    if (!pages) content = std::move(content).w_full();
    if (n == 0 && flow && f.typewriter)
      content = std::move(content).pt(ui::px(std::max(kFocusSheetPadding * k, 0.5f * f.viewport_height) - 24));
    for (const PageSlot& slot : slots) content = std::move(content).child(render_block_row(slot, e, f, window, app));
    sheet = std::move(sheet).child(std::move(content));
  }

  const auto& weak = f.weak;
  if (flow) {
    const float min_height = f.typewriter ? std::max(24.0f, 0.5f * f.viewport_height) : 24.0f;
    sheet = std::move(sheet).child(ui::div()
                                       .id("flow-trailing-space")
                                       .flex_1()
                                       .min_h(ui::px(min_height))
                                       .cursor(ui::CursorStyle::IBeam)
                                       .on_mouse_down(ui::MouseButton::Left, add_paragraph_listener(weak)));
  } else if (!f.focus_mode && n + 1 == page_count) {
    sheet = std::move(sheet).child(ui::div()
                                       .id("last-page-trailing-space")
                                       .flex_1()
                                       .min_h(ui::px(0))
                                       .cursor(ui::CursorStyle::IBeam)
                                       .on_mouse_down(ui::MouseButton::Left, add_paragraph_listener(weak)));
  } else if (!f.focus_mode) {
    sheet = std::move(sheet).child(ui::div().flex_1());
  }
  if (!flow && !f.focus_mode)
    sheet = std::move(sheet).child(bar(true)
                                       .id(ui::ElementId("page-footer", n))
                                       .child(footer_words_text(page_words, total))
                                       .child(footer_page_text(e.footer_input.read(app).text, n + 1, page_count)));
  return std::move(wrapper).child(std::move(sheet));
}

namespace {

// How far inside the area's visible edge a revealed caret comes to rest.
constexpr float kSidewaysCaretMargin = 24;

void reveal_caret_sideways(const EditorApp& e, ui::ScrollHandle area, ui::Window& window, ui::App& app) {
  // Nothing to bring round while the sheet fits or nothing has the keys; the
  // blocks are not looked through then.
  if (area.max_offset().x <= 0 || !window.focused()) return;
  auto focused = [&](std::size_t i) {
    const be::BlockEditor& b = e.block_editors[i].read(app);
    return b.focus_handle.is_focused(window) && b.caret_bounds() ? &b : nullptr;
  };
  ViewState& s = view_state(app, e.window_id);
  std::optional<std::size_t> index;
  for (std::optional<std::size_t> hint : {e.focused_block, std::optional(s.sideways_block)})
    if (!index && hint && *hint < e.block_editors.size() && focused(*hint)) index = hint;
  for (std::size_t i = 0; !index && i < e.block_editors.size(); ++i)
    if (focused(i)) index = i;
  if (index) s.sideways_block = *index;
  std::optional<ViewState::SidewaysCaret> now;
  const be::BlockEditor* block = index ? focused(*index) : nullptr;
  if (block)
    now = ViewState::SidewaysCaret{e.block_editors[*index].entity_id(), block->selection.end, block->text.size()};
  // Only a caret that moved (or a first caret) brings the area round, so a
  // sideways scroll by the user away from a resting caret stays.
  const bool moved = now != s.sideways_caret;
  s.sideways_caret = now;
  if (!moved || !block) return;
  const ui::Bounds view = area.bounds();
  const ui::Bounds& caret = *block->caret_bounds();
  const ui::Point offset = area.offset();
  const float x = sideways_reveal_offset(caret.left(), caret.right(), view.left(), view.right(), offset.x,
                                         area.max_offset().x, kSidewaysCaretMargin);
  if (x == offset.x) return;
  area.set_offset({x, offset.y});
  window.refresh();
}

}  // namespace

ui::AnyElement keep_caret_in_view_sideways(ui::WeakEntity<EditorApp> weak, ui::ScrollHandle area) {
  return ui::canvas<int>([](ui::Bounds, ui::Window&, ui::App&) { return 0; },
                         [weak, area](ui::Bounds, int&, ui::Window& w, ui::App& a) {
                           (void)weak.update(a, [&](EditorApp& ed, ui::Context<EditorApp>&) {
                             reveal_caret_sideways(ed, area, w, a);
                           });
                         })
      .absolute()
      .size(ui::px(0));
}

ui::AnyElement render_reading_scroll(const EditorApp& e, ui::AnyElement content, const FrameValues& f,
                                     std::string id, const ui::ScrollHandle& handle) {
  (void)e;
  ui::Div scroll = ui::div();
  // The Source preview takes no drops and has no caret to follow.
  if (!f.preview)
    scroll = std::move(scroll)
                 .on_drop_paths(holds_image, insert_dropped_images(f.weak, std::nullopt))
                 .on_mouse_down(ui::MouseButton::Left, page_margin_listener(f.weak))
                 .child(caret_reveal::keep_caret_in_view(f.weak));
  return std::move(scroll)
      .id(std::move(id))
      .flex_1()
      .min_h(ui::px(0))
      .w_full()
      .flex_col()
      .overflow_y_scroll()
      .track_scroll(handle)
      .bg(f.palette[Slot::page_bg])
      .py(ui::px(24))
      .px_(ui::px(32))
      .child(std::move(content));
}

ui::AnyElement render_source_preview_split(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  FrameValues f = frame_values(e, window);
  // The document style the blocks are drawn with: built here, where rows are
  // drawn, and not for every reader of the frame's values.
  f.style = ea::window_style(e);
  f.weak = cx.weak_entity();
  const std::string path = e.document_path(app);
  f.title = document_title(path.empty() ? std::nullopt : std::optional<std::string_view>(path));
  ViewState& state = view_state(app, e.window_id);

  if (f.mode == 2 && !f.preview) {
    state.canvas.reset();
    return render_canvas::render_source_pane(e, f.palette, "editor-scroll-container", kSourceCaption, app);
  }
  const bool large = large_document(e, app);
  if (f.mode != 2 && large) return virtual_canvas::render_scroll_canvas(e, f, window, cx);

  ui::AnyElement rendered;
  if (large) {
    rendered = virtual_canvas::render_scroll_canvas(e, f, window, cx);
  } else {
    state.canvas.reset();
    // The page list: Pages outside focus mode paginates; every other view is one page of all blocks.
    std::vector<std::vector<PageSlot>> pages;
    std::vector<std::size_t> page_words;
    // Drawn whole, the pages' items are read through `paged` while they are drawn.
    virtual_canvas::PagedSlots paged;
    if (f.mode == 0 && !f.focus_mode) {
      paged = virtual_canvas::page_slots(e, window, cx);
      pages.reserve(paged.pages->size());
      for (const ea::Page& page : *paged.pages) pages.push_back(page_slots_of(page));
      page_words = *paged.page_words;
    } else {
      std::vector<PageSlot> all;
      all.reserve(e.block_editors.size());
      // Flow leaves out the bodies of folded sections.
      const std::vector<std::size_t>* hidden = nullptr;
      if (auto* hooks = app.try_global<ea::EditorAppHooks>(); f.mode == 1 && hooks && hooks->flow_hidden_blocks)
        hidden = hooks->flow_hidden_blocks(e, app);
      for (std::size_t i = 0; i < e.block_editors.size(); ++i)
        if (!hidden || !std::binary_search(hidden->begin(), hidden->end(), i)) all.push_back(PageSlot{.block = i});
      pages.push_back(std::move(all));
    }
    const bool counts = f.mode != 1 && !f.focus_mode;
    const std::size_t total = counts ? document_word_count(e, app) : 0;
    if (counts && page_words.size() < pages.size()) page_words.resize(pages.size(), pages.size() == 1 ? total : 0);

    ui::Div column = ui::div().flex_col();
    if (f.mode == 0) column = std::move(column).w(ui::px(f.page_width * f.scale)).mx(ui::auto_length()).flex_none();
    else column = std::move(column).w_full().min_h(ui::percent(100));
    if (f.mode == 0 && !f.focus_mode)
      if (auto* hooks = app.try_global<ea::EditorAppHooks>(); hooks && hooks->render_page_ruler)
        column = std::move(column).child(hooks->render_page_ruler(e, window, cx));
    const auto frame = std::make_shared<const FrameValues>(f);
    for (std::size_t n = 0; n < pages.size(); ++n)
      column = std::move(column).child(render_page(e, n, pages[n], pages.size(), n < page_words.size() ? page_words[n] : 0,
                                                   total, frame, window, app));
    if (f.mode == 0) {
      rendered = ui::div()
                     .id("editor-scroll-container")
                     .flex_1()
                     .min_h(ui::px(0))
                     .w_full()
                     .flex_col()
                     .overflow_y_scroll()
                     // A sheet wider than the area (both side panels beside a
                     // narrow window, or a high zoom) scrolls sideways instead
                     // of being cut at the area's edge; one that fits stays centred.
                     .overflow_x_scroll()
                     .track_scroll(e.canvas_scroll_handle)
                     .on_drop_paths(holds_image, insert_dropped_images(f.weak, std::nullopt))
                     .on_mouse_down(ui::MouseButton::Left, page_margin_listener(f.weak))
                     .bg(f.focus_mode ? f.palette[Slot::page_bg] : f.palette[Slot::bg])
                     .py(ui::px(f.focus_mode ? 24 : 32))
                     .px_(ui::px(20))
                     .child(std::move(column))
                     .child(keep_caret_in_view_sideways(f.weak, e.canvas_scroll_handle))
                     .child(caret_reveal::keep_caret_in_view(f.weak));
    } else if (f.mode == 1) {
      return render_reading_scroll(e, std::move(column), f, "editor-scroll-container", e.canvas_scroll_handle);
    } else {
      rendered = render_reading_scroll(e, std::move(column), f, "source-preview-rendered-scroll", e.preview_scroll_handle);
    }
  }
  if (f.mode != 2) return rendered;

  // The Source preview split: source | splitter | rendered document.
  const auto weak = cx.weak_entity();
  // After layout, the preview follows the block at the top of the source view.
  auto sync = ui::canvas<int>([](ui::Bounds, ui::Window&, ui::App&) { return 0; },
                              [weak](ui::Bounds, int&, ui::Window& w, ui::App& a) {
                                (void)weak.update(a, [&](EditorApp& ed, ui::Context<EditorApp>&) {
                                  source_preview::sync_preview_to_source(ed, w, a);
                                });
                              })
                  .absolute()
                  .size(ui::px(0));
  const float ratio = e.source_preview_split_ratio;
  return ui::div()
      .id("source-preview-split")
      .relative()
      .flex_row()
      .flex_1()
      .size_full()
      .min_h(ui::px(0))
      .overflow_hidden()
      .on_mouse_move(cx.listener([](EditorApp& ed, const ui::MouseMoveEvent& ev, ui::Window& w, ui::Context<EditorApp>& c) {
        editor_modes::drag_source_preview_splitter(ed, ev, w, c);
      }))
      .on_mouse_up(ui::MouseButton::Left, cx.listener([](EditorApp& ed, const ui::MouseUpEvent&, ui::Window& w,
                                                          ui::Context<EditorApp>& c) {
        if (!editor_modes::splitter_drag(ed, c.app()).active) return;
        editor_modes::drag_source_preview_splitter(ed, ui::MouseMoveEvent{}, w, c);
        editor_modes::save_view_settings(ed, c);
        c.notify();
      }))
      .on_mouse_up_out(ui::MouseButton::Left, cx.listener([](EditorApp& ed, const ui::MouseUpEvent&, ui::Window& w,
                                                              ui::Context<EditorApp>& c) {
        if (!editor_modes::splitter_drag(ed, c.app()).active) return;
        editor_modes::drag_source_preview_splitter(ed, ui::MouseMoveEvent{}, w, c);
        editor_modes::save_view_settings(ed, c);
        c.notify();
      }))
      .child(std::move(sync))
      .child(ui::div()
                 .id("source-preview-source-pane")
                 .flex_col()
                 .w(ui::relative(ratio))
                 .h_full()
                 .flex_none()
                 .overflow_hidden()
                 .border_r(1)
                 .border_color(f.palette[Slot::border])
                 .child(render_canvas::render_source_pane(e, f.palette, "source-preview-source-scroll",
                                                          kSourcePreviewCaption, app)))
      .child(ui::div()
                 .id("source-preview-splitter")
                 .w(ui::px(7))
                 .h_full()
                 .flex_none()
                 .bg(f.palette[Slot::sidebar_bg])
                 .border_l(1)
                 .border_r(1)
                 .border_color(f.palette[Slot::border])
                 .cursor(ui::CursorStyle::ResizeLeftRight)
                 .on_mouse_down(ui::MouseButton::Left,
                                cx.listener([](EditorApp& ed, const ui::MouseDownEvent& ev, ui::Window&,
                                               ui::Context<EditorApp>& c) {
                                  editor_modes::begin_splitter_drag(ed, ev.position.x, c.app());
                                  c.notify();
                                })))
      .child(ui::div()
                 .id("source-preview-rendered-pane")
                 .flex_col()
                 .w(ui::px(0))
                 .flex_1()
                 .h_full()
                 .overflow_hidden()
                 .child(std::move(rendered)));
}

}  // namespace render_page_sheet

}  // namespace editor_app_views
