/*
 * Keeps two small records in the per-user folder, a JSON array of recent document paths and a text
 * file holding one path, and checks what it reads against the disk. Adding a document reads the
 * list back through the filtering reader, edits it in memory and replaces the file whole, so an
 * addition also clears out entries that no longer hold. Nothing is cached between calls: the files
 * are the only state.
 */
#include "app_state/recent_files.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "app_state/trim.h"
#include "file_access/file_access.h"
#include "platform/json/json.h"
#include "platform/json/writer.h"
#include "platform/os/paths.h"
#include "platform/unicode/unicode.h"

namespace app_state {
namespace {

using platform::os::FileErrorKind;

std::optional<std::string> in_app_data(const char* name) {
    auto dir = app_data_dir();
    if (!dir) return std::nullopt;
    return platform::os::join_path(*dir, name, platform::os::native_path_flavor());
}

// stat follows links, so a link to a regular file counts; a folder or a path that cannot be
// examined does not.
bool is_existing_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Looser than is_existing_file: a folder passes too, which the last opened path relies on.
bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool same_path(const std::string& a, const std::string& b) {
    const auto flavor = platform::os::native_path_flavor();
    return platform::os::path_components(a, flavor) == platform::os::path_components(b, flavor);
}

}  // namespace

std::optional<std::string> recent_files_path() { return in_app_data("recent_files.json"); }
std::optional<std::string> last_opened_path_file() { return in_app_data("last_opened_path.txt"); }

// realpath works only on a path that exists, so a missing file comes back as given and
// read_recent_files then drops it.
std::string canonical_path(const std::string& path) {
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer)) return buffer;
    return path;
}

std::vector<std::string> read_recent_files(const std::string& list_path) {
    std::vector<std::string> result;
    auto text = platform::os::read_file(list_path);
    if (!text) return result;
    auto doc = platform::json::parse(*text);
    if (!doc || !doc->is_array()) return result;
    // One entry that is not a string rejects the whole list before a path is looked at: ["/a.md",
    // 3] reads as empty.
    for (const auto& item : doc->items())
        if (!item.is_string()) return result;
    for (const auto& item : doc->items()) {
        // The cap counts kept entries, so missing files and duplicates use up no place among the
        // ten.
        if (result.size() == kMaxRecentFiles) break;
        std::string path = canonical_path(item.as_string());
        if (!is_existing_file(path)) continue;
        bool duplicate = false;
        // The first spelling met wins, which keeps a document at its newest position.
        for (const auto& kept : result) duplicate = duplicate || same_path(kept, path);
        if (!duplicate) result.push_back(std::move(path));
    }
    return result;
}

std::size_t remove_stale_save_files_beside_recent(const std::string& list_path) {
    std::vector<std::string> folders;
    for (const std::string& path : read_recent_files(list_path)) {
        std::string folder = platform::os::containing_folder(path);
        bool seen = false;
        for (const auto& kept : folders) seen = seen || same_path(kept, folder);
        if (!seen) folders.push_back(std::move(folder));
    }
    std::size_t removed = 0;
    // Documents /d/a.md, /d/c.md and /o/b.md lead to two calls here, for /d and /o.
    for (const std::string& folder : folders) removed += file_access::remove_stale_save_files(folder);
    return removed;
}

std::expected<std::string, IoError> recent_files_text(const std::vector<std::string>& paths) {
    std::vector<platform::json::Value> items;
    for (const auto& p : paths) {
        // A POSIX path may hold arbitrary bytes but JSON text must be UTF-8; one bad path fails
        // the whole text instead of being skipped.
        if (!platform::json::is_valid_utf8(p))
            return std::unexpected(IoError{FileErrorKind::InvalidInput, std::string(platform::json::kInvalidPathText), 0});
        items.push_back(platform::json::Value::string(p));
    }
    return platform::json::to_text(platform::json::Value::array(std::move(items)), platform::json::Layout::Pretty);
}

std::expected<void, IoError> add_recent_file(const std::string& document_path) {
    auto list_path = recent_files_path();
    if (!list_path)
        return std::unexpected(IoError{FileErrorKind::NotFound, "application state directory could not be determined", 0});
    // A folder or missing file counts as success and leaves the list file untouched.
    if (!is_existing_file(document_path)) return {};
    const std::string path = canonical_path(document_path);
    auto list = read_recent_files(*list_path);
    // Erasing before inserting makes this a move: adding c to [a, b, c] gives [c, a, b].
    std::erase_if(list, [&](const std::string& p) { return same_path(p, path); });
    list.insert(list.begin(), path);
    // The reader returns at most ten, so the insertion makes eleven at worst and only the oldest
    // goes.
    if (list.size() > kMaxRecentFiles) list.resize(kMaxRecentFiles);
    auto text = recent_files_text(list);
    if (!text) return std::unexpected(text.error());
    return write_state_file(*list_path, *text);
}

std::optional<std::string> read_last_opened_path() {
    auto file = last_opened_path_file();
    if (!file) return std::nullopt;
    auto text = platform::os::read_file(*file);
    if (!text || !platform::unicode::is_valid_utf8(*text)) return std::nullopt;
    auto trimmed = trim_white_space(*text);
    if (trimmed.empty()) return std::nullopt;
    std::string path(trimmed);
    if (!exists(path)) return std::nullopt;
    return path;
}

void write_last_opened_path(const std::string& document_path) {
    auto file = last_opened_path_file();
    if (!file) return;
    // read_last_opened_path refuses text that is not valid UTF-8, hence the cleaning before the
    // write.
    std::string text = platform::unicode::sanitize_utf8(canonical_path(document_path));
    (void)write_state_file(*file, text);
}

// Presence alone decides, so an empty file ends freshness. An undeterminable folder answers false.
bool is_fresh_profile() {
    auto dir = app_data_dir();
    if (!dir) return false;
    for (const char* name : {"settings.conf", "last_opened_path.txt", "recent_files.json"}) {
        struct stat st;
        if (stat(platform::os::join_path(*dir, name, platform::os::native_path_flavor()).c_str(), &st) == 0) return false;
    }
    return true;
}

}  // namespace app_state
