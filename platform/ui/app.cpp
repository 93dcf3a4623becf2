#include "platform/ui/app.h"

#include <cxxabi.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>

#include "platform/os/memory.h"
#include "platform/os/open.h"
#include "platform/text/text_system.h"
#include "platform/ui/detached.h"
#include "platform/ui/window.h"

namespace platform::ui {

Platform::~Platform() = default;

namespace detail {

static std::string type_name(const std::type_info* t) {
  if (!t) return "?";
  int status = 0;
  char* s = abi::__cxa_demangle(t->name(), nullptr, nullptr, &status);
  std::string out = status == 0 && s ? s : t->name();
  std::free(s);
  return out;
}

void entity_strong_zero(EntityCell* cell) {
  if (cell->app && !cell->released) cell->app->release_cell(cell);
}

void entity_abort(const EntityCell* cell, const char* what) {
  std::fprintf(stderr, "entity %s (id %llu) %s\n", type_name(cell->type.info()).c_str(),
               static_cast<unsigned long long>(cell->id), what);
  std::abort();
}

}  // namespace detail

BackgroundExecutor AsyncApp::background() const {
  App* a = app();
  return BackgroundExecutor(a ? &a->platform().dispatcher() : detail::current_dispatcher());
}

Task<void> AsyncApp::timer(Duration delay) const {
  App* a = app();
  if (!a) return Task<void>();
  return a->timer(delay);
}

App::App(std::unique_ptr<Platform> platform) : platform_(std::move(platform)) {
  previous_dispatcher_ = detail::current_dispatcher();
  detail::set_current_dispatcher(&platform_->dispatcher());
}

App::~App() {
  closing_down_ = true;
  alive_.reset();
  // Detached flows still waiting (on a timer, a dialog, a job) end here: their
  // frames hold entities and windows of this App.
  detail::drop_detached(platform_->dispatcher());
  for (auto& [id, w] : windows_) w->close_now();
  windows_.clear();
  // Release every entity; values may hold handles of others.
  while (!entities_.empty()) {
    EntityTable cells = std::move(entities_);
    cells.for_each([](std::shared_ptr<detail::EntityCell>& cell) {
      cell->released = true;
      if (void* v = cell->value()) {
        cell->built = false;
        cell->type.kind->destroy(v);
      }
      cell->app = nullptr;
    });
  }
  // And the ones that closing windows and releasing entities detached.
  detail::drop_detached(platform_->dispatcher());
  release_hooks_.clear();
  subscriptions_.clear();
  any_emitter_subscriptions_.clear();
  text_system_.reset();
  observers_.clear();
  global_observers_.clear();
  globals_.clear();
  detail::set_current_dispatcher(previous_dispatcher_);
}

// ---- Entity table ----

const std::shared_ptr<detail::EntityCell>* App::EntityTable::find(EntityId id) const {
  if (slots_.empty() || id == 0) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t i = home(id);; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (!s.cell) return nullptr;
    if (s.cell->id == id) return &s.cell;
  }
}

void App::EntityTable::reserve(size_t count) {
  if (count * 4 <= slots_.size() * 3) return;
  rehash(std::bit_ceil(std::max<size_t>((count * 4 + 2) / 3, 64)));
}

void App::EntityTable::rehash(size_t capacity) {
  std::vector<Slot> old = std::move(slots_);
  slots_ = std::vector<Slot>(capacity);
  shift_ = 64u - static_cast<unsigned>(std::countr_zero(capacity));
  const size_t mask = capacity - 1;
  for (Slot& s : old) {
    if (!s.cell) continue;
    size_t i = home(s.id());
    while (slots_[i].cell) i = (i + 1) & mask;
    slots_[i] = std::move(s);
  }
}

void App::EntityTable::insert(EntityId id, std::shared_ptr<detail::EntityCell> cell) {
  // At most three quarters full, so probes stay short.
  if ((size_ + 1) * 4 > slots_.size() * 3) rehash(slots_.empty() ? 64 : slots_.size() * 2);
  const size_t mask = slots_.size() - 1;
  size_t i = home(id);
  while (slots_[i].cell && slots_[i].cell->id != id) i = (i + 1) & mask;
  if (!slots_[i].cell) ++size_;
  slots_[i].cell = std::move(cell);
}

void App::EntityTable::erase(EntityId id) {
  if (slots_.empty() || id == 0) return;
  const size_t mask = slots_.size() - 1;
  size_t i = home(id);
  while (slots_[i].id() != id) {
    if (!slots_[i].cell) return;
    i = (i + 1) & mask;
  }
  // Backward shift: the entries after the hole that may move into it do, so
  // no probe sequence is broken and no tombstones are left.
  size_t hole = i;
  for (size_t j = (hole + 1) & mask; slots_[j].cell; j = (j + 1) & mask) {
    const size_t h = home(slots_[j].cell->id);
    // j's entry may fill the hole when its home is not in (hole, j].
    const bool between = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
    if (between) continue;
    slots_[hole] = std::move(slots_[j]);
    hole = j;
  }
  slots_[hole].cell.reset();
  --size_;
}

void App::register_cell(const std::shared_ptr<detail::EntityCell>& cell, const detail::CellKind& kind) {
  cell->id = next_entity_++;
  cell->app = this;
  cell->type.kind = &kind;
  entities_.insert(cell->id, cell);
}

void App::begin_update(detail::EntityCell* cell) {
  if (cell) {
    if (cell->busy) detail::entity_abort(cell, "updated while it is already being updated");
    if (cell->released || !cell->built) detail::entity_abort(cell, "updated after release");
    cell->busy = true;
  }
  ++update_depth_;
}

void App::end_update(detail::EntityCell* cell) {
  if (cell) cell->busy = false;
  if (--update_depth_ == 0 && !flushing_) flush_effects();
}

void App::queue_effect(std::function<void()> effect) {
  effects_.push_back(std::move(effect));
  if (update_depth_ == 0 && !flushing_ && !closing_down_) flush_effects();
}

void App::flush_effects() {
  flushing_ = true;
  ++update_depth_;
  size_t ran = 0;
  while (!effects_.empty()) {
    auto effect = std::move(effects_.front());
    effects_.pop_front();
    ++ran;
    effect();
  }
  // A flush that ran very many effects (an update of every editor of a long
  // document) hands their room back rather than keeping it for the next one.
  constexpr size_t kKeptRoom = 4096;
  bool burst = ran > kKeptRoom;
  if (burst) std::deque<std::function<void()>>().swap(effects_);
  // The pending notifications likewise: clearing wipes every bucket, even
  // of an empty set, so a set grown by a burst (a document opening notifies
  // each of its blocks) gives its buckets back, and an empty one is left
  // alone, or every later flush would wipe them all again.
  if (pending_notifies_.bucket_count() > kKeptRoom) {
    std::unordered_set<EntityId>().swap(pending_notifies_);
    burst = true;
  } else if (!pending_notifies_.empty()) {
    pending_notifies_.clear();
  }
  pending_globals_.clear();
  // What the burst took is free again but lies among what is kept, where the
  // allocator holds on to it: it is handed back to the system, off this
  // thread, rather than staying resident until the window is next quiet.
  if (burst && !closing_down_) background().spawn([] { platform::os::give_back_free_memory(); }).detach();
  --update_depth_;
  flushing_ = false;
}

void App::defer(std::function<void(App&)> f) {
  queue_effect([this, f = std::move(f)] { f(*this); });
}

void App::notify(EntityId id) {
  // Told at once, also for a notify already queued: a window that drew the
  // entity's view anew while the first one was queued must still see this one.
  bool watched = observers_.contains(id);
  for (auto& [wid, w] : windows_) {
    w->note_notify(id);
    watched = watched || w->holds_view(id);
  }
  // Nothing holds a view of it and nothing observes it: the notify's effects
  // would find nobody to tell. A burst of them (every block editor of a long
  // document on a view switch) then queues nothing.
  if (!watched) return;
  if (!pending_notifies_.insert(id).second) return;
  queue_effect([this, id] {
    pending_notifies_.erase(id);
    for (auto& [wid, w] : windows_) w->invalidate_for(id);
    auto it = observers_.find(id);
    const auto* found = entities_.find(id);
    if (it == observers_.end() || !found) return;
    auto cell = *found;
    auto records = it->second;
    for (auto& r : records) {
      if (r->active && !r->cb(cell, nullptr)) r->active = false;
    }
    auto& live = observers_[id];
    std::erase_if(live, [](auto& r) { return !r->active; });
  });
}

void App::emit_event(EntityId emitter, const void* type, std::shared_ptr<const void> event) {
  queue_effect([this, emitter, type, event = std::move(event)] {
    const auto* found = entities_.find(emitter);
    if (!found) return;
    auto cell = *found;
    if (auto it = subscriptions_.find({emitter, type}); it != subscriptions_.end()) {
      auto records = it->second;
      for (auto& r : records) {
        if (r->active && !r->cb(cell, event.get())) r->active = false;
      }
      auto& live = subscriptions_[{emitter, type}];
      std::erase_if(live, [](auto& r) { return !r->active; });
    }
    if (auto it = any_emitter_subscriptions_.find(type); it != any_emitter_subscriptions_.end()) {
      auto records = it->second;
      for (auto& r : records) {
        if (r->active && !r->cb(cell, event.get())) r->active = false;
      }
      std::erase_if(any_emitter_subscriptions_[type], [](auto& r) { return !r->active; });
    }
  });
}

Subscription App::subscribe_event(EntityId emitter, const void* type, EventCallback cb) {
  auto r = std::make_shared<Record>(Record{true, std::move(cb)});
  subscriptions_[{emitter, type}].push_back(r);
  return Subscription([weak = std::weak_ptr<Record>(r)] {
    if (auto rec = weak.lock()) rec->active = false;
  });
}

Subscription App::subscribe_event_from_any(const void* type, EventCallback cb) {
  auto r = std::make_shared<Record>(Record{true, std::move(cb)});
  any_emitter_subscriptions_[type].push_back(r);
  return Subscription([weak = std::weak_ptr<Record>(r)] {
    if (auto rec = weak.lock()) rec->active = false;
  });
}

Subscription App::observe_entity(EntityId observed, EventCallback cb) {
  auto r = std::make_shared<Record>(Record{true, std::move(cb)});
  observers_[observed].push_back(r);
  return Subscription([weak = std::weak_ptr<Record>(r)] {
    if (auto rec = weak.lock()) rec->active = false;
  });
}

Subscription App::observe_global_type(const void* type, std::function<void(App&)> f) {
  auto r = std::make_shared<GlobalRecord>(GlobalRecord{true, std::move(f)});
  global_observers_[type].push_back(r);
  return Subscription([weak = std::weak_ptr<GlobalRecord>(r)] {
    if (auto rec = weak.lock()) rec->active = false;
  });
}

void App::notify_global(const void* type) {
  if (std::find(pending_globals_.begin(), pending_globals_.end(), type) != pending_globals_.end()) return;
  pending_globals_.push_back(type);
  queue_effect([this, type] {
    std::erase(pending_globals_, type);
    for (auto& [wid, w] : windows_) w->invalidate_views();
    auto it = global_observers_.find(type);
    if (it == global_observers_.end()) return;
    auto records = it->second;
    for (auto& r : records)
      if (r->active) r->fn(*this);
    std::erase_if(global_observers_[type], [](auto& r) { return !r->active; });
  });
}

void App::release_cell(detail::EntityCell* raw) {
  if (closing_down_) return;
  EntityId id = raw->id;
  queue_effect([this, id] {
    const auto* found = entities_.find(id);
    if (!found) return;
    auto cell = *found;
    if (cell->strong != 0 || cell->released) return;
    cell->released = true;
    entities_.erase(id);
    if (cell->has_release_hooks) {
      cell->has_release_hooks = false;
      if (auto hooks = release_hooks_.extract(id))
        for (auto& f : hooks.mapped()) f(cell->value(), *this);
      release_hooks_.erase(id);  // hooks added while these ran are dropped
    }
    // The subscriptions are ordered by emitter: this entity's are one run.
    auto first = subscriptions_.lower_bound({id, nullptr});
    auto last = first;
    while (last != subscriptions_.end() && last->first.first == id) ++last;
    subscriptions_.erase(first, last);
    observers_.erase(id);
    if (void* v = cell->value()) {
      cell->built = false;
      cell->type.kind->destroy(v);
    }
  });
}

void App::add_release_hook(detail::EntityCell& cell, detail::ReleaseHook hook) {
  release_hooks_[cell.id].push_back(std::move(hook));
  cell.has_release_hooks = true;
}

// ---- Actions and keys ----

void App::register_action_info(ActionInfo info) {
  for (auto& a : actions_)
    if (a.name == info.name) {
      a = info;
      return;
    }
  actions_.push_back(info);
}

std::expected<Action, std::string> App::build_action(std::string_view name,
                                                     std::optional<std::string_view> json) const {
  for (auto& a : actions_)
    if (a.name == name) return a.build(json);
  return std::unexpected("unknown action \"" + std::string(name) + "\"");
}

std::vector<std::string_view> App::action_names() const {
  std::vector<std::string_view> out;
  for (auto& a : actions_) out.push_back(a.name);
  std::sort(out.begin(), out.end());
  return out;
}

std::expected<void, std::string> App::bind_keys(const std::vector<KeyBinding>& bindings) {
  std::vector<BoundKey> parsed;
  for (auto& b : bindings) {
    auto k = Keystroke::parse(b.keystroke);
    if (!k) return std::unexpected(k.error());
    if (!b.action.valid()) return std::unexpected("binding \"" + b.keystroke + "\" has no action");
    parsed.push_back({std::move(*k), b.action, b.context});
  }
  keymap_.insert(keymap_.end(), parsed.begin(), parsed.end());
  for (auto& [id, w] : windows_) w->invalidate_views();
  return {};
}

void App::clear_key_bindings() {
  keymap_.clear();
  for (auto& [id, w] : windows_) w->invalidate_views();
}

std::optional<Keystroke> App::keystroke_for_action(const Action& action) const {
  for (auto it = keymap_.rbegin(); it != keymap_.rend(); ++it)
    if (it->action.type() == action.type()) return it->keystroke;
  return std::nullopt;
}

FocusHandle App::focus_handle() { return FocusHandle(focus_id()); }

// ---- Windows ----

Window& App::create_window(const WindowOptions& options) {
  WindowId id = next_window_++;
  auto native = platform_->open_window(id, options);
  auto w = std::make_unique<Window>(*this, id, std::move(native), options);
  Window& ref = *w;
  windows_[id] = std::move(w);
  return ref;
}

Window* App::window(WindowId id) {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<WindowId> App::window_ids() const {
  std::vector<WindowId> out;
  for (auto& [id, w] : windows_) out.push_back(id);
  return out;
}

bool App::request_close(WindowId id) {
  Window* w = window(id);
  if (!w || w->closed()) return false;
  bool allowed = update([&](App&) { return w->should_close(); });
  if (!allowed) return false;
  close_window_now(id);
  return true;
}

void App::close_window_now(WindowId id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  auto w = std::move(it->second);
  windows_.erase(it);
  update([&](App&) { w->close_now(); });
  platform_->dialogs().cancel_for_window(id);
}

void App::draw_window(WindowId id) {
  Window* w = window(id);
  if (!w || w->closed()) return;
  update([&](App&) { w->draw(); });
  image_cache_.end_frame();
}

void App::draw_dirty_windows() {
  for (WindowId id : window_ids()) {
    Window* w = window(id);
    if (w && w->is_dirty()) draw_window(id);
  }
}

bool App::has_dirty_windows() const {
  for (auto& [id, w] : windows_)
    if (w->is_dirty()) return true;
  return false;
}

// ---- Services ----

platform::text::TextSystem& App::text_system() {
  if (!text_system_) text_system_ = platform_->text_system();
  return *text_system_;
}

namespace {

using RasterResult = std::expected<std::shared_ptr<const Bitmap>, std::string>;

Task<RasterResult> make_raster(BackgroundExecutor background, std::shared_ptr<ImageLoader> loader, ImageSource source,
                               Size device_size, std::shared_ptr<std::atomic<bool>> superseded) {
  return background.spawn([loader = std::move(loader), source = std::move(source), device_size,
                           superseded = std::move(superseded)]() -> RasterResult {
    if (superseded->load()) return std::unexpected("superseded");
    return loader->load(source, device_size);
  });
}

// Stores a finished raster and redraws the windows. (Arguments by value: a
// coroutine keeps its own copies.)
Task<void> store_raster(AsyncApp cx, std::string key, Task<RasterResult> job) {
  RasterResult result = co_await std::move(job);
  App* app = cx.app();
  if (!app) co_return;
  if (!app->image_cache().find(key)) co_return;  // superseded or dropped
  app->image_cache().finish(key, std::move(result));
  // What an image shows while loading or after failing is laid out.
  for (WindowId id : app->window_ids())
    if (Window* w = app->window(id)) w->invalidate_view_layouts();
}

}  // namespace

const ImageState* App::image(const ImageSource& source, Size device_size) {
  auto loader = platform_->image_loader();
  if (!loader) return nullptr;
  std::string key = ImageCache::key(source, device_size);
  if (ImageState* st = image_cache_.find(key)) {
    st->last_used = image_cache_.frame();
    return st;
  }
  ImageState& st = image_cache_.insert(key, source);
  foreground()
      .spawn(store_raster(to_async(), key, make_raster(background(), loader, source, device_size, st.superseded)))
      .detach();
  return &st;
}

const ImageState* App::peek_image(const ImageSource& source) { return image_cache_.latest_for(source); }

const ImageState* App::stale_image(const ImageSource& source) {
  ImageState* st = image_cache_.ready_for(source);
  if (st) st->last_used = image_cache_.frame();
  return st;
}

namespace {

std::string_view trim_space(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// The windows with a link dialog open over them.
struct LinkDialogs {
  std::shared_ptr<std::unordered_set<WindowId>> windows = std::make_shared<std::unordered_set<WindowId>>();
};

// Asks over `window` whether to open the target, or says that it was
// blocked (`uri` absent); one dialog per window at a time.
Task<void> ask_about_link(AsyncApp cx, std::shared_ptr<std::unordered_set<WindowId>> asking, WindowId window,
                          std::string target, std::optional<std::string> uri) {
  App* app = cx.app();
  if (!app) co_return;
  MessageOptions options;
  options.level = MessageLevel::Warning;
  if (uri) {
    options.title = "Open this link?";
    options.text = target +
                   "\n\nThis link opens a program or a file outside your documents. Open it only if you trust where "
                   "it came from.";
    options.buttons = {"Open", "Cancel"};
  } else {
    options.title = "Link blocked";
    options.text = target + "\n\nThis link was blocked: links that run a script or carry their own content are "
                            "never opened.";
    options.buttons = {"OK"};
  }
  std::optional<size_t> pressed = co_await app->dialogs().message(window, std::move(options));
  asking->erase(window);
  app = cx.app();
  if (app && uri && pressed == size_t{0}) app->platform().open_uri(*uri);
}

}  // namespace

void App::open_uri(std::string_view target, std::optional<WindowId> window) {
  target = trim_space(target);
  const platform::os::OpenDecision decision = platform::os::classify_open_target(target);
  std::optional<std::string> uri;
  if (decision != platform::os::OpenDecision::Refuse) {
    uri = uri_for_open_target(target, platform_->current_folder());
    if (!uri) return;
    if (decision == platform::os::OpenDecision::Open) {
      platform_->open_uri(*uri);
      return;
    }
  }
  if (!window && !windows_.empty()) window = windows_.begin()->first;
  const WindowId over = window.value_or(0);
  if (!try_global<LinkDialogs>()) set_global(LinkDialogs{});
  std::shared_ptr<std::unordered_set<WindowId>> asking = global<LinkDialogs>().windows;
  if (!asking->insert(over).second) return;  // a dialog is already open over that window
  foreground().spawn(ask_about_link(to_async(), std::move(asking), over, std::string(target), std::move(uri))).detach();
}

}  // namespace platform::ui
