// Starts the editor the way the program does, opens File > Settings on one
// of its sections in the light or dark appearance, and saves the Settings
// window once it has settled. The screenshot tests compare it with a
// reviewed one.
//
//   settings_snapshot --mode appearance|editor|styles|updates[-dark] --out FILE.png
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
#include "editor_modes/window_modes.h"
#include "inspector/preferences.h"
#include "inspector/settings_window.h"
#include "markdown_diff/markdown_diff.h"
#include "nuv/editor_program.h"
#include "nuv/qt_program.h"
#include "nuv/tests/window_picture.h"
#include "platform/ui/qt/qt_platform.h"

namespace {

namespace ui = platform::ui;
namespace in = nuv::inspector;
using nuv::editor_app::EditorApp;

// The same text goes to the file on disk and into the editor, so the document shown and its file
// agree.
constexpr std::string_view kDocument =
    "# Quarterly notes\n\nThe team shipped the new reader.\n\n- Pages for print\n- Flow for reading\n";

}  // namespace

// Returns 2 for arguments it can't use, before any Qt object exists. Otherwise it returns status,
// which starts at 1 so that a run that ends without a saved picture counts as failed.
int main(int argc, char** argv) {
  const auto [mode, out] = nuv_program::testing::picture_args(argc, argv);
  if (mode.empty() || out.empty()) {
    std::fputs("usage: settings_snapshot --mode SECTION[-dark] --out FILE.png\n", stderr);
    return 2;
  }
  const bool dark = mode.ends_with("-dark");
  // The suffix is five characters long: "styles-dark" has 11, so the first 6, "styles", remain. A
  // mode of just "-dark" leaves an empty section, which the chain below turns away.
  const std::string section = dark ? mode.substr(0, mode.size() - 5) : mode;
  // Appearance is preset, so the last branch only has to reject names that are none of the four.
  in::SettingsSection wanted = in::SettingsSection::Appearance;
  if (section == "editor") wanted = in::SettingsSection::Editor;
  else if (section == "styles") wanted = in::SettingsSection::DocumentStyles;
  else if (section == "updates") wanted = in::SettingsSection::Updates;
  else if (section != "appearance") return 2;
  // The fresh per-user folder of the run holds the document shown.
  const std::optional<std::string> data = app_state::app_data_dir();
  // Without a per-user folder the document goes to the system's temporary folder.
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
      e.install_document_text(nuv_program::testing::document_on_disk(folder, "quarterly-notes.md", kDocument),
                              std::string(kDocument), cx);
      editor_modes::set_editor_mode(e, editor_modes::EditorMode::Pages, w, cx);
      in::set_theme_mode(e, dark ? 2 : 1, false, cx);
      in::open_settings_window(e, wanted, w, cx);
    });
    // The Settings window is found as the one that isn't the main window. If several others are
    // open, the last one listed wins; if none is, the main window itself is saved.
    ui::WindowId settings = id;
    for (ui::WindowId other : app.window_ids())
      if (other != id) settings = other;
    nuv_program::testing::save_when_quiet(app, settings, out, status);
  });
  // The program gets only its name, so --mode and --out never reach its own argument handling. The
  // callback's captured locals belong to main and outlive this call.
  app_runtime::program_main({"nuv"}, markdown_diff::run_diff_command, platform,
                            nuv_program::register_application_listeners);
  return status;
}
