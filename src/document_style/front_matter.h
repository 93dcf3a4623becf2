// The style keys of a document's front matter (`style_preset` and
// `style_snapshot`, the base64 of the style's YAML form) and the legacy
// style sidecar beside a document.
//
// - strip_style_keys removes exactly those two keys (byte comparison).
// - metadata_with_style rebuilds them from a live style: they always come
//   last, the preset before the snapshot, and a default style writes none.
// - style_from_front_matter reads them back; a broken snapshot falls back
//   silently to the front matter's font fields.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document_style/document_style.h"
#include "nuv_document/block.h"

namespace document_style {

inline constexpr std::string_view kStyleSnapshotKey = "style_snapshot";
inline constexpr std::string_view kStylePresetKey = "style_preset";

// Removes, in place, every entry keyed exactly `style_snapshot` or `style_preset`.
void strip_style_keys(std::vector<nuv_document::FrontMatterField>& fields);

// The front matter a save or export writes: the window's entries without
// style keys, then (when `embed_style` and the style is not the default)
// `style_preset` (when set) and `style_snapshot`. Comments and revisions are
// copied; the separate font fields are left empty. Never fails.
nuv_document::FrontMatter metadata_with_style(const nuv_document::FrontMatter& front_matter,
                                              const DocumentStyle& style, bool embed_style);

// The style a document carries: its first `style_snapshot` when that decodes
// (canonical base64, UTF-8, a valid style); else, when the front matter has a
// `font_family` or `base_font_size` field, a style of those ("System" and 14
// standing in) with the preset of the first `style_preset` read leniently;
// else none. The fallback is not validated.
std::optional<DocumentStyle> style_from_front_matter(const nuv_document::FrontMatter& front_matter);

// The document path with its last extension replaced by "styles.yaml"
// (notes.md -> notes.styles.yaml; a name without extension gains ".styles.yaml").
std::string sidecar_style_path(std::string_view document_path);

// Largest sidecar read.
inline constexpr std::size_t kMaxSidecarBytes = std::size_t{1} << 20;

// Reads and validates the sidecar of a document; file errors as they come
// (file-system kind), style errors as read_style_yaml gives them.
std::expected<DocumentStyle, StyleError> load_sidecar_style(std::string_view document_path);

// Deletes the sidecar of a document (after a save with the style embedded);
// a sidecar that does not exist counts as success.
std::expected<void, StyleError> remove_sidecar_style(std::string_view document_path);

}  // namespace document_style
