#include "qt_program.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QFileOpenEvent>
#include <QtWidgets/QApplication>
#include <string>
#include <vector>

#include "editor_program.h"
#include "platform/ui/qt/qt_platform.h"
#include "platform/ui/qt/qt_print.h"

namespace nuv_program {

namespace {

namespace ui = platform::ui;

// Turns the system's requests to open files into open-request lists.
class FileOpenFilter : public QObject {
 public:
  explicit FileOpenFilter(std::function<void(std::vector<std::string>)> send) : send_(std::move(send)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FileOpen) {
      auto* open = static_cast<QFileOpenEvent*>(event);
      QString target = open->url().isValid() ? open->url().toString() : open->file();
      send_({target.toStdString()});
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void(std::vector<std::string>)> send_;
};

// Without a document to open, the launch first looks for a window session
// left by an update, so the first window may come a moment after the run
// step. Waits for it up to ten seconds, then hands over anyway.
void when_first_window_opens(ui::App& app, const std::function<void(ui::App&)>& launched, int tries = 1000) {
  if (!app_runtime::main_windows(app).empty() || tries == 0) {
    launched(app);
    return;
  }
  QTimer::singleShot(10, [&app, launched, tries] { when_first_window_opens(app, launched, tries - 1); });
}

}  // namespace

struct QtProgram::State {
  int& argc;
  char** argv;
  std::unique_ptr<QApplication> qt;
  std::unique_ptr<FileOpenFilter> file_open_filter;
};

QtProgram::QtProgram(int& argc, char** argv) : state(new State{argc, argv, nullptr, nullptr}) {}

QtProgram::~QtProgram() {
  if (state->qt && state->file_open_filter) state->qt->removeEventFilter(state->file_open_filter.get());
  state->file_open_filter.reset();
}

app_runtime::ProgramPlatform QtProgram::platform(std::function<void(ui::App&)> launched) {
  app_runtime::ProgramPlatform p;
  State* s = state.get();
  p.create_app = [s, updates = check_for_updates] {
    // The application object exists only on the editor's path, never for diff.
    s->qt = std::make_unique<QApplication>(s->argc, s->argv);
    auto app = ui::qt::make_qt_app();
    ui::qt::install_qt_print_service(*app);
    prepare_application(*app);
    if (updates) install_update_client(*app);
    app_runtime::set_application_control(*app, {{}, [] { QCoreApplication::quit(); }});
    return app;
  };
  p.on_open_urls = [s](ui::App&, app_runtime::OpenRequestSender sender) {
    s->file_open_filter = std::make_unique<FileOpenFilter>(
        [sender = std::move(sender)](std::vector<std::string> list) { sender.send(std::move(list)); });
    s->qt->installEventFilter(s->file_open_filter.get());
  };
  p.run = [launched](ui::App& app, std::function<void()> run_step) {
    QTimer::singleShot(0, [&app, run_step = std::move(run_step), launched] {
      run_step();
      if (launched) when_first_window_opens(app, launched);
    });
    QApplication::exec();
    finish_after_run(app);
  };
  return p;
}

}  // namespace nuv_program
