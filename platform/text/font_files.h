// Installed font files by the characters they have, for callers that embed
// font programs themselves (the PDF writer) rather than shaping through the
// text system.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace platform::text {

// An installed font file (and its face in a collection) that has a character.
struct FontFileCandidate {
  std::string path;
  int face_index = 0;
};

// The installed font files that have the character, best first (fontconfig's
// order for a regular upright face). Sorts every installed font on each
// call: meant for rare lookups such as a script no chosen font covers.
std::vector<FontFileCandidate> font_files_covering(char32_t c);

// The characters of `chars` that no installed font has, in their order. Reads
// the installed fonts' coverage once per call.
std::vector<char32_t> characters_without_font(std::span<const char32_t> chars);

}  // namespace platform::text
