/*
 * Turns a Markdown document and its style into the bytes of one zip archive that also carries the
 * document's local images. write_package drives the work: it takes a title, collects each
 * referenced image once, points the image destinations at the archive's entries, then builds the
 * manifest and, for a style that is not the default, the styles text. Sizes are checked before the
 * parse, after each new image and again on the final entries. The first failure returns a message
 * instead of an archive, and the result is handed back in memory.
 */
#include <sys/stat.h>

#include <filesystem>

#include "document_package/package.h"
#include "document_style/serialized.h"
#include "nuv_document/destinations.h"
#include "nuv_document/lib.h"
#include "platform/image/image.h"
#include "platform/json/writer.h"
#include "platform/os/files.h"
#include "platform/zip/zip.h"

namespace nuv_package {
namespace fs = std::filesystem;

namespace {

// Only A to Z change; bytes of multi-byte characters pass through, whatever the locale.
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  return true;
}

// Raster images by signature; SVG by its root element near the start.
bool looks_like_image(std::string_view bytes) {
  // The signature test comes first, so the text search runs only on bytes that it does not
  // recognise.
  if (platform::image::sniff(bytes)) return true;
  const std::string_view head = bytes.substr(0, 4096);
  return head.find("<svg") != std::string_view::npos;
}

// Both paths must already be canonical, since this is a plain prefix test. The added slash keeps a
// sibling out: /a/doc becomes /a/doc/, which /a/docs/x.png does not start with. Without a folder
// nothing counts as inside.
bool inside_folder(const std::string& canonical_file, const std::optional<std::string>& canonical_folder) {
  if (!canonical_folder) return false;
  const std::string& folder = *canonical_folder;
  const std::string with_slash = folder.ends_with('/') ? folder : folder + "/";
  return canonical_file.starts_with(with_slash);
}

struct Asset {
  std::string name;
  std::string bytes;
};

}  // namespace

// A non-blank front matter title wins over headings, its key matched in any ASCII case. A blank
// one does not end the search: later fields, then the level 1 headings in document order, are
// still tried.
std::string package_title(std::string_view markdown) {
  const nuv_document::ParsedDocument doc = nuv_document::parse_markdown_with_mode(markdown, nuv_document::kAlignedMode);
  if (doc.front_matter) {
    for (const auto& field : doc.front_matter->fields)
      if (equals_ascii_nocase(field.key, "title")) {
        const std::string_view title = document_style::trim_unicode_space(field.value);
        if (!title.empty()) return std::string(title);
      }
  }
  for (const nuv_document::BlockData& block : doc.blocks) {
    if (block.block_type.kind != nuv_document::BlockType::Kind::Heading1) continue;
    const std::string_view text = document_style::trim_unicode_space(block.text);
    if (!text.empty()) return std::string(text);
  }
  return "Untitled Document";
}

// The caller must pass the same with_styles that decides whether the styles entry is added, or the
// manifest would disagree with the archive.
std::string manifest_text(bool with_styles, bool embed_style, std::string_view title,
                          const std::vector<std::string>& assets) {
  std::string out = "package_version: 1\nformat: nuv-package\ndocument: document.nuv.md\n";
  if (with_styles) out += "styles: styles.yaml\n";
  out += embed_style ? "embed_style: true\n" : "embed_style: false\n";
  out += "title: " + yaml_quote(title) + "\n";
  // A bare "assets:" key would read as null in YAML, so an empty list is spelled out.
  if (assets.empty()) {
    out += "assets: []\n";
  } else {
    out += "assets:\n";
    for (const std::string& a : assets) out += "  - " + yaml_quote(a) + "\n";
  }
  return out;
}

std::string styles_text(const document_style::DocumentStyle& style) {
  std::string out = "version: 1\ntypography:\n";
  out += "  font_family: " + yaml_quote(style.font_family) + "\n";
  out += "  base_font_size: " + platform::json::format_f32(style.base_font_size, false) + "\n";
  if (style.style_preset) out += "style_preset: " + yaml_quote(document_style::preset_name(*style.style_preset)) + "\n";
  if (!style.roles.is_empty()) {
    out += "roles:\n";
    const std::string roles = document_style::write_role_overrides_yaml(style.roles);
    std::string_view rest = roles;
    // Each line moves two spaces right to nest under "roles:", so "a:\r\n  b: 1\n" becomes "  a:\n
    // b: 1\n". A final line feed leaves nothing behind it, so no blank line is added.
    while (!rest.empty()) {
      const std::size_t nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      if (line.ends_with('\r')) line.remove_suffix(1);
      out += "  ";
      out += line;
      out += "\n";
      rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
  }
  return out;
}

std::expected<std::string, std::string> write_package(std::string_view markdown,
                                                      const document_style::DocumentStyle& style,
                                                      const std::optional<std::string>& document_folder,
                                                      bool embed_style, const WriteOptions& options) {
  // Refuses an oversized document before any parsing or file access. The rewritten text can differ
  // in length and is measured later with the final entries.
  if (auto fits = check_entry_size(kDocumentEntry, markdown.size()); !fits) return std::unexpected(fits.error());
  const std::string title = package_title(markdown);

  // Stays empty when the folder is not given or cannot be resolved; then every image needs the
  // caller's confirmation.
  std::optional<std::string> canonical_folder;
  if (document_folder) {
    if (auto c = platform::os::canonical_path(*document_folder)) canonical_folder = *c;
  }

  std::vector<Asset> assets;
  std::map<std::string, std::string> seen;  // canonical path -> entry name
  std::map<std::string, std::string, std::less<>> mapping;
  std::size_t n = 0;
  for (const std::string& destination : image_destinations(markdown)) {
    // Counts blank and external destinations too, so the number in an error is the position among
    // all image destinations.
    ++n;
    const std::string trimmed(document_style::trim_unicode_space(destination));
    // Blank and external destinations stay as they are.
    if (trimmed.empty() || is_external_destination(trimmed)) continue;
    std::optional<std::string> fragment;
    // A lone trailing hash gives no fragment: "p.svg#v" keeps "v", "p.svg#" keeps nothing.
    if (const std::size_t hash = trimmed.find('#'); hash != std::string::npos && hash + 1 < trimmed.size())
      fragment = trimmed.substr(hash + 1);
    const std::string number = std::to_string(n);
    const auto path = decode_file_reference(trimmed);
    if (!path) return std::unexpected("Image path is invalid at image " + number + ": " + trimmed);
    const std::string locate = "Failed to locate image " + number + " (" + trimmed + "): ";
    const std::string read = "Failed to read image " + number + " (" + trimmed + "): ";
    fs::path file(*path);
    if (file.is_relative()) {
      // A relative path means nothing without the document's folder.
      if (!document_folder) return std::unexpected(locate + "the document has not been saved yet");
      file = fs::path(*document_folder) / file;
    }
    auto canonical = platform::os::canonical_path(file.string());
    if (!canonical) return std::unexpected(locate + canonical.error().message);

    std::string name;
    // Keyed by canonical path, so two spellings of one file share an entry and the file is
    // confirmed, read and stored once.
    if (auto it = seen.find(*canonical); it != seen.end()) {
      name = it->second;
    } else {
      // Asked before the file is opened. With no callback set, an outside image is refused.
      if (!inside_folder(*canonical, canonical_folder) &&
          !(options.confirm_outside_folder && options.confirm_outside_folder(*canonical)))
        return std::unexpected(read + "the image is outside the document's folder");
      // The number counts stored images, not destinations, so repeats leave no gaps.
      name = asset_entry_name(*canonical, assets.size() + 1);
      auto fd = platform::os::open_for_reading(*canonical);
      if (!fd) return std::unexpected(read + fd.error().message);
      // The check is made on the open descriptor, so it describes the very file that is read next.
      struct stat st {};
      if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode) ||
          static_cast<std::uint64_t>(st.st_size) > kMaxEntryBytes)
        return std::unexpected(read + "image exceeds the package entry size limit or is not a regular file");
      // The cap applies again here because the file can grow after its size was taken.
      auto bytes = platform::os::read_fd_capped(fd->get(), kMaxEntryBytes);
      if (!bytes) {
        if (bytes.error().kind == platform::os::FileErrorKind::TooLarge)
          return std::unexpected(read + "image exceeds the package entry size limit");
        return std::unexpected(read + bytes.error().message);
      }
      if (!looks_like_image(*bytes)) return std::unexpected(read + "the file is not an image");
      seen.emplace(*canonical, name);
      assets.push_back({name, std::move(*bytes)});
      // The document and manifest count as zero bytes for now, which makes this a lower bound. It
      // stops the loop before more images are loaded into an archive that cannot fit.
      std::vector<PlannedEntry> planned{{std::string(kDocumentEntry), 0}, {std::string(kManifestEntry), 0}};
      for (const Asset& a : assets) planned.push_back({a.name, a.bytes.size()});
      if (auto fits = check_archive_size(planned); !fits) return std::unexpected(fits.error());
    }
    // The key is the destination as found, not its trimmed form. The fragment belongs to the
    // reference, so two destinations can share an entry and differ after the hash.
    mapping[destination] = fragment ? name + "#" + *fragment : name;
  }

  auto rewritten = nuv_document::destinations::rewrite_link_destinations(
      markdown, [&](std::string_view d) { return lookup_asset_name(mapping, d); });
  if (!rewritten) return std::unexpected("Failed to rewrite image paths: " + rewritten.error());

  if (auto valid = document_style::validate_style(style); !valid) return std::unexpected(valid.error().message);
  const bool with_styles = !style.is_default();
  std::vector<std::string> asset_names;
  for (const Asset& a : assets) asset_names.push_back(a.name);
  const std::string manifest = manifest_text(with_styles, embed_style, title, asset_names);
  const std::string styles = with_styles ? styles_text(style) : std::string();

  // The entries are views: the rewritten text, manifest, styles and assets must stay alive and
  // unchanged until the zip loop ends.
  std::vector<std::pair<std::string_view, std::string_view>> entries{{kDocumentEntry, *rewritten},
                                                                     {kManifestEntry, manifest}};
  if (with_styles) entries.emplace_back(kStylesEntry, styles);
  for (const Asset& a : assets) entries.emplace_back(a.name, a.bytes);
  std::vector<PlannedEntry> planned;
  for (const auto& [name, data] : entries) planned.push_back({std::string(name), data.size()});
  if (auto fits = check_archive_size(planned); !fits) return std::unexpected(fits.error());

  platform::zip::ZipWriter zip;
  for (const auto& [name, data] : entries) {
    if (!zip.add_entry(name, data)) return std::unexpected(std::string(kSavePrefix) + "archive exceeds its size limit");
  }
  return std::move(zip).finish();
}

}  // namespace nuv_package
