// Parses arbitrary input with every feature set and checks that every event
// range lies inside the input on character boundaries, that ranges nest, and
// that the streaming and the stored forms render alike, that a parse in parts
// gives the streaming form's events, and that CRLF line endings render like
// LF ones.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>

#include "platform/markdown/markdown.h"
#include "platform/markdown/tests/range_check.h"

namespace md = platform::markdown;

namespace {

// Every field of each event, strings by content, one line an event.
class Recorder final : public md::EventSink {
 public:
  void on_event(const md::Event& e) override {
    out += std::to_string(static_cast<int>(e.type)) + " " + std::to_string(static_cast<int>(e.tag)) + " " +
           std::to_string(static_cast<int>(e.link_type)) + " " + std::to_string(e.level) + " " +
           std::to_string(e.fenced) + std::to_string(e.ordered) + std::to_string(e.tight) + std::to_string(e.checked) +
           " " + std::to_string(e.start) + " " + std::to_string(e.end) + " " + std::to_string(e.number);
    for (std::string_view s : {e.text, e.label, e.destination, e.title, e.id, e.classes}) {
      out += '|';
      out += s;
    }
    for (md::Alignment a : e.alignments) out += std::to_string(static_cast<int>(a));
    out += '\n';
  }
  std::string out;
};

}  // namespace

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
  // Parsed in parts, the text gives the streaming form's events.
  for (md::Options options : {md::kPlain, md::kEveryExtension}) {
    Recorder whole;
    md::parse(text, options, whole);
    std::deque<Recorder> parts;
    md::parse_in_parts(text, options, 3,
                       [&](std::size_t, std::size_t) -> md::EventSink& { return parts.emplace_back(); });
    std::string joined;
    for (const Recorder& part : parts) joined += part.out;
    if (joined != whole.out) {
      std::fprintf(stderr, "options %u: the parts' events differ\n", options);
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
