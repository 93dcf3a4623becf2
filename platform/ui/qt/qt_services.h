// Platform services over Qt: the UI executor on Qt's event loop, the
// clipboard with its private metadata entry, non-modal native dialogs
// answered asynchronously, and rasters for images and SVG.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/image.h"
#include "platform/ui/services.h"
#include "platform/ui/task.h"

class QMimeData;
class QWidget;
class QWindow;

namespace platform::ui::qt {

// Queued calls and precise single-shot timers on the Qt event loop of the
// thread that made it; background work goes to the framework's own pool.
class QtDispatcher final : public Dispatcher {
 public:
  QtDispatcher();
  ~QtDispatcher() override;
  void post(Runnable run) override;
  void post_after(Duration delay, Runnable run) override;
  void post_background(Runnable run) override;
  TimePoint now() const override;
  // Background jobs posted and not yet finished.
  size_t unfinished_background_jobs() const { return pool_.unfinished(); }

 private:
  std::unique_ptr<QObject> context_;
  ThreadPool pool_;
};

// The MIME entries offered for a clipboard item: UTF-8 plain text, the
// metadata entry when the item carries metadata, and images by type.
std::unique_ptr<QMimeData> mime_from_clipboard_item(const ClipboardItem& item);
// What the clipboard offers: the text (with metadata only when its text
// equals the plain text), else an image.
std::optional<ClipboardItem> clipboard_item_from_mime(const QMimeData& mime);

class QtClipboard final : public Clipboard {
 public:
  void write(ClipboardItem item) override;
  std::optional<ClipboardItem> read() override;
};

// "Markdown (*.md *.markdown)" lines for QFileDialog.
QStringList name_filters(const std::vector<FileFilter>& filters);

// Non-modal QFileDialog / QMessageBox; needs a QApplication. A dialog is
// placed over its window and cancelled when that window closes.
class QtDialogs final : public Dialogs {
 public:
  // Finds the native window of a WindowId (for placing dialogs over it).
  void set_window_lookup(std::function<QWindow*(WindowId)> lookup) { lookup_ = std::move(lookup); }
  Task<std::optional<std::vector<std::string>>> open_files(WindowId window, OpenFilesOptions options) override;
  Task<std::optional<std::string>> save_file(WindowId window, SaveFileOptions options) override;
  Task<std::optional<std::string>> pick_folder(WindowId window, PickFolderOptions options) override;
  Task<std::optional<size_t>> message(WindowId window, MessageOptions options) override;
  void cancel_for_window(WindowId window) override;

 private:
  void show(WindowId window, QWidget* dialog, Qt::WindowModality modality = Qt::NonModal);
  std::function<QWindow*(WindowId)> lookup_;
  std::multimap<WindowId, QPointer<QWidget>> open_;
};

// Rasters for img(): files, file:// URIs, assets, bytes (PNG, JPEG, GIF,
// WebP) and SVG at the asked device size.
class QtImageLoader final : public ImageLoader {
 public:
  explicit QtImageLoader(std::shared_ptr<AssetSource> assets) : assets_(std::move(assets)) {}
  std::expected<std::shared_ptr<const Bitmap>, std::string> load(const ImageSource& source, Size device_size) override;

 private:
  std::shared_ptr<AssetSource> assets_;
};

}  // namespace platform::ui::qt
