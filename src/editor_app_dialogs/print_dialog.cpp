// The window's print dialog: the printers the platform names, Cancel and
// Print. It is drawn while the window's print_dialog_open is set; Cancel and
// the print job's result clear it.
#include "editor_app_dialogs/modal.h"

namespace editor_app_dialogs {

using namespace detail;
namespace ea = nuv::editor_app;
using Ctx = ui::Context<EditorApp>;

// Stores the choice on the editor, not in the dialog, so it is still selected when the dialog is
// opened again.
void select_printer(EditorApp& e, std::string name, Ctx& cx) {
  e.selected_printer = std::move(name);
  cx.notify();
}

// Clears only the open flag; the selected printer is kept.
void close_print_dialog(EditorApp& e, Ctx& cx) {
  e.print_dialog_open = false;
  cx.notify();
}

// Hands over to the start_print hook if one is installed. With no hook, the dialog simply stays
// open and is drawn again.
void print_from_dialog(EditorApp& e, ui::Window& window, Ctx& cx) {
  // The dialog stays open: the print job's result closes it.
  if (auto* h = cx.app().try_global<ea::EditorAppHooks>(); h && h->start_print) h->start_print(e, window, cx);
  cx.notify();
}

// Returns nothing while the dialog is closed, which lets render_dialog_overlay go on to the next
// one.
std::optional<ui::AnyElement> render_print_dialog(EditorApp& e, ui::Window&, Ctx& cx, const InterfacePalette& p) {
  if (!e.print_dialog_open) return std::nullopt;
  auto weak = cx.weak_entity();
  // Turns an operation on the editor into a click handler that reaches it through the weak handle,
  // so the buttons do not hold a reference to the editor between frames.
  auto on_click = [weak](Op op) {
    return [weak, op = std::move(op)](const ui::ClickEvent&, ui::Window& w, ui::App& app) { run(weak, op, w, app); };
  };
  auto list = ui::div().id("printers-scroll-container").flex_col().gap(ui::px(2)).max_h(ui::px(240)).overflow_y_scroll();
  // A missing printer list and an empty one look the same to the user: both show the message
  // instead of buttons.
  const auto* printers = cx.app().try_global<AvailablePrinters>();
  if (!printers || printers->names.empty()) {
    list = std::move(list).child(ui::div().text_color(p[Slot::text_muted]).child(std::string(kNoPrinters)));
  } else {
    // The ids use a running number instead of the name, so two printers with the same name still
    // get separate buttons. Selection goes by name, so both would be highlighted.
    std::size_t n = 0;
    for (const std::string& name : printers->names) {
      const bool selected = e.selected_printer == name;
      // The handler captures its own copy of the name, because the printer list may have changed
      // by the time of the click.
      list = std::move(list).child(dialog_button(ui::ElementId("print-dialog-printer", n++), p, selected)
                                       .w_full()
                                       .justify_start()
                                       .on_click(on_click([name](EditorApp& ed, ui::Window&, Ctx& c) {
                                         select_printer(ed, name, c);
                                       }))
                                       .child(name));
    }
  }
  // The card stops left presses as the backdrop does. The list inside it scrolls beyond a height
  // of 240, which keeps Cancel and Print in place however many printers there are.
  auto card = modal_card(p, 420)
                  .id("print-dialog-card")
                  .gap(ui::px(14))
                  .on_mouse_down(ui::MouseButton::Left,
                                 [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); })
                  .child(ui::div().text_size(p.text_sizes[9]).font_weight(700).child("Print"))
                  .child(std::move(list))
                  .child(ui::div()
                             .flex_row()
                             .justify_end()
                             .gap(ui::px(8))
                             .child(dialog_button("print-dialog-cancel", p, false)
                                        .on_click(on_click([](EditorApp& ed, ui::Window&, Ctx& c) {
                                          close_print_dialog(ed, c);
                                        }))
                                        .child("Cancel"))
                             .child(primary_button("print-dialog-print", p)
                                        .on_click(on_click([](EditorApp& ed, ui::Window& w, Ctx& c) {
                                          print_from_dialog(ed, w, c);
                                        }))
                                        .child("Print")));
  return ui::AnyElement(modal_backdrop("print-dialog-backdrop", p).child(std::move(card)));
}

}  // namespace editor_app_dialogs
