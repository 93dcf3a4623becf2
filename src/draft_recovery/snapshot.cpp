/*
 * Writes recovery copies of a document, reads them back and unpacks their images.
 * encode_snapshot_head builds the first line and the JSON header, and encode_snapshot puts the
 * text after them. On the way back read_capped loads the file and parse_snapshot picks a parser by
 * the opening bytes, then applies the same image checks to each form. collect_imported_images
 * packs a folder of images as base64 assets; materialize_snapshot reverses this by staging them as
 * files and pointing the text at the new paths.
 */
#include "draft_recovery/snapshot.h"
#include "draft_recovery/folder_stream.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "document_style/serialized.h"
#include "nuv_document/block.h"
#include "nuv_document/destinations.h"
#include "nuv_document/lib.h"
#include "nuv_document/source_edit.h"
#include "platform/base/base64.h"
#include "platform/json/json.h"
#include "platform/json/read.h"
#include "platform/json/writer.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/zip/zip.h"

namespace draft_recovery {

namespace json = platform::json;
namespace os = platform::os;

namespace {

// restored_images.cpp looks for the same prefix when it rewrites the stored blocks, so the two
// constants must stay equal.
constexpr std::string_view kBlockPrefix = "nuv-block:";

std::string system_message(int error_number) { return os::file_error_from_errno(error_number).message; }

// The first form: one JSON object, the text as a JSON string.
constexpr json::Field kJsonFields[] = {
    {"version"},
    {"owner_pid"},
    {"original_path", json::Presence::Optional},
    {"base_dir", json::Presence::Optional},
    {"source"},
    {"style"},
    {"modified_at"},
    {"assets"},
};

// The header of the framed form: the text itself follows the header.
constexpr json::Field kFramedFields[] = {
    {"version"},
    {"owner_pid"},
    {"original_path", json::Presence::Optional},
    {"base_dir", json::Presence::Optional},
    {"source_bytes"},
    {"source_crc32"},
    {"style"},
    {"modified_at"},
    {"assets"},
};

// read_asset takes these fields by position, so their order must match its targets array, and its
// loop count must match their number.
constexpr json::Field kAssetFields[] = {{"source"}, {"portable"}, {"name"}, {"data"}};

std::expected<DraftAsset, json::Error> read_asset(const json::Value& value) {
  const json::RecordSpec spec{"struct DraftAsset", kAssetFields};
  auto record = json::read_record(value, spec);
  if (!record) return std::unexpected(std::move(record.error()));
  DraftAsset asset;
  std::string* targets[] = {&asset.source, &asset.portable, &asset.name, &asset.data};
  for (std::size_t i = 0; i < 4; ++i) {
    auto text = json::read_string(record->at(i));
    if (!text) return std::unexpected(std::move(text.error()));
    *targets[i] = std::move(*text);
  }
  return asset;
}

// The fields both forms share: version, owner and paths first, then style,
// time and assets from `style_field` on.
std::expected<DraftSnapshot, json::Error> read_shared_fields(const json::Record& record, std::size_t style_field) {
  DraftSnapshot snapshot;
  // Positions 0 to 3 are the same in kJsonFields and kFramedFields, so they can be fixed here. A
  // field added before them in one list would shift every index used by the parsers.
  auto version = json::read_u32(record.at(0));
  if (!version) return std::unexpected(std::move(version.error()));
  snapshot.version = *version;
  auto pid = json::read_u32(record.at(1));
  if (!pid) return std::unexpected(std::move(pid.error()));
  snapshot.owner_pid = *pid;
  auto original = json::read_optional<std::string>(record.get(2), json::read_string);
  if (!original) return std::unexpected(std::move(original.error()));
  snapshot.original_path = std::move(*original);
  auto base = json::read_optional<std::string>(record.get(3), json::read_string);
  if (!base) return std::unexpected(std::move(base.error()));
  snapshot.base_dir = std::move(*base);
  // style_field is 5 for the JSON form and 6 for the framed one, whose header has two source
  // fields where the other has one. Time and assets must follow the style directly in both lists.
  auto style = document_style::document_style_from_json(record.at(style_field));
  if (!style) return std::unexpected(std::move(style.error()));
  snapshot.style = std::move(*style);
  auto modified = json::read_u64(record.at(style_field + 1));
  if (!modified) return std::unexpected(std::move(modified.error()));
  snapshot.modified_at = *modified;
  auto assets = json::read_array<DraftAsset>(record.at(style_field + 2), read_asset);
  if (!assets) return std::unexpected(std::move(assets.error()));
  snapshot.assets = std::move(*assets);
  return snapshot;
}

std::unexpected<std::string> damaged() { return std::unexpected(std::string(kDamagedSnapshot)); }

// Bytes that are no snapshot at all (not JSON, a field missing or of the
// wrong type, a copy cut short) are a damaged copy, whatever the reader's
// own words for it.
std::expected<DraftSnapshot, std::string> parse_json_form(std::string_view bytes) {
  json::ParseOptions options;
  options.max_input_bytes = kMaxRecoveryFileBytes;
  auto tree = json::parse(bytes, options);
  if (!tree) return damaged();
  const json::RecordSpec spec{"struct DraftSnapshot", kJsonFields};
  auto record = json::read_record(*tree, spec);
  if (!record) return damaged();
  auto snapshot = read_shared_fields(*record, 5);
  if (!snapshot) return damaged();
  auto source = json::read_string(record->at(4));
  if (!source) return damaged();
  snapshot->source = std::move(*source);
  // The version is compared only after all fields have been read, so a copy of another version
  // that also lacks a field is reported as damaged, not as invalid.
  if (snapshot->version != kJsonSnapshotVersion) return std::unexpected(std::string(kInvalidSnapshot));
  return std::move(*snapshot);
}

// A decimal number of at most 20 digits, nothing else.
std::optional<std::uint64_t> decimal(std::string_view digits) {
  // The largest 64-bit value has 20 digits. Longer input is refused even if the extra digits are
  // leading zeros.
  if (digits.empty() || digits.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication so that the value cannot wrap. After 1844674407370955161 a
    // digit of 5 still fits, while 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// "NUV-DRAFT/3 {header length} {header CRC-32}\n{header}{text}" (or the
// earlier "NUV-DRAFT/2 {header length}\n{header}{text}"): the lengths must
// account for every byte and the header and the text must match their
// checksums, so a cut or altered copy is refused instead of restored.
std::expected<DraftSnapshot, std::string> parse_framed_form(std::string_view bytes, bool header_checked) {
  // Skips the length of kFramedMagic for both framed forms, so the two marks must be equally long.
  std::string_view rest = bytes.substr(kFramedMagic.size());
  const std::size_t line_end = rest.find('\n');
  // 41 characters are two numbers of 20 digits and the space between them, the longest line that
  // decimal could accept.
  if (line_end == std::string_view::npos || line_end > 41) return damaged();
  std::string_view line = rest.substr(0, line_end);
  std::optional<std::uint64_t> header_crc;
  if (header_checked) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return damaged();
    header_crc = decimal(line.substr(space + 1));
    if (!header_crc) return damaged();
    // Only the length is left in the line now, so both forms go through the same decimal call
    // below.
    line = line.substr(0, space);
  }
  const std::optional<std::uint64_t> header_bytes = decimal(line);
  rest.remove_prefix(line_end + 1);
  // The length comes from the file, so it is held against the bytes that are left before substr
  // uses it.
  if (!header_bytes || *header_bytes > rest.size()) return damaged();
  const std::string_view header = rest.substr(0, *header_bytes);
  const std::string_view text = rest.substr(*header_bytes);
  // Checked before parsing, so no field of an altered header is looked at. The earlier form has no
  // header checksum and skips this.
  if (header_crc && *header_crc != platform::zip::crc32(header)) return damaged();

  json::ParseOptions options;
  options.max_input_bytes = kMaxRecoveryFileBytes;
  auto tree = json::parse(header, options);
  if (!tree) return damaged();
  const json::RecordSpec spec{"struct DraftSnapshot", kFramedFields};
  auto record = json::read_record(*tree, spec);
  if (!record) return damaged();
  auto snapshot = read_shared_fields(*record, 6);
  if (!snapshot) return damaged();
  // The version inside the header must agree with the mark that chose this parser.
  if (snapshot->version != (header_checked ? kSnapshotVersion : kUncheckedHeaderVersion))
    return std::unexpected(std::string(kInvalidSnapshot));
  auto length = json::read_u64(record->at(4));
  if (!length) return damaged();
  auto checksum = json::read_u32(record->at(5));
  if (!checksum) return damaged();
  // The text is everything after the header, so a missing byte and an extra one at the end both
  // fail the length test.
  if (*length != text.size() || *checksum != platform::zip::crc32(text)) return damaged();
  snapshot->source.assign(text);
  return std::move(*snapshot);
}

// Rewrites every destination that names a staged image to its new file.
std::expected<std::string, std::string> rewrite_to_staged(std::string_view text, const std::vector<DraftAsset>& assets,
                                                          const std::string& folder) {
  return nuv_document::destinations::rewrite_link_destinations(text, [&](std::string_view destination) {
    // The first asset whose full path or portable name equals the whole destination decides. Every
    // other destination is returned as it was.
    for (const DraftAsset& asset : assets)
      if (destination == asset.source || destination == asset.portable)
        return os::join_path(folder, asset.name, os::native_path_flavor());
    return std::string(destination);
  });
}

}  // namespace

bool is_valid_asset_name(std::string_view name) {
  // Names are joined to folder paths. Refusing a leading dot rules out "." and "..", and the
  // characters allowed below include no separator.
  if (name.empty() || name.front() == '.') return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
      return false;
  return true;
}

std::uint64_t unix_seconds(std::chrono::system_clock::time_point when) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  // A clock set before 1970 gives 0 instead of wrapping to a huge unsigned number.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::string copy_file_name(std::uint32_t pid, std::uint64_t random) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(16, '0');
  // Fills the digits from the right, four bits at a time, and leaves the leading zeros: 255
  // becomes 00000000000000ff, so the part after the pid has a fixed width.
  for (int i = 15; i >= 0; --i, random >>= 4) hex[static_cast<std::size_t>(i)] = kHex[random & 0xF];
  return std::to_string(pid) + "-" + hex + ".json";
}

std::expected<std::string, std::string> recovery_folder() {
  auto base = os::user_data_folder();
  if (!base || base->empty()) return std::unexpected(std::string(kRecoveryFolderUnavailable));
  return os::join_path(*base, "drafts", os::native_path_flavor());
}

std::expected<std::string, std::string> read_capped(const std::string& path, std::size_t limit) {
  // open reads the path only up to the first zero byte, so a path with one inside would name a
  // different file than the string does.
  if (path.empty() || path.find('\0') != std::string::npos) return std::unexpected(std::string("The path is not valid."));
  // Not following a link and not waiting on a pipe keeps a planted entry
  // from sending the read elsewhere or stalling it.
  int raw;
  do {
    raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) return std::unexpected(system_message(errno));
  os::UniqueFd fd(raw);
  struct stat st {};
  // Type and size are asked of the open descriptor and not of the path, so they describe the same
  // file that is then read, even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(system_message(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string(kNotRegularFile));
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > limit) return std::unexpected(std::string(kFileTooLarge));
  // The file can still grow after fstat, so the read enforces the limit once more.
  auto bytes = os::read_fd_capped(fd.get(), limit);
  if (!bytes) {
    if (bytes.error().kind == os::FileErrorKind::TooLarge) return std::unexpected(std::string(kFileTooLarge));
    return std::unexpected(std::move(bytes.error().message));
  }
  return std::move(*bytes);
}

std::expected<DraftSnapshot, std::string> parse_snapshot(std::string_view bytes) {
  // An empty file or one cut inside the mark is a damaged framed copy.
  if (kFramedMagic.starts_with(bytes) || kUncheckedHeaderMagic.starts_with(bytes)) return damaged();
  // Whatever carries neither mark is tried as the JSON form, so a file of some other kind ends
  // there as a damaged copy.
  auto snapshot = bytes.starts_with(kFramedMagic)            ? parse_framed_form(bytes, true)
                  : bytes.starts_with(kUncheckedHeaderMagic) ? parse_framed_form(bytes, false)
                                                             : parse_json_form(bytes);
  if (!snapshot) return snapshot;
  std::size_t total = 0;
  for (const DraftAsset& asset : snapshot->assets) {
    // The data is still base64 here, so both size limits count encoded characters. Whether it
    // decodes is found out only in materialize_snapshot.
    if (!is_valid_asset_name(asset.name) || asset.data.size() > kMaxAssetDataChars)
      return std::unexpected(std::string(kInvalidSnapshot));
    total += asset.data.size();
  }
  if (total > kMaxAssetDataTotalChars) return std::unexpected(std::string(kAssetsTooLarge));
  return snapshot;
}

std::expected<DraftSnapshot, std::string> read_snapshot(const std::string& path) {
  auto bytes = read_capped(path, kMaxRecoveryFileBytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return parse_snapshot(*bytes);
}

std::expected<std::vector<DraftAsset>, std::string> collect_imported_images(const std::string& folder) {
  auto stream = detail::open_folder(folder);
  if (!stream) return std::unexpected(system_message(stream.error()));
  DIR* dir = stream->get();
  // This descriptor belongs to the stream and closes with it, so it must not be closed separately.
  const int dir_fd = ::dirfd(dir);

  const std::string portable_folder = os::file_name(folder, os::native_path_flavor()).value_or("");
  std::vector<DraftAsset> assets;
  std::size_t total = 0;
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. It has
    // to be cleared before each call, since the calls in the loop body may have set it.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(system_message(errno));
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(system_message(errno));
    // One entry that does not belong, such as a subfolder or a link, fails the whole collection;
    // it is not skipped.
    if (!S_ISREG(st.st_mode) || !is_valid_asset_name(name)) return std::unexpected(std::string(kUnexpectedImageEntry));
    const std::string path = os::join_path(folder, name, os::native_path_flavor());
    auto bytes = read_capped(path, kMaxImportedImageBytes);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // Counts the raw bytes, before base64 makes them about a third larger.
    total += bytes->size();
    if (total > kMaxImportedImagesTotalBytes) return std::unexpected(std::string(kImportedMediaTooLarge));
    // Keeps both ways the text may name the image, for example "/tmp/s/a.png" and "s/a.png",
    // because rewrite_to_staged compares destinations with each. The assets come in readdir's
    // order, which is not sorted.
    assets.push_back(DraftAsset{path, portable_folder + "/" + name, name, platform::base::base64_encode(*bytes)});
  }
  return assets;
}

std::vector<std::string_view> DraftSnapshot::source_pieces() const {
  // shared_source takes precedence over source when it is set. The pieces are views, so they are
  // valid only while the text behind them lives unchanged.
  if (shared_source) return shared_source->pieces;
  return {std::string_view(source)};
}

std::expected<std::string, std::string> encode_snapshot(const DraftSnapshot& snapshot) {
  // The head has already counted the text against the size limit, so no further check is needed
  // after appending it.
  auto head = encode_snapshot_head(snapshot);
  if (!head) return head;
  std::string bytes = std::move(*head);
  const std::vector<std::string_view> pieces = snapshot.source_pieces();
  std::size_t total = bytes.size();
  for (std::string_view piece : pieces) total += piece.size();
  bytes.reserve(total);
  for (std::string_view piece : pieces) bytes.append(piece);
  return bytes;
}

std::expected<std::string, std::string> encode_snapshot_head(const DraftSnapshot& snapshot) {
  // JSON text must be UTF-8, but a file system path can hold other bytes. Such a path fails here
  // before anything is written; an absent path passes and is written as null.
  for (const auto* path : {&snapshot.original_path, &snapshot.base_dir})
    if (*path && !json::is_valid_utf8(**path)) return std::unexpected(std::string(json::kInvalidPathText));
  json::Writer out;
  // Only a guess that saves the writer from growing its buffer; the result does not depend on it.
  // The document text is left out because it does not go into the header.
  std::size_t estimate = 512;
  for (const DraftAsset& asset : snapshot.assets) estimate += asset.data.size() + asset.source.size() + 64;
  out.reserve(estimate);
  out.begin_object();
  // Writes the current version whatever snapshot.version says, so a copy read from an earlier form
  // is saved in the newest one.
  out.key("version").unsigned_number(kSnapshotVersion);
  out.key("owner_pid").unsigned_number(snapshot.owner_pid);
  out.key("original_path");
  if (snapshot.original_path)
    out.string(*snapshot.original_path);
  else
    out.null();
  out.key("base_dir");
  if (snapshot.base_dir)
    out.string(*snapshot.base_dir);
  else
    out.null();
  const std::vector<std::string_view> pieces = snapshot.source_pieces();
  std::size_t source_bytes = 0;
  std::uint32_t crc = platform::zip::crc32(std::string_view());
  for (std::string_view piece : pieces) {
    source_bytes += piece.size();
    // Continues the checksum from one piece to the next, which gives the value of the joined text.
    // parse_framed_form relies on that, as it sees the text in one piece.
    crc = platform::zip::crc32(crc, piece);
  }
  out.key("source_bytes").unsigned_number(source_bytes);
  out.key("source_crc32").unsigned_number(crc);
  out.key("style");
  document_style::write_style_json(out, snapshot.style);
  out.key("modified_at").unsigned_number(snapshot.modified_at);
  out.key("assets").begin_array();
  for (const DraftAsset& asset : snapshot.assets) {
    out.begin_object();
    out.key("source").string(asset.source);
    out.key("portable").string(asset.portable);
    out.key("name").string(asset.name);
    out.key("data").string(asset.data);
    out.end_object();
  }
  out.end_array();
  out.end_object();
  const std::string& header = out.text();
  // The first line states the header's length and checksum, so it can be built only when the
  // header is complete.
  const std::string first_line = std::string(kFramedMagic) + std::to_string(header.size()) + " " +
                                 std::to_string(platform::zip::crc32(header)) + "\n";
  // Includes the text although it is not part of the returned string, so a caller that writes the
  // pieces itself is held to the same limit.
  const std::size_t total = first_line.size() + header.size() + source_bytes;
  if (total > kMaxSnapshotBytes) return std::unexpected(std::string(kSnapshotTooLarge));
  return first_line + header;
}

std::expected<MaterializedSnapshot, std::string> materialize_snapshot(
    const DraftSnapshot& snapshot, const std::optional<std::string>& staging_parent) {
  // Without images nothing is staged, and the null tells the caller that there is no folder to
  // keep.
  if (snapshot.assets.empty()) return MaterializedSnapshot{snapshot.source, nullptr};

  std::vector<std::pair<std::string, std::string>> images;
  images.reserve(snapshot.assets.size());
  for (const DraftAsset& asset : snapshot.assets) {
    // All images are decoded before the first is staged, so bad base64 fails before any file is
    // created.
    auto bytes = platform::base::base64_decode(asset.data);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    images.emplace_back(asset.name, std::move(*bytes));
  }
  auto staged = nuv_package::StagedImages::stage(images, staging_parent);
  if (!staged) return std::unexpected(std::move(staged.error()));
  const std::string& folder = (*staged)->folder();

  auto text = rewrite_to_staged(snapshot.source, snapshot.assets, folder);
  if (!text) return std::unexpected(std::move(text.error()));

  // Tracked changes keep the block's earlier Markdown after "nuv-block:<kind>|";
  // its images must follow too.
  auto parsed = nuv_document::parse_markdown_with_mode(*text, nuv_document::kAlignedMode);
  bool changed = false;
  if (parsed.front_matter) {
    for (auto& revision : parsed.front_matter->revisions) {
      if (!revision.text.starts_with(kBlockPrefix)) continue;
      const std::size_t bar = revision.text.find('|', kBlockPrefix.size());
      if (bar == std::string::npos) continue;
      const std::string_view stored = std::string_view(revision.text).substr(bar + 1);
      auto rewritten = rewrite_to_staged(stored, snapshot.assets, folder);
      if (!rewritten) return std::unexpected(std::move(rewritten.error()));
      if (*rewritten == stored) continue;
      // stored points into revision.text and is invalid after this assignment. The part up to and
      // including the bar is kept.
      revision.text = revision.text.substr(0, bar + 1) + *rewritten;
      changed = true;
    }
  }
  // The front matter is written anew only if a stored block changed; otherwise it stays exactly as
  // it was in the text.
  if (changed) *text = nuv_document::source_document::replace_front_matter(*text, *parsed.front_matter);
  // The staged images go to the caller together with the text, because its destinations now point
  // into their folder.
  return MaterializedSnapshot{std::move(*text), std::move(*staged)};
}

}  // namespace draft_recovery
