// Reads arbitrary bytes as pending-session.json, as the launch does, and
// checks that a session that reads is valid, writes without white space and
// reads back equal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "update_session/update_session.h"

using nuv_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto session = update_session::from_json(text);
  if (!session) {
    check(!session.error().empty(), "a refused session has no reason");
    return 0;
  }
  check(update_session::validate(*session).has_value(), "a session that reads is not valid");
  auto written = update_session::to_json(*session);
  check(written.has_value(), "a session that reads cannot be written");
  auto again = update_session::from_json(*written);
  check(again.has_value() && *again == *session, "a session changes when written and read again");
  return 0;
}
