// Shared pieces of the window's dialogs: the backdrop and card of a modal
// dialog, the dialog buttons, and listeners that update the window's
// EditorApp through a weak handle.
#pragma once

#include <functional>
#include <string>

#include "editor_app_dialogs/dialogs.h"

namespace editor_app_dialogs::detail {

using Op = std::function<void(EditorApp&, ui::Window&, ui::Context<EditorApp>&)>;
using theme::Slot;

inline void run(const ui::WeakEntity<EditorApp>& weak, const Op& op, ui::Window& w, ui::App& app) {
  weak.update(app, [&](EditorApp& e, ui::Context<EditorApp>& cx) { op(e, w, cx); });
}

inline bool activates(const ui::KeyDownEvent& k) {
  return (k.keystroke.key == "enter" || k.keystroke.key == "space") && !k.keystroke.modifiers.control &&
         !k.keystroke.modifiers.alt && !k.keystroke.modifiers.platform;
}

// The full-window backdrop that dims the window and swallows left presses;
// its single child is centred.
ui::Div modal_backdrop(std::string id, const InterfacePalette& p);
// The card on the backdrop: `width` wide (at most 95% of the window).
ui::Div modal_card(const InterfacePalette& p, float width);
// A choice or secondary button of a dialog.
ui::Div dialog_button(ui::ElementId id, const InterfacePalette& p, bool selected);
// The dialog's one primary button.
ui::Div primary_button(ui::ElementId id, const InterfacePalette& p);
// A button node for assistive technology whose default action runs `op`.
ui::Div access_button(ui::Div el, std::string id, std::string label, ui::WeakEntity<EditorApp> weak, Op op);

ui::Div render_diagram_export_dialog(EditorApp& e, const DiagramExportDialog& dialog, ui::Window& window,
                                     ui::Context<EditorApp>& cx, const InterfacePalette& p);

}  // namespace editor_app_dialogs::detail
