// The path-access gate of the main window: every operation on a file the
// user named asks here first, with the path it was given, and runs with the
// usable path the gate hands back. On this platform the file-access layer
// never restricts a path: the check grants at once with the same characters.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "editor_app/editor_app.h"
#include "platform/os/files.h"

namespace nuv::file_permissions {

namespace ui = platform::ui;
using editor_app::EditorApp;

// The immediate check of the file-access layer: the usable path (the same
// characters, not made canonical, not tested for existence).
std::expected<std::string, platform::os::FileError> check_path_access(const std::string& path);

using GatedOperation = std::function<bool(EditorApp&, std::string usable_path, ui::Window&, ui::Context<EditorApp>&)>;

// Numbers the request (path_access_generation), checks the path and runs the
// operation with the usable path; its result is returned. A refusal shows
// the warning "<label> stopped: <reason>" and returns false.
bool with_path_access(EditorApp& editor, std::string path, std::string_view label, const GatedOperation& operation,
                      ui::Window& window, ui::Context<EditorApp>& cx);

// The open document's path when it has a real one: the document-name text
// trimmed; none when that is empty or one of the untitled placeholders
// ("untitled.md", "untitled.nuv.md", compared exactly).
std::optional<std::string> saved_document_path(const EditorApp& editor, ui::App& app);

}  // namespace nuv::file_permissions
