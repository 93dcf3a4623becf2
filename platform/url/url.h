// URLs as browsers read them: parsing with an optional base, origins,
// serialization, and the percent-encodings used to build request URLs.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::url {

struct Url {
    std::string scheme;  // lower case, without ":"
    std::string username;
    std::string password;
    std::optional<std::string> host;  // serialized host (domain, IPv4, or [IPv6])
    std::optional<std::uint16_t> port;  // absent when default or not given
    // A URL either has a list of path segments or one opaque path
    // ("mailto:a@b" has the opaque path "a@b").
    std::vector<std::string> path;
    std::optional<std::string> opaque_path;
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"

    bool is_special() const;
    // The full text form ("href").
    std::string serialize(bool exclude_fragment = false) const;
    // "scheme://host[:port]" for http(s), ws(s) and ftp; "null" otherwise.
    std::string origin() const;
    // The path as text: "/a/b" or the opaque path.
    std::string path_text() const;
    // Port given explicitly, or the scheme's default port.
    std::optional<std::uint16_t> port_or_default() const;

    bool operator==(const Url&) const = default;
};

// Parses an absolute URL, or a relative reference against a base.
// The error is "Invalid URL".
std::expected<Url, std::string> parse(std::string_view input, const Url* base = nullptr);

// Percent-encodes one path segment so that it stays one segment: "/", "\",
// "?", "#", "%", spaces, controls and non-ASCII bytes are escaped.
std::string encode_path_segment(std::string_view segment);

// Appends one already-decoded segment to a URL's path, encoding it.
void append_path_segment(Url& url, std::string_view segment);

// application/x-www-form-urlencoded serialization of name/value pairs.
std::string form_urlencode(std::span<const std::pair<std::string, std::string>> pairs);

// Default port of a special scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace platform::url
