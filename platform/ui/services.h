// Platform services behind interfaces: clipboard, native dialogs, opening
// URIs, assets, window operations. The headless backend scripts them.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ui/access.h"
#include "platform/ui/geometry.h"
#include "platform/ui/scene.h"
#include "platform/ui/task.h"

namespace platform::ui {

// ---- Clipboard ----------------------------------------------------------

struct ClipboardString {
  std::string text;
  std::optional<std::string> metadata;  // JSON the writing view attached
  friend bool operator==(const ClipboardString&, const ClipboardString&) = default;
};

struct ClipboardImage {
  std::string format;  // MIME type, e.g. "image/png"
  std::vector<uint8_t> bytes;
  friend bool operator==(const ClipboardImage&, const ClipboardImage&) = default;
};

using ClipboardEntry = std::variant<ClipboardString, ClipboardImage>;

struct ClipboardItem {
  std::vector<ClipboardEntry> entries;
  friend bool operator==(const ClipboardItem&, const ClipboardItem&) = default;

  static ClipboardItem text(std::string text);
  static ClipboardItem text_with_metadata(std::string text, std::string metadata_json);
  static ClipboardItem image(std::string format, std::vector<uint8_t> bytes);
  // The concatenated text entries, if any.
  std::optional<std::string> text() const;
  // The metadata of the first text entry.
  std::optional<std::string> metadata() const;
};

// The MIME type carrying {text, metadata} next to text/plain.
inline constexpr std::string_view kClipboardMetadataMime = "application/x-nuv-clipboard-metadata";
// Encodes the metadata entry: a JSON object {"text": ..., "metadata": ...}.
std::string encode_clipboard_metadata(std::string_view text, std::string_view metadata_json);
// The metadata in `payload`, only when its text equals the plain text offered.
std::optional<std::string> decode_clipboard_metadata(std::string_view payload, std::string_view plain_text);

class Clipboard {
 public:
  virtual ~Clipboard();
  virtual void write(ClipboardItem item) = 0;
  virtual std::optional<ClipboardItem> read() = 0;
};

// ---- Dialogs -------------------------------------------------------------

struct FileFilter {
  std::string name;                     // "Markdown"
  std::vector<std::string> extensions;  // {"md", "markdown"}
  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

struct OpenFilesOptions {
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::string> folder;
  bool multiple = false;
};

struct SaveFileOptions {
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::string> folder;
  std::optional<std::string> name;
};

struct PickFolderOptions {
  std::string title;
  std::optional<std::string> folder;
};

enum class MessageLevel : uint8_t { Info, Warning, Critical };

struct MessageOptions {
  MessageLevel level = MessageLevel::Info;
  std::string title;
  std::string text;
  std::vector<std::string> buttons;
};

using WindowId = uint64_t;

// Native dialogs; answers are nullopt when cancelled. A dialog belongs to a
// window and is cancelled when that window closes.
class Dialogs {
 public:
  virtual ~Dialogs();
  virtual Task<std::optional<std::vector<std::string>>> open_files(WindowId window, OpenFilesOptions options) = 0;
  virtual Task<std::optional<std::string>> save_file(WindowId window, SaveFileOptions options) = 0;
  virtual Task<std::optional<std::string>> pick_folder(WindowId window, PickFolderOptions options) = 0;
  // The index of the pressed button.
  virtual Task<std::optional<size_t>> message(WindowId window, MessageOptions options) = 0;
  // The window closed: its open dialogs are cancelled.
  virtual void cancel_for_window(WindowId window) { (void)window; }
};

// ---- Opening URIs ------------------------------------------------------------

// What is handed to the default handler: a URI with a scheme stays as it is;
// a scheme-less target (a path) becomes an absolute file:// URI against
// `base_folder`. Targets starting with "-" and empty ones are refused.
std::optional<std::string> uri_for_open_target(std::string_view target, std::string_view base_folder);

// ---- Assets ------------------------------------------------------------------

class AssetSource {
 public:
  virtual ~AssetSource();
  virtual std::optional<std::string> load(std::string_view path) = 0;
  virtual std::vector<std::string> list(std::string_view prefix) = 0;
};

// ---- Windows --------------------------------------------------------------

enum class Appearance : uint8_t { Light, Dark };
enum class ResizeEdge : uint8_t { Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left, TopLeft };

struct DisplayInfo {
  Size size_px;
  Size size_mm;
};

struct WindowOptions {
  std::string title;
  Bounds bounds{{0, 0}, {1280, 850}};
  Size min_size{200, 150};
  bool decorations = false;  // false: the title bar is drawn by the window itself
  float scale = 1;
  // A window over another (kept above it); a modal one takes the other's
  // input until it closes.
  std::optional<WindowId> parent;
  bool modal = false;
};

// Frameless windows resize from this band along their edges.
inline constexpr float kResizeEdgeWidth = 6;
// The edge (or corner) of a window of `size` under `p`, if within the band.
std::optional<ResizeEdge> resize_edge_at(Point p, Size size, float band = kResizeEdgeWidth);

// One native window of a backend.
class PlatformWindow {
 public:
  virtual ~PlatformWindow();
  virtual Bounds bounds() const = 0;
  virtual Size viewport_size() const = 0;
  virtual float scale_factor() const = 0;
  virtual Appearance appearance() const = 0;
  virtual DisplayInfo display() const = 0;
  virtual void set_title(std::string_view title) = 0;
  virtual void activate() = 0;
  virtual void minimize() = 0;
  virtual void toggle_maximize() = 0;
  virtual bool is_maximized() const = 0;
  virtual void start_system_move() = 0;
  virtual void start_system_resize(ResizeEdge edge) = 0;
  // Asks for a frame (the backend calls App::draw_window soon).
  virtual void request_frame() = 0;
  // Presents the frame just painted (window.scene()); only `damage` differs
  // from the frame presented before (the backend may paint the rest again).
  virtual void present(const Damage& damage) = 0;
  // Destroys the native window (after the App allowed the close).
  virtual void close() = 0;
  // The input method state changed (caret moved, composition ended).
  virtual void update_input_method() {}
  // Drops a composition in progress (after the view ended it by unmarking).
  virtual void reset_input_method() {}
  virtual void set_cursor(uint8_t cursor) { (void)cursor; }
  // Whether assistive technology listens: only then does the window work out
  // what changed after each frame and send it to accessibility_events.
  virtual bool accessibility_active() const { return false; }
  virtual void accessibility_events(const std::vector<AccessEvent>& events) { (void)events; }
  // Starts the system's drag of these files (absolute paths) out of the
  // program, as the pointer's button is held; false when the backend cannot.
  virtual bool start_file_drag(const std::vector<std::string>& paths) {
    (void)paths;
    return false;
  }
};

}  // namespace platform::ui
