// A headless main window for the tests: an EditorApp as the root view of a
// test window, with helpers that edit a block through its block editor (so
// that every change reaches the window as the block's own event).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "editor_app/editor_app.h"
#include "platform/os/files.h"
#include "platform/ui/test/test_app.h"

namespace nuv::editor_app::testing {

using namespace platform::ui;
using platform::ui::test::TestApp;
using platform::ui::test::TestWindow;
namespace be = block_editor;

class WindowFixture {
 public:
  WindowFixture() {
    ::setenv("APPDATA", folder_.path().c_str(), 1);
    win.emplace(app.open_window_with<EditorApp>(
        [](Window& w, App& a) {
          return a.new_entity<EditorApp>([&](Context<EditorApp>& cx) { return EditorApp::create(w, cx, std::nullopt); });
        },
        Size{900, 700}));
  }

  const EditorApp& w() const { return win->root(app.app()); }
  void open(std::string text, std::string path = "doc.md") {
    win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) { e.install_document_text(path, text, cx); });
  }
  std::string source() const { return w().markdown_source ? w().markdown_source->text() : std::string("<none>"); }
  std::size_t block_count() const { return w().block_editors.size(); }
  const be::BlockEditor& block(std::size_t i) const { return w().block_editors.at(i).read(app.app()); }
  // The blocks as the block editors hold them.
  std::vector<nd::BlockData> shown_blocks() const {
    std::vector<nd::BlockData> out;
    for (const auto& e : w().block_editors) out.push_back(e.read(app.app()).block_data());
    return out;
  }
  // f(BlockEditor&, Context<BlockEditor>&, Window&) on block i; the events it
  // emits reach the window before this returns.
  template <class F>
  void edit(std::size_t i, F f) {
    Window& window = win->window();
    w().block_editors.at(i).update(app.app(), [&](be::BlockEditor& e, Context<be::BlockEditor>& c) { f(e, c, window); });
    app.run_until_parked();
  }
  void type(std::size_t i, std::size_t offset, std::string text) {
    edit(i, [&](be::BlockEditor& e, Context<be::BlockEditor>& c, Window& window) {
      e.selection = {offset, offset};
      e.replace_text_in_range(std::nullopt, text, window, c);
    });
  }
  void emit(std::size_t i, be::BlockEditorEvent event) {
    edit(i, [&](be::BlockEditor&, Context<be::BlockEditor>& c, Window&) { c.emit(event); });
  }
  void undo() { win->dispatch(editor_host::Undo{}); }
  void redo() { win->dispatch(editor_host::Redo{}); }
  void focus_block(std::size_t i) {
    win->update([&](EditorApp& e, Window& window, Context<EditorApp>&) {
      e.block_editors.at(i).read(app.app()).focus_handle.focus(window);
    });
  }

  ~WindowFixture() {
    // Whatever the window and the app write as they close goes to this
    // fixture's folder (a fixture made after this one set its own).
    ::setenv("APPDATA", folder_.path().c_str(), 1);
    win.reset();
  }

 private:
  // The per-user folder of the test: a new empty one for each fixture, so
  // settings are the defaults and tests running side by side never see each
  // other's. Declared before the app, it is removed after the app is gone.
  platform::os::TempFolder folder_ = platform::os::TempFolder::create("nuv-editor-app-tests-").value();

 public:
  mutable TestApp app;
  std::optional<TestWindow<EditorApp>> win;
};

// `text` with each line feed made a CR LF pair.
inline std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace nuv::editor_app::testing
