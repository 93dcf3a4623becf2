// The Settings window: the application's preferences in a top-level window
// of its own (Appearance, Editor, Document styles, Updates), opened for one
// main window. Every change goes straight to that main window, which applies
// it and writes settings.conf; the Settings window keeps copies of the main
// window's values for display and refreshes them whenever that window
// changes. There is no OK or Apply step.
//
// Contract:
// - The Settings window holds its main window by a weak handle: once that
//   window is closed, a change made here reaches nothing and says nothing.
// - A main window has at most one Settings window: a request while it is
//   open brings it to the front. Several main windows may each have theirs.
// - The Document styles page edits the user style library through
//   document_style (exclusive creation, atomic writes); a refused edit
//   changes no file and leaves its message in the footer.
// - UI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document_style/document_style.h"
#include "document_style/library.h"
#include "inspector/inspector.h"
#include "text_input/text_input.h"

namespace nuv::inspector {

// ---- Texts ----------------------------------------------------------------------------

inline constexpr std::string_view kSettingsWindowTitle = "NUV Settings";
inline constexpr std::string_view kSettingsOpened = "Settings opened";
inline constexpr std::string_view kSettingsCouldNotOpen = "Settings could not open: ";
inline constexpr std::string_view kChangesApplyImmediately = "Changes apply immediately";
inline constexpr std::string_view kConfirmAppResetQuestion =
    "Reset appearance and editor preferences? Document styles are kept.";

inline constexpr std::string_view kStatusBuiltIn = "Built in \u00b7 always available \u00b7 never written to disk";
inline constexpr std::string_view kStatusLocal = "Saved locally \u00b7 applied to the current document";
inline constexpr std::string_view kStatusDocument = "Current document \u00b7 Save writes changes to the file";
inline constexpr std::string_view kStatusDocumentApplied =
    "Applied to the current document \u00b7 Save writes changes to the file";
inline constexpr std::string_view kStatusCannotEdit = "The current document cannot be edited.";
inline constexpr std::string_view kStatusNameEmpty = "Style name cannot be empty.";
inline constexpr std::string_view kStatusCouldNotSave = "Could not save style: ";
inline constexpr std::string_view kStatusCouldNotCreate = "Could not create style: ";
inline constexpr std::string_view kStatusCouldNotImport = "Could not import sidecar: ";
inline constexpr std::string_view kStatusCouldNotDelete = "Could not delete style: ";
inline constexpr std::string_view kStatusCopiedAs = "Copied to the local library as ";
inline constexpr std::string_view kStatusDeleteAsk = "Delete this local style? Click Confirm delete to continue.";
inline constexpr std::string_view kStatusResetDocumentAsk =
    "Reset all roles in the current document style? Library styles are kept.";
inline constexpr std::string_view kStatusResetLocalAsk =
    "Reset all roles in this local style? Other library styles are kept.";
inline constexpr std::string_view kStatusCancelled = "Reset/delete cancelled \u00b7 no changes made";
inline constexpr std::string_view kStatusUnavailable = "Style is no longer available; using Default.";
inline constexpr std::string_view kStatusEditingName = "Editing name \u00b7 press Enter or leave the field to save";

inline constexpr std::string_view kDocumentStyleId = "@document";

// ---- Window state --------------------------------------------------------------------

enum class SettingsSection : std::uint8_t { Appearance = 0, Editor = 1, DocumentStyles = 2, Updates = 3 };
// The open theme or toolbar list of the Appearance section.
enum class ChoiceList : std::uint8_t { Theme = 0, Toolbar = 1, None = 2 };
// The style page's four menus (None: no menu is open).
enum class StyleChoiceKind : std::uint8_t { Library = 0, Role = 1, Font = 2, Manage = 3, None = 4 };
// The pane the compact style page shows.
enum class StylePane : std::uint8_t { Font = 0, Paragraph = 1, Preview = 2 };
// The open font family menu of the Editor section: 0 none, 1 Flow
// frontmatter, 2 Source editor.
inline constexpr std::uint8_t kNoFontMenu = 0;

// The six typography metrics of a style role, in index order.
struct StyleMetric {
  std::string_view name;  // "Font size"
  float step, minimum, maximum;
  std::string_view unit;  // "" for Font weight
};
inline constexpr std::array<StyleMetric, 6> kStyleMetrics = {{
    {"Font size", 1, 6, 96, "px"},
    {"Line height", 1, 6, 160, "px"},
    {"Space before", 2, 0, 160, "pt"},
    {"Space after", 2, 0, 160, "pt"},
    {"Font weight", 100, 100, 900, ""},
    {"First line indent", 2, 0, 160, "px"},
}};
inline constexpr std::size_t kFontWeightMetric = 4;

// The main window's preferences as the Settings window shows them.
struct EditorPreferences {
  std::uint8_t theme_choice = 0;  // 0 System, 1 Light, 2 Dark
  bool dark = false;
  std::uint8_t starting_view = 0;   // 0 Pages, 1 Flow, 2 Source
  std::uint8_t toolbar_choice = 1;  // 0 Text, 1 Icons, 2 Icons + text
  bool markdown_shortcuts = false;
  float page_scale = 1.0f;
  std::string markup_font_family = "Monospace";
  float markup_font_size = 13;
  std::string meta_font_family = "Monospace";
  float meta_font_size = 13;
  bool document_style_selected = false;
  bool operator==(const EditorPreferences&) const = default;
};

class SettingsWindow {
 public:
  ui::AnyElement render(ui::Window& window, ui::Context<SettingsWindow>& cx);

  // ---- The main window ----
  ui::WeakEntity<EditorApp> editor;
  ui::WindowId editor_window = 0;

  // ---- Navigation and Appearance ----
  SettingsSection section = SettingsSection::Appearance;
  ChoiceList open_choice_list = ChoiceList::None;
  std::uint8_t highlighted_option = 0;
  bool app_reset_armed = false;
  std::uint8_t open_font_menu = kNoFontMenu;
  EditorPreferences prefs;

  // ---- Document styles ----
  document_style::UserStyleLibrary style_library;
  std::string selected_style_id = "default";
  document_style::DocumentStyle edited_style;
  document_style::DocumentStyle document_style_snapshot;
  std::uint64_t document_load_counter = 0;
  std::optional<document_style::DocumentStyle> sidecar_style;
  std::size_t selected_role = 0;
  StylePane style_pane = StylePane::Font;
  StyleChoiceKind open_style_menu = StyleChoiceKind::None;
  std::size_t menu_highlight = 0;
  std::optional<std::size_t> editing_metric;
  bool renaming = false;
  bool style_name_dirty = false;
  std::optional<std::string> pending_reset;
  std::optional<std::string> pending_delete_id;
  std::string style_status;

  // ---- Text fields ----
  ui::Entity<text_input::TextInput> style_name_input;
  ui::Entity<text_input::TextInput> font_search_input;
  std::array<ui::Entity<text_input::TextInput>, 6> metric_inputs;

  // ---- Focus and scrolling ----
  ui::FocusHandle root_focus;
  ui::FocusHandle theme_focus;
  ui::FocusHandle toolbar_focus;
  std::array<ui::FocusHandle, 4> choice_focus;
  // The focus stops of the buttons, by element id (made on first draw).
  std::map<std::string, ui::FocusHandle, std::less<>> button_focus;
  ui::ScrollHandle option_scroll;
  ui::ScrollHandle parameters_scroll;
  // The page of the Appearance, Editor and Updates sections.
  ui::ScrollHandle section_scroll;

  std::vector<ui::Subscription> subscriptions;

  // The focus stop of a button, made the first time it is asked for.
  ui::FocusHandle focus_for(std::string_view id, ui::App& app);
};

using SettingsCtx = ui::Context<SettingsWindow>;

// ---- Opening ---------------------------------------------------------------------------

// Opens a Settings window for the main window `e` on `section`, or brings
// the one it has open to the front; the main window's status line says
// "Settings opened" (or why it could not open).
void open_settings_window(EditorApp& e, SettingsSection section, ui::Window& window, Ctx& cx);

// The main window's preferences as the Settings window copies them.
EditorPreferences editor_preferences(const EditorApp& e, ui::App& app);

// ---- Window operations ------------------------------------------------------------------

void select_section(SettingsWindow& s, SettingsSection section, SettingsCtx& cx);
void handle_window_key(SettingsWindow& s, const ui::KeyDownEvent& event, ui::Window& window, SettingsCtx& cx);
// Scrolls the section page so that its focused control shows whole (as it
// was drawn in the last frame); nothing when the focus is outside the page.
void reveal_focused_control(SettingsWindow& s, ui::Window& window);
void handle_choice_list_key(SettingsWindow& s, ChoiceList list, const ui::KeyDownEvent& event, ui::Window& window,
                            SettingsCtx& cx);
void apply_choice(SettingsWindow& s, ChoiceList list, std::uint8_t index, ui::Window& window, SettingsCtx& cx);
// Copies the main window's values after it changed.
void sync_from_editor(SettingsWindow& s, const EditorApp& e, SettingsCtx& cx);
void reset_app_preferences(SettingsWindow& s, ui::Window& window, SettingsCtx& cx);
void cancel_confirmation(SettingsWindow& s, SettingsCtx& cx);

// Runs `f(EditorApp&, Window&, Context&)` inside an update of the Settings
// window's main window; false when that window is gone.
bool with_editor(const SettingsWindow& s, ui::App& app,
                 const std::function<void(EditorApp&, ui::Window&, Ctx&)>& f);

// A button of the Settings window that acts on a release of the left button
// over it and on "enter" or "space" while it holds the focus (the key is
// consumed; other keys pass on).
ui::Div activate_button(ui::Div el, ui::WeakEntity<SettingsWindow> weak,
                        std::function<void(SettingsWindow&, ui::Window&, SettingsCtx&)> op);

// The box of a drop-down menu: laid over the page 40 px below the top of its
// (relative) parent, `width` wide, bordered; the caller places it left or
// right and fills it.
ui::Div popup_box(std::string id, float width, const InterfacePalette& p);

// The font family list of both font menus: "Monospace", "Serif", "System",
// then the installed families and the two given names, sorted ignoring case
// with names that differ only in ASCII case listed once.
std::vector<std::string> font_family_options(ui::App& app, std::string_view first, std::string_view second);
// Drops every name equal (ASCII case ignored) to the last kept one.
std::vector<std::string> dedup_font_names(std::vector<std::string> names);

// ---- Document styles ----------------------------------------------------------------------

// Whether the id names Default or a built-in preset ("builtin-" + a preset
// name in any ASCII case, blanks around it allowed).
bool is_builtin_style_id(std::string_view id);
bool is_editable_style_id(std::string_view id);

// Switches to the style with this id and applies it to the open document
// ("@document" applies nothing: the document has it).
void select_style(SettingsWindow& s, std::string_view id, SettingsCtx& cx);
// Shows the style with this id without applying it (a style that is no
// longer in the library shows Default); true for such a missing style.
bool load_selection(SettingsWindow& s, const std::string& id, SettingsCtx& cx);
bool pull_document_style(SettingsWindow& s, SettingsCtx& cx);
bool sync_document_style(SettingsWindow& s, const document_style::DocumentStyle& style, std::uint64_t load_counter,
                         SettingsCtx& cx);
void refresh_role_fields(SettingsWindow& s, SettingsCtx& cx);
void step_metric(SettingsWindow& s, std::size_t metric, float delta, SettingsCtx& cx);
bool commit_metric_input(SettingsWindow& s, std::size_t metric, SettingsCtx& cx);
void toggle_role_italic(SettingsWindow& s, SettingsCtx& cx);
void commit_style_edit(SettingsWindow& s, SettingsCtx& cx);
void reset_style_roles(SettingsWindow& s, SettingsCtx& cx);
void cancel_reset(SettingsWindow& s, SettingsCtx& cx);
void select_role(SettingsWindow& s, std::size_t role, SettingsCtx& cx);
void set_role_font_family(SettingsWindow& s, std::string family, SettingsCtx& cx);
void duplicate_style(SettingsWindow& s, SettingsCtx& cx);
void import_sidecar_style(SettingsWindow& s, SettingsCtx& cx);
void delete_local_style(SettingsWindow& s, SettingsCtx& cx);
void start_rename(SettingsWindow& s, ui::Window& window, SettingsCtx& cx);

// The menus of the style page.
enum class StyleAction : std::uint8_t { SelectStyle, SelectRole, SetFontFamily, Rename, Duplicate, Delete, ImportSidecar };
struct StyleChoiceItem {
  std::string id;
  std::string label;
  StyleAction action = StyleAction::SelectStyle;
  std::string payload;  // style id, role index or family name
  bool ticked = false;
};
std::vector<StyleChoiceItem> style_choice_items(const SettingsWindow& s, StyleChoiceKind kind,
                                                const std::vector<std::string>& fonts, ui::App& app);
void open_style_choice(SettingsWindow& s, StyleChoiceKind kind, const std::vector<std::string>& fonts,
                       ui::Window& window, SettingsCtx& cx);
void apply_style_choice(SettingsWindow& s, StyleChoiceKind kind, const StyleChoiceItem& item, ui::Window& window,
                        SettingsCtx& cx);
// Keys on a menu's button or inside its open menu; true when handled.
bool handle_style_choice_key(SettingsWindow& s, StyleChoiceKind kind, const std::vector<std::string>& fonts,
                             std::string_view key, ui::Window& window, SettingsCtx& cx);

// Number texts of the metric fields: whole values without decimals, others
// with one; a weight always rounded to a whole number.
std::string format_metric(std::size_t metric, float value);
// "Light" up to 350 ... "Heavy" above 750.
std::string_view weight_name(float weight);

// The Document styles page.
ui::AnyElement render_style_editor(SettingsWindow& s, float width, float height, const InterfacePalette& p,
                                   ui::Window& window, SettingsCtx& cx);

// ---- Updates ------------------------------------------------------------------------------

// What the Updates section needs of the update controller. The controller
// installs it once (an application global); until it does, the section shows
// the installed version and "Updates have not been checked yet." from the
// application's update record. Settings windows redraw when the record
// (editor_app_dialogs::UpdateController) changes.
struct SettingsUpdateSource {
  // Starts a check; the controller ignores it while it is busy.
  std::function<void(ui::App&)> check_now;
  // Why updates cannot be installed from inside the editor, none when they can.
  std::function<std::optional<std::string>(ui::App&)> unavailable_reason;
};
void set_settings_update_source(ui::App& app, SettingsUpdateSource source);

// The section's headline and detail for the application's current status.
struct UpdateSectionText {
  std::string headline, detail;
  bool busy = false;
};
UpdateSectionText update_section_text(ui::App& app);

}  // namespace nuv::inspector
