// Starts the editor the way the program does, opens one of the window's
// dialogs, banners or small windows, and saves the picture once it has
// settled. The screenshot tests compare it with a reviewed one.
//
//   dialogs_snapshot --mode diagram-export|onboarding|compare|compare-markdown|
//                           update-available|update-direct|remote-banner|open-link|help|about
//                  --out FILE.png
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
#include "app_state/settings.h"
#include "app_runtime/program.h"
#include "editor_app/editor_app.h"
#include "editor_app_dialogs/dialogs.h"
#include "editor_app_dialogs/onboarding.h"
#include "editor_app_dialogs/remote_link.h"
#include "editor_app_dialogs/version_compare.h"
#include "editor_modes/window_modes.h"
#include "markdown_diff/markdown_diff.h"
#include "nuv/editor_program.h"
#include "nuv/qt_program.h"
#include "platform/ui/qt/qt_platform.h"
#include "nuv/tests/window_picture.h"

namespace {

namespace ui = platform::ui;
namespace dl = editor_app_dialogs;
using nuv::editor_app::EditorApp;

// The heading is the first block and the mermaid fence the second, and the diagram-export mode
// opens the export with fixed numbers, so a block added above the fence would shift what they
// refer to.
constexpr std::string_view kDiagramDocument =
    "# Release flow\n"
    "\n"
    "```mermaid\n"
    "flowchart TD\n"
    "  A[Draft] --> B[Review]\n"
    "  B --> C[Publish]\n"
    "```\n";

// The common starting text of the compare modes. kLocal changes only its paragraph and kDisk only
// adds a list item, so the two edits fall in different blocks and each side has one change of its
// own.
constexpr std::string_view kSaved =
    "# Quarterly notes\n\nThe team shipped the new reader.\n\n- Pages for print\n- Flow for reading\n\nKeep the source exact.\n";
constexpr std::string_view kLocal =
    "# Quarterly notes\n\nThe team shipped the new reader and fixed three bugs.\n\n- Pages for print\n- Flow for "
    "reading\n\nKeep the source exact.\n";
constexpr std::string_view kDisk =
    "# Quarterly notes\n\nThe team shipped the new reader.\n\n- Pages for print\n- Flow for reading\n- Source for the "
    "markup\n\nKeep the source exact.\n";

// Both limits are plain ints handed to save_when_quiet, polls first and deadline second; swapping
// them would still compile.
constexpr int kDeadlineMs = 60000;
constexpr int kQuietPolls = 5;

// One fixed release for both update modes, so their pictures show the same version and size on
// every run.
dl::UpdateRelease release() {
  dl::UpdateRelease r;
  r.version = {1, 18, 0, "", ""};
  r.download_page_url = "https://example.org/nuv/releases";
  r.package_size = 48'000'000;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const auto [mode, out] = nuv_program::testing::picture_args(argc, argv);
  // Only an empty mode or output path is refused here. A mode that matches no branch below opens
  // nothing, and the main window is pictured as it stands.
  if (mode.empty() || out.empty()) {
    std::fputs("usage: dialogs_snapshot --mode MODE --out FILE.png\n", stderr);
    return 2;
  }
  // The fresh per-user folder of the run holds the documents shown.
  const std::optional<std::string> data = app_state::app_data_dir();
  const std::filesystem::path folder = data ? std::filesystem::path(*data) : std::filesystem::temp_directory_path();
  // Creates missing parents too and accepts a folder that already exists. The file streams that
  // write documents later do not create folders themselves.
  std::filesystem::create_directories(folder);
  // Starts as a failure, and nothing in main sets it to 0, so a run that ends before a picture is
  // saved returns 1.
  int status = 1;
  nuv_program::QtProgram program(argc, argv);
  // The update modes write the update status by hand; the result of a real check could replace it
  // before the picture is taken.
  program.check_for_updates = false;
  // The callback captures main's locals by reference. They stay valid because program_main is
  // called from this same function, before any of them goes out of scope.
  auto platform = program.platform([&](ui::App& app) {
    auto windows = app_runtime::main_windows(app);
    if (windows.empty()) {
      QCoreApplication::exit(3);
      return;
    }
    // Not const: the help and about modes point it at another window before the picture is taken.
    ui::WindowId id = windows.front();
    (void)ui::WindowHandle<EditorApp>(id).update(app, [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      auto& hooks = cx.app().global<nuv::editor_app::EditorAppHooks>();
      // The dialogs over the window without the inspector beside the document.
      e.show_right_sidebar = false;
      // Gives the status line a known text before the chosen mode runs; the steps of that mode may
      // still replace it.
      e.set_status("Ready", nuv::editor_app::StatusKind::Neutral);
      if (mode == "diagram-export") {
        e.install_document_text(nuv_program::testing::document_on_disk(folder, "release-flow.md", kDiagramDocument),
                                std::string(kDiagramDocument), cx);
        editor_modes::set_editor_mode(e, editor_modes::EditorMode::Pages, w, cx);
        hooks.export_diagram(e, 1, 1, w, cx);
      } else if (mode == "onboarding") {
        dl::open_onboarding(e, true, w, cx);
      } else if (mode == "compare" || mode == "compare-markdown") {
        // The order builds three different versions: the file is written and installed as kSaved,
        // the open document then becomes kLocal, and last the file on disk becomes kDisk. Writing
        // kDisk before the install would lose the shared starting point.
        const std::string path = nuv_program::testing::document_on_disk(folder, "quarterly-notes.md", kSaved);
        e.install_document_text(path, std::string(kSaved), cx);
        editor_modes::set_editor_mode(e, editor_modes::EditorMode::Pages, w, cx);
        e.replace_document_from_markdown(std::string(kLocal), cx);
        e.mark_changed();
        // The unnamed stream closes at the end of this statement, so the new bytes are in the file
        // before compare_versions runs.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << kDisk;
        hooks.compare_versions(e, w, cx);
        if (mode == "compare-markdown") {
          // The result is dereferenced at once, so the comparison has to be opened by the hook
          // first.
          dl::version_compare(e, cx.app())->set_mode(dl::CompareViewMode::Markdown);
        }
      } else if (mode == "update-available" || mode == "update-direct") {
        e.install_document_text(nuv_program::testing::document_on_disk(folder, "quarterly-notes.md", kSaved),
                                std::string(kSaved), cx);
        editor_modes::set_editor_mode(e, editor_modes::EditorMode::Pages, w, cx);
        // The status is assigned directly to the application-wide controller, so the picture needs
        // neither a network nor a real download.
        auto& controller = cx.app().global<dl::UpdateController>();
        if (mode == "update-available") {
          controller.status.value = dl::UpdateStatus::Available{release()};
        } else {
          dl::DirectUpdate u;
          u.release = release();
          // With the 48,000,000 bytes of release(), this is 18/48, a download stopped at 37.5
          // percent.
          u.downloaded = 18'000'000;
          u.phase = dl::DirectUpdatePhase::Downloading;
          controller.status.value = dl::UpdateStatus::Direct{u};
        }
      } else if (mode == "remote-banner" || mode == "open-link") {
        constexpr std::string_view kGuide = "# Guide\n\nRead the docs.\n";
        e.install_document_text(nuv_program::testing::document_on_disk(folder, "guide.md", kGuide), std::string(kGuide),
                                cx);
        editor_modes::set_editor_mode(e, editor_modes::EditorMode::Flow, w, cx);
        auto& remote = dl::remote_state(e, cx.app());
        // The snapshot is built from constants in place of a fetch and is shared as const, so its
        // holders can read it but not alter it.
        remote.source = std::make_shared<const dl::RemoteSnapshot>(dl::RemoteSnapshot{
            dl::RepositoryLink{dl::RepositoryProvider::GitHub, {"owner", "repo"}, "main", {"docs", "guide.md"}},
            "0123456789abcdef0123456789abcdef01234567", std::make_shared<const std::string>("# Guide\n"), 1741338303});
        if (mode == "open-link") {
          dl::show_open_link_dialog(e, w, cx);
          // The error is written straight into the state, so the dialog shows it without a link
          // being typed or submitted.
          remote.link_error = "Use a link to a Markdown file on GitHub or GitLab.";
        }
      } else if (mode == "help") {
        hooks.open_user_guide(e, w, cx);
      } else if (mode == "about") {
        hooks.open_about(e, w, cx);
      }
      // Several branches only assign fields, so the view is told here that it has to be drawn
      // again.
      cx.notify();
    });
    // These two modes open a window of their own, and that one is to be pictured. With window ids
    // 1 and 2 in that order, and 1 the main window, the loop leaves id at 2.
    if (mode == "help" || mode == "about") {
      for (ui::WindowId other : app.window_ids())
        if (other != id) id = other;
    }
    nuv_program::testing::save_when_quiet(app, id, out, status, kQuietPolls, kDeadlineMs);
  });
  // The program gets a fresh argument list holding just its name, so --mode and --out are not
  // taken for the editor's own arguments.
  app_runtime::program_main({"nuv"}, markdown_diff::run_diff_command, platform,
                            nuv_program::register_application_listeners);
  return status;
}
