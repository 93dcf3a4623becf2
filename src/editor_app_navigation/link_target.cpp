/*
 * Sorts the target of an activated link into a heading, an outside address, a Markdown document,
 * another local file or something for the system shell. Classification trims the target, settles
 * bare fragments and known web schemes first, then resolves the rest to a local path against the
 * document's folder, and whatever does not resolve falls back to the shell. The helpers work on
 * UTF-8 bytes and fold only ASCII letters. Nothing here keeps state, and the disk is asked only
 * when two paths still differ after normalising.
 */
#include "editor_app_navigation/link_target.h"

#include <algorithm>
#include <filesystem>

#include "platform/base/percent.h"
#include "platform/os/files.h"

namespace nuv::editor_app_navigation {

namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only s is folded, so the prefix must be given in lower case; an upper-case letter in it would
// never match.
bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower_ascii(s[i]) != prefix[i]) return false;
  return true;
}

bool ends_with_ci(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && starts_with_ci(s.substr(s.size() - suffix.size()), suffix);
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A scheme of two or more characters before ":" (a single letter is a drive).
bool has_scheme(std::string_view s) {
  if (s.empty() || !is_letter(s.front())) return false;
  std::size_t i = 1;
  while (i < s.size() && (is_letter(s[i]) || (s[i] >= '0' && s[i] <= '9') || s[i] == '+' || s[i] == '-' || s[i] == '.'))
    ++i;
  // For "C:/x" the scan stops at i = 1, so it counts as a drive, while "ftp:" reaches 3 and is a
  // scheme.
  return i >= 2 && i < s.size() && s[i] == ':';
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point starting at byte i and its length; a stray byte counts as
// itself with length 1.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  // A sequence cut off by the end of the text is read as one byte, which keeps the loop below
  // within s.
  if (i + n > s.size()) return {b, 1};
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return {c, n};
}

// Windows forms that are absolute wherever the link was written: a drive
// ("C:/", "C:\") or a network share ("//server", "\\server").
bool is_absolute_like(std::string_view p) {
  if (!p.empty() && p.front() == '/') return true;
  return p.size() >= 3 && is_letter(p[0]) && p[1] == ':' && (p[2] == '/' || p[2] == '\\');
}

std::string decode_percent(std::string_view s) {
  if (s.find('%') == std::string_view::npos) return std::string(s);
  auto decoded = platform::base::percent_decode_strict(s);
  // Any failure keeps the whole text undecoded, so a file really named "100%.md" can still be
  // found.
  if (!decoded || !platform::base::is_valid_utf8(*decoded) || decoded->find('\0') != std::string::npos)
    return std::string(s);
  return std::move(*decoded);
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto [c, n] = decode_at(text, start);
    if (!is_unicode_space(c)) break;
    start += n;
  }
  std::size_t end = text.size();
  while (end > start) {
    std::size_t i = end - 1;
    while (i > start && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    auto [c, n] = decode_at(text, i);
    // When the code point found does not end exactly at end, the bytes are stray continuation
    // bytes, and trimming stops rather than cut into them.
    if (i + n != end || !is_unicode_space(c)) break;
    end = i;
  }
  return text.substr(start, end - start);
}

bool is_external_uri(std::string_view target) {
  return starts_with_ci(target, "http://") || starts_with_ci(target, "https://") || starts_with_ci(target, "mailto:") ||
         starts_with_ci(target, "xmpp:");
}

bool is_markdown_path(std::string_view path) {
  // Only the last component counts, so "notes.md/pic.png" is no Markdown path.
  std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return ends_with_ci(name, ".md") || ends_with_ci(name, ".markdown") || ends_with_ci(name, ".nuvpack") ||
         ends_with_ci(name, ".mdpack");
}

std::optional<LocalTarget> resolve_local_target(std::string_view target,
                                                const std::optional<std::string>& document_folder) {
  std::string_view t = trim_unicode_space(target);
  if (t.empty() || is_external_uri(t)) return std::nullopt;
  std::optional<std::string> fragment;
  std::string_view path_part = t;
  // The split comes before percent decoding, so an escaped "#" stays in the path: "a%23b.md#x"
  // gives the file name "a#b.md" and the fragment "x".
  if (std::size_t hash = t.find('#'); hash != std::string_view::npos) {
    fragment = std::string(t.substr(hash + 1));
    path_part = t.substr(0, hash);
  }
  if (path_part.empty()) return std::nullopt;
  if (starts_with_ci(path_part, "file:")) {
    path_part.remove_prefix(5);
    if (path_part.starts_with("//")) {
      path_part.remove_prefix(2);
      // Only this computer's files: an empty host or "localhost".
      std::size_t slash = path_part.find('/');
      std::string_view host = path_part.substr(0, slash);
      if (!host.empty() && !(host.size() == 9 && starts_with_ci(host, "localhost"))) return std::nullopt;
      if (slash == std::string_view::npos) return std::nullopt;
      path_part.remove_prefix(slash);
    }
    // "file:///C:/x" names a drive path.
    if (path_part.size() >= 4 && path_part[0] == '/' && is_letter(path_part[1]) && path_part[2] == ':' &&
        (path_part[3] == '/' || path_part[3] == '\\'))
      path_part.remove_prefix(1);
    if (path_part.empty()) return std::nullopt;
  } else if (has_scheme(path_part)) {
    return std::nullopt;
  }
  std::string path = decode_percent(path_part);
  // Runs after decoding, so an escaped backslash separates folders too and a "\\server" share
  // passes the leading slash test below.
  std::replace(path.begin(), path.end(), '\\', '/');
  if (!is_absolute_like(path) && document_folder) {
    std::filesystem::path joined = std::filesystem::path(*document_folder) / path;
    path = joined.lexically_normal().string();
  }
  return LocalTarget{std::move(path), std::move(fragment)};
}

bool paths_name_same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  auto components = [](const std::string& p) {
    std::string s = p;
    std::replace(s.begin(), s.end(), '\\', '/');
    return std::filesystem::path(s).lexically_normal();
  };
  // The lexical comparison also serves files that do not exist; the identities below count only
  // when both can be read.
  if (components(a) == components(b)) return true;
  auto ia = platform::os::file_identity(a);
  auto ib = platform::os::file_identity(b);
  return ia && ib && *ia == *ib;
}

LinkTarget classify_link(std::string_view target, const std::optional<std::string>& document_path) {
  std::string_view t = trim_unicode_space(target);
  // Must precede resolving, which refuses a target with nothing before "#" and would send it to
  // the shell.
  if (!t.empty() && t.front() == '#') return {LinkTarget::Kind::Heading, {}, {}, std::string(t.substr(1))};
  if (is_external_uri(t)) return {LinkTarget::Kind::External, std::string(t), {}, std::nullopt};
  std::optional<std::string> folder;
  if (document_path) {
    std::filesystem::path parent = std::filesystem::path(*document_path).parent_path();
    if (!parent.empty()) folder = parent.string();
  }
  std::optional<LocalTarget> local = resolve_local_target(t, folder);
  if (!local) return {LinkTarget::Kind::Shell, std::string(t), {}, std::nullopt};
  // A link to the open document without a fragment is not a heading and goes on to the tests
  // below.
  if (local->fragment && document_path && paths_name_same_file(local->path, *document_path))
    return {LinkTarget::Kind::Heading, {}, {}, std::move(local->fragment)};
  if (is_markdown_path(local->path))
    return {LinkTarget::Kind::MarkdownDocument, {}, std::move(local->path), std::move(local->fragment)};
  return {LinkTarget::Kind::LocalFile, {}, std::move(local->path), std::nullopt};
}

}  // namespace nuv::editor_app_navigation
