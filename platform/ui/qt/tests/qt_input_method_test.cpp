/*
 * Tests how Qt input method events and queries reach a text field, with a small in-memory field at
 * the other end. The composition steps run in order on one field, so each starts from the text,
 * selection and mark that the step before left behind, and is judged by the calls it logged and
 * the text it produced. Conversion from a QInputMethodEvent is checked separately, and queries are
 * compared with answers worked out from the field's state. Positions are UTF-16 units although the
 * text is stored as UTF-8.
 */
#include "platform/ui/qt/qt_input_method.h"

#include <gtest/gtest.h>

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QInputMethodEvent>

namespace platform::ui::qt {
namespace {

// A text field model that logs the calls it gets.
class FakeField final : public InputHandler {
 public:
  std::string text;
  U16Range sel;
  // When true, the caret is at sel.start and the anchor at sel.end; sel itself stays in ascending
  // order.
  bool reversed = false;
  std::optional<U16Range> marked;
  std::vector<std::string> log;

  std::optional<std::pair<U16Range, bool>> selected_text_range(bool) override { return std::pair{sel, reversed}; }
  std::optional<U16Range> marked_text_range() override { return marked; }
  std::optional<std::string> text_for_range(U16Range r, U16Range& adjusted) override {
    size_t len = utf16_len(text);
    // Clamps both ends to the text's length, so a request that runs past the end gets a shorter
    // string and learns the real range through adjusted.
    adjusted = {std::min(r.start, len), std::min(r.end, len)};
    auto b = utf16_range_to_bytes(text, adjusted);
    return text.substr(b.start, b.end - b.start);
  }
  void replace_text_in_range(std::optional<U16Range> r, std::string_view t) override {
    log.push_back("replace " + describe(r) + " '" + std::string(t) + "'");
    // Without an explicit range the marked text is replaced, and only without a mark the
    // selection. A commit therefore overwrites the composition it finishes.
    U16Range at = r ? *r : marked ? *marked : sel;
    splice(at, t);
    marked.reset();
    size_t end = at.start + utf16_len(t);
    sel = {end, end};
  }
  void replace_and_mark_text_in_range(std::optional<U16Range> r, std::string_view t, std::optional<U16Range> s) override {
    log.push_back("mark " + describe(r) + " '" + std::string(t) + "' " + describe(s));
    U16Range at = r ? *r : marked ? *marked : sel;
    splice(at, t);
    size_t n = utf16_len(t);
    // An empty string leaves no mark rather than an empty one, which is how an empty event ends a
    // composition.
    marked = n ? std::optional(U16Range{at.start, at.start + n}) : std::nullopt;
    // The given selection counts from the start of the inserted text; without one the caret goes
    // to its end. Marking "ni" at 1 with 0..0 puts the caret at 1, without a selection at 3.
    U16Range rel = s ? *s : U16Range{n, n};
    sel = {at.start + rel.start, at.start + rel.end};
  }
  void unmark_text() override {
    log.push_back("unmark");
    marked.reset();
  }
  std::optional<Bounds> bounds_for_range(U16Range r, Bounds element) override {
    return Bounds{{element.origin.x + 10.f * static_cast<float>(r.start), element.origin.y + 5}, {1, 20}};
  }
  std::optional<uint32_t> character_index_for_point(Point p) override { return static_cast<uint32_t>(p.x / 10); }

 private:
  static std::string describe(std::optional<U16Range> r) {
    return r ? std::to_string(r->start) + ".." + std::to_string(r->end) : "-";
  }
  void splice(U16Range r, std::string_view t) {
    // UTF-16 offsets must become byte offsets first: "你" is one unit but three bytes, "😀" two
    // units but four bytes.
    auto b = utf16_range_to_bytes(text, r);
    text.replace(b.start, b.end - b.start, t);
  }
};

struct Step {
  Composition event;
  std::vector<std::string> calls;
  std::string text_after;
};

TEST(QtInputMethod, CompositionsDriveTheHandler) {
  // Typing "ni" then committing "你", replacing a selection, and cancelling.
  FakeField f;
  f.text = "ab";
  f.sel = {1, 1};
  const Step steps[] = {
      {{"", 0, 0, "n", 1}, {"mark - 'n' 1..1"}, "anb"},
      {{"", 0, 0, "ni", std::nullopt}, {"mark - 'ni' 2..2"}, "anib"},
      {{"", 0, 0, "ni", 0}, {"mark - 'ni' 0..0"}, "anib"},
      {{"你", 0, 0, "", std::nullopt}, {"replace - '你'"}, "a你b"},
      {{"", 0, 0, "😀", std::nullopt}, {"mark - '😀' 2..2"}, "a你😀b"},
      // An empty event while marked clears the composition.
      {{"", 0, 0, "", std::nullopt}, {"mark - '' -"}, "a你b"},
      // An empty event without marked text does nothing.
      {{"", 0, 0, "", std::nullopt}, {}, "a你b"},
      // Commit plus a new preedit in one event.
      {{"x", 0, 0, "y", 1}, {"replace - 'x'", "mark - 'y' 1..1"}, "a你xyb"},
      // A replacement range relative to the composition start (the marked "y").
      {{"Z", -1, 2, "", std::nullopt}, {"replace 2..4 'Z'"}, "a你Zb"},
  };
  for (const auto& s : steps) {
    // Only the log is reset; text, selection and mark carry over, so reordering or removing a step
    // changes what later ones expect.
    f.log.clear();
    apply_composition(f, s.event);
    EXPECT_EQ(f.log, s.calls) << s.text_after;
    EXPECT_EQ(f.text, s.text_after);
  }
}

TEST(QtInputMethod, EventsFromQt) {
  QList<QInputMethodEvent::Attribute> attrs{{QInputMethodEvent::Cursor, 1, 1}};
  QInputMethodEvent e("ab", attrs);
  e.setCommitString("C", -2, 3);
  Composition c = composition_from_qt(e);
  EXPECT_EQ(c.preedit, "ab");
  EXPECT_EQ(c.cursor, 1);
  EXPECT_EQ(c.commit, "C");
  EXPECT_EQ(c.replacement_start, -2);
  EXPECT_EQ(c.replacement_length, 3);
  // A missing cursor attribute must stay distinct from cursor 0: the steps above put the caret
  // after the preedit for the first and before it for the second.
  EXPECT_FALSE(composition_from_qt(QInputMethodEvent("x", {})).cursor.has_value());
}

TEST(QtInputMethod, QueriesAnswerFromTheHandler) {
  FakeField f;
  f.text = "héllo 😀 world";
  f.sel = {2, 4};  // "ll"
  Bounds el{{100, 50}, {300, 40}};
  EXPECT_EQ(query_input_method(f, Qt::ImEnabled, {}, el).toBool(), true);
  EXPECT_EQ(query_input_method(f, Qt::ImSurroundingText, {}, el).toString(), QString::fromUtf8("héllo 😀 world"));
  EXPECT_EQ(query_input_method(f, Qt::ImCursorPosition, {}, el).toInt(), 4);
  EXPECT_EQ(query_input_method(f, Qt::ImAnchorPosition, {}, el).toInt(), 2);
  EXPECT_EQ(query_input_method(f, Qt::ImCurrentSelection, {}, el).toString(), "ll");
  EXPECT_EQ(query_input_method(f, Qt::ImTextBeforeCursor, {}, el).toString(), QString::fromUtf8("héll"));
  // The fake gives each unit 10 px from the element's left edge and starts 5 px down, so a caret
  // at 4 is at 100 + 40 and 50 + 5.
  EXPECT_EQ(query_input_method(f, Qt::ImCursorRectangle, {}, el).toRectF(), QRectF(140, 55, 1, 20));
  f.reversed = true;
  EXPECT_EQ(query_input_method(f, Qt::ImCursorPosition, {}, el).toInt(), 2);
  EXPECT_EQ(query_input_method(f, Qt::ImCursorRectangle, {}, el).toRectF(), QRectF(120, 55, 1, 20));
  // A positional query asks for the character under the point.
  EXPECT_EQ(query_input_method(f, Qt::ImCursorPosition, QPointF(75, 3), el).toInt(), 7);

  // Far into a long text only units around the caret are offered.
  f.text = std::string(5000, 'a');
  // The expected window has kSurroundingTextUnits on either side of the caret. With 2000 units
  // after it, this holds only while that constant is at most 2000.
  f.sel = {3000, 3000};
  f.reversed = false;
  QString around = query_input_method(f, Qt::ImSurroundingText, {}, el).toString();
  EXPECT_EQ(around.size(), 2 * static_cast<qsizetype>(kSurroundingTextUnits));
  // The caret position is relative to the offered window, not to the whole text, so it is not 3000
  // here.
  EXPECT_EQ(query_input_method(f, Qt::ImCursorPosition, {}, el).toInt(), static_cast<int>(kSurroundingTextUnits));
}

}  // namespace
}  // namespace platform::ui::qt
