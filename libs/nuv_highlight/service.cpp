/*
 * Registers providers, picks one for each request and lets only well-formed answers through.
 * Registration checks a descriptor completely before the provider joins a list sorted by
 * precedence. A request passes the cheap checks of version, size, cancellation and budget first,
 * then the list is searched by language name, the grammar is prepared, the clock starts and the
 * provider runs. Its answer is tested again for cancellation, time, count and span order before it
 * is handed on. Highlighting only reads the list and takes no lock, so registration has to be
 * finished before requests begin.
 */
#include "nuv_highlight/service.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "nuv_highlight/builtin.h"
#include "platform/base/ascii.h"

namespace highlight {

std::string_view error_name(HighlightError error) {
  switch (error) {
    case HighlightError::IncompatibleApi: return "IncompatibleApi";
    case HighlightError::InvalidDescriptor: return "InvalidDescriptor";
    case HighlightError::DuplicateProvider: return "DuplicateProvider";
    case HighlightError::InputLimit: return "InputLimit";
    case HighlightError::OutputLimit: return "OutputLimit";
    case HighlightError::InvalidResponse: return "InvalidResponse";
    case HighlightError::Cancelled: return "Cancelled";
    case HighlightError::TimedOut: return "TimedOut";
    case HighlightError::ProviderFailed: return "ProviderFailed";
  }
  return "ProviderFailed";
}

// The kind's numeric value is the index into both tables, so their order must follow TokenKind.
// Plain has the value 8, one past the eight colours, and so falls out at the range check.
std::optional<uint32_t> token_colour(TokenKind kind, bool dark) {
  // Keyword, String, Comment, Number, Type, Function, Operator, Constant.
  static constexpr uint32_t kLight[] = {0x6D28D9, 0x166534, 0x64748B, 0x9A3412, 0x0E7490, 0x1D4ED8, 0x9D174D, 0x9A3412};
  static constexpr uint32_t kDark[] = {0xC4B5FD, 0x86EFAC, 0x94A3B8, 0xFDBA74, 0x67E8F9, 0x93C5FD, 0xF9A8D4, 0xFDBA74};
  const auto i = static_cast<std::size_t>(kind);
  if (i >= std::size(kLight)) return std::nullopt;
  return dark ? kDark[i] : kLight[i];
}

std::string token_colour_hex(TokenKind kind) {
  const std::optional<uint32_t> colour = token_colour(kind);
  if (!colour) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(6, '0');
  // Takes the highest four bits first: for 0x6D28D9 the shift by 20 gives '6', the shift by 16
  // gives 'd', and the whole is "6d28d9".
  for (int i = 0; i < 6; ++i) out[static_cast<std::size_t>(i)] = kDigits[(*colour >> (20 - 4 * i)) & 0xF];
  return out;
}

std::string describe_span(const HighlightSpan& span) {
  // Indexed by the kind without a range check, so a new TokenKind needs its name here at the same
  // position.
  static constexpr std::string_view kNames[] = {"Keyword", "String",   "Comment",  "Number", "Type",
                                                "Function", "Operator", "Constant", "Plain"};
  return std::to_string(span.start) + ".." + std::to_string(span.end) + ":" +
         std::string(kNames[static_cast<size_t>(span.kind)]);
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

using platform::base::ascii_lower;

// Folds only A to Z; bytes outside ASCII have to match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool valid_id(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == '_';
    if (!ok) return false;
  }
  return true;
}

// Outer white space is refused because a request's language is trimmed before it is compared, so
// such a name could never match. The test for an empty trimmed name comes first, which keeps
// front() and back() off an empty string.
bool valid_grammar_name(std::string_view name) {
  if (trim(name).empty()) return false;
  return !is_space(name.front()) && !is_space(name.back());
}

// Tells whether an offset falls between UTF-8 characters: a byte of the form 10xxxxxx continues a
// character. In "é", the bytes C3 A9, offsets 0 and 2 are boundaries and 1 is not.
bool is_boundary(std::string_view code, uint64_t offset) {
  if (offset == 0 || offset == code.size()) return true;
  if (offset > code.size()) return false;
  return (static_cast<unsigned char>(code[offset]) & 0xC0) != 0x80;
}

HighlightOutcome failed(uint64_t request_id, HighlightError error) {
  HighlightOutcome out;
  out.request_id = request_id;
  out.status = std::unexpected(error);
  return out;
}

}  // namespace

HighlightService::HighlightService(HighlightLimits limits) : limits_(limits) {}

std::unique_ptr<HighlightService> HighlightService::create() {
  auto service = std::make_unique<HighlightService>();
  auto registered = service->register_provider(BuiltinProvider::create());
  if (!registered) {
    // Cannot happen with a correct built-in provider. Release builds log it
    // and go on without it: code stays uncoloured.
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(kBuiltinRefused.size()), kBuiltinRefused.data(),
                 static_cast<int>(error_name(registered.error()).size()), error_name(registered.error()).data());
    assert(!"valid built-in provider");
  }
  return service;
}

std::expected<void, HighlightError> HighlightService::register_provider(
    std::shared_ptr<const HighlightProvider> provider) {
  if (!provider) return std::unexpected(HighlightError::InvalidDescriptor);
  const ProviderDescriptor& d = provider->descriptor();
  if (d.api_version != kApiVersion) return std::unexpected(HighlightError::IncompatibleApi);
  if (!valid_id(d.id) || d.version.empty()) return std::unexpected(HighlightError::InvalidDescriptor);
  // Names and aliases of all the provider's grammars share this list in lower case, so a grammar
  // "Lua" with the alias "lua" is refused. Names that another provider also has are accepted; the
  // sort order below decides between them.
  std::vector<std::string> seen;
  for (const GrammarEntry& g : d.grammars) {
    auto check = [&seen](const std::string& name) {
      if (!valid_grammar_name(name)) return false;
      std::string lower = ascii_lower(name);
      if (std::find(seen.begin(), seen.end(), lower) != seen.end()) return false;
      seen.push_back(std::move(lower));
      return true;
    };
    if (!check(g.name)) return std::unexpected(HighlightError::InvalidDescriptor);
    for (const std::string& alias : g.aliases)
      if (!check(alias)) return std::unexpected(HighlightError::InvalidDescriptor);
  }
  for (const auto& p : providers_) {
    if (p->descriptor().id == d.id) return std::unexpected(HighlightError::DuplicateProvider);
  }
  providers_.push_back(std::move(provider));
  // Higher priority comes first and equal priorities go by id. As ids are unique, the order does
  // not depend on the order of registration.
  std::stable_sort(providers_.begin(), providers_.end(), [](const auto& a, const auto& b) {
    const ProviderDescriptor& x = a->descriptor();
    const ProviderDescriptor& y = b->descriptor();
    if (x.priority != y.priority) return x.priority > y.priority;
    return x.id < y.id;
  });
  return {};
}

HighlightOutcome HighlightService::highlight(const HighlightRequest& request, CancelFlag cancel) const {
  return highlight(request, std::move(cancel), limits_.time_budget);
}

HighlightOutcome HighlightService::highlight(const HighlightRequest& request, CancelFlag cancel,
                                             std::chrono::nanoseconds time_budget) const {
  const uint64_t id = request.request_id;
  if (request.api_version != kApiVersion) return failed(id, HighlightError::IncompatibleApi);
  const std::string& code = request.code;
  if (code.size() > limits_.max_input_bytes) return failed(id, HighlightError::InputLimit);
  // Measures each line with its line feed: under the standard limit of 16384, a line of 16383
  // bytes plus its feed passes and one more byte fails.
  for (size_t start = 0; start < code.size();) {
    size_t nl = code.find('\n', start);
    size_t end = nl == std::string::npos ? code.size() : nl + 1;
    if (end - start > limits_.max_line_bytes) return failed(id, HighlightError::InputLimit);
    start = end;
  }
  if (cancel && cancel->load(std::memory_order_relaxed)) return failed(id, HighlightError::Cancelled);
  if (time_budget <= std::chrono::nanoseconds::zero()) return failed(id, HighlightError::TimedOut);
  std::string_view language = trim(request.language);
  const HighlightProvider* chosen = nullptr;
  const GrammarEntry* grammar = nullptr;
  // The first match in provider order wins, so a provider of higher priority hides the same name
  // in a later one, even where it matches only through an alias.
  for (const auto& p : providers_) {
    for (const GrammarEntry& g : p->descriptor().grammars) {
      bool hit = equals_ignoring_ascii_case(g.name, language);
      for (size_t i = 0; !hit && i < g.aliases.size(); ++i) hit = equals_ignoring_ascii_case(g.aliases[i], language);
      if (hit) {
        chosen = p.get();
        grammar = &g;
        break;
      }
    }
    if (chosen != nullptr) break;
  }
  // An unknown or empty language is no error: the outcome is a success without spans, and the code
  // stays plain.
  if (chosen == nullptr || language.empty()) {
    HighlightOutcome out;
    out.request_id = id;
    return out;
  }

  // The grammar's one-time preparation is not part of the request's time.
  if (!(cancel && cancel->load(std::memory_order_relaxed))) chosen->prepare(grammar->name, cancel.get());
  HighlightContext context;
  context.cancel = std::move(cancel);
  // The clock starts only here, after the preparation, and every later out_of_time() call measures
  // from this point.
  context.start = std::chrono::steady_clock::now();
  context.max_input_bytes = limits_.max_input_bytes;
  context.max_line_bytes = limits_.max_line_bytes;
  context.max_spans = limits_.max_spans;
  context.time_budget = time_budget;
  if (context.cancelled()) return failed(id, HighlightError::Cancelled);
  if (context.out_of_time()) return failed(id, HighlightError::TimedOut);

  HighlightRequest resolved;
  // The provider gets the grammar's declared name, not the alias or letter case the requester
  // used.
  resolved.language = grammar->name;
  resolved.code = code;
  resolved.request_id = id;
  resolved.api_version = request.api_version;
  // Starts as a failure, since a default-constructed response would count as a success.
  std::expected<HighlightResponse, HighlightError> response = std::unexpected(HighlightError::ProviderFailed);
  try {
    response = chosen->highlight(resolved, context);
  } catch (...) {
    return failed(id, HighlightError::ProviderFailed);
  }
  if (!response) return failed(id, response.error());
  // Checked again after the provider returns: an answer that arrives after cancellation or past
  // the budget is dropped, even if it is complete.
  if (context.cancelled()) return failed(id, HighlightError::Cancelled);
  if (context.out_of_time()) return failed(id, HighlightError::TimedOut);

  if (response->api_version != kApiVersion || response->request_id != id) {
    return failed(id, HighlightError::InvalidResponse);
  }
  if (response->spans.size() > limits_.max_spans) return failed(id, HighlightError::OutputLimit);
  // Spans must be non-empty, ascending and on character boundaries. 0..3 followed by 3..5 is
  // accepted, since touching is allowed; 0..3 followed by 2..5 is refused. One bad span rejects
  // the whole answer.
  uint64_t previous_end = 0;
  for (const HighlightSpan& s : response->spans) {
    if (s.start < previous_end || s.start >= s.end || s.end > code.size() || !is_boundary(code, s.start) ||
        !is_boundary(code, s.end)) {
      return failed(id, HighlightError::InvalidResponse);
    }
    previous_end = s.end;
  }
  HighlightOutcome out;
  out.spans = std::move(response->spans);
  out.request_id = id;
  return out;
}

std::shared_ptr<const HighlightService> shared_service() {
  static const std::shared_ptr<const HighlightService> service(HighlightService::create().release());
  return service;
}

}  // namespace highlight
