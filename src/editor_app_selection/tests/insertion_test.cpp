// Inserting a table or an image through a headless window: where the block
// goes, the exact source around it, the undo step, the focus and the
// annotations that follow their blocks.
#include "editor_app_selection/insertion.h"

#include <gtest/gtest.h>

#include "../../editor_app/tests/window.h"
#include "editor_app_selection/selection.h"

namespace nuv::editor_app::testing {
namespace {

using Kind = nd::BlockType::Kind;
namespace ins = insertion;

// Adds nothing to the window fixture; each test opens its own document and checks the block list
// and the source text side by side, since an insertion has to change both.
class Insertion_ : public ::testing::Test, public WindowFixture {};

TEST_F(Insertion_, TableGoesAfterTheFocusedBlockAndKeepsTheSourceAround) {
  // The double space, the extra blank line and the CRLF ending are bytes that rewriting the whole
  // document could normalise, so the source checks below would notice it.
  const std::string doc = "First  para\n\n\nSecond para\r\n";
  open(doc);
  win->update([](EditorApp& e, Window&, Context<EditorApp>&) {
    // The annotation starts on "Second para", block 1. The table takes index 1 and pushes that
    // paragraph to 2, so the annotation's index has to become 2 as well.
    e.review_state.comments.push_back({});
    e.review_state.comments.back().block = 1;
  });
  // insert_table takes no index, so the focus decides the place: with block 0 focused, the table
  // becomes block 1.
  focus_block(0);
  win->update([](EditorApp& e, Window& window, Context<EditorApp>& cx) { ins::insert_table(e, window, cx); });
  ASSERT_EQ(block_count(), 3u);
  EXPECT_EQ(block(1).block_type.kind, Kind::Table);
  EXPECT_EQ(block(1).block_type.headers(), (std::vector<std::string>{"Header 1", "Header 2", "Header 3"}));
  EXPECT_EQ(w().status_message, ins::kInsertedTable);
  EXPECT_TRUE(source().starts_with("First  para\n")) << source();
  EXPECT_TRUE(source().ends_with("Second para\r\n")) << source();
  EXPECT_NE(source().find("| Header 1 | Header 2 | Header 3 |"), std::string::npos) << source();
  EXPECT_EQ(w().review_state.comments.back().block, 2u);
  const auto& first_header = block(1).table().table_rows.at(0).at(0).read(app.app());
  EXPECT_TRUE(first_header.focus_handle.is_focused(win->window()));
  // Its placeholder is selected: typing replaces it.
  EXPECT_EQ(first_header.selected_range.start, 0u);
  EXPECT_EQ(first_header.selected_range.end, first_header.text.size());
  // One undo has to take back the whole insertion, byte for byte.
  undo();
  EXPECT_EQ(source(), doc);
  EXPECT_EQ(block_count(), 2u);
}

TEST_F(Insertion_, TheToolbarsTableCommandIsInstalled) {
  // The hooks global must exist before install_selection fills it in. It is created only when
  // absent, so hooks that are already set are not overwritten.
  if (!app.app().has_global<EditorAppHooks>()) app.app().set_global(EditorAppHooks{});
  selection::install_selection(app.app());
  open("One\n");
  win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
    // Goes through the hook instead of calling ins::insert_table directly, so the wiring is tested
    // too.
    app.app().global<EditorAppHooks>().insert_table(e, window, cx);
  });
  ASSERT_EQ(block_count(), 2u);
  EXPECT_EQ(block(1).block_type.kind, Kind::Table);
}

TEST_F(Insertion_, ImageAfterABlockClampedToTheEnd) {
  open("One\n\nTwo\n");
  win->update([](EditorApp& e, Window& window, Context<EditorApp>& cx) {
    // Index 99 lies past both blocks, so the image lands at the end as block 2. The bracket in the
    // alt text would break the image syntax if written unescaped.
    ins::insert_image(e, 99, "a ] b", "pics/x.png", window, cx);
  });
  ASSERT_EQ(block_count(), 3u);
  EXPECT_EQ(block(2).block_type.kind, Kind::Image);
  // A caret, not a range: 5 is the length of "a ] b" without the backslash that only the source
  // carries.
  EXPECT_EQ(block(2).selection, (be::Selection{5, 5}));
  EXPECT_TRUE(block(2).focus_handle.is_focused(win->window()));
  EXPECT_TRUE(source().starts_with("One\n\nTwo\n\n![a \\] b](pics/x.png)\n")) << source();
  EXPECT_EQ(w().status_message, ins::kInsertedImage);
}

TEST_F(Insertion_, ReadingModeRefusesWithTheCommandsLabel) {
  open("One\n");
  win->update([](EditorApp& e, Window& window, Context<EditorApp>& cx) {
    e.editing_enabled = false;
    ins::insert_table(e, window, cx);
  });
  EXPECT_EQ(block_count(), 1u);
  EXPECT_EQ(source(), "One\n");
  EXPECT_TRUE(w().status_message.starts_with("Inserting a table")) << w().status_message;
}

TEST_F(Insertion_, MermaidDiagramPlacesAndSplicesOnlyItsFence) {
  // In the first case anchor 0 gives index 1; in the second, two blocks without an anchor give
  // index 2. The empty document gives 0, not 1, because its paragraph is replaced rather than
  // followed.
  struct Case {
    const char* doc;
    std::optional<std::size_t> anchor;
    std::size_t at;
    const char* before;  // the source up to the fence
    const char* after;   // the source after the fence
  } cases[] = {
      // After the anchor, in the middle: the text around keeps its bytes.
      {"One  \n\nTwo *x*\n", 0, 1, "One  \n", "Two *x*\n"},
      // No anchor and nothing focused: at the end.
      {"One\n\nTwo\n", std::nullopt, 2, "One\n\nTwo\n\n", ""},
      // The only, empty paragraph is replaced.
      {"", std::nullopt, 0, "", ""},
  };
  for (const Case& c : cases) {
    open(c.doc);
    bool inserted = false;
    win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
      inserted = ins::insert_mermaid_block(e, c.anchor, "pie", window, cx);
    });
    // Ends the test here on failure, because the checks below index a block that would not exist.
    ASSERT_TRUE(inserted) << c.doc << w().status_message;
    EXPECT_EQ(block(c.at).block_type.kind, Kind::Mermaid) << c.doc;
    // The body was passed as "pie"; the block holds it with the line feed that ends its last line.
    EXPECT_EQ(block(c.at).text, "pie\n") << c.doc;
    const std::string s = source();
    EXPECT_TRUE(s.starts_with(c.before)) << s;
    EXPECT_TRUE(s.ends_with(c.after)) << s;
    EXPECT_NE(s.find("```mermaid\npie\n```"), std::string::npos) << s;
    EXPECT_EQ(w().status_message, ins::kInsertedDiagram);
    EXPECT_TRUE(block(c.at).focus_handle.is_focused(win->window())) << c.doc;
    undo();
    EXPECT_EQ(source(), c.doc) << c.doc;
  }
}

TEST_F(Insertion_, TextTypedIntoANewDiagramWithoutFinalNewlineIsWritten) {
  const std::string doc = "One  \n\nTwo *x*\n";
  open(doc);
  win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
    // A failed ASSERT leaves only this lambda, not the test, so the block's kind is asserted again
    // outside.
    ASSERT_TRUE(ins::insert_mermaid_block(e, 0, "", window, cx));
  });
  ASSERT_EQ(block(1).block_type.kind, Kind::Mermaid);
  // The whole source replaced by a line typed without a line feed, as typing
  // over the selected body does.
  edit(1, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window& window) {
    e.begin_source_editing(window, c);
    ASSERT_TRUE(e.mermaid().source_editor);
    e.mermaid().source_editor->update(c.app(),
                                      [](::source_editor::MarkupEditor& m, Context<::source_editor::MarkupEditor>& mc) {
                                        // The range covers the whole text, so no earlier line feed
                                        // survives the replacement.
                                        m.replace_byte_range(0, m.text().size(), "graph LR", mc);
                                      });
  });
  // The block holds the line feed that ends the fence's body, as read back.
  EXPECT_EQ(block(1).text, "graph LR\n");
  // Without the added line feed the closing fence would share a line with "graph LR" and would not
  // close the block.
  EXPECT_EQ(source(), "One  \n\n```mermaid\ngraph LR\n```\n\nTwo *x*\n");
  edit(1, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window&) {
    e.mermaid().source_editor->update(c.app(),
                                      [](::source_editor::MarkupEditor& m, Context<::source_editor::MarkupEditor>& mc) {
                                        // An empty range at the end is a plain insertion. The
                                        // result has no blank line before "A", so the line feed
                                        // added to the block was not in the editor's text.
                                        m.replace_byte_range(m.text().size(), m.text().size(), "\nA", mc);
                                      });
  });
  EXPECT_EQ(block(1).text, "graph LR\nA\n");
  EXPECT_EQ(source(), "One  \n\n```mermaid\ngraph LR\nA\n```\n\nTwo *x*\n");
}

TEST_F(Insertion_, MermaidDiagramRefusedWhileReading) {
  open("One\n");
  // Starts as true so that the check below proves the call returned false.
  bool inserted = true;
  win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
    e.editing_enabled = false;
    inserted = ins::insert_mermaid_block(e, 0, "pie", window, cx);
  });
  EXPECT_FALSE(inserted);
  EXPECT_EQ(source(), "One\n");
  // Only the start of the message is fixed; the wording after the label may change.
  EXPECT_TRUE(w().status_message.starts_with("Inserting a diagram")) << w().status_message;
}

// Needs no window. Case is ignored and only the last extension of the file name counts:
// "g.png.txt" is refused, and so is "dir.png/file", whose dot belongs to the directory.
TEST(ImageKindForPath, Extensions) {
  struct Case {
    const char* path;
    bool image;
  } cases[] = {{"a.PNG", true}, {"b.Jpeg", true}, {"c.gif", true}, {"d.webp", true}, {"e.svg", true},
               {"f.tiff", false}, {"noext", false}, {"g.png.txt", false}, {"dir.png/file", false}};
  for (const Case& c : cases) EXPECT_EQ(ins::image_kind_for_path(c.path), c.image) << c.path;
}

}  // namespace
}  // namespace nuv::editor_app::testing
