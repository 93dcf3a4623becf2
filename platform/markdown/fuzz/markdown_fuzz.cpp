// Parses arbitrary input with every feature set and checks that every event
// range lies inside the input on character boundaries, that ranges nest, and
// that the streaming and the stored forms render alike, and that CRLF line
// endings render like LF ones.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/markdown/markdown.h"
#include "platform/markdown/tests/range_check.h"

namespace md = platform::markdown;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (md::Options options : {md::kPlain, md::kExtended, md::kEveryExtension}) {
    const md::ParseResult result = md::parse(text, options);
    const std::string problem = md::testing::check_events(text, result.events);
    if (!problem.empty()) {
      std::fprintf(stderr, "options %u: %s\n", options, problem.c_str());
      std::abort();
    }
    for (const md::ReferenceDefinition& d : result.definitions) {
      if (d.start > d.end || d.end > size) std::abort();
    }
    // The streaming renderer and the event vector agree.
    if (md::render_html(text, options) != md::render_html(result.events)) {
      std::fprintf(stderr, "options %u: streaming and stored events render differently\n", options);
      std::abort();
    }
  }
  // CRLF line endings render exactly like LF ones.
  if (text.find('\r') == std::string_view::npos && text.find('\n') != std::string_view::npos) {
    std::string crlf;
    for (char c : text) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    for (md::Options options : {md::kPlain, md::kExtended}) {
      if (md::render_html(text, options) != md::render_html(crlf, options)) {
        std::fprintf(stderr, "options %u: CRLF renders differently\n", options);
        std::abort();
      }
    }
  }
  return 0;
}
