/*
 * Guards an export by recording the state of its files and comparing it again before output is
 * written. capture_export_inputs stores the destination's resolved path and a fingerprint of the
 * destination and of each input. verify_export_capture computes the same values afresh and fails
 * on a difference or when the destination is itself an input. write_export_output runs that check
 * first and passes it on as a callback for the write. A missing file is a recorded state of its
 * own, not an error.
 */
#include "file_access/export_guard.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/os/paths.h"

namespace file_access {
namespace {

using platform::os::FileErrorKind;
constexpr auto kPosix = platform::os::PathFlavor::Posix;

FileError other(std::string_view message) { return FileError{FileErrorKind::Other, std::string(message), 0}; }

// Resolves links and relative parts; realpath needs the whole path to exist, which is why a new
// output file takes another route in normalize_output_path.
std::expected<std::string, FileError> real_path(const std::string& path) {
    char buffer[PATH_MAX];
    if (!realpath(path.c_str(), buffer)) return std::unexpected(platform::os::file_error_from_errno(errno));
    return std::string(buffer);
}

bool same_components(const std::string& a, const std::string& b) {
    return platform::os::path_components(a, kPosix) == platform::os::path_components(b, kPosix);
}

bool not_found(const FileError& e) { return e.kind == FileErrorKind::NotFound; }

// The fingerprint now, or nothing when the file is missing.
std::expected<std::optional<atomic_file::FileFingerprint>, FileError> fingerprint_if_present(const std::string& path) {
    auto fp = atomic_file::open_and_hash(path);
    if (fp) return std::optional<atomic_file::FileFingerprint>(std::move(*fp));
    // Absence alone becomes an empty value. Other failures, such as a denied read, stay errors, so
    // an unreadable file is not mistaken for a missing one.
    if (not_found(fp.error())) return std::optional<atomic_file::FileFingerprint>();
    return std::unexpected(fp.error());
}

bool same_state(const std::optional<atomic_file::FileFingerprint>& now,
                const std::optional<atomic_file::FileFingerprint>& captured) {
    // A file that appeared or vanished since the capture counts as changed, and two absences count
    // as equal. When both exist, identity and digest must match, so equal bytes under another
    // identity are a change too.
    if (now.has_value() != captured.has_value()) return false;
    return !now || (now->identity == captured->identity && now->sha256 == captured->sha256);
}

// A failure at one of the export's files, saying which ("Cannot read " or
// "Cannot write ", the path, then the failure's own text).
FileError at_file(std::string_view doing, const std::string& path, FileError error) {
    // Just the message is extended; the kind stays as it was, so callers can still tell the
    // failures apart.
    error.message = std::string(doing) + path + ": " + error.message;
    return error;
}

constexpr std::string_view kCannotRead = "Cannot read ";
constexpr std::string_view kCannotWrite = "Cannot write ";

}  // namespace

std::expected<std::string, FileError> normalize_output_path(const std::string& path) {
    auto resolved = real_path(path);
    if (resolved) return resolved;
    if (!not_found(resolved.error())) return resolved;
    struct stat st;
    // lstat doesn't follow the last link, so success here means that the name exists while its
    // target doesn't. The not-found error is returned, and such a link is not taken for a new
    // file.
    if (lstat(path.c_str(), &st) == 0) return resolved;  // a dangling link
    auto name = platform::os::file_name(path, kPosix);
    if (!name) return std::unexpected(other(kMissingOutputFilename));
    auto parent = platform::os::parent_path(path, kPosix).value_or("");
    // A bare name like "out.pdf" has an empty parent, which stands for the current folder. The
    // folder itself must exist, since only the last component may be new.
    auto folder = real_path(parent.empty() ? "." : parent);
    if (!folder) return std::unexpected(folder.error());
    return platform::os::join_path(*folder, *name, kPosix);
}

std::expected<void, FileError> verify_export_capture(const ExportCapture& capture) {
    auto normalized = normalize_output_path(capture.destination);
    if (!normalized) return std::unexpected(at_file(kCannotWrite, capture.destination, normalized.error()));
    // The path is resolved again because a link along the way may now lead elsewhere, even if the
    // text of the destination is unchanged.
    if (!same_components(*normalized, capture.normalized_destination)) return std::unexpected(other(kDestinationChanged));
    auto destination = fingerprint_if_present(capture.destination);
    if (!destination) return std::unexpected(at_file(kCannotWrite, capture.destination, destination.error()));
    if (!same_state(*destination, capture.destination_fingerprint)) return std::unexpected(other(kDestinationChanged));

    for (const auto& input : capture.inputs) {
        auto now = fingerprint_if_present(input.path);
        if (!now) return std::unexpected(now.error());
        if (!same_state(*now, input.fingerprint))
            return std::unexpected(other("Export source or image changed: " + input.path + ". Start export again."));
        // Comparing paths also catches an input equal to a destination that doesn't exist yet,
        // where there is no identity to compare. An input path that can't be resolved skips this
        // test.
        if (auto n = normalize_output_path(input.path); n && same_components(*n, capture.normalized_destination))
            return std::unexpected(other(kDestinationIsInput));
        // Two different paths can still carry one identity, which the comparison of paths above
        // would miss.
        if (capture.destination_fingerprint && input.fingerprint &&
            input.fingerprint->identity == capture.destination_fingerprint->identity)
            return std::unexpected(other(kDestinationIsInput));
    }
    return {};
}

std::expected<ExportCapture, FileError> capture_export_inputs(const std::string& destination,
                                                              const std::vector<std::string>& inputs) {
    ExportCapture capture;
    capture.destination = destination;
    // Which file failed: the destination may be a link to nowhere or a pipe,
    // a picture of the document can be anything.
    auto normalized = normalize_output_path(destination);
    if (!normalized) return std::unexpected(at_file(kCannotWrite, destination, normalized.error()));
    capture.normalized_destination = *normalized;
    auto dest = fingerprint_if_present(destination);
    if (!dest) return std::unexpected(at_file(kCannotWrite, destination, dest.error()));
    capture.destination_fingerprint = std::move(*dest);
    for (const auto& path : inputs) {
        auto fp = fingerprint_if_present(path);
        if (!fp) return std::unexpected(at_file(kCannotRead, path, fp.error()));
        // An input that is missing now is kept with an empty fingerprint, so its later appearance
        // makes the check fail.
        capture.inputs.push_back({path, std::move(*fp)});
    }
    // Checking right away rejects a destination that is also an input before any output is
    // prepared, and notices files that changed while the others were being read.
    if (auto ok = verify_export_capture(capture); !ok) return std::unexpected(ok.error());
    return capture;
}

std::expected<void, FileError> write_export_output(ExportCapture capture, std::string_view bytes) {
    if (auto ok = verify_export_capture(capture); !ok) return ok;
    auto target = resolve_write_target(capture.normalized_destination);
    if (!target) return std::unexpected(target.error());
    // Taken from the capture and not from the disk, so the flag tells whether a destination
    // existed when it was chosen.
    const bool replace = capture.destination_fingerprint.has_value();
    return detail::write_resolved(
        *target, bytes, [&] { return verify_export_capture(capture); }, replace);
}

}  // namespace file_access
