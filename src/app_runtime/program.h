// Program entry and the application's run step: the command line decides
// between the Markdown diff command and the editor; the run step prepares
// the application in a fixed order and leads to the first main window.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_runtime/app_actions.h"
#include "app_runtime/key_map.h"
#include "app_runtime/main_window.h"
#include "platform/ui/ui.h"

namespace app_runtime {

// ---- Open requests: lists of strings naming documents to open ----

// Told what the window did with a document another start handed over:
// nothing when it opened it, or took it in hand (it asks first about
// unsaved changes), else why it did not open it.
using HandOverDone = std::function<void(std::optional<std::string> refusal)>;
// Told that the window asks its user before it opens that document (true)
// and that the question is answered (false).
using HandOverAsking = std::function<void(bool asking)>;

// A document whose start waits for the window's answer.
struct HandOverWait {
  std::string path;
  HandOverDone done;
  HandOverAsking asking;
};

struct OpenRequestQueue {
  std::mutex mutex;
  std::deque<std::vector<std::string>> lists;
  std::deque<HandOverWait> waits;
  // Why documents another start asked for were not opened, one text each.
  std::deque<std::string> refusals;
  bool receiver_alive = true;
};

class OpenRequestSender {
 public:
  explicit OpenRequestSender(std::shared_ptr<OpenRequestQueue> q) : q_(std::move(q)) {}
  // Queues one notification's list; dropped once the receiver is gone.
  bool send(std::vector<std::string> list) const;
  // Queues why a requested document was not opened ("<path>: <reason>").
  bool send_refusal(std::string text) const;
  // Queues one document whose start waits for the window's answer: `done`
  // is called once the window has opened it or said why not, `asking`
  // while the window asks its user first.
  bool send_awaiting(std::string path, HandOverDone done, HandOverAsking asking = {}) const;

 private:
  std::shared_ptr<OpenRequestQueue> q_;
};

class OpenRequestReceiver {
 public:
  explicit OpenRequestReceiver(std::shared_ptr<OpenRequestQueue> q) : q_(std::move(q)) {}
  OpenRequestReceiver(OpenRequestReceiver&&) = default;
  OpenRequestReceiver& operator=(OpenRequestReceiver&&) = default;
  ~OpenRequestReceiver();
  // Every list waiting now, without blocking.
  std::vector<std::vector<std::string>> drain();
  // Every refusal waiting now, without blocking.
  std::vector<std::string> drain_refusals();
  // Every answer a start waits for, without blocking.
  std::vector<HandOverWait> drain_waits();

 private:
  std::shared_ptr<OpenRequestQueue> q_;
};

std::pair<OpenRequestSender, OpenRequestReceiver> make_open_request_channel();

// A local path from an open request: a leading "file://" removed, cut at the
// first "?" or "#", percent-decoded; none for an empty result, a bare
// "file://" or bytes that are not UTF-8.
std::optional<std::string> decode_file_reference(std::string_view text);

inline constexpr auto kOpenRequestPoll = std::chrono::milliseconds(100);

// Forever: opens every decodable path of every waiting list in the main
// window (or a new one when it is gone), shows the waiting refusals there,
// then waits 100 ms.
ui::Task<void> listen_for_open_requests(ui::AsyncApp cx, std::shared_ptr<OpenRequestReceiver> receiver,
                                        MainWindowSlot slot);
// Handles the lists taken from the channel in one turn.
void open_requested_documents(ui::App& app, const std::vector<std::vector<std::string>>& lists,
                              const MainWindowSlot& slot);
// Shows each refusal as the main window's open failure (nothing without a
// main window: whoever refused has said so already).
void report_open_refusals(ui::App& app, const std::vector<std::string>& refusals, const MainWindowSlot& slot);

// The starts waiting for what a window does with their document (an
// application global): `await_hand_over` keeps one, under the path as the
// window is asked to open it; the window's open calls `settle_hand_over`
// when it has opened a document or will not open it, and every start
// waiting on that file (same path or same file) is told. While the window
// asks about its unsaved changes before it opens one, it says so with
// `hand_over_asks` (true, then false once answered).
void await_hand_over(ui::App& app, HandOverWait wait);
void settle_hand_over(ui::App& app, std::string_view path, const std::optional<std::string>& refusal);
void hand_over_asks(ui::App& app, std::string_view path, bool asking);

// ---- Run step ----

// Registers the application-level listeners (step 2 of the run step).
using RegisterApplicationActions = std::function<void(ui::App&, const MainWindowSlot&, const QuitFlag&)>;

// Opens the first window: with a path at once on that document (no saved
// update session is looked for); otherwise the update life cycle's launch
// (the windows of a pending update-restart session, or one main window
// without a document), or without one a plain main window.
void start_at_launch(std::optional<std::string> path, const MainWindowSlot& slot, ui::App& app);

// The run step, in this order: interface theme, application-wide listeners,
// key map, update life cycle (first window), open-request listener. Returns
// what the key map could not bind.
KeyMapReport run_application(OpenRequestReceiver receiver, std::optional<std::string> path, MainWindowSlot slot,
                             ui::App& app, const RegisterApplicationActions& register_actions);

// ---- Program entry ----

// What the program entry needs of the platform: the UI framework's
// application object and its event loop. Only the program itself knows the
// backend.
struct ProgramPlatform {
  // Creates the application object (with the program's asset source).
  std::function<std::unique_ptr<ui::App>()> create_app;
  // Installs the application's HTTP client with the user agent.
  std::function<void(ui::App&, std::string_view user_agent)> install_http_client;
  // Registers the platform hook for requests to open URLs: it queues lists
  // (and refusals) on the sender.
  std::function<void(ui::App&, OpenRequestSender)> on_open_urls;
  // Registers the platform hook for reopening the application.
  std::function<void(ui::App&, std::function<void()>)> on_reopen;
  // Runs the event loop; `launched` runs once the framework has launched.
  std::function<void(ui::App&, std::function<void()> launched)> run;
};

// The diff command's runner: an exit code, or a usage or option error.
using DiffCommand = std::function<std::expected<int, std::string>(const std::vector<std::string>&)>;

// Either runs the diff command (and ends the process with its status), or
// runs the editor until it quits. The returned value is the process status.
int program_main(std::vector<std::string> args, const DiffCommand& diff, const ProgramPlatform& platform,
                 const RegisterApplicationActions& register_actions);

// The document path of a command line that is not the diff command, made
// absolute.
std::optional<std::string> document_path_argument(const std::vector<std::string>& args);
// A document path from outside the window (the command line, an open
// request) made absolute against the working folder: the window holds every
// path absolute from the start, so that the document has its folder and a
// running editor it is handed to finds the same file. An empty path, or one
// the working folder cannot be read for, stays as it is.
std::string absolute_document_path(std::string path);
// Whether the command line asks for the diff command.
bool is_diff_command(const std::vector<std::string>& args);

}  // namespace app_runtime
