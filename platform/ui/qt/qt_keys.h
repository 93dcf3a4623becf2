// Qt key and mouse input mapped to the framework's events.
#pragma once

#include <QtCore/QString>
#include <QtCore/Qt>
#include <optional>

#include "platform/ui/input.h"

namespace platform::ui::qt {

Modifiers modifiers_from_qt(Qt::KeyboardModifiers modifiers);

// The keystroke of a key press: `key` is Qt's key code, `text` the characters
// it produced under the active layout. Pressing a modifier alone gives none.
std::optional<Keystroke> keystroke_from_qt(int key, Qt::KeyboardModifiers modifiers, const QString& text);

std::optional<MouseButton> mouse_button_from_qt(Qt::MouseButton button);

}  // namespace platform::ui::qt
