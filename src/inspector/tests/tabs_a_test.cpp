// The Document tab's page setup, the Statistics tab with the writing goal
// and the Mermaid quick help, through the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "block_editor/block_editor.h"
#include "editor_app_commands/commands.h"
#include "editor_app_views/views.h"
#include "inspector/mermaid_help.h"
#include "inspector/page_setup.h"
#include "inspector/statistics_tab.h"
#include "inspector/tests/fixture.h"
#include "spellcheck/spellcheck.h"

namespace nuv::inspector::testing {
namespace {

namespace ea = editor_app;
namespace be = block_editor;
namespace ma = mermaid_authoring;

// Sets the field directly, as a click on a tab would need the tab's position. The notify is needed
// for the panel to be drawn again with the new tab.
void select_tab(InspectorWindow& w, InspectorTab tab) {
  w.with([&](EditorApp& e, ui::Window&, Ctx& cx) {
    e.inspector_tab = tab;
    cx.notify();
  });
}

// A file that cannot be opened gives an empty string and no error, so a caller searching the
// result fails on its own check.
std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- Page setup ----

TEST(PageSetup, PaperAndOrientationClicksKeepTheOtherHalf) {
  struct Case {
    std::uint32_t from;
    std::string_view click;
    std::uint32_t expected;
  };
  // Codes 0, 1 and 2 are A4, Letter and Legal in portrait, and 3, 4 and 5 the same papers in
  // landscape, so turning a page adds or takes away 3. Choosing A4 from Letter landscape (4) keeps
  // the landscape half and gives 0 + 3 = 3.
  const Case cases[] = {
      {4, "inspector-paper-size:A4", 3},         // Letter landscape -> A4 landscape
      {0, "inspector-paper-size:Legal", 2},      // portrait stays portrait
      {2, "paper-orientation:Landscape", 5},     // Legal -> Legal landscape
      {5, "paper-orientation:Portrait", 2},      // and back
      {1, "inspector-paper-size:Letter", 1},     // the selected one again
      {6, "paper-orientation:Landscape", 3},     // a custom width turns as A4
  };
  for (const Case& c : cases) {
    InspectorWindow w;
    w.open("# Title\n\nText.\n");
    w.with([&](EditorApp& e, ui::Window&, Ctx& cx) { editor_app_commands::set_paper_size(e, c.from, 0, cx); });
    // Read after the starting paper is set, since that command may raise the revision too. What is
    // compared below is the effect of the click.
    const std::uint64_t layout = w.e().layout_revision;
    const std::string before = w.source();
    w.click(c.click);
    EXPECT_EQ(w.e().paper_size, c.expected) << c.click << " from " << c.from;
    // The revision must grow even for the Letter case, where the click leaves the paper code at 1.
    EXPECT_GT(w.e().layout_revision, layout) << c.click;
    // The paper belongs to the window's settings, so the Markdown text stays as it was.
    EXPECT_EQ(w.source(), before);
  }
}

TEST(PageSetup, SelectedButtonsFollowTheWindow) {
  EXPECT_FALSE(is_landscape_paper(0));
  EXPECT_TRUE(is_landscape_paper(3));
  EXPECT_TRUE(is_landscape_paper(5));
  // The custom code 6 lies above the landscape codes but does not count as landscape, so a plain
  // "3 or more" test would be wrong.
  EXPECT_FALSE(is_landscape_paper(6));
  EXPECT_EQ(paper_for_orientation(4, false), 1u);
  EXPECT_EQ(paper_for_orientation(1, true), 4u);
  // A custom paper has no base size to return to, so it is taken as A4: 0 in portrait, and 3 in
  // landscape as in the click test.
  EXPECT_EQ(paper_for_orientation(6, false), 0u);

  InspectorWindow w;
  w.open("Text.\n");
  // No tab has been chosen yet, so Document is the tab a new window starts on, and the checks
  // below need no switch.
  EXPECT_EQ(w.e().inspector_tab, InspectorTab::Document);
  for (std::string_view id : {"inspector-paper-size:A4", "inspector-paper-size:Letter", "inspector-paper-size:Legal",
                              "paper-orientation:Portrait", "paper-orientation:Landscape", "inspector-margin:Narrow",
                              "inspector-margin:Normal", "inspector-margin:Wide"})
    EXPECT_TRUE(w.shown(id)) << id;
  EXPECT_EQ(w.e().paper_size, 0u);
  // Margin presets count Narrow 0, Normal 1 and Wide 2, so a new window starts on A4 portrait with
  // Normal margins.
  EXPECT_EQ(w.e().margin_preset, 1u);
  EXPECT_EQ(w.e().header_input.read(w.t.app()).placeholder, "Header text...");
  EXPECT_EQ(w.e().footer_input.read(w.t.app()).placeholder, "Footer text...");

  // Flow shows no page setup; Pages shows it again with the same values.
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) {
    e.view_mode = ea::ViewMode::Flow;
    cx.notify();
  });
  EXPECT_FALSE(w.shown("inspector-paper-size:A4"));
  EXPECT_FALSE(w.shown("inspector-margin:Normal"));
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) {
    e.view_mode = ea::ViewMode::Pages;
    cx.notify();
  });
  EXPECT_TRUE(w.shown("inspector-margin:Normal"));
}

TEST(PageSetup, MarginPresetReplacesCustomMargins) {
  InspectorWindow w;
  w.open("Text.\n");
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) {
    // Preset 3 is the custom one and brings its own pair of values; the call returns true when it
    // accepts them.
    EXPECT_TRUE(editor_app_views::set_page_margins(e, 3, {50, 60}, cx));
  });
  // Stops the test if the custom margins were not taken, since the clicks below would then replace
  // nothing.
  ASSERT_EQ(w.e().margin_preset, 3u);
  w.click("inspector-margin:Wide");
  EXPECT_EQ(w.e().margin_preset, 2u);
  // The block editor keeps its own copy of the margins, so the click has to reach it as well as
  // the window.
  EXPECT_EQ(w.e().block_editors[0].read(w.t.app()).page_margins().preset, 2);
  w.click("inspector-margin:Narrow");
  EXPECT_EQ(w.e().margin_preset, 0u);
}

TEST(PageSetup, LockedDocumentRefusesEveryClick) {
  struct Case {
    std::string_view click, label;
  };
  // Every case asks for something other than the starting A4 portrait and Normal margins, so
  // unchanged values below mean a refusal and not a click on what was already selected.
  const Case cases[] = {
      {"inspector-margin:Narrow", "Changing page margins"},
      {"inspector-paper-size:Letter", "Changing paper size"},
      {"paper-orientation:Landscape", "Changing paper size"},
  };
  for (const Case& c : cases) {
    InspectorWindow w;
    w.open("Text.\n");
    // Setting the window's flag is enough here: the page setup buttons look at it themselves, so
    // the block editors need no sync.
    w.with([](EditorApp& e, ui::Window&, Ctx&) { e.editing_enabled = false; });
    w.click(c.click);
    EXPECT_EQ(w.e().paper_size, 0u) << c.click;
    EXPECT_EQ(w.e().margin_preset, 1u) << c.click;
    // Paper size and orientation change the same value and therefore share one label in the
    // message.
    EXPECT_EQ(w.e().status_message, std::string(c.label) + std::string(ea::kReadingSuffix)) << c.click;
  }
}

// ---- Statistics tab and writing goal ----

TEST(WritingGoal, ProgressRoundsInSinglePrecisionAndCapsOnlyTheBar) {
  struct Case {
    std::uint64_t words, goal;
    std::string label;
    float fill;
  };
  // The percentage is rounded first and the bar follows it: 249 of 500 is 49.8 %, shown as 50 %
  // with a fill of 0.5, not 0.498. 1 of 300 is 0.33 % and gives 0 and an empty bar. 1250 of 500
  // keeps 250 % in the label while the bar stops at 1. A goal of 0 gives 0 % and no division by
  // zero.
  const Case cases[] = {
      {0, 500, "0 / 500 words (0%)", 0.0f},       {500, 500, "500 / 500 words (100%)", 1.0f},
      {1001, 500, "1001 / 500 words (200%)", 1.0f}, {249, 500, "249 / 500 words (50%)", 0.5f},
      {1, 300, "1 / 300 words (0%)", 0.0f},       {1250, 500, "1250 / 500 words (250%)", 1.0f},
      {7, 0, "7 / 0 words (0%)", 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(goal_progress_label(c.words, c.goal), c.label);
    EXPECT_FLOAT_EQ(goal_progress(c.words, c.goal).fill, c.fill) << c.label;
  }
}

TEST(WritingGoal, StepButtonsStopAtZeroAndTheBarFollows) {
  InspectorWindow w;
  // Five words are chosen so that a goal of 10 later gives exactly half a bar.
  w.open("one two three four five\n");
  select_tab(w, InspectorTab::Statistics);
  EXPECT_EQ(writing_goal(w.e(), w.t.app()), kInitialWritingGoal);
  // More presses than are needed to reach the bottom, so the last ones test that the goal stays at
  // 0.
  for (int i = 0; i < 6; ++i) w.click("writing-goal-decrease");
  EXPECT_EQ(writing_goal(w.e(), w.t.app()), 0u);
  auto empty = w.win->bounds("writing-goal-fill");
  // The fill must exist even with nothing to show: at a goal of 0 it is drawn with no width and is
  // not left out.
  ASSERT_TRUE(empty);
  EXPECT_FLOAT_EQ(empty->size.width, 0);
  w.click("writing-goal-increase");
  EXPECT_EQ(writing_goal(w.e(), w.t.app()), 100u);
  // 5 words of 10: half the track.
  for (int i = 0; i < 9; ++i) w.with([](EditorApp& e, ui::Window&, Ctx& cx) { decrease_writing_goal(e, cx); });
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) {
    // writing_goal returns a reference to the window's value, so the test can store 10 directly.
    // The buttons could not reach it, since one press from 0 already gives 100.
    writing_goal(e, cx.app()) = 10;
    cx.notify();
  });
  auto track = w.win->bounds("writing-goal-track");
  auto fill = w.win->bounds("writing-goal-fill");
  ASSERT_TRUE(track && fill);
  // The tolerance of 0.5 leaves room for layout rounding.
  EXPECT_NEAR(fill->size.width, track->size.width / 2, 0.5);
  // The goal belongs to the window, not the document.
  w.open("Another document.\n", "other.md");
  EXPECT_EQ(writing_goal(w.e(), w.t.app()), 10u);
}

TEST(DocumentStatistics, SpellingFlagsValue) {
  using L = spellcheck::SpellingLanguage;
  struct Case {
    std::string name;
    text_analysis::DocumentStatistics stats;
    std::string expected;
  };
  auto make = [](L language, bool pending, std::optional<std::string> message, std::size_t checked,
                 std::size_t unchecked, std::size_t flagged) {
    text_analysis::DocumentStatistics s;
    s.language = language;
    s.pending = pending;
    s.message = std::move(message);
    s.checked_words = checked;
    s.unchecked_words = unchecked;
    // Only the number of flagged words is wanted, so the entries are left at their defaults.
    s.flagged.resize(flagged);
    return s;
  };
  // The cases fix the order of the checks. Off wins over pending, a message and flags; pending
  // wins over a message; a message wins over unchecked words. "Not checked" needs unchecked words
  // and no checked ones: 4 checked and 1 unchecked shows the 2 flags, and an empty document shows
  // 0.
  const Case cases[] = {
      {"off", make(L::Off, true, "x", 0, 3, 2), "Off"},
      {"pending", make(L::English, true, "x", 0, 3, 0), "Checking\u2026"},
      {"message", make(L::English, false, "too large", 0, 3, 0), "Unavailable"},
      {"unchecked", make(L::Russian, false, std::nullopt, 0, 3, 0), "Not checked"},
      {"flags", make(L::English, false, std::nullopt, 4, 1, 2), "2"},
      {"empty", make(L::English, false, std::nullopt, 0, 0, 0), "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(spelling_flags_value(c.stats), c.expected) << c.name;
  EXPECT_EQ(readability_value(std::nullopt), "\u2014");
  // 63.25 is exact in binary and lies halfway between 63.2 and 63.3; the tie goes to the even
  // digit. 7.96 becomes 8.0 and keeps its decimal.
  EXPECT_EQ(readability_value(63.25f), "63.2");
  EXPECT_EQ(readability_value(7.96f), "8.0");
}

TEST(DocumentStatistics, CachedPerRevisionAndDroppedByRefresh) {
  InspectorWindow w;
  w.open("# One\n\n# Two\n\n| a | b |\n|---|---|\n| c | d |\n");
  select_tab(w, InspectorTab::Statistics);
  EXPECT_TRUE(w.shown("writing-refresh-dictionaries"));
  std::shared_ptr<const text_analysis::DocumentStatistics> first, again;
  w.with([&](EditorApp& e, ui::Window&, Ctx& cx) { first = document_statistics(e, cx.app()); });
  w.with([&](EditorApp& e, ui::Window&, Ctx& cx) { again = document_statistics(e, cx.app()); });
  // These are shared pointers, so equality means the same object: the second call computed
  // nothing.
  EXPECT_EQ(first, again);
  // Counts One, Two, a, b, c and d. The heading marks, the pipes and the dashes of the table rule
  // are not words.
  EXPECT_EQ(first->words, 6u);
  EXPECT_EQ(w.e().block_editors.size(), 3u);

  w.click("writing-refresh-dictionaries");
  w.with([&](EditorApp& e, ui::Window&, Ctx& cx) { again = document_statistics(e, cx.app()); });
  // first still holds the old figures, so their address cannot be reused, and a different pointer
  // proves a new computation although the text did not change.
  EXPECT_NE(first, again);

  // A new revision computes fresh figures.
  w.open("Just three words.\n");
  w.with([&](EditorApp& e, ui::Window&, Ctx& cx) { again = document_statistics(e, cx.app()); });
  EXPECT_EQ(again->words, 3u);
}

TEST(DocumentStatistics, LanguageButtonsSetTheCheckerAndSaveTheSettings) {
  InspectorWindow w;
  w.open("The cat sat on the mat.\n");
  select_tab(w, InspectorTab::Statistics);
  std::shared_ptr<const text_analysis::DocumentStatistics> before, after;
  w.with([&](EditorApp& e, ui::Window&, Ctx& cx) { before = document_statistics(e, cx.app()); });
  w.click("writing-language-ru");
  // The language is read from the spellcheck module, without naming a window, so the button has to
  // set it there.
  EXPECT_EQ(spellcheck::language(), spellcheck::SpellingLanguage::Russian);
  w.with([&](EditorApp& e, ui::Window&, Ctx& cx) { after = document_statistics(e, cx.app()); });
  // The document is the same as before, so a change of language alone must be enough to discard
  // the kept figures.
  EXPECT_NE(before, after);
  // With Russian chosen there is no reading ease at all, which is different from a score of 0.
  EXPECT_FALSE(after->reading_ease);
  // The click itself writes the settings file; no separate save is made here. If the file were not
  // written, read_file would return an empty string and this would fail.
  EXPECT_NE(read_file(w.dir / "appdata" / "NUV" / "settings.conf").find("spelling_language=ru"), std::string::npos);

  w.click("writing-language-off");
  w.with([&](EditorApp& e, ui::Window&, Ctx& cx) { after = document_statistics(e, cx.app()); });
  EXPECT_EQ(spelling_flags_value(*after), "Off");
  // Enter on the focused button acts like a click and stops there.
  w.click("writing-language-en");
  EXPECT_EQ(spellcheck::language(), spellcheck::SpellingLanguage::English);
  // Each button takes its label's width on one line: "English + Русский"
  // is wider than either of its words alone, and no taller.
  const auto en = w.win->bounds("writing-language-en");
  const auto ru = w.win->bounds("writing-language-ru");
  const auto both = w.win->bounds("writing-language-en-ru");
  ASSERT_TRUE(en && ru && both);
  EXPECT_GT(both->size.width, std::max(en->size.width, ru->size.width));
  // Equal heights show that the longer label was not wrapped to a second line.
  EXPECT_FLOAT_EQ(both->size.height, en->size.height);
}

// ---- Mermaid quick help ----

struct HelpWindow : InspectorWindow {
  // A document whose block 1 is a Mermaid block with `source`; the help is
  // opened from it.
  explicit HelpWindow(const std::string& source) {
    // The closing fence is appended straight after the source, so a source that is not empty must
    // end with a line break. "Intro." becomes block 0 and the diagram block 1.
    open("Intro.\n\n```mermaid\n" + source + "```\n");
    with([](EditorApp& e, ui::Window&, Ctx&) { e.focused_block = 1; });
    // Sends the event the block itself would send, so the help opens through the window's own
    // handling and not by setting its state.
    emit(1, be::BlockEditorEvent{be::events::OpenMermaidHelp{}});
  }
  void emit(std::size_t i, be::BlockEditorEvent event) {
    // An event has to be emitted from the block's own context, hence the update. Running until
    // parked lets the listeners finish before the test looks at the panel.
    e().block_editors.at(i).update(t.app(), [&](be::BlockEditor&, ui::Context<be::BlockEditor>& c) { c.emit(event); });
    t.run_until_parked();
  }
  void search(std::string text) {
    with([&](EditorApp& ed, ui::Window&, Ctx& cx) {
      ed.mermaid_help_input.update(cx.app(), [&](text_input::TextInput& in, ui::Context<text_input::TextInput>& c) {
        // Replaces the whole search text; the notify tells those watching the field that it
        // changed.
        in.set_text(text, text_input::Placement::End, c);
        c.notify();
      });
    });
  }
  std::string shown_topic() {
    // The topic is worked out from the same three things the help depends on: its state, the
    // search text and the source of block 1. It is not read off the screen, so tests pair it with
    // shown() where the drawing matters.
    const std::string source(e().block_editors.at(1).read(t.app()).text);
    return std::string(
        shown_help_topic(mermaid_help_state(e(), t.app()), e().mermaid_help_input.read(t.app()).text, source).id);
  }
};

TEST(MermaidHelp, TopicForSource) {
  struct Case {
    std::string source, topic;
  };
  // Blank lines and spaces before the keyword are skipped, but a %% comment line is not, so the
  // diagram after it falls back to flowchart. A keyword cut short falls back in the same way.
  const Case cases[] = {
      {"", "flowchart"},
      {"flowchart TD\n  A --> B\n", "flowchart"},
      {"sequenceDiagram\n  Alice->>Bob: Hi\n", "sequence"},
      {"\n\n  sequenceDiagram\n  Alice->>Bob: Hi\n", "sequence"},
      {"%% note\nsequenceDiagram\n  Alice->>Bob: Hi\n", "flowchart"},
      {"gantt\n  title Plan\n  section A\n  Task :a1, 2024-01-01, 3d\n", "gantt"},
      {"sequenceDiagra", "flowchart"},
  };
  for (const Case& c : cases) EXPECT_EQ(source_help_topic(c.source).id, c.topic) << c.source;
}

TEST(MermaidHelp, OpensOnTheTextTabAndInsertsTheExampleIntoABlankBlock) {
  HelpWindow w("\n");
  EXPECT_EQ(w.e().inspector_tab, InspectorTab::Text);
  EXPECT_TRUE(w.e().show_right_sidebar);
  EXPECT_EQ(mermaid_help_state(w.e(), w.t.app()).block, 1u);
  ASSERT_TRUE(w.shown("mermaid-quick-help"));
  EXPECT_EQ(w.shown_topic(), "flowchart");
  // The insert button is offered because the block holds nothing but a blank line; a block with
  // written source does not get it.
  ASSERT_TRUE(w.shown("mermaid-help-insert-1"));
  // The example goes into the block's source editor; the document follows
  // through the block's own Mermaid editing.
  w.click("mermaid-help-topic-sequence");
  const std::string example(ma::help_topic("sequence")->example);
  w.click("mermaid-help-insert-1");
  const be::BlockEditor& b = w.e().block_editors.at(1).read(w.t.app());
  // The source editor may not exist until editing starts, so it is checked before it is read.
  ASSERT_TRUE(b.mermaid().source_editor);
  EXPECT_TRUE(b.mermaid().source_editing);
  const auto& editor = b.mermaid().source_editor->read(w.t.app());
  // The example replaces the blank line and gets one line break of its own. The cursor is left at
  // the very end, ready for typing.
  EXPECT_EQ(editor.text(), example + "\n");
  EXPECT_EQ(editor.cursor_offset(), editor.text().size());
  // There is a single line break before the closing fence, so neither the old blank line nor a
  // second break reaches the document.
  EXPECT_EQ(w.source(), "Intro.\n\n```mermaid\n" + example + "\n```\n");
  // The panel draws the source section and the block leaves it out; with
  // the panel hidden the block draws it under itself again.
  const std::string section = "mermaid-inspector-" + std::to_string(w.e().block_editors.at(1).entity_id());
  EXPECT_TRUE(b.mermaid().source_section_elsewhere);
  EXPECT_TRUE(w.shown(section));
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) {
    e.show_right_sidebar = false;
    cx.notify();
  });
  // The panel and the block use the same id for this section, so it is found in both states.
  // source_section_elsewhere is what tells which of the two draws it.
  EXPECT_TRUE(w.shown(section));
  EXPECT_FALSE(w.shown("mermaid-quick-help"));
  EXPECT_FALSE(w.e().block_editors.at(1).read(w.t.app()).mermaid().source_section_elsewhere);
}

TEST(MermaidSource, StartingToEditABlocksSourceShowsTheTextTab) {
  InspectorWindow w;
  w.open("Intro.\n\n```mermaid\ngraph LR\n  A --> B\n```\n");
  // Both values start out wrong on purpose, so the checks below prove that the window changed the
  // tab and also opened the sidebar.
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) {
    e.inspector_tab = InspectorTab::Document;
    e.show_right_sidebar = false;
    cx.notify();
  });
  w.with([&](EditorApp& e, ui::Window& window, Ctx& cx) {
    e.block_editors.at(1).update(cx.app(), [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
      // Editing starts in the block, with no inspector control involved; the window has to notice
      // and follow.
      b.begin_source_editing(window, c);
    });
  });
  EXPECT_EQ(w.e().inspector_tab, InspectorTab::Text);
  EXPECT_TRUE(w.e().show_right_sidebar);
  EXPECT_TRUE(w.e().block_editors.at(1).read(w.t.app()).mermaid().source_editing);
}

TEST(MermaidHelp, InsertLeavesWrittenOrLockedBlocksAlone) {
  {
    HelpWindow w("gantt\n  title Plan\n");
    EXPECT_EQ(w.shown_topic(), "gantt");
    EXPECT_FALSE(w.shown("mermaid-help-insert-1"));
    const std::string before = w.source();
    // The missing button is not the only guard. Called directly, the function must itself refuse a
    // block that already has source.
    w.with([](EditorApp& e, ui::Window& window, Ctx& cx) { insert_help_example(e, 1, "flowchart LR\n", window, cx); });
    EXPECT_EQ(w.source(), before);
  }
  {
    // An empty block would accept the example, so the reading lock is what has to stop it here.
    HelpWindow w("");
    const std::string before = w.source();
    w.with([](EditorApp& e, ui::Window&, Ctx& cx) {
      e.editing_enabled = false;
      e.sync_block_editor_modes(cx);
    });
    w.with([](EditorApp& e, ui::Window& window, Ctx& cx) {
      insert_help_example(e, 1, "flowchart LR\n", window, cx);
      // The document has two blocks, so index 9 is past the end and must be ignored without an
      // error.
      insert_help_example(e, 9, "flowchart LR\n", window, cx);
    });
    EXPECT_EQ(w.source(), before);
  }
}

TEST(MermaidHelp, SearchPinFollowAndClose) {
  HelpWindow w("sequenceDiagram\n  Alice->>Bob: Hi\n");
  EXPECT_EQ(w.shown_topic(), "sequence");
  EXPECT_TRUE(w.shown("mermaid-help-topic-architecture"));

  w.search("EDGE label");
  const auto results = ma::search_help_topics("edge label");
  ASSERT_FALSE(results.empty());
  // While a search has hits, its first hit is shown in place of the topic taken from the block's
  // source.
  EXPECT_EQ(w.shown_topic(), results.front().id);
  EXPECT_TRUE(w.shown("mermaid-help-topic-arrows"));
  EXPECT_FALSE(w.shown("mermaid-help-topic-gantt"));

  // A search of blanks counts as no search: the source decides again and the whole list returns.
  w.search("   ");
  EXPECT_EQ(w.shown_topic(), "sequence");
  EXPECT_TRUE(w.shown("mermaid-help-topic-gantt"));

  w.search("nothing-matches-this");
  // With no hits the list is empty, but the help still shows the topic of the source and is never
  // left without one.
  EXPECT_EQ(w.shown_topic(), "sequence");
  EXPECT_FALSE(w.shown("mermaid-help-topic-flowchart"));
  w.search("");

  w.click("mermaid-help-topic-gantt");
  EXPECT_EQ(w.shown_topic(), "gantt");
  // Choosing a topic from the list pins it and stops following the block.
  EXPECT_FALSE(mermaid_help_state(w.e(), w.t.app()).follow_cursor);
  w.search("arrow");
  EXPECT_EQ(w.shown_topic(), "gantt");  // the pin wins over the search
  w.click("mermaid-help-follow-1");
  // Following lets go of the pinned topic, so the search text "arrow", still in the field, decides
  // at once.
  EXPECT_TRUE(mermaid_help_state(w.e(), w.t.app()).follow_cursor);
  EXPECT_EQ(w.shown_topic(), results.empty() ? "" : std::string(ma::search_help_topics("arrow").front().id));
  w.click("mermaid-help-pin-1");
  // Pin keeps whichever topic is shown at that moment, here the first hit for "arrow".
  EXPECT_EQ(mermaid_help_state(w.e(), w.t.app()).pinned_topic, ma::search_help_topics("arrow").front().id);

  // Close keeps the search and the pin for the next opening.
  w.click("mermaid-help-close-1");
  // An empty block index is what marks the help as closed.
  EXPECT_FALSE(mermaid_help_state(w.e(), w.t.app()).block);
  EXPECT_FALSE(w.shown("mermaid-quick-help"));
  w.emit(1, be::BlockEditorEvent{be::events::OpenMermaidHelp{}});
  EXPECT_TRUE(w.shown("mermaid-quick-help"));
  EXPECT_EQ(w.e().mermaid_help_input.read(w.t.app()).text, "arrow");
  EXPECT_TRUE(mermaid_help_state(w.e(), w.t.app()).pinned_topic);
}

TEST(MermaidHelp, CopyPutsTheExactExampleOnTheClipboard) {
  HelpWindow w("architecture-beta\n");
  w.click("mermaid-help-topic-architecture");
  w.click("mermaid-help-copy-1");
  auto item = w.t.clipboard().read();
  ASSERT_TRUE(item);
  // The copied text is the example as it stands, without the line break that inserting it adds.
  EXPECT_EQ(item->text(), std::optional<std::string>(ma::help_topic("architecture")->example));
}

TEST(MermaidHelp, EnterOnTheFocusedCloseButtonClosesAndStops) {
  HelpWindow w("");
  const std::string before = w.source();
  auto close = w.win->bounds("mermaid-help-close-1");
  ASSERT_TRUE(close);
  // A press focuses the button; the release lands elsewhere (no click).
  w.win->mouse_down(close->center());
  w.win->mouse_up({1, 1});
  w.t.run_until_parked();
  // Makes sure the press without a click left the help open, so that closing it below is the work
  // of Enter.
  ASSERT_TRUE(mermaid_help_state(w.e(), w.t.app()).block);
  w.win->keystrokes("enter");
  w.t.run_until_parked();
  EXPECT_FALSE(mermaid_help_state(w.e(), w.t.app()).block);
  EXPECT_FALSE(w.shown("mermaid-quick-help"));
  // Enter must end at the button. If it went on to a block, it would add a line break to the
  // source.
  EXPECT_EQ(w.source(), before);
}

}  // namespace
}  // namespace nuv::inspector::testing
