/*
 * Checks the Qt side of the platform services: clipboard conversion, image loading, queued calls,
 * dialogs and a few pure helpers. Clipboard items are turned into MIME data and read back, and
 * images are loaded by direct calls whose results are checked at once. Dispatcher and dialog tests
 * start work first and then spin the Qt event loop through run_until, because their callbacks and
 * answers arrive there. Tests that use the clipboard, timers or widgets call qt_app() before
 * anything else, since those need a running application object.
 */
#include "platform/ui/qt/qt_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QEventLoop>
#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>

#include "platform/image/image.h"
#include "platform/ui/qt/qt_platform.h"
#include "platform/ui/qt/tests/qt_test_app.h"

namespace platform::ui::qt {
namespace {

using testing::qt_app;

TEST(QtClipboard, EntriesRoundTripThroughMime) {
  qt_app();
  struct Case {
    ClipboardItem written;
    // nullopt means the metadata format must be absent from the MIME data altogether, not present
    // and empty.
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
  // setText replaces only the bare "text/plain" entry. The entry with the charset is stored
  // separately and would still hold "ours" if it were not overwritten too.
  mime->setData("text/plain;charset=utf-8", "someone else's");
  auto read = clipboard_item_from_mime(*mime);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text(), "someone else's");
  EXPECT_EQ(read->metadata(), std::nullopt);

  // Metadata that does not parse as JSON is dropped, while the item itself is still returned.
  QMimeData broken;
  broken.setText("x");
  broken.setData("application/x-nuv-clipboard-metadata", "{not json");
  EXPECT_EQ(clipboard_item_from_mime(broken)->metadata(), std::nullopt);
}

// The three bytes are not a real PNG, so the round trip shows that image data is carried without
// being decoded. MIME data with no entries gives nullopt rather than an empty item.
TEST(QtClipboard, ImagesAndEmpty) {
  qt_app();
  auto mime = mime_from_clipboard_item(ClipboardItem::image("image/png", {1, 2, 3}));
  auto read = clipboard_item_from_mime(*mime);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, ClipboardItem::image("image/png", {1, 2, 3}));
  QMimeData empty;
  EXPECT_EQ(clipboard_item_from_mime(empty), std::nullopt);
}

TEST(QtClipboard, TheSystemClipboardKeepsBothEntries) {
  qt_app();
  QtClipboard clipboard;
  auto item = ClipboardItem::text_with_metadata("a\nb", R"({"source":"editor"})");
  clipboard.write(item);
  EXPECT_EQ(clipboard.read(), item);
  // The second write has no metadata, so this also proves that the metadata of the first write
  // does not linger.
  clipboard.write(ClipboardItem::text("only text"));
  EXPECT_EQ(clipboard.read(), ClipboardItem::text("only text"));
}

TEST(QtImageLoader, SourcesBecomeRasters) {
  platform::image::Bitmap red;
  red.width = 3;
  red.height = 2;
  red.bgra.assign(3 * 2 * 4, 0);
  // Pixels are stored as blue, green, red, alpha: offsets 2 and 3 set to 255 make opaque red.
  for (size_t i = 0; i < red.bgra.size(); i += 4) red.bgra[i + 2] = red.bgra[i + 3] = 255;
  std::string png = *platform::image::encode_png(red);
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="5"><rect width="10" height="5" fill="#00f"/></svg>)";
  struct Case {
    const char* name;
    ImageSource source;
    Size device;
    uint32_t width, height;  // 0: an error
  };
  // An empty device size asks for the picture's own size, so the same 10 x 5 SVG gives 40 x 20 in
  // one case and 10 x 5 in the next. The width 4294967306 is 2^32 + 10: cut to 32 bits it would
  // pass for a valid 10 x 5 image.
  const Case cases[] = {
      {"png bytes", ImageSource::from_bytes(std::vector<uint8_t>(png.begin(), png.end())), {}, 3, 2},
      {"svg at device size", ImageSource::svg(svg), {40, 20}, 40, 20},
      {"svg at its own size", ImageSource::svg(svg), {}, 10, 5},
      {"svg sniffed from bytes", ImageSource::from_bytes(std::vector<uint8_t>(svg.begin(), svg.end())), {20, 10}, 20, 10},
      {"missing file", ImageSource::path("/nonexistent/picture.png"), {}, 0, 0},
      {"remote address", ImageSource::uri("https://example.com/a.png"), {}, 0, 0},
      {"not an image", ImageSource::from_bytes({'h', 'e', 'l', 'l', 'o'}), {}, 0, 0},
      {"missing asset", ImageSource::asset("icons/none.svg"), {}, 0, 0},
      // Own sizes past 32 bits are refused, not wrapped to a small raster.
      {"svg wider than 32 bits", ImageSource::svg(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4294967306" height="5"/>)"), {}, 0, 0},
      {"svg past every integer", ImageSource::svg(R"(<svg xmlns="http://www.w3.org/2000/svg" width="99999999999" height="1"/>)"), {}, 0, 0},
  };
  QtImageLoader loader(nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = loader.load(c.source, c.device);
    // An error case must leave the loop here, because the checks below dereference the result.
    if (c.width == 0) {
      EXPECT_FALSE(r.has_value());
      continue;
    }
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ((*r)->width, c.width);
    EXPECT_EQ((*r)->height, c.height);
    // Rows are packed without padding at four bytes a pixel, so 40 x 20 needs 3200 bytes. Widening
    // to size_t first keeps the product out of 32-bit arithmetic.
    EXPECT_EQ((*r)->bgra.size(), size_t{c.width} * c.height * 4);
  }
}

// A picture path that names no regular file fails at once: the loader's
// thread never waits on a FIFO or reads a device without end.
TEST(QtImageLoader, PathsThatNameNoRegularFileFailAtOnce) {
  // mkdtemp writes the generated name over the X characters, so this must be a writable array.
  char pattern[] = "/tmp/nuv-qt-images-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
  ASSERT_EQ(::mkfifo((dir + "/fifo.png").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir + "/folder.png").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((dir + "/gone.png").c_str(), (dir + "/dangling.png").c_str()), 0);
  QtImageLoader loader(nullptr);
  for (const std::string& path : {dir + "/fifo.png", dir + "/folder.png", std::string("/dev/zero"), dir + "/dangling.png"}) {
    auto r = loader.load(ImageSource::path(path), {});
    EXPECT_FALSE(r.has_value()) << path;
  }
  // The entries go first because rmdir removes only empty directories. unlink on the dangling link
  // removes the link itself.
  for (const char* name : {"/fifo.png", "/dangling.png"}) ::unlink((dir + name).c_str());
  ::rmdir((dir + "/folder.png").c_str());
  ::rmdir(dir.c_str());
}

TEST(QtServices, FiltersDisplayAndAppearance) {
  // An empty extension list stands for all files and becomes "(*)".
  EXPECT_EQ(name_filters({{"Markdown", {"md", "markdown"}}, {"All", {}}}),
            (QStringList{"Markdown (*.md *.markdown)", "All (*)"}));
  EXPECT_EQ(display_millimetres({1920, 1080}, {508, 286}), (Size{508, 286}));
  // A display that reports no physical size is measured as if it had 96 dots per inch: 960 / 96 *
  // 25.4 = 254 and 480 / 96 * 25.4 = 127.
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
  // The longer delay is posted first, so the order at the end must come from the delays and not
  // from the order of posting.
  d.post_after(std::chrono::milliseconds(20), [&] { order.push_back("late"); });
  d.post_after(std::chrono::milliseconds(5), [&] { order.push_back("soon"); });
  d.post([&] { order.push_back("a"); });
  d.post([&] { order.push_back("b"); });
  std::atomic<bool> background_ran{false};
  d.post_background([&] {
    background_ran = true;
    // The background thread does not touch the vector itself; it posts back, so every push_back
    // happens on the loop's thread.
    d.post([&] { order.push_back("from background"); });
  });
  // Five entries: a, b, soon, late and the one from the background. The place of the last is not
  // fixed, so it is only counted.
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
  // The text is compared exactly, so a label that gained a mnemonic ampersand would not be found.
  for (QAbstractButton* b : box->buttons())
    if (b->text() == "Don't Save") dont = b;
  ASSERT_NE(dont, nullptr);
  dont->click();
  run_until([&] { return task.is_ready(); });
  ASSERT_TRUE(task.is_ready());
  // The answer is the index into the options' button list: "Don't Save" is second, hence 1.
  EXPECT_EQ(task.result(), std::optional<size_t>(1));
}

// The dialog is tied to its window only by the id 7, which both calls share. A canceled dialog
// still completes its task, with nullopt, so a waiting caller is not left hanging.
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
