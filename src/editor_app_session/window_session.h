// The record of one main window that an update restart keeps: its open
// documents, its document, view mode, focus mode, editing intent, zoom,
// scroll position and Source caret; its JSON form and the checks a stored
// record must pass before a window takes it.
//
// Contract:
// - to_json writes the ten keys in their fixed order, compactly; floats in
//   their shortest form that reads back as the same 32-bit value.
// - from_json skips unknown keys, refuses a key given twice, reads a missing
//   `active_file` or `list_item` as null and a missing `editing_intent` as
//   true; every other key is required. A record that reads is then checked
//   with validate; a failed read or check never yields a partial record.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"
#include "platform/json/writer.h"

namespace nuv::editor_app_session {

inline constexpr std::string_view kInvalidWindowState = "Invalid update window state";
inline constexpr std::size_t kMaxSessionFiles = 256;

// View mode names: Pages, Flow, Source.
inline constexpr std::string_view kModePages = "text";
inline constexpr std::string_view kModeFlow = "meta";
inline constexpr std::string_view kModeSource = "markup";

struct WindowSession {
  std::vector<std::string> files;
  std::optional<std::string> active_file;
  std::string mode = std::string(kModePages);
  bool focus = false;
  bool editing_intent = true;
  float zoom = 1.0f;
  float scroll_y = 0.0f;
  std::optional<std::uint64_t> list_item;
  float list_offset = 0.0f;
  std::uint64_t source_cursor = 0;
  bool operator==(const WindowSession&) const = default;
};

// The record's checks: at most 256 files, a known mode or none (an empty
// mode, which opens in Pages), a zoom from 0.1 to 10, finite offsets,
// absolute paths. kInvalidWindowState when one fails.
std::expected<void, std::string> validate(const WindowSession& session);

// Appends the record's JSON object; fails when a path is not valid UTF-8.
std::expected<void, std::string> write_json(platform::json::Writer& out, const WindowSession& session);
std::expected<std::string, std::string> to_json(const WindowSession& session);

// Reads one record from a parsed value (the JSON reader's text on failure),
// then validates it.
std::expected<WindowSession, std::string> from_json_value(const platform::json::Value& value);
std::expected<WindowSession, std::string> from_json(std::string_view text);

}  // namespace nuv::editor_app_session
