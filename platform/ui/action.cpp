/*
 * Scans the whole keymap once, scoring each keystroke match by how deep its context sits on the
 * path.
 */
#include "platform/ui/action.h"

namespace platform::ui {

const BoundKey* match_binding(const std::vector<BoundKey>& keymap, const Keystroke& pressed,
                              const std::vector<const std::vector<std::string>*>& path) {
  const BoundKey* best = nullptr;
  long best_depth = -2;
  for (const BoundKey& b : keymap) {
    if (!b.keystroke.matches(pressed)) continue;
    // Without a context the score is -1, below a context found on the root, index 0.
    long depth = -1;
    if (b.context) {
      depth = -2;
      for (size_t i = path.size(); i-- > 0;) {
        bool found = false;
        for (auto& c : *path[i]) found = found || c == *b.context;
        if (found) {
          depth = static_cast<long>(i);
          break;
        }
      }
      if (depth == -2) continue;
    }
    if (depth >= best_depth) {
      best_depth = depth;
      best = &b;
    }
  }
  // Null when nothing matched; otherwise it points into `keymap`, so changing that vector can
  // invalidate it.
  return best;
}

}  // namespace platform::ui
