#include "media_viewer/external.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <span>
#include <vector>

#include "platform/crypto/crypto.h"

namespace media_viewer {

Fingerprint hash_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {std::nullopt, errno};
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {std::nullopt, errno};
  if (!S_ISREG(st.st_mode)) return {std::nullopt, Fingerprint::kNotRegularFile};
  platform::crypto::Sha256 sha;
  std::vector<std::uint8_t> buffer(HASH_READ_SIZE);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) return {std::nullopt, errno};
    if (n == 0) break;
    sha.update(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
  }
  return {sha.finish(), 0};
}

std::optional<WatchedFile> first_changed_file(const std::vector<WatchedFile>& files) {
  for (const WatchedFile& file : files)
    if (hash_file(file.path) != file.fingerprint) return file;
  return std::nullopt;
}

}  // namespace media_viewer
