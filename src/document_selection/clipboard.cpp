#include "document_selection/clipboard.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <thread>
#include <vector>
#include <utility>

#include "platform/json/writer.h"

namespace document_selection {

namespace {

namespace json = platform::json;
using Kind = nd::BlockType::Kind;

bool is_boundary(std::string_view s, std::size_t i) {
  return i == 0 || i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

// A block that the document could hold: style ranges ordered, inside the
// text and on character boundaries; list indents and image widths in range.
bool well_formed(const nd::BlockData& block) {
  for (const nd::StyleRange& r : block.ranges) {
    if (r.range.start > r.range.end || r.range.end > block.text.size()) return false;
    if (!is_boundary(block.text, r.range.start) || !is_boundary(block.text, r.range.end)) return false;
  }
  const nd::BlockType& t = block.block_type;
  if (t.is_list_item() && t.indent > kMaxListIndent) return false;
  if (t.kind == Kind::Image && t.width_percent && (*t.width_percent < 1 || *t.width_percent > 100)) return false;
  return true;
}

}  // namespace

namespace {

// The record is written straight into one string (no JSON tree): a 10 MB
// selection is copied in one pass.
constexpr std::string_view kBlockKinds[] = {"Paragraph",  "Heading1",  "Heading2",        "Heading3",
                                            "Heading4",   "Heading5",  "Heading6",        "BulletList",
                                            "OrderedList", "TaskList", "Blockquote",      "FootnoteDefinition",
                                            "FencedCodeBlock", "CodeBlock", "Mermaid",    "HorizontalRule",
                                            "Image",      "Table"};
constexpr std::string_view kStyleKinds[] = {"Bold",          "Italic", "Code",     "Math",
                                            "FootnoteReference", "Strikethrough", "HardBreak", "Link",
                                            "RichLink",      "InlineImage", "CommonMarkAutolink", "InlineHtml"};
constexpr std::string_view kAlignments[] = {"Left", "Center", "Right", "Justify", "None"};
constexpr std::string_view kForms[] = {"Full", "Collapsed", "Shortcut"};

class RecordWriter {
 public:
  explicit RecordWriter(std::string& out) : out_(out) {}
  void raw(std::string_view s) { out_ += s; }
  void str(std::string_view s) { json::append_string(out_, s); }
  void key(std::string_view k) {
    str(k);
    out_ += ':';
  }
  void number(std::uint64_t n) { out_ += std::to_string(n); }
  void boolean(bool b) { out_ += b ? "true" : "false"; }
  void strings(const std::vector<std::string>& list) {
    out_ += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i) out_ += ',';
      str(list[i]);
    }
    out_ += ']';
  }
  // {"Name":{ ... the caller writes the fields ... }}
  void open_tagged(std::string_view name) {
    out_ += '{';
    key(name);
    out_ += '{';
  }
  void close_tagged() { out_ += "}}"; }
  void reference(const std::optional<nd::ReferenceLink>& ref) {
    if (!ref) {
      raw("null");
      return;
    }
    raw("{");
    key("label");
    str(ref->label);
    raw(",");
    key("normalized_label");
    str(ref->normalized_label);
    raw(",");
    key("form");
    str(kForms[static_cast<int>(ref->form)]);
    raw("}");
  }
  void block_type(const nd::BlockType& t) {
    const std::string_view name = kBlockKinds[static_cast<int>(t.kind)];
    switch (t.kind) {
      case Kind::BulletList:
        open_tagged(name);
        key("indent");
        number(t.indent);
        close_tagged();
        return;
      case Kind::OrderedList:
        open_tagged(name);
        key("indent");
        number(t.indent);
        raw(",");
        key("number");
        number(t.number.value_or(0));
        close_tagged();
        return;
      case Kind::TaskList:
        open_tagged(name);
        key("indent");
        number(t.indent);
        raw(",");
        key("number");
        if (t.number) number(*t.number);
        else raw("null");
        raw(",");
        key("checked");
        boolean(t.checked);
        close_tagged();
        return;
      case Kind::FootnoteDefinition:
        open_tagged(name);
        key("label");
        str(t.label());
        close_tagged();
        return;
      case Kind::FencedCodeBlock:
        open_tagged(name);
        key("info");
        str(t.info());
        close_tagged();
        return;
      case Kind::Image:
        open_tagged(name);
        key("src");
        str(t.src());
        raw(",");
        key("width_percent");
        if (t.width_percent) number(*t.width_percent);
        else raw("null");
        close_tagged();
        return;
      case Kind::Table: {
        open_tagged(name);
        key("headers");
        strings(t.headers());
        raw(",");
        key("rows");
        raw("[");
        for (std::size_t i = 0; i < t.rows().size(); ++i) {
          if (i) raw(",");
          strings(t.rows()[i]);
        }
        raw("],");
        key("alignments");
        raw("[");
        for (std::size_t i = 0; i < t.alignments().size(); ++i) {
          if (i) raw(",");
          str(kAlignments[static_cast<int>(t.alignments()[i])]);
        }
        raw("]");
        close_tagged();
        return;
      }
      default:
        str(name);
        return;
    }
  }
  void style(const nd::InlineStyle& s) {
    using SK = nd::InlineStyle::Kind;
    const std::string_view name = kStyleKinds[static_cast<int>(s.kind)];
    switch (s.kind) {
      case SK::Math:
        open_tagged(name);
        key("display");
        boolean(s.display);
        close_tagged();
        return;
      case SK::FootnoteReference:
        open_tagged(name);
        key("label");
        str(s.label());
        close_tagged();
        return;
      case SK::Link:
      case SK::CommonMarkAutolink:
        open_tagged(name);
        key("url");
        str(s.url());
        close_tagged();
        return;
      case SK::RichLink:
      case SK::InlineImage:
        open_tagged(name);
        key(s.kind == SK::RichLink ? "url" : "src");
        str(s.url());
        raw(",");
        key("title");
        str(s.title());
        raw(",");
        key("reference");
        reference(s.reference());
        close_tagged();
        return;
      default:
        str(name);
        return;
    }
  }
  void block(const nd::BlockData& b) {
    raw("{");
    key("block_type");
    block_type(b.block_type);
    raw(",");
    key("text");
    str(b.text);
    raw(",");
    key("ranges");
    raw("[");
    for (std::size_t i = 0; i < b.ranges.size(); ++i) {
      if (i) raw(",");
      raw("{");
      key("range");
      raw("{");
      key("start");
      number(b.ranges[i].range.start);
      raw(",");
      key("end");
      number(b.ranges[i].range.end);
      raw("},");
      key("style");
      style(b.ranges[i].style);
      raw("}");
    }
    raw("],");
    key("alignment");
    str(kAlignments[static_cast<int>(b.alignment)]);
    raw("}");
  }

 private:
  std::string& out_;
};

// About the size of the members of the "blocks" array of a record.
std::size_t members_estimate(std::span<const nd::BlockData> blocks) {
  std::size_t estimate = 16;
  for (const nd::BlockData& b : blocks) estimate += b.text.size() + 80 + 48 * b.ranges.size();
  return estimate + estimate / 16;
}

// The members of the "blocks" array of a record, comma-separated.
std::string block_members(std::span<const nd::BlockData> blocks) {
  std::string out;
  out.reserve(members_estimate(blocks));
  RecordWriter w(out);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i) w.raw(",");
    w.block(blocks[i]);
  }
  return out;
}

// The "blocks" array of a record.
std::string blocks_array(std::span<const nd::BlockData> blocks) { return "[" + block_members(blocks) + "]"; }

// The members of a long array are written in parts side by side, each of at
// least this many blocks.
constexpr std::size_t kArrayPartBlocks = 1024;

std::string assemble(std::string_view format, std::string_view text, std::string_view blocks, bool whole) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + blocks.size() + 96);
  RecordWriter w(out);
  w.raw("{");
  w.key("format");
  w.str(format);
  w.raw(",");
  w.key("text");
  w.str(text);
  w.raw(",");
  w.key("blocks");
  w.raw(blocks);
  w.raw(",");
  w.key("whole_blocks");
  w.boolean(whole);
  w.raw("}");
  return out;
}

}  // namespace

std::string write_block_clipboard(const BlockClipboard& clipboard) {
  return assemble(clipboard.format, clipboard.text, blocks_array(clipboard.blocks), clipboard.whole_blocks);
}

namespace {

// The selected blocks themselves when the selection takes each of them
// whole (both ends at block edges, every style range non-empty and inside
// its text): then the pieces cut from them would be equal copies.
std::optional<std::span<const nd::BlockData>> whole_blocks_taken(const DocumentSelection& selection,
                                                                 std::span<const nd::BlockData> blocks) {
  const DocumentPosition start = selection.start(), end = selection.end();
  if (start.block >= blocks.size() || end.block >= blocks.size()) return std::nullopt;
  const nd::BlockData& first = blocks[start.block];
  const nd::BlockData& last = blocks[end.block];
  if (!is_whole_block_kind(first.block_type) && start.offset != 0) return std::nullopt;
  if (!is_whole_block_kind(last.block_type) && end.offset < last.text.size()) return std::nullopt;
  const std::span<const nd::BlockData> taken = blocks.subspan(start.block, end.block - start.block + 1);
  for (const nd::BlockData& b : taken)
    for (const nd::StyleRange& r : b.ranges)
      if (r.range.start >= r.range.end || r.range.end > b.text.size()) return std::nullopt;
  return taken;
}

}  // namespace

namespace {

// Runs f(0) .. f(n - 1) on up to `threads` threads, the calling one among
// them, each taking the next index when it is free: a thread that other
// work slows down takes fewer.
template <class F>
void in_parallel(std::size_t n, std::size_t threads, const F& f) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t k = next++; k < n; k = next++) f(k);
  };
  std::vector<std::future<void>> running;
  for (std::size_t t = 1; t < std::min(threads, n); ++t) running.push_back(std::async(std::launch::async, work));
  work();
  for (auto& r : running) r.get();
}

// The JSON string of a text; the record takes it without its quotes.
std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  json::append_string(out, text);
  return out;
}

// The entry of a selection written in one go.
ClipboardEntry copy_at_once(std::span<const nd::BlockData> taken, bool whole) {
  ClipboardEntry entry;
  entry.text = text_of_blocks(taken);
  entry.metadata = assemble(kBlockClipboardFormat, entry.text, blocks_array(taken), whole);
  return entry;
}

// The entry of a long selection: the pieces of the text (each with its JSON
// string content) and the runs of the record's blocks are written by
// threads side by side, then copied side by side into the text and the
// record, each made once at its final size. There are about twice as many
// parts as threads, the long ones first.
ClipboardEntry copy_in_parts(std::span<const nd::BlockData> taken, bool whole, std::size_t threads) {
  const TextPieces pieces = text_pieces(taken, 2 * threads);
  std::vector<std::size_t> member_cuts{0};
  const std::size_t step = std::max(kArrayPartBlocks, taken.size() / (2 * threads) + 1);
  for (std::size_t at = step; at < taken.size(); at += step) member_cuts.push_back(at);
  member_cuts.push_back(taken.size());
  const std::size_t texts = pieces.count(), runs = member_cuts.size() - 1;
  std::vector<std::string> text(texts), quoted_text(texts), members(runs);
  in_parallel(texts + runs, threads, [&](std::size_t k) {
    if (k < texts) {
      text[k] = text_piece(taken, pieces, k);
      quoted_text[k] = quoted(text[k]);
    } else {
      k -= texts;
      members[k] = block_members(taken.subspan(member_cuts[k], member_cuts[k + 1] - member_cuts[k]));
    }
  });
  // How a byte that is not UTF-8 is escaped depends on what follows it: the
  // pieces are escaped apart only when no multi-byte sequence could span two
  // of them (block boundaries hold line feeds, so they never do).
  for (std::size_t k = 1; k < texts; ++k) {
    const std::string &before = text[k - 1], &after = text[k];
    if (!before.empty() && !after.empty() && static_cast<unsigned char>(before.back()) >= 0x80 &&
        static_cast<unsigned char>(after.front()) >= 0x80)
      return copy_at_once(taken, whole);
  }

  std::string head, middle, tail;
  RecordWriter h(head);
  h.raw("{");
  h.key("format");
  h.str(kBlockClipboardFormat);
  h.raw(",");
  h.key("text");
  head += '"';
  RecordWriter m(middle);
  m.raw("\"");
  m.raw(",");
  m.key("blocks");
  m.raw("[");
  RecordWriter t(tail);
  t.raw("]");
  t.raw(",");
  t.key("whole_blocks");
  t.boolean(whole);
  t.raw("}");

  // Where each part lands in the text and in the record.
  std::vector<std::size_t> text_at(texts), escaped_at(texts), members_at(runs);
  std::size_t text_size = 0, record_size = head.size();
  for (std::size_t k = 0; k < texts; ++k) {
    text_at[k] = text_size;
    text_size += text[k].size();
    escaped_at[k] = record_size;
    record_size += quoted_text[k].size() - 2;
  }
  const std::size_t middle_at = record_size;
  record_size += middle.size();
  for (std::size_t k = 0; k < runs; ++k) {
    members_at[k] = record_size;
    record_size += members[k].size() + (k + 1 < runs ? 1 : 0);
  }
  const std::size_t tail_at = record_size;
  record_size += tail.size();

  // Each thread copies a part and lets it go (the fresh memory of the text
  // and the record is first touched side by side, too).
  ClipboardEntry entry;
  auto fill = [&](char* text_out, char* record_out) {
    in_parallel(texts + runs, threads, [&](std::size_t k) {
      if (k < texts) {
        std::memcpy(text_out + text_at[k], text[k].data(), text[k].size());
        std::memcpy(record_out + escaped_at[k], quoted_text[k].data() + 1, quoted_text[k].size() - 2);
        std::string().swap(text[k]);
        std::string().swap(quoted_text[k]);
        return;
      }
      k -= texts;
      std::memcpy(record_out + members_at[k], members[k].data(), members[k].size());
      if (k + 1 < runs) record_out[members_at[k] + members[k].size()] = ',';
      std::string().swap(members[k]);
    });
    std::memcpy(record_out, head.data(), head.size());
    std::memcpy(record_out + middle_at, middle.data(), middle.size());
    std::memcpy(record_out + tail_at, tail.data(), tail.size());
  };
  std::string record;
  record.resize_and_overwrite(record_size, [&](char* record_out, std::size_t n) {
    entry.text.resize_and_overwrite(text_size, [&](char* text_out, std::size_t size) {
      fill(text_out, record_out);
      return size;
    });
    return n;
  });
  entry.metadata = std::move(record);
  return entry;
}

}  // namespace

std::optional<ClipboardEntry> copy_to_block_clipboard(const DocumentSelection& selection,
                                                      std::span<const nd::BlockData> blocks) {
  const DocumentPosition start = selection.start(), end = selection.end();
  std::optional<std::vector<nd::BlockData>> pieces;
  std::span<const nd::BlockData> taken;
  if (auto whole = whole_blocks_taken(selection, blocks)) {
    taken = *whole;
  } else {
    pieces = selected_blocks(selection, blocks);
    if (!pieces) return std::nullopt;
    taken = *pieces;
  }
  const nd::BlockData& first = blocks[start.block];
  const nd::BlockData& last = blocks[end.block];
  const bool whole = (start.offset == 0 || is_whole_block_kind(first.block_type)) &&
                     (is_whole_block_kind(last.block_type) || end.offset == last.text.size());
  const std::size_t threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  if (threads > 1 && taken.size() >= 2 * kArrayPartBlocks) return copy_in_parts(taken, whole, threads);
  return copy_at_once(taken, whole);
}

std::optional<BlockClipboard> read_block_clipboard(std::string_view text, std::string_view metadata) {
  if (metadata.size() > kMaxRecordBytes) return std::nullopt;
  auto record = block_editor::read_block_clipboard(metadata);
  if (!record) return std::nullopt;
  if (record->format != kBlockClipboardFormat || record->text != text || record->blocks.empty()) return std::nullopt;
  for (const nd::BlockData& b : record->blocks)
    if (!well_formed(b)) return std::nullopt;
  return std::move(*record);
}

}  // namespace document_selection
