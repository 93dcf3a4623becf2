// The application's spelling checker behind the text element's service.
#include "block_editor/block_editor.h"
#include "spellcheck/spellcheck.h"

namespace block_editor {

SpellingService checker_spelling_service() {
  SpellingService service;
  service.check_text = [](std::string_view text) {
    std::vector<ByteSpan> marks;
    // Only marks that are not empty and end inside the text are kept: for a text of 10 bytes 3..7
    // passes, while 4..4 and 8..12 are dropped.
    for (const spellcheck::MisspelledWord& w : spellcheck::check_text(text).flagged)
      if (w.start < w.end && w.end <= text.size()) marks.push_back({w.start, w.end});
    return marks;
  };
  service.cached_result_id = [](std::string_view text) { return spellcheck::revision_for_text(text); };
  return service;
}

}  // namespace block_editor
