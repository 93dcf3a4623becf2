// Inline pass and event emission over the block tree of blocks.cpp.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/base/side_by_side.h"
#include "platform/markdown/blocks.h"
#include "platform/markdown/markdown.h"

namespace platform::markdown {


namespace {

using detail::Block;
using detail::BlockKind;
using detail::BlockTree;
using detail::Line;

// These helpers test plain ASCII bytes, so the result does not depend on a locale, and bytes of
// 0x80 and above are neither space, letter nor digit.
bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }
// A carriage return is not tested because the inline buffer holds none as a line ending:
// build_buffer keeps the source as it is only where lines end in a bare line feed, and writes a
// line feed for every other ending it joins.
bool is_ws_nl(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }

// Maps offsets of an inline buffer back to the source.
struct Seg {
  // One stretch of the inline buffer: `b` and `len` give its place in the buffer, `s` and `slen`
  // its place in the source. Where the two lengths are equal, bytes map one to one. Where they
  // differ, as for a CR LF that became one line feed, the stretch maps only as a whole.
  std::uint32_t b = 0;
  std::uint32_t len = 0;
  std::size_t s = 0;
  std::size_t slen = 0;
};

// Translates buffer offsets to source offsets when the buffer is not one plain slice of the
// source. Take "> ab", CR LF, "> cd": the segments are {0,2,2,2}, {2,1,4,2} and {3,2,8,2}. Buffer
// offset 3 then maps to source 8 as a start but to 6 as an end, which is why there are two
// lookups. With one lookup, ranges would swallow container markers or lose line endings.
class Mapping {
 public:
  // Sorted by `b` and without gaps in the buffer, because both build functions append segments as
  // the buffer grows. The binary search below depends on that order.
  std::vector<Seg> segs;
  // Source position reported for both ends when the buffer has no segments, so that an empty
  // content still gets a place inside its block.
  std::size_t empty_pos = 0;

  // Gives the source position of the byte at `x`. On a boundary between two segments the later one
  // wins, so a range starts after skipped markers. Inside a segment of unequal lengths the answer
  // is the segment's start, as there is no finer mapping.
  std::size_t start_of(std::uint32_t x) const {
    if (segs.empty()) return empty_pos;
    const Seg& g = find_containing(x);
    if (x >= g.b + g.len) return g.s + g.slen;
    if (g.len != g.slen) return g.s;
    return g.s + (x - g.b);
  }
  // Looks up the byte before `x`, since an end offset belongs to the last byte it covers. On a
  // boundary the earlier segment wins, so a range does not reach into markers or a dropped
  // backslash that follow it.
  std::size_t end_of(std::uint32_t x) const {
    if (segs.empty()) return empty_pos;
    if (x == 0) return segs[0].s;
    const Seg& g = find_containing(x - 1);
    if (x >= g.b + g.len) return g.s + g.slen;
    if (g.len != g.slen) return g.s + g.slen;
    return g.s + (x - g.b);
  }

 private:
  const Seg& find_containing(std::uint32_t x) const {
    if (segs.size() == 1) return segs[0];
    // Finds the first segment that begins after `x`; the one before it holds `x`. An offset at or
    // past the end of the buffer lands on the last segment, and the callers clamp it to that
    // segment's source end.
    auto it = std::upper_bound(segs.begin(), segs.end(), x, [](std::uint32_t v, const Seg& g) { return v < g.b; });
    if (it == segs.begin()) return segs[0];
    return *(it - 1);
  }
};

// Kinds of inline items. kDelim and kBracket are provisional: whether they end up as markup or as
// literal text is settled by later input, and emit_items reads the outcome from the item's links.
enum class IK : std::uint8_t {
  kText,
  kDelim,
  kBracket,
  kLinkEnd,
  kCode,
  kMath,
  kDisplayMath,
  kHtml,
  kAutolink,
  kEmail,
  kFootnote,
  kSoft,
  kHard,
  kWiki,
};

// One piece of inline content in buffer order. A single struct serves all kinds, so most fields
// have a meaning for some kinds only. Items refer to one another by index into items_, not by
// pointer, because the vector may move while it grows.
struct Item {
  IK kind = IK::kText;
  char dc = 0;
  bool can_open = false;
  bool can_close = false;
  bool image = false;
  // Buffer range [b0, b1) of the item's source form, delimiters included; emission maps it to
  // source offsets.
  std::uint32_t b0 = 0, b1 = 0;
  // For a delimiter run: `orig` is the length as written and stays fixed for the multiple-of-three
  // rule, `count` is how many characters are still unused, and `front` is how many were used up
  // from the left by closing. The unused characters are the `count` bytes from b0 + front.
  std::uint32_t orig = 0, count = 0, front = 0;
  // Neighbours in the list of live delimiters, -1 at either end. Items are linked in the order
  // they are added, so indices rise along the list and can be compared to tell which delimiter
  // comes first.
  int prev = -1, next = -1;
  // Heads and tail of chains in attach_: the elements this run opens and those it closes. The tail
  // lets closings be appended without walking the chain.
  int open_head = -1, close_head = -1, close_tail = -1;
  // Index into links_. It stays -1 on a bracket that finds no partner, and emission then prints
  // the bracket as text.
  int link = -1;
  // The last live delimiter when the bracket was opened. When a link closes, emphasis is resolved
  // only above this mark, so delimiters inside the link text do not pair with those before it.
  int delim_bottom = -1;
  // Depth in brackets_ at the time of opening, compared with inactive_below_ to decide whether the
  // bracket may still open a link.
  std::uint32_t stack_index = 0;
  std::string_view text;
  std::uint32_t tb0 = 0, tb1 = 0;  // wiki link text range
};

// One emphasis-like element bound to a delimiter run. Each match adds two records with the same
// range, one in the opener's chain and one in the closer's, so that start and end events carry
// equal ranges.
struct Attach {
  Tag tag = Tag::kEmphasis;
  std::uint32_t s = 0, e = 0;
  int next = -1;
};

// A resolved link or image. The opening bracket and the kLinkEnd item both point at the same
// record, which keeps the strings and range of the start and end events identical.
struct LinkRec {
  LinkType type = LinkType::kInline;
  bool image = false;
  std::string_view destination, title, label;
  std::uint32_t b0 = 0, b1 = 0;
};

// Walks a finished block tree and sends its events. For each leaf with inline content it first
// builds a buffer (buf_) and its map to the source, then parse_inlines turns the buffer into
// items, and emit_items sends them once all pairings are known. Two passes are needed because an
// opening delimiter or bracket can't be classified until its closer is seen. The inline state is
// shared by these steps and overwritten for each leaf, so leaves are handled strictly one after
// another.
class Emitter {
 public:
  Emitter(std::string_view src, Options opt, Storage& storage, BlockTree& tree, EventSink& sink, bool streaming,
          const KnownDefinitions* known = nullptr)
      : src_(src), opt_(opt), st_(storage), t_(tree), sink_(sink), streaming_(streaming), known_(known) {
    // Marks the bytes at which plain text must stop. Characters of a feature that is switched off
    // stay unmarked and flow through as ordinary text. A new entry needs a case in parse_inlines,
    // and also a comparison in the vector loop of scan_text, or the loop would run past it.
    special_.fill(false);
    for (char c : std::string_view("\n\\`*_[]!<&")) special_[static_cast<unsigned char>(c)] = true;
    if (opt_ & (kStrikethrough | kSubscript)) special_['~'] = true;
    if (opt_ & kSuperscript) special_['^'] = true;
    if (opt_ & kSmartPunctuation) {
      for (char c : std::string_view("'\"-.")) special_[static_cast<unsigned char>(c)] = true;
    }
    if (opt_ & kMath) special_['$'] = true;
  }

  // Emits the top-level blocks from `first` up to (not including) `stop`
  // (-1: to the end), after the metadata block when `with_metadata`.
  void run(int first, int stop, bool with_metadata);
  // Block 0 is the root; emission starts at its first child, and the root itself gives no event.
  void run() { run(t_.blocks[0].first_child, -1, true); }

 private:
  std::string_view src_;
  Options opt_;
  // Takes decoded strings. In streaming mode it is a scratch storage that `run` empties between
  // top-level blocks; otherwise it is the result's own storage and is left to grow.
  Storage& st_;
  BlockTree& t_;
  EventSink& sink_;
  // True when strings need to live during the callback only. Joined text may then stay in scratch_
  // instead of being copied into the storage.
  bool streaming_;
  // Definitions from outside the text, or null. When present they are asked before the text's own.
  const KnownDefinitions* known_;
  std::array<bool, 256> special_{};

  // Inline state.
  std::string_view buf_;
  // Belongs to the current buf_; the two are always rebuilt together, and offsets taken from one
  // buffer mean nothing with the map of another.
  Mapping map_;
  // Backs joined lines, unescaped cells and code lines with expanded tabs. In streaming mode buf_
  // may point into it, so it must not be changed while the events of the current leaf are still
  // being made.
  std::string scratch_;
  std::vector<Item> items_;
  std::vector<Attach> attach_;
  std::vector<LinkRec> links_;
  // Indices of the open "[" and "![" items, innermost last.
  std::vector<int> brackets_;
  // Link openers whose stack index is below this value can no longer open a link, because a link
  // was already completed inside them. One number does the work of a flag on each opener.
  std::uint32_t inactive_below_ = 0;
  // Last entry of the live delimiter list, -1 when it is empty.
  int delim_tail_ = -1;
  // Memos that keep failing scans linear.
  bool backticks_scanned_ = false;
  // By run length, the start of the last backtick run of that length seen so far, or -1. It proves
  // a closer absent only after one scan has reached the end of the buffer, which
  // backticks_scanned_ records.
  std::vector<std::int64_t> backtick_last_;
  std::array<bool, 3> math_fail_{};
  // For each construct, the position from which a search for its terminator ran to the end and
  // failed. A search from there or later must fail too, so it is skipped; SIZE_MAX means no
  // failure yet. Without these, text full of unclosed openers would take quadratic time.
  std::size_t fail_comment_ = SIZE_MAX, fail_pi_ = SIZE_MAX, fail_decl_ = SIZE_MAX, fail_cdata_ = SIZE_MAX;
  std::size_t fail_dq_ = SIZE_MAX, fail_sq_ = SIZE_MAX;

  // A text event reused for every text piece, and one for the other
  // single inline events.
  Event text_event_;
  Event simple_event_;
  // Pending text.
  bool pending_ = false;
  // True while the pending text is an untouched slice of buf_. Only such pieces can be joined by
  // widening the slice; decoded text lives elsewhere in memory.
  bool pending_direct_ = false;
  std::uint32_t pb0_ = 0, pb1_ = 0;
  std::string_view ptext_;

  Block& b(int i) { return t_.blocks[static_cast<std::size_t>(i)]; }

  void send(const Event& e) { sink_.on_event(e); }
  // The range is given in source offsets; callers that hold buffer offsets pass them through map_
  // first.
  Event ev(EventType type, std::size_t s, std::size_t e) {
    Event x;
    x.type = type;
    x.start = s;
    x.end = e;
    return x;
  }
  Event tag_ev(EventType type, Tag tag, std::size_t s, std::size_t e) {
    Event x = ev(type, s, e);
    x.tag = tag;
    return x;
  }

  // The quote's `level` holds the tag as a 1-based index, 0 for an untagged quote: level 2 gives
  // "TIP". The order of the table therefore has to agree with the numbers the block pass stores.
  static std::string_view quote_tag(const Block& quote) {
    static constexpr std::string_view kTags[] = {"NOTE", "TIP", "IMPORTANT", "WARNING", "CAUTION"};
    return quote.level > 0 ? kTags[quote.level - 1] : std::string_view();
  }
  void emit_block_start(int i);
  void emit_block_end(int i);
  void emit_leaf(int i);
  void emit_code(int i);
  void emit_table(int i);
  bool paragraph_hidden(int i);
  void emit_task_marker(const Block& item);

  void build_buffer(const Line* lines, std::size_t count);
  void build_cell_buffer(std::size_t s, std::size_t e);
  void inline_parse_and_emit();
  void parse_inlines();
  void emit_items();

  void add_text(std::uint32_t b0, std::uint32_t b1, std::string_view text);
  void add_direct(std::uint32_t b0, std::uint32_t b1) { add_text(b0, b1, buf_.substr(b0, b1 - b0)); }
  int add_item(const Item& it) {
    items_.push_back(it);
    return static_cast<int>(items_.size() - 1);
  }
  std::uint32_t handle_newline(std::uint32_t pos);
  std::uint32_t handle_backtick(std::uint32_t pos);
  std::uint32_t handle_dollar(std::uint32_t pos);
  std::uint32_t handle_delim(std::uint32_t pos, char c);
  std::uint32_t handle_dash_or_dots(std::uint32_t pos, char c);
  std::uint32_t handle_lt(std::uint32_t pos);
  std::uint32_t handle_open_bracket(std::uint32_t pos, bool image);
  std::uint32_t handle_close_bracket(std::uint32_t pos);
  void process_emphasis(int bottom);
  void remove_delim(int i);
  // A reference's destination and title.
  struct Resolved {
    std::string_view destination;
    std::string_view title;
  };
  bool lookup_reference(std::string_view label, Resolved* def);
  std::size_t scan_inline_html(std::size_t pos);

  std::uint32_t scan_text(std::uint32_t pos) const;
  void flush_text();
  void text_out(std::uint32_t b0, std::uint32_t b1, std::string_view text);
};

// ---------------------------------------------------------------- buffers

void Emitter::build_buffer(const Line* lines, std::size_t count) {
  // Prepares the inline buffer for a run of lines. If the lines sit next to each other in the
  // source with plain line feeds between them, the buffer is a slice of the source and one segment
  // maps it all. Otherwise the contents are joined in scratch_, with one segment for each
  // non-empty line and one for each line ending.
  map_.segs.clear();
  if (count == 0) {
    buf_ = {};
    return;
  }
  bool contiguous = true;
  for (std::size_t i = 0; i + 1 < count && contiguous; ++i) {
    // Only a line feed may stay in the buffer as it is: a lone carriage
    // return ends the line too and is given to the inline pass as a line feed.
    contiguous = lines[i].eol_end() == lines[i].end() + 1 && src_[lines[i].end()] == '\n' &&
                 lines[i + 1].cstart == lines[i].eol_end();
  }
  std::uint32_t total = 0;
  if (contiguous) {
    const std::size_t s = lines[0].cstart;
    // The last line's ending is left out and its trailing blanks are cut, so spaces at the end of
    // a paragraph do not give a hard break.
    std::size_t e = lines[count - 1].end();
    while (e > s && is_space_or_tab(src_[e - 1])) --e;
    buf_ = src_.substr(s, e - s);
    total = static_cast<std::uint32_t>(buf_.size());
    if (total > 0) map_.segs.push_back({0, total, s, total});
    map_.empty_pos = s;
    return;
  }
  scratch_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const Line& l = lines[i];
    std::size_t e = l.end();
    if (i + 1 == count) {
      while (e > l.cstart && is_space_or_tab(src_[e - 1])) --e;
    }
    // An empty line adds no segment, since a segment of length zero would share its buffer offset
    // with the next one and make the lookup ambiguous.
    if (e > l.cstart) {
      map_.segs.push_back({static_cast<std::uint32_t>(scratch_.size()), static_cast<std::uint32_t>(e - l.cstart),
                           l.cstart, e - l.cstart});
      scratch_.append(src_.substr(l.cstart, e - l.cstart));
    }
    if (i + 1 < count) {
      // The line ending is one byte in the buffer but one or two in the source. The unequal
      // lengths make a break event cover a whole CR LF.
      map_.segs.push_back({static_cast<std::uint32_t>(scratch_.size()), 1, l.end(), l.eol_end() - l.end()});
      scratch_ += '\n';
    }
  }
  map_.empty_pos = lines[0].cstart;
  // Streaming: the joined text lives until the next leaf; otherwise it must
  // outlive the parse.
  buf_ = streaming_ ? std::string_view(scratch_) : st_.copy(scratch_);
}

void Emitter::build_cell_buffer(std::size_t s, std::size_t e) {
  // Prepares a table cell. Each "\|" loses its backslash here, before inline parsing, which is how
  // an escaped pipe comes out as a pipe even inside a code span.
  map_.segs.clear();
  map_.empty_pos = s;
  const std::string_view cell = src_.substr(s, e - s);
  if (cell.find("\\|") == std::string_view::npos) {
    buf_ = cell;
    if (!cell.empty()) map_.segs.push_back({0, static_cast<std::uint32_t>(cell.size()), s, cell.size()});
    return;
  }
  scratch_.clear();
  std::size_t run = 0;
  for (std::size_t i = 0; i < cell.size(); ++i) {
    // The text before the backslash is copied, and the next run starts at the pipe itself. For
    // "a\|b" at source s the segments are {0,1,s,1} and {1,2,s+2,2}: the buffer is "a|b", and its
    // full range still maps to the four source bytes.
    if (cell[i] == '\\' && i + 1 < cell.size() && cell[i + 1] == '|') {
      if (i > run) {
        map_.segs.push_back({static_cast<std::uint32_t>(scratch_.size()), static_cast<std::uint32_t>(i - run),
                             s + run, i - run});
        scratch_.append(cell.substr(run, i - run));
      }
      run = i + 1;
      ++i;
    }
  }
  if (cell.size() > run) {
    map_.segs.push_back({static_cast<std::uint32_t>(scratch_.size()), static_cast<std::uint32_t>(cell.size() - run),
                         s + run, cell.size() - run});
    scratch_.append(cell.substr(run));
  }
  // Streaming: the joined text lives until the next leaf; otherwise it must
  // outlive the parse.
  buf_ = streaming_ ? std::string_view(scratch_) : st_.copy(scratch_);
}

// ---------------------------------------------------------------- inline parse

void Emitter::add_text(std::uint32_t b0, std::uint32_t b1, std::string_view text) {
  // Adds a text item, or widens the last one when both are untouched slices of buf_ that touch.
  // The pointer comparison keeps decoded text apart: the item for "\*" covers two bytes but shows
  // one, so widening it would bring the backslash back.
  if (b0 == b1 && text.empty()) return;
  if (!items_.empty()) {
    Item& last = items_.back();
    if (last.kind == IK::kText && last.b1 == b0 && last.text.data() == buf_.data() + last.b0 &&
        last.text.size() == last.b1 - last.b0 && text.data() == buf_.data() + b0 && text.size() == b1 - b0) {
      last.b1 = b1;
      last.text = buf_.substr(last.b0, b1 - last.b0);
      return;
    }
  }
  Item it;
  it.kind = IK::kText;
  it.b0 = b0;
  it.b1 = b1;
  it.text = text;
  items_.push_back(it);
}

std::uint32_t Emitter::handle_newline(std::uint32_t pos) {
  // Trailing spaces before the line ending.
  std::uint32_t k = pos;
  while (k > 0 && buf_[k - 1] == ' ') --k;
  // Only spaces count here, not tabs. For "a", two spaces, line feed, "b", pos is 3 and k is 1, so
  // the text shrinks from [0,3) to [0,1) and the hard break covers [1,4).
  const std::uint32_t spaces = pos - k;
  if (spaces > 0 && !items_.empty()) {
    Item& last = items_.back();
    // The spaces were already added as text and have to be taken back. The check ensures that the
    // last item really is plain text ending at the break; an item left empty is dropped, which is
    // harmless because nothing refers to text items by index.
    if (last.kind == IK::kText && last.b1 == pos && last.text.data() == buf_.data() + last.b0) {
      const std::uint32_t cut = std::min(spaces, last.b1 - last.b0);
      last.b1 -= cut;
      last.text = buf_.substr(last.b0, last.b1 - last.b0);
      if (last.b0 == last.b1) items_.pop_back();
    }
  }
  Item it;
  if (spaces >= 2) {
    it.kind = IK::kHard;
    it.b0 = k;
  } else {
    // A single trailing space is removed from the text but is not part of the soft break, whose
    // range is the line ending alone.
    it.kind = IK::kSoft;
    it.b0 = pos;
  }
  it.b1 = pos + 1;
  items_.push_back(it);
  // Leading spaces of the next line are not content.
  std::uint32_t next = pos + 1;
  while (next < buf_.size() && is_space_or_tab(buf_[next])) ++next;
  return next;
}

std::uint32_t Emitter::handle_backtick(std::uint32_t pos) {
  const std::uint32_t n = static_cast<std::uint32_t>(buf_.size());
  std::uint32_t e = pos;
  while (e < n && buf_[e] == '`') ++e;
  const std::uint32_t len = e - pos;
  std::uint32_t closer = 0;
  bool found = false;
  // After one scan to the end, the last run of every length is known.
  const bool known_absent =
      backticks_scanned_ && (len >= backtick_last_.size() || backtick_last_[len] < static_cast<std::int64_t>(e));
  if (!known_absent) {
    std::uint32_t i = e;
    while (i < n) {
      if (buf_[i] != '`') {
        const void* p = std::memchr(buf_.data() + i, '`', n - i);
        if (!p) {
          i = n;
          break;
        }
        i = static_cast<std::uint32_t>(static_cast<const char*>(p) - buf_.data());
      }
      // Runs are measured whole, so a longer run does not close a shorter one through a part of
      // itself.
      std::uint32_t j = i;
      while (j < n && buf_[j] == '`') ++j;
      const std::uint32_t run = j - i;
      if (run >= backtick_last_.size()) backtick_last_.resize(run + 1, -1);
      backtick_last_[run] = i;
      if (run == len) {
        closer = i;
        found = true;
        break;
      }
      i = j;
    }
    if (!found) backticks_scanned_ = true;
  }
  // Without a closer the entire opening run is text. Stepping past all of it matters: restarting
  // one backtick later would treat the rest as a shorter run.
  if (!found) {
    add_direct(pos, e);
    return e;
  }
  std::string_view content = buf_.substr(e, closer - e);
  // Line endings count as spaces inside a code span. The slice can't be edited in place, so the
  // changed content is copied to storage.
  if (content.find('\n') != std::string_view::npos) {
    std::string tmp(content);
    std::replace(tmp.begin(), tmp.end(), '\n', ' ');
    content = st_.copy(tmp);
  }
  // One space is removed from each side if both are there and the content is not all spaces. This
  // lets a span begin or end with a backtick: "`` `a` ``" yields "`a`".
  if (content.size() >= 2 && content.front() == ' ' && content.back() == ' ' &&
      content.find_first_not_of(' ') != std::string_view::npos) {
    content = content.substr(1, content.size() - 2);
  }
  Item it;
  it.kind = IK::kCode;
  it.b0 = pos;
  it.b1 = closer + len;
  it.text = content;
  items_.push_back(it);
  return closer + len;
}

std::uint32_t Emitter::handle_dash_or_dots(std::uint32_t pos, char c) {
  const std::uint32_t n = static_cast<std::uint32_t>(buf_.size());
  if (c == '.') {
    // Exactly three dots are taken at a time, so a fourth one is looked at afresh and stays a dot.
    if (pos + 2 < n && buf_[pos + 1] == '.' && buf_[pos + 2] == '.') {
      add_text(pos, pos + 3, "\xE2\x80\xA6");
      return pos + 3;
    }
    add_direct(pos, pos + 1);
    return pos + 1;
  }
  std::uint32_t e = pos;
  while (e < n && buf_[e] == '-') ++e;
  const std::uint32_t count = e - pos;
  if (count == 1) {
    add_direct(pos, e);
    return e;
  }
  // Splits the run so that every hyphen is used: a multiple of three gives em dashes, any other
  // even count gives en dashes, and the rest mixes them. Five gives one em and one en (3 + 2);
  // seven gives one em and two en (3 + 4).
  std::uint32_t em = 0, en = 0;
  if (count % 3 == 0) {
    em = count / 3;
  } else if (count % 2 == 0) {
    en = count / 2;
  } else if (count % 3 == 2) {
    en = 1;
    em = (count - 2) / 3;
  } else {
    // Seven is the smallest count that gets here, since one returned early and four is even, so
    // count - 4 does not go below zero.
    en = 2;
    em = (count - 4) / 3;
  }
  std::string dashes;
  for (std::uint32_t k = 0; k < em; ++k) dashes += "\xE2\x80\x94";
  for (std::uint32_t k = 0; k < en; ++k) dashes += "\xE2\x80\x93";
  add_text(pos, e, st_.copy(dashes));
  return e;
}

std::uint32_t Emitter::handle_dollar(std::uint32_t pos) {
  const std::uint32_t n = static_cast<std::uint32_t>(buf_.size());
  std::uint32_t e = pos;
  while (e < n && buf_[e] == '$') ++e;
  const std::uint32_t len = e - pos;
  // The length test has to come first, because math_fail_ has entries for lengths 0 to 2 only. A
  // single "$" before white space does not open, and a run at the end of the buffer has nothing to
  // enclose.
  if (len > 2 || math_fail_[len] || e >= n || (len == 1 && is_ws_nl(buf_[e]))) {
    add_direct(pos, e);
    return e;
  }
  std::uint32_t i = e;
  bool found = false;
  std::uint32_t closer = 0;
  while (i < n) {
    const void* p = std::memchr(buf_.data() + i, '$', n - i);
    if (!p) break;
    i = static_cast<std::uint32_t>(static_cast<const char*>(p) - buf_.data());
    std::uint32_t j = i;
    while (j < n && buf_[j] == '$') ++j;
    // The closer must have the same length as the opener, must not follow a backslash, and for a
    // single "$" must not follow white space. In "$5 and $6" the second "$" follows a space, so no
    // math is formed.
    if (j - i == len && i > e && buf_[i - 1] != '\\' && !(len == 1 && is_ws_nl(buf_[i - 1]))) {
      closer = i;
      found = true;
      break;
    }
    i = j;
  }
  if (!found) {
    // No closer of this length exists from here to the end, so later openers of the same length
    // need no search of their own.
    math_fail_[len] = true;
    add_direct(pos, e);
    return e;
  }
  Item it;
  it.kind = len == 2 ? IK::kDisplayMath : IK::kMath;
  it.b0 = pos;
  it.b1 = closer + len;
  it.text = buf_.substr(e, closer - e);
  items_.push_back(it);
  return closer + len;
}

std::uint32_t Emitter::handle_delim(std::uint32_t pos, char c) {
  // Classifies a run of delimiter characters by its neighbours and, if it can open or close
  // something, appends it to the live list. What it pairs with is decided later in
  // process_emphasis.
  const std::uint32_t n = static_cast<std::uint32_t>(buf_.size());
  std::uint32_t e = pos;
  const bool quote = c == '\'' || c == '"';
  if (quote) {
    // Each quote is a delimiter of its own; two adjacent quotes are not a longer run.
    e = pos + 1;
  } else {
    while (e < n && buf_[e] == c) ++e;
  }
  const std::uint32_t len = e - pos;
  // Two tildes are strikethrough and one is subscript, each only when switched on. Other lengths
  // are text, so every "~" item in the list has length 1 or 2.
  if (c == '~' && !((len == 2 && (opt_ & kStrikethrough)) || (len == 1 && (opt_ & kSubscript)))) {
    add_direct(pos, e);
    return e;
  }
  if (c == '^' && len != 1) {
    add_direct(pos, e);
    return e;
  }
  const std::uint32_t before = detail::decode_utf8_before(buf_, pos);
  // The end of the buffer counts as white space, so a run there can close but not open.
  const std::uint32_t after = e < n ? detail::decode_utf8(buf_, e, nullptr) : '\n';
  const bool ws_before = detail::is_unicode_whitespace(before);
  const bool ws_after = detail::is_unicode_whitespace(after);
  const bool p_before = detail::is_unicode_punctuation(before);
  const bool p_after = detail::is_unicode_punctuation(after);
  // "Left" means the run leans on the text after it, "right" on the text before it. Punctuation
  // next to the run is accepted only if the other side is white space or punctuation too.
  const bool left = !ws_after && (!p_after || ws_before || p_before);
  const bool right = !ws_before && (!p_before || ws_after || p_after);
  Item it;
  it.kind = IK::kDelim;
  it.dc = c;
  it.b0 = pos;
  it.b1 = e;
  it.orig = it.count = len;
  if (quote) {
    // A quote that could go either way only closes, which turns the one in "don't" into an
    // apostrophe. A quote right after "]" or ")" does not open either.
    const char prev = pos > 0 ? buf_[pos - 1] : '\n';
    it.can_open = left && !right && prev != ']' && prev != ')';
    it.can_close = right;
  } else if (c == '_') {
    // An underscore inside a word neither opens nor closes: in "snake_case" it leans both ways and
    // has no punctuation beside it, so it stays text. An asterisk in the same place could do both.
    it.can_open = left && (!right || p_before);
    it.can_close = right && (!left || p_after);
  } else {
    it.can_open = left;
    it.can_close = right;
  }
  if (quote) {
    // A quote that finds no partner: an apostrophe, or an opening double quote.
    it.text = c == '\'' ? "\xE2\x80\x99" : "\xE2\x80\x9C";
    if (!it.can_open && !it.can_close) {
      add_text(pos, e, it.text);
      return e;
    }
  } else if (!it.can_open && !it.can_close) {
    add_direct(pos, e);
    return e;
  } else {
    it.text = buf_.substr(pos, len);
  }
  // Links the item to the end of the list. The neighbour is reached by index after add_item, since
  // the push may have moved the items.
  it.prev = delim_tail_;
  const int idx = add_item(it);
  if (delim_tail_ >= 0) items_[static_cast<std::size_t>(delim_tail_)].next = idx;
  delim_tail_ = idx;
  return e;
}

// Takes a delimiter out of the live list only. The item stays in items_, and whatever characters
// it has left are still printed. Its own links are reset, so a caller that walks the list has to
// read `next` before calling this.
void Emitter::remove_delim(int i) {
  Item& it = items_[static_cast<std::size_t>(i)];
  if (it.prev >= 0) items_[static_cast<std::size_t>(it.prev)].next = it.next;
  if (it.next >= 0) {
    items_[static_cast<std::size_t>(it.next)].prev = it.prev;
  } else if (delim_tail_ == i) {
    delim_tail_ = it.prev;
  }
  it.prev = it.next = -1;
}

// Pairs the live delimiters that come after item `bottom` and then drops them from the list. It
// walks forward to each possible closer and searches back for the nearest opener that fits. It
// runs for the content of a link when the link closes, and with -1 for what remains at the end.
void Emitter::process_emphasis(int bottom) {
  // First delimiter above the bottom.
  int cur = delim_tail_;
  if (cur < 0 || cur <= bottom) return;
  while (items_[static_cast<std::size_t>(cur)].prev > bottom) cur = items_[static_cast<std::size_t>(cur)].prev;
  // Lower bounds for the backward search, by character, original length modulo 3 and whether the
  // closer can also open. These are what the match rules depend on, so once a search fails, a
  // later closer of the same class need not look below that point. This keeps runs of unmatched
  // closers from costing quadratic time.
  int openers_bottom[6][3][2];
  for (auto& a : openers_bottom) {
    for (auto& c : a) c[0] = c[1] = bottom;
  }
  auto char_index = [](char c) {
    switch (c) {
      case '*': return 0;
      case '_': return 1;
      case '~': return 2;
      case '^': return 3;
      case '\'': return 4;
      default: return 5;
    }
  };
  while (cur >= 0) {
    Item& closer = items_[static_cast<std::size_t>(cur)];
    if (!closer.can_close) {
      cur = closer.next;
      continue;
    }
    const int ci = char_index(closer.dc);
    const int mod = static_cast<int>(closer.orig % 3);
    const int co = closer.can_open ? 1 : 0;
    const int limit = std::max(bottom, openers_bottom[ci][mod][co]);
    int op = closer.prev;
    bool found = false;
    while (op > limit) {
      Item& o = items_[static_cast<std::size_t>(op)];
      if (o.can_open && o.dc == closer.dc) {
        if (closer.dc == '\'' || closer.dc == '"') {
          found = true;
          break;
        }
        if (closer.dc == '~' || closer.dc == '^') {
          // Tildes and carets pair only with an equal number, so "~~a~" does not match. They do
          // not shed characters one or two at a time as asterisks do.
          if (o.count == closer.count) {
            found = true;
            break;
          }
        } else {
          // If either run could both open and close, lengths that add up to a multiple of three do
          // not pair unless both are multiples of three. In "*foo**bar*" the middle run could
          // close, but 1 + 2 is 3, so the outer asterisks pair and the inner two stay text.
          const bool odd = (closer.can_open || o.can_close) && (o.orig + closer.orig) % 3 == 0 &&
                           !(o.orig % 3 == 0 && closer.orig % 3 == 0);
          if (!odd) {
            found = true;
            break;
          }
        }
      }
      op = o.prev;
    }
    // Pairing quotes changes only their text. Delimiters between the two stay in the list, so
    // emphasis may still cross a quoted phrase.
    if (closer.dc == '\'' || closer.dc == '"') {
      // Quotes turn curly; they open no events.
      const bool single = closer.dc == '\'';
      closer.text = single ? "\xE2\x80\x99" : "\xE2\x80\x9D";
      const int nx = closer.next;
      if (found) {
        items_[static_cast<std::size_t>(op)].text = single ? "\xE2\x80\x98" : "\xE2\x80\x9C";
        remove_delim(op);
        remove_delim(cur);
      } else {
        openers_bottom[ci][mod][co] = closer.prev;
        if (!closer.can_open) remove_delim(cur);
      }
      cur = nx;
      continue;
    }
    if (found) {
      Item& o = items_[static_cast<std::size_t>(op)];
      std::uint32_t use = o.count >= 2 && closer.count >= 2 ? 2 : 1;
      Tag tag = use == 2 ? Tag::kStrong : Tag::kEmphasis;
      if (closer.dc == '~') {
        use = closer.count;
        tag = use == 2 ? Tag::kStrikethrough : Tag::kSubscript;
      } else if (closer.dc == '^') {
        use = 1;
        tag = Tag::kSuperscript;
      }
      // An opener gives up characters from its right end and a closer from its left, so the
      // innermost element forms first. For "***a***" the first round uses two on each side and
      // gives strong [1,6); the second uses one and gives emphasis [0,7), which encloses it.
      const std::uint32_t s = o.b0 + o.front + o.count - use;
      const std::uint32_t e = closer.b0 + closer.front + use;
      o.count -= use;
      closer.count -= use;
      closer.front += use;
      Attach a;
      a.tag = tag;
      a.s = s;
      a.e = e;
      // New elements go to the front of the opener's chain, so the outermost, found last, starts
      // first. Closings are appended at the tail instead, so the innermost ends first. Together
      // the two orders make the events nest.
      a.next = o.open_head;
      attach_.push_back(a);
      o.open_head = static_cast<int>(attach_.size() - 1);
      Attach c = a;
      c.next = -1;
      attach_.push_back(c);
      const int ci2 = static_cast<int>(attach_.size() - 1);
      if (closer.close_tail >= 0) {
        attach_[static_cast<std::size_t>(closer.close_tail)].next = ci2;
      } else {
        closer.close_head = ci2;
      }
      closer.close_tail = ci2;
      // Delimiters between opener and closer are gone.
      int mid = o.next;
      while (mid >= 0 && mid != cur) {
        const int nx = items_[static_cast<std::size_t>(mid)].next;
        remove_delim(mid);
        mid = nx;
      }
      if (items_[static_cast<std::size_t>(op)].count == 0) remove_delim(op);
      // A closer with characters left remains current and searches again, as the second round of
      // "***a***" needs. Only a used-up closer moves the walk on.
      if (items_[static_cast<std::size_t>(cur)].count == 0) {
        const int nx = items_[static_cast<std::size_t>(cur)].next;
        remove_delim(cur);
        cur = nx;
      }
    } else {
      // Remembers that nothing up to the previous delimiter fits this class of closer. If this one
      // can also open it stays in the list as a candidate for later closers; otherwise it is
      // unlinked.
      openers_bottom[ci][mod][co] = closer.prev;
      const int nx = closer.next;
      if (!closer.can_open) remove_delim(cur);
      cur = nx;
    }
  }
  // Remove everything above the bottom.
  while (delim_tail_ > bottom) remove_delim(delim_tail_);
}

bool Emitter::lookup_reference(std::string_view label, Resolved* def) {
  // Avoids normalising the label when there is nothing to look it up in.
  if (t_.definitions.empty() && !known_) return false;
  const std::string key = normalize_label(label);
  if (known_) {
    if (const ReferenceDefinition* d = known_->find(key)) {
      *def = Resolved{d->destination, d->title};
      return true;
    }
  }
  // Reached when the outside definitions are absent or do not hold the label, so they take
  // precedence over the text's own.
  auto it = t_.definition_index.find(key);
  if (it == t_.definition_index.end()) return false;
  const detail::Definition& d = t_.definitions[it->second];
  *def = Resolved{d.destination, d.title};
  return true;
}

std::uint32_t Emitter::handle_open_bracket(std::uint32_t pos, bool image) {
  const std::uint32_t n = static_cast<std::uint32_t>(buf_.size());
  const std::uint32_t at = image ? pos + 1 : pos;
  // Footnote references are tried first, for "[" and "![" alike, and only if the text has footnote
  // definitions. The labels were collected before emission began, so a reference may stand before
  // its definition.
  if ((opt_ & kFootnotes) && at + 1 < n && buf_[at + 1] == '^' && !t_.footnotes.empty()) {
    std::uint32_t i = at + 2;
    while (i < n && buf_[i] != ']' && buf_[i] != '[' && !is_ws_nl(buf_[i]) && i - at < 1000) ++i;
    // The label must not be empty and must end at "]" with no white space or bracket inside. If it
    // is unknown, the bracket goes on to be handled like any other.
    if (i < n && buf_[i] == ']' && i > at + 2) {
      const std::string_view label = buf_.substr(at + 2, i - at - 2);
      if (t_.footnotes.contains(normalize_label(label))) {
        if (image) add_direct(pos, at);  // "!" before a footnote reference is text
        Item it;
        it.kind = IK::kFootnote;
        it.b0 = at;
        it.b1 = i + 1;
        it.text = label;
        items_.push_back(it);
        return i + 1;
      }
    }
  }
  if (!image && (opt_ & kWikiLinks) && at + 1 < n && buf_[at + 1] == '[') {
    std::uint32_t i = at + 2;
    while (i < n && buf_[i] != ']' && buf_[i] != '[' && buf_[i] != '\n') ++i;
    // Both closing brackets must follow at once and the target must not be empty. For "[[a|b]]" at
    // 0, i is 5, the target is "a", and the shown text is [4,5), just "b". Without a bar the
    // target is also the shown text.
    if (i + 1 < n && buf_[i] == ']' && buf_[i + 1] == ']' && i > at + 2) {
      const std::string_view inner = buf_.substr(at + 2, i - at - 2);
      const std::size_t bar = inner.find('|');
      Item it;
      it.kind = IK::kWiki;
      it.b0 = pos;
      it.b1 = i + 2;
      it.text = bar == std::string_view::npos ? inner : inner.substr(0, bar);
      it.tb0 = bar == std::string_view::npos ? at + 2 : at + 2 + static_cast<std::uint32_t>(bar) + 1;
      it.tb1 = i;
      items_.push_back(it);
      return i + 2;
    }
  }
  // An ordinary bracket is recorded with its surroundings: the current last delimiter and its
  // depth in the stack. Its text is filled in now in case no closer turns it into a link.
  Item it;
  it.kind = IK::kBracket;
  it.image = image;
  it.b0 = pos;
  it.b1 = at + 1;
  it.delim_bottom = delim_tail_;
  it.stack_index = static_cast<std::uint32_t>(brackets_.size());
  it.text = buf_.substr(pos, it.b1 - pos);
  const int idx = add_item(it);
  brackets_.push_back(idx);
  return at + 1;
}

// Decides what a "]" closes. It tries the inline form "(...)", then a following label, then the
// bracket text itself as a label. Whether it succeeds or fails, the innermost opener is popped, so
// each opener is tried once.
std::uint32_t Emitter::handle_close_bracket(std::uint32_t pos) {
  const std::uint32_t n = static_cast<std::uint32_t>(buf_.size());
  if (brackets_.empty()) {
    add_direct(pos, pos + 1);
    return pos + 1;
  }
  const int oi = brackets_.back();
  Item& opener = items_[static_cast<std::size_t>(oi)];
  // Links do not contain links, but an image may stand anywhere and may hold links. In "[a [b](c)
  // d](e)" the inner link sets inactive_below_ to 1, and the outer bracket at index 0 is then
  // text.
  const bool active = opener.image || opener.stack_index >= inactive_below_;
  if (!active) {
    brackets_.pop_back();
    // After a pop the limit must not exceed the stack's size; otherwise a new bracket that takes
    // over a freed index would count as inactive.
    inactive_below_ = std::min<std::uint32_t>(inactive_below_, static_cast<std::uint32_t>(brackets_.size()));
    add_direct(pos, pos + 1);
    return pos + 1;
  }
  LinkRec rec;
  rec.image = opener.image;
  bool matched = false;
  std::uint32_t end = pos + 1;
  // Inline link.
  if (pos + 1 < n && buf_[pos + 1] == '(') {
    std::size_t i = pos + 2;
    while (i < n && is_ws_nl(buf_[i])) ++i;
    std::string_view raw_dest, raw_title;
    bool ok = true;
    std::size_t dest_end = i;
    // "()" is a valid inline form with an empty destination.
    if (i < n && buf_[i] == ')') {
      dest_end = i;
    } else {
      dest_end = detail::scan_destination(buf_, i, &raw_dest);
      if (dest_end == std::string_view::npos) ok = false;
    }
    std::size_t k = dest_end;
    bool has_title = false;
    if (ok) {
      while (k < n && is_ws_nl(buf_[k])) ++k;
      // A title needs white space between it and the destination, hence k > dest_end. Without that
      // gap the quote is not read as a title, and the test for ")" then fails.
      if (k < n && k > dest_end && (buf_[k] == '"' || buf_[k] == '\'' || buf_[k] == '(')) {
        const char q = buf_[k];
        std::size_t& memo = q == '"' ? fail_dq_ : fail_sq_;
        std::size_t t_end = std::string_view::npos;
        if (q == '(' || k < memo) t_end = detail::scan_title(buf_, k, &raw_title);
        if (t_end == std::string_view::npos) {
          // The failure is remembered only if no such quote character occurs again in the buffer.
          // A title that failed for another reason says nothing about later positions.
          if (q != '(' && k < memo && buf_.find(q, k + 1) == std::string_view::npos) memo = k;
          ok = false;
        } else {
          has_title = true;
          k = t_end;
          while (k < n && is_ws_nl(buf_[k])) ++k;
        }
      }
      if (ok && k < n && buf_[k] == ')') {
        matched = true;
        end = static_cast<std::uint32_t>(k + 1);
        rec.type = LinkType::kInline;
        // Strings are decoded only once the whole form has matched, so failed attempts leave
        // nothing in the storage.
        rec.destination = detail::unescape(raw_dest, st_);
        rec.title = has_title ? detail::unescape(raw_title, st_) : std::string_view();
      }
    }
  }
  // Also reached when "(" follows but the inline form fails: "[foo](not a link)" can still be a
  // shortcut reference to "foo", with the parentheses left as text.
  if (!matched) {
    Resolved def;
    const std::string_view text = buf_.substr(opener.b1, pos - opener.b1);
    std::size_t label_end = 0;
    if (pos + 1 < n && buf_[pos + 1] == '[') label_end = detail::scan_link_label(buf_, pos + 1);
    if (label_end > 0) {
      // label_end lies just past the label's "]". In "[a][bc]" pos is 2 and label_end is 7, so the
      // label is the 7 - 2 - 3 = 2 bytes from offset 4. A well-formed label without a definition
      // ends the attempt; the bracket text is not then tried as a shortcut.
      const std::string_view label = buf_.substr(pos + 2, label_end - pos - 3);
      if (lookup_reference(label, &def)) {
        matched = true;
        rec.type = LinkType::kReference;
        rec.label = label;
        end = static_cast<std::uint32_t>(label_end);
      }
    } else if (pos + 2 < n && buf_[pos + 1] == '[' && buf_[pos + 2] == ']') {
      // The bracket text serves as a label only if a label scan from the opening "[" ends exactly
      // at this "]". The length test comes first, which spares long bracket texts the scan. For an
      // image, b1 - 1 is still the position of "[".
      if (text.size() <= 999 && detail::scan_link_label(buf_, opener.b1 - 1) == pos + 1 &&
          lookup_reference(text, &def)) {
        matched = true;
        rec.type = LinkType::kCollapsed;
        rec.label = text;
        end = pos + 3;
      }
    } else if (text.size() <= 999 && detail::scan_link_label(buf_, opener.b1 - 1) == pos + 1 &&
               lookup_reference(text, &def)) {
      matched = true;
      rec.type = LinkType::kShortcut;
      rec.label = text;
      end = pos + 1;
    }
    if (matched) {
      rec.destination = def.destination;
      rec.title = def.title;
    }
  }
  if (!matched) {
    brackets_.pop_back();
    inactive_below_ = std::min<std::uint32_t>(inactive_below_, static_cast<std::uint32_t>(brackets_.size()));
    add_direct(pos, pos + 1);
    return pos + 1;
  }
  rec.b0 = opener.b0;
  rec.b1 = end;
  links_.push_back(rec);
  const int link_index = static_cast<int>(links_.size() - 1);
  // The opener is reached by index from here on, because the push below may move items_ and leave
  // the `opener` reference dangling.
  items_[static_cast<std::size_t>(oi)].link = link_index;
  Item close;
  close.kind = IK::kLinkEnd;
  close.b0 = pos;
  close.b1 = end;
  close.link = link_index;
  items_.push_back(close);
  // Emphasis inside the link is settled now, before text after the link is seen. Delimiters left
  // over are dropped from the list, so none can pair across the link's edge.
  process_emphasis(items_[static_cast<std::size_t>(oi)].delim_bottom);
  brackets_.pop_back();
  // Every link opener still on the stack encloses this link and is switched off at once by raising
  // the limit to the stack's size. An image leaves the outer openers usable.
  if (!rec.image) inactive_below_ = static_cast<std::uint32_t>(brackets_.size());
  inactive_below_ = std::min<std::uint32_t>(inactive_below_, static_cast<std::uint32_t>(brackets_.size()));
  return end;
}

std::size_t Emitter::scan_inline_html(std::size_t pos) {
  const std::string_view t = buf_;
  const std::size_t n = t.size();
  // Returns the offset just past the construct, or 0 for none; 0 can't be a real end because the
  // construct begins with "<". The kinds are told apart by the character after "<", and each
  // terminator search that fails leaves a memo.
  if (pos + 1 >= n) return 0;
  const char c = t[pos + 1];
  if (c == '!') {
    if (t.substr(pos).starts_with("<!--")) {
      // "<!-->" and "<!--->" are complete comments by themselves. They must be tested before the
      // search for "-->", which starts after the four opening bytes and would miss them.
      if (t.substr(pos).starts_with("<!-->")) return pos + 5;
      if (t.substr(pos).starts_with("<!--->")) return pos + 6;
      if (pos >= fail_comment_) return 0;
      const std::size_t e = t.find("-->", pos + 4);
      if (e == std::string_view::npos) {
        fail_comment_ = pos;
        return 0;
      }
      return e + 3;
    }
    if (t.substr(pos).starts_with("<![CDATA[")) {
      if (pos >= fail_cdata_) return 0;
      const std::size_t e = t.find("]]>", pos + 9);
      if (e == std::string_view::npos) {
        fail_cdata_ = pos;
        return 0;
      }
      return e + 3;
    }
    if (pos + 2 < n && is_alpha(t[pos + 2])) {
      if (pos >= fail_decl_) return 0;
      const std::size_t e = t.find('>', pos + 2);
      if (e == std::string_view::npos) {
        fail_decl_ = pos;
        return 0;
      }
      return e + 1;
    }
    return 0;
  }
  if (c == '?') {
    if (pos >= fail_pi_) return 0;
    const std::size_t e = t.find("?>", pos + 2);
    if (e == std::string_view::npos) {
      fail_pi_ = pos;
      return 0;
    }
    return e + 2;
  }
  return detail::scan_html_tag(t, pos);
}

std::uint32_t Emitter::handle_lt(std::uint32_t pos) {
  const std::uint32_t n = static_cast<std::uint32_t>(buf_.size());
  // URI autolink.
  std::uint32_t i = pos + 1;
  // The order of attempts is URI autolink, e-mail autolink, raw HTML, then a literal "<". An
  // autolink has to win before the tag scan sees the text.
  if (i < n && is_alpha(buf_[i])) {
    std::uint32_t j = i + 1;
    while (j < n && j - i < 33 && (is_alnum(buf_[j]) || buf_[j] == '+' || buf_[j] == '.' || buf_[j] == '-')) ++j;
    // A scheme has 2 to 32 characters, so "<a:b>" is not an autolink. The scan above stops at 33,
    // one past the limit, which is enough to tell that a scheme is too long.
    if (j < n && buf_[j] == ':' && j - i >= 2 && j - i <= 32) {
      std::uint32_t k = j + 1;
      while (k < n) {
        // Read as unsigned so that bytes of UTF-8 sequences, 0x80 and above, are not taken for
        // control characters by the comparison with 0x20.
        const auto ch = static_cast<unsigned char>(buf_[k]);
        if (ch == '>' || ch == '<' || ch <= 0x20 || ch == 0x7F) break;
        ++k;
      }
      if (k < n && buf_[k] == '>') {
        Item it;
        it.kind = IK::kAutolink;
        it.b0 = pos;
        it.b1 = k + 1;
        it.text = buf_.substr(i, k - i);
        items_.push_back(it);
        return k + 1;
      }
    }
  }
  // E-mail autolink.
  {
    std::uint32_t k = pos + 1;
    // strchr also finds the terminating zero of its string, so the loop below rejects a zero byte
    // before it calls this.
    auto local = [](char ch) {
      return is_alnum(ch) || std::strchr(".!#$%&'*+/=?^_`{|}~-", ch) != nullptr;
    };
    while (k < n && buf_[k] != '\0' && local(buf_[k])) ++k;
    if (k > pos + 1 && k < n && buf_[k] == '@') {
      std::uint32_t d = k + 1;
      bool ok = false;
      while (true) {
        const std::uint32_t label_start = d;
        while (d < n && (is_alnum(buf_[d]) || buf_[d] == '-') && d - label_start < 63) ++d;
        // Each part of the domain has 1 to 63 characters and neither starts nor ends with a
        // hyphen. A part cut off at 63 is followed by a character that is neither "." nor ">", so
        // the address is rejected.
        if (d == label_start || buf_[label_start] == '-' || buf_[d - 1] == '-') break;
        if (d < n && buf_[d] == '.') {
          ++d;
          continue;
        }
        if (d < n && buf_[d] == '>') ok = true;
        break;
      }
      if (ok) {
        Item it;
        it.kind = IK::kEmail;
        it.b0 = pos;
        it.b1 = d + 1;
        it.text = buf_.substr(pos + 1, d - pos - 1);
        items_.push_back(it);
        return d + 1;
      }
    }
  }
  const std::size_t e = scan_inline_html(pos);
  if (e > 0) {
    Item it;
    it.kind = IK::kHtml;
    it.b0 = pos;
    it.b1 = static_cast<std::uint32_t>(e);
    it.text = buf_.substr(pos, e - pos);
    items_.push_back(it);
    return static_cast<std::uint32_t>(e);
  }
  add_direct(pos, pos + 1);
  return pos + 1;
}

// The first byte at or after `pos` that may start inline syntax.
std::uint32_t Emitter::scan_text(std::uint32_t pos) const {
  const std::uint32_t n = static_cast<std::uint32_t>(buf_.size());
#if defined(__SSE2__)
  const char* d = buf_.data();
  // The vector loop checks 16 bytes at a time against the same characters as special_. With smart
  // punctuation on, four more would be needed, so that case goes byte by byte. The last bytes,
  // fewer than 16, also go through the loop below, so no load reads past the buffer.
  if (pos + 16 <= n && !(opt_ & kSmartPunctuation)) {
    const __m128i c_nl = _mm_set1_epi8('\n');
    const __m128i c_bang = _mm_set1_epi8('!');
    const __m128i c_amp = _mm_set1_epi8('&');
    const __m128i c_star = _mm_set1_epi8('*');
    const __m128i c_lt = _mm_set1_epi8('<');
    const __m128i c_lb = _mm_set1_epi8('[');
    const __m128i c_bs = _mm_set1_epi8('\\');
    const __m128i c_rb = _mm_set1_epi8(']');
    const __m128i c_us = _mm_set1_epi8('_');
    const __m128i c_bt = _mm_set1_epi8('`');
    // A switched-off character is replaced by a line feed, which is compared anyway; the extra
    // comparison then changes nothing and the loop needs no branches.
    const __m128i c_tilde = _mm_set1_epi8((opt_ & (kStrikethrough | kSubscript)) ? '~' : '\n');
    const __m128i c_caret = _mm_set1_epi8((opt_ & kSuperscript) ? '^' : '\n');
    const __m128i c_dollar = _mm_set1_epi8((opt_ & kMath) ? '$' : '\n');
    while (pos + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + pos));
      __m128i m = _mm_or_si128(_mm_cmpeq_epi8(v, c_nl), _mm_cmpeq_epi8(v, c_bang));
      m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi8(v, c_amp), _mm_cmpeq_epi8(v, c_star)));
      m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi8(v, c_lt), _mm_cmpeq_epi8(v, c_lb)));
      m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi8(v, c_bs), _mm_cmpeq_epi8(v, c_rb)));
      m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi8(v, c_us), _mm_cmpeq_epi8(v, c_bt)));
      m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi8(v, c_tilde), _mm_cmpeq_epi8(v, c_dollar)));
      m = _mm_or_si128(m, _mm_cmpeq_epi8(v, c_caret));
      const int mask = _mm_movemask_epi8(m);
      // Bit k of the mask stands for byte k of the block, so the lowest set bit is the first
      // special character.
      if (mask != 0) return pos + static_cast<std::uint32_t>(__builtin_ctz(static_cast<unsigned>(mask)));
      pos += 16;
    }
  }
#endif
  while (pos < n && !special_[static_cast<unsigned char>(buf_[pos])]) ++pos;
  return pos;
}

void Emitter::parse_inlines() {
  // State from the previous leaf is dropped while the vectors keep their memory. The memos must be
  // reset as well: they hold offsets into the old buffer and would suppress valid matches in the
  // new one.
  items_.clear();
  attach_.clear();
  links_.clear();
  brackets_.clear();
  inactive_below_ = 0;
  delim_tail_ = -1;
  backticks_scanned_ = false;
  backtick_last_.clear();
  math_fail_.fill(false);
  fail_comment_ = fail_pi_ = fail_decl_ = fail_cdata_ = fail_dq_ = fail_sq_ = SIZE_MAX;
  const std::uint32_t n = static_cast<std::uint32_t>(buf_.size());
  std::uint32_t pos = 0;
  std::string tmp;
  // Each step consumes at least one byte and returns where to go on, so the loop ends. Whatever
  // turns out not to be syntax is added as text.
  while (pos < n) {
    const char c = buf_[pos];
    if (!special_[static_cast<unsigned char>(c)]) {
      const std::uint32_t e = scan_text(pos + 1);
      add_direct(pos, e);
      pos = e;
      continue;
    }
    switch (c) {
      case '\n':
        pos = handle_newline(pos);
        break;
      case '\\':
        // A backslash before the line ending is a hard break whose range covers both bytes. As
        // after other breaks, the blanks that open the next line are skipped.
        if (pos + 1 < n && buf_[pos + 1] == '\n') {
          Item it;
          it.kind = IK::kHard;
          it.b0 = pos;
          it.b1 = pos + 2;
          items_.push_back(it);
          pos += 2;
          while (pos < n && is_space_or_tab(buf_[pos])) ++pos;
        } else if (pos + 1 < n && detail::is_ascii_punct(buf_[pos + 1])) {
          // The item covers the backslash and the character but shows only the character, so an
          // escaped delimiter reaches the output without being classified.
          add_text(pos, pos + 2, buf_.substr(pos + 1, 1));
          pos += 2;
        } else {
          add_direct(pos, pos + 1);
          ++pos;
        }
        break;
      case '`':
        pos = handle_backtick(pos);
        break;
      case '$':
        pos = handle_dollar(pos);
        break;
      case '*':
      case '_':
      case '~':
      case '^':
      case '\'':
      case '"':
        pos = handle_delim(pos, c);
        break;
      case '-':
      case '.':
        pos = handle_dash_or_dots(pos, c);
        break;
      case '[':
        pos = handle_open_bracket(pos, false);
        break;
      case '!':
        if (pos + 1 < n && buf_[pos + 1] == '[') {
          pos = handle_open_bracket(pos, true);
        } else {
          add_direct(pos, pos + 1);
          ++pos;
        }
        break;
      case ']':
        pos = handle_close_bracket(pos);
        break;
      case '<':
        pos = handle_lt(pos);
        break;
      case '&': {
        tmp.clear();
        const std::size_t len = detail::decode_entity(buf_, pos, tmp);
        if (len == 0) {
          add_direct(pos, pos + 1);
          ++pos;
        } else {
          // `tmp` is reused for the next reference, so the decoded text is copied to storage,
          // while the range still covers the source form.
          add_text(pos, pos + static_cast<std::uint32_t>(len), st_.copy(tmp));
          pos += static_cast<std::uint32_t>(len);
        }
        break;
      }
      default:
        add_direct(pos, pos + 1);
        ++pos;
        break;
    }
  }
  // -1 lies below every item index, so all delimiters still in the list are settled. Those inside
  // links were handled when their link closed.
  process_emphasis(-1);
}

// ---------------------------------------------------------------- emission

void Emitter::flush_text() {
  // Sends the collected text, if there is any. It has to run before any other event goes out;
  // otherwise text would arrive after something that follows it.
  if (!pending_) return;
  pending_ = false;
  text_event_.start = map_.start_of(pb0_);
  text_event_.end = map_.end_of(pb1_);
  text_event_.text = ptext_;
  send(text_event_);
}

// Joins neighbouring pieces before they are sent. In "a * b" the lone asterisk is a separate item,
// yet all three pieces are adjacent slices of buf_ and leave as one event. Decoded text breaks the
// chain and gets an event of its own.
void Emitter::text_out(std::uint32_t b0, std::uint32_t b1, std::string_view text) {
  if (text.empty()) return;
  const bool direct = text.data() == buf_.data() + b0 && text.size() == b1 - b0;
  if (pending_ && pending_direct_ && direct && pb1_ == b0) {
    pb1_ = b1;
    ptext_ = buf_.substr(pb0_, pb1_ - pb0_);
    return;
  }
  flush_text();
  pending_ = true;
  pending_direct_ = direct;
  pb0_ = b0;
  pb1_ = b1;
  ptext_ = text;
}

void Emitter::emit_items() {
  for (const Item& it : items_) {
    switch (it.kind) {
      case IK::kText:
        text_out(it.b0, it.b1, it.text);
        break;
      case IK::kDelim: {
        // A run may close and open at once. Its end events come first, then the characters nobody
        // used, then its start events, which matches the way closing takes characters from the
        // left and opening from the right.
        for (int a = it.close_head; a >= 0; a = attach_[static_cast<std::size_t>(a)].next) {
          flush_text();
          const Attach& at = attach_[static_cast<std::size_t>(a)];
          send(tag_ev(EventType::kEnd, at.tag, map_.start_of(at.s), map_.end_of(at.e)));
        }
        // Quotes are printed with the curly form chosen earlier. Their count does not matter here,
        // since pairing them uses up no characters.
        if (it.dc == '\'' || it.dc == '"') {
          text_out(it.b0, it.b1, it.text);
        } else if (it.count > 0) {
          const std::uint32_t s = it.b0 + it.front;
          text_out(s, s + it.count, buf_.substr(s, it.count));
        }
        for (int a = it.open_head; a >= 0; a = attach_[static_cast<std::size_t>(a)].next) {
          flush_text();
          const Attach& at = attach_[static_cast<std::size_t>(a)];
          send(tag_ev(EventType::kStart, at.tag, map_.start_of(at.s), map_.end_of(at.e)));
        }
        break;
      }
      case IK::kBracket:
        if (it.link < 0) {
          text_out(it.b0, it.b1, it.text);
        } else {
          flush_text();
          const LinkRec& l = links_[static_cast<std::size_t>(it.link)];
          Event e = tag_ev(EventType::kStart, l.image ? Tag::kImage : Tag::kLink, map_.start_of(l.b0),
                           map_.end_of(l.b1));
          e.link_type = l.type;
          e.destination = l.destination;
          e.title = l.title;
          e.label = l.label;
          send(e);
        }
        break;
      case IK::kLinkEnd: {
        flush_text();
        const LinkRec& l = links_[static_cast<std::size_t>(it.link)];
        Event e = tag_ev(EventType::kEnd, l.image ? Tag::kImage : Tag::kLink, map_.start_of(l.b0), map_.end_of(l.b1));
        e.link_type = l.type;
        e.destination = l.destination;
        e.title = l.title;
        e.label = l.label;
        send(e);
        break;
      }
      case IK::kCode:
      case IK::kMath:
      case IK::kDisplayMath:
      case IK::kHtml:
      case IK::kFootnote:
      case IK::kSoft:
      case IK::kHard: {
        flush_text();
        EventType type = EventType::kCode;
        switch (it.kind) {
          case IK::kMath: type = EventType::kInlineMath; break;
          case IK::kDisplayMath: type = EventType::kDisplayMath; break;
          case IK::kHtml: type = EventType::kInlineHtml; break;
          case IK::kFootnote: type = EventType::kFootnoteReference; break;
          case IK::kSoft: type = EventType::kSoftBreak; break;
          case IK::kHard: type = EventType::kHardBreak; break;
          default: break;
        }
        // One reused event: only type, range, text and label differ.
        Event& e = simple_event_;
        e.type = type;
        e.start = map_.start_of(it.b0);
        e.end = map_.end_of(it.b1);
        // The event is reused, so the string that does not apply has to be cleared, or it would
        // carry over from an earlier item.
        if (type == EventType::kFootnoteReference) {
          e.label = it.text;
          e.text = {};
        } else {
          e.text = it.text;
          e.label = {};
        }
        send(e);
        break;
      }
      case IK::kAutolink:
      case IK::kEmail:
      case IK::kWiki: {
        flush_text();
        // These forms have no separate closing item, so start, text and end are all sent here. For
        // autolinks the text range leaves out the angle brackets; for a wiki link it covers only
        // the shown part.
        Event e = tag_ev(EventType::kStart, Tag::kLink, map_.start_of(it.b0), map_.end_of(it.b1));
        e.link_type = it.kind == IK::kAutolink ? LinkType::kAutolink
                      : it.kind == IK::kEmail  ? LinkType::kEmail
                                               : LinkType::kWiki;
        e.destination = it.text;
        send(e);
        Event t;
        if (it.kind == IK::kWiki) {
          t = ev(EventType::kText, map_.start_of(it.tb0), map_.end_of(it.tb1));
          t.text = buf_.substr(it.tb0, it.tb1 - it.tb0);
        } else {
          t = ev(EventType::kText, map_.start_of(it.b0 + 1), map_.end_of(it.b1 - 1));
          t.text = it.text;
        }
        send(t);
        e.type = EventType::kEnd;
        send(e);
        break;
      }
    }
  }
  flush_text();
}

void Emitter::inline_parse_and_emit() {
  // An empty buffer gives no events. It also has no segments to map offsets with.
  if (buf_.empty()) return;
  parse_inlines();
  emit_items();
}

// True for a paragraph directly inside an item of a tight list, whose start and end events are
// left out. A paragraph in a quote inside that item has the quote as its parent and keeps its
// events.
bool Emitter::paragraph_hidden(int i) {
  const int parent = b(i).parent;
  if (parent < 0 || b(parent).kind != BlockKind::kItem) return false;
  const int list = b(parent).parent;
  return list >= 0 && b(list).tight;
}

void Emitter::emit_task_marker(const Block& item) {
  // info_begin of a task item is the offset of "[", and the marker is the three bytes from there.
  Event e = ev(EventType::kTaskMarker, item.info_begin, item.info_begin + 3);
  e.checked = item.checked;
  send(e);
}

void Emitter::emit_code(int i) {
  const Block& c = b(i);
  Event s = tag_ev(EventType::kStart, Tag::kCodeBlock, c.start, c.end);
  s.fenced = c.fenced;
  // The info string gets its escapes and entities decoded; the code lines themselves are passed on
  // undecoded.
  if (c.fenced) s.text = detail::unescape(src_.substr(c.info_begin, c.info_end - c.info_begin), st_);
  send(s);
  Event& t = text_event_;
  for (std::uint32_t k = c.line_begin; k < c.line_end; ++k) {
    const Line& l = t_.lines[k];
    t.start = l.start();
    t.end = l.eol_end();
    // A line can be a slice of the source only if it has no leftover tab columns and ends in a
    // single line feed. In other cases it is rebuilt with those columns as spaces and one line
    // feed at the end, while the range still covers the source bytes.
    if (l.vspaces == 0 && l.eol_end() == l.end() + 1 && src_[l.end()] == '\n') {
      t.text = src_.substr(l.cstart, l.eol_end() - l.cstart);
    } else {
      scratch_.assign(l.vspaces, ' ');
      scratch_.append(src_.substr(l.cstart, l.end() - l.cstart));
      scratch_ += '\n';
      t.text = streaming_ ? std::string_view(scratch_) : st_.copy(scratch_);
    }
    send(t);
  }
  s.type = EventType::kEnd;
  send(s);
}

void Emitter::emit_table(int i) {
  const Block& tb = b(i);
  Event s = tag_ev(EventType::kStart, Tag::kTable, tb.start, tb.end);
  // aux1 is the offset of the table's alignments in the shared array and aux2 the number of
  // columns. The copy keeps the result independent of the tree, which is reused by later parses.
  s.alignments = st_.copy(std::span<const Alignment>(t_.alignments.data() + tb.aux1, tb.aux2));
  send(s);
  auto emit_row = [&](const Line& l, Tag row_tag, bool is_head) {
    Event r = tag_ev(EventType::kStart, row_tag, l.cstart, l.eol_end());
    send(r);
    std::size_t p = l.cstart;
    std::size_t e = l.end();
    while (e > p && is_space_or_tab(src_[e - 1])) --e;
    // Skips the optional leading pipe so that it does not create an empty first cell. A trailing
    // pipe needs no such step: the split ends right after it, at the end of the row.
    if (p < e && src_[p] == '|') ++p;
    std::uint32_t col = 0;
    // In "| a | b |" the row ends at e = 9 and p starts at 1. The first cell runs to the pipe at 4
    // and is trimmed to [2,3); the second runs to 8, and p becomes 9, which ends the row. Cells
    // beyond the column count are not read.
    while (col < tb.aux2) {
      std::size_t cs = p, ce = p;
      if (p < e || (col == 0 && p == e && !is_head)) {
        std::size_t k = p;
        while (k < e && src_[k] != '|') {
          // A backslash takes the next character with it, so an escaped pipe does not end the
          // cell. The backslash is still in the source slice and is removed in build_cell_buffer.
          if (src_[k] == '\\' && k + 1 < e) ++k;
          ++k;
        }
        cs = p;
        ce = k;
        p = k < e ? k + 1 : e;
        while (cs < ce && is_space_or_tab(src_[cs])) ++cs;
        while (ce > cs && is_space_or_tab(src_[ce - 1])) --ce;
      } else {
        cs = ce = e;
      }
      Event c = tag_ev(EventType::kStart, Tag::kTableCell, cs, ce);
      send(c);
      build_cell_buffer(cs, ce);
      inline_parse_and_emit();
      c.type = EventType::kEnd;
      send(c);
      ++col;
      if (p >= e) {
        // Remaining cells are empty.
        while (col < tb.aux2) {
          Event ec = tag_ev(EventType::kStart, Tag::kTableCell, e, e);
          send(ec);
          ec.type = EventType::kEnd;
          send(ec);
          ++col;
        }
      }
    }
    r.type = EventType::kEnd;
    send(r);
  };
  emit_row(t_.lines[tb.line_begin], Tag::kTableHead, true);
  // The line after the header is the delimiter row. It produces no event, so the body starts two
  // lines on.
  for (std::uint32_t k = tb.line_begin + 2; k < tb.line_end; ++k) emit_row(t_.lines[k], Tag::kTableRow, false);
  s.type = EventType::kEnd;
  send(s);
}

void Emitter::emit_leaf(int i) {
  const Block& blk = b(i);
  switch (blk.kind) {
    case BlockKind::kParagraph: {
      const bool hidden = paragraph_hidden(i);
      if (!hidden) send(tag_ev(EventType::kStart, Tag::kParagraph, blk.start, blk.end));
      const int parent = blk.parent;
      // The marker goes out here only if this paragraph is the item's first block and reaches back
      // to the marker. emit_block_start tests the opposite, so the marker is sent once. Change the
      // two conditions together.
      if (!hidden && parent >= 0 && b(parent).kind == BlockKind::kItem && b(parent).task &&
          b(parent).first_child == i && blk.start <= b(parent).info_begin) {
        emit_task_marker(b(parent));
      }
      build_buffer(t_.lines.data() + blk.line_begin, blk.line_end - blk.line_begin);
      inline_parse_and_emit();
      if (!hidden) send(tag_ev(EventType::kEnd, Tag::kParagraph, blk.start, blk.end));
      break;
    }
    case BlockKind::kHeading: {
      Event h = tag_ev(EventType::kStart, Tag::kHeading, blk.start, blk.end);
      h.level = blk.level;
      build_buffer(t_.lines.data() + blk.line_begin, blk.line_end - blk.line_begin);
      // Attributes are read before the start event is sent because that event carries them, and
      // they are cut from buf_ before inline parsing. "T {#a .b .c}" gives id "a", classes "b c"
      // and the content "T". Braces that span a line ending are left alone.
      if ((opt_ & kHeadingAttributes) && !buf_.empty() && buf_.back() == '}') {
        const std::size_t open = buf_.rfind('{');
        if (open != std::string_view::npos && buf_.find('\n', open) == std::string_view::npos) {
          const std::string_view inner = buf_.substr(open + 1, buf_.size() - open - 2);
          std::string classes;
          std::string_view id;
          std::size_t k = 0;
          while (k < inner.size()) {
            while (k < inner.size() && is_space_or_tab(inner[k])) ++k;
            std::size_t e = k;
            while (e < inner.size() && !is_space_or_tab(inner[e])) ++e;
            const std::string_view word = inner.substr(k, e - k);
            // Of several "#" words the last one wins, while "." words add up. A word of one
            // character or with any other first character is ignored, though it is still cut off
            // with the braces.
            if (word.size() > 1 && word[0] == '#') id = word.substr(1);
            if (word.size() > 1 && word[0] == '.') {
              if (!classes.empty()) classes += ' ';
              classes.append(word.substr(1));
            }
            k = e;
          }
          h.id = id;
          h.classes = st_.copy(classes);
          std::size_t cut = open;
          while (cut > 0 && is_space_or_tab(buf_[cut - 1])) --cut;
          buf_ = buf_.substr(0, cut);
        }
      }
      send(h);
      inline_parse_and_emit();
      h.type = EventType::kEnd;
      send(h);
      break;
    }
    case BlockKind::kRule:
      send(ev(EventType::kRule, blk.start, blk.end));
      break;
    case BlockKind::kCode:
      emit_code(i);
      break;
    case BlockKind::kHtml: {
      Event s = tag_ev(EventType::kStart, Tag::kHtmlBlock, blk.start, blk.end);
      // The block's range is moved to the start of its first line's raw text, indentation
      // included, so that it encloses the ranges of the line events.
      if (blk.line_end > blk.line_begin) s.start = t_.lines[blk.line_begin].start();
      send(s);
      for (std::uint32_t k = blk.line_begin; k < blk.line_end; ++k) {
        const Line& l = t_.lines[k];
        Event h = ev(EventType::kHtml, l.start(), l.eol_end());
        if (l.vspaces == 0) {
          h.text = src_.substr(l.start(), l.eol_end() - l.start());
        } else {
          // The columns of a tab that a container left stand as spaces.
          scratch_.assign(l.vspaces, ' ');
          scratch_.append(src_.substr(l.cstart, l.eol_end() - l.cstart));
          h.text = streaming_ ? std::string_view(scratch_) : st_.copy(scratch_);
        }
        send(h);
      }
      s.type = EventType::kEnd;
      send(s);
      break;
    }
    case BlockKind::kTable:
      emit_table(i);
      break;
    default:
      break;
  }
}

void Emitter::emit_block_start(int i) {
  const Block& blk = b(i);
  switch (blk.kind) {
    case BlockKind::kBlockQuote: {
      Event e = tag_ev(EventType::kStart, Tag::kBlockQuote, blk.start, blk.end);
      e.text = quote_tag(blk);
      send(e);
      break;
    }
    case BlockKind::kList: {
      Event e = tag_ev(EventType::kStart, Tag::kList, blk.start, blk.end);
      e.ordered = blk.ordered;
      e.number = blk.number;
      e.tight = blk.tight;
      send(e);
      break;
    }
    case BlockKind::kItem: {
      send(tag_ev(EventType::kStart, Tag::kItem, blk.start, blk.end));
      if (blk.task) {
        // Decides whether the marker waits for the first paragraph or goes out right after the
        // item start. It goes out here if there is no first paragraph, if the paragraph is hidden
        // in a tight list, or if it begins after the marker.
        const int first = blk.first_child;
        const bool in_para = first >= 0 && b(first).kind == BlockKind::kParagraph && !paragraph_hidden(first) &&
                             b(first).start <= blk.info_begin;
        if (!in_para) emit_task_marker(blk);
      }
      break;
    }
    case BlockKind::kFootnote: {
      Event e = tag_ev(EventType::kStart, Tag::kFootnoteDefinition, blk.start, blk.end);
      e.label = src_.substr(blk.info_begin, blk.info_end - blk.info_begin);
      send(e);
      break;
    }
    default:
      break;
  }
}

void Emitter::emit_block_end(int i) {
  const Block& blk = b(i);
  // An end event is rebuilt from the same block fields as its start, so both carry equal ranges
  // and strings. Blocks that are not containers send nothing here, as emit_leaf sends both of
  // their events.
  Event e;
  switch (blk.kind) {
    case BlockKind::kBlockQuote:
      e = tag_ev(EventType::kEnd, Tag::kBlockQuote, blk.start, blk.end);
      e.text = quote_tag(blk);
      break;
    case BlockKind::kList:
      e = tag_ev(EventType::kEnd, Tag::kList, blk.start, blk.end);
      e.ordered = blk.ordered;
      e.number = blk.number;
      e.tight = blk.tight;
      break;
    case BlockKind::kItem:
      e = tag_ev(EventType::kEnd, Tag::kItem, blk.start, blk.end);
      break;
    case BlockKind::kFootnote:
      e = tag_ev(EventType::kEnd, Tag::kFootnoteDefinition, blk.start, blk.end);
      e.label = src_.substr(blk.info_begin, blk.info_end - blk.info_begin);
      break;
    default:
      return;
  }
  send(e);
}

void Emitter::run(int first, int stop, bool with_metadata) {
  // A metadata_end of 0 means there is no such block. An empty block sends its start and end
  // without a text event.
  if (with_metadata && t_.metadata_end > 0) {
    send(tag_ev(EventType::kStart, Tag::kMetadataBlock, t_.metadata_begin, t_.metadata_end));
    if (t_.metadata_content_end > t_.metadata_content_begin) {
      Event t = ev(EventType::kText, t_.metadata_content_begin, t_.metadata_content_end);
      t.text = src_.substr(t.start, t.end - t.start);
      send(t);
    }
    send(tag_ev(EventType::kEnd, Tag::kMetadataBlock, t_.metadata_begin, t_.metadata_end));
  }
  // The open containers are the innermost one and its parents; `depth`
  // counts them.
  int open = -1;
  std::size_t depth = 0;
  int node = first;
  // Walks the tree with an explicit position instead of recursion, so deep nesting does not use up
  // the call stack. A container is opened and entered; when its children run out, it is closed and
  // the walk goes on to its sibling.
  while (true) {
    // `stop` counts only at the top level. Without the depth test, the walk would still have to
    // tell a run's end from the end of a container's children.
    if (node >= 0 && !(node == stop && depth == 0)) {
      const Block& blk = b(node);
      // Removed blocks stay linked in the tree, for example where a paragraph held nothing but
      // definitions; they are passed over without events.
      if (blk.kind == BlockKind::kRemoved) {
        node = blk.next;
        continue;
      }
      const bool container = blk.kind == BlockKind::kBlockQuote || blk.kind == BlockKind::kList ||
                             blk.kind == BlockKind::kItem || blk.kind == BlockKind::kFootnote;
      if (container) {
        emit_block_start(node);
        open = node;
        ++depth;
        node = blk.first_child;
        continue;
      }
      emit_leaf(node);
      // Strings made for a top-level block are no longer needed once its last event is sent.
      // Inside a container they stay until the outermost one closes. Storage that belongs to a
      // result must not be emptied, hence the check of streaming_.
      if (streaming_ && depth == 0) st_.clear();
      node = b(node).next;
    } else {
      if (depth == 0) break;
      const int up = open;
      --depth;
      // At depth 0 nothing is open, even though a top-level block does have the root as its
      // parent; -1 keeps the root from being treated as an open container.
      open = depth > 0 ? b(up).parent : -1;
      emit_block_end(up);
      if (streaming_ && depth == 0) st_.clear();
      node = b(up).next;
    }
  }
}

// Holds the block tree of a parse: the line and block vectors of the last
// parse on this thread are reused, so that reparsing a small document does
// not fault in fresh pages each time. Vectors that a parse filled with more
// than a little are released afterwards: their pages would stay for as long
// as the thread lives, and faulting them in again costs little beside the
// parse of a large text. Room reserved but never written costs no memory
// and stays.
class TreeLease {
 public:
  // A nested parse on the same thread finds the cache taken and works on its own tree, so the
  // outer parse's blocks and lines are left alone. The initialisers run in the order the members
  // are declared, so use_cache_ and own_ must stay ahead of tree_.
  TreeLease() : use_cache_(!cached_in_use_), tree_(use_cache_ ? cached_ : own_) {
    if (use_cache_) cached_in_use_ = true;  // a sink may parse again from its callback
    // The tree is emptied when it is taken, so what an earlier parse left in it can't show up in
    // this one. The metadata offsets need it too, since an end above 0 means that a block exists.
    tree_.blocks.clear();
    tree_.lines.clear();
    tree_.alignments.clear();
    tree_.definitions.clear();
    tree_.definition_index.clear();
    tree_.footnotes.clear();
    tree_.footnote_blocks.clear();
    tree_.metadata_begin = tree_.metadata_end = tree_.metadata_content_begin = tree_.metadata_content_end = 0;
  }
  ~TreeLease() {
    if (!use_cache_) return;
    // Done in the destructor so that the cache is also given back when a sink throws.
    cached_in_use_ = false;
    constexpr std::size_t kKeepBytes = 4u << 20;
    // Assigning `{}` would clear them and keep their storage.
    if (tree_.blocks.size() * sizeof(Block) + tree_.lines.size() * sizeof(Line) > kKeepBytes) {
      tree_.blocks.release();
      std::vector<Line>().swap(tree_.lines);
    }
    std::vector<detail::Definition>().swap(tree_.definitions);
    std::unordered_map<std::string, std::size_t>().swap(tree_.definition_index);
  }
  TreeLease(const TreeLease&) = delete;
  TreeLease& operator=(const TreeLease&) = delete;
  BlockTree& tree() { return tree_; }

 private:
  static thread_local BlockTree cached_;
  static thread_local bool cached_in_use_;
  bool use_cache_;
  BlockTree own_;
  BlockTree& tree_;
};
thread_local BlockTree TreeLease::cached_;
thread_local bool TreeLease::cached_in_use_ = false;

bool is_leaf(BlockKind kind) {
  switch (kind) {
    case BlockKind::kParagraph:
    case BlockKind::kHeading:
    case BlockKind::kRule:
    case BlockKind::kCode:
    case BlockKind::kHtml:
    case BlockKind::kTable: return true;
    default: return false;
  }
}

// The number of leaf blocks among the blocks [begin, end).
std::size_t count_leaves(const BlockTree& tree, std::size_t begin, std::size_t end) {
  // Removed blocks are not leaves either, so the number matches the blocks that send leaf events.
  std::size_t leaves = 0;
  for (std::size_t i = begin; i < end; ++i) leaves += is_leaf(tree.blocks[i].kind) ? 1 : 0;
  return leaves;
}

// What emission needs from the whole text: the line pass, the footnote
// labels and the result's definitions. The top-level blocks are cut into at
// most `parts` runs of about equal size in the source; `firsts` gets the
// first block of each run (-1 when there is no block).
ParseResult prepare(std::string_view source, Options options, BlockTree& tree, std::size_t parts,
                    std::vector<int>& firsts) {
  ParseResult result;
  result.storage = std::make_shared<Storage>();
  // The line pass covers the whole text before any event is made. References may stand ahead of
  // their definitions, and list tightness and block ends are known only afterwards.
  detail::build_blocks(source, options, *result.storage, tree);
  firsts.clear();
  const std::size_t wanted = std::max<std::size_t>(parts, 1);
  // The added 1 keeps the share above zero for short or empty texts. With 1000 bytes and 4 parts
  // the share is 251, and new runs begin at the first top-level block starting at or after 251,
  // 502 and 753.
  const std::size_t share = source.size() / wanted + 1;
  for (int node = tree.blocks[0].first_child; node >= 0; node = tree.blocks[static_cast<std::size_t>(node)].next) {
    const Block& blk = tree.blocks[static_cast<std::size_t>(node)];
    if (blk.kind == BlockKind::kRemoved) continue;
    // A block is not split, and it starts at most one run, so a very large block can leave fewer
    // runs than asked for. The result then simply has fewer entries in `firsts`.
    if (firsts.empty() || blk.start >= firsts.size() * share) firsts.push_back(node);
    if (firsts.size() == wanted) break;
  }
  if (firsts.empty()) firsts.push_back(-1);
  for (int i : tree.footnote_blocks) {
    const Block& blk = tree.blocks[static_cast<std::size_t>(i)];
    const std::string key = normalize_label(source.substr(blk.info_begin, blk.info_end - blk.info_begin));
    // emplace leaves an existing entry alone, so a repeated label keeps its first number.
    tree.footnotes.emplace(key, tree.footnotes.size());
  }
  // Definitions live in the result's storage; their normalised labels too.
  result.definitions.reserve(tree.definitions.size());
  for (const detail::Definition& d : tree.definitions) {
    ReferenceDefinition r;
    r.label = d.label;
    // The tree is emptied with the lease, so the normalised label is copied into the storage that
    // travels with the result.
    r.normalized_label = result.storage->copy(d.normalized);
    r.destination = d.destination;
    r.title = d.title;
    r.start = d.start;
    r.end = d.end;
    result.definitions.push_back(r);
  }
  return result;
}

ParseResult run_parse(std::string_view source, Options options, EventSink& sink, bool streaming,
                      const KnownDefinitions* known = nullptr) {
  TreeLease lease;
  BlockTree& tree = lease.tree();
  std::vector<int> firsts;
  ParseResult result = prepare(source, options, tree, 1, firsts);
  // The count goes out after the line pass and before any event, so that sinks can reserve memory
  // in one step.
  sink.on_leaf_count(count_leaves(tree, 0, tree.blocks.size()));
  if (streaming) {
    // Strings made during emission go to a scratch storage that is reused.
    Storage scratch;
    // The scratch storage is separate from the result's because it is emptied between blocks; the
    // definitions' strings must survive that.
    Emitter emitter(source, options, scratch, tree, sink, true, known);
    emitter.run();
  } else {
    Emitter emitter(source, options, *result.storage, tree, sink, false, known);
    emitter.run();
  }
  sink.on_finish();
  return result;
}

}  // namespace

namespace detail {

// Packs each event into an EventList as it comes.
class EventCollector final : public EventSink {
 public:
  // The list must outlive the collector, which writes straight into it. The source is stored
  // first, because later events are compared with it and read back from it.
  EventCollector(EventList& list, std::string_view source) : list_(list) {
    list_.source_ = source;
    // Usual text gives an event for every 10 to 20 bytes; denser text makes
    // the records move once or twice.
    list_.packed_.reserve(source.size() / 10 + 16);
    advise_huge_pages(list_.packed_.data(), list_.packed_.capacity() * sizeof(EventList::Packed));
  }

  // open_ holds one entry for each nested start event, so its size follows the nesting depth and
  // not the number of events.
  void on_leaf_count(std::size_t leaves) override { open_.reserve(64 + leaves / 64); }

  void on_event(const Event& e) override {
    using Strings = EventList::Strings;
    EventList::Packed p;
    p.type = e.type;
    p.tag = e.tag;
    // The bit positions must agree with EventList::unpack: level in bits 0 to 2, then fenced,
    // ordered, tight and checked. Heading levels go up to 6 and fit in three bits.
    p.bits = static_cast<std::uint8_t>((e.level & 7) | (e.fenced << 3) | (e.ordered << 4) | (e.tight << 5) |
                                       (e.checked << 6));
    p.aux = 0;
    p.start = e.start;
    p.end = e.end;
    Strings strings = Strings::kNone;
    // The full side record is used only if a single string can't describe the event. An ordered
    // list that starts at 0 needs none, since unpacking gives 0 by default.
    const bool extra = !e.destination.empty() || !e.title.empty() || !e.id.empty() || !e.classes.empty() ||
                       !e.alignments.empty() || e.number != 0 || (!e.text.empty() && !e.label.empty());
    if (extra) {
      strings = Strings::kExtra;
      p.aux = add_extra(e);
    } else if (!e.text.empty()) {
      // Text that is exactly the event's own source range is not stored at all and is cut from the
      // source again when read. Decoded or joined text has another address and goes to the string
      // array.
      if (e.text.data() == list_.source_.data() + e.start && e.text.size() == e.end - e.start) {
        strings = Strings::kRange;
      } else {
        strings = Strings::kText;
        p.aux = static_cast<std::uint32_t>(list_.strings_.size());
        list_.strings_.push_back(e.text);
      }
    } else if (!e.label.empty()) {
      strings = Strings::kLabel;
      p.aux = static_cast<std::uint32_t>(list_.strings_.size());
      list_.strings_.push_back(e.label);
    }
    p.link_and_strings = static_cast<std::uint8_t>(static_cast<unsigned>(e.link_type) |
                                                   (static_cast<unsigned>(strings) << 4));
    list_.packed_.push_back(p);
    // Every start event pushes an entry, with a placeholder if it has no side record, so that the
    // matching end event pops its own entry and not that of an outer element.
    if (e.type == EventType::kStart) {
      open_.push_back(strings == Strings::kExtra ? p.aux : kNoExtra);
    } else if (e.type == EventType::kEnd && !open_.empty()) {
      open_.pop_back();
    }
  }

 private:
  static constexpr std::uint32_t kNoExtra = UINT32_MAX;

  // An end event repeats its start event's strings: the start's record is
  // shared when they are the same.
  std::uint32_t add_extra(const Event& e) {
    // The end event is looked up before it is popped, so open_.back() is its start. When the
    // strings agree, a link or table takes one side record instead of two.
    if (e.type == EventType::kEnd && !open_.empty() && open_.back() != kNoExtra) {
      const EventList::Extra& x = list_.extras_[open_.back()];
      if (same(x.text, e.text) && same(x.label, e.label) && same(x.destination, e.destination) &&
          same(x.title, e.title) && same(x.id, e.id) && same(x.classes, e.classes) &&
          x.alignments.data() == e.alignments.data() && x.alignments.size() == e.alignments.size() &&
          x.number == e.number) {
        return open_.back();
      }
    }
    list_.extras_.push_back({e.text, e.label, e.destination, e.title, e.id, e.classes, e.alignments, e.number});
    return static_cast<std::uint32_t>(list_.extras_.size() - 1);
  }
  // Compares addresses, not characters. Equal text at different addresses counts as different,
  // which costs one more record but does not change what is read back.
  static bool same(std::string_view a, std::string_view b) { return a.data() == b.data() && a.size() == b.size(); }

  EventList& list_;
  std::vector<std::uint32_t> open_;  // extras of the open start events
};

}  // namespace detail

ParseResult parse(std::string_view source, Options options) {
  EventList events;
  detail::EventCollector collector(events, source);
  ParseResult result = run_parse(source, options, collector, false);
  // The collector writes to the local list, so the list moves into the result only after the parse
  // is over. Moving keeps the side arrays, and the views refer to the source and to the result's
  // storage.
  result.events = std::move(events);
  return result;
}

ParseResult parse(std::string_view source, Options options, EventSink& sink) {
  return run_parse(source, options, sink, true);
}

ParseResult parse(std::string_view source, Options options, EventSink& sink, const KnownDefinitions& known) {
  return run_parse(source, options, sink, true, &known);
}

ParseResult parse_in_parts(std::string_view source, Options options, std::size_t parts,
                           const std::function<EventSink&(std::size_t index, std::size_t count)>& sink_of,
                           std::size_t threads) {
  // The one tree is shared by all runs and stays leased until they are done; emission only reads
  // it.
  TreeLease lease;
  BlockTree& tree = lease.tree();
  std::vector<int> firsts;
  ParseResult result = prepare(source, options, tree, parts, firsts);
  const std::size_t count = firsts.size();
  std::vector<EventSink*> sinks(count);
  // All sinks are fetched before the first count is sent, so sink_of sees the final number of runs
  // on every call.
  for (std::size_t k = 0; k < count; ++k) sinks[k] = &sink_of(k, count);
  // A block's subtree follows it in the block list, before the next
  // top-level block, so a run's leaves lie between the indices of its first
  // block and the next run's. The counts go out here, on the calling
  // thread, so that what the sinks size by them comes from this thread's
  // memory, apart from the records the runs keep.
  for (std::size_t k = 0; k < count; ++k) {
    // The first run counts from index 0, which also covers firsts[0] being -1 when there are no
    // blocks. The last run reaches to the end of the block list.
    const std::size_t begin = k == 0 ? 0 : static_cast<std::size_t>(firsts[k]);
    const std::size_t end = k + 1 < count ? static_cast<std::size_t>(firsts[k + 1]) : tree.blocks.size();
    sinks[k]->on_leaf_count(count_leaves(tree, begin, end));
  }
  auto emit_run = [&](std::size_t k) {
    // Each run has its own storage and emitter, and with them its own buffers, items and memos, so
    // runs share no state that changes. Only the first one sends the metadata block, and each
    // stops at the next run's first block.
    Storage scratch;
    Emitter emitter(source, options, scratch, tree, *sinks[k], true);
    emitter.run(firsts[k], k + 1 < count ? firsts[k + 1] : -1, k == 0);
    sinks[k]->on_finish();
  };
  // The calling thread and the others take the runs in order, each the
  // next one left as soon as it is free.
  platform::base::side_by_side(count, threads, emit_run);
  return result;
}

}  // namespace platform::markdown
