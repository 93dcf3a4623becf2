/*
 * Gives tests a fresh folder under /tmp for each test case, with helpers to write, read and list
 * files in it; SetUp stores the folder in dir_, which the non-static helpers build on and TearDown
 * deletes with everything inside.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

class TempDir : public ::testing::Test {
public:
    void SetUp() override {
        char templ[] = "/tmp/nuv-files-XXXXXX";
        // mkdtemp fills in the X characters in place, so the template has to be a writable array.
        dir_ = mkdtemp(templ);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    static void write(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Names in the folder that look like our temporary files.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir_))
            if (e.path().filename().string().starts_with(".nuv-save-")) out.push_back(e.path());
        return out;
    }
    std::string dir_;
};
