// The EPUB 3 book of a document: the container, the package document with
// metadata from the front matter, the navigation document, the stylesheet,
// the one content document and its image, formula and diagram files.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document_style/document_style.h"
#include "nuv_document/block.h"

namespace office_export {

struct EpubResource {
  std::string id;
  std::string href;  // relative to the EPUB folder
  std::string data;
  std::string media_type;
};

struct EpubNavEntry {
  std::string text;
  std::string id;
  std::uint8_t level = 1;
  bool operator==(const EpubNavEntry&) const = default;
};

struct EpubInput {
  std::span<const nuv_document::BlockData> blocks;
  const nuv_document::FrontMatter* front_matter = nullptr;  // none: no metadata
  std::optional<std::string> document_folder;
  bool adapt_diagrams = false;
  float content_width = 560;  // page-sheet pixels (content_size of the page setup)
  float content_height = 906;
  const document_style::DocumentStyle* style = nullptr;  // none: the default style
  // Seconds since 1970 for the identifier and the modified time; none: now.
  std::optional<std::int64_t> now;
};

std::expected<std::string, std::string> write_epub(const EpubInput& input);

// The content document and its navigation entries.
struct EpubDocument {
  std::string xhtml;
  std::vector<EpubNavEntry> navigation;
};
std::expected<EpubDocument, std::string> epub_document_xhtml(std::span<const nuv_document::BlockData> blocks,
                                                             std::string_view language,
                                                             std::vector<EpubResource>& resources,
                                                             bool adapt_diagrams, float content_width,
                                                             float content_height);

// A text with its inline styles as XHTML; `footnotes` maps normalized labels
// to their numbers. Links stay links for web and mail addresses and for
// fragments among `anchors` (any fragment when none are given); the text of
// other links is written without a link.
std::string epub_inline_xhtml(std::string_view text, std::span<const nuv_document::StyleRange> ranges,
                              const std::map<std::string, std::uint64_t>& footnotes,
                              std::vector<EpubResource>& resources, const std::set<std::string>* anchors = nullptr);

std::string epub_align_class(nuv_document::BlockAlignment alignment);
std::string epub_footnote_id(std::string_view label);
std::string epub_figcaption(std::string_view text);
std::string epub_resource_id(std::string_view source);
bool is_remote_image(std::string_view source);

// The local path and the fragment an image source names; nothing for an
// empty, web or data source.
struct LocalImagePath {
  std::string path;
  std::string fragment;
};
std::optional<LocalImagePath> resolve_local_image_path(std::string_view source,
                                                       const std::optional<std::string>& folder);

// The subjects of a "subject" or "tags" value: a bracketed, comma-separated
// list of optionally quoted words.
std::vector<std::string> parse_subjects(std::string_view value);

// Highlighted code as XHTML: plain text escaped, coloured pieces in spans.
std::string highlighted_code_xhtml(const nuv_document::BlockData& block);

}  // namespace office_export
