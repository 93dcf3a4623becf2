#include "editor_app/shared_text.h"

#include <algorithm>
#include <unordered_set>

namespace nuv::editor_app {

SharedText::SharedText(std::string_view text) { append_pieces(text); }

void SharedText::append_pieces(std::string_view text) {
  while (!text.empty()) {
    std::size_t n = std::min(text.size(), kPieceSize);
    starts_.push_back(size_);
    pieces_.push_back(std::make_shared<const std::string>(text.substr(0, n)));
    size_ += n;
    text.remove_prefix(n);
  }
}

std::string SharedText::str() const {
  std::string out;
  out.reserve(size_);
  for (const Piece& p : pieces_) out += *p;
  return out;
}

std::size_t SharedText::piece_at(std::size_t at) const {
  auto it = std::upper_bound(starts_.begin(), starts_.end(), at);
  return static_cast<std::size_t>(it - starts_.begin()) - 1;
}

SharedText SharedText::replaced(std::size_t start, std::size_t end, std::string_view text) const {
  start = std::min(start, size_);
  end = std::clamp(end, start, size_);
  SharedText out;
  out.pieces_.reserve(pieces_.size() + 2);
  out.starts_.reserve(pieces_.size() + 2);
  auto keep = [&](const Piece& p) {
    out.starts_.push_back(out.size_);
    out.pieces_.push_back(p);
    out.size_ += p->size();
  };
  // Pieces wholly before the replaced stretch stay; so do those wholly after.
  std::size_t first = 0;
  // A piece that ends right at the start is rewritten too, so that typing at
  // a piece boundary grows that piece instead of adding tiny ones.
  while (first < pieces_.size() && starts_[first] + pieces_[first]->size() < start) keep(pieces_[first++]);
  std::size_t last = first;  // one past the last piece the stretch overlaps
  while (last < pieces_.size() && starts_[last] < end) ++last;
  // The new middle: the kept head of the first overlapped piece, the text and
  // the kept tail of the last one.
  std::string middle;
  if (first < last) {
    const std::string& head = *pieces_[first];
    middle.append(head, 0, start - starts_[first]);
  }
  middle.append(text);
  if (first < last) {
    const std::string& tail = *pieces_[last - 1];
    std::size_t from = end - starts_[last - 1];
    middle.append(tail, from, std::string::npos);
  }
  out.append_pieces(middle);
  for (std::size_t i = last; i < pieces_.size(); ++i) keep(pieces_[i]);
  return out;
}

bool SharedText::operator==(const SharedText& other) const {
  if (size_ != other.size_) return false;
  if (pieces_ == other.pieces_) return true;
  std::size_t a = 0, b = 0, ao = 0, bo = 0;
  while (a < pieces_.size() && b < other.pieces_.size()) {
    const std::string& x = *pieces_[a];
    const std::string& y = *other.pieces_[b];
    if (ao == 0 && bo == 0 && pieces_[a] == other.pieces_[b]) {
      ++a;
      ++b;
      continue;
    }
    std::size_t n = std::min(x.size() - ao, y.size() - bo);
    if (x.compare(ao, n, y, bo, n) != 0) return false;
    ao += n;
    bo += n;
    if (ao == x.size()) ++a, ao = 0;
    if (bo == y.size()) ++b, bo = 0;
  }
  return true;
}

bool SharedText::operator==(std::string_view text) const {
  if (text.size() != size_) return false;
  for (std::size_t i = 0; i < pieces_.size(); ++i)
    if (text.compare(starts_[i], pieces_[i]->size(), *pieces_[i]) != 0) return false;
  return true;
}

std::size_t SharedText::unshared_bytes(const SharedText& other) const {
  std::unordered_set<const std::string*> theirs;
  for (const Piece& p : other.pieces_) theirs.insert(p.get());
  std::size_t n = 0;
  for (const Piece& p : pieces_)
    if (!theirs.count(p.get())) n += p->size();
  return n;
}

std::size_t SharedText::distinct_bytes(const std::vector<const SharedText*>& texts, const SharedText& except) {
  std::unordered_set<const std::string*> seen;
  for (const Piece& p : except.pieces_) seen.insert(p.get());
  std::size_t n = 0;
  for (const SharedText* t : texts)
    for (const Piece& p : t->pieces_)
      if (seen.insert(p.get()).second) n += p->size();
  return n;
}

}  // namespace nuv::editor_app
