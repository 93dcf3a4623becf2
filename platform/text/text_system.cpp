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

// The heap bytes of a shaped hard line and of a wrapping of it (its shaped
// line not included).
size_t layout_bytes(const LineLayout& l) {
  return sizeof(LineLayout) + l.text.capacity() + vector_bytes(l.runs) + vector_bytes(l.glyphs) +
         vector_bytes(l.clusters) + vector_bytes(l.cluster_x) + vector_bytes(l.break_before) + vector_bytes(l.hangs) +
         vector_bytes(l.levels);
}
size_t wrapped_bytes(const WrappedLine& l) {
  return sizeof(WrappedLine) + vector_bytes(l.glyphs) + vector_bytes(l.wrap_boundaries) + vector_bytes(l.runs) +
         vector_bytes(l.inline_boxes) + vector_bytes(l.row_widths) + vector_bytes(l.visual_runs);
}

}  // namespace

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
  {
    std::lock_guard lock(mutex_);
    bool previous_hit = false;
    if (auto entry = find_kept(current_, previous_, hash, matches, previous_hit)) {
      std::vector<Line> lines = entry->lines;
      if (previous_hit) {
        make_room(entry->bytes);
        current_.emplace(hash, std::move(entry));
      }
      return lines;
    }
  }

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
  std::lock_guard lock(mutex_);
  // Another thread may have shaped the same text meanwhile: keep one copy.
  auto [b, e] = current_.equal_range(hash);
  for (auto it = b; it != e; ++it)
    if (matches(*it->second)) return it->second->lines;
  std::vector<Line> lines = entry->lines;
  make_room(entry->bytes);
  current_.emplace(hash, std::move(entry));
  return lines;
}

std::expected<std::shared_ptr<const ShapingSystem::Shaped>, TextError> ShapingSystem::shaped(
    std::string_view text, float font_size, std::span<const TextRun> runs) {
  constexpr size_t kUnwrappedSalt = 0x5bd1e995;
  size_t hash = key_hash(text, font_size, std::nullopt, runs) ^ kUnwrappedSalt;
  auto matches = [&](const Shaped& e) {
    return e.font_size == font_size && e.text == text && std::equal(e.runs.begin(), e.runs.end(), runs.begin(), runs.end());
  };
  {
    std::lock_guard lock(mutex_);
    bool previous_hit = false;
    if (auto entry = find_kept(shaped_current_, shaped_previous_, hash, matches, previous_hit)) {
      if (previous_hit) {
        make_room(entry->bytes);
        shaped_current_.emplace(hash, entry);
      }
      return entry;
    }
  }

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

  std::vector<size_t> run_start(fitted.size() + 1, 0);
  for (size_t i = 0; i < fitted.size(); ++i) run_start[i + 1] = run_start[i] + fitted[i].len;

  auto entry = std::make_shared<Shaped>();
  size_t run = 0;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    while (run + 1 < fitted.size() && run_start[run + 1] <= start) ++run;
    std::vector<TextRun> line_runs;
    for (size_t r = run; r < fitted.size() && run_start[r] < end; ++r) {
      size_t from = std::max(run_start[r], start), to = std::min(run_start[r + 1], end);
      if (to <= from) continue;
      TextRun piece = fitted[r];
      piece.len = to - from;
      line_runs.push_back(std::move(piece));
    }
    if (line_runs.empty()) {
      TextRun piece = fitted[run];
      piece.len = 0;
      line_runs.push_back(std::move(piece));
    }
    auto line = shape_line(text.substr(start, end - start), font_size, std::move(line_runs));
    if (!line) return std::unexpected(line.error());
    entry->lines.push_back(std::move(*line));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  entry->text = std::string(text);
  entry->font_size = font_size;
  entry->runs.assign(runs.begin(), runs.end());
  entry->bytes = sizeof(Shaped) + entry->text.capacity() + vector_bytes(entry->runs) + vector_bytes(entry->lines);
  for (const auto& line : entry->lines) entry->bytes += layout_bytes(*line);
  std::lock_guard lock(mutex_);
  auto [b, e] = shaped_current_.equal_range(hash);
  for (auto it = b; it != e; ++it)
    if (matches(*it->second)) return it->second;
  make_room(entry->bytes);
  shaped_current_.emplace(hash, entry);
  return entry;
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
  current_bytes_ = 0;
}

void ShapingSystem::end_frame() {
  std::lock_guard lock(mutex_);
  start_generation();
}

}  // namespace detail

}  // namespace platform::text
