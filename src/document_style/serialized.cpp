/*
 * Converts document styles and role overrides to and from YAML and JSON. Both formats share the
 * field tables at the top, and values are fetched by table index, so the tables, the index numbers
 * in the readers and the member pointers must change together. Readers descend from style to roles
 * to a single override and return the first error they meet; writers follow the same nesting and
 * leave out what is unset. Only read_style_yaml also runs validate_style; the other readers check
 * structure and types and leave value checks to their callers.
 */
#include "document_style/serialized.h"

#include <array>
#include <cmath>

#include "platform/json/messages.h"
#include "platform/json/read.h"
#include "platform/yaml/read.h"

namespace document_style {
namespace yaml = platform::yaml;
namespace json = platform::json;

namespace {

using json::Field;
using json::Presence;

// The readers of both formats use these positions as bare numbers: 0 font_family, 1
// base_font_size, 2 style_preset, 3 roles.
constexpr Field kStyleFields[] = {{"font_family", Presence::Required},
                                  {"base_font_size", Presence::Required},
                                  {"style_preset", Presence::Defaulted},
                                  {"roles", Presence::Defaulted}};

// Built from kRoleKeys, so field i, key i and roles.roles[i] stand for the same role. Reordering
// the keys alone would attach overrides to the wrong roles.
constexpr std::array<Field, kRoleCount> kRoleFields = [] {
  std::array<Field, kRoleCount> f{};
  for (std::size_t i = 0; i < kRoleCount; ++i) f[i] = Field{kRoleKeys[i], Presence::Defaulted};
  return f;
}();

// Entry i must describe the same member as kFloatMembers[i], because the writers take a float's
// key from here and its value from there; index 4 is line_height in both. A field inserted in the
// middle also shifts the literal 0 and 3 used for font_family and italic.
constexpr Field kOverrideFields[] = {
    {"font_family", Presence::Defaulted},    {"font_size", Presence::Defaulted},
    {"font_weight", Presence::Defaulted},    {"italic", Presence::Defaulted},
    {"line_height", Presence::Defaulted},    {"spacing_before", Presence::Defaulted},
    {"spacing_after", Presence::Defaulted},  {"first_line_indent", Presence::Defaulted},
};

// Member order of TextStyleOverride; index 0 is font_family, 3 italic.
constexpr std::optional<float> TextStyleOverride::*kFloatMembers[] = {
    nullptr,
    &TextStyleOverride::font_size,
    &TextStyleOverride::font_weight,
    nullptr,
    &TextStyleOverride::line_height,
    &TextStyleOverride::spacing_before,
    &TextStyleOverride::spacing_after,
    &TextStyleOverride::first_line_indent,
};

// ---- YAML ----

std::expected<TextStyleOverride, yaml::Error> override_from_yaml(const yaml::Node& node, std::string_view path) {
  // Starts from an empty override and sets what the record holds, so an absent field stays unset,
  // which differs from a value of 0. Family and italic are read before the floats: if italic and
  // font_size both have a wrong type, the italic error is returned.
  const yaml::RecordSpec spec{"struct TextStyleOverride", kOverrideFields, true};
  auto record = yaml::read_record(node, spec, path);
  if (!record) return std::unexpected(std::move(record.error()));
  TextStyleOverride o;
  if (const yaml::Node* v = record->present(0)) {
    auto s = yaml::read_string(*v, record->path(0));
    if (!s) return std::unexpected(std::move(s.error()));
    o.font_family = std::move(*s);
  }
  if (const yaml::Node* v = record->present(3)) {
    auto b = yaml::read_bool(*v, record->path(3));
    if (!b) return std::unexpected(std::move(b.error()));
    o.italic = *b;
  }
  for (std::size_t i = 0; i < std::size(kFloatMembers); ++i) {
    // Null marks the two members that are not floats, font_family and italic, which were read
    // above.
    if (kFloatMembers[i] == nullptr) continue;
    if (const yaml::Node* v = record->present(i)) {
      auto f = yaml::read_f32(*v, record->path(i));
      if (!f) return std::unexpected(std::move(f.error()));
      o.*kFloatMembers[i] = *f;
    }
  }
  return o;
}

void emit_override(yaml::Emitter& out, const TextStyleOverride& o) {
  out.begin_mapping();
  if (o.font_family) out.key("font_family").string(*o.font_family);
  for (std::size_t i = 0; i < std::size(kFloatMembers); ++i) {
    // Must come before the null test, which skips slot 3. This places italic between font_weight
    // and line_height, matching kOverrideFields. The test is on the optional, so an explicit false
    // is written as well.
    if (i == 3 && o.italic) out.key("italic").boolean(*o.italic);
    if (kFloatMembers[i] == nullptr) continue;
    // Tests for presence, not for zero: a spacing_before of 0 is written and can override a
    // different default.
    if (const auto& v = o.*kFloatMembers[i]) out.key(kOverrideFields[i].name).f32(*v);
  }
  out.end_mapping();
}

// ---- JSON ----

std::expected<TextStyleOverride, json::Error> override_from_json(const json::Value& value) {
  // Follows the same steps as override_from_yaml, without the path that the YAML calls carry. A
  // new kind of field needs a branch in both readers and in both writers.
  const json::RecordSpec spec{"struct TextStyleOverride", kOverrideFields, true};
  auto record = json::read_record(value, spec);
  if (!record) return std::unexpected(std::move(record.error()));
  TextStyleOverride o;
  if (const json::Value* v = record->present(0)) {
    auto s = json::read_string(*v);
    if (!s) return std::unexpected(std::move(s.error()));
    o.font_family = std::move(*s);
  }
  if (const json::Value* v = record->present(3)) {
    auto b = json::read_bool(*v);
    if (!b) return std::unexpected(std::move(b.error()));
    o.italic = *b;
  }
  for (std::size_t i = 0; i < std::size(kFloatMembers); ++i) {
    if (kFloatMembers[i] == nullptr) continue;
    if (const json::Value* v = record->present(i)) {
      auto f = json::read_f32(*v);
      if (!f) return std::unexpected(std::move(f.error()));
      o.*kFloatMembers[i] = *f;
    }
  }
  return o;
}

void write_override_json(json::Writer& out, const TextStyleOverride& o) {
  out.begin_object();
  if (o.font_family) out.key("font_family").string(*o.font_family);
  for (std::size_t i = 0; i < std::size(kFloatMembers); ++i) {
    // As in emit_override, italic is written ahead of the null test so that both formats list the
    // fields in the same order.
    if (i == 3 && o.italic) out.key("italic").boolean(*o.italic);
    if (kFloatMembers[i] == nullptr) continue;
    if (const auto& v = o.*kFloatMembers[i]) out.key(kOverrideFields[i].name).f32(*v);
  }
  out.end_object();
}

void write_roles_json(json::Writer& out, const StyleRoleOverrides& roles) {
  out.begin_object();
  for (std::size_t i = 0; i < kRoleCount; ++i) {
    // A role without overrides gets no key. The reader leaves a missing role at its default, so
    // nothing is lost.
    if (roles.roles[i].is_empty()) continue;
    out.key(kRoleKeys[i]);
    write_override_json(out, roles.roles[i]);
  }
  out.end_object();
}

}  // namespace

// Roles that are not in the mapping keep their default override. The path grows with each level,
// so an error deep inside one role can still say where it lies.
std::expected<StyleRoleOverrides, yaml::Error> role_overrides_from_yaml(const yaml::Node& node, std::string_view path) {
  const yaml::RecordSpec spec{"struct StyleRoleOverrides", kRoleFields, true};
  auto record = yaml::read_record(node, spec, path);
  if (!record) return std::unexpected(std::move(record.error()));
  StyleRoleOverrides roles;
  for (std::size_t i = 0; i < kRoleCount; ++i) {
    const yaml::Node* v = record->get(i);
    if (v == nullptr) continue;
    auto o = override_from_yaml(*v, record->path(i));
    if (!o) return std::unexpected(std::move(o.error()));
    roles.roles[i] = std::move(*o);
  }
  return roles;
}

// Serves both a stand-alone style, with an empty path, and the style nested in a user style file,
// where the caller passes the path of that field. Value ranges are not checked here.
std::expected<DocumentStyle, yaml::Error> style_from_yaml(const yaml::Node& node, std::string_view path) {
  const yaml::RecordSpec spec{"struct DocumentStyle", kStyleFields, true};
  auto record = yaml::read_record(node, spec, path);
  if (!record) return std::unexpected(std::move(record.error()));
  DocumentStyle style;
  auto family = yaml::read_string(record->at(0), record->path(0));
  if (!family) return std::unexpected(std::move(family.error()));
  style.font_family = std::move(*family);
  auto size = yaml::read_f32(record->at(1), record->path(1));
  if (!size) return std::unexpected(std::move(size.error()));
  style.base_font_size = *size;
  if (const yaml::Node* v = record->present(2)) {
    auto preset = yaml::read_unit_variant(*v, record->path(2), kPresetNames);
    if (!preset) return std::unexpected(std::move(preset.error()));
    // read_unit_variant gives the position of the name in kPresetNames, and the cast uses it
    // directly as the enum value. The names must therefore stand in the order of the enumerators.
    style.style_preset = static_cast<DocumentStylePreset>(*preset);
  }
  if (const yaml::Node* v = record->get(3)) {
    auto roles = role_overrides_from_yaml(*v, record->path(3));
    if (!roles) return std::unexpected(std::move(roles.error()));
    style.roles = std::move(*roles);
  }
  return style;
}

// Text passes three stages: YAML syntax, record structure and types, then validate_style. Errors
// of the first two get the invalid-style prefix, while a validation error is returned with its own
// message.
std::expected<DocumentStyle, StyleError> read_style_yaml(std::string_view text) {
  auto node = yaml::parse(text);
  if (!node) return std::unexpected(invalid_data(std::string(kInvalidStylePrefix) + node.error().text()));
  auto style = style_from_yaml(*node, "");
  if (!style) return std::unexpected(invalid_data(std::string(kInvalidStylePrefix) + style.error().text()));
  if (auto valid = validate_style(*style); !valid) return std::unexpected(std::move(valid.error()));
  return std::move(*style);
}

// With no overrides at all this still writes an empty mapping, which is what
// write_role_overrides_yaml returns then; emit_style avoids the case by leaving out the roles key.
void emit_role_overrides(yaml::Emitter& out, const StyleRoleOverrides& roles) {
  out.begin_mapping();
  for (std::size_t i = 0; i < kRoleCount; ++i) {
    if (roles.roles[i].is_empty()) continue;
    out.key(kRoleKeys[i]);
    emit_override(out, roles.roles[i]);
  }
  out.end_mapping();
}

// Writes into the caller's emitter and does not finish it, so the same code yields a whole
// document for write_style_yaml and a nested value for a user style file.
void emit_style(yaml::Emitter& out, const DocumentStyle& style) {
  out.begin_mapping();
  out.key("font_family").string(style.font_family);
  out.key("base_font_size").f32(style.base_font_size);
  if (style.style_preset) out.key("style_preset").plain(preset_name(*style.style_preset));
  if (!style.roles.is_empty()) {
    out.key("roles");
    emit_role_overrides(out, style.roles);
  }
  out.end_mapping();
}

std::string write_style_yaml(const DocumentStyle& style) {
  yaml::Emitter out;
  emit_style(out, style);
  return out.take();
}

std::string write_role_overrides_yaml(const StyleRoleOverrides& roles) {
  yaml::Emitter out;
  emit_role_overrides(out, roles);
  return out.take();
}

// Selects the role by table position, as the YAML reader does, so both formats accept the same
// role names.
std::expected<StyleRoleOverrides, json::Error> role_overrides_from_json(const json::Value& value) {
  const json::RecordSpec spec{"struct StyleRoleOverrides", kRoleFields, true};
  auto record = json::read_record(value, spec);
  if (!record) return std::unexpected(std::move(record.error()));
  StyleRoleOverrides roles;
  for (std::size_t i = 0; i < kRoleCount; ++i) {
    const json::Value* v = record->get(i);
    if (v == nullptr) continue;
    auto o = override_from_json(*v);
    if (!o) return std::unexpected(std::move(o.error()));
    roles.roles[i] = std::move(*o);
  }
  return roles;
}

// Result is not validated: a number of the right type but out of range gets through, so a caller
// that needs a usable style must run validate_style on it.
std::expected<DocumentStyle, json::Error> document_style_from_json(const json::Value& value) {
  const json::RecordSpec spec{"struct DocumentStyle", kStyleFields, true};
  auto record = json::read_record(value, spec);
  if (!record) return std::unexpected(std::move(record.error()));
  DocumentStyle style;
  auto family = json::read_string(record->at(0));
  if (!family) return std::unexpected(std::move(family.error()));
  style.font_family = std::move(*family);
  auto size = json::read_f32(record->at(1));
  if (!size) return std::unexpected(std::move(size.error()));
  style.base_font_size = *size;
  // The preset is optional; without it style_preset keeps its default, and the writers then leave
  // out the key.
  if (const json::Value* v = record->present(2)) {
    auto preset = json::read_unit_variant(*v, kPresetNames);
    if (!preset) return std::unexpected(std::move(preset.error()));
    style.style_preset = static_cast<DocumentStylePreset>(*preset);
  }
  if (const json::Value* v = record->get(3)) {
    auto roles = role_overrides_from_json(*v);
    if (!roles) return std::unexpected(std::move(roles.error()));
    style.roles = std::move(*roles);
  }
  return style;
}

// Adds one object to a writer the caller owns, so a style can be embedded in a larger JSON value.
// The overload below wraps it for a style on its own.
void write_style_json(json::Writer& out, const DocumentStyle& style) {
  out.begin_object();
  out.key("font_family").string(style.font_family);
  out.key("base_font_size").f32(style.base_font_size);
  if (style.style_preset) out.key("style_preset").string(preset_name(*style.style_preset));
  if (!style.roles.is_empty()) {
    out.key("roles");
    write_roles_json(out, style.roles);
  }
  out.end_object();
}

std::string write_style_json(const DocumentStyle& style) {
  json::Writer out;
  write_style_json(out, style);
  return out.take();
}

}  // namespace document_style
