// Build step: reads TextMate grammars (JSON files) and writes them as one
// bundle of the engine's compact form, every pattern's prefilter read, so
// that the program's first use of a language reads no JSON and no pattern;
// and the source file that builds the bundle into the library.
//
//   compact_grammars <source.cpp> <bundle.bin> <origin> <grammar.json>...
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/textmate/internal.h"

namespace tmg = platform::textmate;

namespace {

bool write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::path partial = path;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::cerr << partial << ": cannot be written\n";
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(partial, path, ec);
  if (ec) std::cerr << path << ": " << ec.message() << "\n";
  return !ec;
}

uint64_t fnv1a(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;
  for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: compact_grammars <source.cpp> <bundle.bin> <origin> <grammar.json>...\n";
    return 2;
  }
  const std::filesystem::path source = argv[1];
  const std::filesystem::path bundle_path = argv[2];
  const std::string origin = argv[3];
  std::vector<std::pair<std::string, std::string>> bundle;
  for (int i = 4; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
      std::cerr << argv[i] << ": cannot be read\n";
      return 1;
    }
    auto data = tmg::load_grammar(text.str(), nullptr);
    if (!data) {
      std::cerr << argv[i] << ": " << data.error() << "\n";
      return 1;
    }
    bundle.emplace_back((*data)->scope_name, tmg::write_compact_grammar(**data));
  }
  const std::string bytes = tmg::write_compact_bundle(bundle);
  char hash[40];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(bytes)));
  const std::string cpp = "// Generated from " + origin + " by compact_grammars; do not edit.\n// Bundle " + hash +
                          ", " + std::to_string(bytes.size()) +
                          " bytes.\n"
                          "#include \"platform/textmate/bundled.h\"\n\n"
                          "__asm__(\".section .rodata\\n\"\n"
                          "        \".global nuv_tm_bundle\\n nuv_tm_bundle:\\n .incbin \\\"" +
                          bundle_path.string() +
                          "\\\"\\n\"\n"
                          "        \".global nuv_tm_bundle_end\\n nuv_tm_bundle_end:\\n\"\n"
                          "        \".previous\\n\");\n\n"
                          "extern \"C\" const char nuv_tm_bundle[];\n"
                          "extern \"C\" const char nuv_tm_bundle_end[];\n\n"
                          "namespace platform::textmate {\n"
                          "std::string_view bundled_compact_grammars() {\n"
                          "  return std::string_view(nuv_tm_bundle, static_cast<size_t>(nuv_tm_bundle_end - "
                          "nuv_tm_bundle));\n"
                          "}\n"
                          "}  // namespace platform::textmate\n";
  return write_file(bundle_path, bytes) && write_file(source, cpp) ? 0 : 1;
}
