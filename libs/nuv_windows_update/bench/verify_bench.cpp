// SHA-256 of a 100 MB downloaded package as the update chain checks it
// (read through the system layer's checked file, 64 KiB at a time), beside
// the system's sha256sum on the same file in the same run. The counter
// "MB_per_s" of the two rows compares them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "nuv_windows_update/native.h"
#include "platform/os/files.h"
#include "platform/update_os/fake_update_os.h"

// POSIX leaves the declaration of environ to the program; it hands sha256sum this process's
// environment, including the search path.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPackageBytes = 100u << 20;
const std::string kPackage = "C:\\Users\\u\\AppData\\Local\\Temp\\nuv-update-0\\package.msi";

// Member order matters: machine is built from root's path, and destruction runs backwards, so the
// temporary folder is the last to go.
struct Fixture {
  platform::os::TempFolder root = std::move(platform::os::TempFolder::create("nuv-verify-bench-").value());
  platform::update_os::fake::Machine machine{root.path()};
  std::unique_ptr<platform::update_os::Services> os;
  std::string host;
  Fixture() {
    host = machine.host_path(kPackage);
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream out(host, std::ios::binary);
    std::mt19937_64 random(7);
    // A block is 65,536 words of 8 bytes, or 524,288 bytes; 200 of them make exactly the
    // 104,857,600 bytes of kPackageBytes. The fixed seed gives the same content in each run.
    std::vector<std::uint64_t> block(1 << 16);
    for (std::size_t written = 0; written < kPackageBytes; written += block.size() * 8) {
      for (auto& word : block) word = random();
      out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 8));
    }
    out.close();
    os = machine.services_for(machine.add_process("C:\\Program Files\\NUV\\nuv.exe", false));
  }
};

Fixture& fixture() {
  // Built on the first call and shared by both benchmarks. Each of them calls this before its
  // loop, so writing the package is not timed.
  static Fixture f;
  return f;
}

void BM_VerifyPackageSha256(benchmark::State& state) {
  Fixture& f = fixture();
  const native::System sys{f.os.get(), {}};
  for (auto _ : state) {
    // Opening is part of the timed work, as it is for sha256sum, which opens the file anew in each
    // round.
    auto file = native::open_update_file(sys, kPackage);
    if (!file) return state.SkipWithError(file.error().c_str());
    auto digest = native::file_sha256(**file);
    if (!digest) return state.SkipWithError(digest.error().c_str());
    benchmark::DoNotOptimize(digest->data());
  }
  // The counter is multiplied by the iterations and divided by the time: 5 rounds of 104.8576 MB
  // in 0.5 s give about 1049.
  state.counters["MB_per_s"] = benchmark::Counter(double(kPackageBytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Sha256sum(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"sha256sum", f.host.c_str(), nullptr};
    const int started = posix_spawnp(&pid, "sha256sum", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return state.SkipWithError("sha256sum could not be started");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return state.SkipWithError("sha256sum failed");
  }
  state.counters["MB_per_s"] = benchmark::Counter(double(kPackageBytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Real time is needed for a fair comparison, since a child's work does not count as this process's
// CPU time.
BENCHMARK(BM_VerifyPackageSha256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
