// The editor program. Started with "diff" as its first argument it runs the
// Markdown diff command and exits without opening a window; otherwise it
// opens the main window on the Qt backend, on the document named by the
// first argument when there is one. When this user's editor is already
// running on the same display, a start with a document hands the document to
// it and ends: with status 1, saying why, when it could not be opened.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_runtime/program.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_program.h"
#include "file_panel/path_rules.h"
#include "markdown_diff/markdown_diff.h"
#include "platform/os/memory.h"
#include "platform/os/open_requests.h"
#include "qt_program.h"

namespace {

void log_line(std::string_view line) { std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data()); }

}  // namespace

int main(int argc, char** argv) {
  platform::os::tune_allocator_for_documents();
  std::vector<std::string> args(argv, argv + argc);
  auto socket = platform::os::open_request_socket_path();
  if (!socket) log_line("Open requests from other starts are not received: " + socket.error());

  if (socket && !app_runtime::is_diff_command(args))
    if (auto document = app_runtime::document_path_argument(args)) {
      auto handed = platform::os::hand_over_open_request(*socket, {*document});
      if (handed && handed->received) {
        // The running editor opens it; what it refused is said here too.
        for (const std::string& refusal : handed->refusals)
          log_line(std::string(nuv::file_lifecycle::kOpenFailed) + refusal);
        return handed->opened ? 0 : 1;
      }
      if (!handed) log_line("The document could not be handed to the running editor: " + handed.error());
    }

  nuv_program::QtProgram program(argc, argv);
  app_runtime::ProgramPlatform platform = program.platform();
  // Requests from later starts reach the same queue as the system's.
  std::unique_ptr<platform::os::OpenRequestListener> listener;
  if (socket)
    platform.on_open_urls = [system = platform.on_open_urls, &listener, path = *socket](
                                platform::ui::App& app, app_runtime::OpenRequestSender sender) {
      if (system) system(app, sender);
      auto started = platform::os::OpenRequestListener::start(
          path, [](std::string_view p) { return document_moves::is_markdown_path(p); },
          [sender](platform::os::OpenRequest request) {
            for (std::string& r : request.refusals) sender.send_refusal(std::move(r));
            // The start waits until the window has opened each path or said
            // why not; a path the window never settles (it closes first)
            // was not opened.
            struct Outcome {
              std::mutex mutex;
              std::vector<std::string> left;
              std::vector<std::string> refusals;
              std::function<void(std::vector<std::string>)> answer;
              void settle(const std::string& path, std::optional<std::string> refusal) {
                std::lock_guard lock(mutex);
                auto it = std::find(left.begin(), left.end(), path);
                if (it == left.end()) return;
                left.erase(it);
                if (refusal) refusals.push_back(path + ": " + *refusal);
                if (left.empty() && answer) std::exchange(answer, {})(std::move(refusals));
              }
              ~Outcome() {
                if (!answer) return;
                for (const std::string& path : left) refusals.push_back(path + ": the editor closed before opening it");
                answer(std::move(refusals));
              }
            };
            auto outcome = std::make_shared<Outcome>();
            outcome->left = request.paths;
            outcome->answer = std::move(request.answer);
            for (std::string& p : request.paths) {
              const std::string path = p;
              auto done = [outcome, path](std::optional<std::string> refusal) {
                outcome->settle(path, std::move(refusal));
              };
              if (!sender.send_awaiting(std::move(p), std::move(done), request.asking)) return;
            }
          },
          log_line);
      if (started) listener = std::move(*started);
      else log_line("Open requests from other starts are not received: " + started.error());
    };
  const int status = app_runtime::program_main(
      std::move(args), markdown_diff::run_diff_command, platform,
      [](platform::ui::App& app, const app_runtime::MainWindowSlot& slot, const app_runtime::QuitFlag& quitting) {
        nuv_program::register_application_listeners(app, slot, quitting);
        nuv_program::release_memory_when_quiet(app);
      });
  listener.reset();
  return status;
}
