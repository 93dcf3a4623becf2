#pragma once

// Internal to platform/text: what every text system shares (splitting into hard
// lines, clipping runs, the shaping cache, wrapping); a backend only shapes one
// hard line.

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/text/line_layout.h"

namespace platform::text::detail {

inline constexpr size_t kMaxShapedBytes = size_t{1} << 28;

class ShapingSystem : public TextSystem {
public:
  std::expected<std::vector<Line>, TextError> shape(std::string_view text, float font_size,
                                                    std::span<const TextRun> runs,
                                                    std::optional<float> wrap_width) final;
  void end_frame() final;

protected:
  // Shapes one hard line; `runs` cover it exactly (an empty line gets one empty run).
  virtual std::expected<std::shared_ptr<LineLayout>, TextError> shape_line(std::string_view line, float font_size,
                                                                           std::vector<TextRun> runs) = 0;

private:
  struct Entry {
    std::string text;
    float font_size;
    std::optional<float> wrap;
    std::vector<TextRun> runs;
    std::vector<Line> lines;
  };
  using Map = std::unordered_multimap<size_t, std::shared_ptr<const Entry>>;
  // A text shaped once per content and style: every width rewraps it.
  struct Shaped {
    std::string text;
    float font_size;
    std::vector<TextRun> runs;
    std::vector<std::shared_ptr<const LineLayout>> lines;
  };
  using ShapedMap = std::unordered_multimap<size_t, std::shared_ptr<const Shaped>>;
  std::expected<std::shared_ptr<const Shaped>, TextError> shaped(std::string_view text, float font_size,
                                                                 std::span<const TextRun> runs);
  std::mutex mutex_;
  Map current_, previous_;
  ShapedMap shaped_current_, shaped_previous_;
};

}  // namespace platform::text::detail
