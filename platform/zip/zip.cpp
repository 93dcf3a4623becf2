/*
 * Writes ZIP archives of uncompressed entries by hand, and reads archives through libzip behind
 * checks of its own. The writer appends each local header with its data to one buffer, remembers
 * CRC, size and offset, and on finishing adds the central directory and the end record from those
 * notes. Opening for reading first finds and judges the end record, so that unsupported or
 * oversized archives are turned away before libzip parses them, then copies the details of each
 * entry. Reading an entry checks its declared sizes against the limits first and the real data
 * against the declarations afterwards. A running total of bytes read is kept across reads of the
 * same reader.
 */
#include "platform/zip/zip.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace platform::zip {
namespace {

// Low byte first, as ZIP wants. Bits above the lower 16 are dropped silently, so callers must have
// checked the range.
void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Does no bounds check: the caller makes sure that at + 1 lies inside the view.
std::uint32_t get16(std::string_view s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 8;
}

std::uint32_t get32(std::string_view s, std::size_t at) { return get16(s, at) | get16(s, at + 2) << 16; }

// Written low byte first, these begin with the letters "PK": 0x04034B50 becomes 50 4B 03 04.
constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::size_t kEndRecordBytes = 22;
// The comment after the end record has a 16-bit length, so the record starts at most 22 + 65535 =
// 65557 bytes before the end of the archive.
constexpr std::size_t kEndSearchBytes = kEndRecordBytes + 0xFFFF;
// Every entry carries the same modification stamp, so that equal input gives
// equal archives: midnight of 1 January 1980, the earliest the DOS date can
// express (a date of 0 would say month 0, day 0, which readers take as
// invalid).
constexpr std::uint32_t kDosTime = 0;
// The fields are years since 1980, month and day, which makes 0x21.
constexpr std::uint32_t kDosDate = (0 << 9) | (1 << 5) | 1;

}  // namespace

// The leading colons select zlib's function; with null data it returns the value a checksum starts
// from.
std::uint32_t crc32(std::string_view data) { return crc32(static_cast<std::uint32_t>(::crc32(0L, Z_NULL, 0)), data); }

// Continues a checksum, so feeding "a" and then "bc" equals feeding "abc". zlib takes its length
// as uInt, so longer data goes in chunks. An empty piece never reaches zlib, which would answer
// null data with the start value and lose the running one.
std::uint32_t crc32(std::uint32_t running, std::string_view data) {
  uLong crc = running;
  while (!data.empty()) {
    const std::size_t chunk = std::min<std::size_t>(data.size(), std::numeric_limits<uInt>::max());
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(chunk));
    data.remove_prefix(chunk);
  }
  return static_cast<std::uint32_t>(crc);
}

std::uint64_t stored_archive_size(std::uint64_t entry_count, std::uint64_t name_bytes, std::uint64_t data_bytes) {
  // 76 is a 30-byte local header plus a 46-byte central one, and the name stands in both. Two
  // entries with 2 name bytes and 3 data bytes give 22 + 152 + 4 + 3 = 181.
  return kEndRecordBytes + 76 * entry_count + 2 * name_bytes + data_bytes;
}

// All checks come before the first write, so a refused entry leaves the writer as it was and
// further entries can follow.
std::expected<void, WriteError> ZipWriter::add_entry(std::string_view name, std::string_view data) {
  if (name.size() > kMaxNameBytes) return std::unexpected(WriteError::NameTooLong);
  if (data.size() >= kMaxEntryBytes) return std::unexpected(WriteError::EntryTooLarge);
  if (entries_.size() >= kMaxEntries) return std::unexpected(WriteError::TooManyEntries);
  // The local header, the central header and the end record must all still
  // have offsets that fit 32 bits once everything is written.
  std::uint64_t names = 0;
  for (const Entry& e : entries_) names += e.name.size();
  // Adds up the bytes so far, the new local entry, a central header for each entry including the
  // new one, all names a second time, and the end record. A first entry "a" holding "abc" gives
  // 30+1+3 + 46+1 + 22 = 103.
  const std::uint64_t final_size = buffer_.size() + 30 + name.size() + data.size() +
                                   46 * (entries_.size() + 1) + names + name.size() + kEndRecordBytes;
  if (final_size > kMaxEntryBytes) return std::unexpected(WriteError::ArchiveTooLarge);

  // The offset is the buffer size before the header is appended, which is where the central
  // directory must point.
  Entry entry{std::string(name), static_cast<std::uint32_t>(data.size()), crc32(data),
              static_cast<std::uint32_t>(buffer_.size())};
  buffer_.reserve(buffer_.size() + 30 + name.size() + data.size());
  put32(buffer_, kLocalSignature);
  put16(buffer_, 20);  // version needed to extract
  put16(buffer_, 0);   // flags
  put16(buffer_, 0);   // stored
  put16(buffer_, kDosTime);
  put16(buffer_, kDosDate);
  put32(buffer_, entry.crc);
  // Compressed and uncompressed size are the same, as the data is stored unchanged.
  put32(buffer_, entry.size);
  put32(buffer_, entry.size);
  put16(buffer_, static_cast<std::uint32_t>(name.size()));
  put16(buffer_, 0);  // extra field length
  buffer_.append(name);
  buffer_.append(data);
  entries_.push_back(std::move(entry));
  return {};
}

// Callable only on an rvalue, since it gives the buffer away and the writer is used up.
std::string ZipWriter::finish() && {
  // Must be taken before the first central header is appended; the directory's size is later
  // measured from it.
  const auto directory_offset = static_cast<std::uint32_t>(buffer_.size());
  for (const Entry& e : entries_) {
    put32(buffer_, kCentralSignature);
    // The high byte, the host system, is 0, so readers do not take the external attributes for a
    // Unix mode.
    put16(buffer_, 20);  // version made by
    put16(buffer_, 20);  // version needed
    put16(buffer_, 0);   // flags
    put16(buffer_, 0);   // method
    put16(buffer_, kDosTime);
    put16(buffer_, kDosDate);
    put32(buffer_, e.crc);
    put32(buffer_, e.size);
    put32(buffer_, e.size);
    put16(buffer_, static_cast<std::uint32_t>(e.name.size()));
    put16(buffer_, 0);  // extra
    put16(buffer_, 0);  // comment
    put16(buffer_, 0);  // disk number start
    put16(buffer_, 0);  // internal attributes
    put32(buffer_, 0);  // external attributes
    put32(buffer_, e.offset);
    buffer_.append(e.name);
  }
  const auto directory_size = static_cast<std::uint32_t>(buffer_.size() - directory_offset);
  put32(buffer_, kEndSignature);
  // This disk's number and the number of the disk where the directory starts: both 0 for an
  // archive in one piece.
  put16(buffer_, 0);
  put16(buffer_, 0);
  // Entries on this disk, then entries in total; they are equal because there is one disk.
  put16(buffer_, static_cast<std::uint32_t>(entries_.size()));
  put16(buffer_, static_cast<std::uint32_t>(entries_.size()));
  put32(buffer_, directory_size);
  put32(buffer_, directory_offset);
  put16(buffer_, 0);
  entries_.clear();
  return std::move(buffer_);
}

// ---- Reading ---------------------------------------------------------------

std::expected<EndRecord, std::string> find_end_record(std::string_view archive) {
  // Only the tail that can hold the end record is searched, so the cost stays bounded however
  // large the archive is.
  const std::size_t tail_size = std::min(archive.size(), kEndSearchBytes);
  if (tail_size < kEndRecordBytes) return std::unexpected(std::string(kNoEndRecord));
  const std::size_t tail_start = archive.size() - tail_size;
  const std::string_view tail = archive.substr(tail_start);
  // Goes from the last possible position back to 0. The test lowers p before the body uses it, so
  // a tail of exactly 22 bytes starts at 1 and is examined once, at 0.
  for (std::size_t p = tail.size() - kEndRecordBytes + 1; p-- > 0;) {
    if (get32(tail, p) != kEndSignature) continue;
    // The comment length must reach exactly to the end of the archive. This skips a signature that
    // merely occurs inside a comment, and it refuses trailing bytes: after "junk" is appended, the
    // length says 0 but 4 bytes remain.
    if (get16(tail, p + 20) != tail.size() - p - kEndRecordBytes) continue;
    EndRecord r;
    r.offset = tail_start + p;
    r.disk = static_cast<std::uint16_t>(get16(tail, p + 4));
    r.directory_disk = static_cast<std::uint16_t>(get16(tail, p + 6));
    r.entries_on_disk = static_cast<std::uint16_t>(get16(tail, p + 8));
    r.entries = static_cast<std::uint16_t>(get16(tail, p + 10));
    r.directory_size = get32(tail, p + 12);
    r.directory_offset = get32(tail, p + 16);
    // Read from the whole archive, since the 20 bytes before the record may lie outside the tail.
    r.zip64_locator = r.offset >= 20 && get32(archive, r.offset - 20) == kZip64LocatorSignature;
    return r;
  }
  return std::unexpected(std::string(kNoEndRecord));
}

// Owns the libzip handle. zip_discard() closes it without trying to write anything back.
struct ZipReader::Archive {
  zip_t* handle = nullptr;
  ~Archive() {
    if (handle != nullptr) zip_discard(handle);
  }
};

// Defined here because destroying or replacing the owned Archive needs its complete type.
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

namespace {

std::string error_text(zip_error_t* error) {
  // The text belongs to the error object, so it is copied before the object is released. The
  // caller must not use the error again afterwards.
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

std::expected<ZipReader, std::string> ZipReader::open(std::string_view archive, const ReadLimits& limits) {
  auto end = find_end_record(archive);
  if (!end) return std::unexpected(end.error());
  // A field with all bits set means that the real value stands in a Zip64 record, so such values
  // are refused along with multi-part archives.
  if (end->zip64_locator || end->disk != 0 || end->directory_disk != 0 || end->entries != end->entries_on_disk ||
      end->entries == 0xFFFF || end->directory_size == 0xFFFFFFFF || end->directory_offset == 0xFFFFFFFF)
    return std::unexpected(std::string(kZip64OrMultiDisk));
  if (end->entries > limits.max_entries) return std::unexpected(std::string(kTooManyEntries));

  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the memory. It reads from the caller's bytes directly, so they
  // must outlive the reader.
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  if (source == nullptr) return std::unexpected(error_text(&error));
  zip_t* handle = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (handle == nullptr) {
    // libzip takes over the source only when opening succeeds; on failure it still has to be freed
    // here.
    zip_source_free(source);
    return std::unexpected(error_text(&error));
  }
  zip_error_fini(&error);
  ZipReader reader;
  // The handle gets its owner before anything else can fail, so the early returns below release it
  // too.
  reader.archive_ = std::make_unique<Archive>();
  reader.archive_->handle = handle;
  reader.limits_ = limits;

  const zip_int64_t count = zip_get_num_entries(handle, 0);
  // Both counts must agree, because the entry limit was checked against the end record's number
  // and not against libzip's.
  if (count < 0 || static_cast<std::uint64_t>(count) != end->entries)
    return std::unexpected(std::string("archive directory does not match its end record"));
  std::unordered_set<std::string> names;
  reader.entries_.reserve(static_cast<std::size_t>(count));
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // The strict flag makes libzip decode names without the UTF-8 flag as code page 437 instead of
    // guessing, and hand them over as UTF-8.
    if (zip_stat_index(handle, i, ZIP_FL_ENC_STRICT, &st) != 0) return std::unexpected(std::string(zip_strerror(handle)));
    EntryInfo info;
    info.name = st.name != nullptr ? st.name : "";
    info.folder = !info.name.empty() && info.name.back() == '/';
    // These sizes are what the directory claims; read() compares the declared one with the real
    // data.
    info.declared_size = st.size;
    info.compressed_size = st.comp_size;
    info.method = static_cast<std::uint16_t>(st.comp_method);
    // The method field has meaning only when its valid bit is set.
    info.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(handle, i, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
      info.made_on_unix = true;
      // Attributes of 0120777 << 16 give back the mode 0120777, a symbolic link.
      info.unix_mode = attributes >> 16;
    }
    // Has to come before the move below, which takes the name out of info.
    names.insert(info.name);
    reader.entries_.push_back(std::move(info));
  }
  reader.distinct_names_ = names.size();
  return reader;
}

// Refusals that need only the directory's details come first, before anything is decompressed or
// allocated. The result is the whole entry or an error, never part of the data.
std::expected<std::string, std::string> ZipReader::read(std::size_t index) {
  if (index >= entries_.size()) return std::unexpected(std::string("no such archive entry"));
  const EntryInfo& info = entries_[index];
  if (info.encrypted) return std::unexpected(std::string(kEncrypted));
  if (info.method != ZIP_CM_STORE && info.method != ZIP_CM_DEFLATE)
    return std::unexpected(std::string(kUnsupportedMethod));
  if (info.declared_size > limits_.max_entry_bytes) return std::unexpected(std::string(kEntryTooLarge));
  // Reading the same entry twice counts twice, as the total is about work done and not about
  // distinct entries.
  if (total_read_ + info.declared_size > limits_.max_total_bytes) return std::unexpected(std::string(kTotalTooLarge));
  // Multiplying instead of dividing copes with a compressed size of 0. With a limit of 100, an
  // entry of 10000 compressed bytes may declare up to 1000000. Entries declaring 4096 bytes or
  // less are exempt, and a limit of 0 turns the check off.
  if (limits_.max_ratio != 0 && info.declared_size > info.compressed_size * limits_.max_ratio &&
      info.declared_size > 4096)
    return std::unexpected(std::string(kRatioTooHigh));

  std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive_->handle, index, 0));
  if (!file) return std::unexpected(std::string(zip_strerror(archive_->handle)));
  // The declared size passed the limit, so it bounds the allocation; one
  // more byte tells data longer than declared.
  std::string data(static_cast<std::size_t>(info.declared_size) + 1, '\0');
  std::size_t filled = 0;
  // zip_fread() may deliver less than asked for, so it is called until the buffer is full or the
  // data ends.
  while (filled < data.size()) {
    const zip_int64_t n = zip_fread(file.get(), data.data() + filled, data.size() - filled);
    if (n < 0) return std::unexpected(std::string(zip_file_strerror(file.get())));
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  // Catches both directions: an entry declaring 10 bytes fails with 11 when it holds more, and
  // with fewer than 10 when it ends early.
  if (filled != info.declared_size) return std::unexpected(std::string(kSizeMismatch));
  data.resize(filled);
  if (zip_stat_t st; zip_stat_index(archive_->handle, index, 0, &st) == 0 && (st.valid & ZIP_STAT_CRC) &&
                     st.crc != crc32(data))
    return std::unexpected(std::string("CRC error"));
  // Only successful reads are added to the total.
  total_read_ += filled;
  return data;
}

// Accepts relative paths whose pieces are separated by single slashes. It looks at the text alone
// and never at the file system.
bool is_safe_entry_path(std::string_view path) {
  if (path.empty() || path.size() > 4096) return false;
  if (path.front() == '/') return false;
  // The explicit length of 3 keeps the NUL in the set; without it the set would end at once and be
  // empty.
  if (path.find_first_of(std::string_view("\0:\\", 3)) != std::string_view::npos) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view piece = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    // An empty piece comes from a doubled or a trailing slash, as in "a//b" or "a/". Only whole
    // pieces are compared, so "a/.." is refused while a name such as "..x" passes.
    if (piece.empty() || piece == "." || piece == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace platform::zip
