// The structured editor as the diagram editor host embeds it: a factory,
// installed as an app global, that makes the editor for a text of the
// item-model kinds and hands the host its view, state and events.
#pragma once

#include <optional>

#include "flowchart_editor/flowchart_editor.h"
#include "platform/ui/ui.h"
#include "structured_diagram_editor/structured_editor.h"

namespace structured_diagram_editor {

// Lets every diagram editor host of the app embed structured editors.
void install_structured_editor(platform::ui::App& app);

// The structured editor behind a host's embedded editor, if it is one.
std::optional<platform::ui::Entity<StructuredDiagramEditor>> embedded_entity(
    const flowchart_editor::EmbeddedEditor& embedded);

}  // namespace structured_diagram_editor
