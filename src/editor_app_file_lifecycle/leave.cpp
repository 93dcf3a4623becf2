// Leaving a document: the guards of flows that wait, the unsaved-changes
// test, the prompt with its Save branch and the leave sequence.
#include <filesystem>

#include "app_state/trim.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_app_file_permissions/file_permissions.h"
#include "file_access/file_access.h"
#include "nuv_document/lib.h"
#include "nuv_document/state.h"

namespace nuv::file_lifecycle {

namespace ea = editor_app;
namespace nd = nuv_document;

namespace {

// Null when no hooks are installed. Callers also test the single hook, since each may be unset.
ea::EditorAppHooks* hooks(ui::App& app) { return app.try_global<ea::EditorAppHooks>(); }

ea::SavedStyle current_style(const EditorApp& e) {
  return ea::SavedStyle{e.document_font_family, e.role_overrides, e.base_font_size, e.style_preset};
}

void queue_recovery_copy(EditorApp& e, ui::Window& window, Ctx& cx) {
  if (e.preparing_update) return;
  if (auto* h = hooks(cx.app()); h && h->update_recovery_copy) h->update_recovery_copy(e, window, cx);
}

// False when the recovery copy could not be removed (its message is then in
// the status line).
bool discard_recovery_copy(EditorApp& e, ui::Window& window, Ctx& cx) {
  if (auto* h = hooks(cx.app()); h && h->discard_recovery_copy) return h->discard_recovery_copy(e, window, cx);
  // With no hook there is no copy to remove, which counts as success so that leaving can go on.
  return true;
}

// The guard after an await, run as an update of the window.
bool guard_holds(const ui::WeakEntity<EditorApp>& weak, ui::AsyncApp& async, ui::WindowId window,
                 const SaveSnapshot& snapshot) {
  auto held = weak.update(async, [&](EditorApp& e, Ctx& c) {
    // The window is looked up again by id because it may have closed during the wait.
    ui::Window* w = c.app().window(window);
    if (!w || w->closed()) return false;
    return confirm_document_unchanged(e, snapshot, *w, c);
  });
  // An update that could not run counts as a guard that does not hold.
  return held && *held;
}

// Writes the document itself when no save routine is installed: the text
// for the target's kind, atomically; a file the window loaded is replaced
// only while it still holds what was read.
bool write_document_directly(EditorApp& e, const std::string& target, Ctx& cx) {
  bool rich = nd::is_native_document_path(target);
  std::string bytes = e.markdown_for_kind(rich, cx.app());
  std::optional<std::string> current = file_permissions::saved_document_path(e, cx.app());
  std::expected<void, platform::os::FileError> written;
  const bool same = current && same_document_path(*current, target);
  // A standing choice about the disk version matters only when writing back to the same file.
  // Saving a.md as b.md uses neither it nor the expected text and takes the plain atomic write.
  const ea::EditorApp::ChosenDiskVersion* choice = same ? e.standing_disk_choice() : nullptr;
  if (const std::string* expected = e.expected_disk_text(); same && expected)
    written = file_access::save_checked(target, bytes, *expected);
  else if (choice && !choice->text)
    written = file_access::create_file_atomically(target, bytes);
  else
    written = file_access::write_file_atomically(target, bytes);
  // A failed write returns before the path, the baseline or the flags are touched, so the document
  // still counts as unsaved.
  if (!written) {
    e.set_status("Save failed: " + written.error().message, ea::StatusKind::Failure);
    cx.notify();
    return false;
  }
  // Compares the spelling, not the file identity, so another spelling of the same file still
  // updates the path field.
  if (!current || *current != target) {
    e.document_path_input.update(cx.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
      t.set_text(target, text_input::Placement::End, c);
    });
    e.rich_document = rich;
  }
  e.saved_path = target;
  // Must run before the next step, which may replace the saved_markdown set here with the exact
  // bytes written.
  mark_saved_baseline(e, cx.app());
  // Written as the cached source holds it, the baseline goes on sharing it.
  if (!e.markdown_source || e.markdown_source->text() != bytes) e.saved_markdown = std::move(bytes);
  e.unsaved_origin = false;
  e.set_status("Saved " + std::filesystem::path(target).filename().string(), ea::StatusKind::Success);
  cx.notify();
  return true;
}

// The prompt's save step on the UI thread: a fresh snapshot when the
// document was written and nothing is left unsaved, else none (the status
// line says why).
std::optional<SaveSnapshot> save_before_leaving(EditorApp& e, const SaveSnapshot& snapshot, const std::string& target,
                                                ui::Window& window, Ctx& cx) {
  if (!confirm_document_unchanged(e, snapshot, window, cx)) return std::nullopt;
  auto usable = file_permissions::check_path_access(target);
  // Raised whether or not the path turned out usable.
  ++e.path_access_generation;
  if (!usable) {
    e.set_status("Save stopped: " + usable.error().message, ea::StatusKind::Warning);
    cx.notify();
    return std::nullopt;
  }
  bool written = false;
  // An installed hook replaces write_document_directly entirely; it gets the checked path, not the
  // raw target.
  if (auto* h = hooks(cx.app()); h && h->save_before_leaving) written = h->save_before_leaving(e, *usable, window, cx);
  else written = write_document_directly(e, *usable, cx);
  if (!written) return std::nullopt;
  // A successful write is not enough: the style, for one, may still differ from its baseline, and
  // leaving now would lose it.
  if (has_unsaved_changes(e, cx.app())) {
    queue_recovery_copy(e, window, cx);
    e.set_status(kStyleStillUnsaved, ea::StatusKind::Warning);
    cx.notify();
    return std::nullopt;
  }
  // The old snapshot may no longer match, for example when an untitled document has just received
  // a path. The new one needs the stamp added, as capturing leaves it at 0 and the next guard
  // would fail.
  SaveSnapshot fresh = capture_save_snapshot(e, cx.app());
  fresh.dialog_generation = e.dialog_generation;
  return fresh;
}

// Parameters are taken by value so that they live in the coroutine across its waits.
ui::Task<void> run_leave_prompt(ui::WeakEntity<EditorApp> weak, ui::AsyncApp async, ui::WindowId window,
                                LeaveRequest request, std::string question, LeaveAction action, LeaveStay stayed) {
  auto prompt = confirm_unsaved_changes(async, weak, window, std::move(request), std::move(question));
  std::optional<SaveSnapshot> snapshot = co_await std::move(prompt);
  (void)weak.update(async, [&](EditorApp& e, Ctx& c) {
    ui::Window* w = c.app().window(window);
    // The order matters: the recovery copy is removed only once the guard holds, so a document
    // that stays because it changed keeps its copy. Guard, removal and action share one update,
    // leaving no wait between them.
    const bool left = snapshot && w && !w->closed() && confirm_document_unchanged(e, *snapshot, *w, c) &&
                      discard_recovery_copy(e, *w, c);
    // The action's result is dropped, since leave_document has already returned Prompted to its
    // caller.
    if (left) (void)action(e, *w, c);
    else if (stayed) stayed(e, c);
  });
}

}  // namespace

// ---- Guards ------------------------------------------------------------------------

SaveSnapshot capture_save_snapshot(EditorApp& e, ui::App& app) {
  SaveSnapshot s;
  s.path_text = e.document_path(app);
  // The rich form is used even for a plain document, so that two snapshots compare alike.
  s.markdown = e.markdown_for_kind(true, app);
  s.style = current_style(e);
  s.header_text = e.header_input.read(app).text;
  s.footer_text = e.footer_input.read(app).text;
  s.document_generation = e.document_generation;
  s.style_embedded = e.style_embedded;
  return s;
}

bool confirm_document_unchanged(EditorApp& e, const SaveSnapshot& snapshot, ui::Window& window, Ctx& cx) {
  // A diagram being edited meanwhile holds the waiting flow back; its editor
  // says why.
  if (auto* h = cx.app().try_global<ea::EditorAppHooks>();
      h && h->diagram_editor_blocks_leaving && h->diagram_editor_blocks_leaving(e, cx))
    return false;
  // Each leave attempt raises the generation. A prompt stamped 5 ends here once a newer attempt
  // has made it 6, without a message because the newer flow now speaks for the window.
  if (snapshot.dialog_generation != e.dialog_generation) return false;
  SaveSnapshot now = capture_save_snapshot(e, cx.app());
  // The path is compared untrimmed, so even an added space counts as a change. The style and the
  // header and footer texts count as much as the body.
  bool same = now.document_generation == snapshot.document_generation &&
              now.style_embedded == snapshot.style_embedded && now.path_text == snapshot.path_text &&
              now.markdown == snapshot.markdown && now.style == snapshot.style &&
              now.header_text == snapshot.header_text && now.footer_text == snapshot.footer_text;
  if (same) return true;
  e.set_status(kDocumentChanged, ea::StatusKind::Warning);
  queue_recovery_copy(e, window, cx);
  cx.notify();
  return false;
}

// Tests the text first, by whichever form the current view can supply most cheaply, and the style
// only when the text is unchanged. The order of the branches matters: the empty baseline and the
// Source view need their own tests before the general comparison.
bool has_unsaved_changes(EditorApp& e, ui::App& app) {
  if (e.unsaved_origin) return true;
  if (!e.saved_markdown) {
    // Never saved or loaded with a baseline: the file on disk, or for an
    // untitled document its one empty paragraph, is what counts as saved.
    const std::string path = e.document_path(app);
    const std::string trimmed(app_state::trim_white_space(path));
    const std::string markdown =
        nd::state::is_untitled_document_name(trimmed) ? std::string()
                                                      : e.markdown_for_kind(nd::is_native_document_path(trimmed), app);
    if (nd::state::document_differs_from_saved(path, markdown, e.collect_block_contents(app), std::nullopt))
      return true;
  } else if (e.saved_markdown->empty() && e.view_mode == ea::ViewMode::Source) {
    // A new document in Source: changed once it holds more than blank lines
    // (the empty document's own text).
    const std::string& text = e.source_editor_text(app);
    // Three blank lines are no change, while a single letter is.
    if (text.find_first_not_of(" \t\r\n") != std::string::npos) return true;
  } else if (e.view_mode == ea::ViewMode::Source) {
    // The Source editor showing the cached source as it is, the source
    // tells without reading the text.
    const bool source_is_saved = e.markdown_source && e.source_editor_holds_source(app) &&
                                 e.markdown_source->holds_text_of(e.saved_markdown.buffer());
    // Comparing the whole text is the fallback for when the shared buffer cannot settle the
    // question.
    if (!source_is_saved && e.source_editor_text(app) != *e.saved_markdown) return true;
  } else if (e.markdown_source) {
    // A shared buffer answers without comparing characters; equal text in separate buffers still
    // counts as saved.
    if (!e.markdown_source->holds_text_of(e.saved_markdown.buffer()) && e.markdown_source->text() != *e.saved_markdown)
      return true;
  } else if (e.saved_markdown->empty()) {
    // A new document: changed once it holds more than one empty paragraph.
    const auto& blocks = e.collect_block_contents(app);
    // An empty heading is already a change, because its kind is not Paragraph.
    for (const auto& b : blocks)
      if (!b.text.empty() || b.block_type.kind != nd::BlockType::Kind::Paragraph) return true;
    // Two empty paragraphs are a change; one, or no block at all, is not.
    if (blocks.size() > 1) return true;
  } else if (e.document_markdown(app) != *e.saved_markdown) {
    return true;
  }
  // The value 2 skips this test; 0 and 1 are the saved state. A saved 1 with style_embedded now
  // false is an unsaved change.
  if (e.saved_style_embedded != 2 && (e.saved_style_embedded != 0) != e.style_embedded) return true;
  // Without a saved style there is nothing to compare, so the style cannot make the document
  // unsaved.
  if (!e.saved_style) return false;
  return !(*e.saved_style == current_style(e));
}

void mark_saved_baseline(EditorApp& e, ui::App& app) {
  e.unsaved_origin = false;
  // Only whether the window holds unsaved changes is asked again: the blocks
  // and their layout stay as they are, so the view keeps its rows and pages.
  e.unsaved_changes_cache = 2;
  e.chosen_disk_version.reset();
  // Sharing the cached source lets has_unsaved_changes answer later through holds_text_of instead
  // of comparing the full text.
  if (e.markdown_source) e.share_source_as_saved();
  else e.saved_markdown = e.document_markdown(app);
  e.saved_style = current_style(e);
  // Without saved file bytes the earlier value stays, so the embedding test goes on as before.
  if (e.saved_file_bytes) e.saved_style_embedded = e.style_embedded ? 1 : 0;
}

// ---- Leaving -------------------------------------------------------------------------

namespace {

std::optional<std::string> import_source(const EditorApp& e, ui::App& app) {
  const ea::EditorAppHooks* h = app.try_global<ea::EditorAppHooks>();
  return h && h->import_source_path ? h->import_source_path(e, app) : std::nullopt;
}

}  // namespace

std::string suggested_file_name(EditorApp& e, bool rich, ui::App& app) {
  std::string base = import_source(e, app).value_or(std::string(app_state::trim_white_space(e.document_path(app))));
  // A package asked for in plain form keeps its own file name instead of going through
  // save_file_name.
  if (!rich && is_package_path(base)) return std::filesystem::path(base).filename().string();
  return nd::state::save_file_name(base, rich);
}

std::optional<std::string> dialog_directory(EditorApp& e, ui::App& app) {
  std::optional<std::string> path = import_source(e, app);
  if (!path) {
    path = file_permissions::saved_document_path(e, app);
    // Once a chooser is installed its answer is final, even none; the folder of the saved document
    // is then not tried. An import source never gets here.
    if (auto* panel = app.try_global<DialogStartFolder>(); panel && panel->choose) return panel->choose(e, path, app);
  }
  if (!path) return std::nullopt;
  std::filesystem::path parent = std::filesystem::path(*path).parent_path();
  // A bare name such as notes.md has no parent, which gives none rather than an empty folder.
  if (parent.empty()) return std::nullopt;
  return parent.string();
}

LeaveRequest prepare_leave(EditorApp& e, ui::Window& window, Ctx& cx) {
  // Raised before the snapshot is stamped, so that this attempt passes its own guard while older
  // waiting flows fail theirs.
  ++e.dialog_generation;
  LeaveRequest r;
  r.has_unsaved_changes = has_unsaved_changes(e, cx.app());
  if (r.has_unsaved_changes) queue_recovery_copy(e, window, cx);
  r.snapshot = capture_save_snapshot(e, cx.app());
  r.snapshot.dialog_generation = e.dialog_generation;
  r.dialog_folder = dialog_directory(e, cx.app());
  r.suggested_file_name = suggested_file_name(e, true, cx.app());
  return r;
}

ui::Task<std::optional<SaveSnapshot>> confirm_unsaved_changes(ui::AsyncApp cx, ui::WeakEntity<EditorApp> weak,
                                                              ui::WindowId window, LeaveRequest request,
                                                              std::string question) {
  if (!request.has_unsaved_changes) co_return std::move(request.snapshot);
  // The application can be gone when a coroutine runs, so it is fetched and tested here and again
  // after the wait.
  ui::App* app = cx.app();
  if (!app) co_return std::nullopt;
  ui::MessageOptions options;
  options.level = ui::MessageLevel::Warning;
  options.title = std::string(kUnsavedChangesTitle);
  options.text = std::move(question);
  // The answer is an index into this list: 0 saves, 1 discards, 2 cancels. The tests below depend
  // on the order.
  options.buttons = {std::string(kSaveButton), std::string(kDontSaveButton), std::string(kCancelButton)};
  auto dialog = app->dialogs().message(window, std::move(options));
  std::optional<std::size_t> answer = co_await std::move(dialog);
  // Checked before the answer is looked at, so if the document changed meanwhile even Cancel ends
  // with that warning instead of the canceled message.
  if (!guard_holds(weak, cx, window, request.snapshot)) co_return std::nullopt;
  if (answer && *answer == 1) co_return std::move(request.snapshot);
  // A dialog closed without an answer is treated as Cancel.
  if (!answer || *answer != 0) {
    (void)weak.update(cx, [](EditorApp& e, Ctx& c) {
      e.set_status(kActionCanceled, ea::StatusKind::Neutral);
      c.notify();
    });
    co_return std::nullopt;
  }
  // Save.
  std::string target(app_state::trim_white_space(request.snapshot.path_text));
  // Only an untitled document needs a save dialog; others are written to the path in the snapshot.
  if (nd::state::is_untitled_document_name(request.snapshot.path_text)) {
    app = cx.app();
    if (!app) co_return std::nullopt;
    ui::SaveFileOptions save;
    save.title = std::string(kSaveUntitledTitle);
    save.filters = {ui::FileFilter{std::string(kFilterName), {"md", "markdown"}}};
    save.name = request.suggested_file_name;
    save.folder = request.dialog_folder;
    auto pick = app->dialogs().save_file(window, std::move(save));
    std::optional<std::string> picked = co_await std::move(pick);
    // Dismissing the save dialog keeps the document and sets no status here.
    if (!picked) co_return std::nullopt;
    target = std::move(*picked);
    // The save dialog was a second wait, so the guard has to be passed again.
    if (!guard_holds(weak, cx, window, request.snapshot)) co_return std::nullopt;
  }
  // The result is nested: the outer level is empty when the update could not run, the inner one
  // when the save did not succeed. Both keep the document.
  auto saved = weak.update(cx, [&](EditorApp& e, Ctx& c) -> std::optional<SaveSnapshot> {
    ui::Window* w = c.app().window(window);
    if (!w || w->closed()) return std::nullopt;
    return save_before_leaving(e, request.snapshot, target, *w, c);
  });
  if (!saved) co_return std::nullopt;
  co_return std::move(*saved);
}

LeaveOutcome leave_document(EditorApp& e, std::string_view question, LeaveAction action, ui::Window& window,
                            Ctx& cx, LeaveStay stayed) {
  // An empty outcome means Refused, so neither the action nor `stayed` is called.
  if (e.preparing_update) return {};
  // An open diagram editor says itself why the document cannot be left yet.
  if (auto* h = cx.app().try_global<ea::EditorAppHooks>();
      h && h->diagram_editor_blocks_leaving && h->diagram_editor_blocks_leaving(e, cx))
    return {};
  e.offer_onboarding = false;
  if (auto* h = cx.app().try_global<ea::EditorAppHooks>(); h && h->close_onboarding) h->close_onboarding(e, window, cx);
  LeaveRequest request = prepare_leave(e, window, cx);
  if (!request.has_unsaved_changes) {
    // If the recovery copy cannot be removed, the leave is refused and the action does not run.
    if (!discard_recovery_copy(e, window, cx)) return {};
    // Acted says only that the action ran; its own success is in action_result, which may be
    // false.
    return {LeaveStart::Acted, action(e, window, cx)};
  }
  // The question is copied into a string because the view may not outlive this call, and the
  // window is kept by id because it may close before the answer.
  auto task = cx.spawn([request = std::move(request), question = std::string(question), action = std::move(action),
                        stayed = std::move(stayed),
                        id = window.id()](ui::WeakEntity<EditorApp> weak, ui::AsyncApp async) mutable {
    // The captures are moved into the coroutine's parameters, so it does not depend on this lambda
    // staying alive.
    return run_leave_prompt(std::move(weak), std::move(async), id, std::move(request), std::move(question),
                            std::move(action), std::move(stayed));
  });
  // Detached so that the prompt goes on after this function returns and the task handle is gone.
  task.detach();
  return {LeaveStart::Prompted, true};
}

}  // namespace nuv::file_lifecycle
