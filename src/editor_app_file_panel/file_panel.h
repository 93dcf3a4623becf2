// The file panel of the main window's left sidebar: the Files tab (the
// documents opened in the window, with Rename… and Move… for the active one)
// and the hits of the search in open documents under the Find tab.
//
// Contract:
// - Each window has one FileTreeState (file_panel/panel_state.h) with its
//   rename field, made on first use and dropped with the window. The panel
//   only checks what the user asked for; the window does the work: opening
//   and closing documents through the document life cycle, moves and renames
//   through the document file operations (which rebase the open document's
//   links and history), and reports back to the panel.
// - The window's document is followed on every frame: a document that was
//   loaded or saved under a new path joins the open-documents list, and its
//   workspace is scanned on a background thread; the scan's answer is used
//   only while the window still shows that document. The search in open
//   documents reads the files on a background thread as well, so the UI
//   thread never waits on the disk for either.
// - UI thread only (apart from the two background jobs named above, which
//   work on copies).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "editor_app/editor_app.h"
#include "file_panel/panel_state.h"
#include "platform/ui/ui.h"
#include "text_input/text_input.h"
#include "theme/palette.h"

namespace editor_app_file_panel {

namespace ui = platform::ui;
using file_tree_component::FileTreeState;
using nuv::editor_app::EditorApp;
using theme::InterfacePalette;

inline constexpr std::string_view kOpenFilesHint = "Open Markdown files to switch between them here.";
inline constexpr std::string_view kRenaming = "Renaming";
inline constexpr std::string_view kSaveBeforeRenaming = "Save the document before renaming it";
inline constexpr std::string_view kCloseDiagramBeforeRenaming = "Close the diagram editor before renaming";
inline constexpr std::string_view kClosed = "Closed ";

// The panel of a window, made on first use.
FileTreeState& panel_state(EditorApp& e, ui::Context<EditorApp>& cx);
ui::Entity<text_input::TextInput> rename_field(EditorApp& e, ui::Context<EditorApp>& cx);

// Carries out what the panel asked of its window, oldest first.
void handle_panel_events(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);

// Follows the window's document: a new saved path joins the open documents
// and has its workspace scanned in the background; the edit permission is
// pushed into the panel.
void follow_window_document(EditorApp& e, ui::Context<EditorApp>& cx);

// File > Rename…: the sidebar's Files tab with the rename form of the open document.
void rename_document(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
// Move…: the folder picker, then the move of the active document.
void move_with_dialog(EditorApp& e, const std::string& path, ui::Window& window, ui::Context<EditorApp>& cx);
// The Find tab's search in open documents (files read in the background).
void search_open_documents(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);

ui::AnyElement render_open_files(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx,
                                 const InterfacePalette& palette);
ui::AnyElement render_search_hits(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx,
                                  const InterfacePalette& palette);

// Installs the Files tab, the search results, the search and Rename as the
// window's hooks, and follows the window's document around its frame.
void install_file_panel(ui::App& app);

}  // namespace editor_app_file_panel
