// The media viewer: a top-level window of its own that shows one picture
// (an image block's picture or a rendered diagram) on a canvas that zooms
// and pans, with a toolbar and a help line. A picture named by a web address
// is downloaded by the window itself. The window follows the editor window
// that opened it: it closes when that window's document changes or the
// window goes away, and when a watched file changes on disk it tells the
// editor window and closes.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor_app/editor_app.h"
#include "media_viewer/external.h"
#include "media_viewer/remote.h"
#include "platform/ui/ui.h"

namespace media_viewer {

namespace ui = platform::ui;
using nuv::editor_app::EditorApp;

inline constexpr float MIN_ZOOM = 0.01f;
inline constexpr float MAX_ZOOM = 8.0f;
inline constexpr float BUTTON_ZOOM_STEP = 1.25f;
inline constexpr float WHEEL_ZOOM_STEP = 1.12f;
inline constexpr float FIT_MARGIN = 32.0f;
inline constexpr float KEY_PAN_STEP = 40.0f;
inline constexpr float WHEEL_LINE_PIXELS = 24.0f;
inline constexpr double DETAIL_MAX_PIXELS = 16'000'000.0;
inline constexpr double DETAIL_MAX_SIDE = 8192.0;
inline constexpr std::uint64_t SVG_FILE_LIMIT = std::uint64_t{4} << 20;
inline constexpr auto WATCH_POLL_INTERVAL = std::chrono::milliseconds(500);

inline constexpr std::string_view kLoadingRemoteImage = "Loading remote image\u2026";
inline constexpr std::string_view kLoadingPreview = "Loading preview\u2026";
inline constexpr std::string_view kUnableToDisplayPreview = "Unable to display preview";
inline constexpr std::string_view kHelpLine =
    "Ctrl/Cmd + wheel: zoom \u00b7 Alt/Option + wheel: horizontal pan \u00b7 drag/arrows: pan \u00b7 F: Fit \u00b7 "
    "0: 100% \u00b7 Esc: Close";
inline constexpr std::string_view kImageChangedOutside =
    "Image changed outside NUV. Reopen its viewer to inspect the updated image.";
inline constexpr std::string_view kFileChangedOutside =
    "File changed outside NUV. Reopen the document to load changes. Your current text is preserved.";

enum class ViewerCommand : std::uint8_t { ZoomOut = 0, ZoomIn = 1, ActualSize = 2, Fit = 3, Close = 4 };

struct ToolbarButton {
  std::string_view id, label, tooltip;
};
inline constexpr std::array<ToolbarButton, 5> kToolbarButtons{{
    {"media-viewer-zoom-out", "\u2212", "Zoom out (\u2212)"},
    {"media-viewer-zoom-in", "+", "Zoom in (+)"},
    {"media-viewer-actual-size", "100%", "Actual size (0)"},
    {"media-viewer-reset", "Fit", "Fit diagram (F)"},
    {"media-viewer-close", "Close", "Close viewer (Esc)"},
}};

// The zoom label: the zoom in percent, rounded half away from zero.
std::string zoom_label(float zoom);

// The pixel size of the sharp raster of an SVG picture drawn `width` x
// `height` device pixels: within DETAIL_MAX_PIXELS and DETAIL_MAX_SIDE.
std::pair<std::int32_t, std::int32_t> detail_raster_size(double width, double height);

class MediaViewerWindow {
 public:
  // Opens a new window for the picture; `width` and `height` are its natural
  // size as far as the caller knows it.
  static std::expected<ui::WindowId, std::string> open(ui::App& app, bool dark_palette, std::string title,
                                                       ui::ImageSource source, float width, float height);
  static MediaViewerWindow create(bool dark_palette, ui::ImageSource source, float width, float height,
                                  ui::Context<MediaViewerWindow>& cx);

  ui::AnyElement render(ui::Window& window, ui::Context<MediaViewerWindow>& cx);
  void run_command(ViewerCommand command, ui::Window& window, ui::Context<MediaViewerWindow>& cx);
  void fit();
  // Hands the canvas's bounds from layout; fits again in fit mode.
  void report_canvas_bounds(ui::Bounds bounds, ui::Context<MediaViewerWindow>& cx);
  void handle_key(const ui::KeyDownEvent& event, ui::Window& window, ui::Context<MediaViewerWindow>& cx);
  void handle_wheel(const ui::ScrollWheelEvent& event, ui::Context<MediaViewerWindow>& cx);

  // Starts the download when the source is a web address.
  void start_remote_load(std::shared_ptr<const remote_http::RemoteHttpClient> client,
                         ui::Context<MediaViewerWindow>& cx);
  void apply_remote_result(RemoteResult result, const std::string& address, ui::Context<MediaViewerWindow>& cx);

  // Binds the viewer to the editor window that opened it and starts watching
  // `files` (none: nothing is watched).
  void attach_owner(ui::WeakEntity<EditorApp> owner, std::uint64_t revision, std::vector<WatchedFile> files,
                    ui::WindowId window, ui::Context<MediaViewerWindow>& cx);
  // `file` changed on disk and now has the fingerprint `now`.
  void report_external_change(const WatchedFile& file, const Fingerprint& now, ui::Window& window,
                              ui::Context<MediaViewerWindow>& cx);

  ui::ImageSource source;
  std::pair<float, float> image_size{1, 1};
  float zoom = 1.0f;
  ui::Point pan{0, 0};
  ui::Point viewport_origin{0, 0};
  ui::Size viewport_size{0, 0};
  bool fit_mode = true;
  bool dark_palette = false;
  ui::FocusHandle focus_handle;
  std::array<ui::FocusHandle, 5> button_focus;
  bool dragging = false;
  ui::Point last_drag_position{0, 0};
  std::optional<ui::Size> detail_request;
  std::shared_ptr<const ui::Bitmap> detail_image;
  bool remote_loading = false;
  std::optional<std::string> load_error;
  std::optional<ui::Task<void>> remote_task;
  ui::WeakEntity<EditorApp> owner;
  std::uint64_t owner_revision = 0;
  std::vector<ui::Subscription> owner_subscriptions;
  std::optional<ui::Task<void>> watch_task;

 private:
  void zoom_to(float z);
  ui::AnyElement picture(ui::Window& window, ui::Context<MediaViewerWindow>& cx);
};

// The application-wide HTTP client through which the viewer downloads.
struct ApplicationHttpClient {
  std::shared_ptr<const remote_http::RemoteHttpClient> client;
};

// What the editor window does with a viewer's results.
// A finished download of `address` (none: it failed) reaches every image
// block with exactly that source.
void accept_viewer_image(EditorApp& e, const std::string& address, const std::optional<RemoteImage>& image,
                         ui::Context<EditorApp>& cx);
// A watched file changed on disk: the status line says so and stays.
void on_watched_file_changed(EditorApp& e, const std::string& path, WatchedFileKind kind, ui::Context<EditorApp>& cx);

// Installs the viewer as the opener of image and diagram blocks and, unless
// one is installed, the application HTTP client.
void install_media_viewer(ui::App& app);

}  // namespace media_viewer
