// The user dictionary file: where it lives, its text, reading it (and
// refusing what cannot be used) and writing it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/os/files.h"
#include "spellcheck/user_dictionary.h"

namespace spellcheck {
namespace {

// Replaces the whole file and keeps the bytes exact, so a test can plant malformed content and
// later compare it byte for byte.
void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets a fresh folder, and path names a file in it that does not exist yet. A test may
// therefore put a file, a folder or a pipe there without affecting the others.
class UserDictionary : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = platform::os::TempFolder::create("nuv-dictionary-");
    ASSERT_TRUE(made);
    folder = std::make_unique<platform::os::TempFolder>(std::move(*made));
    path = folder->path() + "/spelling_dictionary.json";
  }
  std::unique_ptr<platform::os::TempFolder> folder;
  std::string path;
};

TEST_F(UserDictionary, LivesInThePerUserFolder) {
  const char* old = std::getenv("APPDATA");
  // Taken before setenv, which may make the pointer invalid; old is later used only to tell an
  // unset variable from a set one.
  const std::string saved = old ? old : "";
  setenv("APPDATA", folder->path().c_str(), 1);
  // The path is worked out from the variable as it is at the time of the call. EXPECT rather than
  // ASSERT lets the test go on to restore the environment after a failure.
  EXPECT_EQ(user_dictionary_path(), folder->path() + "/NUV/spelling_dictionary.json");
  if (old) setenv("APPDATA", saved.c_str(), 1); else unsetenv("APPDATA");
}

TEST_F(UserDictionary, FileTextListsWordsInByteOrder) {
  EXPECT_EQ(serialize_user_dictionary({}), "[]");
  // Sorting is by UTF-8 bytes, so ёж, whose first byte is 0xD1, follows every ASCII word.
  // Non-ASCII letters are written as they are, not as escapes.
  EXPECT_EQ(serialize_user_dictionary({"zebra", "apple", "don't", "\xD1\x91\xD0\xB6"}),
            "[\n  \"apple\",\n  \"don't\",\n  \"zebra\",\n  \"\xD1\x91\xD0\xB6\"\n]");
}

TEST_F(UserDictionary, ReadsArraysOfStrings) {
  struct Case {
    const char* name;
    std::string text;
    UserWords words;
  };
  // In the first case five entries become two: Foo and foo are the same word, 'bar' loses its
  // quotes, and the empty string and 123 have no letters. Entries that normalise to nothing are
  // dropped without making the file unusable.
  const Case cases[] = {
      {"normalised, empty dropped, deduplicated", R"(["Foo", "foo", "", "'bar'", "123"])", {"bar", "foo"}},
      {"white space after the array", "[\"zebra\"] \r\n\t", {"zebra"}},
      {"empty array", "[]", {}},
      {"the written form", "[\n  \"apple\",\n  \"zebra\"\n]", {"apple", "zebra"}},
  };
  for (const Case& c : cases) {
    write_file(path, c.text);
    auto words = load_user_dictionary(path);
    ASSERT_TRUE(words) << c.name << ": " << words.error();
    EXPECT_EQ(*words, c.words) << c.name;
  }
  // No path and no file are both an empty dictionary.
  EXPECT_EQ(load_user_dictionary(std::nullopt), UserWords{});
  EXPECT_EQ(load_user_dictionary(folder->path() + "/missing.json"), UserWords{});
}

TEST_F(UserDictionary, RefusesFilesItCannotUse) {
  struct Case {
    const char* name;
    std::string text;
    std::string reason;  // part of the message
  };
  // One wrong element refuses the whole file, since loading the rest and saving later would lose
  // what was skipped. The byte-order mark is valid UTF-8 and is refused by the parser instead. The
  // last case is four bytes over the limit, the brackets and quotes around the letters.
  const Case cases[] = {
      {"an object", R"({"words": "a"})", "expected a sequence"},
      {"text after the array", R"(["a"] ["b"])", "line 1"},
      {"a number in the array", R"(["a", 1])", "expected a string"},
      {"a nested array", R"([["a"]])", "recursion limit exceeded"},
      {"invalid UTF-8", "[\"\xFF\"]", "not UTF-8"},
      {"a byte-order mark", "\xEF\xBB\xBF[]", "line 1"},
      {"empty file", "", "line 1"},
      {"too large", "[\"" + std::string(kMaxDictionaryBytes, 'a') + "\"]", "larger than 4 MiB"},
  };
  for (const Case& c : cases) {
    write_file(path, c.text);
    auto words = load_user_dictionary(path);
    ASSERT_FALSE(words) << c.name;
    EXPECT_TRUE(words.error().starts_with(kDictionaryUnreadable)) << c.name << ": " << words.error();
    EXPECT_NE(words.error().find(c.reason), std::string::npos) << c.name << ": " << words.error();
    // Refusing a file must leave it untouched, so the user can still repair it by hand.
    EXPECT_EQ(read_file(path), c.text) << c.name;
  }
}

TEST_F(UserDictionary, RefusesWhatIsNotARegularFile) {
  std::filesystem::create_directory(path);
  auto words = load_user_dictionary(path);
  ASSERT_FALSE(words);
  EXPECT_NE(words.error().find(kNotRegularFile), std::string::npos);
  // The same path is used again for the pipe, and mkfifo fails if something already exists there.
  std::filesystem::remove(path);
  // A pipe would block a reader until someone writes to it.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Has to return an error at once. The file type must be known before an ordinary blocking open,
  // which would hang this test.
  words = load_user_dictionary(path);
  ASSERT_FALSE(words);
  EXPECT_NE(words.error().find(kNotRegularFile), std::string::npos);
}

TEST_F(UserDictionary, SavesAndReadsBack) {
  const std::string nested = folder->path() + "/a/b/spelling_dictionary.json";
  // Neither a nor b exists yet, so saving has to create the missing folders as well as the file.
  ASSERT_TRUE(save_user_dictionary(nested, {"zebra", "apple"}));
  EXPECT_EQ(read_file(nested), "[\n  \"apple\",\n  \"zebra\"\n]");
  EXPECT_EQ(load_user_dictionary(nested), (UserWords{"apple", "zebra"}));
  // No temporary file is left beside it.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder->path() + "/a/b")) ++files;
  EXPECT_EQ(files, 1u);
}

TEST_F(UserDictionary, SaveFailuresLeaveTheFile) {
  // Both calls fail on the path alone: the first has none, and the second is a bare file name
  // without a folder to save into.
  EXPECT_EQ(save_user_dictionary(std::nullopt, {"a"}).error(), kNoDictionaryPath);
  EXPECT_EQ(save_user_dictionary("spelling_dictionary.json", {"word"}).error(), kNoParentFolder);
  // The parent is a file.
  write_file(folder->path() + "/plain", "x");
  // A folder cannot be created below a regular file. The test asks only for some message, not an
  // exact text, and then makes sure the file in the way has kept its content.
  auto blocked = save_user_dictionary(folder->path() + "/plain/spelling_dictionary.json", {"word"});
  ASSERT_FALSE(blocked);
  EXPECT_FALSE(blocked.error().empty());
  EXPECT_EQ(read_file(folder->path() + "/plain"), "x");
}

}  // namespace
}  // namespace spellcheck
