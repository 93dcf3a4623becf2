/*
 * Runs the recent list, the last opened path and the fresh-profile check against real files in a
 * temporary per-user folder. The fixture redirects that folder through the environment, so
 * functions that find their own path and tests that write raw file contents meet at the same
 * files. Documents have to exist on disk, because the readers drop paths that do not.
 */
#include "app_state/recent_files.h"

#include <chrono>
#include <filesystem>

#include "test_folder.h"

namespace fs = std::filesystem;

class RecentFiles : public AppDataFolder {
protected:
    // Returns the path in the spelling used to create the file; the tests compare it directly with
    // the canonical paths that come back.
    std::string make_doc(const std::string& name) {
        std::string p = root_ + "/docs/" + name;
        write(p, "# " + name);
        return p;
    }
    // Must name the same file as recent_files_path(), or the raw writes below would not reach the
    // code under test.
    std::string list_file() { return nuv_ + "/recent_files.json"; }
};

TEST_F(RecentFiles, RecordingMovesToTheFrontAndKeepsTen) {
    std::vector<std::string> docs;
    for (int i = 0; i < 11; ++i) docs.push_back(make_doc("d" + std::to_string(i) + ".md"));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(app_state::add_recent_file(docs[size_t(i)]));
    EXPECT_EQ(app_state::read_recent_files(list_file()), (std::vector<std::string>{docs[2], docs[1], docs[0]}));

    ASSERT_TRUE(app_state::add_recent_file(docs[0]));  // third moves to the front
    EXPECT_EQ(app_state::read_recent_files(list_file()), (std::vector<std::string>{docs[0], docs[2], docs[1]}));

    // Before this loop the order is d0, d2, d1. Eight more documents make eleven, so d1 falls off
    // the end, while d0 survives because it was moved forward.
    for (int i = 3; i < 11; ++i) ASSERT_TRUE(app_state::add_recent_file(docs[size_t(i)]));
    auto list = app_state::read_recent_files(list_file());
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list.front(), docs[10]);
    EXPECT_EQ(std::find(list.begin(), list.end(), docs[1]), list.end());  // oldest dropped

    // Folders and missing files change nothing.
    auto before = read(list_file());
    ASSERT_TRUE(app_state::add_recent_file(root_ + "/docs"));
    ASSERT_TRUE(app_state::add_recent_file(root_ + "/missing.md"));
    // Comparing the raw text shows that ignored paths leave even the formatting alone.
    EXPECT_EQ(read(list_file()), before);
}

TEST_F(RecentFiles, ListFileFormatAndMalformedLists) {
    auto a = make_doc("a.md"), b = make_doc("b.md");
    EXPECT_EQ(*app_state::recent_files_text({}), "[]");
    // The second path need not exist, since this function only formats; its backslash comes out
    // doubled, as JSON requires.
    EXPECT_EQ(*app_state::recent_files_text({a, "C:\\x"}), "[\n  \"" + a + "\",\n  \"C:\\\\x\"\n]");

    write(list_file(), "{\"a\": 1}");
    EXPECT_TRUE(app_state::read_recent_files(list_file()).empty());
    write(list_file(), "[\"" + a + "\", 3]");
    // The file a.md exists, so the empty result comes from the 3 spoiling the whole list.
    EXPECT_TRUE(app_state::read_recent_files(list_file()).empty());
    // Adding on top of a malformed list starts a new one that holds just the added document.
    ASSERT_TRUE(app_state::add_recent_file(b));
    EXPECT_EQ(app_state::read_recent_files(list_file()), std::vector<std::string>{b});

    // Missing entries disappear; spellings of one file collapse into one entry.
    write(list_file(), "[\"" + root_ + "/gone.md\", \"" + root_ + "/docs/../docs/a.md\", \"" + a + "\"]");
    // The gone file is dropped, and the spelling with ".." resolves to the same path as the plain
    // one, leaving a single entry.
    EXPECT_EQ(app_state::read_recent_files(list_file()), std::vector<std::string>{a});
}

// Killed saves leave hidden temporary files beside the document; the next
// start clears the folders of the recent documents, and only files named the
// way the writer names its temporary files.
TEST_F(RecentFiles, StartClearsTemporaryFilesOfKilledSavesBesideRecentDocuments) {
    const std::string a = make_doc("a.md");
    const std::string b = root_ + "/other/b.md";
    write(b, "# b");
    const std::string c = make_doc("c.md");  // same folder as a.md
    const std::string unlisted = root_ + "/unlisted";
    for (const std::string& d : {a, b, c}) ASSERT_TRUE(app_state::add_recent_file(d));
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // Each row pairs a file with the outcome expected for it, so near misses of the name pattern
    // are checked along with the matches.
    struct Leftover {
        std::string path;
        bool removed;
    };
    const Leftover leftovers[] = {
        {root_ + "/docs/.nuv-save-Ab12Cd", true},
        {root_ + "/other/.nuv-save-zz9ZZ9", true},
        {root_ + "/docs/.nuv-save-Ab12C", false},     // not the writer's pattern
        {root_ + "/docs/.nuv-save-Ab12Cd.md", false},
        {root_ + "/docs/nuv-save-Ab12Cd", false},
        {unlisted + "/.nuv-save-Ab12Cd", false},      // no recent document there
    };
    for (const Leftover& l : leftovers) {
        write(l.path, std::string(1000, 'x'));
        // The time is set after the write, because writing would bring it back to the present.
        fs::last_write_time(l.path, old);
    }
    // One file from docs and one from other; the matching name in the unlisted folder stays, as no
    // recent document leads there.
    EXPECT_EQ(app_state::remove_stale_save_files_beside_recent(list_file()), 2u);
    for (const Leftover& l : leftovers) EXPECT_EQ(fs::exists(l.path), !l.removed) << l.path;
    for (const std::string& d : {a, b, c}) EXPECT_TRUE(fs::exists(d)) << d;
}

TEST_F(RecentFiles, LastOpenedPath) {
    EXPECT_FALSE(app_state::read_last_opened_path());
    auto a = make_doc("a.md");
    app_state::write_last_opened_path(a);
    EXPECT_EQ(app_state::read_last_opened_path(), a);
    write(nuv_ + "/last_opened_path.txt", a + "\n");
    EXPECT_EQ(app_state::read_last_opened_path(), a);
    // White space alone trims to nothing and counts as no path.
    write(nuv_ + "/last_opened_path.txt", "  \n ");
    EXPECT_FALSE(app_state::read_last_opened_path());
    fs::remove(a);
    // The same text was accepted above; now it fails because the file it names has been removed.
    write(nuv_ + "/last_opened_path.txt", a);
    EXPECT_FALSE(app_state::read_last_opened_path());
}

TEST_F(RecentFiles, FreshProfile) {
    EXPECT_TRUE(app_state::is_fresh_profile());
    // Even an empty settings file ends the fresh state, as its content is not examined.
    write(nuv_ + "/settings.conf", "");
    EXPECT_FALSE(app_state::is_fresh_profile());
}
