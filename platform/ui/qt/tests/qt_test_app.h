// One QApplication for the tests, on the offscreen platform (no display).
#pragma once

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

namespace platform::ui::qt::testing {

inline QApplication& qt_app() {
  static int argc = 1;
  static char name[] = "platform_ui_qt_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A runtime folder of the tests' own, removed when they end, so that Qt
    // makes none in the temporary folder.
    static QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid())
      qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    return new QApplication(argc, argv);
  }();
  return *app;
}

}  // namespace platform::ui::qt::testing
