#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

// A private folder per test, removed afterwards.
class TempFolderTest : public ::testing::Test {
 public:
  void SetUp() override {
    char templ[] = "/tmp/nuv-recovery-XXXXXX";
    dir_ = mkdtemp(templ);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  static void write(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  // A file of `size` zero bytes that takes no room on disk.
  static void sparse(const std::string& p, std::size_t size) {
    std::ofstream(p, std::ios::binary).flush();
    std::filesystem::resize_file(p, size);
  }
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};
