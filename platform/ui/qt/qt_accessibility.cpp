/*
 * Presents a window's AccessNode tree to Qt as accessible interfaces and turns changes in that
 * tree into Qt accessibility events. WindowAccessible stands for the window and holds the map from
 * node ids to registered interfaces, which node_interface fills on demand. A NodeAccessible keeps
 * only an id and the shared WindowLink and searches the current tree whenever it needs node data,
 * so it holds no pointer into the tree between calls. Both node_interface and qt_access_events
 * reach the map through QAccessible::queryAccessibleInterface, so they work only while Qt answers
 * for the native window with the object that make_window_accessible built.
 */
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
  // Turns null by itself when the QWindow is destroyed, so a link that outlives the window can be
  // tested instead of dangling.
  QPointer<QWindow> native;
  std::function<Window*()> lookup;

  // Asks again on every call and never runs lookup once the native window is gone, so callers must
  // test the result each time.
  Window* ui() const { return native ? lookup() : nullptr; }
  // Borrowed from the framework window; null when either window is gone, which callers treat as an
  // empty tree.
  const AccessNode* root() const {
    Window* w = ui();
    return w ? &w->access_tree() : nullptr;
  }
  QRect to_screen(Bounds b) const {
    // The casts drop fractions: x 10.7 with width 20.9 becomes x 10 with width 20. Only the corner
    // is mapped to the screen, the size is carried over unchanged.
    QRect r(static_cast<int>(b.origin.x), static_cast<int>(b.origin.y), static_cast<int>(b.size.width),
            static_cast<int>(b.size.height));
    // Without a native window the rectangle stays in window coordinates.
    return native ? QRect(native->mapToGlobal(r.topLeft()), r.size()) : r;
  }
};

// Both pointers borrow from the tree, so a result must not be kept across a change of the tree.
struct Found {
  const AccessNode* node = nullptr;
  const AccessNode* parent = nullptr;  // the window's root node for top-level nodes
};

// Searches depth first, testing a node before its descendants, so if an id occurs twice the first
// in that order wins. The starting node itself is not tested, so the root is never found by its
// id. On failure out is left as it was.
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

// Nothing is cached: each call walks the tree until the id turns up, and an absent id costs the
// full walk.
std::optional<Found> find(const WindowLink& link, AccessNodeId id) {
  const AccessNode* root = link.root();
  Found f;
  if (!root || !find_in(*root, id, f)) return std::nullopt;
  return f;
}

// The node's action list decides what Qt gets to see: Focus makes it focusable, Click gives it a
// press action and SetValue gives it the editable text interface.
bool offers(const AccessNode& n, AccessActionKind k) {
  for (AccessActionKind a : n.actions)
    if (a == k) return true;
  return false;
}

// Declared ahead because child_at and NodeAccessible call it, while its body needs the complete
// WindowAccessible.
QAccessibleInterface* node_interface(const std::shared_ptr<WindowLink>& link, AccessNodeId id);

// Goes through the children backwards so that the later sibling wins where two overlap. The answer
// is a direct child, never a deeper descendant. x and y are screen coordinates, hence the
// conversion of each child's bounds.
QAccessibleInterface* child_at(const std::shared_ptr<WindowLink>& link, const AccessNode& parent, int x, int y) {
  for (auto it = parent.children.rbegin(); it != parent.children.rend(); ++it)
    if (link->to_screen(it->bounds).contains(x, y)) return node_interface(link, it->id);
  return nullptr;
}

// Stands for one node id rather than one node object. If the id leaves the tree, the interface
// stays registered and answers as invalid and empty; if the id comes back, it works again.
class NodeAccessible final : public QAccessibleInterface,
                             public QAccessibleActionInterface,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
 public:
  NodeAccessible(std::shared_ptr<WindowLink> link, AccessNodeId id) : link_(std::move(link)), id_(id) {}
  ~NodeAccessible() override = default;

  bool isValid() const override { return node() != nullptr; }
  // No QObject backs a node, which is why node_interface registers the interface by hand and
  // remembers its id.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return link_->native; }
  QAccessibleInterface* parent() const override {
    auto f = find(*link_, id_);
    if (!f) return nullptr;
    // The root node has no interface of its own. The window's interface takes its place, which
    // mirrors WindowAccessible::child handing out the root's children.
    if (f->parent == link_->root()) return QAccessible::queryAccessibleInterface(link_->native.data());
    return node_interface(link_, f->parent->id);
  }
  QAccessibleInterface* child(int index) const override {
    const AccessNode* n = node();
    // A null answer covers a vanished node as well as an index outside 0 to size - 1.
    if (!n || index < 0 || static_cast<size_t>(index) >= n->children.size()) return nullptr;
    return node_interface(link_, n->children[static_cast<size_t>(index)].id);
  }
  int childCount() const override {
    const AccessNode* n = node();
    return n ? static_cast<int>(n->children.size()) : 0;
  }
  // Comparing pointers works because node_interface returns the same object for an id as long as
  // it is registered. The search may create interfaces for the siblings it passes.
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
      // Text takes precedence: a node with both a text and a numeric value reports the text, and
      // one with neither reports an empty string.
      case QAccessible::Value:
        if (auto v = n->text_value()) return QString::fromStdString(*v);
        if (n->numeric_value) return QString::number(static_cast<double>(*n->numeric_value));
        return {};
      default: return {};
    }
  }
  void setText(QAccessible::Text t, const QString& text) override {
    // Only the value can be written; a request to set the name or description is ignored.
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
    // A vanished node reports invalid and nothing else.
    if (!n) {
      s.invalid = true;
      return s;
    }
    s.disabled = n->disabled;
    s.busy = n->busy;
    s.readOnly = n->read_only;
    // All three conditions are needed: a settable numeric node, for example, is not editable,
    // because it has no text value.
    s.editable = n->settable && !n->read_only && n->has_text_value();
    // An absent toggled means the node is not checkable at all, while a present false means
    // checkable and currently unchecked.
    if (n->toggled) {
      s.checkable = true;
      s.checked = *n->toggled;
    }
    s.focusable = n->focusable || offers(*n, AccessActionKind::Focus);
    s.focused = n->focused;
    s.hasPopup = n->has_popup;
    // Expanded and collapsed are opposites only for a node that can expand; otherwise both stay
    // unset.
    if (n->expanded) {
      s.expandable = true;
      s.expanded = *n->expanded;
      s.collapsed = !*n->expanded;
    }
    if (n->role == AccessRole::TextInput && n->text_selection && n->text_selection->anchor != n->text_selection->focus)
      s.selectableText = true;
    return s;
  }
  // The answer follows the node's current content, so the same interface can gain or lose a
  // capability between frames.
  void* interface_cast(QAccessible::InterfaceType t) override {
    const AccessNode* n = node();
    if (!n) return nullptr;
    // The cast to the exact base matters: each base class sits at its own address inside the
    // object, and Qt reads the returned void pointer as that base.
    if (t == QAccessible::ActionInterface && !n->actions.empty()) return static_cast<QAccessibleActionInterface*>(this);
    if (t == QAccessible::TextInterface && n->has_text_value()) return static_cast<QAccessibleTextInterface*>(this);
    // Edits are carried out as a SetValue action, so the editable interface is withheld when the
    // node does not offer it.
    if (t == QAccessible::EditableTextInterface && n->has_text_value() && offers(*n, AccessActionKind::SetValue))
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return nullptr;
  }

  // ---- Actions ----
  QStringList actionNames() const override {
    QStringList names;
    const AccessNode* n = node();
    if (!n) return names;
    // Only Click and Focus are listed as named actions. SetValue needs a text argument and is
    // reached through setText or the editable text interface.
    if (offers(*n, AccessActionKind::Click)) names << pressAction();
    if (offers(*n, AccessActionKind::Focus)) names << setFocusAction();
    return names;
  }
  void doAction(const QString& name) override {
    // Both actions travel without a value. A name other than these two does nothing.
    if (name == pressAction()) perform({AccessActionKind::Click, std::nullopt});
    else if (name == setFocusAction()) perform({AccessActionKind::Focus, std::nullopt});
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  // ---- Text: the node's value, with the caret and selection of a focused
  // text field (UTF-16 offsets, as QString counts) ----
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    const AccessNode* n = node();
    // Index 0 is the only selection there can be. Each early return leaves the zeros written
    // above, so the caller always gets defined offsets.
    if (index != 0 || !n || !n->text_selection || selectionCount() == 0) return;
    *start = static_cast<int>(n->text_selection->start());
    *end = static_cast<int>(n->text_selection->end());
  }
  int selectionCount() const override {
    const AccessNode* n = node();
    // Equal anchor and focus are a bare caret: 3 and 3 count as no selection, 3 and 7 as one.
    return n && n->text_selection && n->text_selection->anchor != n->text_selection->focus ? 1 : 0;
  }
  // Moving the caret or the selection from assistive technology is not
  // offered: the views change them only through their own keys and pointer.
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override {
    const AccessNode* n = node();
    // The focus end is the caret, so a selection made backwards from 7 to 3 reports 3. A node
    // without a selection reports 0.
    return n && n->text_selection ? static_cast<int>(n->text_selection->focus) : 0;
  }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override {
    QString v = value();
    // start is clamped first because it is the lower bound for end. With the value "hello", 3 to
    // 99 gives "lo", and 4 to 2 becomes 4 to 4 and gives an empty string.
    start = std::clamp(start, 0, static_cast<int>(v.size()));
    end = std::clamp(end, start, static_cast<int>(v.size()));
    return v.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(value().size()); }
  // Character geometry comes from the window, not from the tree. An empty rectangle means a
  // negative offset, a vanished window or no bounds for that character.
  QRect characterRect(int offset) const override {
    Window* w = link_->ui();
    if (!w || offset < 0) return {};
    auto b = w->access_character_bounds(id_, static_cast<size_t>(offset));
    return b ? link_->to_screen(*b) : QRect();
  }
  // Reverses the mapping of to_screen, since Qt passes a screen point and the window expects its
  // own coordinates. -1 means no offset was found.
  int offsetAtPoint(const QPoint& point) const override {
    Window* w = link_->ui();
    if (!w || !link_->native) return -1;
    QPoint local = link_->native->mapFromGlobal(point);
    auto at = w->access_offset_at(id_, {static_cast<float>(local.x()), static_cast<float>(local.y())});
    return at ? static_cast<int>(*at) : -1;
  }
  void scrollToSubstring(int, int) override {}
  // Reports no attributes, over an empty run whose start and end are both the given offset.
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

  // ---- Editing: every change sets the whole new value ----
  void deleteText(int start, int end) override { replaceText(start, end, QString()); }
  // An insertion is the replacement of an empty range; replaceText clamps the offset, so one past
  // the end appends.
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  // Clamps as text(start, end) does, then joins the untouched head, the new text and the untouched
  // tail. With "hello", replacing 1 to 3 by "XY" gives "h" + "XY" + "lo", so "hXYlo" is sent.
  void replaceText(int start, int end, const QString& text) override {
    QString v = value();
    start = std::clamp(start, 0, static_cast<int>(v.size()));
    end = std::clamp(end, start, static_cast<int>(v.size()));
    set_value(v.left(start) + text + v.mid(end));
  }

 private:
  // The pointer is good for the current call only; look the node up again after anything that may
  // change the tree, such as perform.
  const AccessNode* node() const {
    auto f = find(*link_, id_);
    return f ? f->node : nullptr;
  }
  // A vanished node and a node without a text value both read as an empty string, so
  // characterCount is 0 for either.
  QString value() const {
    const AccessNode* n = node();
    const std::optional<std::string> v = n ? n->text_value() : std::nullopt;
    return v ? QString::fromStdString(*v) : QString();
  }
  void set_value(const QString& text) { perform({AccessActionKind::SetValue, text.toStdString()}); }
  // The window is looked up at the moment of the request, and a request that arrives after it has
  // gone is dropped.
  void perform(const AccessAction& action) {
    if (Window* w = link_->ui()) w->perform_access_action(id_, action);
  }

  // Shared ownership keeps the link usable for a node interface whatever becomes of the window's
  // interface.
  std::shared_ptr<WindowLink> link_;
  AccessNodeId id_;
};

// The top of the interface tree: it answers for the native window itself, with the root node's
// children as its own.
class WindowAccessible final : public QAccessibleObject {
 public:
  WindowAccessible(QWindow* native, std::shared_ptr<WindowLink> link)
      : QAccessibleObject(native), link_(std::move(link)) {
    // Completes the link that make_window_accessible passes in with only lookup set; until this
    // runs, ui() and root() give null.
    link_->native = native;
  }
  // Node interfaces live as long as their window's (Qt's cache deletes this
  // one when the native window goes; at exit the cache deletes them all).
  ~WindowAccessible() override {
    if (!QCoreApplication::instance()) return;
    for (const auto& [node, qid] : node_ids()) {
      (void)node;
      // The cache may already have dropped an id that is still in the map, so only ids it still
      // knows are deleted.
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
  // QWindow::geometry leaves out the window frame, which agrees with to_screen mapping nodes from
  // the client area's origin.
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
  const std::shared_ptr<WindowLink>& link() const { return link_; }

 private:
  std::shared_ptr<WindowLink> link_;
  // Mutable because node_ids() is const yet hands out the map for node_interface to fill, even
  // during const queries such as child().
  mutable std::unordered_map<AccessNodeId, QAccessible::Id> node_ids_;
};

// One interface per node id and window, made on first use.
QAccessibleInterface* node_interface(const std::shared_ptr<WindowLink>& link, AccessNodeId id) {
  // The cast gives null when Qt's answer for this window is not a WindowAccessible; no node
  // interface is then made.
  auto* owner = dynamic_cast<WindowAccessible*>(QAccessible::queryAccessibleInterface(link->native.data()));
  if (!owner) return nullptr;
  auto& nodes = owner->node_ids();
  // An id can be in the map while its interface has left Qt's cache. The code then falls through,
  // makes a new interface and overwrites the stale entry.
  if (auto it = nodes.find(id); it != nodes.end())
    if (QAccessibleInterface* iface = QAccessible::accessibleInterface(it->second)) return iface;
  auto* iface = new NodeAccessible(link, id);
  // Registration hands the object to Qt's cache, which deletes it through its id, so the raw
  // pointer must not be deleted directly.
  nodes[id] = QAccessible::registerAccessibleInterface(iface);
  return iface;
}

}  // namespace

QAccessible::Role access_role(AccessRole role) {
  switch (role.kind()) {
    case AccessRole::Generic: return QAccessible::Client;
    case AccessRole::Window: return QAccessible::Window;
    case AccessRole::Dialog: return QAccessible::Dialog;
    case AccessRole::Group: return QAccessible::Grouping;
    case AccessRole::Toolbar: return QAccessible::ToolBar;
    case AccessRole::Label: return QAccessible::StaticText;
    case AccessRole::Button: return QAccessible::Button;
    case AccessRole::CheckBox: return QAccessible::CheckBox;
    case AccessRole::TextInput: return QAccessible::EditableText;
    case AccessRole::Link: return QAccessible::Link;
    case AccessRole::Image: return QAccessible::Graphic;
    case AccessRole::Canvas: return QAccessible::Canvas;
    case AccessRole::ProgressIndicator: return QAccessible::ProgressBar;
    case AccessRole::Tooltip: return QAccessible::ToolTip;
    case AccessRole::Menu: return QAccessible::PopupMenu;
    case AccessRole::MenuItem: return QAccessible::MenuItem;
    case AccessRole::Separator: return QAccessible::Separator;
    case AccessRole::List: return QAccessible::List;
    case AccessRole::ListItem: return QAccessible::ListItem;
    case AccessRole::ScrollArea: return QAccessible::Pane;
  }
  // Reached for a kind without a case above, which is then treated like Generic.
  return QAccessible::Client;
}

namespace {

// A text value's change as Qt's events: what was removed and inserted at the
// first differing UTF-16 unit.
std::unique_ptr<QAccessibleEvent> text_change(QAccessibleInterface* iface, const QString& before,
                                              const QString& after) {
  // What remains between the common start and the common end is the change. From "cat" to "cart"
  // the prefix is 2 and the suffix 1, so nothing is removed and "r" is inserted at 2.
  qsizetype prefix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
  qsizetype suffix = 0;
  // Limiting the suffix to what the prefix left over keeps the two from overlapping. From "aa" to
  // "aaa" the prefix is 2, the suffix stays 0, and one "a" is inserted at 2.
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;
  // Never split a surrogate pair.
  if (prefix > 0 && prefix < after.size() && after[prefix].isLowSurrogate()) --prefix;
  // Two pairs can share just their low half: from D83D DE00 to D83E DE00 the suffix is 1 and drops
  // to 0, so the whole character is reported.
  if (suffix > 0 && after.size() - suffix > prefix && after[after.size() - suffix].isLowSurrogate()) --suffix;
  QString removed = before.mid(prefix, before.size() - prefix - suffix);
  QString inserted = after.mid(prefix, after.size() - prefix - suffix);
  const int at = static_cast<int>(prefix);
  if (!removed.isEmpty() && !inserted.isEmpty()) return std::make_unique<QAccessibleTextUpdateEvent>(iface, at, removed, inserted);
  if (!inserted.isEmpty()) return std::make_unique<QAccessibleTextInsertEvent>(iface, at, inserted);
  if (!removed.isEmpty()) return std::make_unique<QAccessibleTextRemoveEvent>(iface, at, removed);
  // Equal texts give no event, and the caller skips the null.
  return nullptr;
}

}  // namespace

// Builds the events in the order given without sending them. Old values and caret positions come
// from each AccessEvent, everything else from the tree as it is now.
std::vector<std::unique_ptr<QAccessibleEvent>> qt_access_events(QWindow* native,
                                                                const std::vector<AccessEvent>& events) {
  std::vector<std::unique_ptr<QAccessibleEvent>> out;
  auto* owner = dynamic_cast<WindowAccessible*>(QAccessible::queryAccessibleInterface(native));
  if (!owner) return out;
  const std::shared_ptr<WindowLink>& link = owner->link();
  for (const AccessEvent& ev : events) {
    auto found = find(*link, ev.node);
    // This test must come before node_interface, which would register an interface for any id,
    // even one that is not in the tree.
    if (!found) continue;
    const AccessNode& n = *found->node;
    QAccessibleInterface* iface = node_interface(link, ev.node);
    if (!iface) continue;
    switch (ev.kind) {
      case AccessEventKind::Focus: out.push_back(std::make_unique<QAccessibleEvent>(iface, QAccessible::Focus)); break;
      case AccessEventKind::ValueChanged:
        // The old value is tested as well so that a node which just lost its text still reports
        // it: "ab" followed by no value becomes a removal of "ab" at 0.
        if (n.has_text_value() || ev.old_value) {
          const std::optional<std::string> now = n.text_value();
          if (auto e = text_change(iface, ev.old_value ? QString::fromStdString(*ev.old_value) : QString(),
                                   now ? QString::fromStdString(*now) : QString()))
            out.push_back(std::move(e));
        } else {
          // A node that no longer has a number sends an empty QVariant.
          out.push_back(std::make_unique<QAccessibleValueChangeEvent>(
              iface, n.numeric_value ? QVariant(static_cast<double>(*n.numeric_value)) : QVariant()));
        }
        break;
      case AccessEventKind::NameChanged:
        out.push_back(std::make_unique<QAccessibleEvent>(iface, QAccessible::NameChanged));
        break;
      case AccessEventKind::StateChanged: {
        // The flags say which states may have changed, not their new values. The event kind does
        // not tell which one did, so all six are marked.
        QAccessible::State changed;
        changed.disabled = changed.busy = changed.readOnly = changed.checked = changed.expanded = changed.collapsed =
            true;
        out.push_back(std::make_unique<QAccessibleStateChangeEvent>(iface, changed));
        break;
      }
      case AccessEventKind::CaretMoved:
        out.push_back(std::make_unique<QAccessibleTextCursorEvent>(iface, static_cast<int>(ev.caret)));
        break;
      case AccessEventKind::SelectionChanged: {
        // A node whose selection is gone still sends an event, built from a default
        // AccessTextSelection.
        const auto sel = n.text_selection.value_or(AccessTextSelection{});
        out.push_back(std::make_unique<QAccessibleTextSelectionEvent>(iface, static_cast<int>(sel.start()),
                                                                      static_cast<int>(sel.end())));
        break;
      }
    }
  }
  return out;
}

void send_access_events(QWindow* native, const std::vector<AccessEvent>& events) {
  // updateAccessibility does not take ownership; each event is freed when the temporary vector
  // goes at the end of the loop.
  for (auto& e : qt_access_events(native, events)) QAccessible::updateAccessibility(e.get());
}

// The caller receives a raw pointer and with it the ownership. lookup is stored rather than called
// here, so the framework window is resolved at each access.
QAccessibleInterface* make_window_accessible(QWindow* native, std::function<Window*()> lookup) {
  auto link = std::make_shared<WindowLink>();
  link->lookup = std::move(lookup);
  return new WindowAccessible(native, std::move(link));
}

}  // namespace platform::ui::qt
