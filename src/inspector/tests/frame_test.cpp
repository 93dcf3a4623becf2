// The inspector's frame through the window: where and when it is drawn, its
// tabs, the sections each tab shows and in which order, the Export cards
// and the Review tab.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor_app/hooks.h"
#include "editor_app_fenced_code/fenced_code.h"
#include "inspector/tests/fixture.h"
#include "window_frame/canvas.h"

namespace nuv::inspector::testing {
namespace {

namespace ea = editor_app;
using ea::ViewMode;

// A slot renderer that draws one marked section.
SectionRenderer probe(std::string id) {
  // The id is captured by copy because the slot keeps this closure and runs it on later renders,
  // long after probe() has returned.
  return [id](const PanelContext&) {
    std::vector<ui::AnyElement> out;
    // The id doubles as the visible text. The fixed height of 20 px makes stacked probes start at
    // different heights, which order() needs to tell them apart.
    out.push_back(ui::div().id(ui::ElementId(id)).h(ui::px(20)).child(id));
    return out;
  };
}

// A window whose tab slots draw marked sections.
struct ProbedWindow : InspectorWindow {
  // The base constructor has already run install_inspector, so the assignments below replace the
  // slots after it and have the last word. The window is therefore fully set up before the first
  // document is opened.
  explicit ProbedWindow(ui::Size size = {1200, 800}) : InspectorWindow(size) {
    auto& s = inspector_sections(t.app());
    s.document_style = probe("probe-document-style");
    s.page_setup = probe("probe-page-setup");
    s.text_block = probe("probe-text-block");
    s.text_fonts = probe("probe-text-fonts");
    s.statistics = probe("probe-statistics");
    // A heading and a paragraph give two blocks, at indices 0 and 1. The tests below rely on this:
    // they focus block 1 and use 7 as an index that does not exist.
    open("# Title\n\nText.\n");
  }
  // open() leaves editing unlocked, so a test of the locked state has to come through here
  // afterwards. The notify asks for a new frame and with() runs until parked, so bounds read after
  // the call belong to the new state.
  void set(ViewMode mode, bool unlocked) {
    with([&](EditorApp& e, ui::Window&, Ctx& cx) {
      e.view_mode = mode;
      e.editing_enabled = unlocked;
      cx.notify();
    });
  }
  // The shown sections among the given ids, top to bottom.
  std::vector<std::string> order(const std::vector<std::string>& ids) const {
    // The vertical position comes first in the pair, so the plain sort orders by height on screen.
    // For example {40, "b"} and {10, "a"} give "a", "b"; two sections at the same height would
    // fall back to the order of their ids.
    std::vector<std::pair<float, std::string>> found;
    // Ids without bounds are skipped, so comparing the result with a list checks which sections
    // are present as well as their order.
    for (const auto& id : ids)
      if (auto b = win->bounds(id)) found.emplace_back(b->origin.y, id);
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& [y, id] : found) out.push_back(id);
    return out;
  }
};

// Only the candidates handed to order(); the sequence here does not matter, and a section missing
// from this list would not be noticed.
const std::vector<std::string> kDocumentSections = {"reading-typography-panel", "probe-document-style",
                                                    "probe-page-setup"};

TEST(InspectorFrame, ShownAndPlacedByViewWidthAndSwitches) {
  struct Case {
    const char* name;
    ViewMode mode;
    float width;
    bool switch_on, focus, compare;
    bool shown, floats;
  };
  // The 920 and 919 rows pin the edge in Pages: at 920 the panel still sits beside the document,
  // one pixel less and it floats. Flow stays docked even at 700. The last three rows each change
  // one switch, so each is shown to hide the panel by itself.
  const Case cases[] = {
      {"pages wide", ViewMode::Pages, 1200, true, false, false, true, false},
      {"pages at 920", ViewMode::Pages, 920, true, false, false, true, false},
      {"pages at 919", ViewMode::Pages, 919, true, false, false, true, true},
      {"flow narrow", ViewMode::Flow, 700, true, false, false, true, false},
      {"source", ViewMode::Source, 1200, true, false, false, false, false},
      {"switched off", ViewMode::Pages, 1200, false, false, false, false, false},
      {"focus mode", ViewMode::Flow, 1200, true, true, false, false, false},
      {"version compare", ViewMode::Pages, 1200, true, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The width is fixed when the window is made, so each row gets its own window.
    InspectorWindow w({c.width, 800});
    w.open("Text.\n");
    w.with([&](EditorApp& e, ui::Window&, Ctx& cx) {
      e.view_mode = c.mode;
      e.show_right_sidebar = c.switch_on;
      e.focus_mode = c.focus;
      e.version_compare_open = c.compare;
      cx.notify();
    });
    auto panel = w.win->bounds("right-inspector");
    // This must stop the case on a mismatch, since the checks below dereference the panel's
    // bounds.
    ASSERT_EQ(panel.has_value(), c.shown);
    // The views leave the panel's width free only while it is drawn.
    EXPECT_EQ(window_frame::right_panel_drawn(w.e(), w.t.app()), c.shown);
    if (!c.shown) continue;
    EXPECT_FLOAT_EQ(panel->size.width, kPanelWidth);
    // The panel ends flush with the window's right edge, docked or floating: at 919 it starts at
    // 919 minus kPanelWidth.
    EXPECT_FLOAT_EQ(panel->origin.x + panel->size.width, c.width);
    EXPECT_EQ(w.shown("inspector-overlay"), c.floats);
    EXPECT_EQ(w.shown("document-area"), !c.floats);
    if (!c.floats) {
      auto document = w.win->bounds("document-area");
      ASSERT_TRUE(document);
      // Half a pixel of slack allows for rounding in the layout; beyond that the document may not
      // reach under the panel.
      EXPECT_LE(document->origin.x + document->size.width, panel->origin.x + 0.5f);
    }
    EXPECT_TRUE(w.shown(kScrollId));
  }
}

TEST(InspectorFrame, TabClickSelectsAndTheTabSurvivesHiding) {
  ProbedWindow w;
  EXPECT_EQ(w.e().inspector_tab, InspectorTab::Document);
  // Statistics appears twice in a row to show that clicking the selected tab keeps it selected
  // instead of toggling it off.
  const std::vector<std::pair<const char*, InspectorTab>> tabs = {{"tooltip:Text", InspectorTab::Text},
                                                                  {"tooltip:Review", InspectorTab::Review},
                                                                  {"tooltip:Export", InspectorTab::Export},
                                                                  {"tooltip:Statistics", InspectorTab::Statistics},
                                                                  {"tooltip:Statistics", InspectorTab::Statistics},
                                                                  {"tooltip:Document", InspectorTab::Document}};
  for (const auto& [id, tab] : tabs) {
    w.click(id);
    EXPECT_EQ(w.e().inspector_tab, tab) << id;
    // The enum value indexes kTabs, so the table has to stay in the order of InspectorTab.
    const ui::AccessNode* node = w.win->access_node(std::string("tab:") + std::string(kTabs[size_t(tab)].name));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->toggled, std::optional<bool>(true));
  }
  w.click("tooltip:Statistics");
  // Source view does not draw the panel, yet the chosen tab lives in the window and is back when
  // Flow draws the panel again.
  w.set(ViewMode::Source, true);
  EXPECT_FALSE(w.shown("right-inspector"));
  w.set(ViewMode::Flow, true);
  EXPECT_EQ(w.e().inspector_tab, InspectorTab::Statistics);
  EXPECT_TRUE(w.shown("probe-statistics"));
}

TEST(InspectorFrame, DocumentTabSectionsByViewAndLock) {
  struct Case {
    ViewMode mode;
    bool unlocked;
    std::vector<std::string> sections;
  };
  const Case cases[] = {
      {ViewMode::Pages, true, {"probe-document-style", "probe-page-setup"}},
      {ViewMode::Pages, false, {"probe-document-style", "probe-page-setup"}},
      {ViewMode::Flow, true, {"probe-document-style"}},
      {ViewMode::Flow, false, {"reading-typography-panel", "probe-document-style"}},
  };
  // One window runs through all rows, so a section left over from the previous view or lock state
  // would fail the next row.
  ProbedWindow w;
  for (const Case& c : cases) {
    w.set(c.mode, c.unlocked);
    EXPECT_EQ(w.order(kDocumentSections), c.sections) << int(c.mode) << c.unlocked;
  }
}

TEST(InspectorFrame, TextTabShowsFontsWithoutAFocusedBlockAndBlockSectionsWithOne) {
  ProbedWindow w;
  w.click("tooltip:Text");
  EXPECT_TRUE(w.shown("probe-text-fonts"));
  EXPECT_FALSE(w.shown("probe-text-block"));
  EXPECT_TRUE(w.shown("inspector-text-hint"));
  w.with([](EditorApp& e, ui::Window& window, Ctx& cx) {
    e.block_editors.at(1).read(cx.app()).focus_handle.focus(window);
    cx.notify();
  });
  EXPECT_TRUE(w.shown("probe-text-block"));
  EXPECT_FALSE(w.shown("probe-text-fonts"));
  EXPECT_FALSE(w.shown("inspector-text-hint"));
  // A recorded block that the list no longer holds counts as none.
  w.with([](EditorApp& e, ui::Window& window, Ctx& cx) {
    // Focus leaves the block editor first, so that the stale index 7 is all that could still point
    // to a block.
    e.focus_handle.focus(window);
    e.focused_block = 7;
    cx.notify();
  });
  EXPECT_TRUE(w.shown("probe-text-fonts"));
  // A valid recorded index is enough for the block sections; no block editor is given the focus
  // here.
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) {
    e.focused_block = 0;
    cx.notify();
  });
  EXPECT_TRUE(w.shown("probe-text-block"));
}

TEST(InspectorFrame, CodeBlockCommandShowsThePanelOnTheTextTab) {
  ProbedWindow w;
  // The panel is hidden for two reasons at once, so the command has to undo both the switch and
  // focus mode.
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) {
    e.show_right_sidebar = false;
    e.focus_mode = true;
    cx.notify();
  });
  w.with([](EditorApp& e, ui::Window& window, Ctx& cx) {
    e.block_editors.at(1).read(cx.app()).focus_handle.focus(window);
    editor_app_fenced_code::create_code_block(e, window, cx);
  });
  EXPECT_FALSE(w.e().focus_mode);
  EXPECT_TRUE(w.e().show_right_sidebar);
  EXPECT_EQ(w.e().inspector_tab, InspectorTab::Text);
  EXPECT_TRUE(w.shown("right-inspector"));
}

TEST(InspectorFrame, ExportTabListsSevenCardsAndRunsTheirTargets) {
  ProbedWindow w;
  std::vector<std::string> ran;
  auto& hooks = w.t.app().global<ea::EditorAppHooks>();
  // The name is copied into each hook, while all hooks share `ran` by reference and so record one
  // common sequence.
  auto record = [&ran](std::string name) {
    return [&ran, name](EditorApp&, ui::Window&, Ctx&) { ran.push_back(name); };
  };
  hooks.export_html = record("html");
  hooks.export_pdf = record("pdf");
  hooks.export_rtf = record("rtf");
  hooks.export_docx = record("docx");
  hooks.export_package = record("package");
  hooks.export_epub = record("epub");
  hooks.start_print = record("print");
  w.click("tooltip:Export");
  // Starting below zero lets the first card pass even at the very top; after that each card must
  // lie strictly lower than the one before.
  float last = -1;
  for (const ExportAction& action : kExportActions) {
    auto b = w.win->bounds(action.id);
    ASSERT_TRUE(b) << action.id;
    EXPECT_GT(b->origin.y, last) << action.id;
    last = b->origin.y;
  }
  // Printing is allowed while the document is locked for reading.
  w.set(ViewMode::Pages, false);
  // The cards are clicked in table order, so the expected list checks both that each card reaches
  // its own hook and that none runs twice.
  for (const ExportAction& action : kExportActions) w.click(action.id);
  EXPECT_EQ(ran, (std::vector<std::string>{"html", "pdf", "rtf", "docx", "package", "epub", "print"}));
}

TEST(InspectorFrame, ReviewTabShowsThePanelUnlessLocalFeedbackIsOpen) {
  ProbedWindow w;
  w.click("tooltip:Review");
  EXPECT_TRUE(w.shown("review-panel"));
  // No second review column beside the inspector.
  EXPECT_FALSE(w.shown("review-column"));
  auto& local = editor_app_review::review_window_state(w.t.app(), w.e().window_id).local;
  local.dialog_open = true;
  // The dialog flag is set outside any window update, so an empty update with a notify is needed
  // to draw the change.
  w.with([](EditorApp&, ui::Window&, Ctx& cx) { cx.notify(); });
  EXPECT_TRUE(w.shown("inspector-local-feedback-open"));
  // The dialog may hold the panel; the inspector does not.
  const auto inspector = w.win->bounds("right-inspector");
  ASSERT_TRUE(inspector);
  // The same id may be drawn by the dialog, so presence alone proves nothing; a panel starting
  // left of the inspector's edge is not the inspector's own.
  if (auto panel = w.win->bounds("review-panel")) {
    EXPECT_LT(panel->origin.x, inspector->origin.x);
  }
  editor_app_review::review_window_state(w.t.app(), w.e().window_id).local.dialog_open = false;
  w.with([](EditorApp&, ui::Window&, Ctx& cx) { cx.notify(); });
  EXPECT_TRUE(w.shown("review-panel"));
}

}  // namespace
}  // namespace nuv::inspector::testing
