// Path rules in two flavours, pure string functions: Windows (drive letters,
// UNC shares, "\\?\" verbatim prefixes, "\" and "/" separators) and POSIX
// ("/" only). Plus the per-user data folder and absolute paths.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::os {

enum class PathFlavor { Windows, Posix };

// The flavour of the system the program runs on.
constexpr PathFlavor native_path_flavor() {
#ifdef _WIN32
    return PathFlavor::Windows;
#else
    return PathFlavor::Posix;
#endif
}

// The root of a path as written: POSIX "/" (or ""); Windows "C:\", "C:"
// (drive-relative), "\" (root of the current drive), "\\server\share\",
// "\\?\C:\", "\\?\UNC\server\share\", "\\.\device\", or "" for a relative path.
std::string_view path_root(std::string_view path, PathFlavor flavor);

// Absolute: POSIX starts with "/"; Windows has a drive with a root
// separator, a UNC share, or a "\\?\" / "\\.\" prefix.
bool is_absolute_path(std::string_view path, PathFlavor flavor);

// The root (when there is one) followed by the names between separators.
// Empty names and "." are dropped except in verbatim ("\\?\") paths, where
// only "\" separates and every name is kept as written. ".." is kept.
std::vector<std::string> path_components(std::string_view path, PathFlavor flavor);

// Two paths are equal when their component lists are equal: the root
// (on Windows a drive letter compares without regard to case, "/" and "\"
// are the same separator outside verbatim paths, and a verbatim prefix
// differs from the ordinary form) and the names, compared byte for byte.
// Repeated and trailing separators and "." are ignored, except a "." at the
// very start of a relative path; ".." is kept as a name.
bool paths_equal(std::string_view a, std::string_view b, PathFlavor flavor);

// Appends `relative` to `base`. An absolute `relative` is returned as it is;
// on Windows a `relative` with a root but no drive ("\x") keeps the drive or
// share of `base`, and one with a drive ("D:x") is returned as it is.
std::string join_path(std::string_view base, std::string_view relative, PathFlavor flavor);

// The path without its last component: "a/b" -> "a", "a" -> "", "/a" -> "/";
// absent for a bare root or an empty path.
std::optional<std::string> parent_path(std::string_view path, PathFlavor flavor);

// The last component when it is a name (not a root, "." or ".."): "a/b.txt" -> "b.txt".
std::optional<std::string> file_name(std::string_view path, PathFlavor flavor);

// The part of the file name after its last "." ("a.tar.gz" -> "gz",
// "a." -> ""); absent when there is no "." other than a leading one (".bashrc").
std::optional<std::string> path_extension(std::string_view path, PathFlavor flavor);

// The file name without its extension (".bashrc" -> ".bashrc", "a.tar.gz" -> "a.tar").
std::optional<std::string> file_stem(std::string_view path, PathFlavor flavor);

// The form shown to people: on Windows a verbatim prefix of a drive or
// share path is removed ("\\?\C:\x" -> "C:\x", "\\?\UNC\srv\share\x" ->
// "\\srv\share\x"); other verbatim forms (volumes, devices), ordinary paths
// and POSIX paths are unchanged.
std::string display_path(std::string_view path, PathFlavor flavor);

// The path made absolute against the current folder (no link resolution,
// no normalisation of "." or ".."). Fails only when the current folder
// cannot be read.
std::expected<std::string, std::string> absolute_path(std::string_view path);

// The per-user data folder: "$APPDATA/NUV" when APPDATA is set and not
// empty, else "$XDG_CONFIG_HOME/NUV" when that is an absolute path, else
// "$HOME/.config/NUV". Nothing is created.
std::expected<std::string, std::string> user_data_folder();

}  // namespace platform::os
