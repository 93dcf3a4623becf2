// Starts the editor the way the program does, shows a short document in the
// main window in one view mode, and saves what the window shows once it has
// settled. The screenshot tests compare the picture with a reviewed one.
//
//   main_window_snapshot --mode pages|flow|source|file-menu|outline|find|files|reading|toolbar-text|toolbar-icons-text
//                        --out FILE.png
//
// outline and find show Pages with the left sidebar on its Outline or Find
// tab (find: a query with matches, the first match selected); files shows
// it on its Files tab with two open documents; reading shows the document
// locked for reading (the reading toolbar); toolbar-text and
// toolbar-icons-text show the editing toolbar in those display modes.
#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "app_runtime/main_window.h"
#include "app_runtime/program.h"
#include "editor_app/editor_app.h"
#include "editor_app_chrome/chrome.h"
#include "editor_app_file_panel/file_panel.h"
#include "editor_modes/window_modes.h"
#include "markdown_diff/markdown_diff.h"
#include "nuv/editor_program.h"
#include "nuv/qt_program.h"
#include "platform/ui/qt/qt_platform.h"
#include "nuv/tests/window_picture.h"

namespace {

namespace ui = platform::ui;
using nuv::editor_app::EditorApp;

constexpr std::string_view kDocument =
    "# Quarterly notes\n"
    "\n"
    "The team shipped the **new reader** and fixed *three* layout bugs.\n"
    "\n"
    "- Pages for print\n"
    "- Flow for reading\n"
    "- Source for the markup\n"
    "\n"
    "> Keep the source exact.\n";

// With headings at three levels for the outline, and a word to find.
constexpr std::string_view kOutlinedDocument =
    "# Quarterly notes\n"
    "\n"
    "The team shipped the **new reader** and fixed *three* layout bugs.\n"
    "\n"
    "## Next steps\n"
    "\n"
    "Review the layout of the new reader before the next release.\n"
    "\n"
    "### Open questions\n"
    "\n"
    "Which layout should the reader open with?\n";

constexpr int kDeadlineMs = 60000;
constexpr int kQuietPolls = 5;

std::optional<editor_modes::EditorMode> parse_mode(std::string_view s) {
  if (s == "pages") return editor_modes::EditorMode::Pages;
  if (s == "flow") return editor_modes::EditorMode::Flow;
  if (s == "source") return editor_modes::EditorMode::Source;
  if (s == "file-menu" || s == "outline" || s == "find" || s == "files" || s == "reading" || s == "toolbar-text" ||
      s == "toolbar-icons-text")
    return editor_modes::EditorMode::Pages;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<editor_modes::EditorMode> mode;
  std::string_view mode_name;
  std::string out;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view key = argv[i];
    if (key == "--mode") mode = parse_mode(argv[i + 1]);
    if (key == "--mode") mode_name = argv[i + 1];
    else if (key == "--out") out = argv[i + 1];
  }
  if (!mode || out.empty()) {
    std::fputs("usage: main_window_snapshot --mode pages|flow|source|file-menu|outline|find|files|reading|toolbar-text|"
               "toolbar-icons-text --out FILE.png\n",
               stderr);
    return 2;
  }
  int status = 1;
  nuv_program::QtProgram program(argc, argv);
  auto platform = program.platform([&](ui::App& app) {
    auto windows = app_runtime::main_windows(app);
    if (windows.empty()) QCoreApplication::exit(3);
    const ui::WindowId id = windows.front();
    (void)ui::WindowHandle<EditorApp>(id).update(app, [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      const bool sidebar = mode_name == "outline" || mode_name == "find";
      std::string path = "/tmp/quarterly-notes.md";
      if (mode_name == "files") {
        // Two documents on disk, one of them open in the window.
        const std::filesystem::path folder = "/tmp/nuv-snapshot-workspace";
        std::filesystem::create_directories(folder / "plans");
        std::ofstream(folder / "quarterly-notes.md") << kDocument;
        std::ofstream(folder / "plans" / "roadmap.md") << "# Roadmap\n";
        editor_app_file_panel::panel_state(e, cx).note_document_opened((folder / "plans" / "roadmap.md").string());
        path = (folder / "quarterly-notes.md").string();
      }
      e.install_document_text(path, std::string(sidebar ? kOutlinedDocument : kDocument), cx);
      if (mode_name == "files") {
        e.show_left_sidebar = true;
        editor_app_chrome::set_sidebar_tab(e, editor_app_chrome::SidebarTab::Files, cx);
      }
      if (mode_name == "reading") e.editing_enabled = false;
      if (mode_name == "toolbar-text") e.toolbar_display_mode = 0;
      if (mode_name == "toolbar-icons-text") e.toolbar_display_mode = 2;
      editor_modes::set_editor_mode(e, *mode, w, cx);
      e.set_status("Ready", nuv::editor_app::StatusKind::Neutral);
      if (mode_name == "file-menu") e.title_menu_state[0] = 0;  // the File menu open
      if (mode_name == "outline") {
        e.show_left_sidebar = true;
        editor_app_chrome::set_sidebar_tab(e, editor_app_chrome::SidebarTab::Outline, cx);
      }
      if (mode_name == "find") {
        editor_app_chrome::open_find(e, w, cx);
        e.find_input.update(cx.app(), [](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
          t.set_text("layout", text_input::Placement::End, c);
        });
        editor_app_chrome::find_next(e, false, w, cx);
      }
    });
    nuv_program::testing::save_when_quiet(app, id, out, status, kQuietPolls, kDeadlineMs);
  });
  app_runtime::program_main({"nuv"}, markdown_diff::run_diff_command, platform,
                            nuv_program::register_application_listeners);
  return status;
}
