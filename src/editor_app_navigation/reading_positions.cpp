/*
 * Keeps reading anchors in a map keyed by document path and carries that map to and from one JSON
 * file. Loading goes from the capped read through parse_positions to read_anchor, and the first
 * bad anchor rejects the whole file; saving serializes the map and hands the text to the atomic
 * writer. The functions share no state: the caller owns the PositionMap and passes it in.
 * Recording or moving entries changes only that map, so the caller has to save it afterwards.
 * Splitting paths into components underlies both the map's order and the re-keying of moved
 * folders.
 */
#include "editor_app_navigation/reading_positions.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "app_state/settings.h"
#include "file_access/file_access.h"
#include "platform/base/percent.h"
#include "platform/json/json.h"
#include "platform/json/writer.h"
#include "platform/os/files.h"

namespace nuv::editor_app_navigation {

namespace json = platform::json;
using reading_anchor::StoredAnchor;

namespace {

// Drops empty and "." parts but keeps a leading "/" as a part of its own: "/a//./b/" gives "/",
// "a", "b", which stays different from the relative "a/b". A ".." is kept, not resolved. The views
// point into p, so its text must outlive them.
std::vector<std::string_view> components(std::string_view p) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  if (!p.empty() && p.front() == '/') out.push_back("/");
  while (i < p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    if (j > i && p.substr(i, j - i) != ".") out.push_back(p.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

std::optional<std::uint64_t> u64(const json::Value* v) {
  if (!v || !v->is_number()) return std::nullopt;
  return v->as_u64();
}

// Both accepted shapes end up in the same six pointers, so the checks below are written once. In
// the array form the meaning of a value rests on its position alone.
std::expected<StoredAnchor, std::string> read_anchor(const json::Value& v) {
  const json::Value *headings = nullptr, *kind = nullptr, *context = nullptr, *occurrence = nullptr,
                    *offset = nullptr, *ordinal = nullptr;
  if (v.is_object()) {
    headings = v.find("headings");
    kind = v.find("kind");
    context = v.find("context");
    occurrence = v.find("occurrence");
    offset = v.find("offset");
    ordinal = v.find("ordinal");
  } else if (v.is_array() && v.items().size() == 6) {
    const auto& it = v.items();
    headings = &it[0], kind = &it[1], context = &it[2], occurrence = &it[3], offset = &it[4], ordinal = &it[5];
  } else {
    return std::unexpected("invalid type: expected struct StoredAnchor");
  }
  if (!headings || !kind || !context || !occurrence || !offset || !ordinal)
    return std::unexpected("missing field in struct StoredAnchor");
  if (!headings->is_array() || !kind->is_string() || !context->is_string())
    return std::unexpected("invalid field in struct StoredAnchor");
  StoredAnchor a;
  for (const json::Value& h : headings->items()) {
    if (!h.is_array() || h.items().size() != 3 || !h.items()[1].is_string())
      return std::unexpected("invalid heading in struct StoredAnchor");
    auto level = u64(&h.items()[0]);
    auto n = u64(&h.items()[2]);
    // The ranges are checked before the narrowing casts: a level of 256 would otherwise turn into
    // 0 in a std::uint8_t.
    if (!level || *level > 255 || !n || *n > UINT32_MAX) return std::unexpected("invalid heading in struct StoredAnchor");
    a.headings.push_back({static_cast<std::uint8_t>(*level), h.items()[1].as_string(), static_cast<std::uint32_t>(*n)});
  }
  auto occ = u64(occurrence), off = u64(offset), ord = u64(ordinal);
  if (!occ || *occ > UINT32_MAX || !off || !ord) return std::unexpected("invalid number in struct StoredAnchor");
  a.kind = kind->as_string();
  a.context = context->as_string();
  a.occurrence = static_cast<std::uint32_t>(*occ);
  a.offset = static_cast<std::size_t>(*off);
  a.ordinal = static_cast<std::size_t>(*ord);
  return a;
}

}  // namespace

// Comparing by components keeps a folder's contents together: "/a/b" sorts before "/a-b", although
// '-' is a smaller byte than '/'. This order also decides which entry record_position drops from a
// full map.
bool PathLess::operator()(const std::string& a, const std::string& b) const {
  auto ca = components(a), cb = components(b);
  if (ca != cb) return std::lexicographical_compare(ca.begin(), ca.end(), cb.begin(), cb.end());
  return a < b;  // different spellings of the same components stay distinct keys
}

std::expected<PositionMap, std::string> parse_positions(std::string_view text) {
  json::ParseOptions options;
  options.max_input_bytes = kPositionsReadLimit;
  options.duplicates = json::Duplicates::LastWins;
  auto value = json::parse(text, options);
  if (!value) return std::unexpected(value.error().text());
  if (!value->is_object()) return std::unexpected("invalid type: expected a map");
  PositionMap out;
  for (const json::Member& m : value->members()) {
    auto anchor = read_anchor(m.value);
    if (!anchor) return std::unexpected(anchor.error());
    out[m.key] = std::move(*anchor);
  }
  return out;
}

std::string serialize_positions(const PositionMap& positions) {
  std::string out;
  out.reserve(128);
  out += '{';
  bool first = true;
  for (const auto& [key, a] : positions) {
    if (!platform::base::is_valid_utf8(key)) continue;
    if (!first) out += ',';
    // Cleared only after the UTF-8 test, so a skipped first key leaves no comma in front of the
    // next entry.
    first = false;
    json::append_string(out, key);
    out += ":{\"headings\":[";
    for (std::size_t i = 0; i < a.headings.size(); ++i) {
      if (i) out += ',';
      // A heading is written as [level,text,occurrence], such as [2,"Setup",0], the order
      // read_anchor relies on. to_string widens the level to an integer, so it comes out as digits
      // and not as a raw byte.
      out += '[' + std::to_string(a.headings[i].level) + ',';
      json::append_string(out, a.headings[i].text);
      out += ',' + std::to_string(a.headings[i].occurrence) + ']';
    }
    out += "],\"kind\":";
    json::append_string(out, a.kind);
    out += ",\"context\":";
    json::append_string(out, a.context);
    out += ",\"occurrence\":" + std::to_string(a.occurrence) + ",\"offset\":" + std::to_string(a.offset) +
           ",\"ordinal\":" + std::to_string(a.ordinal) + '}';
  }
  out += '}';
  return out;
}

std::optional<std::string> positions_file_path() {
  auto dir = app_state::app_data_dir();
  if (!dir) return std::nullopt;
  return (std::filesystem::path(*dir) / kPositionsFileName).string();
}

LoadedPositions load_positions(const std::optional<std::string>& file) {
  LoadedPositions out;
  if (!file) return out;
  auto bytes = platform::os::read_file_capped(*file, kPositionsReadLimit);
  if (!bytes) {
    // A store that does not exist yet is no problem, just an empty map, as is a missing path;
    // other read errors are passed on as text.
    if (bytes.error().kind != platform::os::FileErrorKind::NotFound) out.problem = bytes.error().message;
    return out;
  }
  auto parsed = parse_positions(*bytes);
  if (!parsed) {
    out.problem = parsed.error();
    return out;
  }
  out.positions = std::move(*parsed);
  return out;
}

std::expected<void, std::string> save_positions(const std::string& file, const PositionMap& positions) {
  std::string folder = std::filesystem::path(file).parent_path().string();
  // A bare file name has no parent folder, so there is nothing to create. Otherwise the folder
  // must be there before the write.
  if (!folder.empty())
    if (auto made = file_access::create_folders(folder); !made) return std::unexpected(made.error().message);
  auto written = file_access::write_file_atomically(file, serialize_positions(positions));
  if (!written) return std::unexpected(written.error().message);
  return {};
}

// The map keeps different spellings of a path apart, so a lookup with a raw path can miss an entry
// stored under its canonical one.
std::string position_key(const std::string& path) {
  auto canonical = platform::os::canonical_path(path);
  return canonical ? *canonical : path;
}

bool record_position(PositionMap& positions, const std::string& key, const StoredAnchor& anchor) {
  auto it = positions.find(key);
  if (it != positions.end() && it->second == anchor) return false;
  // Only a new key needs room; replacing the anchor of a known key in a full map drops nothing.
  // The choice goes by path order, not by age.
  if (it == positions.end() && positions.size() >= kMaxReadingPositions) positions.erase(positions.begin());
  positions[key] = anchor;
  return true;
}

// Whole components must match: moving "/notes" to "/moved" turns "/notes/sub/y.md" into
// "/moved/sub/y.md" but leaves "/notes2/x.md" alone.
bool move_document_entries(PositionMap& positions, const std::string& old_path, const std::string& new_path) {
  const auto old_parts = components(old_path);
  std::vector<std::pair<std::string, StoredAnchor>> moved;
  for (auto it = positions.begin(); it != positions.end();) {
    auto parts = components(it->first);
    if (parts.size() >= old_parts.size() && std::equal(old_parts.begin(), old_parts.end(), parts.begin())) {
      std::filesystem::path target(new_path);
      for (std::size_t i = old_parts.size(); i < parts.size(); ++i) target /= std::string(parts[i]);
      // The new key is built before the erase, because parts holds views into the key that the
      // erase destroys.
      moved.emplace_back(target.string(), std::move(it->second));
      it = positions.erase(it);
    } else {
      ++it;
    }
  }
  // Inserted only after the loop, since a new key may itself lie under old_path, as when "/a"
  // becomes "/a/b", and would be matched again. An entry already stored under a new key is
  // replaced.
  for (auto& [key, anchor] : moved) positions[key] = std::move(anchor);
  return !moved.empty();
}

}  // namespace nuv::editor_app_navigation
