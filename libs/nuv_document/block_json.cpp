/*
 * Turns blocks into a JSON tree or text and back again, with a writing half and a reading half
 * that mirror each other. Writing builds values from the inside out: styles, references and the
 * block type become small objects that block_to_json joins into one record. Reading goes down the
 * same tree and hands the first failure straight back to the caller as a json::Error, which only
 * blocks_from_json_text flattens to plain text. Both halves share the name tables below, whose
 * order ties the JSON names to the enum values, so a change to a key or a variant has to be made
 * on both sides.
 */
#include "nuv_document/block_json.h"

#include "platform/json/read.h"
#include "platform/json/writer.h"

namespace nuv_document {

namespace json = platform::json;
using json::Member;
using json::Value;

namespace {

// The position of a name is the value of its enumerator: alignment_value indexes by the enum, and
// read_alignment casts the found index back. "Right" stands at 2, so it is written for, and read
// as, the BlockAlignment with value 2. Reordering the names would change the meaning of JSON
// already written.
constexpr std::string_view kAlignmentNames[] = {"Left", "Center", "Right", "Justify", "None"};
constexpr std::string_view kFormNames[] = {"Full", "Collapsed", "Shortcut"};

// Must list the variants in the order of BlockType::Kind, since the kind is the index when writing
// and the index is cast to the kind when reading. An entry marked Struct needs a case of its own
// in both block_type_value and read_block_type; the others travel as a bare name.
constexpr json::Variant kBlockTypeVariants[] = {
    {"Paragraph"},
    {"Heading1"},
    {"Heading2"},
    {"Heading3"},
    {"Heading4"},
    {"Heading5"},
    {"Heading6"},
    {"BulletList", json::Payload::Struct},
    {"OrderedList", json::Payload::Struct},
    {"TaskList", json::Payload::Struct},
    {"Blockquote"},
    {"FootnoteDefinition", json::Payload::Struct},
    {"FencedCodeBlock", json::Payload::Struct},
    {"CodeBlock"},
    {"Mermaid"},
    {"HorizontalRule"},
    {"Image", json::Payload::Struct},
    {"Table", json::Payload::Struct},
};

// Follows InlineStyle::Kind in the same way, for style_value and read_style.
constexpr json::Variant kStyleVariants[] = {
    {"Bold"},
    {"Italic"},
    {"Code"},
    {"Math", json::Payload::Struct},
    {"FootnoteReference", json::Payload::Struct},
    {"Strikethrough"},
    {"HardBreak"},
    {"Link", json::Payload::Struct},
    {"RichLink", json::Payload::Struct},
    {"InlineImage", json::Payload::Struct},
    {"CommonMarkAutolink", json::Payload::Struct},
    {"InlineHtml"},
};

// Copies the characters, so the finished tree does not depend on the block it was made from.
Value text(std::string_view s) { return Value::string(std::string(s)); }

Value object(std::vector<Member> members) { return Value::object(std::move(members)); }

// Builds the form of a variant with payload: an outer object whose single key is the variant's
// name. A bullet list with indent 2 becomes {"BulletList":{"indent":2}}.
Value tagged(std::string_view name, std::vector<Member> payload) {
  std::vector<Member> m;
  m.push_back(Member{std::string(name), object(std::move(payload))});
  return object(std::move(m));
}

Value strings(const std::vector<std::string>& list) {
  std::vector<Value> items;
  items.reserve(list.size());
  for (const auto& s : list) items.push_back(text(s));
  return Value::array(std::move(items));
}

Value alignment_value(BlockAlignment a) { return text(kAlignmentNames[static_cast<int>(a)]); }

// The key is kept and given null when there is no reference, rather than being left out;
// read_optional_reference takes both forms.
Value reference_value(const std::optional<ReferenceLink>& ref) {
  if (!ref) return Value::null();
  return object({{"label", text(ref->label)},
                 {"normalized_label", text(ref->normalized_label)},
                 {"form", text(kFormNames[static_cast<int>(ref->form)])}});
}

Value block_type_value(const BlockType& t) {
  using BK = BlockType::Kind;
  std::string_view name = kBlockTypeVariants[static_cast<int>(t.kind)].name;
  switch (t.kind) {
    case BK::BulletList: return tagged(name, {{"indent", Value::unsigned_number(t.indent)}});
    case BK::OrderedList:
      // The reader takes this number as a plain required u32, so a list without one is written as
      // 0. A task list differs: its missing number is written as null and stays missing when read.
      return tagged(name, {{"indent", Value::unsigned_number(t.indent)},
                           {"number", Value::unsigned_number(t.number.value_or(0))}});
    case BK::TaskList:
      return tagged(name, {{"indent", Value::unsigned_number(t.indent)},
                           {"number", t.number ? Value::unsigned_number(*t.number) : Value::null()},
                           {"checked", Value::boolean(t.checked)}});
    case BK::FootnoteDefinition: return tagged(name, {{"label", text(t.label())}});
    case BK::FencedCodeBlock: return tagged(name, {{"info", text(t.info())}});
    case BK::Image:
      return tagged(name, {{"src", text(t.src())},
                           {"width_percent", t.width_percent ? Value::unsigned_number(*t.width_percent) : Value::null()}});
    case BK::Table: {
      std::vector<Value> rows;
      // Rows become an array of arrays of strings, the shape read_rows expects, with the headers
      // kept apart under their own key.
      for (const auto& row : t.rows()) rows.push_back(strings(row));
      std::vector<Value> aligns;
      for (BlockAlignment a : t.alignments()) aligns.push_back(alignment_value(a));
      return tagged(name, {{"headers", strings(t.headers())},
                           {"rows", Value::array(std::move(rows))},
                           {"alignments", Value::array(std::move(aligns))}});
    }
    // Kinds without payload are just their name, so a Heading2 is the string "Heading2".
    default: return text(name);
  }
}

Value style_value(const InlineStyle& s) {
  using SK = InlineStyle::Kind;
  std::string_view name = kStyleVariants[static_cast<int>(s.kind)].name;
  switch (s.kind) {
    case SK::Math: return tagged(name, {{"display", Value::boolean(s.display)}});
    case SK::FootnoteReference: return tagged(name, {{"label", text(s.label())}});
    case SK::Link:
    // Both kinds carry only a url; the name outside the payload is what tells them apart.
    case SK::CommonMarkAutolink: return tagged(name, {{"url", text(s.url())}});
    case SK::RichLink:
      return tagged(name,
                    {{"url", text(s.url())}, {"title", text(s.title())}, {"reference", reference_value(s.reference())}});
    case SK::InlineImage:
      // An image keeps its address in the same url slot as a link, but the JSON key is "src".
      // read_style maps it back with set_url.
      return tagged(name,
                    {{"src", text(s.url())}, {"title", text(s.title())}, {"reference", reference_value(s.reference())}});
    default: return text(name);
  }
}

// Strips the value type from a failed result, so that the error of, say, a failed u32 can be
// returned from a function yielding a BlockType. Call it only when r holds an error, which is
// moved out of r.
template <class T>
std::unexpected<json::Error> fail(std::expected<T, json::Error>& r) {
  return std::unexpected(std::move(r.error()));
}

// Declares var in the current scope and leaves the function when the expression failed; afterwards
// *var is the value. As it expands to several statements that include a declaration, it can't be
// the lone body of an if, and a switch case using it needs its own braces.
#define NUV_TRY(var, expr)             \
  auto var = (expr);                   \
  if (!var) return fail(var);

std::expected<BlockAlignment, json::Error> read_alignment(const Value& v) {
  NUV_TRY(i, json::read_unit_variant(v, kAlignmentNames));
  return static_cast<BlockAlignment>(*i);
}

std::expected<std::vector<std::string>, json::Error> read_strings(const Value& v) {
  return json::read_array<std::string>(v, json::read_string);
}

std::expected<std::vector<std::vector<std::string>>, json::Error> read_rows(const Value& v) {
  return json::read_array<std::vector<std::string>>(v, read_strings);
}

std::expected<BlockType, json::Error> read_block_type(const Value& v) {
  using BK = BlockType::Kind;
  NUV_TRY(ref, json::read_variant(v, kBlockTypeVariants));
  // Starts from a value of the right kind, which the cases then fill in. Each case reads all its
  // fields before setting any, and an error returns without t.
  BlockType t = BlockType::of(static_cast<BK>(ref->index));
  // A variant given by name alone has nothing more to read, and the payload must not be
  // dereferenced below.
  if (ref->payload == nullptr) return t;
  const Value& p = *ref->payload;
  switch (t.kind) {
    case BK::BulletList: {
      static constexpr json::Field f[] = {{"indent"}};
      NUV_TRY(rec, json::read_record(p, {"struct variant BlockType::BulletList", f}));
      NUV_TRY(indent, json::read_u32(rec->at(0)));
      t.indent = *indent;
      return t;
    }
    case BK::OrderedList: {
      static constexpr json::Field f[] = {{"indent"}, {"number"}};
      NUV_TRY(rec, json::read_record(p, {"struct variant BlockType::OrderedList", f}));
      NUV_TRY(indent, json::read_u32(rec->at(0)));
      NUV_TRY(number, json::read_u32(rec->at(1)));
      t.indent = *indent;
      t.number = *number;
      return t;
    }
    case BK::TaskList: {
      // A field's position in this list is the index used with rec: 0 is indent, 1 number, 2
      // checked. Moving an entry means changing the indices below.
      static constexpr json::Field f[] = {{"indent"}, {"number", json::Presence::Optional}, {"checked"}};
      NUV_TRY(rec, json::read_record(p, {"struct variant BlockType::TaskList", f}));
      NUV_TRY(indent, json::read_u32(rec->at(0)));
      // An optional field is fetched with get, which yields a pointer, while the required ones use
      // at, which yields a reference.
      NUV_TRY(number, json::read_optional<std::uint32_t>(rec->get(1), json::read_u32));
      NUV_TRY(checked, json::read_bool(rec->at(2)));
      t.indent = *indent;
      t.number = *number;
      t.checked = *checked;
      return t;
    }
    case BK::FootnoteDefinition: {
      static constexpr json::Field f[] = {{"label"}};
      NUV_TRY(rec, json::read_record(p, {"struct variant BlockType::FootnoteDefinition", f}));
      NUV_TRY(label, json::read_string(rec->at(0)));
      t.set_label(std::move(*label));
      return t;
    }
    case BK::FencedCodeBlock: {
      static constexpr json::Field f[] = {{"info"}};
      NUV_TRY(rec, json::read_record(p, {"struct variant BlockType::FencedCodeBlock", f}));
      NUV_TRY(info, json::read_string(rec->at(0)));
      t.set_info(std::move(*info));
      return t;
    }
    case BK::Image: {
      static constexpr json::Field f[] = {{"src"}, {"width_percent", json::Presence::Optional}};
      NUV_TRY(rec, json::read_record(p, {"struct variant BlockType::Image", f}));
      NUV_TRY(src, json::read_string(rec->at(0)));
      NUV_TRY(width, json::read_optional<std::uint8_t>(rec->get(1), json::read_u8));
      t.set_src(std::move(*src));
      t.width_percent = *width;
      return t;
    }
    case BK::Table: {
      static constexpr json::Field f[] = {{"headers"}, {"rows"}, {"alignments"}};
      NUV_TRY(rec, json::read_record(p, {"struct variant BlockType::Table", f}));
      NUV_TRY(headers, read_strings(rec->at(0)));
      // Headers, rows and alignments are each read in full before the first setter runs, so a bad
      // alignment name ends in an error and not in a half-filled table.
      NUV_TRY(rows, read_rows(rec->at(1)));
      NUV_TRY(aligns, (json::read_array<BlockAlignment>(rec->at(2), read_alignment)));
      t.set_headers(std::move(*headers));
      t.set_rows(std::move(*rows));
      t.set_alignments(std::move(*aligns));
      return t;
    }
    default: return t;
  }
}

std::expected<InlineStyle, json::Error> read_style(const Value& v) {
  using SK = InlineStyle::Kind;
  NUV_TRY(ref, json::read_variant(v, kStyleVariants));
  InlineStyle s = InlineStyle::of(static_cast<SK>(ref->index));
  if (ref->payload == nullptr) return s;
  const Value& p = *ref->payload;
  switch (s.kind) {
    case SK::Math: {
      static constexpr json::Field f[] = {{"display"}};
      NUV_TRY(rec, json::read_record(p, {"struct variant InlineStyle::Math", f}));
      NUV_TRY(display, json::read_bool(rec->at(0)));
      s.display = *display;
      return s;
    }
    case SK::FootnoteReference: {
      static constexpr json::Field f[] = {{"label"}};
      NUV_TRY(rec, json::read_record(p, {"struct variant InlineStyle::FootnoteReference", f}));
      NUV_TRY(label, json::read_string(rec->at(0)));
      s.set_label(std::move(*label));
      return s;
    }
    case SK::Link:
    case SK::CommonMarkAutolink: {
      static constexpr json::Field f[] = {{"url"}};
      // The two kinds share their field list and differ only in the record name handed to the
      // reader.
      NUV_TRY(rec, json::read_record(p, {s.kind == SK::Link ? "struct variant InlineStyle::Link"
                                                           : "struct variant InlineStyle::CommonMarkAutolink",
                                         f}));
      NUV_TRY(url, json::read_string(rec->at(0)));
      s.set_url(std::move(*url));
      return s;
    }
    case SK::RichLink:
    case SK::InlineImage: {
      bool image = s.kind == SK::InlineImage;
      static constexpr json::Field link_fields[] = {{"url"}, {"title"}, {"reference", json::Presence::Optional}};
      static constexpr json::Field image_fields[] = {{"src"}, {"title"}, {"reference", json::Presence::Optional}};
      // The lists differ only in their first key, "url" or "src". As the positions agree, the
      // reads at 0, 1 and 2 below serve both kinds.
      NUV_TRY(rec, json::read_record(p, image ? json::RecordSpec{"struct variant InlineStyle::InlineImage", image_fields}
                                              : json::RecordSpec{"struct variant InlineStyle::RichLink", link_fields}));
      NUV_TRY(url, json::read_string(rec->at(0)));
      NUV_TRY(title, json::read_string(rec->at(1)));
      NUV_TRY(reference, read_optional_reference(rec->get(2)));
      s.set_url(std::move(*url));
      s.set_title(std::move(*title));
      s.set_reference(std::move(*reference));
      return s;
    }
    default: return s;
  }
}

// Two records lie inside each other here: the outer holds range and style, the inner start and
// end. The style is read last, through read_style, so an error in the range is reported first.
std::expected<StyleRange, json::Error> read_style_range(const Value& v) {
  static constexpr json::Field f[] = {{"range"}, {"style"}};
  NUV_TRY(rec, json::read_record(v, {"struct StyleRange", f}));
  static constexpr json::Field rf[] = {{"start"}, {"end"}};
  NUV_TRY(range, json::read_record(rec->at(0), {"struct Range", rf}));
  NUV_TRY(start, json::read_u64(range->at(0)));
  NUV_TRY(end, json::read_u64(range->at(1)));
  NUV_TRY(style, read_style(rec->at(1)));
  return StyleRange{{static_cast<std::size_t>(*start), static_cast<std::size_t>(*end)}, std::move(*style)};
}

}  // namespace

Value block_to_json(const BlockData& block) {
  std::vector<Value> ranges;
  ranges.reserve(block.ranges.size());
  for (const StyleRange& r : block.ranges) {
    // Bold from 3 to 7 comes out as {"range":{"start":3,"end":7},"style":"Bold"}.
    ranges.push_back(object({{"range", object({{"start", Value::unsigned_number(r.range.start)},
                                               {"end", Value::unsigned_number(r.range.end)}})},
                             {"style", style_value(r.style)}}));
  }
  // These four keys are the ones block_from_json asks for, all of them required there.
  return object({{"block_type", block_type_value(block.block_type)},
                 {"text", text(block.text)},
                 {"ranges", Value::array(std::move(ranges))},
                 {"alignment", alignment_value(block.alignment)}});
}

Value blocks_to_json(std::span<const BlockData> blocks) {
  std::vector<Value> items;
  items.reserve(blocks.size());
  for (const BlockData& b : blocks) items.push_back(block_to_json(b));
  return Value::array(std::move(items));
}

std::string blocks_to_json_text(std::span<const BlockData> blocks) { return json::to_text(blocks_to_json(blocks)); }

std::expected<BlockData, json::Error> block_from_json(const Value& value) {
  static constexpr json::Field f[] = {{"block_type"}, {"text"}, {"ranges"}, {"alignment"}};
  NUV_TRY(rec, json::read_record(value, {"struct BlockData", f}));
  NUV_TRY(type, read_block_type(rec->at(0)));
  NUV_TRY(body, json::read_string(rec->at(1)));
  NUV_TRY(ranges, (json::read_array<StyleRange>(rec->at(2), read_style_range)));
  NUV_TRY(alignment, read_alignment(rec->at(3)));
  return BlockData{std::move(*type), std::move(*body), std::move(*ranges), *alignment};
}

// Gives either the whole list or an error, never the blocks read before a failure.
std::expected<std::vector<BlockData>, json::Error> blocks_from_json(const Value& value) {
  return json::read_array<BlockData>(value, block_from_json);
}

// Failures come from two steps, parsing the text and reading the tree, and both end up as a
// string; the caller can't tell them apart by type.
std::expected<std::vector<BlockData>, std::string> blocks_from_json_text(std::string_view text_in) {
  auto tree = json::parse(text_in);
  if (!tree) return std::unexpected(tree.error().text());
  auto blocks = blocks_from_json(*tree);
  if (!blocks) return std::unexpected(blocks.error().text());
  // The list is moved out on its own because the two results have different error types.
  return std::move(*blocks);
}

std::expected<ReferenceLink, json::Error> read_reference_link(const Value& value) {
  static constexpr json::Field f[] = {{"label"}, {"normalized_label"}, {"form"}};
  // The last flag in the spec lets the record also come as an array, in which case the order of f
  // gives the order of the values.
  NUV_TRY(rec, json::read_record(value, {"struct ReferenceLink", f, true}));
  NUV_TRY(label, json::read_string(rec->at(0)));
  NUV_TRY(normalized, json::read_string(rec->at(1)));
  NUV_TRY(form, json::read_unit_variant(rec->at(2), kFormNames));
  return ReferenceLink{std::move(*label), std::move(*normalized), static_cast<ReferenceLinkForm>(*form)};
}

std::expected<ReferenceLink, json::Error> ReferenceLink::deserialize(const Value& value) {
  return read_reference_link(value);
}

std::expected<std::optional<ReferenceLink>, json::Error> read_optional_reference(const Value* value) {
  // The pointer has to be tested before is_null is called through it, since a field left out
  // arrives as nullptr.
  if (value == nullptr || value->is_null()) return std::optional<ReferenceLink>();
  // A reference that is present but malformed is an error; it is not treated as no reference.
  NUV_TRY(ref, read_reference_link(*value));
  return std::optional<ReferenceLink>(std::move(*ref));
}

}  // namespace nuv_document
