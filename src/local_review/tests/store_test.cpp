/*
 * Runs the store operations against real files in a temporary folder and checks both the returned
 * values and the bytes on disk. The fixture supplies a store path and a document path below one
 * canonical root, and the store file does not exist until a test writes it. Saves follow the load,
 * compare and write cycle: each passes the list it believes is stored. Refusal tests keep the
 * bytes from before the call and compare them afterwards, since a refused operation must not
 * change the file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <atomic>
#include <functional>
#include <thread>

#include "local_review/local_review.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"

namespace local_review {
namespace {

namespace os = platform::os;

// A failed read gives a marker text instead of an empty string, so it cannot be confused with an
// empty file.
std::string read_bytes(const std::string& path) {
  auto bytes = os::read_file(path);
  return bytes ? *bytes : std::string("<missing>");
}

// Creates one folder level and ignores the result, because the folder already exists when a test
// writes more than once. The ASSERT ends just this helper, not the calling test.
void write_bytes(const std::string& path, std::string_view bytes) {
  ::mkdir(os::parent_path(path, os::PathFlavor::Posix)->c_str(), 0700);
  ASSERT_TRUE(os::atomic_replace(path, bytes));
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Builds a remark that keeps all limits, so a test fails only for what it changes. Equal arguments
// give equal remarks, which lets tests compare a loaded list with a rebuilt one. The context_id is
// filler; the store does not check it against a block.
Remark remark(std::string id, std::string body = "Fix.") {
  return Remark{.id = std::move(id),
                .author = "Reviewer",
                .body = std::move(body),
                .anchors = {RemarkAnchor{.headings = {{1, "intro"}},
                                         .heading_label = "Intro",
                                         .context_id = std::string(64, 'a'),
                                         .quote = "passage"}}};
}

// Each test gets its own folder and store, so no test sees remarks left by another.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto folder = os::TempFolder::create("nuv-local-review-");
    ASSERT_TRUE(folder);
    temp_ = std::make_unique<os::TempFolder>(std::move(*folder));
    // normalize_path resolves links. Without the canonical root, paths put together from root_
    // could differ from stored ones wherever the temporary folder lies behind a link.
    root_ = *os::canonical_path(temp_->path());
    // The NUV folder is not created here, so the first save has to do it.
    store_ = root_ + "/NUV/" + std::string(kStoreFileName);
    // Neither the document nor its docs folder exists on disk; the store works with the path
    // alone.
    document_ = root_ + "/docs/notes.md";
  }
  std::string path(std::string_view name) const { return root_ + "/" + std::string(name); }

  std::unique_ptr<os::TempFolder> temp_;
  std::string root_;
  std::string store_;
  std::string document_;
};

// Loading must leave no trace, so the folder is checked between the load and the first save. The
// empty second list in that save states that nothing is stored yet.
TEST_F(StoreTest, ReadingWithoutAStoreCreatesNothingAndTheFirstSaveCreatesTheFolder) {
  auto loaded = load_remarks(store_, document_);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->empty());
  EXPECT_FALSE(exists(root_ + "/NUV"));

  std::vector<Remark> remarks = {remark("r1")};
  ASSERT_TRUE(save_remarks(store_, document_, {}, remarks));
  auto again = load_remarks(store_, document_);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, remarks);
}

TEST_F(StoreTest, TheFileIsCompactAndRewritesToTheSameBytes) {
  std::vector<Remark> remarks = {remark("r1", "Say\"why\"\nhere"), remark("r2")};
  ASSERT_TRUE(save_remarks(store_, document_, {}, remarks));
  std::string bytes = read_bytes(store_);
  const std::string key = document_key(document_);
  // Fixes the order of the keys, the heading pair [1,"intro"] and the escaping of quotes and
  // newlines in a body.
  EXPECT_TRUE(bytes.starts_with("{\"schema\":1,\"files\":{\"" + key + "\":{\"path\":\"" + normalize_path(document_) +
                                "\",\"remarks\":[{\"id\":\"r1\",\"author\":\"Reviewer\",\"body\":\"Say\\\"why\\\"\\nhere\","
                                "\"anchors\":[{\"headings\":[[1,\"intro\"]],\"heading_label\":\"Intro\","))
      << bytes;
  // The newline in the first body appears as a backslash and an n, so no raw newline is left. The
  // sample texts hold no spaces, so a space found here would come from the layout.
  EXPECT_EQ(bytes.find_first_of(" \n"), std::string::npos) << bytes;
  auto store = load_store(store_);
  ASSERT_TRUE(store);
  // A load followed by a save of the same store must give the same bytes, which fails if reader
  // and writer disagree on a field.
  ASSERT_TRUE(save_store(store_, *store));
  EXPECT_EQ(read_bytes(store_), bytes);
}

TEST_F(StoreTest, AnEmptyListRemovesTheEntryAndStillWritesTheFile) {
  // There is no entry to remove, yet the call succeeds and writes an empty store.
  ASSERT_TRUE(save_remarks(store_, document_, {}, {}));
  EXPECT_EQ(read_bytes(store_), "{\"schema\":1,\"files\":{}}");

  std::vector<Remark> remarks = {remark("r1")};
  ASSERT_TRUE(save_remarks(store_, document_, {}, remarks));
  // The saved list is passed as the expected state; an empty one would be refused as a change.
  ASSERT_TRUE(save_remarks(store_, document_, remarks, {}));
  EXPECT_EQ(read_bytes(store_), "{\"schema\":1,\"files\":{}}");
}

TEST_F(StoreTest, ASaveOverAnotherWindowsChangeIsRefused) {
  std::vector<Remark> first = {remark("r1")};
  ASSERT_TRUE(save_remarks(store_, document_, {}, first));
  // Two windows loaded `first`; the first adds a remark, the second then tries.
  std::vector<Remark> from_one = {remark("r1"), remark("r2")};
  std::vector<Remark> from_two = {remark("r1"), remark("r3")};
  ASSERT_TRUE(save_remarks(store_, document_, first, from_one));
  std::string bytes = read_bytes(store_);
  // `first` is [r1], but the store now holds [r1, r2], so the comparison fails and r2 survives.
  auto refused = save_remarks(store_, document_, first, from_two);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kFeedbackChanged);
  EXPECT_EQ(read_bytes(store_), bytes);
}

TEST_F(StoreTest, AtMost512RemarksPerDocument) {
  std::vector<Remark> remarks;
  // Ids have to differ, since a repeated id would make the next load refuse the store.
  for (int i = 0; i < 512; ++i) remarks.push_back(remark("r" + std::to_string(i)));
  ASSERT_TRUE(save_remarks(store_, document_, {}, remarks));
  std::string bytes = read_bytes(store_);
  std::vector<Remark> more = remarks;
  more.push_back(remark("r512"));
  // The expected list matches the store, so the count of 513 is the only reason left to refuse.
  auto refused = save_remarks(store_, document_, remarks, more);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kTooManyRemarks);
  EXPECT_EQ(read_bytes(store_), bytes);
}

// A damaged store is refused by every operation and left exactly as it is.
TEST_F(StoreTest, ADamagedStoreIsRefusedAndNeverOverwritten) {
  // Not the key of document_. The damage sits in another document's entry, and the operations on
  // document_ must still be refused.
  const std::string key = std::string(64, 'b');
  auto file_with = [&](const std::string& remarks) {
    return "{\"schema\":1,\"files\":{\"" + key + "\":{\"path\":\"/x.md\",\"remarks\":[" + remarks + "]}}}";
  };
  auto remark_json = [](std::string id, std::string author, std::string body, std::string anchors) {
    return "{\"id\":\"" + id + "\",\"author\":\"" + author + "\",\"body\":\"" + body + "\",\"anchors\":[" + anchors +
           "]}";
  };
  // `headings` sets how many pairs the list gets: 6 would be within the limit, 7 is not.
  auto anchor_json = [](std::string quote, int headings) {
    std::string list;
    for (int i = 0; i < headings; ++i) list += std::string(i ? "," : "") + "[1,\"h\"]";
    return "{\"headings\":[" + list + "],\"heading_label\":\"\",\"context_id\":\"c\",\"quote\":\"" + quote + "\"}";
  };
  const std::string anchor = anchor_json("q", 0);
  // Numbered ids keep the entries distinct, so a long list breaks the count limit and not the rule
  // on repeated ids.
  auto many = [&](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += std::string(i ? "," : "") + remark_json("id" + std::to_string(i), "a", "b", anchor);
    return out;
  };
  auto anchors = [&](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += std::string(i ? "," : "") + anchor;
    return out;
  };
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;  // a prefix of the refusal
  };
  // The rows fall into three groups by the step that refuses them. Schema 2 is read and then fails
  // the version check. Broken JSON, a repeated or missing field, schema 256 and a one-element
  // heading fail while reading. The remaining rows are well formed and break one limit each, by
  // one where the limit is a number.
  const Case cases[] = {
      {"schema 2", "{\"schema\":2,\"files\":{}}", std::string(kUnsupportedVersion)},
      {"not JSON", "{\"schema\":1,", std::string(kStoreUnreadable)},
      {"trailing text", "{\"schema\":1,\"files\":{}} x", std::string(kStoreUnreadable)},
      {"schema twice", "{\"schema\":1,\"schema\":1,\"files\":{}}", std::string(kStoreUnreadable)},
      {"files missing", "{\"schema\":1}", std::string(kStoreUnreadable)},
      {"schema out of range", "{\"schema\":256,\"files\":{}}", std::string(kStoreUnreadable)},
      {"heading not a pair",
       file_with(remark_json("a", "a", "b", "{\"headings\":[[1]],\"heading_label\":\"\",\"context_id\":\"\",\"quote\":\"q\"}")),
       std::string(kStoreUnreadable)},
      {"513 remarks", file_with(many(513)), std::string(kInvalidData)},
      {"empty id", file_with(remark_json("", "a", "b", anchor)), std::string(kInvalidData)},
      {"id of 129 bytes", file_with(remark_json(std::string(129, 'i'), "a", "b", anchor)), std::string(kInvalidData)},
      {"repeated id", file_with(remark_json("x", "a", "b", anchor) + "," + remark_json("x", "a", "b", anchor)),
       std::string(kInvalidData)},
      {"author of 257 bytes", file_with(remark_json("i", std::string(257, 'a'), "b", anchor)),
       std::string(kInvalidData)},
      {"body of 65537 bytes", file_with(remark_json("i", "a", std::string(65537, 'b'), anchor)),
       std::string(kInvalidData)},
      {"no anchors", file_with(remark_json("i", "a", "b", "")), std::string(kInvalidData)},
      {"33 anchors", file_with(remark_json("i", "a", "b", anchors(33))), std::string(kInvalidData)},
      {"empty quote", file_with(remark_json("i", "a", "b", anchor_json("", 0))), std::string(kInvalidData)},
      {"7 headings", file_with(remark_json("i", "a", "b", anchor_json("q", 7))), std::string(kInvalidData)},
  };
  for (const Case& c : cases) {
    write_bytes(store_, c.bytes);
    auto loaded = load_remarks(store_, document_);
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_TRUE(loaded.error().starts_with(c.error)) << c.name << ": " << loaded.error();
    // The load error has to come back before the expected list is compared; otherwise this would
    // report changed feedback instead.
    auto saved = save_remarks(store_, document_, {}, std::vector<Remark>{remark("r1")});
    ASSERT_FALSE(saved) << c.name;
    EXPECT_EQ(saved.error(), loaded.error()) << c.name;
    auto moved = move_feedback(store_, document_, path("other.md"));
    ASSERT_FALSE(moved) << c.name;
    // Checked after all three operations, so a write by any one of them would show.
    EXPECT_EQ(read_bytes(store_), c.bytes) << c.name;
  }
}

// Input that load accepts although the writer or new_remark would not produce it.
TEST_F(StoreTest, AcceptedOddities) {
  const std::string anchor = "{\"headings\":[],\"heading_label\":\"\",\"context_id\":\"c\",\"quote\":\"q\"}";
  const std::string remark_json = "{\"id\":\"same\",\"author\":\"\",\"body\":\"\",\"anchors\":[" + anchor + "]}";
  // An empty remark list, the same id under two documents, an unknown key
  // (dropped at the next write) and white space between tokens.
  write_bytes(store_, "{ \"schema\" : 1, \"extra\": true, \"files\": {\n \"" + std::string(64, 'b') +
                          "\": {\"path\":\"/b.md\",\"remarks\":[]}, \"" + std::string(64, 'c') +
                          "\": {\"path\":\"/c.md\",\"remarks\":[" + remark_json + "]}, \"" + std::string(64, 'd') +
                          "\": {\"path\":\"/d.md\",\"remarks\":[" + remark_json + "]}}}\n");
  auto store = load_store(store_);
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ(store->files.size(), 3u);
  // Saving for a document without an entry still rewrites the whole store from what was loaded,
  // which is how the unknown key disappears.
  ASSERT_TRUE(save_remarks(store_, document_, {}, {}));
  EXPECT_EQ(read_bytes(store_).find("extra"), std::string::npos);
}

TEST_F(StoreTest, SizeLimitOfSixteenMebibytes) {
  std::string exact = "{\"schema\":1,\"files\":{}}";
  // White space after the closing brace is valid JSON, so the file reaches exactly the limit
  // without changing its content.
  exact.append(kMaxStoreBytes - exact.size(), ' ');
  write_bytes(store_, exact);
  EXPECT_TRUE(load_remarks(store_, document_));

  write_bytes(store_, exact + " ");
  auto loaded = load_remarks(store_, document_);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), kStoreTooLarge);
  // The save fails in its load step, so the file that is too large stays in place.
  auto saved = save_remarks(store_, document_, {}, std::vector<Remark>{remark("r1")});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), kStoreTooLarge);
  // Uses the reader without a cap, because load_store would refuse this file.
  EXPECT_EQ(os::read_file(store_)->size(), kMaxStoreBytes + 1);

  // A store that would grow past the limit is not written.
  Store big;
  big.files["k"] = FileRemarks{"/big.md", {remark("r", std::string(kMaxBodyBytes, 'x'))}};
  // Makes 261 entries with the first one. Their bodies alone take 261 * 65536 = 17104896 bytes,
  // more than the 16777216 bytes of 16 MiB.
  for (int i = 0; i < 260; ++i) big.files["k" + std::to_string(i)] = big.files["k"];
  auto full = save_store(path("full.json"), big);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), kStoreFull);
  // The size is checked before anything is written, so not even an empty file appears.
  EXPECT_FALSE(exists(path("full.json")));
}

TEST_F(StoreTest, WriteFailuresKeepTheStore) {
  ASSERT_TRUE(save_remarks(store_, document_, {}, std::vector<Remark>{remark("r1")}));
  std::string bytes = read_bytes(store_);
  ASSERT_EQ(::chmod(store_.c_str(), 0444), 0);
  // The expected list matches, so the call gets as far as the write, and the message of the failed
  // write is passed on unchanged.
  auto refused = save_remarks(store_, document_, std::vector<Remark>{remark("r1")}, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), store_ + " is read-only");
  EXPECT_EQ(read_bytes(store_), bytes);

  Store bad;
  // The byte 0xff never occurs in valid UTF-8, so serialize_store refuses the path before the disk
  // is touched.
  bad.files["k"] = FileRemarks{"/bad\xff.md", {remark("r")}};
  auto invalid = save_store(path("bad.json"), bad);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), "path contains invalid UTF-8 characters");
}

// The steps build on one another: each move starts from the store the previous one left. Only
// entries move here; no such documents or folders exist on disk.
TEST_F(StoreTest, MovingFeedbackWithADocumentOrAFolder) {
  // No entry: success, and nothing is written.
  ASSERT_TRUE(move_feedback(store_, document_, path("docs/renamed.md")));
  EXPECT_FALSE(exists(store_));

  const std::string other = path("docs/sub/other.md");
  std::vector<Remark> mine = {remark("r1")};
  std::vector<Remark> theirs = {remark("r2")};
  ASSERT_TRUE(save_remarks(store_, document_, {}, mine));
  ASSERT_TRUE(save_remarks(store_, other, {}, theirs));

  // Onto a path that already has feedback: nothing moves.
  std::string bytes = read_bytes(store_);
  // Both paths have an entry at this point, so the move would overwrite one list with the other.
  auto refused = move_feedback(store_, document_, other);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kDestinationHasFeedback);
  EXPECT_EQ(read_bytes(store_), bytes);

  ASSERT_TRUE(move_feedback(store_, document_, path("docs/renamed.md")));
  EXPECT_EQ(*load_remarks(store_, path("docs/renamed.md")), mine);
  EXPECT_TRUE(load_remarks(store_, document_)->empty());
  auto store = load_store(store_);
  // The entry's own path has to follow the key, because the folder move below finds entries by
  // that path.
  EXPECT_EQ(store->files.at(document_key(path("docs/renamed.md"))).path, normalize_path(path("docs/renamed.md")));

  // A moved folder takes every entry below it along.
  ASSERT_TRUE(move_feedback(store_, path("docs"), path("archive")));
  EXPECT_EQ(*load_remarks(store_, path("archive/renamed.md")), mine);
  EXPECT_EQ(*load_remarks(store_, path("archive/sub/other.md")), theirs);
  // Still two entries: the old keys are gone, not just copied to new ones.
  EXPECT_EQ(load_store(store_)->files.size(), 2u);
}

TEST_F(StoreTest, ConcurrentSavesOfOneListLetExactlyOneWin) {
  // The store file exists before the threads start, and it holds no entry for the document, so
  // each thread's empty expected list is correct at first.
  ASSERT_TRUE(save_remarks(store_, document_, {}, {}));
  std::atomic<int> wins = 0;
  std::vector<std::thread> threads;
  // `t` is captured by value because the loop goes on changing it while the threads run.
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      std::vector<Remark> mine = {remark("from" + std::to_string(t))};
      // The thread that gets the lock first finds no entry and saves. The other five then find one
      // remark where they expected none and are refused.
      if (save_remarks(store_, document_, {}, mine)) ++wins;
    });
  // All threads are joined before the counter and the store are read, so no save is still under
  // way.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wins.load(), 1);
  EXPECT_EQ(load_remarks(store_, document_)->size(), 1u);
}

TEST_F(StoreTest, PathsNormalizeToTheNearestExistingFolder) {
  ASSERT_EQ(::mkdir(path("real").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(path("real").c_str(), path("link").c_str()), 0);
  // Neither file.md nor new exists, so normalize_path climbs to link, resolves it to real and
  // appends new and file.md again.
  EXPECT_EQ(normalize_path(path("link/new/file.md")), path("real/new/file.md"));
  EXPECT_EQ(document_key(path("link/new/file.md")), document_key(path("real/new/file.md")));
  EXPECT_EQ(document_key(path("link/x.md")).size(), 64u);
  // The nearest existing folder here is the root, so the path comes back unchanged.
  EXPECT_EQ(normalize_path("/no-such-root-nuv/a.md"), "/no-such-root-nuv/a.md");
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  std::string relative = normalize_path("no-such-nuv-file.md");
  // A bare name has no folder in front of it, so it is completed from the working directory, which
  // is made canonical for the comparison.
  EXPECT_EQ(relative, std::string(*os::canonical_path(cwd)) + "/no-such-nuv-file.md");
}

TEST(StorePath, LivesInThePerUserFolder) {
  const char* before = std::getenv("APPDATA");
  // Copied before setenv, because the pointer from getenv may stop being valid once the
  // environment changes. Afterwards `before` serves only to tell whether the variable was set.
  std::string saved = before ? before : "";
  ::setenv("APPDATA", "/tmp/appdata-nuv", 1);
  auto path = store_path();
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, "/tmp/appdata-nuv/NUV/local-feedback-v1.json");
  // A variable that was not set is removed again rather than left empty, so later tests in this
  // process see the same environment.
  if (before)
    ::setenv("APPDATA", saved.c_str(), 1);
  else
    ::unsetenv("APPDATA");
}

}  // namespace
}  // namespace local_review
