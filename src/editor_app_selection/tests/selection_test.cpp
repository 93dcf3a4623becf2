// The window's selection across blocks driven through a headless window:
// keys and pointer, the block clipboard on the system clipboard, cut and
// paste across blocks, typing over the selection and the input rules.
#include "editor_app_selection/selection.h"

#include <gtest/gtest.h>

#include "../../editor_app/tests/window.h"
#include "app_runtime/key_map.h"
#include "editor_app_commands/commands.h"
#include "document_selection/clipboard.h"
#include "nuv_document/source_edit.h"

namespace nuv::editor_app::testing {
namespace {

using Kind = nd::BlockType::Kind;
using selection::install_selection;

// Drives the cross-block selection through a headless window and checks it from three sides: the
// window's own record of anchor and head, the part each block editor holds, and the Markdown
// source left after an edit. The helpers either place a caret, which collapses any selection
// first, or write a selection straight into the window and push it to the block editors; keys,
// pointer calls or emitted block events then act on that state. Positions are pairs of block index
// and offset in the block's text, not in the Markdown, so markers and style signs do not count.
// Tests that loop over a table of cases open a document anew for each case, while the window and
// the app are shared by the whole test.
class Selection_ : public ::testing::Test, public WindowFixture {
 protected:
  Selection_() {
    // The global belongs to the app, so hooks that are already there are kept rather than replaced
    // by empty ones.
    if (!app.app().has_global<EditorAppHooks>()) app.app().set_global(EditorAppHooks{});
    install_selection(app.app());
    app_runtime::install_key_map(app.app());
  }
  // A click: the window's selection goes, the block takes the caret.
  void caret(std::size_t i, std::size_t offset) {
    win->update([&](EditorApp& e, Window&, Context<EditorApp>&) {
      selection::collapse_block_selections(e, std::nullopt, app.app());
    });
    focus_block(i);
    edit(i, [&](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) { e.set_caret(offset, c); });
  }
  // Takes the anchor block and offset, then the head block and offset; the closing false means no
  // drag is under way. Writing the window's record alone would leave the editors unaware of it, so
  // the push hands each its part. Focus goes to the head block, which is where the keys that
  // follow arrive.
  void select(std::size_t ab, std::size_t ao, std::size_t hb, std::size_t ho) {
    focus_block(hb);
    win->update([&](EditorApp& e, Window&, Context<EditorApp>&) {
      e.cross_block_selection = CrossBlockSelection{ab, ao, hb, ho, false};
      selection::push_block_selection(e, app.app());
    });
  }
  // Gives the anchor first and the head second, not document order: a selection made backwards has
  // a first pair greater than its second. Comparing with nullopt, or testing the result as a bool,
  // tells whether the window holds a selection at all.
  std::optional<std::pair<std::pair<std::size_t, std::size_t>, std::pair<std::size_t, std::size_t>>> selected() const {
    if (!w().cross_block_selection) return std::nullopt;
    const auto& s = *w().cross_block_selection;
    return std::pair{std::pair{s.anchor_block, s.anchor_offset}, std::pair{s.head_block, s.head_offset}};
  }
  // An empty clipboard and an item without text both come back as an empty string, so a test that
  // must tell them apart has to read the item itself.
  std::string clipboard_text() { return app.clipboard().read().value_or(ClipboardItem{}).text().value_or(""); }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& b : shown_blocks()) out.emplace_back(b.text);
    return out;
  }
  // A point dx from the left edge of the block's text and 4 below its top, which keeps it in the
  // first line. A block that is not laid out records a failure and yields the origin: a fatal
  // ASSERT cannot be used in a function that returns a value, and the empty bounds must not be
  // read.
  Point inside(std::size_t i, float dx) const {
    const auto b = block(i).text_bounds();
    EXPECT_TRUE(b.has_value()) << "block " << i << " is not laid out";
    return b ? Point{b->left() + dx, b->top() + 4} : Point{};
  }
};

using Pos = std::pair<std::size_t, std::size_t>;

TEST_F(Selection_, KeysExtendOverBlocksOfEveryKind) {
  open("Alpha\n\n![pic](a.png)\n\nBeta gamma\n\n| h |\n| - |\n| c |\n\n```\ncode\n```\n\n- item\n");
  ASSERT_EQ(block_count(), 6u);
  // Offset 5 is the end of "Alpha", so the next step to the right has to leave the block. The six
  // blocks are text, image, text, table, code and list item, numbered from 0.
  caret(0, 5);
  win->keystrokes("shift-right");  // over the image to the next text block
  EXPECT_EQ(selected(), std::pair(Pos{0, 5}, Pos{2, 0}));
  EXPECT_TRUE(block(1).in_document_selection);
  win->keystrokes("shift-right shift-right");
  EXPECT_EQ(selected(), std::pair(Pos{0, 5}, Pos{2, 2}));
  EXPECT_EQ(block(2).selection, (be::Selection{0, 2}));
  // "Beta gamma" has 10 characters, so the head lands on 10 and the next step right leaves this
  // block in turn.
  win->keystrokes("shift-end");
  EXPECT_EQ(selected(), std::pair(Pos{0, 5}, Pos{2, 10}));
  win->keystrokes("shift-right");  // over the table into the code block
  EXPECT_EQ(selected(), std::pair(Pos{0, 5}, Pos{4, 0}));
  EXPECT_TRUE(block(3).in_document_selection);
  // The last block is the list item; its text "item" is 4 long without the marker, hence the head
  // at 5, 4.
  win->keystrokes("ctrl-shift-end");
  EXPECT_EQ(selected(), std::pair(Pos{0, 5}, Pos{5, 4}));
  win->keystrokes("shift-right");  // the end of the last text block stays
  EXPECT_EQ(selected(), std::pair(Pos{0, 5}, Pos{5, 4}));
  // The anchor stays at 0, 5 while the head passes over it to 0, 0. The block's range is kept in
  // rising order, 0 to 5, and the direction is told by the reversed flag instead.
  win->keystrokes("ctrl-shift-home");
  EXPECT_EQ(selected(), std::pair(Pos{0, 5}, Pos{0, 0}));
  EXPECT_EQ(block(0).selection, (be::Selection{0, 5}));
  EXPECT_TRUE(block(0).reversed);
  // From 0, 0 the head goes down past the anchor again and over the image, so the selection turns
  // from backward to forward without the anchor moving.
  win->keystrokes("shift-down");
  EXPECT_EQ(selected(), std::pair(Pos{0, 5}, Pos{2, 0}));
  EXPECT_EQ(w().focused_block, 2u);
}

// Over a long document the selection reaches the blocks that were drawn and
// its ends at once; a block scrolled into view takes its part before it is
// drawn.
TEST_F(Selection_, BlocksTakeTheirPartOfTheSelectionWhenDrawn) {
  std::string text, plain;
  // Builds the source with a blank line after each paragraph and, beside it, the text expected
  // from a copy, where the paragraphs are joined by a single newline with none at the end.
  for (int i = 0; i < 400; ++i) {
    const std::string line = "Paragraph " + std::to_string(i) + " of a long document.";
    text += line + "\n\n";
    plain += (i ? "\n" : "") + line;
  }
  open(text);
  app.run_until_parked();
  ASSERT_EQ(block_count(), 400u);
  const std::size_t far = 300;
  // Both conditions are what the test rests on: the first block has been drawn and block 300 has
  // not. If the window were tall enough to lay out block 300, the checks below would say nothing
  // about late drawing.
  ASSERT_FALSE(block(0).laid_out_lines().empty());
  ASSERT_TRUE(block(far).laid_out_lines().empty());
  focus_block(0);
  emit(0, be::BlockEditorEvent{be::events::SelectAllBlocks{}});
  // Block 399 takes its part because it is an end of the selection, block 0 because it is drawn as
  // well as an end. Block 300 lies between them, undrawn, and does not know of the selection yet.
  EXPECT_TRUE(block(0).in_document_selection);
  EXPECT_TRUE(block(399).in_document_selection);
  EXPECT_FALSE(block(far).in_document_selection);
  // The copy holds all 400 paragraphs although block 300 is not marked, so the text must come from
  // the window's record and the document, not from the flags of the editors.
  emit(399, be::BlockEditorEvent{be::events::CopySelection{}});
  EXPECT_EQ(clipboard_text(), plain);
  // What the row of a block does before the block is drawn.
  win->update([&](EditorApp& e, Window&, Context<EditorApp>&) {
    selection::show_selection_in_block(e, far, app.app());
  });
  EXPECT_TRUE(block(far).in_document_selection);
  EXPECT_EQ(block(far).selection, (be::Selection{0, block(far).text.size()}));
  emit(far, be::BlockEditorEvent{be::events::ClearDocumentSelection{}});
  // Clearing has to reach blocks that were drawn and blocks that were not. The range of block 300
  // is left out of the second check, since it was just given its whole text; its flag must still
  // go.
  for (std::size_t i = 0; i < block_count(); ++i) {
    EXPECT_FALSE(block(i).in_document_selection) << i;
    if (i != far) {
      EXPECT_EQ(block(i).selection, (be::Selection{0, 0})) << i;
    }
  }
}

TEST_F(Selection_, KeysInSourceModeOrOnAnImageAreLeftToTheBlock) {
  open("![pic](a.png)\n\nText\n");
  // Block 0 is the image. With the focus there, Shift+Right must not start a selection in the
  // window, although text follows below.
  focus_block(0);
  win->keystrokes("shift-right");
  EXPECT_FALSE(selected());
}

TEST_F(Selection_, PointerDragSelectsAcrossBlocksAndAClickLeavesNone) {
  open("First paragraph\n\n## A heading\n\nLast one here\n");
  // Both points are worked out before the button goes down, from the layout as it stands then. The
  // exact offset hit in the last block depends on the font, so the test asks just for a head
  // beyond 0.
  const Point from = inside(0, 2), to = inside(2, 20);
  win->mouse_down(from);
  win->mouse_move(to, MouseButton::Left);
  win->mouse_up(to);
  ASSERT_TRUE(selected());
  EXPECT_EQ(selected()->first.first, 0u);
  EXPECT_EQ(selected()->second.first, 2u);
  EXPECT_GT(selected()->second.second, 0u);
  EXPECT_FALSE(w().cross_block_selection->dragging);
  EXPECT_TRUE(block(1).in_document_selection);
  // The heading lies wholly between the ends, so it shows all 9 characters of "A heading".
  EXPECT_EQ(block(1).selection, (be::Selection{0, 9}));
  // The click falls into a block in the middle of the selection, and still the whole selection
  // goes, in the other blocks too.
  win->click_at(inside(1, 4));
  EXPECT_FALSE(selected());
  EXPECT_FALSE(block(0).in_document_selection);
}

// Shift+click extends from the caret, or from the anchor of the selection,
// into another block; within one block the block extends its own selection.
TEST_F(Selection_, ShiftClickExtendsAcrossBlocks) {
  open("First paragraph\n\n## A heading\n\nLast one here\n");
  Modifiers shift;
  shift.shift = true;
  win->click_at(inside(0, 2));
  win->click_at(inside(2, 20), shift);
  ASSERT_TRUE(selected());
  // The offset under the first click depends on glyph widths, so it is read back here and compared
  // later instead of being written as a number.
  const std::size_t caret = selected()->first.second;
  EXPECT_EQ(selected()->first.first, 0u);
  EXPECT_EQ(selected()->second.first, 2u);
  EXPECT_GT(selected()->second.second, 0u);
  EXPECT_TRUE(block(1).in_document_selection);
  EXPECT_EQ(block(1).selection, (be::Selection{0, 9}));
  // Deleting over three blocks joins the two ends into one. The undo brings the three blocks back,
  // so that the points computed next find the same layout.
  win->keystrokes("delete");
  EXPECT_EQ(texts().size(), 1u);
  undo();
  win->click_at(inside(0, 2));
  win->click_at(inside(2, 20), shift);
  // A second Shift+click keeps the anchor and moves the head back up.
  win->click_at(inside(1, 4), shift);
  ASSERT_TRUE(selected());
  EXPECT_EQ(selected()->first, (Pos{0, caret}));
  EXPECT_EQ(selected()->second.first, 1u);
  EXPECT_FALSE(block(2).in_document_selection);
  // Within the block of the caret, Shift+click extends from the caret there.
  win->click_at(inside(2, 2));
  win->click_at(inside(2, 30), shift);
  ASSERT_TRUE(selected());
  EXPECT_EQ(selected()->first.first, 2u);
  EXPECT_EQ(selected()->second.first, 2u);
  EXPECT_LT(block(2).selection.start, block(2).selection.end);
  EXPECT_FALSE(block(0).in_document_selection);
}

TEST_F(Selection_, SelectAllAndCopyPutsTextAndTheBlockRecordOnTheClipboard) {
  open("# Title\n\nSome **bold** text\n\n- item\n");
  // The caret starts in the middle of the document to show that select all does not depend on
  // where it is.
  caret(1, 2);
  win->keystrokes("ctrl-a");
  EXPECT_EQ(selected(), std::pair(Pos{0, 0}, Pos{2, 4}));
  win->keystrokes("ctrl-c");
  const auto item = app.clipboard().read();
  ASSERT_TRUE(item && item->metadata());
  // The record is read against the text it was copied with: the reader takes both. A change to the
  // way the text is written therefore has to keep the two in step.
  auto record = document_selection::read_block_clipboard(*item->text(), *item->metadata());
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->whole_blocks);
  EXPECT_EQ(record->blocks, shown_blocks());
  // The clipboard text is Markdown here because whole blocks are selected; a copy that starts or
  // ends inside a block gives plain text, as the cut of " two\nThree " in the round-trip test
  // shows.
  EXPECT_EQ(*item->text(), nd::blocks_to_markdown(shown_blocks()));
}

// Cutting across blocks removes exactly the selection (the head of the
// first block and the tail of the last stay as two blocks); the source keeps
// every byte outside the replaced blocks, and whole blocks cut and pasted
// back give the document again.
TEST_F(Selection_, CutAndPasteRoundTripsAcrossBlocks) {
  // The runs of spaces, the trailing spaces, the extra blank lines and the star marker are there
  // on purpose: writing the whole document afresh could change them, so comparing these bytes
  // shows that just the cut blocks were rewritten.
  const std::string head = "Intro   text  \n\n\n* star item\n\n";
  const std::string tail = "\n\n---\n\n\nFour   four\n";
  const std::string original = head + "Two two\n\nThree three" + tail;
  open(original);
  ASSERT_EQ(texts(), (std::vector<std::string>{"Intro   text", "star item", "Two two", "Three three", "", "Four   four"}));
  // From "Two| two" to "Three |three". The cut takes " two" and "Three ", and what is left stays
  // as "Two" and "three" in two blocks. Backspace, Delete and typing differ here: they join the
  // two ends.
  select(2, 3, 3, 6);
  win->keystrokes("ctrl-x");
  EXPECT_EQ(w().status_message, "Cut");
  EXPECT_EQ(clipboard_text(), " two\nThree ");
  EXPECT_EQ(source(), head + "Two\n\nthree" + tail);
  EXPECT_FALSE(selected());
  EXPECT_EQ(w().focused_block, 2u);
  EXPECT_EQ(block(2).selection, (be::Selection{3, 3}));
  undo();
  EXPECT_EQ(source(), original);

  // Whole blocks: the cut leaves one empty paragraph in their place, and
  // the paste puts them back in it.
  const std::vector<nd::BlockData> before = shown_blocks();
  // Offset 11 is the end of "Three three", so both blocks are covered whole. In the texts expected
  // next, the first empty string is the paragraph left by the cut and the second is the rule,
  // which has no text.
  select(2, 0, 3, 11);
  win->keystrokes("ctrl-x");
  EXPECT_EQ(texts(), (std::vector<std::string>{"Intro   text", "star item", "", "", "Four   four"}));
  const std::string cut = source();
  EXPECT_TRUE(cut.starts_with(head) && cut.ends_with(tail)) << cut;
  focus_block(2);
  win->keystrokes("ctrl-v");
  EXPECT_EQ(w().status_message, "Pasted Markdown");
  EXPECT_EQ(shown_blocks(), before);
  EXPECT_TRUE(source().starts_with(head) && source().ends_with("Two two\n\nThree three" + tail)) << source();
  EXPECT_EQ(w().focused_block, 3u);
  EXPECT_EQ(block(3).selection, (be::Selection{11, 11}));
  // The paste is one undo step: a single undo gives the exact source that the cut left, not some
  // state in between.
  undo();
  EXPECT_EQ(source(), cut);
}

TEST_F(Selection_, CopiedBlocksKeepTheirKindsAndStylesInAnotherPlace) {
  open("## Head *it*\n\n- one\n- two\n\nplain end\n");
  // Offset 3 is the end of "two", so three whole blocks are copied. The clipboard shows them with
  // star markers although the file uses dashes, since the text is written from the blocks.
  select(0, 0, 2, 3);
  win->keystrokes("ctrl-c");
  ASSERT_EQ(clipboard_text(), "## Head *it*\n\n* one\n* two\n\n");
  caret(3, 5);
  win->keystrokes("ctrl-v");
  const auto blocks = shown_blocks();
  // "plain end" is split at offset 5 into "plain" and " end". That makes the 3 blocks before it,
  // "plain", the 3 pasted blocks and " end": 3 + 1 + 3 + 1 = 8.
  ASSERT_EQ(blocks.size(), 8u);
  EXPECT_EQ(blocks[3].text, "plain");
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(blocks[4 + k], blocks[k]) << k;
  EXPECT_EQ(blocks[7].text, " end");
  // The list that was copied from keeps its dashes in the file; the paste must not rewrite the
  // source above the block it went into.
  EXPECT_TRUE(source().starts_with("## Head *it*\n\n- one\n- two\n\nplain")) << source();
}

TEST_F(Selection_, HostileOrStaleClipboardRecordsPasteAsText) {
  const std::string heading_record =
      R"({"format":"nuv-blocks-v1","text":"Hello","blocks":[{"block_type":"Heading1","text":"Hello","ranges":[],"alignment":"Left"}],"whole_blocks":true})";
  // Replaces the first match in the record. For the stale text case that is the text of the record
  // itself, not the equal text of the block inside it. The searched string must occur, since
  // std::string::replace throws when given npos.
  auto with = [&](std::string from, std::string to) {
    std::string s = heading_record;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  struct Case {
    const char* name;
    std::string metadata;
    std::vector<std::string> want;
    std::string status;
  } cases[] = {
      {"valid record", heading_record, {"ab", "Hello", "cd"}, "Pasted Markdown"},
      {"stale text", with(R"("text":"Hello")", R"("text":"Hellp")"), {"abHellocd"}, "Pasted text"},
      {"bad range", with(R"("ranges":[])", R"("ranges":[{"range":{"start":2,"end":99},"style":"Bold"}])"), {"abHellocd"},
       "Pasted text"},
      {"list indent", with(R"("Heading1")", R"({"BulletList":{"indent":100000}})"), {"abHellocd"}, "Pasted text"},
      {"broken JSON", "{\"format\":\"nuv-blocks-v1\",\"blocks\":[[[[[", {"abHellocd"}, "Pasted text"},
      {"oversized", std::string(document_selection::kMaxRecordBytes + 1, '['), {"abHellocd"}, "Pasted text"},
  };
  // The clipboard text is "Hello" in each case and just the metadata differs. An accepted record
  // splits "abcd" at offset 2 and puts a heading between the halves; a refused one must leave no
  // trace, with the text going inline as "abHellocd". The bad range, for one, ends at 99 in a text
  // of 5 characters.
  for (const Case& c : cases) {
    open("abcd\n");
    app.clipboard().write(ClipboardItem::text_with_metadata("Hello", c.metadata));
    caret(0, 2);
    win->keystrokes("ctrl-v");
    EXPECT_EQ(texts(), c.want) << c.name;
    EXPECT_EQ(w().status_message, c.status) << c.name;
  }
}

TEST_F(Selection_, PlainTextPasteFollowsTheBlockKind) {
  open("# Head line\n\nafter\n");
  app.clipboard().write(ClipboardItem::text("a\r\n\r\nb"));
  // Offset 4 splits "Head line" after "Head". The first pasted line joins the heading and the last
  // one takes the rest, " line", as a paragraph. The two CRLF pairs make one paragraph break, with
  // no carriage return and no empty block left behind.
  caret(0, 4);
  win->keystrokes("ctrl-v");
  EXPECT_EQ(w().status_message, "Pasted text");
  EXPECT_EQ(texts(), (std::vector<std::string>{"Heada", "b line", "after"}));
  EXPECT_EQ(source(), "# Heada\n\nb line\n\nafter\n");
  // The caret ends after the pasted "b" and before the " line" that was moved behind it.
  EXPECT_EQ(block(1).selection, (be::Selection{1, 1}));
}

// Markdown pasted into a line keeps the spaces around it in the file, as
// plain text does; pasted into the paragraph that Return made before a
// quote, it stays before the quote.
TEST_F(Selection_, PastedMarkdownReachesTheFileWithItsSpaces) {
  struct Case {
    const char* name;
    std::string source;
    std::size_t block, offset;
    bool split;  // Return there first, then paste into the new paragraph
    std::string text;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"bold after a word", "Alpha\n", 0, 5, false, " **B** z", "Alpha **B** z\n"},
      {"link after a word", "Alpha\n", 0, 5, false, " [L](https://x.org)", "Alpha [L](https://x.org)\n"},
      {"plain text after a word", "Alpha\n", 0, 5, false, " B z", "Alpha B z\n"},
      {"bold with a space behind", "Alpha beta\n", 0, 5, false, " **B** ", "Alpha **B**  beta\n"},
      {"a paragraph before a quote", "Alpha\n\n> quote\n", 0, 5, true, "*new*", "Alpha\n\n*new*\n\n> quote\n"},
      {"two paragraphs before a quote", "Alpha\n\n> quote\n", 0, 5, true, "one\n\ntwo *b*",
       "Alpha\n\none\n\ntwo *b*\n\n> quote\n"},
  };
  for (ViewMode mode : {ViewMode::Flow, ViewMode::Pages}) {
    for (const Case& c : cases) {
      const std::string name = std::string(c.name) + (mode == ViewMode::Flow ? " (Flow)" : " (Pages)");
      open(c.source);
      // The mode is set after the document is opened and before the caret is placed, so the paste
      // runs with it. The written file must be the same in both modes.
      win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = mode; });
      caret(c.block, c.offset);
      std::size_t into = c.block;
      if (c.split) {
        // Splitting "Alpha" at its end makes an empty paragraph at the next index, in front of the
        // quote. The paste has to go into that one, so the block index moves on by one and the
        // offset is 0.
        emit(c.block, block_editor::events::SplitBlock{c.offset});
        into = c.block + 1;
        caret(into, 0);
      }
      app.clipboard().write(ClipboardItem::text(c.text));
      win->keystrokes("ctrl-v");
      EXPECT_EQ(source(), c.written) << name << ": " << w().status_message;
      std::vector<nd::BlockData> shown;
      // Empty paragraphs are dropped before comparing, because Markdown has no text for them and
      // the parsed file cannot give them back.
      for (nd::BlockData& b : shown_blocks())
        if (!nd::source_document::is_empty_paragraph(b)) shown.push_back(std::move(b));
      EXPECT_EQ(shown, nd::parse_markdown_with_mode(c.written, nd::kExtendedMode).blocks) << name;
    }
  }
}

// A paste or a paragraph added below changes the window's list in place
// and splices only the stretch it changed: the file, the blocks and the
// review entries are those of the whole list spliced, undo and redo go
// back and forth between them, and a refused splice changes nothing.
TEST_F(Selection_, PasteAndParagraphBelowSpliceAsTheWholeList) {
  // Five blocks: title, paragraph, two list items and the last line, indices 0 to 4. In the cases
  // below, offset 13 in block 1 and offset 10 in block 4 are the ends of their texts. The odd
  // spacing shows whether a splice touches its neighbours.
  const std::string doc = "# Title\n\nFirst   para.\n\n*  starred\n*  second\n\nLast line.\n";
  // Returns the action instead of running it, as the document is opened later, in the loop. The
  // arguments are captured by value because they are gone by the time the action is called; the
  // same holds for the three helpers that follow.
  auto paste = [this](std::size_t block, std::size_t offset, std::string text) {
    return [=, this] {
      app.clipboard().write(ClipboardItem::text(text));
      caret(block, offset);
      win->keystrokes("ctrl-v");
    };
  };
  auto below = [this](std::size_t block) {
    return [=, this] { emit(block, block_editor::events::InsertParagraphBelow{}); };
  };
  // Pastes a well-formed record whose paragraph is aligned right. It passes as a record, so the
  // refusal has to come later, when the blocks are written into a file that cannot hold an
  // alignment.
  auto aligned = [this](std::size_t block, std::size_t offset) {
    return [=, this] {
      const std::string record =
          R"({"format":"nuv-blocks-v1","text":"Hello","blocks":[{"block_type":"Paragraph","text":"Hello","ranges":[],)"
          R"("alignment":"Right"}],"whole_blocks":true})";
      app.clipboard().write(ClipboardItem::text_with_metadata("Hello", record));
      caret(block, offset);
      win->keystrokes("ctrl-v");
    };
  };
  auto both = [](std::function<void()> first, std::function<void()> second) {
    return [=] {
      first();
      second();
    };
  };
  struct Case {
    const char* name;
    std::string source;
    std::function<void()> act;
    std::string status;
    // The path decides which Markdown the file may use. The refused case overrides it with a plain
    // Markdown name, under which the right alignment cannot be stored.
    std::string path = "doc.nuv.md";
  };
  std::string many;
  for (int k = 0; k < 300; ++k) many += "p" + std::to_string(k) + "\n\n";
  const std::vector<Case> cases = {
      {"paste at the end", doc, paste(4, 10, "one\n\ntwo\n\nthree"), "Pasted text"},
      {"paste of more paragraphs than the editors named unread", doc, paste(2, 3, many), "Pasted text"},
      {"paste in the middle", doc, paste(1, 5, "one\n\ntwo"), "Pasted text"},
      {"paste at the top", doc, paste(0, 0, "one\n\ntwo"), "Pasted text"},
      {"paste of a list", doc, paste(1, 13, "\n- a\n- b\n"), "Pasted Markdown"},
      {"paste of a code block", doc, paste(4, 4, "```\ncode\n```\n"), "Pasted Markdown"},
      {"paste into an empty paragraph", doc, both(below(4), paste(5, 0, "one\n\ntwo")), "Pasted text"},
      {"paste beside empty paragraphs", "A\n\n\n\nB\n", both(below(0), paste(2, 1, "x\n\ny")), "Pasted text"},
      {"paragraph below the last block", doc, below(4), "Added paragraph below block"},
      {"paragraph below the top", doc, below(0), "Added paragraph below block"},
      {"paragraph beside an empty one", doc, both(below(1), below(1)), "Added paragraph below block"},
      {"paragraph below an empty one", doc, both(below(1), below(2)), "Added paragraph below block"},
      {"refused: an aligned block in plain Markdown", "abcd\n\nafter\n", aligned(0, 2),
       "Edit was not applied because its Markdown source range is unsafe: block 1 cannot store this alignment; "
       "alignment requires a standalone paragraph or heading in NUV Rich Markdown",
       "doc.md"},
  };
  for (const bool tracking : {false, true}) {
    for (const Case& c : cases) {
      const std::string name = std::string(c.name) + (tracking ? " (tracking)" : "");
      // Tracking is switched before the document is opened, so the document is opened and edited
      // under the same setting.
      win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.review_state.tracking = tracking; });
      open(c.source, c.path);
      const std::string before = source();
      const std::vector<nd::BlockData> blocks_before = shown_blocks();
      // The depth of the undo stack is noted here because a case may take more than one step: some
      // add a paragraph and then paste into it. The difference afterwards tells how many undos
      // lead back.
      const std::size_t steps = w().history.undo_stack().size();
      c.act();
      EXPECT_EQ(w().status_message, c.status) << name;
      const std::vector<nd::BlockData> after_blocks = shown_blocks();
      // The window's list is as the editors hold it.
      EXPECT_EQ(w().blocks(), after_blocks) << name;
      // A refused edit must leave the source, the blocks and the undo stack as they were. It ends
      // the case here, since there is nothing to undo or to compare with a full splice.
      if (c.status.starts_with("Edit was not applied")) {
        EXPECT_EQ(source(), before) << name;
        EXPECT_EQ(after_blocks, blocks_before) << name;
        EXPECT_EQ(w().history.undo_stack().size(), steps) << name;
        continue;
      }
      // The body as the whole list spliced into the source before writes it.
      DocumentSource whole(before, w().parse_mode());
      ASSERT_FALSE(std::holds_alternative<nd::SourceEditError>(whole.splice(after_blocks, std::nullopt))) << name;
      const std::string after = source();
      const nd::FrontMatter shown = w().review_front_matter();
      // With tracking on, the window's file also carries the review entries as front matter, which
      // the plain splice does not write. They are put into the expected text before comparing.
      EXPECT_EQ(after, tracking ? nd::source_document::replace_front_matter(whole.text(), shown) : whole.text()) << name;
      // The source reads back as the blocks shown (the empty paragraphs aside).
      std::vector<nd::BlockData> held;
      for (const nd::BlockData& b : after_blocks)
        if (!nd::source_document::is_empty_paragraph(b)) held.push_back(b);
      DocumentSource fresh(after, w().parse_mode());
      EXPECT_EQ(fresh.parse().blocks, held) << name;
      // The review entries on disk are those the window shows.
      const nd::FrontMatterSplit now = nd::split_front_matter(after);
      // Holds both ways: an edit under tracking must leave at least one revision, and an edit
      // without tracking none. The front matter in turn appears exactly when there are revisions
      // to show.
      EXPECT_EQ(w().review_state.revisions.empty(), !tracking) << name;
      EXPECT_EQ(now.front_matter.has_value(), !shown.revisions.empty()) << name;
      if (now.front_matter) {
        EXPECT_EQ(now.front_matter->revisions, shown.revisions) << name;
      }
      const std::size_t taken = w().history.undo_stack().size() - steps;
      // All steps back and then all steps forward. The source, the editors and the window's own
      // list are compared after each way, because the list is changed in place and could drift
      // from the editors.
      for (std::size_t k = 0; k < taken; ++k) undo();
      EXPECT_EQ(source(), before) << name << ": undo";
      EXPECT_EQ(shown_blocks(), blocks_before) << name << ": undo";
      EXPECT_EQ(w().blocks(), shown_blocks()) << name << ": undo";
      for (std::size_t k = 0; k < taken; ++k) redo();
      EXPECT_EQ(source(), after) << name << ": redo";
      EXPECT_EQ(shown_blocks(), after_blocks) << name << ": redo";
      EXPECT_EQ(w().blocks(), shown_blocks()) << name << ": redo";
    }
  }
}

TEST_F(Selection_, TypingOverTheSelectionJoinsItsEnds) {
  open("one **bold** x\n\nmiddle\n\nfour **five** six\n");
  // Offset 7 falls inside the bold word: "four fi|ve six". "one " and "ve six" remain, the Z goes
  // between them without a style, and "ve" stays bold. The caret stands after the Z, at 4 + 1 = 5.
  select(0, 4, 2, 7);
  win->type("Z");
  EXPECT_EQ(texts(), (std::vector<std::string>{"one Zve six"}));
  EXPECT_EQ(source(), "one Z**ve** six\n");
  EXPECT_EQ(w().status_message, "");
  EXPECT_EQ(block(0).selection, (be::Selection{5, 5}));
  // The deletion and the typed character form one step, so a single undo brings back all three
  // blocks.
  undo();
  EXPECT_EQ(source(), "one **bold** x\n\nmiddle\n\nfour **five** six\n");
  // Typing on after the selection went writes on after the typed text, in
  // an empty document too.
  for (const char* text : {"", "one\n\ntwo\n"}) {
    open(text);
    focus_block(0);
    win->keystrokes("ctrl-a");
    win->type("abc");
    win->type("d");
    EXPECT_EQ(texts(), (std::vector<std::string>{"abcd"})) << text;
  }
}

TEST_F(Selection_, BackspaceAndDeleteRemoveTheSelection) {
  for (const char* key : {"backspace", "delete"}) {
    open("one two\n\n![pic](a.png)\n\nthree four\n");
    // "one " is kept from the first block and "four" from the last; the image between them goes as
    // a whole.
    select(0, 4, 2, 6);
    win->keystrokes(key);
    EXPECT_EQ(texts(), (std::vector<std::string>{"one four"})) << key;
    EXPECT_EQ(source(), "one four\n") << key;
    EXPECT_FALSE(selected()) << key;
  }
  // The head at the start of a block, or on an image: the block alone does
  // not take the key.
  open("one two\n\nthree four\n\n![pic](a.png)\n");
  // With the head at offset 0 no text of block 1 is selected, just the break before it, so the
  // deletion joins the two blocks in full.
  select(0, 4, 1, 0);
  win->keystrokes("backspace");
  EXPECT_EQ(texts(), (std::vector<std::string>{"one three four", "pic"}));
  // After the join the image is block 1, and offset 3 is the end of its text "pic". An image has
  // no text to join, so it goes whole and "one " keeps its trailing space.
  select(0, 4, 1, 3);
  focus_block(1);
  win->keystrokes("backspace");
  EXPECT_EQ(texts(), (std::vector<std::string>{"one "}));
}

// Grown and shrunk a key at a time, the selection shows in the blocks it
// holds, and the blocks it left show none of it.
TEST_F(Selection_, BlocksTheSelectionLeavesShowNoPartOfIt) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "Line " + std::to_string(i) + "\n\n";
  struct Case {
    const char* keys;
    std::optional<Pos> head;  // none: not checked
  };
  const Case cases[] = {
      {"shift-down shift-down shift-down", Pos{7, 1}},
      {"shift-down shift-down shift-down shift-up shift-up", Pos{5, 1}},
      {"shift-down shift-down shift-up shift-up shift-up", Pos{3, 1}},  // over the anchor
      {"shift-up shift-up shift-down shift-down shift-down shift-down", Pos{6, 1}},
      {"ctrl-shift-end shift-up shift-up", std::nullopt},
      {"ctrl-shift-home shift-down shift-down shift-down shift-down shift-down", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    open(text);
    // The selection starts as one character, 4, 0 to 4, 1. Each Shift+Up or Shift+Down then moves
    // the head by one block at offset 1: three downs give block 7, and down twice and up three
    // times gives 4 + 2 - 3 = 3, above the anchor.
    caret(4, 0);
    win->keystrokes("shift-right");
    win->keystrokes(c.keys);
    ASSERT_TRUE(selected());
    if (c.head) {
      EXPECT_EQ(selected()->second, *c.head);
    }
    const Pos a = selected()->first, h = selected()->second;
    // Pairs compare by block first and by offset second, so min and max give the document order
    // whichever way the selection runs.
    const Pos start = std::min(a, h), end = std::max(a, h);
    for (std::size_t i = 0; i < block_count(); ++i) {
      const be::BlockEditor& b = block(i);
      if (i < start.first || i > end.first) {
        EXPECT_FALSE(b.in_document_selection) << i;
        EXPECT_EQ(b.selection, (be::Selection{0, 0})) << i;
      } else {
        EXPECT_TRUE(b.in_document_selection) << i;
        // The block of the start begins at the start offset and the block of the end stops at the
        // end offset; blocks between show their whole text. When both ends are in one block, both
        // rules apply to it.
        const std::size_t from = i == start.first ? start.second : 0;
        const std::size_t to = i == end.first ? end.second : b.text.size();
        EXPECT_EQ(b.selection, (be::Selection{from, to})) << i;
      }
    }
  }
}

// The ends of a selection deleted are read as the block editors hold them,
// with what was typed into them just before.
TEST_F(Selection_, DeletingASelectionKeepsWhatWasTypedAtItsEnds) {
  open("one two\n\nthree four\n\nfive six\n");
  caret(1, 5);
  win->type("X");
  // The Y is typed in front of "five six", so the selection up to 2, 1 covers just that letter.
  // Were the text read from before the typing, the same offset would take the "f" away.
  caret(2, 0);
  win->type("Y");
  select(0, 4, 2, 1);
  win->keystrokes("backspace");
  EXPECT_EQ(texts(), (std::vector<std::string>{"one five six"}));
  // A selection inside a single block goes through the same record: it covers the space between
  // "one" and "five", and the typed Z takes its place.
  select(0, 3, 0, 4);
  win->type("Z");
  EXPECT_EQ(texts(), (std::vector<std::string>{"oneZfive six"}));
  EXPECT_EQ(source(), "oneZfive six\n");
}

TEST_F(Selection_, DeletingAcrossListItemsJoinsTheirEnds) {
  struct Case {
    const char* source;
    Pos from, to;
    const char* expected;
  } cases[] = {
      {"* eggs\n* milk\n\n  * whole\n* bread\n", {0, 2}, {3, 3}, "* egad\n"},
      {"* eggs\n* milk\n  * whole\n* bread\n", {0, 2}, {3, 3}, "* egad\n"},
      {"Intro\n\n- eggs\n- milk\n  - whole\n- bread\n\nEnd\n", {1, 2}, {4, 3}, "Intro\n\n- egad\n\nEnd\n"},
  };
  for (const Case& c : cases) {
    open(c.source);
    // The offsets cut "eggs" to "eg" and "bread" to "ad", and the items between, the nested one
    // too, go away. The joined item keeps the marker of the first one, star or dash, and the text
    // around the list stays as it was.
    select(c.from.first, c.from.second, c.to.first, c.to.second);
    win->keystrokes("delete");
    EXPECT_EQ(source(), c.expected) << c.source << w().status_message;
    EXPECT_FALSE(selected()) << c.source;
  }
}

TEST_F(Selection_, DocumentStartAndEndDropTheSelection) {
  open("aa\n\nbb\n\ncc\n");
  select(0, 1, 1, 1);
  caret(1, 1);
  // The end of the document is offset 2 in block 2, the length of "cc"; Ctrl+Home goes to offset 0
  // of block 0. The focus has to move along with the caret.
  win->keystrokes("ctrl-end");
  EXPECT_FALSE(selected());
  EXPECT_EQ(w().focused_block, 2u);
  EXPECT_EQ(block(2).selection, (be::Selection{2, 2}));
  win->keystrokes("ctrl-home");
  EXPECT_EQ(w().focused_block, 0u);
  EXPECT_EQ(block(0).selection, (be::Selection{0, 0}));
}

TEST_F(Selection_, PageKeysMoveToTheNeighbouringBlockOrTheEdge) {
  open("first line\n\nsecond\n");
  caret(0, 3);
  emit(0, be::BlockEditorEvent{be::events::CaretPageDown{0}});
  EXPECT_EQ(w().focused_block, 1u);
  EXPECT_TRUE(block(1).focus_handle.is_focused(win->window()));
  EXPECT_EQ(block(1).selection, (be::Selection{0, 0}));
  // There is no block below, so the caret goes to the end of "second", offset 6, even though the
  // event carries 0.
  emit(1, be::BlockEditorEvent{be::events::CaretPageDown{0}});
  EXPECT_EQ(block(1).selection, (be::Selection{6, 6}));
  // Going up into another block, 10000 lands at the end of "first line", offset 10, while 0 going
  // down landed at offset 0. From the first block a further page up goes to the document's start.
  emit(1, be::BlockEditorEvent{be::events::CaretPageUp{10000}});
  EXPECT_EQ(w().focused_block, 0u);
  EXPECT_EQ(block(0).selection, (be::Selection{10, 10}));
  emit(0, be::BlockEditorEvent{be::events::CaretPageUp{0}});
  EXPECT_EQ(block(0).selection, (be::Selection{0, 0}));
}

// With the window's formatting commands installed as in the program, the
// selection's conversion comes first.
TEST_F(Selection_, ListKindsConvertTheSelectedParagraphs) {
  editor_app_commands::install_commands(app.app());
  // The notify asks for the window to be drawn again now that the commands are installed, before
  // any keys are sent.
  win->update([](EditorApp&, Window&, Context<EditorApp>& cx) { cx.notify(); });
  struct Case {
    const char* name;
    std::string doc;
    std::pair<Pos, Pos> range;
    std::string keys;
    std::string want;
  } cases[] = {
      {"bullets, the block at offset 0 left out", "p1\n\np2\n\np3\n\np4\n", {{1, 1}, {3, 0}}, "ctrl-l",
       "p1\n\n* p2\n* p3\n\np4\n"},
      {"bullets on bullets turn back", "* a\n* b\n* c\n", {{0, 0}, {2, 1}}, "ctrl-l", "a\n\nb\n\nc\n"},
  };
  for (const Case& c : cases) {
    open(c.doc);
    select(c.range.first.first, c.range.first.second, c.range.second.first, c.range.second.second);
    win->keystrokes(c.keys);
    // Both sides are written out from blocks, so the list marker used in the expected text does
    // not matter; the kinds, the order and the texts do.
    std::string got = nd::blocks_to_markdown(shown_blocks());
    EXPECT_EQ(got, nd::blocks_to_markdown(nd::parse_markdown_with_mode(c.want, nd::kExtendedMode).blocks)) << c.name;
    // The conversion must keep the selection, so that a further command can act on the same
    // paragraphs. One undo then restores the source byte for byte.
    EXPECT_TRUE(selected()) << c.name;
    undo();
    EXPECT_EQ(source(), c.doc) << c.name;
  }
  open("# H\n\n```\ncode\n```\n\nx\n\ny\n");
  select(0, 0, 3, 1);
  win->dispatch(be::SetOrderedList{});
  // The heading and the two paragraphs become items numbered 1, 2 and 3. The code block between
  // them is left as it is and takes no number, nor does it start the count again.
  const auto blocks = shown_blocks();
  EXPECT_EQ(blocks[0].block_type, nd::BlockType::ordered_list(0, 1));
  EXPECT_EQ(blocks[1].block_type.kind, Kind::FencedCodeBlock);
  EXPECT_EQ(blocks[2].block_type, nd::BlockType::ordered_list(0, 2));
  EXPECT_EQ(blocks[3].block_type, nd::BlockType::ordered_list(0, 3));
}

TEST_F(Selection_, InputRulesTable) {
  win->update([](EditorApp& e, Window&, Context<EditorApp>&) { e.markdown_input_rules = true; });
  struct Case {
    std::string typed;
    Kind kind;
    std::string text;
    std::string source = {};
  } cases[] = {
      {"# ", Kind::Heading1, "x", "# x\n"},
      {"### ", Kind::Heading3, "x", "### x\n"},
      {"###### ", Kind::Heading6, "x", "###### x\n"},
      {"- ", Kind::BulletList, "x", "* x\n"},
      {"####### ", Kind::Paragraph, "####### x"},
      {"1. ", Kind::Paragraph, "1. x"},     {"> ", Kind::Paragraph, "> x"},     {"``` ", Kind::Paragraph, "``` x"},
      {"--- ", Kind::Paragraph, "--- x"},   {"[ ] ", Kind::Paragraph, "[ ] x"}, {"* ", Kind::Paragraph, "* x"},
  };
  for (const Case& c : cases) {
    open("x\n");
    // The marker goes in one character at a time in front of the "x", as the rules react to
    // typing. The space comes last: the marker before it is still plain text until then.
    for (std::size_t k = 0; k < c.typed.size(); ++k) {
      focus_block(0);
      type(0, k, c.typed.substr(k, 1));
    }
    EXPECT_EQ(block(0).block_type.kind, c.kind) << c.typed;
    EXPECT_EQ(block(0).text, c.text) << c.typed;
    // Cases that stay a paragraph end here: no conversion took place, so there is no caret to
    // check and no step to undo. Their source field is empty for the same reason.
    if (c.kind == Kind::Paragraph) continue;
    EXPECT_EQ(block(0).selection, (be::Selection{0, 0})) << c.typed;
    EXPECT_EQ(source(), c.source) << c.typed;
    undo();  // one step brings the typed marker back, the caret after it
    EXPECT_EQ(block(0).block_type.kind, Kind::Paragraph) << c.typed;
    EXPECT_EQ(block(0).text, c.typed + "x") << c.typed;
    // For "# " the caret comes back at offset 2, between the marker and the "x". The conversion is
    // a step of its own, apart from the typing before it.
    EXPECT_EQ(block(0).selection, (be::Selection{c.typed.size(), c.typed.size()})) << c.typed;
    redo();
    EXPECT_EQ(block(0).block_type.kind, c.kind) << c.typed;
    EXPECT_EQ(block(0).selection, (be::Selection{0, 0})) << c.typed;
  }
}

TEST_F(Selection_, InputRulesOffOrInAHeadingDoNothing) {
  open("x\n\n## y\n");
  // The rules are still off in this part, so "# " stays as text. They are switched on below for
  // the heading, where "- " must stay as text too.
  type(0, 0, "#");
  type(0, 1, " ");
  EXPECT_EQ(block(0).block_type.kind, Kind::Paragraph);
  win->update([](EditorApp& e, Window&, Context<EditorApp>&) { e.markdown_input_rules = true; });
  type(1, 0, "-");
  type(1, 1, " ");
  EXPECT_EQ(block(1).block_type.kind, Kind::Heading2);
  EXPECT_EQ(block(1).text, "- y");
}

}  // namespace
}  // namespace nuv::editor_app::testing
namespace nuv::editor_app::testing {
// Items cut from one list and pasted in front of another's first item join
// that list: its marker, no blank line, so the file reads as the one list
// the window shows.
TEST_F(Selection_, ItemsPastedBeforeAnotherListJoinIt) {
  open("* a\n* b\n\nx\n\n- c\n- d\n");
  // Offset 1 is the end of "b", so both items are cut whole.
  select(0, 0, 1, 1);
  win->keystrokes("ctrl-x");
  ASSERT_EQ(source(), "x\n\n- c\n- d\n");
  // The list item "c" is block 2, not 1: the cut left an empty paragraph at the top of the window,
  // then comes "x". The source shows nothing of that paragraph.
  caret(2, 0);
  win->keystrokes("ctrl-v");
  EXPECT_EQ(w().status_message, "Pasted Markdown");
  // The pasted items take the dash of the list they join in place of the star they were cut with.
  EXPECT_EQ(source(), "x\n\n- a\n- b\n- c\n- d\n");
}
}  // namespace nuv::editor_app::testing
