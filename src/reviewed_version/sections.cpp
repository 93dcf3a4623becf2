// Cutting a text into sections at its headings, and comparing the sections
// of the reviewed text with those of the current one.
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "nuv_document/lib.h"
#include "nuv_document/table_of_contents.h"
#include "reviewed_version/reviewed_version.h"

namespace reviewed_version {

namespace nd = nuv_document;

// Builds the list of cut points first and the views second, so that each section ends exactly
// where the next one starts and no byte is lost or repeated. The preamble is pushed
// unconditionally at 0, even when its text is empty, and later code relies on the list having that
// first entry.
std::vector<DocumentSection> document_sections(std::string_view text, bool rich) {
  const nd::ParsedDocument parsed = nd::parse_markdown(text, rich);
  const std::vector<nd::HeadingOutlineEntry> outline = nd::table_of_contents::heading_outline(parsed.blocks);
  std::unordered_map<std::size_t, std::size_t> block_start;
  block_start.reserve(parsed.block_sources.size());
  for (const nd::BlockSourceRange& range : parsed.block_sources) block_start.emplace(range.index, range.start);

  struct Start {
    std::string key, label;
    std::size_t at = 0;
  };
  std::vector<Start> starts;
  starts.reserve(outline.size() + 1);
  starts.push_back({std::string(kPreambleKey), std::string(kPreambleLabel), 0});
  for (const nd::HeadingOutlineEntry& entry : outline) {
    auto found = block_start.find(entry.block_index);
    if (found == block_start.end()) continue;  // its text stays in the section before
    std::size_t at = std::min(found->second, text.size());
    // Moves the cut back to the start of the heading's line. If a range starts at 5 and the last
    // line feed before it is at 2, the cut is 3. Offset 0 is handled apart because `at - 1` would
    // wrap around.
    const std::size_t line_feed = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
    at = line_feed == std::string_view::npos ? 0 : line_feed + 1;
    // Starts never go back: a heading inside the line of the previous one
    // stays with it.
    at = std::max(at, starts.back().at);
    starts.push_back({std::string(kHeadingKeyPrefix) + entry.slug, entry.title + " \u00b7 #" + entry.slug, at});
  }

  std::vector<DocumentSection> sections;
  sections.reserve(starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    // Starts 0, 12 and 40 in a text of 100 bytes give the ranges 0-12, 12-40 and 40-100. Two equal
    // starts leave the earlier section empty, as with the preamble when a heading opens the text.
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1].at : text.size();
    sections.push_back(
        {std::move(starts[i].key), std::move(starts[i].label), text.substr(starts[i].at, end - starts[i].at)});
  }
  return sections;
}

// Sections are matched by key alone, so a heading whose slug changed shows up as one Deleted and
// one Added entry, not as Edited. The preamble exists on both sides and can therefore only be
// Edited.
SectionComparison compare_sections(std::string_view reviewed_text, std::string_view current_text, bool rich) {
  const std::vector<DocumentSection> reviewed = document_sections(reviewed_text, rich);
  const std::vector<DocumentSection> current = document_sections(current_text, rich);
  // Keys are views into the strings of `reviewed` and `current`, so both vectors must stay
  // unchanged while the lookups are in use.
  std::map<std::string_view, const DocumentSection*> current_by_key;
  for (const DocumentSection& s : current) current_by_key.emplace(s.key, &s);
  std::set<std::string_view> reviewed_keys;
  for (const DocumentSection& s : reviewed) reviewed_keys.insert(s.key);

  SectionComparison result;
  // Texts are copied only for the entries that are kept.
  auto record = [&](SectionChangeKind kind, const std::string& label, std::string_view old_text,
                    std::string_view new_text) {
    if (result.changes.size() >= kMaxSectionChanges) {
      ++result.omitted;
      return;
    }
    result.changes.push_back({label, std::string(old_text), std::string(new_text), kind});
  };

  for (const DocumentSection& old_section : reviewed) {
    auto found = current_by_key.find(old_section.key);
    if (found == current_by_key.end())
      record(SectionChangeKind::Deleted, old_section.label, old_section.text, {});
    else if (found->second->text != old_section.text)
      record(SectionChangeKind::Edited, found->second->label, old_section.text, found->second->text);
  }
  for (const DocumentSection& new_section : current)
    if (!reviewed_keys.contains(new_section.key))
      record(SectionChangeKind::Added, new_section.label, {}, new_section.text);

  // The order of the sections both versions have.
  std::vector<std::string_view> old_order, new_order;
  for (const DocumentSection& s : reviewed)
    if (current_by_key.contains(s.key)) old_order.push_back(s.key);
  for (const DocumentSection& s : current)
    if (reviewed_keys.contains(s.key)) new_order.push_back(s.key);
  // Only shared keys are compared: A, B against A, C, B is no reordering, but A, B against B, A
  // is, even if no section's own text changed.
  if (old_order != new_order) {
    // Checked before the two whole texts are joined, which would be wasted on a full list. With
    // 130 earlier changes and a reordering, 128 are kept and `omitted` ends at 3.
    if (result.changes.size() >= kMaxSectionChanges) {
      ++result.omitted;
    } else {
      std::string old_all, new_all;
      old_all.reserve(reviewed_text.size());
      new_all.reserve(current_text.size());
      for (const DocumentSection& s : reviewed) old_all += s.text;
      for (const DocumentSection& s : current) new_all += s.text;
      result.changes.push_back(
          {std::string(kSectionOrderLabel), std::move(old_all), std::move(new_all), SectionChangeKind::Edited});
    }
  }
  return result;
}

}  // namespace reviewed_version
