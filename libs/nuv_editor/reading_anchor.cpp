#include "nuv_editor/reading_anchor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>

#include "platform/base/fnv.h"
#include "platform/base/side_by_side.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/unicode/unicode.h"

namespace reading_anchor {

namespace uni = platform::unicode;

namespace {

// Calls `take` with each character of the normalized text in turn (its UTF-8
// bytes) until it returns false: whitespace left out, every other character
// replaced by its full lowercase mapping (which may give several).
template <class Take>
void for_each_normalized(std::string_view text, Take take) {
  std::string one;
  std::string lower;
  for (size_t i = 0; i < text.size();) {
    // ASCII, most of any text, without decoding.
    if (const auto byte = static_cast<unsigned char>(text[i]); byte < 0x80) {
      ++i;
      if (byte == ' ' || (byte >= 0x09 && byte <= 0x0D)) continue;
      const char c = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : static_cast<char>(byte);
      if (!take(std::string_view(&c, 1))) return;
      continue;
    }
    uni::CodePoint cp = uni::decode(text, i);
    i += cp.length == 0 ? 1 : cp.length;
    if (uni::is_white_space(cp.value)) continue;
    if (cp.value < 0x80) {
      char c = static_cast<char>(cp.value);
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (!take(std::string_view(&c, 1))) return;
      continue;
    }
    one.clear();
    uni::append_utf8(one, cp.value);
    lower = uni::to_lower(one);  // one character alone: its full mapping
    for (size_t j = 0; j < lower.size();) {
      uni::CodePoint lc = uni::decode(lower, j);
      size_t len = lc.length == 0 ? 1 : lc.length;
      if (!take(std::string_view(lower).substr(j, len))) return;
      j += len;
    }
  }
}

// False when the normalized text of `text` cannot be `normalized`: its first
// characters (up to the cap) already differ. Most texts differ in their
// first few, so a search reads little of each.
bool may_normalize_to(std::string_view text, std::string_view normalized) {
  size_t at = 0, chars = 0;
  bool may = true;
  for_each_normalized(text, [&](std::string_view c) {
    if (normalized.substr(at, c.size()) != c) {
      may = false;
      return false;
    }
    at += c.size();
    return ++chars < kNormalizedChars;
  });
  return may;
}

}  // namespace

std::string normalize_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t chars = 0;
  size_t cut = std::string::npos;
  for_each_normalized(text, [&](std::string_view c) {
    if (chars == kNormalizedChars && cut == std::string::npos) cut = out.size();
    out.append(c);
    ++chars;
    return true;
  });
  if (chars <= kNormalizedChars) return out;
  uint64_t hash = platform::base::fnv1a64(out);
  out.resize(cut);
  out += '#';
  out += platform::base::hex16(hash);
  return out;
}

std::string heading_kind_label(uint8_t level) { return "heading-" + std::to_string(level); }

std::string label_text(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  bool first = true;
  for (size_t i = 0; i < text.size();) {
    uni::CodePoint cp = uni::decode(text, i);
    size_t len = cp.length == 0 ? 1 : cp.length;
    char32_t c = cp.value;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0: out += "\\0"; break;
      default: {
        std::string_view cat = uni::general_category(c);
        bool hidden = cat == "Cc" || cat == "Cf" || cat == "Cs" || cat == "Co" || cat == "Cn" || cat == "Zl" ||
                      cat == "Zp" || (cat == "Zs" && c != ' ') || (first && (cat == "Mn" || cat == "Me"));
        if (hidden) {
          std::string hex;
          for (char32_t v = c; v != 0 || hex.empty(); v >>= 4) hex.insert(hex.begin(), kHex[v & 0xF]);
          out += "\\u{" + hex + "}";
        } else {
          out.append(text.substr(i, len));
        }
      }
    }
    first = false;
    i += len;
  }
  out += '"';
  return out;
}

std::vector<SectionContext> block_contexts(std::span<const AnchorBlock> blocks) {
  std::vector<SectionContext> out;
  out.reserve(blocks.size());
  SectionContext stack;
  std::map<std::vector<std::pair<uint8_t, std::string>>, uint32_t> counts;
  for (const AnchorBlock& b : blocks) {
    if (b.heading_level >= 1 && b.heading_level <= 6) {
      // Entries of lower level stay, in order.
      SectionContext kept;
      for (const SectionHeading& h : stack)
        if (h.level < b.heading_level) kept.push_back(h);
      stack = std::move(kept);
      std::string text = normalize_text(b.text);
      std::vector<std::pair<uint8_t, std::string>> path;
      for (const SectionHeading& h : stack) path.emplace_back(h.level, h.text);
      path.emplace_back(b.heading_level, text);
      uint32_t& count = counts[path];
      stack.push_back(SectionHeading{b.heading_level, std::move(text), count});
      ++count;
    }
    out.push_back(stack);
  }
  return out;
}

namespace {

size_t clamp_offset(std::string_view text, size_t offset) {
  size_t x = std::min(offset, text.size());
  while (x > 0 && x < text.size() && (static_cast<unsigned char>(text[x]) & 0xC0) == 0x80) --x;
  return x;
}

size_t distance(size_t a, size_t b) { return a > b ? a - b : b - a; }

}  // namespace

std::optional<StoredAnchor> anchor_for_block(std::span<const AnchorBlock> blocks, size_t index, size_t offset) {
  if (index >= blocks.size()) return std::nullopt;
  std::vector<SectionContext> contexts = block_contexts(blocks);
  const AnchorBlock& block = blocks[index];
  StoredAnchor a;
  a.context = normalize_text(block.text);
  a.kind = block.kind_label;
  uint32_t count = 0;
  for (size_t j = 0; j <= index; ++j) {
    if (contexts[j] == contexts[index] && blocks[j].kind_label == a.kind && normalize_text(blocks[j].text) == a.context) {
      ++count;
    }
  }
  a.occurrence = count - 1;
  a.offset = clamp_offset(block.text, offset);
  a.ordinal = index;
  a.headings = std::move(contexts[index]);
  return a;
}

std::optional<AnchorPosition> resolve_anchor(const StoredAnchor& anchor, std::span<const AnchorBlock> blocks) {
  if (blocks.empty()) return std::nullopt;
  std::vector<SectionContext> contexts = block_contexts(blocks);
  std::vector<std::string> texts;
  texts.reserve(blocks.size());
  for (const AnchorBlock& b : blocks) texts.push_back(normalize_text(b.text));
  auto place = [&](size_t block) {
    return AnchorPosition{block, clamp_offset(blocks[block].text, anchor.offset)};
  };
  auto nearest = [&](const std::vector<size_t>& candidates) {
    size_t best = candidates.front();
    for (size_t c : candidates)
      if (distance(c, anchor.ordinal) < distance(best, anchor.ordinal)) best = c;
    return best;
  };
  std::vector<size_t> exact, section, content;
  for (size_t i = 0; i < blocks.size(); ++i) {
    bool same_section = contexts[i] == anchor.headings;
    bool same_content = blocks[i].kind_label == anchor.kind && texts[i] == anchor.context;
    if (same_section && same_content) exact.push_back(i);
    if (same_section) section.push_back(i);
    if (same_content) content.push_back(i);
  }
  if (anchor.occurrence < exact.size()) return place(exact[anchor.occurrence]);
  if (!section.empty()) return place(nearest(section));
  if (!content.empty()) return place(nearest(content));
  return place(std::min(anchor.ordinal, blocks.size() - 1));
}

// ---- Document blocks ---------------------------------------------------------------

namespace {

std::string alignment_name(nuv_document::BlockAlignment a) {
  switch (a) {
    case nuv_document::BlockAlignment::Left: return "Left";
    case nuv_document::BlockAlignment::Center: return "Center";
    case nuv_document::BlockAlignment::Right: return "Right";
    case nuv_document::BlockAlignment::Justify: return "Justify";
    case nuv_document::BlockAlignment::None: return "None";
  }
  return "Left";
}

std::string optional_number(const std::optional<uint64_t>& n) {
  return n ? "Some(" + std::to_string(*n) + ")" : "None";
}

std::string text_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + label_text(items[i]);
  return out + "]";
}

std::vector<AnchorBlock> anchor_blocks(std::span<const nuv_document::BlockData> blocks) {
  std::vector<AnchorBlock> out;
  out.reserve(blocks.size());
  for (const nuv_document::BlockData& b : blocks) out.push_back(anchor_block(b));
  return out;
}

}  // namespace

std::string kind_label(const nuv_document::BlockType& t) {
  using K = nuv_document::BlockType::Kind;
  if (int level = t.heading_level(); level != 0) return heading_kind_label(static_cast<uint8_t>(level));
  switch (t.kind) {
    case K::Paragraph: return "Paragraph";
    case K::Blockquote: return "Blockquote";
    case K::CodeBlock: return "CodeBlock";
    case K::Mermaid: return "Mermaid";
    case K::HorizontalRule: return "HorizontalRule";
    case K::BulletList: return "BulletList { indent: " + std::to_string(t.indent) + " }";
    case K::OrderedList:
      return "OrderedList { indent: " + std::to_string(t.indent) + ", number: " + std::to_string(t.number.value_or(0)) +
             " }";
    case K::TaskList:
      return "TaskList { indent: " + std::to_string(t.indent) +
             ", number: " + optional_number(std::optional<nuv_document::BlockType::Number>(t.number)) +
             ", checked: " + (t.checked ? "true" : "false") + " }";
    case K::FootnoteDefinition: return "FootnoteDefinition { label: " + label_text(t.label()) + " }";
    case K::FencedCodeBlock: return "FencedCodeBlock { info: " + label_text(t.info()) + " }";
    case K::Image: {
      std::optional<uint64_t> width;
      if (t.width_percent) width = *t.width_percent;
      return "Image { src: " + label_text(t.src()) + ", width_percent: " + optional_number(width) + " }";
    }
    case K::Table: {
      std::string rows = "[";
      for (size_t i = 0; i < t.rows().size(); ++i) rows += (i ? ", " : "") + text_list(t.rows()[i]);
      rows += "]";
      std::string alignments = "[";
      for (size_t i = 0; i < t.alignments().size(); ++i) alignments += (i ? ", " : "") + alignment_name(t.alignments()[i]);
      alignments += "]";
      return "Table { headers: " + text_list(t.headers()) + ", rows: " + rows + ", alignments: " + alignments + " }";
    }
    default: break;
  }
  return "Paragraph";
}

AnchorBlock anchor_block(const nuv_document::BlockData& block) {
  AnchorBlock a;
  a.heading_level = static_cast<uint8_t>(block.block_type.heading_level());
  a.kind_label = kind_label(block.block_type);
  a.text = block.text;
  return a;
}

std::vector<SectionContext> block_contexts(std::span<const nuv_document::BlockData> blocks) {
  std::vector<AnchorBlock> a = anchor_blocks(blocks);
  return block_contexts(std::span<const AnchorBlock>(a));
}

std::optional<StoredAnchor> anchor_for_block(std::span<const nuv_document::BlockData> blocks, size_t index,
                                             size_t offset) {
  if (index >= blocks.size()) return std::nullopt;
  // A heading's entry in a section (its chain of headings and which
  // occurrence of that chain it is) names it alone, so the blocks that share
  // the section of the block at `index` are exactly those from the last
  // heading at or before it. The section itself follows from the headings
  // only: a capture reads the headings before the place and the blocks of
  // its own section, not the whole document.
  auto is_heading = [](const nuv_document::BlockData& b) {
    int level = b.block_type.heading_level();
    return level >= 1 && level <= 6;
  };
  // The headings up to the place, by block index and level: a long
  // document is looked through in a few parts at once.
  constexpr size_t kLeastPart = size_t{1} << 18;
  const size_t parts = platform::base::part_count(index + 1, kLeastPart);
  std::vector<std::vector<std::pair<size_t, uint8_t>>> found(parts);
  platform::base::in_parts(index + 1, parts, [&](size_t p, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      if (is_heading(blocks[i])) found[p].emplace_back(i, static_cast<uint8_t>(blocks[i].block_type.heading_level()));
  });
  std::vector<std::pair<size_t, uint8_t>> headings = std::move(found[0]);
  for (size_t p = 1; p < parts; ++p) headings.insert(headings.end(), found[p].begin(), found[p].end());
  const size_t section_start = headings.empty() ? 0 : headings.back().first;
  // The chain of a heading (positions in `headings`, outermost first): the
  // section entries stand in rising level, each the last heading before the
  // next one of a lower level than it, as block_contexts keeps them.
  auto chain_of = [&](size_t h) {
    std::vector<size_t> chain{h};
    for (size_t k = h; k-- > 0 && headings[chain.back()].second > 1;)
      if (headings[k].second < headings[chain.back()].second) chain.push_back(k);
    std::reverse(chain.begin(), chain.end());
    return chain;
  };
  const nuv_document::BlockData& block = blocks[index];
  StoredAnchor a;
  a.context = normalize_text(block.text);
  a.kind = kind_label(block.block_type);
  if (!headings.empty()) {
    // Each entry's occurrence counts the headings before it with the same
    // path (levels and texts of its chain): of the headings of its level
    // and text, those whose chain reads the same.
    const std::vector<size_t> chain = chain_of(headings.size() - 1);
    std::vector<std::string> texts;
    for (size_t c : chain) texts.push_back(normalize_text(blocks[headings[c].first].text));
    for (size_t k = 0; k < chain.size(); ++k) {
      const uint8_t level = headings[chain[k]].second;
      uint32_t occurrence = 0;
      for (size_t g = 0; g < chain[k]; ++g) {
        if (headings[g].second != level) continue;
        std::string_view raw = blocks[headings[g].first].text;
        if (!may_normalize_to(raw, texts[k]) || normalize_text(raw) != texts[k]) continue;
        const std::vector<size_t> other = chain_of(g);
        bool same = other.size() == k + 1;
        for (size_t j = 0; same && j < k; ++j)
          same = headings[other[j]].second == headings[chain[j]].second &&
                 normalize_text(blocks[headings[other[j]].first].text) == texts[j];
        occurrence += same;
      }
      a.headings.push_back(SectionHeading{level, texts[k], occurrence});
    }
  }
  // The blocks of the section before the place with its kind and text: a
  // block is normalized (and its kind spelled out) only when its text
  // starts as the place's does, so that a long section costs a look at the
  // start of each block.
  uint32_t count = 0;
  for (size_t j = section_start; j <= index; ++j) {
    const nuv_document::BlockData& other = blocks[j];
    if (other.block_type.kind != block.block_type.kind || !may_normalize_to(other.text, a.context) ||
        normalize_text(other.text) != a.context || kind_label(other.block_type) != a.kind)
      continue;
    ++count;
  }
  a.occurrence = count - 1;
  a.offset = clamp_offset(block.text, offset);
  a.ordinal = index;
  return a;
}

std::optional<AnchorPosition> resolve_anchor(const StoredAnchor& anchor,
                                             std::span<const nuv_document::BlockData> blocks) {
  // The rules of the list of AnchorBlocks, reading less: the blocks of one
  // section (one chain of headings) lie together, from its heading to the
  // next heading, so the section is found from the headings alone; and a
  // block's text is normalized whole only when its start already matches.
  if (blocks.empty()) return std::nullopt;
  const size_t n = blocks.size();
  auto heading_level = [&](size_t i) {
    int level = blocks[i].block_type.heading_level();
    return level >= 1 && level <= 6 ? static_cast<uint8_t>(level) : uint8_t{0};
  };
  auto place = [&](size_t block) {
    return AnchorPosition{block, clamp_offset(blocks[block].text, anchor.offset)};
  };
  auto same_content = [&](size_t i) {
    return may_normalize_to(blocks[i].text, anchor.context) && normalize_text(blocks[i].text) == anchor.context &&
           kind_label(blocks[i].block_type) == anchor.kind;
  };
  // The section: [from, to), empty when no block has the anchor's headings.
  size_t from = 0, to = 0;
  if (anchor.headings.empty()) {
    while (to < n && heading_level(to) == 0) ++to;
  } else {
    SectionContext stack;
    std::map<std::vector<std::pair<uint8_t, std::string>>, uint32_t> counts;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t level = heading_level(i);
      if (level == 0) continue;
      if (to > from) break;  // the section ends at the next heading
      std::erase_if(stack, [&](const SectionHeading& h) { return h.level >= level; });
      std::string text = normalize_text(blocks[i].text);
      std::vector<std::pair<uint8_t, std::string>> path;
      for (const SectionHeading& h : stack) path.emplace_back(h.level, h.text);
      path.emplace_back(level, text);
      uint32_t& count = counts[path];
      stack.push_back(SectionHeading{level, std::move(text), count});
      ++count;
      if (stack == anchor.headings) {
        from = i;
        to = i + 1;
        while (to < n && heading_level(to) == 0) ++to;
      }
    }
  }
  if (to > from) {
    uint32_t seen = 0;
    for (size_t i = from; i < to; ++i)
      if (same_content(i) && seen++ == anchor.occurrence) return place(i);
    // The block of the section nearest to the old number.
    return place(std::clamp(anchor.ordinal, from, to - 1));
  }
  std::optional<size_t> best;
  for (size_t i = 0; i < n; ++i)
    if ((!best || distance(i, anchor.ordinal) < distance(*best, anchor.ordinal)) && same_content(i)) best = i;
  if (best) return place(*best);
  return place(std::min(anchor.ordinal, n - 1));
}

// ---- External document reads ---------------------------------------------------

namespace {

ExternalReadError system_error(int err) {
  ExternalReadError e;
  e.category = ExternalReadError::Category::System;
  e.message = platform::os::file_error_from_errno(err).message;
  e.system_error = err;
  return e;
}

ExternalReadError error(ExternalReadError::Category category, std::string_view message) {
  ExternalReadError e;
  e.category = category;
  e.message = std::string(message);
  return e;
}

}  // namespace

std::expected<ExternalDocument, ExternalReadError> read_external_document(const std::string& path, size_t limit) {
  using Category = ExternalReadError::Category;
  auto fd = platform::os::open_for_reading(path);
  if (!fd) {
    ExternalReadError e;
    e.category = Category::System;
    e.message = fd.error().message;
    e.system_error = fd.error().system_error;
    return std::unexpected(e);
  }
  struct stat before{};
  if (::fstat(fd->get(), &before) != 0) return std::unexpected(system_error(errno));
  if (!S_ISREG(before.st_mode)) return std::unexpected(error(Category::InvalidInput, kNotARegularFile));
  if (static_cast<uint64_t>(before.st_size) > limit) {
    return std::unexpected(error(Category::InvalidData, kExceedsRefreshLimit));
  }
  std::string bytes;
  bytes.reserve(static_cast<size_t>(before.st_size));
  char buffer[65536];
  while (bytes.size() < limit + 1) {
    size_t want = std::min(sizeof buffer, limit + 1 - bytes.size());
    ssize_t n = ::read(fd->get(), buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error(errno));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  struct stat after{};
  if (::fstat(fd->get(), &after) != 0) return std::unexpected(system_error(errno));
  if (bytes.size() > limit) return std::unexpected(error(Category::InvalidData, kExceedsRefreshLimit));
  if (after.st_size != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
      after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
    return std::unexpected(error(Category::WouldBlock, kChangedWhileRead));
  }
  if (auto valid = uni::validate_utf8(bytes); !valid) {
    return std::unexpected(error(Category::InvalidData, valid.error().message));
  }
  return ExternalDocument{path, std::move(bytes)};
}

bool same_document_path(std::string_view a, std::string_view b) {
  return platform::os::paths_equal(a, b, platform::os::PathFlavor::Windows);
}

std::optional<ExternalDocument> settle_external_read(std::optional<ExternalDocument>& slot, ExternalDocument fresh) {
  if (slot && same_document_path(slot->path, fresh.path) && slot->text == fresh.text) {
    slot.reset();
    return fresh;
  }
  slot = std::move(fresh);
  return std::nullopt;
}

bool external_read_still_current(const ExternalDocument& read, std::string_view expected_path,
                                 std::string_view expected_text, uint64_t generation_at_start,
                                 uint64_t current_generation, std::optional<std::string_view> current_path,
                                 bool refused) {
  if (refused || generation_at_start != current_generation || !current_path) return false;
  return same_document_path(*current_path, read.path) && same_document_path(read.path, expected_path) &&
         read.text == expected_text;
}

}  // namespace reading_anchor
