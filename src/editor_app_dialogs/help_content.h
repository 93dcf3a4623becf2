// The built-in user guide: seven topics of entries, compiled into the program.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace editor_app_dialogs {

inline constexpr std::uint8_t kNoHelpIcon = 30;

struct HelpEntry {
  std::string_view title;
  std::string_view body;
  std::optional<std::string_view> shortcut;
  std::uint8_t icon = kNoHelpIcon;
};

struct HelpTopic {
  std::string_view title;
  std::string_view summary;
  std::span<const HelpEntry> entries;
};

// The seven topics in order.
std::span<const HelpTopic> help_topics();
// The SVG asset of a help icon index (below 30).
std::string_view help_icon(std::uint8_t index);
// The title of a help section (0 to 6).
std::string_view help_section_title(std::uint8_t section);

}  // namespace editor_app_dialogs
