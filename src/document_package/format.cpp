/*
 * Sets the size, naming and path rules of a package and maps image destinations between a document
 * and its archive. The size checks work from names and planned sizes alone, before any archive
 * exists, and return a complete user-facing message on refusal. The destination helpers share
 * decode_file_reference, so a lookup compares decoded package paths rather than the text as
 * written in the document. Nothing here touches the disk.
 */
#include <algorithm>
#include <filesystem>

#include "document_package/package.h"
#include "nuv_document/destinations.h"
#include "nuv_document/lib.h"
#include "platform/base/percent.h"
#include "platform/unicode/unicode.h"
#include "platform/yaml/emit.h"
#include "platform/zip/zip.h"

namespace nuv_package {
namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Lowers `text` but not `prefix`, so callers must pass the prefix in lower case.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower_ascii(text[i]) != prefix[i]) return false;
  return true;
}


std::string entry_limit_message(std::string_view name, std::uint64_t limit) {
  return std::string(kSavePrefix) + std::string(name) + " exceeds its " + std::to_string(limit) + "-byte size limit";
}

// The 512 is spelled out here and must change together with kMaxEntries.
const std::string kTooMany = std::string(kSavePrefix) + "more than 512 archive entries";
const std::string kTooLarge = std::string(kSavePrefix) + "archive exceeds its size limit";

}  // namespace

std::uint64_t entry_limit(std::string_view name) {
  if (name == kDocumentEntry) return kMaxDocumentBytes;
  if (name == kManifestEntry || name == kStylesEntry) return kMaxTextBytes;
  return kMaxEntryBytes;
}

std::expected<void, std::string> check_entry_size(std::string_view name, std::uint64_t size) {
  // Passing this test bounds size to at most 32 MiB, so the sum on the next check cannot wrap.
  if (size > entry_limit(name)) return std::unexpected(entry_limit_message(name, entry_limit(name)));
  // 98 is the 22-byte ZIP end record plus 76 bytes of fixed headers for one entry, whose name is
  // stored twice. A 100-byte "manifest.yaml" (13 characters) comes to 100 + 26 + 98 = 224.
  if (size + 2 * name.size() + 98 > kMaxPackageBytes) return std::unexpected(kTooLarge);
  return {};
}

std::expected<void, std::string> check_archive_size(const std::vector<PlannedEntry>& entries) {
  std::uint64_t estimate = 22;
  std::uint64_t total = 0;
  std::size_t taken = 0;
  for (const PlannedEntry& e : entries) {
    // Tested before counting, so 512 entries pass and the 513th is refused. The first entry to
    // break a rule decides the message.
    if (taken == kMaxEntries) return std::unexpected(kTooMany);
    ++taken;
    if (e.size > entry_limit(e.name)) return std::unexpected(entry_limit_message(e.name, entry_limit(e.name)));
    total += e.size;
    if (total > kMaxTotalBytes) return std::unexpected(kTooLarge);
    estimate += 76 + 2 * e.name.size() + e.size;
    if (estimate > kMaxPackageBytes) return std::unexpected(kTooLarge);
  }
  return {};
}

bool is_external_destination(std::string_view d) {
  // The shortest prefixes, "data:" and "xmpp:", have five characters.
  if (d.size() < 5) return false;
  return starts_with_nocase(d, "http://") || starts_with_nocase(d, "https://") || starts_with_nocase(d, "data:") ||
         starts_with_nocase(d, "mailto:") || starts_with_nocase(d, "xmpp:");
}

// "photos/Cat.PNG" with k = 3 gives "assets/image-3.png". The reader cuts the seven characters of
// "assets/" off this result, so that prefix must keep its length.
std::string asset_entry_name(std::string_view path, std::size_t k) {
  std::string name = "assets/image-" + std::to_string(k);
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  // A name such as ".png" has its only dot in front and counts as having no extension.
  if (dot == std::string_view::npos || dot == 0) return name;
  const std::string_view ext = file.substr(dot + 1);
  if (ext.empty() || ext.size() > 10) return name;
  const bool alnum = std::ranges::all_of(ext, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
  if (!alnum) return name;
  name.push_back('.');
  for (char c : ext) name.push_back(lower_ascii(c));
  return name;
}

std::string yaml_quote(std::string_view text) {
  // Every other non-printable character is escaped too, so that no control
  // character reaches the manifest.
  return platform::yaml::double_quoted(text);
}

std::optional<std::string> decode_file_reference(std::string_view d) {
  if (d.empty()) return std::nullopt;
  if (d.size() >= 7 && d.starts_with("file://")) {
    d.remove_prefix(7);
    if (d.empty()) return std::nullopt;
  }
  d = d.substr(0, d.find_first_of("?#"));
  return platform::unicode::sanitize_utf8(platform::base::percent_decode(d));
}

std::vector<std::string> image_destinations(std::string_view markdown) {
  std::vector<std::string> out;
  for (auto& [type, destination] :
       nuv_document::destinations::image_destinations(nuv_document::split_front_matter(markdown).body))
    out.push_back(std::move(destination));
  return out;
}

bool is_safe_package_path(std::string_view path) { return platform::zip::is_safe_entry_path(path); }

std::string lookup_asset_name(const std::map<std::string, std::string, std::less<>>& mapping,
                              std::string_view destination) {
  // Looks up the destination exactly as written, without decoding it.
  const auto it = mapping.find(destination);
  return it == mapping.end() ? std::string(destination) : it->second;
}

std::string map_asset_path(const std::map<std::string, std::string, std::less<>>& listed_assets,
                           std::string_view staging_folder, std::string_view destination) {
  const auto decoded = decode_file_reference(destination);
  if (!decoded) return std::string(destination);
  const auto it = listed_assets.find(*decoded);
  if (it == listed_assets.end()) return std::string(destination);
  // The mapped name must be relative, because joining an absolute path would discard the staging
  // folder.
  std::string out = (std::filesystem::path(std::string(staging_folder)) / it->second).string();
  // Taken from the raw destination, as decoding dropped the fragment. "assets/a.png?x#top" keeps
  // "#top" but loses "?x".
  if (const std::size_t hash = destination.find('#'); hash != std::string_view::npos) out += destination.substr(hash);
  return out;
}

bool is_package_path(std::string_view path) {
  const auto ends_nocase = [&](std::string_view suffix) {
    // The length test comes first, since the subtraction would wrap for a path shorter than the
    // suffix.
    return path.size() >= suffix.size() && starts_with_nocase(path.substr(path.size() - suffix.size()), suffix);
  };
  return ends_nocase(".nuvpack") || ends_nocase(".mdpack");
}

}  // namespace nuv_package
