// The diagram export dialog: appearance, background and PNG scale of an
// exported Mermaid diagram, its focus cycle and keys, and the export itself
// (image prepared in the background, destination from the save dialog,
// written atomically).
#include "editor_app_dialogs/modal.h"
#include "file_access/file_access.h"

namespace editor_app_dialogs {

using namespace detail;
namespace ead = editor_app_diagrams;
namespace ea = nuv::editor_app;
using Ctx = ui::Context<EditorApp>;

namespace {

// A document that was never saved has no path. Opening the dialog and each later check both go
// through here, so the remembered path and the live one are formed alike, and a first save or a
// Save As in between can be noticed.
std::optional<std::filesystem::path> export_document_path(const EditorApp& e) {
  if (!e.saved_path) return std::nullopt;
  return std::filesystem::path(*e.saved_path);
}

// The window as the export sees it; `text` holds the block's text the state points into.
ead::LiveDiagramState live_state(const EditorApp& e, const ead::DiagramExportDialogState& s, ui::App& app,
                                 std::string& text) {
  // The fields for the block are filled in only when an editor matches; for a block deleted
  // meanwhile they keep their defaults.
  ead::LiveDiagramState live;
  live.revision = e.content_revision;
  live.document_path = export_document_path(e);
  for (const auto& editor : e.block_editors) {
    // Matched by entity id, not by position, because inserting or removing blocks above shifts the
    // index but not the id.
    if (editor.entity_id() != s.block_id) continue;
    const auto& b = editor.read(app);
    live.block_present = true;
    live.block_is_mermaid = b.block_data().block_type.kind == nuv_document::BlockType::Kind::Mermaid;
    text = b.block_data().text;
    // The string belongs to the caller and must outlive every use of the returned state, which is
    // why callers declare `held` before the check.
    live.block_text = text;
  }
  return live;
}

// Finds the dialog again after a wait. The id tells apart two openings in one window: if dialog 1
// was closed and dialog 2 opened, a result meant for 1 gets null here. The pointer refers into the
// window's state and is dead once that optional is reset or replaced.
DiagramExportDialog* open_dialog(EditorApp& e, ui::App& app, std::uint64_t dialog_id) {
  DialogState& st = dialog_state(app, e.window_id);
  if (!st.diagram_export || st.diagram_export->state.dialog_id != dialog_id) return nullptr;
  return &*st.diagram_export;
}

// The export after the image is ready: the destination, a last check, the write.
ui::Task<void> save_image(ui::WeakEntity<EditorApp> weak, ui::AsyncApp async, ui::WindowId window,
                          ead::DiagramExportDialogState state, std::string bytes) {
  ui::App* app = async.app();
  if (!app) co_return;
  const ead::ExportDestinationRequest request = ead::export_destination_request(state);
  ui::SaveFileOptions options;
  options.title = request.title;
  options.filters = {ui::FileFilter{request.filter_name, {request.extension}}};
  options.name = request.default_file_name;
  if (request.start_folder) options.folder = request.start_folder->string();
  auto pick = app->dialogs().save_file(window, std::move(options));
  std::optional<std::string> target = co_await std::move(pick);
  // No destination chosen: the export ends without a write and without a status message.
  if (!target) co_return;
  (void)weak.update(async, [&](EditorApp& e, Ctx& cx) {
    std::string held;
    // The document may have changed while the destination was being chosen, so the image could be
    // outdated. Nothing suspends between this check and the write below. The dialog is already
    // closed, so results go to the status bar.
    if (!ead::diagram_export_still_current(state, live_state(e, state, cx.app(), held))) {
      e.set_status(ead::kExportChangedWhileChoosing, ea::StatusKind::Warning);
      cx.notify();
      return;
    }
    if (auto written = file_access::write_file_atomically(*target, bytes); !written) {
      e.set_status(std::string(ead::kExportFailedPrefix) + written.error().message, ea::StatusKind::Failure);
    } else {
      e.set_status(ead::kDiagramExported, ea::StatusKind::Success);
    }
    cx.notify();
  });
}

ui::Task<void> prepare_image(ui::WeakEntity<EditorApp> weak, ui::AsyncApp async, ui::WindowId window,
                             ead::DiagramExportDialogState state) {
  // The job gets its own copies of the source and options, so the background work never touches
  // editor state.
  auto job = async.background().spawn([source = state.source, options = state.options] {
    return mermaid_export::export_diagram_image(source, options);
  });
  std::expected<std::string, std::string> image = co_await std::move(job);
  bool save = false;
  (void)weak.update(async, [&](EditorApp& e, Ctx& cx) {
    std::string held;
    // Looked up by id only now, since the dialog could be closed or replaced during the wait
    // above.
    DiagramExportDialog* dialog = open_dialog(e, cx.app(), state.dialog_id);
    if (!dialog) return;  // closed meanwhile: the result is dropped
    if (!image) {
      e.set_status(ead::report_export_failure(&dialog->state, image.error()), ea::StatusKind::Failure);
    } else if (!ead::diagram_export_still_current(state, live_state(e, state, cx.app(), held))) {
      // The dialog stays open with a message. Clearing `busy` matters because
      // confirm_diagram_export ignores requests while it is set.
      dialog->state.busy = false;
      dialog->state.message = std::string(ead::kExportChangedWhilePreparing);
    } else {
      // This destroys the dialog, so `dialog` must not be used after this line. The focus then
      // goes back to the editor, if the window still exists.
      dialog_state(cx.app(), e.window_id).diagram_export.reset();
      if (ui::Window* w = cx.app().window(window)) e.focus_handle.focus(*w);
      save = true;
    }
    cx.notify();
  });
  // `save` is set only in the branch where the image holds a value, so dereferencing it below is
  // valid.
  if (!save) co_return;
  if (ui::App* app = async.app()) {
    // The save runs as a separate, detached task because this coroutine is owned by `export_task`,
    // which opening or closing an export dialog resets. Once the destination is being asked for,
    // such a reset no longer stops the export.
    auto task = app->spawn([weak, window, state, bytes = std::move(*image)](ui::AsyncApp a) mutable {
      return save_image(weak, a, window, std::move(state), std::move(bytes));
    });
    task.detach();
  }
}

}  // namespace

void open_diagram_export_dialog(EditorApp& e, std::size_t block, std::uint8_t format, ui::Window& window, Ctx& cx) {
  if (block >= e.block_editors.size()) return;
  const auto& editor = e.block_editors[block];
  const auto data = editor.read(cx.app()).block_data();
  if (data.block_type.kind != nuv_document::BlockType::Kind::Mermaid) return;
  DialogState& st = dialog_state(cx.app(), e.window_id);
  // Dropping the task cancels a preparation started by the dialog that is about to be replaced.
  st.export_task.reset();
  DiagramExportDialog dialog;
  // Records the text, path, block id and revision that the later checks compare with the live
  // window. The first dialog of a window gets id 1, the next 2. Only format 1 passes true for PNG.
  dialog.state = ead::open_diagram_export_state(std::string(data.text), export_document_path(e), st.next_dialog_id++,
                                                editor.entity_id(), e.content_revision, format == 1,
                                                e.dark_appearance);
  dialog.dialog_focus = cx.focus_handle();
  // The handles are indexed by ExportControl, so the array must have a slot for each of its
  // values.
  for (auto& f : dialog.control_focus) f = cx.focus_handle().tab_index(0).tab_stop(true);
  dialog.dialog_focus.focus(window);
  st.diagram_export = std::move(dialog);
  cx.notify();
}

void set_diagram_export_option(EditorApp& e, std::string_view group, std::size_t index, Ctx& cx) {
  DialogState& st = dialog_state(cx.app(), e.window_id);
  if (!st.diagram_export) return;
  if (ead::set_diagram_export_option(st.diagram_export->state, group, index)) cx.notify();
}

void confirm_diagram_export(EditorApp& e, ui::Window& window, Ctx& cx) {
  DialogState& st = dialog_state(cx.app(), e.window_id);
  // While an image is being prepared, another Enter or click on Save is ignored, so one dialog
  // never runs two exports.
  if (!st.diagram_export || st.diagram_export->state.busy) return;
  ead::DiagramExportDialogState& s = st.diagram_export->state;
  std::string held;
  if (!ead::diagram_export_still_current(s, live_state(e, s, cx.app(), held))) {
    s.message = std::string(ead::kExportChangedBeforeSave);
    cx.notify();
    return;
  }
  s.busy = true;
  s.message.reset();
  // The task works on a copy of the state as it is now. Everything is passed to the coroutine by
  // value, so its frame owns the data and does not depend on this lambda's captures. The window
  // goes along as an id because it may close before the image is ready.
  st.export_task = cx.spawn([state = s, id = window.id()](ui::WeakEntity<EditorApp> weak, ui::AsyncApp async) {
    return prepare_image(std::move(weak), std::move(async), id, state);
  });
  cx.notify();
}

// Cancel and Escape both end here. Resetting the task as well stops a preparation still under way.
void close_diagram_export_dialog(EditorApp& e, ui::Window& window, Ctx& cx) {
  DialogState& st = dialog_state(cx.app(), e.window_id);
  st.diagram_export.reset();
  st.export_task.reset();
  e.focus_handle.focus(window);
  cx.notify();
}

namespace detail {

ui::Div render_diagram_export_dialog(EditorApp& e, const DiagramExportDialog& dialog, ui::Window& window, Ctx& cx,
                                     const InterfacePalette& p) {
  (void)e;
  const ead::DiagramExportDialogState& s = dialog.state;
  const bool png = mermaid_export::export_is_png(s.options);
  auto weak = cx.weak_entity();
  // The focus never leaves the open dialog.
  if (!dialog.dialog_focus.contains_focused(window)) {
    // The controls are also asked one by one, so a focused button is not robbed of the focus.
    bool inside = false;
    for (const auto& f : dialog.control_focus) inside = inside || f.is_focused(window);
    if (!inside) {
      auto focus = dialog.dialog_focus;
      window.on_next_frame([weak, focus](ui::Window& w, ui::App& app) {
        (void)app;
        if (weak.upgrade()) focus.focus(w);
      });
    }
  }
  // Makes an element a focusable control that runs `op` on a click or an activating key. The
  // handlers hold a weak reference and copies, since they run after this render has returned.
  auto control = [&](ui::Div el, ead::ExportControl c, Op op) {
    const ui::FocusHandle focus = dialog.control_focus[std::size_t(c)];
    return std::move(el)
        .track_focus(focus)
        .on_click([weak, op](const ui::ClickEvent&, ui::Window& w, ui::App& app) { run(weak, op, w, app); })
        .on_key_down([weak, op, focus, c](const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
          if (!focus.is_focused(w)) return;
          const bool space = k.keystroke.key == "space";
          // Enter on Save… goes on to the dialog, which starts the export too.
          if (!activates(k) || (c == ead::ExportControl::Save && !space)) return;
          run(weak, op, w, app);
          // Without this, Enter on Cancel or on an option would also reach the dialog's handler
          // and start the export.
          app.stop_propagation();
        });
  };
  auto card = modal_card(p, 440)
                  .id("diagram-export-card")
                  .child(ui::div().text_size(p.text_sizes[9]).child(std::string("Export diagram as ") +
                                                                    (png ? "PNG" : "SVG")))
                  .child(ui::div().text_color(p[Slot::text_muted]).child(std::string(ead::kExportDirectionNote)));
  for (std::string_view group : {std::string_view("appearance"), std::string_view("background"),
                                 std::string_view("scale")}) {
    if (group == "scale" && !png) continue;
    auto row = ui::div().flex_row().flex_wrap().gap(ui::px(6));
    for (const ead::ExportOptionButton& b : ead::option_buttons(s, group)) {
      const std::string key(group);
      // The click handler keeps its own group name and index, because the button list is gone by
      // the time it runs.
      const std::size_t index = b.index;
      row = std::move(row).child(control(dialog_button(ui::ElementId(key, index), p, b.selected), b.control,
                                         [key, index](EditorApp& ed, ui::Window&, Ctx& c) {
                                           set_diagram_export_option(ed, key, index, c);
                                         })
                                     .child(b.label));
    }
    card = std::move(card).child(std::move(row));
  }
  if (png) card = std::move(card).child(ui::div().text_color(p[Slot::text_muted]).child(std::string(mermaid_export::kPngLimitNote)));
  if (s.message) card = std::move(card).child(ui::div().id("diagram-export-error").text_color(p[Slot::danger]).child(*s.message));
  // While busy, Save shows the preparing label and pressing it does nothing, but Cancel still
  // works and drops the task.
  card = std::move(card).child(
      ui::div()
          .flex_row()
          .justify_end()
          .gap(ui::px(8))
          .child(control(dialog_button("diagram-export-cancel", p, false), ead::ExportControl::Cancel,
                         [](EditorApp& ed, ui::Window& w, Ctx& c) { close_diagram_export_dialog(ed, w, c); })
                     .child("Cancel"))
          .child(control(primary_button("diagram-export-save", p), ead::ExportControl::Save,
                         [](EditorApp& ed, ui::Window& w, Ctx& c) { confirm_diagram_export(ed, w, c); })
                     .child(s.busy ? "Preparing\u2026" : "Save\u2026")));
  // The key handler keeps a copy, as the dialog passed in may be closed before a key arrives.
  const DiagramExportDialog keys = dialog;
  return modal_backdrop("diagram-export-dialog", p)
      .track_focus(dialog.dialog_focus)
      .on_key_down([weak, keys](const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
        const std::string& key = k.keystroke.key;
        if (key == "enter") {
          run(weak, [](EditorApp& ed, ui::Window& ww, Ctx& c) { confirm_diagram_export(ed, ww, c); }, w, app);
        } else if (key == "escape") {
          run(weak, [](EditorApp& ed, ui::Window& ww, Ctx& c) { close_diagram_export_dialog(ed, ww, c); }, w, app);
        } else if (key == "tab") {
          // Stays empty when the focus is on the dialog itself and not on a control;
          // next_export_focus then picks the control without a starting point.
          std::optional<ead::ExportControl> current;
          for (std::size_t i = 0; i < keys.control_focus.size(); ++i)
            if (keys.control_focus[i].is_focused(w)) current = ead::ExportControl(i);
          const auto next = ead::next_export_focus(keys.state, current, k.keystroke.modifiers.shift);
          keys.control_focus[std::size_t(next)].focus(w);
        } else {
          // Other keys leave before propagation is stopped, so they travel on.
          return;
        }
        app.stop_propagation();
      })
      .child(std::move(card));
}

}  // namespace detail
}  // namespace editor_app_dialogs
