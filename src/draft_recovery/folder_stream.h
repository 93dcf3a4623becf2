// Reading the entries of a folder through its own descriptor, so that each
// entry is looked at with the *at calls and nothing is followed; the stream
// and the descriptor close together.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <expected>
#include <memory>
#include <string>

namespace draft_recovery::detail {

struct CloseFolder {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using FolderStream = std::unique_ptr<DIR, CloseFolder>;

// The folder opened for reading its entries, or the errno of the failure.
inline std::expected<FolderStream, int> open_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error_number = errno;
    ::close(fd);
    return std::unexpected(error_number);
  }
  return FolderStream(dir);
}

}  // namespace draft_recovery::detail
