/*
 * Checks that framework windows can be read and operated through Qt's accessibility interfaces.
 * Two small views supply the content: a panel with a button, a settable text node and a label, and
 * a one-line field with a fixed character grid. The tests open a window on the Qt backend, let the
 * event loop settle so that a frame exists, then query the native window's interface tree and
 * compare it with the view's state. Changes go both ways, from view to interface and from
 * accessibility action to view, and need another settling before they are checked.
 */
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
    // The node is filled in by hand because this one also carries a value and is marked settable,
    // which the two-argument form used for the button does not state.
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
                                       // Counts handled clicks, so the test can tell one delivered
                                       // action from two.
                                       ++p.presses;
                                       cx.notify();
                                     })))
        .child(div()
                   .id("title")
                   .h(px(30))
                   .accessibility(field)
                   .on_access_action({AccessActionKind::SetValue},
                                     cx.listener([](Panel& p, const AccessAction& a, Window&, Context<Panel>& cx) {
                                       // The action's value is optional; without one the text
                                       // stays as it was.
                                       if (a.value) p.text = *a.value;
                                       cx.notify();
                                     })))
        .child(div().h(px(30)).accessibility("label", "Plain"));
  }
};

// Runs Qt's events until the App has drawn every pending frame.
void settle_app(App* app = nullptr) {
  // Runs at least five rounds, so that window events still on their way get handled even if
  // nothing is dirty yet. Without an App it stops right there; with one it goes on until no window
  // is dirty, giving up silently after 200 rounds.
  for (int i = 0; i < 200; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (i >= 4 && (!app || !app->has_dirty_windows())) return;
    QThread::msleep(2);
  }
}

// Looks at direct children only and returns null when none has the name, so callers assert on the
// result before using it.
QAccessibleInterface* child_named(QAccessibleInterface* parent, const QString& name) {
  for (int i = 0; i < parent->childCount(); ++i)
    if (QAccessibleInterface* c = parent->child(i); c && c->text(QAccessible::Name) == name) return c;
  return nullptr;
}

// The last pair is a role name outside the known set, which must map to the general Client role.
TEST(QtAccessibility, RolesOfTheFrameworkNodes) {
  const std::pair<AccessRole, QAccessible::Role> cases[] = {
      {AccessRole::Button, QAccessible::Button},        {AccessRole::TextInput, QAccessible::EditableText},
      {AccessRole::ProgressIndicator, QAccessible::ProgressBar}, {AccessRole::Menu, QAccessible::PopupMenu},
      {AccessRole::MenuItem, QAccessible::MenuItem},    {AccessRole::Canvas, QAccessible::Canvas},
      {AccessRole::Dialog, QAccessible::Dialog},        {"something else", QAccessible::Client},
  };
  for (auto& [role, qt] : cases) EXPECT_EQ(access_role(role), qt) << role.name();
}

// A one-line field taking input: ten pixels a character.
struct Field {
  std::string text = "hello world";
  // With reversed false the caret sits at the end of the range, here 3.
  U16Range selected{1, 3};
  bool reversed = false;
  FocusHandle focus;
  explicit Field(Context<Field>& cx) : focus(cx.focus_handle()) {}
  AnyElement render(Window&, Context<Field>& cx) {
    // The paint callback gets a weak handle, so the element does not keep its own view alive.
    auto weak = cx.weak_entity();
    FocusHandle f = focus;
    return div().size_full().child(
        div()
            .id("field")
            .track_focus(focus)
            .mt(px(10))
            .w(px(200))
            .h(px(20))
            .accessibility(AccessRole::TextInput, "Field", text)
            .child(canvas<int>([](Bounds, Window&, App&) { return 0; },
                               [weak, f](Bounds b, int&, Window& w, App& app) { handle_input(w, app, f, weak, b); })
                       .size_full()));
  }
  std::optional<std::pair<U16Range, bool>> selected_text_range(bool, Window&, Context<Field>&) {
    return std::pair{selected, reversed};
  }
  std::optional<U16Range> marked_text_range(Window&, Context<Field>&) { return std::nullopt; }
  std::optional<std::string> text_for_range(U16Range r, U16Range& adjusted, Window&, Context<Field>&) {
    // Indexes are UTF-16 units but substr counts bytes; the two agree because the test's texts are
    // plain ASCII.
    adjusted = r;
    return text.substr(r.start, r.end - r.start);
  }
  // Input is ignored, so the text changes only when the test itself changes it.
  void replace_text_in_range(std::optional<U16Range>, std::string_view, Window&, Context<Field>&) {}
  void replace_and_mark_text_in_range(std::optional<U16Range>, std::string_view, std::optional<U16Range>, Window&,
                                      Context<Field>&) {}
  void unmark_text(Window&, Context<Field>&) {}
  std::optional<Bounds> bounds_for_range(U16Range r, Bounds element, Window&, Context<Field>&) {
    // Only the start of the range counts: for start 2 the result is a 10 x 20 cell, 20 pixels
    // right of the element's edge.
    return Bounds{{element.origin.x + 10.f * static_cast<float>(r.start), element.origin.y}, {10, 20}};
  }
  std::optional<uint32_t> character_index_for_point(Point p, Window&, Context<Field>&) {
    // The cast truncates, so x = 45 gives 4.5 and then character 4.
    return static_cast<uint32_t>(p.x / 10);
  }
};

TEST(QtAccessibility, FocusedFieldShowsItsCaretAndSelectionAndFramesSendTheirChanges) {
  qt_app();
  // The fake text system takes the place of the fontconfig one that an empty option would select.
  auto app = make_qt_app({nullptr, platform::text::make_fake_text_system()});
  WindowOptions o;
  o.bounds = {{0, 0}, {300, 100}};
  auto handle = app->open_window<Field>(o, [](Window&, App& a) { return a.new_entity<Field>([](Context<Field>& cx) { return Field(cx); }); });
  settle_app();
  QWindow* native = native_window(*app, handle.id());
  ASSERT_NE(native, nullptr);
  (void)handle.update(*app, [](Field& f, Window& w, Context<Field>&) { w.focus(f.focus); });
  // Focus reaches the accessibility tree with a new frame, so the App is passed in to wait for it.
  settle_app(app.get());

  QAccessibleInterface* field = child_named(QAccessible::queryAccessibleInterface(native), "Field");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->state().focused);
  QAccessibleTextInterface* text = field->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->cursorPosition(), 3);
  ASSERT_EQ(text->selectionCount(), 1);
  int start = -1, end = -1;
  text->selection(0, &start, &end);
  EXPECT_EQ(std::pair(start, end), std::pair(1, 3));
  // The field's 10-pixel top margin puts its corner at (0, 10) in the window. Qt reports
  // accessible rectangles in screen coordinates, hence the mapping.
  const QPoint origin = native->mapToGlobal(QPoint(0, 10));
  EXPECT_EQ(text->characterRect(2), QRect(origin + QPoint(20, 0), QSize(10, 20)));
  EXPECT_EQ(text->offsetAtPoint(origin + QPoint(45, 5)), 4);


  // A frame's changes as Qt's events: the value as text inserted where it
  // differs, the caret, the selection; then focus moving to the field.
  Window* ui = app->window(handle.id());
  // The events below are built by hand and need the node's id, which the focused node supplies.
  const AccessNodeId id = ui->focused_access_node()->id;
  (void)handle.update(*app, [](Field& f, Window&, Context<Field>& cx) {
    f.text = "hello, world";
    f.selected = {6, 6};
    cx.notify();
  });
  settle_app(app.get());
  // The interface obtained before the update is used again: it must show the new state, and an
  // empty range at 6 counts as no selection.
  EXPECT_EQ(text->cursorPosition(), 6);
  EXPECT_EQ(text->selectionCount(), 0);
  using K = AccessEventKind;
  // The string in a value event is the old value, compared with the current "hello, world".
  // Against "hello world" a comma was inserted at 5; against "hello, world!" the "!" was removed
  // at 12; against "hello, there" the shared start is 7 long and "there" became "world". Seven
  // events go in and six come out, as the last id names no node.
  auto qt_events = qt_access_events(native, {{K::ValueChanged, id, "hello world", 0},
                                             {K::ValueChanged, id, "hello, world!", 0},
                                             {K::ValueChanged, id, "hello, there", 0},
                                             {K::CaretMoved, id, {}, 6},
                                             {K::SelectionChanged, id, {}, 0},
                                             {K::Focus, id, {}, 0},
                                             {K::Focus, 987654, {}, 0}});  // gone: nothing
  ASSERT_EQ(qt_events.size(), 6u);
  auto* inserted = dynamic_cast<QAccessibleTextInsertEvent*>(qt_events[0].get());
  ASSERT_NE(inserted, nullptr);
  EXPECT_EQ(inserted->changePosition(), 5);
  EXPECT_EQ(inserted->textInserted(), ",");
  auto* removed = dynamic_cast<QAccessibleTextRemoveEvent*>(qt_events[1].get());
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->changePosition(), 12);
  EXPECT_EQ(removed->textRemoved(), "!");
  auto* updated = dynamic_cast<QAccessibleTextUpdateEvent*>(qt_events[2].get());
  ASSERT_NE(updated, nullptr);
  EXPECT_EQ(updated->changePosition(), 7);
  EXPECT_EQ(updated->textRemoved(), "there");
  EXPECT_EQ(updated->textInserted(), "world");
  auto* caret = dynamic_cast<QAccessibleTextCursorEvent*>(qt_events[3].get());
  ASSERT_NE(caret, nullptr);
  EXPECT_EQ(caret->cursorPosition(), 6);
  EXPECT_EQ(qt_events[4]->type(), QAccessible::TextSelectionChanged);
  EXPECT_EQ(qt_events[5]->type(), QAccessible::Focus);
  // The focus event must lead to the very interface found by name earlier.
  EXPECT_EQ(qt_events[5]->accessibleInterface(), field);
}

TEST(QtAccessibility, WindowTreeActionsAndValues) {
  qt_app();
  auto app = make_qt_app({nullptr, platform::text::make_fake_text_system()});
  WindowOptions o;
  o.title = "Panel";
  o.bounds = {{0, 0}, {300, 200}};
  auto handle = app->open_window<Panel>(
      o, [](Window&, App& a) { return a.new_entity<Panel>([](Context<Panel>&) { return Panel{}; }); });
  settle_app();
  QWindow* native = native_window(*app, handle.id());
  ASSERT_NE(native, nullptr);
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(native);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->role(), QAccessible::Window);
  EXPECT_EQ(root->text(QAccessible::Name), "Panel");
  // The outer div sets no accessibility data and adds no level: its three described children hang
  // directly under the window.
  ASSERT_EQ(root->childCount(), 3);

  QAccessibleInterface* ok = child_named(root, "OK");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->role(), QAccessible::Button);
  EXPECT_EQ(ok->parent(), root);
  EXPECT_EQ(root->indexOfChild(ok), 0);
  EXPECT_EQ(ok->rect().size(), QSize(100, 30));
  // Hit testing takes screen coordinates, the same ones that rect() reports, so the centre of the
  // button must lead back to it.
  EXPECT_EQ(root->childAt(ok->rect().center().x(), ok->rect().center().y()), ok);
  ASSERT_NE(ok->actionInterface(), nullptr);
  // Press is offered because the button registered a click handler, and nothing else is listed.
  EXPECT_EQ(ok->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  ok->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ok->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());  // not offered
  settle_app(app.get());
  // One press in total: the focus action before it had to be ignored rather than treated as a
  // click.
  EXPECT_EQ(handle.root(*app)->read(*app).presses, 1);
  // The button has no set-value handler, so it offers no text editing.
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
  settle_app(app.get());
  // Characters 1 up to 2 of "abc", the "b", are replaced by "XY", giving "aXYc". The view's own
  // text is read to prove that the action arrived there.
  EXPECT_EQ(handle.root(*app)->read(*app).text, "aXYc");
  EXPECT_EQ(title->text(QAccessible::Value), "aXYc");
  // Setting the value directly takes the same way to the view as an edit.
  title->setText(QAccessible::Value, "new");
  settle_app(app.get());
  EXPECT_EQ(handle.root(*app)->read(*app).text, "new");

  QAccessibleInterface* plain = child_named(root, "Plain");
  ASSERT_NE(plain, nullptr);
  // A node with a role and name but no handlers offers neither actions nor editing.
  EXPECT_EQ(plain->actionInterface(), nullptr);
  EXPECT_EQ(plain->editableTextInterface(), nullptr);

  // Once the App is gone, the nodes are deleted with their window or invalid.
  const QAccessible::Id plain_id = QAccessible::uniqueId(plain);
  app.reset();
  settle_app();
  QAccessibleInterface* gone = QAccessible::accessibleInterface(plain_id);
  EXPECT_TRUE(!gone || !gone->isValid());
}

}  // namespace
}  // namespace platform::ui::qt
