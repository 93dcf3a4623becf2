#pragma once

// Internal to platform/text: what every text system shares (splitting into hard
// lines, clipping runs, the shaping cache, scaling, wrapping); a backend only
// shapes one hard line, at no particular size. The cache keeps a text's
// shaping per text and fonts, so that a block measured on the page and shown
// on screen at another size, in other colours, is shaped once.

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/text/line_layout.h"

namespace platform::text::detail {

inline constexpr size_t kMaxShapedBytes = size_t{1} << 28;

// The bytes of shaped and wrapped text one generation of the cache holds
// before a newer generation starts (a frame is one generation at least).
inline constexpr size_t kShapingCacheBytes = size_t{16} << 20;

class ShapingSystem : public TextSystem {
public:
  explicit ShapingSystem(size_t cache_bytes = kShapingCacheBytes) : cache_bytes_(cache_bytes) {}

  std::expected<std::vector<Line>, TextError> shape(std::string_view text, float font_size,
                                                    std::span<const TextRun> runs,
                                                    std::optional<float> wrap_width) final;
  void end_frame() final;

protected:
  // Shapes one hard line at no particular size; `runs` cover it exactly (an
  // empty line gets one empty run) and only their fonts count.
  virtual std::expected<std::shared_ptr<LineShaping>, TextError> shape_line(std::string_view line,
                                                                            std::vector<TextRun> runs) = 0;

private:
  struct Entry {
    std::string text;
    float font_size;
    std::optional<float> wrap;
    std::vector<TextRun> runs;
    std::vector<Line> lines;
    size_t bytes = 0;  // what the entry keeps alive, its shaped lines included
  };
  using Map = std::unordered_multimap<size_t, std::shared_ptr<const Entry>>;
  // A text shaped once per content and style: every width rewraps it.
  struct Shaped {
    std::string text;
    float font_size;
    std::vector<TextRun> runs;
    std::vector<std::shared_ptr<const LineLayout>> lines;
    size_t bytes = 0;
  };
  using ShapedMap = std::unordered_multimap<size_t, std::shared_ptr<const Shaped>>;
  // A text shaped once per content and fonts: every size and every painting
  // of it is scaled from this.
  struct Shaping {
    std::string text;
    std::vector<TextRun> fonts;  // the runs merged where the font goes on, without painting
    std::vector<std::shared_ptr<const LineShaping>> lines;
    size_t bytes = 0;
  };
  using ShapingMap = std::unordered_multimap<size_t, std::shared_ptr<const Shaping>>;
  std::expected<std::shared_ptr<const Shaped>, TextError> shaped(std::string_view text, float font_size,
                                                                 std::span<const TextRun> runs);
  // `lines` are where the text's hard lines start and end.
  std::expected<std::shared_ptr<const Shaping>, TextError> shaping(std::string_view text,
                                                                   std::span<const std::pair<size_t, size_t>> lines,
                                                                   std::vector<TextRun> fonts);
  // Makes room in the current generation for an entry about to be kept in
  // it: a generation that would grow past the budget becomes the previous
  // one (dropping the one before) and the entry starts a new one. The cache
  // so keeps at most two budgets' worth of shapings (and the newest entry,
  // however large) whatever one frame shapes: what is on screen is used
  // again and kept, what was shaped once to be measured goes.
  void make_room(size_t bytes);
  void start_generation();
  // The entry under `hash` that `matches`, from either generation (one of
  // the previous generation is kept in the current one again), or null.
  template <class Cache, class Matches>
  typename Cache::mapped_type kept(Cache& current, Cache& previous, size_t hash, Matches&& matches);
  // Keeps a new entry in the current generation, unless another thread kept
  // a matching one meanwhile: the one kept.
  template <class Cache, class Matches>
  typename Cache::mapped_type keep(Cache& current, size_t hash, typename Cache::mapped_type entry, Matches&& matches);

  const size_t cache_bytes_;
  std::mutex mutex_;
  Map current_, previous_;
  ShapedMap shaped_current_, shaped_previous_;
  ShapingMap shaping_current_, shaping_previous_;
  size_t current_bytes_ = 0;
};

}  // namespace platform::text::detail
