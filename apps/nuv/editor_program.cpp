#include "editor_program.h"

#include <map>

#include "block_editor/block_editor.h"
#include "editor_app/actions.h"
#include "editor_app/hooks.h"
#include "editor_app_document_file/document_file.h"
#include "editor_modes/window_modes.h"
#include "window_frame/canvas.h"
#include "nuv_editor/source_editor.h"
#include "text_input/text_input.h"

namespace nuv_program {

namespace {

namespace ea = nuv::editor_app;
namespace ar = app_runtime;

using ea::EditorApp;

// The document state each window's prompt confirmed, by window.
struct ConfirmedEdits {
  std::map<ui::WindowId, std::uint64_t> generation;
};

ConfirmedEdits& confirmed_edits(ui::App& app) {
  if (!app.has_global<ConfirmedEdits>()) app.set_global(ConfirmedEdits{});
  return app.global<ConfirmedEdits>();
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

// The save-or-discard question while the document files' own prompt is not
// installed: the document cannot be saved from here, so the choices are to
// leave its changes or to keep the window. Answers the outcome, or none for
// Cancel (and a closed dialog).
ui::Task<std::optional<ar::PromptOutcome>> ask_to_discard(ui::AsyncApp cx, ui::WindowId window, std::string question) {
  ui::App* app = cx.app();
  if (!app) co_return std::nullopt;
  ui::MessageOptions options;
  options.level = ui::MessageLevel::Warning;
  options.title = std::string(kUnsavedChangesTitle);
  options.text = std::move(question);
  options.buttons = {std::string(kDontSave), std::string(kCancel)};
  auto dialog = app->dialogs().message(window, std::move(options));
  std::optional<size_t> button = co_await std::move(dialog);
  if (button && *button == 0) co_return ar::PromptOutcome::Discarded;
  co_return std::nullopt;
}

std::expected<std::optional<ui::Task<std::optional<ar::PromptOutcome>>>, ui::WindowGone> confirm_unsaved_changes(
    ui::App& app, ui::WindowId id, std::string question) {
  auto state = update_editor(app, id, [&](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) {
    return std::pair(has_unsaved_changes(e, app), e.edit_generation);
  });
  if (!state) return std::unexpected(state.error());
  confirmed_edits(app).generation[id] = state->second;
  if (!state->first) return std::optional(ui::Task<std::optional<ar::PromptOutcome>>::ready(ar::PromptOutcome::NothingToSave));
  auto task = app.spawn([id, question = std::move(question)](ui::AsyncApp cx) { return ask_to_discard(cx, id, question); });
  return std::optional(std::move(task));
}

ui::Task<void> close_after_prompt(ui::AsyncApp cx, ui::WindowId window) {
  ui::App* app = cx.app();
  if (!app) co_return;
  auto started = confirm_unsaved_changes(*app, window, std::string(kCloseQuestion));
  if (!started || !*started) co_return;
  ui::Task<std::optional<ar::PromptOutcome>> prompt = std::move(**started);
  std::optional<ar::PromptOutcome> outcome = co_await std::move(prompt);
  if (!outcome) co_return;
  app = cx.app();
  if (!app) co_return;
  ar::close_main_window_now(*app, window);
}

}  // namespace

bool has_unsaved_changes(EditorApp& editor, ui::App& app) {
  if (editor.unsaved_origin) return true;
  const std::string saved = editor.saved_markdown.value_or(std::string());
  if (saved.empty() && !editor.markdown_source && editor.view_mode != ea::ViewMode::Source) {
    // A new document: changed once a block holds anything.
    for (const auto& block : editor.collect_block_contents(app))
      if (!block.text.empty() || block.block_type.kind != nuv_document::BlockType::Kind::Paragraph) return true;
  } else if (editor.document_markdown(app) != saved) {
    return true;
  }
  const ea::SavedStyle style{editor.document_font_family, editor.role_overrides, editor.base_font_size,
                             editor.style_preset};
  return editor.saved_style && !(*editor.saved_style == style);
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
  view.close_with_prompt = [](ui::App& a, ui::WindowId id) -> ar::WindowResult {
    ui::Window* w = a.window(id);
    if (!w || w->closed()) return std::unexpected(ui::WindowGone{});
    auto task = a.spawn([id](ui::AsyncApp cx) { return close_after_prompt(cx, id); });
    task.detach();
    return {};
  };
  view.confirm_unsaved_changes = confirm_unsaved_changes;
  view.confirm_document_unchanged = [](ui::App& a, ui::WindowId id,
                                       ar::PromptOutcome) -> std::expected<bool, ui::WindowGone> {
    auto generation = update_editor(a, id, [](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) {
      return e.edit_generation;
    });
    if (!generation) return std::unexpected(generation.error());
    auto& confirmed = confirmed_edits(a).generation;
    auto it = confirmed.find(id);
    return it != confirmed.end() && it->second == *generation;
  };
  // The window keeps no recovery copy yet: there is nothing to remove or renew.
  view.discard_recovery_copy = [](ui::App& a, ui::WindowId id) -> std::expected<bool, ui::WindowGone> {
    ui::Window* w = a.window(id);
    if (!w || w->closed()) return std::unexpected(ui::WindowGone{});
    return true;
  };
  view.update_recovery_copy = [](ui::App& a, ui::WindowId id) -> ar::WindowResult {
    ui::Window* w = a.window(id);
    if (!w || w->closed()) return std::unexpected(ui::WindowGone{});
    return {};
  };
  ar::set_main_window_view(app, std::move(view));
}

void register_application_listeners(ui::App& app, const ar::MainWindowSlot& slot, const ar::QuitFlag& quitting) {
  ar::register_application_actions<editor_host::ShowMainWindow, editor_host::OpenSettings, editor_host::OpenOnboarding,
                                   editor_host::QuitApplication>(app, slot, quitting);
}

void prepare_application(ui::App& app) {
  register_program_actions(app);
  bind_main_window_view(app);
  editor_modes::install_mode_hooks(app);
  window_frame::install_canvas(app);
  nuv::editor_app::document_file::install_document_file(app);
}

}  // namespace nuv_program
