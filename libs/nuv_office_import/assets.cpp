// Staging folders for imported images and their commit beside a saved
// document.
#include "nuv_office_import/assets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "nuv_document/destinations.h"

namespace nuv_office_import::assets {

namespace fs = std::filesystem;

namespace {

OfficeImportError system_error(int error) { return OfficeImportError::read_failed(std::strerror(error)); }

void remove_tree(const std::string& folder) {
  std::error_code ignored;
  // An empty path means that nothing is owned, as in a moved-from object. Errors are dropped
  // because this runs from destructors, which have no way to report them.
  if (!folder.empty()) fs::remove_all(folder, ignored);
}

std::expected<std::string, int> read_file(const std::string& path) {
  // O_NOFOLLOW makes the open fail when the last component is a symbolic link, so only the named
  // file itself is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(errno);
  std::string out;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may change errno, so the cause of the failure is saved first.
      const int e = errno;
      ::close(fd);
      return std::unexpected(e);
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// Creates `path` (failing when it exists) and writes all bytes. Staged
// copies are private (0600); copies beside a document follow the umask.
int write_new_file(const std::string& path, std::string_view bytes, mode_t mode = 0600) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return errno;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the bytes, so the loop goes on from at. A result of 0 is
    // turned into EIO, since retrying it could loop forever.
    if (n <= 0) {
      const int e = n < 0 ? errno : EIO;
      ::close(fd);
      return e;
    }
    at += static_cast<std::size_t>(n);
  }
  // Some file systems report a delayed write error only at close, so its result counts as part of
  // the write.
  if (::close(fd) != 0) return errno;
  return 0;
}

std::string temp_folder() {
  std::error_code error;
  fs::path t = fs::temp_directory_path(error);
  return error ? std::string("/tmp") : t.string();
}

}  // namespace

// The exchange leaves other.folder_ certainly empty, which a plain string move does not promise.
// Otherwise both destructors could remove the same folder.
StagedAssets::StagedAssets(StagedAssets&& other) noexcept
    : folder_(std::exchange(other.folder_, {})), names_(std::move(other.names_)) {}
StagedAssets& StagedAssets::operator=(StagedAssets&& other) noexcept {
  if (this != &other) {
    // The folder held so far is deleted before the new one is taken over; the self-assignment test
    // keeps an object from deleting its own.
    remove_tree(folder_);
    folder_ = std::exchange(other.folder_, {});
    names_ = std::move(other.names_);
  }
  return *this;
}
StagedAssets::~StagedAssets() { remove_tree(folder_); }

std::string StagedAssets::folder_name() const { return fs::path(folder_).filename().string(); }
std::string StagedAssets::path_of(std::string_view name) const { return (fs::path(folder_) / name).string(); }

// Accepts a single plain file name of ASCII letters, digits, '-' and '.'. "image-1.png" passes;
// "../x" fails on its leading dot and "a/b" on the slash, so a name joined to a folder stays
// directly inside it.
bool is_safe_asset_name(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
      return false;
  return true;
}

std::expected<StagedAssets, OfficeImportError> create_staging_folder(const std::vector<StagedImage>& images,
                                                                     const std::optional<std::string>& parent) {
  std::string pattern = (fs::path(parent.value_or(temp_folder())) / "nuv-images-XXXXXX").string();
  // mkdtemp creates the folder under a unique name and writes that name over the X characters, so
  // pattern holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(system_error(errno));
  StagedAssets staged;
  // From here staged owns the folder, so each early return below deletes it together with the
  // files already written.
  staged.folder_ = pattern;
  std::set<std::string, std::less<>> seen;
  for (const StagedImage& image : images) {
    // insert reports false for a name seen before, so duplicates are refused with the same error
    // as unsafe names.
    if (!is_safe_asset_name(image.name) || !seen.insert(image.name).second)
      return std::unexpected(OfficeImportError::invalid(std::string(kUnsafeAssetName)));
    if (int e = write_new_file(staged.path_of(image.name), image.bytes); e != 0)
      return std::unexpected(system_error(e));
    staged.names_.push_back(image.name);
  }
  return staged;
}

std::expected<StagedAssets, OfficeImportError> stage_import_images(DocxImportResult& result,
                                                                   const std::optional<std::string>& parent) {
  auto staged = create_staging_folder(result.staged_images, parent);
  if (!staged) return staged;
  for (nuv_document::BlockData& block : result.blocks) {
    if (block.block_type.kind != nuv_document::BlockType::Kind::Image) continue;
    const std::string& src = block.block_type.src();
    // Images with other sources, such as ones that do not start with the import prefix, keep their
    // destination.
    if (src.size() <= 10 || !src.starts_with(kImportDestinationPrefix)) continue;
    const std::string_view name = std::string_view(src).substr(kImportDestinationPrefix.size());
    auto found = std::find(staged->names().begin(), staged->names().end(), name);
    // A block that refers to an image absent from the staged set fails the whole import, and the
    // staging folder goes with it.
    if (found == staged->names().end())
      return std::unexpected(OfficeImportError::invalid(std::string(kMissingStagedImage)));
    block.block_type.set_src(staged->path_of(*found));
  }
  return staged;
}

// Recognises a link to a staged image and returns it relative to the document, or nullopt for any
// other link. With a staging folder /tmp/nuv-images-Ab12Cd, "/tmp/nuv-images-Ab12Cd/a.png#f"
// becomes "nuv-images-Ab12Cd/a.png#f". The relative form is accepted too, so text that was already
// rewritten matches again.
std::optional<std::string> portable_staged_destination(const StagedAssets& assets, std::string_view destination) {
  const std::size_t hash = destination.find('#');
  const std::string_view path = destination.substr(0, hash);
  const std::string_view fragment = hash == std::string_view::npos ? std::string_view() : destination.substr(hash + 1);
  const std::string folder_name = assets.folder_name();
  // Splits at both kinds of slash and drops empty pieces, so "/tmp//x" and "/tmp/x" compare equal.
  // "." and ".." are kept as ordinary pieces and not resolved.
  auto components = [](std::string_view p) {
    std::vector<std::string> out;
    std::string piece;
    for (char c : p) {
      if (c == '/' || c == '\\') {
        if (!piece.empty()) out.push_back(std::move(piece));
        piece.clear();
      } else {
        piece += c;
      }
    }
    if (!piece.empty()) out.push_back(std::move(piece));
    return out;
  };
  const std::vector<std::string> given = components(path);
  const bool absolute = path.starts_with('/');
  for (const std::string& name : assets.names()) {
    const std::string portable = folder_name + "/" + name;
    const bool match = path == portable || (absolute && given == components(assets.path_of(name)));
    if (!match) continue;
    // An empty fragment loses its '#' as well: "a.png#" comes back without it.
    return fragment.empty() ? portable : portable + "#" + std::string(fragment);
  }
  return std::nullopt;
}

CommittedImages::CommittedImages(std::string text, std::optional<std::string> created)
    : text_(std::move(text)), created_(std::move(created)) {}
// Moving an optional leaves the source engaged, so created_ is reset explicitly; otherwise the
// moved-from object would delete the folder.
CommittedImages::CommittedImages(CommittedImages&& other) noexcept
    : text_(std::move(other.text_)), created_(std::exchange(other.created_, std::nullopt)) {}
CommittedImages::~CommittedImages() {
  // created_ is set only for a folder that the commit itself made, so one that existed before is
  // never deleted here.
  if (created_) remove_tree(*created_);
}

std::expected<CommittedImages, OfficeImportError> commit_staged_images(const StagedAssets& assets,
                                                                       std::string_view markdown,
                                                                       const std::string& save_path) {
  bool named = false;
  auto rewritten = nuv_document::destinations::rewrite_link_destinations(markdown, [&](std::string_view d) {
    if (auto portable = portable_staged_destination(assets, d)) {
      // Records that the text uses at least one staged image; if none is used, no folder is made
      // beside the document.
      named = true;
      return *portable;
    }
    return std::string(d);
  });
  if (!rewritten) return std::unexpected(OfficeImportError::read_failed(rewritten.error()));
  if (!named) return CommittedImages(std::move(*rewritten), std::nullopt);

  fs::path folder = fs::path(save_path).parent_path();
  // A bare file name such as "note.md" has no parent path, so the current directory is used.
  if (folder.empty()) folder = ".";
  const std::string target = (folder / assets.folder_name()).string();
  // Creating first and looking at the error afterwards leaves no gap between a check and the
  // creation. Success means the folder is new and this call must fill it.
  if (::mkdir(target.c_str(), 0777) == 0) {
    CommittedImages committed(std::move(*rewritten), target);  // removes the folder on failure
    // Copies the whole staged set, including images that the text no longer names.
    for (const std::string& name : assets.names()) {
      auto bytes = read_file(assets.path_of(name));
      if (!bytes) return std::unexpected(system_error(bytes.error()));
      if (int e = write_new_file((fs::path(target) / name).string(), *bytes, 0666); e != 0)
        return std::unexpected(system_error(e));
    }
    return committed;
  }
  // errno still comes from mkdir here, because the branch above returns on all its paths.
  if (errno != EEXIST) return std::unexpected(system_error(errno));
  struct stat st {};
  // lstat does not follow links, so a symbolic link to a directory is refused by the next check.
  if (::lstat(target.c_str(), &st) != 0) return std::unexpected(system_error(errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(OfficeImportError::read_failed(std::string(kNotRegularDirectory)));
  // A folder that already exists is only compared, never written to: each staged image must be
  // there as a regular file with the same bytes. This lets a repeated save succeed, while extra
  // files in the folder are ignored.
  for (const std::string& name : assets.names()) {
    auto staged = read_file(assets.path_of(name));
    if (!staged) return std::unexpected(system_error(staged.error()));
    const std::string copy = (fs::path(target) / name).string();
    struct stat cs {};
    if (::lstat(copy.c_str(), &cs) != 0) return std::unexpected(system_error(errno));
    if (!S_ISREG(cs.st_mode)) return std::unexpected(OfficeImportError::read_failed(std::string(kImageChanged)));
    auto existing = read_file(copy);
    if (!existing) return std::unexpected(system_error(existing.error()));
    if (*existing != *staged) return std::unexpected(OfficeImportError::read_failed(std::string(kImageChanged)));
  }
  return CommittedImages(std::move(*rewritten), std::nullopt);
}

}  // namespace nuv_office_import::assets
