#include "editor_app/shared_text.h"

#include <algorithm>
#include <unordered_set>

namespace nuv::editor_app {

SharedText::SharedText(std::string_view text) {
  std::vector<Piece> pieces;
  append_owned(text, pieces);
  append_runs(std::move(pieces));
}

SharedText::SharedText(std::shared_ptr<const std::string> text) {
  if (!text || text->empty()) return;
  std::vector<Piece> pieces;
  pieces.push_back({text, *text});
  append_runs(std::move(pieces));
}

void SharedText::append_owned(std::string_view text, std::vector<Piece>& out) {
  while (!text.empty()) {
    const std::size_t n = std::min(text.size(), kPieceSize);
    auto owner = std::make_shared<const std::string>(text.substr(0, n));
    out.push_back({owner, *owner});
    text.remove_prefix(n);
  }
}

void SharedText::append_run(std::shared_ptr<const Run> run) {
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

SharedText SharedText::replaced(std::size_t start, std::size_t end, std::string_view text) const {
  start = std::min(start, size_);
  end = std::clamp(end, start, size_);
  SharedText out;
  if (runs_.empty()) {
    std::vector<Piece> pieces;
    append_owned(text, pieces);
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
  std::string middle;  // the new text with the small bytes beside it
  std::string tail;
  std::size_t at = starts_[first];
  for (std::size_t r = first; r < last; ++r) {
    for (const Piece& p : runs_[r]->pieces) {
      const std::size_t ps = at, pe = at + p.size();
      at = pe;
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
  middle.append(text).append(tail);
  std::vector<Piece> pieces = std::move(before);
  append_owned(middle, pieces);
  pieces.insert(pieces.end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
  // Few pieces take the next run in, then the one before, so that runs do
  // not dwindle to a piece or two each.
  while (pieces.size() < kRunPieces / 2 && last < runs_.size()) {
    const auto& next = runs_[last++]->pieces;
    pieces.insert(pieces.end(), next.begin(), next.end());
  }
  if (pieces.size() < kRunPieces / 2 && first > 0) {
    const auto& previous = runs_[--first]->pieces;
    pieces.insert(pieces.begin(), previous.begin(), previous.end());
  }

  out.runs_.reserve(runs_.size() + 2);
  out.starts_.reserve(runs_.size() + 2);
  for (std::size_t r = 0; r < first; ++r) out.append_run(runs_[r]);
  out.append_runs(std::move(pieces));
  for (std::size_t r = last; r < runs_.size(); ++r) out.append_run(runs_[r]);
  return out;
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
      if (offset < current().size()) return;
      offset = 0;
      if (++piece == t.runs_[run]->pieces.size()) piece = 0, ++run;
    }
  };
  Cursor a{*this}, b{other};
  while (!a.done() && !b.done()) {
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

}  // namespace nuv::editor_app
