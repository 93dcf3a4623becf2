/*
 * Derives the file name a document is saved under and tells whether its content differs from what
 * was saved. Both treat a name that trims to nothing or to an untitled constant as no name: saving
 * falls back to the constant for the chosen format, and the comparison has no file to read.
 */
#include "nuv_document/state.h"

#include "nuv_document/text_util.h"
#include "platform/os/files.h"

namespace nuv_document::state {

namespace {

// Views into the path given to path_parts, valid only as long as its text.
struct PathParts {
  std::optional<std::string_view> file_name, stem, extension;
};

// File name, stem and extension of a path written with "/" or "\" separators.
PathParts path_parts(std::string_view path) {
  PathParts p;
  std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || !platform::unicode::is_valid_utf8(name)) return p;
  p.file_name = name;
  std::size_t dot = name.rfind('.');
  // A leading dot starts no extension: ".env" is all stem, while "a." has an empty extension, not
  // an absent one.
  if (dot == std::string_view::npos || dot == 0) {
    p.stem = name;
  } else {
    p.stem = name.substr(0, dot);
    p.extension = name.substr(dot + 1);
  }
  return p;
}

}  // namespace

bool is_untitled_document_name(std::string_view name) {
  std::string_view t = detail::trim_white(name);
  return t.empty() || t == kUntitledRich || t == kUntitledPlain;
}

std::string save_file_name(std::string_view name, bool rich) {
  std::string_view t = detail::trim_white(name);
  if (is_untitled_document_name(t)) return std::string(rich ? kUntitledRich : kUntitledPlain);
  PathParts parts = path_parts(t);
  if (rich) {
    std::string base;
    // Cutting all seven bytes keeps "a.nuv.md" from becoming "a.nuv.nuv.md"; a bare ".nuv.md" goes
    // by its stem instead.
    if (parts.file_name && parts.file_name->size() > 7 && detail::ascii_lower(*parts.file_name).ends_with(".nuv.md"))
      base = std::string(parts.file_name->substr(0, parts.file_name->size() - 7));
    else if (parts.stem)
      base = std::string(*parts.stem);
    if (base.empty()) base = "untitled";
    return base + ".nuv.md";
  }
  std::string base = parts.stem && !parts.stem->empty() ? std::string(*parts.stem) : "untitled";
  std::string ext = parts.extension && !parts.extension->empty() ? std::string(*parts.extension) : "md";
  return base + "." + ext;
}

bool document_differs_from_saved(std::string_view path, std::string_view current_markdown,
                                 std::span<const BlockData> blocks, const std::optional<std::string>& saved) {
  if (saved) return current_markdown != *saved;
  std::string_view trimmed = detail::trim_white(path);
  if (!trimmed.empty() && !is_untitled_document_name(trimmed)) {
    // One byte more than the current text is enough to tell a longer file.
    auto content = platform::os::read_file_capped(std::string(trimmed), current_markdown.size());
    // A file that can't be read counts as different.
    if (!content) return true;
    return *content != current_markdown;
  }
  // With nothing to compare against, only a single empty, unformatted, left-aligned paragraph
  // counts as unchanged; zero blocks count as different.
  return !(blocks.size() == 1 && blocks[0].block_type.kind == BlockType::Kind::Paragraph && blocks[0].text.empty() &&
           blocks[0].ranges.empty() && blocks[0].alignment == BlockAlignment::Left);
}

}  // namespace nuv_document::state
