// The source-backed text element: lays the block's text out through the text
// system (cached by what changes the shaping), draws selection, text,
// formulas, composition underline and caret, records the geometry the caret
// operations read, and registers the input-method handler. Also the block's
// minimal view with its listeners.
#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>

#include "block_editor/block_editor.h"
#include "block_editor/block_rules.h"
#include "platform/ui/slices.h"
#include "block_editor/list_indent.h"
#include "spellcheck/spellcheck.h"

namespace block_editor {

namespace {

using Kind = nd::InlineStyle::Kind;
constexpr float kCaretWidth = 2;

std::string placeholder_for(const nd::BlockType& type) {
  using K = nd::BlockType::Kind;
  if (type.is_heading()) return "Heading " + std::to_string(type.heading_level());
  if (type.kind == K::Blockquote) return "Quote";
  if (type.kind == K::FencedCodeBlock || type.kind == K::CodeBlock) return "Type code here...";
  return "\xE2\x80\x8B";  // ZERO WIDTH SPACE: keeps one line height
}

pt::Hsla code_color(uint8_t kind, bool dark, pt::Hsla fallback) {
  if (kind >= static_cast<uint8_t>(highlight::TokenKind::Plain)) return fallback;
  return ui::rgb(*highlight::token_colour(static_cast<highlight::TokenKind>(kind), dark));
}

// The colours of inline styles: the text layout's link and inline code
// colours (what exports and page measurement use), and the accent for a
// footnote reference.
struct InlineColors {
  pt::Hsla link, code_text, code_background, reference;
};

InlineColors inline_colors(bool dark) {
  if (dark) return {ui::rgb(0x93C5FD), ui::rgb(0x8FBCBB), ui::rgb(0x27272A), ui::rgb(0x818CF8)};
  return {ui::rgb(0x2563EB), ui::rgb(0x0F766E), ui::rgb(0xF1F5F9), ui::rgb(0x4F46E5)};
}

// Styled runs covering the display text exactly, cut at every style-range
// end, spelling mark and highlight span.
std::vector<pt::TextRun> style_runs(const LayoutKey& key, size_t n, const std::vector<ByteSpan>& misspellings,
                                    pt::Hsla base_color, const std::string& family,
                                    const std::vector<HighlightSpan>& highlights) {
  std::vector<size_t> cuts = {0, n};
  auto cut = [&](size_t a, size_t b) {
    cuts.push_back(std::min(a, n));
    cuts.push_back(std::min(b, n));
  };
  for (const auto& r : key.display_ranges) cut(r.range.start, r.range.end);
  for (const auto& m : misspellings) cut(m.start, m.end);
  if (is_code_kind(key.block_type))
    for (const auto& h : highlights) cut(h.start, h.end);
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  const InlineColors colors = inline_colors(key.dark);
  const pt::Hsla muted = ui::rgb(key.dark ? 0x94A3B8 : 0x64748B);
  std::vector<pt::TextRun> runs(cuts.size() - 1);
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    pt::TextRun& run = runs[i];
    run.len = cuts[i + 1] - cuts[i];
    run.font = {family, key.style.font_weight, key.style.italic};
    run.color = base_color;
  }
  // Every span applies to the runs it covers whole: those from its first cut
  // up to its end. Spans are applied in their order, so a run sees the same
  // sequence of styles as if it had looked at every span.
  auto each_run_in = [&](size_t start, size_t end, auto&& apply) {
    for (size_t i = std::lower_bound(cuts.begin(), cuts.end(), start) - cuts.begin();
         i + 1 < cuts.size() && cuts[i + 1] <= end; ++i)
      apply(i);
  };
  // Links and code colour a run whatever order their spans come in (a link
  // over code takes the link colour), and a struck run is struck in its
  // final colour. Inline code keeps the block's font: the page measurement
  // lays it out so, and a wider face would wrap lines it did not count.
  struct Marks {
    bool link = false, code = false, strike = false, unchecked = false;  // unchecked: no spelling squiggle
  };
  std::vector<Marks> marks(runs.size());
  for (const auto& r : key.display_ranges)
    each_run_in(r.range.start, r.range.end, [&](size_t i) {
      pt::TextRun& run = runs[i];
      switch (r.style.kind) {
        case Kind::Bold: run.font.weight = 700; break;
        case Kind::Italic: run.font.italic = true; break;
        case Kind::Code: marks[i].code = true; break;
        case Kind::Strikethrough: marks[i].strike = true; break;
        case Kind::Link: case Kind::RichLink: case Kind::CommonMarkAutolink: marks[i].link = true; break;
        case Kind::FootnoteReference:
          run.color = colors.reference;
          marks[i].unchecked = true;
          break;
        case Kind::Math: case Kind::InlineImage: marks[i].unchecked = true; break;
        case Kind::InlineHtml: run.color = muted; break;
        default: break;
      }
    });
  for (size_t i = 0; i < runs.size(); ++i) {
    pt::TextRun& run = runs[i];
    if (marks[i].link) {
      run.color = colors.link;
      run.underline = pt::Underline{colors.link, 1, false};
    } else if (marks[i].code) {
      run.color = colors.code_text;
    }
    if (marks[i].strike) run.strike = pt::Strike{run.color, 1};
  }
  for (const auto& m : misspellings)
    each_run_in(m.start, m.end, [&](size_t i) {
      if (!marks[i].link && !marks[i].code && !marks[i].unchecked)
        runs[i].underline = pt::Underline{ui::rgb(0xEF4444), 1, true};
    });
  if (is_code_kind(key.block_type))
    for (const auto& h : highlights)
      each_run_in(h.start, h.end, [&](size_t i) { runs[i].color = code_color(h.kind, key.dark, runs[i].color); });
  return runs;
}

math_layout::TextAlign formula_align(nd::BlockAlignment a) {
  switch (a) {
    case nd::BlockAlignment::Center: return math_layout::TextAlign::Center;
    case nd::BlockAlignment::Right: return math_layout::TextAlign::Right;
    default: return math_layout::TextAlign::Left;
  }
}

}  // namespace

// ---- Display text ----

namespace {

// The number a footnote reference of `text` shows in place of its label, if any.
std::optional<uint64_t> shown_number(const nd::StyleRange& r, std::string_view text,
                                     const SharedFootnoteNumbers& numbers) {
  if (r.style.kind != Kind::FootnoteReference || r.range.start >= r.range.end || r.range.end > text.size())
    return std::nullopt;
  auto it = numbers.find(r.style.label());
  if (it == numbers.end()) return std::nullopt;
  return it->second;
}

}  // namespace

bool BlockEditor::shows_text_as_is() const {
  if (!emits_offsets_in_display()) return true;
  // The reading presentation also leaves empty ranges out.
  return std::none_of(ranges.begin(), ranges.end(), [&](const nd::StyleRange& r) {
    return r.range.start >= r.range.end || shown_number(r, text, footnote_numbers()).has_value();
  });
}

DisplayText BlockEditor::display_text() const {
  DisplayText d;
  if (shows_text_as_is()) {
    d.text = text;
    d.ranges.assign(ranges.begin(), ranges.end());
    return d;
  }
  // Footnote references whose label has a number show as "[n]".
  struct Ref {
    ByteSpan block;
    std::string shown;
  };
  std::vector<Ref> refs;
  for (const nd::StyleRange& r : ranges)
    if (const std::optional<uint64_t> number = shown_number(r, text, footnote_numbers()))
      refs.push_back({{r.range.start, r.range.end}, "[" + std::to_string(*number) + "]"});
  std::stable_sort(refs.begin(), refs.end(), [](const Ref& a, const Ref& b) { return a.block.start < b.block.start; });
  std::vector<Ref> kept;
  for (Ref& r : refs)
    if (kept.empty() || r.block.start >= kept.back().block.end) kept.push_back(std::move(r));
  // Maps a block offset to its display offset.
  auto map = [&](size_t o) {
    long shift = 0;
    for (const Ref& r : kept) {
      if (o <= r.block.start) break;
      if (o < r.block.end) return static_cast<size_t>(static_cast<long>(r.block.start) + shift);
      shift += static_cast<long>(r.shown.size()) - static_cast<long>(r.block.end - r.block.start);
    }
    return static_cast<size_t>(static_cast<long>(o) + shift);
  };
  size_t at = 0;
  for (const Ref& r : kept) {
    d.text.append(text, at, r.block.start - at);
    const size_t ds = d.text.size();
    d.text += r.shown;
    d.mappings.push_back({r.block, {ds, d.text.size()}});
    at = r.block.end;
  }
  d.text.append(text, at, std::string::npos);
  for (const nd::StyleRange& r : ranges) {
    nd::StyleRange m = r;
    bool replaced = false;
    for (size_t i = 0; i < kept.size(); ++i)
      if (kept[i].block.start == r.range.start && kept[i].block.end == r.range.end) {
        m.range = {d.mappings[i].display.start, d.mappings[i].display.end};
        replaced = true;
      }
    if (!replaced) m.range = {map(r.range.start), map(r.range.end)};
    if (m.range.start < m.range.end) d.ranges.push_back(std::move(m));
  }
  return d;
}

std::optional<float> BlockEditor::wrap_width() const {
  if (layout_mode == 2) return std::nullopt;
  float w = page_width(paper_size());
  if (layout_mode == 0) w -= side_margins(page_margins());
  using K = nd::BlockType::Kind;
  const float indent = list_indent_px(block_type.indent);
  switch (block_type.kind) {
    case K::BulletList: w -= (indent + 28) * zoom(); break;
    case K::OrderedList: w -= (indent + 36) * zoom(); break;
    case K::TaskList: w -= (indent + (block_type.number ? 52 : 28)) * zoom(); break;
    case K::Blockquote: w -= 16; break;
    case K::FencedCodeBlock: case K::CodeBlock: w -= 2 * kCodePanelPadding * zoom(); break;
    default: break;
  }
  return std::max(1.0f, w);
}

void BlockEditor::store_layout_cache(LayoutCache cache, ui::Context<BlockEditor>& cx) {
  // The notes show as the block's tooltip: a change either way redraws it.
  static const std::vector<std::string> kNoNotes;
  const bool notes_changed = (layout_cache ? layout_cache->notes : kNoNotes) != cache.notes;
  layout_cache = std::move(cache);
  if (notes_changed) cx.notify();
}

void BlockEditor::store_layout(std::vector<pt::Line> lines, ui::Bounds bounds, bool focused) {
  PaintedGeometry& g = painted();
  g.laid_out_lines = std::move(lines);
  g.text_bounds = bounds;
  g.selection_start_mark.reset();
  if (!focused || selection.empty() || text.empty()) return;
  const float lh = line_height();
  const float font_size = text_style().font_size;
  const auto p = caret_position(selection.start);
  g.selection_start_mark =
      ui::Bounds{{bounds.left(), bounds.top() + (p ? p->y : 0) + (lh - font_size) / 2}, {2, font_size}};
}

std::vector<ui::Bounds> BlockEditor::selection_quads(const std::vector<pt::Line>& lines, ui::Bounds bounds) const {
  std::vector<ui::Bounds> out;
  if (selection.empty() || text.empty()) return out;
  const float lh = line_height();
  float top = bounds.top();
  size_t start = 0;
  for (const pt::Line& line : lines) {
    const size_t len = line->len;
    const size_t a = std::clamp(selection.start, start, start + len) - start;
    const size_t b = std::clamp(selection.end, start, start + len) - start;
    if (a < b)
      for (const pt::Rect& r : geometry_of(*line, start, bounds.size.width).selection_rects(a, b))
        out.push_back({{bounds.left() + r.x, top + r.y}, {r.width, r.height}});
    top += static_cast<float>(line->row_count()) * lh;
    start += line->extent();
  }
  return out;
}

namespace {

// A new layout for `key`, the key of the current state.
LayoutCache build_layout(const BlockEditor& e, LayoutKey wanted, const SpellingService* spelling, ui::Window& window) {
  LayoutCache c;
  c.key = std::move(wanted);
  const LayoutKey& key = c.key;
  const std::string_view shown = laid_out_text(c, e.text);
  const TextStyle& style = key.style;
  const std::string family = resolve_font_family(style.font_family);
  const pt::Hsla base = key.placeholder ? (e.dark() ? ui::rgba(0xFFFFFF33) : ui::rgba(0x0000004D)) : e.text_color();
  std::vector<pt::TextRun> runs;
  if (key.placeholder) {
    pt::TextRun run;
    run.len = shown.size();
    run.font = {family, style.font_weight, style.italic};
    run.color = base;
    runs.push_back(run);
  } else {
    // Code is never spell-checked; with a checker installed its marks are
    // asked for here, once per change of the key.
    std::vector<ByteSpan> marks = key.misspellings;
    if (spelling && spelling->check_text && !is_code_kind(key.block_type)) marks = spelling->check_text(shown);
    runs = style_runs(key, shown.size(), marks, base, family, e.highlight_spans());
  }
  c.line_height = style.line_height;
  if (lays_out_by_pieces(key, shown)) {
    // A very long line: shaped a piece at a time, as it comes into view.
    start_piece_layout(c, shown, std::move(runs), style.first_line_indent);
    return c;
  }
  const std::span<const nd::StyleRange> math_ranges =
      key.placeholder ? std::span<const nd::StyleRange>() : std::span<const nd::StyleRange>(key.display_ranges);
  auto laid = math_layout::layout_runs_with_math(shown, math_ranges, style.font_size, style.line_height, runs,
                                                 key.wrap_width, style.first_line_indent, key.dark, window);
  c.line_height = style.line_height;
  if (laid) {
    c.lines = std::move(laid->lines);
    c.line_height = std::max(laid->line_height(), style.line_height);
    for (const auto& box : laid->formulas.boxes) c.atomic_ranges.push_back({box.start, box.end, box.display});
    c.notes = laid->formulas.messages;
    if (!laid->formulas.boxes.empty()) c.formulas = std::move(laid->formulas);
  } else if (auto plain = window.app().text_system().shape(shown, style.font_size, runs, key.wrap_width)) {
    // The text system refused the styled runs: show the text plainly rather than nothing.
    c.lines = std::move(*plain);
  }
  size_t rows = 0;
  float widest = 0;
  for (const pt::Line& l : c.lines) {
    rows += l->row_count();
    widest = std::max(widest, l->width);
  }
  c.height = c.line_height * static_cast<float>(std::max<size_t>(rows, 1));
  c.width = widest > 0 ? std::max(widest, key.wrap_width.value_or(0)) : std::max(200.0f, key.wrap_width.value_or(0));
  return c;
}

// The key of the current state but its display text and ranges; the
// spelling answer is asked for `shown`, the text that will be shown.
LayoutKey key_besides_text(const BlockEditor& e, const SpellingService* spelling, std::string_view shown,
                           bool placeholder) {
  LayoutKey key;
  key.placeholder = placeholder;
  key.style = e.text_style();
  key.block_type = e.block_type;
  key.dark = e.dark();
  key.wrap_width = e.wrap_width();
  if (spelling) {
    key.spelling_id = spelling->cached_result_id(shown);
  } else {
    if (const SpellingPart* marks = e.spelling_if_any()) {
      if (!is_code_kind(e.block_type) && !key.placeholder) key.misspellings = marks->misspellings;
      key.spelling_id = marks->spelling_id;
    }
  }
  key.highlight_revision = e.highlight_revision();
  return key;
}

// The key of the current state. A text shown as it is that is laid out by
// pieces stays with the block (text_in_block): a long text is not copied.
LayoutKey current_key(const BlockEditor& e, const SpellingService* spelling) {
  if (e.text.empty()) {
    std::string shown = placeholder_for(e.block_type);
    LayoutKey key = key_besides_text(e, spelling, shown, true);
    key.display_text = std::move(shown);
    return key;
  }
  if (e.shows_text_as_is()) {
    LayoutKey key = key_besides_text(e, spelling, e.text, false);
    key.display_ranges.assign(e.ranges.begin(), e.ranges.end());
    if (lays_out_by_pieces(key, e.text)) key.text_in_block = true;
    else key.display_text = e.text;
    return key;
  }
  DisplayText d = e.display_text();
  LayoutKey key = key_besides_text(e, spelling, d.text, false);
  key.display_text = std::move(d.text);
  key.display_ranges = std::move(d.ranges);
  return key;
}

// Whether the layout `c` was made for the current state, told without
// copying a text shown as it is (a long text would be copied on every frame).
bool is_current_layout(const BlockEditor& e, const SpellingService* spelling, LayoutCache& c) {
  LayoutKey& held = c.key;
  if (e.text.empty() || !e.shows_text_as_is()) return held == current_key(e, spelling);
  if (held.display_ranges != e.ranges) return false;
  if (!layout_holds_text(c, e.text)) return false;
  // The texts are the same: the rest is compared with the held key's texts
  // set aside (the same text and ranges are laid out the same way).
  LayoutKey rest = key_besides_text(e, spelling, e.text, false);
  rest.text_in_block = held.text_in_block;
  std::string text = std::move(held.display_text);
  std::vector<nd::StyleRange> ranges = std::move(held.display_ranges);
  held.display_text.clear();
  held.display_ranges.clear();
  const bool same = rest == held;
  held.display_text = std::move(text);
  held.display_ranges = std::move(ranges);
  return same;
}

// The block editors of each window that hold a text layout, in the order
// they were laid out, with the window's frame each last asked for its
// layout and the bytes of text it holds shaped. Past kHeldLayouts layouts or
// kHeldLayoutBytes bytes, the oldest that were not drawn in the last two
// frames let their layouts go (they are laid out again when they show), so
// that going through a long document keeps layouts only of about a few
// screens of blocks. The focused block keeps its layout: the caret moves by it.
struct HeldLayouts {
  struct Held {
    ui::WeakEntity<BlockEditor> editor;
    std::uint64_t frame = 0;
    std::size_t bytes = 0;
  };
  struct OfWindow {
    std::unordered_map<ui::EntityId, Held> held;
    std::deque<ui::EntityId> order;
    std::size_t bytes = 0;
    bool over() const { return order.size() > kHeldLayouts || bytes > kHeldLayoutBytes; }
  };
  static constexpr std::size_t kHeldLayouts = 128;
  static constexpr std::size_t kHeldLayoutBytes = 256 * 1024;
  std::unordered_map<ui::WindowId, OfWindow> windows;
};
// At most this many are looked at per layout, so that a frame pays little.
constexpr std::size_t kReleaseSteps = 4;

// The bytes of text a layout holds shaped: its text, or the shaped pieces of
// a text laid out by pieces.
std::size_t shaped_bytes(const LayoutCache& c, std::string_view block_text) {
  if (!c.by_pieces) return laid_out_text(c, block_text).size();
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < c.by_pieces->pieces.size() && i < c.lines.size(); ++i)
    if (c.lines[i]->layout) bytes += c.by_pieces->pieces[i].end - c.by_pieces->pieces[i].start;
  return bytes;
}

HeldLayouts& held_layouts(ui::App& app) {
  // Kept beside the app rather than as its global, whose first setting
  // would redraw every window.
  thread_local std::unordered_map<const ui::App*, HeldLayouts> of_app;
  return of_app[&app];
}

void note_layout(const ui::Entity<BlockEditor>& editor, std::size_t bytes, ui::Window& window, ui::App& app) {
  HeldLayouts::OfWindow& h = held_layouts(app).windows[window.id()];
  const std::uint64_t frame = window.frame_count();
  auto [at, added] = h.held.try_emplace(editor.entity_id(), HeldLayouts::Held{editor.downgrade(), frame, 0});
  at->second.frame = frame;
  h.bytes = h.bytes - at->second.bytes + bytes;
  at->second.bytes = bytes;
  if (added) h.order.push_back(editor.entity_id());
  else if (!at->second.editor.is_alive()) at->second.editor = editor.downgrade();  // the id was a gone editor's
  for (std::size_t step = 0; step < kReleaseSteps && h.over(); ++step) {
    const ui::EntityId id = h.order.front();
    h.order.pop_front();
    auto found = h.held.find(id);
    if (found == h.held.end()) continue;
    auto strong = found->second.editor.upgrade();
    const bool recent = found->second.frame + 2 > frame;
    if (strong && (recent || strong->read(app).focus_handle.is_focused(window))) {
      h.order.push_back(id);
      continue;
    }
    h.bytes -= found->second.bytes;
    h.held.erase(found);
    if (strong)
      strong->update(app, [](BlockEditor& e, ui::Context<BlockEditor>&) {
        e.layout_cache = std::nullopt;
        e.drop_laid_out_lines();
      });
  }
}

// Pieces of a long text this far beyond the shown rows are shaped ahead, so
// that scrolling finds them ready.
float piece_margin(ui::Window& window) { return std::max(200.0f, window.viewport_size().height); }

// Shapes the pieces around the rows shown by the last paint (the top of the
// text before any) and around the selection, and has the others measured
// between frames.
void lay_out_shown_pieces(BlockEditor& e, ui::Window& window, ui::Context<BlockEditor>& cx) {
  LayoutCache& c = *e.layout_cache;
  const float margin = piece_margin(window);
  const auto shown = c.by_pieces->shown.value_or(std::pair{0.0f, window.viewport_size().height});
  const std::string_view text = laid_out_text(c, e.text);
  const size_t offsets[] = {std::min(e.selection.start, text.size()), std::min(e.selection.end, text.size())};
  lay_out_pieces_near(c, text, shown.first - margin, shown.second + margin, offsets, cx.app().text_system());
  c.by_pieces->laid_for = shown;
  if (!has_unmeasured_pieces(c) || c.by_pieces->measuring) return;
  c.by_pieces->measuring = true;
  e.set_piece_measuring(cx.spawn([](ui::WeakEntity<BlockEditor> self, ui::AsyncApp async) -> ui::Task<void> {
    co_await ui::run_in_slices(self, async, [](BlockEditor& e, ui::Context<BlockEditor>& c) {
      if (!e.layout_cache || !has_unmeasured_pieces(*e.layout_cache)) return false;
      const bool left = measure_pieces(*e.layout_cache, laid_out_text(*e.layout_cache, e.text), ui::kSliceBudget,
                                       c.app().text_system());
      c.notify();
      return left;
    });
    (void)self.update(async, [](BlockEditor& e, ui::Context<BlockEditor>&) {
      if (e.layout_cache && e.layout_cache->by_pieces) e.layout_cache->by_pieces->measuring = false;
    });
  }));
}

// Records which rows of the text the window shows; a shown piece that is not
// shaped yet asks for another frame.
void note_shown_rows(LayoutCache& c, const std::vector<pt::Line>& lines, ui::Bounds bounds, ui::Window& window) {
  const ui::Bounds mask = window.content_mask();
  const float top = std::max(mask.top(), bounds.top()) - bounds.top();
  const float bottom = std::min(mask.bottom(), bounds.bottom()) - bounds.top();
  std::pair<float, float> shown = bottom > top ? std::pair{top, bottom} : std::pair{-1.0f, -1.0f};
  c.by_pieces->shown = shown;
  // Laid out for these rows already: a piece left unshaped stays so.
  if (c.by_pieces->laid_for == shown) return;
  float y = 0;
  for (const pt::Line& line : lines) {
    const float h = static_cast<float>(line->row_count()) * c.line_height;
    if (y + h > shown.first && y < shown.second && !line->layout) {
      window.refresh();
      return;
    }
    if (y >= shown.second) return;
    y += h;
  }
}

// The spelling checker a block's layout asks, if any: none is asked about
// a text it does not check, so that it is not asked on every frame.
const SpellingService* layout_spelling(const BlockEditor& e, ui::App& app) {
  const SpellingService* spelling = app.try_global<SpellingService>();
  if (!spelling || !spelling->cached_result_id || e.text.size() > spellcheck::kMaxCheckedBytes) return nullptr;
  return spelling;
}

// A block drawn again from the layout it kept: its layout is held as one
// drawn in this frame.
void note_drawn(const ui::Entity<BlockEditor>& editor, ui::Window& window, ui::App& app) {
  HeldLayouts::OfWindow& h = held_layouts(app).windows[window.id()];
  if (auto at = h.held.find(editor.entity_id()); at != h.held.end()) at->second.frame = window.frame_count();
}

class SourceBackedText final : public ui::Element {
 public:
  explicit SourceBackedText(ui::Entity<BlockEditor> editor) : editor_(std::move(editor)) {}

  ui::LayoutId request_layout(ui::Window& window, ui::App& app) override {
    float width = 0, height = 0;
    uint8_t mode = 0;
    std::size_t bytes = 0;
    editor_.update(app, [&](BlockEditor& e, ui::Context<BlockEditor>& cx) {
      const SpellingService* spelling = layout_spelling(e, app);
      if (!e.layout_cache || !is_current_layout(e, spelling, *e.layout_cache)) {
        LayoutCache fresh = build_layout(e, current_key(e, spelling), spelling, window);
        if (fresh.by_pieces && e.layout_cache && e.layout_cache->by_pieces) {
          reuse_pieces(fresh, *e.layout_cache);
          fresh.by_pieces->shown = e.layout_cache->by_pieces->shown;
        }
        e.store_layout_cache(std::move(fresh), cx);
      }
      if (e.layout_cache->by_pieces) lay_out_shown_pieces(e, window, cx);
      lines_ = e.layout_cache->lines;
      width = e.layout_cache->width;
      height = e.layout_cache->height;
      mode = e.layout_mode;
      bytes = shaped_bytes(*e.layout_cache, e.text);
    });
    note_layout(editor_, bytes, window, app);
    ui::Style style;
    style.width = mode == 0 ? ui::px(width) : ui::percent(100);
    style.height = ui::px(height);
    return window.request_layout(style, {});
  }

  void prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app) override {
    note_drawn(editor_, window, app);
    editor_.update(app, [&](BlockEditor& e, ui::Context<BlockEditor>&) {
      focused_ = e.focus_handle.is_focused(window);
      e.store_layout(lines_, bounds, focused_);
      if (e.layout_cache && e.layout_cache->by_pieces) note_shown_rows(*e.layout_cache, lines_, bounds, window);
      const float lh = e.line_height();
      const float font_size = e.text_style().font_size;
      const bool visible_selection = focused_ || e.in_document_selection;
      const pt::Hsla selection_color = e.dark() ? ui::rgba(0x6366F14D) : ui::rgba(0x4F46E533);
      const pt::Hsla caret_color = ui::rgb(e.dark() ? 0x818CF8 : 0x4F46E5);
      const auto starts = e.line_starts();
      const bool placeholder = e.text.empty();
      float top = bounds.top();
      selections_.clear();
      underlines_.clear();
      code_marks_.clear();
      // Inline code stands on its own background, drawn under the selection.
      std::vector<ByteSpan> code;
      if (e.layout_cache && !placeholder)
        for (const nd::StyleRange& r : e.layout_cache->key.display_ranges)
          if (r.style.kind == nd::InlineStyle::Kind::Code && r.range.start < r.range.end)
            code.push_back({r.range.start, r.range.end});
      const pt::Hsla code_background = inline_colors(e.dark()).code_background;
      if (visible_selection)
        for (const ui::Bounds& r : e.selection_quads(lines_, bounds))
          selections_.push_back({r, selection_color, {}, {}, {}});
      const bool marked = e.marked_range() && focused_ && !placeholder;
      for (size_t i = 0; i < lines_.size(); ++i) {
        if (code.empty() && !marked) break;
        const pt::LineGeometry g = e.geometry_of(*lines_[i], starts[i], bounds.size.width);
        const size_t len = lines_[i]->len;
        auto to_line = [&](size_t o) { return std::clamp(o, starts[i], starts[i] + len) - starts[i]; };
        for (const ByteSpan& c : code) {
          const size_t a = to_line(c.start), b = to_line(c.end);
          if (a < b)
            for (const pt::Rect& r : g.selection_rects(a, b))
              code_marks_.push_back({{{bounds.left() + r.x, top + r.y}, {r.width, r.height}}, code_background, {}, {}, {}});
        }
        if (marked) {
          const size_t a = to_line(e.marked_range()->start), b = to_line(e.marked_range()->end);
          if (a < b)
            for (const pt::Rect& r : g.underline_rects(a, b))
              underlines_.push_back({{{bounds.left() + r.x, top + r.y}, {r.width, r.height}}, e.text_color(), {}, {}, {}});
        }
        top += static_cast<float>(lines_[i]->row_count()) * lh;
      }
      caret_.reset();
      if (focused_ && e.selection.empty()) {
        const size_t head = placeholder ? 0 : e.normalized_head();
        const auto p = e.caret_position(head, e.caret_affinity);
        const float x = p ? p->x : (lines_.empty() ? 0 : e.line_geometry(0).caret_position({0}).x);
        const float y = p ? p->y : 0;
        caret_ = ui::QuadPrimitive{
            {{bounds.left() + x, bounds.top() + y + (lh - font_size) / 2}, {kCaretWidth, font_size}}, caret_color, {}, {}, {}};
      }
      e.store_caret_bounds(caret_ ? std::optional<ui::Bounds>(caret_->bounds) : std::nullopt);
      // Focus mode keeps the caret's centre on the window's pinned line; the
      // recorded caret keeps its laid-out place.
      if (caret_ && e.pinned_caret_center_y())
        caret_->bounds.origin.y = *e.pinned_caret_center_y() - caret_->bounds.size.height / 2;
      alignment_ = e.alignment;
      lh_ = lh;
      background_.reset();
      using K = nd::BlockType::Kind;
      if (e.block_type.kind == K::Blockquote || is_code_kind(e.block_type))
        background_ = text_panel_background(e.dark());
    });
  }

  void paint(ui::Bounds bounds, ui::Window& window, ui::App& app) override {
    std::optional<math_layout::FormulaLayout> formulas;
    editor_.update(app, [&](BlockEditor& e, ui::Context<BlockEditor>&) {
      ui::handle_input(window, app, e.focus_handle, editor_.downgrade(), bounds);
      if (e.layout_cache && e.layout_cache->formulas) formulas = e.layout_cache->formulas;
    });
    if (background_) window.paint_quad({bounds, *background_, {}, {}, {}});
    for (const auto& q : code_marks_) window.paint_quad(q);
    for (const auto& q : selections_) window.paint_quad(q);
    float y = bounds.top();
    size_t start = 0;
    for (const pt::Line& line : lines_) {
      if (!line->layout) {  // a piece of a long text not shaped: nothing to draw
        y += static_cast<float>(line->row_count()) * lh_;
        start += line->extent();
        continue;
      }
      const bool centred = formulas && formulas->display_fills_line(start, start + line->len);
      ui::TextPrimitive t;
      t.origin = {bounds.left(), y};
      t.line_height = lh_;
      t.line = line;
      const pt::RowAlign align = centred ? pt::RowAlign::Left : row_align(alignment_, line->rtl);
      t.row_offsets = pt::row_offsets(*line, align, bounds.size.width);
      window.paint_text(std::move(t));
      y += static_cast<float>(line->row_count()) * lh_;
      start += line->extent();
    }
    if (formulas)
      math_layout::paint_formulas(*formulas, lines_, {bounds.left(), bounds.top(), bounds.size.width},
                                  formula_align(alignment_), window);
    for (const auto& q : underlines_) window.paint_quad(q);
    if (caret_) window.paint_quad(*caret_);
  }

 private:
  ui::Entity<BlockEditor> editor_;
  std::vector<pt::Line> lines_;
  std::vector<ui::QuadPrimitive> selections_, underlines_, code_marks_;
  std::optional<ui::QuadPrimitive> caret_;
  std::optional<pt::Hsla> background_;
  nd::BlockAlignment alignment_ = nd::BlockAlignment::Left;
  float lh_ = 0;
  bool focused_ = false;
};

}  // namespace

ui::AnyElement BlockEditor::text_element(ui::Context<BlockEditor>& cx) { return SourceBackedText(cx.entity()); }

bool BlockEditor::rendered_view_current(ui::App& app) {
  const PaintedGeometry* g = parts_ ? parts_->painted.find() : nullptr;
  if (!g || !g->rendered_from || !shows_text(block_type)) return false;
  const RenderedFrom& r = *g->rendered_from;
  if (!r.settings.shares(settings_) && !(r.settings.get() == settings_.get())) return false;
  if (!(r.block_type == block_type) || r.read_only != read_only || r.reading_presentation != reading_presentation ||
      r.layout_mode != layout_mode)
    return false;
  if (const SpellingPart* s = spelling_if_any(); s && s->spelling_menu_open) return false;
  // A text laid out by pieces shapes them as they come into view, in its layout.
  if (!layout_cache || layout_cache->by_pieces) return false;
  return is_current_layout(*this, layout_spelling(*this, app), *layout_cache);
}

}  // namespace block_editor
