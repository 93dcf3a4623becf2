#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>

#include "platform/text/text_system.h"
#include "platform/ui/qt/qt_platform.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "platform/ui/ui.h"

namespace platform::ui::qt {
namespace {

using testing::qt_app;

struct Log {
  std::string typed;
  std::vector<std::string> dropped;
  int close_asks = 0;
  bool allow_close = false;
};

struct Host {
  FocusHandle focus;
  std::shared_ptr<Log> log;
  explicit Host(Context<Host>& cx) : focus(cx.focus_handle()) {}

  AnyElement render(Window&, Context<Host>&) {
    auto log = this->log;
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
        .child(div()
                   .id("body")
                   .track_focus(focus)
                   .flex_1()
                   .on_key_down([log](const KeyDownEvent& e, Window&, App&) {
                     if (e.keystroke.key_char && !e.keystroke.modifiers.control) log->typed += *e.keystroke.key_char;
                     else log->typed += "[" + e.keystroke.to_string() + "]";
                   })
                   .on_drop_paths([](const std::vector<std::string>&) { return true; },
                                  [log](const std::vector<std::string>& paths, Window&, App&) {
                                    for (auto& p : paths) log->dropped.push_back(p);
                                  }));
  }
};

void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class QtWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qt_app();
    app = make_qt_app({nullptr, platform::text::make_fake_text_system()});
    WindowOptions o;
    o.title = "Host";
    o.bounds = {{0, 0}, {400, 300}};
    handle = app->open_window<Host>(o, [this](Window& w, App& a) {
      auto e = a.new_entity<Host>([](Context<Host>& cx) { return Host(cx); });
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
    native = native_window(*app, handle.id());
    ASSERT_NE(native, nullptr);
  }
  void TearDown() override {
    app.reset();
    settle();
  }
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
    QMouseEvent release(QEvent::MouseButtonRelease, p, native->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(native, &release);
    settle();
  }

  std::shared_ptr<Log> log = std::make_shared<Log>();
  std::unique_ptr<App> app;
  WindowHandle<Host> handle;
  QWindow* native = nullptr;
};

TEST_F(QtWindowTest, KeysReachTheFocusedView) {
  key(Qt::Key_H, Qt::NoModifier, "h");
  key(Qt::Key_I, Qt::ShiftModifier, "I");
  key(0x0416, Qt::NoModifier, "ж");
  key(Qt::Key_Shift, Qt::ShiftModifier, "");
  key(Qt::Key_Z, Qt::ControlModifier, "\x1a");
  key(Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(log->typed, "hIж[ctrl-z][enter]");
}

TEST_F(QtWindowTest, FramelessWithTheFrameworksGeometry) {
  EXPECT_TRUE(native->flags() & Qt::FramelessWindowHint);
  Window* w = app->window(handle.id());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->viewport_size(), (Size{400, 300}));
  auto display = w->native().display();
  EXPECT_GT(display.size_px.width, 0);
  EXPECT_GT(display.size_mm.width, 0);
  EXPECT_EQ(w->window_control_at({200, 15}), WindowControlArea::Drag);
}

TEST_F(QtWindowTest, TheCloseControlAsksTheView) {
  click({385, 15});
  EXPECT_EQ(log->close_asks, 1);
  EXPECT_NE(native_window(*app, handle.id()), nullptr);
  log->allow_close = true;
  click({385, 15});
  EXPECT_EQ(log->close_asks, 2);
  EXPECT_EQ(native_window(*app, handle.id()), nullptr);
  EXPECT_EQ(app->window(handle.id()), nullptr);
}

TEST_F(QtWindowTest, FileDropsBecomePaths) {
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile("/tmp/a b.md"), QUrl("https://example.com/x")});
  QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(native, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(native, &drop);
  settle();
  EXPECT_EQ(log->dropped, (std::vector<std::string>{"/tmp/a b.md"}));
}

}  // namespace
}  // namespace platform::ui::qt
