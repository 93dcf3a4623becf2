// The Markdown shortcuts preference: whether typed "# " to "###### " and "- "
// become headings and lists. One value for the whole application, read from
// settings.conf by the first window; every main window keeps a copy that
// follows it.
#pragma once

#include "platform/ui/ui.h"

namespace nuv::editor_app {

class EditorApp;

struct MarkdownInputRulesPreference {
  bool enabled = false;
};

// Sets the application's preference and the copy of every main window (`e`
// is the window being updated); each window redraws.
void share_markdown_input_rules(EditorApp& e, bool enabled, platform::ui::Context<EditorApp>& cx);

}  // namespace nuv::editor_app
