// The editor program's wiring of the shell to its editor view: the actions
// every view registers, the main window's operations bound to EditorApp and
// the application-level listeners. No backend here: the Qt entry and the
// tests share it.
#pragma once

#include <optional>
#include <string>

#include "app_runtime/app_actions.h"
#include "app_runtime/main_window.h"
#include "editor_app/editor_app.h"
#include "platform/ui/ui.h"

namespace nuv_program {

namespace ui = platform::ui;

inline constexpr std::string_view kCloseQuestion = "Save changes before closing this window?";
inline constexpr std::string_view kDontSave = "Don't Save";
inline constexpr std::string_view kCancel = "Cancel";
inline constexpr std::string_view kUnsavedChangesTitle = "Unsaved changes";

// Enters the actions of the text field, the Source editor, the block editor
// and the main window in the application's registry.
void register_program_actions(ui::App& app);

// Binds the shell's main-window operations to EditorApp.
void bind_main_window_view(ui::App& app);

// The four application-level listeners with the editor's action types.
void register_application_listeners(ui::App& app, const app_runtime::MainWindowSlot& slot,
                                    const app_runtime::QuitFlag& quitting);
// For the life of the program: once every window has drawn nothing for a
// while, the memory the allocator kept for the next parse goes back to the
// system.
void release_memory_when_quiet(ui::App& app);

// Everything above, plus the editor modes' window hooks: what the program
// installs before its run step.
void prepare_application(ui::App& app);

// What the program finishes once its event loop has ended, before the
// application goes: the per-user state files still queued are written.
void finish_after_run(ui::App& app);

// The update client: the controller, the banner's link to it, the quit
// pass's hooks and the launch's session restore; the manifest address and a
// test certificate authority come from the settings when they name them.
void install_update_client(ui::App& app);

// Whether the window's document differs from its saved state.
bool has_unsaved_changes(nuv::editor_app::EditorApp& editor, ui::App& app);

}  // namespace nuv_program
