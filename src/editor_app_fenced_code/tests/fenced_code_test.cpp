// Fenced code blocks through the window: the Source-mode line wrap, the
// block conversion in Pages, and the language panel (changes only the info
// word, refusals, unchanged and stale applies).
#include <gtest/gtest.h>

#include "editor_app/tests/window.h"
#include "editor_app_fenced_code/fenced_code.h"
#include "editor_modes/window_modes.h"
#include "window_frame/canvas.h"

namespace editor_app_fenced_code {
namespace {

using namespace nuv::editor_app::testing;
using K = nd::BlockType::Kind;

TEST(LineWrap, WrapsTheLinesOfTheSelection) {
  struct Case {
    const char* name;
    std::string source;
    std::size_t start, end;
    std::string expected;
    std::size_t caret;
  };
  const Case cases[] = {
      {"empty last line", "abc\n", 4, 4, "abc\n```\n\n```\n", 8},
      {"empty line between lines", "a\n\nb\n", 2, 2, "a\n```\n\n```\nb\n", 6},
      {"selection ending after a line feed", "one\ntwo\nthree\n", 1, 8, "```\none\ntwo\n```\nthree\n", 4},
      {"last line without a break, two backticks", "x\ny ``z``", 3, 3, "x\n```\ny ``z``\n```\n", 6},
      {"five backticks", "`````\n", 0, 0, "``````\n`````\n``````\n", 7},
      {"carriage returns", "a\r\nb\nc", 3, 3, "a\r\n```\r\nb\n```\r\nc", 8},
  };
  for (const Case& c : cases) {
    const LineWrap w = wrap_lines_in_fence(c.source, c.start, c.end);
    std::string out = c.source;
    out.replace(w.from, w.to - w.from, w.text);
    EXPECT_EQ(out, c.expected) << c.name;
    EXPECT_EQ(w.caret, c.caret) << c.name;
  }
}

TEST(InfoWord, FirstWhitespaceSeparatedWord) {
  EXPECT_EQ(first_info_word("  java  title=x"), "java");
  EXPECT_EQ(first_info_word("   "), "");
  EXPECT_EQ(first_info_word(""), "");
}

class FencedCode : public WindowFixture, public ::testing::Test {
 protected:
  FencedCode() {
    window_frame::install_canvas(app.app());
    install_fenced_code(app.app());
    redraw();
  }
  void redraw() {
    win->update([](EditorApp&, Window&, Context<EditorApp>& cx) { cx.notify(); });
  }
  template <class F>
  void with_window(F f) {
    win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) { f(e, window, cx); });
  }
  void focus_and_draw(std::size_t i) {
    focus_block(i);
    redraw();
  }
  // "Next" typed key by key, each landing on its own.
  void type_next() {
    for (const char* key : {"N", "e", "x", "t"}) {
      win->type(key);
      app.run_until_parked();
    }
  }
  // No refusal was shown, the file and the window's source are `expected`,
  // and the saved text opened again shows the blocks the window shows.
  void expect_saved(const std::string& expected, const std::string& name) {
    EXPECT_EQ(w().status_message, "") << name;
    const std::string saved = saved_text();
    EXPECT_EQ(saved, expected) << name;
    EXPECT_EQ(source(), expected) << name;
    // The parse the window keeps of its source is the one a fresh read gives.
    if (w().markdown_source) {
      nuv::editor_app::DocumentSource kept = *w().markdown_source;
      const nd::ParsedDocument fresh = nd::parse_markdown_with_mode(kept.text(), kept.mode());
      EXPECT_EQ(kept.parse().blocks, fresh.blocks) << name << ": kept parse";
      EXPECT_EQ(kept.parse().block_sources, fresh.block_sources) << name << ": kept ranges";
    }
    const std::vector<nd::BlockData> shown = shown_blocks();
    open(saved);
    EXPECT_EQ(shown_blocks(), shown) << name << ": reopened";
  }
  void set_mode(editor_modes::EditorMode mode) {
    with_window([&](EditorApp& e, Window& window, Context<EditorApp>& cx) { editor_modes::set_editor_mode(e, mode, window, cx); });
  }
  void set_view(nuv::editor_app::ViewMode view) {
    set_mode(view == nuv::editor_app::ViewMode::Flow ? editor_modes::EditorMode::Flow : editor_modes::EditorMode::Pages);
  }
  void set_language(std::string text) {
    w().code_language_input.update(app.app(), [&](text_input::TextInput& t, Context<text_input::TextInput>& c) {
      t.set_text(std::move(text), text_input::Placement::End, c);
    });
  }
  std::size_t undo_steps() const { return w().history.undo_stack().size(); }
  // The text a save writes.
  std::string saved_text() {
    std::string text;
    with_window([&](EditorApp& e, Window&, Context<EditorApp>& cx) { text = e.document_markdown(cx.app()); });
    return text;
  }
};

TEST_F(FencedCode, AParagraphBecomesAFencedBlockInPages) {
  open("intro\n\na **b** c\n\ntail\n");
  focus_and_draw(1);
  with_window([](EditorApp& e, Window& window, Context<EditorApp>& cx) { create_code_block(e, window, cx); });
  EXPECT_EQ(block(1).block_type.kind, K::FencedCodeBlock) << w().status_message;
  EXPECT_EQ(block(1).block_type.info(), "");
  EXPECT_EQ(block(1).block_data().text, "a b c\n");  // the editor holds the code without its closing line feed
  EXPECT_EQ(block(1).text, "a b c");
  EXPECT_TRUE(block(1).ranges.empty());
  EXPECT_EQ(source(), "intro\n\n```\na b c\n```\n\ntail\n");
  // The panel invites a language; the new block keeps the focus.
  redraw();
  EXPECT_TRUE(win->bounds("code-language-panel"));
  EXPECT_TRUE(block(1).focus_handle.is_focused(win->window()));
  undo();
  EXPECT_EQ(source(), "intro\n\na **b** c\n\ntail\n");
}

// Whichever way the block is made, the keys typed next go into it, never
// into the language field.
TEST_F(FencedCode, TypingGoesOnInTheNewBlock) {
  using Command = void (*)(EditorApp&, Window&, Context<EditorApp>&);
  struct Case {
    const char* name;
    nuv::editor_app::ViewMode mode;
    Command command;
  };
  const Case cases[] = {
      {"Flow, key command", nuv::editor_app::ViewMode::Flow, set_code_block},
      {"Flow, inspector button", nuv::editor_app::ViewMode::Flow, create_code_block},
      {"Pages, key command", nuv::editor_app::ViewMode::Pages, set_code_block},
  };
  for (const Case& c : cases) {
    open("intro\n\nlet\n");
    with_window([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
      e.view_mode = c.mode;
      cx.notify();
    });
    focus_and_draw(1);
    with_window([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
      e.block_editors[1].update(cx.app(),
                                [&](be::BlockEditor& b, Context<be::BlockEditor>& bc) { b.set_caret(3, bc); });
      c.command(e, window, cx);
    });
    // The frames after the command run what it left for them.
    redraw();
    redraw();
    ASSERT_EQ(block(1).block_type.kind, K::FencedCodeBlock) << c.name << ": " << w().status_message;
    EXPECT_TRUE(block(1).focus_handle.is_focused(win->window())) << c.name;
    win->type(" x = 1");
    app.run_until_parked();
    EXPECT_EQ(block(1).text, "let x = 1") << c.name;
    EXPECT_EQ(source(), "intro\n\n```\nlet x = 1\n```\n") << c.name;
    EXPECT_EQ(w().code_language_input.read(app.app()).text, "") << c.name;
  }
}

TEST_F(FencedCode, TheCommandInACodeBlockGoesToTheLanguageField) {
  open("```java\nint x;\n```\n");
  focus_and_draw(0);
  const std::size_t steps = undo_steps();
  with_window([](EditorApp& e, Window& window, Context<EditorApp>& cx) { create_code_block(e, window, cx); });
  EXPECT_EQ(source(), "```java\nint x;\n```\n");
  EXPECT_EQ(undo_steps(), steps);
  const auto& input = w().code_language_input.read(app.app());
  EXPECT_EQ(input.text, "java");
  EXPECT_TRUE(input.focus_handle.is_focused(win->window()));
}

TEST_F(FencedCode, ApplyingALanguageRewritesOnlyTheInfoWord) {
  const std::string before = "Intro\r\n\r\n~~~~java title=\"x\"\r\nint x;\r\n~~~~\r\n\r\ntail\r\n";
  open(before);
  focus_and_draw(1);
  ASSERT_TRUE(win->bounds("code-language-panel"));
  EXPECT_EQ(w().code_language_input.read(app.app()).text, "java");
  const std::size_t steps = undo_steps();
  set_language("  python ");
  win->click("code-language-apply");
  EXPECT_EQ(source(), "Intro\r\n\r\n~~~~python title=\"x\"\r\nint x;\r\n~~~~\r\n\r\ntail\r\n");
  EXPECT_EQ(block(1).block_type.info(), "python title=\"x\"");
  EXPECT_EQ(w().status_message, kLanguageUpdated);
  EXPECT_EQ(undo_steps(), steps + 1);
  // The same language again changes nothing and records nothing.
  redraw();
  win->click("code-language-apply");
  EXPECT_EQ(undo_steps(), steps + 1);
  undo();
  EXPECT_EQ(source(), before);
}

TEST_F(FencedCode, FlowSaysTheLanguageWasUpdated) {
  open("Intro\n\n```js\nlet a;\n```\n");
  with_window([](EditorApp& e, Window& window, Context<EditorApp>& cx) {
    editor_modes::set_editor_mode(e, editor_modes::EditorMode::Flow, window, cx);
  });
  ASSERT_EQ(w().view_mode, nuv::editor_app::ViewMode::Flow);
  focus_and_draw(1);
  ASSERT_TRUE(win->bounds("code-language-panel"));
  set_language("ts");
  win->click("code-language-apply");
  EXPECT_EQ(source(), "Intro\n\n```ts\nlet a;\n```\n");
  redraw();
  EXPECT_EQ(w().status_message, kLanguageUpdated);
}

TEST_F(FencedCode, RefusedNamesLeaveTheSourceAlone) {
  const std::string before = "```\ncode\n```\n";
  for (const char* name : {"two words", "MERMAID", "a`b", "a~b"}) {
    open(before);
    focus_and_draw(0);
    set_language(name);
    win->click("code-language-apply");
    EXPECT_EQ(source(), before) << name;
    EXPECT_EQ(w().status_message, kLanguageRefused) << name;
  }
}

TEST_F(FencedCode, AStalePanelAppliesNothing) {
  open("para\n\n```c\nx\n```\n");
  focus_and_draw(1);
  ASSERT_TRUE(win->bounds("code-language-panel"));
  set_language("rust");
  // The document changes after the panel was filled.
  type(0, 4, "!");
  const std::string changed = source();
  with_window([](EditorApp& e, Window& window, Context<EditorApp>& cx) {
    e.block_editors[1].read(cx.app()).focus_handle.focus(window);
    apply_code_language(e, window, cx);
  });
  EXPECT_EQ(source(), changed);
  EXPECT_NE(w().status_message, kLanguageUpdated);
}

TEST_F(FencedCode, NoPanelForMermaidOrIndentedCode) {
  open("```mermaid\ngraph TD\n```\n\n    indented\n");
  for (std::size_t i : {0u, 1u}) {
    focus_and_draw(i);
    EXPECT_FALSE(win->bounds("code-language-panel")) << i;
  }
}

// Ctrl+Enter in a code block leaves it for a paragraph after it: the
// paragraph takes the code after the caret, the keys typed next land in it,
// the fence stays as written, and the saved text reads back as the blocks
// shown. (A block added at the end of the text is written with a blank line
// after it.)
TEST_F(FencedCode, CtrlEnterLeavesTheCodeForAParagraph) {
  using nuv::editor_app::ViewMode;
  struct Case {
    const char* name;
    std::string source;
    std::size_t block;
    std::size_t caret;  // in the block editor's text (without the closing line feed)
    std::string expected;
  };
  const Case cases[] = {
      {"language, in the middle, caret at the end", "A\n\n```js\nlet x;\nlet y;\n```\n\nB\n", 1, 13,
       "A\n\n```js\nlet x;\nlet y;\n```\n\nNext\n\nB\n"},
      {"no language, last block", "A\n\n```\ncode\n```\n", 1, 4, "A\n\n```\ncode\n```\n\nNext\n"},
      {"tilde fence, the only block", "~~~\ncode\n~~~\n", 0, 4, "~~~\ncode\n~~~\n\nNext\n"},
      {"caret at the start of a line", "```js\nlet x;\nlet y;\n```\n\nB\n", 0, 7,
       "```js\nlet x;\n```\n\nNextlet y;\n\nB\n"},
      {"caret at the end of a line", "```js\nlet x;\nlet y;\n```\n\nB\n", 0, 6,
       "```js\nlet x;\n```\n\nNextlet y;\n\nB\n"},
      {"caret inside a line, last block", "A\n\n~~~\nlet x;y\n~~~\n", 1, 6, "A\n\n~~~\nlet x;\n~~~\n\nNexty\n"},
      // The paragraph after code that ends an item parts the list there.
      {"the code of an item before the next item", "- ```\n  code\n  ```\n- b\n", 0, 4,
       "- ```\n  code\n  ```\n\nNext\n\n- b\n"},
      {"the code ending a numbered item", "1. a\n\n   ```\n   code\n   ```\n2. b\n", 1, 4,
       "1. a\n\n   ```\n   code\n   ```\n\nNext\n\n2. b\n"},
      {"caret at the start of the code", "A\n\n```\ncode\n```\n\nB\n", 1, 0, "A\n\n```\n```\n\nNextcode\n\nB\n"},
      {"caret at the start of an item's code", "- ```\n  code\n  ```\n- b\n", 0, 0,
       "- ```\n  ```\n\nNextcode\n\n- b\n"},
  };
  for (ViewMode mode : {ViewMode::Flow, ViewMode::Pages}) {
    for (const Case& c : cases) {
      const std::string name = std::string(c.name) + (mode == ViewMode::Flow ? ", Flow" : ", Pages");
      open(c.source);
      set_view(mode);
      ASSERT_EQ(w().view_mode, mode) << name;
      focus_and_draw(c.block);
      edit(c.block, [&](be::BlockEditor& b, Context<be::BlockEditor>& bc, Window&) { b.set_caret(c.caret, bc); });
      win->keystrokes("ctrl-enter");
      redraw();
      ASSERT_EQ(block(c.block + 1).block_type.kind, K::Paragraph) << name << ": " << w().status_message;
      EXPECT_TRUE(block(c.block + 1).focus_handle.is_focused(win->window())) << name;
      type_next();
      expect_saved(c.expected, name);
    }
  }
}

// Ctrl+Enter at the start of indented code leaves no code above the
// paragraph, and indented code cannot stand empty: the block itself becomes
// the paragraph, which takes the code and the keys typed next. In a quote it
// is a paragraph of that quote.
TEST_F(FencedCode, CtrlEnterAtTheStartOfIndentedCodeMakesItTheParagraph) {
  using nuv::editor_app::ViewMode;
  struct Case {
    const char* name;
    std::string source;
    std::size_t block;
    std::string expected;
    K kind = K::Paragraph;
  };
  const Case cases[] = {
      {"between paragraphs", "A\n\n    code\n\nB\n", 1, "A\n\nNextcode\n\nB\n"},
      {"two lines, the last block", "A\n\n    one\n    two\n", 1, "A\n\nNextone\ntwo\n"},
      {"in a list item", "- a\n\n      code\n- b\n", 1, "- a\n\n  Nextcode\n- b\n"},
      {"two lines in a nested item", "- a\n  - b\n\n        one\n        two\n", 2,
       "- a\n  - b\n\n    Nextone\n    two\n"},
      {"in a quote", "> a\n>\n>     code\n", 1, "> a\n>\n> Nextcode\n", K::Blockquote},
      {"between the paragraphs of a quote, crlf", "> a\r\n>\r\n>     one\r\n>     two\r\n>\r\n> b\r\n", 1,
       "> a\r\n>\r\n> Nextone\r\n> two\r\n>\r\n> b\r\n", K::Blockquote},
      {"in an item of a quote", "> - a\n>\n>       code\n> - b\n", 1, "> - a\n>\n>   Nextcode\n> - b\n",
       K::Blockquote},
      {"behind a tab that holds the item's indent and the code's", "- a\n\n\t  code\n- b\n", 1,
       "- a\n\n  Nextcode\n- b\n"},
  };
  for (ViewMode mode : {ViewMode::Flow, ViewMode::Pages}) {
    for (const Case& c : cases) {
      const std::string name = std::string(c.name) + (mode == ViewMode::Flow ? ", Flow" : ", Pages");
      open(c.source);
      set_view(mode);
      focus_and_draw(c.block);
      edit(c.block, [&](be::BlockEditor& b, Context<be::BlockEditor>& bc, Window&) { b.set_caret(0, bc); });
      const std::size_t steps = undo_steps();
      win->keystrokes("ctrl-enter");
      redraw();
      ASSERT_EQ(block(c.block).block_type.kind, c.kind) << name << ": " << w().status_message;
      type_next();
      // Undo gives back the file's bytes; redo the edit.
      const std::size_t made = undo_steps() - steps;
      for (std::size_t k = 0; k < made; ++k) undo();
      EXPECT_EQ(saved_text(), c.source) << name << ": undo";
      for (std::size_t k = 0; k < made; ++k) redo();
      expect_saved(c.expected, name);
    }
  }
}

// Keys typed into indented code that stands in a list item or a quote are
// written inside the item's indent and the quote's markers.
TEST_F(FencedCode, TypingIntoIndentedCodeInsideContainers) {
  using nuv::editor_app::ViewMode;
  struct Case {
    const char* name;
    std::string source;
    std::size_t block, caret;
    const char* keys;  // typed, or a keystroke when it names one
    std::string expected;
  };
  const Case cases[] = {
      {"in a list item", "- a\n\n      code\n- b\n", 1, 4, "s", "- a\n\n      codes\n- b\n"},
      {"a line break in a list item", "- a\n\n      code\n- b\n", 1, 2, "enter", "- a\n\n      co\n      de\n- b\n"},
      {"in a nested item", "- a\n  - b\n\n        code\n- c\n", 2, 4, "s", "- a\n  - b\n\n        codes\n- c\n"},
      {"in a quote", "> a\n>\n>     code\n", 1, 0, "s", "> a\n>\n>     scode\n"},
      {"in a list item, crlf", "- a\r\n\r\n      code\r\n- b\r\n", 1, 4, "s", "- a\r\n\r\n      codes\r\n- b\r\n"},
      // A tab that holds the item's indent and the code's stays a tab: Tab
      // puts its four spaces where the caret is, and the lines keep their
      // leads.
      {"Tab at the start of a tab-led line", "- a\n\n\t  one\n\t  two\n- b\n", 1, 4, "tab",
       "- a\n\n\t  one\n\t      two\n- b\n"},
      {"Tab at the start of tab-led code", "- a\n\n\t  code\n- b\n", 1, 0, "tab", "- a\n\n\t      code\n- b\n"},
      {"Tab in tab-led code of a numbered item, crlf", "1. a\r\n\r\n\t   one\r\n\t   two\r\n2. b\r\n", 1, 4,
       "tab", "1. a\r\n\r\n\t   one\r\n\t       two\r\n2. b\r\n"},
      {"Tab in code whose tab holds its first columns", "- a\n\n\t\tcode\n- b\n", 1, 0, "tab",
       "- a\n\n\t\t    code\n- b\n"},
      {"a line break in tab-led code", "- a\n\n\t  code\n- b\n", 1, 2, "enter", "- a\n\n\t  co\n      de\n- b\n"},
  };
  for (ViewMode mode : {ViewMode::Flow, ViewMode::Pages}) {
    for (const Case& c : cases) {
      const std::string name = std::string(c.name) + (mode == ViewMode::Flow ? ", Flow" : ", Pages");
      open(c.source);
      set_view(mode);
      focus_and_draw(c.block);
      ASSERT_EQ(block(c.block).block_type.kind, K::CodeBlock) << name;
      edit(c.block, [&](be::BlockEditor& b, Context<be::BlockEditor>& bc, Window&) { b.set_caret(c.caret, bc); });
      const std::size_t steps = undo_steps();
      if (std::string_view(c.keys) == "enter" || std::string_view(c.keys) == "tab") win->keystrokes(c.keys);
      else win->type(c.keys);
      app.run_until_parked();
      // Undo gives back the file's bytes; redo the edit.
      const std::size_t made = undo_steps() - steps;
      for (std::size_t k = 0; k < made; ++k) undo();
      EXPECT_EQ(saved_text(), c.source) << name << ": undo";
      for (std::size_t k = 0; k < made; ++k) redo();
      expect_saved(c.expected, name);
    }
  }
}

// A code block made in the window, its language set in the inspector, is
// left the same way.
TEST_F(FencedCode, CtrlEnterLeavesANewCodeBlock) {
  for (auto mode : {editor_modes::EditorMode::Flow, editor_modes::EditorMode::Pages}) {
    open("intro\n\nlet x;\n");
    set_mode(mode);
    focus_and_draw(1);
    with_window([](EditorApp& e, Window& window, Context<EditorApp>& cx) { create_code_block(e, window, cx); });
    redraw();
    set_language("js");
    win->click("code-language-apply");
    ASSERT_EQ(source(), "intro\n\n```js\nlet x;\n```\n");
    focus_and_draw(1);
    edit(1, [&](be::BlockEditor& b, Context<be::BlockEditor>& bc, Window&) { b.set_caret(6, bc); });
    win->keystrokes("ctrl-enter");
    redraw();
    win->type("after");
    app.run_until_parked();
    EXPECT_EQ(saved_text(), "intro\n\n```js\nlet x;\n```\n\nafter\n") << w().status_message;
  }
}

}  // namespace
}  // namespace editor_app_fenced_code

namespace editor_app_fenced_code {
namespace {

// Source mode works on the Source editor's text (the window takes its edits
// like typed ones).
class FencedCodeSource : public FencedCode {
 protected:
  void show_source(std::string text, std::size_t a, std::size_t b) {
    open(text);
    with_window([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
      e.view_mode = nuv::editor_app::ViewMode::Source;
      e.set_source_editor_text(text, false, cx.app());
      e.source_editor.update(cx.app(), [&](source_editor::MarkupEditor& m, Context<source_editor::MarkupEditor>& c) {
        m.select_range(a, b, c);
      });
      e.source_editor.read(cx.app()).focus_handle().focus(window);
      cx.notify();
    });
  }
  std::string editor_text() const { return w().source_editor.read(app.app()).text(); }
};

TEST_F(FencedCodeSource, TheCommandWrapsTheCaretLine) {
  show_source("one\ntwo\n", 5, 5);
  with_window([](EditorApp& e, Window& window, Context<EditorApp>& cx) { set_code_block(e, window, cx); });
  EXPECT_EQ(editor_text(), "one\n```\ntwo\n```\n");
  EXPECT_EQ(w().source_editor.read(app.app()).selected_range(), (std::pair<std::size_t, std::size_t>{8, 8}));
}

TEST_F(FencedCodeSource, TypingGoesOnInTheNewBlock) {
  show_source("one\ntwo\n", 5, 5);
  with_window([](EditorApp& e, Window& window, Context<EditorApp>& cx) { set_code_block(e, window, cx); });
  redraw();
  redraw();
  EXPECT_TRUE(w().source_editor.read(app.app()).focus_handle().is_focused(win->window()));
  win->type("x");
  app.run_until_parked();
  EXPECT_EQ(editor_text(), "one\n```\nxtwo\n```\n");
  EXPECT_EQ(w().code_language_input.read(app.app()).text, "");
}

TEST_F(FencedCodeSource, ALanguageChangeKeepsTheSelectionInStep) {
  show_source("```js\nlet a;\n```\n", 7, 9);
  ASSERT_TRUE(win->bounds("code-language-panel"));
  EXPECT_EQ(w().code_language_input.read(app.app()).text, "js");
  set_language("typescript");
  win->click("code-language-apply");
  EXPECT_EQ(editor_text(), "```typescript\nlet a;\n```\n");
  EXPECT_EQ(w().source_editor.read(app.app()).selected_range(), (std::pair<std::size_t, std::size_t>{15, 17}));
  EXPECT_EQ(w().status_message, kLanguageUpdated);
}

// The panel follows the caret into code blocks, also inside lists and quotes,
// and leaves outside them (Source entered as the user does).
TEST_F(FencedCodeSource, ThePanelShowsOnlyWithTheCaretInACodeBlock) {
  const std::string doc = "para\n\n```js\nx\n```\n\n- item\n\n  ```py\n  y\n  ```\n- next\n\n> ```rb\n> z\n> ```\n\nend\n";
  struct Case {
    std::string_view at;
    std::string language;  // empty: no panel
  } cases[] = {{"para", ""}, {"x\n", "js"}, {"item", ""}, {"y\n", "py"}, {"next", ""}, {"z\n", "rb"}, {"end", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.at));
    const std::size_t at = doc.find(c.at);
    open(doc);
    with_window([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
      editor_modes::enter_source_mode(e, window, cx);
      e.source_editor.update(cx.app(), [&](source_editor::MarkupEditor& m, Context<source_editor::MarkupEditor>& c) {
        m.select_range(at, at, c);
      });
      e.source_editor.read(cx.app()).focus_handle().focus(window);
      cx.notify();
    });
    app.run_until_parked();
    redraw();
    EXPECT_EQ(win->bounds("code-language-panel").has_value(), !c.language.empty());
    if (!c.language.empty()) {
      EXPECT_EQ(w().code_language_input.read(app.app()).text, c.language);
    }
  }
}

TEST_F(FencedCodeSource, MermaidIsLeftToTheDiagramEditor) {
  show_source("```mermaid\ngraph TD\n```\n", 12, 12);
  EXPECT_FALSE(win->bounds("code-language-panel"));
  with_window([](EditorApp& e, Window& window, Context<EditorApp>& cx) { create_code_block(e, window, cx); });
  EXPECT_EQ(w().status_message, kUseDiagramForMermaid);
  EXPECT_EQ(editor_text(), "```mermaid\ngraph TD\n```\n");
}

}  // namespace
}  // namespace editor_app_fenced_code
