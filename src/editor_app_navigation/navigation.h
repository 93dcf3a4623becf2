// Reading and navigation in the main window: following links (headings of
// the open document, other Markdown documents, files and addresses for the
// system's handler), the back and forward history, the reading positions
// remembered per document, footnote round trips and the review display
// switches.
//
// Contract:
// - Following a link, jumping to a heading and going back or forward never
//   change the document; a navigation that is cancelled (the unsaved-changes
//   prompt, the path-access gate) or fails to load leaves both history
//   stacks unchanged.
// - Web and mail addresses open at once; other schemes and other local files
//   go to the system's handler only after the user confirmed; nothing runs
//   through a shell.
// - Reading positions are a cache: the store is written atomically and at
//   most once a second; a damaged store is ignored (and replaced by the next
//   write) with one message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "editor_app/editor_app.h"
#include "editor_app_navigation/history.h"
#include "editor_app_navigation/reading_positions.h"
#include "nuv_editor/reading_anchor.h"
#include "nuv_editor/source_editor.h"

namespace nuv::editor_app_navigation {

namespace ui = platform::ui;
using editor_app::EditorApp;
using Ctx = ui::Context<EditorApp>;

// ---- Texts ----
inline constexpr std::string_view kFollowLinkQuestion = "Save changes before following this link?";
inline constexpr std::string_view kMissingLinkedDocument = "Missing linked document: ";
inline constexpr std::string_view kHeadingNotFound = "Heading not found in this document";
inline constexpr std::string_view kFootnoteUnavailable = "This footnote definition is unavailable.";
inline constexpr std::string_view kFootnoteOpened =
    "Opened footnote definition. Click it or press Enter to return to the reference.";
inline constexpr std::string_view kReturnedToReference = "Returned to footnote reference.";
inline constexpr std::string_view kReturnedToFirstReference = "Returned to the first footnote reference.";
inline constexpr std::string_view kFootnoteWithoutReference = "This footnote has no reference in the current document.";
inline constexpr std::string_view kNoComments = "No comments in this document";
inline constexpr std::string_view kHidingComments = "Hiding comments";
inline constexpr std::string_view kNoTrackedChanges = "No tracked changes in this document";
inline constexpr std::string_view kHidingTrackedChanges = "Hiding tracked changes";
inline constexpr std::string_view kEditingDocumentSource = "Editing document source";
inline constexpr std::string_view kSnapshotLinkRefused = "This repository link cannot be opened here. Use Open original.";
inline constexpr std::string_view kSaveLocalCopyFirst = "Save a local copy before editing this repository snapshot.";
inline constexpr std::string_view kPositionsDamaged =
    "Saved reading positions could not be read and are ignored; they start afresh: ";

// ---- Window state ----

// Where the way back from a footnote definition goes.
struct FootnoteReturn {
  bool active = false;
  std::size_t definition_block = 0;
  std::size_t reference_block = 0;
  std::size_t reference_offset = 0;
};

struct PendingScroll {
  std::size_t block = 0;
  std::size_t offset = 0;
};

struct NavigationState {
  NavigationHistory history;
  // A reading position waiting to be shown, and the block row it waits for.
  std::optional<reading_anchor::StoredAnchor> pending_anchor;
  std::optional<PendingScroll> pending_scroll;
  // The window's reveal count when that place was taken: a block brought
  // into view since then (Ctrl+Home, a find, the outline) is where the
  // reader went, and the place is dropped.
  std::uint64_t reveals_at_pending = 0;
  // The block the last restore chose (cleared when the view moves by history).
  std::optional<std::size_t> last_focused_block;
  // A link to another document waiting for its load: the target and request.
  std::optional<std::pair<std::string, NavigationRequest>> pending_navigation;
  FootnoteReturn footnote_return;
  std::uint64_t navigation_generation = 0;
  bool remember_loop_started = false;
  bool source_subscribed = false;
  // What the view looked like when the remembering last captured it; an
  // unchanged view is not captured again.
  std::optional<std::tuple<std::uint64_t, std::uint64_t, float, std::uint8_t, std::size_t, std::size_t, float>>
      remembered_view;
  // The view at the last look of the remembering, captured when it is still
  // the same at the next look.
  std::optional<std::tuple<std::uint64_t, std::uint64_t, float, std::uint8_t, std::size_t, std::size_t, float>>
      moving_view;
  // The parse of the Source editor's text, for the text revision it was made at.
  std::optional<std::pair<std::uint64_t, std::shared_ptr<const nuv_document::ParsedDocument>>> source_parse;
};

NavigationState& navigation_state(ui::App& app, ui::WindowId window);

// ---- Links ----

// The only entry for activated links.
void follow_link(EditorApp& e, std::string_view target, ui::Window& window, Ctx& cx);
// Jumps to the heading whose anchor slug is `anchor` (percent escapes
// decoded; empty: the top of the document) through the contents command, and
// brings it into view. False with "Heading not found in this document" when
// none has it.
bool go_to_heading(EditorApp& e, std::string_view anchor, ui::Window& window, Ctx& cx);
// The same jump recorded in the back/forward history.
bool go_to_heading_with_history(EditorApp& e, std::string_view anchor, ui::Window& window, Ctx& cx);
// Opens a local Markdown document (after the unsaved-changes prompt) and
// completes `request` once it is shown; a link to the open document itself
// completes in place.
void follow_link_with_prompt(EditorApp& e, std::string path, NavigationRequest request, ui::Window& window, Ctx& cx);

// ---- Repository snapshots ----

// What the repository documents module offers navigation (installed by it;
// without it repository links are not recognised and the history holds
// local documents only).
struct RepositoryNavigation {
  // The snapshot the window shows, as a place of the history.
  std::function<std::optional<RepositoryPlace>(const EditorApp&, ui::App&)> shown_place;
  // Takes a repository link (the Open-link dialog shows it and its load
  // starts); false when the target is no repository link.
  std::function<bool(EditorApp&, std::string_view target, ui::Window&, Ctx&)> follow_repository_link;
  // Shows a snapshot of the history again (its stored text parsed anew, no
  // network) and completes `request` once it is shown.
  std::function<void(EditorApp&, RepositoryPlace, NavigationRequest, ui::Window&, Ctx&)> reload_place;
  // Drops a running repository load (its result is never installed).
  std::function<void(EditorApp&, Ctx&)> cancel_load;
};
void set_repository_navigation(ui::App& app, RepositoryNavigation service);

// ---- History ----

void navigate_back(EditorApp& e, ui::Window& window, Ctx& cx);
void navigate_forward(EditorApp& e, ui::Window& window, Ctx& cx);
// The last step of every navigation: moves the history entries, sets where
// the target is shown and settles focus.
void complete_navigation(EditorApp& e, const NavigationRequest& request, ui::Window& window, Ctx& cx);
// The place the window shows, as a history entry; none for an untitled document.
std::optional<HistoryEntry> current_history_entry(EditorApp& e, ui::Window& window, Ctx& cx);

// ---- Reading positions ----

// The anchor of the block at the top of the view (Source: of the first
// visible line); none for an empty document.
std::optional<reading_anchor::StoredAnchor> capture_anchor(EditorApp& e, ui::Window& window, ui::App& app);
// Captures, records under the document's path and keeps it as the position
// to restore after the next layout; nothing while a restore is under way.
void remember_reading_position(EditorApp& e, ui::Window& window, Ctx& cx);
// Shows the pending anchor: Source scrolls its editor to the block's line,
// Pages and Flow scroll the block's row to the top once it is laid out.
void restore_anchor(EditorApp& e, ui::Window& window, Ctx& cx);
// Starts the window's once-a-second remembering (once per window): while no
// restore is under way and the document has a path, the place at the top of
// the view is recorded in the store.
void start_remember_loop(EditorApp& e, Ctx& cx);
// Re-keys stored positions after a document or its folder moved.
void move_reading_positions(ui::App& app, const std::string& old_path, const std::string& new_path);
// Records a place of the document at `path` in the shared store (written
// within a second).
void record_reading_position(ui::App& app, const std::string& path, const reading_anchor::StoredAnchor& anchor);
// Writes the store now when it has unwritten changes (tests, quitting).
void flush_reading_positions(ui::App& app);
// The shared store of the process (loaded on first use).
const PositionMap& reading_positions(ui::App& app);

// ---- Footnotes ----

void open_footnote_definition(EditorApp& e, std::string_view label, ui::Window& window, Ctx& cx);
void return_to_footnote_reference(EditorApp& e, std::size_t definition_block, ui::Window& window, Ctx& cx);

// ---- Source editor ----

// The Source editor's events: a keystroke it refused while the document is
// locked flashes the read-only notice; a changed text passes the edit gate
// ("Editing document source") and replaces the document with an undo step,
// or puts the editor back into read-only when refused.
void handle_source_editor_edit(EditorApp& e, const source_editor::MarkupEditorEvent& event, ui::Window& window,
                               Ctx& cx);
// Subscribes the window to its Source editor (once per window).
void subscribe_source_editor(EditorApp& e, Ctx& cx);

// ---- Review display ----

void toggle_comment_visibility(EditorApp& e, Ctx& cx);
void toggle_tracked_change_visibility(EditorApp& e, Ctx& cx);

// ---- Installation ----

// Installs link and footnote handling, back and forward, the reading
// position restore after a load and the once-a-second remembering into the
// window hooks. Install after the document life cycle.
void install_navigation(ui::App& app);

}  // namespace nuv::editor_app_navigation
