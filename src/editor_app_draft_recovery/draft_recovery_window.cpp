/*
 * Keeps an on-disk recovery copy of each window's unsaved document and offers copies left behind
 * when the application starts. A timer loop calls update_recovery_copy, which compares the
 * document with the last queued state and passes a snapshot to the window's writer only when
 * something differs. At start-up, run_offer scans off the UI, asks about each copy, and then
 * restores one or opens the start-up document. The two paths share the WindowRecovery entry held
 * per window id in an app global. install_draft_recovery wires all this into the hooks and wraps
 * the hooks set earlier, so it must run after those are installed.
 */
#include "editor_app_draft_recovery/draft_recovery_window.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "app_state/recent_files.h"
#include "document_style/window.h"
#include "draft_recovery/restored_images.h"
#include "draft_recovery/writer.h"
#include "editor_app/window_style.h"
#include "editor_app/hooks.h"
#include "editor_app_document_file/document_file.h"
#include "editor_app_document_file/rebase.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_app_file_permissions/file_permissions.h"
#include "editor_app_office_import/office_import.h"
#include "nuv_document/lib.h"
#include "platform/os/paths.h"

namespace nuv::draft_recovery_window {

namespace dr = ::draft_recovery;
namespace os = platform::os;
using editor_app::EditorAppHooks;
using editor_app::StatusKind;
using Ctx = ui::Context<EditorApp>;

namespace {

// What was last handed to the writer. The text itself is kept only when
// nothing else tells whether it changed: of the cached source taken as it
// is, its stamp does; of the Source editor's text, the editor's revision
// and the text's length do.
struct QueuedCopy {
  // Set only when the cached source can be used as it is; otherwise empty, and one of the two
  // fields below tells changes apart.
  std::optional<std::uint64_t> source_stamp;
  // Revision and text length, set only in Source view when the cached source cannot be used as it
  // is.
  std::optional<std::pair<std::uint64_t, std::size_t>> editor_revision;
  // Left empty whenever a stamp or an editor revision is set, so that a long text is not built on
  // every tick just to be compared.
  std::string markdown;
  document_style::DocumentStyle style;
  std::optional<std::string> path;
};

// Lives from the first state_of call for a window until the timer loop erases it after the window
// has gone.
struct WindowRecovery {
  std::optional<dr::RecoveryWriter> writer;
  // Empty means there is nothing to compare with, so the next update queues a copy if the document
  // is unsaved. It is cleared after a failed write, a removal and a restore.
  std::optional<QueuedCopy> last_queued;
  bool timer_started = false;
  // The images a restore staged, kept while its document is the window's.
  std::shared_ptr<nuv_package::StagedImages> staged;
  // The document_epoch the staged images belong to; when the window's epoch differs, they are no
  // longer used.
  std::uint64_t staged_epoch = 0;
};

// Whether this application has begun its one scan of the recovery folder
// (the first window scans; windows opened later only open their document).
struct RecoveryScan {
  // Flipped by offer_recovery_copies in the same step that reads it, so only one window gets to
  // scan.
  bool started = false;
};

// Per-window state, keyed by window id. Held through a pointer so that the
// map can be moved into the app's globals.
struct RecoveryWindows {
  std::shared_ptr<std::map<ui::WindowId, WindowRecovery>> windows =
      std::make_shared<std::map<ui::WindowId, WindowRecovery>>();
};

// Creates the entry when it is missing, unlike find_state. The reference stays valid while other
// windows come and go, because std::map never moves its nodes; only erasing this id ends it.
WindowRecovery& state_of(ui::App& app, ui::WindowId id) {
  if (!app.has_global<RecoveryWindows>()) app.set_global(RecoveryWindows{});
  return (*app.global<RecoveryWindows>().windows)[id];
}

// Looks up without creating, so asking about a window that has no recovery state leaves none
// behind. Null means no state.
WindowRecovery* find_state(ui::App& app, ui::WindowId id) {
  auto* all = app.try_global<RecoveryWindows>();
  if (!all) return nullptr;
  auto it = all->windows->find(id);
  return it == all->windows->end() ? nullptr : &it->second;
}

// Two missing paths match, so an untitled document equals itself; a missing path never matches a
// present one. Present paths are compared by the platform's rules, not byte by byte.
bool paths_match(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return !a && !b;
  return os::paths_equal(*a, *b, os::native_path_flavor());
}

// Without the hook nothing counts as unsaved, and update_recovery_copy then queues nothing.
bool unsaved(EditorApp& e, ui::App& app) {
  auto* h = app.try_global<EditorAppHooks>();
  return h && h->has_unsaved_changes && h->has_unsaved_changes(e, app);
}

std::optional<std::string> working_folder() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec || cwd.empty()) return std::nullopt;
  return cwd.string();
}


// What the offer keeps to tell whether the user touched the window while a
// dialog was open.
struct OfferGuard {
  file_lifecycle::SaveSnapshot snapshot;
  bool unsaved = false;
  std::uint64_t edit_generation = 0;
};

// The dialog generation is set here from the window itself, whatever the snapshot capture put
// there, because same_guard compares it.
OfferGuard capture_guard(EditorApp& e, ui::App& app) {
  OfferGuard g;
  g.snapshot = file_lifecycle::capture_save_snapshot(e, app);
  g.snapshot.dialog_generation = e.dialog_generation;
  g.unsaved = unsaved(e, app);
  g.edit_generation = e.edit_generation;
  return g;
}

// One difference in any compared field counts as the user having touched the window. A new field
// in OfferGuard has no effect until it is compared here.
bool same_guard(const OfferGuard& a, const OfferGuard& b) {
  const auto& x = a.snapshot;
  const auto& y = b.snapshot;
  return x.path_text == y.path_text && x.markdown == y.markdown && x.style == y.style &&
         x.header_text == y.header_text && x.footer_text == y.footer_text &&
         x.document_generation == y.document_generation && x.style_embedded == y.style_embedded &&
         x.dialog_generation == y.dialog_generation && a.unsaved == b.unsaved &&
         a.edit_generation == b.edit_generation;
}

// Returns once the dialog has been answered, or at once if the application has gone. The window
// may have changed meanwhile, so callers check their guard again before acting on it.
ui::Task<void> show_unavailable(ui::AsyncApp async, ui::WindowId window, std::string text) {
  ui::App* app = async.app();
  if (!app) co_return;
  ui::MessageOptions options;
  options.level = ui::MessageLevel::Warning;
  options.title = std::string(kUnavailableTitle);
  options.text = std::move(text);
  options.buttons = {"OK"};
  (void)co_await app->dialogs().message(window, std::move(options));
}

// A copy that holds nothing the file lacks: the save landed and the process
// ended before it removed the copy. Such a copy is removed, never offered.
bool already_saved(const std::string& copy_path) {
  // Whatever cannot be proved equal is kept: an unreadable copy, an untitled one, one with assets,
  // or an original that is unreadable, a package, or different in text or style gives false.
  auto snapshot = dr::read_snapshot(copy_path);
  if (!snapshot || !snapshot->original_path || !snapshot->assets.empty()) return false;
  auto on_disk = file_lifecycle::read_document(*snapshot->original_path);
  if (!on_disk || on_disk->package_bytes || on_disk->text != snapshot->source || on_disk->style != snapshot->style)
    return false;
  std::error_code ec;
  // remove returns false both for a file that was already gone and for a failed removal. The
  // exists check separates them: gone gives true, still present gives false and the entry stays in
  // the list.
  return std::filesystem::remove(copy_path, ec) || !std::filesystem::exists(copy_path, ec);
}

// Every await lets the user work in the window, so the guard is compared again after each one.
// Once it differs the coroutine ends without opening the start-up document, which would replace
// what the user has begun.
ui::Task<void> run_offer(ui::WeakEntity<EditorApp> weak, ui::AsyncApp async, ui::WindowId window, OfferGuard guard,
                         bool scans, std::optional<std::string> startup, StartupOpener open_startup) {
  // File reading and comparing run on a background thread; the job captures only the flag and
  // never touches the window.
  auto job = async.background().spawn([scans] {
    // The one start-up job of the application also clears what killed saves
    // left beside the recent documents.
    if (scans)
      if (auto list = app_state::recent_files_path()) (void)app_state::remove_stale_save_files_beside_recent(*list);
    auto scanned = dr::scan_at_startup(scans);
    // Failed entries stay in the list because their label is the message shown to the user below.
    if (scanned)
      std::erase_if(*scanned, [](const dr::RecoveryEntry& entry) { return !entry.failed && already_saved(entry.path); });
    return scanned;
  });
  std::expected<std::vector<dr::RecoveryEntry>, std::string> scanned = co_await std::move(job);
  // An update that yields nothing, because the editor has gone, counts as touched.
  auto untouched = [&]() {
    auto same = weak.update(async, [&](EditorApp& e, Ctx& c) { return same_guard(capture_guard(e, c.app()), guard); });
    return same && *same;
  };
  if (!untouched()) co_return;
  std::vector<dr::RecoveryEntry> entries;
  // A failed scan leaves the list empty, so after the message the flow goes straight on to the
  // start-up document.
  if (!scanned) co_await show_unavailable(async, window, scanned.error());
  else entries = std::move(*scanned);
  if (!entries.empty()) (void)weak.update(async, [](EditorApp& e, Ctx&) { e.offer_onboarding = false; });

  for (const dr::RecoveryEntry& entry : entries) {
    // Also covers the passes that continue after a message dialog, where the window was free to
    // change.
    if (!untouched()) co_return;
    if (entry.failed) {
      co_await show_unavailable(async, window, entry.label);
      continue;
    }
    ui::App* app = async.app();
    if (!app) co_return;
    ui::MessageOptions options;
    options.level = ui::MessageLevel::Info;
    options.title = std::string(kOfferTitle);
    options.text = std::string(kOfferLead) + entry.label + std::string(kOfferTail);
    options.buttons = {std::string(kRestoreButton), std::string(kDiscardButton), std::string(kLaterButton)};
    // The answer is an index into the buttons: 0 is Restore, 1 is Discard, 2 is Later. A closed
    // dialog gives no index, equals neither tested value, and so ends the loop as Later does.
    std::optional<std::size_t> answer = co_await app->dialogs().message(window, std::move(options));
    if (!untouched()) co_return;
    if (answer == std::size_t{0}) {
      // Only a failed restore clears this. If the window was closed or touched, the lambda returns
      // early with it still true, and the offer ends just as after a successful restore.
      bool done = true;
      std::string failure;
      (void)weak.update(async, [&](EditorApp& e, Ctx& c) {
        ui::Window* w = c.app().window(window);
        // Checked again inside the same update that restores, so nothing can change the window
        // between the check and the replacement.
        if (!w || w->closed() || !same_guard(capture_guard(e, c.app()), guard)) return;
        e.startup_complete = true;
        auto restored = restore_recovery_copy(e, entry.path, *w, c);
        if (!restored) {
          done = false;
          failure = restored.error();
        }
      });
      if (done) co_return;
      co_await show_unavailable(async, window, failure);
      continue;
    }
    if (answer == std::size_t{1}) {
      std::error_code ec;
      std::filesystem::remove(entry.path, ec);  // a copy that is already gone counts as removed
      if (ec) co_await show_unavailable(async, window, ec.message());
      continue;
    }
    break;  // Later, or the dialog closed: the remaining copies wait for the next start
  }
  (void)weak.update(async, [&](EditorApp& e, Ctx& c) {
    // Reached when there were no copies, when each was discarded or failed, or after Later. A
    // successful restore returns earlier, so the start-up document never replaces a restored one.
    ui::Window* w = c.app().window(window);
    if (!w || w->closed() || !same_guard(capture_guard(e, c.app()), guard)) return;
    if (open_startup) open_startup(e, std::move(startup), *w, c);
  });
}

}  // namespace

// With no state or no writer there is nothing to remove, and that counts as success.
bool discard_recovery_copy(EditorApp& e, ui::Window&, Ctx& cx) {
  WindowRecovery* state = find_state(cx.app(), e.window_id);
  if (!state) return true;
  if (state->writer) {
    // On failure last_queued stays set, so the next update that finds nothing unsaved tries the
    // removal again.
    if (auto error = state->writer->remove()) {
      e.set_status(std::string(kRemoveFailed) + *error, StatusKind::Warning);
      cx.notify();
      return false;
    }
  }
  state->last_queued.reset();
  return true;
}

void update_recovery_copy(EditorApp& e, ui::Window& window, Ctx& cx) {
  // Comes before everything else: while an update is being prepared the copy is neither written
  // nor removed.
  if (e.preparing_update) return;
  ui::App& app = cx.app();
  WindowRecovery& state = state_of(app, e.window_id);
  if (state.writer) {
    if (auto failed = state.writer->take_error()) {
      // The failed write did not store what last_queued describes. Clearing it makes the
      // comparison below fail, so the same text is queued again even if the user types nothing
      // more.
      state.last_queued.reset();
      e.set_status(std::string(kUpdateFailed) + *failed, StatusKind::Warning);
      cx.notify();
    }
  }
  if (!unsaved(e, app)) {
    // A successful removal clears last_queued, so later ticks on a saved document do no work here.
    if (state.last_queued) (void)discard_recovery_copy(e, window, cx);
    return;
  }

  const std::string* as_is = e.source_as_markdown(true);
  std::optional<std::pair<std::uint64_t, std::size_t>> editor_revision;
  if (!as_is && e.view_mode == editor_app::ViewMode::Source)
    editor_revision.emplace(e.source_editor.read(app).revision, e.source_editor_text(app).size());
  // True when a stamp or a revision can stand for the text; only otherwise is the full markdown
  // built for the comparison.
  const bool described = as_is || editor_revision;
  QueuedCopy current{as_is ? std::optional(e.markdown_source->stamp()) : std::nullopt, editor_revision,
                     described ? std::string() : e.markdown_for_kind(true, app),
                     editor_app::document_file::window_style(e), file_permissions::saved_document_path(e, app)};
  // Example: with revision 7 and length 1200 queued, a tick that finds the same pair, style and
  // path returns here, while revision 8 at length 1200 goes on to write. A changed path alone also
  // causes a write, because the snapshot records it.
  if (state.last_queued && state.last_queued->source_stamp == current.source_stamp &&
      state.last_queued->editor_revision == current.editor_revision &&
      state.last_queued->markdown == current.markdown && state.last_queued->style == current.style &&
      paths_match(state.last_queued->path, current.path))
    return;

  // The writer is made on the first unsaved change, so a window that never has one creates no
  // copy. Failure leaves the writer empty and the next tick tries again.
  if (!state.writer) {
    auto folder = dr::recovery_folder();
    std::expected<dr::RecoveryWriter, std::string> created =
        folder ? dr::RecoveryWriter::create(*folder) : std::unexpected(folder.error());
    if (!created) {
      e.set_status(std::string(kUnavailable) + created.error(), StatusKind::Warning);
      cx.notify();
      return;
    }
    state.writer.emplace(std::move(*created));
  }

  dr::DraftSnapshot snapshot;
  snapshot.owner_pid = static_cast<std::uint32_t>(::getpid());
  snapshot.original_path = current.path;
  auto folder = e.document_folder(app);
  // Records the folder that relative links start from; restore_recovery_copy needs it to rebase
  // them. An untitled document has no folder of its own, so the working folder stands in.
  snapshot.base_dir = folder && !folder->empty() ? folder : working_folder();
  if (as_is || (editor_revision && e.source_editor_holds_source(app))) {
    // The copy is the window's document text: the writer reads its shared
    // pieces, which never change, instead of a copy of a long text made here.
    auto text = std::make_shared<const editor_app::SharedText>(e.markdown_source->shared());
    // The shared text is handed over beside its pieces so that it outlives this call while the
    // writer still reads them.
    snapshot.shared_source = dr::SharedMarkdown{text->pieces(), text};
  } else {
    // A described text was not built above, so it is built now that a write is certain; otherwise
    // the one already made for the comparison is used.
    snapshot.source = described ? e.markdown_for_kind(true, app) : current.markdown;
  }
  snapshot.style = current.style;
  snapshot.modified_at = dr::unix_seconds(std::chrono::system_clock::now());
  // Images staged for an earlier document must not go into the copy of the one that replaced it.
  if (state.staged && state.staged_epoch != e.document_epoch) state.staged.reset();
  std::optional<std::string> staging;
  // Images from a restore take precedence over those of an office import.
  if (state.staged) staging = state.staged->folder();
  else if (auto imported = editor_app::office_import::staged_images(app, e.window_id)) staging = imported->folder();
  if (auto queued = state.writer->write(std::move(snapshot), std::move(staging)); !queued) {
    e.set_status(std::string(kQueueFailed) + queued.error(), StatusKind::Warning);
    cx.notify();
    return;
  }
  // Recorded only once the writer has accepted the snapshot; set earlier, a refused one would look
  // already queued and never be retried.
  state.last_queued = std::move(current);
}

void start_recovery_timer(EditorApp& e, Ctx& cx) {
  WindowRecovery& state = state_of(cx.app(), e.window_id);
  if (state.timer_started) return;
  state.timer_started = true;
  // Copied out because the cleanup after the loop runs when the editor may no longer exist.
  const ui::WindowId id = e.window_id;
  cx.spawn([id](ui::WeakEntity<EditorApp> self, ui::AsyncApp async) -> ui::Task<void> {
      for (;;) {
        // Waits first, so the timer alone makes no copy before one full interval has passed.
        co_await async.timer(kRecoveryInterval);
        auto ticked = self.update(async, [](EditorApp& ed, Ctx& c) {
          ui::Window* window = c.app().window(ed.window_id);
          if (!window || window->closed()) return false;
          update_recovery_copy(ed, *window, c);
          return true;
        });
        // Two ways out: the editor is gone and the update yields nothing, or its window is closed
        // and the tick returns false.
        if (!ticked || !*ticked) break;
      }
      // The window has gone: its writer finishes what it was given.
      (void)async.update([id](ui::App& app) {
        if (auto* all = app.try_global<RecoveryWindows>()) all->windows->erase(id);
      });
    }).detach();
}

bool has_recovery_writer(const EditorApp& e, ui::App& app) {
  WindowRecovery* state = find_state(app, e.window_id);
  return state && state->writer.has_value();
}

void flush_recovery_copy(const EditorApp& e, ui::App& app) {
  WindowRecovery* state = find_state(app, e.window_id);
  // The result is dropped here; a write error is reported by the next update_recovery_copy through
  // take_error.
  if (state && state->writer) (void)state->writer->flush();
}

// Works in two halves: everything that can fail runs first on local values, then the window is
// changed by steps that return no error. A new step that can fail belongs before the new_document
// call.
std::expected<void, std::string> restore_recovery_copy(EditorApp& e, const std::string& copy_path, ui::Window& window,
                                                       Ctx& cx) {
  ui::App& app = cx.app();
  std::expected<dr::DraftSnapshot, std::string> snapshot = dr::read_snapshot(copy_path);
  if (!snapshot) return std::unexpected(snapshot.error());
  std::expected<dr::MaterializedSnapshot, std::string> materialized = dr::materialize_snapshot(*snapshot);
  if (!materialized) return std::unexpected(materialized.error());
  std::string text = std::move(materialized->markdown);
  if (snapshot->base_dir) {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return std::unexpected(ec.message());
    // Relative links keep reaching the same files from the working folder,
    // which an untitled window resolves them against.
    editor_app::document_file::FolderChange change;
    // Example: with a recorded folder /home/u/docs and a working folder /home/u, a link to pic.png
    // has to become docs/pic.png to reach the same file.
    change.old_folder = *snapshot->base_dir;
    change.new_folder = cwd.string();
    auto rebased = editor_app::document_file::rebase_links_in_source(text, change);
    if (!rebased) return std::unexpected(rebased.error());
    text = std::move(*rebased);
  }
  // The copy now belongs to this process: no other editor offers it.
  std::expected<dr::RecoveryWriter, std::string> writer = dr::RecoveryWriter::open(copy_path);
  if (!writer) return std::unexpected(writer.error());
  // A copy, because the snapshot's style and original path are still needed below. It keeps the
  // old text together with its old base folder, so its links still fit if the process ends before
  // the rebased text is written.
  dr::DraftSnapshot taken = *snapshot;
  taken.owner_pid = static_cast<std::uint32_t>(::getpid());
  // write only queues, flush waits for the queue, and take_error then reveals a failure of the
  // write itself. All three must pass before the window's present document is given up.
  if (auto queued = writer->write(std::move(taken)); !queued) return std::unexpected(queued.error());
  if (auto flushed = writer->flush(); !flushed) return std::unexpected(flushed.error());
  if (auto failed = writer->take_error()) return std::unexpected(*failed);

  file_lifecycle::new_document(e, window, cx);
  editor_app::install_window_style(e, snapshot->style);
  e.rich_document = snapshot->original_path && nuv_document::is_native_document_path(*snapshot->original_path);
  e.replace_document_from_markdown(text, cx);
  e.style_embedded = true;
  e.mark_dirty_and_refresh_source(false);
  WindowRecovery& state = state_of(app, e.window_id);
  state.staged = std::move(materialized->staged_images);
  // Read after the document has been replaced, so it names the restored document. An epoch taken
  // before a change would make update_recovery_copy and the image commit treat the images as
  // stale.
  state.staged_epoch = e.document_epoch;
  // Unsaved until it is saved under a name.
  e.unsaved_origin = true;
  e.saved_markdown.reset();
  e.saved_style.reset();
  if (e.view_mode == editor_app::ViewMode::Source) e.sync_source_from_blocks(false, cx);
  e.reset_history(app);
  state.writer.reset();  // waits for the old writer's queue
  state.writer.emplace(std::move(*writer));
  // What the old writer was given says nothing about the new one's file; clearing it lets the call
  // below queue the rebased document at once instead of on the next tick.
  state.last_queued.reset();
  update_recovery_copy(e, window, cx);
  std::string from = snapshot->original_path ? *snapshot->original_path : std::string(kRecoveredUntitled);
  e.set_status(std::string(kRecoveredLead) + from + std::string(kRecoveredTail), StatusKind::Success);
  cx.notify();
  return {};
}

void offer_recovery_copies(EditorApp& e, std::optional<std::string> startup_path, StartupOpener open_startup,
                           ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  if (!app.has_global<RecoveryScan>()) app.set_global(RecoveryScan{});
  // exchange returns the old value while setting the new one: the first window sees false and
  // scans, later windows see true and do not.
  bool scans = !std::exchange(app.global<RecoveryScan>().started, true);
  // Taken before the background job starts, so edits made during the scan count as touching the
  // window.
  OfferGuard guard = capture_guard(e, app);
  cx.spawn([id = window.id(), guard = std::move(guard), scans, startup = std::move(startup_path),
            open = std::move(open_startup)](ui::WeakEntity<EditorApp> weak, ui::AsyncApp async) mutable {
      return run_offer(std::move(weak), std::move(async), id, std::move(guard), scans, std::move(startup),
                       std::move(open));
    }).detach();
}

void install_draft_recovery(ui::App& app) {
  if (!app.has_global<EditorAppHooks>()) app.set_global(EditorAppHooks{});
  if (!app.has_global<RecoveryWindows>()) app.set_global(RecoveryWindows{});
  EditorAppHooks& h = app.global<EditorAppHooks>();
  h.update_recovery_copy = update_recovery_copy;
  h.discard_recovery_copy = discard_recovery_copy;
  // A restored copy's images go beside the document on its save, as an
  // import's do; any other window keeps the commit installed before.
  auto imported = h.commit_staged_images;
  h.commit_staged_images = [imported](const EditorApp& e, ui::App& a, std::string_view text, const std::string& target)
      -> std::expected<std::optional<EditorAppHooks::StagedImagesCommit>, std::string> {
    WindowRecovery* state = find_state(a, e.window_id);
    // The restore's images are used only while the window still holds the restored document; in
    // each other case the earlier hook decides, or nothing is committed if there was none.
    if (!state || !state->staged || state->staged_epoch != e.document_epoch) {
      if (imported) return imported(e, a, text, target);
      return std::nullopt;
    }
    auto placed = dr::place_restored_images(*state->staged, text, target);
    if (!placed) return std::unexpected(std::move(placed.error()));
    EditorAppHooks::StagedImagesCommit commit;
    commit.text = std::move(placed->text);
    // Runs with the outcome of the save: when the document was not written, the folder made for
    // its images is removed again. Without a created folder there is nothing to undo.
    commit.finish = [created = std::move(placed->created_folder)](bool written) {
      if (!written && created) dr::remove_placed_images(*created);
    };
    return commit;
  };
  // The earlier hook is kept and run last, at the end of the offer. If none was set, the function
  // is empty and run_offer skips it.
  auto open_startup = h.open_startup_document;
  h.open_startup_document = [open_startup](EditorApp& e, std::optional<std::string> path, ui::Window& w, Ctx& cx) {
    start_recovery_timer(e, cx);
    offer_recovery_copies(e, std::move(path), open_startup, w, cx);
  };
}

}  // namespace nuv::draft_recovery_window
