/*
 * Carries a window's state across an update restart in three steps. window_session takes a
 * snapshot of the live window. In the restarted program the wrapped start-up hook takes the next
 * waiting session and holds it under the window's id until the wrapped document hooks call
 * restore_window_session. A session that fits is applied there and then kept for
 * apply_session_scroll on the next frame, because scrolling comes after the new mode and zoom.
 * Both steps empty their slot before acting, so a held session is used once, and
 * install_window_session must run after whatever sets the hooks it wraps.
 */
#include "editor_app_session/session_window.h"

#include <algorithm>
#include <map>
#include <memory>

#include "document_style/window.h"
#include "editor_app/reveal.h"
#include "editor_app/window_style.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_app_file_panel/file_panel.h"
#include "editor_app_file_permissions/file_permissions.h"
#include "editor_modes/modes.h"
#include "editor_modes/window_modes.h"
#include "platform/os/files.h"

namespace nuv::editor_app_session {

namespace ea = editor_app;
using ea::EditorAppHooks;

namespace {

// The two stages of one restore: pending waits for the document to be settled, scroll waits for
// the next frame. An applied session moves from the first to the second.
struct WindowRestore {
  std::optional<WindowSession> pending;
  std::optional<WindowSession> scroll;
};

// The map sits behind a shared pointer, so a copy of this global still refers to the same windows.
struct SessionWindows {
  std::shared_ptr<std::map<ui::WindowId, WindowRestore>> windows =
      std::make_shared<std::map<ui::WindowId, WindowRestore>>();
};

// Creates the global and the window's entry when they are missing. The returned reference survives
// later insertions, since std::map does not move its elements.
WindowRestore& state_of(ui::App& app, ui::WindowId id) {
  if (!app.has_global<SessionWindows>()) app.set_global(SessionWindows{});
  return (*app.global<SessionWindows>().windows)[id];
}

EditorAppHooks* hooks(ui::App& app) { return app.try_global<EditorAppHooks>(); }

// Pages leaves the switch and shares the last return, so a value outside the three modes is also
// stored as Pages.
std::string_view mode_name(ea::ViewMode mode) {
  switch (mode) {
    case ea::ViewMode::Source: return kModeSource;
    case ea::ViewMode::Flow: return kModeFlow;
    case ea::ViewMode::Pages: break;
  }
  return kModePages;
}

// The reverse of mode_name, except that an unknown name is accepted and opens in Pages.
editor_modes::EditorMode mode_of_name(std::string_view name) {
  if (name == kModeSource) return editor_modes::EditorMode::Source;
  if (name == kModeFlow) return editor_modes::EditorMode::Flow;
  return editor_modes::EditorMode::Pages;
}

// The session still fits: the same document (or none on both sides) and
// nothing unsaved.
bool fits(EditorApp& e, const WindowSession& s, ui::App& app) {
  // Presence is compared first, so the path comparison runs when both sides have one. With no path
  // on either side, the unsaved check alone decides.
  const std::optional<std::string> path = file_permissions::saved_document_path(e, app);
  if (path.has_value() != s.active_file.has_value()) return false;
  if (path && !file_lifecycle::same_document_path(*path, *s.active_file)) return false;
  return !file_lifecycle::has_unsaved_changes(e, app);
}

void set_open_documents(EditorApp& e, const WindowSession& s, Ctx& cx) {
  editor_app_file_panel::FileTreeState& panel = editor_app_file_panel::panel_state(e, cx);
  // Works on a copy of the list, because forgetting documents changes the panel while the loop
  // runs.
  const std::vector<std::string> present = panel.open_documents();
  for (const std::string& p : present) panel.forget_document(p);
  for (const std::string& p : s.files) panel.note_document_opened(p);
  // The active entry comes from the window's own document, not from the session, so it stays right
  // when the session does not fit.
  panel.set_active_document(file_permissions::saved_document_path(e, cx.app()));
}

void apply_zoom(EditorApp& e, float zoom, Ctx& cx) {
  // The window's range is narrower than the record's 0.1 to 10: a stored 3.0 becomes 2.0 and 0.1
  // becomes 0.5.
  e.zoom = std::clamp(zoom, 0.5f, 2.0f);
  // Depends on the view mode, which must therefore be set before the zoom. With a page scale of
  // 1.5 and an adjustment of 1, zoom 2 gives the editors 3 in Pages and 2 elsewhere.
  const float page_scale = e.view_mode == ea::ViewMode::Pages ? e.physical_page_scale * e.page_scale_adjustment : 1.0f;
  const document_style::DocumentStyle style = document_style::installed_style(ea::window_style(e));
  for (const ea::BlockEditorHandle& editor : e.block_editors)
    editor.update(cx.app(), [&](block_editor::BlockEditor& b, ui::Context<block_editor::BlockEditor>& c) {
      b.apply_style_and_zoom(style, e.zoom * page_scale, c);
    });
  // Layout and page breaks worked out at the old zoom must not be reused.
  ++e.layout_revision;
  e.pagination_cache.reset();
}

}  // namespace

void set_pending_window_sessions(ui::App& app, std::vector<WindowSession> sessions,
                                 std::function<void(bool restored)> report) {
  app.set_global(PendingWindowSessions{std::move(sessions), 0, std::move(report)});
}

WindowSession window_session(EditorApp& e, Ctx& cx) {
  ui::App& app = cx.app();
  WindowSession s;
  // Without the hook, or when it gives no position, list_item stays empty and the later restore
  // leaves the list alone.
  if (EditorAppHooks* h = hooks(app); h && h->list_scroll_position)
    if (auto top = h->list_scroll_position(e, app)) {
      s.list_item = top->first;
      s.list_offset = top->second;
    }
  s.files = editor_app_file_panel::panel_state(e, cx).open_documents();
  s.active_file = file_permissions::saved_document_path(e, app);
  s.mode = std::string(mode_name(e.view_mode));
  s.focus = e.focus_mode;
  s.editing_intent = e.editing_enabled;
  s.zoom = e.zoom;
  s.scroll_y = e.canvas_scroll_handle.offset().y;
  s.source_cursor = e.source_editor.read(app).cursor_offset();
  return s;
}

void hold_pending_session(EditorApp& e, WindowSession session, ui::App& app) {
  state_of(app, e.window_id).pending = std::move(session);
}

bool session_restore_pending(const EditorApp& e, ui::App& app) {
  // Looks without creating anything: try_global and find are used here instead of state_of, which
  // would add an entry.
  auto* all = app.try_global<SessionWindows>();
  if (!all) return false;
  auto it = all->windows->find(e.window_id);
  return it != all->windows->end() && (it->second.pending || it->second.scroll);
}

void report_session_restore(EditorApp&, bool restored, ui::App& app) {
  if (auto* pending = app.try_global<PendingWindowSessions>(); pending && pending->report) pending->report(restored);
}

void restore_window_session(EditorApp& e, bool document_ready, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  // Taking the session out first makes a second call a no-op. The hooks call this for ordinary
  // document loads too, and those return on the next line.
  std::optional<WindowSession> session = std::exchange(state_of(app, e.window_id).pending, std::nullopt);
  if (!session) return;
  const bool applies = document_ready && fits(e, *session, app);
  // The open documents are listed even when the session does not fit. The fit is decided above,
  // before the panel is changed.
  set_open_documents(e, *session, cx);
  if (applies) {
    // The mode goes first, because the reading position and the page scale below depend on it.
    editor_modes::set_editor_mode(e, mode_of_name(session->mode), window, cx);
    ea::remember_reading_position(e, cx);
    apply_zoom(e, session->zoom, cx);
    // The call is a toggle, so making it when the states already agree would turn focus the wrong
    // way.
    if (e.focus_mode != session->focus) editor_modes::toggle_focus_mode(e, window, cx);
    if (e.editing_enabled != session->editing_intent)
      if (EditorAppHooks* h = hooks(app); h && h->request_edit_unlock)
        h->request_edit_unlock(e, session->editing_intent, window, cx);
    e.source_editor.update(app, [&](source_editor::MarkupEditor& m, ui::Context<source_editor::MarkupEditor>& c) {
      // The text may be shorter than the stored caret: 42 in a text of 10 gives 10. The minimum is
      // taken in 64 bits, before narrowing to size_t.
      const std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(session->source_cursor, m.text().size()));
      m.select_range(at, at, c);
    });
    // The session is moved away here, so everything that reads it has to come before.
    state_of(app, e.window_id).scroll = std::move(*session);
    auto weak = cx.weak_entity();
    window.on_next_frame([weak](ui::Window& w, ui::App& a) {
      weak.update(a, [&](EditorApp& self, Ctx& c) { apply_session_scroll(self, w, c); });
    });
  } else {
    e.set_status(kSessionNotReopened, ea::StatusKind::Warning);
    report_session_restore(e, false, app);
  }
  cx.notify();
}

void apply_session_scroll(EditorApp& e, ui::Window&, Ctx& cx) {
  ui::App& app = cx.app();
  std::optional<WindowSession> session = std::exchange(state_of(app, e.window_id).scroll, std::nullopt);
  if (!session) return;
  // Checked again, since an edit or another document may have arrived between the restore and this
  // frame.
  if (!fits(e, *session, app)) {
    report_session_restore(e, false, app);
    return;
  }
  // The session's place is brought into view: a reading position still
  // waiting to be restored yields to it, as to any other reveal.
  ea::count_reveal(app, e.window_id);
  e.canvas_scroll_handle.set_offset({0, session->scroll_y});
  if (session->list_item)
    if (EditorAppHooks* h = hooks(app); h && h->scroll_list_to_item && h->list_scroll_position &&
                                        h->list_scroll_position(e, app)) {
      // Keeps the row inside the present list: row 12 of a list that now has 5 rows becomes 4, and
      // an empty list gives 0.
      const std::size_t count = e.block_row_items;
      const std::size_t last = count == 0 ? 0 : count - 1;
      h->scroll_list_to_item(e, static_cast<std::size_t>(std::min<std::uint64_t>(*session->list_item, last)),
                             session->list_offset, app);
    }
  report_session_restore(e, true, app);
  cx.notify();
}

void install_window_session(ui::App& app) {
  if (!app.has_global<EditorAppHooks>()) app.set_global(EditorAppHooks{});
  if (!app.has_global<SessionWindows>()) app.set_global(SessionWindows{});
  EditorAppHooks& h = app.global<EditorAppHooks>();
  // A window of an update restart takes its session in place of the
  // start-up document and opens the session's document instead.
  auto open_startup = h.open_startup_document;
  h.open_startup_document = [open_startup](EditorApp& e, std::optional<std::string> path, ui::Window& w, Ctx& cx) {
    ui::App& a = cx.app();
    auto* waiting = a.try_global<PendingWindowSessions>();
    // Sessions are handed out in order by moving taken forward. Once they are used up, further
    // windows open their start-up path as usual.
    if (waiting && waiting->taken < waiting->waiting.size()) {
      WindowSession session = waiting->waiting[waiting->taken++];
      // The path must be copied out before the session is moved into its slot.
      path = session.active_file;
      hold_pending_session(e, std::move(session), a);
      // A session without a document has no load to wait for, so it is restored here and not from
      // the hooks below.
      if (!path) restore_window_session(e, true, w, cx);
    }
    if (open_startup) open_startup(e, std::move(path), w, cx);
  };
  auto installed = h.document_installed;
  h.document_installed = [installed](EditorApp& e, ui::Window& w, Ctx& cx) {
    // The earlier hook runs first, so whatever it sets up for the new document is in place when
    // the fit is checked.
    if (installed) installed(e, w, cx);
    restore_window_session(e, true, w, cx);
  };
  auto failed = h.document_load_failed;
  h.document_load_failed = [failed](EditorApp& e, ui::Window& w, Ctx& cx) {
    if (failed) failed(e, w, cx);
    restore_window_session(e, false, w, cx);
  };
}

}  // namespace nuv::editor_app_session
