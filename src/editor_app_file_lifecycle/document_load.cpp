/*
 * Turns a path into a LoadedDocument in one pass: text first, then its parse, then the style.
 * read_document handles packages and plain files separately; a plain file goes through
 * read_document_text, which examines one open descriptor before and after the read so that text
 * and signature describe the same state. For a plain file the style sources are tried in turn and
 * the first hit wins: front matter of a rich document, the saved association, the sidecar.
 * Failures come back as message strings, and a half-filled document is not returned.
 */
#include "editor_app_file_lifecycle/document_load.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "document_style/front_matter.h"
#include "editor_app_document_file/style_association.h"
#include "file_access/file_access.h"
#include "nuv_document/lib.h"
#include "platform/os/files.h"
#include "platform/unicode/unicode.h"

namespace nuv::file_lifecycle {

namespace os = platform::os;
namespace assoc = editor_app::document_file;

namespace {

// Size, change time and identity: what tells that a file changed meanwhile.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};
  bool operator==(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};

// Values are matched to fields by position, so their order must follow the declarations in
// FileStamp.
FileStamp stamp_of(const struct stat& st) { return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }

FileSignature signature_of(const struct stat& st) {
  FileSignature sig;
  sig.device = static_cast<std::uint64_t>(st.st_dev);
  sig.inode = static_cast<std::uint64_t>(st.st_ino);
  sig.size = static_cast<std::uint64_t>(st.st_size);
  // Seconds are widened before the multiplication, so it runs in 64 bits: 2 s and 5 ns become
  // 2000000005.
  sig.mtime_ns = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
  // The change time still moves when a tool sets the modification time back, so such a rewrite
  // gives a different signature.
  sig.ctime_ns = std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
  return sig;
}

// Whole mebibytes are shown as such and other values in bytes: 134217728 gives "128 MiB", 1000
// gives "1000 bytes".
std::string cap_text(std::size_t cap) {
  if (cap % (std::size_t{1} << 20) == 0) return std::to_string(cap >> 20) + " MiB";
  return std::to_string(cap) + " bytes";
}

}  // namespace

bool is_package_path(std::string_view path) { return nuv_package::is_package_path(path); }

std::optional<FileSignature> file_signature(const std::string& path) {
  struct stat st {};
  // Any stat failure gives none, not just a missing file. Symbolic links are followed, so the
  // signature is the target's.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return signature_of(st);
}

std::expected<std::string, std::string> read_document_text(const std::string& path, std::size_t cap,
                                                           std::optional<FileSignature>* signature) {
  // Everything below works on this one descriptor, so another file renamed over the path midway
  // cannot mix two files.
  auto fd = os::open_for_reading(path);
  if (!fd) return std::unexpected(fd.error().message);
  struct stat before {};
  if (::fstat(fd->get(), &before) != 0) return std::unexpected(std::string(std::strerror(errno)));
  if (S_ISDIR(before.st_mode)) return std::unexpected(std::string("it is a folder, not a document file"));
  if (!S_ISREG(before.st_mode)) return std::unexpected(std::string("it is not a regular file"));
  // Refuses by the reported size before any bytes are read; a file of exactly `cap` bytes passes.
  if (static_cast<std::uint64_t>(before.st_size) > cap)
    return std::unexpected("the file is larger than " + cap_text(cap) + ", the most a document may hold");
  // The cap is given again because the file can grow after its size was taken; that case gets the
  // same message.
  auto bytes = os::read_fd_capped(fd->get(), cap);
  if (!bytes) {
    if (bytes.error().kind == os::FileErrorKind::TooLarge)
      return std::unexpected("the file is larger than " + cap_text(cap) + ", the most a document may hold");
    return std::unexpected(bytes.error().message);
  }
  struct stat after {};
  if (::fstat(fd->get(), &after) != 0) return std::unexpected(std::string(std::strerror(errno)));
  // A writer that was busy with the file meanwhile leaves a different size or
  // change time; the bytes read may then be a mix of old and new.
  if (!(stamp_of(before) == stamp_of(after)) || static_cast<off_t>(bytes->size()) != after.st_size)
    return std::unexpected(std::string("the file changed while it was being read; try again"));
  if (!platform::unicode::is_valid_utf8(*bytes)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  // A zero byte is valid UTF-8, so the check above lets it through and it needs its own test.
  if (bytes->find('\0') != std::string::npos)
    return std::unexpected(std::string("the file holds binary data, not Markdown text"));
  // Set only on success; after a failure the caller's value is as it was.
  if (signature) *signature = signature_of(after);
  return std::move(*bytes);
}

std::expected<LoadedDocument, std::string> read_document(const std::string& path) {
  LoadedDocument doc;
  doc.path = path;
  doc.rich = nuv_document::is_native_document_path(path);
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (is_package_path(path)) {
    auto package = nuv_package::read_package(path);
    if (!package) return std::unexpected(package.error());
    doc.text = std::move(package->document);
    doc.package_bytes = std::move(package->archive);
    doc.package_assets = std::move(package->staged_images);
    // A package that does not say whether its style is embedded counts as embedding it.
    bool embed = package->embed_style.value_or(true);
    doc.parsed = nuv_document::parse_markdown(doc.text, doc.rich);
    // The package's own style wins; front matter is consulted only when there is none and the
    // style is embedded.
    if (package->style) {
      doc.style = std::move(*package->style);
    } else if (embed && doc.parsed.front_matter) {
      if (auto s = document_style::style_from_front_matter(*doc.parsed.front_matter)) doc.style = std::move(*s);
    }
    doc.style_embedded = embed;
    doc.style_name = embed ? std::string(assoc::kDefaultStyleName) : assoc::style_id_for_style(doc.style);
  } else {
    auto text = read_document_text(path, kDocumentReadCap, &doc.signature);
    if (!text) return std::unexpected("could not read " + path + ": " + text.error());
    doc.text = std::move(*text);
    doc.parsed = nuv_document::parse_markdown(doc.text, doc.rich);
    std::optional<document_style::DocumentStyle> style;
    // Front matter in a plain document is kept as text but never styles it.
    if (doc.rich && doc.parsed.front_matter) {
      style = document_style::style_from_front_matter(*doc.parsed.front_matter);
      if (style) doc.style_embedded = true;
    }
    if (!style) {
      // The style the user chose for this document when it was last saved;
      // an index or library that cannot be read holds nothing.
      if (auto index = assoc::load_style_associations()) {
        auto entry = index->find(assoc::association_key(path));
        if (entry != index->end())
          if (auto named = assoc::resolve_style_name(entry->second)) {
            // The name is taken only once it resolves; otherwise style_name stays "default" and
            // the sidecar gets its turn.
            style = std::move(*named);
            doc.style_name = entry->second;
          }
      }
    }
    if (!style) {
      // A legacy sidecar beside a plain document; any failure means the default.
      if (auto sidecar = document_style::load_sidecar_style(path)) style = std::move(*sidecar);
    }
    if (style) doc.style = std::move(*style);
  }
  // Reached only after a successful load. A bare file name has no folder part and skips the
  // cleanup, and a failed cleanup does not fail the load.
  if (!folder.empty()) (void)file_access::remove_stale_save_files(folder.string());
  return doc;
}

}  // namespace nuv::file_lifecycle
