#include <cmath>
#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/text/shaping_system.h"

namespace platform::text {

TextSystem::~TextSystem() = default;

namespace detail {

namespace {

inline void mix(size_t& h, size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); }

inline size_t float_bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

void mix_color(size_t& h, const Hsla& c) {
  mix(h, float_bits(c.h));
  mix(h, float_bits(c.s));
  mix(h, float_bits(c.l));
  mix(h, float_bits(c.a));
}

size_t key_hash(std::string_view text, float size, std::optional<float> wrap, std::span<const TextRun> runs) {
  size_t h = std::hash<std::string_view>{}(text);
  mix(h, float_bits(size));
  mix(h, wrap ? float_bits(*wrap) + 1 : 0);
  for (const TextRun& r : runs) {
    mix(h, r.len);
    mix(h, std::hash<std::string>{}(r.font.family));
    mix(h, static_cast<size_t>(r.font.weight) * 2 + (r.font.italic ? 1 : 0));
    mix_color(h, r.color);
    if (r.background) mix_color(h, *r.background);
    if (r.underline) mix(h, float_bits(r.underline->thickness) + (r.underline->wavy ? 7 : 3));
    if (r.strike) mix(h, float_bits(r.strike->thickness) + 11);
  }
  return h;
}

// The hash of a text and the fonts over it (runs merged by font).
size_t fonts_hash(std::string_view text, std::span<const TextRun> fonts) {
  size_t h = std::hash<std::string_view>{}(text);
  for (const TextRun& r : fonts) {
    mix(h, r.len);
    mix(h, std::hash<std::string>{}(r.font.family));
    mix(h, static_cast<size_t>(r.font.weight) * 2 + (r.font.italic ? 1 : 0));
  }
  return h;
}

// Where each hard line ("\n" separated part) of the text starts and ends.
std::vector<std::pair<size_t, size_t>> hard_lines(std::string_view text) {
  std::vector<std::pair<size_t, size_t>> out;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    out.emplace_back(start, nl == std::string_view::npos ? text.size() : nl);
    if (nl == std::string_view::npos) return out;
    start = nl + 1;
  }
}

// Cuts runs that cover a text into the pieces of its hard lines, in order.
class LineRuns {
public:
  explicit LineRuns(std::span<const TextRun> runs) : runs_(runs), run_start_(runs.size() + 1, 0) {
    for (size_t i = 0; i < runs.size(); ++i) run_start_[i + 1] = run_start_[i] + runs[i].len;
  }

  // The pieces within bytes [start, end); an empty line gets one empty piece
  // of the run at `start`. Lines are asked for in order.
  std::vector<TextRun> of(size_t start, size_t end) {
    while (run_ + 1 < runs_.size() && run_start_[run_ + 1] <= start) ++run_;
    std::vector<TextRun> out;
    for (size_t r = run_; r < runs_.size() && run_start_[r] < end; ++r) {
      size_t from = std::max(run_start_[r], start), to = std::min(run_start_[r + 1], end);
      if (to <= from) continue;
      TextRun piece = runs_[r];
      piece.len = to - from;
      out.push_back(std::move(piece));
    }
    if (out.empty()) {
      TextRun piece = runs_[run_];
      piece.len = 0;
      out.push_back(std::move(piece));
    }
    return out;
  }

private:
  std::span<const TextRun> runs_;
  std::vector<size_t> run_start_;
  size_t run_ = 0;
};

// What shaping depends on of runs that cover a text: the font of each byte,
// as runs merged where the font goes on (one empty run for an empty text).
std::vector<TextRun> font_runs(std::span<const TextRun> runs) {
  std::vector<TextRun> out;
  for (const TextRun& r : runs) {
    if (r.len == 0) continue;
    if (!out.empty() && out.back().font == r.font) {
      out.back().len += r.len;
      continue;
    }
    TextRun font;
    font.len = r.len;
    font.font = r.font;
    out.push_back(std::move(font));
  }
  if (out.empty()) {
    TextRun font;
    font.font = runs.front().font;
    out.push_back(std::move(font));
  }
  return out;
}

// The cached entry matching, from this generation's cache or from the
// previous one's; `previous_hit` tells the latter, which the caller takes out
// of the previous generation and keeps in the current one.
template <class Map, class Matches>
typename Map::mapped_type find_kept(Map& current, Map& previous, size_t hash, Matches&& matches, bool& previous_hit) {
  previous_hit = false;
  auto [b, e] = current.equal_range(hash);
  for (auto it = b; it != e; ++it)
    if (matches(*it->second)) return it->second;
  auto [pb, pe] = previous.equal_range(hash);
  for (auto it = pb; it != pe; ++it) {
    if (matches(*it->second)) {
      auto entry = it->second;
      previous.erase(it);
      previous_hit = true;
      return entry;
    }
  }
  return nullptr;
}

template <class T>
size_t vector_bytes(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}

// The heap bytes of a hard line's segmentation, shaping, scaling and of a
// wrapping of it (its scaled line not included). A segmentation is counted
// with each shaping and scaling that keeps it alive.
size_t segmented_bytes(const SegmentedLine& l) {
  return sizeof(SegmentedLine) + l.text.capacity() + vector_bytes(l.segmentation.clusters) +
         vector_bytes(l.segmentation.break_before) + vector_bytes(l.segmentation.hangs) +
         vector_bytes(l.segmentation.levels);
}
size_t layout_bytes(const LineLayout& l) {
  return sizeof(LineLayout) + segmented_bytes(*l.segmented) + vector_bytes(l.runs) + vector_bytes(l.glyphs) +
         vector_bytes(l.cluster_x);
}
size_t shaping_bytes(const LineShaping& l) {
  return sizeof(LineShaping) + segmented_bytes(*l.line) + vector_bytes(l.glyphs) + vector_bytes(l.faces) +
         vector_bytes(l.run_faces);
}
size_t wrapped_bytes(const WrappedLine& l) {
  return sizeof(WrappedLine) + vector_bytes(l.glyphs) + vector_bytes(l.wrap_boundaries) + vector_bytes(l.runs) +
         vector_bytes(l.inline_boxes) + vector_bytes(l.row_widths) + vector_bytes(l.visual_runs);
}

}  // namespace

template <class Cache, class Matches>
typename Cache::mapped_type ShapingSystem::kept(Cache& current, Cache& previous, size_t hash, Matches&& matches) {
  std::lock_guard lock(mutex_);
  bool previous_hit = false;
  auto entry = find_kept(current, previous, hash, matches, previous_hit);
  if (entry && previous_hit) {
    make_room(entry->bytes);
    current.emplace(hash, entry);
  }
  return entry;
}

template <class Cache, class Matches>
typename Cache::mapped_type ShapingSystem::keep(Cache& current, size_t hash, typename Cache::mapped_type entry,
                                                Matches&& matches) {
  std::lock_guard lock(mutex_);
  // Another thread may have shaped the same text meanwhile: keep one copy.
  auto [b, e] = current.equal_range(hash);
  for (auto it = b; it != e; ++it)
    if (matches(*it->second)) return it->second;
  make_room(entry->bytes);
  current.emplace(hash, entry);
  return entry;
}

std::expected<std::vector<Line>, TextError> ShapingSystem::shape(std::string_view text, float font_size,
                                                                 std::span<const TextRun> runs,
                                                                 std::optional<float> wrap_width) {
  if (!std::isfinite(font_size) || font_size <= 0) return std::unexpected(TextError{"invalid font size"});
  if (text.size() > kMaxShapedBytes) return std::unexpected(TextError{"text too long to shape"});
  if (runs.empty()) return std::unexpected(TextError{"no text runs"});
  if (wrap_width && std::isnan(*wrap_width)) wrap_width.reset();

  size_t hash = key_hash(text, font_size, wrap_width, runs);
  auto matches = [&](const Entry& e) {
    return e.font_size == font_size && e.wrap == wrap_width && e.text == text &&
           std::equal(e.runs.begin(), e.runs.end(), runs.begin(), runs.end());
  };
  if (auto entry = kept(current_, previous_, hash, matches)) return entry->lines;

  auto shaped_text = shaped(text, font_size, runs);
  if (!shaped_text) return std::unexpected(shaped_text.error());
  auto entry = std::make_shared<Entry>();
  entry->lines.reserve((*shaped_text)->lines.size());
  for (const auto& layout : (*shaped_text)->lines) entry->lines.push_back(wrap(layout, {}, 0, wrap_width));

  entry->text = std::string(text);
  entry->font_size = font_size;
  entry->wrap = wrap_width;
  entry->runs.assign(runs.begin(), runs.end());
  // A wrapping keeps its shaped lines alive: they count with it even while
  // the shaped text is cached on its own as well.
  entry->bytes = sizeof(Entry) + entry->text.capacity() + vector_bytes(entry->runs) + vector_bytes(entry->lines);
  for (const Line& line : entry->lines) entry->bytes += wrapped_bytes(*line);
  entry->bytes += (*shaped_text)->bytes;
  return keep(current_, hash, std::move(entry), matches)->lines;
}

std::expected<std::shared_ptr<const ShapingSystem::Shaped>, TextError> ShapingSystem::shaped(
    std::string_view text, float font_size, std::span<const TextRun> runs) {
  constexpr size_t kUnwrappedSalt = 0x5bd1e995;
  size_t hash = key_hash(text, font_size, std::nullopt, runs) ^ kUnwrappedSalt;
  auto matches = [&](const Shaped& e) {
    return e.font_size == font_size && e.text == text && std::equal(e.runs.begin(), e.runs.end(), runs.begin(), runs.end());
  };
  if (auto entry = kept(shaped_current_, shaped_previous_, hash, matches)) return entry;

  // Runs are taken to cover the text: the last one is stretched or cut to fit.
  std::vector<TextRun> fitted(runs.begin(), runs.end());
  {
    size_t pos = 0, keep = 0;
    for (; keep < fitted.size() && pos < text.size(); ++keep) {
      if (pos + fitted[keep].len > text.size()) fitted[keep].len = text.size() - pos;
      pos += fitted[keep].len;
    }
    if (keep == 0) keep = 1;
    fitted.resize(keep);
    if (pos < text.size()) fitted.back().len += text.size() - pos;
  }

  // Shaped once for its fonts, then scaled to the size and painted with
  // the runs.
  const auto lines = hard_lines(text);
  auto shaping_of = shaping(text, lines, font_runs(fitted));
  if (!shaping_of) return std::unexpected(shaping_of.error());
  const Shaping& shaping_text = **shaping_of;
  auto entry = std::make_shared<Shaped>();
  entry->lines.reserve(shaping_text.lines.size());
  LineRuns line_runs(fitted);
  for (size_t i = 0; i < lines.size(); ++i)
    entry->lines.push_back(
        scale_line(*shaping_text.lines[i], font_size, line_runs.of(lines[i].first, lines[i].second)));
  entry->text = std::string(text);
  entry->font_size = font_size;
  entry->runs.assign(runs.begin(), runs.end());
  entry->bytes = sizeof(Shaped) + entry->text.capacity() + vector_bytes(entry->runs) + vector_bytes(entry->lines);
  for (const auto& line : entry->lines) entry->bytes += layout_bytes(*line);
  return keep(shaped_current_, hash, std::move(entry), matches);
}

std::expected<std::shared_ptr<const ShapingSystem::Shaping>, TextError> ShapingSystem::shaping(
    std::string_view text, std::span<const std::pair<size_t, size_t>> lines, std::vector<TextRun> fonts) {
  size_t hash = fonts_hash(text, fonts);
  auto matches = [&](const Shaping& e) { return e.text == text && e.fonts == fonts; };
  if (auto entry = kept(shaping_current_, shaping_previous_, hash, matches)) return entry;

  auto entry = std::make_shared<Shaping>();
  LineRuns line_runs(fonts);
  entry->lines.reserve(lines.size());
  for (const auto& [start, end] : lines) {
    auto line = shape_line(text.substr(start, end - start), line_runs.of(start, end));
    if (!line) return std::unexpected(line.error());
    entry->lines.push_back(std::move(*line));
  }
  entry->text = std::string(text);
  entry->fonts = std::move(fonts);
  entry->bytes = sizeof(Shaping) + entry->text.capacity() + vector_bytes(entry->fonts) + vector_bytes(entry->lines);
  for (const auto& line : entry->lines) entry->bytes += shaping_bytes(*line);
  return keep(shaping_current_, hash, std::move(entry), matches);
}

void ShapingSystem::make_room(size_t bytes) {
  if (current_bytes_ > 0 && current_bytes_ + bytes > cache_bytes_) start_generation();
  current_bytes_ += bytes;
}

void ShapingSystem::start_generation() {
  previous_ = std::move(current_);
  current_ = Map();
  shaped_previous_ = std::move(shaped_current_);
  shaped_current_ = ShapedMap();
  shaping_previous_ = std::move(shaping_current_);
  shaping_current_ = ShapingMap();
  current_bytes_ = 0;
}

void ShapingSystem::end_frame() {
  std::lock_guard lock(mutex_);
  start_generation();
}

}  // namespace detail

}  // namespace platform::text
