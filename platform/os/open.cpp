/*
 * Sorts targets into open, ask or refuse, and starts the desktop's handler for those that may go.
 * The scheme is looked at first; a target without one, or a file address on this machine, is
 * judged by its extension instead. open_target_argument repeats the classification but stops only
 * refused targets, so one that needs confirming passes through it: asking the user is up to the
 * caller. The decision rests on the text alone, and nothing is looked up on disk for it.
 */
#include "platform/os/open.h"

#include "platform/base/ascii.h"
#include "platform/base/percent.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"

#include <array>
#include <optional>

namespace platform::os {
namespace {

constexpr std::array<std::string_view, 4> kDirectSchemes = {"http", "https", "mailto", "xmpp"};
constexpr std::array<std::string_view, 3> kRefusedSchemes = {"javascript", "vbscript", "data"};
constexpr std::array<std::string_view, 30> kDocumentAndImageExtensions = {
    "md",   "markdown", "mdown", "mkd",  "txt",  "pdf",  "html", "htm", "xhtml", "docx",
    "doc",  "odt",      "rtf",   "epub", "csv",  "png",  "jpg",  "jpeg", "jpe",  "gif",
    "webp", "svg",      "bmp",   "tif",  "tiff", "ico",  "avif", "heic", "ppm",  "xlsx",
};

std::string_view trim(std::string_view s) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}


// The scheme of an address, lower-cased; absent for a path. A single letter
// before ":" is a drive, not a scheme.
std::optional<std::string> scheme_of(std::string_view target) {
    if (target.empty() || !base::is_ascii_letter(target.front())) return std::nullopt;
    std::size_t i = 1;
    while (i < target.size() && (base::is_ascii_letter(target[i]) || (target[i] >= '0' && target[i] <= '9') || target[i] == '+' ||
                                 target[i] == '-' || target[i] == '.')) {
        ++i;
    }
    // The length test sends drive letters to the path rules: "C:\a.md" stops with i at 1 and has
    // no scheme, while "xmpp:me" stops at 4 and yields "xmpp".
    if (i < 2 || i >= target.size() || target[i] != ':') return std::nullopt;
    return lower(target.substr(0, i));
}

bool has_control_character(std::string_view s) {
    for (char c : s) {
        // Without the cast, a signed char holding a UTF-8 byte such as 0xC3 would be negative and
        // count as a control character.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view value) {
    for (auto item : list) {
        if (item == value) return true;
    }
    return false;
}

OpenDecision classify_local_path(std::string_view path) {
    auto extension = path_extension(path, PathFlavor::Posix);
    // Lower-casing lets "Plan.PDF" match "pdf". A name without an extension, such as "Makefile" or
    // ".profile", falls through to Confirm.
    if (extension && contains(kDocumentAndImageExtensions, lower(*extension))) return OpenDecision::Open;
    return OpenDecision::Confirm;
}

}  // namespace

OpenDecision classify_open_target(std::string_view target) {
    target = trim(target);
    if (target.empty() || has_control_character(target)) return OpenDecision::Refuse;
    auto scheme = scheme_of(target);
    if (!scheme) return classify_local_path(target);
    if (contains(kDirectSchemes, *scheme)) return OpenDecision::Open;
    if (contains(kRefusedSchemes, *scheme)) return OpenDecision::Refuse;
    if (*scheme == "file") {
        std::string_view rest = target.substr(5);
        if (rest.substr(0, 2) != "//") return OpenDecision::Confirm;
        rest.remove_prefix(2);
        std::size_t slash = rest.find('/');
        std::string_view host = rest.substr(0, slash);
        // With no slash after the host there is no path to judge, and a host other than localhost
        // may mean another machine; both are left to the user.
        if (slash == std::string_view::npos || !(host.empty() || lower(host) == "localhost")) {
            return OpenDecision::Confirm;
        }
        std::string_view path = rest.substr(slash);
        // The query and fragment are cut off before decoding, so an encoded mark stays in the
        // name: "/a%23b.pdf?x" becomes "/a%23b.pdf", then "/a#b.pdf", which classifies as Open.
        path = path.substr(0, path.find_first_of("?#"));
        return classify_local_path(platform::base::percent_decode(path));
    }
    return OpenDecision::Confirm;
}

std::expected<std::string, std::string> open_target_argument(std::string_view target) {
    target = trim(target);
    if (classify_open_target(target) == OpenDecision::Refuse) {
        return std::unexpected(std::string("This target cannot be opened."));
    }
    if (scheme_of(target)) return std::string(target);
    auto absolute = absolute_path(target);
    if (!absolute) return std::unexpected(absolute.error());
    return "file://" + platform::base::percent_encode(*absolute, "/-._~!$&'()*+,;=:@");
}

std::expected<void, std::string> open_with_default_handler(std::string_view target) {
    auto argument = open_target_argument(target);
    if (!argument) return std::unexpected(argument.error());
    ProcessOptions options;
    options.argv = {"xdg-open", *argument};
    auto started = spawn_detached(options);
    if (!started) return std::unexpected(started.error());
    return {};
}

}  // namespace platform::os
