// Writing a document's front matter: the managed key lines are written from
// the record, every other line and the whole body keep their bytes.
#include <charconv>
#include <cmath>

#include "nuv_document/source_document.h"
#include "nuv_document/source_edit.h"
#include "nuv_document/text_util.h"

namespace nuv_document::source_document {

namespace {

constexpr std::string_view kManagedKeys[] = {"comment",        "revision",     "revision_v2",   "font_family",
                                             "base_font_size", "style_preset", "style_snapshot"};

bool is_managed_key(std::string_view key) {
  for (std::string_view k : kManagedKeys)
    if (k == key) return true;
  return false;
}

// Shortest decimal form that reads back to the same value, no exponent.
std::string format_size(float v) {
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  std::string s(buf, p);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

// A managed line that the reader took into the record; lines it could not
// read (a comment without author, a revision of an unknown kind) stay as
// they are rather than being lost.
bool is_read_managed_line(std::string_view line) {
  std::string alone = "---\n";
  alone.append(line).append("\n---\n");
  auto fm = split_front_matter(alone).front_matter;
  if (!fm) return false;
  if (!fm->comments.empty() || !fm->revisions.empty() || fm->font_family || fm->base_font_size) return true;
  for (const FrontMatterField& f : fm->fields)
    if (f.key == "style_preset" || f.key == "style_snapshot") return true;
  return false;
}

}  // namespace

std::string write_front_matter_fields(const FrontMatter& fm, std::string_view le) {
  std::string out;
  for (const FrontMatterField& f : fm.fields) {
    if (f.key != "style_preset" && f.key != "style_snapshot") continue;
    out.append(f.key).append(": ").append(f.value).append(le);
  }
  for (const FrontMatterComment& c : fm.comments) {
    out.append("comment: ").append(std::to_string(c.block)).append("|").append(escape_field(c.author));
    out.append("|").append(escape_field(c.text)).append(le);
  }
  for (const FrontMatterRevision& r : fm.revisions) out.append(format_revision_entry(r)).append(le);
  if (fm.font_family) {
    out += "font_family: \"";
    for (char c : *fm.font_family) {
      // The reader turns backslash-quote and backslash-backslash back.
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out.append("\"").append(le);
  }
  if (fm.base_font_size && std::isfinite(*fm.base_font_size))
    out.append("base_font_size: ").append(format_size(*fm.base_font_size)).append(le);
  return out;
}

std::string replace_front_matter(std::string_view source, const FrontMatter& fm) {
  std::string_view le = document_line_ending(source);
  auto range = front_matter_range(source);
  std::string out;
  if (range) {
    std::string_view content = source.substr(range->content_start, range->content_end - range->content_start);
    std::string copied;
    std::size_t at = 0;
    while (at < content.size()) {
      std::size_t nl = content.find('\n', at);
      std::size_t next = nl == std::string_view::npos ? content.size() : nl + 1;
      std::string_view line = content.substr(at, next - at);
      std::string_view bare = line;
      while (!bare.empty() && (bare.back() == '\r' || bare.back() == '\n')) bare.remove_suffix(1);
      std::size_t colon = bare.find(':');
      bool managed = colon != std::string_view::npos && is_managed_key(detail::trim_white(bare.substr(0, colon))) &&
                     is_read_managed_line(bare);
      if (!managed) copied.append(line);
      at = next;
    }
    // A byte-order mark in front of the block stays where it was.
    std::size_t open = range->content_start >= 5 && source.substr(range->content_start - 5, 5) == "---\r\n" ? 5 : 4;
    out.append(source.substr(0, range->content_start - open));
    out.append("---").append(le).append(copied);
    if (!copied.empty() && !std::string_view(copied).ends_with(le)) out.append(le);
    out.append(write_front_matter_fields(fm, le));
    out.append("---");
    out.append(source.substr(range->content_end + 3));
    return out;
  }
  if (fm.empty()) return std::string(source);
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (source.starts_with(kBom)) {
    out.append(kBom);
    source.remove_prefix(kBom.size());
  }
  out.append("---").append(le);
  for (const FrontMatterField& f : fm.fields)
    if (!is_managed_key(f.key)) out.append(f.key).append(": ").append(f.value).append(le);
  out.append(write_front_matter_fields(fm, le));
  out.append("---").append(le).append(le);
  out.append(source);
  return out;
}

}  // namespace nuv_document::source_document
