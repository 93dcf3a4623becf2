// The input method: Qt's composition events and queries mapped onto the
// focused InputHandler (UTF-16 offsets on both sides).
#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/Qt>
#include <optional>
#include <string>

#include "platform/ui/input_handler.h"

class QInputMethodEvent;

namespace platform::ui::qt {

// What one composition event carries.
struct Composition {
  QString commit;
  int replacement_start = 0;  // relative to the composition start
  int replacement_length = 0;
  QString preedit;
  std::optional<int> cursor;  // caret within the preedit (the Cursor attribute)
};

Composition composition_from_qt(const QInputMethodEvent& event);

// Applies a composition: the commit replaces the replacement range (else the
// marked text, else the selection); a new preedit is then marked with the
// caret at its cursor; an empty event while text is marked clears the mark.
void apply_composition(InputHandler& handler, const Composition& c);

// Units of surrounding text offered around the caret on each side.
inline constexpr size_t kSurroundingTextUnits = 1000;

// Answers an input-method query from the handler; `argument` is the point of
// a positional ImCursorPosition query. `element` is passed to bounds_for_range.
QVariant query_input_method(InputHandler& handler, Qt::InputMethodQuery query, const QVariant& argument,
                            Bounds element);

}  // namespace platform::ui::qt
