// The Word import command flow of a main window.
#include "editor_app_office_import/office_import.h"

#include <filesystem>

#include "block_editor/block_editor.h"
#include "document_style/window.h"
#include "editor_app/window_style.h"
#include "document_style/word_styles.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_modes/window_modes.h"

namespace nuv::editor_app::office_import {

namespace {

namespace ds = document_style;
namespace fl = file_lifecycle;
using Ctx = ui::Context<EditorApp>;

// What a window keeps of its imports.
struct WindowImport {
  // Null while no import runs. The pointer also serves as the identity of the import: is_running
  // compares it with the ticket's flag, so a newer import with its own flag makes the older one
  // stale.
  noi::CancelFlag running;
  std::shared_ptr<noi::assets::StagedAssets> staged;
  std::uint64_t staged_epoch = 0;  // the document epoch the staged images belong to
  // Holds the suggested ".nuv.md" path of the last installed import, not the path of the Word file
  // itself; both share the same folder.
  std::optional<std::string> source_path;
  // Keeps repeated imports into one window from registering the release callback again.
  bool release_hooked = false;
};
struct ImportStates {
  std::map<ui::WindowId, WindowImport> windows;
};

// Creates the global and the window's entry on first use, so even a plain query leaves an empty
// entry behind. Map references stay valid when other windows are added, but not after this
// window's entry is erased.
WindowImport& window_state(ui::App& app, ui::WindowId id) {
  if (!app.has_global<ImportStates>()) app.set_global(ImportStates{});
  return app.global<ImportStates>().windows[id];
}

// Takes the window's running import: the window lets go of its flag.
noi::CancelFlag take_running(ui::App& app, ui::WindowId id) { return std::exchange(window_state(app, id).running, {}); }

void cancel(const noi::CancelFlag& flag) {
  if (flag) flag->store(true);
}

// What the document looked like when the import started, carried through every step of the task.
// Later steps compare it with the live editor instead of trusting that nothing happened while they
// waited.
struct Ticket {
  noi::CancelFlag flag;
  std::uint64_t generation = 0;
  std::string path_text;
  std::string markdown;
  std::string suggested_path;
  ui::WindowId window = 0;
};

bool is_running(ui::App& app, const Ticket& t) { return window_state(app, t.window).running == t.flag; }

// The generation is compared first because it is cheap and settles most changes; the full Markdown
// comparison catches edits that left the generation and path alone.
bool same_document(EditorApp& e, const Ticket& t, ui::App& app) {
  return e.document_generation == t.generation && e.document_path(app) == t.path_text &&
         e.document_markdown(app) == t.markdown;
}

bool is_import_current(EditorApp& e, const Ticket& t, ui::App& app) {
  return is_running(app, t) && !t.flag->load() && same_document(e, t, app);
}

// The import no longer fits the document. A moved generation means that
// another document was loaded or created, which ends the import silently.
void discard_changed_import(EditorApp& e, const Ticket& t, Ctx& cx) {
  // A flag that was already taken means another flow canceled or replaced this import and has set
  // its own status, which must not be overwritten here.
  if (!is_running(cx.app(), t)) return;
  cancel(take_running(cx.app(), t.window));
  if (e.document_generation != t.generation) return;
  e.set_status(kDiscarded, StatusKind::Warning);
  cx.notify();
}

// Reached when the report is answered with anything but OK. The flag leaves the window before the
// status is set, so nothing later treats this import as running.
void cancel_import_from_report(EditorApp& e, const Ticket& t, Ctx& cx) {
  if (!is_running(cx.app(), t)) return;
  cancel(take_running(cx.app(), t.window));
  e.set_status(kCanceledFromReport, StatusKind::Neutral);
  cx.notify();
}

// Builds the editors for one slice of blocks, in block order. An empty result tells
// run_import_task to stop building; path and Markdown are left to finish_import, which checks them
// once at the end.
std::vector<BlockEditorHandle> create_block_editor_chunk(EditorApp& e, const Ticket& t,
                                                         std::span<const nd::BlockData> blocks,
                                                         const ds::DocumentStyle& style, Ctx& cx) {
  if (e.preparing_update || t.flag->load() || e.document_generation != t.generation) return {};
  std::vector<BlockEditorHandle> out;
  e.spawn_block_editors_into(out, cx.app(), blocks, e.new_block_editors(std::nullopt, style, e.block_scale()));
  return out;
}

// Last step of the task, for success and failure alike. It ends the running state, then chooses
// between the error status, the install and the discarded message.
void finish_import(EditorApp& e, const Ticket& t, ImportOutcome outcome, std::vector<BlockEditorHandle> editors,
                   ui::Window& window, Ctx& cx) {
  if (!is_running(cx.app(), t)) return;
  // Let go before the install, which may first ask about unsaved changes. From here the import
  // command opens a file dialog again instead of canceling this import; the ticket still holds the
  // flag for the check below.
  take_running(cx.app(), t.window);
  if (t.flag->load()) return;
  if (!e.preparing_update && same_document(e, t, cx.app())) {
    if (!outcome.result) {
      e.set_status(std::string(kImportFailed) + noi::error_text(outcome.result.error()), StatusKind::Failure);
      cx.notify();
      return;
    }
    apply_office_import(e, {std::move(*outcome.result), std::move(editors), t.suggested_path, std::move(outcome.staged)},
                        window, cx);
    return;
  }
  cancel(t.flag);
  // Same rule as in discard_changed_import: a moved generation ends the import without a message,
  // while an edit of the same document is reported.
  if (e.document_generation != t.generation) return;
  e.set_status(kDiscarded, StatusKind::Warning);
  cx.notify();
}

// Puts a blank line after each note and ends with the question: notes "A" and "B" give "A", a
// blank line, "B", a blank line, then the question.
std::string report_text(const std::vector<std::string>& notes) {
  std::string text;
  for (const std::string& note : notes) text += note + "\n\n";
  return text + std::string(kReportQuestion);
}

// Waits for the conversion, checks the ticket, shows the report, builds the editors and finishes.
// Weak handle, ticket and job are taken by value so that they live in the coroutine frame across
// each co_await.
ui::Task<void> run_import_task(ui::WeakEntity<EditorApp> weak, ui::AsyncApp async, Ticket ticket,
                               ui::Task<ImportOutcome> job) {
  ImportOutcome outcome = co_await std::move(job);
  bool current = false;
  auto checked = weak.update(async, [&](EditorApp& e, Ctx& cx) {
    current = is_import_current(e, ticket, cx.app());
    if (!current) discard_changed_import(e, ticket, cx);
  });
  if (!checked || !current) co_return;

  // A failed conversion has no report and no blocks, so it skips both stages and reaches
  // finish_import, which shows its error.
  if (outcome.result && !outcome.result->report_notes.empty()) {
    std::optional<ui::Task<std::optional<std::size_t>>> dialog;
    (void)weak.update(async, [&](EditorApp&, Ctx& cx) {
      ui::MessageOptions options;
      options.level = ui::MessageLevel::Warning;
      options.title = std::string(kReportTitle);
      options.text = report_text(outcome.result->report_notes);
      options.buttons = {"OK", "Cancel"};
      // The dialog is opened inside the update but awaited after it, because the lambda is not a
      // coroutine and the window update must end before the task suspends.
      dialog = cx.app().dialogs().message(0, std::move(options));
    });
    if (!dialog) co_return;
    const std::optional<std::size_t> answer = co_await std::move(*dialog);
    // OK is index 0. Cancel gives 1 and a dismissed dialog gives no value; both compare unequal to
    // 0 and cancel the import.
    if (answer != std::size_t{0}) {
      (void)weak.update(async, [&](EditorApp& e, Ctx& cx) { cancel_import_from_report(e, ticket, cx); });
      co_return;
    }
  }

  std::vector<BlockEditorHandle> editors;
  if (outcome.result) {
    const std::vector<nd::BlockData>& blocks = outcome.result->blocks;
    const ds::DocumentStyle style = imported_style(outcome.result->role_typography).value_or(ds::DocumentStyle{});
    // Each slice gets its own window update. With 70 blocks and a chunk of 32 the slices start at
    // 0, 32 and 64 and hold 32, 32 and 6 blocks. An empty document runs no slice.
    for (std::size_t start = 0; start < blocks.size(); start += kEditorChunk) {
      const std::size_t count = std::min(kEditorChunk, blocks.size() - start);
      std::vector<BlockEditorHandle> chunk;
      auto built = weak.update(async, [&](EditorApp& e, Ctx& cx) {
        chunk = create_block_editor_chunk(e, ticket, std::span(blocks).subspan(start, count), style, cx);
      });
      if (!built) co_return;
      // Leaves the loop rather than the task, so that finish_import still runs, releases the
      // running flag and sets the fitting status.
      if (chunk.empty()) break;
      for (BlockEditorHandle& h : chunk) editors.push_back(std::move(h));
    }
  }
  (void)weak.update(async, [&](EditorApp& e, Ctx& cx) {
    // Looked up again by id because the window may have closed while the task waited; a reference
    // kept from the start could dangle.
    ui::Window* w = cx.app().window(ticket.window);
    if (!w || w->closed()) return;
    finish_import(e, ticket, std::move(outcome), std::move(editors), *w, cx);
  });
}

// Cancels the window's previous import, records the ticket and sends the conversion to the
// background. The ticket is filled in completely before the task that will compare against it is
// spawned.
void start_docx_import(EditorApp& e, std::string path, noi::DocxImportMode mode, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  if (app.window(e.window_id) != &window) return;
  Ticket ticket;
  ticket.suggested_path = suggested_import_path(path);
  cancel(take_running(app, window.id()));
  // Raised first and stored afterwards, so the import's own step does not make its ticket stale.
  // From generation 7, import_document moves to 8, this line to 9, and the ticket holds 9.
  ticket.generation = ++e.document_generation;
  ticket.flag = std::make_shared<std::atomic<bool>>(false);
  window_state(app, window.id()).running = ticket.flag;
  ticket.path_text = e.document_path(app);
  ticket.markdown = e.document_markdown(app);
  ticket.window = window.id();
  e.set_status(kImporting, StatusKind::Neutral);
  cx.notify();
  // The worker owns its copy of the path and shares the flag, so it touches neither the editor nor
  // the ticket. The flag is copied here before the ticket is moved into the next lambda.
  auto job = app.background().spawn(
      [path = std::move(path), flag = ticket.flag, mode] { return import_in_background(path, flag, mode); });
  // This lambda is not a coroutine itself: it moves its captures into the parameters of
  // run_import_task, so the waiting task does not depend on the lambda's lifetime.
  cx.spawn([ticket = std::move(ticket), job = std::move(job)](ui::WeakEntity<EditorApp> weak,
                                                             ui::AsyncApp async) mutable -> ui::Task<void> {
      return run_import_task(std::move(weak), std::move(async), std::move(ticket), std::move(job));
    }).detach();
}

// Waits for the file dialog, then for the review choice, then starts the import. Leaving either
// dialog ends the task without a status, since no import has started yet.
ui::Task<void> choose_import_mode(ui::WeakEntity<EditorApp> weak, ui::AsyncApp async, ui::WindowId window,
                                  ui::Task<std::optional<std::vector<std::string>>> file_dialog) {
  std::optional<std::vector<std::string>> chosen = co_await std::move(file_dialog);
  if (!chosen || chosen->empty()) co_return;
  const std::string path = chosen->front();
  std::optional<ui::Task<std::optional<std::size_t>>> dialog;
  auto asked = weak.update(async, [&](EditorApp&, Ctx& cx) {
    ui::MessageOptions options;
    options.level = ui::MessageLevel::Info;
    options.title = std::string(kChoiceTitle);
    options.text = std::string(kChoiceText);
    options.buttons = {std::string(kPreserveButton), std::string(kFinalButton), std::string(kCancelButton)};
    dialog = cx.app().dialogs().message(0, std::move(options));
  });
  if (!asked || !dialog) co_return;
  const std::optional<std::size_t> answer = co_await std::move(*dialog);
  // Button order decides the meaning: 0 preserves the review, 1 takes the final text. Cancel (2)
  // and a dismissed dialog (no value) both stop here.
  if (answer != std::size_t{0} && answer != std::size_t{1}) co_return;
  const noi::DocxImportMode mode = *answer == 0 ? noi::DocxImportMode::PreserveReview : noi::DocxImportMode::FinalText;
  (void)weak.update(async, [&](EditorApp& e, Ctx& cx) {
    ui::Window* w = cx.app().window(window);
    if (!w || w->closed()) return;
    import_document(e, path, mode, *w, cx);
  });
}


}  // namespace

std::string imported_status(std::size_t notices) {
  return "DOCX imported \u2014 " + std::to_string(notices) + " notice(s). Save as a new NUV document.";
}

// Replaces just the last extension: "/a/report.v2.docx" becomes "/a/report.v2.nuv.md", and
// "/a/report" becomes "/a/report.nuv.md".
std::string suggested_import_path(std::string_view docx_path) {
  std::filesystem::path p{std::string(docx_path)};
  if (p.has_extension()) p.replace_extension("nuv.md");
  else p += ".nuv.md";
  return p.string();
}

std::optional<ds::DocumentStyle> imported_style(const std::map<std::string, noi::TypographySignature>& roles) {
  ds::ImportedStyleMap map;
  for (const auto& [role, s] : roles) {
    ds::ImportedWordStyle w;
    w.font = s.font_family;
    w.size = s.font_size;
    w.spacing_before = s.spacing_before;
    w.spacing_after = s.spacing_after;
    // The line value has a meaning only together with its rule, so without a rule both stay at
    // their defaults.
    if (s.line_rule) {
      w.line_rule = *s.line_rule == noi::TypographySignature::LineRule::Fixed ? ds::ImportedWordStyle::LineRule::Fixed
                                                                             : ds::ImportedWordStyle::LineRule::Proportional;
      w.line = s.line;
    }
    map.emplace(role, std::move(w));
  }
  return ds::parse_style_map(map);
}

// Runs off the UI thread. Images are staged when the conversion produced some; if staging fails,
// the whole import becomes an error, so no document arrives without its images.
ImportOutcome import_in_background(std::string path, noi::CancelFlag cancel, noi::DocxImportMode mode) {
  auto result = noi::docx::import_docx_file(path, cancel, mode);
  if (!result || result->staged_images.empty()) return {std::move(result), nullptr};
  auto staged = noi::assets::stage_import_images(*result);
  if (!staged) return {std::unexpected(staged.error()), nullptr};
  return {std::move(result), std::make_shared<noi::assets::StagedAssets>(std::move(*staged))};
}

noi::CancelFlag running_import(ui::App& app, ui::WindowId window) { return window_state(app, window).running; }

std::shared_ptr<noi::assets::StagedAssets> staged_images(ui::App& app, ui::WindowId window) {
  return window_state(app, window).staged;
}

// Before the first import the epoch may happen to match the initial 0, which does no harm because
// staged is still null then.
std::shared_ptr<noi::assets::StagedAssets> staged_images(const EditorApp& e, ui::App& app) {
  const WindowImport& state = window_state(app, e.window_id);
  return state.staged_epoch == e.document_epoch ? state.staged : nullptr;
}

std::expected<noi::assets::CommittedImages, std::string> commit_staged_images(const EditorApp& e, ui::App& app,
                                                                              std::string_view markdown,
                                                                              const std::string& target) {
  auto staged = staged_images(e, app);
  // No staged images for this document: the text is wrapped unchanged, so callers handle one
  // result type in both cases.
  if (!staged) return noi::assets::CommittedImages(std::string(markdown), std::nullopt);
  auto committed = noi::assets::commit_staged_images(*staged, markdown, target);
  if (!committed) return std::unexpected(noi::error_text(committed.error()));
  return std::move(*committed);
}

std::optional<std::string> import_source_path(const EditorApp& e, ui::App& app) {
  const WindowImport& state = window_state(app, e.window_id);
  return state.staged_epoch == e.document_epoch ? state.source_path : std::nullopt;
}

std::optional<std::string> import_source_path(ui::App& app, ui::WindowId window) {
  return window_state(app, window).source_path;
}

// Works as a toggle: with an import running it cancels that one and stops, otherwise it opens the
// file dialog.
void import_office_document(EditorApp& e, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  // Taking the flag out of the window before raising it makes the canceled task find itself no
  // longer running, so it ends silently and the status set here stays.
  if (noi::CancelFlag running = take_running(app, window.id())) {
    cancel(running);
    e.set_status(kCanceled, StatusKind::Neutral);
    cx.notify();
    return;
  }
  if (app.window(e.window_id) != &window) return;
  ui::OpenFilesOptions options;
  options.title = std::string(kDialogTitle);
  options.filters = {{std::string(kFilterName), {"docx"}}};
  options.folder = fl::dialog_directory(e, app);
  // An imported document has no folder yet: its Word file's folder stands in.
  if (!options.folder)
    if (auto source = import_source_path(e, app))
      if (auto parent = std::filesystem::path(*source).parent_path(); !parent.empty()) options.folder = parent.string();
  auto dialog = app.dialogs().open_files(window.id(), std::move(options));
  cx.spawn([id = window.id(), dialog = std::move(dialog)](ui::WeakEntity<EditorApp> weak,
                                                          ui::AsyncApp async) mutable -> ui::Task<void> {
      return choose_import_mode(std::move(weak), std::move(async), id, std::move(dialog));
    }).detach();
}

// Ends any running import and moves the generation before handing over. start_docx_import repeats
// both steps, which then finds no flag to cancel and moves the generation once more.
void import_document(EditorApp& e, std::string path, noi::DocxImportMode mode, ui::Window& window, Ctx& cx) {
  cancel(take_running(cx.app(), window.id()));
  ++e.document_generation;
  // The path-access gate grants an import path at once.
  start_docx_import(e, std::move(path), mode, window, cx);
}

void apply_office_import(EditorApp& e, ImportHandOver hand_over, ui::Window& window, Ctx& cx) {
  // Shared so that the callback can be copied or kept while the save question is open without
  // copying the result. The content is moved out when the callback runs, so it can deliver once.
  auto shared = std::make_shared<ImportHandOver>(std::move(hand_over));
  (void)fl::leave_document(
      e, kSaveQuestion,
      [shared](EditorApp& self, ui::Window& w, Ctx& c) {
        install_imported_document(self, std::move(*shared), w, c);
        return true;
      },
      window, cx);
}

// Starts a new document, then fills in style, blocks, review data and import state, and last
// resets history and the saved state. The bookkeeping follows the content because it describes
// what was just installed.
void install_imported_document(EditorApp& e, ImportHandOver hand_over, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  fl::new_document(e, window, cx);
  // The fields are moved out one by one below; report_notes stays untouched because its size is
  // needed for the final status.
  noi::DocxImportResult& result = hand_over.result;
  const std::optional<ds::DocumentStyle> style = imported_style(result.role_typography);
  // A style, comments or revisions give the document the fixed import name. Plain content with
  // none of these keeps the path text that the new document already has.
  const bool named = style || !result.front_matter.comments.empty() || !result.front_matter.revisions.empty();
  if (style) {
    editor_app::install_window_style(e, *style);
    e.style_embedded = true;
  }
  const std::string name = named ? std::string(kImportedName) : e.document_path(app);
  std::vector<nd::BlockData> blocks = std::move(result.blocks);
  e.install_prepared_document(name, std::nullopt, std::move(blocks), std::move(hand_over.editors), cx);
  if (named)
    e.document_path_input.update(app, [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
      t.set_text(std::string(kImportedName), text_input::Placement::Start, c);
    });
  e.replace_reviewed_state(std::move(result.front_matter.comments), std::move(result.front_matter.revisions), false, cx);
  WindowImport& state = window_state(app, window.id());
  state.staged = std::move(hand_over.staged);
  // Read after the document was replaced, so it is the epoch of the imported one. Once the epoch
  // moves on, the epoch-checked lookups stop returning these images and this path.
  state.staged_epoch = e.document_epoch;
  state.source_path = hand_over.suggested_path;
  if (!state.release_hooked) {
    // A closed window's staged images go with it.
    state.release_hooked = true;
    // Captures the id rather than the state, and erasing the entry drops the window's share of the
    // staged images. try_global allows for the states being gone already.
    cx.on_release([id = window.id()](EditorApp&, ui::App& a) {
      if (auto* states = a.try_global<ImportStates>()) states->windows.erase(id);
    });
  }
  e.rich_document = true;
  e.markdown_source.reset();

  editor_modes::sync_block_editor_modes(e, cx);
  // In source view the text is derived from the blocks, so it is rebuilt now that they are
  // installed.
  if (e.view_mode == ViewMode::Source) e.sync_source_from_blocks(false, cx);
  e.reset_history(app);
  e.resnapshot_review_blocks(app);
  // The content has no saved counterpart: the saved text is dropped and the document marked
  // changed, so that the import counts as unsaved work.
  e.unsaved_origin = true;
  e.saved_markdown.reset();
  e.mark_changed();
  // Focus follows the visible view: the source editor, or else the first block. A document without
  // blocks sets no focus.
  if (e.view_mode == ViewMode::Source) e.source_editor.read(app).focus_handle().focus(window);
  else if (!e.block_editors.empty()) e.block_editors.front().read(app).focus_handle.focus(window);
  e.set_status(imported_status(result.report_notes.size()), StatusKind::Warning);
  if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->discard_recovery_copy)
    (void)hooks->discard_recovery_copy(e, window, cx);
  cx.notify();
}

// Creates the hooks global if it is missing and fills in three members, leaving hooks set by
// others in place.
void install_office_import(ui::App& app) {
  if (!app.has_global<EditorAppHooks>()) app.set_global(EditorAppHooks{});
  app.global<EditorAppHooks>().import_office_document = [](EditorApp& e, ui::Window& w, Ctx& cx) {
    import_office_document(e, w, cx);
  };
  app.global<EditorAppHooks>().import_source_path = [](const EditorApp& e, ui::App& a) -> std::optional<std::string> {
    if (e.saved_path) return std::nullopt;  // forgotten once the document was saved
    return import_source_path(e, a);
  };
  // Gives the save path one of three answers: no value when there are no staged images, an error
  // text when the commit fails, or the text to write with a callback that reports whether writing
  // succeeded.
  app.global<EditorAppHooks>().commit_staged_images =
      [](const EditorApp& e, ui::App& a, std::string_view text, const std::string& target)
      -> std::expected<std::optional<EditorAppHooks::StagedImagesCommit>, std::string> {
    // Checked here because commit_staged_images would return the unchanged text as a commit, which
    // the caller could not tell from a real one.
    if (!staged_images(e, a)) return std::nullopt;
    auto committed = commit_staged_images(e, a, text, target);
    if (!committed) return std::unexpected(committed.error());
    // After this function returns, the callback holds the record alone, so the fate of the copied
    // images depends on it. Its reset releases the record at once, which makes it a callback for a
    // single call.
    auto record = std::make_shared<noi::assets::CommittedImages>(std::move(*committed));
    std::string written = record->text();
    // Dropping the record without keep() removes a folder the commit made.
    return EditorAppHooks::StagedImagesCommit{std::move(written), [record](bool ok) mutable {
                                                if (ok) record->keep();
                                                record.reset();
                                              }};
  };
}

}  // namespace nuv::editor_app::office_import
