// Starts the editor the way the program does, opens the diagram editor on a
// state diagram of a document, which shows the structured editor (toolbar,
// preview, item list and properties panel), and saves the picture once it
// has settled. The screenshot test compares it with a reviewed one.
//
//   structured_editor_snapshot --mode state --out FILE.png
#include <QtCore/QCoreApplication>
#include <cstdio>
#include <string>
#include <string_view>

#include "app_runtime/main_window.h"
#include "app_runtime/program.h"
#include "editor_app/editor_app.h"
#include "editor_app_flowchart/flowchart_window.h"
#include "editor_modes/window_modes.h"
#include "markdown_diff/markdown_diff.h"
#include "nuv/editor_program.h"
#include "nuv/qt_program.h"
#include "nuv/tests/window_picture.h"

namespace {

namespace ui = platform::ui;
using nuv::editor_app::EditorApp;

constexpr std::string_view kDocument =
    "# Order states\n"
    "\n"
    "An order moves through these states.\n"
    "\n"
    "```mermaid\n"
    "stateDiagram-v2\n"
    "    [*] --> Placed\n"
    "    Placed --> Paid : payment\n"
    "    Paid --> Shipped\n"
    "    Shipped --> [*]\n"
    "```\n";

constexpr int kDeadlineMs = 60000;
constexpr int kQuietPolls = 8;

}  // namespace

int main(int argc, char** argv) {
  const auto [mode, out] = nuv_program::testing::picture_args(argc, argv);
  if (mode != "state" || out.empty()) {
    std::fputs("usage: structured_editor_snapshot --mode state --out FILE.png\n", stderr);
    return 2;
  }
  int status = 1;
  nuv_program::QtProgram program(argc, argv);
  auto platform = program.platform([&](ui::App& app) {
    auto windows = app_runtime::main_windows(app);
    if (windows.empty()) QCoreApplication::exit(3);
    const ui::WindowId id = windows.front();
    (void)ui::WindowHandle<EditorApp>(id).update(app, [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      e.install_document_text("/tmp/order-states.md", std::string(kDocument), cx);
      editor_modes::set_editor_mode(e, editor_modes::EditorMode::Pages, w, cx);
      editor_app_flowchart::open_diagram_editor(e, 2, w, cx);
      cx.notify();
    });
    nuv_program::testing::save_when_quiet(app, id, out, status, kQuietPolls, kDeadlineMs);
  });
  app_runtime::program_main({"nuv"}, markdown_diff::run_diff_command, platform,
                            nuv_program::register_application_listeners);
  return status;
}
