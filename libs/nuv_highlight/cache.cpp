/*
 * Finds a highlight by its exact language and code bytes and, on a miss, asks the service and
 * stores the answer. One deque guarded by the mutex holds the entries, least recently used at the
 * front. A miss runs the service between two separate lock scopes, so the second has to search
 * again. The use count of a result tells whether a caller still holds it. The span helpers work
 * without the cache and need spans in ascending order without overlaps.
 */
#include "nuv_highlight/cache.h"

#include <algorithm>

namespace highlight {

HighlightCache::HighlightCache(std::shared_ptr<const HighlightService> service, size_t budget, size_t max_entries)
    : service_(std::move(service)), budget_(budget), max_entries_(max_entries) {}

SharedResult HighlightCache::lookup(std::string_view language, std::string_view code) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.language == language && e.code == code; });
  if (it == entries_.end()) return nullptr;
  Entry hit = std::move(*it);
  entries_.erase(it);
  entries_.push_back(std::move(hit));
  // Copied before the limits run: the copy lifts the use count above one, so the entry just hit
  // cannot be evicted here.
  SharedResult result = entries_.back().result;
  enforce_limits();
  return result;
}

void HighlightCache::prune() {
  std::lock_guard lock(mutex_);
  enforce_limits();
}

size_t HighlightCache::entry_count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// Evicts from the front, skipping results with a use count above one, which have a holder besides
// the cache. If every remaining entry is held, the cache stays over its limits until a later call.
void HighlightCache::enforce_limits() {
  size_t total = 0;
  for (const Entry& e : entries_) total += e.size;
  while (entries_.size() > max_entries_ || total > budget_) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.result.use_count() == 1; });
    if (it == entries_.end()) return;
    total -= it->size;
    entries_.erase(it);
  }
}

std::shared_ptr<HighlightCache> shared_cache() {
  static const std::shared_ptr<HighlightCache> cache = std::make_shared<HighlightCache>(shared_service());
  return cache;
}

SharedResult highlight_cached(HighlightCache& cache, std::string_view language, std::string_view code,
                              CancelFlag cancel) {
  return highlight_cached(cache, language, code, std::move(cancel), cache.service().limits().time_budget);
}

SharedResult highlight_cached_for_export(HighlightCache& cache, std::string_view language, std::string_view code,
                                         CancelFlag cancel) {
  return highlight_cached(cache, language, code, std::move(cancel), kExportTimeBudget);
}

SharedResult highlight_cached(HighlightCache& cache, std::string_view language, std::string_view code,
                              CancelFlag cancel, std::chrono::nanoseconds time_budget) {
  if (SharedResult hit = cache.lookup(language, code)) return hit;
  HighlightRequest request;
  request.language = std::string(language);
  request.code = std::string(code);
  request.request_id = 0;
  request.api_version = kApiVersion;
  HighlightOutcome outcome = cache.service_->highlight(request, std::move(cancel), time_budget);
  auto result = std::make_shared<HighlightResult>();
  result->spans = std::make_shared<const std::vector<HighlightSpan>>(std::move(outcome.spans));
  result->status = outcome.status;
  SharedResult shared = std::move(result);
  // Only definite results are kept: a cancelled or timed-out request may
  // succeed when tried again.
  if (!shared->status && (shared->status.error() == HighlightError::Cancelled ||
                          shared->status.error() == HighlightError::TimedOut)) {
    return shared;
  }
  std::lock_guard lock(cache.mutex_);
  // Another thread may have stored the same code while the lock was free; returning its result
  // keeps duplicates out of the deque.
  auto it = std::find_if(cache.entries_.begin(), cache.entries_.end(),
                         [&](const HighlightCache::Entry& e) { return e.language == language && e.code == code; });
  if (it != cache.entries_.end()) return it->result;
  HighlightCache::Entry entry;
  entry.language = std::string(language);
  entry.code = std::string(code);
  // With 1000 bytes of code, the language "cpp" and 50 spans this is 1000 + 3 + 24 * 50 = 2203.
  entry.size = code.size() + language.size() + kCacheBytesPerSpan * shared->spans->size();
  entry.result = shared;
  cache.entries_.push_back(std::move(entry));
  // `shared` still holds the result, so the new entry survives this call even when it alone
  // exceeds the budget.
  cache.enforce_limits();
  return shared;
}

// Spans 0..3 and 5..9 with the range 2..7 give 0..1 and 3..5. The binary search relies on
// ascending span ends.
std::vector<HighlightSpan> spans_in_range(std::span<const HighlightSpan> spans, uint64_t start, uint64_t end) {
  std::vector<HighlightSpan> out;
  auto it = std::partition_point(spans.begin(), spans.end(), [start](const HighlightSpan& s) { return s.end <= start; });
  for (; it != spans.end() && it->start < end; ++it) {
    uint64_t from = std::max(it->start, start);
    uint64_t to = std::min(it->end, end);
    if (from < to) out.push_back(HighlightSpan{from - start, to - start, it->kind});
  }
  return out;
}

// Length 10 with the single span 2..4 gives Plain 0..2, the span itself, then Plain 4..10.
std::vector<HighlightSpan> fill_span_gaps(uint64_t length, std::span<const HighlightSpan> spans) {
  std::vector<HighlightSpan> out;
  uint64_t pos = 0;
  for (const HighlightSpan& s : spans) {
    if (s.start > pos) out.push_back(HighlightSpan{pos, s.start, TokenKind::Plain});
    out.push_back(s);
    pos = s.end;
  }
  if (pos < length) out.push_back(HighlightSpan{pos, length, TokenKind::Plain});
  return out;
}

}  // namespace highlight
