// The Pages view's pagination: block measurements kept per block editor,
// pages filled from them, and the page text box.
//
// A block is measured once and the measurement kept until its content, its
// style or the page changes (a fingerprint of what the height depends on).
// Filling pages records where it stood before every block, so after an edit
// filling starts again just before the first block that changed, the pages
// before it are reused as they were, and filling stops as soon as the page
// breaks fall as they did before: the pages after that point are the last
// run's, moved by whole pages. After typing only the edited blocks are
// looked at (the window names them); other changes compare every block's
// fingerprint with the last run's. For the view, filling past the changed
// blocks goes on for a stretch of blocks a frame: where the page breaks do
// not fall as before by then, the page being filled goes on with the last
// run's pages, which stand until slices between frames fill them again.
//
// For the view, measuring stops when the frame's budget is spent: the blocks
// left stand with heights estimated from their bytes, and are measured on
// the background pool from owned copies of them, a batch at a time and in
// parallel, those the view shows first. The pages are filled again with what
// was measured when no estimate is left, or when the view's own blocks were
// among them (a scroll into pages still estimated), the rest of the filling
// a slice at a time between frames. The page numbers so come right once
// every block is measured; the pages the view shows are filled again from
// measurements by the first batch.
//
// Measurements are kept by block fingerprint: a block equal to one measured
// before (a repeated line, list item, heading or paragraph) takes that
// measurement without being shaped, in the first frame as in the slices.
// GCC 12 reports the moves of page items (a variant of plain structs) as
// reading uninitialised members of the alternatives not held. Clang has no
// such warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "document_style/document_style.h"
#include "document_style/window.h"
#include "editor_app/editor_app.h"
#include "editor_app/hooks.h"
#include "editor_app/rescale.h"
#include "editor_app/window_style.h"
#include "platform/base/vector_room.h"
#include "platform/os/memory.h"
#include "text_analysis/text_analysis.h"
#include "text_layout/block_text.h"

namespace nuv::editor_app {

namespace be = block_editor;
namespace rps = render_page_sheet;
namespace tl = text_layout;
namespace pt = platform::text;
using K = nd::BlockType::Kind;

// Pixels above and below the text box of a sheet: its padding, header and footer.
constexpr float kPageTopPadding = 48;
constexpr float kPageHeaderHeight = 32;
constexpr float kPageFooterHeight = 32;
constexpr float kPageBottomPadding = 40;
constexpr float kTextBoxInset = 18;
// Table pieces: frame, row padding and the smallest piece worth starting.
constexpr float kTableFrame = 2;
constexpr float kTableRowPadding = 9;
constexpr float kTableMinPieceExtra = 11;

// A measurement shared by the blocks that read alike, held through one
// pointer with its count of holders beside it: the window keeps one a block
// of the document (and one a fingerprint), so a holder is a word, not two.
// Read on the window's thread only.
class MeasureRef {
 public:
  MeasureRef() = default;
  explicit MeasureRef(MeasuredBlock m) : held_(new Held{std::move(m), 1}) {}
  MeasureRef(const MeasureRef& other) : held_(other.held_) {
    if (held_) ++held_->holders;
  }
  MeasureRef(MeasureRef&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
  MeasureRef& operator=(const MeasureRef& other) {
    MeasureRef copy(other);
    std::swap(held_, copy.held_);
    return *this;
  }
  MeasureRef& operator=(MeasureRef&& other) noexcept {
    MeasureRef taken(std::move(other));
    std::swap(held_, taken.held_);
    return *this;
  }
  ~MeasureRef() {
    if (held_ && --held_->holders == 0) delete held_;
  }

  const MeasuredBlock& operator*() const { return held_->value; }
  const MeasuredBlock* operator->() const { return &held_->value; }
  explicit operator bool() const { return held_ != nullptr; }
  friend bool operator==(const MeasureRef& a, const MeasureRef& b) { return a.held_ == b.held_; }

 private:
  struct Held {
    MeasuredBlock value;
    std::uint32_t holders = 1;
  };
  Held* held_ = nullptr;
};

struct PageMeasureState {
  rps::PaperSize paper;
  rps::PageMargins margins;
  // The last run: the layout revision it saw, the blocks in order (their
  // fingerprints: all a measurement depends on besides the page, so blocks
  // of one fingerprint measure alike whichever editors show them) with their
  // measurements, the checkpoints before each block and the pages made.
  std::uint64_t revision = 0;
  std::vector<std::uint64_t> sequence;
  std::vector<MeasureRef> measured;
  std::vector<FillCheckpoint> checkpoints;
  // The room a filling records its checkpoints in, kept for the next one
  // when it is no larger than a few stretches need: fillings between frames
  // go through a long document a stretch at a time, and each would
  // otherwise take fresh memory for its stretch.
  std::vector<FillCheckpoint> checkpoint_room;
  PageLayout layout;
  // How many measurements are estimates; the first and last block measured
  // since the pages were filled (the pages still show their estimates); the
  // block from which measuring in order goes on; the slices running.
  std::size_t estimated = 0;
  std::optional<std::pair<std::size_t, std::size_t>> unfilled;
  std::size_t cursor = 0;
  // Pages to fill again from block `first` on, not meeting the last run's
  // before block `second` + 1: filling after a change met the last run's
  // pages no sooner than a frame allows.
  std::optional<std::pair<std::size_t, std::size_t>> pending;
  bool slicing = false;
  std::optional<ui::Task<void>> slices;
  // Blocks measured on the background pool since none stood estimated.
  std::size_t measured_off_thread = 0;
  // Measurements and estimates by block fingerprint: a block equal to one
  // measured before (the same text, type and style) takes its measurement
  // without being shaped, and equal blocks share one measurement.
  std::unordered_map<std::uint64_t, MeasureRef> by_fingerprint, estimates_by_fingerprint;
  // Measurements of a few numbers only (most blocks: a height and words),
  // one object for each value, by a hash of the value.
  std::unordered_map<std::uint64_t, MeasureRef> by_value;
};

bool operator==(const PageList& a, const PageList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i : a.pages_not_in(b))
    if (a[i] != b[i]) return false;
  return true;
}

const Page& PageList::at(std::size_t i) const {
  if (i >= size_) throw std::out_of_range("PageList::at");
  return (*this)[i];
}

void PageList::push_back(std::shared_ptr<const Page> page) {
  // Runs shared with another list are never added to: a list's last run
  // shared with a copy of the list is copied first.
  if (size_ % kChunk == 0) {
    chunks_.push_back(std::make_shared<Chunk>());
    chunks_.back()->pages.reserve(kChunk);
  } else if (chunks_.back().use_count() > 1) {
    chunks_.back() = std::make_shared<Chunk>(*chunks_.back());
  }
  Chunk& chunk = *chunks_.back();
  if (!page->pieces().empty()) chunk.with_pieces.push_back(static_cast<std::uint16_t>(chunk.pages.size()));
  chunk.pages.push_back(std::move(page));
  ++size_;
}

std::vector<std::size_t> PageList::pages_with_pieces() const {
  std::vector<std::size_t> out;
  for (std::size_t c = 0; c < chunks_.size(); ++c)
    for (std::uint16_t k : chunks_[c]->with_pieces) out.push_back(c * kChunk + k);
  return out;
}

template <class F>
void PageList::each_page_not_in(const PageList& other, F&& f) const {
  for (std::size_t i = 0; i < size_;) {
    if (i % kChunk == 0 && i / kChunk < other.chunks_.size() && chunks_[i / kChunk] == other.chunks_[i / kChunk]) {
      i += kChunk;
      continue;
    }
    if ((i >= other.size_ || shared(i) != other.shared(i)) && !f(i)) return;
    ++i;
  }
}

std::vector<std::size_t> PageList::pages_not_in(const PageList& other) const {
  std::vector<std::size_t> out;
  each_page_not_in(other, [&](std::size_t i) {
    out.push_back(i);
    return true;
  });
  return out;
}

std::size_t PageList::first_page_not_in(const PageList& other) const {
  std::size_t first = size_;
  each_page_not_in(other, [&](std::size_t i) {
    first = i;
    return false;
  });
  return first;
}

void PageList::append(const PageList& other, std::size_t from, std::size_t to) {
  to = std::min(to, other.size_);
  for (std::size_t p = from; p < to;) {
    if (size_ % kChunk == 0 && p % kChunk == 0 && p + kChunk <= to) {
      chunks_.push_back(other.chunks_[p / kChunk]);
      size_ += kChunk;
      p += kChunk;
    } else {
      push_back(other.shared(p));
      ++p;
    }
  }
}

std::size_t PageItem::block_index() const {
  return std::visit([](const auto& item) { return item.block_index; }, value);
}

float page_fill_height(const rps::PaperSize& paper) { return rps::page_height(paper) - kPageChrome; }

// ---- Filling pages ----

namespace {

// Where filling stands: the page being filled, its items so far, the height used.
FillCheckpoint checkpoint_of(const PageFill& fill) {
  return {static_cast<std::uint32_t>(fill.first_page + fill.pages.size() - 1),
          static_cast<std::uint32_t>(fill.pages.back().size()), fill.used};
}

class Filler {
 public:
  Filler(PageFill& fill, float limit) : fill_(fill), limit_(limit) {}

  FillCheckpoint checkpoint() const { return checkpoint_of(fill_); }

  // Places block i; `rest` holds the blocks from i on (pointers of either kind).
  template <class Ptr>
  void place(std::size_t i, std::span<const Ptr> rest) {
    const MeasuredBlock& block = *rest.front();
    fill_.checkpoints.push_back(checkpoint());
    if (block.kind == MeasuredBlock::Kind::Table) return place_table(i, block);
    const float h = block.height;
    // A heading is never left alone at the foot of a page: it goes to the
    // next page with the headings right after it and the start of what
    // follows them, when those do not fit here but fit on a page.
    if (block.kind == MeasuredBlock::Kind::Heading && !current().empty()) {
      float together = 0;
      std::size_t k = 0;
      for (; k < rest.size() && rest[k]->kind == MeasuredBlock::Kind::Heading; ++k) together += rest[k]->height;
      if (k < rest.size()) together += first_piece(*rest[k]);
      if (together <= limit_ && fill_.used + together > limit_) close_page();
    }
    // Code and text taller than a page go on over the pages that follow, a
    // run of whole lines on each.
    if ((block.kind == MeasuredBlock::Kind::Code || block.kind == MeasuredBlock::Kind::Plain) && h > limit_ &&
        !block.lines.empty())
      return place_code(i, block);
    if (current().empty()) {
      add(PageItem::Block{i});
      fill_.used = h;
      return;
    }
    fill_.used += h;
    if (fill_.used > limit_) {
      close_page();
      fill_.used = h;
    }
    add(PageItem::Block{i});
  }

 private:
  Page& current() { return fill_.pages.back(); }
  void close_page() {
    fill_.pages.emplace_back();
    fill_.used = 0;
  }
  template <class Item>
  void add(Item item) {
    current().push_back(PageItem{std::move(item)});
  }
  void add(PageItem::Block block) { current().push_back(block); }

  void place_code(std::size_t i, const MeasuredBlock& block) {
    const float lh = block.line_height;
    // Code starts on a page of its own; text goes on below what the page
    // holds when two of its lines fit there.
    float above = 0;
    if (!current().empty()) {
      const bool text = block.kind == MeasuredBlock::Kind::Plain;
      if (text && limit_ - fill_.used - block.space_before - block.line_slack >= 2 * lh) above = fill_.used;
      else close_page();
    }
    const std::size_t n = block.lines.size();
    if (n == 0) return;
    std::size_t s = 0, piece = 0;
    while (s < n) {
      const float b = piece == 0 ? block.space_before : 0;
      const float used = piece == 0 ? above : 0;
      const float room = limit_ - used - b - block.line_slack;
      const std::size_t r = n - s;
      std::size_t k = r;
      if (static_cast<float>(r) * lh + block.space_after > room) {
        const float q = lh > 0 ? std::floor(room / lh) : 0;
        const std::size_t whole = q > 0 ? static_cast<std::size_t>(q) : 0;
        k = std::max<std::size_t>(std::min(r - 1, whole), 1);
      }
      const std::size_t e = std::min(s + k, n);
      const std::size_t start = block.lines[s].first, end = block.lines[e - 1].second;
      add(PageItem::CodeLines{block.text.substr(start, end - start), i, piece, start, end, e == n});
      if (e < n) {
        close_page();
        ++piece;
      } else {
        fill_.used = used + b + static_cast<float>(k) * lh + block.space_after;
      }
      s = e;
    }
  }

  void place_table(std::size_t i, const MeasuredBlock& t) {
    const std::vector<float>& rows = t.row_heights;
    const std::size_t n = rows.size();
    const float hh = t.header_height, lh = t.line_height, before = t.space_before, after = t.space_after;
    const float whole = t.height;
    if (fill_.used + whole <= limit_ || n == 0) {
      add(PageItem::Block{i});
      fill_.used += whole;
      return;
    }
    std::size_t r = 0, o = 0, piece = 0;
    while (r < n) {
      const float rem = limit_ - fill_.used;
      const float b = piece == 0 ? before : 0;
      if (piece == 0 && current().empty() && whole <= limit_) {
        add(PageItem::Block{i});
        fill_.used = whole;
        return;
      }
      if (!current().empty() && hh + lh + kTableMinPieceExtra + b + after > rem) {
        close_page();
        continue;
      }
      const float v = hh + kTableFrame + b;
      const float hr = rows[r];
      const std::size_t lines_in_row = row_lines(hr, lh);
      const std::size_t fit = fitting_lines(rem - v - kTableRowPadding - after, lh);
      bool partial = o > 0;
      if (!partial) {
        const bool tall = hr > limit_ - hh - kTableFrame - b - after;
        const bool fits = lines_in_row <= fit;
        if (!current().empty() && !fits && !tall) {
          close_page();
          continue;
        }
        partial = !fits;
      }
      float h;
      if (!partial) {
        h = v + hr + (r + 1 == n ? after : 0);
        std::size_t j = r + 1;
        while (j < n) {
          if (h >= rem) break;
          const float hj = rows[j] + (j + 1 == n ? after : 0);
          if (h + hj > rem) break;
          h += hj;
          ++j;
        }
        add(PageItem::TableRows{i, piece, r, j});
        r = j;
        o = 0;
      } else {
        const std::size_t e = std::min(lines_in_row, o + fit);
        h = v + static_cast<float>(e - o) * lh + kTableRowPadding;
        if (e < lines_in_row) {
          add(PageItem::TableRowLines{o, e, i, piece, r, r + 1});
          o = e;
        } else {
          std::size_t j = r + 1;
          while (j < n && h + rows[j] + after <= rem) {
            h += rows[j];
            ++j;
          }
          if (j == n) h += after;
          add(PageItem::TableRowLines{o, lines_in_row, i, piece, r, j});
          o = 0;
          r = j;
        }
      }
      fill_.used += h;
      ++piece;
      if (r < n) close_page();
    }
  }

  // The least of a block that starts it on a page: a table's header and
  // first row, any other block whole.
  static float first_piece(const MeasuredBlock& b) {
    if (b.kind != MeasuredBlock::Kind::Table || b.row_heights.empty()) return b.height;
    const float after = b.row_heights.size() == 1 ? b.space_after : 0;
    return std::min(b.height, b.space_before + b.header_height + kTableFrame + b.row_heights.front() + after);
  }

  // The lines of a row: (height - padding) / line height rounded, at least 1.
  static std::size_t row_lines(float height, float lh) {
    const float q = lh > 0 ? std::round((height - kTableRowPadding) / lh) : 1;
    return q >= 1 ? static_cast<std::size_t>(q) : 1;
  }
  static std::size_t fitting_lines(float room, float lh) {
    const float q = lh > 0 ? std::floor(room / lh) : 1;
    return q >= 1 ? static_cast<std::size_t>(q) : 1;
  }

  PageFill& fill_;
  float limit_;
};

}  // namespace

// Filling pages and counting their words read the measurements through
// plain pointers (tests) or through the window's shared ones, which so
// need no second list of pointers beside them.
template <class Ptr>
void fill_pages_of(PageFill& fill, std::span<const Ptr> blocks, std::size_t first, float fill_height) {
  if (fill.pages.empty()) fill.pages.emplace_back();
  Filler filler(fill, fill_height);
  for (std::size_t i = first; i < blocks.size(); ++i) {
    if (i >= fill.converge_from) {
      const std::ptrdiff_t then = static_cast<std::ptrdiff_t>(i) - fill.shift;
      if (then >= 0 && static_cast<std::size_t>(then) < fill.earlier.size()) {
        const FillCheckpoint now = filler.checkpoint(), was = fill.earlier[static_cast<std::size_t>(then)];
        if (now.used == was.used && (now.items == 0) == (was.items == 0)) {
          fill.stopped_at = i;
          return;
        }
      }
    }
    if (i >= fill.place_until) {
      fill.cut_at = i;
      return;
    }
    filler.place(i, blocks.subspan(i));
  }
}

void fill_pages(PageFill& fill, std::span<const MeasuredBlock* const> blocks, std::size_t first, float fill_height) {
  fill_pages_of(fill, blocks, first, fill_height);
}

Page Page::first_items(std::size_t k) const {
  Page out;
  if (k == 0) return out;
  k = std::min(k, size());
  out.first_ = first_;
  out.end_ = static_cast<std::uint32_t>(first_ + k);
  for (const PageItem& p : pieces_)
    if (p.block_index() < out.end_) out.pieces_.push_back(p);
  return out;
}

Page Page::items_from(std::size_t k, std::ptrdiff_t shift) const {
  Page out;
  if (k >= size()) return out;
  const auto moved = [shift](std::size_t b) { return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(b) + shift); };
  out.first_ = static_cast<std::uint32_t>(moved(first_ + k));
  out.end_ = static_cast<std::uint32_t>(moved(end_));
  for (const PageItem& p : pieces_) {
    if (p.block_index() < first_ + k) continue;
    PageItem item = p;
    std::visit([&](auto& it) { it.block_index = moved(it.block_index); }, item.value);
    out.pieces_.push_back(std::move(item));
  }
  return out;
}

void Page::append(const Page& more) {
  if (more.empty()) return;
  if (empty()) {
    *this = more;
    return;
  }
  end_ = more.end_;
  pieces_.insert(pieces_.end(), more.pieces_.begin(), more.pieces_.end());
}

template <class Ptr>
std::size_t page_words_of(const Page& page, std::span<const Ptr> blocks) {
  std::size_t words = 0;
  // Most pages hold whole blocks only.
  if (page.pieces().empty()) {
    for (std::size_t i = page.first_block(); i < page.end_block() && i < blocks.size(); ++i) words += blocks[i]->words;
    return words;
  }
  for (std::size_t k = 0; k < page.size(); ++k) {
    const std::size_t i = page.first_block() + k;
    const PageItem* piece = page.piece(k);
    if (!piece) {
      if (i < blocks.size()) words += blocks[i]->words;
      continue;
    }
    const PageItem& item = *piece;
    if (const auto* code = std::get_if<PageItem::CodeLines>(&item.value)) {
      words += text_analysis::count_words(code->text);
      continue;
    }
    if (i >= blocks.size()) continue;
    const MeasuredBlock& block = *blocks[i];
    auto rows = [&](std::size_t first, std::size_t end) {
      std::size_t n = block.header_words;
      for (std::size_t r = first; r < end && r < block.row_words.size(); ++r) n += block.row_words[r];
      return n;
    };
    if (const auto* t = std::get_if<PageItem::TableRows>(&item.value)) words += rows(t->first_row, t->end_row);
    else if (const auto* l = std::get_if<PageItem::TableRowLines>(&item.value)) words += rows(l->first_row, l->end_row);
    else words += block.words;
  }
  return words;
}

std::size_t page_words(const Page& page, std::span<const MeasuredBlock* const> blocks) {
  return page_words_of(page, blocks);
}

// ---- Measuring blocks ----

// Eight bytes at a time: every block of a large document is estimated
// before the first frame.
std::pair<std::size_t, std::size_t> newlines_and_words(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kLow7 = 0x7F7F7F7F7F7F7F7FULL, kHigh = ~kLow7;
  // 0x80 in each byte of x that is c, 0 in the others.
  const auto bytes_equal = [](std::uint64_t x, unsigned char c) {
    const std::uint64_t v = x ^ (kOnes * c);
    return ~(((v & kLow7) + kLow7) | v | kLow7);
  };
  std::size_t newlines = 0, words = 0, i = 0;
  bool after_space = true;  // the text starts as after a space
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= text.size(); i += 8) {
      std::uint64_t x;
      std::memcpy(&x, text.data() + i, 8);
      const std::uint64_t nl = bytes_equal(x, '\n');
      const std::uint64_t space = nl | bytes_equal(x, ' ') | bytes_equal(x, '\t') | bytes_equal(x, '\r');
      // A word starts at a byte that is no space after one that is (the
      // byte before the first is the last of the eight before).
      const std::uint64_t starts = ~space & kHigh & ((space << 8) | (after_space ? 0x80 : 0));
      newlines += static_cast<std::size_t>(std::popcount(nl));
      words += static_cast<std::size_t>(std::popcount(starts));
      after_space = (space >> 63) != 0;
    }
  }
  for (; i < text.size(); ++i) {
    const char c = text[i];
    const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    newlines += c == '\n';
    words += !space && after_space;
    after_space = space;
  }
  return {newlines, words};
}

namespace {

class Hasher {
 public:
  void add(std::uint64_t v) {
    h_ ^= v + 0x9E3779B97F4A7C15ULL + (h_ << 6) + (h_ >> 2);
  }
  void add(float v) { add(static_cast<std::uint64_t>(std::hash<float>{}(v))); }
  void add(std::string_view s) {
    add(static_cast<std::uint64_t>(std::hash<std::string_view>{}(s)));
    add(static_cast<std::uint64_t>(s.size()));
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 0xCBF29CE484222325ULL;
};

// What the measurements of blocks depend on in their style.
std::uint64_t style_fingerprint(const document_style::DocumentStyle& style) {
  Hasher h;
  h.add(std::string_view(style.font_family));
  h.add(style.base_font_size);
  h.add(static_cast<std::uint64_t>(style.style_preset ? static_cast<int>(*style.style_preset) + 1 : 0));
  const auto add_optional = [&h](const std::optional<float>& v) {
    h.add(static_cast<std::uint64_t>(v.has_value()));
    if (v) h.add(*v);
  };
  for (const document_style::TextStyleOverride& o : style.roles.roles) {
    h.add(static_cast<std::uint64_t>(o.font_family.has_value()));
    if (o.font_family) h.add(std::string_view(*o.font_family));
    for (const std::optional<float>* v : {&o.font_size, &o.font_weight, &o.line_height, &o.spacing_before,
                                          &o.spacing_after, &o.first_line_indent})
      add_optional(*v);
    h.add(static_cast<std::uint64_t>(o.italic ? (*o.italic ? 2 : 1) : 0));
  }
  return h.value();
}

// What the blocks of one pass share, worked out once for their style (the
// blocks of a window hold one style between them): the style's fingerprint
// and the typography of each role.
class StyleMemo {
 public:
  std::uint64_t fingerprint(const be::BlockEditor& e) {
    at(e);
    return hash_;
  }
  // The block's typography (a table's depends on its cells: worked out each time).
  tl::RoleTypography typography(const be::BlockEditor& e) {
    const nd::BlockType& type = e.block_type;
    if (type.kind == K::Table) return tl::block_typography(e.document_style(), type);
    at(e);
    const auto role = static_cast<std::size_t>(tl::style_role(type));
    if (role >= roles_.size()) return tl::block_typography(e.document_style(), type);
    if (!roles_[role]) roles_[role] = tl::block_typography(e.document_style(), type);
    return *roles_[role];
  }

 private:
  void at(const be::BlockEditor& e) {
    const document_style::DocumentStyle& style = e.document_style();
    if (&style == style_) return;
    style_ = &style;
    hash_ = style_fingerprint(style);
    roles_ = {};
  }
  const document_style::DocumentStyle* style_ = nullptr;
  std::uint64_t hash_ = 0;
  std::array<std::optional<tl::RoleTypography>, document_style::kRoleCount> roles_;
};

// What a block's measurement depends on, besides the page.
std::uint64_t fingerprint(const be::BlockEditor& e, StyleMemo& memo) {
  Hasher h;
  const nd::BlockType& type = e.block_type;
  h.add(static_cast<std::uint64_t>(type.kind));
  h.add(std::uint64_t{type.indent});
  // Whether an item is numbered sets the room before its text, which number
  // it has does not (the marker's box is as wide for any): a list counted on
  // past an item keeps its measurements.
  h.add(std::uint64_t{type.number.has_value()});
  h.add(static_cast<std::uint64_t>(type.width_percent ? *type.width_percent + 1 : 0));
  h.add(std::string_view(e.text));
  for (const nd::StyleRange& r : e.ranges) {
    h.add(std::uint64_t{r.range.start});
    h.add(std::uint64_t{r.range.end});
    h.add(static_cast<std::uint64_t>(r.style.kind) * 2 + (r.style.display ? 1 : 0));
  }
  if (type.kind == K::Table) {
    h.add(type.headers().size());
    for (const std::string& cell : type.headers()) h.add(std::string_view(cell));
    for (const auto& row : type.rows()) {
      h.add(row.size());
      for (const std::string& cell : row) h.add(std::string_view(cell));
    }
  }
  h.add(memo.fingerprint(e));
  if (const be::ImagePart* picture = e.image_if_any(); picture && picture->image_size) {
    h.add(picture->image_size->first);
    h.add(picture->image_size->second);
  }
  h.add(static_cast<std::uint64_t>(e.mermaid_adapt_to_page()));
  if (auto long_text = be::long_text_height(e)) h.add(*long_text);
  return h.value();
}

std::size_t cell_words(const std::vector<std::string>& cells) {
  std::size_t n = 0;
  for (const std::string& c : cells) n += text_analysis::count_words(c);
  return n;
}

// The bytes of a very long text whose rows are counted to estimate the rest.
constexpr std::size_t kRowSampleBytes = 8192;

// Rows of about `bytes_per_row` bytes, each ended after a space where one
// lies near, every hard line starting a row.
std::vector<std::pair<std::size_t, std::size_t>> estimated_rows(std::string_view text, double bytes_per_row) {
  std::vector<std::pair<std::size_t, std::size_t>> rows;
  const std::size_t step = std::max<std::size_t>(1, static_cast<std::size_t>(bytes_per_row));
  std::size_t p = 0, nl = 0;
  while (p <= text.size()) {
    // The end of the hard line, looked for once per hard line.
    if (nl < p || p == 0) nl = std::min(text.find('\n', p), text.size());
    if (nl - p <= step) {
      rows.emplace_back(p, nl);
      if (nl == text.size()) break;
      p = nl + 1;
      continue;
    }
    // Back to the last space within the row; an unbroken word is cut between characters.
    std::size_t q = p + step;
    const std::size_t half = p + step / 2 + 1;
    const std::size_t space = text.substr(half, q - half).rfind(' ');
    if (space != std::string_view::npos) q = half + space + 1;
    while (q > p + 1 && (static_cast<unsigned char>(text[q]) & 0xC0) == 0x80) --q;
    rows.emplace_back(p, q);
    p = q;
  }
  return rows;
}

MeasuredBlock::Kind block_kind(const nd::BlockType& type) {
  if (type.is_heading()) return MeasuredBlock::Kind::Heading;
  if (type.kind == K::Mermaid) return MeasuredBlock::Kind::Mermaid;
  if (type.kind == K::FencedCodeBlock || type.kind == K::CodeBlock) return MeasuredBlock::Kind::Code;
  if (type.kind == K::Table) return MeasuredBlock::Kind::Table;
  return MeasuredBlock::Kind::Plain;
}

// A table from its header and row heights: the typography, the whole height
// and the words of its cells.
void set_table(MeasuredBlock& m, const nd::BlockType& type, const tl::RoleTypography& t, float header_height,
               std::vector<float> row_heights) {
  m.line_height = t.line_height;
  m.space_before = t.spacing_before;
  m.space_after = t.spacing_after;
  m.header_height = header_height;
  m.row_heights = std::move(row_heights);
  float sum = 0;
  for (float h : m.row_heights) sum += h;
  m.height = header_height + sum + kTableFrame + 28 + t.spacing_before + t.spacing_after;
  m.header_words = cell_words(type.headers());
  m.words = m.header_words;
  for (const auto& row : type.rows()) {
    m.row_words.push_back(cell_words(row));
    m.words += m.row_words.back();
  }
}

// A block not measured yet: its rows guessed from its bytes at half the font
// size a character and from its hard lines, a table's rows one line each.
// Nothing is shaped.
MeasuredBlock estimate(const be::BlockEditor& e, const rps::PaperSize& paper, const rps::PageMargins& margins,
                       StyleMemo& memo) {
  MeasuredBlock m;
  m.estimated = true;
  const nd::BlockType& type = e.block_type;
  m.kind = block_kind(type);
  const tl::RoleTypography t = memo.typography(e);
  if (m.kind == MeasuredBlock::Kind::Table) {
    const float row = t.line_height + kTableRowPadding;
    set_table(m, type, t, row, std::vector<float>(type.rows().size(), row));
    return m;
  }
  const float width = std::max(rps::page_width(paper) - rps::side_margins(margins) - kTextBoxInset, 1.0f);
  const double per_row = std::max(1.0, static_cast<double>(width) / std::max(1.0, 0.5 * t.font_size));
  const auto [newlines, words] = newlines_and_words(e.text);
  const std::size_t hard_lines = 1 + newlines;
  const double rows = static_cast<double>(hard_lines) + std::floor(static_cast<double>(e.text.size()) / per_row);
  m.line_height = t.line_height;
  m.space_before = t.spacing_before;
  m.space_after = t.spacing_after;
  m.height = t.spacing_before + t.line_height * static_cast<float>(rows) + t.spacing_after;
  m.words = words;
  return m;
}

// What measuring reads of a block: the editor's own fields on the window's
// thread, or the owned copies of them a background job holds (a block's
// text laid out by pieces comes with the height it has so far).
struct MeasureSource {
  tl::BlockSource block;
  std::optional<float> long_text;
};

MeasureSource measure_source(const be::BlockEditor& e) {
  const nd::BlockType& type = e.block_type;
  const MeasuredBlock::Kind kind = block_kind(type);
  const bool text_kind = kind == MeasuredBlock::Kind::Heading || kind == MeasuredBlock::Kind::Plain;
  return {tl::block_source(e), text_kind ? be::long_text_height(e) : std::nullopt};
}

MeasuredBlock measure(const MeasureSource& from, bool dark, const rps::PaperSize& paper,
                      const rps::PageMargins& margins, float limit, pt::TextSystem& text_system) {
  MeasuredBlock m;
  const tl::BlockSource& source = from.block;
  const nd::BlockType& type = source.block_type;
  const std::string_view text = source.text;
  m.kind = block_kind(type);

  if (m.kind == MeasuredBlock::Kind::Table) {
    const tl::RoleTypography t = tl::block_typography(source.style, type);
    tl::TableRowHeights rows = tl::table_row_heights(source, type.headers(), type.rows(), paper, margins, text_system);
    set_table(m, type, t, rows.header_height, std::move(rows.row_heights));
    return m;
  }
  // A very long paragraph is not shaped whole here: its rows are counted
  // on a sample at the page's text width.
  const std::optional<float> long_text = from.long_text;
  const tl::RoleTypography t = tl::block_typography(source.style, type);
  const tl::PageTextContext context{paper, t, margins, dark};
  double bytes_per_row = 0;
  if (long_text) {
    const std::string_view sample = text.substr(0, kRowSampleBytes);
    const std::size_t rows = tl::page_line_ranges(sample, type, {}, context, text_system).size();
    bytes_per_row = static_cast<double>(sample.size()) / static_cast<double>(std::max<std::size_t>(rows, 1));
    std::size_t hard_lines = 1;
    for (char c : text) hard_lines += c == '\n';
    const double text_rows = std::ceil(static_cast<double>(text.size()) / bytes_per_row) + static_cast<double>(hard_lines);
    m.height = t.spacing_before + t.line_height * static_cast<float>(text_rows) + t.spacing_after;
  } else {
    m.height = tl::measure_block(source, dark, paper, margins, text_system);
  }
  m.words = text_analysis::count_words(text);
  // Text taller than a page is split at its visual lines: those shaped at
  // the page's text width, or for a very long text rows cut at spaces about
  // as long as the sample's, with a row of room left on each page for rows
  // that come out longer.
  const bool text_block = m.kind == MeasuredBlock::Kind::Plain && be::shows_text(type) && type.kind != K::Image &&
                          type.kind != K::HorizontalRule && type.kind != K::Mermaid;
  if (text_block && m.height > limit) {
    m.line_height = t.line_height;
    m.space_before = t.spacing_before;
    m.space_after = t.spacing_after;
    m.text = std::string(text);
    if (long_text) {
      m.lines = estimated_rows(text, bytes_per_row);
      m.line_slack = 2 * t.line_height;
    } else {
      for (const tl::VisualLine& line : tl::page_line_ranges(text, type, source.ranges, context, text_system))
        m.lines.emplace_back(line.start, line.end);
    }
    return m;
  }
  if (m.kind == MeasuredBlock::Kind::Code && m.height > limit) {
    const tl::RoleTypography t = tl::block_typography(source.style, type);
    m.line_height = t.line_height;
    m.space_before = t.spacing_before;
    m.space_after = t.spacing_after;
    m.text = std::string(text);
    const tl::PageTextContext context{paper, t, margins, dark};
    for (const tl::VisualLine& line : tl::page_line_ranges(text, type, source.ranges, context, text_system))
      m.lines.emplace_back(line.start, line.end);
  }
  return m;
}

// The one object kept for a measurement of this value when it holds no
// text, lines or rows.
MeasureRef shared_value(PageMeasureState& state, MeasuredBlock m) {
  if (!m.text.empty() || !m.lines.empty() || !m.row_heights.empty() || !m.row_words.empty())
    return MeasureRef(std::move(m));
  Hasher h;
  h.add(static_cast<std::uint64_t>(m.kind) * 2 + (m.estimated ? 1 : 0));
  for (float v : {m.height, m.line_height, m.space_before, m.space_after, m.line_slack, m.header_height}) h.add(v);
  h.add(static_cast<std::uint64_t>(m.words));
  h.add(static_cast<std::uint64_t>(m.header_words));
  auto same = [&](const MeasuredBlock& k) {
    return k.kind == m.kind && k.estimated == m.estimated && k.height == m.height && k.line_height == m.line_height &&
           k.space_before == m.space_before && k.space_after == m.space_after && k.line_slack == m.line_slack &&
           k.header_height == m.header_height && k.words == m.words && k.header_words == m.header_words &&
           k.text.empty() && k.lines.empty() && k.row_heights.empty() && k.row_words.empty();
  };
  auto [it, fresh] = state.by_value.try_emplace(h.value());
  if (fresh) it->second = MeasureRef(std::move(m));
  else if (!same(*it->second)) return MeasureRef(std::move(m));
  return it->second;
}

// The measurement of a block of fingerprint `print`: the one kept for that
// fingerprint, else the block measured (`shaped` set) and kept, unless it
// holds the block's text (a block taller than a page, whose every edit
// would keep another copy of it).
MeasureRef measured_once(PageMeasureState& state, std::uint64_t print,
                                                   const be::BlockEditor& b, bool dark, float limit,
                                                   pt::TextSystem& text_system, bool& shaped) {
  if (auto it = state.by_fingerprint.find(print); it != state.by_fingerprint.end()) return it->second;
  shaped = true;
  auto m = shared_value(state, measure(measure_source(b), dark, state.paper, state.margins, limit, text_system));
  if (m->text.empty()) state.by_fingerprint.emplace(print, m);
  return m;
}

// The measurement kept for fingerprint `print`, else the block's estimate
// (kept for its fingerprint until no block stands estimated).
MeasureRef measured_or_estimated(PageMeasureState& state, std::uint64_t print,
                                                           const be::BlockEditor& b, StyleMemo& memo) {
  if (auto it = state.by_fingerprint.find(print); it != state.by_fingerprint.end()) return it->second;
  auto [it, fresh] = state.estimates_by_fingerprint.try_emplace(print);
  if (fresh) it->second = shared_value(state, estimate(b, state.paper, state.margins, memo));
  return it->second;
}

// Keeps the measurements of the blocks the document holds once those of
// blocks gone (edited away) outnumber them, and the estimates while any
// block stands estimated.
void forget_unused_measurements(PageMeasureState& state) {
  // The estimates go with their room: a map kept empty would be cleared
  // bucket by bucket on every pass.
  if (state.estimated == 0 && !state.estimates_by_fingerprint.empty())
    std::unordered_map<std::uint64_t, MeasureRef>().swap(state.estimates_by_fingerprint);
  const std::size_t n = state.measured.size();
  if (state.by_fingerprint.size() <= 2 * n + 4096) return;
  std::unordered_map<std::uint64_t, MeasureRef> kept;
  kept.reserve(n);
  for (std::size_t i = 0; i < n && i < state.sequence.size(); ++i)
    if (!state.measured[i]->estimated && state.measured[i]->text.empty())
      kept.emplace(state.sequence[i], state.measured[i]);
  state.by_fingerprint = std::move(kept);
}

// A pass that measured this many blocks shaped far more text than a screen
// shows: the shapings it left cached go at once (the blocks on screen are
// shaped again for their next frame) and the memory they took goes back to
// the system, so that only the measurements stay.
constexpr std::size_t kManyMeasuredBlocks = 4096;
void let_go_of_measuring(pt::TextSystem& text_system) {
  text_system.end_frame();
  text_system.end_frame();
  platform::os::give_back_free_memory();
}

// Margins and paper as cache keys: the custom values count only for the custom choice.
rps::PaperSize paper_key(rps::PaperSize p) {
  if (p.paper != rps::Paper::Custom) p.custom_width = 0;
  return p;
}
rps::PageMargins margins_key(rps::PageMargins m) {
  if (m.preset != rps::MarginPreset::Custom) m.left = m.right = 0;
  return m;
}

}  // namespace

document_style::DocumentStyle window_style(const EditorApp& app) {
  document_style::DocumentStyle style;
  style.font_family = app.document_font_family;
  style.base_font_size = app.base_font_size;
  if (app.style_preset < document_style::kPresetNames.size())
    style.style_preset = static_cast<document_style::DocumentStylePreset>(app.style_preset);
  for (std::size_t i = 0; i < document_style::kRoleCount; ++i) {
    const StyleRoleOverrides& o = app.role_overrides[i];
    document_style::TextStyleOverride& t = style.roles.roles[i];
    t.font_family = o.font_family;
    t.font_size = o.font_size;
    if (o.font_weight) t.font_weight = static_cast<float>(*o.font_weight);
    t.line_height = o.line_height;
    t.spacing_before = o.space_before;
    t.spacing_after = o.space_after;
  }
  return style;
}

void install_window_style(EditorApp& app, const document_style::DocumentStyle& style) {
  namespace ds = document_style;
  const ds::DocumentStyle s = ds::installed_style(style);
  app.document_font_family = s.font_family;
  app.base_font_size = s.base_font_size;
  app.style_preset = s.style_preset ? static_cast<std::uint8_t>(*s.style_preset) : std::uint8_t{4};
  for (std::size_t i = 0; i < ds::kRoleCount; ++i) {
    const ds::TextStyleOverride& from = s.roles.roles[i];
    StyleRoleOverrides& to = app.role_overrides[i];
    to = {};
    to.font_family = from.font_family;
    to.font_size = from.font_size;
    if (from.font_weight) to.font_weight = static_cast<int>(*from.font_weight);
    to.line_height = from.line_height;
    to.space_before = from.spacing_before;
    to.space_after = from.spacing_after;
  }
}

rps::PaperSize EditorApp::page_paper() const { return rps::PaperSize::from_setting(paper_size, custom_paper_width); }

rps::PageMargins EditorApp::page_margins() const {
  return rps::PageMargins::from_setting(margin_preset, custom_margins.first, custom_margins.second);
}

std::pair<float, float> EditorApp::page_content_size() const {
  const rps::PaperSize paper = page_paper();
  const float w = rps::page_width(paper);
  const float width = std::max(w - rps::side_margins(page_margins()) - kTextBoxInset, 1.0f);
  const document_style::RoleTypography p =
      document_style::role_typography(window_style(*this), document_style::StyleRole::Paragraph);
  const float height = std::max(rps::page_height(paper) - kPageTopPadding - kPageHeaderHeight - kPageFooterHeight -
                                    kPageBottomPadding - p.spacing_before - p.spacing_after,
                                1.0f);
  return {width, height};
}

std::size_t EditorApp::page_word_count(const Page& page, ui::App& app) const {
  std::size_t words = 0;
  auto cells = [&](const nd::BlockType& type, std::size_t first, std::size_t end) {
    std::size_t n = cell_words(type.headers());
    for (std::size_t r = first; r < end && r < type.rows().size(); ++r) n += cell_words(type.rows()[r]);
    return n;
  };
  for (const PageItem& item : page) {
    std::visit(
        [&](const auto& it) {
          using T = std::decay_t<decltype(it)>;
          if constexpr (std::is_same_v<T, PageItem::CodeLines>) {
            words += text_analysis::count_words(it.text);
          } else {
            if (it.block_index >= block_editors.size()) return;
            const be::BlockEditor& e = block_editors[it.block_index].read(app);
            if constexpr (std::is_same_v<T, PageItem::Block>) {
              words += e.block_type.kind == K::Table ? cells(e.block_type, 0, e.block_type.rows().size())
                                                     : text_analysis::count_words(e.text);
            } else {
              words += cells(e.block_type, it.first_row, it.end_row);
            }
          }
        },
        item.value);
  }
  return words;
}

void relayout_at_new_scale(EditorApp& e) {
  const std::uint64_t before = e.layout_revision++;
  if (e.pagination_cache && e.pagination_cache->key.layout_revision == before)
    e.pagination_cache->key.layout_revision = e.layout_revision;
}

bool restyle_blocks(EditorApp& e, ui::App& app) {
  // One style shared by every block (no copy or comparison each).
  const be::SharedStyle style(window_style(e));
  const float scale = e.block_scale();
  bool changed = false;
  for (const BlockEditorHandle& editor : e.block_editors)
    editor.update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>&) {
      if (b.set_style_and_zoom(style, scale)) changed = true;
    });
  return changed;
}

void rescale_blocks(EditorApp& e, ui::App& app) {
  if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->fit_pages_to_area)
    if (ui::Window* window = app.window(e.window_id)) hooks->fit_pages_to_area(e, *window, app);
  if (restyle_blocks(e, app)) relayout_at_new_scale(e);
}

namespace {

// Replaces checkpoints [from, to) by `with`, moving those after them once at
// most (and keeping room for the blocks a long document gains later).
void splice_checkpoints(std::vector<FillCheckpoint>& v, std::size_t from, std::size_t to,
                        std::span<const FillCheckpoint> with) {
  const std::size_t was = to - from;
  if (with.size() > was) platform::base::reserve_with_room(v, v.size() + (with.size() - was));
  const auto at = v.begin() + static_cast<std::ptrdiff_t>(from);
  if (with.size() < was) v.erase(at + static_cast<std::ptrdiff_t>(with.size()), at + static_cast<std::ptrdiff_t>(was));
  else if (with.size() > was) v.insert(at + static_cast<std::ptrdiff_t>(was), with.begin() + static_cast<std::ptrdiff_t>(was), with.end());
  std::copy(with.begin(), with.begin() + static_cast<std::ptrdiff_t>(std::min(was, with.size())),
            v.begin() + static_cast<std::ptrdiff_t>(from));
}

// Fills the pages again after blocks [first, last] of `state`'s lists
// changed (the blocks after them were blocks - shift before), from just
// before them until the pages break as they did, not before block
// `settle_until` + 1: the pages before and after that stretch are the last
// run's, moved by whole pages. Past the changed blocks, filling places
// `max_blocks` blocks at most: where it has not met the last run by then,
// the page it was filling goes on with the last run's from that block on,
// and the pages from there are filled again later (`state.pending`), a
// stretch at a time.
void refill(PageMeasureState& state, std::size_t first, std::size_t last, std::ptrdiff_t shift,
            std::size_t settle_until, float limit, std::size_t max_blocks) {
  const std::size_t n = state.measured.size();
  // A stretch left to fill again from an earlier run is filled with this one.
  if (state.pending) {
    first = std::min(first, state.pending->first);
    settle_until = shift == 0 ? std::max(settle_until, state.pending->second) : (n > 0 ? n - 1 : 0);
    state.pending.reset();
  }
  settle_until = std::max(settle_until, last);
  const std::span<const MeasureRef> blocks = state.measured;
  // The checkpoints of the last run, brought up to date where they stand.
  std::vector<FillCheckpoint>& old_checkpoints = state.checkpoints;
  const PageList* old_pages = state.layout.pages.get();
  const std::vector<std::size_t>* old_counts = state.layout.page_word_counts.get();
  const bool resumable = old_pages && old_counts && old_counts->size() == old_pages->size();

  // Resume before the first changed block and the headings right before it
  // (a heading moves with what follows it).
  std::size_t resume = first > 0 && resumable ? first - 1 : 0;
  while (resume > 0 && resume <= n && blocks[resume - 1]->kind == MeasuredBlock::Kind::Heading) --resume;
  if (resume >= old_checkpoints.size()) resume = 0;
  PageFill fill;
  fill.checkpoints = std::move(state.checkpoint_room);
  fill.checkpoints.clear();
  if (resume > 0) {
    const FillCheckpoint at = old_checkpoints[resume];
    fill.first_page = std::min<std::size_t>(at.page, old_pages->size());
    if (at.page < old_pages->size()) fill.pages.front() = (*old_pages)[at.page].first_items(at.items);
    fill.used = at.used;
  }
  if (resumable) {
    fill.earlier = old_checkpoints;
    fill.converge_from = settle_until + 1;
    fill.shift = shift;
    if (max_blocks < n) fill.place_until = std::max(last + 1, resume + max_blocks);
  }
  fill_pages_of(fill, blocks, resume, limit);

  PageList pages;
  std::vector<std::size_t> counts;
  // Room for as many pages as before and those filled.
  const std::size_t expected = (old_pages ? old_pages->size() : 0) + fill.pages.size();
  pages.reserve(expected);
  counts.reserve(expected);
  if (fill.first_page > 0) {
    pages.append(*old_pages, 0, fill.first_page);
    counts.insert(counts.end(), old_counts->begin(), old_counts->begin() + static_cast<std::ptrdiff_t>(fill.first_page));
  }
  if (const std::optional<std::size_t> stop = fill.stopped_at ? fill.stopped_at : fill.cut_at) {
    // The page being filled goes on with the rest of the earlier run's page;
    // the pages after it are the earlier run's.
    const std::size_t then = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(*stop) - shift);
    const FillCheckpoint was = old_checkpoints[then];
    const FillCheckpoint now = checkpoint_of(fill);
    const std::ptrdiff_t moved = static_cast<std::ptrdiff_t>(now.page) - static_cast<std::ptrdiff_t>(was.page);
    if (was.page < old_pages->size())
      fill.pages.back().append((*old_pages)[was.page].items_from(std::min<std::size_t>(was.items, (*old_pages)[was.page].size()), shift));
    for (Page& page : fill.pages) {
      counts.push_back(page_words_of(page, blocks));
      // A page keeps no room beyond its items: one page per sheet of the document.
      page.shrink_to_fit();
      pages.push_back(std::move(page));
    }
    if (shift == 0) {
      pages.append(*old_pages, was.page + 1, old_pages->size());
    } else {
      for (std::size_t p = was.page + 1; p < old_pages->size(); ++p) pages.push_back((*old_pages)[p].items_from(0, shift));
    }
    if (was.page + 1 < old_counts->size())
      counts.insert(counts.end(), old_counts->begin() + static_cast<std::ptrdiff_t>(was.page + 1), old_counts->end());
    // The checkpoints from the one where filling stopped on are the earlier
    // run's, on pages moved by as many pages as the fill made more or fewer;
    // those on the page filling went on with count the items this run put
    // before them there.
    const std::ptrdiff_t more_items = static_cast<std::ptrdiff_t>(now.items) - static_cast<std::ptrdiff_t>(was.items);
    for (std::size_t i = then; i < old_checkpoints.size(); ++i) {
      FillCheckpoint& c = old_checkpoints[i];
      const bool joined = c.page == was.page;
      if (moved == 0 && (!joined || more_items == 0)) break;
      c.page = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(c.page) + moved);
      if (joined) c.items = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(c.items) + more_items);
    }
    if (fill.cut_at) {
      // Filling stopped before it met the earlier run: it goes on from the
      // state it reached, later.
      old_checkpoints[then] = now;
      state.pending = std::pair{*stop, std::max(*stop, settle_until)};
    }
    splice_checkpoints(old_checkpoints, resume, then, fill.checkpoints);
  } else {
    old_checkpoints.resize(std::min(resume, old_checkpoints.size()));
    platform::base::reserve_with_room(old_checkpoints, old_checkpoints.size() + fill.checkpoints.size());
    old_checkpoints.insert(old_checkpoints.end(), fill.checkpoints.begin(), fill.checkpoints.end());
    if (fill.first_page + fill.pages.size() > 1 && fill.pages.back().empty()) fill.pages.pop_back();
    for (Page& page : fill.pages) {
      counts.push_back(page_words_of(page, blocks));
      // A page keeps no room beyond its items: one page per sheet of the document.
      page.shrink_to_fit();
      pages.push_back(std::move(page));
    }
    if (pages.empty()) {
      pages.push_back(Page{});
      counts.push_back(0);
    }
  }
  state.layout = PageLayout{std::make_shared<const PageList>(std::move(pages)),
                            std::make_shared<const std::vector<std::size_t>>(std::move(counts))};
  constexpr std::size_t kMostCheckpointRoom = std::size_t{1} << 18;
  if (fill.checkpoints.capacity() <= kMostCheckpointRoom) state.checkpoint_room = std::move(fill.checkpoints);
}

}  // namespace

namespace {

using Clock = std::chrono::steady_clock;

// The blocks measured first from the one the view shows on: a few screens.
constexpr std::size_t kShownBlocks = 96;

std::size_t count_estimated(const PageMeasureState& state) {
  std::size_t n = 0;
  for (const auto& m : state.measured) n += m->estimated;
  return n;
}

void note_unfilled(PageMeasureState& state, std::size_t i) {
  if (!state.unfilled) state.unfilled = std::pair{i, i};
  else state.unfilled = std::pair{std::min(state.unfilled->first, i), std::max(state.unfilled->second, i)};
}

// Measures block i, which stands with an estimate; whether it was shaped.
bool measure_estimated(PageMeasureState& state, std::size_t i, const EditorApp& e, float limit, ui::App& app) {
  bool shaped = false;
  state.measured[i] = measured_once(state, state.sequence[i], e.block_editors[i].read(app), e.dark_appearance,
                                    limit, app.text_system(), shaped);
  --state.estimated;
  note_unfilled(state, i);
  return shaped;
}

// Fills the pages again from the first block measured since they were
// filled, or goes on filling them again where the last run left off.
void fill_measured(PageMeasureState& state, float limit, std::size_t max_blocks) {
  if (state.unfilled) {
    const auto [first, last] = *state.unfilled;
    state.unfilled.reset();
    refill(state, first, last, 0, last, limit, max_blocks);
  } else if (state.pending) {
    refill(state, state.pending->first, state.pending->first, 0, state.pending->second, limit, max_blocks);
  }
}

}  // namespace

PageLayout EditorApp::paginate_pages(ui::Window&, ui::Context<EditorApp>& cx, bool whole) {
  const PaginationKey key{layout_revision, paper_key(page_paper()), margins_key(page_margins())};
  const bool settled = !page_measure_state || (page_measure_state->estimated == 0 && !page_measure_state->unfilled &&
                                                !page_measure_state->pending);
  if (pagination_cache && pagination_cache->key == key && (settled || !whole)) {
    if (!settled) measure_pages_between_frames(cx);
    return pagination_cache->layout;
  }

  if (!page_measure_state) page_measure_state = std::make_shared<PageMeasureState>();
  PageMeasureState& state = *page_measure_state;
  if (state.paper != key.paper || state.margins != key.margins) {
    state = PageMeasureState{};
    state.paper = key.paper;
    state.margins = key.margins;
  }
  const float limit = page_fill_height(key.paper);
  ui::App& app = cx.app();
  pt::TextSystem& text_system = app.text_system();
  // For the view, what the first frame's budget leaves stands estimated.
  const Clock::time_point deadline = Clock::now() + page_measure_budget.first_frame;
  const bool may_estimate = !whole && block_editors.size() >= page_measure_budget.sliced_from;
  bool estimates = false;
  std::size_t measured_blocks = 0;
  StyleMemo memo;
  auto measured = [&](std::size_t i, std::uint64_t print) {
    const be::BlockEditor& b = block_editors[i].read(app);
    // Once the budget is spent, the clock is not read again.
    if (may_estimate && (estimates || Clock::now() >= deadline)) {
      estimates = true;
      return measured_or_estimated(state, print, b, memo);
    }
    bool shaped = false;
    auto m = measured_once(state, print, b, dark_appearance, limit, text_system, shaped);
    measured_blocks += shaped;
    return m;
  };

  const std::size_t n = block_editors.size();
  const std::size_t old_n = state.sequence.size();
  std::size_t first = n, last = 0;
  std::ptrdiff_t shift = 0;
  bool changed = false;
  bool replaced = false;
  std::optional<std::span<const BlockEdit>> edits;
  std::optional<BlockEditsDone> done;
  if (state.layout.pages && state.measured.size() == old_n && (edits = blocks_edited_since_layout(state.revision)))
    done = block_edits_done(*edits, old_n, n);
  if (done) {
    // The blocks that came or went take their place in the last run's
    // lists (those after them keep their measurements); only the blocks
    // the edits left can differ from it.
    if (blocks_came_or_went(*edits)) {
      splice_block_edits(state.sequence, *edits, [](std::uint64_t) {});
      splice_block_edits(state.measured, *edits, [&](const MeasureRef& m) {
        if (m) state.estimated -= m->estimated;
      });
      first = done->from;
      last = done->to > 0 ? done->to - 1 : 0;
      shift = done->shift;
      changed = true;
      state.cursor = std::min(state.cursor, done->from);
    }
    // A block that took another number alone measures as it did (its
    // fingerprint reads whether it is numbered, not its number).
    auto numbered = done->numbered.begin();
    for (std::size_t i : done->reread) {
      while (numbered != done->numbered.end() && numbered->second <= i) ++numbered;
      if (numbered != done->numbered.end() && numbered->first <= i && state.measured[i]) continue;
      const std::uint64_t now = fingerprint(block_editors[i].read(app), memo);
      if (state.measured[i] && now == state.sequence[i]) continue;
      if (state.measured[i]) state.estimated -= state.measured[i]->estimated;
      state.sequence[i] = now;
      state.measured[i] = measured(i, now);
      state.estimated += state.measured[i]->estimated;
      first = std::min(first, i);
      last = std::max(last, i);
      changed = true;
    }
  } else {
    // The blocks as they are now: those that differ from the last run lie
    // between the longest unchanged head and tail.
    // Both lists keep room for the blocks a long document gains later.
    std::vector<std::uint64_t> sequence;
    platform::base::reserve_with_room(sequence, n);
    for (std::size_t i = 0; i < n; ++i)
      sequence.push_back(fingerprint(block_editors[i].read(app), memo));
    if (!state.layout.pages) state.sequence.clear();
    std::size_t head = 0;
    while (head < std::min(n, state.sequence.size()) && state.sequence[head] == sequence[head]) ++head;
    std::size_t tail = 0;
    while (tail < n - head && tail < state.sequence.size() - head &&
           state.sequence[state.sequence.size() - 1 - tail] == sequence[n - 1 - tail])
      ++tail;
    if (head < n || state.sequence.size() != n || !state.layout.pages) {
      // Blocks between them that were there before (moved, or edited back)
      // keep their measurements.
      std::unordered_map<std::uint64_t, std::size_t> before;
      for (std::size_t i = head; i < state.sequence.size() - tail; ++i) before.emplace(state.sequence[i], i);
      std::vector<MeasureRef> list;
      platform::base::reserve_with_room(list, n);
      list.insert(list.end(), state.measured.begin(), state.measured.begin() + static_cast<std::ptrdiff_t>(head));
      for (std::size_t i = head; i < n - tail; ++i) {
        auto it = before.find(sequence[i]);
        list.push_back(it != before.end() ? state.measured[it->second] : measured(i, sequence[i]));
      }
      list.insert(list.end(), state.measured.end() - static_cast<std::ptrdiff_t>(tail), state.measured.end());
      shift = static_cast<std::ptrdiff_t>(n) - static_cast<std::ptrdiff_t>(state.sequence.size());
      first = head;
      last = n - tail > 0 ? n - tail - 1 : 0;
      changed = true;
      replaced = true;
      state.measured = std::move(list);
      state.sequence = std::move(sequence);
    }
  }
  if (replaced) {
    state.estimated = count_estimated(state);
    state.cursor = 0;
  }
  if (whole && state.estimated > 0) {
    for (std::size_t i = 0; i < n; ++i)
      if (state.measured[i]->estimated) {
        state.estimated -= 1;
        bool shaped = false;
        state.measured[i] = measured_once(state, state.sequence[i], block_editors[i].read(app), dark_appearance,
                                          limit, text_system, shaped);
        measured_blocks += shaped;
        first = std::min(first, i);
        last = n - 1;
        changed = true;
      }
    state.estimated = 0;
  }
  // Blocks measured between frames and not filled yet are filled with the
  // change, which meets the last run's pages after them only; when blocks
  // came or went, from the first of them to the end (their place may have
  // moved with the change).
  std::size_t settle_until = last;
  if (changed && state.unfilled) {
    first = std::min(first, state.unfilled->first);
    if (shift == 0) settle_until = std::max(last, state.unfilled->second);
    else last = settle_until = n > 0 ? n - 1 : 0;
    state.unfilled.reset();
  }
  // Past the changed blocks the view's pagination fills a stretch of pages
  // a frame; a whole pagination fills them all.
  const std::size_t max_blocks = whole ? static_cast<std::size_t>(-1) : page_measure_budget.refill_blocks;
  if (changed) refill(state, first, last, shift, settle_until, limit, max_blocks);
  else if (state.unfilled || (whole && state.pending)) fill_measured(state, limit, max_blocks);
  if (measured_blocks >= kManyMeasuredBlocks) let_go_of_measuring(text_system);
  forget_unused_measurements(state);
  state.revision = layout_revision;
  if (changed || !pagination_cache || !(pagination_cache->layout.pages == state.layout.pages)) ++pages_generation;
  pagination_cache = PaginationCache{key, state.layout};
  if (estimates || state.estimated > 0 || state.pending) measure_pages_between_frames(cx);
  return state.layout;
}

namespace {

// A block measured off the window's thread: owned copies of what measuring
// reads of its editor, with its fingerprint.
struct OwnedBlock {
  std::uint64_t print = 0;
  nd::BlockType type;
  std::string text;
  std::vector<nd::StyleRange> ranges;
  be::SharedStyle style;
  bool dark = false, adapt_to_page = false;
  std::optional<std::pair<float, float>> image_size;
  std::optional<float> long_text;

  OwnedBlock(std::uint64_t p, const be::BlockEditor& e) : print(p) {
    const MeasureSource from = measure_source(e);
    type = from.block.block_type;
    text = std::string(from.block.text);
    ranges.assign(from.block.ranges.begin(), from.block.ranges.end());
    style = e.document_style();
    dark = from.block.dark;
    adapt_to_page = from.block.adapt_to_page;
    image_size = from.block.image_size;
    long_text = from.long_text;
  }
  MeasureSource source() const {
    return {tl::BlockSource{type, text, ranges, style, dark, adapt_to_page, image_size}, long_text};
  }
};

// The blocks of one run of background measuring and the page they are
// measured for. Blocks of one fingerprint are measured once: `places` names
// every estimated block the run stands for, by its entry in `blocks`.
struct MeasureBatch {
  rps::PaperSize paper;
  rps::PageMargins margins;
  bool dark = false;
  float limit = 0;
  bool shown = false;  // the blocks the view shows first are among them
  std::vector<OwnedBlock> blocks;
  std::vector<std::pair<std::size_t, std::size_t>> places;  // block index, entry
  std::shared_ptr<pt::TextSystem> text_system;
};

// A run of background measuring copies about this much text (its blocks
// are measured in parallel), or this many blocks, on the window's thread.
constexpr std::size_t kBatchBytes = std::size_t{1} << 20;
constexpr std::size_t kBatchBlocks = 4096;
constexpr std::size_t kMostMeasuringJobs = 2;

// Whether the state is the one of the pages the view shows now: its
// blocks, page and pagination are current.
bool measuring_current(const EditorApp& e) {
  if (!e.page_measure_state) return false;
  const PageMeasureState& state = *e.page_measure_state;
  const PaginationKey key{e.layout_revision, paper_key(e.page_paper()), margins_key(e.page_margins())};
  const bool shown = e.view_mode == ViewMode::Pages || (e.view_mode == ViewMode::Source && e.source_preview_visible);
  return shown && state.revision == e.layout_revision && state.paper == key.paper && state.margins == key.margins &&
         state.measured.size() == e.block_editors.size() && e.pagination_cache && e.pagination_cache->key == key;
}

// Fills the pages again from the blocks measured since they were filled,
// for the view to show. A stretch of the pages left to fill again after a
// change, with more left after it, is shown only when it holds the block at
// the view's top: those pages lie past the ones the view shows, and a frame
// for each stretch would draw the same view again.
void show_measured(EditorApp& e, PageMeasureState& state, float limit, ui::Context<EditorApp>& cx) {
  const std::optional<std::size_t> going_on_from =
      state.pending && !state.unfilled ? std::optional(state.pending->first) : std::nullopt;
  fill_measured(state, limit, e.page_measure_budget.slice_refill_blocks);
  if (going_on_from && state.pending) {
    e.pagination_cache = PaginationCache{e.pagination_cache->key, state.layout};
    std::optional<std::size_t> top;
    if (auto* hooks = cx.app().try_global<EditorAppHooks>(); hooks && hooks->first_shown_page_block)
      top = hooks->first_shown_page_block(e, cx.app());
    if (!top || *top < *going_on_from || *top >= state.pending->first) return;
  }
  ++e.pages_generation;
  e.pagination_cache = PaginationCache{e.pagination_cache->key, state.layout};
  cx.notify();
}

// The next blocks standing estimated, copied to be measured off this
// thread: those the view shows first (alone, so that their pages come
// right soon), else the next in order. Blocks measured before under their
// fingerprint take that measurement at once. None when no block is left to
// shape or the pages are not the view's.
std::shared_ptr<MeasureBatch> next_measure_batch(EditorApp& e, ui::Context<EditorApp>& cx) {
  if (!measuring_current(e)) return nullptr;
  ui::App& app = cx.app();
  PageMeasureState& state = *e.page_measure_state;
  if (state.estimated == 0) return nullptr;
  auto batch = std::make_shared<MeasureBatch>();
  batch->paper = state.paper;
  batch->margins = state.margins;
  batch->dark = e.dark_appearance;
  batch->limit = page_fill_height(state.paper);
  std::unordered_map<std::uint64_t, std::size_t> entries;
  std::size_t bytes = 0;
  // Takes block i when it stands estimated; false once the batch is full.
  auto take = [&](std::size_t i) {
    if (!state.measured[i]->estimated) return true;
    const std::uint64_t print = state.sequence[i];
    if (auto it = state.by_fingerprint.find(print); it != state.by_fingerprint.end()) {
      state.measured[i] = it->second;
      --state.estimated;
      note_unfilled(state, i);
      return true;
    }
    auto [entry, fresh] = entries.try_emplace(print, batch->blocks.size());
    if (fresh) {
      batch->blocks.emplace_back(print, e.block_editors[i].read(app));
      bytes += batch->blocks.back().text.size();
    }
    batch->places.emplace_back(i, entry->second);
    return bytes < kBatchBytes && batch->blocks.size() < kBatchBlocks;
  };
  const std::size_t n = state.measured.size();
  std::optional<std::size_t> from;
  if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->first_shown_page_block)
    from = hooks->first_shown_page_block(e, app);
  const std::size_t estimated_before = state.estimated;
  if (from)
    for (std::size_t i = *from; i < std::min(n, *from + kShownBlocks) && take(i); ++i) {
    }
  batch->shown = !batch->places.empty();
  // The view's blocks all measured before under their fingerprints: their
  // pages are filled again at once.
  if (!batch->shown && state.estimated != estimated_before) show_measured(e, state, batch->limit, cx);
  if (!batch->shown)
    for (std::size_t seen = 0; seen < n && state.estimated > 0; ++seen) {
      if (state.cursor >= n) state.cursor = 0;
      const bool more = take(state.cursor++);
      if (!more) break;
    }
  if (batch->blocks.empty()) return nullptr;
  batch->text_system = app.platform().text_system();
  return batch;
}

// Measures entries [from, to) of the batch (off the window's thread).
std::vector<MeasuredBlock> measure_entries(const MeasureBatch& batch, std::size_t from, std::size_t to) {
  std::vector<MeasuredBlock> out;
  out.reserve(to - from);
  for (std::size_t k = from; k < to; ++k)
    out.push_back(measure(batch.blocks[k].source(), batch.dark, batch.paper, batch.margins, batch.limit,
                          *batch.text_system));
  return out;
}

// Where the batch's entries are cut into jobs of about equal bytes.
std::vector<std::size_t> measuring_job_bounds(const MeasureBatch& batch) {
  std::size_t bytes = 0;
  for (const OwnedBlock& b : batch.blocks) bytes += b.text.size() + 1;
  const std::size_t jobs =
      std::clamp<std::size_t>(std::min<std::size_t>(std::thread::hardware_concurrency(), kMostMeasuringJobs), 1,
                              batch.blocks.size());
  std::vector<std::size_t> bounds{0};
  std::size_t sum = 0;
  for (std::size_t k = 0; k < batch.blocks.size(); ++k) {
    sum += batch.blocks[k].text.size() + 1;
    if (bounds.size() < jobs && sum * jobs >= bytes * bounds.size()) bounds.push_back(k + 1);
  }
  if (bounds.back() != batch.blocks.size()) bounds.push_back(batch.blocks.size());
  return bounds;
}

// Takes what the background measured: kept by fingerprint in any case, and
// in place of the estimates while the blocks are those it was copied from;
// the pages are filled again with them once none is left estimated or the
// view's own blocks were among them.
void take_measurements(EditorApp& e, const MeasureBatch& batch, std::vector<MeasuredBlock> measured,
                       ui::Context<EditorApp>& cx) {
  if (!e.page_measure_state) return;
  PageMeasureState& state = *e.page_measure_state;
  if (state.paper != batch.paper || state.margins != batch.margins || measured.size() != batch.blocks.size()) return;
  std::vector<MeasureRef> refs;
  refs.reserve(measured.size());
  for (std::size_t k = 0; k < measured.size(); ++k) {
    MeasureRef m = shared_value(state, std::move(measured[k]));
    if (m->text.empty()) state.by_fingerprint.emplace(batch.blocks[k].print, m);
    refs.push_back(std::move(m));
  }
  state.measured_off_thread += refs.size();
  cx.app().text_system().end_frame();
  if (!measuring_current(e)) return;
  for (const auto& [i, k] : batch.places)
    if (state.sequence[i] == batch.blocks[k].print && state.measured[i]->estimated) {
      state.measured[i] = refs[k];
      --state.estimated;
      note_unfilled(state, i);
    }
  if (state.estimated == 0) {
    forget_unused_measurements(state);
    if (std::exchange(state.measured_off_thread, 0) >= kManyMeasuredBlocks) {
      // What shaping every block left cached goes, and its room back to the
      // system (off this thread).
      cx.app().text_system().end_frame();
      cx.app().text_system().end_frame();
      cx.app().background().spawn([] { platform::os::give_back_free_memory(); }).detach();
    }
  }
  if (state.estimated == 0 || batch.shown) show_measured(e, state, batch.limit, cx);
}

}  // namespace

// Blocks standing estimated are measured on the background pool, a batch
// at a time, in parallel where it has the threads; the window's thread only
// copies them and takes the measurements. The pages left to fill again are
// then filled a slice at a time between frames.
void EditorApp::measure_pages_between_frames(ui::Context<EditorApp>& cx) {
  if (!page_measure_state || page_measure_state->slicing) return;
  page_measure_state->slicing = true;
  page_measure_state->slices = cx.spawn([](ui::WeakEntity<EditorApp> self, ui::AsyncApp async) -> ui::Task<void> {
    for (;;) {
      auto batch = self.update(async, [](EditorApp& e, ui::Context<EditorApp>& c) {
        return next_measure_batch(e, c);
      });
      if (!batch) co_return;
      if (!*batch) break;
      std::shared_ptr<const MeasureBatch> held = *batch;
      const std::vector<std::size_t> bounds = measuring_job_bounds(*held);
      std::vector<ui::Task<std::vector<MeasuredBlock>>> jobs;
      for (std::size_t j = 0; j + 1 < bounds.size(); ++j) {
        auto job = async.background().spawn(
            [held, from = bounds[j], to = bounds[j + 1]] { return measure_entries(*held, from, to); });
        jobs.push_back(std::move(job));
      }
      std::vector<MeasuredBlock> measured;
      measured.reserve(held->blocks.size());
      for (auto& job : jobs) {
        std::vector<MeasuredBlock> part = co_await std::move(job);
        std::move(part.begin(), part.end(), std::back_inserter(measured));
      }
      auto taken = self.update(async, [&](EditorApp& e, ui::Context<EditorApp>& c) {
        take_measurements(e, *held, std::move(measured), c);
      });
      if (!taken) co_return;
    }
    co_await ui::run_in_slices(self, async, [](EditorApp& e, ui::Context<EditorApp>& c) {
      return e.measure_pages_slice(c);
    });
    (void)self.update(async, [](EditorApp& e, ui::Context<EditorApp>&) {
      if (e.page_measure_state) e.page_measure_state->slicing = false;
    });
  });
}

void EditorApp::let_go_of_page_lookups() {
  if (!page_measure_state) return;
  PageMeasureState& state = *page_measure_state;
  decltype(state.by_fingerprint)().swap(state.by_fingerprint);
  decltype(state.estimates_by_fingerprint)().swap(state.estimates_by_fingerprint);
}

bool EditorApp::measure_pages_slice(ui::Context<EditorApp>& cx) {
  if (!page_measure_state) return false;
  PageMeasureState& state = *page_measure_state;
  const PaginationKey key{layout_revision, paper_key(page_paper()), margins_key(page_margins())};
  const std::size_t n = block_editors.size();
  // Anything changed since the last pagination: the next one goes on.
  // Outside Pages (and the Source page preview) nothing is measured.
  const bool shown = view_mode == ViewMode::Pages || (view_mode == ViewMode::Source && source_preview_visible);
  if ((state.estimated == 0 && !state.unfilled && !state.pending) || !shown || state.revision != layout_revision || state.paper != key.paper ||
      state.margins != key.margins || state.measured.size() != n || !pagination_cache ||
      !(pagination_cache->key == key))
    return false;
  ui::App& app = cx.app();
  const float limit = page_fill_height(key.paper);
  const Clock::time_point deadline = Clock::now() + page_measure_budget.slice;
  bool any = false;
  auto time_left = [&] { return !any || Clock::now() < deadline; };
  // The blocks the view shows first; their pages are filled again at once.
  bool shown_measured = false, shaped = false;
  std::optional<std::size_t> from;
  if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->first_shown_page_block)
    from = hooks->first_shown_page_block(*this, app);
  if (from)
    for (std::size_t i = *from; i < std::min(n, *from + kShownBlocks) && time_left(); ++i)
      if (state.measured[i]->estimated) {
        shaped |= measure_estimated(state, i, *this, limit, app);
        shown_measured = any = true;
      }
  while (state.cursor < n && time_left()) {
    if (state.measured[state.cursor]->estimated) {
      shaped |= measure_estimated(state, state.cursor, *this, limit, app);
      any = true;
    }
    ++state.cursor;
  }
  if (state.cursor >= n && state.estimated > 0) state.cursor = 0;
  // What the slice shaped only to measure is not kept until a frame ends:
  // no frame is drawn while nothing measured shows.
  if (shaped) app.text_system().end_frame();
  if (state.estimated == 0) forget_unused_measurements(state);
  if (state.estimated == 0 || shown_measured || (state.pending && !state.unfilled && time_left()))
    show_measured(*this, state, limit, cx);
  return state.estimated > 0 || state.unfilled.has_value() || state.pending.has_value();
}

}  // namespace nuv::editor_app
