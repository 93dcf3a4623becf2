#include "nuv_document/list_indent.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <span>
#include <utility>
#include <vector>

#include "nuv_document/structure_tree.h"

namespace nuv_document::list_indent {

namespace {

using NK = StructureNode::Kind;
using ErrKind = SourceEditError::Kind;

std::size_t line_start_of(std::string_view s, std::size_t at) {
  if (at == 0) return 0;
  std::size_t nl = s.rfind('\n', at - 1);
  return nl == std::string_view::npos ? 0 : nl + 1;
}

// The quote markers in front of a line's text: its bytes up to the last `>`
// of the run of blanks and markers it starts with (none outside quotes).
std::string_view quote_markers(std::string_view line) {
  const std::size_t run = std::min(line.find_first_not_of(" \t>"), line.size());
  const std::size_t last = line.substr(0, run).rfind('>');
  return last == std::string_view::npos ? std::string_view() : line.substr(0, last + 1);
}

// Whether `line` holds no text: blank, or inside quotes only their markers.
bool holds_no_text(std::string_view line, bool quoted) {
  return line.find_first_not_of(quoted ? " \t\r\n>" : " \t\r\n\f\v") == std::string_view::npos;
}

// Whether `line`, which does not start with the markers `quotes` of the
// quotes it stands in, is one they take lazily: behind fewer markers, after
// a line (the last of `before`) that holds text.
// Whether the last line of `before` (lines that end in a line feed) holds
// text.
bool after_text(std::string_view before, bool quoted) {
  if (before.empty()) return false;
  before.remove_suffix(1);  // its line feed
  return !holds_no_text(before.substr(line_start_of(before, before.size())), quoted);
}

bool lazy_line(std::string_view line, std::string_view quotes, std::string_view before) {
  const auto markers = [](std::string_view q) { return std::count(q.begin(), q.end(), '>'); };
  return markers(quote_markers(line)) < markers(quotes) && after_text(before, true);
}

// The quote markers in front of the item that starts at `at`, on its line.
std::string_view item_quotes(std::string_view source, std::size_t at) {
  at = std::min(at, source.size());
  return quote_markers(source.substr(line_start_of(source, at), at - line_start_of(source, at)));
}

// The node among `nodes` (in source order) whose range holds offset `at`.
const StructureNode* holding(std::span<const StructureNode> nodes, std::size_t at) {
  const StructureNode* n = detail::last_starting_by(nodes, at);
  return n && at <= n->end ? n : nullptr;
}

// The outermost list item whose first block is `index`, reached through
// lists, their items and quotes, with the item before it in its list and the
// item that holds its list: down from the roots to the node holding the
// block's source. An item's blocks come one after another, so its first is
// the one whose block before lies outside it.
bool find_in(const ParsedDocument& doc, std::size_t index, FoundItem& out) {
  if (index >= doc.block_sources.size()) return false;
  const BlockSourceRange& block = doc.block_sources[index];
  const auto first_in = [&](const StructureNode& item) {
    if (block.start < item.start || block.end > item.end) return false;
    if (index == 0) return true;
    const BlockSourceRange& before = doc.block_sources[index - 1];
    return before.start < item.start || before.end > item.end;
  };
  std::span<const StructureNode> nodes = doc.structure;
  const StructureNode* parent = nullptr;
  for (;;) {
    const StructureNode* n = holding(nodes, block.start);
    if (!n) return false;
    if (n->kind == NK::Quote) {
      nodes = n->children();
      continue;
    }
    if (n->kind != NK::List) return false;
    const std::span<const StructureNode> items = n->children();
    const StructureNode* item = holding(items, block.start);
    if (!item || item->kind != NK::ListItem) return false;
    if (first_in(*item)) {
      const StructureNode* previous = item == items.data() ? nullptr : item - 1;
      out = FoundItem{item, previous && previous->kind == NK::ListItem ? previous : nullptr, parent, n};
      return true;
    }
    parent = item;
    nodes = item->children();
  }
}

}  // namespace

std::optional<BlockSpan> item_block_span(const StructureNode& node) {
  std::optional<BlockSpan> out;
  detail::walk_structure(std::span<const StructureNode>(&node, 1), [&](const StructureNode& n, std::size_t) {
    if (n.kind == NK::Block && n.index()) {
      if (!out) out = BlockSpan{*n.index(), *n.index()};
      else out = BlockSpan{std::min(out->first, *n.index()), std::max(out->last, *n.index())};
    }
    return n.kind != NK::Block && n.kind != NK::RawHtml;
  });
  return out;
}

std::expected<MarkerColumns, SourceEditError> marker_columns(std::string_view source, const StructureNode& item) {
  auto ambiguous = std::unexpected(SourceEditError::of(ErrKind::AmbiguousRanges));
  std::size_t ls = line_start_of(source, std::min<std::size_t>(item.start, source.size()));
  std::size_t stop = std::min<std::size_t>(item.end, source.size());
  std::size_t nl = source.find('\n', ls);
  std::size_t le = std::min(nl == std::string_view::npos ? source.size() : nl, std::max(stop, ls));
  std::string_view line = source.substr(ls, le - ls);
  if (line.ends_with('\r')) line.remove_suffix(1);
  // Inside quotes the columns count from their last marker.
  line.remove_prefix(quote_markers(line).size());
  std::size_t i = 0, col = 0;
  auto advance = [&](char c) { col = c == '\t' ? (col / 4 + 1) * 4 : col + 1; };
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) advance(line[i++]);
  MarkerColumns out;
  out.marker = col;
  if (i >= line.size()) return ambiguous;
  if (line[i] == '*' || line[i] == '+' || line[i] == '-') {
    advance(line[i++]);
  } else if (line[i] >= '0' && line[i] <= '9') {
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') advance(line[i++]);
    if (i >= line.size() || (line[i] != '.' && line[i] != ')')) return ambiguous;
    advance(line[i++]);
  } else {
    return ambiguous;
  }
  std::size_t after_marker = col;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) advance(line[i++]);
  std::size_t spaces = col - after_marker;
  out.content = (spaces >= 1 && spaces <= 4) ? col : after_marker + 1;
  return out;
}

std::optional<FoundItem> find_list_item(const ParsedDocument& doc, std::size_t block_index) {
  FoundItem out;
  if (find_in(doc, block_index, out)) return out;
  return std::nullopt;
}

std::expected<std::string, SourceEditError> reindent_lines(std::string_view text, std::size_t current,
                                                           std::size_t target) {
  std::string out;
  out.reserve(text.size() + 64);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    std::size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
    std::string_view line = text.substr(at, next - at);
    at = next;
    if (line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos) {
      out.append(line);
      continue;
    }
    if (target > current) {
      out.append(target - current, ' ').append(line);
      continue;
    }
    std::size_t remove = current - target, col = 0, i = 0;
    while (col < remove && i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
      col = line[i] == '\t' ? (col / 4 + 1) * 4 : col + 1;
      ++i;
    }
    if (col < remove) return std::unexpected(SourceEditError::of(ErrKind::AmbiguousRanges));
    out.append(col - remove, ' ').append(line.substr(i));
  }
  return out;
}

std::expected<std::string, SourceEditError> reindent_quoted_lines(std::string_view text, std::string_view quotes,
                                                                  std::size_t current, std::size_t target) {
  const bool quoted = !quotes.empty();
  std::string out;
  out.reserve(text.size() + 64);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t nl = text.find('\n', at);
    const std::size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
    const std::string_view line = text.substr(at, next - at);
    const std::string_view before = text.substr(0, at);
    at = next;
    if (holds_no_text(line, quoted)) {
      out.append(line);
      continue;
    }
    // A line the quote takes lazily (a paragraph's line behind fewer of
    // its markers, right after a line of text) goes on that paragraph
    // wherever it stands: it stays.
    if (!line.starts_with(quotes)) {
      if (!lazy_line(line, quotes, before)) return std::unexpected(SourceEditError::of(ErrKind::AmbiguousRanges));
      out.append(line);
      continue;
    }
    auto moved = reindent_lines(line.substr(quotes.size()), current, target);
    if (!moved) {
      // So does one indented by less than the move takes away, right after
      // a line of text: only a lazy line of the item is.
      if (!after_text(before, quoted)) return moved;
      out.append(line);
      continue;
    }
    out.append(quotes).append(*moved);
  }
  return out;
}

bool reads_reindented(const BlockData& got, const BlockData& want) {
  using K = BlockType::Kind;
  const BlockType& t = want.block_type;
  const BlockType& g = got.block_type;
  // The list numbers its items.
  const bool numbered = (t.kind == K::OrderedList && g.kind == K::OrderedList) ||
                        (t.kind == K::TaskList && t.number && g.kind == K::TaskList && g.number);
  if (!numbered || t.number == g.number) return got == want;
  BlockData w = want;
  w.block_type.number = g.number;
  return got == w;
}

std::vector<BlockData> reindented_blocks(std::span<const BlockData> blocks, BlockSpan span, bool deeper) {
  std::vector<BlockData> out(blocks.begin() + static_cast<std::ptrdiff_t>(span.first),
                             blocks.begin() + static_cast<std::ptrdiff_t>(span.last + 1));
  for (BlockData& b : out) {
    BlockType& t = b.block_type;
    if (!t.is_list_item()) continue;
    if (deeper) ++t.indent;
    else if (t.indent > 0) --t.indent;
  }
  return out;
}

std::vector<BlockData> moved_blocks(std::span<const BlockData> blocks, const IndentChange& change, bool deeper) {
  if (!change.goes_past) return reindented_blocks(blocks, change.span, deeper);
  std::vector<BlockData> out;
  out.reserve(change.span.last + 1 - change.span.first);
  for (std::size_t k = change.span.first + 1; k <= change.span.last; ++k) {
    out.push_back(blocks[k]);
    BlockType& t = out.back().block_type;
    if (k <= change.own_last && t.is_list_item() && t.indent > 0) --t.indent;
  }
  out.push_back(blocks[change.span.first]);
  BlockType& t = out.back().block_type;
  if (t.indent > 0) --t.indent;
  return out;
}

bool verify_reindented(const ParsedDocument& old_doc, std::string_view new_source, const IndentChange& change,
                       bool deeper, ParseMode mode) {
  ParsedDocument fresh = parse_markdown_with_mode(new_source, mode);
  if (fresh.blocks.size() != old_doc.blocks.size()) return false;
  const BlockSpan span = change.span;
  const std::vector<BlockData> moved = moved_blocks(old_doc.blocks, change, deeper);
  for (std::size_t i = 0; i < fresh.blocks.size(); ++i) {
    const bool in_span = i >= span.first && i <= span.last;
    if (!reads_reindented(fresh.blocks[i], in_span ? moved[i - span.first] : old_doc.blocks[i])) return false;
  }
  return true;
}

namespace {

// The empty item `found` (block `index`) moved out from column `current` to
// `target` past the blocks after it in the item that holds it (see
// IndentChange); nothing when none follow it there, or their lines do not
// move so.
std::optional<IndentChange> going_past(std::string_view source, const ParsedDocument& doc, std::size_t index,
                                       const FoundItem& found, std::string_view quotes, std::size_t current,
                                       std::size_t target) {
  const bool quoted = !quotes.empty();
  const StructureNode& item = *found.item;
  const std::optional<BlockSpan> held = item_block_span(*found.parent);
  const std::optional<BlockSpan> own = item_block_span(item);
  if (!held || !own || own->first != index || held->last <= index) return std::nullopt;
  const std::size_t end = std::min<std::size_t>(found.parent->end, source.size());
  const std::size_t line = line_start_of(source, item.start);
  const std::size_t feed = source.find('\n', line);
  if (feed == std::string_view::npos || feed >= end) return std::nullopt;
  const std::size_t after = feed + 1;  // the line after the item's own
  const std::string_view eol = source_document::document_line_ending(source, doc);
  std::string_view first = source.substr(line, feed - line);
  if (first.ends_with('\r')) first.remove_suffix(1);
  auto moved = reindent_quoted_lines(first, quotes, current, target);
  if (!moved) return std::nullopt;
  // Numbered, it counts on from the item it now follows in that item's list.
  const std::size_t digits = moved->find_first_not_of(' ', quotes.size());
  std::size_t stop = digits;
  while (stop < moved->size() && (*moved)[stop] >= '0' && (*moved)[stop] <= '9') ++stop;
  const BlockType& holder = doc.blocks[held->first].block_type;
  if (stop > digits && digits != std::string::npos && holder.number && holder.kind == doc.blocks[index].block_type.kind)
    moved->replace(digits, stop - digits, std::to_string(*holder.number + 1));
  // The items nested in it come one level out, to its column.
  std::string rest;
  const std::size_t own_end = std::max(after, std::min<std::size_t>(item.end, end));
  const std::string_view nested = source.substr(after, own_end - after);
  if (const std::size_t text = nested.find_first_not_of(quoted ? " \t\r\n>" : " \t\r\n");
      text != std::string_view::npos) {
    std::size_t column = 0;
    for (std::size_t k = line_start_of(nested, text) + quotes.size(); k < text; ++k)
      column = nested[k] == '\t' ? (column / 4 + 1) * 4 : column + 1;
    auto out = reindent_quoted_lines(nested, quotes, column, current);
    if (!out) return std::nullopt;
    rest = std::move(*out);
  } else {
    rest = std::string(nested);
  }
  const std::size_t siblings = rest.size();
  rest += source.substr(own_end, end - own_end);
  if (holds_no_text(rest, quoted)) return std::nullopt;
  // The items after it in its list count on without it: those whose digits
  // counted the list are numbered one less (digits of the same width only:
  // a narrower number would move the item's further lines).
  const BlockType& gone = doc.blocks[index].block_type;
  std::vector<std::pair<std::size_t, std::size_t>> renumbered;  // (offset in `rest`, block)
  for (std::size_t k = own->last + 1; gone.number && k <= held->last && k < doc.block_sources.size(); ++k) {
    const BlockType& t = doc.blocks[k].block_type;
    if (!t.is_list_item() || t.indent < gone.indent) break;
    if (t.indent > gone.indent) continue;
    if (t.kind != gone.kind || !t.number || doc.block_sources[k].start < own_end) break;
    renumbered.emplace_back(siblings + (doc.block_sources[k].start - own_end), k);
  }
  for (auto it = renumbered.rbegin(); it != renumbered.rend(); ++it) {
    const std::size_t at = it->first;
    const BlockType::Number was = *doc.blocks[it->second].block_type.number;
    std::size_t d = at;
    while (d < rest.size() && rest[d] >= '0' && rest[d] <= '9') ++d;
    const std::string now = std::to_string(was > 0 ? was - 1 : 0);
    if (rest.substr(at, d - at) == std::to_string(was) && now.size() == d - at) rest.replace(at, d - at, now);
  }
  // It follows them, and the line breaks that end them follow it.
  // (Inside quotes, the lines of their markers alone after the last text
  // are such breaks too.)
  std::size_t kept = rest.find_last_not_of(" \t\r\n") + 1;
  while (quoted && kept > 0) {
    const std::size_t from = line_start_of(rest, kept);
    if (!holds_no_text(std::string_view(rest).substr(from, kept - from), true)) break;
    kept = from == 0 ? 0 : rest.find_last_not_of(" \t\r\n", from - 1) + 1;
  }
  const std::size_t line_end = rest.find('\n', kept);
  const std::string ending = line_end == std::string::npos ? std::string() : rest.substr(kept);
  rest.resize(line_end == std::string::npos ? rest.size() : kept);
  IndentChange change;
  change.start = line;
  change.end = end;
  // The blank line that parts the item from the text of the one holding it
  // (put there while it is empty, so that it does not read as a heading's
  // underline) goes with it, unless the item's list is written loose: it is
  // then the author's.
  if (!found.previous && line > 0) {
    const std::size_t blank = line_start_of(source, line - 1);
    auto blank_line = [&](std::size_t from, std::size_t to) { return holds_no_text(source.substr(from, to - from), quoted); };
    bool tight = blank > 0 && blank_line(blank, line) && !blank_line(line_start_of(source, blank - 1), blank);
    constexpr std::size_t kAround = 64 * 1024;
    for (std::size_t at = after; tight && at < end && at < after + kAround;) {
      const std::size_t stop = std::min(source.find('\n', at), end);
      if (stop < end && blank_line(at, stop)) tight = false;
      at = stop + 1;
    }
    if (tight) change.start = blank;
  }
  // Between blank lines, its line goes with one of them.
  if (change.start == line && line > 0) {
    const std::size_t before = line_start_of(source, line - 1);
    const std::size_t first_end = rest.find('\n');
    if (holds_no_text(source.substr(before, line - before), quoted) && first_end != std::string::npos &&
        holds_no_text(std::string_view(rest).substr(0, first_end), quoted))
      rest.erase(0, first_end + 1);
  }
  change.text = std::move(rest);
  change.text += eol;
  change.text += *moved;
  change.text += ending;
  change.span = BlockSpan{index, held->last};
  change.goes_past = true;
  change.own_last = own->last;
  return change;
}

// The item `found` (block `index`) of a list in a quote that the item
// holding that list stands outside of (behind the markers `outer`), moved
// out from column `current` in the quote to column `target` there: its
// lines leave the quote, and it is an item of the holding item's list. Its
// lines must be the last that item holds; empty, it goes past what follows
// it there (see IndentChange). Nothing otherwise, or where its lines do not
// stand behind the quote's markers.
std::optional<IndentChange> leaving_quote(std::string_view source, const ParsedDocument& doc, std::size_t index,
                                          const FoundItem& found, std::string_view quotes, std::string_view outer,
                                          std::size_t current, std::size_t target) {
  const StructureNode& item = *found.item;
  const std::optional<BlockSpan> held = item_block_span(*found.parent);
  const std::optional<BlockSpan> own = item_block_span(item);
  if (!held || !own || own->first != index || quotes.size() <= outer.size() || !quotes.starts_with(outer))
    return std::nullopt;
  const std::size_t end = std::min<std::size_t>(found.parent->end, source.size());
  const std::size_t line = line_start_of(source, item.start);
  const std::size_t item_end = std::min<std::size_t>(item.end, source.size());
  if (item_end > end) return std::nullopt;
  const std::string_view rest = source.substr(item_end, end - item_end);
  const bool empty = doc.blocks[index].text.empty() && doc.blocks[index].ranges.empty() && own->last == index;
  const bool past = !holds_no_text(rest, true);
  // What follows it in the quote would have to leave the quote with it.
  // What follows the quote in the holding item stays, and is then the
  // item's as it is for any item moved out over what its item holds after
  // it.
  if (past && !empty) {
    const StructureNode* quote = holding(found.parent->children(), item.start);
    if (!quote || quote->kind != NK::Quote) return std::nullopt;
    const std::size_t quote_end = std::clamp<std::size_t>(quote->end, item_end, end);
    if (!holds_no_text(source.substr(item_end, quote_end - item_end), true)) return std::nullopt;
  }
  // Its lines behind the outer markers, those that hold text from the
  // column it goes to on.
  std::string moved;
  for (std::size_t at = line; at < item_end;) {
    const std::size_t next = std::min(source.find('\n', at), item_end - 1) + 1;
    const std::string_view text = source.substr(at, next - at);
    at = next;
    if (holds_no_text(text, true)) {
      moved.append(outer).append(text.substr(text.find_first_of("\r\n") == std::string_view::npos
                                                 ? text.size()
                                                 : text.find_first_of("\r\n")));
      continue;
    }
    if (!text.starts_with(quotes)) {
      // A lazy line goes on its paragraph as it stands.
      if (!lazy_line(text, quotes, source.substr(line, at - text.size() - line))) return std::nullopt;
      moved.append(text);
      continue;
    }
    auto out = reindent_lines(text.substr(quotes.size()), current, target);
    if (!out) {
      if (!after_text(source.substr(line, at - text.size() - line), true)) return std::nullopt;
      moved.append(text);
      continue;
    }
    moved.append(outer).append(*out);
  }
  // Numbered, it counts on from the item it now follows in that item's list.
  const std::size_t digits = outer.size() + target;
  std::size_t stop = digits;
  while (stop < moved.size() && moved[stop] >= '0' && moved[stop] <= '9') ++stop;
  const BlockType& holder = doc.blocks[held->first].block_type;
  if (stop > digits && holder.number && holder.kind == doc.blocks[index].block_type.kind)
    moved.replace(digits, stop - digits, std::to_string(*holder.number + 1));
  IndentChange change;
  change.start = line;
  change.end = end;
  change.span = *own;
  if (past && empty) {
    // It follows them, and the line breaks that end them follow it.
    const std::size_t kept = rest.find_last_not_of(" \t\r\n") + 1;
    moved.erase(std::min(moved.find_first_of("\r\n"), moved.size()));
    change.text = std::string(rest.substr(0, kept)) + std::string(source_document::document_line_ending(source, doc)) + moved +
                  std::string(rest.substr(kept));
    change.span = BlockSpan{index, held->last};
  } else {
    change.text = moved + std::string(rest);
  }
  change.goes_past = empty;
  change.own_last = index;
  return change;
}

}  // namespace

std::variant<IndentChange, NoChange, SourceEditError> plan_list_indent(std::string_view source,
                                                                       const ParsedDocument& doc,
                                                                       std::size_t block_index, bool deeper) {
  if (block_index >= doc.blocks.size() || !doc.blocks[block_index].block_type.is_list_item()) return NoChange{};
  auto found = find_list_item(doc, block_index);
  if (!found) return SourceEditError::of(ErrKind::NoSafeRange, block_index);
  const StructureNode& item = *found->item;
  std::size_t target;
  if (deeper) {
    if (!found->previous) return NoChange{};
    auto prev = marker_columns(source, *found->previous);
    if (!prev) return prev.error();
    const StructureNode& p = *found->previous;
    if (p.end > item.start) return NoChange{};
    if (!holds_no_text(source.substr(p.end, item.start - p.end), !item_quotes(source, item.start).empty()))
      return NoChange{};
    target = prev->content;
  } else {
    if (!found->parent) return NoChange{};
    auto par = marker_columns(source, *found->parent);
    if (!par) return par.error();
    target = par->marker;
  }
  auto own = marker_columns(source, item);
  if (!own) return own.error();
  // Inside quotes, the item it goes under or leaves stands behind the same
  // markers (columns count from the last of them).
  const std::string_view quotes = item_quotes(source, item.start);
  const StructureNode& beside = deeper ? *found->previous : *found->parent;
  if (const std::string_view outer = item_quotes(source, beside.start); outer != quotes) {
    // An item of a quote's list moved out leaves the quote.
    if (!deeper)
      if (auto left = leaving_quote(source, doc, block_index, *found, quotes, outer, own->marker, target))
        return std::move(*left);
    return SourceEditError::of(ErrKind::AmbiguousRanges);
  }
  std::size_t current = own->marker;
  if (deeper ? target <= current : target >= current) return SourceEditError::of(ErrKind::AmbiguousRanges);
  if (!deeper && doc.blocks[block_index].text.empty() && doc.blocks[block_index].ranges.empty())
    if (auto past = going_past(source, doc, block_index, *found, quotes, current, target)) return std::move(*past);
  IndentChange change;
  change.start = line_start_of(source, item.start);
  change.end = std::min<std::size_t>(item.end, source.size());
  auto moved = reindent_quoted_lines(source.substr(change.start, change.end - change.start), quotes, current, target);
  if (!moved) return moved.error();
  change.text = std::move(*moved);
  auto span = item_block_span(item);
  if (!span) return SourceEditError::of(ErrKind::AmbiguousRanges);
  change.span = *span;
  // An item moved in may need a line break above it to stay under the item
  // before it (in a quote, a line of the quote's markers).
  // Moved out, it takes the items after it in its list as items nested in
  // it, which a numbered list there, counting on from the item's own
  // number, starts only behind a blank line (a line of the quote's markers).
  if (deeper) {
    change.apart = std::string(quotes) + std::string(source_document::document_line_ending(source, doc)) + change.text;
  } else if (found->list && &item != &found->list->children().back() && change.text.ends_with('\n')) {
    change.apart = change.text + std::string(quotes) + std::string(source_document::document_line_ending(source, doc));
  } else if (found->list && found->list->children().size() == 1 && change.start > 0) {
    // The only item nested in another, behind a blank line (put there when
    // it was moved in, a number that could not start a list right under the
    // text): moved out into a list whose items no blank line parts, it takes
    // that blank line along, so that the list stays tight. Where the lines
    // do not read so, the blank line stays.
    const bool quoted = !quotes.empty();
    const std::size_t blank = line_start_of(source, change.start - 1);
    const auto no_text = [&](std::size_t from, std::size_t to) {
      return holds_no_text(source.substr(from, to - from), quoted);
    };
    bool tight = blank > 0 && no_text(blank, change.start) && !no_text(line_start_of(source, blank - 1), blank);
    const std::optional<BlockSpan> holder = tight ? item_block_span(*found->parent) : std::nullopt;
    const std::optional<FoundItem> outer = holder ? find_list_item(doc, holder->first) : std::nullopt;
    tight = outer && outer->list;
    if (tight) {
      // The parent's neighbours in its list stand on the next line.
      const std::span<const StructureNode> items = outer->list->children();
      const auto at = std::find_if(items.begin(), items.end(), [&](const StructureNode& n) { return &n == found->parent; });
      const auto parted = [&](const StructureNode& a, const StructureNode& b) {
        // (The whole lines between them: b's own line starts with markers.)
        for (std::size_t l = line_start_of(source, std::min<std::size_t>(a.end, source.size()));;) {
          const std::size_t stop = source.find('\n', l);
          if (stop == std::string_view::npos || stop >= b.start) return false;
          if (l >= a.end && no_text(l, stop)) return true;
          l = stop + 1;
        }
      };
      tight = at != items.end() && (at == items.begin() || !parted(*(at - 1), *at)) &&
              (at + 1 == items.end() || !parted(*at, *(at + 1)));
    }
    if (tight) {
      change.apart = std::string(source.substr(blank, change.start - blank)) + change.text;
      change.start = blank;
    }
  }
  return change;
}

SourceEditOutcome change_list_indent(std::string_view source, std::size_t block_index, bool deeper, ParseMode mode) {
  ParsedDocument doc = parse_markdown_with_mode(source, mode);
  auto planned = plan_list_indent(source, doc, block_index, deeper);
  if (auto* none = std::get_if<NoChange>(&planned)) return *none;
  if (auto* error = std::get_if<SourceEditError>(&planned)) return *error;
  IndentChange& change = std::get<IndentChange>(planned);
  auto build = [&](std::string_view text) {
    std::string out;
    out.reserve(source.size() + text.size());
    out.append(source.substr(0, change.start)).append(text).append(source.substr(change.end));
    return out;
  };
  std::string text = change.text;
  std::string out = build(text);
  if (!verify_reindented(doc, out, change, deeper, mode)) {
    if (change.apart.empty()) return SourceEditError::of(ErrKind::UnsafeMarkdown, block_index);
    text = change.apart;
    out = build(text);
    if (!verify_reindented(doc, out, change, deeper, mode))
      return SourceEditError::of(ErrKind::UnsafeMarkdown, block_index);
  }
  SourceEdit e;
  e.source = std::move(out);
  for (std::size_t i = change.span.first; i <= change.span.last && i < doc.block_sources.size(); ++i)
    e.replaced_block_ids.push_back(doc.block_sources[i].id);
  e.old_range = {change.start, change.end};
  e.new_range = {change.start, change.start + text.size()};
  return e;
}

}  // namespace nuv_document::list_indent
