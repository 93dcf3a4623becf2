// The images of a restored recovery copy on the document's first save: the
// restore staged them in a private folder and pointed the text at it; the
// save names them in a folder of the staging folder's name beside the
// document and copies them there, as an imported document's images are.
//
// Contract:
// - Nothing is overwritten: the images folder and its files are created
//   exclusively, or an existing real folder (not a link) must already hold
//   byte-identical copies of every staged image.
// - A placement whose text is not written afterwards is undone with
//   remove_placed_images (only a folder the placement made goes).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "document_package/package.h"

namespace draft_recovery {

inline constexpr std::string_view kImagesFolderNotDirectory = "image destination is not a regular directory";
inline constexpr std::string_view kRecoveredImageChanged =
    "a recovered image was changed or removed; choose another save directory";

struct PlacedImages {
  std::string text;                           // the text that names the images beside the document
  std::optional<std::string> created_folder;  // the folder this placement made, if any
};

// Rewrites the destinations of `markdown` that name a staged image (in the
// body and in the stored block copies of tracked changes) to
// "<staging folder name>/<file>" and, when any did, places every staged image
// in that folder beside `target`. The error is the system's or one of the
// texts above.
std::expected<PlacedImages, std::string> place_restored_images(const nuv_package::StagedImages& staged,
                                                               std::string_view markdown, const std::string& target);

// Removes a folder that place_restored_images created, with its files.
void remove_placed_images(const std::string& folder);

}  // namespace draft_recovery
