// Qt's accessibility (AT-SPI on Linux) over the framework's accessibility
// tree: a native window answers with the nodes of its last frame, and
// assistive technology's press, focus and text/value requests reach the
// elements through Window::perform_access_action.
#pragma once

#include <QtGui/QAccessible>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/access.h"

class QWindow;

namespace platform::ui {
class Window;
}

namespace platform::ui::qt {

// The interface of `native`; `lookup` gives its framework window, or nullptr
// once that is gone (the interface then has no children).
QAccessibleInterface* make_window_accessible(QWindow* native, std::function<Window*()> lookup);

// A node's role as Qt's role.
QAccessible::Role access_role(AccessRole role);

// What changed in `native`'s last frame as Qt's events (focus, values as
// text inserted and removed, names, states, caret and selection), and
// sending them to assistive technology.
std::vector<std::unique_ptr<QAccessibleEvent>> qt_access_events(QWindow* native, const std::vector<AccessEvent>& events);
void send_access_events(QWindow* native, const std::vector<AccessEvent>& events);

}  // namespace platform::ui::qt
