// The single-paragraph text field of dialogs, panels and table cells.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/ui.h"
#include "theme/palette.h"

namespace text_input {

namespace ui = platform::ui;
using ui::ByteRange;
using ui::U16Range;

// What a field tells its owner.
enum class TextInputEvent : uint8_t { Changed = 0, Submitted = 1, Blurred = 2 };

NUV_ACTION(text_input, Backspace);
NUV_ACTION(text_input, Delete);
NUV_ACTION(text_input, Left);
NUV_ACTION(text_input, Right);
NUV_ACTION(text_input, Up);
NUV_ACTION(text_input, Down);
NUV_ACTION(text_input, WordLeft);
NUV_ACTION(text_input, WordRight);
NUV_ACTION(text_input, DocumentStart);
NUV_ACTION(text_input, DocumentEnd);
NUV_ACTION(text_input, PageUp);
NUV_ACTION(text_input, PageDown);
NUV_ACTION(text_input, SelectLeft);
NUV_ACTION(text_input, SelectRight);
NUV_ACTION(text_input, SelectWordLeft);
NUV_ACTION(text_input, SelectWordRight);
NUV_ACTION(text_input, SelectDocumentStart);
NUV_ACTION(text_input, SelectDocumentEnd);
NUV_ACTION(text_input, SelectPageUp);
NUV_ACTION(text_input, SelectPageDown);
NUV_ACTION(text_input, SelectHome);
NUV_ACTION(text_input, SelectEnd);
NUV_ACTION(text_input, SelectAll);
NUV_ACTION(text_input, Home);
NUV_ACTION(text_input, End);
NUV_ACTION(text_input, Paste);
NUV_ACTION(text_input, Cut);
NUV_ACTION(text_input, Copy);
NUV_ACTION(text_input, Submit);

inline constexpr std::string_view kKeyContext = "TextInput";

// Registers the field's actions with the app (before binding keys).
void register_actions(ui::App& app);
// The bindings of the key context "TextInput", in install order.
std::vector<ui::KeyBinding> key_bindings();

enum class Alignment : uint8_t { Left, Center, Right };
enum class Placement : uint8_t { End, Start, SelectAll };

// A shaped layout together with the text it was shaped from.
struct ShapedText {
  std::string text;
  platform::text::Line line;
};

// Word characters are alphabetic or numeric; everything else separates words.
bool is_word_char(char32_t c);
size_t previous_word_start(std::string_view text, size_t offset);
size_t next_word_end(std::string_view text, size_t offset);
size_t previous_grapheme(std::string_view text, size_t offset);
size_t next_grapheme(std::string_view text, size_t offset);
// Limits both ends to the text, snaps ends inside a character back to a
// grapheme boundary and orders them.
ByteRange clamp_range(std::string_view text, size_t start, size_t end);

// Geometry on a shaped layout.
std::optional<ui::Point> caret_position(Alignment alignment, const platform::text::WrappedLine& layout,
                                        size_t offset, float line_height, float available_width,
                                        platform::text::Affinity affinity = platform::text::Affinity::Downstream);
// The layout's rows aligned in a box `available_width` wide (keeps a reference to the layout).
platform::text::LineGeometry line_geometry(Alignment alignment, const platform::text::WrappedLine& layout,
                                           float line_height, float available_width);

class TextInput {
 public:
  // The field with the caret at 0, font "System", dark appearance.
  TextInput(ui::Context<TextInput>& cx, std::string placeholder, std::string text);
  // Tab stop with index 0 and the boxed style.
  static TextInput with_option(TextInput input);

  // ---- State (owners read text and selected_range) ----
  std::string text;
  std::string placeholder;
  std::string font_family = "System";
  ui::FocusHandle focus_handle;
  ByteRange selected_range;
  bool selection_reversed = false;
  // Which row the caret belongs to where it sits at a wrap point.
  platform::text::Affinity caret_affinity = platform::text::Affinity::Downstream;
  std::optional<ByteRange> marked_range;
  bool is_selecting = false;
  std::optional<float> fixed_width;
  std::optional<float> line_height_override;
  std::optional<float> last_line_height;
  std::shared_ptr<const ShapedText> last_layout;
  std::optional<ui::Bounds> last_bounds;
  float scroll_x = 0;
  bool dark = true;
  bool table_cell = false;
  bool read_only = false;
  bool focus_only_selection = false;
  bool boxed = false;
  Alignment alignment = Alignment::Left;
  std::optional<std::pair<std::string, std::string>> accessibility;  // identifier, label
  std::optional<ui::Subscription> blur_subscription;

  // ---- Owner operations (none emits Changed) ----
  void set_text(std::string text, Placement placement, ui::Context<TextInput>& cx);
  void clear(ui::Context<TextInput>& cx);
  void set_read_only(bool flag, ui::Context<TextInput>& cx);
  void set_dark(bool flag, ui::Context<TextInput>& cx);
  void set_font_family(std::string name, ui::Context<TextInput>& cx);
  void focus(ui::Window& window, ui::Context<TextInput>& cx);

  // ---- Editing primitives ----
  size_t cursor_offset() const { return selection_reversed ? selected_range.start : selected_range.end; }
  void move_to(size_t offset, ui::Context<TextInput>& cx);
  void select_to(size_t offset, ui::Context<TextInput>& cx);
  void select_all(ui::Context<TextInput>& cx);
  void copy(ui::Context<TextInput>& cx);
  void cut(ui::Window& window, ui::Context<TextInput>& cx);
  void paste(ui::Window& window, ui::Context<TextInput>& cx);

  // ---- Conversions ----
  size_t offset_to_utf16(size_t offset) const;
  size_t offset_from_utf16(size_t offset) const;
  ByteRange range_from_utf16(U16Range range) const;
  U16Range range_to_utf16(ByteRange range) const;

  // ---- Input-method handler ----
  std::optional<std::pair<U16Range, bool>> selected_text_range(bool ignore_disabled, ui::Window&,
                                                               ui::Context<TextInput>&);
  std::optional<U16Range> marked_text_range(ui::Window&, ui::Context<TextInput>&);
  std::optional<std::string> text_for_range(U16Range range, U16Range& adjusted, ui::Window&,
                                            ui::Context<TextInput>&);
  void replace_text_in_range(std::optional<U16Range> range, std::string_view text, ui::Window&,
                             ui::Context<TextInput>& cx);
  void replace_and_mark_text_in_range(std::optional<U16Range> range, std::string_view text,
                                      std::optional<U16Range> selection, ui::Window&, ui::Context<TextInput>& cx);
  void unmark_text(ui::Window&, ui::Context<TextInput>&);
  std::optional<ui::Bounds> bounds_for_range(U16Range range, ui::Bounds element, ui::Window&,
                                             ui::Context<TextInput>&);
  std::optional<uint32_t> character_index_for_point(ui::Point point, ui::Window&, ui::Context<TextInput>&);
  std::optional<uint32_t> index_for_point(ui::Point point) const;

  // ---- Geometry on the last paint ----
  float geometry_line_height() const;
  float available_width() const;
  size_t index_for_mouse_position(ui::Point point) const { return caret_for_mouse_position(point).index; }
  platform::text::Caret caret_for_mouse_position(ui::Point point) const;
  // The layout was shaped from the current text.
  bool layout_is_current() const { return last_layout && last_layout->text == text; }

  // ---- Table cells ----
  // What the table lays its cells out with.
  struct CellMetrics {
    float font_size = 16;
    int font_weight = 400;
    bool italic = false;
    float line_height = 0;
  };
  // Shapes the raw text unless the cached layout already matches it.
  void refresh_cell_layout(const CellMetrics& metrics, ui::App& app);
  // Places the caret in a cell the table enters: mode < 0 end, > 0 start,
  // 0 nearest to x on the first (direction >= 0) or last line.
  void offset_on_adjacent_line(int direction, int mode, float x, ui::Context<TextInput>& cx);
  // The palette the field draws with (cells: the built-in one).
  const theme::InterfacePalette& palette() const;

  // ---- Drawing ----
  ui::AnyElement render(ui::Window& window, ui::Context<TextInput>& cx);
  std::string text_style() const;
  void invalidate_layout();
  void cache_layout(std::shared_ptr<const ShapedText> layout, ui::Bounds bounds, float line_height);

  // ---- Actions (true when handled) ----
  bool on_left(ui::Context<TextInput>& cx);
  bool on_right(ui::Context<TextInput>& cx);
  // Left and right on screen in text with right-to-left runs (false: not such text).
  bool move_visually(int direction, ui::Context<TextInput>& cx);
  bool move_vertically(int direction, ui::Context<TextInput>& cx);
  void backspace(ui::Window& window, ui::Context<TextInput>& cx);
  void delete_forward(ui::Window& window, ui::Context<TextInput>& cx);
  void mouse_down(const ui::MouseDownEvent& e, ui::Window& window, ui::Context<TextInput>& cx);
  void mouse_move(const ui::MouseMoveEvent& e, ui::Window& window, ui::Context<TextInput>& cx);
  void on_blur(ui::Window& window, ui::Context<TextInput>& cx);

 private:
  ByteRange target_range(std::optional<U16Range> range) const;
  void edit(ByteRange range, std::string_view text);
};

}  // namespace text_input
