// The documents of a folder of real Markdown files (the one that
// gather_real_documents.sh fills), read whole, in name order: for the
// harnesses and benchmarks that run over real documents.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace nuv_document::test_data {

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// (file name, bytes) of each regular file of `folder`; empty when the folder is missing.
inline std::vector<std::pair<std::string, std::string>> read_document_folder(const std::filesystem::path& folder) {
  std::vector<std::pair<std::string, std::string>> out;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return out;
  std::vector<std::filesystem::path> paths;
  for (const auto& e : std::filesystem::directory_iterator(folder, error))
    if (e.is_regular_file()) paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) out.emplace_back(p.filename().string(), read_file(p));
  return out;
}

}  // namespace nuv_document::test_data
