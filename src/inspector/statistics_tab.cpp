/*
 * Draws the writing goal and the document statistics of an inspector tab, and holds the state
 * behind them. Goals and focus handles live in an app global keyed by window, while computed
 * statistics are stored on the editor with the content revision they were made from. A render
 * enters at statistics_sections, which builds both blocks from that state. Button handlers hold
 * the editor weakly and either change the goal or call an editor command. install_statistics_tab
 * has to run before the inspector's section table leads here.
 */
#include "inspector/statistics_tab.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "editor_app_commands/commands.h"
#include "inspector/rows.h"
#include "spellcheck/spellcheck.h"

namespace nuv::inspector {

namespace {

using theme::Slot;

// Per-window values of the tab, kept while the application runs.
struct StatisticsWindows {
  // An entry appears when a window's goal is first read, starting at kInitialWritingGoal.
  std::map<ui::WindowId, std::uint64_t> goals;
  // Keyed by window and control id, so the same button in two windows has two handles.
  std::map<std::pair<ui::WindowId, std::string>, ui::FocusHandle> focus;
};

// Creates the global on first use, so callers need no setup step. The reference points into the
// app global, and writes through it persist.
StatisticsWindows& windows(ui::App& app) {
  if (!app.has_global<StatisticsWindows>()) app.set_global(StatisticsWindows{});
  return app.global<StatisticsWindows>();
}

// The statistics as the window caches them, with the revision they belong to.
struct CachedStatistics {
  std::shared_ptr<const text_analysis::DocumentStatistics> stats;
  // Compared for equality with the editor's content_revision; a different number makes the
  // statistics stale.
  std::uint64_t revision = 0;
};

// Elements are rebuilt on each render, so the handle has to come from stored state; a new one each
// time would lose the keyboard focus.
ui::FocusHandle control_focus(EditorApp& e, Ctx& cx, const std::string& id) {
  auto& slot = windows(cx.app()).focus[{e.window_id, id}];
  if (!slot) slot = cx.focus_handle().tab_index(0).tab_stop(true);
  return slot;
}

using Op = std::function<void(EditorApp&, Ctx&)>;

// A focusable button: a click, or Enter or Space while it holds the focus
// (the key then stops).
ui::Div focus_button(ui::Div el, const ui::FocusHandle& focus, ui::WeakEntity<EditorApp> weak, Op op) {
  // Both handlers capture the operation and the weak handle by value, because they run after this
  // function has returned.
  return std::move(el)
      .track_focus(focus)
      .on_click([weak, op](const ui::ClickEvent&, ui::Window&, ui::App& app) {
        weak.update(app, [&](EditorApp& e, Ctx& c) { op(e, c); });
        app.stop_propagation();
      })
      .on_key_down([weak, op, focus](const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
        // Other keys leave before stop_propagation, so Tab, for instance, still reaches the
        // handlers further out.
        if ((k.keystroke.key != "enter" && k.keystroke.key != "space") || !focus.is_focused(w)) return;
        weak.update(app, [&](EditorApp& e, Ctx& c) { op(e, c); });
        app.stop_propagation();
      });
}

// The setting goes to the spelling command and into the element id, the label is what the user
// sees, and the language decides which button is highlighted.
struct LanguageChoice {
  std::string_view setting, label;
  spellcheck::SpellingLanguage language;
};
constexpr LanguageChoice kLanguages[] = {
    {"off", "Off", spellcheck::SpellingLanguage::Off},
    {"en", "English", spellcheck::SpellingLanguage::English},
    {"ru", "Русский", spellcheck::SpellingLanguage::Russian},
    {"en-ru", "English + Русский", spellcheck::SpellingLanguage::EnglishAndRussian},
};

ui::AnyElement goal_section(EditorApp& e, const InterfacePalette& p, Ctx& cx) {
  ui::App& app = cx.app();
  // Copied, not held by reference, so the label, the bar and the muted button of one render use
  // the same number.
  const std::uint64_t goal = writing_goal(e, app);
  const std::uint64_t words = editor_app_commands::document_word_count(e, app);
  const GoalProgress progress = goal_progress(words, goal);
  auto weak = cx.weak_entity();
  // The same test as in decrease_writing_goal, so the button looks muted exactly when a click
  // would change nothing.
  const bool low = goal < kWritingGoalStep;

  auto minus = option_button("writing-goal-decrease", "-100", false, p);
  // Only the colours change. The click handler is attached either way, and decrease_writing_goal
  // does the refusing.
  if (low) minus = std::move(minus).bg(p[Slot::border]).text_color(p[Slot::text_muted]);
  minus = std::move(minus).on_click([weak](const ui::ClickEvent&, ui::Window&, ui::App& a) {
    weak.update(a, [](EditorApp& ed, Ctx& c) { decrease_writing_goal(ed, c); });
    a.stop_propagation();
  });
  auto plus = option_button("writing-goal-increase", "+100", false, p)
                  .on_click([weak](const ui::ClickEvent&, ui::Window&, ui::App& a) {
                    weak.update(a, [](EditorApp& ed, Ctx& c) { increase_writing_goal(ed, c); });
                    a.stop_propagation();
                  });

  return ui::div()
      .id("writing-goal")
      .flex_col()
      .gap(ui::px(8))
      .child(section_heading("WRITING GOAL PROGRESS", p))
      .child(ui::div()
                 .flex_col()
                 .gap(ui::px(8))
                 .child(ui::div()
                            .id("writing-goal-progress")
                            .text_size(p.text_sizes[4])
                            .text_color(p[Slot::text])
                            .child(goal_progress_label(words, goal)))
                 .child(ui::div()
                            .text_size(p.text_sizes[3])
                            .text_color(p[Slot::text_muted])
                            .child("Writing target changes in 100-word steps; minimum is 0."))
                 .child(ui::div().flex_row().gap(ui::px(8)).child(std::move(minus)).child(std::move(plus))))
      .child(ui::div()
                 .id("writing-goal-track")
                 .w_full()
                 .h(ui::px(8))
                 .rounded(4)
                 .overflow_hidden()
                 .bg(p[Slot::border])
                 .child(ui::div()
                            .id("writing-goal-fill")
                            .h_full()
                            .w(ui::relative(progress.fill))
                            .bg(p[Slot::accent])));
}

ui::AnyElement statistics_section(EditorApp& e, const InterfacePalette& p, Ctx& cx) {
  ui::App& app = cx.app();
  const std::shared_ptr<const text_analysis::DocumentStatistics> stats = document_statistics(e, app);
  auto weak = cx.weak_entity();
  const spellcheck::SpellingLanguage current = spellcheck::language();

  auto languages = ui::div().flex_row().flex_wrap().gap(ui::px(4));
  for (const LanguageChoice& choice : kLanguages) {
    // Serves as element id and as focus key, for example "writing-language-en-ru", so each setting
    // in the table must be unique.
    const std::string id = "writing-language-" + std::string(choice.setting);
    // Natural width in the wrapping row: a label never breaks inside its button.
    auto button =
        option_button(id, choice.label, choice.language == current, p).flex_none().flex_basis(ui::auto_length());
    languages = std::move(languages).child(
        focus_button(std::move(button), control_focus(e, cx, id), weak,
                     [setting = std::string(choice.setting)](EditorApp& ed, Ctx& c) {
                       editor_app_commands::set_spelling_language(ed, setting, c);
                     }));
  }
  const std::string refresh_id = "writing-refresh-dictionaries";
  auto refresh = focus_button(option_button(refresh_id, "Refresh system dictionaries", false, p),
                              control_focus(e, cx, refresh_id), weak,
                              [](EditorApp& ed, Ctx& c) { editor_app_commands::refresh_system_dictionaries(ed, c); });

  return ui::div()
      .id("document-statistics")
      .flex_col()
      .gap(ui::px(8))
      .child(section_heading("DOCUMENT STATISTICS", p))
      .child(statistics_row(p, "Words", std::to_string(stats->words)))
      .child(statistics_row(p, "Character Count", std::to_string(stats->characters)))
      .child(statistics_row(p, "English Reading Ease", readability_value(stats->reading_ease)))
      .child(statistics_row(p, "English Grade Level", readability_value(stats->grade_level)))
      .child(statistics_row(p, "Spelling Flags", spelling_flags_value(*stats)))
      .child(section_heading("SPELLCHECK LANGUAGE", p))
      .child(std::move(languages))
      .child(ui::div()
                 .id("writing-spelling-note")
                 .text_size(p.text_sizes[3])
                 .text_color(p[Slot::text_muted])
                 .child(spelling_status_line(*stats)))
      .child(std::move(refresh))
      .child(statistics_row(p, "Paragraph Blocks", std::to_string(e.block_editors.size())));
}

}  // namespace

// try_emplace inserts the initial goal only when the window has none and otherwise returns the
// stored one. Map nodes do not move, so the reference survives entries being added for other
// windows.
std::uint64_t& writing_goal(const EditorApp& e, ui::App& app) {
  return windows(app).goals.try_emplace(e.window_id, kInitialWritingGoal).first->second;
}

void decrease_writing_goal(EditorApp& e, Ctx& cx) {
  std::uint64_t& goal = writing_goal(e, cx.app());
  // The goal is unsigned, so subtracting 100 from 0 would wrap to a huge number. Starting at 500,
  // five clicks reach 0 and a sixth returns here without a redraw.
  if (goal < kWritingGoalStep) return;
  goal -= kWritingGoalStep;
  cx.notify();
}

void increase_writing_goal(EditorApp& e, Ctx& cx) {
  writing_goal(e, cx.app()) += kWritingGoalStep;
  cx.notify();
}

// Rounds to whole percents first and derives both results from that. With 333 words of 500 the
// ratio is 66.6, giving percent 67 and fill 0.67; with 750 of 500 percent is 150 but fill stays at
// 1.
GoalProgress goal_progress(std::uint64_t words, std::uint64_t goal) {
  // A goal of 0 gives 0% and an empty bar, and keeps the division below from having a zero
  // divisor.
  if (goal == 0) return {};
  const float ratio = static_cast<float>(words) / static_cast<float>(goal) * 100.0f;
  const float rounded = std::round(ratio);
  GoalProgress out;
  out.percent = rounded > 0 ? static_cast<std::uint64_t>(rounded) : 0;
  // Only the fill is capped, so the bar stays within its track while the label can pass 100%. The
  // bar moves in whole percents: 2 words of 500 is 0.4%, which rounds to an empty bar.
  const float capped = std::min(rounded, 100.0f);
  out.fill = static_cast<float>(capped > 0 ? static_cast<std::uint64_t>(capped) : 0) / 100.0f;
  return out;
}

std::string goal_progress_label(std::uint64_t words, std::uint64_t goal) {
  return std::to_string(words) + " / " + std::to_string(goal) + " words (" +
         std::to_string(goal_progress(words, goal).percent) + "%)";
}

// The order of the tests is the priority: Off hides everything else, a running check hides a
// message, and the number appears only when no state applies.
std::string spelling_flags_value(const text_analysis::DocumentStatistics& stats) {
  if (stats.language == spellcheck::SpellingLanguage::Off) return "Off";
  if (stats.pending) return "Checking\u2026";
  if (stats.message) return "Unavailable";
  // A plain 0 here would read as "no mistakes" although no word was checked. When both counts are
  // zero, the number is shown.
  if (stats.checked_words == 0 && stats.unchecked_words > 0) return "Not checked";
  return std::to_string(stats.flagged.size());
}

std::string readability_value(const std::optional<float>& value) {
  if (!value) return "\u2014";
  // The longest finite float needs 43 bytes in this format: sign, 39 digits, point, one decimal
  // and the terminator.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(*value));
  return buffer;
}

// Returns the cached result while the content revision is unchanged, and otherwise recomputes from
// the document's plain text and replaces the cache.
std::shared_ptr<const text_analysis::DocumentStatistics> document_statistics(EditorApp& e, ui::App& app) {
  if (e.text_statistics_cache && *e.text_statistics_cache) {
    // The cache holds an untyped pointer, so this cast must name the very type stored at the end
    // of this function; change the two together.
    const auto cached = std::static_pointer_cast<const CachedStatistics>(*e.text_statistics_cache);
    if (cached->revision == e.content_revision) return cached->stats;
  }
  auto stats = std::make_shared<const text_analysis::DocumentStatistics>(
      text_analysis::document_statistics(editor_app_commands::document_plain_text(e, app)));
  // The cache and the caller share ownership, so statistics already handed out stay valid when a
  // later revision replaces the entry.
  e.text_statistics_cache = std::static_pointer_cast<const void>(
      std::make_shared<const CachedStatistics>(CachedStatistics{stats, e.content_revision}));
  return stats;
}

// The order of the vector is goal, one-pixel divider, statistics.
std::vector<ui::AnyElement> statistics_sections(const PanelContext& p) {
  std::vector<ui::AnyElement> out;
  out.push_back(goal_section(p.editor, p.palette, p.cx));
  out.push_back(ui::div().w_full().h(ui::px(1)).bg(p.palette[Slot::border]));
  out.push_back(statistics_section(p.editor, p.palette, p.cx));
  return out;
}

void install_statistics_tab(ui::App& app) { inspector_sections(app).statistics = statistics_sections; }

}  // namespace nuv::inspector
