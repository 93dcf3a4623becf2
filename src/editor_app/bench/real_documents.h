// Documents of a given size made of real READMEs, for the benchmarks that
// measure editing and drawing a long document.
//
// The documents are the Markdown files that installed packages keep under
// /usr/share/doc, gathered by libs/nuv_document/tests/gather_real_documents.sh
// into the folder named by NUV_REAL_DOCUMENTS (gathered into a temporary
// folder when that is not set), joined in name order until the size is met.
// Needs NUV_SOURCE_DIR (every benchmark target defines it).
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

namespace nuv::bench {

inline const std::vector<std::string>& real_document_corpus() {
  static const std::vector<std::string> texts = [] {
    namespace fs = std::filesystem;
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

// The READMEs joined until `bytes` is reached, each ending with a blank
// line; empty when there are none.
inline const std::string& real_document(std::size_t bytes) {
  static std::map<std::size_t, std::string> cache;
  std::string& text = cache[bytes];
  if (!text.empty()) return text;
  const std::vector<std::string>& docs = real_document_corpus();
  if (docs.empty()) return text;
  for (std::size_t i = 0; text.size() < bytes; ++i) {
    text += docs[i % docs.size()];
    if (!text.ends_with('\n')) text += '\n';
    text += '\n';
  }
  return text;
}

}  // namespace nuv::bench
