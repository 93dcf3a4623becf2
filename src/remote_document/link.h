// Links to Markdown files of public GitHub and GitLab repositories: checking
// a pasted link, and every URL built from a checked link (the file's web
// page, the raw file at a commit, the commit lookup endpoint, and the
// absolute form of a relative destination inside the document). Pure
// functions; safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace remote_document {

enum class RepositoryProvider : std::uint8_t { GitHub, GitLab };

// The hosts links are accepted from and requests go to; each an https
// origin without a trailing slash, compared exactly.
struct ProviderOrigins {
  std::string github_web = "https://github.com";
  std::string github_raw = "https://raw.githubusercontent.com";
  std::string github_api = "https://api.github.com";
  std::string gitlab = "https://gitlab.com";
};
const ProviderOrigins& default_origins();

struct RepositoryLink {
  std::vector<std::string> repository;  // GitHub: owner, name; GitLab: groups..., project
  std::string reference;                // branch, tag or commit
  std::vector<std::string> path;        // inside the repository; ends in .md / .markdown
  std::optional<std::string> fragment;  // as written, not decoded
  RepositoryProvider provider = RepositoryProvider::GitHub;
  // Where the link was accepted from; the URLs are built from it.
  ProviderOrigins origins = default_origins();
  bool operator==(const RepositoryLink&) const = default;
};

inline constexpr std::size_t MAX_LINK_BYTES = 8192;

// Refusal texts.
inline constexpr std::string_view kLinkTooLong = "The repository link is too long.";
inline constexpr std::string_view kNotAbsolute = "Paste a complete HTTPS file link.";
inline constexpr std::string_view kNotPublicHttps = "Use a public HTTPS link without credentials or a custom port.";
inline constexpr std::string_view kInvalidPath = "Invalid repository path.";
inline constexpr std::string_view kUnknownForm = "This prototype opens public GitHub and GitLab Markdown file links.";
inline constexpr std::string_view kGitLabForm = "Use a GitLab /-/blob/ or /-/raw/ file link.";
inline constexpr std::string_view kAmbiguous =
    "Use an unambiguous file link; branches with slashes need a commit permalink in this prototype.";
inline constexpr std::string_view kNotMarkdown = "Choose a .md or .markdown file.";

std::expected<RepositoryLink, std::string> parse_repository_link(std::string_view text,
                                                                 const ProviderOrigins& origins = default_origins());

// The text after its leading Unicode white space.
std::string_view skip_leading_space(std::string_view text);

// Decodes %XX escapes; input that would not decode to UTF-8 comes back as it was.
std::string percent_decode(std::string_view text);

// The origin followed by each segment as exactly one encoded path segment.
std::string url_from_segments(std::string_view origin, const std::vector<std::string>& segments);

std::string original_file_url(const RepositoryLink& link, std::string_view reference);
std::string raw_file_url(const RepositoryLink& link, std::string_view commit);
std::string commit_api_url(const RepositoryLink& link);

// A link or image destination of the document at that commit, made absolute.
std::string resolve_resource_url(const RepositoryLink& link, std::string_view commit, std::string_view destination);

}  // namespace remote_document
