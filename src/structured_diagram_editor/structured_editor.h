// The structured diagram editor: a form-and-preview editor for the Mermaid
// kinds that have an item model (state, sequence, class, ER, pie, timeline,
// kanban, gantt, mindmap). The diagram editor host creates one per open
// diagram of those kinds, embeds its view, hands it the block's text with
// `reload_source` and receives its changes as `DiagramEditorEvent`s.
//
// The editor never writes the document. Toolbar and properties-panel edits
// are applied to the editor's own text at once and announced with
// SourceChanged; canvas moves, new nodes and inline labels are only proposed
// (SourceChanged with the proposed text) and the host answers every proposal
// with `apply_document_answer`. Until the answer the editor refuses further
// gestures.
//
// Items are named by stable 64-bit ids (`item_ids`, one per item of
// `diagram`, carried over every re-parse); selection and element ids refer to
// items through them.
//
// Events sent to the host (the host's own event type):
//   SourceChanged {before, after, new_step}  a text change or a proposal
//   Done      Escape found nothing to cancel (cancel_on_escape off)
//   Cancel    the same with cancel_on_escape on
//   ModeChanged  Diagram mode asked for a text of another kind
//   Undo, Redo   the toolbar's history buttons
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "diagram_edit/canvas.h"
#include "diagram_edit/operations.h"
#include "diagram_model/model.h"
#include "flowchart_editor/flowchart_editor.h"
#include "nuv_editor/source_editor.h"
#include "platform/ui/ui.h"

namespace structured_diagram_editor {

namespace ui = platform::ui;
using diagram_editing::DiagramEditOperation;
using diagram_editing::EditableDiagram;
using diagram_editing::EditableDiagramKind;
using diagram_editing::EditableItem;
using diagram_editing::ItemKind;
using flowchart_editor::DiagramEditorEvent;
using source_editor::MarkupEditor;

// The parse of the editor's text, or the parser's refusal sentence.
using ParsedDiagram = std::expected<EditableDiagram, std::string>;
using PointF = std::pair<float, float>;

// ---- Messages -------------------------------------------------------------------

inline constexpr std::string_view kWaitingForDocument = "Waiting for the document to accept the move.";
inline constexpr std::string_view kFinishPendingEdit = "Apply or cancel the diagram edit before continuing.";
inline constexpr std::string_view kPreservedInSource =
    "This syntax is preserved in Source. Correct it there before switching to Diagram.";
inline constexpr std::string_view kNoChanges = "No changes to apply.";
inline constexpr std::string_view kDiagramUpdated = "Diagram updated. Layout is automatic.";
inline constexpr std::string_view kMoveCancelled = "Move cancelled.";

// ---- Preview ----------------------------------------------------------------------
// Preview coordinates are the user units of the preview SVG: the engine's
// scene shifted by a padding of 16 on both axes (pie slices excepted).

inline constexpr float kPreviewPadding = 16.0f;

// A rectangle tied to an item (top-left corner and size).
struct PreviewItemRect {
  std::uint64_t item_index = 0;
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PreviewItemRect&, const PreviewItemRect&) = default;
};

// The drawn path of a connection item.
struct PreviewConnection {
  std::uint64_t item_index = 0;
  std::vector<PointF> points;
  friend bool operator==(const PreviewConnection&, const PreviewConnection&) = default;
};

// One pie wedge, in scene coordinates (add the padding to place it).
struct PreviewPieSlice {
  std::uint64_t item_index = 0;
  std::pair<double, double> legend_center{0, 0};
  std::pair<double, double> legend_size{0, 0};
  std::pair<double, double> pie_center{0, 0};
  std::uint64_t slice_index = 0;
  double radius = 0;
  double start_angle = 0;
  double end_angle = 0;
  friend bool operator==(const PreviewPieSlice&, const PreviewPieSlice&) = default;
};

// A successful preview build: the SVG, its natural size and what is drawn
// where, by item index.
struct StructuredPreview {
  std::string svg;
  PointF size{0, 0};
  std::vector<PreviewItemRect> hit_areas;  // the first record of an item is its label box
  std::vector<PreviewConnection> connections;
  std::vector<PreviewItemRect> lifelines;
  std::vector<PreviewItemRect> activations;
  std::vector<PreviewPieSlice> pie_slices;
  std::vector<PreviewItemRect> kanban_columns;
  friend bool operator==(const StructuredPreview&, const StructuredPreview&) = default;
};

// A preview build's outcome: the preview or one message.
using PreviewResult = std::expected<StructuredPreview, std::string>;

// The owned snapshot a background build works on.
struct StructuredPreviewJob {
  EditableDiagram diagram;
  bool dark = false;
};

// A rectangle in preview coordinates.
struct SceneRect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const SceneRect&, const SceneRect&) = default;
};

// Where a staged node's name editor opens when its anchor has no label box.
inline constexpr SceneRect kDefaultLabelBox{20, 20, 160, 40};

// ---- Pending edits -----------------------------------------------------------------

// The inline label editor over one item's label.
struct InlineLabelEdit {
  std::string snapshot;                               // source_text when the edit opened
  std::optional<std::string> proposal;                // the proposed text while an answer is awaited
  std::optional<std::vector<std::uint64_t>> saved_ids;  // ids from before a staged node
  std::optional<std::vector<std::uint64_t>> ids_after;  // ids of the items of `proposal`
  ui::Entity<MarkupEditor> input;
  ui::ScrollHandle input_scroll;
  std::size_t index = 0;
  std::uint64_t item_id = 0;
  std::size_t slot = 0;  // the edited value of the item
  SceneRect label_box;
  bool new_node = false;       // names a node whose own proposal is still out
  bool new_undo_step = true;   // false while naming a new node
  bool failed = false;         // the document refused the new node
};

// Whether an input method is composing text in the field (it has a marked range).
bool composing(const ui::Entity<MarkupEditor>& input, const ui::App& app);

// A canvas move waiting for the document's answer.
struct PendingDocumentMove {
  std::optional<std::uint64_t> selected;  // id of the item selected when proposed
  std::string before;
  std::string after;
  std::vector<std::uint64_t> ids;  // one per item of `after`
  friend bool operator==(const PendingDocumentMove&, const PendingDocumentMove&) = default;
};

// What a canvas drag holds on to.
struct DragTarget {
  enum class Kind : std::uint8_t { TransitionEnd = 0, RelationshipEnd = 1, MessageEnd = 2, Node = 3, Card = 4 };
  Kind kind = Kind::TransitionEnd;
  bool source_end = false;  // transition source, relationship source, message sender
  std::size_t index = 0;    // the connection's or the dragged item's index
  friend bool operator==(const DragTarget&, const DragTarget&) = default;
};

// A drag on the preview canvas.
struct CanvasDrag {
  std::optional<std::size_t> over;  // the target item while over one
  std::string snapshot;             // source_text when the drag started
  // A text to show (the drop hint or the model's refusal) or a candidate change.
  std::variant<std::string, diagram_editing::CanvasEdit> result;
  DragTarget target;
  PointF start{0, 0};    // window coordinates
  PointF current{0, 0};  // window coordinates
  bool moved = false;    // travelled 5 or more pixels from `start`
};

// The related-item form (class and ER): a new node connected to the selected one.
struct RelatedAddForm {
  std::string snapshot;
  EditableDiagram working;  // the text with the new node and connection added
  std::vector<ui::Entity<MarkupEditor>> inputs;  // one per value of the new connection
  std::vector<ui::ScrollHandle> input_scrolls;
  ui::ScrollHandle scroll;
};

// A participant the sequence form offers as a message's recipient.
struct SequenceRecipient {
  std::size_t index = 0;  // item index in the snapshot's diagram
  std::string id;
  std::string label;  // "<label> (<id>)"
  friend bool operator==(const SequenceRecipient&, const SequenceRecipient&) = default;
};

// The sequence form: a new participant, or a message to a chosen recipient.
struct SequenceAddForm {
  std::string snapshot;
  std::optional<std::string> recipient;  // participant id
  ui::ScrollHandle scroll;
  // The snapshot's participants, read once when the form opens (the form
  // refuses to apply once the source moved on, so they never go stale).
  std::vector<SequenceRecipient> recipients;
};

struct SequenceAddAction {
  enum class Kind : std::uint8_t { AddParticipant, ChooseRecipient, Recipient, AddMessage, Back, Cancel };
  Kind kind = Kind::Cancel;
  std::string participant;  // Recipient: the participant id
  friend bool operator==(const SequenceAddAction&, const SequenceAddAction&) = default;
};

// The pie slice form: category and value.
struct PieAddForm {
  std::string snapshot;
  std::array<ui::Entity<MarkupEditor>, 2> inputs;  // category ("New category"), value
  std::array<ui::ScrollHandle, 2> input_scrolls;
  ui::ScrollHandle scroll;
};

// Per new item of a staged text: the index of the item it continues, or none
// for the new item.
using StagingMap = std::vector<std::optional<std::size_t>>;

// ---- The entity -----------------------------------------------------------------------

class StructuredDiagramEditor {
 public:
  StructuredDiagramEditor(ui::Context<StructuredDiagramEditor>& cx, std::string source, bool dark, bool read_only);
  static ui::Entity<StructuredDiagramEditor> create(ui::App& app, std::string source, bool dark, bool read_only);

  // ---- Source and model ----
  std::string source_text;
  ParsedDiagram diagram;
  std::vector<std::uint64_t> item_ids;  // one per item of `diagram`
  std::uint64_t last_item_id = 0;
  std::optional<std::size_t> selection;

  // ---- Texts shown ----
  std::string status;  // the status line (empty: none)
  std::string notice;  // the canvas notice

  // ---- Inputs and surfaces ----
  ui::Entity<MarkupEditor> source_surface;
  ui::ScrollHandle source_scroll;
  std::vector<ui::Entity<MarkupEditor>> property_inputs;  // one per value of the selected item
  std::vector<ui::ScrollHandle> property_scrolls;
  ui::ScrollHandle properties_scroll;
  ui::FocusHandle focus_handle;      // the editor's own
  ui::FocusHandle sender_focus;      // the selected message's sender end handle
  ui::FocusHandle recipient_focus;   // the selected message's recipient end handle
  ui::Subscription source_subscription;
  // Focus handles of the inline editor's and the add forms' buttons, by id.
  std::map<std::string, ui::FocusHandle> form_focus;

  // ---- Pending edits ----
  std::optional<InlineLabelEdit> inline_edit;
  std::optional<CanvasDrag> canvas_drag;
  std::optional<PendingDocumentMove> pending_move;
  std::optional<RelatedAddForm> related_add;
  std::size_t new_node_index = 0;    // in related_add->working
  std::size_t connection_index = 0;  // in related_add->working
  bool identifying = true;
  std::optional<SequenceAddForm> sequence_add;
  std::size_t anchor_index = 0;
  std::uint64_t anchor_id = 0;
  bool choosing_recipient = false;
  std::optional<PieAddForm> pie_add;
  bool confirm_delete = false;

  // ---- Preview ----
  // The installed preview (its `svg` is not kept) and its image; absent
  // until a build succeeded.
  std::optional<StructuredPreview> preview_geometry;
  std::optional<ui::ImageSource> preview_image;
  std::optional<std::string> preview_error;
  std::uint64_t preview_generation = 0;
  bool preview_stale = false;  // the geometry does not describe source_text
  std::optional<ui::Task<void>> preview_task;
  ui::Bounds canvas_bounds{};  // the canvas rectangle in window coordinates
  PointF pan{0, 0};
  float zoom = 1.0f;
  bool fit_to_view = true;
  std::optional<PointF> pan_anchor;

  // ---- Host flags ----
  bool read_only = false;
  bool dark = false;
  bool cancel_on_escape = false;
  bool is_new_diagram = false;
  bool source_mode = false;
  bool source_typing = false;
  std::uint8_t toolbar_display_mode = 2;  // 0 text, 1 icons, 2 icons and text

  // ---- Life cycle (structured_editor.cpp) ----
  void reload_source(std::string text, bool read_only, bool dark, ui::Context<StructuredDiagramEditor>& cx);
  // Stores a new text, re-parses it, carries ids over, restores the
  // selection, rebuilds the property inputs.
  void reparse_source(std::string text, ui::Context<StructuredDiagramEditor>& cx);
  void select_item(std::size_t index, ui::Context<StructuredDiagramEditor>& cx);
  void set_mode(bool source_wanted, ui::Window& window, ui::Context<StructuredDiagramEditor>& cx);
  // The switch of `set_mode` without a window: the focus it wants, if any.
  std::optional<ui::FocusHandle> switch_mode(bool source_wanted, ui::Context<StructuredDiagramEditor>& cx);
  void escape(ui::Window& window, ui::Context<StructuredDiagramEditor>& cx);
  // One step of the cancel chain, innermost first.
  void cancel_pending(ui::Context<StructuredDiagramEditor>& cx);
  // True (with the reason in `status`) while a move waits or an inline
  // editor or add form is open.
  bool blocked_by_pending_edit(ui::Context<StructuredDiagramEditor>& cx);
  void set_status(std::string text, ui::Context<StructuredDiagramEditor>& cx);
  void rebuild_property_inputs(ui::Context<StructuredDiagramEditor>& cx);
  void fit_preview(ui::Context<StructuredDiagramEditor>& cx);
  // Fits the installed preview into the canvas without redrawing.
  void apply_fit();
  void set_toolbar_display_mode(std::uint8_t mode, ui::Context<StructuredDiagramEditor>& cx);
  // Something the host must wait for: an inline edit, an add form or a
  // canvas move waiting for the document.
  bool has_pending_work() const;
  bool parsed() const { return diagram.has_value(); }
  // The item id at a position, if any.
  std::optional<std::uint64_t> id_at(std::size_t index) const;
  // The position of an item id, if present.
  std::optional<std::size_t> index_of_id(std::uint64_t id) const;
  // The first label box of an item in the installed preview.
  std::optional<SceneRect> label_box_of(std::size_t index) const;
  // A window point in preview coordinates.
  PointF scene_point(PointF window_point) const;
  // Canvas gestures are possible: not read-only, Diagram mode, a current
  // preview, nothing pending.
  bool gestures_allowed() const;
  // Any property input or the Source surface holds an unfinished composition.
  bool inputs_composing(const ui::App& app) const;
  // The last item (from the end) of a reference's kind whose first four
  // values match it.
  std::optional<std::size_t> find_last_matching_item(const EditableItem& reference) const;
  void emit_source_changed(std::string before, std::string after, bool new_step,
                           ui::Context<StructuredDiagramEditor>& cx);
  // Puts a text into the Source surface.
  void set_surface_text(const std::string& text, ui::Context<StructuredDiagramEditor>& cx);

  // ---- Applying edits ----
  void apply_operation(DiagramEditOperation operation, ui::Context<StructuredDiagramEditor>& cx);
  void apply_properties(ui::Context<StructuredDiagramEditor>& cx);
  void propose_document_move(diagram_editing::CanvasEdit change, ui::Context<StructuredDiagramEditor>& cx);
  // The host's verdict on the last proposal: the text the block holds now.
  void apply_document_answer(std::string_view document_text, bool accepted, ui::Context<StructuredDiagramEditor>& cx);

  // ---- Toolbar and properties panel actions (controls.cpp) ----
  // Replaces the text with Mermaid from the clipboard through the Source surface.
  void paste_mermaid(ui::Window& window, ui::Context<StructuredDiagramEditor>& cx);
  // An option chip: the option becomes the text of that property input (not yet applied).
  void choose_property_option(std::size_t field, std::string option, ui::Context<StructuredDiagramEditor>& cx);

  // ---- Inline label editor (inline.cpp) ----
  void begin_inline_edit(std::size_t index, ui::Window& window, ui::Context<StructuredDiagramEditor>& cx);
  void apply_inline_edit(ui::Context<StructuredDiagramEditor>& cx);
  // Cancel: closes the editor unless a proposal is out or it is composing.
  void cancel_inline_edit(ui::Context<StructuredDiagramEditor>& cx);
  // The host's answer while the inline editor's proposal is out.
  void apply_inline_answer(std::string_view document_text, bool accepted, ui::Context<StructuredDiagramEditor>& cx);
  void switch_inline_field(std::size_t value_index, ui::Window& window, ui::Context<StructuredDiagramEditor>& cx);
  std::size_t select_at_point(std::size_t fallback, float x, float y, std::size_t clicks,
                              ui::Context<StructuredDiagramEditor>& cx);

  // ---- Contextual add (contextual_add.cpp) ----
  void contextual_add(ui::Window& window, ui::Context<StructuredDiagramEditor>& cx);
  void stage_new_item(std::string proposed, std::size_t new_index, SceneRect box, std::optional<StagingMap> mapping,
                      ui::Window& window, ui::Context<StructuredDiagramEditor>& cx);

  // ---- Canvas drags and moves (connection_drag.cpp, temporal_canvas.cpp,
  // pie_kanban_canvas.cpp, sequence_connections.cpp) ----
  void begin_canvas_drag(DragTarget target, float x, float y, ui::Context<StructuredDiagramEditor>& cx);
  void update_canvas_drag(float x, float y, ui::Context<StructuredDiagramEditor>& cx);
  void end_canvas_drag(float x, float y, ui::Context<StructuredDiagramEditor>& cx);
  void move_item_to_section(std::size_t index, std::optional<std::size_t> section,
                            ui::Context<StructuredDiagramEditor>& cx);
  void move_card_to_column(std::size_t card, std::size_t target, ui::Context<StructuredDiagramEditor>& cx);
  void step_message_endpoint(std::size_t message, bool sender, bool forward, ui::Context<StructuredDiagramEditor>& cx);
  // Hit tests at a window point.
  std::optional<std::size_t> hit_connection(PointF pointer) const;
  std::optional<std::size_t> hit_pie_slice(PointF pointer) const;
  std::optional<std::size_t> hit_sequence_target(PointF pointer) const;

  // ---- Add forms (related_add.cpp, sequence_add.cpp, pie_add.cpp) ----
  void open_related_add(diagram_editing::RelatedNodeAdded added, ui::Context<StructuredDiagramEditor>& cx);
  void choose_related_option(int field, std::size_t choice, std::string text, ui::Context<StructuredDiagramEditor>& cx);
  void apply_related_add(ui::Window& window, ui::Context<StructuredDiagramEditor>& cx);
  void cancel_related_add(ui::Window& window, ui::Context<StructuredDiagramEditor>& cx);
  void open_sequence_add(ui::Window& window, ui::Context<StructuredDiagramEditor>& cx);
  void handle_sequence_add(SequenceAddAction action, ui::Window& window, ui::Context<StructuredDiagramEditor>& cx);
  bool open_pie_add(ui::Window& window, ui::Context<StructuredDiagramEditor>& cx);
  void apply_pie_add(ui::Context<StructuredDiagramEditor>& cx);
  void cancel_pie_add(ui::Window& window, ui::Context<StructuredDiagramEditor>& cx);

  // ---- Preview pipeline (preview.cpp) ----
  // Run after every replacement of `diagram`: drops the drag, bumps the
  // generation and starts the background build (or shows the refusal).
  void refresh_preview(ui::Context<StructuredDiagramEditor>& cx);
  void zoom_preview(float factor, ui::Context<StructuredDiagramEditor>& cx);
  void apply_preview_result(std::uint64_t generation, PreviewResult result, ui::Context<StructuredDiagramEditor>& cx);

  // ---- View (render.cpp) ----
  ui::AnyElement render(ui::Window& window, ui::Context<StructuredDiagramEditor>& cx);
  // A change event of the Source surface.
  void on_source_surface_change(const source_editor::MarkupEditorEvent& event,
                                ui::Context<StructuredDiagramEditor>& cx);
};

}  // namespace structured_diagram_editor
