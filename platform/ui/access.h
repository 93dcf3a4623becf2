// Accessibility vocabulary shared by the window and the backends: typed
// roles, the text selection of a node, and the events a frame raises for
// assistive technology.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::ui {

// What a node is to assistive technology.
class AccessRole {
 public:
  enum Kind : uint8_t {
    Generic,  // a node without a more specific role
    Window,
    Dialog,
    Group,
    Toolbar,
    Label,
    Button,
    CheckBox,
    TextInput,
    Link,
    Image,
    Canvas,
    ProgressIndicator,
    Tooltip,
    Menu,
    MenuItem,
    Separator,
    List,
    ListItem,
    ScrollArea,
  };

  constexpr AccessRole(Kind kind = Generic) : kind_(kind) {}  // NOLINT: implicit on purpose
  // The role with this name ("button", "text input", "menu item"...);
  // names no role has stand for Generic.
  constexpr AccessRole(std::string_view name) : kind_(Generic) {  // NOLINT: implicit on purpose
    for (const Named& r : kNames)
      if (r.name == name) {
        kind_ = r.kind;
        return;
      }
  }
  constexpr AccessRole(const char* name) : AccessRole(std::string_view(name)) {}  // NOLINT
  AccessRole(const std::string& name) : AccessRole(std::string_view(name)) {}    // NOLINT

  constexpr Kind kind() const { return kind_; }
  constexpr std::string_view name() const {
    for (const Named& r : kNames)
      if (r.kind == kind_) return r.name;
    return "generic";
  }
  friend constexpr bool operator==(AccessRole a, AccessRole b) { return a.kind_ == b.kind_; }

 private:
  struct Named {
    std::string_view name;
    Kind kind;
  };
  // Each role's name first; then other spellings views use.
  static constexpr Named kNames[] = {
      {"generic", Generic},     {"window", Window},         {"dialog", Dialog},
      {"group", Group},         {"toolbar", Toolbar},       {"label", Label},
      {"button", Button},       {"check box", CheckBox},    {"text input", TextInput},
      {"link", Link},           {"image", Image},           {"canvas", Canvas},
      {"progress indicator", ProgressIndicator},            {"tooltip", Tooltip},
      {"menu", Menu},           {"menu item", MenuItem},    {"separator", Separator},
      {"list", List},           {"list item", ListItem},    {"scroll area", ScrollArea},
      {"submenu", Menu},        {"checkbox", CheckBox},
  };
  Kind kind_;
};

// A text selection in UTF-16 units of a node's value: `anchor` stays, `focus`
// is the caret (anchor == focus: a caret without a selection).
struct AccessTextSelection {
  size_t anchor = 0, focus = 0;
  size_t start() const { return anchor < focus ? anchor : focus; }
  size_t end() const { return anchor < focus ? focus : anchor; }
  friend bool operator==(const AccessTextSelection&, const AccessTextSelection&) = default;
};

using AccessNodeId = uint64_t;

// What changed between two frames, for assistive technology.
enum class AccessEventKind : uint8_t {
  Focus,             // `node` now has the focus
  ValueChanged,      // `node`'s value changed (`old_value`: the text before)
  NameChanged,
  StateChanged,      // disabled, busy, read-only, toggled or expanded changed
  CaretMoved,        // the caret of `node` moved (`caret`)
  SelectionChanged,  // the selected text of `node` changed
};

struct AccessEvent {
  AccessEventKind kind = AccessEventKind::Focus;
  AccessNodeId node = 0;
  std::optional<std::string> old_value;  // ValueChanged of a text value
  size_t caret = 0;                      // CaretMoved
  friend bool operator==(const AccessEvent&, const AccessEvent&) = default;
};

}  // namespace platform::ui
