/*
 * Starts the program, either as a command-line diff or as an app with an editor window, and feeds
 * the app documents to open. Senders push paths into a mutex-guarded queue; a polling task drains
 * it, decodes the paths and opens them in the slot's window, or in a new one when that is gone. A
 * sender that wants an answer also queues a wait, which moves to an app global and stays there
 * until settle_hand_over matches its path. The queue exists before the app runs, so early requests
 * are kept until the task starts.
 */
#include "app_runtime/program.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app_runtime/theme_file.h"
#include "platform/base/percent.h"

namespace app_runtime {

namespace {

constexpr std::string_view kFileScheme = "file://";

void write_line(FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

// ---- Open requests ----

bool OpenRequestSender::send(std::vector<std::string> list) const {
  std::lock_guard lock(q_->mutex);
  // False tells the sender that nobody will read the request. The receiver's destructor clears the
  // flag under this same mutex, so nothing is queued after it has emptied the lists.
  if (!q_->receiver_alive) return false;
  q_->lists.push_back(std::move(list));
  return true;
}

bool OpenRequestSender::send_refusal(std::string text) const {
  std::lock_guard lock(q_->mutex);
  if (!q_->receiver_alive) return false;
  q_->refusals.push_back(std::move(text));
  return true;
}

bool OpenRequestSender::send_awaiting(std::string path, HandOverDone done, HandOverAsking asking) const {
  std::lock_guard lock(q_->mutex);
  if (!q_->receiver_alive) return false;
  // The path goes in twice under one lock, as a one-entry list to open and as a wait to answer, so
  // a reader that has taken the list will find the wait too. The list gets a copy because the next
  // line moves the path away.
  q_->lists.push_back({path});
  q_->waits.push_back(HandOverWait{std::move(path), std::move(done), std::move(asking)});
  return true;
}

OpenRequestReceiver::~OpenRequestReceiver() {
  if (!q_) return;
  std::lock_guard lock(q_->mutex);
  q_->receiver_alive = false;
  q_->lists.clear();
  q_->refusals.clear();
  q_->waits.clear();
}

std::vector<HandOverWait> OpenRequestReceiver::drain_waits() {
  std::lock_guard lock(q_->mutex);
  std::vector<HandOverWait> out(std::make_move_iterator(q_->waits.begin()), std::make_move_iterator(q_->waits.end()));
  q_->waits.clear();
  return out;
}

std::vector<std::vector<std::string>> OpenRequestReceiver::drain() {
  std::vector<std::vector<std::string>> out;
  std::lock_guard lock(q_->mutex);
  while (!q_->lists.empty()) {
    out.push_back(std::move(q_->lists.front()));
    q_->lists.pop_front();
  }
  return out;
}

std::vector<std::string> OpenRequestReceiver::drain_refusals() {
  std::lock_guard lock(q_->mutex);
  std::vector<std::string> out(std::make_move_iterator(q_->refusals.begin()),
                               std::make_move_iterator(q_->refusals.end()));
  q_->refusals.clear();
  return out;
}

std::pair<OpenRequestSender, OpenRequestReceiver> make_open_request_channel() {
  auto q = std::make_shared<OpenRequestQueue>();
  return {OpenRequestSender(q), OpenRequestReceiver(q)};
}

std::optional<std::string> decode_file_reference(std::string_view text) {
  if (text.starts_with(kFileScheme)) text.remove_prefix(kFileScheme.size());
  text = text.substr(0, text.find_first_of("?#"));
  std::string path = platform::base::percent_decode(text);
  if (path.empty() || !platform::base::is_valid_utf8(path)) return std::nullopt;
  return path;
}

std::string absolute_document_path(std::string path) {
  if (path.empty()) return path;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

void open_requested_documents(ui::App& app, const std::vector<std::vector<std::string>>& lists,
                              const MainWindowSlot& slot) {
  for (const auto& list : lists)
    for (const auto& entry : list) {
      std::optional<std::string> path = decode_file_reference(entry);
      if (!path) continue;
      path = absolute_document_path(std::move(*path));
      std::optional<ui::WindowId> window = slot->window;
      // Passes a copy, because the fallback below still needs the path when the window is gone.
      // The fallback refills the slot: with an empty slot and two paths, the first opens a window
      // and the second is then offered to it.
      if (window && open_in_main_window(app, *window, *path)) continue;
      open_main_window_with_document(app, std::move(*path), slot);
    }
}

void report_open_refusals(ui::App& app, const std::vector<std::string>& refusals, const MainWindowSlot& slot) {
  const MainWindowView& view = main_window_view(app);
  if (!slot->window || !view.show_open_failure) return;
  for (const std::string& text : refusals) (void)view.show_open_failure(app, *slot->window, text);
}

namespace {

struct HandOverWaits {
  std::vector<HandOverWait> waiting;
};

// Tries the cheap tests first: equal text, then equal normal forms ("/a/x/../b.md" and "/a/b.md"),
// then the file system, which also recognises links to one file. If that reports an error, as for
// a missing file, the paths count as different.
bool same_file(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const std::filesystem::path pa(a), pb(b);
  if (pa.lexically_normal() == pb.lexically_normal()) return true;
  std::error_code error;
  return std::filesystem::equivalent(pa, pb, error) && !error;
}

}  // namespace

void await_hand_over(ui::App& app, HandOverWait wait) {
  if (!app.has_global<HandOverWaits>()) app.set_global(HandOverWaits{});
  app.global<HandOverWaits>().waiting.push_back(std::move(wait));
}

void settle_hand_over(ui::App& app, std::string_view path, const std::optional<std::string>& refusal) {
  auto* waits = app.try_global<HandOverWaits>();
  if (!waits || waits->waiting.empty()) return;
  std::vector<HandOverDone> told;
  // Matching waits leave the list before a callback runs, so a callback may add or settle waits
  // without disturbing this loop. Two waits for one file both get the same answer.
  std::erase_if(waits->waiting, [&](HandOverWait& wait) {
    if (!same_file(wait.path, path)) return false;
    told.push_back(std::move(wait.done));
    return true;
  });
  for (HandOverDone& done : told)
    if (done) done(refusal);
}

// Passes the flag on and keeps the waits, since a question is not yet an answer. The callbacks run
// while the list is being walked, so they must not add or settle waits.
void hand_over_asks(ui::App& app, std::string_view path, bool asking) {
  auto* waits = app.try_global<HandOverWaits>();
  if (!waits) return;
  for (HandOverWait& wait : waits->waiting)
    if (wait.asking && same_file(wait.path, path)) wait.asking(asking);
}

ui::Task<void> listen_for_open_requests(ui::AsyncApp cx, std::shared_ptr<OpenRequestReceiver> receiver,
                                        MainWindowSlot slot) {
  for (;;) {
    auto lists = receiver->drain();
    auto refusals = receiver->drain_refusals();
    // Drained after the lists: the answer of every list taken is waited for
    // before the window is asked to open it.
    auto waits = receiver->drain_waits();
    if (!waits.empty()) {
      ui::App* app = cx.app();
      if (!app) co_return;
      for (HandOverWait& wait : waits) {
        std::optional<std::string> path = decode_file_reference(wait.path);
        // Answered here because open_requested_documents skips an entry it cannot decode, so no
        // window would take up this path.
        if (!path) {
          if (wait.done) wait.done(std::string("the path cannot be read"));
          continue;
        }
        // Brought to the same form as the paths that get opened, so that settle_hand_over can
        // match them.
        wait.path = absolute_document_path(std::move(*path));
        await_hand_over(*app, std::move(wait));
      }
    }
    if (!lists.empty() || !refusals.empty()) {
      ui::App* app = cx.app();
      if (!app) co_return;
      open_requested_documents(*app, lists, slot);
      report_open_refusals(*app, refusals, slot);
    }
    auto wait = cx.timer(kOpenRequestPoll);
    co_await std::move(wait);
    if (!cx.is_alive()) co_return;
  }
}

// ---- Run step ----

void start_at_launch(std::optional<std::string> path, const MainWindowSlot& slot, ui::App& app) {
  if (auto launch = update_lifecycle(app).launch) {
    launch(std::move(path), slot, app);
    return;
  }
  if (path) {
    auto opened = open_main_window(app, std::move(path));
    slot->window = opened;
    return;
  }
  auto opened = open_main_window(app, std::nullopt);
  slot->window = opened;
}

// Actions are registered before the key map is installed, because bindings to unregistered actions
// are left out and reported. The listener starts after the launch step, so queued documents can go
// to the first window if the slot already holds it.
KeyMapReport run_application(OpenRequestReceiver receiver, std::optional<std::string> path, MainWindowSlot slot,
                             ui::App& app, const RegisterApplicationActions& register_actions) {
  // 1. The interface theme (falls back to the built-in palettes by itself).
  load_interface_theme();
  // 2. The application-wide listeners.
  if (register_actions) register_actions(app, slot, make_quit_flag());
  // 3. The key map.
  KeyMapReport report = install_key_map(app);
  // 4. The update life cycle, which opens the first window.
  start_at_launch(path, slot, app);
  // 5. The open-request listener, for the rest of the process.
  auto shared_receiver = std::make_shared<OpenRequestReceiver>(std::move(receiver));
  auto listener = app.spawn([shared_receiver, slot](ui::AsyncApp cx) {
    return listen_for_open_requests(cx, shared_receiver, slot);
  });
  listener.detach();
  // 6. The run step's own copy of the path goes with it.
  return report;
}

// ---- Program entry ----

bool is_diff_command(const std::vector<std::string>& args) { return args.size() >= 2 && args[1] == "diff"; }

std::optional<std::string> document_path_argument(const std::vector<std::string>& args) {
  if (args.size() < 2) return std::nullopt;
  return absolute_document_path(args[1]);
}

int program_main(std::vector<std::string> args, const DiffCommand& diff, const ProgramPlatform& platform,
                 const RegisterApplicationActions& register_actions) {
  if (is_diff_command(args)) {
    const std::vector<std::string> rest(args.begin() + 2, args.end());
    auto result = diff(rest);
    if (result) return *result;
    std::fflush(stdout);
    write_line(stderr, result.error());
    return 2;
  }
  std::unique_ptr<ui::App> app = platform.create_app();
  std::optional<std::string> path = document_path_argument(args);
  auto [sender, receiver] = make_open_request_channel();
  MainWindowSlot slot = make_main_window_slot();
  if (platform.install_http_client) platform.install_http_client(*app, kUserAgent);
  if (platform.on_open_urls)
    platform.on_open_urls(*app, sender);
  if (platform.on_reopen) {
    // A weak handle, because a reopen may come when the app is gone; it is checked at each call.
    ui::AsyncApp weak = app->to_async();
    platform.on_reopen(*app, [weak, slot] {
      if (ui::App* a = weak.app()) show_main_window(slot, *a);
    });
  }
  // The start callback's captures are const, so the receiver sits behind a shared pointer to be
  // movable out of it. Emptying the optional makes a second call do nothing.
  auto pending_receiver = std::make_shared<std::optional<OpenRequestReceiver>>(std::move(receiver));
  ui::App& running = *app;
  // Holds the app and register_actions by reference, so it may be called only while this function
  // is running and before the app is reset below.
  platform.run(running, [&running, pending_receiver, path, slot, &register_actions] {
    if (!*pending_receiver) return;
    OpenRequestReceiver r = std::move(**pending_receiver);
    pending_receiver->reset();
    KeyMapReport report = run_application(std::move(r), path, slot, running, register_actions);
    for (const auto& name : report.unknown_actions) write_line(stderr, "Key map: no action named " + name);
    for (const auto& error : report.errors) write_line(stderr, "Key map: " + error);
  });
  app.reset();
  args.clear();
  return 0;
}

}  // namespace app_runtime
