// The pages of the Pages view: which blocks, code lines and table rows each
// page sheet shows. The window computes them (pages_layout.cpp); the page
// views draw them.
//
// Contract:
// - A PageLayout is immutable and shared: the window's cache and every view
//   that draws it hold the same lists.
// - A page holds its blocks as a range and only its pieces as items: the
//   items of whole blocks are made when read; a piece (and a code piece's
//   text) lives as long as its page.
// - There is always at least one page (an empty document has one page with
//   no items); page_word_counts has one count per page.
// - Block indexes are positions in the window's block list; piece indexes
//   count a block's pieces from 0. Table pieces always show the table's
//   header above their rows; row indexes count body rows only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "block_editor/block_editor.h"
#include "page_geometry/page_geometry.h"
#include "platform/base/index_iterator.h"
#include "platform/ui/ui.h"

namespace nuv::editor_app {

namespace ui = platform::ui;

struct PageItem {
  // Whole table rows [first_row, end_row).
  struct TableRows {
    std::size_t block_index = 0, fragment_index = 0;
    std::size_t first_row = 0, end_row = 0;
    friend bool operator==(const TableRows&, const TableRows&) = default;
  };
  // A table piece that starts with lines [first_line, end_line) of its first
  // row; when only part of one row shows, end_row = first_row + 1.
  struct TableRowLines {
    std::size_t first_line = 0, end_line = 0;
    std::size_t block_index = 0, fragment_index = 0;
    std::size_t first_row = 0, end_row = 0;
    friend bool operator==(const TableRowLines&, const TableRowLines&) = default;
  };
  // A whole block.
  struct Block {
    std::size_t block_index = 0;
    friend bool operator==(const Block&, const Block&) = default;
  };
  // Lines of a code block: the text of bytes [start, end) of the block text.
  struct CodeLines {
    std::string text;
    std::size_t block_index = 0, chunk_index = 0;
    std::size_t start = 0, end = 0;
    bool last = false;
    friend bool operator==(const CodeLines&, const CodeLines&) = default;
  };

  std::variant<TableRows, TableRowLines, Block, CodeLines> value;

  std::size_t block_index() const;
  friend bool operator==(const PageItem&, const PageItem&) = default;
};

// The items of one page: one for each of blocks [first_block, end_block) in
// order (a block is on a page once at most), each the whole block except the
// pieces the page holds (parts of tables, code and text split over pages).
// A page of whole blocks is so two numbers, whatever the number of its
// blocks; its items are made when read.
class Page {
 public:
  using const_iterator = platform::base::IndexIterator<Page>;

  Page() = default;
  Page(std::initializer_list<PageItem> items) {
    for (const PageItem& item : items) push_back(item);
  }
  template <std::input_iterator It>
  Page(It first, It last) {
    for (; first != last; ++first) push_back(*first);
  }

  std::size_t size() const { return end_ - first_; }
  bool empty() const { return end_ == first_; }
  PageItem operator[](std::size_t k) const {
    if (const PageItem* p = piece(k)) return *p;
    return PageItem{PageItem::Block{first_ + k}};
  }
  PageItem at(std::size_t k) const { return (*this)[k]; }
  PageItem front() const { return (*this)[0]; }
  PageItem back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  // The first block on the page and the one after the last.
  std::size_t first_block() const { return first_; }
  std::size_t end_block() const { return end_; }
  // The items that are no whole block, in order.
  std::span<const PageItem> pieces() const { return pieces_; }
  // Item k when it is a piece (held by the page), else none.
  const PageItem* piece(std::size_t k) const {
    for (const PageItem& p : pieces_)
      if (p.block_index() == first_ + k) return &p;
    return nullptr;
  }

  // Adds the item of the block after the last (of any block on an empty page).
  void push_back(PageItem item) {
    if (const auto* block = std::get_if<PageItem::Block>(&item.value)) return push_back(*block);
    const std::size_t b = item.block_index();
    if (empty()) first_ = end_ = static_cast<std::uint32_t>(b);
    ++end_;
    pieces_.push_back(std::move(item));
  }
  // The same for a whole block, which the page holds as a number only.
  void push_back(PageItem::Block block) {
    if (empty()) first_ = end_ = static_cast<std::uint32_t>(block.block_index);
    ++end_;
  }
  // The first k items, and the items from item k on with their blocks moved by `shift`.
  Page first_items(std::size_t k) const;
  Page items_from(std::size_t k, std::ptrdiff_t shift) const;
  // Adds the items of `more`, whose first block follows this page's last.
  void append(const Page& more);
  void shrink_to_fit() { pieces_.shrink_to_fit(); }

  friend bool operator==(const Page& a, const Page& b) {
    return a.size() == b.size() && (a.empty() || a.first_ == b.first_) && a.pieces_ == b.pieces_;
  }

 private:
  std::uint32_t first_ = 0, end_ = 0;
  std::vector<PageItem> pieces_;
};

// The pages in order, each shared: a pagination after an edit holds the
// pages the edit did not touch as they were (the same objects).
class PageList {
 public:
  using const_iterator = platform::base::IndexIterator<PageList>;

  PageList() = default;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Page& operator[](std::size_t i) const { return *shared(i); }
  const Page& at(std::size_t i) const;
  const Page& front() const { return (*this)[0]; }
  const Page& back() const { return (*this)[size_ - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }
  // Page i as the shared object (equal objects: the same page, unread).
  const std::shared_ptr<const Page>& shared(std::size_t i) const { return chunks_[i / kChunk]->pages[i % kChunk]; }
  // The indexes of the pages that hold pieces, in order, found without
  // reading the pages (most pages hold whole blocks only).
  std::vector<std::size_t> pages_with_pieces() const;
  // The indexes of the pages that are not the same objects as `other`'s at
  // the same place (all pages past its last), in order: the pages of runs
  // the two lists share are not looked at.
  std::vector<std::size_t> pages_not_in(const PageList& other) const;
  // The first of them; size() when there is none.
  std::size_t first_page_not_in(const PageList& other) const;

  void reserve(std::size_t n) { chunks_.reserve(n / kChunk + 1); }
  void push_back(std::shared_ptr<const Page> page);
  void push_back(Page page) { push_back(std::make_shared<const Page>(std::move(page))); }
  // Adds pages [from, to) of `other`: whole runs of its pages that fall
  // where they stood there are shared with it, not copied.
  void append(const PageList& other, std::size_t from, std::size_t to);

  // Equal pages in the same order.
  friend bool operator==(const PageList& a, const PageList& b);

 private:
  // The pages in runs of kChunk (the last may be shorter). A list made from
  // another after an edit shares the runs the edit left as they were, so
  // that making it costs the pages that changed, not the document's: a
  // keystroke copies the pointers of the run it changed.
  static constexpr std::size_t kChunk = 64;
  // Calls `f(i)` for each page i not in `other` (see pages_not_in) until it returns false.
  template <class F>
  void each_page_not_in(const PageList& other, F&& f) const;
  struct Chunk {
    std::vector<std::shared_ptr<const Page>> pages;
    // The positions in the run of the pages that hold pieces.
    std::vector<std::uint16_t> with_pieces;
  };
  std::vector<std::shared_ptr<Chunk>> chunks_;
  std::size_t size_ = 0;
};

struct PageLayout {
  std::shared_ptr<const PageList> pages;
  std::shared_ptr<const std::vector<std::size_t>> page_word_counts;
};

// What a cached layout was computed for.
struct PaginationKey {
  std::uint64_t layout_revision = 0;
  render_page_sheet::PaperSize paper;
  render_page_sheet::PageMargins margins;
  friend bool operator==(const PaginationKey&, const PaginationKey&) = default;
};

struct PaginationCache {
  PaginationKey key;
  PageLayout layout;
};

// One block as pagination sees it, once measured.
struct MeasuredBlock {
  enum class Kind : std::uint8_t { Plain, Heading, Mermaid, Code, Table };
  Kind kind = Kind::Plain;
  float height = 0;  // on the page sheet, spacing included (a table: all of it)
  // The role typography of code blocks and tables.
  float line_height = 0, space_before = 0, space_after = 0;
  // Code and text blocks taller than a page: the block text, its visual
  // lines and the room each page keeps free below them.
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  float line_slack = 0;
  // Tables: header and body row heights, and each body row's words.
  float header_height = 0;
  std::vector<float> row_heights;
  // Words of the whole block (a table: of all its cells) and of the header.
  std::size_t words = 0, header_words = 0;
  std::vector<std::size_t> row_words;
  // Heights guessed from the block's bytes, standing until it is measured.
  bool estimated = false;
};

// Where filling pages stood before a block: the page it goes on (its
// index), the items already on that page and the height they use. One is
// kept for every block of the document: twelve bytes.
struct FillCheckpoint {
  std::uint32_t page = 0, items = 0;
  float used = 0;
};

// Fills pages of usable height `fill_height` with measured blocks, starting
// at block `first` from `pages` (whose last page is the one being filled,
// page `first_page` of the document when the pages before it are kept
// elsewhere) and `used`; records a checkpoint before every block from
// `first` on.
//
// Filling again after an edit can stop where it meets an earlier filling:
// before the first block i from `converge_from` on whose checkpoint has the
// height used and the emptiness of the page of `earlier[i - shift]` (the
// checkpoints of that filling, whose block i - shift is this one's block i).
// From there on the pages are those of the earlier filling, moved by whole
// pages; `stopped_at` names that block.
struct PageFill {
  std::vector<Page> pages{Page{}};
  float used = 0;
  std::vector<FillCheckpoint> checkpoints;
  std::size_t first_page = 0;
  std::span<const FillCheckpoint> earlier;
  std::size_t converge_from = static_cast<std::size_t>(-1);
  std::ptrdiff_t shift = 0;
  std::optional<std::size_t> stopped_at;
  // Filling that has not stopped so stops before block `place_until`, which
  // `cut_at` then names.
  std::size_t place_until = static_cast<std::size_t>(-1);
  std::optional<std::size_t> cut_at;
};
void fill_pages(PageFill& fill, std::span<const MeasuredBlock* const> blocks, std::size_t first, float fill_height);
// The line feeds of a text and its words between spaces (runs of bytes
// other than space, tab, line feed and carriage return), as a block not
// measured yet counts them.
std::pair<std::size_t, std::size_t> newlines_and_words(std::string_view text);
// The words on a page, from the measurements of its blocks.
std::size_t page_words(const Page& page, std::span<const MeasuredBlock* const> blocks);

// The window's block measurements and pagination checkpoints, kept across
// edits (unlike the cache, which every change drops): a block is measured
// again only when its content, its style or the page changed, and filling
// pages starts again at the first block that changed.
struct PageMeasureState;

// Pages fill height L (sheet height - 112) and the page text box of a paper,
// margins and paragraph spacing.
inline constexpr float kPageChrome = 112;
float page_fill_height(const render_page_sheet::PaperSize& paper);

}  // namespace nuv::editor_app
