/*
 * Checks the path rules behind moving documents: which names count as Markdown, how a path follows
 * a moved prefix, how dots are folded and how relative links are rewritten. Nearly all of it is
 * plain string work, with a map standing in for the disk, so both Windows and Posix paths can be
 * tested on one system. The fixture at the end builds a real temporary tree, because symbolic
 * links must exist on disk to be refused. Each table streams its input into the failure message,
 * which tells a failing row from its neighbours.
 */
#include "file_panel/path_rules.h"

#include "platform/os/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace document_moves {
namespace {

constexpr auto W = PathFlavor::Windows;
constexpr auto P = PathFlavor::Posix;

// Folders that "exist", and the canonical form the system would give them.
Canonicalizer fake_disk(std::map<std::string, std::string> existing) {
    // The closure owns the map, so the function stays usable after this call returns. Lookup is by
    // exact string: a path in another spelling counts as missing, so a test passes only if the
    // code asks for the same spelling as the key.
    return [existing = std::move(existing)](const std::string& path) -> std::optional<std::string> {
        auto it = existing.find(path);
        if (it == existing.end()) return std::nullopt;
        return it->second;
    };
}

TEST(MarkdownPath, ExtensionsAndPackagesInBothFlavours) {
    struct Case {
        const char* path;
        PathFlavor flavor;
        bool markdown;
    };
    // A name that is only a dot and a suffix, such as ".md", has no extension. A backslash
    // separates only in the Windows flavour: for Posix "a.md\b" is one name whose extension is not
    // Markdown. A trailing separator does not hide the extension of "a.md/", and a byte that is
    // not valid UTF-8 simply fails to match.
    const Case cases[] = {
        {"notes.MD", P, true},          {"dir/a.nuv.md", P, true},      {"b.Markdown", P, true},
        {"c.nuvpack", P, true},         {"d.MDPACK", P, true},          {"readme.txt", P, false},
        {".md", P, false},              {"..", P, false},               {"a.", P, false},
        {"a.md\\b", P, false},          {"a.\xff", P, false},           {"", P, false},
        {"C:\\w\\notes.md", W, true},   {"C:\\w\\x.md\\y.txt", W, false}, {"\\\\?\\C:\\a\\b.markdown", W, true},
        {"C:\\w\\.md", W, false},       {"a.md/", W, true},             {"C:\\", W, false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_markdown_path(c.path, c.flavor), c.markdown) << c.path;
}

TEST(RebasePath, EqualBelowAndBesideThePrefix) {
    struct Case {
        const char* path;
        const char* from;
        const char* to;
        PathFlavor flavor;
        const char* expected;
    };
    // The prefix matches whole components, so "C:\w\ab.md" is not below "C:\w\a" and comes back as
    // written. Drive letters match in either case and slashes in either direction, but folder
    // names must agree exactly. On a match the rest is joined to the new prefix in tidy form:
    // "/w/a/./c//d.md" leaves "c/d.md", which under "/x/" gives "/x/c/d.md" without a doubled
    // slash.
    const Case cases[] = {
        {"C:\\w\\a\\b.md", "C:\\w\\a", "C:\\x", W, "C:\\x\\b.md"},
        {"C:\\w\\a", "C:\\w\\a", "C:\\x", W, "C:\\x"},
        {"C:\\w\\ab.md", "C:\\w\\a", "C:\\x", W, "C:\\w\\ab.md"},
        {"c:/w/a/sub/b.md", "C:\\w\\a", "C:\\x", W, "C:\\x\\sub\\b.md"},
        {"C:\\W\\a\\b.md", "C:\\w\\a", "C:\\x", W, "C:\\W\\a\\b.md"},  // names keep their case
        {"\\\\?\\C:\\w\\a\\b.md", "\\\\?\\C:\\w\\a", "\\\\?\\C:\\x", W, "\\\\?\\C:\\x\\b.md"},
        {"/w/a/b.md", "/w/a", "/x", P, "/x/b.md"},
        {"/w/a", "/w/a/", "/x", P, "/x"},
        {"/w/ab.md", "/w/a", "/x", P, "/w/ab.md"},
        {"/w/a/./c//d.md", "/w/a", "/x/", P, "/x/c/d.md"},
        {"w/a/b.md", "/w/a", "/x", P, "w/a/b.md"},
    };
    for (const auto& c : cases) EXPECT_EQ(rebase_path(c.path, c.from, c.to, c.flavor), c.expected) << c.path;
}

TEST(NormalizeLexically, DotsInBothFlavours) {
    struct Case {
        const char* path;
        PathFlavor flavor;
        const char* expected;
    };
    // A ".." with nothing left to remove is dropped, even in a relative path: "a/../../b" loses
    // "a", ignores the second "..", and ends as "b". A caller can't use the result to learn that a
    // path climbed above its start. Drive roots and the server and share of a network path are
    // never removed, so "\\srv\sh\..\x" keeps "sh".
    const Case cases[] = {
        {"a\\..\\..\\b", W, "b"},         {"C:\\..\\x", W, "C:\\x"},      {"C:\\a\\.\\b\\..\\c", W, "C:\\a\\c"},
        {"a/b\\c", W, "a\\b\\c"},         {"\\\\srv\\sh\\..\\x", W, "\\\\srv\\sh\\x"},
        {"a/../../b", P, "b"},            {"/../x", P, "/x"},             {"/a/./b//c/", P, "/a/b/c"},
        {"..", P, ""},                    {"/", P, "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_lexically(c.path, c.flavor), c.expected) << c.path;
}

TEST(CanonicalizeExistingPrefix, NearestExistingAncestorCarriesTheRest) {
    const auto win = fake_disk({{"C:\\notes", "\\\\?\\C:\\notes"}, {"C:\\", "\\\\?\\C:\\"}});
    // Dots are folded before the disk is asked, so "new" need not exist. "C:\notes\x.md" is not in
    // the map, its parent is, and "x.md" is appended to the parent's canonical form.
    EXPECT_EQ(canonicalize_existing_prefix("C:\\notes\\new\\..\\x.md", W, win), "\\\\?\\C:\\notes\\x.md");
    EXPECT_EQ(canonicalize_existing_prefix("C:\\notes", W, win), "\\\\?\\C:\\notes");
    // Here the search goes up to the drive root, whose canonical form already ends in a separator;
    // the join must not add another.
    EXPECT_EQ(canonicalize_existing_prefix("C:\\other\\y", W, win), "\\\\?\\C:\\other\\y");
    // With no existing ancestor the path is still normalized, but gains no canonical prefix.
    EXPECT_EQ(canonicalize_existing_prefix("D:\\a\\..\\b", W, win), "D:\\b");
    const auto posix = fake_disk({{"/home/u", "/data/u"}});
    EXPECT_EQ(canonicalize_existing_prefix("/home/u/a/./b.md", P, posix), "/data/u/a/b.md");
    EXPECT_EQ(canonicalize_existing_prefix("rel/../x", P, posix), "x");
}

TEST(ResolveRelativeLink, WindowsDestinations) {
    // The map holds folders only, so documents and link targets resolve through their nearest
    // listed ancestor.
    const auto disk = fake_disk({{"C:\\", "\\\\?\\C:\\"},
                                 {"C:\\notes", "\\\\?\\C:\\notes"},
                                 {"C:\\notes\\old", "\\\\?\\C:\\notes\\old"},
                                 {"C:\\archive", "\\\\?\\C:\\archive"},
                                 {"D:\\", "\\\\?\\D:\\"}});
    struct Case {
        const char* destination;
        const char* from;
        const char* to;
        // Where the link's target may itself have moved: a target at or below the first path is
        // looked for at the same place below the second. Empty braces mean that only the document
        // moves. With "C:\notes\old" moved to "C:\archive\old", "img/a.png" travels along and
        // keeps its text, while "../a.png" stays in "C:\notes" and must be reached as
        // "../../notes/a.png".
        std::optional<FolderRebase> rebase;
        const char* expected;
    };
    // A link is decoded, resolved against the old document's folder and written again from the new
    // one, with its query or fragment put back unchanged. "%2E%2E%2Fx.png" decodes to "../x.png",
    // which is "C:\x.png", hence "../x.png" from "C:\archive". "%zz" is no valid escape, so its
    // percent sign is literal and comes out as "%25".
    const Case cases[] = {
        // Not relative file paths: never touched.
        {"#top", "C:\\notes\\doc.md", "C:\\archive\\doc.md", {}, "#top"},
        {"/abs/path.png", "C:\\notes\\doc.md", "C:\\archive\\doc.md", {}, "/abs/path.png"},
        {"?q=1", "C:\\notes\\doc.md", "C:\\archive\\doc.md", {}, "?q=1"},
        {"C:\\x.png", "C:\\notes\\doc.md", "C:\\archive\\doc.md", {}, "C:\\x.png"},
        {"https://example.org/a.png", "C:\\notes\\doc.md", "C:\\archive\\doc.md", {}, "https://example.org/a.png"},
        {"", "C:\\notes\\doc.md", "C:\\archive\\doc.md", {}, ""},
        {"C%3A/x.png", "C:\\notes\\doc.md", "C:\\archive\\doc.md", {}, "C%3A/x.png"},
        // Rewritten from the new folder to the same file.
        {"images/a%20b.png#x", "C:\\notes\\doc.md", "C:\\archive\\doc.md", {}, "../notes/images/a%20b.png#x"},
        {"../shared/logo.png", "C:\\notes\\doc.md", "C:\\notes\\old\\doc.md", {}, "../../shared/logo.png"},
        {"%2E%2E%2Fx.png", "C:\\notes\\doc.md", "C:\\archive\\doc.md", {}, "../x.png"},
        {"%zz.png", "C:\\notes\\doc.md", "C:\\archive\\doc.md", {}, "../notes/%25zz.png"},
        {"a%20b%28c%23d\xC3\xA9.png?v=1", "C:\\notes\\doc.md", "C:\\archive\\doc.md", {},
         "../notes/a%20b%28c%23d\xC3\xA9.png?v=1"},
        {"sub\\img.png", "C:\\notes\\doc.md", "C:\\archive\\doc.md", {}, "../notes/sub/img.png"},
        {"\\img\\x.png", "C:\\notes\\doc.md", "C:\\archive\\doc.md", {}, "../img/x.png"},
        {"..", "C:\\notes\\old\\doc.md", "C:\\notes\\doc.md", {}, "."},
        // Same folder: every spelling kept.
        {"./a//b.png", "C:\\notes\\doc.md", "C:\\notes\\renamed.md", {}, "./a//b.png"},
        // The document itself, with the rebase a single move passes.
        {"doc.md#part", "C:\\notes\\doc.md", "C:\\notes\\new.md",
         FolderRebase{"C:\\notes\\doc.md", "C:\\notes\\new.md"}, "new.md#part"},
        {"doc.md#part", "C:\\notes\\doc.md", "C:\\archive\\doc.md",
         FolderRebase{"C:\\notes\\doc.md", "C:\\archive\\doc.md"}, "doc.md#part"},
        // Inside a moved folder: kept; leaving it: rewritten.
        {"img/a.png", "C:\\notes\\old\\doc.md", "C:\\archive\\old\\doc.md",
         FolderRebase{"C:\\notes\\old", "C:\\archive\\old"}, "img/a.png"},
        {"../a.png", "C:\\notes\\old\\doc.md", "C:\\archive\\old\\doc.md",
         FolderRebase{"C:\\notes\\old", "C:\\archive\\old"}, "../../notes/a.png"},
        // Another volume has no relative form: kept as written.
        {"a.png", "C:\\notes\\doc.md", "D:\\doc.md", {}, "a.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolve_relative_link(c.destination, c.from, c.to, c.rebase, W, disk), c.expected)
            << c.destination << " " << c.from << " -> " << c.to;
    }
}

TEST(ResolveRelativeLink, PosixDestinations) {
    const auto disk = fake_disk({{"/home/u/notes", "/home/u/notes"}, {"/home/u/archive", "/home/u/archive"}});
    struct Case {
        const char* destination;
        const char* to;
        const char* expected;
    };
    // A backslash is part of a Posix file name, so it is escaped as "%5C" instead of becoming a
    // slash. The escaped "%2Fetc" decodes to an absolute path and is therefore left alone. In the
    // last row the target is "/home/u/x.png", two levels above "notes/deeper".
    const Case cases[] = {
        {"images/a%20b.png#x", "/home/u/archive/doc.md", "../notes/images/a%20b.png#x"},
        {"a\\b c.png", "/home/u/archive/doc.md", "../notes/a%5Cb%20c.png"},
        {"%2Fetc%2Fx.png", "/home/u/archive/doc.md", "%2Fetc%2Fx.png"},
        {"/abs.png", "/home/u/archive/doc.md", "/abs.png"},
        {"C:\\x.png", "/home/u/archive/doc.md", "C:\\x.png"},
        {"./a//b.png", "/home/u/notes/other.md", "./a//b.png"},
        {"../x.png", "/home/u/notes/deeper/doc.md", "../../x.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolve_relative_link(c.destination, "/home/u/notes/doc.md", c.to, std::nullopt, P, disk),
                  c.expected)
            << c.destination << " -> " << c.to;
    }
}

// Lays out a workspace folder with a sibling beside it under one temporary base, so that a path
// can leave the workspace and still name something that exists. Removing the base clears both.
class TreeEntry : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = platform::os::make_private_temp_folder("nuv-entry-");
        ASSERT_TRUE(made.has_value());
        // The expected paths are built from this string and compared as text, so it must already
        // be canonical in case the temporary folder is itself reached through a link.
        base_ = platform::os::canonical_path(*made).value();
        root_ = base_ + "/root";
        std::filesystem::create_directories(root_ + "/docs");
        std::filesystem::create_directories(base_ + "/outside");
        write(root_ + "/docs/a.md");
        write(base_ + "/outside/b.md");
        // This link stays inside the workspace, so its refusal shows that being a link is enough,
        // wherever it leads.
        std::filesystem::create_symlink(root_ + "/docs/a.md", root_ + "/link.md");
        std::filesystem::create_directory_symlink(base_ + "/outside", root_ + "/linked");
    }
    void TearDown() override { (void)platform::os::remove_tree(base_); }
    // ASSERT macros need a function returning void, and a failure leaves only this helper, not the
    // SetUp that called it.
    static void write(const std::string& path) { ASSERT_TRUE(platform::os::atomic_replace(path, "# x\n").has_value()); }

    std::string base_, root_;
};

TEST_F(TreeEntry, AcceptsEntriesInsideAndRefusesLinksAndTheOutside) {
    using Kind = platform::os::FileErrorKind;
    EXPECT_EQ(validate_tree_entry(root_, root_ + "/docs/./a.md").value(), root_ + "/docs/a.md");
    EXPECT_EQ(validate_tree_entry(root_, root_).value(), root_);
    struct Case {
        std::string entry;
        Kind kind;
        std::string message;
    };
    // The message tells which rule applied. "linked" is itself a link, but "linked/b.md" is a
    // regular file reached through one, so it is reported as outside the workspace. An empty
    // message means that only the kind is compared.
    const Case cases[] = {
        {root_ + "/link.md", Kind::PermissionDenied, std::string(kSymbolicLinkRefused)},
        {root_ + "/linked", Kind::PermissionDenied, std::string(kSymbolicLinkRefused)},
        {root_ + "/linked/b.md", Kind::PermissionDenied, std::string(kOutsideWorkspace)},
        {base_ + "/outside/b.md", Kind::PermissionDenied, std::string(kOutsideWorkspace)},
        {root_ + "/../outside", Kind::PermissionDenied, std::string(kOutsideWorkspace)},
        {root_ + "/gone.md", Kind::NotFound, ""},
    };
    for (const auto& c : cases) {
        const auto result = validate_tree_entry(root_, c.entry);
        // Must stop the test here, since reading error() from a result that holds a value is
        // undefined.
        ASSERT_FALSE(result.has_value()) << c.entry;
        EXPECT_EQ(result.error().kind, c.kind) << c.entry;
        if (!c.message.empty()) {
            EXPECT_EQ(result.error().message, c.message) << c.entry;
        }
    }
}

}  // namespace
}  // namespace document_moves
