#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/memory.h"
#include "platform/markdown/markdown.h"

namespace platform::markdown {

// Owns strings made while parsing (decoded text, joined lines). Chunks never
// move, so views into them stay valid while the storage lives.
class Storage {
 public:
  std::string_view copy(std::string_view text);
  char* allocate(std::size_t size);
  std::span<const Alignment> copy(std::span<const Alignment> alignments);
  void clear();

 private:
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::vector<std::unique_ptr<char[]>> big_;
  char* cursor_ = nullptr;
  std::size_t left_ = 0;
  std::size_t used_chunks_ = 0;
};

namespace detail {

std::uint32_t decode_utf8(std::string_view s, std::size_t pos, std::size_t* len);
std::uint32_t decode_utf8_before(std::string_view s, std::size_t pos);
bool is_unicode_whitespace(std::uint32_t cp);
bool is_unicode_punctuation(std::uint32_t cp);
void append_utf8(std::string& out, std::uint32_t cp);
using platform::base::advise_huge_pages;

}  // namespace detail
}  // namespace platform::markdown
