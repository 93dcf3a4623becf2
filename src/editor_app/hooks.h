// What the main window calls in subsystems that live outside its core: the
// document files and their prompts, export and print, the page views, the
// settings and help windows and the other panels. Each subsystem installs
// its entry points as an application-wide EditorAppHooks value; the window
// calls an entry only when it is installed and does nothing otherwise (the
// command is then simply not available yet).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "block_editor/events.h"
#include "nuv_document/block.h"
#include "platform/ui/ui.h"
#include "review/review_state.h"

namespace nuv::editor_app {

class EditorApp;

struct EditorAppHooks {
  using Command = std::function<void(EditorApp&, platform::ui::Window&, platform::ui::Context<EditorApp>&)>;

  // Document files and recovery.
  Command new_document_with_prompt;
  Command show_open_dialog;
  std::function<void(EditorApp&, std::string path, bool first_load, bool second_load, platform::ui::Window&,
                     platform::ui::Context<EditorApp>&)>
      open_recent_document;
  std::function<void(EditorApp&, std::string path, platform::ui::Window&, platform::ui::Context<EditorApp>&)>
      open_path_with_prompt;
  std::function<void(EditorApp&, std::optional<std::string> startup_path, platform::ui::Window&,
                     platform::ui::Context<EditorApp>&)>
      open_startup_document;
  Command save_document;
  std::function<void(EditorApp&, bool rich, bool embedded, platform::ui::Window&, platform::ui::Context<EditorApp>&)>
      show_save_as_dialog;
  Command rename_document;
  // The save step of the unsaved-changes prompt: writes the document to
  // `target`; true when it was written and nothing is left unsaved (else
  // the status line says why).
  std::function<bool(EditorApp&, const std::string& target, platform::ui::Window&, platform::ui::Context<EditorApp>&)>
      save_before_leaving;
  // Whether leaving the document would lose something.
  std::function<bool(EditorApp&, platform::ui::App&)> has_unsaved_changes;
  // Recovery copies: refresh the window's copy, or remove it (false when the
  // removal failed; its message is then in the status line).
  Command update_recovery_copy;
  std::function<bool(EditorApp&, platform::ui::Window&, platform::ui::Context<EditorApp>&)> discard_recovery_copy;
  // Changes of the open file made by other programs: what the status bar
  // offers (the file differs from what the window loaded; a notice about it
  // is up; a clean merge of both versions is ready) and its actions.
  struct ExternalChangeOffer {
    bool disk_differs = false;
    bool notice = false;
    bool clean_merge = false;
  };
  std::function<ExternalChangeOffer(const EditorApp&, platform::ui::App&)> external_change_offer;
  // What a comparison found: the clean merge of the saved, the current and
  // the disk text (the document path and the three content fingerprints)
  // that "Apply clean merge" may apply, or none (any earlier one is dropped).
  struct CleanMergePlan {
    std::string document_path, base_fingerprint, local_fingerprint, other_fingerprint;
  };
  std::function<void(EditorApp&, platform::ui::App&, std::optional<CleanMergePlan>)> record_clean_merge;
  // Shows why a merge was not applied in the open version compare view.
  std::function<void(EditorApp&, platform::ui::App&, std::string)> show_version_compare_error;
  Command keep_local_version, load_disk_version, compare_versions, apply_version_merge;
  Command navigate_back;
  Command navigate_forward;
  // Records the place at the top of the view so that the next layout (after
  // a zoom, a font size or style change, or the lock) returns to it.
  Command remember_reading_position;
  // Reading and navigation: a block editor's request to follow a link, open
  // or leave a footnote, or show a picture in the viewer (block index, event);
  // and the step after a loaded document became the window's document.
  std::function<void(EditorApp&, std::size_t block, const block_editor::BlockEditorEvent&, platform::ui::Window&,
                     platform::ui::Context<EditorApp>&)>
      handle_reading_event;
  Command document_installed;
  // A loaded document replaced the window's review data: the review panel
  // takes the comment form's target and edit as the review rule left them.
  std::function<void(EditorApp&, const review::ReviewFields&, platform::ui::App&)> review_data_loaded;
  // Reading a document to open failed (its message is in the status line).
  Command document_load_failed;
  // Ends an open onboarding dialog without applying its choices; every step
  // that leaves the document calls it first.
  Command close_onboarding;
  // Before the window closes: an open onboarding dialog saves its choices,
  // or closes when it already shows an error. True when it is still open
  // (its settings could not be written) and the window therefore stays.
  std::function<bool(EditorApp&, platform::ui::Window&, platform::ui::Context<EditorApp>&)>
      settle_onboarding_before_close;
  // Blocks that Flow leaves out (the bodies of folded sections), in order;
  // none when nothing is folded.
  std::function<const std::vector<std::size_t>*(const EditorApp&, platform::ui::App&)> flow_hidden_blocks;
  // Flow folding of one block row: 0 not folded, 1 a folded code block (its
  // row is a placeholder), 2 the heading of a folded section; the row's
  // unfold button, and the reading actions a secondary press on a row opens.
  std::function<std::uint8_t(const EditorApp&, std::size_t block, platform::ui::App&)> flow_fold_mark;
  std::function<void(EditorApp&, std::size_t block, platform::ui::Window&, platform::ui::Context<EditorApp>&)>
      unfold_block;
  std::function<void(EditorApp&, std::size_t block, platform::ui::Window&, platform::ui::Context<EditorApp>&)>
      open_reading_actions_for_block;
  // A file or folder moved or was renamed (both paths as the file system
  // named them before and after): what is kept per document follows it.
  std::function<void(platform::ui::App&, const std::string& from, const std::string& to)> document_moved;
  Command import_office_document;
  // Before a save writes `text` to `target`: the images a Word import staged
  // are copied beside the target, and the text to write names them there.
  // `finish` is called once the write succeeded (true: the copies stay) or
  // failed (false: a folder the commit made goes again). None when the
  // window has no staged images; an error stops the save.
  struct StagedImagesCommit {
    std::string text;
    std::function<void(bool written)> finish;
  };
  std::function<std::expected<std::optional<StagedImagesCommit>, std::string>(
      const EditorApp&, platform::ui::App&, std::string_view text, const std::string& target)>
      commit_staged_images;
  // The Word file whose import the window shows, until the document is first
  // saved: save and open dialogs propose its name and folder.
  std::function<std::optional<std::string>(const EditorApp&, platform::ui::App&)> import_source_path;
  Command show_open_link_dialog;
  // The repository snapshot the window shows: its file's name (the last
  // path segment, empty when there is none) and the file's web address at
  // the link's reference; none for a local or new document.
  struct RepositorySource {
    std::string name;
    std::string url;
  };
  std::function<std::optional<RepositorySource>(const EditorApp&, platform::ui::App&)> repository_source;
  // A save made the snapshot a local document: the snapshot record goes.
  std::function<void(EditorApp&, platform::ui::App&)> end_repository_snapshot;
  // Export and print.
  Command export_pdf, export_rtf, export_docx, export_epub, export_html, export_package, start_print;
  // Editing commands of other subsystems.
  Command set_code_block;
  Command open_contents_dialog;
  Command open_find;
  std::function<void(EditorApp&, bool backward, platform::ui::Window&, platform::ui::Context<EditorApp>&)> find_next;
  Command zoom_in, zoom_out;
  Command toggle_focus_mode, exit_focus_mode;
  std::function<void(EditorApp&, bool unlock, platform::ui::Window&, platform::ui::Context<EditorApp>&)>
      request_edit_unlock;
  Command open_reading_actions, open_local_feedback, show_reviewed_changes;
  Command open_settings, open_onboarding, open_user_guide;
  // Selection across blocks: extends the window's selection by a unit
  // (0 grapheme, 1 line, 2 line boundary, 3 document) forward or backward;
  // true when it handled the action (the block editor does not see it then).
  std::function<bool(EditorApp&, std::uint8_t unit, bool forward, platform::ui::Window&,
                     platform::ui::Context<EditorApp>&)>
      extend_block_selection;
  // Onboarding: keyboard navigation of the onboarding dialog while it is open.
  std::function<void(EditorApp&, const platform::ui::KeyDownEvent&, platform::ui::Window&,
                     platform::ui::Context<EditorApp>&)>
      handle_onboarding_key;
  // Page views: the canvas that shows the blocks, when a view subsystem
  // draws them (the window shows its plain list of blocks otherwise).
  std::function<platform::ui::AnyElement(EditorApp&, platform::ui::Window&, platform::ui::Context<EditorApp>&)>
      render_document;
  // Pages fitted to the document area: sets the window's physical page
  // scale to the one its sheets are drawn at in the window as it is now;
  // true when that scale changed.
  std::function<bool(EditorApp&, platform::ui::Window&, platform::ui::App&)> fit_pages_to_area;
  // The row list of a large document (the page views own it): reveal a
  // block's row (true when the list took charge of it), whether the row is
  // laid out in view, the list's viewport, a vertical scroll of the list and
  // the block a running typewriter animation is placing.
  std::function<bool(EditorApp&, std::size_t block, platform::ui::App&)> ensure_block_laid_out;
  std::function<bool(const EditorApp&, std::size_t block, platform::ui::App&)> is_block_row_measured;
  std::function<std::optional<platform::ui::Bounds>(const EditorApp&, platform::ui::App&)> list_viewport;
  std::function<void(EditorApp&, float dy, platform::ui::App&)> scroll_list_by;
  std::function<std::optional<platform::ui::EntityId>(const EditorApp&, platform::ui::App&)> typewriter_target_block;
  // The list's logical scroll top (row index and offset into the row), none
  // while the window shows no row list; and a scroll to such a position.
  std::function<std::optional<std::pair<std::size_t, float>>(const EditorApp&, platform::ui::App&)>
      list_scroll_position;
  std::function<void(EditorApp&, std::size_t row, float offset, platform::ui::App&)> scroll_list_to_item;
  // The first block the Pages view shows (or is about to bring into view),
  // none while it shows no page rows: the pagination measures it first.
  std::function<std::optional<std::size_t>(const EditorApp&, platform::ui::App&)> first_shown_page_block;
  // Shows the window's selection across blocks in every block editor.
  std::function<void(EditorApp&, platform::ui::App&)> push_block_selection;
  // Block `index` takes its part of the window's selection before it is drawn.
  std::function<void(const EditorApp&, std::size_t index, platform::ui::App&)> show_selection_in_block;
  // The block editor events that select across blocks, copy, paste, type
  // over the selection and move to the document's ends, for the block at
  // `index`; true when the event was taken.
  std::function<bool(EditorApp&, std::size_t index, const block_editor::BlockEditorEvent&, platform::ui::Window&,
                     platform::ui::Context<EditorApp>&)>
      handle_selection_event;
  // Puts the blocks from..to (block index, byte offset) on the system
  // clipboard; true when something was written.
  std::function<bool(EditorApp&, std::pair<std::size_t, std::size_t> from, std::pair<std::size_t, std::size_t> to,
                     platform::ui::App&)>
      copy_blocks_to_clipboard;
  // Gives every paragraph of the window's selection across blocks one list
  // kind; false when there is no such selection (the focused block then
  // takes the command).
  std::function<bool(EditorApp&, const nuv_document::BlockType&, platform::ui::Context<EditorApp>&)>
      convert_selection_to_list;
  // Window chrome: the window around the document canvas (title bar and
  // menus, side bar, status bar); the window shows the bare canvas otherwise.
  std::function<platform::ui::AnyElement(EditorApp&, platform::ui::AnyElement canvas, platform::ui::Window&,
                                         platform::ui::Context<EditorApp>&)>
      render_frame;
  // Whether the right side panel is drawn beside the document in the
  // window's current view; the views leave its width free only then.
  std::function<bool(const EditorApp&, platform::ui::App&)> right_panel_shown;
  // Whether the program has the inspector panel at the window's right edge:
  // its tabs then show the review panel and the code language field, which
  // are not drawn beside the document.
  bool has_inspector = false;
  // The page ruler the page views put above the first page sheet.
  std::function<platform::ui::AnyElement(EditorApp&, platform::ui::Window&, platform::ui::Context<EditorApp>&)>
      render_page_ruler;
  // Help > About NUV.
  Command open_about;
  // A Mermaid block's export action: the block's index and the format (0 SVG, 1 PNG).
  std::function<void(EditorApp&, std::size_t block, std::uint8_t format, platform::ui::Window&,
                     platform::ui::Context<EditorApp>&)>
      export_diagram;
  // File panel: the search in open documents, its result rows and the list
  // of open files the side bar shows.
  Command search_open_documents;
  std::function<platform::ui::AnyElement(EditorApp&, platform::ui::Window&, platform::ui::Context<EditorApp>&)>
      render_search_results;
  std::function<platform::ui::AnyElement(EditorApp&, platform::ui::Window&, platform::ui::Context<EditorApp>&)>
      render_open_files;
  // Window commands: handlers of the root element added after the window's
  // own (formatting actions), the list indentation that a block asks for with
  // Tab and Shift+Tab, and the refresh of the generated contents region that
  // the save paths run before they take the document's text.
  std::function<platform::ui::Div(EditorApp&, platform::ui::Div, platform::ui::Context<EditorApp>&)>
      attach_root_actions;
  std::function<void(EditorApp&, std::size_t block, bool increase, platform::ui::Window&,
                     platform::ui::Context<EditorApp>&)>
      change_list_indentation;
  std::function<void(EditorApp&, platform::ui::Window*, platform::ui::Context<EditorApp>&)> refresh_contents_region;
  // A block's diagram menu chose the flowchart layout policy (true: adapt
  // wide diagrams to the page).
  std::function<void(EditorApp&, bool adapt_to_page, platform::ui::Context<EditorApp>&)> change_mermaid_layout_policy;
  // The toolbar below the title bar (editing or reading, as the lock says).
  std::function<platform::ui::AnyElement(EditorApp&, platform::ui::Window&, platform::ui::Context<EditorApp>&)>
      render_toolbar;
  // A banner directly below the toolbars (the repository source of a
  // snapshot), none when the window shows nothing there.
  std::function<std::optional<platform::ui::AnyElement>(EditorApp&, platform::ui::Window&,
                                                        platform::ui::Context<EditorApp>&)>
      render_toolbar_banner;
  // Insert commands of the editing toolbar: a 3 x 2 table, the insert link
  // and image dialogs, and the diagram gallery whose Done inserts a diagram.
  Command insert_table, begin_insert_link, begin_insert_image, open_diagram_gallery;
  // An image block's fallback card asked to replace its picture (block index).
  std::function<void(EditorApp&, std::size_t block, platform::ui::Window&, platform::ui::Context<EditorApp>&)>
      replace_image;
  // The diagram editor: its panel, shown in place of the document while it is
  // open (none otherwise); whether it keeps the document from being closed,
  // replaced or left (it then tells the user why); and a Mermaid block's
  // requests to edit its diagram, show its error in Source or open its Quick
  // Help (block index, event).
  std::function<std::optional<platform::ui::AnyElement>(EditorApp&, platform::ui::Window&,
                                                        platform::ui::Context<EditorApp>&)>
      render_diagram_editor;
  std::function<bool(EditorApp&, platform::ui::Context<EditorApp>&)> diagram_editor_blocks_leaving;
  // Closes the diagram editor without asking, dropping a draft (closing the window).
  std::function<void(EditorApp&, platform::ui::Context<EditorApp>&)> drop_diagram_editor;
  std::function<void(EditorApp&, std::size_t block, const block_editor::BlockEditorEvent&, platform::ui::Window&,
                     platform::ui::Context<EditorApp>&)>
      handle_diagram_event;
  // Image files dropped on the document: the first supported one goes in as
  // an image block after `after_block`.
  std::function<void(EditorApp&, std::size_t after_block, const std::vector<std::string>& paths,
                     platform::ui::Window&, platform::ui::Context<EditorApp>&)>
      insert_dropped_images;
};

// Keeps the place at the top of the window's view across the next layout,
// when reading positions are installed.
void remember_reading_position(EditorApp& e, platform::ui::Context<EditorApp>& cx);

}  // namespace nuv::editor_app
