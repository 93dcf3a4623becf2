// Highlights arbitrary code with the built-in grammars, as a fenced code block
// is highlighted: the first line names the language (an unknown name picks one
// of the grammars by its bytes, so every input exercises one), the rest is the
// code. Checks that the service never refuses the built-in provider's answer
// as malformed and that accepted spans are ordered ranges inside the code.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "nuv_highlight/builtin.h"
#include "nuv_highlight/service.h"
#include "platform/unicode/unicode.h"

using nuv_fuzz::check;

namespace {

bool known(const highlight::ProviderDescriptor& descriptor, std::string_view name) {
  for (const auto& grammar : descriptor.grammars) {
    if (grammar.name == name) return true;
    for (const auto& alias : grammar.aliases) {
      if (alias == name) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 32 * 1024) return -1;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Documents, and so their code blocks, are UTF-8.
  if (!platform::unicode::is_valid_utf8(text)) return -1;
  static const std::shared_ptr<const highlight::HighlightService> service = highlight::shared_service();
  static const std::shared_ptr<highlight::BuiltinProvider> provider = highlight::BuiltinProvider::create();
  const auto& grammars = provider->descriptor().grammars;
  check(!grammars.empty(), "the built-in provider has no grammars");

  const std::size_t newline = text.find('\n');
  std::string_view language = text.substr(0, newline);
  const std::string_view code = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
  if (!known(provider->descriptor(), language)) {
    std::size_t pick = 0;
    for (char c : language) pick = pick * 31 + static_cast<unsigned char>(c);
    language = grammars[pick % grammars.size()].name;
  }

  highlight::HighlightRequest request;
  request.language = std::string(language);
  request.code = std::string(code);
  request.request_id = 7;
  const highlight::HighlightOutcome outcome = service->highlight(request, nullptr);
  if (!outcome.status) {
    check(outcome.status.error() != highlight::HighlightError::InvalidResponse,
          "the built-in provider gave a malformed answer");
    check(outcome.spans.empty(), "a failure came with spans");
    return 0;
  }
  check(outcome.request_id == request.request_id, "the answer is for another request");
  std::uint64_t previous_end = 0;
  for (const auto& span : outcome.spans) {
    check(span.start < span.end && span.end <= code.size(), "a span lies outside the code");
    check(span.start >= previous_end, "spans overlap or are out of order");
    previous_end = span.end;
  }
  return 0;
}
