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
    f.type(1 + 2 * (round++ % 50), 0, "x");
    state.ResumeTiming();
    bool saved = false;
    f.win->update([&](EditorApp& e, Window& w, Context<EditorApp>& cx) {
      saved = document_file::write_document(e, file.string(), false, w, cx);
    });
    if (!saved) state.SkipWithError(f.w().status_message.c_str());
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

}  // namespace

BENCHMARK_MAIN();
