// A process-wide cache in front of the highlighting service for callers that
// highlight the same code again and again (code blocks, export writers), and
// two span helpers for its results.
//
// Results are immutable and shared. Entries are kept in recency order and
// evicted from the least recently used end while the cache holds more than
// its entry limit or its byte budget, but never while a caller still holds
// the entry's result. Only definite results are kept: a cancelled or a
// timed-out request is not cached, so a later request tries again.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_highlight/service.h"

namespace highlight {

struct HighlightResult {
  std::shared_ptr<const std::vector<HighlightSpan>> spans;
  std::expected<void, HighlightError> status;
};

using SharedResult = std::shared_ptr<const HighlightResult>;

inline constexpr size_t kCacheBudgetBytes = 8'388'608;
inline constexpr size_t kCacheMaxEntries = 128;
inline constexpr size_t kCacheBytesPerSpan = 24;

class HighlightCache {
 public:
  explicit HighlightCache(std::shared_ptr<const HighlightService> service, size_t budget = kCacheBudgetBytes,
                          size_t max_entries = kCacheMaxEntries);

  // The result for byte-equal language and code, or nullptr. A hit becomes
  // the most recently used entry.
  SharedResult lookup(std::string_view language, std::string_view code);
  // Enforces the limits again (after callers released results).
  void prune();

  size_t entry_count() const;
  const HighlightService& service() const { return *service_; }

 private:
  struct Entry {
    std::string language;
    std::string code;
    SharedResult result;
    size_t size = 0;
  };
  friend SharedResult highlight_cached(HighlightCache&, std::string_view, std::string_view, CancelFlag,
                                      std::chrono::nanoseconds);

  void enforce_limits();  // mutex held

  std::shared_ptr<const HighlightService> service_;
  mutable std::mutex mutex_;
  std::deque<Entry> entries_;
  size_t budget_;
  size_t max_entries_;
};

// The process-wide cache over the shared service, created once on first use.
std::shared_ptr<HighlightCache> shared_cache();

// The cached result, or a fresh one (highlighted without holding the cache's
// lock).
SharedResult highlight_cached(HighlightCache& cache, std::string_view language, std::string_view code,
                              CancelFlag cancel);
// The same with a time budget in place of the service's.
SharedResult highlight_cached(HighlightCache& cache, std::string_view language, std::string_view code,
                              CancelFlag cancel, std::chrono::nanoseconds time_budget);

// The same for code that an export includes: a fresh result is highlighted
// with the export's time budget (kExportTimeBudget), so that the export
// carries the colours of its code however slowly the machine runs.
SharedResult highlight_cached_for_export(HighlightCache& cache, std::string_view language, std::string_view code,
                                         CancelFlag cancel);

// The spans that overlap [start, end), clipped to it and counted from start.
std::vector<HighlightSpan> spans_in_range(std::span<const HighlightSpan> spans, uint64_t start, uint64_t end);

// The spans with every gap up to `length` filled by a Plain span.
std::vector<HighlightSpan> fill_span_gaps(uint64_t length, std::span<const HighlightSpan> spans);

}  // namespace highlight
