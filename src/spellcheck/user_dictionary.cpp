/*
 * Turns the user dictionary's file into a set of normalized words and back. Loading checks what
 * lies at the path, reads it under a size cap and hands the bytes to the parser, which checks
 * encoding and shape before it normalizes the entries. Saving makes the folder, serializes the set
 * and replaces the file in one step. Failures travel as sentences in the returned value, so a
 * caller can tell an unusable file from an empty dictionary.
 */
#include "spellcheck/user_dictionary.h"

#include <filesystem>
#include <system_error>

#include "file_access/file_access.h"
#include "platform/json/json.h"
#include "platform/json/read.h"
#include "platform/json/writer.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "text_analysis/text_analysis.h"

namespace spellcheck {

namespace os = platform::os;
namespace pj = platform::json;

namespace {

std::unexpected<std::string> unreadable(std::string_view reason) {
  return std::unexpected(std::string(kDictionaryUnreadable) + std::string(reason));
}

}  // namespace

std::optional<std::string> user_dictionary_path() {
  auto folder = os::user_data_folder();
  if (!folder) return std::nullopt;
  return os::join_path(*folder, kDictionaryFileName, os::native_path_flavor());
}

std::expected<UserWords, std::string> load_user_dictionary(const std::optional<std::string>& path) {
  if (!path) return UserWords{};
  // A folder, a pipe or a device at the path is refused before it is opened:
  // opening a pipe would wait for a writer.
  std::error_code error;
  const auto status = std::filesystem::status(*path, error);
  // Tested before the error code, because a missing file may set that too and must still count as
  // an empty dictionary.
  if (status.type() == std::filesystem::file_type::not_found) return UserWords{};
  if (error) return unreadable(error.message());
  if (status.type() != std::filesystem::file_type::regular) return unreadable(kNotRegularFile);

  auto bytes = os::read_file_capped(*path, kMaxDictionaryBytes);
  if (!bytes) {
    // The file can vanish between the status check and the read; that is treated like a file that
    // was missing from the start.
    if (bytes.error().kind == os::FileErrorKind::NotFound) return UserWords{};
    if (bytes.error().kind == os::FileErrorKind::TooLarge) return unreadable(kDictionaryTooLarge);
    return unreadable(bytes.error().message);
  }
  return parse_user_dictionary(*bytes);
}

std::expected<UserWords, std::string> parse_user_dictionary(std::string_view text) {
  // Repeated here because the parser can be called with text that did not come through the capped
  // read.
  if (text.size() > kMaxDictionaryBytes) return unreadable(kDictionaryTooLarge);
  if (!pj::is_valid_utf8(text)) return unreadable(kNotUtf8);
  pj::ParseOptions options;
  options.max_nesting = 1;  // an array of strings; deeper nesting is refused at once
  options.max_input_bytes = kMaxDictionaryBytes;
  auto value = pj::parse(text, options);
  if (!value) return unreadable(value.error().text());
  auto strings = pj::read_array<std::string>(*value, pj::read_string);
  if (!strings) return unreadable(strings.error().text());
  UserWords words;
  for (const std::string& s : *strings) {
    // Entries that normalize alike, such as "Word" and "word", become one element of the set.
    std::string normalized = text_analysis::normalize_word(s);
    if (!normalized.empty()) words.insert(std::move(normalized));
  }
  return words;
}

std::string serialize_user_dictionary(const UserWords& words) {
  if (words.empty()) return "[]";
  std::string out = "[";
  bool first = true;
  for (const std::string& word : words) {
    // The separator goes before each word, so no comma trails the last one: {"ant", "bee"} gives
    // "[", then "ant" with a comma, "bee" and "]" on lines of their own.
    out += first ? "\n  " : ",\n  ";
    pj::append_string(out, word);
    first = false;
  }
  out += "\n]";
  return out;
}

std::expected<void, std::string> save_user_dictionary(const std::optional<std::string>& path,
                                                      const UserWords& words) {
  if (!path) return std::unexpected(std::string(kNoDictionaryPath));
  auto folder = os::parent_path(*path, os::native_path_flavor());
  if (!folder || folder->empty()) return std::unexpected(std::string(kNoParentFolder));
  // The folder has to exist before the write, and a failure here returns before the dictionary
  // file is touched.
  if (auto made = file_access::create_folders(*folder); !made) return std::unexpected(made.error().message);
  if (auto written = file_access::write_file_atomically(*path, serialize_user_dictionary(words)); !written)
    return std::unexpected(written.error().message);
  return {};
}

}  // namespace spellcheck
