// A small program that saves through the window's save path, for the tests
// that need a process of its own (a file-size limit, another user, a kill
// at a random moment).
//   save_probe save <file> <n>     opens the file, puts n letters in its first
//                                  paragraph and saves; prints the status line;
//                                  exit status 0 when saved, 1 otherwise
//   save_probe loop <file>         saves version 1, 2, 3 ... of the first
//                                  paragraph until it is killed
#include <cstdio>
#include <fstream>
#include <sstream>

#include "editor_app/tests/window.h"
#include "editor_app_document_file/document_file.h"
#include "save_versions.h"

using namespace nuv::editor_app;
using namespace nuv::editor_app::testing;

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool save_with_text(WindowFixture& f, const std::string& path, const std::string& text) {
  std::size_t paragraph = 0;
  while (paragraph < f.block_count() &&
         f.block(paragraph).block_data().block_type.kind != nd::BlockType::Kind::Paragraph)
    ++paragraph;
  f.edit(paragraph, [&](block_editor::BlockEditor& e, Context<block_editor::BlockEditor>& c, Window& window) {
    e.selection = {0, e.text.size()};
    e.replace_text_in_range(std::nullopt, text, window, c);
  });
  bool saved = false;
  f.win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
    saved = document_file::write_document(e, path, false, window, cx);
  });
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1], path = argv[2];
  WindowFixture f;
  f.open(read_all(path), path);
  if (mode == "save" && argc == 4) {
    bool saved = save_with_text(f, path, std::string(std::stoul(argv[3]), 'n'));
    std::fputs(f.w().status_message.c_str(), stdout);
    return saved ? 0 : 1;
  }
  if (mode == "loop") {
    for (std::size_t version = 1;; ++version) save_with_text(f, path, save_versions::paragraph(version));
  }
  return 2;
}
