// Saving a 10 MB document after one edit, beside the atomic writer alone
// writing the same bytes in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "editor_app/tests/window.h"
#include "editor_app_document_file/document_file.h"
#include "file_access/file_access.h"

namespace {

using namespace nuv::editor_app;
using namespace nuv::editor_app::testing;
namespace fs = std::filesystem;

std::string ten_megabytes() {
  std::string text;
  std::string line = "Paragraph text with *emphasis*, a [link](img/a.png) and more words to fill the line. ";
  for (std::size_t i = 0; text.size() < (std::size_t{10} << 20); ++i) {
    text += "## Section " + std::to_string(i) + "\r\n\r\n";
    for (int k = 0; k < 20; ++k) text += line;
    text += "\r\n\r\n";
  }
  return text;
}

fs::path bench_file(const char* name) {
  fs::path folder = fs::temp_directory_path() / "nuv-save-bench";
  fs::create_directories(folder);
  return folder / name;
}

void BM_SaveAfterOneEdit(benchmark::State& state) {
  const fs::path file = bench_file("document.md");
  const std::string text = ten_megabytes();
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  WindowFixture f;
  f.open(text, file.string());
  std::size_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // One paragraph changes; the edit is spliced into the source as the
    // window's edit pipeline splices a block's change.
    f.win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
      std::vector<nuv_document::BlockData> blocks = e.blocks();
      blocks[1 + 2 * (round++ % 50)].text += "x";
      if (!e.splice_and_record(blocks, "", cx)) state.SkipWithError(e.status_message.c_str());
    });
    state.ResumeTiming();
    bool saved = false;
    f.win->update([&](EditorApp& e, Window& w, Context<EditorApp>& cx) {
      saved = document_file::write_document(e, file.string(), false, w, cx);
    });
    if (!saved) state.SkipWithError(f.w().status_message.c_str());
  }
  // Every round wrote its edit: the file holds the window's source, which is not the original.
  std::ifstream in(file, std::ios::binary);
  const std::string on_disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (on_disk == text || on_disk != f.source()) {
    state.SkipWithError("the edits were not saved");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SaveAfterOneEdit)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_AtomicWriterAlone(benchmark::State& state) {
  const fs::path file = bench_file("plain.md");
  std::string text = ten_megabytes();
  std::size_t round = 0;
  for (auto _ : state) {
    text[round++ % 64] = 'x';
    if (!file_access::write_file_atomically(file.string(), text)) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AtomicWriterAlone)->Unit(benchmark::kMillisecond)->Iterations(20);

// The change-checked writer alone, for the share of the save it takes.
void BM_CheckedWriterAlone(benchmark::State& state) {
  const fs::path file = bench_file("checked.md");
  std::string text = ten_megabytes();
  std::string previous = text;
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  std::size_t round = 0;
  for (auto _ : state) {
    const std::size_t at = round++ % 64;
    text[at] = text[at] == 'x' ? 'y' : 'x';
    if (!file_access::save_checked(file.string(), text, previous)) state.SkipWithError("write failed");
    previous = text;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CheckedWriterAlone)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
