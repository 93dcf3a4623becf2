// Loading a repository document: the commit the link's reference names, the
// raw file at that commit, its checks (size, UTF-8, not HTML), its relative
// links made absolute at the same commit, and its blocks. With a cache
// folder a transient network failure falls back to the saved copy and every
// fresh snapshot is saved.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "nuv_document/block.h"
#include "platform/http/http.h"
#include "remote_document/link.h"
#include "remote_http/remote_http.h"

namespace remote_document {

enum class FetchMode : std::uint8_t { Open = 0, SavedCopyOnly = 1, Refresh = 2 };

struct RepositorySnapshot {
  RepositoryLink link;
  std::string commit;             // 40 or 64 hexadecimal digits
  std::string resolved_markdown;  // what is shown
  std::string source;             // as fetched; what the offline copy keeps
  std::uint64_t fetched_at = 0;   // Unix seconds
};
using SharedSnapshot = std::shared_ptr<const RepositorySnapshot>;

struct Failed {
  std::string message;
  bool final = false;  // true: no fallback to the saved copy
};
struct Skipped {};
using NetworkOutcome = std::variant<SharedSnapshot, Failed, Skipped>;

struct RepositoryLoad {
  std::vector<nuv_document::BlockData> blocks;
  SharedSnapshot snapshot;
  bool from_cache = false;
  bool offline_copy_not_saved = false;
  // The parse of the snapshot's resolved text (the blocks above are its blocks).
  std::optional<nuv_document::ParsedDocument> parsed;
};

inline constexpr std::size_t MAX_FILE_BYTES = 2'097'152;
inline constexpr std::size_t MAX_RESOLVED_BYTES = 8'388'608;
inline constexpr std::size_t MAX_BLOCKS = 2048;

inline constexpr std::string_view kNoSavedCopy = "No saved copy is available for this link.";
inline constexpr std::string_view kTooManyBlocks = "Repository Markdown supports up to 2048 blocks per document.";

// How a fetch reaches the network; tests add a certificate authority.
struct FetchOptions {
  remote_http::ClientTrust trust;
};

bool is_commit_id(std::string_view text);
// Whole nanoseconds since the Unix epoch (0 before 1970).
unsigned __int128 now_nanoseconds();

// The whole fetch; runs on the HTTP runtime's worker (blocking). `cancel`
// stops the requests at their next wait.
std::expected<RepositoryLoad, std::string> fetch_snapshot(const RepositoryLink& link, FetchMode mode,
                                                          const std::optional<std::string>& cache_folder,
                                                          const std::atomic<bool>* cancel = nullptr,
                                                          const FetchOptions& options = {});

std::expected<std::string, Failed> fetch_bytes(const platform::http::Client& client, const std::string& url,
                                               const std::atomic<bool>* cancel = nullptr);

std::expected<RepositorySnapshot, std::string> prepare_snapshot(const RepositoryLink& link, std::string_view commit,
                                                                std::string_view bytes);

std::expected<RepositoryLoad, std::string> prepare_blocks(SharedSnapshot snapshot, bool from_cache);

std::expected<RepositoryLoad, std::string> complete_load(const std::optional<std::string>& cache_folder, FetchMode mode,
                                                         NetworkOutcome outcome, const RepositoryLink& link,
                                                         unsigned __int128 request_started);

}  // namespace remote_document
