// A temporary per-user folder for tests: APPDATA points at it while the
// fixture lives.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

class AppDataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/nuv-appdata-XXXXXX";
        root_ = mkdtemp(templ);
        setenv("APPDATA", root_.c_str(), 1);
        nuv_ = root_ + "/NUV";
    }
    void TearDown() override {
        unsetenv("APPDATA");
        std::filesystem::remove_all(root_);
    }
    static void write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string root_;
    std::string nuv_;
};
