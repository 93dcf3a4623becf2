// The inspector's shared rows and the reading appearance panel through the
// window: what each button changes, the spelling status line, the choice of
// a document style, and the reading choices with the settings they write.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "inspector/rows.h"
#include "inspector/tests/fixture.h"

namespace nuv::inspector::testing {
namespace {

namespace ea = editor_app;

// Reads the whole file as bytes, with no newline translation. A file that cannot be opened gives
// an empty string, so a later search fails its expectation and doesn't throw.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A window whose Document tab shows the given rows.
struct RowsWindow : InspectorWindow {
  explicit RowsWindow(std::function<std::vector<ui::AnyElement>(const PanelContext&)> rows) {
    // Only these rows: no other section draws buttons with the same ids.
    inspector_sections(t.app()) = InspectorSections{};
    // The rows are put in place before the document is opened, so the tests find them in the
    // window from their first click.
    inspector_sections(t.app()).document_style = std::move(rows);
    open("# Title\n\nFirst paragraph.\n");
  }
  // Where the window under test saves its settings. The file doesn't exist until something is
  // saved, so its absence shows that a click wrote nothing.
  fs::path settings() const { return dir / "appdata" / "NUV" / "settings.conf"; }
};

TEST(InspectorRows, SpellingStatusLine) {
  struct Case {
    const char* name;
    text_analysis::DocumentStatistics stats;
    std::string line;
  };
  // Builds the statistics of one case: a common status text first, then the changes the case
  // makes. Each row of the table therefore names just the fields that differ from the default.
  auto stats = [](auto f) {
    text_analysis::DocumentStatistics s;
    s.status = "English dictionary fallback.";
    f(s);
    return s;
  };
  const Case cases[] = {
      {"plain", stats([](auto&) {}), "English dictionary fallback. Readability is an English-only estimate."},
      {"off ignores the rest", stats([](auto& s) {
         // Off must win over all the rest. The pending check, the four unchecked words and the
         // note are set here to prove that none of them reaches the line.
         s.language = spellcheck::SpellingLanguage::Off;
         s.pending = true;
         s.unchecked_words = 4;
         s.message = "note";
       }),
       "Spelling is off. Readability remains an English-only estimate."},
      {"all parts in order", stats([](auto& s) {
         // Sets every optional part at once, which fixes their order: status, readability, word
         // list note, running check, unchecked count, message.
         s.fallback_without_word_list = true;
         s.pending = true;
         s.unchecked_words = 3;
         s.message = "This text is too large for live spelling; split it into smaller paragraphs.";
       }),
       "English dictionary fallback. Readability is an English-only estimate. English fallback uses a small "
       "built-in word list. Checking spelling\u2026 3 words were not checked because their language is "
       "unselected or unavailable. This text is too large for live spelling; split it into smaller paragraphs."},
      {"no unchecked words", stats([](auto& s) { s.unchecked_words = 0; s.message = "x"; }),
       "English dictionary fallback. Readability is an English-only estimate. x"},
  };
  for (const Case& c : cases) EXPECT_EQ(spelling_status_line(c.stats), c.line) << c.name;
}

TEST(InspectorRows, PaperKeepsTheWindowsOrientation) {
  // Each row is the paper picked, the current paper and the result. Values 0 to 2 are upright and
  // 3 to 5 the same sizes in landscape, so picking 0 while 4 is current gives 0 + 3 = 3. The
  // current value 6 lies outside both ranges and counts as upright, so 1 stays 1.
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> cases = {
      {0, 0, 0}, {1, 0, 1}, {2, 1, 2}, {0, 4, 3}, {1, 3, 4}, {2, 5, 5}, {1, 6, 1}};
  for (auto [paper, current, expected] : cases)
    EXPECT_EQ(paper_in_orientation(paper, current), expected) << paper << " in " << current;
}

TEST(InspectorRows, OptionButtonsRunTheirCommands) {
  RowsWindow w([](const PanelContext& p) {
    std::vector<ui::AnyElement> out;
    out.push_back(ui::div()
                      .flex_row()
                      .child(block_style_button("Heading 2", nd::BlockType::of(nd::BlockType::Kind::Heading2), false,
                                                p.palette, p.cx))
                      .child(block_style_button("Heading 5", nd::BlockType::of(nd::BlockType::Kind::Heading5), false,
                                                p.palette, p.cx))
                      .child(inline_style_button("Bold", nd::InlineStyle::of(nd::InlineStyle::Kind::Bold), false,
                                                 p.palette, p.cx)));
    // The selected flags are worked out from the editor each time the rows are built. The
    // remainder by 3 drops the orientation, so Legal shows as selected for both 2 and 5.
    out.push_back(ui::div()
                      .flex_row()
                      .child(margin_button("Wide", 2, p.editor.margin_preset == 2, p.palette, p.cx))
                      .child(paper_size_button("Legal", 2, 0, p.editor.paper_size % 3 == 2, p.palette, p.cx)));
    return out;
  });
  // Heading 2 on the focused paragraph changes its Markdown line only.
  w.with([](EditorApp& e, ui::Window& window, Ctx& cx) {
    // The style button acts on the focused block. Block 0 is the title and block 1 the paragraph,
    // and both the focus handle and the editor's own index are pointed at the paragraph.
    e.block_editors.at(1).read(cx.app()).focus_handle.focus(window);
    e.focused_block = 1;
  });
  w.click("inspector-block-style:Heading 2");
  EXPECT_EQ(w.source(), "# Title\n\n## First paragraph.\n");
  w.click("inspector-margin:Wide");
  EXPECT_EQ(w.e().margin_preset, 2u);
  w.with([](EditorApp& e, ui::Window&, Ctx&) { e.paper_size = 3; });  // A4 landscape
  w.click("inspector-paper-size:Legal");
  // The button asks for size 2, but the current paper 3 is landscape, so the result is 2 + 3 = 5.
  EXPECT_EQ(w.e().paper_size, 5u);
  // Only the three smallest headings carry the key tooltip.
  w.win->hover("inspector-block-style:Heading 5");
  // A tooltip appears after a delay. The test clock is moved past it by hand, and the pending work
  // must then run before the tooltip can be found.
  w.t.advance_clock(std::chrono::seconds(2));
  w.t.run_until_parked();
  EXPECT_TRUE(w.shown("hover-tooltip"));
  // Moving to Heading 2 has to take the earlier tooltip away as well as show none of its own.
  w.win->hover("inspector-block-style:Heading 2");
  w.t.advance_clock(std::chrono::seconds(2));
  w.t.run_until_parked();
  EXPECT_FALSE(w.shown("hover-tooltip"));
}

TEST(InspectorRows, ThemeOptionSwitchesOnlyWhenNotInEffect) {
  RowsWindow w([](const PanelContext& p) {
    std::vector<ui::AnyElement> out;
    const bool dark = p.editor.dark_appearance;
    out.push_back(ui::div()
                      .flex_row()
                      .child(theme_option("\u2600\ufe0f Light", false, !dark, p.palette, p.cx))
                      .child(theme_option("\U0001F319 Dark", true, dark, p.palette, p.cx, false)));
    return out;
  });
  // The window starts in the light appearance, so this click picks the option already in effect.
  w.click("inspector-theme:\u2600\ufe0f Light");
  EXPECT_FALSE(w.e().dark_appearance);
  EXPECT_FALSE(fs::exists(w.settings()));  // nothing saved for the option in effect
  w.click("inspector-theme:\U0001F319 Dark");
  EXPECT_TRUE(w.e().dark_appearance);
  EXPECT_EQ(w.e().theme_mode, 2);
  EXPECT_NE(read_file(w.settings()).find("theme_mode=dark"), std::string::npos) << read_file(w.settings());
  w.click("inspector-theme:\u2600\ufe0f Light");
  EXPECT_FALSE(w.e().dark_appearance);
  // Going back to light stores the explicit light mode 1. It doesn't return to mode 0, which
  // follows the system.
  EXPECT_EQ(w.e().theme_mode, 1);
}

TEST(InspectorRows, ChoosingADocumentStyle) {
  // No rows are needed, because the test calls the choice function directly with its own list of
  // options.
  RowsWindow w([](const PanelContext&) { return std::vector<ui::AnyElement>{}; });
  document_style::DocumentStyle serif;
  serif.font_family = "Serif";
  serif.base_font_size = 16;
  // The second option has an empty key on purpose: choosing an empty key must still be reported as
  // unavailable, although an entry with that key exists.
  const std::vector<StyleSelectorOption> options = {
      {"default", "Default", "Built in", document_style::DocumentStyle{}},
      {"", "Keyless", "", serif},
      {"user-1", "Letters", "Custom", serif},
  };
  struct Case {
    const char* key;
    std::string family;
    std::string status;
    std::uint8_t kind;
  };
  // The order matters, because the window keeps its style from one case to the next. The three
  // choices that must leave the font at System come before the one that changes it.
  const Case cases[] = {
      {"@document", "System", "", 0},
      {"gone", "System", std::string(kStyleUnavailable), 2},
      {"", "System", std::string(kStyleUnavailable), 2},
      {"user-1", "Serif", "Letters style applied", 1},
  };
  for (const Case& c : cases) {
    w.with([&](EditorApp& e, ui::Window&, Ctx& cx) {
      // Clears the last case's message, so that an empty status afterwards proves the choice
      // itself said nothing.
      e.set_status("", ea::StatusKind::Neutral);
      choose_document_style(e, c.key, options, cx);
    });
    EXPECT_EQ(w.e().document_font_family, c.family) << c.key;
    EXPECT_EQ(w.e().status_message, c.status) << c.key;
    if (!c.status.empty()) {
      EXPECT_EQ(w.e().status_kind, c.kind) << c.key;
    }
  }
  EXPECT_FLOAT_EQ(w.e().base_font_size, 16);
}

// Reading appearance, in Flow with the document locked for reading.
struct ReadingWindow : InspectorWindow {
  ReadingWindow() {
    open("# Title\n\nText.\n");
    with([](EditorApp& e, ui::Window&, Ctx& cx) {
      e.view_mode = ea::ViewMode::Flow;
      e.editing_enabled = false;
      cx.notify();
    });
  }
  fs::path settings() const { return dir / "appdata" / "NUV" / "settings.conf"; }
  // Tells three states apart: no value when the button isn't in the accessibility tree, false when
  // it is there but off, true when it is on. A button without a toggle state counts as off.
  std::optional<bool> selected(const std::string& name) const {
    const ui::AccessNode* node = win->access_node(name);
    if (!node) return std::nullopt;
    return node->toggled.value_or(false);
  }
};

TEST(InspectorReadingAppearance, DefaultsSelectedAndAChoiceWritesTheSettings) {
  ReadingWindow w;
  ASSERT_TRUE(w.shown("reading-typography-panel"));
  // Each of the four settings has one choice that must be on and one that must be off, so a row
  // that selected everything would fail too.
  const std::vector<std::pair<std::string, bool>> defaults = {
      {"Reading Font: System", true},        {"Reading Font: Serif", false},
      {"Reading Text size: 18", true},       {"Reading Text size: 22", false},
      {"Reading Line spacing: 1.6", true},   {"Reading Line spacing: 1.4", false},
      {"Reading Text width: 760", true},     {"Reading Text width: 960", false}};
  for (const auto& [name, on] : defaults) EXPECT_EQ(w.selected(name), std::optional<bool>(on)) << name;
  // Kept to prove at the end that the reading choices don't touch the document's text.
  const std::string before = w.source();
  // The selected choice again changes nothing and writes nothing.
  w.click("reading-size-18");
  EXPECT_FALSE(fs::exists(w.settings()));
  w.click("reading-size-22");
  EXPECT_FLOAT_EQ(w.e().reading_typography.size, 22);
  EXPECT_NE(read_file(w.settings()).find("reading_size=22"), std::string::npos);
  EXPECT_EQ(w.selected("Reading Text size: 22"), std::optional<bool>(true));
  w.click("reading-font-Serif");
  EXPECT_EQ(w.e().reading_typography.font, "Serif");
  // Assistive technology's activate runs the same choice.
  ASSERT_TRUE(w.win->access_action("Reading Text width: 600", ui::AccessAction{ui::AccessActionKind::Click}));
  // The accessibility action was sent straight to the window, so the work it started has to be run
  // before the result is read.
  w.t.run_until_parked();
  EXPECT_FLOAT_EQ(w.e().reading_typography.width, 600);
  EXPECT_EQ(w.source(), before);
  // The reading font is Serif by now, while the document's own font must still be System.
  EXPECT_EQ(w.e().document_font_family, "System");
}

TEST(InspectorReadingAppearance, AValueOfNoChoiceSelectsNoneAndOnlyFlowReadingShowsThePanel) {
  ReadingWindow w;
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) {
    // 1.5 lies between the choices 1.4 and 1.6. It must not be rounded to either of them.
    e.reading_typography.leading = 1.5f;
    cx.notify();
  });
  // Comparing with a present false also checks that the buttons are shown; a missing button would
  // give no value and fail.
  for (const char* name : {"Reading Line spacing: 1.4", "Reading Line spacing: 1.6", "Reading Line spacing: 1.9"})
    EXPECT_EQ(w.selected(name), std::optional<bool>(false)) << name;
  w.click("reading-leading-1.4");
  EXPECT_FLOAT_EQ(w.e().reading_typography.leading, 1.4f);
  // The number must be written in its short form. The float nearest to 1.4 is slightly below it,
  // and printing all its digits would begin with 1.39.
  EXPECT_NE(read_file(w.settings()).find("reading_leading=1.4"), std::string::npos);
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) {
    e.editing_enabled = true;
    cx.notify();
  });
  EXPECT_FALSE(w.shown("reading-typography-panel"));
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) {
    // Editing is switched off again before the view changes, so the view mode alone is what hides
    // the panel here.
    e.editing_enabled = false;
    e.view_mode = ea::ViewMode::Pages;
    cx.notify();
  });
  EXPECT_FALSE(w.shown("reading-typography-panel"));
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) {
    e.view_mode = ea::ViewMode::Flow;
    cx.notify();
  });
  // The choice made earlier survives the panel being hidden and shown again.
  EXPECT_EQ(w.selected("Reading Line spacing: 1.4"), std::optional<bool>(true));
}

}  // namespace
}  // namespace nuv::inspector::testing
