// The headless backend for tests: one thread, a fake clock, the fake font,
// scripted clipboard and dialogs, and windows driven by element ids.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui.h"

namespace platform::ui::test {

class TestDispatcher final : public Dispatcher {
 public:
  void post(Runnable run) override { ui_.push_back(std::move(run)); }
  void post_after(Duration delay, Runnable run) override {
    timers_.emplace(std::make_pair(now_ + delay, seq_++), std::move(run));
  }
  void post_background(Runnable run) override { background_.push_back(std::move(run)); }
  TimePoint now() const override { return now_; }

  // Runs one ready item (UI work first); false when parked.
  bool run_one();
  // The same, telling which queue the item came from.
  enum class Ran { Nothing, Ui, Background };
  Ran run_one_item();
  // Fires timers due within `d`, in order, running ready work after each.
  void advance_clock(Duration d, const std::function<void()>& settle);
  size_t pending_timers() const { return timers_.size(); }

 private:
  std::deque<Runnable> ui_, background_;
  std::map<std::pair<TimePoint, uint64_t>, Runnable> timers_;
  TimePoint now_{};
  uint64_t seq_ = 0;
};

class TestClipboard final : public Clipboard {
 public:
  void write(ClipboardItem item) override { item_ = std::move(item); }
  std::optional<ClipboardItem> read() override { return item_; }

 private:
  std::optional<ClipboardItem> item_;
};

// Dialog requests are recorded; answers are scripted ahead or given later.
class TestDialogs final : public Dialogs {
 public:
  enum class Kind { OpenFiles, SaveFile, PickFolder, Message };
  struct Request {
    Kind kind;
    WindowId window;
    std::string title;
    std::string text;  // message text
    std::vector<std::string> buttons;
    std::vector<FileFilter> filters;
    std::optional<std::string> folder, name;
    bool answered = false;
  };

  // Scripted answers, used by the next request of that kind.
  void answer_open_files(std::optional<std::vector<std::string>> paths) { open_.push_back(std::move(paths)); }
  void answer_save_file(std::optional<std::string> path) { save_.push_back(std::move(path)); }
  void answer_pick_folder(std::optional<std::string> path) { folder_.push_back(std::move(path)); }
  void answer_message(std::optional<size_t> button) { message_.push_back(button); }
  // Answers a pending message request (the oldest unanswered).
  bool press_button(std::optional<size_t> button);
  // Answers a pending open-files request (the oldest unanswered).
  bool pick_open_files(std::optional<std::vector<std::string>> paths);
  // Answers a pending save-file request (the oldest unanswered).
  bool pick_save_file(std::optional<std::string> path);
  const std::vector<Request>& requests() const { return requests_; }

  Task<std::optional<std::vector<std::string>>> open_files(WindowId window, OpenFilesOptions options) override;
  Task<std::optional<std::string>> save_file(WindowId window, SaveFileOptions options) override;
  Task<std::optional<std::string>> pick_folder(WindowId window, PickFolderOptions options) override;
  Task<std::optional<size_t>> message(WindowId window, MessageOptions options) override;
  void cancel_for_window(WindowId window) override;

 private:
  std::deque<std::optional<std::vector<std::string>>> open_;
  std::deque<std::optional<std::string>> save_, folder_;
  std::deque<std::optional<size_t>> message_;
  std::vector<Request> requests_;
  struct Pending {
    size_t request;
    TaskCompleter<std::optional<std::vector<std::string>>> files;
    TaskCompleter<std::optional<std::string>> path;
    TaskCompleter<std::optional<size_t>> button;
  };
  std::vector<Pending> pending_;
  // Takes the oldest unanswered request of `kind` out of the pending ones.
  std::optional<Pending> take_pending(Kind kind);
};

class TestPlatformWindow final : public PlatformWindow {
 public:
  TestPlatformWindow(const WindowOptions& o) : bounds_(o.bounds), scale_(o.scale), title_(o.title) {}
  Bounds bounds() const override { return bounds_; }
  Size viewport_size() const override { return bounds_.size; }
  float scale_factor() const override { return scale_; }
  Appearance appearance() const override { return appearance_; }
  DisplayInfo display() const override { return {{1920, 1080}, {508, 286}}; }
  void set_title(std::string_view t) override { title_ = std::string(t); }
  void activate() override { ++activations; }
  void minimize() override { minimized = true; }
  void toggle_maximize() override { maximized_ = !maximized_; }
  bool is_maximized() const override { return maximized_; }
  void start_system_move() override { ++system_moves; }
  void start_system_resize(ResizeEdge edge) override { last_resize_edge = edge; }
  void request_frame() override { ++frame_requests; }
  void present(const Damage& damage) override {
    ++presents;
    last_damage = damage;
  }
  void close() override { closed = true; }
  void update_input_method() override { ++input_method_updates; }
  void reset_input_method() override { ++input_method_resets; }
  void set_cursor(uint8_t c) override { cursor = static_cast<CursorStyle>(c); }
  bool accessibility_active() const override { return access_listening; }
  void accessibility_events(const std::vector<AccessEvent>& events) override {
    access_events.insert(access_events.end(), events.begin(), events.end());
  }
  bool start_file_drag(const std::vector<std::string>& paths) override {
    if (!file_drags_supported) return false;
    file_drags.push_back(paths);
    return true;
  }

  void set_size(Size s) { bounds_.size = s; }
  void set_scale(float s) { scale_ = s; }
  void set_appearance(Appearance a) { appearance_ = a; }
  const std::string& title() const { return title_; }

  int activations = 0, system_moves = 0, frame_requests = 0, presents = 0, input_method_updates = 0,
      input_method_resets = 0;
  bool minimized = false, closed = false;
  std::optional<ResizeEdge> last_resize_edge;
  std::optional<CursorStyle> cursor;
  // What the last frame presented changed.
  Damage last_damage;
  // What assistive technology was told, while it listens.
  bool access_listening = true;
  std::vector<AccessEvent> access_events;
  // Files dragged out of the program.
  bool file_drags_supported = true;
  std::vector<std::vector<std::string>> file_drags;

 private:
  Bounds bounds_;
  float scale_ = 1;
  Appearance appearance_ = Appearance::Light;
  bool maximized_ = false;
  std::string title_;
};

class TestPlatform final : public Platform {
 public:
  TestPlatform();
  Dispatcher& dispatcher() override { return dispatcher_; }
  std::shared_ptr<platform::text::TextSystem> text_system() override { return text_; }
  Clipboard& clipboard() override { return clipboard_; }
  Dialogs& dialogs() override { return dialogs_; }
  void open_uri(std::string_view uri) override { opened_.emplace_back(uri); }
  std::unique_ptr<PlatformWindow> open_window(WindowId id, const WindowOptions& options) override;
  std::string current_folder() const override { return folder_; }
  std::shared_ptr<ImageLoader> image_loader() override { return image_loader_; }
  // The framework's bundled icons unless a test gives other assets.
  AssetSource* assets() override { return assets_.get(); }

  TestDispatcher dispatcher_;
  std::shared_ptr<platform::text::TextSystem> text_;
  TestClipboard clipboard_;
  TestDialogs dialogs_;
  std::vector<std::string> opened_;
  std::string folder_ = "/home/user";
  std::shared_ptr<ImageLoader> image_loader_;
  std::shared_ptr<AssetSource> assets_;
  // Kept after a close so that tests can still read what happened.
  std::map<WindowId, std::shared_ptr<TestPlatformWindow>> windows_;
};

template <class V>
class TestWindow;

class TestApp {
 public:
  TestApp();
  ~TestApp();
  TestApp(const TestApp&) = delete;
  TestApp& operator=(const TestApp&) = delete;

  App& app() { return *app_; }
  operator App&() { return *app_; }  // NOLINT: implicit on purpose

  // Opens a window whose root view is built by build(Window&, App&) -> Entity<V>.
  template <class V, class F>
  TestWindow<V> open_window_with(F&& build, Size size = {800, 600});
  // Opens a window with a root view V built from its Context (V(Context<V>&)),
  // or default-constructed.
  template <class V>
  TestWindow<V> open_window(Size size = {800, 600});

  // Runs ready work (UI, then background) and draws dirty windows until idle.
  void run_until_parked();
  // Like run_until_parked, and how long the UI thread was busy at once at
  // most: one UI item or one frame. Background work, which this backend
  // runs on the same thread, does not count. `after_frame` runs after every
  // frame drawn.
  Duration run_until_parked_measuring_ui(const std::function<void()>& after_frame = {});
  // Moves the fake clock forward, firing due timers in order.
  void advance_clock(Duration d);
  TimePoint now() const { return platform_->dispatcher_.now(); }

  TestClipboard& clipboard() { return platform_->clipboard_; }
  TestDialogs& dialogs() { return platform_->dialogs_; }
  const std::vector<std::string>& opened_uris() const { return platform_->opened_; }
  TestPlatformWindow* native_window(WindowId id);
  // Gives img() a loader (none by default: images paint from their source).
  void set_image_loader(std::shared_ptr<ImageLoader> loader) { platform_->image_loader_ = std::move(loader); }
  TestPlatform& platform() { return *platform_; }

 private:
  TestPlatform* platform_;
  std::unique_ptr<App> app_;
};

// Drives one window: ids are matched against the end of element id paths.
class AnyTestWindow {
 public:
  AnyTestWindow(TestApp& t, WindowId id) : t_(&t), id_(id) {}
  WindowId id() const { return id_; }
  Window& window() const;
  TestPlatformWindow& native() const;
  bool is_open() const;

  // The element's bounds in the last frame.
  std::optional<Bounds> bounds(std::string_view id) const;
  // Left click at the centre of the element (fails the test if it is missing).
  void click(std::string_view id, Modifiers modifiers = {}, int click_count = 1);
  void click_at(Point p, Modifiers modifiers = {}, int click_count = 1, MouseButton button = MouseButton::Left);
  void mouse_down(Point p, MouseButton button = MouseButton::Left, Modifiers modifiers = {}, int click_count = 1);
  void mouse_up(Point p, MouseButton button = MouseButton::Left, Modifiers modifiers = {}, int click_count = 1);
  void mouse_move(Point p, std::optional<MouseButton> pressed = std::nullopt, Modifiers modifiers = {});
  void hover(std::string_view id);
  void mouse_exit();
  void scroll_wheel(Point p, Point delta, bool in_lines = false);
  void drop_files(Point p, std::vector<std::string> paths);
  void drag_files(Point p, std::vector<std::string> paths);
  void drag_exit();
  // Types text: one key press per character (no ctrl/cmd).
  void type(std::string_view text);
  // Space-separated keystrokes as a US layout produces them ("ctrl-v left shift-left").
  void keystrokes(std::string_view keys);
  void key_down(Keystroke k);
  // Input method: shows `preedit` marked (caret at its end unless `selection`).
  void compose(std::string_view preedit, std::optional<U16Range> selection = std::nullopt);
  // Input method: commits `text` in place of the marked text.
  void commit(std::string_view text);
  bool dispatch(const Action& action);
  // Assistive technology: the last frame's node whose identifier is `node`
  // (or, when none has it, whose name is), and performing an action on it
  // (false, with a test failure when the node is missing, or false when it
  // does not answer that action).
  const AccessNode* access_node(std::string_view node) const;
  bool access_action(std::string_view node, AccessAction action);
  InputHandler* input_handler() const;
  void resize(Size size);
  // Asks to close; true when the window closed.
  bool close();
  const Scene& scene() const;
  std::vector<std::string> context_stack() const;
  TestApp& test_app() const { return *t_; }

 private:
  void settle();
  TestApp* t_;
  WindowId id_;
};

template <class V>
class TestWindow : public AnyTestWindow {
 public:
  TestWindow(TestApp& t, WindowHandle<V> handle) : AnyTestWindow(t, handle.id()), handle_(handle) {}
  WindowHandle<V> handle() const { return handle_; }
  Entity<V> root_entity() const { return *handle_.root(test_app().app()); }
  const V& root(App& app) const { return root_entity().read(app); }
  const V& root() const { return root(test_app().app()); }
  // f(V&, Window&, Context<V>&), then runs until parked.
  template <class F>
  auto update(F&& f) {
    auto r = handle_.update(test_app().app(), std::forward<F>(f));
    test_app().run_until_parked();
    return r;
  }

 private:
  WindowHandle<V> handle_;
};

template <class V, class F>
TestWindow<V> TestApp::open_window_with(F&& build, Size size) {
  WindowOptions o;
  o.bounds = {{0, 0}, size};
  auto handle = app_->open_window<V>(o, std::forward<F>(build));
  run_until_parked();
  return TestWindow<V>(*this, handle);
}

template <class V>
TestWindow<V> TestApp::open_window(Size size) {
  return open_window_with<V>(
      [](Window&, App& app) {
        return app.new_entity<V>([](Context<V>& cx) {
          if constexpr (std::is_constructible_v<V, Context<V>&>) return V(cx);
          else return V{};
        });
      },
      size);
}

// A view that renders whatever the test puts in `build`.
struct Host {
  std::function<AnyElement(Window&, App&)> build;
  AnyElement render(Window& w, Context<Host>& cx) {
    return div().size_full().flex_col().items_start().child(build ? build(w, cx.app()) : AnyElement(div()));
  }
};

// The first node at or under `n` with this role and name.
const AccessNode* find_node(const AccessNode& n, AccessRole role, std::string_view name);

// Whether the scene paints a quad filled with `color`.
bool has_quad(const Scene& s, Hsla color);

}  // namespace platform::ui::test
