// The user style library: named styles kept one YAML file each in the
// styles folder ("styles" in the per-user data folder), and the style index
// (`document-styles.json` in the data folder) from document keys to style ids.
//
// Guarantees:
// - Loading only reads: a missing folder gives an empty library and nothing
//   is created. One unreadable or invalid file fails the whole load.
// - A store never replaces a file: the new id is free in the library and on
//   disk, and the file is created exclusively through the atomic writer. A
//   refused store writes nothing and leaves the library unchanged.
// - The library changes only together with the files on disk.
// - An index that exists but cannot be read is never written over.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document_style/document_style.h"

namespace document_style {

inline constexpr std::string_view kUserStyleSchema = "nuv.user_document_style";
inline constexpr std::string_view kAppDataUnavailable = "app data path is unavailable";

struct UserDocumentStyle {
  std::string schema = std::string(kUserStyleSchema);
  std::uint32_t version = 1;
  std::string id;
  std::string name;
  DocumentStyle style;
  bool operator==(const UserDocumentStyle&) const = default;
};

class UserStyleLibrary {
 public:
  const std::vector<UserDocumentStyle>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  // The first entry whose id equals `id` byte for byte.
  const UserDocumentStyle* find_by_id(std::string_view id) const;
  // Removes every entry with exactly this id.
  void remove_by_id(std::string_view id);
  // Replaces the entry with the same id or appends it, then sorts.
  void put(UserDocumentStyle entry);
  // Stable sort by Unicode lower-cased name (byte order).
  void sort_by_name();

 private:
  friend std::expected<UserStyleLibrary, StyleError> load_user_styles(const std::optional<std::string>&);
  std::vector<UserDocumentStyle> entries_;
};

// The data folder the library lives in (platform::os::user_data_folder), or
// none when there is none.
std::optional<std::string> app_data_folder();
// "<data folder>/styles".
std::optional<std::string> user_styles_folder(const std::optional<std::string>& data_folder);

std::expected<void, StyleError> validate_user_style(const UserDocumentStyle& entry);

// A user style file's text, and its reading (not validated; errors carry the
// YAML reader's position).
std::string write_user_style_yaml(const UserDocumentStyle& entry);
std::expected<UserDocumentStyle, StyleError> read_user_style_yaml(std::string_view text);

// Each function takes the data folder (none: no data folder).
std::expected<UserStyleLibrary, StyleError> load_user_styles(const std::optional<std::string>& data_folder);

// The id a display name gives against the ids in use.
std::string user_style_id_for_name(std::string_view name, const UserStyleLibrary& library,
                                   const std::optional<std::string>& styles_folder = std::nullopt);

enum class StyleFileWrite : std::uint8_t { CreateNew, Replace };
// Validates the entry, writes "<id>.yaml" (creating the folder when needed)
// and puts the entry into the library.
std::expected<void, StyleError> write_style_library(UserStyleLibrary& library, const UserDocumentStyle& entry,
                                                    const std::optional<std::string>& data_folder,
                                                    StyleFileWrite mode);

std::expected<UserDocumentStyle, StyleError> save_user_style(UserStyleLibrary& library, std::string_view name,
                                                             const DocumentStyle& style,
                                                             const std::optional<std::string>& data_folder);

std::expected<void, StyleError> delete_user_style(UserStyleLibrary& library, std::string_view id,
                                                  const std::optional<std::string>& data_folder);

// The style index: document key to style id, in file order.
using StyleIndex = std::vector<std::pair<std::string, std::string>>;
// A missing index is empty; a file that cannot be read or is not an object
// of strings fails ("invalid document style index: " + the reader's message).
std::expected<StyleIndex, StyleError> load_style_index(const std::optional<std::string>& data_folder);
std::expected<void, StyleError> save_style_index(const StyleIndex& index,
                                                 const std::optional<std::string>& data_folder);

}  // namespace document_style
