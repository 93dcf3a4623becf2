/*
 * Represents a text as views into shared, unchanging strings, grouped into shared runs, so that an
 * edited text reuses what the edit did not touch. The constructors cut bytes into pieces and
 * append_runs groups them, append_run keeping starts_ and size_ in step; replaced() rewrites the
 * runs around an edit and takes the others over by pointer. The difference functions reduce two
 * texts to one changed stretch, which with_text feeds to replaced(). Rebase points texts made
 * earlier at a single new buffer of the current text, so that large old strings can be let go.
 */
#include "editor_app/shared_text.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/common_bytes.h"
#include "platform/base/side_by_side.h"

namespace nuv::editor_app {

using platform::base::common_head;
using platform::base::common_tail;

Difference difference(std::string_view a, std::string_view b) {
  const std::size_t head = common_head(a, b);
  // The tail may take no more than the head left of the shorter text. From "aa" to "aaa" the head
  // is 2 and leaves 0, giving an insert of "a" at 2; a tail of 2 would make the length below wrap.
  const std::size_t tail = common_tail(a, b, std::min(a.size(), b.size()) - head);
  return {head, a.size() - tail, b.substr(head, b.size() - tail - head)};
}

SharedText SharedText::with_text(std::string_view bytes, std::string_view text) const {
  // The bytes passed in have to be exactly this text, since offsets found in them are applied to
  // its pieces. An equal text returns the same runs.
  const Difference d = difference(bytes, text);
  if (d.none()) return *this;
  return replaced(d.start, d.end, d.with);
}

// Tells how to turn the given bytes into this text. The result views the string passed as with, so
// it is good while that string lives and stays unchanged.
Difference SharedText::difference_from(std::string_view bytes, std::string& with) const {
  const std::vector<std::string_view> parts = pieces();
  std::size_t head = 0;
  for (std::string_view p : parts) {
    // The start is cut to the size because substr throws past the end. When the given bytes are
    // the shorter, n falls below the piece's size and the loop ends.
    const std::string_view here = bytes.substr(std::min(head, bytes.size()), p.size());
    const std::size_t n = here.data() == p.data() ? here.size() : common_head(here, p);
    head += n;
    if (n < p.size()) break;
  }
  // The tail, no longer than what the head leaves of either text.
  const std::size_t room = std::min(bytes.size(), size_) - head;
  std::size_t tail = 0;
  for (auto it = parts.rbegin(); it != parts.rend() && tail < room; ++it) {
    const std::size_t n = std::min(it->size(), bytes.size() - tail);
    const std::string_view here = bytes.substr(bytes.size() - tail - n, n), mine = it->substr(it->size() - n);
    const std::size_t same = here.data() == mine.data() ? n : common_tail(here, mine, n);
    tail += same;
    if (same < it->size()) break;
  }
  // The last piece compared may match further than the room allows. For "aba" against "abcba" in
  // one piece the head is 2 and the room 1; the tail matches 2 and is cut to 1, and "cb" goes in
  // at 2.
  tail = std::min(tail, room);
  with.clear();
  with.reserve(size_ - tail - head);
  std::size_t at = 0;
  for (std::string_view p : parts) {
    const std::size_t from = std::max(at, head), to = std::min(at + p.size(), size_ - tail);
    if (from < to) with.append(p.substr(from - at, to - from));
    at += p.size();
  }
  return {head, bytes.size() - tail, with};
}

Difference SharedText::difference_from(const SharedText& other, std::string& with) const {
  const std::vector<std::string_view> mine = pieces(), theirs = other.pieces();
  // The common head, piece by piece: bytes at one address are the same.
  std::size_t head = 0;
  for (std::size_t i = 0, j = 0, at_i = 0, at_j = 0; i < mine.size() && j < theirs.size();) {
    const std::string_view x = mine[i].substr(at_i), y = theirs[j].substr(at_j);
    // The two texts may be cut at different places, so a step covers the shorter remainder: pieces
    // of 10 and 6 against 4 and 12 are walked in steps of 4, 6 and 6.
    const std::size_t n = std::min(x.size(), y.size());
    const std::size_t same = x.data() == y.data() ? n : common_head(x.substr(0, n), y.substr(0, n));
    head += same;
    if (same < n) break;
    at_i += n;
    at_j += n;
    if (at_i == mine[i].size()) ++i, at_i = 0;
    if (at_j == theirs[j].size()) ++j, at_j = 0;
  }
  // The tail, no longer than what the head leaves of either text.
  const std::size_t room = std::min(size_, other.size_) - head;
  std::size_t tail = 0;
  for (std::size_t i = mine.size(), j = theirs.size(), cut_i = 0, cut_j = 0; i > 0 && j > 0 && tail < room;) {
    const std::string_view x = mine[i - 1].substr(0, mine[i - 1].size() - cut_i);
    const std::string_view y = theirs[j - 1].substr(0, theirs[j - 1].size() - cut_j);
    const std::size_t n = std::min({x.size(), y.size(), room - tail});
    const std::string_view xs = x.substr(x.size() - n), ys = y.substr(y.size() - n);
    const std::size_t same = xs.data() == ys.data() ? n : common_tail(xs, ys, n);
    tail += same;
    if (same < n) break;
    cut_i += n;
    cut_j += n;
    if (cut_i == mine[i - 1].size()) --i, cut_i = 0;
    if (cut_j == theirs[j - 1].size()) --j, cut_j = 0;
  }
  // The stretch between, written out of the pieces; a long one (a long
  // list's items numbered anew) a part a thread side by side.
  std::vector<std::string_view> parts;
  std::vector<std::size_t> starts;  // of each part in the stretch
  std::size_t at = 0, length = 0;
  for (std::string_view p : mine) {
    const std::size_t from = std::max(at, head), to = std::min(at + p.size(), size_ - tail);
    if (from < to) {
      parts.push_back(p.substr(from - at, to - from));
      starts.push_back(length);
      length += to - from;
    }
    at += p.size();
    if (at >= size_ - tail) break;
  }
  with.clear();
  // (The size asked for, not the one handed in: this library hands in the
  // new capacity when the string grows.)
  with.resize_and_overwrite(length, [&](char* out, std::size_t) {
    const std::size_t n = length;
    constexpr std::size_t kLeast = std::size_t{4} << 20;
    platform::base::in_parts(n, platform::base::part_count(n, kLeast), [&](std::size_t, std::size_t a, std::size_t b) {
      // The parts over bytes a..b of the stretch.
      std::size_t k = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), a) - starts.begin()) - 1;
      for (std::size_t x = a; x < b; ++k) {
        // The first part may be entered in its middle: with starts 0, 10 and 30, byte 12 lies at
        // offset 2 of part 1, and at most 18 bytes are copied before part 2 takes over.
        const std::size_t in = x - starts[k], m = std::min(parts[k].size() - in, b - x);
        std::memcpy(out + x, parts[k].data() + in, m);
        x += m;
      }
    });
    return n;
  });
  return {head, other.size_ - tail, with};
}

SharedText::SharedText(std::string_view text) {
  std::vector<Piece> pieces;
  append_owned(text, pieces);
  append_runs(std::move(pieces));
}

SharedText::SharedText(std::shared_ptr<const std::string> text) {
  if (!text || text->empty()) return;
  std::vector<Piece> pieces;
  // One piece views the whole string without a copy, even when it is longer than kPieceSize. The
  // keep() step of Rebase checks for such long owners.
  pieces.push_back({text, *text});
  append_runs(std::move(pieces));
}

void SharedText::append_owned(std::string_view text, std::vector<Piece>& out) {
  while (!text.empty()) {
    const std::size_t n = std::min(text.size(), kPieceSize);
    // A string for each piece lets memory go piece by piece once no text views it. The view is
    // taken from the shared string, whose bytes stay at their address while an owner remains.
    auto owner = std::make_shared<const std::string>(text.substr(0, n));
    out.push_back({owner, *owner});
    text.remove_prefix(n);
  }
}

void SharedText::append_owned(std::span<const std::string_view> parts, std::vector<Piece>& out) {
  std::size_t left = 0;
  for (std::string_view part : parts) left += part.size();
  std::size_t part = 0, at = 0;
  // Counting the bytes left rather than the parts means that empty parts at the end add no empty
  // piece. A piece is filled across part boundaries, so small neighbours end up in one string.
  while (left > 0) {
    std::string bytes;
    bytes.reserve(std::min(left, kPieceSize));
    while (bytes.size() < kPieceSize && part < parts.size()) {
      const std::size_t n = std::min(kPieceSize - bytes.size(), parts[part].size() - at);
      bytes.append(parts[part].substr(at, n));
      at += n;
      if (at == parts[part].size()) ++part, at = 0;
    }
    left -= bytes.size();
    auto owner = std::make_shared<const std::string>(std::move(bytes));
    out.push_back({owner, *owner});
  }
}

void SharedText::append_run(std::shared_ptr<const Run> run) {
  // Runs without pieces are left out, which operator== relies on: its cursor reads a piece of the
  // run it stands on without asking whether there is one.
  if (run->pieces.empty()) return;
  starts_.push_back(size_);
  size_ += run->size;
  runs_.push_back(std::move(run));
}

void SharedText::append_runs(std::vector<Piece>&& pieces) {
  for (std::size_t from = 0; from < pieces.size(); from += kRunPieces) {
    auto run = std::make_shared<Run>();
    const std::size_t to = std::min(pieces.size(), from + kRunPieces);
    run->pieces.assign(std::make_move_iterator(pieces.begin() + static_cast<std::ptrdiff_t>(from)),
                       std::make_move_iterator(pieces.begin() + static_cast<std::ptrdiff_t>(to)));
    for (const Piece& p : run->pieces) run->size += p.size();
    append_run(std::move(run));
  }
}

std::size_t SharedText::piece_count() const {
  std::size_t n = 0;
  for (const auto& run : runs_) n += run->pieces.size();
  return n;
}

std::string SharedText::str() const {
  std::string out;
  out.reserve(size_);
  for_each_piece([&](const Piece& p) { out += p.bytes; });
  return out;
}

std::vector<std::string_view> SharedText::pieces() const {
  std::vector<std::string_view> out;
  out.reserve(piece_count());
  for_each_piece([&](const Piece& p) { out.push_back(p.bytes); });
  return out;
}

void SharedText::append_viewed(const std::shared_ptr<const std::string>& owner, std::string_view text,
                               std::vector<Piece>& out) {
  // The text must lie inside the owner's string: Rebase later computes a piece's offset from its
  // distance to the owner's first byte.
  for (; !text.empty(); text.remove_prefix(std::min(text.size(), kPieceSize)))
    out.push_back({owner, text.substr(0, kPieceSize)});
}

SharedText SharedText::replaced(std::size_t start, std::size_t end, std::string_view text) const {
  return replaced(start, end, nullptr, text);
}

SharedText SharedText::replaced(std::size_t start, std::size_t end, const std::shared_ptr<const std::string>& owner,
                                std::string_view text) const {
  start = std::min(start, size_);
  end = std::clamp(end, start, size_);
  SharedText out;
  if (runs_.empty()) {
    std::vector<Piece> pieces;
    if (owner) append_viewed(owner, text, pieces);
    else append_owned(text, pieces);
    out.append_runs(std::move(pieces));
    return out;
  }
  // The runs written again: from the one that ends at or after the start
  // (a small piece ending right there joins the new text) to the one that
  // starts after the end (so does a small piece starting right there).
  auto run_end = [&](std::size_t r) { return starts_[r] + runs_[r]->size; };
  std::size_t first = 0;
  while (first + 1 < runs_.size() && run_end(first) < start) ++first;
  std::size_t last = first + 1;
  while (last < runs_.size() && starts_[last] <= end) ++last;

  std::vector<Piece> before, after;
  std::string middle;  // the small bytes before the new text
  std::string tail;
  std::size_t at = starts_[first];
  for (std::size_t r = first; r < last; ++r) {
    for (const Piece& p : runs_[r]->pieces) {
      const std::size_t ps = at, pe = at + p.size();
      at = pe;
      // A small piece touching the stretch is written again and, when the new text is copied,
      // joined to it. Without this, text typed a byte at a time would leave a piece for each byte.
      const bool small = p.size() <= kMergeBytes;
      if (pe < start || (pe == start && !small)) {
        before.push_back(p);
        continue;
      }
      if (ps > end || (ps == end && !small)) {
        after.push_back(p);
        continue;
      }
      // The piece meets the stretch: its bytes before the start and after
      // the end stay, as views when large, else written again.
      if (ps < start) {
        // An insert at 50 in a large piece of 100 bytes passes through here and the branch below:
        // bytes 0 to 50 stay before the new text and 50 to 100 after it. A part kept as a view
        // keeps the piece's whole string in memory.
        std::string_view head = p.bytes.substr(0, std::min(pe, start) - ps);
        if (head.size() <= kMergeBytes) middle.append(head);
        else before.push_back({p.owner, head});
      }
      if (pe > end) {
        std::string_view rest = p.bytes.substr(std::max(ps, end) - ps);
        if (rest.size() <= kMergeBytes) tail.append(rest);
        else after.push_back({p.owner, rest});
      }
    }
  }
  std::vector<Piece> pieces = std::move(before);
  if (owner) {
    // The small bytes beside the text stay pieces of their own.
    append_owned(middle, pieces);
    append_viewed(owner, text, pieces);
    append_owned(tail, pieces);
  } else {
    const std::string_view parts[] = {middle, text, tail};
    append_owned(parts, pieces);
  }
  pieces.insert(pieces.end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
  // Few pieces take the next run in, then the one before, so that runs do
  // not dwindle to a piece or two each.
  while (pieces.size() < kRunPieces / 2 && last < runs_.size()) {
    const auto& next = runs_[last++]->pieces;
    // Copied, not moved, since the run may belong to other texts too.
    pieces.insert(pieces.end(), next.begin(), next.end());
  }
  if (pieces.size() < kRunPieces / 2 && first > 0) {
    const auto& previous = runs_[--first]->pieces;
    pieces.insert(pieces.begin(), previous.begin(), previous.end());
  }

  out.runs_.reserve(runs_.size() + 2);
  out.starts_.reserve(runs_.size() + 2);
  // Untouched runs are shared by pointer, and append_run works out their starts anew, as those
  // after the edit may have shifted.
  for (std::size_t r = 0; r < first; ++r) out.append_run(runs_[r]);
  out.append_runs(std::move(pieces));
  for (std::size_t r = last; r < runs_.size(); ++r) out.append_run(runs_[r]);
  return out;
}

// Compares addresses and reads no text, so false can come back for equal bytes that are stored
// elsewhere.
bool SharedText::views(std::string_view bytes) const {
  if (size_ != bytes.size()) return false;
  std::size_t at = 0;
  for (const auto& run : runs_)
    for (const Piece& p : run->pieces) {
      if (p.bytes.data() != bytes.data() + at) return false;
      at += p.size();
    }
  return true;
}

bool SharedText::operator==(const SharedText& other) const {
  if (size_ != other.size_) return false;
  if (runs_ == other.runs_) return true;
  // Both texts piece by piece; a piece both hold at the same place is not read.
  struct Cursor {
    const SharedText& t;
    std::size_t run = 0, piece = 0, offset = 0;
    bool done() const { return run == t.runs_.size(); }
    const Piece& current() const { return t.runs_[run]->pieces[piece]; }
    void advance(std::size_t n) {
      offset += n;
      // The step must not exceed what is left of the piece. Stepping off the last piece of a run
      // leads to the next run, so until done() there is a piece to read.
      if (offset < current().size()) return;
      offset = 0;
      if (++piece == t.runs_[run]->pieces.size()) piece = 0, ++run;
    }
  };
  Cursor a{*this}, b{other};
  while (!a.done() && !b.done()) {
    // A run object that both cursors are about to enter is skipped whole. The two run indexes may
    // differ, as an edit can change the number of runs before it.
    if (a.offset == 0 && b.offset == 0 && a.piece == 0 && b.piece == 0 && a.t.runs_[a.run] == b.t.runs_[b.run]) {
      ++a.run;
      ++b.run;
      continue;
    }
    const Piece& x = a.current();
    const Piece& y = b.current();
    if (a.offset == 0 && b.offset == 0 && x == y) {
      a.advance(x.size());
      b.advance(y.size());
      continue;
    }
    const std::size_t n = std::min(x.size() - a.offset, y.size() - b.offset);
    if (x.bytes.substr(a.offset, n) != y.bytes.substr(b.offset, n)) return false;
    a.advance(n);
    b.advance(n);
  }
  return true;
}

bool SharedText::operator==(std::string_view text) const {
  if (text.size() != size_) return false;
  std::size_t at = 0;
  bool same = true;
  for_each_piece([&](const Piece& p) {
    same = same && text.substr(at, p.size()) == p.bytes;
    at += p.size();
  });
  return same;
}

std::size_t SharedText::unshared_bytes(const SharedText& other) const {
  std::unordered_set<const std::string*> seen;
  other.for_each_piece([&](const Piece& p) { seen.insert(p.owner.get()); });
  std::size_t n = 0;
  for_each_piece([&](const Piece& p) {
    // The whole string counts even if a small part is viewed, because the piece keeps all of it in
    // memory. insert() reports true the first time, so a string is counted once.
    if (seen.insert(p.owner.get()).second) n += p.owner->size();
  });
  return n;
}

std::size_t SharedText::distinct_bytes(const std::vector<const SharedText*>& texts, const SharedText& except) {
  std::unordered_set<const std::string*> seen;
  except.for_each_piece([&](const Piece& p) { seen.insert(p.owner.get()); });
  std::size_t n = 0;
  for (const SharedText* t : texts)
    t->for_each_piece([&](const Piece& p) {
      if (seen.insert(p.owner.get()).second) n += p.owner->size();
    });
  return n;
}

// Strings and runs are looked up by address, so what the keys name must stay alive: the current
// text holds the strings in found, and the old runs in done hold those in copies.
struct SharedText::Rebase::State {
  // Bytes [start, end) of an earlier buffer, found at `at` in the new one.
  struct Stretch {
    std::size_t start = 0, end = 0, at = 0;
  };
  // A run rebased; the old run is held so that its address stays its own.
  struct Done {
    std::shared_ptr<const Run> old;
    std::vector<std::shared_ptr<const Run>> runs;
  };

  std::shared_ptr<const std::string> buffer;
  // The current text, held so that the buffers named below stay their own.
  SharedText current;
  // By earlier buffer, in order and apart.
  std::unordered_map<const std::string*, std::vector<Stretch>> found;
  // By large earlier buffer: the stretches copied out of it, by start.
  std::unordered_map<const std::string*, std::map<std::size_t, std::shared_ptr<const std::string>>> copies;
  std::unordered_map<const Run*, Done> done;

  // Appends `p`, joined to the last piece when it continues it.
  static void append(Piece p, std::vector<Piece>& out) {
    if (p.bytes.empty()) return;
    // Views that follow on from each other in one string become one piece, so pieces cut apart by
    // earlier edits can come together again in the new buffer.
    if (!out.empty() && out.back().owner == p.owner && out.back().bytes.data() + out.back().size() == p.bytes.data()) {
      out.back().bytes = std::string_view(out.back().bytes.data(), out.back().size() + p.size());
      return;
    }
    out.push_back(std::move(p));
  }

  // Bytes [start, end) of the buffer of `p` that the current text does not
  // hold: viewed there while it is small, else copied once.
  void keep(const Piece& p, std::size_t start, std::size_t end, std::vector<Piece>& out) {
    const std::string& owner = *p.owner;
    if (owner.size() <= kPieceSize) {
      append({p.owner, std::string_view(owner).substr(start, end - start)}, out);
      return;
    }
    auto& made = copies[&owner];
    // The first copy ending after `at`.
    std::size_t at = start;
    // With copies of 10 to 20 and 40 to 50, keeping 15 to 45 finds 40 first and steps back to 10;
    // it then views 15 to 20, copies 20 to 40 and views 40 to 45.
    auto it = made.upper_bound(at);
    if (it != made.begin() && std::prev(it)->first + std::prev(it)->second->size() > at) --it;
    while (at < end) {
      if (it != made.end() && it->first <= at) {
        const std::size_t n = std::min(end, it->first + it->second->size()) - at;
        append({it->second, std::string_view(*it->second).substr(at - it->first, n)}, out);
        at += n;
        ++it;
        continue;
      }
      const std::size_t to = it == made.end() ? end : std::min(end, it->first);
      auto bytes = std::make_shared<const std::string>(owner.substr(at, to - at));
      // The iterator is again at the copy that ended the gap, so the loop goes on with it. Copies
      // are made of gaps alone, which keeps them from overlapping.
      it = std::next(made.emplace_hint(it, at, bytes));
      append({bytes, *bytes}, out);
      at = to;
    }
  }

  void map(const Piece& p, std::vector<Piece>& out) {
    const std::string* owner = p.owner.get();
    if (owner == buffer.get()) {
      append(p, out);
      return;
    }
    const std::size_t start = static_cast<std::size_t>(p.bytes.data() - owner->data()), end = start + p.size();
    auto f = found.find(owner);
    if (f == found.end()) {
      keep(p, start, end, out);
      return;
    }
    const std::vector<Stretch>& list = f->second;
    // The first stretch ending after `at`.
    std::size_t at = start;
    auto it = std::upper_bound(list.begin(), list.end(), at, [](std::size_t v, const Stretch& s) { return v < s.start; });
    if (it != list.begin() && std::prev(it)->end > at) --it;
    while (at < end) {
      if (it != list.end() && it->start <= at) {
        // The place in the new buffer follows from the offset in the stretch: for a stretch 100 to
        // 150 found at 7, old byte 120 is new byte 27.
        const std::size_t n = std::min(end, it->end) - at;
        append({buffer, std::string_view(*buffer).substr(it->at + (at - it->start), n)}, out);
        at += n;
        ++it;
        continue;
      }
      const std::size_t to = it == list.end() ? end : std::min(end, it->start);
      keep(p, at, to, out);
      at = to;
    }
  }
};

SharedText::Rebase::Rebase(const SharedText& current, std::shared_ptr<const std::string> buffer)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.buffer = std::move(buffer);
  s.current = current;
  // The buffer has to hold the same bytes as the current text, because positions counted over its
  // pieces serve as offsets in the buffer.
  std::size_t at = 0;
  current.for_each_piece([&](const Piece& p) {
    const std::string* owner = p.owner.get();
    if (owner != s.buffer.get()) {
      const std::size_t start = static_cast<std::size_t>(p.bytes.data() - owner->data());
      s.found[owner].push_back({start, start + p.size(), at});
    }
    at += p.size();
  });
  // A byte found twice is taken where it is found first.
  for (auto& [owner, list] : s.found) {
    std::sort(list.begin(), list.end(), [](const State::Stretch& a, const State::Stretch& b) { return a.start < b.start; });
    std::vector<State::Stretch> apart;
    for (State::Stretch x : list) {
      if (!apart.empty() && x.start < apart.back().end) {
        // For stretches 0 to 10 and 5 to 20, the second found at 50, 5 bytes are cut and it
        // becomes 10 to 20 at 55. One lying wholly inside the earlier comes out empty and is
        // dropped. The search in map() needs the list sorted and free of overlaps.
        const std::size_t cut = std::min(x.end, apart.back().end) - x.start;
        x.start += cut;
        x.at += cut;
      }
      if (x.start < x.end) apart.push_back(x);
    }
    list = std::move(apart);
  }
}

// Defined here, where State is complete, because unique_ptr needs that to delete it.
SharedText::Rebase::~Rebase() = default;
SharedText::Rebase::Rebase(Rebase&&) noexcept = default;
SharedText::Rebase& SharedText::Rebase::operator=(Rebase&&) noexcept = default;

SharedText SharedText::Rebase::current() const { return SharedText(state_->buffer); }

SharedText SharedText::Rebase::operator()(const SharedText& text) {
  State& s = *state_;
  SharedText out;
  out.runs_.reserve(text.runs_.size());
  out.starts_.reserve(text.runs_.size());
  for (const auto& run : text.runs_) {
    // A run met again, in this or a later text, gives the same new runs, so texts that shared runs
    // before still share them.
    auto [it, fresh] = s.done.try_emplace(run.get());
    if (fresh) {
      it->second.old = run;
      std::vector<Piece> pieces;
      for (const Piece& p : run->pieces) s.map(p, pieces);
      SharedText made;
      made.append_runs(std::move(pieces));
      it->second.runs = std::move(made.runs_);
    }
    for (const auto& r : it->second.runs) out.append_run(r);
  }
  return out;
}

}  // namespace nuv::editor_app
