// The chrome's pure parts: titles, the document summary, outline row
// metrics, zoom labels, the physical sizing note and the ruler's ticks.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "app_ui/app_ui.h"
#include "editor_app_chrome/chrome.h"
#include "nuv_document/lib.h"
#include "platform/unicode/unicode.h"

namespace editor_app_chrome {

namespace {

// Unicode white space, as UTF-8 sequences, for trimming a path.
bool is_space_at(std::string_view s, std::size_t i, std::size_t& len) {
  // Each entry is a complete UTF-8 sequence of one to three bytes. A longer one would also need a
  // higher bound in the backward search of trim_unicode.
  static constexpr std::string_view kSpaces[] = {
      "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
      "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
      "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
      "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (std::string_view sp : kSpaces)
    if (s.substr(i, sp.size()) == sp) {
      // The length is written only on a match, so callers may read it only after a true result.
      len = sp.size();
      return true;
    }
  return false;
}

// Each pass removes at most one space from each end, and the loop stops after a pass that removes
// nothing. The result is a view into the caller's text, so it must not outlive it.
std::string_view trim_unicode(std::string_view s) {
  std::size_t len = 0;
  bool again = true;
  while (again && !s.empty()) {
    again = false;
    if (is_space_at(s, 0, len)) {
      s.remove_prefix(len);
      again = true;
    }
    for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
      // The match has to end exactly at the end of the text. In " ab", looking back 3 bytes finds
      // the space, but its length of 1 differs from 3, so the letters stay.
      if (is_space_at(s, s.size() - back, len) && len == back) {
        s.remove_suffix(back);
        again = true;
        break;
      }
    }
  }
  return s;
}

// The final component of a path written with "/" or "\" separators; none
// for a root, a path ending in ".." or a trailing separator.
std::optional<std::string> final_component(std::string_view path) {
  // Both separators count on every platform, so a Windows path is also split correctly elsewhere.
  std::size_t cut = path.find_last_of("/\\");
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  if (cut == std::string_view::npos && name.size() == 2 && name[1] == ':') return std::nullopt;  // "C:"
  if (name.empty() || name == "..") return std::nullopt;
  if (name == ".") return std::nullopt;
  return std::string(name);
}

// Indexed by the paper number, in the same order as cases 0 to 5 of page_width_for_paper; the two
// must change together.
constexpr float kPaperWidthsMm[] = {210, 215.9f, 215.9f, 297, 279.4f, 355.6f};

}  // namespace

// Kinds other than these four, unknown numbers included, are reported as not shown.
bool status_kind_shown(std::uint8_t kind) {
  return kind == kStatusWarning || kind == kStatusError || kind == kStatusDanger || kind == kStatusNotice;
}

// The path is not trimmed here, unlike in document_summary. A path without a final component keeps
// the default name, and the unsaved mark is added in either case.
std::string title_text(std::optional<std::string_view> saved_path, bool unsaved) {
  std::string name(kUntitledTitle);
  if (saved_path)
    if (auto component = final_component(*saved_path)) name = *component;
  if (unsaved) name += " *";
  return name;
}

DocumentSummary document_summary(std::string_view path, bool rich_profile) {
  const std::string_view profile = rich_profile ? kRichProfile : kGfmProfile;
  std::string_view trimmed = trim_unicode(path);
  // A path made only of white space counts as no file, and the summary then has no Format line.
  if (trimmed.empty()) return {"Untitled", "No file selected\nProfile: " + std::string(profile)};
  const std::string shown = app_ui::display_path(trimmed);
  // A root such as "C:\" yields no component, so the whole shown path serves as the name.
  std::string name = final_component(shown).value_or(shown);
  // The format is decided from the trimmed path, not from the shown form, and does not depend on
  // the profile flag.
  const std::string format = nuv_document::is_native_document_path(trimmed) ? "NUV Rich Markdown (.nuv.md)"
                                                                             : "Plain Markdown (.md)";
  return {std::move(name), shown + "\nFormat: " + format + "\nProfile: " + std::string(profile)};
}

// The result has at most `limit` clusters including the ellipsis, except that non-empty text with
// limit 0 still gives "…". Text of exactly `limit` clusters is shortened too: with limit 3, three
// clusters become two and "…".
std::string truncate_graphemes(std::string_view text, std::size_t limit) {
  // Walk at most `limit` clusters: fewer than `limit` means the text stays.
  std::size_t count = 0, at = 0, keep_end = 0;
  while (at < text.size() && count < limit) {
    at = platform::unicode::next_grapheme_boundary(text, at);
    ++count;
    // Remembers the byte offset after cluster limit - 1, so the final cut never splits a cluster
    // and needs no second walk.
    if (limit >= 1 && count == limit - 1) keep_end = at;
  }
  // Must come before the ellipsis cases, so that short text, including empty text with limit 1,
  // returns unchanged.
  if (count < limit) return std::string(text);
  if (limit < 2) return text.empty() ? std::string() : std::string("…");
  return std::string(text.substr(0, keep_end)) + "…";
}

// Indent and title width always sum to 204. Level 3 gives d = 2, hence indent 20, 26 for the third
// value and width 184; each further level moves 10 from the width to the indent.
OutlineRowMetrics outline_row_metrics(int level) {
  if (level < 1 || level > 6) return {"H", 0, 30, 204, ""};
  const int d = level - 1;
  return {"H" + std::to_string(level), 10.0f * float(d), std::size_t(30 - 2 * d), 204.0f - 10.0f * float(d),
          "Heading " + std::to_string(level)};
}

std::string zoom_label(float zoom) { return std::to_string(int(std::lround(zoom * 100.0f))) + "%"; }

int zoom_fill_index(float zoom) {
  // Rounding absorbs float error: 0.7 gives a quotient close to 2, which plain truncation could
  // turn into 1.
  const float ix = std::round((zoom - 0.5f) / 0.1f);
  // Written as a negation so that NaN also ends at 0 and never reaches the integer conversion.
  if (!(ix > 0)) return 0;
  return int(std::min(ix, 15.0f));
}

bool physical_size_usable(const PhysicalSizing& s) {
  // Has to run first: it protects both the table lookup and the dereference of the display size
  // below.
  if (s.paper > 5 || !s.display) return false;
  const auto [px, mm] = *s.display;
  const auto finite_positive = [](float v) { return std::isfinite(v) && v > 0; };
  if (!finite_positive(s.page_width) || !finite_positive(px) || !std::isfinite(mm) || mm < 100 || mm > 2000)
    return false;
  const float per_mm = px / mm;
  if (!(per_mm >= 2 && per_mm <= 16)) return false;
  // Ratio of the paper's real width in display pixels to the page width. 1920 px over 508 mm is
  // about 3.78 px per mm, so 210 mm on a 720 page gives about 1.10, inside the accepted range.
  const float scale = kPaperWidthsMm[s.paper] * per_mm / s.page_width;
  return std::isfinite(scale) && scale >= 0.65f && scale <= 3.0f;
}

// The mode is tested before the display, so outside Pages mode the note never mentions a missing
// size.
std::string physical_sizing_note(const PhysicalSizing& s) {
  if (!s.pages) return std::string(kPhysicalOnlyInPages);
  if (!physical_size_usable(s)) return std::string(kPhysicalUnavailable);
  return "Physical page base: " + std::to_string(std::lround(s.page_base_scale * 100.0f)) +
         "% · Screen-size correction: " + std::to_string(std::lround(s.screen_size_correction * 100.0f)) + "%";
}

std::vector<RulerTick> ruler_ticks(float page_width, float scale) {
  std::vector<RulerTick> ticks;
  // A zero, negative or non-finite scale would break the step or the division below, so such input
  // gives no ticks. A negative page width passes, but the loop then never starts.
  if (!(scale > 0) || !std::isfinite(scale) || !std::isfinite(page_width)) return ticks;
  const float w = page_width * scale, step = 20.0f * scale;
  // Converting a float outside the integer's range is undefined in C++, so large values are capped
  // and NaN becomes 0.
  const auto whole = [](float v) -> long long {
    if (std::isnan(v)) return 0;
    if (v >= float(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return static_cast<long long>(v);
  };
  for (float x = 0; x <= w; x += step) {
    // Height and label are chosen in unscaled page units, so zooming moves a tick without changing
    // its kind.
    const long long p = whole(x / scale);
    RulerTick t{x, p % 100 == 0 ? 12.0f : p % 50 == 0 ? 8.0f : 4.0f, std::nullopt};
    // Ticks at either edge stay unlabelled: a 700 wide page has a tall tick at 700 but its last
    // label is 60.
    if (p % 100 == 0 && x > 0 && x < w) t.label = int(whole(x / scale / 10.0f));
    ticks.push_back(t);
  }
  return ticks;
}

float page_width_for_paper(std::uint32_t paper, float custom_width) {
  switch (paper) {
    case 0: return 720;
    case 1: case 2: return 760;
    // Papers 3 to 5 scale a base width by the ratio of their millimetres, here 720 * 297 / 210,
    // about 1018.
    case 3: return 720.0f * 297.0f / 210.0f;
    case 4: return 760.0f * 279.4f / 215.9f;
    case 5: return 760.0f * 355.6f / 215.9f;
    // Zero, negative and NaN custom widths all fail the comparison and fall back to 720.
    default: return custom_width > 0 ? custom_width : 720;
  }
}

std::pair<float, float> page_margins(std::uint32_t preset, std::pair<float, float> custom) {
  switch (preset) {
    case 0: return {40, 40};
    case 1: return {80, 80};
    case 2: return {120, 120};
    // Any other preset returns the custom pair exactly as given, with no default for zero.
    default: return custom;
  }
}

}  // namespace editor_app_chrome
