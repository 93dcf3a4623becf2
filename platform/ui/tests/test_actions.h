// Actions that several of the tests bind and dispatch.
#pragma once

#include "platform/ui/action.h"

namespace platform::ui::test_actions {

NUV_ACTION(test, Undo);

}  // namespace platform::ui::test_actions
