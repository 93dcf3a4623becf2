// Opening, loading and installing a document, New, and closing the window.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <memory>

#include "app_runtime/main_window.h"
#include "app_runtime/program.h"
#include "app_state/trim.h"
#include "editor_app/document_source.h"
#include "editor_app/window_style.h"
#include "editor_app_chrome/chrome.h"
#include "block_editor/block_editor.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_app_file_lifecycle/state_files.h"
#include "editor_app_file_permissions/file_permissions.h"
#include "document_style/window.h"
#include "editor_modes/window_modes.h"
#include "platform/os/files.h"
#include "platform/os/memory.h"

namespace nuv::file_lifecycle {

namespace ea = editor_app;
namespace nd = nuv_document;
namespace be = block_editor;
namespace ds = document_style;

namespace {

ea::EditorAppHooks* hooks(ui::App& app) { return app.try_global<ea::EditorAppHooks>(); }

std::string file_name_of(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// "Opening name…", with how far the blocks are built once that is known.
std::string opening_status(const std::string& name, std::optional<int> percent = std::nullopt) {
  std::string text = "Opening " + name + "\u2026";
  if (percent) text += " " + std::to_string(*percent) + "%";
  return text;
}

bool discard_recovery_copy(EditorApp& e, ui::Window& window, Ctx& cx) {
  if (auto* h = hooks(cx.app()); h && h->discard_recovery_copy) return h->discard_recovery_copy(e, window, cx);
  return true;
}


void set_input_font(ui::Entity<text_input::TextInput>& input, const std::string& family, ui::App& app) {
  input.update(app, [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
    t.set_font_family(family, c);
  });
}

void clear_input(ui::Entity<text_input::TextInput>& input, ui::App& app) {
  input.update(app, [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
    t.set_text(std::string(), text_input::Placement::End, c);
  });
}

// What a load carries from its start to its install step.
struct LoadRequest {
  std::string path;
  bool check_file_tree = false;
  bool find_after_open = false;
  SaveSnapshot snapshot;
  std::uint64_t document_generation = 0;
  std::uint64_t document_epoch = 0;
  // The window's view when the open began.
  ea::ViewMode view = ea::ViewMode::Flow;
};

// What the window works out of a loaded document's blocks off the UI thread
// (for a large document its footnote numbers); its list takes the parse's own.
using PreparedCopies = std::optional<EditorApp::PreparedCopies>;

// The first document of a window that opens documents for reading, or the
// first after onboarding chose a view, opens for reading (its side panels
// hidden); the reading start shows Flow unless onboarding chose a view.
struct ReadingStart {
  ea::ViewMode mode = ea::ViewMode::Flow;
};
// A view the user picked while the document was being read (the window's
// view differs from `view_at_request`) is kept too.
std::optional<ReadingStart> reading_start_of(const EditorApp& e, ea::ViewMode view_at_request) {
  if (!e.first_load_reading_presentation && !e.onboarding_view_chosen) return std::nullopt;
  const bool picked = e.onboarding_view_chosen || e.view_mode != view_at_request;
  return ReadingStart{picked ? e.view_mode : ea::ViewMode::Flow};
}

// The modes that the reading start of the next installed document gives its
// block editors; none when the install keeps the window's modes.
std::optional<editor_modes::ViewFlags> reading_start_flags(const EditorApp& e, ea::ViewMode view_at_request) {
  const std::optional<ReadingStart> start = reading_start_of(e, view_at_request);
  if (!start) return std::nullopt;
  return editor_modes::view_flags(static_cast<editor_modes::EditorMode>(start->mode), e.source_preview_visible,
                                  e.preparing_update, false);
}

// The file each window's current document was loaded from, by window, with
// the document epoch of its install.
struct LoadedFiles {
  struct Loaded {
    std::uint64_t epoch = 0;
    std::string path;
    FileSignature signature;
  };
  std::map<ui::WindowId, Loaded> windows;
  // Windows whose document is being written on the background pool.
  std::set<ui::WindowId> writing;
};

LoadedFiles& loaded_files(ui::App& app) {
  if (!app.has_global<LoadedFiles>()) app.set_global(LoadedFiles{});
  return app.global<LoadedFiles>();
}

void note_loaded_file(const EditorApp& e, const LoadedDocument& doc, ui::App& app) {
  if (!app.has_global<LoadedFiles>()) app.set_global(LoadedFiles{});
  auto& windows = app.global<LoadedFiles>().windows;
  if (doc.signature && !e.saved_file_bytes) windows[e.window_id] = {e.document_epoch, doc.path, *doc.signature};
  else windows.erase(e.window_id);
}

void install_loaded_document(EditorApp& e, LoadedDocument doc, PreparedCopies copies,
                             std::vector<ea::BlockEditorHandle> editors, bool find_after_open,
                             ea::ViewMode view_at_request, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  const std::optional<ReadingStart> start = reading_start_of(e, view_at_request);
  const bool reading_start = start.has_value();
  if (reading_start) {
    e.view_mode = start->mode;
    e.editing_enabled = false;
    e.show_left_sidebar = e.show_right_sidebar = false;
  }
  e.first_load_reading_presentation = false;
  e.onboarding_view_chosen = false;
  ++e.document_epoch;
  e.unsaved_origin = false;
  e.saved_file_bytes = std::move(doc.package_bytes);
  e.package_images = std::move(doc.package_assets);
  e.rich_document = doc.rich;
  e.style_embedded = doc.style_embedded;
  e.saved_style_embedded = e.saved_file_bytes ? (doc.style_embedded ? 1 : 0) : 2;
  e.style_name = doc.style_name;
  editor_app::install_window_style(e, doc.style);
  set_input_font(e.header_input, e.document_font_family, app);
  set_input_font(e.footer_input, e.document_font_family, app);
  e.install_prepared_document(doc.path, std::pair(std::move(doc.text), std::move(doc.parsed)), {},
                              std::move(editors), std::move(copies), cx);
  e.saved_path = doc.path;
  note_loaded_file(e, doc, app);
  // The install gave the block editors the window's modes; the text fields
  // take the reading start's edit permission.
  if (reading_start) e.apply_edit_permission_to_inputs(cx);
  bool package = e.saved_file_bytes.has_value();
  if (package) {
    e.mark_dirty_and_refresh_source(e.rich_document);
    mark_saved_baseline(e, app);
  }
  std::string name = file_name_of(doc.path);
  e.set_status(package ? "Opened " + name + " \u2014 Save updates this package." : "Loaded " + name,
               ea::StatusKind::Success);
  record_opened_document(app, doc.path);
  if (find_after_open)
    if (auto* h = hooks(app); h && h->find_next) h->find_next(e, false, window, cx);
  (void)discard_recovery_copy(e, window, cx);
  if (auto* h = hooks(app); h && h->document_installed) h->document_installed(e, window, cx);
  cx.notify();
}

bool finish_document_load(EditorApp& e, LoadRequest request, LoadedDocument doc, PreparedCopies copies,
                          std::vector<ea::BlockEditorHandle> editors, ui::Window& window, Ctx& cx) {
  if (e.preparing_update || e.document_generation != request.document_generation) return false;
  // The document shown takes input again, whatever becomes of the install.
  e.opening_generation.reset();
  if (!confirm_document_unchanged(e, request.snapshot, window, cx)) {
    e.apply_edit_permission_to_inputs(cx);
    return false;
  }
  install_loaded_document(e, std::move(doc), std::move(copies), std::move(editors), request.find_after_open, request.view,
                          window, cx);
  e.apply_edit_permission_to_inputs(cx);
  e.granted_image_paths.clear();
  return true;
}

// What the block editors of a loaded document are built with: the
// document's style at `scale`, the modes of the window's reading start (none:
// the window's modes) and the document's footnote numbers, so that its
// install has nothing to change in them.
EditorApp::NewBlockEditors loaded_block_editors(const EditorApp& e, const be::DocumentStyle& style, float scale,
                                                const std::optional<std::string>& folder,
                                                const std::optional<editor_modes::ViewFlags>& flags = std::nullopt,
                                                const be::SharedFootnoteNumbers& footnote_numbers = {}) {
  // Editable as the window will be once the document being opened is in.
  EditorApp::NewBlockEditors settings = e.new_block_editors(folder, style, scale, false);
  if (flags) {
    settings.read_only = flags->read_only;
    settings.reading_presentation = flags->rendered;
    settings.layout_mode = flags->layout == editor_modes::LayoutKind::SourceOnly ? 2 : 1;
  }
  settings.setup.footnote_numbers = footnote_numbers;
  return settings;
}

ui::Task<void> run_load(ui::WeakEntity<EditorApp> weak, ui::AsyncApp async, ui::WindowId window,
                        LoadRequest request) {
  // What the window works out of the blocks is made off the UI thread too.
  auto job = async.background().spawn([path = request.path] {
    std::expected<LoadedDocument, std::string> doc = read_document(path);
    if (doc) ea::room_for_a_long_list(doc->parsed);
    PreparedCopies copies = doc ? EditorApp::prepare_copies(doc->parsed.blocks) : std::nullopt;
    return std::pair(std::move(doc), std::move(copies));
  });
  auto result = co_await std::move(job);
  std::expected<LoadedDocument, std::string> read = std::move(result.first);
  PreparedCopies copies = std::move(result.second);
  if (!read) {
    (void)weak.update(async, [&](EditorApp& e, Ctx& c) {
      if (e.document_generation != request.document_generation) return;
      e.opening_generation.reset();
      e.apply_edit_permission_to_inputs(c);
      app_runtime::settle_hand_over(c.app(), request.path, read.error());
      e.set_status(std::string(kOpenFailed) + read.error(), ea::StatusKind::Failure);
      if (auto* h = hooks(c.app()); h && h->document_load_failed)
        if (ui::Window* w = c.app().window(window)) h->document_load_failed(e, *w, c);
      c.notify();
    });
    co_return;
  }
  LoadedDocument doc = std::move(*read);
  std::filesystem::path parent = std::filesystem::path(doc.path).parent_path();
  std::optional<std::string> folder = parent.empty() ? std::nullopt : std::optional(parent.string());
  const be::DocumentStyle style = ds::installed_style(doc.style);
  const std::vector<nd::BlockData>& blocks = doc.parsed.blocks;
  const be::SharedFootnoteNumbers footnote_numbers =
      copies ? copies->footnote_numbers : be::SharedFootnoteNumbers();
  std::vector<ea::BlockEditorHandle> editors;
  editors.reserve(blocks.size());
  const std::string name = file_name_of(doc.path);
  int shown_percent = -1;
  // A very long document is built in about a hundred turns rather than one
  // per batch: each turn still takes a few milliseconds at most, and the
  // window's turns between them do not outweigh the building.
  const std::size_t batch = std::clamp(blocks.size() / 100, kBlockBatch, kLongDocumentBatch);
  for (std::size_t start = 0; start < blocks.size(); start += batch) {
    // Frames and input get their turn between two batches, so that a long
    // document keeps the window answering while its blocks are built: the
    // next batch waits for an empty background job, whose completion is
    // queued behind them.
    if (start > 0) co_await async.background().spawn([] {});
    auto built = weak.update(async, [&](EditorApp& e, Ctx& c) {
      if (e.document_generation != request.document_generation) return false;
      // A window that opens its first document for reading shows it in Flow.
      float scale = e.first_load_reading_presentation ? e.zoom : e.block_scale();
      // Built showing what the install gives them, so that it has nothing to
      // change (a long document's editors would hold the window meanwhile).
      const EditorApp::NewBlockEditors settings =
          loaded_block_editors(e, style, scale, folder, reading_start_flags(e, request.view), footnote_numbers);
      std::size_t end = std::min(blocks.size(), start + batch);
      // The application's table of entities grows once for the whole document.
      if (start == 0) c.app().reserve_entities(blocks.size());
      e.spawn_block_editors_into(editors, c.app(), std::span(blocks).subspan(start, end - start), settings);
      // A load of more than one batch says in the status bar how far it got.
      if (blocks.size() > kBlockBatch) {
        const int percent = static_cast<int>(end * 100 / blocks.size());
        if (percent != shown_percent) {
          shown_percent = percent;
          e.set_status(opening_status(name, percent), editor_app_chrome::kStatusNotice);
          c.notify();
        }
      }
      return true;
    });
    if (!built || !*built) co_return;
  }
  const bool long_document = blocks.size() > kBlockBatch;
  (void)weak.update(async, [&](EditorApp& e, Ctx& c) {
    ui::Window* w = c.app().window(window);
    if (!w || w->closed()) return;
    const std::string path = request.path;
    if (finish_document_load(e, std::move(request), std::move(doc), std::move(copies), std::move(editors), *w, c))
      app_runtime::settle_hand_over(c.app(), path, std::nullopt);
    else
      app_runtime::settle_hand_over(c.app(), path, e.status_message);
  });
  // What the reading and parsing of a long document used for a while (the
  // parts of its parse, their threads' heaps) goes back to the system once
  // the document is in, rather than when the window is next still for a
  // while.
  if (long_document) co_await async.background().spawn([] { platform::os::give_back_free_memory(); });
}

bool load_at(EditorApp& e, std::string path, bool check_file_tree, bool find_after_open, ui::Window& window,
             Ctx& cx) {
  return load_document(e, std::move(path), check_file_tree, find_after_open, window, cx);
}

}  // namespace

// ---- Loading -----------------------------------------------------------------------

void note_saved_file(const EditorApp& e, const std::string& path, std::optional<FileSignature> signature,
                     ui::App& app) {
  auto& windows = loaded_files(app).windows;
  if (signature) windows[e.window_id] = {e.document_epoch, path, *signature};
  else windows.erase(e.window_id);
}

void note_file_being_written(const EditorApp& e, bool writing, ui::App& app) {
  if (writing) loaded_files(app).writing.insert(e.window_id);
  else if (auto* files = app.try_global<LoadedFiles>()) files->writing.erase(e.window_id);
}

bool file_being_written(const EditorApp& e, ui::App& app) {
  const auto* files = app.try_global<LoadedFiles>();
  return files && files->writing.contains(e.window_id);
}

std::optional<std::pair<std::string, FileSignature>> loaded_file(const EditorApp& e, ui::App& app) {
  const auto* files = app.try_global<LoadedFiles>();
  if (!files) return std::nullopt;
  auto it = files->windows.find(e.window_id);
  if (it == files->windows.end() || it->second.epoch != e.document_epoch) return std::nullopt;
  return std::pair(it->second.path, it->second.signature);
}

bool load_document(EditorApp& e, std::string path, bool check_file_tree, bool find_after_open, ui::Window& window,
                   Ctx& cx) {
  LoadRequest request;
  request.document_generation = ++e.document_generation;
  request.snapshot = capture_save_snapshot(e, cx.app());
  request.snapshot.dialog_generation = e.dialog_generation;
  request.document_epoch = e.document_epoch;
  request.view = e.view_mode;
  request.check_file_tree = check_file_tree;
  request.find_after_open = find_after_open;
  // Until the document is in, the window says what it opens and the
  // document shown takes no input: an edit to it would cancel the open.
  e.opening_generation = request.document_generation;
  e.apply_edit_permission_to_inputs(cx);
  e.set_status(opening_status(file_name_of(path)), editor_app_chrome::kStatusNotice);
  cx.notify();
  request.path = std::move(path);
  auto task = cx.spawn([request = std::move(request), id = window.id()](ui::WeakEntity<EditorApp> weak,
                                                                         ui::AsyncApp async) mutable {
    return run_load(std::move(weak), std::move(async), id, std::move(request));
  });
  task.detach();
  return true;
}

// ---- Opening -------------------------------------------------------------------------

bool same_document_path(const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal()) return true;
  auto ia = platform::os::file_identity(a);
  auto ib = platform::os::file_identity(b);
  return ia && ib && *ia == *ib;
}

bool is_open_and_unsaved(EditorApp& e, const std::string& path, ui::App& app) {
  std::optional<std::string> open = file_permissions::saved_document_path(e, app);
  if (!open || !same_document_path(*open, path)) return false;
  return has_unsaved_changes(e, app);
}

bool open_path(EditorApp& e, std::string path, bool check_file_tree, bool find_after_open, ui::Window& window,
               Ctx& cx) {
  return file_permissions::with_path_access(
      e, std::move(path), "Open",
      [check_file_tree, find_after_open](EditorApp& self, std::string usable, ui::Window& w, Ctx& c) {
        return load_at(self, std::move(usable), check_file_tree, find_after_open, w, c);
      },
      window, cx);
}

bool open_picked_path(EditorApp& e, std::string path, bool check_file_tree, bool find_after_open, ui::Window& window,
                      Ctx& cx) {
  if (is_open_and_unsaved(e, path, cx.app())) {
    if (find_after_open)
      if (auto* h = hooks(cx.app()); h && h->find_next) h->find_next(e, false, window, cx);
    return true;
  }
  LeaveOutcome out = leave_document(
      e, kOpenQuestion,
      [path, check_file_tree, find_after_open](EditorApp& self, ui::Window& w, Ctx& c) {
        return open_path(self, path, check_file_tree, find_after_open, w, c);
      },
      window, cx);
  if (out.start == LeaveStart::Refused) return false;
  if (out.start == LeaveStart::Acted) return out.action_result;
  return true;
}

namespace {

// The document another start handed over while the window asks about its
// unsaved changes: one question at a time, and the document asked for last
// is the one opened once it is answered.
struct WaitingOpen {
  std::string path;
  // The status when the question was asked: a document kept without a new
  // status (a save dialog closed) was kept on the user's word.
  std::string status;
};
struct WaitingOpens {
  std::map<ui::WindowId, std::weak_ptr<WaitingOpen>> windows;
};

}  // namespace

void open_path_with_prompt(EditorApp& e, std::string path, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  if (is_open_and_unsaved(e, path, app)) {
    app_runtime::settle_hand_over(app, path, std::nullopt);
    return;
  }
  if (!app.has_global<WaitingOpens>()) app.set_global(WaitingOpens{});
  std::weak_ptr<WaitingOpen>& asking = app.global<WaitingOpens>().windows[window.id()];
  if (auto open = asking.lock()) {
    // The question already shown opens this document instead.
    if (!same_document_path(open->path, path))
      app_runtime::settle_hand_over(app, open->path, std::string(kOpenSuperseded));
    app_runtime::hand_over_asks(app, path, true);
    open->path = path;
    return;
  }
  // Held by the waiting question's action only: gone once it is settled.
  // Whoever waits for the document hears how the question ended.
  auto waiting = std::make_shared<WaitingOpen>(WaitingOpen{path, e.status_message});
  LeaveOutcome out = leave_document(
      e, kOpenQuestion,
      [waiting](EditorApp& self, ui::Window& w, Ctx& c) {
        app_runtime::hand_over_asks(c.app(), waiting->path, false);
        if (open_path(self, waiting->path, true, false, w, c)) return true;
        app_runtime::settle_hand_over(c.app(), waiting->path, self.status_message);
        return false;
      },
      window, cx,
      [waiting](EditorApp& self, Ctx& c) {
        const bool said = !self.status_message.empty() && self.status_message != waiting->status;
        app_runtime::settle_hand_over(c.app(), waiting->path,
                                      said ? self.status_message : std::string(kActionCanceled));
      });
  if (out.start == LeaveStart::Prompted) {
    asking = waiting;
    app_runtime::hand_over_asks(app, path, true);
  } else if (out.start == LeaveStart::Refused || !out.action_result) {
    // Not left, or refused before reading (its status says why).
    app_runtime::settle_hand_over(app, path, e.status_message);
  }
}

namespace {

ui::Task<void> run_open_dialog(ui::WeakEntity<EditorApp> weak, ui::AsyncApp async, ui::WindowId window,
                               std::uint64_t generation, std::optional<std::string> folder) {
  ui::App* app = async.app();
  if (!app) co_return;
  ui::OpenFilesOptions options;
  options.filters = {ui::FileFilter{std::string(kFilterName), {"md", "markdown", "nuvpack", "mdpack"}}};
  options.folder = std::move(folder);
  auto dialog = app->dialogs().open_files(window, std::move(options));
  std::optional<std::vector<std::string>> picked = co_await std::move(dialog);
  (void)weak.update(async, [&](EditorApp& e, Ctx& c) {
    if (e.dialog_generation != generation) return;
    if (!picked || picked->empty()) return;
    ui::Window* w = c.app().window(window);
    if (!w || w->closed()) return;
    (void)open_picked_path(e, std::move(picked->front()), true, false, *w, c);
  });
}

}  // namespace

void show_open_dialog(EditorApp& e, ui::Window& window, Ctx& cx) {
  std::uint64_t generation = ++e.dialog_generation;
  auto task = cx.spawn([generation, folder = dialog_directory(e, cx.app()), id = window.id()](
                           ui::WeakEntity<EditorApp> weak, ui::AsyncApp async) mutable {
    return run_open_dialog(std::move(weak), std::move(async), id, generation, std::move(folder));
  });
  task.detach();
}

// ---- New document --------------------------------------------------------------------

void new_document(EditorApp& e, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  ++e.document_epoch;
  ++e.document_generation;
  e.typewriter_request.reset();
  e.cross_block_selection.reset();
  editor_app::install_window_style(e, ds::DocumentStyle{});
  e.style_name = "default";
  e.style_embedded = false;
  e.rich_document = false;
  e.saved_file_bytes.reset();
  e.saved_path.reset();
  e.saved_style_embedded = 2;
  e.granted_image_paths.clear();
  clear_input(e.header_input, app);
  clear_input(e.footer_input, app);
  clear_input(e.comment_input, app);
  set_input_font(e.header_input, e.document_font_family, app);
  set_input_font(e.footer_input, e.document_font_family, app);
  nd::BlockData empty;
  be::DocumentStyle style;
  style.font_family = e.document_font_family;
  style.base_font_size = e.base_font_size;
  std::vector<ea::BlockEditorHandle> editors{
      e.spawn_block_editor_for_data(app, empty, loaded_block_editors(e, style, e.block_scale(), std::nullopt))};
  e.install_prepared_document(std::string(ea::kUntitledPath), std::nullopt, {empty}, editors, cx);
  editor_modes::sync_block_editor_modes(e, cx);
  mark_saved_baseline(e, app);
  e.editing_enabled = true;
  e.apply_edit_permission_to_inputs(cx);
  if (e.view_mode == ea::ViewMode::Source) e.source_editor.read(app).focus_handle().focus(window);
  else editors.front().read(app).focus_handle.focus(window);
  e.set_status(kNewDocumentCreated, ea::StatusKind::Success);
  (void)discard_recovery_copy(e, window, cx);
  cx.notify();
}

void new_document_with_prompt(EditorApp& e, ui::Window& window, Ctx& cx) {
  (void)leave_document(
      e, kNewQuestion,
      [](EditorApp& self, ui::Window& w, Ctx& c) {
        new_document(self, w, c);
        return true;
      },
      window, cx);
}

// ---- Closing the window ------------------------------------------------------------------

bool close_window_after_prompt(EditorApp& e, std::string_view question, ui::Window& window, Ctx& cx) {
  LeaveOutcome out = leave_document(
      e, question,
      [](EditorApp&, ui::Window& w, Ctx& c) {
        ui::App& app = c.app();
        ui::WindowId id = w.id();
        bool last = app_runtime::main_windows(app).size() <= 1;
        // The close runs after this update: the window's view must not be
        // released while it is being updated.
        app.defer([id, last](ui::App& later) {
          app_runtime::close_main_window_now(later, id);
          if (last)
            if (auto& control = app_runtime::application_control(later); control.quit) control.quit();
        });
        return true;
      },
      window, cx);
  return out.start != LeaveStart::Refused;
}

void close_window_with_prompt(EditorApp& e, ui::Window& window, Ctx& cx) {
  // An open onboarding dialog keeps its choices; when they cannot be
  // written it stays open with the reason, and so does the window.
  if (auto* h = hooks(cx.app()); h && h->settle_onboarding_before_close && h->settle_onboarding_before_close(e, window, cx))
    return;
  // A diagram being edited goes with the window, without a question.
  if (auto* h = hooks(cx.app()); h && h->drop_diagram_editor) h->drop_diagram_editor(e, cx);
  (void)close_window_after_prompt(e, kCloseWindowQuestion, window, cx);
}

// ---- Hooks ------------------------------------------------------------------------------

void install_file_lifecycle(ui::App& app) {
  if (!app.has_global<ea::EditorAppHooks>()) app.set_global(ea::EditorAppHooks{});
  ea::EditorAppHooks& h = app.global<ea::EditorAppHooks>();
  h.new_document_with_prompt = new_document_with_prompt;
  h.show_open_dialog = show_open_dialog;
  h.open_path_with_prompt = [](EditorApp& e, std::string path, ui::Window& w, Ctx& cx) {
    open_path_with_prompt(e, std::move(path), w, cx);
  };
  h.open_recent_document = [](EditorApp& e, std::string path, bool check_file_tree, bool find_after_open,
                              ui::Window& w, Ctx& cx) {
    (void)open_picked_path(e, std::move(path), check_file_tree, find_after_open, w, cx);
  };
  h.open_startup_document = [](EditorApp& e, std::optional<std::string> path, ui::Window& w, Ctx& cx) {
    e.startup_complete = true;
    if (path) {
      e.offer_onboarding = false;
      open_path_with_prompt(e, std::move(*path), w, cx);
    }
    cx.notify();
  };
  if (!h.has_unsaved_changes) h.has_unsaved_changes = has_unsaved_changes;
}

}  // namespace nuv::file_lifecycle
