/*
 * Checks the toolbar and the properties panel at two levels. The first tests call the plain
 * functions that derive a button's size, tooltip, icon and label from its id, and the list of add
 * buttons from a parsed diagram. The others open the real editor in a test window, click or press
 * keys on elements found by id, and compare the source text, the status and the events that reach
 * the host. Expected texts mostly come from calling the diagram_editing functions directly on a
 * fresh parse, so the tests check that a button runs the right operation on the right item.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagram_edit/canvas.h"
#include "diagram_edit/operations.h"
#include "diagram_model/choices.h"
#include "diagram_model/parse.h"
#include "mermaid_authoring/fences.h"
#include "nuv_editor/source_editor.h"
#include "platform/ui/test/test_app.h"
#include "structured_diagram_editor/controls.h"
#include "structured_diagram_editor/preview.h"
#include "structured_diagram_editor/structured_editor.h"
#include "theme/palette.h"
#include "structured_diagram_editor/tests/sample_diagrams.h"

namespace structured_diagram_editor {
namespace {

namespace ui = platform::ui;
using namespace controls;
using Editor = StructuredDiagramEditor;
using Cx = ui::Context<StructuredDiagramEditor>;
using Event = DiagramEditorEvent;

// ---- What a button derives from its id -------------------------------------------

TEST(ControlButton, SizeFollowsTheIdAndTheDisplayMode) {
  struct Case {
    std::string_view id;
    // 0 shows text, 1 shows icons and 2 shows both.
    std::uint8_t mode;
    ButtonSizing sizing;
  };
  // The first field is a fixed width and the second the padding. Squares fix the width at 32 and
  // pad nothing; the other two leave the width to the content and differ in padding, 9 against 6.
  const ButtonSizing square{32.0f, 0.0f, 0.0f};
  const ButtonSizing wide{std::nullopt, 9.0f, 32.0f};
  const ButtonSizing narrow{std::nullopt, 6.0f, 32.0f};
  const Case cases[] = {
      // The zoom bar is square whatever the mode.
      {"structured-zoom-in", 0, square},
      {"structured-zoom-in", 2, square},
      {"structured-zoom-out", 0, square},
      {"structured-fit", 2, square},
      // A toolbar button with an icon is square only in the icons mode.
      {"structured-undo", 1, square},
      {"structured-undo", 0, wide},
      {"structured-undo", 2, narrow},
      // Without an icon the icons mode pads like text.
      {"structured-cancel", 1, wide},
      {"structured-apply", 2, narrow},
      // Add buttons always pad 6.
      {"structured-add-Task", 0, narrow},
      {"structured-add-Task", 1, narrow},
      {"structured-add-title", 0, narrow},
      // Item rows: 9 in the text and icons modes, 6 with icons and text.
      {"structured-item-4", 0, wide},
      {"structured-item-4", 1, wide},
      {"structured-item-4", 2, narrow},
  };
  for (const Case& c : cases)
    EXPECT_EQ(button_sizing(c.mode, c.id), c.sizing) << c.id << " mode " << int(c.mode);
}

// Tooltips come about in three ways: a fixed sentence for known ids, a phrase built around the
// label for add buttons, item rows and choices, and the label itself for an id such as
// kanban-column-3 that has no rule of its own.
TEST(ControlButton, TooltipsIconsLabelsAndMarks) {
  struct Case {
    std::string_view id;
    std::string_view label;
    std::string_view tooltip;
    std::optional<std::string_view> icon;
    bool label_in_icons_mode;
    bool while_blocked;
  };
  const Case cases[] = {
      {"structured-diagram", "Diagram", "Show the visual diagram editor", "icons/material/account_tree.svg", false, false},
      {"structured-copy", "Copy Mermaid", "Copy the Mermaid source", "icons/material/content_copy.svg", false, true},
      {"structured-paste", "Paste Mermaid", "Replace this diagram with Mermaid from the clipboard",
       "icons/material/content_paste.svg", false, false},
      {"structured-done", "Done", "Finish editing and apply the diagram", "icons/material/checklist.svg", false, false},
      {"structured-cancel", "Cancel", "Discard this diagram draft", std::nullopt, true, false},
      {"structured-fit", "Fit", "Fit the diagram to the available space", "icons/material/center_focus_strong.svg",
       false, true},
      {"structured-zoom-out", "Zoom out", "Zoom out of the diagram", std::nullopt, false, true},
      {"structured-zoom-in", "Zoom in", "Zoom in on the diagram", "icons/material/add.svg", false, true},
      {"structured-cancel-delete", "Keep items", "Keep the selected items", std::nullopt, true, false},
      {"structured-add-Class relationship", "Add Class relationship", "Add Class relationship to the diagram",
       "icons/material/add.svg", true, false},
      {"structured-item-7", "State · A", "Select State · A", std::nullopt, true, false},
      {"structured-choice-2-0", "None", "Choose None", std::nullopt, true, false},
      {"kanban-column-3", "Done · done", "Done · done", std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(control_tooltip(c.id, c.label), c.tooltip) << c.id;
    EXPECT_EQ(icon_for_id(c.id), c.icon) << c.id;
    EXPECT_EQ(shows_label(1, c.id), c.label_in_icons_mode) << c.id;
    // True in the table for copy, fit and the two zoom buttons, none of which changes the diagram.
    // PendingEditsBlockAllButCopy shows the effect in the window.
    EXPECT_EQ(works_while_blocked(c.id), c.while_blocked) << c.id;
    // The text mode keeps every label but the zoom bar's.
    EXPECT_EQ(shows_label(0, c.id), c.id != "structured-fit" && !c.id.starts_with("structured-zoom")) << c.id;
    EXPECT_EQ(is_item_row(c.id), c.id.starts_with("structured-item-")) << c.id;
  }
  // Zoom out has no icon file in the table above, yet it must count as having an icon, since it is
  // square and hides its label. Apply has none and keeps its text in the icons mode.
  EXPECT_TRUE(has_icon("structured-zoom-out"));
  EXPECT_FALSE(has_icon("structured-apply"));
}

// The two sequence rows differ by one line, autonumber, and the second loses the Numbering button:
// a diagram that already numbers its messages is not offered it again. The comparison covers whole
// lists, so the order of the buttons counts too.
TEST(ToolbarAdds, KindsAndTitleByDiagram) {
  using K = ItemKind;
  struct Case {
    std::string_view source;
    std::string_view caption;
    std::vector<K> kinds;
    bool title;
  };
  const Case cases[] = {
      {"sequenceDiagram\n    A->>B: hi\n", "Sequence",
       {K::Participant, K::Message, K::Note, K::Numbering, K::Block, K::Branch, K::Activation}, true},
      {"sequenceDiagram\n    autonumber\n    A->>B: hi\n", "Sequence",
       {K::Participant, K::Message, K::Note, K::Block, K::Branch, K::Activation}, true},
      {"timeline\n    title History\n    2020 : A\n", "Timeline", {K::Event, K::Section}, false},
      {"stateDiagram-v2\n    A --> B\n", "State", {K::State, K::CompositeState, K::Transition, K::StateNote}, false},
      {"pie\n    \"Dogs\" : 3\n", "Pie", {K::Slice}, true},
      {"gantt\n    dateFormat YYYY-MM-DD\n    A : a1, 2024-01-01, 3d\n", "Gantt", {K::Task, K::Section}, true},
      {"erDiagram\n    A ||--o{ B : has\n", "Entity relationships", {K::Entity, K::Attribute, K::Relationship}, false},
      {"classDiagram\n    class Animal\n", "Classes", {K::Class, K::Member, K::ClassRelationship, K::Namespace}, false},
      {"kanban\n  todo[Todo]\n", "Kanban", {K::Card, K::Column}, false},
      {"mindmap\n  root\n", "Mindmap", {K::Topic}, false},
  };
  for (const Case& c : cases) {
    const auto diagram = diagram_editing::parse_editable_diagram(c.source);
    ASSERT_TRUE(diagram) << c.source << diagram.error();
    EXPECT_EQ(kind_caption(diagram->kind), c.caption) << c.source;
    EXPECT_EQ(add_controls(*diagram), (AddControls{c.kinds, c.title})) << c.source;
  }
}

// ---- The editor's view in a window ------------------------------------------------

using testing::kState;
using testing::kPie;
using testing::kBoard;
// Parses to section One, task A, section Two and task B as items 0 to 3. Tests that select item 1
// rely on this order.
constexpr const char* kGantt =
    "gantt\n    dateFormat YYYY-MM-DD\n    section One\n    A : a1, 2024-01-01, 3d\n    section Two\n"
    "    B : b1, 2024-01-05, 2d\n";
constexpr const char* kLoop = "sequenceDiagram\n    A->>B: hi\n    loop Every day\n        B->>A: back\n    end\n";
constexpr const char* kMindmap = "mindmap\n  root\n    one\n    two\n";

// The editor inside a box, with the events it emits and the keys that
// reach the box after the editor let them pass.
struct Host {
  ui::Entity<Editor> editor;
  std::vector<Event> events;
  std::vector<std::string> keys_passed;
  // Kept as a member so that the host goes on receiving the editor's events for as long as it
  // exists.
  ui::Subscription listen;

  ui::AnyElement render(ui::Window&, ui::Context<Host>& cx) {
    return ui::AnyElement(ui::div().id("host").size_full().child(
        ui::div()
            .id("box")
            .w(ui::px(1000))
            .h(ui::px(1200))
            .flex()
            .flex_col()
            .on_key_down(cx.listener([](Host& h, const ui::KeyDownEvent& k, ui::Window&, ui::Context<Host>&) {
              h.keys_passed.push_back(k.keystroke.key);
            }))
            .child(ui::view(editor))));
  }
};

class ControlsFixture {
 public:
  // Registers the source editor's actions and keys before the window opens, builds the editor
  // first and the host around it, then settles so that a test starts with the first preview delay
  // already over. A read_only editor is locked; is_new makes it a draft, which brings the Cancel
  // button.
  explicit ControlsFixture(std::string text, bool read_only = false, bool is_new = false) {
    source_editor::register_actions(t.app());
    (void)t.app().bind_keys(source_editor::default_key_bindings());
    win.emplace(t.open_window_with<Host>(
        [&](ui::Window&, ui::App& app) {
          auto editor = Editor::create(app, text, false, read_only);
          // Set before the host exists, so that the first frame is already drawn for a draft.
          editor.update(app, [&](Editor& e, Cx&) { e.is_new_diagram = is_new; });
          return app.new_entity<Host>([&](ui::Context<Host>& cx) {
            Host h;
            h.editor = editor;
            h.listen = cx.template subscribe<Event>(
                editor, [](Host& host, const ui::Entity<Editor>&, const Event& ev, ui::Context<Host>&) {
                  host.events.push_back(ev);
                });
            return h;
          });
        },
        {1040, 1240}));
    settle();
  }

  void settle() {
    // The order matters. The first run lets waiting work start its timers, the clock then passes
    // the preview delay, and the second run carries out what the timers released. Advancing the
    // clock first could miss a timer that was not yet set.
    t.run_until_parked();
    t.advance_clock(std::chrono::milliseconds(kPreviewDelayMs));
    t.run_until_parked();
  }
  // Runs f on the editor inside the window and then lets the resulting work finish. The clock does
  // not move, so anything that waits for the preview delay needs a settle() afterwards.
  void update(const std::function<void(Editor&, ui::Window&, Cx&)>& f) {
    win->update([&](Host& h, ui::Window& w, ui::Context<Host>& hc) {
      h.editor.update(hc.app(), [&](Editor& e, Cx& cx) {
        f(e, w, cx);
        // Some tests write the editor's fields directly, and such a write does not announce
        // itself. This makes sure a new frame is drawn before the test looks at elements.
        cx.notify();
      });
    });
    t.run_until_parked();
  }
  // Focuses a control and presses a key on it.
  void press(std::string_view id, std::string_view key) {
    // at() throws for an id without a focus handle, so the control must already be known to the
    // editor. The focus change is run to completion before the key is sent.
    const ui::FocusHandle handle = read().form_focus.at(std::string(id));
    win->update([&](Host&, ui::Window& w, ui::Context<Host>&) { handle.focus(w); });
    t.run_until_parked();
    win->keystrokes(key);
  }
  void set_input(std::size_t field, std::string text) {
    read().property_inputs.at(field).update(
        t.app(), [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) { m.set_text(std::move(text), c); });
    t.run_until_parked();
  }
  std::string input(std::size_t field) { return read().property_inputs.at(field).read(t.app()).text(); }
  void select(std::size_t index) {
    update([index](Editor& e, ui::Window&, Cx& cx) { e.select_item(index, cx); });
  }
  std::size_t nth(ItemKind kind, std::size_t n = 0) {
    const auto& items = read().diagram->items;
    // The counter drops just on items of the wanted kind, because && skips n-- for the others. For
    // nth(Card, 1) the first card compares 1 with 0 and leaves 0, and the second card matches.
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].kind == kind && n-- == 0) return i;
    ADD_FAILURE() << "no such item";
    return 0;
  }
  // Column and section buttons are named by the item's id and not by its index, so a test has to
  // build their element ids through this. The two numbers need not be equal.
  std::string key_of(std::size_t index) { return std::to_string(read().item_ids.at(index)); }

  const Editor& read() { return win->root(t.app()).editor.read(t.app()); }
  const std::vector<Event>& events() { return win->root(t.app()).events; }
  const std::vector<std::string>& keys_passed() { return win->root(t.app()).keys_passed; }
  template <class E>
  std::size_t count() {
    std::size_t n = 0;
    for (const Event& e : events()) n += std::holds_alternative<E>(e.value) ? 1 : 0;
    return n;
  }
  bool shown(std::string_view id) { return win->bounds(id).has_value(); }
  float width(std::string_view id) {
    // Returns 0 after a non-fatal failure, so the width checks that follow fail as well instead of
    // ending the test run.
    const std::optional<ui::Bounds> b = win->bounds(id);
    if (!b) ADD_FAILURE() << "no element " << id;
    return b ? b->size.width : 0;
  }
  // The element shows that label (its button's accessible name, at its place).
  bool labelled(std::string_view id, std::string_view label) {
    // The accessible node is looked up by label alone, and several elements may carry the same
    // text. Comparing its bounds with those of the element found by id ties the two together.
    const std::optional<ui::Bounds> b = win->bounds(id);
    const ui::AccessNode* node = win->access_node(label);
    return b && node && node->name == label && node->bounds == *b;
  }
  // The element is drawn on the selected background (the current choice).
  bool marked(std::string_view id) {
    // The point is inside the 1040 by 1240 window but beyond the 1000 by 1200 box, so it is over
    // no control. Changing either size can put the pointer back on a button.
    win->mouse_move({1030, 1230});  // off the buttons: no hover colour
    t.run_until_parked();
    const std::optional<ui::Bounds> b = win->bounds(id);
    // An element that is not drawn counts as unmarked. EXPECT_FALSE(marked(...)) therefore also
    // passes for a wrong id; pair it with a check that the element is shown or marked at another
    // moment.
    if (!b) return false;
    const ui::Hsla selected = theme::palette_for(false)[theme::Slot::selected_bg];
    for (const ui::Primitive& p : win->scene().primitives)
      if (const auto* q = std::get_if<ui::QuadPrimitive>(&p.kind); q && q->bounds == *b && q->background == selected)
        return true;
    return false;
  }
  std::optional<std::string> clipboard() {
    std::optional<ui::ClipboardItem> item = t.clipboard().read();
    if (!item) return std::nullopt;
    return item->text();
  }
  void open_inline_edit(std::size_t index) {
    // The ASSERT below returns from this helper and not from the test that called it. The failure
    // is recorded, but the test's next lines still run.
    update([index](Editor& e, ui::Window& w, Cx& cx) { e.begin_inline_edit(index, w, cx); });
    ASSERT_TRUE(read().inline_edit);
  }

  // Declared before win, so that the window is destroyed first and the app that it belongs to
  // outlives it.
  ui::test::TestApp t;
  std::optional<ui::test::TestWindow<Host>> win;
};

// ---- Toolbar -------------------------------------------------------------------------

TEST(Toolbar, GroupsFollowTheParseTheLockAndTheDraft) {
  {
    ControlsFixture f(kState);
    for (std::string_view id : {"structured-toolbar-mode", "structured-toolbar-edit", "structured-toolbar-history",
                                "structured-toolbar-clipboard", "structured-toolbar-completion",
                                "structured-add-Composite state", "structured-done"})
      EXPECT_TRUE(f.shown(id)) << id;
    EXPECT_FALSE(f.shown("structured-cancel"));
    EXPECT_FALSE(f.shown("structured-add-title"));
    // The edit group stays in Source view.
    f.update([](Editor& e, ui::Window& w, Cx& cx) { e.set_mode(true, w, cx); });
    EXPECT_TRUE(f.shown("structured-add-State"));
  }
  {
    // The unclosed state block does not parse. Without a diagram there is nothing to add to, so
    // the edit group goes, but pasting stays as a way to replace the text.
    ControlsFixture f("stateDiagram-v2\n    A --> B\n    state {\n");
    EXPECT_FALSE(f.shown("structured-toolbar-edit"));
    EXPECT_TRUE(f.shown("structured-paste"));
  }
  {
    ControlsFixture f(kState, /*read_only=*/true, /*is_new=*/true);
    EXPECT_TRUE(f.shown("structured-toolbar-edit"));
    EXPECT_FALSE(f.shown("structured-add-State"));
    EXPECT_TRUE(f.shown("structured-cancel"));
    // The dimmed Paste Mermaid does nothing.
    f.t.clipboard().write(ui::ClipboardItem::text("pie\n    \"A\" : 1\n"));
    // A paste that works changes the text and switches to Source view, as PasteMermaid shows. Both
    // are checked here because either one would reveal that the click went through.
    f.win->click("structured-paste");
    EXPECT_EQ(f.read().source_text, kState);
    EXPECT_FALSE(f.read().source_mode);
  }
}

TEST(Toolbar, IconsModeMakesSquaresAndKeepsAddLabels) {
  ControlsFixture f(kGantt);
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.set_toolbar_display_mode(1, cx); });
  for (std::string_view id : {"structured-diagram", "structured-source", "structured-undo", "structured-redo",
                              "structured-copy", "structured-paste", "structured-done", "structured-zoom-in"})
    EXPECT_EQ(f.width(id), 32) << id;
  // Add buttons have an icon as well but keep their label in the icons mode; otherwise several
  // identical plus signs would stand side by side.
  EXPECT_GT(f.width("structured-add-Task"), 32);
  EXPECT_GT(f.width("structured-add-title"), 32);
  EXPECT_TRUE(f.labelled("structured-add-Task", "Add Task"));
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.set_toolbar_display_mode(2, cx); });
  EXPECT_GT(f.width("structured-undo"), 32);
}

TEST(Toolbar, ModeHistoryAndCompletionButtons) {
  ControlsFixture f(kState, false, /*is_new=*/true);
  f.win->click("structured-source");
  EXPECT_TRUE(f.read().source_mode);
  f.win->click("structured-diagram");
  EXPECT_FALSE(f.read().source_mode);
  f.select(2);  // Enter on a toolbar control never opens the label editor, even with a selection
  f.win->click("structured-undo");
  f.press("structured-redo", "enter");
  f.press("structured-redo", "space");
  f.win->click("structured-cancel");
  f.press("structured-done", "enter");
  // The list is compared in order and must be complete, so it also proves that one click or key
  // press sends one event. Switching the view sends none.
  EXPECT_EQ(f.events(), (std::vector<Event>{Event{Event::Undo{}}, Event{Event::Redo{}}, Event{Event::Redo{}},
                                            Event{Event::Cancel{}}, Event{Event::Done{}}}));
  // Enter and Space stop at the control; other keys go on to the enclosing elements.
  EXPECT_TRUE(f.keys_passed().empty());
  // A plain letter is not an activation key: it must pass through the button to the box and must
  // not trigger Undo, whose count stays at 1 from the click above.
  f.press("structured-undo", "a");
  f.press("structured-undo", "x");
  EXPECT_EQ(f.keys_passed(), (std::vector<std::string>{"a", "x"}));
  EXPECT_EQ(f.count<Event::Undo>(), 1u);
  EXPECT_FALSE(f.read().inline_edit);
}

TEST(Toolbar, PendingEditsBlockAllButCopy) {
  ControlsFixture f(kState);
  f.open_inline_edit(2);
  // While a label is being edited, Done and Add are refused with a status text and send nothing.
  // Copy and zoom still work, and using them leaves the label edit open.
  f.win->click("structured-done");
  EXPECT_EQ(f.read().status, kFinishPendingEdit);
  f.win->click("structured-add-State");
  EXPECT_TRUE(f.events().empty());
  EXPECT_EQ(f.read().source_text, kState);
  f.win->click("structured-copy");
  EXPECT_EQ(f.clipboard(), mermaid_authoring::wrap_in_mermaid_fence(kState));
  const float zoom = f.read().zoom;
  f.win->click("structured-zoom-in");
  EXPECT_FLOAT_EQ(f.read().zoom, zoom * 1.25f);
  EXPECT_TRUE(f.read().inline_edit);

  ControlsFixture g(kState);
  // An empty move is enough, because the test needs only its presence. This is the other kind of
  // block: the editor waits for the document rather than for the user, and the status text says
  // so.
  g.update([](Editor& e, ui::Window&, Cx&) { e.pending_move = PendingDocumentMove{}; });
  g.press("structured-undo", "enter");
  EXPECT_EQ(g.read().status, kWaitingForDocument);
  EXPECT_TRUE(g.events().empty());
  // The refused key still stops at the control.
  EXPECT_TRUE(g.keys_passed().empty());
}

TEST(Toolbar, AddUsesTheSelectionAsParentButAddTitleDoesNot) {
  const std::string gantt = kGantt;
  // Works out the text that a button should produce by applying AddItem to a fresh parse. selected
  // is the parent passed to the operation, not necessarily what is selected in the editor.
  const auto expected = [&](std::optional<std::size_t> selected, ItemKind kind) {
    const auto diagram = diagram_editing::parse_editable_diagram(gantt);
    return *diagram_editing::apply_operation(*diagram, diagram_editing::AddItem{selected, kind});
  };
  struct Case {
    std::string_view button;
    std::optional<std::size_t> select;
    // Differs from select in the title row: item 1 is selected there, but a title belongs to the
    // diagram as a whole and is added without a parent.
    std::optional<std::size_t> parent;
    ItemKind kind;
  };
  const Case cases[] = {
      {"structured-add-Task", 1, 1, ItemKind::Task},
      {"structured-add-Task", std::nullopt, std::nullopt, ItemKind::Task},
      {"structured-add-title", 1, std::nullopt, ItemKind::Title},
  };
  for (const Case& c : cases) {
    ControlsFixture f(gantt);
    if (c.select) f.select(*c.select);
    f.win->click(c.button);
    EXPECT_EQ(f.read().source_text, expected(c.parent, c.kind)) << c.button;
    EXPECT_EQ(f.read().status, kDiagramUpdated) << c.button;
    ASSERT_EQ(f.count<Event::SourceChanged>(), 1u) << c.button;
  }
  // Paths differ with and without the selection, so the table checks something.
  EXPECT_NE(expected(1, ItemKind::Task), expected(std::nullopt, ItemKind::Task));
}

TEST(Toolbar, AddSliceOpensThePieForm) {
  ControlsFixture f(kPie);
  // A slice needs a value, so the button opens the form and leaves the text alone until the form
  // is applied.
  f.win->click("structured-add-Slice");
  EXPECT_TRUE(f.read().pie_add);
  EXPECT_EQ(f.read().source_text, kPie);
  EXPECT_TRUE(f.events().empty());
}

TEST(Toolbar, PasteMermaid) {
  const std::string pie = "pie\n    \"A\" : 1\n";
  struct Case {
    std::optional<std::string> clipboard;
    std::optional<std::string> status;  // the refusal, if any
    bool replaces;
  };
  const Case cases[] = {
      {std::nullopt, "Clipboard has no text.", false},
      {std::string(kState), std::nullopt, false},  // the same text: nothing at all
      {"```mermaid\n" + pie + "```\n", std::nullopt, true},
      {pie, std::nullopt, true},
      {"```mermaid\npie\n```\n\n```mermaid\npie\n```\n", "", false},
  };
  for (const Case& c : cases) {
    ControlsFixture f(kState);
    if (c.clipboard) f.t.clipboard().write(ui::ClipboardItem::text(*c.clipboard));
    f.win->click("structured-paste");
    const std::string label = c.clipboard.value_or("(none)");
    // Both the fenced and the bare text end up as the bare pie source, in the editor and in the
    // Source view's own text. Two fenced blocks are refused, since one diagram cannot be chosen
    // from them.
    if (c.replaces) {
      EXPECT_TRUE(f.read().source_mode) << label;
      EXPECT_EQ(f.read().source_text, pie) << label;
      EXPECT_EQ(f.read().source_surface.read(f.t.app()).text(), pie) << label;
      ASSERT_EQ(f.count<Event::SourceChanged>(), 1u) << label;
      EXPECT_TRUE(std::get<Event::SourceChanged>(f.events()[0].value).new_step) << label;
      continue;
    }
    EXPECT_FALSE(f.read().source_mode) << label;
    EXPECT_EQ(f.read().source_text, kState) << label;
    EXPECT_TRUE(f.events().empty()) << label;
    // The expected status is read in three ways: without a value the status must be blank, a given
    // wording must match exactly, and otherwise some refusal must be shown, whatever its wording.
    if (!c.status) EXPECT_TRUE(f.read().status.empty()) << label;
    else if (!c.status->empty()) EXPECT_EQ(f.read().status, *c.status) << label;
    else EXPECT_FALSE(f.read().status.empty()) << label;
  }
}

TEST(Toolbar, TheActiveViewIsMarked) {
  ControlsFixture f(kState);
  EXPECT_TRUE(f.marked("structured-diagram"));
  EXPECT_FALSE(f.marked("structured-source"));
  f.press("structured-source", "space");
  EXPECT_TRUE(f.marked("structured-source"));
  EXPECT_FALSE(f.marked("structured-diagram"));
}

// ---- Properties panel -----------------------------------------------------------------

TEST(Properties, HintsWithoutASelectionAndOnABlockEnd) {
  ControlsFixture f(kLoop);
  EXPECT_TRUE(f.shown("structured-properties"));
  EXPECT_FALSE(f.shown("structured-apply"));
  // The end line of a block belongs to that block, so it offers neither fields nor Delete.
  // Selecting the block itself brings the actions back, with indent and outdent worded for moving
  // between blocks.
  f.select(f.nth(ItemKind::End));
  EXPECT_FALSE(f.shown("structured-delete"));
  EXPECT_FALSE(f.shown("structured-field-0"));
  f.select(f.nth(ItemKind::Block));
  EXPECT_TRUE(f.shown("structured-delete"));
  EXPECT_TRUE(f.shown("structured-indent"));
  EXPECT_TRUE(f.labelled("structured-indent", "Into previous block"));
  EXPECT_TRUE(f.labelled("structured-outdent", "Outside block"));
}

TEST(Properties, ControlsByItemKind) {
  struct Case {
    const char* source;
    ItemKind kind;
    std::vector<std::pair<std::string_view, std::optional<std::string_view>>> labels;  // none: absent
  };
  const Case cases[] = {
      {kMindmap, ItemKind::Topic,
       {{"structured-indent", "Make child"}, {"structured-outdent", "Move up a level"},
        {"structured-move-up", "Move earlier"}}},
      {kLoop, ItemKind::Message, {{"structured-indent", "Into previous block"}}},
      {"sequenceDiagram\n    A->>B: hi\n    alt yes\n        A->>B: a\n    else no\n        B->>A: b\n    end\n",
       ItemKind::Branch, {{"structured-indent", std::nullopt}, {"structured-field-1", std::nullopt}}},
      {kBoard, ItemKind::Card,
       {{"structured-move-up", "Previous column"}, {"structured-move-down", "Next column"}}},
      {kBoard, ItemKind::Column,
       {{"structured-move-up", "Move earlier"}, {"structured-move-down", "Move later"},
        {"structured-indent", std::nullopt}}},
      {kState, ItemKind::State, {{"structured-indent", std::nullopt}, {"structured-apply", "Apply"}}},
  };
  for (const Case& c : cases) {
    ControlsFixture f(c.source);
    f.select(f.nth(c.kind));
    // A label without a value means that the element must be absent. The move buttons keep the
    // same ids for all kinds and change their meaning: for a card they go to the previous or next
    // column, for a column they change its place.
    for (const auto& [id, label] : c.labels) {
      if (!label) {
        EXPECT_FALSE(f.shown(id)) << c.source << id;
        continue;
      }
      EXPECT_TRUE(f.shown(id)) << c.source << id;
      EXPECT_TRUE(f.labelled(id, *label)) << c.source << id;
    }
  }
}

TEST(Properties, RefusedMovesLeaveTheSourceAndShowTheRefusal) {
  ControlsFixture f("kanban\n  todo[Todo]\n    a[A]\n  done[Done]\n    b[B]\n");
  // Card b is in Done, the last column, so a move to the next column has nowhere to go.
  f.select(f.nth(ItemKind::Card, 1));
  const std::string before = f.read().source_text;
  f.win->click("structured-move-down");
  EXPECT_EQ(f.read().status, "No column in that direction.");
  EXPECT_EQ(f.read().source_text, before);
  EXPECT_TRUE(f.events().empty());
  EXPECT_EQ(f.read().selection, f.nth(ItemKind::Card, 1));
}

TEST(Properties, DeleteAsksFirstAndConfirmDeletesTheItemShown) {
  ControlsFixture f(kMindmap);
  const std::size_t root = f.nth(ItemKind::Topic, 0);
  f.select(root);
  f.win->click("structured-delete");
  EXPECT_TRUE(f.read().confirm_delete);
  EXPECT_EQ(f.read().source_text, kMindmap);
  // The prompt takes the place of the normal actions, so the values cannot be applied while a
  // delete is waiting for its answer.
  EXPECT_FALSE(f.shown("structured-apply"));
  const auto diagram = diagram_editing::parse_editable_diagram(kMindmap);
  // Deleting the root would take its two children along, three items in all, which is more than
  // the one row selected.
  EXPECT_EQ(diagram_editing::item_group_size(*diagram, root), 3u);
  f.win->click("structured-cancel-delete");
  EXPECT_FALSE(f.read().confirm_delete);
  EXPECT_TRUE(f.shown("structured-apply"));
  EXPECT_EQ(f.read().source_text, kMindmap);

  const std::size_t two = f.nth(ItemKind::Topic, 2);
  f.select(two);
  f.press("structured-delete", "space");
  ASSERT_TRUE(f.read().confirm_delete);
  f.press("structured-confirm-delete", "enter");
  EXPECT_EQ(f.read().source_text, *diagram_editing::apply_operation(*diagram, diagram_editing::DeleteItem{two}));
  EXPECT_FALSE(f.read().confirm_delete);
  // The key that confirmed must not go on to the selected item, where Enter could open the label
  // editor.
  EXPECT_FALSE(f.read().inline_edit);
  EXPECT_EQ(f.count<Event::SourceChanged>(), 1u);
}

TEST(Properties, ARefusedDeleteKeepsThePrompt) {
  // B starts after a1, so removing A would leave B without its start. The delete passes the prompt
  // and is refused by the operation itself.
  const std::string gantt = "gantt\n    dateFormat YYYY-MM-DD\n    A : a1, 2024-01-01, 3d\n    B : b1, after a1, 2d\n";
  ControlsFixture f(gantt);
  f.select(f.nth(ItemKind::Task, 0));
  f.win->click("structured-delete");
  f.win->click("structured-confirm-delete");
  EXPECT_EQ(f.read().status, "Another task depends on this task. Change that dependency before deleting.");
  EXPECT_TRUE(f.read().confirm_delete);
  EXPECT_TRUE(f.shown("structured-confirm-delete"));
  EXPECT_EQ(f.read().source_text, gantt);
  EXPECT_TRUE(f.events().empty());
  // Choosing another item ends the prompt.
  f.select(f.nth(ItemKind::Task, 1));
  EXPECT_FALSE(f.read().confirm_delete);
  EXPECT_TRUE(f.shown("structured-delete"));
}

TEST(Properties, PendingEditsBlockThePanel) {
  ControlsFixture f(kMindmap);
  f.select(1);
  f.open_inline_edit(1);
  // The click is refused before the prompt opens, so no delete is left waiting behind the label
  // edit.
  f.win->click("structured-delete");
  EXPECT_FALSE(f.read().confirm_delete);
  EXPECT_EQ(f.read().status, kFinishPendingEdit);
}

TEST(Properties, ResetBringsBackTheSavedTextAndApplyWithoutChangesSaysSo) {
  ControlsFixture f(kState);
  f.select(2);
  const std::string saved = f.input(0);
  f.set_input(0, "Typed");
  f.win->click("structured-reset");
  EXPECT_EQ(f.input(0), saved);
  // After the reset the inputs equal the saved values again, so Apply has nothing to write. It
  // says so and sends no event, which keeps an empty step out of the history.
  f.win->click("structured-apply");
  EXPECT_EQ(f.read().status, kNoChanges);
  EXPECT_TRUE(f.events().empty());
  f.set_input(0, "Renamed");
  f.press("structured-apply", "enter");
  EXPECT_EQ(f.read().status, kDiagramUpdated);
  EXPECT_NE(f.read().source_text.find("Renamed"), std::string::npos);
  EXPECT_FALSE(f.read().inline_edit);
}

TEST(Properties, ApplyAndPasteWaitForAnUnfinishedComposition) {
  ControlsFixture f(kState);
  f.select(2);
  f.t.clipboard().write(ui::ClipboardItem::text("pie\n    \"A\" : 1\n"));
  // The composition goes to whatever has the focus, so the field must be focused and that change
  // finished before compose() is called.
  const ui::FocusHandle field = f.read().property_inputs[0].read(f.t.app()).focus_handle();
  f.win->update([&](Host&, ui::Window& w, ui::Context<Host>&) { field.focus(w); });
  f.t.run_until_parked();
  f.win->compose("ka");
  ASSERT_TRUE(f.read().inputs_composing(f.t.app()));
  // Both methods are called directly, which leaves the focus and the half-typed text in the field.
  // Writing now would act on text that the user has not finished, so both return without a status,
  // an event or a change of view. After the commit below, Apply works.
  f.update([](Editor& e, ui::Window& w, Cx& cx) {
    e.apply_properties(cx);
    e.paste_mermaid(w, cx);
  });
  EXPECT_TRUE(f.read().status.empty());
  EXPECT_FALSE(f.read().source_mode);
  EXPECT_EQ(f.read().source_text, kState);
  EXPECT_TRUE(f.events().empty());
  f.win->commit("X");
  f.press("structured-apply", "enter");
  EXPECT_EQ(f.read().status, kDiagramUpdated);
}

TEST(Properties, ChoicesFillTheInputUntilApply) {
  // A gantt task's "After task" choice also empties its start date.
  ControlsFixture f(kGantt);
  const std::size_t b = f.nth(ItemKind::Task, 1);
  f.select(b);
  // The fields used below are 1 for the start date, 2 for the duration and 3 for the task to
  // follow.
  ASSERT_EQ(f.read().property_inputs.size(), 4u);
  ASSERT_EQ(f.input(1), "2024-01-05");
  ASSERT_TRUE(f.shown("structured-choice-3-0"));
  const auto diagram = diagram_editing::parse_editable_diagram(kGantt);
  // A chip's id ends in the option's position in this list and not in its text, so the test asks
  // the same function for the list and searches it for a1.
  const auto options = diagram_editing::choice_property_options(*diagram, b, 3, diagram->items[b].values);
  const auto a1 = std::find(options.begin(), options.end(), "a1");
  ASSERT_NE(a1, options.end());
  const std::string chip = "structured-choice-3-" + std::to_string(a1 - options.begin());
  f.win->click(chip);
  EXPECT_EQ(f.input(3), "a1");
  // A task starts either on a date or after another task. Choosing the second empties the first,
  // so that Apply does not write both.
  EXPECT_EQ(f.input(1), "");
  EXPECT_EQ(f.read().source_text, kGantt);
  // The chosen chip is marked through the inputs; the None chip empties the field.
  const auto none = std::find(options.begin(), options.end(), "");
  ASSERT_NE(none, options.end());
  EXPECT_TRUE(f.marked(chip));
  const std::string none_chip = "structured-choice-3-" + std::to_string(none - options.begin());
  EXPECT_FALSE(f.marked(none_chip));
  f.press(none_chip, "space");
  EXPECT_EQ(f.input(3), "");
  EXPECT_TRUE(f.marked(none_chip));
  EXPECT_FALSE(f.marked(chip));
  EXPECT_TRUE(f.labelled("structured-choice-3-" + std::to_string(none - options.begin()), "None"));
  // An option for another field leaves the start date alone.
  f.set_input(1, "2024-02-01");
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.choose_property_option(2, "4d", cx); });
  EXPECT_EQ(f.input(2), "4d");
  EXPECT_EQ(f.input(1), "2024-02-01");
  // A field index past the inputs changes nothing.
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.choose_property_option(9, "x", cx); });
  EXPECT_EQ(f.read().property_inputs.size(), 4u);
}

TEST(Properties, StateListsFollowTheContainerChosenBeforeApply) {
  const std::string source =
      "stateDiagram-v2\n    A --> B\n    state Outer {\n        X --> Y\n        Y --> Z\n    }\n";
  ControlsFixture f(source);
  const std::size_t transition = f.nth(ItemKind::Transition, 0);
  f.select(transition);
  const auto diagram = diagram_editing::parse_editable_diagram(source);
  // Field 3 of a transition is the state that contains it and field 0 one of its ends. The copy
  // lets the test ask for the options under a container that has not been applied.
  std::vector<std::string> values = diagram->items[transition].values;
  ASSERT_EQ(values.size(), 4u);
  const auto containers = diagram_editing::choice_property_options(*diagram, transition, 3, values);
  const auto outer = std::find(containers.begin(), containers.end(), "Outer");
  ASSERT_NE(outer, containers.end());
  const auto before = diagram_editing::choice_property_options(*diagram, transition, 0, values);
  values[3] = "Outer";
  const auto after = diagram_editing::choice_property_options(*diagram, transition, 0, values);
  // If both lists were equal, the chip checks below would pass even when the panel ignored the new
  // container.
  ASSERT_NE(before, after);
  // The first-field chips show exactly the given options.
  const auto chips = [&](const std::vector<std::string>& options) {
    // Checks the options one by one in their positions, then that no chip follows the last. With
    // three options, chips 0 to 2 must carry the right labels and chip 3 must not exist.
    for (std::size_t k = 0; k < options.size(); ++k)
      if (!f.labelled("structured-choice-0-" + std::to_string(k), options[k].empty() ? "None" : options[k])) return false;
    return !f.shown("structured-choice-0-" + std::to_string(options.size()));
  };
  EXPECT_TRUE(chips(before));
  f.win->click("structured-choice-3-" + std::to_string(outer - containers.begin()));
  EXPECT_EQ(f.input(3), "Outer");
  EXPECT_TRUE(chips(after));
  EXPECT_EQ(f.read().source_text, source);
}

TEST(Properties, ReadOnlyLocksTheActionsAndTheChoices) {
  ControlsFixture f("sequenceDiagram\n    A->>B: hi\n", /*read_only=*/true);
  const std::size_t message = f.nth(ItemKind::Message);
  f.select(message);
  EXPECT_FALSE(f.shown("structured-apply"));
  EXPECT_FALSE(f.shown("structured-delete"));
  // The chips stay visible in a read-only editor as a display of the value, while Apply and Delete
  // are removed.
  EXPECT_TRUE(f.shown("structured-choice-4-0"));
  const std::string before = f.input(4);
  f.win->click("structured-choice-4-1");
  // Two different chips are clicked because one of them may already be the current value, and
  // clicking that would change nothing even in an unlocked editor.
  f.win->click("structured-choice-4-2");
  EXPECT_EQ(f.input(4), before);
}

TEST(Properties, CardsMoveToAColumnAndTasksToASection) {
  {
    ControlsFixture f(kBoard);
    const std::size_t card = f.nth(ItemKind::Card, 0);
    const std::size_t done = f.nth(ItemKind::Column, 1);
    f.select(card);
    const std::string id = "kanban-column-" + f.key_of(done);
    EXPECT_TRUE(f.labelled(id, "Done · done"));
    EXPECT_TRUE(f.shown("kanban-column-" + f.key_of(f.nth(ItemKind::Column, 0))));
    f.win->click(id);
    // Proposed to the document as a move.
    ASSERT_TRUE(f.read().pending_move);
    // The click does not rewrite the diagram at once. It leaves the new text in pending_move and
    // sends one event, and the text must equal what move_kanban_card gives for the same card and
    // column.
    EXPECT_EQ(f.read().pending_move->after,
              diagram_editing::move_kanban_card(*diagram_editing::parse_editable_diagram(kBoard), card, done)->source);
    EXPECT_EQ(f.count<Event::SourceChanged>(), 1u);
  }
  {
    ControlsFixture f(kGantt);
    const std::size_t task = f.nth(ItemKind::Task, 0);
    const std::size_t two = f.nth(ItemKind::Section, 1);
    f.select(task);
    EXPECT_TRUE(f.shown("structured-temporal-section-root"));
    EXPECT_TRUE(f.labelled("structured-temporal-section-" + f.key_of(two), "Two · 2"));
    f.win->click("structured-temporal-section-" + f.key_of(two));
    ASSERT_TRUE(f.read().pending_move) << f.read().status;
    const std::string moved =
        diagram_editing::move_temporal_item(*diagram_editing::parse_editable_diagram(kGantt), task, two)->source;
    EXPECT_EQ(f.read().pending_move->after, moved);
    // Once the document takes the move, the task's new section is the marked one.
    const std::string section_one = "structured-temporal-section-" + f.key_of(f.nth(ItemKind::Section, 0));
    const std::string section_two = "structured-temporal-section-" + f.key_of(two);
    // The mark follows the parsed diagram, so it stays on the old section while the move still
    // waits for the document.
    EXPECT_TRUE(f.marked(section_one));
    EXPECT_FALSE(f.marked(section_two));
    f.update([&](Editor& e, ui::Window&, Cx& cx) { e.apply_document_answer(moved, true, cx); });
    f.settle();
    ASSERT_EQ(f.read().source_text, moved);
    ASSERT_TRUE(f.read().selection);
    // The move shifts the indexes: section Two becomes item 1, where task A was before. A
    // selection that kept its old number would now name a section, so this shows that it followed
    // the task.
    EXPECT_EQ(f.read().diagram->items[*f.read().selection].kind, ItemKind::Task);
    EXPECT_TRUE(f.marked(section_two));
    EXPECT_FALSE(f.marked(section_one));
    EXPECT_FALSE(f.marked("structured-temporal-section-root"));
  }
  {
    // A task outside every section has "No section" marked.
    ControlsFixture f("gantt\n    dateFormat YYYY-MM-DD\n    A : a1, 2024-01-01, 3d\n    section Two\n"
                      "    B : b1, 2024-01-05, 2d\n");
    f.select(f.nth(ItemKind::Task, 0));
    // A task that comes before the first section has none, and the root button stands for that
    // state.
    EXPECT_TRUE(f.marked("structured-temporal-section-root"));
    EXPECT_FALSE(f.marked("structured-temporal-section-" + f.key_of(f.nth(ItemKind::Section, 0))));
    EXPECT_FALSE(f.shown("kanban-column-1"));
  }
}

}  // namespace
}  // namespace structured_diagram_editor
