// Which style library entry a plain document uses: the style association
// index (document-styles.json in the per-user folder) maps a document's
// canonical path to a style library name: "default", "builtin-" and a
// preset name, or the id of a user style.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "document_style/document_style.h"

namespace nuv::editor_app::document_file {

using StyleAssociationIndex = std::map<std::string, std::string>;

inline constexpr std::string_view kDefaultStyleName = "default";
inline constexpr std::string_view kBuiltinPrefix = "builtin-";
inline constexpr std::string_view kInvalidAssociationId = "document style association has an invalid id";

std::optional<std::string> style_index_path();
// The path made canonical by the system (unchanged when it cannot be), as text.
std::string association_key(const std::string& path);
std::expected<StyleAssociationIndex, std::string> load_style_associations();
std::expected<void, std::string> write_style_associations(const StyleAssociationIndex& index);
// "default" removes the entry; the index is written only when it changes.
std::expected<void, std::string> save_style_association(const std::string& path, std::string_view name);
// Whether a name may be stored: "default", or 1 to 80 of a-z, 0-9 and "-".
bool is_valid_style_name(std::string_view name);

document_style::DocumentStyle builtin_style_settings(document_style::DocumentStylePreset preset);
// The library name that stands for a style as the window holds it.
std::string style_id_for_style(const document_style::DocumentStyle& style);
// The style an index entry names: a built-in preset or a user style; none
// for "default" and for names that resolve to nothing.
std::optional<document_style::DocumentStyle> resolve_style_name(std::string_view name);

}  // namespace nuv::editor_app::document_file
