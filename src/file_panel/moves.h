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
//
// Planning (check_movable) only reads: a folder must pass the folder check
// of path_rules.h, a document must have no style sidecar and no tracked
// changes, and its relative links are rewritten for the destination. The
// move (move_document) re-keys the document-style associations of
// everything it moves first and puts them back when the files could not
// move.
#pragma once

#include "platform/os/files.h"

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace document_moves {

inline constexpr std::string_view kDestinationExists = "destination already exists";
inline constexpr std::string_view kChangedOutside = "document changed outside NUV; reopen it before moving";
inline constexpr std::string_view kOriginalPreservedAt = "; original preserved at ";
inline constexpr std::string_view kNewTextPrefix = ".nuv-move-";
inline constexpr std::string_view kParkedPrefix = ".nuv-move-original-";
inline constexpr std::string_view kUsesStyleSidecar =
    "this document uses a style sidecar; embed or save its style in NUV before moving it";
inline constexpr std::string_view kTrackedChangesBlockMove = "accept or reject tracked changes before moving this document";
inline constexpr std::string_view kCouldNotRestoreAssociations = "; could not restore document style associations: ";

struct MovePlan {
    std::string source;       // a Markdown file, a document package or a folder
    std::string destination;  // the full new path, which must not exist yet
    // The document text as read when the plan was made, and that text with its
    // links rewritten for the destination; both or neither.
    std::optional<std::string> source_text;
    std::optional<std::string> rewritten_text;
};

// Plans moving `source` to `destination` (a full path that must not exist
// yet). A folder passes validate_folder_move and a package moves whole: no
// texts. A document must have no style sidecar (document_style::
// sidecar_style_path) and no tracked changes; it gives its text and that text with every relative link
// rewritten for the destination. Reads the disk, changes nothing.
std::expected<MovePlan, platform::os::FileError> check_movable(const std::string& source,
                                                               const std::string& destination);

// What a test may do between the steps of a move.
struct MoveProbes {
    // After the source was parked, before its bytes are checked.
    std::function<void(const std::string& parked)> after_park;
    // After the style associations were saved, before the files move.
    std::function<void()> before_files_move;
};

// Moves as planned; returns the destination. A plan with texts is a
// rewriting move, one without a plain rename.
std::expected<std::string, platform::os::FileError> execute_move(MovePlan plan, const MoveProbes& probes = {});

// The association index's keys at or under `source` moved under
// `destination` (component-wise); an entry already under a new key is
// replaced.
std::map<std::string, std::string> rekey_associations(const std::map<std::string, std::string>& index,
                                                      const std::string& source, const std::string& destination);

// Moves as planned together with the document-style associations of the
// moved documents, kept in the style index of `data_folder` (none: there is
// no index and only the files move). Index keys are canonical paths.
// Returns the destination.
std::expected<std::string, platform::os::FileError> move_document(MovePlan plan,
                                                                  const std::optional<std::string>& data_folder,
                                                                  const MoveProbes& probes = {});
// The same with the per-user data folder.
std::expected<std::string, platform::os::FileError> move_document(MovePlan plan);

// Deletes the file at `path` and frees the name.
std::expected<void, platform::os::FileError> remove_file_owned(const std::string& path);

}  // namespace document_moves
