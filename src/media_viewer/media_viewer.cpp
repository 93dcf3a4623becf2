/*
 * Shows one picture in a window of its own with zoom and pan, and closes that window when the
 * owner's document or a watched file changes. An opening request first creates the window, then
 * attaches the owner, its revision and the files to watch. Drawing reports the canvas bounds back
 * to the view, which refits the picture while fit_mode is set. Fetching and hashing run on
 * background tasks whose results come back through entity updates. The owner is held weakly and is
 * told of a result only while its content revision is still the recorded one.
 */
#include "media_viewer/media_viewer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "app_ui/app_ui.h"
#include "block_editor/block_editor.h"
#include "block_editor/image_sources.h"
#include "editor_app_navigation/media_viewer_handoff.h"
#include "mermaid_export/mermaid_export.h"
#include "platform/base/percent.h"
#include "platform/crypto/crypto.h"
#include "platform/os/files.h"
#include "theme/palette.h"

namespace media_viewer {

using theme::Slot;
using C = ui::Context<MediaViewerWindow>;
namespace nav = nuv::editor_app_navigation;

// Rounds to whole percent: a zoom of 0.666 reads "67%".
std::string zoom_label(float zoom) { return std::to_string(std::llround(static_cast<double>(zoom) * 100.0)) + "%"; }

// Gives the pixel size at which to rasterise a picture drawn at width by height. One factor serves
// both sides, which keeps the proportions, and it is capped at 1, so the raster is not made larger
// than the drawing (apart from the minimum side of 1).
std::pair<std::int32_t, std::int32_t> detail_raster_size(double width, double height) {
  const double w = std::max(width, 1.0), h = std::max(height, 1.0);
  // The square root is there because the area shrinks with the square of the factor: a picture
  // with four times the allowed pixels gets 0.5, which halves both sides.
  const double f = std::min({1.0, std::sqrt(DETAIL_MAX_PIXELS / (w * h)), DETAIL_MAX_SIDE / w, DETAIL_MAX_SIDE / h});
  auto side = [](double v) {
    // Rounding down keeps the sides within the limits; the lower bound of 1 saves the short side
    // of a very thin picture, where 0.4 would become 0.
    v = std::max(std::floor(v), 1.0);
    // Written as a negation so that NaN takes this branch too: converting NaN or a value out of
    // range to int32 is undefined behaviour.
    if (!(v < static_cast<double>(std::numeric_limits<std::int32_t>::max())))
      return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
  };
  return {side(w * f), side(h * f)};
}

namespace {

// NaN needs its own test, because NaN < 1 is false and it would otherwise pass through as a size.
float at_least_one(float v) { return std::isnan(v) || v < 1 ? 1.0f : v; }

// Changes the ASCII letters alone, whatever the locale, so the bytes of multi-byte UTF-8
// characters stay as they are.
std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The whole file when it is a regular file of at most `limit` bytes.
std::optional<std::string> read_small_file(const std::string& path, std::uint64_t limit) {
  auto bytes = platform::os::read_file_capped(path, static_cast<std::size_t>(limit));
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// Looks the window up by id at the time of the call, since the callbacks that use this can run
// after the window has gone or has been closed for another reason.
void close_window(ui::App& app, ui::WindowId id) {
  if (ui::Window* w = app.window(id); w && !w->closed()) w->request_close();
}

}  // namespace

// ---- Opening ------------------------------------------------------------------------------------

std::expected<ui::WindowId, std::string> MediaViewerWindow::open(ui::App& app, bool dark_palette, std::string title,
                                                                 ui::ImageSource source, float width, float height) {
  // The caller's size is the last resort: the natural size measured from a file replaces it, and
  // the view box of an SVG replaces either.
  std::pair<float, float> size{width, height};
  if (source.kind == ui::ImageSource::Kind::Path) {
    // The window shows the file as it is now, not a decoding made before.
    app.image_cache().forget(source);
    if (auto measured = block_editor::image_natural_size(source.text, std::nullopt)) size = *measured;
    const std::string extension = std::filesystem::path(source.text).extension().string();
    // A readable SVG file within the limit is turned into an Svg source, because picture()
    // rasterises that kind anew for each size. A file that can't be read or is too large stays a
    // Path source and is drawn like any other picture.
    if (extension.size() == 4 && lower_ascii(extension) == ".svg")
      if (auto bytes = read_small_file(source.text, SVG_FILE_LIMIT)) source = ui::ImageSource::svg(std::move(*bytes));
  }
  if (source.kind == ui::ImageSource::Kind::Svg) {
    // Text that is not valid UTF-8 is kept from the view box parser; the source itself is left
    // unchanged.
    const std::string_view text = platform::base::is_valid_utf8(source.text) ? std::string_view(source.text) : "";
    if (auto box = mermaid_export::svg_view_box_size(text)) size = *box;
  }
  ui::WindowOptions options;
  options.title = std::move(title);
  options.bounds = {{180, 120}, {1100, 760}};
  options.min_size = {0, 0};
  options.decorations = true;
  // Stays null when no client has been installed; a remote picture then ends in the load-failed
  // message, while local pictures are not affected.
  std::shared_ptr<const remote_http::RemoteHttpClient> client;
  if (auto* global = app.try_global<ApplicationHttpClient>()) client = global->client;
  auto handle = app.open_window<MediaViewerWindow>(options, [&](ui::Window& window, ui::App& a) {
    auto view = a.new_entity<MediaViewerWindow>(
        [&](C& cx) { return MediaViewerWindow::create(dark_palette, source, size.first, size.second, cx); });
    view.update(a, [&](MediaViewerWindow& v, C& cx) { v.start_remote_load(client, cx); });
    // The root element tracks this handle and carries handle_key, so the shortcuts work without a
    // click first.
    window.focus(view.read(a).focus_handle);
    return view;
  });
  if (!handle.is_open(app)) return std::unexpected(std::string("The viewer window could not be opened."));
  return handle.id();
}

MediaViewerWindow MediaViewerWindow::create(bool dark_palette, ui::ImageSource source, float width, float height,
                                            C& cx) {
  MediaViewerWindow v;
  v.source = std::move(source);
  v.image_size = {at_least_one(width), at_least_one(height)};
  v.dark_palette = dark_palette;
  v.focus_handle = cx.focus_handle();
  // One handle for each toolbar button, under the same index as in kToolbarButtons; Tab walks them
  // in this order.
  for (ui::FocusHandle& f : v.button_focus) f = cx.focus_handle();
  return v;
}

// ---- Zoom and pan -------------------------------------------------------------------------------

void MediaViewerWindow::fit() {
  // std::max(v, 1.0f) returns NaN when v is NaN, hence the separate test.
  auto side = [](float v) { return std::isnan(v) ? 1.0f : std::max(v, 1.0f); };
  const float vw = side(viewport_size.width), vh = side(viewport_size.height);
  // Guards the divisions below: create() raises the sides to at least 1, but apply_remote_result()
  // stores the fetched size as it comes.
  const float iw = std::max(image_size.first, 1.0f), ih = std::max(image_size.second, 1.0f);
  // Starting from MAX_ZOOM caps the enlargement of small pictures; the tighter side then decides.
  // With 1000 by 600 left after the margin, a 2000 by 600 picture has the candidates 0.5 and 1, so
  // 0.5 is taken. No lower bound applies, so the result may lie below MIN_ZOOM.
  float z = MAX_ZOOM;
  for (float candidate : {std::max(vw - FIT_MARGIN, 1.0f) / iw, std::max(vh - FIT_MARGIN, 1.0f) / ih})
    if (!std::isnan(candidate)) z = std::min(z, candidate);
  zoom = z;
  // Half of the spare room goes on each side: a picture drawn 800 wide in a 1000 wide viewport
  // starts at 100. The value is negative when the picture is larger than the viewport.
  pan = {(vw - zoom * image_size.first) / 2, (vh - zoom * image_size.second) / 2};
  fit_mode = true;
}

// Changes the zoom while the picture point at the centre of the viewport stays in place. With the
// centre at 500, pan 100 and a zoom going from 1 to 2, the new pan is 500 - 2 * 400 = -300, and
// picture point 400 still lands on 500. The ratio needs the old zoom, so zoom is assigned last.
// The value is not clamped here; callers do that.
void MediaViewerWindow::zoom_to(float next) {
  const ui::Point c{viewport_size.width / 2, viewport_size.height / 2};
  const float ratio = next / zoom;
  pan = {c.x - ratio * (c.x - pan.x), c.y - ratio * (c.y - pan.y)};
  zoom = next;
  fit_mode = false;
}

void MediaViewerWindow::run_command(ViewerCommand command, ui::Window& window, C& cx) {
  // A fitted picture can have a zoom below MIN_ZOOM. The lower bound then drops to the current
  // zoom, so zooming out holds still and zooming in goes up by one step instead of jumping to
  // MIN_ZOOM.
  const float lo = std::min(zoom, MIN_ZOOM);
  switch (command) {
    case ViewerCommand::ZoomOut: zoom_to(std::min(std::max(zoom / BUTTON_ZOOM_STEP, lo), MAX_ZOOM)); break;
    case ViewerCommand::ZoomIn: zoom_to(std::min(std::max(zoom * BUTTON_ZOOM_STEP, lo), MAX_ZOOM)); break;
    case ViewerCommand::ActualSize: zoom_to(1.0f); break;
    case ViewerCommand::Fit: fit(); break;
    // Returns before the notify below, as a closing window needs no redraw.
    case ViewerCommand::Close: window.request_close(); return;
  }
  cx.notify();
}

// Called from the drawing itself, so it must stop at unchanged bounds: a notify on each call would
// make every drawing in fit mode ask for another one. Outside fit mode the new bounds are stored
// and the user's pan and zoom stay as they are.
void MediaViewerWindow::report_canvas_bounds(ui::Bounds bounds, C& cx) {
  // NaN never compares equal, so it always counts as a change.
  const bool same = bounds.origin.x == viewport_origin.x && bounds.origin.y == viewport_origin.y &&
                    bounds.size.width == viewport_size.width && bounds.size.height == viewport_size.height;
  if (same) return;
  viewport_origin = bounds.origin;
  viewport_size = bounds.size;
  if (fit_mode) {
    fit();
    cx.notify();
  }
}

void MediaViewerWindow::handle_key(const ui::KeyDownEvent& event, ui::Window& window, C& cx) {
  const ui::Keystroke& k = event.keystroke;
  // Combinations with these modifiers are left to other handlers. Shift is let through, since
  // Shift+Tab is handled below and "+" is typed with Shift on many keyboards.
  if (k.modifiers.control || k.modifiers.alt || k.modifiers.platform) return;
  const std::string& key = k.key;
  // The arrow keys move the view rather than the picture: "up" adds to pan.y, so the picture
  // slides down and its upper part appears. Panning by hand ends fit mode, or the next resize
  // would undo it.
  auto pan_by = [&](float dx, float dy) {
    pan.x += dx;
    pan.y += dy;
    fit_mode = false;
    cx.notify();
  };
  if (key == "+" || key == "=") run_command(ViewerCommand::ZoomIn, window, cx);
  else if (key == "-") run_command(ViewerCommand::ZoomOut, window, cx);
  else if (key == "0") run_command(ViewerCommand::ActualSize, window, cx);
  else if (key == "f") run_command(ViewerCommand::Fit, window, cx);
  else if (key == "up") pan_by(0, KEY_PAN_STEP);
  else if (key == "down") pan_by(0, -KEY_PAN_STEP);
  else if (key == "left") pan_by(KEY_PAN_STEP, 0);
  else if (key == "right") pan_by(-KEY_PAN_STEP, 0);
  else if (key == "tab") {
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < button_focus.size(); ++i)
      if (button_focus[i].is_focused(window)) current = i;
    const std::size_t n = button_focus.size();
    // Wraps at both ends; with no button focused, Tab starts at the first and Shift+Tab at the
    // last. Adding n before subtracting 1 keeps the unsigned value from wrapping below zero: with
    // five buttons, going back from 0 gives (0 + 5 - 1) % 5 = 4.
    const std::size_t next = !k.modifiers.shift ? (current ? (*current + 1) % n : 0) : (current ? (*current + n - 1) % n : n - 1);
    button_focus[next].focus(window);
    cx.notify();
  } else if (key == "escape") {
    run_command(ViewerCommand::Close, window, cx);
  } else {
    // Leaves without stopping propagation, so that keys not used here can reach other handlers.
    return;
  }
  cx.stop_propagation();
}

void MediaViewerWindow::handle_wheel(const ui::ScrollWheelEvent& event, C& cx) {
  cx.stop_propagation();
  float dx = event.delta.x, dy = event.delta.y;
  // Some devices report lines and others pixels; both are brought to pixels before they are added
  // to pan.
  if (event.in_lines) {
    dx *= WHEEL_LINE_PIXELS;
    dy *= WHEEL_LINE_PIXELS;
  }
  if (event.modifiers.control) {
    // A purely sideways movement with Control held has no zoom direction, and returning here also
    // leaves fit mode as it was.
    if (dy == 0) return;
    // Only the sign of dy counts, so one event zooms by one step however far the wheel was turned;
    // a negative dy zooms in.
    const float factor = dy < 0 ? WHEEL_ZOOM_STEP : 1.0f / WHEEL_ZOOM_STEP;
    const float lo = std::min(zoom, MIN_ZOOM);
    const float next = std::min(std::max(zoom * factor, lo), MAX_ZOOM);
    // The pointer position relative to the canvas takes the role that the centre has in zoom_to(),
    // so the picture point under the pointer stays there. With the pointer at 200, pan 100 and a
    // ratio of 1.5, the new pan is 200 - 1.5 * 100 = 50.
    const ui::Point p{event.position.x - viewport_origin.x, event.position.y - viewport_origin.y};
    const float ratio = next / zoom;
    pan = {p.x - ratio * (p.x - pan.x), p.y - ratio * (p.y - pan.y)};
    zoom = next;
  } else if (event.modifiers.alt) {
    // With Alt held the vertical wheel pans sideways and dx is ignored.
    pan.x += dy;
  } else {
    pan.x += dx;
    pan.y += dy;
  }
  fit_mode = false;
  cx.notify();
}

// ---- Drawing ------------------------------------------------------------------------------------

ui::AnyElement MediaViewerWindow::picture(ui::Window& window, C& cx) {
  // Returns a function that builds the element, because the loading and fallback slots take one;
  // the text is copied into it so that it doesn't depend on the caller's view.
  auto note = [](std::string_view text) { return [t = std::string(text)] { return ui::AnyElement(ui::div().p(ui::px(16)).child(t)); }; };
  const float w = image_size.first * zoom, h = image_size.second * zoom;
  ui::Div box = ui::div().id("media-viewer-image").absolute().left(ui::px(pan.x)).top(ui::px(pan.y)).w(ui::px(w)).h(ui::px(h));
  if (source.kind != ui::ImageSource::Kind::Svg)
    return std::move(box).child(
        ui::img(source).size_full().with_loading(note(kLoadingPreview)).with_fallback(note(kUnableToDisplayPreview)));
  // An SVG picture is rasterised again for the size it is drawn at (within
  // the raster limits); the last raster stands in, scaled, until the new one
  // is made.
  const float scale = window.scale_factor();
  // Sizes the raster in device pixels: a picture drawn 400 wide on a display with scale factor 2
  // asks for 800, if the limits allow it.
  const auto [rw, rh] = detail_raster_size(static_cast<double>(w) * scale, static_cast<double>(h) * scale);
  detail_request = ui::Size{static_cast<float>(rw), static_cast<float>(rh)};
  const ui::ImageState* state = cx.app().image(source, *detail_request);
  if (!state) return std::move(box).child(ui::img(source).size_full());
  if (state->status == ui::ImageState::Status::Ready && state->bitmap) detail_image = state->bitmap;
  // Also taken when the newest raster failed but an earlier one exists; the messages further down
  // appear only when there has been no raster at all.
  if (detail_image) {
    // Painting into the bounds of the box is what stretches a raster made for another zoom to the
    // present size.
    return std::move(box).child(ui::canvas<int>([](ui::Bounds, ui::Window&, ui::App&) { return 0; },
                                                [bitmap = detail_image](ui::Bounds b, int&, ui::Window& win, ui::App&) {
                                                  win.paint_image({b, ui::ImageSource::from_bitmap(bitmap), {}, false});
                                                })
                                    .size_full());
  }
  return std::move(box).child(state->status == ui::ImageState::Status::Failed ? note(kUnableToDisplayPreview)()
                                                                               : note(kLoadingPreview)());
}

ui::AnyElement MediaViewerWindow::render(ui::Window& window, C& cx) {
  const theme::InterfacePalette p = theme::palette_for(dark_palette);
  // The handlers below hold the view weakly, so that closures belonging to its own elements don't
  // keep it alive.
  auto weak = cx.weak_entity();

  ui::Div toolbar = ui::div()
                        .id("media-viewer-toolbar")
                        .flex_none()
                        .flex_row()
                        .flex_wrap()
                        .items_center()
                        .justify_end()
                        .py(ui::px(10))
                        .px_(ui::px(14))
                        .gap(ui::px(8));
  for (std::size_t i = 0; i < kToolbarButtons.size(); ++i) {
    const ToolbarButton& spec = kToolbarButtons[i];
    // The index doubles as the command, so kToolbarButtons must list its entries in the order of
    // the ViewerCommand values; reordering just one of them would make buttons run the wrong
    // commands.
    const auto command = static_cast<ViewerCommand>(i);
    const ui::Hsla accent = p[Slot::accent], hover = p[Slot::hover];
    ui::Div button =
        app_ui::styled_button(p, command == ViewerCommand::Fit && fit_mode)
            .id(std::string(spec.id))
            .track_focus(button_focus[i])
            .cursor(ui::CursorStyle::PointingHand)
            .focus_style([accent, hover](ui::Style& s) {
              s.border_color = accent;
              s.background = hover;
            })
            .on_mouse_up(ui::MouseButton::Left,
                         [weak, i, command](const ui::MouseUpEvent&, ui::Window& w, ui::App& app) {
                           weak.update(app, [&](MediaViewerWindow& v, C& c) {
                             // Focusing the clicked button lets a following Tab continue from it.
                             v.button_focus[i].focus(w);
                             v.run_command(command, w, c);
                           });
                         })
            .on_key_down([weak, command](const ui::KeyDownEvent& event, ui::Window& w, ui::App& app) {
              const ui::Keystroke& k = event.keystroke;
              if (k.modifiers.control || k.modifiers.alt || k.modifiers.platform) return;
              // Other keys are not stopped here, so they can still reach handle_key while a button
              // has the focus.
              if (k.key != "enter" && k.key != "space") return;
              weak.update(app, [&](MediaViewerWindow& v, C& c) { v.run_command(command, w, c); });
              app.stop_propagation();
            })
            .child(std::string(spec.label));
    toolbar = std::move(toolbar).child(app_ui::tooltip_text(std::move(button), p, spec.tooltip));
    if (i == 0)
      toolbar = std::move(toolbar).child(ui::div()
                                             .id("media-viewer-zoom-label")
                                             .min_w(ui::px(48))
                                             .text_size(p.text_sizes[4])
                                             .text_color(p[Slot::text_muted])
                                             .child(zoom_label(zoom)));
  }

  ui::AnyElement content;
  // While a remote picture is loading, or after it failed, the status text replaces the picture,
  // so picture() isn't called with the remote address. load_error is read only when remote_loading
  // is false, and then this condition guarantees that it is set.
  if (remote_loading || load_error) {
    content = ui::div()
                  .id("media-viewer-remote-status")
                  .absolute()
                  .top(ui::px(0))
                  .left(ui::px(0))
                  .size_full()
                  .flex()
                  .items_center()
                  .justify_center()
                  .p(ui::px(16))
                  .child(remote_loading ? std::string(kLoadingRemoteImage) : *load_error);
  } else {
    content = picture(window, cx);
  }

  // Paints nothing: it fills the canvas so that its first callback learns the canvas bounds once
  // layout is done. The picture of this drawing was placed with the earlier bounds, so a refit
  // shows in the next one.
  auto reporter = ui::canvas<int>(
                      [weak](ui::Bounds b, ui::Window&, ui::App& app) {
                        weak.update(app, [&](MediaViewerWindow& v, C& c) { v.report_canvas_bounds(b, c); });
                        return 0;
                      },
                      [](ui::Bounds, int&, ui::Window&, ui::App&) {})
                      .absolute()
                      .top(ui::px(0))
                      .left(ui::px(0))
                      .size_full();

  // The zero basis and zero minimum height let the canvas take whatever the toolbar and help line
  // leave, whatever size the picture has. Being relative makes it the origin for pan, and hiding
  // overflow cuts off a picture larger than the canvas.
  ui::Div canvas =
      ui::div()
          .id("media-viewer-canvas")
          .relative()
          .flex_grow(1)
          .flex_shrink(1)
          .flex_basis(ui::px(0))
          .min_h(ui::px(0))
          .w_full()
          .overflow_hidden()
          .bg(p[Slot::sidebar_bg])
          .cursor(ui::CursorStyle::OpenHand)
          .on_mouse_down(ui::MouseButton::Left,
                         [weak](const ui::MouseDownEvent& event, ui::Window& w, ui::App& app) {
                           weak.update(app, [&](MediaViewerWindow& v, C&) {
                             // Takes the focus back from a toolbar button, so Enter and Space no
                             // longer trigger that button.
                             v.focus_handle.focus(w);
                             v.dragging = true;
                             v.last_drag_position = event.position;
                           });
                           app.stop_propagation();
                         })
          .on_mouse_move([weak](const ui::MouseMoveEvent& event, ui::Window&, ui::App& app) {
            if (event.pressed_button != ui::MouseButton::Left) return;
            weak.update(app, [&](MediaViewerWindow& v, C& c) {
              const ui::Point at = event.position;
              const bool inside = at.x >= v.viewport_origin.x && at.y >= v.viewport_origin.y &&
                                  at.x < v.viewport_origin.x + v.viewport_size.width &&
                                  at.y < v.viewport_origin.y + v.viewport_size.height;
              // Moves outside the canvas don't update the last position. A drag that leaves at x =
              // 10 and comes back at x = 60 therefore moves the picture by 50 at once, and the
              // grabbed point is under the pointer again.
              if (!inside) return;
              if (v.dragging) {
                v.pan.x += at.x - v.last_drag_position.x;
                v.pan.y += at.y - v.last_drag_position.y;
                v.fit_mode = false;
                c.notify();
              }
              // When the button was pressed elsewhere and the pointer then enters the canvas, this
              // first move just records the position; panning begins with the next one, without a
              // jump.
              v.dragging = true;
              v.last_drag_position = at;
            });
          })
          .on_scroll_wheel([weak](const ui::ScrollWheelEvent& event, ui::Window&, ui::App& app) {
            weak.update(app, [&](MediaViewerWindow& v, C& c) { v.handle_wheel(event, c); });
            app.stop_propagation();
          })
          .child(std::move(reporter))
          .child(std::move(content));

  return ui::div()
      .id("media-viewer-window")
      .size_full()
      .flex_col()
      .bg(p[Slot::bg])
      .text_color(p[Slot::text])
      .font_family(p.font_family)
      .track_focus(focus_handle)
      .on_key_down(cx.listener(&MediaViewerWindow::handle_key))
      .on_mouse_up(ui::MouseButton::Left,
                   [weak](const ui::MouseUpEvent&, ui::Window&, ui::App& app) {
                     // Listens on the whole window, so a release over the toolbar or the help line
                     // ends the drag too.
                     weak.update(app, [](MediaViewerWindow& v, C&) { v.dragging = false; });
                   })
      .child(std::move(toolbar))
      .child(std::move(canvas))
      .child(ui::div()
                 .id("media-viewer-help")
                 .flex_none()
                 .py(ui::px(8))
                 .px_(ui::px(14))
                 .text_size(p.text_sizes[3])
                 .text_color(p[Slot::text_muted])
                 .child(std::string(kHelpLine)));
}

// ---- Remote pictures ----------------------------------------------------------------------------

void MediaViewerWindow::start_remote_load(std::shared_ptr<const remote_http::RemoteHttpClient> client, C& cx) {
  if (source.kind != ui::ImageSource::Kind::Uri || !is_remote_address(source.text)) return;
  // A copy of its own, because apply_remote_result() replaces source before it uses the address to
  // find the owner's blocks; a reference into source would by then name something else.
  auto address = std::make_shared<const std::string>(source.text);
  remote_loading = true;
  remote_task.reset();
  // Holds the view weakly: if it is gone when the download ends, the result is dropped.
  remote_task = cx.spawn([address, client](ui::WeakEntity<MediaViewerWindow> self,
                                           ui::AsyncApp async) -> ui::Task<void> {
    auto download = async.background().spawn([address, client]() -> RemoteResult {
      // A missing client is reported as a failed result, so it takes the same path as a failed
      // download and clears remote_loading.
      if (!client) return std::unexpected(std::string(kRemoteLoadFailed));
      return fetch_image(*address, *client);
    });
    RemoteResult result = co_await std::move(download);
    (void)self.update(async, [&](MediaViewerWindow& v, C& c) { v.apply_remote_result(std::move(result), *address, c); });
  });
}

// Shows the result in this window, then passes it to the owner. After a failure loaded stays
// empty, which is how the owner learns of it.
void MediaViewerWindow::apply_remote_result(RemoteResult result, const std::string& address, C& cx) {
  remote_loading = false;
  std::optional<RemoteImage> loaded;
  if (result) {
    loaded = *result;
    source = result->image;
    image_size = {result->width, result->height};
    if (fit_mode) {
      fit();
    } else {
      // The user has already zoomed or panned, so the zoom is kept and the picture, whose size was
      // not known until now, is centred again.
      pan = {(viewport_size.width - zoom * result->width) * 0.5f, (viewport_size.height - zoom * result->height) * 0.5f};
    }
  } else {
    load_error = std::move(result.error());
  }
  if (auto o = owner.upgrade()) {
    const std::uint64_t revision = owner_revision;
    o->update(cx.app(), [&](EditorApp& e, ui::Context<EditorApp>& oc) {
      // If the document has changed since the viewer opened, its blocks may no longer be those the
      // viewer was opened for, so they are left alone.
      if (e.content_revision == revision) accept_viewer_image(e, address, loaded, oc);
    });
  }
  cx.notify();
}

// ---- The owner and the watched files -----------------------------------------------------------

void MediaViewerWindow::attach_owner(ui::WeakEntity<EditorApp> new_owner, std::uint64_t revision,
                                     std::vector<WatchedFile> files, ui::WindowId window, C& cx) {
  owner = new_owner;
  owner_revision = revision;
  // Drops the subscriptions to an earlier owner before new ones are added, so that it can't close
  // a viewer that now belongs to another.
  owner_subscriptions.clear();
  ui::App* app = &cx.app();
  if (auto strong = new_owner.upgrade()) {
    // Any change of the owner's document closes the viewer.
    owner_subscriptions.push_back(app->observe_entity(
        strong->entity_id(), [new_owner, revision, window, app](const std::shared_ptr<ui::detail::EntityCell>&,
                                                                const void*) {
          auto o = new_owner.upgrade();
          if (!o || !app->window(window)) return false;
          // The owner also notifies for other reasons, such as a new status text, so the revision
          // is compared instead of closing at each notification.
          if (o->read(*app).content_revision != revision) close_window(*app, window);
          return true;
        }));
    // So does the owner going away.
    auto active = std::make_shared<bool>(true);
    app->add_release_hook(*strong->cell(), [active, window](void*, ui::App& a) {
      if (*active) close_window(a, window);
    });
    owner_subscriptions.emplace_back([active] { *active = false; });
  }
  if (files.empty()) return;
  watch_task.reset();
  watch_task = cx.spawn([files = std::move(files), window](ui::WeakEntity<MediaViewerWindow>,
                                                             ui::AsyncApp async) -> ui::Task<void> {
    // The wait starts again after a check has finished, so checks don't overlap however long the
    // hashing takes. Each round gives the background job its own copy of the list.
    for (;;) {
      co_await async.timer(WATCH_POLL_INTERVAL);
      auto check = async.background().spawn([files]() -> std::optional<std::pair<WatchedFile, Fingerprint>> {
        std::optional<WatchedFile> changed = first_changed_file(files);
        if (!changed) return std::nullopt;
        // first_changed_file() returns the recorded entry, not what it read, so the file is hashed
        // again to learn its present state.
        Fingerprint now = hash_file(changed->path);
        return std::pair{std::move(*changed), std::move(now)};
      });
      auto changed = co_await std::move(check);
      if (!changed) continue;
      (void)ui::WindowHandle<MediaViewerWindow>(window).update(async, [&](MediaViewerWindow& v, ui::Window& w, C& c) {
        v.report_external_change(changed->first, changed->second, w, c);
      });
      // The first change ends the watch, because the report closes the window.
      co_return;
    }
  });
}

void MediaViewerWindow::report_external_change(const WatchedFile& file, const Fingerprint& now, ui::Window& window,
                                               C& cx) {
  if (auto o = owner.upgrade()) {
    const std::uint64_t revision = owner_revision;
    o->update(cx.app(), [&](EditorApp& e, ui::Context<EditorApp>& oc) {
      // The returns in this callback skip the notice alone; the viewer closes in any case.
      if (e.content_revision != revision) return;
      // The document file now holds what the window itself last wrote there
      // (a save): no change from outside.
      if (file.kind == WatchedFileKind::Document && e.saved_markdown && e.saved_path == file.path && now.digest &&
          *now.digest == platform::crypto::sha256(*e.saved_markdown))
        return;
      on_watched_file_changed(e, file.path, file.kind, oc);
    });
  }
  // The watch reports from inside its own task: let it finish by itself
  // rather than end it while it runs, as closing the window would.
  if (watch_task) {
    watch_task->detach();
    watch_task.reset();
  }
  window.request_close();
}

// ---- The editor window's side -------------------------------------------------------------------

void accept_viewer_image(EditorApp& e, const std::string& address, const std::optional<RemoteImage>& image,
                         ui::Context<EditorApp>& cx) {
  namespace be = block_editor;
  // A failed address is loaded again at its next drawing.
  if (!image) cx.app().image_cache().forget(ui::ImageSource::uri(address));
  for (const auto& handle : e.block_editors) {
    handle.update(cx.app(), [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& bc) {
      // Matches by address, so every image block that shows it gets the result, not just the one
      // the viewer was opened from.
      if (b.block_type.kind != nuv_document::BlockType::Kind::Image || b.block_type.src() != address) return;
      if (image) {
        // The block's own probe is dropped before the fetched picture and size are stored.
        b.image().image_probe_task.reset();
        b.image().embedded_image = image->image;
        b.image().image_size = std::pair{image->width, image->height};
        b.image().image_state = be::ImageLoadState::Loaded;
        bc.notify();
      } else if (b.image().embedded_image) {
        // Forgets the earlier picture; the block fetches the address again.
        b.reload_image(bc);
      }
    });
  }
  e.mark_changed();
  cx.notify();
}

void on_watched_file_changed(EditorApp& e, const std::string& path, WatchedFileKind kind, ui::Context<EditorApp>& cx) {
  // Lowered while the new status is set and raised again at the end, once the new text is in
  // place.
  e.sticky_notice = false;
  if (kind == WatchedFileKind::Image) {
    const std::filesystem::path changed(path);
    // The cached decoding has to go before the blocks reload, or they could be given the old
    // picture again.
    cx.app().image_cache().forget(ui::ImageSource::path(path));
    for (const auto& handle : e.block_editors)
      handle.update(cx.app(), [&](block_editor::BlockEditor& b, ui::Context<block_editor::BlockEditor>& bc) {
        b.reload_image_if_showing(changed, bc);
      });
    e.mark_changed();
    e.set_status(kImageChangedOutside, nuv::editor_app::StatusKind::Neutral);
  } else {
    // The document is not reloaded here: the editor keeps its content and shows a warning.
    e.set_status(kFileChangedOutside, nuv::editor_app::StatusKind::Warning);
  }
  // Kept until the document changes.
  e.sticky_notice = true;
  cx.notify();
}

// ---- Installation -------------------------------------------------------------------------------

namespace {

void open_for_owner(ui::App& app, nav::MediaViewerRequest request) {
  // The source is passed as a copy, not moved, because it is needed again below; there it is still
  // a Path, even if open() turned its own copy into an Svg source.
  auto opened = MediaViewerWindow::open(app, request.dark, std::move(request.title), request.source, request.width,
                                        request.height);
  if (!opened) return;
  ui::WeakEntity<EditorApp> owner;
  // The cell carries no static type, so its recorded type is checked before it is treated as an
  // EditorApp. If the check fails the owner stays empty, and the viewer works without anyone to
  // notify.
  if (ui::Window* w = app.window(request.owner);
      w && w->root().entity && w->root().entity.cell()->type == &typeid(EditorApp))
    owner = ui::WeakEntity<EditorApp>(w->root().entity.cell());
  std::vector<WatchedFile> files;
  bool image_listed = false;
  for (const nav::ViewerFile& f : request.files) {
    // These digests came with the request, so a change made while the window was being opened is
    // still noticed at the first check.
    files.push_back({f.path, f.image ? WatchedFileKind::Image : WatchedFileKind::Document, Fingerprint{f.digest, 0}});
    image_listed = image_listed || f.image;
  }
  // A picture file that could not be read is watched by its error, so that
  // it counts as changed once it can be read.
  if (!image_listed && request.source.kind == ui::ImageSource::Kind::Path && !request.source.text.empty())
    files.push_back({request.source.text, WatchedFileKind::Image, hash_file(request.source.text)});
  (void)ui::WindowHandle<MediaViewerWindow>(*opened).update(app, [&](MediaViewerWindow& v, ui::Window& w, C& cx) {
    v.attach_owner(owner, request.content_revision, std::move(files), w.id(), cx);
  });
}

}  // namespace

// Keeps an HTTP client that is already installed, and registers the opener through which requests
// reach open_for_owner().
void install_media_viewer(ui::App& app) {
  if (!app.has_global<ApplicationHttpClient>())
    app.set_global(ApplicationHttpClient{std::make_shared<const remote_http::RemoteHttpClient>()});
  app.set_global(nav::MediaViewerOpener{[](ui::App& a, nav::MediaViewerRequest request) {
    open_for_owner(a, std::move(request));
  }});
}

}  // namespace media_viewer
