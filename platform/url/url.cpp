/*
 * Turns text into a Url, writes it back as text and encodes pieces for building one. parse()
 * cleans the input and then runs a state machine over it byte by byte: states collect a part in a
 * shared buffer, and a delimiter flushes that part into the Url and picks the next state. Hosts go
 * through parse_host, which tells IPv6, IPv4 and names apart. Parts are stored already normalized
 * and percent-encoded, so serialize() only joins them. A relative reference takes the parts it
 * lacks from the base URL.
 */
#include "platform/url/url.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace platform::url {
namespace {

constexpr std::string_view kInvalid = "Invalid URL";

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
// Expects a character that is_hex accepts; F gives 5 + 10 = 15.
int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    return lower(c) - 'a' + 10;
}

// Percent-encode sets as predicates over bytes.
enum class EncodeSet { C0, Fragment, Query, SpecialQuery, Path, Userinfo, Segment, Form };

// Controls, DEL and non-ASCII bytes are encoded in every set. That early answer also keeps 0 away
// from strchr, which would match the terminator. '%' is encoded only by Segment and Form;
// elsewhere it passes, so escapes already in a URL aren't encoded twice.
bool in_set(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7e) return true;
    auto any = [c](const char* chars) { return std::strchr(chars, c) != nullptr; };
    switch (set) {
        case EncodeSet::C0: return false;
        case EncodeSet::Fragment: return any(" \"<>`");
        case EncodeSet::Query: return any(" \"#<>");
        case EncodeSet::SpecialQuery: return any(" \"#<>'");
        case EncodeSet::Path: return any(" \"#<>?`{}");
        case EncodeSet::Userinfo: return any(" \"#<>?`{}/:;=@[\\]^|");
        case EncodeSet::Segment: return any(" \"#<>?`{}/\\%");
        case EncodeSet::Form: return !(is_alpha(char(c)) || is_digit(char(c)) || any("*-._"));
    }
    return false;
}

// Works on single bytes, so a UTF-8 character becomes one escape per byte: ä is C3 A4 and gives
// %C3%A4.
void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
    static constexpr char digits[] = "0123456789ABCDEF";
    if (in_set(c, set)) {
        out.push_back('%');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    } else {
        out.push_back(char(c));
    }
}

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A '%' without two hex digits after it stays as it is. There is one pass only: %2541
        // becomes %41, not A.
        if (s[i] == '%' && i + 2 < s.size() && is_hex(s[i + 1]) && is_hex(s[i + 2])) {
            out.push_back(char(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

bool is_special_scheme(std::string_view s) {
    return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

// Both C: and C| count, unless normalized_only asks for the colon form that parse() stores.
bool is_windows_drive_letter(std::string_view s, bool normalized_only = false) {
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || (!normalized_only && s[1] == '|'));
}

// The drive must be a whole segment: C:/x and a lone C| match, C:x doesn't.
bool starts_with_windows_drive_letter(std::string_view rest) {
    if (rest.size() < 2 || !is_windows_drive_letter(rest.substr(0, 2))) return false;
    if (rest.size() == 2) return true;
    char c = rest[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

// An encoded dot counts as a dot, with a small or capital E, because the path parser keeps escapes
// as written.
bool is_single_dot(std::string_view s) {
    return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && lower(s[2]) == 'e');
}

bool is_double_dot(std::string_view s) {
    std::string l;
    for (char c : s) l.push_back(lower(c));
    return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// ---- hosts -------------------------------------------------------------

std::optional<std::string> serialize_ipv6(const std::array<std::uint16_t, 8>& a) {
    // Starting at length 1 means that a single zero is never shortened, and the strict comparison
    // below keeps the first of equally long runs.
    int best = -1, best_len = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && a[j] == 0) ++j;
        if (j - i > best_len) {
            best = i;
            best_len = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    std::string out = "[";
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && a[i] == 0) continue;
        ignore0 = false;
        // Inside the address the piece before has already written one colon, so one more makes
        // "::"; at the start both are needed. The pieces 1,0,0,2,0,0,3,0 give [1::2:0:0:3:0].
        if (best == i) {
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        static constexpr char digits[] = "0123456789abcdef";
        std::string piece;
        unsigned v = a[i];
        do {
            piece.insert(piece.begin(), digits[v & 15]);
            v >>= 4;
        } while (v);
        out += piece;
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

// Takes the text without its brackets. piece is the index of the next 16-bit group, and compress
// the index just after a "::", or -1. Groups after the "::" are stored right behind it and moved
// to the end once their number is known.
std::optional<std::string> parse_ipv6(std::string_view in) {
    std::array<std::uint16_t, 8> address{};
    int piece = 0;
    int compress = -1;
    size_t p = 0;
    // A leading colon is valid only as "::". Both indexes become 1, leaving group 0 as a zero that
    // the "::" covers.
    if (p < in.size() && in[p] == ':') {
        if (p + 1 >= in.size() || in[p + 1] != ':') return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (p < in.size()) {
        // Text remains after eight groups; stopping here also keeps the writes below inside the
        // array.
        if (piece == 8) return std::nullopt;
        // A single colon is consumed after its group, so a colon here is the second of a "::",
        // which may occur once.
        if (in[p] == ':') {
            if (compress != -1) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && p < in.size() && is_hex(in[p])) {
            value = value * 16 + unsigned(hex_value(in[p]));
            ++p;
            ++length;
        }
        // The digits just read belong to an embedded IPv4 address, so step back and read them as
        // decimal. The address fills two groups, hence piece may be 6 at most.
        if (p < in.size() && in[p] == '.') {
            if (length == 0) return std::nullopt;
            p -= size_t(length);
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (p < in.size()) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (in[p] == '.' && numbers_seen < 4) ++p;
                    else return std::nullopt;
                }
                if (p >= in.size() || !is_digit(in[p])) return std::nullopt;
                while (p < in.size() && is_digit(in[p])) {
                    int n = in[p] - '0';
                    // -1 means no digit yet. A leading zero is refused: 0 is fine, 01 isn't.
                    if (ipv4_piece == -1) ipv4_piece = n;
                    else if (ipv4_piece == 0) return std::nullopt;
                    else ipv4_piece = ipv4_piece * 10 + n;
                    if (ipv4_piece > 255) return std::nullopt;
                    ++p;
                }
                // Two numbers share a group: 1.2 gives 1 * 0x100 + 2 = 0x0102, and piece moves on
                // after the second and fourth.
                address[size_t(piece)] = std::uint16_t(address[size_t(piece)] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (p < in.size() && in[p] == ':') {
            ++p;
            // A single colon at the end announces a group that doesn't come.
            if (p >= in.size()) return std::nullopt;
        } else if (p < in.size()) {
            return std::nullopt;
        }
        address[size_t(piece)] = std::uint16_t(value);
        ++piece;
    }
    // Moves the groups after "::" to the end, last one first. 1::2:3 arrives as 1,0,2,3 with
    // compress 2 and piece 4; two swaps put 3 into slot 7 and 2 into slot 6, and the zeros they
    // displace fill the gap.
    if (compress != -1) {
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[size_t(piece)], address[size_t(compress + swaps - 1)]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return serialize_ipv6(address);
}

// Parses one IPv4 part: decimal, 0x hexadecimal or 0 octal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    int radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        radix = 16;
    } else if (s.size() >= 2 && s[0] == '0') {
        s.remove_prefix(1);
        radix = 8;
    }
    // Only a bare 0x gets here empty, and it counts as 0.
    if (s.empty()) return 0;
    std::uint64_t v = 0;
    for (char c : s) {
        int d;
        if (radix == 16 && is_hex(c)) d = hex_value(c);
        else if (radix == 10 && is_digit(c)) d = c - '0';
        else if (radix == 8 && c >= '0' && c <= '7') d = c - '0';
        else return std::nullopt;
        v = v * std::uint64_t(radix) + std::uint64_t(d);
        if (v > 0xffffffffffULL) v = 0xffffffffffULL;  // saturate: fails the range check below
    }
    return v;
}

// Returns at least one part, even for empty text, so callers may use back(); a dot at the end adds
// an empty last part.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

bool ends_in_a_number(std::string_view host) {
    auto parts = split_dots(host);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    auto last = parts.back();
    // An all-digit part counts even when it is bad octal such as 09; parse_ipv4 then refuses the
    // host, which would otherwise pass as a name.
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
    return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
    auto parts = split_dots(host);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    // The last part fills all the bytes that the others leave. For 0x7f.1 the numbers are 127 and
    // 1, the limit is 256^3, and 1 + 127 * 256^3 prints as 127.0.0.1. With four parts the limit is
    // 256.
    std::uint64_t limit = 1;
    for (size_t i = 0; i < 5 - numbers.size(); ++i) limit *= 256;
    if (numbers.back() >= limit) return std::nullopt;
    std::uint64_t ipv4 = numbers.back();
    for (size_t i = 0; i + 1 < numbers.size(); ++i) {
        std::uint64_t m = 1;
        for (size_t k = 0; k < 3 - i; ++k) m *= 256;
        ipv4 += numbers[i] * m;
    }
    std::string out;
    for (int i = 3; i >= 0; --i) {
        out += std::to_string((ipv4 >> (8 * i)) & 0xff);
        if (i) out += '.';
    }
    return out;
}

bool forbidden_host_char(unsigned char c) {
    return c == 0 || std::strchr("\t\n\r #/:<>?@[\\]^|", c) != nullptr;
}
bool forbidden_domain_char(unsigned char c) {
    return forbidden_host_char(c) || c < 0x20 || c == '%' || c == 0x7f;
}

// Plain ASCII names only need lower case. A name with an xn-- label goes through ICU even if it is
// ASCII, so that the encoded label gets checked.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
    bool ascii = std::all_of(domain.begin(), domain.end(), [](char c) { return (unsigned char)c < 0x80; });
    std::string lowered;
    for (char c : domain) lowered.push_back(lower(c));
    bool punycode = lowered.rfind("xn--", 0) == 0 || lowered.find(".xn--") != std::string::npos;
    if (ascii && !punycode) return lowered;

    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    if (U_FAILURE(status)) return std::nullopt;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    char buffer[1024];
    int32_t n = uidna_nameToASCII_UTF8(idna, domain.data(), int32_t(domain.size()), buffer, sizeof buffer, &info, &status);
    // Closed before the results are checked, so that no return below leaks it.
    uidna_close(idna);
    // ICU reports faults of a name in info.errors while status can still be success, so both are
    // tested. The bits listed here, about empty labels, lengths and hyphens, don't refuse a host.
    constexpr std::uint32_t tolerated = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                        UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                        UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    if (U_FAILURE(status) || (info.errors & ~tolerated) != 0 || n <= 0 || n >= int32_t(sizeof buffer))
        return std::nullopt;
    return std::string(buffer, size_t(n));
}

std::optional<std::string> parse_host(std::string_view input, bool special) {
    if (!input.empty() && input.front() == '[') {
        // A lone '[' fails here too, since it is also the last character, so size() - 2 can't
        // underflow.
        if (input.back() != ']') return std::nullopt;
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    // Hosts of other schemes stay opaque: case and escapes are kept, an empty host is allowed, and
    // only controls and non-ASCII bytes get encoded.
    if (!special) {
        std::string out;
        for (unsigned char c : input) {
            if (forbidden_host_char(c)) return std::nullopt;
            append_encoded(out, c, EncodeSet::C0);
        }
        return out;
    }
    // Decoding comes first so that escapes can spell letters of the name. The forbidden characters
    // must be checked after it: exa%00mple has a NUL only once decoded.
    auto ascii = domain_to_ascii(percent_decode(input));
    if (!ascii || ascii->empty()) return std::nullopt;
    for (unsigned char c : *ascii)
        if (forbidden_domain_char(c)) return std::nullopt;
    if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

void copy_authority(Url& url, const Url& base) {
    url.username = base.username;
    url.password = base.password;
    url.host = base.host;
    url.port = base.port;
}

// Removes the last segment, but leaves the drive of a file URL: going up from C: stays at C:. On
// an empty path it does nothing, so surplus ".." segments stop at the root.
void shorten_path(Url& url) {
    if (url.scheme == "file" && url.path.size() == 1 && is_windows_drive_letter(url.path[0], true)) return;
    if (!url.path.empty()) url.path.pop_back();
}

enum class State {
    SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative,
    RelativeSlash, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host,
    Port, File, FileSlash, FileHost, PathStart, Path, OpaquePath, Query, Fragment,
};

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

// parse() stores a port only when it differs from the default, so an https URL without one gives
// 443 here.
std::optional<std::uint16_t> Url::port_or_default() const { return port ? port : default_port(scheme); }

// A slash goes before each segment, so an empty last segment makes a trailing slash: a and "" give
// /a/, while an empty path gives no text.
std::string Url::path_text() const {
    if (opaque_path) return *opaque_path;
    std::string out;
    for (const auto& segment : path) {
        out += '/';
        out += segment;
    }
    return out;
}

std::string Url::serialize(bool exclude_fragment) const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        // A password without a username still needs its colon, as in :pw@; an empty password drops
        // the colon.
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += '@';
        }
        out += *host;
        if (port) out += ":" + std::to_string(*port);
    } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
        // Without a host, a path that starts with an empty segment would print as //x and read
        // back as host x. With the prefix it is /.//x, and the parser drops the dot segment.
        out += "/.";
    }
    out += path_text();
    // Present but empty differs from absent: a bare ? at the end is kept, and the same goes for #.
    if (query) out += "?" + *query;
    if (!exclude_fragment && fragment) out += "#" + *fragment;
    return out;
}

// Leaves out user and password, and shows a port only if one is stored. File URLs and schemes not
// listed give the text null.
std::string Url::origin() const {
    if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp") {
        std::string out = scheme + "://" + host.value_or("");
        if (port) out += ":" + std::to_string(*port);
        return out;
    }
    return "null";
}

// base may be null; then text without a scheme is refused. It is only read, and every failure
// returns the same text.
std::expected<Url, std::string> parse(std::string_view raw, const Url* base) {
    auto fail = [] { return std::unexpected(std::string(kInvalid)); };
    // Strip leading and trailing C0 controls and spaces, and every tab or newline.
    while (!raw.empty() && (unsigned char)raw.front() <= 0x20) raw.remove_prefix(1);
    while (!raw.empty() && (unsigned char)raw.back() <= 0x20) raw.remove_suffix(1);
    std::string input;
    input.reserve(raw.size());
    for (char c : raw)
        if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);

    Url url;
    State state = State::SchemeStart;
    std::string buffer;
    bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
    const size_t n = input.size();
    constexpr int kEof = -1;

    // Runs one step past the last byte, so that the current state sees kEof and can flush its
    // part. --p makes the next state read the same byte again; from position 0 it wraps to
    // size_t(-1), which ++p brings back to 0 and which the exit test must not take for the end.
    for (size_t p = 0;; ++p) {
        const int c = p < n ? (unsigned char)input[p] : kEof;
        auto remaining = [&]() -> std::string_view {
            return p + 1 <= n ? std::string_view(input).substr(p + 1) : std::string_view();
        };
        switch (state) {
            case State::SchemeStart:
                if (c != kEof && is_alpha(char(c))) {
                    buffer.push_back(lower(char(c)));
                    state = State::Scheme;
                } else {
                    state = State::NoScheme;
                    --p;
                }
                break;
            case State::Scheme:
                if (c != kEof && (is_alpha(char(c)) || is_digit(char(c)) || c == '+' || c == '-' || c == '.')) {
                    buffer.push_back(lower(char(c)));
                } else if (c == ':') {
                    url.scheme = buffer;
                    buffer.clear();
                    if (url.scheme == "file") {
                        state = State::File;
                    } else if (url.is_special() && base && base->scheme == url.scheme) {
                        // https:x against an https base is a relative path; without such a base
                        // the x is read as a host.
                        state = State::SpecialRelativeOrAuthority;
                    } else if (url.is_special()) {
                        state = State::SpecialAuthoritySlashes;
                    } else if (remaining().starts_with("/")) {
                        state = State::PathOrAuthority;
                        ++p;
                    } else {
                        url.opaque_path = "";
                        state = State::OpaquePath;
                    }
                } else {
                    buffer.clear();
                    state = State::NoScheme;
                    // No scheme after all, as in img/a.png: start over at the first byte, since
                    // ++p turns this into 0.
                    p = size_t(-1);
                }
                break;
            case State::NoScheme:
                // A base with an opaque path has no segments to resolve against and accepts only a
                // fragment.
                if (!base || (base->opaque_path && c != '#')) return fail();
                if (base->opaque_path && c == '#') {
                    url.scheme = base->scheme;
                    url.opaque_path = base->opaque_path;
                    url.query = base->query;
                    // The Fragment state appends through *url.fragment, so it must hold a value
                    // first; the same goes for query and opaque_path in their states.
                    url.fragment = "";
                    state = State::Fragment;
                } else if (base->scheme != "file") {
                    state = State::Relative;
                    --p;
                } else {
                    state = State::File;
                    --p;
                }
                break;
            case State::SpecialRelativeOrAuthority:
                if (c == '/' && remaining().starts_with("/")) {
                    state = State::SpecialAuthorityIgnoreSlashes;
                    ++p;
                } else {
                    state = State::Relative;
                    --p;
                }
                break;
            case State::PathOrAuthority:
                if (c == '/') {
                    state = State::Authority;
                } else {
                    state = State::Path;
                    --p;
                }
                break;
            case State::Relative:
                // base isn't null here: both ways into this state have tested it.
                url.scheme = base->scheme;
                if (c == '/') {
                    state = State::RelativeSlash;
                } else if (url.is_special() && c == '\\') {
                    state = State::RelativeSlash;
                } else {
                    // Start with everything the base has except its fragment, then drop what the
                    // reference replaces. An empty reference keeps path and query.
                    copy_authority(url, *base);
                    url.path = base->path;
                    url.query = base->query;
                    if (c == '?') {
                        url.query = "";
                        state = State::Query;
                    } else if (c == '#') {
                        url.fragment = "";
                        state = State::Fragment;
                    } else if (c != kEof) {
                        url.query.reset();
                        shorten_path(url);
                        state = State::Path;
                        --p;
                    }
                }
                break;
            case State::RelativeSlash:
                // Two slashes start a new authority; a single one keeps the base's host and starts
                // an empty path.
                if (url.is_special() && (c == '/' || c == '\\')) {
                    state = State::SpecialAuthorityIgnoreSlashes;
                } else if (c == '/') {
                    state = State::Authority;
                } else {
                    copy_authority(url, *base);
                    state = State::Path;
                    --p;
                }
                break;
            case State::SpecialAuthoritySlashes:
                if (c == '/' && remaining().starts_with("/")) {
                    state = State::SpecialAuthorityIgnoreSlashes;
                    ++p;
                } else {
                    // Missing slashes are tolerated: both branches lead to the state that skips
                    // any number of slashes and backslashes.
                    state = State::SpecialAuthorityIgnoreSlashes;
                    --p;
                }
                break;
            case State::SpecialAuthorityIgnoreSlashes:
                if (c != '/' && c != '\\') {
                    state = State::Authority;
                    --p;
                }
                break;
            case State::Authority:
                if (c == '@') {
                    // The '@' before this one turns out to be part of the user info. In a@b@h the
                    // second '@' adds %40b to the username a, and h is the host.
                    if (at_sign_seen) buffer.insert(0, "%40");
                    at_sign_seen = true;
                    for (unsigned char b : buffer) {
                        // Only the first colon splits name from password; later ones are encoded
                        // into the password.
                        if (b == ':' && !password_token_seen) {
                            password_token_seen = true;
                            continue;
                        }
                        append_encoded(password_token_seen ? url.password : url.username, b, EncodeSet::Userinfo);
                    }
                    buffer.clear();
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\')) {
                    if (at_sign_seen && buffer.empty()) return fail();
                    // The buffer holds the bytes since the last '@', or since the start of the
                    // authority. Going back over them lets the Host state read them again, now as
                    // host and port.
                    p -= buffer.size() + 1;
                    buffer.clear();
                    state = State::Host;
                } else {
                    buffer.push_back(char(c));
                }
                break;
            case State::Host:
                // Colons inside brackets belong to an IPv6 address and don't start a port.
                if (c == ':' && !inside_brackets) {
                    if (buffer.empty()) return fail();
                    auto host = parse_host(buffer, url.is_special());
                    if (!host) return fail();
                    url.host = *host;
                    buffer.clear();
                    state = State::Port;
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\')) {
                    --p;
                    if (url.is_special() && buffer.empty()) return fail();
                    auto host = parse_host(buffer, url.is_special());
                    if (!host) return fail();
                    url.host = *host;
                    buffer.clear();
                    state = State::PathStart;
                } else {
                    if (c == '[') inside_brackets = true;
                    if (c == ']') inside_brackets = false;
                    buffer.push_back(char(c));
                }
                break;
            case State::Port:
                if (c != kEof && is_digit(char(c))) {
                    buffer.push_back(char(c));
                    // Leading zeros are allowed; the value must stay a 16-bit number.
                    size_t first = buffer.find_first_not_of('0');
                    // At most five significant digits keep the conversion below from overflowing;
                    // 65536 passes here and fails there.
                    if (first != std::string::npos && buffer.size() - first > 5) return fail();
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\')) {
                    if (!buffer.empty()) {
                        unsigned long port = 0;
                        for (char d : buffer) port = port * 10 + unsigned(d - '0');
                        if (port > 65535) return fail();
                        // Storing no port for the default makes URLs with and without :443
                        // serialize alike.
                        if (default_port(url.scheme) == std::optional<std::uint16_t>(std::uint16_t(port)))
                            url.port.reset();
                        else
                            url.port = std::uint16_t(port);
                        buffer.clear();
                    }
                    state = State::PathStart;
                    --p;
                } else {
                    return fail();
                }
                break;
            case State::File:
                url.scheme = "file";
                // An empty host, unlike an absent one, makes serialize() write the two slashes.
                url.host = "";
                if (c == '/' || c == '\\') {
                    state = State::FileSlash;
                } else if (base && base->scheme == "file") {
                    url.host = base->host;
                    url.path = base->path;
                    url.query = base->query;
                    if (c == '?') {
                        url.query = "";
                        state = State::Query;
                    } else if (c == '#') {
                        url.fragment = "";
                        state = State::Fragment;
                    } else if (c != kEof) {
                        url.query.reset();
                        // A reference such as C|/x names its own drive, so the base path goes
                        // entirely; otherwise only its last segment does.
                        if (!starts_with_windows_drive_letter(std::string_view(input).substr(p))) shorten_path(url);
                        else url.path.clear();
                        state = State::Path;
                        --p;
                    }
                } else {
                    state = State::Path;
                    --p;
                }
                break;
            case State::FileSlash:
                if (c == '/' || c == '\\') {
                    state = State::FileHost;
                } else {
                    if (base && base->scheme == "file") {
                        url.host = base->host;
                        // /x against a base on drive C: stays on that drive and gives C:/x.
                        if (!starts_with_windows_drive_letter(std::string_view(input).substr(p)) && !base->path.empty() &&
                            is_windows_drive_letter(base->path[0], true))
                            url.path.push_back(base->path[0]);
                    }
                    state = State::Path;
                    --p;
                }
                break;
            case State::FileHost:
                if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --p;
                    // A drive in the place of the host is the start of the path. The buffer isn't
                    // cleared, so the Path state stores it as the first segment.
                    if (is_windows_drive_letter(buffer)) {
                        state = State::Path;
                    } else if (buffer.empty()) {
                        url.host = "";
                        state = State::PathStart;
                    } else {
                        auto host = parse_host(buffer, true);
                        if (!host) return fail();
                        url.host = *host == "localhost" ? "" : *host;
                        buffer.clear();
                        state = State::PathStart;
                    }
                } else {
                    buffer.push_back(char(c));
                }
                break;
            case State::PathStart:
                if (url.is_special()) {
                    state = State::Path;
                    // Special schemes always get a path: at the end of input the Path state adds
                    // an empty segment, which prints as a slash. Other schemes may end with no
                    // path at all.
                    if (c != '/' && c != '\\') --p;
                } else if (c == '?') {
                    url.query = "";
                    state = State::Query;
                } else if (c == '#') {
                    url.fragment = "";
                    state = State::Fragment;
                } else if (c != kEof) {
                    state = State::Path;
                    if (c != '/') --p;
                } else if (!url.host) {
                    // nothing to add
                }
                break;
            case State::Path: {
                const bool slash = c == '/' || (url.is_special() && c == '\\');
                if (c == kEof || slash || c == '?' || c == '#') {
                    // If no slash follows the dots, an empty segment keeps the trailing slash:
                    // /a/b/.. and /a/. both become /a/.
                    if (is_double_dot(buffer)) {
                        shorten_path(url);
                        if (!slash) url.path.emplace_back();
                    } else if (is_single_dot(buffer) && !slash) {
                        url.path.emplace_back();
                    } else if (!is_single_dot(buffer)) {
                        // Only the first segment can be a drive, and it is stored with a colon,
                        // the form shorten_path looks for.
                        if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer))
                            buffer[1] = ':';
                        url.path.push_back(buffer);
                    }
                    buffer.clear();
                    if (c == '?') {
                        url.query = "";
                        state = State::Query;
                    } else if (c == '#') {
                        url.fragment = "";
                        state = State::Fragment;
                    }
                } else {
                    // '%' isn't in this set, so %2e reaches the dot tests above unchanged.
                    append_encoded(buffer, (unsigned char)c, EncodeSet::Path);
                }
                break;
            }
            case State::OpaquePath:
                if (c == '?') {
                    url.query = "";
                    state = State::Query;
                } else if (c == '#') {
                    url.fragment = "";
                    state = State::Fragment;
                } else if (c != kEof) {
                    // Only controls and non-ASCII bytes are encoded; slashes and dots have no
                    // meaning here.
                    append_encoded(*url.opaque_path, (unsigned char)c, EncodeSet::C0);
                }
                break;
            case State::Query:
                if (c == '#' || c == kEof) {
                    for (unsigned char b : buffer)
                        append_encoded(*url.query, b, url.is_special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
                    buffer.clear();
                    if (c == '#') {
                        url.fragment = "";
                        state = State::Fragment;
                    }
                } else {
                    buffer.push_back(char(c));
                }
                break;
            case State::Fragment:
                if (c != kEof) append_encoded(*url.fragment, (unsigned char)c, EncodeSet::Fragment);
                break;
        }
        // A state that steps back re-reads the end of input in its new state.
        if (p != size_t(-1) && p >= n) break;
    }
    return url;
}

// The text is data, not URL syntax: slash, backslash and '%' are encoded too, so a/b stays one
// segment and %41 becomes %2541.
std::string encode_path_segment(std::string_view segment) {
    std::string out;
    out.reserve(segment.size());
    for (unsigned char c : segment) append_encoded(out, c, EncodeSet::Segment);
    return out;
}

void append_path_segment(Url& url, std::string_view segment) {
    // The root path is one empty segment; without the clear, projects would give //projects. An
    // empty segment after others stays, so /a/ plus b is /a//b.
    if (url.path.size() == 1 && url.path[0].empty()) url.path.clear();
    url.path.push_back(encode_path_segment(segment));
}

// Pairs keep their order and duplicates. A blank becomes '+', so a real '+' has to be encoded, as
// %2B; '&' and '=' in the data are encoded too, which leaves the bare ones as separators.
std::string form_urlencode(std::span<const std::pair<std::string, std::string>> pairs) {
    std::string out;
    auto encode = [&out](std::string_view s) {
        for (unsigned char c : s) {
            if (c == ' ') out.push_back('+');
            else append_encoded(out, c, EncodeSet::Form);
        }
    };
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i) out.push_back('&');
        encode(pairs[i].first);
        out.push_back('=');
        encode(pairs[i].second);
    }
    return out;
}

}  // namespace platform::url
