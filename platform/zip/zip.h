// ZIP archives in memory.
//
// Writing: ZipWriter lays out a plain single-disk archive of stored
// (uncompressed) entries: for each entry a 30-byte local header, the name and
// the data; then one 46-byte central directory header and the name per entry;
// then the 22-byte end record. One fixed timestamp for every entry
// (1980-01-01 00:00, the earliest valid DOS date), no extra fields, no
// comments, no data descriptors, no ZIP64, version 20 everywhere, names byte
// for byte and never flagged as UTF-8. Entries appear in the order
// they were added. The writer does not look for duplicate names.
//
// Reading: ZipReader lists and reads an archive held in memory, bounded by
// ReadLimits. Before anything is allocated for the listing, the end record is
// found with this module's own code and its entry count checked against the
// limit (ZIP64 and multi-disk archives are refused); the central directory is
// then read by libzip. An entry's data is read only after its declared size
// passed the per-entry and total limits and its compression ratio the ratio
// limit; the read itself stops one byte past the entry limit, refuses data
// longer or shorter than declared and checks the CRC-32. Stored and deflate
// entries are read; other methods and encrypted entries are refused. Entry
// names are given decoded (UTF-8 when flagged, else code page 437) and as
// they are: whether a name is safe to use as a path is for the caller to ask
// (is_safe_entry_path), and no entry is ever written anywhere by this module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::zip {

// The ZIP CRC-32 (reflected polynomial 0xEDB88320; 0 for no data).
std::uint32_t crc32(std::string_view data);
// The CRC-32 of bytes that follow bytes whose CRC-32 is `crc`: a text in
// pieces has the CRC-32 of its pieces taken one after the other.
std::uint32_t crc32(std::uint32_t crc, std::string_view data);

// Largest values the stored format can express without ZIP64.
inline constexpr std::uint64_t kMaxEntryBytes = 0xFFFFFFFFull;
inline constexpr std::size_t kMaxNameBytes = 0xFFFF;
inline constexpr std::size_t kMaxEntries = 0xFFFF;

enum class WriteError : std::uint8_t {
  NameTooLong,    // name longer than 65,535 bytes
  EntryTooLarge,  // data of 4 GiB or more
  TooManyEntries,  // a 65,536th entry
  ArchiveTooLarge,  // an offset would pass 4 GiB
};

class ZipWriter {
 public:
  // Appends the local header, the name and the data. Input the format cannot
  // express without ZIP64 is refused and leaves the writer unchanged.
  std::expected<void, WriteError> add_entry(std::string_view name, std::string_view data);
  // Appends the central directory and the end record; the archive bytes.
  std::string finish() &&;

  std::size_t entry_count() const { return entries_.size(); }

 private:
  struct Entry {
    std::string name;
    std::uint32_t size = 0;
    std::uint32_t crc = 0;
    std::uint32_t offset = 0;
  };
  std::string buffer_;
  std::vector<Entry> entries_;
};

// Bytes of a stored archive: 22 + per entry 76 + 2 x name length + data length.
std::uint64_t stored_archive_size(std::uint64_t entry_count, std::uint64_t name_bytes, std::uint64_t data_bytes);

// ---- Reading ---------------------------------------------------------------

struct ReadLimits {
  std::size_t max_entries = 512;
  std::uint64_t max_entry_bytes = std::uint64_t{32} << 20;   // declared and read, per entry
  std::uint64_t max_total_bytes = std::uint64_t{128} << 20;  // declared, over all entries
  // Declared size over compressed size above which an entry is refused
  // before it is inflated; 0 = no ratio limit.
  std::uint64_t max_ratio = 0;
};

// Texts of the reader's own refusals.
inline constexpr std::string_view kNoEndRecord = "missing ZIP end record";
inline constexpr std::string_view kZip64OrMultiDisk = "ZIP64 and multi-disk archives are not supported";
inline constexpr std::string_view kTooManyEntries = "archive has too many entries";
inline constexpr std::string_view kEntryTooLarge = "archive entry exceeds the size limit";
inline constexpr std::string_view kTotalTooLarge = "archive exceeds the decompressed size limit";
inline constexpr std::string_view kRatioTooHigh = "archive entry exceeds the compression ratio limit";
inline constexpr std::string_view kSizeMismatch = "archive entry data does not match its declared size";
inline constexpr std::string_view kEncrypted = "encrypted archive entries are not supported";
inline constexpr std::string_view kUnsupportedMethod = "archive entry compression method is not supported";

// Where the end record is and what it says.
struct EndRecord {
  std::size_t offset = 0;  // position of the signature in the archive
  std::uint16_t disk = 0;
  std::uint16_t directory_disk = 0;
  std::uint16_t entries_on_disk = 0;
  std::uint16_t entries = 0;
  std::uint32_t directory_size = 0;
  std::uint32_t directory_offset = 0;
  bool zip64_locator = false;  // a ZIP64 end locator stands right before it
};

// Searches the last 22 + 65,535 bytes backwards for an end record whose
// comment ends exactly at the end of the archive.
std::expected<EndRecord, std::string> find_end_record(std::string_view archive);

struct EntryInfo {
  std::string name;  // decoded, trailing "/" kept
  bool folder = false;  // name ends in "/"
  bool made_on_unix = false;
  std::uint32_t unix_mode = 0;  // high 16 bits of the external attributes (made on Unix)
  std::uint64_t declared_size = 0;
  std::uint64_t compressed_size = 0;
  std::uint16_t method = 0;
  bool encrypted = false;
  bool is_symbolic_link() const { return made_on_unix && (unix_mode & 0xF000) == 0xA000; }
};

class ZipReader {
 public:
  // Lists the archive. `archive` must outlive the reader. Refuses an archive
  // without end record, ZIP64 or multi-disk, or with more entries than the
  // limit before libzip reads the directory; libzip's errors pass through.
  static std::expected<ZipReader, std::string> open(std::string_view archive, const ReadLimits& limits = {});

  ZipReader(ZipReader&&) noexcept;
  ZipReader& operator=(ZipReader&&) noexcept;
  ~ZipReader();

  std::size_t size() const { return entries_.size(); }
  const EntryInfo& entry(std::size_t index) const { return entries_[index]; }
  const std::vector<EntryInfo>& entries() const { return entries_; }
  // Number of different names in the directory.
  std::size_t distinct_names() const { return distinct_names_; }

  // The entry's data. Refuses encrypted entries and methods other than
  // stored and deflate, a declared size over the entry limit or over the
  // ratio limit, a running declared total over the total limit, data longer
  // or shorter than declared, and a CRC-32 mismatch.
  std::expected<std::string, std::string> read(std::size_t index);

 private:
  struct Archive;
  ZipReader() = default;
  std::unique_ptr<Archive> archive_;
  std::vector<EntryInfo> entries_;
  std::size_t distinct_names_ = 0;
  ReadLimits limits_;
  std::uint64_t total_read_ = 0;
};

// The path rule for names inside an archive: 1 to 4,096 bytes, not starting
// with "/", no NUL, ":" or "\", and no empty, "." or ".." piece between "/".
bool is_safe_entry_path(std::string_view path);

}  // namespace platform::zip
