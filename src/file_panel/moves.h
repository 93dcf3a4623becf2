// Carrying out the move of a document, a document package or a folder that
// was planned beforehand.
//
// A plain move is one rename that never replaces anything. A rewriting move
// (a document whose links were rewritten for its new place) writes and
// flushes the new text beside the destination first, parks the source under
// a temporary name in its own folder by a rename, checks the parked bytes
// against the text the plan was made from, and only then takes the
// destination without replacing anything. On failure the source is put back
// by a hard link, which cannot replace a file that appeared at its path
// meanwhile; when it cannot be put back the error names where it is parked.
// Nothing is ever copied over the user's file.
#pragma once

#include "platform/os/files.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace document_moves {

inline constexpr std::string_view kDestinationExists = "destination already exists";
inline constexpr std::string_view kChangedOutside = "document changed outside NUV; reopen it before moving";
inline constexpr std::string_view kOriginalPreservedAt = "; original preserved at ";
inline constexpr std::string_view kNewTextPrefix = ".nuv-move-";
inline constexpr std::string_view kParkedPrefix = ".nuv-move-original-";

struct MovePlan {
    std::string source;       // a Markdown file, a document package or a folder
    std::string destination;  // the full new path, which must not exist yet
    // The document text as read when the plan was made, and that text with its
    // links rewritten for the destination; both or neither.
    std::optional<std::string> source_text;
    std::optional<std::string> rewritten_text;
};

// Moves as planned; returns the destination. A plan with texts is a
// rewriting move, one without a plain rename.
std::expected<std::string, platform::os::FileError> execute_move(MovePlan plan);

// Deletes the file at `path` and frees the name.
std::expected<void, platform::os::FileError> remove_file_owned(const std::string& path);

}  // namespace document_moves
