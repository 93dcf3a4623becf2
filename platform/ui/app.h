// The App: entities, windows, globals, actions and key bindings, executors
// and platform services. UI thread only.
#pragma once

#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/ui/action.h"
#include "platform/ui/entity.h"
#include "platform/ui/focus.h"
#include "platform/ui/image.h"
#include "platform/ui/services.h"
#include "platform/ui/task.h"

namespace platform::text {
class TextSystem;
}

namespace platform::ui {

class App;
class Window;
class AnyElement;

// What a backend provides.
class Platform {
 public:
  virtual ~Platform();
  virtual Dispatcher& dispatcher() = 0;
  virtual std::shared_ptr<platform::text::TextSystem> text_system() = 0;
  virtual Clipboard& clipboard() = 0;
  virtual Dialogs& dialogs() = 0;
  virtual AssetSource* assets() { return nullptr; }
  // Makes rasters for img(); none: images are painted from their source.
  virtual std::shared_ptr<ImageLoader> image_loader() { return nullptr; }
  // Hands a URI to the desktop's default handler; failures are ignored.
  virtual void open_uri(std::string_view uri) = 0;
  virtual std::unique_ptr<PlatformWindow> open_window(WindowId id, const WindowOptions& options) = 0;
  virtual std::string current_folder() const { return "/"; }
};

// A handle for async flows: fails with Gone once the App is gone.
class AsyncApp {
 public:
  AsyncApp() = default;
  AsyncApp(App* app, std::weak_ptr<void> alive) : app_(app), alive_(std::move(alive)) {}
  bool is_alive() const { return !alive_.expired(); }
  // The App, or nullptr when gone.
  App* app() const { return is_alive() ? app_ : nullptr; }
  BackgroundExecutor background() const;
  Task<void> timer(Duration delay) const;
  template <class F>
  auto update(F&& f) const -> std::expected<decltype(f(std::declval<App&>())), Gone>;

 private:
  App* app_ = nullptr;
  std::weak_ptr<void> alive_;
};

template <class V>
class WindowHandle;

template <class E>
const void* event_type_id() {
  static const char tag = 0;
  return &tag;
}

class App {
 public:
  explicit App(std::unique_ptr<Platform> platform);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // ---- Entities ----
  // build(Context<T>&) -> T
  template <class T, class F>
  Entity<T> new_entity(F&& build);
  template <class T>
  Entity<T> insert_entity(T value) {
    return new_entity<T>([&](Context<T>&) { return std::move(value); });
  }
  // Runs f(App&) as an update: effects flush when the outermost returns.
  template <class F>
  decltype(auto) update(F&& f) {
    struct Guard {
      App& a;
      ~Guard() { a.end_update(nullptr); }
    };
    begin_update(nullptr);
    Guard g{*this};
    return f(*this);
  }
  // Runs f(App&) after the current update's effects.
  void defer(std::function<void(App&)> f);
  void notify(EntityId entity);
  // A notify of the entity (or of any global) is queued and its effects have
  // not run yet: what the windows kept for it is already out of date.
  bool notify_pending(EntityId entity) const { return pending_notifies_.contains(entity) || !pending_globals_.empty(); }
  size_t entity_count() const { return entities_.size(); }
  // Room for `count` more entities without growing the table on the way
  // (for a caller about to make many).
  void reserve_entities(size_t count) { entities_.reserve(entities_.size() + count); }

  // ---- Globals ----
  template <class G>
  void set_global(G value) {
    globals_[event_type_id<G>()] = std::make_shared<G>(std::move(value));
    notify_global(event_type_id<G>());
  }
  template <class G>
  bool has_global() const {
    return globals_.count(event_type_id<G>()) != 0;
  }
  template <class G>
  G& global() {
    return *static_cast<G*>(globals_.at(event_type_id<G>()).get());
  }
  template <class G>
  G* try_global() {
    auto it = globals_.find(event_type_id<G>());
    return it == globals_.end() ? nullptr : static_cast<G*>(it->second.get());
  }
  // f(G&, App&); observers run after the update.
  template <class G, class F>
  decltype(auto) update_global(F&& f) {
    return update([&](App& app) -> decltype(auto) {
      app.notify_global(event_type_id<G>());
      return f(app.global<G>(), app);
    });
  }
  template <class G>
  Subscription observe_global(std::function<void(App&)> f) {
    return observe_global_type(event_type_id<G>(), std::move(f));
  }

  // ---- Actions and keys ----
  template <class A>
  void register_action() {
    register_action_info(make_action_info<A>());
  }
  std::expected<Action, std::string> build_action(std::string_view name,
                                                  std::optional<std::string_view> json = std::nullopt) const;
  std::vector<std::string_view> action_names() const;
  // Appends bindings (all or none: a bad keystroke fails) and refreshes windows.
  std::expected<void, std::string> bind_keys(const std::vector<KeyBinding>& bindings);
  void clear_key_bindings();
  const std::vector<BoundKey>& key_bindings() const { return keymap_; }
  // The last binding of the action (for menus and tooltips).
  std::optional<Keystroke> keystroke_for_action(const Action& action) const;
  // App-level action listeners run after every element.
  template <class A>
  void on_action(std::function<void(const A&, App&)> f) {
    app_action_listeners_.push_back({action_type_id<A>(), [f = std::move(f)](const Action& a, App& app) {
                                       f(*a.as<A>(), app);
                                     }});
  }
  // Propagation control inside listeners.
  void stop_propagation() { propagate_ = false; }
  void propagate() { propagate_ = true; }
  void prevent_default() { default_prevented_ = true; }

  // ---- Focus ----
  FocusHandle focus_handle();
  // The id the next focus handle would get, taken now: for an owner that
  // makes its handle (FocusHandle(id)) only once it is needed.
  FocusId focus_id() { return next_focus_++; }
  template <std::size_t N>
  std::array<FocusHandle, N> focus_handles() {
    const uint64_t first = next_focus_;
    next_focus_ += N;
    return FocusHandle::group<N>(first);
  }

  // ---- Windows ----
  // build(Window&, App&) -> Entity<V> (the root view).
  template <class V, class F>
  WindowHandle<V> open_window(const WindowOptions& options, F&& build);
  Window* window(WindowId id);
  std::vector<WindowId> window_ids() const;
  // Closes when the root view's on_should_close allows it; true when closed.
  bool request_close(WindowId id);
  // Paints a window if it needs a frame (backends call this).
  void draw_window(WindowId id);
  void draw_dirty_windows();
  bool has_dirty_windows() const;

  // ---- Executors ----
  BackgroundExecutor background() { return BackgroundExecutor(&platform_->dispatcher()); }
  ForegroundExecutor foreground() { return ForegroundExecutor(&platform_->dispatcher()); }
  Task<void> timer(Duration delay) { return foreground().timer(delay); }
  TimePoint now() const { return platform_->dispatcher().now(); }
  AsyncApp to_async() { return AsyncApp(this, alive_); }
  // f(AsyncApp) -> Task<R>; starts next turn.
  template <class F>
  auto spawn(F f) {
    auto holder = std::make_shared<F>(std::move(f));
    auto task = (*holder)(to_async());
    return foreground().spawn(std::move(task), holder);
  }

  // ---- Services ----
  Platform& platform() { return *platform_; }
  Clipboard& clipboard() { return platform_->clipboard(); }
  Dialogs& dialogs() { return platform_->dialogs(); }
  platform::text::TextSystem& text_system();
  // Opens a URI or path with the default handler after the one check of
  // open targets (platform/os): web and mail addresses, documents and
  // images open; script and data addresses are refused with a message that
  // says the link was blocked; anything else opens only once the user
  // confirms it in a dialog over `window` (the first window when absent).
  // The dialogs block their window, and while one is open over a window
  // further links followed there ask nothing more.
  void open_uri(std::string_view target, std::optional<WindowId> window = std::nullopt);
  // The raster of an image at a device size, loading it in the background
  // when first asked (windows refresh when it is ready); nullptr without an
  // image loader.
  const ImageState* image(const ImageSource& source, Size device_size);
  // What is known about the source at any size (no loading starts).
  const ImageState* peek_image(const ImageSource& source);
  // The last raster made for the source at any size (kept while it is shown).
  const ImageState* stale_image(const ImageSource& source);
  ImageCache& image_cache() { return image_cache_; }

  // ---- Internals used by handles, contexts and windows ----
  void begin_update(detail::EntityCell* cell);
  void end_update(detail::EntityCell* cell);
  void queue_effect(std::function<void()> effect);
  void emit_event(EntityId emitter, const void* type, std::shared_ptr<const void> event);
  using EventCallback = std::function<bool(const std::shared_ptr<detail::EntityCell>& emitter, const void* event)>;
  Subscription subscribe_event(EntityId emitter, const void* type, EventCallback cb);
  // Events of `type` from every emitter, after the emitter's own subscribers.
  Subscription subscribe_event_from_any(const void* type, EventCallback cb);
  Subscription observe_entity(EntityId observed, EventCallback cb);
  Subscription observe_global_type(const void* type, std::function<void(App&)> f);
  void notify_global(const void* type);
  // Gives a made cell its id and adds it to the live entities.
  void register_cell(const std::shared_ptr<detail::EntityCell>& cell, const detail::CellKind& kind);
  void release_cell(detail::EntityCell* cell);
  // Runs hook(value, app) when the entity is released (before its value is
  // destroyed); hooks are dropped unrun when the App closes.
  void add_release_hook(detail::EntityCell& cell, detail::ReleaseHook hook);
  bool propagating() const { return propagate_; }
  void set_propagate(bool p) { propagate_ = p; }
  bool default_prevented() const { return default_prevented_; }
  void set_default_prevented(bool p) { default_prevented_ = p; }
  struct AppActionListener {
    ActionTypeId type;
    std::function<void(const Action&, App&)> fn;
  };
  const std::vector<AppActionListener>& app_action_listeners() const { return app_action_listeners_; }
  Window& create_window(const WindowOptions& options);
  void register_action_info(ActionInfo info);
  bool closing_down() const { return closing_down_; }

 private:
  void flush_effects();
  void close_window_now(WindowId id);

  struct Record {
    bool active = true;
    EventCallback cb;
  };
  // The live entities by id: open addressing with linear probing, so adding
  // one costs no allocation of its own and growing moves one flat array. A
  // slot is the cell alone (its id is the cell's).
  // Ids of one run of 16 sit side by side (entities made in a row are
  // stored in a row); runs start at scattered places, so long-lived ranges
  // of ids never pile onto the same slots.
  class EntityTable {
   public:
    EntityTable() = default;
    EntityTable(EntityTable&& o) noexcept
        : slots_(std::move(o.slots_)), size_(std::exchange(o.size_, 0)), shift_(std::exchange(o.shift_, 64)) {}
    EntityTable& operator=(EntityTable&& o) noexcept {
      slots_ = std::move(o.slots_);
      size_ = std::exchange(o.size_, 0);
      shift_ = std::exchange(o.shift_, 64);
      return *this;
    }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The cell of `id`, or nullptr.
    const std::shared_ptr<detail::EntityCell>* find(EntityId id) const;
    void insert(EntityId id, std::shared_ptr<detail::EntityCell> cell);
    void reserve(size_t count);
    void erase(EntityId id);
    template <class F>
    void for_each(F&& f) {
      for (auto& s : slots_)
        if (s.cell) f(s.cell);
    }

   private:
    struct Slot {
      std::shared_ptr<detail::EntityCell> cell;  // none: free
      EntityId id() const { return cell ? cell->id : 0; }
    };
    size_t home(EntityId id) const {
      const size_t run = static_cast<size_t>(((id >> 4) * 0x9E3779B97F4A7C15ull) >> shift_);
      return (run + static_cast<size_t>(id & 15)) & (slots_.size() - 1);
    }
    void rehash(size_t capacity);
    std::vector<Slot> slots_;  // a power of two long
    size_t size_ = 0;
    unsigned shift_ = 64;  // 64 - log2(slots_.size())
  };
  struct GlobalRecord {
    bool active = true;
    std::function<void(App&)> fn;
  };

  std::unique_ptr<Platform> platform_;
  std::shared_ptr<platform::text::TextSystem> text_system_;
  ImageCache image_cache_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  EntityId next_entity_ = 1;
  WindowId next_window_ = 1;
  uint64_t next_focus_ = 1;
  EntityTable entities_;
  // Few entities have release hooks: they are kept here, by entity.
  std::unordered_map<EntityId, std::vector<detail::ReleaseHook>> release_hooks_;
  std::map<WindowId, std::unique_ptr<Window>> windows_;
  std::unordered_map<const void*, std::shared_ptr<void>> globals_;
  // A queue that lets go of its room as it is run, and grows without moving
  // what it holds: a burst (an update of every editor of a long document)
  // never holds its effects twice while growing.
  std::deque<std::function<void()>> effects_;
  int update_depth_ = 0;
  bool flushing_ = false;
  bool closing_down_ = false;
  std::unordered_set<EntityId> pending_notifies_;
  std::vector<const void*> pending_globals_;
  std::map<std::pair<EntityId, const void*>, std::vector<std::shared_ptr<Record>>> subscriptions_;
  std::unordered_map<const void*, std::vector<std::shared_ptr<Record>>> any_emitter_subscriptions_;
  std::unordered_map<EntityId, std::vector<std::shared_ptr<Record>>> observers_;
  std::unordered_map<const void*, std::vector<std::shared_ptr<GlobalRecord>>> global_observers_;
  std::vector<ActionInfo> actions_;
  std::vector<BoundKey> keymap_;
  std::vector<AppActionListener> app_action_listeners_;
  bool propagate_ = true;
  bool default_prevented_ = false;
  Dispatcher* previous_dispatcher_ = nullptr;
};

// The App plus the entity being updated.
class ContextBase {
 public:
  ContextBase(App& app, std::shared_ptr<detail::EntityCell> cell) : app_(app), cell_(std::move(cell)) {}
  App& app() const { return app_; }
  EntityId entity_id() const { return cell_->id; }
  // Re-renders the windows that drew this entity; observers run after the update.
  void notify() { app_.notify(cell_->id); }
  void defer(std::function<void(App&)> f) { app_.defer(std::move(f)); }
  void stop_propagation() { app_.stop_propagation(); }
  void propagate() { app_.propagate(); }
  void prevent_default() { app_.prevent_default(); }
  FocusHandle focus_handle() { return app_.focus_handle(); }
  template <std::size_t N>
  std::array<FocusHandle, N> focus_handles() {
    return app_.template focus_handles<N>();
  }
  BackgroundExecutor background() { return app_.background(); }
  Task<void> timer(Duration d) { return app_.timer(d); }
  template <class G>
  G& global() {
    return app_.global<G>();
  }

 protected:
  App& app_;
  std::shared_ptr<detail::EntityCell> cell_;
};

template <class T>
class Context : public ContextBase {
 public:
  using ContextBase::ContextBase;

  Entity<T> entity() const { return Entity<T>(cell_); }
  WeakEntity<T> weak_entity() const { return WeakEntity<T>(cell_); }

  // Subscribers get the event after this update, in order.
  template <class E>
  void emit(E event) {
    app_.emit_event(cell_->id, event_type_id<E>(), std::make_shared<const E>(std::move(event)));
  }
  // f(T&, const Entity<Emitter>&, const Ev&, Context<T>&)
  template <class Ev, class Emitter, class F>
  Subscription subscribe(const Entity<Emitter>& emitter, F f) {
    auto weak = weak_entity();
    App* app = &app_;
    return app_.subscribe_event(
        emitter.entity_id(), event_type_id<Ev>(),
        [weak, app, f = std::move(f)](const std::shared_ptr<detail::EntityCell>& cell, const void* ev) {
          auto self = weak.upgrade();
          if (!self) return false;
          Entity<Emitter> em(cell);
          self->update(*app, [&](T& t, Context<T>& cx) { f(t, em, *static_cast<const Ev*>(ev), cx); });
          return true;
        });
  }
  // f(T&, const Entity<Emitter>&, const Ev&, Context<T>&) for the events of
  // every entity of type Emitter (one subscription however many emit; the
  // callback tells them apart by the handle). They come after the emitter's
  // own subscribers.
  template <class Ev, class Emitter, class F>
  Subscription subscribe_all(F f) {
    auto weak = weak_entity();
    App* app = &app_;
    return app_.subscribe_event_from_any(
        event_type_id<Ev>(), [weak, app, f = std::move(f)](const std::shared_ptr<detail::EntityCell>& cell, const void* ev) {
          auto self = weak.upgrade();
          if (!self) return false;
          if (!cell->type.info() || *cell->type.info() != typeid(Emitter)) return true;
          Entity<Emitter> em(cell);
          self->update(*app, [&](T& t, Context<T>& cx) { f(t, em, *static_cast<const Ev*>(ev), cx); });
          return true;
        });
  }
  // f(T&, const Entity<E>&, Context<T>&) after each notify of `observed`.
  template <class E, class F>
  Subscription observe(const Entity<E>& observed, F f) {
    auto weak = weak_entity();
    App* app = &app_;
    return app_.observe_entity(observed.entity_id(), [weak, app, f = std::move(f)](
                                                         const std::shared_ptr<detail::EntityCell>& cell,
                                                         const void*) {
      auto self = weak.upgrade();
      if (!self) return false;
      Entity<E> em(cell);
      self->update(*app, [&](T& t, Context<T>& cx) { f(t, em, cx); });
      return true;
    });
  }
  // f(T&, Context<T>&) after each change of global G.
  template <class G, class F>
  Subscription observe_global(F f) {
    auto weak = weak_entity();
    return app_.observe_global<G>([weak, f = std::move(f)](App& app) {
      weak.update(app, [&](T& t, Context<T>& cx) { f(t, cx); });
    });
  }
  // f(WeakEntity<T>, AsyncApp) -> Task<R>; starts next turn. Keep the task
  // in the entity: dropping it cancels the flow.
  template <class F>
  auto spawn(F f) {
    auto holder = std::make_shared<F>(std::move(f));
    auto task = (*holder)(weak_entity(), app_.to_async());
    return app_.foreground().spawn(std::move(task), holder);
  }
  // f(T&, App&) when the entity is released.
  template <class F>
  void on_release(F f) {
    app_.add_release_hook(*cell_, [f = std::move(f)](void* v, App& app) { f(*static_cast<T*>(v), app); });
  }
  // A listener for element events that updates this entity if still alive:
  // f is T::method(const E&, Window&, Context<T>&) or a callable
  // (T&, const E&, Window&, Context<T>&).
  template <class F>
  auto listener(F f) {
    return [weak = weak_entity(), f = std::move(f)](const auto& event, Window& window, App& app) {
      weak.update(app, [&](T& self, Context<T>& cx) { std::invoke(f, self, event, window, cx); });
    };
  }
};

// ---- Template definitions ----

template <class T>
template <class F>
decltype(auto) Entity<T>::update(App& app, F&& f) const {
  struct Guard {
    App& a;
    detail::EntityCell* c;
    ~Guard() { a.end_update(c); }
  };
  detail::EntityCell* c = cell_.get();
  app.begin_update(c);
  Guard g{app, c};
  Context<T> cx(app, cell_);
  return std::invoke(std::forward<F>(f), *static_cast<T*>(c->value()), cx);
}

template <class T>
template <class F>
auto WeakEntity<T>::update(App& app, F&& f) const {
  using R = std::invoke_result_t<F, T&, Context<T>&>;
  using Out = std::expected<R, Gone>;
  auto e = upgrade();
  if (!e) return Out(std::unexpected(Gone{}));
  if constexpr (std::is_void_v<R>) {
    e->update(app, std::forward<F>(f));
    return Out();
  } else {
    return Out(e->update(app, std::forward<F>(f)));
  }
}

template <class T>
template <class F>
auto WeakEntity<T>::update(AsyncApp& cx, F&& f) const {
  using R = std::invoke_result_t<F, T&, Context<T>&>;
  App* app = cx.app();
  if (!app) return std::expected<R, Gone>(std::unexpected(Gone{}));
  return update(*app, std::forward<F>(f));
}

template <class F>
auto AsyncApp::update(F&& f) const -> std::expected<decltype(f(std::declval<App&>())), Gone> {
  using R = decltype(f(std::declval<App&>()));
  App* a = app();
  if (!a) return std::unexpected(Gone{});
  if constexpr (std::is_void_v<R>) {
    a->update(std::forward<F>(f));
    return {};
  } else {
    return a->update(std::forward<F>(f));
  }
}

template <class T, class F>
Entity<T> App::new_entity(F&& build) {
  auto made = std::make_shared<detail::CellWithValue<T>>();
  void* room = made->room;
  std::shared_ptr<detail::EntityCell> cell = std::move(made);
  register_cell(cell, detail::kCellKind<T>);
  Entity<T> handle(cell);
  update([&](App& app) {
    cell->busy = true;
    Context<T> cx(app, cell);
    ::new (room) T(build(cx));
    cell->busy = false;
    cell->built = true;
  });
  return handle;
}

}  // namespace platform::ui
