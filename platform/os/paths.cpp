/*
 * Takes paths apart and puts them together as text, under POSIX or Windows rules as the caller
 * chooses. Nearly all functions first measure the root, then walk the names after it, so
 * root_length and the separator test decide how a path is understood. Splitting, joining and
 * comparing do not touch the disk, follow links or resolve "..". Only the last two functions ask
 * the system, for the current folder and for the user's data folder.
 */
#include "platform/os/paths.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

#include "platform/base/ascii.h"

namespace platform::os {
namespace {

bool is_sep(char c, PathFlavor flavor) { return c == '/' || (flavor == PathFlavor::Windows && c == '\\'); }


// Under this prefix only the backslash separates names, and "." and "/" are ordinary text, which
// is why so many functions here carry a verbatim flag.
bool is_verbatim(std::string_view path) { return path.substr(0, 4) == "\\\\?\\"; }

char preferred_sep(PathFlavor flavor) { return flavor == PathFlavor::Windows ? '\\' : '/'; }

// Length of the component starting at `pos`, ending at a separator.
std::size_t component_end(std::string_view path, std::size_t pos, bool verbatim, PathFlavor flavor) {
    while (pos < path.size() && !(verbatim ? path[pos] == '\\' : is_sep(path[pos], flavor))) ++pos;
    return pos;
}

// Returns how many characters belong to the root, with its closing separator if there is one:
// "C:\x" gives 3, "C:x" 2, "\x" 1, "\\srv\share\x" 12, "\\?\C:\x" 7 and "x" 0. The
// double-separator forms must be tested before the single one, which would match them too.
std::size_t windows_root_length(std::string_view p) {
    const auto W = PathFlavor::Windows;
    if (is_verbatim(p)) {
        std::size_t pos = 4;
        if (p.substr(4, 4) == "UNC\\") {
            pos = component_end(p, 8, true, W);  // server
            if (pos < p.size()) pos = component_end(p, pos + 1, true, W);  // share
        } else if (p.size() >= 6 && base::is_ascii_letter(p[4]) && p[5] == ':') {
            pos = 6;
        } else {
            pos = component_end(p, 4, true, W);
        }
        if (pos < p.size() && p[pos] == '\\') ++pos;
        return pos;
    }
    if (p.size() >= 2 && is_sep(p[0], W) && is_sep(p[1], W)) {
        if (p.size() >= 4 && p[2] == '.' && is_sep(p[3], W)) {
            // For "\\.\COM1\x" the root is "\\.\COM1\", 9 characters: the device name is part of
            // the root, not the first name after it.
            std::size_t pos = component_end(p, 4, false, W);  // device
            if (pos < p.size()) ++pos;
            return pos;
        }
        std::size_t pos = component_end(p, 2, false, W);  // server
        if (pos < p.size()) pos = component_end(p, pos + 1, false, W);  // share
        if (pos < p.size()) ++pos;
        return pos;
    }
    if (p.size() >= 2 && base::is_ascii_letter(p[0]) && p[1] == ':') {
        // "C:" without a separator means the current folder of that drive, so the two lengths keep
        // a relative form apart from an absolute one.
        return p.size() >= 3 && is_sep(p[2], W) ? 3 : 2;
    }
    if (!p.empty() && is_sep(p[0], W)) return 1;
    return 0;
}

std::size_t root_length(std::string_view path, PathFlavor flavor) {
    if (flavor == PathFlavor::Windows) return windows_root_length(path);
    return !path.empty() && path[0] == '/' ? 1 : 0;
}

bool verbatim_for(std::string_view path, PathFlavor flavor) {
    return flavor == PathFlavor::Windows && is_verbatim(path);
}

// The part after the root with trailing separators removed.
std::string_view trimmed_rest(std::string_view path, PathFlavor flavor, std::size_t root) {
    std::string_view rest = path.substr(root);
    bool verbatim = verbatim_for(path, flavor);
    while (!rest.empty() && (verbatim ? rest.back() == '\\' : is_sep(rest.back(), flavor))) rest.remove_suffix(1);
    return rest;
}

}  // namespace

std::string_view path_root(std::string_view path, PathFlavor flavor) {
    return path.substr(0, root_length(path, flavor));
}

bool is_absolute_path(std::string_view path, PathFlavor flavor) {
    std::string_view root = path_root(path, flavor);
    if (flavor == PathFlavor::Posix) return !root.empty();
    if (root.size() >= 2 && is_sep(root[0], flavor) && is_sep(root[1], flavor)) return true;  // UNC, \\?\, \\.\.
    // "C:\x" passes with a root of 3 characters. "C:x" and "\x" have a root but still depend on a
    // current folder or drive, so they are not absolute.
    return root.size() == 3 && root[1] == ':';
}

std::vector<std::string> path_components(std::string_view path, PathFlavor flavor) {
    std::vector<std::string> out;
    std::size_t root = root_length(path, flavor);
    if (root > 0) out.emplace_back(path.substr(0, root));
    bool verbatim = verbatim_for(path, flavor);
    std::size_t pos = root;
    while (pos < path.size()) {
        std::size_t end = component_end(path, pos, verbatim, flavor);
        std::string_view name = path.substr(pos, end - pos);
        // Doubled separators and "." vanish while ".." stays: "/a//./b/../" gives "/", "a", "b"
        // and "..". After the verbatim prefix "." is kept as a name.
        if (verbatim ? !name.empty() : (!name.empty() && name != ".")) out.emplace_back(name);
        pos = end + 1;
    }
    return out;
}

std::string join_path(std::string_view base, std::string_view relative, PathFlavor flavor) {
    if (is_absolute_path(relative, flavor)) return std::string(relative);
    std::string_view rel_root = path_root(relative, flavor);
    if (flavor == PathFlavor::Windows && !rel_root.empty()) {
        if (rel_root.size() >= 2 && rel_root[1] == ':') return std::string(relative);  // "D:x"
        // "\x": the root of the base's drive or share.
        std::string_view base_root = path_root(base, flavor);
        while (!base_root.empty() && is_sep(base_root.back(), flavor)) base_root.remove_suffix(1);
        // Joining "\x" to "C:\a" cuts the root "C:\" down to "C:" and gives "C:\x"; trimming
        // avoids a doubled separator.
        return std::string(base_root) + std::string(relative);
    }
    // Adding a separator to an empty base would turn a relative path into an absolute one.
    if (base.empty()) return std::string(relative);
    std::string out(base);
    bool ends_with_sep = verbatim_for(base, flavor) ? base.back() == '\\' : is_sep(base.back(), flavor);
    // "C:" joined with "x" must remain "C:x"; a separator in between would point to the drive's
    // root instead of its current folder.
    bool bare_drive = flavor == PathFlavor::Windows && base.size() == 2 && base[1] == ':';
    if (!ends_with_sep && !bare_drive) out += preferred_sep(flavor);
    out += relative;
    return out;
}

// Absent for an empty path or a bare root. "/a//b/" gives "/a", as the run of separators before
// the last name goes too, and a single name such as "a" gives an empty string.
std::optional<std::string> parent_path(std::string_view path, PathFlavor flavor) {
    std::size_t root = root_length(path, flavor);
    std::string_view rest = trimmed_rest(path, flavor, root);
    if (rest.empty()) return std::nullopt;
    bool verbatim = verbatim_for(path, flavor);
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (verbatim ? rest[i] == '\\' : is_sep(rest[i], flavor)) last = i;
    }
    if (last == std::string_view::npos) return std::string(path.substr(0, root));
    std::string_view head = rest.substr(0, last);
    while (!head.empty() && (verbatim ? head.back() == '\\' : is_sep(head.back(), flavor))) head.remove_suffix(1);
    return std::string(path.substr(0, root)) + std::string(head);
}

std::optional<std::string> file_name(std::string_view path, PathFlavor flavor) {
    std::size_t root = root_length(path, flavor);
    std::string_view rest = trimmed_rest(path, flavor, root);
    bool verbatim = verbatim_for(path, flavor);
    std::size_t start = rest.size();
    while (start > 0 && !(verbatim ? rest[start - 1] == '\\' : is_sep(rest[start - 1], flavor))) --start;
    std::string_view name = rest.substr(start);
    // "." and ".." name a folder by its position and have no name of their own, so extension and
    // stem are absent for them as well.
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return std::string(name);
}

std::optional<std::string> path_extension(std::string_view path, PathFlavor flavor) {
    auto name = file_name(path, flavor);
    if (!name) return std::nullopt;
    std::size_t dot = name->rfind('.');
    // A dot at the start marks a hidden name, not an extension: ".profile" has none. "a.tar.gz"
    // gives "gz", and "a." gives an empty extension, which is not the same as an absent one.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name->substr(dot + 1);
}

std::optional<std::string> file_stem(std::string_view path, PathFlavor flavor) {
    auto name = file_name(path, flavor);
    if (!name) return std::nullopt;
    std::size_t dot = name->rfind('.');
    // Mirrors path_extension: where that finds no extension the whole name is the stem, so
    // ".profile" stays complete and "a.tar.gz" gives "a.tar".
    if (dot == std::string::npos || dot == 0) return name;
    return name->substr(0, dot);
}

std::string display_path(std::string_view path, PathFlavor flavor) {
    if (flavor != PathFlavor::Windows || !is_verbatim(path)) return std::string(path);
    std::string_view rest = path.substr(4);
    // "\\?\UNC\srv\share" is shown as "\\srv\share" and "\\?\C:\a" as "C:\a". Other verbatim paths
    // have no shorter spelling here and are returned unchanged.
    if (rest.substr(0, 4) == "UNC\\") {
        std::string out = "\\\\";
        out.append(rest.substr(4));
        return out;
    }
    if (rest.size() >= 2 && base::is_ascii_letter(rest[0]) && rest[1] == ':') return std::string(rest);
    return std::string(path);
}

namespace {

// The root in a form where equal roots have equal text.
std::string root_key(std::string_view path, PathFlavor flavor) {
    std::string root(path_root(path, flavor));
    if (flavor != PathFlavor::Windows) return root;
    if (is_verbatim(root)) {
        if (root.size() >= 6 && base::is_ascii_letter(root[4]) && root[5] == ':') {
            root[4] = static_cast<char>(std::toupper(static_cast<unsigned char>(root[4])));
        }
        return root;
    }
    for (char& c : root) {
        if (c == '/') c = '\\';
    }
    // Only the drive letter ignores case: "c:/" becomes "C:\", while server and share names keep
    // theirs and must match exactly.
    if (root.size() >= 2 && root[1] == ':') root[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
    return root;
}

// The views point into the given path, which must outlive them.
std::vector<std::string_view> name_components(std::string_view path, PathFlavor flavor) {
    std::vector<std::string_view> out;
    std::size_t root = root_length(path, flavor);
    bool verbatim = verbatim_for(path, flavor);
    std::size_t pos = root;
    bool first = true;
    while (pos <= path.size()) {
        std::size_t end = component_end(path, pos, verbatim, flavor);
        std::string_view name = path.substr(pos, end - pos);
        // A leading "." is kept when there is no root, so "./a" and "a" compare as different,
        // while "a/./b" and "a/b" compare as equal.
        bool keep_dot = first && root == 0 && name == ".";
        if (!name.empty() && (verbatim || name != "." || keep_dot)) out.push_back(name);
        first = false;
        pos = end + 1;
    }
    return out;
}

}  // namespace

bool paths_equal(std::string_view a, std::string_view b, PathFlavor flavor) {
    if (a == b) return true;
    // Names are compared byte by byte, under Windows rules too, so "C:\A" and "c:\a" differ in
    // spite of equal roots. "/a//b/" equals "/a/b".
    return root_key(a, flavor) == root_key(b, flavor) && name_components(a, flavor) == name_components(b, flavor);
}

// The result is joined but not tidied: "../x" from "/home/u" gives "/home/u/../x". An empty path
// gives the current folder itself.
std::expected<std::string, std::string> absolute_path(std::string_view path) {
    if (!path.empty() && path.front() == '/') return std::string(path);
    std::string cwd(4096, '\0');
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        // Only a buffer that is too small is worth another try, with twice the room; other errors,
        // such as a deleted current folder, would come back each time.
        if (errno != ERANGE) {
            return std::unexpected(std::string("The current folder cannot be read: ") + std::strerror(errno) + ".");
        }
        cwd.resize(cwd.size() * 2);
    }
    // Drops the zero bytes that fill the rest of the buffer, which would otherwise end up in the
    // middle of the joined path.
    cwd.resize(std::strlen(cwd.c_str()));
    if (path.empty()) return cwd;
    return join_path(cwd, path, PathFlavor::Posix);
}

// Takes the first place that is set: APPDATA, an absolute XDG_CONFIG_HOME, HOME, then the home
// folder in the user database. It only builds the name and does not create the folder.
std::expected<std::string, std::string> user_data_folder() {
    const char* appdata = std::getenv("APPDATA");
    if (appdata != nullptr && appdata[0] != '\0') return join_path(appdata, "NUV", native_path_flavor());
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return join_path(config, "NUV", PathFlavor::Posix);
    std::string home;
    if (const char* env_home = std::getenv("HOME"); env_home != nullptr && env_home[0] != '\0') {
        home = env_home;
    } else {
        struct passwd pw {};
        struct passwd* found = nullptr;
        char buffer[4096];
        // A return of 0 with found still null means that the user has no entry. pw_dir points into
        // the local buffer, so its text is copied into home before the buffer goes out of scope.
        if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr) {
            home = found->pw_dir;
        }
    }
    if (home.empty()) return std::unexpected(std::string("The per-user data folder cannot be found: HOME is not set."));
    return join_path(home, ".config/NUV", PathFlavor::Posix);
}

}  // namespace platform::os
