// The reading positions store: per document, the place where the user last
// read it, kept in reading-positions.json in the per-user folder as one
// compact JSON object from document path to anchor. At most 256 documents;
// the file is read whole (up to 4 MiB) and rewritten whole through the
// atomic writer.
#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "nuv_editor/reading_anchor.h"

namespace nuv::editor_app_navigation {

inline constexpr std::size_t kMaxReadingPositions = 256;
inline constexpr std::size_t kPositionsReadLimit = 4u * 1024 * 1024;
inline constexpr std::string_view kPositionsFileName = "reading-positions.json";

// Paths ordered component by component, each component compared byte-wise.
struct PathLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

using PositionMap = std::map<std::string, reading_anchor::StoredAnchor, PathLess>;

// Reads the file's JSON; each anchor may be an object with the six members
// or a six-element array in the same order.
std::expected<PositionMap, std::string> parse_positions(std::string_view json);
// The compact JSON of the map; a key that is not UTF-8 cannot be written as
// a JSON string and is left out (the others are still written).
std::string serialize_positions(const PositionMap& positions);

// %APPDATA%/NUV/reading-positions.json; none without APPDATA.
std::optional<std::string> positions_file_path();

struct LoadedPositions {
  PositionMap positions;
  // The file exists but could not be used (unreadable, over 4 MiB, not the
  // expected JSON); its positions are ignored.
  std::optional<std::string> problem;
};
LoadedPositions load_positions(const std::optional<std::string>& file);

// Writes the whole map through the atomic writer, creating the folder.
std::expected<void, std::string> save_positions(const std::string& file, const PositionMap& positions);

// The key of a document: its canonical path, else the path as given.
std::string position_key(const std::string& path);

// Records one position under an already computed key; false when the map
// already held exactly that anchor. A new key in a full map first removes
// the key that sorts first.
bool record_position(PositionMap& positions, const std::string& key, const reading_anchor::StoredAnchor& anchor);

// Re-keys every entry at or under `old_path` (by components) to `new_path`.
// True when any entry moved.
bool move_document_entries(PositionMap& positions, const std::string& old_path, const std::string& new_path);

}  // namespace nuv::editor_app_navigation
