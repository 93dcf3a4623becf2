// The record an update restart leaves for the next start: the transaction,
// the editor that wrote it, the versions and one WindowSession per window;
// its compact JSON form and the checks every stored or loaded record passes.
//
// Contract:
// - to_json writes the nine keys in their fixed order without white space;
//   it validates first and fails on a path that is not valid UTF-8.
// - from_json skips unknown keys, refuses a key given twice, requires all
//   nine keys, then validates; a read never yields a partial record.
// - validate checks the session-level rules first ("Unsupported or invalid
//   update session"), then each window ("Invalid update window state").
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "editor_app_session/window_session.h"

namespace update_session {

using nuv::editor_app_session::WindowSession;

inline constexpr std::string_view kInvalidSession = "Unsupported or invalid update session";
inline constexpr std::size_t kMaxWindows = 64;
inline constexpr std::uint32_t kSchema = 1;

struct UpdateSession {
  std::uint32_t schema = kSchema;
  std::string transaction_id;
  std::uint32_t owner_pid = 0;
  std::string executable;
  std::string old_version;
  std::string new_version;
  bool armed = false;
  std::uint64_t active_window = 0;
  std::vector<WindowSession> windows;
  bool operator==(const UpdateSession&) const = default;
};

std::expected<void, std::string> validate(const UpdateSession& session);
std::expected<std::string, std::string> to_json(const UpdateSession& session);
std::expected<UpdateSession, std::string> from_json(std::string_view text);

// True when both parse as semantic versions and `newer` has the higher
// precedence; build metadata only breaks an otherwise exact tie (none ranks
// lowest, then identifiers compare as pre-release ones do).
bool is_newer_version(std::string_view old_version, std::string_view newer);

// 128 random bits from the system's secure generator as 32 lower-case
// hexadecimal digits.
std::string new_transaction_id();

}  // namespace update_session
