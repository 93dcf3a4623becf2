/*
 * Moves a document's style in and out of its front matter, and locates, reads and deletes the
 * style file kept beside the document. Writing starts from a copy of the entries without the two
 * style keys and then appends fresh values, so repeated saves do not pile up stale ones. Reading
 * tries the encoded snapshot first and the plain font fields second. Loading and removing a
 * sidecar both take their path from sidecar_style_path, so they agree on the file.
 */
#include "document_style/front_matter.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "document_style/serialized.h"
#include "platform/base/base64.h"
#include "platform/os/files.h"
#include "platform/unicode/unicode.h"

namespace document_style {

void strip_style_keys(std::vector<nuv_document::FrontMatterField>& fields) {
  std::erase_if(fields, [](const nuv_document::FrontMatterField& f) {
    return f.key == kStyleSnapshotKey || f.key == kStylePresetKey;
  });
}

nuv_document::FrontMatter metadata_with_style(const nuv_document::FrontMatter& front_matter,
                                              const DocumentStyle& style, bool embed_style) {
  nuv_document::FrontMatter out;
  out.comments = front_matter.comments;
  out.revisions = front_matter.revisions;
  out.fields = front_matter.fields;
  strip_style_keys(out.fields);
  // The old keys are already gone here, so turning embedding off or returning to the default style
  // also clears a style saved earlier.
  if (!embed_style || style.is_default()) return out;
  if (style.style_preset)
    out.fields.push_back({std::string(kStylePresetKey), std::string(preset_name(*style.style_preset))});
  out.fields.push_back({std::string(kStyleSnapshotKey), platform::base::base64_encode(write_style_yaml(style))});
  return out;
}

std::optional<DocumentStyle> style_from_front_matter(const nuv_document::FrontMatter& front_matter) {
  const auto snapshot = std::ranges::find(front_matter.fields, kStyleSnapshotKey, &nuv_document::FrontMatterField::key);
  if (snapshot != front_matter.fields.end()) {
    if (auto bytes = platform::base::base64_decode(snapshot->value);
        bytes && platform::unicode::is_valid_utf8(*bytes)) {
      if (auto style = read_style_yaml(*bytes)) return std::move(*style);
    }
  }
  // A style_preset entry alone gives no style: one of the two font fields must be present. With
  // base_font_size 18 and no font_family the result is "System" at 18.
  if (!front_matter.font_family && !front_matter.base_font_size) return std::nullopt;
  DocumentStyle style;
  style.font_family = front_matter.font_family.value_or("System");
  style.base_font_size = front_matter.base_font_size.value_or(14.0f);
  const auto preset = std::ranges::find(front_matter.fields, kStylePresetKey, &nuv_document::FrontMatterField::key);
  if (preset != front_matter.fields.end()) style.style_preset = preset_from_name(preset->value);
  return style;
}

std::string sidecar_style_path(std::string_view document_path) {
  std::filesystem::path path{std::string(document_path)};
  const std::string name = path.filename().string();
  // Only the last extension goes: docs/archive.tar.md gives docs/archive.tar.styles.yaml. A name
  // such as .notes has no extension by the rules of std::filesystem, so it is kept whole and gives
  // .notes.styles.yaml.
  const std::string stem = path.filename().has_extension() ? path.stem().string() : name;
  path.replace_filename(stem + ".styles.yaml");
  return path.string();
}

std::expected<DocumentStyle, StyleError> load_sidecar_style(std::string_view document_path) {
  auto text = platform::os::read_file_capped(sidecar_style_path(document_path), kMaxSidecarBytes);
  if (!text) return std::unexpected(StyleError{StyleError::Kind::FileSystem, text.error().message});
  if (!platform::unicode::is_valid_utf8(*text))
    return std::unexpected(StyleError{StyleError::Kind::FileSystem, "stream did not contain valid UTF-8"});
  return read_style_yaml(*text);
}

std::expected<void, StyleError> remove_sidecar_style(std::string_view document_path) {
  std::error_code ec;
  std::filesystem::remove(sidecar_style_path(document_path), ec);
  if (ec && ec != std::errc::no_such_file_or_directory)
    return std::unexpected(StyleError{StyleError::Kind::FileSystem, ec.message()});
  return {};
}

}  // namespace document_style
