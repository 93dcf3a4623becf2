/*
 * Tests the cache that stands between callers and the highlight service. A provider that counts
 * its calls sits at the far end, so a cache hit shows as a count that does not rise. The tests
 * cover sharing, eviction, results that callers still hold, which outcomes are kept, and the
 * export path that waits longer than a view does. The span helpers and the shared service and
 * cache are checked at the end.
 */
#include <gtest/gtest.h>

#include <thread>

#include "nuv_highlight/cache.h"
#include "span_print.h"

using namespace highlight;

namespace {

// Counts its calls and answers with one span per request, or with a fixed
// error.
class CountingProvider : public HighlightProvider {
 public:
  explicit CountingProvider(std::optional<HighlightError> error = std::nullopt) : error_(error) {
    d_.id = "count";
    d_.version = "1";
    d_.grammars = {{"Rust", {}}};
  }
  const ProviderDescriptor& descriptor() const override { return d_; }
  std::expected<HighlightResponse, HighlightError> highlight(const HighlightRequest& r,
                                                             const HighlightContext&) const override {
    // Counted before the delay and the error, so calls that end late or fail count too.
    ++calls;
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    if (error_) return std::unexpected(*error_);
    HighlightResponse out;
    // The service refuses a response that does not echo the request's id.
    out.request_id = r.request_id;
    out.spans.push_back({0, 1, TokenKind::Keyword});
    return out;
  }
  // Mutable because highlight is const.
  mutable int calls = 0;
  std::chrono::milliseconds delay{0};

 private:
  ProviderDescriptor d_;
  std::optional<HighlightError> error_;
};

// Wires provider, service and cache together and keeps the provider at hand, so a test can read
// its count or set its delay after construction.
struct Fixture {
  std::shared_ptr<CountingProvider> provider;
  std::shared_ptr<HighlightCache> cache;
  explicit Fixture(std::optional<HighlightError> error = std::nullopt, size_t budget = kCacheBudgetBytes,
                   HighlightLimits limits = {}) {
    provider = std::make_shared<CountingProvider>(error);
    auto service = std::make_shared<HighlightService>(limits);
    EXPECT_TRUE(service->register_provider(provider).has_value());
    cache = std::make_shared<HighlightCache>(service, budget);
  }
  // Each call gets a flag of its own, so cancelling one request leaves later ones alone.
  SharedResult get(const std::string& language, const std::string& code, bool cancelled = false) {
    return highlight_cached(*cache, language, code, std::make_shared<std::atomic<bool>>(cancelled));
  }
};

TEST(HighlightCache, HitsShareOneResultAndCaseMatters) {
  Fixture f;
  auto a = f.get("Rust", "x");
  auto b = f.get("Rust", "x");
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(f.provider->calls, 1);
  // Both spellings name the same grammar, yet the cache keys on the language as written, so this
  // is a miss that adds a second entry.
  auto c = f.get("rust", "x");
  EXPECT_NE(a.get(), c.get());
  EXPECT_EQ(f.provider->calls, 2);
  EXPECT_EQ(f.cache->entry_count(), 2u);
  EXPECT_EQ(f.cache->lookup("Rust", "y"), nullptr);
}

TEST(HighlightCache, EvictsTheLeastRecentlyUsedUnheldEntry) {
  Fixture f;
  // Dropping each result at once leaves its entry unheld, and only unheld entries can be evicted.
  for (int i = 0; i < 128; ++i) (void)f.get("Rust", std::to_string(i));
  EXPECT_EQ(f.cache->entry_count(), 128u);
  // A lookup counts as a use. It moves "0" to the front and leaves "1" as the oldest entry, so
  // adding "128" pushes out "1".
  ASSERT_NE(f.cache->lookup("Rust", "0"), nullptr);  // now the most recently used
  (void)f.get("Rust", "128");
  EXPECT_EQ(f.cache->entry_count(), 128u);
  EXPECT_NE(f.cache->lookup("Rust", "0"), nullptr);
  EXPECT_EQ(f.cache->lookup("Rust", "1"), nullptr);
}

TEST(HighlightCache, HeldResultsStayUntilReleasedAndPruned) {
  Fixture f;
  std::vector<SharedResult> held;
  // While a caller holds a result its entry cannot be evicted, so the count passes the limit of
  // 128.
  for (int i = 0; i < 130; ++i) held.push_back(f.get("Rust", std::to_string(i)));
  EXPECT_EQ(f.cache->entry_count(), 130u);
  held.clear();
  // Releasing results removes nothing by itself; the surplus goes when prune runs.
  EXPECT_EQ(f.cache->entry_count(), 130u);
  f.cache->prune();
  EXPECT_EQ(f.cache->entry_count(), 128u);

  // Here the byte budget is the limit that counts: a single entry with 200 bytes of code exceeds
  // 100.
  Fixture small(std::nullopt, 100);
  auto big = small.get("Rust", std::string(200, 'a'));
  EXPECT_EQ(small.cache->entry_count(), 1u);  // over the budget but held
  big.reset();
  small.cache->prune();
  EXPECT_EQ(small.cache->entry_count(), 0u);
}

TEST(HighlightCache, OnlyDefiniteResultsAreKept) {
  Fixture f;
  auto cancelled = f.get("Rust", "x", true);
  EXPECT_EQ(cancelled->status.error(), HighlightError::Cancelled);
  EXPECT_EQ(f.cache->entry_count(), 0u);
  // The cancelled attempt left no entry behind, so the same key now gets a real answer.
  EXPECT_TRUE(f.get("Rust", "x")->status.has_value());

  Fixture timed_out(HighlightError::TimedOut);
  EXPECT_EQ(timed_out.get("Rust", "x")->status.error(), HighlightError::TimedOut);
  EXPECT_EQ(timed_out.cache->entry_count(), 0u);
  (void)timed_out.get("Rust", "x");
  EXPECT_EQ(timed_out.provider->calls, 2);  // tried again

  // Unlike a timeout, a provider failure counts as definite. It is cached, and the second request
  // does not reach the provider.
  Fixture failing(HighlightError::ProviderFailed);
  auto r = failing.get("Rust", "x");
  EXPECT_EQ(r->status.error(), HighlightError::ProviderFailed);
  // The spans pointer is set for failures too, so callers can read it without checking the status
  // first.
  EXPECT_TRUE(r->spans->empty());
  (void)failing.get("Rust", "x");
  EXPECT_EQ(failing.provider->calls, 1);
}

TEST(HighlightCache, AnExportWaitsForItsColoursOnABusyMachine) {
  // The provider takes longer than the interactive budget, as a first use
  // does on a loaded machine: the view gives up and tries again later, an
  // export waits and keeps the result for both.
  HighlightLimits limits;
  limits.time_budget = std::chrono::milliseconds(5);
  Fixture f(std::nullopt, kCacheBudgetBytes, limits);
  // 30 ms against a budget of 5 ms: the view's request is bound to time out.
  f.provider->delay = std::chrono::milliseconds(30);
  EXPECT_EQ(f.get("Rust", "x")->status.error(), HighlightError::TimedOut);
  auto exported = highlight_cached_for_export(*f.cache, "Rust", "x", std::make_shared<std::atomic<bool>>(false));
  ASSERT_TRUE(exported->status.has_value());
  EXPECT_EQ(exported->spans->size(), 1u);
  // The view now gets the export's result from the cache, well within its short budget. The two
  // provider calls are the timed-out one and the export's.
  EXPECT_EQ(f.get("Rust", "x").get(), exported.get());
  EXPECT_EQ(f.provider->calls, 2);
}

TEST(HighlightSpans, RangesAndGaps) {
  using K = TokenKind;
  std::vector<HighlightSpan> spans = {{2, 5, K::Keyword}, {8, 10, K::String}};
  // Spans are clipped to the range and then shifted to start from it: {2, 5} becomes {3, 5} and
  // then {0, 2}; {8, 10} becomes {8, 9} and then {5, 6}.
  EXPECT_EQ(spans_in_range(spans, 3, 9), (std::vector<HighlightSpan>{{0, 2, K::Keyword}, {5, 6, K::String}}));
  // Ranges are half-open, so a range from 5 to 8 touches both spans but contains no byte of
  // either.
  EXPECT_TRUE(spans_in_range(spans, 5, 8).empty());
  EXPECT_EQ(spans_in_range(spans, 0, 20), (std::vector<HighlightSpan>{{2, 5, K::Keyword}, {8, 10, K::String}}));
  EXPECT_EQ(fill_span_gaps(10, {}), (std::vector<HighlightSpan>{{0, 10, K::Plain}}));
  // A zero length gives no span at all, not an empty Plain one.
  EXPECT_TRUE(fill_span_gaps(0, {}).empty());
  EXPECT_EQ(fill_span_gaps(12, spans),
            (std::vector<HighlightSpan>{{0, 2, K::Plain}, {2, 5, K::Keyword}, {5, 8, K::Plain}, {8, 10, K::String},
                                        {10, 12, K::Plain}}));
}

TEST(HighlightCache, SharedObjectsAreCreatedOnce) {
  EXPECT_EQ(shared_service().get(), shared_service().get());
  EXPECT_EQ(shared_cache().get(), shared_cache().get());
  auto r = highlight_cached(*shared_cache(), "rust", "fn main() {}\n", std::make_shared<std::atomic<bool>>(false));
  // The first use of a grammar also loads it, which a slow build may not
  // finish within the budget; a timed-out result is not kept.
  if (!r->status) {
    EXPECT_EQ(r->status.error(), HighlightError::TimedOut);
    return;
  }
  EXPECT_FALSE(r->spans->empty());
}

}  // namespace
