// Entities: state owned by the App, reached through ref-counted handles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace platform::ui {

class App;
class Window;
class AnyElement;
template <class T>
class Context;

using EntityId = uint64_t;

// Returned when the entity (or window) an async flow refers to is gone.
struct Gone {
  friend bool operator==(const Gone&, const Gone&) = default;
};

namespace detail {

// What runs when an entity is released (the App keeps the few there are).
using ReleaseHook = std::function<void(void*, App&)>;

// The type of an entity's value, how the value is destroyed and where it
// lies in its cell: one record per type, which every cell of the type
// points to.
struct CellKind {
  const std::type_info* type;
  void (*destroy)(void*);
  std::size_t room;  // from the start of the cell
};

// A cell's kind, compared with a type's `&typeid(T)`.
struct CellType {
  const CellKind* kind = nullptr;
  const std::type_info* info() const { return kind ? kind->type : nullptr; }
  friend bool operator==(const CellType& t, const std::type_info* info) { return t.info() == info; }
};

struct EntityCell {
  EntityId id = 0;
  uint32_t strong = 0;
  bool busy : 1 = false;
  bool released : 1 = false;
  // The value is built and not yet destroyed.
  bool built : 1 = false;
  // The App holds hooks to run when the entity is released.
  bool has_release_hooks : 1 = false;
  App* app = nullptr;
  CellType type;

  // The value while it is built, else null.
  void* value() const {
    return built ? const_cast<char*>(reinterpret_cast<const char*>(this)) + type.kind->room : nullptr;
  }
};

// A cell with room for its value, so that an entity is one allocation. The
// value is built in place and destroyed on release; the room goes with the
// cell.
template <class T>
struct CellWithValue : EntityCell {
  CellWithValue() {}  // the room is left unset for the value's constructor
  alignas(T) unsigned char room[sizeof(T)];
};

// The cell is a plain base at the start of CellWithValue (the value's place
// is found from the kind's offset).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
template <class T>
inline constexpr CellKind kCellKind{&typeid(T), [](void* v) { static_cast<T*>(v)->~T(); },
                                    offsetof(CellWithValue<T>, room)};
#pragma GCC diagnostic pop

void entity_strong_zero(EntityCell* cell);
[[noreturn]] void entity_abort(const EntityCell* cell, const char* what);

}  // namespace detail

// A strong handle of any type.
class AnyEntity {
 public:
  AnyEntity() = default;
  explicit AnyEntity(std::shared_ptr<detail::EntityCell> cell) : cell_(std::move(cell)) {
    if (cell_) ++cell_->strong;
  }
  AnyEntity(const AnyEntity& o) : AnyEntity(o.cell_) {}
  AnyEntity(AnyEntity&& o) noexcept : cell_(std::move(o.cell_)) {}
  AnyEntity& operator=(AnyEntity o) noexcept {
    std::swap(cell_, o.cell_);
    return *this;
  }
  ~AnyEntity() { reset(); }
  void reset() {
    if (auto c = std::move(cell_)) {
      if (--c->strong == 0) detail::entity_strong_zero(c.get());
    }
  }

  EntityId entity_id() const { return cell_ ? cell_->id : 0; }
  explicit operator bool() const { return cell_ != nullptr; }
  friend bool operator==(const AnyEntity& a, const AnyEntity& b) { return a.entity_id() == b.entity_id(); }
  const std::shared_ptr<detail::EntityCell>& cell() const { return cell_; }
  // A handle only: a long list of handles moves as bytes when one comes or goes.
  using moves_as_bytes = void;

 protected:
  std::shared_ptr<detail::EntityCell> cell_;
};

template <class T>
class WeakEntity;

template <class T>
class Entity : public AnyEntity {
 public:
  Entity() = default;
  explicit Entity(std::shared_ptr<detail::EntityCell> cell) : AnyEntity(std::move(cell)) {}

  // Reads the state; aborts while the entity is being updated.
  const T& read(const App&) const {
    if (cell_->busy) detail::entity_abort(cell_.get(), "read while it is being updated");
    if (cell_->released || !cell_->built) detail::entity_abort(cell_.get(), "read after release");
    return *static_cast<const T*>(cell_->value());
  }
  // Runs f(T&, Context<T>&) (or a member function taking Context<T>&);
  // effects flush when the outermost update returns.
  template <class F>
  decltype(auto) update(App& app, F&& f) const;
  WeakEntity<T> downgrade() const { return WeakEntity<T>(cell_); }
};

class AsyncApp;

template <class T>
class WeakEntity {
 public:
  WeakEntity() = default;
  explicit WeakEntity(std::weak_ptr<detail::EntityCell> cell) : cell_(std::move(cell)) {}

  std::optional<Entity<T>> upgrade() const {
    auto c = cell_.lock();
    if (!c || c->released || !c->app) return std::nullopt;
    return Entity<T>(c);
  }
  EntityId entity_id() const {
    auto c = cell_.lock();
    return c ? c->id : 0;
  }
  bool is_alive() const {
    auto c = cell_.lock();
    return c && !c->released && c->app;
  }
  // Updates when alive: f(T&, Context<T>&).
  template <class F>
  auto update(App& app, F&& f) const;
  template <class F>
  auto update(AsyncApp& cx, F&& f) const;
  template <class F>
  auto read_with(const App& app, F&& f) const -> std::expected<decltype(f(std::declval<const T&>())), Gone> {
    auto e = upgrade();
    if (!e) return std::unexpected(Gone{});
    if constexpr (std::is_void_v<decltype(f(std::declval<const T&>()))>) {
      f(e->read(app));
      return {};
    } else {
      return f(e->read(app));
    }
  }

 private:
  std::weak_ptr<detail::EntityCell> cell_;
};

// Ends a subscription or observation when dropped (unless detached).
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& o) noexcept : cancel_(std::exchange(o.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      reset();
      cancel_ = std::exchange(o.cancel_, nullptr);
    }
    return *this;
  }
  ~Subscription() { reset(); }
  void detach() { cancel_ = nullptr; }
  explicit operator bool() const { return static_cast<bool>(cancel_); }
  void reset() {
    if (auto c = std::exchange(cancel_, nullptr)) c();
  }

 private:
  std::function<void()> cancel_;
};

}  // namespace platform::ui
