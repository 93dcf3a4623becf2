// The long differential run: every input is rendered by this parser and by
// cmark-gfm and md4c in both flavours; where the two judges agree and this
// parser does not, and no reviewed rule difference explains it, the input is
// a fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/markdown/tests/differential.h"

namespace mt = platform::markdown::testing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;  // small inputs minimise well and run fast
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (mt::Flavour flavour : {mt::Flavour::kCommonMark, mt::Flavour::kGfm}) {
    if (mt::suspect(text, flavour) && !mt::known_change_for(text, flavour)) {
      const std::string small = mt::minimize(text, flavour);
      std::fprintf(stderr, "differs from both judges (flavour %d): %s\njudges: %s\nours:   %s\n",
                   static_cast<int>(flavour), small.c_str(), mt::judge_cmark(small, flavour).c_str(),
                   mt::ours(small, flavour).c_str());
      std::abort();
    }
  }
  return 0;
}
