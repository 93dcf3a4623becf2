// Remarks over a document's blocks: making one from a selection, finding its
// passage again, and the texts the panel and the report show.
#include <algorithm>

#include "local_review/local_review.h"
#include "nuv_document/table_of_contents.h"
#include "nuv_editor/reading_anchor.h"
#include "platform/crypto/crypto.h"
#include "platform/unicode/unicode.h"

namespace local_review {

namespace nd = nuv_document;
namespace pu = platform::unicode;

namespace {

// Empty text counts as blank. An invalid UTF-8 sequence counts as content, so text holding one is
// not blank.
bool blank(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    pu::CodePoint cp = pu::decode(text, at);
    if (!cp.valid || !pu::is_white_space(cp.value)) return false;
    at += cp.length;
  }
  return true;
}

// UTF-8 continuation bytes have the top bits 10, so an offset pointing at one lies inside a
// character. In "Grüße" the ü takes bytes 2 and 3: offset 2 is a boundary, offset 3 is not.
// Offsets at or past the end pass, so the caller checks the range itself.
bool is_char_boundary(std::string_view text, std::size_t offset) {
  return offset == 0 || offset >= text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

std::string text_digest(std::string_view text) {
  return platform::crypto::to_hex(platform::crypto::sha256(text));
}

std::vector<AnchorHeading> anchor_headings(const reading_anchor::SectionContext& context) {
  std::vector<AnchorHeading> out;
  out.reserve(context.size());
  for (const reading_anchor::SectionHeading& heading : context) out.push_back({heading.level, heading.text});
  return out;
}

// Level, text and order must all agree. A block whose heading keeps its words but changes its
// level no longer matches.
bool same_headings(const reading_anchor::SectionContext& context, std::span<const AnchorHeading> headings) {
  if (context.size() != headings.size()) return false;
  for (std::size_t i = 0; i < headings.size(); ++i)
    if (context[i].level != headings[i].level || context[i].text != headings[i].text) return false;
  return true;
}

}  // namespace

// Offsets in a passage are bytes into the block's text. The first passage that fails ends the call
// with its error, so no partly built remark comes back. Anchors keep the order of the passages.
// resolve_remark expects anchor k in the k-th block after the first, so a remark over several
// blocks can be found again only if its passages name consecutive blocks in ascending order.
std::expected<Remark, std::string> new_remark(std::span<const nd::BlockData> blocks,
                                              std::span<const PassageRange> passages, std::string_view author,
                                              std::string_view body) {
  if (passages.empty() || passages.size() > kMaxAnchors || blank(author) || blank(body) ||
      body.size() > kMaxBodyBytes || author.size() > kMaxAuthorBytes)
    return std::unexpected(std::string(kSelectPassage));

  const std::vector<reading_anchor::SectionContext> contexts = reading_anchor::block_contexts(blocks);
  const std::vector<nd::HeadingOutlineEntry> outline = nd::table_of_contents::heading_outline(blocks);

  Remark remark;
  remark.author = std::string(author);
  remark.body = std::string(body);
  for (const PassageRange& passage : passages) {
    if (passage.block >= blocks.size()) return std::unexpected(std::string(kPassageUnavailable));
    const std::string_view text = blocks[passage.block].text;
    // The range test comes first because is_char_boundary accepts offsets past the end. With start
    // < end <= size, both offsets are known to lie within the text.
    if (passage.end <= passage.start || passage.end > text.size() || !is_char_boundary(text, passage.start) ||
        !is_char_boundary(text, passage.end))
      return std::unexpected(std::string(kSelectNonEmptyText));
    if (passage.end - passage.start > kMaxQuoteBytes) return std::unexpected(std::string(kSelectSmallerPassage));

    RemarkAnchor anchor;
    anchor.headings = anchor_headings(contexts[passage.block]);
    anchor.heading_label = "Document";
    // No break here: the last entry at or before the passage's block wins, and a heading block
    // counts as its own section. With headings at blocks 1 and 3, block 4 gets the title of block
    // 3, and block 0 keeps "Document".
    for (const nd::HeadingOutlineEntry& entry : outline)
      if (entry.block_index <= passage.block) anchor.heading_label = entry.title;
    // The digest covers the whole block, not just the quote, so an edit anywhere in the block
    // makes this anchor stop matching.
    anchor.context_id = text_digest(text);
    anchor.quote = text.substr(passage.start, passage.end - passage.start);
    remark.anchors.push_back(std::move(anchor));
  }
  remark.id = platform::crypto::random_hex(16);
  return remark;
}

// Returns the index of the first block of the one run where anchor k matches block s + k for every
// k. No run and more than one run both give nullopt.
std::optional<std::size_t> resolve_remark(const Remark& remark, std::span<const nd::BlockData> blocks) {
  const std::size_t count = remark.anchors.size();
  // Without the zero test, a remark with no anchors would qualify at every start, since there
  // would be nothing to fail.
  if (count == 0 || count > blocks.size()) return std::nullopt;
  const std::vector<reading_anchor::SectionContext> contexts = reading_anchor::block_contexts(blocks);

  // candidate[k][s]: block s meets anchor k's three tests. Digests only for
  // blocks that pass the cheaper heading and quote tests, each once.
  std::vector<std::optional<std::string>> digests(blocks.size());
  // The digest is kept per block, not per anchor, so several anchors tested against one block
  // share a single hash.
  auto candidate = [&](const RemarkAnchor& anchor, std::size_t block) {
    if (!same_headings(contexts[block], anchor.headings)) return false;
    if (blocks[block].text.find(anchor.quote) == std::string::npos) return false;
    if (!digests[block]) digests[block] = text_digest(blocks[block].text);
    return *digests[block] == anchor.context_id;
  };
  std::vector<std::vector<bool>> candidates(count, std::vector<bool>(blocks.size(), false));
  for (std::size_t k = 0; k < count; ++k)
    for (std::size_t s = 0; s < blocks.size(); ++s) candidates[k][s] = candidate(remark.anchors[k], s);

  std::optional<std::size_t> found;
  // The bound keeps s + k inside the blocks: with 7 blocks and 3 anchors, s runs from 0 to 4.
  for (std::size_t s = 0; s + count <= blocks.size(); ++s) {
    bool qualifies = true;
    for (std::size_t k = 0; k < count && qualifies; ++k) qualifies = candidates[k][s + k];
    if (!qualifies) continue;
    if (found) return std::nullopt;  // ambiguous
    found = s;
  }
  return found;
}

// Uses the first anchor only. The stored label comes first, then the heading texts joined by " /
// ", then "Document".
std::string remark_label(const Remark& remark) {
  if (remark.anchors.empty()) return "Document";
  const RemarkAnchor& first = remark.anchors.front();
  if (!first.heading_label.empty()) return first.heading_label;
  std::string joined;
  for (const AnchorHeading& heading : first.headings) {
    if (!joined.empty()) joined += " / ";
    joined += heading.text;
  }
  return joined.empty() ? "Document" : joined;
}

std::string remark_quote(const Remark& remark) {
  std::string out;
  for (std::size_t i = 0; i < remark.anchors.size(); ++i) {
    if (i > 0) out += "\n\n";
    out += remark.anchors[i].quote;
  }
  return out;
}

std::string feedback_markdown(std::string_view document_path, std::span<const Remark> remarks,
                              std::span<const nd::BlockData> blocks) {
  std::string out = "# Feedback\n\nDocument: ";
  out += document_path;
  out += "\n";
  for (std::size_t i = 0; i < remarks.size(); ++i) {
    const Remark& remark = remarks[i];
    out += "\n## " + std::to_string(i + 1) + ". " + remark_label(remark) + "\n";
    out += "\nReviewer: " + remark.author + "\n\n";
    // A remark that no longer resolves is still reported with its stored quote; the note is added
    // before it.
    if (!resolve_remark(remark, blocks)) out += std::string(kUnresolvedNote) + "\n\n";
    std::string quote = remark_quote(remark);
    std::string_view rest = quote;
    // Each line of the quote gets its own "> " prefix, including the empty line between two
    // passages. A final newline adds no extra quoted line, because the rest is then empty and the
    // loop ends.
    while (!rest.empty()) {
      std::size_t nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      // A carriage return is dropped only when a newline follows it, so "First\r\nline" gives ">
      // First" and "> line".
      if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
      out += "> ";
      out += line;
      out += "\n";
      if (nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
    }
    out += "\nRequested correction:\n\n" + remark.body + "\n";
  }
  return out;
}

}  // namespace local_review
