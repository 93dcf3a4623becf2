// One QApplication for the tests, on the offscreen platform (no display).
#pragma once

#include <QtWidgets/QApplication>

namespace platform::ui::qt::testing {

inline QApplication& qt_app() {
  static int argc = 1;
  static char name[] = "platform_ui_qt_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

}  // namespace platform::ui::qt::testing
