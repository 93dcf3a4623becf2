/*
 * Checks, writes and reads the update record, with validate as the gate in both directions.
 * to_json runs it before the first key is written, and from_json runs it on the filled record
 * before returning it. Reading maps JSON members to fields by their position in a fixed table, and
 * failures leave as plain text in std::expected.
 */
#include "update_session/update_session.h"

#include <algorithm>

#include "nuv_windows_update/protocol.h"
#include "platform/base/semver.h"
#include "platform/crypto/crypto.h"
#include "platform/json/read.h"
#include "platform/json/writer.h"
#include "platform/os/paths.h"

namespace update_session {

namespace json = platform::json;
namespace base = platform::base;

namespace {

// The position is the index that from_json passes to record->at, for example 2 for owner_pid and 7
// for active_window. Inserting or moving a name means changing those indexes too.
constexpr json::Field kFields[] = {
    {"schema"}, {"transaction_id"}, {"owner_pid"}, {"executable"}, {"old_version"},
    {"new_version"}, {"armed"}, {"active_window"}, {"windows"},
};

// Judged by the rules of the running platform, so a path accepted on one system may be refused on
// another.
bool absolute(const std::string& path) {
  return platform::os::is_absolute_path(path, platform::os::native_path_flavor());
}

// Turns a JSON error into its text so that from_json reports one error type; the result is taken
// by value so its content can be moved out.
template <class T>
std::expected<T, std::string> text_error(std::expected<T, json::Error> r) {
  if (!r) return std::unexpected(r.error().text());
  return std::move(*r);
}

}  // namespace

// A version that does not parse yields false, which makes validate refuse the record.
bool is_newer_version(std::string_view old_version, std::string_view newer) {
  auto a = base::parse_semver(old_version);
  auto b = base::parse_semver(newer);
  if (!a || !b) return false;
  return base::compare_with_build(*b, *a) > 0;
}

std::string new_transaction_id() { return platform::crypto::random_hex(16); }

std::expected<void, std::string> validate(const UpdateSession& s) {
  // Every session-level failure shares one message. The index test is strict: with two windows, 0
  // and 1 pass and 2 fails.
  const bool session_ok = s.schema == kSchema && !s.windows.empty() && s.windows.size() <= kMaxWindows &&
                          s.active_window < s.windows.size() && helper::is_valid_transaction(s.transaction_id) &&
                          s.owner_pid != 0 && absolute(s.executable) && is_newer_version(s.old_version, s.new_version);
  if (!session_ok) return std::unexpected(std::string(kInvalidSession));
  // The first window that fails ends the loop, and its error is passed on unchanged.
  for (const WindowSession& w : s.windows)
    if (auto ok = nuv::editor_app_session::validate(w); !ok) return ok;
  return {};
}

std::expected<std::string, std::string> to_json(const UpdateSession& s) {
  if (auto ok = validate(s); !ok) return std::unexpected(ok.error());
  // Tested here and not in validate, so a record can be valid in memory and still be refused for
  // writing.
  if (!json::is_valid_utf8(s.executable)) return std::unexpected(std::string("a path is not valid Unicode text"));
  json::Writer out;
  out.begin_object();
  out.key("schema").unsigned_number(s.schema);
  out.key("transaction_id").string(s.transaction_id);
  out.key("owner_pid").unsigned_number(s.owner_pid);
  out.key("executable").string(s.executable);
  out.key("old_version").string(s.old_version);
  out.key("new_version").string(s.new_version);
  out.key("armed").boolean(s.armed);
  out.key("active_window").unsigned_number(s.active_window);
  out.key("windows").begin_array();
  for (const WindowSession& w : s.windows)
    if (auto written = nuv::editor_app_session::write_json(out, w); !written) return std::unexpected(written.error());
  out.end_array();
  out.end_object();
  return out.take();
}

std::expected<UpdateSession, std::string> from_json(std::string_view text) {
  auto tree = json::parse(text);
  if (!tree) return std::unexpected(tree.error().text());
  const json::RecordSpec spec{"struct UpdateSession", kFields};
  auto record = json::read_record(*tree, spec);
  if (!record) return std::unexpected(record.error().text());
  UpdateSession s;
  // Only the type is judged here; a number other than kSchema is refused later by validate.
  auto schema = text_error(json::read_u32(record->at(0)));
  if (!schema) return std::unexpected(schema.error());
  s.schema = *schema;
  // The two arrays run in parallel: entry 2 pairs old_version with field 4. Both must keep the
  // same order and length as the loop bound.
  std::string* texts[] = {&s.transaction_id, &s.executable, &s.old_version, &s.new_version};
  const std::size_t text_fields[] = {1, 3, 4, 5};
  for (std::size_t i = 0; i < 4; ++i) {
    auto value = text_error(json::read_string(record->at(text_fields[i])));
    if (!value) return std::unexpected(value.error());
    *texts[i] = std::move(*value);
  }
  auto pid = text_error(json::read_u32(record->at(2)));
  if (!pid) return std::unexpected(pid.error());
  s.owner_pid = *pid;
  auto armed = text_error(json::read_bool(record->at(6)));
  if (!armed) return std::unexpected(armed.error());
  s.armed = *armed;
  auto active = text_error(json::read_u64(record->at(7)));
  if (!active) return std::unexpected(active.error());
  s.active_window = *active;
  const json::Value& windows = record->at(8);
  if (!windows.is_array())
    return std::unexpected(json::error_at(windows, json::invalid_type(json::describe(windows), json::kExpectSequence)).text());
  // A window that reads but breaks a window rule is judged after the
  // session-level rules, as validate does.
  bool window_invalid = false;
  for (const json::Value& item : windows.items()) {
    auto w = nuv::editor_app_session::from_json_value(item);
    // The error text tells the cases apart: a broken window rule is held back, while any other
    // failure ends the read at once.
    if (!w && w.error() != nuv::editor_app_session::kInvalidWindowState) return std::unexpected(w.error());
    if (!w) {
      window_invalid = true;
      // The default window keeps the count right. With three windows, a bad second one and
      // active_window 2, dropping it would leave two entries and wrongly report a session error.
      s.windows.emplace_back();
      continue;
    }
    s.windows.push_back(std::move(*w));
  }
  // Both returns are errors. A session rule broken as well wins; the final return is needed
  // because the default window put in as a placeholder might itself pass validate.
  if (window_invalid) {
    if (auto ok = validate(s); !ok) return std::unexpected(ok.error());
    return std::unexpected(std::string(nuv::editor_app_session::kInvalidWindowState));
  }
  if (auto ok = validate(s); !ok) return std::unexpected(ok.error());
  return s;
}

}  // namespace update_session
