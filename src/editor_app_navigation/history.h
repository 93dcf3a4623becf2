// The back and forward history of a window: the places it has shown (a
// document and a reading position). Entries move between the two stacks only
// when a navigation has completed, so a cancelled or failed navigation leaves
// both as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nuv_editor/reading_anchor.h"
#include "remote_document/fetch.h"

namespace nuv::editor_app_navigation {

inline constexpr std::size_t kHistoryLimit = 128;
// The repository snapshots one stack keeps may hold this much text together.
inline constexpr std::size_t kHistorySnapshotBytes = 24u * 1024 * 1024;

// A repository snapshot as a place of the history: the shared snapshot
// (compared by identity) and whether it came from the offline copy.
struct RepositoryPlace {
  remote_document::SharedSnapshot snapshot;
  bool from_cache = false;
  bool operator==(const RepositoryPlace&) const = default;
};

// The text a snapshot keeps, as the history's budget counts it.
std::size_t snapshot_bytes(const RepositoryPlace& place);

struct HistoryEntry {
  std::string path;  // the local document (empty for a repository snapshot)
  reading_anchor::StoredAnchor anchor;
  std::optional<RepositoryPlace> repository;  // set: the place is this snapshot
  bool operator==(const HistoryEntry&) const = default;
};

enum class NavigationKind : std::uint8_t { New, Back, Forward };

struct NavigationRequest {
  NavigationKind kind = NavigationKind::New;
  std::optional<std::string> fragment;                 // New: the heading anchor to go to
  std::optional<reading_anchor::StoredAnchor> target;  // Back, Forward: where to show the entry
  std::optional<HistoryEntry> current;                 // the place being left; none when untitled
};

struct NavigationHistory {
  std::vector<HistoryEntry> back, forward;  // newest last

  // Moves the entries for a completed navigation: Back drops the newest back
  // entry (the one returned to) and keeps the place left on the forward
  // stack; Forward mirrors it; New empties the forward stack and keeps the
  // place left on the back stack. Then both stacks keep their newest 128,
  // and stop at the first older snapshot that would take the snapshots they
  // keep over 24 MiB of text.
  void complete(const NavigationRequest& request);
};

}  // namespace nuv::editor_app_navigation
