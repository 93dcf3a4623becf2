#include "review/original_bytes.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace review {

namespace nd = nuv_document;

namespace {

// Where each block of a parse stands: from its first byte to the end of
// its own lines (before the lines of a block nested in it).
struct Places {
  std::vector<std::size_t> start, own_end;
  std::size_t lead = 0;  // the start of the first block's line
  std::size_t size = 0;  // of the text
};

std::size_t line_start(std::string_view text, std::size_t at) {
  const std::size_t nl = text.rfind('\n', at == 0 ? 0 : at - 1);
  return at == 0 || nl == std::string_view::npos ? 0 : nl + 1;
}

std::optional<Places> places_of(std::string_view text, const nd::ParsedDocument& parse) {
  const std::size_t n = parse.blocks.size();
  Places p;
  p.size = text.size();
  p.start.assign(n, text.size() + 1);
  std::vector<std::size_t> end(n, 0);
  for (const nd::BlockSourceRange& r : parse.block_sources) {
    if (r.index >= n || r.end > text.size() || r.start > r.end) continue;
    p.start[r.index] = std::min<std::size_t>(p.start[r.index], r.start);
    end[r.index] = std::max<std::size_t>(end[r.index], r.end);
  }
  p.own_end.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (p.start[i] > text.size()) return std::nullopt;
    if (i > 0 && p.start[i] < p.start[i - 1]) return std::nullopt;
    p.own_end[i] = end[i];
  }
  // A block that holds the next one ends its own lines at the last line
  // before that block's that is not blank.
  auto blank = [&](std::size_t from, std::size_t to) {
    return text.substr(from, to - from).find_first_not_of(" \t\r\n>") == std::string_view::npos;
  };
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (p.own_end[i] <= p.start[i + 1]) continue;
    std::size_t at = line_start(text, p.start[i + 1]);
    while (at > p.start[i] && blank(line_start(text, at - 1), at)) at = line_start(text, at - 1);
    p.own_end[i] = std::max(p.start[i], std::min(p.own_end[i], at));
  }
  p.lead = n == 0 ? text.size() : line_start(text, p.start[0]);
  return p;
}

// A stretch of blocks [first, end) of one text, with the bytes from the end
// of the block before it (or the first block's line) to the start of the
// block after it (or the end of the text).
struct Stretch {
  std::size_t first = 0, end = 0;
  std::size_t from = 0, to = 0;
};

Stretch stretch_of(const Places& p, std::size_t first, std::size_t end) {
  Stretch s{first, end, first == 0 ? p.lead : p.own_end[first - 1], end == p.start.size() ? p.size : p.start[end]};
  return s;
}

// What a stretch's gaps hold beyond blank lines, indentation and quote
// markers: the bytes outside its blocks' own places, with those left out
// (a definition or a comment between the blocks stays in it).
std::string gap_content(std::string_view text, const Places& p, const Stretch& s) {
  std::string out;
  std::size_t at = s.from;
  auto take = [&](std::size_t upto) {
    for (; at < upto && at < s.to; ++at) {
      const char c = text[at];
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '>') out += c;
    }
  };
  for (std::size_t i = s.first; i < s.end; ++i) {
    take(std::max(at, p.start[i]));
    at = std::max(at, std::min(s.to, p.own_end[i]));
  }
  take(s.to);
  return out;
}

// How many quotes and list items hold each block of a parse: what its
// blocks do not tell of the containers around them.
struct Depth {
  int quotes = 0, items = 0;
  bool operator==(const Depth&) const = default;
};

void collect_depths(nd::StructureNodeList nodes, Depth depth, std::vector<Depth>& out) {
  for (const nd::StructureNode& node : nodes) {
    using Kind = nd::StructureNode::Kind;
    if (node.kind == Kind::Block) {
      if (const auto index = node.index(); index && *index < out.size()) out[*index] = depth;
      continue;
    }
    Depth inner = depth;
    if (node.kind == Kind::Quote) ++inner.quotes;
    if (node.kind == Kind::ListItem) ++inner.items;
    collect_depths(node.children(), inner, out);
  }
}

std::vector<Depth> depths_of(const nd::ParsedDocument& parse) {
  std::vector<Depth> out(parse.blocks.size());
  collect_depths(parse.structure.roots(), {}, out);
  return out;
}

bool has_crlf(std::string_view text) { return text.find("\r\n") != std::string_view::npos; }

// One block, but perhaps for the number an item of a counted list counts on
// from past items that came or went.
bool same_block(const nd::BlockData& a, const nd::BlockData& b) { return a == b || nd::numbered_otherwise(a, b); }

}  // namespace

std::optional<RestoredBytes> restore_original_bytes(std::string_view source, const nd::ParsedDocument& parse,
                                                  std::span<const nd::BlockData> working,
                                                  std::span<const std::optional<std::size_t>> origin,
                                                  std::string_view original, nd::ParseMode mode) {
  const std::span<const nd::BlockData> current(parse.blocks);
  if (origin.size() != working.size() || original.empty() || has_crlf(source) != has_crlf(original))
    return std::nullopt;
  // The blocks that stayed, in both lists, between two ends.
  struct Kept {
    std::size_t working, current;
  };
  std::vector<Kept> kept;
  for (std::size_t j = 0; j < working.size(); ++j)
    if (origin[j] && *origin[j] < current.size() && current[*origin[j]] == working[j] &&
        (kept.empty() || kept.back().current < *origin[j]))
      kept.push_back({j, *origin[j]});
  if (kept.size() == working.size() && kept.size() == current.size()) return std::nullopt;

  const std::optional<Places> now = places_of(source, parse);
  if (!now) return std::nullopt;
  const nd::ParsedDocument before_parse = nd::parse_markdown_with_mode(original, mode);
  const std::span<const nd::BlockData> before(before_parse.blocks);
  const std::optional<Places> then = places_of(original, before_parse);
  if (!then) return std::nullopt;

  struct Splice {
    std::size_t from, to;
    std::string_view with;
  };
  std::vector<Splice> splices;
  // The original's block each written block is, for those of a stretch.
  std::vector<std::optional<std::size_t>> taken_from;
  // Counted items that stayed right after a stretch but count on otherwise
  // than in the original join the stretch (their markers come back too),
  // and the stretches are placed again.
  // The original's blocks by their text.
  std::unordered_multimap<std::string_view, std::size_t> by_text;
  by_text.reserve(before.size());
  for (std::size_t i = 0; i < before.size(); ++i) by_text.emplace(before[i].text.view(), i);
  for (bool again = true; again;) {
    again = false;
    std::ptrdiff_t shift = 0;
    splices.clear();
    taken_from.assign(working.size(), std::nullopt);
    const std::size_t kept_count = kept.size();
    for (std::size_t k = 0; k <= kept_count && !again; ++k) {
      // Working blocks [wf, we) and current blocks [cf, ce) between kept k-1 and k.
      const bool has_prev = k > 0, has_next = k < kept_count;
      const std::size_t wf = has_prev ? kept[k - 1].working + 1 : 0, we = has_next ? kept[k].working : working.size();
      const std::size_t cf = has_prev ? kept[k - 1].current + 1 : 0, ce = has_next ? kept[k].current : current.size();
      if (wf == we && cf == ce) continue;
      const std::size_t len = we - wf;
      // The place of these blocks in the original, between the same
      // neighbours where it can, else nearest to where they stand; a
      // stretch that only takes blocks away needs one of its neighbours.
      std::optional<std::size_t> best;
      int best_score = 0;
      std::size_t best_distance = 0;
      // (Blocks brought back at an end of the document may come from
      // further in: the lines before or after them there are left out.)
      auto consider = [&](std::size_t bf) {
        if (bf < (has_prev ? 1u : 0u) || bf + len + (has_next ? 1 : 0) > before.size()) return;
        if (len == 0 && !has_prev && bf != 0) return;
        if (len == 0 && !has_next && bf + len != before.size()) return;
        if (!std::equal(working.begin() + wf, working.begin() + we, before.begin() + bf, same_block)) return;
        const int score = (has_prev ? same_block(before[bf - 1], working[wf - 1]) : bf == 0) +
                          (has_next ? same_block(before[bf + len], working[we]) : bf + len == before.size());
        if (len == 0 && score == 0) return;
        const std::size_t distance = bf > wf ? bf - wf : wf - bf;
        if (!best || score > best_score || (score == best_score && distance < best_distance)) {
          best = bf;
          best_score = score;
          best_distance = distance;
        }
      };
      // Where the stretch before put the blocks first: most stretches stand
      // as far on in the original as the one before them.
      if (static_cast<std::ptrdiff_t>(wf) + shift >= 0) consider(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(wf) + shift));
      if (best_score < 2) {
        // Else the places of the original's blocks with the text of the
        // stretch's first block, or of a neighbour.
        auto at_text = [&](const nd::BlockData& block, std::ptrdiff_t by) {
          const auto [from, to] = by_text.equal_range(block.text.view());
          for (auto it = from; it != to; ++it)
            if (static_cast<std::ptrdiff_t>(it->second) + by >= 0)
              consider(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(it->second) + by));
        };
        if (len > 0) at_text(working[wf], 0);
        else if (has_next) at_text(working[we], 0);
        if (len == 0 && has_prev) at_text(working[wf - 1], 1);
        if (len == 0 && !has_prev) consider(0);
        if (len == 0 && !has_next) consider(before.size());
      }
      if (!best) return std::nullopt;
      shift = static_cast<std::ptrdiff_t>(*best) - static_cast<std::ptrdiff_t>(wf);
      // The blocks that stayed up to the next stretch stand in the original
      // as many places on from there as these do.
      std::vector<std::size_t> renumbered;
      for (std::size_t m = k; m < kept_count; ++m) {
        const std::size_t j = kept[m].working, at = j - wf + *best;
        if (at >= before.size()) break;
        if (working[j] != before[at]) {
          if (!nd::numbered_otherwise(working[j], before[at])) break;
          renumbered.push_back(m);
        }
        if (m + 1 < kept_count && (kept[m + 1].working != j + 1 || kept[m + 1].current != kept[m].current + 1)) break;
      }
      if (!renumbered.empty()) {
        for (std::size_t r = renumbered.size(); r-- > 0;)
          kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(renumbered[r]));
        again = true;
        break;
      }
      const Stretch here = stretch_of(*now, cf, ce);
      Stretch there = stretch_of(*then, *best, *best + len);
      if (!has_prev && *best > 0) there.from = line_start(original, then->start[*best]);
      if (!has_next && *best + len < before.size()) there.to = then->own_end[*best + len - 1];
      if (here.from > here.to || there.from > there.to) return std::nullopt;
      if (!splices.empty() && splices.back().to > here.from) return std::nullopt;
      // What the gaps hold besides blank lines and markers (a definition, a
      // comment) must be what the original holds there too.
      if (gap_content(source, *now, here) != gap_content(original, *then, there)) return std::nullopt;
      splices.push_back({here.from, here.to, original.substr(there.from, there.to - there.from)});
      for (std::size_t x = 0; x < len; ++x) taken_from[wf + x] = *best + x;
    }
  }
  if (splices.empty()) return std::nullopt;
  std::string text;
  std::size_t at = 0;
  for (const Splice& s : splices) {
    text.append(source.substr(at, s.from - at));
    text.append(s.with);
    at = s.to;
  }
  text.append(source.substr(at));
  if (text == source) return std::nullopt;
  nd::ParsedDocument read = nd::parse_markdown_with_mode(text, mode);
  if (!std::ranges::equal(read.blocks, working, same_block)) return std::nullopt;
  // Each block stands in as many quotes and items as where it came from.
  const std::vector<Depth> read_depths = depths_of(read), now_depths = depths_of(parse),
                           then_depths = depths_of(before_parse);
  for (std::size_t j = 0; j < working.size(); ++j) {
    const std::optional<Depth> expected = taken_from[j] ? std::optional(then_depths[*taken_from[j]])
                                          : origin[j]   ? std::optional(now_depths[*origin[j]])
                                                        : std::nullopt;
    if (!expected || read_depths[j] != *expected) return std::nullopt;
  }
  return RestoredBytes{std::move(text), std::move(read.blocks)};
}

}  // namespace review
