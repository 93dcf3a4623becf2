/*
 * Checks the path functions with tables of cases, one table per rule. Each row names its path
 * flavor, so Windows and POSIX rules are both tested whatever system runs the tests. These
 * functions work on the text alone, and a failing row is identified by the path streamed into the
 * message. The last two tests differ: they depend on the state of the process, namely its
 * environment variables and its current folder. EnvGuard puts the variables back afterwards, so
 * the order of tests does not matter.
 */
#include "platform/os/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace platform::os {
namespace {

constexpr auto W = PathFlavor::Windows;
constexpr auto P = PathFlavor::Posix;

TEST(PathRules, RootsAndAbsolutePaths) {
    struct Case {
        const char* path;
        PathFlavor flavor;
        const char* root;
        bool absolute;
    };
    // A root is returned exactly as spelled, with the separator that follows it if there is one:
    // "c:/Users/a.md" gives "c:/", while "//server/share" has nothing after the share and is all
    // root. A Windows path can have a root and still not be absolute: "C:a.md" depends on the
    // current folder of drive C, and "\a.md" on the current drive.
    const Case cases[] = {
        {"C:\\Users\\a.md", W, "C:\\", true},
        {"c:/Users/a.md", W, "c:/", true},
        {"C:a.md", W, "C:", false},
        {"\\a.md", W, "\\", false},
        {"docs\\a.md", W, "", false},
        {"\\\\server\\share\\x\\a.md", W, "\\\\server\\share\\", true},
        {"//server/share", W, "//server/share", true},
        {"\\\\?\\C:\\x\\a.md", W, "\\\\?\\C:\\", true},
        {"\\\\?\\UNC\\srv\\sh\\a.md", W, "\\\\?\\UNC\\srv\\sh\\", true},
        {"\\\\?\\Volume{1}\\a", W, "\\\\?\\Volume{1}\\", true},
        {"\\\\.\\COM1", W, "\\\\.\\COM1", true},
        {"", W, "", false},
        {"/home/a.md", P, "/", true},
        {"home/a.md", P, "", false},
        {"C:\\x", P, "", false},
        {"", P, "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_root(c.path, c.flavor), c.root) << c.path;
        EXPECT_EQ(is_absolute_path(c.path, c.flavor), c.absolute) << c.path;
    }
}

TEST(PathRules, Components) {
    using V = std::vector<std::string>;
    struct Case {
        const char* path;
        PathFlavor flavor;
        V components;
    };
    const Case cases[] = {
        {"C:\\a\\.\\b\\..\\c.md", W, V{"C:\\", "a", "b", "..", "c.md"}},
        {"a/b\\c", W, V{"a", "b", "c"}},
        {"\\\\?\\C:\\a/b\\.", W, V{"\\\\?\\C:\\", "a/b", "."}},
        {"\\\\srv\\sh\\x", W, V{"\\\\srv\\sh\\", "x"}},
        {"/a//b/./c/", P, V{"/", "a", "b", "c"}},
        {"a\\b", P, V{"a\\b"}},
        {"", P, V{}},
    };
    for (const auto& c : cases) EXPECT_EQ(path_components(c.path, c.flavor), c.components) << c.path;
}

TEST(PathRules, Join) {
    struct Case {
        const char* base;
        const char* rel;
        PathFlavor flavor;
        const char* joined;
    };
    // A second path with a root of its own replaces the base, wholly or in part: "D:\x" discards
    // "C:\docs", while "\x" keeps the drive or share and gives "C:\x". No separator goes between
    // "C:" and "x", since "C:\x" would name a file in the root of the drive and not in its current
    // folder.
    const Case cases[] = {
        {"C:\\docs", "a.md", W, "C:\\docs\\a.md"},
        {"C:\\docs\\", "img\\x.png", W, "C:\\docs\\img\\x.png"},
        {"C:\\docs", "D:\\x", W, "D:\\x"},
        {"C:\\docs", "\\x", W, "C:\\x"},
        {"\\\\srv\\sh\\docs", "\\x", W, "\\\\srv\\sh\\x"},
        {"C:\\docs", "D:x", W, "D:x"},
        {"C:", "x", W, "C:x"},
        {"", "x", W, "x"},
        {"/home/u", "a.md", P, "/home/u/a.md"},
        {"/home/u/", "a.md", P, "/home/u/a.md"},
        {"/home/u", "/etc/x", P, "/etc/x"},
        {"rel", "a\\b", P, "rel/a\\b"},
    };
    for (const auto& c : cases) EXPECT_EQ(join_path(c.base, c.rel, c.flavor), c.joined) << c.base << " + " << c.rel;
}

TEST(PathRules, ParentNameExtension) {
    using O = std::optional<std::string>;
    struct Case {
        const char* path;
        PathFlavor flavor;
        O parent;
        O name;
        O extension;
        O stem;
    };
    // Empty and missing are different results. "a.md" has the parent "", yet "/" has none; "a."
    // has the extension "", yet "dir" has none. The dot that starts ".bashrc" does not begin an
    // extension, and only the last dot counts, so "a.tar.gz" splits into "a.tar" and "gz". A path
    // ending in ".." still has a parent but no name.
    const Case cases[] = {
        {"C:\\docs\\a.tar.gz", W, "C:\\docs", "a.tar.gz", "gz", "a.tar"},
        {"C:\\a.md", W, "C:\\", "a.md", "md", "a"},
        {"C:\\", W, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"\\\\srv\\sh\\x.png", W, "\\\\srv\\sh\\", "x.png", "png", "x"},
        {"\\\\?\\C:\\x\\y", W, "\\\\?\\C:\\x", "y", std::nullopt, "y"},
        {"docs/readme", W, "docs", "readme", std::nullopt, "readme"},
        {"/home/u/.bashrc", P, "/home/u", ".bashrc", std::nullopt, ".bashrc"},
        {"/home/u/a.", P, "/home/u", "a.", "", "a"},
        {"/home/u/dir/", P, "/home/u", "dir", std::nullopt, "dir"},
        {"a.md", P, "", "a.md", "md", "a"},
        {"/a.md", P, "/", "a.md", "md", "a"},
        {"/", P, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"a/..", P, "a", std::nullopt, std::nullopt, std::nullopt},
        {"", P, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parent_path(c.path, c.flavor), c.parent) << c.path;
        EXPECT_EQ(file_name(c.path, c.flavor), c.name) << c.path;
        EXPECT_EQ(path_extension(c.path, c.flavor), c.extension) << c.path;
        EXPECT_EQ(file_stem(c.path, c.flavor), c.stem) << c.path;
    }
}

TEST(PathRules, DisplayForm) {
    struct Case {
        const char* path;
        PathFlavor flavor;
        const char* shown;
    };
    const Case cases[] = {
        {"\\\\?\\C:\\Users\\a.md", W, "C:\\Users\\a.md"},
        {"\\\\?\\UNC\\srv\\share\\a.md", W, "\\\\srv\\share\\a.md"},
        {"\\\\?\\C:\\a\\..\\b", W, "C:\\a\\..\\b"},
        {"\\\\?\\Volume{1}\\a", W, "\\\\?\\Volume{1}\\a"},
        {"C:\\plain", W, "C:\\plain"},
        {"\\\\?\\C:\\x", P, "\\\\?\\C:\\x"},
    };
    for (const auto& c : cases) EXPECT_EQ(display_path(c.path, c.flavor), c.shown) << c.path;
}

TEST(PathRules, Equality) {
    struct Case {
        const char* a;
        const char* b;
        PathFlavor flavor;
        bool equal;
    };
    const Case cases[] = {
        {"C:\\a\\b", "C:\\a\\\\b\\", W, true},
        {"C:\\a\\.\\b", "C:\\a\\b", W, true},
        {"c:\\a", "C:\\a", W, true},
        {"C:/a/b", "C:\\a\\b", W, true},
        {"//srv/sh/x", "\\\\srv\\sh\\x", W, true},
        {"\\\\?\\c:\\a", "\\\\?\\C:\\a", W, true},
        {"C:\\a", "C:\\A", W, false},
        {"\\\\?\\C:\\a", "C:\\a", W, false},
        {"C:a", "C:\\a", W, false},
        {"a\\..\\b", "b", W, false},
        {"./a", "a", W, false},
        {"a/./b", "a/b", P, true},
        {"/a//b/", "/a/b", P, true},
        {"a\\b", "a/b", P, false},
        {"/a", "a", P, false},
    };
    // Both orders are tried because the comparison has to be symmetric.
    for (const auto& c : cases) {
        EXPECT_EQ(paths_equal(c.a, c.b, c.flavor), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(paths_equal(c.b, c.a, c.flavor), c.equal) << c.b << " vs " << c.a;
    }
}

// Remembers one environment variable and restores it on destruction, so a test that stops early at
// a failed assertion still leaves the environment as it was.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        // The value is copied because a later setenv() may invalidate the pointer from getenv().
        // An empty old_ means the variable was not set, which is not the same as set to "".
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~EnvGuard() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // A null value removes the variable, so a table row can tell "missing" from "empty".
    void set(const char* value) {
        if (value) {
            ::setenv(name_, value, 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Not copied, so the name must outlive the guard; the string literals used below do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserDataFolder, EnvironmentOrder) {
    EnvGuard appdata("APPDATA"), config("XDG_CONFIG_HOME"), home("HOME");
    struct Case {
        const char* appdata;
        const char* config;
        const char* home;
        const char* folder;
    };
    // Every row sets all three variables, so nothing carries over from the row before. An empty
    // APPDATA is passed over like a missing one, a relative XDG_CONFIG_HOME is ignored in favor of
    // HOME, and the slash that ends "/cfg/" is not doubled.
    const Case cases[] = {
        {"/tmp/app", "/cfg", "/home/u", "/tmp/app/NUV"},
        {"", "/cfg", "/home/u", "/cfg/NUV"},
        {nullptr, "/cfg/", "/home/u", "/cfg/NUV"},
        {nullptr, "relative", "/home/u", "/home/u/.config/NUV"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/NUV"},
    };
    for (const auto& c : cases) {
        appdata.set(c.appdata);
        config.set(c.config);
        home.set(c.home);
        EXPECT_EQ(user_data_folder().value(), c.folder);
    }
}

TEST(AbsolutePath, JoinsTheCurrentFolder) {
    EXPECT_EQ(absolute_path("/x/y").value(), "/x/y");
    // A relative name that looks like an option becomes a path starting with "/", so a program
    // that receives it cannot take it for a switch.
    auto made = absolute_path("-rf");
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->front(), '/');
    // Only the last four characters are compared, since the folder before them depends on where
    // the test runs.
    EXPECT_EQ(made->substr(made->size() - 4), "/-rf");
}

}  // namespace
}  // namespace platform::os
