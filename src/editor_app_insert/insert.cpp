/*
 * Puts links and images into a document, from a modal dialog, a file picker or dropped files.
 * Opening the dialog records the target block and selection for that window, and confirming uses
 * this record, because by then the focus is in the dialog's fields. The typed text lives in two
 * inputs owned by the EditorApp, which the link and image dialogs share. Local image files pass
 * the path-access gate before they are inserted, and their paths are then written relative to the
 * saved document. The dialog is drawn over the window by a wrapper around the frame-rendering
 * hook.
 */
#include "editor_app_insert/insert.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "app_ui/app_ui.h"
#include "platform/base/percent.h"
#include "block_editor/image_sources.h"
#include "editor_app/hooks.h"
#include "editor_app_file_permissions/file_permissions.h"
#include "editor_app_selection/insertion.h"
#include "text_input/text_input.h"
#include "theme/palette.h"
#include "url_utils/relative_path.h"

namespace insert_tools {

namespace ea = nuv::editor_app;
namespace be = block_editor;
namespace fl = nuv::file_lifecycle;
using ea::StatusKind;
using theme::Slot;
using C = ui::Context<EditorApp>;

namespace {

// One dialog record per window, kept in an app global. A std::map keeps its entries in place when
// others are added, so a reference from dialog_state stays good while another window's record is
// created.
struct InsertStore {
  std::map<ui::WindowId, InsertDialogState> by_window;
};

void set_input(const ui::Entity<text_input::TextInput>& input, std::string text, ui::App& app) {
  input.update(app, [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
    t.set_text(std::move(text), text_input::Placement::End, c);
  });
}

std::string input_text(const ui::Entity<text_input::TextInput>& input, ui::App& app) {
  return input.read(app).text;
}

// Returns a view into the caller's text, which has to outlive it. Text of whitespace alone gives
// an empty view. For "  a b " the first kept index is 2 and the last 4, so substr(2, 3) yields "a
// b" with its inner space.
std::string_view trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(b, e - b + 1);
}

// The block whose editor has the focus, else the remembered one.
std::optional<std::size_t> target_block(EditorApp& e, ui::Window& window, C& cx) {
  // The real focus goes first, since focused_block may still name the block that was used before.
  for (std::size_t i = 0; i < e.block_editors.size(); ++i)
    if (e.block_editors[i].read(cx.app()).focus_handle.contains_focused(window)) return i;
  // The remembered index can lie past the end after blocks were removed, so it is checked before
  // use.
  if (e.focused_block && *e.focused_block < e.block_editors.size()) return e.focused_block;
  return std::nullopt;
}

// A UTF-8 continuation byte has the form 10xxxxxx, and a cut in front of one would split a
// character. For the two bytes C3 A9, offsets 0 and 2 are boundaries and 1 is not. The size test
// comes before the read, so an offset past the end gives false without touching the text.
bool is_char_boundary(std::string_view text, std::size_t at) {
  return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

std::string slashes(std::string text) {
  std::ranges::replace(text, '\\', '/');
  return text;
}

// The folder the image pickers start in: the saved document's folder.
std::optional<std::string> picker_folder(const EditorApp& e, ui::App& app) {
  const auto saved = nuv::file_permissions::saved_document_path(e, app);
  if (!saved) return std::nullopt;
  std::error_code ec;
  // The error_code overload does not throw: a path that cannot be examined counts as not being a
  // folder, and its parent is tried instead.
  if (std::filesystem::is_directory(*saved, ec)) return *saved;
  const auto parent = std::filesystem::path(*saved).parent_path();
  // A bare file name has no parent; the picker then opens without a suggested folder.
  if (parent.empty()) return std::nullopt;
  return parent.string();
}

ui::Div secondary_button(const theme::InterfacePalette& p, ui::ElementId id, float px_side, float px_vert) {
  // Copied out of the palette because the hover closure runs after this function has returned,
  // when the palette reference may no longer be valid.
  const ui::Hsla hover = p[Slot::selected_hover];
  return ui::div()
      .id(std::move(id))
      .px_(ui::px(px_side))
      .py(ui::px(px_vert))
      .rounded(6)
      .border(1)
      .border_color(p[Slot::border])
      .bg(p[Slot::hover])
      .text_color(p[Slot::text])
      .cursor(ui::CursorStyle::PointingHand)
      .hover([hover](ui::Style& s) { s.background = hover; });
}

template <class F>
ui::Div on_activate(ui::Div el, const ui::WeakEntity<EditorApp>& weak, F f) {
  // The handler holds a weak handle and its own copy of f, so an element left over from an earlier
  // frame neither keeps the EditorApp alive nor refers to a finished stack frame.
  auto run = [weak, f](ui::Window& w, ui::App& app) {
    weak.update(app, [&](EditorApp& e, C& cx) { f(e, w, cx); });
  };
  // The action runs on release. The press is only swallowed, so that it does not travel on to the
  // backdrop or to handlers further out.
  return std::move(el)
      .on_mouse_down(ui::MouseButton::Left,
                     [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); })
      .on_mouse_up(ui::MouseButton::Left, [run](const ui::MouseUpEvent&, ui::Window& w, ui::App& app) {
        run(w, app);
        app.stop_propagation();
      });
}

ui::Div labeled_input(const theme::InterfacePalette& p, std::string label, std::string id,
                      const ui::Entity<text_input::TextInput>& input) {
  // The input entity is embedded, not its text, so the typed text, the caret and the focus survive
  // although the dialog around it is rebuilt for each frame.
  return ui::div()
      .flex_col()
      .gap(ui::px(6))
      .child(ui::div().text_color(p[Slot::text_muted]).text_size(p.text_sizes[3]).child(std::move(label)))
      .child(ui::div()
                 .id(std::move(id))
                 .h(ui::px(38))
                 .px_(ui::px(10))
                 .flex()
                 .items_center()
                 .rounded(6)
                 .border(1)
                 .border_color(p[Slot::border])
                 .bg(p[Slot::page_bg])
                 .child(ui::view(input)));
}

}  // namespace

// Creates the store and the window's record on first use, so callers always get a record and need
// no test for a missing one. The reference is to the live record: setting its kind opens or closes
// the dialog at the next drawing.
InsertDialogState& dialog_state(ui::App& app, ui::WindowId window) {
  if (!app.has_global<InsertStore>()) app.set_global(InsertStore{});
  return app.global<InsertStore>().by_window[window];
}

std::string relative_link_path(const EditorApp& e, ui::App& app, std::string_view path) {
  std::string out(path);
  const std::filesystem::path p(out);
  // Only absolute paths are rewritten. Web addresses and paths that are already relative keep
  // their form apart from the slashes.
  if (p.is_absolute()) {
    // With the document at /docs/a.md, the image /docs/img/x.png is expressed from /docs, giving
    // img/x.png. Without a saved document, or when no relative path can be formed, the absolute
    // path stays.
    if (auto saved = nuv::file_permissions::saved_document_path(e, app)) {
      const auto folder = std::filesystem::path(*saved).parent_path();
      if (!folder.empty())
        if (auto rel = url_utils::relative_path(folder.string(), out)) out = *rel;
    }
  }
  // Applied on every route, so a Windows path such as img\x.png is written with forward slashes.
  return slashes(std::move(out));
}

void begin_insert_link(EditorApp& e, ui::Window& window, C& cx) {
  if (!e.ensure_editable(ea::kDocumentEditAction, "Inserting a link", cx)) return;
  ui::App& app = cx.app();
  const auto block = target_block(e, window, cx);
  if (!block) {
    e.set_status(kNoLinkBlock, StatusKind::Warning);
    cx.notify();
    return;
  }
  const be::BlockEditor& editor = e.block_editors[*block].read(app);
  const std::size_t start = editor.selection.start, end = editor.selection.end;
  std::string link_text;
  // The test order matters: start <= end together with end <= size bounds both offsets before any
  // byte is looked at. A range that fails, or that would split a character, leaves the link text
  // empty instead of making substr throw or copying half a character.
  if (start <= end && end <= editor.text.size() && is_char_boundary(editor.text, start) &&
      is_char_boundary(editor.text, end))
    link_text = editor.text.substr(start, end - start);
  // Has to be read before the next line moves link_text away.
  const bool taken = !link_text.empty();
  set_input(e.link_text_input, std::move(link_text), app);
  set_input(e.link_url_input, "", app);
  // Block and selection are stored before the focus moves into the dialog; afterwards the focused
  // block could no longer be determined from the window.
  dialog_state(app, e.window_id) = {InsertDialogKind::Link, *block, start, end};
  // With selected text the link text is already filled in, so the URL is the field still needed;
  // otherwise the user starts with the text.
  const auto& focus = taken ? e.link_url_input : e.link_text_input;
  focus.update(app, [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) { t.focus(window, c); });
  cx.notify();
}

void begin_insert_image(EditorApp& e, ui::Window& window, C& cx) {
  if (!e.ensure_editable(ea::kDocumentEditAction, "Inserting an image", cx)) return;
  ui::App& app = cx.app();
  const auto block = target_block(e, window, cx);
  if (!block) {
    e.set_status(kNoImageBlock, StatusKind::Warning);
    cx.notify();
    return;
  }
  // The inputs are shared with the link dialog and keep their text when a dialog is cancelled, so
  // both are emptied here.
  set_input(e.link_text_input, "", app);
  set_input(e.link_url_input, "", app);
  // An image becomes a block of its own after the target, so no selection is needed and the range
  // is zero.
  dialog_state(app, e.window_id) = {InsertDialogKind::Image, *block, 0, 0};
  e.link_text_input.update(app, [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
    t.focus(window, c);
  });
  cx.notify();
}

void cancel_insert_dialog(EditorApp& e, C& cx) {
  // Only the kind is reset. That alone hides the dialog, and the next begin call overwrites the
  // remaining fields and both inputs.
  dialog_state(cx.app(), e.window_id).kind = InsertDialogKind::None;
  cx.notify();
}

// Confirms the open dialog. Missing input leaves it open with a warning so that the user can
// complete it; once the input is accepted the dialog is closed first and the insertion runs from a
// copy of its record.
void insert_link_or_image(EditorApp& e, ui::Window& window, C& cx) {
  ui::App& app = cx.app();
  InsertDialogState& state = dialog_state(app, e.window_id);
  // The document may have become read-only while the dialog was open. In that case the dialog
  // closes, since confirming again could not succeed.
  if (!e.ensure_editable(ea::kDocumentEditAction, "Inserting content", cx)) {
    state.kind = InsertDialogKind::None;
    cx.notify();
    return;
  }
  // Makes a confirmation harmless when the dialog is already closed.
  if (state.kind == InsertDialogKind::None) return;
  const std::string text = input_text(e.link_text_input, app);
  // The view from trim points into the temporary returned by input_text. Building a string within
  // the same expression copies it before that temporary ends.
  const std::string target(trim(input_text(e.link_url_input, app)));
  if (target.empty()) {
    e.set_status(state.kind == InsertDialogKind::Link    ? kEnterLinkTarget
                 : state.kind == InsertDialogKind::Image ? kEnterImageTarget
                                                         : kEnterDiagram,
                 StatusKind::Warning);
    cx.notify();
    return;
  }
  // This function inserts no diagrams; the record is left untouched for that kind.
  if (state.kind == InsertDialogKind::Diagram) return;
  if (state.kind == InsertDialogKind::Link) {
    // Only the test is trimmed. The text goes to apply_link as typed, so " see " keeps its outer
    // spaces while "   " is refused.
    if (trim(text).empty()) {
      e.set_status(kEnterLinkText, StatusKind::Warning);
      cx.notify();
      return;
    }
    // A copy is needed because state is the live record, which the next line changes and later
    // calls may refill.
    const InsertDialogState taken = state;
    state.kind = InsertDialogKind::None;
    // Blocks can be removed while the dialog is open, so the recorded index is checked again
    // before it is used.
    if (taken.target_block >= e.block_editors.size()) {
      e.set_status(kLinkBlockGone, StatusKind::Warning);
      cx.notify();
      return;
    }
    if (!e.ensure_editable(ea::kDocumentEditAction, "Inserting a link", cx)) {
      cx.notify();
      return;
    }
    // Recorded before the change, so that undo returns to the text as it was without the link.
    e.record_undo_step(app);
    // The handle is copied so that the update does not depend on a reference into block_editors,
    // which could move if the list changed.
    const ea::BlockEditorHandle editor = e.block_editors[taken.target_block];
    editor.update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
      b.apply_link(taken.selection_start, taken.selection_end, text, target, c);
    });
    // Returns the keyboard to the block, which lost it to the dialog, and remembers that block as
    // the current one to match.
    editor.read(app).focus_handle.focus(window);
    e.focused_block = taken.target_block;
    // After the window has taken the block's change (which clears the
    // status line as typing does).
    cx.defer([weak = cx.weak_entity()](ui::App& a) {
      // The update runs later, when the EditorApp may already be gone, hence the weak handle.
      weak.update(a, [](EditorApp& ed, C& c) {
        ed.set_status(kInsertedLink, StatusKind::Success);
        c.notify();
      });
    });
    cx.notify();
    return;
  }
  // An image: a local file goes through the path-access gate and is linked
  // relative to the document; a web address is used as typed.
  const InsertDialogState taken = state;
  // Stays empty when there is no document folder; a relative target then has no base to be
  // resolved against.
  std::optional<std::filesystem::path> folder;
  if (auto f = e.document_folder(app)) folder = std::filesystem::path(*f);
  const auto local = be::resolve_local_image_path(target, folder);
  const std::string alt(trim(text));
  state.kind = InsertDialogKind::None;
  // A target that names no local file, or that starts with "#", needs no file access and is linked
  // straight away.
  if (!local || target.starts_with("#")) {
    nuv::editor_app::insertion::insert_image(e, taken.target_block, alt, relative_link_path(e, app, target), window,
                                             cx);
    cx.notify();
    return;
  }
  nuv::file_permissions::with_path_access(
      e, local->first.string(), "Insert image",
      [&](EditorApp& ed, std::string usable, ui::Window& w, C& c) {
        // From here on the path handed back by the gate is used and not the typed one, both for
        // the list of granted paths and for the link.
        ed.granted_image_paths.push_back(usable);
        nuv::editor_app::insertion::insert_image(ed, taken.target_block, alt, relative_link_path(ed, c.app(), usable),
                                                 w, c);
        return true;
      },
      window, cx);
  cx.notify();
}

void insert_image_with_access(EditorApp& e, std::size_t after_block, const std::vector<std::string>& paths,
                              ui::Window& window, C& cx) {
  // Takes one image per drop: from a.txt, b.png and c.png only b.png is inserted. What counts as
  // an image is decided by image_kind_for_path.
  const auto first = std::ranges::find_if(
      paths, [](const std::string& p) { return nuv::editor_app::insertion::image_kind_for_path(p); });
  if (first == paths.end()) {
    e.set_status(kDropNoImage, StatusKind::Warning);
    cx.notify();
    return;
  }
  // Comes after the search, so a drop without an image gets its own message even in a document
  // that cannot be edited.
  if (!e.ensure_editable(ea::kDocumentEditAction, nuv::editor_app::insertion::kInsertingImage, cx)) return;
  nuv::file_permissions::with_path_access(
      e, *first, "Insert image",
      [&](EditorApp& ed, std::string usable, ui::Window& w, C& c) {
        ed.granted_image_paths.push_back(usable);
        // The file name without its last extension serves as the alt text: "cat.v2.png" gives
        // "cat.v2".
        std::string alt = std::filesystem::path(usable).stem().string();
        // File names need not be valid UTF-8 on every platform, and the alt text becomes part of
        // the document, so such a name is replaced by a fixed word, as is an empty one.
        if (alt.empty() || !platform::base::is_valid_utf8(alt)) alt = "Image";
        nuv::editor_app::insertion::insert_image(ed, after_block, std::move(alt),
                                                 relative_link_path(ed, c.app(), usable), w, c);
        return true;
      },
      window, cx);
}

void choose_image_file(EditorApp& e, ui::Window& window, C& cx) {
  ui::App& app = cx.app();
  // Remembers the document, the dialog and the target field as they are before the picker opens.
  // on_image_file_picked compares against this, because the user can go on working while the
  // picker is up.
  ImagePickRequest request{fl::capture_save_snapshot(e, app), dialog_state(app, e.window_id),
                           input_text(e.link_url_input, app)};
  request.guard.dialog_generation = e.dialog_generation;
  ui::OpenFilesOptions options;
  options.title = "Choose an image";
  options.filters = {{std::string(kImageFilterName), {"png", "jpg", "jpeg", "gif", "webp", "svg"}}};
  options.folder = picker_folder(e, app);
  auto dialog = app.dialogs().open_files(window.id(), std::move(options));
  // The window's id is captured and not a reference, since the window can close while the
  // coroutine waits.
  cx.spawn([id = window.id(), request = std::move(request), dialog = std::move(dialog)](
               ui::WeakEntity<EditorApp> weak, ui::AsyncApp async) mutable -> ui::Task<void> {
      std::optional<std::vector<std::string>> chosen = co_await std::move(dialog);
      // No result means the picker was dismissed; an empty list is handled the same way, so
      // front() below has an element.
      if (!chosen || chosen->empty()) co_return;
      (void)weak.update(async, [&](EditorApp& ed, C& c) {
        // Looked up again after the wait; a window that has gone or is closed ends the pick
        // without effect.
        ui::Window* w = c.app().window(id);
        if (!w || w->closed()) return;
        on_image_file_picked(ed, chosen->front(), request, *w, c);
      });
    }).detach();
}

// Writes the picked path into the target field and inserts nothing. The user still confirms the
// dialog, and insert_link_or_image then handles the path like a typed one.
void on_image_file_picked(EditorApp& e, std::string path, const ImagePickRequest& request, ui::Window& window, C& cx) {
  ui::App& app = cx.app();
  if (!fl::confirm_document_unchanged(e, request.guard, window, cx)) return;
  // True while the dialog is the one the picker was started from and its target field is unedited.
  // A dialog that was closed and reopened on another block, or a path typed in the meantime, makes
  // the pick stale, and it is dropped silently.
  auto still = [&](const EditorApp& ed) {
    const InsertDialogState& now = dialog_state(app, ed.window_id);
    if (now.kind != request.dialog.kind) return false;
    // With no dialog open, block and selection are leftovers of an earlier one and say nothing, so
    // they are compared only for an open dialog.
    if (now.kind != InsertDialogKind::None &&
        (now.target_block != request.dialog.target_block || now.selection_start != request.dialog.selection_start ||
         now.selection_end != request.dialog.selection_end))
      return false;
    return input_text(ed.link_url_input, app) == request.target_text;
  };
  if (!still(e)) return;
  nuv::file_permissions::with_path_access(
      e, std::move(path), "Select image",
      [&](EditorApp& ed, std::string usable, ui::Window&, C& c) {
        // Asked a second time after the path-access gate, directly before the field is
        // overwritten; returning false reports that the path was not used.
        if (!still(ed)) return false;
        ed.granted_image_paths.push_back(usable);
        set_input(ed.link_url_input, relative_link_path(ed, c.app(), usable), c.app());
        c.notify();
        return true;
      },
      window, cx);
}

ui::AnyElement render_insert_dialog(EditorApp& e, ui::Window&, C& cx) {
  const InsertDialogState& state = dialog_state(cx.app(), e.window_id);
  // Diagram shares the record but is not drawn here, so it gets the same empty element as a closed
  // dialog.
  if (state.kind != InsertDialogKind::Link && state.kind != InsertDialogKind::Image) return ui::AnyElement(ui::div());
  const bool image = state.kind == InsertDialogKind::Image;
  const theme::InterfacePalette p = theme::palette_for(e.dark_appearance);
  const auto weak = cx.weak_entity();
  ui::Div card = ui::div()
                     .id("insert-dialog")
                     .w(ui::px(440))
                     .max_w(ui::relative(0.95f))
                     .p(ui::px(24))
                     .rounded(10)
                     .border(1)
                     .border_color(p[Slot::border])
                     .bg(p[Slot::insert_dialog_bg])
                     .flex_col()
                     .gap(ui::px(16));
  // The builder methods consume the element and return it, so the card has to be assigned back
  // after each step; a dropped result would lose the card.
  for (const auto& s : p.shadows)
    card = std::move(card).shadow(ui::BoxShadow{s.color, {s.offset_x, s.offset_y}, s.blur_radius, s.spread_radius});
  card = std::move(card)
             .child(ui::div()
                        .font_weight(700)
                        .text_color(p[Slot::text])
                        .text_size(p.text_sizes[6])
                        .child(image ? "Insert Image" : "Insert Link"))
             .child(labeled_input(p, image ? "Alt text" : "Link text", "insert-text-field", e.link_text_input))
             .child(labeled_input(p, image ? "Image path or URL" : "URL or relative path", "insert-target-field",
                                  e.link_url_input));
  if (image) {
    ui::Div choose = app_ui::tooltip_text(
        on_activate(secondary_button(p, "insert-choose-file", 12, 7).child("Choose file\u2026"), weak,
                    [](EditorApp& ed, ui::Window& w, C& c) { choose_image_file(ed, w, c); }),
        p, "Choose a local image file");
    card = std::move(card).child(ui::div().flex().flex_row().child(std::move(choose)));
  } else {
    card = std::move(card).child(ui::div());
  }
  const ui::Hsla accent_hover = p[Slot::accent_hover];
  ui::Div cancel = app_ui::tooltip_text(
      on_activate(secondary_button(p, "insert-cancel", 14, 8).child("Cancel"), weak,
                  [](EditorApp& ed, ui::Window&, C& c) { cancel_insert_dialog(ed, c); }),
      p, "Close without inserting");
  // Uses the same function as the Enter key below, so both ways of confirming apply the same
  // checks.
  ui::Div insert = app_ui::tooltip_text(
      on_activate(ui::div()
                      .id("insert-confirm")
                      .px_(ui::px(14))
                      .py(ui::px(8))
                      .rounded(6)
                      .bg(p[Slot::accent])
                      .text_color(p[Slot::on_accent])
                      .cursor(ui::CursorStyle::PointingHand)
                      .hover([accent_hover](ui::Style& s) { s.background = accent_hover; })
                      .child(image ? "Insert image" : "Insert link"),
                  weak, [](EditorApp& ed, ui::Window& w, C& c) { insert_link_or_image(ed, w, c); }),
      p, image ? "Insert the image after the current block" : "Insert the link into the current text block");
  card = std::move(card).child(
      ui::div().flex().flex_row().justify_end().gap(ui::px(10)).child(std::move(cancel)).child(std::move(insert)));
  // The backdrop fills the window and occludes what lies beneath, which makes the dialog modal for
  // the mouse. A press beside the card is swallowed and does not close the dialog, so typed text
  // is not lost to a stray click.
  return ui::AnyElement(ui::div()
                            .id("insert-backdrop")
                            .absolute()
                            .top(ui::px(0))
                            .left(ui::px(0))
                            .right(ui::px(0))
                            .bottom(ui::px(0))
                            .size_full()
                            .bg(p[Slot::insert_backdrop])
                            .font_family(p.font_family)
                            .text_size(p.text_sizes[4])
                            .flex()
                            .items_center()
                            .justify_center()
                            .occlude()
                            .on_mouse_down(ui::MouseButton::Left,
                                           [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) {
                                             app.stop_propagation();
                                           })
                            .on_key_down([weak](const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
                              // Escape, Enter and Tab are stopped here so that the window's own
                              // handling does not act on them too. Other keys pass on unchanged.
                              if (k.keystroke.key == "escape") {
                                weak.update(app, [&](EditorApp& ed, C& c) { cancel_insert_dialog(ed, c); });
                                app.stop_propagation();
                              } else if (k.keystroke.key == "enter") {
                                weak.update(app, [&](EditorApp& ed, C& c) { insert_link_or_image(ed, w, c); });
                                app.stop_propagation();
                              } else if (k.keystroke.key == "tab") {
                                // Tab and Shift+Tab go to the other of the two fields.
                                weak.update(app, [&](EditorApp& ed, C& c) {
                                  // With two fields, forward and backward lead to the same place,
                                  // so Shift is not examined. If neither field has the focus, Tab
                                  // goes to the text field.
                                  const bool in_text =
                                      ed.link_text_input.read(c.app()).focus_handle.contains_focused(w);
                                  const auto& next = in_text ? ed.link_url_input : ed.link_text_input;
                                  next.update(c.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& tc) {
                                    t.focus(w, tc);
                                  });
                                });
                                app.stop_propagation();
                              }
                            })
                            .child(std::move(card)));
}

// Fills the hooks through which the rest of the window reaches these functions. The four commands
// replace whatever was set before, while render_frame is wrapped, so a renderer installed earlier
// keeps working beneath the dialog.
void install_insert(ui::App& app) {
  if (!app.has_global<ea::EditorAppHooks>()) app.set_global(ea::EditorAppHooks{});
  auto& h = app.global<ea::EditorAppHooks>();
  h.begin_insert_link = [](EditorApp& e, ui::Window& w, C& cx) { begin_insert_link(e, w, cx); };
  h.begin_insert_image = [](EditorApp& e, ui::Window& w, C& cx) { begin_insert_image(e, w, cx); };
  h.insert_dropped_images = [](EditorApp& e, std::size_t after, const std::vector<std::string>& paths, ui::Window& w,
                               C& cx) { insert_image_with_access(e, after, paths, w, cx); };
  h.replace_image = [](EditorApp& e, std::size_t block, ui::Window& w, C& cx) {
    image_replacement::begin_image_replacement(e, block, w, cx);
  };
  // Copied before the assignment below; reading the hook from inside the new function would find
  // that function itself and recurse without end.
  auto previous = h.render_frame;
  h.render_frame = [previous](EditorApp& e, ui::AnyElement canvas, ui::Window& w, C& cx) {
    // Without an earlier renderer the canvas is placed in a plain full-size column, so a frame
    // comes out either way.
    ui::AnyElement frame = previous ? previous(e, std::move(canvas), w, cx)
                                    : ui::AnyElement(ui::div().flex_col().size_full().child(std::move(canvas)));
    const InsertDialogKind kind = dialog_state(cx.app(), e.window_id).kind;
    // The extra layer exists only while a link or image dialog is open; otherwise the frame is
    // returned as it came.
    if (kind != InsertDialogKind::Link && kind != InsertDialogKind::Image) return frame;
    return ui::AnyElement(ui::div()
                              .id("insert-layer")
                              .relative()
                              .flex_col()
                              .size_full()
                              .child(std::move(frame))
                              .child(render_insert_dialog(e, w, cx)));
  };
}

}  // namespace insert_tools
