#include "editor_app/shared_text.h"

#include <algorithm>
#include <unordered_set>

namespace nuv::editor_app {

SharedText::SharedText(std::string_view text) { append_pieces(text); }

SharedText::SharedText(std::shared_ptr<const std::string> text) {
  if (text) append_views(text);
}

void SharedText::append_pieces(std::string_view text) {
  while (!text.empty()) {
    std::size_t n = std::min(text.size(), kPieceSize);
    auto owner = std::make_shared<const std::string>(text.substr(0, n));
    starts_.push_back(size_);
    pieces_.push_back({owner, *owner});
    size_ += n;
    text.remove_prefix(n);
  }
}

void SharedText::append_views(const std::shared_ptr<const std::string>& owner) {
  std::string_view text = *owner;
  pieces_.reserve(pieces_.size() + text.size() / kPieceSize + 1);
  starts_.reserve(starts_.size() + text.size() / kPieceSize + 1);
  while (!text.empty()) {
    std::size_t n = std::min(text.size(), kPieceSize);
    starts_.push_back(size_);
    pieces_.push_back({owner, text.substr(0, n)});
    size_ += n;
    text.remove_prefix(n);
  }
}

std::string SharedText::str() const {
  std::string out;
  out.reserve(size_);
  for (const Piece& p : pieces_) out += p.bytes;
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
    out.size_ += p.size();
  };
  // Pieces wholly before the replaced stretch stay; so do those wholly after.
  std::size_t first = 0;
  // A piece that ends right at the start is rewritten too, so that typing at
  // a piece boundary grows that piece instead of adding tiny ones.
  while (first < pieces_.size() && starts_[first] + pieces_[first].size() < start) keep(pieces_[first++]);
  std::size_t last = first;  // one past the last piece the stretch overlaps
  while (last < pieces_.size() && starts_[last] < end) ++last;
  // The new middle: the kept head of the first overlapped piece, the text and
  // the kept tail of the last one.
  std::string middle;
  if (first < last) {
    middle.append(pieces_[first].bytes.substr(0, start - starts_[first]));
  }
  middle.append(text);
  if (first < last) {
    std::size_t from = end - starts_[last - 1];
    middle.append(pieces_[last - 1].bytes.substr(from));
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
    std::string_view x = pieces_[a].bytes;
    std::string_view y = other.pieces_[b].bytes;
    if (ao == 0 && bo == 0 && pieces_[a] == other.pieces_[b]) {
      ++a;
      ++b;
      continue;
    }
    std::size_t n = std::min(x.size() - ao, y.size() - bo);
    if (x.substr(ao, n) != y.substr(bo, n)) return false;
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
    if (text.substr(starts_[i], pieces_[i].size()) != pieces_[i].bytes) return false;
  return true;
}

std::size_t SharedText::unshared_bytes(const SharedText& other) const {
  std::unordered_set<const char*> theirs;
  for (const Piece& p : other.pieces_) theirs.insert(p.bytes.data());
  std::size_t n = 0;
  for (const Piece& p : pieces_)
    if (!theirs.count(p.bytes.data())) n += p.size();
  return n;
}

std::size_t SharedText::distinct_bytes(const std::vector<const SharedText*>& texts, const SharedText& except) {
  std::unordered_set<const char*> seen;
  for (const Piece& p : except.pieces_) seen.insert(p.bytes.data());
  std::size_t n = 0;
  for (const SharedText* t : texts)
    for (const Piece& p : t->pieces_)
      if (seen.insert(p.bytes.data()).second) n += p.size();
  return n;
}

}  // namespace nuv::editor_app
