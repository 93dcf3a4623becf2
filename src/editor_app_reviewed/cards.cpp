// The numbered cards of a two-version comparison: a header with both
// fingerprints, then one bounded preview per hunk of the line diff.
#include "editor_app_reviewed/reviewed.h"
#include "nuv_editor/line_diff.h"

namespace version_compare {

namespace dv = document_versions;

namespace {

constexpr std::string_view kTruncatedPreview = "\u2026 hunk preview truncated \u2026\n";

std::string_view kind_text(dv::DiffHunkKind kind) {
  switch (kind) {
    case dv::DiffHunkKind::Added:
      return "Added";
    case dv::DiffHunkKind::Removed:
      return "Deleted";
    case dv::DiffHunkKind::Modified:
      break;
  }
  return "Modified";
}

// The byte length of the first `chars` Unicode scalar values of `text`
// (fewer when the text is shorter); `taken` receives how many there were.
std::size_t prefix_bytes(std::string_view text, std::size_t chars, std::size_t& taken) {
  // The lead byte gives the width, so C3 A9 advances two bytes and counts as one character. A
  // stray continuation byte counts as one too, and a sequence cut off at the end is clamped to the
  // size of the text, so the result never runs past it.
  std::size_t i = 0;
  taken = 0;
  while (i < text.size() && taken < chars) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t width = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    i = std::min(text.size(), i + width);
    ++taken;
  }
  return i;
}

}  // namespace

// The budget of kPreviewCharLimit characters belongs to one call, so the removed and the added
// lines of a hunk are bounded separately. Prefixes, spaces and line ends added here are not
// counted.
void append_preview_lines(std::string& body, std::string_view prefix, const std::vector<std::string>& lines) {
  std::size_t count = 0;
  for (const std::string& line : lines) {
    // The marker is written when another line is reached with the budget already spent; past this
    // check at least one character is left for the line.
    if (count > kPreviewCharLimit - 1) {
      body += kTruncatedPreview;
      return;
    }
    std::size_t taken = 0;
    const std::string_view part(line.data(), prefix_bytes(line, kPreviewCharLimit - count, taken));
    body += prefix;
    body += ' ';
    body += part;
    // A line cut by the budget, or a last line without a line end, gets one here so that the next
    // prefix starts its own row.
    if (!part.ends_with('\n')) body += '\n';
    count += taken;
  }
}

std::vector<CompareSection> compare_sections(const dv::DocumentVersion& old_version,
                                             const dv::DocumentVersion& new_version) {
  const std::vector<dv::DiffHunk> hunks = dv::diff_texts(old_version.text, new_version.text);
  std::vector<CompareSection> sections;
  sections.push_back({"Diff: " + old_version.source.label() + " \u2192 " + new_version.source.label(),
                      old_version.fingerprint + "\n" + new_version.fingerprint, false});
  if (hunks.empty()) {
    sections.push_back({"No changes", "Both snapshots contain the same text.", false});
    return sections;
  }
  for (std::size_t i = 0; i < hunks.size() && i < kSectionHunkLimit; ++i) {
    const dv::DiffHunk& hunk = hunks[i];
    std::string body;
    append_preview_lines(body, "\u2212", hunk.removed);
    append_preview_lines(body, "+", hunk.added);
    // The start is zero-based and the end exclusive, so 4 to 7 reads "5–7". A pure insertion at 4
    // to 4 has no old lines; the maximum makes it "5–5" instead of the reversed "5–4".
    const std::size_t first = hunk.old_start + 1;
    const std::size_t last = std::max(hunk.old_end, first);
    sections.push_back({"Change " + std::to_string(i + 1) + " \u00b7 " + std::string(kind_text(hunk.kind)) +
                            " \u00b7 original lines " + std::to_string(first) + "\u2013" + std::to_string(last),
                        std::move(body), false});
  }
  if (hunks.size() > kSectionHunkLimit)
    sections.push_back({"Additional changes",
                        std::to_string(hunks.size() - kSectionHunkLimit) +
                            " more hunks; full source snapshots follow below.",
                        false});
  return sections;
}

}  // namespace version_compare
