// Why a region parses alone as it does inside the document.
//
// The block structure of Markdown is read line by line: what a line becomes
// depends only on the lines before it. The region starts at the first line of
// a whole top-level node P that lies before the changed bytes, so every line up
// to the end of P is the same in the old and the new source, and the state of
// the reader after P is the same too. In that state every node before P is
// closed (only one top-level node is open at a time) and the lines from P on
// are read as by a fresh reader. The region ends with a whole top-level node N
// after the changed bytes whose lines are unchanged; when N still starts a
// top-level node at its (moved) place in the new source, everything before N
// is closed there, N's lines are read as before and the reader's state after N
// is the old one, so the rest of the source reads as before.
//
// Inside a top-level list or quote the same holds for its children. The
// first line of an item of a top-level list holds nothing but blanks in
// front of its marker, and that of a child of a top-level quote nothing but
// the quote's marker and blanks: when such a child P before the change has
// its own first line, everything before it inside the container is closed
// there, and the lines from P on read as they read after a fresh start of
// the same container (an ordered list then counts from P's own number, which
// the check of the old region alone compares with the document's). The
// region ends with a child N after the change that still closes the
// region's one container at its moved place: the container then goes on
// after N as before.
//
// Inline content depends on one thing outside its block: the link reference
// and footnote definitions of the whole document. The region is parsed with
// the document's link reference definitions looked up in the document's own
// list (first in each label's lookup), and with one stub definition of each
// footnote label behind it. That reads the region as the document reads it
// when the definitions themselves stay: the region's own link reference
// definitions are the same ones before and after the edit (then the first
// definition of each label in the document is too, and the blocks outside
// the region, whose inline content depends only on their own text and those
// definitions, stay as they were), and neither the old nor the new region
// holds a footnote definition. The stubs must read back as exactly the
// footnote definitions written, and the region's own blocks must end inside
// the region.
//
// As a guard against anything this reasoning misses, the old region is parsed
// alone too and must give exactly the old blocks; otherwise the whole source
// is read.
#include "nuv_document/splice_region.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "nuv_document/parse_internal.h"
#include "nuv_document/source_document.h"
#include "nuv_document/structure_tree.h"
#include "nuv_document/text_util.h"
#include "platform/base/fnv.h"

namespace nuv_document::source_document {

using NK = StructureNode::Kind;

std::optional<BlockIndexSpan> node_block_span(const StructureNode& node) {
  // A node has a span when nothing under it lacks one: no leaf without a
  // block, no raw HTML, no empty container.
  std::optional<BlockIndexSpan> out;
  bool lacking = false;
  detail::walk_structure(std::span<const StructureNode>(&node, 1), [&](const StructureNode& n, std::size_t) {
    if (lacking) return false;
    if (n.kind == NK::Block) {
      if (!n.index()) lacking = true;
      else if (!out) out = BlockIndexSpan{*n.index(), *n.index()};
      else out = BlockIndexSpan{std::min(out->first, *n.index()), std::max(out->last, *n.index())};
      return false;
    }
    if (n.kind == NK::RawHtml || n.children().empty()) lacking = true;
    return !lacking;
  });
  if (lacking) return std::nullopt;
  return out;
}

std::vector<BlockPlace> block_places(const ParsedDocument& doc, std::size_t first, std::size_t end) {
  std::vector<BlockPlace> out(end > first ? end - first : 0);
  // The containers a block shares with the block before it are those that
  // stayed open in between: the fewest open on the way from one to the other.
  std::string letters;
  std::size_t fewest = 0;
  bool any = false;
  detail::walk_structure(
      doc.structure,
      [&](const StructureNode& n, std::size_t) {
        if (n.kind == NK::Block) {
          if (!n.index() || *n.index() < first || *n.index() >= end) return false;
          BlockPlace& place = out[*n.index() - first];
          place.containers = letters;
          place.found = true;
          place.shared = any ? std::min(fewest, letters.size()) : 0;
          fewest = letters.size();
          any = true;
          return false;
        }
        if (n.kind == NK::RawHtml) return false;
        letters += n.kind == NK::Quote ? 'Q' : n.kind == NK::ListItem ? 'I' : n.marker;
        return true;
      },
      [&](const StructureNode& n, std::size_t) {
        if (n.kind == NK::Block || n.kind == NK::RawHtml) return;
        letters.pop_back();
        fewest = std::min(fewest, letters.size());
      });
  return out;
}

namespace {

// The class of a list item's marker ('b' a bullet, 'o' a number), or 0.
char marker_class(const BlockType& t) {
  if (t.kind == BlockType::Kind::BulletList || (t.kind == BlockType::Kind::TaskList && !t.number)) return 'b';
  if (t.is_list_item()) return 'o';
  return 0;
}

bool is_bullet_letter(char c) { return c == '-' || c == '*' || c == '+'; }
bool is_number_letter(char c) { return c == '.' || c == ')'; }

// The containers a block of type `was` with containers `old` has as a block
// of type `is` at the same place: an item's own list and item go when it
// stops being an item, a list and item of the new marker class come when it
// becomes one (or another kind of item), and a paragraph made a quote gets a
// quote of its own; indented code that stands in a quote, made a quote
// paragraph, is a paragraph of that quote. A list letter of the new marker
// class stands as 'b' (any bullet) or 'o' (any number). Nothing when the
// change leaves no such place.
std::optional<std::string> containers_as(std::string_view old, const BlockType& was, const BlockType& is) {
  std::string out(old);
  char from = marker_class(was), to = marker_class(is);
  if (from == to) {
    const bool quoted_code = was.kind == BlockType::Kind::CodeBlock && old.find('Q') != std::string_view::npos;
    if (from == 0 && was.kind != BlockType::Kind::Blockquote && is.kind == BlockType::Kind::Blockquote &&
        !quoted_code)
      out += 'Q';
    // A quote's paragraph made another block leaves that quote.
    if (from == 0 && was.kind == BlockType::Kind::Blockquote && is.kind != BlockType::Kind::Blockquote) {
      if (out.empty() || out.back() != 'Q') return std::nullopt;
      out.pop_back();
    }
    return out;
  }
  if (from != 0) {
    if (out.size() < 2 || out.back() != 'I') return std::nullopt;
    out.resize(out.size() - 2);
  }
  if (to != 0) {
    out += to;
    out += 'I';
  } else if (is.kind == BlockType::Kind::Blockquote) {
    out += 'Q';
  }
  return out;
}

bool same_containers(std::string_view expected, std::string_view now) {
  if (expected.size() != now.size()) return false;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    char e = expected[k], n = now[k];
    if (e == 'b' ? !is_bullet_letter(n) : e == 'o' ? !is_number_letter(n) : e != n) return false;
  }
  return true;
}

}  // namespace

std::optional<MovedBlock> moved_block(std::span<const BlockPlace> old, std::span<const BlockData> old_blocks,
                                      std::span<const BlockPlace> now, std::size_t first, std::size_t end,
                                      std::span<const BlockData> replacement) {
  if (first > end || end > old.size() || old_blocks.size() != old.size() ||
      now.size() + (end - first) != old.size() + replacement.size())
    return MovedBlock{first};
  auto new_index = [&](std::size_t i) { return i < first ? i : i - (end - first) + replacement.size(); };
  // A block replaced one for one by a block whose type takes it out of a
  // list splits that list: the blocks around it may share no more than the
  // containers the block keeps. An item that stays an item with a marker of
  // the other class takes the blocks nested in it along into its new list.
  std::size_t split_at = SIZE_MAX;
  std::optional<std::pair<std::size_t, char>> relisted;  // depth of the item's list letter, its new class
  std::size_t nested_end = end;                         // old blocks nested in that item end here
  if (end - first == replacement.size()) {
    for (std::size_t k = 0; k < replacement.size(); ++k) {
      const BlockType& was = old_blocks[first + k].block_type;
      char to = marker_class(replacement[k].block_type);
      if (marker_class(was) == 0 || marker_class(was) == to || !old[first + k].found ||
          old[first + k].containers.size() < 2)
        continue;
      const std::size_t depth = old[first + k].containers.size() - 2;
      split_at = std::min(split_at, depth);
      if (to != 0 && first + k + 1 == end) {
        relisted = std::pair{depth, to};
        while (nested_end < old.size() && old[nested_end].found && old[nested_end].shared > depth + 1) ++nested_end;
      }
    }
  }
  // An item with blocks nested in it, made a block that is no item or quote,
  // may stay in its list as a further block of the item before it: it keeps
  // its containers, and shares the item with the blocks before it.
  std::size_t joined = 0;  // the item's containers, when it stayed so
  if (end - first == 1 && replacement.size() == 1 && old[first].found && now[first].found &&
      marker_class(old_blocks[first].block_type) != 0 && marker_class(replacement[0].block_type) == 0 &&
      replacement[0].block_type.kind != BlockType::Kind::Blockquote && old[first].containers.size() >= 2 &&
      now[first].containers == old[first].containers && old[first].shared + 1 == old[first].containers.size() &&
      now[first].shared == old[first].containers.size() && end < old.size() && old[end].found &&
      old[end].shared >= old[first].containers.size())
    joined = old[first].containers.size();
  // A top-level block between two top-level lists, made an item or taken
  // away, joins them: the items on its two sides share their list now.
  const bool lists_joined =
      end - first == 1 && old[first].found && old[first].containers.empty() &&
      marker_class(old_blocks[first].block_type) == 0 &&
      (replacement.empty() ||
       (replacement.size() == 1 && now[first].found && marker_class(replacement[0].block_type) != 0));
  // The kept blocks: containers, and the containers shared between
  // neighbouring kept blocks (the least shared along the way between them).
  constexpr std::size_t kNone = SIZE_MAX;
  std::size_t last_kept = kNone;
  std::optional<MovedBlock> parted;
  for (std::size_t i = 0; i < old.size(); ++i) {
    if (i >= first && i < end) continue;
    std::size_t j = new_index(i);
    if (!old[i].found || !now[j].found) {
      last_kept = kNone;
      continue;
    }
    if (relisted && i >= end && i < nested_end) {
      // Nested in the relisted item: its list letter is of the new class.
      std::string expected = old[i].containers;
      expected[relisted->first] = relisted->second;
      if (!same_containers(expected, now[j].containers)) return MovedBlock{j};
    } else if (old[i].containers != now[j].containers) {
      return MovedBlock{j};
    }
    if (last_kept != kNone) {
      std::size_t a = SIZE_MAX, b = SIZE_MAX;
      for (std::size_t k = last_kept + 1; k <= i; ++k)
        if (old[k].found) a = std::min(a, old[k].shared);
      for (std::size_t k = new_index(last_kept) + 1; k <= j; ++k)
        if (now[k].found) b = std::min(b, now[k].shared);
      bool across_split = split_at != kNone && ((last_kept < first && i >= end) ||
                                                (relisted && last_kept < nested_end && i >= nested_end));
      bool across_join = joined && last_kept < first && i >= end && a + 1 == joined && b == joined;
      across_join |= lists_joined && last_kept + 1 == first && i == end && a == 0 && b == 1;
      if (a != b && !(across_split && b == std::min(a, split_at)) && !across_join) {
        // The two sides of the change sharing fewer containers than before
        // is a parting; anything else moved a block.
        if (b > a || !(last_kept < first && i >= end)) return MovedBlock{j};
        if (!parted) parted = MovedBlock{j, true};
      }
    }
    last_kept = i;
  }
  // Replaced one for one: a block stays where it was, in the containers its
  // new type gives it there.
  if (end - first == replacement.size()) {
    for (std::size_t k = 0; k < replacement.size(); ++k) {
      if (!old[first + k].found || !now[first + k].found || joined) continue;
      auto expected =
          containers_as(old[first + k].containers, old_blocks[first + k].block_type, replacement[k].block_type);
      if (!expected || !same_containers(*expected, now[first + k].containers)) return MovedBlock{first + k};
    }
  }
  return parted;
}

namespace {

// Sources up to this size are small enough that any region is worth it.
constexpr std::size_t kSmallSource = 64 * 1024;

// The source bytes of a top-level node with its blocks (an alignment comment
// line widens a paragraph's range in front of its node).
std::optional<TextRange> extent(const StructureNode& node, const ParsedDocument& doc) {
  auto span = node_block_span(node);
  if (!span || span->last >= doc.block_sources.size()) return std::nullopt;
  return TextRange{std::min<std::size_t>(node.start, doc.block_sources[span->first].start),
                   std::max<std::size_t>(node.end, doc.block_sources[span->last].end)};
}

// Where a container's extent ends, told by its last child: the blocks of
// the children before it end before it, so a long list is not walked.
std::optional<std::size_t> extent_end(const StructureNode& container, const ParsedDocument& doc) {
  const StructureNodeList kids = container.children();
  if (kids.empty()) return std::nullopt;
  const std::optional<TextRange> last = extent(kids.back(), doc);
  if (!last) return std::nullopt;
  return std::max<std::size_t>(container.end, last->end);
}

// The start of the line on which `at` stands, when only spaces and tabs come
// before it on that line.
std::optional<std::size_t> line_start(std::string_view s, std::size_t at, std::size_t body_start) {
  std::size_t i = at;
  while (i > body_start && (s[i - 1] == ' ' || s[i - 1] == '\t')) --i;
  if (i == body_start || s[i - 1] == '\n') return i;
  return std::nullopt;
}

// The start of the line on which `at` stands, when only `quotes` quote
// markers and blanks come before it on that line.
std::optional<std::size_t> quoted_line_start(std::string_view s, std::size_t at, std::size_t body_start,
                                             std::size_t quotes) {
  std::size_t i = at, markers = 0;
  while (i > body_start && (s[i - 1] == ' ' || s[i - 1] == '\t' || s[i - 1] == '>')) {
    if (s[i - 1] == '>') ++markers;
    --i;
  }
  if (markers != quotes || (i > body_start && s[i - 1] != '\n')) return std::nullopt;
  return i;
}

// starts_apart with the body starting at `body_start`.
bool starts_apart(std::string_view s, std::size_t line, std::size_t body_start) {
  if (line == body_start) return true;
  std::size_t i = line - 1;
  while (i > body_start && (s[i - 1] == ' ' || s[i - 1] == '\t' || s[i - 1] == '\r')) --i;
  return i == body_start || s[i - 1] == '\n';
}

// The blank lines after a container ending at `end` of a text of `size`
// bytes read through `at`: where they end (the text's end, or the start of
// the next line with text), and how many there are. None when the rest of
// the container's last line is not blank.
template <class At>
std::optional<std::pair<std::size_t, std::size_t>> blank_lines_after(std::size_t size, const At& at, std::size_t end) {
  // Past the blanks and the line feed of the line at `i`, when that is all it holds.
  auto past_blank = [&](std::size_t& i) {
    while (i < size && (at(i) == ' ' || at(i) == '\t' || at(i) == '\r')) ++i;
    if (i < size && at(i) != '\n') return false;
    if (i < size) ++i;
    return true;
  };
  if (end > size) return std::nullopt;
  std::size_t i = end;
  if (i > 0 && at(i - 1) != '\n' && !past_blank(i)) return std::nullopt;
  std::size_t blank_lines = 0;
  while (i < size) {
    std::size_t line = i;
    if (!past_blank(line)) break;
    i = line;
    ++blank_lines;
  }
  return std::pair(i, blank_lines);
}

// apart_end over a text of `size` bytes read through `at`.
template <class At>
std::optional<std::size_t> apart_end_at(std::size_t size, const At& at, std::size_t end) {
  const auto after = blank_lines_after(size, at, end);
  if (!after) return std::nullopt;
  const auto [i, blank_lines] = *after;
  if (i >= size) return size;
  if (blank_lines == 0 || at(i) == ' ' || at(i) == '\t') return std::nullopt;
  return i;
}

// Whether the line that ends right before `line` (a line start) of a text
// read through `at` is blank.
template <class At>
bool blank_line_before(const At& at, std::size_t line) {
  if (line == 0 || at(line - 1) != '\n') return false;
  std::size_t i = line - 1;
  while (i > 0 && (at(i - 1) == ' ' || at(i - 1) == '\t' || at(i - 1) == '\r')) --i;
  return i == 0 || at(i - 1) == '\n';
}

// The region inside the top-level list or quote that holds `touched`: from
// the first line of a child before it to the end of a child after it. Inside
// a quote the region may lie in a quote or list in it, as deep as quotes go
// and one list further; not inside an item, whose lines a fresh start of its
// list would read without the item's indent. A change in the first child of
// the top-level container reads from the container's first line, one in its
// last child to the container's end, where the text around lets the
// container start or end alone there.
std::optional<ReadBackRegion> inner_region(std::string_view source, const ParsedDocument& doc, TextRange touched,
                                           std::size_t body_start) {
  const auto& roots = doc.structure;
  auto holding = [&](std::span<const StructureNode> nodes) -> const StructureNode* {
    const StructureNode* n = detail::last_starting_by(nodes, touched.start);
    if (!n || (n->kind != NK::List && n->kind != NK::Quote) || touched.end > n->end) return nullptr;
    return n;
  };
  std::vector<const StructureNode*> chain;
  for (const StructureNode* n = holding(roots); n; n = holding(n->children())) {
    chain.push_back(n);
    if (n->kind == NK::List || chain.size() == 16) break;
  }
  auto by_start = [](const StructureNode& n, std::size_t at) { return n.start < at; };
  // The region among the children of `container`, under containers of the
  // kinds `parents` (from the top level down, `container`'s the last), with
  // `quotes` quote markers before each of its lines; `top` when it is the
  // top-level node.
  auto region_in = [&](const StructureNode& container, std::span<const NK> parents, std::size_t quotes, bool top,
                       bool under_text = false) -> std::optional<ReadBackRegion> {
    auto own_line = [&](std::size_t at) { return quoted_line_start(source, at, body_start, quotes); };
    std::span<const StructureNode> kids = container.children();
    // The child before the change stands after the container's first line.
    std::size_t first_line = container.start;
    while (first_line > body_start && source[first_line - 1] != '\n') --first_line;
    std::size_t k =
        static_cast<std::size_t>(std::lower_bound(kids.begin(), kids.end(), touched.start, by_start) - kids.begin());
    ReadBackRegion r;
    bool found = false;
    std::size_t opening = 0;
    for (std::size_t steps = 0; k > 0 && steps < kNeighbourSearch && !found; ++steps) {
      --k;
      auto e = extent(kids[k], doc);
      if (!e || e->end > touched.start) continue;
      auto ls = own_line(e->start);
      if (!ls || *ls <= first_line) continue;
      r.start = *ls;
      opening = kids[k].start;
      found = true;
    }
    // The change is in the first child: the region starts with the container
    // (a list right under its item's text, as long as its first line breaks
    // into that text).
    const bool open_start = !found && k == 0 && !kids.empty() &&
                            (top ? starts_apart(source, first_line, body_start) : under_text);
    if (open_start) {
      r.start = first_line;
      r.under_text = !top;
      opening = kids[0].start;
      found = true;
    }
    if (!found) return std::nullopt;
    auto closed_by = [&](ReadBackRegion::Closing c) {
      r.closing = c;
      for (NK kind : parents) r.closing->parents.push_back(kind);
      r.closing->opening = opening;
      if (container.kind == NK::List) {
        r.closing->tight = container.tight;
        r.closing->marker = container.marker;
        r.closing->list = &container;
      }
    };
    k = static_cast<std::size_t>(std::lower_bound(kids.begin(), kids.end(), touched.end, by_start) - kids.begin());
    for (std::size_t steps = 0; k < kids.size() && steps < kNeighbourSearch; ++k, ++steps) {
      auto e = extent(kids[k], doc);
      if (!e) continue;
      auto ls = own_line(e->start);
      if (!ls || *ls < touched.end || *ls <= r.start) continue;
      r.end = e->end;
      closed_by(ReadBackRegion::Closing{kids[k].kind, kids[k].start, kids[k].end});
      r.closing_line = *ls;
      return r;
    }
    // The change is in the last child: the region ends with the container
    // (not also starting with it: that is the container read whole), a
    // container below the top level only where the source ends with it.
    if (k == kids.size() && !open_start) {
      const std::optional<std::size_t> end = extent_end(container, doc);
      const std::optional<std::size_t> stop =
          end ? apart_end_at(source.size(), [&](std::size_t i) { return source[i]; }, *end) : std::nullopt;
      if (!stop || *end < touched.end || (!top && *stop != source.size())) return std::nullopt;
      r.end = *stop;
      closed_by(ReadBackRegion::Closing{container.kind, container.start, container.end});
      r.closing->container_end = true;
      r.closing_line = r.end;
      return r;
    }
    return std::nullopt;
  };
  // A list under an item of a top-level list, its lines reading alone as a
  // list (see list_lines_alone), and under items of such lists: the region
  // may lie among its items, whose blocks then read alone that many levels
  // less deep. The deepest such list first.
  if (chain.size() == 1 && chain[0]->kind == NK::List) {
    struct Nested {
      const StructureNode* list;
      ListLinesAlone lines;
      // The list is its item's second child, right after the item's text.
      bool under_text;
    };
    std::vector<Nested> nested;
    for (const StructureNode* list = chain[0];;) {
      const StructureNode* item = detail::last_starting_by(list->children(), touched.start);
      if (!item || item->kind != NK::ListItem || touched.end > item->end) break;
      const StructureNode* inner = holding(item->children());
      if (!inner || inner->kind != NK::List) break;
      const std::optional<ListLinesAlone> lines = list_lines_alone(source, *item, *inner);
      if (!lines) break;
      const StructureNodeList own = item->children();
      nested.push_back(Nested{inner, *lines, own.size() >= 2 && own[0].kind == NK::Block && &own[1] == inner});
      list = inner;
    }
    static constexpr NK kList[] = {NK::List};
    for (std::size_t levels = nested.size(); levels > 0; --levels) {
      const auto [list, lines, under_text] = nested[levels - 1];
      if (std::optional<ReadBackRegion> r = region_in(*list, kList, 0, false, under_text)) {
        r->list_levels = levels;
        r->list_column = lines.column;
        r->list_strip = lines.strip;
        return r;
      }
    }
  }
  // The deepest container first: the fewest bytes.
  for (std::size_t level = chain.size(); level-- > 0;) {
    std::vector<NK> parents;
    std::size_t quotes = 0;
    for (std::size_t j = 0; j <= level; ++j) {
      parents.push_back(chain[j]->kind);
      quotes += chain[j]->kind == NK::Quote;
    }
    if (std::optional<ReadBackRegion> r = region_in(*chain[level], parents, quotes, level == 0)) return r;
  }
  return std::nullopt;
}

// The region of whole top-level nodes around `touched`: from the first line
// of one before it (or the start of the body) to the end of one after it (or
// the end of the source). With `enter`, a list or quote next to the change
// is entered: the region starts at the first line of its last child (not
// its first) and ends with its first child, so that a long list or quote
// next to the edited block is not read whole.
std::optional<ReadBackRegion> outer_region(std::string_view source, const ParsedDocument& doc, TextRange touched,
                                           std::size_t body_start, bool enter, bool after_heading) {
  const auto& roots = doc.structure;
  auto container = [&](const StructureNode& n) {
    return enter && (n.kind == NK::List || n.kind == NK::Quote) && !n.children().empty();
  };
  auto own_line = [&](const StructureNode& parent, std::size_t at) {
    return quoted_line_start(source, at, body_start, parent.kind == NK::Quote ? 1 : 0);
  };
  ReadBackRegion r;
  r.start = body_start;
  auto by_start = [](const StructureNode& n, std::size_t at) { return n.start < at; };
  std::size_t k = static_cast<std::size_t>(std::lower_bound(roots.begin(), roots.end(), touched.start, by_start) -
                                           roots.begin());
  for (std::size_t steps = 0; k > 0; ++steps) {
    if (steps == kNeighbourSearch) return std::nullopt;
    --k;
    const StructureNode& n = roots[k];
    if (container(n) && n.end <= touched.start && n.children().size() > 1) {
      // Its last child, when it stands on a line of its own.
      const StructureNode& child = n.children().back();
      std::size_t first_line = n.start;
      while (first_line > body_start && source[first_line - 1] != '\n') --first_line;
      auto e = extent(child, doc);
      auto ls = e && e->end <= n.end ? own_line(n, e->start) : std::nullopt;
      if (ls && *ls > first_line) {
        r.start = *ls;
        r.opening = ReadBackRegion::Opening{n.kind, child.kind, child.start, child.end, n.end};
        if (n.kind == NK::List) {
          r.opening->tight = n.tight;
          r.opening->marker = n.marker;
        }
        break;
      }
    }
    auto e = extent(n, doc);
    if (!e || e->end > touched.start) continue;
    auto ls = line_start(source, e->start, body_start);
    if (!ls) continue;
    r.start = *ls;
    break;
  }

  r.end = source.size();
  k = static_cast<std::size_t>(std::lower_bound(roots.begin(), roots.end(), touched.end, by_start) - roots.begin());
  for (std::size_t steps = 0; k < roots.size(); ++k, ++steps) {
    if (steps == kNeighbourSearch) return std::nullopt;
    const StructureNode& n = roots[k];
    // A node on the line right after a heading closes the region unread.
    if (after_heading && k > 0 && heading_root(roots[k - 1], doc)) {
      auto e = extent(roots[k - 1], doc);
      auto ne = extent(n, doc);
      auto ls = line_start(source, n.start, body_start);
      if (e && ls && *ls == n.start && (!ne || ne->start == n.start) && *ls >= touched.end && e->start >= r.start &&
          e->end <= *ls &&
          source.substr(e->end, *ls - e->end).find_first_not_of("\r\n") == std::string_view::npos) {
        r.end = *ls;
        r.closing = ReadBackRegion::Closing{n.kind, n.start, n.end};
        r.closing->after_heading = true;
        r.closing_line = *ls;
        break;
      }
    }
    if (container(n) && n.children().size() > 1) {
      // Its first child, which starts it.
      const StructureNode& child = n.children()[0];
      auto e = extent(child, doc);
      auto ls = e && e->start >= n.start ? own_line(n, e->start) : std::nullopt;
      if (ls && *ls >= touched.end && *ls > r.start) {
        r.end = e->end;
        r.closing = ReadBackRegion::Closing{child.kind, child.start, child.end};
        r.closing->parents.push_back(n.kind);
        r.closing->container_start = n.start;
        if (n.kind == NK::List) {
          r.closing->tight = n.tight;
          r.closing->marker = n.marker;
          r.closing->list = &n;
        }
        r.closing_line = *ls;
        break;
      }
    }
    auto e = extent(n, doc);
    if (!e) continue;
    auto ls = line_start(source, e->start, body_start);
    if (!ls || *ls < touched.end || *ls <= r.start) continue;
    r.end = e->end;
    r.closing = ReadBackRegion::Closing{n.kind, n.start, n.end};
    r.closing_line = *ls;
    break;
  }
  return r;
}

std::size_t body_start_of(std::string_view source) {
  auto fm = front_matter_range(source);
  return fm ? fm->end : 0;
}

}  // namespace

std::optional<std::size_t> list_column_alone(std::string_view source, const StructureNode& list) {
  if (list.start > source.size()) return std::nullopt;
  const std::size_t line = detail::line_start(source, list.start);
  const std::size_t column = list.start - line;
  if (column > 3 || source.substr(line, column).find_first_not_of(' ') != std::string_view::npos) return std::nullopt;
  return column;
}

namespace {

// The column after the whitespace of `line` from offset `at` on, which
// stands at column `column` (a tab reaches the next multiple of four),
// and the offset there.
std::pair<std::size_t, std::size_t> past_whitespace(std::string_view line, std::size_t at, std::size_t column) {
  for (; at < line.size() && (line[at] == ' ' || line[at] == '\t'); ++at)
    column = line[at] == '\t' ? column / 4 * 4 + 4 : column + 1;
  return {column, at};
}

// Where the text of a list item begins, as a column, when `line` (its
// first non-blank character at offset `at`, column `column`) starts with a
// list item's marker: after the marker and the one to four columns of
// whitespace after it, or one column after the marker when the line holds
// nothing else or more whitespace follows it. None when no marker stands there.
std::optional<std::size_t> item_text_column(std::string_view line, std::size_t at, std::size_t column) {
  std::size_t k = at;
  if (line[k] == '-' || line[k] == '+' || line[k] == '*') {
    ++k;
  } else {
    while (k < line.size() && k - at < 9 && line[k] >= '0' && line[k] <= '9') ++k;
    if (k == at || k >= line.size() || (line[k] != '.' && line[k] != ')')) return std::nullopt;
    ++k;
  }
  if (k < line.size() && line[k] != ' ' && line[k] != '\t' && line[k] != '\r') return std::nullopt;
  const std::size_t marker_end = column + (k - at);
  const auto [text_column, text_at] = past_whitespace(line, k, marker_end);
  const bool blank = line.substr(text_at).find_first_not_of("\r") == std::string_view::npos;
  return blank || text_column - marker_end > 4 ? marker_end + 1 : text_column;
}

}  // namespace

std::optional<ListLinesAlone> list_lines_alone(std::string_view source, const StructureNode& item,
                                               const StructureNode& list) {
  if (const std::optional<std::size_t> column = list_column_alone(source, list)) return ListLinesAlone{0, *column};
  // Spaces alone before a marker at `at`: its column.
  const auto marker_column = [&](std::size_t at) -> std::optional<std::size_t> {
    if (at >= source.size()) return std::nullopt;
    const std::size_t line = detail::line_start(source, at);
    if (source.substr(line, at - line).find_first_not_of(' ') != std::string_view::npos) return std::nullopt;
    return at - line;
  };
  const std::optional<std::size_t> column = marker_column(list.start), item_column = marker_column(item.start);
  if (!column || !item_column) return std::nullopt;
  const std::size_t line_end = std::min(source.find('\n', item.start), source.size());
  const std::optional<std::size_t> text =
      item_text_column(source.substr(item.start - *item_column, line_end - (item.start - *item_column)), *item_column,
                       *item_column);
  if (!text || *column < *text || *column > *text + 3) return std::nullopt;
  return ListLinesAlone{*text, *column - *text};
}

std::optional<StrippedLines> StrippedLines::of(std::string_view text, std::size_t strip) {
  if (strip % 4 != 0 && text.find('\t') != std::string_view::npos) return std::nullopt;
  StrippedLines out;
  out.text_.reserve(text.size());
  std::size_t taken = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    const std::string_view line = text.substr(at, end - at);
    at = end;
    std::size_t spaces = 0;
    while (spaces < strip && spaces < line.size() && line[spaces] == ' ') ++spaces;
    if (spaces < strip) {
      const std::size_t past = line.find_first_not_of(" \t\r", spaces);
      // A tab among the columns taken off, or a line short of them with text.
      if ((spaces < line.size() && line[spaces] == '\t') || (past != std::string_view::npos && line[past] != '\n'))
        return std::nullopt;
    }
    out.starts_.push_back(out.text_.size());
    out.before_.push_back(taken);
    out.taken_.push_back(spaces);
    taken += spaces;
    out.text_.append(line.substr(spaces));
  }
  return out;
}

std::size_t StrippedLines::line_of(std::size_t at) const {
  return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin()) - 1;
}

std::size_t StrippedLines::start_at(std::size_t at) const {
  if (starts_.empty()) return at;
  const std::size_t k = line_of(at);
  return at + before_[k] + taken_[k];
}

std::size_t StrippedLines::end_at(std::size_t at) const {
  if (starts_.empty()) return at;
  const std::size_t k = line_of(at);
  return at + before_[k] + (at == starts_[k] ? 0 : taken_[k]);
}

bool StrippedLines::put_back(ParsedDocument& parsed, std::string_view text) const {
  // What starts at a line's start stands after the columns taken off it;
  // what ends there, before them. An empty stretch there starts there.
  const auto in_text = [&](std::size_t start, std::size_t end) {
    const std::size_t from = start_at(start);
    return std::pair(from, end == start ? from : end_at(end));
  };
  bool apart = true;
  detail::walk_structure(parsed.structure, [&](const StructureNode& n, std::size_t) {
    // A raw HTML node's text is that of its bytes, and of its one line.
    if (n.kind == NK::RawHtml && n.start < text_.size()) {
      const std::size_t feed = std::string_view(text_).substr(n.start, n.end - n.start).find('\n');
      apart = apart && (feed == std::string_view::npos || n.start + feed + 1 == n.end);
    }
    const auto [start, end] = in_text(n.start, n.end);
    // The tree is the parse's own, made for it alone.
    StructureNode& out = const_cast<StructureNode&>(n);
    out.start = static_cast<std::uint32_t>(start);
    out.end = static_cast<std::uint32_t>(end);
    return true;
  });
  if (!apart) return false;
  for (BlockSourceRange& r : parsed.block_sources) {
    const auto [start, end] = in_text(r.start, r.end);
    if (end > text.size()) return false;
    r.start = static_cast<std::uint32_t>(start);
    r.end = static_cast<std::uint32_t>(end);
    r.id = platform::base::fnv1a64(text.substr(start, end - start)) ^ detail::rotl32(r.index);
  }
  for (LinkDefinition& r : parsed.link_definitions) std::tie(r.start, r.end) = in_text(r.start, r.end);
  // A stretch without a block lies from the end of one to the start of the next.
  for (SourceOnlyRegion& r : parsed.source_only_regions) r = SourceOnlyRegion{r.message, end_at(r.start), start_at(r.end)};
  return true;
}

std::optional<std::size_t> held_apart_end(const EditedText& source, std::size_t end, std::size_t column) {
  const std::size_t size = source.size();
  const auto at = [&](std::size_t i) { return source.at(i); };
  // The list's last line ends with it: a line joined to it is read with it.
  if (end > size || (end < size && (end == 0 || at(end - 1) != '\n'))) return std::nullopt;
  const auto after = blank_lines_after(size, at, end);
  if (!after) return std::nullopt;
  const auto [i, blank_lines] = *after;
  if (i >= size) return size;
  std::size_t spaces = 0;
  while (i + spaces < size && at(i + spaces) == ' ') ++spaces;
  if (spaces > column + 1 || at(i + spaces) == '\t') return std::nullopt;
  if (blank_lines > 0) return i;
  // With no blank line between, the line after must start a bullet item
  // with text (not a rule), and the list's last line must hold text.
  const std::size_t marker = i + spaces;
  if (marker + 3 > size || (at(marker) != '-' && at(marker) != '*' && at(marker) != '+') || at(marker + 1) != ' ' ||
      std::string_view("-*_+ \t\r\n").find(at(marker + 2)) != std::string_view::npos)
    return std::nullopt;
  if (end == 0 || at(end - 1) != '\n') return std::nullopt;
  for (std::size_t k = end - 1; k > 0 && at(k - 1) != '\n'; --k)
    if (at(k - 1) != ' ' && at(k - 1) != '\t' && at(k - 1) != '\r') return i;
  return std::nullopt;
}

bool breaks_into_paragraph(std::string_view line) {
  std::size_t i = line.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  if (line[i] == '-' || line[i] == '+' || line[i] == '*') {
    ++i;
  } else if (line[i] == '1' && i + 1 < line.size() && (line[i + 1] == '.' || line[i + 1] == ')')) {
    i += 2;
  } else {
    return false;
  }
  if (i >= line.size() || line[i] != ' ') return false;
  i = line.find_first_not_of(' ', i);
  return i != std::string_view::npos && line[i] != '\n' && line[i] != '\r' && line[i] != '\t';
}

bool lines_indented(std::string_view text, std::size_t indent) {
  if (indent == 0) return true;
  // Read alone, a line four to `indent` + 3 columns in no longer starts a
  // block (an item, a heading, a fence) at the top level, where under the
  // items around the list it may: such a line reads the same only inside
  // the item above it, as far in as that item's text. That item begins on
  // the last line before with a marker at most three columns in, or holds
  // that line, whose marker then stands as far in as the item's text, and
  // so at most three columns in: the item holds every line further in. A
  // line it does not hold ends it (another item starts, or the list ends).
  // Other lines at most three columns in do not tell (a lazy line stands
  // left of the item's text).
  std::optional<std::size_t> item_text;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    if (line.substr(0, indent).find_first_not_of(' ') != std::string_view::npos) return false;
    const auto [column, first] = past_whitespace(line, 0, 0);
    if (column <= 3) {
      if (const std::optional<std::size_t> own = item_text_column(line, first, column)) item_text = own;
    } else if (column < 4 + indent && (!item_text || column < *item_text)) {
      return false;
    }
  }
  return true;
}

void deepen_list_items(std::span<BlockData> blocks, std::size_t levels) {
  if (levels == 0) return;
  for (BlockData& b : blocks)
    if (b.block_type.is_list_item()) b.block_type.indent += static_cast<BlockType::Indent>(levels);
}

bool starts_apart(std::string_view source, std::size_t line) {
  const std::size_t body_start = body_start_of(source);
  return line >= body_start && line <= source.size() && starts_apart(source, line, body_start);
}

namespace {

// Whether node `n` is a heading's block of `blocks`.
bool heading_node(const StructureNode& n, std::span<const BlockData> blocks) {
  return n.kind == NK::Block && n.index() && *n.index() < blocks.size() && blocks[*n.index()].block_type.is_heading();
}

}  // namespace

bool heading_root(const StructureNode& n, const ParsedDocument& doc) { return heading_node(n, doc.blocks); }

bool ends_with_heading(std::span<const StructureNode> roots, std::span<const BlockData> blocks, std::string_view text,
                       std::size_t end) {
  if (roots.empty() || end > text.size()) return false;
  const StructureNode& last = roots.back();
  return heading_node(last, blocks) && last.end <= end &&
         text.substr(last.end, end - last.end).find_first_not_of("\r\n") == std::string_view::npos;
}

std::optional<std::size_t> apart_end(std::string_view source, std::size_t end) {
  return apart_end_at(source.size(), [&](std::size_t i) { return source[i]; }, end);
}

std::optional<bool> footnote_reaches_over(const ParsedDocument& doc, std::size_t at) {
  if (doc.footnote_records.size() != doc.footnote_labels.size()) return std::nullopt;
  const auto& srcs = doc.block_sources;
  if (!std::all_of(doc.footnote_records.begin(), doc.footnote_records.end(),
                   [&](std::uint32_t k) { return k < srcs.size(); }))
    return std::nullopt;
  // The records start in document order.
  for (std::uint32_t k : doc.footnote_records) {
    const BlockSourceRange& f = srcs[k];
    if (f.start >= at) break;
    if (f.end > at) return true;
  }
  return false;
}

std::optional<ReadBackRegion> read_back_region(std::string_view source, const ParsedDocument& doc, TextRange touched,
                                               bool inside_containers, bool after_heading) {
  const auto& srcs = doc.block_sources;
  if (doc.blocks.size() != srcs.size() || touched.start > touched.end || touched.end > source.size())
    return std::nullopt;
  std::size_t body_start = body_start_of(source);
  if (touched.start < body_start) return std::nullopt;

  std::optional<ReadBackRegion> found;
  if (inside_containers) found = inner_region(source, doc, touched, body_start);
  if (!found) found = outer_region(source, doc, touched, body_start, inside_containers, after_heading);
  if (!found) return std::nullopt;
  ReadBackRegion r = *found;
  if (r.start == body_start && r.end == source.size()) return std::nullopt;
  // The region is parsed twice (old and new); in a large source a region
  // that is a good part of it is read faster with the whole source.
  if (source.size() > kSmallSource && (r.end - r.start) * 3 > source.size()) return std::nullopt;
  if (r.end < touched.end || r.start > touched.start) return std::nullopt;

  // The region's blocks: every block lies wholly before, inside or after it,
  // in block order.
  std::size_t before = 0, inside = 0;
  const std::optional<bool> over_start = footnote_reaches_over(doc, r.start);
  if (over_start) {
    // Blocks of different top-level nodes start in document order (inside
    // one node an item's own block may follow a rule in it), and every
    // block but a footnote definition lies inside the extent of its
    // top-level node, which ends before the next one starts; the region
    // starts and ends with whole nodes, so the blocks around it decide,
    // once no footnote definition reaches over either of its ends.
    if (*over_start || *footnote_reaches_over(doc, r.end)) return std::nullopt;
    auto starts_before = [](const BlockSourceRange& b, std::size_t at) { return b.start < at; };
    before = static_cast<std::size_t>(std::lower_bound(srcs.begin(), srcs.end(), r.start, starts_before) -
                                      srcs.begin());
    // (Of a list right under its item's text, that item's own block, which
    // holds the list, is the one before the region.)
    if (before > 0 && srcs[before - 1].end > r.start && !(r.under_text && srcs[before - 1].end >= r.end))
      return std::nullopt;
    std::size_t i = before;
    for (; i < srcs.size() && srcs[i].start < r.end; ++i) {
      if (srcs[i].end > r.end || (srcs[i].start == srcs[i].end)) return std::nullopt;
      ++inside;
    }
    for (; i < srcs.size() && srcs[i].start == r.end; ++i)
      if (srcs[i].end == r.end) return std::nullopt;
  } else {
    for (std::size_t i = 0; i < srcs.size(); ++i) {
      std::size_t s = srcs[i].start, e = srcs[i].end;
      if (s == e && s >= r.start && s <= r.end) return std::nullopt;
      if (e <= r.start) {
        if (inside || i != before) return std::nullopt;
        ++before;
      } else if (s >= r.start && e <= r.end) {
        if (i != before + inside) return std::nullopt;
        ++inside;
      } else if (s < r.end) {
        return std::nullopt;
      }
    }
  }
  r.first_block = before;
  r.end_block = before + inside;
  r.inner_start = r.start > body_start;
  return r;
}

RegionText region_text(std::string_view text, std::size_t start, std::size_t end, bool inner_start) {
  return region_text(text.substr(start, end - start), inner_start);
}

RegionText region_text(std::string_view region, bool inner_start) {
  RegionText out;
  out.lead = inner_start ? 1 : 0;
  out.text.reserve(region.size() + out.lead);
  if (inner_start) out.text += '\n';
  out.text.append(region);
  return out;
}

char EditedText::at(std::size_t i) const {
  if (i < replaced.start) return source[i];
  if (i - replaced.start < text.size()) return text[i - replaced.start];
  return source[i - text.size() + replaced.end - replaced.start];
}

void EditedText::append(std::string& out, std::size_t start, std::size_t end) const {
  std::size_t text_end = replaced.start + text.size();
  auto piece = [&](std::string_view part, std::size_t part_start) {
    std::size_t a = std::max(start, part_start), b = std::min(end, part_start + part.size());
    if (a < b) out.append(part.substr(a - part_start, b - a));
  };
  piece(source.substr(0, replaced.start), 0);
  piece(text, replaced.start);
  piece(source.substr(replaced.end), text_end);
}

std::string EditedText::whole() const {
  std::string out;
  out.reserve(size());
  append(out, 0, size());
  return out;
}

namespace {

// The last region text a check read as a new region, and how it read: the
// next keystroke in the same block checks exactly those bytes as its old
// region. A parse is a function of its text, its mode and the answers the
// document's definitions give to the labels it asks for, so the same text in
// the same mode, whose labels get the same answers, reads the same again.
struct RegionRead {
  struct Answer {
    std::string label;
    bool found = false;
    std::string destination;
    std::string title;
  };
  std::string text;
  ParseMode mode = kPlainMode;
  // Read without the document's definitions (it had none); else the
  // answers it was given, in the order asked.
  bool without_definitions = false;
  std::vector<Answer> answers;
  ParsedDocument parsed;
};
// Region texts up to this size are kept for the next check.
constexpr std::size_t kKeptRegionBytes = 256 * 1024;
thread_local std::optional<RegionRead> kept_region_read;

// The document's definitions, noting every answer they give.
class NotedDefinitions final : public platform::markdown::KnownDefinitions {
 public:
  explicit NotedDefinitions(const ParsedDocument& doc) : known_(doc) {}
  const platform::markdown::ReferenceDefinition* find(std::string_view normalized_label) const override {
    const platform::markdown::ReferenceDefinition* d = known_.find(normalized_label);
    answers_.push_back({std::string(normalized_label), d != nullptr, d ? std::string(d->destination) : std::string(),
                        d ? std::string(d->title) : std::string()});
    return d;
  }
  std::vector<RegionRead::Answer> take_answers() { return std::move(answers_); }

 private:
  detail::DocumentDefinitions known_;
  mutable std::vector<RegionRead::Answer> answers_;
};

bool reads_as_kept(const RegionRead& kept, std::string_view text, ParseMode mode, const ParsedDocument& doc) {
  if (kept.mode != mode || kept.text != text || kept.without_definitions != doc.link_definitions.empty())
    return false;
  detail::DocumentDefinitions known(doc);
  return std::all_of(kept.answers.begin(), kept.answers.end(), [&](const RegionRead::Answer& a) {
    const platform::markdown::ReferenceDefinition* d = known.find(a.label);
    return (d != nullptr) == a.found && (!d || (d->destination == a.destination && d->title == a.title));
  });
}

// The parse of a region text as a part of `doc`: the kept one when it reads
// the same; `keep` keeps this one for the next check.
ParsedDocument read_region_text(const std::string& text, ParseMode mode, const ParsedDocument& doc, bool keep) {
  if (kept_region_read && reads_as_kept(*kept_region_read, text, mode, doc)) return kept_region_read->parsed;
  if (doc.link_definitions.empty()) {
    ParsedDocument parsed = detail::parse_part_of(text, mode, doc);
    if (keep && text.size() <= kKeptRegionBytes) kept_region_read = RegionRead{text, mode, true, {}, parsed};
    return parsed;
  }
  NotedDefinitions known(doc);
  ParsedDocument parsed = detail::parse_with_definitions(text, mode, known);
  if (keep && text.size() <= kKeptRegionBytes)
    kept_region_read = RegionRead{text, mode, false, known.take_answers(), parsed};
  return parsed;
}

// The labels of the document's footnote definitions, each once.
std::vector<std::string_view> footnote_labels(const ParsedDocument& doc) {
  std::vector<std::string_view> out(doc.footnote_labels.begin(), doc.footnote_labels.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

RegionCheck check_region_read_back(std::string_view source, const ParsedDocument& doc, std::string_view edited,
                                   TextRange touched, TextRange replaced, std::size_t new_length,
                                   std::size_t first, std::size_t end, std::span<const BlockData> replacement,
                                   ParseMode mode, SameBlock same) {
  if (replaced.start > replaced.end || replaced.end > source.size()) return RegionCheck::NotLocal;
  if (edited.size() + (replaced.end - replaced.start) != source.size() + new_length) return RegionCheck::NotLocal;
  if (replaced.start + new_length > edited.size()) return RegionCheck::NotLocal;
  EditedText text{source, replaced, edited.substr(replaced.start, new_length)};
  return check_region_read_back(source, doc, text, touched, first, end, replacement, mode, same);
}

namespace {

// Whether the new text starts with a metadata block; only a text that
// starts with its dashes is read whole.
bool starts_with_front_matter(const EditedText& edited) {
  std::string head;
  edited.append(head, 0, std::min<std::size_t>(edited.size(), 8));
  std::string_view h = head;
  if (h.starts_with("\xEF\xBB\xBF")) h.remove_prefix(3);
  if (!h.starts_with("---\n") && !h.starts_with("---\r\n")) return false;
  return front_matter_range(edited.whole()).has_value();
}

}  // namespace

namespace {

RegionCheck check_in_region(std::string_view source, const ParsedDocument& doc, const EditedText& edited,
                            std::optional<ReadBackRegion> region, std::size_t first, std::size_t end,
                            std::span<const BlockData> replacement, ParseMode mode, SameBlock same,
                            bool numbers_move, LaterNumbers* later);

}  // namespace

RegionCheck check_region_read_back(std::string_view source, const ParsedDocument& doc, const EditedText& edited,
                                   TextRange touched, std::size_t first, std::size_t end,
                                   std::span<const BlockData> replacement, ParseMode mode, SameBlock same,
                                   bool numbers_move, LaterNumbers* later) {
  const TextRange replaced = edited.replaced;
  if (edited.source.data() != source.data() || edited.source.size() != source.size()) return RegionCheck::NotLocal;
  if (replaced.start > replaced.end || replaced.end > source.size()) return RegionCheck::NotLocal;
  TextRange around{std::min(touched.start, replaced.start), std::max(touched.end, replaced.end)};
  auto region = read_back_region(source, doc, around);
  RegionCheck verdict =
      check_in_region(source, doc, edited, region, first, end, replacement, mode, same, numbers_move, later);
  // A region inside a list or quote that could not be shown to read as the
  // document reads it: the whole top-level nodes around the change.
  if (verdict == RegionCheck::NotLocal && region &&
      (region->opening || (region->closing && !region->closing->parents.empty())))
    verdict = check_in_region(source, doc, edited, read_back_region(source, doc, around, false), first, end,
                              replacement, mode, same, numbers_move, later);
  // A region that a heading ends unread where the change leaves no heading
  // there (a heading made a quote): read on into the node after it.
  if (verdict == RegionCheck::NotLocal && region && region->closing && region->closing->after_heading)
    verdict = check_in_region(source, doc, edited, read_back_region(source, doc, around, true, false), first, end,
                              replacement, mode, same, numbers_move, later);
  return verdict;
}

namespace {

// Whether tight list `list`, read loose (a blank line now in or between the
// region's items), gives each of its items the blocks it gives them now: a
// loose list reads its items' paragraphs apart, which changes the blocks of
// an item only where text follows another block of the item (text after
// code in a tight item reads on otherwise). So every item holds one node
// first (its own block, or the block it begins with) and lists alone after
// it, whose own tightness stays. Told by the nodes' kinds alone (a shift
// the caller keeps pending may leave their offsets short).
bool loosens_alike(const StructureNode& list) {
  for (const StructureNode& item : list.children()) {
    const StructureNodeList own = item.children();
    if (item.kind != NK::ListItem || own.empty() || own[0].kind != NK::Block) return false;
    for (std::size_t k = 1; k < own.size(); ++k)
      if (own[k].kind != NK::List) return false;
  }
  return true;
}

RegionCheck check_in_region(std::string_view source, const ParsedDocument& doc, const EditedText& edited,
                            std::optional<ReadBackRegion> region, std::size_t first, std::size_t end,
                            std::span<const BlockData> replacement, ParseMode mode, SameBlock same,
                            bool numbers_move, LaterNumbers* later) {
  const TextRange replaced = edited.replaced;
  const std::size_t new_length = edited.text.size();
  if (!region || first < region->first_block || end > region->end_block || first > end) return RegionCheck::NotLocal;
  if (end > doc.blocks.size()) return RegionCheck::NotLocal;

  std::ptrdiff_t moved = static_cast<std::ptrdiff_t>(replaced.start + new_length) -
                         static_cast<std::ptrdiff_t>(replaced.end);
  auto shifted = [](std::size_t at, std::ptrdiff_t by) {
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) + by);
  };
  std::size_t new_end = shifted(region->end, moved);
  if (new_end > edited.size() || new_end < region->start) return RegionCheck::NotLocal;
  std::string_view old_bytes = source.substr(region->start, region->end - region->start);
  std::string new_bytes;
  new_bytes.reserve(new_end - region->start);
  edited.append(new_bytes, region->start, new_end);

  // A region that its container closes keeps a blank line at its end
  // before the text after it (which starts a line in its first column).
  if (region->closing && region->closing->container_end && new_end < edited.size() &&
      !blank_line_before([&](std::size_t i) { return edited.at(i); }, new_end))
    return RegionCheck::NotLocal;
  // The lines of a list under items read alone as they read there while
  // none with text stands further left than its markers, those further in
  // read from the column of the text above them on.
  if (region->list_levels > 0) {
    const auto indented = [&](std::string_view bytes) {
      if (region->list_strip == 0) return lines_indented(bytes, region->list_column);
      const std::optional<StrippedLines> lines = StrippedLines::of(bytes, region->list_strip);
      return lines && lines_indented(lines->text(), region->list_column);
    };
    if (!indented(old_bytes) || !indented(new_bytes)) return RegionCheck::NotLocal;
    if (region->under_text && !breaks_into_paragraph(new_bytes)) return RegionCheck::NotLocal;
  }
  // The closing node's first line stays a line of its own.
  if (region->closing && !region->closing->container_end) {
    std::size_t line = shifted(region->closing_line, moved);
    if (region->closing_line < replaced.end || line == 0 || edited.at(line - 1) != '\n') return RegionCheck::NotLocal;
  }

  // The document's footnote definitions, all outside the region, are stood
  // in for by stubs behind it; its link reference definitions are looked up
  // in the document's own list.
  std::vector<std::string_view> footnotes;
  if (mode != kPlainMode) footnotes = footnote_labels(doc);
  std::string suffix;
  if (!footnotes.empty()) {
    suffix = "\n\n";
    for (std::string_view label : footnotes) {
      suffix += "[^";
      suffix += label;
      suffix += "]: x\n\n";
    }
  }
  // As for the region itself: in a large source, stubs that are a good part
  // of it are read faster with the whole source.
  if (source.size() > kSmallSource && (region->end - region->start + suffix.size()) * 3 > source.size())
    return RegionCheck::NotLocal;

  // A region text parsed alone, with the document's definitions; its blocks
  // and its own link reference definitions, when the stubs read back as
  // written and its closing node closes it at its old place moved by `by`.
  struct Read {
    std::vector<BlockData> blocks;
    std::vector<BlockPlace> places;
    std::vector<LinkDefinition> definitions;
    // The number the item after the region's numbered list gets, when a
    // child after the change closes it.
    std::optional<std::size_t> numbered_items;
    // Whether the region's list reads tight, when the document's is loose.
    bool reads_tight = false;
  };
  auto parse_region = [&](std::string_view bytes, std::ptrdiff_t by, bool keep,
                          auto&& whole_has_front_matter) -> std::optional<Read> {
    RegionText rt = region_text(bytes, region->inner_start);
    if (!region->inner_start && (front_matter_range(rt.text) || (region->start == 0 && whole_has_front_matter())))
      return std::nullopt;
    std::size_t lead = rt.lead;
    std::size_t region_end = rt.text.size();
    // The lines of a list further in are read from the column of the text
    // above them on, the offsets read put back where they stand.
    std::optional<StrippedLines> lines;
    if (region->list_strip > 0 && !(lines = StrippedLines::of(rt.text, region->list_strip))) return std::nullopt;
    std::string stripped = lines ? lines->text() + suffix : std::string();
    if (!suffix.empty()) rt.text += suffix;
    ParsedDocument parsed = read_region_text(lines ? stripped : rt.text, mode, doc, keep);
    if (lines && !lines->put_back(parsed, rt.text)) return std::nullopt;
    if (parsed.blocks.size() != parsed.block_sources.size()) return std::nullopt;
    // No footnote is defined but by the stubs: a definition holding a
    // heading or a list gives no block of its own kind, and its label makes
    // references far from the region read otherwise.
    if (parsed.footnote_labels.size() != footnotes.size()) return std::nullopt;
    // Items of a list under items read alone stand at the top level.
    deepen_list_items(parsed.blocks, region->list_levels);
    const auto& roots = parsed.structure;
    std::optional<std::size_t> numbered_items;
    bool reads_tight = false;
    // Whether the region reads as the list it starts in joined to the list
    // that closes it.
    bool joined = false;
    if (region->opening) {
      // The region starts with the last child of a container, which holds
      // it alone and ends where it ended: nothing joined it.
      const ReadBackRegion::Opening& o = *region->opening;
      auto at = [&](std::size_t x) { return x - region->start + lead; };
      if (roots.empty() || roots[0].kind != o.container || roots[0].children().empty() ||
          roots[0].children()[0].kind != o.kind || roots[0].children()[0].start != at(o.start) ||
          roots[0].children()[0].end != at(o.end))
        return std::nullopt;
      if (roots[0].children().size() != 1 || roots[0].end != at(o.container_end)) {
        // After the edit, a list of unnumbered items may go on with the
        // list that closes the region, both as tight as the one they make
        // (so the items beyond the region read as they did): the lists
        // join.
        const std::optional<ReadBackRegion::Closing>& c = region->closing;
        joined = keep && o.marker && o.tight && c && c->container_start && c->marker && c->tight &&
                 *o.marker == roots[0].marker && *c->marker == roots[0].marker && *o.tight == roots[0].tight &&
                 *c->tight == roots[0].tight && !roots[0].start_number();
        if (!joined) return std::nullopt;
      }
    }
    std::size_t in_region = 0;
    while (in_region < roots.size() && roots[in_region].start < region_end) ++in_region;
    if (region->closing && region->closing->after_heading) {
      if (!ends_with_heading(std::span(roots.begin(), in_region), parsed.blocks, rt.text, region_end))
        return std::nullopt;
    } else if (region->closing) {
      const ReadBackRegion::Closing& c = *region->closing;
      std::ptrdiff_t to_region = by - static_cast<std::ptrdiff_t>(region->start) + static_cast<std::ptrdiff_t>(lead);
      if (in_region == 0) return std::nullopt;
      // A container that closes a region at the end of the source may have
      // new nodes after it there: it is the region's first, and may end
      // before the end it had (its last child made a block of its own).
      const bool after_container = c.container_end && region->end == source.size() && in_region > 1;
      const StructureNode* last = after_container ? &roots[0] : &roots[in_region - 1];
      if (joined) {
        // The closing child is the joined list's last.
        if (in_region != 1) return std::nullopt;
        last = &roots[0].children().back();
      } else if (c.container_start) {
        // The closing child starts the region's last top-level node, a
        // container that starts where it started (nothing joined it).
        if (roots[in_region - 1].kind != c.parents[0] ||
            roots[in_region - 1].start != shifted(*c.container_start, to_region) ||
            roots[in_region - 1].children().size() != 1)
          return std::nullopt;
        last = &roots[in_region - 1].children().back();
      } else if (c.parents.size() == 1 && c.parents[0] == NK::List && in_region > 1 && !after_container &&
                 !c.container_end) {
        // A list at the top level parted in two: the first list holds the
        // region's first child, the last the closing one, each the
        // document's list by its marker (so that it goes on with the items
        // beyond the region, and the text before it leaves it as it was)
        // and as tight as it (those items make it no other).
        const StructureNode &head = roots[0], &tail = roots[in_region - 1];
        const std::size_t opening = c.opening - region->start + lead;
        if (head.kind != NK::List || tail.kind != NK::List || head.children().empty() || tail.children().empty() ||
            head.children().front().start != opening || !c.marker || head.marker != *c.marker ||
            tail.marker != *c.marker || (c.tight && (head.tight != *c.tight || tail.tight != *c.tight)))
          return std::nullopt;
        last = &tail.children().back();
        if (tail.start_number()) numbered_items = *tail.start_number() + tail.children().size();
      } else if (!c.parents.empty()) {
        // The closing child closes the region's one container, in the
        // containers around it; the container holds the region's children
        // from the first, and a list is as tight as the document's.
        if (in_region != 1 && !after_container) return std::nullopt;
        const StructureNode* innermost = last;
        for (std::size_t j = 0; j < c.parents.size(); ++j) {
          if (last->kind != c.parents[j] || last->children().empty()) return std::nullopt;
          if (j + 1 == c.parents.size()) {
            std::size_t opening = c.opening - region->start + lead;
            // (A loose list may read tight in the region, its blank lines
            // elsewhere: see `reads_tight`. A tight list may read loose,
            // which makes the whole list loose, where that changes none of
            // its items' blocks: see `loosens_alike`.)
            if (last->children().front().start != opening ||
                (c.tight && *c.tight && !last->tight && !(c.list && loosens_alike(*c.list))))
              return std::nullopt;
            reads_tight = c.tight && !*c.tight && last->tight;
            // Read so, its items each hold their text alone, which reads
            // as it does in the loose list.
            if (reads_tight)
              for (const StructureNode& item : last->children()) {
                const StructureNodeList own = item.children();
                if (own.size() != 1 || own[0].kind != NK::Block || !own[0].index() ||
                    *own[0].index() >= parsed.blocks.size() ||
                    !parsed.blocks[*own[0].index()].block_type.is_list_item())
                  return std::nullopt;
              }
            innermost = last;
          }
          last = &last->children().back();
        }
        // The container itself closes the region.
        if (c.container_end) last = innermost;
        else if (innermost->start_number())
          numbered_items = *innermost->start_number() + innermost->children().size();
      }
      // A container's end moves with a change inside it; a change at its end
      // or after it may leave it where it was.
      const bool ends_as_was =
          last->end == shifted(c.end, to_region) ||
          (c.container_end && replaced.start >= c.end && last->end == shifted(c.end, to_region - by)) ||
          (after_container && last->end <= roots[1].start);
      if (last->kind != c.kind || (!c.container_end && last->start != shifted(c.start, to_region)) || !ends_as_was)
        return std::nullopt;
    }
    // A region at the end of a source without a final line break has its
    // last line ended by the first line break of the stubs.
    const std::size_t own_end =
        !suffix.empty() && region_end > 0 && rt.text[region_end - 1] != '\n' && rt.text[region_end - 1] != '\r'
            ? region_end + 1
            : region_end;
    // The region's blocks lie inside it, none of them a footnote
    // definition; behind it come exactly the stubs.
    std::size_t n = 0;
    while (n < parsed.blocks.size() && parsed.block_sources[n].start < region_end) {
      if (parsed.block_sources[n].end > own_end ||
          parsed.blocks[n].block_type.kind == BlockType::Kind::FootnoteDefinition)
        return std::nullopt;
      ++n;
    }
    if (parsed.blocks.size() - n != footnotes.size()) return std::nullopt;
    for (std::size_t i = 0; i < footnotes.size(); ++i) {
      const BlockData& b = parsed.blocks[n + i];
      if (b.block_type.kind != BlockType::Kind::FootnoteDefinition || b.block_type.label() != footnotes[i] ||
          parsed.block_sources[n + i].start < region_end)
        return std::nullopt;
    }
    Read read;
    read.numbered_items = numbered_items;
    read.reads_tight = reads_tight;
    read.places = block_places(parsed, 0, n);
    parsed.blocks.resize(n);
    read.blocks = std::move(parsed.blocks);
    read.definitions = std::move(parsed.link_definitions);
    return read;
  };

  // The old region alone gives exactly the old blocks.
  auto old_read = parse_region(old_bytes, 0, false, [&] { return front_matter_range(source).has_value(); });
  // An ordered list read from an item on numbers its items from that item's
  // marker, the document from the list's start: where the caller numbers
  // the items anew, the region's items take their numbers from the
  // document's number of its first one.
  std::int64_t numbered_by = 0;
  const auto number_on = [&](std::vector<BlockData>& blocks) {
    if (numbered_by == 0) return;
    for (BlockData& b : blocks) {
      BlockType& t = b.block_type;
      if (t.indent == region->list_levels && t.number && t.is_list_item())
        t.number = static_cast<BlockType::Number>(static_cast<std::int64_t>(*t.number) + numbered_by);
    }
  };
  if (numbers_move && old_read && !old_read->blocks.empty() && region->first_block < doc.blocks.size()) {
    const BlockType &read = old_read->blocks[0].block_type, &was = doc.blocks[region->first_block].block_type;
    if (read.indent == region->list_levels && read.is_list_item() && read.number && was.number)
      numbered_by = static_cast<std::int64_t>(*was.number) - static_cast<std::int64_t>(*read.number);
  }
  if (old_read) number_on(old_read->blocks);
  if (!old_read || old_read->blocks.size() != region->end_block - region->first_block ||
      !std::equal(old_read->blocks.begin(), old_read->blocks.end(),
                  doc.blocks.begin() + static_cast<std::ptrdiff_t>(region->first_block)))
    return RegionCheck::NotLocal;

  auto new_read = parse_region(new_bytes, moved, true, [&] { return starts_with_front_matter(edited); });
  if (!new_read) return RegionCheck::NotLocal;
  number_on(new_read->blocks);
  // The link reference definitions of the region are the same ones before
  // and after (so the document's first definition of each label is too).
  auto same_definitions = [](const std::vector<LinkDefinition>& a, const std::vector<LinkDefinition>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const LinkDefinition& x, const LinkDefinition& y) {
      return x.normalized_label == y.normalized_label && x.destination == y.destination && x.title == y.title;
    });
  };
  if (!same_definitions(old_read->definitions, new_read->definitions)) return RegionCheck::NotLocal;
  // A numbered list numbers the items after the region on from the region's
  // items: they keep their numbers only while the region's list gives the
  // item after it the same number (or while the caller numbers them anew).
  if (old_read->numbered_items != new_read->numbered_items && !numbers_move) return RegionCheck::NotLocal;
  // A loose list whose region read loose and now reads tight may have lost
  // the blank lines that made it loose: the whole list tells.
  if (!old_read->reads_tight && new_read->reads_tight) return RegionCheck::NotLocal;
  const std::vector<BlockData>& got = new_read->blocks;
  // The wanted blocks of the region: its old blocks with first..end replaced.
  const auto& old = doc.blocks;
  std::size_t count = (first - region->first_block) + replacement.size() + (region->end_block - end);
  if (got.size() != count) return RegionCheck::Different;
  std::size_t k = 0;
  auto matches = [&](const BlockData& wanted) { return same(got[k++], wanted); };
  for (std::size_t i = region->first_block; i < first; ++i)
    if (!matches(old[i])) return RegionCheck::Different;
  for (const BlockData& b : replacement)
    if (!matches(b)) return RegionCheck::Different;
  // The region's items after the change number on as those after it do
  // (none differ from what they were but in that number): read otherwise,
  // the whole text tells.
  std::int64_t later_by = 0;
  if (later) {
    if (old_read->numbered_items.has_value() != new_read->numbered_items.has_value()) return RegionCheck::NotLocal;
    if (old_read->numbered_items)
      later_by = static_cast<std::int64_t>(*new_read->numbered_items) - static_cast<std::int64_t>(*old_read->numbered_items);
    *later = LaterNumbers{region->list_levels, later_by};
  }
  for (std::size_t i = end; i < region->end_block; ++i) {
    const BlockType& t = old[i].block_type;
    if (later_by == 0 || t.indent != region->list_levels || !t.number || !t.is_list_item()) {
      if (!matches(old[i])) return RegionCheck::Different;
      continue;
    }
    BlockData numbered = old[i];
    numbered.block_type.number = static_cast<BlockType::Number>(static_cast<std::int64_t>(*t.number) + later_by);
    if (!matches(numbered)) return RegionCheck::NotLocal;
  }
  std::span<const BlockData> old_blocks(old.data() + region->first_block, region->end_block - region->first_block);
  if (auto move = moved_block(old_read->places, old_blocks, new_read->places, first - region->first_block,
                              end - region->first_block, replacement))
    return move->parted ? RegionCheck::Parted : RegionCheck::Moved;
  return RegionCheck::Same;
}

}  // namespace

}  // namespace nuv_document::source_document
