/*
 * Drives an App without a real screen, in virtual time and on the calling thread. Simulated input,
 * dialog answers and clock steps go through the window and app helpers, and most end by settling:
 * queued work runs and dirty windows are drawn in turn until neither is left. A test thus sees the
 * finished state right after each call. Dialog requests are logged, then answered from a scripted
 * queue or held until the test replies. The platform belongs to the App but is also reached
 * through a raw pointer, so both must be used only while the App lives.
 */
#include "platform/ui/test/test_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "platform/ui/bundled_icons.h"

namespace platform::ui::test {

bool TestDispatcher::run_one() { return run_one_item() != Ran::Nothing; }

// Runs at most one item and tells which queue it came from. Background work gets its turn only
// when the UI queue is empty, so a result that a job posts back is handled before the next job
// starts.
TestDispatcher::Ran TestDispatcher::run_one_item() {
  if (!ui_.empty()) {
    // Taken out of the queue before it runs, as the item may post more work to the same queue.
    auto r = std::move(ui_.front());
    ui_.pop_front();
    r();
    return Ran::Ui;
  }
  if (!background_.empty()) {
    auto r = std::move(background_.front());
    background_.pop_front();
    r();
    return Ran::Background;
  }
  return Ran::Nothing;
}

// Fires due timers one at a time in order of due time, settling after each, since a finished timer
// only posts the coroutine that awaits it. With the clock at 0 and d = 100, a timer due at 30 runs
// with now_ = 30; if it adds one due at 80, that fires in the same call, while one due at 110
// stays.
void TestDispatcher::advance_clock(Duration d, const std::function<void()>& settle) {
  TimePoint target = now_ + d;
  // Work already queued may set timers of its own, so it must run before the clock moves.
  settle();
  while (!timers_.empty() && timers_.begin()->first.first <= target) {
    auto it = timers_.begin();
    // The clock stands at the timer's own due time, not at the target, so delays started from its
    // callback count from there.
    now_ = it->first.first;
    auto r = std::move(it->second);
    timers_.erase(it);
    r();
    settle();
  }
  // Covers the stretch after the last due timer, or the whole step when none was due.
  now_ = target;
}

// ---- Dialogs ----

Task<std::optional<std::vector<std::string>>> TestDialogs::open_files(WindowId window, OpenFilesOptions o) {
  // Logged whether or not an answer is scripted; the last field is the answered flag, set later
  // through the index.
  requests_.push_back({Kind::OpenFiles, window, o.title, {}, {}, o.filters, o.folder, {}, false});
  auto [task, done] = make_task_completer<std::optional<std::vector<std::string>>>();
  if (!open_.empty()) {
    requests_.back().answered = true;
    // The task is done before it is returned, so a co_await on it goes on without suspending.
    done.complete(std::move(open_.front()));
    open_.pop_front();
  } else {
    // Holds the index of the request, which stays right as more requests are appended. Only the
    // completer that fits the kind is filled in; the others stay empty, and completing an empty
    // one does nothing.
    pending_.push_back({requests_.size() - 1, done, {}, {}});
  }
  // The move is needed: a structured binding is not moved implicitly on return, and a Task cannot
  // be copied.
  return std::move(task);
}

Task<std::optional<std::string>> TestDialogs::save_file(WindowId window, SaveFileOptions o) {
  requests_.push_back({Kind::SaveFile, window, o.title, {}, {}, o.filters, o.folder, o.name, false});
  auto [task, done] = make_task_completer<std::optional<std::string>>();
  if (!save_.empty()) {
    requests_.back().answered = true;
    done.complete(std::move(save_.front()));
    save_.pop_front();
  } else {
    // Shares the path slot with pick_folder(), as both answer with one optional path; the kind in
    // the request log tells them apart.
    pending_.push_back({requests_.size() - 1, {}, done, {}});
  }
  return std::move(task);
}

Task<std::optional<std::string>> TestDialogs::pick_folder(WindowId window, PickFolderOptions o) {
  requests_.push_back({Kind::PickFolder, window, o.title, {}, {}, {}, o.folder, {}, false});
  auto [task, done] = make_task_completer<std::optional<std::string>>();
  if (!folder_.empty()) {
    requests_.back().answered = true;
    done.complete(std::move(folder_.front()));
    folder_.pop_front();
  } else {
    pending_.push_back({requests_.size() - 1, {}, done, {}});
  }
  return std::move(task);
}

Task<std::optional<size_t>> TestDialogs::message(WindowId window, MessageOptions o) {
  requests_.push_back({Kind::Message, window, o.title, o.text, o.buttons, {}, {}, {}, false});
  auto [task, done] = make_task_completer<std::optional<size_t>>();
  if (!message_.empty()) {
    requests_.back().answered = true;
    done.complete(message_.front());
    message_.pop_front();
  } else {
    pending_.push_back({requests_.size() - 1, {}, {}, done});
  }
  return std::move(task);
}

// Takes out the oldest waiting request of this kind, or gives nullopt when none waits. It leaves
// the list and is marked answered before the caller completes it, so a flow that opens another
// dialog in response finds the list up to date.
std::optional<TestDialogs::Pending> TestDialogs::take_pending(Kind kind) {
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (requests_[it->request].kind != kind) continue;
    requests_[it->request].answered = true;
    Pending taken = std::move(*it);
    pending_.erase(it);
    return taken;
  }
  return std::nullopt;
}

// False means that no message was waiting. True does not mean that the answer was received, as
// complete() ignores a task that was dropped meanwhile.
bool TestDialogs::press_button(std::optional<size_t> button) {
  std::optional<Pending> p = take_pending(Kind::Message);
  if (!p) return false;
  p->button.complete(button);
  return true;
}

bool TestDialogs::pick_open_files(std::optional<std::vector<std::string>> paths) {
  std::optional<Pending> p = take_pending(Kind::OpenFiles);
  if (!p) return false;
  p->files.complete(std::move(paths));
  return true;
}

bool TestDialogs::pick_save_file(std::optional<std::string> path) {
  std::optional<Pending> p = take_pending(Kind::SaveFile);
  if (!p) return false;
  p->path.complete(std::move(path));
  return true;
}

// Answers this window's requests with nullopt, so the flows awaiting them go on with an empty
// answer instead of waiting forever. Requests of other windows keep their order.
void TestDialogs::cancel_for_window(WindowId window) {
  std::vector<Pending> keep;
  for (auto& p : pending_) {
    if (requests_[p.request].window != window) {
      keep.push_back(p);
      continue;
    }
    requests_[p.request].answered = true;
    // At most one of the three completers has a task behind it; the calls on the empty ones return
    // at once.
    p.files.complete(std::nullopt);
    p.path.complete(std::nullopt);
    p.button.complete(std::nullopt);
  }
  pending_ = std::move(keep);
}

// ---- Platform ----

TestPlatform::TestPlatform() : text_(platform::text::make_fake_text_system()), assets_(bundled_icon_assets()) {}

namespace {
// The App's handle on a test window that the platform keeps after a close.
class SharedWindow final : public PlatformWindow {
 public:
  explicit SharedWindow(std::shared_ptr<TestPlatformWindow> w) : w_(std::move(w)) {}
  Bounds bounds() const override { return w_->bounds(); }
  Size viewport_size() const override { return w_->viewport_size(); }
  float scale_factor() const override { return w_->scale_factor(); }
  Appearance appearance() const override { return w_->appearance(); }
  DisplayInfo display() const override { return w_->display(); }
  void set_title(std::string_view t) override { w_->set_title(t); }
  void activate() override { w_->activate(); }
  void minimize() override { w_->minimize(); }
  void toggle_maximize() override { w_->toggle_maximize(); }
  bool is_maximized() const override { return w_->is_maximized(); }
  void start_system_move() override { w_->start_system_move(); }
  void start_system_resize(ResizeEdge edge) override { w_->start_system_resize(edge); }
  void request_frame() override { w_->request_frame(); }
  void present(const Damage& damage) override { w_->present(damage); }
  void close() override { w_->close(); }
  void update_input_method() override { w_->update_input_method(); }
  void reset_input_method() override { w_->reset_input_method(); }
  void set_cursor(uint8_t c) override { w_->set_cursor(c); }
  bool accessibility_active() const override { return w_->accessibility_active(); }
  void accessibility_events(const std::vector<AccessEvent>& events) override { w_->accessibility_events(events); }
  bool start_file_drag(const std::vector<std::string>& paths) override { return w_->start_file_drag(paths); }

 private:
  std::shared_ptr<TestPlatformWindow> w_;
};
}  // namespace

std::unique_ptr<PlatformWindow> TestPlatform::open_window(WindowId id, const WindowOptions& options) {
  auto w = std::make_shared<TestPlatformWindow>(options);
  // Shared between this map and the handle given to the App, so destroying that handle does not
  // destroy the window a test may still inspect.
  windows_[id] = w;
  return std::make_unique<SharedWindow>(w);
}

TestApp::TestApp() {
  auto p = std::make_unique<TestPlatform>();
  // Read before the move below, which hands ownership to the App and leaves p null.
  platform_ = p.get();
  app_ = std::make_unique<App>(std::move(p));
}

TestApp::~TestApp() {
  // Ends the App, and the platform it was given, while the other members still exist.
  app_.reset();
}

// Drains the queues, draws, and starts again, since drawing may post work and work may dirty a
// window. Timers are not fired here; only advance_clock() does that. A window that is dirty again
// after each draw would keep this from returning.
void TestApp::run_until_parked() {
  for (;;) {
    while (platform_->dispatcher_.run_one()) {
    }
    if (!app_->has_dirty_windows()) break;
    app_->draw_dirty_windows();
  }
}

// Same loop as run_until_parked(), but returns the longest single UI step in real time, not the
// sum and not in test time. UI items of 2 and 5 ms, a background job of 40 ms and a draw of 8 ms
// give 8 ms. With no UI work and no draw the result is zero.
Duration TestApp::run_until_parked_measuring_ui(const std::function<void()>& after_frame) {
  using Clock = std::chrono::steady_clock;
  Duration longest{};
  auto note = [&longest](Clock::time_point start) {
    longest = std::max(longest, std::chrono::duration_cast<Duration>(Clock::now() - start));
  };
  for (;;) {
    for (;;) {
      // Started before each item, as its queue is known only once it has run.
      const Clock::time_point start = Clock::now();
      const TestDispatcher::Ran ran = platform_->dispatcher_.run_one_item();
      if (ran == TestDispatcher::Ran::Nothing) break;
      if (ran == TestDispatcher::Ran::Ui) note(start);
    }
    if (!app_->has_dirty_windows()) break;
    const Clock::time_point start = Clock::now();
    // One pass counts as one step, however many windows it draws.
    app_->draw_dirty_windows();
    note(start);
    // Called after the time is noted, so checks made here do not count as UI time.
    if (after_frame) after_frame();
  }
  return longest;
}

void TestApp::advance_clock(Duration d) {
  platform_->dispatcher_.advance_clock(d, [this] { run_until_parked(); });
}

// Asks the platform and not the App, so a window the App has already closed can still be found.
// Null when the platform has no window under this id.
TestPlatformWindow* TestApp::native_window(WindowId id) {
  auto it = platform_->windows_.find(id);
  return it == platform_->windows_.end() ? nullptr : it->second.get();
}

// ---- Windows ----

Window& AnyTestWindow::window() const {
  Window* w = t_->app().window(id_);
  if (!w) {
    ADD_FAILURE() << "window " << id_ << " is closed";
    // ADD_FAILURE alone lets the test run on, and there is no window to return a reference to.
    std::abort();
  }
  return *w;
}

TestPlatformWindow& AnyTestWindow::native() const { return *t_->native_window(id_); }

// Does not go through window(), which would abort for a closed window.
bool AnyTestWindow::is_open() const { return t_->app().window(id_) != nullptr; }

void AnyTestWindow::settle() { t_->run_until_parked(); }

std::optional<Bounds> AnyTestWindow::bounds(std::string_view id) const { return window().element_bounds(id); }

void AnyTestWindow::click(std::string_view id, Modifiers modifiers, int click_count) {
  auto b = bounds(id);
  if (!b) {
    ADD_FAILURE() << "no element with id \"" << id << "\" in the last frame";
    return;
  }
  click_at(b->center(), modifiers, click_count);
}

// Moves the pointer first with no button pressed, as a real click would. Each of the three steps
// settles, so the press already meets the frame that hovering led to.
void AnyTestWindow::click_at(Point p, Modifiers modifiers, int click_count, MouseButton button) {
  mouse_move(p, std::nullopt, modifiers);
  mouse_down(p, button, modifiers, click_count);
  mouse_up(p, button, modifiers, click_count);
}

void AnyTestWindow::mouse_down(Point p, MouseButton button, Modifiers modifiers, int click_count) {
  window().dispatch_event(MouseDownEvent{button, p, modifiers, click_count});
  settle();
}

void AnyTestWindow::mouse_up(Point p, MouseButton button, Modifiers modifiers, int click_count) {
  window().dispatch_event(MouseUpEvent{button, p, modifiers, click_count});
  settle();
}

void AnyTestWindow::mouse_move(Point p, std::optional<MouseButton> pressed, Modifiers modifiers) {
  window().dispatch_event(MouseMoveEvent{p, pressed, modifiers});
  settle();
}

void AnyTestWindow::hover(std::string_view id) {
  auto b = bounds(id);
  if (!b) {
    ADD_FAILURE() << "no element with id \"" << id << "\" in the last frame";
    return;
  }
  mouse_move(b->center());
}

void AnyTestWindow::mouse_exit() {
  window().dispatch_event(MouseExitEvent{});
  settle();
}

void AnyTestWindow::scroll_wheel(Point p, Point delta, bool in_lines) {
  window().dispatch_event(ScrollWheelEvent{p, delta, in_lines, {}});
  settle();
}

void AnyTestWindow::drop_files(Point p, std::vector<std::string> paths) {
  window().dispatch_event(FileDropEvent{p, std::move(paths)});
  settle();
}

void AnyTestWindow::drag_files(Point p, std::vector<std::string> paths) {
  window().dispatch_event(FileDragEvent{p, std::move(paths), false});
  settle();
}

void AnyTestWindow::drag_exit() {
  // The flag says that the drag has left the window, so it carries no position or paths;
  // drag_files() sends false.
  window().dispatch_event(FileDragEvent{{}, {}, true});
  settle();
}

void AnyTestWindow::key_down(Keystroke k) {
  window().dispatch_event(KeyDownEvent{k, false});
  settle();
  // The press may have closed the window, and window() aborts on a closed one, so the release is
  // sent only if it is still open.
  if (is_open()) {
    window().dispatch_event(KeyUpEvent{k});
    settle();
  }
}

// Sends one key press per UTF-8 character and stops once a key closes the window. The text must be
// valid UTF-8, as the length is taken from the first byte alone.
void AnyTestWindow::type(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    // Where char is signed, a lead byte such as 0xC3 would be negative, pass as ASCII and split
    // the character; std::isupper also needs a non-negative value.
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Examples: "a" (0x61) takes 1 byte, "é" (0xC3) 2, "€" (0xE2) 3 and an emoji (0xF0) 4.
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    std::string ch(text.substr(i, n));
    i += n;
    Keystroke k;
    if (ch == " ") {
      k.key = "space";
      k.key_char = " ";
    } else if (ch == "\n") {
      k.key = "enter";
    } else if (ch == "\t") {
      k.key = "tab";
    } else if (n == 1 && std::isupper(c)) {
      k.key = std::string(1, static_cast<char>(std::tolower(c)));
      k.modifiers.shift = true;
      k.key_char = ch;
    } else {
      k.key = ch;
      k.key_char = ch;
    }
    key_down(k);
    if (!is_open()) return;
  }
}

// Sends keys separated by spaces, where extra spaces are skipped: in "a  b" the second space gives
// an empty piece (i = j = 2). A key that fails to parse ends the call, but those before it have
// already been sent.
void AnyTestWindow::keystrokes(std::string_view keys) {
  size_t i = 0;
  while (i < keys.size()) {
    size_t j = keys.find(' ', i);
    if (j == std::string_view::npos) j = keys.size();
    if (j > i) {
      auto k = Keystroke::parse_typed(keys.substr(i, j - i));
      if (!k) {
        ADD_FAILURE() << k.error();
        return;
      }
      key_down(*k);
      if (!is_open()) return;
    }
    i = j + 1;
  }
}

void AnyTestWindow::compose(std::string_view preedit, std::optional<U16Range> selection) {
  t_->app().update([&](App&) {
    if (InputHandler* h = window().input_handler()) {
      size_t len = utf16_len(preedit);
      // Without a selection the caret goes to the end of the preedit, counted in UTF-16 units and
      // not bytes: "né" is 3 bytes long and gives {2, 2}.
      h->replace_and_mark_text_in_range(std::nullopt, preedit, selection ? selection : U16Range{len, len});
    } else {
      ADD_FAILURE() << "no focused input handler";
    }
  });
  settle();
}

void AnyTestWindow::commit(std::string_view text) {
  t_->app().update([&](App&) {
    if (InputHandler* h = window().input_handler()) h->replace_text_in_range(std::nullopt, text);
    else ADD_FAILURE() << "no focused input handler";
  });
  settle();
}

bool AnyTestWindow::dispatch(const Action& action) {
  bool handled = window().dispatch_action(action);
  settle();
  return handled;
}

namespace {
// Depth first, parent before children, so the first match in tree order wins; n itself counts too.
const AccessNode* find_access_node(const AccessNode& n, std::string_view key, bool by_name) {
  if ((by_name ? n.name : n.identifier) == key) return &n;
  for (const auto& c : n.children)
    if (const AccessNode* hit = find_access_node(c, key, by_name)) return hit;
  return nullptr;
}
}  // namespace

// Searches the whole tree by identifier before trying names, so a deep node with a matching
// identifier wins over an earlier one that only has that name.
const AccessNode* AnyTestWindow::access_node(std::string_view node) const {
  const AccessNode& root = window().access_tree();
  if (const AccessNode* n = find_access_node(root, node, false)) return n;
  return find_access_node(root, node, true);
}

bool AnyTestWindow::access_action(std::string_view node, AccessAction action) {
  const AccessNode* n = access_node(node);
  if (!n) {
    ADD_FAILURE() << "no accessibility node \"" << node << "\" in the last frame";
    return false;
  }
  // The node is read before settle(), which may draw a new frame.
  bool handled = window().perform_access_action(n->id, action);
  settle();
  return handled;
}

InputHandler* AnyTestWindow::input_handler() const { return window().input_handler(); }

void AnyTestWindow::resize(Size size) {
  // Set before refresh(), so whatever that sets off already sees the new size.
  native().set_size(size);
  window().refresh();
  settle();
}

bool AnyTestWindow::close() {
  // This is the answer at the time of the request; if settling changes matters, is_open() tells
  // the outcome.
  bool closed = t_->app().request_close(id_);
  settle();
  return closed;
}

const Scene& AnyTestWindow::scene() const { return window().scene(); }

std::vector<std::string> AnyTestWindow::context_stack() const { return window().context_stack(); }

// Role and name must match on the same node; the first one in depth-first order is returned, or
// null.
const AccessNode* find_node(const AccessNode& n, AccessRole role, std::string_view name) {
  if (n.role == role && n.name == name) return &n;
  for (const auto& c : n.children)
    if (auto* f = find_node(c, role, name)) return f;
  return nullptr;
}

// Only the background of a quad counts; a text or a border in this color is no match.
bool has_quad(const Scene& s, Hsla color) {
  for (const auto& p : s.primitives)
    if (auto* q = std::get_if<QuadPrimitive>(&p.kind))
      if (q->background == color) return true;
  return false;
}

}  // namespace platform::ui::test
