// The offline copies of repository documents: one JSON record per file web
// URL in a per-user folder, replaced atomically, at most 24 records and
// 48 MiB, saves serialised by a lock file. A damaged record reads as none.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "remote_document/fetch.h"

namespace remote_document {

struct Record {
  std::string url;
  std::string commit;
  std::string source;
  std::uint64_t fetched_at = 0;
  unsigned __int128 request_started = 0;
};

inline constexpr std::size_t MAX_RECORD_BYTES = 16'777'216;
inline constexpr std::size_t MAX_OTHER_RECORDS = 23;
inline constexpr std::uint64_t MAX_CACHE_BYTES = 50'331'648;
inline constexpr std::string_view kRecordTooLarge = "Repository cache record exceeds its limit";

// "<folder>/<sha256 of the key>.json"
std::string cache_key(const RepositoryLink& link);
std::string record_path(const std::string& folder, const RepositoryLink& link);

std::string serialize_record(const Record& record);
std::optional<Record> read_cache_record(const std::string& path);
std::optional<RepositorySnapshot> load_cached_snapshot(const std::string& folder, const RepositoryLink& link);
std::expected<void, std::string> store_snapshot(const std::string& folder, const RepositorySnapshot& snapshot,
                                                unsigned __int128 request_started);
std::expected<void, std::string> prune_cache(const std::string& folder, const std::string& written,
                                             std::uint64_t written_size);

}  // namespace remote_document
