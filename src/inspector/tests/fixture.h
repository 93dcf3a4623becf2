// A headless main window with the inspector installed, for the inspector's
// tests: open a document, show the panel, act on its controls, check the
// blocks, the source and the settings.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

#include "editor_app/editor_app.h"
#include "editor_app_review/review_window.h"
#include "inspector/inspector.h"
#include "platform/ui/test/test_app.h"
#include "window_frame/canvas.h"

namespace nuv::inspector::testing {

namespace fs = std::filesystem;
using platform::ui::test::TestApp;
using platform::ui::test::TestWindow;

class InspectorWindow {
 public:
  explicit InspectorWindow(ui::Size size = {1200, 800}) {
    dir = fs::temp_directory_path() / ("nuv-inspector-tests-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "appdata");
    setenv("APPDATA", (dir / "appdata").c_str(), 1);
    window_frame::install_canvas(t.app());
    editor_app_review::install_review(t.app());
    install_inspector(t.app());
    win.emplace(t.open_window_with<EditorApp>(
        [](ui::Window& w, ui::App& a) {
          return a.new_entity<EditorApp>([&](Ctx& cx) { return EditorApp::create(w, cx, std::nullopt); });
        },
        size));
    with([](EditorApp& e, ui::Window&, Ctx&) { e.first_load_reading_presentation = false; });
  }
  ~InspectorWindow() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  InspectorWindow(const InspectorWindow&) = delete;
  InspectorWindow& operator=(const InspectorWindow&) = delete;

  // f(EditorApp&, Window&, Context&), then runs until parked.
  template <class F>
  void with(F f) {
    win->update([&](EditorApp& e, ui::Window& w, Ctx& cx) { f(e, w, cx); });
    t.run_until_parked();
  }
  const EditorApp& e() const { return win->root(t.app()); }
  // Installs the text as the window's document (editing unlocked).
  void open(const std::string& text, const std::string& name = "doc.md") {
    path = (dir / name).string();
    with([&](EditorApp& ed, ui::Window&, Ctx& cx) {
      ed.install_document_text(path, text, cx);
      ed.editing_enabled = true;
    });
  }
  std::string source() const { return e().markdown_source ? e().markdown_source->text() : std::string(); }
  bool shown(std::string_view id) const { return win->bounds(id).has_value(); }
  void click(std::string_view id) {
    win->click(id);
    t.run_until_parked();
  }

  mutable TestApp t;
  std::optional<TestWindow<EditorApp>> win;
  fs::path dir;
  std::string path;
};

}  // namespace nuv::inspector::testing
