// The kit's progress bar: a track with a fill or a sweeping segment.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ui.h"
#include "zorrit_ui/theme.h"

namespace zorrit_ui::progress {

enum class ProgressState : uint8_t { Normal = 0, Paused = 1, Error = 2 };

// The filled part as fractions of the track width.
struct Segment {
  float start = 0, end = 0;
};

class ProgressBar {
 public:
  ProgressBar(platform::ui::ElementId id, theme::Theme theme);

  // Clamped to 0..1; NaN stores 0.
  ProgressBar value(float v) &&;
  ProgressBar label(std::string text) && {
    label_ = std::make_shared<const std::string>(std::move(text));
    return std::move(*this);
  }
  ProgressBar height(float h) && { height_ = h; return std::move(*this); }
  ProgressBar unavailable(bool u) && { unavailable_ = u; return std::move(*this); }
  ProgressBar animated(bool a) && { animated_ = a; return std::move(*this); }
  ProgressBar show_value(bool s) && { show_value_ = s; return std::move(*this); }
  ProgressBar state(ProgressState s) && { state_ = s; return std::move(*this); }

  std::optional<float> stored_value() const { return value_; }
  bool busy() const;
  bool animating() const;
  std::string status_text() const;
  std::string value_text() const;
  platform::ui::Hsla fill_color() const;
  // The reported percentage (two decimals; below 1 never above 99.99).
  std::optional<float> reported_value() const;
  // The segment for the seconds since the sweep started (none: standing still).
  Segment segment(std::optional<double> seconds) const;

  platform::ui::AnyElement render(platform::ui::Window& window, platform::ui::App& app) &&;

 private:
  platform::ui::ElementId id_;
  theme::Theme theme_;
  std::shared_ptr<const std::string> label_;
  std::optional<float> value_;
  float height_;
  bool unavailable_ = false;
  bool animated_ = true;
  bool show_value_ = false;
  ProgressState state_ = ProgressState::Normal;
};

}  // namespace zorrit_ui::progress
