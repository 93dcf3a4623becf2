// Reads arbitrary text as settings.conf, as the shell does at start, and
// checks that the settings read are within their ranges and that writing them
// and reading the text again gives the same settings.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/check.h"
#include "app_state/settings.h"
#include "platform/unicode/unicode.h"

using nuv_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The settings file is refused whole when it is not UTF-8.
  if (!platform::unicode::is_valid_utf8(text)) return -1;
  const app_state::AppSettings settings = app_state::parse_settings(text);
  for (float f : {settings.reading_size, settings.reading_leading, settings.reading_width, settings.markup_font_size,
                  settings.meta_font_size, settings.source_preview_split_ratio,
                  settings.physical_page_scale_adjustment}) {
    check(std::isfinite(f), "a number setting is not finite");
  }
  check(settings.markup_font_size >= 10 && settings.markup_font_size <= 24, "markup font size out of range");
  check(settings.source_preview_split_ratio >= 0.2f && settings.source_preview_split_ratio <= 0.8f,
        "split ratio out of range");
  auto written = app_state::settings_text(settings);
  if (!written) return 0;
  app_state::AppSettings again = app_state::parse_settings(*written);
  // Writing records the editor mode explicitly when it is written at all.
  again.editor_mode_explicit = settings.editor_mode_explicit;
  check(again == settings, "settings change when written and read again");
  return 0;
}
