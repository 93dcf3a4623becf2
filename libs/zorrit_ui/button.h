// The kit's push button: built with chained options, rendered once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ui.h"
#include "zorrit_ui/theme.h"

namespace zorrit_ui::button {

using theme::ButtonSize;

enum class ButtonVariant : uint8_t { Primary = 0, Secondary = 1, Subtle = 2 };

using ClickHandler = std::function<void(platform::ui::Window&, platform::ui::App&)>;

// The colours a button draws with in its resting state.
struct ButtonColors {
  platform::ui::Hsla background, label, border, hover, pressed;
  friend bool operator==(const ButtonColors&, const ButtonColors&) = default;
};

class Button {
 public:
  Button(platform::ui::ElementId id, std::string label, theme::Theme theme);

  Button variant(ButtonVariant v) && { variant_ = v; return std::move(*this); }
  Button size(ButtonSize s) && { size_ = s; return std::move(*this); }
  Button selected(bool s) && { selected_ = s; return std::move(*this); }
  Button disabled(bool d) && { disabled_ = d; return std::move(*this); }
  Button tooltip(std::string text) && {
    tooltip_ = std::make_shared<const std::string>(std::move(text));
    return std::move(*this);
  }
  Button on_click(ClickHandler f) && { on_click_ = std::move(f); return std::move(*this); }
  // Makes the handle a tab stop with index 0 and tracks it.
  Button track_focus(const platform::ui::FocusHandle& handle) && {
    focus_ = handle.tab_index(0).tab_stop(true);
    return std::move(*this);
  }

  bool filled() const;
  ButtonColors colors() const;
  float label_weight() const;

  // Consumes the button into its element tree.
  platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

 private:
  platform::ui::ElementId id_;
  std::shared_ptr<const std::string> label_;
  theme::Theme theme_;
  ButtonVariant variant_ = ButtonVariant::Secondary;
  ButtonSize size_ = ButtonSize::Medium;
  bool selected_ = false;
  bool disabled_ = false;
  std::shared_ptr<const std::string> tooltip_;
  std::optional<platform::ui::FocusHandle> focus_;
  ClickHandler on_click_;
};

}  // namespace zorrit_ui::button
