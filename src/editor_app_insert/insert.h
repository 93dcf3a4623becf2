// The insert link and insert image dialogs of the main window, and the
// replacement of an image block's picture by a local file. The dialogs ask
// for a text and a target; confirming them splices a link into the target
// block's text or an image block after it, each as one undo step. A chosen
// local file becomes a link relative to the document where one can be
// formed. install_insert puts the entry points into EditorAppHooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor_app/editor_app.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"

namespace insert_tools {

namespace ui = platform::ui;
using nuv::editor_app::EditorApp;

enum class InsertDialogKind : std::uint8_t { Link = 0, Image = 1, Diagram = 2, None = 3 };

// One window's dialog: which one is open and what it applies to.
struct InsertDialogState {
  InsertDialogKind kind = InsertDialogKind::None;
  std::size_t target_block = 0;
  std::size_t selection_start = 0, selection_end = 0;
};

InsertDialogState& dialog_state(ui::App& app, ui::WindowId window);

inline constexpr std::string_view kNoLinkBlock = "Focus a text block before inserting a link";
inline constexpr std::string_view kNoImageBlock = "Focus a document block before inserting an image";
inline constexpr std::string_view kEnterLinkTarget = "Enter a link URL or relative path";
inline constexpr std::string_view kEnterImageTarget = "Enter an image path or URL";
inline constexpr std::string_view kEnterDiagram = "Describe the diagram in its editor";
inline constexpr std::string_view kEnterLinkText = "Enter link text";
inline constexpr std::string_view kLinkBlockGone = "The link target block is no longer available";
inline constexpr std::string_view kInsertedLink = "Inserted link";
inline constexpr std::string_view kPickerUnavailable = "Image picker is unavailable";

void begin_insert_link(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
void begin_insert_image(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
// The Insert button.
void insert_link_or_image(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
// The Cancel button.
void cancel_insert_dialog(EditorApp& e, ui::Context<EditorApp>& cx);
// The dialog's "Choose file…" button: the system's file dialog for images.
void choose_image_file(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);

// What the picker remembers of the dialog when it opens.
struct ImagePickRequest {
  nuv::file_lifecycle::SaveSnapshot guard;
  InsertDialogState dialog;
  std::string target_text;
};
void on_image_file_picked(EditorApp& e, std::string path, const ImagePickRequest& request, ui::Window& window,
                          ui::Context<EditorApp>& cx);

inline constexpr std::string_view kDropNoImage = "Drop a PNG, JPEG, GIF, WebP, or SVG image";
// Dropped files: the first with a supported image extension is inserted
// after `after_block`, its alt text the file name without its extension.
void insert_image_with_access(EditorApp& e, std::size_t after_block, const std::vector<std::string>& paths,
                              ui::Window& window, ui::Context<EditorApp>& cx);

// The dialog element (empty while no link or image dialog is open).
ui::AnyElement render_insert_dialog(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);

// The link path a chosen file gets: relative to the saved document's folder
// when the path is absolute and one can be formed; backslashes become slashes.
std::string relative_link_path(const EditorApp& e, ui::App& app, std::string_view path);

// Local image files by their extension (png, jpg, jpeg, gif, webp, svg).
inline constexpr std::string_view kImageFilterName = "Image";

void install_insert(ui::App& app);

}  // namespace insert_tools

namespace image_replacement {

namespace ui = platform::ui;
using nuv::editor_app::EditorApp;

struct ImageReplacementRequest {
  nuv::file_lifecycle::SaveSnapshot guard;
  ui::EntityId editor = 0;
  std::string source;
};

// Percent-encodes white space and the characters " # % ' ( ) < > ? and
// backslash (as their UTF-8 bytes); everything else is kept.
std::string encode_link_destination(std::string_view text);

// Starts replacing the picture of the image block at `block`: the system's
// file dialog for images, whose answer goes to on_replacement_image_picked.
void begin_image_replacement(EditorApp& e, std::size_t block, ui::Window& window, ui::Context<EditorApp>& cx);
void on_replacement_image_picked(EditorApp& e, const ImageReplacementRequest& request,
                                 std::optional<std::string> picked, ui::Window& window, ui::Context<EditorApp>& cx);
// Rewrites the image's destination in the source to the picked file.
void replace_image_source(EditorApp& e, const ImageReplacementRequest& request, const std::string& picked,
                          ui::Window& window, ui::Context<EditorApp>& cx);

}  // namespace image_replacement
