/*
 * Carries input-method traffic between Qt and an InputHandler: composition events become text
 * edits, and queries are answered from the handler's text, selection and bounds.
 * composition_from_qt copies an event into a plain Composition, and apply_composition then
 * performs the commit before it marks the new preedit. No state is kept between calls, because the
 * marked range and the selection live in the handler.
 */
#include "platform/ui/qt/qt_input_method.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QInputMethodEvent>
#include <algorithm>

namespace platform::ui::qt {

Composition composition_from_qt(const QInputMethodEvent& event) {
  Composition c;
  c.commit = event.commitString();
  c.replacement_start = event.replacementStart();
  c.replacement_length = event.replacementLength();
  c.preedit = event.preeditString();
  // Without a Cursor attribute the cursor stays unset, and apply_composition puts the caret at the
  // end of the preedit. If there are several, the last one wins.
  for (const auto& a : event.attributes())
    if (a.type == QInputMethodEvent::Cursor) c.cursor = a.start;
  return c;
}

void apply_composition(InputHandler& handler, const Composition& c) {
  // Read before any edit, because it is the base for the replacement offset and later tells
  // whether there is a mark to clear.
  auto marked = handler.marked_text_range();
  // An empty commit with a replacement length is a deletion and must still reach the handler.
  bool has_commit = !c.commit.isEmpty() || c.replacement_length > 0;
  if (has_commit) {
    std::optional<U16Range> range;
    if (c.replacement_length > 0 || c.replacement_start != 0) {
      // The offset counts from the marked text, else from the start of the selection, else from 0.
      size_t base = 0;
      if (marked) base = marked->start;
      else if (auto sel = handler.selected_text_range(false)) base = sel->first.start;
      // Signed arithmetic lets the offset be negative: base 10, start -3 and length 2 give 7 to 9.
      // Base 1 with start -3 is held at 0 instead of wrapping round.
      long start = std::max(0L, static_cast<long>(base) + c.replacement_start);
      range = U16Range{static_cast<size_t>(start), static_cast<size_t>(start) + static_cast<size_t>(c.replacement_length)};
    }
    handler.replace_text_in_range(range, c.commit.toStdString());
  }
  // Coming after the commit, this lets one event finish a word and begin the next.
  if (!c.preedit.isEmpty()) {
    size_t len = static_cast<size_t>(c.preedit.size());
    // The caret is relative to the preedit. For a preedit of 4 units, a cursor of 9 becomes 4, -1
    // becomes 0 and an unset one becomes 4.
    size_t cursor = c.cursor ? std::clamp<size_t>(static_cast<size_t>(std::max(0, *c.cursor)), 0, len) : len;
    handler.replace_and_mark_text_in_range(std::nullopt, c.preedit.toStdString(), U16Range{cursor, cursor});
  } else if (!has_commit && marked) {
    handler.replace_and_mark_text_in_range(std::nullopt, "", std::nullopt);
  }
}

namespace {

size_t caret_of(InputHandler& h) {
  // The flag says that the caret is at the start of the selection: 3 to 8 gives 3 when it is set
  // and 8 when it is not.
  if (auto sel = h.selected_text_range(false)) return sel->second ? sel->first.start : sel->first.end;
  return 0;
}

}  // namespace

QVariant query_input_method(InputHandler& h, Qt::InputMethodQuery query, const QVariant& argument, Bounds element) {
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle: {
      auto sel = h.selected_text_range(false);
      size_t at = 0;
      if (sel) {
        bool caret_at_start = sel->second;
        // The anchor is the end opposite the caret, so flipping the flag picks it.
        if (query == Qt::ImAnchorRectangle) caret_at_start = !caret_at_start;
        at = caret_at_start ? sel->first.start : sel->first.end;
      }
      // An empty range asks for the place of a caret rather than of a character.
      auto b = h.bounds_for_range({at, at}, element);
      if (!b) return QRectF();
      return QRectF(b->origin.x, b->origin.y, b->size.width, b->size.height);
    }
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImSurroundingText:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor:
    case Qt::ImAbsolutePosition: {
      // The exact type is checked because canConvert also accepts other types that can turn into a
      // QPointF.
      if (query == Qt::ImCursorPosition && argument.canConvert<QPointF>() && argument.isValid() &&
          argument.typeId() == QMetaType::QPointF) {
        QPointF p = argument.toPointF();
        if (auto i = h.character_index_for_point({static_cast<float>(p.x()), static_cast<float>(p.y())}))
          return static_cast<int>(*i);
        return -1;
      }
      auto sel = h.selected_text_range(false);
      size_t caret = caret_of(h);
      size_t anchor = sel ? (sel->second ? sel->first.end : sel->first.start) : caret;
      // The absolute position counts from the start of the whole text, so it needs no surrounding
      // text and returns before any is fetched.
      if (query == Qt::ImAbsolutePosition) return static_cast<qlonglong>(caret);
      // A caret at 1500 asks for 500 to 2500, one at 30 for 0 to 1030. The upper end may lie past
      // the text.
      U16Range want{caret > kSurroundingTextUnits ? caret - kSurroundingTextUnits : 0, caret + kSurroundingTextUnits};
      // Starts out as the wanted range, so the offsets below still have a base if the handler
      // leaves it alone.
      U16Range got = want;
      auto text = h.text_for_range(want, got);
      if (!text) return QVariant();
      QString s = QString::fromStdString(*text);
      // Turns text offsets into offsets within the returned string: caret 1500 with a start of 500
      // gives 1000. An anchor at 200 would be -300 and is held at 0, the edge of the excerpt.
      qsizetype pos = std::clamp<qsizetype>(static_cast<qsizetype>(caret) - static_cast<qsizetype>(got.start), 0, s.size());
      qsizetype apos = std::clamp<qsizetype>(static_cast<qsizetype>(anchor) - static_cast<qsizetype>(got.start), 0, s.size());
      switch (query) {
        case Qt::ImCursorPosition: return static_cast<int>(pos);
        case Qt::ImAnchorPosition: return static_cast<int>(apos);
        case Qt::ImTextBeforeCursor: return s.left(pos);
        case Qt::ImTextAfterCursor: return s.mid(pos);
        default: return s;
      }
    }
    case Qt::ImCurrentSelection: {
      auto sel = h.selected_text_range(false);
      if (!sel || sel->first.length() == 0) return QString();
      U16Range got = sel->first;
      auto text = h.text_for_range(sel->first, got);
      return text ? QString::fromStdString(*text) : QString();
    }
    case Qt::ImMaximumTextLength:
      return QVariant();
    default:
      return QVariant();
  }
}

}  // namespace platform::ui::qt
