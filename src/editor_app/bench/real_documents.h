// Documents made of real READMEs for the benchmarks: the Markdown files that
// installed packages keep under /usr/share/doc, gathered by
// libs/nuv_document/tests/gather_real_documents.sh into the folder named by
// NUV_REAL_DOCUMENTS (gathered into a temporary folder when that is not
// set), joined in name order until the size is met. Empty when there are
// none.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace nuv::editor_app::bench {

inline std::vector<std::string> corpus() {
  namespace fs = std::filesystem;
  static std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    fs::path dir;
    if (const char* given = std::getenv("NUV_REAL_DOCUMENTS"); given && fs::is_directory(given)) {
      dir = given;
    } else {
      dir = fs::temp_directory_path() / ("nuv-real-documents-" + std::to_string(::getpid()));
      std::string command = "sh '" NUV_SOURCE_DIR "/libs/nuv_document/tests/gather_real_documents.sh' '" +
                            dir.string() + "'";
      if (std::system(command.c_str()) != 0) return out;
    }
    std::vector<fs::path> paths;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths) {
      std::ifstream in(p, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      if (!ss.str().empty()) out.push_back(ss.str());
    }
    return out;
  }();
  return texts;
}

inline const std::string& document(std::size_t bytes) {
  static std::map<std::size_t, std::string> cache;
  std::string& text = cache[bytes];
  if (!text.empty()) return text;
  const std::vector<std::string> docs = corpus();
  if (docs.empty()) return text;
  for (std::size_t i = 0; text.size() < bytes; ++i) {
    text += docs[i % docs.size()];
    if (!text.ends_with('\n')) text += '\n';
    text += '\n';
  }
  return text;
}

}  // namespace nuv::editor_app::bench
