/*
 * Strips ASCII blanks from both ends of a target and hands the rest to the application's URI
 * opener; a target of blanks alone stops here and opens nothing.
 */
#include "app_runtime/system_shell.h"

namespace app_runtime {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

void open_with_system_shell(platform::ui::App& app, std::string_view target,
                            std::optional<platform::ui::WindowId> window) {
  while (!target.empty() && is_space(target.front())) target.remove_prefix(1);
  while (!target.empty() && is_space(target.back())) target.remove_suffix(1);
  if (target.empty()) return;
  app.open_uri(target, window);
}

}  // namespace app_runtime
