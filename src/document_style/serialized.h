// The serialized forms of a document style (YAML and JSON) and of its role
// map. Both forms share keys and order:
//   font_family, base_font_size, style_preset (only when set), roles (only
//   when some role has an override); roles: paragraph ... table, each with
//   font_family, font_size, font_weight, italic, line_height,
//   spacing_before, spacing_after, first_line_indent.
// Keys match exactly; unknown keys are skipped with their value; a known key
// given twice fails; absent or null members are absent. Numbers are written
// as the shortest text that reads back as the same 32-bit float, whole
// values with ".0"; in JSON non-finite values are written as null.
//
// Errors carry their position: YAML "<key path>: <message> at line L column
// C", JSON "<message> at line L column C".
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "document_style/document_style.h"
#include "platform/json/json.h"
#include "platform/json/writer.h"
#include "platform/yaml/emit.h"
#include "platform/yaml/yaml.h"

namespace document_style {

inline constexpr std::string_view kInvalidStylePrefix = "invalid document style: ";

// Reads exactly one YAML document as a style: failures of the text or the
// record read "invalid document style: " + the reader's message; then the
// style is validated and a validation failure is returned unchanged.
std::expected<DocumentStyle, StyleError> read_style_yaml(std::string_view text);
// The YAML form, ending with a line break. Never fails.
std::string write_style_yaml(const DocumentStyle& style);

// A style from a YAML node (the record only, not validated).
std::expected<DocumentStyle, platform::yaml::Error> style_from_yaml(const platform::yaml::Node& node,
                                                                   std::string_view path);
// The role map from the YAML value of a `roles` key.
std::expected<StyleRoleOverrides, platform::yaml::Error> role_overrides_from_yaml(const platform::yaml::Node& node,
                                                                                 std::string_view path);
// Writes the style as a mapping (the value of a key, or the whole document).
void emit_style(platform::yaml::Emitter& out, const DocumentStyle& style);
// Writes the role map as a mapping of its non-empty roles.
void emit_role_overrides(platform::yaml::Emitter& out, const StyleRoleOverrides& roles);
// The role map alone as YAML text (the `roles` block of a package styles file).
std::string write_role_overrides_yaml(const StyleRoleOverrides& roles);

// The JSON form (recovery copies). The reader does not validate.
std::expected<DocumentStyle, platform::json::Error> document_style_from_json(const platform::json::Value& value);
std::expected<StyleRoleOverrides, platform::json::Error> role_overrides_from_json(const platform::json::Value& value);
void write_style_json(platform::json::Writer& out, const DocumentStyle& style);
std::string write_style_json(const DocumentStyle& style);

}  // namespace document_style
