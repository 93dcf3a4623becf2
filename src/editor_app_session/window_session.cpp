/*
 * Turns a WindowSession into JSON text and back, with the same checks on both ways. Writing
 * validates the record first and then emits its keys in order. Reading parses the text, matches
 * the object against kFields, converts the values one by one into a local record and validates
 * that before returning it. The first failure ends either path with its text as the error, so the
 * caller gets a complete record or none.
 */
#include "editor_app_session/window_session.h"

#include <algorithm>
#include <cmath>

#include "platform/json/read.h"
#include "platform/os/paths.h"

namespace nuv::editor_app_session {

namespace json = platform::json;
namespace os = platform::os;

namespace {

// The position in this table is the index from_json_value reads by, so adding or moving an entry
// means changing the numbers there too. Entries without a presence are required.
constexpr json::Field kFields[] = {
    {"files"},
    {"active_file", json::Presence::Optional},
    {"mode"},
    {"focus"},
    {"editing_intent", json::Presence::Defaulted},
    {"zoom"},
    {"scroll_y"},
    {"list_item", json::Presence::Optional},
    {"list_offset"},
    {"source_cursor"},
};

bool absolute(const std::string& path) { return os::is_absolute_path(path, os::native_path_flavor()); }

// Replaces the JSON reader's error by its text, so that reading and validating fail with the same
// error type.
template <class T>
std::expected<T, std::string> text_error(std::expected<T, json::Error> r) {
  if (!r) return std::unexpected(r.error().text());
  return std::move(*r);
}

}  // namespace

std::expected<void, std::string> validate(const WindowSession& s) {
  const bool known_mode = s.mode.empty() || s.mode == kModePages || s.mode == kModeFlow || s.mode == kModeSource;
  // The bounds are inclusive. A zoom that is not a number fails too, since its comparisons are
  // false, while the two offsets need isfinite because they have no range.
  const bool ok = s.files.size() <= kMaxSessionFiles && known_mode && s.zoom >= 0.1f &&
                  s.zoom <= 10.0f && std::isfinite(s.scroll_y) && std::isfinite(s.list_offset) &&
                  std::all_of(s.files.begin(), s.files.end(), absolute) && (!s.active_file || absolute(*s.active_file));
  if (!ok) return std::unexpected(std::string(kInvalidWindowState));
  return {};
}

std::expected<void, std::string> write_json(json::Writer& out, const WindowSession& s) {
  auto valid = [](const std::string& p) { return json::is_valid_utf8(p); };
  // Paths are checked before the object is begun, so a refusal leaves nothing half written in the
  // caller's writer.
  if (!std::all_of(s.files.begin(), s.files.end(), valid) || (s.active_file && !valid(*s.active_file)))
    return std::unexpected(std::string("a path is not valid Unicode text"));
  out.begin_object();
  out.key("files").begin_array();
  for (const std::string& f : s.files) out.string(f);
  out.end_array();
  // An absent value is written as null and its key kept, so a record has the same keys whatever it
  // holds.
  out.key("active_file");
  if (s.active_file) out.string(*s.active_file);
  else out.null();
  out.key("mode").string(s.mode);
  out.key("focus").boolean(s.focus);
  out.key("editing_intent").boolean(s.editing_intent);
  out.key("zoom").f32(s.zoom);
  out.key("scroll_y").f32(s.scroll_y);
  out.key("list_item");
  if (s.list_item) out.unsigned_number(*s.list_item);
  else out.null();
  out.key("list_offset").f32(s.list_offset);
  out.key("source_cursor").unsigned_number(s.source_cursor);
  out.end_object();
  return {};
}

std::expected<std::string, std::string> to_json(const WindowSession& session) {
  // Validating first also keeps infinities and NaN, which JSON numbers cannot express, away from
  // the writer.
  if (auto valid = validate(session); !valid) return std::unexpected(valid.error());
  json::Writer out;
  if (auto written = write_json(out, session); !written) return std::unexpected(written.error());
  return out.take();
}

std::expected<WindowSession, std::string> from_json_value(const json::Value& value) {
  const json::RecordSpec spec{"struct WindowSession", kFields};
  auto record = json::read_record(value, spec);
  if (!record) return std::unexpected(record.error().text());
  WindowSession s;
  // Required fields are read with at, optional and defaulted ones with get, whose result may be
  // null when the key is missing.
  auto files = text_error(json::read_array<std::string>(record->at(0), json::read_string));
  if (!files) return std::unexpected(files.error());
  s.files = std::move(*files);
  auto active = text_error(json::read_optional<std::string>(record->get(1), json::read_string));
  if (!active) return std::unexpected(active.error());
  s.active_file = std::move(*active);
  auto mode = text_error(json::read_string(record->at(2)));
  if (!mode) return std::unexpected(mode.error());
  s.mode = std::move(*mode);
  auto focus = text_error(json::read_bool(record->at(3)));
  if (!focus) return std::unexpected(focus.error());
  s.focus = *focus;
  // With the key missing, the field keeps the true it was constructed with.
  if (const json::Value* intent = record->get(4)) {
    auto flag = text_error(json::read_bool(*intent));
    if (!flag) return std::unexpected(flag.error());
    s.editing_intent = *flag;
  }
  float* floats[] = {&s.zoom, &s.scroll_y, &s.list_offset};
  // Runs parallel to floats: zoom is field 5, scroll_y 6 and list_offset 8. Field 7 is list_item,
  // an optional integer read separately below.
  const std::size_t float_fields[] = {5, 6, 8};
  for (std::size_t i = 0; i < 3; ++i) {
    auto number = text_error(json::read_f32(record->at(float_fields[i])));
    if (!number) return std::unexpected(number.error());
    *floats[i] = *number;
  }
  auto item = text_error(json::read_optional<std::uint64_t>(record->get(7), json::read_u64));
  if (!item) return std::unexpected(item.error());
  s.list_item = *item;
  auto cursor = text_error(json::read_u64(record->at(9)));
  if (!cursor) return std::unexpected(cursor.error());
  s.source_cursor = *cursor;
  // Values of the right type can still be out of range, such as a zoom of 10.01, so the checks run
  // once all fields are filled.
  if (auto valid = validate(s); !valid) return std::unexpected(valid.error());
  return s;
}

std::expected<WindowSession, std::string> from_json(std::string_view text) {
  auto tree = json::parse(text);
  if (!tree) return std::unexpected(tree.error().text());
  return from_json_value(*tree);
}

}  // namespace nuv::editor_app_session
