#include "editor_app_navigation/history.h"

namespace nuv::editor_app_navigation {

namespace {

void trim(std::vector<HistoryEntry>& stack) {
  if (stack.size() > kHistoryLimit)
    stack.erase(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(stack.size() - kHistoryLimit));
}

}  // namespace

void NavigationHistory::complete(const NavigationRequest& request) {
  switch (request.kind) {
    case NavigationKind::Back:
      if (!back.empty()) back.pop_back();
      if (request.current) forward.push_back(*request.current);
      break;
    case NavigationKind::Forward:
      if (!forward.empty()) forward.pop_back();
      if (request.current) back.push_back(*request.current);
      break;
    case NavigationKind::New:
      forward.clear();
      if (request.current) back.push_back(*request.current);
      break;
  }
  trim(back);
  trim(forward);
}

}  // namespace nuv::editor_app_navigation
