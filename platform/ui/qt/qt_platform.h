// The Qt 6 backend: frameless top-level windows with self-drawn title bars,
// painted with QPainter, fed with mouse, wheel, key, input-method and drop
// events, plus the clipboard, dialogs and timers on Qt's event loop.
#pragma once

#include <memory>
#include <optional>

#include "platform/ui/app.h"
#include "platform/ui/services.h"

class QWindow;
class QImage;

namespace platform::ui::qt {

struct QtPlatformOptions {
  // The program's assets; the framework's bundled icons when empty.
  std::shared_ptr<AssetSource> assets;
  // The text system to use; the system one (fontconfig) when empty.
  std::shared_ptr<platform::text::TextSystem> text_system;
};

// Makes an App on the Qt backend. A QApplication must exist (dialogs are
// widgets) and outlive the App; run it with QApplication::exec().
std::unique_ptr<App> make_qt_app(QtPlatformOptions options = {});

// The native window behind a framework window (none when closed or when the
// App does not run on this backend).
QWindow* native_window(App& app, WindowId id);

// Paints the window's last frame into an image at its device pixel size
// (what the window shows, for screenshots).
std::optional<QImage> grab_window(App& app, WindowId id);
// Background jobs of the application posted and not yet finished (0 off Qt).
size_t unfinished_background_jobs(App& app);

// The light/dark appearance from the window palette: a dark window colour
// means a dark appearance.
Appearance appearance_from_palette_lightness(double window_lightness);

// A display size in millimetres; when the system reports none, from the
// pixel size at 96 dpi.
Size display_millimetres(Size pixels, Size reported_mm);

}  // namespace platform::ui::qt
