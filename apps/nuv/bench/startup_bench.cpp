// Cold start of the editor to the first painted frame of its main window
// showing a 100 KB document, beside Qt alone showing an empty window, and
// the first frame of a window opened while the update check waits on a
// server that accepts the connection and never answers. Each
// iteration starts a fresh process (this program again, in a child mode) and
// times it from the start of the process to its report of the first frame.
// Run it on an X server: xvfb-run -a nuv_startup_bench
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtCore/QTimer>
#include <QtCore/QRect>
#include <QtGui/QPainter>
#include <QtGui/QRasterWindow>
#include <QtWidgets/QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app_runtime/main_window.h"
#include "app_runtime/program.h"
#include "editor_app/editor_app.h"
#include "nuv/editor_program.h"
#include "markdown_diff/markdown_diff.h"
#include "platform/ui/qt/qt_platform.h"
#include "nuv/qt_program.h"
#include "update_controller/update_controller.h"

namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;

std::string self_path;
fs::path work_dir;

// A document of about 100 KB with headings, paragraphs, lists, quotes, code
// and tables.
std::string document_text(size_t target) {
  std::ostringstream out;
  for (int section = 1; static_cast<size_t>(out.tellp()) < target; ++section) {
    out << "## Section " << section << "\n\n";
    out << "The quarterly report covers **revenue**, *costs* and `margins` for section " << section
        << ". Each paragraph is long enough to wrap across a few lines of the page so that layout has real work "
           "to do, with [a link](https://example.com/" << section << ") and a footnote-free sentence.\n\n";
    out << "- first point about item " << section << "\n- second point with more words in it\n- third point\n\n";
    out << "> A quotation that spans a line and a half of the column, kept short.\n\n";
    if (section % 3 == 0) out << "```cpp\nint f(int x) { return x * " << section << "; }\n```\n\n";
    if (section % 4 == 0) out << "| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n\n";
  }
  return out.str();
}

// ---- Child modes: report the first frame on stdout and end ----

[[noreturn]] void report_and_exit() {
  std::fputs("frame\n", stdout);
  std::fflush(stdout);
  std::_Exit(0);
}

int run_editor_child(int argc, char** argv, const std::string& document) {
  nuv_program::QtProgram program(argc, argv);
  auto platform = program.platform([document](ui::App& app) {
    // Shows the document in the main window, then waits for its frame.
    auto windows = app_runtime::main_windows(app);
    if (windows.empty()) std::_Exit(3);
    const ui::WindowId id = windows.front();
    std::ifstream in(document, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ui::WindowHandle<nuv::editor_app::EditorApp>(id).update(app, [&](auto& e, ui::Window&, auto& cx) {
      e.install_document_text(document, text.str(), cx);
    });
    const uint64_t before = app.window(id)->frame_count();
    auto* poll = new QTimer();
    QObject::connect(poll, &QTimer::timeout, [&app, id, before] {
      ui::Window* w = app.window(id);
      if (w && w->frame_count() > before) report_and_exit();
    });
    poll->start(0);
  });
  return app_runtime::program_main({"nuv", document}, markdown_diff::run_diff_command, platform,
                                   nuv_program::register_application_listeners);
}

// No document: the launch looks for an update session, opens one window
// and starts the update check. The frame counts only while that check still
// waits on the silent server.
int run_update_check_child(int argc, char** argv) {
  nuv_program::QtProgram program(argc, argv);
  auto platform = program.platform([](ui::App& app) {
    auto* poll = new QTimer();
    QObject::connect(poll, &QTimer::timeout, [&app] {
      auto windows = app_runtime::main_windows(app);
      if (windows.empty() || app.window(windows.front())->frame_count() == 0) return;
      auto* c = update_controller::UpdateController::existing(app);
      using Checking = update_controller::UpdateCheckStatus::Checking;
      if (!c || !std::holds_alternative<Checking>(c->status().value)) std::_Exit(4);
      report_and_exit();
    });
    poll->start(0);
  });
  return app_runtime::program_main({"nuv"}, markdown_diff::run_diff_command, platform,
                                   nuv_program::register_application_listeners);
}

class EmptyWindow : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(QPoint(0, 0), size()), Qt::white);
    p.end();
    QTimer::singleShot(0, [] { report_and_exit(); });
  }
};

int run_qt_child(int argc, char** argv) {
  QApplication qt(argc, argv);
  EmptyWindow window;
  window.setGeometry(50, 50, 1280, 850);
  window.show();
  return QApplication::exec();
}

// ---- Parent: start a child and time it to its report ----

double time_child(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return -1;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(self_path.c_str(), argv.data());
    std::_Exit(127);
  }
  close(out[1]);
  char buf[16];
  ssize_t n = read(out[0], buf, sizeof buf);
  auto end = std::chrono::steady_clock::now();
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (n <= 0) return -1;
  return std::chrono::duration<double>(end - start).count();
}

void run_children(benchmark::State& state, const std::vector<std::string>& args) {
  for (auto _ : state) {
    double seconds = time_child(args);
    if (seconds < 0) {
      state.SkipWithError("the child did not report a frame");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_QtEmptyWindowFirstFrame(benchmark::State& state) { run_children(state, {self_path, "--child-qt"}); }

void BM_EditorColdStartFirstFrame100KB(benchmark::State& state) {
  const fs::path doc = work_dir / "report.md";
  state.counters["document_bytes"] = static_cast<double>(fs::file_size(doc));
  run_children(state, {self_path, "--child-editor", doc.string()});
}

// The release service: a loopback listener that takes connections into its
// backlog and never says a word.
int silent_server_port = 0;

void BM_EditorFirstFrameWhileUpdateCheckHangs(benchmark::State& state) {
  const fs::path appdata = work_dir / "appdata-update";
  fs::create_directories(appdata / "NUV");
  std::ofstream(appdata / "NUV" / "settings.conf")
      << "onboarding_v1=completed\nupdate_manifest_url=https://127.0.0.1:" << silent_server_port
      << "/api/inst/v1/apps/nuv/manifest\n";
  const std::string previous = std::getenv("APPDATA");
  setenv("APPDATA", appdata.c_str(), 1);
  run_children(state, {self_path, "--child-update-check"});
  setenv("APPDATA", previous.c_str(), 1);
}

BENCHMARK(BM_QtEmptyWindowFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_EditorColdStartFirstFrame100KB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_EditorFirstFrameWhileUpdateCheckHangs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  self_path = fs::canonical("/proc/self/exe").string();
  if (argc >= 2 && std::string_view(argv[1]) == "--child-qt") return run_qt_child(argc, argv);
  if (argc >= 3 && std::string_view(argv[1]) == "--child-editor") return run_editor_child(argc, argv, argv[2]);
  if (argc >= 2 && std::string_view(argv[1]) == "--child-update-check") return run_update_check_child(argc, argv);

  const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (silent < 0 || ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(silent, 64) != 0 || ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return 1;
  silent_server_port = ntohs(address.sin_port);

  // A per-user folder of our own that has been through the first start.
  work_dir = fs::temp_directory_path() / ("nuv-startup-bench-" + std::to_string(getpid()));
  fs::create_directories(work_dir / "appdata" / "NUV");
  std::ofstream(work_dir / "appdata" / "NUV" / "settings.conf") << "onboarding_v1=completed\n";
  std::ofstream(work_dir / "report.md", std::ios::binary) << document_text(100 * 1024);
  setenv("APPDATA", (work_dir / "appdata").c_str(), 1);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(work_dir, ec);
  return 0;
}
