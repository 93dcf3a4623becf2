// Review in the main window: the review panel (comments and tracked changes)
// in the inspector column, the operations behind its buttons, and local
// feedback on plain Markdown documents with its dialog.
//
// Contract:
// - Comments and tracked changes live in the window's ReviewState (the
//   front-matter lists that saving writes); every operation here reads them,
//   runs the review rules of the review library over the window, and writes
//   them back. Accepting, rejecting, adding, editing and resolving are one
//   undo step each; "all" variants are one undo step for the whole batch.
// - A reject edits the Markdown source only at the restored block's range;
//   an accept touches only the front matter. Every other byte stays.
// - Local feedback never changes the document, its source, its history or
//   its dirty state; it reads and writes only the per-user feedback store,
//   and a store that cannot be read is refused with a message and left as
//   it is.
// - Panels are rebuilt from the window's state on every render and keep no
//   state of their own. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor_app/editor_app.h"
#include "local_review/local_review.h"
#include "platform/ui/ui.h"
#include "review/changes.h"
#include "review/review_state.h"
#include "theme/palette.h"

namespace nuv::editor_app_review {

namespace ui = platform::ui;
using editor_app::EditorApp;
using Ctx = ui::Context<EditorApp>;

// ---- Texts ----------------------------------------------------------------

inline constexpr std::string_view kLocalCommentsLabel = "Local comments";
inline constexpr std::string_view kOpenPlainMarkdown = "Open an ordinary Markdown file to use local feedback";
inline constexpr std::string_view kLocalFeedbackPrefix = "Local feedback: ";
inline constexpr std::string_view kFeedbackNotSaved = "Feedback not saved: ";
inline constexpr std::string_view kNameAndCommentLimits = "Reviewer name and comment are required (up to 64 KiB)";
inline constexpr std::string_view kCommentRemoved = "This comment was removed; reload Review";
inline constexpr std::string_view kSelectNewPassage = "Select the new passage in the document, then attach the comment.";
inline constexpr std::string_view kFeedbackChangedWhileOpen =
    "Feedback changed while the dialog was open. Choose Save feedback again.";
inline constexpr std::string_view kCommentSavedLocally = "Comment saved locally; Markdown unchanged";
inline constexpr std::string_view kCommentAttached = "Comment attached to the selected passage";
inline constexpr std::string_view kFeedbackCopied = "Feedback copied";
inline constexpr std::string_view kFeedbackSaved = "Feedback saved; Markdown unchanged";
inline constexpr std::string_view kDocumentHasNoFilename = "Document has no filename";
inline constexpr std::string_view kChangesSelected = "Tracked changes selected \u2014 page cards are controlled separately";
inline constexpr std::string_view kCommentsSelected = "Comments selected";
inline constexpr std::string_view kAllChangesAccepted = "All changes accepted";
inline constexpr std::string_view kAllChangesRejected = review::kAllChangesRejected;
inline constexpr std::size_t kMaxReviewerNameBytes = 256;
inline constexpr std::size_t kMaxCommentBytes = 65536;
inline constexpr std::size_t kQuotePreviewChars = 240;

// ---- State ----------------------------------------------------------------

// The window's local feedback: the open document's remarks as last loaded
// from or stored into the store, where each starts now, and the form.
struct LocalFeedbackState {
  std::optional<std::uint64_t> synced_revision;
  std::vector<local_review::Remark> remarks;
  std::vector<std::optional<std::size_t>> resolved_blocks;
  std::optional<std::string> path;
  std::optional<std::string> editing_remark_id;
  std::optional<std::string> last_error;
  std::optional<local_review::Remark> draft_remark;
  bool dialog_open = false;
};

// The review state of one window that the window core does not hold.
struct ReviewWindowState {
  review::ReviewPanelMode panel_mode = review::ReviewPanelMode::Comments;
  std::optional<std::size_t> comment_target_block;
  std::optional<std::size_t> editing_comment;
  LocalFeedbackState local;
  // The local feedback overlay's own focus: a press on the dialog outside a
  // field keeps Escape reaching the overlay.
  std::optional<ui::FocusHandle> overlay_focus;
};
ReviewWindowState& review_window_state(ui::App& app, ui::WindowId window);
// After a document replaced the window's review data: the comment form
// follows the review rule's fields.
void take_loaded_review_fields(EditorApp& e, const review::ReviewFields& fields, ui::App& app);

// ---- Rich review ------------------------------------------------------------

bool is_rich_document(const EditorApp& e, ui::App& app);
void toggle_change_tracking(EditorApp& e, ui::Window& window, Ctx& cx);
void accept_tracked_change(EditorApp& e, std::size_t index, ui::Window& window, Ctx& cx);
void reject_tracked_change(EditorApp& e, std::size_t index, ui::Window& window, Ctx& cx);
// Every pending change at once, as one undo step.
void accept_all_tracked_changes(EditorApp& e, ui::Window& window, Ctx& cx);
void reject_all_tracked_changes(EditorApp& e, ui::Window& window, Ctx& cx);
void submit_review_comment(EditorApp& e, ui::Window& window, Ctx& cx);
void edit_review_comment(EditorApp& e, std::size_t index, ui::Window& window, Ctx& cx);
void resolve_review_comment(EditorApp& e, std::size_t index, ui::Window& window, Ctx& cx);
void cancel_comment_edit(EditorApp& e, ui::Window& window, Ctx& cx);
void set_review_panel_mode(EditorApp& e, review::ReviewPanelMode mode, ui::Window& window, Ctx& cx);
// "Block N · label" of the window's block, or "Missing block".
std::string review_block_label(EditorApp& e, std::size_t index, ui::App& app);

// ---- Local feedback -----------------------------------------------------------

bool uses_local_feedback(const EditorApp& e, ui::App& app);
void sync_local_feedback(EditorApp& e, ui::Window& window, Ctx& cx);
void reload_local_feedback(EditorApp& e, Ctx& cx);
void save_local_comment(EditorApp& e, ui::Window& window, Ctx& cx);
void edit_local_remark(EditorApp& e, const std::string& id, ui::Window& window, Ctx& cx);
void attach_local_remark(EditorApp& e, const std::string& id, ui::Window& window, Ctx& cx);
void resolve_local_remark(EditorApp& e, const std::string& id, ui::Window& window, Ctx& cx);
void cancel_local_edit(EditorApp& e, Ctx& cx);
void copy_local_feedback(EditorApp& e, ui::Window& window, Ctx& cx);
void save_local_feedback_file(EditorApp& e, ui::Window& window, Ctx& cx);
// Stores a new remark list; false (with the status set) when the store refused.
bool store_local_remarks(EditorApp& e, std::vector<local_review::Remark> remarks, Ctx& cx);
// Opens the local feedback dialog (or says why not).
void open_local_feedback(EditorApp& e, ui::Window& window, Ctx& cx);
void close_local_feedback_dialog(EditorApp& e, ui::Window& window, Ctx& cx);
void go_to_passage(EditorApp& e, std::size_t block, ui::Window& window, Ctx& cx);
// The selected passages in document order (see the window's selection rules).
std::vector<local_review::PassageRange> ordered_selection_range(EditorApp& e, ui::Window& window, ui::App& app);

// ---- Panels -------------------------------------------------------------------

ui::AnyElement render_review_panel(EditorApp& e, ui::Window& window, Ctx& cx, const theme::InterfacePalette& p);
ui::AnyElement render_comment_panel(EditorApp& e, ui::Window& window, Ctx& cx, const theme::InterfacePalette& p);
std::optional<ui::AnyElement> render_local_feedback_dialog(EditorApp& e, ui::Window& window, Ctx& cx,
                                                           const theme::InterfacePalette& p);

// Installs the review panel beside the canvas, the local feedback dialog
// and the open-local-feedback command into the window hooks.
void install_review(ui::App& app);

}  // namespace nuv::editor_app_review
