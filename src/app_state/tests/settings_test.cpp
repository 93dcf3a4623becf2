/*
 * Checks the settings format in three stages: parsing text, producing text, and going through the
 * file in the per-user folder. The first two work purely in memory and use no fixture; the last
 * needs the redirected folder so that saving and loading find their own path there. Expected
 * values spell out the defaults and limits, so changing either in the code means changing them
 * here too.
 */
#include "app_state/settings.h"

#include <filesystem>

#include "test_folder.h"

using app_state::AppSettings;

TEST(SettingsParse, KeysAndValuesFollowTheirRules) {
    struct Case {
        const char* text;
        // Lambdas without captures convert to this plain function pointer, so a row can see
        // nothing but the parsed settings.
        void (*check)(const AppSettings&);
    };
    const Case cases[] = {
        {"", [](const AppSettings& s) { EXPECT_EQ(s, AppSettings{}); }},
        {"\n\n  \n", [](const AppSettings& s) { EXPECT_EQ(s, AppSettings{}); }},
        {"  theme_mode  =  dark \r\n", [](const AppSettings& s) { EXPECT_EQ(s.theme_mode, "dark"); }},
        {"theme_mode=Dark", [](const AppSettings& s) { EXPECT_EQ(s.theme_mode, "system"); }},
        {"theme_mode=dark\ntheme_mode=bogus", [](const AppSettings& s) { EXPECT_EQ(s.theme_mode, "system"); }},
        {"editor_mode=other",
         [](const AppSettings& s) {
             EXPECT_EQ(s.editor_mode, "text");
             // The fallback equals the default, so this flag is the only sign that the line was
             // seen.
             EXPECT_TRUE(s.editor_mode_explicit);
         }},
        {"show_left_sidebar=no\nfocus_mode=TRUE",
         [](const AppSettings& s) {
             // "no" is not "false", so the sidebar stays on; "TRUE" is not "true", so focus mode
             // stays off.
             EXPECT_TRUE(s.show_left_sidebar);
             EXPECT_FALSE(s.focus_mode);
         }},
        {"show_right_sidebar=false\nsource_preview_visible=true",
         [](const AppSettings& s) {
             EXPECT_FALSE(s.show_right_sidebar);
             EXPECT_TRUE(s.source_preview_visible);
         }},
        {"markup_font_size=40\nmeta_font_size=x",
         [](const AppSettings& s) {
             // 40 is cut to the upper limit of 24, while "x" is no number and gives the fallback
             // 13.
             EXPECT_EQ(s.markup_font_size, 24);
             EXPECT_EQ(s.meta_font_size, 13);
         }},
        {"reading_size=100\nreading_leading=nan\nreading_width=10",
         [](const AppSettings& s) {
             // The finite values go to the nearest limit, 100 to 28 and 10 to 480; NaN has no
             // nearest limit and returns to 1.6.
             EXPECT_EQ(s.reading_size, 28);
             EXPECT_EQ(s.reading_leading, 1.6f);
             EXPECT_EQ(s.reading_width, 480);
         }},
        {"source_preview_split_ratio=0.95\nphysical_page_scale_adjustment=inf",
         [](const AppSettings& s) {
             EXPECT_EQ(s.source_preview_split_ratio, 0.8f);
             // Infinity takes the fallback of 1, not the upper limit of 1.2.
             EXPECT_EQ(s.physical_page_scale_adjustment, 1.0f);
         }},
        {"onboarding_v1=completed\nonboarding_v1=later", [](const AppSettings& s) { EXPECT_FALSE(s.onboarding_v1); }},
        {"reading_font=Fancy\nmarkup_font_family=  \n#theme_mode=dark",
         [](const AppSettings& s) {
             EXPECT_EQ(s.reading_font, "System");
             EXPECT_EQ(s.markup_font_family, "Monospace");
             // There is no comment syntax: "#theme_mode" is simply an unknown key, so the default
             // remains.
             EXPECT_EQ(s.theme_mode, "system");
         }},
        {"\xC2\xA0spelling_language\xE2\x80\x83=off", [](const AppSettings& s) { EXPECT_EQ(s.spelling_language, "off"); }},
    };
    for (const auto& c : cases) {
        // Names the input in a failure message, since the rows share the same checking code.
        SCOPED_TRACE(c.text);
        c.check(app_state::parse_settings(c.text));
    }
}

TEST(SettingsWrite, DefaultsRoundTripAndSkippedOnboardingOmitsTheMode) {
    AppSettings s;
    auto text = app_state::settings_text(s);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("reading_size=18\nreading_leading=1.6\nreading_width=760\n"), std::string::npos);
    EXPECT_NE(text->find("source_preview_split_ratio=0.5\n"), std::string::npos);
    EXPECT_NE(text->find("physical_page_scale_adjustment=1\n"), std::string::npos);
    // One line for each setting that is written unconditionally, plus the editor mode. The
    // onboarding state and the two update strings are unset here and add none, so a new setting
    // changes this count.
    EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 21);
    auto read_back = app_state::parse_settings(*text);
    EXPECT_TRUE(read_back.editor_mode_explicit);  // the file names the mode now
    // The comparison covers every member, so the flag that parsing switched on has to be cleared
    // first.
    read_back.editor_mode_explicit = false;
    EXPECT_EQ(read_back, s);

    s.onboarding_v1 = "skipped";
    text = app_state::settings_text(s);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("editor_mode="), std::string::npos);
    EXPECT_TRUE(text->ends_with("markdown_input_rules=false\nonboarding_v1=skipped\n"));
    // Still 21: the onboarding line came in and the editor mode line went out.
    EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 21);

    // Written as it stands, this value would read back as two settings, the second switching focus
    // mode on.
    s.reading_font = "Serif\nfocus_mode=true";
    EXPECT_FALSE(app_state::settings_text(s).has_value());
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class SettingsFile : public AppDataFolder {};

TEST_F(SettingsFile, SaveAndLoadThroughTheStateFolder) {
    EXPECT_EQ(app_state::load_settings(), AppSettings{});
    AppSettings s;
    s.theme_mode = "dark";
    // 15.5 has an exact binary form and lies between 10 and 24, so it can be compared for equality
    // after the round trip.
    s.markup_font_size = 15.5f;
    // An old leftover must neither block the save nor be taken for its temporary file, whose name
    // starts with ".settings.tmp-".
    write(nuv_ + "/settings.tmp", "left over from a failed save");
    ASSERT_TRUE(app_state::save_settings(s));
    EXPECT_EQ(app_state::load_settings().theme_mode, "dark");
    EXPECT_EQ(app_state::load_settings().markup_font_size, 15.5f);
    // Fails if the save leaves its own temporary file behind.
    for (const auto& entry : std::filesystem::directory_iterator(nuv_))
        EXPECT_TRUE(entry.path().filename() == "settings.conf" || entry.path().filename() == "settings.tmp")
            << entry.path();

    // The first line is valid, but the bytes FF and FE never occur in UTF-8, so the theme is
    // discarded with the rest.
    write(nuv_ + "/settings.conf", "theme_mode=light\n\xff\xfe");
    EXPECT_EQ(app_state::load_settings(), AppSettings{});  // not UTF-8: defaults
}

TEST_F(SettingsFile, ErrorsWithoutAParent) {
    // A bare name has no slash, so the error comes back before a folder or file is created.
    auto bare = app_state::write_state_file("settings.conf", "x");
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error().message, "state file path does not have a parent directory");
}
