// The block model of a Markdown document: a flat list of typed blocks, each
// with its visible text and the inline styles on that text as byte ranges,
// and the result of parsing one text (blocks, their source ranges, the
// source-only stretches and the tree of lists, items and quotes).
//
// Every type is a plain value, except the nodes of a structure tree, which
// view memory that their tree holds. Texts are UTF-8; offsets and lengths
// count bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nuv_document/shared_value.h"

namespace platform::json {
class Value;
struct Error;
}  // namespace platform::json

namespace nuv_document {

// `None` is a table column without alignment in its delimiter row; blocks
// never have it (it stores and writes as `Left` there).
enum class BlockAlignment : std::uint8_t { Left, Center, Right, Justify, None };

namespace detail {

// An optional payload held out of line: a plain value like the record that
// holds it, but one pointer wide while empty. Block types and inline styles
// keep their rarer payloads (labels, addresses, table cells) in one, so that
// the many records without a payload stay small.
//
// Copies share the payload until one of them is written to, which then takes
// a copy of its own: the copies of a long document's blocks (the window's
// list, the parse, snapshots, block editors) hold each address and table
// once. A shared payload is never changed, so copies may be read on other
// threads.
//
// Every payload carries a version number, new at each access for writing,
// so that a reader can keep what it worked out from a payload until the
// number changes (0 without a payload); copies sharing a payload share it.
template <class T>
class PayloadBox {
 public:
  const T* get() const { return box_.holds_value() ? &box_.get().value : nullptr; }
  // The payload, made empty on first use and copied first while shared; it
  // takes a new version.
  T& make() {
    Versioned& v = box_.edit();
    v.version = next_version();
    return v.value;
  }
  std::uint64_t version() const { return box_.holds_value() ? box_.get().version : 0; }

 private:
  static std::uint64_t next_version() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
  }
  struct Versioned {
    T value;
    std::uint64_t version = 0;
  };
  SharedBox<Versioned> box_;
};

inline const std::string kNoText;

// The payload of an inline style, held as PayloadBox holds one (a pointer,
// none while empty; copies share it until one of them writes), in one
// allocation: a count of holders and the address's size, the box of the
// rarer fields, then the address's bytes. A link, the most common styled
// run of a long document, takes one small allocation however long its
// address. Addresses are parts of a document's text, so under 4 GiB.
template <class Rest>
class AddressPayload {
 public:
  AddressPayload() = default;
  AddressPayload(const AddressPayload& other) : held_(other.held_) { hold(); }
  AddressPayload(AddressPayload&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
  AddressPayload& operator=(const AddressPayload& other) {
    if (held_ != other.held_) {
      other.hold();
      release();
      held_ = other.held_;
    }
    return *this;
  }
  AddressPayload& operator=(AddressPayload&& other) noexcept {
    if (this != &other) {
      release();
      held_ = std::exchange(other.held_, nullptr);
    }
    return *this;
  }
  ~AddressPayload() { release(); }

  bool holds_value() const { return held_ != nullptr; }
  std::string_view address() const { return held_ ? std::string_view(chars(held_), held_->size) : std::string_view(); }
  const Rest* rest() const { return held_ ? held_->rest.get() : nullptr; }
  // A payload of its own with this address and the rarer fields as they were.
  void set_address(std::string_view address) {
    Held* own = make(address, held_ ? &held_->rest : nullptr);
    release();
    held_ = own;
  }
  // The rarer fields to change, the payload made this holder's own first.
  Rest& edit_rest() {
    if (!held_ || held_->holders.load(std::memory_order_acquire) != 1) set_address(address());
    return held_->rest.make();
  }

 private:
  struct Held {
    std::atomic<std::uint32_t> holders{1};
    std::uint32_t size = 0;
    PayloadBox<Rest> rest;
  };
  static const char* chars(const Held* h) { return reinterpret_cast<const char*>(h + 1); }
  static Held* make(std::string_view address, const PayloadBox<Rest>* rest) {
    void* raw = ::operator new(sizeof(Held) + address.size() + 1);
    Held* h = ::new (raw) Held;
    h->size = static_cast<std::uint32_t>(address.size());
    if (rest) h->rest = *rest;
    char* out = reinterpret_cast<char*>(h + 1);
    std::char_traits<char>::copy(out, address.data(), address.size());
    out[address.size()] = '\0';
    return h;
  }
  void hold() const {
    if (held_) held_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  void release() {
    if (held_ && held_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      held_->~Held();
      ::operator delete(static_cast<void*>(held_));
    }
    held_ = nullptr;
  }
  Held* held_ = nullptr;
};

class PayloadPool;

// An optional number, read and written as std::optional<T>, whose padding
// after its flag is free: the small fields declared after a member of this
// type marked [[no_unique_address]] sit in it, so that a record holding one
// stays one word smaller.
template <class T>
class PackedOptional {
 public:
  constexpr PackedOptional() = default;
  constexpr PackedOptional(std::nullopt_t) {}                                         // NOLINT: as std::optional
  constexpr PackedOptional(T value) : value_(value), has_(true) {}                    // NOLINT: as std::optional
  constexpr PackedOptional(std::optional<T> value) : value_(value.value_or(T{})), has_(value.has_value()) {}  // NOLINT
  constexpr operator std::optional<T>() const { return has_ ? std::optional<T>(value_) : std::nullopt; }  // NOLINT

  constexpr bool has_value() const { return has_; }
  constexpr explicit operator bool() const { return has_; }
  constexpr T& operator*() { return value_; }
  constexpr const T& operator*() const { return value_; }
  constexpr T value() const { return std::optional<T>(*this).value(); }
  constexpr T value_or(T fallback) const { return has_ ? value_ : fallback; }
  constexpr void reset() { *this = PackedOptional(); }

  friend constexpr bool operator==(const PackedOptional& a, const PackedOptional& b) {
    return a.has_ == b.has_ && (!a.has_ || a.value_ == b.value_);
  }
  friend constexpr bool operator==(const PackedOptional& a, const std::optional<T>& b) {
    return a == PackedOptional(b);
  }
  friend constexpr bool operator==(const PackedOptional& a, std::nullopt_t) { return !a.has_; }
  friend constexpr bool operator==(const PackedOptional& a, const T& b) { return a.has_ && a.value_ == b; }

 private:
  T value_{};
  bool has_ = false;
};

}  // namespace detail

enum class ReferenceLinkForm : std::uint8_t { Full, Collapsed, Shortcut };

// How a reference-style link or image refers to its definition.
struct ReferenceLink {
  std::string label;             // as written between the brackets
  std::string normalized_label;  // normalize_label(label)
  ReferenceLinkForm form = ReferenceLinkForm::Full;
  bool operator==(const ReferenceLink&) const = default;

  // Reads one value of the JSON form (block_json.h: read_reference_link).
  static std::expected<ReferenceLink, platform::json::Error> deserialize(const platform::json::Value& value);
};

// The kind of a block and its payload. Fields that the kind does not use keep
// their defaults and take no part in equality. The payloads of footnote
// definitions, fenced code, images and tables are read and set through the
// functions named after them; an unset one reads as empty.
struct BlockType {
  enum class Kind : std::uint8_t {
    Paragraph,
    Heading1,
    Heading2,
    Heading3,
    Heading4,
    Heading5,
    Heading6,
    BulletList,
    OrderedList,
    TaskList,
    Blockquote,
    FootnoteDefinition,
    FencedCodeBlock,
    CodeBlock,
    Mermaid,
    HorizontalRule,
    Image,
    Table,
  };
  // A list item's nesting (the number of lists around it) and its number
  // take 32 bits: a document's text is under 4 GiB, and a list starts at a
  // number of at most nine digits.
  using Indent = std::uint32_t;
  using Number = std::uint32_t;

 private:
  // The cells of a table, apart from the texts that the other kinds with a
  // payload use, so that a code block's payload holds little more than its
  // info string.
  struct Table {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::vector<BlockAlignment> alignments;
  };
  struct Payload {
    std::string label;
    std::string info;
    std::string src;
    detail::PayloadBox<Table> table;
  };
  // First, so that the small fields below end the record and leave its
  // tail free for the block's alignment (BlockData).
  detail::PayloadBox<Payload> payload_;

 public:
  Indent indent = 0;  // BulletList, OrderedList, TaskList
  // OrderedList (always set), TaskList (in an ordered list); the fields
  // after it sit in its padding.
  [[no_unique_address]] detail::PackedOptional<Number> number;
  Kind kind = Kind::Paragraph;
  bool checked = false;                       // TaskList
  std::optional<std::uint8_t> width_percent;  // Image

  // FootnoteDefinition
  const std::string& label() const { return payload_.get() ? payload_.get()->label : detail::kNoText; }
  // FencedCodeBlock
  const std::string& info() const { return payload_.get() ? payload_.get()->info : detail::kNoText; }
  // Image
  const std::string& src() const { return payload_.get() ? payload_.get()->src : detail::kNoText; }
  // Table
  const std::vector<std::string>& headers() const;
  const std::vector<std::vector<std::string>>& rows() const;
  const std::vector<BlockAlignment>& alignments() const;
  void set_label(std::string label) { payload_.make().label = std::move(label); }
  void set_info(std::string info) { payload_.make().info = std::move(info); }
  void set_src(std::string src) { payload_.make().src = std::move(src); }
  void set_headers(std::vector<std::string> headers) { payload_.make().table.make().headers = std::move(headers); }
  void set_rows(std::vector<std::vector<std::string>> rows) { payload_.make().table.make().rows = std::move(rows); }
  void set_alignments(std::vector<BlockAlignment> alignments) {
    payload_.make().table.make().alignments = std::move(alignments);
  }
  // One row of a table: grid row 0 is the header row, grid row k body row
  // k - 1, which must exist.
  void set_table_row(std::size_t grid_row, std::vector<std::string> cells) {
    Table& t = payload_.make().table.make();
    (grid_row == 0 ? t.headers : t.rows[grid_row - 1]) = std::move(cells);
  }
  // Moves the body rows out of a table; it has none after.
  std::vector<std::vector<std::string>> take_rows() {
    return table() ? std::exchange(payload_.make().table.make().rows, {}) : std::vector<std::vector<std::string>>{};
  }

  static BlockType paragraph() { return {}; }
  static BlockType heading(int level);  // 1..6 (clamped)
  static BlockType bullet_list(Indent indent);
  static BlockType ordered_list(Indent indent, Number number);
  static BlockType task_list(Indent indent, std::optional<Number> number, bool checked);
  static BlockType blockquote() { return of(Kind::Blockquote); }
  static BlockType footnote_definition(std::string label);
  static BlockType fenced_code_block(std::string info);
  static BlockType code_block() { return of(Kind::CodeBlock); }
  static BlockType mermaid() { return of(Kind::Mermaid); }
  static BlockType horizontal_rule() { return of(Kind::HorizontalRule); }
  static BlockType image(std::string src, std::optional<std::uint8_t> width_percent);
  static BlockType table(std::vector<std::string> headers, std::vector<std::vector<std::string>> rows,
                         std::vector<BlockAlignment> alignments);
  static BlockType of(Kind kind) {
    BlockType t;
    t.kind = kind;
    return t;
  }

  // 1..6 for a heading, 0 otherwise.
  int heading_level() const;
  bool is_heading() const { return heading_level() != 0; }
  bool is_list_item() const {
    return kind == Kind::BulletList || kind == Kind::OrderedList || kind == Kind::TaskList;
  }
  bool is_code() const {
    return kind == Kind::FencedCodeBlock || kind == Kind::CodeBlock || kind == Kind::Mermaid;
  }

  bool operator==(const BlockType& other) const;

  // A number that changes whenever the payload (label, info, source, table
  // cells) may have changed: equal numbers of one block type mean the same
  // payload. 0 without a payload.
  std::uint64_t payload_version() const { return payload_.version(); }

 private:
  const Table* table() const { return payload_.get() ? payload_.get()->table.get() : nullptr; }
  friend class detail::PayloadPool;
};

// An inline style and its payload, as for BlockType: the payloads of footnote
// references, links and images are read and set through functions.
struct InlineStyle {
  enum class Kind : std::uint8_t {
    Bold,
    Italic,
    Code,
    Math,
    FootnoteReference,
    Strikethrough,
    HardBreak,
    Link,
    RichLink,
    InlineImage,
    CommonMarkAutolink,
    // Raw inline HTML (other than a line break), its source text kept in the
    // block text as one atomic run that is written back as it stands.
    InlineHtml,
  };
  Kind kind = Kind::Bold;
  bool display = false;  // Math

  // FootnoteReference
  const std::string& label() const { return rest() ? rest()->label : detail::kNoText; }
  // Link, RichLink, CommonMarkAutolink; the `src` of an InlineImage.
  std::string_view url() const { return payload_.address(); }
  // RichLink, InlineImage
  const std::string& title() const { return rest() ? rest()->title : detail::kNoText; }
  const std::optional<ReferenceLink>& reference() const;
  void set_label(std::string label) {
    if (!label.empty() || rest()) payload_.edit_rest().label = std::move(label);
  }
  void set_url(std::string_view url) { payload_.set_address(url); }
  // Moves the url out; it reads as empty after.
  std::string take_url() {
    std::string url(payload_.address());
    if (payload_.holds_value()) payload_.set_address({});
    return url;
  }
  void set_title(std::string title) {
    if (!title.empty() || rest()) payload_.edit_rest().title = std::move(title);
  }
  void set_reference(std::optional<ReferenceLink> reference) {
    if (reference || rest()) payload_.edit_rest().reference = std::move(reference);
  }

  static InlineStyle of(Kind kind) {
    InlineStyle s;
    s.kind = kind;
    return s;
  }
  static InlineStyle math(bool display);
  static InlineStyle footnote_reference(std::string label);
  static InlineStyle link(std::string url);
  static InlineStyle rich_link(std::string url, std::string title, std::optional<ReferenceLink> reference);
  static InlineStyle inline_image(std::string src, std::string title, std::optional<ReferenceLink> reference);
  static InlineStyle autolink(std::string url);

  std::string_view src() const { return url(); }
  // Link, RichLink or CommonMarkAutolink.
  bool is_link() const { return kind == Kind::Link || kind == Kind::RichLink || kind == Kind::CommonMarkAutolink; }

  bool operator==(const InlineStyle& other) const;

 private:
  // The fields that only footnote references, rich links and images use,
  // apart from the url: a link's payload holds little more than its url.
  // Made when one of them is set to something other than empty; shared by
  // the copies of a payload until one of them changes it.
  struct Rest {
    std::string label;
    std::string title;
    std::optional<ReferenceLink> reference;
  };
  const Rest* rest() const { return payload_.rest(); }
  friend class detail::PayloadPool;
  detail::AddressPayload<Rest> payload_;
};

struct TextRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const TextRange&) const = default;
};

// Where a style range is in its block's text. Its offsets take 32 bits (see
// the parse results below). Made from wider offsets it clamps: an offset past
// 32 bits holds the largest one, never a wrapped one inside the text. Offsets
// worked out in std::size_t are stored as a whole span, `range = {s, e}`.
struct StyleSpan {
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  constexpr StyleSpan() = default;
  constexpr StyleSpan(std::size_t s, std::size_t e) : start(offset(s)), end(offset(e)) {}
  constexpr StyleSpan(const TextRange& r) : StyleSpan(r.start, r.end) {}
  constexpr operator TextRange() const { return {start, end}; }
  bool operator==(const StyleSpan&) const = default;
  bool operator==(const TextRange& r) const { return start == r.start && end == r.end; }

 private:
  static constexpr std::uint32_t offset(std::size_t at) {
    return at > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(at);
  }
};

struct StyleRange {
  StyleSpan range;
  InlineStyle style;
  bool operator==(const StyleRange&) const = default;
};
static_assert(sizeof(StyleRange) == 24);

// Copies of a block share its text and ranges until one of them is written.
//
// Made as BlockData{type, text, ranges, alignment}, the later ones optional.
// The alignment is declared second so that it sits in the free tail of the
// block type: 40 bytes a block.
struct BlockData {
  BlockData() = default;
  explicit BlockData(BlockType type) : block_type(std::move(type)) {}
  BlockData(BlockType type, SharedString text, SharedVector<StyleRange> ranges = {},
            BlockAlignment alignment = BlockAlignment::Left)
      : block_type(std::move(type)), alignment(alignment), text(std::move(text)), ranges(std::move(ranges)) {}

  [[no_unique_address]] BlockType block_type;
  BlockAlignment alignment = BlockAlignment::Left;
  SharedString text;
  SharedVector<StyleRange> ranges;
  bool operator==(const BlockData&) const = default;
  // Every part is a handle to what it holds on the heap, or a plain value:
  // a long list of blocks moves as bytes when one comes or goes.
  using moves_as_bytes = void;
};
static_assert(sizeof(BlockType) <= 24);
static_assert(sizeof(BlockData) <= 40);

// The first word of a fence's info string, words being separated by Unicode
// white space (leading white space is skipped; empty when the info string is
// blank).
std::string_view info_first_word(std::string_view info);

// The language a code block is highlighted in: the first word of a fenced
// block's info string, exactly as written; empty for any other block.
std::string code_language(const BlockType& type);

// Whether a block of running text (a paragraph, heading, list or task item,
// quote or footnote definition) reads right to left: its first strong
// character belongs to a right-to-left script. Every output and view marks
// such a block through this.
bool reads_right_to_left(const BlockData& block);

// Whether `a` and `b` are one list item but for its number: an item of an
// ordered list that counts on past items that came or went before it.
bool numbered_otherwise(const BlockData& a, const BlockData& b);

// ---- Front matter ---------------------------------------------------------

enum class RevisionKind : std::uint8_t { Inserted, Deleted, Modified };

struct FrontMatterComment {
  std::string author;
  std::string text;
  std::uint64_t block = 0;
  bool operator==(const FrontMatterComment&) const = default;
};

struct FrontMatterRevision {
  std::string text;
  std::optional<std::string> extra;
  std::uint64_t block = 0;
  RevisionKind kind = RevisionKind::Inserted;
  bool operator==(const FrontMatterRevision&) const = default;
};

struct FrontMatterField {
  std::string key;
  std::string value;
  bool operator==(const FrontMatterField&) const = default;
};

struct FrontMatter {
  std::vector<FrontMatterComment> comments;
  std::vector<FrontMatterRevision> revisions;
  std::vector<FrontMatterField> fields;
  std::optional<std::string> font_family;
  std::optional<float> base_font_size;

  bool empty() const {
    return comments.empty() && revisions.empty() && fields.empty() && !font_family && !base_font_size;
  }
  bool operator==(const FrontMatter&) const = default;
};

// ---- Parse results ---------------------------------------------------------
//
// The offsets in a style range, a block's source range and a structure node
// take 32 bits: a text of up to 4 GiB, far more than the most a document may
// hold.

// Where a block's source is in the parsed text; `index` is the block's own.
struct BlockSourceRange {
  std::uint64_t id = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t index = 0;
  bool operator==(const BlockSourceRange&) const = default;
};

inline constexpr std::string_view kSourceOnlyMessage =
    "Source-only Markdown is preserved but has no visual editing model";

// The message is always kSourceOnlyMessage, which it views.
struct SourceOnlyRegion {
  std::string_view message = kSourceOnlyMessage;
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const SourceOnlyRegion&) const = default;
};

struct StructureNode;

// The children of a structure node: a view of nodes that the node's tree
// holds, valid as long as the tree is.
class StructureNodeList {
 public:
  using value_type = StructureNode;
  using iterator = const StructureNode*;
  using const_iterator = const StructureNode*;

  StructureNodeList() = default;
  StructureNodeList(const StructureNode* data, std::size_t size) : data_(data), size_(size) {}

  const StructureNode* data() const { return data_; }
  const StructureNode* begin() const { return data_; }
  const StructureNode* end() const;
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const StructureNode& operator[](std::size_t i) const;
  const StructureNode& front() const;
  const StructureNode& back() const;
  operator std::span<const StructureNode>() const;  // NOLINT: a list is a span
  // Node by node.
  bool operator==(const StructureNodeList& other) const;

 private:
  const StructureNode* data_ = nullptr;
  std::size_t size_ = 0;
};

namespace detail {

class StructureBuilder;

// An optional unsigned number held in a `Stored` and read as a `T`: the
// largest value of `Stored` stands for none. For numbers that never come
// near it (block indices, list start numbers of at most nine digits).
template <class T, class Stored = T>
class OptionalNumber {
 public:
  constexpr OptionalNumber() = default;
  constexpr OptionalNumber(std::nullopt_t) {}  // NOLINT: as std::optional
  constexpr OptionalNumber(T value) : value_(static_cast<Stored>(value)) {}  // NOLINT: as std::optional
  constexpr OptionalNumber(std::optional<T> value)  // NOLINT: as std::optional
      : value_(value ? static_cast<Stored>(*value) : kNone) {}

  constexpr bool has_value() const { return value_ != kNone; }
  constexpr explicit operator bool() const { return has_value(); }
  constexpr T operator*() const { return value_; }
  constexpr operator std::optional<T>() const { return has_value() ? std::optional<T>(value_) : std::nullopt; }

  friend constexpr bool operator==(OptionalNumber a, OptionalNumber b) { return a.value_ == b.value_; }
  friend constexpr bool operator==(OptionalNumber a, T b) { return a.has_value() && T{a.value_} == b; }

 private:
  static constexpr Stored kNone = static_cast<Stored>(-1);
  Stored value_ = kNone;
};

}  // namespace detail

// A node of the tree of lists, list items and quotes over the blocks.
struct StructureNode {
  enum class Kind : std::uint8_t { List, ListItem, Quote, Block, RawHtml };
  using StartNumber = detail::OptionalNumber<std::uint64_t, std::uint32_t>;
  using Index = detail::OptionalNumber<std::size_t, std::uint32_t>;

  std::uint64_t id = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  Kind kind = Kind::Block;
  char marker = '-';  // List: '-', '*', '+', '.' or ')'
  bool tight = true;  // List

  // List (ordered lists only); none for every other kind.
  StartNumber start_number() const { return kind == Kind::List ? StartNumber(number_) : StartNumber(); }
  // Block; none for every other kind.
  Index index() const { return kind == Kind::Block ? Index(number_) : Index(); }
  // A list's start number and a block's index share one field: set the one
  // the node's kind uses.
  void set_start_number(StartNumber number) { number_ = number; }
  void set_index(Index index) { number_ = StartNumber(std::optional<std::size_t>(index)); }

  // List, ListItem, Quote
  StructureNodeList children() const {
    if (kind == Kind::RawHtml || !held_) return {};
    return {static_cast<const StructureNode*>(held_), *child_count(held_)};
  }
  // RawHtml: its line as the reader takes it, held by the node's tree: its
  // source, except that the columns of a tab that a container's marker took
  // in part stand as spaces.
  std::string_view text() const {
    return kind == Kind::RawHtml && held_ ? std::string_view(static_cast<const char*>(held_), *number_)
                                          : std::string_view();
  }

  bool operator==(const StructureNode& other) const;

 private:
  friend class detail::StructureBuilder;
  // A child list sits in its tree's memory just after its length.
  static const std::uint64_t* child_count(const void* first_child) {
    return static_cast<const std::uint64_t*>(first_child) - 1;
  }
  StartNumber number_;          // a list's start number, a block's index or a raw HTML text's length
  const void* held_ = nullptr;  // the first child, or a raw HTML node's text
};

inline const StructureNode* StructureNodeList::end() const { return data_ + size_; }
inline const StructureNode& StructureNodeList::operator[](std::size_t i) const { return data_[i]; }
inline const StructureNode& StructureNodeList::front() const { return data_[0]; }
inline const StructureNode& StructureNodeList::back() const { return data_[size_ - 1]; }
inline StructureNodeList::operator std::span<const StructureNode>() const { return {data_, size_}; }

namespace detail {

// Memory handed out front to back from large blocks and released all at
// once, with its owner.
class TreeArena {
 public:
  TreeArena() = default;
  TreeArena(TreeArena&& other) noexcept;
  TreeArena& operator=(TreeArena&& other) noexcept;

  void* allocate(std::size_t bytes, std::size_t alignment);
  // Takes over the memory of `other`, which stays where it is.
  void absorb(TreeArena&& other);

 private:
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* next_ = nullptr;
  std::size_t left_ = 0;
};

}  // namespace detail

// The structure tree of one parse. It holds all its nodes and the texts of
// its raw HTML nodes in memory of its own, so a tree is freed at once and
// the views in its nodes stay valid while it lives; a copy holds its own.
// Reads as the list of its root nodes.
class StructureTree {
 public:
  StructureTree() = default;
  StructureTree(const StructureTree& other);
  StructureTree& operator=(const StructureTree& other);
  StructureTree(StructureTree&& other) noexcept;
  StructureTree& operator=(StructureTree&& other) noexcept;

  const StructureNode* begin() const { return roots_.data(); }
  const StructureNode* end() const { return roots_.data() + roots_.size(); }
  std::size_t size() const { return roots_.size(); }
  bool empty() const { return roots_.empty(); }
  const StructureNode& operator[](std::size_t i) const { return roots_[i]; }
  const StructureNode& front() const { return roots_.front(); }
  const StructureNode& back() const { return roots_.back(); }
  StructureNodeList roots() const { return {roots_.data(), roots_.size()}; }
  operator std::span<const StructureNode>() const { return roots_; }  // NOLINT: the roots

  // Compares the roots node by node.
  bool operator==(const StructureTree& other) const { return roots() == other.roots(); }

 private:
  friend class detail::StructureBuilder;
  detail::TreeArena arena_;  // every child list and raw HTML text
  std::vector<StructureNode> roots_;
  // The one child list placed with room after it (StructureBuilder::
  // place_with_room), and how many nodes it can hold: it lives in `arena_`,
  // so it goes with it, and a copy of the tree has none.
  const StructureNode* roomy_ = nullptr;
  std::size_t roomy_capacity_ = 0;
};

// A link reference definition of a document: the first one of its label.
struct LinkDefinition {
  std::string normalized_label;
  std::string destination;
  std::string title;
  std::size_t start = 0;  // in the whole text, through its last line ending
  std::size_t end = 0;
  bool operator==(const LinkDefinition&) const = default;
};

// Finds a link reference definition of a document by its label: a table of
// positions in the document's list of definitions, made once with the list.
// It names definitions by position only, so it stays right for the list as
// long as the labels of the list do not change (moving the definitions in
// the text does not matter).
class LinkDefinitionIndex {
 public:
  LinkDefinitionIndex() = default;
  explicit LinkDefinitionIndex(std::span<const LinkDefinition> definitions);

  // The position in `definitions` (the list the index was made for) of the
  // definition of a normalised label.
  std::optional<std::size_t> find(std::span<const LinkDefinition> definitions,
                                  std::string_view normalized_label) const;
  bool operator==(const LinkDefinitionIndex&) const = default;

 private:
  std::vector<std::uint32_t> slots_;  // a position + 1, or 0 for an empty slot
};

struct ParsedDocument {
  std::optional<FrontMatter> front_matter;
  std::vector<BlockData> blocks;
  std::vector<BlockSourceRange> block_sources;
  std::vector<SourceOnlyRegion> source_only_regions;
  StructureTree structure;
  std::vector<LinkDefinition> link_definitions;  // in document order
  LinkDefinitionIndex link_definition_index;     // over link_definitions
  std::vector<std::string> footnote_labels;      // of every footnote definition, as written, in document order
  // The places in block_sources of the footnote definitions' records, in
  // order: the only records that may hold top-level nodes of their own.
  std::vector<std::uint32_t> footnote_records;
  // Whether the text holds a CR LF pair anywhere (its line ending is then CR
  // LF), when known: a parse notes it, so that an edit need not look through
  // the whole text again.
  std::optional<bool> crlf;
  // Whether a block of the parse is an empty paragraph with a source of its
  // own (source_document::sourced_empty_paragraph), when known: a parse
  // notes it, so that a splice need not look through every block.
  std::optional<bool> sourced_empty_paragraph;
  // How many contents markers the text holds, front matter and all
  // (table_of_contents::count_contents_markers), when known: a parse notes
  // it, so that a text without a contents region need not be looked through
  // again for one after every edit.
  std::optional<std::size_t> contents_markers;
  bool operator==(const ParsedDocument&) const = default;
};

}  // namespace nuv_document
