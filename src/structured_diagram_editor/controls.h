// The structured editor's controls: the one button every control of the
// editor is built with, the toolbar above the editor and the properties
// panel of the selected item. Both are rebuilt from the editor's fields on
// every redraw and keep no state of their own; every handler works through
// the editor's fields and operations.
//
// A control button derives its look from its id alone: its icon, its
// content under the toolbar display mode (0 text, 1 icons, 2 icons and
// text), its width, whether it works while an edit is pending (Fit, Copy
// Mermaid and the zoom buttons, which change nothing in the diagram) and
// whether it is an item row of the item list. A click, or Enter or Space
// while it has the focus, runs its action after the pending-edit guard and
// goes no further; every other key passes on to the enclosing elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui.h"
#include "structured_diagram_editor/structured_editor.h"
#include "theme/palette.h"

namespace structured_diagram_editor::controls {

namespace ui = platform::ui;
using theme::InterfacePalette;
using EditorCtx = ui::Context<StructuredDiagramEditor>;

inline constexpr std::string_view kToolbarId = "structured-toolbar";
inline constexpr std::string_view kPropertiesId = "structured-properties";

inline constexpr std::string_view kSelectAnItem = "Select a diagram item or an item above to edit its properties.";
inline constexpr std::string_view kEndOfBlock = "End of block. Select its header to change or delete the whole block.";
inline constexpr std::string_view kPropertiesLocked = "Reading: properties are locked.";
inline constexpr std::string_view kColumnDropHint = "Drop on a card to insert before it; drop in a column to append.";
inline constexpr std::string_view kGanttSectionHint =
    "Dates, duration and dependencies use the fields above. Moving changes section ownership only.";
inline constexpr std::string_view kTimelineSectionHint =
    "Period and order use the existing fields and Move earlier/later controls.";

// ---- The toolbar's add controls -----------------------------------------------

// The caption at the head of the edit group ("Entity relationships", ...).
std::string_view kind_caption(EditableDiagramKind kind);
// The item kinds a diagram kind offers add controls for, in order.
std::span<const ItemKind> addable_kinds(EditableDiagramKind kind);

// The add controls a diagram gets: its kinds (Numbering left out once the
// diagram numbers its messages) and whether "Add title" shows.
struct AddControls {
  std::vector<ItemKind> kinds;
  bool title = false;
  friend bool operator==(const AddControls&, const AddControls&) = default;
};
AddControls add_controls(const EditableDiagram& diagram);

// ---- What a button derives from its id ---------------------------------------

std::string control_tooltip(std::string_view id, std::string_view label);
std::optional<std::string_view> icon_for_id(std::string_view id);
// An icon, or the zoom-out glyph.
bool has_icon(std::string_view id);
// Fit, Copy Mermaid, Zoom in and Zoom out run even while an edit is pending.
bool works_while_blocked(std::string_view id);
// The rows of the item list.
bool is_item_row(std::string_view id);

// The display mode a button is sized by: the zoom bar's buttons always as
// icons, add buttons always as icons and text, the rest by the setting.
std::uint8_t sizing_mode(std::uint8_t display_mode, std::string_view id);
// Whether the content shows the label beside its icon.
bool shows_label(std::uint8_t display_mode, std::string_view id);

struct ButtonSizing {
  std::optional<float> width;  // a fixed width (a square icon button)
  float padding = 0;           // left and right
  float min_width = 0;
  friend bool operator==(const ButtonSizing&, const ButtonSizing&) = default;
};
ButtonSizing button_sizing(std::uint8_t display_mode, std::string_view id);

// The inside of a control: icon (or glyph), then the label when shown.
ui::Div button_content(std::uint8_t display_mode, std::string_view id, std::string_view label,
                       const InterfacePalette& palette);

using ControlAction = std::function<void(StructuredDiagramEditor&, ui::Window&, EditorCtx&)>;

// A complete control: id, content, width, tooltip, focus and the two
// listeners. `selected` marks the current choice. Callers may style it
// further, which overrides its own.
ui::Div control_button(StructuredDiagramEditor& editor, const InterfacePalette& palette, EditorCtx& cx, std::string id,
                       std::string label, ControlAction action, bool selected = false);

// ---- Toolbar and properties panel --------------------------------------------

// The toolbar, `width` wide (never wider than its parent).
ui::AnyElement render_toolbar(StructuredDiagramEditor& editor, float width, const InterfacePalette& palette,
                              EditorCtx& cx);

// The texts of the property inputs, in order.
std::vector<std::string> property_texts(const StructuredDiagramEditor& editor, const ui::App& app);

// One choice button per option of a property (`structured-choice-` field
// "-" position), the one equal to `current` marked.
ui::AnyElement choice_buttons(StructuredDiagramEditor& editor, const InterfacePalette& palette, EditorCtx& cx,
                              const std::vector<std::string>& options, std::size_t field, std::string_view current);

// The properties panel of the selected item.
ui::AnyElement render_properties(StructuredDiagramEditor& editor, const InterfacePalette& palette, ui::Window& window,
                                 EditorCtx& cx);

}  // namespace structured_diagram_editor::controls
