// The code-highlighting service: turns code and a language name into token
// spans through registered providers, under input, line, output and time
// limits, and checks every answer before anyone sees it. Highlighting never
// fails towards its callers: a failure is a HighlightError status with no
// spans.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace highlight {

enum class TokenKind : uint8_t { Keyword, String, Comment, Number, Type, Function, Operator, Constant, Plain };

// The colour of a token kind as 0xRRGGBB: the light appearance's, which is
// also the colour of code in every export, or the dark appearance's; none
// for Plain.
std::optional<uint32_t> token_colour(TokenKind kind, bool dark = false);
// The light colour as six lower-case hexadecimal digits, as the markup of
// exported code writes it; empty for Plain.
std::string token_colour_hex(TokenKind kind);

// One highlighted range of the code, in bytes.
struct HighlightSpan {
  uint64_t start = 0;  // inclusive
  uint64_t end = 0;    // exclusive
  TokenKind kind = TokenKind::Plain;
  bool operator==(const HighlightSpan&) const = default;
};

// "start..end:kind" (for test output and logs).
std::string describe_span(const HighlightSpan& span);

enum class HighlightError : uint8_t {
  IncompatibleApi,
  InvalidDescriptor,
  DuplicateProvider,
  InputLimit,
  OutputLimit,
  InvalidResponse,
  Cancelled,
  TimedOut,
  ProviderFailed,
};

// The error's name, which is also its only text.
std::string_view error_name(HighlightError error);

struct GrammarEntry {
  std::string name;
  std::vector<std::string> aliases;
};

// What a provider declares about itself; unchanged for its lifetime.
struct ProviderDescriptor {
  std::string id;
  std::string version;
  std::vector<GrammarEntry> grammars;
  uint32_t api_version = 1;
  int32_t priority = 0;
};

inline constexpr uint32_t kApiVersion = 1;

struct HighlightRequest {
  std::string language;
  std::string code;
  uint64_t request_id = 0;
  uint32_t api_version = kApiVersion;
};

// The requester's cancel flag: set means stop.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct HighlightContext {
  CancelFlag cancel;
  std::chrono::steady_clock::time_point start;
  uint64_t max_input_bytes = 0;
  uint64_t max_line_bytes = 0;
  uint64_t max_spans = 0;
  std::chrono::nanoseconds time_budget{0};

  bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
  bool out_of_time() const { return std::chrono::steady_clock::now() - start >= time_budget; }
};

struct HighlightResponse {
  std::vector<HighlightSpan> spans;
  uint64_t request_id = 0;
  uint32_t api_version = kApiVersion;
};

// A provider of highlighting. Providers are shared and must be safe to call
// from several threads at once.
class HighlightProvider {
 public:
  virtual ~HighlightProvider() = default;
  virtual const ProviderDescriptor& descriptor() const = 0;
  virtual std::expected<HighlightResponse, HighlightError> highlight(const HighlightRequest& request,
                                                                     const HighlightContext& context) const = 0;
  // Gets what a language needs ready (compiled grammars) before a request's
  // time budget starts, so that a cold first request is not cut short by a
  // one-time cost; ends early once `stop` is set. Nothing by default.
  virtual void prepare(std::string_view language, const std::atomic<bool>* stop) const {
    (void)language;
    (void)stop;
  }
};

// The service's answer; spans are empty unless the status is success.
struct HighlightOutcome {
  std::vector<HighlightSpan> spans;
  uint64_t request_id = 0;
  std::expected<void, HighlightError> status;
};

// The service's limits.
struct HighlightLimits {
  uint64_t max_input_bytes = 1'048'576;
  uint64_t max_line_bytes = 16'384;  // counted with its line feed
  uint64_t max_spans = 100'000;
  std::chrono::nanoseconds time_budget = std::chrono::milliseconds(250);
};

// The time budget of a highlight that an export includes: the export runs in
// the background and waits for the colours of its code, however busy the
// machine; only a runaway grammar is stopped.
inline constexpr std::chrono::nanoseconds kExportTimeBudget = std::chrono::seconds(30);

inline constexpr std::string_view kBuiltinRefused = "valid built-in provider";

class HighlightService {
 public:
  // A service with the given limits and an empty registry.
  explicit HighlightService(HighlightLimits limits = {});
  // A service with the standard limits and the built-in provider registered.
  static std::unique_ptr<HighlightService> create();

  // Validates and adds a provider; only while the service is being set up.
  std::expected<void, HighlightError> register_provider(std::shared_ptr<const HighlightProvider> provider);

  // Highlights one request; any thread, several at once.
  HighlightOutcome highlight(const HighlightRequest& request, CancelFlag cancel) const;
  // The same with another time budget in place of the service's.
  HighlightOutcome highlight(const HighlightRequest& request, CancelFlag cancel,
                             std::chrono::nanoseconds time_budget) const;

  const HighlightLimits& limits() const { return limits_; }

 private:
  std::vector<std::shared_ptr<const HighlightProvider>> providers_;
  HighlightLimits limits_;
};

// The process-wide service, created once on first use.
std::shared_ptr<const HighlightService> shared_service();

}  // namespace highlight
