// The recent-documents list (recent_files.json) and the last opened path
// (last_opened_path.txt) in the per-user folder.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app_state/settings.h"

namespace app_state {

inline constexpr size_t kMaxRecentFiles = 10;

std::optional<std::string> recent_files_path();
std::optional<std::string> last_opened_path_file();

// The path with links resolved, or the path unchanged when that fails.
std::string canonical_path(const std::string& path);

// Existing, distinct files from the list, newest first, at most 10. Never fails.
std::vector<std::string> read_recent_files(const std::string& list_path);
// Removes the temporary files of killed saves (file_access::
// remove_stale_save_files) from the folder of every document in the list,
// each folder once; a folder never opened again would keep them forever.
// Returns how many went.
std::size_t remove_stale_save_files_beside_recent(const std::string& list_path);
// Moves (or adds) the document to the front of the list.
std::expected<void, IoError> add_recent_file(const std::string& document_path);
// The list file's text: pretty JSON with a two-space indent.
std::expected<std::string, IoError> recent_files_text(const std::vector<std::string>& paths);

std::optional<std::string> read_last_opened_path();
void write_last_opened_path(const std::string& document_path);

// True when none of the shell's state files exists yet in the per-user folder.
bool is_fresh_profile();

}  // namespace app_state
