// The flowchart editor's controls: the one control button every button of
// the editor is built with (toolbar, selection bar, canvas controls,
// dialogs), the toolbar above the editor and the selection bar above the
// canvas. Both bars are rebuilt from the editor's fields on every redraw and
// keep no state of their own; every handler works through the editor's
// fields and operations.
//
// A control button's content follows the application's toolbar display
// mode (text, icons, icons and text), except where an id forces its own
// content: the canvas zoom controls show only their glyph or icon, and the
// palette shapes and Connect always show icon and label. A left press on a
// control button stops there (the canvas or panel beneath never sees it);
// a click, or Enter or Space while it has the focus, runs its action.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "flowchart_editor/flowchart_editor.h"
#include "platform/ui/ui.h"
#include "theme/palette.h"

namespace flowchart_editor::controls {

namespace ui = platform::ui;
using theme::InterfacePalette;

// What a control button shows.
enum class ControlContent : std::uint8_t { LabelOnly = 0, IconOnly = 1, IconAndLabel = 2 };

// The base look of a control button: the toolbar's plain button, or the
// canvas buttons that light up under the pointer.
enum class ButtonLook : std::uint8_t { Plain, Hover };

inline constexpr std::string_view kSelectSourceFirst = "Select the source node first.";
inline constexpr std::string_view kClipboardHasNoText = "Clipboard has no text.";
inline constexpr std::string_view kReadOnlyBar = "Read only \u00b7 you can select and copy the diagram";
inline constexpr std::string_view kFirstNodeHint = "Add the first node to begin. Layout updates automatically.";
inline constexpr std::string_view kSelectHint =
    "Select a node or numbered connection. Drag a shape to add or insert a step.";

// The content style for an element id under a display mode (0 text,
// 1 icons, 2 icons and text).
ControlContent content_style(std::uint8_t display_mode, std::string_view id);
// The icon asset of an element id, if it has one.
std::optional<std::string_view> icon_for_id(std::string_view id);
// Whether the button counts as one with an icon (an icon or a glyph).
bool has_icon(std::string_view id);
// The inside of a control button: icon or glyph and label as the content
// style decides.
ui::Div button_content(std::uint8_t display_mode, std::string_view id, std::string_view label,
                       const InterfacePalette& palette);

// The focus handle a control button tracks, kept while the button is drawn.
ui::FocusHandle control_focus(FlowchartEditor& editor, const std::string& id, ui::Window& window,
                              ui::Context<FlowchartEditor>& cx);
// Drops the handles of buttons not drawn in the last two frames.
void prune_control_focus(FlowchartEditor& editor, ui::Window& window);

using ControlAction = std::function<void(FlowchartEditor&, ui::Window&, ui::Context<FlowchartEditor>&)>;

// A control button with its id, content, tooltip and action. Callers may
// style it further (position, size, colours), which overrides its own.
ui::Div control_button(FlowchartEditor& editor, const InterfacePalette& palette, ui::Window& window,
                       ui::Context<FlowchartEditor>& cx, std::string id, std::string label, std::string tooltip,
                       ControlAction action, ButtonLook look = ButtonLook::Plain);

// The toolbar: mode, edit (palette, Connect, directions), history, output
// and completion groups.
ui::AnyElement render_toolbar(FlowchartEditor& editor, const InterfacePalette& palette, ui::Window& window,
                              ui::Context<FlowchartEditor>& cx);

// What the selection bar shows: its text, and which buttons follow it.
struct SelectionBarContent {
  enum class Buttons : std::uint8_t { None, Node, Connection };
  std::optional<std::string> text;
  Buttons buttons = Buttons::None;
  friend bool operator==(const SelectionBarContent&, const SelectionBarContent&) = default;
};
SelectionBarContent selection_bar_content(const FlowchartEditor& editor);

// The selection bar: what is selected and the actions on it.
ui::AnyElement render_selection_bar(FlowchartEditor& editor, const InterfacePalette& palette, ui::Window& window,
                                    ui::Context<FlowchartEditor>& cx);

// Whether a key press is Enter or Space, the keys that press a focused button.
bool is_enter_or_space(const ui::KeyDownEvent& event);

// The text of a clipboard item, if it has any.
std::optional<std::string> clipboard_text(std::optional<ui::ClipboardItem> item);
// The clipboard's Mermaid, normalised for pasting over a diagram, or the
// sentence that says why there is none.
std::expected<std::string, std::string> clipboard_mermaid(ui::App& app);
// Puts a diagram's text on the clipboard as a fenced Mermaid block.
void copy_mermaid(ui::App& app, std::string_view source);
// A new text field of the editors (source surface, label and property
// inputs) in the given theme and font family.
ui::Entity<MarkupEditor> new_text_field(ui::App& app, bool dark, const char* family);
// Replaces the whole text of a source surface as one edit.
void replace_surface_text(const ui::Entity<MarkupEditor>& surface, const std::string& text, ui::App& app);

// The text holds something other than white space.
bool has_visible_text(std::string_view s);

// "Connection 3" for edge index 2.
std::string connection_caption(std::uint64_t edge);

}  // namespace flowchart_editor::controls
