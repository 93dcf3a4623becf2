/*
 * Keeps the shared index that ties a document's path to a style name, and converts between such
 * names and full style settings. Saving a name is a read, change and write of the whole index,
 * with paths reduced to one key form first so that different spellings of an existing file meet in
 * one entry. The two conversions mirror each other: a style is compared with the presets and then
 * the user library to find its name, and a name is looked up in the same order to get the style
 * back. Nothing is cached here, so each call reads the index or library again.
 */
#include "editor_app_document_file/style_association.h"

#include <filesystem>

#include "document_style/library.h"
#include "document_style/window.h"
#include "platform/os/files.h"
#include "platform/unicode/unicode.h"

namespace nuv::editor_app::document_file {

namespace ds = document_style;

namespace {

std::string error_text(const ds::StyleError& e) { return e.message; }

}  // namespace

std::optional<std::string> style_index_path() {
  auto folder = ds::app_data_folder();
  if (!folder) return std::nullopt;
  return (std::filesystem::path(*folder) / "document-styles.json").string();
}

// The fallback means that a file which cannot be made canonical is keyed by the path as given, so
// two spellings of it may then get different keys.
std::string association_key(const std::string& path) {
  auto canonical = platform::os::canonical_path(path);
  return platform::unicode::sanitize_utf8(canonical ? *canonical : path);
}

std::expected<StyleAssociationIndex, std::string> load_style_associations() {
  auto folder = ds::app_data_folder();
  // Without a per-user folder there are no associations, which is not an error here, although
  // writing in that state is one.
  if (!folder) return StyleAssociationIndex{};
  auto loaded = ds::load_style_index(folder);
  // Passing the error on makes save_style_association stop before it replaces an index it could
  // not read.
  if (!loaded) return std::unexpected(error_text(loaded.error()));
  StyleAssociationIndex index;
  for (auto& [key, name] : *loaded) index[key] = name;  // the last of a repeated key wins
  return index;
}

std::expected<void, std::string> write_style_associations(const StyleAssociationIndex& index) {
  auto folder = ds::app_data_folder();
  if (!folder) return std::unexpected(std::string(ds::kAppDataUnavailable));
  ds::StyleIndex entries(index.begin(), index.end());
  if (auto r = ds::save_style_index(entries, folder); !r) return std::unexpected(error_text(r.error()));
  return {};
}

// Checks the form only: "builtin-letter" passes even if no preset has that name.
bool is_valid_style_name(std::string_view name) {
  if (name == kDefaultStyleName) return true;
  if (name.empty() || name.size() > 80) return false;
  for (char c : name)
    if (!(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

std::expected<void, std::string> save_style_association(const std::string& path, std::string_view name) {
  if (!is_valid_style_name(name)) return std::unexpected(std::string(kInvalidAssociationId));
  auto index = load_style_associations();
  if (!index) return std::unexpected(index.error());
  std::string key = association_key(path);
  // An index that already says this is left as it is: a save of a plain
  // document does not rewrite (and flush) the shared index every time.
  auto it = index->find(key);
  // Nothing to do when "default" has no entry, or when another name is already stored for the key.
  // Past this line, "default" implies that the iterator points at an entry, which the erase below
  // needs.
  if (name == kDefaultStyleName ? it == index->end() : it != index->end() && it->second == name) return {};
  if (name == kDefaultStyleName) index->erase(it);
  else (*index)[key] = std::string(name);
  return write_style_associations(*index);
}

ds::DocumentStyle builtin_style_settings(ds::DocumentStylePreset preset) {
  using R = ds::StyleRole;
  using O = std::optional<float>;
  ds::DocumentStyle s;
  s.style_preset = preset;
  const int p = static_cast<int>(preset);  // report, proposal, manual, legal
  // The four arguments follow the enum's order, so reordering the presets would mix up their
  // values and a fifth would index past the array.
  auto pick = [p](O a, O b, O c, O d) { return std::array<O, 4>{a, b, c, d}[p]; };
  // An empty value leaves that field without an override. For example, Heading4 in legal gets size
  // 14.5 and line height 20 but no spacing.
  const O _;
  s.font_family = (p == 0 || p == 3) ? "Serif" : "System";
  s.base_font_size = p == 0 ? 15 : 14;
  auto set = [&](R role, O size, O weight, O line, O before, O after) {
    ds::TextStyleOverride& o = s.roles[role];
    o.font_size = size;
    o.font_weight = weight;
    o.line_height = line;
    o.spacing_before = before;
    o.spacing_after = after;
  };
  set(R::Paragraph, _, _, pick(25, 25, 23, 20), pick(0, 0, 0, _), pick(11, 14, 10, 3));
  set(R::Heading1, pick(30, 34, 24, 20), pick(400, _, _, 700), pick(38, 42, 31, 25), pick(28, 32, 24, 14),
      pick(12, 14, 10, 6));
  set(R::Heading2, pick(23, 24, 19, 17), pick(400, _, _, 700), pick(31, 32, 27, 22), pick(24, 28, 20, 12),
      pick(9, 10, 8, 5));
  set(R::Heading3, pick(18, 18, 16, 15), pick(_, _, _, 600), pick(26, 26, 24, 20), pick(18, 22, 16, 10),
      pick(7, 8, 6, 4));
  set(R::Heading4, pick(17, 16, 15, 14.5f), _, pick(25, 24, 23, 20), pick(16, 18, 14, _), pick(6, 7, 5, _));
  set(R::Heading5, pick(15, 14, 14, 14), _, pick(24, 23, 22, 20), pick(14, 16, 12, _), pick(5, 6, 4, _));
  set(R::Heading6, pick(15, 14, 14, 14), _, pick(24, 23, 22, 20), pick(12, 14, 10, _), pick(5, 6, 4, _));
  set(R::Blockquote, pick(_, _, _, 13.5f), _, pick(25, 25, 23, 19), pick(9, 12, 8, 4), pick(9, 12, 8, 4));
  // Set separately because the helper above covers only sizes, weight and spacing.
  if (p == 1 || p == 3) s.roles[R::Blockquote].italic = true;
  set(R::List, _, _, pick(25, 25, 23, 19), pick(0, 0, 0, _), pick(4, 6, 4, 2));
  set(R::Code, pick(_, _, 13, 12.5f), _, pick(_, _, 20, 17), pick(_, _, 8, 4), pick(_, _, 8, 4));
  set(R::Table, pick(_, _, _, 12.5f), _, pick(_, _, _, 16), pick(_, _, _, 4), pick(_, _, _, 4));
  return s;
}

std::string style_id_for_style(const ds::DocumentStyle& style) {
  if (style.is_default()) return std::string(kDefaultStyleName);
  // The preset tag alone is not enough: a report whose base size was changed from 15 to 16 no
  // longer equals the preset and goes on to the user library.
  if (style.style_preset && style == builtin_style_settings(*style.style_preset))
    return std::string(kBuiltinPrefix) + std::string(ds::preset_name(*style.style_preset));
  if (auto library = ds::load_user_styles(ds::app_data_folder()))
    if (auto id = ds::matching_user_style_id(*library, ds::installed_style(style))) return *id;
  // Also reached when the library cannot be loaded, so "default" does not prove that the style is
  // the default one.
  return std::string(kDefaultStyleName);
}

std::optional<ds::DocumentStyle> resolve_style_name(std::string_view name) {
  if (name.starts_with(kBuiltinPrefix))
    if (auto preset = ds::preset_from_name(name.substr(kBuiltinPrefix.size()))) return builtin_style_settings(*preset);
  if (name == kDefaultStyleName) return std::nullopt;
  auto library = ds::load_user_styles(ds::app_data_folder());
  if (!library) return std::nullopt;
  // The entry points into the local library, so the style is returned as a copy.
  if (const ds::UserDocumentStyle* entry = library->find_by_id(name)) return entry->style;
  return std::nullopt;
}

}  // namespace nuv::editor_app::document_file
