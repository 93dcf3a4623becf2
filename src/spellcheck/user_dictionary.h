// The user spelling dictionary: the words spellchecking must accept, kept in
// `spelling_dictionary.json` in the per-user folder.
//
// Contracts:
// - In memory an ordered set of normalized words (text_analysis::
//   normalize_word), without the empty word.
// - On disk a JSON array of strings in ascending byte order, one word per
//   line indented by two spaces, "[]" when empty, no final newline.
// - Reading accepts a regular file of at most kMaxDictionaryBytes holding
//   exactly one JSON array of strings; each string is normalized and empty
//   results are dropped. A missing file is an empty dictionary. Anything
//   else (not a regular file, too large, unreadable, not UTF-8, not an array
//   of strings, more text after the array) is refused with a sentence that
//   says why, and the file is left as it is.
// - Writing goes through the atomic writer: a reader sees the old file or
//   the whole new one; on failure the old file stays.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace spellcheck {

using UserWords = std::set<std::string, std::less<>>;

inline constexpr std::string_view kDictionaryFileName = "spelling_dictionary.json";
inline constexpr size_t kMaxDictionaryBytes = size_t{4} << 20;

inline constexpr std::string_view kEntryNeedsLetters = "A dictionary entry must contain letters.";
inline constexpr std::string_view kNoDictionaryPath = "Cannot determine where to save the user dictionary.";
inline constexpr std::string_view kNoParentFolder = "User dictionary path has no parent directory.";
// Followed by the reason.
inline constexpr std::string_view kDictionaryUnreadable =
    "The user dictionary could not be read and was left unchanged: ";
inline constexpr std::string_view kWordNotAdded = "The word was not added. ";
// Reasons.
inline constexpr std::string_view kNotRegularFile = "it is not a regular file";
inline constexpr std::string_view kDictionaryTooLarge = "it is larger than 4 MiB";
inline constexpr std::string_view kNotUtf8 = "it is not UTF-8 text";

// The dictionary file in the per-user folder; nothing when that folder is
// not known.
std::optional<std::string> user_dictionary_path();

// The words of the dictionary file: the empty set without a path or without
// a file; an error sentence (kDictionaryUnreadable and the reason) when a
// file is there but cannot be used.
std::expected<UserWords, std::string> load_user_dictionary(const std::optional<std::string>& path);

// The words of a dictionary file's text, or the reason it cannot be used
// (kDictionaryUnreadable and the reason).
std::expected<UserWords, std::string> parse_user_dictionary(std::string_view text);

// The file text of a word set.
std::string serialize_user_dictionary(const UserWords& words);

// Writes the set to the file, creating its folder; an error sentence on
// failure (the old file is then unchanged).
std::expected<void, std::string> save_user_dictionary(const std::optional<std::string>& path,
                                                      const UserWords& words);

}  // namespace spellcheck
