// A plain-text editor's memory on the documents the editor's memory
// benchmarks open, for their figures to stand beside: Qt's QPlainTextEdit
// holding the 10 MB document of real READMEs after 200 typed characters and
// a save (as editor_app_document_file_bench's BM_MemoryAfterTypingAndSave),
// and each of the hostile shapes just opened (as
// editor_app_file_lifecycle_bench's BM_OpenShape). Each figure comes from a
// fresh process (this program again, in a child mode, on Qt's offscreen
// platform), as multiples of the document's size: the peak the open and the
// edits added and the memory that stays.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtCore/QFile>
#include <QtGui/QTextCursor>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "editor_app/bench/real_documents.h"
#include "editor_app/bench/resident.h"
#include "editor_app_file_lifecycle/bench/shapes.h"

namespace {

namespace fs = std::filesystem;
namespace eb = nuv::editor_app::bench;
using nuv::file_lifecycle::bench::kShapes;

constexpr int kReadmes = -1;  // the child mode's number for the README document

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The child: opens `path` in a shown QPlainTextEdit, and with `type_and_save`
// types 200 characters spread over it and saves it; prints the peak and the
// settled resident memory it added, in bytes.
int run_child(int argc, char** argv, const fs::path& path, bool type_and_save) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QPlainTextEdit editor;
  editor.resize(1280, 850);
  editor.show();
  QApplication::processEvents();
  malloc_trim(0);
  const std::size_t base = eb::resident_bytes();
  eb::reset_peak_resident();
  {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) return 2;
    editor.setPlainText(QString::fromUtf8(file.readAll()));
  }
  QApplication::processEvents();
  if (type_and_save) {
    const int length = editor.document()->characterCount();
    for (int k = 0; k < 200; ++k) {
      QTextCursor cursor(editor.document());
      cursor.setPosition(static_cast<int>(static_cast<long long>(length - 1) * k / 200));
      editor.setTextCursor(cursor);
      editor.insertPlainText("z");
      QApplication::processEvents();
    }
    QFile out(QString::fromStdString(path.string()));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 2;
    out.write(editor.toPlainText().toUtf8());
  }
  malloc_trim(0);
  const std::size_t settled = eb::resident_bytes();
  const std::size_t peak = eb::peak_resident_bytes();
  std::printf("%zu %zu\n", peak > base ? peak - base : 0, settled > base ? settled - base : 0);
  return 0;
}

// Runs the child on `text` and sets the counters from its report.
void measure(benchmark::State& state, const std::string& text, bool type_and_save) {
  const fs::path dir = fs::temp_directory_path() / ("nuv-plain-text-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path path = dir / "document.md";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  const fs::path report = dir / "report.txt";
  char self[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    state.SkipWithError("cannot find this program");
    return;
  }
  for (auto _ : state) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (!std::freopen(report.c_str(), "w", stdout)) ::_exit(3);
      const std::string mode = type_and_save ? "--child-type-and-save" : "--child-open";
      ::execl(self, self, mode.c_str(), path.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::size_t peak = 0, settled = 0;
    std::istringstream in(read_file(report));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !(in >> peak >> settled)) {
      state.SkipWithError("the plain-text editor did not report");
      break;
    }
    const double bytes = static_cast<double>(text.size());
    state.counters["peak_x_doc"] = static_cast<double>(peak) / bytes;
    state.counters["settled_x_doc"] = static_cast<double>(settled) / bytes;
    state.counters["doc_MB"] = bytes / (1 << 20);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

void BM_PlainTextAfterTypingAndSave(benchmark::State& state) {
  const std::string& text = nuv::bench::real_document(std::size_t{10} << 20);
  if (text.empty()) {
    state.SkipWithError("no real documents under /usr/share/doc");
    return;
  }
  measure(state, text, true);
}
BENCHMARK(BM_PlainTextAfterTypingAndSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PlainTextOpenShape(benchmark::State& state) {
  const auto& shape = kShapes[state.range(0)];
  state.SetLabel(shape.name);
  measure(state, shape.make(), false);
}
BENCHMARK(BM_PlainTextOpenShape)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && (std::strcmp(argv[1], "--child-open") == 0 || std::strcmp(argv[1], "--child-type-and-save") == 0))
    return run_child(argc, argv, argv[2], std::strcmp(argv[1], "--child-type-and-save") == 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
