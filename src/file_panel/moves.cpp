#include "file_panel/moves.h"

#include "platform/os/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace document_moves {

namespace os = platform::os;
using os::FileError;

namespace {

FileError last_error() { return os::file_error_from_errno(errno); }

std::string folder_of(const std::string& path) {
    auto parent = os::parent_path(path, os::native_path_flavor());
    return parent && !parent->empty() ? *parent : std::string(".");
}

// A new file named prefix + six random letters and digits in `folder`,
// created exclusively; returns its path and open descriptor.
std::expected<std::pair<std::string, os::UniqueFd>, FileError> create_temp_file(const std::string& folder,
                                                                               std::string_view prefix) {
    std::string name = os::join_path(folder, std::string(prefix) + "XXXXXX", os::native_path_flavor());
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_error());
    return std::pair{std::string(buffer.data()), os::UniqueFd(fd)};
}

std::expected<void, FileError> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

// Step 1: the new text, complete and on disk, beside the destination.
std::expected<std::string, FileError> write_new_text(const MovePlan& plan) {
    auto temp = create_temp_file(folder_of(plan.destination), kNewTextPrefix);
    if (!temp) return std::unexpected(temp.error());
    auto& [path, fd] = *temp;
    const auto fail = [&](FileError error) -> std::expected<std::string, FileError> {
        ::unlink(path.c_str());
        return std::unexpected(std::move(error));
    };
    if (auto written = write_all(fd.get(), *plan.rewritten_text); !written) return fail(written.error());
    struct stat st {};
    if (::stat(plan.source.c_str(), &st) != 0) return fail(last_error());
    if (::fchmod(fd.get(), st.st_mode & 07777) != 0) return fail(last_error());
    if (::fsync(fd.get()) != 0) return fail(last_error());
    return path;
}

// Step 4: the parked bytes are the planned ones, then the destination is
// taken without replacing anything.
std::expected<void, FileError> commit_rewritten_copy(const MovePlan& plan, const std::string& parked,
                                                     const std::string& new_text) {
    auto commit = [&]() -> std::expected<void, FileError> {
        auto bytes = os::read_file(parked, false);
        if (!bytes) return std::unexpected(bytes.error());
        if (*bytes != *plan.source_text) {
            return std::unexpected(FileError{os::FileErrorKind::Other, std::string(kChangedOutside), 0});
        }
        return os::rename_no_replace(new_text, plan.destination);
    }();
    if (!commit) ::unlink(new_text.c_str());
    return commit;
}

std::expected<std::string, FileError> rewriting_move(const MovePlan& plan) {
    auto new_text = write_new_text(plan);
    if (!new_text) return std::unexpected(new_text.error());

    auto placeholder = create_temp_file(folder_of(plan.source), kParkedPrefix);
    if (!placeholder) {
        ::unlink(new_text->c_str());
        return std::unexpected(placeholder.error());
    }
    const std::string parked = placeholder->first;
    placeholder->second.reset();
    if (::rename(plan.source.c_str(), parked.c_str()) != 0) {
        const FileError error = last_error();
        ::unlink(parked.c_str());
        ::unlink(new_text->c_str());
        return std::unexpected(error);
    }

    auto committed = commit_rewritten_copy(plan, parked, *new_text);
    if (committed) {
        ::unlink(parked.c_str());  // left behind when it cannot be deleted
        return plan.destination;
    }

    // Put the source back, unless something took its path meanwhile.
    FileError error = committed.error();
    const auto preserved = [&] {
        return FileError{os::FileErrorKind::Other, error.message + std::string(kOriginalPreservedAt) + parked, 0};
    };
    struct stat st {};
    if (::stat(plan.source.c_str(), &st) == 0) return std::unexpected(preserved());
    if (::link(parked.c_str(), plan.source.c_str()) != 0) return std::unexpected(preserved());
    ::unlink(parked.c_str());
    return std::unexpected(std::move(error));
}

}  // namespace

std::expected<std::string, FileError> execute_move(MovePlan plan) {
    if (plan.source_text && plan.rewritten_text) return rewriting_move(plan);
    struct stat st {};
    if (::lstat(plan.destination.c_str(), &st) == 0) {
        return std::unexpected(FileError{os::FileErrorKind::AlreadyExists, std::string(kDestinationExists), 0});
    }
    if (auto renamed = os::rename_no_replace(plan.source, plan.destination); !renamed) {
        return std::unexpected(renamed.error());
    }
    return plan.destination;
}

std::expected<void, FileError> remove_file_owned(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return std::unexpected(last_error());
    return {};
}

}  // namespace document_moves
