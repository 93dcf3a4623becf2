// Starts the editor the way the program does with a document path on its
// command line and waits until the main window shows that document's text
// (loaded in the background, installed, painted). Saves what the window
// shows for a look; exits 0 when the document was shown.
//
//   open_document_session FILE.md OUT.png
#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app_runtime/main_window.h"
#include "app_runtime/program.h"
#include "editor_app/editor_app.h"
#include "markdown_diff/markdown_diff.h"
#include "nuv/editor_program.h"
#include "nuv/qt_program.h"
#include "platform/ui/qt/qt_platform.h"

namespace {

namespace ui = platform::ui;
using nuv::editor_app::EditorApp;

constexpr int kDeadlineMs = 60000;

// The window shows the document once its second block holds the text of the
// file's first paragraph and a frame was painted after that.
bool shows_document(ui::App& app, ui::WindowId id, const std::string& name, std::uint64_t& installed_frame) {
  ui::Window* w = app.window(id);
  if (!w) return false;
  const auto* e = static_cast<const EditorApp*>(w->root().entity.cell()->value());
  if (!e->saved_path || std::filesystem::path(*e->saved_path).filename() != name) return false;
  if (e->block_editors.size() < 2) return false;
  if (e->block_editors[1].read(app).block_data().text != "A first paragraph of the opened file.") return false;
  if (installed_frame == 0) installed_frame = w->frame_count();
  return w->frame_count() > installed_frame && !w->is_dirty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: open_document_session FILE.md OUT.png\n", stderr);
    return 2;
  }
  const std::string document = argv[1];
  const std::string out = argv[2];
  const std::string name = std::filesystem::path(document).filename().string();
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
    auto installed_frame = std::make_shared<std::uint64_t>(0);
    auto* poll = new QTimer(QCoreApplication::instance());  // deleted with the application
    QObject::connect(poll, &QTimer::timeout, [&app, id, installed_frame, &name, &out, &status] {
      if (!shows_document(app, id, name, *installed_frame)) return;
      auto image = ui::qt::grab_window(app, id);
      status = image && image->save(QString::fromStdString(out)) ? 0 : 5;
      QCoreApplication::exit(status);
    });
    poll->start(50);
    QTimer::singleShot(kDeadlineMs, [&app, id, &status] {
      std::fputs("open_document_session: the document was not shown\n", stderr);
      if (ui::Window* w = app.window(id)) {
        const auto* e = static_cast<const EditorApp*>(w->root().entity.cell()->value());
        std::fprintf(stderr, "  path: %s\n  status: %s\n  blocks: %zu\n  frames: %llu, dirty: %d\n",
                     e->saved_path ? e->saved_path->c_str() : "(none)", e->status_message.c_str(),
                     e->block_editors.size(), static_cast<unsigned long long>(w->frame_count()), w->is_dirty());
      }
      status = 6;
      QCoreApplication::exit(6);
    });
  });
  app_runtime::program_main({"nuv", document}, markdown_diff::run_diff_command, platform,
                            nuv_program::register_application_listeners);
  return status;
}
