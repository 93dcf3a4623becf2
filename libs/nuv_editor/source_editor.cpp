#include "nuv_editor/source_editor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "nuv_editor/text_offsets.h"
#include "platform/base/common_bytes.h"
#include "platform/base/side_by_side.h"
#include "platform/base/vector_gap.h"
#include "platform/base/vector_room.h"
#include "platform/os/memory.h"
#include "platform/unicode/unicode.h"

namespace source_editor {

namespace text = platform::text;
namespace uni = platform::unicode;
using ui::Context;

namespace {

constexpr float kGutter = 56;
constexpr float kMinFontSize = 10, kMaxFontSize = 24;
// Up to this many lines touched by one edit get their prose colouring at once.
constexpr size_t kProseScanLines = 64;
// Up to this many lines are shaped by one layout; more wait until drawn.
constexpr size_t kEagerShapeLines = 4096;
// A text this long is coloured whole only after typing pauses for so long:
// colouring it takes longer than the time between two keystrokes, and the
// lines an edit touches are coloured at once meanwhile.
constexpr size_t kColourAfterPauseBytes = 1 << 20;

// Replaces `n` bytes of `text` at `a` by `with`. A text that outgrows its
// room is moved into room for a sixty-fourth more (at least 4 KB) rather
// than the twice its size a string grows to: the editor of a 10 MB document
// would otherwise hold 10 MB it never uses from its first keystroke on.
size_t room_for(size_t size) { return size + std::max<size_t>(size / 64, 4096); }

void replace_in_text(std::string& text, size_t a, size_t n, std::string_view with) {
  const size_t size = text.size() - n + with.size();
  if (size <= text.capacity()) {
    text.replace(a, n, with);
    return;
  }
  std::string grown;
  grown.reserve(room_for(size));
  grown.append(text, 0, a).append(with).append(text, a + n);
  text = std::move(grown);
}

// A copy of `whole` with that room to grow already: the first keystroke in
// a text taken from its owner does not move the whole text again.
std::string copy_with_room(std::string_view whole) {
  std::string text;
  text.reserve(room_for(whole.size()));
  text.append(whole);
  return text;
}
constexpr auto kColouringPause = std::chrono::milliseconds(300);
// A text this long is coloured a stretch of lines at a time, as they are
// laid out; the colouring of its whole text finds only its code blocks.
constexpr size_t kColourOnDemandBytes = 1 << 20;
// Once this many lines were coloured on demand, the lists of the lines far
// from those being drawn are let go (they are coloured again when drawn),
// so that scrolling through a long text does not keep a list for every line.
constexpr size_t kMostColouredLines = 1 << 16;
constexpr size_t kKeptAboutDrawn = 1 << 13;
// How many times in a row code blocks whose highlights did not come are
// asked for again.
constexpr size_t kHighlightRetries = 8;
// The colouring is mended about an edit when the stretch read again is no
// longer than this; otherwise the whole text is coloured on a background task.
constexpr size_t kMendColouringBytes = 64 << 10;

// The place among the sorted `regions` of the one spanning exactly `r`.
std::optional<size_t> region_at(const std::vector<source_syntax::CodeRegion>& regions, source_syntax::TextRange r) {
  auto it = std::partition_point(regions.begin(), regions.end(),
                                 [&r](const source_syntax::CodeRegion& c) { return c.range.start < r.start; });
  if (it == regions.end() || it->range != r) return std::nullopt;
  return static_cast<size_t>(it - regions.begin());
}

// Where `was` and `now` differ: bytes [start, was_end) of `was` became bytes
// [start, now_end) of `now`.
struct Stretch {
  size_t start, was_end, now_end;
};
Stretch differing_stretch(std::string_view was, std::string_view now) {
  const size_t head = platform::base::common_head(was, now);
  // The common tail never reaches into the common head.
  const size_t tail = platform::base::common_tail(was, now, std::min(was.size(), now.size()) - head);
  return {head, was.size() - tail, now.size() - tail};
}

// Edits made one after the other (each in the text the ones before it left)
// as the stretches of the text after them that they changed, apart and in
// order: bytes [start, end) of it took the place of `old_len` bytes.
struct Changed {
  uint64_t start, end, old_len;
};
std::optional<std::vector<Changed>> changed_stretches(std::span<const source_syntax::TextEdit> edits) {
  std::vector<Changed> out;
  for (const source_syntax::TextEdit& e : edits) {
    if (e.start > e.old_end || e.start > e.new_end) return std::nullopt;
    // The stretches the edit touches become one with it.
    auto first = std::find_if(out.begin(), out.end(), [&](const Changed& c) { return c.end >= e.start; });
    auto last = std::find_if(first, out.end(), [&](const Changed& c) { return c.start > e.old_end; });
    Changed merged{e.start, e.old_end, 0};
    uint64_t covered = 0, old_inside = 0;
    for (auto it = first; it != last; ++it) {
      merged.start = std::min(merged.start, it->start);
      merged.end = std::max(merged.end, it->end);
      covered += it->end - it->start;
      old_inside += it->old_len;
    }
    merged.old_len = merged.end - merged.start - covered + old_inside;
    merged.end = merged.end - e.old_end + e.new_end;
    for (auto it = last; it != out.end(); ++it) {
      it->start = it->start - e.old_end + e.new_end;
      it->end = it->end - e.old_end + e.new_end;
    }
    out.insert(out.erase(first, last), merged);
  }
  return out;
}

size_t snap_back(std::string_view s, size_t offset) {
  offset = std::min(offset, s.size());
  while (offset > 0 && offset < s.size() && (static_cast<unsigned char>(s[offset]) & 0xC0) == 0x80) --offset;
  return offset;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool is_space_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

text::Hsla rgb_to_hsla(uint32_t rgb, float alpha = 1) {
  float r = static_cast<float>((rgb >> 16) & 0xFF) / 255.f, g = static_cast<float>((rgb >> 8) & 0xFF) / 255.f,
        b = static_cast<float>(rgb & 0xFF) / 255.f;
  float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  float l = (mx + mn) / 2, h = 0, s = 0;
  float d = mx - mn;
  if (d > 0) {
    s = l > 0.5f ? d / (2 - mx - mn) : d / (mx + mn);
    if (mx == r) h = (g - b) / d + (g < b ? 6.f : 0.f);
    else if (mx == g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h /= 6;
  }
  return text::Hsla{h, s, l, alpha};
}

struct Palette {
  text::Hsla line_numbers, selection, cursor, error_text, error_background;
};

Palette palette(bool dark) {
  if (dark)
    return {rgb_to_hsla(0xA1A1AA), rgb_to_hsla(0x6366F1, 0x4D / 255.f), rgb_to_hsla(0x818CF8),
            rgb_to_hsla(0xFCA5A5), rgb_to_hsla(0xEF4444, 0x22 / 255.f)};
  return {rgb_to_hsla(0x64748B), rgb_to_hsla(0x4F46E5, 0x33 / 255.f), rgb_to_hsla(0x4F46E5),
          rgb_to_hsla(0xB91C1C), rgb_to_hsla(0xEF4444, 0x22 / 255.f)};
}

bool is_word_char(char32_t c) { return uni::is_alphabetic(c) || uni::is_numeric(c); }

bool same_runs(const std::shared_ptr<const source_syntax::RunList>& a,
               const std::shared_ptr<const source_syntax::RunList>& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

}  // namespace

// ---- Free functions ----

std::string resolve_font_family(std::string_view name) {
  size_t b = 0, e = name.size();
  while (b < e && is_space_byte(name[b])) ++b;
  while (e > b && is_space_byte(name[e - 1])) --e;
  std::string_view n = name.substr(b, e - b);
  if (equal_ignoring_ascii_case(n, "serif")) return "Times New Roman";
  if (n.empty() || equal_ignoring_ascii_case(n, "system")) return ".SystemUIFont";
  if (equal_ignoring_ascii_case(n, "monospace")) return "Menlo";
  return std::string(n);
}

std::optional<ErrorMarker> error_line_of_message(std::string_view message) {
  static constexpr std::string_view kNeedle = "line ";
  if (message.size() < kNeedle.size()) return std::nullopt;
  for (size_t i = 0; i + kNeedle.size() <= message.size(); ++i) {
    if (!equal_ignoring_ascii_case(message.substr(i, kNeedle.size()), kNeedle)) continue;
    size_t p = i + kNeedle.size();
    uint64_t n = 0;
    size_t digits = 0;
    while (p < message.size() && message[p] >= '0' && message[p] <= '9') {
      uint64_t d = static_cast<uint64_t>(message[p] - '0');
      if (n > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
      n = n * 10 + d;
      ++p, ++digits;
    }
    if (digits == 0 || n == 0) return std::nullopt;
    return ErrorMarker{std::string(message), n};
  }
  return std::nullopt;
}

size_t previous_word_start(std::string_view s, size_t offset) {
  size_t p = snap_back(s, offset);
  while (p > 0) {
    auto cp = uni::decode_before(s, p);
    if (is_word_char(cp.value)) break;
    p -= std::max<size_t>(cp.length, 1);
  }
  while (p > 0) {
    auto cp = uni::decode_before(s, p);
    if (!is_word_char(cp.value)) break;
    p -= std::max<size_t>(cp.length, 1);
  }
  return p;
}

size_t next_word_end(std::string_view s, size_t offset) {
  size_t p = snap_back(s, offset);
  while (p < s.size()) {
    auto cp = uni::decode(s, p);
    if (is_word_char(cp.value)) break;
    p += std::max<size_t>(cp.length, 1);
  }
  while (p < s.size()) {
    auto cp = uni::decode(s, p);
    if (!is_word_char(cp.value)) break;
    p += std::max<size_t>(cp.length, 1);
  }
  return p;
}

ui::ByteRange utf16_range_to_bytes(std::string_view s, ui::U16Range range) {
  size_t a = snap_back(s, ui::utf16_to_byte(s, range.start));
  size_t b = snap_back(s, ui::utf16_to_byte(s, range.end));
  if (a > b) std::swap(a, b);
  return {a, b};
}

std::vector<ui::KeyBinding> default_key_bindings() {
  using namespace markup_editor;
  const char* ctx = "MarkupEditor";
  return {
      {"backspace", Backspace{}, ctx},
      {"delete", Delete{}, ctx},
      {"left", Left{}, ctx},
      {"right", Right{}, ctx},
      {"up", Up{}, ctx},
      {"down", Down{}, ctx},
      {"alt-left", WordLeft{}, ctx},
      {"alt-right", WordRight{}, ctx},
      {"ctrl-left", WordLeft{}, ctx},
      {"ctrl-right", WordRight{}, ctx},
      {"cmd-up", DocumentStart{}, ctx},
      {"cmd-down", DocumentEnd{}, ctx},
      {"cmd-left", Home{}, ctx},
      {"cmd-right", End{}, ctx},
      {"ctrl-home", DocumentStart{}, ctx},
      {"ctrl-end", DocumentEnd{}, ctx},
      {"pageup", PageUp{}, ctx},
      {"pagedown", PageDown{}, ctx},
      {"shift-left", SelectLeft{}, ctx},
      {"shift-right", SelectRight{}, ctx},
      {"shift-up", SelectUp{}, ctx},
      {"shift-down", SelectDown{}, ctx},
      {"shift-home", SelectHome{}, ctx},
      {"shift-end", SelectEnd{}, ctx},
      {"cmd-shift-left", SelectHome{}, ctx},
      {"cmd-shift-right", SelectEnd{}, ctx},
      {"alt-shift-left", SelectWordLeft{}, ctx},
      {"alt-shift-right", SelectWordRight{}, ctx},
      {"ctrl-shift-left", SelectWordLeft{}, ctx},
      {"ctrl-shift-right", SelectWordRight{}, ctx},
      {"cmd-shift-up", SelectDocumentStart{}, ctx},
      {"cmd-shift-down", SelectDocumentEnd{}, ctx},
      {"ctrl-shift-home", SelectDocumentStart{}, ctx},
      {"ctrl-shift-end", SelectDocumentEnd{}, ctx},
      {"shift-pageup", SelectPageUp{}, ctx},
      {"shift-pagedown", SelectPageDown{}, ctx},
      {"cmd-a", SelectAll{}, ctx},
      {"cmd-v", Paste{}, ctx},
      {"cmd-c", Copy{}, ctx},
      {"cmd-x", Cut{}, ctx},
      {"ctrl-a", SelectAll{}, ctx},
      {"ctrl-v", Paste{}, ctx},
      {"ctrl-c", Copy{}, ctx},
      {"ctrl-x", Cut{}, ctx},
      {"home", Home{}, ctx},
      {"end", End{}, ctx},
  };
}

void register_actions(ui::App& app) {
  using namespace markup_editor;
  app.register_action<Backspace>();
  app.register_action<Delete>();
  app.register_action<Left>();
  app.register_action<Right>();
  app.register_action<Up>();
  app.register_action<Down>();
  app.register_action<WordLeft>();
  app.register_action<WordRight>();
  app.register_action<DocumentStart>();
  app.register_action<DocumentEnd>();
  app.register_action<PageUp>();
  app.register_action<PageDown>();
  app.register_action<SelectLeft>();
  app.register_action<SelectRight>();
  app.register_action<SelectUp>();
  app.register_action<SelectDown>();
  app.register_action<SelectWordLeft>();
  app.register_action<SelectWordRight>();
  app.register_action<SelectDocumentStart>();
  app.register_action<SelectDocumentEnd>();
  app.register_action<SelectPageUp>();
  app.register_action<SelectPageDown>();
  app.register_action<SelectHome>();
  app.register_action<SelectEnd>();
  app.register_action<SelectAll>();
  app.register_action<Home>();
  app.register_action<End>();
  app.register_action<Paste>();
  app.register_action<Cut>();
  app.register_action<Copy>();
}

// ---- Construction and owner operations ----

MarkupEditor::MarkupEditor(Context<MarkupEditor>& cx, bool dark_flag, std::string family)
    : colouring(source_syntax::SourceColouring::build("", 0, 0, nullptr)),
      highlight_service(highlight::shared_service()),
      highlight_cancel(std::make_shared<std::atomic<bool>>(false)),
      font_family(std::move(family)),
      dark(dark_flag),
      focus(cx.focus_handle()) {}

float MarkupEditor::line_height() const { return std::max(1.5f * font_size, 16.f); }

size_t MarkupEditor::clamp_offset(size_t offset) const { return snap_back(text(), offset); }

bool MarkupEditor::replace_here(size_t a, size_t b, std::string_view with) {
  if (host_) return host_->replace(a, b, with);
  replace_in_text(own_text_, a, b - a, with);
  return true;
}

void MarkupEditor::set_text(std::string new_text, Context<MarkupEditor>& cx) {
  // A hosted editor given its host's text keeps showing it; any other text
  // becomes its own.
  if (!host_ || new_text != text()) {
    host_.reset();
    own_text_ = std::move(new_text);
  }
  size_t c = clamp_offset(selected.end);
  selected = {c, c};
  selection_reversed = false;
  marked_range.reset();
  rebuild_line_index(cx);
  cx.notify();
}

void MarkupEditor::update_text(std::string new_text, Context<MarkupEditor>& cx) {
  if (host_ && new_text == text()) {
    // The host's text changed before this: what changed is not known here,
    // so the selection stays where it was (on a character boundary).
    selected = {clamp_offset(selected.start), clamp_offset(selected.end)};
    marked_range.reset();
    rebuild_line_index(cx);
    cx.notify();
    return;
  }
  if (new_text == text()) return;
  auto [a, b] = text_offsets::map_offset_across_edit(text(), new_text, selected.start, selected.end);
  selected = {a, b};
  marked_range.reset();
  host_.reset();
  own_text_ = std::move(new_text);
  rebuild_line_index(cx);
  cx.notify();
}

void MarkupEditor::after_edit(Context<MarkupEditor>& cx) {
  // The change event carries the stretch that changed (every edit names
  // it), not the whole text.
  const Splice splice = pending_splice_.value_or(Splice{0, 0, 0});
  MarkupEditorEvent::Changed changed{splice.start, splice.old_end - splice.start,
                                     text().substr(splice.start, splice.new_len)};
  rebuild_line_index(cx);
  typed_since_colouring_ = true;
  scroll_to_cursor = true;
  if (suggestion_keys) suggestions_visible = true;
  cx.emit(MarkupEditorEvent{std::move(changed)});
  cx.notify();
}

void MarkupEditor::replace_text_and_move_to_end(std::string new_text, Context<MarkupEditor>& cx) {
  if (text_elsewhere_) return;
  const size_t old_size = text().size();
  if (host_) {
    if (!host_->replace(0, old_size, new_text)) return cx.emit(MarkupEditorEvent{MarkupEditorEvent::EditRefused{}});
  } else {
    own_text_ = std::move(new_text);
  }
  pending_splice_ = Splice{0, old_size, text().size()};
  selected = {text().size(), text().size()};
  selection_reversed = false;
  marked_range.reset();
  after_edit(cx);
}

void MarkupEditor::replace_byte_range(size_t a, size_t b, std::string_view with, Context<MarkupEditor>& cx) {
  if (read_only || text_elsewhere_) return;
  a = clamp_offset(a), b = clamp_offset(b);
  if (a > b) std::swap(a, b);
  if (!replace_here(a, b, with)) return cx.emit(MarkupEditorEvent{MarkupEditorEvent::EditRefused{}});
  pending_splice_ = Splice{a, b, with.size()};
  selected = {a + with.size(), a + with.size()};
  selection_reversed = false;
  marked_range.reset();
  after_edit(cx);
}

void MarkupEditor::follow_splice_in_step(size_t a, size_t b, size_t new_len) {
  // The selection moves with the text after the stretch; an end inside it
  // goes to the stretch's end.
  auto moved = [&](size_t offset) { return offset >= b ? offset - (b - a) + new_len : std::min(offset, a + new_len); };
  if (selected.start > a || selected.end > a) selected = {moved(selected.start), moved(selected.end)};
  marked_range.reset();
  pending_splice_ = Splice{a, b, new_len};
}

void MarkupEditor::replace_in_step(size_t a, size_t b, std::string_view with, Context<MarkupEditor>& cx) {
  if (text_elsewhere_) return;  // the owner's text: replace_in_step_elsewhere
  if (a > b) std::swap(a, b);
  if (host_) {
    // The host's text holds the change already: the index and the
    // selection follow it.
    follow_splice_in_step(a, b, with.size());
  } else {
    a = clamp_offset(a), b = clamp_offset(b);
    follow_splice_in_step(a, b, with.size());
    replace_in_text(own_text_, a, b - a, with);
  }
  selected = {clamp_offset(selected.start), clamp_offset(selected.end)};
  rebuild_line_index(cx);
  cx.notify();
}

void MarkupEditor::replace_in_step_elsewhere(size_t a, size_t b, std::string_view with, std::string_view whole,
                                             Context<MarkupEditor>& cx) {
  replace_in_step_elsewhere(a, b, with, whole, 0, cx);
}

void MarkupEditor::replace_in_step_elsewhere(size_t a, size_t b, std::string_view with, std::string_view whole,
                                             size_t in_place, Context<MarkupEditor>& cx) {
  if (!text_elsewhere_) {
    std::string().swap(own_text_);
    host_.reset();
    text_elsewhere_ = true;
  }
  if (a > b) std::swap(a, b);
  follow_splice_in_step(a, b, with.size());
  if (in_place <= std::min(b - a, with.size())) pending_splice_->in_place = in_place;
  selected = {snap_back(whole, selected.start), snap_back(whole, selected.end)};
  mend_index(whole, cx);
  cx.notify();
}

void MarkupEditor::replace_in_step_elsewhere(std::span<const source_syntax::TextEdit> edits, std::string_view whole,
                                             Context<MarkupEditor>& cx) {
  if (!text_elsewhere_) {
    std::string().swap(own_text_);
    host_.reset();
    text_elsewhere_ = true;
  }
  for (const source_syntax::TextEdit& e : edits) follow_splice_in_step(e.start, e.old_end, e.new_end - e.start);
  selected = {snap_back(whole, selected.start), snap_back(whole, selected.end)};
  std::optional<std::vector<Changed>> stretches = changed_stretches(edits);
  // What the changes add to the text's length, and how long the text the
  // index describes was before them.
  int64_t grown = 0;
  if (stretches)
    for (const Changed& c : *stretches) grown += static_cast<int64_t>(c.end - c.start) - static_cast<int64_t>(c.old_len);
  if (!stretches || stretches->empty() || stretches->back().end > whole.size() || line_ranges.empty() ||
      line_utf16_starts.size() != line_ranges.size() ||
      static_cast<int64_t>(line_ranges.back().end) + grown != static_cast<int64_t>(whole.size())) {
    // An index of another text is read again whole.
    pending_splice_.reset();
    mend_index(whole, cx);
    cx.notify();
    return;
  }
  // The stretches are mended in order, each in the text as the ones before
  // it have left it: the same as `whole` up to the next stretch, when a line
  // break stands between them (else the two are mended as one), and shorter
  // or longer by what the later ones change.
  std::vector<Changed>& in_order = *stretches;
  for (size_t k = 0; k + 1 < in_order.size();) {
    const size_t line_end = whole.find('\n', in_order[k].end);
    if (line_end < in_order[k + 1].start) {
      ++k;
      continue;
    }
    in_order[k].old_len += in_order[k + 1].start - in_order[k].end + in_order[k + 1].old_len;
    in_order[k].end = in_order[k + 1].end;
    in_order.erase(in_order.begin() + static_cast<std::ptrdiff_t>(k + 1));
  }
  for (const Changed& c : in_order) {
    grown -= static_cast<int64_t>(c.end - c.start) - static_cast<int64_t>(c.old_len);
    pending_splice_ = Splice{c.start, c.start + c.old_len, c.end - c.start};
    mend_index(whole, cx, nullptr, static_cast<size_t>(static_cast<int64_t>(whole.size()) - grown));
  }
  cx.notify();
}

void MarkupEditor::follow_text_elsewhere(std::string_view whole, Context<MarkupEditor>& cx) {
  follow_elsewhere(whole, nullptr, cx);
}

void MarkupEditor::follow_text_elsewhere(std::string_view whole, TextIndex index, Context<MarkupEditor>& cx) {
  follow_elsewhere(whole, &index, cx);
}

void MarkupEditor::follow_elsewhere(std::string_view whole, TextIndex* index, Context<MarkupEditor>& cx) {
  // A text of its own that the index describes is compared with the
  // owner's: when they differ in at most half of the new text, the index
  // is mended about that stretch instead of being read again whole (an
  // editor that held little or none of the text, or showed its host's,
  // which the owner may have changed since, reads it whole). An index of
  // the new text read already is taken as it is.
  pending_splice_.reset();
  if (!index && !text_elsewhere_ && !host_ && !line_ranges.empty() && line_ranges.back().end == own_text_.size()) {
    const Stretch d = differing_stretch(own_text_, whole);
    if (d.now_end - d.start <= whole.size() / 2 && d.was_end - d.start <= own_text_.size() / 2)
      pending_splice_ = Splice{d.start, d.was_end, d.now_end - d.start};
  }
  std::string().swap(own_text_);
  host_.reset();
  text_elsewhere_ = true;
  const size_t c = snap_back(whole, selected.end);
  selected = {c, c};
  selection_reversed = false;
  marked_range.reset();
  mend_index(whole, cx, index);
  cx.notify();
}

void MarkupEditor::take_text(std::string_view whole, Context<MarkupEditor>& cx) {
  if (!text_elsewhere_) return set_text(copy_with_room(whole), cx);
  const bool described = line_ranges.back().end == whole.size();
  own_text_ = copy_with_room(whole);
  text_elsewhere_ = false;
  if (!described) rebuild_line_index(cx);
  selected = {clamp_offset(selected.start), clamp_offset(selected.end)};
  cx.notify();
}

void MarkupEditor::show_hosted_text(std::shared_ptr<TextHost> host, bool in_step, Context<MarkupEditor>& cx) {
  const bool described = in_step && (text_elsewhere_ || host_) && !line_ranges.empty() &&
                         line_ranges.back().end == host->text().size();
  std::string().swap(own_text_);
  host_ = std::move(host);
  text_elsewhere_ = false;
  if (!described) {
    pending_splice_.reset();
    rebuild_line_index(cx);
  }
  selected = {clamp_offset(selected.start), clamp_offset(selected.end)};
  marked_range.reset();
  cx.notify();
}

void MarkupEditor::hide_text_elsewhere(std::string_view whole, Context<MarkupEditor>& cx) {
  if (text_elsewhere_) return;
  replace_in_step_elsewhere(0, 0, {}, whole, cx);
  // Nothing is drawn until shown again: the shaped lines and their tops go
  // (laid out again, the lines drawn only, when next drawn). The colour
  // lists stay, kept in step, so that showing the text again colours it
  // without reading the whole of it.
  layout = LayoutCache{};
}

void MarkupEditor::insert_text(std::string_view with, Context<MarkupEditor>& cx) {
  replace_text_in_range(std::nullopt, with, cx);
}

void MarkupEditor::select_range(size_t a, size_t b, Context<MarkupEditor>& cx) {
  a = clamp_offset(a), b = clamp_offset(b);
  selected = {std::min(a, b), std::max(a, b)};
  selection_reversed = false;
  marked_range.reset();
  scroll_to_cursor = true;
  cx.notify();
}

void MarkupEditor::select_all_and_scroll(Context<MarkupEditor>& cx) {
  move_to(0, cx);
  select_to(text().size(), cx);
}

void MarkupEditor::request_scroll_to_offset(size_t offset) { scroll_request = std::min(offset, text().size()); }

void MarkupEditor::set_error_marker(std::optional<ErrorMarker> marker, Context<MarkupEditor>& cx) {
  if (marker == error_marker) return;
  error_marker = std::move(marker);
  if (layout.key) layout.key->colour_revision = std::numeric_limits<uint64_t>::max();
  cx.notify();
}

void MarkupEditor::set_font_size(float size) { font_size = std::clamp(size, kMinFontSize, kMaxFontSize); }

void MarkupEditor::set_read_only(bool flag, Context<MarkupEditor>& cx) {
  if (flag == read_only) return;
  read_only = flag;
  marked_range.reset();
  cx.notify();
}

void MarkupEditor::set_suggestion_keys(bool flag) {
  suggestion_keys = flag;
  if (!flag) suggestions_visible = false;
}

void MarkupEditor::set_suggestions_visible(bool flag, Context<MarkupEditor>& cx) {
  if (flag == suggestions_visible) return;
  suggestions_visible = flag;
  cx.notify();
}

// ---- Clipboard ----

void MarkupEditor::copy(Context<MarkupEditor>& cx) {
  if (selected.start == selected.end || text_elsewhere_) return;
  cx.app().clipboard().write(ui::ClipboardItem::text(text().substr(selected.start, selected.end - selected.start)));
}

void MarkupEditor::cut(Context<MarkupEditor>& cx) {
  if (selected.start == selected.end) return;
  copy(cx);
  if (!read_only) replace_text_in_range(std::nullopt, "", cx);
}

void MarkupEditor::paste(Context<MarkupEditor>& cx) {
  if (read_only) return;
  auto item = cx.app().clipboard().read();
  if (!item) return;
  auto joined = item->text();
  if (!joined) return;
  replace_text_in_range(std::nullopt, *joined, cx);
}

void MarkupEditor::copy_via_entity(const ui::Entity<MarkupEditor>& e, ui::App& app) {
  e.update(app, [](MarkupEditor& ed, Context<MarkupEditor>& cx) { ed.copy(cx); });
}
void MarkupEditor::cut_via_entity(const ui::Entity<MarkupEditor>& e, ui::App& app) {
  e.update(app, [](MarkupEditor& ed, Context<MarkupEditor>& cx) { ed.cut(cx); });
}
void MarkupEditor::paste_via_entity(const ui::Entity<MarkupEditor>& e, ui::App& app) {
  e.update(app, [](MarkupEditor& ed, Context<MarkupEditor>& cx) { ed.paste(cx); });
}

// ---- Movement ----

void MarkupEditor::move_to(size_t offset, Context<MarkupEditor>& cx) {
  scroll_to_cursor = true;
  offset = clamp_offset(offset);
  selected = {offset, offset};
  selection_reversed = false;
  cursor_affinity = text::Affinity::Downstream;
  cx.notify();
}

void MarkupEditor::select_to(size_t offset, Context<MarkupEditor>& cx) {
  scroll_to_cursor = true;
  offset = clamp_offset(offset);
  cursor_affinity = text::Affinity::Downstream;
  if (selection_reversed) selected.start = offset;
  else selected.end = offset;
  if (selected.end < selected.start) {
    std::swap(selected.start, selected.end);
    selection_reversed = !selection_reversed;
  }
  cx.notify();
}

bool MarkupEditor::move_visually(int direction, Context<MarkupEditor>& cx) {
  if (selected.start != selected.end) return false;
  const size_t cursor = cursor_offset();
  const size_t l = line_of_offset(cursor);
  if (l >= layout.lines.size() || l >= line_ranges.size() || !layout.shaped_line(l)) return false;
  const auto& wl = *layout.shaped_line(l);
  const size_t start = line_ranges[l].start;
  if (wl.len != line_ranges[l].end - start) return false;  // shaped from other text
  text::LineGeometry g(wl, line_height());
  if (!g.has_right_to_left()) return false;
  if (auto next = g.move_visually({cursor - start, cursor_affinity}, direction)) {
    move_to(start + next->index, cx);
    cursor_affinity = next->affinity;
    return true;
  }
  // At the row's edge: on along the text in the paragraph's direction.
  const bool forward = (direction > 0) != wl.rtl;
  move_to(forward ? uni::next_grapheme_boundary(text(), cursor) : uni::previous_grapheme_boundary(text(), cursor), cx);
  return true;
}

void MarkupEditor::move_left(Context<MarkupEditor>& cx) {
  if (move_visually(-1, cx)) return;
  if (selected.start != selected.end) return move_to(selected.start, cx);
  move_to(uni::previous_grapheme_boundary(text(), cursor_offset()), cx);
}

void MarkupEditor::move_right(Context<MarkupEditor>& cx) {
  if (move_visually(1, cx)) return;
  if (selected.start != selected.end) return move_to(selected.end, cx);
  move_to(uni::next_grapheme_boundary(text(), cursor_offset()), cx);
}

void MarkupEditor::select_left(Context<MarkupEditor>& cx) {
  select_to(uni::previous_grapheme_boundary(text(), cursor_offset()), cx);
}

void MarkupEditor::select_right(Context<MarkupEditor>& cx) {
  select_to(uni::next_grapheme_boundary(text(), cursor_offset()), cx);
}

size_t MarkupEditor::line_of_offset(size_t offset) const { return line_ranges.line_of(offset); }

void MarkupEditor::move_vertically(int lines, bool extend, Context<MarkupEditor>& cx) {
  size_t cursor = cursor_offset();
  size_t l = line_of_offset(cursor);
  size_t column = cursor - line_ranges[l].start;
  long target = static_cast<long>(l) + lines;
  size_t offset;
  if (target < 0) offset = 0;
  else if (static_cast<size_t>(target) >= line_ranges.size()) offset = text().size();
  else {
    const auto& t = line_ranges[static_cast<size_t>(target)];
    offset = clamp_offset(std::min<size_t>(t.end, t.start + column));
  }
  if (extend) select_to(offset, cx);
  else move_to(offset, cx);
}

namespace {
size_t line_start_before(std::string_view s, size_t cursor) {
  size_t p = s.rfind('\n', cursor == 0 ? 0 : cursor - 1);
  if (cursor == 0 || p == std::string_view::npos) return 0;
  return p + 1;
}
size_t line_end_after(std::string_view s, size_t cursor) {
  size_t p = s.find('\n', cursor);
  return p == std::string_view::npos ? s.size() : p;
}
}  // namespace

void MarkupEditor::move_to_line_start(Context<MarkupEditor>& cx) { move_to(line_start_before(text(), cursor_offset()), cx); }
void MarkupEditor::select_to_line_start(Context<MarkupEditor>& cx) {
  select_to(line_start_before(text(), cursor_offset()), cx);
}
void MarkupEditor::move_to_line_end(Context<MarkupEditor>& cx) { move_to(line_end_after(text(), cursor_offset()), cx); }
void MarkupEditor::select_to_line_end(Context<MarkupEditor>& cx) { select_to(line_end_after(text(), cursor_offset()), cx); }

void MarkupEditor::backspace(Context<MarkupEditor>& cx) {
  if (read_only) return;
  if (selected.start == selected.end) {
    size_t cursor = cursor_offset();
    size_t prev = uni::previous_grapheme_boundary(text(), cursor);
    if (prev == cursor) return;
    select_to(prev, cx);
  }
  replace_text_in_range(std::nullopt, "", cx);
}

void MarkupEditor::delete_forward(Context<MarkupEditor>& cx) {
  if (read_only) return;
  if (selected.start == selected.end) {
    size_t cursor = cursor_offset();
    size_t next = uni::next_grapheme_boundary(text(), cursor);
    if (next == cursor) return;
    select_to(next, cx);
  }
  replace_text_in_range(std::nullopt, "", cx);
}

// ---- Edit primitives ----

namespace {

// The first byte of s[from, until) that is not ASCII (`until` when none is),
// read eight bytes at a time.
size_t next_non_ascii(std::string_view s, size_t from, size_t until) {
  until = std::min(until, s.size());
  size_t i = from;
  for (; i + 8 <= until; i += 8) {
    uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ULL) break;
  }
  while (i < until && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

// The bytes of line k of `whole` beyond its UTF-16 units (its line break is
// one of each), for the UTF-16 line starts. An ASCII line is as many units
// as bytes: the next byte that is not ASCII lies past it (looked for once
// for the lines of a stretch asked in ascending order, a line and 64 KB
// ahead at most); only the other lines are counted.
auto utf16_extra(const LineIndex& lines, std::string_view whole) {
  return [&lines, whole, from = std::optional<size_t>(), high = size_t{0}](size_t k) mutable {
    constexpr size_t kAhead = 64 << 10;
    const LineRange r = lines[k];
    if (!from || r.start < *from || high < r.start) {
      from = r.start;
      high = next_non_ascii(whole, r.start, std::max<size_t>(r.end, r.start + kAhead));
    }
    if (high >= r.end) return int64_t{0};
    const std::string_view line = whole.substr(r.start, r.end - r.start);
    return static_cast<int64_t>(line.size()) - static_cast<int64_t>(ui::byte_to_utf16(line, line.size()));
  };
}

}  // namespace

bool MarkupEditor::utf16_index_in_step() const {
  return !line_ranges.empty() && line_utf16_starts.size() == line_ranges.size() && line_ranges.back().end == text().size();
}

size_t MarkupEditor::utf16_offset(size_t byte_offset) const {
  byte_offset = clamp_offset(byte_offset);
  if (!utf16_index_in_step()) return ui::byte_to_utf16(text(), byte_offset);
  // From the start of the offset's line, not of the text.
  const size_t l = line_of_offset(byte_offset);
  const LineRange r = line_ranges[l];
  const std::string_view line = std::string_view(text()).substr(r.start, r.end - r.start);
  return static_cast<size_t>(line_utf16_starts.start(l, line_ranges)) +
         ui::byte_to_utf16(line, std::min<size_t>(byte_offset - r.start, line.size()));
}

size_t MarkupEditor::byte_offset_of_utf16(size_t unit) const {
  if (!utf16_index_in_step()) return clamp_offset(ui::utf16_to_byte(text(), unit));
  const size_t l = line_utf16_starts.line_at_unit(unit, line_ranges);
  const LineRange r = line_ranges[l];
  const std::string_view line = std::string_view(text()).substr(r.start, r.end - r.start);
  return clamp_offset(r.start + ui::utf16_to_byte(line, unit - static_cast<size_t>(line_utf16_starts.start(l, line_ranges))));
}


std::optional<size_t> MarkupEditor::replace_for_input_method(std::optional<ui::U16Range> range, std::string_view with,
                                                             Context<MarkupEditor>& cx) {
  if (text_elsewhere_) return std::nullopt;  // not shown: nothing to edit here
  if (read_only) {
    marked_range.reset();
    cx.emit(MarkupEditorEvent{MarkupEditorEvent::EditRefused{}});
    return std::nullopt;
  }
  ui::ByteRange target = range ? ui::ByteRange{byte_offset_of_utf16(range->start), byte_offset_of_utf16(range->end)}
                               : marked_range.value_or(selected);
  size_t a = clamp_offset(target.start), b = clamp_offset(target.end);
  if (a > b) std::swap(a, b);
  if (!replace_here(a, b, with)) {
    marked_range.reset();
    cx.emit(MarkupEditorEvent{MarkupEditorEvent::EditRefused{}});
    return std::nullopt;
  }
  pending_splice_ = Splice{a, b, with.size()};
  return a;
}

void MarkupEditor::replace_text_in_range(std::optional<ui::U16Range> range, std::string_view with,
                                         Context<MarkupEditor>& cx) {
  auto start = replace_for_input_method(range, with, cx);
  if (!start) return;
  const size_t a = *start;
  selected = {a + with.size(), a + with.size()};
  selection_reversed = false;
  marked_range.reset();
  after_edit(cx);
}

void MarkupEditor::replace_and_mark_text_in_range(std::optional<ui::U16Range> range, std::string_view with,
                                                  std::optional<ui::U16Range> selected_in_new,
                                                  Context<MarkupEditor>& cx) {
  auto start = replace_for_input_method(range, with, cx);
  if (!start) return;
  const size_t a = *start;
  if (with.empty()) marked_range.reset();
  else marked_range = ui::ByteRange{a, a + with.size()};
  if (selected_in_new) {
    ui::ByteRange rel = source_editor::utf16_range_to_bytes(with, *selected_in_new);
    size_t s = clamp_offset(a + rel.start), e = clamp_offset(a + rel.end);
    selected = {std::min(s, e), std::max(s, e)};
  } else {
    selected = {a + with.size(), a + with.size()};
  }
  selection_reversed = false;
  after_edit(cx);
}

// ---- Keys ----

void MarkupEditor::on_key_down(const ui::KeyDownEvent& event, ui::Window&, Context<MarkupEditor>& cx) {
  const auto& k = event.keystroke;
  const auto& m = k.modifiers;
  if (suggestion_keys) {
    std::optional<SuggestionKey> key;
    if ((k.key == "space" || k.key == "enter") && (m.control || m.platform)) {
      key = k.key == "space" ? SuggestionKey::Request : SuggestionKey::Done;
    } else if (suggestions_visible) {
      if (k.key == "up" && m.shift) key = SuggestionKey::Previous;
      else if (k.key == "tab") key = m.shift ? SuggestionKey::Previous : SuggestionKey::Accept;
      else if (k.key == "down") key = SuggestionKey::Next;
      else if (k.key == "escape") key = SuggestionKey::Dismiss;
    }
    if (key) {
      cx.emit(MarkupEditorEvent{MarkupEditorEvent::SuggestionKey{*key}});
      cx.stop_propagation();
      return;
    }
  }
  if (!m.control && !m.platform && !m.alt && !read_only && (k.key == "tab" || k.key == "enter")) {
    replace_text_in_range(std::nullopt, k.key == "tab" ? "    " : "\n", cx);
    cx.stop_propagation();
  }
}

// ---- Colouring ----

void MarkupEditor::rebuild_line_index(Context<MarkupEditor>& cx) {
  // A text set or edited here is the editor's own.
  text_elsewhere_ = false;
  mend_index(text(), cx);
}

MarkupEditor::TextIndex MarkupEditor::index_text(std::string_view whole) {
  TextIndex index;
  index.lines.assign(whole);
  index.utf16.assign(index.lines.size(), utf16_extra(index.lines, whole));
  return index;
}

void MarkupEditor::mend_index(std::string_view whole, Context<MarkupEditor>& cx, TextIndex* index,
                              std::optional<size_t> length) {
  const size_t described = length.value_or(whole.size());
  error_marker.reset();
  ++revision;
  colouring_in_step_ = false;
  // The colour runs of the lines before and after the edit stay; the lines
  // it touched get the prose colouring of their own text until the
  // background job brings the colouring of the whole text.
  auto splice = std::exchange(pending_splice_, std::nullopt);
  auto& runs = colouring.lines;
  size_t fresh_first = 0, fresh_last = 0;  // [first, last) of the new lines
  size_t old_after = 0;
  // (A splice the index does not describe the text before of, one made to a
  // text it did not follow, leaves it to be read again whole.)
  if (splice && !line_ranges.empty() && splice->start <= splice->old_end && splice->old_end <= line_ranges.back().end &&
      line_ranges.back().end - (splice->old_end - splice->start) + splice->new_len == described) {
    // Only the lines the edit touched are read again; the lines after it
    // move by the change in length.
    fresh_first = line_ranges.line_of(splice->start);
    // Lines the splice wrote over in place keep their entries, which move
    // as the lines after the splice do: the index is read again up to them.
    const size_t old_last = line_ranges.line_of(splice->old_end - splice->in_place);
    const size_t in_place_last = splice->in_place > 0 ? line_ranges.line_of(splice->old_end) : old_last;
    old_after = old_last + 1;
    const size_t old_lines = line_ranges.size();
    const auto delta = static_cast<std::ptrdiff_t>(splice->new_len) -
                       static_cast<std::ptrdiff_t>(splice->old_end - splice->start);
    const bool utf16_kept = line_utf16_starts.size() == old_lines;
    const source_syntax::TextEdit edit{splice->start, splice->old_end, splice->start + splice->new_len};
    uncoloured_edit_ = uncoloured_edit_ ? uncoloured_edit_->then(edit) : edit;
    const size_t begin = line_ranges[fresh_first].start;
    const size_t end = static_cast<size_t>(static_cast<std::ptrdiff_t>(line_ranges[old_last].end) + delta);
    // The touched lines are replaced where they stand, then the lines after them move.
    const size_t touched = line_ranges.replace_lines(fresh_first, old_after, whole, begin, end, described);
    // (The lines written in place are new to the colours and the layout.)
    fresh_last = fresh_first + touched + (in_place_last - old_last);
    layout.kept_head = std::min(layout.kept_head, fresh_first);
    layout.kept_tail = std::min(layout.kept_tail, line_ranges.size() - std::min(fresh_last, line_ranges.size()));
    // The UTF-16 starts change as the lines do: the touched lines are
    // counted again, the lines after them move by the change in units.
    if (utf16_kept)
      line_utf16_starts.replace_lines(fresh_first, old_after, touched, line_ranges.size(), utf16_extra(line_ranges, whole));
    else
      line_utf16_starts.assign(line_ranges.size(), utf16_extra(line_ranges, whole));
    old_after = in_place_last + 1;
    if (runs.size() != old_lines) {
      colour_whole_ = true;
      runs.clear();
      layout.runs_kept = false;
      fresh_first = 0, fresh_last = line_ranges.size(), old_after = 0;
    }
  } else {
    colour_whole_ = true;
    TextIndex read = index ? std::move(*index) : index_text(whole);
    line_ranges = std::move(read.lines);
    line_utf16_starts = std::move(read.utf16);
    layout.kept_head = layout.kept_tail = 0;
    layout.since_whole_text = false;
    layout.runs_kept = false;
    runs.clear();
    fresh_last = line_ranges.size();
  }
  bool scan = fresh_last - fresh_first <= kProseScanLines;
  // No line of a long text has a list yet, and none would get one now: an
  // editor not drawn since it took the whole text (one kept in step while
  // hidden) keeps no empty list a line; it is coloured whole when drawn.
  const bool no_lists = runs.empty() && !scan && !layout.since_whole_text;
  std::vector<std::shared_ptr<const source_syntax::RunList>> fresh;
  if (no_lists) fresh_first = fresh_last = 0;
  fresh.reserve(fresh_last - fresh_first);
  for (size_t i = fresh_first; i < fresh_last; ++i) {
    if (!scan) {
      fresh.push_back(nullptr);
      continue;
    }
    auto list = std::make_shared<source_syntax::RunList>();
    const auto& r = line_ranges[i];
    markup_syntax::markup_runs(whole.substr(r.start, r.end - r.start), *list);
    fresh.push_back(std::move(list));
  }
  size_t keep_after = std::min(old_after, runs.size());
  const size_t fresh_at = std::min(fresh_first, runs.size());
  runs.replace(fresh_at, std::max(keep_after, fresh_at), std::move(fresh));
  if (!no_lists) runs.resize(line_ranges.size());
  if (runs.size() != line_ranges.size()) colour_whole_ = true;
  colouring.revision = revision;
  // The colouring of the whole text is made when the editor is next drawn:
  // a hidden editor kept in step with a document is not coloured on every
  // change.
  colouring_due_ = true;
  cx.notify();
}

void MarkupEditor::recolour(Context<MarkupEditor>& cx) {
  if (highlight_cancel) highlight_cancel->store(true);
  highlight_task.reset();
  highlight_cancel = std::make_shared<std::atomic<bool>>(false);
  if (!colour_whole_ && colouring.colouring_key == colouring_key && mend_colouring(cx)) {
    colouring_in_step_ = true;
    return;
  }
  ++colour_revision;
  // The job needs only the highlights to carry over from the current state.
  auto previous = std::make_shared<source_syntax::SourceColouring>();
  previous->highlights = colouring.highlights;
  previous->colouring_key = colouring.colouring_key;
  auto service = highlight_service;
  auto cancel = highlight_cancel;
  uint64_t rev = revision, key = colouring_key;
  // Only typing pauses first: a text just taken or set is coloured at once.
  const bool after_pause = text().size() >= kColourAfterPauseBytes && std::exchange(typed_since_colouring_, false);
  const bool on_demand = text().size() >= kColourOnDemandBytes;
  highlight_task = cx.spawn([previous, service, cancel, rev, key, after_pause, on_demand](
                                ui::WeakEntity<MarkupEditor> self, ui::AsyncApp acx) -> ui::Task<void> {
    // The next edit cancels this job: the text is copied only once typing
    // has paused.
    if (after_pause) co_await acx.timer(kColouringPause);
    if (cancel->load()) co_return;
    std::shared_ptr<const std::string> snapshot;
    self.update(acx, [&](MarkupEditor& e, Context<MarkupEditor>&) {
      // A host hands out its text as it stands, without a copy here.
      if (e.revision == rev) snapshot = e.host_ ? e.host_->snapshot() : std::make_shared<const std::string>(e.text());
    });
    if (!snapshot) co_return;
    auto job = acx.background().spawn([previous, snapshot = std::move(snapshot), service, cancel, rev, key,
                                       on_demand]() mutable {
      std::optional<source_syntax::SourceColouring> out;
      if (cancel->load()) return out;
      auto built = on_demand ? source_syntax::SourceColouring::scan(*snapshot, rev, key, previous.get())
                             : source_syntax::SourceColouring::build(std::move(snapshot), rev, key, previous.get());
      snapshot.reset();
      // Scanning a long text for its code blocks reads the whole of it as
      // Markdown: the room that reading took goes back to the system rather
      // than staying resident beside the text.
      if (on_demand) platform::os::give_back_free_memory();
      if (cancel->load()) return out;
      // Code blocks coloured on demand are highlighted once they are drawn.
      if (!on_demand && built.needs_highlighting())
        built = source_syntax::SourceColouring::highlight_pending(std::move(built), *service, cancel);
      // The state describes the editor's own text from here on.
      built.text.reset();
      if (!cancel->load()) out = std::move(built);
      return out;
    });
    std::optional<source_syntax::SourceColouring> result = co_await std::move(job);
    if (!result) co_return;
    self.update(acx, [&](MarkupEditor& e, Context<MarkupEditor>& ecx) { e.apply_colouring(std::move(*result), ecx); });
  });
}

bool MarkupEditor::mend_colouring(Context<MarkupEditor>& cx) {
  if (!uncoloured_edit_) return true;
  auto stretch = colouring.mend(text(), line_ranges, *uncoloured_edit_, kMendColouringBytes);
  if (!stretch) return false;
  uncoloured_edit_.reset();
  colouring_in_step_ = true;
  colouring.revision = revision;
  // The lines about the edit hold new lists; those before and after keep theirs.
  const size_t first_line = line_ranges.line_of(stretch->begin);
  const size_t end_line = stretch->new_end < text().size() ? line_ranges.line_of(stretch->new_end) : line_ranges.size();
  layout.kept_head = std::min(layout.kept_head, first_line);
  layout.kept_tail = std::min(layout.kept_tail, line_ranges.size() - end_line);
  ++colour_revision;
  // The regions still waiting for highlights: those read again anew, the
  // others moved with the edit.
  const auto delta = static_cast<int64_t>(stretch->new_end) - static_cast<int64_t>(stretch->old_end);
  std::vector<source_syntax::TextRange> waiting;
  for (source_syntax::TextRange r : unhighlighted_) {
    if (r.end <= stretch->begin) waiting.push_back(r);
    else if (r.start >= stretch->old_end)
      waiting.push_back({static_cast<size_t>(static_cast<int64_t>(r.start) + delta),
                         static_cast<size_t>(static_cast<int64_t>(r.end) + delta)});
  }
  for (size_t i = stretch->first_region; i < stretch->first_region + stretch->new_regions; ++i) {
    const auto& region = colouring.regions[i];
    source_syntax::RegionKey k = source_syntax::region_key(region);
    if (!k.language.empty() && !colouring.highlights.contains(k)) waiting.push_back(region.range);
  }
  std::sort(waiting.begin(), waiting.end(), [](const auto& x, const auto& y) { return x.start < y.start; });
  unhighlighted_ = std::move(waiting);
  highlights_due_ = !unhighlighted_.empty();
  request_highlights(cx);
  return true;
}

void MarkupEditor::request_highlights(Context<MarkupEditor>& cx) {
  if (!highlights_due_ || unhighlighted_.empty() || !colouring_in_step_ || text_elsewhere_) return;
  highlights_due_ = false;
  std::vector<source_syntax::RegionKey> keys;
  for (const source_syntax::TextRange& r : unhighlighted_) {
    if (const auto i = region_at(colouring.regions, r)) keys.push_back(source_syntax::region_key(colouring.regions[*i]));
  }
  auto service = highlight_service;
  auto cancel = highlight_cancel;
  const uint64_t rev = revision, key = colouring_key;
  const bool again = highlight_retries_ > 0;
  highlight_task = cx.spawn([keys = std::move(keys), service, cancel, rev, key, again](
                                ui::WeakEntity<MarkupEditor> self, ui::AsyncApp acx) mutable -> ui::Task<void> {
    // Asked again: the grammar gets a moment to load first.
    if (again) co_await acx.timer(kColouringPause);
    if (cancel->load()) co_return;
    auto job = acx.background().spawn([keys = std::move(keys), service, cancel, rev]() mutable {
      return source_syntax::highlight_keys(std::move(keys), {}, *service, rev, cancel);
    });
    auto found = co_await std::move(job);
    if (cancel->load()) co_return;
    self.update(acx, [&](MarkupEditor& e, Context<MarkupEditor>& ecx) { e.apply_highlights(rev, key, std::move(found), ecx); });
  });
}

void MarkupEditor::apply_highlights(
    uint64_t rev, uint64_t key,
    std::vector<std::pair<source_syntax::RegionKey, std::shared_ptr<const source_syntax::SpanList>>> found,
    Context<MarkupEditor>& cx) {
  if (rev != revision || key != colouring_key || colouring.colouring_key != key || text_elsewhere_ || uncoloured_edit_)
    return;
  const bool any_found = !found.empty();
  for (auto& [k, spans] : found) colouring.highlights.insert_or_assign(std::move(k), std::move(spans));
  // A block whose highlight did not come (its grammar still loading when
  // the time given ran out, or no grammar at all) is asked for again, a
  // few times.
  std::vector<source_syntax::TextRange> missed;
  for (const source_syntax::TextRange& r : unhighlighted_) {
    const auto i = region_at(colouring.regions, r);
    if (!i) continue;
    if (any_found) colouring.recolour_regions(text(), line_ranges, *i, *i + 1);
    if (!colouring.highlights.contains(source_syntax::region_key(colouring.regions[*i]))) missed.push_back(r);
  }
  unhighlighted_.clear();
  if (!missed.empty() && highlight_retries_ < kHighlightRetries) {
    ++highlight_retries_;
    unhighlighted_ = std::move(missed);
    highlights_due_ = true;
    request_highlights(cx);
  } else {
    highlight_retries_ = 0;
  }
  // The lists of the regions' lines are new.
  layout.runs_kept = false;
  ++colour_revision;
  cx.notify();
}

void MarkupEditor::apply_colouring(source_syntax::SourceColouring result, Context<MarkupEditor>& cx) {
  if (result.revision != revision || result.colouring_key != colouring_key) return;
  colouring = std::move(result);
  colouring.text.reset();
  colouring_in_step_ = true;
  coloured_on_demand_ = 0;
  colour_whole_ = false;
  uncoloured_edit_.reset();
  unhighlighted_.clear();
  // Every line has a new list (most of them equal to the one before).
  layout.runs_kept = false;
  ++colour_revision;
  cx.notify();
}

// ---- Layout ----

namespace {

// The line at the top of the view and its top, while a scroll shows the
// editor's lines from below their start (no scroll waits to be made).
std::optional<std::pair<size_t, float>> top_line_of_view(const MarkupEditor& e) {
  const auto& tops = e.layout.line_tops;
  if (!e.scroll_handle || !e.content_top || e.scroll_request || tops.empty()) return std::nullopt;
  const float y = -e.scroll_handle->offset().y - *e.content_top;
  auto it = std::upper_bound(tops.begin(), tops.end(), y);
  if (y <= 0 || it == tops.begin()) return std::nullopt;
  const size_t l = static_cast<size_t>(it - tops.begin()) - 1;
  return std::pair{l, tops[l]};
}

// The scroll offset that brings the row of a scroll request to the top of
// the view.
float requested_scroll(const MarkupEditor& e, size_t offset) {
  float y = 0;
  if (auto at = e.y_for_offset(offset)) y = *at;
  else if (size_t l = e.line_of_offset(offset); l < e.layout.line_tops.size()) y = e.layout.line_tops[l];
  return -(y + e.content_top.value_or(0));
}

// Scrolls by as much as the line found at the top moved.
void keep_top_line(const MarkupEditor& e, const std::optional<std::pair<size_t, float>>& top) {
  const auto& tops = e.layout.line_tops;
  if (!top || top->first >= tops.size() || tops[top->first] == top->second) return;
  ui::ScrollHandle handle = *e.scroll_handle;  // the same scroll state
  const ui::Point off = handle.offset();
  handle.set_offset({off.x, std::min(off.y - (tops[top->first] - top->second), 0.f)});
}

}  // namespace

void MarkupEditor::layout_lines(text::TextSystem& ts, float width) const {
  if (text_elsewhere_) {
    // Not shown: no line to lay out until the text is the editor's own.
    layout = LayoutCache{};
    return;
  }
  LayoutCache::Key key{font_family, width, dark, font_size, revision, colour_revision};
  if (layout.key && *layout.key == key) return;
  // The line at the top of the view, for the same text: a new layout (a
  // colouring, another width) moves the tops of the lines above it that
  // were shaped, and the view moves with it.
  std::optional<std::pair<size_t, float>> top_line;
  if (layout.key && layout.key->revision == revision) top_line = top_line_of_view(*this);
  bool full = !layout.key || layout.key->family != key.family || layout.key->width != key.width ||
              layout.key->dark != key.dark || layout.key->font_size != key.font_size;
  if (full) layout.lines.clear();
  std::string family = resolve_font_family(font_family);
  float wrap = std::max(width, 1.f);
  size_t n = line_ranges.size();
  auto runs_of = [&](size_t i) -> std::shared_ptr<const source_syntax::RunList> {
    colour_on_demand(i, i + 1);
    return i < colouring.lines.size() ? colouring.lines[i] : nullptr;
  };
  auto line_text = [&](size_t i) {
    return std::string_view(text()).substr(line_ranges[i].start, line_ranges[i].end - line_ranges[i].start);
  };
  // Reused lines take the current run list, so that later comparisons
  // mostly find the same pointer.
  // A line keeps its run list until its text changes (an edit gives the
  // lines it touched new lists, a new text or colouring gives every line
  // one): a kept line holding the same list is the same line, unread.
  static const std::shared_ptr<const source_syntax::RunList> kNone;
  // A line the line index kept since the last layout needs no reading.
  auto reusable = [&](std::unique_ptr<LayoutCache::ShapedLine>& old, size_t i, bool kept) {
    // A line not shaped yet holds nothing read from its text: it stands
    // for whatever line is there when it is drawn.
    if (!old) return true;
    colour_on_demand(i, i + 1);
    const auto& current = i < colouring.lines.size() ? colouring.lines[i] : kNone;
    // Lines of one colour and length share their list: the same list is
    // the same line only where the line index kept it.
    if (old->runs && old->runs == current && (kept || old->text == line_text(i))) return true;
    if ((!kept && old->text != line_text(i)) || !same_runs(old->runs, current)) return false;
    old->runs = current;
    return true;
  };
  auto& old = layout.lines;
  const size_t kept_head = full ? 0 : std::min(layout.kept_head, old.size());
  const size_t kept_tail = full ? 0 : std::min(layout.kept_tail, old.size());
  size_t bound = std::min(n, std::max<size_t>(colouring.lines.size(), 0));
  // The lines kept since the last layout also hold the lists it gave them,
  // unless a colouring came since: they are taken without a look.
  const bool runs_kept = !full && layout.runs_kept;
  size_t prefix = runs_kept ? std::min({kept_head, bound}) : 0;
  while (prefix < old.size() && prefix < bound && reusable(old[prefix], prefix, prefix < kept_head)) ++prefix;
  size_t suffix = runs_kept ? std::min({kept_tail, old.size() - prefix, bound - prefix}) : 0;
  while (suffix < old.size() - prefix && suffix < bound - prefix &&
         reusable(old[old.size() - 1 - suffix], n - 1 - suffix, suffix < kept_tail))
    ++suffix;

  // A large reshape (opening a document, a new width or font) shapes only
  // what is drawn; the other lines wait with an estimated height of one row.
  bool lazy = n - prefix - suffix > kEagerShapeLines;
  auto shape_line = [&](size_t i) {
    std::unique_ptr<LayoutCache::ShapedLine> out;
    if (lazy) return out;
    out = std::make_unique<LayoutCache::ShapedLine>();
    out->runs = runs_of(i);
    shape_into(ts, *out, line_text(i), wrap);
    return out;
  };

  if (!lazy) colour_on_demand(prefix, n - suffix);
  std::vector<std::unique_ptr<LayoutCache::ShapedLine>> middle;
  // A list of every line keeps room for the lines a long text gains later.
  if (old.empty()) platform::base::reserve_with_room(middle, n);
  else middle.reserve(n - prefix - suffix);
  for (size_t i = prefix; i < n - suffix; ++i) middle.push_back(shape_line(i));
  const bool same_count = !old.empty() && old.size() == n;
  size_t moved_from = n;
  if (old.empty()) {
    old = std::move(middle);
  } else if (same_count) {
    // As many lines as before: the changed ones are replaced where they stand.
    std::move(middle.begin(), middle.end(), old.begin() + static_cast<long>(prefix));
  } else {
    // The lines after the change move once, a long text's in parts side by side.
    const size_t was = old.size() - prefix - suffix, now = middle.size();
    // The tops of the lines after the change move with them, to be shifted
    // by the change's height, not summed again.
    if (layout.line_tops.size() == old.size()) {
      if (now > was) platform::base::open_gap(layout.line_tops, prefix + was, now - was);
      else platform::base::close_gap(layout.line_tops, prefix + now, was - now);
      moved_from = prefix + now;
    }
    if (now > was) platform::base::open_gap(old, prefix + was, now - was);
    else platform::base::close_gap(old, prefix + now, was - now);
    std::move(middle.begin(), middle.end(), old.begin() + static_cast<long>(prefix));
  }

  // Error band.
  const bool had_band = layout.error_band.has_value();
  layout.error_band.reset();
  float lh = line_height();
  std::optional<float> band_height;
  if (error_marker && error_marker->line >= 1 && error_marker->line <= n) {
    std::string message;
    bool pending_space = false;
    for (char c : error_marker->message) {
      if (is_space_byte(c)) {
        pending_space = !message.empty();
        continue;
      }
      if (pending_space) message += ' ';
      pending_space = false;
      message += c;
    }
    std::string band = "\xE2\x9A\xA0 " + message;
    text::TextRun run{band.size(), text::Font{family, 400, false}, palette(dark).error_text, {}, {}, {}};
    auto shaped = ts.shape(band, font_size, std::span<const text::TextRun>(&run, 1), wrap);
    if (shaped && !shaped->empty()) {
      layout.error_band = std::pair{shaped->front(), 0.f};
      band_height = static_cast<float>(shaped->front()->row_count()) * lh;
    }
  }

  layout.band_height = band_height;
  // The tops of the lines before the change stay; with as many lines as
  // before, those after it stay too once the tops meet again.
  if (full || had_band) moved_from = n;
  compute_tops(full || had_band ? 0 : prefix, same_count ? n - suffix : n, moved_from);
  keep_top_line(*this, top_line);
  layout.key = std::move(key);
  layout.kept_head = layout.kept_tail = n;
  layout.runs_kept = true;
  layout.since_whole_text = true;
}

void MarkupEditor::shape_into(text::TextSystem& ts, LayoutCache::ShapedLine& out, std::string_view line_text,
                              float wrap) const {
  out.text = std::string(line_text);
  std::string family = resolve_font_family(font_family);
  std::vector<text::TextRun> runs;
  std::string_view shaped = out.text;
  uint64_t total = 0;
  if (out.runs)
    for (const auto& r : *out.runs) total += r.length;
  if (out.text.empty()) {
    shaped = " ";
    auto c = source_syntax::source_colour(markup_syntax::ColourKind::Text, dark);
    runs.push_back(text::TextRun{1, text::Font{family, 400, false}, rgb_to_hsla(c.rgb), {}, {}, {}});
  } else if (!out.runs || total != out.text.size()) {
    auto c = source_syntax::source_colour(markup_syntax::ColourKind::Text, dark);
    runs.push_back(text::TextRun{out.text.size(), text::Font{family, 400, false}, rgb_to_hsla(c.rgb), {}, {}, {}});
  } else {
    for (const auto& r : *out.runs) {
      if (r.length == 0) continue;
      auto c = source_syntax::source_colour(r.kind, dark);
      text::TextRun tr{static_cast<size_t>(r.length), text::Font{family, c.bold ? 700 : 400, false},
                       rgb_to_hsla(c.rgb), {}, {}, {}};
      if (c.underline) tr.underline = text::Underline{tr.color, 1, false};
      runs.push_back(std::move(tr));
    }
  }
  auto lines = ts.shape(shaped, font_size, runs, wrap);
  out.line = lines && !lines->empty() ? lines->front() : nullptr;
  ++layout.lines_shaped;
}

void MarkupEditor::compute_tops(size_t from, size_t settled_from, size_t moved_from) const {
  float lh = line_height();
  size_t n = layout.lines.size();
  // An error band moves every top after it: counted from the start.
  const bool band = layout.band_height && layout.error_band && error_marker;
  if (band || from >= n || layout.line_tops.size() != n) from = 0;
  if (band || layout.line_tops.size() != n) settled_from = moved_from = n;
  platform::base::reserve_with_room(layout.line_tops, n);
  layout.line_tops.resize(n);
  // The first top counted follows the line before it, which kept its top:
  // its own entry may be a line that moved there (lines taken away before
  // it) or a place opened for new lines.
  float h = 0;
  if (from > 0) {
    const auto& before = layout.shaped_line(from - 1);
    h = layout.line_tops[from - 1] + (before ? static_cast<float>(before->row_count()) * lh : lh);
  }
  for (size_t i = from; i < n; ++i) {
    if (i >= settled_from && layout.line_tops[i] == h) return;
    if (i >= moved_from) {
      // The lines from here on are those of before, moved: their tops and
      // the height shift by as much as this one's, in parts side by side.
      const float shift = h - layout.line_tops[i];
      if (shift == 0) return;
      float* tops = layout.line_tops.data();
      constexpr size_t kLeastTops = size_t{1} << 18;
      platform::base::in_parts(n - i, platform::base::part_count(n - i, kLeastTops),
                               [&](size_t, size_t a, size_t b) {
                                 for (size_t k = i + a; k < i + b; ++k) tops[k] += shift;
                               });
      layout.content_height += shift;
      return;
    }
    layout.line_tops[i] = h;
    const auto& l = layout.shaped_line(i);
    h += l ? static_cast<float>(l->row_count()) * lh : lh;
    if (layout.band_height && layout.error_band && error_marker && i + 1 == error_marker->line) {
      layout.error_band->second = h;
      h += *layout.band_height;
    }
  }
  layout.content_height = h + 4;
}

bool MarkupEditor::shape_pending(text::TextSystem& ts, size_t first, size_t last) const {
  if (!layout.key) return false;
  bool any = false;
  float wrap = std::max(layout.key->width, 1.f);
  for (size_t i = first; i < last && i < layout.lines.size(); ++i) {
    if (layout.lines[i] || i >= line_ranges.size()) continue;
    colour_on_demand(i, last);
    const LineRange r = line_ranges[i];
    auto shaped = std::make_unique<LayoutCache::ShapedLine>();
    shaped->runs = i < colouring.lines.size() ? colouring.lines[i] : nullptr;
    shape_into(ts, *shaped, std::string_view(text()).substr(r.start, r.end - r.start), wrap);
    layout.lines[i] = std::move(shaped);
    any = true;
  }
  // The tops before the first of them stay; after the last, the count ends
  // where a top is found as it was. A line shaped above the view (the
  // cursor's) keeps the top line in place.
  if (any) {
    const std::optional<std::pair<size_t, float>> top_line = top_line_of_view(*this);
    compute_tops(first, std::min(last, layout.lines.size()));
    keep_top_line(*this, top_line);
  }
  return any;
}

void MarkupEditor::colour_on_demand(size_t first, size_t last) const {
  if (!colouring_in_step_ || text_elsewhere_ || colouring.lines.size() != line_ranges.size()) return;
  last = std::min(last, colouring.lines.size());
  bool all_coloured = true;
  for (size_t i = std::min(first, last); i < last && all_coloured; ++i) all_coloured = colouring.lines[i] != nullptr;
  if (all_coloured) return;
  // The stretch of lines colour_lines colours at once, so that the code
  // blocks of all the lines it colours are asked for.
  constexpr size_t kStretch = source_syntax::SourceColouring::kStretchLines;
  first -= first % kStretch;
  last = std::min(colouring.lines.size(), (last + kStretch - 1) / kStretch * kStretch);
  const size_t coloured = colouring.colour_lines(text(), line_ranges, first, last);
  if (coloured == 0) return;
  // The code blocks of the lines coloured wait for their highlights.
  const uint64_t from = line_ranges[std::min(first, line_ranges.size() - 1)].start;
  const uint64_t to = line_ranges[std::min(last, line_ranges.size()) - 1].end;
  const auto& regions = colouring.regions;
  auto it = std::partition_point(regions.begin(), regions.end(),
                                 [from](const source_syntax::CodeRegion& r) { return r.range.end <= from; });
  for (; it != regions.end() && it->range.start <= to; ++it) {
    if (!it->info) continue;
    const source_syntax::TextRange r = it->range;
    auto at = std::partition_point(unhighlighted_.begin(), unhighlighted_.end(),
                                   [&r](const source_syntax::TextRange& w) { return w.start < r.start; });
    if (at != unhighlighted_.end() && *at == r) continue;
    source_syntax::RegionKey key = source_syntax::region_key(*it);
    if (key.language.empty() || colouring.highlights.contains(key)) continue;
    unhighlighted_.insert(at, r);
    highlights_due_ = true;
  }
  coloured_on_demand_ += coloured;
  if (coloured_on_demand_ <= kMostColouredLines) return;
  colouring.forget_lines_outside(first > kKeptAboutDrawn ? first - kKeptAboutDrawn : 0, last + kKeptAboutDrawn);
  coloured_on_demand_ = 0;
}

std::optional<std::pair<size_t, float>> MarkupEditor::top_visible_offset() const {
  if (!scroll_handle || !content_top) return std::nullopt;
  float y = std::max(0.f, -scroll_handle->offset().y - *content_top);
  if (layout.line_tops.empty()) return std::nullopt;
  auto it = std::upper_bound(layout.line_tops.begin(), layout.line_tops.end(), y);
  size_t l = it == layout.line_tops.begin() ? 0 : static_cast<size_t>(it - layout.line_tops.begin()) - 1;
  if (l >= line_ranges.size() || l >= layout.lines.size() || !layout.shaped_line(l)) return std::nullopt;
  const auto& wl = *layout.shaped_line(l);
  float lh = line_height();
  float rel = y - layout.line_tops[l];
  if (rel >= static_cast<float>(wl.row_count()) * lh) return std::nullopt;
  size_t index = wl.closest_index_for_position({0, rel}, lh);
  size_t row = static_cast<size_t>(rel / lh);
  if (row > 0 && row - 1 < wl.wrap_boundaries.size()) index = wl.wrap_boundaries[row - 1];
  else if (row == 0) index = 0;
  const auto& r = line_ranges[l];
  size_t lead = 0;
  while (r.start + lead < r.end && (text()[r.start + lead] == ' ' || text()[r.start + lead] == '\t')) ++lead;
  return std::pair{static_cast<size_t>(r.start) + std::max(index, lead), y};
}

std::optional<float> MarkupEditor::y_for_offset(size_t offset) const {
  offset = clamp_offset(offset);
  size_t l = line_of_offset(offset);
  if (l >= layout.lines.size() || l >= layout.line_tops.size() || !layout.shaped_line(l)) return std::nullopt;
  auto p = layout.shaped_line(l)->position_for_index(offset - line_ranges[l].start, line_height(),
                                                    text::Affinity::Downstream);
  if (!p) return std::nullopt;
  return layout.line_tops[l] + p->y;
}

// ---- Input method ----

std::optional<std::pair<ui::U16Range, bool>> MarkupEditor::selected_text_range(bool, ui::Window&,
                                                                               Context<MarkupEditor>&) {
  size_t a = clamp_offset(selected.start), b = clamp_offset(selected.end);
  if (a > b) std::swap(a, b);
  return std::pair{ui::U16Range{utf16_offset(a), utf16_offset(b)}, selection_reversed};
}

std::optional<ui::U16Range> MarkupEditor::marked_text_range(ui::Window&, Context<MarkupEditor>&) {
  if (!marked_range) return std::nullopt;
  size_t a = clamp_offset(marked_range->start), b = clamp_offset(marked_range->end);
  if (a > b) std::swap(a, b);
  return ui::U16Range{utf16_offset(a), utf16_offset(b)};
}

std::optional<std::string> MarkupEditor::text_for_range(ui::U16Range range, ui::U16Range& adjusted, ui::Window&,
                                                        Context<MarkupEditor>&) {
  size_t a = 0, b = 0;
  if (!text().empty()) a = byte_offset_of_utf16(range.start), b = byte_offset_of_utf16(range.end);
  if (a > b) std::swap(a, b);
  adjusted = ui::U16Range{utf16_offset(a), utf16_offset(b)};
  return text().substr(a, b - a);
}

std::optional<ui::Bounds> MarkupEditor::bounds_for_range(ui::U16Range range, ui::Bounds element, ui::Window&,
                                                         Context<MarkupEditor>&) {
  size_t a = byte_offset_of_utf16(range.start), b = byte_offset_of_utf16(range.end);
  if (a > b) std::swap(a, b);
  size_t l = line_of_offset(a);
  if (l >= layout.lines.size() || l >= layout.line_tops.size() || !layout.shaped_line(l)) return std::nullopt;
  const auto& wl = *layout.shaped_line(l);
  size_t start = line_ranges[l].start;
  if (a - start > wl.len) return std::nullopt;
  // A composition is shown from where it starts, on that row only.
  text::Rect r = text::LineGeometry(wl, line_height()).range_rect(a - start, std::min<size_t>(b - start, wl.len));
  return ui::Bounds{{element.origin.x + r.x, element.origin.y + layout.line_tops[l] + r.y},
                    {std::max(r.width, 2.f), r.height}};
}

std::optional<uint32_t> MarkupEditor::character_index_for_point(ui::Point p, ui::Window&, Context<MarkupEditor>&) {
  auto caret = caret_for_point(p);
  if (!caret) return std::nullopt;
  return static_cast<uint32_t>(utf16_offset(caret->index));
}

std::optional<text::Caret> MarkupEditor::caret_for_point(ui::Point window_point) const {
  if (!last_bounds) return std::nullopt;
  float x = std::max(0.f, window_point.x - last_bounds->origin.x);
  float y = std::max(0.f, window_point.y - last_bounds->origin.y);
  if (layout.line_tops.empty()) return std::nullopt;
  auto it = std::upper_bound(layout.line_tops.begin(), layout.line_tops.end(), y);
  size_t l = it == layout.line_tops.begin() ? 0 : static_cast<size_t>(it - layout.line_tops.begin()) - 1;
  if (l >= line_ranges.size() || l >= layout.lines.size() || !layout.shaped_line(l)) return std::nullopt;
  const auto& wl = *layout.shaped_line(l);
  float lh = line_height();
  float rel = y - layout.line_tops[l];
  text::Caret hit;
  if (rel < static_cast<float>(wl.row_count()) * lh) hit = wl.closest_caret_for_position({x, rel}, lh);
  const auto& r = line_ranges[l];
  hit.index = clamp_offset(r.start + std::min<size_t>(hit.index, r.end - r.start));
  return hit;
}

// ---- Pointer and accessibility ----

void MarkupEditor::on_mouse_down(const ui::MouseDownEvent& event, ui::Window& window, Context<MarkupEditor>& cx) {
  focus.focus(window);
  is_selecting = true;
  text::Caret hit = caret_for_point(event.position).value_or(text::Caret{});
  size_t offset = hit.index;
  if (event.modifiers.shift) {
    if (selection_reversed) selected.start = offset;
    else selected.end = offset;
    if (selected.end < selected.start) {
      std::swap(selected.start, selected.end);
      selection_reversed = !selection_reversed;
    }
  } else {
    selected = {offset, offset};
    selection_reversed = false;
  }
  cursor_affinity = hit.affinity;
  cx.notify();
  cx.stop_propagation();
}

void MarkupEditor::on_mouse_move(const ui::MouseMoveEvent& event, ui::Window&, Context<MarkupEditor>& cx) {
  if (!is_selecting) return;
  if (auto hit = caret_for_point(event.position)) {
    select_to(hit->index, cx);
    cursor_affinity = hit->affinity;
  }
}

void MarkupEditor::on_mouse_up(const ui::MouseUpEvent&, ui::Window&, Context<MarkupEditor>&) { is_selecting = false; }

void MarkupEditor::accessibility_set_value(std::optional<std::string> value, Context<MarkupEditor>& cx) {
  if (!value || read_only) return;
  replace_byte_range(0, text().size(), *value, cx);
}

// ---- Element ----

namespace {

class MarkupEditorElement final : public ui::Element {
 public:
  explicit MarkupEditorElement(ui::Entity<MarkupEditor> editor) : editor_(std::move(editor)) {}

  ui::LayoutId request_layout(ui::Window& window, ui::App& app) override {
    ui::Style style;
    style.width = ui::percent(100);
    ui::Entity<MarkupEditor> editor = editor_;
    ui::App* a = &app;
    return window.request_measured_layout(
        style, [editor, a](std::optional<float> known_width, std::optional<float>, ui::AvailableSpace available,
                           ui::AvailableSpace) -> ui::Size {
          const MarkupEditor& ed = editor.read(*a);
          std::optional<float> w = known_width;
          if (!w && available.is_definite()) w = available.value;
          if (!w) return {0, std::max(ed.layout.content_height, ed.line_height())};
          ed.layout_lines(a->text_system(), *w);
          // A scroll request already moves the frame being laid out: the
          // scroll area clamps the offset against this layout's extent.
          if (ed.scroll_request && ed.scroll_handle) {
            ui::ScrollHandle handle = *ed.scroll_handle;  // the same scroll state
            handle.set_offset({handle.offset().x, requested_scroll(ed, *ed.scroll_request)});
          }
          return {*w, ed.layout.content_height};
        });
  }

  void prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app) override {
    editor_.update(app, [&](MarkupEditor& ed, Context<MarkupEditor>& cx) {
      prepaint_editor(ed, bounds, window, app);
      ed.request_highlights(cx);
    });
  }

  void paint(ui::Bounds bounds, ui::Window& window, ui::App& app) override {
    bounds.origin.y += shift_;
    editor_.update(app, [&](MarkupEditor& ed, Context<MarkupEditor>& cx) {
      // Input-method rectangles are placed by the editor's own bounds.
      if (focused_) ui::handle_input(window, app, ed.focus, cx.weak_entity(), bounds);
      Palette pal = palette(ed.dark);
      for (const auto& q : selection_)
        window.paint_quad(ui::QuadPrimitive{q, pal.selection, {}, {}, {}});
      float lh = ed.line_height();
      for (auto& [line_index, number] : numbers_) {
        if (!number) continue;
        window.paint_text(ui::TextPrimitive{
            {bounds.origin.x - 12 - number->width, bounds.origin.y + ed.layout.line_tops[line_index]}, lh, number,
            {0.f}});
      }
      for (size_t i = first_; i < last_; ++i) {
        const auto& l = ed.layout.shaped_line(i);
        if (!l) continue;
        window.paint_text(ui::TextPrimitive{{bounds.origin.x, bounds.origin.y + ed.layout.line_tops[i]}, lh, l,
                                            std::vector<float>(l->row_count(), 0.f)});
      }
      if (ed.layout.error_band) {
        const auto& [band, top] = *ed.layout.error_band;
        float h = static_cast<float>(band->row_count()) * lh;
        window.paint_quad(ui::QuadPrimitive{{{bounds.origin.x, bounds.origin.y + top}, {bounds.size.width, h}},
                                            pal.error_background, {}, {}, {}});
        window.paint_text(ui::TextPrimitive{{bounds.origin.x, bounds.origin.y + top}, lh, band,
                                            std::vector<float>(band->row_count(), 0.f)});
      }
      ed.last_bounds = bounds;
      const text::Hsla ink = rgb_to_hsla(source_syntax::source_colour(markup_syntax::ColourKind::Text, ed.dark).rgb);
      for (const auto& q : underline_) window.paint_quad(ui::QuadPrimitive{q, ink, {}, {}, {}});
      if (cursor_) window.paint_quad(ui::QuadPrimitive{*cursor_, pal.cursor, {}, {}, {}});
    });
  }

 private:
  void prepaint_editor(MarkupEditor& ed, ui::Bounds bounds, ui::Window& window, ui::App& app) {
    float old_height = ed.layout.content_height;
    ed.layout_lines(app.text_system(), bounds.size.width);
    const auto& L = ed.layout;
    focused_ = ed.focus.is_focused(window);
    float lh = ed.line_height();
    bool scrolled = false;
    if (ed.scroll_handle) {
      auto sb = ed.scroll_handle->bounds();
      ed.content_top = bounds.origin.y - sb.origin.y - ed.scroll_handle->offset().y;
    }
    // Scroll request: the offset's row goes to the top. The layout mostly
    // scrolled there already; what it could not know yet (where the editor
    // sits in the scroll area, the row within a wrapped line) moves the
    // lines of this frame too, and the area follows on the next one.
    shift_ = 0;
    if (auto request = std::exchange(ed.scroll_request, std::nullopt); request && ed.scroll_handle) {
      size_t l = ed.line_of_offset(*request);
      (void)ed.shape_pending(app.text_system(), l, l + 1);
      float target = std::clamp(requested_scroll(ed, *request), -ed.scroll_handle->max_offset().y, 0.f);
      auto off = ed.scroll_handle->offset();
      if (off.y != target) {
        scrolled = true;
        shift_ = target - off.y;
        bounds.origin.y += shift_;
      }
      ed.scroll_handle->set_offset({off.x, target});
    }
    ui::Bounds clip = window.content_mask();
    float vis_top = std::max(bounds.origin.y, clip.origin.y) - bounds.origin.y;
    float vis_bottom = std::min(bounds.origin.y + bounds.size.height, clip.origin.y + clip.size.height) - bounds.origin.y;
    auto visible = [&] {
      auto first = std::upper_bound(L.line_tops.begin(), L.line_tops.end(), vis_top);
      first_ = first == L.line_tops.begin() ? 0 : static_cast<size_t>(first - L.line_tops.begin()) - 1;
      auto last = std::lower_bound(L.line_tops.begin() + static_cast<long>(first_), L.line_tops.end(), vis_bottom);
      last_ = std::max(first_, static_cast<size_t>(last - L.line_tops.begin()));
      last_ = std::min(last_, L.lines.size());
    };
    visible();
    // Lines still waiting for their shape are shaped once they are drawn
    // (their height may change, so the visible range is found again), and
    // so are the lines of the cursor and of a scroll request.
    bool reshaped = false;
    for (int pass = 0; pass < 4 && ed.shape_pending(app.text_system(), first_, last_); ++pass) {
      reshaped = true;
      visible();
    }
    size_t cursor_line = ed.line_of_offset(ed.cursor_offset());
    reshaped |= ed.shape_pending(app.text_system(), cursor_line, cursor_line + 1);
    if (reshaped) visible();

    std::string family = resolve_font_family(ed.font_family);
    Palette pal = palette(ed.dark);
    bool has_selection = ed.selected.start != ed.selected.end;
    for (size_t i = first_; i < last_; ++i) {
      if (ed.line_numbers) {
        std::string num = std::to_string(i + 1);
        platform::text::TextRun run{num.size(), platform::text::Font{family, 400, false}, pal.line_numbers, {}, {}, {}};
        auto shaped = app.text_system().shape(num, ed.font_size, std::span<const platform::text::TextRun>(&run, 1),
                                              std::nullopt);
        numbers_.emplace_back(i, shaped && !shaped->empty() ? shaped->front() : nullptr);
      }
      if (focused_ && has_selection) selection_rows(ed, i, bounds);
      if (focused_ && ed.marked_range) composition_underline(ed, i, bounds);
    }

    std::optional<float> cursor_row_top, cursor_x;
    size_t cursor = ed.cursor_offset();
    size_t cl = ed.line_of_offset(cursor);
    if (cl < L.lines.size() && L.shaped_line(cl)) {
      if (auto p = L.shaped_line(cl)->position_for_index(cursor - ed.line_ranges[cl].start, lh, ed.cursor_affinity)) {
        cursor_row_top = bounds.origin.y + L.line_tops[cl] + p->y;
        cursor_x = p->x;
      }
    }
    if (focused_ && std::exchange(ed.scroll_to_cursor, false) && ed.scroll_handle && cursor_row_top) {
      auto off = ed.scroll_handle->offset();
      float top = *cursor_row_top, bottom = top + lh;
      float ny = off.y;
      if (top < clip.origin.y) ny += clip.origin.y - top;
      else if (bottom > clip.origin.y + clip.size.height) ny -= bottom - (clip.origin.y + clip.size.height);
      ny = std::clamp(ny, -ed.scroll_handle->max_offset().y, 0.f);
      if (ny != off.y) {
        ed.scroll_handle->set_offset({off.x, ny});
        scrolled = true;
      }
    }
    if (old_height != L.content_height || scrolled || reshaped) window.refresh();
    if (focused_ && !has_selection && cursor_row_top && cursor_x)
      cursor_ = ui::Bounds{{bounds.origin.x + *cursor_x, *cursor_row_top + 2}, {2, 16}};
  }

  // Text being composed is underlined.
  void composition_underline(const MarkupEditor& ed, size_t i, ui::Bounds bounds) {
    const auto& r = ed.line_ranges[i];
    const auto& sl = ed.layout.shaped_line(i);
    size_t a = std::max<size_t>(ed.marked_range->start, r.start), b = std::min<size_t>(ed.marked_range->end, r.end);
    if (!sl || a >= b) return;
    platform::text::LineGeometry g(*sl, ed.line_height());
    for (const platform::text::Rect& q : g.underline_rects(a - r.start, std::min(b - r.start, sl->len)))
      underline_.push_back(
          ui::Bounds{{bounds.origin.x + q.x, bounds.origin.y + ed.layout.line_tops[i] + q.y}, {q.width, q.height}});
  }

  void selection_rows(const MarkupEditor& ed, size_t i, ui::Bounds bounds) {
    const auto& L = ed.layout;
    const auto& r = ed.line_ranges[i];
    const auto& sl = L.shaped_line(i);
    if (!sl) return;
    size_t s = std::max<size_t>(ed.selected.start, r.start), e = std::min<size_t>(ed.selected.end, r.end);
    size_t a, b;
    if (s < e) {
      a = s - r.start, b = e - r.start;
    } else if (r.start == r.end && ed.selected.start <= r.start && ed.selected.end > r.end) {
      a = 0, b = 1;
    } else {
      return;
    }
    for (const platform::text::Rect& q : platform::text::LineGeometry(*sl, ed.line_height()).selection_rects(a, std::min(b, sl->len)))
      selection_.push_back(
          ui::Bounds{{bounds.origin.x + q.x, bounds.origin.y + L.line_tops[i] + q.y}, {q.width, q.height}});
  }

  ui::Entity<MarkupEditor> editor_;
  bool focused_ = false;
  // How far this frame draws the lines from where the scroll area placed
  // them (a scroll request applied while drawing it).
  float shift_ = 0;
  size_t first_ = 0, last_ = 0;
  std::vector<std::pair<size_t, platform::text::Line>> numbers_;
  std::vector<ui::Bounds> selection_;
  std::vector<ui::Bounds> underline_;
  std::optional<ui::Bounds> cursor_;
};

}  // namespace

ui::AnyElement MarkupEditor::render(ui::Window&, Context<MarkupEditor>& cx) {
  using namespace markup_editor;
  if (!text_elsewhere_ && std::exchange(colouring_due_, false)) recolour(cx);
  auto root = ui::div()
                  .id(ui::ElementId("markup-editor", cx.entity_id()))
                  .key_context("MarkupEditor")
                  .track_focus(focus)
                  .w_full()
                  .flex_col()
                  .cursor(ui::CursorStyle::IBeam)
                  .pl(ui::px(line_numbers ? kGutter : 0));
  auto on = [&](auto fn) { return cx.listener(fn); };
  root = std::move(root)
             .on_action<Backspace>(on([](MarkupEditor& e, const Backspace&, ui::Window&, Context<MarkupEditor>& c) { e.backspace(c); }))
             .on_action<Delete>(on([](MarkupEditor& e, const Delete&, ui::Window&, Context<MarkupEditor>& c) { e.delete_forward(c); }))
             .on_action<Left>(on([](MarkupEditor& e, const Left&, ui::Window&, Context<MarkupEditor>& c) { e.move_left(c); }))
             .on_action<Right>(on([](MarkupEditor& e, const Right&, ui::Window&, Context<MarkupEditor>& c) { e.move_right(c); }))
             .on_action<Up>(on([](MarkupEditor& e, const Up&, ui::Window&, Context<MarkupEditor>& c) { e.move_vertically(-1, false, c); }))
             .on_action<Down>(on([](MarkupEditor& e, const Down&, ui::Window&, Context<MarkupEditor>& c) { e.move_vertically(1, false, c); }))
             .on_action<WordLeft>(on([](MarkupEditor& e, const WordLeft&, ui::Window&, Context<MarkupEditor>& c) { e.move_to(previous_word_start(e.text(), e.cursor_offset()), c); }))
             .on_action<WordRight>(on([](MarkupEditor& e, const WordRight&, ui::Window&, Context<MarkupEditor>& c) { e.move_to(next_word_end(e.text(), e.cursor_offset()), c); }))
             .on_action<DocumentStart>(on([](MarkupEditor& e, const DocumentStart&, ui::Window&, Context<MarkupEditor>& c) { e.move_to(0, c); }))
             .on_action<DocumentEnd>(on([](MarkupEditor& e, const DocumentEnd&, ui::Window&, Context<MarkupEditor>& c) { e.move_to(e.text().size(), c); }))
             .on_action<PageUp>(on([](MarkupEditor& e, const PageUp&, ui::Window&, Context<MarkupEditor>& c) { e.move_to(0, c); }))
             .on_action<PageDown>(on([](MarkupEditor& e, const PageDown&, ui::Window&, Context<MarkupEditor>& c) { e.move_to(e.text().size(), c); }))
             .on_action<SelectLeft>(on([](MarkupEditor& e, const SelectLeft&, ui::Window&, Context<MarkupEditor>& c) { e.select_left(c); }))
             .on_action<SelectRight>(on([](MarkupEditor& e, const SelectRight&, ui::Window&, Context<MarkupEditor>& c) { e.select_right(c); }))
             .on_action<SelectUp>(on([](MarkupEditor& e, const SelectUp&, ui::Window&, Context<MarkupEditor>& c) { e.move_vertically(-1, true, c); }))
             .on_action<SelectDown>(on([](MarkupEditor& e, const SelectDown&, ui::Window&, Context<MarkupEditor>& c) { e.move_vertically(1, true, c); }))
             .on_action<SelectWordLeft>(on([](MarkupEditor& e, const SelectWordLeft&, ui::Window&, Context<MarkupEditor>& c) { e.select_to(previous_word_start(e.text(), e.cursor_offset()), c); }))
             .on_action<SelectWordRight>(on([](MarkupEditor& e, const SelectWordRight&, ui::Window&, Context<MarkupEditor>& c) { e.select_to(next_word_end(e.text(), e.cursor_offset()), c); }))
             .on_action<SelectDocumentStart>(on([](MarkupEditor& e, const SelectDocumentStart&, ui::Window&, Context<MarkupEditor>& c) { e.select_to(0, c); }))
             .on_action<SelectDocumentEnd>(on([](MarkupEditor& e, const SelectDocumentEnd&, ui::Window&, Context<MarkupEditor>& c) { e.select_to(e.text().size(), c); }))
             .on_action<SelectPageUp>(on([](MarkupEditor& e, const SelectPageUp&, ui::Window&, Context<MarkupEditor>& c) { e.select_to(0, c); }))
             .on_action<SelectPageDown>(on([](MarkupEditor& e, const SelectPageDown&, ui::Window&, Context<MarkupEditor>& c) { e.select_to(e.text().size(), c); }))
             .on_action<SelectHome>(on([](MarkupEditor& e, const SelectHome&, ui::Window&, Context<MarkupEditor>& c) { e.select_to_line_start(c); }))
             .on_action<SelectEnd>(on([](MarkupEditor& e, const SelectEnd&, ui::Window&, Context<MarkupEditor>& c) { e.select_to_line_end(c); }))
             .on_action<SelectAll>(on([](MarkupEditor& e, const SelectAll&, ui::Window&, Context<MarkupEditor>& c) { e.select_all_and_scroll(c); }))
             .on_action<Home>(on([](MarkupEditor& e, const Home&, ui::Window&, Context<MarkupEditor>& c) { e.move_to_line_start(c); }))
             .on_action<End>(on([](MarkupEditor& e, const End&, ui::Window&, Context<MarkupEditor>& c) { e.move_to_line_end(c); }))
             .on_action<Paste>(on([](MarkupEditor& e, const Paste&, ui::Window&, Context<MarkupEditor>& c) { e.paste(c); }))
             .on_action<Cut>(on([](MarkupEditor& e, const Cut&, ui::Window&, Context<MarkupEditor>& c) { e.cut(c); }))
             .on_action<Copy>(on([](MarkupEditor& e, const Copy&, ui::Window&, Context<MarkupEditor>& c) { e.copy(c); }))
             .on_key_down(cx.listener(&MarkupEditor::on_key_down))
             .on_mouse_down(ui::MouseButton::Left, cx.listener(&MarkupEditor::on_mouse_down))
             .on_mouse_up(ui::MouseButton::Left, cx.listener(&MarkupEditor::on_mouse_up))
             // A drag that ends outside the editor ends there too.
             .on_mouse_up_out(ui::MouseButton::Left, cx.listener(&MarkupEditor::on_mouse_up))
             .on_mouse_move(cx.listener(&MarkupEditor::on_mouse_move))
             ;
  ui::AccessNode node;
  node.role = "text input";
  node.name = "Markdown source";
  node.identifier = "markdown-source";
  // The text can be megabytes long: it is handed out when asked for, and
  // its revision says whether it changed.
  node.value_revision = revision + 1;
  node.value_text = [weak = cx.weak_entity(), app = &cx.app()] {
    return weak.read_with(*app, [](const MarkupEditor& e) { return e.text(); }).value_or(std::string());
  };
  node.read_only = read_only;
  node.settable = !read_only;
  root = std::move(root).accessibility(std::move(node));
  if (!read_only) {
    root = std::move(root).on_access_action(
        {ui::AccessActionKind::SetValue},
        cx.listener([](MarkupEditor& e, const ui::AccessAction& a, ui::Window&, Context<MarkupEditor>& c) {
          e.accessibility_set_value(a.value, c);
        }));
  }
  return std::move(root).child(ui::AnyElement(MarkupEditorElement(cx.entity())));
}

}  // namespace source_editor
