// The versions the save loop writes: a long first paragraph made of one
// repeated digit, so that a torn file cannot pass for a version.
#pragma once

#include <string>

namespace save_versions {

inline std::string paragraph(std::size_t version) {
  return "Version " + std::to_string(version) + " " + std::string(64 * 1024, static_cast<char>('0' + version % 10));
}
inline std::string document(const std::string& paragraph) { return "# Title\r\n\r\n" + paragraph + "\r\n\r\nTail line.\r\n"; }

}  // namespace save_versions
