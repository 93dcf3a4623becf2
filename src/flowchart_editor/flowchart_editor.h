// The diagram editor host: one entity opened by the editor window over a
// Mermaid block (or over an empty draft for a new diagram). It owns the text
// being edited (`source`), the visual flowchart model parsed from it, the
// Mermaid source surface of Source mode, the picture rendered off the UI
// thread, the inline label editor, the pending operation dialogs and the
// canvas view state (selection, hover, zoom, pan).
//
// The editor never writes the document. Every change to `source` is emitted
// as DiagramEditorEvent::SourceChanged {before, after, new_step}; the host
// applies it only while its own copy equals `before` and answers with
// `finish_pending_label`. The host pushes text back with `load_source`.
//
// Faces, decided at every paint: the example gallery for a new, blank
// diagram outside Source mode; otherwise the editor face: the source surface
// beside a read-only preview in Source mode, else the visual canvas when the
// text is a flowchart in the visual subset, else the read-only preview with
// the reason the text cannot be edited visually. Diagram kinds that have no
// visual editor are edited in Source mode.
//
// Focus changes are requested through `focus_request` (operations run
// without a window); the panel applies them with `apply_focus_request` when
// it paints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "flowchart/model.h"
#include "flowchart/operations.h"
#include "flowchart_editor/render.h"
#include "nuv_editor/source_editor.h"
#include "platform/ui/ui.h"
#include "theme/palette.h"

namespace flowchart_editor {

namespace ui = platform::ui;
using source_editor::MarkupEditor;
using NodeShape = flowchart::NodeShape;

// ---- Messages ---------------------------------------------------------------

inline constexpr std::string_view kLayoutAutomatic = "Layout updates automatically. Use Fit to recenter.";
inline constexpr std::string_view kNewNodeLabel = "New node";
inline constexpr std::string_view kOutsideVisualSubset =
    "Edit this diagram in Source: its syntax is outside the visual subset.";
inline constexpr std::string_view kFinishComposition = "Finish the text composition before applying this label.";
inline constexpr std::string_view kLabelEditingUnavailable =
    "Editing is unavailable. Copy this label or press Escape to cancel.";
inline constexpr std::string_view kDiagramChangedWhileTyping =
    "The diagram changed while you were typing. Copy this label, then press Escape and reopen the current label.";
inline constexpr std::string_view kLabelRefused =
    "The document could not accept this label. Your text is retained; copy it or press Escape to cancel.";
inline constexpr std::string_view kDragToReconnect = "Drag onto a node to reconnect. Escape cancels.";
inline constexpr std::string_view kConnectionUnchanged =
    "Connection unchanged. Drop on an available node; use Add another connection for a parallel edge.";

// ---- Nested types -------------------------------------------------------------

// The canvas's selection, hover and drop target.
struct CanvasItem {
  enum class Kind : std::uint8_t { Nothing = 0, Node = 1, Connection = 2 };
  Kind kind = Kind::Nothing;
  std::string node;              // Node: identifier
  std::uint64_t connection = 0;  // Connection: edge index in source order

  static CanvasItem nothing() { return {}; }
  static CanvasItem make_node(std::string id) { return {Kind::Node, std::move(id), 0}; }
  static CanvasItem make_connection(std::uint64_t edge) { return {Kind::Connection, {}, edge}; }
  bool is_nothing() const { return kind == Kind::Nothing; }
  bool is_node() const { return kind == Kind::Node; }
  bool is_connection() const { return kind == Kind::Connection; }
  friend bool operator==(const CanvasItem&, const CanvasItem&) = default;
};

// What an inline label edit changes.
struct LabelTarget {
  enum class Kind : std::uint8_t { Node = 1, Connection = 2 };
  Kind kind = Kind::Node;
  std::string node;
  std::uint64_t connection = 0;

  static LabelTarget make_node(std::string id) { return {Kind::Node, std::move(id), 0}; }
  static LabelTarget make_connection(std::uint64_t edge) { return {Kind::Connection, {}, edge}; }
  CanvasItem item() const {
    return kind == Kind::Node ? CanvasItem::make_node(node) : CanvasItem::make_connection(connection);
  }
  friend bool operator==(const LabelTarget&, const LabelTarget&) = default;
};

// A box in diagram units: centre and size.
struct DiagramBox {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const DiagramBox&, const DiagramBox&) = default;
};

struct LabelEdit {
  std::string source;  // `source` when the edit began
  std::string initial_label;
  LabelTarget target;
  DiagramBox anchor;
  bool new_step = true;  // false: the label joins the previous operation's undo step
};

struct LabelReopen {
  LabelTarget target;
  std::string source;  // the text it was requested for
};

enum class ConnectionEnd : std::uint8_t { Target = 0, Source = 1 };

struct ConnectionDrag {
  std::string source;
  std::uint64_t connection = 0;
  std::uint64_t generation = 0;
  std::pair<float, float> pointer{0, 0};  // window coordinates
  ConnectionEnd end = ConnectionEnd::Target;
};

// `palette_drag` when no palette drag is in progress.
inline constexpr std::uint8_t kNoPaletteDrag = 3;
// `gallery_appearance` before any preview was rendered.
inline constexpr std::uint8_t kGalleryNotRendered = 2;

namespace pending {
struct AddStep {
  std::optional<std::uint64_t> insert_on;  // insert on this edge
  std::optional<std::string> after;        // else: add after this node (none: a free node)
  NodeShape shape = NodeShape::Process;
  friend bool operator==(const AddStep&, const AddStep&) = default;
};
struct RenameNode {
  std::string node;
  NodeShape shape = NodeShape::Process;
  friend bool operator==(const RenameNode&, const RenameNode&) = default;
};
struct EditConnectionLabel {
  std::uint64_t connection = 0;
  friend bool operator==(const EditConnectionLabel&, const EditConnectionLabel&) = default;
};
struct DeleteNode {
  std::string node;
  friend bool operator==(const DeleteNode&, const DeleteNode&) = default;
};
struct Connect {
  std::string from;
  bool parallel = false;
  friend bool operator==(const Connect&, const Connect&) = default;
};
struct ChangeConnectionEnd {
  std::uint64_t connection = 0;
  ConnectionEnd end = ConnectionEnd::Target;
  friend bool operator==(const ChangeConnectionEnd&, const ChangeConnectionEnd&) = default;
};
}  // namespace pending

// An operation dialog waiting for a label, a target or a confirmation.
using PendingOperation = std::variant<pending::AddStep, pending::RenameNode, pending::EditConnectionLabel,
                                      pending::DeleteNode, pending::Connect, pending::ChangeConnectionEnd>;

// One card of the example gallery.
struct GalleryCard {
  ui::FocusHandle focus;
  std::size_t anchor = 0;  // the card's child index in `gallery_scroll`
};

// What a diagram editor tells its host.
struct DiagramEditorEvent {
  struct SourceChanged {
    std::string before;
    std::string after;
    bool new_step = true;  // false: merge into the previous undo step
    friend bool operator==(const SourceChanged&, const SourceChanged&) = default;
  };
  struct Done {
    friend bool operator==(const Done&, const Done&) = default;
  };
  struct Cancel {
    friend bool operator==(const Cancel&, const Cancel&) = default;
  };
  struct ModeChanged {
    friend bool operator==(const ModeChanged&, const ModeChanged&) = default;
  };
  struct Undo {
    friend bool operator==(const Undo&, const Undo&) = default;
  };
  struct Redo {
    friend bool operator==(const Redo&, const Redo&) = default;
  };
  std::variant<SourceChanged, Done, Cancel, ModeChanged, Undo, Redo> value;
  friend bool operator==(const DiagramEditorEvent&, const DiagramEditorEvent&) = default;
};

using VisualModel = std::expected<flowchart::FlowchartModel, std::string>;

class FlowchartEditor;

// ---- The embedded structured editor ---------------------------------------------
// For the diagram kinds with an item model (state, sequence, class, ER, pie,
// timeline, kanban, gantt, mindmap) the host embeds a form-and-preview
// editor. It lives in its own module, which installs a factory as an app
// global (`StructuredEditorFactory`); without one those kinds stay with the
// host (Source mode and the read-only preview).
class EmbeddedEditor {
 public:
  virtual ~EmbeddedEditor() = default;
  // The embedded entity: its events carry this id.
  virtual ui::EntityId entity_id() const = 0;
  // Its view, drawn as the whole panel.
  virtual ui::AnyElement view() const = 0;
  virtual std::string source(const ui::App& app) const = 0;
  virtual bool source_mode(const ui::App& app) const = 0;
  // An inline edit, an add form or a proposal waits.
  virtual bool has_pending_work() const = 0;
  // The last preview picture and its natural size, if one was made.
  virtual std::optional<std::pair<ui::ImageSource, std::pair<float, float>>> picture(const ui::App& app) const = 0;
  virtual void reload(ui::App& app, std::string text, bool editing_unavailable, bool dark) = 0;
  virtual void show_message(ui::App& app, std::string text) = 0;
  // The host's verdict on the editor's last SourceChanged.
  virtual void finish_pending_label(ui::App& app, std::string_view after, bool accepted) = 0;
  virtual void set_toolbar_display_mode(ui::App& app, std::uint8_t mode) = 0;
  // Switches its view; the focus the switch wants, if any.
  virtual std::optional<ui::FocusHandle> set_source_mode(ui::App& app, bool on) = 0;
  // Subscribes the host to its events (`FlowchartEditor::on_structured_editor_event`).
  virtual ui::Subscription subscribe(ui::Context<FlowchartEditor>& cx) = 0;
};

struct StructuredEditorFactory {
  // (source, dark, editing unavailable, new diagram, toolbar display mode)
  std::function<std::shared_ptr<EmbeddedEditor>(ui::App&, std::string, bool, bool, bool, std::uint8_t)> create;
};

// ---- The entity ---------------------------------------------------------------

class FlowchartEditor {
 public:
  // Creates the editor over `source` (Construction: source surface, fields,
  // model, Source mode decision, first render request).
  FlowchartEditor(ui::Context<FlowchartEditor>& cx, std::string source, bool dark, bool editing_unavailable);
  static ui::Entity<FlowchartEditor> create(ui::App& app, std::string source, bool dark, bool editing_unavailable);

  // ---- State ----
  std::optional<PendingOperation> pending_operation;
  std::string source;
  std::vector<GalleryCard> gallery_cards;
  std::vector<ui::Subscription> gallery_subscriptions;
  std::vector<std::optional<ui::ImageSource>> gallery_images;
  std::string status;
  VisualModel model;
  std::optional<FlowchartRender> render;
  std::optional<std::string> render_error;
  std::optional<LabelEdit> label_edit;
  std::optional<LabelEdit> retained_label;
  std::optional<LabelReopen> label_reopen;
  std::optional<ConnectionDrag> connection_drag;
  CanvasItem selection;
  CanvasItem hover;
  CanvasItem drop_target;
  ui::FocusHandle focus_handle;
  ui::FocusHandle dialog_cancel_focus;
  ui::FocusHandle dialog_confirm_focus;
  ui::Entity<MarkupEditor> source_surface;
  ui::ScrollHandle source_scroll;
  ui::ScrollHandle gallery_scroll;
  ui::Entity<MarkupEditor> label_input;
  ui::Entity<MarkupEditor> condition_input;
  ui::ScrollHandle label_scroll;
  ui::ScrollHandle condition_scroll;
  std::uint64_t render_generation = 0;
  ui::Bounds canvas_bounds{};
  std::pair<float, float> pan{0, 0};
  std::optional<std::pair<float, float>> palette_pointer;
  std::optional<std::pair<float, float>> pan_anchor;
  float zoom = 1.0f;
  bool editing_unavailable = false;
  bool is_new_diagram = false;
  bool dark = false;
  bool render_pending = false;
  bool source_mode = false;
  bool source_edit_burst = false;
  bool dialog_has_condition = false;
  bool auto_fit = true;
  bool panning = false;
  std::uint8_t toolbar_display_mode = 2;
  std::uint8_t gallery_appearance = kGalleryNotRendered;
  std::uint8_t palette_drag = kNoPaletteDrag;

  // Set by the host while the window itself holds the keyboard focus (an
  // open window menu): the panel then leaves the focus where it is.
  bool host_holds_focus = false;
  // Focus wanted by the last operation; applied by the panel at paint.
  std::optional<ui::FocusHandle> focus_request;
  // The latest render task (older ones are superseded by generation).
  std::optional<ui::Task<void>> render_task;
  ui::Subscription source_subscription;
  ui::Subscription label_subscription;
  // Focus handles of the control buttons by element id, with the frame
  // that last drew each (dropped when no longer drawn).
  std::map<std::string, std::pair<ui::FocusHandle, std::uint64_t>> control_focus;
  // The embedded structured editor, when the text is of its kinds.
  std::shared_ptr<EmbeddedEditor> structured_editor;
  ui::Subscription structured_subscription;

  // ---- Host interface (flowchart_editor.cpp) ----
  void load_source(std::string text, bool editing_unavailable, bool dark, ui::Context<FlowchartEditor>& cx);
  void show_message(std::string text, ui::Context<FlowchartEditor>& cx);
  bool has_pending_work() const;
  // The host's verdict on the last SourceChanged (inline_label.cpp).
  void finish_pending_label(std::string_view after, bool accepted, ui::Context<FlowchartEditor>& cx);
  void set_toolbar_display_mode(std::uint8_t mode, ui::Context<FlowchartEditor>& cx);

  // ---- Modes, commits, selection, Escape, view (flowchart_editor.cpp) ----
  void set_source_mode(bool on, ui::Context<FlowchartEditor>& cx);
  // Installs a text produced by the editor itself and emits SourceChanged.
  void commit_source(std::string text, bool new_step, ui::Context<FlowchartEditor>& cx);
  void select_item(CanvasItem item, ui::Context<FlowchartEditor>& cx);
  void remap_selection(const VisualModel& previous);
  // The Escape action.
  void cancel(ui::Context<FlowchartEditor>& cx);
  void zoom_by(float factor, ui::Context<FlowchartEditor>& cx);
  void fit_to_view(ui::Context<FlowchartEditor>& cx);
  void reveal_selection();
  // Applies the fit to the current render without redrawing.
  void fit_render();
  bool model_valid() const { return model.has_value(); }
  // The blank new-diagram gallery shows (a new diagram, blank text, not Source mode).
  bool shows_gallery() const;
  // Any of the three text fields holds input-method composition text.
  bool fields_composing(const ui::App& app) const;
  void request_focus(ui::FocusHandle handle, ui::Context<FlowchartEditor>& cx);
  void apply_focus_request(ui::Window& window);
  // Embeds the structured editor when the text calls for one (not in
  // Source mode, no label edit open, none yet, one of its kinds).
  void ensure_structured_editor(ui::Context<FlowchartEditor>& cx);
  // An event of the embedded structured editor (others are ignored).
  void on_structured_editor_event(ui::EntityId emitter, const DiagramEditorEvent& event,
                                  ui::Context<FlowchartEditor>& cx);
  // A change event of the source surface.
  void on_source_surface_event(const source_editor::MarkupEditorEvent& event, ui::Context<FlowchartEditor>& cx);

  // ---- Rendering (render.cpp) ----
  void request_render(ui::Context<FlowchartEditor>& cx);
  bool is_current_generation(std::uint64_t generation) const { return generation == render_generation; }
  void apply_render_result(RenderResult result, std::uint64_t generation, ui::Context<FlowchartEditor>& cx);

  // ---- Label editing (inline_label.cpp) ----
  std::optional<DiagramBox> selected_item_bounds(const CanvasItem& item) const;
  void begin_label_edit(LabelTarget target, ui::Context<FlowchartEditor>& cx);
  // The panel runs this first in every paint: opens a requested reopen once
  // the render has arrived.
  void reopen_label_at_paint(ui::Context<FlowchartEditor>& cx);
  bool handle_label_key(const ui::Keystroke& keystroke, ui::Context<FlowchartEditor>& cx);
  bool apply_label_edit(ui::Context<FlowchartEditor>& cx);
  std::expected<std::string, std::string> label_operation(const LabelTarget& target, std::string_view text) const;
  // A left press outside the inline field while a label edit is open:
  // true when the press must be consumed (the edit stayed open).
  bool press_outside_label(ui::Context<FlowchartEditor>& cx);
  void on_label_input_event(const source_editor::MarkupEditorEvent& event, ui::Context<FlowchartEditor>& cx);

  // ---- Node and connection operations (operations.cpp) ----
  void apply_operation(flowchart::FlowchartOperation operation, ui::Context<FlowchartEditor>& cx);
  void begin_pending_operation(PendingOperation operation, ui::Context<FlowchartEditor>& cx);
  void run_pending_operation(ui::Context<FlowchartEditor>& cx);
  void choose_operation_target(std::string node, ui::Context<FlowchartEditor>& cx);
  void begin_connection_drag(std::uint64_t connection, ConnectionEnd end, std::pair<float, float> pointer,
                             std::uint64_t generation, ui::Context<FlowchartEditor>& cx);
  void update_connection_drag(std::pair<float, float> pointer, ui::Context<FlowchartEditor>& cx);
  void finish_connection_drag(std::pair<float, float> pointer, ui::Context<FlowchartEditor>& cx);
  std::optional<std::string> connection_drop_target(std::pair<float, float> pointer) const;
  void reconnect_connection(std::uint64_t connection, ConnectionEnd end, std::string node,
                            ui::Context<FlowchartEditor>& cx);
  // The node or connection under a window point.
  CanvasItem hit_test(std::pair<float, float> point) const;
  // The identifier a new step gets: "step", else "step2", "step3", ...
  std::string fresh_step_id() const;

  // ---- Toolbar and selection bar actions (controls.cpp) ----
  // Connect from the selected node; the target is chosen afterwards.
  void begin_connect(ui::Context<FlowchartEditor>& cx);
  // Replaces the diagram with the Mermaid text on the clipboard, in Source mode.
  void paste_mermaid(ui::Context<FlowchartEditor>& cx);
  // Puts an example into a blank new diagram.
  void start_from_example(std::string example, ui::Context<FlowchartEditor>& cx);
  // The add-step dialog after the node, its condition field focused.
  void begin_branch(std::string node, ui::Context<FlowchartEditor>& cx);
  // A parallel connection from the node; the target is chosen afterwards.
  void begin_parallel_connect(std::string node, ui::Context<FlowchartEditor>& cx);
  // Adds a Process step "New node" after the selected node at once and
  // reopens the label editor on it after the render.
  void add_step_after(std::string node, ui::Context<FlowchartEditor>& cx);

  // ---- Panel, keys and the example gallery (panel.cpp, keys.cpp, gallery.cpp) ----
  // The panel the host window shows every frame.
  // (Not `render`: that name is the picture field; the panel is not a child view.)
  ui::AnyElement render_panel(ui::Window& window, ui::Context<FlowchartEditor>& cx);
  // Where the editor's keyboard focus belongs: the source surface in Source
  // mode, else `focus_handle`.
  ui::FocusHandle focus_target(const ui::App& app) const;
  // The panel's key handlers: true when the key was taken (it goes no further).
  bool on_key_capture(const ui::KeyDownEvent& event, ui::Window& window, ui::Context<FlowchartEditor>& cx);
  bool on_key_down(const ui::KeyDownEvent& event, ui::Window& window, ui::Context<FlowchartEditor>& cx);
  // The window's Undo and Redo while the focus is in the panel.
  void on_undo(ui::Context<FlowchartEditor>& cx);
  void on_redo(ui::Context<FlowchartEditor>& cx);
  // Pointer moves and left releases over the panel (true: taken), and a
  // left release outside it.
  bool on_mouse_move(std::pair<float, float> pointer, ui::Context<FlowchartEditor>& cx);
  bool on_mouse_up(std::pair<float, float> pointer, ui::Context<FlowchartEditor>& cx);
  void on_mouse_up_outside(ui::Context<FlowchartEditor>& cx);

  // ---- Dialogs (delete_dialog.cpp) ----
  // The operation prompt or the delete confirmation of `pending_operation`.
  // Its buttons are control buttons, which need the window for their focus.
  std::optional<ui::AnyElement> render_operation_dialog(const theme::InterfacePalette& palette, ui::Window& window,
                                                        ui::Context<FlowchartEditor>& cx);
};


}  // namespace flowchart_editor
