// The media viewer through its window: opening from an editor window, the
// zoom and pan model, keys, wheel and drag, remote pictures, and the binding
// to the editor window with the watch of its files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "block_editor/events.h"
#include "editor_app/tests/window.h"
#include "editor_app_navigation/media_viewer_handoff.h"
#include "editor_app_navigation/navigation.h"
#include "media_viewer/media_viewer.h"
#include "platform/image/image.h"
#include "tls_test_server.h"

namespace {

namespace mv = media_viewer;
namespace nav = nuv::editor_app_navigation;
using namespace platform::ui;
using nuv::editor_app::EditorApp;
using nuv::editor_app::testing::WindowFixture;
using platform::http::test::Reply;
using platform::http::test::TlsTestServer;
using platform::ui::test::AnyTestWindow;

// A different fill gives a picture of the same size with other bytes, while equal arguments must
// give equal files; the watch tests rely on both.
std::string png_bytes(std::uint32_t w, std::uint32_t h, std::uint8_t fill = 0x80) {
  platform::image::Bitmap bitmap;
  bitmap.width = w;
  bitmap.height = h;
  bitmap.bgra.assign(std::size_t{w} * h * 4, fill);
  return *platform::image::encode_png(bitmap);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  // The stream is a temporary, so the file is flushed and closed when this statement ends and the
  // next line of a test can read it back.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A folder of this test's own, removed afterwards.
struct Folder {
  // Process id and test name together keep test processes that run side by side out of each
  // other's folder.
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("nuv-media-viewer-" + std::to_string(::getpid()) + "-" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  Folder() { std::filesystem::create_directories(path); }
  ~Folder() {
    // With an error code, remove_all reports a failed removal instead of throwing, which would end
    // the program inside a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

class Viewer : public ::testing::Test {
 protected:
  WindowFixture f;
  Folder folder;

  App& app() { return f.app.app(); }
  // The viewer windows open now.
  std::vector<WindowId> viewers() {
    // Viewer windows are told apart from the editor window by the type of their root view. Windows
    // that are already closed are skipped even if the app still lists them. The result is a list
    // of ids of its own, so a caller may close windows while walking through it.
    std::vector<WindowId> out;
    for (WindowId id : app().window_ids())
      if (Window* w = app().window(id); w && !w->closed() && w->root().entity &&
                                        w->root().entity.cell()->type == &typeid(mv::MediaViewerWindow))
        out.push_back(id);
    return out;
  }
  // A copy of the viewer's geometry at one moment. view() returns a reference to the live object,
  // whose values move on with the next event, so before-and-after checks need this copy.
  struct Snap {
    float zoom;
    Point pan, viewport_origin;
    Size viewport_size;
    bool fit_mode;
  };
  Snap snap(WindowId id) {
    const auto& v = view(id);
    return {v.zoom, v.pan, v.viewport_origin, v.viewport_size, v.fit_mode};
  }
  const mv::MediaViewerWindow& view(WindowId id) { return WindowHandle<mv::MediaViewerWindow>(id).root(app())->read(app()); }
  // Opens a viewer that is bound to no editor window. Running the app until it is parked lets the
  // first layout fit the picture and a download finish, so tests can read settled values at once.
  WindowId open_direct(ImageSource source, float w, float h) {
    auto id = mv::MediaViewerWindow::open(app(), false, "Image viewer", std::move(source), w, h);
    EXPECT_TRUE(id);
    f.app.run_until_parked();
    return *id;
  }
  // Opens through the editor window's hand-off, as the image block's
  // "Open viewer" does.
  void open_from_window(ImageSource source, float w, float h) {
    f.win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
      nav::open_media_viewer(e, "Image viewer", std::move(source), w, h, cx);
    });
  }
  // Moves the test clock on by one poll interval at a time and lets the work that became due
  // finish before the next step, so no test waits in real time.
  void tick(int times = 1) {
    for (int i = 0; i < times; ++i) {
      f.app.advance_clock(mv::WATCH_POLL_INTERVAL);
      f.app.run_until_parked();
    }
  }
  ImageSource picture_file(const std::string& name, std::uint32_t w, std::uint32_t h) {
    const auto path = folder.path / name;
    write_file(path, png_bytes(w, h));
    return ImageSource::path(path.string());
  }
  void SetUp() override { mv::install_media_viewer(app()); }
};

// The fit zoom of a picture in the canvas, as the window works it out.
float fit_zoom(Size canvas, float w, float h) {
  return std::min({std::max(canvas.width - 32, 1.f) / w, std::max(canvas.height - 32, 1.f) / h, 8.f});
}

TEST_F(Viewer, OpensFittedAndCentredFromTheEditorWindow) {
  // The image block's "Open viewer" reaches the window as the block's event.
  nav::install_navigation(app());
  // The file is 400 x 200, while the event below claims 40 x 30, so the size check can tell which
  // of the two was used.
  const ImageSource chart = picture_file("chart.png", 400, 200);
  const auto doc = folder.path / "doc.md";
  write_file(doc, "![Chart](chart.png)\n");
  f.open("![Chart](chart.png)\n", doc.string());
  f.emit(0, block_editor::BlockEditorEvent{block_editor::events::OpenViewer{chart, "Image viewer", 40, 30}});
  auto ids = viewers();
  ASSERT_EQ(ids.size(), 1u);
  AnyTestWindow v(f.app, ids[0]);
  EXPECT_EQ(v.native().title(), "Image viewer");
  const auto& s = view(ids[0]);
  // The file's own size wins over the caller's.
  EXPECT_EQ(s.image_size, std::pair(400.f, 200.f));
  EXPECT_EQ(s.source.kind, ImageSource::Kind::Path);
  EXPECT_TRUE(s.fit_mode);
  auto canvas = v.bounds("media-viewer-canvas");
  ASSERT_TRUE(canvas);
  EXPECT_FLOAT_EQ(s.zoom, fit_zoom(canvas->size, 400, 200));
  auto image = v.bounds("media-viewer-image");
  ASSERT_TRUE(image);
  // Equal gaps on opposite sides mean that the picture is centred; half a pixel is left for
  // rounding.
  EXPECT_NEAR(image->left() - canvas->left(), canvas->right() - image->right(), 0.5);
  EXPECT_NEAR(image->top() - canvas->top(), canvas->bottom() - image->bottom(), 0.5);
  // The 32 pixel margin is shared by two sides, which leaves at least 16 on the left, less the
  // same half pixel.
  EXPECT_GE(image->left() - canvas->left(), 15.5);
  for (const auto& b : mv::kToolbarButtons) EXPECT_TRUE(v.bounds(b.id)) << b.id;
  EXPECT_TRUE(v.bounds("media-viewer-help"));
  EXPECT_FALSE(v.bounds("media-viewer-remote-status"));
}

TEST_F(Viewer, ZoomCommandsFromKeysAndButtons) {
  WindowId id = open_direct(picture_file("p.png", 400, 200), 0, 0);
  AnyTestWindow v(f.app, id);
  const float fitted = view(id).zoom;
  // The steps build on each other, so their order matters: "-" returns to the fitted zoom just
  // because "+" came right before it. That step also shows that reaching the fitted value by hand
  // does not turn fit mode back on.
  struct Step {
    const char* input;  // keystrokes, or "click:<id>"
    float zoom;         // 0: the fitted zoom
    bool fit_mode;
  } steps[] = {
      {"+", fitted * 1.25f, false},       {"-", fitted, false},
      {"0", 1.0f, false},                 {"click:media-viewer-zoom-in", 1.25f, false},
      {"click:media-viewer-zoom-out", 1.0f, false},
      {"f", 0, true},                     {"click:media-viewer-actual-size", 1.0f, false},
      {"click:media-viewer-reset", 0, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.input);
    std::string input = step.input;
    if (input.starts_with("click:")) v.click(input.substr(6));
    else v.keystrokes(input);
    EXPECT_NEAR(view(id).zoom, step.zoom == 0 ? fitted : step.zoom, 1e-5);
    EXPECT_EQ(view(id).fit_mode, step.fit_mode);
  }
  // Actual size keeps the picture point under the canvas centre.
  v.keystrokes("+ right");
  // The picture now stands off centre. From a centred one the check below would also pass for a
  // command that merely centres the picture again.
  const auto before = snap(id);
  v.keystrokes("0");
  const float cx = before.viewport_size.width / 2;
  // The picture point under a canvas position is (position - pan) / zoom: with the centre at 400,
  // a pan of 100 and zoom 2 it is 150. Changing the zoom must leave that point in place.
  EXPECT_NEAR((cx - before.pan.x) / before.zoom, (cx - view(id).pan.x) / view(id).zoom, 1e-3);
}

TEST_F(Viewer, ZoomBounds) {
  // A small picture fits at 800%; zooming in changes nothing there.
  WindowId small = open_direct(ImageSource::from_bytes({1, 2, 3}), 10, 10);
  // Three bytes that are no picture leave the viewer with the caller's 10 x 10. Any canvas of at
  // least 112 x 112 then reaches the cap, as (112 - 32) / 10 = 8.
  AnyTestWindow s(f.app, small);
  EXPECT_EQ(view(small).zoom, 8.0f);
  EXPECT_EQ(mv::zoom_label(view(small).zoom), "800%");
  s.keystrokes("+");
  s.window().dispatch_event(ScrollWheelEvent{s.bounds("media-viewer-canvas")->center(), {0, -1}, false, {.control = true}});
  f.app.run_until_parked();
  EXPECT_EQ(view(small).zoom, 8.0f);
  // A huge picture fits below 1%: zooming out keeps that zoom, zooming in
  // multiplies it.
  WindowId huge = open_direct(ImageSource::from_bytes({1, 2, 3}), 200000, 200000);
  AnyTestWindow h(f.app, huge);
  const float fitted = view(huge).zoom;
  // Guards the premise of the steps below: a side of 200,000 fits at 1% only from a canvas side of
  // 2,032 pixels, so a smaller window gives a zoom under MIN_ZOOM.
  ASSERT_LT(fitted, mv::MIN_ZOOM);
  h.keystrokes("-");
  // Compared exactly, because the zoom has to stay as it was and not jump up to MIN_ZOOM. Fit mode
  // ends all the same, since the key counts as a manual zoom.
  EXPECT_EQ(view(huge).zoom, fitted);
  EXPECT_FALSE(view(huge).fit_mode);
  h.keystrokes("+");
  EXPECT_NEAR(view(huge).zoom, fitted * 1.25f, 1e-9);
  // 12.5 rounds up to 13, and 0.4 rounds down to 0.
  EXPECT_EQ(mv::zoom_label(0.125f), "13%");
  EXPECT_EQ(mv::zoom_label(0.004f), "0%");
}

TEST_F(Viewer, WheelZoomsAroundThePointerAndPans) {
  WindowId id = open_direct(ImageSource::from_bytes({1}), 400, 200);
  AnyTestWindow v(f.app, id);
  const Bounds canvas = *v.bounds("media-viewer-canvas");
  const Point at{canvas.left() + 100, canvas.top() + 80};
  // Maps the pointer back to the picture point below it by taking off the canvas origin and the
  // pan and then dividing by the zoom. It accepts a Snap as well as the live viewer, since both
  // have these fields.
  auto under = [&](const auto& s) {
    return Point{(at.x - s.viewport_origin.x - s.pan.x) / s.zoom, (at.y - s.viewport_origin.y - s.pan.y) / s.zoom};
  };
  const float z = view(id).zoom;
  // Leaves fit mode before the table starts, so that no new fit can overwrite the pan and zoom
  // that the rows measure.
  v.scroll_wheel(at, {0, -1}, false);  // no modifier: a pan
  EXPECT_FALSE(view(id).fit_mode);
  EXPECT_EQ(view(id).zoom, z);

  // A zoom_factor of 0 marks a row whose zoom must not change and whose pan is compared; in the
  // zoom rows pan_change is not read. One wheel line counts as 24 pixels, and one zoom event
  // multiplies or divides by 1.12 whatever the distance sign says about the direction.
  struct Case {
    const char* name;
    Point delta;
    bool lines;
    Modifiers modifiers;
    Point pan_change;  // expected, for pans
    float zoom_factor;  // expected, for zooms (0: a pan)
  } cases[] = {
      {"pan", {3, 5}, false, {}, {3, 5}, 0},
      {"pan in lines", {0, 1}, true, {}, {0, 24}, 0},
      {"alt pans sideways by the vertical amount", {7, 5}, false, {.alt = true}, {5, 0}, 0},
      {"ctrl toward the user zooms in", {0, -1}, false, {.control = true}, {}, 1.12f},
      {"ctrl away zooms out", {0, 1}, false, {.control = true}, {}, 1 / 1.12f},
      {"ctrl sideways does nothing", {4, 0}, false, {.control = true}, {0, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows continue from where the one before ended, so the expectations are differences from this
    // snapshot and not absolute positions.
    const auto s0 = snap(id);
    v.window().dispatch_event(ScrollWheelEvent{at, c.delta, c.lines, c.modifiers});
    f.app.run_until_parked();
    const auto s1 = snap(id);
    if (c.zoom_factor == 0) {
      EXPECT_EQ(s1.zoom, s0.zoom);
      EXPECT_NEAR(s1.pan.x - s0.pan.x, c.pan_change.x, 1e-4);
      EXPECT_NEAR(s1.pan.y - s0.pan.y, c.pan_change.y, 1e-4);
    } else {
      EXPECT_NEAR(s1.zoom, s0.zoom * c.zoom_factor, 1e-5);
      // Zooming changes the pan as well; what must hold still is the picture point under the
      // pointer, here to within a hundredth of a picture pixel.
      EXPECT_NEAR(under(s1).x, under(s0).x, 1e-2);
      EXPECT_NEAR(under(s1).y, under(s0).y, 1e-2);
    }
  }
}

TEST_F(Viewer, KeysPanMoveFocusAndClose) {
  WindowId id = open_direct(ImageSource::from_bytes({1}), 400, 200);
  AnyTestWindow v(f.app, id);
  // The arrows move the view, so the picture goes the other way: "up" adds 40 to pan.y and shows
  // what lies higher. With Ctrl held the arrow does not pan.
  struct Case {
    const char* keys;
    Point pan_change;
  } cases[] = {{"up", {0, 40}}, {"down", {0, -40}}, {"left", {40, 0}}, {"right", {-40, 0}}, {"ctrl-left", {0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const auto s0 = snap(id);
    v.keystrokes(c.keys);
    EXPECT_EQ(view(id).pan.x - s0.pan.x, c.pan_change.x);
    EXPECT_EQ(view(id).pan.y - s0.pan.y, c.pan_change.y);
  }
  EXPECT_FALSE(view(id).fit_mode);
  // Index of the focused toolbar button in the order of kToolbarButtons, from 0 for zoom out to 4
  // for Close, or -1 when none has the focus.
  auto focused = [&]() -> int {
    for (int i = 0; i < 5; ++i)
      if (view(id).button_focus[i].is_focused(v.window())) return i;
    return -1;
  };
  // The first Tab goes to button 0, and the ring wraps both ways: back from 0 to 4 and on from 4
  // to 0. Two steps back from 0 then pass 4 and stop at 3, the Fit button that Space presses next.
  v.keystrokes("tab");
  EXPECT_EQ(focused(), 0);
  v.keystrokes("shift-tab");
  EXPECT_EQ(focused(), 4);
  v.keystrokes("tab");
  EXPECT_EQ(focused(), 0);
  v.keystrokes("shift-tab shift-tab");
  EXPECT_EQ(focused(), 3);
  v.keystrokes("space");  // Fit
  EXPECT_TRUE(view(id).fit_mode);
  // Focus stayed on Fit after Space, so a single Tab reaches Close and Enter presses it.
  v.keystrokes("tab enter");  // Close
  EXPECT_TRUE(viewers().empty());

  // The first window is gone by now, so Escape needs a viewer of its own.
  WindowId other = open_direct(ImageSource::from_bytes({1}), 40, 20);
  AnyTestWindow o(f.app, other);
  o.keystrokes("escape");
  EXPECT_TRUE(viewers().empty());
}

TEST_F(Viewer, DragPansAndResizeKeepsOrRefits) {
  WindowId id = open_direct(ImageSource::from_bytes({1}), 400, 200);
  AnyTestWindow v(f.app, id);
  // In fit mode a resize fits again.
  v.resize({600, 500});
  EXPECT_FLOAT_EQ(view(id).zoom, fit_zoom(view(id).viewport_size, 400, 200));
  // Read after the resize, because the drag has to start inside the canvas as it is laid out now.
  const Bounds canvas = *v.bounds("media-viewer-canvas");
  const Point start{canvas.left() + 50, canvas.top() + 50};
  const auto s0 = snap(id);
  // Both moves are given from the starting point, so the second adds just (10, 20) to the first.
  // The pan must end at (40, 30); adding up distances from the start would give (70, 40).
  v.mouse_down(start);
  v.mouse_move({start.x + 30, start.y + 10}, MouseButton::Left);
  v.mouse_move({start.x + 40, start.y + 30}, MouseButton::Left);
  v.mouse_up({start.x + 40, start.y + 30});
  EXPECT_FALSE(view(id).dragging);
  EXPECT_FALSE(view(id).fit_mode);
  EXPECT_NEAR(view(id).pan.x - s0.pan.x, 40, 1e-4);
  EXPECT_NEAR(view(id).pan.y - s0.pan.y, 30, 1e-4);
  // Out of fit mode the zoom and the offset survive a resize.
  const auto s1 = snap(id);
  v.resize({900, 700});
  EXPECT_EQ(view(id).zoom, s1.zoom);
  EXPECT_EQ(view(id).pan.x, s1.pan.x);
  EXPECT_EQ(view(id).pan.y, s1.pan.y);
}

TEST_F(Viewer, SvgPicturesTakeTheirViewBoxAndSharpRasterLimits) {
  // The upper-case extension must be recognised too, and the size has to come from the viewBox and
  // not from the caller's 10 x 10.
  const auto path = folder.path / "diagram.SVG";
  write_file(path, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 640 180"><rect width="640" height="180"/></svg>)");
  WindowId id = open_direct(ImageSource::path(path.string()), 10, 10);
  EXPECT_EQ(view(id).source.kind, ImageSource::Kind::Svg);
  EXPECT_EQ(view(id).image_size, std::pair(640.f, 180.f));
  // SVG files are read whole up to 4 MiB; a larger one, or another
  // extension, is left to the image element.
  auto padded = [&](const std::string& name, std::size_t size) {
    // Spaces inside an XML comment bring the file to exactly `size` bytes while it stays a
    // well-formed SVG. The size must be no smaller than the fixed text, or the unsigned
    // subtraction below wraps around.
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 18"><!--)";
    const std::string end = "--></svg>";
    svg.append(size - svg.size() - end.size(), ' ');
    write_file(folder.path / name, svg + end);
    return ImageSource::path((folder.path / name).string());
  };
  // The limit itself is still accepted and one byte more is not. packed.svgz holds plain SVG text,
  // so its extension alone decides that row.
  struct Case {
    const char* name;
    std::size_t size;
    ImageSource::Kind kind;
  } cases[] = {{"exact.svg", mv::SVG_FILE_LIMIT, ImageSource::Kind::Svg},
               {"over.svg", mv::SVG_FILE_LIMIT + 1, ImageSource::Kind::Path},
               {"packed.svgz", 1000, ImageSource::Kind::Path}};
  for (const auto& c : cases) {
    WindowId v = open_direct(padded(c.name, c.size), 10, 10);
    EXPECT_EQ(view(v).source.kind, c.kind) << c.name;
  }
  // Bytes that are not UTF-8 keep the caller's size.
  WindowId bad = open_direct(ImageSource::svg("\xff<svg viewBox=\"0 0 5 5\"/>"), 30, 20);
  EXPECT_EQ(view(bad).image_size, std::pair(30.f, 20.f));
  // 12000 x 12000 is nine times the pixel limit of 16 million, so both sides shrink by the square
  // root of nine, to 4000.
  EXPECT_EQ(mv::detail_raster_size(12000, 12000), std::pair(4000, 4000));
  // The side limit alone would allow a factor of 8192 / 10240 = 0.8, but 29,491,200 pixels need
  // the square root of 16,000,000 / 29,491,200, about 0.73657, and the smaller factor wins.
  EXPECT_EQ(mv::detail_raster_size(10240, 2880), std::pair(7542, 2121));
  // A side below one pixel is raised to 1, so the raster is never empty in this case.
  EXPECT_EQ(mv::detail_raster_size(0.2, 50), std::pair(1, 50));
}

// ---- Remote pictures ------------------------------------------------------------------------

Reply answer(int status, const std::string& body) {
  return {"HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n" + body};
}

// The space after the path is part of the match, so a longer path with the same beginning falls
// through to the 404.
Reply route(const std::string& head) {
  if (head.starts_with("GET /wide.png ")) return answer(200, png_bytes(100, 50));
  if (head.starts_with("GET /words ")) return answer(200, "no picture here");
  // Announces one byte more than a picture may have.
  if (head.starts_with("GET /huge.png "))
    return {"HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\nConnection: close\r\n\r\n\x89PNG"};
  return answer(404, "");
}

class RemoteViewer : public Viewer {
 protected:
  // Built together with the fixture and so before SetUp runs, which needs the server's certificate
  // file.
  TlsTestServer server{route};
  void SetUp() override {
    // Must come before Viewer::SetUp: install_media_viewer leaves a client that is already there
    // alone, and this one trusts the test server.
    app().set_global(mv::ApplicationHttpClient{
        std::make_shared<const remote_http::RemoteHttpClient>(remote_http::ClientTrust{server.ca_file()})});
    Viewer::SetUp();
  }
};

TEST_F(RemoteViewer, LoadsOffTheUiThreadAndHandsThePictureToImageBlocks) {
  const std::string address = server.url("/wide.png");
  const std::string text = "![a](" + address + ")\n\ntext\n\n![b](" + address + ")\n";
  const auto doc = folder.path / "doc.md";
  write_file(doc, text);
  f.open(text, doc.string());
  // The blocks' own attempts (without the test's certificate) end first.
  f.app.run_until_parked();
  // Opened without open_direct, which would run the download to its end before the loading state
  // could be seen.
  auto id = mv::MediaViewerWindow::open(app(), false, "Image viewer", ImageSource::uri(address), 0, 0);
  ASSERT_TRUE(id);
  // Before the download has run the canvas shows the loading status.
  EXPECT_TRUE(view(*id).remote_loading);
  f.app.run_until_parked();
  EXPECT_FALSE(view(*id).remote_loading);
  EXPECT_FALSE(view(*id).load_error);
  // The finished download replaces the web address as the source with the received bytes.
  EXPECT_EQ(view(*id).source.kind, ImageSource::Kind::Bytes);
  EXPECT_EQ(view(*id).image_size, std::pair(100.f, 50.f));
  // The caller gave no size, so the fit has to be worked out again once the download has brought
  // 100 x 50.
  EXPECT_FLOAT_EQ(view(*id).zoom, fit_zoom(view(*id).viewport_size, 100, 50));

  // Opened from the window, the finished download reaches both blocks.
  open_from_window(ImageSource::uri(address), 0, 0);
  // Blocks 0 and 2 are the two pictures; block 1 is the paragraph between them.
  for (std::size_t i : {0u, 2u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f.block(i).image().image_state, block_editor::ImageLoadState::Loaded);
    ASSERT_TRUE(f.block(i).image().embedded_image);
    EXPECT_EQ(f.block(i).image().image_size, std::pair(100.f, 50.f));
  }
}

TEST_F(RemoteViewer, RefusalsShowTheirMessage) {
  struct Case {
    std::string address;
    std::string message;
  } cases[] = {
      {server.url("/missing.png"), "Unable to load remote image (HTTP 404). Close and reopen to retry."},
      {server.url("/words"), std::string(mv::kRemoteNotDecoded)},
      // The application client's own limit refuses it before the viewer's.
      {server.url("/huge.png"), std::string(mv::kRemoteLoadFailed)},
      {"https://127.0.0.1:1/none.png", std::string(mv::kRemoteLoadFailed)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    WindowId id = open_direct(ImageSource::uri(c.address), 0, 0);
    AnyTestWindow v(f.app, id);
    // The message takes the picture's place on the canvas: the status element is laid out and the
    // image element is not.
    EXPECT_EQ(view(id).load_error, c.message);
    EXPECT_TRUE(v.bounds("media-viewer-remote-status"));
    EXPECT_FALSE(v.bounds("media-viewer-image"));
    // The toolbar still works.
    v.keystrokes("+");
    // Leaving fit mode is the sign that the key was handled although there is no picture to zoom.
    EXPECT_FALSE(view(id).fit_mode);
    v.keystrokes("escape");
  }
  // Addresses that are not web addresses never load.
  for (const char* address : {"ftp://example.org/a.png", "data:image/png;base64,AAAA"}) {
    WindowId id = open_direct(ImageSource::uri(address), 5, 5);
    // Neither loading nor failed: for these addresses no download is started, so there is no
    // message either.
    EXPECT_FALSE(view(id).remote_loading);
    EXPECT_FALSE(view(id).load_error);
  }
}

TEST_F(RemoteViewer, ClosingDuringTheDownloadDropsTheResult) {
  const std::string address = server.url("/wide.png");
  const std::string text = "![a](" + address + ")\n";
  const auto doc = folder.path / "doc.md";
  write_file(doc, text);
  f.open(text, doc.string());
  f.app.run_until_parked();
  // The block's own attempt to load has already ended; its state is kept to show that the viewer's
  // download does not change it.
  const auto before = f.block(0).image().image_state;
  // Counts the windows seen inside the update. Without it, a viewer that never opened would pass
  // the checks below as well.
  std::size_t opened = 0;
  // Opening and closing share one update, so the download task gets no turn in between.
  f.win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
    nav::open_media_viewer(e, "Image viewer", ImageSource::uri(address), 0, 0, cx);
    // Closed before the download task ran.
    for (WindowId id : viewers()) {
      ++opened;
      app().window(id)->request_close();
    }
  });
  EXPECT_EQ(opened, 1u);
  EXPECT_TRUE(viewers().empty());
  EXPECT_EQ(f.block(0).image().image_state, before);
  EXPECT_FALSE(f.block(0).image().embedded_image);
}

// ---- The owner and its files ----------------------------------------------------------------

TEST_F(Viewer, FollowsItsOwnerWindow) {
  const auto doc = folder.path / "doc.md";
  write_file(doc, "Hello\n");
  f.open("Hello\n", doc.string());
  // A plain redraw of the owner leaves the viewer open; an edit closes it.
  open_from_window(picture_file("p.png", 40, 30), 0, 0);
  ASSERT_EQ(viewers().size(), 1u);
  // Redraws the owner without touching its text, so a notification alone must not be taken for a
  // document change.
  f.win->update([](EditorApp&, Window&, Context<EditorApp>& cx) { cx.notify(); });
  EXPECT_EQ(viewers().size(), 1u);
  f.type(0, 0, "x");
  EXPECT_TRUE(viewers().empty());
  // The viewer closed because of an edit in the editor window, which must not be reported as a
  // change on disk.
  EXPECT_NE(f.w().status_message, mv::kFileChangedOutside);
  // Closing the owner closes its viewers.
  open_from_window(picture_file("q.png", 40, 30), 0, 0);
  open_from_window(picture_file("r.png", 40, 30), 0, 0);
  // Two viewers, so that the check after closing covers all viewers of the owner and not just the
  // latest.
  ASSERT_EQ(viewers().size(), 2u);
  EXPECT_TRUE(f.win->close());
  f.app.run_until_parked();
  EXPECT_TRUE(viewers().empty());
}

TEST_F(Viewer, RefusesWhenTheDocumentChangedOnDisk) {
  const auto doc = folder.path / "doc.md";
  write_file(doc, "Hello\n");
  f.open("Hello\n", doc.string());
  // The disk now differs from the text the editor window holds, and the hand-off has to notice
  // this before a viewer opens.
  write_file(doc, "Changed elsewhere\n");
  open_from_window(picture_file("p.png", 40, 30), 0, 0);
  EXPECT_TRUE(viewers().empty());
  EXPECT_EQ(f.w().status_kind, static_cast<std::uint8_t>(nuv::editor_app::StatusKind::Warning));
}

TEST_F(Viewer, WatchedFilesChangedOrRemoved) {
  const auto doc = folder.path / "doc.md";
  const std::string image_name = "shot.png";
  const std::string text = "![shot](" + image_name + ")\n";
  // A status of "-" means that the viewer closes but nothing is reported; any other non-empty text
  // is the exact message expected in the editor window.
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& doc, const std::filesystem::path& image)> change;
    std::string_view status;  // empty: nothing reported, viewer stays
  } cases[] = {
      {"same bytes rewritten", [](auto&, auto& image) { write_file(image, png_bytes(40, 30)); }, ""},
      {"one byte changed", [](auto&, auto& image) { write_file(image, png_bytes(40, 30, 0x81)); },
       mv::kImageChangedOutside},
      {"image removed", [](auto&, auto& image) { std::filesystem::remove(image); }, mv::kImageChangedOutside},
      {"document rewritten", [](auto& d, auto&) { write_file(d, "Other\n"); }, mv::kFileChangedOutside},
      // What the window itself wrote last is no change from outside; the
      // viewer still closes.
      {"document saved by the window",
       [this](auto& d, auto&) {
         // File and saved_markdown end up with the same text, which is how the window's own save
         // is told apart from a foreign one.
         write_file(d, "Saved\n");
         f.win->update([](EditorApp& e, Window&, Context<EditorApp>&) { e.saved_markdown = "Saved\n"; });
       },
       "-"},
      {"both changed: the document is reported",
       [](auto& d, auto& image) {
         write_file(d, "Other\n");
         std::filesystem::remove(image);
       },
       mv::kFileChangedOutside},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = folder.path / image_name;
    // Both files are written afresh and the document is opened again for every row, since the row
    // before may have changed or removed them.
    write_file(image, png_bytes(40, 30));
    write_file(doc, text);
    f.open(text, doc.string());
    // A sticky notice left by the row before would keep its text and hide what this row reports.
    f.win->update([](EditorApp& e, Window&, Context<EditorApp>&) {
      e.sticky_notice = false;
      e.status_message.clear();
    });
    open_from_window(ImageSource::path(image.string()), 0, 0);
    ASSERT_EQ(viewers().size(), 1u);
    // A decoding the window drew before the change.
    const ImageSource shown = ImageSource::path(image.string());
    // An empty bitmap stored as finished stands for an earlier decoding. It must be dropped when
    // the picture's change is reported and must survive when the document's change is, even if the
    // picture was removed too.
    app().image_cache().insert(ImageCache::key(shown, {40, 30}), shown);
    app().image_cache().finish(ImageCache::key(shown, {40, 30}), std::make_shared<const Bitmap>());
    c.change(doc, image);
    // Two intervals leave room for a poll that starts after the change.
    tick(2);
    if (c.status == "-") {
      EXPECT_TRUE(viewers().empty());
      EXPECT_EQ(f.w().status_message, "");
      continue;
    }
    if (c.status.empty()) {
      EXPECT_EQ(viewers().size(), 1u);
      EXPECT_EQ(f.w().status_message, "");
      // Closes the viewer that rightly stayed open, so that the next row again starts with none
      // and counts exactly one.
      for (WindowId id : viewers()) AnyTestWindow(f.app, id).keystrokes("escape");
      continue;
    }
    EXPECT_TRUE(viewers().empty());
    EXPECT_EQ(f.w().status_message, c.status);
    EXPECT_TRUE(f.w().sticky_notice);
    // A changed picture is read again at its next drawing.
    EXPECT_EQ(app().image_cache().ready_for(shown) == nullptr, c.status == mv::kImageChangedOutside);
    // Later information does not replace the notice.
    f.win->update([](EditorApp& e, Window&, Context<EditorApp>&) {
      // The notice is sticky, so an ordinary success message must leave the text as it was.
      e.set_status("Saved", nuv::editor_app::StatusKind::Success);
    });
    EXPECT_EQ(f.w().status_message, c.status);
  }
}

TEST_F(Viewer, NothingIsReportedToAnOwnerThatMovedOn) {
  const auto image = folder.path / "p.png";
  write_file(image, png_bytes(40, 30));
  // Opened without an owner; the binding is made by hand below, because the test needs a revision
  // that the hand-off would not pass.
  WindowId id = open_direct(ImageSource::path(image.string()), 0, 0);
  // Bound to the window at an older revision: the change closes the viewer
  // without a message.
  WeakEntity<EditorApp> owner = f.win->root_entity().downgrade();
  // Any number other than the window's current revision will do, as the mismatch is what marks the
  // owner as moved on.
  const std::uint64_t old_revision = f.w().content_revision + 1;
  WindowHandle<mv::MediaViewerWindow>(id).update(app(), [&](mv::MediaViewerWindow& v, Window& w, Context<mv::MediaViewerWindow>& cx) {
    // The fingerprint is taken before the file is rewritten and so describes the old bytes; the
    // next poll finds the difference.
    v.attach_owner(owner, old_revision, {{image.string(), mv::WatchedFileKind::Image, mv::hash_file(image.string())}},
                   w.id(), cx);
  });
  write_file(image, png_bytes(40, 30, 0x10));
  tick(2);
  EXPECT_TRUE(viewers().empty());
  // Both outside-change messages contain these words, so one search rules out either.
  EXPECT_EQ(f.w().status_message.find("outside NUV"), std::string::npos);
}

TEST(WatchedFiles, FingerprintsAndFirstChange) {
  const auto dir = std::filesystem::temp_directory_path() / ("nuv-media-viewer-hash-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto a = dir / "a", b = dir / "b", missing = dir / "missing";
  write_file(a, std::string(200000, 'a'));  // several reads
  write_file(b, "b");
  const mv::Fingerprint fa = mv::hash_file(a.string());
  ASSERT_TRUE(fa.digest);
  EXPECT_EQ(mv::hash_file(a.string()), fa);
  // A file that cannot be read yields the error number in place of a digest, and a directory
  // likewise yields no digest.
  EXPECT_EQ(mv::hash_file(missing.string()).error, ENOENT);
  EXPECT_FALSE(mv::hash_file(dir.string()).digest);
  // The starting state includes a missing file and a directory. Their errors are part of the
  // fingerprint, so the same failure on the next look is no change.
  std::vector<mv::WatchedFile> files{{a.string(), mv::WatchedFileKind::Document, fa},
                                     {b.string(), mv::WatchedFileKind::Image, mv::hash_file(b.string())},
                                     {missing.string(), mv::WatchedFileKind::Image, mv::hash_file(missing.string())},
                                     {dir.string(), mv::WatchedFileKind::Image, mv::hash_file(dir.string())}};
  EXPECT_FALSE(mv::first_changed_file(files));
  write_file(missing, "now here");
  // A file that appears counts as changed, because a digest now stands where an error was.
  EXPECT_EQ(mv::first_changed_file(files)->path, missing.string());
  write_file(b, "B");
  // Two files differ now, and the one earlier in the list is returned. The new content has the
  // same length as the old, so size alone would not reveal it.
  EXPECT_EQ(mv::first_changed_file(files)->path, b.string());
  std::filesystem::remove_all(dir);
}

}  // namespace
