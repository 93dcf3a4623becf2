// The onboarding dialog "Make NUV yours": toolbar look, starting view and
// Markdown shortcuts, previewed on a sample document and recorded in the
// settings. Offered once per settings folder on a fresh start; reopened from
// Help > Set up NUV….
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "editor_app/editor_app.h"
#include "editor_modes/modes.h"
#include "platform/ui/ui.h"
#include "theme/palette.h"

namespace editor_app_dialogs {

namespace ui = platform::ui;
using nuv::editor_app::EditorApp;

inline constexpr std::array<std::uint8_t, 10> kOnboardingOrder = {0, 1, 2, 3, 4, 5, 9, 10, 7, 8};
inline constexpr std::uint8_t kOnboardingSkip = 7;
inline constexpr std::uint8_t kOnboardingSave = 8;

struct OnboardingState {
  std::optional<std::string> error;
  std::array<ui::FocusHandle, 11> focus;  // by control code
  std::optional<ui::FocusHandle> return_focus;
  ui::ScrollHandle scroll;
  std::string toolbar = "icons";  // "text", "icons" or "icons_text"
  editor_modes::EditorMode view = editor_modes::EditorMode::Flow;
  bool shortcuts = false;
};

// The window's open dialog, none while it is closed.
std::optional<OnboardingState>& onboarding(EditorApp& e, ui::App& app);

void open_onboarding(EditorApp& e, bool first_run, ui::Window& window, ui::Context<EditorApp>& cx);
// The first-run offer: once per window, on a fresh untitled window, at most
// once per settings folder in this process, unless the settings record it.
void show_onboarding_on_first_run(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
void handle_onboarding_choice(EditorApp& e, std::uint8_t code, ui::Window& window, ui::Context<EditorApp>& cx);
void save_onboarding_choices(EditorApp& e, bool save, ui::Window& window, ui::Context<EditorApp>& cx);
void close_onboarding(EditorApp& e, bool apply, ui::Window& window, ui::Context<EditorApp>& cx);
void handle_onboarding_key(EditorApp& e, const ui::KeyDownEvent& event, ui::Window& window,
                           ui::Context<EditorApp>& cx);
ui::AnyElement render_onboarding(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx,
                                 const theme::InterfacePalette& p);

}  // namespace editor_app_dialogs
