// Images a document carries before it is saved: written into a private
// staging folder ("nuv-images-" and six letters or digits, mode 0700, in the
// system's temporary folder) that is removed with its files when its owner
// lets go, pointed at by the document's image blocks, and copied into a
// folder of the same name beside the document when it is saved.
//
// Contract:
// - Staged file names hold only ASCII letters, digits, "-" and ".", never
//   begin with "." and never repeat, so no name can leave its folder.
// - A commit never overwrites anything: it creates the images folder and
//   its files exclusively, or verifies that an existing folder (a real one,
//   not a link) already holds byte-identical copies; a commit whose text is
//   not written afterwards removes the folder it created.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_office_import/docx.h"

namespace nuv_office_import::assets {

class StagedAssets {
 public:
  StagedAssets(StagedAssets&& other) noexcept;
  StagedAssets& operator=(StagedAssets&& other) noexcept;
  StagedAssets(const StagedAssets&) = delete;
  StagedAssets& operator=(const StagedAssets&) = delete;
  ~StagedAssets();

  const std::string& folder() const { return folder_; }        // full path
  std::string folder_name() const;                              // e.g. nuv-images-Ab3dE9
  const std::vector<std::string>& names() const { return names_; }
  std::string path_of(std::string_view name) const;

 private:
  friend std::expected<StagedAssets, OfficeImportError> create_staging_folder(const std::vector<StagedImage>&,
                                                                              const std::optional<std::string>&);
  StagedAssets() = default;
  std::string folder_;
  std::vector<std::string> names_;
};

inline constexpr std::string_view kUnsafeAssetName = "unsafe or duplicate generated asset name";
inline constexpr std::string_view kMissingStagedImage = "missing staged image";
inline constexpr std::string_view kNotRegularDirectory = "image destination is not a regular directory";
inline constexpr std::string_view kImageChanged = "an imported image was changed or removed; choose another save directory";

bool is_safe_asset_name(std::string_view name);

// `parent`: where the folder is made; the system's temporary folder when none.
std::expected<StagedAssets, OfficeImportError> create_staging_folder(
    const std::vector<StagedImage>& images, const std::optional<std::string>& parent = std::nullopt);

// Stages the result's images and points its "nuv-import:" image blocks at
// the staged files.
std::expected<StagedAssets, OfficeImportError> stage_import_images(
    DocxImportResult& result, const std::optional<std::string>& parent = std::nullopt);

// "folder-name/file" (and "#fragment") for a destination naming a staged image.
std::optional<std::string> portable_staged_destination(const StagedAssets& assets, std::string_view destination);

class CommittedImages {
 public:
  CommittedImages(std::string text, std::optional<std::string> created);
  CommittedImages(CommittedImages&& other) noexcept;
  CommittedImages& operator=(CommittedImages&&) = delete;
  ~CommittedImages();

  const std::string& text() const { return text_; }
  const std::optional<std::string>& created_folder() const { return created_; }
  // The write succeeded: the created folder stays.
  void keep() { created_.reset(); }

 private:
  std::string text_;
  std::optional<std::string> created_;
};

// Rewrites the staged destinations of `markdown` to their portable form and,
// when any named a staged image, copies every staged image into the folder
// of that name beside `save_path`.
std::expected<CommittedImages, OfficeImportError> commit_staged_images(const StagedAssets& assets,
                                                                       std::string_view markdown,
                                                                       const std::string& save_path);

}  // namespace nuv_office_import::assets
