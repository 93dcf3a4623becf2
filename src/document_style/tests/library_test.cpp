/*
 * Runs the user style library against a real folder: saving, loading, deleting, and the index that
 * ties documents to styles. The library in memory and the YAML files below `styles` have to agree,
 * so the tests look at both after a call, above all after a refused one. Ids are derived from
 * names and also serve as file names when saving, which is why uniqueness is checked against
 * memory and disk. Deleting goes through file, entry and index, and can still fail at the last of
 * these.
 */
#include "document_style/library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace document_style {
namespace {

namespace fs = std::filesystem;

// Gives each test its own data folder. `styles` is not created up front, since its absence is a
// case of its own.
class StyleLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs and other tests apart. A folder left
    // behind under the same name is cleared first.
    root_ = fs::temp_directory_path() /
            ("nuv-styles-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ec;
    // Gives the owner full rights again, so that the cleanup can enter the folder. The error code
    // overload is used because some tests end without a `styles` folder, which must not throw
    // here.
    fs::permissions(styles(), fs::perms::owner_all, ec);
    fs::remove_all(root_);
  }
  // Optional because that is what the library functions take: no value stands for an unavailable
  // data path.
  std::optional<std::string> data() const { return root_.string(); }
  fs::path styles() const { return root_ / "styles"; }
  // Puts a file on disk behind the library's back, as another process would.
  void write(const std::string& name, const std::string& text) {
    fs::create_directories(styles());
    std::ofstream(styles() / name) << text;
  }
  // `extra` goes in at the top level between name and style, so it must consist of whole lines.
  // The name is inserted unquoted; a caller that needs a blank one passes its own quotes.
  static std::string entry(std::string_view id, std::string_view name, std::string_view extra = "") {
    return "schema: nuv.user_document_style\nversion: 1\nid: " + std::string(id) + "\nname: " + std::string(name) +
           "\n" + std::string(extra) + "style:\n  font_family: System\n  base_font_size: 14\n";
  }
  std::vector<std::string> names(const UserStyleLibrary& lib) {
    std::vector<std::string> out;
    for (const auto& e : lib.entries()) out.push_back(e.id + ":" + e.name);
    return out;
  }
  fs::path root_;
};

TEST_F(StyleLibrary, IdsFromNames) {
  UserStyleLibrary lib;
  // These take the ids `report` and `report-2`, so the "Report" row below must get `report-3`.
  ASSERT_TRUE(save_user_style(lib, "report", {}, data()));
  ASSERT_TRUE(save_user_style(lib, "Report ", {}, data()));
  // Runs of other characters become one hyphen, with none at either end. Letters outside ASCII are
  // dropped, not transliterated. A name that leaves nothing, or that gives the reserved `default`,
  // falls back to `custom-style`. Asking for an id does not claim it: several rows get the same
  // one.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"  Quarterly Report 2024!  ", "quarterly-report-2024"},
      {"Default", "custom-style"},
      {"---", "custom-style"},
      {"\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82", "custom-style"},
      {"Report", "report-3"},
      {"\xC3\x89t\xC3\xA9 A", "t-a"},
      {"a  b__c", "a-b-c"},
  };
  for (auto [name, id] : cases) EXPECT_EQ(user_style_id_for_name(name, lib), id) << name;
}

TEST_F(StyleLibrary, SaveSortsAndRefuses) {
  UserStyleLibrary lib;
  auto beta = save_user_style(lib, "beta", {}, data());
  ASSERT_TRUE(beta) << beta.error().message;
  ASSERT_TRUE(save_user_style(lib, "  Alpha ", {}, data()));
  // Entries are kept in order of name, not of saving, and the name is stored trimmed.
  EXPECT_EQ(names(lib), (std::vector<std::string>{"alpha:Alpha", "beta:beta"}));
  ASSERT_TRUE(save_user_style(lib, "Default", {}, data()));
  ASSERT_TRUE(save_user_style(lib, "Default", {}, data()));
  EXPECT_NE(lib.find_by_id("custom-style-2"), nullptr);
  // Ids are matched exactly; the entry exists as `alpha`.
  EXPECT_EQ(lib.find_by_id("Alpha"), nullptr);
  EXPECT_TRUE(fs::exists(styles() / "beta.yaml"));

  DocumentStyle bad;
  bad.base_font_size = 200;
  // The length limit applies to the id: 81 letters are refused, and 80 are accepted further down.
  struct Refusal { std::string name; DocumentStyle style; std::optional<std::string> folder; std::string message; };
  const Refusal refusals[] = {
      {"   ", {}, data(), "user style name must not be empty"},
      {std::string(81, 'a'), {}, data(), "user style id is invalid or reserved"},
      {"big", bad, data(), "base_font_size must be between 6 and 96"},
      {"x", {}, std::nullopt, "app data path is unavailable"},
  };
  for (const Refusal& r : refusals) {
    // A copy, not a reference, so it still holds the old entries if a refused save were to change
    // the library.
    const auto before = lib.entries();
    auto saved = save_user_style(lib, r.name, r.style, r.folder);
    ASSERT_FALSE(saved) << r.name;
    EXPECT_EQ(saved.error().message, r.message);
    EXPECT_EQ(lib.entries(), before);
  }
  // The next free fallback id; a blank name that got past the check would have ended up here.
  EXPECT_FALSE(fs::exists(styles() / "custom-style-3.yaml"));
  EXPECT_TRUE(save_user_style(lib, std::string(80, 'a'), {}, data()));

  // A file for the id already on disk (written by another window) is never replaced.
  write("gamma.yaml", entry("gamma", "Gamma"));
  // The library in memory does not know `gamma`, so the taken id can be noticed on disk alone.
  auto gamma = save_user_style(lib, "Gamma", {}, data());
  ASSERT_TRUE(gamma);
  EXPECT_EQ(gamma->id, "gamma-2");

  auto reloaded = load_user_styles(data());
  ASSERT_TRUE(reloaded) << reloaded.error().message;
  // The one extra entry is the `gamma` file, which the load picks up and the library in memory
  // lacks.
  EXPECT_EQ(reloaded->entries().size(), lib.entries().size() + 1);
}

TEST_F(StyleLibrary, WriteFailureLeavesLibraryUnchanged) {
  // The styles folder cannot be made: a file stands in its place.
  std::ofstream(styles()) << "x";
  UserStyleLibrary lib;
  auto saved = save_user_style(lib, "x", {}, data());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, StyleError::Kind::FileSystem);
  // The entry may be added just once the file is written; otherwise the list would show a style
  // that is gone after the next load.
  EXPECT_TRUE(lib.empty());
}

TEST_F(StyleLibrary, LoadTable) {
  struct Case { const char* what; std::vector<std::pair<std::string, std::string>> files; std::string outcome; };
  const std::string bad_style = "schema: nuv.user_document_style\nversion: 1\nid: big\nname: Big\nstyle:\n"
                                "  font_family: System\n  base_font_size: 200\n";
  // Loading is all or nothing: in the "bad id" row a valid `a.yaml` does not save the load. The
  // extension is matched with its case. Names that differ in case alone count as equal when
  // sorting; a plain byte comparison would put "Report" before "report".
  const Case cases[] = {
      {"no folder", {}, ""},
      {"only .yaml files, sorted by name",
       {{"b.yaml", entry("b", "beta")}, {"a.yaml", entry("a", "Alpha")}, {"notes.txt", "x"}, {"c.YAML", "x"},
        {"c.yml", "x"}},
       "a:Alpha,b:beta,"},
      {"equal lower-cased names keep file order",
       {{"a.yaml", entry("a", "report")}, {"b.yaml", entry("b", "Report")}}, "a:report,b:Report,"},
      {"file name is not the id", {{"x.yaml", entry("y", "Y")}}, "y:Y,"},
      {"extra key", {{"a.yaml", entry("a", "A", "colour: red\n")}}, "a:A,"},
      {"duplicate id", {{"a.yaml", entry("s", "A")}, {"b.yaml", entry("s", "B")}}, "duplicate user style id: s"},
      {"bad id", {{"a.yaml", entry("a", "A")}, {"b.yaml", entry("My-Style", "B")}},
       "user style id is invalid or reserved"},
      {"reserved id", {{"a.yaml", entry("default", "A")}}, "user style id is invalid or reserved"},
      {"version 2", {{"a.yaml", "schema: nuv.user_document_style\nversion: 2\nid: a\nname: A\nstyle:\n"
                                "  font_family: System\n  base_font_size: 14\n"}},
       "unsupported user style schema or version"},
      {"blank name", {{"a.yaml", entry("a", "' '")}}, "user style name must not be empty"},
      {"invalid style", {{"a.yaml", bad_style}}, "base_font_size must be between 6 and 96"},
      {"missing schema", {{"a.yaml", "version: 1\nid: a\nname: A\nstyle: {font_family: S, base_font_size: 14}\n"}},
       "@a.yaml: missing field `schema` at line 1 column 1"},
      {"not UTF-8", {{"a.yaml", "\xFF"}}, "stream did not contain valid UTF-8"},
      {"a folder named .yaml", {{"a.yaml", entry("a", "A")}, {"b.yaml/", ""}}, "Is a directory"},
  };
  for (const Case& c : cases) {
    // Starts every row from an absent folder, which is also the whole setup of the first one.
    fs::remove_all(styles());
    for (const auto& [name, text] : c.files) {
      // A trailing slash in the table asks for a folder instead of a file.
      if (name.ends_with('/')) {
        fs::create_directories(styles() / name);
      } else {
        write(name, text);
      }
    }
    auto lib = load_user_styles(data());
    std::string outcome;
    if (lib) {
      for (const auto& e : lib->entries()) outcome += e.id + ":" + e.name + ",";
    } else {
      outcome = lib.error().message;
      // Appending an empty component yields the path with a trailing separator, so what is left
      // after the cut begins with the file name. The "@" keeps visible that the message did carry
      // the path.
      const std::string prefix = (styles() / "").string();
      if (outcome.starts_with(prefix)) outcome = "@" + outcome.substr(prefix.size());
    }
    EXPECT_EQ(outcome, c.outcome) << c.what;
  }
  EXPECT_FALSE(fs::exists(root_ / "nothing" / "styles"));
  // Loading from a folder that does not exist gives an empty library and creates nothing. Without
  // a data path it is empty too, whereas saving reports an error.
  EXPECT_TRUE(load_user_styles((root_ / "nothing").string()).value().empty());
  EXPECT_FALSE(fs::exists(root_ / "nothing"));
  EXPECT_TRUE(load_user_styles(std::nullopt).value().empty());
  // A styles "folder" that is a file cannot be listed.
  fs::remove_all(styles());
  std::ofstream(styles()) << "x";
  EXPECT_FALSE(load_user_styles(data()));
}

TEST_F(StyleLibrary, DeleteAndTheIndex) {
  UserStyleLibrary lib;
  ASSERT_TRUE(save_user_style(lib, "One", {}, data()));
  ASSERT_TRUE(save_user_style(lib, "Two", {}, data()));
  // Two documents share the style `one`, so deleting it has to drop both associations and keep the
  // third.
  ASSERT_TRUE(save_style_index({{"/d/a.md", "one"}, {"/d/b.md", "two"}, {"/d/c.md", "one"}}, data()));

  EXPECT_EQ(delete_user_style(lib, "default", data()).error().message, "the Default style cannot be deleted");
  EXPECT_EQ(delete_user_style(lib, "one", std::nullopt).error().message, "app data path is unavailable");
  // Neither refusal above may have removed anything.
  EXPECT_EQ(lib.entries().size(), 2u);

  fs::remove(styles() / "one.yaml");  // removed by hand: the entry and associations still go
  ASSERT_TRUE(delete_user_style(lib, "one", data()));
  EXPECT_EQ(names(lib), std::vector<std::string>{"two:Two"});
  EXPECT_EQ(load_style_index(data()).value(), (StyleIndex{{"/d/b.md", "two"}}));

  // Valid JSON of the wrong shape, so that the index cannot be read when the style is deleted.
  std::ofstream(root_ / "document-styles.json") << "[1]";
  // The index comes last: the call reports an error although the file and the entry are already
  // gone. A caller must not take the error to mean that nothing was deleted.
  auto refused = delete_user_style(lib, "two", data());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "invalid document style index: invalid type: sequence, expected a map at line 1 column 1");
  EXPECT_FALSE(fs::exists(styles() / "two.yaml"));
  EXPECT_TRUE(lib.empty());
  std::ifstream in(root_ / "document-styles.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[1]");  // never written over
}

}  // namespace
}  // namespace document_style
