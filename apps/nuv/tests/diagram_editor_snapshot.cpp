// Starts the editor the way the program does, opens the diagram editor over
// a document and saves the picture once it has settled. The screenshot tests
// compare it with a reviewed one.
//
//   diagram_editor_snapshot --mode gallery|flowchart|source|state --out FILE.png
//
// gallery: the toolbar's Diagram button over a document (the example
// gallery of a new diagram); flowchart: "Edit diagram" on a flowchart block
// with a node selected; source: the same diagram in Source mode; state:
// "Edit diagram" on a state diagram, which shows the structured editor
// (toolbar, preview, item list and properties panel).
#include <QtCore/QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app_runtime/main_window.h"
#include "app_runtime/program.h"
#include "app_state/settings.h"
#include "editor_app/editor_app.h"
#include "editor_app_flowchart/flowchart_window.h"
#include "editor_modes/window_modes.h"
#include "markdown_diff/markdown_diff.h"
#include "nuv/editor_program.h"
#include "nuv/qt_program.h"
#include "nuv/tests/window_picture.h"

namespace {

namespace ui = platform::ui;
namespace fe = flowchart_editor;
using nuv::editor_app::EditorApp;

constexpr std::string_view kDocument =
    "# Release flow\n"
    "\n"
    "Every change goes through review before it is published.\n"
    "\n"
    "```mermaid\n"
    "flowchart TD\n"
    "    draft[Draft] --> review{Reviewed?}\n"
    "    review -->|Yes| publish[Publish]\n"
    "    review -->|No| draft\n"
    "```\n"
    "\n"
    "Published pages are announced on Monday.\n";

constexpr std::string_view kStateDocument =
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
  if (mode.empty() || out.empty()) {
    std::fputs("usage: diagram_editor_snapshot --mode gallery|flowchart|source|state --out FILE.png\n", stderr);
    return 2;
  }
  // The fresh per-user folder of the run holds the documents shown.
  const std::optional<std::string> data = app_state::app_data_dir();
  const std::filesystem::path folder = data ? std::filesystem::path(*data) : std::filesystem::temp_directory_path();
  int status = 1;
  nuv_program::QtProgram program(argc, argv);
  program.check_for_updates = false;
  auto platform = program.platform([&](ui::App& app) {
    auto windows = app_runtime::main_windows(app);
    if (windows.empty()) {
      QCoreApplication::exit(3);
      return;
    }
    const ui::WindowId id = windows.front();
    (void)ui::WindowHandle<EditorApp>(id).update(app, [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      auto& hooks = cx.app().global<nuv::editor_app::EditorAppHooks>();
      const bool state = mode == "state";
      const std::string_view text = state ? kStateDocument : kDocument;
      e.install_document_text(
          nuv_program::testing::document_on_disk(folder, state ? "order-states.md" : "release-flow.md", text),
          std::string(text), cx);
      editor_modes::set_editor_mode(e, editor_modes::EditorMode::Pages, w, cx);
      if (state) {
        editor_app_flowchart::open_diagram_editor(e, 2, w, cx);
      } else if (mode == "gallery") {
        hooks.open_diagram_gallery(e, w, cx);
      } else {
        editor_app_flowchart::open_diagram_editor(e, 2, w, cx);
        auto& state = editor_app_flowchart::diagram_editor_state(cx.app(), e.window_id);
        if (state.editor)
          state.editor->update(cx.app(), [&](fe::FlowchartEditor& f, ui::Context<fe::FlowchartEditor>& c) {
            if (mode == "source")
              f.set_source_mode(true, c);
            else
              f.select_item(fe::CanvasItem::make_node("review"), c);
          });
      }
      cx.notify();
    });
    nuv_program::testing::save_when_quiet(app, id, out, status, kQuietPolls, kDeadlineMs);
  });
  app_runtime::program_main({"nuv"}, markdown_diff::run_diff_command, platform,
                            nuv_program::register_application_listeners);
  return status;
}
