/*
 * Moves a restored document's staged images beside the file it is saved to. The text is rewritten
 * first, and if no destination named a staged image the disk is left alone. Otherwise the folder
 * is created and filled, or, when it already exists, compared image by image. The caller learns
 * from created_folder whether there is a folder to undo if its own save fails.
 */
#include "draft_recovery/restored_images.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "draft_recovery/snapshot.h"
#include "nuv_document/destinations.h"
#include "nuv_document/lib.h"
#include "nuv_document/source_edit.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"

namespace draft_recovery {

namespace os = platform::os;

namespace {

constexpr std::string_view kBlockPrefix = "nuv-block:";

std::string system_message(int error_number) { return os::file_error_from_errno(error_number).message; }

// Destinations naming a staged file (with an optional "#fragment") in their
// portable form; none for every other destination.
struct Portable {
  // Held by reference, so the StagedImages must outlive this object.
  const nuv_package::StagedImages& staged;
  std::string folder_name;
  // Set by the first match and not cleared, so it covers the body and the stored copies together.
  bool named = false;

  std::string operator()(std::string_view destination) {
    // Without a '#' the whole destination is kept and the fragment is empty. With staging folder
    // "/tmp/s", "/tmp/s/a.png#x" becomes "s/a.png#x".
    const std::string_view fragment_free = destination.substr(0, destination.find('#'));
    const std::string_view fragment = destination.substr(fragment_free.size());
    for (const std::string& name : staged.files()) {
      if (fragment_free != os::join_path(staged.folder(), name, os::native_path_flavor())) continue;
      named = true;
      return folder_name + "/" + name + std::string(fragment);
    }
    return std::string(destination);
  }
};

std::expected<std::string, std::string> rewrite(std::string_view markdown, Portable& portable) {
  auto text = nuv_document::destinations::rewrite_link_destinations(
      markdown, [&](std::string_view d) { return portable(d); });
  if (!text) return text;
  // Tracked changes keep a block's earlier Markdown after "nuv-block:<kind>|".
  auto parsed = nuv_document::parse_markdown_with_mode(*text, nuv_document::kAlignedMode);
  if (!parsed.front_matter) return text;
  bool changed = false;
  for (auto& revision : parsed.front_matter->revisions) {
    if (!revision.text.starts_with(kBlockPrefix)) continue;
    const std::size_t bar = revision.text.find('|', kBlockPrefix.size());
    if (bar == std::string::npos) continue;
    const std::string_view stored = std::string_view(revision.text).substr(bar + 1);
    auto rewritten = nuv_document::destinations::rewrite_link_destinations(
        stored, [&](std::string_view d) { return portable(d); });
    if (!rewritten) return rewritten;
    if (*rewritten == stored) continue;
    revision.text = revision.text.substr(0, bar + 1) + *rewritten;
    changed = true;
  }
  if (changed) *text = nuv_document::source_document::replace_front_matter(*text, *parsed.front_matter);
  return text;
}

}  // namespace

// A failed removal is not reported, and a folder that is already gone is no error.
void remove_placed_images(const std::string& folder) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

std::expected<PlacedImages, std::string> place_restored_images(const nuv_package::StagedImages& staged,
                                                               std::string_view markdown, const std::string& target) {
  Portable portable{staged, os::file_name(staged.folder(), os::native_path_flavor()).value_or(""), false};
  // The name becomes part of the links and of the target path, so it must pass the same check as
  // an image name, which allows no separator.
  if (portable.folder_name.empty() || !is_valid_asset_name(portable.folder_name))
    return std::unexpected(std::string(kRecoveredImageChanged));
  auto text = rewrite(markdown, portable);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!portable.named) return PlacedImages{std::move(*text), std::nullopt};

  std::string parent = std::filesystem::path(target).parent_path().string();
  // A bare file name such as "a.md" has no parent path and means the current directory.
  if (parent.empty()) parent = ".";
  const std::string folder = os::join_path(parent, portable.folder_name, os::native_path_flavor());
  // Success means that this call made the folder, which is what permits removing it below.
  if (::mkdir(folder.c_str(), 0777) == 0) {
    for (const std::string& name : staged.files()) {
      auto bytes = read_capped(os::join_path(staged.folder(), name, os::native_path_flavor()), kMaxImportedImageBytes);
      std::expected<void, os::FileError> written;
      if (bytes) {
        os::AtomicReplaceOptions options;
        options.replace_existing = false;
        written = os::atomic_replace(os::join_path(folder, name, os::native_path_flavor()), *bytes, options);
      }
      if (!bytes || !written) {
        // A half-filled folder left behind would make the next save fail in the comparison further
        // down.
        remove_placed_images(folder);
        return std::unexpected(bytes ? written.error().message : bytes.error());
      }
    }
    return PlacedImages{std::move(*text), folder};
  }
  // errno is still the one mkdir set, so no other call may come before this line.
  if (errno != EEXIST) return std::unexpected(system_message(errno));
  // An earlier save put them there: they must still be the same images.
  struct stat st {};
  // lstat looks at a link itself, so a link to a directory fails the next test.
  if (::lstat(folder.c_str(), &st) != 0) return std::unexpected(system_message(errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(std::string(kImagesFolderNotDirectory));
  for (const std::string& name : staged.files()) {
    auto ours = read_capped(os::join_path(staged.folder(), name, os::native_path_flavor()), kMaxImportedImageBytes);
    if (!ours) return std::unexpected(std::move(ours.error()));
    auto theirs = read_capped(os::join_path(folder, name, os::native_path_flavor()), kMaxImportedImageBytes);
    // An unreadable placed image counts as a changed one, while an unreadable staged image returns
    // its own error.
    if (!theirs || *theirs != *ours) return std::unexpected(std::string(kRecoveredImageChanged));
  }
  // The folder was there before this call, so created_folder stays empty and the caller does not
  // remove it.
  return PlacedImages{std::move(*text), std::nullopt};
}

}  // namespace draft_recovery
