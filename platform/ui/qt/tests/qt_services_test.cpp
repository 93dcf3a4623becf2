#include "platform/ui/qt/qt_services.h"

#include <gtest/gtest.h>

#include <QtCore/QEventLoop>
#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>

#include "platform/ui/qt/qt_platform.h"
#include "platform/ui/qt/tests/qt_test_app.h"

namespace platform::ui::qt {
namespace {

using testing::qt_app;

TEST(QtClipboard, EntriesRoundTripThroughMime) {
  qt_app();
  struct Case {
    ClipboardItem written;
    std::optional<std::string> metadata_read;
  };
  const Case cases[] = {
      {ClipboardItem::text("plain ü"), std::nullopt},
      {ClipboardItem::text_with_metadata("# Title\n", R"({"kind":"blocks"})"), R"({"kind":"blocks"})"},
  };
  for (const auto& c : cases) {
    auto mime = mime_from_clipboard_item(c.written);
    EXPECT_EQ(mime->data("text/plain;charset=utf-8").toStdString(), *c.written.text());
    EXPECT_EQ(mime->hasFormat("application/x-nuv-clipboard-metadata"), c.metadata_read.has_value());
    auto read = clipboard_item_from_mime(*mime);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(), c.written.text());
    EXPECT_EQ(read->metadata(), c.metadata_read);
  }
}

TEST(QtClipboard, MetadataCountsOnlyForTheSameText) {
  qt_app();
  auto mime = mime_from_clipboard_item(ClipboardItem::text_with_metadata("ours", R"({"a":1})"));
  // Another program replaced the text entries but not ours.
  mime->setText("someone else's");
  mime->setData("text/plain;charset=utf-8", "someone else's");
  auto read = clipboard_item_from_mime(*mime);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text(), "someone else's");
  EXPECT_EQ(read->metadata(), std::nullopt);

  QMimeData broken;
  broken.setText("x");
  broken.setData("application/x-nuv-clipboard-metadata", "{not json");
  EXPECT_EQ(clipboard_item_from_mime(broken)->metadata(), std::nullopt);
}

TEST(QtClipboard, ImagesAndEmpty) {
  qt_app();
  auto mime = mime_from_clipboard_item(ClipboardItem::image("image/png", {1, 2, 3}));
  auto read = clipboard_item_from_mime(*mime);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, ClipboardItem::image("image/png", {1, 2, 3}));
  QMimeData empty;
  EXPECT_EQ(clipboard_item_from_mime(empty), std::nullopt);
}

TEST(QtServices, FiltersDisplayAndAppearance) {
  EXPECT_EQ(name_filters({{"Markdown", {"md", "markdown"}}, {"All", {}}}),
            (QStringList{"Markdown (*.md *.markdown)", "All (*)"}));
  EXPECT_EQ(display_millimetres({1920, 1080}, {508, 286}), (Size{508, 286}));
  Size fallback = display_millimetres({960, 480}, {0, 0});
  EXPECT_FLOAT_EQ(fallback.width, 254);
  EXPECT_FLOAT_EQ(fallback.height, 127);
  EXPECT_EQ(appearance_from_palette_lightness(0.12), Appearance::Dark);
  EXPECT_EQ(appearance_from_palette_lightness(0.94), Appearance::Light);
}

// Runs the Qt event loop until `done` or a generous guard (never a timing check).
void run_until(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  guard.start(10000);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(1);
  loop.exec();
}

TEST(QtDispatcher, QueuedCallsAndTimersRunInOrder) {
  qt_app();
  QtDispatcher d;
  std::vector<std::string> order;
  d.post_after(std::chrono::milliseconds(20), [&] { order.push_back("late"); });
  d.post_after(std::chrono::milliseconds(5), [&] { order.push_back("soon"); });
  d.post([&] { order.push_back("a"); });
  d.post([&] { order.push_back("b"); });
  std::atomic<bool> background_ran{false};
  d.post_background([&] {
    background_ran = true;
    d.post([&] { order.push_back("from background"); });
  });
  run_until([&] { return order.size() == 5; });
  ASSERT_EQ(order.size(), 5u);
  EXPECT_EQ(order[0], "a");
  EXPECT_EQ(order[1], "b");
  EXPECT_TRUE(background_ran);
  auto soon = std::find(order.begin(), order.end(), "soon"), late = std::find(order.begin(), order.end(), "late");
  EXPECT_LT(soon, late);
}

TEST(QtDialogs, MessageAnswersWithThePressedButton) {
  qt_app();
  QtDialogs dialogs;
  MessageOptions o{MessageLevel::Warning, "Unsaved changes", "Save before closing?", {"Save", "Don't Save", "Cancel"}};
  auto task = dialogs.message(1, o);
  QMessageBox* box = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Save before closing?");
  QAbstractButton* dont = nullptr;
  for (QAbstractButton* b : box->buttons())
    if (b->text() == "Don't Save") dont = b;
  ASSERT_NE(dont, nullptr);
  dont->click();
  run_until([&] { return task.is_ready(); });
  ASSERT_TRUE(task.is_ready());
  EXPECT_EQ(task.result(), std::optional<size_t>(1));
}

TEST(QtDialogs, ClosingTheWindowCancelsItsDialogs) {
  qt_app();
  QtDialogs dialogs;
  auto task = dialogs.save_file(7, SaveFileOptions{"Export", {{"PDF", {"pdf"}}}, std::nullopt, "notes.pdf"});
  dialogs.cancel_for_window(7);
  run_until([&] { return task.is_ready(); });
  ASSERT_TRUE(task.is_ready());
  EXPECT_EQ(task.result(), std::nullopt);
}

}  // namespace
}  // namespace platform::ui::qt
