/*
 * Runs the store of reviewed baselines against real files in a temporary folder, one JSON record
 * per document. Callers first load the record, then hand that load to save_baseline with either
 * the text to mark or std::nullopt to forget. The load says what the caller last saw, and a save
 * is refused with kChangedElsewhere when the record has changed since. The tests also cover
 * damaged records, limits on size and number, and move_baseline, which carries records along after
 * documents are renamed on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "local_review/local_review.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "reviewed_version/reviewed_version.h"

namespace reviewed_version {
namespace {

namespace fs = std::filesystem;
namespace os = platform::os;

// A failed read gives a fixed text, so a comparison fails with a readable message instead of
// dereferencing an empty result.
std::string read_bytes(const std::string& path) {
  auto bytes = os::read_file(path);
  return bytes ? *bytes : std::string("<missing>");
}

void write_bytes(const std::string& path, std::string_view bytes) {
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(os::atomic_replace(path, bytes));
}

// The content id is computed from source, so the record is consistent unless a caller asks for
// another schema or path or edits the result. extra goes in just before the closing brace: with
// "schema":1 the end of the record changes from :7} to :7,"schema":1}.
std::string record_json(std::string_view path, std::string_view source, int schema = 1,
                        std::string_view extra = "") {
  Baseline b{static_cast<std::uint8_t>(schema), std::string(path), std::string(source), sha256_hex(source), 7};
  std::string json = *serialize_baseline(b);
  if (!extra.empty()) json.insert(json.size() - 1, std::string(",") + std::string(extra));
  return json;
}

// store_ is only a path here; SetUp doesn't create the folder, so tests can check which operations
// do.
class ReviewedStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto folder = os::TempFolder::create("nuv-reviewed-");
    ASSERT_TRUE(folder);
    temp_ = std::make_unique<os::TempFolder>(std::move(*folder));
    root_ = *os::canonical_path(temp_->path());
    store_ = root_ + "/NUV/reviewed-versions-v1";
    document_ = root_ + "/docs/notes.md";
    write_bytes(document_, "# Notes\n");
  }
  std::string path(std::string_view name) const { return root_ + "/" + std::string(name); }
  // Holds store_lock() for the load alone, so tests call save_baseline without it. A damaged
  // record is still a successful load with damaged set; a real error fails the test and returns an
  // empty load, the same value as for no record.
  BaselineLoad load(const std::string& doc) {
    std::lock_guard guard(store_lock());
    auto l = load_baseline(store_, doc);
    EXPECT_TRUE(l) << l.error();
    return l ? *l : BaselineLoad{};
  }

  std::unique_ptr<os::TempFolder> temp_;
  std::string root_, store_, document_;
};

TEST_F(ReviewedStoreTest, StoreFolderIsInThePerUserFolder) {
  const char* old = std::getenv("APPDATA");
  // Copied because setenv may invalidate the pointer that getenv returned. Afterwards old serves
  // only as a null test, so a variable that was unset is removed again rather than left empty.
  std::string saved = old ? old : "";
  ::setenv("APPDATA", root_.c_str(), 1);
  // EXPECT rather than ASSERT, because returning here would leave APPDATA changed for later tests.
  EXPECT_EQ(store_dir(), root_ + "/NUV/reviewed-versions-v1");
  if (old) ::setenv("APPDATA", saved.c_str(), 1);
  else ::unsetenv("APPDATA");
  EXPECT_EQ(record_path(store_, document_), store_ + "/" + local_review::document_key(document_) + ".json");
}

TEST_F(ReviewedStoreTest, MarkForgetRoundTripCreatesTheFolderOnlyOnMark) {
  EXPECT_EQ(load(document_), BaselineLoad{});
  // Forgetting nothing succeeds and creates nothing.
  ASSERT_TRUE(save_baseline(store_, document_, BaselineLoad{}, std::nullopt));
  EXPECT_FALSE(fs::exists(store_));

  ASSERT_TRUE(save_baseline(store_, document_, BaselineLoad{}, std::string_view("# Notes\n")));
  const std::string file = record_path(store_, document_);
  const std::string bytes = read_bytes(file);
  // rfind with position 0 matches only at the start, and the prefix stops before the time, which
  // differs from run to run.
  EXPECT_EQ(bytes.rfind("{\"schema\":1,\"path\":\"" + document_ + "\",\"source\":\"# Notes\\n\",\"content_id\":\"" +
                            sha256_hex("# Notes\n") + "\",\"reviewed_at\":",
                        0),
            0u)
      << bytes;
  BaselineLoad first = load(document_);
  ASSERT_TRUE(first.baseline);
  EXPECT_EQ(first.baseline->source, "# Notes\n");
  // The hash covers the complete record file, not just the source, so a load taken before the
  // record was replaced can be told from a fresh one.
  EXPECT_EQ(first.record_sha256, sha256_hex(bytes));
  EXPECT_FALSE(first.damaged);
  EXPECT_GT(first.baseline->reviewed_at, 1'600'000'000u);

  // A second mark passes the load after the first and replaces the record.
  ASSERT_TRUE(save_baseline(store_, document_, first, std::string_view("# Notes\n\nMore.\n")));
  BaselineLoad second = load(document_);
  ASSERT_TRUE(second.baseline);
  EXPECT_EQ(second.baseline->source, "# Notes\n\nMore.\n");

  // Forget with a stale load is refused; with the fresh one it removes the file.
  EXPECT_EQ(save_baseline(store_, document_, first, std::nullopt).error(), kChangedElsewhere);
  ASSERT_TRUE(save_baseline(store_, document_, second, std::nullopt));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(load(document_), BaselineLoad{});
}

TEST_F(ReviewedStoreTest, AnotherWindowsMarkIsCaughtAndNothingChanges) {
  // Loaded while nothing is stored. An empty load is a claim too, namely that no record exists, so
  // it goes stale once the other mark is written.
  BaselineLoad window_a = load(document_);
  ASSERT_TRUE(save_baseline(store_, document_, load(document_), std::string_view("B's text")));
  const std::string before = read_bytes(record_path(store_, document_));
  EXPECT_EQ(save_baseline(store_, document_, window_a, std::string_view("A's text")).error(), kChangedElsewhere);
  EXPECT_EQ(save_baseline(store_, document_, window_a, std::nullopt).error(), kChangedElsewhere);
  EXPECT_EQ(read_bytes(record_path(store_, document_)), before);
}

TEST_F(ReviewedStoreTest, DamagedRecordsAreShownRefusedForMarkAndRemovedByForget) {
  const std::string other = path("docs/other.md");
  struct Case {
    const char* name;
    std::string bytes;
    bool damaged;
  };
  // reviewed_at is the last key in the record, so the negative time row cuts after the last colon
  // and puts -1 there.
  const Case cases[] = {
      {"valid", record_json(document_, "text"), false},
      {"unknown keys are skipped", record_json(document_, "text", 1, "\"later\":[1,2]"), false},
      {"schema 2", record_json(document_, "text", 2), true},
      {"another document's path", record_json(other, "text"), true},
      {"content id of another text", [&] {
         std::string j = record_json(document_, "text");
         // Both hashes are 64 hex digits, so the JSON keeps its shape and only the match between
         // content_id and source breaks.
         j.replace(j.find(sha256_hex("text")), 64, sha256_hex("other"));
         return j;
       }(), true},
      {"truncated", record_json(document_, "text").substr(0, 30), true},
      {"repeated key", record_json(document_, "text", 1, "\"schema\":1"), true},
      {"missing key", "{\"schema\":1,\"path\":\"" + document_ + "\",\"source\":\"\",\"reviewed_at\":1}", true},
      {"negative time", record_json(document_, "text").substr(0, record_json(document_, "text").rfind(':') + 1) + "-1}",
       true},
      {"text after the object", record_json(document_, "text") + " x", true},
      {"white space after the object", record_json(document_, "text") + " \n", false},
  };
  const std::string file = record_path(store_, document_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(file, c.bytes);
    BaselineLoad l = load(document_);
    // The hash is set for damaged records as well, so such a load still identifies the exact bytes
    // it was read from.
    EXPECT_EQ(l.record_sha256, sha256_hex(c.bytes));
    EXPECT_EQ(l.baseline.has_value(), !c.damaged);
    EXPECT_EQ(l.damaged.has_value(), c.damaged);
    if (!c.damaged) continue;
    EXPECT_EQ(*l.damaged, kDamaged);
    // Even a current load doesn't let a mark overwrite a damaged record; the file must stay byte
    // for byte until a forget removes it.
    EXPECT_EQ(save_baseline(store_, document_, l, std::string_view("new")).error(), kForgetDamagedFirst);
    EXPECT_EQ(read_bytes(file), c.bytes);
    ASSERT_TRUE(save_baseline(store_, document_, l, std::nullopt));
    EXPECT_FALSE(fs::exists(file));
  }
}

TEST_F(ReviewedStoreTest, SizeLimitsAcceptTheLimitAndRefuseOneMore) {
  const std::string at_limit(kMaxSourceBytes, 'a');
  ASSERT_TRUE(save_baseline(store_, document_, BaselineLoad{}, std::string_view(at_limit)));
  BaselineLoad stored = load(document_);
  ASSERT_TRUE(stored.baseline);
  const std::string over = at_limit + "a";
  EXPECT_EQ(save_baseline(store_, document_, stored, std::string_view(over)).error(), kSourceTooLarge);
  EXPECT_EQ(load(document_), stored);
  // A stored record whose source is over the limit is damaged.
  write_bytes(record_path(store_, document_), record_json(document_, over));
  EXPECT_TRUE(load(document_).damaged);

}

TEST_F(ReviewedStoreTest, RecordFilesAreReadUpToSixtyFourMiB) {
  // A record file is read up to 64 MiB; one byte more is refused unread.
  // (Sparse files: the size is what counts.)
  const std::string big = path("big.json");
  write_bytes(big, "");
  fs::resize_file(big, kMaxRecordBytes);
  auto read = read_record(big);
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)->size(), kMaxRecordBytes);
  fs::resize_file(big, kMaxRecordBytes + 1);
  EXPECT_EQ(read_record(big).error(), kRecordTooLarge);
  // A missing file is not an error: the outer result succeeds and the value inside it is empty.
  auto none = read_record(path("none.json"));
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST_F(ReviewedStoreTest, StoreHoldsThirtyTwoRecordsAndEvictsNothing) {
  fs::create_directories(store_);
  for (int i = 0; i < 31; ++i) write_bytes(store_ + "/" + std::to_string(i) + ".json", "{}");
  // Names decide what counts: the 31 "{}" files count although they hold no valid record, while
  // these two don't. If either did, the mark below would be refused as the 33rd.
  write_bytes(store_ + "/ignored.JSON", "{}");
  write_bytes(store_ + "/ignored.txt", std::string(100, 'x'));
  ASSERT_TRUE(save_baseline(store_, document_, BaselineLoad{}, std::string_view("one")));

  // With 32 records a new document is refused; replacing one is not.
  const std::string other = path("docs/other.md");
  EXPECT_EQ(save_baseline(store_, other, BaselineLoad{}, std::string_view("two")).error(), kStoreFull);
  EXPECT_FALSE(fs::exists(record_path(store_, other)));
  ASSERT_TRUE(save_baseline(store_, document_, load(document_), std::string_view("one again")));
  EXPECT_EQ(std::distance(fs::directory_iterator(store_), fs::directory_iterator()), 34);

  // Total size: the new record's length counts.
  EXPECT_EQ(store_usage(store_, record_path(store_, other), kMaxStoreBytes).error(), kStoreFull);
  fs::remove_all(store_);
  fs::create_directories(store_);
  EXPECT_TRUE(store_usage(store_, record_path(store_, other), kMaxStoreBytes));
  EXPECT_EQ(store_usage(store_, record_path(store_, other), kMaxStoreBytes + 1).error(), kStoreTooLarge);
}

TEST_F(ReviewedStoreTest, MovesCarryValidRecordsAndRefuseOccupiedDestinations) {
  // Nothing stored: a move succeeds and creates nothing.
  ASSERT_TRUE(move_baseline(store_, document_, path("docs/renamed.md")));
  EXPECT_FALSE(fs::exists(store_));

  const std::string a = path("docs/a.md"), b = path("docs/sub/b.md"), damaged = path("docs/damaged.md");
  for (const std::string& doc : {a, b, damaged}) write_bytes(doc, "x");
  ASSERT_TRUE(save_baseline(store_, a, BaselineLoad{}, std::string_view("A")));
  // The extra key shows that a move writes the record anew rather than just renaming its file: the
  // key is gone afterwards.
  write_bytes(record_path(store_, b), record_json(b, "B", 1, "\"note\":\"dropped\""));
  write_bytes(record_path(store_, damaged), record_json(damaged, "D", 3));

  // The folder moves on disk first, then its records follow.
  fs::rename(path("docs"), path("moved"));
  ASSERT_TRUE(move_baseline(store_, path("docs"), path("moved")));
  BaselineLoad moved_a = load(path("moved/a.md"));
  ASSERT_TRUE(moved_a.baseline);
  EXPECT_EQ(moved_a.baseline->source, "A");
  // The path inside the record must change along with the file name, since a record that names
  // another document loads as damaged.
  EXPECT_EQ(moved_a.baseline->path, path("moved/a.md"));
  BaselineLoad moved_b = load(path("moved/sub/b.md"));
  ASSERT_TRUE(moved_b.baseline);
  EXPECT_EQ(read_bytes(record_path(store_, path("moved/sub/b.md"))).find("dropped"), std::string::npos);
  EXPECT_EQ(load(a), BaselineLoad{});
  // The damaged record stays under its old name.
  EXPECT_TRUE(fs::exists(record_path(store_, damaged)));

  // A destination that still has a record of its own (its file went away
  // without a forget): nothing moves and both records stay.
  const std::string c = path("moved/c.md");
  write_bytes(c, "x");
  ASSERT_TRUE(save_baseline(store_, c, BaselineLoad{}, std::string_view("C")));
  fs::remove(c);
  // c.md was removed first, so the files themselves don't collide and only the record left behind
  // for c blocks the move.
  fs::rename(path("moved/a.md"), c);
  EXPECT_EQ(move_baseline(store_, path("moved/a.md"), c).error(), kDestinationHasBaseline);
  EXPECT_EQ(load(c).baseline->source, "C");
  EXPECT_EQ(load(path("moved/a.md")).baseline->source, "A");
}

}  // namespace
}  // namespace reviewed_version
