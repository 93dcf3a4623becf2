#include "platform/ui/qt/qt_accessibility.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtGui/QWindow>

#include "platform/text/text_system.h"
#include "platform/ui/qt/qt_platform.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "platform/ui/ui.h"

namespace platform::ui::qt {
namespace {

using testing::qt_app;

// A button answering presses, a settable text node and a plain label.
struct Panel {
  int presses = 0;
  std::string text = "abc";
  AnyElement render(Window&, Context<Panel>& cx) {
    AccessNode field;
    field.role = "text input";
    field.name = "Title";
    field.value = text;
    field.settable = true;
    return div()
        .size_full()
        .flex_col()
        .child(div()
                   .id("ok")
                   .h(px(30))
                   .w(px(100))
                   .accessibility("button", "OK")
                   .on_access_action({AccessActionKind::Click},
                                     cx.listener([](Panel& p, const AccessAction&, Window&, Context<Panel>& cx) {
                                       ++p.presses;
                                       cx.notify();
                                     })))
        .child(div()
                   .id("title")
                   .h(px(30))
                   .accessibility(field)
                   .on_access_action({AccessActionKind::SetValue},
                                     cx.listener([](Panel& p, const AccessAction& a, Window&, Context<Panel>& cx) {
                                       if (a.value) p.text = *a.value;
                                       cx.notify();
                                     })))
        .child(div().h(px(30)).accessibility("label", "Plain"));
  }
};

// Runs Qt's events until the App has drawn every pending frame.
void settle(App* app = nullptr) {
  for (int i = 0; i < 200; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (i >= 4 && (!app || !app->has_dirty_windows())) return;
    QThread::msleep(2);
  }
}

QAccessibleInterface* child_named(QAccessibleInterface* parent, const QString& name) {
  for (int i = 0; i < parent->childCount(); ++i)
    if (QAccessibleInterface* c = parent->child(i); c && c->text(QAccessible::Name) == name) return c;
  return nullptr;
}

TEST(QtAccessibility, RolesOfTheFrameworkNodes) {
  EXPECT_EQ(access_role("button"), QAccessible::Button);
  EXPECT_EQ(access_role("text input"), QAccessible::EditableText);
  EXPECT_EQ(access_role("progress indicator"), QAccessible::ProgressBar);
  EXPECT_EQ(access_role("something else"), QAccessible::Client);
}

TEST(QtAccessibility, WindowTreeActionsAndValues) {
  qt_app();
  auto app = make_qt_app({nullptr, platform::text::make_fake_text_system()});
  WindowOptions o;
  o.title = "Panel";
  o.bounds = {{0, 0}, {300, 200}};
  auto handle = app->open_window<Panel>(
      o, [](Window&, App& a) { return a.new_entity<Panel>([](Context<Panel>&) { return Panel{}; }); });
  settle();
  QWindow* native = native_window(*app, handle.id());
  ASSERT_NE(native, nullptr);
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(native);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->role(), QAccessible::Window);
  EXPECT_EQ(root->text(QAccessible::Name), "Panel");
  ASSERT_EQ(root->childCount(), 3);

  QAccessibleInterface* ok = child_named(root, "OK");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->role(), QAccessible::Button);
  EXPECT_EQ(ok->parent(), root);
  EXPECT_EQ(root->indexOfChild(ok), 0);
  EXPECT_EQ(ok->rect().size(), QSize(100, 30));
  EXPECT_EQ(root->childAt(ok->rect().center().x(), ok->rect().center().y()), ok);
  ASSERT_NE(ok->actionInterface(), nullptr);
  EXPECT_EQ(ok->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  ok->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ok->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());  // not offered
  settle(app.get());
  EXPECT_EQ(handle.root(*app)->read(*app).presses, 1);
  EXPECT_EQ(ok->editableTextInterface(), nullptr);

  QAccessibleInterface* title = child_named(root, "Title");
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->state().editable);
  EXPECT_EQ(title->text(QAccessible::Value), "abc");
  ASSERT_NE(title->textInterface(), nullptr);
  EXPECT_EQ(title->textInterface()->characterCount(), 3);
  ASSERT_NE(title->editableTextInterface(), nullptr);
  // An edit becomes the whole new value, delivered as set-value.
  title->editableTextInterface()->replaceText(1, 2, "XY");
  settle(app.get());
  EXPECT_EQ(handle.root(*app)->read(*app).text, "aXYc");
  EXPECT_EQ(title->text(QAccessible::Value), "aXYc");
  title->setText(QAccessible::Value, "new");
  settle(app.get());
  EXPECT_EQ(handle.root(*app)->read(*app).text, "new");

  QAccessibleInterface* plain = child_named(root, "Plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->actionInterface(), nullptr);
  EXPECT_EQ(plain->editableTextInterface(), nullptr);

  // Once the App is gone, the nodes are deleted with their window or invalid.
  const QAccessible::Id plain_id = QAccessible::uniqueId(plain);
  app.reset();
  settle();
  QAccessibleInterface* gone = QAccessible::accessibleInterface(plain_id);
  EXPECT_TRUE(!gone || !gone->isValid());
}

}  // namespace
}  // namespace platform::ui::qt
