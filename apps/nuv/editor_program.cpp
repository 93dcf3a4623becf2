#include "editor_program.h"

#include <chrono>
#include <ctime>
#include <cstdint>
#include <map>

#include "block_editor/block_editor.h"
#include "editor_app/actions.h"
#include "editor_app/hooks.h"
#include "editor_app_chrome/chrome.h"
#include "editor_app_dialogs/dialogs.h"
#include "editor_app_remote_document/remote_document.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_app_file_lifecycle/state_files.h"
#include "editor_app_document_file/document_file.h"
#include "editor_app_draft_recovery/draft_recovery_window.h"
#include "editor_app_file_panel/file_panel.h"
#include "editor_app_flowchart/flowchart_window.h"
#include "structured_diagram_editor/host.h"
#include "editor_app_toolbar/toolbar.h"
#include "editor_app_selection/selection.h"
#include "editor_app_insert/insert.h"
#include "editor_app_external_refresh/external_refresh.h"
#include "editor_app_fenced_code/fenced_code.h"
#include "editor_app_views/views.h"
#include "editor_modes/window_modes.h"
#include "window_frame/canvas.h"
#include "editor_app_export/export_app.h"
#include "editor_app_export/print.h"
#include "editor_app_commands/commands.h"
#include "editor_app_office_import/office_import.h"
#include "editor_app_navigation/navigation.h"
#include "editor_app_review/review_window.h"
#include "editor_app_reviewed/reviewed.h"
#include "editor_app_session/session_window.h"
#include "inspector/inspector.h"
#include "inspector/settings_window.h"
#include "media_viewer/media_viewer.h"
#include "nuv_editor/source_editor.h"
#include "platform/os/memory.h"
#include "text_input/text_input.h"
#include "app_state/settings.h"
#include "nuv_windows_update/update_config.h"
#include "update_lifecycle/update_lifecycle.h"

namespace nuv_program {

namespace {

namespace ea = nuv::editor_app;
namespace ar = app_runtime;
namespace fl = nuv::file_lifecycle;

using ea::EditorApp;

// The document state each window's prompt confirmed, by window.
struct ConfirmedSnapshots {
  std::map<ui::WindowId, fl::SaveSnapshot> by_window;
};

ConfirmedSnapshots& confirmed_snapshots(ui::App& app) {
  if (!app.has_global<ConfirmedSnapshots>()) app.set_global(ConfirmedSnapshots{});
  return app.global<ConfirmedSnapshots>();
}

ea::EditorAppHooks* hooks(ui::App& app) { return app.try_global<ea::EditorAppHooks>(); }

template <class F>
auto update_editor(ui::App& app, ui::WindowId id, F&& f) {
  ui::Window* w = app.window(id);
  using R = decltype(f(std::declval<EditorApp&>(), std::declval<ui::Window&>(), std::declval<ui::Context<EditorApp>&>()));
  if (!w || w->closed() || !w->root().entity || w->root().entity.cell()->type != &typeid(EditorApp))
    return std::expected<R, ui::WindowGone>(std::unexpected(ui::WindowGone{}));
  return ui::WindowHandle<EditorApp>(id).update(app, std::forward<F>(f));
}

// One window's turn in the quit and update-restart sequences: the
// unsaved-changes prompt with Save, Don't Save and Cancel; none for Cancel
// (and a failed or cancelled save).
ui::Task<std::optional<ar::PromptOutcome>> ask_window(ui::AsyncApp cx, ui::WeakEntity<EditorApp> editor,
                                                     ui::WindowId window, fl::LeaveRequest request,
                                                     std::string question) {
  const bool dirty = request.has_unsaved_changes;
  auto prompt = fl::confirm_unsaved_changes(cx, editor, window, std::move(request), std::move(question));
  std::optional<fl::SaveSnapshot> snapshot = co_await std::move(prompt);
  if (!snapshot) co_return std::nullopt;
  ui::App* app = cx.app();
  if (!app) co_return std::nullopt;
  confirmed_snapshots(*app).by_window[window] = *snapshot;
  if (!dirty) co_return ar::PromptOutcome::NothingToSave;
  auto still = editor.update(cx, [](EditorApp& e, ui::Context<EditorApp>& c) { return fl::has_unsaved_changes(e, c.app()); });
  co_return still && !*still ? ar::PromptOutcome::Saved : ar::PromptOutcome::Discarded;
}

std::expected<std::optional<ui::Task<std::optional<ar::PromptOutcome>>>, ui::WindowGone> confirm_unsaved_changes(
    ui::App& app, ui::WindowId id, std::string question) {
  using Started = std::optional<std::pair<fl::LeaveRequest, ui::WeakEntity<EditorApp>>>;
  auto started = update_editor(app, id, [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) -> Started {
    if (e.preparing_update) return std::nullopt;
    // An open diagram editor says itself why the window cannot quit yet.
    if (auto* h = cx.app().try_global<nuv::editor_app::EditorAppHooks>();
        h && h->diagram_editor_blocks_leaving && h->diagram_editor_blocks_leaving(e, cx))
      return std::nullopt;
    return std::pair(fl::prepare_leave(e, w, cx), cx.weak_entity());
  });
  if (!started) return std::unexpected(started.error());
  if (!*started) return std::optional<ui::Task<std::optional<ar::PromptOutcome>>>();
  auto task = app.spawn([request = std::move((*started)->first), weak = (*started)->second, id,
                         question = std::move(question)](ui::AsyncApp cx) mutable {
    return ask_window(cx, weak, id, std::move(request), std::move(question));
  });
  return std::optional(std::move(task));
}

}  // namespace

bool has_unsaved_changes(EditorApp& editor, ui::App& app) { return fl::has_unsaved_changes(editor, app); }

void install_update_client(ui::App& app) {
  const app_state::AppSettings settings = app_state::load_settings();
  update_lifecycle::Config config;
  config.running_version = std::string(ar::kVersion);
  config.manifest_url = settings.update_manifest_url.empty()
                            ? std::string(nuv_windows_update::config::kPlainManifestEndpoint)
                            : settings.update_manifest_url;
  config.extra_ca_file = settings.update_ca_file;
  update_lifecycle::install_updates(app, std::move(config));
  // "Check now" in Settings goes to the same controller as the banners.
  nuv::inspector::SettingsUpdateSource source;
  source.check_now = [](ui::App& a) {
    if (auto* c = a.try_global<editor_app_dialogs::UpdateController>(); c && c->on_request)
      c->on_request(editor_app_dialogs::UpdateRequest::CheckNow);
  };
  nuv::inspector::set_settings_update_source(app, std::move(source));
}

void register_program_actions(ui::App& app) {
  text_input::register_actions(app);
  source_editor::register_actions(app);
  block_editor::register_actions(app);
  editor_host::register_actions(app);
}

void bind_main_window_view(ui::App& app) {
  ar::MainWindowView view;
  view.open = [](ui::App& a, const ui::WindowOptions& options,
                 std::optional<std::string> path) -> std::expected<ui::WindowId, std::string> {
    auto handle = a.open_window<EditorApp>(options, [&](ui::Window& window, ui::App& ap) {
      auto editor = ap.new_entity<EditorApp>(
          [&](ui::Context<EditorApp>& cx) { return EditorApp::create(window, cx, std::move(path)); });
      window.focus(editor.read(ap).focus_handle);
      return editor;
    });
    return handle.id();
  };
  view.is_main = [](const ui::Window& w) {
    return w.root().entity && w.root().entity.cell()->type == &typeid(EditorApp);
  };
  view.open_path_with_prompt = [](ui::App& a, ui::WindowId id, std::string path) -> ar::WindowResult {
    return update_editor(a, id, [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      if (auto* h = hooks(a); h && h->open_path_with_prompt) h->open_path_with_prompt(e, std::move(path), w, cx);
    });
  };
  view.open_settings = [](ui::App& a, ui::WindowId id) -> ar::WindowResult {
    return update_editor(a, id, [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      if (auto* h = hooks(a); h && h->open_settings) h->open_settings(e, w, cx);
    });
  };
  view.open_onboarding = [](ui::App& a, ui::WindowId id) -> ar::WindowResult {
    return update_editor(a, id, [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      if (auto* h = hooks(a); h && h->open_onboarding) h->open_onboarding(e, w, cx);
    });
  };
  view.show_warning = [](ui::App& a, ui::WindowId id, std::string text) -> ar::WindowResult {
    return update_editor(a, id, [&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      e.set_status(text, ea::StatusKind::Warning);
      cx.notify();
    });
  };
  view.show_open_failure = [](ui::App& a, ui::WindowId id, std::string reason) -> ar::WindowResult {
    return update_editor(a, id, [&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      e.set_status(std::string(fl::kOpenFailed) + reason, ea::StatusKind::Failure);
      cx.notify();
    });
  };
  view.close_with_prompt = [](ui::App& a, ui::WindowId id) -> ar::WindowResult {
    return update_editor(a, id, [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      fl::close_window_with_prompt(e, w, cx);
    });
  };
  view.confirm_unsaved_changes = confirm_unsaved_changes;
  view.confirm_document_unchanged = [](ui::App& a, ui::WindowId id,
                                       ar::PromptOutcome) -> std::expected<bool, ui::WindowGone> {
    auto& confirmed = confirmed_snapshots(a).by_window;
    auto it = confirmed.find(id);
    if (it == confirmed.end()) return false;
    fl::SaveSnapshot snapshot = it->second;
    return update_editor(a, id, [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      return fl::confirm_document_unchanged(e, snapshot, w, cx);
    });
  };
  view.discard_recovery_copy = [](ui::App& a, ui::WindowId id) -> std::expected<bool, ui::WindowGone> {
    return update_editor(a, id, [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      auto* h = hooks(a);
      return h && h->discard_recovery_copy ? h->discard_recovery_copy(e, w, cx) : true;
    });
  };
  view.update_recovery_copy = [](ui::App& a, ui::WindowId id) -> ar::WindowResult {
    return update_editor(a, id, [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      if (auto* h = hooks(a); h && h->update_recovery_copy) h->update_recovery_copy(e, w, cx);
    });
  };
  ar::set_main_window_view(app, std::move(view));
}

namespace {

// How long every window must have drawn nothing, and the process (all its
// threads) been nearly idle, before the memory kept for the next parse goes
// back to the system.
constexpr std::chrono::seconds kQuietBeforeReleasingMemory{2};
constexpr std::clock_t kIdleProcessorTime = CLOCKS_PER_SEC / 20;

// The allocator keeps what a parse, a colouring or a view switch freed, so
// that typing does not fault those pages in again; once the windows have
// been still and no background work has run for a while, it is given back
// (once per quiet spell), never while work is going on.
ui::Task<void> release_when_quiet(ui::AsyncApp cx) {
  std::uint64_t frames_seen = 0;
  std::clock_t processor_seen = std::clock();
  bool busy_since_release = true;
  for (;;) {
    co_await cx.timer(kQuietBeforeReleasingMemory);
    ui::App* app = cx.app();
    if (!app) co_return;
    std::uint64_t frames = 0;
    for (ui::WindowId id : app->window_ids())
      if (ui::Window* w = app->window(id)) frames += w->frame_count();
    const std::clock_t processor = std::clock();
    const bool quiet = frames == frames_seen && processor - processor_seen < kIdleProcessorTime;
    frames_seen = frames;
    processor_seen = processor;
    if (!quiet) {
      busy_since_release = true;
    } else if (busy_since_release) {
      platform::os::give_back_free_memory();
      busy_since_release = false;
    }
  }
}

}  // namespace

void register_application_listeners(ui::App& app, const ar::MainWindowSlot& slot, const ar::QuitFlag& quitting) {
  ar::register_application_actions<editor_host::ShowMainWindow, editor_host::OpenSettings, editor_host::OpenOnboarding,
                                   editor_host::QuitApplication>(app, slot, quitting);
}

void release_memory_when_quiet(ui::App& app) {
  app.spawn([](ui::AsyncApp cx) { return release_when_quiet(cx); }).detach();
}

void finish_after_run(ui::App& app) { fl::finish_state_file_writes(app); }

void prepare_application(ui::App& app) {
  register_program_actions(app);
  bind_main_window_view(app);
  editor_modes::install_mode_hooks(app);
  editor_app_views::install_editor_app_views(app);
  window_frame::install_canvas(app);
  // The code-block command and the code-language panel drawn with the document.
  editor_app_fenced_code::install_fenced_code(app);
  nuv::editor_app::export_print::install_export(app);
  nuv::editor_app::export_print::install_print(app);
  nuv::editor_app::office_import::install_office_import(app);
  editor_app_chrome::install_chrome(app);
  nuv::editor_app::document_file::install_document_file(app);
  nuv::file_lifecycle::install_file_lifecycle(app);
  nuv::draft_recovery_window::install_draft_recovery(app);
  // The toolbars below the title bar and the file panel of the sidebar.
  toolbar::install_toolbar(app);
  editor_app_file_panel::install_file_panel(app);
  // Repository documents; the dialogs offer "Open link…" once this is in.
  editor_app_remote_document::install_remote_document(app);
  // Dialogs draw over the frame that the modules above installed.
  editor_app_dialogs::install_dialogs(app);
  // The insert link and image dialogs draw over the dialogs above.
  insert_tools::install_insert(app);
  nuv::editor_app::selection::install_selection(app);
  nuv::external_refresh::install_external_refresh(app);
  // After the chrome: the commands draw the contents dialog over its frame.
  editor_app_commands::install_commands(app);
  // Links, history, reading positions and the reading actions menu (drawn
  // over the frames installed above).
  nuv::editor_app_navigation::install_navigation(app);
  // The media viewer opened by the image and diagram blocks' "Open viewer",
  // and the application HTTP client through which it downloads.
  media_viewer::install_media_viewer(app);
  // The review column beside the canvas and the local feedback dialog over
  // everything above.
  nuv::editor_app_review::install_review(app);
  // The diagram editor: the toolbar's Diagram button, a Mermaid block's
  // "Edit diagram", error position and Quick Help, and its panel in place of
  // the document.
  editor_app_flowchart::install_flowchart(app);
  // Its form-and-preview editor for state, sequence, class, ER, pie,
  // timeline, kanban, gantt and mindmap diagrams.
  structured_diagram_editor::install_structured_editor(app);
  // The inspector at the right edge of the document (after review: its
  // Review tab takes the review panel's place; after the diagram editor: a
  // Mermaid block's Quick Help opens on its Text tab).
  nuv::inspector::install_inspector(app);
  // The changes since the reviewed version (Ctrl+Alt+R, the menu and the
  // reading actions), as an overlay above everything installed before.
  nuv::editor_app_reviewed::install_reviewed_changes(app);
  // Last: a window of an update restart takes its session in place of the
  // start-up document, before the recovery offer and the document opening.
  nuv::editor_app_session::install_window_session(app);
}

}  // namespace nuv_program
