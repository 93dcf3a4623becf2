// Qt's accessibility (AT-SPI on Linux) over the framework's accessibility
// tree: a native window answers with the nodes of its last frame, and
// assistive technology's press, focus and text/value requests reach the
// elements through Window::perform_access_action.
#pragma once

#include <QtGui/QAccessible>
#include <functional>
#include <string_view>

class QWindow;

namespace platform::ui {
class Window;
}

namespace platform::ui::qt {

// The interface of `native`; `lookup` gives its framework window, or nullptr
// once that is gone (the interface then has no children).
QAccessibleInterface* make_window_accessible(QWindow* native, std::function<Window*()> lookup);

// A node's role text ("button", "text input", ...) as Qt's role.
QAccessible::Role access_role(std::string_view role);

}  // namespace platform::ui::qt
