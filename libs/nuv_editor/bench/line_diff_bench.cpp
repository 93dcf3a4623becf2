// Line diff of two 10,000-line documents with 1% and with 50% of the lines
// changed, beside `git diff --no-index` on the same two files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "nuv_editor/line_diff.h"
#include "platform/os/process.h"

namespace {

constexpr int kLines = 10000;

struct Pair {
    std::string dir;
    std::string old_text;
    std::string new_text;
    std::string old_path;
    std::string new_path;
};

// A Markdown-like document and a copy with `percent` of its lines replaced
// at random positions.
Pair make_pair(int percent) {
    // The seed depends only on percent (7920 for 1, 395951 for 50), so repeated runs of one build
    // compare the same texts.
    std::mt19937 rng(static_cast<unsigned>(percent) * 7919u + 1u);
    std::uniform_int_distribution<int> roll(0, 99);
    Pair pair;
    for (int k = 0; k < kLines; ++k) {
        std::string line;
        // Each block of 40 lines is a heading, a blank, 37 paragraph lines (remainders 2 to 38)
        // and a blank, which gives sections 0 to 249.
        if (k % 40 == 0) {
            line = "## Section " + std::to_string(k / 40) + "\n";
        } else if (k % 40 == 1 || k % 40 == 39) {
            line = "\n";
        } else {
            line = "Paragraph line " + std::to_string(k) + " of the document, with some words to compare.\n";
        }
        pair.old_text += line;
        // A roll is 0 to 99, so percent 1 replaces a line only on a 0: about 100 lines, not
        // exactly 100. Headings and blanks can be replaced too, and both texts keep the same line
        // count.
        pair.new_text += roll(rng) < percent ? "Changed line " + std::to_string(k) + " with new words.\n" : line;
    }
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char dir[] = "/tmp/nuv-diff-bench-XXXXXX";
    if (::mkdtemp(dir) == nullptr) std::abort();
    pair.dir = dir;
    pair.old_path = std::string(dir) + "/old.md";
    pair.new_path = std::string(dir) + "/new.md";
    // The temporary stream closes at the end of the statement, so the file is complete before git
    // reads it.
    std::ofstream(pair.old_path, std::ios::binary) << pair.old_text;
    std::ofstream(pair.new_path, std::ios::binary) << pair.new_text;
    return pair;
}

// The first call builds both pairs, whichever is asked for. Any percent other than 1 gets the 50%
// pair.
const Pair& pair_for(int percent) {
    static const Pair one = make_pair(1);
    static const Pair half = make_pair(50);
    return percent == 1 ? one : half;
}

void BM_DiffLines(benchmark::State& state) {
    // Taken before the loop so that building the texts and files is not timed.
    const Pair& pair = pair_for(static_cast<int>(state.range(0)));
    std::size_t edits = 0;
    for (auto _ : state) {
        auto result = document_versions::diff_lines(pair.old_text, pair.new_text);
        edits = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["edits"] = static_cast<double>(edits);
}
BENCHMARK(BM_DiffLines)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GitDiffNoIndex(benchmark::State& state) {
    const Pair& pair = pair_for(static_cast<int>(state.range(0)));
    platform::os::ProcessOptions options;
    options.argv = {"git", "--no-pager", "diff", "--no-index", "--no-color", "--no-ext-diff", "--",
                    pair.old_path, pair.new_path};
    // Keeps the machine's system and user git settings from changing the diff being timed.
    options.set_env = {{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_CONFIG_GLOBAL", "/dev/null"}};
    for (auto _ : state) {
        auto result = platform::os::run_process(options);
        // With --no-index git exits with 1 when the files differ, so 0 counts as a failure here
        // too.
        if (!result || result->exit_code != 1) {
            state.SkipWithError("git diff --no-index failed");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
}
// Git works in a child process, so wall time is reported rather than this process's CPU time.
BENCHMARK(BM_GitDiffNoIndex)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cost of starting git at all, to read the figures above against.
void BM_GitStartOnly(benchmark::State& state) {
    platform::os::ProcessOptions options;
    options.argv = {"git", "--version"};
    for (auto _ : state) {
        auto result = platform::os::run_process(options);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_GitStartOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // With an error code, a failed removal does not throw.
    std::error_code ignored;
    std::filesystem::remove_all(pair_for(1).dir, ignored);
    std::filesystem::remove_all(pair_for(50).dir, ignored);
    return 0;
}
