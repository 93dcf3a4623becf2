/*
 * Checks relative_path on plain path text and on a real directory tree with a symbolic link.
 */
#include "url_utils/relative_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

TEST(RelativePath, FromFolderToFile) {
    struct Case { const char* base; const char* target; std::optional<std::string> expected; };
    // An empty result means the same folder, while nullopt means no shared start.
    const Case cases[] = {
        {"/docs", "/docs/img/a.png", "img/a.png"},
        {"/docs/notes", "/docs/img/a.png", "../img/a.png"},
        {"/docs", "/docs", ""},
        {"/docs/a/b", "/docs", "../.."},
        {"/docs", "relative/a.png", std::nullopt},
        {"", "/docs", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(url_utils::relative_path(c.base, c.target), c.expected) << c.base << " " << c.target;
}

TEST(RelativePath, ResolvesLinksWhenThePathsExist) {
    // mkdtemp fills in the name in place, so this must be a writable array.
    char templ[] = "/tmp/nuv-rel-XXXXXX";
    std::string root = mkdtemp(templ);
    std::filesystem::create_directories(root + "/real/img");
    std::filesystem::create_directory_symlink(root + "/real", root + "/link");
    { std::ofstream(root + "/real/img/a.png") << "x"; }
    // The link resolves to the real folder; comparing the unresolved texts would give
    // ../real/img/a.png.
    EXPECT_EQ(url_utils::relative_path(root + "/link", root + "/real/img/a.png"), "img/a.png");
    std::filesystem::remove_all(root);
}
