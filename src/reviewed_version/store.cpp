// The record files: their JSON form, their limits and the locked operations.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <limits>
#include <system_error>

#include "file_access/file_access.h"
#include "local_review/local_review.h"
#include "platform/crypto/crypto.h"
#include "platform/json/read.h"
#include "platform/json/writer.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "reviewed_version/reviewed_version.h"

namespace reviewed_version {

namespace fs = std::filesystem;
namespace os = platform::os;
namespace pj = platform::json;

namespace {

// The position in this table is the index parse_baseline reads with `record->at(n)`, so a field
// added or moved here needs the same change there and in serialize_baseline.
constexpr pj::Field kBaselineFields[] = {{"schema"}, {"path"}, {"source"}, {"content_id"}, {"reviewed_at"}};
constexpr pj::RecordSpec kBaselineSpec{"struct Baseline", kBaselineFields};

os::PathFlavor flavor() { return os::native_path_flavor(); }

// Whether `path` is `base` or lies below it, compared name by name.
std::optional<std::vector<std::string>> components_below(std::string_view path, std::string_view base) {
  // For base /docs/a, the path /docs/a/x/n.md gives x and n.md, /docs/a itself gives an empty
  // list, and /docs/ab gives none because whole names are compared. The size test must come first,
  // since std::equal would otherwise read past the end of `p`.
  std::vector<std::string> p = os::path_components(path, flavor());
  const std::vector<std::string> b = os::path_components(base, flavor());
  if (p.size() < b.size() || !std::equal(b.begin(), b.end(), p.begin())) return std::nullopt;
  return std::vector<std::string>(p.begin() + static_cast<std::ptrdiff_t>(b.size()), p.end());
}

// A record file of the folder listing: ".json" exactly, in lower case.
bool is_record_file(const fs::path& path) { return path.extension().string() == ".json"; }

std::string system_text(const std::error_code& ec) { return os::file_error_from_errno(ec.value()).message; }

// A record that is structurally sound: schema 1, a source within its limit
// and a content id that matches it. The path is the caller's to check.
bool sound(const Baseline& b) {
  // The cheap tests stand first, so an oversized source is never hashed.
  return b.schema == kSchema && b.source.size() <= kMaxSourceBytes && sha256_hex(b.source) == b.content_id;
}

}  // namespace

// The mutex is not recursive: load_baseline must not lock it, because save_baseline calls it with
// the lock already held.
std::mutex& store_lock() {
  static std::mutex lock;
  return lock;
}

std::expected<std::string, std::string> store_dir() {
  auto folder = os::user_data_folder();
  if (!folder) return std::unexpected(std::string(kAppDataUnavailable));
  return os::join_path(*folder, kStoreFolderName, flavor());
}

std::string sha256_hex(std::string_view bytes) { return platform::crypto::to_hex(platform::crypto::sha256(bytes)); }

std::string record_path(std::string_view store_folder, std::string_view document_path) {
  return os::join_path(store_folder, local_review::document_key(document_path) + ".json", flavor());
}

// A missing file is a success holding an empty optional, so callers test twice: `!bytes` for a
// failed read, then `!*bytes` for no record.
std::expected<std::optional<std::string>, std::string> read_record(const std::string& record_file) {
  auto bytes = os::read_file_capped(record_file, kMaxRecordBytes);
  if (bytes) return std::optional<std::string>(std::move(*bytes));
  switch (bytes.error().kind) {
    case os::FileErrorKind::NotFound:
      return std::optional<std::string>();
    case os::FileErrorKind::TooLarge:
      return std::unexpected(std::string(kRecordTooLarge));
    default:
      return std::unexpected(std::string(kCannotRead) + bytes.error().message);
  }
}

std::expected<std::string, std::string> serialize_baseline(const Baseline& b) {
  if (!pj::is_valid_utf8(b.path)) return std::unexpected(std::string(pj::kInvalidPathText));
  pj::Writer w(pj::Layout::Compact);
  // Keys, punctuation, the 64 digest digits and the longest numbers come to about 150 bytes, so
  // 160 covers them. Escaped characters in the source can still make the text longer.
  w.reserve(b.source.size() + b.path.size() + 160);
  w.begin_object();
  w.key("schema").unsigned_number(b.schema);
  w.key("path").string(b.path);
  w.key("source").string(b.source);
  w.key("content_id").string(b.content_id);
  w.key("reviewed_at").unsigned_number(b.reviewed_at);
  w.end_object();
  return w.take();
}

std::optional<Baseline> parse_baseline(std::string_view bytes) {
  pj::ParseOptions options;
  // The same cap as in read_record, so a file that could be read is not turned down here for its
  // size.
  options.max_input_bytes = kMaxRecordBytes;
  auto value = pj::parse(bytes, options);
  if (!value) return std::nullopt;
  auto record = pj::read_record(*value, kBaselineSpec);
  if (!record) return std::nullopt;
  auto schema = pj::read_u8(record->at(0));
  auto path = pj::read_string(record->at(1));
  auto source = pj::read_string(record->at(2));
  auto content_id = pj::read_string(record->at(3));
  auto reviewed_at = pj::read_u64(record->at(4));
  if (!schema || !path || !source || !content_id || !reviewed_at) return std::nullopt;
  return Baseline{*schema, std::move(*path), std::move(*source), std::move(*content_id), *reviewed_at};
}

std::expected<BaselineLoad, std::string> load_baseline(const std::string& store_folder,
                                                       std::string_view document_path) {
  auto bytes = read_record(record_path(store_folder, document_path));
  if (!bytes) return std::unexpected(bytes.error());
  BaselineLoad load;
  if (!*bytes) return load;
  // The digest covers the raw file bytes and is set before parsing, so a damaged record has a
  // token too and can be forgotten through save_baseline.
  load.record_sha256 = sha256_hex(**bytes);
  std::optional<Baseline> baseline = parse_baseline(**bytes);
  // The stored path must also match the document asked for; a sound record lying under another
  // document's file name counts as damaged.
  const bool valid = baseline && baseline->schema == kSchema &&
                     os::paths_equal(baseline->path, local_review::normalize_path(document_path), flavor()) &&
                     sound(*baseline);
  if (valid) load.baseline = std::move(*baseline);
  else load.damaged = std::string(kDamaged);
  return load;
}

std::expected<void, std::string> store_usage(const std::string& store_folder, const std::string& record_file,
                                             std::uint64_t new_length) {
  std::error_code ec;
  fs::directory_iterator it(store_folder, ec);
  if (ec) return std::unexpected(system_text(ec));
  // Counting starts with the record about to be written, and the loop skips the file it replaces.
  // With 31 other records the count reaches 32 and passes; with 32 others it reaches 33 and is
  // refused.
  std::uint64_t count = 1, total = new_length;
  const fs::path target(record_file);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(system_text(ec));
    const fs::path entry = it->path();
    if (entry == target || !is_record_file(entry)) continue;
    const std::uintmax_t size = it->file_size(ec);
    if (ec) return std::unexpected(system_text(ec));
    ++count;
    // The sum sticks at the largest value instead of wrapping to a small one that would pass the
    // limit.
    total = size > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                       : total + size;
    if (count > kMaxRecords || total > kMaxStoreBytes) return std::unexpected(std::string(kStoreFull));
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops as if the
  // listing were complete. Only this check tells the two apart.
  if (ec) return std::unexpected(system_text(ec));
  // Other records were already checked in the loop, so this catches a new record that is too large
  // on its own.
  if (total > kMaxStoreBytes) return std::unexpected(std::string(kStoreTooLarge));
  return {};
}

std::expected<void, std::string> save_baseline(const std::string& store_folder, std::string_view document_path,
                                               const BaselineLoad& expected,
                                               std::optional<std::string_view> source) {
  std::lock_guard guard(store_lock());
  auto fresh = load_baseline(store_folder, document_path);
  if (!fresh) return std::unexpected(fresh.error());
  // If two windows loaded digest A and one has since saved, the file now has digest B and the
  // other window's save stops here. Two empty digests match as well, which allows the first save.
  if (fresh->record_sha256 != expected.record_sha256) return std::unexpected(std::string(kChangedElsewhere));
  const std::string file = record_path(store_folder, document_path);

  // Forgetting is handled before the damage check below, because it is the one way to get rid of a
  // damaged record.
  if (!source) {
    if (!fresh->record_sha256) return {};
    std::error_code ec;
    // `remove` returns false without an error when the file is already gone, which counts as
    // forgotten.
    if (!fs::remove(file, ec) && ec) return std::unexpected(system_text(ec));
    return {};
  }

  if (fresh->damaged) return std::unexpected(std::string(kForgetDamagedFirst));
  if (source->size() > kMaxSourceBytes) return std::unexpected(std::string(kSourceTooLarge));
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A negative count would become a huge number in the unsigned cast below.
  if (since_epoch.count() < 0) return std::unexpected(std::string("The system clock is set before 1970."));
  Baseline baseline{kSchema, local_review::normalize_path(document_path), std::string(*source), sha256_hex(*source),
                    static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count())};
  auto json = serialize_baseline(baseline);
  if (!json) return std::unexpected(json.error());
  // The folder must exist before store_usage lists it, or the first save would fail there.
  if (auto made = file_access::create_folders(store_folder); !made) return std::unexpected(made.error().message);
  if (auto usage = store_usage(store_folder, file, json->size()); !usage) return std::unexpected(usage.error());
  if (auto written = file_access::write_file_atomically(file, *json); !written)
    return std::unexpected(written.error().message);
  return {};
}

// Works in two passes: the first reads, checks and serializes every move, the second writes. A
// refusal during planning therefore leaves all records untouched.
std::expected<void, std::string> move_baseline(const std::string& store_folder, std::string_view old_path,
                                               std::string_view new_path) {
  std::lock_guard guard(store_lock());
  std::error_code ec;
  if (!fs::is_directory(store_folder, ec) || ec) return {};
  const std::string old_base = local_review::normalize_path(old_path);
  const std::string new_base = local_review::normalize_path(new_path);

  struct Move {
    std::string from, to, json;
  };
  std::vector<Move> plan;
  fs::directory_iterator it(store_folder, ec);
  if (ec) return std::unexpected(system_text(ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(system_text(ec));
    const fs::path entry = it->path();
    if (!is_record_file(entry)) continue;
    // File names are hashes and say nothing about folders, so each record has to be opened to
    // learn its document's path.
    auto bytes = read_record(entry.string());
    if (!bytes) return std::unexpected(bytes.error());
    if (!*bytes) continue;  // gone meanwhile
    std::optional<Baseline> baseline = parse_baseline(**bytes);
    if (!baseline || !sound(*baseline)) continue;  // damaged records stay where they are
    auto below = components_below(baseline->path, old_base);
    if (!below) continue;
    std::string moved = new_base;
    // Moving /docs/a to /docs/b turns /docs/a/x/n.md into /docs/b/x/n.md; for the document itself
    // the list is empty and the path is `new_base`.
    for (const std::string& name : *below) moved = os::join_path(moved, name, flavor());
    baseline->path = std::move(moved);
    std::string to = record_path(store_folder, baseline->path);
    // Source and target are the same file here; the second pass would write it and then delete it.
    if (fs::path(to) == entry) continue;
    std::error_code exists_ec;
    // symlink_status does not follow links, so even a link with no target occupies the
    // destination.
    if (fs::exists(fs::symlink_status(to, exists_ec)))
      return std::unexpected(std::string(kDestinationHasBaseline));
    // Only the path differs from the old record. The content id depends on the source alone and so
    // stays valid, and the review time is carried over.
    auto json = serialize_baseline(*baseline);
    if (!json) return std::unexpected(json.error());
    plan.push_back({entry.string(), std::move(to), std::move(*json)});
    if (plan.size() > kMaxMoves) return std::unexpected(std::string(kTooManyToMove));
  }
  if (ec) return std::unexpected(system_text(ec));

  for (const Move& move : plan) {
    // The new file is written before the old one is removed, so a failure between the two steps
    // leaves two copies of the baseline and not none.
    if (auto written = file_access::write_file_atomically(move.to, move.json); !written)
      return std::unexpected(written.error().message);
    std::error_code remove_ec;
    if (!fs::remove(move.from, remove_ec) && remove_ec) return std::unexpected(system_text(remove_ec));
  }
  return {};
}

}  // namespace reviewed_version
