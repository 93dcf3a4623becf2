// The Text tab through the window: the focused block's sections and what
// each control does to the blocks, the source and the clipboard.
#include <gtest/gtest.h>

#include "block_editor/block_editor.h"
#include "editor_app_selection/selection.h"
#include "inspector/tests/fixture.h"
#include "inspector/text_tab.h"

namespace nuv::inspector::testing {
namespace {

namespace ea = editor_app;
namespace be = block_editor;
namespace nd = nuv_document;
using K = nd::BlockType::Kind;

// A window tall enough that the whole Text tab is on screen.
struct TextTab : InspectorWindow {
  // Selection support is installed on the app before any document is opened, so that show() and
  // select() work with it in place.
  TextTab() : InspectorWindow({1200, 1600}) { editor_app::selection::install_selection(t.app()); }
  void show(const std::string& text, std::optional<std::size_t> block, const std::string& name = "doc.md") {
    open(text, name);
    with([&](EditorApp& e, ui::Window& w, Ctx& cx) {
      e.inspector_tab = InspectorTab::Text;
      e.focused_block = block;
      // The recorded index and the real keyboard focus are set together, because the clipboard
      // buttons go by the focus. The bounds check lets a test record a block that does not exist.
      if (block && *block < e.block_editors.size()) e.block_editors[*block].read(t.app()).focus_handle.focus(w);
      cx.notify();
    });
  }
  void select(std::size_t block, std::size_t from, std::size_t to) {
    with([&](EditorApp& ed, ui::Window& w, Ctx&) {
      ed.block_editors.at(block).update(t.app(), [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
        // The range is half open: 0 to 3 in "one two" covers "one", and equal ends give a bare
        // cursor. The block is focused as well, so that the buttons act on this selection.
        b.selection = {from, to};
        b.focus_handle.focus(w);
        c.notify();
      });
    });
  }
  // Looks the block up again at every call, so a check after a click sees what that click left
  // behind.
  const be::BlockEditor& block(std::size_t i) const { return e().block_editors.at(i).read(t.app()); }
  std::size_t block_count() const { return e().block_editors.size(); }
};

TEST(TextTab, BlockTypeLabels) {
  // The heading level is part of the label; a list's indent and number, a task's tick, a code
  // language and a footnote's name are not. Fenced and plain code share one label.
  const std::pair<nd::BlockType, std::string_view> cases[] = {
      {nd::BlockType::paragraph(), "Paragraph"},
      {nd::BlockType::heading(5), "Heading 5"},
      {nd::BlockType::ordered_list(1, 5), "Ordered List"},
      {nd::BlockType::task_list(0, std::nullopt, true), "Task List"},
      {nd::BlockType::footnote_definition("n"), "Footnote Definition"},
      {nd::BlockType::fenced_code_block("rust"), "Code Block"},
      {nd::BlockType::code_block(), "Code Block"},
      {nd::BlockType::mermaid(), "Mermaid Diagram"},
      {nd::BlockType::horizontal_rule(), "Divider Line"},
  };
  for (const auto& [type, label] : cases) EXPECT_EQ(block_type_label(type), label) << label;
}

TEST(TextTab, WithoutAFocusedBlockShowsTheFontControlsOnly) {
  TextTab w;
  w.show("One\n\nTwo\n", std::nullopt);
  EXPECT_TRUE(w.shown("inspector-document-font:System"));
  EXPECT_TRUE(w.shown("inspector-save-embedded-style"));
  EXPECT_FALSE(w.shown("inspector-active-style"));
  EXPECT_FALSE(w.shown("inspector-block-style:Paragraph"));
  // A recorded index past the end counts as no block.
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) {
    // The document has blocks 0 and 1, so 7 points at nothing, and the panel must fall back to the
    // font controls instead of reading past the end.
    e.focused_block = 7;
    cx.notify();
  });
  EXPECT_FALSE(w.shown("inspector-active-style"));
  EXPECT_TRUE(w.shown("inspector-document-font:Serif"));
}

TEST(TextTab, ListSettingsOnlyForListItems) {
  const std::pair<std::string, bool> cases[] = {
      {"- item\n", true}, {"1. item\n", true}, {"- [ ] task\n", true}, {"Plain\n", false}, {"# Head\n", false}};
  for (const auto& [text, list] : cases) {
    TextTab w;
    w.show(text, 0);
    EXPECT_TRUE(w.shown("inspector-active-style")) << text;
    EXPECT_TRUE(w.shown("inspector-block-style:Divider Line")) << text;
    EXPECT_TRUE(w.shown("inspector-alignment:Right")) << text;
    EXPECT_EQ(w.shown("inspector-list-settings"), list) << text;
  }
}

TEST(TextTab, EveryBlockKindOffersEveryRow) {
  const std::string cases[] = {"```mermaid\ngraph TD\n  A-->B\n```\n", "```rust\nfn main() {}\n```\n",
                               "| a | b |\n|---|---|\n| 1 | 2 |\n", "---\n"};
  for (const std::string& text : cases) {
    TextTab w;
    // The intro paragraph puts the block under test at index 1, so it is not the first block of
    // the document.
    w.show("Intro\n\n" + text, 1);
    // Checks that the sample was read as a single block; otherwise the rows below would be tested
    // on some other block.
    ASSERT_EQ(w.block_count(), 2u) << text;
    for (std::string_view row : {"Paragraph", "Heading 6", "Task List", "Divider Line"})
      EXPECT_TRUE(w.shown("inspector-block-style:" + std::string(row))) << text << row;
    // This button is looked up by its tooltip, so rewording the tooltip or the shortcut in it
    // breaks the tests that use it.
    EXPECT_TRUE(w.shown("tooltip:Code Block (Cmd/Ctrl+Shift+E)")) << text;
    EXPECT_TRUE(w.shown("inspector-inline-style:Strike")) << text;
    EXPECT_FALSE(w.shown("inspector-list-settings")) << text;
  }
}

TEST(TextTab, BlockStyleRowsConvertTheFocusedBlock) {
  struct Case {
    std::string text;
    std::string row;
    K kind;
    std::uint64_t indent;
  };
  const Case cases[] = {
      {"Para\n", "inspector-block-style:Heading 2", K::Heading2, 0},
      {"# Head\n", "inspector-block-style:Paragraph", K::Paragraph, 0},
      {"Para\n", "inspector-block-style:Task List", K::TaskList, 0},
      // Bullet List on a bullet item toggles it back to a paragraph.
      {"- item\n", "inspector-block-style:Bullet List", K::Paragraph, 0},
      // Ordered List on an ordered item sets indent 0 and number 1 again.
      {"5. item\n", "inspector-block-style:Ordered List", K::OrderedList, 0},
  };
  for (const Case& c : cases) {
    TextTab w;
    const std::size_t last = 0;
    w.show(c.text, last);
    w.click(c.row);
    // The status message and the source are printed on failure, as a refused conversion explains
    // itself there.
    EXPECT_EQ(w.block(last).block_type.kind, c.kind) << c.row << " " << w.e().status_message << " " << w.source();
    EXPECT_EQ(w.block(last).block_type.indent, c.indent) << c.row;
    if (c.kind == K::OrderedList) {
      // The item began as number 5, so 1 shows that the row renumbered it and did not just leave
      // it alone.
      EXPECT_EQ(w.block(last).block_type.number, 1u);
    }
  }
}

TEST(TextTab, ConvertingAListItemToAParagraphDropsListSettings) {
  TextTab w;
  w.show("- item\n", 0);
  ASSERT_TRUE(w.shown("inspector-list-settings"));
  w.click("inspector-block-style:Bullet List");
  // The list marker goes with the conversion, leaving the bare text.
  EXPECT_EQ(w.source(), "item\n");
  EXPECT_FALSE(w.shown("inspector-list-settings"));
}

TEST(TextTab, CodeBlockButtonMakesAFencedBlock) {
  TextTab w;
  w.show("Para\n\nkeep\n", 0);
  w.click("tooltip:Code Block (Cmd/Ctrl+Shift+E)");
  EXPECT_EQ(w.block(0).block_type.kind, K::FencedCodeBlock);
  // Only the start is compared, which leaves open whether the converted text ends with a line
  // break.
  EXPECT_TRUE(w.block(0).text.starts_with("Para"));
  EXPECT_EQ(w.e().inspector_tab, InspectorTab::Text);
  EXPECT_NE(w.source().find("```"), std::string::npos);
  // The paragraph after the new fence must survive, so the fence has to be closed before it.
  EXPECT_NE(w.source().find("keep"), std::string::npos);
}

TEST(TextTab, FormattingButtonsStyleTheSelection) {
  const std::pair<std::string, std::string> cases[] = {
      {"inspector-inline-style:Bold", "**one** two\n"},
      {"inspector-inline-style:Italic", "*one* two\n"},
      {"inspector-inline-style:Mono", "`one` two\n"},
      {"inspector-inline-style:Strike", "~~one~~ two\n"},
  };
  for (const auto& [button, expected] : cases) {
    TextTab w;
    w.show("one two\n", 0);
    w.select(0, 0, 3);
    w.click(button);
    // The second word and the blank before it stay outside the marks, so the click used the
    // selection and did not style the whole block.
    EXPECT_EQ(w.source(), expected) << button;
  }
}

TEST(TextTab, ClipboardButtonsActOnTheFocusedBlock) {
  TextTab w;
  w.show("alpha beta\n", 0);
  w.select(0, 0, 5);
  w.click("inspector-clipboard:Copy");
  auto item = w.t.clipboard().read();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text(), std::optional<std::string>("alpha"));
  EXPECT_EQ(w.source(), "alpha beta\n");

  // 5 to 10 takes the blank along with the word, so the cut leaves "alpha" and the clipboard holds
  // " beta".
  w.select(0, 5, 10);
  w.click("inspector-clipboard:Cut");
  EXPECT_EQ(w.block(0).text, "alpha");
  EXPECT_EQ(w.t.clipboard().read()->text(), std::optional<std::string>(" beta"));

  // A bare cursor at the end of "alpha". Pasting " beta" there restores the first text, with the
  // blank in its place.
  w.select(0, 5, 5);
  w.click("inspector-clipboard:Paste");
  EXPECT_EQ(w.block(0).text, "alpha beta");
}

TEST(TextTab, ClipboardButtonsActOnAFocusedTextField) {
  TextTab w;
  w.show("block text\n", 0);
  w.with([&](EditorApp& e, ui::Window& win, Ctx&) {
    e.find_input.update(w.t.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
      t.set_text("needle", text_input::Placement::End, c);
      t.focus_handle.focus(win);
    });
  });
  // The focus is checked before and after the click, so a failure tells whether the field never
  // had it or the button took it away.
  w.with([&](EditorApp& e, ui::Window& win, Ctx&) {
    EXPECT_TRUE(e.find_input.read(w.t.app()).focus_handle.is_focused(win)) << "before";
  });
  w.click("inspector-clipboard:Select All");
  w.with([&](EditorApp& e, ui::Window& win, Ctx&) {
    EXPECT_TRUE(e.find_input.read(w.t.app()).focus_handle.is_focused(win)) << "after";
  });
  w.click("inspector-clipboard:Copy");
  ASSERT_TRUE(w.t.clipboard().read());
  // The block is still recorded as focused, so "needle" shows that a text field with the keyboard
  // focus goes first. Acting on the block would have copied its text or nothing.
  EXPECT_EQ(w.t.clipboard().read()->text(), std::optional<std::string>("needle"));
  EXPECT_EQ(w.source(), "block text\n");
}

TEST(TextTab, IndentButtonsReLevelTheListItem) {
  TextTab w;
  w.show("- a\n- b\n", 1);
  w.click("inspector-list-indent:Indent +");
  // The second item becomes a child of the first, written with two spaces of indent; Indent -
  // takes it back to the same source as before.
  EXPECT_EQ(w.source(), "- a\n  - b\n");
  w.click("inspector-list-indent:Indent -");
  EXPECT_EQ(w.source(), "- a\n- b\n");
  // The first item has no earlier sibling: nothing changes, nothing is said.
  w.with([&](EditorApp& e, ui::Window& win, Ctx& cx) {
    e.focused_block = 0;
    e.block_editors[0].read(w.t.app()).focus_handle.focus(win);
    // Cleared so that the empty message expected below is the result of this click.
    e.status_message.clear();
    cx.notify();
  });
  w.click("inspector-list-indent:Indent +");
  EXPECT_EQ(w.source(), "- a\n- b\n");
  EXPECT_EQ(w.e().status_message, "");
}

TEST(TextTab, AlignmentInAPlainMarkdownDocumentAsksForARichDocument) {
  TextTab w;
  w.show("Para\n", 0);
  w.click("inspector-alignment:Center");
  // show() names the document doc.md by default, a plain Markdown file, and the refusal names the
  // format that can hold an alignment.
  EXPECT_EQ(w.e().status_message,
            "Paragraph alignment requires an .nuv.md document. Use Save As NUV Rich Markdown first.");
  EXPECT_EQ(w.source(), "Para\n");
}

TEST(TextTab, ReadingLockRefusesChangesButNotCopy) {
  const std::pair<std::string, std::string> cases[] = {
      {"inspector-block-style:Heading 1", "Changing block type"},
      {"inspector-inline-style:Bold", "Formatting text"},
      {"inspector-alignment:Center", "Changing alignment"},
      {"inspector-list-indent:Indent +", "Changing list indentation"},
      {"tooltip:Code Block (Cmd/Ctrl+Shift+E)", "Creating a code block"},
  };
  for (const auto& [button, label] : cases) {
    TextTab w;
    w.show("- a\n- b\n", 1);
    // Selecting the letter, on an item that has an earlier sibling, gives Bold and Indent +
    // something to do, so the lock is what stops them.
    w.select(1, 0, 1);
    w.with([](EditorApp& e, ui::Window&, Ctx& cx) {
      e.editing_enabled = false;
      e.sync_block_editor_modes(cx);
    });
    w.click(button);
    EXPECT_EQ(w.e().status_message, label + " is disabled while reading. Unlock beside the filename to edit.")
        << button;
    EXPECT_EQ(w.source(), "- a\n- b\n") << button;
  }
  TextTab w;
  w.show("alpha\n", 0);
  w.select(0, 0, 5);
  w.with([](EditorApp& e, ui::Window&, Ctx& cx) {
    e.editing_enabled = false;
    e.sync_block_editor_modes(cx);
    // The message is cleared while locking, so the check after Cut can tell that nothing new was
    // said.
    e.status_message.clear();
  });
  // Copy changes nothing in the document, so it still works on a locked block.
  w.click("inspector-clipboard:Copy");
  ASSERT_TRUE(w.t.clipboard().read());
  EXPECT_EQ(w.t.clipboard().read()->text(), std::optional<std::string>("alpha"));
  // Cut in a locked block does nothing and says nothing.
  w.click("inspector-clipboard:Cut");
  EXPECT_EQ(w.source(), "alpha\n");
  EXPECT_EQ(w.e().status_message, "");
}

}  // namespace
}  // namespace nuv::inspector::testing
