/*
 * Loads a document from a GitHub or GitLab repository and shows it in an editor window, read-only
 * and untitled. Opening, refreshing and history moves each fill a LoadStart, which
 * start_remote_load hands to the coroutine run_remote_load. That fetches off the UI thread, builds
 * block editors in chunks and ends in open_repository_snapshot, which installs the result. Two
 * counters guard this: load_generation in the remote state marks outdated loads, and
 * load_generation in the editor tells whether the snapshot is still the window's document.
 * install_remote_document connects it all to navigation, dialogs and editor hooks.
 */
#include "editor_app_remote_document/remote_document.h"

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <variant>

#include "app_state/settings.h"
#include "block_editor/block_editor.h"
#include "editor_app/hooks.h"
#include "editor_app_dialogs/remote_link.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_app_navigation/navigation.h"
#include "editor_modes/window_modes.h"
#include "remote_http/remote_http.h"
#include "text_input/text_input.h"

namespace editor_app_remote_document {

namespace ea = nuv::editor_app;
namespace rd = remote_document;
namespace dl = editor_app_dialogs;
namespace fl = nuv::file_lifecycle;
namespace be = block_editor;
namespace nav = nuv::editor_app_navigation;

namespace {

// What a load is for: opening (with the link's fragment), going back or
// forward to a snapshot of the history, or refreshing.
struct OpenIntent {
  // Kept apart from the link because it becomes part of the navigation request once the snapshot
  // is shown.
  std::optional<std::string> fragment;
};
struct HistoryIntent {
  nav::NavigationRequest request;
};
struct RefreshIntent {};
using RemoteLoadIntent = std::variant<OpenIntent, HistoryIntent, RefreshIntent>;

// The remote side of a window, beside the state the dialogs draw from.
struct Shown {
  rd::SharedSnapshot snapshot;
  bool from_cache = false;
  // The document the snapshot was installed as; another one replaces it.
  std::uint64_t load_generation = 0;
};
struct ShownSnapshots {
  std::map<ui::WindowId, Shown> by_window;
};

// Creates the global and the window's record on first use, so callers get a record in any case; a
// fresh one has a null snapshot. References into the map stay valid when other windows add theirs.
Shown& shown(const EditorApp& e, ui::App& app) {
  if (!app.has_global<ShownSnapshots>()) app.set_global(ShownSnapshots{});
  return app.global<ShownSnapshots>().by_window[e.window_id];
}

// Falls back to default settings when none were installed, so the reference returned is usable in
// any order of calls.
const RemoteDocumentSettings& settings(ui::App& app) {
  if (!app.has_global<RemoteDocumentSettings>()) app.set_global(RemoteDocumentSettings{});
  return app.global<RemoteDocumentSettings>();
}

// The dialogs have their own link type. The fragment and the provider origins are not carried
// over, which is why original_file_url in install_remote_document adds the origins again.
dl::RepositoryLink dialog_link(const rd::RepositoryLink& link) {
  return dl::RepositoryLink{link.provider == rd::RepositoryProvider::GitHub ? dl::RepositoryProvider::GitHub
                                                                           : dl::RepositoryProvider::GitLab,
                            link.repository, link.reference, link.path};
}

// Ends the window's load without aborting its work (it is over).
void end_load(dl::RemoteDocumentState& st) {
  // Dropping a task aborts it. This runs inside steps of the load's own coroutine, so the task is
  // detached first; a bare reset would tear down the work that is making this call.
  if (st.load_task) {
    st.load_task->detach();
    st.load_task.reset();
  }
}

// The window's document is no longer the snapshot: the record, a running
// load and the open-link dialog go.
void end_snapshot(EditorApp& e, ui::App& app) {
  Shown& s = shown(e, app);
  s.snapshot.reset();
  s.from_cache = false;
  dl::RemoteDocumentState& st = dl::remote_state(e, app);
  // Raising the number makes a save question that is still open for an earlier load refuse to
  // install it; dropping the task alone would not reach that callback.
  ++st.load_generation;
  st.load_task.reset();
  st.source.reset();
  st.from_saved_copy = false;
  st.dialog.reset();
  st.link_error.reset();
}

// Forgets the shown snapshot once another document replaced it.
void drop_if_replaced(EditorApp& e, ui::App& app) {
  Shown& s = shown(e, app);
  // Equal numbers mean the window still shows what install_snapshot put there. With no snapshot
  // there is nothing to forget, and the editing permission must not be touched.
  if (!s.snapshot || s.load_generation == e.load_generation) return;
  end_snapshot(e, app);
  // install_snapshot turned editing off for the repository text; the document that took its place
  // must not inherit that.
  e.editing_enabled = true;
}

// Installs the snapshot read-only and untitled; an opened snapshot is read
// in Flow, a refreshed one keeps the view.
void install_snapshot(EditorApp& e, rd::RepositoryLoad load, std::vector<ea::BlockEditorHandle> editors,
                      bool keep_view, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  // Read before the install, so that a refresh can put back the view it started from.
  const ea::ViewMode mode = keep_view ? e.view_mode : ea::ViewMode::Flow;
  std::vector<nuv_document::BlockData> blocks = load.blocks;
  e.document_font_family = "System";
  e.base_font_size = 14;
  e.role_overrides = {};
  e.rich_document = false;
  // Untitled: saving asks where the local copy goes.
  // The fetched text is the document's source, byte for byte.
  std::optional<std::pair<std::string, nuv_document::ParsedDocument>> source;
  // The parsed form is optional. Without it the document is installed from its blocks alone, with
  // no source text.
  if (load.parsed) source.emplace(load.snapshot->resolved_markdown, std::move(*load.parsed));
  e.install_prepared_document(std::string(ea::kUntitledPath), std::move(source), std::move(blocks), std::move(editors),
                              cx);
  e.saved_path.reset();
  e.view_mode = mode;
  // The flag is set before the next two calls, which bring the inputs and the block editors into
  // line with the new state.
  e.editing_enabled = false;
  e.apply_edit_permission_to_inputs(cx);
  editor_modes::sync_block_editor_modes(e, cx);
  // Comes after the content is in place, so the fetched text is the baseline and does not count as
  // unsaved work.
  fl::mark_saved_baseline(e, app);
  Shown& s = shown(e, app);
  s.snapshot = load.snapshot;
  s.from_cache = load.from_cache;
  // Taken after the install, so it is the number of the new document. An older number would make
  // shown_snapshot return null at once.
  s.load_generation = e.load_generation;
  nav::NavigationState& places = nav::navigation_state(app, e.window_id);
  // Pending places refer to blocks of the previous document. A refresh sets its own anchor, and
  // has to do so after this function or it would be cleared here.
  places.pending_anchor.reset();
  places.pending_scroll.reset();
  places.last_focused_block.reset();
  dl::RemoteDocumentState& st = dl::remote_state(e, app);
  // fetched_at is unsigned and the target signed, so it is capped at INT64_MAX before the cast; a
  // value of 2^63 would otherwise turn negative.
  st.source = std::make_shared<const dl::RemoteSnapshot>(
      dl::RemoteSnapshot{dialog_link(load.snapshot->link), load.snapshot->commit,
                         std::make_shared<const std::string>(load.snapshot->source),
                         static_cast<std::int64_t>(std::min<std::uint64_t>(load.snapshot->fetched_at, INT64_MAX))});
  st.from_saved_copy = load.from_cache;
  (void)window;
}

bool has_text_selection(EditorApp& e, ui::App& app) {
  // In Source view only the source editor counts; selections left in the block editors are
  // ignored.
  if (e.view_mode == ea::ViewMode::Source) {
    if (!e.source_editor) return false;
    const auto& selected = e.source_editor.read(app).selected;
    return selected.start != selected.end;
  }
  // Equal ends are just a caret: block 2, offset 5 to block 2, offset 5 selects nothing, while a
  // differing block or offset does.
  if (const auto& across = e.cross_block_selection;
      across && (across->anchor_block != across->head_block || across->anchor_offset != across->head_offset))
    return true;
  for (const auto& ed : e.block_editors) {
    const auto& sel = ed.read(app).selection;
    if (sel.start != sel.end) return true;
  }
  return false;
}

// Last step of a load, called once the document is known to be unchanged. A refresh ends in one of
// three ways: same commit, blocked by a selection, or a new version installed in place. Everything
// else goes through the save question and counts as a navigation.
void open_repository_snapshot(EditorApp& e, RemoteLoadIntent intent, rd::RepositoryLoad load,
                              std::vector<ea::BlockEditorHandle> editors, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  dl::RemoteDocumentState& st = dl::remote_state(e, app);
  end_load(st);
  // Read now because the load is moved away below.
  const bool not_saved = load.offline_copy_not_saved;
  rd::SharedSnapshot current = shown(e, app).snapshot;
  // A refresh whose snapshot has meanwhile gone takes the other branch and is treated like opening
  // the link anew, without a fragment.
  if (std::holds_alternative<RefreshIntent>(intent) && current) {
    if (current->commit == load.snapshot->commit) {
      // The same commit is the same version: the new record is kept, the text stays.
      shown(e, app).snapshot = load.snapshot;
      e.set_status(kAlreadyLatest, ea::StatusKind::Success);
    } else if (has_text_selection(e, app)) {
      // Installing would replace the blocks the selection lies in, so the old version stays until
      // the reader clears it and refreshes again.
      e.set_status(kClearSelection, ea::StatusKind::Warning);
    } else {
      std::optional<reading_anchor::StoredAnchor> place;
      // The place must be read before install_snapshot, which replaces the blocks and clears the
      // pending anchor.
      if (auto entry = nav::current_history_entry(e, window, cx)) place = entry->anchor;
      install_snapshot(e, std::move(load), std::move(editors), true, window, cx);
      // The reader stays where they were in the new version.
      nav::navigation_state(app, e.window_id).pending_anchor = std::move(place);
      nav::restore_anchor(e, window, cx);
      e.set_status(kSnapshotUpdated, ea::StatusKind::Success);
    }
  } else {
    st.dialog.reset();
    st.link_error.reset();
    e.focus_handle.focus(window);
    // The callback may have to wait for the answer to the save question. Shared holders keep the
    // load and its editors alive until then and let the callback be copied; it moves the contents
    // out, so it can install them only once.
    auto shared_load = std::make_shared<rd::RepositoryLoad>(std::move(load));
    auto shared_editors = std::make_shared<std::vector<ea::BlockEditorHandle>>(std::move(editors));
    nav::NavigationRequest request;
    if (const auto* history = std::get_if<HistoryIntent>(&intent)) {
      request = history->request;
    } else {
      request.kind = nav::NavigationKind::New;
      if (const auto* open = std::get_if<OpenIntent>(&intent)) request.fragment = open->fragment;
    }
    // If load 5 is waiting for an answer and the user opens another link, the state moves on to 6
    // and the callback finds 6 != 5.
    const std::uint64_t generation = st.load_generation;
    (void)fl::leave_document(
        e, kSaveQuestion,
        [shared_load, shared_editors, not_saved, request, generation](EditorApp& self, ui::Window& w, Ctx& c) {
          // A newer load started while the question was open.
          if (dl::remote_state(self, c.app()).load_generation != generation) return false;
          // The place being left goes on the back stack once the snapshot is shown.
          nav::NavigationRequest done = request;
          // Must precede the install, after which the current entry would describe the new
          // document and going back would lead nowhere else.
          done.current = nav::current_history_entry(self, w, c);
          install_snapshot(self, std::move(*shared_load), std::move(*shared_editors), false, w, c);
          nav::complete_navigation(self, done, w, c);
          self.set_status(kOpenedForReading, ea::StatusKind::Success);
          // Set second on purpose: the warning that no offline copy was kept replaces the success
          // text.
          if (not_saved) self.set_status(kCopyNotSaved, ea::StatusKind::Warning);
          c.notify();
          return true;
        },
        window, cx);
    cx.notify();
    // Leaves before the warning below, since the document may still be waiting for an answer; the
    // callback gives that warning itself.
    return;
  }
  if (not_saved) e.set_status(kCopyNotSaved, ea::StatusKind::Warning);
  cx.notify();
}

using FetchResult = std::expected<rd::RepositoryLoad, std::string>;

// Everything a load needs, copied when it starts, so later changes to the settings do not reach
// it. Callers fill in the intent, link, mode and options; start_remote_load sets the generation
// and the snapshot.
struct LoadStart {
  std::uint64_t generation = 0;
  fl::SaveSnapshot snapshot;
  RemoteLoadIntent intent;
  rd::RepositoryLink link;
  rd::FetchMode mode = rd::FetchMode::Open;
  std::optional<std::string> cache_folder;
  rd::FetchOptions options;
  // A snapshot of the history shown again: parsed from its stored text.
  std::optional<nav::RepositoryPlace> reload;
};

// An outdated load fails silently, as its message would land on a newer one. If the document
// changed or an update is being prepared, that is reported in place of the fetch error.
void fail_remote_load(EditorApp& e, const LoadStart& start, const std::string& text, ui::Window& window, Ctx& cx) {
  if (dl::remote_state(e, cx.app()).load_generation != start.generation) return;
  if (!e.preparing_update && fl::confirm_document_unchanged(e, start.snapshot, window, cx))
    cancel_remote_load_with_status(e, text, cx);
  else
    cancel_remote_load_with_status(e, kChangedWhileLoading, cx);
}

// Stops the network work when the load is dropped.
struct AbortOnDrop {
  // Shared with the background job, which may still be reading the flag after the coroutine is
  // gone.
  std::shared_ptr<std::atomic<bool>> flag;
  ~AbortOnDrop() {
    if (flag) flag->store(true);
  }
};

ui::Task<void> run_remote_load(ui::WeakEntity<EditorApp> weak, ui::AsyncApp async, ui::WindowId window_id,
                               LoadStart start) {
  // Lives in the coroutine frame, so the flag is raised both on a normal end, when the fetch is
  // already over, and when the task is dropped in the middle of it.
  AbortOnDrop abort{std::make_shared<std::atomic<bool>>(false)};
  // The fetch runs on the HTTP runtime; a background job waits for it so
  // that the UI thread never does.
  auto job = async.background().spawn([link = start.link, mode = start.mode, folder = start.cache_folder,
                                       options = start.options, reload = start.reload,
                                       flag = abort.flag]() -> FetchResult {
    // A std::promise can only be moved; holding it by shared pointer keeps the work lambda
    // copyable.
    auto promise = std::make_shared<std::promise<FetchResult>>();
    auto future = promise->get_future();
    auto work = [promise, link, mode, folder, options, reload, flag] {
      // Every exception is turned into an error value. If one escaped without setting the promise,
      // future.get() below would throw or keep waiting.
      try {
        if (reload)
          promise->set_value(rd::prepare_blocks(reload->snapshot, reload->from_cache));
        else
          promise->set_value(rd::fetch_snapshot(link, mode, folder, flag.get(), options));
      } catch (const std::exception& ex) {
        promise->set_value(std::unexpected(std::string("Loading failed: ") + ex.what()));
      } catch (...) {
        promise->set_value(std::unexpected(std::string("Loading failed: unknown failure")));
      }
    };
    // Parsing a stored snapshot needs no network: it runs on the blocking pool.
    if (reload)
      remote_http::http_runtime().spawn_blocking(std::move(work));
    else
      remote_http::http_runtime().spawn(std::move(work));
    return future.get();
  });
  FetchResult result = co_await std::move(job);

  // Runs a step on the UI side if the editor still exists and its window is open. An empty result
  // means the editor is gone, false that the window is closed or the step declined; the chunk loop
  // stops on both.
  auto on_window = [&](auto&& step) {
    return weak.update(async, [&](EditorApp& e, Ctx& c) {
      ui::Window* w = c.app().window(window_id);
      if (!w || w->closed()) return false;
      return step(e, *w, c);
    });
  };
  if (!result) {
    (void)on_window([&](EditorApp& e, ui::Window& w, Ctx& c) {
      fail_remote_load(e, start, result.error(), w, c);
      return false;
    });
    co_return;
  }
  rd::RepositoryLoad load = std::move(*result);
  be::DocumentStyle style;
  // Font and size must agree with what install_snapshot sets on the editor, because these block
  // editors are built before the document is installed.
  style.font_family = "System";
  style.base_font_size = 14;
  std::vector<ea::BlockEditorHandle> editors;
  editors.reserve(load.blocks.size());
  // The last chunk may be short: with a chunk of 32, a document of 70 blocks would be built as 32,
  // 32 and 6. An empty document skips the loop and goes straight to the last step.
  for (std::size_t from = 0; from < load.blocks.size(); from += REMOTE_BLOCK_CHUNK) {
    auto built = on_window([&](EditorApp& e, ui::Window&, Ctx& c) {
      // Checked for each chunk, since input handled between chunks can start another load or
      // cancel this one.
      if (dl::remote_state(e, c.app()).load_generation != start.generation) return false;
      if (e.preparing_update) {
        cancel_remote_load_with_status(e, kPausedForUpdate, c);
        return false;
      }
      const std::size_t to = std::min(load.blocks.size(), from + REMOTE_BLOCK_CHUNK);
      e.spawn_block_editors_into(editors, c.app(), std::span(load.blocks).subspan(from, to - from),
                                 e.new_block_editors(std::nullopt, style, e.block_scale()));
      return true;
    });
    if (!built || !*built) co_return;
    // Let the window handle input and redraw before the next chunk.
    auto turn = async.background().spawn([] {});
    co_await std::move(turn);
  }
  (void)on_window([&](EditorApp& e, ui::Window& w, Ctx& c) {
    if (dl::remote_state(e, c.app()).load_generation != start.generation) return false;
    // start.snapshot holds the state at the start of the load. If the user has worked on the
    // document since, the result is thrown away so that it does not replace that work.
    if (!e.preparing_update && fl::confirm_document_unchanged(e, start.snapshot, w, c))
      open_repository_snapshot(e, std::move(start.intent), std::move(load), std::move(editors), w, c);
    else
      cancel_remote_load_with_status(e, kChangedWhileLoading, c);
    return true;
  });
}

void start_remote_load(EditorApp& e, LoadStart start, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  dl::RemoteDocumentState& st = dl::remote_state(e, app);
  // Raised for each load, so results and open save questions of earlier ones no longer match.
  start.generation = ++st.load_generation;
  st.load_task.reset();  // an earlier load is aborted
  ++e.dialog_generation;
  // Captured after the dialog generation was raised; this is the state that
  // confirm_document_unchanged compares with when the result arrives.
  start.snapshot = fl::capture_save_snapshot(e, app);
  start.snapshot.dialog_generation = e.dialog_generation;
  st.link_error.reset();
  // Passes the window's id and not a reference, as the window may close during the fetch; each
  // step looks it up again.
  st.load_task = cx.spawn([start = std::move(start), id = window.id()](ui::WeakEntity<EditorApp> weak,
                                                                       ui::AsyncApp async) mutable {
    return run_remote_load(std::move(weak), std::move(async), id, std::move(start));
  });
  cx.notify();
}

void open_link(EditorApp& e, std::string url, bool saved_copy, ui::Window& window, Ctx& cx) {
  drop_if_replaced(e, cx.app());
  // A link that does not parse leaves its error for the dialog to show. No load begins, and one
  // already running goes on.
  auto link = rd::parse_repository_link(url, settings(cx.app()).origins);
  if (!link) {
    dl::remote_state(e, cx.app()).link_error = link.error();
    cx.notify();
    return;
  }
  open_remote_snapshot(e, saved_copy ? rd::FetchMode::SavedCopyOnly : rd::FetchMode::Open, std::move(*link), window, cx);
}

}  // namespace

rd::SharedSnapshot shown_snapshot(const EditorApp& e, ui::App& app) {
  const Shown& s = shown(e, app);
  // The comparison matters even before drop_if_replaced has run: a snapshot installed as document
  // 7 is no longer reported once the editor is at 8.
  return s.load_generation == e.load_generation ? s.snapshot : nullptr;
}

void open_remote_snapshot(EditorApp& e, rd::FetchMode mode, rd::RepositoryLink link, ui::Window& window, Ctx& cx) {
  // Nothing is started while an update is being prepared; a load under way at that point is
  // canceled by its own steps.
  if (e.preparing_update) return;
  LoadStart start;
  if (mode == rd::FetchMode::Refresh)
    start.intent = RefreshIntent{};
  else
    start.intent = OpenIntent{link.fragment};
  // With no data folder the cache folder stays empty, and the fetch is told so by nullopt.
  if (auto dir = app_state::app_data_dir()) start.cache_folder = *dir + "/remote-markdown";
  start.options = settings(cx.app()).fetch;
  start.link = std::move(link);
  start.mode = mode;
  start_remote_load(e, std::move(start), window, cx);
}

void refresh_remote_document(EditorApp& e, ui::Window& window, Ctx& cx) {
  drop_if_replaced(e, cx.app());
  // Does nothing unless a snapshot is shown. The refresh asks for the link the snapshot came from,
  // so its reference is looked up anew.
  rd::SharedSnapshot s = shown_snapshot(e, cx.app());
  if (!s) return;
  open_remote_snapshot(e, rd::FetchMode::Refresh, s->link, window, cx);
}

// Reports the end of a load both in the dialog and in the status line. It detaches the task and
// leaves the generation alone, as it is called from the load's own steps; cancel_load below is
// what stops a load in progress.
void cancel_remote_load_with_status(EditorApp& e, std::string_view text, Ctx& cx) {
  dl::RemoteDocumentState& st = dl::remote_state(e, cx.app());
  end_load(st);
  st.link_error = std::string(text);
  e.set_status(text, ea::StatusKind::Warning);
  cx.notify();
}

void install_remote_document(ui::App& app, RemoteDocumentSettings s) {
  // Copied out first, because s is moved into the app's globals before the service below captures
  // the origins.
  const rd::ProviderOrigins origins = s.origins;
  nav::RepositoryNavigation places;
  places.shown_place = [](const EditorApp& e, ui::App& a) -> std::optional<nav::RepositoryPlace> {
    rd::SharedSnapshot snapshot = shown_snapshot(e, a);
    if (!snapshot) return std::nullopt;
    return nav::RepositoryPlace{std::move(snapshot), shown(e, a).from_cache};
  };
  places.follow_repository_link = [](EditorApp& e, std::string_view target, ui::Window& w, Ctx& cx) {
    drop_if_replaced(e, cx.app());
    auto link = rd::parse_repository_link(target, settings(cx.app()).origins);
    // False tells the navigation that the target is not a repository link and was not handled
    // here; no dialog has been opened yet at this point.
    if (!link) return false;
    // The dialog shows the link while it loads.
    dl::show_open_link_dialog(e, w, cx);
    if (auto& dialog = dl::remote_state(e, cx.app()).dialog)
      dialog->url_input.update(cx.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
        t.set_text(std::string(target), text_input::Placement::End, c);
      });
    open_remote_snapshot(e, rd::FetchMode::Open, std::move(*link), w, cx);
    return true;
  };
  places.reload_place = [](EditorApp& e, nav::RepositoryPlace place, nav::NavigationRequest request, ui::Window& w,
                           Ctx& cx) {
    if (e.preparing_update || !place.snapshot) return;
    LoadStart start;
    start.intent = HistoryIntent{std::move(request)};
    start.link = place.snapshot->link;
    // With reload set, the blocks are prepared from the stored snapshot and nothing is fetched, so
    // mode, cache folder and options can keep their defaults.
    start.reload = std::move(place);
    start_remote_load(e, std::move(start), w, cx);
  };
  places.cancel_load = [](EditorApp& e, Ctx& cx) {
    dl::RemoteDocumentState& st = dl::remote_state(e, cx.app());
    // Dropping the task stops a running fetch. A load waiting at its save question has already
    // given up its task, so only the raised number keeps it from installing.
    ++st.load_generation;
    st.load_task.reset();
  };
  nav::set_repository_navigation(app, std::move(places));
  app.set_global(std::move(s));
  dl::RemoteDocumentService service;
  service.open_link = open_link;
  service.refresh = refresh_remote_document;
  // Turns the dialog's link back into a repository link, the reverse of dialog_link, with the
  // origins known at installation.
  service.original_file_url = [origins](const dl::RepositoryLink& link, std::string_view version) {
    rd::RepositoryLink l;
    l.provider = link.provider == dl::RepositoryProvider::GitHub ? rd::RepositoryProvider::GitHub
                                                                  : rd::RepositoryProvider::GitLab;
    l.repository = link.project_segments;
    l.reference = link.reference;
    l.path = link.path_segments;
    l.origins = origins;
    return rd::original_file_url(l, version);
  };
  app.set_global(std::move(service));
  // A local or new document that replaces the snapshot ends it.
  if (!app.has_global<ea::EditorAppHooks>()) app.set_global(ea::EditorAppHooks{});
  ea::EditorAppHooks& h = app.global<ea::EditorAppHooks>();
  // New documents do not announce themselves; the document view checks
  // before the frame draws the banner.
  if (auto render_document = h.render_document)
    h.render_document = [render_document](EditorApp& e, ui::Window& w, Ctx& cx) {
      drop_if_replaced(e, cx.app());
      return render_document(e, w, cx);
    };
  // The earlier hook is kept and called after the check, so it already finds the old snapshot
  // gone.
  auto installed = h.document_installed;
  h.document_installed = [installed](EditorApp& e, ui::Window& w, Ctx& cx) {
    drop_if_replaced(e, cx.app());
    if (installed) installed(e, w, cx);
  };
  // The name is the last part of the path, so docs/guide.md gives guide.md, and an empty path
  // gives an empty name.
  h.repository_source = [](const EditorApp& e, ui::App& a) -> std::optional<ea::EditorAppHooks::RepositorySource> {
    rd::SharedSnapshot s = shown_snapshot(e, a);
    if (!s) return std::nullopt;
    return ea::EditorAppHooks::RepositorySource{s->link.path.empty() ? std::string() : s->link.path.back(),
                                                rd::original_file_url(s->link, s->link.reference)};
  };
  // Unlike drop_if_replaced, this leaves the editing permission as it is.
  h.end_repository_snapshot = [](EditorApp& e, ui::App& a) { end_snapshot(e, a); };
  // Saving a snapshot proposes the repository file's name.
  auto source_path = h.import_source_path;
  h.import_source_path = [source_path](const EditorApp& e, ui::App& a) -> std::optional<std::string> {
    // A shown snapshot takes precedence over the earlier hook. With an empty path it proposes
    // nothing and does not fall back to that hook, which would speak of some other source.
    if (rd::SharedSnapshot s = shown_snapshot(e, a)) {
      if (s->link.path.empty()) return std::nullopt;
      return s->link.path.back();
    }
    return source_path ? source_path(e, a) : std::nullopt;
  };
}

}  // namespace editor_app_remote_document
