// The editor's program platform on Qt: the QApplication, the framework's Qt
// backend, the system's file-open requests and the event loop.
#pragma once

#include <functional>
#include <memory>

#include "app_runtime/program.h"

class QApplication;

namespace nuv_program {

struct QtProgram {
  QtProgram(int& argc, char** argv);
  ~QtProgram();
  QtProgram(const QtProgram&) = delete;
  QtProgram& operator=(const QtProgram&) = delete;

  // The platform that program_main runs on. `launched` (optional) runs after
  // the run step, on the UI thread.
  app_runtime::ProgramPlatform platform(std::function<void(platform::ui::App&)> launched = {});

  // Off for the programs that draw pictures of the editor: no update check
  // then runs in the background and changes what they show.
  bool check_for_updates = true;

  struct State;
  std::unique_ptr<State> state;
};

}  // namespace nuv_program
