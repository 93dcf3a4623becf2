// The chrome of the main window around its document canvas: the title bar
// with the File and Help menus and the caption buttons, the left sidebar
// (outline, files, find and replace), the status bar with the document lock,
// the document name, the status message, the zoom control and the theme and
// focus-mode toggles, and the page ruler the page views put above the sheets.
//
// Contract:
// - Everything is rebuilt on every frame from EditorApp and the window's
//   ChromeState; nothing of the element tree outlives a frame.
// - Every click ends in one operation below (or a hook of EditorAppHooks);
//   a command whose subsystem has installed no hook is drawn muted and does
//   nothing.
// - The window's state that only the chrome uses (sidebar tab, zoom panel,
//   ruler drag, outline cache) is kept per window in an application-wide
//   ChromeStates value and dropped with the window.
// - UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor_app/editor_app.h"
#include "editor_app/hooks.h"
#include "platform/ui/ui.h"
#include "theme/palette.h"

namespace editor_app_chrome {

namespace ui = platform::ui;
namespace nd = nuv_document;
using nuv::editor_app::EditorApp;
using theme::InterfacePalette;

enum class WindowMenu : std::uint8_t { File = 0, Help = 1, None = 2 };
enum class FileSubmenu : std::uint8_t { Recent = 0, Import = 1, Export = 2, None = 3 };
enum class SidebarTab : std::uint8_t { Outline = 0, Files = 1, Find = 2 };
enum class CaptionButton : std::uint8_t { Close = 1, MaximizeRestore = 2, Minimize = 3 };

// Status kinds the status bar shows (the others are only kept).
inline constexpr std::uint8_t kStatusWarning = 2, kStatusError = 3, kStatusDanger = 4, kStatusAccent = 5,
                              kStatusNotice = 6;
bool status_kind_shown(std::uint8_t kind);

struct MenuCommand {
  enum class Kind : std::uint8_t {
    New, Open, OpenLink, ImportWord, OpenRecent, Save, SaveAs, SaveAsNuv, Rename, ExportHtml, ExportPdf,
    ExportRtf, ExportDocx, ExportPackage, ExportEpub, Print, Settings, About, UserGuide, Onboarding
  };
  Kind kind = Kind::New;
  std::string path;  // OpenRecent
  friend bool operator==(const MenuCommand&, const MenuCommand&) = default;
};

// The state of one window that only the chrome reads and writes.
struct ChromeState {
  SidebarTab left_sidebar_tab = SidebarTab::Outline;
  bool zoom_panel_open = false;
  std::shared_ptr<const std::vector<std::size_t>> outline_cache;
  std::uint64_t outline_cache_revision = 0;
  std::size_t outline_cache_blocks = 0;  // the blocks the window had then
  // Enter in the find field searches on (subscribed with the panel's first draw).
  bool find_field_subscribed = false;
};
ChromeState& chrome_state(ui::App& app, ui::WindowId window);

// ---- Texts --------------------------------------------------------------------

inline constexpr std::string_view kUntitledTitle = "untitled.md";
inline constexpr std::string_view kFindPrompt = "Find: type a query, then press Cmd/Ctrl+G";
inline constexpr std::string_view kFoundMatch = "Found match";
inline constexpr std::string_view kNoMatches = "No matches found";
inline constexpr std::string_view kReplacedAll = "Replaced all occurrences";
inline constexpr std::string_view kReplaceAllLabel = "Replace all";
inline constexpr std::string_view kPrintingLabel = "Printing";
inline constexpr std::string_view kChangingEditingMode = "Changing editing mode";
inline constexpr std::string_view kSaveCopyNotice =
    "Choose a new location for a copy; the externally changed file will not be overwritten.";
inline constexpr std::string_view kPhysicalOnlyInPages = "Physical sizing applies in Pages mode.";
inline constexpr std::string_view kPhysicalUnavailable =
    "Physical display size is unavailable; Pages uses the standard screen size.";
inline constexpr std::string_view kGfmProfile = "GitHub Flavored Markdown (GFM)";
inline constexpr std::string_view kRichProfile = "NUV Rich Markdown";

// The title bar's text: the saved file's name or "untitled.md", then " *"
// while there are unsaved changes.
std::string title_text(std::optional<std::string_view> saved_path, bool unsaved);

// The document's name and its hover summary (path, format and profile).
struct DocumentSummary {
  std::string name;
  std::string summary;
  friend bool operator==(const DocumentSummary&, const DocumentSummary&) = default;
};
DocumentSummary document_summary(std::string_view path, bool rich_profile);

// The first limit-1 grapheme clusters and "…" when the text has limit or
// more clusters; the text itself otherwise.
std::string truncate_graphemes(std::string_view text, std::size_t limit);

// An outline row's derived values for a heading level (0 for no heading).
struct OutlineRowMetrics {
  std::string badge;
  float indent = 0;
  std::size_t grapheme_limit = 30;
  float title_width = 204;
  std::string empty_label;
  friend bool operator==(const OutlineRowMetrics&, const OutlineRowMetrics&) = default;
};
OutlineRowMetrics outline_row_metrics(int level);

// "100%", "70%", ...
std::string zoom_label(float zoom);
// The filled slider segment for a zoom (0 to 15).
int zoom_fill_index(float zoom);

// The note about physical page sizing for the zoom panel.
struct PhysicalSizing {
  bool pages = true;
  std::uint32_t paper = 0;  // 0..5 papers, 6 custom width
  std::optional<std::pair<float, float>> display;  // width in px, width in mm
  float page_width = 720;                          // page width in layout pixels
  float page_base_scale = 1, screen_size_correction = 1;
};
bool physical_size_usable(const PhysicalSizing& s);
std::string physical_sizing_note(const PhysicalSizing& s);

// The ticks of the page ruler for a page width in page pixels at scale S.
struct RulerTick {
  float x = 0, height = 4;
  std::optional<int> label;
  friend bool operator==(const RulerTick&, const RulerTick&) = default;
};
std::vector<RulerTick> ruler_ticks(float page_width, float scale);
// Page width in page pixels of a paper (custom: the custom width).
float page_width_for_paper(std::uint32_t paper, float custom_width);
// The left and right margins in page pixels of a margin preset.
std::pair<float, float> page_margins(std::uint32_t preset, std::pair<float, float> custom);

// ---- Window operations ----------------------------------------------------------

bool has_unsaved_changes(EditorApp& e, ui::App& app);
std::optional<std::string> saved_document_path(EditorApp& e, ui::App& app);
// What the status bar's document name copies: a repository snapshot's web
// address, else the saved path as shown; none for an untitled document.
std::optional<std::string> document_copy_text(EditorApp& e, ui::App& app);
// The title bar's text: the saved file's name (a repository snapshot's file
// name), "untitled.md" without one, " *" after it while unsaved.
std::string window_title(EditorApp& e, ui::App& app);
// The repository snapshot the window shows, none for a local or new document.
std::optional<nuv::editor_app::EditorAppHooks::RepositorySource> repository_source(const EditorApp& e, ui::App& app);

void toggle_window_menu(EditorApp& e, WindowMenu menu, ui::Window& window, ui::Context<EditorApp>& cx);
void close_window_menus(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
void open_file_submenu(EditorApp& e, FileSubmenu submenu, bool focus, ui::Window& window, ui::Context<EditorApp>& cx);
// Whether the command's subsystem is installed.
bool menu_command_available(const MenuCommand& command, ui::App& app);
void run_menu_command(EditorApp& e, MenuCommand command, ui::Window& window, ui::Context<EditorApp>& cx);

void open_find(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
void find_next(EditorApp& e, bool backward, ui::Window& window, ui::Context<EditorApp>& cx);
void replace_all(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
void set_sidebar_tab(EditorApp& e, SidebarTab tab, ui::Context<EditorApp>& cx);

void set_zoom(EditorApp& e, float zoom, ui::Context<EditorApp>& cx);
void zoom_in(EditorApp& e, ui::Context<EditorApp>& cx);
void zoom_out(EditorApp& e, ui::Context<EditorApp>& cx);
void toggle_zoom_panel(EditorApp& e, ui::Context<EditorApp>& cx);

void toggle_document_lock(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
void toggle_theme(EditorApp& e, ui::Context<EditorApp>& cx);

// ---- Elements ----------------------------------------------------------------------

// Kept from frame to frame while the title, the maximized state, the open
// menu and the palette stay the same: `palette` must be one that lives on
// (the theme's, from theme::palette_for).
ui::AnyElement render_title_bar(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx,
                                const InterfacePalette& palette);
// The dismiss layer and the open menu's popup, or nothing.
std::vector<ui::AnyElement> render_menu_overlay(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx,
                                                const InterfacePalette& palette);
std::optional<ui::AnyElement> render_left_sidebar(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx,
                                                  const InterfacePalette& palette);
ui::AnyElement render_find_panel(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx,
                                 const InterfacePalette& palette);
ui::AnyElement render_status_bar(EditorApp& e, bool unsaved, ui::Window& window, ui::Context<EditorApp>& cx,
                                 const InterfacePalette& palette);
ui::AnyElement render_zoom_control(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx,
                                   const InterfacePalette& palette);
ui::AnyElement render_page_ruler(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx,
                                 const InterfacePalette& palette);

// The window around the canvas: title bar, sidebar, canvas, status bar and
// the menu overlay.
ui::AnyElement render_frame(EditorApp& e, ui::AnyElement canvas, ui::Window& window, ui::Context<EditorApp>& cx);

// Installs the frame, the page ruler and the find, zoom and lock operations
// as the window's hooks.
void install_chrome(ui::App& app);

}  // namespace editor_app_chrome
