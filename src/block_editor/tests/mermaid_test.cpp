// Mermaid blocks: display sizes, status and menu rows, the preview rendered
// off the UI thread (held while typing, overtaken answers dropped), the
// error panel and the actions that splice the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "block_editor/diagram_size.h"
#include "host.h"

namespace block_editor::testing {
namespace {

using Ev = ::source_editor::MarkupEditorEvent;
using K = MermaidMenuAction::Kind;

// Stands for a height without limit: given as avail_h it leaves the width as the one bound, and
// available_size answers with it when it is given no page height.
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(MermaidSizes, DisplaySize) {
  // Fitted, a diagram's labels are drawn as large as the body text (text
  // scale times the zoom) unless it must be smaller to fit; never larger.
  struct Case {
    // The diagram's own size before any scaling; out_w and out_h below are what is drawn. One
    // factor applies to both sides, so the proportions hold: 1400 x 100 in a width of 700 is
    // halved to 700 x 50.
    float w, h;
    bool view_box, fit;
    // While fitting, the factor is text_scale times zoom, cut down to what the available area
    // allows. 180 x 90 at zoom 1.5 and text scale 16/18 gives 1.333, so 240 x 120. 400 x 300 in
    // 800 x 150 could keep its width, but the height allows 150/300 = 0.5, so 200 x 150. With fit
    // off, neither the zoom nor the area counts: the last case draws 250 x 100 in an area of 100 x
    // 100 at zoom 2.
    float zoom, avail_w, avail_h, text_scale;
    float out_w, out_h;
  } cases[] = {
      {400, 100, true, true, 1, 700, kInf, 1, 400, 100},          // Flow: room to spare, not enlarged
      {1400, 100, true, true, 1, 700, kInf, 1, 700, 50},          // Flow: narrowed to the width
      {180, 90, true, true, 1.5f, 700, kInf, 16 / 18.f, 240, 120}, // body text size times the zoom
      {400, 300, true, true, 2, 1200, 1000, 0.8f, 640, 480},       // Pages: text scale, times zoom
      {400, 300, true, true, 1, 800, 150, 1, 200, 150},            // Pages: the page height wins
      {640, 180, false, false, 1, 700, kInf, 1, 640, 180},         // natural size without viewBox
      {200, 80, true, false, 2, 100, 100, 1, 250, 100},            // natural size x 1.25
  };
  for (const Case& c : cases) {
    auto [w, h] =
        mermaid::display_size(c.w, c.h, c.view_box, c.fit, c.zoom, c.avail_w, c.avail_h, c.text_scale);
    EXPECT_FLOAT_EQ(w, c.out_w) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(h, c.out_h) << c.w << "x" << c.h;
  }
  // The scale is the body font size over 18, so 9 gives 0.5; the third case above writes the same
  // ratio as 16 / 18.f.
  EXPECT_FLOAT_EQ(mermaid::text_scale(18), 1);
  EXPECT_FLOAT_EQ(mermaid::text_scale(9), 0.5f);
  // The width loses 36 here, and the missing page height comes back as infinity rather than as
  // zero, which would shrink the diagram to nothing.
  auto [aw, ah] = mermaid::available_size(600, 2, std::nullopt, 0, 8);
  EXPECT_FLOAT_EQ(aw, 564);
  EXPECT_TRUE(std::isinf(ah));
  // Too narrow for what is taken off: the width stops at 1 and does not turn zero or negative, so
  // a scale worked out from it stays positive.
  auto [bw, bh] = mermaid::available_size(10, 1, 100, 4, 6);
  EXPECT_FLOAT_EQ(bw, 1);
  EXPECT_FLOAT_EQ(bh, 50);
}

TEST(MermaidMenu, StatusAndRows) {
  const MermaidPreviewResult picture = MermaidPreview{platform::ui::ImageSource::svg("<svg/>"), {10, 10}, false};
  // Differs from picture in the last flag alone, which tells that the layout was really changed
  // for the page. Asking for the change and getting it are separate: the status cases pair both
  // results with adapt set.
  const MermaidPreviewResult adapted = MermaidPreview{platform::ui::ImageSource::svg("<svg/>"), {10, 10}, true};
  const MermaidPreviewResult error = MermaidDiagnostic{"unexpected token", 3, 4, 3, 5};
  const MermaidFacts flow = mermaid::facts("flowchart TD\nA --> B");
  // A flowchart that also carries settings of its own (an init directive and an accTitle). In the
  // first status case the note about ignored settings takes the place of the layout note that
  // plain flow gets.
  const MermaidFacts both = mermaid::facts("%%{init: {}}%%\nflowchart TD\naccTitle: T\nA --> B");
  const MermaidFacts seq = mermaid::facts("sequenceDiagram\nA->>B: hi");
  EXPECT_TRUE(flow.flowchart);
  EXPECT_FALSE(seq.flowchart);

  struct StatusCase {
    MermaidFacts facts;
    const MermaidPreviewResult* result;
    // What the user chose, as against what the result reports. Chosen but not reported, the text
    // says that the source layout fits best. An error or a diagram that is no flowchart gets no
    // layout note, whatever is chosen.
    bool adapt;
    const char* text;
  } statuses[] = {
      {both, &picture, false, "Mermaid · Source settings ignored · Right-click for actions"},
      {flow, &picture, false, "Mermaid · Preserve direction · Right-click for actions"},
      {flow, &picture, true, "Mermaid · Adapt to page: source layout fits best · Right-click for actions"},
      {flow, &adapted, true, "Mermaid · Adapted to page (vertical) · Right-click for actions"},
      {flow, &error, true, "Mermaid · Right-click for actions"},
      {seq, &picture, false, "Mermaid · Right-click for actions"},
  };
  for (const StatusCase& c : statuses) EXPECT_EQ(mermaid::status_text(c.facts, c.result, c.adapt), c.text);

  // Collects the row ids in menu order, so the comparisons below fail on a moved row as well as on
  // a missing or an extra one.
  auto ids = [](const MermaidFacts& f, const MermaidPreviewResult* r, MermaidMenuState s) {
    std::vector<std::string> out;
    for (const auto& item : mermaid::menu_items(f, r, s)) out.push_back(item.id);
    return out;
  };
  using V = std::vector<std::string>;
  // The fullest menu: a flowchart with a picture, the lens on and the source not being edited. The
  // lists after it show which rows drop out.
  EXPECT_EQ(ids(flow, &picture, {.lens_on = true}),
            (V{"mermaid-layout-preserve", "mermaid-layout-adapt", "mermaid-action-viewer", "diagram-magnifier-toggle",
               "diagram-magnifier-smaller", "diagram-magnifier-larger", "mermaid-export-svg", "mermaid-export-png",
               "mermaid-action-diagram", "mermaid-action-edit", "mermaid-action-help", "mermaid-action-add-node",
               "mermaid-action-delete"}));
  // No layout rows and no new node for a sequence diagram, no lens rows with fit off although
  // lens_on is set, and no delete row while the source is edited.
  EXPECT_EQ(ids(seq, &picture, {.fit = false, .lens_on = true, .source_editing = true}),
            (V{"mermaid-action-viewer", "mermaid-export-svg", "mermaid-export-png", "mermaid-action-diagram",
               "mermaid-action-edit", "mermaid-action-help"}));
  // With an error in a read-only block, the layout and export rows remain, while the viewer, the
  // lens and the rows that edit the source are gone.
  EXPECT_EQ(ids(flow, &error, {.read_only = true}),
            (V{"mermaid-layout-preserve", "mermaid-layout-adapt", "mermaid-export-svg", "mermaid-export-png",
               "mermaid-action-help"}));
  // The lens is off here, so its two size rows are left out and the edit row moves up to index 7,
  // where its label reads "Done" during editing. The check mark stands before the layout in force,
  // so the other layout row has a bare label.
  const auto rows = mermaid::menu_items(flow, &picture, {.adapt_to_page = true, .source_editing = true});
  EXPECT_EQ(rows[0].label, "Preserve direction");
  EXPECT_EQ(rows[1].label, "\u2713 Adapt to page");
  EXPECT_EQ(rows[7].label, "Done");
  EXPECT_EQ(mermaid::error_text(std::get<MermaidDiagnostic>(error)), "Line 3, column 5: unexpected token");
}

TEST(MermaidMenu, NewNodeAndLensSteps) {
  struct Case {
    const char* source;
    // Empty when no node can be added: the source is no flowchart, or its last edge is unfinished.
    // Otherwise the new line takes the source's own line ending, and a final line break already
    // there is not doubled. The word "step" inside a label is enough to make the new id step2,
    // though no node has that id.
    std::optional<std::string> out;
  } cases[] = {
      {"flowchart TD\nA --> B", "flowchart TD\nA --> B\n    step[New node]\n"},
      {"flowchart TD\nA --> B\n", "flowchart TD\nA --> B\n    step[New node]\n"},
      {"flowchart TD\r\nA --> B", "flowchart TD\r\nA --> B\r\n    step[New node]\r\n"},
      {"flowchart TD\nA[step one] --> B", "flowchart TD\nA[step one] --> B\n    step2[New node]\n"},
      {"sequenceDiagram\nA->>B: hi", std::nullopt},
      {"flowchart TD\nA-->", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(mermaid::with_new_node(c.source, false), c.out) << c.source;
  float size = 156;
  // The assignment inside the check carries the size on to the next step; the macro evaluates its
  // argument once. 156 goes to 132 and 108, then 84 is raised to the lower limit of 96, where a
  // further step changes nothing.
  for (float expected : {132.0f, 108.0f, 96.0f, 96.0f}) EXPECT_FLOAT_EQ(size = mermaid::stepped_lens_size(size, -24), expected);
  size = 300;
  // The upper limit works the same way: 300 + 24 = 324 is cut to 320, and the next step stays
  // there.
  for (float expected : {320.0f, 320.0f}) EXPECT_FLOAT_EQ(size = mermaid::stepped_lens_size(size, 24), expected);
}

// Drives a block through its source editor and watches the preview state: the last render that
// arrived and the number of the latest request. Comparing the two before and after a step tells
// whether it rendered anything.
class MermaidBlock : public BlockFixture, public ::testing::Test {
 protected:
  void open_source(std::string text) {
    open(nd::BlockData{nd::BlockType::mermaid(), std::move(text), {}, nd::BlockAlignment::Left},
         {.box_width = 600, .layout_mode = 1, .wrap = 600});
  }
  Entity<::source_editor::MarkupEditor> source() const { return *block().mermaid().source_editor; }
  // Replaces the whole source through the nested editor, as a user's edit would, and lets the
  // block react. This is the path that starts the typing hold; set_mermaid_source is the path for
  // changes from outside. The clock is left to the caller.
  void type(std::string text) {
    source().update(app.app(), [&](::source_editor::MarkupEditor& m, Context<::source_editor::MarkupEditor>& cx) {
      m.replace_byte_range(0, m.text().size(), text, cx);
    });
    app.run_until_parked();
  }
  // Null until a render has arrived. The pointer does not own the result, and a later render puts
  // another object in its place, so fetch it again after a step instead of reading through an old
  // one.
  const MermaidRendered* rendered() const { return block().mermaid().mermaid_preview_state.rendered.get(); }
  // Goes up when a render is asked for, not when it arrives; an answer is matched against this
  // number.
  uint64_t requests() const { return block().mermaid().mermaid_preview_state.request_generation; }
};

TEST_F(MermaidBlock, PreviewIsHeldWhileTypingAndRenderedOnceAfterThePause) {
  open_source("flowchart TD\nA --> B");
  // An assertion rather than an expectation, because the lines below read through the pointer.
  ASSERT_NE(rendered(), nullptr);  // the first frame asked for it; the background job answered
  EXPECT_EQ(rendered()->key.source, "flowchart TD\nA --> B");
  EXPECT_FALSE(rendered()->diagnostic) << (rendered()->diagnostic ? rendered()->diagnostic->message : "");
  const uint64_t before = requests();

  // Three keystrokes within 300 ms: the old picture stays and nothing renders.
  for (const char* text : {"flowchart TD\nA --> B-", "flowchart TD\nA --> B--", "flowchart TD\nA --> B-->"}) {
    type(text);
    // The three edits fall at 0, 100 and 200 ms, and the loop ends at 300 ms. A pause counted from
    // the first edit would run out there and fail the last checks, so they also prove that an edit
    // restarts it.
    app.advance_clock(std::chrono::milliseconds(100));
    EXPECT_EQ(rendered()->key.source, "flowchart TD\nA --> B");
    EXPECT_EQ(requests(), before);
  }
  // 100 ms have passed since the last edit; these 200 complete the pause of 300. The run after it
  // lets the background render answer before the state is read.
  app.advance_clock(std::chrono::milliseconds(200));
  app.run_until_parked();
  EXPECT_EQ(requests(), before + 1);  // one render, for the last text
  ASSERT_NE(rendered(), nullptr);
  EXPECT_EQ(rendered()->key.source, "flowchart TD\nA --> B-->");
  EXPECT_TRUE(rendered()->diagnostic);  // an unfinished edge does not parse

  // A change of appearance during the hold renders at once.
  type("flowchart TD\nA --> B --> C");
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.change_settings([](EditorSettings& s) { s.dark = true; });
    cx.notify();
  });
  // The early render does not end the hold: the picture already shows the new text while the pause
  // is still running. The appearance is part of the render key, so the old picture no longer
  // matched.
  EXPECT_TRUE(block().mermaid().mermaid_preview_hold);
  EXPECT_TRUE(rendered()->key.dark);
  EXPECT_EQ(rendered()->key.source, "flowchart TD\nA --> B --> C");
}

TEST_F(MermaidBlock, OvertakenAnswersAreDropped) {
  open_source("flowchart TD\nA --> B");
  const MermaidRendered* first = rendered();
  ASSERT_NE(first, nullptr);
  const uint64_t current = requests();
  // Rendered from another source than the block's, so its picture could not be mistaken for the
  // current one if it were taken over.
  auto old = mermaid::render(MermaidRenderKey{"flowchart TD\nX-->Y", false, false, {560, 660}});
  // Numbered one below the latest request, which marks it as the answer to an earlier one. The
  // unchanged pointer below proves that the block kept the very object it had, not just an equal
  // one.
  edit([&](BlockEditor& e, Context<BlockEditor>& cx) { e.apply_mermaid_render(current - 1, old, cx); });
  EXPECT_EQ(rendered(), first);
  // Replacing the source from outside renders again even for the same text.
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.set_mermaid_source("flowchart TD\nA --> B", cx); });
  // The text is equal, so a comparison of sources alone would skip this render; the higher number
  // shows that a request was made.
  EXPECT_GT(requests(), current);
  EXPECT_NE(rendered(), first);
  EXPECT_FALSE(block().mermaid().mermaid_preview_state.stale);
}

TEST_F(MermaidBlock, ErrorPanelAndGoToError) {
  open_source("flowchart TD\nA --> B\nB-->");
  focus();
  ASSERT_TRUE(rendered() && rendered()->diagnostic);
  // A copy, because the steps below open the editor and change the block's state, and the
  // diagnostic is still needed at the end.
  const MermaidDiagnostic d = *rendered()->diagnostic;
  auto panel = win->bounds("mermaid-error");
  auto root = win->bounds("block-editor#" + std::to_string(win->root(app).editor.entity_id()));
  ASSERT_TRUE(panel && root);
  EXPECT_FLOAT_EQ(panel->size.height, 180);
  EXPECT_FLOAT_EQ(panel->top() - root->top(), 8 + 1);  // padding inside the 1 px border
  EXPECT_TRUE(win->bounds("mermaid-copy-error"));

  win->click("mermaid-copy-error");
  auto copied = app.app().clipboard().read();
  ASSERT_TRUE(copied);
  EXPECT_EQ(*copied, platform::ui::ClipboardItem::text(mermaid::error_text(d)));

  // From here numbers() holds just what the next click raises; the same reset comes before the
  // later event checks.
  clear_events();
  win->click("mermaid-go-to-error");
  EXPECT_TRUE(block().mermaid().source_editing);
  EXPECT_EQ(numbers(), (std::vector<int>{32}));
  // The selection is the diagnostic's byte range, so the faulty text is marked in the editor as
  // soon as it opens.
  EXPECT_EQ(source().read(app.app()).selected_range(), (std::pair<size_t, size_t>{d.start, d.end}));

  // A read-only block asks the window to show the place in the source instead.
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    // The click above left the source open. It is closed by hand so that the read-only path starts
    // without an editor to jump to.
    e.mermaid().source_editing = false;
    e.set_read_only(true, cx);
  });
  clear_events();
  win->update([&](Host& h, Window& w, Context<Host>& cx) {
    h.editor.update(cx.app(), [&](BlockEditor& e, Context<BlockEditor>& c) { e.show_diagram_error(d, w, c); });
  });
  app.run_until_parked();
  // Stops the test if the event is missing or another one came, since the next line takes the
  // first event and its type for granted.
  ASSERT_EQ(numbers(), (std::vector<int>{33}));
  EXPECT_EQ(std::get<events::ShowMermaidErrorInSource>(events()[0]).line, d.line);
}

TEST_F(MermaidBlock, MenuOpensOnRightClickAndActionsSpliceTheSource) {
  open_source("flowchart TD\nA --> B");
  focus();
  auto root = win->bounds("block-editor#" + std::to_string(win->root(app).editor.entity_id()));
  ASSERT_TRUE(root);
  // The menu opens from a right click in the middle of the block.
  win->click_at(root->center(), {}, 1, MouseButton::Right);
  EXPECT_TRUE(block().mermaid().mermaid_menu_open);
  ASSERT_TRUE(win->bounds("mermaid-actions-menu"));

  clear_events();
  win->click("mermaid-action-add-node");
  EXPECT_FALSE(block().mermaid().mermaid_menu_open);
  EXPECT_TRUE(block().mermaid().source_editing);
  // The source lives in two places, the nested editor and the block's own text. An action that
  // splices it must leave both the same, so both are checked.
  EXPECT_EQ(source().read(app.app()).text(), "flowchart TD\nA --> B\n    step[New node]\n");
  EXPECT_EQ(block().text, "flowchart TD\nA --> B\n    step[New node]\n");
  ASSERT_EQ(numbers(), (std::vector<int>{32, 35}));

  // The cases run in order on one block, each from the state the one before left. Adding the node
  // opened the source, so the first delete raises nothing; the toggle closes it, and the same
  // delete at the end goes through. Reordering them changes the expected events.
  struct Case {
    K kind;
    // The choice that goes with the kind, such as which export or which layout; 0 for the kinds
    // here that take none.
    uint8_t byte;
    std::vector<int> events;
  } cases[] = {
      {K::DeleteDiagram, 0, {}},        // not while the source is edited
      {K::ToggleSourcePanel, 0, {36}},  // "Done"
      {K::Export, 1, {30}},
      {K::SetLayout, 1, {31}},
      {K::QuickHelp, 0, {37}},
      {K::DeleteDiagram, 0, {18}},
  };
  for (const Case& c : cases) {
    clear_events();
    MermaidMenuAction action;
    action.kind = c.kind;
    action.byte = c.byte;
    // An action needs the window as well as the editor's context, so the call goes from the window
    // through the host to the editor.
    win->update([&](Host& h, Window& w, Context<Host>& cx) {
      h.editor.update(cx.app(), [&](BlockEditor& e, Context<BlockEditor>& ec) { e.run_mermaid_action(action, w, ec); });
    });
    app.run_until_parked();
    EXPECT_EQ(numbers(), c.events) << static_cast<int>(c.kind);
  }
}

TEST_F(MermaidBlock, SourceSectionWhileEditing) {
  open_source("flowchart TD\nA --> B");
  focus();
  const std::string id = std::to_string(win->root(app).editor.entity_id());
  EXPECT_FALSE(win->bounds("mermaid-inspector-" + id));
  win->update([&](Host& h, Window& w, Context<Host>& cx) {
    h.editor.update(cx.app(), [&](BlockEditor& e, Context<BlockEditor>& c) {
      e.run_mermaid_action(MermaidMenuAction{K::ToggleSourcePanel}, w, c);
    });
  });
  app.run_until_parked();
  // The inspector's bounds are looked up next and exist while this is set.
  ASSERT_TRUE(block().mermaid().source_editing);
  EXPECT_TRUE(win->bounds("mermaid-inspector-" + id));
  auto scroll = win->bounds("mermaid-inspector-source-scroll-" + id);
  ASSERT_TRUE(scroll);
  EXPECT_FLOAT_EQ(scroll->size.height, 220);
  // Opening the source also moves the focus into it, so the user can type without a click.
  EXPECT_TRUE(source().read(app.app()).focus_handle().is_focused(win->window()));

  clear_events();
  // The button in the inspector closes the source just as the menu's "Done" does, and raises the
  // same event.
  win->click("mermaid-inspector-done-" + id);
  EXPECT_FALSE(block().mermaid().source_editing);
  EXPECT_EQ(numbers(), (std::vector<int>{36}));
  EXPECT_FALSE(win->bounds("mermaid-inspector-" + id));
}

// The completion list of the source field: Cmd/Ctrl+Space shows the
// completions at the cursor, typing narrows them, Down and Shift+Up move
// round the list, Tab or a click puts the highlighted one in place of the
// word before the cursor, Escape hides the list.
TEST_F(MermaidBlock, SourceCompletionListShowsFiltersAndInserts) {
  struct Case {
    std::string source;  // the cursor at its end
    std::string keys;    // typed after Cmd/Ctrl+Space
    std::size_t rows;    // shown before the keys
    // Counted from 0. "down down" goes from 0 to 2; "shift-up" from 0 in a list of three wraps to
    // 2.
    std::size_t index;   // highlighted after the keys
    std::string after;   // the source after Tab
  } cases[] = {
      // The flowchart body: the existing nodes first, then the new-node snippets.
      {"flowchart TD\n    A[Start] --> B{Ok}\n    ", "down down", 6, 2,
       "flowchart TD\n    A[Start] --> B{Ok}\n    step[Label]"},
      // Three sequence snippets: Shift+Up from the first wraps to the last.
      {"sequenceDiagram\n    ", "shift-up", 3, 2, "sequenceDiagram\n    Service-->>Actor: Response"},
      // The header word: only the directions that fit it.
      {"flowchart l", "", 1, 0, "flowchart LR\n    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    open_source(c.source);
    focus();
    win->update([&](Host& h, Window& w, Context<Host>& cx) {
      h.editor.update(cx.app(), [&](BlockEditor& e, Context<BlockEditor>& ec) {
        e.run_mermaid_action(MermaidMenuAction{K::ToggleSourcePanel}, w, ec);
      });
    });
    // An empty selection at the end of the text is the cursor; the completions depend on what
    // stands before it.
    source().update(app.app(), [&](::source_editor::MarkupEditor& m, Context<::source_editor::MarkupEditor>& cx) {
      m.select_range(m.text().size(), m.text().size(), cx);
    });
    app.run_until_parked();
    EXPECT_FALSE(win->bounds("mermaid-completions"));
    win->keystrokes("ctrl-space");
    ASSERT_TRUE(win->bounds("mermaid-completions"));
    // Rows are numbered from 0, so finding the last expected one and missing the next fixes the
    // count exactly.
    EXPECT_TRUE(win->bounds("mermaid-completion#" + std::to_string(c.rows - 1)));
    EXPECT_FALSE(win->bounds("mermaid-completion#" + std::to_string(c.rows)));
    if (!c.keys.empty()) win->keystrokes(c.keys);
    EXPECT_EQ(block().mermaid().source_completion_index, c.index);
    win->keystrokes("tab");
    // Tab replaces the word before the cursor and leaves the rest: in "flowchart l" the "l"
    // becomes "LR", and the line break and indent come with the completion.
    EXPECT_EQ(source().read(app.app()).text(), c.after);
    EXPECT_EQ(block().text, c.after);
    // Accepting hides the list, even where the new cursor has completions.
    app.run_until_parked();
    EXPECT_FALSE(block().mermaid().source_completion_open);
    EXPECT_FALSE(win->bounds("mermaid-completions"));
  }

  // Typing narrows the list; Escape hides it and Cmd/Ctrl+Space brings it back; a click picks.
  open_source("");
  focus();
  win->update([&](Host& h, Window& w, Context<Host>& cx) {
    h.editor.update(cx.app(), [&](BlockEditor& e, Context<BlockEditor>& ec) {
      e.run_mermaid_action(MermaidMenuAction{K::ToggleSourcePanel}, w, ec);
    });
  });
  win->keystrokes("ctrl-space");
  // An empty source fits at least 25 completions; the two letters typed next leave one.
  EXPECT_TRUE(win->bounds("mermaid-completion#24"));
  win->type("se");
  EXPECT_TRUE(win->bounds("mermaid-completion#0"));
  EXPECT_FALSE(win->bounds("mermaid-completion#1"));
  win->keystrokes("escape");
  EXPECT_FALSE(win->bounds("mermaid-completions"));
  // Escape closes the list without undoing what was typed, so the same word can be completed once
  // the list is back.
  EXPECT_EQ(source().read(app.app()).text(), "se");
  win->keystrokes("ctrl-space");
  ASSERT_TRUE(win->bounds("mermaid-completion#0"));
  win->click("mermaid-completion#0");
  EXPECT_EQ(source().read(app.app()).text(), "sequenceDiagram\n    ");
  // A click on a row must not take the focus from the source field, or the typing below would go
  // elsewhere.
  EXPECT_TRUE(source().read(app.app()).focus_handle().is_focused(win->window()));
  app.run_until_parked();
  EXPECT_FALSE(win->bounds("mermaid-completions"));
  // Typing on shows the list again where the cursor has completions.
  win->type("S");
  EXPECT_TRUE(win->bounds("mermaid-completions"));
  win->keystrokes("backspace");
  // Nothing fits "gra": the list stays hidden, and Down moves nothing.
  type("gra");
  // The cursor goes behind the three letters, so that "gra" is the word the completions are
  // matched against.
  source().update(app.app(), [&](::source_editor::MarkupEditor& m, Context<::source_editor::MarkupEditor>& cx) {
    m.select_range(3, 3, cx);
  });
  win->keystrokes("ctrl-space");
  EXPECT_FALSE(win->bounds("mermaid-completions"));
}

// Rasterizes every image as a grey square of the asked size.
struct GreyLoader : ImageLoader {
  // The sizes asked for, in order. The test keeps its own shared pointer to the loader and
  // searches this list afterwards.
  std::vector<Size> sizes;
  std::expected<std::shared_ptr<const Bitmap>, std::string> load(const ImageSource&, Size size) override {
    sizes.push_back(size);
    auto b = std::make_shared<Bitmap>();
    // At least one pixel a side, so a size of zero still gives a bitmap with content; fractions
    // are cut off.
    b->width = static_cast<uint32_t>(std::max(size.width, 1.0f));
    b->height = static_cast<uint32_t>(std::max(size.height, 1.0f));
    // Four bytes to a pixel. The width is widened first so that the product is worked out in
    // size_t and not in 32 bits.
    b->bgra.assign(static_cast<size_t>(b->width) * b->height * 4, 128);
    return b;
  }
};

TEST_F(MermaidBlock, LensFollowsThePointerOverTheFittedPreview) {
  auto loader = std::make_shared<GreyLoader>();
  // Set before the block opens, so that the images of its first frame go through this loader too.
  app.set_image_loader(loader);
  open_source("flowchart LR\nA --> B --> C");
  focus();
  const std::string lens_id = "diagram-magnifier-" + std::to_string(win->root(app).editor.entity_id());
  win->update([&](Host& h, Window& w, Context<Host>& cx) {
    h.editor.update(cx.app(), [&](BlockEditor& e, Context<BlockEditor>& c) {
      e.run_mermaid_action(MermaidMenuAction{K::ToggleLens}, w, c);
    });
  });
  app.run_until_parked();
  auto preview = win->bounds("mermaid-preview");
  ASSERT_TRUE(preview);
  win->mouse_move(preview->center());
  app.run_until_parked();
  auto lens = win->bounds(lens_id);
  ASSERT_TRUE(lens);
  EXPECT_FLOAT_EQ(lens->size.width, 156);
  EXPECT_TRUE(block().mermaid().magnifier_lens_cache);
  // The raster asked for is 2.5 times the picture on screen.
  const MermaidPreview shown = std::get<MermaidPreview>(
      mermaid::preview_result(*block().mermaid().mermaid_preview_state.rendered, true, 1.0f, 600.0f - 18, kInf,
                              mermaid::text_scale(role_typography(block().document_style(), 0).font_size)));
  // Searched rather than taken from a fixed place, since the loader records other requests as
  // well. The width is rounded down: a picture 200 px wide must have been asked for at 500. The 18
  // taken off the block's 600 is 8 px padding and 1 px border on both sides.
  EXPECT_NE(std::find_if(loader->sizes.begin(), loader->sizes.end(),
                         [&](Size s) { return s.width == std::floor(shown.display_size.first * 2.5f); }),
            loader->sizes.end());

  // Up and left of the preview by 50 px: leaving it must clear the stored pointer as well as hide
  // the lens, or the next frame could draw it again.
  win->mouse_move(Point{preview->left() - 50, preview->top() - 50});
  app.run_until_parked();
  EXPECT_FALSE(block().mermaid().magnifier_pointer);
  EXPECT_FALSE(win->bounds(lens_id));
}

TEST_F(MermaidBlock, ActionsButtonTogglesTheMenuFromTheKeyboard) {
  open_source("flowchart TD\nA --> B");
  focus();
  ASSERT_TRUE(win->bounds("mermaid-actions"));
  win->update([&](Host& h, Window& w, Context<Host>& cx) {
    // Focuses the button directly, so that Enter is handled by it and no pointer takes part.
    h.editor.read(cx.app()).mermaid().mermaid_button_focus->focus(w);
    cx.notify();
  });
  app.run_until_parked();
  win->keystrokes("enter");
  ASSERT_TRUE(block().mermaid().mermaid_menu_open);
  auto preview = win->bounds("mermaid-preview");
  ASSERT_TRUE(preview);
  // A menu opened by key has no click position to appear at.
  EXPECT_EQ(block().mermaid().mermaid_menu_position, preview->origin);  // the preview's corner
  ASSERT_TRUE(win->bounds("mermaid-actions-menu"));
  win->keystrokes("escape");
  EXPECT_FALSE(block().mermaid().mermaid_menu_open);
  // Closing by Escape hands the focus to the block itself, not back to the button that opened the
  // menu.
  EXPECT_TRUE(block().focus_handle.is_focused(win->window()));
}

}  // namespace
}  // namespace block_editor::testing
