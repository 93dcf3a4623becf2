#include "platform/ui/qt/qt_accessibility.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QAccessibleObject>
#include <QtGui/QWindow>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/ui/window.h"

namespace platform::ui::qt {

namespace {

// What every interface of one window shares: the native window and the way
// to its framework window.
struct WindowLink {
  QPointer<QWindow> native;
  std::function<Window*()> lookup;

  Window* ui() const { return native ? lookup() : nullptr; }
  const AccessNode* root() const {
    Window* w = ui();
    return w ? &w->access_tree() : nullptr;
  }
  QRect to_screen(Bounds b) const {
    QRect r(static_cast<int>(b.origin.x), static_cast<int>(b.origin.y), static_cast<int>(b.size.width),
            static_cast<int>(b.size.height));
    return native ? QRect(native->mapToGlobal(r.topLeft()), r.size()) : r;
  }
};

struct Found {
  const AccessNode* node = nullptr;
  const AccessNode* parent = nullptr;  // the window's root node for top-level nodes
};

bool find_in(const AccessNode& parent, AccessNodeId id, Found& out) {
  for (const AccessNode& c : parent.children) {
    if (c.id == id) {
      out = {&c, &parent};
      return true;
    }
    if (find_in(c, id, out)) return true;
  }
  return false;
}

std::optional<Found> find(const WindowLink& link, AccessNodeId id) {
  const AccessNode* root = link.root();
  Found f;
  if (!root || !find_in(*root, id, f)) return std::nullopt;
  return f;
}

bool offers(const AccessNode& n, AccessActionKind k) {
  for (AccessActionKind a : n.actions)
    if (a == k) return true;
  return false;
}

QAccessibleInterface* node_interface(const std::shared_ptr<WindowLink>& link, AccessNodeId id);

QAccessibleInterface* child_at(const std::shared_ptr<WindowLink>& link, const AccessNode& parent, int x, int y) {
  for (auto it = parent.children.rbegin(); it != parent.children.rend(); ++it)
    if (link->to_screen(it->bounds).contains(x, y)) return node_interface(link, it->id);
  return nullptr;
}

class NodeAccessible final : public QAccessibleInterface,
                             public QAccessibleActionInterface,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
 public:
  NodeAccessible(std::shared_ptr<WindowLink> link, AccessNodeId id) : link_(std::move(link)), id_(id) {}
  ~NodeAccessible() override = default;

  bool isValid() const override { return node() != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return link_->native; }
  QAccessibleInterface* parent() const override {
    auto f = find(*link_, id_);
    if (!f) return nullptr;
    if (f->parent == link_->root()) return QAccessible::queryAccessibleInterface(link_->native.data());
    return node_interface(link_, f->parent->id);
  }
  QAccessibleInterface* child(int index) const override {
    const AccessNode* n = node();
    if (!n || index < 0 || static_cast<size_t>(index) >= n->children.size()) return nullptr;
    return node_interface(link_, n->children[static_cast<size_t>(index)].id);
  }
  int childCount() const override {
    const AccessNode* n = node();
    return n ? static_cast<int>(n->children.size()) : 0;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const AccessNode* n = node();
    for (int i = 0; n && i < childCount(); ++i)
      if (node_interface(link_, n->children[static_cast<size_t>(i)].id) == child) return i;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const AccessNode* n = node();
    return n ? child_at(link_, *n, x, y) : nullptr;
  }
  QString text(QAccessible::Text t) const override {
    const AccessNode* n = node();
    if (!n) return {};
    switch (t) {
      case QAccessible::Name: return QString::fromStdString(n->name);
      case QAccessible::Description: return n->description ? QString::fromStdString(*n->description) : QString();
      case QAccessible::Value:
        if (n->value) return QString::fromStdString(*n->value);
        if (n->numeric_value) return QString::number(static_cast<double>(*n->numeric_value));
        return {};
      default: return {};
    }
  }
  void setText(QAccessible::Text t, const QString& text) override {
    if (t == QAccessible::Value) set_value(text);
  }
  QRect rect() const override {
    const AccessNode* n = node();
    return n ? link_->to_screen(n->bounds) : QRect();
  }
  QAccessible::Role role() const override {
    const AccessNode* n = node();
    return n ? access_role(n->role) : QAccessible::NoRole;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    const AccessNode* n = node();
    if (!n) {
      s.invalid = true;
      return s;
    }
    s.disabled = n->disabled;
    s.busy = n->busy;
    s.readOnly = n->read_only;
    s.editable = n->settable && !n->read_only && n->value.has_value();
    if (n->toggled) {
      s.checkable = true;
      s.checked = *n->toggled;
    }
    s.focusable = offers(*n, AccessActionKind::Focus);
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    const AccessNode* n = node();
    if (!n) return nullptr;
    if (t == QAccessible::ActionInterface && !n->actions.empty()) return static_cast<QAccessibleActionInterface*>(this);
    if (t == QAccessible::TextInterface && n->value) return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface && n->value && offers(*n, AccessActionKind::SetValue))
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return nullptr;
  }

  // ---- Actions ----
  QStringList actionNames() const override {
    QStringList names;
    const AccessNode* n = node();
    if (!n) return names;
    if (offers(*n, AccessActionKind::Click)) names << pressAction();
    if (offers(*n, AccessActionKind::Focus)) names << setFocusAction();
    return names;
  }
  void doAction(const QString& name) override {
    if (name == pressAction()) perform({AccessActionKind::Click, std::nullopt});
    else if (name == setFocusAction()) perform({AccessActionKind::Focus, std::nullopt});
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  // ---- Text: the node's value; no selection or caret is exposed ----
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override {
    QString v = value();
    start = std::clamp(start, 0, static_cast<int>(v.size()));
    end = std::clamp(end, start, static_cast<int>(v.size()));
    return v.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(value().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

  // ---- Editing: every change sets the whole new value ----
  void deleteText(int start, int end) override { replaceText(start, end, QString()); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void replaceText(int start, int end, const QString& text) override {
    QString v = value();
    start = std::clamp(start, 0, static_cast<int>(v.size()));
    end = std::clamp(end, start, static_cast<int>(v.size()));
    set_value(v.left(start) + text + v.mid(end));
  }

 private:
  const AccessNode* node() const {
    auto f = find(*link_, id_);
    return f ? f->node : nullptr;
  }
  QString value() const {
    const AccessNode* n = node();
    return n && n->value ? QString::fromStdString(*n->value) : QString();
  }
  void set_value(const QString& text) { perform({AccessActionKind::SetValue, text.toStdString()}); }
  void perform(const AccessAction& action) {
    if (Window* w = link_->ui()) w->perform_access_action(id_, action);
  }

  std::shared_ptr<WindowLink> link_;
  AccessNodeId id_;
};

class WindowAccessible final : public QAccessibleObject {
 public:
  WindowAccessible(QWindow* native, std::shared_ptr<WindowLink> link)
      : QAccessibleObject(native), link_(std::move(link)) {
    link_->native = native;
  }
  // Node interfaces live as long as their window's (Qt's cache deletes this
  // one when the native window goes; at exit the cache deletes them all).
  ~WindowAccessible() override {
    if (!QCoreApplication::instance()) return;
    for (const auto& [node, qid] : node_ids()) {
      (void)node;
      if (QAccessible::accessibleInterface(qid)) QAccessible::deleteAccessibleInterface(qid);
    }
    node_ids().clear();
  }

  QWindow* window() const override { return link_->native; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
  QAccessibleInterface* child(int index) const override {
    const AccessNode* root = link_->root();
    if (!root || index < 0 || static_cast<size_t>(index) >= root->children.size()) return nullptr;
    return node_interface(link_, root->children[static_cast<size_t>(index)].id);
  }
  int childCount() const override {
    const AccessNode* root = link_->root();
    return root ? static_cast<int>(root->children.size()) : 0;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < childCount(); ++i)
      if (this->child(i) == child) return i;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const AccessNode* root = link_->root();
    return root ? child_at(link_, *root, x, y) : nullptr;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && link_->native) return link_->native->title();
    return {};
  }
  QRect rect() const override { return link_->native ? link_->native->geometry() : QRect(); }
  QAccessible::Role role() const override { return QAccessible::Window; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.active = link_->native && link_->native->isActive();
    s.invisible = !link_->native || !link_->native->isVisible();
    return s;
  }

  // The registered interfaces of this window's nodes.
  std::unordered_map<AccessNodeId, QAccessible::Id>& node_ids() const { return node_ids_; }

 private:
  std::shared_ptr<WindowLink> link_;
  mutable std::unordered_map<AccessNodeId, QAccessible::Id> node_ids_;
};

// One interface per node id and window, made on first use.
QAccessibleInterface* node_interface(const std::shared_ptr<WindowLink>& link, AccessNodeId id) {
  auto* owner = dynamic_cast<WindowAccessible*>(QAccessible::queryAccessibleInterface(link->native.data()));
  if (!owner) return nullptr;
  auto& nodes = owner->node_ids();
  if (auto it = nodes.find(id); it != nodes.end())
    if (QAccessibleInterface* iface = QAccessible::accessibleInterface(it->second)) return iface;
  auto* iface = new NodeAccessible(link, id);
  nodes[id] = QAccessible::registerAccessibleInterface(iface);
  return iface;
}

}  // namespace

QAccessible::Role access_role(std::string_view role) {
  struct Entry {
    std::string_view name;
    QAccessible::Role role;
  };
  static constexpr Entry kRoles[] = {
      {"button", QAccessible::Button},         {"text input", QAccessible::EditableText},
      {"progress indicator", QAccessible::ProgressBar}, {"tooltip", QAccessible::ToolTip},
      {"toolbar", QAccessible::ToolBar},       {"window", QAccessible::Window},
      {"label", QAccessible::StaticText},      {"group", QAccessible::Grouping},
  };
  for (const Entry& e : kRoles)
    if (e.name == role) return e.role;
  return QAccessible::Client;
}

QAccessibleInterface* make_window_accessible(QWindow* native, std::function<Window*()> lookup) {
  auto link = std::make_shared<WindowLink>();
  link->lookup = std::move(lookup);
  return new WindowAccessible(native, std::move(link));
}

}  // namespace platform::ui::qt
