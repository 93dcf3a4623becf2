// The main window's commands on the document: block formatting (block kind,
// inline styles, alignment, list indentation), appearance and page setup, the
// window's preferences, the edit lock and where a paste goes, the generated
// table of contents, and the document's word statistics with the find
// matches they share with the find commands.
//
// Contract:
// - Every command that changes the document passes the edit gate first,
//   records exactly one undo step before the document changes and reaches
//   the Markdown source only through a splice of the changed blocks (or a
//   rewrite of the one stretch the document model names), so bytes outside
//   the change stay as they were. A refused or failed command leaves blocks,
//   source and history as they were and says why in the status line.
// - A formatting command that finds no focused block does nothing and shows
//   nothing.
// - Appearance commands change layout only and record no undo step.
// - UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document_style/document_style.h"
#include "editor_app/editor_app.h"
#include "nuv_document/block.h"
#include "nuv_document/source_edit.h"
#include "platform/ui/ui.h"
#include "text_search/text_search.h"

namespace editor_app_commands {

namespace ui = platform::ui;
namespace nd = nuv_document;
using nuv::editor_app::EditorApp;

// ---- Texts ----------------------------------------------------------------------

inline constexpr std::string_view kChangingBlockType = "Changing block type";
inline constexpr std::string_view kFormattingText = "Formatting text";
inline constexpr std::string_view kChangingAlignment = "Changing alignment";
inline constexpr std::string_view kChangingListIndentation = "Changing list indentation";
inline constexpr std::string_view kAlignmentNeedsRich =
    "Paragraph alignment requires an .nuv.md document. Use Save As NUV Rich Markdown first.";
inline constexpr std::string_view kAlignmentOnlyText = "Alignment is available for standalone paragraphs and headings.";
inline constexpr std::string_view kAlignmentNeedsText = "Type paragraph text before setting alignment.";
inline constexpr std::string_view kAlignmentNotApplied = "Alignment was not applied: ";
inline constexpr std::string_view kListNotChanged = "List indentation was not changed: ";
inline constexpr std::string_view kListBlocksDisagree = "visual blocks do not match Markdown source";

inline constexpr std::string_view kChangingPaperSize = "Changing paper size";
inline constexpr std::string_view kChangingFontSize = "Changing document font size";
inline constexpr std::string_view kChangingFont = "Changing document font";
inline constexpr std::string_view kChangingStyleStorage = "Changing document style storage";
inline constexpr std::string_view kEmbeddedNeedsRich =
    "Embedded styles require an .nuv.md document. Use Save As NUV Rich Markdown first.";
inline constexpr std::string_view kChangingDocumentStyle = "Changing the document style";
inline constexpr std::string_view kStyleAssociationNotSaved =
    "Style applied, but its document association was not saved: ";

inline constexpr std::string_view kPreserveDirection = "Flowcharts: preserve source direction · all documents and exports";
inline constexpr std::string_view kAdaptToPage =
    "Flowcharts: adapt wide diagrams to the document page · source unchanged";

inline constexpr std::string_view kEditingEnabled = "Editing enabled";
inline constexpr std::string_view kDocumentProtected =
    "Document protected from changes; unlock beside the filename to edit";
inline constexpr std::string_view kPasteLabel = "Paste";

inline constexpr std::string_view kEditingContents = "Editing table of contents";
inline constexpr std::string_view kPauseTracking = "Pause change tracking before inserting or updating contents";
inline constexpr std::string_view kContentsUpToDate = "Table of contents is up to date";
inline constexpr std::string_view kContentsInsertDescription = "Insert a linked list after the document title.";
inline constexpr std::string_view kContentsUpdateDescription = "Update the contents list already in this document.";
inline constexpr std::string_view kContentsKeysHint = "Arrow keys choose depth \u00B7 Enter applies \u00B7 Esc cancels";
inline constexpr std::string_view kContentsEditedWarning =
    "This contents list has manual changes. Replacing it removes those changes inside the marked region.";
inline constexpr std::string_view kContentsOverlap =
    "Contents overlap a comment or tracked change. Move or resolve that annotation before updating";
inline constexpr std::string_view kHeadingNotFound = "Heading not found in this document";

// ---- Block formatting -------------------------------------------------------------

// The block a formatting command works on: the block editor that holds the
// focus (a table cell inside it counts), else the window's focused block.
std::optional<std::size_t> command_block(EditorApp& e, ui::Window& window, ui::App& app);

void set_block_type(EditorApp& e, nd::BlockType type, ui::Window& window, ui::Context<EditorApp>& cx);
void toggle_inline_style(EditorApp& e, nd::InlineStyle style, ui::Window& window, ui::Context<EditorApp>& cx);
void set_alignment(EditorApp& e, nd::BlockAlignment alignment, ui::Window& window, ui::Context<EditorApp>& cx);
void change_list_indentation(EditorApp& e, std::size_t index, bool increase, ui::Window& window,
                             ui::Context<EditorApp>& cx);

// ---- Appearance and page setup -------------------------------------------------------

void set_paper_size(EditorApp& e, std::uint32_t paper, float custom_width, ui::Context<EditorApp>& cx);
void change_font_size(EditorApp& e, float step, ui::Context<EditorApp>& cx);
void set_document_font(EditorApp& e, std::string_view family, ui::Context<EditorApp>& cx);
void set_style_storage(EditorApp& e, ui::Context<EditorApp>& cx);
// The page scale that shows the paper at its physical size on the display:
// pixels per millimetre times the paper's millimetres over its page width,
// 1.0 without usable display metrics or outside 0.65..3.0.
float physical_scale_for(std::uint32_t paper, float custom_width, const std::optional<nuv::editor_app::DisplayMetrics>& display);
void page_zoom_for_paper(EditorApp& e, ui::Context<EditorApp>& cx);
// Gives every block editor the window's style, family and scale.
void push_style_to_blocks(EditorApp& e, ui::App& app);
// Copies a style into the window (family normalised, size clamped to
// 10..32); the header and footer fields take its family.
void install_document_style(EditorApp& e, const document_style::DocumentStyle& style, ui::App& app);
// Installs the style, marks the layout changed, starts a new edit
// generation and gives the style to every block editor.
void apply_document_style_to_blocks(EditorApp& e, const document_style::DocumentStyle& style,
                                    ui::Context<EditorApp>& cx);
// Applies a style of the user's style library (or a built-in one) by its
// library name: the style is no longer embedded, the window and its blocks
// take it, the front matter of a rich document follows, and a saved
// document remembers the name in the style association index ("default"
// forgets it). A failed association keeps the style and says so.
void apply_library_style(EditorApp& e, std::string_view name, const document_style::DocumentStyle& style,
                         ui::Context<EditorApp>& cx);

// The settings window's apply of a style it edits for the open document:
// the gate, association "default", the window and its blocks take the style
// and the source follows. False (and nothing changed) when the gate refuses.
bool apply_document_style(EditorApp& e, const document_style::DocumentStyle& style, ui::Context<EditorApp>& cx);

// ---- Window settings ------------------------------------------------------------------

void save_settings(EditorApp& e, ui::Context<EditorApp>& cx);
void set_dark_appearance(EditorApp& e, bool dark, ui::Context<EditorApp>& cx);
void set_toolbar_display_mode(EditorApp& e, std::uint8_t mode, ui::Context<EditorApp>& cx);
// Markdown shortcuts on or off for every window; settings.conf changes in
// that one key (a failed write says so in the status line).
void change_markdown_input_rules(EditorApp& e, bool enabled, ui::Context<EditorApp>& cx);
void change_mermaid_layout_policy(EditorApp& e, bool adapt_to_page, ui::Context<EditorApp>& cx);
void set_spelling_language(EditorApp& e, std::string_view language, ui::Context<EditorApp>& cx);
void refresh_system_dictionaries(EditorApp& e, ui::Context<EditorApp>& cx);
// One tick of the spelling revision check; `seen` is the revision the task
// saw last. True when it dropped the statistics cache.
bool check_spelling_revision(EditorApp& e, std::uint64_t& seen, ui::Context<EditorApp>& cx);

// ---- Edit lock --------------------------------------------------------------------------

void request_edit_unlock(EditorApp& e, bool unlock, ui::Window& window, ui::Context<EditorApp>& cx);
void paste_into_focused_target(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);

// ---- Statistics, focused text target, find matches ------------------------------------

struct FocusedTextTarget {
  enum class Kind : std::uint8_t { None, TextInput, MarkupEditor, BlockEditor };
  Kind kind = Kind::None;
  ui::Entity<text_input::TextInput> input;  // TextInput
  std::size_t block = 0;                    // BlockEditor
};
FocusedTextTarget focused_text_target(EditorApp& e, ui::Window& window, ui::App& app);

// The document's text: one piece per block (a table gives one per cell),
// joined by line feeds.
std::string document_plain_text(EditorApp& e, ui::App& app);
// Words and characters of the plain text, counted once per content revision.
std::size_t document_word_count(EditorApp& e, ui::App& app);
std::size_t document_character_count(EditorApp& e, ui::App& app);

// The matches of `query` over the texts, in block order.
std::vector<text_search::DocumentMatch> collect_find_matches(const std::vector<std::string_view>& texts,
                                                             std::string_view query);

// ---- Table of contents --------------------------------------------------------------

struct ContentsDialog {
  std::optional<std::string> message;
  bool replace_edited = false;
  std::uint8_t depth = 3;
  friend bool operator==(const ContentsDialog&, const ContentsDialog&) = default;
};
// The document's contents region as its text says now: none (or markers
// that cannot be read), generated and unchanged, or edited by hand.
enum class ContentsRegionStatus : std::uint8_t { None, Unchanged, Edited };
ContentsRegionStatus contents_region_status(EditorApp& e, ui::App& app);
// What the dialog says for a region status: its description, the apply
// button's text and whether that button is inert (dimmed, clicks ignored),
// and the replace toggle's text.
struct ContentsDialogWording {
  std::string_view description, apply;
  bool apply_inert = false;
  std::string_view replace_toggle;
  friend bool operator==(const ContentsDialogWording&, const ContentsDialogWording&) = default;
};
ContentsDialogWording contents_dialog_wording(ContentsRegionStatus status, bool replace_edited);
// The window's contents dialog, none while it is closed.
std::optional<ContentsDialog>& contents_dialog(EditorApp& e, ui::App& app);

void open_contents_dialog(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
void apply_contents(EditorApp& e, std::uint8_t depth, bool replace_edited, ui::Window& window,
                    ui::Context<EditorApp>& cx);
void show_contents_error(EditorApp& e, std::string_view message, ui::Context<EditorApp>& cx);
// The region's new text with the review annotations' block numbers moved
// along, or the refusal.
std::expected<std::string, std::string> remap_review_annotations(EditorApp& e, std::string_view old_text,
                                                                 const nd::SourceEdit& region, ui::App& app);
void refresh_contents_region(EditorApp& e, ui::Window* window, ui::Context<EditorApp>& cx);
bool go_to_heading(EditorApp& e, std::string_view anchor, ui::Window& window, ui::Context<EditorApp>& cx);
// The dialog's keys while it is open (every key is stopped).
void handle_contents_key(EditorApp& e, const ui::KeyDownEvent& event, ui::Window& window, ui::Context<EditorApp>& cx);
ui::AnyElement render_contents_dialog(EditorApp& e, const ContentsDialog& dialog, ui::Window& window,
                                      ui::Context<EditorApp>& cx);

// Installs the commands as the window's hooks and root handlers: the
// formatting actions, Table of contents, Enter edit mode and Enter reading
// mode, the dialog's keys and controls, and the save-time contents refresh.
void install_commands(ui::App& app);

}  // namespace editor_app_commands
