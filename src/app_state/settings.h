// Per-user preferences kept in settings.conf, and the writer that replaces
// the small per-user state files safely.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/os/files.h"

namespace app_state {

// A failed state-file operation: the kind and the sentence to show.
using IoError = platform::os::FileError;

struct AppSettings {
    std::string reading_font = "System";
    float reading_size = 18;
    float reading_leading = 1.6f;
    float reading_width = 760;
    std::string theme_mode = "system";
    std::string editor_mode = "text";
    std::string toolbar_display_mode = "icons";
    bool show_left_sidebar = true;
    bool show_right_sidebar = true;
    bool source_preview_visible = false;
    float source_preview_split_ratio = 0.5f;
    bool focus_mode = false;
    std::string markup_font_family = "Monospace";
    std::string meta_font_family = "Monospace";
    float markup_font_size = 13;
    float meta_font_size = 13;
    std::string spelling_language = "en-ru";
    float physical_page_scale_adjustment = 1.0f;
    bool auto_download_updates = false;
    std::string mermaid_layout_policy = "preserve_direction";
    bool markdown_input_rules = false;
    std::optional<std::string> onboarding_v1;  // "skipped" or "completed"
    // The plain update check's manifest address; empty: the build's default.
    std::string update_manifest_url;
    // A certificate authority (PEM file) the update checks trust besides the
    // system's, for a test release service; empty: none. Signed releases
    // are checked by their signatures whatever the connection trusts.
    std::string update_ca_file;
    // The editor mode was read from the file or chosen, rather than defaulted.
    bool editor_mode_explicit = false;

    // Brings the reading appearance into its allowed ranges.
    void normalize();

    bool operator==(const AppSettings&) const = default;
};

// The per-user folder of every store (platform::os::user_data_folder);
// none when it cannot be determined.
std::optional<std::string> app_data_dir();
std::optional<std::string> settings_path();

// Reads settings.conf; a missing or unreadable file gives the defaults.
AppSettings load_settings();
AppSettings parse_settings(std::string_view text);

// Writes settings.conf whole. Values holding a line break or NUL are refused,
// since they could not be read back as one line.
std::expected<void, IoError> save_settings(const AppSettings& settings);
std::expected<std::string, IoError> settings_text(const AppSettings& settings);

// Replaces a small state file: the bytes go to a fresh temporary file beside
// it, which is flushed and renamed over the target. Missing folders are made.
std::expected<void, IoError> write_state_file(const std::string& path, std::string_view bytes);

// The value when it is one of the allowed ones, else the fallback.
std::string allowed_value(std::string_view value, std::span<const std::string_view> allowed, std::string_view fallback);
// The value, or "Monospace" when it is empty.
std::string font_family_value(std::string_view value);

}  // namespace app_state
