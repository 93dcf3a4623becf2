// The Statistics tab: the window's writing goal with its progress, the
// document statistics (cached per document revision), the spelling
// language choice and status, and the block count.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "inspector/inspector.h"
#include "spellcheck/document_statistics.h"

namespace nuv::inspector {

inline constexpr std::uint64_t kInitialWritingGoal = 500;
inline constexpr std::uint64_t kWritingGoalStep = 100;

// The window's writing goal in words (500 for a new window; kept in memory
// only, across the documents the window opens).
std::uint64_t& writing_goal(const EditorApp& e, ui::App& app);
// "-100": lowers the goal by 100 and redraws; does nothing below 100.
void decrease_writing_goal(EditorApp& e, Ctx& cx);
// "+100": raises the goal by 100 and redraws.
void increase_writing_goal(EditorApp& e, Ctx& cx);

// The goal's percentage (uncapped) and the bar's fill (0..1).
struct GoalProgress {
  std::uint64_t percent = 0;
  float fill = 0;
};
GoalProgress goal_progress(std::uint64_t words, std::uint64_t goal);
// "<words> / <goal> words (<percent>%)".
std::string goal_progress_label(std::uint64_t words, std::uint64_t goal);

// The value of the "Spelling Flags" row.
std::string spelling_flags_value(const text_analysis::DocumentStatistics& stats);
// One digit after the point; an em dash when absent.
std::string readability_value(const std::optional<float>& value);

// The statistics of the window's document at its current revision:
// computed once per revision and shared with the window's cache.
std::shared_ptr<const text_analysis::DocumentStatistics> document_statistics(EditorApp& e, ui::App& app);

// The Statistics tab's renderer.
std::vector<ui::AnyElement> statistics_sections(const PanelContext& p);
// Puts the tab into the section table.
void install_statistics_tab(ui::App& app);

}  // namespace nuv::inspector
