// The window session record (its JSON form and checks) and a headless main
// window building one and restoring it after a restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editor_app/tests/window.h"
#include "editor_app_document_file/document_file.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_app_navigation/navigation.h"
#include "editor_app_session/session_window.h"
#include "editor_app_views/views.h"
#include "editor_modes/window_modes.h"

namespace nuv::editor_app_session {
namespace {

namespace fs = std::filesystem;
using editor_app::testing::WindowFixture;

// Each field differs from its default in WindowSession, so a field lost in writing or reading
// shows up in the comparison. The fractions are exact in binary, which keeps their text
// predictable.
WindowSession sample() {
  WindowSession s;
  s.files = {"/notes/a.md", "/notes/b.md"};
  s.active_file = "/notes/a.md";
  s.mode = "markup";
  s.focus = true;
  s.editing_intent = false;
  s.zoom = 1.25f;
  s.scroll_y = -340.5f;
  s.list_item = 12;
  s.list_offset = 8.25f;
  s.source_cursor = 42;
  return s;
}

TEST(WindowSessionRecord, WritesCompactlyInOrderAndReadsBack) {
  auto text = to_json(sample());
  ASSERT_TRUE(text.has_value()) << text.error();
  // Comparing the whole text fixes the key order and the absence of spaces as well as the values.
  EXPECT_EQ(*text,
            "{\"files\":[\"/notes/a.md\",\"/notes/b.md\"],\"active_file\":\"/notes/a.md\",\"mode\":\"markup\","
            "\"focus\":true,\"editing_intent\":false,\"zoom\":1.25,\"scroll_y\":-340.5,\"list_item\":12,"
            "\"list_offset\":8.25,\"source_cursor\":42}");
  auto back = from_json(*text);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, sample());
}

TEST(WindowSessionRecord, ReadingRulesAndChecks) {
  // Leaves out active_file, editing_intent and list_item, the three keys that may be missing, and
  // closes the object. A case supplies just the opening brace and its files.
  const std::string tail = "\"mode\":\"text\",\"focus\":false,\"zoom\":1,\"scroll_y\":0,\"list_offset\":0,\"source_cursor\":0}";
  struct Case {
    const char* name;
    std::string json;
    bool reads;
    std::string error_part;  // part of the error text when it does not read
  };
  // The refusals come from different stages. A repeated key, a missing zoom and a negative cursor
  // fail while the record is read. The mode in capitals, zoom 10.01 and the relative path read
  // well and are then refused by validate, hence the fixed kInvalidWindowState text.
  const std::vector<Case> cases = {
      {"defaults for left-out keys", "{\"files\":[]," + tail, true, ""},
      {"unknown key skipped", "{\"comment\":\"x\",\"files\":[]," + tail, true, ""},
      {"key twice", "{\"files\":[],\"files\":[]," + tail, false, "duplicate"},
      {"zoom missing", "{\"files\":[],\"mode\":\"text\",\"focus\":false,\"scroll_y\":0,\"list_offset\":0,\"source_cursor\":0}",
       false, "zoom"},
      {"negative cursor", "{\"files\":[],\"mode\":\"text\",\"focus\":false,\"zoom\":1,\"scroll_y\":0,\"list_offset\":0,"
                          "\"source_cursor\":-1}",
       false, ""},
      {"empty mode", "{\"files\":[],\"mode\":\"\",\"focus\":false,\"zoom\":1,\"scroll_y\":0,"
                     "\"list_offset\":0,\"source_cursor\":0}",
       true, ""},
      {"mode in capitals", "{\"files\":[],\"mode\":\"Markup\",\"focus\":false,\"zoom\":1,\"scroll_y\":0,"
                           "\"list_offset\":0,\"source_cursor\":0}",
       false, std::string(kInvalidWindowState)},
      {"zoom 10.01", "{\"files\":[],\"mode\":\"text\",\"focus\":false,\"zoom\":10.01,\"scroll_y\":0,\"list_offset\":0,"
                     "\"source_cursor\":0}",
       false, std::string(kInvalidWindowState)},
      {"relative file", "{\"files\":[\"notes/a.md\"]," + tail, false, std::string(kInvalidWindowState)},
      {"damaged text", "{\"files\":[", false, ""},
      {"text after the object", "{\"files\":[]," + tail + "x", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = from_json(c.json);
    // Has to be an ASSERT: the lines below use either the value or the error, and going on with
    // the wrong one would be invalid.
    ASSERT_EQ(read.has_value(), c.reads) << (read ? "" : read.error());
    if (c.reads) {
      // The readable cases all leave these three keys out, so this checks what a missing key turns
      // into: true for the intent, nothing for the other two.
      EXPECT_TRUE(read->editing_intent);
      EXPECT_FALSE(read->active_file.has_value());
      EXPECT_FALSE(read->list_item.has_value());
    } else {
      EXPECT_NE(read.error().find(c.error_part), std::string::npos) << read.error();
    }
  }
  WindowSession many;
  // The limit counts entries, not distinct paths: 256 copies of one path pass and the 257th fails.
  many.files.assign(256, "/a.md");
  EXPECT_TRUE(validate(many).has_value());
  many.files.push_back("/a.md");
  EXPECT_FALSE(validate(many).has_value());
}

// A headless window with the document-file subsystems installed and a file of its own.
class SessionWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder.
    folder = fs::temp_directory_path() / ("nuv-session-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    doc = folder / "doc.md";
    std::ofstream(doc) << "# Title\n\nFirst paragraph.\n\nSecond paragraph.\n";
    file_lifecycle::install_file_lifecycle(f.app.app());
    editor_app::document_file::install_document_file(f.app.app());
    // Comes after the two installs above so that it wraps the hooks they have set. Installed
    // earlier, its wrappers could be replaced.
    install_window_session(f.app.app());
    // No session is waiting here; the call is made for its report function, which collects the
    // outcomes of sessions the tests hold directly.
    set_pending_window_sessions(f.app.app(), {}, [this](bool restored) { reports.push_back(restored); });
    // Documents open for editing in Pages, whatever an earlier test of this
    // process left in the settings.
    f.win->update([](EditorApp& e, ui::Window& w, Ctx& cx) {
      e.first_load_reading_presentation = false;
      editor_modes::set_editor_mode(e, editor_modes::EditorMode::Pages, w, cx);
    });
  }
  void TearDown() override {
    // The error_code form of remove_all does not throw on a file system error, so a failed cleanup
    // does not fail a test.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  // Lets the app run until it is idle, so the load is finished on return. The document hook then
  // finds no held session and reports nothing, provided the test calls hold afterwards.
  void open_doc() {
    f.win->update([&](EditorApp& e, ui::Window& w, Ctx& cx) { file_lifecycle::load_document(e, doc.string(), false, false, w, cx); });
    f.app.run_until_parked();
  }
  // Puts the session straight into the pending slot, past the waiting list and without validation,
  // so tests can also use values that a stored record could not have.
  void hold(WindowSession s) {
    f.win->update([&](EditorApp& e, ui::Window&, Ctx& cx) { hold_pending_session(e, std::move(s), cx.app()); });
  }
  // Stands in for the document hooks: true is what the installed hook passes, false what the
  // failed one passes.
  void restore(bool ready) {
    f.win->update([&](EditorApp& e, ui::Window& w, Ctx& cx) { restore_window_session(e, ready, w, cx); });
  }
  // The scroll step runs on the frame drawn after the restore, when the
  // window settles.
  void next_frame() { f.app.run_until_parked(); }

  WindowFixture f;
  fs::path folder, doc;
  std::vector<bool> reports;
};

TEST_F(SessionWindow, BuildsTheRecordFromTheWindowAndRestoresItIntoANewOne) {
  open_doc();
  WindowSession s;
  s.active_file = doc.string();
  s.files = {doc.string()};
  s.mode = "markup";
  // Valid in a record but above the window's own limit, so the restore is expected to bring it
  // down to 2.0.
  s.zoom = 3.0f;
  s.scroll_y = -120;
  // In the file's text this is the start of "First paragraph.": "# Title" takes offsets 0 to 6 and
  // the two line breaks 7 and 8. It lies inside the text, so it is not clamped.
  s.source_cursor = 9;
  hold(s);
  restore(true);
  // Mode, zoom and caret are checked before the next frame because the restore sets them at once;
  // the scroll offset follows later.
  EXPECT_EQ(f.w().view_mode, editor_app::ViewMode::Source);
  EXPECT_EQ(f.w().zoom, 2.0f);
  EXPECT_EQ(f.w().source_editor.read(f.app.app()).cursor_offset(), 9u);
  next_frame();
  EXPECT_EQ(reports, std::vector<bool>{true});  // once, from the scroll step
  EXPECT_EQ(f.w().canvas_scroll_handle.offset().y, -120.0f);

  WindowSession built;
  // The snapshot is taken from the restored window, so it holds what was really applied: zoom 2.0
  // and not the 3.0 asked for.
  f.win->update([&](EditorApp& e, ui::Window&, Ctx& cx) { built = window_session(e, cx); });
  EXPECT_EQ(built.active_file, doc.string());
  EXPECT_EQ(built.mode, "markup");
  EXPECT_EQ(built.zoom, 2.0f);
  EXPECT_EQ(built.source_cursor, 9u);
  EXPECT_EQ(built.scroll_y, -120.0f);
  ASSERT_EQ(built.files.size(), 1u);
  // Compares by document and not by spelling, as the panel's path need not be written the same
  // way.
  EXPECT_TRUE(file_lifecycle::same_document_path(built.files[0], doc.string()));
  EXPECT_FALSE(built.list_item.has_value());
  EXPECT_TRUE(to_json(built).has_value());
}

TEST_F(SessionWindow, ASessionThatNoLongerFitsIsNotAppliedAndSaysSo) {
  struct Case {
    const char* name;
    bool open_document;
    std::optional<std::string> active;  // "<doc>" stands for the window's file
    bool document_ready;
    bool edit;  // unsaved changes before the restore
  };
  // The cases share one window, so a document opened in one is still there in the next. That is
  // why "document did not open" names the very file the window shows: the session would otherwise
  // fit, and document_ready alone refuses it. The last case fails on the presence of a path,
  // before unsaved changes are looked at, so the edit made just before it does not matter.
  const std::vector<Case> cases = {
      {"another document", true, "/elsewhere/other.md", true, false},
      {"document did not open", false, "<doc>", false, false},
      {"unsaved changes", true, "<doc>", true, true},
      {"untitled session over a document", true, std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    if (c.open_document) open_doc();
    if (c.edit) {
      // The edit must come after open_doc and before the restore, so that the path still matches
      // and the unsaved text is the reason for refusal.
      f.type(0, 0, "x");
      ASSERT_TRUE(file_lifecycle::has_unsaved_changes(const_cast<EditorApp&>(f.w()), f.app.app()))
          << f.w().status_message << " editing " << f.w().editing_enabled;
    }
    WindowSession s;
    s.active_file = c.active == std::optional<std::string>("<doc>") ? std::optional(doc.string()) : c.active;
    // Differs from the Pages view set in SetUp, so a session applied by mistake would change
    // view_mode.
    s.mode = "markup";
    const editor_app::ViewMode before = f.w().view_mode;
    hold(s);
    restore(c.document_ready);
    EXPECT_EQ(f.w().view_mode, before);
    EXPECT_EQ(f.w().status_message, kSessionNotReopened);
    EXPECT_EQ(reports, std::vector<bool>{false});
    // Draws a frame to show that the refused restore left no scroll step behind, which would add a
    // second report.
    next_frame();
    EXPECT_EQ(reports, std::vector<bool>{false});  // exactly one report
  }
}

TEST_F(SessionWindow, UntitledRestoresIntoUntitledAndAnEditBeforeTheNextFrameFailsTheScroll) {
  WindowSession s;
  // validate would refuse this name, but a session held directly is not validated. mode_of_name
  // turns it into Pages, and the zoom of 0.1 below is raised to 0.5.
  s.mode = "anything";
  s.zoom = 0.1f;
  s.scroll_y = -50;
  hold(s);
  // An edit lands after the restore and before the next frame is drawn.
  f.win->update([&](EditorApp& e, ui::Window& w, Ctx& cx) {
    // Restoring and typing inside one update leaves no room for a frame between them, so the
    // scroll step is sure to find the edit.
    restore_window_session(e, true, w, cx);
    EXPECT_EQ(e.view_mode, editor_app::ViewMode::Pages);
    EXPECT_EQ(e.zoom, 0.5f);
    e.block_editors.at(0).update(cx.app(), [&](block_editor::BlockEditor& b, ui::Context<block_editor::BlockEditor>& c) {
      b.selection = {0, 0};
      b.replace_text_in_range(std::nullopt, "typed", w, c);
    });
  });
  next_frame();
  // The restore itself passed and reported nothing yet. The scroll step then finds unsaved
  // changes, reports false and returns before it sets the offset, so -50 is not applied.
  EXPECT_EQ(reports, std::vector<bool>{false});
  EXPECT_EQ(f.w().canvas_scroll_handle.offset().y, 0.0f);
}

TEST_F(SessionWindow, ARestartedWindowTakesItsSessionAndOpensItsDocument) {
  WindowSession s;
  s.active_file = doc.string();
  s.mode = "meta";
  // Replaces the empty list from SetUp and starts again at its first session.
  set_pending_window_sessions(f.app.app(), {s}, [this](bool restored) { reports.push_back(restored); });
  f.win->update([&](EditorApp& e, ui::Window& w, Ctx& cx) {
    auto* h = cx.app().try_global<editor_app::EditorAppHooks>();
    // No path is passed in, so the document opened below can only come from the session.
    h->open_startup_document(e, std::nullopt, w, cx);
  });
  // Runs the whole chain: the hook holds the session and starts the load, the installed hook
  // restores, and the scroll step follows on a frame.
  f.app.run_until_parked();
  EXPECT_EQ(f.w().document_path(f.app.app()), doc.string());
  EXPECT_EQ(f.w().view_mode, editor_app::ViewMode::Flow);
  next_frame();
  EXPECT_EQ(reports, std::vector<bool>{true});

  // A missing document is reported as not restored once its load fails.
  reports.clear();
  // This file was never created, so the load fails and document_load_failed restores with false.
  s.active_file = (folder / "gone.md").string();
  set_pending_window_sessions(f.app.app(), {s}, [this](bool restored) { reports.push_back(restored); });
  f.win->update([&](EditorApp& e, ui::Window& w, Ctx& cx) {
    cx.app().try_global<editor_app::EditorAppHooks>()->open_startup_document(e, std::nullopt, w, cx);
  });
  f.app.run_until_parked();
  EXPECT_EQ(reports, std::vector<bool>{false});
}

// A document long enough for the page views' row list: the window of the
// restarted program comes back at the row the old one showed, and the
// reading position taken on the way yields to it.
TEST_F(SessionWindow, ALongDocumentComesBackAtItsRowOfTheList) {
  std::string text;
  // Enough rows that the position scrolled to below lies far from the top.
  for (int i = 0; i < 400; ++i) text += "Paragraph " + std::to_string(i) + " of a long document.\n\n";
  std::ofstream(doc) << text;
  // In the program's order: the window session after reading positions.
  auto install = [](ui::App& app, bool reading_positions) {
    editor_app_views::install_editor_app_views(app);
    editor_app::document_file::install_document_file(app);
    file_lifecycle::install_file_lifecycle(app);
    if (reading_positions) editor_app_navigation::install_navigation(app);
    install_window_session(app);
  };
  auto list_top = [](const EditorApp& e, ui::App& app) {
    return app.global<editor_app::EditorAppHooks>().list_scroll_position(e, app);
  };
  // Draws several frames in a row, because the scroll step waits for the frame after the restore
  // and its effect on the list needs a further one.
  auto settle = [](WindowFixture& w) {
    for (int i = 0; i < 4; ++i) {
      w.win->window().refresh();
      w.app.run_until_parked();
    }
  };
  // The old window, scrolled far into the document.
  WindowFixture old;
  install(old.app.app(), true);
  old.win->update([&](EditorApp& e, ui::Window& w, Ctx& cx) {
    // The restarted window below gets the same two settings, so both lay the document out in the
    // same way and their rows can be compared.
    e.first_load_reading_presentation = false;
    editor_modes::set_editor_mode(e, editor_modes::EditorMode::Pages, w, cx);
    file_lifecycle::load_document(e, doc.string(), false, false, w, cx);
  });
  settle(old);
  old.win->update([&](EditorApp& e, ui::Window&, Ctx& cx) {
    cx.app().global<editor_app::EditorAppHooks>().scroll_list_by(e, 6000, cx.app());
  });
  settle(old);
  WindowSession session;
  old.win->update([&](EditorApp& e, ui::Window&, Ctx& cx) { session = window_session(e, cx); });
  ASSERT_TRUE(session.list_item.has_value());
  // Makes sure the old window really moved. At row 0 the comparisons below would hold even if
  // nothing was restored.
  EXPECT_GT(*session.list_item, 3u);

  // Restored over the same document drawn at its top: the reading position
  // taken on the way does not pull the view back there.
  old.win->update([&](EditorApp& e, ui::Window&, Ctx& cx) {
    // Moves the list away from the stored row, so finding that row again proves that the restore
    // scrolled there.
    cx.app().global<editor_app::EditorAppHooks>().scroll_list_to_item(e, 0, 0, cx.app());
  });
  settle(old);
  old.win->update([&](EditorApp& e, ui::Window& w, Ctx& cx) {
    // Passes a copy, since the same session is used again for the restarted window.
    hold_pending_session(e, session, cx.app());
    restore_window_session(e, true, w, cx);
  });
  settle(old);
  const auto back = list_top(old.w(), old.app.app());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->first, *session.list_item);

  // The restarted program, with reading positions.
  WindowFixture restarted;
  install(restarted.app.app(), true);
  std::vector<bool> restored;
  set_pending_window_sessions(restarted.app.app(), {session}, [&](bool r) { restored.push_back(r); });
  restarted.win->update([&](EditorApp& e, ui::Window& w, Ctx& cx) {
    e.first_load_reading_presentation = false;
    editor_modes::set_editor_mode(e, editor_modes::EditorMode::Pages, w, cx);
    // Goes through the start-up hook, unlike the restore above, so taking the session, loading its
    // file and scrolling are tested together.
    cx.app().global<editor_app::EditorAppHooks>().open_startup_document(e, std::nullopt, w, cx);
  });
  settle(restarted);
  EXPECT_EQ(restored, std::vector<bool>{true});
  const auto top = list_top(restarted.w(), restarted.app.app());
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(top->first, *session.list_item);
  // The offset within the row may differ by up to one unit after a fresh layout, while the row
  // must match exactly.
  EXPECT_NEAR(top->second, session.list_offset, 1.0f);
}

// Restoring remembers the reading position after the view mode is set, as
// a view switch does.
TEST_F(SessionWindow, TheRestoreRemembersTheReadingPosition) {
  int remembered = 0;
  // Set after the installs in SetUp, so the counter replaces any hook that was there and simply
  // counts calls.
  f.app.app().global<editor_app::EditorAppHooks>().remember_reading_position =
      [&](EditorApp&, ui::Window&, Ctx&) { ++remembered; };
  open_doc();
  for (const char* mode : {"text", ""}) {
    // Cleared for each mode, so calls made while the document loaded or in the round before do not
    // count.
    remembered = 0;
    reports.clear();
    WindowSession s;
    s.active_file = doc.string();
    s.files = {doc.string()};
    s.mode = mode;
    hold(s);
    restore(true);
    EXPECT_EQ(f.w().view_mode, editor_app::ViewMode::Pages) << mode;
    // The window is in Pages before and after the restore, so this expects one call even when the
    // view does not change.
    EXPECT_EQ(remembered, 1) << mode;
    next_frame();
    EXPECT_EQ(reports, std::vector<bool>{true}) << mode;
  }
}

}  // namespace
}  // namespace nuv::editor_app_session
