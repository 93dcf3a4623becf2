#include "editor_app_external_refresh/external_refresh.h"

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include "app_state/trim.h"
#include "editor_app/hooks.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_app_file_permissions/file_permissions.h"
#include "nuv_editor/document_versions.h"
#include "nuv_editor/line_diff.h"
#include "review/carry.h"

namespace nuv::external_refresh {

namespace ea = editor_app;
namespace dv = document_versions;
namespace ra = reading_anchor;
using ea::StatusKind;

namespace {

// The largest version a merge works on.
constexpr std::size_t kMergeLimit = 16'777'216;

struct WindowEntry {
  ExternalState state;
  bool poll_started = false;
};

// Per-window state, keyed by window id; dropped when the window's poll ends.
struct ExternalWindows {
  std::shared_ptr<std::map<ui::WindowId, WindowEntry>> windows =
      std::make_shared<std::map<ui::WindowId, WindowEntry>>();
};

WindowEntry& entry_of(ui::App& app, ui::WindowId id) {
  if (!app.has_global<ExternalWindows>()) app.set_global(ExternalWindows{});
  return (*app.global<ExternalWindows>().windows)[id];
}

// The state of the window's current document: a document installed or
// created since the state was kept starts afresh.
ExternalState& current(const EditorApp& e, ui::App& app) {
  ExternalState& s = entry_of(app, e.window_id).state;
  if (s.epoch != e.document_epoch) {
    bool in_flight = s.read_in_flight;
    std::uint64_t plans = s.merge_plan;
    s = ExternalState{};
    s.epoch = e.document_epoch;
    s.read_in_flight = in_flight;
    s.merge_plan = plans + 1;
    // The file as it was read for the install matches the saved text: the
    // first poll reads it again only once it changed.
    s.clean_file = file_lifecycle::loaded_file(e, app);
    s.noted_file = s.clean_file;
  }
  return s;
}

std::string file_name_text(const std::string& path) {
  return dv::utf8_lossy(std::filesystem::path(path).filename().string());
}

bool has_unsaved(EditorApp& e, ui::App& app) { return file_lifecycle::has_unsaved_changes(e, app); }

// Puts the message up unless it is the one already shown; true when shown.
bool show_message(EditorApp& e, ExternalState& s, std::string message, Ctx& cx) {
  if (s.message && *s.message == message) return false;
  e.set_status(message, StatusKind::Warning);
  s.message = std::move(message);
  cx.notify();
  return true;
}

struct ReadTask {
  std::string path;
  std::optional<FileSignature> clean;
  std::uint64_t epoch = 0, generation = 0;
  ui::WindowId window = 0;
};

ui::Task<void> run_read(ui::WeakEntity<EditorApp> weak, ui::AsyncApp async, ReadTask task) {
  auto job = async.background().spawn([path = task.path, clean = task.clean] { return read_for_refresh(path, clean); });
  ReadOutcome outcome = co_await std::move(job);
  (void)weak.update(async, [&](EditorApp& e, Ctx& c) {
    ExternalState& s = current(e, c.app());
    s.read_in_flight = false;
    // A read of a file a save is writing is not trusted; the next poll reads it.
    if (file_lifecycle::file_being_written(e, c.app())) return;
    // A read applies while the window holds the same document under the same
    // path, unedited since the read started (another document installed in
    // between refuses it).
    std::optional<ra::ExternalDocument> nothing_read;
    const ra::ExternalDocument& read =
        outcome.read ? *outcome.read : nothing_read.emplace(ra::ExternalDocument{task.path, std::string()});
    std::optional<std::string> now = file_permissions::saved_document_path(e, c.app());
    if (!ra::external_read_still_current(read, task.path, read.text, task.generation, e.document_generation,
                                         now ? std::optional<std::string_view>(*now) : std::nullopt,
                                         e.document_epoch != task.epoch))
      return;
    ui::Window* w = c.app().window(task.window);
    if (!w || w->closed()) return;
    apply_external_read(e, task.path, std::move(outcome), *w, c);
  });
}

// A merge of the saved, the window's and the disk text, away from the UI
// thread: the record when it has no conflict.
std::optional<CleanMerge> plan_merge(const std::string& path, std::string base, std::string local,
                                     std::string other) {
  auto b = dv::DocumentVersion::create(kMergeLimit, dv::VersionSource{dv::VersionSource::SavedBaseline{path}},
                                       std::move(base));
  auto l = dv::DocumentVersion::create(kMergeLimit, dv::VersionSource{dv::VersionSource::Memory{path}},
                                       std::move(local));
  auto o = dv::DocumentVersion::create(kMergeLimit, dv::VersionSource{dv::VersionSource::Disk{path}},
                                       std::move(other));
  if (!b || !l || !o) return std::nullopt;
  dv::VersionMerge merge = dv::merge_three_way(std::move(*b), std::move(*l), std::move(*o));
  if (merge.has_conflicts()) return std::nullopt;
  return CleanMerge{path, merge.base.fingerprint, merge.local.fingerprint, merge.other.fingerprint};
}

struct PlanTask {
  std::string path, base, local, other;
  std::uint64_t epoch = 0, plan = 0;
};

ui::Task<void> run_plan(ui::WeakEntity<EditorApp> weak, ui::AsyncApp async, PlanTask task) {
  auto job = async.background().spawn([path = task.path, base = std::move(task.base), local = std::move(task.local),
                                       other = std::move(task.other)]() mutable {
    return plan_merge(path, std::move(base), std::move(local), std::move(other));
  });
  std::optional<CleanMerge> record = co_await std::move(job);
  if (!record) co_return;
  (void)weak.update(async, [&](EditorApp& e, Ctx& c) {
    ExternalState& s = current(e, c.app());
    if (e.document_epoch != task.epoch || s.merge_plan != task.plan || !s.change_detected) return;
    s.clean_merge = std::move(*record);
    c.notify();
  });
}

// Starts a merge plan of the local edits with the disk text just read.
void start_merge_plan(EditorApp& e, ExternalState& s, const std::string& path, const std::string& disk_text,
                      Ctx& cx) {
  if (!e.saved_markdown || !has_unsaved(e, cx.app())) return;
  PlanTask task{path, *e.saved_markdown, e.document_markdown(cx.app()), disk_text, e.document_epoch, ++s.merge_plan};
  cx.spawn([task = std::move(task)](ui::WeakEntity<EditorApp> weak, ui::AsyncApp async) mutable {
      return run_plan(std::move(weak), std::move(async), std::move(task));
    }).detach();
}

// Whether `text` is the version of the file that the user chose their
// document over (none: the file was gone), and that choice still stands.
bool chosen_over(const EditorApp& e, const std::optional<std::string_view>& text) {
  const EditorApp::ChosenDiskVersion* chosen = e.standing_disk_choice();
  return chosen && chosen->text.has_value() == text.has_value() && (!text || *chosen->text == *text);
}

// The user chose the document over `disk_text` (none: no file): a save to
// the file may replace that version (or create the file) and nothing else.
void choose_over(EditorApp& e, std::optional<std::string> disk_text) {
  if (!e.saved_path || !e.saved_markdown) return;
  e.chosen_disk_version = EditorApp::ChosenDiskVersion{*e.saved_path, e.saved_markdown, std::move(disk_text)};
}

void merge_failed(EditorApp& e, ExternalState& s, std::string_view why, Ctx& cx) {
  s.clean_merge.reset();
  s.planned.reset();
  if (auto* h = cx.app().try_global<ea::EditorAppHooks>(); h && h->show_version_compare_error && e.version_compare_open)
    h->show_version_compare_error(e, cx.app(), std::string(why));
  e.set_status(std::string(kMergeNotApplied) + std::string(why), StatusKind::Warning);
  cx.notify();
}

}  // namespace

ReadOutcome read_for_refresh(const std::string& path, std::optional<FileSignature> clean) {
  ReadOutcome out;
  std::optional<FileSignature> before = file_signature(path);
  if (clean && before && *before == *clean) {
    out.unchanged = true;
    return out;
  }
  out.read = ra::read_external_document(path, file_lifecycle::kDocumentReadCap);
  std::optional<FileSignature> after = file_signature(path);
  if (before && after && *before == *after) out.signature = after;
  return out;
}

const ExternalState* external_state(const EditorApp& e, ui::App& app) {
  auto* all = app.try_global<ExternalWindows>();
  if (!all) return nullptr;
  auto it = all->windows->find(e.window_id);
  if (it == all->windows->end() || it->second.state.epoch != e.document_epoch) return nullptr;
  return &it->second.state;
}

bool external_reload_blocked(EditorApp& e, ui::App& app) {
  // A local comment being written on a plain document.
  if (!e.rich_document && !app_state::trim_white_space(e.comment_input.read(app).text).empty()) return true;
  if (e.editing_enabled) return true;
  if (const auto& sel = e.cross_block_selection;
      sel && (sel->anchor_block != sel->head_block || sel->anchor_offset != sel->head_offset))
    return true;
  return has_unsaved(e, app);
}

void poll_external_change(EditorApp& e, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  std::optional<std::string> path = file_permissions::saved_document_path(e, app);
  if (!path) return;
  ExternalState& s = current(e, app);
  // While a save writes the file, it is neither what the window saw nor known
  // as what it saved.
  if (file_lifecycle::is_package_path(*path) || s.read_in_flight || file_lifecycle::file_being_written(e, app)) return;
  // A save since wrote the saved text: that file need not be read.
  if (auto noted = file_lifecycle::loaded_file(e, app); noted != s.noted_file) {
    s.noted_file = noted;
    if (noted) s.clean_file = std::move(noted);
  }
  if (s.reload_marker) {
    if (app.now() - *s.reload_marker < kReloadQuiet) return;
    s.reload_marker.reset();
  }
  ReadTask task;
  task.path = *path;
  if (s.clean_file && s.clean_file->first == *path) task.clean = s.clean_file->second;
  task.epoch = e.document_epoch;
  task.generation = e.document_generation;
  task.window = window.id();
  s.read_in_flight = true;
  cx.spawn([task = std::move(task)](ui::WeakEntity<EditorApp> weak, ui::AsyncApp async) mutable {
      return run_read(std::move(weak), std::move(async), std::move(task));
    }).detach();
}

void apply_external_read(EditorApp& e, const std::string& path, ReadOutcome outcome, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  ExternalState& s = current(e, app);
  auto settle_unchanged = [&] {
    bool visible = s.message || s.change_detected || s.clean_merge;
    s.message.reset();
    s.change_detected = false;
    s.disk_text.reset();
    s.disk_gone = false;
    s.clean_merge.reset();
    s.pending_read.reset();
    if (visible) cx.notify();
  };
  if (outcome.unchanged) {
    settle_unchanged();
    return;
  }
  if (!outcome.read) {
    const bool gone = outcome.read.error().system_error == ENOENT;
    if (gone && chosen_over(e, std::nullopt)) {
      s.pending_read.reset();
      return;
    }
    s.change_detected = false;
    s.disk_text.reset();
    s.disk_gone = gone;
    s.pending_read.reset();
    s.clean_merge.reset();
    s.clean_file.reset();
    std::string message = file_name_text(path) + std::string(kCannotRefresh) + outcome.read.error().message +
                          std::string(kLastReadableRemains);
    s.failed_read = message;
    // The failure Keep local dismissed is not shown again while it lasts.
    if (s.dismissed_failure != message) (void)show_message(e, s, std::move(message), cx);
    return;
  }
  s.failed_read.reset();
  s.dismissed_failure.reset();
  ra::ExternalDocument& doc = *outcome.read;
  if (e.saved_markdown && *e.saved_markdown == doc.text) {
    settle_unchanged();
    e.chosen_disk_version.reset();  // the file holds what the window knows again
    if (outcome.signature) s.clean_file.emplace(path, *outcome.signature);
    else s.clean_file.reset();
    return;
  }
  s.clean_file.reset();
  // The version the user already chose the document over: the choice stands.
  if (chosen_over(e, std::string_view(doc.text))) {
    s.pending_read.reset();
    return;
  }
  // The file was replaced since it was read (a save of the window, say): the
  // next poll reads what is there now.
  if (outcome.signature && file_signature(path) != outcome.signature) return;
  s.change_detected = true;
  if (s.clean_merge && (!ra::same_document_path(s.clean_merge->document_path, path) ||
                        s.clean_merge->other_fingerprint != dv::content_fingerprint(doc.text)))
    s.clean_merge.reset();
  if (external_reload_blocked(e, app)) {
    s.pending_read.reset();
    s.disk_text = doc.text;
    s.disk_gone = false;
    (void)show_message(e, s, file_name_text(path) + std::string(kChangedOutside), cx);
    if (!s.clean_merge && outcome.signature) {
      std::pair key{*outcome.signature, e.content_revision};
      if (s.planned != key) {
        s.planned = key;
        start_merge_plan(e, s, path, doc.text, cx);
      }
    }
    return;
  }
  if (!ra::settle_external_read(s.pending_read, std::move(doc))) return;
  s.pending_read.reset();
  s.reload_marker = app.now();
  if (!file_lifecycle::open_path(e, path, false, false, window, cx)) current(e, app).reload_marker.reset();
}

void load_disk_version(EditorApp& e, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  if (has_unsaved(e, app)) {
    e.set_status(kLoadDiskUnavailable, StatusKind::Warning);
    cx.notify();
    return;
  }
  std::optional<std::string> path = file_permissions::saved_document_path(e, app);
  if (!path) return;
  ExternalState& s = current(e, app);
  s.message.reset();
  s.change_detected = true;
  s.disk_text.reset();
  s.disk_gone = false;
  s.clean_merge.reset();
  s.pending_read.reset();
  s.planned.reset();
  ++s.merge_plan;
  s.reload_marker = app.now();
  if (!file_lifecycle::open_path(e, *path, false, false, window, cx)) current(e, app).reload_marker.reset();
  cx.notify();
}

void keep_local_version(EditorApp& e, ui::Window&, Ctx& cx) {
  ExternalState& s = current(e, cx.app());
  if (s.disk_text) choose_over(e, std::move(*s.disk_text));
  else if (s.disk_gone) choose_over(e, std::nullopt);
  s.dismissed_failure = s.failed_read;
  s.disk_text.reset();
  s.disk_gone = false;
  s.message.reset();
  s.change_detected = false;
  s.clean_merge.reset();
  s.pending_read.reset();
  s.planned.reset();
  ++s.merge_plan;
  e.set_status(kKeptLocal, StatusKind::Warning);
  cx.notify();
}

void apply_version_merge(EditorApp& e, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  if (!e.ensure_editable(ea::kDocumentEditAction, kApplyingMerge, cx)) {
    cx.notify();
    return;
  }
  ExternalState& s = current(e, app);
  if (!s.clean_merge) {
    e.set_status(kCompareFirst, StatusKind::Warning);
    cx.notify();
    return;
  }
  CleanMerge plan = *s.clean_merge;
  std::optional<std::string> path = file_permissions::saved_document_path(e, app);
  if (!path) return merge_failed(e, s, "The active document path is unavailable", cx);
  if (!e.saved_markdown) return merge_failed(e, s, "The saved baseline is unavailable", cx);
  auto base = dv::DocumentVersion::create(kMergeLimit, dv::VersionSource{dv::VersionSource::SavedBaseline{*path}},
                                          *e.saved_markdown);
  if (!base) return merge_failed(e, s, base.error().message(), cx);
  auto local = dv::DocumentVersion::create(kMergeLimit, dv::VersionSource{dv::VersionSource::Memory{*path}},
                                           e.document_markdown(app));
  if (!local) return merge_failed(e, s, local.error().message(), cx);
  auto read = ra::read_external_document(*path, file_lifecycle::kDocumentReadCap);
  if (!read) return merge_failed(e, s, read.error().message, cx);
  auto disk = dv::DocumentVersion::create(kMergeLimit, dv::VersionSource{dv::VersionSource::Disk{*path}},
                                          std::move(read->text));
  if (!disk) return merge_failed(e, s, disk.error().message(), cx);
  dv::VersionMerge merge = dv::merge_three_way(std::move(*base), std::move(*local), std::move(*disk));
  if (!ra::same_document_path(plan.document_path, *path) || plan.base_fingerprint != merge.base.fingerprint ||
      plan.local_fingerprint != merge.local.fingerprint || plan.other_fingerprint != merge.other.fingerprint)
    return merge_failed(e, s, kMergeVersionsChanged, cx);
  std::optional<std::string> merged = merge.merged_text();
  if (!merged) return merge_failed(e, s, kMergeConflicts, cx);

  e.record_undo_step(app);
  ++e.edit_generation;
  // The merged text keeps the window's review lines: each follows its block.
  const std::size_t lost = e.replace_document_from_markdown(std::move(*merged), cx);
  if (e.view_mode == ea::ViewMode::Source) e.sync_source_from_blocks(false, cx);
  e.refresh_history_baseline(app);
  e.mark_changed();
  // The merged document holds the disk's edits: a save may replace that version.
  choose_over(e, std::move(merge.other.text));
  ExternalState& after = current(e, app);
  after.clean_merge.reset();
  after.planned.reset();
  ++after.merge_plan;
  after.disk_text.reset();
  after.disk_gone = false;
  after.change_detected = true;
  after.message = std::string(kCleanMergeNotice);
  if (e.version_compare_open) e.close_version_compare(window, cx);
  e.set_status(lost == 0 ? std::string(kCleanMergeApplied)
                         : std::string(kCleanMergeApplied) + " " + review::lost_blocks_text(lost) + ".",
               StatusKind::Warning);
  cx.notify();
}

void start_poll_loop(EditorApp& e, Ctx& cx) {
  WindowEntry& entry = entry_of(cx.app(), e.window_id);
  if (entry.poll_started) return;
  entry.poll_started = true;
  const ui::WindowId id = e.window_id;
  cx.spawn([id](ui::WeakEntity<EditorApp> self, ui::AsyncApp async) -> ui::Task<void> {
      for (;;) {
        co_await async.timer(kPollInterval);
        auto ticked = self.update(async, [](EditorApp& ed, Ctx& c) {
          ui::Window* window = c.app().window(ed.window_id);
          if (!window || window->closed()) return false;
          poll_external_change(ed, *window, c);
          return true;
        });
        if (!ticked || !*ticked) break;
      }
      (void)async.update([id](ui::App& app) {
        if (auto* all = app.try_global<ExternalWindows>()) all->windows->erase(id);
      });
    }).detach();
}

void install_external_refresh(ui::App& app) {
  if (!app.has_global<ea::EditorAppHooks>()) app.set_global(ea::EditorAppHooks{});
  if (!app.has_global<ExternalWindows>()) app.set_global(ExternalWindows{});
  ea::EditorAppHooks& h = app.global<ea::EditorAppHooks>();
  h.external_change_offer = [](const EditorApp& e, ui::App& a) {
    ea::EditorAppHooks::ExternalChangeOffer offer;
    if (const ExternalState* s = external_state(e, a)) {
      offer.disk_differs = s->change_detected;
      offer.notice = s->message.has_value();
      offer.clean_merge = s->clean_merge.has_value();
    }
    return offer;
  };
  h.record_clean_merge = [](EditorApp& e, ui::App& a, std::optional<ea::EditorAppHooks::CleanMergePlan> plan) {
    ExternalState& s = current(e, a);
    ++s.merge_plan;  // a plan still being made gives way to the comparison's
    if (plan)
      s.clean_merge = CleanMerge{std::move(plan->document_path), std::move(plan->base_fingerprint),
                                 std::move(plan->local_fingerprint), std::move(plan->other_fingerprint)};
    else s.clean_merge.reset();
  };
  h.keep_local_version = keep_local_version;
  h.load_disk_version = load_disk_version;
  h.apply_version_merge = apply_version_merge;
  auto open_startup = h.open_startup_document;
  h.open_startup_document = [open_startup](EditorApp& e, std::optional<std::string> path, ui::Window& w, Ctx& cx) {
    start_poll_loop(e, cx);
    if (open_startup) open_startup(e, std::move(path), w, cx);
  };
}

}  // namespace nuv::external_refresh
