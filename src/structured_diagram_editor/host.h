// The structured editor as the diagram editor host embeds it: a factory,
// installed as an app global, that makes the editor for a text of the
// item-model kinds and hands the host its view, state and events.
#pragma once

#include "platform/ui/ui.h"

namespace structured_diagram_editor {

// Lets every diagram editor host of the app embed structured editors.
void install_structured_editor(platform::ui::App& app);

}  // namespace structured_diagram_editor
