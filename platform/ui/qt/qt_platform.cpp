/*
 * Runs the framework on Qt: it opens native windows, turns Qt events into framework events and
 * paints scenes through one painter that the windows share. A native window keeps only its id and
 * a platform pointer and looks its framework window up again per event, so events that come after
 * the App let go find null and are dropped. A frame takes two steps: an update request lets the
 * App draw a dirty window, and the damage handed to the adapter makes Qt paint the stored scene
 * later. The App takes over the platform, which needs its pointer back to the App set before
 * events can reach a framework window. Closing starts at the adapter, while a close from the
 * window manager is first turned into a request to the App.
 */
#include "platform/ui/qt/qt_platform.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>
#include <QtGui/QDrag>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethod>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtGui/QRasterWindow>
#include <QtGui/QScreen>
#include <QtGui/QStyleHints>
#include <map>
#include <optional>

#include "platform/os/open.h"
#include "platform/text/text_system.h"
#include "platform/ui/bundled_icons.h"
#include "platform/ui/qt/qt_accessibility.h"
#include "platform/ui/qt/qt_input_method.h"
#include "platform/ui/qt/qt_keys.h"
#include "platform/ui/qt/qt_painter.h"
#include "platform/ui/qt/qt_services.h"
#include "platform/ui/window.h"

namespace platform::ui::qt {

// Exactly 0.5 counts as light.
Appearance appearance_from_palette_lightness(double window_lightness) {
  return window_lightness < 0.5 ? Appearance::Dark : Appearance::Light;
}

// The reported size counts only when both sides are positive. Otherwise 96 dots per inch are
// assumed: 1920 x 1080 pixels give 508 x 285.75 mm.
Size display_millimetres(Size pixels, Size reported_mm) {
  if (reported_mm.width > 0 && reported_mm.height > 0) return reported_mm;
  constexpr float kMmPerInch = 25.4f, kFallbackDpi = 96.f;
  return {pixels.width / kFallbackDpi * kMmPerInch, pixels.height / kFallbackDpi * kMmPerInch};
}

using UiWindow = platform::ui::Window;

namespace {

// Frameless windows resize from this band along their edges.
constexpr float kEdgeBand = kResizeEdgeWidth;
// How long the appearance query over D-Bus may take at start-up.
constexpr int kPortalTimeoutMs = 200;

// Empty means no known preference, and the palette then decides. The call blocks its thread for up
// to the timeout, and a bus that fails or answers late ends as empty too.
std::optional<Appearance> portal_appearance() {
  // Without a session bus there is no portal (and no bus is started for it).
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  // Either sign of a bus is enough: the address variable, or an entry named bus in the runtime
  // directory.
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && (runtime.isEmpty() || !QFile::exists(runtime + "/bus")))
    return std::nullopt;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                     "org.freedesktop.portal.Settings", "Read");
  call << QString("org.freedesktop.appearance") << QString("color-scheme");
  QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  QVariant v = reply.arguments().front();
  // The value can arrive wrapped in D-Bus variants, one inside the other. Up to three layers are
  // peeled off, since toUInt fails on a wrapper.
  for (int depth = 0; depth < 3 && v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
    v = v.value<QDBusVariant>().variant();
  bool ok = false;
  uint scheme = v.toUInt(&ok);
  if (!ok) return std::nullopt;
  // The portal's setting has 1 for dark and 2 for light; 0, no preference, falls through to empty
  // like unknown numbers.
  if (scheme == 1) return Appearance::Dark;
  if (scheme == 2) return Appearance::Light;
  return std::nullopt;
}

Qt::CursorShape cursor_shape(CursorStyle c) {
  switch (c) {
    case CursorStyle::Arrow: return Qt::ArrowCursor;
    case CursorStyle::IBeam: return Qt::IBeamCursor;
    case CursorStyle::PointingHand: return Qt::PointingHandCursor;
    case CursorStyle::ResizeLeftRight: return Qt::SizeHorCursor;
    case CursorStyle::ResizeUpDown: return Qt::SizeVerCursor;
    case CursorStyle::ResizeColumn: return Qt::SplitHCursor;
    case CursorStyle::ResizeRow: return Qt::SplitVCursor;
    case CursorStyle::OperationNotAllowed: return Qt::ForbiddenCursor;
    case CursorStyle::DragLink: return Qt::DragLinkCursor;
    case CursorStyle::DragCopy: return Qt::DragCopyCursor;
    case CursorStyle::ClosedHand: return Qt::ClosedHandCursor;
    case CursorStyle::OpenHand: return Qt::OpenHandCursor;
    case CursorStyle::Crosshair: return Qt::CrossCursor;
  }
  // Reached by values outside the enumeration, which are possible because set_cursor casts a plain
  // byte.
  return Qt::ArrowCursor;
}

// The window is half open: x = width is already outside. With a band of 4 in a window 800 wide, x
// = 796 is on the right edge and x = 795 is not. Near a corner two flags are set, which gives a
// diagonal resize.
std::optional<Qt::Edges> edges_at(Point p, Size size) {
  if (p.x < 0 || p.y < 0 || p.x >= size.width || p.y >= size.height) return std::nullopt;
  Qt::Edges e;
  if (p.x < kEdgeBand) e |= Qt::LeftEdge;
  if (p.x >= size.width - kEdgeBand) e |= Qt::RightEdge;
  if (p.y < kEdgeBand) e |= Qt::TopEdge;
  if (p.y >= size.height - kEdgeBand) e |= Qt::BottomEdge;
  // No edge becomes an empty optional, so callers need only one test.
  if (!e) return std::nullopt;
  return e;
}

// Expects at least one edge, as edges_at gives. Top left and bottom right share the falling
// diagonal; the other two corners take the rising one.
Qt::CursorShape edge_cursor(Qt::Edges e) {
  bool h = e & (Qt::LeftEdge | Qt::RightEdge), v = e & (Qt::TopEdge | Qt::BottomEdge);
  if (h && v)
    return ((e & Qt::LeftEdge) && (e & Qt::TopEdge)) || ((e & Qt::RightEdge) && (e & Qt::BottomEdge)) ? Qt::SizeFDiagCursor
                                                                                                     : Qt::SizeBDiagCursor;
  return h ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

Qt::Edges qt_edges(ResizeEdge e) {
  switch (e) {
    case ResizeEdge::Top: return Qt::TopEdge;
    case ResizeEdge::TopRight: return Qt::TopEdge | Qt::RightEdge;
    case ResizeEdge::Right: return Qt::RightEdge;
    case ResizeEdge::BottomRight: return Qt::BottomEdge | Qt::RightEdge;
    case ResizeEdge::Bottom: return Qt::BottomEdge;
    case ResizeEdge::BottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case ResizeEdge::Left: return Qt::LeftEdge;
    case ResizeEdge::TopLeft: return Qt::TopEdge | Qt::LeftEdge;
  }
  return Qt::TopEdge;
}

class QtPlatform;
class NativeWindow;

// The keys held down, each with the window that took its press. The X
// server repeats a held key as a release and a press with one time stamp,
// and sends each repeat to whichever window has the focus then: a repeat is
// given only to the window where the key went down, so a key whose command
// opens a window (and moves the focus there) acts once, however long the
// key stays down, even when the program that pressed it never let it go.
class HeldKeys {
 public:
  // A press; false for a repeat of a key that went down in another window.
  bool press(const NativeWindow* window, const QKeyEvent& e, bool& repeat) {
    const quint32 code = code_of(e);
    repeat = e.isAutoRepeat();
    // Catches repeats that Qt did not mark: a release at time 5000 followed by a press of the same
    // key at 5000 is a repeat, at 5030 a new press. Time 0 is left out, since events without a
    // time would all match.
    if (last_release_ && last_release_->code == code && e.timestamp() != 0 && last_release_->time == e.timestamp()) {
      repeat = true;
      // The release took the owner out. As the key never really went up, the owner is put back
      // before the check below.
      if (last_release_->owner) owner_[code] = last_release_->owner;
    }
    // A release can pair only with the press that comes next, whichever key that is.
    last_release_.reset();
    if (!repeat) {
      // Overwrites an older owner, so a key whose release never arrived works again at its next
      // real press.
      owner_[code] = window;
      return true;
    }
    // A repeat without a recorded owner is refused as well, for example when the window that took
    // the press is gone.
    auto it = owner_.find(code);
    return it != owner_.end() && it->second == window;
  }
  // A release that Qt did not mark as a repeat: the key is up, unless a
  // press with the same time stamp follows.
  void release(const QKeyEvent& e) {
    const quint32 code = code_of(e);
    const NativeWindow* owner = nullptr;
    // The owner moves into the release record, from where press() can restore it if this turns out
    // to be half of a repeat.
    if (auto it = owner_.find(code); it != owner_.end()) {
      owner = it->second;
      owner_.erase(it);
    }
    last_release_ = Release{code, e.timestamp(), owner};
  }
  // Must run before a window's memory is freed: owners are compared by address, and a later window
  // at the same address would inherit its keys.
  void forget(const NativeWindow* window) {
    std::erase_if(owner_, [&](const auto& kv) { return kv.second == window; });
    // Code and time stay, so that a press paired with this release still counts as a repeat, now
    // one that no window gets.
    if (last_release_ && last_release_->owner == window) last_release_->owner = nullptr;
  }

 private:
  // The scan code names the physical key, which stays the same when a modifier changes the Qt key
  // between press and release. Without one the Qt key is used with the top bit set, to keep it
  // apart from scan codes: 0x41 becomes 0x80000041.
  static quint32 code_of(const QKeyEvent& e) {
    return e.nativeScanCode() != 0 ? e.nativeScanCode() : 0x80000000u | static_cast<quint32>(e.key());
  }
  struct Release {
    quint32 code;
    quint64 time;
    const NativeWindow* owner;
  };
  std::map<quint32, const NativeWindow*> owner_;
  std::optional<Release> last_release_;
};

// One record for the whole process, because a repeat may arrive at another window than the press
// did.
HeldKeys& held_keys() {
  static HeldKeys keys;
  return keys;
}

// The Qt side of one framework window. The adapter deletes it through close(); platform_ is null
// from detach() on, and the handlers then find no framework window.
class NativeWindow final : public QRasterWindow {
 public:
  NativeWindow(QtPlatform& platform, WindowId id, const WindowOptions& o);
  ~NativeWindow() override { held_keys().forget(this); }
  void set_framework_cursor(CursorStyle c);
  bool frameless() const { return frameless_; }
  // The App let go of the window: events that still arrive are ignored.
  void detach() { platform_ = nullptr; }
  // The framework window, while the App still has it.
  UiWindow* framework_window() const { return window(); }
  // Set before close() is called for the App, so that closeEvent lets the window go instead of
  // asking the App again.
  bool closing = false;
  // Asks for a frame. The first frame after a quiet spell (the one that
  // answers a key press) is drawn as soon as the events already queued are
  // handled; Qt's own request waits 5 ms first, a third of a frame's time.
  // Frames asked for one after the other (animations) keep Qt's pace.
  void request_frame() {
    // Before the first frame the timer is invalid, which counts as a quiet spell.
    if (last_frame_.isValid() && last_frame_.elapsed() < kFramePaceMs) {
      requestUpdate();
    } else if (!frame_posted_) {
      // Keeps several requests down to one posted event until event() clears the flag.
      frame_posted_ = true;
      QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }
  }

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  // Qt sends the second press of a double click as a press of its own and
  // then this event besides: the presses already carry the click count.
  void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent*) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  UiWindow* window() const;
  App* app() const;
  int click_count(Point p, Qt::MouseButton b);

  QtPlatform* platform_;
  WindowId id_;
  bool frameless_;
  // The cursor the framework asked for last, kept while a resize cursor covers it.
  CursorStyle cursor_ = CursorStyle::Arrow;
  bool edge_cursor_ = false;
  // The control under the last left press. The release acts only if it lands on the same one.
  std::optional<WindowControlArea> pressed_control_;
  // Click counting.
  ulong last_press_ms_ = 0;
  Point last_press_pos_{-100, -100};
  Qt::MouseButton last_button_ = Qt::NoButton;
  int clicks_ = 0;
  // When the last frame was drawn, and whether a frame request is posted.
  static constexpr qint64 kFramePaceMs = 5;
  // Invalid until the first frame is drawn.
  QElapsedTimer last_frame_;
  bool frame_posted_ = false;
};

// Holds the services that the windows share. The native windows are not owned here: windows_ only
// watches them.
class QtPlatform final : public Platform {
 public:
  explicit QtPlatform(QtPlatformOptions o)
      : text_(o.text_system ? o.text_system : platform::text::make_system_text_system()),
        assets_(o.assets ? std::move(o.assets) : bundled_icon_assets()),
        loader_(std::make_shared<QtImageLoader>(assets_)),
        painter_(text_, assets_.get()) {
    dialogs_.set_window_lookup([this](WindowId id) -> QWindow* {
      // Looked up at the time of use, so a dialog for a closed window gets null instead of a
      // dangling pointer.
      auto it = windows_.find(id);
      return it == windows_.end() ? nullptr : it->second.data();
    });
    portal_ = portal_appearance();
  }
  Dispatcher& dispatcher() override { return dispatcher_; }
  std::shared_ptr<platform::text::TextSystem> text_system() override { return text_; }
  Clipboard& clipboard() override { return clipboard_; }
  Dialogs& dialogs() override { return dialogs_; }
  AssetSource* assets() override { return assets_.get(); }
  std::shared_ptr<ImageLoader> image_loader() override { return loader_; }
  // The App has checked the target (and asked where needed); the handler
  // is still never given one the check refuses.
  void open_uri(std::string_view uri) override { (void)platform::os::open_with_default_handler(uri); }
  std::unique_ptr<PlatformWindow> open_window(WindowId id, const WindowOptions& options) override;
  std::string current_folder() const override { return QDir::currentPath().toStdString(); }

  // A preference from the portal, read once in the constructor, wins over the palette; only
  // without one do palette changes have an effect.
  Appearance appearance() const {
    if (portal_) return *portal_;
    return appearance_from_palette_lightness(QGuiApplication::palette().color(QPalette::Window).lightnessF());
  }
  ScenePainter& painter() { return painter_; }
  // Null until make_qt_app sets it, which makes window lookups return null as well.
  App* app = nullptr;
  // An entry turns null by itself when Qt deletes the window, so a found id still needs a null
  // check.
  std::map<WindowId, QPointer<NativeWindow>> windows_;

 private:
  QtDispatcher dispatcher_;
  std::shared_ptr<platform::text::TextSystem> text_;
  // Must stay declared before loader_ and painter_: both are built from it, and the painter keeps
  // a raw pointer, so it has to be destroyed after them.
  std::shared_ptr<AssetSource> assets_;
  std::shared_ptr<QtImageLoader> loader_;
  QtClipboard clipboard_;
  QtDialogs dialogs_;
  ScenePainter painter_;
  std::optional<Appearance> portal_;
};

// The framework's handle on a native window.
class QtWindowAdapter final : public PlatformWindow {
 public:
  QtWindowAdapter(QtPlatform& platform, WindowId id, NativeWindow* w) : platform_(platform), id_(id), w_(w) {}
  // Dropping the handle closes the window. After an explicit close() this finds w_ null and does
  // nothing more to the window.
  ~QtWindowAdapter() override { close(); }
  Bounds bounds() const override {
    // After close(), or once Qt has deleted the window, w_ is null: the methods here then do
    // nothing or return plain defaults, such as empty bounds or scale 1.
    if (!w_) return {};
    QRect g = w_->geometry();
    return {{static_cast<float>(g.x()), static_cast<float>(g.y())},
            {static_cast<float>(g.width()), static_cast<float>(g.height())}};
  }
  Size viewport_size() const override {
    return w_ ? Size{static_cast<float>(w_->width()), static_cast<float>(w_->height())} : Size{};
  }
  float scale_factor() const override { return w_ ? static_cast<float>(w_->devicePixelRatio()) : 1.f; }
  Appearance appearance() const override { return platform_.appearance(); }
  DisplayInfo display() const override {
    QScreen* s = w_ ? w_->screen() : QGuiApplication::primaryScreen();
    if (!s) return {{1920, 1080}, display_millimetres({1920, 1080}, {})};
    double dpr = s->devicePixelRatio();
    // Qt gives the geometry in logical pixels: 1280 x 720 at a ratio of 1.5 becomes 1920 x 1080.
    Size px{static_cast<float>(s->geometry().width() * dpr), static_cast<float>(s->geometry().height() * dpr)};
    QSizeF mm = s->physicalSize();
    return {px, display_millimetres(px, {static_cast<float>(mm.width()), static_cast<float>(mm.height())})};
  }
  void set_title(std::string_view t) override {
    // The length is passed along because a string view need not end in a zero byte.
    if (w_) w_->setTitle(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
  }
  void activate() override {
    if (w_) w_->requestActivate();
  }
  void minimize() override {
    if (w_) w_->showMinimized();
  }
  void toggle_maximize() override {
    if (!w_) return;
    if (w_->windowStates() & Qt::WindowMaximized) w_->showNormal();
    else w_->showMaximized();
  }
  bool is_maximized() const override { return w_ && (w_->windowStates() & Qt::WindowMaximized); }
  void start_system_move() override {
    if (w_) w_->startSystemMove();
  }
  void start_system_resize(ResizeEdge edge) override {
    if (w_) w_->startSystemResize(qt_edges(edge));
  }
  void request_frame() override {
    if (w_) w_->request_frame();
  }
  // Only marks what has to be repainted; the painting follows in paintEvent when Qt handles its
  // update.
  void present(const Damage& damage) override {
    if (!w_ || damage.none()) return;
    if (damage.whole) w_->update();
    else w_->update(damage_region(damage.areas, static_cast<float>(w_->devicePixelRatio())));
  }
  void close() override {
    // Taken out of the map first, so that lookups by id no longer find a window that is on its way
    // out.
    platform_.windows_.erase(id_);
    if (!w_) return;
    NativeWindow* w = w_.data();
    // Cleared before w->close(), which can run handlers: a nested call to close() then finds
    // nothing left to do.
    w_.clear();
    w->closing = true;
    w->detach();
    w->close();
    // Deleted from the event loop, because close() may be running inside one of this window's own
    // event handlers.
    w->deleteLater();
  }
  void update_input_method() override {
    // The input method is one for the whole application, so a window without the focus must not
    // disturb the one that has it.
    if (w_ && QGuiApplication::focusWindow() == w_.data()) QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
  }
  void reset_input_method() override {
    if (w_ && QGuiApplication::focusWindow() == w_.data()) QGuiApplication::inputMethod()->reset();
  }
  void set_cursor(uint8_t c) override {
    if (w_) w_->set_framework_cursor(static_cast<CursorStyle>(c));
  }
  bool accessibility_active() const override { return w_ && QAccessible::isActive(); }
  // Qt's drag runs its own event loop: it starts once the current event
  // (the pointer move inside an update) has been handled.
  bool start_file_drag(const std::vector<std::string>& paths) override {
    if (!w_) return false;
    QList<QUrl> urls;
    for (const std::string& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
    QPointer<NativeWindow> w = w_;
    QMetaObject::invokeMethod(
        w_.data(),
        [w, urls] {
          if (!w) return;
          auto* drag = new QDrag(w.data());
          auto* mime = new QMimeData;
          mime->setUrls(urls);
          drag->setMimeData(mime);
          // Blocks in Qt's own loop until the drop or a cancel. Only copying is offered, so a
          // target cannot ask for the files to be moved.
          drag->exec(Qt::CopyAction);
          drag->deleteLater();
        },
        Qt::QueuedConnection);
    return true;
  }
  void accessibility_events(const std::vector<AccessEvent>& events) override {
    if (w_) send_access_events(w_.data(), events);
  }

 private:
  QtPlatform& platform_;
  WindowId id_;
  QPointer<NativeWindow> w_;
};

std::unique_ptr<PlatformWindow> QtPlatform::open_window(WindowId id, const WindowOptions& options) {
  auto* w = new NativeWindow(*this, id, options);
  // A parent that is unknown or already gone is ignored, and the window opens without one.
  if (options.parent) {
    auto parent = windows_.find(*options.parent);
    if (parent != windows_.end() && parent->second) w->setTransientParent(parent->second.data());
  }
  if (options.modal) w->setModality(Qt::WindowModal);
  // Registered before show(), so that lookups by id already work for events the showing brings.
  windows_[id] = w;
  auto adapter = std::make_unique<QtWindowAdapter>(*this, id, w);
  w->show();
  return adapter;
}

// ---- NativeWindow ----

NativeWindow::NativeWindow(QtPlatform& platform, WindowId id, const WindowOptions& o)
    : platform_(&platform), id_(id), frameless_(!o.decorations) {
  if (frameless_) setFlags(Qt::Window | Qt::FramelessWindowHint);
  setTitle(QString::fromStdString(o.title));
  setMinimumSize(QSize(static_cast<int>(o.min_size.width), static_cast<int>(o.min_size.height)));
  QRect g(static_cast<int>(o.bounds.origin.x), static_cast<int>(o.bounds.origin.y), static_cast<int>(o.bounds.size.width),
          static_cast<int>(o.bounds.size.height));
  // An origin of (0, 0) means no position was asked for: only the size is set and the placement is
  // left to the system. (100, 0) counts as a position.
  if (o.bounds.origin.x != 0 || o.bounds.origin.y != 0) setGeometry(g);
  else resize(g.size());
}

App* NativeWindow::app() const { return platform_ ? platform_->app : nullptr; }

// Null before the App is set, after detach(), and when the App no longer has the id. A result must
// not be kept across a dispatch, which may close the window.
UiWindow* NativeWindow::window() const { return app() ? app()->window(id_) : nullptr; }

void NativeWindow::set_framework_cursor(CursorStyle c) {
  cursor_ = c;
  // While a resize cursor shows, the new one is only remembered; mouseMoveEvent sets it when the
  // pointer leaves the edge.
  if (!edge_cursor_) setCursor(cursor_shape(c));
}

// Paints the scene as last drawn and does not build a new one. Without a framework window only the
// background is filled.
void NativeWindow::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  bool dark = platform_ && platform_->appearance() == Appearance::Dark;
  const QColor background = dark ? QColor(30, 30, 30) : QColor(255, 255, 255);
  const QRect whole(QPoint(0, 0), size());
  const float scale = static_cast<float>(devicePixelRatio());
  UiWindow* w = window();
  const QRegion region = e->region() & whole;
  if (region == QRegion(whole)) {
    p.fillRect(whole, background);
    // A framework window is found only through platform_, so platform_ cannot be null here.
    if (w) platform_->painter().paint(p, w->scene(), scale);
    return;
  }
  // Only what changed since the last frame: the backing store keeps the rest.
  for (const Bounds& area : device_pixel_areas(region, scale)) {
    // The old pixels are covered first; otherwise translucent parts of the scene would grow denser
    // with each repaint.
    p.fillRect(QRectF(area.left(), area.top(), area.size.width, area.size.height), background);
    if (w) platform_->painter().paint(p, w->scene(), scale, area);
  }
}

bool NativeWindow::event(QEvent* e) {
  UiWindow* w = window();
  switch (e->type()) {
    case QEvent::UpdateRequest:
      // Cleared even when nothing is dirty, or later requests would wait for an event that is no
      // longer queued.
      frame_posted_ = false;
      if (w && w->is_dirty()) {
        // Frames asked for while this one is drawn, or just after it, wait.
        last_frame_.start();
        app()->draw_window(id_);
        // Started again so that drawing time does not count: after a frame that took 12 ms, a
        // request right behind it would otherwise look like one after a quiet spell.
        last_frame_.start();
      }
      break;
    case QEvent::Expose:
      // Frames asked for while hidden are drawn when the window shows again.
      if (w && w->is_dirty() && isExposed()) app()->draw_window(id_);
      break;
    case QEvent::InputMethodQuery: {
      auto* q = static_cast<QInputMethodQueryEvent*>(e);
      InputHandler* h = w ? w->input_handler() : nullptr;
      // Answers the asked queries bit by bit. Shifting the top bit out gives 0, and the test for 0
      // ends the loop, since 0 also passes the upper bound.
      for (uint bit = 1; bit != 0 && bit <= static_cast<uint>(Qt::ImQueryAll); bit <<= 1) {
        auto query = static_cast<Qt::InputMethodQuery>(bit);
        if (!(q->queries() & query)) continue;
        if (!h) {
          // Tells the input method that nothing here takes text. Other queries stay unanswered.
          if (query == Qt::ImEnabled) q->setValue(query, false);
          continue;
        }
        q->setValue(query, app()->update([&](App&) {
          return query_input_method(*h, query, q->value(query), {{0, 0}, {static_cast<float>(width()), static_cast<float>(height())}});
        }));
      }
      q->accept();
      return true;
    }
    case QEvent::InputMethod: {
      auto* ime = static_cast<QInputMethodEvent*>(e);
      if (InputHandler* h = w ? w->input_handler() : nullptr) {
        Composition c = composition_from_qt(*ime);
        app()->update([&](App&) { apply_composition(*h, c); });
      }
      e->accept();
      return true;
    }
    // A composition still open when the focus leaves is ended on both sides, the handler first, so
    // that its text is no longer marked when the input method resets.
    case QEvent::FocusOut:
      if (InputHandler* h = w ? w->input_handler() : nullptr) {
        bool marked = app()->update([&](App&) { return h->marked_text_range().has_value(); });
        if (marked) {
          app()->update([&](App&) { h->unmark_text(); });
          QGuiApplication::inputMethod()->reset();
        }
      }
      break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // Qt's enter event derives from its move event, so one cast serves both.
      auto* d = static_cast<QDragMoveEvent*>(e);
      const QMimeData* mime = d->mimeData();
      if (!w || !mime || !mime->hasFormat("text/uri-list")) return QRasterWindow::event(e);
      QByteArray list = mime->data("text/uri-list");
      auto paths = paths_from_uri_list(std::string_view(list.constData(), static_cast<size_t>(list.size())));
      // A list without usable paths is left to the base class, and no file event is sent.
      if (paths.empty()) return QRasterWindow::event(e);
      d->acceptProposedAction();
      QPointF p = d->position();
      w->dispatch_event(FileDragEvent{{static_cast<float>(p.x()), static_cast<float>(p.y())}, std::move(paths), false});
      return true;
    }
    case QEvent::DragLeave:
      // The flag says that the drag has left; there is no position and there are no paths to give.
      if (w) w->dispatch_event(FileDragEvent{{}, {}, true});
      return true;
    case QEvent::Drop: {
      auto* d = static_cast<QDropEvent*>(e);
      const QMimeData* mime = d->mimeData();
      if (!w || !mime || !mime->hasFormat("text/uri-list")) return QRasterWindow::event(e);
      QByteArray list = mime->data("text/uri-list");
      auto paths = paths_from_uri_list(std::string_view(list.constData(), static_cast<size_t>(list.size())));
      if (paths.empty()) return QRasterWindow::event(e);
      d->acceptProposedAction();
      QPointF p = d->position();
      w->dispatch_event(FileDropEvent{{static_cast<float>(p.x()), static_cast<float>(p.y())}, std::move(paths)});
      return true;
    }
    case QEvent::Leave:
      // Qt's leave event carries no position here, so the last known one is sent.
      if (w) w->dispatch_event(MouseExitEvent{w->mouse_position(), w->modifiers()});
      break;
    case QEvent::ThemeChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::PaletteChange:
    case QEvent::ScreenChangeInternal:
      // The new screen may have another scale, and the cached rasters are made for device pixels.
      // The painter is shared, so the other windows rebuild theirs too.
      if (e->type() == QEvent::ScreenChangeInternal && platform_) platform_->painter().clear_caches();
      if (w) w->refresh();
      break;
    case QEvent::WindowStateChange:
      if (w) w->refresh();
      break;
    default:
      break;
  }
  // Still needed after the cases that break: for an update request, the base class is what paints
  // the regions marked by then.
  return QRasterWindow::event(e);
}

// Compares with the press just before, not with the first, so counting goes on past two: with an
// interval of 400 ms, presses at 0, 300 and 600 ms on one spot count 1, 2 and 3. Another button, a
// distant spot or a longer pause starts again at 1.
int NativeWindow::click_count(Point p, Qt::MouseButton b) {
  ulong now = static_cast<ulong>(QDateTime::currentMSecsSinceEpoch());
  int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
  bool near = std::abs(p.x - last_press_pos_.x) <= static_cast<float>(distance) &&
              std::abs(p.y - last_press_pos_.y) <= static_cast<float>(distance);
  if (b == last_button_ && near && now - last_press_ms_ <= static_cast<ulong>(interval)) ++clicks_;
  else clicks_ = 1;
  last_press_ms_ = now;
  last_press_pos_ = p;
  last_button_ = b;
  return clicks_;
}

// The order decides who gets the press: first the resize band, then a drag area, and only then the
// scene. Presses on the band or on a drag area are not dispatched.
void NativeWindow::mousePressEvent(QMouseEvent* e) {
  UiWindow* w = window();
  auto button = mouse_button_from_qt(e->button());
  if (!w || !button) return;
  Point p{static_cast<float>(e->position().x()), static_cast<float>(e->position().y())};
  int count = click_count(p, e->button());
  // Maximized and full-screen windows have no resize band, so controls right at the screen's edge
  // can be hit.
  if (*button == MouseButton::Left && frameless_ && !(windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
    if (auto edges = edges_at(p, {static_cast<float>(width()), static_cast<float>(height())})) {
      startSystemResize(*edges);
      return;
    }
  }
  pressed_control_.reset();
  if (*button == MouseButton::Left) {
    if (auto area = w->window_control_at(p)) {
      if (*area == WindowControlArea::Drag) {
        // The second press toggles the size; the first, and a third, begin a move.
        if (count == 2) {
          if (windowStates() & Qt::WindowMaximized) showNormal();
          else showMaximized();
        } else {
          startSystemMove();
        }
        return;
      }
      // Only remembered: the scene still gets the press, and the control acts on release.
      pressed_control_ = area;
    }
  }
  w->dispatch_event(MouseDownEvent{*button, p, modifiers_from_qt(e->modifiers()), count});
}

void NativeWindow::mouseReleaseEvent(QMouseEvent* e) {
  UiWindow* w = window();
  auto button = mouse_button_from_qt(e->button());
  if (!w || !button) return;
  Point p{static_cast<float>(e->position().x()), static_cast<float>(e->position().y())};
  // At least 1, for a release that arrives without a counted press before it.
  w->dispatch_event(MouseUpEvent{*button, p, modifiers_from_qt(e->modifiers()), std::max(1, clicks_)});
  auto pressed = pressed_control_;
  pressed_control_.reset();
  // Looked up again because the dispatch may have closed the window.
  w = window();
  // Sliding off the control before letting go cancels it.
  if (!w || !pressed || *button != MouseButton::Left || w->window_control_at(p) != pressed) return;
  switch (*pressed) {
    case WindowControlArea::Close: app()->request_close(id_); break;
    case WindowControlArea::Max:
      if (windowStates() & Qt::WindowMaximized) showNormal();
      else showMaximized();
      break;
    case WindowControlArea::Min: showMinimized(); break;
    // Not reached through a press, which returns for drag areas before it stores them.
    case WindowControlArea::Drag: break;
  }
}

void NativeWindow::mouseMoveEvent(QMouseEvent* e) {
  UiWindow* w = window();
  if (!w) return;
  Point p{static_cast<float>(e->position().x()), static_cast<float>(e->position().y())};
  std::optional<Qt::Edges> edges;
  // With a button down the edges are ignored, so the cursor does not change in the middle of a
  // drag.
  if (frameless_ && e->buttons() == Qt::NoButton && !(windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
    edges = edges_at(p, {static_cast<float>(width()), static_cast<float>(height())});
  if (edges) {
    edge_cursor_ = true;
    setCursor(edge_cursor(*edges));
  } else if (edge_cursor_) {
    edge_cursor_ = false;
    setCursor(cursor_shape(cursor_));
  }
  // The move event has room for one button: left goes before right, and right before middle.
  std::optional<MouseButton> pressed;
  if (e->buttons() & Qt::LeftButton) pressed = MouseButton::Left;
  else if (e->buttons() & Qt::RightButton) pressed = MouseButton::Right;
  else if (e->buttons() & Qt::MiddleButton) pressed = MouseButton::Middle;
  w->dispatch_event(MouseMoveEvent{p, pressed, modifiers_from_qt(e->modifiers())});
}

void NativeWindow::wheelEvent(QWheelEvent* e) {
  UiWindow* w = window();
  if (!w) return;
  Point p{static_cast<float>(e->position().x()), static_cast<float>(e->position().y())};
  ScrollWheelEvent ev;
  ev.position = p;
  ev.modifiers = modifiers_from_qt(e->modifiers());
  // Pixel deltas, as touchpads send, are passed on unchanged. Otherwise 120 units make one wheel
  // notch: at 3 lines per notch, 120 gives 3 lines and a fine step of 30 gives 0.75.
  if (!e->pixelDelta().isNull()) {
    ev.delta = {static_cast<float>(e->pixelDelta().x()), static_cast<float>(e->pixelDelta().y())};
  } else {
    float lines = static_cast<float>(QGuiApplication::styleHints()->wheelScrollLines());
    ev.delta = {static_cast<float>(e->angleDelta().x()) / 120.f * lines, static_cast<float>(e->angleDelta().y()) / 120.f * lines};
    ev.in_lines = true;
  }
  w->dispatch_event(ev);
}

void NativeWindow::keyPressEvent(QKeyEvent* e) {
  bool repeat = false;
  // Asked before the window lookup, so that the press is recorded even if no framework window is
  // left to take it.
  if (!held_keys().press(this, *e, repeat)) return;
  UiWindow* w = window();
  if (!w) return;
  if (auto k = keystroke_from_qt(e->key(), e->modifiers(), e->text())) w->dispatch_event(KeyDownEvent{*k, repeat});
}

void NativeWindow::keyReleaseEvent(QKeyEvent* e) {
  // A release marked as a repeat means the key is still down, so it is neither recorded nor passed
  // on.
  if (e->isAutoRepeat()) return;
  held_keys().release(*e);
  UiWindow* w = window();
  if (!w) return;
  if (auto k = keystroke_from_qt(e->key(), e->modifiers(), e->text())) w->dispatch_event(KeyUpEvent{*k});
}

void NativeWindow::resizeEvent(QResizeEvent*) {
  if (UiWindow* w = window()) w->refresh();
}

void NativeWindow::closeEvent(QCloseEvent* e) {
  // Returning without ignore() lets the close go ahead, as Qt's close events start out accepted.
  if (closing || !app()) return;  // closing on the App's behalf
  // The window manager asks: the root view may refuse.
  e->ignore();
  App* a = app();
  WindowId id = id_;
  // Queued, so that the App does not tear the window down inside its own close event. With this as
  // the context, the call is dropped if the window is deleted first.
  QMetaObject::invokeMethod(this, [a, id] { a->request_close(id); }, Qt::QueuedConnection);
}

}  // namespace

namespace {
// Assistive technology reaches a native window's accessibility tree here.
QAccessibleInterface* accessible_factory(const QString&, QObject* object) {
  auto* native = dynamic_cast<NativeWindow*>(object);
  // Qt may ask about other kinds of objects; null leaves them to other factories.
  if (!native) return nullptr;
  QPointer<NativeWindow> weak(native);
  // The framework window is looked up at each use through a weak pointer, because assistive
  // technology may hold the tree longer than the window lives.
  return make_window_accessible(native, [weak]() -> UiWindow* { return weak ? weak->framework_window() : nullptr; });
}
}  // namespace

std::unique_ptr<App> make_qt_app(QtPlatformOptions options) {
  // The factory belongs to the whole process, so it is installed once however many Apps are made.
  static const bool accessibility_installed = [] {
    QAccessible::installFactory(accessible_factory);
    return true;
  }();
  (void)accessibility_installed;
  auto platform = std::make_unique<QtPlatform>(std::move(options));
  // Kept because the platform is moved into the App, while its pointer back can be set only once
  // the App exists.
  QtPlatform* raw = platform.get();
  auto app = std::make_unique<App>(std::move(platform));
  raw->app = app.get();
  return app;
}

// Null for another platform, an unknown id, or a window Qt has already deleted.
QWindow* native_window(App& app, WindowId id) {
  auto* p = dynamic_cast<QtPlatform*>(&app.platform());
  if (!p) return nullptr;
  auto it = p->windows_.find(id);
  return it == p->windows_.end() ? nullptr : it->second.data();
}

size_t unfinished_background_jobs(App& app) {
  auto* dispatcher = dynamic_cast<QtDispatcher*>(&app.platform().dispatcher());
  return dispatcher ? dispatcher->unfinished_background_jobs() : 0;
}

// Paints the current scene into a new image instead of copying the screen, so covered windows work
// too. It draws no new frame first.
std::optional<QImage> grab_window(App& app, WindowId id) {
  auto* p = dynamic_cast<QtPlatform*>(&app.platform());
  Window* w = app.window(id);
  QWindow* nw = native_window(app, id);
  if (!p || !w || !nw) return std::nullopt;
  double dpr = nw->devicePixelRatio();
  // Rounded to whole device pixels: 101 logical pixels at 1.5 are 151.5 and become 152.
  QImage img(QSize(static_cast<int>(std::lround(nw->width() * dpr)), static_cast<int>(std::lround(nw->height() * dpr))),
             QImage::Format_ARGB32_Premultiplied);
  // Set before the painter is made, so that it works in logical pixels as it does on a window.
  img.setDevicePixelRatio(dpr);
  img.fill(p->appearance() == Appearance::Dark ? QColor(30, 30, 30) : QColor(255, 255, 255));
  QPainter painter(&img);
  p->painter().paint(painter, w->scene(), static_cast<float>(dpr));
  // Ended by hand, because the result is returned before the local painter would be destroyed.
  painter.end();
  return img;
}

}  // namespace platform::ui::qt
