/*
 * Aligns rendered text with its Markdown source by walking both forward once and recording which
 * byte ranges correspond. build_segments does the matching and push joins neighbouring runs;
 * text_to_source and source_to_text each build the segments afresh and look up one offset in them.
 * Offsets are bytes, and the boundary helpers keep results from landing inside a UTF-8 character.
 */
#include "editor_app_navigation/source_offsets.h"

#include <algorithm>

namespace nuv::editor_app_navigation::source_offsets {

namespace {

// Bytes of the form 10xxxxxx continue a UTF-8 character; both ends of the string count as
// boundaries.
bool is_boundary(std::string_view s, std::size_t i) {
  return i == 0 || i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

std::size_t floor_boundary(std::string_view s, std::size_t i) {
  i = std::min(i, s.size());
  while (i > 0 && !is_boundary(s, i)) --i;
  return i;
}

std::size_t char_length(std::string_view s, std::size_t i) {
  std::size_t n = 1;
  while (i + n < s.size() && !is_boundary(s, i + n)) ++n;
  return n;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of a line break tag ("<br>", "<br/>", "<br />", any letter
// case) at i, else 0.
std::size_t break_tag_at(std::string_view s, std::size_t i) {
  for (std::string_view tag : {"<br>", "<br/>", "<br />"}) {
    if (i + tag.size() > s.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < tag.size() && same; ++k) same = lower(s[i + k]) == tag[k];
    if (same) return tag.size();
  }
  return 0;
}

void push(std::vector<OffsetSegment>& out, OffsetSegment seg) {
  // Runs join only when they touch on both sides. "**bold** tail" against "bold tail" gives source
  // 2-6 for text 0-4 and source 8-13 for text 4-9, split by the closing markers. A line break
  // keeps its own segment because its lengths differ.
  if (!out.empty() && seg.identical && out.back().identical && out.back().source_end == seg.source_start &&
      out.back().text_end == seg.text_start) {
    out.back().source_end = seg.source_end;
    out.back().text_end = seg.text_end;
    return;
  }
  out.push_back(seg);
}

}  // namespace

std::optional<std::vector<OffsetSegment>> build_segments(std::string_view source, std::string_view text) {
  if (source.size() > kMappingLimit || text.size() > kMappingLimit) return std::nullopt;
  std::vector<OffsetSegment> out;
  if (source == text) {
    if (!text.empty()) out.push_back({0, source.size(), 0, text.size(), true});
    return out;
  }
  std::size_t s = 0, t = 0;
  while (t < text.size()) {
    std::size_t n = char_length(text, t);
    std::string_view ch = text.substr(t, n);
    bool found = false;
    // The source position never moves back, so each text character takes the first match after the
    // previous one, and whatever is passed over counts as markup.
    while (s < source.size()) {
      if (source.compare(s, n, ch) == 0) {
        push(out, {s, s + n, t, t + n, true});
        s += n;
        found = true;
        break;
      }
      if (ch == "\n") {
        // Taken as a pair so that the carriage return belongs to the break; otherwise it would be
        // passed over as markup.
        if (source.compare(s, 2, "\r\n") == 0) {
          push(out, {s, s + 2, t, t + 1, false});
          s += 2;
          found = true;
          break;
        }
        if (std::size_t tag = break_tag_at(source, s)) {
          push(out, {s, s + tag, t, t + 1, false});
          s += tag;
          found = true;
          break;
        }
      }
      s += char_length(source, s);
    }
    // One unmatched character discards the whole mapping, including the runs already found.
    if (!found) return std::nullopt;
    t += n;
  }
  return out;
}

std::size_t text_to_source(std::string_view source, std::string_view text, std::size_t offset) {
  auto segments = build_segments(source, text);
  if (!segments) return 0;
  std::size_t t = floor_boundary(text, offset);
  for (const OffsetSegment& seg : *segments) {
    // An offset at the end of a run belongs to the next one: text offset 4 in the "**bold** tail"
    // example gives source 8, past the markers.
    if (seg.text_end <= t) continue;
    if (!seg.identical) return seg.source_start;
    if (t < seg.text_start) return seg.source_start;
    return floor_boundary(source, seg.source_start + (t - seg.text_start));
  }
  // At the end of the text the result stays before trailing markup: "**bold**" with text offset 4
  // gives 6.
  return segments->empty() ? 0 : segments->back().source_end;
}

std::size_t source_to_text(std::string_view source, std::string_view text, std::size_t offset) {
  auto segments = build_segments(source, text);
  if (!segments) return 0;
  std::size_t s = floor_boundary(source, offset);
  for (const OffsetSegment& seg : *segments) {
    // An offset within skipped markup moves forward to the next run, so source 7 in "**bold**
    // tail" gives text 4.
    if (seg.source_start >= s) return seg.text_start;
    if (s < seg.source_end) {
      if (!seg.identical) return seg.text_start;
      return floor_boundary(text, std::min(seg.text_start + (s - seg.source_start), text.size()));
    }
  }
  return segments->empty() ? 0 : segments->back().text_end;
}

}  // namespace nuv::editor_app_navigation::source_offsets
