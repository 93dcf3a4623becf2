/*
 * Stores named styles as YAML files and keeps an in-memory library and a JSON index of document
 * keys in step with them. A save derives an id from the display name, validates the entry, writes
 * the file and then updates the library. A load goes the other way: it reads, validates and
 * collects the files, then sorts once. Deleting touches the file, the library and the index, in
 * that order. The library is passed in by the caller and nothing is cached here, so the index is
 * read from disk whenever it is needed.
 */
#include "document_style/library.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "document_style/serialized.h"
#include "platform/json/read.h"
#include "platform/json/writer.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/unicode/unicode.h"
#include "platform/yaml/emit.h"
#include "platform/yaml/read.h"

namespace document_style {
namespace fs = std::filesystem;
namespace yaml = platform::yaml;

namespace {

// Limits handed to read_file_capped: 1 MiB for one style file and 16 MiB for the index, which
// holds an entry for each associated document.
constexpr std::size_t kMaxStyleFileBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxIndexBytes = std::size_t{16} << 20;
constexpr std::string_view kIndexFile = "document-styles.json";

StyleError file_error(std::string message) { return {StyleError::Kind::FileSystem, std::move(message)}; }
StyleError file_error(const platform::os::FileError& e) { return file_error(e.message); }

// An id doubles as a file name, so it is held to 1 to 80 characters from a-z, 0-9 and '-'. Dots,
// path separators and upper-case letters are refused; "my-style-2" passes, "My.Style" does not.
bool valid_id(std::string_view id) {
  if (id.empty() || id.size() > 80) return false;
  return std::ranges::all_of(id, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// Does not check the id itself; callers pass one that has gone through valid_id or was built by
// user_style_id_for_name.
std::string file_for(const std::string& folder, std::string_view id) {
  return (fs::path(folder) / (std::string(id) + ".yaml")).string();
}

}  // namespace

// The pointer refers to an element of entries_, so put, remove_by_id and sort_by_name can leave it
// dangling or pointing at another entry.
const UserDocumentStyle* UserStyleLibrary::find_by_id(std::string_view id) const {
  const auto it = std::ranges::find(entries_, id, &UserDocumentStyle::id);
  return it == entries_.end() ? nullptr : &*it;
}

void UserStyleLibrary::remove_by_id(std::string_view id) {
  std::erase_if(entries_, [&](const UserDocumentStyle& e) { return e.id == id; });
}

// Replacing keeps the entry's slot before the sort, so its place among entries with equal
// lower-cased names changes only if its name does.
void UserStyleLibrary::put(UserDocumentStyle entry) {
  const auto it = std::ranges::find(entries_, entry.id, &UserDocumentStyle::id);
  if (it != entries_.end()) {
    *it = std::move(entry);
  } else {
    entries_.push_back(std::move(entry));
  }
  sort_by_name();
}

void UserStyleLibrary::sort_by_name() {
  std::vector<std::pair<std::string, UserDocumentStyle>> keyed;
  keyed.reserve(entries_.size());
  // The lower-cased key is computed once per entry instead of in each comparison. std::move is
  // only a cast here, and the entry is moved when the pair is built, after to_lower has read the
  // name.
  for (UserDocumentStyle& e : entries_) keyed.emplace_back(platform::unicode::to_lower(e.name), std::move(e));
  // Stability matters for names that differ only in case: "Report" and "report" share a key and
  // keep their earlier order.
  std::ranges::stable_sort(keyed, {}, &std::pair<std::string, UserDocumentStyle>::first);
  entries_.clear();
  for (auto& [key, e] : keyed) entries_.push_back(std::move(e));
}

std::optional<std::string> app_data_folder() {
  auto folder = platform::os::user_data_folder();
  if (!folder) return std::nullopt;
  return *folder;
}

std::optional<std::string> user_styles_folder(const std::optional<std::string>& data_folder) {
  if (!data_folder) return std::nullopt;
  return (fs::path(*data_folder) / "styles").string();
}

// Checks the envelope first and the style last, so the first broken rule decides the message. Both
// load_user_styles and write_style_library go through here, so what a save accepts is held to the
// same rules on the next load.
std::expected<void, StyleError> validate_user_style(const UserDocumentStyle& entry) {
  if (entry.schema != kUserStyleSchema || entry.version != 1)
    return std::unexpected(invalid_data("unsupported user style schema or version"));
  // "default" has the right form but is reserved: delete_user_style refuses it and
  // user_style_id_for_name does not hand it out.
  if (!valid_id(entry.id) || entry.id == "default")
    return std::unexpected(invalid_data("user style id is invalid or reserved"));
  if (trim_unicode_space(entry.name).empty()) return std::unexpected(invalid_data("user style name must not be empty"));
  return validate_style(entry.style);
}

std::string write_user_style_yaml(const UserDocumentStyle& entry) {
  yaml::Emitter out;
  out.begin_mapping();
  out.key("schema").string(entry.schema);
  out.key("version").unsigned_number(entry.version);
  out.key("id").string(entry.id);
  out.key("name").string(entry.name);
  // The style is a nested mapping, so emit_style writes into the same emitter right after its key.
  out.key("style");
  emit_style(out, entry.style);
  out.end_mapping();
  return out.take();
}

std::expected<UserDocumentStyle, StyleError> read_user_style_yaml(std::string_view text) {
  // The order fixes the index numbers used below: at(0) is schema and at(4) is style. Moving a
  // field here means changing those numbers too.
  static constexpr yaml::Field kFields[] = {{"schema"}, {"version"}, {"id"}, {"name"}, {"style"}};
  const auto fail = [](const yaml::Error& e) { return std::unexpected(invalid_data(e.text())); };
  auto node = yaml::parse(text);
  if (!node) return fail(node.error());
  auto record = yaml::read_record(*node, {"struct UserDocumentStyle", kFields, true}, "");
  if (!record) return fail(record.error());
  UserDocumentStyle entry;
  auto schema = yaml::read_string(record->at(0), record->path(0));
  if (!schema) return fail(schema.error());
  auto version = yaml::read_u32(record->at(1), record->path(1));
  if (!version) return fail(version.error());
  auto id = yaml::read_string(record->at(2), record->path(2));
  if (!id) return fail(id.error());
  auto name = yaml::read_string(record->at(3), record->path(3));
  if (!name) return fail(name.error());
  auto style = style_from_yaml(record->at(4), record->path(4));
  if (!style) return fail(style.error());
  // The entry is filled after the last field has been read. An unknown schema or version still
  // gets through as data; validate_user_style is what refuses it.
  entry.schema = std::move(*schema);
  entry.version = *version;
  entry.id = std::move(*id);
  entry.name = std::move(*name);
  entry.style = std::move(*style);
  return entry;
}

std::expected<UserStyleLibrary, StyleError> load_user_styles(const std::optional<std::string>& data_folder) {
  UserStyleLibrary library;
  const auto folder = user_styles_folder(data_folder);
  if (!folder) return library;
  std::error_code ec;
  (void)fs::status(*folder, ec);
  if (ec) return library;  // no folder: nothing to load, nothing created
  fs::directory_iterator it(*folder, ec);
  if (ec) return std::unexpected(file_error(ec.message()));
  std::vector<std::string> paths;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->path().extension() == ".yaml") paths.push_back(it->path().string());
  }
  // Directory order is unspecified. Sorting by path makes it repeatable which bad file is reported
  // first and how styles with equal lower-cased names are ordered.
  std::ranges::sort(paths);
  for (const std::string& path : paths) {
    auto text = platform::os::read_file_capped(path, kMaxStyleFileBytes);
    if (!text) return std::unexpected(file_error(text.error()));
    if (!platform::unicode::is_valid_utf8(*text)) return std::unexpected(file_error("stream did not contain valid UTF-8"));
    auto entry = read_user_style_yaml(*text);
    // The reader's message knows the position in the text but not the file, so the path is put in
    // front.
    if (!entry) return std::unexpected(invalid_data(path + ": " + entry.error().message));
    if (auto valid = validate_user_style(*entry); !valid) return std::unexpected(std::move(valid.error()));
    // Ids are compared across files, because the id comes from the content and two files can carry
    // the same one.
    if (library.find_by_id(entry->id) != nullptr)
      return std::unexpected(invalid_data("duplicate user style id: " + entry->id));
    // Appends directly instead of calling put, which would sort after each file and replace a
    // duplicate without an error.
    library.entries_.push_back(std::move(*entry));
  }
  library.sort_by_name();
  return library;
}

// Lower-cases ASCII letters, keeps digits and turns each run of other characters into one hyphen,
// with none at either end. "My  Style!" gives "my-style"; if that is in use the next candidates
// are "my-style-2", "my-style-3" and so on.
std::string user_style_id_for_name(std::string_view name, const UserStyleLibrary& library,
                                   const std::optional<std::string>& styles_folder) {
  std::string id;
  bool previous_copied = false;
  for (const char c : trim_unicode_space(name)) {
    const auto b = static_cast<unsigned char>(c);
    // A UTF-8 continuation byte belongs to the character already counted.
    if (b >= 0x80 && b < 0xC0) continue;
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) {
      id.push_back(lower);
      previous_copied = true;
    } else {
      // previous_copied limits a run to one hyphen, and the empty test prevents a leading one. In
      // "Café 1" the accented letter adds the hyphen and the space adds nothing, giving "caf-1".
      if (!id.empty() && previous_copied) id.push_back('-');
      previous_copied = false;
    }
  }
  while (!id.empty() && id.back() == '-') id.pop_back();
  // A name without ASCII letters or digits leaves nothing to use, and one that reduces to
  // "default" would hit the reserved id; both take the fallback.
  if (id.empty() || id == "default") id = "custom-style";
  const auto taken = [&](const std::string& candidate) {
    if (library.find_by_id(candidate) != nullptr) return true;
    std::error_code ec;
    // The disk is checked too, since a file may have appeared after the library was loaded.
    // symlink_status does not follow links, so a dangling link also counts as taken.
    return styles_folder && fs::exists(fs::symlink_status(file_for(*styles_folder, candidate), ec));
  };
  if (!taken(id)) return id;
  for (std::size_t n = 2;; ++n) {
    std::string candidate = id + "-" + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

std::expected<void, StyleError> write_style_library(UserStyleLibrary& library, const UserDocumentStyle& entry,
                                                    const std::optional<std::string>& data_folder,
                                                    StyleFileWrite mode) {
  const auto folder = user_styles_folder(data_folder);
  if (!folder) return std::unexpected(invalid_data(std::string(kAppDataUnavailable)));
  if (auto valid = validate_user_style(entry); !valid) return std::unexpected(std::move(valid.error()));
  const std::string text = write_user_style_yaml(entry);
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) return std::unexpected(file_error(ec.message()));
  platform::os::AtomicReplaceOptions options;
  // With CreateNew an existing file is not replaced, which covers a file that turned up between
  // choosing the id and writing it.
  options.replace_existing = mode == StyleFileWrite::Replace;
  if (auto written = platform::os::atomic_replace(file_for(*folder, entry.id), text, options); !written)
    return std::unexpected(file_error(written.error()));
  // Comes after the successful write, so a failure above leaves the library as it was.
  library.put(entry);
  return {};
}

std::expected<UserDocumentStyle, StyleError> save_user_style(UserStyleLibrary& library, std::string_view name,
                                                             const DocumentStyle& style,
                                                             const std::optional<std::string>& data_folder) {
  UserDocumentStyle entry;
  // The id is chosen before the name is checked. An empty name gets "custom-style" here and is
  // then refused by validate_user_style, before any file is written.
  entry.id = user_style_id_for_name(name, library, user_styles_folder(data_folder));
  entry.name = std::string(trim_unicode_space(name));
  entry.style = style;
  if (auto written = write_style_library(library, entry, data_folder, StyleFileWrite::CreateNew); !written)
    return std::unexpected(std::move(written.error()));
  return entry;
}

std::expected<void, StyleError> delete_user_style(UserStyleLibrary& library, std::string_view id,
                                                  const std::optional<std::string>& data_folder) {
  if (id == "default") return std::unexpected(invalid_data("the Default style cannot be deleted"));
  const auto folder = user_styles_folder(data_folder);
  if (!folder) return std::unexpected(invalid_data(std::string(kAppDataUnavailable)));
  // Only a valid id names a file of the folder; any other was never stored.
  if (valid_id(id)) {
    std::error_code ec;
    fs::remove(file_for(*folder, id), ec);
    // A file that is already gone is not an error, so the library entry and the associations are
    // still cleaned up.
    if (ec && ec != std::errc::no_such_file_or_directory) return std::unexpected(file_error(ec.message()));
  }
  library.remove_by_id(id);
  // The index is loaded before it is saved, and a failed load returns here, so an unreadable index
  // is left untouched. The file and the library entry are already removed by then.
  auto index = load_style_index(data_folder);
  if (!index) return std::unexpected(std::move(index.error()));
  std::erase_if(*index, [&](const auto& association) { return association.second == id; });
  return save_style_index(*index, data_folder);
}

std::expected<StyleIndex, StyleError> load_style_index(const std::optional<std::string>& data_folder) {
  if (!data_folder) return StyleIndex{};
  auto text = platform::os::read_file_capped((fs::path(*data_folder) / kIndexFile).string(), kMaxIndexBytes);
  if (!text) {
    // Only a missing file counts as an empty index. Treating other read errors the same way would
    // let a later save replace associations that still exist.
    if (text.error().kind == platform::os::FileErrorKind::NotFound) return StyleIndex{};
    return std::unexpected(file_error(text.error()));
  }
  const auto fail = [](const platform::json::Error& e) {
    return std::unexpected(invalid_data("invalid document style index: " + e.text()));
  };
  auto value = platform::json::parse(*text);
  if (!value) return fail(value.error());
  auto members = platform::json::read_map(*value);
  if (!members) return fail(members.error());
  StyleIndex index;
  for (const platform::json::Member& m : *members) {
    auto id = platform::json::read_string(m.value);
    if (!id) return fail(id.error());
    // If a key repeats, the last id wins but the first position stays: a to x, b to y, a to z
    // becomes a to z, b to y.
    const auto it = std::ranges::find(index, m.key, &std::pair<std::string, std::string>::first);
    if (it != index.end()) {
      it->second = std::move(*id);
    } else {
      index.emplace_back(m.key, std::move(*id));
    }
  }
  return index;
}

// Writes the whole index as given, in vector order, so callers load it, change it and pass back
// the complete result.
std::expected<void, StyleError> save_style_index(const StyleIndex& index,
                                                 const std::optional<std::string>& data_folder) {
  if (!data_folder) return std::unexpected(invalid_data(std::string(kAppDataUnavailable)));
  platform::json::Writer out(platform::json::Layout::Pretty);
  out.begin_object();
  for (const auto& [key, id] : index) out.key(key).string(id);
  out.end_object();
  std::error_code ec;
  fs::create_directories(*data_folder, ec);
  if (ec) return std::unexpected(file_error(ec.message()));
  if (auto written = platform::os::atomic_replace((fs::path(*data_folder) / kIndexFile).string(), out.text());
      !written)
    return std::unexpected(file_error(written.error()));
  return {};
}

}  // namespace document_style
