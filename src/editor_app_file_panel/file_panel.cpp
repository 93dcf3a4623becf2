// The panel's state per window, the window's side of its events, following
// the window's document, and the background scan and search.
#include "editor_app_file_panel/file_panel.h"

#include <filesystem>
#include <map>

#include "editor_app_chrome/chrome.h"
#include "editor_app_document_file/document_file.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_app_file_lifecycle/state_files.h"
#include "file_panel/workspace_scan.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"

namespace editor_app_file_panel {

namespace ea = nuv::editor_app;
namespace fp = file_tree_component;
using Ctx = ui::Context<EditorApp>;

namespace {

// What one window's panel keeps between frames. The state pointer is null until panel() builds it.
// The two generations number the scans and searches started, so an answer carrying an older number
// can be recognised and dropped.
struct Panel {
  std::unique_ptr<FileTreeState> state;
  ui::Entity<text_input::TextInput> rename_field;
  std::optional<std::string> followed_path;  // the saved path last seen
  std::uint64_t scan_generation = 0;
  std::uint64_t search_generation = 0;
};

// An app-wide global keyed by window. A std::map leaves references to its elements valid when
// another window's panel is inserted, which matters to callers that hold the reference panel()
// returned.
struct Panels {
  std::map<ui::WindowId, Panel> by_window;
};

// Null when no hooks have been installed, so callers test the result before using it.
ea::EditorAppHooks* hooks(ui::App& app) { return app.try_global<ea::EditorAppHooks>(); }

ea::StatusKind window_kind(fp::FileTreeStatusKind kind) {
  switch (kind) {
    case fp::FileTreeStatusKind::Info: return ea::StatusKind::Neutral;
    case fp::FileTreeStatusKind::Success: return ea::StatusKind::Success;
    case fp::FileTreeStatusKind::Warning: return ea::StatusKind::Warning;
    case fp::FileTreeStatusKind::Error: return ea::StatusKind::Failure;
  }
  return ea::StatusKind::Neutral;
}

// A path that cannot be resolved is compared as it was given, instead of failing the operation.
std::string canonical_or_same(const std::string& path) {
  auto c = platform::os::canonical_path(path);
  return c ? *c : path;
}

// Prefers the block editors over the source editor. A focused index past the end falls back to the
// first block: with three blocks, index 5 becomes 0. With neither kind of editor the focus stays
// where it is.
void focus_document(EditorApp& e, ui::Window& window, Ctx& cx) {
  if (!e.block_editors.empty()) {
    std::size_t index = e.focused_block.value_or(0);
    if (index >= e.block_editors.size()) index = 0;
    e.focus_block(index, window, cx);
  } else if (e.source_editor) {
    e.source_editor.read(cx.app()).focus_handle().focus(window);
  }
}

// Builds the window's panel on first use; the state pointer doubles as the mark that this was
// done. The rename field and its subscription must be made only once, as a second subscription
// would answer each Enter twice.
Panel& panel(EditorApp& e, Ctx& cx) {
  ui::App& app = cx.app();
  if (!app.has_global<Panels>()) app.set_global(Panels{});
  Panel& p = app.global<Panels>().by_window[e.window_id];
  if (p.state) return p;
  p.state = std::make_unique<FileTreeState>(
      [&app](const std::string& path) { nuv::file_lifecycle::record_last_opened_path(app, path); });
  const bool dark = e.dark_appearance;
  p.rename_field = app.new_entity<text_input::TextInput>([&](ui::Context<text_input::TextInput>& c) {
    text_input::TextInput input(c, std::string(fp::kRenamePlaceholder), "");
    input.dark = dark;
    input.accessibility = std::pair<std::string, std::string>{"files:rename-field", "New name"};
    return input;
  });
  // Enter in the rename field applies the rename.
  e.subscriptions.push_back(cx.subscribe<text_input::TextInputEvent>(
      p.rename_field, [](EditorApp& self, const ui::Entity<text_input::TextInput>& field,
                         const text_input::TextInputEvent& event, Ctx& c) {
        if (event != text_input::TextInputEvent::Submitted) return;
        FileTreeState& state = panel_state(self, c);
        // Enter with no rename under way does nothing.
        if (!state.rename_source()) return;
        // apply_rename takes no argument, so the typed text has to be in the state before the
        // call. The events it queues are then answered at once, if the window still exists.
        state.rename_text = field.read(c.app()).text;
        state.apply_rename();
        if (ui::Window* w = c.app().window(self.window_id)) handle_panel_events(self, *w, c);
        c.notify();
      }));
  return p;
}

// Coroutines take their inputs by value: a lambda's captures would not
// outlive the first suspension.
ui::Task<void> run_scan(ui::WeakEntity<EditorApp> weak, ui::AsyncApp async, std::uint64_t generation,
                        std::string root, std::string document) {
  // The job owns its copy of the root because it runs on another thread.
  auto job = async.background().spawn([root] { return file_tree::scan_workspace(root); });
  std::expected<file_tree::WorkspaceScan, platform::os::FileError> scan = co_await std::move(job);
  (void)weak.update(async, [&](EditorApp& self, Ctx& c) {
    Panel& slot = panel(self, c);
    // Two ways to be out of date. If scan 1 for a.md finishes after scan 2 for b.md has started,
    // the numbers differ. If the window has changed document but no frame has followed it yet, the
    // numbers still match and only the path comparison catches it.
    if (slot.scan_generation != generation || self.saved_path != document) return;
    if (!scan) {
      slot.state->set_status("Cannot scan folder: " + scan.error().message, fp::FileTreeStatusKind::Error);
    } else {
      slot.state->install_scan(std::move(*scan));
      slot.state->refresh_for_path(document);
    }
    if (ui::Window* w = c.app().window(self.window_id)) handle_panel_events(self, *w, c);
    c.notify();
  });
}

// The scan of a document's workspace, run on a background thread; its answer
// is installed only while the window still shows that document.
void scan_in_background(EditorApp& e, const std::string& document, Ctx& cx) {
  Panel& p = panel(e, cx);
  // Raised before the early return below, so a document that starts no scan still invalidates the
  // one running for its predecessor. A bare "notes.md" is such a case: its parent path is empty.
  const std::uint64_t generation = ++p.scan_generation;
  const std::string folder = std::filesystem::path(document).parent_path().string();
  if (folder.empty()) return;
  // A document outside the workspace makes its own folder the root. With root /w, opening
  // /w/sub/a.md scans /w again, while /x/b.md scans /x.
  const bool adopt = p.state->is_outside_workspace(document);
  const std::string root = adopt ? folder : p.state->root_text();
  cx.spawn([generation, root, document](ui::WeakEntity<EditorApp> weak, ui::AsyncApp async) {
      return run_scan(std::move(weak), std::move(async), generation, root, document);
    }).detach();
}

// Drops `path` from the open documents; with `replace` the window shows the
// first other open document, or a new one when there is none.
bool close_document_at(EditorApp& e, const std::string& path, bool replace, ui::Window& window, Ctx& cx) {
  FileTreeState& state = panel_state(e, cx);
  // Picked before the path is forgotten, and held as a separate string so the list can change
  // underneath it.
  const std::optional<std::string> next = replace ? state.other_open_document(path) : std::nullopt;
  state.forget_document(path);
  if (next) nuv::file_lifecycle::open_path(e, *next, false, false, window, cx);
  else if (replace) nuv::file_lifecycle::new_document(e, window, cx);
  // Set after the replacement is opened, so that a status from opening does not cover this one.
  e.set_status(std::string(kClosed) + std::filesystem::path(path).filename().string(), ea::StatusKind::Success);
  cx.notify();
  return true;
}

// Both paths are resolved before comparing, so two spellings of one file count as the same
// document. A window without a saved path never matches. Closing any other document only drops it
// from the list and leaves the window's content alone.
void close_from_panel(EditorApp& e, const std::string& path, ui::Window& window, Ctx& cx) {
  const bool active = e.saved_path && platform::os::paths_equal(canonical_or_same(*e.saved_path),
                                                               canonical_or_same(path), platform::os::native_path_flavor());
  if (!active) {
    close_document_at(e, path, false, window, cx);
    return;
  }
  // The window's own document: asked about unsaved changes first.
  (void)nuv::file_lifecycle::leave_document(
      e, nuv::file_lifecycle::kCloseDocumentQuestion,
      [path](EditorApp& self, ui::Window& w, Ctx& c) { return close_document_at(self, path, true, w, c); }, window,
      cx);
}

}  // namespace

// Creates the panel if the window has none yet, so callers need no null check.
FileTreeState& panel_state(EditorApp& e, Ctx& cx) { return *panel(e, cx).state; }
ui::Entity<text_input::TextInput> rename_field(EditorApp& e, Ctx& cx) { return panel(e, cx).rename_field; }

// Carries out what the state queued. It is called after operations that may queue events and again
// from the frame hook, which picks up whatever was left over.
void handle_panel_events(EditorApp& e, ui::Window& window, Ctx& cx) {
  FileTreeState& state = panel_state(e, cx);
  bool handled = false;
  // Answering an event may queue more (a finished move reports back).
  for (int round = 0; round < 8; ++round) {
    // The queue is moved into a local list first, so handlers that queue more do not disturb the
    // iteration.
    auto events = state.take_events();
    if (events.empty()) break;
    handled = true;
    for (auto& event : events) {
      auto* h = hooks(cx.app());
      if (auto* open = std::get_if<fp::event::OpenDocument>(&event)) {
        const bool same = e.saved_path && platform::os::paths_equal(canonical_or_same(*e.saved_path), open->path,
                                                                     platform::os::native_path_flavor());
        // The document already shown is not opened again. The search moves to its next match only
        // in that case, and only when the event asks for it.
        if (!same && h && h->open_path_with_prompt) h->open_path_with_prompt(e, open->path, window, cx);
        if (same && open->find_next && h && h->find_next) h->find_next(e, false, window, cx);
      } else if (auto* close = std::get_if<fp::event::CloseDocument>(&event)) {
        close_from_panel(e, close->path, window, cx);
      } else if (std::holds_alternative<fp::event::RenameCanceled>(event)) {
        focus_document(e, window, cx);
      } else if (auto* moved = std::get_if<fp::event::MoveRequested>(&event)) {
        // The state learns of the move only once it has succeeded. Focus returns to the document
        // unless a rename is still open, which would lose its keyboard input.
        if (nuv::editor_app::document_file::move_entry(e, moved->from, moved->to, window, cx)) {
          state.note_document_moved(moved->from, moved->to);
          if (state.rename_source() == std::nullopt) focus_document(e, window, cx);
        }
      } else if (auto* status = std::get_if<fp::event::Status>(&event)) {
        e.set_status(status->message, window_kind(status->kind));
      }
      // ActiveDocumentMoved: the move already gave the window its new path.
    }
  }
  (void)state.take_status();
  // take_redraw stands first so that its flag is consumed even when handled is already true.
  if (state.take_redraw() || handled) cx.notify();
}

// Runs on each frame, so every step compares before it acts and an unchanged window costs little.
void follow_window_document(EditorApp& e, Ctx& cx) {
  Panel& p = panel(e, cx);
  if (p.state->read_only() != e.block_read_only()) p.state->set_read_only(e.block_read_only());
  if (p.rename_field && p.rename_field.read(cx.app()).read_only != e.block_read_only())
    p.rename_field.update(cx.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
      t.set_read_only(e.block_read_only(), c);
    });
  if (e.saved_path == p.followed_path) return;
  // Remembered before the return for unsaved documents. Going from a.md to an untitled document
  // and back to a.md therefore counts as a new opening and scans again.
  p.followed_path = e.saved_path;
  if (!e.saved_path) return;
  p.state->note_document_opened(*e.saved_path);
  scan_in_background(e, *e.saved_path, cx);
}

// The checks go from no file to rename, through a document that may not be edited, to an open
// diagram editor. Each one leaves before the sidebar or focus mode is touched.
void rename_document(EditorApp& e, ui::Window& window, Ctx& cx) {
  if (!e.saved_path) {
    e.set_status(kSaveBeforeRenaming, ea::StatusKind::Neutral);
    cx.notify();
    return;
  }
  if (!e.ensure_editable(ea::kDocumentEditAction, kRenaming, cx)) return;
  if (e.diagram_editor_open) {
    e.set_status(kCloseDiagramBeforeRenaming, ea::StatusKind::Warning);
    cx.notify();
    return;
  }
  e.show_left_sidebar = true;
  e.focus_mode = false;
  editor_app_chrome::set_sidebar_tab(e, editor_app_chrome::SidebarTab::Files, cx);
  FileTreeState& state = panel_state(e, cx);
  // begin_rename must come before the field is filled, because the field's text is read from
  // rename_text. If no rename started, rename_source is empty and the focus is not moved.
  state.begin_rename(canonical_or_same(*e.saved_path));
  auto field = rename_field(e, cx);
  field.update(cx.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
    t.set_text(state.rename_text, text_input::Placement::SelectAll, c);
  });
  if (state.rename_source()) field.read(cx.app()).focus_handle.focus(window);
  handle_panel_events(e, window, cx);
}

namespace {

ui::Task<void> run_move_dialog(ui::WeakEntity<EditorApp> weak, ui::AsyncApp async, ui::WindowId id,
                               fp::MoveDialogRequest request) {
  // With the app gone there is nobody to ask, so the coroutine ends.
  ui::App* app = async.app();
  if (!app) co_return;
  ui::PickFolderOptions options{std::string(fp::kMoveDialogTitle), request.root};
  auto dialog = app->dialogs().pick_folder(id, std::move(options));
  std::optional<std::string> chosen = co_await std::move(dialog);
  (void)weak.update(async, [&](EditorApp& self, Ctx& c) {
    // The answer is passed on even when no folder was chosen, so the state hears how each request
    // ended. The window is then looked up by id, since it may have closed while the dialog was
    // open.
    panel_state(self, c).finish_move_dialog(chosen, request);
    if (ui::Window* w = c.app().window(id)) handle_panel_events(self, *w, c);
  });
}

ui::Task<void> run_search(ui::WeakEntity<EditorApp> weak, ui::AsyncApp async, std::uint64_t generation,
                          std::vector<std::string> paths, std::string query) {
  auto job = async.background().spawn([paths, query] { return fp::search_documents(paths, query); });
  std::vector<fp::OpenDocumentMatch> hits = co_await std::move(job);
  (void)weak.update(async, [&](EditorApp& self, Ctx& c) {
    Panel& slot = panel(self, c);
    // Only the latest search may fill the list: if "fo" is search 1 and "foo" search 2, a late
    // answer to 1 is dropped.
    if (slot.search_generation != generation) return;
    slot.state->set_search_hits(std::move(hits));
    // Here the status goes straight to the window and the queued events are discarded, the reverse
    // of handle_panel_events, which shows status events and discards the stored status.
    if (auto status = slot.state->take_status()) self.set_status(status->message, window_kind(status->kind));
    (void)slot.state->take_events();
    c.notify();
  });
}

}  // namespace

void move_with_dialog(EditorApp& e, const std::string& path, ui::Window& window, Ctx& cx) {
  FileTreeState& state = panel_state(e, cx);
  auto request = state.begin_move_with_dialog(path);
  // Done before the empty request is checked, so whatever the state reported when it declined
  // still reaches the window.
  handle_panel_events(e, window, cx);
  if (!request) return;
  cx.spawn([request = *request, id = window.id()](ui::WeakEntity<EditorApp> weak, ui::AsyncApp async) {
      return run_move_dialog(std::move(weak), std::move(async), id, request);
    }).detach();
}

void search_open_documents(EditorApp& e, ui::Window&, Ctx& cx) {
  Panel& p = panel(e, cx);
  const std::string query = e.find_input.read(cx.app()).text;
  const std::uint64_t generation = ++p.search_generation;
  // The open documents are listed now; documents opened or closed while the search runs do not
  // change what it covers.
  cx.spawn([generation, query, paths = p.state->open_documents()](ui::WeakEntity<EditorApp> weak,
                                                                   ui::AsyncApp async) {
      return run_search(std::move(weak), std::move(async), generation, paths, query);
    }).detach();
}

// Installs into the hooks already present, replacing only the fields set here. Install it after
// any other feature whose render_frame should stay in the chain, as the current one is captured
// and wrapped.
void install_file_panel(ui::App& app) {
  // Dialogs start in the panel's folder field, its workspace or the document's folder.
  app.set_global(nuv::file_lifecycle::DialogStartFolder{
      [](EditorApp& e, const std::optional<std::string>& document, ui::App& a) -> std::optional<std::string> {
        // Looks the panel up with find instead of calling panel(), so asking for a start folder
        // does not create one.
        if (a.has_global<Panels>()) {
          auto& panels = a.global<Panels>().by_window;
          if (auto it = panels.find(e.window_id); it != panels.end() && it->second.state)
            return it->second.state->dialog_start_folder(document);
        }
        // No panel yet for this window: beside the document.
        if (!document) return std::nullopt;
        const std::string folder = std::filesystem::path(*document).parent_path().string();
        // The error_code overload reports a failed lookup as false instead of throwing.
        std::error_code ec;
        if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return std::nullopt;
        return folder;
      }});
  if (!app.has_global<ea::EditorAppHooks>()) app.set_global(ea::EditorAppHooks{});
  auto& h = app.global<ea::EditorAppHooks>();
  h.render_open_files = [](EditorApp& e, ui::Window& w, Ctx& cx) {
    return render_open_files(e, w, cx, theme::palette_for(e.dark_appearance));
  };
  h.render_search_results = [](EditorApp& e, ui::Window& w, Ctx& cx) {
    return render_search_hits(e, w, cx, theme::palette_for(e.dark_appearance));
  };
  h.search_open_documents = [](EditorApp& e, ui::Window& w, Ctx& cx) { search_open_documents(e, w, cx); };
  h.rename_document = [](EditorApp& e, ui::Window& w, Ctx& cx) { rename_document(e, w, cx); };
  auto previous = h.render_frame;
  h.render_frame = [previous](EditorApp& e, ui::AnyElement canvas, ui::Window& w, Ctx& cx) {
    // Following comes first, so events queued by noting a new document are answered in the same
    // frame, before it is drawn.
    follow_window_document(e, cx);
    handle_panel_events(e, w, cx);
    // Without an earlier hook the canvas alone fills the window.
    return previous ? previous(e, std::move(canvas), w, cx)
                    : ui::AnyElement(ui::div().flex_col().size_full().child(std::move(canvas)));
  };
}

}  // namespace editor_app_file_panel
