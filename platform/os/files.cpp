/*
 * Wraps POSIX file calls so that failures come back as FileError values. Everything that writes a
 * file runs through write_through_temp_file, which settles the mode, fills a locked temporary file
 * beside the target, flushes it and renames it into place; remove_stale_temp_files relies on that
 * same lock to tell abandoned files from live ones. Path-based reading goes through
 * open_for_reading, then a regular-file check on the descriptor, then read_fd_capped. Errors are
 * taken from errno, so a failing call's error has to be captured before any cleanup call runs.
 */
#include "platform/os/files.h"
#include "platform/os/atomic_create.h"

#include "platform/base/random.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace platform::os {
namespace {

// ENOTDIR counts as NotFound because a path that runs through a plain file, such as "notes.txt/x",
// names nothing. Numbers outside the list, 0 included, become Other.
FileErrorKind kind_of(int e) {
    switch (e) {
        case ENOENT:
        case ENOTDIR:
            return FileErrorKind::NotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return FileErrorKind::PermissionDenied;
        case EEXIST:
        case ENOTEMPTY:
            return FileErrorKind::AlreadyExists;
        case EINVAL:
        case EISDIR:
        case ENAMETOOLONG:
            return FileErrorKind::InvalidInput;
        case EFBIG:
            return FileErrorKind::TooLarge;
        default:
            return FileErrorKind::Other;
    }
}

// Has to run directly after the failing call, since a close or unlink in between may overwrite
// errno.
FileError last_error() { return file_error_from_errno(errno); }

// The permission bits a newly created file gets: 0666 less the umask.
mode_t new_file_mode() {
    // The umask is read from /proc because umask() can report it only by setting it, which would
    // briefly change it for every thread. 022 stays in force when the file or its line is absent.
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            // Skips the six characters of "Umask:"; strtoul passes over the blank that follows and
            // reads octal.
            mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
            break;
        }
    }
    // With a mask of 022 this gives 0644, with 077 it gives 0600.
    return 0666 & ~mask;
}

std::string join_folder(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// write may take fewer bytes than asked, so the loop resumes at `done` until all are written. An
// interrupted call is repeated from the same place, and empty input makes no call at all.
std::expected<void, FileError> write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// A rename is an entry in the folder, so it is sure to survive a crash only once the folder itself
// is flushed. This is best effort: callers learn nothing of a failure.
void flush_folder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The login name of a user, else the numeric id.
std::string user_name(uid_t uid) {
    // The strings in `pw` point into `buffer`, so the name is copied into the returned string
    // before the buffer goes. An entry too big for the buffer makes the lookup fail and yields the
    // number.
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found != nullptr && found->pw_name != nullptr &&
        found->pw_name[0] != '\0')
        return found->pw_name;
    return std::to_string(uid);
}

// Gives the new file the owner and group of the one it replaces, as far as
// the user may, then the mode (a change of owner clears set-id bits), then
// the extended attributes the user may set. Failures leave the usual owner,
// group or attribute: the content matters more. Only a failure to set the
// mode is an error.
std::expected<void, FileError> copy_ownership_and_attributes(int from_fd, int to_fd, const struct stat& from,
                                                             mode_t mode, ReplaceNotes* notes) {
    // Owner and group are tried together first. If that is refused, an owner of -1 means "leave
    // unchanged", so the group can still be carried over alone.
    if (::fchown(to_fd, from.st_uid, from.st_gid) != 0) {
        (void)::fchown(to_fd, static_cast<uid_t>(-1), from.st_gid);
        struct stat now {};
        // The first fchown can also fail over the group alone, so the file's real owner is
        // compared before a change is noted.
        if (notes != nullptr && ::fstat(to_fd, &now) == 0 && now.st_uid != from.st_uid) {
            notes->owner_changed = true;
            notes->previous_owner = user_name(from.st_uid);
        }
    }
    if (::fchmod(to_fd, mode) != 0) return std::unexpected(last_error());
    // The source may be unreadable to this user. Owner and mode came from its stat result and are
    // already applied; just the extended attributes are left out.
    if (from_fd < 0) return {};
    ssize_t size = ::flistxattr(from_fd, nullptr, 0);
    if (size <= 0) return {};
    std::vector<char> names(static_cast<std::size_t>(size));
    // The first call asked for the size, this one fetches the names. If the list grew in between,
    // the call fails and the attributes are skipped.
    size = ::flistxattr(from_fd, names.data(), names.size());
    if (size <= 0) return {};
    std::vector<char> value;
    // The names lie end to end, each closed by a NUL: "user.a" and "user.b" take 14 bytes, so `at`
    // goes 0, 7, 14 and the loop ends.
    for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
        const char* name = names.data() + at;
        at += std::strlen(name) + 1;
        ssize_t length = ::fgetxattr(from_fd, name, nullptr, 0);
        if (length < 0) continue;
        value.resize(static_cast<std::size_t>(length));
        length = ::fgetxattr(from_fd, name, value.data(), value.size());
        if (length < 0) continue;
        (void)::fsetxattr(to_fd, name, value.data(), static_cast<std::size_t>(length), 0);
    }
    return {};
}

bool is_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

// The SA_SIGINFO test comes first because such a handler is stored in sa_sigaction, which may
// share its storage with sa_handler. After one successful change the signal is no longer at its
// default, so later calls change nothing. The setting is process-wide, and programs started by
// exec inherit it.
void ignore_file_size_signal() {
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
        current.sa_handler == SIG_DFL) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, nullptr);
    }
}

// Each entry passes cheap tests on its name first, then tests on the opened file, then the lock.
// An entry that fails any step is skipped without an error, so one odd file does not stop the
// sweep.
std::size_t remove_stale_temp_files(const std::string& folder, std::string_view prefix, std::size_t random_length,
                                    std::chrono::seconds min_age) {
    const std::string base = folder.empty() ? std::string(".") : folder;
    DIR* dir = ::opendir(base.c_str());
    if (dir == nullptr) return 0;
    const int dir_fd = ::dirfd(dir);
    const auto now = std::chrono::system_clock::now();
    std::size_t removed = 0;
    while (struct dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        // With the prefix ".nuv-save-" (10 characters) and a random length of 6, only names of
        // exactly 16 characters go on. The length test also ensures that the substr below starts
        // within the name.
        if (name.size() != prefix.size() + random_length || !name.starts_with(prefix)) continue;
        bool ours = true;
        for (char c : name.substr(prefix.size())) ours = ours && is_letter_or_digit(c);
        if (!ours) continue;
        // Opened relative to the folder's descriptor, so the entry is looked up in the folder
        // being listed even if its path is renamed meanwhile. O_NOFOLLOW refuses a symbolic link
        // and O_NONBLOCK keeps a FIFO from stalling the sweep.
        int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat st {};
        // These checks look at the open file, not the name. A modification time in the future
        // gives a negative age, which is below any non-negative `min_age`, so such a file stays.
        const bool candidate = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                               now - std::chrono::system_clock::from_time_t(st.st_mtime) >= min_age;
        // A live writer holds its lock until the rename; a killed one held none.
        if (candidate && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The writer may have renamed its file, or the name may have been reused, between the
            // open and the lock, so the name is looked up again and its device and inode compared
            // with the open file.
            struct stat named {};
            // Still the same file under that name: then it goes.
            if (::fstatat(dir_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev &&
                named.st_ino == st.st_ino && ::unlinkat(dir_fd, entry->d_name, 0) == 0) {
                ++removed;
            }
        }
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

FileError file_error_from_errno(int error_number) {
    return FileError{kind_of(error_number), std::strerror(error_number), error_number};
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this test, assigning an object to itself would close the descriptor it is meant to
    // keep.
    if (this != &other) {
        reset();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

UniqueFd::~UniqueFd() { reset(); }

// Setting -1 makes a second call harmless; closing twice could hit an unrelated file that was
// given the same number. An error from close is dropped, so code that needs it releases the
// descriptor and closes it itself.
void UniqueFd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::expected<UniqueFd, FileError> open_for_reading(const std::string& path, bool follow_links) {
    // c_str() ends at the first NUL, so a string with one inside would open a different, shorter
    // path.
    if (path.empty() || path.find('\0') != std::string::npos) {
        return std::unexpected(FileError{FileErrorKind::InvalidInput, "The path is not valid.", 0});
    }
    // Without blocking: opening a FIFO for reading would otherwise wait for a
    // writer forever. The flag is taken off again once the file is open.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (!follow_links) flags |= O_NOFOLLOW;
    int fd;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // With O_NOFOLLOW, ELOOP is what open reports for a link in the last component; the
        // general mapping would turn it into kind Other.
        if (!follow_links && errno == ELOOP) {
            return std::unexpected(
                FileError{FileErrorKind::InvalidInput, "The path is a symbolic link, which is not followed.", ELOOP});
        }
        return std::unexpected(last_error());
    }
    // Owned from here on, so the error return below closes it. The error is built before `owned`
    // is destroyed, so that close cannot disturb errno.
    UniqueFd owned(fd);
    int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return std::unexpected(last_error());
    return owned;
}

// Reads from the descriptor's current position and leaves it open. The size from fstat serves just
// to reserve memory: a file may grow meanwhile, and files under /proc report 0, so the loop runs
// to the end of input or the cap.
std::expected<std::string, FileError> read_fd_capped(int fd, std::size_t limit) {
    std::string out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        auto size = static_cast<std::size_t>(st.st_size);
        out.reserve(size < limit ? size : limit);
    }
    char buffer[65536];
    // One byte beyond the limit is enough to tell "exactly full" from "too long". With a limit of
    // 10 a 10-byte file ends at 10 and is returned, while a longer one stops at 11 and fails
    // below. SIZE_MAX is kept as it is, since adding 1 would wrap to 0 and read nothing.
    const std::size_t cap = limit == SIZE_MAX ? limit : limit + 1;
    while (out.size() < cap) {
        std::size_t want = std::min(sizeof buffer, cap - out.size());
        ssize_t n = ::read(fd, buffer, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    if (out.size() > limit) {
        return std::unexpected(FileError{FileErrorKind::TooLarge,
                                         "file is too large (more than " + std::to_string(limit) + " bytes)", 0});
    }
    return out;
}

std::expected<UniqueFd, FileError> open_regular_file(const std::string& path, bool follow_links) {
    auto fd = open_for_reading(path, follow_links);
    // A socket cannot be opened at all (ENXIO).
    if (!fd && fd.error().system_error == ENXIO)
        return std::unexpected(FileError{FileErrorKind::InvalidInput, std::string(kNotRegularFile), ENXIO});
    if (!fd) return fd;
    // A FIFO, socket or device has no end to read up to.
    struct stat st {};
    // Checked on the descriptor rather than the path, so the answer holds for the very file that
    // will be read, even if the path is pointed elsewhere meanwhile.
    if (::fstat(fd->get(), &st) != 0) return std::unexpected(last_error());
    if (S_ISDIR(st.st_mode)) return std::unexpected(file_error_from_errno(EISDIR));
    if (!S_ISREG(st.st_mode))
        return std::unexpected(FileError{FileErrorKind::InvalidInput, std::string(kNotRegularFile), 0});
    return fd;
}

std::expected<std::string, FileError> read_file_capped(const std::string& path, std::size_t limit,
                                                       bool follow_links) {
    auto fd = open_regular_file(path, follow_links);
    if (!fd) return std::unexpected(fd.error());
    return read_fd_capped(fd->get(), limit);
}

std::expected<std::string, FileError> read_file(const std::string& path, bool follow_links) {
    return read_file_capped(path, SIZE_MAX, follow_links);
}

// An inode number can be reused once its file is deleted, so a stored identity is meaningful only
// while that file exists. Holding a descriptor open, as with file_identity_of_fd, prevents the
// reuse.
std::expected<FileIdentity, FileError> file_identity(const std::string& path, bool follow_links) {
    struct stat st {};
    int rc = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0) return std::unexpected(last_error());
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::expected<FileIdentity, FileError> file_identity_of_fd(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(last_error());
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::expected<std::string, FileError> canonical_path(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        return std::unexpected(FileError{FileErrorKind::InvalidInput, "The path is not valid.", 0});
    }
    // Given a null buffer, realpath allocates the result, which must be returned with free.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::unexpected(last_error());
    std::string out(resolved);
    std::free(resolved);
    return out;
}

std::expected<void, FileError> rename_no_replace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // Kept in a variable because the lstat below may change errno, and a non-regular file, which
    // takes no part in the link fallback, reports this first error.
    int e = errno;
    if (e != EINVAL && e != ENOSYS && e != EOPNOTSUPP) return std::unexpected(file_error_from_errno(e));
    // The file system cannot do it in one step: a hard link cannot replace
    // anything either.
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return std::unexpected(last_error());
    if (!S_ISREG(st.st_mode)) return std::unexpected(file_error_from_errno(e));
    // link fails with EEXIST when anything is at `to`, which keeps the no-replace promise. For a
    // moment both names refer to the same file.
    if (::link(from.c_str(), to.c_str()) != 0) return std::unexpected(last_error());
    // If the old name cannot be removed, the new one is taken back so that the file does not stay
    // under two names. The error is saved first because that unlink may overwrite errno.
    if (::unlink(from.c_str()) != 0) {
        FileError error = last_error();
        ::unlink(to.c_str());
        return std::unexpected(error);
    }
    return {};
}

// For example, a"b becomes "a\"b", with the outer quotes included.
std::string quoted_path(std::string_view path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Repeated slashes before the last part are dropped: "/a//b" gives "/a", "//x" gives "/", and a
// bare "x" gives ".".
std::string containing_folder(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    std::size_t end = slash;
    while (end > 0 && path[end - 1] == '/') --end;
    if (end == 0) return "/";
    return path.substr(0, end);
}

namespace {

// atomic_replace; a new file takes the attributes of `like` when given.
std::expected<void, FileError> write_through_temp_file(const std::string& target,
                                                       std::span<const std::string_view> pieces,
                                                       const AtomicReplaceOptions& options,
                                                       const std::string* like) {
    if (target.empty() || target.find('\0') != std::string::npos || target.back() == '/') {
        return std::unexpected(FileError{FileErrorKind::InvalidInput, "The path is not valid.", 0});
    }
    // A slash would place the temporary file in another folder, possibly on another file system,
    // where rename cannot move it to the target.
    if (options.temp_prefix.find('/') != std::string::npos) {
        return std::unexpected(FileError{FileErrorKind::InvalidInput, "The temporary file prefix is not valid.", 0});
    }
    const std::string folder = containing_folder(target);
    ignore_file_size_signal();
    ReplaceNotes notes;

    mode_t mode;
    struct stat st {};
    // True when mode, owner and attributes are to be copied from `attributes_source`, which is the
    // existing target or `like`; with `like` nothing is being replaced.
    bool replacing = false;
    std::string attributes_source = target;
    // stat follows links, so for a symbolic link the attributes come from the file it leads to,
    // although the rename later replaces the link itself. The mask 07777 drops the file type bits:
    // 0100644 becomes 0644.
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
        replacing = true;
    } else if (errno != ENOENT) {
        // Anything but a missing target, such as a folder that may not be searched, ends the work
        // before a temporary file exists.
        return std::unexpected(last_error());
    } else if (like != nullptr) {
        attributes_source = *like;
        if (::stat(attributes_source.c_str(), &st) != 0) return std::unexpected(last_error());
        mode = st.st_mode & 07777;
        replacing = true;
    } else {
        mode = new_file_mode();
    }

    // Create the temporary file exclusively, drawing a new name on a clash.
    UniqueFd fd;
    std::string temp_path;
    for (std::size_t attempt = 0; attempt < options.max_attempts && !fd.valid(); ++attempt) {
        auto name = platform::base::random_alphanumeric(options.random_length);
        if (!name) return std::unexpected(FileError{FileErrorKind::Other, name.error(), 0});
        temp_path = join_folder(folder, options.temp_prefix + *name);
        // Mode 0600 keeps the content private to the writer until the final mode is set. O_EXCL
        // makes an existing name fail with EEXIST, which leads to another draw; an interrupted
        // open also uses up an attempt.
        int raw = ::open(temp_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (raw >= 0) {
            fd = UniqueFd(raw);
        } else if (errno != EEXIST && errno != EINTR) {
            // The folder is what the user can act on; the temporary name is
            // hidden and never existed.
            FileError error = last_error();
            error.message += " at path " + quoted_path(folder);
            return std::unexpected(error);
        }
    }
    if (!fd.valid()) {
        return std::unexpected(FileError{FileErrorKind::AlreadyExists,
                                         "too many temporary files exist at path " + quoted_path(folder), EEXIST});
    }

    // Locked until the rename through a second descriptor, which outlives
    // the close below.
    UniqueFd lock;
    // The lock belongs to the open file description, which both descriptors share, so it lasts
    // until the second one is closed as this function returns. Where the lock cannot be had, the
    // write goes on without it.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) lock = UniqueFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));

    // Callers build the error before the body runs, so the close and unlink in here cannot change
    // what is reported.
    auto discard = [&](FileError error) -> std::expected<void, FileError> {
        fd.reset();
        ::unlink(temp_path.c_str());
        return std::unexpected(std::move(error));
    };
    for (std::string_view bytes : pieces)
        if (auto written = write_all(fd.get(), bytes); !written) return discard(written.error());
    if (replacing) {
        // Without blocking, since the source could be a FIFO. A failed open leaves -1, which
        // copy_ownership_and_attributes accepts.
        UniqueFd original(::open(attributes_source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (auto copied = copy_ownership_and_attributes(original.get(), fd.get(), st, mode, &notes); !copied)
            return discard(copied.error());
    } else if (::fchmod(fd.get(), mode) != 0) {
        return discard(last_error());
    }
    // Content and attributes must reach the disk before the rename; otherwise a crash could leave
    // the target's name on an empty or partial file.
    if (::fsync(fd.get()) != 0) return discard(last_error());
    if (options.before_rename) {
        if (auto check = options.before_rename(); !check) return discard(check.error());
    }
    // Closed by hand because some file systems report a failed write only here. release() comes
    // first so that the destructor does not close the same number again.
    if (::close(fd.release()) != 0) {
        FileError error = last_error();
        ::unlink(temp_path.c_str());
        return std::unexpected(error);
    }
    // The no-replace rule is applied by the rename itself rather than by the stat above, so a file
    // that appears while the bytes are written is caught too.
    if (!options.replace_existing) {
        if (auto moved = rename_no_replace(temp_path, target); !moved) {
            ::unlink(temp_path.c_str());
            return std::unexpected(moved.error());
        }
    } else if (::rename(temp_path.c_str(), target.c_str()) != 0) {
        FileError error = last_error();
        ::unlink(temp_path.c_str());
        return std::unexpected(error);
    }
    // The target already holds the new content, so from here on nothing turns the result into a
    // failure. The caller's notes are filled in only at this point and stay untouched after an
    // error.
    flush_folder(folder);
    if (options.notes != nullptr) *options.notes = std::move(notes);
    return {};
}

}  // namespace

std::expected<void, FileError> atomic_replace(const std::string& target, std::string_view bytes,
                                              const AtomicReplaceOptions& options) {
    return write_through_temp_file(target, std::span<const std::string_view>(&bytes, 1), options, nullptr);
}

std::expected<void, FileError> atomic_replace(const std::string& target, std::span<const std::string_view> pieces,
                                              const AtomicReplaceOptions& options) {
    return write_through_temp_file(target, pieces, options, nullptr);
}

std::expected<void, FileError> atomic_create_like(const std::string& target, std::string_view bytes,
                                                  const std::string& like, AtomicReplaceOptions options) {
    // `options` is this function's own copy, so the caller's setting is overridden here without
    // being changed.
    options.replace_existing = false;
    return write_through_temp_file(target, std::span<const std::string_view>(&bytes, 1), options, &like);
}

std::expected<std::string, FileError> make_private_temp_folder(const std::string& prefix,
                                                               const std::optional<std::string>& parent) {
    if (prefix.find('/') != std::string::npos || prefix.find('\0') != std::string::npos) {
        return std::unexpected(FileError{FileErrorKind::InvalidInput, "The folder name prefix is not valid.", 0});
    }
    std::string base;
    if (parent) {
        base = *parent;
    } else {
        const char* tmpdir = std::getenv("TMPDIR");
        // A relative or empty TMPDIR is passed over, as the result would then depend on the
        // current folder.
        base = (tmpdir != nullptr && tmpdir[0] == '/') ? tmpdir : "/tmp";
    }
    std::string pattern = join_folder(base, prefix + "XXXXXX");
    // mkdtemp replaces the six X characters in place, so `pattern` holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(last_error());
    return pattern;
}

std::expected<TempFolder, FileError> TempFolder::create(const std::string& prefix,
                                                        const std::optional<std::string>& parent) {
    auto path = make_private_temp_folder(prefix, parent);
    if (!path) return std::unexpected(path.error());
    return TempFolder(std::move(*path));
}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
    if (this != &other) {
        // The folder held so far is deleted before the other one is taken over. An empty path
        // marks an object that owns nothing, which is how moved-from and released objects avoid
        // deleting anything.
        if (!path_.empty()) (void)remove_tree(path_);
        path_ = std::exchange(other.path_, std::string());
    }
    return *this;
}

TempFolder::~TempFolder() {
    if (!path_.empty()) (void)remove_tree(path_);
}

std::expected<void, FileError> remove_tree(const std::string& path) {
    std::error_code ec;
    // remove_all deletes symbolic links themselves, not what they point to. It can fail partway,
    // so after an error part of the tree may already be gone.
    std::filesystem::remove_all(path, ec);
    if (ec) return std::unexpected(file_error_from_errno(ec.value()));
    return {};
}

}  // namespace platform::os
