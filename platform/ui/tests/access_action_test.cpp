/*
 * Builds one small view in the headless backend and drives it as assistive technology would,
 * through the access tree of the last frame. An action goes in by a node's identifier or name, the
 * handler on that element changes the view's state and notifies, and the new value is read back
 * from the frame drawn afterwards. A second test walks the same tree to check its ids.
 */
#include <gtest/gtest.h>

#include "platform/ui/test/test_app.h"
#include "platform/ui/ui.h"

namespace platform::ui {
namespace {

// A button answering clicks, a field answering set-value, and a label that
// answers nothing.
struct Form {
  int presses = 0;
  std::string text = "old";
  // Both handlers append here, so its length counts deliveries over the whole view, while presses
  // counts the button alone.
  std::vector<AccessAction> seen;
  AnyElement render(Window&, Context<Form>& cx) {
    AccessNode field;
    field.role = "text input";
    field.name = "Name";
    field.identifier = "form-name";
    field.value = text;
    field.settable = true;
    return div()
        .flex_col()
        .child(div()
                   .id("ok")
                   .accessibility("button", "OK")
                   .on_access_action({AccessActionKind::Click},
                                     cx.listener([](Form& f, const AccessAction& a, Window&, Context<Form>& cx) {
                                       f.seen.push_back(a);
                                       ++f.presses;
                                       cx.notify();
                                     }))
                   .child("OK"))
        .child(div()
                   .accessibility(field)
                   .on_access_action({AccessActionKind::SetValue},
                                     cx.listener([](Form& f, const AccessAction& a, Window&, Context<Form>& cx) {
                                       f.seen.push_back(a);
                                       if (a.value) f.text = *a.value;
                                       cx.notify();
                                     }))
                   .child(text))
        .child(div().accessibility("label", "Plain").child("plain"));
  }
};

TEST(AccessActions, DeliveredToTheDeclaringElementOnly) {
  test::TestApp t;
  auto win = t.open_window<Form>();
  const AccessNode* ok = win.access_node("OK");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->actions, (std::vector<AccessActionKind>{AccessActionKind::Click}));
  EXPECT_TRUE(win.access_node("Plain")->actions.empty());
  // Copied by value because the actions below lead to new frames, and ok points into the tree of
  // an earlier one.
  AccessNodeId ok_id = ok->id;

  struct Case {
    const char* node;
    AccessAction action;
    bool handled;
  };
  const Case cases[] = {
      {"OK", {AccessActionKind::Click, {}}, true},
      {"OK", {AccessActionKind::SetValue, "x"}, false},   // not offered
      {"OK", {AccessActionKind::Focus, {}}, false},
      {"form-name", {AccessActionKind::SetValue, "new"}, true},
      {"form-name", {AccessActionKind::Click, {}}, false},
      {"Plain", {AccessActionKind::Click, {}}, false},    // no handler
  };
  for (const auto& c : cases) EXPECT_EQ(win.access_action(c.node, c.action), c.handled) << c.node;
  // Two of the six cases are handled, one Click and one SetValue: that makes one press and two
  // entries in seen.
  EXPECT_EQ(win.root().presses, 1);
  EXPECT_EQ(win.root().seen.size(), 2u);
  // The handlers notified: the next frame shows the new value, and the node of
  // an element with an id keeps its id.
  EXPECT_EQ(win.access_node("form-name")->value, "new");
  EXPECT_EQ(win.access_node("OK")->id, ok_id);
  // access_action fails the test when a node is missing, so an id that no node has is tried on the
  // window itself.
  EXPECT_FALSE(win.window().perform_access_action(12345, {AccessActionKind::Click, {}}));
}

TEST(AccessActions, NodeIdsAreUniqueWithinAFrame) {
  test::TestApp t;
  auto win = t.open_window<Form>();
  std::vector<AccessNodeId> ids;
  std::function<void(const AccessNode&)> walk = [&](const AccessNode& n) {
    ids.push_back(n.id);
    for (const auto& c : n.children) walk(c);
  };
  walk(win.window().access_tree());
  // Sorting puts equal ids side by side, the only place adjacent_find looks.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(ids.size(), 4u);  // the window and three nodes
}

}  // namespace
}  // namespace platform::ui
