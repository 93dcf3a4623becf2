/*
 * Reduces a file to a fingerprint and finds the first watched file whose fingerprint differs; the
 * error is compared as well, so a file that stays unreadable for the same reason counts as
 * unchanged.
 */
#include "media_viewer/external.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/crypto/crypto.h"

namespace media_viewer {

Fingerprint hash_file(const std::string& path) {
  // Without waiting: a FIFO at the path is refused below, not waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {std::nullopt, errno};
  // A folder opens without error, so it is found out here.
  auto digest = platform::crypto::sha256_of_regular_file(fd, HASH_READ_SIZE);
  ::close(fd);
  if (!digest) return {std::nullopt, digest.error() == platform::crypto::kNotRegularFile ? Fingerprint::kNotRegularFile
                                                                                            : digest.error()};
  return {*digest, 0};
}

std::optional<WatchedFile> first_changed_file(const std::vector<WatchedFile>& files) {
  for (const WatchedFile& file : files)
    if (hash_file(file.path) != file.fingerprint) return file;
  return std::nullopt;
}

}  // namespace media_viewer
