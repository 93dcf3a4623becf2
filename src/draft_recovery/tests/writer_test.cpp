/*
 * Runs the recovery writer and the start-up scan against real files in a temporary folder that
 * belongs to one test. Writes are queued to a background thread, so the tests first put a later
 * request behind them, such as a flush, a last-error request or the destructor, and only then look
 * at the disk. Expected file contents come from encoding the same snapshot again, which works
 * because the helper fixes its fields. The scan tests fill a folder with entries of many kinds and
 * check which are listed, how each is labelled and that the originals stay.
 */
#include "draft_recovery/writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <regex>

#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace draft_recovery;

namespace {

// A process id no process can have.
constexpr std::uint32_t kDeadPid = INT_MAX - 1;

// The fixed modified_at makes two snapshots with the same text and pid encode to the same bytes,
// so file contents can be compared exactly. The default owner is a dead process, so the scan
// treats such a copy as orphaned; passing getpid() makes it a live one.
DraftSnapshot snapshot_with(std::string source, std::uint32_t pid = kDeadPid) {
  DraftSnapshot s;
  s.owner_pid = pid;
  s.source = std::move(source);
  s.modified_at = 1;
  return s;
}

// A snapshot that cannot be encoded makes value() throw, which fails the test at once rather than
// comparing against an empty string.
std::string encoded(const DraftSnapshot& s) { return encode_snapshot(s).value(); }

}  // namespace

class RecoveryWriterTest : public TempFolderTest {};

TEST_F(RecoveryWriterTest, CreatesAPrivateCopyNamedForThisProcess) {
  const std::string folder = path("NUV/drafts");
  auto writer = RecoveryWriter::create(folder);
  ASSERT_TRUE(writer) << writer.error();
  const std::string name = fs::path(writer->path()).filename();
  // The name must be this process's id, a dash and exactly 16 lower-case hex digits, so a 64-bit
  // random value has to be padded with leading zeros.
  EXPECT_TRUE(std::regex_match(name, std::regex(std::to_string(getpid()) + "-[0-9a-f]{16}\\.json"))) << name;
  EXPECT_EQ(fs::path(writer->path()).parent_path(), folder);
  EXPECT_FALSE(fs::exists(writer->path()));  // nothing written before the first request

  ASSERT_TRUE(writer->write(snapshot_with("one")));
  ASSERT_TRUE(writer->flush());
  EXPECT_EQ(read(writer->path()), encoded(snapshot_with("one")));
  // Masking with perms::all drops any set-id or sticky bits, leaving the nine access bits: 0700
  // for the folder, 0600 for the copy.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(writer->path()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // Both writers share the process id and the folder, so only the random part of the name keeps
  // their copies apart.
  auto other = RecoveryWriter::create(folder);
  ASSERT_TRUE(other);
  EXPECT_NE(other->path(), writer->path());
  // The first path names no folder and the second names no file; open needs both parts and rejects
  // the path before creating anything.
  EXPECT_EQ(RecoveryWriter::open("copy.json").error(), kInvalidRecoveryPath);
  EXPECT_EQ(RecoveryWriter::open("/").error(), kInvalidRecoveryPath);
}

// A copy of a text held elsewhere is written from its pieces, and the
// writer lets go of them once written.
TEST_F(RecoveryWriterTest, WritesATextHeldInPiecesAndLetsGoOfIt) {
  auto writer = RecoveryWriter::create(path("NUV/drafts"));
  ASSERT_TRUE(writer) << writer.error();
  auto owner = std::make_shared<const std::string>("first half, second half");
  DraftSnapshot s = snapshot_with("");
  const std::string_view all(*owner);
  // The cut falls after "first half,", which is 11 bytes, so the second piece starts with the
  // space. The views point into the string that owner keeps alive, and the snapshot shares that
  // ownership.
  s.shared_source = SharedMarkdown{{all.substr(0, 11), all.substr(11)}, owner};
  ASSERT_TRUE(writer->write(std::move(s)));
  ASSERT_TRUE(writer->flush());
  EXPECT_EQ(read(writer->path()), encoded(snapshot_with(*owner)));
  EXPECT_EQ(read_snapshot(writer->path()).value().source, *owner);
  // The writer's share must be gone by now: the thread destroys each request before it takes the
  // next one, so once the flush is answered the write request no longer exists.
  EXPECT_EQ(owner.use_count(), 1);
}

TEST_F(RecoveryWriterTest, RequestsAreHandledInOrder) {
  const std::string stage = path("stage");
  fs::create_directories(stage + "/sub");  // packing this folder fails
  auto writer = RecoveryWriter::open(path("w.json"));
  ASSERT_TRUE(writer);

  // Remove before anything was written is fine.
  EXPECT_EQ(writer->remove(), std::nullopt);

  // A failed write, then a good one: the flush answers after both, the last
  // error is cleared and the failure is reported once through the channel.
  ASSERT_TRUE(writer->write(snapshot_with("first"), stage));
  ASSERT_TRUE(writer->write(snapshot_with("second")));
  // The flush succeeds although the first write failed, because it only reports that earlier
  // requests were handled, not how they ended.
  ASSERT_TRUE(writer->flush());
  EXPECT_EQ(read(path("w.json")), encoded(snapshot_with("second")));
  EXPECT_EQ(writer->request_last_error().value().wait().value(), std::nullopt);
  // The last error and the error channel are separate records: the good second write cleared the
  // former, while the text of the first failure still waits here, now with the path added.
  EXPECT_EQ(writer->take_error(), std::string(kUnexpectedImageEntry) + " (" + path("w.json") + ")");
  EXPECT_EQ(writer->take_error(), std::nullopt);

  // A failing write keeps the previous copy and becomes the last error.
  ASSERT_TRUE(writer->write(snapshot_with("third"), stage));
  // No flush is needed, since this request queues behind the write and is answered after it. The
  // text comes without the path, which only take_error appends.
  EXPECT_EQ(writer->request_last_error().value().wait().value(), std::string(kUnexpectedImageEntry));
  EXPECT_EQ(read(path("w.json")), encoded(snapshot_with("second")));

  // Remove deletes the copy and clears the error; a later write brings it back.
  auto removal = send_remove(*writer);
  ASSERT_TRUE(removal);
  EXPECT_EQ(removal->wait().value(), std::nullopt);
  EXPECT_FALSE(fs::exists(path("w.json")));
  EXPECT_EQ(writer->request_last_error().value().wait().value(), std::nullopt);
  ASSERT_TRUE(writer->write(snapshot_with("fourth")));
  ASSERT_TRUE(writer->flush());
  EXPECT_EQ(read(path("w.json")), encoded(snapshot_with("fourth")));
}

TEST_F(RecoveryWriterTest, DroppingWaitsForQueuedWritesAndKeepsTheCopy) {
  {
    auto writer = RecoveryWriter::open(path("d.json"));
    ASSERT_TRUE(writer);
    // Each copy is over 100,000 bytes, so some writes are likely to be still queued when the
    // writer goes out of scope. The destructor must then drain the queue, and the last text, "3",
    // wins.
    for (const char* text : {"1", "2", "3"}) ASSERT_TRUE(writer->write(snapshot_with(std::string(text, 1) + std::string(100000, 'x'))));
  }
  EXPECT_EQ(read(path("d.json")), encoded(snapshot_with("3" + std::string(100000, 'x'))));
  // Guards the loop below, which would pass without checking anything if the folder were empty.
  EXPECT_TRUE(fs::directory_iterator(dir_) != fs::directory_iterator());
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename(), "d.json");  // no temporary file left
}

TEST_F(RecoveryWriterTest, RemoveFailureIsReportedAndTheEntryStays) {
  auto writer = RecoveryWriter::open(path("c.json"));
  ASSERT_TRUE(writer);
  // The folder is made after open, which creates only the parent. Unlinking a directory fails with
  // an error other than ENOENT, so the removal must report it.
  fs::create_directories(path("c.json/inside"));  // cannot be unlinked
  auto failed = writer->remove();
  EXPECT_TRUE(failed.has_value());
  EXPECT_TRUE(fs::exists(path("c.json/inside")));
  // The writer stays usable.
  EXPECT_TRUE(writer->flush());
}

TEST_F(RecoveryWriterTest, NeverWritesThroughAnEntryPlantedAtTheCopyName) {
  write(path("outside.txt"), "keep");
  fs::create_symlink(path("outside.txt"), path("l.json"));
  auto writer = RecoveryWriter::open(path("l.json"));
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->write(snapshot_with("x")));
  // The flush itself succeeds; the refused write shows up only through take_error, and the
  // untouched target proves that the link was not followed.
  ASSERT_TRUE(writer->flush());
  EXPECT_EQ(read(path("outside.txt")), "keep");
  EXPECT_EQ(writer->take_error(), std::string(kCopyNotRegularFile) + " (" + path("l.json") + ")");
}

TEST_F(RecoveryWriterTest, ScanListsOnlyOrphanedCopiesInNameOrder) {
  const std::string folder = path("drafts");
  fs::create_directory(folder);
  const std::string outside = path("outside.json");
  write(outside, encoded(snapshot_with("outside")));
  struct Entry {
    std::string name;
    // Fatal assertions return from the enclosing function without a value, so the callback must
    // return void. One of the lambdas captures a local, which a plain function pointer could not
    // hold.
    std::function<void(const std::string&)> make;
  };
  // Each entry tests one rule of the scan. Of the 13, seven are skipped: a live owner, an
  // upper-case extension, a .tmp suffix, a folder, a link, a FIFO and a bare ".json". Six stay,
  // including the malformed, oversized and truncated copies, because a copy that cannot be read
  // must still be shown to the user.
  const std::vector<Entry> entries = {
      {"a.json", [](const std::string& p) { write(p, encoded(snapshot_with("live", getpid()))); }},
      {"b.json", [](const std::string& p) { write(p, "{not json"); }},
      {"c.JSON", [](const std::string& p) { write(p, encoded(snapshot_with("c"))); }},
      {"d.json.tmp", [](const std::string& p) { write(p, encoded(snapshot_with("d"))); }},
      {"e.json", [](const std::string& p) { fs::create_directory(p); }},
      {"f.json", [&](const std::string& p) { fs::create_symlink(outside, p); }},
      {"g.json", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"h.json", [](const std::string& p) { sparse(p, kMaxRecoveryFileBytes + 1); }},
      {"t.json", [](const std::string& p) { write(p, encoded(snapshot_with("cut short")).substr(0, 100)); }},
      {".json", [](const std::string& p) { write(p, encoded(snapshot_with("hidden"))); }},
      {"9-x.json", [](const std::string& p) { write(p, encoded(snapshot_with("nine"))); }},
      {"10-x.json", [](const std::string& p) { write(p, encoded(snapshot_with("ten"))); }},
      {"u.json", [](const std::string& p) { write(p, encoded(snapshot_with("untitled"))); }},
  };
  for (const Entry& e : entries) e.make(folder + "/" + e.name);

  auto scanned = scan_recovery_folder(folder);
  ASSERT_TRUE(scanned) << scanned.error();
  // Names sort by bytes, not by number: "10-x" precedes "9-x" because '1' is less than '9'. The
  // table creates them the other way round, so the order cannot come from creation.
  const std::vector<std::string> expected = {folder + "/10-x.json", folder + "/9-x.json", folder + "/b.json",
                                             folder + "/h.json", folder + "/t.json", folder + "/u.json"};
  EXPECT_EQ(*scanned, expected);

  DraftSnapshot titled = snapshot_with("titled");
  titled.original_path = "/notes/a.md";
  // Rewritten after the scan, so the new label shows that recovery_entries reads each file again
  // instead of reusing what the scan saw.
  write(folder + "/10-x.json", encoded(titled));
  auto listed = recovery_entries(*scanned);
  ASSERT_EQ(listed.size(), 6u);
  EXPECT_EQ(listed[0], (RecoveryEntry{folder + "/10-x.json", false, "/notes/a.md"}));
  EXPECT_EQ(listed[1], (RecoveryEntry{folder + "/9-x.json", false, "Untitled document"}));
  // Bytes that are no copy at all read as a damaged one, not in the JSON reader's words.
  EXPECT_EQ(listed[2], (RecoveryEntry{folder + "/b.json", true,
                                      folder + "/b.json: Recovery copy is damaged or incomplete. The recovery file "
                                               "has been kept."}));
  EXPECT_EQ(listed[3], (RecoveryEntry{folder + "/h.json", true,
                                      folder + "/h.json: Recovery file exceeds its size limit. The recovery file has "
                                               "been kept."}));
  EXPECT_EQ(listed[4], (RecoveryEntry{folder + "/t.json", true,
                                      folder + "/t.json: Recovery copy is damaged or incomplete. The recovery file "
                                               "has been kept."}));

  // Nothing was removed or changed.
  for (const Entry& e : entries) EXPECT_TRUE(fs::symlink_status(folder + "/" + e.name).type() != fs::file_type::not_found);
  EXPECT_EQ(read(outside), encoded(snapshot_with("outside")));

  EXPECT_EQ(scan_recovery_folder(path("missing")).value(), std::vector<std::string>{});
  write(path("file"), "");
  // An existing path that is not a folder is an error, unlike a missing one, which just means
  // there are no copies.
  EXPECT_FALSE(scan_recovery_folder(path("file")));
}

TEST_F(RecoveryWriterTest, StartupScanUsesTheRecoveryFolderOnlyWhenAsked) {
  const char* old = getenv("APPDATA");
  // The value is copied because setenv may invalidate the pointer from getenv; afterwards the
  // pointer is only tested for null, to tell an unset variable from an empty one.
  const std::string saved = old ? old : "";
  setenv("APPDATA", dir_.c_str(), 1);
  fs::create_directories(path("NUV/drafts"));
  write(path("NUV/drafts/1-x.json"), encoded(snapshot_with("x")));
  // Temporary files of copies being written: one a killed write left long
  // ago, one a write may still be making.
  struct Temporary {
    const char* name;
    bool aged;
  };
  const Temporary temporaries[] = {{".nuv-save-Ab12Cd", true}, {".nuv-save-Fresh1", false}};
  for (const Temporary& t : temporaries) {
    const std::string at = path(std::string("NUV/drafts/") + t.name);
    write(at, "{\"version\":1,\"owner");
    // Only the aged file gets its time moved back an hour; the other keeps the present time and
    // must survive the clean-up, as its write could still be running.
    if (t.aged) fs::last_write_time(at, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  EXPECT_EQ(recovery_folder().value(), path("NUV/drafts"));
  // With false the job returns before it touches the folder, so even the aged temporary file must
  // still be there afterwards.
  EXPECT_EQ(scan_at_startup(false).value(), std::vector<RecoveryEntry>{});
  for (const Temporary& t : temporaries) EXPECT_TRUE(fs::exists(path(std::string("NUV/drafts/") + t.name))) << t.name;
  auto found = scan_at_startup(true);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (std::vector<RecoveryEntry>{{path("NUV/drafts/1-x.json"), false, "Untitled document"}}));
  for (const Temporary& t : temporaries)
    EXPECT_EQ(fs::exists(path(std::string("NUV/drafts/") + t.name)), !t.aged) << t.name;
  if (old)
    setenv("APPDATA", saved.c_str(), 1);
  else
    unsetenv("APPDATA");
}

TEST(RecoveryProcesses, OwnProcessCountsAsRunning) {
  EXPECT_TRUE(is_process_running(static_cast<std::uint32_t>(getpid())));
  EXPECT_FALSE(is_process_running(kDeadPid));
  EXPECT_FALSE(is_process_running(0));
  // This value would turn into -1 if narrowed to a signed 32-bit id. In POSIX process calls such
  // as kill, 0 and -1 address groups of processes, so neither may count as one running process.
  EXPECT_FALSE(is_process_running(0xFFFFFFFFu));
}
