#include "editor_app/block_edits.h"

#include <algorithm>

namespace nuv::editor_app {

namespace {

// Where position p of the list before edit `d` stands after it: at the
// edit's first block when it was among those replaced.
std::size_t moved(std::size_t p, const BlockEdit& d) {
  if (p < d.first) return p;
  if (p >= d.first + d.old_count) return p + d.new_count - d.old_count;
  return d.first;
}

}  // namespace

std::optional<BlockEditsDone> block_edits_done(std::span<const BlockEdit> edits, std::size_t count, std::size_t now) {
  BlockEditsDone done;
  std::size_t n = count;
  for (const BlockEdit& d : edits) {
    if (d.first > n || d.old_count > n - d.first) return std::nullopt;
    // The blocks to read again move with the edit; those it replaced go,
    // and its new blocks come.
    std::vector<std::size_t> reread;
    reread.reserve(done.reread.size() + d.new_count);
    for (std::size_t p : done.reread)
      if (p < d.first) reread.push_back(p);
    for (std::size_t k = 0; k < d.new_count; ++k) reread.push_back(d.first + k);
    for (std::size_t p : done.reread)
      if (p >= d.first + d.old_count) reread.push_back(p + d.new_count - d.old_count);
    // The stretches numbered alone move with the edit and lose what it
    // replaced; its own blocks join them when it numbered them alone and
    // no edit before changed them otherwise.
    const std::size_t end = d.first + d.old_count;
    bool alone = d.numbered && d.old_count == d.new_count;
    if (alone) {
      auto p = std::lower_bound(done.reread.begin(), done.reread.end(), d.first);
      auto s = done.numbered.begin();
      for (; alone && p != done.reread.end() && *p < end; ++p) {
        while (s != done.numbered.end() && s->second <= *p) ++s;
        alone = s != done.numbered.end() && s->first <= *p;
      }
    }
    std::vector<std::pair<std::size_t, std::size_t>> numbered;
    for (const auto& [a, b] : done.numbered)
      if (a < d.first) numbered.emplace_back(a, std::min(b, d.first));
    if (alone) numbered.emplace_back(d.first, d.first + d.new_count);
    for (const auto& [a, b] : done.numbered)
      if (b > end) numbered.emplace_back(std::max(a, end) + d.new_count - d.old_count, b + d.new_count - d.old_count);
    // Stretches that meet are one.
    done.numbered.clear();
    for (const auto& stretch : numbered) {
      if (stretch.first >= stretch.second) continue;
      if (!done.numbered.empty() && done.numbered.back().second >= stretch.first)
        done.numbered.back().second = std::max(done.numbered.back().second, stretch.second);
      else
        done.numbered.push_back(stretch);
    }
    done.reread = std::move(reread);
    const std::size_t from = d.first, to = d.first + d.new_count;
    if (!done.changed) {
      done.from = from;
      done.to = to;
    } else {
      // The end of the stretch moves with the blocks after it.
      const std::size_t end = done.to >= d.first + d.old_count ? done.to + d.new_count - d.old_count
                              : done.to <= d.first                ? done.to
                                                                  : to;
      done.from = std::min(moved(done.from, d), from);
      done.to = std::max(end, to);
    }
    done.changed = true;
    n = n - d.old_count + d.new_count;
  }
  if (n != now) return std::nullopt;
  done.shift = static_cast<std::ptrdiff_t>(now) - static_cast<std::ptrdiff_t>(count);
  return done;
}

void splice_block_indices(std::vector<std::size_t>& indices, std::span<const BlockEdit> edits) {
  for (const BlockEdit& d : edits) {
    const auto from = std::lower_bound(indices.begin(), indices.end(), d.first);
    const auto to = std::lower_bound(from, indices.end(), d.first + d.old_count);
    for (auto it = to; it != indices.end(); ++it) *it = *it + d.new_count - d.old_count;
    indices.erase(from, to);
  }
}

}  // namespace nuv::editor_app
