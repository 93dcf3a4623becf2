// Starts the editor the way the program does, opens a plain Markdown
// document whose reviewed version (stored with a fixed review time) differs
// from it in several sections, and opens the changes since the reviewed
// version through the window's command: the list of changes in the light or
// dark appearance, or the old/new cards of one change. Saves what the window
// shows once it has settled; the screenshot tests compare the picture with a
// reviewed one.
//
//   reviewed_snapshot --mode reviewed-list|reviewed-list-dark|reviewed-detail --out FILE.png
#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <string_view>

#include "app_runtime/main_window.h"
#include "app_runtime/program.h"
#include "editor_app/actions.h"
#include "editor_app/editor_app.h"
#include "editor_app_reviewed/reviewed.h"
#include "editor_modes/window_modes.h"
#include "file_access/file_access.h"
#include "markdown_diff/markdown_diff.h"
#include "nuv/editor_program.h"
#include "nuv/qt_program.h"
#include "nuv/tests/window_picture.h"
#include "platform/os/files.h"
#include "platform/ui/qt/qt_platform.h"

namespace {

namespace ui = platform::ui;
namespace rv = reviewed_version;
using nuv::editor_app::EditorApp;

constexpr std::string_view kReviewed =
    "---\n"
    "title: Quarterly notes\n"
    "---\n"
    "\n"
    "# Quarterly notes\n"
    "\n"
    "The team shipped the new reader.\n"
    "\n"
    "## Goals\n"
    "\n"
    "- Pages for print\n"
    "- Faster start\n"
    "\n"
    "## Risks\n"
    "\n"
    "Layout bugs in long tables.\n"
    "\n"
    "## Budget\n"
    "\n"
    "Unchanged since spring.\n";

constexpr std::string_view kCurrent =
    "---\n"
    "title: Quarterly notes\n"
    "---\n"
    "\n"
    "# Quarterly notes\n"
    "\n"
    "The team shipped the new reader and fixed three layout bugs.\n"
    "\n"
    "## Goals\n"
    "\n"
    "- Pages for print\n"
    "- Faster start\n"
    "- Offline help\n"
    "\n"
    "## Timeline\n"
    "\n"
    "Beta in May, release in June.\n"
    "\n"
    "## Budget\n"
    "\n"
    "Unchanged since spring.\n";

// 2026-03-02 09:30 UTC.
constexpr std::uint64_t kReviewedAt = 1772443800;

constexpr int kDeadlineMs = 60000;
constexpr int kQuietPolls = 5;

}  // namespace

int main(int argc, char** argv) {
  const auto [mode, out] = nuv_program::testing::picture_args(argc, argv);
  if ((mode != "reviewed-list" && mode != "reviewed-list-dark" && mode != "reviewed-detail") || out.empty()) {
    std::fputs("usage: reviewed_snapshot --mode reviewed-list|reviewed-list-dark|reviewed-detail --out FILE.png\n",
               stderr);
    return 2;
  }
  auto scratch = platform::os::TempFolder::create("nuv-reviewed-snapshot-");
  if (!scratch) return 3;
  const std::filesystem::path folder = std::filesystem::path(scratch->path()) / "nuv-reviewed-snapshot";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "notes.md").string();
  std::ofstream(path, std::ios::binary) << kCurrent;
  // The reviewed version as Mark would have stored it, at a fixed time.
  auto store = rv::store_dir();
  if (!store || !file_access::create_folders(*store)) return 3;
  rv::Baseline baseline{rv::kSchema, path, std::string(kReviewed), rv::sha256_hex(kReviewed), kReviewedAt};
  if (!file_access::write_file_atomically(rv::record_path(*store, path), *rv::serialize_baseline(baseline))) return 3;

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
      e.install_document_text(path, std::string(kCurrent), cx);
      e.editing_enabled = true;
      if (mode == "reviewed-list-dark") {
        e.theme_mode = 2;
        e.dark_appearance = true;
      }
      editor_modes::set_editor_mode(e, editor_modes::EditorMode::Flow, w, cx);
      e.set_status("Ready", nuv::editor_app::StatusKind::Neutral);
    });
    // Once the window has drawn, the command as Ctrl+Alt+R sends it; for the
    // detail, the old/new cards of the edited Goals section once the list is there.
    auto* poll = new QTimer(QCoreApplication::instance());  // deleted with the application
    auto asked = std::make_shared<bool>(false);
    const bool detail = mode == "reviewed-detail";
    QObject::connect(poll, &QTimer::timeout, [&app, id, poll, asked, detail] {
      ui::Window* window = app.window(id);
      if (!window || window->frame_count() == 0) return;
      if (!*asked) {
        *asked = true;
        window->dispatch_action(editor_host::ShowReviewedChanges{});
        if (!detail) poll->stop();
        return;
      }
      (void)ui::WindowHandle<EditorApp>(id).update(app, [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
        auto& view = nuv::editor_app_reviewed::reviewed_view(cx.app(), e.window_id);
        if (!view || view->loading) return;
        poll->stop();
        for (std::size_t i = 0; i < view->comparison->changes.size(); ++i)
          if (view->comparison->changes[i].label.starts_with("Goals"))
            nuv::editor_app_reviewed::show_reviewed_detail(e, i, w, cx);
      });
    });
    poll->start(20);
    nuv_program::testing::save_when_quiet(app, id, out, status, kQuietPolls, kDeadlineMs);
  });
  app_runtime::program_main({"nuv"}, markdown_diff::run_diff_command, platform,
                            nuv_program::register_application_listeners);
  return status;
}
