/*
 * Turns preferences into key=value lines and back, and supplies the atomic writer that the other
 * state files use as well. Loading goes from the per-user path through a UTF-8 check to the
 * parser, which starts from the defaults, overrides them line by line and ends by normalizing the
 * reading values. Saving builds the complete text first and only then replaces the file. The two
 * directions differ in strictness: reading falls back silently on bad values, while writing
 * reports an error for a value that would break the line format.
 */
#include "app_state/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/base/number.h"
#include "platform/os/paths.h"
#include "app_state/trim.h"
#include "file_access/file_access.h"
#include "platform/unicode/unicode.h"

namespace app_state {
namespace {

using platform::os::FileError;
using platform::os::FileErrorKind;

// These words are matched exactly, case included. A new mode must be added to its table, or
// parse_settings turns it into the fallback on the next load.
constexpr std::string_view kThemeModes[] = {"system", "light", "dark"};
constexpr std::string_view kEditorModes[] = {"text", "meta", "markup"};
constexpr std::string_view kToolbarModes[] = {"text", "icons", "icons_text"};
constexpr std::string_view kSpellingLanguages[] = {"off", "en", "ru", "en-ru"};
constexpr std::string_view kLayoutPolicies[] = {"preserve_direction", "adapt_to_page"};
// Checked in normalize() rather than while parsing, so a font set in code is covered too when the
// caller normalizes.
constexpr std::string_view kReadingFonts[] = {"Serif", "Monospace", "System"};

std::optional<float> parse_number(std::string_view v) {
    auto f = platform::base::parse_float(v);
    if (!f) return std::nullopt;
    return *f;
}

// Text that is no number, NaN and infinity all give the fallback; only finite values are clamped.
// With the range 0.2 to 0.8, "0.95" gives 0.8, while "inf" gives the fallback and not 0.8. The
// finite test must come first, since std::clamp passes NaN through.
float clamped_or(std::string_view v, float fallback, float lo, float hi) {
    auto f = parse_number(v);
    if (!f || !std::isfinite(*f)) return fallback;
    return std::clamp(*f, lo, hi);
}

}  // namespace

// Works by code point, because white space such as U+00A0 takes two bytes in UTF-8. An invalid
// sequence stops the trimming at that end. The result is a view into the caller's text and must
// not outlive it.
std::string_view trim_white_space(std::string_view s) {
    namespace u = platform::unicode;
    while (!s.empty()) {
        auto cp = u::decode(s, 0);
        if (!cp.valid || !u::is_white_space(cp.value)) break;
        s.remove_prefix(cp.length);
    }
    while (!s.empty()) {
        auto cp = u::decode_before(s, s.size());
        if (!cp.valid || !u::is_white_space(cp.value)) break;
        s.remove_suffix(cp.length);
    }
    return s;
}

// Non-finite numbers return to the same defaults the struct starts with, and finite ones move to
// the nearest limit: a size of 100 becomes 28. The writer does not call this, so values changed in
// code are saved as they stand unless the caller normalizes first.
void AppSettings::normalize() {
    if (std::find(std::begin(kReadingFonts), std::end(kReadingFonts), reading_font) == std::end(kReadingFonts))
        reading_font = "System";
    reading_size = std::isfinite(reading_size) ? std::clamp(reading_size, 12.0f, 28.0f) : 18.0f;
    reading_leading = std::isfinite(reading_leading) ? std::clamp(reading_leading, 1.2f, 2.0f) : 1.6f;
    reading_width = std::isfinite(reading_width) ? std::clamp(reading_width, 480.0f, 1100.0f) : 760.0f;
}

std::string allowed_value(std::string_view value, std::span<const std::string_view> allowed, std::string_view fallback) {
    for (auto a : allowed)
        if (a == value) return std::string(value);
    return std::string(fallback);
}

// Unlike the reading font, a name that is not empty is taken without checking it against a list.
std::string font_family_value(std::string_view value) {
    return value.empty() ? std::string("Monospace") : std::string(value);
}

std::optional<std::string> app_data_dir() {
    auto folder = platform::os::user_data_folder();
    // An empty folder name is folded into "none", so callers have a single case to test.
    if (!folder || folder->empty()) return std::nullopt;
    return std::move(*folder);
}

std::optional<std::string> settings_path() {
    auto dir = app_data_dir();
    if (!dir) return std::nullopt;
    return platform::os::join_path(*dir, "settings.conf", platform::os::native_path_flavor());
}

// Never fails: lines without '=' and unknown keys are skipped, and when a key repeats, the last
// line decides, even if its value is bad and falls back.
AppSettings parse_settings(std::string_view text) {
    AppSettings s;
    size_t start = 0;
    // The start may equal the size, which yields one last empty line after a trailing newline. For
    // "a=1\n" the starts are 0, then 4, then 5, and 5 exceeds the size of 4 and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Only the first '=' splits, so a value may contain more of them: "k=a=b" gives the value
        // "a=b".
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = trim_white_space(line.substr(0, eq));
        std::string_view v = trim_white_space(line.substr(eq + 1));

        // Flags lean towards their defaults: the sidebars stay on unless the value is exactly
        // "false", and the other flags are on only for exactly "true". The three reading numbers
        // are stored unclamped here and left to normalize().
        if (key == "theme_mode") s.theme_mode = allowed_value(v, kThemeModes, "system");
        else if (key == "editor_mode") {
            s.editor_mode = allowed_value(v, kEditorModes, "text");
            // Set even when the value was unknown and fell back to "text", because the file did
            // name a mode; settings_text uses this flag to decide whether to write the line.
            s.editor_mode_explicit = true;
        } else if (key == "toolbar_display_mode") s.toolbar_display_mode = allowed_value(v, kToolbarModes, "icons");
        else if (key == "spelling_language") s.spelling_language = allowed_value(v, kSpellingLanguages, "en-ru");
        else if (key == "mermaid_layout_policy") s.mermaid_layout_policy = allowed_value(v, kLayoutPolicies, "preserve_direction");
        else if (key == "reading_font") s.reading_font = std::string(v);
        else if (key == "markup_font_family") s.markup_font_family = font_family_value(v);
        else if (key == "meta_font_family") s.meta_font_family = font_family_value(v);
        else if (key == "show_left_sidebar") s.show_left_sidebar = v != "false";
        else if (key == "show_right_sidebar") s.show_right_sidebar = v != "false";
        else if (key == "source_preview_visible") s.source_preview_visible = v == "true";
        else if (key == "focus_mode") s.focus_mode = v == "true";
        else if (key == "markdown_input_rules") s.markdown_input_rules = v == "true";
        else if (key == "auto_download_updates") s.auto_download_updates = v == "true";
        else if (key == "reading_size") s.reading_size = parse_number(v).value_or(18.0f);
        else if (key == "reading_leading") s.reading_leading = parse_number(v).value_or(1.6f);
        else if (key == "reading_width") s.reading_width = parse_number(v).value_or(760.0f);
        else if (key == "markup_font_size") s.markup_font_size = clamped_or(v, 13, 10, 24);
        else if (key == "meta_font_size") s.meta_font_size = clamped_or(v, 13, 10, 24);
        else if (key == "source_preview_split_ratio") s.source_preview_split_ratio = clamped_or(v, 0.5f, 0.2f, 0.8f);
        else if (key == "physical_page_scale_adjustment") s.physical_page_scale_adjustment = clamped_or(v, 1.0f, 0.8f, 1.2f);
        else if (key == "update_manifest_url") s.update_manifest_url = std::string(v);
        else if (key == "update_ca_file") s.update_ca_file = std::string(v);
        else if (key == "onboarding_v1") {
            // An unknown word clears the state, even one set by an earlier line.
            if (v == "skipped" || v == "completed") s.onboarding_v1 = std::string(v);
            else s.onboarding_v1.reset();
        }
    }
    s.normalize();
    return s;
}

AppSettings load_settings() {
    auto path = settings_path();
    if (!path) return AppSettings{};
    auto text = platform::os::read_file(*path);
    // One invalid byte discards the whole file in favour of the defaults; no part of it is
    // salvaged.
    if (!text || !platform::unicode::is_valid_utf8(*text)) return AppSettings{};
    return parse_settings(*text);
}

std::expected<std::string, IoError> settings_text(const AppSettings& s) {
    std::string out;
    bool bad_value = false;
    auto line = [&](std::string_view key, std::string_view value) {
        // The explicit length 3 keeps the NUL in the search set, as a plain literal would end
        // before it. A line break must be caught because the rest of the value would be read back
        // as another setting.
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) bad_value = true;
        out.append(key).append("=").append(value).append("\n");
    };
    auto number = [](float f) { return platform::base::format_float(f); };
    auto flag = [](bool b) { return b ? "true" : "false"; };
    // After a skipped onboarding with no mode chosen, the line is left out. Writing it would make
    // the next parse mark the mode as explicit and turn a default into a choice.
    const bool omit_mode = s.onboarding_v1 == "skipped" && !s.editor_mode_explicit;

    line("reading_font", s.reading_font);
    line("reading_size", number(s.reading_size));
    line("reading_leading", number(s.reading_leading));
    line("reading_width", number(s.reading_width));
    line("theme_mode", s.theme_mode);
    if (!omit_mode) line("editor_mode", s.editor_mode);
    line("toolbar_display_mode", s.toolbar_display_mode);
    line("show_left_sidebar", flag(s.show_left_sidebar));
    line("show_right_sidebar", flag(s.show_right_sidebar));
    line("source_preview_visible", flag(s.source_preview_visible));
    line("source_preview_split_ratio", number(s.source_preview_split_ratio));
    line("focus_mode", flag(s.focus_mode));
    line("markup_font_family", s.markup_font_family);
    line("meta_font_family", s.meta_font_family);
    line("markup_font_size", number(s.markup_font_size));
    line("meta_font_size", number(s.meta_font_size));
    line("spelling_language", s.spelling_language);
    line("physical_page_scale_adjustment", number(s.physical_page_scale_adjustment));
    line("auto_download_updates", flag(s.auto_download_updates));
    line("mermaid_layout_policy", s.mermaid_layout_policy);
    line("markdown_input_rules", flag(s.markdown_input_rules));
    if (s.onboarding_v1) line("onboarding_v1", *s.onboarding_v1);
    // Written only when set, so that a file without them stays as it was.
    if (!s.update_manifest_url.empty()) line("update_manifest_url", s.update_manifest_url);
    if (!s.update_ca_file.empty()) line("update_ca_file", s.update_ca_file);
    // Tested once after all the lines, so a bad value in whichever field yields an error and no
    // partial text.
    if (bad_value)
        return std::unexpected(IoError{FileErrorKind::InvalidInput, "a setting value holds a line break or NUL", 0});
    return out;
}

std::expected<void, IoError> save_settings(const AppSettings& settings) {
    auto path = settings_path();
    if (!path) return std::unexpected(IoError{FileErrorKind::NotFound, "app settings directory could not be determined", 0});
    auto text = settings_text(settings);
    // Returning before the write means a refused value leaves the existing file as it was.
    if (!text) return std::unexpected(text.error());
    return write_state_file(*path, *text);
}

std::expected<void, IoError> write_state_file(const std::string& path, std::string_view bytes) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::unexpected(IoError{FileErrorKind::InvalidInput, "state file path does not have a parent directory", 0});
    // For "/x.conf" the slash is at 0 and the substring would be empty, so the root is named
    // outright.
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    if (auto made = file_access::create_folders(folder); !made) return std::unexpected(made.error());
    // A fresh, exclusively created temporary name (not a fixed ".tmp"), so
    // two writers never share one temporary file.
    platform::os::AtomicReplaceOptions options;
    auto name = path.substr(slash + 1);
    auto dot = name.rfind('.');
    // "settings.conf" gives the prefix ".settings.tmp-". A name whose only dot comes first, such
    // as ".conf", is kept whole, since cutting at that dot would leave nothing.
    options.temp_prefix = "." + (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".tmp-";
    return platform::os::atomic_replace(path, bytes, options);
}

}  // namespace app_state
