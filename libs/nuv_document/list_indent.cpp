#include "nuv_document/list_indent.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <unordered_map>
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

// The smallest block index under every list item of a tree that has one.
std::unordered_map<const StructureNode*, std::size_t> item_first_blocks(std::span<const StructureNode> roots) {
  std::unordered_map<const StructureNode*, std::size_t> out;
  std::vector<std::size_t> smallest;  // one entry per open container
  constexpr std::size_t kNone = SIZE_MAX;
  detail::walk_structure(
      roots,
      [&](const StructureNode& n, std::size_t) {
        if (n.kind == NK::Block) {
          if (n.index() && !smallest.empty()) smallest.back() = std::min(smallest.back(), *n.index());
          return false;
        }
        if (n.kind == NK::RawHtml) return false;
        smallest.push_back(kNone);
        return true;
      },
      [&](const StructureNode& n, std::size_t) {
        if (n.kind == NK::Block || n.kind == NK::RawHtml) return;
        std::size_t s = smallest.back();
        smallest.pop_back();
        if (s == kNone) return;
        if (n.kind == NK::ListItem) out.emplace(&n, s);
        if (!smallest.empty()) smallest.back() = std::min(smallest.back(), s);
      });
  return out;
}

// The outermost list item whose first block is `index`, reached through
// lists, their items and quotes, with the item before it in its list and the
// item that holds its list.
bool find_in(std::span<const StructureNode> roots, std::size_t index, FoundItem& out) {
  const auto firsts = item_first_blocks(roots);
  struct Level {
    const StructureNode* at;
    const StructureNode* end;
    const StructureNode* parent;    // the item that holds these nodes
    bool items;                     // the children of a list
    const StructureNode* previous;  // the item before, among the children of a list
  };
  std::vector<Level> stack{{roots.data(), roots.data() + roots.size(), nullptr, false, nullptr}};
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.at == level.end) {
      stack.pop_back();
      continue;
    }
    const StructureNode& n = *level.at++;
    const StructureNode* parent = level.parent;
    if (level.items) {
      if (n.kind != NK::ListItem) continue;
      const StructureNode* previous = std::exchange(level.previous, &n);
      if (auto it = firsts.find(&n); it != firsts.end() && it->second == index) {
        out = FoundItem{&n, previous, parent};
        return true;
      }
      stack.push_back({n.children().begin(), n.children().end(), &n, false, nullptr});
    } else if (n.kind == NK::List) {
      stack.push_back({n.children().begin(), n.children().end(), parent, true, nullptr});
    } else if (n.kind == NK::Quote) {
      stack.push_back({n.children().begin(), n.children().end(), parent, false, nullptr});
    }
  }
  return false;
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
  if (find_in(doc.structure, block_index, out)) return out;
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

bool source_uses_crlf(std::string_view source) { return source.find("\r\n") != std::string_view::npos; }

bool verify_reindented(const ParsedDocument& old_doc, std::string_view new_source, BlockSpan span, bool deeper,
                       ParseMode mode) {
  ParsedDocument fresh = parse_markdown_with_mode(new_source, mode);
  if (fresh.blocks.size() != old_doc.blocks.size()) return false;
  for (std::size_t i = 0; i < fresh.blocks.size(); ++i) {
    BlockData want = old_doc.blocks[i];
    const BlockData& got = fresh.blocks[i];
    BlockType& t = want.block_type;
    if (i >= span.first && i <= span.last && t.is_list_item()) {
      if (deeper) ++t.indent;
      else if (t.indent > 0) --t.indent;
    }
    using K = BlockType::Kind;
    if (t.kind == K::OrderedList && got.block_type.kind == K::OrderedList) t.number = got.block_type.number;
    if (t.kind == K::TaskList && t.number && got.block_type.kind == K::TaskList && got.block_type.number)
      t.number = got.block_type.number;
    if (!(want == got)) return false;
  }
  return true;
}

SourceEditOutcome change_list_indent(std::string_view source, std::size_t block_index, bool deeper, ParseMode mode) {
  ParsedDocument doc = parse_markdown_with_mode(source, mode);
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
    std::string_view between = source.substr(p.end, item.start - p.end);
    if (between.find_first_not_of(" \t\r\n\f\v") != std::string_view::npos) return NoChange{};
    target = prev->content;
  } else {
    if (!found->parent) return NoChange{};
    auto par = marker_columns(source, *found->parent);
    if (!par) return par.error();
    target = par->marker;
  }
  auto own = marker_columns(source, item);
  if (!own) return own.error();
  std::size_t current = own->marker;
  if (deeper ? target <= current : target >= current) return SourceEditError::of(ErrKind::AmbiguousRanges);
  std::size_t ls = line_start_of(source, item.start);
  std::size_t end = std::min<std::size_t>(item.end, source.size());
  auto moved = reindent_lines(source.substr(ls, end - ls), current, target);
  if (!moved) return moved.error();
  auto span = item_block_span(item);
  if (!span) return SourceEditError::of(ErrKind::AmbiguousRanges);
  auto build = [&](std::string_view text) {
    std::string out;
    out.reserve(source.size() + text.size());
    out.append(source.substr(0, ls)).append(text).append(source.substr(end));
    return out;
  };
  std::string text = *moved;
  std::string out = build(text);
  if (!verify_reindented(doc, out, *span, deeper, mode)) {
    if (!deeper) return SourceEditError::of(ErrKind::UnsafeMarkdown, block_index);
    text = std::string(source_uses_crlf(source) ? "\r\n" : "\n") + text;
    out = build(text);
    if (!verify_reindented(doc, out, *span, deeper, mode))
      return SourceEditError::of(ErrKind::UnsafeMarkdown, block_index);
  }
  SourceEdit e;
  e.source = std::move(out);
  for (std::size_t i = span->first; i <= span->last && i < doc.block_sources.size(); ++i)
    e.replaced_block_ids.push_back(doc.block_sources[i].id);
  e.old_range = {ls, end};
  e.new_range = {ls, ls + text.size()};
  return e;
}

}  // namespace nuv_document::list_indent
