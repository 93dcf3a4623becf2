/*
 * Fingerprints a file by identity and SHA-256 digest, both taken from one open descriptor, so they
 * describe the same file even if the path is replaced meanwhile.
 */
#include "atomic_file/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/crypto/crypto.h"

namespace atomic_file {

std::expected<FileFingerprint, FileError> open_and_hash(const std::string& path) {
    // Only a regular file has an end to hash up to: a FIFO would fail its
    // reads and a device such as /dev/zero would never end.
    auto fd = platform::os::open_regular_file(path);
    if (!fd) {
        if (fd.error().kind == platform::os::FileErrorKind::InvalidInput || fd.error().system_error == EISDIR)
            return std::unexpected(FileError{platform::os::FileErrorKind::Other, std::string(kNotRegularFile), 0});
        return std::unexpected(fd.error());
    }
    auto id = platform::os::file_identity_of_fd(fd->get());
    if (!id) return std::unexpected(id.error());

    platform::crypto::Sha256 hash;
    std::uint8_t buffer[65536];
    // pread takes an explicit offset, so a read interrupted by a signal is repeated at the same
    // place. Zero bytes read means the end of the file.
    for (off_t offset = 0;;) {
        ssize_t n = pread(fd->get(), buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(platform::os::file_error_from_errno(errno));
        }
        if (n == 0) break;
        hash.update(std::span<const std::uint8_t>(buffer, size_t(n)));
        offset += n;
    }
    FileFingerprint fp;
    fp.identity.id = *id;
    // The shared handle takes over the descriptor and keeps it open after the return; fd no longer
    // owns it from here on.
    fp.identity.handle = std::make_shared<platform::os::UniqueFd>(std::move(*fd));
    fp.sha256 = hash.finish();
    return fp;
}

// A failure is stored as its message text, so two failures with the same path and message compare
// equal.
InputFingerprint input_fingerprint(const std::string& path) {
    auto fp = open_and_hash(path);
    if (fp) return {path, std::move(*fp)};
    return {path, fp.error().message};
}

}  // namespace atomic_file
