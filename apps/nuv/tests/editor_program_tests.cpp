// The program's shell around the real editor view, headless: the main
// window it opens, the key map against the registered actions, and the quit
// and close prompts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "seen_profile.h"
#include "app_runtime/key_map.h"
#include "app_runtime/main_window.h"
#include "app_runtime/program.h"
#include "editor_app/hooks.h"
#include "editor_modes/modes.h"
#include "editor_modes/window_modes.h"
#include "nuv/editor_program.h"
#include "nuv_document/lib.h"
#include "platform/ui/test/test_app.h"
#include "text_input/text_input.h"

namespace {

namespace ui = platform::ui;
namespace ar = app_runtime;
using nuv::editor_app::EditorApp;

// Keeps the per-user folder of the editor inside the test's own folder.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nuv_program::prepare_application(t.app());
    ar::set_application_control(t.app(), {{}, [this] { ++quits; }});
    nuv_program::register_application_listeners(t.app(), slot, quitting);
  }

  EditorApp& editor(ui::WindowId id) {
    return *static_cast<EditorApp*>(t.app().window(id)->root().entity.cell()->value());
  }
  void dispatch(const ui::Action& action) {
    for (const auto& l : t.app().app_action_listeners())
      if (l.type == action.type()) l.fn(action, t.app());
    t.run_until_parked();
  }
  // The main window with the program's key map, the caret put by a click on
  // the page into the empty paragraph of its start document.
  ui::test::AnyTestWindow window_with_caret() {
    ar::install_key_map(t.app());
    ar::show_main_window(slot, t.app());
    t.run_until_parked();
    ui::test::AnyTestWindow win(t, *slot->window);
    const auto page = win.bounds("editor-scroll-container");
    EXPECT_TRUE(page);
    if (page) win.click_at({page->center().x, page->top() + 250});
    t.run_until_parked();
    return win;
  }
  // Runs `f` as an update of the main window's editor.
  template <class F>
  void update_editor(F&& f) {
    (void)ui::WindowHandle<EditorApp>(*slot->window).update(t.app(), std::forward<F>(f));
  }
  // The main window shows `text` as the document at `path`, in `mode`.
  void show_document(const std::filesystem::path& path, const std::string& text,
                     editor_modes::EditorMode mode = editor_modes::EditorMode::Flow) {
    update_editor([&](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>& cx) {
      ed.install_document_text(path.string(), text, cx);
      editor_modes::set_editor_mode(ed, mode, w, cx);
    });
    t.run_until_parked();
  }
  const ui::test::TestDialogs::Request* last_message() {
    const auto& requests = t.dialogs().requests();
    return requests.empty() ? nullptr : &requests.back();
  }

  nuv_program::testing::SeenProfile profile_{"nuv-program-test-"};
  const std::filesystem::path dir_ = profile_.path();
  ui::test::TestApp t;
  ar::MainWindowSlot slot = ar::make_main_window_slot();
  ar::QuitFlag quitting = ar::make_quit_flag();
  int quits = 0;
};

TEST_F(ProgramTest, MainWindowHostsTheEditorWithItsFocus) {
  ar::show_main_window(slot, t.app());
  ASSERT_TRUE(slot->window);
  ui::Window* w = t.app().window(*slot->window);
  t.run_until_parked();
  EXPECT_EQ(t.native_window(*slot->window)->bounds(), (ui::Bounds{{50, 50}, {1280, 850}}));
  EXPECT_EQ(t.native_window(*slot->window)->title(), "NUV \u2014 Quillane \u2014 v1.17.127");
  EXPECT_TRUE(w->is_focused(editor(*slot->window).focus_handle.id()));
  EXPECT_EQ(ar::main_windows(t.app()), (std::vector<ui::WindowId>{*slot->window}));
  EXPECT_TRUE(w->element_bounds("editor-app-root"));
}

TEST_F(ProgramTest, KeyMapBindsEveryRegisteredActionOfTheViews) {
  ar::KeyMapReport report = ar::install_key_map(t.app());
  EXPECT_TRUE(report.errors.empty());
  // The text field's, the Source editor's and the window's actions all
  // exist; only block editor actions may still be missing from its module.
  for (const auto& name : report.unknown_actions) EXPECT_TRUE(name.starts_with("block_editor::")) << name;
  EXPECT_EQ(t.app().key_bindings().size() + 0, [&] {
    size_t bound = 0;
    for (const auto& e : ar::key_map()) {
      bool unknown = false;
      for (const auto& name : report.unknown_actions) unknown = unknown || name == e.action;
      if (!unknown) ++bound;
    }
    return bound;
  }());
}

TEST_F(ProgramTest, QuitWithoutChangesQuitsAtOnce) {
  ar::show_main_window(slot, t.app());
  t.run_until_parked();
  dispatch(editor_host::QuitApplication{});
  EXPECT_EQ(t.dialogs().requests().size(), 0u);
  EXPECT_EQ(quits, 1);
}

TEST_F(ProgramTest, QuitWithUnsavedChangesAsksAndCancelKeepsTheWindow) {
  ar::show_main_window(slot, t.app());
  t.run_until_parked();
  editor(*slot->window).unsaved_origin = true;
  dispatch(editor_host::QuitApplication{});
  const auto* prompt = last_message();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->text, "Save changes before quitting?");
  EXPECT_EQ(prompt->buttons, (std::vector<std::string>{"Save", "Don't Save", "Cancel"}));
  EXPECT_TRUE(t.dialogs().press_button(2));
  t.run_until_parked();
  EXPECT_EQ(quits, 0);
  EXPECT_EQ(ar::main_windows(t.app()).size(), 1u);
  EXPECT_EQ(editor(*slot->window).status_message, "Action canceled; document preserved");
  // Asked again, leaving the changes quits.
  dispatch(editor_host::QuitApplication{});
  EXPECT_TRUE(t.dialogs().press_button(1));
  t.run_until_parked();
  EXPECT_EQ(quits, 1);
}

TEST_F(ProgramTest, QuitStopsWhenTheDocumentChangesDuringThePrompt) {
  ar::show_main_window(slot, t.app());
  t.run_until_parked();
  editor(*slot->window).unsaved_origin = true;
  dispatch(editor_host::QuitApplication{});
  // An edit while the dialog is open: the page footer changes.
  ui::WindowHandle<EditorApp>(*slot->window).update(t.app(), [](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
    e.footer_input.update(cx.app(), [](text_input::TextInput& f, ui::Context<text_input::TextInput>& c) {
      f.set_text("Footer", text_input::Placement::End, c);
    });
  });
  EXPECT_TRUE(t.dialogs().press_button(1));
  t.run_until_parked();
  EXPECT_EQ(quits, 0);
  EXPECT_EQ(editor(*slot->window).status_kind, 2);
}

TEST_F(ProgramTest, WindowManagerCloseAsksForADirtyDocument) {
  ar::show_main_window(slot, t.app());
  t.run_until_parked();
  ui::WindowId id = *slot->window;
  editor(id).unsaved_origin = true;
  EXPECT_FALSE(t.app().request_close(id));
  t.run_until_parked();
  const auto* prompt = last_message();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->text, "Save changes before closing this window?");
  EXPECT_TRUE(t.dialogs().press_button(2));  // Cancel: the window stays
  t.run_until_parked();
  EXPECT_EQ(ar::main_windows(t.app()).size(), 1u);
  EXPECT_FALSE(t.app().request_close(id));
  t.run_until_parked();
  EXPECT_TRUE(t.dialogs().press_button(1));  // Don't Save: it closes
  t.run_until_parked();
  EXPECT_TRUE(ar::main_windows(t.app()).empty());
  // A clean window closes without a question.
  ar::show_main_window(slot, t.app());
  t.run_until_parked();
  size_t asked = t.dialogs().requests().size();
  EXPECT_FALSE(t.app().request_close(*slot->window));
  t.run_until_parked();
  EXPECT_EQ(t.dialogs().requests().size(), asked);
  EXPECT_TRUE(ar::main_windows(t.app()).empty());
}

// The title bar's Close button is the window's own close button: with an
// in-window dialog open it closes the window exactly as the window
// manager's close request does.
TEST_F(ProgramTest, TheTitleBarCloseButtonClosesOverAnOpenDialog) {
  using Opener = nuv::editor_app::EditorAppHooks::Command nuv::editor_app::EditorAppHooks::*;
  struct Case {
    const char* dialog;
    Opener open;
    const char* shown;
  };
  const Case dialogs[] = {
      {"onboarding", &nuv::editor_app::EditorAppHooks::open_onboarding, "onboarding:overlay"},
      {"insert link", &nuv::editor_app::EditorAppHooks::begin_insert_link, "insert-backdrop"},
  };
  for (const Case& c : dialogs)
    for (const bool title_bar : {true, false}) {
      SCOPED_TRACE(std::string(c.dialog) + (title_bar ? " / title bar" : " / window manager"));
      ui::test::AnyTestWindow win = window_with_caret();
      const ui::WindowId id = win.window().id();
      update_editor([&](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>& cx) {
        auto& hooks = cx.app().global<nuv::editor_app::EditorAppHooks>();
        ASSERT_TRUE(hooks.*c.open);
        (hooks.*c.open)(ed, w, cx);
      });
      t.run_until_parked();
      ASSERT_TRUE(win.bounds(c.shown));
      if (title_bar)
        win.click("windows-caption-close");
      else
        t.app().request_close(id);
      t.run_until_parked();
      EXPECT_EQ(t.app().window(id), nullptr);
      EXPECT_TRUE(ar::main_windows(t.app()).empty());
    }
}

TEST_F(ProgramTest, VetoedQuitWarnsInTheStatusLine) {
  ar::show_main_window(slot, t.app());
  t.run_until_parked();
  ar::update_lifecycle(t.app()).quit_check = [] { return std::optional<std::string>("an update is being prepared"); };
  dispatch(editor_host::QuitApplication{});
  t.run_until_parked();
  EXPECT_EQ(quits, 0);
  EXPECT_EQ(editor(*slot->window).status_message, "Quit canceled: an update is being prepared");
  EXPECT_EQ(editor(*slot->window).status_kind, 2);
}

}  // namespace

// The empty document of a start without a file, in each view that draws
// blocks: a click on the page below its empty first paragraph puts the caret
// there, and typing writes into it.
class StartDocumentTest : public ProgramTest, public ::testing::WithParamInterface<editor_modes::EditorMode> {};

TEST_P(StartDocumentTest, ClickOnThePageThenTypeWritesIntoItsParagraph) {
  ar::show_main_window(slot, t.app());
  t.run_until_parked();
  ui::test::AnyTestWindow win(t, *slot->window);
  EditorApp& e = editor(*slot->window);
  update_editor([&](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>& cx) {
    editor_modes::set_editor_mode(ed, GetParam(), w, cx);
  });
  t.run_until_parked();
  const auto page = win.bounds("editor-scroll-container");
  ASSERT_TRUE(page);
  win.click_at({page->center().x, page->top() + 250});
  t.run_until_parked();
  win.type("Hello");
  t.run_until_parked();
  const auto& paragraph = e.block_editors.at(0).read(t.app());
  EXPECT_TRUE(win.window().is_focused(paragraph.focus_handle.id()));
  EXPECT_EQ(paragraph.block_data().text, "Hello");
  EXPECT_EQ(e.block_editors.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Views, StartDocumentTest,
                         ::testing::Values(editor_modes::EditorMode::Flow, editor_modes::EditorMode::Pages),
                         [](const auto& info) { return std::string(editor_modes::display_name(info.param)); });

// Pages: a press in a page's margins or on its header strip puts the caret beside the text of the nearest block, as a press beside
// its text does, and typing goes there.
TEST_F(ProgramTest, APressInAPagesMarginPutsTheCaretInTheNearestBlock) {
  ar::show_main_window(slot, t.app());
  t.run_until_parked();
  ui::test::AnyTestWindow win(t, *slot->window);
  EditorApp& e = editor(*slot->window);
  update_editor([&](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>& cx) {
    editor_modes::set_editor_mode(ed, editor_modes::EditorMode::Pages, w, cx);
  });
  t.run_until_parked();
  const auto area = win.bounds("editor-scroll-container");
  ASSERT_TRUE(area);
  win.click_at({area->center().x, area->top() + 250});
  t.run_until_parked();
  win.type("abc def");
  t.run_until_parked();
  const auto sheet = win.bounds("page-sheet#0");
  const auto header = win.bounds("page-header");
  const auto row = win.bounds("block-scroll-anchor#0");
  ASSERT_TRUE(sheet && header && row);
  struct Case {
    const char* where;
    ui::Point at;
    std::size_t caret;
  } cases[] = {
      {"header, left", {sheet->left() + 2, header->center().y}, 0},
      {"header, right", {sheet->right() - 2, header->center().y}, 7},
      {"left margin", {sheet->left() + 2, row->center().y}, 0},
      {"right margin", {sheet->right() - 2, row->center().y}, 7},
      {"top margin, left", {sheet->left() + 2, sheet->top() + 2}, 0},
  };
  const auto& paragraph = e.block_editors.at(0).read(t.app());
  for (const Case& c : cases) {
    win.click_at(c.at);
    t.run_until_parked();
    EXPECT_TRUE(win.window().is_focused(paragraph.focus_handle.id())) << c.where;
    EXPECT_EQ(paragraph.selection.start, c.caret) << c.where;
    EXPECT_EQ(paragraph.selection.end, c.caret) << c.where;
  }
  win.type("!");
  t.run_until_parked();
  EXPECT_EQ(paragraph.block_data().text, "!abc def");
  EXPECT_EQ(e.block_editors.size(), 1u);
}

namespace {

// A list written in a new document with the keys alone: Ctrl+L starts it,
// Enter adds items (beside a nested one too), Tab and Shift+Tab move them in
// and out, Enter on an empty item leaves the list. Every step reaches the
// source, which reads back as the blocks on screen.
TEST_F(ProgramTest, AListTypedWithTheKeysReachesTheSource) {
  ui::test::AnyTestWindow win = window_with_caret();
  EditorApp& e = editor(*slot->window);
  using nuv_document::BlockType;
  const BlockType para = BlockType::paragraph(), outer = BlockType::bullet_list(0), inner = BlockType::bullet_list(1);
  struct Step {
    const char* keys;
    const char* text;
    std::vector<std::pair<BlockType, std::string>> blocks;
  } steps[] = {
      {"", "Pack:", {{para, "Pack:"}}},
      {"enter ctrl-l", "hat", {{para, "Pack:"}, {outer, "hat"}}},
      {"enter tab", "straw hat", {{para, "Pack:"}, {outer, "hat"}, {inner, "straw hat"}}},
      {"enter", "cap", {{para, "Pack:"}, {outer, "hat"}, {inner, "straw hat"}, {inner, "cap"}}},
      {"enter shift-tab", "towel", {{para, "Pack:"}, {outer, "hat"}, {inner, "straw hat"}, {inner, "cap"}, {outer, "towel"}}},
      {"enter tab", "", {{para, "Pack:"}, {outer, "hat"}, {inner, "straw hat"}, {inner, "cap"}, {outer, "towel"}, {inner, ""}}},
      {"enter", "", {{para, "Pack:"}, {outer, "hat"}, {inner, "straw hat"}, {inner, "cap"}, {outer, "towel"}, {outer, ""}}},
      {"enter", "Done.", {{para, "Pack:"}, {outer, "hat"}, {inner, "straw hat"}, {inner, "cap"}, {outer, "towel"}, {para, "Done."}}},
  };
  for (const Step& s : steps) {
    const std::string step = std::string(s.keys) + " " + s.text;
    if (*s.keys) win.keystrokes(s.keys);
    t.run_until_parked();
    if (*s.text) win.type(s.text);
    t.run_until_parked();
    EXPECT_EQ(e.status_message, "") << step;
    std::vector<std::pair<BlockType, std::string>> shown;
    for (const auto& b : e.block_editors) shown.emplace_back(b.read(t.app()).block_type, b.read(t.app()).text);
    EXPECT_EQ(shown, s.blocks) << step;
    std::vector<std::pair<BlockType, std::string>> read_back;
    for (const auto& b : nuv_document::parse_markdown_with_mode(e.document_markdown(t.app()), nuv_document::kExtendedMode).blocks)
      read_back.emplace_back(b.block_type, b.text);
    EXPECT_EQ(read_back, s.blocks) << step << ": " << e.document_markdown(t.app());
  }
}

}  // namespace

namespace {

// A selection made with the pointer across three paragraphs of the program's
// window, by a drag or by Shift+click, goes with one Delete or Backspace, or
// is replaced by typed text.
struct CrossSelectionCase {
  bool drag;
  const char* keys;
  const char* typed;
};
class CrossSelectionTest : public ProgramTest, public ::testing::WithParamInterface<CrossSelectionCase> {};

TEST_P(CrossSelectionTest, APointerSelectionAcrossBlocksTakesTheEditingKeys) {
  const CrossSelectionCase& c = GetParam();
  ui::test::AnyTestWindow win = window_with_caret();
  EditorApp& e = editor(*slot->window);
  win.type("first one");
  win.keystrokes("enter");
  win.type("second one");
  win.keystrokes("enter");
  win.type("third one");
  t.run_until_parked();
  ASSERT_EQ(e.block_editors.size(), 3u);
  const auto a = e.block_editors[0].read(t.app()).text_bounds();
  const auto b = e.block_editors[2].read(t.app()).text_bounds();
  ASSERT_TRUE(a && b);
  const ui::Point from{a->left() + 30, a->top() + 6}, to{b->left() + 30, b->top() + 6};
  if (c.drag) {
    win.mouse_down(from);
    win.mouse_move(to, ui::MouseButton::Left);
    win.mouse_up(to);
  } else {
    ui::Modifiers shift;
    shift.shift = true;
    win.click_at(from);
    win.click_at(to, shift);
  }
  t.run_until_parked();
  if (*c.keys) win.keystrokes(c.keys);
  if (*c.typed) win.type(c.typed);
  t.run_until_parked();
  ASSERT_EQ(e.block_editors.size(), 1u);
  const std::string joined(e.block_editors[0].read(t.app()).text);
  EXPECT_TRUE(joined.starts_with("fir")) << joined;
  EXPECT_TRUE(joined.ends_with("one")) << joined;
  EXPECT_NE(joined.find(std::string(c.typed)), std::string::npos) << joined;
}

INSTANTIATE_TEST_SUITE_P(Gestures, CrossSelectionTest,
                         ::testing::Values(CrossSelectionCase{true, "delete", ""},
                                           CrossSelectionCase{false, "backspace", ""},
                                           CrossSelectionCase{false, "", "Z"}, CrossSelectionCase{true, "", "Z"}));

}  // namespace

namespace {

// Select All in the empty start document, then typing: the text reads as typed.
TEST_F(ProgramTest, TypingAfterSelectAllInTheEmptyDocumentKeepsItsOrder) {
  ui::test::AnyTestWindow win = window_with_caret();
  EditorApp& e = editor(*slot->window);
  win.keystrokes("ctrl-a");
  t.run_until_parked();
  win.type("abc");
  t.run_until_parked();
  ASSERT_EQ(e.block_editors.size(), 1u);
  EXPECT_EQ(e.block_editors[0].read(t.app()).text, "abc");
}

}  // namespace

namespace {

// Edits made with the keys and the clipboard in a document opened from a
// file, then saved: the file holds the Markdown a user expects, every byte
// the edit did not touch as it was, and it reads back as the blocks shown.
struct SavedEdit {
  const char* name;
  const char* document;
  std::pair<std::size_t, std::size_t> from, to;  // (block, byte offset); a selection when they differ
  const char* keys;                              // the clipboard holds `clipboard` before they run
  const char* clipboard;
  const char* typed;
  const char* status;
  const char* saved;
};

void PrintTo(const SavedEdit& c, std::ostream* os) { *os << c.name; }

class SavedEditTest : public ProgramTest, public ::testing::WithParamInterface<std::tuple<SavedEdit, editor_modes::EditorMode>> {};

TEST_P(SavedEditTest, SavedFileHoldsTheExpectedMarkdown) {
  const auto& [c, mode] = GetParam();
  ar::install_key_map(t.app());
  ar::show_main_window(slot, t.app());
  t.run_until_parked();
  ui::test::AnyTestWindow win(t, *slot->window);
  EditorApp& e = editor(*slot->window);
  const std::filesystem::path path = dir_ / "list.md";
  std::ofstream(path, std::ios::binary) << c.document;
  auto window = ui::WindowHandle<EditorApp>(*slot->window);
  show_document(path, c.document, mode);
  (void)window.update(t.app(), [&](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>& cx) {
    ed.block_editors.at(c.to.first).update(t.app(), [&](auto& b, auto& bc) {
      b.set_caret(c.to.second, bc);
      b.focus_handle.focus(w);
    });
    ed.focused_block = c.to.first;
    if (c.from != c.to) {
      ed.cross_block_selection = nuv::editor_app::CrossBlockSelection{c.from.first, c.from.second, c.to.first, c.to.second, false};
      t.app().global<nuv::editor_app::EditorAppHooks>().push_block_selection(ed, t.app());
    }
    cx.notify();
  });
  t.run_until_parked();
  t.clipboard().write(ui::ClipboardItem::text(c.clipboard));
  win.keystrokes(c.keys);
  t.run_until_parked();
  if (*c.typed) win.type(c.typed);
  t.run_until_parked();
  EXPECT_EQ(e.status_message, c.status);
  win.keystrokes("ctrl-s");
  t.run_until_parked();
  std::ifstream in(path, std::ios::binary);
  const std::string saved{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(saved, c.saved) << e.document_markdown(t.app());
  std::vector<std::pair<nuv_document::BlockType, std::string>> shown, read_back;
  for (const auto& b : e.block_editors) shown.emplace_back(b.read(t.app()).block_type, b.read(t.app()).text);
  for (const auto& b : nuv_document::parse_markdown_with_mode(saved, e.parse_mode()).blocks)
    read_back.emplace_back(b.block_type, b.text);
  EXPECT_EQ(read_back, shown);
}

const SavedEdit kSavedEdits[] = {
    // Markdown pasted into a new empty nested item (Enter at the end of the item before it).
    {"PasteStyledLine", "- hat\n  - straw\n\nEnd\n", {1, 5}, {1, 5}, "enter ctrl-v", "**bold** text", "",
     "Pasted Markdown", "- hat\n  - straw\n  - **bold** text\n\nEnd\n"},
    {"PasteTwoLines", "- hat\n  - straw\n\nEnd\n", {1, 5}, {1, 5}, "enter ctrl-v", "one\ntwo", "", "Pasted text",
     "- hat\n  - straw\n  - one\n  - two\n\nEnd\n"},
    {"PasteTwoParagraphs", "- hat\n  - straw\n\nEnd\n", {1, 5}, {1, 5}, "enter ctrl-v", "**a**\n\n*b*", "",
     "Pasted Markdown", "- hat\n  - straw\n\n**a**\n\n*b*\n\nEnd\n"},
    {"PasteListItems", "- hat\n  - straw\n\nEnd\n", {1, 5}, {1, 5}, "enter ctrl-v", "- x\n- y", "",
     "Pasted Markdown", "- hat\n  - straw\n- x\n- y\n\nEnd\n"},
    // An item made empty, moved in with Tab, then written.
    {"IndentEmptyItemThenType", "- hat\n- cap\n", {0, 3}, {0, 3}, "enter tab", "", "straw", "",
     "- hat\n  - straw\n- cap\n"},
    {"IndentEmptyItemThenPaste", "- hat\n- cap\n", {0, 3}, {0, 3}, "enter tab ctrl-v", "**bold** text", "",
     "Pasted Markdown", "- hat\n  - **bold** text\n- cap\n"},
    // The first item nested in another, emptied: it stands behind a blank
    // line while it is empty, and the list is tight again once it has text.
    {"EmptyFirstNestedItem", "- hat\n  - straw\n- cap\n", {1, 5}, {1, 5},
     "backspace backspace backspace backspace backspace", "", "", "", "- hat\n\n  - \n- cap\n"},
    {"RetypeFirstNestedItem", "- hat\n  - straw\n- cap\n", {1, 5}, {1, 5},
     "backspace backspace backspace backspace backspace", "", "hay", "", "- hat\n  - hay\n- cap\n"},
    // An item added with Enter, typed in and taken back with Backspace
    // (its text, then the item merged into the one before): the list's
    // source is as it was, with no blank or indent-only line left in it.
    {"NewItemTakenBack", "- one\n- two\n- three\n", {1, 3}, {1, 3}, "enter x backspace backspace", "", "", "",
     "- one\n- two\n- three\n"},
    {"NewIndentedItemTakenBack", "# Notes\n\n  * one\n  * two\n  * three\n", {2, 3}, {2, 3},
     "enter n e w backspace backspace backspace backspace", "", "", "", "# Notes\n\n  * one\n  * two\n  * three\n"},
    {"NewQuotedItem", "> - one\n> - two\n\nEnd\n", {0, 3}, {0, 3}, "enter", "", "new", "", "> - one\n> - new\n> - two\n\nEnd\n"},
    {"NewQuotedItemTakenBack", "> - one\n> - two\n\nEnd\n", {0, 3}, {0, 3}, "enter x backspace backspace", "", "",
     "", "> - one\n> - two\n\nEnd\n"},
    // A paragraph added with Enter, typed in and taken back: the blank
    // lines around it are as they were.
    {"NewParagraphTakenBack", "One\n\nTwo\n", {0, 3}, {0, 3}, "enter x backspace backspace", "", "", "",
     "One\n\nTwo\n"},
    {"ParagraphAfterHeadingTakenBack", "# T\n\n- a\n", {0, 1}, {0, 1}, "enter x y backspace backspace backspace", "",
     "", "", "# T\n\n- a\n"},
    // A cut from a paragraph into a list item keeps the list's marker.
    {"CutParagraphIntoItem", "Intro text\n\n- first item\n- second item\n", {0, 5}, {1, 6}, "ctrl-x", "", "", "Cut",
     "Intro\n\n- item\n- second item\n"},
};

INSTANTIATE_TEST_SUITE_P(
    Edits, SavedEditTest,
    ::testing::Combine(::testing::ValuesIn(kSavedEdits),
                       ::testing::Values(editor_modes::EditorMode::Flow, editor_modes::EditorMode::Pages)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + std::string(editor_modes::display_name(std::get<1>(info.param)));
    });

}  // namespace

namespace {

// Enter in the find field finds the next match, as Find Next does, and the
// field keeps the focus: Enter again finds the one after, and typing goes on
// into the query, not over the match. The status bar shows a failure, not a
// success, which stays in the window's status.
TEST_F(ProgramTest, EnterInTheFindFieldFindsTheNextMatch) {
  ar::install_key_map(t.app());
  ar::show_main_window(slot, t.app());
  t.run_until_parked();
  ui::test::AnyTestWindow win(t, *slot->window);
  EditorApp& e = editor(*slot->window);
  show_document(dir_ / "fish.md", "# Fish\n\nOne fish, two fish.\n");
  win.keystrokes("ctrl-f");
  t.run_until_parked();
  ASSERT_TRUE(win.window().is_focused(e.find_input.read(t.app()).focus_handle.id()));
  struct Step {
    const char* typed;
    const char* status;
    std::size_t block;
    block_editor::Selection selection;
    bool in_status_bar;
  } steps[] = {
      {"fish", "Found match", 0, {0, 4}, false},
      {"", "Found match", 1, {4, 8}, false},
      {"", "Found match", 1, {14, 18}, false},
      {"", "Found match", 0, {0, 4}, false},
      {"es", "No matches found", 0, {0, 4}, true},
  };
  for (const Step& s : steps) {
    const std::string step = std::string("typed '") + s.typed + "'";
    if (*s.typed) win.type(s.typed);
    win.keystrokes("enter");
    t.run_until_parked();
    EXPECT_EQ(e.status_message, s.status) << step;
    EXPECT_EQ(e.block_editors.at(s.block).read(t.app()).selection, s.selection) << step;
    EXPECT_EQ(win.bounds("status:message").has_value(), s.in_status_bar) << step;
    EXPECT_TRUE(win.window().is_focused(e.find_input.read(t.app()).focus_handle.id())) << step;
    // The match shows without the focus, as the window's selection.
    EXPECT_TRUE(e.block_editors.at(s.block).read(t.app()).in_document_selection || s.in_status_bar) << step;
  }
  EXPECT_EQ(e.find_input.read(t.app()).text, "fishes");
  EXPECT_EQ(e.block_editors.at(0).read(t.app()).text, "Fish");
}

}  // namespace

namespace {

// Text typed over a word picked with the pointer takes the word's styles:
// a bold word retyped after a double click stays bold, in the paragraph
// where bold was switched on and off with the keys while it was written.
TEST_F(ProgramTest, TextTypedOverADoubleClickedBoldWordStaysBold) {
  ui::test::AnyTestWindow win = window_with_caret();
  EditorApp& e = editor(*slot->window);
  win.type("Some ");
  win.keystrokes("ctrl-b");
  win.type("bold");
  win.keystrokes("ctrl-b");
  win.type(" words.");
  t.run_until_parked();
  ASSERT_EQ(e.document_markdown(t.app()), "Some **bold** words.\n\n");
  const auto& b = e.block_editors.at(0).read(t.app());
  const auto origin = b.text_bounds();
  const auto at = b.caret_position(7);
  ASSERT_TRUE(origin && at);
  win.click_at({origin->left() + at->x, origin->top() + at->y + 6}, {}, 1);
  win.click_at({origin->left() + at->x, origin->top() + at->y + 6}, {}, 2);
  t.run_until_parked();
  ASSERT_EQ(e.block_editors.at(0).read(t.app()).selection, (block_editor::Selection{5, 9}));
  win.type("strong");
  t.run_until_parked();
  EXPECT_EQ(e.document_markdown(t.app()), "Some **strong** words.\n\n");
}

}  // namespace

namespace {

// Bold switched on with the keys in a paragraph just made with Enter
// applies to what is typed next there.
TEST_F(ProgramTest, BoldByTheKeysInANewParagraphTakesTheTypedText) {
  ui::test::AnyTestWindow win = window_with_caret();
  EditorApp& e = editor(*slot->window);
  show_document(dir_ / "para.md", "First\n\nNew para\n\nLast\n");
  update_editor([&](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>&) {
    ed.block_editors.at(1).update(t.app(), [&](auto& b, auto& bc) {
      b.set_caret(8, bc);
      b.focus_handle.focus(w);
    });
    ed.focused_block = 1;
  });
  t.run_until_parked();
  win.keystrokes("ctrl-b");
  for (const char c : std::string_view(" bold")) {
    win.type(std::string(1, c));
    t.run_until_parked();
  }
  EXPECT_EQ(e.status_message, "");
  EXPECT_EQ(e.document_markdown(t.app()), "First\n\nNew para **bold**\n\nLast\n");
}

}  // namespace

namespace {

// Typing into the page header or footer text of a locked document is
// refused with the reading notice, as typing into its blocks is.
TEST_F(ProgramTest, TypingIntoTheHeaderOfALockedDocumentShowsTheNotice) {
  ui::test::AnyTestWindow win = window_with_caret();
  EditorApp& e = editor(*slot->window);
  for (auto* field : {&e.header_input, &e.footer_input}) {
    update_editor([&](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>&) {
      ed.editing_enabled = false;
      ed.edit_refused_while_reading = false;
      field->update(t.app(), [&](text_input::TextInput& input, ui::Context<text_input::TextInput>& ic) { input.focus(w, ic); });
    });
    t.run_until_parked();
    win.type("x");
    t.run_until_parked();
    EXPECT_TRUE(e.edit_refused_while_reading);
    EXPECT_EQ(field->read(t.app()).text, "");
  }
}

}  // namespace
