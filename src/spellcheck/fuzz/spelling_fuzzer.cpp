// Reads arbitrary bytes as a text to spellcheck and as a user dictionary
// file: the words found are ordered, non-empty ranges inside the text, and a
// dictionary that reads writes back as a text that reads the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "spellcheck/spelling_words.h"
#include "spellcheck/user_dictionary.h"
#include "text_analysis/text_analysis.h"

using nuv_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t last_end = 0;
  for (const spellcheck::WordRange& r : spellcheck::spelling_words(text)) {
    check(r.start < r.end && r.end <= text.size(), "a word lies inside the text and is not empty");
    check(last_end <= r.start, "words come in order without overlapping");
    last_end = r.end;
    const std::string_view word = text.substr(r.start, r.end - r.start);
    check(!text_analysis::is_mixed_case(word), "mixed-case words are left out");
    (void)spellcheck::word_script(word);
  }
  if (auto words = spellcheck::parse_user_dictionary(text)) {
    for (const std::string& w : *words) check(!w.empty(), "no empty word");
    auto again = spellcheck::parse_user_dictionary(spellcheck::serialize_user_dictionary(*words));
    check(again && *again == *words, "a dictionary reads back as written");
  }
  return 0;
}
