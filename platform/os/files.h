// File primitives: atomic replace, capped reads, identity, no-follow opens,
// rename without replacing and private temporary folders.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace platform::os {

enum class FileErrorKind { NotFound, PermissionDenied, AlreadyExists, InvalidInput, TooLarge, Other };

// A failure of a file operation: what kind it is (for callers that must
// tell a missing file from other failures) and the sentence to show.
struct FileError {
    FileErrorKind kind = FileErrorKind::Other;
    std::string message;
    // The system's error number when the failure came from the system, else 0.
    int system_error = 0;
};

// The kind and the system's own message for an errno value.
FileError file_error_from_errno(int error_number);

// An owned file descriptor, closed on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd();
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset();

private:
    int fd_ = -1;
};

// Opens for reading (close-on-exec) without waiting: a FIFO with no writer
// opens at once. With `follow_links` false a symbolic link as the last
// component is refused.
std::expected<UniqueFd, FileError> open_for_reading(const std::string& path, bool follow_links = true);

// Opens for reading without following a symbolic link in the last component.
inline std::expected<UniqueFd, FileError> open_no_follow(const std::string& path) {
    return open_for_reading(path, false);
}

// Opens a regular file for reading the same way, then checks what was opened
// (fstat): a FIFO, socket or device fails with kind InvalidInput and "not a
// regular file", a folder with the system's "Is a directory" (EISDIR). A
// path that names anything but a file with an end is never read from.
inline constexpr std::string_view kNotRegularFile = "not a regular file";
std::expected<UniqueFd, FileError> open_regular_file(const std::string& path, bool follow_links = true);

// Reads a whole file.
std::expected<std::string, FileError> read_file(const std::string& path, bool follow_links = true);

// Reads at most `limit` bytes (a FIFO, socket or device is refused as "not a
// regular file"): the read stops after limit + 1 bytes and a
// longer file fails with kind TooLarge and the message "file is too large"
// followed by " (more than <limit> bytes)". A file of exactly `limit` bytes
// is read whole.
std::expected<std::string, FileError> read_file_capped(const std::string& path, std::size_t limit,
                                                       bool follow_links = true);
std::expected<std::string, FileError> read_fd_capped(int fd, std::size_t limit);

// Which file a path names: two paths with equal identities are the same file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::expected<FileIdentity, FileError> file_identity(const std::string& path, bool follow_links = true);
std::expected<FileIdentity, FileError> file_identity_of_fd(int fd);

// The full final path of an existing file or folder: absolute, with
// symbolic links, "." and ".." resolved.
std::expected<std::string, FileError> canonical_path(const std::string& path);

// Renames `from` to `to` only when nothing exists at `to` (kind
// AlreadyExists otherwise). Where the file system cannot rename without
// replacing, a regular file is linked at `to` and then unlinked at `from`.
std::expected<void, FileError> rename_no_replace(const std::string& from, const std::string& to);

// What a replacement could not carry over from the file it replaced.
struct ReplaceNotes {
    // The replaced file belonged to another user, who could not be made the
    // new file's owner (only a privileged user may give files away): the new
    // file belongs to the writer. `previous_owner` names that user (the login
    // name, else the numeric id).
    bool owner_changed = false;
    std::string previous_owner;
};

struct AtomicReplaceOptions {
    // Name of the temporary file: prefix + random letters and digits.
    std::string temp_prefix = ".nuv-save-";
    std::size_t random_length = 6;
    // Names drawn before giving up when every drawn name exists.
    std::size_t max_attempts = 65536;
    // Runs after the bytes are on disk and immediately before the rename;
    // an error here deletes the temporary file and is returned as it is.
    std::function<std::expected<void, FileError>()> before_rename;
    // False: fail (kind AlreadyExists) instead of replacing a file that
    // appeared at the target meanwhile.
    bool replace_existing = true;
    // Filled in on success when given.
    ReplaceNotes* notes = nullptr;
};

// Replaces (or creates) the file at `target` with `bytes`: a temporary file
// is created exclusively in the target's folder ("." when the path has no
// folder), written, flushed, given the mode of the existing target (or the
// usual mode of a new file) and, where the user may set them, its owner,
// group and extended attributes (access control lists included), flushed
// again and renamed over the target; then the folder is flushed. The
// temporary file stays locked (flock) until it is renamed, which tells a
// live writer's file from one a killed writer left (see
// remove_stale_temp_files). Writes past the file-size limit fail with kind
// TooLarge instead of ending the process (ignore_file_size_signal). The target path is used as given (a symbolic link
// at the target is replaced by the new file; resolve it first to write
// through it). The folder must exist. On any failure the target is left as
// it was and the temporary file is removed.
// Errors: creating the temporary file fails with the system's message +
// " at path " + the quoted temporary path; when every name drawn exists,
// "too many temporary files exist at path " + the quoted folder (kind
// AlreadyExists); other failures carry the system's message.
std::expected<void, FileError> atomic_replace(const std::string& target, std::string_view bytes,
                                              const AtomicReplaceOptions& options = {});
// The same for bytes given as pieces, written one after the other (a text
// held in pieces is written without first being copied into one string).
std::expected<void, FileError> atomic_replace(const std::string& target, std::span<const std::string_view> pieces,
                                              const AtomicReplaceOptions& options = {});

// Temporary files of atomic_replace that a killed writer left in `folder`:
// regular files of the current user named `prefix` followed by exactly
// `random_length` letters and digits, unchanged for at least `min_age` and
// not locked by a live writer, are removed. Returns how many; a folder that
// cannot be read removes nothing.
std::size_t remove_stale_temp_files(const std::string& folder, std::string_view prefix, std::size_t random_length,
                                    std::chrono::seconds min_age);

// Makes writes past the file-size limit fail (EFBIG) instead of ending the
// process: SIGXFSZ is ignored unless the program set its own handler.
void ignore_file_size_signal();

// A path in double quotes with each backslash and double quote escaped.
std::string quoted_path(std::string_view path);

// The folder part of a path as used for the temporary file: "." when empty.
std::string containing_folder(const std::string& path);

// Creates a new folder only the current user can use (mode 0700) inside
// `parent` (the system's temporary folder, $TMPDIR or /tmp, when absent).
std::expected<std::string, FileError> make_private_temp_folder(const std::string& prefix,
                                                               const std::optional<std::string>& parent = std::nullopt);

// A private temporary folder that is removed with its contents when the
// object goes away.
class TempFolder {
public:
    static std::expected<TempFolder, FileError> create(const std::string& prefix = "nuv-",
                                                       const std::optional<std::string>& parent = std::nullopt);
    TempFolder(TempFolder&& other) noexcept : path_(std::exchange(other.path_, std::string())) {}
    TempFolder& operator=(TempFolder&& other) noexcept;
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();
    const std::string& path() const { return path_; }
    // Keeps the folder on disk and returns its path.
    std::string release() { return std::exchange(path_, std::string()); }

private:
    explicit TempFolder(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

// Removes a file or a folder tree; nothing at the path is success.
std::expected<void, FileError> remove_tree(const std::string& path);

}  // namespace platform::os
