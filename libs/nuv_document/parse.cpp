// Parsing Markdown into blocks: the block pass, the inline content of blocks
// and table cells, the structure tree and the assembly of a ParsedDocument.
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "nuv_document/alignment.h"
#include "nuv_document/lib.h"
#include "nuv_document/parse_internal.h"
#include "nuv_document/payload_pool.h"
#include "nuv_document/source_edit.h"
#include "nuv_document/structure_tree.h"
#include "nuv_document/table_of_contents.h"
#include "nuv_document/text_util.h"
#include "nuv_document/work_count.h"
#include "platform/base/fnv.h"
#include "platform/base/memory.h"
#include "platform/base/side_by_side.h"
#include "platform/markdown/markdown.h"

namespace nuv_document {

namespace md = platform::markdown;
using md::EventType;
using md::Tag;

namespace {

md::Options options_for(ParseMode mode) { return mode == kPlainMode ? md::kPlain : md::kExtended; }

bool is_url_safe(unsigned char c) {
  return detail::is_ascii_alnum(c) || std::strchr("!#$%&'()*+,-./:;=?@^_~", c) != nullptr;
}

std::string percent_encode(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (char ch : url) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c != 0 && is_url_safe(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<ReferenceLink> reference_of(const md::Event& ev) {
  ReferenceLinkForm form;
  switch (ev.link_type) {
    case md::LinkType::kReference: form = ReferenceLinkForm::Full; break;
    case md::LinkType::kCollapsed: form = ReferenceLinkForm::Collapsed; break;
    case md::LinkType::kShortcut: form = ReferenceLinkForm::Shortcut; break;
    default: return std::nullopt;
  }
  return ReferenceLink{std::string(ev.label), normalize_label(ev.label), form};
}

InlineStyle link_style(const md::Event& ev) {
  if (auto ref = reference_of(ev))
    return InlineStyle::rich_link(std::string(ev.destination), std::string(ev.title), std::move(ref));
  if (ev.link_type == md::LinkType::kAutolink) return InlineStyle::autolink(percent_encode(ev.destination));
  if (ev.link_type == md::LinkType::kEmail) return InlineStyle::autolink("mailto:" + std::string(ev.destination));
  if (!ev.title.empty()) return InlineStyle::rich_link(std::string(ev.destination), std::string(ev.title), std::nullopt);
  return InlineStyle::link(std::string(ev.destination));
}

BlockAlignment column_alignment(md::Alignment a) {
  switch (a) {
    case md::Alignment::kCenter: return BlockAlignment::Center;
    case md::Alignment::kRight: return BlockAlignment::Right;
    case md::Alignment::kNone: return BlockAlignment::None;
    default: return BlockAlignment::Left;
  }
}

bool is_mermaid_word(std::string_view info) {
  const std::string_view word = info_first_word(info);
  return word.size() == 7 && detail::ascii_lower(word) == "mermaid";
}

// The width of an image block from its title: "nuv-width=NN%", 10 to 99.
std::optional<std::uint8_t> width_from_title(std::string_view title) {
  std::string_view t = detail::trim_white(title);
  if (!t.starts_with("nuv-width=") || !t.ends_with("%") || t.size() < 11) return std::nullopt;
  std::string_view digits = t.substr(10, t.size() - 11);
  std::uint64_t v = 0;
  if (!detail::parse_unsigned(digits, v) || v > 255 || v < 10 || v > 99) return std::nullopt;
  return static_cast<std::uint8_t>(v);
}

using platform::base::advise_huge_pages;

// A list that grows in fixed-size pieces, so that growing never moves the
// values already in it; for the long lists a parse gathers before it knows
// their length.
template <class T>
class PieceList {
 public:
  template <class... Args>
  void emplace_back(Args&&... args) {
    if (pieces_.empty() || pieces_.back().size() == kPieceSize) {
      pieces_.emplace_back();
      pieces_.back().reserve(kPieceSize);
    }
    pieces_.back().emplace_back(std::forward<Args>(args)...);
    ++size_;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& back() { return pieces_.back().back(); }
  // Hands every value to `f` in order; the list is left as it is.
  template <class F>
  void for_each(F&& f) const {
    for (const std::vector<T>& piece : pieces_) {
      for (const T& value : piece) f(value);
    }
  }
  // Hands every value to `f` in order; the list is left empty. Each piece is
  // freed as soon as it has been read, so that what `f` allocates can reuse
  // its memory instead of fresh pages.
  template <class F>
  void drain(F&& f) {
    for (std::vector<T>& piece : pieces_) {
      for (T& value : piece) f(value);
      std::vector<T>().swap(piece);
    }
    pieces_.clear();
    size_ = 0;
  }

 private:
  // Pieces as large as the blocks a structure tree takes its memory from,
  // so that the tree built while the list is drained takes the pieces freed.
  static constexpr std::size_t kPieceSize = std::max<std::size_t>(detail::kTreeBlockBytes / sizeof(T), 1);
  std::vector<std::vector<T>> pieces_;
  std::size_t size_ = 0;
};

class BlockPass {
 public:
  BlockPass(std::string_view body, ParseMode mode) : body_(body), mode_(mode) {}

  // Sizes the output for the parse's `leaves`: nearly every block holds one
  // leaf (a list item's block is its first paragraph); the rare others, such
  // as empty items and quotes, grow the lists.
  void reserve(std::size_t leaves) {
    blocks_.reserve(leaves + 1);
    ranges_out_.reserve(leaves + 1);
    advise_huge_pages(blocks_.data(), blocks_.capacity() * sizeof(BlockData));
    advise_huge_pages(ranges_out_.data(), ranges_out_.capacity() * sizeof(TextRange));
  }

  void on(const md::Event& ev) {
    // Text of the current block is most of the events; it takes the short way.
    if (ev.type == EventType::kText && has_current_ && !in_table_) {
      text_.append(ev.text);
      return;
    }
    on_other(ev);
  }

  // Kept out of line, so that the short way above stays small enough to go
  // inline into the sink without the cost of this function's setup.
  [[gnu::noinline]] void on_other(const md::Event& ev) {
    switch (ev.type) {
      case EventType::kStart: start(ev); break;
      case EventType::kEnd: end(ev); break;
      case EventType::kRule:
        blocks_.emplace_back(BlockType::horizontal_rule(), std::string(), std::vector<StyleRange>(),
                             BlockAlignment::Left);
        ranges_out_.push_back({ev.start, ev.end});
        ++made_apart_;
        break;
      case EventType::kTaskMarker:
        if (has_current_) {
          BlockType& t = type_;
          if (t.kind == BlockType::Kind::BulletList) t = BlockType::task_list(t.indent, std::nullopt, ev.checked);
          else if (t.kind == BlockType::Kind::OrderedList) t = BlockType::task_list(t.indent, t.number, ev.checked);
        }
        break;
      case EventType::kHtml: ++made_apart_; break;
      default:
        if (in_table_) cell_inline(ev);
        else inline_event(ev);
    }
  }

  // Whether no block, list, quote, footnote or table is open: the state
  // between two top-level blocks, the same as before the first.
  bool at_rest() const {
    return !has_current_ && list_stack_.empty() && quote_depth_ == 0 && !footnote_ && fn_paragraphs_ == 0 &&
           !in_table_ && !in_head_ && pending_.empty();
  }

  std::size_t block_count() const { return blocks_.size(); }
  // Moves the blocks and their ranges to `blocks` and `ranges`, which have
  // room for them.
  void move_to(std::span<BlockData> blocks, std::span<TextRange> ranges) {
    std::move(blocks_.begin(), blocks_.end(), blocks.begin());
    std::copy(ranges_out_.begin(), ranges_out_.end(), ranges.begin());
    // Their storage goes now (assigning `{}` would keep it).
    std::vector<BlockData>().swap(blocks_);
    std::vector<TextRange>().swap(ranges_out_);
  }
  std::span<const TextRange> ranges() const { return ranges_out_; }

  // Emits the block still gathered at the end of the text.
  void finish_last() { finish(); }

  BlockPassResult finish_pass() {
    finish();
    if (blocks_.empty()) {
      blocks_.emplace_back();
      ranges_out_.push_back({body_.size(), body_.size()});
    }
    return BlockPassResult{std::move(blocks_), std::move(ranges_out_)};
  }

 private:
  struct Pending {
    InlineStyle style;
    std::size_t at;
  };

  // The current block is gathered in `type_`, `text_` and `ranges_`, whose
  // buffers serve every block; emitting copies them into a block of their
  // exact size.
  void start_block(BlockType type, TextRange range) {
    type_ = std::move(type);
    text_.clear();
    ranges_.clear();
    cur_range_ = range;
    has_current_ = true;
    pending_.clear();
  }
  void emit() {
    to_image_block();
    if (mode_ != kPlainMode) add_bare_links();
    for (StyleRange& r : ranges_) payloads_.share(r.style);
    payloads_.share(type_);
    blocks_.emplace_back(std::move(type_), text_,
                         std::vector<StyleRange>(std::make_move_iterator(ranges_.begin()),
                                                 std::make_move_iterator(ranges_.end())),
                         BlockAlignment::Left);
    ranges_out_.push_back(cur_range_);
    has_current_ = false;
  }
  void finish() {
    if (has_current_) emit();
    pending_.clear();
  }
  void finish_if_filled() {
    if (has_current_) {
      if (!text_.empty() || !ranges_.empty() || type_.kind == BlockType::Kind::TaskList) emit();
      else has_current_ = false;
    }
    pending_.clear();
  }

  void start(const md::Event& ev) {
    TextRange r{ev.start, ev.end};
    switch (ev.tag) {
      case Tag::kParagraph:
        if (footnote_) {
          if (fn_paragraphs_ > 0 && has_current_ && !text_.empty()) text_ += "\n\n";
          ++fn_paragraphs_;
        } else if (!(has_current_ && text_.empty() && ranges_.empty() && type_.is_list_item())) {
          start_block(quote_depth_ > 0 ? BlockType::blockquote() : BlockType::paragraph(), r);
        }
        break;
      case Tag::kHeading: start_block(BlockType::heading(ev.level), r); break;
      case Tag::kBlockQuote:
        finish_if_filled();
        ++quote_depth_;
        quote_marks_.push_back(made_apart_);
        start_block(BlockType::blockquote(), r);
        break;
      case Tag::kCodeBlock:
        finish_if_filled();
        if (!ev.fenced) start_block(BlockType::code_block(), r);
        else if (mode_ != kPlainMode && is_mermaid_word(ev.text)) start_block(BlockType::mermaid(), r);
        else start_block(BlockType::fenced_code_block(std::string(ev.text)), r);
        break;
      case Tag::kList:
        finish_if_filled();
        list_stack_.push_back({ev.number, ev.ordered});
        break;
      case Tag::kItem: {
        BlockType t;
        if (list_stack_.empty()) {
          t = BlockType::bullet_list(0);
        } else {
          t = next_item_type();
          if (list_stack_.back().ordered) ++list_stack_.back().next_number;
        }
        start_block(std::move(t), r);
        break;
      }
      case Tag::kFootnoteDefinition:
        if (has_current_ && (!text_.empty() || !ranges_.empty())) emit();
        has_current_ = false;
        pending_.clear();
        start_block(BlockType::footnote_definition(std::string(ev.label)), r);
        footnote_ = true;
        fn_paragraphs_ = 0;
        break;
      case Tag::kTable:
        in_table_ = true;
        alignments_.clear();
        alignments_.reserve(ev.alignments.size());
        for (md::Alignment a : ev.alignments) alignments_.push_back(column_alignment(a));
        headers_.clear();
        // Every row has as many cells as the table has columns, and the rows
        // are the lines after the first two.
        headers_.reserve(alignments_.size());
        rows_.clear();
        if (auto lines = std::count(body_.begin() + static_cast<std::ptrdiff_t>(ev.start),
                                    body_.begin() + static_cast<std::ptrdiff_t>(ev.end), '\n');
            lines > 1)
          rows_.reserve(static_cast<std::size_t>(lines - 1));
        table_range_ = r;
        break;
      case Tag::kTableHead: in_head_ = true; break;
      case Tag::kTableRow:
        row_.clear();
        row_.reserve(alignments_.size());
        break;
      case Tag::kTableCell:
        cell_.clear();
        table_links_.clear();
        cell_text_.clear();
        cell_open_.clear();
        cell_emphasis_.clear();
        cell_marks_ = {};
        cell_letter_.reset();
        letter_before_marks_.reset();
        break;
      case Tag::kEmphasis:
      case Tag::kStrong:
      case Tag::kStrikethrough:
      case Tag::kLink:
      case Tag::kImage:
        if (in_table_) cell_inline(ev);
        else inline_event(ev);
        break;
      default: break;
    }
  }

  void end(const md::Event& ev) {
    switch (ev.tag) {
      case Tag::kParagraph:
        if (!footnote_) finish();
        break;
      case Tag::kHeading:
      case Tag::kCodeBlock:
      case Tag::kItem: finish(); break;
      case Tag::kBlockQuote: {
        // A quote's own empty block stands for a quote with nothing in it;
        // a quote that holds a rule, a table or HTML, which come without
        // ending that block, has no empty block.
        bool held_something = !quote_marks_.empty() && quote_marks_.back() != made_apart_;
        if (has_current_ && held_something && type_.kind == BlockType::Kind::Blockquote && text_.empty() &&
            ranges_.empty() && cur_range_ == TextRange{ev.start, ev.end}) {
          has_current_ = false;
          pending_.clear();
        }
        finish();
        if (quote_depth_ > 0) --quote_depth_;
        if (!quote_marks_.empty()) quote_marks_.pop_back();
        break;
      }
      case Tag::kList:
        if (!list_stack_.empty()) list_stack_.pop_back();
        break;
      case Tag::kFootnoteDefinition:
        finish();
        footnote_ = false;
        fn_paragraphs_ = 0;
        break;
      case Tag::kTableHead: in_head_ = false; break;
      case Tag::kTableRow:
        if (!in_head_) rows_.push_back(std::move(row_));
        row_.clear();
        break;
      case Tag::kTableCell:
        mark_cell_underscores();
        if (in_head_) headers_.push_back(std::move(cell_));
        else row_.push_back(std::move(cell_));
        cell_.clear();
        break;
      case Tag::kTable:
        blocks_.emplace_back(BlockType::table(std::move(headers_), std::move(rows_), std::move(alignments_)),
                             std::string(), std::vector<StyleRange>(), BlockAlignment::Left);
        ranges_out_.push_back(table_range_);
        ++made_apart_;
        headers_.clear();
        rows_.clear();
        alignments_.clear();
        in_table_ = false;
        in_head_ = false;
        break;
      case Tag::kEmphasis:
      case Tag::kStrong:
      case Tag::kStrikethrough:
      case Tag::kLink:
      case Tag::kImage:
        if (in_table_) cell_inline(ev);
        else inline_event(ev);
        break;
      default: break;
    }
  }

  void add_range(std::size_t start, InlineStyle style) {
    ranges_.push_back(StyleRange{{start, text_.size()}, std::move(style)});
  }

  void close_pending(bool (*matches)(const InlineStyle&)) {
    for (std::size_t i = pending_.size(); i-- > 0;) {
      if (matches(pending_[i].style)) {
        add_range(pending_[i].at, std::move(pending_[i].style));
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }

  void append_math(const md::Event& ev) {
    std::string_view span = body_.substr(ev.start, ev.end - ev.start);
    bool display = span.size() >= 2 && span.starts_with("$$");
    std::size_t at = text_.size();
    text_.append(span);
    if (math_regions::recognize_math_span(body_, ev.start, ev.end, ev.text, display))
      add_range(at, InlineStyle::math(display));
  }

  void inline_event(const md::Event& ev) {
    if (!has_current_) {
      if (ev.type != EventType::kText || list_stack_.empty()) return;
      start_block(next_item_type(), {ev.start, ev.end});
    }
    switch (ev.type) {
      case EventType::kText: text_.append(ev.text); break;
      case EventType::kCode: {
        std::size_t at = text_.size();
        text_.append(ev.text);
        add_range(at, InlineStyle::of(InlineStyle::Kind::Code));
        break;
      }
      case EventType::kInlineMath:
      case EventType::kDisplayMath: append_math(ev); break;
      case EventType::kFootnoteReference: {
        std::size_t at = text_.size();
        text_.append(body_.substr(ev.start, ev.end - ev.start));
        add_range(at, InlineStyle::footnote_reference(std::string(ev.label)));
        break;
      }
      case EventType::kSoftBreak: text_ += '\n'; break;
      case EventType::kInlineHtml:
        if (!is_html_break_tag(ev.text)) {
          std::size_t at = text_.size();
          text_.append(ev.text);
          add_range(at, InlineStyle::of(InlineStyle::Kind::InlineHtml));
          break;
        }
        [[fallthrough]];
      case EventType::kHardBreak:
        text_ += '\n';
        add_range(text_.size() - 1, InlineStyle::of(InlineStyle::Kind::HardBreak));
        break;
      case EventType::kStart: {
        std::size_t at = text_.size();
        switch (ev.tag) {
          case Tag::kEmphasis: pending_.push_back({InlineStyle::of(InlineStyle::Kind::Italic), at}); break;
          case Tag::kStrong: pending_.push_back({InlineStyle::of(InlineStyle::Kind::Bold), at}); break;
          case Tag::kStrikethrough: pending_.push_back({InlineStyle::of(InlineStyle::Kind::Strikethrough), at}); break;
          case Tag::kLink: pending_.push_back({link_style(ev), at}); break;
          case Tag::kImage:
            pending_.push_back({InlineStyle::inline_image(std::string(ev.destination), std::string(ev.title),
                                                          reference_of(ev)),
                                at});
            break;
          default: break;
        }
        break;
      }
      case EventType::kEnd:
        switch (ev.tag) {
          case Tag::kEmphasis:
            close_pending([](const InlineStyle& s) { return s.kind == InlineStyle::Kind::Italic; });
            break;
          case Tag::kStrong:
            close_pending([](const InlineStyle& s) { return s.kind == InlineStyle::Kind::Bold; });
            break;
          case Tag::kStrikethrough:
            close_pending([](const InlineStyle& s) { return s.kind == InlineStyle::Kind::Strikethrough; });
            break;
          case Tag::kLink: close_pending([](const InlineStyle& s) { return s.is_link(); }); break;
          case Tag::kImage:
            close_pending([](const InlineStyle& s) { return s.kind == InlineStyle::Kind::InlineImage; });
            break;
          default: break;
        }
        break;
      default: break;
    }
  }

  // Emphasis directly inside emphasis of its kind is written with the other
  // marker character where the inline writer's rule says so: two runs of
  // one character would read back as one ("*" twice as "**").
  void mark_cell_underscores() {
    if (cell_emphasis_.size() < 2) return;
    cell_ranges_.clear();
    for (const CellEmphasis& e : cell_emphasis_) cell_ranges_.push_back(e.range);
    const std::vector<bool> underscore = detail::emphasis_with_underscores(cell_text_, cell_ranges_);
    for (std::size_t k = 0; k < cell_emphasis_.size(); ++k) {
      if (!underscore[k]) continue;
      const CellEmphasis& e = cell_emphasis_[k];
      const std::size_t len = e.range.style.kind == InlineStyle::Kind::Bold ? 2 : 1;
      for (std::size_t at : {e.open_at, e.close_at}) cell_.replace(at, len, len, '_');
    }
  }

  // A marker written into the cell's Markdown at the current place of its
  // text: it joins the markers written there since the last content.
  void note_cell_marker(bool open, bool emphasis) {
    if (cell_marks_.closing + cell_marks_.opening == 0) letter_before_marks_ = cell_letter_;
    cell_letter_.reset();
    ++(open ? cell_marks_.opening : cell_marks_.closing);
    (open ? cell_marks_.emphasis_opens : cell_marks_.emphasis_closes) |= emphasis;
  }

  // Before content whose first character is `first` (`marker`: content the
  // inline writer opens with a marker of its own, a code span, a formula,
  // HTML, a footnote reference): a letter or digit written right before
  // emphasis markers that would keep the first from opening becomes a
  // character reference, as the inline writer writes it. Returns whether
  // `first`, written right after emphasis markers, would keep the last from
  // closing (the caller writes it as a character reference).
  bool before_cell_content(char32_t first, bool marker) {
    const CellMarks marks = cell_marks_;
    const std::optional<CellLetter> letter = letter_before_marks_;
    cell_marks_ = {};
    letter_before_marks_.reset();
    cell_letter_.reset();
    if (letter && marks.emphasis_opens && marks.closing == 0 &&
        detail::letter_stops_opening_marker(letter->c, marks.opening + (marker ? 1 : 0), first)) {
      std::string reference;
      detail::append_char_reference(reference, letter->c);
      cell_.replace(letter->at, letter->len, reference);
      // The markers after it move with it.
      const std::size_t by = reference.size() - letter->len;
      for (CellOpen& o : cell_open_)
        if (o.markdown_at > letter->at) o.markdown_at += by;
      for (CellEmphasis& e : cell_emphasis_) {
        if (e.open_at > letter->at) e.open_at += by;
        if (e.close_at > letter->at) e.close_at += by;
      }
    }
    return marks.emphasis_closes && !cell_text_.empty() &&
           detail::letter_stops_closing_marker(detail::decode_before(cell_text_, cell_text_.size()).c, marks.closing,
                                               first);
  }

  // The cell's Markdown, and beside it its text as read and its emphasis
  // (with where the markers stand in the Markdown), from which emphasis
  // inside emphasis of its kind takes the writer's marker characters.
  void cell_inline(const md::Event& ev) {
    // The first character of content that is read as text.
    auto first_of = [](std::string_view t) { return t.empty() ? char32_t{0} : detail::decode_at(t, 0).c; };
    switch (ev.type) {
      case EventType::kText: {
        if (ev.text.empty()) break;
        const bool reference = before_cell_content(first_of(ev.text), false);
        std::size_t k = 0;
        if (reference) {
          const detail::Decoded d = detail::decode_at(ev.text, 0);
          detail::append_char_reference(cell_, d.c);
          k = d.len;
        }
        for (; k < ev.text.size(); ++k) {
          const char c = ev.text[k];
          if (std::strchr("&*<[]\\_`~", c) != nullptr && c != 0) cell_ += '\\';
          cell_ += c;
        }
        cell_text_.append(ev.text);
        // The last character, when written as it stands.
        const detail::Decoded last = detail::decode_before(ev.text, ev.text.size());
        if (!(reference && last.len == ev.text.size()) &&
            (last.len > 1 || std::strchr("&*<[]\\_`~", ev.text.back()) == nullptr))
          cell_letter_ = CellLetter{cell_.size() - last.len, last.len, last.c};
        break;
      }
      case EventType::kCode: {
        before_cell_content(first_of(ev.text), true);
        cell_text_.append(ev.text);
        InlineStyle code = InlineStyle::of(InlineStyle::Kind::Code);
        cell_ += inline_markup_marker(code, ev.text, 0, ev.text.size(), true);
        cell_.append(ev.text);
        cell_ += inline_markup_marker(code, ev.text, 0, ev.text.size(), false);
        break;
      }
      case EventType::kInlineMath:
      case EventType::kDisplayMath: {
        std::string_view span = body_.substr(ev.start, ev.end - ev.start);
        before_cell_content(first_of(span), true);
        cell_text_.append(span);
        for (std::size_t i = 0; i < span.size(); ++i) {
          if (span[i] == '\\' && i + 1 < span.size() && span[i + 1] == '|') continue;
          cell_ += span[i];
        }
        break;
      }
      case EventType::kFootnoteReference:
        before_cell_content('[', true);
        cell_text_.append(body_.substr(ev.start, ev.end - ev.start));
        cell_.append(body_.substr(ev.start, ev.end - ev.start));
        break;
      case EventType::kSoftBreak:
        before_cell_content('\n', false);
        cell_text_ += '\n';
        cell_ += ' ';
        break;
      case EventType::kHardBreak:
        before_cell_content('\n', false);
        cell_text_ += '\n';
        cell_ += "<br>";
        break;
      case EventType::kInlineHtml:
        if (is_html_break_tag(ev.text)) {
          before_cell_content('\n', false);
          cell_text_ += '\n';
          cell_ += "<br>";
        } else {
          before_cell_content(first_of(ev.text), true);
          cell_text_.append(ev.text);
          cell_ += ev.text;
        }
        break;
      case EventType::kStart:
      case EventType::kEnd: {
        bool open = ev.type == EventType::kStart;
        switch (ev.tag) {
          case Tag::kEmphasis:
          case Tag::kStrong: {
            const bool strong = ev.tag == Tag::kStrong;
            note_cell_marker(open, true);
            if (open) {
              cell_open_.push_back({strong, cell_text_.size(), cell_.size()});
            } else {
              for (std::size_t i = cell_open_.size(); i-- > 0;) {
                if (cell_open_[i].strong != strong) continue;
                const CellOpen o = cell_open_[i];
                cell_open_.erase(cell_open_.begin() + static_cast<std::ptrdiff_t>(i));
                StyleRange r{{o.text_at, cell_text_.size()},
                             InlineStyle::of(strong ? InlineStyle::Kind::Bold : InlineStyle::Kind::Italic)};
                cell_emphasis_.push_back({std::move(r), o.markdown_at, cell_.size()});
                break;
              }
            }
            cell_ += strong ? "**" : "*";
            break;
          }
          case Tag::kStrikethrough:
            note_cell_marker(open, true);
            cell_ += "~~";
            break;
          case Tag::kLink:
          case Tag::kImage:
            if (open || !table_links_.empty()) note_cell_marker(open, false);
            if (open) {
              cell_ += ev.tag == Tag::kImage ? "![" : "[";
              table_links_.push_back(std::string(ev.destination));
            } else if (!table_links_.empty()) {
              cell_ += "](";
              cell_ += table_links_.back();
              cell_ += ')';
              table_links_.pop_back();
            }
            break;
          default: break;
        }
        break;
      }
      default: break;
    }
  }

  // A paragraph that holds one inline image and nothing else becomes an
  // image block.
  void to_image_block() {
    if (type_.kind != BlockType::Kind::Paragraph || ranges_.size() != 1) return;
    StyleRange& r = ranges_[0];
    if (r.style.kind != InlineStyle::Kind::InlineImage || r.style.reference() || r.range.start != 0 ||
        r.range.end != text_.size())
      return;
    if (!r.style.title().empty() && !r.style.title().starts_with("nuv-width=")) return;
    std::optional<std::uint8_t> width = width_from_title(r.style.title());
    type_ = BlockType::image(r.style.take_url(), width);
    ranges_.clear();
  }

  void add_bare_links() {
    const BlockType& t = type_;
    if (t.is_code() || t.kind == BlockType::Kind::Image || t.kind == BlockType::Kind::Table) return;
    // Every address has a dot.
    std::string_view text = text_;
    if (text.find('.') == std::string_view::npos) return;
    find_autolinks(text, found_links_);
    if (found_links_.empty()) return;
    // An address inside code, math, raw HTML or a link stays as it is. The
    // addresses come in order and apart: one overlaps such a range when a
    // range that starts before its end ends after its start.
    blocking_.clear();
    for (const StyleRange& r : ranges_) {
      auto k = r.style.kind;
      if (k == InlineStyle::Kind::Code || k == InlineStyle::Kind::Math || k == InlineStyle::Kind::InlineHtml ||
          r.style.is_link())
        blocking_.push_back(r.range);
    }
    std::sort(blocking_.begin(), blocking_.end(),
              [](const TextRange& a, const TextRange& b) { return a.start < b.start; });
    detail::count_steps(ranges_.size() + found_links_.size());
    std::size_t next = 0;
    std::size_t reach = 0;  // the furthest end of the ranges that start before the address ends
    for (Autolink& a : found_links_) {
      for (; next < blocking_.size() && blocking_[next].start < a.range.end; ++next) {
        reach = std::max(reach, blocking_[next].end);
        detail::count_steps(1);
      }
      if (reach <= a.range.start) ranges_.push_back(StyleRange{a.range, InlineStyle::link(std::move(a.url))});
    }
  }

  std::string_view body_;
  ParseMode mode_;
  std::vector<BlockData> blocks_;
  std::vector<TextRange> ranges_out_;
  bool has_current_ = false;
  BlockType type_;
  std::string text_;
  std::vector<StyleRange> ranges_;
  TextRange cur_range_;
  std::vector<Pending> pending_;
  // An open list, held small since a list may open inside each item of the
  // list around it, as deep as the text goes.
  struct OpenList {
    std::uint64_t next_number : 63 = 0;  // of its next item, when ordered
    std::uint64_t ordered : 1 = 0;
  };
  // The type of the next item of the innermost open list; its indent is the
  // number of lists around it.
  BlockType next_item_type() const {
    const std::size_t depth = list_stack_.size() - 1;
    const OpenList& list = list_stack_.back();
    return list.ordered ? BlockType::ordered_list(depth, list.next_number) : BlockType::bullet_list(depth);
  }
  std::vector<OpenList> list_stack_;
  std::size_t quote_depth_ = 0;
  // Rules, tables and HTML lines so far, which come without touching the
  // current block, and their count when each open quote started.
  std::size_t made_apart_ = 0;
  std::vector<std::size_t> quote_marks_;
  bool footnote_ = false;
  std::size_t fn_paragraphs_ = 0;
  bool in_table_ = false;
  bool in_head_ = false;
  std::vector<std::string> headers_;
  std::vector<std::vector<std::string>> rows_;
  std::vector<std::string> row_;
  std::string cell_;
  std::vector<BlockAlignment> alignments_;
  TextRange table_range_;
  std::vector<std::string> table_links_;
  // The current cell's text as read, its open emphasis and its emphasis.
  struct CellOpen {
    bool strong;
    std::size_t text_at, markdown_at;
  };
  struct CellEmphasis {
    StyleRange range;
    std::size_t open_at, close_at;  // the markers' places in the cell's Markdown
  };
  std::string cell_text_;
  std::vector<CellOpen> cell_open_;
  std::vector<CellEmphasis> cell_emphasis_;
  // The markers written at the current place of the cell's text since its
  // last content, and the last character written as it stands (where it is
  // in the cell's Markdown), also the one right before those markers.
  struct CellMarks {
    std::size_t closing = 0, opening = 0;
    bool emphasis_closes = false, emphasis_opens = false;
  };
  struct CellLetter {
    std::size_t at, len;
    char32_t c;
  };
  CellMarks cell_marks_;
  std::optional<CellLetter> cell_letter_, letter_before_marks_;
  std::vector<StyleRange> cell_ranges_;
  std::vector<Autolink> found_links_;
  std::vector<TextRange> blocking_;
  detail::PayloadPool payloads_;  // of the blocks emitted so far
};

// ---- Structure tree ----------------------------------------------------------

// Body-relative range -> first-in-first-out queue of block indices: the
// ranges sorted with their indices; each run of equal ranges hands out its
// indices in order.
class RangeLookup {
 public:
  explicit RangeLookup(std::span<const TextRange> ranges) : ranges_(ranges) {
    // Block ranges come mostly in start order already; otherwise a sorted
    // order of their indices stands between.
    if (!std::is_sorted(ranges.begin(), ranges.end(), less)) {
      order_.resize(ranges.size());
      for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
      std::stable_sort(order_.begin(), order_.end(),
                       [&](std::size_t a, std::size_t b) { return less(ranges_[a], ranges_[b]); });
    }
    next_.resize(ranges.size());
    for (std::size_t i = 0; i < next_.size(); ++i) next_[i] = i;
  }
  std::optional<std::size_t> take(TextRange r) {
    // Most lookups are for the range after the last one handed out.
    const bool at_hint = hint_ < ranges_.size() && at(hint_) == r && (hint_ == 0 || less(at(hint_ - 1), r));
    std::size_t head = at_hint ? hint_ : first_not_less(r);
    if (head == ranges_.size() || !(at(head) == r)) return std::nullopt;
    std::size_t taken = next_[head];
    if (taken >= ranges_.size() || !(at(taken) == r)) return std::nullopt;
    next_[head] = taken + 1;
    hint_ = taken + 1;
    return index(taken);
  }

 private:
  static bool less(const TextRange& a, const TextRange& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  }
  // The block index and the range at a position of the sorted order.
  std::size_t index(std::size_t position) const { return order_.empty() ? position : order_[position]; }
  const TextRange& at(std::size_t position) const { return ranges_[index(position)]; }

  // The lower bound of `key`. Lookups come mostly in source order, close to
  // the last entry handed out: the search gallops from there, forward or
  // backward, before it bisects.
  std::size_t first_not_less(const TextRange& key) const {
    const std::size_t n = ranges_.size();
    std::size_t lo = 0;
    std::size_t hi = 0;
    std::size_t step = 1;
    if (hint_ < n && less(at(hint_), key)) {
      // The bound lies after the hint: every entry before `lo` is less.
      lo = hint_ + 1;
      hi = lo;
      while (hi < n && less(at(hi), key)) {
        lo = hi + 1;
        hi = lo + step;
        step *= 2;
      }
      hi = std::min(hi, n);
    } else {
      // The bound lies at the hint or before it: it is at most `hi`.
      hi = std::min(hint_, n);
      lo = hi;
      while (lo > 0 && !less(at(lo - 1), key)) {
        hi = lo - 1;
        lo = hi > step ? hi - step : 0;
        step *= 2;
      }
    }
    while (lo < hi) {
      std::size_t mid = lo + (hi - lo) / 2;
      if (less(at(mid), key)) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  std::span<const TextRange> ranges_;
  std::vector<std::size_t> order_;  // empty while the ranges are in order
  std::vector<std::size_t> next_;
  std::size_t hint_ = 0;
};

constexpr std::uint64_t kItemBlockSeed = 0x5962ef12de7ea56eULL;

char list_marker(std::string_view list_source, bool ordered) {
  std::size_t nl = list_source.find('\n');
  std::string_view line = list_source.substr(0, nl);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (ordered) {
    std::size_t i = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    return i < line.size() && (line[i] == '.' || line[i] == ')') ? line[i] : '.';
  }
  std::size_t at = line.find_first_of("*+-");
  return at == std::string_view::npos ? '-' : line[at];
}

// The hash of "container:list:", the start number as None or Some(N), ":"
// and the marker, taken piece by piece.
std::uint64_t list_seed(std::optional<std::uint64_t> start_number, char marker) {
  using platform::base::fnv1a64_update;
  std::uint64_t hash = fnv1a64_update(platform::base::kFnv1a64OffsetBasis, "container:list:");
  if (start_number) {
    char digits[20];
    std::size_t at = sizeof digits;
    std::uint64_t n = *start_number;
    do {
      digits[--at] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    hash = fnv1a64_update(hash, "Some(");
    hash = fnv1a64_update(hash, std::string_view(digits + at, sizeof digits - at));
    hash = fnv1a64_update(hash, ")");
  } else {
    hash = fnv1a64_update(hash, "None");
  }
  hash = fnv1a64_update(hash, ":");
  return fnv1a64_update(hash, std::string_view(&marker, 1));
}

// The part of an event that the structure pass reads.
struct Mark {
  EventType type = EventType::kText;
  Tag tag = Tag::kParagraph;
  bool ordered = false;
  // An ordered list's start number, which has at most nine digits; for an
  // end, the number of ends in a row that it stands for; for a line of an
  // HTML block that begins with a tab a container's marker took in part, the
  // columns left of it (which the line's text holds as spaces).
  std::uint32_t number = 0;
  // Offsets take 32 bits, as those of the structure nodes made from them.
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

class StructurePass {
 public:
  // `block_ranges` and `block_hashes`: the body-relative range of every block
  // and the hash of its source, which a leaf over the same range reuses.
  // `root_count`: at least the number of roots the pass will make. For a
  // pass over a part of the body, `first_block` is the index of the part's
  // first block in the whole body's blocks (the lookup, ranges and hashes
  // are the part's) and `first_ordinal` the number of nodes before the part.
  // A pass that only `counts` numbers the nodes and the roots it would make
  // and makes none. Given `roots_out`, a pass puts its roots there, which
  // must be exactly as many as the pass makes, and its tree holds none.
  StructurePass(std::string_view body, std::size_t offset, RangeLookup& lookup, std::span<const TextRange> block_ranges,
                std::span<const std::uint64_t> block_hashes, std::size_t root_count, std::size_t first_block = 0,
                std::uint64_t first_ordinal = 0, bool counts = false, std::span<StructureNode> roots_out = {})
      : body_(body),
        offset_(offset),
        lookup_(lookup),
        block_ranges_(block_ranges),
        block_hashes_(block_hashes),
        first_block_(first_block),
        first_ordinal_(first_ordinal),
        ordinal_(first_ordinal),
        counts_(counts),
        roots_out_(roots_out),
        to_span_(roots_out.data() != nullptr) {
    if (!counts_ && !to_span_) builder_.roots().reserve(root_count);
  }

  // The number of nodes and of roots the pass has made.
  std::uint64_t nodes() const { return ordinal_ - first_ordinal_; }
  std::size_t roots() const { return roots_; }

  void on(const Mark& ev) {
    TextRange r{ev.start, ev.end};
    if (ev.type == EventType::kStart) {
      switch (ev.tag) {
        case Tag::kList: {
          Open& n = open(StructureNode::Kind::List, r, 0);
          if (ev.ordered) n.start_number = ev.number;
          n.marker = list_marker(body_.substr(ev.start, ev.end - ev.start), ev.ordered);
          n.id ^= list_seed(ev.ordered ? std::optional<std::uint64_t>(ev.number) : std::nullopt, n.marker);
          break;
        }
        case Tag::kItem: open(StructureNode::Kind::ListItem, r, 0x12f1c828bf380aa5ULL); break;
        case Tag::kBlockQuote: open(StructureNode::Kind::Quote, r, 0xcb0066513cb685a5ULL); break;
        case Tag::kParagraph:
          if (open_.size() >= 2 && open_.back().kind == StructureNode::Kind::ListItem &&
              open_[open_.size() - 2].kind == StructureNode::Kind::List) {
            open_[open_.size() - 2].tight = false;
            const Open& item = open_.back();
            if (auto idx = lookup_.take({item.start - offset_, item.end - offset_})) {
              add_leaf(r, idx);
              break;
            }
          }
          add_leaf(r, lookup_.take(r));
          break;
        case Tag::kHeading:
        case Tag::kCodeBlock:
        case Tag::kTable: add_leaf(r, lookup_.take(r)); break;
        default: break;
      }
      return;
    }
    if (ev.type == EventType::kEnd) {
      // Each end closes the innermost open container; a list item takes
      // the block over its whole range as its own first child.
      for (std::uint32_t k = 0; k < ev.number; ++k) {
        std::optional<std::size_t> own_block;
        if (!open_.empty() && open_.back().kind == StructureNode::Kind::ListItem) {
          const Open& item = open_.back();
          own_block = lookup_.take({item.start - offset_, item.end - offset_});
        }
        close(own_block);
      }
      return;
    }
    switch (ev.type) {
      case EventType::kRule: add_leaf(r, lookup_.take(r)); break;
      case EventType::kText:
      case EventType::kInlineMath:
      case EventType::kDisplayMath:
        if (!open_.empty() && open_.back().kind == StructureNode::Kind::ListItem) {
          if (auto idx = lookup_.take(r)) add_leaf(r, idx);
        }
        break;
      case EventType::kHtml: {
        if (counts_) {
          ++ordinal_;
          if (open_.empty()) ++roots_;
          break;
        }
        StructureNode& n = add();
        n.kind = StructureNode::Kind::RawHtml;
        std::string_view html = body_.substr(ev.start, ev.end - ev.start);
        if (ev.number > 0 && !html.empty()) {
          // A tab that a container's marker took in part: its other columns.
          html_.assign(ev.number, ' ');
          html_.append(html.substr(1));
          html = html_;
        }
        builder_.set_text(n, html);
        n.start = ev.start + offset_;
        n.end = ev.end + offset_;
        n.id = platform::base::fnv1a64(html) ^ detail::rotl32(ordinal_++);
        break;
      }
      default: break;
    }
  }

  StructureTree finish() {
    while (!open_.empty()) close();
    if (to_span_ && roots_ != roots_out_.size()) throw std::logic_error("a part made other roots than it counted");
    return builder_.finish();
  }

 private:
  // Opens a container; its children gather after its mark in `done_`.
  struct Open;
  Open& open(StructureNode::Kind kind, TextRange r, std::uint64_t seed) {
    Open& o = open_.emplace_back();
    o.first_child = done_.size();
    o.kind = kind;
    o.start = r.start + offset_;
    o.end = r.end + offset_;
    o.id = seed ^ detail::rotl32(ordinal_++);
    return o;
  }
  void add_leaf(TextRange r, std::optional<std::size_t> index) {
    if (counts_) {
      ++ordinal_;
      if (open_.empty()) ++roots_;
      return;
    }
    StructureNode& n = add();
    n.kind = StructureNode::Kind::Block;
    n.start = r.start + offset_;
    n.end = r.end + offset_;
    if (index) n.set_index(*index + first_block_);
    std::uint64_t hash = index && block_ranges_[*index] == r
                             ? block_hashes_[*index]
                             : platform::base::fnv1a64(body_.substr(r.start, r.end - r.start));
    n.id = hash ^ detail::rotl32(ordinal_++);
  }

  // A new node: a root, or a finished child of an open container. Those
  // wait in `done_` until their container closes; it then places the nodes
  // after its mark as its child list.
  StructureNode& add() { return open_.empty() ? new_root() : done_.emplace_back(); }
  StructureNode& new_root() {
    if (!to_span_) {
      ++roots_;
      return builder_.roots().emplace_back();
    }
    if (roots_ == roots_out_.size()) throw std::logic_error("a part made more roots than it counted");
    return roots_out_[roots_++];
  }

  // A list item's leaf for its own block (`own_block`, the block's index)
  // goes first among its children.
  void close(std::optional<std::size_t> own_block = std::nullopt) {
    if (open_.empty()) return;
    if (counts_) {
      if (own_block) ++ordinal_;
      if (open_.size() == 1) ++roots_;
      open_.pop_back();
      return;
    }
    const Open& o = open_.back();
    StructureNode node;
    node.kind = o.kind;
    node.id = o.id;
    node.start = o.start;
    node.end = o.end;
    node.set_start_number(o.start_number);
    node.marker = o.marker;
    node.tight = o.tight;
    StructureNode own;
    if (own_block) {
      own.start = o.start;
      own.end = o.end;
      own.set_index(*own_block + first_block_);
      own.id = kItemBlockSeed ^ detail::rotl32(ordinal_++);
    }
    auto first = done_.begin() + static_cast<std::ptrdiff_t>(o.first_child);
    builder_.place(node, own_block ? &own : nullptr, std::span<const StructureNode>(first, done_.end()));
    done_.erase(first, done_.end());
    if (open_.size() > 1) done_.push_back(node);
    else new_root() = node;
    open_.pop_back();
  }

  // An open container: the fields of its node, which is made when it
  // closes; kept apart from a node's so that a deep nest of them stays small.
  struct Open {
    std::uint64_t id = 0;
    std::uint32_t start = 0;  // as a node's
    std::uint32_t end = 0;
    std::size_t first_child = 0;  // in done_
    detail::OptionalNumber<std::uint64_t, std::uint32_t> start_number;  // List
    StructureNode::Kind kind = StructureNode::Kind::List;
    char marker = '-';  // List
    bool tight = true;  // List
  };

  std::string_view body_;
  std::size_t offset_;
  RangeLookup& lookup_;
  std::span<const TextRange> block_ranges_;
  std::span<const std::uint64_t> block_hashes_;
  std::size_t first_block_;
  std::uint64_t first_ordinal_;
  std::uint64_t ordinal_;
  bool counts_;
  std::span<StructureNode> roots_out_;
  bool to_span_;
  std::size_t roots_ = 0;
  std::deque<Open> open_;  // grows with the nesting without moving what is open
  std::vector<StructureNode> done_;
  detail::StructureBuilder builder_;
  std::string html_;  // a line of an HTML block with a partly taken tab
};

// The FNV-1a hash of the source of every range. Four ranges are hashed side
// by side, each lane taking the next range when its own ends, so that the
// multiplications of one lane overlap those of the others.
void flat_source_hashes(std::string_view body, std::span<const TextRange> ranges, std::span<std::uint64_t> out) {
  constexpr std::size_t kLanes = 4;
  std::size_t next = 0;
  if (ranges.size() >= kLanes) {
    // Lane k hashes range `index[k]`; `at[k]`..`stop[k]` is what is left of it.
    std::size_t index[kLanes];
    const unsigned char* at[kLanes];
    const unsigned char* stop[kLanes];
    std::uint64_t hash[kLanes];
    auto take_next = [&](std::size_t k) {
      index[k] = next;
      at[k] = reinterpret_cast<const unsigned char*>(body.data()) + ranges[next].start;
      stop[k] = reinterpret_cast<const unsigned char*>(body.data()) + ranges[next].end;
      hash[k] = platform::base::kFnv1a64OffsetBasis;
      ++next;
    };
    for (std::size_t k = 0; k < kLanes; ++k) take_next(k);
    while (true) {
      std::size_t common = static_cast<std::size_t>(stop[0] - at[0]);
      for (std::size_t k = 1; k < kLanes; ++k) common = std::min(common, static_cast<std::size_t>(stop[k] - at[k]));
      const unsigned char *a0 = at[0], *a1 = at[1], *a2 = at[2], *a3 = at[3];
      std::uint64_t h0 = hash[0], h1 = hash[1], h2 = hash[2], h3 = hash[3];
      for (std::size_t i = 0; i < common; ++i) {
        h0 = (h0 ^ a0[i]) * platform::base::kFnv1a64Prime;
        h1 = (h1 ^ a1[i]) * platform::base::kFnv1a64Prime;
        h2 = (h2 ^ a2[i]) * platform::base::kFnv1a64Prime;
        h3 = (h3 ^ a3[i]) * platform::base::kFnv1a64Prime;
      }
      hash[0] = h0, hash[1] = h1, hash[2] = h2, hash[3] = h3;
      bool running[kLanes] = {true, true, true, true};
      bool all_running = true;
      for (std::size_t k = 0; k < kLanes; ++k) {
        at[k] += common;
        if (at[k] != stop[k]) continue;
        out[index[k]] = hash[k];
        if (next < ranges.size()) take_next(k);
        else running[k] = all_running = false;
      }
      if (!all_running) {
        // No range is left for a lane that ended: the others finish alone.
        for (std::size_t k = 0; k < kLanes; ++k) {
          if (!running[k]) continue;
          std::string_view rest(reinterpret_cast<const char*>(at[k]), static_cast<std::size_t>(stop[k] - at[k]));
          out[index[k]] = platform::base::fnv1a64_update(hash[k], rest);
        }
        break;
      }
    }
  }
  for (; next < ranges.size(); ++next)
    out[next] = platform::base::fnv1a64(body.substr(ranges[next].start, ranges[next].end - ranges[next].start));
}

// The content hash of every block's range. A range that holds the ranges of
// later blocks (the first block of a list item spans the item, nested lists
// included) hashes its own bytes around them and, in their place, their
// hashes, so that each byte is hashed once however deep the nesting: with
// the source of each such range hashed whole, a list nested thousands deep
// cost time in the square of its size. A range that holds no other is the
// FNV-1a hash of its bytes.
void source_hashes(std::string_view body, std::span<const TextRange> ranges, std::span<std::uint64_t> out) {
  constexpr std::size_t kNone = SIZE_MAX;
  // The nearest earlier range that holds each range, found with the stack of
  // ranges that hold the current one.
  std::vector<std::size_t> holder(ranges.size(), kNone);
  std::vector<std::size_t> open;
  bool nested = false;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const TextRange& r = ranges[i];
    while (!open.empty()) {
      const TextRange& o = ranges[open.back()];
      if (o.start <= r.start && r.end <= o.end && o != r) break;
      open.pop_back();
    }
    if (!open.empty()) {
      holder[i] = open.back();
      nested = true;
    }
    open.push_back(i);
  }
  if (!nested) return flat_source_hashes(body, ranges, out);

  // Ranges that hold no other, hashed side by side as usual.
  std::vector<bool> holds(ranges.size(), false);
  for (std::size_t h : holder)
    if (h != kNone) holds[h] = true;
  std::vector<TextRange> plain;
  std::vector<std::size_t> plain_index;
  for (std::size_t i = 0; i < ranges.size(); ++i)
    if (!holds[i]) {
      plain.push_back(ranges[i]);
      plain_index.push_back(i);
    }
  std::vector<std::uint64_t> plain_hashes(plain.size());
  flat_source_hashes(body, plain, plain_hashes);
  for (std::size_t k = 0; k < plain.size(); ++k) out[plain_index[k]] = plain_hashes[k];

  // The others from the last to the first, so that what a range holds is
  // done before it: each folds in its direct inner ranges in order.
  std::vector<std::size_t> first_inner(ranges.size(), kNone), next_inner(ranges.size(), kNone);
  for (std::size_t i = ranges.size(); i-- > 0;)
    if (holder[i] != kNone) {
      next_inner[i] = first_inner[holder[i]];
      first_inner[holder[i]] = i;
    }
  for (std::size_t i = ranges.size(); i-- > 0;) {
    if (!holds[i]) continue;
    std::uint64_t hash = platform::base::kFnv1a64OffsetBasis;
    std::size_t at = ranges[i].start;
    for (std::size_t c = first_inner[i]; c != kNone; c = next_inner[c]) {
      if (ranges[c].start > at) hash = platform::base::fnv1a64_update(hash, body.substr(at, ranges[c].start - at));
      char inner[8];
      for (int b = 0; b < 8; ++b) inner[b] = static_cast<char>(out[c] >> (8 * b));
      hash = platform::base::fnv1a64_update(hash, std::string_view(inner, 8));
      at = std::max(at, ranges[c].end);
    }
    out[i] = platform::base::fnv1a64_update(hash, body.substr(at, ranges[i].end - at));
  }
}

bool has_non_white(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (!detail::is_ascii_white(c)) return true;
      ++i;
      continue;
    }
    auto d = detail::decode_at(s, i);
    if (!detail::is_white(d.c)) return true;
    i += d.len;
  }
  return false;
}

constexpr std::uint32_t bit(Tag t) { return 1u << static_cast<unsigned>(t); }

// Runs the block pass while the parser streams its events, and keeps what
// the structure pass and the alignment comments need from them.
class ParseSink final : public md::EventSink {
 public:
  ParseSink(std::string_view body, ParseMode mode) : pass_(body, mode), body_(body) {}

  // What to do once the events are over, on the thread that sent them.
  std::function<void()> when_finished;
  void on_finish() override {
    if (when_finished) when_finished();
  }

  // May come on another thread than the events.
  void on_leaf_count(std::size_t count) override { pass_.reserve(count); }

  void on_event(const md::Event& ev) override {
    if (!started_) [[unlikely]] {
      started_ = true;
      thread_ = std::this_thread::get_id();
      steps_at_start_ = steps_seen_ = detail::work_steps;
    }
    pass_.on(ev);
    // Most events are inline content the structure pass does not read; they
    // are turned away with two well-predicted tests.
    if (ev.type == EventType::kText || ev.type == EventType::kInlineMath || ev.type == EventType::kDisplayMath) {
      if (in_item_) keep(ev);
      return;
    }
    if (ev.type == EventType::kStart || ev.type == EventType::kEnd) {
      if ((kBlockTags >> static_cast<unsigned>(ev.tag) & 1u) != 0) on_block_tag(ev);
      return;
    }
    if (ev.type == EventType::kRule || ev.type == EventType::kHtml) keep(ev);
  }

  bool at_rest() const { return containers_.empty() && pass_.at_rest(); }

  // Takes the HTML blocks and footnote labels of `later`, a sink of the
  // events of the text after this one's, after its own.
  void append_lists(ParseSink&& later) {
    html_blocks_.insert(html_blocks_.end(), later.html_blocks_.begin(), later.html_blocks_.end());
    for (std::string& label : later.footnote_labels_) footnote_labels_.push_back(std::move(label));
  }

  BlockPass pass_;
  PieceList<Mark> marks_;
  std::size_t top_level_marks_ = 0;  // start and single marks outside lists, items and quotes
  std::vector<TextRange> html_blocks_;
  std::vector<std::string> footnote_labels_;

 private:
  std::string_view body_;
  static constexpr std::uint32_t kBlockTags = bit(Tag::kList) | bit(Tag::kItem) | bit(Tag::kBlockQuote) |
                                              bit(Tag::kHtmlBlock) | bit(Tag::kFootnoteDefinition) |
                                              bit(Tag::kParagraph) | bit(Tag::kHeading) | bit(Tag::kCodeBlock) |
                                              bit(Tag::kTable);

  void on_block_tag(const md::Event& ev) {
    const bool starts = ev.type == EventType::kStart;
    // The block pass counts its steps when a block ends.
    if (!starts) steps_seen_ = detail::work_steps;
    switch (ev.tag) {
      case Tag::kList:
      case Tag::kItem:
      case Tag::kBlockQuote:
        keep(ev);
        if (starts) containers_.push_back(ev.tag);
        else if (!containers_.empty()) containers_.pop_back();
        in_item_ = !containers_.empty() && containers_.back() == Tag::kItem;
        break;
      case Tag::kHtmlBlock:
        if (starts) html_blocks_.push_back({ev.start, ev.end});
        break;
      case Tag::kFootnoteDefinition:
        if (starts) footnote_labels_.emplace_back(ev.label);
        break;
      default:  // paragraph, heading, code block, table
        if (starts) keep(ev);
        break;
    }
  }
  void keep(const md::Event& ev) {
    if (ev.type == EventType::kEnd) {
      // The ends of lists, items and quotes, which close whatever container
      // is innermost: a run of them is one mark that counts them.
      constexpr std::uint32_t kMostInARow = std::numeric_limits<std::uint32_t>::max();
      if (!marks_.empty() && marks_.back().type == EventType::kEnd && marks_.back().number != kMostInARow)
        ++marks_.back().number;
      else
        marks_.emplace_back(Mark{EventType::kEnd, ev.tag, false, 1, static_cast<std::uint32_t>(ev.start),
                                 static_cast<std::uint32_t>(ev.end)});
      return;
    }
    if (containers_.empty()) ++top_level_marks_;
    std::uint32_t number = static_cast<std::uint32_t>(ev.number);
    if (ev.type == EventType::kHtml) {
      // The text holds the columns of a partly taken tab as spaces, in place
      // of the tab's one byte.
      const std::string_view source = body_.substr(ev.start, ev.end - ev.start);
      const bool partly_taken_tab = source.starts_with('\t') && !ev.text.starts_with('\t');
      number = partly_taken_tab ? static_cast<std::uint32_t>(ev.text.size() + 1 - source.size()) : 0;
    }
    marks_.emplace_back(Mark{ev.type, ev.tag, ev.ordered, number, static_cast<std::uint32_t>(ev.start),
                             static_cast<std::uint32_t>(ev.end)});
  }
  std::vector<Tag> containers_;
  bool in_item_ = false;  // the innermost open container is a list item
  // The thread that took the events and the steps it counted for them.
  bool started_ = false;
  std::thread::id thread_;
  std::uint64_t steps_at_start_ = 0;
  std::uint64_t steps_seen_ = 0;

 public:
  // The steps counted on another thread than the caller's.
  std::uint64_t steps_elsewhere() const {
    return thread_ == std::this_thread::get_id() ? 0 : steps_seen_ - steps_at_start_;
  }
};

using platform::base::side_by_side;

// What the passes over a body give: its blocks, the hash of every block's
// source (the block's id and that of the structure leaf over the same range)
// and its structure tree.
struct BodyBlocks {
  md::ParseResult parsed;
  BlockPassResult pass;
  std::vector<std::uint64_t> hashes;
  StructureTree structure;
  std::vector<TextRange> html_blocks;
  std::vector<std::string> footnote_labels;
  // The blocks' source ranges in the whole text, when already made.
  std::vector<BlockSourceRange> sources;
};

// The source range of block `i` in the whole text.
BlockSourceRange source_range(const TextRange& range, std::uint64_t hash, std::size_t i, std::size_t offset) {
  BlockSourceRange src;
  src.start = range.start + offset;
  src.end = range.end + offset;
  src.id = hash ^ detail::rotl32(i);
  src.index = i;
  return src;
}

// The passes over the body in one piece.
BodyBlocks parse_in_one_piece(std::string_view body, std::size_t offset, ParseMode mode,
                              const md::KnownDefinitions* known = nullptr) {
  BodyBlocks out;
  ParseSink sink(body, mode);
  out.parsed = known ? md::parse(body, options_for(mode), sink, *known) : md::parse(body, options_for(mode), sink);
  out.pass = sink.pass_.finish_pass();
  out.hashes.resize(out.pass.ranges.size());
  source_hashes(body, out.pass.ranges, out.hashes);
  RangeLookup lookup(out.pass.ranges);
  StructurePass structure(body, offset, lookup, out.pass.ranges, out.hashes, sink.top_level_marks_);
  sink.marks_.drain([&](const Mark& mark) { structure.on(mark); });
  out.structure = structure.finish();
  out.html_blocks = std::move(sink.html_blocks_);
  out.footnote_labels = std::move(sink.footnote_labels_);
  return out;
}

// The passes over a large body in parts side by side. The top-level blocks
// share nothing but what the whole text's line pass found (the link
// reference definitions and footnote labels): each part's events go to a
// sink of its own, and each part's structure is built on its own. Every part
// but the last must end at rest, as the parse in one piece is between
// top-level blocks, for the joined result to be that parse's; should one not
// (or should the body have no block), the body is parsed again in one piece.
BodyBlocks parse_in_parts(std::string_view body, std::size_t offset, ParseMode mode, std::size_t wanted) {
  // The structure of each part. A node's id takes its ordinal in the whole
  // tree, so a part's nodes need the number of nodes before the part, and
  // its roots their place among the whole tree's: every part is gone
  // through twice, the first time, right after its events, to count its
  // nodes and roots without making them. A node's block index likewise
  // needs the number of blocks before the part.
  struct Part {
    std::unique_ptr<ParseSink> sink;
    bool at_rest = false;  // when its events were over
    std::vector<std::uint64_t> hashes;
    StructureTree tree;
    std::uint64_t nodes = 0;
    std::size_t roots = 0;
  };
  std::vector<Part> parts;
  auto build = [&](Part& part, std::size_t first_block, std::uint64_t first_ordinal, bool last_time,
                   std::span<StructureNode> roots_out = {}) {
    ParseSink& sink = *part.sink;
    std::span<const TextRange> ranges = sink.pass_.ranges();
    if (part.hashes.size() != ranges.size()) {
      part.hashes.resize(ranges.size());
      source_hashes(body, ranges, part.hashes);
    }
    RangeLookup lookup(ranges);
    StructurePass structure(body, offset, lookup, ranges, part.hashes, sink.top_level_marks_, first_block,
                            first_ordinal, !last_time, roots_out);
    if (last_time) sink.marks_.drain([&](const Mark& mark) { structure.on(mark); });
    else sink.marks_.for_each([&](const Mark& mark) { structure.on(mark); });
    if (last_time) {
      part.tree = structure.finish();
    } else {
      structure.finish();
      part.nodes = structure.nodes();
      part.roots = structure.roots();
    }
  };
  md::ParseResult parsed =
      md::parse_in_parts(body, options_for(mode), wanted, [&](std::size_t k, std::size_t count) -> md::EventSink& {
        if (parts.empty()) parts.reserve(count);
        Part& part = parts.emplace_back();
        part.sink = std::make_unique<ParseSink>(body, mode);
        part.sink->when_finished = [&, k, count] {
          Part& self = parts[k];
          self.at_rest = self.sink->at_rest();
          if (k + 1 == count) self.sink->pass_.finish_last();
          build(self, 0, 0, false);
        };
        return *part.sink;
      }, parts::settings().threads);
  const std::size_t count = parts.size();
  for (const Part& part : parts) detail::count_steps(part.sink->steps_elsewhere());
  bool joinable = true;
  for (std::size_t k = 0; k + 1 < count; ++k) joinable = joinable && parts[k].at_rest;
  std::vector<std::size_t> first_block(count + 1, 0);
  for (std::size_t k = 0; k < count; ++k) first_block[k + 1] = first_block[k] + parts[k].sink->pass_.block_count();
  const std::size_t total = first_block[count];
  if (!joinable || total == 0) return parse_in_one_piece(body, offset, mode);
  std::vector<std::uint64_t> first_ordinal(count, 0);
  for (std::size_t k = 1; k < count; ++k) first_ordinal[k] = first_ordinal[k - 1] + parts[k - 1].nodes;
  // The roots of the whole tree, which each part writes in its place.
  std::vector<std::size_t> first_root(count + 1, 0);
  for (std::size_t k = 0; k < count; ++k) first_root[k + 1] = first_root[k] + parts[k].roots;
  std::vector<StructureNode> roots(first_root[count]);

  // The joined lists are made on a thread of their own while the parts are
  // built again; each part then moves its blocks, ranges and hashes to them
  // and, unless alignment comments may still move the ranges, makes its
  // blocks' source ranges.
  const bool with_sources = mode != kAlignedMode;
  BodyBlocks out;
  std::promise<void> made;
  std::shared_future<void> lists_ready = made.get_future().share();
  auto make_lists = [&] {
    try {
      out.pass.blocks.reserve(total);
      advise_huge_pages(out.pass.blocks.data(), total * sizeof(BlockData));
      out.pass.blocks.resize(total);
      out.pass.ranges.resize(total);
      out.hashes.resize(total);
      if (with_sources) out.sources.resize(total);
      made.set_value();
    } catch (...) {
      made.set_exception(std::current_exception());
    }
  };
  {
    std::jthread maker;
    try {
      maker = std::jthread(make_lists);
    } catch (const std::system_error&) {
      make_lists();
    }
    side_by_side(count, std::max<std::size_t>(parts::settings().threads, 1), [&](std::size_t k) {
      Part& part = parts[k];
      build(part, first_block[k], first_ordinal[k], true,
            std::span<StructureNode>(roots).subspan(first_root[k], first_root[k + 1] - first_root[k]));
      lists_ready.get();
      const std::size_t n = first_block[k + 1] - first_block[k];
      part.sink->pass_.move_to(std::span<BlockData>(out.pass.blocks).subspan(first_block[k], n),
                               std::span<TextRange>(out.pass.ranges).subspan(first_block[k], n));
      std::copy(part.hashes.begin(), part.hashes.end(),
                out.hashes.begin() + static_cast<std::ptrdiff_t>(first_block[k]));
      if (with_sources) {
        for (std::size_t i = first_block[k]; i < first_block[k + 1]; ++i)
          out.sources[i] = source_range(out.pass.ranges[i], out.hashes[i], i, offset);
      }
    });
  }

  out.parsed = std::move(parsed);
  ParseSink& joined = *parts[0].sink;
  detail::StructureBuilder builder;
  builder.roots() = std::move(roots);
  // The parts' trees hold no roots: this takes over their child lists.
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0) {
      joined.append_lists(std::move(*parts[k].sink));
      parts[k].sink.reset();
    }
    builder.append(std::move(parts[k].tree));
  }
  out.structure = builder.finish();
  out.html_blocks = std::move(joined.html_blocks_);
  out.footnote_labels = std::move(joined.footnote_labels_);
  return out;
}

}  // namespace

std::size_t parts::part_count(std::size_t body_size) {
  const Settings& s = settings();
  if (body_size < s.min_bytes || s.max_parts < 2) return 1;
  const std::size_t count = std::clamp<std::size_t>(body_size / std::max<std::size_t>(s.part_bytes, 1), 1, s.max_parts);
  // As many parts for every thread, so that none is left with one more.
  const std::size_t threads = std::max<std::size_t>(s.threads, 1);
  return count > threads ? count / threads * threads : count;
}

parts::Settings& parts::settings() {
  static Settings settings{1u << 20, 512u << 10, 32,
                           std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8)};
  return settings;
}

BlockPassResult blocks_from_events(std::string_view body, ParseMode mode) {
  BlockPass pass(body, mode);
  struct Sink final : md::EventSink {
    explicit Sink(BlockPass& p) : pass(p) {}
    void on_leaf_count(std::size_t count) override { pass.reserve(count); }
    void on_event(const md::Event& ev) override { pass.on(ev); }
    BlockPass& pass;
  } sink(pass);
  md::parse(body, options_for(mode), sink);
  return pass.finish_pass();
}

namespace {

ParsedDocument parse_document(std::string_view text, ParseMode mode, const md::KnownDefinitions* known) {
  ParsedDocument doc;
  FrontMatterSplit split = split_front_matter(text);
  doc.front_matter = std::move(split.front_matter);
  std::string_view body = split.body;
  std::size_t offset = text.size() - body.size();

  detail::count_steps(body.size());
  const std::size_t wanted = known ? 1 : parts::part_count(body.size());
  BodyBlocks parsed =
      wanted > 1 ? parse_in_parts(body, offset, mode, wanted) : parse_in_one_piece(body, offset, mode, known);
  doc.link_definitions.reserve(parsed.parsed.definitions.size());
  for (const md::ReferenceDefinition& d : parsed.parsed.definitions)
    doc.link_definitions.push_back(LinkDefinition{std::string(d.normalized_label), std::string(d.destination),
                                                  std::string(d.title), d.start + offset, d.end + offset});
  if (!doc.link_definitions.empty()) doc.link_definition_index = LinkDefinitionIndex(doc.link_definitions);
  doc.footnote_labels = std::move(parsed.footnote_labels);
  doc.crlf = text.find("\r\n") != std::string_view::npos;
  doc.contents_markers = table_of_contents::count_contents_markers(text);
  BlockPassResult& pass = parsed.pass;
  std::vector<std::uint64_t>& hashes = parsed.hashes;
  doc.structure = std::move(parsed.structure);
  if (mode == kAlignedMode) {
    std::vector<TextRange> before = pass.ranges;
    alignment::apply_comments_from_html_blocks(body, parsed.html_blocks, pass.blocks, pass.ranges);
    for (std::size_t i = 0; i < pass.ranges.size(); ++i) {
      const TextRange& r = pass.ranges[i];
      if (r != before[i]) hashes[i] = platform::base::fnv1a64(body.substr(r.start, r.end - r.start));
    }
  }

  if (parsed.sources.size() == pass.ranges.size()) {
    doc.block_sources = std::move(parsed.sources);
  } else {
    doc.block_sources.reserve(pass.blocks.size());
    for (std::size_t i = 0; i < pass.ranges.size(); ++i)
      doc.block_sources.push_back(source_range(pass.ranges[i], hashes[i], i, offset));
  }
  if (!doc.footnote_labels.empty())
    for (std::size_t k = 0; k < doc.block_sources.size(); ++k)
      if (const std::size_t i = doc.block_sources[k].index;
          i < pass.blocks.size() && pass.blocks[i].block_type.kind == BlockType::Kind::FootnoteDefinition)
        doc.footnote_records.push_back(static_cast<std::uint32_t>(k));
  std::size_t cursor = offset;
  auto examine = [&](std::size_t from, std::size_t to) {
    if (has_non_white(text.substr(from, to - from)))
      doc.source_only_regions.push_back(SourceOnlyRegion{kSourceOnlyMessage, from, to});
  };
  for (const BlockSourceRange& src : doc.block_sources) {
    if (src.start > cursor) examine(cursor, src.start);
    cursor = std::max<std::size_t>(cursor, src.end);
  }
  if (cursor < text.size()) examine(cursor, text.size());
  doc.blocks = std::move(pass.blocks);
  doc.sourced_empty_paragraph = source_document::holds_sourced_empty_paragraph(doc);
  return doc;
}

}  // namespace

ParsedDocument parse_markdown_with_mode(std::string_view text, ParseMode mode) {
  return parse_document(text, mode, nullptr);
}

ParsedDocument detail::parse_with_definitions(std::string_view text, ParseMode mode,
                                              const md::KnownDefinitions& known) {
  return parse_document(text, mode, &known);
}

ParsedDocument detail::parse_part_of(std::string_view text, ParseMode mode, const ParsedDocument& whole) {
  if (whole.link_definitions.empty()) return parse_document(text, mode, nullptr);
  detail::DocumentDefinitions known(whole);
  return parse_document(text, mode, &known);
}

const md::ReferenceDefinition* detail::DocumentDefinitions::find(std::string_view normalized_label) const {
  auto at = doc_.link_definition_index.find(doc_.link_definitions, normalized_label);
  if (!at) return nullptr;
  const LinkDefinition& d = doc_.link_definitions[*at];
  found_.label = d.normalized_label;
  found_.normalized_label = d.normalized_label;
  found_.destination = d.destination;
  found_.title = d.title;
  found_.start = d.start;
  found_.end = d.end;
  return &found_;
}

namespace {

// Where a label's search starts in a table of `slots` entries (a power of two).
std::size_t label_slot(std::string_view label, std::size_t slots) {
  return static_cast<std::size_t>(platform::base::fnv1a64(label)) & (slots - 1);
}

}  // namespace

LinkDefinitionIndex::LinkDefinitionIndex(std::span<const LinkDefinition> definitions) {
  std::size_t slots = 16;
  while (slots < definitions.size() * 2) slots *= 2;
  slots_.assign(slots, 0);
  for (std::size_t i = 0; i < definitions.size(); ++i) {
    std::size_t at = label_slot(definitions[i].normalized_label, slots);
    while (slots_[at] != 0) at = (at + 1) & (slots - 1);
    slots_[at] = static_cast<std::uint32_t>(i + 1);
  }
}

std::optional<std::size_t> LinkDefinitionIndex::find(std::span<const LinkDefinition> definitions,
                                                     std::string_view normalized_label) const {
  if (slots_.empty()) {
    // No index made: the list is looked through.
    for (std::size_t i = 0; i < definitions.size(); ++i)
      if (definitions[i].normalized_label == normalized_label) return i;
    return std::nullopt;
  }
  for (std::size_t at = label_slot(normalized_label, slots_.size()); slots_[at] != 0;
       at = (at + 1) & (slots_.size() - 1)) {
    std::size_t i = slots_[at] - 1;
    if (i < definitions.size() && definitions[i].normalized_label == normalized_label) return i;
  }
  return std::nullopt;
}

ParsedDocument parse_markdown(std::string_view text, bool apply_alignment) {
  return parse_markdown_with_mode(text, apply_alignment ? kAlignedMode : kExtendedMode);
}

std::vector<std::pair<std::size_t, std::size_t>> collect_commonmark_events(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  auto parsed = md::parse(text, md::kPlain);
  for (const md::Event& ev : parsed.events) {
    if (ev.type == EventType::kStart && ev.tag == Tag::kLink &&
        (ev.link_type == md::LinkType::kAutolink || ev.link_type == md::LinkType::kEmail))
      out.emplace_back(ev.start, ev.end);
  }
  return out;
}

std::vector<MathSpan> parse_body_for_export(std::string_view text, bool enabled) {
  std::vector<MathSpan> out;
  if (!enabled) return out;
  std::string_view body = split_front_matter(text).body;
  std::size_t offset = text.size() - body.size();
  auto parsed = md::parse(body, md::kExtended);
  for (const md::Event& ev : parsed.events) {
    if (ev.type != EventType::kInlineMath && ev.type != EventType::kDisplayMath) continue;
    auto span = math_regions::recognize_math_span(body, ev.start, ev.end, ev.text, ev.type == EventType::kDisplayMath);
    if (!span) continue;
    span->range.start += offset;
    span->range.end += offset;
    span->inner.start += offset;
    span->inner.end += offset;
    out.push_back(std::move(*span));
  }
  return out;
}

namespace detail {

void block_source_hashes(std::string_view body, std::span<const TextRange> ranges, std::span<std::uint64_t> out) {
  source_hashes(body, ranges, out);
}

}  // namespace detail

}  // namespace nuv_document
