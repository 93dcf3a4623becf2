/*
 * Replaces link and image destinations in Markdown source by splicing new text over the bytes of
 * the old. The parser reports a destination already decoded, so its raw bytes are searched for
 * after a marker in the element's span, and a candidate counts only if it parses back to the
 * reported value. Changes are gathered as edits with offsets into the body, then sorted, checked
 * for overlap and applied in one pass. Replacing one image block's source runs the same rewrite on
 * that block's text, then parses the whole result again to compare blocks. Failures come back as
 * messages, and the input is never modified.
 */
#include "nuv_document/destinations.h"

#include <algorithm>

#include "nuv_document/text_util.h"
#include "platform/markdown/markdown.h"

namespace nuv_document::destinations {

namespace md = platform::markdown;

namespace {

constexpr std::string_view kReferenceMessage = "cannot safely locate a reference link destination";
constexpr std::string_view kInlineMessage = "cannot safely locate an inline link destination";
constexpr std::string_view kLineBreakMessage = "a resource destination cannot contain a line break or NUL";
constexpr std::string_view kOverlapMessage = "overlapping link destinations cannot be safely moved";

bool is_skipped_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

std::unexpected<std::string> failure(std::string_view message) { return std::unexpected(std::string(message)); }

}  // namespace

// The parser itself undoes escapes and entities here, so raw `a&amp;b` matches parsed `a&b`. The
// angle brackets let raw text with spaces be tested too.
bool reparses_as_destination(std::string_view raw, std::string_view parsed) {
  std::string text = "[x](<";
  text.append(raw).append(">)");
  auto result = md::parse(text, md::kPlain);
  for (const md::Event& ev : result.events)
    if (ev.type == md::EventType::kStart && ev.tag == md::Tag::kLink && ev.destination == parsed) return true;
  return false;
}

// The marker must be two bytes long, as `](` and `]:` are. The returned half-open range is
// relative to the span and leaves out any angle brackets.
std::optional<std::pair<std::size_t, std::size_t>> destination_after_marker(std::string_view span,
                                                                            std::size_t marker_pos,
                                                                            std::string_view parsed) {
  std::size_t at = marker_pos + 2;
  while (at < span.size() && is_skipped_space(span[at])) ++at;
  if (at >= span.size()) {
    // With nothing but whitespace after the marker, only an empty destination can match, as an
    // empty range at the span's end.
    if (reparses_as_destination("", parsed)) return std::pair{span.size(), span.size()};
    return std::nullopt;
  }
  std::size_t start, end;
  if (span[at] == '<') {
    start = at + 1;
    // A backslash skips the byte after it, so `\>` does not close: in `](<a\>b>)` k goes 3, 4, 6,
    // 7 and the range is 3 to 7. The skip can pass the span's end, hence the `>=` test below.
    std::size_t k = start;
    while (k < span.size() && span[k] != '>') k += span[k] == '\\' ? 2 : 1;
    if (k >= span.size()) return std::nullopt;
    end = k;
  } else {
    start = at;
    std::size_t k = at;
    // Balanced parentheses belong to a bare destination: in `](a(b)c)` depth returns to 0 at byte
    // 5, and the scan stops at byte 7.
    int depth = 0;
    while (k < span.size()) {
      char c = span[k];
      if (is_skipped_space(c)) break;
      if (c == '\\') {
        k = std::min(span.size(), k + 2);
        continue;
      }
      if (c == '(') ++depth;
      if (c == ')') {
        if (depth == 0) break;
        --depth;
      }
      ++k;
    }
    end = k;
  }
  // The scan alone proves nothing, since the marker may also occur in the link's text or title;
  // the parsed value decides.
  if (!reparses_as_destination(span.substr(start, end - start), parsed)) return std::nullopt;
  return std::pair{start, end};
}

// Returns every match, not just the first. In `[![a](x)](x)` the outer link's span gives two
// ranges for `x`, and the caller refuses such ambiguity.
std::vector<std::pair<std::size_t, std::size_t>> locate_destinations(std::string_view span, std::string_view marker,
                                                                     std::string_view parsed) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t p = span.find(marker); p != std::string_view::npos; p = span.find(marker, p + 1))
    if (auto r = destination_after_marker(span, p, parsed)) out.push_back(*r);
  return out;
}

std::expected<std::string, std::string> format_destination(std::string_view span,
                                                           std::pair<std::size_t, std::size_t> range,
                                                           std::string_view destination) {
  // The explicit length is needed because the literal begins with NUL and would otherwise be read
  // as empty.
  if (destination.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos)
    return failure(kLineBreakMessage);
  std::string escaped;
  for (char c : destination) {
    if (c == '\\') escaped += "\\\\";
    else if (c == '&') escaped += "&amp;";
    else if (c == '<' || c == '>') (escaped += '\\') += c;
    else escaped += c;
  }
  // Inside existing angle brackets, spaces and parentheses can stand as they are.
  if (range.first > 0 && span[range.first - 1] == '<') return escaped;
  // An empty destination or one with whitespace needs angle brackets. The loop steps by decoded
  // character, not by byte.
  bool white = destination.empty();
  for (std::size_t i = 0; i < destination.size() && !white;) {
    auto d = detail::decode_at(destination, i);
    white = detail::is_white(d.c);
    i += d.len;
  }
  if (white) return "<" + escaped + ">";
  std::string out;
  for (char c : escaped) {
    if (c == '(' || c == ')') out += '\\';
    out += c;
  }
  return out;
}

std::expected<std::string, std::string> rewrite_link_destinations(std::string_view source,
                                                                  const DestinationMapping& mapping) {
  // The parser sees only the body, so its offsets and those of the edits are relative to it; the
  // prefix is put back untouched.
  std::string_view body = split_front_matter(source).body;
  std::string_view prefix = source.substr(0, source.size() - body.size());
  auto parsed = md::parse(body, md::kEveryExtension);
  std::vector<DestinationEdit> edits;
  auto record = [&](std::size_t base, std::string_view span, std::string_view marker, std::string_view dest,
                    std::string_view message) -> std::optional<std::string> {
    std::string answer = mapping(dest);
    // Unchanged destinations leave before the search, so one that cannot be located causes failure
    // only when it has to change.
    if (answer == dest) return std::nullopt;
    auto found = locate_destinations(span, marker, dest);
    if (found.size() != 1) return std::string(message);
    auto text = format_destination(span, found[0], answer);
    if (!text) return text.error();
    edits.push_back(DestinationEdit{base + found[0].first, base + found[0].second, std::move(*text)});
    return std::nullopt;
  };
  for (const md::ReferenceDefinition& d : parsed.definitions) {
    std::string dest(d.destination);
    if (auto err = record(d.start, body.substr(d.start, d.end - d.start), "]:", dest, kReferenceMessage))
      return std::unexpected(*err);
  }
  for (const md::Event& ev : parsed.events) {
    if (ev.type != md::EventType::kStart || (ev.tag != md::Tag::kLink && ev.tag != md::Tag::kImage)) continue;
    // Reference links take their destination from a definition, which the loop above has already
    // handled once for all its users.
    if (ev.link_type != md::LinkType::kInline) continue;
    std::string dest(ev.destination);
    if (auto err = record(ev.start, body.substr(ev.start, ev.end - ev.start), "](", dest, kInlineMessage))
      return std::unexpected(*err);
  }
  std::stable_sort(edits.begin(), edits.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  // std::unique removes only neighbouring duplicates, so it must follow the sort. Identical edits
  // then don't count as an overlap.
  edits.erase(std::unique(edits.begin(), edits.end()), edits.end());
  for (std::size_t i = 1; i < edits.size(); ++i)
    if (edits[i].start < edits[i - 1].end) return failure(kOverlapMessage);
  std::string out(prefix);
  std::size_t at = 0;
  // Offsets refer to the old body, so a replacement of another length doesn't shift later edits.
  for (const DestinationEdit& e : edits) {
    out.append(body.substr(at, e.start - at)).append(e.text);
    at = e.end;
  }
  out.append(body.substr(at));
  return out;
}

// The cast carries over the bare number, so the values of ImageLinkType must keep matching those
// of md::LinkType.
std::vector<std::pair<ImageLinkType, std::string>> image_destinations(std::string_view text) {
  std::vector<std::pair<ImageLinkType, std::string>> out;
  auto parsed = md::parse(text, md::kEveryExtension);
  for (const md::Event& ev : parsed.events)
    if (ev.type == md::EventType::kStart && ev.tag == md::Tag::kImage)
      out.emplace_back(static_cast<ImageLinkType>(ev.link_type), std::string(ev.destination));
  return out;
}

std::expected<std::string, std::string> replace_image_source(std::string_view source, std::size_t index,
                                                             std::string_view old_source,
                                                             std::string_view new_source, ParseMode mode) {
  ParsedDocument doc = parse_markdown_with_mode(source, mode);
  // The index is tested before it is used, and the old source guards against an index taken from
  // an earlier state of the text.
  if (index >= doc.blocks.size() || doc.blocks[index].block_type.kind != BlockType::Kind::Image ||
      doc.blocks[index].block_type.src() != old_source)
    return failure("The image no longer matches its source");
  const BlockSourceRange* range = nullptr;
  for (const BlockSourceRange& r : doc.block_sources)
    if (r.index == index) {
      range = &r;
      break;
    }
  if (!range) return failure("Image has no safe source range");
  std::string_view text = source.substr(range->start, range->end - range->start);
  // The block is parsed on its own and must hold exactly one inline image, so a definition shared
  // with other images is never edited.
  auto images = image_destinations(text);
  if (images.size() != 1 || images[0].first != ImageLinkType::Inline || images[0].second != old_source)
    return failure("Replace reference or compound images in Source to preserve shared links");
  auto rewritten = rewrite_link_destinations(text, [&](std::string_view d) {
    return d == old_source ? std::string(new_source) : std::string(d);
  });
  if (!rewritten) return rewritten;
  std::string out;
  out.append(source.substr(0, range->start)).append(*rewritten).append(source.substr(range->end));
  ParsedDocument check = parse_markdown_with_mode(out, mode);
  // Only this block's source may differ. Blocks are compared rather than source ranges, which move
  // when the new source has another length.
  std::vector<BlockData> expected = doc.blocks;
  expected[index].block_type.set_src(std::string(new_source));
  if (check.blocks != expected) return failure("Image replacement would change surrounding Markdown; edit in Source");
  return out;
}

}  // namespace nuv_document::destinations
