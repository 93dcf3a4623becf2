/*
 * Finds, builds and updates a contents list that stands in a Markdown document between two HTML
 * comments. Headings become an outline of titles and unique slugs, and the outline becomes nested
 * links to those slugs. The opening comment stores the chosen depth and a hash of the list, so a
 * later update can tell whether the list was changed by hand and refuse to overwrite it. Markers
 * can also be counted across an edit by looking only at the text around it.
 */
#include "nuv_document/table_of_contents.h"

#include <algorithm>
#include <unordered_set>

#include "nuv_document/text_util.h"
#include "platform/markdown/markdown.h"
#include "platform/unicode/unicode.h"

namespace nuv_document::table_of_contents {

namespace md = platform::markdown;
namespace uc = platform::unicode;

namespace {

// Only the start of the opening marker; a whole one reads `<!-- toc depth=3 hash=0123456789abcdef
// -->`.
constexpr std::string_view kOpen = "<!-- toc depth=";
constexpr std::string_view kClose = "<!-- /toc -->";

// Carriage returns are skipped, so a list whose line ends change between LF and CRLF does not
// count as edited. The result is stored in documents: a change to this calculation would make
// existing lists read as edited.
std::uint64_t body_hash(std::string_view body) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char c : body) {
    if (c == '\r') continue;
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

// Fills from the last digit, with leading zeros: 255 gives `00000000000000ff`. The hash is
// compared as text, so the width and the lower case matter.
std::string hex16(std::uint64_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = kDigits[v & 15];
  return out;
}

std::unexpected<std::string> fail(std::string_view m) { return std::unexpected(std::string(m)); }

}  // namespace

// `Hello, World!` gives `hello-world`: punctuation is dropped and each inner blank becomes a dash,
// so two blanks give two dashes. Text with nothing to keep gives `section`, so a slug is never
// empty.
std::string heading_slug(std::string_view text) {
  std::string lower = uc::to_lower(detail::trim_white(text));
  std::string out;
  for (std::size_t i = 0; i < lower.size();) {
    auto d = detail::decode_at(lower, i);
    std::string_view bytes = std::string_view(lower).substr(i, d.len);
    i += d.len;
    char32_t c = d.c;
    bool ascii_alnum = c < 0x80 && detail::is_ascii_alnum(static_cast<unsigned char>(c));
    if (ascii_alnum || (c >= 0x80 && (uc::is_alphabetic(c) || uc::is_numeric(c))) || c == '-' || c == '_' ||
        uc::is_mark(c))
      out.append(bytes);
    else if (detail::is_white(c))
      out += '-';
  }
  return out.empty() ? "section" : out;
}

std::vector<HeadingOutlineEntry> heading_outline(std::span<const BlockData> blocks) {
  std::vector<HeadingOutlineEntry> out;
  std::unordered_set<std::string> used;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    int level = blocks[i].block_type.heading_level();
    if (level == 0) continue;
    // The title keeps its blanks; the slug drops those at either end.
    std::string text = text_without_inline_html(blocks[i]);
    std::string base = heading_slug(text);
    std::string candidate = base;
    // Three headings `Intro` get `intro`, `intro-1` and `intro-2`. The check covers every slug
    // given so far, so a later heading `Intro-1` becomes `intro-1-1`.
    for (std::uint64_t k = 0; used.contains(candidate);) candidate = base + "-" + std::to_string(++k);
    used.insert(candidate);
    out.push_back(HeadingOutlineEntry{std::move(text), std::move(candidate), i, static_cast<std::uint8_t>(level)});
  }
  return out;
}

// Undoes the percent encoding of a link's anchor: `%C3%A9` becomes the two bytes of é. A percent
// sign without two hex digits after it gives nothing.
std::optional<std::string> decode_anchor(std::string_view anchor) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < anchor.size(); ++i) {
    if (anchor[i] != '%') {
      out += anchor[i];
      continue;
    }
    if (i + 2 >= anchor.size()) return std::nullopt;
    int a = hex(anchor[i + 1]), b = hex(anchor[i + 2]);
    if (a < 0 || b < 0) return std::nullopt;
    out += static_cast<char>(a * 16 + b);
    i += 2;
  }
  // The escapes can spell any bytes, so the result is checked as a whole.
  if (!uc::is_valid_utf8(out)) return std::nullopt;
  return out;
}

namespace {

// Both markers begin with this, so one search for it finds the candidates for either; the
// assertion below keeps that true if a marker changes.
constexpr std::string_view kLead = "<!-- ";
static_assert(kOpen.starts_with(kLead) && kClose.starts_with(kLead));

// The length of the marker that begins at `at` of `text`, 0 for none.
std::size_t marker_at(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  if (rest.starts_with(kOpen)) return kOpen.size();
  if (rest.starts_with(kClose)) return kClose.size();
  return 0;
}

bool holds_contents_marker(std::string_view text) {
  for (std::size_t at = text.find(kLead); at != std::string_view::npos; at = text.find(kLead, at + 1))
    if (marker_at(text, at) > 0) return true;
  return false;
}

// How far before a byte a marker that holds it can begin.
constexpr std::size_t kReach = std::max(kOpen.size(), kClose.size()) - 1;

// The markers of `text` that hold a byte of from..to, or straddle `from`
// (begin before it and end after it) when the two are the same: only the
// bytes within a marker's reach of the stretch are looked at.
std::size_t markers_reaching(std::string_view text, std::size_t from, std::size_t to) {
  // The longer marker has 15 characters, so one holding the byte at `from` begins at most 14
  // before it. For 100..100 the bytes 86 to 114 are searched.
  const std::size_t first = from > kReach ? from - kReach : 0;
  const std::string_view near = text.substr(first, std::min(text.size(), to + kReach) - first);
  std::size_t n = 0;
  for (std::size_t at = near.find(kLead); at != std::string_view::npos && first + at < to; at = near.find(kLead, at + 1))
    if (const std::size_t len = marker_at(near, at); len > 0 && first + at + len > from) ++n;
  return n;
}

}  // namespace

std::size_t count_contents_markers(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = text.find(kLead); at != std::string_view::npos; at = text.find(kLead, at + 1))
    n += marker_at(text, at) > 0;
  return n;
}

// Updates a known count without reading the whole text: markers touched in the old text are
// subtracted and those touched in the new text added. Deleting the `X` of `<!-- X/toc -->` joins a
// marker across the cut, so none goes and one comes.
std::size_t count_contents_markers_after(std::size_t count, std::string_view old, TextRange old_range,
                                         std::string_view with) {
  const std::size_t start = std::min(old_range.start, old.size());
  const std::size_t end = std::clamp(old_range.end, start, old.size());
  if (start == end && with.empty()) return count;
  // The replaced bytes with what lies within a marker's reach on either side.
  const std::size_t before = std::min(start, kReach);
  const std::size_t after = std::min(old.size() - end, kReach);
  std::string around;
  around.reserve(before + with.size() + after);
  around.append(old.substr(start - before, before)).append(with).append(old.substr(end, after));
  const std::size_t gone = markers_reaching(old, start, end);
  const std::size_t come = markers_reaching(around, before, before + with.size());
  // The subtraction is limited so that a count smaller than the markers found cannot wrap around.
  return count - std::min(count, gone) + come;
}

// Gives the region, nothing when there is none, or an error when the markers do not form exactly
// one pair with a valid opening. The loop goes from Searching through Open to Complete, and a
// marker that does not fit the state ends it.
std::expected<std::optional<ContentsRegion>, std::string> find_contents_region(std::string_view source) {
  std::string_view body = split_front_matter(source).body;
  // Most documents hold no contents list: without either marker there is
  // nothing to find, and the whole document need not be parsed for it. Both
  // markers begin alike, so one look through the text finds either.
  if (!holds_contents_marker(body)) return std::optional<ContentsRegion>();
  // The body is the end of the source, so this turns the parser's offsets into offsets of the
  // source.
  std::size_t offset = source.size() - body.size();
  auto parsed = md::parse(body, md::kPlain);
  enum { Searching, Open, Complete } state = Searching;
  ContentsRegion region;
  std::size_t body_start = 0;
  std::string stored;
  for (const md::Event& ev : parsed.events) {
    // Only markers the parser reports as HTML count; the same characters shown in a code block are
    // text.
    if (ev.type != md::EventType::kHtml) continue;
    if (!ev.text.starts_with(kOpen) && !ev.text.starts_with(kClose)) continue;
    std::size_t at = 0;
    while (at < ev.text.size()) {
      std::size_t nl = ev.text.find('\n', at);
      std::size_t next = nl == std::string_view::npos ? ev.text.size() : nl + 1;
      std::string_view raw = ev.text.substr(at, next - at);
      std::size_t line_start = offset + ev.start + at;
      at = next;
      // The line end is looked for in the source, so the line feed belongs to the region even if
      // the event's text stops before it.
      std::size_t lf = source.find('\n', line_start);
      std::size_t line_end = lf == std::string_view::npos ? source.size() : lf + 1;
      std::string_view line = detail::trim_white(raw);
      if (line == kClose) {
        if (state != Open) return fail("Unpaired contents marker; inspect it in Source");
        // Covers what lies between the two marker lines, the same stretch update_contents_region
        // hashes when it writes the list.
        std::string now = hex16(body_hash(source.substr(body_start, line_start - body_start)));
        region.edited = now != stored;
        region.end = line_end;
        state = Complete;
      } else if (line.size() >= 19 && line.starts_with(kOpen) && line.ends_with(" -->")) {
        if (state != Searching) return fail("Multiple or nested contents regions; resolve their markers in Source");
        // The test for 19 characters is the 15 of the opening and the 4 of ` -->`, so this length
        // cannot fall below zero. `<!-- toc depth=3 hash=ab -->` leaves `3 hash=ab`.
        std::string_view inner = line.substr(kOpen.size(), line.size() - kOpen.size() - 4);
        std::size_t h = inner.find(" hash=");
        if (h == std::string_view::npos) return fail("Invalid contents marker; inspect it in Source");
        std::string_view depth_text = inner.substr(0, h);
        if (depth_text.starts_with('+')) depth_text.remove_prefix(1);
        std::uint64_t depth = 0;
        bool ok = !depth_text.empty() && depth_text.size() <= 20;
        for (char c : depth_text) ok = ok && c >= '0' && c <= '9';
        if (ok) ok = detail::parse_unsigned(depth_text, depth) && depth >= 1 && depth <= 6;
        if (!ok) return fail("Invalid contents depth");
        region.start = line_start;
        region.depth = static_cast<std::uint8_t>(depth);
        body_start = line_end;
        stored = std::string(inner.substr(h + 6));
        state = Open;
      }
    }
  }
  if (state == Open) return fail("Unclosed contents region; restore its closing marker in Source");
  if (state == Complete) return std::optional<ContentsRegion>(region);
  return std::optional<ContentsRegion>();
}

// Builds the list anew and gives the whole new source together with the range replaced and the
// range that took its place. Nothing is written when the markers are broken, the list was edited
// without leave to replace it, or no heading qualifies.
std::expected<SourceEdit, std::string> update_contents_region(std::string_view source, std::uint8_t depth,
                                                              bool replace_edited, ParseMode mode) {
  if (depth < 1 || depth > 6) return fail("Choose a depth from H1 to H6");
  auto found = find_contents_region(source);
  if (!found) return std::unexpected(found.error());
  const std::optional<ContentsRegion>& region = *found;
  if (region && region->edited && !replace_edited)
    return fail("Contents were edited manually. Choose Replace edited contents to overwrite this region");
  ParsedDocument doc = parse_markdown_with_mode(source, mode);
  std::vector<BlockData> blocks = doc.blocks;
  std::vector<bool> inside(blocks.size(), false);
  if (region)
    for (const BlockSourceRange& r : doc.block_sources)
      if (r.index < blocks.size() && r.start >= region->start && r.start < region->end) {
        inside[r.index] = true;
        // Headings inside the old region go away with it. As paragraphs they use up no slug, so
        // the links match the numbering of the new document.
        blocks[r.index].block_type = BlockType::paragraph();
      }
  auto outline = heading_outline(blocks);
  // The title is left out of the list but stays in the outline: a section named like it still gets
  // the slug ending in `-1`.
  bool has_title = !doc.blocks.empty() && doc.blocks[0].block_type.kind == BlockType::Kind::Heading1;
  std::string_view le = source.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::string body;
  body.append(le).append("**Contents**").append(le).append(le);
  // Levels of the entries the current one is nested under. Levels 2, 4, 3 are indented by 0, 4 and
  // 4 spaces: a skipped level adds no extra step, and the 4 is popped before the 3 is placed.
  std::vector<std::uint8_t> stack;
  bool any = false;
  for (const HeadingOutlineEntry& e : outline) {
    if (e.level > depth || (has_title && e.block_index == 0) || inside[e.block_index]) continue;
    any = true;
    while (!stack.empty() && stack.back() >= e.level) stack.pop_back();
    body.append(4 * stack.size(), ' ').append("- [");
    std::string title;
    // Escapes keep the title's characters from being read as Markdown, and line breaks become
    // blanks so that an entry stays on one line.
    for (char c : e.title) {
      if (std::string_view("\\`*{}_[]<>!").find(c) != std::string_view::npos) (title += '\\') += c;
      else if (c == '\n' || c == '\r') title += ' ';
      else title += c;
    }
    for (char c : title) {
      // Otherwise a title holding `&lt;` would show as a less-than sign.
      if (c == '&') body += "&amp;";
      else body += c;
    }
    body.append("](#");
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Works byte by byte, so é becomes `%C3%A9`, which decode_anchor reads back.
    for (unsigned char c : e.slug) {
      if (detail::is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
        body += static_cast<char>(c);
      } else {
        body += '%';
        body += kHex[c >> 4];
        body += kHex[c & 15];
      }
    }
    body.append(")").append(le);
    stack.push_back(e.level);
  }
  if (!any) return fail("No section headings at this depth. Add headings or choose a deeper level");
  body.append(le);
  std::string text;
  // The hash is taken over the finished body with its blank lines at both ends, since
  // find_contents_region hashes those too.
  text.append(kOpen).append(std::to_string(depth)).append(" hash=").append(hex16(body_hash(body))).append(" -->");
  text.append(le).append(body).append(kClose).append(le);
  // The list replaces the old region, or else goes after the title, or else to the start of the
  // body behind any front matter.
  std::size_t p, e;
  if (region) {
    p = region->start;
    e = region->end;
  } else if (has_title) {
    const BlockSourceRange* title = nullptr;
    for (const BlockSourceRange& r : doc.block_sources)
      if (r.index == 0) {
        title = &r;
        break;
      }
    if (!title) return fail("Title has no source range");
    p = e = title->end;
  } else {
    p = e = source.size() - split_front_matter(source).body.size();
  }
  std::string before;
  if (p > 0) {
    std::string_view head = source.substr(0, p);
    std::string two = std::string(le) + std::string(le);
    // Fills up to one blank line before the list: `# T` gets two line ends and `# T` with a line
    // feed gets one. A repeated update finds the blank line and adds nothing.
    if (!head.ends_with(two)) {
      if (!head.ends_with(le)) before.append(le);
      before.append(le);
    }
  }
  std::string after;
  // Also adds a line end when the list is the last thing in the source.
  if (!source.substr(e).starts_with(le)) after = le;
  std::string inserted = before + text + after;
  SourceEdit edit;
  edit.source.append(source.substr(0, p)).append(inserted).append(source.substr(e));
  // The old range counts in the source given, the new one in the edited source; both begin at the
  // same offset.
  edit.old_range = {p, e};
  edit.new_range = {p, p + inserted.size()};
  return edit;
}

}  // namespace nuv_document::table_of_contents
