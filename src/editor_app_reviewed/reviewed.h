// The reviewed changes view of the main window: what changed, section by
// section, since the document was last marked reviewed, with the old and new
// text of one change side by side, and the commands that mark the current
// version reviewed or forget the baseline. It is drawn as a modal overlay.
//
// Contract:
// - The view never changes the document. It stores or compares only the
//   text the document would be saved with at the moment it was opened.
// - Loading and comparing run on background tasks. A result is applied only
//   while the view still holds the request token it was started with and
//   the document has not changed since (path, document generation, text);
//   otherwise it is dropped or ends in a "Document changed" message.
// - The view is state of the window (one per window); the overlay is
//   rebuilt from it on every render and keeps nothing else. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor_app/editor_app.h"
#include "nuv_editor/document_versions.h"
#include "platform/ui/ui.h"
#include "reviewed_version/reviewed_version.h"
#include "theme/palette.h"

namespace version_compare {

// One numbered card of a section comparison: a title and a preview body.
struct CompareSection {
  std::string title;
  std::string body;
  bool highlighted = false;
  bool operator==(const CompareSection&) const = default;
};

inline constexpr std::size_t kSectionHunkLimit = 64;
inline constexpr std::size_t kPreviewCharLimit = 12000;

// The header card ("Diff: old → new" with both fingerprints), then one card
// per hunk of the line diff (at most 64, then a count of the rest), or "No
// changes" when the texts are equal.
std::vector<CompareSection> compare_sections(const document_versions::DocumentVersion& old_version,
                                             const document_versions::DocumentVersion& new_version);
// Appends one side of a hunk to `body`: each line after `prefix` and a
// space, at most 12,000 characters in all.
void append_preview_lines(std::string& body, std::string_view prefix, const std::vector<std::string>& lines);

// A card as the compare views draw it.
platform::ui::AnyElement render_section(std::size_t index, const CompareSection& section, float font_size,
                                        const theme::InterfacePalette& p);

}  // namespace version_compare

namespace nuv::editor_app_reviewed {

namespace ui = platform::ui;
using editor_app::EditorApp;
using Ctx = ui::Context<EditorApp>;
namespace rv = reviewed_version;

// ---- Texts ----------------------------------------------------------------

inline constexpr std::string_view kTitle = "Changes since reviewed";
inline constexpr std::string_view kSaveLocalMarkdown =
    "Save or open a local Markdown document to compare reviewed versions.";
inline constexpr std::string_view kTooLargeToCompare =
    "Reviewed versions support documents up to 16 MiB. Existing baselines are unchanged.";
inline constexpr std::string_view kChangedWhileLoading = "Document changed. Refresh to compare its current version.";
inline constexpr std::string_view kChangedBeforeStore =
    "Document changed. Refresh before changing the reviewed version.";
inline constexpr std::string_view kChangedBeforeDetail = "Document changed. Refresh before inspecting changes.";
inline constexpr std::string_view kFrozen =
    "Document changed. This comparison is frozen; refresh before changing the reviewed version.";
inline constexpr std::string_view kMarkingLabel = "Marking a version reviewed";
inline constexpr std::string_view kMarked = "Version marked reviewed. Document unchanged.";
inline constexpr std::string_view kForgotten = "Reviewed version forgotten. Document unchanged.";
inline constexpr std::string_view kConfirmMark =
    "Mark this entire current snapshot reviewed? It replaces the previous baseline. Markdown and tracked changes "
    "remain unchanged.";
inline constexpr std::string_view kConfirmForget =
    "Forget this document\u2019s reviewed version? The baseline will be removed; your Markdown and tracked changes "
    "remain unchanged.";
inline constexpr std::string_view kLoading = "Loading reviewed version\u2026";
inline constexpr std::string_view kNoBaseline =
    "No reviewed version yet. Mark the current version reviewed after reading it; future changes will be compared "
    "with this snapshot.";
inline constexpr std::string_view kNoChanges = "No changes since the reviewed version.";
inline constexpr std::string_view kOmittedSuffix =
    " additional changed sections are omitted from this bounded preview (128 shown).";

// ---- State ----------------------------------------------------------------

enum class Confirmation : std::uint8_t { None, Mark, Forget };

using RequestToken = std::shared_ptr<const int>;
using Cards = std::vector<version_compare::CompareSection>;

struct ReviewedChangesView {
  std::string path;
  std::string content_id;
  std::shared_ptr<const std::string> source;
  std::uint64_t generation = 0;
  RequestToken request;
  bool loading = true;
  std::shared_ptr<const rv::BaselineLoad> outcome;
  std::shared_ptr<const rv::SectionComparison> comparison;
  Confirmation confirmation = Confirmation::None;
  std::optional<std::size_t> pending_detail;
  std::size_t detail_index = 0;
  std::shared_ptr<const Cards> detail;
  std::optional<std::string> message;
  ui::FocusHandle focus;
  std::map<std::string, ui::FocusHandle> focus_handles;
  std::vector<std::string> focus_order;
};

// The window's view; none while the overlay is closed.
std::optional<ReviewedChangesView>& reviewed_view(ui::App& app, ui::WindowId window);

// ---- Background bodies ------------------------------------------------------------

namespace reviewed {

struct LoadedComparison {
  rv::BaselineLoad load;
  rv::SectionComparison comparison;
};

// Reads the document's record under the store lock, then compares its text
// with `current` outside the lock (only when the record is valid).
std::expected<LoadedComparison, std::string> load_comparison(const std::string& document_path,
                                                             std::string_view current, bool rich);

// The cards of one change: its reviewed text against its current text,
// without the header card.
Cards old_new_cards(std::string_view reviewed_text, std::string_view current_text);

}  // namespace reviewed

// ---- Operations of the window ------------------------------------------------------

void show_reviewed_changes(EditorApp& e, ui::Window& window, Ctx& cx);
bool reviewed_view_is_current(const ReviewedChangesView& view, EditorApp& e, ui::App& app);
void apply_reviewed_load(EditorApp& e, const RequestToken& request,
                         std::expected<reviewed::LoadedComparison, std::string> result, Ctx& cx);
void mark_version_reviewed(EditorApp& e, ui::Window& window, Ctx& cx);
void show_reviewed_detail(EditorApp& e, std::size_t index, ui::Window& window, Ctx& cx);
void apply_reviewed_detail(EditorApp& e, Cards cards, const ReviewedChangesView& snapshot, std::size_t index,
                           Ctx& cx);
void close_reviewed_changes(EditorApp& e, ui::Window& window, Ctx& cx);
void cycle_reviewed_focus(EditorApp& e, bool backwards, ui::Window& window, Ctx& cx);
// The buttons that only change what the overlay asks or shows.
void set_reviewed_confirmation(EditorApp& e, Confirmation confirmation, ui::Window& window, Ctx& cx);
void back_to_reviewed_sections(EditorApp& e, ui::Window& window, Ctx& cx);

// The overlay; requires a present view.
ui::AnyElement render_reviewed_changes(EditorApp& e, ui::Window& window, Ctx& cx);

// "YYYY-MM-DD HH:MM UTC" of seconds since 1970, or "earlier".
std::string format_review_time(std::uint64_t seconds);

// Puts the view into the window: the show command, its keys and the overlay.
void install_reviewed_changes(ui::App& app);

}  // namespace nuv::editor_app_reviewed
