// A window on the Qt backend with a self-drawn title bar, text in several
// scripts, an SVG icon, an image and a text field. With --screenshot it saves
// what the window shows once everything is loaded, then quits.
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <cstdio>
#include <map>
#include <string>

#include "platform/image/image.h"
#include "platform/ui/qt/qt_platform.h"
#include "platform/ui/ui.h"

using namespace platform::ui;

namespace {

// Gives up on a screenshot after this long (never hang a test run).
constexpr int kScreenshotDeadlineMs = 20000;

// Serves the one built-in icon from memory; a path other than that gets nullopt. The name in
// list() has to match the one load() compares with.
class DemoAssets final : public AssetSource {
 public:
  std::optional<std::string> load(std::string_view path) override {
    if (path == "icons/star.svg")
      return std::string(
          R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)"
          R"(<path d="M12 2l3 7h7l-5.5 4.5 2 7.5-6.5-4.5-6.5 4.5 2-7.5L2 9h7z" fill="black"/></svg>)");
    return std::nullopt;
  }
  std::vector<std::string> list(std::string_view) override { return {"icons/star.svg"}; }
};

// A 64x40 gradient encoded as PNG (decoded again by the image loader).
std::vector<uint8_t> gradient_png() {
  platform::image::Bitmap b;
  b.width = 64;
  b.height = 40;
  // Widening the width first makes the whole product size_t; here it is 64 * 40 * 4 = 10240 bytes.
  b.bgra.resize(size_t{b.width} * b.height * 4);
  for (uint32_t y = 0; y < b.height; ++y)
    for (uint32_t x = 0; x < b.width; ++x) {
      uint8_t* p = &b.bgra[(size_t{y} * b.width + x) * 4];
      // The factors keep each channel within a byte: blue falls from 255 to 3 as x reaches 63, red
      // rises to 252, and green reaches 39 * 6 = 234 at the bottom row. Alpha is fully opaque.
      p[0] = static_cast<uint8_t>(255 - x * 4);
      p[1] = static_cast<uint8_t>(y * 6);
      p[2] = static_cast<uint8_t>(x * 4);
      p[3] = 255;
    }
  auto png = platform::image::encode_png(b);
  // A failed encode gives an empty vector instead of an error.
  return png ? std::vector<uint8_t>(png->begin(), png->end()) : std::vector<uint8_t>{};
}

// The root view. Its members hold what must survive between frames; render() builds the element
// tree from them. The picture is created once, and main looks up its loading state through this
// same member.
struct Demo {
  FocusHandle focus;
  std::string field = "Draft: ";
  ImageSource picture = ImageSource::from_bytes(gradient_png());

  explicit Demo(Context<Demo>& cx) : focus(cx.focus_handle()) {}

  // No click handler is attached: the button's role is given only by the window control area it is
  // marked with.
  AnyElement title_button(const char* id, const char* label, WindowControlArea area) {
    return div()
        .id(id)
        .window_control(area)
        .w(px(36))
        .h_full()
        .flex()
        .items_center()
        .justify_center()
        .text_color(rgb(0x444444))
        .child(label);
  }

  AnyElement render(Window& window, Context<Demo>& cx) {
    (void)window;
    // The drag area takes the width the three 36 wide buttons leave, 720 - 108 = 612 in the
    // initial window.
    auto title_bar = div()
                         .id("title-bar")
                         .flex()
                         .flex_row()
                         .items_center()
                         .h(px(34))
                         .w_full()
                         .bg(rgb(0xe8e8ec))
                         .border_b(1)
                         .border_color(rgb(0xc8c8d0))
                         .child(div().id("drag").window_control(WindowControlArea::Drag).flex_1().h_full().flex()
                                    .items_center().pl(px(12)).child(svg("icons/star.svg").size(px(16)).text_color(rgb(0xd08000)))
                                    .child(div().pl(px(8)).font_weight(700).child("Demo — notes.md")))
                         .child(title_button("min", "–", WindowControlArea::Min))
                         .child(title_button("max", "□", WindowControlArea::Max))
                         .child(title_button("close", "×", WindowControlArea::Close));
    auto scripts = div()
                       .flex()
                       .flex_col()
                       .gap(px(6))
                       .child(div().text_size(22).font_weight(700).child("Scripts"))
                       .child("Latin: The quick brown fox jumps over the lazy dog.")
                       .child("Кириллица: Съешь же ещё этих мягких французских булок.")
                       .child("Ελληνικά: Ξεσκεπάζω την ψυχοφθόρα βδελυγμία.")
                       .child("Հայերեն and ქართული, maths: ∑ ∞ ≠ √2, arrows: ← → ⇒")
                       .child(div().italic().text_color(rgb(0x205080)).child("Italic blue, with combining: é ñ ȫ"));
    auto media = div()
                     .flex()
                     .flex_row()
                     .gap(px(16))
                     .items_center()
                     .child(svg("icons/star.svg").size(px(48)).text_color(rgb(0x3060c0)))
                     .child(img(picture).w(px(128)).h(px(80)).rounded(8))
                     .child(div().size(px(80)).bg(rgb(0xffffff)).rounded(12).border(2).border_color(rgb(0x3060c0))
                                .shadow(BoxShadow{rgba(0x00000040), {0, 3}, 8, 0}));
    // Read while rendering, so the border color shows the focus as it was when this frame was
    // built.
    bool focused = window.is_focused(focus.id());
    auto field_box = div()
                         .id("field")
                         .track_focus(focus)
                         .on_key_down(cx.listener([](Demo& d, const KeyDownEvent& e, Window&, Context<Demo>& cx) {
                           const Keystroke& k = e.keystroke;
                           if (k.key == "backspace" && !d.field.empty()) {
                             // Steps back over UTF-8 continuation bytes (10xxxxxx) to the start of
                             // the last code point. For "é" stored as C3 A9 it moves from A9 to C3
                             // and erases both bytes; a letter followed by a combining accent
                             // takes two presses.
                             size_t i = d.field.size() - 1;
                             while (i > 0 && (static_cast<unsigned char>(d.field[i]) & 0xC0) == 0x80) --i;
                             d.field.erase(i);
                           } else if (k.key_char && !k.modifiers.control && !k.modifiers.platform) {
                             // Appends the text the key produced, which may be several bytes.
                             // Control and platform combinations are kept out so that shortcuts do
                             // not type into the field.
                             d.field += *k.key_char;
                           } else {
                             // Leaves the event unhandled, without stopping its propagation or
                             // asking for a redraw.
                             return;
                           }
                           cx.stop_propagation();
                           // The text is drawn from `field` in render(), so a change shows only
                           // after the view is marked for redrawing.
                           cx.notify();
                         }))
                         .w(px(420))
                         .h(px(32))
                         .px_(px(8))
                         .flex()
                         .items_center()
                         .bg(rgb(0xffffff))
                         .border(1)
                         .border_color(focused ? rgb(0x3060c0) : rgb(0xb0b0b8))
                         .rounded(4)
                         .child(div().child(field))
                         .child(div().w(px(1)).h(px(18)).bg(rgb(0x202020)));
    return div()
        .size_full()
        .flex()
        .flex_col()
        .bg(rgb(0xf8f8fa))
        .font_family("DejaVu Sans")
        .text_size(15)
        .text_color(rgb(0x1a1a1a))
        .child(std::move(title_bar))
        .child(div().flex().flex_col().gap(px(18)).p(px(20)).child(std::move(scripts)).child(std::move(media)).child(std::move(field_box)));
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Has to exist before any window is created. It also removes the options Qt itself recognizes
  // from argv, so the loop below sees the rest.
  QApplication qapp(argc, argv);
  std::optional<QString> screenshot;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--screenshot" && i + 1 < argc) screenshot = QString::fromLocal8Bit(argv[++i]);

  auto app = platform::ui::qt::make_qt_app({std::make_shared<DemoAssets>(), nullptr});
  WindowOptions o;
  o.title = "Demo";
  o.bounds = {{0, 0}, {720, 480}};
  // Creates the view and focuses its field at once, so typing works without a click first.
  auto handle = app->open_window<Demo>(o, [](Window& w, App& a) {
    auto e = a.new_entity<Demo>([](Context<Demo>& cx) { return Demo(cx); });
    e.update(a, [&](Demo& d, Context<Demo>&) { w.focus(d.focus); });
    return e;
  });

  int exit_code = 0;
  // One unready poll sets this back to 0. Three ready polls in a row are required, so with a 50 ms
  // interval the earliest capture is about 150 ms after the start.
  int quiet = 0;  // polls in a row with nothing left to load or draw
  QTimer poll;
  if (screenshot) {
    // Saves once the image is decoded and no frame is pending.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // Null when the window no longer exists; it then never counts as ready, and the deadline
      // ends the run.
      Window* w = app->window(handle.id());
      const ImageState* st = nullptr;
      // The state is fetched anew on each poll and used only within it, so no pointer to it is
      // kept between ticks.
      handle.update(*app, [&](Demo& d, Window&, Context<Demo>&) { st = app->peek_image(d.picture); });
      bool ready = w && st && st->status == ImageState::Status::Ready && !app->has_dirty_windows();
      quiet = ready ? quiet + 1 : 0;
      if (quiet < 3) return;
      auto img = platform::ui::qt::grab_window(*app, handle.id());
      // Failing to grab the window and failing to write the file are treated alike: a message and
      // exit code 1, then the normal shutdown.
      if (!img || !img->save(*screenshot)) {
        std::fprintf(stderr, "could not save the screenshot\n");
        exit_code = 1;
      }
      // Stops polling before quitting, so a second capture cannot start while the event loop winds
      // down.
      poll.stop();
      QApplication::quit();
    });
    poll.start(50);
    // Runs beside the poll, and whichever finishes first quits the event loop. The lambdas capture
    // locals by reference, which holds because main stays in exec() until then.
    QTimer::singleShot(kScreenshotDeadlineMs, [&] {
      std::fprintf(stderr, "the window did not settle in time\n");
      exit_code = 1;
      QApplication::quit();
    });
  }
  int rc = QApplication::exec();
  // Releases the app and its windows while `qapp` is still alive, as Qt windows must not outlive
  // the application object.
  app.reset();
  // A screenshot failure wins over the event loop's result: quit() makes exec() return 0, which
  // would otherwise hide it.
  return exit_code ? exit_code : rc;
}
