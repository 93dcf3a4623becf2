/*
 * Turns a package file or its bytes into a document whose images lie in a private temporary
 * folder. Control runs from read_package, which opens and measures the file, to
 * read_package_bytes, which checks the ZIP structure, collects the entries in a table, reads the
 * manifest, and then follows it to the document, style and assets. Images are staged only after
 * all of these have been accepted, and the document's destinations are rewritten last, once the
 * folder is known. Helpers return bare reasons; the two package readers add the common prefix.
 */
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "document_package/package.h"
#include "document_style/serialized.h"
#include "nuv_document/destinations.h"
#include "platform/json/messages.h"
#include "platform/os/files.h"
#include "platform/unicode/unicode.h"
#include "platform/yaml/read.h"
#include "platform/zip/zip.h"

namespace nuv_package {
namespace fs = std::filesystem;
namespace yaml = platform::yaml;

namespace {

// Adds the prefix exactly once, so it belongs in read_package and read_package_bytes; a helper
// that used it would have its message prefixed twice.
std::unexpected<std::string> refuse(std::string_view reason) {
  return std::unexpected(std::string(kReadPrefix) + std::string(reason));
}

// A `Version`: an unsigned 32-bit integer or a string, tried in that order;
// whether it is version 1.
std::expected<bool, yaml::Error> is_version_one(const yaml::Node& node, std::string_view path) {
  // There are three outcomes: 1 or "1" gives true, 2 or "2" gives false, and -1, a list or a
  // number above 32 bits gives an error. False means a well-formed but different version, which
  // callers refuse later.
  if (node.is_scalar()) {
    const yaml::Resolved r = yaml::resolve(node);
    if (r.type == yaml::ScalarType::Int && !r.negative && r.magnitude <= 0xFFFFFFFFu) return r.magnitude == 1;
    if (r.type == yaml::ScalarType::String) return node.text() == "1";
  }
  return std::unexpected(yaml::error_at(node, path, platform::json::untagged_mismatch("Version")));
}

std::expected<yaml::Node, std::string> parse_yaml(std::string_view text) {
  auto node = yaml::parse(text);
  if (!node) return std::unexpected(node.error().text());
  return std::move(*node);
}

// Without separators a name cannot leave the folder it is joined to, and refusing a leading dot
// rules out "." and "..".
bool safe_local_name(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
      return false;
  return true;
}

}  // namespace

StagedImages::~StagedImages() {
  // An empty folder_ means stage did not finish, so this object owns nothing to remove.
  if (!folder_.empty()) (void)platform::os::remove_tree(folder_);
}

std::expected<std::shared_ptr<StagedImages>, std::string> StagedImages::stage(
    const std::vector<std::pair<std::string, std::string>>& images, const std::optional<std::string>& parent) {
  // Names are all checked before the folder is created, so a bad one causes no disk work. The set
  // holds views into `images`, which outlives it.
  std::set<std::string_view> names;
  for (const auto& [name, bytes] : images)
    if (!safe_local_name(name) || !names.insert(name).second)
      return std::unexpected(std::string("unsafe or duplicate generated asset name"));
  auto folder = platform::os::TempFolder::create("nuv-images-", parent);
  if (!folder) return std::unexpected(folder.error().message);
  // The constructor is private, so std::make_shared could not call it.
  std::shared_ptr<StagedImages> staged(new StagedImages());
  for (const auto& [name, bytes] : images) {
    platform::os::AtomicReplaceOptions options;
    // On a file system that ignores case, "A.png" and "a.png" pass the set above yet name one
    // file; this asks for the second write not to replace the first.
    options.replace_existing = false;
    if (auto written = platform::os::atomic_replace((fs::path(folder->path()) / name).string(), bytes, options);
        !written)
      return std::unexpected(written.error().message);
    staged->files_.push_back(name);
  }
  // The folder changes hands only after every write succeeded. On an earlier return it still
  // belongs to `folder`, and the destructor of `staged` finds folder_ empty.
  staged->folder_ = folder->release();
  return staged;
}

std::expected<std::string, std::string> read_text_entry(const EntryTable& entries, std::string_view name,
                                                        std::uint64_t limit) {
  // The name may come from the manifest, which is package data, so it is checked like an archive
  // path before it is looked up or repeated in a message.
  if (!is_safe_package_path(name)) return std::unexpected(std::string("unsafe manifest path"));
  const auto it = entries.find(name);
  if (it == entries.end()) return std::unexpected("missing " + std::string(name));
  // The size is tested before the UTF-8 scan and the copy. The entry itself stays in the table, so
  // the same one can be read again.
  if (it->second.size() > limit) return std::unexpected(std::string(name) + " exceeds the text size limit");
  if (!platform::unicode::is_valid_utf8(it->second))
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return it->second;
}

std::expected<Manifest, std::string> read_manifest(std::string_view text) {
  // The positions in this table are the indexes passed to at, get, present and path below, so
  // reordering a field means changing those calls too.
  static constexpr yaml::Field kFields[] = {{"package_version"},
                                            {"format"},
                                            {"document"},
                                            {"styles", yaml::Presence::Optional},
                                            {"embed_style", yaml::Presence::Optional},
                                            {"assets", yaml::Presence::Defaulted}};
  auto node = parse_yaml(text);
  if (!node) return std::unexpected(node.error());
  const auto fail = [](const yaml::Error& e) { return std::unexpected(e.text()); };
  auto record = yaml::read_record(*node, {"struct Manifest", kFields, true}, "");
  if (!record) return fail(record.error());
  auto version = is_version_one(record->at(0), record->path(0));
  if (!version) return fail(version.error());
  auto format = yaml::read_string(record->at(1), record->path(1));
  if (!format) return fail(format.error());
  Manifest m;
  auto document = yaml::read_string(record->at(2), record->path(2));
  if (!document) return fail(document.error());
  m.document = std::move(*document);
  auto styles = yaml::read_optional<std::string>(record->get(3), record->path(3), yaml::read_string);
  if (!styles) return fail(styles.error());
  m.styles = std::move(*styles);
  auto embed = yaml::read_optional<bool>(record->get(4), record->path(4), yaml::read_bool);
  if (!embed) return fail(embed.error());
  m.embed_style = *embed;
  // Without an assets field the list stays empty. The paths are taken as plain strings here;
  // read_package_bytes checks them.
  if (const yaml::Node* assets = record->present(5)) {
    auto list = yaml::read_sequence<std::string>(*assets, record->path(5), yaml::read_string);
    if (!list) return fail(list.error());
    m.assets = std::move(*list);
  }
  // Judged after all fields are read, so a malformed field is reported ahead of a wrong version or
  // format.
  if (!*version || *format != "nuv-package") return std::unexpected(std::string("expected nuv-package version 1"));
  return m;
}

std::expected<document_style::DocumentStyle, std::string> read_package_style(const EntryTable& entries,
                                                                             std::string_view name) {
  auto text = read_text_entry(entries, name, kMaxTextBytes);
  if (!text) return std::unexpected(text.error());
  auto node = parse_yaml(*text);
  if (!node) return std::unexpected(node.error());
  // As in the manifest, the order here fixes the indexes used below.
  static constexpr yaml::Field kFields[] = {{"version"},
                                            {"typography"},
                                            {"style_preset", yaml::Presence::Optional},
                                            {"roles", yaml::Presence::Defaulted}};
  static constexpr yaml::Field kTypography[] = {{"font_family"}, {"base_font_size"}};
  const auto fail = [](const yaml::Error& e) { return std::unexpected(e.text()); };
  auto record = yaml::read_record(*node, {"struct PackageStyle", kFields, true}, "");
  if (!record) return fail(record.error());
  auto version = is_version_one(record->at(0), record->path(0));
  if (!version) return fail(version.error());
  auto typography = yaml::read_record(record->at(1), {"struct Typography", kTypography, true}, record->path(1));
  if (!typography) return fail(typography.error());
  document_style::DocumentStyle style;
  auto family = yaml::read_string(typography->at(0), typography->path(0));
  if (!family) return fail(family.error());
  style.font_family = std::move(*family);
  auto size = yaml::read_f32(typography->at(1), typography->path(1));
  if (!size) return fail(size.error());
  style.base_font_size = *size;
  if (const yaml::Node* preset = record->present(2)) {
    auto index = yaml::read_unit_variant(*preset, record->path(2), document_style::kPresetNames);
    if (!index) return fail(index.error());
    // The index is a position in kPresetNames, so that list must keep the order of the
    // DocumentStylePreset enumerators.
    style.style_preset = static_cast<document_style::DocumentStylePreset>(*index);
  }
  if (const yaml::Node* roles = record->get(3)) {
    auto overrides = document_style::role_overrides_from_yaml(*roles, record->path(3));
    if (!overrides) return fail(overrides.error());
    style.roles = std::move(*overrides);
  }
  if (!*version) return std::unexpected(std::string("unsupported styles version"));
  // Runs last because it judges the finished style, with the preset and role overrides already in
  // place.
  if (auto valid = document_style::validate_style(style); !valid) return std::unexpected(valid.error().message);
  return style;
}

std::expected<PackageContents, std::string> read_package(const std::string& path, const ReadOptions& options) {
  // A symbolic link as the last path component makes the open fail; the lstat below only selects
  // the message for that case.
  auto fd = platform::os::open_no_follow(path);
  if (!fd) {
    // A symbolic link at the path is refused like any other non-regular file.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return refuse("expected a regular archive of at most 64 MiB");
    return refuse(fd.error().message);
  }
  struct stat st {};
  // Asks the open descriptor rather than the path, so the answer concerns the very file that is
  // read next, even if the path is replaced meanwhile.
  if (::fstat(fd->get(), &st) != 0) return refuse(platform::os::file_error_from_errno(errno).message);
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxPackageBytes)
    return refuse("expected a regular archive of at most 64 MiB");
  // The cap is applied again because the file can grow after fstat reported its size.
  auto bytes = platform::os::read_fd_capped(fd->get(), kMaxPackageBytes);
  if (!bytes) {
    if (bytes.error().kind == platform::os::FileErrorKind::TooLarge) return refuse("archive exceeds 64 MiB");
    return refuse(bytes.error().message);
  }
  fd->reset();
  return read_package_bytes(std::move(*bytes), options);
}

std::expected<PackageContents, std::string> read_package_bytes(std::string archive, const ReadOptions& options) {
  // Repeated here because callers may pass bytes directly, without going through read_package.
  if (archive.size() > kMaxPackageBytes) return refuse("archive exceeds 64 MiB");
  auto end = platform::zip::find_end_record(archive);
  if (!end) return refuse("missing ZIP end record");
  // The entry count is bounded before the directory is opened. In a single-disk archive both
  // counts are equal, so a difference is refused along with nonzero disk numbers.
  if (end->zip64_locator || end->disk != 0 || end->directory_disk != 0 || end->entries > kMaxEntries ||
      end->entries != end->entries_on_disk)
    return refuse("too many entries, ZIP64, or multi-disk archive");

  EntryTable entries;
  {
    platform::zip::ReadLimits limits;
    limits.max_entries = kMaxEntries;
    limits.max_entry_bytes = kMaxEntryBytes;
    limits.max_total_bytes = kMaxTotalBytes;
    auto zip = platform::zip::ZipReader::open(archive, limits);
    if (!zip) return refuse(zip.error());
    // Repeated names lower the distinct count: three declared entries with two distinct names are
    // refused here.
    if (zip->distinct_names() != end->entries) return refuse("duplicate archive entry");
    std::set<std::string, std::less<>> seen;
    std::uint64_t declared_total = 0;
    std::uint64_t read_total = 0;
    for (std::size_t i = 0; i < zip->size(); ++i) {
      const platform::zip::EntryInfo& info = zip->entry(i);
      // Trailing slashes are dropped so that a folder "assets/" and a file "assets" collide in
      // `seen`. A name made only of slashes becomes empty and is refused as unsafe.
      std::string entry_path = info.name;
      while (!entry_path.empty() && entry_path.back() == '/') entry_path.pop_back();
      if (!is_safe_package_path(entry_path) || !seen.insert(entry_path).second || info.is_symbolic_link())
        return refuse("unsafe, symbolic-link, or duplicate archive path");
      declared_total += info.declared_size;
      // The single-entry test also catches a declared size so large that adding it wrapped the
      // total. Both tests come before the entry is read.
      if (info.declared_size > kMaxEntryBytes || declared_total > kMaxTotalBytes)
        return refuse("archive exceeds the decompressed size limit");
      // Folders have passed the path and size checks above but carry no data into the table.
      if (info.folder) continue;
      auto data = zip->read(i);
      if (!data) return refuse(data.error());
      // Counts the bytes actually produced, as the declared sizes are only claims made by the
      // archive.
      read_total += data->size();
      if (read_total > kMaxTotalBytes) return refuse("archive exceeds the decompressed size limit");
      entries.emplace(std::move(entry_path), std::move(*data));
    }
  }

  auto manifest_source = read_text_entry(entries, kManifestEntry, kMaxTextBytes);
  if (!manifest_source) return refuse(manifest_source.error());
  auto manifest = read_manifest(*manifest_source);
  if (!manifest) return refuse(manifest.error());
  // The manifest chooses the document entry, so it need not be called "document.nuv.md". Its 8 MiB
  // limit is tighter than the 32 MiB allowed to entries in general.
  auto document = read_text_entry(entries, manifest->document, kMaxDocumentBytes);
  if (!document) return refuse(document.error());

  PackageContents contents;
  contents.embed_style = manifest->embed_style;
  if (manifest->styles) {
    auto style = read_package_style(entries, *manifest->styles);
    if (!style) return refuse(style.error());
    contents.style = std::move(*style);
  }

  // `listed` maps each package path to its staged name, and `staged` pairs that name with the
  // bytes. They grow together, so one is empty exactly when the other is.
  std::map<std::string, std::string, std::less<>> listed;
  std::vector<std::pair<std::string, std::string>> staged;
  for (const std::string& asset : manifest->assets) {
    // The duplicate test matters beyond the message: an asset's bytes are moved out of the table
    // below, so a second mention would find them gone.
    if (!is_safe_package_path(asset) || asset.size() < 7 || !asset.starts_with("assets/") || listed.contains(asset))
      return refuse("unsafe or duplicate asset path in manifest");
    auto it = entries.find(asset);
    if (it == entries.end()) return refuse("missing " + asset);
    // The running number makes the names unique. A first asset "assets/photo.PNG" becomes
    // "assets/image-1.png", and cutting seven characters leaves "image-1.png".
    std::string local = asset_entry_name(asset, staged.size() + 1).substr(7);
    listed.emplace(asset, local);
    // Moving is possible because the document and style were already copied out of the table.
    staged.emplace_back(std::move(local), std::move(it->second));
  }

  // Checked before staging, so a missing image is refused before anything is written to disk.
  for (const std::string& destination : image_destinations(*document)) {
    // Blank destinations are passed over as the writer leaves them.
    if (document_style::trim_unicode_space(destination).empty() || is_external_destination(destination)) continue;
    const auto decoded = decode_file_reference(destination);
    // The decoded form must equal a listed path exactly: "assets/a%20b.png" matches the asset
    // "assets/a b.png". Being in the archive is not enough if the manifest does not list it.
    if (!decoded || !listed.contains(*decoded)) return refuse("image is missing from the package: " + destination);
  }

  // Without assets no folder is created and staged_images stays null.
  if (!staged.empty()) {
    auto images = StagedImages::stage(staged, options.staging_parent);
    if (!images) return refuse(images.error());
    contents.staged_images = std::move(*images);
  }
  // The empty folder name is never joined to a path, because `listed` is then empty too and
  // map_asset_path returns each destination unchanged.
  const std::string folder = contents.staged_images ? contents.staged_images->folder() : std::string();
  auto rewritten = nuv_document::destinations::rewrite_link_destinations(
      *document, [&](std::string_view d) { return map_asset_path(listed, folder, d); });
  // A refusal drops the staged images with `contents`.
  if (!rewritten) return refuse(rewritten.error());
  contents.document = std::move(*rewritten);
  // Moved only now, after the ZIP reader's block has ended and nothing below needs the bytes.
  contents.archive = std::move(archive);
  return contents;
}

}  // namespace nuv_package
