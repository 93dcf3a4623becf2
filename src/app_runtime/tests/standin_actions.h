// The editor's own actions, registered for tests that install the key map.
#pragma once

#include "block_editor/block_editor.h"
#include "editor_app/actions.h"
#include "nuv_editor/source_editor.h"
#include "platform/ui/ui.h"
#include "text_input/text_input.h"

namespace app_runtime::test {

// Registers every action the key map and the application listeners name.
inline void register_standin_actions(platform::ui::App& app) {
  text_input::register_actions(app);
  source_editor::register_actions(app);
  block_editor::register_actions(app);
  editor_host::register_actions(app);
}

}  // namespace app_runtime::test
