/*
 * Accepts pasted links to Markdown files and builds the provider URLs that the rest of the loader
 * uses. parse_repository_link splits a link into decoded segments and refuses those that could
 * change meaning when joined again. The URL builders put such segments together and encode each
 * one on its own, so decoding and encoding have to stay paired. resolve_resource_url builds on
 * raw_file_url to turn relative destinations into absolute ones at the same commit.
 */
#include "remote_document/link.h"

#include "platform/json/json.h"
#include "platform/url/url.h"

namespace remote_document {

namespace url = platform::url;

namespace {

// Length of a white-space character (Unicode White_Space) starting at `i`, or 0.
std::size_t space_at(std::string_view s, std::size_t i) {
  // The index must lie inside the text; callers check that first.
  const auto b = static_cast<unsigned char>(s[i]);
  if (b == ' ' || (b >= 0x09 && b <= 0x0d)) return 1;
  auto rest = s.substr(i);
  for (std::string_view sp : {"\xc2\x85", "\xc2\xa0", "\xe1\x9a\x80", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf",
                              "\xe2\x81\x9f", "\xe3\x80\x80"})
    if (rest.starts_with(sp)) return sp.size();
  // U+2000 to U+200A
  if (rest.size() >= 3 && b == 0xe2 && static_cast<unsigned char>(rest[1]) == 0x80 &&
      static_cast<unsigned char>(rest[2]) >= 0x80 && static_cast<unsigned char>(rest[2]) <= 0x8a)
    return 3;
  return 0;
}

// Length of a white-space character ending at `end` (exclusive), or 0.
std::size_t space_before(std::string_view s, std::size_t end) {
  // The match must have exactly the length tried, or a space further left would count as ending
  // here. For " ab" the attempt with three bytes finds a space of length 1 and is rejected.
  for (std::size_t len = 1; len <= 3 && len <= end; ++len)
    if (space_at(s, end - len) == len) return len;
  return 0;
}

std::string_view trim(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b) {
    std::size_t n = space_at(s, a);
    if (!n) break;
    a += n;
  }
  while (b > a) {
    std::size_t n = space_before(s, b);
    if (!n || b - n < a) break;
    b -= n;
  }
  return s.substr(a, b - a);
}

// Returns -1 for anything but a hexadecimal digit.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Segments arrive decoded, so a slash in one can only come from an escape such as %2F. The
// explicit length 3 keeps the NUL in the searched set; a plain literal would end before it.
bool ambiguous(const std::string& seg) {
  return seg.empty() || seg == "." || seg == ".." || seg.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos;
}

bool ends_with_markdown(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s.ends_with(".md") || s.ends_with(".markdown");
}

std::vector<std::string> concat(std::vector<std::string> a, std::initializer_list<std::string_view> b) {
  for (auto s : b) a.emplace_back(s);
  return a;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Parsing without a base succeeds only for a URL that carries its own scheme.
bool is_absolute_url(std::string_view s) { return url::parse(s).has_value(); }

}  // namespace

std::string_view skip_leading_space(std::string_view text) {
  std::size_t a = 0;
  while (a < text.size()) {
    std::size_t n = space_at(text, a);
    if (!n) break;
    a += n;
  }
  return text.substr(a);
}

const ProviderOrigins& default_origins() {
  static const ProviderOrigins origins;
  return origins;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two digits after the percent sign, so "%4" at the end and "%zz" are copied
    // as they stand. Decoding is a single pass: "%2541" becomes "%41" and not "A".
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(char(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  // One bad sequence returns the whole input undecoded; "%20%ff" keeps its %20 too.
  if (!platform::json::is_valid_utf8(out)) return std::string(text);
  return out;
}

// The length limit applies after trimming, so surrounding white space does not count. A query in
// the link is not carried over, while the fragment is kept for the caller.
std::expected<RepositoryLink, std::string> parse_repository_link(std::string_view text, const ProviderOrigins& origins) {
  const std::string_view trimmed = trim(text);
  if (trimmed.size() > MAX_LINK_BYTES) return std::unexpected(std::string(kLinkTooLong));
  auto parsed = url::parse(trimmed);
  if (!parsed) return std::unexpected(std::string(kNotAbsolute));
  if (parsed->scheme != "https" || !parsed->username.empty() || !parsed->password.empty() || parsed->port)
    return std::unexpected(std::string(kNotPublicHttps));
  if (parsed->opaque_path) return std::unexpected(std::string(kInvalidPath));
  std::vector<std::string> seg;
  for (const auto& s : parsed->path) seg.push_back(percent_decode(s));
  const std::size_t n = seg.size();
  const std::string origin = parsed->origin();

  RepositoryLink link;
  link.origins = origins;
  auto range = [&](std::size_t from, std::size_t to) {  // 0-based, [from, to)
    return std::vector<std::string>(seg.begin() + std::ptrdiff_t(from), seg.begin() + std::ptrdiff_t(to));
  };
  if (origin == origins.github_web) {
    // For /o/r/blob/main/docs/a.md the six segments give repository o, r, reference main and path
    // docs, a.md. Five is the least that leaves a file name. The reference is a single segment, so
    // a branch name with a slash would spill into the path.
    if (n < 5 || (seg[2] != "blob" && seg[2] != "raw")) return std::unexpected(std::string(kUnknownForm));
    link.repository = range(0, 2);
    link.reference = seg[3];
    link.path = range(4, n);
  } else if (origin == origins.github_raw) {
    // The long form with refs/heads or refs/tags is tried first, as the short form would also
    // match it and take "refs" for the reference.
    if (n >= 6 && seg[2] == "refs" && (seg[3] == "heads" || seg[3] == "tags")) {
      link.repository = range(0, 2);
      link.reference = seg[4];
      link.path = range(5, n);
    } else if (n >= 4) {
      link.repository = range(0, 2);
      link.reference = seg[2];
      link.path = range(3, n);
    } else {
      return std::unexpected(std::string(kUnknownForm));
    }
  } else if (origin == origins.gitlab) {
    // GitLab groups can nest, so the first "-" marks where the project ends. In
    // g/s/p/-/blob/main/a.md it is at index 3 of 7 segments, which leaves the three required after
    // it: blob, the reference and one path segment.
    std::size_t k = 0;
    while (k < n && seg[k] != "-") ++k;
    if (k == n || k < 2 || n - k - 1 < 3 || (seg[k + 1] != "blob" && seg[k + 1] != "raw"))
      return std::unexpected(std::string(kGitLabForm));
    link.provider = RepositoryProvider::GitLab;
    link.repository = range(0, k);
    link.reference = seg[k + 2];
    link.path = range(k + 3, n);
  } else {
    return std::unexpected(std::string(kUnknownForm));
  }
  bool bad = ambiguous(link.reference);
  for (const auto& s : link.repository) bad = bad || ambiguous(s);
  for (const auto& s : link.path) bad = bad || ambiguous(s);
  if (bad) return std::unexpected(std::string(kAmbiguous));
  // back() is valid because each accepted form above leaves at least one path segment.
  if (!ends_with_markdown(link.path.back())) return std::unexpected(std::string(kNotMarkdown));
  link.fragment = parsed->fragment;
  return link;
}

std::string url_from_segments(std::string_view origin, const std::vector<std::string>& segments) {
  std::string out(origin);
  for (const auto& s : segments) {
    // URL parsers treat dot segments as steps in the path, so emitting one would make the URL
    // point elsewhere.
    if (s == "." || s == "..") continue;
    out += '/';
    out += url::encode_path_segment(s);
  }
  return out;
}

// The cache derives its key from this URL, so a change to its form makes existing records
// unreachable.
std::string original_file_url(const RepositoryLink& link, std::string_view reference) {
  if (link.provider == RepositoryProvider::GitHub)
    return url_from_segments(link.origins.github_web,
                             concat(concat(link.repository, {"blob", reference}), link.path));
  return url_from_segments(link.origins.gitlab, concat(concat(link.repository, {"-", "blob", reference}), link.path));
}

std::string raw_file_url(const RepositoryLink& link, std::string_view commit) {
  if (link.provider == RepositoryProvider::GitHub)
    return url_from_segments(link.origins.github_raw, concat(concat(link.repository, {commit}), link.path));
  return url_from_segments(link.origins.gitlab, concat(concat(link.repository, {"-", "raw", commit}), link.path));
}

std::string commit_api_url(const RepositoryLink& link) {
  if (link.provider == RepositoryProvider::GitHub)
    return url_from_segments(link.origins.github_api, concat({"repos"}, concat(link.repository, {"commits", link.reference})));
  std::string project;
  // The project path is joined into one segment, whose slashes are then encoded: g, s, p becomes
  // g%2Fs%2Fp. The API expects the whole project in that single place.
  for (const auto& s : link.repository) project += (project.empty() ? "" : "/") + s;
  return url_from_segments(link.origins.gitlab,
                           {"api", "v4", "projects", project, "repository", "commits", link.reference});
}

std::string resolve_resource_url(const RepositoryLink& link, std::string_view commit, std::string_view destination) {
  // Empty destinations, fragments within the document and absolute URLs need no base and stay as
  // written.
  if (destination.empty() || destination.starts_with('#') || is_absolute_url(destination)) return std::string(destination);
  std::string base_text;
  std::string_view rest = destination;
  // A leading slash means the repository root here. Resolved as a plain URL it would mean the root
  // of the host and lose owner, name and commit, so the base becomes the commit's root and the
  // slash is dropped. A destination starting with two slashes names a host and takes the other
  // branch.
  if (destination.starts_with('/') && !destination.starts_with("//")) {
    RepositoryLink root = link;
    root.path = {""};
    base_text = raw_file_url(root, commit);  // ends in "/"
    while (rest.starts_with('/')) rest.remove_prefix(1);
  } else {
    base_text = raw_file_url(link, commit);
  }
  auto base = url::parse(base_text);
  if (!base) return std::string(destination);
  // With the file docs/a.md as base, "../img/b.png" resolves to img/b.png under the same commit.
  // If either parse fails, the destination is returned unchanged.
  auto resolved = url::parse(rest, &*base);
  if (!resolved) return std::string(destination);
  return resolved->serialize();
}

}  // namespace remote_document
