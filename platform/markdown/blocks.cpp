/*
 * Builds a tree of Markdown blocks from source text, line by line, with scanners for labels,
 * destinations, titles, character references and HTML tags. Each line first continues open blocks,
 * then opens new ones, then closes the unmatched and adds its text to the innermost. Blocks live
 * in one vector and refer to each other by index; a leaf's text is a contiguous range in a shared
 * line vector. Closing a block finishes it: paragraphs give up task markers, link definitions and
 * quote tags, indented code loses trailing blank lines, lists become tight or loose. A closing
 * block extends its parent's end, so closing runs from the innermost outwards.
 */
#include "platform/markdown/blocks.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/markdown/entities.h"

namespace platform::markdown::detail {

namespace {

constexpr int kTabStop = 4;
// The limit for link labels and footnote labels, counted in bytes and without the brackets.
constexpr std::size_t kMaxLabel = 999;
// Empty cells a table may add for missing ones beyond one per byte of its
// source.
constexpr std::size_t kMissingCellAllowance = 4096;

bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// These are the characters that a backslash escapes; before any other byte the scanners below
// treat the backslash as ordinary text.
bool is_ascii_punct(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
         (u >= 0x7B && u <= 0x7E);
}

// Expects an ampersand at `pos` and does not check for it. Appends the decoded text to `out` and
// returns the number of source bytes used, or returns 0 and leaves `out` as it was. For "&#x41;"
// cp becomes 4 * 16 + 1 = 65, "A" is appended and 6 is returned.
std::size_t decode_entity(std::string_view text, std::size_t pos, std::string& out) {
  std::size_t i = pos + 1;
  const std::size_t n = text.size();
  if (i < n && text[i] == '#') {
    ++i;
    std::uint32_t cp = 0;
    std::size_t digits = 0;
    if (i < n && (text[i] == 'x' || text[i] == 'X')) {
      ++i;
      // Reads up to one digit more than the six allowed, so that a number that is too long is seen
      // and refused below, while cp stays far from overflowing.
      while (i < n && digits < 7 && std::isxdigit(static_cast<unsigned char>(text[i]))) {
        const char c = text[i];
        cp = cp * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        ++i;
        ++digits;
      }
      if (digits == 0 || digits > 6) return 0;
    } else {
      // The same bound for decimal: seven digits are allowed and an eighth is read just to be
      // refused.
      while (i < n && digits < 8 && text[i] >= '0' && text[i] <= '9') {
        cp = cp * 10 + static_cast<std::uint32_t>(text[i] - '0');
        ++i;
        ++digits;
      }
      if (digits == 0 || digits > 7) return 0;
    }
    if (i >= n || text[i] != ';') return 0;
    // Zero, surrogates and values past the last code point still count as a reference, but decode
    // to U+FFFD.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    append_utf8(out, cp);
    return i + 1 - pos;
  }
  const std::size_t name_begin = i;
  while (i < n && i - name_begin < 32 && std::isalnum(static_cast<unsigned char>(text[i]))) ++i;
  // The name scan stops after 32 characters, so a longer name fails here because the byte that
  // follows it is not a semicolon.
  if (i == name_begin || i >= n || text[i] != ';') return 0;
  const std::string_view decoded = lookup_entity(text.substr(name_begin, i - name_begin));
  if (decoded.empty()) return 0;
  out.append(decoded);
  return i + 1 - pos;
}

// Resolves backslash escapes and character references. Text with neither is returned as the same
// view, without a copy, so the result may point into `text` or into `storage` and lives as long as
// whichever it is.
std::string_view unescape(std::string_view text, Storage& storage) {
  // Two passes of memchr: find_first_of would look each byte up in the set.
  if (text.empty() ||
      (std::memchr(text.data(), '\\', text.size()) == nullptr && std::memchr(text.data(), '&', text.size()) == nullptr))
    return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && is_ascii_punct(text[i + 1])) {
      out += text[i + 1];
      i += 2;
    } else if (c == '&') {
      // Decoded text goes to `out` and is not scanned again: "&amp;lt;" gives "&lt;" and not "<".
      // A reference that does not decode leaves its ampersand as plain text.
      const std::size_t len = decode_entity(text, i, out);
      if (len == 0) {
        out += '&';
        ++i;
      } else {
        i += len;
      }
    } else {
      out += c;
      ++i;
    }
  }
  return storage.copy(out);
}

// Takes `pos` at the opening bracket and returns the offset just past the closing one, or 0 for no
// label. An unescaped opening bracket inside, a label of nothing but white space and one over
// kMaxLabel are refused. An escaped bracket does not end the label: "[a\]b]" is read whole and
// gives pos + 6.
std::size_t scan_link_label(std::string_view text, std::size_t pos) {
  std::size_t i = pos + 1;
  bool nonblank = false;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && is_ascii_punct(text[i + 1])) {
      i += 2;
      nonblank = true;
    } else if (c == '[') {
      return 0;
    } else if (c == ']') {
      if (!nonblank || i - pos - 1 > kMaxLabel) return 0;
      return i + 1;
    } else {
      if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r')) nonblank = true;
      ++i;
    }
    // Gives up once the label is too long, so an unclosed bracket costs about a thousand steps and
    // not a scan of the rest of the text.
    if (i - pos > kMaxLabel + 2) return 0;
  }
  return 0;
}

// Returns the offset after the destination, or npos when there is none. `raw` is the text between
// the angle brackets or the bare run, with escapes and references still in it; the caller resolves
// them with unescape. The bracketed form may hold spaces and may be empty, but it may not cross a
// line.
std::size_t scan_destination(std::string_view text, std::size_t pos, std::string_view* raw) {
  const std::size_t n = text.size();
  if (pos < n && text[pos] == '<') {
    std::size_t i = pos + 1;
    while (i < n) {
      const char c = text[i];
      if (c == '\\' && i + 1 < n && is_ascii_punct(text[i + 1])) {
        i += 2;
      } else if (c == '>') {
        *raw = text.substr(pos + 1, i - pos - 1);
        return i + 1;
      } else if (c == '<' || c == '\n' || c == '\r') {
        return std::string_view::npos;
      } else {
        ++i;
      }
    }
    // A destination that starts with an angle bracket and never closes fails; it is not tried
    // again as a bare one.
    return std::string_view::npos;
  }
  std::size_t i = pos;
  int depth = 0;
  while (i < n) {
    // The unsigned type matters for the test against 0x20: bytes of non-ASCII characters must
    // compare as large values and not as control characters.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\' && i + 1 < n && is_ascii_punct(text[i + 1])) {
      i += 2;
      continue;
    }
    if (c <= 0x20 || c == 0x7F) break;
    if (c == '(') {
      ++depth;
      if (depth > 32) return std::string_view::npos;
    } else if (c == ')') {
      // A closing parenthesis without a partner ends the destination and does not fail it. In
      // "a(b)c)" the first one returns depth to 0 and the scan stops at the second, leaving
      // "a(b)c".
      if (depth == 0) break;
      --depth;
    }
    ++i;
  }
  // A bare destination must not be empty and its parentheses must balance.
  if (depth != 0 || i == pos) return std::string_view::npos;
  *raw = text.substr(pos, i - pos);
  return i;
}

// Returns the offset after the closing mark, or npos. The title may run over line ends, and `raw`
// still holds its escapes. In the parenthesised form an unescaped opening parenthesis refuses the
// title, since that form does not nest.
std::size_t scan_title(std::string_view text, std::size_t pos, std::string_view* raw) {
  const std::size_t n = text.size();
  if (pos >= n) return std::string_view::npos;
  char close = text[pos];
  if (close == '(') {
    close = ')';
  } else if (close != '"' && close != '\'') {
    return std::string_view::npos;
  }
  std::size_t i = pos + 1;
  while (i < n) {
    const char c = text[i];
    if (c == '\\' && i + 1 < n && is_ascii_punct(text[i + 1])) {
      i += 2;
    } else if (c == close) {
      *raw = text.substr(pos + 1, i - pos - 1);
      return i + 1;
    } else if (close == ')' && c == '(') {
      return std::string_view::npos;
    } else {
      ++i;
    }
  }
  return std::string_view::npos;
}

namespace {

// What parse_list_marker found. `marker` is the bullet itself, or the dot or parenthesis after the
// number; open_blocks starts a new list when it differs from that of the current list.
struct ListMarker {
  bool ordered = false;
  char marker = 0;
  std::uint64_t number = 0;
};

// Holds the state of the current line and the position in the tree. process_line resets the line's
// state, while tip_ carries over from one line to the next and says where the tree is still open.
class LineParser {
 public:
  LineParser(std::string_view src, Options options, Storage& storage, BlockTree& tree)
      : src_(src), opt_(options), storage_(storage), t_(tree) {}

  void run();

 private:
  // Line state.
  std::string_view src_;
  Options opt_;
  Storage& storage_;
  BlockTree& t_;
  // The line's text is the bytes from ls_ up to le_, and its line ending those from le_ up to
  // eol_.
  std::size_t ls_ = 0, le_ = 0, eol_ = 0;
  std::size_t off_ = 0;
  int col_ = 0;
  // True while a tab has been used in part: off_ still stands on the tab and col_ says how many of
  // its columns are gone.
  bool partial_ = false;
  std::size_t nonspace_ = 0;
  int nonspace_col_ = 0;
  int indent_ = 0;
  bool blank_ = false;
  std::size_t line_no_ = 0;
  // The line and the offset at which the last white space scan began; find_nonspace uses them to
  // tell whether its result still holds.
  std::size_t ns_line_ = SIZE_MAX, ns_from_ = 0;
  // The deepest open block. Between lines the open blocks are those on the path from here up to
  // the document.
  int tip_ = 0;
  // The joined lines of the paragraph in extract_definitions. The buffer is reused, so views into
  // it must not outlive the call.
  std::string scratch_;

  // The reference points into a vector that add_child grows, so it must be taken again after a
  // child has been added.
  Block& b(int i) { return t_.blocks[static_cast<std::size_t>(i)]; }
  // Reads as a line feed at and past the end of the line, so the scanners can test for the end of
  // the line as for any other character and cannot run into the next one.
  char peek(std::size_t i) const { return i < le_ ? src_[i] : '\n'; }

  void find_nonspace() {
    // The scan of a run of white space is reused while the offset stays in
    // it, so that deep container prefixes cost linear time.
    if (ns_line_ == ls_ && ns_from_ <= off_ && off_ <= nonspace_) {
      // Columns are absolute, so after part of the run has been consumed only the difference
      // changes: a run that ends at column 6 leaves an indent of 4 once 2 columns are used.
      indent_ = nonspace_col_ - col_;
      blank_ = nonspace_ >= le_;
      return;
    }
    ns_line_ = ls_;
    ns_from_ = off_;
    std::size_t i = off_;
    int c = col_;
    while (i < le_) {
      if (src_[i] == ' ') {
        ++i;
        ++c;
      } else if (src_[i] == '\t') {
        ++i;
        // A tab runs to the next multiple of four: from column 1 it adds 3, from column 4 it adds
        // 4.
        c += kTabStop - (c % kTabStop);
      } else {
        break;
      }
    }
    nonspace_ = i;
    nonspace_col_ = c;
    indent_ = c - col_;
    blank_ = i >= le_;
  }

  // With `columns` set, `count` is in columns and a tab can be used in part; otherwise it is in
  // characters and a tab counts as one. Taking 1 column of a tab at column 0 leaves off_ on the
  // tab, col_ at 1 and partial_ set, so that the other 3 columns still count as indentation. Stops
  // at the end of the line.
  void advance(int count, bool columns) {
    while (count > 0 && off_ < le_) {
      if (src_[off_] == '\t') {
        const int to_tab = kTabStop - (col_ % kTabStop);
        if (columns) {
          partial_ = to_tab > count;
          const int used = std::min(count, to_tab);
          col_ += used;
          if (!partial_) ++off_;
          count -= used;
        } else {
          partial_ = false;
          col_ += to_tab;
          ++off_;
          --count;
        }
      } else {
        partial_ = false;
        ++off_;
        ++col_;
        --count;
      }
    }
  }
  void advance_to_nonspace() {
    while (off_ < nonspace_) advance(1, false);
    partial_ = false;
    col_ = nonspace_col_;
  }

  int add_child(int parent, BlockKind kind, std::size_t start);
  void close(int i);
  void close_paragraph_content(int i);
  bool extract_definitions(int para);
  void process_line();
  bool match_containers(int* container);
  void open_blocks(int* container);
  // Closes the blocks from tip_ up to the deepest one the line continues. It runs when something
  // new opens, or else after the check for a lazy continuation, because such a line must find its
  // paragraph still open. Further calls for the same line do nothing.
  void close_unmatched() {
    if (unmatched_closed_) return;
    unmatched_closed_ = true;
    while (tip_ != last_matched_ && tip_ > 0) {
      const int up = b(tip_).parent;
      close(tip_);
      tip_ = up;
    }
  }
  // The deepest block that match_containers found the line to continue, set before open_blocks
  // runs.
  int last_matched_ = 0;
  bool unmatched_closed_ = false;
  // Set when a heading, fence, rule or table delimiter has used up the line, so that process_line
  // does not add it as text as well.
  bool line_consumed_ = false;
  void add_line_to(int block, bool code_like);
  // Extends the block to the end of the current line, line ending included. It never moves the end
  // back.
  void touch(int i) {
    if (eol_ > b(i).end) b(i).end = eol_;
  }

  bool scan_thematic_break(std::size_t p);
  // The last failed scan for a thematic break: its line, the offset of the byte that broke it and,
  // below, its character.
  std::size_t tb_line_ = SIZE_MAX, tb_fail_ = 0;
  char tb_char_ = 0;
  int scan_atx(std::size_t p, std::size_t* content_begin, std::size_t* content_end) const;
  int scan_setext(std::size_t p) const;
  bool scan_fence(std::size_t p, char* ch, int* len, std::size_t* info_b, std::size_t* info_e) const;
  int scan_html_start(std::size_t p, bool can_interrupt_paragraph) const;
  bool html_end_on_line(int type, std::size_t p) const;
  bool parse_list_marker(bool interrupts_paragraph, ListMarker* data, int* marker_len);
  bool scan_table_delimiter(std::size_t p, std::vector<Alignment>* aligns) const;
  std::size_t count_row_cells(std::size_t b, std::size_t e) const;
  std::size_t header_row_cells(std::size_t b, std::size_t e) const;
  bool scan_footnote_start(std::size_t p, std::size_t* label_b, std::size_t* label_e, std::size_t* after) const;
  void handle_metadata();
  std::size_t find_line_end(std::size_t pos) const;
  void task_check(int para);
  void quote_tag_check(int para);
  void finish_list(int list);
  bool ends_with_blank(int i);
  // Whether the current line may be a row of `table`: the empty cells that
  // rows get in place of missing ones must stay within the table's size in
  // bytes plus a fixed allowance, so that a wide header over many short rows
  // cannot make the output grow faster than the input. Leaves the row's
  // missing cells in `table_missing_`.
  bool table_row_fits(const Block& table);
  std::size_t table_missing_ = 0;
};

// For a table, aux2 is the number of columns and info_end the running total of empty cells added
// so far. A one-cell row in a table of 100 columns adds 99. The total changes only when
// process_line stores the row, so a refused row costs nothing.
bool LineParser::table_row_fits(const Block& table) {
  const std::size_t cells = count_row_cells(nonspace_, le_);
  table_missing_ = cells < table.aux2 ? table.aux2 - cells : 0;
  return table.info_end + table_missing_ <= (eol_ - table.start) + kMissingCellAllowance;
}

// Adds a block under the nearest ancestor that may hold it and returns its index. Blocks passed on
// the way up are closed, which is how a heading or a quote ends the paragraph that the line had
// matched.
int LineParser::add_child(int parent, BlockKind kind, std::size_t start) {
  auto can_contain = [&](int p) {
    const BlockKind pk = b(p).kind;
    if (pk == BlockKind::kDocument || pk == BlockKind::kBlockQuote || pk == BlockKind::kItem ||
        pk == BlockKind::kFootnote) {
      // Items live in lists alone, and a list holds nothing but items. Leaf blocks hold no
      // children, so the search climbs past them.
      return kind != BlockKind::kItem;
    }
    if (pk == BlockKind::kList) return kind == BlockKind::kItem;
    return false;
  };
  while (!can_contain(parent)) {
    const int up = b(parent).parent;
    close(parent);
    parent = up;
  }
  Block blk;
  blk.kind = kind;
  blk.parent = parent;
  blk.start = start;
  blk.end = start;
  // `number` starts as the line on which the block began. task_check and the blank line rule for
  // items depend on that; for a list open_blocks replaces it with the number of the first item.
  blk.number = static_cast<std::uint32_t>(line_no_);
  // The range starts empty at the end of the shared vector, where the block's first line will go.
  blk.line_begin = blk.line_end = static_cast<std::uint32_t>(t_.lines.size());
  t_.blocks.push_back(blk);
  const int idx = static_cast<int>(t_.blocks.size() - 1);
  if (kind == BlockKind::kFootnote) t_.footnote_blocks.push_back(idx);
  // Taken after the push_back, which may have moved the blocks.
  Block& p = b(parent);
  if (p.last_child >= 0) {
    b(p.last_child).next = idx;
  } else {
    p.first_child = idx;
  }
  p.last_child = idx;
  return idx;
}

// Tells whether a block, or the last block nested in it through lists and items, was followed by a
// blank line.
bool LineParser::ends_with_blank(int i) {
  // Every node on the walk down the last children gets the same answer; it is
  // remembered for the current line so that nested lists closing together
  // are walked once.
  const int first = i;
  bool result = false;
  while (i >= 0) {
    const Block& n = b(i);
    if (n.memo_line == line_no_) {
      result = n.memo_value;
      break;
    }
    if (n.last_line_blank) {
      result = true;
      break;
    }
    if (n.kind == BlockKind::kList || n.kind == BlockKind::kItem) {
      i = n.last_child;
    } else {
      break;
    }
  }
  // Marks the nodes passed on the way down, up to but not including the one at which the walk
  // stopped. The answer is valid for this line number alone, since later lines can change the
  // flags.
  for (int k = first; k >= 0 && k != i; k = b(k).last_child) {
    b(k).memo_line = static_cast<std::uint32_t>(line_no_);
    b(k).memo_value = result;
  }
  return result;
}

// A list is loose when a blank line stands between two of its items or between two blocks inside
// one item. A blank line after the last block of the last item separates nothing, so the list
// stays tight.
void LineParser::finish_list(int list) {
  bool tight = true;
  for (int item = b(list).first_child; item >= 0 && tight; item = b(item).next) {
    if (b(item).last_line_blank && b(item).next >= 0) {
      tight = false;
      break;
    }
    for (int sub = b(item).first_child; sub >= 0; sub = b(sub).next) {
      // The block needs a successor, either within the item or as the next item, for its trailing
      // blank line to matter.
      if (ends_with_blank(sub) && (b(item).next >= 0 || b(sub).next >= 0)) {
        tight = false;
        break;
      }
    }
  }
  b(list).tight = tight;
}

// Turns "[ ]", "[x]" or "[X]" at the start of an item's first paragraph into the item's task state
// and cuts it from the text. It changes the stored line, so it must run before anything reads the
// paragraph's content.
void LineParser::task_check(int para) {
  if (!(opt_ & kTaskLists)) return;
  const int parent = b(para).parent;
  if (parent < 0 || b(parent).kind != BlockKind::kItem || b(parent).first_child != para) return;
  Block& p = b(para);
  // The marker stands on the line of the list marker.
  if (p.line_begin == p.line_end || p.number != b(parent).number) return;
  Line& first = t_.lines[p.line_begin];
  const std::size_t s = first.cstart;
  if (s + 3 > first.end() || src_[s] != '[' || src_[s + 2] != ']') return;
  const char mark = src_[s + 1];
  if (mark != ' ' && mark != 'x' && mark != 'X') return;
  // The marker must be followed by a space, a tab or the end of the line: "[x]y" stays text.
  if (s + 3 < first.end() && !is_space_or_tab(src_[s + 3])) return;
  Block& item = b(parent);
  item.task = true;
  item.checked = mark != ' ';
  item.info_begin = s;
  // The end is read before cstart moves and set again afterwards, so that cutting the marker
  // leaves the line's end where it was.
  const std::size_t first_end = first.end();
  std::size_t c = s + 3;
  while (c < first_end && is_space_or_tab(src_[c])) ++c;
  first.cstart = c;
  first.set_end(first_end);
  if (c >= first_end) {
    // When nothing follows the marker, its line is dropped: a paragraph of that single line is
    // removed, a longer one starts at its next line.
    if (p.line_end - p.line_begin == 1) {
      p.kind = BlockKind::kRemoved;
    } else {
      ++p.line_begin;
      p.start = t_.lines[p.line_begin].cstart;
    }
  }
}

// Takes the link definitions off the front of a paragraph and returns whether any text is left.
// Definitions can span lines, so the lines are joined and scanned as one text. The first thing
// that is not a complete definition ends the search, and the lines from there on remain the
// paragraph.
bool LineParser::extract_definitions(int para) {
  Block& p = b(para);
  if (p.line_begin == p.line_end) return false;
  if (src_[t_.lines[p.line_begin].cstart] != '[') return true;
  // Join the lines; remember where each starts in the joined text.
  scratch_.clear();
  std::vector<std::size_t> starts;
  for (std::uint32_t i = p.line_begin; i < p.line_end; ++i) {
    starts.push_back(scratch_.size());
    const Line& l = t_.lines[i];
    scratch_.append(src_.substr(l.cstart, l.end() - l.cstart));
    scratch_ += '\n';
  }
  const std::string_view text = scratch_;
  std::size_t pos = 0;
  std::uint32_t consumed = 0;  // lines
  auto line_of = [&](std::size_t off) {
    return static_cast<std::uint32_t>(std::upper_bound(starts.begin(), starts.end(), off) - starts.begin() - 1);
  };
  // Skips white space across at most one line end, so a destination may stand on the line after
  // its label, and a title on the line after its destination.
  auto skip_ws = [&](std::size_t i, bool* newline) {
    *newline = false;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) {
      if (text[i] == '\n') {
        if (*newline) break;
        *newline = true;
      }
      ++i;
    }
    return i;
  };
  while (pos < text.size() && text[pos] == '[') {
    const std::size_t label_end = scan_link_label(text, pos);
    if (label_end == 0 || label_end >= text.size() || text[label_end] != ':') break;
    const std::string_view label = text.substr(pos + 1, label_end - pos - 2);
    // With footnotes on, a label that starts with a caret is never taken as a link definition.
    if (opt_ & kFootnotes && !label.empty() && label[0] == '^') break;
    bool nl = false;
    std::size_t i = skip_ws(label_end + 1, &nl);
    std::string_view raw_dest;
    const std::size_t dest_end = scan_destination(text, i, &raw_dest);
    if (dest_end == std::string_view::npos) break;
    if (dest_end < text.size() && !(text[dest_end] == ' ' || text[dest_end] == '\t' || text[dest_end] == '\n')) {
      break;
    }
    // Optional title, then only white space to the end of the line.
    std::size_t after = dest_end;
    std::string_view raw_title;
    bool has_title = false;
    // A title that fails, or that has text after it, does not spoil a definition whose destination
    // ends its own line: the definition stops there and the title's line stays in the paragraph.
    // If both share a line, the whole definition is refused below.
    const std::size_t t0 = skip_ws(dest_end, &nl);
    if (t0 > dest_end && t0 < text.size()) {
      std::string_view candidate;
      const std::size_t t1 = scan_title(text, t0, &candidate);
      if (t1 != std::string_view::npos) {
        std::size_t k = t1;
        while (k < text.size() && is_space_or_tab(text[k])) ++k;
        if (k >= text.size() || text[k] == '\n') {
          has_title = true;
          raw_title = candidate;
          after = k;
        }
      }
    }
    if (!has_title) {
      std::size_t k = dest_end;
      while (k < text.size() && is_space_or_tab(text[k])) ++k;
      if (k < text.size() && text[k] != '\n') break;
      after = k;
    }
    // `after` sits on the line feed ending the definition.
    const std::uint32_t first_line = line_of(pos);
    const std::uint32_t last_line = line_of(after);
    Definition def;
    // The label and the raw parts can be views into scratch_, which the next paragraph overwrites,
    // so what the definition keeps is copied to storage.
    def.label = storage_.copy(label);
    def.normalized = normalize_label(label);
    def.destination = storage_.copy(unescape(raw_dest, storage_));
    def.title = has_title ? storage_.copy(unescape(raw_title, storage_)) : std::string_view();
    def.start = t_.lines[p.line_begin + first_line].cstart;
    def.end = t_.lines[p.line_begin + last_line].eol_end();
    // The first definition of a label wins. A later duplicate, or a label that normalises to
    // nothing, is not recorded, but its lines are still taken from the paragraph.
    if (!def.normalized.empty() && !t_.definition_index.contains(def.normalized)) {
      t_.definition_index.emplace(def.normalized, t_.definitions.size());
      t_.definitions.push_back(std::move(def));
    }
    consumed = last_line + 1;
    pos = after + 1;
    if (consumed >= starts.size()) break;
  }
  // Whole lines are given up by moving the start of the range; the entries themselves stay in the
  // shared vector.
  p.line_begin += consumed;
  if (p.line_begin == p.line_end) {
    p.kind = BlockKind::kRemoved;
    return false;
  }
  if (consumed > 0) p.start = t_.lines[p.line_begin].cstart;
  return true;
}

// Runs once, when the paragraph closes. Both steps can remove the paragraph, so the kind is tested
// again after the first, and the quote tag is looked for only if text is left.
void LineParser::close_paragraph_content(int i) {
  if (b(i).kind != BlockKind::kParagraph) return;
  // A task marker comes first: definitions may follow it.
  task_check(i);
  if (b(i).kind != BlockKind::kParagraph) return;
  if (extract_definitions(i)) quote_tag_check(i);
}

void LineParser::quote_tag_check(int para) {
  // "[!KIND]" alone on the first line of a quote tags the quote.
  if (!(opt_ & kBlockQuoteTags)) return;
  const int parent = b(para).parent;
  if (parent < 0 || b(parent).kind != BlockKind::kBlockQuote || b(parent).first_child != para) return;
  Block& p = b(para);
  const Line& first = t_.lines[p.line_begin];
  std::size_t e = first.end();
  while (e > first.cstart && is_space_or_tab(src_[e - 1])) --e;
  const std::string_view word = src_.substr(first.cstart, e - first.cstart);
  if (word.size() < 4 || !word.starts_with("[!") || word.back() != ']') return;
  static constexpr std::string_view kTags[] = {"note", "tip", "important", "warning", "caution"};
  // Drops the two opening characters and the closing bracket: "[!TIP]" has 6 characters, so 3 are
  // kept from offset 2.
  const std::string_view inner = word.substr(2, word.size() - 3);
  for (std::size_t k = 0; k < std::size(kTags); ++k) {
    if (inner.size() != kTags[k].size()) continue;
    bool same = true;
    for (std::size_t j = 0; j < inner.size() && same; ++j) same = (inner[j] | 0x20) == kTags[k][j];
    if (!same) continue;
    // The tag is stored as its place in kTags plus one, so "tip" gives 2. Reordering the table
    // would change what the stored values stand for.
    b(parent).level = static_cast<std::uint8_t>(k + 1);
    if (p.line_end - p.line_begin == 1) {
      p.kind = BlockKind::kRemoved;
    } else {
      ++p.line_begin;
      p.start = t_.lines[p.line_begin].cstart;
    }
    return;
  }
}

// Closes one block, finishes it according to its kind and extends its parent. A second call does
// nothing. It does not touch tip_; the callers move it.
void LineParser::close(int i) {
  Block& blk = b(i);
  if (!blk.open) return;
  blk.open = false;
  switch (blk.kind) {
    case BlockKind::kParagraph:
      close_paragraph_content(i);
      break;
    case BlockKind::kCode:
      if (!blk.fenced) {
        Block& c = b(i);
        // Trailing blank lines are not part of indented code. They were stored as they came,
        // because a later line could have continued the block, and they are dropped here with the
        // end set back to the last line that stays.
        while (c.line_end > c.line_begin) {
          const Line& l = t_.lines[c.line_end - 1];
          bool all_space = true;
          for (std::size_t k = l.cstart; k < l.end(); ++k) {
            if (!is_space_or_tab(src_[k])) {
              all_space = false;
              break;
            }
          }
          if (!all_space) break;
          --c.line_end;
        }
        if (c.line_end > c.line_begin) c.end = t_.lines[c.line_end - 1].eol_end();
      }
      break;
    case BlockKind::kList:
      finish_list(i);
      break;
    default:
      break;
  }
  Block& done = b(i);
  if (done.kind == BlockKind::kRemoved) return;
  // The end travels one level per call, so the innermost block has to be closed first. A removed
  // block returned above and does not stretch its parent.
  if (done.parent >= 0 && done.end > b(done.parent).end) b(done.parent).end = done.end;
}

bool LineParser::scan_thematic_break(std::size_t p) {
  const char c = peek(p);
  if (c != '*' && c != '-' && c != '_') return false;
  // A scan that failed at some byte fails for every later start before it
  // (nested list markers on one line would otherwise rescan the line).
  if (tb_line_ == ls_ && tb_char_ == c && p < tb_fail_) return false;
  int count = 0;
  for (std::size_t i = p; i < le_; ++i) {
    if (src_[i] == c) {
      ++count;
    } else if (!is_space_or_tab(src_[i])) {
      // For "- - - a" the scan from the first dash fails at the letter, offset 6. The nested
      // markers at offsets 2 and 4 are then answered without another scan.
      tb_line_ = ls_;
      tb_char_ = c;
      tb_fail_ = i;
      return false;
    }
  }
  return count >= 3;
}

// Returns the heading level, or 0 for none, and the bounds of the text without the marks and the
// spaces around it. Up to seven marks are counted, so that a run of seven is seen and refused.
int LineParser::scan_atx(std::size_t p, std::size_t* cb, std::size_t* ce) const {
  int level = 0;
  std::size_t i = p;
  while (i < le_ && src_[i] == '#' && level < 7) {
    ++level;
    ++i;
  }
  if (level == 0 || level > 6) return 0;
  if (i < le_ && !is_space_or_tab(src_[i])) return 0;
  while (i < le_ && is_space_or_tab(src_[i])) ++i;
  std::size_t e = le_;
  while (e > i && is_space_or_tab(src_[e - 1])) --e;
  // Optional closing sequence.
  std::size_t k = e;
  while (k > i && src_[k - 1] == '#') --k;
  // A closing run of marks counts only after white space or when there is nothing else: "# a ##"
  // gives "a", "# a#" keeps its mark, and "## ##" gives an empty heading.
  if (k < e) {
    if (k == i) {
      e = i;
    } else if (is_space_or_tab(src_[k - 1])) {
      e = k;
      while (e > i && is_space_or_tab(src_[e - 1])) --e;
    }
  }
  *cb = i;
  *ce = e;
  return level;
}

// Returns 1 for an underline of equals signs, 2 for one of hyphens and 0 for anything else. A
// single character is enough, but the run may not have gaps.
int LineParser::scan_setext(std::size_t p) const {
  const char c = peek(p);
  if (c != '=' && c != '-') return 0;
  std::size_t i = p;
  while (i < le_ && src_[i] == c) ++i;
  while (i < le_ && is_space_or_tab(src_[i])) ++i;
  if (i < le_) return 0;
  return c == '=' ? 1 : 2;
}

// Matches an opening fence of at least three marks and returns its length and the trimmed info
// text. The length is kept because the closing fence must be at least as long.
bool LineParser::scan_fence(std::size_t p, char* ch, int* len, std::size_t* info_b, std::size_t* info_e) const {
  const char c = peek(p);
  if (c != '`' && c != '~') return false;
  std::size_t i = p;
  while (i < le_ && src_[i] == c) ++i;
  const int n = static_cast<int>(i - p);
  if (n < 3) return false;
  while (i < le_ && is_space_or_tab(src_[i])) ++i;
  std::size_t e = le_;
  while (e > i && is_space_or_tab(src_[e - 1])) --e;
  // A backtick in the info text means that the line is inline code, such as a code span written
  // with three marks, and not a fence. Tilde fences have no such limit.
  if (c == '`' && std::memchr(src_.data() + i, '`', e - i) != nullptr) return false;
  *ch = c;
  *len = n;
  *info_b = i;
  *info_e = e;
  return true;
}

namespace {

// `word` must be in lower case. Setting bit 0x20 folds ASCII letters and leaves the slash and the
// angle brackets used in the closing tags unchanged, as they already have that bit.
bool ieq_prefix(std::string_view text, std::size_t pos, std::string_view word) {
  if (pos + word.size() > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if ((text[pos + i] | 0x20) != word[i]) return false;
  }
  return true;
}

// Must stay sorted and in lower case, since scan_html_start looks names up by binary search.
constexpr std::string_view kBlockTags[] = {
    "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption", "center", "col",
    "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure",
    "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hr",
    "html", "iframe", "legend", "li", "link", "main", "menu", "menuitem", "nav", "noframes", "ol",
    "optgroup", "option", "p", "param", "search", "section", "summary", "table", "tbody", "td", "tfoot",
    "th", "thead", "title", "tr", "track", "ul"};

}  // namespace


// Returns the kind of HTML block that starts here, 1 to 7, or 0 for none. The kind decides how the
// block ends: the first five at a text that html_end_on_line looks for, 6 and 7 at a blank line.
int LineParser::scan_html_start(std::size_t p, bool can_interrupt) const {
  if (peek(p) != '<') return 0;
  // The view starts at the beginning of the source, so offsets in it equal offsets in src_, and it
  // stops at the end of the line.
  const std::string_view line = src_.substr(0, le_);
  std::size_t i = p + 1;
  // Type 1.
  for (std::string_view w : {std::string_view("pre"), std::string_view("script"), std::string_view("style"),
                             std::string_view("textarea")}) {
    if (ieq_prefix(line, i, w)) {
      // The character after the name is tested so that a longer name that merely begins with one
      // of these does not match.
      const char c = peek(i + w.size());
      if (c == ' ' || c == '\t' || c == '>' || c == '\n') return 1;
    }
  }
  if (line.substr(i).starts_with("!--")) return 2;
  if (peek(i) == '?') return 3;
  if (peek(i) == '!' && std::isalpha(static_cast<unsigned char>(peek(i + 1)))) return 4;
  if (line.substr(i).starts_with("![CDATA[")) return 5;
  // Type 6.
  std::size_t k = i;
  // A closing tag of a known block element starts a block just as an opening one does.
  if (peek(k) == '/') ++k;
  std::size_t name_end = k;
  while (name_end < le_ && std::isalnum(static_cast<unsigned char>(src_[name_end]))) ++name_end;
  if (name_end > k) {
    std::string name(src_.substr(k, name_end - k));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool known = std::binary_search(std::begin(kBlockTags), std::end(kBlockTags), std::string_view(name));
    if (known) {
      const char c = peek(name_end);
      if (c == ' ' || c == '\t' || c == '\n' || c == '>' || (c == '/' && peek(name_end + 1) == '>')) return 6;
    }
  }
  // The last kind may not interrupt a paragraph, so a line with a lone inline tag stays part of
  // the paragraph's text.
  if (!can_interrupt) return 0;
  // Type 7: a complete open or closing tag alone on the line.
  const std::size_t tag_end = scan_html_tag(line, p);
  if (tag_end == 0) return 0;
  if (line.substr(p + 1).starts_with("!") || line.substr(p + 1).starts_with("?")) return 0;
  std::size_t j = tag_end;
  while (j < le_ && is_space_or_tab(src_[j])) ++j;
  if (j < le_) return 0;
  // An open tag is not one of the type-1 names; a closing tag may be.
  const std::size_t nb = p + 1;
  for (std::string_view w : {std::string_view("pre"), std::string_view("script"), std::string_view("style"),
                             std::string_view("textarea")}) {
    if (ieq_prefix(line, nb, w) && !std::isalnum(static_cast<unsigned char>(peek(nb + w.size())))) return 0;
  }
  return 7;
}

// Tells whether the text that ends a block of this type occurs on the line from `p` on. The
// opening line is tested as well, so a block can begin and end on one line. Types 6 and 7 give
// false here, as match_containers ends them.
bool LineParser::html_end_on_line(int type, std::size_t p) const {
  const std::string_view line = src_.substr(p, le_ - p);
  auto icontains = [&](std::string_view needle) {
    for (std::size_t i = 0; i + needle.size() <= line.size(); ++i) {
      if (line[i] == '<' && ieq_prefix(line, i, needle)) return true;
    }
    return false;
  };
  switch (type) {
    case 1:
      return icontains("</pre>") || icontains("</script>") || icontains("</style>") || icontains("</textarea>");
    case 2:
      return line.find("-->") != std::string_view::npos;
    case 3:
      return line.find("?>") != std::string_view::npos;
    case 4:
      return line.find('>') != std::string_view::npos;
    case 5:
      return line.find("]]>") != std::string_view::npos;
    default:
      return false;
  }
}

// Reads a bullet or a number with its delimiter at nonspace_ without moving the position.
// marker_len leaves out the white space that follows: "12." gives 3. The outputs are written only
// on success.
bool LineParser::parse_list_marker(bool interrupts, ListMarker* data, int* marker_len) {
  std::size_t p = nonspace_;
  const char c = peek(p);
  if (c == '*' || c == '+' || c == '-') {
    const char n = peek(p + 1);
    if (!(n == ' ' || n == '\t' || n == '\n')) return false;
    // An empty item may not interrupt a paragraph: a lone bullet under a line of text stays text.
    if (interrupts) {
      std::size_t k = p + 1;
      while (k < le_ && is_space_or_tab(src_[k])) ++k;
      if (k >= le_) return false;
    }
    data->ordered = false;
    data->marker = c;
    *marker_len = 1;
    return true;
  }
  if (c >= '0' && c <= '9') {
    std::uint64_t num = 0;
    std::size_t k = p;
    // At most nine digits, which also fits the 32-bit number kept in the list. With a tenth digit
    // the delimiter test below fails.
    while (k < le_ && k - p < 9 && src_[k] >= '0' && src_[k] <= '9') {
      num = num * 10 + static_cast<std::uint64_t>(src_[k] - '0');
      ++k;
    }
    const char d = peek(k);
    if (d != '.' && d != ')') return false;
    const char n = peek(k + 1);
    if (!(n == ' ' || n == '\t' || n == '\n')) return false;
    if (interrupts) {
      // A numbered list may interrupt a paragraph only if it starts at 1, so a wrapped line that
      // happens to begin with "14." does not open a list.
      if (num != 1) return false;
      std::size_t j = k + 1;
      while (j < le_ && is_space_or_tab(src_[j])) ++j;
      if (j >= le_) return false;
    }
    data->ordered = true;
    data->marker = d;
    data->number = num;
    *marker_len = static_cast<int>(k + 1 - p);
    return true;
  }
  return false;
}

// Reads a row such as "|---|:-:|" into one alignment per column, here none and centre. A cell
// needs at least one hyphen, and a colon on either side sets the alignment. A failed scan may
// leave entries in `aligns`.
bool LineParser::scan_table_delimiter(std::size_t p, std::vector<Alignment>* aligns) const {
  std::size_t i = p;
  bool pipe = false;
  if (peek(i) == '|') {
    pipe = true;
    ++i;
  }
  aligns->clear();
  while (true) {
    while (i < le_ && is_space_or_tab(src_[i])) ++i;
    if (i >= le_) break;
    bool left = false, right = false;
    if (src_[i] == ':') {
      left = true;
      ++i;
    }
    std::size_t dashes = 0;
    while (i < le_ && src_[i] == '-') {
      ++i;
      ++dashes;
    }
    if (dashes == 0) return false;
    if (i < le_ && src_[i] == ':') {
      right = true;
      ++i;
    }
    while (i < le_ && is_space_or_tab(src_[i])) ++i;
    aligns->push_back(left && right ? Alignment::kCenter
                      : left        ? Alignment::kLeft
                      : right       ? Alignment::kRight
                                    : Alignment::kNone);
    if (i >= le_) break;
    if (src_[i] != '|') return false;
    pipe = true;
    ++i;
  }
  // At least one pipe is required, so a plain row of hyphens is not taken for a table of one
  // column.
  return pipe && !aligns->empty();
}

std::size_t LineParser::header_row_cells(std::size_t bgn, std::size_t e) const {
  // A header line of a lone pipe has no cells: it heads no table.
  std::size_t i = bgn;
  while (i < e && is_space_or_tab(src_[i])) ++i;
  while (e > i && is_space_or_tab(src_[e - 1])) --e;
  if (e - i == 1 && src_[i] == '|') return 0;
  return count_row_cells(bgn, e);
}

// Counts the cells between `bgn` and `e`; the outer pipes are optional and do not count. "| a | b
// |" and "a | b" both give 2. An empty row gives 1.
std::size_t LineParser::count_row_cells(std::size_t bgn, std::size_t e) const {
  std::size_t i = bgn;
  while (i < e && is_space_or_tab(src_[i])) ++i;
  while (e > i && is_space_or_tab(src_[e - 1])) --e;
  if (i < e && src_[i] == '|') ++i;
  // A final pipe behind a backslash is cell text and must stay in.
  if (e > i && src_[e - 1] == '|' && !(e - 2 >= i && e >= 2 && src_[e - 2] == '\\')) --e;
  std::size_t cells = 1;
  for (std::size_t k = i; k < e; ++k) {
    // The escaped character is skipped, so "a \| b" is one cell.
    if (src_[k] == '\\' && k + 1 < e) {
      ++k;
    } else if (src_[k] == '|') {
      ++cells;
    }
  }
  return cells;
}

// For "[^1]: text" at offset 0 the label is the byte at 2 and `after` is 5, just past the colon.
// Spaces, tabs and an opening bracket are not allowed in the label, and an empty label is refused.
bool LineParser::scan_footnote_start(std::size_t p, std::size_t* lb, std::size_t* le, std::size_t* after) const {
  if (peek(p) != '[' || peek(p + 1) != '^') return false;
  std::size_t i = p + 2;
  while (i < le_ && src_[i] != ']') {
    const char c = src_[i];
    if (c == ' ' || c == '\t' || c == '[') return false;
    if (c == '\\' && i + 1 < le_) ++i;
    ++i;
  }
  if (i >= le_ || i == p + 2 || i - p - 2 > kMaxLabel) return false;
  if (peek(i + 1) != ':') return false;
  *lb = p + 2;
  *le = i;
  *after = i + 2;
  return true;
}

// Walks down the last open children and consumes each container's prefix from the line, stopping
// at the first block the line does not continue. `container` receives the deepest match, or -1
// when a closing fence has used up the line. Nothing else is closed here, since the line may still
// be a lazy continuation.
bool LineParser::match_containers(int* container) {
  int c = 0;
  while (true) {
    const int child = b(c).last_child;
    if (child < 0 || !b(child).open) break;
    Block& blk = b(child);
    find_nonspace();
    switch (blk.kind) {
      case BlockKind::kBlockQuote:
        if (indent_ <= 3 && peek(nonspace_) == '>') {
          advance_to_nonspace();
          advance(1, false);
          // One column after the quote mark belongs to the marker. It is taken as a column, so the
          // rest of a tab still counts as indentation.
          if (is_space_or_tab(peek(off_))) advance(1, true);
          touch(child);
        } else {
          *container = c;
          return false;
        }
        break;
      case BlockKind::kItem:
        if (blank_ && blk.first_child < 0) {
          // An item that began with a blank line ends at a second one,
          // however far it is indented.
          *container = c;
          return false;
        }
        // For an item, aux1 is the indent of the marker and aux2 the width from the marker to the
        // content. "  -   a" has 2 and 4, so later lines need 6 columns of indentation to belong
        // to it.
        if (indent_ >= static_cast<int>(blk.aux1 + blk.aux2)) {
          advance(static_cast<int>(blk.aux1 + blk.aux2), true);
        } else if (blank_ && blk.first_child >= 0) {
          advance_to_nonspace();
        } else {
          *container = c;
          return false;
        }
        break;
      case BlockKind::kFootnote:
        if (indent_ >= 4) {
          advance(4, true);
        } else if (blank_) {
          advance_to_nonspace();
        } else {
          *container = c;
          return false;
        }
        break;
      case BlockKind::kCode:
        if (blk.fenced) {
          if (indent_ <= 3 && peek(nonspace_) == blk.marker) {
            std::size_t i = nonspace_;
            while (i < le_ && src_[i] == blk.marker) ++i;
            // aux1 is the length of the opening fence. A shorter run, or one with text after it,
            // is ordinary code.
            if (static_cast<int>(i - nonspace_) >= static_cast<int>(blk.aux1)) {
              std::size_t k = i;
              while (k < le_ && is_space_or_tab(src_[k])) ++k;
              if (k >= le_) {
                touch(child);
                close(child);
                tip_ = c;
                *container = -1;  // line consumed
                return true;
              }
            }
          }
          // Content lines lose up to as many columns as the opening fence was indented; a line
          // with less indentation loses what it has.
          int skip = static_cast<int>(blk.aux2);
          while (skip > 0 && is_space_or_tab(peek(off_))) {
            advance(1, true);
            --skip;
          }
        } else {
          if (indent_ >= 4) {
            advance(4, true);
          } else if (blank_) {
            advance_to_nonspace();
          } else {
            *container = c;
            return false;
          }
        }
        break;
      case BlockKind::kHtml:
        // The other HTML kinds go on through blank lines until their end text appears.
        if (blank_ && (blk.html_type == 6 || blk.html_type == 7)) {
          *container = c;
          return false;
        }
        break;
      case BlockKind::kParagraph:
        if (blank_) {
          *container = c;
          return false;
        }
        break;
      case BlockKind::kTable:
        // A row that would exceed the limit on empty cells ends the table as a blank line does.
        // The check also leaves table_missing_ ready for process_line.
        if (blank_ || !table_row_fits(blk)) {
          *container = c;
          return false;
        }
        break;
      case BlockKind::kList:
        break;
      default:
        *container = c;
        return false;
    }
    c = child;
  }
  *container = c;
  return true;
}

// Appends the current line to the shared vector and to the block's range. Just line_end moves, so
// nothing may be stored for another block between two lines of this one. Code and HTML keep their
// indentation; other text starts at its first non-blank character.
void LineParser::add_line_to(int blk, bool code_like) {
  Line l;
  if (code_like) {
    l.cstart = off_;
    // The tab was used in part by a container, so its remaining columns are stored as a count of
    // spaces and the text starts after it. With col_ at 2, two spaces remain.
    if (partial_) {
      l.cstart = off_ + 1;
      l.lead = 1;
      l.vspaces = static_cast<std::uint8_t>(kTabStop - (col_ % kTabStop));
    }
  } else {
    l.cstart = nonspace_;
  }
  l.set_end(le_);
  l.eol = static_cast<std::uint8_t>(eol_ - le_);
  t_.lines.push_back(l);
  b(blk).line_end = static_cast<std::uint32_t>(t_.lines.size());
}

// Opens the blocks that start on this line, going round again after each container so that "> - a"
// opens a quote, a list and an item. The order of the tests decides: an underline below a
// paragraph comes before a thematic break, which comes before a list marker, so "* * *" is a rule
// and not three lists.
void LineParser::open_blocks(int* container_io) {
  int container = *container_io;
  // While a paragraph is open at the tip, the line might just continue it. Indented code and the
  // last HTML kind may not start in that case.
  bool maybe_lazy = b(tip_).kind == BlockKind::kParagraph && b(tip_).open;
  while (true) {
    // Code and HTML take their lines as they are, so no markers are looked for inside them.
    const BlockKind ck = b(container).kind;
    if (ck == BlockKind::kCode || ck == BlockKind::kHtml) break;
    find_nonspace();
    const bool indented = indent_ >= 4;
    const char c = peek(nonspace_);
    std::size_t cb = 0, ce = 0;
    int level = 0;
    char fence_char = 0;
    int fence_len = 0;
    int html_type = 0;
    if (!indented && c == '>') {
      close_unmatched();
      const std::size_t start = nonspace_;
      advance_to_nonspace();
      advance(1, false);
      if (is_space_or_tab(peek(off_))) advance(1, true);
      container = add_child(container, BlockKind::kBlockQuote, start);
      touch(container);
      maybe_lazy = false;  // the new container closed any open paragraph
    } else if (!indented && c == '#' && (level = scan_atx(nonspace_, &cb, &ce)) > 0) {
      close_unmatched();
      line_consumed_ = true;
      const std::size_t start = nonspace_;
      container = add_child(container, BlockKind::kHeading, start);
      Block& h = b(container);
      h.level = static_cast<std::uint8_t>(level);
      Line l;
      l.cstart = cb;
      l.set_end(ce);
      t_.lines.push_back(l);
      h.line_end = static_cast<std::uint32_t>(t_.lines.size());
      touch(container);
      // Moving to the end of the line keeps the text from being read again, and makes the
      // find_nonspace in process_line report the rest as blank.
      off_ = le_;
      break;
    } else if (!indented && scan_fence(nonspace_, &fence_char, &fence_len, &cb, &ce)) {
      close_unmatched();
      line_consumed_ = true;
      const std::size_t start = nonspace_;
      const int fence_indent = indent_;
      container = add_child(container, BlockKind::kCode, start);
      Block& f = b(container);
      f.fenced = true;
      f.marker = fence_char;
      // For fenced code, aux1 is the least length of a closing fence and aux2 the indent to strip;
      // match_containers reads both.
      f.aux1 = static_cast<std::uint32_t>(fence_len);
      f.aux2 = static_cast<std::uint32_t>(fence_indent);
      f.info_begin = cb;
      f.info_end = ce;
      f.line_begin = f.line_end = static_cast<std::uint32_t>(t_.lines.size());
      touch(container);
      off_ = le_;
      break;
    } else if (!indented && c == '<' &&
               (html_type = scan_html_start(nonspace_, ck != BlockKind::kParagraph && !maybe_lazy)) > 0) {
      close_unmatched();
      // Starts at off_ and not at the first non-blank character, because the indentation is part
      // of the HTML. The line is not marked as consumed, so process_line stores it and tests it
      // for the end text.
      container = add_child(container, BlockKind::kHtml, off_);
      b(container).html_type = static_cast<std::uint8_t>(html_type);
      break;
    } else if (!indented && ck == BlockKind::kParagraph && (level = scan_setext(nonspace_)) > 0) {
      {
        // A task item's marker stays out of the heading.
        const std::size_t before = t_.lines[b(container).line_begin].cstart;
        task_check(container);
        Block& p = b(container);
        if (p.kind == BlockKind::kParagraph && t_.lines[p.line_begin].cstart != before) {
          p.start = t_.lines[p.line_begin].cstart;
        }
      }
      // The definitions are taken out before the paragraph becomes a heading, because close does
      // this for paragraphs alone. If text is left, the same block turns into the heading and
      // keeps its lines.
      if (b(container).kind == BlockKind::kParagraph && extract_definitions(container)) {
        Block& h = b(container);
        h.kind = BlockKind::kHeading;
        h.level = static_cast<std::uint8_t>(level);
        touch(container);
        line_consumed_ = true;
        off_ = le_;
        break;
      }
      // The paragraph held only definitions (or a task marker): it was still
      // open, so the underline is plain text and starts a paragraph of its
      // own.
      close_unmatched();
      b(container).open = false;
      container = b(container).parent;
      // The block is marked closed by hand, as its definitions have already been extracted. With
      // its parent as the container, process_line starts a new paragraph from the underline.
      tip_ = container;
      break;
    } else if (!indented && scan_thematic_break(nonspace_)) {
      close_unmatched();
      line_consumed_ = true;
      container = add_child(container, BlockKind::kRule, nonspace_);
      touch(container);
      off_ = le_;
      break;
    } else {
      std::size_t label_b = 0, label_e = 0, after = 0;
      std::vector<Alignment> aligns;
      if (!indented && (opt_ & kFootnotes) && ck != BlockKind::kParagraph &&
          scan_footnote_start(nonspace_, &label_b, &label_e, &after)) {
        close_unmatched();
        const std::size_t start = nonspace_;
        container = add_child(container, BlockKind::kFootnote, start);
        b(container).info_begin = label_b;
        b(container).info_end = label_e;
        touch(container);
        while (off_ < after) advance(1, false);
        // The text after the colon is the start of the content, however far
        // it is indented.
        find_nonspace();
        if (!blank_) advance_to_nonspace();
        maybe_lazy = false;
        continue;
      }
      ListMarker data;
      int marker_len = 0;
      // A line that starts a list item is that, even when it could also be
      // a delimiter row ("- | -").
      if (!indented && (opt_ & kTables) && ck == BlockKind::kParagraph && b(container).open &&
          b(container).line_end > b(container).line_begin && scan_table_delimiter(nonspace_, &aligns) &&
          !parse_list_marker(true, &data, &marker_len)) {
        // A copy, because storing the delimiter row below can move the vector and the header is
        // still needed after that.
        const Line header = t_.lines[b(container).line_end - 1];
        // The header needs exactly as many cells as the delimiter row; otherwise both lines stay
        // in the paragraph.
        if (header_row_cells(header.cstart, header.end()) == aligns.size()) {
          close_unmatched();
          const int para = container;
          const int parent = b(para).parent;
          Block& p = b(para);
          // The paragraph gives up its last line, and the table's range begins at that same entry.
          // The delimiter row is appended right behind it, so a table's lines are the header, the
          // delimiter and then the rows.
          const std::uint32_t header_index = p.line_end - 1;
          p.line_end = header_index;
          if (p.line_end == p.line_begin) {
            p.kind = BlockKind::kRemoved;
            p.open = false;
          } else {
            p.end = t_.lines[p.line_end - 1].eol_end();
            close(para);
          }
          tip_ = parent;
          container = add_child(parent, BlockKind::kTable, header.cstart);
          Block& tb = b(container);
          tb.line_begin = header_index;
          // For a table, aux1 is the index of its first column in the shared list of alignments
          // and aux2 the number of columns.
          tb.aux1 = static_cast<std::uint32_t>(t_.alignments.size());
          tb.aux2 = static_cast<std::uint32_t>(aligns.size());
          t_.alignments.insert(t_.alignments.end(), aligns.begin(), aligns.end());
          // The delimiter row is stored as a line too.
          Line d;
          d.cstart = nonspace_;
          d.set_end(le_);
          d.eol = static_cast<std::uint8_t>(eol_ - le_);
          t_.lines.push_back(d);
          line_consumed_ = true;
          tb.line_end = static_cast<std::uint32_t>(t_.lines.size());
          tb.end = header.eol_end();
          touch(container);
          off_ = le_;
          break;
        }
      }
      if (!indented && parse_list_marker(ck == BlockKind::kParagraph, &data, &marker_len)) {
        close_unmatched();
        const std::size_t start = nonspace_;
        const int marker_offset = indent_;
        advance_to_nonspace();
        advance(marker_len, false);
        // The white space after the marker is consumed on trial below and may have to be given
        // back.
        const std::size_t save_off = off_;
        const int save_col = col_;
        const bool save_partial = partial_;
        int i = 0;
        while (i <= 5 && is_space_or_tab(peek(off_))) {
          advance(1, true);
          ++i;
        }
        const bool blank_item = off_ >= le_;
        int padding;
        // One to four columns of space belong to the marker: "-   a" has 3, so its padding is 4.
        // With five or more, just one belongs to it and the rest is the indentation of a code
        // block: "-     a" gets padding 2. An item that starts blank is also given one column.
        if (i >= 5 || i < 1 || blank_item) {
          padding = marker_len + 1;
          off_ = save_off;
          col_ = save_col;
          partial_ = save_partial;
          if (i > 0) advance(1, true);
        } else {
          padding = marker_len + i;
        }
        const Block& cur = b(container);
        // A different bullet or delimiter starts a new list, so "- a" followed by "* b" gives two.
        // add_child closes the old list, since a list cannot hold a list.
        if (cur.kind != BlockKind::kList || cur.ordered != data.ordered || cur.marker != data.marker) {
          container = add_child(container, BlockKind::kList, start);
          Block& l = b(container);
          l.ordered = data.ordered;
          l.marker = data.marker;
          l.number = static_cast<std::uint32_t>(data.number);
        }
        container = add_child(container, BlockKind::kItem, start);
        Block& it = b(container);
        it.ordered = data.ordered;
        it.marker = data.marker;
        it.aux1 = static_cast<std::uint32_t>(marker_offset);
        it.aux2 = static_cast<std::uint32_t>(padding);
        touch(container);
        maybe_lazy = false;  // the new item closed any open paragraph
        continue;
      }
      // Four columns of indentation make code unless a paragraph is open, whose text they would
      // then continue.
      if (indented && !maybe_lazy && !blank_) {
        close_unmatched();
        advance(4, true);
        const std::size_t start = partial_ ? off_ : off_;
        container = add_child(container, BlockKind::kCode, start);
        break;
      }
      break;
    }
  }
  *container_io = container;
}

// Handles one line in fixed steps: match the open blocks, open new ones, update the blank line
// flags, then either continue a paragraph lazily or close what is unmatched and store the text.
void LineParser::process_line() {
  off_ = ls_;
  col_ = 0;
  partial_ = false;
  unmatched_closed_ = false;
  line_consumed_ = false;
  int container = 0;
  match_containers(&container);
  if (container < 0) return;  // a closing fence took the line
  last_matched_ = container;
  open_blocks(&container);
  find_nonspace();

  {
    Block& cont = b(container);
    const BlockKind ck = cont.kind;
    // After a heading, a rule or an opening fence has used the line, blank_ is true although the
    // line was not empty. The test below therefore leaves those kinds out.
    if (blank_ && cont.last_child >= 0) b(cont.last_child).last_line_blank = true;
    // A blank line that a fenced code block or an HTML block of the first
    // five kinds takes in is part of that block: it does not separate the
    // block from what follows it (a list stays tight).
    cont.last_line_blank = blank_ && ck != BlockKind::kBlockQuote && ck != BlockKind::kHeading &&
                           ck != BlockKind::kRule && !(ck == BlockKind::kCode && cont.fenced) &&
                           !(ck == BlockKind::kHtml && cont.html_type >= 1 && cont.html_type <= 5) &&
                           !(ck == BlockKind::kItem && cont.first_child < 0 && cont.number == line_no_);
    // The flag is kept at the deepest block the line reached; clearing the ancestors keeps an
    // older blank line from making a list loose.
    for (int p = cont.parent; p >= 0; p = b(p).parent) {
      if (b(p).last_line_blank) b(p).last_line_blank = false;
    }
  }

  // After "> a" the line "b" matches the document alone and opens nothing, while the tip is still
  // the paragraph in the quote. The line joins that paragraph and the quote stays open.
  if (!unmatched_closed_ && tip_ != last_matched_ && container == last_matched_ && !blank_ &&
      b(tip_).kind == BlockKind::kParagraph && b(tip_).open) {
    // Lazy continuation line.
    add_line_to(tip_, false);
    touch(tip_);
    return;
  }
  close_unmatched();

  if (!line_consumed_) {
    switch (b(container).kind) {
      case BlockKind::kCode:
        add_line_to(container, true);
        // A blank line does not extend indented code, because close may drop it from the end
        // again.
        if (!blank_ || b(container).fenced) touch(container);
        break;
      case BlockKind::kHtml: {
        add_line_to(container, true);
        touch(container);
        const Block& h = b(container);
        if (h.html_type >= 1 && h.html_type <= 5 && html_end_on_line(h.html_type, off_)) {
          touch(container);
          const int up = h.parent;
          close(container);
          container = up;
        }
        break;
      }
      case BlockKind::kHeading:
      case BlockKind::kRule:
        break;
      case BlockKind::kTable:
        if (!blank_) {
          // The row has been accepted, so its missing cells now count towards the table's limit.
          b(container).info_end += table_missing_;
          add_line_to(container, false);
          touch(container);
        }
        break;
      case BlockKind::kParagraph:
        if (!blank_) {
          add_line_to(container, false);
          touch(container);
        }
        break;
      default:
        if (!blank_) {
          container = add_child(container, BlockKind::kParagraph, nonspace_);
          add_line_to(container, false);
          touch(container);
        }
        break;
    }
  }
  tip_ = container;
  const BlockKind tk = b(tip_).kind;
  // Headings and rules are complete after their line, so they are closed at once and their parent
  // becomes the tip.
  if (tk == BlockKind::kHeading || tk == BlockKind::kRule) {
    const int up = b(tip_).parent;
    close(tip_);
    tip_ = up;
  }
  while (tip_ > 0 && !b(tip_).open) tip_ = b(tip_).parent;
}

// Sets the metadata offsets only when both the opening and the closing line are found. Otherwise
// they stay untouched and run parses the same lines as Markdown.
void LineParser::handle_metadata() {
  // A leading block between "---" (closed by "---" or "...") or "+++" lines.
  auto line_at = [&](std::size_t p, std::size_t* e, std::size_t* next) {
    std::size_t i = p;
    while (i < src_.size() && src_[i] != '\n' && src_[i] != '\r') ++i;
    *e = i;
    if (i < src_.size() && src_[i] == '\r') ++i;
    if (i < src_.size() && src_[i] == '\n') ++i;
    *next = i;
  };
  // Only trailing white space is removed, so an indented marker line does not match.
  auto trimmed = [&](std::size_t b0, std::size_t e0) {
    while (e0 > b0 && is_space_or_tab(src_[e0 - 1])) --e0;
    return src_.substr(b0, e0 - b0);
  };
  const std::size_t begin = t_.metadata_begin;
  std::size_t e = 0, next = 0;
  line_at(begin, &e, &next);
  const std::string_view first = trimmed(begin, e);
  if (first != "---" && first != "+++") return;
  if (next >= src_.size()) return;
  {
    // The line after the opening must not be blank.
    std::size_t e2 = 0, n2 = 0;
    line_at(next, &e2, &n2);
    if (trimmed(next, e2).find_first_not_of(" \t") == std::string_view::npos) return;
  }
  std::size_t p = next;
  while (p < src_.size()) {
    line_at(p, &e, &next);
    const std::string_view l = src_.substr(p, e - p);
    const std::string_view lt = trimmed(p, e);
    if ((first == "---" && (lt == "---" || lt == "...") && l.starts_with(lt)) || (first == "+++" && lt == "+++" && l.starts_with(lt))) {
      t_.metadata_content_begin =
          static_cast<std::size_t>(std::find(src_.begin() + static_cast<std::ptrdiff_t>(begin), src_.end(), '\n') -
                                   src_.begin()) + 1;
      // The content stops where the closing line begins; metadata_end lies past that line, and run
      // starts there.
      t_.metadata_content_end = p;
      t_.metadata_end = next;
      return;
    }
    p = next;
  }
}

// Returns the offset of the next line feed or carriage return, or the size of the source. The
// vector loop runs only while 16 whole bytes remain, so it does not read past the end, and the
// byte loop does the rest.
std::size_t LineParser::find_line_end(std::size_t pos) const {
  const std::size_t n = src_.size();
  const char* d = src_.data();
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  while (pos + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + pos));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    // Bit k of the mask stands for byte k of the block, so the count of trailing zeros is the
    // distance to the first line end: a mask of 0x0050 gives 4.
    if (mask != 0) return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    pos += 16;
  }
#endif
  while (pos < n && d[pos] != '\n' && d[pos] != '\r') ++pos;
  return pos;
}

void LineParser::run() {
  // Reserving by an estimate of the line count keeps the vectors from moving
  // most of the time; pages that are never written cost nothing.
  const std::size_t line_estimate = src_.size() / 16 + 16;
  if (t_.lines.capacity() < line_estimate) {
    t_.lines.reserve(line_estimate);
    advise_huge_pages(t_.lines.data(), t_.lines.capacity() * sizeof(Line));
  }
  Block root;
  root.kind = BlockKind::kDocument;
  // The document has to be block 0, as the loops that climb the tree stop there and
  // match_containers starts there.
  t_.blocks.push_back(root);
  tip_ = 0;
  // A byte order mark is no part of the text; offsets still count it.
  std::size_t pos = src_.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  t_.metadata_begin = pos;
  if (opt_ & kMetadataBlocks) {
    handle_metadata();
    if (t_.metadata_end > 0) pos = t_.metadata_end;
  }
  const std::size_t n = src_.size();
  while (pos < n) {
    // The line ends at the first line feed or carriage return.
    std::size_t e = find_line_end(pos);
    std::size_t eol = e;
    // A carriage return directly followed by a line feed is one ending of two bytes; either of
    // them alone is one of one byte.
    if (e < n) eol = (src_[e] == '\r' && e + 1 < n && src_[e + 1] == '\n') ? e + 2 : e + 1;
    ls_ = pos;
    le_ = e;
    eol_ = eol;
    process_line();
    ++line_no_;
    pos = eol;
  }
  // Close everything still open, innermost first.
  int i = tip_;
  // The last lines have no successor that would close their blocks, so definitions, task markers
  // and list spacing at the end of the source are settled here.
  while (i >= 0) {
    const int up = b(i).parent;
    close(i);
    i = up;
  }
  // The document covers the whole source, including a byte order mark and a metadata block.
  t_.blocks[0].start = 0;
  t_.blocks[0].end = n;
}

}  // namespace

// Expects a tree without blocks, because the document is addressed as index 0. Lines keep offsets
// into `source`, so the source is needed for as long as they are read.
void build_blocks(std::string_view source, Options options, Storage& storage, BlockTree& tree) {
  LineParser parser(source, options, storage, tree);
  parser.run();
}

// Returns the offset after a complete opening or closing tag that starts at `pos`, or 0. Comments,
// declarations and processing instructions are not tags here, since a letter must follow the
// bracket. White space may include line ends.
std::size_t scan_html_tag(std::string_view t, std::size_t pos) {
  const std::size_t n = t.size();
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  std::size_t i = pos + 1;
  if (i < n && t[i] == '/') {
    ++i;
    if (i >= n || !alpha(t[i])) return 0;
    while (i < n && (alpha(t[i]) || digit(t[i]) || t[i] == '-')) ++i;
    while (i < n && ws(t[i])) ++i;
    return i < n && t[i] == '>' ? i + 1 : 0;
  }
  if (i >= n || !alpha(t[i])) return 0;
  while (i < n && (alpha(t[i]) || digit(t[i]) || t[i] == '-')) ++i;
  while (true) {
    // Remembers whether any white space was skipped, which a further attribute needs but the end
    // of the tag does not.
    const std::size_t before_ws = i;
    while (i < n && ws(t[i])) ++i;
    if (i >= n) return 0;
    if (t[i] == '>') return i + 1;
    if (t[i] == '/') return i + 1 < n && t[i + 1] == '>' ? i + 2 : 0;
    if (i == before_ws) return 0;  // attributes need white space before them
    if (!(alpha(t[i]) || t[i] == '_' || t[i] == ':')) return 0;
    while (i < n && (alpha(t[i]) || digit(t[i]) || t[i] == '_' || t[i] == '.' || t[i] == ':' || t[i] == '-')) ++i;
    // Optional value.
    std::size_t k = i;
    while (k < n && ws(t[k])) ++k;
    if (k < n && t[k] == '=') {
      ++k;
      while (k < n && ws(t[k])) ++k;
      if (k >= n) return 0;
      if (t[k] == '"' || t[k] == '\'') {
        // The value runs to the same quote mark, so an angle bracket inside it does not end the
        // tag.
        const std::size_t close = t.find(t[k], k + 1);
        if (close == std::string_view::npos) return 0;
        i = close + 1;
      } else {
        const std::size_t v = k;
        while (k < n && !ws(t[k]) && std::strchr("\"'=<>`", t[k]) == nullptr) ++k;
        // An unquoted value needs at least one byte. It stops at white space and at the characters
        // in the set, and also at a NUL byte, because strchr finds the terminator of the set.
        if (k == v) return 0;
        i = k;
      }
    }
  }
}

}  // namespace platform::markdown::detail

namespace platform::markdown {

// The public entry to decode_entity. It makes the two checks that function leaves to its caller,
// the range of `pos` and the ampersand, and keeps its result: the bytes used, or 0 with `out`
// unchanged.
std::size_t character_reference(std::string_view text, std::size_t pos, std::string& out) {
  if (pos >= text.size() || text[pos] != '&') return 0;
  return detail::decode_entity(text, pos, out);
}

}  // namespace platform::markdown
