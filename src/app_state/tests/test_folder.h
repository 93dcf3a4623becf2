// A temporary per-user folder for tests, found the Linux way: APPDATA is
// unset and XDG_CONFIG_HOME points at the folder while the fixture lives.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

// Gives each test its own folder and puts the environment back afterwards. Environment variables
// belong to the whole process, so tests built on this must not run in parallel threads.
class AppDataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so this has to be a writable array.
        char templ[] = "/tmp/nuv-appdata-XXXXXX";
        root_ = mkdtemp(templ);
        // Both values must be saved before the changes below.
        saved_appdata_ = value_of("APPDATA");
        saved_config_ = value_of("XDG_CONFIG_HOME");
        unsetenv("APPDATA");
        setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
        // Only the path is formed; the folder appears with the first write into it.
        nuv_ = root_ + "/NUV";
    }
    void TearDown() override {
        restore("APPDATA", saved_appdata_);
        restore("XDG_CONFIG_HOME", saved_config_);
        std::filesystem::remove_all(root_);
    }
    static void write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The temporary stream closes at the end of the statement, so the text can be read back on
        // return.
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string root_;
    std::string nuv_;

private:
    static std::optional<std::string> value_of(const char* name) {
        const char* v = getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    // Keeps an unset variable apart from an empty one.
    static void restore(const char* name, const std::optional<std::string>& v) {
        if (v) setenv(name, v->c_str(), 1);
        else unsetenv(name);
    }
    std::optional<std::string> saved_appdata_, saved_config_;
};
