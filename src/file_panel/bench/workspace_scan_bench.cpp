// Scanning a workspace of 10,000 Markdown files in 1,000 folders, beside a
// plain recursive directory walk of the same tree.
#include "file_panel/workspace_scan.h"
#include "platform/os/files.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Built by the first benchmark that asks and then shared, so both walk the same files. The f / 100
// level spreads the folders over g0 to g9: f = 257 gives g2/f257, holding n0.md to n9.md.
const std::string& tree() {
    static std::optional<platform::os::TempFolder> folder;
    if (!folder) {
        folder.emplace(platform::os::TempFolder::create("nuv-scan-bench-").value());
        for (int f = 0; f < 1000; ++f) {
            const fs::path dir = fs::path(folder->path()) / ("g" + std::to_string(f / 100)) / ("f" + std::to_string(f));
            fs::create_directories(dir);
            for (int i = 0; i < 10; ++i) {
                const int fd = ::open((dir / ("n" + std::to_string(i) + ".md")).c_str(), O_WRONLY | O_CREAT, 0644);
                if (fd >= 0) ::close(fd);
            }
        }
    }
    return folder->path();
}

void BM_ScanWorkspace(benchmark::State& state) {
    // Fetched before the timed loop, so creating the 10,000 files is not counted.
    const std::string& root = tree();
    for (auto _ : state) {
        auto scan = file_tree::scan_workspace(root);
        // Keeps the optimizer from dropping a result that nothing else reads.
        benchmark::DoNotOptimize(scan);
    }
}
BENCHMARK(BM_ScanWorkspace)->Unit(benchmark::kMillisecond);

// The peer: std::filesystem's recursive walk, counting Markdown files.
void BM_RecursiveDirectoryIterator(benchmark::State& state) {
    const std::string& root = tree();
    for (auto _ : state) {
        size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            // The extension is compared exactly, and the type test keeps a folder with such a name
            // out of the count.
            if (entry.is_regular_file() && entry.path().extension() == ".md") ++files;
        }
        benchmark::DoNotOptimize(files);
    }
}
BENCHMARK(BM_RecursiveDirectoryIterator)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
