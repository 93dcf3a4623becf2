// CommonMark event parser with the extensions the document model needs
// (pipe tables, footnotes, strikethrough, task lists, math, metadata blocks,
// heading attributes, wiki links, superscript, subscript, block quote tags,
// smart punctuation)
// and a standard HTML renderer.
//
// The parser turns a UTF-8 text into a flat stream of events in document
// order. Container elements give a kStart and a kEnd event carrying the same
// tag; everything else is a single event. Every event carries the byte range
// [start, end) of the source text that produced it. Parsing never fails and
// runs in time linear in the input; the number of events is bounded by a
// small constant times the input's size (see tables below for the one place
// where this shapes the result).
//
// A line ends at a line feed, a carriage return or both (CR LF), in blocks
// and inline content alike. A UTF-8 byte order mark at the start of the text
// is skipped; offsets still count it.
//
// Range conventions (what callers may rely on):
// - All ranges lie inside the input and start and end on UTF-8 character
//   boundaries. Ranges nest: the range of every event lies within the range
//   of each enclosing start event. An end event repeats the range of its
//   start event.
// - A start event's range covers the whole element: a list item its nested
//   lists, a block quote all its lines (lazy continuation lines included), a
//   table every row, a link or image everything from "[" or "![" to the
//   closing ")" or "]", an emphasis its delimiters.
// - A block's range starts at the first character of its own syntax, after
//   container markers and indentation: the ">" of a quote, the list marker of
//   an item, the "#" of an ATX heading, the fence of a fenced code block, the
//   first character of a paragraph, the "[" of a footnote definition. An
//   indented code block starts after its four columns of indentation (at a
//   tab that is only partly consumed). An HTML block starts where its raw text
//   starts: after container markers, its indentation included.
// - A block's range ends after the line ending of its last line (or at the
//   end of the input). Blank lines that follow a block belong to no block;
//   trailing blank lines of a list item or an indented code block are not part
//   of it.
// - Lists: an item of a tight list carries no paragraph events; its inline
//   events come straight inside the item. Items of a loose list carry
//   paragraphs. A list item's task marker (kTaskMarker, range "[ ]" or "[x]")
//   comes right after the item start in a tight list and right after the
//   paragraph start in a loose one; an item that is only "- [ ]" still yields
//   the marker (and no paragraph). The marker stands on the line of the list
//   marker, before any link reference definitions; when the item starts with
//   an underlined heading, the marker comes before the heading.
// - Code blocks: one kText event per content line; its text is the line
//   without the block's indentation and ends with a single LF even when the
//   source uses CRLF (or has no line ending on its last line). Its range runs
//   from the first kept character of the line to the end of the line ending.
// - HTML blocks: one kHtml event per line; the text is the raw source of the
//   line from the start of its content (indentation included) through its line
//   ending, and equals the event's range.
// - Inline text may arrive in several kText events; backslash escapes and
//   entity and numeric character references are resolved in the text, while
//   the range covers the source form. Soft breaks cover the line ending; hard
//   breaks cover the trailing spaces (or the backslash) and the line ending.
// - Link and image destinations are unescaped and entity-decoded without
//   percent-encoding; titles likewise. The label of a reference link is the
//   label as written (for collapsed and shortcut forms, the link text).
// - Autolinks: destination is the text between the angle brackets; for an
//   e-mail autolink it is the address without any "mailto:".
// - Inline math is "$...$" (the opening "$" not followed and the closing
//   "$" not preceded by white space), display math "$$...$$" (may span lines
//   within a paragraph). Both are parsed like code spans; the text is the
//   content between the delimiters (container markers removed, line endings
//   as LF), the range covers the delimiters.
// - Footnote references are recognised only for labels that have a
//   definition; footnote labels contain no white space. Labels are given as
//   written.
// - Strikethrough (kStrikethrough) needs exactly two tildes on each side.
// - Table: kTableHead holds the header cells directly (no row); every body
//   row is a kTableRow with exactly as many cells as the header (missing
//   cells are empty, extra ones dropped). A cell's range is its content
//   without the surrounding white space and pipes (an empty range where a
//   cell is empty, and at the end of its row where it is missing). In cell
//   text an escaped pipe stands for a pipe, also inside code spans.
//   The empty cells a table adds for missing ones are limited to one per
//   byte of the table's source plus 4096: a row that would pass that limit
//   is no row; it ends the table like any other block start would.
// - A table starts on the header line only: when that line ends a longer
//   paragraph, the lines before it stay a paragraph of their own. A line that
//   starts a list item is no delimiter row.
// - Link reference definitions and the task marker are taken from a
//   paragraph when it closes; a paragraph made only of definitions yields no
//   events.
// - Footnote definitions "[^label]: text" take lines indented by four
//   columns (and lazy paragraph lines); they cannot interrupt a paragraph.
//   The content of the first line starts at its first non-blank character.
//   A reference right after "!" is a reference; the "!" stays text.
// - Metadata block (kMetadataBlocks): the first line of the text is "---" or
//   "+++", the next line is not blank, and a later line "---" or "..." (for
//   "---") or "+++" closes it; it yields kStart kMetadataBlock, one kText of
//   the lines between, kEnd. Without a closing line nothing special happens.
// - Heading attributes (kHeadingAttributes): a trailing "{#id .class ...}" on
//   the heading's last line is removed from the content; its "#" word gives
//   `id`, its "." words `classes`.
// - Superscript (kSuperscript) "^x^" and subscript (kSubscript) "~x~" pair
//   single delimiters like emphasis; with both strikethrough and subscript,
//   one tilde is subscript and two are strikethrough.
// - Block quote tags (kBlockQuoteTags): a quote whose first line is exactly
//   "[!NOTE]", "[!TIP]", "[!IMPORTANT]", "[!WARNING]" or "[!CAUTION]" (any
//   letter case) carries the word in upper case as the text of its start
//   event; that line is not content.
// - Smart punctuation (kSmartPunctuation): straight quotes that pair become
//   curly opening and closing quotes (a lone ' an apostrophe, a lone " an
//   opening quote), "--" an en dash, "---" an em dash (longer runs mix them),
//   "..." an ellipsis; only the text of kText events changes.
// - Wiki links (kWikiLinks): "[[target]]" or "[[target|text]]" on one line;
//   destination = target, the text event covers the shown text.
//
// Strings in events point into the parsed text or into storage owned by the
// parse result (or, for the streaming form, valid during the callback only).
// A parse keeps its working buffers per thread for the next parse (released
// when they grow large); a sink may start another parse from its callback.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::markdown {

// Feature switches, combined as a bit set.
using Options = std::uint32_t;
inline constexpr Options kTables = 1u << 0;
inline constexpr Options kFootnotes = 1u << 1;
inline constexpr Options kStrikethrough = 1u << 2;
inline constexpr Options kTaskLists = 1u << 3;
inline constexpr Options kMath = 1u << 4;
inline constexpr Options kHeadingAttributes = 1u << 5;  // "# Title {#id .class}"
inline constexpr Options kMetadataBlocks = 1u << 6;     // leading "---" / "+++" block
inline constexpr Options kWikiLinks = 1u << 7;          // "[[target]]", "[[target|text]]"
inline constexpr Options kSuperscript = 1u << 8;        // "^x^"
inline constexpr Options kSubscript = 1u << 9;          // "~x~"
inline constexpr Options kBlockQuoteTags = 1u << 10;    // "> [!NOTE]" and the other four kinds
inline constexpr Options kSmartPunctuation = 1u << 11;  // curly quotes, dashes, ellipsis

inline constexpr Options kPlain = 0;
inline constexpr Options kTablesOnly = kTables;
inline constexpr Options kExtended = kTables | kFootnotes | kStrikethrough | kTaskLists | kMath;
inline constexpr Options kEveryExtension =
    kExtended | kHeadingAttributes | kMetadataBlocks | kWikiLinks | kSuperscript | kSubscript | kBlockQuoteTags |
    kSmartPunctuation;

enum class EventType : std::uint8_t {
  kStart,
  kEnd,
  kText,               // text; also one line of a code block or a metadata block
  kCode,               // inline code: text is the code content
  kInlineMath,         // text is the formula
  kDisplayMath,        // text is the formula
  kHtml,               // one line of an HTML block (raw source)
  kInlineHtml,         // raw inline HTML
  kFootnoteReference,  // label
  kSoftBreak,
  kHardBreak,
  kRule,
  kTaskMarker,         // checked
};

enum class Tag : std::uint8_t {
  kParagraph,
  kHeading,             // level; id, classes with kHeadingAttributes
  kBlockQuote,          // text = the tag word (NOTE, TIP, IMPORTANT, WARNING, CAUTION) when tagged
  kCodeBlock,           // fenced, text = info string
  kHtmlBlock,
  kList,                // ordered, number (start), tight
  kItem,
  kFootnoteDefinition,  // label
  kTable,               // alignments
  kTableHead,
  kTableRow,
  kTableCell,
  kEmphasis,
  kStrong,
  kStrikethrough,
  kLink,                // link_type, destination, title, label
  kImage,               // link_type, destination, title, label
  kMetadataBlock,
  kSuperscript,
  kSubscript,
};

enum class LinkType : std::uint8_t {
  kInline,
  kReference,
  kCollapsed,
  kShortcut,
  kAutolink,
  kEmail,
  kWiki,
};

enum class Alignment : std::uint8_t { kNone, kLeft, kCenter, kRight };

struct Event {
  EventType type = EventType::kText;
  Tag tag = Tag::kParagraph;     // kStart / kEnd only
  LinkType link_type = LinkType::kInline;
  std::uint8_t level = 0;        // heading level 1..6
  bool fenced = false;           // code block
  bool ordered = false;          // list
  bool tight = false;            // list
  bool checked = false;          // task marker
  std::size_t start = 0;
  std::size_t end = 0;
  std::uint64_t number = 0;      // start number of an ordered list
  std::string_view text;         // content of single events; info string of a fenced code block
  std::string_view label;        // footnote label; reference label of a link or image as written
  std::string_view destination;  // link or image
  std::string_view title;        // link or image
  std::string_view id;           // heading attribute id
  std::string_view classes;      // heading attribute classes, space separated
  std::span<const Alignment> alignments;  // table
};

// A link reference definition: the first definition of each normalised label.
struct ReferenceDefinition {
  std::string_view label;             // as written
  std::string_view normalized_label;  // case-folded, white space collapsed
  std::string_view destination;
  std::string_view title;
  std::size_t start = 0;  // whole definition, label included,
  std::size_t end = 0;    // through the line ending of its last line
};

// Link reference definitions known from outside a text: those of a document
// of which the text is a part. A parse given them resolves each reference
// against them first, and against the text's own definitions only for a
// label they do not hold.
class KnownDefinitions {
 public:
  virtual ~KnownDefinitions() = default;
  // The definition of a normalised label (see normalize_label), or null.
  virtual const ReferenceDefinition* find(std::string_view normalized_label) const = 0;
};

// Receives events while parsing (streaming form).
class EventSink {
 public:
  virtual ~EventSink() = default;
  // Called once before the first event with the number of leaf blocks the
  // parse found (paragraphs, headings, code and HTML blocks, tables and
  // thematic breaks), for sinks that size their output up front.
  virtual void on_leaf_count(std::size_t /*count*/) {}
  virtual void on_event(const Event& event) = 0;
  // Called once after the last event, on the thread that sent the events.
  virtual void on_finish() {}
};

class Storage;  // owns decoded strings of a parse
namespace detail {
class EventCollector;
}

// The events of a collecting parse, kept compactly: 24 bytes an event, with
// the strings that are not simply the event's source range in side arrays.
// Reading an event (by index or by iterating) gives a full Event by value;
// its strings stay valid as long as the list, the parse's storage and the
// source live.
class EventList {
 public:
  class const_iterator;

  std::size_t size() const { return packed_.size(); }
  bool empty() const { return packed_.empty(); }
  Event operator[](std::size_t i) const { return unpack(packed_[i]); }
  Event front() const { return unpack(packed_.front()); }
  Event back() const { return unpack(packed_.back()); }
  const_iterator begin() const;
  const_iterator end() const;
  // The packed records, e.g. to keep a benchmark's result observable.
  const void* data() const { return packed_.data(); }

 private:
  friend class detail::EventCollector;
  enum class Strings : std::uint8_t {
    kNone,
    kRange,   // text is the source range of the event
    kText,    // text is strings_[aux]
    kLabel,   // label is strings_[aux]
    kExtra,   // everything is extras_[aux]
  };
  struct Packed {
    EventType type;
    Tag tag;
    std::uint8_t link_and_strings;  // LinkType in the low nibble, Strings in the high one
    std::uint8_t bits;              // level (3 bits), fenced, ordered, tight, checked
    std::uint32_t aux;
    std::uint64_t start;
    std::uint64_t end;
  };
  static_assert(sizeof(Packed) == 24);
  struct Extra {
    std::string_view text, label, destination, title, id, classes;
    std::span<const Alignment> alignments;
    std::uint64_t number = 0;
  };

  Event unpack(const Packed& p) const {
    Event e;
    e.type = p.type;
    e.tag = p.tag;
    e.link_type = static_cast<LinkType>(p.link_and_strings & 0x0F);
    e.level = p.bits & 7;
    e.fenced = (p.bits >> 3) & 1;
    e.ordered = (p.bits >> 4) & 1;
    e.tight = (p.bits >> 5) & 1;
    e.checked = (p.bits >> 6) & 1;
    e.start = static_cast<std::size_t>(p.start);
    e.end = static_cast<std::size_t>(p.end);
    switch (static_cast<Strings>(p.link_and_strings >> 4)) {
      case Strings::kNone: break;
      case Strings::kRange: e.text = source_.substr(e.start, e.end - e.start); break;
      case Strings::kText: e.text = strings_[p.aux]; break;
      case Strings::kLabel: e.label = strings_[p.aux]; break;
      case Strings::kExtra: {
        const Extra& x = extras_[p.aux];
        e.text = x.text;
        e.label = x.label;
        e.destination = x.destination;
        e.title = x.title;
        e.id = x.id;
        e.classes = x.classes;
        e.alignments = x.alignments;
        e.number = x.number;
        break;
      }
    }
    return e;
  }

  std::string_view source_;
  std::vector<Packed> packed_;
  std::vector<std::string_view> strings_;
  std::vector<Extra> extras_;
};

class EventList::const_iterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using iterator_concept = std::random_access_iterator_tag;
  using value_type = Event;
  using difference_type = std::ptrdiff_t;
  using reference = Event;
  using pointer = void;

  const_iterator() = default;
  Event operator*() const { return (*list_)[index_]; }
  Event operator[](difference_type n) const { return (*list_)[index_ + static_cast<std::size_t>(n)]; }
  const_iterator& operator++() {
    ++index_;
    return *this;
  }
  const_iterator operator++(int) {
    const_iterator old = *this;
    ++index_;
    return old;
  }
  const_iterator& operator--() {
    --index_;
    return *this;
  }
  const_iterator operator--(int) {
    const_iterator old = *this;
    --index_;
    return old;
  }
  const_iterator& operator+=(difference_type n) {
    index_ += static_cast<std::size_t>(n);
    return *this;
  }
  const_iterator& operator-=(difference_type n) {
    index_ -= static_cast<std::size_t>(n);
    return *this;
  }
  friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
  friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
  friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
  friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
    return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
  }
  friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
  friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

 private:
  friend class EventList;
  const_iterator(const EventList* list, std::size_t index) : list_(list), index_(index) {}
  const EventList* list_ = nullptr;
  std::size_t index_ = 0;
};

inline EventList::const_iterator EventList::begin() const { return {this, 0}; }
inline EventList::const_iterator EventList::end() const { return {this, packed_.size()}; }

struct ParseResult {
  EventList events;
  std::vector<ReferenceDefinition> definitions;  // in document order
  std::shared_ptr<Storage> storage;
};

// Parses `source` and returns every event, stored compactly. The events refer
// to `source`, which must outlive the result.
ParseResult parse(std::string_view source, Options options);

// Streaming form: each event goes to `sink` in document order. Strings in an
// event are valid during the call only, except those that point into
// `source`. Returns the reference definitions (valid while `source` lives and
// the returned storage is kept).
ParseResult parse(std::string_view source, Options options, EventSink& sink);
// The same with definitions known from outside the text; `known` is read
// during the call only.
ParseResult parse(std::string_view source, Options options, EventSink& sink, const KnownDefinitions& known);

// Streaming in parts, for large texts. The line pass runs once over the whole
// text; then its top-level blocks are cut into at most `parts` runs of about
// equal size, and each run's events go to a sink of its own, the runs side by
// side: the calling thread and up to `threads` - 1 others (0: one thread a
// run) take the runs in order, each the next one left when it is free.
// `sink_of(index, count)` gives the sink of each run; it is called on the
// calling thread for every run before any event is sent, and so is each
// sink's on_leaf_count for its run. Each sink then gets, in order, exactly
// the events the streaming form gives for the blocks of its run (the first
// also gets the metadata block), then on_finish, on the thread that took
// the run. Concatenated in
// run order, the streams equal the streaming form's. Every run is over when
// this returns; an exception thrown by a sink is thrown again here after that.
ParseResult parse_in_parts(std::string_view source, Options options, std::size_t parts,
                           const std::function<EventSink&(std::size_t index, std::size_t count)>& sink_of,
                           std::size_t threads = 0);

// Case folding and white-space collapsing of a link label.
std::string normalize_label(std::string_view label);

// The length of the entity or numeric character reference ("&amp;",
// "&#169;", "&#xA9;") that starts at text[pos], its text as read appended
// to `out`; 0 when none starts there.
std::size_t character_reference(std::string_view text, std::size_t pos, std::string& out);

// Standard HTML rendering of a text: the CommonMark reference markup (raw
// HTML passes through unchanged), the GitHub flavour's markup for tables,
// strikethrough and task markers, footnotes as sup/div elements in place,
// math as span elements with the classes "math math-inline" and
// "math math-display".
std::string render_html(std::string_view source, Options options);
// The same with definitions known from outside the text.
std::string render_html(std::string_view source, Options options, const KnownDefinitions& known);
// HTML rendering of an event stream.
std::string render_html(std::span<const Event> events);
std::string render_html(const EventList& events);

// Streaming renderer, usable as the sink of parse().
class HtmlRenderer final : public EventSink {
 public:
  explicit HtmlRenderer(std::string& out);
  ~HtmlRenderer() override;
  void on_event(const Event& event) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform::markdown
