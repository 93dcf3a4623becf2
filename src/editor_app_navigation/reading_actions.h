// Reading actions of the main window: a small menu for the block at the
// caret (copy its code, copy its heading section as Markdown or a link to it,
// fold sections, code blocks and the front matter in Flow, local feedback,
// changes since the reviewed version). Folding only hides blocks from Flow.
// The actions act on the document the window holds and report through its
// status line; none of them changes the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor_app/editor_app.h"

namespace nuv::editor_app_navigation {

namespace ui = platform::ui;
using editor_app::EditorApp;

inline constexpr std::string_view kReadingActionsTitle = "Reading actions";
inline constexpr std::string_view kSelectedBlock = "Selected block";
inline constexpr std::string_view kCodeCopied = "Code copied";
inline constexpr std::string_view kSectionCopied = "Section copied as Markdown";
inline constexpr std::string_view kSectionLinkCopied = "Section link copied";
inline constexpr std::string_view kDocumentChangedReopen = "Document changed. Open reading actions again.";

enum class ReadingAction : std::uint8_t {
  CopyCode,
  CopySection,
  CopyLink,
  FoldSection,
  FoldCode,
  FoldFrontMatter,
  UnfoldAll,
  LocalFeedback,
  ReviewedChanges
};

struct ReadingActionItem {
  ReadingAction action;
  std::string_view id, label;
};

struct ReadingMenu {
  std::size_t block = 0;
  std::uint64_t revision = 0;
};

// The items offered for a block, in menu order.
std::vector<ReadingActionItem> reading_action_items(EditorApp& e, std::size_t block, ui::App& app);

// The Markdown link to a section: "[" title "](" path "#" anchor ")", the
// title's backslashes doubled and its brackets escaped, the path encoded as
// one segment of a web address path (with "(" and ")" encoded as well);
// nothing when the path is not UTF-8.
std::optional<std::string> section_link(std::string_view document_path, std::string_view title,
                                        std::string_view anchor);

// The bodies of the folded sections that Flow leaves out, in order; none
// when nothing is folded or the document changed since the folding.
const std::vector<std::size_t>* flow_hidden_blocks(const EditorApp& e, ui::App& app);
// How Flow shows a block's row: 0 as it is, 1 a folded code block's
// placeholder, 2 the heading of a folded section (with its unfold button).
std::uint8_t flow_fold_mark(const EditorApp& e, std::size_t block, ui::App& app);
// The row's unfold button: the block is neither a folded code block nor a
// folded section's heading any more; focus goes back to the window.
void unfold_block(EditorApp& e, std::size_t block, ui::Window& window, ui::Context<EditorApp>& cx);
// Unfolds whatever hides `block`; true when something was unfolded.
bool reveal_folded_block(EditorApp& e, std::size_t block, ui::App& app);

// Opens the menu for `block`, else for the block that holds the caret.
void open_reading_actions(EditorApp& e, std::optional<std::size_t> block, ui::Window& window,
                          ui::Context<EditorApp>& cx);
void close_reading_actions(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
void run_reading_action(EditorApp& e, ReadingAction action, ui::Window& window, ui::Context<EditorApp>& cx);
// The open menu, when there is one.
std::optional<ReadingMenu> reading_menu(ui::App& app, ui::WindowId window);

// The menu as an overlay element; none while it is closed.
std::optional<ui::AnyElement> render_reading_actions(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);

// Installs the menu's command and its overlay into the window hooks.
void install_reading_actions(ui::App& app);

}  // namespace nuv::editor_app_navigation
