// The window's edit history: whole-document snapshots for Undo and Redo,
// bounded to a number of undo steps, never storing a snapshot equal to the
// newest undo entry twice.
//
// Generic over the snapshot type and its equality: the window's snapshot
// compares with its own `equals`; any type with an `equals` member or with
// operator== works with the default.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace history {

inline constexpr size_t kUndoLimit = 50;

// Uses `a.equals(b)` when the snapshot has it, else `a == b`.
struct SnapshotEquals {
  template <class T>
  bool operator()(const T& a, const T& b) const {
    if constexpr (requires { a.equals(b); }) {
      return a.equals(b);
    } else {
      return a == b;
    }
  }
};

template <class Snapshot, class Equals = SnapshotEquals>
class EditHistory {
 public:
  explicit EditHistory(size_t limit = kUndoLimit, Equals equals = {}) : limit_(limit), equals_(std::move(equals)) {}

  // Records an undo point at the given state; an unchanged state adds no
  // step and keeps the redo stack.
  void push(Snapshot s) {
    if (undo_.empty() || !equals_(undo_.back(), s)) {
      push_bounded(s);
      redo_.clear();
    }
    current_ = std::move(s);
  }

  // Records that the document moved from `current` to `n`.
  void commit(Snapshot n) {
    Snapshot previous = current_ ? std::move(*current_) : n;
    if (equals_(previous, n)) {
      current_ = std::move(n);
      return;
    }
    push_bounded(std::move(previous));
    redo_.clear();
    current_ = std::move(n);
  }

  // The state to restore, given the present one; none when nothing to undo.
  std::optional<Snapshot> undo(Snapshot present) {
    if (undo_.empty()) return std::nullopt;
    Snapshot e = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back(std::move(present));
    current_ = e;
    return e;
  }

  std::optional<Snapshot> redo(Snapshot present) {
    if (redo_.empty()) return std::nullopt;
    Snapshot e = std::move(redo_.back());
    redo_.pop_back();
    push_bounded(std::move(present));
    current_ = e;
    return e;
  }

  // Forgets every step; `s` becomes current.
  void reset(Snapshot s) {
    undo_.clear();
    redo_.clear();
    current_ = std::move(s);
  }

  // The bounded append to the undo stack: an entry equal to the newest one is
  // dropped, and past the limit the oldest entry goes.
  void push_bounded(Snapshot s) {
    if (!undo_.empty() && equals_(undo_.back(), s)) return;
    undo_.push_back(std::move(s));
    if (undo_.size() > limit_) undo_.erase(undo_.begin());
  }

  // A history with the same limit holding exactly these stacks (a copy whose
  // snapshots were rewritten, for example).
  EditHistory with_stacks(std::vector<Snapshot> undo, std::vector<Snapshot> redo,
                          std::optional<Snapshot> current) const {
    EditHistory h(limit_, equals_);
    h.undo_ = std::move(undo);
    h.redo_ = std::move(redo);
    h.current_ = std::move(current);
    return h;
  }

  const std::vector<Snapshot>& undo_stack() const { return undo_; }
  const std::vector<Snapshot>& redo_stack() const { return redo_; }
  const std::optional<Snapshot>& current() const { return current_; }
  // Moves the baseline without adding an undo step.
  void set_current(Snapshot s) { current_ = std::move(s); }
  size_t limit() const { return limit_; }

 private:
  std::vector<Snapshot> undo_;
  std::vector<Snapshot> redo_;
  std::optional<Snapshot> current_;
  size_t limit_;
  Equals equals_;
};

}  // namespace history
