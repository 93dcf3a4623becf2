// The mode switches of a main window: Pages, Flow and Source, the Source
// preview and its divider, and focus mode. Each keeps the block editors and
// the Source editor consistent with the view and saves the window's view
// preferences.
#pragma once

#include <functional>
#include <optional>

#include "block_editor/block_editor.h"
#include "editor_app/editor_app.h"
#include "editor_modes/modes.h"
#include "platform/ui/ui.h"

namespace editor_modes {

namespace ui = platform::ui;
using nuv::editor_app::EditorApp;

inline constexpr std::string_view kSettingsNotSaved = "Settings were not saved: ";

// What the mode switches ask of the page views and reading panels; each
// entry is optional and is installed by the subsystem that owns it.
struct ModeServices {
  using Step = std::function<void(EditorApp&, ui::Context<EditorApp>&)>;
  // Records the reading position so that the next view returns to it.
  Step remember_reading_position;
  // The same, then checks that the block rows of a small Pages document are measured.
  Step remember_reading_position_and_measure;
  // Drops a pending scroll-to-block request.
  Step drop_scroll_request;
  // Drops the Source preview's map between source offsets and preview blocks.
  Step reset_source_preview_map;
  // Drops the canvas's per-block measurement items (and, with `recreate`,
  // makes new ones for the current blocks).
  std::function<void(EditorApp&, bool recreate, ui::Context<EditorApp>&)> reset_block_measurements;
  // Forgets the cached canvas geometry.
  Step invalidate_canvas_geometry;
  // The Flow reading-actions menu or the local-feedback panel is open; and closing both.
  std::function<bool(const EditorApp&)> reading_panels_open;
  Step close_reading_panels;
};
void set_mode_services(ui::App& app, ModeServices services);

// An ongoing drag of the divider between the Source editor and its preview.
struct SplitterDrag {
  bool active = false;
  float start_x = 0;
  float start_ratio = 0.5f;
};

EditorMode mode_of(const EditorApp& editor);

void set_editor_mode(EditorApp& editor, EditorMode mode, ui::Window& window, ui::Context<EditorApp>& cx);
// The reading toolbar's switch: also takes the focus off a hidden Source editor.
void switch_editor_mode(EditorApp& editor, EditorMode mode, ui::Window& window, ui::Context<EditorApp>& cx);
void enter_source_mode(EditorApp& editor, ui::Window& window, ui::Context<EditorApp>& cx);
void toggle_source_preview(EditorApp& editor, ui::Window& window, ui::Context<EditorApp>& cx);
void toggle_focus_mode(EditorApp& editor, ui::Window& window, ui::Context<EditorApp>& cx);
// Escape: closes a window menu, then the reading panels, then focus mode.
void exit_focus_mode(EditorApp& editor, ui::Window& window, ui::Context<EditorApp>& cx);

// Pushes the view flags of the window's mode into every block editor.
void sync_block_editor_modes(EditorApp& editor, ui::Context<EditorApp>& cx);

// The divider drag: started by the Source preview, moved by pointer moves.
void begin_splitter_drag(EditorApp& editor, float pointer_x, ui::App& app);
SplitterDrag splitter_drag(const EditorApp& editor, ui::App& app);
void drag_source_preview_splitter(EditorApp& editor, const ui::MouseMoveEvent& event, ui::Window& window,
                                  ui::Context<EditorApp>& cx);

// Writes the window's view preferences to settings.conf; the choices made
// elsewhere (onboarding, updates, input rules) stay as stored.
void save_view_settings(EditorApp& editor, ui::Context<EditorApp>& cx);

// Installs focus-mode toggling and Escape as the window's action handlers.
void install_mode_hooks(ui::App& app);

}  // namespace editor_modes
