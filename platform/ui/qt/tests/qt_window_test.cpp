/*
 * Drives windows on the offscreen platform by sending made-up Qt events to the native QWindow and
 * checking what the framework's view received. The fixture opens a Host view whose handlers write
 * to a shared Log; a test sends events, usually calls settle() so queued work can run, and then
 * compares the log. The Log is held by shared_ptr because the test, the view and its handlers all
 * use it, and it must outlive a window that closes during a test. The last test opens a Palette
 * view instead and compares pixels after each change.
 */
#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <functional>

#include "platform/text/text_system.h"
#include "platform/ui/qt/qt_platform.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "platform/ui/ui.h"

namespace platform::ui::qt {
namespace {

using testing::qt_app;

struct Log {
  std::vector<std::string> ime;
  // State as well as a record: LogHandler answers marked_text_range from it, so it must follow
  // each mark, replace and unmark.
  std::optional<U16Range> marked;
  std::string typed;
  std::vector<std::string> dropped;
  std::vector<int> clicks;
  int close_asks = 0;
  bool allow_close = false;
};

// Logs what the input method asks of the focused view.
class LogHandler final : public InputHandler {
 public:
  explicit LogHandler(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  // The handler pretends to edit the text "abc" with an empty selection at its end, offset 3. The
  // other answers are built around that.
  std::optional<std::pair<U16Range, bool>> selected_text_range(bool) override { return std::pair{U16Range{3, 3}, false}; }
  std::optional<U16Range> marked_text_range() override { return log_->marked; }
  // The answer starts at 0 whatever start was asked for, and its end is clamped to the three
  // characters; adjusted tells the caller so. A request for 1 to 10 returns "abc" with the range 0
  // to 3.
  std::optional<std::string> text_for_range(U16Range r, U16Range& adjusted) override {
    adjusted = {0, std::min<size_t>(r.end, 3)};
    return std::string("abc").substr(0, adjusted.end);
  }
  void replace_text_in_range(std::optional<U16Range>, std::string_view text) override {
    log_->ime.push_back("replace '" + std::string(text) + "'");
    log_->marked.reset();
  }
  // Logs the start of the selection inside the marked text, or "-" without one. The marked range
  // starts at the caret, so "ka" marks 3 to 5. Its length is taken in bytes, which equals UTF-16
  // units only for ASCII text. Empty text clears the mark.
  void replace_and_mark_text_in_range(std::optional<U16Range>, std::string_view text, std::optional<U16Range> sel) override {
    log_->ime.push_back("mark '" + std::string(text) + "' " + (sel ? std::to_string(sel->start) : "-"));
    log_->marked = text.empty() ? std::nullopt : std::optional(U16Range{3, 3 + text.size()});
  }
  void unmark_text() override {
    log_->ime.push_back("unmark");
    log_->marked.reset();
  }
  // The place depends only on the start of the range: offset 3 gives x = 30, the rectangle the
  // input method query expects.
  std::optional<Bounds> bounds_for_range(U16Range r, Bounds) override {
    return Bounds{{10.f * static_cast<float>(r.start), 40}, {2, 18}};
  }
  std::optional<uint32_t> character_index_for_point(Point) override { return 0; }

 private:
  std::shared_ptr<Log> log_;
};

// The log is not set by the constructor. SetUp assigns it when the window opens, and it must be
// there before the handlers run, because they use it unchecked.
struct Host {
  FocusHandle focus;
  std::shared_ptr<Log> log;
  explicit Host(Context<Host>& cx) : focus(cx.focus_handle()) {}

  AnyElement render(Window&, Context<Host>&) {
    auto log = this->log;
    // The tests click at fixed points, so the layout matters. The bar is 30 high; in a window 400
    // wide the close control covers x from 370 to 400 and the drag area the rest. The body takes
    // the space below the one-pixel canvas, so (200, 200) lands in it.
    return div()
        .size_full()
        .flex()
        .flex_col()
        .child(div()
                   .id("bar")
                   .h(px(30))
                   .w_full()
                   .flex()
                   .flex_row()
                   .child(div().id("drag").window_control(WindowControlArea::Drag).flex_1().h_full())
                   .child(div().id("close").window_control(WindowControlArea::Close).w(px(30)).h_full()))
        .child(canvas<int>([](Bounds, Window&, App&) { return 0; },
                           [focus = focus, log](Bounds, int&, Window& w, App&) {
                             // The input handler is registered while painting and made anew each
                             // time. Its state lives in the shared log, so a composition survives
                             // a repaint.
                             w.handle_input(focus, std::make_unique<LogHandler>(log));
                           })
                   .size(px(1)))
        .child(div()
                   .id("body")
                   .track_focus(focus)
                   .flex_1()
                   .on_mouse_down(MouseButton::Left,
                                  [log](const MouseDownEvent& e, Window&, App&) { log->clicks.push_back(e.click_count); })
                   .on_key_down([log](const KeyDownEvent& e, Window&, App&) {
                     // Plain characters are logged as they are. Keys without a character, or with
                     // Ctrl held, are logged by name in brackets, so Ctrl+Z does not put its
                     // control character into the log.
                     if (e.keystroke.key_char && !e.keystroke.modifiers.control) log->typed += *e.keystroke.key_char;
                     else log->typed += "[" + e.keystroke.to_string() + "]";
                   })
                   .on_drop_paths([](const std::vector<std::string>&) { return true; },
                                  [log](const std::vector<std::string>& paths, Window&, App&) {
                                    for (auto& p : paths) log->dropped.push_back(p);
                                  }));
  }
};

// Handling one event can queue another, such as a repaint, so a single pass may not be enough.
// Each pass ends when nothing is pending or after 20 ms.
void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class QtWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qt_app();
    // The fake text system keeps the results independent of the fonts installed on the machine.
    app = make_qt_app({nullptr, platform::text::make_fake_text_system()});
    WindowOptions o;
    o.title = "Host";
    o.bounds = {{0, 0}, {400, 300}};
    handle = app->open_window<Host>(o, [this](Window& w, App& a) {
      auto e = a.new_entity<Host>([](Context<Host>& cx) { return Host(cx); });
      // The log and the focus are set inside the open callback, so the view has both before the
      // test sends its first event.
      e.update(a, [&](Host& h, Context<Host>&) {
        h.log = log;
        w.focus(h.focus);
      });
      auto log = this->log;
      w.on_should_close([log](Window&, App&) {
        ++log->close_asks;
        return log->allow_close;
      });
      return e;
    });
    settle();
    // A plain pointer to a window the app controls. It must not be used once the window has
    // closed.
    native = native_window(*app, handle.id());
    ASSERT_NE(native, nullptr);
  }
  // The app goes first, then the events left over from closing its windows are handled, so they do
  // not reach the next test.
  void TearDown() override {
    app.reset();
    settle();
  }
  // sendEvent delivers synchronously, which is why the events can live on the stack. They carry no
  // time stamp; the test of held keys builds its own events for that reason.
  void key(int code, Qt::KeyboardModifiers m, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, code, m, text);
    QCoreApplication::sendEvent(native, &press);
    QKeyEvent release(QEvent::KeyRelease, code, m, text);
    QCoreApplication::sendEvent(native, &release);
    settle();
  }
  void click(QPointF p) {
    QMouseEvent press(QEvent::MouseButtonPress, p, native->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(native, &press);
    // Qt's button state describes the moment after the event, so the release names the left button
    // but reports none as held.
    QMouseEvent release(QEvent::MouseButtonRelease, p, native->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(native, &release);
    settle();
  }

  std::shared_ptr<Log> log = std::make_shared<Log>();
  std::unique_ptr<App> app;
  WindowHandle<Host> handle;
  QWindow* native = nullptr;
};

// Shift pressed alone adds nothing to the log. Ctrl+Z and Return come with control characters as
// their text, and must still arrive as named keys and not as typed characters.
TEST_F(QtWindowTest, KeysReachTheFocusedView) {
  key(Qt::Key_H, Qt::NoModifier, "h");
  key(Qt::Key_I, Qt::ShiftModifier, "I");
  key(0x0416, Qt::NoModifier, "ж");
  key(Qt::Key_Shift, Qt::ShiftModifier, "");
  key(Qt::Key_Z, Qt::ControlModifier, "\x1a");
  key(Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(log->typed, "hIж[ctrl-z][enter]");
}

// A key held down repeats (a release and a press with one time stamp, or
// events Qt marks as repeats) in the window where it went down; a window
// that takes the focus meanwhile gets none of its repeats, so a command
// that opens a window acts once however long the key stays down.
TEST_F(QtWindowTest, AHeldKeyRepeatsOnlyInTheWindowWhereItWentDown) {
  auto other_log = std::make_shared<Log>();
  WindowOptions o;
  o.title = "Other";
  o.bounds = {{0, 0}, {300, 200}};
  auto other_handle = app->open_window<Host>(o, [&](Window& w, App& a) {
    auto e = a.new_entity<Host>([](Context<Host>& cx) { return Host(cx); });
    e.update(a, [&](Host& h, Context<Host>&) {
      h.log = other_log;
      w.focus(h.focus);
    });
    return e;
  });
  settle();
  QWindow* other = native_window(*app, other_handle.id());
  ASSERT_NE(other, nullptr);
  // Sets the scan code, the time stamp and the repeat flag, which the key helper leaves at their
  // defaults. The time is what tells an unmarked repeat from a new press: a release and a press
  // both at 800 are one repeat, while a release at 1720 and a press at 2000 are two separate
  // presses.
  auto send = [](QWindow* to, QEvent::Type type, int code, quint32 scan, ulong time, bool repeat) {
    QKeyEvent e(type, code, Qt::ControlModifier, scan, 0, 0, code == Qt::Key_Comma ? "," : "a", repeat);
    e.setTimestamp(time);
    QCoreApplication::sendEvent(to, &e);
  };
  struct Step {
    const char* what;
    bool to_other;
    QEvent::Type type;
    ulong time;
    bool repeat;
  };
  // Ctrl+, goes down in the first window; the key stays down while the
  // second window has the focus: its release without a time, then repeats
  // of both kinds.
  const Step held_elsewhere[] = {
      {"press", false, QEvent::KeyPress, 100, false},
      {"release from another program", true, QEvent::KeyRelease, 0, false},
      {"marked repeat", true, QEvent::KeyRelease, 760, true},
      {"marked repeat", true, QEvent::KeyPress, 760, true},
      {"repeat", true, QEvent::KeyRelease, 800, false},
      {"repeat", true, QEvent::KeyPress, 800, false},
      {"repeat", true, QEvent::KeyRelease, 840, false},
      {"repeat", true, QEvent::KeyPress, 840, false},
  };
  for (const Step& step : held_elsewhere)
    send(step.to_other ? other : native, step.type, Qt::Key_Comma, 59, step.time, step.repeat);
  settle();
  // Only the press at 100 acted. The three repeats sent to the second window were swallowed, both
  // the marked and the unmarked kind.
  EXPECT_EQ(log->typed, "[ctrl-,]");
  EXPECT_EQ(other_log->typed, "");

  // Held in the window where it went down, it repeats there, both kinds;
  // pressed again later it acts again.
  const Step held_here[] = {
      {"press", true, QEvent::KeyPress, 1000, false},
      {"repeat", true, QEvent::KeyRelease, 1660, false},
      {"repeat", true, QEvent::KeyPress, 1660, false},
      {"marked repeat", true, QEvent::KeyRelease, 1700, true},
      {"marked repeat", true, QEvent::KeyPress, 1700, true},
      {"release", true, QEvent::KeyRelease, 1720, false},
      {"press again", true, QEvent::KeyPress, 2000, false},
      {"release", true, QEvent::KeyRelease, 2050, false},
  };
  for (const Step& step : held_here)
    send(step.to_other ? other : native, step.type, Qt::Key_Comma, 59, step.time, step.repeat);
  settle();
  // Four actions: the press at 1000, the repeats at 1660 and 1700, and the new press at 2000. The
  // first window's log must not have grown meanwhile.
  EXPECT_EQ(other_log->typed, "[ctrl-,][ctrl-,][ctrl-,][ctrl-,]");
  EXPECT_EQ(log->typed, "[ctrl-,]");
}

TEST_F(QtWindowTest, FramelessWithTheFrameworksGeometry) {
  EXPECT_TRUE(native->flags() & Qt::FramelessWindowHint);
  Window* w = app->window(handle.id());
  ASSERT_NE(w, nullptr);
  // With no native frame the content fills the whole window, so the viewport equals the requested
  // bounds.
  EXPECT_EQ(w->viewport_size(), (Size{400, 300}));
  auto display = w->native().display();
  EXPECT_GT(display.size_px.width, 0);
  EXPECT_GT(display.size_mm.width, 0);
  EXPECT_EQ(w->window_control_at({200, 15}), WindowControlArea::Drag);
}

TEST_F(QtWindowTest, TheCloseControlAsksTheView) {
  // x = 385 lies in the close control, which covers the last 30 of the 400 units.
  click({385, 15});
  EXPECT_EQ(log->close_asks, 1);
  // The first answer is false, so the window must still be there; the second click asks again
  // instead of remembering the refusal.
  EXPECT_NE(native_window(*app, handle.id()), nullptr);
  log->allow_close = true;
  click({385, 15});
  EXPECT_EQ(log->close_asks, 2);
  // The window is gone from here on and native no longer points to anything usable, so the checks
  // go through the app and the id.
  EXPECT_EQ(native_window(*app, handle.id()), nullptr);
  EXPECT_EQ(app->window(handle.id()), nullptr);
}

// Qt follows the second press of a double click with a double-click event of
// its own; the view sees each press once, with its count.
TEST_F(QtWindowTest, ADoubleAndATripleClickArePressesTwoAndThree) {
  const QPointF p(200, 200);
  auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
    QMouseEvent e(type, p, native->mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(native, &e);
  };
  send(QEvent::MouseButtonPress, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  send(QEvent::MouseButtonPress, Qt::LeftButton);
  // Counting this event as a press as well would log four entries instead of 1, 2, 3.
  send(QEvent::MouseButtonDblClick, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  send(QEvent::MouseButtonPress, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  settle();
  EXPECT_EQ(log->clicks, (std::vector<int>{1, 2, 3}));
}

TEST_F(QtWindowTest, InputMethodEventsAndQueries) {
  // The cursor attribute puts the caret at offset 2, after "ka", which is the 2 in the expected
  // entry.
  QInputMethodEvent preedit("ka", {{QInputMethodEvent::Cursor, 2, 1}});
  QCoreApplication::sendEvent(native, &preedit);
  // The commit event has an empty preedit string. It must log the replacement alone, with no extra
  // mark or unmark for the composition it ends.
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("か"));
  QCoreApplication::sendEvent(native, &commit);
  settle();
  EXPECT_EQ(log->ime, (std::vector<std::string>{"mark 'ka' 2", "replace 'か'"}));

  QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImCursorRectangle | Qt::ImSurroundingText | Qt::ImCursorPosition);
  QCoreApplication::sendEvent(native, &query);
  EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());
  // Traced through LogHandler: the selection starts at 3, so x is 10 * 3 = 30, and y, width and
  // height are its fixed 40, 2 and 18.
  EXPECT_EQ(query.value(Qt::ImCursorRectangle).toRectF(), QRectF(30, 40, 2, 18));
  EXPECT_EQ(query.value(Qt::ImSurroundingText).toString(), "abc");
  EXPECT_EQ(query.value(Qt::ImCursorPosition).toInt(), 3);

  // Losing focus in the middle of a composition ends it.
  log->ime.clear();
  // Without a cursor attribute the caret goes to the end of the preedit text, hence "mark 'x' 1".
  QInputMethodEvent again("x", {});
  QCoreApplication::sendEvent(native, &again);
  QFocusEvent out(QEvent::FocusOut);
  QCoreApplication::sendEvent(native, &out);
  // Checked without settle(), so the composition has to end while the focus event is being
  // handled, not in queued work.
  EXPECT_EQ(log->ime, (std::vector<std::string>{"mark 'x' 1", "unmark"}));
}

TEST_F(QtWindowTest, FileDropsBecomePaths) {
  QMimeData mime;
  // The file URL must arrive as a plain path with its space intact. The web address names no local
  // file and is left out instead of failing the whole drop.
  mime.setUrls({QUrl::fromLocalFile("/tmp/a b.md"), QUrl("https://example.com/x")});
  // Both drag events keep only a pointer to the MIME data, so it has to outlive them. The enter
  // event comes first, as in a real drag, and must be accepted.
  QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(native, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(native, &drop);
  settle();
  EXPECT_EQ(log->dropped, (std::vector<std::string>{"/tmp/a b.md"}));
}

// A column of coloured boxes and a caret bar whose place and colours the
// test changes between frames.
struct Palette {
  // render reads index 2 again for the clipped box and the steps below write up to index 4, so the
  // list must keep its five entries.
  std::vector<uint32_t> colors = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0x00ffff};
  float caret_x = 10;
  bool badge = false;
  AnyElement render(Window&, Context<Palette>&) {
    Div column = div().size_full().flex_col().p(px(6)).gap(px(4));
    for (size_t k = 0; k < colors.size(); ++k)
      column = std::move(column).child(div().w(px(120)).h(px(30)).rounded(6).bg(rgb(colors[k])));
    column = std::move(column).child(div().ml(px(caret_x)).w(px(2)).h(px(18)).bg(rgb(0x000000)));
    // A rounded clip too: its content is painted through a layer of its own.
    column = std::move(column).child(div().overflow_hidden().rounded(10).w(px(60)).h(px(30)).child(
        div().w(px(80)).h(px(40)).bg(rgb(colors[2]))));
    // Added last, so showing or hiding it leaves the order of the other children alone. Being
    // translucent, it would come out too dark or too light if it were painted over its own old
    // pixels.
    if (badge) column = std::move(column).child(div().w(px(40)).h(px(16)).rounded(8).bg(rgb(0x8844ff)).opacity(0.7f));
    return column;
  }
};

// A redraw that repaints too little leaves old pixels on the screen, and one that blends twice
// gives wrong colours. Comparing the screen with the complete frame from grab_window catches both.
TEST(QtWindowFrames, WhatTheWindowShowsAfterEachFrameIsTheWholeFrame) {
  qt_app();
  auto app = make_qt_app({nullptr, platform::text::make_fake_text_system()});
  WindowOptions o;
  o.title = "Frames";
  o.bounds = {{0, 0}, {300, 260}};
  auto handle = app->open_window<Palette>(o, [](Window&, App& a) {
    return a.new_entity<Palette>([](Context<Palette>&) { return Palette{}; });
  });
  settle();
  QWindow* native = native_window(*app, handle.id());
  ASSERT_NE(native, nullptr);
  ASSERT_NE(native->screen(), nullptr);
  // The steps build on each other: the caret moved to 80 stays there until the last step puts it
  // back. They cover one small change, a move that uncovers its old place, a translucent layer,
  // two distant changes in one frame, and a removal.
  const std::vector<std::pair<const char*, std::function<void(Palette&)>>> steps = {
      {"a box recoloured", [](Palette& p) { p.colors[1] = 0x222222; }},
      {"the caret moved", [](Palette& p) { p.caret_x = 80; }},
      {"a fading badge shown", [](Palette& p) { p.badge = true; }},
      {"two boxes far apart recoloured", [](Palette& p) { p.colors[0] = 0xffffff, p.colors[4] = 0x884400; }},
      {"the badge hidden and the caret back", [](Palette& p) { p.badge = false, p.caret_x = 10; }},
  };
  for (const auto& [what, change] : steps) {
    SCOPED_TRACE(what);
    handle.update(*app, [&](Palette& p, Window&, Context<Palette>& cx) {
      change(p);
      // The view is not redrawn just because its fields changed; notify asks for the new frame
      // that settle() then lets through.
      cx.notify();
    });
    settle();
    // Both images are converted to the same format, so a difference in how they store pixels or
    // alpha does not count as a difference in what is shown.
    QImage shown = native->screen()->grabWindow(native->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    auto frame = grab_window(*app, handle.id());
    ASSERT_TRUE(frame.has_value());
    QImage whole = frame->convertToFormat(QImage::Format_RGB32);
    // Stops on unequal sizes, because the loops below use one image's size to index both.
    ASSERT_EQ(shown.size(), whole.size());
    int differ = 0;
    for (int y = 0; y < whole.height(); ++y)
      for (int x = 0; x < whole.width(); ++x) differ += shown.pixel(x, y) != whole.pixel(x, y);
    EXPECT_EQ(differ, 0);
  }
  // This test has no fixture to clean up after it, so it closes the app and drains the remaining
  // events itself.
  app.reset();
  settle();
}

}  // namespace
}  // namespace platform::ui::qt
