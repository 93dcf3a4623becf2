// Actions: values named "namespace::Name" that key bindings and menus send
// along the focus path.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/ui/input.h"

namespace platform::ui {

// Declares an action without data: NUV_ACTION(editor, Undo) defines
// struct Undo named "editor::Undo".
#define NUV_ACTION(ns, Name)                                         \
  struct Name {                                                      \
    static constexpr std::string_view kName = #ns "::" #Name;        \
    friend bool operator==(const Name&, const Name&) = default;      \
  }

using ActionTypeId = const void*;

template <class A>
ActionTypeId action_type_id() {
  static const char tag = 0;
  return &tag;
}

// Actions with data may define
//   static std::expected<A, std::string> from_json(std::string_view json);
// to be built from a key map entry's data.
template <class A>
concept ActionWithData = requires(std::string_view json) {
  { A::from_json(json) } -> std::same_as<std::expected<A, std::string>>;
};

// A type-erased action value.
class Action {
 public:
  Action() = default;
  template <class A>
    requires requires { A::kName; }
  Action(A a)  // NOLINT: implicit on purpose
      : data_(std::make_shared<const A>(std::move(a))), type_(action_type_id<A>()), name_(A::kName) {}

  std::string_view name() const { return name_; }
  ActionTypeId type() const { return type_; }
  bool valid() const { return type_ != nullptr; }
  template <class A>
  const A* as() const {
    return type_ == action_type_id<A>() ? static_cast<const A*>(data_.get()) : nullptr;
  }
  template <class A>
  bool is() const {
    return type_ == action_type_id<A>();
  }

 private:
  std::shared_ptr<const void> data_;
  ActionTypeId type_ = nullptr;
  std::string_view name_;
};

// A binding as written: keystroke text, action, optional key context.
struct KeyBinding {
  std::string keystroke;
  Action action;
  std::optional<std::string> context;
  KeyBinding(std::string keystroke, Action action, std::optional<std::string> context = std::nullopt)
      : keystroke(std::move(keystroke)), action(std::move(action)), context(std::move(context)) {}
};

struct BoundKey {
  Keystroke keystroke;
  Action action;
  std::optional<std::string> context;
};

// Builds actions by name; filled by App::register_action.
struct ActionInfo {
  std::string_view name;
  ActionTypeId type = nullptr;
  std::expected<Action, std::string> (*build)(std::optional<std::string_view> json) = nullptr;
};

template <class A>
ActionInfo make_action_info() {
  ActionInfo info;
  info.name = A::kName;
  info.type = action_type_id<A>();
  info.build = [](std::optional<std::string_view> json) -> std::expected<Action, std::string> {
    if constexpr (ActionWithData<A>) {
      auto a = A::from_json(json.value_or("{}"));
      if (!a) return std::unexpected(a.error());
      return Action(std::move(*a));
    } else {
      if (json && *json != "null" && *json != "{}")
        return std::unexpected("action \"" + std::string(A::kName) + "\" takes no data");
      if constexpr (std::is_default_constructible_v<A>) return Action(A{});
      else return std::unexpected("action \"" + std::string(A::kName) + "\" needs data");
    }
  };
  return info;
}

// The binding that wins for `pressed` on a focus path whose nodes carry the
// given key contexts (root first): the one whose context is deepest on the
// path (a binding without context counts as the root); later wins ties.
const BoundKey* match_binding(const std::vector<BoundKey>& keymap, const Keystroke& pressed,
                              const std::vector<const std::vector<std::string>*>& context_path);

}  // namespace platform::ui
