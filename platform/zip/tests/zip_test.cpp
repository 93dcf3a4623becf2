/*
 * Checks the ZIP writer byte by byte and the ZIP reader against archives that no well-behaved
 * writer would produce. Writer tests go through build(), which feeds a ZipWriter and takes its
 * finished bytes; these are then compared with fixed offsets, opened by ZipReader or handed to an
 * external unzip program. Reader tests describe entries as RawEntry values, change single fields
 * so that they contradict the data, and let assemble() write them out unchecked. The helpers here
 * encode and decode numbers on their own, so the tests do not lean on the code they check. The
 * last test covers the path rules, which need no archive.
 */
#include "platform/zip/zip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::zip::ZipReader;
using platform::zip::ZipWriter;

// Each byte goes through uint8_t first, because a plain char may be signed and a byte such as 0x89
// would otherwise spread its sign into the upper bits.
std::uint32_t u16(const std::string& s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 8;
}
// The low half comes first: bytes 50 4B 05 06 give 0x4B50 | 0x0605 << 16, which is 0x06054B50.
std::uint32_t u32(const std::string& s, std::size_t at) { return u16(s, at) | u16(s, at + 2) << 16; }

// Uses EXPECT rather than ASSERT, since a fatal assertion can only stand in a function returning
// void. finish() works on an rvalue, hence the move.
std::string build(std::vector<std::pair<std::string, std::string>> entries) {
  ZipWriter w;
  for (auto& [name, data] : entries) EXPECT_TRUE(w.add_entry(name, data).has_value());
  return std::move(w).finish();
}

// ---- Writer byte layout ----------------------------------------------------

TEST(ZipWriter, EmptyArchiveIsTheEndRecordAlone) {
  const std::string a = build({});
  ASSERT_EQ(a.size(), 22u);
  EXPECT_EQ(u32(a, 0), 0x06054B50u);
  // Counts, directory size, directory offset and comment length are all 0: with no entries the
  // directory would start at byte 0.
  EXPECT_EQ(a.substr(4), std::string(18, '\0'));
}

// The offsets below follow from the sizes: a local header is 30 bytes plus its name and data, so
// the entries take 30+1+3 = 34 and 30+1+0 = 31 bytes. The directory therefore starts at 65, holds
// two headers of 46+1 bytes, and the end record follows at 159.
TEST(ZipWriter, LayoutOfTwoEntries) {
  const std::string a = build({{"a", "abc"}, {"b", ""}});
  EXPECT_EQ(platform::zip::crc32("abc"), 0x352441C2u);
  EXPECT_EQ(platform::zip::crc32(""), 0u);
  // Taken piece after piece, it is the CRC-32 of the whole.
  EXPECT_EQ(platform::zip::crc32(platform::zip::crc32(platform::zip::crc32("a"), ""), "bc"), 0x352441C2u);
  ASSERT_EQ(a.size(), 65u + 94u + 22u);
  // A width of 4 may also cover two neighbouring 16-bit fields that are both 0, as with the two
  // disk numbers at 163.
  struct Field { std::size_t at; int bytes; std::uint32_t value; };
  const Field fields[] = {
      // first local header
      {0, 4, 0x04034B50}, {4, 2, 20}, {6, 2, 0}, {8, 2, 0}, {10, 2, 0}, {12, 2, 0x21}, {14, 4, 0x352441C2},
      {18, 4, 3}, {22, 4, 3}, {26, 2, 1}, {28, 2, 0},
      // second local header at 34: empty data, CRC 0
      {34, 4, 0x04034B50}, {34 + 14, 4, 0}, {34 + 18, 4, 0}, {34 + 22, 4, 0},
      // first central header at 65
      {65, 4, 0x02014B50}, {65 + 4, 2, 20}, {65 + 6, 2, 20}, {65 + 8, 2, 0}, {65 + 10, 2, 0}, {65 + 12, 2, 0},
      {65 + 14, 2, 0x21},
      {65 + 16, 4, 0x352441C2}, {65 + 20, 4, 3}, {65 + 24, 4, 3}, {65 + 28, 2, 1}, {65 + 30, 4, 0},
      {65 + 34, 4, 0}, {65 + 38, 4, 0}, {65 + 42, 4, 0},
      // second central header: offset 34
      {65 + 47 + 42, 4, 34},
      // end record
      {159, 4, 0x06054B50}, {163, 4, 0}, {167, 2, 2}, {169, 2, 2}, {171, 4, 94}, {175, 4, 65}, {179, 2, 0},
  };
  for (const Field& f : fields) {
    const std::uint32_t got = f.bytes == 4 ? u32(a, f.at) : u16(a, f.at);
    EXPECT_EQ(got, f.value) << "field at " << f.at;
  }
  // The name and the data follow the header with nothing between them: "a", then "abc".
  EXPECT_EQ(a.substr(30, 4), "aabc");
  EXPECT_EQ(a.substr(64, 1), "b");  // name right after the empty entry's header
  // The size formula must agree with the real bytes: two entries, two name bytes in total and
  // three data bytes make 181.
  EXPECT_EQ(a.size(), platform::zip::stored_archive_size(2, 2, 3));
}

// The name length is a 16-bit field, so 65535 is the longest that fits. The count of 1 at the end
// shows that the refused entry left no trace in the writer.
TEST(ZipWriter, RefusesWhatNeedsZip64) {
  ZipWriter w;
  EXPECT_EQ(w.add_entry(std::string(65536, 'n'), "").error(), platform::zip::WriteError::NameTooLong);
  EXPECT_TRUE(w.add_entry(std::string(65535, 'n'), "").has_value());
  EXPECT_EQ(w.entry_count(), 1u);
}

TEST(ZipWriter, ReadsBackThroughTheReader) {
  // The second entry consists of bytes above 0x7F, so a mix-up of signed and unsigned chars would
  // show.
  const std::string a = build({{"document.nuv.md", "# Hi\n"}, {"assets/image-1.png", std::string(1000, '\x89')}});
  auto r = ZipReader::open(a);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ(r->entry(0).name, "document.nuv.md");
  EXPECT_EQ(r->entry(1).method, 0);
  EXPECT_EQ(r->read(0).value(), "# Hi\n");
  EXPECT_EQ(r->read(1).value(), std::string(1000, '\x89'));
}

#ifdef NUV_UNZIP
// Returns what the command prints, or an empty string if it cannot be started. Lines longer than
// the buffer arrive in several pieces and are joined again.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

TEST(ZipWriter, IndependentReaderAcceptsTheArchive) {
  const std::string a = build({{"document.nuv.md", "text\n"}, {"manifest.yaml", "format: x\n"}, {"assets/e", ""}});
  // The process id keeps test runs going on at the same time from sharing a file.
  const auto path = std::filesystem::temp_directory_path() / ("nuv-zip-test-" + std::to_string(::getpid()) + ".zip");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the external program opens the file.
  std::ofstream(path, std::ios::binary) << a;
  const std::string quoted = "'" + path.string() + "'";
  const int status = std::system((std::string(NUV_UNZIP) + " -tqq " + quoted + " > /dev/null 2>&1").c_str());
  const std::string listing = output_of(std::string(NUV_UNZIP) + " -Z1 " + quoted + " 2>/dev/null");
  // Every entry's stamp as the reader decodes it (yyyymmdd.hhmmss): a real
  // day, not month 0 and day 0.
  std::string stamps;
  std::istringstream details(output_of(std::string(NUV_UNZIP) + " -Z -T " + quoted + " 2>/dev/null"));
  for (std::string line; std::getline(details, line);) {
    std::istringstream fields(line);
    std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
    // An entry's line splits into eight fields, with the method sixth, the stamp seventh and the
    // name last; header and summary lines do not match. This works only while the entry names
    // contain no spaces.
    if (f.size() == 8 && f[5] == "stor") stamps += f[6] + " " + f[7] + "\n";
  }
  std::filesystem::remove(path);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(listing, "document.nuv.md\nmanifest.yaml\nassets/e\n");
  EXPECT_EQ(stamps, "19800101.000000 document.nuv.md\n19800101.000000 manifest.yaml\n19800101.000000 assets/e\n");
}
#endif

// ---- Hostile archives --------------------------------------------------------

// An entry as it goes into a hand-made archive.
struct RawEntry {
  std::string name;
  // assemble() takes the compressed size from the length of this, independently of the declared
  // size below, so the two can be made to disagree.
  std::string stored;  // bytes as they stand in the archive
  // 0 is stored and 8 is deflate.
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t size = 0;  // declared uncompressed size
  // A Unix mode sits in the upper 16 bits and counts only when host is 3.
  std::uint32_t external = 0;
  // Written as the high byte of the "version made by" field.
  std::uint8_t host = 0;
  // The tests use bit 0 for encrypted data and 0x800 for a name in UTF-8.
  std::uint16_t flags = 0;
};

void put16(std::string& o, std::uint32_t v) { o.push_back(char(v & 0xFF)), o.push_back(char((v >> 8) & 0xFF)); }
void put32(std::string& o, std::uint32_t v) { put16(o, v & 0xFFFF), put16(o, v >> 16); }

// The negative window size asks zlib for a bare deflate stream without its header and checksum,
// which is the form ZIP entries hold. The buffer has the size deflateBound() gives, so a single
// call with Z_FINISH completes the stream.
std::string deflate_raw(const std::string& in) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, in.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

RawEntry stored(std::string name, std::string data) {
  // data is copied, not moved, because the CRC and the size after it are still computed from it.
  RawEntry e{std::move(name), data, 0, platform::zip::crc32(data), static_cast<std::uint32_t>(data.size())};
  return e;
}
RawEntry deflated(std::string name, const std::string& data) {
  // CRC and size describe the data before compression.
  return RawEntry{std::move(name), deflate_raw(data), 8, platform::zip::crc32(data),
                  static_cast<std::uint32_t>(data.size())};
}

// Writes the local entries, then the directory, then the end record, copying each field as given
// and checking nothing. A nonzero disk makes the end record claim to belong to a multi-part
// archive.
std::string assemble(const std::vector<RawEntry>& entries, std::uint16_t disk = 0) {
  std::string out;
  std::vector<std::uint32_t> offsets;
  for (const RawEntry& e : entries) {
    // Taken before the header is appended, so it points at the header's first byte.
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    // The last zero is four bytes wide and fills both the time and the date.
    put32(out, 0x04034B50), put16(out, 20), put16(out, e.flags), put16(out, e.method), put32(out, 0);
    put32(out, e.crc), put32(out, static_cast<std::uint32_t>(e.stored.size())), put32(out, e.size);
    put16(out, static_cast<std::uint32_t>(e.name.size())), put16(out, 0);
    out += e.name + e.stored;
  }
  const auto dir = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RawEntry& e = entries[i];
    // The low byte is the version and the high byte the host: host 3 gives 0x0314.
    put32(out, 0x02014B50), put16(out, 20u | static_cast<std::uint32_t>(e.host) << 8), put16(out, 20);
    put16(out, e.flags), put16(out, e.method), put32(out, 0), put32(out, e.crc);
    put32(out, static_cast<std::uint32_t>(e.stored.size())), put32(out, e.size);
    put16(out, static_cast<std::uint32_t>(e.name.size())), put16(out, 0), put16(out, 0), put16(out, 0);
    put16(out, 0), put32(out, e.external), put32(out, offsets[i]);
    out += e.name;
  }
  const auto dir_size = static_cast<std::uint32_t>(out.size() - dir);
  put32(out, 0x06054B50), put16(out, disk), put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size())), put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, dir_size), put32(out, dir), put16(out, 0);
  return out;
}

TEST(ZipReader, ReadsDeflatedEntriesAndUnixModes) {
  RawEntry link = stored("l", "target");
  link.host = 3;
  // 0120000 is the Unix file type of a symbolic link and 0777 its permissions. The first entry
  // keeps host 0, so its attributes are not read as a mode.
  link.external = 0120777u << 16;
  const std::string a = assemble({deflated("t.txt", std::string(5000, 'x')), link});
  auto r = ZipReader::open(a);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->read(0).value(), std::string(5000, 'x'));
  EXPECT_FALSE(r->entry(0).is_symbolic_link());
  EXPECT_TRUE(r->entry(1).is_symbolic_link());
}

TEST(ZipReader, RefusesHostileArchives) {
  const std::string bomb_data(8u << 20, '\0');
  RawEntry lying = deflated("lie", std::string(100000, 'a'));
  // Reading asks for one byte more than declared, so 11 bytes arrive where 10 were promised.
  lying.size = 10;  // inflates past what it declares
  RawEntry short_data = stored("short", "abc");
  short_data.size = 10;
  short_data.stored = "abc";
  RawEntry bad_crc = deflated("crc", "hello world");
  // One flipped bit leaves the data intact and only the recorded checksum wrong.
  bad_crc.crc ^= 1;
  RawEntry encrypted = stored("enc", "xyz");
  encrypted.flags = 1;
  RawEntry bzip = stored("bz", "xyz");
  bzip.method = 12;
  // This is 32 bytes of local entry, 47 of directory and 22 of end record, 101 in all. The
  // truncated case cuts the directory's last 8 bytes but keeps the end record, so the record is
  // found while the directory it describes is incomplete.
  const std::string good = assemble({stored("a", "1")});

  struct Case {
    const char* what;
    std::string archive;
    platform::zip::ReadLimits limits;
    // The text "x", here and in read_error, stands for a failure whose wording is not pinned down.
    std::string open_error;  // empty: opens
    std::string read_error;  // of entry 0
  };
  platform::zip::ReadLimits small;
  small.max_entry_bytes = 1u << 20;
  platform::zip::ReadLimits ratio;
  // Zero bytes deflate far better than 100 to 1, so the 8 MiB entry breaks this limit while it
  // stays within the default size limits.
  ratio.max_ratio = 100;
  platform::zip::ReadLimits two;
  two.max_entries = 2;
  platform::zip::ReadLimits total;
  total.max_total_bytes = 4;
  const Case cases[] = {
      {"too short", "PK\5\6", {}, "missing ZIP end record", ""},
      {"trailing bytes after the end record", good + "junk", {}, "missing ZIP end record", ""},
      {"multi-disk", assemble({stored("a", "1")}, 1), {}, std::string(platform::zip::kZip64OrMultiDisk), ""},
      {"too many entries", assemble({stored("a", ""), stored("b", ""), stored("c", "")}), two,
       std::string(platform::zip::kTooManyEntries), ""},
      {"bomb by size", assemble({deflated("z", bomb_data)}), small, "", std::string(platform::zip::kEntryTooLarge)},
      {"bomb by ratio", assemble({deflated("z", bomb_data)}), ratio, "", std::string(platform::zip::kRatioTooHigh)},
      {"over the total", assemble({stored("a", "12345")}), total, "", std::string(platform::zip::kTotalTooLarge)},
      {"inflates past its declared size", assemble({lying}), {}, "", std::string(platform::zip::kSizeMismatch)},
      {"truncated stored data", assemble({short_data}), {}, "", "x"},
      {"CRC mismatch", assemble({bad_crc}), {}, "", "CRC error"},
      {"encrypted", assemble({encrypted}), {}, "", "x"},
      {"unsupported method", assemble({bzip}), {}, "", "x"},
      {"truncated archive", good.substr(0, good.size() - 30) + good.substr(good.size() - 22), {}, "x", ""},
  };
  for (const Case& c : cases) {
    auto r = ZipReader::open(c.archive, c.limits);
    if (!c.open_error.empty()) {
      ASSERT_FALSE(r) << c.what;
      if (c.open_error != "x") {
        EXPECT_EQ(r.error(), c.open_error) << c.what;
      }
      // A refused archive gives no reader, so there is no entry to read.
      continue;
    }
    ASSERT_TRUE(r) << c.what << ": " << r.error();
    auto data = r->read(0);
    ASSERT_FALSE(data) << c.what;
    EXPECT_FALSE(data.error().empty()) << c.what;
    if (c.read_error != "x") {
      EXPECT_EQ(data.error(), c.read_error) << c.what;
    }
  }
}

TEST(ZipReader, NamesAreCodePage437UnlessFlagged) {
  RawEntry flagged = stored("\xC3\xBC.txt", "");
  flagged.flags = 0x800;
  // The archive string is a temporary and gone after this statement. Names can still be checked
  // because open() copied them, but read() would need the bytes.
  auto r = ZipReader::open(assemble({stored("\x81.txt", ""), flagged, stored("\xC3\xBC", "")}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->entry(0).name, "\xC3\xBC.txt");  // 0x81 is u with diaeresis in code page 437
  EXPECT_EQ(r->entry(1).name, "\xC3\xBC.txt");
  EXPECT_EQ(r->entry(2).name, "\xE2\x94\x9C\xE2\x95\x9D");  // unflagged UTF-8 bytes read as code page 437
}

// Both entries stay reachable by index; only the count of names merges them, which lets a caller
// notice duplicates by comparing the two numbers.
TEST(ZipReader, DuplicateNamesAreCountedOnce) {
  auto r = ZipReader::open(assemble({stored("a", "1"), stored("a", "2")}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->size(), 2u);
  EXPECT_EQ(r->distinct_names(), 1u);
}

TEST(ZipReader, Zip64LocatorIsRefused) {
  std::string a = assemble({stored("a", "1")});
  std::string locator;
  // The locator is 20 bytes long: 4 + 4 + 8 + 4.
  put32(locator, 0x07064B50), put32(locator, 0), locator += std::string(8, '\0'), put32(locator, 1);
  // It has to end exactly where the 22-byte end record starts, since that is the only place the
  // reader looks for it.
  a.insert(a.size() - 22, locator);
  auto r = ZipReader::open(a);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), platform::zip::kZip64OrMultiDisk);
}

TEST(ZipPaths, SafeEntryPaths) {
  // The string with the NUL is built with an explicit length, because a plain literal would end at
  // "a". The two long names sit on either side of the 4096-byte limit.
  const std::pair<std::string, bool> cases[] = {
      {"a", true}, {"assets/image-1.png", true}, {"ü/ß x", true}, {"", false}, {"/x", false},
      {"a//b", false}, {"a/./b", false}, {"../x", false}, {"a/..", false}, {"C:x", false}, {"a\\b", false},
      {"a/", false}, {std::string("a\0b", 3), false}, {std::string(4096, 'a'), true},
      {std::string(4097, 'a'), false},
  };
  for (auto [path, safe] : cases) EXPECT_EQ(platform::zip::is_safe_entry_path(path), safe) << path;
}

}  // namespace
