// Moving a folder of 1,000 documents holding 10,000 relative links (the
// check that no link leaves the folder, then the move with the style
// associations), beside `cp -r` of the same folder.
#include "file_panel/moves.h"
#include "platform/os/files.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Tree {
    platform::os::TempFolder folder;
    std::string root;  // holds "docs" (or "moved/docs" between moves) and "data"
};

// 10 subfolders of 100 documents; each document links to 9 of its
// neighbours (some in the next folder) and shows one image.
Tree& tree() {
    static std::optional<Tree> made;
    if (!made) {
        auto folder = platform::os::TempFolder::create("nuv-move-bench-").value();
        const std::string root = platform::os::canonical_path(folder.path()).value();
        made.emplace(Tree{std::move(folder), root});
        fs::create_directories(fs::path(root) / "data");
        fs::create_directories(fs::path(root) / "moved");
        for (int f = 0; f < 10; ++f) {
            const fs::path dir = fs::path(root) / "docs" / ("part" + std::to_string(f));
            fs::create_directories(dir / "img");
            (void)platform::os::atomic_replace((dir / "img" / "figure.png").string(), "png");
            for (int i = 0; i < 100; ++i) {
                std::string text = "# Chapter " + std::to_string(i) + "\n\n![figure](img/figure.png)\n\n";
                for (int k = 1; k <= 9; ++k) {
                    const int j = (i + k) % 100;
                    text += k % 3 == 0 ? "See [next part](../part" + std::to_string((f + 1) % 10) + "/doc" +
                                             std::to_string(j) + ".md#top).\n"
                                       : "See [doc " + std::to_string(j) + "](doc" + std::to_string(j) + ".md).\n";
                }
                (void)platform::os::atomic_replace((dir / ("doc" + std::to_string(i) + ".md")).string(), text);
            }
        }
    }
    return *made;
}

void BM_MoveFolderOfDocuments(benchmark::State& state) {
    Tree& t = tree();
    const std::string data = t.root + "/data";
    // Each run starts wherever the last one left the folder.
    std::string from = t.root + "/docs", to = t.root + "/moved/docs";
    if (!fs::exists(from)) std::swap(from, to);
    for (auto _ : state) {
        auto plan = document_moves::check_movable(from, to);
        if (!plan) {
            state.SkipWithError(("planning: " + plan.error().message).c_str());
            return;
        }
        auto moved = document_moves::move_document(std::move(*plan), data);
        if (!moved) {
            state.SkipWithError(("moving: " + moved.error().message).c_str());
            return;
        }
        std::swap(from, to);
    }
}
BENCHMARK(BM_MoveFolderOfDocuments)->Unit(benchmark::kMillisecond);

void BM_CopyFolderWithCp(benchmark::State& state) {
    Tree& t = tree();
    const std::string from = fs::exists(t.root + "/docs") ? t.root + "/docs" : t.root + "/moved/docs";
    const std::string copy = t.root + "/copy";
    const std::string command = "cp -r '" + from + "' '" + copy + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cp -r failed");
            return;
        }
        state.PauseTiming();
        fs::remove_all(copy);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CopyFolderWithCp)->Unit(benchmark::kMillisecond);

}  // namespace
