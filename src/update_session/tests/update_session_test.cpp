/*
 * Exercises the update record through its public functions: the rules of validate, the round trip
 * through to_json and from_json, and the order of versions. The rule cases each alter a fresh copy
 * of one valid two-window record and compare the exact message. The reading cases build their JSON
 * by hand, because to_json validates first and so cannot produce the broken texts.
 */
#include <gtest/gtest.h>

#include <functional>

#include "update_session/update_session.h"

namespace {

using update_session::UpdateSession;
using update_session::WindowSession;

// The fractions 1.25, 340.5 and 12.75 are exact in binary floating point, so the equality check
// after a JSON round trip is not upset by decimal rounding.
WindowSession window() {
  WindowSession w;
  w.files = {"/home/u/a.md", "/home/u/b.md"};
  w.active_file = "/home/u/a.md";
  w.mode = "meta";
  w.zoom = 1.25f;
  w.scroll_y = 340.5f;
  w.list_item = 3;
  w.list_offset = 12.75f;
  w.source_cursor = 17;
  return w;
}

// Two windows with active_window 1 put the index at its upper limit, so the case that sets it to 2
// is the first value out of range.
UpdateSession session() {
  UpdateSession s;
  s.transaction_id = "0123456789abcdef0123456789abcdef";
  s.owner_pid = 4242;
  s.executable = "/opt/nuv/bin/nuv";
  s.old_version = "1.17.127";
  s.new_version = "1.18.0";
  s.armed = true;
  s.windows = {window(), window()};
  s.active_window = 1;
  return s;
}

// An empty string stands for success, which lets one column of the case table hold both accepted
// and refused records.
std::string error_of(const UpdateSession& s) {
  auto r = update_session::validate(s);
  return r ? "" : r.error();
}

TEST(UpdateSessionTest, SessionRulesGiveTheSessionMessage) {
  const std::string bad(update_session::kInvalidSession);
  const std::string window_bad(nuv::editor_app_session::kInvalidWindowState);
  struct Case {
    const char* name;
    std::function<void(UpdateSession&)> change;
    std::string expected;
  };
  // Limits come in pairs on either side of the edge, such as 64 and 65 windows or 256 and 257
  // files. The last case breaks a session rule and a window rule together and expects the session
  // message, which pins the order of the checks in validate.
  const Case cases[] = {
      {"valid", [](UpdateSession&) {}, ""},
      {"schema 2", [](UpdateSession& s) { s.schema = 2; }, bad},
      {"no windows", [](UpdateSession& s) { s.windows.clear(); s.active_window = 0; }, bad},
      {"64 windows", [](UpdateSession& s) { s.windows.assign(64, window()); }, ""},
      {"65 windows", [](UpdateSession& s) { s.windows.assign(65, window()); }, bad},
      {"active = count", [](UpdateSession& s) { s.active_window = 2; }, bad},
      {"upper-case id", [](UpdateSession& s) { s.transaction_id = "0123456789ABCDEF0123456789ABCDEF"; }, ""},
      {"31 digits", [](UpdateSession& s) { s.transaction_id.pop_back(); }, bad},
      {"33 digits", [](UpdateSession& s) { s.transaction_id += "a"; }, bad},
      {"letter g", [](UpdateSession& s) { s.transaction_id[0] = 'g'; }, bad},
      {"pid 0", [](UpdateSession& s) { s.owner_pid = 0; }, bad},
      {"relative program", [](UpdateSession& s) { s.executable = "bin/nuv"; }, bad},
      {"same version", [](UpdateSession& s) { s.new_version = s.old_version; }, bad},
      {"next minor", [](UpdateSession& s) { s.new_version = "1.18.0"; }, ""},
      {"next patch beta", [](UpdateSession& s) { s.new_version = "1.17.128-beta.1"; }, ""},
      {"same version beta", [](UpdateSession& s) { s.new_version = "1.17.127-beta.1"; }, bad},
      {"256 files", [](UpdateSession& s) { s.windows[0].files.assign(256, "/a.md"); }, ""},
      {"257 files", [](UpdateSession& s) { s.windows[0].files.assign(257, "/a.md"); }, window_bad},
      {"zoom 0.1", [](UpdateSession& s) { s.windows[0].zoom = 0.1f; }, ""},
      {"zoom 10", [](UpdateSession& s) { s.windows[0].zoom = 10.0f; }, ""},
      {"zoom 0.09", [](UpdateSession& s) { s.windows[0].zoom = 0.09f; }, window_bad},
      {"zoom 10.01", [](UpdateSession& s) { s.windows[0].zoom = 10.01f; }, window_bad},
      {"mode Markup", [](UpdateSession& s) { s.windows[1].mode = "Markup"; }, window_bad},
      {"mode source", [](UpdateSession& s) { s.windows[1].mode = "source"; }, window_bad},
      {"relative file", [](UpdateSession& s) { s.windows[0].files[1] = "notes/a.md"; }, window_bad},
      {"relative active", [](UpdateSession& s) { s.windows[0].active_file = "a.md"; }, window_bad},
      {"both broken", [](UpdateSession& s) { s.schema = 3; s.windows[0].zoom = 20; }, bad},
  };
  for (const Case& c : cases) {
    // Each change edits the record in place, so a new one is needed per case or an earlier fault
    // would leak into later results.
    UpdateSession s = session();
    c.change(s);
    EXPECT_EQ(error_of(s), c.expected) << c.name;
  }
}

TEST(UpdateSessionTest, WrittenCompactlyAndReadBackEqual) {
  UpdateSession s = session();
  // The second window loses both optional fields and gets a path with a space and quotes, while
  // the first keeps its values. The round trip thus covers present and absent fields as well as
  // string escaping.
  s.windows[1].active_file.reset();
  s.windows[1].list_item.reset();
  s.windows[1].files = {"/home/u/with space \"quoted\".md"};
  auto text = update_session::to_json(s);
  ASSERT_TRUE(text) << text.error();
  // Fixes the key order and the compact form up to the first window's files.
  EXPECT_TRUE(text->starts_with(
      R"({"schema":1,"transaction_id":"0123456789abcdef0123456789abcdef","owner_pid":4242,"executable":"/opt/nuv/bin/nuv",)"
      R"("old_version":"1.17.127","new_version":"1.18.0","armed":true,"active_window":1,"windows":[{"files":)"))
      << *text;
  // No string in this record holds a line break or a colon followed by a space, so a match here
  // could only be formatting white space.
  EXPECT_EQ(text->find('\n'), std::string::npos);
  EXPECT_EQ(text->find(": "), std::string::npos);
  auto back = update_session::from_json(*text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, s);

  // The byte 0xff never occurs in UTF-8. The path is still absolute, so validate accepts it and
  // the refusal comes from the separate Unicode check in to_json.
  s.executable = "/opt/nuv/\xff";
  EXPECT_FALSE(update_session::to_json(s));
}

TEST(UpdateSessionTest, ReadingRules) {
  const std::string head =
      R"({"schema":1,"transaction_id":"0123456789abcdef0123456789abcdef","owner_pid":42,"executable":"/opt/nuv",)"
      R"("old_version":"1.17.127","new_version":"1.18.0","armed":false,"active_window":0,"windows":[)";
  // Leaves out active_file, list_item and editing_intent, the keys a window may lack; the checks
  // below show what a reader gets in their place.
  const std::string minimal_window =
      R"({"files":[],"mode":"text","focus":false,"zoom":1,"scroll_y":0,"list_offset":0,"source_cursor":0})";
  // The default tail closes the outer object. Another tail can add keys after the windows array or
  // put text behind the end.
  auto read = [&](const std::string& windows, const std::string& tail = "}") {
    return update_session::from_json(head + windows + "]" + tail);
  };
  auto minimal = read(minimal_window);
  ASSERT_TRUE(minimal) << minimal.error();
  EXPECT_TRUE(minimal->windows[0].editing_intent);
  EXPECT_FALSE(minimal->windows[0].active_file);
  EXPECT_FALSE(minimal->windows[0].list_item);

  // An unknown key is skipped even with a nested value, and a trailing space is accepted; a
  // repeated key, text after the end and a window without zoom are refused.
  EXPECT_TRUE(read(minimal_window, R"(,"comment":{"x":[1,2]}} )"));
  EXPECT_FALSE(read(minimal_window, R"(,"armed":true})"));
  EXPECT_FALSE(read(minimal_window, "} x"));
  EXPECT_FALSE(read(R"({"files":[],"mode":"text","focus":false,"scroll_y":0,"list_offset":0,"source_cursor":0})"));
  EXPECT_FALSE(update_session::from_json(R"({"schema":1})"));
  // Wrong widths and types.
  for (const char* change : {R"("owner_pid":-1)", R"("owner_pid":4294967296)", R"("owner_pid":1.5)",
                             R"("armed":"true")", R"("schema":"1")"}) {
    // Swaps one member in the text: for the armed case the quoted key is found, and everything up
    // to the next comma, here the key with false, gives way to the key with a string. 4294967296
    // is one more than 32 unsigned bits can hold.
    std::string text = head + minimal_window + "]}";
    const std::string key = std::string(change).substr(0, std::string(change).find(':'));
    const auto at = text.find(key);
    const auto end = text.find(',', at);
    text.replace(at, end - at, change);
    EXPECT_FALSE(update_session::from_json(text)) << change;
  }
  // The value 20 is a well-formed number outside the allowed zoom range, so the exact window
  // message is expected and not a parse error.
  auto zoom = read(R"({"files":[],"mode":"text","focus":false,"zoom":20,"scroll_y":0,"list_offset":0,"source_cursor":0})");
  ASSERT_FALSE(zoom);
  EXPECT_EQ(zoom.error(), nuv::editor_app_session::kInvalidWindowState);
  // A float too large for 32 bits becomes infinite and fails the check.
  EXPECT_FALSE(read(R"({"files":[],"mode":"text","focus":false,"zoom":1,"scroll_y":1e39,"list_offset":0,"source_cursor":0})"));
}

TEST(UpdateSessionTest, NewerVersionPrecedence) {
  // Build metadata decides only between otherwise equal versions. The last two rows are false
  // because one side does not parse (a leading v, a lacking patch number), not because of their
  // order.
  struct Case {
    const char *old_version, *newer;
    bool expected;
  } cases[] = {
      {"1.17.127", "1.18.0", true},         {"1.17.127", "1.17.127", false},
      {"1.17.127", "1.17.128-beta.1", true}, {"1.17.127", "1.17.127-beta.1", false},
      {"1.17.127-beta.1", "1.17.127", true}, {"1.17.127", "1.17.127+b.2", true},
      {"1.17.127+b.2", "1.17.127", false},   {"1.17.127+b.1", "1.17.127+b.2", true},
      {"v1.17.127", "1.18.0", false},        {"1.17.127", "1.18", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(update_session::is_newer_version(c.old_version, c.newer), c.expected) << c.old_version << " " << c.newer;
  const std::string id = update_session::new_transaction_id();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Two equal results from 128 random bits are too unlikely to make this check unstable.
  EXPECT_NE(id, update_session::new_transaction_id());
}

}  // namespace
