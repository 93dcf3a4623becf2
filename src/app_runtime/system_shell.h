// Handing a path or a web address to the system's default handler.
#pragma once

#include <optional>
#include <string_view>

#include "platform/ui/app.h"

namespace app_runtime {

// Trims the target; an empty one opens nothing. Otherwise the default
// handler is started with the target as its one argument (never through a
// shell); addresses and documents open at once, other targets after the
// user confirms them over `window`. Failures are ignored.
void open_with_system_shell(platform::ui::App& app, std::string_view target,
                            std::optional<platform::ui::WindowId> window = std::nullopt);

}  // namespace app_runtime
