// Where an activated link goes: a heading of the open document, a web or
// mail address, another Markdown document, another local file, or a target
// only the system's default handler (after the user confirmed) may open.
//
// Classification is pure apart from one question to the file system: whether
// a link with a fragment names the open document under another spelling.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nuv::editor_app_navigation {

struct LinkTarget {
  enum class Kind : std::uint8_t {
    Heading,           // "#anchor" or a link to the open document with a fragment: `fragment`
    External,          // http, https, mailto or xmpp: `text` is the trimmed address
    Shell,             // another scheme, or a target that does not resolve: `text` as written
    MarkdownDocument,  // `path` (absolute, or as written without a document folder), `fragment`
    LocalFile,         // any other local file: `path`
  };
  Kind kind = Kind::Shell;
  std::string text;
  std::string path;
  std::optional<std::string> fragment;
  bool operator==(const LinkTarget&) const = default;
};

// True for targets starting with "http://", "https://", "mailto:" or "xmpp:",
// ASCII letter case ignored.
bool is_external_uri(std::string_view target);

// Extension "md" or "markdown", or a document package ("nuvpack", "mdpack"),
// ASCII letter case ignored.
bool is_markdown_path(std::string_view path);

// A target the link text names as a local path: "file:" addresses become
// their path, percent escapes are decoded (when the result is UTF-8 without
// NUL), backslashes separate folders, and a relative path is joined to the
// document's folder. The fragment is the text after the first "#". Nothing
// for an empty path before "#" or for a target with another scheme.
struct LocalTarget {
  std::string path;
  std::optional<std::string> fragment;
  bool operator==(const LocalTarget&) const = default;
};
std::optional<LocalTarget> resolve_local_target(std::string_view target,
                                                const std::optional<std::string>& document_folder);

// Whether two paths name the same file: byte-equal, equal component by
// component, or the same file identity on disk.
bool paths_name_same_file(const std::string& a, const std::string& b);

// Trims Unicode white space at both ends.
std::string_view trim_unicode_space(std::string_view text);

// Classifies a link target of the document saved at `document_path` (none
// for an untitled document).
LinkTarget classify_link(std::string_view target, const std::optional<std::string>& document_path);

}  // namespace nuv::editor_app_navigation
