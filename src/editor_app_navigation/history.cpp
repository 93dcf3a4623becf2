/*
 * Applies one completed navigation to a window's back and forward stacks, then cuts the oldest
 * entries from both so that neither outgrows its entry and text limits.
 */
#include "editor_app_navigation/history.h"

namespace nuv::editor_app_navigation {

namespace {

void trim(std::vector<HistoryEntry>& stack) {
  std::size_t kept = 0, bytes = 0;
  std::size_t i = stack.size();
  while (i > 0 && kept < kHistoryLimit) {
    const HistoryEntry& entry = stack[i - 1];
    if (entry.repository) {
      const std::size_t size = snapshot_bytes(*entry.repository);
      // Here bytes never exceeds the budget, so the subtraction cannot wrap. With 20 MiB counted,
      // a 5 MiB snapshot ends the walk, and every older entry goes too, even one without a
      // snapshot.
      if (size > kHistorySnapshotBytes - bytes) break;
      bytes += size;
    }
    ++kept;
    --i;
  }
  stack.erase(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace

std::size_t snapshot_bytes(const RepositoryPlace& place) {
  return place.snapshot ? place.snapshot->resolved_markdown.size() + place.snapshot->source.size() : 0;
}

void NavigationHistory::complete(const NavigationRequest& request) {
  switch (request.kind) {
    case NavigationKind::Back:
      if (!back.empty()) back.pop_back();
      if (request.current) forward.push_back(*request.current);
      break;
    case NavigationKind::Forward:
      if (!forward.empty()) forward.pop_back();
      if (request.current) back.push_back(*request.current);
      break;
    case NavigationKind::New:
      forward.clear();
      if (request.current) back.push_back(*request.current);
      break;
  }
  trim(back);
  trim(forward);
}

}  // namespace nuv::editor_app_navigation
