// The monospace multi-line editor of Source mode, of diagram sources and of
// multi-line form fields. The whole text lives in one string with a line
// index; the colouring is rebuilt after every change (code highlighted on a
// background task) and the layout cache reshapes only the lines that changed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "nuv_editor/line_index.h"
#include "nuv_editor/source_syntax.h"
#include "platform/ui/ui.h"

namespace markup_editor {
NUV_ACTION(markup_editor, Backspace);
NUV_ACTION(markup_editor, Delete);
NUV_ACTION(markup_editor, Left);
NUV_ACTION(markup_editor, Right);
NUV_ACTION(markup_editor, Up);
NUV_ACTION(markup_editor, Down);
NUV_ACTION(markup_editor, WordLeft);
NUV_ACTION(markup_editor, WordRight);
NUV_ACTION(markup_editor, DocumentStart);
NUV_ACTION(markup_editor, DocumentEnd);
NUV_ACTION(markup_editor, PageUp);
NUV_ACTION(markup_editor, PageDown);
NUV_ACTION(markup_editor, SelectLeft);
NUV_ACTION(markup_editor, SelectRight);
NUV_ACTION(markup_editor, SelectUp);
NUV_ACTION(markup_editor, SelectDown);
NUV_ACTION(markup_editor, SelectWordLeft);
NUV_ACTION(markup_editor, SelectWordRight);
NUV_ACTION(markup_editor, SelectDocumentStart);
NUV_ACTION(markup_editor, SelectDocumentEnd);
NUV_ACTION(markup_editor, SelectPageUp);
NUV_ACTION(markup_editor, SelectPageDown);
NUV_ACTION(markup_editor, SelectHome);
NUV_ACTION(markup_editor, SelectEnd);
NUV_ACTION(markup_editor, SelectAll);
NUV_ACTION(markup_editor, Home);
NUV_ACTION(markup_editor, End);
NUV_ACTION(markup_editor, Paste);
NUV_ACTION(markup_editor, Cut);
NUV_ACTION(markup_editor, Copy);
}  // namespace markup_editor

namespace source_editor {

namespace ui = platform::ui;

enum class SuggestionKey : uint8_t { Request = 0, Next = 1, Previous = 2, Accept = 3, Dismiss = 4, Done = 5 };

struct MarkupEditorEvent {
  struct EditRefused {
    friend bool operator==(const EditRefused&, const EditRefused&) = default;
  };
  // The text changed: bytes [start, start + removed) of the text before
  // became `inserted` (the editor holds the whole new text).
  struct Changed {
    size_t start = 0, removed = 0;
    std::string inserted;
    friend bool operator==(const Changed&, const Changed&) = default;
  };
  struct SuggestionKey {
    source_editor::SuggestionKey key;
    friend bool operator==(const SuggestionKey&, const SuggestionKey&) = default;
  };
  std::variant<EditRefused, Changed, SuggestionKey> value;
};

struct ErrorMarker {
  std::string message;
  uint64_t line = 0;
  friend bool operator==(const ErrorMarker&, const ErrorMarker&) = default;
};

// The generic font-name table of every text surface: "serif", "system" (or
// empty) and "monospace" (trimmed, any letter case) become concrete families.
std::string resolve_font_family(std::string_view name);
// The line a parser message names ("... line 12 ..."), counted from 1.
std::optional<ErrorMarker> error_line_of_message(std::string_view message);
// Word movement: word characters are alphabetic or numeric.
size_t previous_word_start(std::string_view text, size_t offset);
size_t next_word_end(std::string_view text, size_t offset);
// A UTF-16 range inside `text` as bytes (ordered, on character boundaries).
ui::ByteRange utf16_range_to_bytes(std::string_view text, ui::U16Range range);

// The key bindings of the context "MarkupEditor", in order.
std::vector<ui::KeyBinding> default_key_bindings();
// Registers the 30 actions with the app (by their full names).
void register_actions(ui::App& app);

// A text that an editor shows and edits but that its owner holds (the
// window's Markdown source): the editor reads it in place and asks the owner
// for every change, so that the text is held once.
class TextHost {
 public:
  virtual ~TextHost() = default;
  // The whole text as it stands now.
  virtual const std::string& text() const = 0;
  // Bytes [a, b) become `with` in the owner's text before this returns
  // (text() then shows the change); false when the owner refuses the change,
  // which then leaves the text as it was.
  virtual bool replace(size_t a, size_t b, std::string_view with) = 0;
  // The text as a buffer that stays as it is while it is held (a copy taken
  // by the owner should the text change meanwhile), for work off the UI thread.
  virtual std::shared_ptr<const std::string> snapshot() const = 0;
};

// Shaped lines and their positions, reused across edits.
struct LayoutCache {
  struct ShapedLine {
    std::string text;  // the line's text when shaped
    std::shared_ptr<const source_syntax::RunList> runs;
    platform::text::Line line;  // absent when shaping failed
  };
  struct Key {
    std::string family;
    float width = 0;
    bool dark = false;
    float font_size = 0;
    uint64_t revision = 0, colour_revision = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  // One entry a line of the text, empty while the line waits to be shaped
  // (one row tall until drawn): a long text, of which only the lines drawn
  // are ever shaped, costs a pointer a line.
  std::vector<std::unique_ptr<ShapedLine>> lines;
  std::vector<float> line_tops;
  float content_height = 0;
  std::optional<std::pair<platform::text::Line, float>> error_band;  // line and its top
  std::optional<float> band_height;
  std::optional<Key> key;
  uint64_t lines_shaped = 0;  // lines shaped since creation (reuse checks)
  // Since this layout was made, the first `kept_head` and the last
  // `kept_tail` lines of the text kept their text (the line index says so).
  size_t kept_head = 0, kept_tail = 0;
  // Those lines also hold the colour run lists this layout gave them (no
  // colouring of the whole text came since).
  bool runs_kept = false;
  // Laid out since the line index was last built from the whole text.
  bool since_whole_text = false;

  // The shaped line `i`; none while it waits, past the end, or when shaping failed.
  const platform::text::Line& shaped_line(size_t i) const {
    static const platform::text::Line none;
    return i < lines.size() && lines[i] ? lines[i]->line : none;
  }
};

class MarkupEditor {
 public:
  MarkupEditor(ui::Context<MarkupEditor>& cx, bool dark, std::string font_family);

  // ---- State ----
  // The text shown: the editor's own, or its host's (see show_hosted_text);
  // empty while the owner holds it unseen (see replace_in_step_elsewhere).
  const std::string& text() const { return host_ ? host_->text() : own_text_; }
  LineIndex line_ranges;
  // The UTF-16 offset of each line's start (the input method counts in
  // UTF-16), kept with the line index.
  Utf16LineStarts line_utf16_starts;
  uint64_t revision = 0;
  uint64_t colour_revision = 0;
  uint64_t colouring_key = 0;
  // Lines of a long text are coloured when they are laid out (see
  // colour_on_demand), hence mutable like the layout.
  mutable source_syntax::SourceColouring colouring;
  std::shared_ptr<const highlight::HighlightService> highlight_service;
  highlight::CancelFlag highlight_cancel;
  std::optional<ui::Task<void>> highlight_task;
  std::string font_family;
  float font_size = 13.0f;
  bool dark = false;
  bool read_only = false;
  bool line_numbers = true;
  bool suggestion_keys = false;
  bool suggestions_visible = false;
  ui::FocusHandle focus;
  ui::ByteRange selected = {};
  bool selection_reversed = false;
  // Which row the cursor belongs to where it sits at a wrap point.
  platform::text::Affinity cursor_affinity = platform::text::Affinity::Downstream;
  std::optional<ui::ByteRange> marked_range;
  bool is_selecting = false;
  bool scroll_to_cursor = false;
  std::optional<size_t> scroll_request;
  std::optional<ui::ScrollHandle> scroll_handle;
  std::optional<float> content_top;
  std::optional<ui::Bounds> last_bounds;
  std::optional<ErrorMarker> error_marker;
  mutable LayoutCache layout;

  ui::FocusHandle focus_handle() const { return focus; }
  size_t cursor_offset() const { return selection_reversed ? selected.start : selected.end; }
  float line_height() const;

  // ---- Owner operations ----
  void set_text(std::string new_text, ui::Context<MarkupEditor>& cx);
  void update_text(std::string new_text, ui::Context<MarkupEditor>& cx);
  void replace_text_and_move_to_end(std::string new_text, ui::Context<MarkupEditor>& cx);
  void replace_byte_range(size_t a, size_t b, std::string_view with, ui::Context<MarkupEditor>& cx);
  // Brings the text in step with a change made elsewhere: the bytes a..b
  // become `with`, the line index and the colouring are mended about the
  // stretch, the selection moves with the text. No undo step, no scrolling,
  // no change event, and allowed while read-only.
  void replace_in_step(size_t a, size_t b, std::string_view with, ui::Context<MarkupEditor>& cx);
  // The same for an editor that is not shown, whose text the owner holds:
  // `whole` is the owner's text after the change. The editor lets go of a
  // text of its own and keeps only what describes the text (its line index,
  // selection and colour lists), mended about the stretch; it draws nothing
  // and takes no edit until given the text again (take_text).
  void replace_in_step_elsewhere(size_t a, size_t b, std::string_view with, std::string_view whole,
                                 ui::Context<MarkupEditor>& cx);
  // The same where the last `in_place` bytes of `with` were written over as
  // many bytes of a..b without a line break or a byte outside ASCII coming
  // or going (digits written over digits): the lines there keep their
  // places and lengths in the index, which is read again only before them.
  void replace_in_step_elsewhere(size_t a, size_t b, std::string_view with, std::string_view whole,
                                 size_t in_place, ui::Context<MarkupEditor>& cx);
  // The same for several changes made one after the other, each given in
  // the text the ones before it left (bytes [start, old_end) became
  // [start, new_end)): the index is mended about each stretch they changed,
  // however far apart, rather than about one stretch holding them all.
  void replace_in_step_elsewhere(std::span<const source_syntax::TextEdit> edits, std::string_view whole,
                                 ui::Context<MarkupEditor>& cx);
  // As set_text for such an editor: the index is read from the owner's
  // `whole`, or, when the editor held a text of its own, mended about the
  // one stretch where `whole` differs from it.
  void follow_text_elsewhere(std::string_view whole, ui::Context<MarkupEditor>& cx);
  // What following a text whole reads of it: its line index and the UTF-16
  // starts of its lines. Read by index_text from a text that stays as it is,
  // on any thread.
  struct TextIndex {
    LineIndex lines;
    Utf16LineStarts utf16;
  };
  static TextIndex index_text(std::string_view whole);
  // As follow_text_elsewhere for the text `index` was read from
  // (index_text(whole)): the index is taken rather than read here.
  void follow_text_elsewhere(std::string_view whole, TextIndex index, ui::Context<MarkupEditor>& cx);
  // The owner's text, which the editor followed, becomes its own again: its
  // index and colour lists stay (read again only should they not describe
  // a text of this length).
  // The editor's copy has room to grow by typing.
  void take_text(std::string_view whole, ui::Context<MarkupEditor>& cx);
  // False while the owner holds the text (see replace_in_step_elsewhere).
  bool holds_text() const { return !text_elsewhere_; }
  // The editor shows and edits `host`'s text, holding none of its own: every
  // edit is made by the host (an edit it refuses is refused here too). When
  // `in_step`, the line index, selection and colour lists already describe
  // the host's text (kept in step while it was held elsewhere); otherwise
  // they are read again. Setting a text of its own, or the owner holding the
  // text unseen, ends this.
  void show_hosted_text(std::shared_ptr<TextHost> host, bool in_step, ui::Context<MarkupEditor>& cx);
  bool hosted() const { return host_ != nullptr; }
  // Hidden by its owner, who holds `whole`, the text shown until now: the
  // editor lets go of its text and its layout, keeping its line index,
  // selection and colour lists in step (as replace_in_step_elsewhere).
  void hide_text_elsewhere(std::string_view whole, ui::Context<MarkupEditor>& cx);
  void insert_text(std::string_view with, ui::Context<MarkupEditor>& cx);
  void select_range(size_t a, size_t b, ui::Context<MarkupEditor>& cx);
  std::pair<size_t, size_t> selected_range() const { return {selected.start, selected.end}; }
  void select_all_and_scroll(ui::Context<MarkupEditor>& cx);
  void request_scroll_to_offset(size_t offset);
  void set_error_marker(std::optional<ErrorMarker> marker, ui::Context<MarkupEditor>& cx);
  void set_font_size(float size);
  void set_font_family(std::string name) { font_family = std::move(name); }
  void set_read_only(bool flag, ui::Context<MarkupEditor>& cx);
  void set_dark(bool flag) { dark = flag; }
  void set_line_numbers(bool flag) { line_numbers = flag; }
  void set_suggestion_keys(bool flag);
  void set_suggestions_visible(bool flag, ui::Context<MarkupEditor>& cx);
  void set_scroll_handle(std::optional<ui::ScrollHandle> handle) { scroll_handle = std::move(handle); }
  // (offset, y) of the text at the top of the viewport.
  std::optional<std::pair<size_t, float>> top_visible_offset() const;
  std::optional<float> y_for_offset(size_t offset) const;

  // ---- Clipboard ----
  void copy(ui::Context<MarkupEditor>& cx);
  void cut(ui::Context<MarkupEditor>& cx);
  void paste(ui::Context<MarkupEditor>& cx);
  static void copy_via_entity(const ui::Entity<MarkupEditor>& e, ui::App& app);
  static void cut_via_entity(const ui::Entity<MarkupEditor>& e, ui::App& app);
  static void paste_via_entity(const ui::Entity<MarkupEditor>& e, ui::App& app);

  // ---- Movement and edit primitives ----
  void move_to(size_t offset, ui::Context<MarkupEditor>& cx);
  void select_to(size_t offset, ui::Context<MarkupEditor>& cx);
  void move_left(ui::Context<MarkupEditor>& cx);
  void move_right(ui::Context<MarkupEditor>& cx);
  void select_left(ui::Context<MarkupEditor>& cx);
  void select_right(ui::Context<MarkupEditor>& cx);
  void move_vertically(int lines, bool extend, ui::Context<MarkupEditor>& cx);
  // Left and right on screen in lines with right-to-left runs (false: not such a line).
  bool move_visually(int direction, ui::Context<MarkupEditor>& cx);
  void move_to_line_start(ui::Context<MarkupEditor>& cx);
  void select_to_line_start(ui::Context<MarkupEditor>& cx);
  void move_to_line_end(ui::Context<MarkupEditor>& cx);
  void select_to_line_end(ui::Context<MarkupEditor>& cx);
  void backspace(ui::Context<MarkupEditor>& cx);
  void delete_forward(ui::Context<MarkupEditor>& cx);
  void replace_text_in_range(std::optional<ui::U16Range> range, std::string_view with,
                             ui::Context<MarkupEditor>& cx);
  void replace_and_mark_text_in_range(std::optional<ui::U16Range> range, std::string_view with,
                                      std::optional<ui::U16Range> selected_in_new, ui::Context<MarkupEditor>& cx);
  // Key-down listener: suggestion keys, Tab and Enter.
  void on_key_down(const ui::KeyDownEvent& event, ui::Window& window, ui::Context<MarkupEditor>& cx);

  // ---- Colouring ----
  void rebuild_line_index(ui::Context<MarkupEditor>& cx);
  void recolour(ui::Context<MarkupEditor>& cx);
  // Replaces [a, b) with `with` and rebuilds the line index and colouring,
  // carrying over the colour runs of the lines around the edit.
  void splice(size_t a, size_t b, std::string_view with, ui::Context<MarkupEditor>& cx);
  void apply_colouring(source_syntax::SourceColouring result, ui::Context<MarkupEditor>& cx);
  // Highlights, on a background task, the code blocks of the lines
  // coloured since that wait for their highlights.
  void request_highlights(ui::Context<MarkupEditor>& cx);

  // ---- Layout ----
  void layout_lines(platform::text::TextSystem& text_system, float width) const;
  size_t line_of_offset(size_t offset) const;
  // Shapes the pending lines in [first, last); true when some were shaped.
  bool shape_pending(platform::text::TextSystem& text_system, size_t first, size_t last) const;
  ui::AnyElement render(ui::Window& window, ui::Context<MarkupEditor>& cx);

  // ---- Input method, pointer, accessibility ----
  size_t utf16_offset(size_t byte_offset) const;
  size_t byte_offset_of_utf16(size_t unit) const;
  std::optional<std::pair<ui::U16Range, bool>> selected_text_range(bool ignore_disabled, ui::Window&,
                                                                   ui::Context<MarkupEditor>&);
  std::optional<ui::U16Range> marked_text_range(ui::Window&, ui::Context<MarkupEditor>&);
  std::optional<std::string> text_for_range(ui::U16Range range, ui::U16Range& adjusted, ui::Window&,
                                            ui::Context<MarkupEditor>&);
  void replace_text_in_range(std::optional<ui::U16Range> range, std::string_view with, ui::Window&,
                             ui::Context<MarkupEditor>& cx) {
    replace_text_in_range(range, with, cx);
  }
  void replace_and_mark_text_in_range(std::optional<ui::U16Range> range, std::string_view with,
                                      std::optional<ui::U16Range> sel, ui::Window&, ui::Context<MarkupEditor>& cx) {
    replace_and_mark_text_in_range(range, with, sel, cx);
  }
  void unmark_text(ui::Window&, ui::Context<MarkupEditor>&) { marked_range.reset(); }
  std::optional<ui::Bounds> bounds_for_range(ui::U16Range range, ui::Bounds element, ui::Window&,
                                             ui::Context<MarkupEditor>&);
  std::optional<uint32_t> character_index_for_point(ui::Point p, ui::Window&, ui::Context<MarkupEditor>&);
  // The cursor place nearest to a window point, and the row side it sticks to.
  std::optional<platform::text::Caret> caret_for_point(ui::Point window_point) const;
  void on_mouse_down(const ui::MouseDownEvent& event, ui::Window& window, ui::Context<MarkupEditor>& cx);
  void on_mouse_move(const ui::MouseMoveEvent& event, ui::Window& window, ui::Context<MarkupEditor>& cx);
  void on_mouse_up(const ui::MouseUpEvent& event, ui::Window& window, ui::Context<MarkupEditor>& cx);
  // The accessibility set-value action.
  void accessibility_set_value(std::optional<std::string> value, ui::Context<MarkupEditor>& cx);

 private:
  void shape_into(platform::text::TextSystem& text_system, LayoutCache::ShapedLine& out, std::string_view line_text,
                  float wrap) const;
  // The tops of the lines from `from` on (those before it are as they
  // were); from line `settled_from` on, a top found as it was ends the count.
  // The tops from line `from` on; from `settled_from` on the count ends where a
  // top is found as it was, and from `moved_from` on the tops are those of
  // before, moved with their lines, and shift by the difference found there.
  void compute_tops(size_t from = 0, size_t settled_from = static_cast<size_t>(-1),
                    size_t moved_from = static_cast<size_t>(-1)) const;
  struct Splice {
    size_t start, old_end, new_len;
    // Bytes at the end written in place, the lines there kept (see
    // replace_in_step_elsewhere).
    size_t in_place = 0;
  };
  std::optional<Splice> pending_splice_;
  // The colouring of the whole text waits for the next drawing.
  bool colouring_due_ = false;
  // The edits since the colouring was made (none: it describes the text),
  // and whether it must be made from the whole text again.
  std::optional<source_syntax::TextEdit> uncoloured_edit_;
  bool colour_whole_ = true;
  // The colouring's code blocks are those of the text: lines holding no
  // list may be coloured from them.
  bool colouring_in_step_ = false;
  // An edit made here since the colouring of the whole text was last asked for.
  bool typed_since_colouring_ = false;
  // Lines coloured on demand since the lists far from those drawn were let go.
  mutable size_t coloured_on_demand_ = 0;
  // Colours the lines of [first, last) that hold no list yet, when the
  // colouring is in step with the text.
  void colour_on_demand(size_t first, size_t last) const;
  // The ranges of the colouring's regions whose highlights are still to
  // come, and whether some were added since they were asked for.
  mutable std::vector<source_syntax::TextRange> unhighlighted_;
  mutable bool highlights_due_ = false;
  size_t highlight_retries_ = 0;
  // Brings the colouring in step with the edits since it was made, reading
  // only the stretch around them; false when the whole text must be read.
  bool mend_colouring(ui::Context<MarkupEditor>& cx);
  void apply_highlights(uint64_t rev, uint64_t key,
                        std::vector<std::pair<source_syntax::RegionKey, std::shared_ptr<const source_syntax::SpanList>>> found,
                        ui::Context<MarkupEditor>& cx);
  size_t clamp_offset(size_t offset) const;
  // The UTF-16 line starts are those of the line index, and counting the
  // starts of lines [first, last] again from the line before.
  bool utf16_index_in_step() const;
  // The part of an in-step replacement of [a, b) (a <= b) by `new_len`
  // bytes that needs no text: the selection moves with it and the splice is
  // noted for the line index.
  void follow_splice_in_step(size_t a, size_t b, size_t new_len);
  // rebuild_line_index over `whole`, the text the index describes; a text
  // read whole takes `index` when given (index_text(whole)). A splice
  // followed by later changes elsewhere leaves the index describing a text
  // of `length` bytes (none: whole's size), alike to `whole` about the lines
  // it touched.
  void mend_index(std::string_view whole, ui::Context<MarkupEditor>& cx, TextIndex* index = nullptr,
                  std::optional<size_t> length = std::nullopt);
  // follow_text_elsewhere, with the index of `whole` when given.
  void follow_elsewhere(std::string_view whole, TextIndex* index, ui::Context<MarkupEditor>& cx);
  // The editor's own text (none while hosted or held elsewhere).
  std::string own_text_;
  // The host whose text is shown and edited (see show_hosted_text).
  std::shared_ptr<TextHost> host_;
  // The text is the owner's, unseen: text() is empty.
  bool text_elsewhere_ = false;
  // Bytes [a, b) of the text become `with`: in the editor's own text, or by
  // the host; false when the host refuses.
  bool replace_here(size_t a, size_t b, std::string_view with);
  void after_edit(ui::Context<MarkupEditor>& cx);
  // The input method's replacement: refused (nullopt) when read-only,
  // otherwise the text of the range (the marked text or selection when
  // absent) is replaced and the start of the new text returned.
  std::optional<size_t> replace_for_input_method(std::optional<ui::U16Range> range, std::string_view with,
                                                 ui::Context<MarkupEditor>& cx);
};

}  // namespace source_editor
