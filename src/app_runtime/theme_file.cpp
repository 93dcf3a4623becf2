/*
 * Turns the user's theme file into two finished palettes in stages: read the bytes under a size
 * cap, check the encoding, parse the JSON, read it into override records, then apply those to
 * fresh built-in palettes. An error at any stage travels up as text, and read_interface_theme
 * turns it into a warning beside the untouched built-in theme. Value checks on fonts, scale and
 * colours wait for the apply stage, after the whole structure has been read.
 */
#include "app_runtime/theme_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "app_state/settings.h"
#include "app_state/trim.h"
#include "nuv_editor/source_editor.h"
#include "platform/json/read.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/unicode/unicode.h"

namespace app_runtime {
namespace {

namespace json = platform::json;

constexpr std::string_view kBadFamily = "font family must be a nonempty single-line name (up to 256 bytes)";
constexpr std::string_view kBadScale = "interface font scale must be between 0.8 and 1.4";
constexpr std::string_view kBadColor = "expected #RRGGBB or #RRGGBBAA";


// The 256 limit counts bytes, not characters, and applies after trimming. The result is the
// resolved family, which can differ from the name given.
std::expected<std::string, std::string> checked_family(std::string_view raw) {
    std::string_view name = app_state::trim_white_space(raw);
    if (name.empty() || name.size() > 256) return std::unexpected(std::string(kBadFamily));
    for (size_t i = 0; i < name.size();) {
        auto cp = platform::unicode::decode(name, i);
        // Tests decoded code points because single bytes would mislead: U+00C0 is stored as C3 80,
        // and its second byte alone would look like a control character.
        if (cp.value <= 0x1f || (cp.value >= 0x7f && cp.value <= 0x9f)) return std::unexpected(std::string(kBadFamily));
        i += cp.length;
    }
    return source_editor::resolve_font_family(name);
}

// The order here fixes the indices that read_typography passes to get: 0, 1 and 2. The other two
// field tables are tied to their readers in the same way.
constexpr json::Field kTypographyFields[] = {{"font_family", json::Presence::Optional},
                                             {"monospace_font_family", json::Presence::Optional},
                                             {"scale", json::Presence::Optional}};
constexpr json::RecordSpec kTypographySpec{"struct TypographyOverrides", kTypographyFields, false, true};

// An absent or null record is a success holding an empty optional, so callers test twice: once for
// an error, once for a record.
std::expected<std::optional<TypographyOverrides>, json::Error> read_typography(const json::Value* v) {
    if (!v || v->is_null()) return std::optional<TypographyOverrides>();
    auto rec = json::read_record(*v, kTypographySpec);
    if (!rec) return std::unexpected(rec.error());
    TypographyOverrides t;
    auto family = json::read_optional<std::string>(rec->get(0), json::read_string);
    if (!family) return std::unexpected(family.error());
    auto mono = json::read_optional<std::string>(rec->get(1), json::read_string);
    if (!mono) return std::unexpected(mono.error());
    auto scale = json::read_optional<float>(rec->get(2), json::read_f32);
    if (!scale) return std::unexpected(scale.error());
    t.font_family = *family;
    t.monospace_font_family = *mono;
    t.scale = *scale;
    return std::optional<TypographyOverrides>(t);
}

struct AppearanceOverrides {
    // Being sorted, the map also decides which bad colour is reported first: background comes
    // before bg, whatever their order in the file.
    std::map<std::string, std::string> colors;  // the last value of a key given twice
    std::optional<TypographyOverrides> typography;
};

constexpr json::Field kOverrideFields[] = {{"colors", json::Presence::Optional},
                                           {"typography", json::Presence::Optional}};
constexpr json::RecordSpec kOverrideSpec{"struct ThemeOverrides", kOverrideFields, false, true};

std::expected<AppearanceOverrides, json::Error> read_overrides(const json::Value* v) {
    AppearanceOverrides out;
    if (!v || v->is_null()) return out;
    auto rec = json::read_record(*v, kOverrideSpec);
    if (!rec) return std::unexpected(rec.error());
    if (const json::Value* colors = rec->present(0)) {
        auto members = json::read_map(*colors);
        if (!members) return std::unexpected(members.error());
        for (const auto& m : *members) {
            auto text = json::read_string(m.value);
            if (!text) return std::unexpected(text.error());
            // Assignment lets a later duplicate replace an earlier one, where emplace would keep
            // the first. Only the surviving text is later checked as a colour.
            out.colors[m.key] = *text;
        }
    }
    auto typography = read_typography(rec->get(1));
    if (!typography) return std::unexpected(typography.error());
    out.typography = *typography;
    return out;
}

constexpr json::Field kThemeFields[] = {{"version", json::Presence::Optional},
                                        {"typography", json::Presence::Optional},
                                        {"light", json::Presence::Optional},
                                        {"dark", json::Presence::Optional}};
constexpr json::RecordSpec kThemeSpec{"struct ThemeFile", kThemeFields, false, true};

std::optional<std::string> appdata_theme_path() {
    auto folder = app_state::app_data_dir();
    if (!folder) return std::nullopt;
    return platform::os::join_path(*folder, "ui-theme.json", platform::os::native_path_flavor());
}

}  // namespace


// Changes the palette field by field, so a failure can leave it partly updated; theme_from_text
// then drops the whole result. Fields without a value keep what the palette already holds, which
// lets two records be layered.
std::expected<void, std::string> apply_theme_typography(theme::InterfacePalette& palette,
                                                        const TypographyOverrides& typography) {
    if (typography.font_family) {
        palette.font_family_overridden = true;
        auto family = checked_family(*typography.font_family);
        if (!family) return std::unexpected(family.error());
        palette.font_family = *family;
    }
    if (typography.monospace_font_family) {
        auto family = checked_family(*typography.monospace_font_family);
        if (!family) return std::unexpected(family.error());
        palette.monospace_font_family = *family;
    }
    if (typography.scale) {
        const float scale = *typography.scale;
        if (!std::isfinite(scale) || !(scale >= 0.8f && scale <= 1.4f)) return std::unexpected(std::string(kBadScale));
        // Scales the base sizes, not the palette's current ones, so a second record replaces the
        // first one's scale.
        for (size_t i = 0; i < theme::kTextSizeCount; ++i) palette.text_sizes[i] = theme::kBaseTextSizes[i] * scale;
    }
    return {};
}

std::expected<theme::InterfaceTheme, std::string> theme_from_text(std::string_view text) {
    // Duplicates are kept so that the readers can decide: a repeated colour key is allowed, a
    // repeated record field is an error.
    auto doc = json::parse(text, {.duplicates = json::Duplicates::Keep});
    if (!doc) return std::unexpected(doc.error().text());
    auto rec = json::read_record(*doc, kThemeSpec);
    if (!rec) return std::unexpected(rec.error().text());
    auto version = json::read_optional<std::uint32_t>(rec->get(0), json::read_u32);
    if (!version) return std::unexpected(version.error().text());
    auto typography = read_typography(rec->get(1));
    if (!typography) return std::unexpected(typography.error().text());
    auto light = read_overrides(rec->get(2));
    if (!light) return std::unexpected(light.error().text());
    auto dark = read_overrides(rec->get(3));
    if (!dark) return std::unexpected(dark.error().text());
    // A file without a version counts as version 1. The double dereference below is reached only
    // when a version was given. As the records are read first, an unknown field is reported ahead
    // of a wrong version.
    if (version->value_or(1) != 1)
        return std::unexpected("unsupported interface theme version " + std::to_string(**version));

    theme::InterfaceTheme result{theme::build_palette(false), theme::build_palette(true)};
    struct Appearance {
        const char* name;
        theme::InterfacePalette& palette;
        const AppearanceOverrides& overrides;
    };
    const Appearance appearances[] = {{"light", result.light, *light}, {"dark", result.dark, *dark}};
    for (const auto& a : appearances) {
        // The shared record goes first so that the appearance's own one can override it field by
        // field. A bad shared value still rejects the file, even if both appearances override it.
        if (*typography)
            if (auto r = apply_theme_typography(a.palette, **typography); !r) return std::unexpected(r.error());
        if (a.overrides.typography)
            if (auto r = apply_theme_typography(a.palette, *a.overrides.typography); !r)
                return std::unexpected(r.error());
        for (const auto& [key, value] : a.overrides.colors) {
            auto color = theme::parse_hex_color(value);
            // The value is checked before the key, so an unknown key with a malformed colour gets
            // this message, not the one about the key.
            if (!color) return std::unexpected(std::string(a.name) + "." + key + ": " + std::string(kBadColor));
            if (auto r = theme::palette_slot(a.palette, key, *color); !r) return std::unexpected(r.error());
        }
    }
    return result;
}

// Starts from the built-in palettes and replaces them only as the last step, so each early return
// carries a usable theme.
ThemeLoad read_interface_theme() {
    ThemeLoad load{{theme::build_palette(false), theme::build_palette(true)}, std::nullopt};
    auto path = appdata_theme_path();
    if (!path) return load;
    auto reject = [&](const std::string& why) {
        load.warning = "Ignoring interface theme " + *path + ": " + why;
        return load;
    };
    auto bytes = platform::os::read_file_capped(*path, kThemeFileLimit);
    if (!bytes) {
        // The file is optional, so its absence is silent; other read errors produce a warning.
        if (bytes.error().kind == platform::os::FileErrorKind::NotFound) return load;
        if (bytes.error().kind == platform::os::FileErrorKind::TooLarge) return reject("interface theme exceeds 64 KiB");
        return reject(bytes.error().message);
    }
    if (!platform::unicode::is_valid_utf8(*bytes)) return reject("stream did not contain valid UTF-8");
    auto theme = theme_from_text(*bytes);
    if (!theme) return reject(theme.error());
    load.theme = std::move(*theme);
    return load;
}

void load_interface_theme() {
    auto& store = theme::application_theme();
    // Checked before reading, so a repeated call neither touches the disk nor prints the warning
    // again.
    if (store.installed()) return;
    auto load = read_interface_theme();
    if (load.warning) std::fprintf(stderr, "%s\n", load.warning->c_str());
    store.install(std::move(load.theme));
}

}  // namespace app_runtime
