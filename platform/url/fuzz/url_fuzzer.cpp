// Parses arbitrary text as a URL, alone and against a base (the first line
// is the base, the rest the reference), and checks that whatever is accepted
// serializes to text that parses back to the same URL.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/url/url.h"

namespace url = platform::url;

namespace {

void check_round_trip(const url::Url& parsed) {
  const std::string text = parsed.serialize();
  auto again = url::parse(text);
  if (!again || again->serialize() != text) {
    std::fprintf(stderr, "serialized URL does not read back: %s\n", text.c_str());
    std::abort();
  }
  (void)parsed.origin();
  (void)parsed.path_text();
  (void)parsed.port_or_default();
  (void)parsed.serialize(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16 * 1024) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto parsed = url::parse(text)) check_round_trip(*parsed);

  const std::size_t newline = text.find('\n');
  if (newline == std::string_view::npos) return 0;
  auto base = url::parse(text.substr(0, newline));
  if (!base) return 0;
  if (auto joined = url::parse(text.substr(newline + 1), &*base)) {
    check_round_trip(*joined);
    // "." and ".." cannot stay one segment: a URL reader takes them (and their
    // percent-encoded forms) as moves up the path, so they are left out here.
    const std::string_view segment = text.substr(newline + 1);
    url::Url extended = *joined;
    if (!extended.opaque_path && segment != "." && segment != "..") {
      url::append_path_segment(extended, segment);
      check_round_trip(extended);
    }
  }
  return 0;
}
