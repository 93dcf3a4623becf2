/*
 * Keeps fetched document sources on disk so that a link can be opened again without the network.
 * Saving runs through store_snapshot, which takes the folder lock, yields to a record from a later
 * request, writes, and then prunes the folder down to its limits. Loading takes no lock and relies
 * on records being replaced as a whole. It passes the stored source through prepare_snapshot
 * again, so a saved copy meets the same checks as a fresh download.
 */
#include "remote_document/cache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "file_access/file_access.h"
#include "platform/crypto/crypto.h"
#include "platform/json/json.h"
#include "platform/json/writer.h"
#include "platform/os/files.h"

namespace remote_document {

namespace fs = std::filesystem;
namespace json = platform::json;

namespace {

// Writes the high half of each byte first, so 0xa7 gives "a7". A 32-byte digest becomes the 64
// characters that hex_name looks for.
std::string hex(const std::array<std::uint8_t, 32>& d) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto b : d) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// One missing, mistyped or out-of-range member refuses the whole record, which callers then treat
// like an absent one. Duplicate members are refused as well, so the result cannot depend on which
// copy the parser would keep.
std::optional<Record> parse_record(std::string_view text) {
  auto v = json::parse(text, {.duplicates = json::Duplicates::Refuse});
  if (!v || !v->is_object()) return std::nullopt;
  const json::Value *url = v->find("url"), *commit = v->find("commit"), *source = v->find("source"),
                    *fetched = v->find("fetched_at"), *started = v->find("request_started");
  if (!url || !commit || !source || !fetched || !started) return std::nullopt;
  if (!url->is_string() || !commit->is_string() || !source->is_string()) return std::nullopt;
  if (!fetched->is_number() || !started->is_number()) return std::nullopt;
  auto f = fetched->as_u64();
  auto s = started->as_u128();
  if (!f || !s) return std::nullopt;
  return Record{url->as_string(), commit->as_string(), source->as_string(), *f, *s};
}

// Recognises names of the form record_path builds, so that pruning leaves other .json files in the
// folder alone.
bool hex_name(const std::string& stem) {
  return stem.size() == 64 &&
         std::all_of(stem.begin(), stem.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// An exclusive lock on the folder's lock file, held while the value lives.
class CacheLock {
 public:
  static std::expected<CacheLock, std::string> take(const std::string& folder) {
    const std::string path = folder + "/cache.lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(platform::os::file_error_from_errno(errno).message);
    // A signal can interrupt the wait before the lock is granted; that case retries, any other
    // error gives up.
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      // close may overwrite errno, so the cause is kept first.
      int e = errno;
      ::close(fd);
      return std::unexpected(platform::os::file_error_from_errno(e).message);
    }
    return CacheLock(fd);
  }
  // The source is left with -1, which its destructor skips. Without that, the temporary would
  // close the descriptor and drop the lock early.
  CacheLock(CacheLock&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  // Closing the descriptor releases the flock; the lock file itself stays in the folder.
  ~CacheLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  explicit CacheLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace

// The key holds the reference and not the commit, so a branch has one record that is overwritten
// as the branch moves. Blob and raw links to the same file share a key, and the fragment plays no
// part.
std::string cache_key(const RepositoryLink& link) { return original_file_url(link, link.reference); }

std::string record_path(const std::string& folder, const RepositoryLink& link) {
  return folder + "/" + hex(platform::crypto::sha256(cache_key(link))) + ".json";
}

std::string serialize_record(const Record& r) {
  json::Writer w;
  w.begin_object();
  w.key("url").string(r.url);
  w.key("commit").string(r.commit);
  w.key("source").string(r.source);
  w.key("fetched_at").unsigned_number(r.fetched_at);
  w.key("request_started").u128(r.request_started);
  w.end_object();
  return w.take();
}

std::optional<Record> read_cache_record(const std::string& path) {
  auto fd = platform::os::open_for_reading(path);
  if (!fd) return std::nullopt;
  struct stat st {};
  // fstat examines the descriptor that is already open, so the type and size belong to the file
  // read below even if the path is replaced meanwhile.
  if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > MAX_RECORD_BYTES)
    return std::nullopt;
  // Asking for one byte above the limit lets a file that grew after fstat show up as too large.
  auto bytes = platform::os::read_fd_capped(fd->get(), MAX_RECORD_BYTES + 1);
  if (!bytes || bytes->size() > MAX_RECORD_BYTES) return std::nullopt;
  return parse_record(*bytes);
}

std::optional<RepositorySnapshot> load_cached_snapshot(const std::string& folder, const RepositoryLink& link) {
  auto record = read_cache_record(record_path(folder, link));
  if (!record || record->url != cache_key(link)) return std::nullopt;
  auto snapshot = prepare_snapshot(link, record->commit, record->source);
  if (!snapshot) return std::nullopt;
  // prepare_snapshot stamps the current time, so the time of the original fetch is put back.
  snapshot->fetched_at = record->fetched_at;
  return std::move(*snapshot);
}

std::expected<void, std::string> store_snapshot(const std::string& folder, const RepositorySnapshot& snapshot,
                                                unsigned __int128 request_started) {
  if (auto made = file_access::create_folders(folder); !made) return std::unexpected(made.error().message);
  // The folder must exist before its lock file can be created. The lock is held until return,
  // which makes comparing, writing and pruning one step for other savers.
  auto lock = CacheLock::take(folder);
  if (!lock) return std::unexpected(lock.error());
  const std::string path = record_path(folder, snapshot.link);
  // The later request wins, whichever finishes first: if a fetch started at 200 has stored its
  // record, one started at 100 leaves it in place and still reports success. Equal times
  // overwrite.
  if (auto existing = read_cache_record(path); existing && existing->request_started > request_started) return {};
  const std::string text = serialize_record(
      Record{cache_key(snapshot.link), snapshot.commit, snapshot.source, snapshot.fetched_at, request_started});
  // read_cache_record refuses anything larger, so writing it would replace a usable record with an
  // unreadable one.
  if (text.size() > MAX_RECORD_BYTES) return std::unexpected(std::string(kRecordTooLarge));
  if (auto written = file_access::write_file_atomically(path, text); !written)
    return std::unexpected(written.error().message);
  return prune_cache(folder, path, text.size());
}

// Expects the caller to hold the folder lock and to have written the record already. That record
// is never a candidate for removal, but its size counts towards the total.
std::expected<void, std::string> prune_cache(const std::string& folder, const std::string& written,
                                             std::uint64_t written_size) {
  struct Candidate {
    fs::file_time_type time;
    std::string path;
    std::uint64_t size;
  };
  std::vector<Candidate> candidates;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::unexpected(ec.message());
  const fs::path written_path(written);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(ec.message());
    const fs::directory_entry& entry = *it;
    if (entry.path() == written_path) continue;
    auto status = entry.symlink_status(ec);
    if (ec) return std::unexpected(ec.message());
    if (!fs::is_regular_file(status)) continue;  // folders, links and everything else stay
    if (entry.path().extension() != ".json" || !hex_name(entry.path().stem().string())) continue;
    auto size = entry.file_size(ec);
    if (ec) return std::unexpected(ec.message());
    auto time = entry.last_write_time(ec);
    if (ec) return std::unexpected(ec.message());
    candidates.push_back({time, entry.path().string(), size});
  }
  // Newest first, so the oldest records are the first to lose their place. The path breaks ties
  // between equal times.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.time != b.time) return a.time > b.time;
    if (a.path != b.path) return a.path > b.path;
    return a.size > b.size;
  });
  std::uint64_t total = written_size;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    // A record that does not fit is removed, but smaller, older ones after it may still be kept.
    // With 10 MiB written and others of 16, 16, 10 and 5 MiB, the total goes 26, 42, skips the 10
    // (52 is over 48) and ends at 47.
    if (i < MAX_OTHER_RECORDS && total + c.size <= MAX_CACHE_BYTES) {
      total += c.size;
      continue;
    }
    // remove returns false without an error when the file is already gone, which is fine here.
    if (!fs::remove(c.path, ec) && ec) return std::unexpected(ec.message());
  }
  return {};
}

}  // namespace remote_document
