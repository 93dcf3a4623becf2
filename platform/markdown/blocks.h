// Block structure of a parse: a tree of blocks over the source lines, made by
// the line pass and walked by the event emitter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/markdown/internal.h"

namespace platform::markdown::detail {

enum class BlockKind : std::uint8_t {
  kDocument,
  kBlockQuote,
  kList,
  kItem,
  kFootnote,
  kParagraph,
  kHeading,
  kRule,
  kCode,
  kHtml,
  kTable,
  kRemoved,
};

// One source line of a leaf. Its content is `vspaces` spaces followed by
// [cstart, end); its range for events starts `lead` bytes before cstart (on a
// partly consumed tab); its line ending takes `eol` bytes after end.
struct Line {
  std::size_t cstart = 0;
  std::uint32_t len_low = 0;  // content length, low 32 bits
  std::uint8_t len_high = 0;  // and the next 8
  std::uint8_t lead = 0;
  std::uint8_t eol = 0;
  std::uint8_t vspaces = 0;
  std::size_t start() const { return cstart - lead; }
  std::size_t end() const { return cstart + ((static_cast<std::size_t>(len_high) << 32) | len_low); }
  std::size_t eol_end() const { return end() + eol; }
  void set_end(std::size_t e) {
    const std::size_t len = e - cstart;
    len_low = static_cast<std::uint32_t>(len);
    len_high = static_cast<std::uint8_t>(len >> 32);
  }
};

struct Block {
  BlockKind kind = BlockKind::kDocument;
  bool open : 1 = true;
  bool last_line_blank : 1 = false;
  bool fenced : 1 = false;
  bool ordered : 1 = false;
  bool tight : 1 = true;
  bool task : 1 = false;
  bool checked : 1 = false;
  bool memo_value : 1 = false;
  std::uint8_t level = 0;
  std::uint8_t html_type = 0;
  char marker = 0;  // list bullet or delimiter; fence character
  int parent = -1;
  int first_child = -1;
  int last_child = -1;
  int next = -1;
  std::uint32_t line_begin = 0;
  std::uint32_t line_end = 0;
  std::uint32_t memo_line = UINT32_MAX;  // line on which memo_value was found
  // List start (at most nine digits); line number where an item started.
  std::uint32_t number = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  // Fenced code: fence length and indentation; list item: marker offset and
  // padding; table: first alignment and column count.
  std::uint32_t aux1 = 0;
  std::uint32_t aux2 = 0;
  // Fenced code info, footnote label; task marker position (begin); table:
  // number of empty cells its rows get for missing ones (end).
  std::size_t info_begin = 0;
  std::size_t info_end = 0;
};

// The blocks of a parse, in pieces of a fixed size that never move:
// growing adds a piece and copies nothing, so a text with far more blocks
// than lines (a deeply nested list on one line) never holds two copies of
// its blocks, and references to blocks stay valid while blocks are added.
class BlockStore {
 public:
  BlockStore() = default;
  BlockStore(const BlockStore&) = delete;
  BlockStore& operator=(const BlockStore&) = delete;

  Block& operator[](std::size_t i) { return pieces_[i >> kShift][i & kMask]; }
  const Block& operator[](std::size_t i) const { return pieces_[i >> kShift][i & kMask]; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void push_back(const Block& block) {
    if ((size_ >> kShift) == pieces_.size()) pieces_.push_back(static_cast<Block*>(::operator new(kPieceBytes)));
    std::construct_at(&(*this)[size_], block);
    ++size_;
  }
  // Forgets the blocks and keeps the pieces for the next parse.
  void clear() { size_ = 0; }
  // Forgets the blocks and lets go of every piece.
  void release() {
    for (Block* piece : pieces_) ::operator delete(piece);
    pieces_.clear();
    size_ = 0;
  }
  ~BlockStore() { release(); }

 private:
  static constexpr std::size_t kShift = 12;
  static constexpr std::size_t kMask = (std::size_t{1} << kShift) - 1;
  static constexpr std::size_t kPieceBytes = (std::size_t{1} << kShift) * sizeof(Block);

  std::vector<Block*> pieces_;  // each room for 1 << kShift blocks
  std::size_t size_ = 0;
};

struct Definition {
  std::string_view label;
  std::string normalized;
  std::string_view destination;
  std::string_view title;
  std::size_t start = 0, end = 0;
};

struct BlockTree {
  BlockStore blocks;
  std::vector<Line> lines;
  std::vector<Alignment> alignments;
  std::vector<Definition> definitions;
  std::unordered_map<std::string, std::size_t> definition_index;  // normalised label -> definitions
  std::unordered_map<std::string, std::size_t> footnotes;         // normalised label -> order
  std::vector<int> footnote_blocks;                               // footnote definitions, in order
  std::size_t metadata_begin = 0;  // after a byte order mark
  std::size_t metadata_end = 0;    // end of a leading metadata block (0: none)
  std::size_t metadata_content_begin = 0, metadata_content_end = 0;
};

// Runs the line pass over `source`.
void build_blocks(std::string_view source, Options options, Storage& storage, BlockTree& tree);

// Link reference definition and label helpers shared with the inline pass.
struct LinkTail {
  std::size_t end = 0;
  std::string_view destination;
  std::string_view title;
};
// Parses a link label starting at text[pos] == '['; returns the index after
// ']' or 0 when there is none.
std::size_t scan_link_label(std::string_view text, std::size_t pos);
// Resolves backslash escapes and entities in `text`.
std::string_view unescape(std::string_view text, Storage& storage);
bool is_ascii_punct(char c);
// Scans an HTML open or closing tag at text[pos] == '<'; returns the index
// after it or 0.
std::size_t scan_html_tag(std::string_view text, std::size_t pos);
// Decodes an entity starting at text[pos] == '&'; returns its length (0 if
// none) and appends the decoded text to `out`.
std::size_t decode_entity(std::string_view text, std::size_t pos, std::string& out);
// Parses a link destination at text[pos]; returns the index after it or npos.
std::size_t scan_destination(std::string_view text, std::size_t pos, std::string_view* raw);
// Parses a link title at text[pos] (a quote or "("); returns the index after
// it or npos.
std::size_t scan_title(std::string_view text, std::size_t pos, std::string_view* raw);

}  // namespace platform::markdown::detail
