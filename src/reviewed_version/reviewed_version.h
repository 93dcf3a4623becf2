// Reviewed versions: for each local Markdown document at most one baseline,
// the whole text as it was when the user marked it reviewed, kept as one
// small JSON record per document in "reviewed-versions-v1" inside the
// per-user data folder. The record's file name is the SHA-256 of the
// document's normalized path.
//
// Nothing here ever touches the document. Every refusal leaves the document
// and every record as they were; every write replaces a record atomically.
// load_baseline runs with the store lock held by the caller; save_baseline
// and move_baseline take it for their whole run. A record that is not valid
// is "damaged": it is shown as such and only an explicit forget removes it.
//
// The section comparison splits a text into a preamble and one section per
// heading and lists what was added, edited and deleted between two texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reviewed_version {

// ---- Texts ----------------------------------------------------------------

inline constexpr std::string_view kAppDataUnavailable = "Local application data is unavailable.";
inline constexpr std::string_view kCannotRead = "Cannot read the reviewed version: ";
inline constexpr std::string_view kRecordTooLarge =
    "Reviewed-version record exceeds 64 MiB. Existing data was preserved.";
inline constexpr std::string_view kDamaged =
    "The reviewed version is damaged or unsupported. Forget it explicitly, then mark a new version reviewed. Your "
    "document is unchanged.";
inline constexpr std::string_view kChangedElsewhere =
    "The reviewed version changed in another window. Refresh before retrying.";
inline constexpr std::string_view kForgetDamagedFirst = "Forget the damaged reviewed version before replacing it.";
inline constexpr std::string_view kSourceTooLarge =
    "Reviewed versions support documents up to 16 MiB. Previous data was preserved.";
inline constexpr std::string_view kStoreFull =
    "Reviewed-version storage is full (32 documents / 64 MiB). Forget an old baseline from that document before "
    "retrying. No baseline was evicted.";
inline constexpr std::string_view kStoreTooLarge = "Reviewed-version storage exceeds 64 MiB; previous data was preserved.";
inline constexpr std::string_view kDestinationHasBaseline =
    "Destination already has a reviewed version; both baselines were preserved.";
inline constexpr std::string_view kTooManyToMove = "Too many reviewed versions; data preserved.";

// ---- Limits ----------------------------------------------------------------

inline constexpr std::string_view kStoreFolderName = "reviewed-versions-v1";
inline constexpr std::uint8_t kSchema = 1;
inline constexpr std::size_t kMaxSourceBytes = 16u * 1024 * 1024;
inline constexpr std::size_t kMaxRecordBytes = 64u * 1024 * 1024;
inline constexpr std::size_t kMaxRecords = 32;
inline constexpr std::size_t kMaxStoreBytes = 64u * 1024 * 1024;
inline constexpr std::size_t kMaxMoves = 32;

// ---- Records ----------------------------------------------------------------

// One document's reviewed text. Fields in the order the record file holds them.
struct Baseline {
  std::uint8_t schema = kSchema;
  std::string path;        // the document's normalized path
  std::string source;      // the text that was marked reviewed
  std::string content_id;  // SHA-256 of `source`, 64 lowercase hex digits
  std::uint64_t reviewed_at = 0;  // whole seconds since 1970-01-01 UTC
  bool operator==(const Baseline&) const = default;
};

// What the store holds for one document: nothing; a valid baseline (with
// the digest of its record file); or a damaged record (its digest and the
// damaged text). The digest is the token a later save must still find.
struct BaselineLoad {
  std::optional<Baseline> baseline;
  std::optional<std::string> record_sha256;
  std::optional<std::string> damaged;
  bool operator==(const BaselineLoad&) const = default;
};

// ---- Store operations -----------------------------------------------------------

// The store folder inside the per-user data folder. Touches no file.
std::expected<std::string, std::string> store_dir();
// The record file of a document in a store folder.
std::string record_path(std::string_view store_folder, std::string_view document_path);
std::string sha256_hex(std::string_view bytes);

// The record file's bytes; none when it does not exist; or a message.
std::expected<std::optional<std::string>, std::string> read_record(const std::string& record_file);

// The compact JSON text of a record (keys in field order), or the writer's message.
std::expected<std::string, std::string> serialize_baseline(const Baseline& baseline);
// The record held by a file's bytes; none when they are not a record.
std::optional<Baseline> parse_baseline(std::string_view bytes);

// The lock every operation on the store folder runs under.
std::mutex& store_lock();

// The document's record. The caller holds the store lock.
std::expected<BaselineLoad, std::string> load_baseline(const std::string& store_folder, std::string_view document_path);

// Marks `source` reviewed (creating or replacing the record) or, without a
// source, forgets the record; refused unless the record file still has the
// digest `expected` saw. Takes the store lock.
std::expected<void, std::string> save_baseline(const std::string& store_folder, std::string_view document_path,
                                               const BaselineLoad& expected,
                                               std::optional<std::string_view> source);

// Whether a record of `new_length` bytes written to `record_file` keeps the
// store within its limits. Called under the lock.
std::expected<void, std::string> store_usage(const std::string& store_folder, const std::string& record_file,
                                             std::uint64_t new_length);

// Carries the valid records of a document (or of every document below a
// folder) from `old_path` to `new_path`, after the entry itself has moved.
// Takes the store lock.
std::expected<void, std::string> move_baseline(const std::string& store_folder, std::string_view old_path,
                                               std::string_view new_path);

// ---- Sections ------------------------------------------------------------------

inline constexpr std::string_view kPreambleKey = "preamble";
inline constexpr std::string_view kPreambleLabel = "Document / frontmatter";
inline constexpr std::string_view kHeadingKeyPrefix = "heading:";
inline constexpr std::string_view kSectionOrderLabel = "Section order";
inline constexpr std::size_t kMaxSectionChanges = 128;

// One section of a text: the preamble (everything before the first heading,
// front matter included) or one heading with everything up to the next
// heading of any level. `text` is a view into the caller's text.
struct DocumentSection {
  std::string key;
  std::string label;
  std::string_view text;
  bool operator==(const DocumentSection&) const = default;
};

// The sections of a Markdown text, preamble first; their texts joined in
// order are the whole text. `rich` selects the window's parse mode.
std::vector<DocumentSection> document_sections(std::string_view text, bool rich);

enum class SectionChangeKind : std::uint8_t { Added = 0, Edited = 1, Deleted = 2 };

struct SectionChange {
  std::string label;
  std::string old_text;
  std::string new_text;
  SectionChangeKind kind = SectionChangeKind::Edited;
  bool operator==(const SectionChange&) const = default;
};

// What changed between the reviewed text and the current one: deletions and
// edits in reviewed order, additions in current order, then at most one
// "Section order" entry; at most 128 kept, the rest counted in `omitted`.
struct SectionComparison {
  std::vector<SectionChange> changes;
  std::size_t omitted = 0;
  bool operator==(const SectionComparison&) const = default;
};

SectionComparison compare_sections(std::string_view reviewed_text, std::string_view current_text, bool rich);

}  // namespace reviewed_version
