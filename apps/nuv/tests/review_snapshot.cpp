// Starts the editor the way the program does and shows the review panel:
// a rich document with pending tracked changes and a comment on the
// tracked-changes page of the review column (in Pages or in Flow), or a
// plain Markdown document
// with the local feedback dialog open; saves what the window shows once it
// has settled. The screenshot tests compare the picture with a reviewed one.
//
//   review_snapshot --mode review-changes|review-changes-flow|review-comments|local-feedback --out FILE.png
#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app_runtime/main_window.h"
#include "app_runtime/program.h"
#include "editor_app/editor_app.h"
#include "editor_app_review/review_window.h"
#include "editor_modes/window_modes.h"
#include "markdown_diff/markdown_diff.h"
#include "nuv/editor_program.h"
#include "nuv/qt_program.h"
#include "platform/os/files.h"
#include "platform/ui/qt/qt_platform.h"
#include "nuv/tests/window_picture.h"

namespace {

namespace ui = platform::ui;
using nuv::editor_app::EditorApp;

constexpr std::string_view kRich =
    "---\n"
    "comment: 1|Ana|Say which bugs were fixed.\n"
    "revision_v2: 1|modified|nuv-block:left\\|The team shipped the reader.|Ana\n"
    "revision_v2: 3|deleted|nuv-block:left\\|A paragraph that was removed.|Ben\n"
    "revision: 2|inserted|nuv-block:left\\|- Pages for print\n"
    "---\n"
    "\n"
    "# Quarterly notes\n"
    "\n"
    "The team shipped the **new reader** and fixed *three* layout bugs.\n"
    "\n"
    "- Pages for print\n"
    "\n"
    "> Keep the source exact.\n";

constexpr std::string_view kPlain =
    "# Quarterly notes\n"
    "\n"
    "The team shipped the new reader and fixed three layout bugs.\n"
    "\n"
    "> Keep the source exact.\n";

constexpr int kDeadlineMs = 60000;
constexpr int kQuietPolls = 5;

}  // namespace

int main(int argc, char** argv) {
  const auto [mode, out] = nuv_program::testing::picture_args(argc, argv);
  if ((mode != "review-changes" && mode != "review-changes-flow" && mode != "review-comments" &&
       mode != "local-feedback") ||
      out.empty()) {
    std::fputs("usage: review_snapshot --mode review-changes|review-changes-flow|review-comments|local-feedback --out FILE.png\n", stderr);
    return 2;
  }
  // The documents of this run; the per-user folder (and so an empty local
  // feedback store) comes with the test's environment.
  auto scratch = platform::os::TempFolder::create("nuv-review-snapshot-");
  if (!scratch) return 3;
  const std::filesystem::path folder = std::filesystem::path(scratch->path()) / "nuv-review-snapshot";
  std::filesystem::create_directories(folder);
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
      namespace ear = nuv::editor_app_review;
      const bool local = mode == "local-feedback";
      const std::string path = (folder / (local ? "notes.md" : "notes.nuv.md")).string();
      const std::string text(local ? kPlain : kRich);
      std::ofstream(path) << text;
      e.install_document_text(path, text, cx);
      e.editing_enabled = true;
      e.show_right_sidebar = true;
      // The review panel is the inspector's Review tab.
      e.inspector_tab = nuv::editor_app::InspectorTab::Review;
      const bool flow = mode == "review-changes-flow";
      editor_modes::set_editor_mode(e, flow ? editor_modes::EditorMode::Flow : editor_modes::EditorMode::Pages, w, cx);
      if (local) {
        e.focused_block = 1;
        ear::open_local_feedback(e, w, cx);
      } else {
        e.review_state.tracking = true;
        e.focused_block = 1;
        ear::set_review_panel_mode(
            e, mode == "review-comments" ? review::ReviewPanelMode::Comments : review::ReviewPanelMode::TrackedChanges, w,
            cx);
      }
      e.set_status("Ready", nuv::editor_app::StatusKind::Neutral);
    });
    nuv_program::testing::save_when_quiet(app, id, out, status, kQuietPolls, kDeadlineMs);
  });
  app_runtime::program_main({"nuv"}, markdown_diff::run_diff_command, platform,
                            nuv_program::register_application_listeners);
  return status;
}
