// EditorApp: the view that is one main window with one Markdown document.
//
// The window holds the document twice: as one BlockEditor per top-level
// block, which the user edits in Pages and Flow, and as the cached Markdown
// source that is saved. Every edit made in a block reaches the window as a
// BlockEditorEvent and runs through one pipeline: the edit gate, the undo
// step, the splice of the changed blocks into the source, the refreshed
// history, status line and redraw.
//
// Contract:
// - The cached source stays exact: a successful splice replaces only the
//   source bytes of the changed blocks, so every byte outside them (line
//   endings included) stays as it was read. A splice the document model
//   refuses changes nothing: the blocks are put back as the source describes
//   them and the status line says why.
// - Undo and Redo restore the exact source bytes, the blocks and the caret.
//   Snapshots share unchanged text and blocks with each other and with the
//   window's own list of blocks (shared pieces and chunks), so the history's
//   memory grows with what the edits changed, not with the document's size
//   times the number of steps.
// - A keystroke costs the edited block, not the document: the window keeps
//   its own copy of the blocks in step with the block editors' change events
//   and the parse of its source in step with its splices.
// - Everything runs on the UI thread, inside the window's update.
#pragma once

#include <array>
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "block_editor/block_editor.h"
#include "editor_app/actions.h"
#include "editor_app/block_edits.h"
#include "editor_app/document_source.h"
#include "editor_app/hooks.h"
#include "editor_app/page_layout.h"
#include "editor_app/snapshot.h"
#include "nuv_document/block.h"
#include "nuv_document/lib.h"
#include "nuv_editor/history.h"
#include "nuv_editor/source_editor.h"
#include "platform/ui/slices.h"
#include "platform/ui/ui.h"
#include "review/review_state.h"
#include "text_input/text_input.h"

namespace review {
class KeptText;
}  // namespace review

namespace nuv_package {
class StagedImages;
}

namespace nuv::editor_app {

namespace ui = platform::ui;
namespace nd = nuv_document;

inline constexpr std::string_view kKeyContext = "EditorApp";
inline constexpr std::string_view kVersionCompareKeyContext = "VersionCompare";
inline constexpr std::string_view kRootId = "editor-app-root";
inline constexpr std::string_view kUntitledPath = "untitled.md";
// More blocks than this make a large document (virtualized rows, block
// editors kept across Source-mode replacements).
inline constexpr std::size_t kLargeDocumentBlocks = 256;
inline constexpr std::size_t kUndoLimit = 50;

// Labels the edit gate puts in front of its refusals.
inline constexpr std::string_view kEditingTheDocument = "Editing the document";
inline constexpr std::string_view kUndoLabel = "Undo";
inline constexpr std::string_view kRedoLabel = "Redo";
// Status texts.
inline constexpr std::string_view kPreparingUpdateSuffix = " is disabled while preparing the update. Your document is preserved.";
inline constexpr std::string_view kReadingSuffix = " is disabled while reading. Unlock beside the filename to edit.";
inline constexpr std::string_view kNothingToUndo = "Nothing to undo";
inline constexpr std::string_view kNothingToRedo = "Nothing to redo";
inline constexpr std::string_view kEditUnsafe = "Edit was not applied because its Markdown source range is unsafe: ";
inline constexpr std::string_view kListUnsafe = "List was not applied because its Markdown range is unsafe: ";
inline constexpr std::string_view kReplaceAllUnsafe = "Replace all was not applied because a Markdown range is unsafe: ";
inline constexpr std::string_view kTableUnsafe = "Table was not inserted because its Markdown range is unsafe: ";
inline constexpr std::string_view kDiagramUnsafe = "Diagram was not inserted because its Markdown range is unsafe: ";
inline constexpr std::string_view kImageUnsafe = "Image was not inserted because its Markdown range is unsafe: ";
inline constexpr std::string_view kParagraphUnsafe = "Paragraph was not inserted because its Markdown range is unsafe: ";
inline constexpr std::string_view kRejectUnsafe = "Change was not rejected because its Markdown range is unsafe: ";
inline constexpr std::string_view kMermaidNotPatched =
    "Mermaid edit was not applied because the source fence could not be patched safely";
inline constexpr std::string_view kCut = "Cut";
inline constexpr std::string_view kDeletedBlock = "Deleted block";
inline constexpr std::string_view kTaskUpdated = "Task updated";
inline constexpr std::string_view kAddedParagraphBelow = "Added paragraph below block";
inline constexpr std::string_view kImageWidthPrefix = "Image width: ";
inline constexpr std::string_view kReady = "Ready";

// Colour classes of the status line.
enum class StatusKind : std::uint8_t { Neutral = 0, Success = 1, Warning = 2, Failure = 3, MissingLink = 4, FindPrompt = 5 };

// 0 Pages, 1 Flow, 2 Source.
enum class ViewMode : std::uint8_t { Pages = 0, Flow = 1, Source = 2 };

// The inspector's selected tab, in the order of its tab strip.
enum class InspectorTab : std::uint8_t { Document = 0, Text = 1, Review = 2, Export = 3, Statistics = 4 };

// The kinds of action the edit gate knows; only document edits can be refused.
inline constexpr std::uint8_t kDocumentEditAction = 4;
inline constexpr std::uint8_t kReviewAction = 8;

// One role's overrides of the document style; unset fields follow the preset.
struct StyleRoleOverrides {
  std::optional<std::string> font_family;
  std::optional<float> font_size;
  std::optional<int> font_weight;
  std::optional<float> line_height;
  std::optional<float> space_before;
  std::optional<float> space_after;
  bool operator==(const StyleRoleOverrides&) const = default;
};

// The document style as last saved or loaded.
struct SavedStyle {
  std::string font_family;
  std::array<StyleRoleOverrides, 11> role_overrides;
  float base_font_size = 14;
  std::uint8_t preset = 4;
  bool operator==(const SavedStyle&) const = default;
};

// The document's front-matter data as the window holds it.
struct ReviewState {
  std::vector<nd::FrontMatterComment> comments;
  std::vector<nd::FrontMatterRevision> revisions;
  std::vector<nd::FrontMatterField> fields;
  // The blocks as last snapshotted for review, held while changes are tracked.
  std::vector<nd::BlockData> blocks;
  // The blocks as they were when the window entered Source holding review
  // data: the blocks the lists name until Source is left. Undo steps taken
  // in Source share it, as the blocks their lists name.
  std::shared_ptr<const std::vector<nd::BlockData>> source_base;
  // The source before the pending changes, while changes are tracked or
  // pending (review::WindowReview::original_source).
  std::shared_ptr<const review::KeptText> original_source;
  // Comments of blocks deleted while tracked, until the deletion is settled.
  std::vector<review::HeldComment> held_comments;
  bool tracking = false;              // edits are recorded as tracked changes
  bool comments_visible = true;
  bool tracked_changes_visible = false;
  std::optional<std::size_t> selected_comment;
  std::optional<std::size_t> selected_change;
};

struct ReadingTypography {
  std::string font = "System";
  float size = 18, leading = 1.6f, width = 760;
};

struct DisplayMetrics {
  float width_px = 0;
  float width_mm = 0;
};

// The window's selection over several blocks.
struct CrossBlockSelection {
  std::size_t anchor_block = 0, anchor_offset = 0;
  std::size_t head_block = 0, head_offset = 0;
  bool dragging = false;
};

// The table cell that took the caret, to be revealed once it is laid out.
struct PendingCellFocus {
  ui::EntityId block = 0;  // the table's block editor
  std::uint64_t row = 0, column = 0;
  bool operator==(const PendingCellFocus&) const = default;
};

// A typewriter scroll request: keep the caret of a block at a fraction of the
// viewport's height.
struct TypewriterRequest {
  ui::EntityId block = 0;
  float anchor = 0.5f;
  bool animate = false;
};

// An edit that replaces blocks first..last by `blocks` and names the caret.
struct BlockRangeEdit {
  std::vector<nd::BlockData> blocks;
  std::size_t first = 0, last = 0;
  std::size_t caret_block = 0, caret_offset = 0;
  bool pasted_markdown = false;
};

// The removal of a range of blocks as the replacement that keeps the outer
// parts: nothing when the range names no block.
std::optional<BlockRangeEdit> blocks_after_removal(std::span<const nd::BlockData> blocks,
                                                   std::pair<std::size_t, std::size_t> from,
                                                   std::pair<std::size_t, std::size_t> to);

// The part of a block's text start..end as a block of its own, its style
// ranges cut to the part; nothing when the bounds are not character
// boundaries inside the text.
std::optional<nd::BlockData> block_data_for_range(const nd::BlockData& block, std::size_t start, std::size_t end);

// The Markdown shortcut typed at the start of a single-line paragraph ("# "
// to "###### ", "- "): the byte just after the marker's space and the block it
// becomes; nothing otherwise.
std::optional<std::pair<std::size_t, nd::BlockData>> detect_block_rule(const nd::BlockData& block);

// More than 256 blocks, or a table with more than 256 cells.
bool has_large_content(std::span<const nd::BlockData> blocks);

// Non-text blocks: Mermaid, rules, images and tables.
bool is_text_block(const nd::BlockType& type);

using BlockEditorHandle = ui::Entity<block_editor::BlockEditor>;
using History = history::EditHistory<DocumentSnapshot>;

class EditorApp {
 public:
  // The window's root view. `startup_path` is the document to show (the first
  // command-line argument for the first window, none otherwise).
  static EditorApp create(ui::Window& window, ui::Context<EditorApp>& cx, std::optional<std::string> startup_path);

  ui::AnyElement render(ui::Window& window, ui::Context<EditorApp>& cx);

  ui::WindowId window_id = 0;

  // ---- Document content ----
  std::vector<BlockEditorHandle> block_editors;
  // The events of every block editor; the handler finds the block by its handle.
  ui::Subscription block_events;
  std::size_t block_row_items = 0;  // rows of the block list, kept at the block count
  ui::ScrollHandle canvas_scroll_handle;
  ui::ScrollHandle preview_scroll_handle;
  std::optional<std::size_t> focused_block;
  std::optional<DocumentSource> markdown_source;
  std::string document_font_family = "System";
  std::array<StyleRoleOverrides, 11> role_overrides{};
  float base_font_size = 14.0f;
  std::uint8_t style_preset = 4;
  std::string style_name = "default";
  bool style_embedded = false;
  bool rich_document = false;
  std::uint32_t paper_size = 0;
  float custom_paper_width = 0;
  std::uint32_t margin_preset = 1;
  std::pair<float, float> custom_margins{0, 0};
  History history{kUndoLimit};
  // The history as it was before a diagram's source panel opened and
  // recorded its undo step: a session that changed nothing leaves no step.
  std::optional<History> history_before_diagram_source;
  // The text last loaded or saved; shares its buffer with the cached source
  // while that has not changed since.
  SharedString saved_markdown;
  std::optional<SavedStyle> saved_style;
  // The file whose content the window knows (loaded or last saved), and for a
  // document package the archive bytes last read or written there.
  std::optional<std::string> saved_path;
  std::optional<std::string> saved_file_bytes;
  // A version of the file that another program wrote and that the user chose
  // their document over ("Keep local", a clean merge), with the file and the
  // saved baseline it was chosen against.
  struct ChosenDiskVersion {
    std::string path;
    SharedString baseline;
    std::optional<std::string> text;  // none: the file was gone
  };
  std::optional<ChosenDiskVersion> chosen_disk_version;
  // The chosen version while its file and baseline stand, else none.
  const ChosenDiskVersion* standing_disk_choice() const;
  // What the file last loaded or saved must hold for a save to replace it:
  // the chosen version while it stands, else the saved baseline (none when
  // there is none, or when the user chose their document over no file).
  const std::string* expected_disk_text() const;
  // The pictures of an open document package, unpacked into a private folder
  // that the document's image destinations point into; the folder goes away
  // when the window lets go of it (another document installed, or closed).
  std::shared_ptr<nuv_package::StagedImages> package_images;
  std::uint8_t unsaved_changes_cache = 2;
  bool unsaved_origin = false;
  std::uint8_t saved_style_embedded = 2;
  bool sticky_notice = false;
  ReviewState review_state;
  std::uint64_t edit_generation = 0;
  std::uint64_t load_generation = 0;
  std::uint64_t content_revision = 0;
  std::uint64_t layout_revision = 0;
  // Guards of flows that wait (dialogs, prompts, background reads): each
  // counter only grows. The dialog generation moves with every leave attempt,
  // the Open dialog and navigation; the document generation when the window
  // starts loading or replacing its document; the document epoch counts the
  // documents installed; the path-access generation numbers the requests of
  // the path-access gate.
  std::uint64_t dialog_generation = 0;
  std::uint64_t document_generation = 0;
  std::uint64_t document_epoch = 0;
  std::uint64_t path_access_generation = 0;
  // The document generation of a load under way, while the document shown
  // waits to be replaced by it: nothing is typed into a document that is
  // about to go (see opening_document).
  std::optional<std::uint64_t> opening_generation;
  // Image files brought into the open document through the path-access gate.
  std::vector<std::string> granted_image_paths;
  // Dropped on every change; owned by the pagination and statistics code.
  std::optional<PaginationCache> pagination_cache;
  // Block measurements and pagination checkpoints kept across changes (the
  // pagination measures again only the blocks that changed).
  std::shared_ptr<PageMeasureState> page_measure_state;
  std::uint64_t pages_generation = 0;
  // What measuring blocks for the pages of the view may take before the rest
  // stands estimated (and is measured on the background pool): the first
  // frame, then each slice between frames (which measures one block at
  // least, where one is left). Documents of fewer blocks than
  // `sliced_from` are measured whole in any case. After a change, the view's
  // pages are filled again for `refill_blocks` blocks past the changed ones
  // a frame at most, and the rest for `slice_refill_blocks` blocks a slice
  // (filling a block costs some nanoseconds, each filling again the
  // document's pages: a slice fills many).
  struct PageMeasureBudget {
    std::chrono::nanoseconds first_frame = std::chrono::milliseconds(15);
    std::chrono::nanoseconds slice = ui::kSliceBudget;
    std::size_t sliced_from = 2048;
    std::size_t refill_blocks = 8192;
    std::size_t slice_refill_blocks = 131072;
  } page_measure_budget;
  std::optional<std::shared_ptr<const void>> text_statistics_cache;
  std::optional<std::pair<std::uint64_t, std::pair<std::size_t, std::size_t>>> statistics_cache;

  // ---- View and appearance ----
  ViewMode view_mode = ViewMode::Pages;
  float zoom = 1.0f;
  float physical_page_scale = 1.0f;
  float page_scale_adjustment = 1.0f;
  std::optional<DisplayMetrics> display_metrics;
  std::uint8_t theme_mode = 0;
  bool dark_appearance = false;
  std::uint8_t toolbar_display_mode = 1;
  bool show_left_sidebar = true, show_right_sidebar = true;
  InspectorTab inspector_tab = InspectorTab::Document;
  bool focus_mode = false;
  bool source_preview_visible = false;
  float source_preview_split_ratio = 0.5f;
  std::string markup_font_family = "Monospace", meta_font_family = "Monospace";
  float markup_font_size = 13, meta_font_size = 13;
  ReadingTypography reading_typography;
  std::uint8_t row_layout_state = 2;
  bool mermaid_adapt_to_page = false;
  bool markdown_input_rules = false;
  std::string status_message;
  std::uint8_t status_kind = 0;
  std::array<std::uint8_t, 3> title_menu_state{2, 3, 0};
  bool left_sidebar_auto_opened = false;

  // ---- Locks and one-shot flags ----
  bool editing_enabled = true;
  bool preparing_update = false;
  bool edit_refused_while_reading = false;
  bool first_load_reading_presentation = false;
  bool onboarding_completed = false;
  // The window's print dialog is shown while set; the printer last picked in it.
  bool print_dialog_open = false;
  std::optional<std::string> selected_printer;
  // The first-run onboarding may still be offered: it waits until the
  // start-up document has been handled or a restore has begun.
  bool offer_onboarding = false;
  bool startup_complete = false;
  bool onboarding_check_armed = false;
  // Onboarding closed over an untitled, unchanged document: the next document
  // installed keeps the view chosen there (read and cleared by the install).
  bool onboarding_view_chosen = false;

  // ---- Child views and text fields ----
  ui::Entity<text_input::TextInput> document_path_input;
  ui::Entity<text_input::TextInput> find_input;
  ui::Entity<text_input::TextInput> replace_input;
  ui::Entity<text_input::TextInput> header_input;
  ui::Entity<text_input::TextInput> footer_input;
  ui::Entity<text_input::TextInput> reviewer_input;
  ui::Entity<text_input::TextInput> comment_input;
  ui::Entity<text_input::TextInput> link_text_input;
  ui::Entity<text_input::TextInput> link_url_input;
  ui::Entity<text_input::TextInput> mermaid_help_input;
  ui::Entity<text_input::TextInput> code_language_input;
  ui::Entity<text_input::TextInput> git_revision_input;
  ui::Entity<source_editor::MarkupEditor> source_editor;

  // ---- Focus handles ----
  ui::FocusHandle focus_handle;
  ui::FocusHandle menu_popup_focus;
  ui::FocusHandle submenu_focus;
  std::array<ui::FocusHandle, 3> menu_bar_focus;
  std::optional<ui::FocusHandle> return_focus;

  // ---- Subscriptions and tasks ----
  std::vector<ui::Subscription> subscriptions;
  std::optional<ui::Task<void>> read_only_feedback_task;

  // ---- States of other features that the core reads ----
  std::optional<CrossBlockSelection> cross_block_selection;
  std::optional<TypewriterRequest> typewriter_request;
  std::optional<PendingCellFocus> pending_cell_focus;
  // Set while the version compare view or the reviewed-changes view is open
  // (their views own the rest of that state).
  bool version_compare_open = false;
  // Closes the version compare view; the focus goes back to the document.
  void close_version_compare(ui::Window& window, ui::Context<EditorApp>& cx);
  bool reviewed_changes_open = false;
  // Set while the diagram editor is open: its panel replaces the document.
  bool diagram_editor_open = false;

  // ---- Status line ----
  void set_status(std::string_view text, StatusKind kind);
  void set_status(std::string_view text, std::uint8_t kind);

  // ---- Block editor entities ----
  // What new block editors are built with, made once for however many are
  // built in a row: the window's settings, the document's folder and the
  // modes of the window's view. A caller may change any part first (a loaded
  // document's editors show its style and the view its install turns to).
  struct NewBlockEditors {
    block_editor::BlockEditorSetup setup;
    bool read_only = false;
    bool reading_presentation = true;
    std::uint8_t layout_mode = 1;
  };
  // `counting_open` false: for the document being opened, editable as it
  // will be once it is in.
  NewBlockEditors new_block_editors(const std::optional<std::string>& document_folder,
                                    bool counting_open = true) const;
  // The same showing the document style `style` at `zoom`.
  NewBlockEditors new_block_editors(const std::optional<std::string>& document_folder,
                                    const block_editor::DocumentStyle& style, float zoom,
                                    bool counting_open = true) const;
  BlockEditorHandle spawn_block_editor_for_data(ui::App& app, const nd::BlockData& block,
                                                const NewBlockEditors& settings) const;
  // One editor per block, in order, added at the end of `out`.
  void spawn_block_editors_into(std::vector<BlockEditorHandle>& out, ui::App& app, std::span<const nd::BlockData> blocks,
                                const NewBlockEditors& settings) const;
  BlockEditorHandle spawn_block_editor_for_data(ui::App& app, const nd::BlockData& block,
                                                const std::optional<std::string>& document_folder) const;
  BlockEditorHandle spawn_block_editor(ui::App& app, const std::optional<std::string>& document_folder) const;
  // One editor per block, in order, all with the same settings, showing
  // `footnote_numbers`.
  std::vector<BlockEditorHandle> spawn_block_editors_for_data(
      ui::App& app, std::span<const nd::BlockData> blocks, const std::optional<std::string>& document_folder,
      const block_editor::SharedFootnoteNumbers& footnote_numbers = {}) const;
  // The same, added at the end of `out`.
  void spawn_block_editors_into(std::vector<BlockEditorHandle>& out, ui::App& app, std::span<const nd::BlockData> blocks,
                                const std::optional<std::string>& document_folder,
                                const block_editor::SharedFootnoteNumbers& footnote_numbers) const;
  // Takes the block editor list as it now is: every editor showing another
  // folder is given the document's; the window hears the events of all.
  void resubscribe_block_editors(ui::Context<EditorApp>& cx);
  void subscribe_block_events(ui::Context<EditorApp>& cx);
  // After a range of block editors was replaced by new ones built with the
  // document's folder: takes the list without visiting the other editors.
  void take_spliced_block_editors(ui::Context<EditorApp>& cx);
  void sync_block_list_items();
  std::optional<std::size_t> focused_block_index(ui::Window& window, ui::Context<EditorApp>& cx);
  void set_block_document_folder(const BlockEditorHandle& editor, const std::optional<std::string>& folder,
                                 ui::App& app);
  // The parent folder of the document path; none for a bare name.
  std::optional<std::string> document_folder(ui::App& app) const;
  std::string document_path(ui::App& app) const;
  float block_scale() const;
  bool block_read_only() const { return preparing_update || !editing_enabled; }
  // Whether a document is being read to replace the one shown.
  bool opening_document() const { return opening_generation && *opening_generation == document_generation; }
  // Whether the blocks and text fields refuse input: read-only, or waiting
  // for the document being opened. `counting_open` false: as they will be
  // once it is in (for the editors of the document being opened).
  bool inputs_refused(bool counting_open = true) const {
    return block_read_only() || (counting_open && opening_document());
  }
  // Pushes the window's read-only state into every block editor (those of
  // from..to, for editors just built beside others that show it) and redraws.
  void sync_block_editor_modes(ui::Context<EditorApp>& cx, std::size_t from = 0,
                               std::size_t to = static_cast<std::size_t>(-1));
  // Pushes the edit permission into the text fields and editors.
  void apply_edit_permission_to_inputs(ui::Context<EditorApp>& cx);

  // ---- The edit gate ----
  bool ensure_editable(std::uint8_t action_kind, std::string_view label, ui::Context<EditorApp>& cx);
  void show_read_only_feedback(ui::Context<EditorApp>& cx);

  // ---- Source synchronisation ----
  // Splices the complete edited block list into the cached source: the new
  // source, or the splice error's text; nothing when there is no cached source.
  std::optional<std::expected<std::string, std::string>> patch_source_for_blocks(std::span<const nd::BlockData> blocks);
  // Whether the source can take block `index` of the window's list as
  // `block`, the other blocks as they are: why not, or none when it can (or
  // no source is held). Nothing is changed; where the list is the source's
  // blocks the splice is worked out about that block alone.
  std::optional<std::string> block_change_refusal(std::size_t index, nd::BlockData block, ui::App& app);
  // The edit pipeline's splice for a structural edit: splices `blocks` into
  // the cached source, records the undo step and takes the new source. A
  // refused splice shows `unsafe` followed by the reason, changes nothing and
  // returns false. With `changed` (ascending block indices, the count of
  // blocks unchanged), only those blocks are spliced, each on its own.
  bool splice_and_record(std::span<const nd::BlockData> blocks, std::string_view unsafe, ui::Context<EditorApp>& cx,
                         std::span<const std::size_t> changed = {});
  void mark_changed();
  void mark_dirty_and_refresh_source(bool refresh);
  void invalidate_caches();
  // The same for an edit that leaves the window's list as the editors hold
  // it: a list read before stays read.
  void invalidate_caches_as_read();
  // Edits that change the content of one block in place (none added,
  // removed or moved) name it right after their invalidate_caches, so that
  // the caches kept by revision take only that block again.
  void note_block_edited(std::size_t index);
  // An edit that bumped edit_generation before its first invalidate_caches
  // and replaced blocks [first, first + old_count) by new_count blocks names
  // them once, when it changed the list: every change since its generation
  // began is that. A second name in one generation is not taken.
  void note_blocks_replaced(std::size_t first, std::size_t old_count, std::size_t new_count);
  // An edit that replaced blocks as `edit` says and changed the review lists
  // (from those given): the same edit widened over the blocks whose entries
  // it changed besides, which a cache kept per block takes again with its
  // own; none when the lists are too long to compare.
  std::optional<BlockEdit> widened_by_review(BlockEdit edit, const std::vector<nd::FrontMatterComment>& comments_before,
                                             const std::vector<nd::FrontMatterRevision>& revisions_before) const;
  // The edits made since the content (or layout) revision `revision`, in
  // order, when every change since then was one so named; none when
  // anything else may have changed.
  std::optional<std::span<const BlockEdit>> blocks_edited_since_content(std::uint64_t revision) const;
  std::optional<std::span<const BlockEdit>> blocks_edited_since_layout(std::uint64_t revision) const;
  std::string document_markdown(ui::App& app);
  // The same read without a copy where the cached source is that text as it
  // is (valid while the source is unchanged); `copy` holds it otherwise.
  std::string_view document_markdown_view(ui::App& app, std::string& copy);
  std::string markdown_for_kind(bool rich, ui::App& app);
  void sync_source_from_blocks(bool keep_caret, ui::Context<EditorApp>& cx);
  void set_source_editor_text(std::string text, bool keep_caret, ui::App& app);
  // What the Source editor last took from the cached source: the source's
  // stamp and the editor's revision after it. While neither moved on but by
  // a splice, the next sync applies just that splice.
  struct SourceEditorInStep {
    std::uint64_t stamp = 0;
    std::uint64_t revision = 0;
  };
  std::optional<SourceEditorInStep> source_editor_in_step_;
  // Once a long document is installed, what its first edit would do to the
  // whole text is done on the background pool: the cached source's copy of
  // its text to change in place, and the hidden Source editor's reading of
  // it. Each is taken only while the text, and for the reading the editor,
  // stand as they did when it began; installing another document drops it.
  void prepare_first_edit(ui::Context<EditorApp>& cx);
  std::optional<ui::Task<void>> first_edit_task_;
  // Once the edits pause, the nodes of the parse that the edits left to move
  // later are moved, so that the next edit far from them does not wait for
  // every node of a long document to move first. Each edit starts the wait
  // again.
  void settle_parse_when_idle(ui::Context<EditorApp>& cx);
  std::optional<ui::Task<void>> settle_task_;
  // While Source mode is shown the Source editor shows and edits the cached
  // source's text through this host (made on first use), so that the text
  // is held once: an edit there is made in the cached source at once, and
  // the rest of the window takes it when the editor's change event comes
  // (finish_hosted_source_edits).
  std::shared_ptr<source_editor::TextHost> source_text_host(ui::Context<EditorApp>& cx);
  // The host's edit of bytes [a, b) of the cached source into `with`: made
  // in the source (the block it falls in read again, or else the source
  // marked to be read again whole); false, changing nothing, while the
  // document may not be edited.
  bool apply_hosted_source_edit(std::size_t a, std::size_t b, std::string_view with);
  // Brings the window up to date with the edits the host made since the
  // last call (the undo step before them, the blocks read again); false
  // when there were none.
  bool finish_hosted_source_edits(ui::Context<EditorApp>& cx);
  // Source mode is left: the Source editor, in step with the cached source,
  // lets go of the layout it built to show the text, keeping what describes
  // the text (its line index, selection and colour lists).
  void hide_source_editor(ui::App& app);
  // The host's edits whose window update waits.
  struct HostedSourceEdits {
    SharedText before;                // the source before the first of them
    std::vector<std::size_t> blocks;  // the blocks read again
    // Blocks that came or went, read again with the nodes around them.
    std::optional<DocumentSource::BlockStretch> stretch;
    bool whole = false;  // the source is to be read again whole
    // The empty paragraphs of the window's list the source lacks, which go
    // when the edits are taken (empty_paragraphs_source_lacks).
    std::vector<std::size_t> lacked;
  };
  std::optional<HostedSourceEdits> hosted_source_edits_;
  std::shared_ptr<source_editor::TextHost> source_text_host_;
  // The Source editor's text: its own, or the cached source's, which it
  // shows (hosted) or follows while not shown, without a copy.
  const std::string& source_editor_text(ui::App& app) const;
  // The Source editor holds the cached source's text as it now is.
  bool source_editor_holds_source(ui::App& app) const;
  // The Source editor held the cached source's text as it now is when its
  // revision was `revision`.
  bool source_editor_held_source_at(std::uint64_t revision) const;
  // Notes that the Source editor now holds the cached source's text (while
  // there is a cached source).
  void note_source_editor_in_step(ui::App& app);
  nd::ParseMode parse_mode() const { return rich_document ? nd::kAlignedMode : nd::kExtendedMode; }
  // The cached source's text when it is the Markdown of a document of that
  // kind as it is (markdown_for_kind returns a copy of it); none otherwise.
  // In Source, only given the app, while the Source editor holds that text.
  const std::string* source_as_markdown(bool rich, ui::App* app = nullptr) const;
  // The front matter the window would write for its review state.
  nd::FrontMatter review_front_matter() const;

  // Installs a document read from `path` as the window's document: its path,
  // its rich flag, its blocks and source, a fresh history and saved baseline.
  void install_document_text(std::string path, std::string text, ui::Context<EditorApp>& cx);

  // Installs a document read and parsed elsewhere as the window's document:
  // the path text, the cached source with its parse (none: no cached source,
  // as for a new document), the blocks (none with a source: its parse's,
  // which the window's list then takes instead of a copy) and one block
  // editor per block, built beforehand for them with the path's folder (no
  // footnote numbers shown).
  // The review state comes from the parse's front matter; the history is
  // reset and the saved baseline is the installed text. Style: the caller's.
  void install_prepared_document(std::string path, std::optional<std::pair<std::string, nd::ParsedDocument>> source,
                                 std::vector<nd::BlockData> blocks, std::vector<BlockEditorHandle> editors,
                                 ui::Context<EditorApp>& cx);
  // What the install works out of a large document's blocks besides the
  // window's own list: the footnote numbers. A load works them out on the
  // background executor (prepare_copies) and hands them over, so that the UI
  // thread does not wait for them; its block editors are built showing those
  // numbers.
  struct PreparedCopies {
    std::size_t block_count = 0;  // of the blocks they were made of
    block_editor::SharedFootnoteNumbers footnote_numbers;
  };
  static std::optional<PreparedCopies> prepare_copies(const std::vector<nd::BlockData>& blocks);
  void install_prepared_document(std::string path, std::optional<std::pair<std::string, nd::ParsedDocument>> source,
                                 std::vector<nd::BlockData> blocks, std::vector<BlockEditorHandle> editors,
                                 std::optional<PreparedCopies> copies, ui::Context<EditorApp>& cx);

  // Takes the front matter of a document that was read and parsed (none: it
  // has no front matter): its entries without the style keys and, with
  // `apply_style`, its embedded-style flag, preset, font family and base
  // size. The header and footer fields follow the window's font family.
  void apply_loaded_front_matter(const nd::FrontMatter* front_matter, bool apply_style, ui::Context<EditorApp>& cx);
  // Once the blocks of a document that replaced the window's are in: the
  // review rule takes the document's comments and tracked changes, shows the
  // comment cards exactly when there are comments, hides the change cards,
  // ends a comment edit, empties the comment field and takes its copy of the
  // blocks (compared in full unless `copy_current`: the window's copy was
  // made of these blocks since the last change of the document).
  void replace_reviewed_state(std::vector<nd::FrontMatterComment> comments,
                              std::vector<nd::FrontMatterRevision> revisions, bool copy_current,
                              ui::Context<EditorApp>& cx);
  // The review lists with the blocks they name (in Source, the blocks as
  // they were when Source was entered), taken before the blocks are read
  // again from another text; none when the window holds no review data.
  struct ReviewCarry {
    std::vector<nd::BlockData> blocks;
    std::vector<nd::FrontMatterComment> comments;
    std::vector<nd::FrontMatterRevision> revisions;
  };
  std::optional<ReviewCarry> review_carry(ui::App& app);
  // Once the new blocks are in: when the window's lists are still those of
  // `from` (the new text kept them as they were), every comment and change
  // follows its block to the new blocks, and the front matter is rewritten.
  // Returns how many lost their block.
  std::size_t carry_review_data(ReviewCarry from, ui::Context<EditorApp>& cx);
  // After an undo or redo: the blocks the restored lists name (`base`, or
  // the restored blocks where null) become those Source carries from, or,
  // outside Source, the lists follow their blocks from `base` into the list.
  void follow_restored_review_base(std::shared_ptr<const std::vector<nd::BlockData>> base,
                                   ui::Context<EditorApp>& cx);

  // ---- Replacing the document from Markdown ----
  void load_document_from_markdown(std::string text, ui::Context<EditorApp>& cx);
  // Out of Source, comments and changes the new text keeps as they were
  // follow their blocks (carry_review_data); returns how many lost their
  // block. In Source they name the blocks Source was entered with until it
  // is left.
  std::size_t replace_document_from_markdown(std::string text, ui::Context<EditorApp>& cx);
  // How many times the window read a whole text into its blocks (for tests
  // of edits that must read only around themselves).
  std::uint64_t whole_document_loads() const { return whole_document_loads_; }
  // How many times a block editor was read into the window's list (for tests
  // of edits that must read only the editors they change).
  std::uint64_t block_editors_read() const { return block_editors_read_; }
  // The Source editor's change of bytes [start, start + removed) of the
  // cached source into `inserted`; `text` is the editor's whole new text,
  // read only when the change is more than an edit inside one block.
  void replace_document_range(std::size_t start, std::size_t removed, std::string_view inserted,
                              std::string_view text, ui::Context<EditorApp>& cx);
  // Returns how many editors were kept at the front and at the back (the
  // others were built anew, showing `footnote_numbers`). A long document's
  // editors of equal blocks at either end are kept in Source, where none
  // shows, or in every view with `in_any_view` (undo and redo, which keep
  // the editors of unchanged blocks).
  std::pair<std::size_t, std::size_t> replace_block_editor_list(
      std::span<const nd::BlockData> blocks, ui::Context<EditorApp>& cx,
      const block_editor::SharedFootnoteNumbers& footnote_numbers = {}, bool in_any_view = false);
  void reattach_block_editors(const std::vector<BlockEditorHandle>& old_list, ui::Context<EditorApp>& cx);
  // The same knowing only how many editors the old list held.
  void reattach_block_editors(std::size_t old_count, ui::Context<EditorApp>& cx);
  std::pair<std::size_t, std::size_t> reusable_block_editor_span(std::span<const nd::BlockData> blocks,
                                                                  ui::App& app, bool in_any_view);
  // The editors in [fresh.first, fresh.second) were just built and show no numbers yet.
  void refresh_footnote_numbers(std::span<const nd::BlockData> blocks, ui::App& app,
                                std::pair<std::size_t, std::size_t> fresh = {0, 0});
  // The footnote numbers that the block editors of `blocks` show.
  static block_editor::SharedFootnoteNumbers footnote_numbers_of(std::span<const nd::BlockData> blocks);
  void open_dropped_file(const std::vector<std::string>& paths, ui::Window& window, ui::Context<EditorApp>& cx);

  // ---- Snapshots and undo ----
  DocumentSnapshot capture_snapshot(ui::App& app);
  void flush_block_editor(const BlockEditorHandle& editor, ui::App& app);
  void collect_block_data(const BlockEditorHandle& editor, std::vector<nd::BlockData>& out, ui::App& app);
  // Flushes and reads every block editor; the window's copy of the blocks
  // becomes the result.
  const std::vector<nd::BlockData>& collect_block_contents(ui::App& app);
  // The blocks as the editors hold them, read from the editors only when
  // they may differ from the window's list: in Source the editors are hidden
  // and change only by the window (every change moves the content revision),
  // so a list read since the last change, or kept in step with the Source
  // editor's edits, is as they are.
  const std::vector<nd::BlockData>& blocks_as_held(ui::App& app);
  // The blocks as the editors hold them, for the window's own edits: while
  // the list is read (blocks_read_at_), only the editors that told of a
  // change since are read again; otherwise every editor is.
  const std::vector<nd::BlockData>& blocks_as_edited(ui::App& app);
  // For an edit that changed blocks [first, end) alone, after the window's
  // list took its other changes: those editors are read into the list (a
  // list of another length than the editors' is read whole).
  void read_block_editors(std::size_t first, std::size_t end, ui::App& app);
  // Block editor `index` may hold what the window's list does not yet.
  void note_editor_unread(std::size_t index);
  void record_undo_step(ui::App& app);
  void record_undo_step_from_blocks(std::span<const nd::BlockData> blocks);
  void commit_blocks_to_history(std::span<const nd::BlockData> blocks);
  void refresh_history_baseline(ui::App& app);
  // The cached source's text becomes the saved baseline, shared with it; the
  // history and the source's pieces move onto that text, so that the texts
  // they held before (the one opened, the pieces typed since) go.
  void share_source_as_saved();
  // `copy`, a buffer holding `written` (the cached source's pieces as they
  // stood at stamp `stamp`, written out away from the window), becomes the
  // saved baseline; the history and the source's pieces move onto it, and
  // the source's own buffer stays its own.
  void rest_saved_on(const SharedText& written, std::uint64_t stamp, std::shared_ptr<const std::string> copy);
  void reset_history(ui::App& app);
  void set_history_current_from_blocks(std::span<const nd::BlockData> blocks);
  void undo(ui::Window& window, ui::Context<EditorApp>& cx);
  void redo(ui::Window& window, ui::Context<EditorApp>& cx);
  void restore_snapshot(DocumentSnapshot snapshot, ui::Window& window, ui::Context<EditorApp>& cx);
  // Puts the snapshot's blocks in the list and its editors where they
  // differ from the list's (its count of blocks that of the editors): the
  // blocks replaced (the items after them that took another number alone
  // as an edit of their own), none when none changed.
  std::vector<BlockEdit> restore_changed_blocks(const SharedBlocks& blocks, ui::Context<EditorApp>& cx);
  static std::optional<std::size_t> input_rule_caret_hint(const nd::BlockData& current, const nd::BlockData& restored);
  // The review copy of the blocks is held only while changes are tracked
  // (each edited block is compared with it; switching tracking on takes it
  // anew): the window's blocks then, nothing otherwise.
  void take_review_copy();
  // The same after an edit that replaced blocks [first, first + old_count)
  // of the list the copy holds by `edit.new_count` blocks: those come or go
  // in the copy, the rest stay.
  void take_review_copy(const BlockEdit& edit);
  // Commits the editors' pending edits, then takes the review copy.
  void resnapshot_review_blocks(ui::App& app);

  // ---- Block editor events ----
  void handle_block_editor_event(const BlockEditorHandle& emitter, const block_editor::BlockEditorEvent& event,
                                 ui::Window& window, ui::Context<EditorApp>& cx);
  void reveal_block(std::size_t index, ui::Window& window, ui::Context<EditorApp>& cx);
  void reveal_block_for_caret(std::size_t index, ui::Window& window, ui::Context<EditorApp>& cx);
  std::pair<std::string, std::vector<nd::StyleRange>> split_block_text(const BlockEditorHandle& editor,
                                                                       std::size_t offset, ui::App& app);
  void place_caret_at_block_edge(const BlockEditorHandle& editor, bool at_end, ui::App& app);
  void focus_block(std::size_t index, ui::Window& window, ui::Context<EditorApp>& cx);
  void focus_block_at(std::size_t index, std::size_t offset, ui::Window& window, ui::Context<EditorApp>& cx);
  void insert_paragraph_after(std::size_t index, std::string_view status, ui::Window& window,
                              ui::Context<EditorApp>& cx);
  // `block` goes in at `index` (cut to the list) with an editor of its own,
  // which becomes the focused block; the source takes it as a splice of that
  // stretch alone and the undo step holds the state before. The new editor,
  // or none when the splice was refused (the status shows `unsafe` and the
  // reason, and nothing changed).
  std::optional<BlockEditorHandle> insert_block_at(std::size_t index, nd::BlockData block, std::string_view unsafe,
                                                   ui::Context<EditorApp>& cx);
  // Blocks first..first+old_count of the window's list give way to `with`,
  // which the source takes as a splice of that stretch alone; the undo step
  // holds the state before. Returns the blocks replaced, or nothing when the
  // splice was refused: the status shows `unsafe` and the reason, and the
  // list, the source and the history stay as they were.
  std::optional<std::vector<nd::BlockData>> replace_block_stretch(std::size_t first, std::size_t old_count,
                                                                  std::vector<nd::BlockData> with,
                                                                  std::string_view unsafe, ui::Context<EditorApp>& cx);
  // False when the edit was refused (the status says why).
  bool apply_block_range_edit(const BlockRangeEdit& edit, ui::Window& window, ui::Context<EditorApp>& cx);
  bool copy_selection_to_clipboard(std::pair<std::size_t, std::size_t> from, std::pair<std::size_t, std::size_t> to,
                                   ui::App& app);
  // Review bookkeeping of an edit, by the review rules (review/tracking.h),
  // called once the window's blocks are as the edit left them; the front
  // matter of the cached source follows the lists.
  // Block `index` now holds `block`: its first edit is recorded while
  // changes are tracked.
  void track_edited_blocks(std::size_t index, const nd::BlockData& block, ui::Context<EditorApp>& cx);
  // A block was inserted at `index`: the later indices move up and the
  // insertion is recorded while changes are tracked.
  // True when the review lists changed.
  bool track_inserted_block(std::size_t index, const nd::BlockData& block, ui::Context<EditorApp>& cx);

  // ---- Window actions ----
  void focus_on_next_frame(ui::FocusHandle handle, ui::Window& window, ui::Context<EditorApp>& cx);
  void reveal_block_on_next_frame(std::size_t index, ui::Window& window, ui::Context<EditorApp>& cx);
  void handle_overlay_keys(const ui::KeyDownEvent& event, ui::Window& window, ui::Context<EditorApp>& cx);
  void handle_reading_focus_keys(const ui::KeyDownEvent& event, ui::Window& window, ui::Context<EditorApp>& cx);

  // ---- Pages pagination (pages_layout.cpp) ----
  // The pages of the Pages view, cached while the layout revision, paper and
  // margins stay the same. `whole` measures every block first; otherwise
  // the blocks that do not fit the first frame's budget stand with
  // estimated heights and are measured a slice at a time between frames
  // (those the view shows first), the pages filled again once none is left
  // or the view's own blocks were measured: `pages_generation` counts the
  // layouts made so.
  PageLayout paginate_pages(ui::Window& window, ui::Context<EditorApp>& cx, bool whole = true);
  // Measures the blocks standing with estimates a slice at a time between
  // frames (one run at a time); a slice returns whether any is left.
  void measure_pages_between_frames(ui::Context<EditorApp>& cx);
  bool measure_pages_slice(ui::Context<EditorApp>& cx);
  // Outside Pages: the tables that find a measurement by a block's
  // fingerprint go, one entry a distinct block. Every block keeps its own
  // measurement, so showing pages again gives the same pages at once; a
  // block changed meanwhile is measured again.
  void let_go_of_page_lookups();
  // The page text box (width, height) of the paper, margins and paragraph
  // spacing; each at least 1.
  std::pair<float, float> page_content_size() const;
  std::size_t page_word_count(const Page& page, ui::App& app) const;
  render_page_sheet::PaperSize page_paper() const;
  render_page_sheet::PageMargins page_margins() const;

  // ---- Block positions and scrolling (block_positions.cpp) ----
  // More than 256 blocks or a table of more than 256 cells, outside Source.
  bool is_large_document() const;
  // The scroll container that shows the blocks: the Source preview's in
  // Source mode with the preview shown, else the canvas's.
  const ui::ScrollHandle& block_scroll_handle() const;
  // Keeps a block in view after a keyboard move (small documents scroll only
  // down to it; the list of a large document scrolls either way); nothing
  // for the block that the typewriter scroll is placing.
  void scroll_block_into_view(std::size_t index, ui::Window& window, ui::Context<EditorApp>& cx);
  // The visible block under a point (edges inclusive), else the nearest one
  // vertically (the earlier on a tie).
  std::optional<std::size_t> drag_target_block(ui::Point point, ui::App& app) const;
  // A pointer move of a selection drag: the head goes to the block under the
  // point, and the view scrolls 28 px within 36 px of its top or bottom.
  void extend_drag_selection(float x, float y, ui::Window& window, ui::Context<EditorApp>& cx);

  // The blocks as the block editors show them (kept in step by their events).
  const std::vector<nd::BlockData>& blocks() const { return blocks_.all(); }
  // The items of an ordered list after a stretch read again, blocks
  // from..on.end, number on as the parse has them (the count of the list's
  // items changed before them): the window's list and their editors take
  // the new numbers, nothing else.
  void number_items_on(std::size_t from, const DocumentSource::BlockStretch::NumberedOn& on, ui::App& app);

 private:
  // Reads one block editor into the window's copy of the blocks.
  void refresh_block(std::size_t index, ui::App& app);
  // Block editor `index` shows `type` (its text and styles as they are): an
  // item numbered or indented anew in the window's list.
  void show_block_type(std::size_t index, const nd::BlockType& type, ui::App& app);
  // The numbered items after block i in its list count on from block i's
  // number, as the source will read them; answers how many blocks after i
  // the renumbering reached (none when every number was right).
  std::size_t count_on_list_after(std::size_t i, ui::App& app);
  // The same for the items of list level `level` after block i, counted on
  // from `next`.
  std::size_t count_on_list_from(std::size_t i, std::uint64_t level, std::uint64_t next, ui::App& app);
  // The numbered items whose first blocks are `items` (in order, after
  // block i) counted on from `next`, up to the first whose number is right
  // already; answers how many blocks after i that reached. An item whose
  // first block is no item's (code, a quote or a heading opens it) takes
  // its number where no block shows it.
  std::size_t count_on_items(std::size_t i, std::span<const std::size_t> items, std::uint64_t next, ui::App& app);
  // The first blocks of the items after the numbered item that the
  // source's block k opens, in that item's list, as the kept parse holds
  // them (past the further blocks of the items between), each `shift`
  // places on; nothing when block k opens no numbered item there.
  // `after_item`: only when an item of the list comes before it. From the
  // item that holds block `from` on when it is given (`passed`: how many
  // items of the list come before that one).
  std::optional<std::vector<std::size_t>> later_items_in_list(std::size_t k, std::ptrdiff_t shift, bool after_item,
                                                              std::size_t from = 0, std::size_t* passed = nullptr);
  // The items nested in `removed`, an item just joined to block `joined`
  // before it (they follow it), one level out where they would stand two
  // below it, and the numbered items they then head counted on; answers how
  // many blocks after `joined` that reached.
  std::size_t lift_items_joined_under(std::size_t joined, const nd::BlockType& removed, ui::App& app);
  DocumentSnapshot snapshot_from_blocks(std::span<const nd::BlockData> blocks);
  void set_blocks(std::vector<nd::BlockData> blocks);
  // Gives every block editor `numbers`; the editors in [fresh.first,
  // fresh.second) were just built showing `fresh_shows`.
  void give_footnote_numbers(const block_editor::SharedFootnoteNumbers& numbers, ui::App& app,
                             std::pair<std::size_t, std::size_t> fresh,
                             const block_editor::SharedFootnoteNumbers& fresh_shows = {});
  // The edit of block events after the variant's own work: the splice of the
  // blocks into the source, or the reload when it is refused.
  // Writes a diagram's new source from its source panel as the body of
  // block i's fence in the cached source; when the fence cannot take it,
  // gives the block back what the fence holds and answers false.
  bool patch_mermaid_fence(std::size_t i, std::string_view text, const BlockEditorHandle& editor, ui::App& app);
  // `stretch`, when given, says which blocks of the window's list took the
  // place of which of the source's (see DocumentSource::splice_stretch).
  struct BlockStretchEdit {
    std::size_t first = 0, old_count = 0, new_count = 0;
    // Blocks at the stretch's end that took another number alone: to the
    // caches kept per block they changed in place.
    std::size_t renumbered = 0;
  };
  bool finish_block_edit(std::optional<SharedText> source_before, std::optional<std::size_t> changed,
                         ui::Context<EditorApp>& cx, std::optional<BlockStretchEdit> stretch = std::nullopt);
  // Typing in the cells of one row of table block `index`: only that row's
  // source line is rewritten and the table is brought up to date in place
  // (0 when not taken: the edit goes through the splice of the whole block;
  // 1 taken, the source unchanged; 2 taken, the source changed).
  int splice_typed_table_row(std::size_t index, ui::App& app);
  // The same for rows of table block `index` added, removed or moved by its
  // last operation: only those lines of the source change.
  int splice_table_row_moves(std::size_t index, ui::App& app);
  ui::AnyElement render_blocks(ui::Window& window, ui::Context<EditorApp>& cx);
  ui::Div attach_actions(ui::Div root, ui::Context<EditorApp>& cx);

  // Snapshots view its blocks until it changes them.
  BlockList blocks_;
  // The content revision at which the window's list was last read from the
  // block editors (or kept as they hold it since).
  std::optional<std::uint64_t> blocks_read_at_;
  // The editors that told of a change since the list was last read (a few:
  // more drop the read mark).
  std::vector<std::size_t> unread_editors_;
  // How many times the list was read from the editors.
  std::uint64_t editor_reads_ = 0;
  std::uint64_t block_editors_read_ = 0;
  // Source typing: whether a change can be one block read again (the list
  // holding `lacked` empty paragraphs besides the source's blocks), and
  // taking block `i` so read.
  bool source_edit_in_one_block(std::size_t lacked = 0);
  void take_reread_block(std::size_t i, ui::Context<EditorApp>& cx);
  // The same for blocks that came or went: the window's list and editors
  // take the parse's blocks of the stretch in place of theirs.
  void take_reread_stretch(const DocumentSource::BlockStretch& stretch, ui::Context<EditorApp>& cx);
  // Blocks first..old_end of the window's list and their editors give way
  // to `fresh`, in place.
  void replace_list_stretch(std::size_t first, std::size_t old_end, std::vector<nd::BlockData> fresh,
                            ui::Context<EditorApp>& cx);
  // The places of the empty paragraphs the window's list holds besides the
  // source's blocks, which a Source edit, reading the source, leaves out:
  // when no review entry counts the blocks, they go before the edit is
  // taken, so that it reads its own blocks again only (none: not such a
  // list, or the review counts the blocks).
  std::vector<std::size_t> empty_paragraphs_source_lacks() const;
  void drop_empty_paragraphs(std::span<const std::size_t> places, ui::Context<EditorApp>& cx);
  // The edits named since the revisions `*_from`, in order, with the
  // revisions each of them reached.
  struct EditedBlocks {
    std::uint64_t content_from = 0, layout_from = 0;
    std::vector<BlockEdit> edits;
    std::vector<std::uint64_t> content_to, layout_to;
  };
  std::optional<EditedBlocks> edited_blocks_;
  // The revisions before the first invalidate_caches of edit generation
  // `generation`, whether an edit of it was named since, and whether it
  // changed nothing yet but waits for the structural edit it began for.
  struct EditBegan {
    std::uint64_t generation = 0, content = 0, layout = 0;
    bool named = false, awaits_structural_edit = false;
  };
  // A structural edit is a generation of its own, so that the caches are
  // told of the blocks it replaced; one that a block event began for it
  // goes on in the event's.
  void begin_structural_edit();
  std::optional<EditBegan> edit_began_;
  std::uint64_t whole_document_loads_ = 0;
  void note_edit(BlockEdit edit, std::uint64_t content_since, std::uint64_t layout_since);
  // Every block editor was built by the last load with the document's folder
  // (taken by the next reattach_block_editors).
  bool block_editors_fresh_ = false;
  // The block editors as the rows of the window's own list read them: the
  // list's row builder outlives a render, so it reaches the window's list
  // through this box, which each render points at `block_editors`.
  std::shared_ptr<const std::vector<BlockEditorHandle>*> rows_ =
      std::make_shared<const std::vector<BlockEditorHandle>*>(nullptr);
  std::optional<ui::ListState> list_state_;
};

}  // namespace nuv::editor_app
