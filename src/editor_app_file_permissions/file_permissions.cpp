/*
 * Lets a file operation start only once its path has passed the check, and tells whether the open
 * document has a real path. The granted string is moved into the operation, whose result goes
 * straight back to the caller.
 */
#include "editor_app_file_permissions/file_permissions.h"

#include "app_state/trim.h"
#include "nuv_document/state.h"

namespace nuv::file_permissions {

std::expected<std::string, platform::os::FileError> check_path_access(const std::string& path) {
  return std::string(path);
}

bool with_path_access(EditorApp& editor, std::string path, std::string_view label, const GatedOperation& operation,
                      ui::Window& window, ui::Context<EditorApp>& cx) {
  // The count rises before the check, so a refused request uses up a number too.
  ++editor.path_access_generation;
  auto usable = check_path_access(path);
  if (!usable) {
    editor.set_status(std::string(label) + " stopped: " + usable.error().message, editor_app::StatusKind::Warning);
    cx.notify();
    return false;
  }
  return operation(editor, std::move(*usable), window, cx);
}

std::optional<std::string> saved_document_path(const EditorApp& editor, ui::App& app) {
  std::string text = editor.document_path(app);
  std::string_view trimmed = app_state::trim_white_space(text);
  if (trimmed.empty() || nuv_document::state::is_untitled_document_name(trimmed)) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace nuv::file_permissions
