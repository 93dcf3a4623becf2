/*
 * Connects the framework's service interfaces to Qt objects. The dispatcher queues work on the
 * thread that owns its context object and sends background jobs to a pool. Clipboard items are
 * converted to and from QMimeData by two free functions that mirror each other. Each dialog method
 * makes a task and a completer, answers from the dialog's finished signal and goes through a
 * shared show step, which records the dialog so that closing its window can reject it. The image
 * loader first reduces a source to bytes, then rasterizes SVG or decodes a picture, and returns
 * premultiplied BGRA.
 */
#include "platform/ui/qt/qt_services.h"

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <chrono>
#include <sstream>

#include "platform/image/image.h"
#include "platform/os/files.h"
#include "platform/svg/svg.h"
#include "platform/ui/input.h"

namespace platform::ui::qt {

namespace {
constexpr const char* kPlainTextMime = "text/plain;charset=utf-8";
// Files read for img() larger than this are refused.
constexpr size_t kMaxImageFileBytes = size_t{256} << 20;

// The explicit length keeps embedded zero bytes, which a C string conversion would cut at.
QByteArray bytes_of(std::string_view s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

// ---- Dispatcher ----

QtDispatcher::QtDispatcher() : context_(std::make_unique<QObject>()) {}
// Members are destroyed in reverse order, so the pool goes before the context object. Destroying
// the context drops calls and timers still queued for it.
QtDispatcher::~QtDispatcher() = default;

void QtDispatcher::post(Runnable run) {
  // The shared holder lets the lambda be copied without copying the runnable. The call is queued
  // even from the UI thread, so it never runs inside post.
  auto shared = std::make_shared<Runnable>(std::move(run));
  QMetaObject::invokeMethod(context_.get(), [shared] { (*shared)(); }, Qt::QueuedConnection);
}

void QtDispatcher::post_after(Duration delay, Runnable run) {
  auto shared = std::make_shared<Runnable>(std::move(run));
  // Rounds up so that a timer does not fire early: 1.2 ms becomes 2 ms, and a negative delay
  // becomes 0. The wait begins when the UI thread handles the queued call, so a busy loop adds to
  // it.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Duration::zero()));
  QObject* ctx = context_.get();
  // Timers start on the UI thread whatever thread asked.
  QMetaObject::invokeMethod(
      ctx, [ctx, ms, shared] { QTimer::singleShot(ms, Qt::PreciseTimer, ctx, [shared] { (*shared)(); }); },
      Qt::QueuedConnection);
}

void QtDispatcher::post_background(Runnable run) { pool_.post(std::move(run)); }

// A steady clock does not jump when the system time is changed.
TimePoint QtDispatcher::now() const { return std::chrono::steady_clock::now(); }

// ---- Clipboard ----

std::unique_ptr<QMimeData> mime_from_clipboard_item(const ClipboardItem& item) {
  auto mime = std::make_unique<QMimeData>();
  // Metadata is written only along with text, because its encoding takes the text as well.
  if (auto text = item.text()) {
    mime->setText(QString::fromStdString(*text));
    mime->setData(kPlainTextMime, bytes_of(*text));
    if (auto meta = item.metadata())
      mime->setData(QString::fromUtf8(kClipboardMetadataMime.data(), static_cast<qsizetype>(kClipboardMetadataMime.size())),
                    bytes_of(encode_clipboard_metadata(*text, *meta)));
  }
  // Images are keyed by format, so of two entries with the same format the later one replaces the
  // earlier.
  for (const auto& e : item.entries)
    if (auto* img = std::get_if<ClipboardImage>(&e))
      mime->setData(QString::fromStdString(img->format),
                    QByteArray(reinterpret_cast<const char*>(img->bytes.data()), static_cast<qsizetype>(img->bytes.size())));
  return mime;
}

std::optional<ClipboardItem> clipboard_item_from_mime(const QMimeData& mime) {
  QString meta_mime = QString::fromUtf8(kClipboardMetadataMime.data(), static_cast<qsizetype>(kClipboardMetadataMime.size()));
  // Text wins over images: an offer holding both yields the text alone.
  if (mime.hasText()) {
    std::string text = mime.text().toStdString();
    if (mime.hasFormat(meta_mime)) {
      QByteArray payload = mime.data(meta_mime);
      // Metadata that fails to decode against this text is ignored, and the plain text is returned
      // below.
      if (auto meta = decode_clipboard_metadata(std::string_view(payload.constData(), static_cast<size_t>(payload.size())), text))
        return ClipboardItem::text_with_metadata(std::move(text), std::move(*meta));
    }
    return ClipboardItem::text(std::move(text));
  }
  // Takes the first image format that really has data; an advertised but empty one is passed over.
  for (const QString& f : mime.formats()) {
    if (!f.startsWith("image/")) continue;
    QByteArray data = mime.data(f);
    if (data.isEmpty()) continue;
    return ClipboardItem::image(f.toStdString(), std::vector<uint8_t>(data.begin(), data.end()));
  }
  return std::nullopt;
}

void QtClipboard::write(ClipboardItem item) {
  // The clipboard takes ownership of the data, hence the release.
  QGuiApplication::clipboard()->setMimeData(mime_from_clipboard_item(item).release());
}

std::optional<ClipboardItem> QtClipboard::read() {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  if (!mime) return std::nullopt;
  return clipboard_item_from_mime(*mime);
}

// ---- Dialogs ----

QStringList name_filters(const std::vector<FileFilter>& filters) {
  // A filter named "All" without extensions becomes "All (*)", since an empty pattern list would
  // match nothing.
  QStringList out;
  for (const auto& f : filters) {
    QString patterns;
    for (const auto& ext : f.extensions) {
      if (!patterns.isEmpty()) patterns += ' ';
      patterns += "*." + QString::fromStdString(ext);
    }
    out << QString::fromStdString(f.name) + " (" + (patterns.isEmpty() ? QString("*") : patterns) + ")";
  }
  return out;
}

void QtDialogs::show(WindowId window, QWidget* dialog, Qt::WindowModality modality) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Window modality blocks the window the dialog is placed over (its
  // transient parent).
  dialog->setWindowModality(modality);
  // The guarded pointer turns null when the dialog deletes itself, so an entry may outlast its
  // dialog until cancel_for_window removes it.
  open_.emplace(window, QPointer<QWidget>(dialog));
  // Without a lookup or a native window the dialog is still shown, just without an owner.
  if (QWindow* parent = lookup_ ? lookup_(window) : nullptr) {
    dialog->winId();  // makes the native window, to place it over its owner
    if (QWindow* handle = dialog->windowHandle()) handle->setTransientParent(parent);
  }
  dialog->show();
}

Task<std::optional<std::vector<std::string>>> QtDialogs::open_files(WindowId window, OpenFilesOptions o) {
  auto [task, done] = make_task_completer<std::optional<std::vector<std::string>>>();
  auto* d = new QFileDialog(nullptr, QString::fromStdString(o.title), o.folder ? QString::fromStdString(*o.folder) : QString());
  d->setAcceptMode(QFileDialog::AcceptOpen);
  d->setFileMode(o.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (!o.filters.empty()) d->setNameFilters(name_filters(o.filters));
  // Finished is emitted for accept and reject alike, so either way the task gets an answer. The
  // dialog is also the connection's context, which ends the connection with it.
  QObject::connect(d, &QFileDialog::finished, d, [d, done](int result) mutable {
    if (result != QDialog::Accepted) return done.complete(std::nullopt);
    std::vector<std::string> paths;
    for (const QString& f : d->selectedFiles()) paths.push_back(f.toStdString());
    done.complete(std::move(paths));
  });
  show(window, d);
  // The name comes from a structured binding, which a return statement does not move from by
  // itself.
  return std::move(task);
}

Task<std::optional<std::string>> QtDialogs::save_file(WindowId window, SaveFileOptions o) {
  auto [task, done] = make_task_completer<std::optional<std::string>>();
  auto* d = new QFileDialog(nullptr, QString::fromStdString(o.title), o.folder ? QString::fromStdString(*o.folder) : QString());
  d->setAcceptMode(QFileDialog::AcceptSave);
  // AnyFile allows a name that does not exist yet, unlike the modes used for opening.
  d->setFileMode(QFileDialog::AnyFile);
  if (!o.filters.empty()) d->setNameFilters(name_filters(o.filters));
  if (o.name) d->selectFile(QString::fromStdString(*o.name));
  QObject::connect(d, &QFileDialog::finished, d, [d, done](int result) mutable {
    auto files = d->selectedFiles();
    // An accepted dialog with no selection counts as cancelled, which keeps front() off an empty
    // list.
    if (result != QDialog::Accepted || files.isEmpty()) return done.complete(std::nullopt);
    done.complete(files.front().toStdString());
  });
  show(window, d);
  return std::move(task);
}

Task<std::optional<std::string>> QtDialogs::pick_folder(WindowId window, PickFolderOptions o) {
  auto [task, done] = make_task_completer<std::optional<std::string>>();
  auto* d = new QFileDialog(nullptr, QString::fromStdString(o.title), o.folder ? QString::fromStdString(*o.folder) : QString());
  d->setFileMode(QFileDialog::Directory);
  d->setOption(QFileDialog::ShowDirsOnly, true);
  QObject::connect(d, &QFileDialog::finished, d, [d, done](int result) mutable {
    auto files = d->selectedFiles();
    if (result != QDialog::Accepted || files.isEmpty()) return done.complete(std::nullopt);
    done.complete(files.front().toStdString());
  });
  show(window, d);
  return std::move(task);
}

Task<std::optional<size_t>> QtDialogs::message(WindowId window, MessageOptions o) {
  auto [task, done] = make_task_completer<std::optional<size_t>>();
  QMessageBox::Icon icon = o.level == MessageLevel::Critical  ? QMessageBox::Critical
                           : o.level == MessageLevel::Warning ? QMessageBox::Warning
                                                              : QMessageBox::Information;
  auto* box = new QMessageBox(icon, QString::fromStdString(o.title), QString::fromStdString(o.text), QMessageBox::NoButton);
  // A message without buttons still needs one to be dismissed, so it gets "OK" and answers index
  // 0.
  std::vector<std::string> labels = o.buttons.empty() ? std::vector<std::string>{"OK"} : o.buttons;
  auto buttons = std::make_shared<std::vector<QAbstractButton*>>();
  for (const auto& label : labels) buttons->push_back(box->addButton(QString::fromStdString(label), QMessageBox::AcceptRole));
  QObject::connect(box, &QMessageBox::finished, box, [box, buttons, done](int) mutable {
    // The answer is the position in the requested list, found by pointer: it depends neither on
    // how the platform arranges the buttons nor on labels being unique. Rejection without a click
    // matches no button and gives nullopt.
    QAbstractButton* clicked = box->clickedButton();
    for (size_t i = 0; i < buttons->size(); ++i)
      if ((*buttons)[i] == clicked) return done.complete(i);
    done.complete(std::nullopt);
  });
  // A message asks or tells something about its window before anything else
  // happens there: the window takes no input meanwhile.
  show(window, box, Qt::WindowModal);
  return std::move(task);
}

// The entries are copied out and erased before any dialog is rejected, because reject runs the
// finished handlers at once and those could change open_ during the walk. A dialog deleted
// meanwhile shows up as a null pointer and is skipped.
void QtDialogs::cancel_for_window(WindowId window) {
  auto [begin, end] = open_.equal_range(window);
  std::vector<QPointer<QWidget>> dialogs;
  for (auto it = begin; it != end; ++it) dialogs.push_back(it->second);
  open_.erase(begin, end);
  for (auto& d : dialogs) {
    if (!d) continue;
    if (auto* dlg = qobject_cast<QDialog*>(d.data())) dlg->reject();
    else d->close();
  }
}

// ---- Images ----

namespace {

std::expected<std::string, std::string> read_file(const std::string& path) {
  // Only a regular file, opened without waiting: a FIFO or device named as a
  // picture fails at once instead of holding a loader thread.
  auto data = platform::os::read_file_capped(path, kMaxImageFileBytes);
  if (data) return std::move(*data);
  if (data.error().kind == platform::os::FileErrorKind::TooLarge)
    return std::unexpected("The image is too large: " + path);
  return std::unexpected("Could not open " + path + ": " + data.error().message);
}

// Skips a UTF-8 byte order mark and white space, then asks for '<': "\n<svg" passes with i = 1.
// Other markup passes too, so the SVG parser has the final word.
bool looks_like_svg(std::string_view bytes) {
  size_t i = 0;
  if (bytes.starts_with("\xEF\xBB\xBF")) i = 3;
  while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
  return i < bytes.size() && bytes[i] == '<';
}

std::shared_ptr<const Bitmap> to_ui_bitmap(platform::image::Bitmap b) {
  auto out = std::make_shared<Bitmap>();
  out->width = b.width;
  out->height = b.height;
  // Multiplies colour by alpha with rounding: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
  // Alpha 255 leaves a channel as it is and alpha 0 clears it. The alpha byte itself is not
  // changed.
  if (!b.premultiplied) {
    for (size_t i = 0; i + 3 < b.bgra.size(); i += 4) {
      unsigned a = b.bgra[i + 3];
      for (size_t k = 0; k < 3; ++k) b.bgra[i + k] = static_cast<uint8_t>((b.bgra[i + k] * a + 127) / 255);
    }
  }
  out->bgra = std::move(b.bgra);
  return out;
}

}  // namespace

std::expected<std::shared_ptr<const Bitmap>, std::string> QtImageLoader::load(const ImageSource& source, Size device_size) {
  std::string bytes;
  bool svg = false;
  switch (source.kind) {
    case ImageSource::Kind::Bitmap:
      if (!source.bitmap) return std::unexpected(std::string("No image"));
      // Already decoded, so the same bitmap is shared and device_size plays no part.
      return source.bitmap;
    case ImageSource::Kind::Svg:
      bytes = source.text;
      svg = true;
      break;
    case ImageSource::Kind::Bytes:
      if (!source.bytes) return std::unexpected(std::string("No image"));
      bytes.assign(source.bytes->begin(), source.bytes->end());
      break;
    case ImageSource::Kind::Asset: {
      auto data = assets_ ? assets_->load(source.text) : std::nullopt;
      if (!data) return std::unexpected("No asset " + source.text);
      bytes = std::move(*data);
      break;
    }
    case ImageSource::Kind::Path:
    case ImageSource::Kind::Uri: {
      std::string path = source.text;
      if (source.kind == ImageSource::Kind::Uri) {
        auto paths = paths_from_uri_list(source.text);
        if (paths.empty()) return std::unexpected("Only local images can be shown: " + source.text);
        // Only the first local path of a URI list is used.
        path = paths.front();
      }
      auto data = read_file(path);
      if (!data) return std::unexpected(data.error());
      bytes = std::move(*data);
      break;
    }
  }
  // Known picture formats are sniffed first; the markup test is only for bytes that none of them
  // claims.
  if (!svg && !platform::image::sniff(bytes) && looks_like_svg(bytes)) svg = true;
  if (svg) {
    auto doc = platform::svg::parse(bytes);
    if (!doc) return std::unexpected(doc.error());
    // The asked size, else the document's own; either is range-checked
    // before it becomes whole pixels.
    platform::svg::Size wanted{device_size.width, device_size.height};
    // The negated form also catches NaN, for which both comparisons are false. A width of 0.4
    // rounds to 0 and falls back to the document's size, while 0.5 rounds to 1 and is kept.
    if (!(std::round(wanted.width) >= 1 && std::round(wanted.height) >= 1)) wanted = doc->intrinsic_size();
    auto pixels = platform::svg::pixel_size(wanted);
    if (!pixels) return std::unexpected(pixels.error());
    auto bm = platform::svg::rasterize(bytes, pixels->width, pixels->height);
    if (!bm) return std::unexpected(bm.error());
    return to_ui_bitmap(std::move(*bm));
  }
  // Pictures are decoded at their own size; device_size matters only for SVG.
  auto bm = platform::image::decode(bytes);
  if (!bm) return std::unexpected(bm.error());
  return to_ui_bitmap(std::move(*bm));
}

}  // namespace platform::ui::qt
