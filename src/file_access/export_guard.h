// Export guards: an export never overwrites its own source or one of its
// images, and never writes output built from inputs, or into a destination,
// that changed after the destination was chosen.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "atomic_file/atomic_file.h"
#include "file_access/file_access.h"

namespace file_access {

inline constexpr std::string_view kDestinationChanged =
    "Export destination changed after selection. Choose the destination again; no output was written.";
inline constexpr std::string_view kDestinationIsInput =
    "Export destination is the source document or an input image. Choose a separate output file.";
inline constexpr std::string_view kMissingOutputFilename = "Missing output filename";

struct ExportInput {
    std::string path;
    std::optional<atomic_file::FileFingerprint> fingerprint;  // absent: no file at capture
};

struct ExportCapture {
    std::string destination;
    std::string normalized_destination;
    std::optional<atomic_file::FileFingerprint> destination_fingerprint;
    std::vector<ExportInput> inputs;
};

// The destination's final path (links followed), or its resolved folder
// joined with its file name when the file does not exist yet.
std::expected<std::string, FileError> normalize_output_path(const std::string& path);

// Records the destination and every input (identity and digest). A failure
// names its file: "Cannot write " and the destination, or "Cannot read " and
// the input, then ": " and the failure's own text.
std::expected<ExportCapture, FileError> capture_export_inputs(const std::string& destination,
                                                              const std::vector<std::string>& inputs);

// Success while nothing recorded in the capture changed (a failure to read
// the destination names it as the capture does).
std::expected<void, FileError> verify_export_capture(const ExportCapture& capture);

// Writes the output atomically, verifying the capture before writing and
// right before the rename; the capture is consumed.
std::expected<void, FileError> write_export_output(ExportCapture capture, std::string_view bytes);

}  // namespace file_access
