// A block's text cut into consecutive runs with one fixed set of attributes.
#include "nuv_document/lib.h"
#include "nuv_document/text_util.h"

namespace nuv_document {

namespace {

using K = InlineStyle::Kind;

// The end is exclusive, so a range whose start equals its end covers no offset. Zero-width images
// are therefore found by zero_width_image_at instead.
bool covers(const StyleRange& r, std::size_t p) { return r.range.start <= p && p < r.range.end; }

struct Attributes {
  bool bold = false, italic = false, code = false, strikethrough = false, hard_break = false;
  bool html = false;  // raw inline HTML: no run of its own
  std::optional<std::string_view> link;
  const std::string* link_title = nullptr;
  const std::string* footnote = nullptr;
  const StyleRange* image = nullptr;

  // Compares contents, not addresses: equal titles held by two different ranges still allow one
  // run, while null equals only null.
  static bool same(const std::string* a, const std::string* b) {
    return (a == nullptr) == (b == nullptr) && (a == nullptr || *a == *b);
  }
  // Decides whether a run may go on to the next character. Math is absent here because inline_runs
  // compares it separately.
  bool equivalent(const Attributes& o) const {
    return html == o.html && bold == o.bold && italic == o.italic && code == o.code && strikethrough == o.strikethrough &&
           hard_break == o.hard_break && link == o.link && same(link_title, o.link_title) &&
           same(footnote, o.footnote) && (image == nullptr) == (o.image == nullptr);
  }
};

// Flags add up over the covering ranges, but for link, footnote and image the last covering range
// in the list wins. The result points into the ranges, which must outlive it.
Attributes attributes_at(std::span<const StyleRange> ranges, std::size_t p) {
  Attributes a;
  for (const StyleRange& r : ranges) {
    if (!covers(r, p)) continue;
    switch (r.style.kind) {
      case K::Bold: a.bold = true; break;
      case K::Italic: a.italic = true; break;
      case K::Code: a.code = true; break;
      case K::Strikethrough: a.strikethrough = true; break;
      case K::HardBreak: a.hard_break = true; break;
      case K::FootnoteReference: a.footnote = &r.style.label(); break;
      case K::Link:
      case K::CommonMarkAutolink: a.link = r.style.url(); break;
      case K::RichLink:
        a.link = r.style.url();
        if (!r.style.title().empty()) a.link_title = &r.style.title();
        break;
      case K::InlineImage: a.image = &r; break;
      case K::InlineHtml: a.html = true; break;
      default: break;
    }
  }
  return a;
}

const StyleRange* math_at(std::span<const StyleRange> ranges, std::size_t p) {
  for (const StyleRange& r : ranges)
    if (r.style.kind == K::Math && covers(r, p)) return &r;
  return nullptr;
}

InlineRun image_run(const StyleRange& r) {
  InlineRun run;
  run.image = InlineRunImage{std::string(r.style.url()), r.style.title(), {}};
  return run;
}

// Using >= also takes in a range whose end lies before its start.
bool zero_width_image_at(const StyleRange& r, std::size_t p) {
  return r.style.kind == K::InlineImage && r.range.start == p && r.range.start >= r.range.end;
}

}  // namespace

std::vector<InlineRun> inline_runs(std::string_view text, std::span<const StyleRange> ranges) {
  std::vector<InlineRun> out;
  // Without ranges there is exactly one run, even for empty text.
  if (ranges.empty()) {
    out.push_back(InlineRun{std::string(text), {}, {}, {}, {}, false, false, false, false, false});
    return out;
  }
  // Empty text has no offset for the main loop to visit, so images are the only runs it can give.
  if (text.empty()) {
    for (const StyleRange& r : ranges)
      if (r.style.kind == K::InlineImage) out.push_back(image_run(r));
    return out;
  }
  std::vector<std::size_t> offsets;
  for (std::size_t p = 0; p < text.size();) {
    offsets.push_back(p);
    p += detail::decode_at(text, p).len;
  }
  std::size_t n = offsets.size();
  // The extra entry makes offsets[j] valid when a run reaches the end of the text. For a one-byte
  // letter followed by a two-byte one the list is 0, 1, 3 and n is 2.
  offsets.push_back(text.size());
  bool any_zero_width_image = false;
  for (const StyleRange& r : ranges)
    if (r.style.kind == K::InlineImage && r.range.start >= r.range.end) any_zero_width_image = true;

  std::size_t i = 0;
  while (i < n) {
    std::size_t oi = offsets[i];
    // These images come before the text that starts at the same offset. The cut further down makes
    // such an offset the start of a run, so none is passed over.
    for (const StyleRange& r : ranges)
      if (zero_width_image_at(r, oi)) out.push_back(image_run(r));
    Attributes attrs = attributes_at(ranges, oi);
    const StyleRange* math = math_at(ranges, oi);
    std::size_t j = i + 1;
    for (; j < n; ++j) {
      std::size_t oj = offsets[j];
      const StyleRange* m = math_at(ranges, oj);
      // Formulas are told apart by where they start, so two that touch become two runs even when
      // their attributes are equal.
      if (m != nullptr ? (math == nullptr || math->range.start != m->range.start) : math != nullptr) break;
      if (!attrs.equivalent(attributes_at(ranges, oj))) break;
      // A zero-width image inside a run cuts it, so that the image gets its run.
      if (any_zero_width_image) {
        bool cut = false;
        for (const StyleRange& r : ranges) cut = cut || zero_width_image_at(r, oj);
        if (cut) break;
      }
    }
    // Raw HTML gives no run, yet its characters still had to be stepped over as a stretch of their
    // own.
    if (attrs.html) {
      i = j;
      continue;
    }
    InlineRun run;
    run.text = std::string(text.substr(oi, offsets[j] - oi));
    if (attrs.link) run.link = std::string(*attrs.link);
    if (attrs.link_title) run.link_title = *attrs.link_title;
    if (attrs.footnote) run.footnote = *attrs.footnote;
    if (attrs.image) {
      const StyleRange& r = *attrs.image;
      // The range may end past the text, so the alt text is clamped to the text's size.
      std::size_t end = std::min<std::size_t>(r.range.end, text.size());
      run.image = InlineRunImage{std::string(r.style.url()), r.style.title(), end > oi ? std::string(text.substr(oi, end - oi)) : ""};
    }
    run.bold = attrs.bold;
    run.italic = attrs.italic;
    run.code = attrs.code;
    run.strikethrough = attrs.strikethrough;
    run.hard_break = attrs.hard_break;
    out.push_back(std::move(run));
    i = j;
  }
  // The loop stops before text.size(), so zero-width images standing at the very end are added
  // here.
  for (const StyleRange& r : ranges)
    if (zero_width_image_at(r, text.size())) out.push_back(image_run(r));
  return out;
}

}  // namespace nuv_document
