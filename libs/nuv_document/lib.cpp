// Block model helpers and the small text services of the library root.
#include "nuv_document/lib.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <unordered_map>

#include "nuv_document/front_matter_internal.h"
#include "nuv_document/payload_pool.h"
#include "nuv_document/table_of_contents.h"
#include "nuv_document/text_util.h"
#include "platform/unicode/unicode.h"

namespace nuv_document {

using detail::decode_at;
using detail::is_white;

// ---- Block model -------------------------------------------------------------

std::ostream& operator<<(std::ostream& out, const SharedString& text) { return out << text.view(); }

namespace {
// The accessors below return references, so they need objects with static lifetime to refer to
// when a block or style carries no such data.
const std::vector<std::string> kNoCells;
const std::vector<std::vector<std::string>> kNoRows;
const std::vector<BlockAlignment> kNoAlignments;
const std::optional<ReferenceLink> kNoReference;
}  // namespace

const std::vector<std::string>& BlockType::headers() const {
  return table() ? table()->headers : kNoCells;
}
const std::vector<std::vector<std::string>>& BlockType::rows() const {
  return table() ? table()->rows : kNoRows;
}
const std::vector<BlockAlignment>& BlockType::alignments() const {
  return table() ? table()->alignments : kNoAlignments;
}
const std::optional<ReferenceLink>& InlineStyle::reference() const {
  return rest() ? rest()->reference : kNoReference;
}

// Skips leading blanks, then takes everything up to the next blank. An info of "  rust ignore"
// gives "rust", and a blank one gives an empty view. The result points into the argument and must
// not outlive it.
std::string_view info_first_word(std::string_view info) {
  std::size_t i = 0;
  while (i < info.size()) {
    const auto d = decode_at(info, i);
    if (!is_white(d.c)) break;
    i += d.len;
  }
  std::size_t j = i;
  while (j < info.size()) {
    const auto d = decode_at(info, j);
    if (is_white(d.c)) break;
    j += d.len;
  }
  return info.substr(i, j - i);
}

std::string code_language(const BlockType& type) {
  if (type.kind != BlockType::Kind::FencedCodeBlock) return {};
  return std::string(info_first_word(type.info()));
}

// The listed kinds read left to right whatever their text holds; for the others the text decides.
bool reads_right_to_left(const BlockData& block) {
  using K = BlockType::Kind;
  switch (block.block_type.kind) {
    case K::FencedCodeBlock:
    case K::CodeBlock:
    case K::Mermaid:
    case K::HorizontalRule:
    case K::Image:
    case K::Table: return false;
    default: return platform::unicode::starts_right_to_left(block.text.view());
  }
}

// Out-of-range levels are clamped, so 0 gives Heading1 and 9 gives Heading6. The sum relies on the
// six heading kinds standing next to each other in the enum, as heading_level does.
BlockType BlockType::heading(int level) {
  level = std::clamp(level, 1, 6);
  return of(static_cast<Kind>(static_cast<int>(Kind::Heading1) + level - 1));
}
BlockType BlockType::bullet_list(Indent indent) {
  BlockType t = of(Kind::BulletList);
  t.indent = indent;
  return t;
}
BlockType BlockType::ordered_list(Indent indent, Number number) {
  BlockType t = of(Kind::OrderedList);
  t.indent = indent;
  t.number = number;
  return t;
}
BlockType BlockType::task_list(Indent indent, std::optional<Number> number, bool checked) {
  BlockType t = of(Kind::TaskList);
  t.indent = indent;
  t.number = number;
  t.checked = checked;
  return t;
}
BlockType BlockType::footnote_definition(std::string label) {
  BlockType t = of(Kind::FootnoteDefinition);
  t.set_label(std::move(label));
  return t;
}
BlockType BlockType::fenced_code_block(std::string info) {
  BlockType t = of(Kind::FencedCodeBlock);
  t.set_info(std::move(info));
  return t;
}
BlockType BlockType::image(std::string src, std::optional<std::uint8_t> width_percent) {
  BlockType t = of(Kind::Image);
  t.set_src(std::move(src));
  t.width_percent = width_percent;
  return t;
}
BlockType BlockType::table(std::vector<std::string> headers, std::vector<std::vector<std::string>> rows,
                           std::vector<BlockAlignment> alignments) {
  BlockType t = of(Kind::Table);
  t.set_headers(std::move(headers));
  t.set_rows(std::move(rows));
  t.set_alignments(std::move(alignments));
  return t;
}

// Tells whether two list items are alike except for their numbers. Both must have a number and the
// numbers must differ; equal items give false.
bool numbered_otherwise(const BlockData& a, const BlockData& b) {
  if (!a.block_type.is_list_item() || !a.block_type.number || !b.block_type.number ||
      *a.block_type.number == *b.block_type.number)
    return false;
  // The parts compared in place: a copy of `b` would take and let go of its
  // text and ranges, and a renumbered list asks this of every later item.
  if (a.alignment != b.alignment || !(a.text == b.text) || !(a.ranges == b.ranges)) return false;
  // Only the type is copied. Once it has the number of `a`, the ordinary comparison settles the
  // kind, indent and checked state, which is also what rejects a `b` that is no list item of the
  // same kind.
  BlockType type = b.block_type;
  type.number = a.block_type.number;
  return type == a.block_type;
}

// Gives 1 to 6 for headings and 0 for other kinds. Heading1 plus 2 gives level 3.
int BlockType::heading_level() const {
  int k = static_cast<int>(kind);
  int h1 = static_cast<int>(Kind::Heading1);
  return (k >= h1 && k < h1 + 6) ? k - h1 + 1 : 0;
}

// Compares just the fields that have a meaning for the kind, so a number left on a bullet item
// makes no difference. A kind with a new field needs its own case here, or blocks that differ in
// that field count as equal.
bool BlockType::operator==(const BlockType& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case Kind::BulletList:
      return indent == o.indent;
    case Kind::OrderedList:
    case Kind::TaskList:
      return indent == o.indent && number == o.number && checked == o.checked;
    case Kind::FootnoteDefinition:
      return label() == o.label();
    case Kind::FencedCodeBlock:
      return info() == o.info();
    case Kind::Image:
      return src() == o.src() && width_percent == o.width_percent;
    case Kind::Table:
      return headers() == o.headers() && rows() == o.rows() && alignments() == o.alignments();
    default:
      return true;
  }
}

InlineStyle InlineStyle::math(bool display) {
  InlineStyle s = of(Kind::Math);
  s.display = display;
  return s;
}
InlineStyle InlineStyle::footnote_reference(std::string label) {
  InlineStyle s = of(Kind::FootnoteReference);
  s.set_label(std::move(label));
  return s;
}
InlineStyle InlineStyle::link(std::string url) {
  InlineStyle s = of(Kind::Link);
  s.set_url(std::move(url));
  return s;
}
InlineStyle InlineStyle::rich_link(std::string url, std::string title, std::optional<ReferenceLink> reference) {
  InlineStyle s = of(Kind::RichLink);
  s.set_url(std::move(url));
  s.set_title(std::move(title));
  s.set_reference(std::move(reference));
  return s;
}
InlineStyle InlineStyle::inline_image(std::string src, std::string title, std::optional<ReferenceLink> reference) {
  InlineStyle s = of(Kind::InlineImage);
  s.set_url(std::move(src));
  s.set_title(std::move(title));
  s.set_reference(std::move(reference));
  return s;
}
InlineStyle InlineStyle::autolink(std::string url) {
  InlineStyle s = of(Kind::CommonMarkAutolink);
  s.set_url(std::move(url));
  return s;
}

// As with block types, the kind picks the fields that count. Rich links and images also compare
// their reference, so the same address and title written through a different reference is a
// different style.
bool InlineStyle::operator==(const InlineStyle& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case Kind::Math:
      return display == o.display;
    case Kind::FootnoteReference:
      return label() == o.label();
    case Kind::Link:
    case Kind::CommonMarkAutolink:
      return url() == o.url();
    case Kind::RichLink:
    case Kind::InlineImage:
      return url() == o.url() && title() == o.title() && reference() == o.reference();
    default:
      return true;
  }
}

namespace detail {

namespace {

// A slot's hash: only ever picks a slot, so the library's word-wise string
// hash serves (a byte-wise one showed when every link of a large document
// passes here), mixed with what came before.
std::uint64_t hash_field(std::uint64_t hash, std::string_view text) {
  // The earlier hash goes in before the multiplication, so the order of the fields matters.
  // Unsigned arithmetic wraps, which does no harm to a value used for picking a slot.
  return (hash ^ std::hash<std::string_view>{}(text)) * 0x100000001b3ull + text.size();
}

}  // namespace

// Each hash leads to one slot. If the slot holds equal fields, the style takes over its payload;
// otherwise the style's payload replaces what the slot held. A collision therefore costs a chance
// to share but cannot mix up two styles, since the fields are compared in full.
void PayloadPool::share(InlineStyle& style) {
  if (!style.payload_.holds_value()) return;
  const InlineStyle::Rest* rest = style.rest();
  std::uint64_t hash = hash_field(0, style.url());
  // The reference is left out of the hash but not out of the comparison below. Styles that differ
  // in nothing else land in the same slot and push each other out.
  if (rest) hash = hash_field(hash_field(hash, rest->title), rest->label);
  if (!styles_) styles_ = std::make_unique<InlineStyle[]>(kStyleSlots);
  // The mask reaches every slot only while kStyleSlots is a power of two.
  InlineStyle& slot = styles_[hash & (kStyleSlots - 1)];
  const InlineStyle::Rest* held_rest = slot.rest();
  // A slot that has no payload yet must not count as a match, whatever its empty fields compare
  // equal to.
  const bool same = slot.payload_.holds_value() && slot.url() == style.url() &&
                    (held_rest == nullptr) == (rest == nullptr) &&
                    (!rest || (held_rest->label == rest->label && held_rest->title == rest->title &&
                               held_rest->reference == rest->reference));
  if (same) style.payload_ = slot.payload_;
  else slot.payload_ = style.payload_;
}

// Works like the style version, with one slot per hash and the latest payload kept on a mismatch.
// Payloads with a table are passed by, so cells are neither hashed nor compared.
void PayloadPool::share(BlockType& type) {
  const BlockType::Payload* payload = type.payload_.get();
  if (!payload || payload->table.get()) return;
  const std::uint64_t hash =
      hash_field(hash_field(hash_field(0, payload->info), payload->label),
                 payload->src);
  if (!types_) types_ = std::make_unique<BlockType[]>(kTypeSlots);
  BlockType& slot = types_[hash & (kTypeSlots - 1)];
  const BlockType::Payload* held = slot.payload_.get();
  if (held && !held->table.get() && held->info == payload->info && held->label == payload->label &&
      held->src == payload->src)
    type.payload_ = slot.payload_;
  else
    slot.payload_ = type.payload_;
}

}  // namespace detail

// Values without a case of their own read as "left".
std::string_view alignment_word(BlockAlignment alignment) {
  switch (alignment) {
    case BlockAlignment::Center:
      return "center";
    case BlockAlignment::Right:
      return "right";
    case BlockAlignment::Justify:
      return "justify";
    default:
      return "left";
  }
}

// ---- Inline markup markers ------------------------------------------------------

namespace {

// A code span ends at a backtick run as long as its opening one, so the fence is made one longer
// than the longest run inside. Code whose longest run is 2 gets 3 backticks, and code without any
// gets 1.
std::string code_fence_for(std::string_view code) {
  std::size_t longest = 0, run = 0;
  for (char c : code) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return std::string(longest + 1, '`');
}

// The title is written between double quotes, so a quote inside would end it early, and a
// backslash could escape the character after it.
std::string escaped_title(std::string_view title) {
  std::string out;
  out.reserve(title.size());
  for (char c : title) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else out += c;
  }
  return out;
}

bool has_white(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto d = decode_at(s, i);
    if (is_white(d.c)) return true;
    i += d.len;
  }
  return false;
}

}  // namespace

std::string link_destination_markup(std::string_view destination) {
  std::string out;
  out.reserve(destination.size() + 2);
  // A bare destination can be neither empty nor contain blanks, so these take the angle-bracket
  // form, where the brackets themselves need escaping. "a b" becomes "<a b>".
  if (destination.empty() || has_white(destination)) {
    out += '<';
    for (char c : destination) {
      if (c == '\\' || c == '<' || c == '>') out += '\\';
      out += c;
    }
    out += '>';
    return out;
  }
  // In the bare form parentheses are escaped, as an unbalanced one would end the link: "f(1)"
  // becomes "f\(1\)".
  for (char c : destination) {
    if (c == '\\' || c == '(' || c == ')') out += '\\';
    out += c;
  }
  return out;
}

// Gives the marker for one end of a range. Both calls for a range need the same text, start and
// end, because a code fence is worked out anew from the covered text each time and the two must
// match. Links carry their destination in the closing marker. Kinds without a case get an empty
// marker.
std::string inline_markup_marker(const InlineStyle& style, std::string_view text, std::size_t start,
                                 std::size_t end, bool opening) {
  using K = InlineStyle::Kind;
  // Clamping the start keeps substr from throwing when a range lies past the text. A reversed or
  // empty range covers nothing.
  std::string_view covered = text.substr(std::min(start, text.size()), end > start ? end - start : 0);
  auto reference_close = [&](const ReferenceLink& ref, bool may_fall_back) -> std::string {
    // The short forms use the link text itself as the label. Text with one of these markup
    // characters may not read back as that label, so links then name it in full. Images do not ask
    // for this.
    bool fall_back = may_fall_back && covered.find_first_of("*[\\]_`") != std::string_view::npos;
    if (ref.form == ReferenceLinkForm::Full || fall_back) return "][" + ref.label + "]";
    if (ref.form == ReferenceLinkForm::Collapsed) return "][]";
    return "]";
  };
  switch (style.kind) {
    case K::Bold:
      return "**";
    case K::Italic:
      return "*";
    case K::Strikethrough:
      return "~~";
    case K::Code: {
      std::string fence = code_fence_for(covered);
      // Also true for empty text, which keeps front() and back() below from being called on an
      // empty view.
      bool only_spaces = covered.find_first_not_of(' ') == std::string_view::npos;
      // A blank or backtick at either edge needs a space of padding: a backtick would merge with
      // the fence, and a reader strips one space from each end. Code made of spaces alone is not
      // stripped, so it gets none. For a backtick followed by "a", the fence is two backticks and
      // a space goes inside each fence.
      bool pad = !only_spaces && (covered.front() == ' ' || covered.front() == '`' || covered.back() == ' ' ||
                                  covered.back() == '`');
      if (!pad) return fence;
      return opening ? fence + " " : " " + fence;
    }
    case K::Link:
      return opening ? "[" : "](" + link_destination_markup(style.url()) + ")";
    case K::RichLink:
      if (opening) return "[";
      // A reference takes precedence, so the style's own address and title are not written at this
      // place.
      if (style.reference()) return reference_close(*style.reference(), true);
      return "](" + link_destination_markup(style.url()) + " \"" + escaped_title(style.title()) + "\")";
    case K::InlineImage:
      if (opening) return "![";
      if (style.reference()) return reference_close(*style.reference(), false);
      if (style.title().empty()) return "](" + link_destination_markup(style.url()) + ")";
      return "](" + link_destination_markup(style.url()) + " \"" + escaped_title(style.title()) + "\")";
    case K::CommonMarkAutolink:
      return opening ? "<" : ">";
    default:
      return {};
  }
}

// ---- Footnotes and text functions ------------------------------------------------

std::string normalize_label(std::string_view label) {
  std::string joined;
  joined.reserve(label.size());
  bool pending_space = false;
  for (std::size_t i = 0; i < label.size();) {
    auto d = decode_at(label, i);
    if (is_white(d.c)) {
      // The space is only remembered here and written before the next visible character. Leading
      // blanks leave `joined` empty and trailing ones find no next character, so neither yields a
      // space.
      pending_space = !joined.empty();
    } else {
      if (pending_space) joined += ' ';
      pending_space = false;
      joined.append(label.substr(i, d.len));
    }
    i += d.len;
  }
  // Pure ASCII takes the simple lowercasing; one byte of 0x80 or above sends the whole label
  // through the Unicode one.
  bool ascii = std::all_of(joined.begin(), joined.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return detail::ascii_lower(joined);
  return platform::unicode::to_lower(joined);
}

// Definitions are gathered first, so a reference may stand before its definition. Numbers follow
// the order in which defined labels are first referenced, not the order of the definitions.
// References to "b", "a", "b" get 1, 2, 1 if both are defined.
std::vector<FootnoteReferenceNumber> number_footnotes(std::span<const BlockData> blocks) {
  std::unordered_map<std::string, std::size_t> definitions;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i].block_type.kind == BlockType::Kind::FootnoteDefinition)
      definitions.emplace(normalize_label(blocks[i].block_type.label()), i);
  std::unordered_map<std::string, std::uint64_t> numbers;
  std::vector<FootnoteReferenceNumber> out;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    for (const StyleRange& r : blocks[b].ranges) {
      if (r.style.kind != InlineStyle::Kind::FootnoteReference) continue;
      FootnoteReferenceNumber rec;
      rec.label = r.style.label();
      rec.block = b;
      rec.range = r.range;
      std::string key = normalize_label(r.style.label());
      auto def = definitions.find(key);
      // A reference without a definition is still reported, but with no number and no block. It
      // does not enter `numbers`, so it leaves no gap in the count.
      if (def != definitions.end()) {
        // For a label seen before, emplace inserts nothing and returns the existing entry with its
        // old number. For a new one the size is read before the insertion, so the first gets 1.
        auto [it, added] = numbers.emplace(key, numbers.size() + 1);
        rec.number = it->second;
        rec.definition_block = def->second;
      }
      out.push_back(std::move(rec));
    }
  }
  return out;
}

namespace {
// `from` must not be empty, as an empty string is found at every position and the loop would not
// end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = s.find(from, at)) != std::string::npos) {
    s.replace(at, from.size(), to);
    // Moving past the inserted text keeps it from being searched again, so `to` may contain
    // `from`.
    at += to.size();
  }
}
}  // namespace

std::string text_without_inline_html(const BlockData& block) {
  bool any = false;
  for (const StyleRange& r : block.ranges) any = any || r.style.kind == InlineStyle::Kind::InlineHtml;
  if (!any) return std::string(block.text);
  // One flag per byte lets HTML ranges overlap or come in any order without removing a byte twice.
  // The bound in the loop below ignores the part of a range that lies past the text.
  std::vector<bool> hidden(block.text.size(), false);
  for (const StyleRange& r : block.ranges)
    if (r.style.kind == InlineStyle::Kind::InlineHtml)
      for (std::size_t k = r.range.start; k < r.range.end && k < hidden.size(); ++k) hidden[k] = true;
  std::string out;
  for (std::size_t k = 0; k < block.text.size(); ++k)
    if (!hidden[k]) out += block.text[k];
  return out;
}

std::string visible_text(const BlockData& block) {
  bool any = false;
  for (const StyleRange& r : block.ranges) any = any || r.style.kind == InlineStyle::Kind::InlineHtml;
  // Text without inline HTML is returned with its outer blanks intact; trimming is applied only
  // where HTML was taken out.
  if (!any) return std::string(block.text);
  return std::string(detail::trim_white(text_without_inline_html(block)));
}

std::string plain_status_symbols(std::string_view text) {
  std::string out(text);
  replace_all(out, "\u2705", "\u2713");
  // The pattern includes the variation selector U+FE0F, so a warning sign without it stays as it
  // is.
  replace_all(out, "\u26A0\uFE0F", "!");
  replace_all(out, "\u274C", "\u2715");
  replace_all(out, "\U0001F680", "\u2197");
  return out;
}

// Case and outer blanks do not matter, but a tag with attributes or other spacing inside is not
// accepted.
bool is_html_break_tag(std::string_view html) {
  std::string t = detail::ascii_lower(detail::trim_white(html));
  return t == "<br>" || t == "<br/>" || t == "<br />";
}

// Reverses the backslash escapes in a single pass, so an escaped backslash followed by "n" gives a
// backslash and an "n", not a line break.
std::string unescape_field(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // A backslash at the very end has nothing to escape and is kept as a plain character, which
    // also keeps the read of the next one within bounds.
    if (c != '\\' || i + 1 == value.size()) {
      out += c;
      continue;
    }
    char n = value[++i];
    switch (n) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '|': out += '|'; break;
      default:
        // An unknown escape is not an error: both characters are kept, so "\q" stays "\q".
        out += '\\';
        out += n;
    }
  }
  return out;
}

namespace detail {

// Copies the stretch up to each special character in one go, then adds the escape for that
// character. It appends to `out` and leaves what is already there.
void append_escaped_field(std::string& out, std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* q = next_field_special(text.data(), p, end);
    out.append(p, q);
    // Without a further special character `q` is the end, which must not be dereferenced.
    if (q == end) break;
    out.append(field_escape(*q));
    p = q + 1;
  }
}

}  // namespace detail

std::string escape_field(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  detail::append_escaped_field(out, text);
  return out;
}

// Gives a result only if the range still fits the text and the text there still has its
// delimiters. "$x$" over 0 to 3 gives "x". The returned TeX points into `text`, so it must not
// outlive it.
std::optional<MathSource> math_span_source(const StyleRange& range, std::string_view text) {
  if (range.style.kind != InlineStyle::Kind::Math) return std::nullopt;
  bool display = range.style.display;
  std::size_t d = display ? 2 : 1;
  std::size_t s = range.range.start, e = range.range.end;
  // Checking the order of the offsets first keeps the later e - s from wrapping around.
  if (s > e || e > text.size() || !detail::is_char_boundary(text, s) || !detail::is_char_boundary(text, e))
    return std::nullopt;
  // The opening and closing delimiters must not overlap. "$$$" both starts and ends with "$$", but
  // 3 - 4 would wrap to a huge length below.
  if (e - s < 2 * d) return std::nullopt;
  std::string_view span = text.substr(s, e - s);
  std::string_view delim = display ? "$$" : "$";
  if (!span.starts_with(delim) || !span.ends_with(delim)) return std::nullopt;
  return MathSource{span.substr(d, span.size() - 2 * d), display};
}

// ---- Document names ------------------------------------------------------------

bool is_native_document_path(std::string_view path) {
  // Both kinds of slash count as separators on every platform, and only the last part of the path
  // is judged.
  std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || !platform::unicode::is_valid_utf8(name)) return false;
  // Lowercasing makes the endings match in any case: "Notes.NUV.MD" is accepted, while plain
  // "notes.md" is not.
  std::string lower = detail::ascii_lower(name);
  return lower.ends_with(".nuv.md") || lower.ends_with(".mdpack") || lower.ends_with(".nuvpack");
}

}  // namespace nuv_document
