// The window's state after construction, the structural edits of block
// events, refusals and their messages, undo and redo, and the window's
// actions in the framework's dispatch.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "nuv_document/splice_region.h"
#include "window.h"

namespace nuv::editor_app::testing {
namespace {

namespace ev = block_editor::events;

class Window_ : public WindowFixture, public ::testing::Test {
 protected:
  // `text` opened in view `mode`, no status shown.
  void open_in(const std::string& text, ViewMode mode) {
    open(text);
    win->update([&](EditorApp& e, Window&, Context<EditorApp>&) {
      e.view_mode = mode;
      e.status_message.clear();
      e.status_kind = 0;
    });
  }
  // `with` put in place of `removed` bytes at `at` as the Source view puts
  // it, read without the whole text: the window's list and its parse are a
  // fresh read's.
  void source_edit_read_around(std::size_t at, std::size_t removed, std::string_view with) {
    std::string text = source();
    text.replace(at, removed, with);
    const std::uint64_t reads = w().markdown_source->whole_reads();
    win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
      ASSERT_TRUE(e.source_text_host(cx)->replace(at, at + removed, with));
      EXPECT_TRUE(e.finish_hosted_source_edits(cx));
    });
    EXPECT_EQ(source(), text);
    EXPECT_EQ(w().markdown_source->whole_reads(), reads);
    expect_blocks_of(text);
  }
  // The kept parse is a fresh read of the text, and the window shows its
  // blocks (and any empty paragraph made in Flow, which the text does not
  // hold).
  void expect_kept_parse_shown() {
    const nd::ParsedDocument fresh = nd::parse_markdown_with_mode(source(), nd::kExtendedMode);
    DocumentSource copy = *w().markdown_source;
    EXPECT_EQ(copy.parse().blocks, fresh.blocks);
    EXPECT_EQ(copy.parse().block_sources, fresh.block_sources);
    std::vector<nd::BlockData> shown = shown_blocks();
    std::erase_if(shown, [](const nd::BlockData& b) {
      return b.block_type.kind == nd::BlockType::Kind::Paragraph && b.text.empty();
    });
    EXPECT_EQ(shown, fresh.blocks);
  }
  // The first block whose text is `text` (the block count when none is).
  std::size_t block_with_text(std::string_view text) {
    std::size_t i = 0;
    while (i < block_count() && block(i).text != text) ++i;
    return i;
  }
  // The window's blocks and its parse are those a fresh parse of `text` gives.
  void expect_blocks_of(const std::string& text) {
    const nd::ParsedDocument fresh = nd::parse_markdown_with_mode(text, nd::kExtendedMode);
    DocumentSource copy = *w().markdown_source;
    const nd::ParsedDocument& held = copy.parse();
    EXPECT_EQ(held.blocks, fresh.blocks);
    EXPECT_EQ(held.block_sources, fresh.block_sources);
    EXPECT_EQ(held.source_only_regions, fresh.source_only_regions);
    ASSERT_EQ(block_count(), fresh.blocks.size());
    for (std::size_t i = 0; i < fresh.blocks.size(); ++i) {
      EXPECT_EQ(block(i).text, fresh.blocks[i].text) << i;
      EXPECT_EQ(block(i).block_type, fresh.blocks[i].block_type) << i;
    }
  }
  // A gesture acted out on `source`, and the file it writes.
  struct WrittenCase {
    const char* name;
    std::string source;
    std::function<void(WindowFixture&)> act;
    std::string written;
  };
  // Each case in Flow and in Pages: no failure shown, the file written as
  // the case says (see expect_file) and, with `undo`, Undo giving back the
  // source.
  void expect_written_in_both_views(std::span<const WrittenCase> cases, bool undo_back) {
    for (ViewMode mode : {ViewMode::Flow, ViewMode::Pages}) {
      for (const WrittenCase& c : cases) {
        const std::string name = std::string(c.name) + (mode == ViewMode::Flow ? " (Flow)" : " (Pages)");
        open_in(c.source, mode);
        c.act(*this);
        EXPECT_NE(w().status_kind, static_cast<std::uint8_t>(StatusKind::Failure)) << name << ": " << w().status_message;
        expect_file(c.written, name);
        if (!undo_back) continue;
        for (int k = 0; k < 4 && source() != c.source; ++k) undo();
        EXPECT_EQ(source(), c.source) << name << ": undo";
      }
    }
  }
  // The source is `written`, and the window's parse (its blocks, their
  // lists, items and quotes) and its blocks (but for the empty paragraphs it
  // keeps) are those of a fresh parse of it.
  void expect_file(const std::string& written, const std::string& name) {
    EXPECT_EQ(source(), written) << name;
    const nd::ParsedDocument fresh = nd::parse_markdown_with_mode(written, nd::kExtendedMode);
    DocumentSource copy = *w().markdown_source;
    EXPECT_EQ(copy.parse().blocks, fresh.blocks) << name;
    EXPECT_EQ(copy.parse().block_sources, fresh.block_sources) << name;
    EXPECT_TRUE(nd::source_document::block_places(copy.parse(), 0, copy.parse().blocks.size()) ==
                nd::source_document::block_places(fresh, 0, fresh.blocks.size()))
        << name << ": containers";
    std::vector<nd::BlockData> shown;
    for (nd::BlockData& b : shown_blocks())
      if (!nd::source_document::is_empty_paragraph(b)) shown.push_back(std::move(b));
    EXPECT_EQ(shown, fresh.blocks) << name;
  }
  std::vector<EntityId> editor_ids() {
    std::vector<EntityId> ids;
    for (const auto& b : w().block_editors) ids.push_back(b.entity_id());
    return ids;
  }
};

std::string field(const WindowFixture& f, const Entity<text_input::TextInput>& e) { return e.read(f.app.app()).text; }

TEST_F(Window_, StartsWithAnUntitledEmptyDocument) {
  const EditorApp& e = w();
  EXPECT_EQ(field(*this, e.document_path_input), "untitled.md");
  EXPECT_EQ(field(*this, e.reviewer_input), "Reviewer");
  EXPECT_EQ(field(*this, e.git_revision_input), "HEAD");
  for (auto* input : {&e.find_input, &e.replace_input, &e.header_input, &e.footer_input, &e.comment_input,
                      &e.link_text_input, &e.link_url_input, &e.mermaid_help_input, &e.code_language_input})
    EXPECT_EQ(field(*this, *input), "");
  EXPECT_EQ(e.find_input.read(app.app()).accessibility, (std::pair<std::string, std::string>{"find-query", "Find text"}));
  ASSERT_EQ(block_count(), 1u);
  EXPECT_EQ(block(0).block_data(), nd::BlockData{});
  EXPECT_EQ(e.status_message, "Ready");
  EXPECT_FALSE(e.markdown_source.has_value());
  EXPECT_TRUE(e.editing_enabled);
  EXPECT_EQ(e.view_mode, ViewMode::Pages);
  EXPECT_EQ(e.history.limit(), 50u);
  EXPECT_TRUE(e.history.undo_stack().empty());
  EXPECT_EQ(win->context_stack().front(), "EditorApp");
}

// Enter, Backspace at the start, deleting blocks and the other block events
// that restructure the document, with the source, status and focus after.
TEST_F(Window_, StructuralEdits) {
  struct Case {
    const char* name;
    std::string source;
    std::function<void(WindowFixture&)> act;
    std::string expected_source;
    std::string expected_status;
  };
  auto bold = [](std::size_t a, std::size_t b) { return nd::StyleRange{{a, b}, nd::InlineStyle::of(nd::InlineStyle::Kind::Bold)}; };
  (void)bold;
  const std::vector<Case> cases = {
      {"merge two paragraphs", "Hello\n\nWorld\n",
       [](WindowFixture& f) { f.emit(1, ev::MergeWithPrevious{}); }, "HelloWorld\n", ""},
      {"enter in an ordered item", "3. item\n",
       [](WindowFixture& f) { f.emit(0, ev::SplitBlock{2}); }, "3. it\n4. em\n", ""},
      {"enter in a checked task", "- [x] done\n",
       [](WindowFixture& f) { f.emit(0, ev::SplitBlock{2}); }, "- [x] do\n- [ ] ne\n", ""},
      {"enter in a heading", "# Title\n",
       [](WindowFixture& f) { f.emit(0, ev::SplitBlock{2}); }, "# Ti\n\ntle\n", ""},
      {"bold across the split", "**abcd**\n",
       [](WindowFixture& f) { f.emit(0, ev::SplitBlock{2}); }, "**ab**\n\n**cd**\n", ""},
      {"enter on a rule adds a paragraph", "A\n\n---\n",
       [](WindowFixture& f) { f.emit(1, ev::SplitBlock{0}); }, "A\n\n---\n", "Added paragraph below block"},
      {"delete the last block", "A\n\n---\n",
       [](WindowFixture& f) { f.emit(1, ev::DeleteBlock{}); }, "A\n", "Deleted block"},
      {"delete the only block", "---\n", [](WindowFixture& f) { f.emit(0, ev::DeleteBlock{}); }, "\n", "Deleted block"},
      {"toggle a task", "- [ ] a\n", [](WindowFixture& f) { f.emit(0, ev::ToggleTask{}); }, "- [x] a\n", "Task updated"},
      {"image width", "![a](p.png)\n",
       [](WindowFixture& f) { f.emit(0, ev::SetImageWidth{uint8_t{50}}); }, "![a](p.png \"nuv-width=50%\")\n",
       "Image width: 50%"},
      {"image full width", "![a](p.png \"nuv-width=50%\")\n",
       [](WindowFixture& f) { f.emit(0, ev::SetImageWidth{std::nullopt}); }, "![a](p.png)\n", "Image width: 100%"},
      {"image width below ten", "![a](p.png)\n",
       [](WindowFixture& f) { f.emit(0, ev::SetImageWidth{uint8_t{5}}); }, "![a](p.png)\n", "Image width: 10%"},
      {"backspace at the first block", "A\n\nB\n", [](WindowFixture& f) { f.emit(0, ev::MergeWithPrevious{}); },
       "A\n\nB\n", ""},
  };
  for (const Case& c : cases) {
    open(c.source);
    win->update([](EditorApp& e, Window&, Context<EditorApp>&) { e.status_message.clear(); });
    c.act(*this);
    EXPECT_EQ(source(), c.expected_source) << c.name;
    EXPECT_EQ(w().status_message, c.expected_status) << c.name;
    if (c.expected_source != c.source) {
      undo();
      EXPECT_EQ(source(), c.source) << c.name << ": undo";
      redo();
      EXPECT_EQ(source(), c.expected_source) << c.name << ": redo";
    }
  }
}

// A diagram block leaves the source through its fence's removal: its lines
// go with one gap, the other blocks keep their bytes; a source
// that no longer holds what the block shows deletes nothing.
TEST_F(Window_, DeletingADiagramRemovesItsFence) {
  const std::string text = "A\n\n```mermaid\npie\n```\n\n```mermaid\ngantt\n```\n\nB\n";
  open(text);
  ASSERT_EQ(block_count(), 4u);
  emit(2, ev::DeleteBlock{});
  EXPECT_EQ(source(), "A\n\n```mermaid\npie\n```\n\nB\n");
  EXPECT_EQ(w().status_message, "Deleted block");
  ASSERT_EQ(block_count(), 3u);
  EXPECT_EQ(block(1).text, "pie\n");
  undo();
  EXPECT_EQ(source(), text);

  open(text);
  win->update([](EditorApp& e, Window&, Context<EditorApp>&) {
    e.markdown_source->assign("A\n\n```mermaid\nflowchart\n```\n\n```mermaid\ngantt\n```\n\nB\n");
  });
  const std::string changed = source();
  emit(1, ev::DeleteBlock{});
  EXPECT_EQ(w().status_message,
            "Edit was not applied because its Markdown source range is unsafe: selected Mermaid source has changed");
  EXPECT_EQ(block_count(), 4u);
  EXPECT_EQ(source(), changed);
}

// The diagram's source panel records its undo step as it opens: Undo with
// the panel open takes back what was typed there and nothing typed before
// it; after Done the session is one step; a session that changed nothing
// leaves no step.
TEST_F(Window_, UndoWithTheDiagramSourcePanelOpenTakesBackOnlyThePanelsEdits) {
  const std::string text = "P\n\n```mermaid\ngraph LR\n```\n\nEnd\n";
  auto open_panel = [&] {
    edit(1, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window& window) { e.begin_source_editing(window, c); });
  };
  auto type_in_panel = [&](std::string typed) {
    edit(1, [&](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) {
      ASSERT_TRUE(e.mermaid().source_editor);
      e.mermaid().source_editor->update(c.app(), [&](::source_editor::MarkupEditor& m, Context<::source_editor::MarkupEditor>& mc) {
        m.replace_byte_range(m.text().size(), m.text().size(), typed, mc);
      });
    });
  };
  auto done = [&] {
    edit(1, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) {
      e.mermaid().source_editing = false;
      c.emit(be::BlockEditorEvent{ev::MermaidEditFinished{}});
    });
  };
  const std::string typed = "Pab\n\n```mermaid\ngraph LR\n```\n\nEnd\n";
  const std::string diagram = "Pab\n\n```mermaid\ngraph LR\n  A --> B\n```\n\nEnd\n";
  struct Case {
    const char* name;
    bool typed_before;  // "ab" typed at the end of the paragraph first
    bool done_before_undo;
  } cases[] = {
      {"typing, then the panel, Undo while open", true, false},
      {"the panel's edit first, Undo while open", false, false},
      {"typing, then the panel, Done, Undo", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(text);
    if (c.typed_before) {
      type(0, 1, "a");
      type(0, 2, "b");
    }
    const std::string before = source();
    open_panel();
    EXPECT_EQ(w().status_message, "Editing Mermaid source");
    type_in_panel("  A --> B\n");
    EXPECT_EQ(source(), c.typed_before ? diagram : "P\n\n```mermaid\ngraph LR\n  A --> B\n```\n\nEnd\n");
    if (c.done_before_undo) done();
    undo();
    EXPECT_NE(w().status_message, "Nothing to undo");
    EXPECT_EQ(source(), before);
    EXPECT_EQ(block(1).text, "graph LR\n");
    EXPECT_EQ(block(0).text, c.typed_before ? "Pab" : "P");
    redo();
    EXPECT_EQ(source(), c.typed_before ? diagram : "P\n\n```mermaid\ngraph LR\n  A --> B\n```\n\nEnd\n");
    undo();
    if (c.typed_before) {
      // The next step back is the "b" typed before the panel opened.
      undo();
      EXPECT_EQ(block(0).text, "Pa");
    }
  }
  // Opened and closed without a change: no step is left.
  open(text);
  type(0, 1, "a");
  const std::size_t steps = w().history.undo_stack().size();
  open_panel();
  done();
  EXPECT_EQ(w().history.undo_stack().size(), steps);
  undo();
  EXPECT_EQ(source(), text);
}

TEST_F(Window_, MergePutsTheCaretAtTheJoinAndIsOneUndoStep) {
  open("Hello\n\nWorld\n");
  emit(1, ev::MergeWithPrevious{});
  ASSERT_EQ(block_count(), 1u);
  EXPECT_EQ(block(0).text, "HelloWorld");
  EXPECT_EQ(block(0).selection, (be::Selection{5, 5}));
  EXPECT_EQ(w().history.undo_stack().size(), 1u);
  undo();
  ASSERT_EQ(block_count(), 2u);
  EXPECT_EQ(block(1).text, "World");
}

TEST_F(Window_, BackspaceAfterAnImageFocusesItThenDeletesIt) {
  open("![a](p.png)\n\nText\n");
  std::uint64_t generation = w().edit_generation;
  emit(1, ev::MergeWithPrevious{});
  EXPECT_EQ(block_count(), 2u);
  EXPECT_EQ(w().edit_generation, generation);
  EXPECT_TRUE(block(0).focus_handle.is_focused(win->window()));
  emit(0, ev::DeleteBlock{});
  EXPECT_EQ(source(), "Text\n");
  EXPECT_EQ(block_count(), 1u);
  EXPECT_EQ(block(0).selection, (be::Selection{0, 0}));
}

// Undo and Redo of typing leave the caret where the text changed, so the
// next keys go on from there.
TEST_F(Window_, UndoAndRedoPutTheCaretWhereTheTextChanged) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t offset;
    std::string typed;
    bool redo;
    std::size_t caret;
  } cases[] = {
      {"undo of words typed at the end", "Hello", 5, " world", false, 5},
      {"undo of letters typed inside", "Hello", 2, "xy", false, 2},
      {"redo of letters typed inside", "Hello", 2, "xy", true, 4},
      {"undo before a letter sharing its first byte", "\u00e9a", 0, "\u00e8", false, 0},
  };
  for (const Case& c : cases) {
    open(c.text + "\n\nWorld\n");
    focus_block(0);
    type(0, c.offset, c.typed);
    undo();
    if (c.redo) redo();
    EXPECT_EQ(block(0).selection, (be::Selection{c.caret, c.caret})) << c.name;
  }
}

// Bytes outside the edited block stay as on disk: CR LF line ends, odd
// spacing and markup the writer would spell differently.
TEST_F(Window_, TypingKeepsEveryOtherByte) {
  const std::string original = "Title\r\n=====\r\n\r\n*  one\r\n*  two\r\n\r\nSome   text   here\r\n\r\n***\r\n";
  open(original);
  std::size_t para = 3;
  ASSERT_EQ(block(para).text, "Some   text   here");
  type(para, 4, " more");
  EXPECT_EQ(source(), "Title\r\n=====\r\n\r\n*  one\r\n*  two\r\n\r\nSome more   text   here\r\n\r\n***\r\n");
  type(2, 2, "!");
  EXPECT_EQ(source(), "Title\r\n=====\r\n\r\n*  one\r\n*  tw!o\r\n\r\nSome more   text   here\r\n\r\n***\r\n");
  undo();
  undo();
  EXPECT_EQ(source(), original);
}

// In Flow the hidden Source editor follows every edit without a copy of
// the text: a typed character reaches it as the splice of that block (its
// other lines keep their colour runs), and after an undo and a structural
// edit it follows the source again. Shown, it shows the cached source's
// text itself (no copy) without reading it again.
TEST_F(Window_, FlowKeepsTheSourceEditorInStep) {
  win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = ViewMode::Flow; });
  open("# Title\n\nFirst paragraph.\n\n[ref]: https://example.com\n\n- one\n- two\n\nLast [ref] words.\n");
  auto editor = [&]() -> const ::source_editor::MarkupEditor& { return w().source_editor.read(app.app()); };
  auto in_step = [&] {
    EXPECT_FALSE(editor().holds_text());
    EXPECT_TRUE(editor().text().empty());
    EXPECT_EQ(w().source_editor_text(app.app()), source());
    EXPECT_EQ(editor().line_ranges, ::source_editor::line_index(source()));
    EXPECT_EQ(editor().colouring.lines.size(), editor().line_ranges.size());
  };
  type(1, 5, "x");
  in_step();
  auto first_line = editor().colouring.lines.at(0);
  type(4, 4, "y");  // below the reference definition
  in_step();
  EXPECT_EQ(editor().colouring.lines.at(0), first_line);
  type(2, 3, "z");  // a list item
  in_step();
  // An undo in Flow leaves the hidden editor alone; the next edit brings
  // the whole source into it again.
  undo();
  emit(1, ev::SplitBlock{});
  in_step();
  type(1, 0, "new ");
  in_step();
  const std::uint64_t revision = editor().revision;
  const auto lists = editor().colouring.lines;
  win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
    e.view_mode = ViewMode::Source;
    e.sync_source_from_blocks(false, cx);
  });
  EXPECT_TRUE(editor().holds_text());
  EXPECT_TRUE(editor().hosted());
  EXPECT_EQ(&editor().text(), &w().markdown_source->text());
  EXPECT_EQ(editor().text(), source());
  EXPECT_EQ(editor().revision, revision);
  EXPECT_EQ(editor().colouring.lines, lists);
}

// A text typed in Source is taken by reading again only the block it
// changed, with the list or quote that holds it, while that block stays one
// block of its kind and the rest of them as they were (its editor and every
// other editor stay); any other change reads the whole text. Either way the blocks and the parse are those of the new text.
TEST_F(Window_, SourceTypingRereadsOnlyTheEditedBlock) {
  win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = ViewMode::Source; });
  const std::string original =
      "# Title\n\nFirst paragraph.\n\n[ref]: https://example.com\n\n- one\n- two\n\nLast [ref] words.\n\n"
      "> A quote\n> here.\n\nNote[^1] here.\n\n[^1]: The note.\n\n1. first\n2. second\n   more text\n\n"
      "> - quoted item\n> - other\n\n- outer\n  - inner item\n";
  struct Case {
    std::string_view after;  // the text goes in after the first of these
    std::string_view with;
    bool block_alone;
  };
  const Case cases[] = {
      {"First p", "x", true},
      {"# Ti", "y", true},
      {"Last [re", "f", true},  // the reference no longer resolves
      {"Last [ref] wo", "!", true},
      {"> A qu", "o", true},  // a quote's block, read with its quote
      {"- o", "z", true},     // a list item, read with its list
      {"First paragraph.", "\n\nSplit", false},
      {"[ref]: https://exa", "m", false},  // a link definition
      {"Note[^1] he", "r", false},         // footnotes are numbered across the document
      {"First paragraph.", "\n===", false},
      {"2. sec", "o", true},            // an ordered item
      {"   more te", "x", true},        // its second line
      {"> - quot", "e", true},          // an item of a list in a quote
      {"  - inner it", "e", true},      // a nested item, in its parent item's source
      {"- one", "\n- new", false},      // a new item
      {"- one", "\n", false},           // the list becomes loose
      {"2. second", "\n   - sub", false},  // a nested list begins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.after) + " + " + std::string(c.with));
    open(original);
    std::string text = original;
    text.insert(text.find(c.after) + c.after.size(), c.with);
    const std::vector<EntityId> editors = editor_ids();
    win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) { e.replace_document_from_markdown(text, cx); });
    EXPECT_EQ(source(), text);
    const nd::ParsedDocument fresh = nd::parse_markdown_with_mode(text, nd::kExtendedMode);
    EXPECT_TRUE(w().markdown_source->parse().structure == fresh.structure);
    expect_blocks_of(text);
    EXPECT_EQ(editor_ids() == editors, c.block_alone);
  }
}

// An edit in Source that makes blocks come or go (a new paragraph, a new
// item, a paragraph taken away, text after the final line break) reads again
// only the nodes around it: the window takes the new blocks in their places,
// the editors of the others stay, and the blocks and the parse are those of
// the new text.
TEST_F(Window_, SourceEditsThatAddBlocksReadAgainOnlyAroundThem) {
  win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = ViewMode::Source; });
  std::string original = "# Title\n\nFirst paragraph.\n\n- one\n- two\n\n> A quote\n> here.\n\n";
  for (int k = 0; k < 40; ++k) original += "Filler " + std::to_string(k) + ".\n\n";
  original += "Last words.\n";
  struct Case {
    std::string_view after;  // the change goes in after the first of these (empty: at the end)
    std::size_t removed;     // bytes taken away there
    std::string_view with;
  };
  const Case cases[] = {
      {"First paragraph.", 0, "\n\nNew"},
      {"First paragraph.\n", 0, "\n"},
      {"- one", 0, "\n- new"},
      {"Filler 20.", 0, "\n\nx"},
      {"Filler 19.", 12, ""},  // the next paragraph goes
      {"> here.", 0, "\n\nAfter the quote"},
      {"", 0, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.after) + " + " + std::string(c.with));
    open(original);
    const std::size_t at = c.after.empty() ? original.size() : original.find(c.after) + c.after.size();
    const std::vector<EntityId> editors = editor_ids();
    source_edit_read_around(at, c.removed, c.with);
    // The editors before the change and after it are the ones there were.
    const std::vector<EntityId> now = editor_ids();
    EXPECT_EQ(now.front(), editors.front());
    if (!c.after.empty()) {
      EXPECT_EQ(now.back(), editors.back());
    }
  }
}

// An edit in Source that adds or takes away an item in the middle of a long
// ordered list (its markers counting, or all 1)) reads again only the items
// around it: the items after it number on from the list's start, their
// markers as written, their editors the ones there were, showing the new
// numbers, and the window's list and the parse are those of a fresh read;
// Undo puts the numbers back the same way.
TEST_F(Window_, SourceEditsThatCountALongOrderedListAnewKeepTheItemsAfterIt) {
  win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = ViewMode::Source; });
  struct Case {
    const char* name;
    std::string_view marker;  // `#` the item's number
    std::string_view after;   // the change goes in after this
    std::size_t removed;      // bytes taken away there
    std::string_view with;
  };
  const Case cases[] = {
      {"an item added", "#.", "item 150\n", 0, "1. new\n"},
      {"an item taken away", "#.", "item 150\n", 14, ""},
      {"an item added, every marker 1)", "1)", "item 150\n", 0, "1) new\n"},
      {"an item joined to the one before, every marker 1)", "1)", "item 150", 4, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string original = "Intro.\n\n";
    for (int k = 0; k < 300; ++k) {
      std::string marker(c.marker);
      if (const std::size_t at = marker.find('#'); at != std::string::npos) marker.replace(at, 1, std::to_string(k + 1));
      original += marker + " item " + std::to_string(k) + "\n";
    }
    original += "\nAfter.\n";
    open(original);
    const std::size_t at = original.find(c.after) + c.after.size();
    const std::vector<EntityId> editors = editor_ids();
    source_edit_read_around(at, c.removed, c.with);
    const std::string text = source();
    EXPECT_EQ(w().blocks(), nd::parse_markdown_with_mode(text, nd::kExtendedMode).blocks);
    // The editors of the items after the change are the ones there were.
    const std::vector<EntityId> now = editor_ids();
    for (std::size_t k = 1; k <= 100; ++k) EXPECT_EQ(now[now.size() - k], editors[editors.size() - k]) << k;
    undo();
    EXPECT_EQ(source(), original);
    expect_blocks_of(original);
  }
}

// Undo and Redo of a Return and of a Backspace that joins two items in the
// middle of a long ordered list, in Flow: the items after them, which only
// number otherwise, keep their editors and take the step's numbers in place;
// the window shows the blocks of a fresh read of the text after each step.
TEST_F(Window_, UndoInALongOrderedListKeepsTheEditorsOfTheItemsThatNumberOn) {
  using Act = std::function<void(Window_&)>;
  struct Case {
    const char* name;
    std::string marker;  // `#` the item's number
    Act act;             // on block 151, the item "item 150"
  };
  const Case cases[] = {
      {"a Return, markers counting", "#.", [](Window_& t) { t.emit(151, be::events::SplitBlock{3}); }},
      {"a Return, every marker 1)", "1)", [](Window_& t) { t.emit(151, be::events::SplitBlock{3}); }},
      {"a Backspace joining two items, every marker 1)", "1)",
       [](Window_& t) { t.emit(151, be::events::MergeWithPrevious{}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string original = "Intro.\n\n";
    for (int k = 0; k < 300; ++k) {
      std::string marker = c.marker;
      if (const std::size_t at = marker.find('#'); at != std::string::npos) marker.replace(at, 1, std::to_string(k + 1));
      original += marker + " item " + std::to_string(k) + "\n";
    }
    original += "\nAfter.\n";
    open(original);
    c.act(*this);
    const std::string edited = source();
    ASSERT_NE(edited, original);
    expect_blocks_of(edited);
    const std::vector<EntityId> after_edit = editor_ids();
    undo();
    EXPECT_EQ(source(), original);
    expect_blocks_of(original);
    const std::vector<EntityId> undone = editor_ids();
    for (std::size_t k = 1; k <= 100; ++k) EXPECT_EQ(undone[undone.size() - k], after_edit[after_edit.size() - k]) << k;
    redo();
    EXPECT_EQ(source(), edited);
    expect_blocks_of(edited);
    const std::vector<EntityId> redone = editor_ids();
    for (std::size_t k = 1; k <= 100; ++k) EXPECT_EQ(redone[redone.size() - k], undone[undone.size() - k]) << k;
  }
}

// Empty paragraphs made in Flow, which the source does not hold, go with the
// next edit in Source: the list and its editors are then the new text's
// blocks, read again only around the edit (but while the review counts the
// blocks), and Undo brings the empty paragraphs back with the old text.
TEST_F(Window_, EmptyParagraphsMadeInFlowGoWithASourceEdit) {
  std::string original = "First paragraph.\n\n";
  for (int k = 0; k < 40; ++k) original += "Filler " + std::to_string(k) + ".\n\n";
  original += "Last words.\n";
  struct Case {
    const char* name;
    std::string_view after;  // the Source edit goes in after this
    std::string_view with;
    bool tracking;
  };
  const Case cases[] = {
      {"typing in a block", "Filler 20", "x", false},
      {"a new paragraph", "Filler 20.", "\n\nNew", false},
      {"typing while tracking", "Filler 20", "x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win->update([&](EditorApp& e, Window&, Context<EditorApp>&) {
      e.view_mode = ViewMode::Flow;
      e.review_state.tracking = false;
    });
    open(original);
    win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.review_state.tracking = c.tracking; });
    emit(0, ev::InsertParagraphBelow{});
    emit(30, ev::InsertParagraphBelow{});
    ASSERT_EQ(block_count(), 44u);
    ASSERT_EQ(source(), original);
    win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = ViewMode::Source; });
    const std::size_t at = original.find(c.after) + c.after.size();
    std::string text = original;
    text.insert(at, c.with);
    const std::uint64_t reads = w().markdown_source->whole_reads(), loads = w().whole_document_loads();
    win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
      ASSERT_TRUE(e.source_text_host(cx)->replace(at, at, c.with));
      EXPECT_TRUE(e.finish_hosted_source_edits(cx));
    });
    EXPECT_EQ(source(), text);
    if (!c.tracking) {
      EXPECT_EQ(w().markdown_source->whole_reads(), reads);
      EXPECT_EQ(w().whole_document_loads(), loads);
    }
    expect_blocks_of(text);
    EXPECT_EQ(w().blocks().size(), block_count());
    undo();
    EXPECT_EQ(source(), original);
    EXPECT_EQ(block_count(), 44u);
    EXPECT_EQ(block(1).text, "");
  }
}

// A line typed in Source against a block beside it joins that block (a
// paragraph's lazy line, a quote's, a setext underline): the blocks around
// are read again, not the whole document, and read as the whole text does.
TEST_F(Window_, ALineTypedAgainstABlockInSourceReadsOnlyAroundIt) {
  std::string filler;
  for (int k = 0; k < 20; ++k) filler += "Filler " + std::to_string(k) + ".\n\n";
  struct Case {
    const char* name;
    std::string middle;
    std::string_view after;  // the keys go in after this
    std::vector<std::string_view> keys;
  };
  const Case cases[] = {
      {"into the paragraph below", "Above.\n\nBelow it.\n\n", "Above.\n", {"\n", "a", "b"}},
      {"under a quote", "> A quote.\n\nNext.\n\n", "> A quote.\n", {"x", "y"}},
      {"a setext underline", "Title\n\nBody.\n\n", "Title", {"\n", "="}},
      {"Return Return then a letter", "Joined words here.\nNext paragraph.\n\n", "Joined words here.",
       {"\n", "\n", "a"}},
  };
  win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = ViewMode::Source; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = filler + c.middle + filler;
    open(text);
    std::size_t at = text.find(c.after) + c.after.size();
    const std::uint64_t loads = w().whole_document_loads();
    for (std::string_view key : c.keys) {
      win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
        ASSERT_TRUE(e.source_text_host(cx)->replace(at, at, key));
        EXPECT_TRUE(e.finish_hosted_source_edits(cx));
      });
      text.insert(at, key);
      at += key.size();
      EXPECT_EQ(source(), text);
      expect_blocks_of(text);
    }
    EXPECT_EQ(w().whole_document_loads(), loads);
  }
}

// Keys typed and deleted anywhere in Source, each on its own, leave the
// window's parse and blocks as a fresh parse of the whole text gives them,
// whichever way each edit was read.
TEST_F(Window_, KeysAnywhereInSourceReadAsTheWholeText) {
  const std::string base =
      "# Title\n\nIntro para\nsecond line.\n\n> quote one\n> quote two\n\n- item a\n- item b\n  more b\n\n"
      "1. one\n2. two\n\n```\ncode\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nSetext\n\nTail words.\n\n"
      "<div>\nhtml\n</div>\n\n- [ ] task\n\nLast.\n";
  const char* keys[] = {"\n", "a", "-", ">", "=", " ", "`", "#", "|", "1.", "\n\n", "*", "    ", "> ", "- ", "~~~",
                        "<", "[x]: /u\n", "[x]"};
  std::string text = base + base + base;
  win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = ViewMode::Source; });
  open(text);
  std::uint64_t seed = 28;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return seed >> 33;
  };
  for (int step = 0; step < 2000; ++step) {
    const std::size_t at = next() % (text.size() + 1);
    const bool erase = next() % 3 == 0 && at < text.size();
    const std::string_view with = erase ? std::string_view() : keys[next() % std::size(keys)];
    const std::size_t to = erase ? at + 1 : at;
    win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
      ASSERT_TRUE(e.source_text_host(cx)->replace(at, to, with));
      EXPECT_TRUE(e.finish_hosted_source_edits(cx));
    });
    text.replace(at, to - at, with);
    const nd::ParsedDocument fresh = nd::parse_markdown_with_mode(text, nd::kExtendedMode);
    DocumentSource copy = *w().markdown_source;
    bool same = copy.parse().blocks == fresh.blocks && copy.parse().block_sources == fresh.block_sources &&
                block_count() == fresh.blocks.size();
    for (std::size_t i = 0; same && i < fresh.blocks.size(); ++i)
      same = block(i).block_type == fresh.blocks[i].block_type;
    ASSERT_TRUE(same) << "step " << step << ": \"" << with << "\" at " << at << (erase ? " (a byte erased)" : "")
                      << " in\n" << text;
    if (text.size() > 20000) open(text = base + base);
  }
}

// Undo and redo take the text back by the stretch that changed: the parse
// follows, so that the keys after them read only their own block.
TEST_F(Window_, UndoAndRedoKeepTheParse) {
  std::string original;
  for (int k = 0; k < 40; ++k) original += "Filler " + std::to_string(k) + ".\n\n";
  win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = ViewMode::Flow; });
  open(original);
  type(10, 3, "x");
  emit(20, ev::SplitBlock{4});
  ASSERT_EQ(block_count(), 41u);
  const std::uint64_t reads = w().markdown_source->whole_reads(), loads = w().whole_document_loads();
  undo();
  EXPECT_EQ(block_count(), 40u);
  expect_blocks_of(source());
  undo();
  EXPECT_EQ(source(), original);
  expect_blocks_of(original);
  redo();
  type(30, 2, "y");
  std::string text = original;
  text.insert(text.find("Filler 10") + 3, "x");
  text.insert(text.find("Filler 30") + 2, "y");
  EXPECT_EQ(source(), text);
  expect_blocks_of(text);
  EXPECT_EQ(w().markdown_source->whole_reads(), reads);
  EXPECT_EQ(w().whole_document_loads(), loads);
  EXPECT_EQ(w().markdown_source->texts_held_apart(w().blocks()), 0u);
}

// In a long document an undo that brings blocks back or takes them away
// keeps the editors of the blocks before and after them.
TEST_F(Window_, UndoInALongDocumentKeepsTheEditorsAroundTheChange) {
  std::string original;
  for (int k = 0; k < 400; ++k) original += "Filler " + std::to_string(k) + ".\n\n";
  win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = ViewMode::Flow; });
  open(original);
  const std::vector<EntityId> before = editor_ids();
  emit(200, ev::SplitBlock{4});
  ASSERT_EQ(block_count(), 401u);
  undo();
  EXPECT_EQ(source(), original);
  expect_blocks_of(original);
  const std::vector<EntityId> after = editor_ids();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i : {0, 199, 201, 399}) EXPECT_EQ(after[i], before[i]) << i;
}

// In a long document an undo, a redo and the key after them read and build
// the editors of the blocks the step changed, not every editor, in Flow and
// in Pages; the text, the blocks and the parse are those the step left.
TEST_F(Window_, UndoAndRedoInALongDocumentTouchOnlyTheBlocksTheyChange) {
  std::string original;
  for (int k = 0; k < 400; ++k) original += "Filler " + std::to_string(k) + ".\n\n";
  struct Case {
    const char* name;
    std::function<void()> step;
    int added;  // blocks
    int steps = 1;  // undo steps
  };
  const Case cases[] = {
      {"a letter typed", [&] { type(200, 3, "x"); }, 0},
      {"Return", [&] { emit(200, ev::SplitBlock{4}); }, 1},
      {"Return Return", [&] { emit(200, ev::SplitBlock{4}); emit(201, ev::SplitBlock{0}); }, 2, 2},
      {"a block deleted", [&] { emit(200, ev::DeleteBlock{}); }, -1},
      {"two blocks joined", [&] { emit(200, ev::MergeWithPrevious{}); }, -1},
      {"the first block split", [&] { emit(0, ev::SplitBlock{3}); }, 1},
      {"the last block split", [&] { emit(399, ev::SplitBlock{3}); }, 1},
  };
  // Editors that are not those of `before` at the same place from either end.
  auto made_anew = [](const std::vector<EntityId>& before, const std::vector<EntityId>& after) {
    std::size_t head = 0, tail = 0;
    const std::size_t shorter = std::min(before.size(), after.size());
    while (head < shorter && before[head] == after[head]) ++head;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
    return after.size() - head - tail;
  };
  for (ViewMode mode : {ViewMode::Flow, ViewMode::Pages})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mode == ViewMode::Flow ? " in Flow" : " in Pages"));
      win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = mode; });
      open(original);
      c.step();
      ASSERT_EQ(block_count(), static_cast<std::size_t>(400 + c.added));
      const std::string edited = source();
      const std::vector<EntityId> stepped = editor_ids();
      const std::uint64_t read = w().block_editors_read(), loads = w().whole_document_loads();
      for (int k = 0; k < c.steps; ++k) undo();
      EXPECT_EQ(source(), original);
      expect_blocks_of(original);
      const std::vector<EntityId> undone = editor_ids();
      EXPECT_LE(made_anew(stepped, undone), 2u);
      for (int k = 0; k < c.steps; ++k) redo();
      EXPECT_EQ(source(), edited);
      EXPECT_EQ(block_count(), static_cast<std::size_t>(400 + c.added));
      EXPECT_LE(made_anew(undone, editor_ids()), 3u);
      type(100, 2, "k");
      EXPECT_NE(source().find("Fik"), std::string::npos);
      EXPECT_LE(w().block_editors_read() - read, 12u);
      EXPECT_EQ(w().whole_document_loads(), loads);
      EXPECT_EQ(w().markdown_source->texts_held_apart(w().blocks()), 0u);
    }
}

// A letter typed in a block moves the kept parse over it, wherever the block
// stands (in a list, a nested item, a quote, a code block in an item), while
// the rest reads as before; the parse is then the one the new text gives.
TEST_F(Window_, TypingInABlockMovesTheParse) {
  win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = ViewMode::Flow; });
  const std::string original =
      "# Title\n\n  [ Translations ]\n    - Dutch (nl) updated\n    - Welsh (cy) updated\n\n"
      "- outer\n  - inner item\n- second\n\n  with more\n\n> A quote\n> here.\n\n"
      "```js\nlet a = 1;\nlet b = 2;\n```\n\n- item\n\n  ```\n  code in item\n  ```\n\nEnd.\n";
  struct Case {
    std::string_view block;  // the text of the block typed in
    std::size_t offset;
    std::string_view with;
    bool moved;
  };
  const Case cases[] = {
      {"inner item", 3, "x", true},
      {"with more", 4, "y", true},  // the second paragraph of an item
      {"A quote\nhere.", 9, "z", true},
      {"let a = 1;\nlet b = 2;", 5, "q", true},
      {"code in item", 4, "w", true},
      {"let a = 1;\nlet b = 2;", 3, "\n```\n", false},  // closes the fence: the blocks change
      // Written anew from its first byte: its brackets and markers then need escapes.
      {"[ Translations ]\n- Dutch (nl) updated\n- Welsh (cy) updated", 5, "z", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.block) + " + " + std::string(c.with));
    open(original);
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < block_count() && !at; ++i)
      if (block(i).text == c.block) at = i;
    ASSERT_TRUE(at.has_value());
    type(*at, c.offset, std::string(c.with));
    const nd::ParsedDocument fresh = nd::parse_markdown_with_mode(source(), w().markdown_source->mode());
    EXPECT_EQ(w().markdown_source->parse_is_moved(), c.moved);
    const nd::ParsedDocument& held = w().markdown_source->parse();
    EXPECT_EQ(held.blocks, fresh.blocks);
    EXPECT_EQ(held.block_sources, fresh.block_sources);
    EXPECT_TRUE(held.structure == fresh.structure);
  }
}

// The window's list and its source's parse hold a document's texts once,
// through typing (in a paragraph, in a list item whose neighbours the splice
// compares), an undo, a refused edit, a review copy and a Source edit. After
// every step the parse is the text's and the list's.
TEST_F(Window_, TheListAndTheSourceHoldTheBlocksOnce) {
  std::string text;
  for (int k = 0; k < 80; ++k) text += "Paragraph " + std::to_string(k) + ".\n\n";
  text += "Sum $x+1$ here\n\n- one\n- two\n- three\n";
  struct Step {
    const char* name;
    std::function<void()> act;
  };
  const Step steps[] = {
      {"open", [&] { open(text); }},
      {"typing in a paragraph", [&] { type(2, 0, "x"); }},
      {"typing in a list item", [&] { type(82, 1, "y"); }},
      {"undo", [&] { undo(); }},
      {"typing after the undo", [&] { type(3, 0, "z"); }},
      {"a refused edit",
       [&] {
         edit(80, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) {
           e.text = "Sum $x+2$ here";
           c.emit(be::BlockEditorEvent(ev::TextChanged{}));
         });
       }},
      {"opened while tracking changes",
       [&] {
         win->update([](EditorApp& e, Window&, Context<EditorApp>&) { e.review_state.tracking = true; });
         open(text);
         EXPECT_EQ(w().review_state.blocks, w().blocks());
       }},
      {"typing while tracking", [&] { type(4, 0, "w"); }},
      {"a Source edit",
       [&] {
         win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
           e.view_mode = ViewMode::Source;
           std::string now = e.markdown_source->text();
           now.insert(now.find("Paragraph 7") + 3, "q");
           e.replace_document_from_markdown(now, cx);
           e.view_mode = ViewMode::Flow;
         });
       }},
      {"typing after it", [&] { type(9, 0, "v"); }},
  };
  for (const Step& step : steps) {
    step.act();
    ASSERT_TRUE(w().markdown_source) << step.name;
    EXPECT_EQ(w().markdown_source->texts_held_apart(w().blocks()), 0u) << step.name;
    // Read by a copy, which leaves the window's source as it is.
    DocumentSource copy = *w().markdown_source;
    const std::vector<nd::BlockData>& held = copy.parse().blocks;
    EXPECT_EQ(held, nd::parse_markdown_with_mode(source(), copy.mode()).blocks) << step.name;
    EXPECT_EQ(held, w().blocks()) << step.name;
    EXPECT_EQ(shown_blocks(), w().blocks()) << step.name;
  }
}

// Refusals and their exact status lines: nothing changes.
TEST_F(Window_, RefusalMessages) {
  struct Case {
    const char* name;
    std::string source;
    std::function<void(WindowFixture&)> act;
    std::string status;
    std::uint8_t kind;
  };
  const std::vector<Case> cases = {
      {"formula edited", "Sum $x+1$ here\n",
       [](WindowFixture& f) {
         f.edit(0, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) {
           e.text = "Sum $x+2$ here";
           c.emit(be::BlockEditorEvent(ev::TextChanged{}));
         });
       },
       "Edit was not applied because its Markdown source range is unsafe: edit the formula in block 0 in Source mode; "
       "surrounding text remains editable",
       3},
      {"alignment in a plain document", "Text\n",
       [](WindowFixture& f) {
         f.edit(0, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) {
           e.alignment = nd::BlockAlignment::Right;
           c.emit(be::BlockEditorEvent(ev::TextChanged{}));
         });
       },
       "Edit was not applied because its Markdown source range is unsafe: block 0 cannot store this alignment; "
       "alignment requires a standalone paragraph or heading in NUV Rich Markdown",
       3},
      // An item that holds nothing before the items nested in it reads as
      // no block of its own: no file holds it as the window would show it.
      {"an item that holds items emptied", "- a\n  - b\n",
       [](WindowFixture& f) {
         f.edit(0, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window& window) {
           e.selection = {0, e.text.size()};
           e.replace_text_in_range(std::nullopt, "", window, c);
         });
       },
       "Edit was not applied because its Markdown source range is unsafe: block 0 contains Markdown semantics that "
       "visual editing cannot safely preserve; edit it in Source mode",
       3},
      // Code keeps its last line's break: no fence reads back as code
      // that goes on with an item's text after it.
      {"an item joined to the fenced code before it", "- c\n\n  ```\n  code\n  ```\n- d\n",
       [](WindowFixture& f) {
         f.edit(2, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) {
           e.selection = {0, 0};
           c.notify();
         });
         f.emit(2, ev::MergeWithPrevious{});
       },
       "Edit was not applied because its Markdown source range is unsafe: block 1 contains Markdown semantics that "
       "visual editing cannot safely preserve; edit it in Source mode",
       3},
      {"undo with nothing recorded", "A\n", [](WindowFixture& f) { f.undo(); }, "Nothing to undo", 2},
      {"redo with nothing recorded", "A\n", [](WindowFixture& f) { f.redo(); }, "Nothing to redo", 2},
      {"undo while reading", "A\n",
       [](WindowFixture& f) {
         f.win->update([](EditorApp& e, Window&, Context<EditorApp>&) { e.editing_enabled = false; });
         f.undo();
       },
       "Undo is disabled while reading. Unlock beside the filename to edit.", 2},
      {"redo while preparing the update", "A\n",
       [](WindowFixture& f) {
         f.win->update([](EditorApp& e, Window&, Context<EditorApp>&) { e.preparing_update = true; });
         f.redo();
       },
       "Redo is disabled while preparing the update. Your document is preserved.", 2},
      {"typing while reading", "A\n",
       [](WindowFixture& f) {
         f.win->update([](EditorApp& e, Window&, Context<EditorApp>&) { e.editing_enabled = false; });
         f.emit(0, ev::InsertParagraphBelow{});
       },
       "Editing the document is disabled while reading. Unlock beside the filename to edit.", 2},
  };
  for (const Case& c : cases) {
    open(c.source);
    win->update([](EditorApp& e, Window&, Context<EditorApp>&) {
      e.editing_enabled = true;
      e.preparing_update = false;
    });
    std::size_t steps = w().history.undo_stack().size();
    c.act(*this);
    EXPECT_EQ(w().status_message, c.status) << c.name;
    EXPECT_EQ(w().status_kind, c.kind) << c.name;
    EXPECT_EQ(source(), c.source) << c.name;
    EXPECT_EQ(w().history.undo_stack().size(), steps) << c.name;
    EXPECT_EQ(shown_blocks(), nd::parse_markdown(c.source, false).blocks) << c.name << ": blocks put back";
  }
}

// Return at the end of a block, then typing: the new block reaches the file
// between the block and the one after it, whatever that one is (a quote,
// indented code, the next item of a numbered list, nested items), in Flow
// and in Pages, and the window's blocks are those the file reads as.
TEST_F(Window_, ANewBlockBeforeAnyBlockReachesTheFile) {
  struct Before {
    const char* name;
    std::string source;
    std::size_t block;                   // the block Return is pressed at the end of
    std::string alone;   // the source with "x" typed into the new block
    std::string ahead;   // what then stands before the block after them
  };
  const std::vector<Before> befores = {
      {"paragraph", "Alpha\n", 0, "Alpha\n\nx\n", "Alpha\n\nx\n\n"},
      {"heading", "# Head\n", 0, "# Head\n\nx\n", "# Head\n\nx\n\n"},
      {"code block left by Ctrl+Enter", "```\ncode\n```\n", 0, "```\ncode\n```\n\nx\n",
       "```\ncode\n```\n\nx\n\n"},
      {"ordered item", "1. one\n2. two\n3. three\n", 0, "1. one\n2. x\n3. two\n4. three\n",
       "1. one\n2. x\n3. two\n4. three\n\n"},
      {"bullet item with children", "- one\n- two\n  - child\n", 1, "- one\n- two\n  - x\n  - child\n",
       "- one\n- two\n  - x\n  - child\n\n"},
  };
  struct After {
    const char* name;
    std::string source;
  };
  const std::vector<After> afters = {
      {"quote", "> quote\n"},
      {"two-line quote", "> one\n> two\n"},
      {"quote holding a list", "> - a\n> - b\n"},
      {"indented code", "    code\n"},
  };
  struct Case {
    std::string name, source, written;
    std::size_t block;
  };
  std::vector<Case> cases;
  for (const Before& b : befores) {
    cases.push_back({b.name, b.source, b.alone, b.block});
    for (const After& a : afters) {
      // Indented code after a list would be the last item's own text.
      if (a.source.starts_with("    ") && b.source.find("- ") != std::string::npos) continue;
      if (a.source.starts_with("    ") && b.source.starts_with("1.")) continue;
      cases.push_back({std::string(b.name) + " before " + a.name, b.source + "\n" + a.source,
                       b.ahead + a.source, b.block});
    }
  }
  for (ViewMode mode : {ViewMode::Flow, ViewMode::Pages}) {
    for (const Case& c : cases) {
      const std::string name = c.name + (mode == ViewMode::Flow ? " (Flow)" : " (Pages)");
      open_in(c.source, mode);
      focus_block(c.block);
      emit(c.block, ev::SplitBlock{block(c.block).text.size()});
      EXPECT_EQ(w().status_kind == static_cast<std::uint8_t>(StatusKind::Failure), false)
          << name << ": " << w().status_message;
      ASSERT_GT(block_count(), c.block + 1) << name;
      EXPECT_TRUE(block(c.block + 1).focus_handle.is_focused(win->window())) << name;
      type(c.block + 1, 0, "x");
      EXPECT_EQ(w().status_kind == static_cast<std::uint8_t>(StatusKind::Failure), false)
          << name << ": " << w().status_message;
      expect_file(c.written, name);
      undo();
      undo();
      EXPECT_EQ(source(), c.source) << name << ": undo";
    }
  }
}

// The other gestures that add, join or fill blocks there: the numbers of a
// list count on, a new paragraph or two before a quote stay in front of it.
TEST_F(Window_, ItemsAndParagraphsAddedOrJoinedBeforeOtherBlocksReachTheFile) {
  using Case = WrittenCase;
  const std::vector<Case> cases = {
      {"Return alone after the first item", "1. one\n2. two\n3. three\n",
       [](WindowFixture& f) { f.emit(0, ev::SplitBlock{3}); }, "1. one\n2. \n3. two\n4. three\n"},
      {"Return at the start of the first item", "1. one\n2. two\n3. three\n",
       [](WindowFixture& f) {
         f.emit(0, ev::SplitBlock{0});
         f.type(0, 0, "x");
       },
       "1. x\n2. one\n3. two\n4. three\n"},
      {"Backspace at the start of the second item", "1. one\n2. two\n3. three\n",
       [](WindowFixture& f) { f.emit(1, ev::MergeWithPrevious{}); }, "1. onetwo\n2. three\n"},
      {"Return in a list that starts at 7", "7. one\n8. two\n",
       [](WindowFixture& f) {
         f.emit(0, ev::SplitBlock{3});
         f.type(1, 0, "x");
       },
       "7. one\n8. x\n9. two\n"},
      {"Return in a list numbered with parentheses", "1) a\n2) b\n",
       [](WindowFixture& f) {
         f.emit(0, ev::SplitBlock{1});
         f.type(1, 0, "x");
       },
       "1) a\n2) x\n3) b\n"},
      {"Return in a numbered task list", "1. [ ] a\n2. [x] b\n",
       [](WindowFixture& f) {
         f.emit(0, ev::SplitBlock{1});
         f.type(1, 0, "x");
       },
       "1. [ ] a\n2. [ ] x\n3. [x] b\n"},
      {"Return in a quoted numbered list", "> 1. a\n> 2. b\n",
       [](WindowFixture& f) {
         f.emit(0, ev::SplitBlock{1});
         f.type(1, 0, "x");
       },
       "> 1. a\n> 2. x\n> 3. b\n"},
      {"Return at the end of a numbered item over nested ones", "1. a\n   1. x\n   2. y\n2. b\n",
       [](WindowFixture& f) {
         f.emit(0, ev::SplitBlock{1});
         f.type(1, 0, "n");
       },
       "1. a\n   1. n\n   2. x\n   3. y\n2. b\n"},
      {"Return Return before a quote", "Alpha\n\n> quote\n",
       [](WindowFixture& f) {
         f.emit(0, ev::SplitBlock{5});
         f.emit(1, ev::SplitBlock{0});
         f.type(2, 0, "x");
       },
       "Alpha\n\nx\n\n> quote\n"},
      {"Return under a heading before a quote", "# Head\n\n> quote\n",
       [](WindowFixture& f) {
         f.emit(0, ev::SplitBlock{4});
         f.type(1, 0, "x");
         f.emit(1, ev::SplitBlock{1});
         f.type(2, 0, "y");
       },
       "# Head\n\nx\n\ny\n\n> quote\n"},
      // A paragraph between the items of a quoted list parts the quote: the
      // items after it stay quoted.
      {"Return Return between the items of a quoted list", "> - a\n> - b\n",
       [](WindowFixture& f) {
         f.emit(0, ev::SplitBlock{1});
         f.edit(1, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) {
           e.apply_input_rule(nd::BlockType::paragraph(), 0, c);
         });
         f.type(1, 0, "x");
       },
       "> - a\n\nx\n\n> - b\n"},
      {"a paragraph added below a quoted item", "> - a\n> - b\n> - c\n",
       [](WindowFixture& f) {
         f.emit(0, ev::InsertParagraphBelow{});
         f.type(1, 0, "x");
       },
       "> - a\n\nx\n\n> - b\n> - c\n"},
      {"Return at the start of a numbered list after a bullet list", "- a\n- b\n\n1. x\n2. y\n",
       [](WindowFixture& f) {
         f.emit(2, ev::SplitBlock{0});
         f.type(3, 0, "q");
       },
       "- a\n- b\n\n1. \n2. qx\n3. y\n"},
      {"Return at the start of a numbered list after a paragraph", "Intro.\n\n1. x\n2. y\n",
       [](WindowFixture& f) {
         f.emit(1, ev::SplitBlock{0});
         f.type(2, 0, "q");
       },
       "Intro.\n\n1. \n2. qx\n3. y\n"},
      {"Return at the start of a bullet list after a numbered list", "1. a\n2. b\n\n- x\n- y\n",
       [](WindowFixture& f) {
         f.emit(2, ev::SplitBlock{0});
         f.type(3, 0, "q");
       },
       "1. a\n2. b\n\n- \n- qx\n- y\n"},
      {"a quote right after a paragraph", "Alpha\n> quote\n",
       [](WindowFixture& f) {
         f.emit(0, ev::SplitBlock{5});
         f.type(1, 0, "x");
       },
       "Alpha\n\nx\n\n> quote\n"},
  };
  expect_written_in_both_views(cases, false);
}

// Return in an item of an outline several levels deep, of a list whose
// markers stand apart from their text ("-   item", "1.  item", a tab), of a
// loose list or of a quote: the new item is the item's sibling (or the
// first of the items nested in it, when it holds some), its marker set off
// from its text as its siblings' are, so that its text stands at their
// column, and nothing else in the file changes but the numbers counting on
// past it. The file reads as the window's blocks after the Return and after
// a word typed into the new item, and undo gives its bytes back; in CR LF
// files too, in Flow and in Pages.
TEST_F(Window_, ReturnInDeepOrWideListsAddsAnItemBesideItsSiblings) {
  struct Row {
    const char* name;
    std::string source;
    std::string item;      // the text of the item Return is pressed in
    std::string returned;  // the file after the Return
    std::string typed;     // the file once "new" is typed at the caret
    std::size_t at = std::string::npos;  // where in the item (its end when npos)
  };
  const std::string deep = "- a\n  - b\n    - c\n      - d\n    - e\n      - f\n";
  const std::string numbered = "1. a\n   1. b\n      1. c\n         1. d\n      2. e\n         1. f\n";
  const std::string wide = "-   one\n-   two\n    -   inner\n-   three\n";
  const std::string wide_numbers = "1.  one\n2.  two\n    1.  inner\n3.  three\n";
  const std::string tabbed = "-\tone\n-\ttwo\n\t-\tinner\n-\tthree\n";
  const std::vector<Row> rows = {
      {"an item over a deeper one, three levels down", deep, "c",
       "- a\n  - b\n    - c\n\n      - \n      - d\n    - e\n      - f\n",
       "- a\n  - b\n    - c\n      - new\n      - d\n    - e\n      - f\n"},
      {"the last item over a deeper one, three levels down", deep, "e",
       "- a\n  - b\n    - c\n      - d\n    - e\n\n      - \n      - f\n",
       "- a\n  - b\n    - c\n      - d\n    - e\n      - new\n      - f\n"},
      {"the last item, four levels down", deep, "f", "- a\n  - b\n    - c\n      - d\n    - e\n      - f\n      - \n",
       "- a\n  - b\n    - c\n      - d\n    - e\n      - f\n      - new\n"},
      {"a numbered item over deeper ones", numbered, "b",
       "1. a\n   1. b\n\n      1. \n      2. c\n         1. d\n      3. e\n         1. f\n",
       "1. a\n   1. b\n      1. new\n      2. c\n         1. d\n      3. e\n         1. f\n"},
      {"a numbered item three levels down", numbered, "c",
       "1. a\n   1. b\n      1. c\n\n         1. \n         2. d\n      2. e\n         1. f\n",
       "1. a\n   1. b\n      1. c\n         1. new\n         2. d\n      2. e\n         1. f\n"},
      {"a wide bullet item", wide, "one", "-   one\n-   \n-   two\n    -   inner\n-   three\n",
       "-   one\n-   new\n-   two\n    -   inner\n-   three\n"},
      {"a wide bullet item over a nested one", wide, "two", "-   one\n-   two\n\n    -   \n    -   inner\n-   three\n",
       "-   one\n-   two\n    -   new\n    -   inner\n-   three\n"},
      {"a nested wide bullet item", wide, "inner", "-   one\n-   two\n    -   inner\n    -   \n-   three\n",
       "-   one\n-   two\n    -   inner\n    -   new\n-   three\n"},
      {"a wide bullet item split", wide, "three", "-   one\n-   two\n    -   inner\n-   th\n-   ree\n",
       "-   one\n-   two\n    -   inner\n-   th\n-   newree\n", 2},
      {"wide asterisk items", "*   one\n*   two\n", "one", "*   one\n*   \n*   two\n", "*   one\n*   new\n*   two\n"},
      {"a wide task item", "-   [ ] one\n-   [x] two\n", "one", "-   [ ] one\n-   [ ] \n-   [x] two\n",
       "-   [ ] one\n-   [ ] new\n-   [x] two\n"},
      {"a wide numbered item", wide_numbers, "one", "1.  one\n2.  \n3.  two\n    1.  inner\n4.  three\n",
       "1.  one\n2.  new\n3.  two\n    1.  inner\n4.  three\n"},
      {"a wide numbered item over a nested one", wide_numbers, "two",
       "1.  one\n2.  two\n\n    1.  \n    2.  inner\n3.  three\n", "1.  one\n2.  two\n    1.  new\n    2.  inner\n3.  three\n"},
      {"a wide numbered item over a nested one split", wide_numbers, "two",
       "1.  one\n2.  t\n3.  wo\n    1.  inner\n4.  three\n", "1.  one\n2.  t\n3.  newwo\n    1.  inner\n4.  three\n", 1},
      {"numbers of two widths at one column", "9.  nine\n10. ten\n", "nine", "9.  nine\n10. \n11. ten\n",
       "9.  nine\n10. new\n11. ten\n"},
      {"an item with a tab after its marker", tabbed, "one", "-\tone\n-\t\n-\ttwo\n\t-\tinner\n-\tthree\n",
       "-\tone\n-\tnew\n-\ttwo\n\t-\tinner\n-\tthree\n"},
      {"an item with a tab after its marker over a nested one", tabbed, "two",
       "-\tone\n-\ttwo\n\n\t-\t\n\t-\tinner\n-\tthree\n", "-\tone\n-\ttwo\n\t-\tnew\n\t-\tinner\n-\tthree\n"},
      {"an item of a loose outline over a deeper one", "- a\n\n  - b\n\n    - c\n\n      - d\n", "b",
       "- a\n\n  - b\n\n    - \n    - c\n\n      - d\n", "- a\n\n  - b\n\n    - new\n    - c\n\n      - d\n"},
      {"a quoted item over a deeper one", "> - a\n>   - b\n>     - c\n", "b", "> - a\n>   - b\n>\n>     - \n>     - c\n",
       "> - a\n>   - b\n>     - new\n>     - c\n"},
  };
  auto cr = [](const std::string& text, bool crlf) { return crlf ? with_crlf(text) : text; };
  for (ViewMode mode : {ViewMode::Flow, ViewMode::Pages}) {
    for (bool crlf : {false, true}) {
      for (const Row& r : rows) {
        const std::string name = std::string(r.name) + (crlf ? ", CR LF" : "") +
                                 (mode == ViewMode::Flow ? " (Flow)" : " (Pages)");
        const std::string source_text = cr(r.source, crlf);
        open_in(source_text, mode);
        const std::size_t i = block_with_text(r.item);
        ASSERT_LT(i, block_count()) << name;
        focus_block(i);
        edit(i, [&](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) {
          const std::size_t at = std::min(r.at, e.text.size());
          e.selection = {at, at};
          c.notify();
        });
        win->keystrokes("enter");
        EXPECT_NE(w().status_kind, static_cast<std::uint8_t>(StatusKind::Failure)) << name << ": " << w().status_message;
        expect_file(cr(r.returned, crlf), name + ": Return");
        win->type("new");
        EXPECT_NE(w().status_kind, static_cast<std::uint8_t>(StatusKind::Failure)) << name << ": " << w().status_message;
        expect_file(cr(r.typed, crlf), name + ": typed");
        for (int k = 0; k < 6 && source() != source_text; ++k) undo();
        EXPECT_EQ(source(), source_text) << name << ": undo";
      }
    }
  }
}

// Backspace at the start of an item joins its text to the block before.
// The items nested in it stay at their level and follow the item they now
// come after, as the window shows them; where their level would stand two
// below the joined item's (the first item nested in another joined to it),
// they come one level out, right under it, their lines moved out as they
// stand (blank lines of a loose outline, markers and the gaps after them
// kept). A word typed goes in at the join, and undo gives the bytes back; CR
// LF files too, in Flow and in Pages.
TEST_F(Window_, BackspaceAtTheStartOfADeepItemJoinsItToTheBlockBefore) {
  struct Row {
    const char* name;
    std::string source;
    std::string item;    // the text of the item Backspace is pressed at the start of
    std::string joined;  // the file after it
  };
  const std::string deep = "- a\n  - b\n    - c\n      - d\n    - e\n      - f\n";
  const std::string loose = "- a\n\n  - b\n\n    - c\n\n      - d\n";
  const std::vector<Row> rows = {
      {"an item over a deeper one after a deeper item", deep, "e",
       "- a\n  - b\n    - c\n      - de\n      - f\n"},
      {"an item over a deeper one after an item two levels deeper",
       "- a\n  - b\n    - c\n      - d\n        - g\n    - e\n      - f\n", "e",
       "- a\n  - b\n    - c\n      - d\n        - ge\n      - f\n"},
      {"a leaf item four levels down", deep, "f", "- a\n  - b\n    - c\n      - d\n    - ef\n"},
      {"a wide item over a nested one", "-   one\n-   two\n    -   inner\n-   three\n", "two",
       "-   onetwo\n    -   inner\n-   three\n"},
      {"a wide numbered item over a nested one", "1.  one\n2.  two\n    1.  inner\n3.  three\n", "two",
       "1.  onetwo\n    1.  inner\n2.  three\n"},
      {"the first nested item over a deeper one", deep, "c", "- a\n  - bc\n    - d\n    - e\n      - f\n"},
      {"the first nested item before its siblings", "- a\n  - b\n    - c\n    - d\n", "c", "- a\n  - bc\n    - d\n"},
      {"the first nested item over deeper ones and before a sibling", "- a\n  - b\n    - c\n    - d\n  - e\n", "b",
       "- ab\n  - c\n  - d\n  - e\n"},
      {"the first nested numbered item over deeper ones", "1. a\n   1. b\n      1. c\n         1. d\n", "b",
       "1. ab\n   1. c\n      1. d\n"},
      {"the first nested numbered item over items its list counts on past",
       "1. a\n   1. b\n      1. c\n      2. d\n   2. e\n", "b", "1. ab\n   1. c\n   2. d\n   3. e\n"},
      {"the first nested wide item over a deeper one", "-   a\n    -   b\n        -   c\n", "b",
       "-   ab\n    -   c\n"},
      {"the first nested task over a deeper one", "- [ ] a\n  - [ ] b\n    - [x] c\n", "b", "- [ ] ab\n  - [x] c\n"},
      {"a leaf item of a loose outline", loose, "d", "- a\n\n  - b\n\n    - cd\n"},
      {"an item of a loose outline over a deeper one", loose, "c", "- a\n\n  - bc\n\n    - d\n"},
      {"the first nested item of a loose outline", loose, "b", "- ab\n\n  - c\n\n    - d\n"},
      // The quote stays around the items.
      {"the first nested item of a quoted list", "> - a\n>   - b\n", "b", "> - ab\n"},
      {"the first nested item of a quoted list over a deeper one", "> - a\n>   - b\n>     - c\n>   - d\n", "b",
       "> - ab\n>   - c\n>   - d\n"},
      {"the first nested item of a list in a quote in an item", "- x\n\n  > - a\n  >   - b\n  >     - c\n", "b",
       "- x\n\n  > - ab\n  >   - c\n"},
      // Items with a paragraph before their nested items (loose).
      {"an item after one whose paragraph comes before its nested item", "- a\n\n  more\n\n  - b\n- c\n", "c",
       "- a\n\n  more\n\n  - bc\n"},
      {"a numbered item after one whose paragraph comes before its nested item",
       "1. a\n\n   more\n\n   1. b\n2. c\n", "c", "1. a\n\n   more\n\n   1. bc\n"},
      {"the first nested item after the paragraph of the item holding it", "- a\n\n  more\n\n  - b\n- c\n", "b",
       "- a\n\n  moreb\n- c\n"},
      {"an item whose paragraph comes before its nested item", "- a\n- b\n\n  more\n\n  - c\n", "b",
       "- ab\n\n  more\n\n  - c\n"},
      {"a nested item whose paragraph comes before its nested item", "- a\n  - b\n  - c\n\n    more\n\n    - d\n", "c",
       "- a\n  - bc\n\n    more\n\n    - d\n"},
      {"an item with a paragraph over a nested item, after one with a paragraph",
       "- a\n\n  more\n- b\n\n  also\n\n  - c\n", "b", "- a\n\n  moreb\n\n  also\n\n  - c\n"},
      {"an item after one with a paragraph", "- a\n\n  more\n- b\n", "b", "- a\n\n  moreb\n"},
      {"an item over a nested one after one with a paragraph", "- a\n\n  more\n- b\n  - c\n", "b",
       "- a\n\n  moreb\n  - c\n"},
      {"a numbered item over a nested one after one with a paragraph", "1. a\n\n   more\n2. b\n   1. c\n3. d\n", "b",
       "1. a\n\n   moreb\n   1. c\n2. d\n"},
      {"a numbered item after a nested one", "1. a\n   1. x\n2. b\n3. c\n", "b", "1. a\n   1. xb\n2. c\n"},
      {"a numbered item after a nested one with a paragraph", "1. a\n   1. x\n\n      more\n2. b\n3. c\n", "b",
       "1. a\n   1. x\n\n      moreb\n2. c\n"},
      {"an item after a nested one with a paragraph", "- a\n  - b\n\n    more\n- c\n", "c", "- a\n  - b\n\n    morec\n"},
      {"a nested item after one with a paragraph", "- a\n  - b\n\n    more\n  - c\n", "c",
       "- a\n  - b\n\n    morec\n"},
      {"an item over a nested one after one whose paragraph comes before its nested item",
       "- a\n\n  more\n\n  - b\n- c\n  - d\n", "c", "- a\n\n  more\n\n  - bc\n  - d\n"},
      {"a numbered item with a paragraph", "1. a\n2. b\n\n   also\n3. c\n", "b", "1. ab\n\n   also\n2. c\n"},
      {"a numbered item with a paragraph after one with a paragraph", "1. a\n\n   more\n2. b\n\n   also\n3. c\n", "b",
       "1. a\n\n   moreb\n\n   also\n2. c\n"},
      {"the first item of a quoted list after a quote paragraph", "> text\n>\n> - a\n> - b\n", "a", "> texta\n> - b\n"},
      {"a quoted item after one with a paragraph", "> - a\n>\n>   more\n> - b\n", "b", "> - a\n>\n>   moreb\n"},
      {"a quoted item after a nested one", "> - a\n>   - b\n> - c\n", "c", "> - a\n>   - bc\n"},
      {"a quoted numbered item after a nested one", "> 1. a\n>    1. b\n> 2. c\n> 3. d\n", "c",
       "> 1. a\n>    1. bc\n> 2. d\n"},
      {"the first nested item after the paragraph of a quoted item", "> - a\n>\n>   more\n>\n>   - b\n> - c\n", "b",
       "> - a\n>\n>   moreb\n> - c\n"},
      {"a quoted item after one whose paragraph comes before its nested item",
       "> - a\n>\n>   more\n>\n>   - b\n> - c\n", "c", "> - a\n>\n>   more\n>\n>   - bc\n"},
      {"a quoted item with a paragraph over a nested one", "> - a\n> - b\n>\n>   more\n>\n>   - c\n", "b",
       "> - ab\n>\n>   more\n>\n>   - c\n"},
  };
  auto cr = [](const std::string& text, bool crlf) { return crlf ? with_crlf(text) : text; };
  for (ViewMode mode : {ViewMode::Flow, ViewMode::Pages}) {
    for (bool crlf : {false, true}) {
      for (const Row& r : rows) {
        const std::string name = std::string(r.name) + (crlf ? ", CR LF" : "") +
                                 (mode == ViewMode::Flow ? " (Flow)" : " (Pages)");
        const std::string source_text = cr(r.source, crlf);
        open_in(source_text, mode);
        const std::size_t i = block_with_text(r.item);
        ASSERT_LT(i, block_count()) << name;
        ASSERT_GT(i, 0u) << name;
        const std::string before = std::string(block(i - 1).text) + r.item;
        focus_block(i);
        edit(i, [&](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) {
          e.selection = {0, 0};
          c.notify();
        });
        win->keystrokes("backspace");
        EXPECT_NE(w().status_kind, static_cast<std::uint8_t>(StatusKind::Failure)) << name << ": " << w().status_message;
        expect_file(cr(r.joined, crlf), name);
        // The word goes in where the two texts meet.
        win->type("new");
        std::string typed = r.joined;
        const std::size_t at = typed.find(before);
        ASSERT_NE(at, std::string::npos) << name;
        typed.insert(at + before.size() - r.item.size(), "new");
        expect_file(cr(typed, crlf), name + ": typed");
        for (int k = 0; k < 4 && source() != source_text; ++k) undo();
        EXPECT_EQ(source(), source_text) << name << ": undo";
      }
    }
  }
}

// Return at the end of an item, then Return on the empty item it made: the
// item leaves its list as an empty paragraph, which the file holds only
// once it has text. The empty item's line goes whole, the space after its
// marker too, and the items keep their bytes up to the file's own ending.
TEST_F(Window_, ReturnOnTheEmptyItemLeavesTheListAsItWas) {
  struct Row {
    const char* name;
    std::string source;
    std::size_t item;   // the item Return is pressed at the end of
    std::string typed;  // the file once "new" is typed into the paragraph
  };
  const std::vector<Row> rows = {
      {"the last item", "- a\n- b\n- c\n- d\n- e\n", 4, "- a\n- b\n- c\n- d\n- e\n\nnew\n"},
      {"the last item, no final break", "- a\n- b\n- e", 2, "- a\n- b\n- e\n\nnew"},
      {"the last item before a paragraph", "- a\n- b\n- e\n\nEnd\n", 2, "- a\n- b\n- e\n\nnew\n\nEnd\n"},
      {"a middle item", "- a\n- b\n- c\n", 1, "- a\n- b\n\nnew\n\n- c\n"},
      {"the last numbered item", "1. a\n2. b\n3. c\n", 2, "1. a\n2. b\n3. c\n\nnew\n"},
      {"a middle numbered item", "1. a\n2. b\n3. c\n", 1, "1. a\n2. b\n\nnew\n\n3. c\n"},
      {"the last numbered item, crlf", "1. a\r\n2. b\r\n", 1, "1. a\r\n2. b\r\n\r\nnew\r\n"},
      {"the last numbered item, no final break", "1. a\n2. b", 1, "1. a\n2. b\n\nnew"},
      {"the last item after a nested list", "- a\n  - b\n- c\n", 2, "- a\n  - b\n- c\n\nnew\n"},
      {"the last task item", "- [ ] a\n- [x] b\n", 1, "- [ ] a\n- [x] b\n\nnew\n"},
      {"the last quoted item", "> - a\n> - b\n", 1, "> - a\n> - b\n\nnew\n"},
  };
  enum class Then { Nothing, Type, TypeAndDelete };
  auto leave = [](std::size_t i, Then then) {
    return [i, then](WindowFixture& f) {
      f.focus_block(i);
      f.edit(i, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) {
        e.selection = {e.text.size(), e.text.size()};
        c.notify();
      });
      f.win->keystrokes("enter enter");
      EXPECT_EQ(f.block(i + 1).block_type, nd::BlockType::paragraph()) << f.block(i + 1).text;
      EXPECT_TRUE(f.block(i + 1).focus_handle.is_focused(f.win->window()));
      if (then != Then::Nothing) f.win->type("new");
      if (then == Then::TypeAndDelete) {
        f.edit(i + 1, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window& window) {
          e.selection = {0, e.text.size()};
          e.replace_text_in_range(std::nullopt, "", window, c);
        });
        EXPECT_EQ(f.block(i + 1).block_type, nd::BlockType::paragraph());
        EXPECT_EQ(f.block(i + 1).text, "");
      }
    };
  };
  std::vector<WrittenCase> cases;
  for (const Row& r : rows) {
    // Until the paragraph has text the file is as it was, and it is so
    // again once its text is deleted.
    cases.push_back({r.name, r.source, leave(r.item, Then::Nothing), r.source});
    cases.push_back({r.name, r.source, leave(r.item, Then::Type), r.typed});
    cases.push_back({r.name, r.source, leave(r.item, Then::TypeAndDelete), r.source});
  }
  expect_written_in_both_views(cases, true);
}

// A paragraph emptied between two numbered lists: the file, which holds no
// empty paragraph, reads them as one list, and the window numbers the
// second's items on as the file does; text typed again parts them there.
TEST_F(Window_, AParagraphEmptiedBetweenNumberedListsNumbersTheItemsOn) {
  auto empty_then = [](std::string typed) {
    return [typed](WindowFixture& f) {
      f.edit(1, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window& window) {
        e.selection = {0, e.text.size()};
        e.replace_text_in_range(std::nullopt, "", window, c);
      });
      EXPECT_EQ(f.block(2).block_type.number, 2u);
      if (!typed.empty()) f.type(1, 0, typed);
    };
  };
  const std::vector<WrittenCase> cases = {
      {"emptied", "1. a\n\nx\n\n3. b\n4. c\n", empty_then(""), "1. a\n\n2. b\n3. c\n"},
      {"emptied, then typed into", "1. a\n\nx\n\n3. b\n4. c\n", empty_then("y"), "1. a\n\ny\n\n2. b\n3. c\n"},
  };
  expect_written_in_both_views(cases, true);
}

// A paragraph added inside a list item stays in the item: before the
// indented code of the item, and between the items of a quote that stands
// in it (between two quotes of the item). The file reads back as the
// blocks shown, and undo gives back the bytes the file had.
TEST_F(Window_, ParagraphsAddedInsideAnItemStayInIt) {
  using Case = WrittenCase;
  // Return at the end of block i, then "x" typed into the new block.
  auto return_at_end = [](std::size_t i) {
    return [i](WindowFixture& f) {
      f.emit(i, ev::SplitBlock{f.block(i).text.size()});
      f.type(i + 1, 0, "x");
    };
  };
  auto paragraph_below = [](std::size_t i) {
    return [i](WindowFixture& f) {
      f.emit(i, ev::InsertParagraphBelow{});
      f.type(i + 1, 0, "x");
    };
  };
  const std::vector<Case> cases = {
      {"Return after a paragraph before the code of an item", "- a\n\n  p\n\n      code\n- b\n", return_at_end(1),
       "- a\n\n  p\n\n  x\n\n      code\n- b\n"},
      {"Return after a paragraph before the code of a numbered item", "1. a\n\n   p\n\n       code\n2. b\n",
       return_at_end(1), "1. a\n\n   p\n\n   x\n\n       code\n2. b\n"},
      {"Return after a paragraph before the code of an item, crlf", "- a\r\n\r\n  p\r\n\r\n      code\r\n- b\r\n",
       return_at_end(1), "- a\r\n\r\n  p\r\n\r\n  x\r\n\r\n      code\r\n- b\r\n"},
      // Return at the end of an item's text that further blocks of the item
      // follow puts a paragraph of the item in front of them.
      {"Return at the end of an item before its code", "- a\n\n      code\n- b\n", return_at_end(0),
       "- a\n\n  x\n\n      code\n- b\n"},
      {"Return at the end of an item before its code, crlf", "- a\r\n\r\n      code\r\n- b\r\n", return_at_end(0),
       "- a\r\n\r\n  x\r\n\r\n      code\r\n- b\r\n"},
      {"Return at the end of a nested item before its code", "- a\n  - b\n\n        code\n- c\n", return_at_end(1),
       "- a\n  - b\n\n    x\n\n        code\n- c\n"},
      {"Return at the end of an item before its paragraph", "- a\n\n  p\n- b\n", return_at_end(0),
       "- a\n\n  x\n\n  p\n- b\n"},
      {"a paragraph below an item, before its code", "- a\n\n      code\n- b\n", paragraph_below(0),
       "- a\n\n  x\n\n      code\n- b\n"},
      {"a paragraph below an item of a quote in an item", "- x\n  > - a\n  > - b\n", paragraph_below(1),
       "- x\n  > - a\n\n  x\n\n  > - b\n"},
      {"Return Return between the items of a quote in an item, crlf", "- x\r\n  > - a\r\n  > - b\r\n",
       [](WindowFixture& f) {
         f.emit(1, ev::SplitBlock{1});
         f.edit(2, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) {
           e.apply_input_rule(nd::BlockType::paragraph(), 0, c);
         });
         f.type(2, 0, "x");
       },
       "- x\r\n  > - a\r\n\r\n  x\r\n\r\n  > - b\r\n"},
      // Between nested items of a quote no paragraph can stand (in the quote
      // a paragraph is a quote paragraph, outside it the next item could
      // not stay nested): it is a quote paragraph of the item holding them.
      {"a paragraph below a nested item of a quote", "> - a\n>   - b\n>   - c\n", paragraph_below(1),
       "> - a\n>   - b\n>\n>   x\n>\n>   - c\n"},
      {"Return Return between nested items of a quote, crlf", "> - a\r\n>   - b\r\n>   - c\r\n",
       [](WindowFixture& f) {
         f.emit(1, ev::SplitBlock{1});
         f.edit(2, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) {
           e.apply_input_rule(nd::BlockType::paragraph(), 0, c);
         });
         f.type(2, 0, "x");
       },
       "> - a\r\n>   - b\r\n>\r\n>   x\r\n>\r\n>   - c\r\n"},
  };
  expect_written_in_both_views(cases, true);
}

// A refused edit reads the document again from its source: the keys still
// go to the block that took the refused one.
TEST_F(Window_, AfterARefusalTheKeysGoOnToTheBlock) {
  struct Case {
    const char* name;
    std::function<void(WindowFixture&)> act;
    std::size_t caret;
  };
  const std::vector<Case> cases = {
      {"typing into a formula",
       [](WindowFixture& f) {
         f.edit(0, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) {
           e.text = "Sum $x+2$ here";
           e.selection = {7, 7};
           c.emit(be::BlockEditorEvent(ev::TextChanged{}));
         });
       },
       7},
      {"Return inside a formula", [](WindowFixture& f) { f.emit(0, ev::SplitBlock{6}); }, 6},
  };
  for (ViewMode mode : {ViewMode::Flow, ViewMode::Pages}) {
    for (const Case& c : cases) {
      const std::string name = std::string(c.name) + (mode == ViewMode::Flow ? " (Flow)" : " (Pages)");
      open("Sum $x+1$ here\n\nNext\n");
      win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = mode; });
      focus_block(0);
      c.act(*this);
      EXPECT_EQ(w().status_kind, static_cast<std::uint8_t>(StatusKind::Failure)) << name;
      EXPECT_EQ(source(), "Sum $x+1$ here\n\nNext\n") << name;
      ASSERT_EQ(block_count(), 2u) << name;
      EXPECT_TRUE(block(0).focus_handle.is_focused(win->window())) << name;
      EXPECT_EQ(block(0).selection, (be::Selection{c.caret, c.caret})) << name;
      // The next key reaches the document.
      type(0, 14, "!");
      EXPECT_EQ(source(), "Sum $x+1$ here!\n\nNext\n") << name;
    }
  }
}

TEST_F(Window_, UndoRestoresTheCaretOfATypedShortcut) {
  open("# Title\n");
  // The shortcut typed: the paragraph "# Title" became a heading.
  open("\\# Title\n");
  focus_block(0);
  edit(0, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) {
    e.apply_input_rule(nd::BlockType::heading(1), 2, c);
  });
  EXPECT_EQ(source(), "# Title\n");
  undo();
  EXPECT_EQ(block(0).text, "# Title");
  EXPECT_EQ(block(0).selection, (be::Selection{2, 2}));
  redo();
  EXPECT_EQ(block(0).block_type, nd::BlockType::heading(1));
  EXPECT_EQ(block(0).selection, (be::Selection{0, 0}));
  EXPECT_EQ(source(), "# Title\n");
}

TEST_F(Window_, HistoryKeepsFiftySteps) {
  open("Start\n");
  for (int k = 0; k < 51; ++k) type(0, 0, "a");
  EXPECT_EQ(w().history.undo_stack().size(), 50u);
  for (int k = 0; k < 50; ++k) undo();
  EXPECT_EQ(source(), "aStart\n");
  undo();
  EXPECT_EQ(w().status_message, "Nothing to undo");
  EXPECT_EQ(source(), "aStart\n");
}

TEST_F(Window_, SnapshotsShareUnchangedText) {
  std::string big;
  while (big.size() < 512 << 10) big += "A paragraph of ordinary prose that fills the document.\n\n";
  open(big);
  std::size_t middle = block_count() / 2;
  for (int k = 0; k < 50; ++k) type(middle + static_cast<std::size_t>(k) * 3, 3, "x");
  const auto& steps = w().history.undo_stack();
  ASSERT_EQ(steps.size(), 50u);
  const SharedText& now = w().markdown_source->shared();
  std::size_t unshared = 0;
  for (const auto& s : steps) unshared += s.source->unshared_bytes(now);
  // Each step holds at most the pieces its edit touched, not a copy.
  EXPECT_LT(unshared, 50 * 2 * SharedText::kPieceSize);
  for (const auto& s : steps) EXPECT_LE(s.source->unshared_bytes(now), 2 * SharedText::kPieceSize + 64);
}

// The history holds the window's blocks once: a snapshot reads every block
// that no edit changed where the window's list keeps it, whether the
// document was read here or installed prepared, and after an undo as well.
TEST_F(Window_, SnapshotsShareTheWindowsBlocks) {
  std::string text;
  for (int k = 0; k < 300; ++k) text += "Paragraph " + std::to_string(k) + " of ordinary prose.\n\n";
  const std::size_t typed = 150;
  auto in_typed_chunk = [&](std::size_t i) { return i / SharedBlocks::kChunkSize == typed / SharedBlocks::kChunkSize; };
  auto viewed = [&](const DocumentSnapshot& s, std::size_t i) { return &s.blocks[i] == &w().blocks()[i]; };
  for (const bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "prepared" : "read here");
    if (prepared) {
      nd::ParsedDocument parsed = nd::parse_markdown(text, false);
      const std::vector<nd::BlockData> blocks = parsed.blocks;
      win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
        e.install_prepared_document("doc.md", std::pair(text, std::move(parsed)), blocks,
                                    e.spawn_block_editors_for_data(cx.app(), blocks, std::nullopt), cx);
      });
      app.run_until_parked();
    } else {
      open(text);
    }
    type(typed, 0, "x");
    type(typed + 1, 0, "y");
    ASSERT_EQ(w().history.undo_stack().size(), 2u);
    ASSERT_TRUE(w().history.current());
    for (std::size_t i = 0; i < w().blocks().size(); ++i) {
      ASSERT_TRUE(viewed(*w().history.current(), i)) << i;
      for (const DocumentSnapshot& s : w().history.undo_stack()) ASSERT_EQ(viewed(s, i), !in_typed_chunk(i)) << i;
    }
    undo();
    EXPECT_EQ(w().blocks()[typed + 1].text, "Paragraph 151 of ordinary prose.");
    for (std::size_t i = 0; i < w().blocks().size(); ++i) ASSERT_TRUE(viewed(*w().history.current(), i)) << i;
    undo();
    EXPECT_EQ(source(), text);
  }
}

// A long document is read like a short one: the window's blocks, the review's
// copy (held while changes are tracked) and every block editor hold the
// parse, and undoing an edit gives the source and the blocks back.
TEST_F(Window_, ShortAndLongDocumentsLoadTheSameWay) {
  const std::string chunk =
      "# Head\n\nSome *text* here.\n\n- item\n\n| a | b |\n| - | - |\n| 1 | 2 |\n\n```js\nlet x;\n```\n\n";
  for (const bool tracking : {false, true})
  for (const int repeats : {1, 80}) {
    std::string text;
    for (int k = 0; k < repeats; ++k) text += chunk;
    win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.review_state.tracking = tracking; });
    open(text);
    const std::vector<nd::BlockData> parsed = nd::parse_markdown(text, false).blocks;
    ASSERT_EQ(block_count(), parsed.size()) << repeats;
    for (std::size_t i = 0; i < parsed.size(); ++i) ASSERT_EQ(block(i).block_data(), parsed[i]) << repeats << " " << i;
    EXPECT_EQ(w().review_state.blocks, tracking ? parsed : std::vector<nd::BlockData>{}) << repeats;
    const std::size_t middle = parsed.size() / 2 - parsed.size() / 2 % 5 + 1;  // a paragraph
    type(middle, 0, "new ");
    EXPECT_EQ(block(middle).text, "new " + std::string(parsed[middle].text)) << repeats;
    EXPECT_NE(source(), text) << repeats;
    undo();
    EXPECT_EQ(source(), text) << repeats;
    for (std::size_t i = 0; i < parsed.size(); ++i) ASSERT_EQ(block(i).block_data(), parsed[i]) << repeats << " " << i;
    EXPECT_EQ(w().review_state.blocks.size(), tracking ? parsed.size() : 0u) << repeats;
  }
}

// Every block editor shows the document's footnote numbers: those a load
// builds, those kept when a text sharing its first blocks is installed, and
// those an undo builds anew or keeps.
TEST_F(Window_, EveryBlockEditorShowsTheFootnoteNumbers) {
  using Numbers = std::map<std::string, std::uint64_t>;
  const auto without = [&](const Numbers& numbers) {
    return std::count_if(w().block_editors.begin(), w().block_editors.end(), [&](const BlockEditorHandle& e) {
      return e.read(app.app()).footnote_numbers().get() != numbers;
    });
  };
  for (const int paragraphs : {3, 300}) {
    std::string body;
    for (int i = 0; i < paragraphs; ++i) body += "Paragraph " + std::to_string(i) + "\n\n";
    open("First[^b] and[^a].\n\n" + body + "[^a]: A.\n\n[^b]: B.\n");
    EXPECT_EQ(without({{"a", 2}, {"b", 1}}), 0) << paragraphs;
    open("First[^b] and[^a].\n\n" + body + "[^b]: B.\n");
    ASSERT_EQ(block_count(), static_cast<std::size_t>(paragraphs) + 2) << paragraphs;
    EXPECT_EQ(without({{"b", 1}}), 0) << paragraphs;
    emit(1, ev::SplitBlock{4});
    ASSERT_EQ(block_count(), static_cast<std::size_t>(paragraphs) + 3) << paragraphs;
    undo();
    ASSERT_EQ(block_count(), static_cast<std::size_t>(paragraphs) + 2) << paragraphs;
    EXPECT_EQ(without({{"b", 1}}), 0) << paragraphs;
    // Undo within the same blocks: a paragraph without footnotes leaves the
    // numbers standing; the block holding the reference numbers them anew.
    type(2, 0, "x");
    undo();
    EXPECT_EQ(without({{"b", 1}}), 0) << paragraphs;
    edit(0, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window& window) {
      e.selection = {0, e.text.size()};
      e.replace_text_in_range(std::nullopt, "First.", window, c);
    });
    undo();
    ASSERT_EQ(block_count(), static_cast<std::size_t>(paragraphs) + 2) << paragraphs;
    EXPECT_EQ(without({{"b", 1}}), 0) << paragraphs;
    redo();
    EXPECT_EQ(without({}), 0) << paragraphs;
    undo();
    EXPECT_EQ(without({{"b", 1}}), 0) << paragraphs;
  }
}

// Editors built in a row with a document's style and zoom share one
// settings record, and show what an editor built with the window's settings
// and then given that style and zoom shows.
TEST_F(Window_, EditorsBuiltWithAStyleShowWhatAChangedEditorShows) {
  block_editor::DocumentStyle style;
  style.font_family = "Serif";
  style.base_font_size = 19;
  const std::vector<nd::BlockData> blocks = nd::parse_markdown("# Head\n\nText.\n\n```\ncode\n```\n", false).blocks;
  std::vector<BlockEditorHandle> built, changed;
  win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
    e.spawn_block_editors_into(built, cx.app(), blocks, e.new_block_editors(std::string("/docs"), style, 1.5f));
    for (const nd::BlockData& block : blocks) {
      changed.push_back(e.spawn_block_editor_for_data(cx.app(), block, std::string("/docs")));
      changed.back().update(cx.app(), [&](block_editor::BlockEditor& b, Context<block_editor::BlockEditor>& c) {
        b.apply_style_and_zoom(style, 1.5f, c);
      });
    }
  });
  ASSERT_EQ(built.size(), blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const block_editor::BlockEditor &a = built[i].read(app.app()), &b = changed[i].read(app.app());
    EXPECT_EQ(&a.settings(), &built[0].read(app.app()).settings()) << i;  // one record
    EXPECT_EQ(a.settings(), b.settings()) << i;
    EXPECT_EQ(a.font_family(), "Serif") << i;
    EXPECT_FLOAT_EQ(a.base_font_size(), 19 * 1.5f) << i;
    EXPECT_EQ(a.block_data(), blocks[i]) << i;
    EXPECT_EQ(std::tuple(a.read_only, a.reading_presentation, a.layout_mode, a.fit_mermaid_preview),
              std::tuple(b.read_only, b.reading_presentation, b.layout_mode, b.fit_mermaid_preview))
        << i;
  }
}

// The saved baseline and the cached source hold the text read once: an edit
// gives the source a copy of its own and leaves the baseline as it was read;
// a save makes them share again.
TEST_F(Window_, BaselineSharesTheSourceUntilAnEdit) {
  const std::string text = "One\n\nTwo\n";
  open(text);
  ASSERT_TRUE(w().markdown_source && w().saved_markdown);
  EXPECT_EQ(w().saved_markdown.buffer(), w().markdown_source->text_buffer());
  type(1, 3, "!");
  EXPECT_EQ(source(), "One\n\nTwo!\n");
  EXPECT_EQ(*w().saved_markdown, text);
  EXPECT_NE(w().saved_markdown.buffer(), w().markdown_source->text_buffer());
  win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.saved_markdown = e.markdown_source->text_buffer(); });
  type(1, 4, "?");
  EXPECT_EQ(*w().saved_markdown, "One\n\nTwo!\n");
  EXPECT_EQ(source(), "One\n\nTwo!?\n");
  undo();
  undo();
  EXPECT_EQ(source(), text);
  EXPECT_EQ(*w().saved_markdown, "One\n\nTwo!\n");
}

// A long document's first edit finds a copy of its text to change in place,
// and the hidden Source editor its reading of the text, made beforehand away
// from the UI thread. Made for a text no longer shown (typed into first, or
// replaced by another document), they are dropped and the edit is made as
// before.
TEST_F(Window_, ALongDocumentsFirstEditIsPreparedWhileItStaysAsOpened) {
  auto long_text = [](const std::string& word) {
    std::string text;
    for (int k = 0; text.size() <= (std::size_t{1} << 20); ++k) {
      text += "Paragraph " + std::to_string(k) + ' ' + word;
      for (int w = 0; w < 500; ++w) text += " caf\u00e9 words";
      text += "\n\n";
    }
    return text;
  };
  const std::string one = long_text("one"), two = long_text("two");
  std::string typed = one;
  typed.insert(typed.find("Paragraph 1 "), "x");
  // The Source editor follows the source, reading it as a fresh reading does.
  auto editor_follows_source = [&] {
    const source_editor::MarkupEditor& e = w().source_editor.read(app.app());
    const source_editor::MarkupEditor::TextIndex fresh = source_editor::MarkupEditor::index_text(source());
    return w().source_editor_holds_source(app.app()) && e.line_ranges.ranges() == fresh.lines.ranges() &&
           e.line_utf16_starts == fresh.utf16;
  };
  auto prepared = [&] {
    return w().markdown_source->text_buffer() != w().saved_markdown.buffer() &&
           w().markdown_source->holds_text_of(w().saved_markdown.buffer()) &&
           w().source_editor_holds_source(app.app());
  };

  win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = ViewMode::Flow; });
  // Left alone, the text is copied and read; the first key changes the copy in place.
  open(one);
  app.run_until_parked();
  EXPECT_TRUE(prepared());
  EXPECT_TRUE(editor_follows_source());
  const std::string* copy = w().markdown_source->text_buffer().get();
  type(1, 0, "x");
  EXPECT_EQ(source(), typed);
  EXPECT_EQ(w().markdown_source->text_buffer().get(), copy);
  EXPECT_EQ(*w().saved_markdown, one);
  EXPECT_TRUE(editor_follows_source());

  // Typed into before they are made: they are dropped.
  win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
    e.install_document_text("doc.md", one, cx);
    e.block_editors.at(1).update(cx.app(), [&](be::BlockEditor& b, Context<be::BlockEditor>& c) {
      b.selection = {0, 0};
      b.replace_text_in_range(std::nullopt, "x", window, c);
    });
  });
  EXPECT_EQ(source(), typed);
  EXPECT_EQ(*w().saved_markdown, one);
  EXPECT_FALSE(w().markdown_source->holds_text_of(w().saved_markdown.buffer()));
  EXPECT_TRUE(editor_follows_source());
  undo();
  EXPECT_EQ(source(), one);
  // The text taken back is told to be the saved one without reading it.
  EXPECT_TRUE(w().markdown_source->holds_text_of(w().saved_markdown.buffer()));

  // Another document opened meanwhile: the first one's are dropped, nothing
  // holds its text any more, and the second one's are taken.
  std::weak_ptr<const std::string> first;
  win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
    e.install_document_text("doc.md", one, cx);
    first = e.markdown_source->text_buffer();
    e.install_document_text("two.md", two, cx);
  });
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(source(), two);
  EXPECT_TRUE(prepared());
  EXPECT_TRUE(editor_follows_source());

  // A document read and parsed elsewhere is prepared alike.
  win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
    nd::ParsedDocument parsed = nd::parse_markdown(one, false);
    std::vector<BlockEditorHandle> editors;
    for (const nd::BlockData& b : parsed.blocks) editors.push_back(e.spawn_block_editor_for_data(cx.app(), b, std::nullopt));
    e.install_prepared_document("doc.md", std::pair(one, std::move(parsed)), {}, std::move(editors), cx);
  });
  EXPECT_TRUE(prepared());
  EXPECT_TRUE(editor_follows_source());
  type(1, 0, "x");
  EXPECT_EQ(source(), typed);
  EXPECT_EQ(*w().saved_markdown, one);

  // Opened in Source, whose editor reads the text as it shows it: the copy
  // is prepared, and a key typed there changes it in place.
  win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = ViewMode::Source; });
  open(one);
  EXPECT_NE(w().markdown_source->text_buffer(), w().saved_markdown.buffer());
  EXPECT_TRUE(w().markdown_source->holds_text_of(w().saved_markdown.buffer()));
  copy = w().markdown_source->text_buffer().get();
  w().source_editor.update(app.app(), [&](source_editor::MarkupEditor& e, Context<source_editor::MarkupEditor>& cx) {
    const std::size_t at = one.find("Paragraph 1 ");
    e.replace_byte_range(at, at, "x", cx);
  });
  app.run_until_parked();
  EXPECT_EQ(source(), typed);
  EXPECT_EQ(w().markdown_source->text_buffer().get(), copy);
  EXPECT_EQ(*w().saved_markdown, one);
}

// The window hears every editor of its block list, the ones built later
// included, and no editor outside it: one never listed, or one the list dropped.
TEST_F(Window_, OnlyListedBlockEditorsAreHeard) {
  open("One\n\nTwo\n\nThree\n");
  BlockEditorHandle stray;
  win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
    stray = e.spawn_block_editor_for_data(cx.app(), nd::BlockData{}, std::nullopt);
  });
  auto emit_from = [&](const BlockEditorHandle& editor, be::BlockEditorEvent event) {
    editor.update(app.app(), [&](be::BlockEditor&, Context<be::BlockEditor>& c) { c.emit(event); });
    app.run_until_parked();
  };
  emit_from(stray, ev::MergeWithPrevious{});
  EXPECT_EQ(source(), "One\n\nTwo\n\nThree\n");
  const BlockEditorHandle dropped = w().block_editors[1];
  emit(1, ev::MergeWithPrevious{});
  EXPECT_EQ(source(), "OneTwo\n\nThree\n");
  emit_from(dropped, ev::MergeWithPrevious{});
  EXPECT_EQ(source(), "OneTwo\n\nThree\n");
  emit(0, ev::InsertParagraphBelow{});
  ASSERT_EQ(block_count(), 3u);
  type(1, 0, "Added");
  EXPECT_EQ(source(), "OneTwo\n\nAdded\n\nThree\n");
}

// A document read and parsed elsewhere, with its editors built beforehand,
// is installed whole: short or long, its blocks, review copy (while changes
// are tracked) and history are those of the parse.
TEST_F(Window_, PreparedDocumentsInstallTheirParse) {
  for (const bool tracking : {false, true})
  for (const bool blocks_of_parse : {false, true})
  for (const int paragraphs : {3, 300}) {
    std::string text;
    for (int k = 0; k < paragraphs; ++k) text += "Paragraph " + std::to_string(k) + " with **bold**.\n\n";
    nd::ParsedDocument parsed = nd::parse_markdown(text, false);
    const std::vector<nd::BlockData> blocks = parsed.blocks;
    win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
      e.review_state.tracking = tracking;
      std::vector<BlockEditorHandle> editors;
      for (const nd::BlockData& b : blocks) editors.push_back(e.spawn_block_editor_for_data(cx.app(), b, std::nullopt));
      e.install_prepared_document("doc.md", std::pair(text, std::move(parsed)),
                                  blocks_of_parse ? std::vector<nd::BlockData>{} : blocks, std::move(editors), cx);
    });
    app.run_until_parked();
    ASSERT_EQ(block_count(), blocks.size()) << paragraphs;
    EXPECT_EQ(w().blocks(), blocks) << paragraphs;
    EXPECT_EQ(w().markdown_source->texts_held_apart(w().blocks()), 0u) << paragraphs;
    EXPECT_EQ(w().review_state.blocks, tracking ? blocks : std::vector<nd::BlockData>{}) << paragraphs;
    EXPECT_EQ(w().history.undo_stack().size(), 0u) << paragraphs;
    type(1, 0, "x");
    undo();
    EXPECT_EQ(source(), text) << paragraphs;
    for (std::size_t i = 0; i < blocks.size(); ++i) ASSERT_EQ(block(i).block_data(), blocks[i]) << paragraphs << " " << i;
  }
}

TEST(SharedText, ReplacingKeepsOtherPieces) {
  std::string text(300 * 1024, 'a');
  for (std::size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
  SharedText t(text);
  struct Case {
    std::size_t start, end;
    std::string with;
  } cases[] = {{0, 0, "head"}, {text.size(), text.size(), "tail"}, {65536, 65536, "boundary"},
               {100, 200000, "long cut"}, {70000, 70001, ""}, {5, 5, std::string(200000, 'q')}};
  for (const Case& c : cases) {
    SharedText r = t.replaced(c.start, c.end, c.with);
    std::string expected = text;
    expected.replace(c.start, c.end - c.start, c.with);
    EXPECT_EQ(r.str(), expected);
    EXPECT_TRUE(r == std::string_view(expected));
    EXPECT_FALSE(r == t);
    std::string joined;
    for (std::string_view piece : r.pieces()) joined += piece;
    EXPECT_EQ(joined, expected);
    // The new text holds the replacement and at most the small pieces
    // beside it, not the pieces it cut.
    EXPECT_LE(r.unshared_bytes(t), c.with.size() + 2 * SharedText::kMergeBytes);
    // Made from a shared buffer, the pieces view it: the same replacement
    // gives the same text and shares the untouched pieces alike.
    SharedText viewed(std::make_shared<const std::string>(text));
    SharedText rv = viewed.replaced(c.start, c.end, c.with);
    EXPECT_TRUE(viewed == t);
    EXPECT_TRUE(rv == r);
    EXPECT_EQ(rv.unshared_bytes(viewed), r.unshared_bytes(t));
  }
}

// Edits one after the other, each checked against the same edits of a
// string: typing in one place grows one small piece, and every step holds
// no more than its own edit beside the text it was made from.
TEST(SharedText, EditsCostWhatTheyWrite) {
  std::string text(200 * 1024, 'a');
  for (std::size_t i = 0; i < text.size(); i += 5) text[i] = static_cast<char>('a' + i % 26);
  struct Case {
    const char* name;
    bool viewed;  // made from a shared buffer rather than copied
    std::size_t at, step;  // where the edits start and how far each moves on
    std::size_t removed;   // bytes each edit removes
    std::string with;
    int count;
  } cases[] = {
      {"typing", true, 70000, 1, 0, "z", 600},
      {"typing at a piece boundary", false, SharedText::kPieceSize, 1, 0, "z", 300},
      {"deleting backwards", true, 90000, static_cast<std::size_t>(-1), 1, "", 400},
      {"edits spread over the text", true, 11, 331, 2, "xyz", 500},
      {"overwriting", false, 1000, 40, 40, std::string(40, 'w'), 200},
  };
  for (const Case& c : cases) {
    SharedText now = c.viewed ? SharedText(std::make_shared<const std::string>(text)) : SharedText(text);
    std::string expected = text;
    std::size_t at = c.at;
    for (int k = 0; k < c.count; ++k) {
      at = std::min(at, expected.size());
      const std::size_t end = std::min(at + c.removed, expected.size());
      SharedText next = now.replaced(at, end, c.with);
      expected.replace(at, end - at, c.with);
      ASSERT_TRUE(next == std::string_view(expected)) << c.name << " " << k;
      EXPECT_LE(next.unshared_bytes(now), c.with.size() + 2 * SharedText::kMergeBytes) << c.name << " " << k;
      now = std::move(next);
      at += c.step == static_cast<std::size_t>(-1) ? static_cast<std::size_t>(-1) : c.step + c.with.size() - c.removed;
    }
    EXPECT_EQ(now.str(), expected) << c.name;
    EXPECT_TRUE(now == SharedText(expected)) << c.name;
  }
  // Typing in one place: the typed text grows a piece until it is no longer small.
  SharedText typed(std::make_shared<const std::string>(text));
  for (std::size_t k = 0; k < 1000; ++k) typed = typed.replaced(5000 + k, 5000 + k, "q");
  EXPECT_LE(typed.piece_count(), 2 + 1000 / SharedText::kMergeBytes + 1);
}

// Texts made from one another by edits, moved onto one buffer holding the
// newest of them: each keeps its bytes, views that buffer for everything the
// newest holds, and lets go of the buffer they were made from; bytes the
// newest no longer holds are copied once, however many texts hold them.
// The stretch where one text differs from another, found piece by piece
// with the pieces both share skipped, is the one their bytes give, whether
// the two share pieces or not.
TEST(SharedText, TheDifferenceFromAnotherTextIsThatOfTheirBytes) {
  std::string text(300 * 1024, 'a');
  for (std::size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
  const SharedText viewed(std::make_shared<const std::string>(text));
  const SharedText pasted = viewed.replaced(100000, 100000, std::string(200 * 1024, 'p'));
  // A stretch of many megabytes, in pieces of its own, is written out a part
  // at a time: the parts meet inside pieces.
  std::string long_text(24 << 20, 'b');
  for (std::size_t i = 0; i < long_text.size(); i += 89) long_text[i] = static_cast<char>('0' + i % 10);
  const SharedText long_viewed(std::make_shared<const std::string>(long_text));
  std::string rewritten((20 << 20) + 12345, 'c');
  for (std::size_t i = 0; i < rewritten.size(); i += 89) rewritten[i] = static_cast<char>('9' - i % 10);
  const SharedText long_rewritten = long_viewed.replaced(1000, 1000 + rewritten.size(), rewritten);
  struct Case {
    const char* name;
    SharedText from, to;
  } cases[] = {
      {"the same text", viewed, viewed},
      {"the same bytes in other pieces", viewed, SharedText(text)},
      {"a letter typed in the middle", viewed, viewed.replaced(150000, 150000, "x")},
      {"a letter typed at the start", viewed, viewed.replaced(0, 0, "x")},
      {"a letter typed at the end", viewed, viewed.replaced(text.size(), text.size(), "x")},
      {"a stretch deleted", viewed, viewed.replaced(1000, 90000, "")},
      {"everything deleted", viewed, viewed.replaced(0, text.size(), "")},
      {"a letter like its neighbours", viewed, viewed.replaced(2, 2, "a")},
      {"a paste undone", pasted, viewed},
      {"a paste redone", viewed, pasted},
      {"an edit inside the paste undone", pasted.replaced(200000, 200001, "q"), pasted},
      {"two edits far apart", viewed.replaced(10, 11, "y"), viewed.replaced(250000, 250000, "z")},
      {"unrelated texts", SharedText(std::string("abc")), SharedText(std::string("xbz"))},
      {"a long stretch written anew", long_viewed, long_rewritten},
      {"a long stretch written anew undone", long_rewritten, long_viewed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string with;
    const Difference got = c.to.difference_from(c.from, with);
    const std::string from = c.from.str(), to = c.to.str();
    const Difference expected = difference(from, to);
    EXPECT_EQ(got.start, expected.start);
    EXPECT_EQ(got.end, expected.end);
    EXPECT_EQ(got.with, expected.with);
    std::string applied = from;
    applied.replace(got.start, got.end - got.start, got.with);
    EXPECT_EQ(applied, to);
  }
}

TEST(SharedText, RebaseMovesTextsOntoOneBuffer) {
  std::string opened(300 * 1024, 'a');
  for (std::size_t i = 0; i < opened.size(); i += 7) opened[i] = static_cast<char>('a' + i % 26);
  struct Edit {
    std::size_t start, end;
    std::string with;
  };
  struct Case {
    const char* name;
    std::vector<Edit> edits;
    std::size_t gone;  // bytes of the opened text the newest no longer holds
  } cases[] = {
      {"typing spread over the text", {{10, 10, "x"}, {100000, 100000, "yy"}, {200000, 200000, "z"}, {5, 5, "w"}}, 0},
      {"typing into a stretch later deleted",
       {{150000, 150000, "q"}, {150010, 150010, "q"}, {150020, 150020, "q"}, {149000, 160000, ""}},
       10997},
      {"a piece put back where it was", {{70000, 70000, "abc"}, {70000, 70003, ""}}, 0},
      {"everything replaced", {{0, opened.size(), "short"}}, opened.size()},
  };
  for (const Case& c : cases) {
    auto buffer = std::make_shared<const std::string>(opened);
    std::weak_ptr<const std::string> watch = buffer;
    std::vector<SharedText> texts{SharedText(buffer)};
    buffer.reset();
    std::vector<std::string> expected{opened};
    for (const Edit& e : c.edits) {
      texts.push_back(texts.back().replaced(e.start, e.end, e.with));
      expected.push_back(expected.back());
      expected.back().replace(e.start, e.end - e.start, e.with);
    }
    auto newest = std::make_shared<const std::string>(texts.back().str());
    std::vector<SharedText> rebased;
    {
      SharedText::Rebase rebase(texts.back(), newest);
      for (const SharedText& t : texts) rebased.push_back(rebase(t));
      EXPECT_TRUE(rebase.current() == std::string_view(*newest)) << c.name;
    }
    texts.clear();
    EXPECT_TRUE(watch.expired()) << c.name;
    const SharedText one(newest);
    std::vector<const SharedText*> all;
    for (std::size_t k = 0; k < rebased.size(); ++k) {
      EXPECT_EQ(rebased[k].str(), expected[k]) << c.name << " " << k;
      all.push_back(&rebased[k]);
    }
    // Beside the newest text, the rebased ones hold the bytes it lost and
    // at most the small pieces typed since.
    EXPECT_LE(SharedText::distinct_bytes(all, one), c.gone + c.edits.size() * 2 * SharedText::kMergeBytes) << c.name;
  }
}

TEST_F(Window_, ActionsAreRegisteredWithTheFramework) {
  std::vector<std::string_view> names = app.app().action_names();
  std::size_t host = std::count_if(names.begin(), names.end(), [](std::string_view n) { return n.starts_with("editor_host::"); });
  EXPECT_EQ(host, editor_host::kActionCount);
  auto undo = app.app().build_action("editor_host::Undo", "{\"any\": 1}");
  ASSERT_TRUE(undo.has_value());
  EXPECT_TRUE(undo->is<editor_host::Undo>());
  auto recent = app.app().build_action("editor_host::OpenRecentDocument", "{}");
  ASSERT_FALSE(recent.has_value());
  EXPECT_EQ(recent.error(), "editor_host::OpenRecentDocument cannot be built from JSON");
}

TEST_F(Window_, UndoKeyReachesTheWindowFromAFocusedBlock) {
  ASSERT_TRUE(app.app().bind_keys({{"ctrl-z", editor_host::Undo{}, "EditorApp"}, {"ctrl-y", editor_host::Redo{}, "EditorApp"}}));
  open("One\n\nTwo\n");
  type(1, 3, "!");
  focus_block(1);
  win->keystrokes("ctrl-z");
  EXPECT_EQ(source(), "One\n\nTwo\n");
  win->keystrokes("ctrl-y");
  EXPECT_EQ(source(), "One\n\nTwo!\n");
  EXPECT_TRUE(block(1).focus_handle.is_focused(win->window()));
}

// The selection actions reach the window in the capture phase, before the
// focused block editor: when the window takes one, the block never sees it;
// otherwise the block handles it itself.
TEST_F(Window_, SelectionActionsAreCapturedBeforeTheBlock) {
  open("Hello\n");
  focus_block(0);
  edit(0, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) { e.set_caret(3, c); });
  std::vector<std::pair<int, bool>> calls;
  bool take = true;
  app.app().set_global(EditorAppHooks{});
  app.app().global<EditorAppHooks>().extend_block_selection = [&](EditorApp&, std::uint8_t unit, bool forward,
                                                                     Window&, Context<EditorApp>&) {
    calls.push_back({unit, forward});
    return take;
  };
  win->dispatch(be::SelectLeft{});
  EXPECT_EQ(block(0).selection, (be::Selection{3, 3}));
  take = false;
  win->dispatch(be::SelectLeft{});
  EXPECT_EQ(block(0).selection, (be::Selection{2, 3}));
  win->dispatch(editor_host::ExtendSelectionDown{});
  win->dispatch(be::SelectDocumentStart{});
  EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{{0, false}, {0, false}, {1, true}, {3, false}}));
}


// A long list parted in two and made loose, by Return Return on an item in
// Flow and by Return and a new item typed key by key in Source, and joined
// again by Undo: each step reads only the items around it (a few dozen bytes
// of the list's 35 KB), and the blocks and the parse are those of the text.
TEST_F(Window_, ALongListPartedAndJoinedAgainReadsOnlyAroundTheChange) {
  std::string original = "Intro.\n\n";
  for (int k = 0; k < 3000; ++k) original += "- item " + std::to_string(k) + "\n";
  original += "\nAfter.\n";
  const auto bytes_read = [&] { return w().markdown_source->bytes_read_apart(); };
  // The parse kept is the text's, and the window shows its blocks (and an
  // empty paragraph made in Flow, which the text does not hold).
  const auto expect_read_around = [&](std::size_t before, const std::uint64_t reads) {
    EXPECT_LT(bytes_read() - before, 1000u);
    EXPECT_EQ(w().markdown_source->whole_reads(), reads);
    expect_kept_parse_shown();
  };
  for (const bool flow : {true, false}) {
    SCOPED_TRACE(flow ? "Flow" : "Source");
    win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = flow ? ViewMode::Flow : ViewMode::Source; });
    open(original);
    const std::uint64_t reads = w().markdown_source->whole_reads();
    int steps = 0;
    if (flow) {
      std::size_t i = 0;
      while (block(i).text != "item 1500") ++i;
      std::size_t before = bytes_read();
      emit(i, ev::SplitBlock{9});
      expect_read_around(before, reads);
      // Return on the empty item leaves the list: an empty paragraph parts it.
      before = bytes_read();
      edit(i + 1, [&](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) {
        e.apply_input_rule(nd::BlockType::paragraph(), 0, c);
      });
      expect_read_around(before, reads);
      before = bytes_read();
      type(i + 1, 0, "x");
      expect_read_around(before, reads);
      EXPECT_NE(source().find("- item 1500\n\nx\n\n- item 1501\n"), std::string::npos);
      steps = 3;
    } else {
      std::size_t at = original.find("- item 1500") + 11;
      for (const char* key : {"\n", "-", " ", "n", "e", "w", "\n", "\n", "x"}) {
        const std::size_t before = bytes_read();
        win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
          ASSERT_TRUE(e.source_text_host(cx)->replace(at, at, key));
          EXPECT_TRUE(e.finish_hosted_source_edits(cx));
        });
        at += std::strlen(key);
        expect_read_around(before, reads);
      }
      EXPECT_NE(source().find("- item 1500\n- new\n\nx\n- item 1501\n"), std::string::npos);
      steps = 9;
    }
    for (int k = 0; k < steps && source() != original; ++k) {
      const std::size_t before = bytes_read();
      undo();
      app.run_until_parked();
      expect_read_around(before, reads);
    }
    EXPECT_EQ(source(), original);
  }
}

// A long list counted in its digits, edited in Flow: a Return at the end of
// an item's text, a Backspace that joins the next item to it and a Return on
// the empty item a Return made. Each step writes the later items' digits as
// the list now counts and reads only the items around it; the file, the
// parse and the blocks shown are those of the text, and Undo gives back the
// text before each step.
TEST_F(Window_, ACountedListEditedInFlowReadsOnlyAroundTheChange) {
  constexpr int kItems = 2000;
  const auto text_of = [](const std::vector<std::string>& items) {
    std::string text = "Intro.\n\n";
    for (std::size_t k = 0; k < items.size(); ++k) text += std::to_string(k + 1) + ". " + items[k] + "\n";
    return text + "\nAfter.\n";
  };
  std::vector<std::string> items;
  for (int k = 0; k < kItems; ++k) items.push_back("item " + std::to_string(k));
  const std::string original = text_of(items);
  const auto bytes_read = [&] { return w().markdown_source->bytes_read_apart(); };
  // The hidden Source editor follows the file: its index is a fresh one.
  const auto expect_source_editor_follows = [&] {
    const source_editor::MarkupEditor& e = w().source_editor.read(app.app());
    const source_editor::MarkupEditor::TextIndex fresh = source_editor::MarkupEditor::index_text(source());
    EXPECT_TRUE(w().source_editor_holds_source(app.app()));
    EXPECT_EQ(e.line_ranges.ranges(), fresh.lines.ranges());
    EXPECT_EQ(e.line_utf16_starts, fresh.utf16);
  };
  const auto expect_read_around = [&](std::size_t before, std::uint64_t reads, const std::string& written) {
    EXPECT_LT(bytes_read() - before, 1000u);
    EXPECT_EQ(w().markdown_source->whole_reads(), reads);
    EXPECT_EQ(source(), written);
    expect_kept_parse_shown();
    expect_source_editor_follows();
  };
  struct Step {
    std::function<void(Window_&, std::size_t)> act;  // on the block of item 1000
    std::vector<std::string> items;                  // as the file then holds them
  };
  std::vector<std::string> returned = items, joined = items, emptied = items;
  returned.insert(returned.begin() + 1001, "");
  joined[1000] += joined[1001];
  joined.erase(joined.begin() + 1001);
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a Return at the end of an item",
       {{[&](Window_& f, std::size_t i) { f.emit(i, ev::SplitBlock{9}); }, returned}}},
      {"a Backspace that joins the next item",
       {{[&](Window_& f, std::size_t i) {
           f.edit(i + 1, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) {
             e.selection = {0, 0};
             c.notify();
           });
           f.emit(i + 1, ev::MergeWithPrevious{});
         },
         joined}}},
      {"a Return, then a Return on the empty item",
       {{[&](Window_& f, std::size_t i) { f.emit(i, ev::SplitBlock{9}); }, returned},
        {[&](Window_& f, std::size_t i) {
           f.edit(i + 1, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) {
             e.apply_input_rule(nd::BlockType::paragraph(), 0, c);
           });
         },
         emptied}}},
  };
  win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = ViewMode::Flow; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(original);
    const std::uint64_t reads = w().markdown_source->whole_reads();
    std::size_t i = 0;
    while (block(i).text != "item 1000") ++i;
    std::vector<std::string> texts = {original};
    for (const Step& step : c.steps) {
      const std::size_t before = bytes_read();
      step.act(*this, i);
      app.run_until_parked();
      texts.push_back(text_of(step.items));
      expect_read_around(before, reads, texts.back());
    }
    for (std::size_t k = c.steps.size(); k-- > 0;) {
      undo();
      app.run_until_parked();
      EXPECT_EQ(source(), texts[k]) << "undo " << k;
      expect_source_editor_follows();
    }
  }
}


// A long counted list with an item of some shape among its items, a key
// pressed in Flow on an item before it: a Return at the end of its text, a
// Backspace that joins the next item to it, a Return and then a Return on
// the empty item it made. The file then counts on past the shaped item as a
// fresh parse of it numbers the items (digits as wide as the item's were
// take its new number; the others stay as they were), the kept parse and
// the blocks shown are a fresh parse's, and Undo gives back the bytes before
// the key. A key above an item that holds a block of another kind may be
// refused, the file then left as it was.
TEST_F(Window_, KeysInACountedListWithItemsOfEveryShapeCountTheFileOn) {
  // An item as the file holds it: its digits (none: as the list counts it)
  // and its lines after the marker, further lines indented by the marker.
  struct Item {
    std::string digits, body;
  };
  struct Shape {
    const char* name;
    int items;  // in the list
    int shaped;  // the item (from 0) given the body `shape` makes, if any
    int at;      // the item the key is pressed on
    std::function<std::string(const std::string& pad)> shape;
    const char* delimiter = ".";
    const char* gap = "\n";  // between items
    int start = 1;
    // A Backspace that joins an item holding another block (a list, code)
    // to the one before may read the list's rest again.
    bool joins_nested = false;
  };
  const auto fenced = [](const std::string& pad) { return "unpack:\n" + pad + "```sh\n" + pad + "tar xf a\n" + pad + "```"; };
  const auto code_first = [](const std::string& pad) { return "```\n" + pad + "code\n" + pad + "```"; };
  const auto quote = [](const std::string&) { return std::string("> quoted"); };
  const auto heading = [](const std::string&) { return std::string("# Heading"); };
  const auto nested = [](const std::string& pad) { return "parent\n" + pad + "1. inner\n" + pad + "2. inner"; };
  const Shape shapes[] = {
      {"an item holding fenced code further on", 600, 12, 2, fenced},
      {"an item holding fenced code next", 600, 3, 2, fenced, ".", "\n", 1, true},
      {"an item whose first block is code", 600, 12, 2, code_first},
      {"an item whose first block is a quote", 600, 12, 2, quote},
      {"an item whose first block is a heading", 600, 12, 2, heading},
      {"an item holding a nested list", 600, 12, 2, nested},
      {"an item holding a nested list next", 600, 3, 2, nested, ".", "\n", 1, true},
      {"a loose list", 600, -1, 2, nullptr, ".", "\n\n"},
      {"a list marked with parentheses", 600, -1, 2, nullptr, ")"},
      {"a list starting at 7", 600, -1, 2, nullptr, ".", "\n", 7},
      {"digits that grow to two (9 to 10)", 12, -1, 6, nullptr},
      {"digits that grow to three (99 to 100)", 120, -1, 96, nullptr},
  };
  struct Key {
    const char* name;
    std::function<void(Window_&, std::size_t block)> act;
    // The items after the key pressed on item `at`.
    std::function<void(std::vector<Item>&, std::size_t at)> items;
    int steps = 1;  // for Undo to take back
    bool joins = false;
  };
  const Key keys[] = {
      {"a Return at the end of an item",
       [](Window_& f, std::size_t i) { f.emit(i, ev::SplitBlock{f.block(i).text.size()}); },
       [](std::vector<Item>& t, std::size_t at) { t.insert(t.begin() + at + 1, Item{}); }},
      {"a Backspace that joins the next item",
       [](Window_& f, std::size_t i) {
         f.edit(i + 1, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) {
           e.selection = {0, 0};
           c.notify();
         });
         f.emit(i + 1, ev::MergeWithPrevious{});
       },
       [](std::vector<Item>& t, std::size_t at) {
         t[at].body += t[at + 1].body;
         t.erase(t.begin() + at + 1);
       },
       1, true},
      {"a Return, then a Return on the empty item",
       [](Window_& f, std::size_t i) {
         f.emit(i, ev::SplitBlock{f.block(i).text.size()});
         f.app.run_until_parked();
         if (!f.block(i + 1).text.empty()) return;  // the Return refused
         f.edit(i + 1, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) {
           e.apply_input_rule(nd::BlockType::paragraph(), 0, c);
         });
       },
       [](std::vector<Item>&, std::size_t) {}, 2},
  };
  win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = ViewMode::Flow; });
  for (const Shape& shape : shapes) {
    const auto text_of = [&](const std::vector<Item>& items) {
      std::string text = "Intro.\n\n";
      for (std::size_t k = 0; k < items.size(); ++k) {
        const std::string number = std::to_string(shape.start + k);
        const std::string& was = items[k].digits;
        const std::string digits = was.empty() || was.size() != number.size() ? (was.empty() ? number : was) : number;
        const std::string pad(digits.size() + 2, ' ');
        std::string body = items[k].body;
        for (std::size_t n = body.find('\n'); n != std::string::npos; n = body.find('\n', n + 1))
          body.insert(n + 1, pad);
        text += (k ? shape.gap : "") + digits + shape.delimiter + " " + body;
      }
      return text + "\n\nAfter.\n";
    };
    std::vector<Item> items;
    for (int k = 0; k < shape.items; ++k) {
      const std::string digits = std::to_string(shape.start + k);
      items.push_back({digits, k == shape.shaped ? shape.shape(std::string(digits.size() + 2, ' '))
                                                 : "item " + std::to_string(k)});
    }
    // (Further lines are written unindented above: text_of indents them.)
    for (Item& item : items)
      for (std::size_t n = item.body.find('\n'); n != std::string::npos; n = item.body.find('\n', n + 1))
        item.body.erase(n + 1, item.body.find_first_not_of(' ', n + 1) - n - 1);
    const std::string original = text_of(items);
    for (const Key& key : keys) {
      SCOPED_TRACE(std::string(shape.name) + ", " + key.name);
      open(original);
      ASSERT_EQ(source(), original);
      std::size_t i = 0;
      while (i < block_count() && block(i).text != items[shape.at].body) ++i;
      ASSERT_LT(i, block_count());
      // Only the items around the key are read again (of a list of some
      // 10 KB), on the key and on Undo.
      const std::uint64_t whole_reads = w().markdown_source->whole_reads();
      std::uint64_t read = w().markdown_source->bytes_read_apart();
      const auto read_around = [&] {
        if (!(shape.joins_nested && key.joins)) {
          EXPECT_LT(w().markdown_source->bytes_read_apart() - read, 2048u);
        }
        EXPECT_EQ(w().markdown_source->whole_reads(), whole_reads);
        read = w().markdown_source->bytes_read_apart();
      };
      key.act(*this, i);
      app.run_until_parked();
      read_around();
      std::vector<Item> after = items;
      key.items(after, shape.at);
      // (The writer may set a new item off by a blank line or not.)
      const auto lines = [](std::string text) {
        for (std::size_t n; (n = text.find("\n\n")) != std::string::npos;) text.erase(n, 1);
        return text;
      };
      EXPECT_EQ(lines(source()), lines(text_of(after)));
      // The kept parse and the blocks shown are a fresh parse's.
      const auto expect_fresh = [&] { expect_kept_parse_shown(); };
      expect_fresh();
      for (int k = 0; k < key.steps; ++k) {
        undo();
        app.run_until_parked();
        SCOPED_TRACE("undo " + std::to_string(k));
        expect_fresh();
        read_around();
      }
      EXPECT_EQ(source(), original) << "undo";
    }
  }
}

// Return, Return on the empty item it made, and Backspace at an item's
// start, on the items of a quoted list whose lines the quote takes lazily,
// and in a numbered list next to an item whose first block is code, a
// quote or a heading, or that holds such a block after its text: the file
// after the key, after a word typed where the caret then is, and after
// undo, in Flow and in Pages, LF and CR LF; the kept parse is a fresh one
// and the window shows its blocks. The items after the key's count on past
// the further blocks of the items between, their digits too; a quote or a
// heading joined to the item before takes the item it opened along.
TEST_F(Window_, ListKeysBesideLazyLinesAndItemsOfOtherBlocksReachTheFile) {
  enum class Key { Return, ReturnReturn, Backspace };
  struct Row {
    const char* name;
    std::string source;
    std::string item;  // the text of the item the key is pressed on
    Key key;
    std::string after;  // the file after the key
    std::string typed;  // and once "new" is typed where the caret then is
  };
  const std::string lazy = "> - a\nlazy\n> - b\n";
  const std::string lazy_last = "> - a\n> - b\nlazy\n";
  const std::string lazy_deep = "> > - a\n> lazy\n> > - b\n";
  const std::string fenced = "1. a\n2. b\n3. c\n\n   ```\n   code\n   ```\n4. d\n";
  const std::string code_first = "1. a\n2. b\n3. ```\n   code\n   ```\n4. d\n";
  const std::string quoted = "1. a\n2. b\n3. > quoted\n4. d\n";
  const std::string heading = "1. a\n2. b\n3. # Heading\n4. d\n";
  const std::string quotes = "1. a\n2. > quoted\n3. > again\n4. d\n";
  const std::vector<Row> rows = {
      // A quoted list with lazy lines.
      {"Return after a lazy line", lazy, "a\nlazy", Key::Return, "> - a\nlazy\n> - \n> - b\n",
       "> - a\nlazy\n> - new\n> - b\n"},
      {"Return Return after a lazy line", lazy, "a\nlazy", Key::ReturnReturn, lazy, "> - a\nlazy\n\nnew\n\n> - b\n"},
      {"Backspace after a lazy line", lazy, "b", Key::Backspace, "> - a\n>   lazyb\n", "> - a\n>   lazynewb\n"},
      {"Return after a lazy line of the last item", lazy_last, "b\nlazy", Key::Return, "> - a\n> - b\nlazy\n> - \n",
       "> - a\n> - b\nlazy\n> - new\n"},
      {"Backspace on an item with a lazy line", lazy_last, "b\nlazy", Key::Backspace, "> - ab\n>   lazy\n",
       "> - anewb\n>   lazy\n"},
      {"Return after a lazy line in two quotes", lazy_deep, "a\nlazy", Key::Return, "> > - a\n> lazy\n> > - \n> > - b\n",
       "> > - a\n> lazy\n> > - new\n> > - b\n"},
      {"Return Return after a lazy line in two quotes", lazy_deep, "a\nlazy", Key::ReturnReturn, lazy_deep,
       "> > - a\n> lazy\n\nnew\n\n> > - b\n"},
      {"Backspace after a lazy line in two quotes", lazy_deep, "b", Key::Backspace, "> > - a\n> >   lazyb\n",
       "> > - a\n> >   lazynewb\n"},
      // Numbered items beside items of other blocks.
      {"Return over an item holding code further on", fenced, "b", Key::Return,
       "1. a\n2. b\n3. \n4. c\n\n   ```\n   code\n   ```\n5. d\n", "1. a\n2. b\n3. new\n4. c\n\n   ```\n   code\n   ```\n5. d\n"},
      {"Return Return over an item holding code further on", fenced, "b", Key::ReturnReturn, fenced,
       "1. a\n2. b\n\nnew\n\n3. c\n\n   ```\n   code\n   ```\n4. d\n"},
      {"Backspace on an item holding code further on", fenced, "c", Key::Backspace,
       "1. a\n2. bc\n\n   ```\n   code\n   ```\n3. d\n", "1. a\n2. bnewc\n\n   ```\n   code\n   ```\n3. d\n"},
      {"Return over an item holding a heading further on", "1. a\n2. b\n3. c\n\n   # Heading\n4. d\n", "b", Key::Return,
       "1. a\n2. b\n3. \n4. c\n\n   # Heading\n5. d\n", "1. a\n2. b\n3. new\n4. c\n\n   # Heading\n5. d\n"},
      {"Return Return over an item holding a quote further on", "1. a\n2. b\n3. c\n\n   > quoted\n4. d\n", "b",
       Key::ReturnReturn, "1. a\n2. b\n3. c\n\n   > quoted\n4. d\n",
       "1. a\n2. b\n\nnew\n\n3. c\n\n   > quoted\n4. d\n"},
      {"Return over an item whose first block is code", code_first, "b", Key::Return,
       "1. a\n2. b\n3. \n4. ```\n   code\n   ```\n5. d\n", "1. a\n2. b\n3. new\n4. ```\n   code\n   ```\n5. d\n"},
      {"Return Return over an item whose first block is code", code_first, "b", Key::ReturnReturn, code_first,
       "1. a\n2. b\n\nnew\n\n3. ```\n   code\n   ```\n4. d\n"},
      {"Return over an item whose first block is a quote", quoted, "b", Key::Return,
       "1. a\n2. b\n3. \n4. > quoted\n5. d\n", "1. a\n2. b\n3. new\n4. > quoted\n5. d\n"},
      {"Return Return over an item whose first block is a quote", quoted, "b", Key::ReturnReturn, quoted,
       "1. a\n2. b\n\nnew\n\n3. > quoted\n4. d\n"},
      {"Backspace after an item whose first block is a quote", quoted, "d", Key::Backspace,
       "1. a\n2. b\n3. > quotedd\n", "1. a\n2. b\n3. > quotednewd\n"},
      {"Return over an item whose first block is a heading", heading, "b", Key::Return,
       "1. a\n2. b\n3. \n4. # Heading\n5. d\n", "1. a\n2. b\n3. new\n4. # Heading\n5. d\n"},
      {"Return Return over an item whose first block is a heading", heading, "b", Key::ReturnReturn, heading,
       "1. a\n2. b\n\nnew\n\n3. # Heading\n4. d\n"},
      {"Backspace after an item whose first block is a heading", heading, "d", Key::Backspace,
       "1. a\n2. b\n3. # Headingd\n", "1. a\n2. b\n3. # Headingnewd\n"},
      {"Return over two items whose first blocks are quotes", quotes, "a", Key::Return,
       "1. a\n2. \n3. > quoted\n4. > again\n5. d\n", "1. a\n2. new\n3. > quoted\n4. > again\n5. d\n"},
      {"Return Return over two items whose first blocks are quotes", quotes, "a", Key::ReturnReturn, quotes,
       "1. a\n\nnew\n\n2. > quoted\n3. > again\n4. d\n"},
      {"Return over such an item in a nested list", "- x\n  1. a\n  2. > quoted\n  3. d\n", "a", Key::Return,
       "- x\n  1. a\n  2. \n  3. > quoted\n  4. d\n", "- x\n  1. a\n  2. new\n  3. > quoted\n  4. d\n"},
      {"Return on an item over a nested list with such an item", "- x\n  1. a\n  2. > quoted\n  3. d\n", "x",
       Key::Return, "- x\n\n  1. \n  2. a\n  3. > quoted\n  4. d\n", "- x\n  1. new\n  2. a\n  3. > quoted\n  4. d\n"},
      {"Return on an item over a nested list with one holding code", "- x\n  1. a\n\n     ```\n     code\n     ```\n  2. d\n",
       "x", Key::Return, "- x\n\n  1. \n  2. a\n\n     ```\n     code\n     ```\n  3. d\n",
       "- x\n\n  1. new\n  2. a\n\n     ```\n     code\n     ```\n  3. d\n"},
      {"Return over such an item in a quoted list", "> 1. a\n> 2. # Heading\n> 3. d\n", "a", Key::Return,
       "> 1. a\n> 2. \n> 3. # Heading\n> 4. d\n", "> 1. a\n> 2. new\n> 3. # Heading\n> 4. d\n"},
      {"Return over such an item of a bullet list", "- a\n- > quoted\n- d\n", "a", Key::Return,
       "- a\n- \n- > quoted\n- d\n", "- a\n- new\n- > quoted\n- d\n"},
      {"Return Return over such an item of a bullet list", "- a\n- > quoted\n- d\n", "a", Key::ReturnReturn,
       "- a\n- > quoted\n- d\n", "- a\n\nnew\n\n- > quoted\n- d\n"},
      // Joined to the item before, the block takes the item it opened along.
      {"Backspace on a quote that opens an item", quoted, "quoted", Key::Backspace, "1. a\n2. bquoted\n3. d\n",
       "1. a\n2. bnewquoted\n3. d\n"},
      {"Backspace on a heading that opens an item", heading, "Heading", Key::Backspace, "1. a\n2. bHeading\n3. d\n",
       "1. a\n2. bnewHeading\n3. d\n"},
      {"Backspace on a quote that opens a bullet item", "- a\n- > quoted\n- d\n", "quoted", Key::Backspace,
       "- aquoted\n- d\n", "- anewquoted\n- d\n"},
      {"Backspace on a quote that opens an item of a quoted list", "> 1. a\n> 2. > quoted\n> 3. d\n", "quoted",
       Key::Backspace, "> 1. aquoted\n> 2. d\n", "> 1. anewquoted\n> 2. d\n"},
      {"Return Return over such an item in a list starting at 7", "7. a\n8. > quoted\n9. d\n", "a", Key::ReturnReturn,
       "7. a\n8. > quoted\n9. d\n", "7. a\n\nnew\n\n8. > quoted\n9. d\n"},
      // The first item gone, the next one's digits start the list.
      {"Return on an empty first item over such an item", "Intro\n\n7. \n8. > quoted\n9. d\n", "", Key::Return,
       "Intro\n\n8. > quoted\n9. d\n", "Intro\n\nnew\n\n8. > quoted\n9. d\n"},
      {"Return Return over such an item that ends the text", "1. a\n2. > quoted\n", "a", Key::ReturnReturn,
       "1. a\n2. > quoted\n", "1. a\n\nnew\n\n2. > quoted\n"},
      {"Return Return over such an item in a quoted list", "> 1. a\n> 2. # Heading\n> 3. d\n", "a", Key::ReturnReturn,
       "> 1. a\n> 2. # Heading\n> 3. d\n", "> 1. a\n\nnew\n\n> 2. # Heading\n> 3. d\n"},
  };
  auto cr = [](const std::string& text, bool crlf) { return crlf ? with_crlf(text) : text; };
  static constexpr const char* kKeys[] = {"enter", "enter enter", "backspace"};
  for (ViewMode mode : {ViewMode::Flow, ViewMode::Pages}) {
    for (bool crlf : {false, true}) {
      for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.name) + (crlf ? ", CR LF" : "") + (mode == ViewMode::Flow ? " (Flow)" : " (Pages)"));
        const std::string source_text = cr(r.source, crlf);
        open_in(source_text, mode);
        const std::size_t i = block_with_text(r.item);
        ASSERT_LT(i, block_count());
        focus_block(i);
        const bool at_start = r.key == Key::Backspace;
        edit(i, [&](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) {
          e.selection = at_start ? be::Selection{0, 0} : be::Selection{e.text.size(), e.text.size()};
          c.notify();
        });
        win->keystrokes(kKeys[static_cast<int>(r.key)]);
        EXPECT_NE(w().status_kind, static_cast<std::uint8_t>(StatusKind::Failure)) << w().status_message;
        EXPECT_EQ(source(), cr(r.after, crlf));
        expect_kept_parse_shown();
        win->type("new");
        EXPECT_NE(w().status_kind, static_cast<std::uint8_t>(StatusKind::Failure)) << w().status_message;
        EXPECT_EQ(source(), cr(r.typed, crlf));
        expect_kept_parse_shown();
        for (int k = 0; k < 6 && source() != source_text; ++k) undo();
        EXPECT_EQ(source(), source_text) << "undo";
        expect_kept_parse_shown();
      }
    }
  }
}

// Seeded lists of such items (lazy lines, items that code, a quote or a
// heading opens, items holding code after their text), in quotes and
// nested, with Return, Return Return or Backspace on any of their blocks:
// whatever each key does, the file and the window agree after it and after
// a typed word (a refused key leaves the file as it was), and undo gives
// the text back.
TEST_F(Window_, ListKeysBesideOtherBlocksAlwaysLeaveTheFileAsTheWindowShowsIt) {
  std::mt19937 random(1103);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const char* const prefixes[] = {"", "> ", "> > ", "- x\n  ", "> - x\n>   "};
  static constexpr const char* kKeys[] = {"enter", "enter enter", "backspace"};
  for (int round = 0; round < 120; ++round) {
    const std::string prefix = prefixes[pick(std::size(prefixes))];
    // The markers in front of every line of the list, and of its blank lines.
    const std::string lead = prefix.substr(prefix.rfind('\n') == std::string::npos ? 0 : prefix.rfind('\n') + 1);
    const std::string blank = lead.substr(0, lead.find_last_not_of(' ') + 1);
    const bool numbered = pick(3) != 0;
    std::string text = prefix.substr(0, prefix.size() - lead.size());
    const std::size_t items = 2 + pick(4);
    for (std::size_t k = 0; k < items; ++k) {
      const std::string marker = numbered ? std::to_string(k + 1) + ". " : "- ";
      const std::string pad(marker.size(), ' ');
      const std::string n = std::to_string(k);
      switch (pick(6)) {
        case 0: text += lead + marker + "item " + n + "\n"; break;
        case 1: text += lead + marker + "> quoted " + n + "\n"; break;
        case 2: text += lead + marker + "# Heading " + n + "\n"; break;
        case 3:
          text += lead + marker + "item " + n + "\n" + blank + "\n" + lead + pad + "```\n" + lead + pad + "code " + n +
                  "\n" + lead + pad + "```\n";
          break;
        case 4:
          text += lead + marker + "item " + n + "\n";
          if (lead.find('>') != std::string::npos) text += "lazy " + n + "\n";
          break;
        default: text += lead + marker + "```\n" + lead + pad + "code " + n + "\n" + lead + pad + "```\n"; break;
      }
    }
    if (pick(2)) text += "\nAfter.\n";
    const bool crlf = pick(2);
    const ViewMode mode = pick(2) ? ViewMode::Flow : ViewMode::Pages;
    const std::string source_text = crlf ? with_crlf(text) : text;
    open_in(source_text, mode);
    const std::size_t i = pick(block_count());
    const std::size_t key = pick(std::size(kKeys));
    SCOPED_TRACE(::testing::PrintToString(source_text) + " block " + std::to_string(i) + ", " + kKeys[key]);
    if (block(i).block_type.kind == nd::BlockType::Kind::Table) continue;
    focus_block(i);
    edit(i, [&](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) {
      e.selection = key == 2 ? be::Selection{0, 0} : be::Selection{e.text.size(), e.text.size()};
      c.notify();
    });
    win->keystrokes(kKeys[key]);
    if (w().status_kind == static_cast<std::uint8_t>(StatusKind::Failure)) {
      EXPECT_EQ(source(), source_text);
    }
    expect_kept_parse_shown();
    const std::string keyed = source();
    win->update([](EditorApp& e, Window&, Context<EditorApp>&) {
      e.status_message.clear();
      e.status_kind = 0;
    });
    win->type("x");
    if (w().status_kind == static_cast<std::uint8_t>(StatusKind::Failure)) {
      EXPECT_EQ(source(), keyed);
    }
    expect_kept_parse_shown();
    for (int k = 0; k < 8 && source() != source_text; ++k) undo();
    EXPECT_EQ(source(), source_text) << "undo";
    expect_kept_parse_shown();
  }
}

}  // namespace
}  // namespace nuv::editor_app::testing
