// The editor program. Started with "diff" as its first argument it runs the
// Markdown diff command and exits without opening a window; otherwise it
// opens the main window on the Qt backend, on the document named by the
// first argument when there is one.
#include <string>
#include <vector>

#include "app_runtime/program.h"
#include "editor_program.h"
#include "markdown_diff/markdown_diff.h"
#include "platform/os/memory.h"
#include "qt_program.h"

int main(int argc, char** argv) {
  platform::os::tune_allocator_for_documents();
  std::vector<std::string> args(argv, argv + argc);
  nuv_program::QtProgram program(argc, argv);
  return app_runtime::program_main(std::move(args), markdown_diff::run_diff_command, program.platform(),
                                   nuv_program::register_application_listeners);
}
