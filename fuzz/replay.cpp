// Runs a libFuzzer target without libFuzzer: every file given (folders are
// walked in name order) is passed to LLVMFuzzerTestOneInput, then a fixed
// number of mutations of each, chosen by a seeded generator so every run
// tries the same inputs. The normal build links each fuzz target with this
// file and registers it as a test over the target's seed corpus; the fuzz
// build links the same target with libFuzzer instead.
//
//   <target> [--mutations N] [--max-len BYTES] <file or folder>...
//
// A crash or abort names the input; a crashing mutation is written to
// "crash-replay-<n>" in the working folder so it can be run again alone.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// What is being run, for the crash handler (which may only use
// async-signal-safe calls).
const char* g_current_name = "";
const std::string* g_current_bytes = nullptr;
bool g_current_is_mutation = false;
char g_crash_file[64] = "";

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void write_text(int fd, const char* text) { write_all(fd, text, std::strlen(text)); }

void on_crash(int signal_number) {
  write_text(2, "\nfuzz replay: crashed on ");
  write_text(2, g_current_name);
  if (g_current_is_mutation && g_current_bytes != nullptr) {
    const int fd = ::open(g_crash_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      write_all(fd, g_current_bytes->data(), g_current_bytes->size());
      ::close(fd);
      write_text(2, " (input written to ");
      write_text(2, g_crash_file);
      write_text(2, ")");
    }
  }
  write_text(2, "\n");
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

struct Input {
  std::string name;
  std::string bytes;
};

// xorshift64*: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }

 private:
  std::uint64_t state_;
};

constexpr std::string_view kInteresting[] = {
    "\0", "\xff", "\x7f", "\x80", "\n", "\r\n", "\t", " ", "\"", "\\", "<", ">", "[", "]", "{", "}", "(", ")",
    ":", ";", ",", "-", "0", "-1", "9999999999", "1e308", "NaN", "%", "&", "#", "`", "*", "_", "$", "|",
    "\xc3\xa9", "\xe2\x80\x8b", "\xf0\x9f\x98\x80", "\xed\xa0\x80", "\xc0\xaf"};

std::string mutate(const std::string& seed, const std::vector<Input>& all, Random& random, std::size_t max_len) {
  std::string out = seed;
  const std::size_t steps = 1 + random.below(4);
  for (std::size_t step = 0; step < steps; ++step) {
    const std::size_t at = random.below(out.size() + 1);
    switch (random.below(8)) {
      case 0:  // flip a bit
        if (!out.empty()) out[random.below(out.size())] ^= static_cast<char>(1u << random.below(8));
        break;
      case 1:  // replace a byte
        if (!out.empty()) out[random.below(out.size())] = static_cast<char>(random.below(256));
        break;
      case 2: {  // insert a token that parsers care about
        const std::string_view token = kInteresting[random.below(std::size(kInteresting))];
        out.insert(at, token.data(), token.size());
        break;
      }
      case 3:  // erase a run
        if (at < out.size()) out.erase(at, 1 + random.below(std::min<std::size_t>(16, out.size() - at)));
        break;
      case 4:  // repeat a run
        if (at < out.size()) {
          const std::string run = out.substr(at, 1 + random.below(std::min<std::size_t>(32, out.size() - at)));
          const std::size_t times = 1 + random.below(8);
          for (std::size_t i = 0; i < times; ++i) out.insert(at, run);
        }
        break;
      case 5: {  // splice in a piece of another seed
        const std::string& other = all[random.below(all.size())].bytes;
        if (!other.empty()) {
          const std::size_t from = random.below(other.size());
          out.insert(at, other, from, 1 + random.below(std::min<std::size_t>(64, other.size() - from)));
        }
        break;
      }
      case 6:  // cut the end off
        out.resize(at);
        break;
      default:  // swap two bytes
        if (out.size() > 1) std::swap(out[random.below(out.size())], out[random.below(out.size())]);
        break;
    }
  }
  if (out.size() > max_len) out.resize(max_len);
  return out;
}

void run_one(const std::string& name, const std::string& bytes, bool mutation) {
  g_current_name = name.c_str();
  g_current_bytes = &bytes;
  g_current_is_mutation = mutation;
  // The target gets a copy in its own allocation, as under libFuzzer, so
  // reads past the end are caught by a sanitizer build.
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  (void)LLVMFuzzerTestOneInput(copy.empty() ? nullptr : copy.data(), copy.size());
}

bool read_file(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mutations = 0;
  std::size_t max_len = 64 * 1024;
  std::vector<std::filesystem::path> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--mutations" && i + 1 < argc) {
      mutations = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--max-len" && i + 1 < argc) {
      max_len = std::strtoull(argv[++i], nullptr, 10);
    } else {
      paths.emplace_back(arg);
    }
  }
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);

  std::vector<Input> inputs;
  for (const auto& path : paths) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
      for (const auto& file : files) {
        Input input{file.string(), {}};
        if (read_file(file, input.bytes)) inputs.push_back(std::move(input));
      }
    } else {
      Input input{path.string(), {}};
      if (!read_file(path, input.bytes)) {
        std::fprintf(stderr, "fuzz replay: cannot read %s\n", path.string().c_str());
        return 2;
      }
      inputs.push_back(std::move(input));
    }
  }

  for (int s : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(s, on_crash);
  std::snprintf(g_crash_file, sizeof g_crash_file, "crash-replay-%d", static_cast<int>(::getpid()));

  run_one("(empty input)", std::string(), false);
  for (const Input& input : inputs) run_one(input.name, input.bytes, false);
  std::size_t mutated = 0;
  if (!inputs.empty()) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      Random random(i + 1);
      for (std::size_t m = 0; m < mutations; ++m) {
        const std::string name = inputs[i].name + " (mutation " + std::to_string(m) + ")";
        run_one(name, mutate(inputs[i].bytes, inputs, random, max_len), true);
        ++mutated;
      }
    }
  }
  std::printf("fuzz replay: %zu seeds and %zu mutations ran cleanly\n", inputs.size() + 1, mutated);
  return 0;
}
