// The path-access gate and the open document's real path.
#include "editor_app_file_permissions/file_permissions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/os/files.h"
#include "platform/ui/test/test_app.h"

namespace nuv::file_permissions {
namespace {

using platform::ui::test::TestApp;

// Gives each test its own app with one open editor window. Member order matters: the folder
// outlives the app, and the window handle, declared last, is destroyed first.
class Gate : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the window opens, so a lookup made while the editor is being created already
    // finds the temporary folder. The 1 overwrites a value inherited from the environment.
    setenv("APPDATA", folder.path().c_str(), 1);
    win.emplace(t.open_window_with<EditorApp>(
        [](ui::Window& w, ui::App& a) {
          return a.new_entity<EditorApp>(
              [&](ui::Context<EditorApp>& cx) { return EditorApp::create(w, cx, std::nullopt); });
        },
        ui::Size{800, 600}));
  }
  void set_name(const std::string& text) {
    win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      e.document_path_input.update(cx.app(), [&](text_input::TextInput& f, ui::Context<text_input::TextInput>& c) {
        f.set_text(text, text_input::Placement::End, c);
      });
    });
  }
  std::optional<std::string> saved() { return saved_document_path(win->root(t.app()), t.app()); }
  // The per-user folder, made before the app and removed after it.
  platform::os::TempFolder folder = platform::os::TempFolder::create("nuv-permissions-").value();
  TestApp t;
  std::optional<platform::ui::test::TestWindow<EditorApp>> win;
};

TEST_F(Gate, PathsReachTheOperationUnchangedAndEachRequestIsNumbered) {
  // The third path must come out with its dots intact, which shows that the gate does not
  // normalize.
  const std::vector<std::string> paths = {"/no/such/file.md", "/tmp", "./a/../b.md", "relative.md"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    std::string seen;
    std::uint64_t before = win->root(t.app()).path_access_generation;
    bool result = false;
    win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      result = with_path_access(
          e, path, "Open",
          [&](EditorApp&, std::string usable, ui::Window&, ui::Context<EditorApp>&) {
            seen = usable;
            // Length parity yields both results: "/tmp" has 4 characters and gives true,
            // "relative.md" has 11 and gives false. A gate returning a constant would fail.
            return path.size() % 2 == 0;
          },
          w, cx);
    });
    EXPECT_EQ(seen, path);
    EXPECT_EQ(result, path.size() % 2 == 0);  // the operation's own result
    EXPECT_EQ(win->root(t.app()).path_access_generation, before + 1);
  }
}

TEST_F(Gate, SavedDocumentPathIsNoneForPlaceholders) {
  struct Case {
    std::string name;
    std::optional<std::string> expected;
  };
  // Blanks are trimmed before the comparison, so a padded placeholder still counts as one. A
  // capital letter or a leading directory makes the name a real path.
  const std::vector<Case> cases = {
      {"untitled.md", std::nullopt},
      {"  untitled.md \t", std::nullopt},
      {"untitled.nuv.md", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"Untitled.md", "Untitled.md"},
      {"/home/u/untitled.md", "/home/u/untitled.md"},
      {" /docs/notes.md ", "/docs/notes.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_name(c.name);
    EXPECT_EQ(saved(), c.expected);
  }
}

}  // namespace
}  // namespace nuv::file_permissions
