/*
 * Splits paths into a root and names, respells relative links when a document moves, and checks a
 * folder tree before it is moved. The link code makes both the old and the new folder canonical,
 * resolves the link from the old one and writes the shortest way to the same target from the new
 * one. The folder check walks the tree and runs that link code over the plain Markdown documents
 * in it, stopping at the first text that would change. Disk lookups go through a Canonicalizer
 * passed in as a parameter, so one walk can share cached answers.
 */
#include "file_panel/path_rules.h"

#include "document_package/package.h"
#include "nuv_document/destinations.h"
#include "nuv_document/lib.h"
#include "platform/base/percent.h"
#include "platform/unicode/unicode.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <unordered_map>

namespace document_moves {

namespace os = platform::os;

namespace {

bool ends_with_separator(std::string_view text, PathFlavor flavor) {
    if (text.empty()) return false;
    const char last = text.back();
    return last == '/' || (flavor == PathFlavor::Windows && last == '\\');
}

char separator_of(PathFlavor flavor) { return flavor == PathFlavor::Windows ? '\\' : '/'; }

// Appends one name to a path text, with a separator where one is needed.
void append_name(std::string& path, std::string_view name, PathFlavor flavor) {
    // A root such as "/" already ends in a separator, so "/" plus "w" gives "/w". An empty path
    // gets none either, since a leading separator would turn a relative path into a rooted one.
    if (!path.empty() && !ends_with_separator(path, flavor)) path.push_back(separator_of(flavor));
    path.append(name);
}

std::string compose(const PathParts& parts, PathFlavor flavor) {
    std::string out = parts.root;
    for (const auto& name : parts.names) append_name(out, name, flavor);
    return out;
}

// An empty root equals only another empty root, so a relative path never matches an absolute one.
bool same_root(std::string_view a, std::string_view b, PathFlavor flavor) {
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    return os::paths_equal(a, b, flavor);
}

// Folds only A to Z; bytes outside ASCII must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Unicode White_Space.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Characters that would end or distort a link destination. '%' belongs here because the text is
// decoded again when read: a name holding a literal "%20" must be written "%2520". '/' is left
// out, so the separators of a relative path survive.
bool needs_encoding(char32_t c) {
    switch (c) {
        case '"': case '#': case '%': case '\'': case '(': case ')': case '<': case '>': case '?': case '\\':
            return true;
        default:
            return is_white_space(c);
    }
}

std::string encode_destination_text(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const auto cp = platform::unicode::decode(text, at);
        const std::string_view bytes = text.substr(at, cp.length);
        // A character is escaped byte by byte, so U+00A0 becomes "%C2%A0", while letters such as
        // "é" stay readable. Bytes that do not decode are copied as they are.
        if (needs_encoding(cp.value) && cp.valid) {
            for (const unsigned char b : bytes) {
                out.push_back('%');
                out.push_back(kHex[b >> 4]);
                out.push_back(kHex[b & 0xF]);
            }
        } else {
            out.append(bytes);
        }
        at += cp.length;
    }
    return out;
}

// Drops "." and lets ".." remove the name before it.
PathParts normalized(PathParts parts) {
    PathParts out{std::move(parts.root), {}};
    for (auto& name : parts.names) {
        if (name == ".") continue;
        if (name == "..") {
            // At the root there is no name left to remove, so "/../a" becomes "/a".
            if (!out.names.empty()) out.names.pop_back();
            continue;
        }
        out.names.push_back(std::move(name));
    }
    return out;
}

// A link's relative path resolved against a folder, then normalised. The
// relative path is read with the ordinary separators even when the folder
// is in verbatim form; one with a root but no drive ("\x") keeps the
// folder's drive or share.
PathParts resolve_against(const PathParts& folder, std::string_view relative, PathFlavor flavor) {
    auto rel = split_path(relative, flavor);
    if (!rel.root.empty()) {
        if (os::is_absolute_path(relative, flavor)) return normalized(std::move(rel));
        const char first = rel.root.front();
        if (first != '\\' && first != '/') return normalized(std::move(rel));  // drive-relative "C:x"
        rel.root = folder.root;
        return normalized(std::move(rel));
    }
    // The names are joined first and normalised after, so that ".." can climb out of the folder:
    // "/w/a" with "../b/x.md" becomes "/w/a/../b/x.md", then "/w/b/x.md".
    PathParts joined = folder;
    joined.names.insert(joined.names.end(), rel.names.begin(), rel.names.end());
    return normalized(std::move(joined));
}

// Names are compared exactly, with no case folding; only the roots go through the flavor's own
// comparison. Both sides should be normalised first, or "a/./b" and "a/b" would differ.
bool same_parts(const PathParts& a, const PathParts& b, PathFlavor flavor) {
    return same_root(a.root, b.root, flavor) && a.names == b.names;
}

// A bare file name such as "x.md" yields "." and not an empty text, which
// canonicalize_existing_prefix would skip without asking the disk.
std::string folder_of(std::string_view document, PathFlavor flavor) {
    auto parent = os::parent_path(document, flavor);
    if (!parent || parent->empty()) return ".";
    return *parent;
}

}  // namespace

PathParts split_path(std::string_view path, PathFlavor flavor) {
    PathParts parts;
    parts.root = std::string(os::path_root(path, flavor));
    parts.names = os::path_components(path, flavor);
    // When there is a root, the component list starts with it. Removing that entry keeps the root
    // out of names, so joining the parts does not write it twice.
    if (!parts.root.empty() && !parts.names.empty()) parts.names.erase(parts.names.begin());
    return parts;
}

// Compares whole names, so "/w/a" is a prefix of "/w/a/x.md" but not of "/w/ab". A path is also a
// prefix of itself. Neither path is normalised here, so a ".." in them counts as an ordinary name.
bool is_component_prefix(std::string_view prefix, std::string_view path, PathFlavor flavor) {
    const auto p = split_path(prefix, flavor);
    const auto q = split_path(path, flavor);
    if (!same_root(p.root, q.root, flavor) || p.names.size() > q.names.size()) return false;
    for (size_t i = 0; i < p.names.size(); ++i) {
        if (p.names[i] != q.names[i]) return false;
    }
    return true;
}

Canonicalizer disk_canonicalizer() {
    return [](const std::string& path) -> std::optional<std::string> {
        auto canonical = os::canonical_path(path);
        // The reason for the failure is dropped: canonicalize_existing_prefix takes any empty
        // answer as a sign to try the parent folder.
        if (!canonical) return std::nullopt;
        return std::move(*canonical);
    };
}

// Accepts "md" and "markdown" in any ASCII case, and package paths as well. A caller that wants to
// read the file as plain text must rule out packages itself, as validate_folder does.
bool is_markdown_path(std::string_view path, PathFlavor flavor) {
    const auto name = os::file_name(path, flavor);
    if (!name) return false;
    const auto extension = os::path_extension(*name, flavor);
    if (!extension || !platform::base::is_valid_utf8(*extension)) return false;
    if (ascii_iequals(*extension, "md") || ascii_iequals(*extension, "markdown")) return true;
    return nuv_package::is_package_path(*name);
}

// Swaps the leading folder of a path: "/w/a/s/x.md" with "/w/a" replaced by "/w/b" gives
// "/w/b/s/x.md". A path not under old_prefix comes back unchanged, so callers may pass any path
// without testing it first.
std::string rebase_path(std::string_view path, std::string_view old_prefix, std::string_view new_prefix,
                        PathFlavor flavor) {
    const auto p = split_path(old_prefix, flavor);
    const auto q = split_path(path, flavor);
    if (!same_root(p.root, q.root, flavor) || p.names.size() > q.names.size()) return std::string(path);
    for (size_t i = 0; i < p.names.size(); ++i) {
        if (p.names[i] != q.names[i]) return std::string(path);
    }
    std::string out(new_prefix);
    for (size_t i = p.names.size(); i < q.names.size(); ++i) append_name(out, q.names[i], flavor);
    return out;
}

std::string normalize_lexically(std::string_view path, PathFlavor flavor) {
    return compose(normalized(split_path(path, flavor)), flavor);
}

// Lets a path that does not exist yet, such as the destination of a move, be compared with
// canonical ones. For "/w/new/x.md" where only "/w" exists, the loop tries three names, then two,
// then one; "/w" answers, and "new" and "x.md" are appended to its canonical form. If nothing
// answers, the path is only normalised as text.
std::string canonicalize_existing_prefix(std::string_view path, PathFlavor flavor, const Canonicalizer& canonicalize) {
    const auto parts = split_path(path, flavor);
    // Try the path itself, then each ancestor, keeping the names cut off.
    for (size_t keep = parts.names.size() + 1; keep-- > 0;) {
        const PathParts ancestor{parts.root, {parts.names.begin(), parts.names.begin() + static_cast<long>(keep)}};
        const std::string text = compose(ancestor, flavor);
        // With no root and no names kept there is nothing to look up.
        if (text.empty()) continue;
        if (auto canonical = canonicalize(text)) {
            std::string joined = *canonical;
            for (size_t i = keep; i < parts.names.size(); ++i) append_name(joined, parts.names[i], flavor);
            return normalize_lexically(joined, flavor);
        }
    }
    return normalize_lexically(path, flavor);
}

std::string canonicalize_existing_prefix(std::string_view path) {
    return canonicalize_existing_prefix(path, os::native_path_flavor(), disk_canonicalizer());
}

// Returns the destination to write in the document at its new place. Moving "/w/a/d.md" to
// "/w/b/d.md" with the link "img/p.png#x" gives the target "/w/a/img/p.png"; the new folder shares
// only "w" with it, so the result is "../a/img/p.png#x". With a rebase the folder around the
// document moves too, and targets inside it move along.
std::string resolve_relative_link(std::string_view destination, std::string_view old_document,
                                  std::string_view new_document, const std::optional<FolderRebase>& rebase,
                                  PathFlavor flavor, const Canonicalizer& canonicalize) {
    const std::string unchanged(destination);
    if (destination.empty()) return unchanged;
    if (const char first = destination.front(); first == '#' || first == '/' || first == '?') return unchanged;
    // A colon is taken as a scheme such as "mailto:" or a drive such as "C:", neither of which
    // depends on the document's folder.
    if (destination.find(':') != std::string_view::npos) return unchanged;

    // The suffix is cut off before decoding, so that an escaped "%23" or "%3F" stays part of the
    // file name.
    const size_t cut = std::min(destination.find_first_of("?#"), destination.size());
    const std::string_view path_part = destination.substr(0, cut);
    const std::string_view suffix = destination.substr(cut);
    const std::string decoded = platform::unicode::sanitize_utf8(platform::base::percent_decode(path_part));
    // Tested again after decoding, because "%2Fx" passes the check on the first character and only
    // now reads "/x".
    if (os::is_absolute_path(decoded, flavor)) return unchanged;

    const auto canon = [&](std::string_view p) { return canonicalize_existing_prefix(p, flavor, canonicalize); };
    const std::string old_base = canon(folder_of(old_document, flavor));
    PathParts target = resolve_against(split_path(old_base, flavor), decoded, flavor);
    if (rebase) {
        // The target was built on a canonical folder, so both rebase folders must be canonical
        // too; otherwise a symbolic link in either spelling would hide that the target lies inside
        // the moved folder. Targets outside that folder pass through unchanged.
        target = split_path(rebase_path(compose(target, flavor), canon(rebase->old_folder), canon(rebase->new_folder),
                                        flavor),
                            flavor);
    }
    const std::string new_base = canon(folder_of(new_document, flavor));
    const auto base_parts = split_path(new_base, flavor);

    // Still reaching the same target from the new place: keep every character.
    const PathParts reached = resolve_against(base_parts, decoded, flavor);
    // Without a rebase the folders must be equal as well. Moving from "/w/a" to "/w/c", the link
    // "./../b/x.md" still reaches "/w/b/x.md" but is spelled anew as "../b/x.md".
    if (same_parts(reached, target, flavor) && (rebase || os::paths_equal(old_base, new_base, flavor))) {
        return unchanged;
    }

    const auto& target_parts = target;
    // Another volume (or a relative target beside an absolute folder) has no
    // relative form that a Markdown reader resolves: keep what was written.
    if (!same_root(base_parts.root, target_parts.root, flavor)) return unchanged;
    size_t shared = 0;
    while (shared < base_parts.names.size() && shared < target_parts.names.size() &&
           base_parts.names[shared] == target_parts.names[shared]) {
        ++shared;
    }
    std::string relative;
    // One ".." for each name of the new folder below the shared part; the target's remaining names
    // follow. Links use '/' whatever the flavor.
    for (size_t i = shared; i < base_parts.names.size(); ++i) relative.append(relative.empty() ? ".." : "/..");
    for (size_t i = shared; i < target_parts.names.size(); ++i) {
        if (!relative.empty()) relative.push_back('/');
        relative.append(target_parts.names[i]);
    }
    // The new folder itself: name it, so that a suffix does not turn the
    // link into one to this document.
    if (relative.empty()) relative = ".";
    // Only the path is encoded. The suffix was never decoded, and encoding it would turn its "#"
    // or "?" into part of the file name.
    return encode_destination_text(relative) + std::string(suffix);
}

std::string resolve_relative_link(std::string_view destination, std::string_view old_document,
                                  std::string_view new_document, const std::optional<FolderRebase>& rebase) {
    return resolve_relative_link(destination, old_document, new_document, rebase, os::native_path_flavor(),
                                 disk_canonicalizer());
}

// Returns the canonical path of an entry inside the workspace. The root must already be canonical,
// since it is compared with the canonical entry name by name; the root itself is accepted.
std::expected<std::string, FileError> validate_tree_entry(const std::string& root, const std::string& entry) {
    struct stat st {};
    // c_str() ends at the first NUL, so a longer text would be checked under a different, shorter
    // name.
    if (entry.empty() || entry.find('\0') != std::string::npos) {
        return std::unexpected(FileError{os::FileErrorKind::InvalidInput, "The path is not valid.", 0});
    }
    // lstat looks at the entry itself, where stat would follow a symbolic link. This has to come
    // before canonical_path, whose result no longer shows that the entry was a link.
    if (::lstat(entry.c_str(), &st) != 0) return std::unexpected(os::file_error_from_errno(errno));
    if (S_ISLNK(st.st_mode)) {
        return std::unexpected(FileError{os::FileErrorKind::PermissionDenied, std::string(kSymbolicLinkRefused), 0});
    }
    auto canonical = os::canonical_path(entry);
    if (!canonical) return std::unexpected(canonical.error());
    // Links in the parent folders have been resolved by now, so an entry reached through a linked
    // folder is judged by where it really lies.
    if (!is_component_prefix(root, *canonical, os::native_path_flavor())) {
        return std::unexpected(FileError{os::FileErrorKind::PermissionDenied, std::string(kOutsideWorkspace), 0});
    }
    return std::move(*canonical);
}

// Copies of the returned function share one cache through the shared_ptr. Failed lookups are
// remembered too, so a path created later would still count as missing; use one only while the
// disk stays the same. The cache has no lock, so copies must not run on several threads at once.
Canonicalizer memoized(Canonicalizer inner) {
    auto cache = std::make_shared<std::unordered_map<std::string, std::optional<std::string>>>();
    return [inner = std::move(inner), cache](const std::string& path) -> std::optional<std::string> {
        if (auto found = cache->find(path); found != cache->end()) return found->second;
        auto answer = inner(path);
        cache->emplace(path, answer);
        return answer;
    };
}

// Tracked changes are looked for in the front matter; a document without one has none.
bool holds_tracked_changes(std::string_view markdown) {
    const auto parsed = nuv_document::parse_markdown_with_mode(markdown, nuv_document::kAlignedMode);
    return parsed.front_matter && !parsed.front_matter->revisions.empty();
}

namespace {

FileError refusal(std::string message) { return FileError{os::FileErrorKind::InvalidInput, std::move(message), 0}; }

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// One document of the moved folder: unchanged by the move, or the refusal.
std::expected<void, FileError> check_moved_document(const std::string& path, const FolderRebase& rebase,
                                                    const Canonicalizer& canonicalize) {
    auto text = os::read_file(path);
    if (!text) return std::unexpected(text.error());
    // Checked before the text goes to the Markdown parser and the link rewriter.
    if (!platform::unicode::is_valid_utf8(*text)) {
        return std::unexpected(refusal(path + ": stream did not contain valid UTF-8"));
    }
    if (holds_tracked_changes(*text)) return std::unexpected(refusal(path + std::string(kFolderDocumentTrackedChanges)));
    const auto flavor = os::native_path_flavor();
    // The file still lies at its old path, so the new one is worked out from the two folders and
    // need not exist.
    const std::string new_path = rebase_path(path, rebase.old_folder, rebase.new_folder, flavor);
    const std::optional<FolderRebase> folder_rebase = rebase;
    auto rewritten = nuv_document::destinations::rewrite_link_destinations(*text, [&](std::string_view destination) {
        return resolve_relative_link(destination, path, new_path, folder_rebase, flavor, canonicalize);
    });
    if (!rewritten) return std::unexpected(refusal(rewritten.error()));
    // The rewritten text serves only for comparison. When "/w/a" moves to "/w/s/a", a link "e.md"
    // beside the document stays as it is, but "../x.md" would have to become "../../x.md", and
    // that refuses the move.
    if (*rewritten != *text) return std::unexpected(refusal(path + std::string(kFolderDocumentLinksOutside)));
    return {};
}

// Walks depth first and returns the first refusal or disk error. folders_seen is one count for the
// whole walk, passed by reference, while depth belongs to each branch. The limits themselves are
// still allowed; only going past them refuses.
std::expected<void, FileError> validate_folder(const FolderRebase& rebase, const std::string& folder, std::size_t depth,
                                               std::size_t& folders_seen, const Canonicalizer& canonicalize) {
    if (++folders_seen > kMaxFoldersInMove) return std::unexpected(refusal(std::string(kTooManyFolders)));
    if (depth > kMaxFolderDepthInMove) return std::unexpected(refusal(std::string(kFolderTooDeep)));
    // Stays open while subfolders are walked, so each level of nesting holds one more open
    // directory; the depth limit above bounds that number too.
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) return std::unexpected(os::file_error_from_errno(errno));
    std::size_t entries = 0;
    const auto flavor = os::native_path_flavor();
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared on each round because the calls made for the previous entry may have set it.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) return std::unexpected(os::file_error_from_errno(errno));
            break;
        }
        const std::string_view name = entry->d_name;
        // Following "." or ".." would walk this folder again or leave the tree; they do not count
        // as entries either.
        if (name == "." || name == "..") continue;
        if (++entries > kMaxEntriesPerFolderInMove) return std::unexpected(refusal(std::string(kFolderTooLarge)));
        const std::string path = os::join_path(folder, std::string(name), flavor);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return std::unexpected(os::file_error_from_errno(errno));
        // Refused before the type checks below, so the walk never leaves the folder through a link
        // or goes round in a loop.
        if (S_ISLNK(st.st_mode)) return std::unexpected(refusal(std::string(kFolderHasSymbolicLinks)));
        if (S_ISDIR(st.st_mode)) {
            if (auto nested = validate_folder(rebase, path, depth + 1, folders_seen, canonicalize); !nested) {
                return nested;
            }
        } else if (S_ISREG(st.st_mode) && is_markdown_path(path, flavor) &&
                   !nuv_package::is_package_path(path)) {
            if (auto checked = check_moved_document(path, rebase, canonicalize); !checked) return checked;
        }
    }
    return {};
}

}  // namespace

// The count continues from the value in folders_seen, so the caller decides where it starts and
// can read the total afterwards. The walk covers folder, while old_folder and new_folder only say
// how paths change.
std::expected<void, FileError> validate_folder_move(const std::string& old_folder, const std::string& new_folder,
                                                    const std::string& folder, std::size_t depth,
                                                    std::size_t& folders_seen) {
    // Nothing changes on disk during the walk, so each folder is made
    // canonical once.
    return validate_folder(FolderRebase{old_folder, new_folder}, folder, depth, folders_seen,
                           memoized(disk_canonicalizer()));
}

}  // namespace document_moves
