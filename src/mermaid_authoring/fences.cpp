/*
 * Wraps Mermaid source in a Markdown code fence, unwraps pasted blocks, and replaces or removes
 * one Mermaid block in a document. Edits find their block by parsing the document afresh and
 * counting Mermaid blocks, then compare it with the source the caller expects, so a stale
 * selection changes nothing. Fence lines are recognised by parse_fence_opening and
 * is_closing_fence, the second relying on the marker and length found by the first. Nothing is
 * edited in place: the edits return a new document or a failure.
 */
#include "mermaid_authoring/fences.h"

#include <algorithm>

#include "nuv_document/source_edit.h"
#include "plovex_diagrams/tokens.h"

namespace mermaid_authoring {

namespace {

namespace tokens = plovex_diagrams::tokens;

// The first five are errors of normalize_pasted_mermaid and the last two of remove_mermaid_block;
// replace_mermaid_block_source reports failure as nullopt, with no reason.
constexpr std::string_view kNoMermaidText = "Clipboard has no Mermaid text.";
constexpr std::string_view kIncompleteBlock = "Paste a complete Mermaid block.";
constexpr std::string_view kNotMermaid = "Paste raw Mermaid source or one Mermaid code block.";
constexpr std::string_view kNoClosingFence = "Paste a complete Mermaid block with its closing fence.";
constexpr std::string_view kOneBlock = "Paste one Mermaid block at a time.";
constexpr std::string_view kNoSourceFence = "selected Mermaid block has no source fence";
constexpr std::string_view kSourceChanged = "selected Mermaid source has changed";

bool uses_crlf(std::string_view text) { return text.find("\r\n") != std::string_view::npos; }

// Strips every trailing CR and LF, so LF and CRLF lines look the same to the fence checks.
std::string_view without_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// A closing fence for `open`: up to three spaces, a run of at least
// open.length marker characters, then only spaces and tabs.
bool is_closing_fence(std::string_view line, const FenceOpening& open) {
  line = without_line_end(line);
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  if (i > 3 || i == line.size()) return false;
  std::size_t run = 0;
  while (i < line.size() && line[i] == open.marker) ++i, ++run;
  // A different marker leaves run at 0 and fails here too, since an opening has at least three. A
  // block opened with four backticks is therefore not closed by a line of three.
  if (run < open.length) return false;
  // Text after the run means this is not a closing fence: "```js" stays part of the body.
  for (; i < line.size(); ++i)
    if (line[i] != ' ' && line[i] != '\t') return false;
  return true;
}

std::string_view first_word(std::string_view info) {
  std::size_t i = 0;
  while (i < info.size()) {
    std::size_t next = i;
    if (tokens::is_unicode_whitespace(plovex_diagrams::next_code_point(info, next))) break;
    i = next;
  }
  return info.substr(0, i);
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// Drops a CR only when an LF follows; a lone CR is kept as content.
std::string lf_only(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

// Line-end style and one final newline don't count as a change: "A\r\n" equals "A", but "A\n\n"
// does not.
bool same_source(std::string_view current, std::string_view expected) {
  const std::string a = lf_only(current), b = lf_only(expected);
  return a == b || a == b + "\n" || b == a + "\n";
}

struct MermaidBlockRef {
  std::size_t index = 0;  // block index in the parsed document
  std::size_t start = 0;  // source range of the block
  std::size_t end = 0;
  std::string text;
};

// The ordinal is zero-based and counts Mermaid blocks only, while the returned index counts all
// blocks. With paragraph, Mermaid, heading, Mermaid, ordinal 1 gives index 3. The text is copied
// because the parse result ends with this call.
std::optional<MermaidBlockRef> find_mermaid_block(std::string_view document, std::size_t ordinal,
                                                  nuv_document::ParseMode mode) {
  const auto parsed = nuv_document::parse_markdown_with_mode(document, mode);
  std::size_t seen = 0;
  for (std::size_t i = 0; i < parsed.blocks.size() && i < parsed.block_sources.size(); ++i) {
    if (parsed.blocks[i].block_type.kind != nuv_document::BlockType::Kind::Mermaid) continue;
    if (seen++ != ordinal) continue;
    return MermaidBlockRef{i, parsed.block_sources[i].start, parsed.block_sources[i].end,
                           std::string(parsed.blocks[i].text)};
  }
  return std::nullopt;
}

}  // namespace

std::string wrap_in_mermaid_fence(std::string_view source) {
  std::size_t longest = 0, run = 0;
  for (char c : source) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  // One backtick longer than the longest run in the source, so no line inside can close the fence:
  // a source containing "```" gets a fence of four.
  const std::string fence(std::max<std::size_t>(3, longest + 1), '`');
  const std::string_view le = uses_crlf(source) ? "\r\n" : "\n";
  // The closing fence needs a line of its own, so a line end is added unless the source already
  // has one. An empty source gives one blank line between the fences.
  const std::string_view separator = !source.empty() && source.back() == '\n' ? "" : le;
  std::string out = fence + "mermaid";
  out += le;
  out += source;
  out += separator;
  out += fence;
  return out;
}

std::optional<FenceOpening> parse_fence_opening(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  // Four or more leading spaces make an indented line in Markdown, not a fence.
  if (i > 3 || i == line.size()) return std::nullopt;
  const char marker = line[i];
  if (marker != '`' && marker != '~') return std::nullopt;
  std::size_t run = 0;
  while (i < line.size() && line[i] == marker) ++i, ++run;
  if (run < 3) return std::nullopt;
  const std::string_view info = tokens::trim(line.substr(i));
  // A backtick in the info text means inline code such as "```x```", not an opening; tilde fences
  // have no such limit.
  if (marker == '`' && info.find('`') != std::string_view::npos) return std::nullopt;
  return FenceOpening{run, marker, std::string(info)};
}

// The result is a view into the clipboard text, which the caller must keep alive while using it.
// Text that doesn't start with a fence is returned as it came, untrimmed and without a check that
// it is Mermaid.
std::expected<std::string_view, std::string> normalize_pasted_mermaid(std::string_view clipboard) {
  const std::string_view trimmed = tokens::trim(clipboard);
  if (trimmed.empty()) return std::unexpected(std::string(kNoMermaidText));
  if (trimmed.size() < 3 || !(trimmed.starts_with("```") || trimmed.starts_with("~~~"))) return clipboard;
  const std::size_t lf = trimmed.find('\n');
  if (lf == std::string_view::npos) return std::unexpected(std::string(kIncompleteBlock));
  const auto open = parse_fence_opening(without_line_end(trimmed.substr(0, lf)));
  // Only the first word counts, so "mermaid title" passes. The comparison is case-sensitive here,
  // whereas replace_mermaid_block_source accepts any ASCII case.
  if (!open || first_word(open->info) != "mermaid") return std::unexpected(std::string(kNotMermaid));

  const std::string_view body = trimmed.substr(lf + 1);
  std::size_t line_start = 0;
  while (line_start < body.size()) {
    const std::size_t next_lf = body.find('\n', line_start);
    const std::size_t line_end = next_lf == std::string_view::npos ? body.size() : next_lf + 1;
    if (is_closing_fence(body.substr(line_start, line_end - line_start), *open)) {
      // The first closing fence ends the block; anything but white space after it, such as a
      // second block, refuses the whole paste.
      if (!tokens::trim(body.substr(line_end)).empty()) return std::unexpected(std::string(kOneBlock));
      // Keeps the line end before the closing fence, so the "graph TD" line in a pasted block
      // comes back with its newline.
      const std::string_view inside = body.substr(0, line_start);
      if (tokens::trim(inside).empty()) return std::unexpected(std::string(kNoMermaidText));
      return inside;
    }
    line_start = line_end;
  }
  return std::unexpected(std::string(kNoClosingFence));
}

// Swaps only the lines between the fences; the fence lines and the rest of the document are copied
// byte for byte. Returns nullopt if the block isn't found, its fences can't be read, its body
// differs from expected_source, or the new body would close the fence.
std::optional<std::string> replace_mermaid_block_source(std::string_view document, std::size_t ordinal,
                                                        std::string_view expected_source,
                                                        std::string_view new_source, nuv_document::ParseMode mode) {
  const auto block = find_mermaid_block(document, ordinal, mode);
  // Checked before slicing, because substr throws on a start beyond the text and the subtraction
  // would wrap if end came before start.
  if (!block || block->end > document.size() || block->start > block->end) return std::nullopt;
  const std::string_view range = document.substr(block->start, block->end - block->start);

  // The opening fence is the block's first line; the body runs from the line
  // after it to the first closing fence line inside the block's range.
  const std::size_t first_lf = range.find('\n');
  if (first_lf == std::string_view::npos) return std::nullopt;
  const auto open = parse_fence_opening(without_line_end(range.substr(0, first_lf)));
  if (!open || !ascii_iequals(first_word(open->info), "mermaid")) return std::nullopt;
  const std::size_t body_start = first_lf + 1;
  std::optional<std::size_t> closing_start;
  for (std::size_t line_start = body_start; line_start < range.size();) {
    const std::size_t next_lf = range.find('\n', line_start);
    const std::size_t line_end = next_lf == std::string_view::npos ? range.size() : next_lf + 1;
    if (is_closing_fence(range.substr(line_start, line_end - line_start), *open)) {
      closing_start = line_start;
      break;
    }
    line_start = line_end;
  }
  if (!closing_start) return std::nullopt;
  const std::string_view old_body = range.substr(body_start, *closing_start - body_start);
  if (!same_source(old_body, expected_source)) return std::nullopt;

  // The new body takes the line ends of the old one, whatever style new_source uses.
  const bool crlf = uses_crlf(old_body);
  std::string body;
  // Reducing to LF first keeps an existing CRLF from becoming CR CR LF. With a CRLF body, "a\r\nb"
  // ends up as "a\r\nb\r\n".
  for (char c : lf_only(new_source)) {
    if (c == '\n' && crlf) body += '\r';
    body += c;
  }
  const std::string_view le = crlf ? "\r\n" : "\n";
  // Without a final line end the closing fence would join the last line of the body. An empty body
  // stays empty, leaving the fences on adjacent lines.
  if (!body.empty() && !body.ends_with(le)) body += le;
  // A line of the new body that would close the fence would end the block
  // there and give the rest of it to the document: refused.
  for (std::size_t line_start = 0; line_start < body.size();) {
    const std::size_t next_lf = body.find('\n', line_start);
    const std::size_t line_end = next_lf == std::string::npos ? body.size() : next_lf + 1;
    if (is_closing_fence(std::string_view(body).substr(line_start, line_end - line_start), *open)) return std::nullopt;
    line_start = line_end;
  }

  std::string out;
  out.reserve(document.size() + body.size());
  // body_start and closing_start are relative to the block's range, so block->start is added to
  // turn them into document offsets.
  out.append(document.substr(0, block->start + body_start));
  out += body;
  out.append(document.substr(block->start + *closing_start));
  return out;
}

std::expected<std::string, std::string> remove_mermaid_block(std::string_view document, std::size_t ordinal,
                                                             std::string_view expected_source,
                                                             nuv_document::ParseMode mode) {
  const auto block = find_mermaid_block(document, ordinal, mode);
  if (!block) return std::unexpected(std::string(kNoSourceFence));
  const std::string expected = lf_only(expected_source);
  // The parsed block text may have one more final newline than the expected source; any other
  // difference counts as a change.
  if (block->text != expected && block->text != expected + "\n") return std::unexpected(std::string(kSourceChanged));
  // Takes the index among all blocks, not the ordinal, and the same mode as the lookup, since
  // another mode could divide the document differently.
  auto edit = nuv_document::source_document::remove_block(document, block->index, mode);
  if (!edit) return std::unexpected(edit.error().display());
  return std::move(edit->source);
}

}  // namespace mermaid_authoring
