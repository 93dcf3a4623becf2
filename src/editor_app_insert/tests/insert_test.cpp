// The insert link and insert image dialogs and the replacement of an image,
// through a headless window: the source is edited by a splice (everything
// around the change stays byte for byte), one undo step each.
#include "editor_app_insert/insert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../editor_app/tests/window.h"
#include "document_style/front_matter.h"
#include "editor_app/hooks.h"
#include "nuv_document/lib.h"
#include "nuv_document/source_edit.h"
#include "platform/image/image.h"
#include "text_input/text_input.h"

namespace nuv::editor_app::testing {
namespace {

namespace fs = std::filesystem;
namespace it = insert_tools;
namespace ir = image_replacement;

// Encodes a 2 by 2 image and writes it to p, making the parent folder first so that callers can
// name a subfolder that doesn't exist yet. The bytes are PNG whatever the extension says, which a
// later case uses for a .JPG name.
void write_png(const fs::path& p) {
  platform::image::Bitmap b;
  b.width = 2;
  b.height = 2;
  // 2 × 2 pixels at 4 bytes each (blue, green, red, alpha) make the 16 bytes; the buffer has to
  // agree with the width and height set above.
  b.bgra.assign(16, 0x80);
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << *platform::image::encode_png(b);
}

class Insert_ : public ::testing::Test, public WindowFixture {
 protected:
  // The process id keeps test processes that run at the same time out of each other's files.
  // Within one process the destructor removes the folder, so the next test starts with an empty
  // one.
  fs::path dir = fs::temp_directory_path() / ("nuv-insert-tests-" + std::to_string(::getpid()));
  Insert_() {
    fs::create_directories(dir);
    it::install_insert(app.app());
  }
  ~Insert_() override {
    // The overload with an error code doesn't report a failed removal by throwing, which would end
    // the process from inside a destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string doc() const { return (dir / "doc.md").string(); }
  template <class F>
  void run(F f) {
    // The callback runs inside a window update; the run until parked that follows lets work it
    // queued finish before the caller checks anything.
    win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) { f(e, window, cx); });
    app.run_until_parked();
  }
  // Takes a pointer to a member of EditorAppHooks and reads the command from the app's global
  // table at the time of the call, so the tests enter through the table and not by naming a dialog
  // function directly.
  void hook(EditorAppHooks::Command EditorAppHooks::* which) {
    run([&](EditorApp& e, Window& window, Context<EditorApp>& cx) { (app.app().global<EditorAppHooks>().*which)(e, window, cx); });
  }
  void set(const ui::Entity<text_input::TextInput>& input, std::string text) {
    input.update(app.app(), [&](text_input::TextInput& t, Context<text_input::TextInput>& c) {
      t.set_text(std::move(text), text_input::Placement::End, c);
    });
  }
  std::string text_of(const ui::Entity<text_input::TextInput>& input) const { return input.read(app.app()).text; }
  it::InsertDialogKind kind() { return it::dialog_state(app.app(), w().window_id).kind; }
  void confirm() { run([](EditorApp& e, Window& window, Context<EditorApp>& cx) { it::insert_link_or_image(e, window, cx); }); }
  // Focuses block i first, then sets its selection to the range from s up to but not including e.
  // The field is written directly, so the notify call is what tells observers about it.
  void select(std::size_t i, std::size_t s, std::size_t e) {
    focus_block(i);
    edit(i, [&](be::BlockEditor& b, Context<be::BlockEditor>& c, Window&) {
      b.selection = {s, e};
      c.notify();
    });
  }
};

TEST_F(Insert_, LinkOverTheSelectionIsOneUndoStep) {
  const std::string text = "Intro  \n\nHello world here\n\n* tail\n";
  open(text, doc());
  // In "Hello world here" the word "world" takes offsets 6 to 10, so the range is 6 to 11. The two
  // spaces after "Intro" and the "*" list marker are there because writing the whole document out
  // anew could change them.
  select(1, 6, 11);
  hook(&EditorAppHooks::begin_insert_link);
  ASSERT_EQ(kind(), it::InsertDialogKind::Link);
  EXPECT_EQ(text_of(w().link_text_input), "world");
  // The text field is already filled from the selection, so the focus starts in the address field.
  EXPECT_TRUE(w().link_url_input.read(app.app()).focus_handle.is_focused(win->window()));
  EXPECT_TRUE(win->bounds("insert-dialog"));
  set(w().link_url_input, "  https://example.com/a b  ");
  confirm();
  EXPECT_EQ(kind(), it::InsertDialogKind::None);
  EXPECT_EQ(w().status_message, it::kInsertedLink);
  // The outer spaces of the typed address are dropped. The inner one stays, and Markdown allows a
  // space in a link destination only between angle brackets.
  EXPECT_EQ(source(), "Intro  \n\nHello [world](<https://example.com/a b>) here\n\n* tail\n");
  EXPECT_TRUE(block(1).focus_handle.is_focused(win->window()));
  undo();
  EXPECT_EQ(source(), text);
}

TEST_F(Insert_, ConfirmationRefusals) {
  struct Case {
    bool image;
    std::string text, target;
    std::string_view status;
    // True when the dialog must remain after the refusal, so that the user can correct the field.
    bool stays_open;
  };
  const Case cases[] = {
      {false, "t", "   ", it::kEnterLinkTarget, true},
      {false, "   ", "https://x", it::kEnterLinkText, true},
      {true, "alt", "", it::kEnterImageTarget, true},
  };
  for (const Case& c : cases) {
    open("One\n", doc());
    focus_block(0);
    hook(c.image ? &EditorAppHooks::begin_insert_image : &EditorAppHooks::begin_insert_link);
    set(w().link_text_input, c.text);
    set(w().link_url_input, c.target);
    confirm();
    EXPECT_EQ(w().status_message, c.status) << c.target;
    EXPECT_EQ(kind() != it::InsertDialogKind::None, c.stays_open) << c.target;
    EXPECT_EQ(source(), "One\n");
  }
}

TEST_F(Insert_, OpenersNeedABlockAndAnEditableDocument) {
  open("", doc());
  // With no focused block the opener has no place to insert at, so it must set a status and leave
  // the dialog closed.
  run([](EditorApp& e, Window&, Context<EditorApp>&) { e.focused_block.reset(); });
  hook(&EditorAppHooks::begin_insert_image);
  EXPECT_EQ(kind(), it::InsertDialogKind::None);
  EXPECT_EQ(w().status_message, it::kNoImageBlock);
  open("One\n", doc());
  focus_block(0);
  run([](EditorApp& e, Window&, Context<EditorApp>&) { e.editing_enabled = false; });
  hook(&EditorAppHooks::begin_insert_link);
  EXPECT_EQ(kind(), it::InsertDialogKind::None);
  EXPECT_TRUE(w().status_message.starts_with("Inserting a link")) << w().status_message;
}

TEST_F(Insert_, LinkTargetBlockGoneClosesTheDialog) {
  open("One\n\nTwo\n", doc());
  // The dialog is opened for block 1. Opening a document with a single block afterwards leaves
  // that index without a block, and confirming must then close the dialog, unlike an empty field,
  // which keeps it open.
  select(1, 0, 3);
  hook(&EditorAppHooks::begin_insert_link);
  open("One\n", doc());
  set(w().link_url_input, "x.md");
  confirm();
  EXPECT_EQ(w().status_message, it::kLinkBlockGone);
  EXPECT_EQ(kind(), it::InsertDialogKind::None);
  EXPECT_EQ(source(), "One\n");
}

TEST_F(Insert_, ImageFromTypedPathAndFromThePicker) {
  write_png(dir / "images" / "a b.png");
  write_png(dir / "pick" / "p.png");
  // The mixed line endings and the double space would show up as a difference if the text around
  // the new image were rewritten.
  const std::string text = "First\r\n\r\nSecond  para\n";
  open(text, doc());
  focus_block(0);
  hook(&EditorAppHooks::begin_insert_image);
  ASSERT_EQ(kind(), it::InsertDialogKind::Image);
  set(w().link_text_input, "  a cat ");
  set(w().link_url_input, "images/a%20b.png#top");
  confirm();
  ASSERT_EQ(block_count(), 3u);
  // The typed "images/a%20b.png#top" names the file "a b.png": the percent escape is decoded and
  // the fragment is cut off before the file is looked up.
  EXPECT_EQ(block(1).block_type.src(), "images/a b.png");
  EXPECT_EQ(block(1).text, "a cat");
  EXPECT_TRUE(source().starts_with("First\r\n")) << source();
  EXPECT_TRUE(source().ends_with("Second  para\n")) << source();
  EXPECT_EQ(w().granted_image_paths.size(), 1u);
  EXPECT_EQ(kind(), it::InsertDialogKind::None);
  undo();
  EXPECT_EQ(source(), text);

  // The picker fills the path field relative to the document; typing while
  // it is open makes its answer be ignored.
  focus_block(0);
  hook(&EditorAppHooks::begin_insert_image);
  // The answer is queued before the picker is asked for, so the choice is complete when run
  // returns. Further down the order is reversed to keep a picker pending.
  app.dialogs().answer_open_files(std::vector<std::string>{(dir / "pick" / "p.png").string()});
  run([](EditorApp& e, Window& window, Context<EditorApp>& cx) { it::choose_image_file(e, window, cx); });
  EXPECT_EQ(text_of(w().link_url_input), "pick/p.png");
  const auto& request = app.dialogs().requests().back();
  EXPECT_EQ(request.filters.at(0).extensions, (std::vector<std::string>{"png", "jpg", "jpeg", "gif", "webp", "svg"}));
  EXPECT_EQ(request.folder, dir.string());

  // No answer is queued this time, so the request is still open while the field gets "typed.png";
  // the late answer must not overwrite it.
  run([](EditorApp& e, Window& window, Context<EditorApp>& cx) { it::choose_image_file(e, window, cx); });
  set(w().link_url_input, "typed.png");
  app.dialogs().answer_open_files(std::vector<std::string>{(dir / "pick" / "p.png").string()});
  app.run_until_parked();
  EXPECT_EQ(text_of(w().link_url_input), "typed.png");

  // A web address is taken as typed, without an access check.
  set(w().link_url_input, " HTTPS://example.com/x.png ");
  confirm();
  ASSERT_EQ(block_count(), 3u);
  EXPECT_EQ(block(1).block_type.src(), "HTTPS://example.com/x.png");
}

// The dialog is filled from the keyboard alone: Tab goes between the two
// fields and Enter inserts.
TEST_F(Insert_, TabGoesBetweenTheFieldsAndEnterInserts) {
  write_png(dir / "pic.png");
  open("One\n", doc());
  focus_block(0);
  hook(&EditorAppHooks::begin_insert_image);
  // No field is focused by hand: the first typed text has to land in the alternative text field.
  win->type("A picture");
  win->keystrokes("tab");
  win->type("pic.png");
  win->keystrokes("shift-tab");
  // Going back must put the cursor at the end without selecting the text, or "!" would replace "A
  // picture" instead of giving "A picture!".
  win->type("!");
  win->keystrokes("enter");
  app.run_until_parked();
  EXPECT_EQ(kind(), it::InsertDialogKind::None);
  ASSERT_EQ(block_count(), 2u);
  EXPECT_EQ(block(1).text, "A picture!");
  EXPECT_EQ(block(1).block_type.src(), "pic.png");
}

TEST_F(Insert_, DroppedFilesInsertTheFirstImage) {
  // The upper-case extension checks that the match ignores case. In "a.b.png" only the last
  // extension is removed for the alternative text, giving "a.b".
  write_png(dir / "photo.JPG");
  write_png(dir / "a.b.png");
  struct Case {
    std::vector<std::string> paths;
    std::string alt, src;  // empty: nothing inserted
  };
  const Case cases[] = {
      {{(dir / "notes.txt").string(), (dir / "photo.JPG").string(), (dir / "a.b.png").string()}, "photo", "photo.JPG"},
      {{(dir / "a.b.png").string()}, "a.b", "a.b.png"},
      {{(dir / "notes.txt").string(), (dir / ".png").string()}, "", ""},
  };
  for (const Case& c : cases) {
    open("One\n\nTwo\n", doc());
    run([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
      // The drop is on block 0, so the image becomes block 1 and "Two" moves to block 2.
      app.app().global<EditorAppHooks>().insert_dropped_images(e, 0, c.paths, window, cx);
    });
    if (c.src.empty()) {
      EXPECT_EQ(block_count(), 2u);
      EXPECT_EQ(w().status_message, it::kDropNoImage);
      continue;
    }
    ASSERT_EQ(block_count(), 3u);
    EXPECT_EQ(block(1).text, c.alt);
    EXPECT_EQ(block(1).block_type.src(), c.src);
    EXPECT_TRUE(source().starts_with("One\n\n")) << source();
    EXPECT_TRUE(source().ends_with("\n\nTwo\n")) << source();
  }
}

// Characters with a meaning in a link or a URL become percent escapes of their UTF-8 bytes: "("
// becomes %28, and the no-break space, two bytes, becomes %C2%A0. The percent sign is escaped too,
// or a name such as "a%20b" would decode to another file. The slash and "é" stay.
TEST(RelativeLinks, EncodeLinkDestination) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"a b.png", "a%20b.png"},           {"x#1.png", "x%231.png"},        {"dir/é.png", "dir/é.png"},
      {"a\\b(1)?.png", "a%5Cb%281%29%3F.png"}, {"\xC2\xA0.png", "%C2%A0.png"}, {"100%.png", "100%25.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(ir::encode_link_destination(c.in), c.out) << c.in;
}

// The result is a plain path with its space kept; escaping is a separate step. A document name
// without a folder gives nothing to be relative to, so the absolute path comes back unchanged.
TEST_F(Insert_, RelativeLinkPaths) {
  open("One\n", doc());
  struct Case {
    std::string path, link;
  };
  const Case cases[] = {
      {(dir / "images" / "a b.png").string(), "images/a b.png"},
      {"relative\\x.png", "relative/x.png"},
  };
  fs::create_directories(dir / "images");
  std::ofstream(dir / "images" / "a b.png") << "x";
  for (const Case& c : cases) EXPECT_EQ(it::relative_link_path(w(), app.app(), c.path), c.link) << c.path;
  open("One\n", "untitled.md");
  EXPECT_EQ(it::relative_link_path(w(), app.app(), "/abs/x.png"), "/abs/x.png");
}

class Replace_ : public Insert_ {
 protected:
  // Queues the picker's answer and then starts the replacement; an empty optional stands for a
  // cancelled picker. The default index 1 fits the texts where a paragraph comes before the image.
  void replace_with(std::optional<std::string> picked, std::size_t block_index = 1) {
    app.dialogs().answer_open_files(picked ? std::optional(std::vector<std::string>{*picked}) : std::nullopt);
    run([&](EditorApp& e, Window& window, Context<EditorApp>& cx) { ir::begin_image_replacement(e, block_index, window, cx); });
  }
};

TEST_F(Replace_, RewritesOnlyTheDestinationAsOneUndoStep) {
  write_png(dir / "sub" / "new pic.png");
  const std::string text = "Intro  \n\n![a cat](missing.png)\n\nTail\r\n";
  open(text, doc());
  replace_with((dir / "sub" / "new pic.png").string());
  EXPECT_EQ(w().status_message, "Ready");
  EXPECT_EQ(source(), "Intro  \n\n![a cat](sub/new%20pic.png)\n\nTail\r\n");
  // The block holds the destination as written in the source, with %20, whereas the insert
  // dialog's image block holds the decoded path.
  EXPECT_EQ(block(1).block_type.src(), "sub/new%20pic.png");
  EXPECT_TRUE(block(1).focus_handle.is_focused(win->window()));
  EXPECT_EQ(w().granted_image_paths.size(), 1u);
  undo();
  EXPECT_EQ(source(), text);
}

TEST_F(Replace_, ARichDocumentsFrontMatterIsWrittenAgain) {
  // The front matter carries the style the window shows, not the one read.
  write_png(dir / "p.png");
  document_style::DocumentStyle read;
  read.base_font_size = 18;
  const std::string text = nd::source_document::replace_front_matter(
      "Intro\n\n![a](missing.png)\n", document_style::metadata_with_style(nd::FrontMatter{}, read, true));
  open(text, (dir / "doc.nuv.md").string());
  ASSERT_TRUE(w().rich_document);
  win->update([](EditorApp& e, Window&, Context<EditorApp>&) {
    // The size read from the file is 18 and the window now shows 20. Nothing has written the 20 to
    // the source yet, so finding it there after the replacement proves that the front matter was
    // made from the window's state.
    e.base_font_size = 20;
    e.style_embedded = true;
  });
  replace_with((dir / "p.png").string());
  EXPECT_EQ(block(1).block_type.src(), "p.png");
  const nd::ParsedDocument parsed = nd::parse_markdown(source(), true);
  ASSERT_TRUE(parsed.front_matter) << source();
  const auto shown = document_style::style_from_front_matter(*parsed.front_matter);
  ASSERT_TRUE(shown) << source();
  EXPECT_EQ(shown->base_font_size, 20);
  EXPECT_TRUE(source().ends_with("Intro\n\n![a](p.png)\n")) << source();
}

TEST_F(Replace_, RefusalsLeaveTheDocumentAlone) {
  // The name passes as an image but the content can't be decoded, so the refusal has to come from
  // reading the file.
  std::ofstream(dir / "text.png") << "not a picture";
  const std::string text = "Intro\n\n![a cat](missing.png)\n";
  open(text, doc());
  // Kept for comparison, since a cancelled picker must leave even the status line as it was.
  const std::string status = w().status_message;
  replace_with(std::nullopt);  // cancelled
  EXPECT_EQ(source(), text);
  EXPECT_EQ(w().status_message, status);
  replace_with((dir / "text.png").string());
  EXPECT_EQ(source(), text);
  EXPECT_TRUE(w().status_message.starts_with("Image was not replaced: ")) << w().status_message;
  replace_with((dir / "text.png").string(), 0);  // not an image block
  EXPECT_EQ(source(), text);
}

TEST_F(Replace_, AnEditWhileThePickerIsOpenDropsThePick) {
  write_png(dir / "p.png");
  open("Intro\n\n![a cat](missing.png)\n", doc());
  run([&](EditorApp& e, Window& window, Context<EditorApp>& cx) { ir::begin_image_replacement(e, 1, window, cx); });
  // Offset 5 is the end of "Intro". The edit happens between the request and its answer, so the
  // pick belongs to an older text and is dropped.
  type(0, 5, "!");
  const std::string edited = source();
  app.dialogs().answer_open_files(std::vector<std::string>{(dir / "p.png").string()});
  app.run_until_parked();
  EXPECT_EQ(source(), edited);
  // Shows that the image still has its old destination, which the comparison with the edited text
  // alone would not make plain.
  EXPECT_NE(edited.find("missing.png"), std::string::npos);
}

TEST_F(Replace_, TheCardsButtonStartsTheReplacement) {
  write_png(dir / "p.png");
  open("![](missing.png)\n", doc());
  app.dialogs().answer_open_files(std::vector<std::string>{(dir / "p.png").string()});
  // Sends the event from the block editor instead of calling the replacement directly, which
  // covers the window's handling of it as well. The empty alternative text must stay empty.
  emit(0, be::BlockEditorEvent{be::events::ReplaceImage{}});
  app.run_until_parked();
  EXPECT_EQ(source(), "![](p.png)\n");
}

}  // namespace
}  // namespace nuv::editor_app::testing
