// Headless main windows: following links with the back/forward history,
// footnote round trips, the edit gate's messages, the review display
// switches and reading positions kept in the per-user store.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor_app_commands/commands.h"
#include "editor_app_document_file/document_file.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_app_navigation/media_viewer_handoff.h"
#include "editor_app_navigation/navigation.h"
#include "editor_app_navigation/source_offsets.h"
#include "editor_app_selection/selection.h"
#include "editor_modes/window_modes.h"
#include "platform/crypto/crypto.h"
#include "platform/ui/test/test_app.h"

namespace nuv::editor_app_navigation {
namespace {

namespace fs = std::filesystem;
namespace ea = editor_app;
namespace nd = nuv_document;
using platform::ui::test::TestApp;
using platform::ui::test::TestDialogs;
using platform::ui::test::TestWindow;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Navigation : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    dir = fs::temp_directory_path() / ("nuv-nav-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(dir / "appdata");
    setenv("APPDATA", (dir / "appdata").c_str(), 1);
    prepare_appdata();
    file_lifecycle::install_file_lifecycle(t.app());
    install_navigation(t.app());
    win.emplace(t.open_window_with<EditorApp>(
        [](ui::Window& w, ui::App& a) {
          return a.new_entity<EditorApp>([&](Ctx& cx) { return EditorApp::create(w, cx, std::nullopt); });
        },
        ui::Size{900, 700}));
    with([](EditorApp& ed, ui::Window&, Ctx&) { ed.first_load_reading_presentation = false; });
  }
  virtual void prepare_appdata() {}
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string file(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  }
  const EditorApp& e() const { return win->root(t.app()); }
  NavigationState& state() { return navigation_state(t.app(), e().window_id); }
  template <class F>
  void with(F f) {
    win->update([&](EditorApp& ed, ui::Window& w, Ctx& cx) { f(ed, w, cx); });
    t.run_until_parked();
  }
  void open(const std::string& path) {
    with([&](EditorApp& ed, ui::Window& w, Ctx& cx) { file_lifecycle::open_path_with_prompt(ed, path, w, cx); });
  }
  void follow(const std::string& target) {
    with([&](EditorApp& ed, ui::Window& w, Ctx& cx) { follow_link(ed, target, w, cx); });
  }
  void back() {
    with([](EditorApp& ed, ui::Window& w, Ctx& cx) { navigate_back(ed, w, cx); });
  }
  void forward() {
    with([](EditorApp& ed, ui::Window& w, Ctx& cx) { navigate_forward(ed, w, cx); });
  }
  std::string path_text() const { return e().document_path(t.app()); }
  std::string block_text(std::size_t i) const { return e().block_editors.at(i).read(t.app()).block_data().text.take(); }
  std::vector<std::string> back_paths() {
    std::vector<std::string> out;
    for (const HistoryEntry& h : state().history.back) out.push_back(h.path);
    return out;
  }
  void type_at_start(const std::string& text) {
    ui::Window& window = win->window();
    e().block_editors.at(0).update(t.app(), [&](block_editor::BlockEditor& b, ui::Context<block_editor::BlockEditor>& c) {
      b.selection = {0, 0};
      b.replace_text_in_range(std::nullopt, text, window, c);
    });
    t.run_until_parked();
  }

  mutable TestApp t;
  std::optional<TestWindow<EditorApp>> win;
  fs::path dir;
};

TEST_F(Navigation, HeadingLinksJumpAndBackReturns) {
  std::string a = file("a.md", "# Alpha\n\nFirst paragraph.\n\n## Beta Two\n\nSecond.\n");
  open(a);
  follow("  #beta-two ");
  EXPECT_EQ(e().focused_block, std::optional<std::size_t>(2));
  EXPECT_EQ(back_paths(), std::vector<std::string>{a});
  // An unknown heading reports itself and records nothing.
  follow("#nowhere");
  EXPECT_EQ(e().status_message, kHeadingNotFound);
  EXPECT_EQ(back_paths().size(), 1u);
  // Back returns to where the jump started, in place; Forward is possible.
  back();
  EXPECT_TRUE(state().history.back.empty());
  EXPECT_EQ(state().history.forward.size(), 1u);
  EXPECT_EQ(state().last_focused_block, std::optional<std::size_t>(0));
  EXPECT_EQ(path_text(), a);
  // The open document under another spelling, with a fragment, jumps in place.
  follow("./sub/../a.md#beta-two");
  EXPECT_EQ(e().focused_block, std::optional<std::size_t>(2));
  EXPECT_TRUE(state().history.forward.empty());
}

TEST_F(Navigation, LinksToOtherDocumentsAndTheHistory) {
  std::string a = file("a.md", "# A\n\nSee [b](b.md).\n");
  std::string b = file("b.md", "# B one\n\nText.\n\n# B two\n\nMore.\n");
  file("pic.png", "not really a picture");
  open(a);
  follow("b.md#b-two");
  EXPECT_EQ(path_text(), b);
  EXPECT_EQ(e().focused_block, std::optional<std::size_t>(2));
  EXPECT_EQ(back_paths(), std::vector<std::string>{a});
  back();
  EXPECT_EQ(path_text(), a);
  EXPECT_TRUE(state().history.back.empty());
  ASSERT_EQ(state().history.forward.size(), 1u);
  EXPECT_EQ(state().history.forward[0].path, b);
  EXPECT_EQ(state().history.forward[0].anchor.ordinal, 2u);  // where b was shown
  forward();
  EXPECT_EQ(path_text(), b);
  EXPECT_EQ(state().last_focused_block, std::optional<std::size_t>(2));
  back();
  // A new link after going back empties the forward stack.
  follow("b.md");
  EXPECT_TRUE(state().history.forward.empty());
  EXPECT_EQ(back_paths(), std::vector<std::string>{a});

  // Missing documents, other files and addresses.
  follow("missing.md");
  EXPECT_EQ(e().status_message, std::string(kMissingLinkedDocument) + (dir / "missing.md").string());
  EXPECT_EQ(e().status_kind, static_cast<std::uint8_t>(ea::StatusKind::MissingLink));
  EXPECT_EQ(path_text(), b);
  follow("pic.png");
  follow("MAILTO:someone@example.org");
  EXPECT_EQ(t.opened_uris(),
            (std::vector<std::string>{"file://" + (dir / "pic.png").string(), "MAILTO:someone@example.org"}));
  // Another scheme waits for the user's confirmation.
  follow("ftp://example.org/x");
  EXPECT_EQ(t.opened_uris().size(), 2u);
}

TEST_F(Navigation, UntitledAndDirtyDocuments) {
  std::string b = file("b.md", "# B\n\nText.\n");
  // An untitled document has no place to return to.
  follow(b);
  EXPECT_EQ(path_text(), b);
  EXPECT_TRUE(state().history.back.empty());
  // With unsaved changes the link asks first; Cancel leaves everything.
  std::string c = file("c.md", "# C\n");
  type_at_start("x");
  follow("c.md");
  const auto& requests = t.dialogs().requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().kind, TestDialogs::Kind::Message);
  EXPECT_NE(requests.back().text.find(kFollowLinkQuestion), std::string::npos);
  ASSERT_TRUE(t.dialogs().press_button(2));  // Cancel
  t.run_until_parked();
  EXPECT_EQ(path_text(), b);
  EXPECT_EQ(block_text(0), "xB");
  EXPECT_TRUE(state().history.back.empty());
  // A link to the open file with a fragment never asks, even when dirty.
  std::size_t asked = requests.size();
  follow("b.md#b");
  EXPECT_EQ(t.dialogs().requests().size(), asked);
  EXPECT_EQ(block_text(0), "xB");
}

TEST_F(Navigation, FootnoteRoundTrips) {
  std::string a = file("a.md", "Text with a note[^n] here.\n\nAgain[^n] there.\n\n[^n]: The note.\n");
  open(a);
  std::vector<nd::FootnoteReferenceNumber> refs = nd::number_footnotes(e().blocks());
  ASSERT_EQ(refs.size(), 2u);
  const std::size_t definition = *refs[0].definition_block;
  const std::size_t inside = refs[1].range.start + 1;
  // Following the second reference through the block's own event.
  with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
    ed.focus_block_at(1, inside, w, cx);
    ed.handle_block_editor_event(ed.block_editors[1], block_editor::events::OpenFootnote{"n"}, w, cx);
  });
  EXPECT_EQ(e().focused_block, std::optional<std::size_t>(definition));
  EXPECT_EQ(e().status_message, kFootnoteOpened);
  with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
    ed.handle_block_editor_event(ed.block_editors[definition], block_editor::events::ReturnFromFootnote{}, w, cx);
  });
  EXPECT_EQ(e().focused_block, std::optional<std::size_t>(1));
  EXPECT_EQ(e().block_editors[1].read(t.app()).selection.start, inside);
  EXPECT_EQ(e().status_message, kReturnedToReference);
  // The return point is used up: the next return goes to the first reference.
  with([&](EditorApp& ed, ui::Window& w, Ctx& cx) { return_to_footnote_reference(ed, definition, w, cx); });
  EXPECT_EQ(e().focused_block, std::optional<std::size_t>(0));
  EXPECT_EQ(e().block_editors[0].read(t.app()).selection.start, refs[0].range.start);
  EXPECT_EQ(e().status_message, kReturnedToFirstReference);
  // Unknown labels and definitions without references.
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { open_footnote_definition(ed, "missing", w, cx); });
  EXPECT_EQ(e().status_message, kFootnoteUnavailable);
  EXPECT_EQ(e().focused_block, std::optional<std::size_t>(0));
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { return_to_footnote_reference(ed, 0, w, cx); });
  EXPECT_EQ(e().status_message, kFootnoteWithoutReference);
}

TEST_F(Navigation, LockedFlowShowsFootnoteNumbersAndFollowsThem) {
  // The program's pointer selection, which makes a pressed block the window's current one.
  ea::selection::install_selection(t.app());
  open(file("a.md", "A note[^n] here.\n\n[^n]: The note.\n"));
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) {
    editor_modes::set_editor_mode(ed, editor_modes::EditorMode::Flow, w, cx);
    editor_app_commands::request_edit_unlock(ed, false, w, cx);
  });
  const auto block = [&](std::size_t i) -> const block_editor::BlockEditor& {
    return e().block_editors.at(i).read(t.app());
  };
  // The reference is drawn as its number; the definition is numbered too.
  ASSERT_TRUE(block(0).layout_cache);
  const std::string shown = block(0).layout_cache->key.display_text;
  EXPECT_EQ(shown, "A note[1] here.");
  EXPECT_TRUE(block(1).read_only && block(1).reading_presentation);
  EXPECT_EQ(block(1).footnote_numbers().at("n"), 1u);

  // A click on the number opens the definition.
  ASSERT_TRUE(block(0).text_bounds());
  const auto at = block(0).caret_position(shown.find("[1]") + 1);
  ASSERT_TRUE(at);
  const ui::Bounds text = *block(0).text_bounds();
  win->click_at({text.left() + at->x + 1, text.top() + at->y + block(0).line_height() / 2});
  EXPECT_EQ(e().focused_block, std::optional<std::size_t>(1));
  EXPECT_EQ(e().status_message, kFootnoteOpened);
  // Enter in the definition returns to the reference that was followed,
  // its caret at the reference's start in the Markdown text.
  win->keystrokes("enter");
  EXPECT_EQ(e().focused_block, std::optional<std::size_t>(0));
  EXPECT_EQ(e().status_message, kReturnedToReference);
  EXPECT_EQ(block(0).selection.start, std::string_view("A note").size());
  // Enter on the reference opens the definition again; a click there returns.
  win->keystrokes("enter");
  EXPECT_EQ(e().focused_block, std::optional<std::size_t>(1));
  const ui::Bounds definition = *block(1).text_bounds();
  win->click_at({definition.left() + 4, definition.top() + 4});
  EXPECT_EQ(e().focused_block, std::optional<std::size_t>(0));
  EXPECT_EQ(e().status_message, kReturnedToReference);

  // Editable again: the Markdown label is back.
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { editor_app_commands::request_edit_unlock(ed, true, w, cx); });
  ASSERT_TRUE(block(0).layout_cache);
  EXPECT_EQ(block(0).layout_cache->key.display_text, "A note[^n] here.");
}

TEST_F(Navigation, EditGateMessages) {
  struct Case {
    bool unlocked, preparing;
    std::uint8_t kind;
    bool allowed;
    std::string message;  // after the label
    bool notice;
  };
  const std::string reading(ea::kReadingSuffix), update(ea::kPreparingUpdateSuffix);
  const Case cases[] = {
      {true, false, 4, true, "", false},       {true, false, 8, true, "", false},
      {false, false, 4, false, reading, true}, {false, false, 8, false, reading, true},
      {false, false, 5, true, "", false},      {false, false, 6, true, "", false},
      {false, false, 7, true, "", false},      {false, false, 0, true, "", false},
      {false, false, 3, true, "", false},      {true, true, 4, false, update, false},
      {false, true, 8, false, update, false},  {false, true, 5, true, "", false},
  };
  for (const Case& c : cases) {
    bool allowed = false;
    with([&](EditorApp& ed, ui::Window&, Ctx& cx) {
      ed.editing_enabled = c.unlocked;
      ed.preparing_update = c.preparing;
      ed.edit_refused_while_reading = false;
      ed.status_message.clear();
      allowed = ed.ensure_editable(c.kind, "Inserting a table", cx);
    });
    EXPECT_EQ(allowed, c.allowed) << int(c.kind);
    EXPECT_EQ(e().status_message, c.message.empty() ? "" : "Inserting a table" + c.message) << int(c.kind);
    EXPECT_EQ(e().edit_refused_while_reading, c.notice) << int(c.kind);
  }
  // The notice lasts three seconds after the last refusal.
  with([](EditorApp& ed, ui::Window&, Ctx& cx) {
    ed.editing_enabled = false;
    ed.preparing_update = false;
    ed.ensure_editable(4, "Paste", cx);
  });
  t.advance_clock(std::chrono::seconds(2));
  with([](EditorApp& ed, ui::Window&, Ctx& cx) { ed.ensure_editable(4, "Paste", cx); });
  t.advance_clock(std::chrono::seconds(2));
  EXPECT_TRUE(e().edit_refused_while_reading);
  t.advance_clock(std::chrono::milliseconds(1100));
  EXPECT_FALSE(e().edit_refused_while_reading);
}

TEST_F(Navigation, SourceEditsReachTheDocument) {
  open(file("a.md", "# Title\n\nBody.\n"));
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) {
    subscribe_source_editor(ed, cx);
    ed.set_source_editor_text(ed.markdown_source->text(), false, cx.app());
    ed.source_editor.update(cx.app(), [&](source_editor::MarkupEditor& s, ui::Context<source_editor::MarkupEditor>& c) {
      s.select_range(s.text().size(), s.text().size(), c);
      s.insert_text("\nMore.\n", c);
    });
    (void)w;
  });
  ASSERT_EQ(e().block_editors.size(), 3u);
  EXPECT_EQ(block_text(2), "More.");
  EXPECT_EQ(e().markdown_source->text(), "# Title\n\nBody.\n\nMore.\n");
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { ed.undo(w, cx); });
  EXPECT_EQ(e().markdown_source->text(), "# Title\n\nBody.\n");
  // Locked: the change is refused with the gate's words and nothing changes.
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) {
    ed.editing_enabled = false;
    handle_source_editor_edit(ed, {source_editor::MarkupEditorEvent::Changed{0, 0, "Other.\n"}}, w, cx);
  });
  EXPECT_EQ(e().status_message, std::string(kEditingDocumentSource) + std::string(ea::kReadingSuffix));
  EXPECT_EQ(e().markdown_source->text(), "# Title\n\nBody.\n");
  EXPECT_TRUE(e().source_editor.read(t.app()).read_only);
}

// Shown in Source, the editor shows the cached source itself (the text is
// held once): typing, deleting and pasting there, and undo and redo across a
// view switch, leave the editor's text, the cached source and the blocks
// alike, the blocks as a fresh read of the text gives them.
TEST_F(Navigation, SourceEditingKeepsTheEditorAndTheDocumentAlike) {
  const std::string start = "# Title\n\nFirst words.\n\n- one\n- two\n";
  open(file("a.md", start));
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) {
    subscribe_source_editor(ed, cx);
    editor_modes::enter_source_mode(ed, w, cx);
  });
  using Edit = std::function<void(source_editor::MarkupEditor&, ui::Context<source_editor::MarkupEditor>&)>;
  auto in_editor = [&](Edit f) {
    with([&](EditorApp& ed, ui::Window&, Ctx& cx) { ed.source_editor.update(cx.app(), f); });
  };
  auto at = [](const std::string& text, std::string_view after) { return text.find(after) + after.size(); };
  const std::string typed = "# Title\n\nFirstx words.\n\n- one\n- two\n";
  const std::string split = "# Title\n\nFirstx\n\n words.\n\n- one\n- two\n";
  const std::string pasted = "# Title\n\nFirstx words.\n\n- \u00e9 pasted\n- two\n";
  struct Step {
    const char* what;
    std::function<void()> act;
    std::string expect;
  };
  const Step steps[] = {
      {"typing in a paragraph", [&] { in_editor([&](auto& s, auto& c) {
         s.select_range(at(start, "First"), at(start, "First"), c);
         s.insert_text("x", c);
       }); }, typed},
      {"a new paragraph", [&] { in_editor([&](auto& s, auto& c) { s.insert_text("\n\n", c); }); }, split},
      {"deleting it", [&] { in_editor([&](auto& s, auto& c) {
         s.select_range(at(split, "Firstx"), at(split, "Firstx\n\n"), c);
         s.backspace(c);
       }); }, typed},
      {"pasting over a selection", [&] {
         t.app().clipboard().write(ui::ClipboardItem::text("\u00e9 pasted"));
         in_editor([&](auto& s, auto& c) {
           s.select_range(at(typed, "- "), at(typed, "- one"), c);
           s.paste(c);
         });
       }, pasted},
      {"undo", [&] { with([](EditorApp& ed, ui::Window& w, Ctx& cx) { ed.undo(w, cx); }); }, typed},
      {"to Flow and back", [&] { with([](EditorApp& ed, ui::Window& w, Ctx& cx) {
         editor_modes::set_editor_mode(ed, editor_modes::EditorMode::Flow, w, cx);
         editor_modes::enter_source_mode(ed, w, cx);
       }); }, typed},
      {"undo after the switch", [&] { with([](EditorApp& ed, ui::Window& w, Ctx& cx) { ed.undo(w, cx); }); }, split},
      {"redo", [&] { with([](EditorApp& ed, ui::Window& w, Ctx& cx) { ed.redo(w, cx); }); }, typed},
      {"typing after the redo", [&] { in_editor([&](auto& s, auto& c) {
         s.select_range(0, 0, c);
         s.insert_text("Lead\n\n", c);
       }); }, "Lead\n\n" + typed},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    const source_editor::MarkupEditor& s = e().source_editor.read(t.app());
    ASSERT_TRUE(e().markdown_source);
    const std::string& held = e().markdown_source->text();
    EXPECT_EQ(held, step.expect);
    EXPECT_TRUE(s.hosted());
    EXPECT_EQ(&s.text(), &held);  // the one text, not a copy of it
    EXPECT_EQ(s.line_ranges, source_editor::line_index(held));
    const nd::ParsedDocument fresh = nd::parse_markdown_with_mode(held, e().parse_mode());
    ASSERT_EQ(e().block_editors.size(), fresh.blocks.size());
    for (std::size_t i = 0; i < fresh.blocks.size(); ++i) EXPECT_EQ(block_text(i), std::string_view(fresh.blocks[i].text)) << i;
  }
}

TEST_F(Navigation, SourceModeAnchors) {
  const std::string text = "---\ntitle: T\n---\n# Title\n\nPara \\*one\\* here.\n\nPara two.\n";
  open(file("a.md", text));
  const std::size_t para = text.find("Para \\*");
  std::optional<reading_anchor::StoredAnchor> anchor;
  with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
    ed.view_mode = ea::ViewMode::Source;
    ed.set_source_editor_text(text, false, cx.app());
    ed.source_editor.update(cx.app(), [&](source_editor::MarkupEditor& s, ui::Context<source_editor::MarkupEditor>& c) {
      s.select_range(para + 7, para + 7, c);  // just after the escaped asterisk
    });
    anchor = capture_anchor(ed, w, cx.app());
  });
  ASSERT_TRUE(anchor);
  EXPECT_EQ(anchor->ordinal, 1u);
  EXPECT_EQ(anchor->kind, "Paragraph");
  EXPECT_EQ(anchor->offset, 6u);  // "Para *" in the text
  // Restoring maps the text offset back into the source.
  auto restored = [&](reading_anchor::StoredAnchor a) {
    with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
      navigation_state(cx.app(), ed.window_id).pending_anchor = a;
      restore_anchor(ed, w, cx);
    });
    return e().source_editor.read(t.app()).scroll_request;
  };
  EXPECT_EQ(restored(*anchor), std::optional<std::size_t>(para + 7));
  // The first block at offset 0 is the very top, front matter included.
  with([&](EditorApp& ed, ui::Window&, Ctx&) { anchor = reading_anchor::anchor_for_block(ed.blocks(), 0, 0); });
  EXPECT_EQ(restored(*anchor), std::optional<std::size_t>(0));
}

// In Source mode the anchor is taken from the window's own blocks while the
// editor holds the window's source, and from a parse of the editor's text
// once it does not: both are the anchor of a fresh parse of that text.
TEST_F(Navigation, SourceAnchorsEqualThoseOfAFreshParse) {
  const std::string text = "# A\n\nsame\n\n## B\n\nsame\n\n```\ncode\n```\n\nsame *x*\n\n# A\n\nsame\n";
  open(file("a.md", text));
  nd::ParseMode mode = nd::kPlainMode;
  with([&](EditorApp& ed, ui::Window&, Ctx&) { mode = ed.parse_mode(); });
  auto fresh = [&](const std::string& markdown, std::size_t at) -> std::optional<reading_anchor::StoredAnchor> {
    const nd::ParsedDocument parsed = nd::parse_markdown_with_mode(markdown, mode);
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < parsed.block_sources.size(); ++i)
      if (parsed.block_sources[i].start <= at) index = i;
    if (!index) return std::nullopt;
    const nd::BlockSourceRange& range = parsed.block_sources[*index];
    const std::string_view slice = std::string_view(markdown).substr(range.start, range.end - range.start);
    return reading_anchor::anchor_for_block(
        parsed.blocks, *index, source_offsets::source_to_text(slice, parsed.blocks[*index].text, at - range.start));
  };
  with([&](EditorApp& ed, ui::Window& w, Ctx& cx) { editor_modes::enter_source_mode(ed, w, cx); });
  for (const std::string_view place : {"# A", "## B", "code", "same *x*", "# A\n\nsame\n"}) {
    SCOPED_TRACE(place);
    const std::size_t at = text.rfind(place);
    std::optional<reading_anchor::StoredAnchor> anchor;
    with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
      ASSERT_TRUE(ed.source_editor_holds_source(cx.app()));
      ed.source_editor.update(cx.app(), [&](source_editor::MarkupEditor& s, ui::Context<source_editor::MarkupEditor>& c) {
        s.select_range(at, at, c);
      });
      anchor = capture_anchor(ed, w, cx.app());
    });
    EXPECT_EQ(anchor, fresh(text, at));
  }
  // Typed text the window has not read yet: a parse of the editor's text.
  const std::string typed = "Lead\n\n" + text;
  std::optional<reading_anchor::StoredAnchor> anchor;
  with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
    ed.set_source_editor_text(typed, false, cx.app());
    ASSERT_FALSE(ed.source_editor_holds_source(cx.app()));
    ed.source_editor.update(cx.app(), [&](source_editor::MarkupEditor& s, ui::Context<source_editor::MarkupEditor>& c) {
      s.select_range(typed.rfind("same"), typed.rfind("same"), c);
    });
    anchor = capture_anchor(ed, w, cx.app());
  });
  EXPECT_EQ(anchor, fresh(typed, typed.rfind("same")));
}

// The place is taken from the window's own list of blocks, which typing keeps
// in step with the block editors: it is the place a read of every editor gives.
TEST_F(Navigation, AnchorAfterTypingEqualsThatOfEveryEditorRead) {
  open(file("a.md", "# A\n\nSome text.\n\n## B\n\nMore text.\n"));
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { ed.focus_block_at(0, 3, w, cx); });
  win->type("xy");
  t.run_until_parked();
  ASSERT_EQ(e().blocks().at(0).text, "Axy");
  with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
    const std::optional<reading_anchor::StoredAnchor> taken = capture_anchor(ed, w, cx.app());
    ASSERT_TRUE(taken);
    // No row is drawn in this window: the place is the caret's, after "Axy".
    EXPECT_EQ(*taken, reading_anchor::anchor_for_block(ed.collect_block_contents(cx.app()), 0, 3));
  });
}

TEST_F(Navigation, MediaViewerHandOff) {
  std::vector<MediaViewerRequest> opened;
  t.app().set_global(MediaViewerOpener{[&](ui::App&, MediaViewerRequest r) { opened.push_back(std::move(r)); }});
  const std::string text = "# Pictures\n\n![Chart](chart.png)\n";
  std::string a = file("a.md", text);
  std::string png = file("chart.png", "png bytes");
  open(a);
  auto show = [&] {
    with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
      ed.handle_block_editor_event(ed.block_editors[1],
                                   block_editor::events::OpenViewer{ui::ImageSource::path(png), "Chart", 40, 30}, w, cx);
    });
  };
  show();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].title, "Chart");
  EXPECT_EQ(opened[0].files, (std::vector<ViewerFile>{{a, false, platform::crypto::sha256(text)},
                                                      {png, true, platform::crypto::sha256(std::string("png bytes"))}}));
  // A document changed outside the program opens no viewer.
  file("a.md", text + "more\n");
  show();
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(e().status_kind, static_cast<std::uint8_t>(ea::StatusKind::Warning));
  EXPECT_FALSE(e().status_message.empty());
  EXPECT_EQ(hash_file(dir.string()).error(), kNotARegularFile);
}

TEST_F(Navigation, ReviewSwitches) {
  open(file("a.md", "One.\n\nTwo.\n\nThree.\n\nFour.\n\nFive.\n"));
  with([](EditorApp& ed, ui::Window&, Ctx& cx) { toggle_comment_visibility(ed, cx); });
  EXPECT_EQ(e().status_message, kNoComments);
  EXPECT_FALSE(e().review_state.comments_visible);
  with([](EditorApp& ed, ui::Window&, Ctx& cx) {
    ed.review_state.comments = {{"Ann", "on three", 3}, {"Bob", "on four", 4}, {"Cy", "on one", 1}};
    toggle_comment_visibility(ed, cx);
  });
  EXPECT_EQ(e().status_message, "Showing 3 comments");
  with([](EditorApp& ed, ui::Window&, Ctx& cx) { toggle_comment_visibility(ed, cx); });
  EXPECT_EQ(e().status_message, kHidingComments);
  with([](EditorApp& ed, ui::Window&, Ctx& cx) {
    ed.review_state.revisions.resize(1);
    ed.review_state.comments.resize(1);
    toggle_tracked_change_visibility(ed, cx);
    toggle_comment_visibility(ed, cx);
  });
  EXPECT_EQ(e().status_message, "Showing 1 comment");
  EXPECT_TRUE(e().review_state.tracked_changes_visible);
}

TEST_F(Navigation, ReadingPositionsFollowRenamesAndMoves) {
  std::string a = file("a.md", "# Title\n\nPara one.\n\nPara two.\n");
  fs::create_directories(dir / "notes" / "sub");
  std::string x = file("notes/x.md", "x\n");
  std::string y = file("notes/sub/y.md", "y\n");
  open(a);
  with([&](EditorApp& ed, ui::Window&, Ctx& cx) {
    ed.editing_enabled = true;
    for (const std::string& p : {a, x, y})
      record_reading_position(cx.app(), p, *reading_anchor::anchor_for_block(ed.blocks(), 2, 1));
  });
  // Renaming the open document carries its position to the new name.
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) {
    EXPECT_TRUE(editor_app::document_file::rename_document_to(ed, "b.md", w, cx)) << ed.status_message;
  });
  const std::string b = (dir / "b.md").string();
  EXPECT_FALSE(reading_positions(t.app()).contains(position_key(a)));
  ASSERT_TRUE(reading_positions(t.app()).contains(position_key(b)));
  EXPECT_EQ(reading_positions(t.app()).at(position_key(b)).ordinal, 2u);
  // Moving a folder carries every document under it.
  with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
    EXPECT_TRUE(editor_app::document_file::move_entry(ed, (dir / "notes").string(), (dir / "moved").string(), w, cx));
  });
  for (const fs::path& p : {dir / "moved" / "x.md", dir / "moved" / "sub" / "y.md"})
    EXPECT_TRUE(reading_positions(t.app()).contains(position_key(p.string()))) << p;
  EXPECT_FALSE(reading_positions(t.app()).contains(position_key(x)));
  // The store on disk follows within a second.
  t.advance_clock(std::chrono::seconds(2));
  auto on_disk = parse_positions(read_file(dir / "appdata" / "NUV" / "reading-positions.json"));
  ASSERT_TRUE(on_disk);
  EXPECT_TRUE(on_disk->contains(position_key(b)));
  EXPECT_EQ(on_disk->size(), 3u);
}

class DamagedStore : public Navigation {
 protected:
  void prepare_appdata() override {
    fs::create_directories(dir / "appdata" / "NUV");
    std::ofstream(positions_file()) << "{\"broken";
  }
  std::string positions_file() const { return (dir / "appdata" / "NUV" / "reading-positions.json").string(); }
};

TEST_F(DamagedStore, ReadingPositionsSurviveEditsAndDamage) {
  const std::string positions = positions_file();
  // The damaged store is reported when the window starts and is ignored.
  EXPECT_TRUE(e().status_message.starts_with(kPositionsDamaged)) << e().status_message;
  EXPECT_TRUE(reading_positions(t.app()).empty());
  std::string a = file("a.md", "# Title\n\nPara one.\n\nPara two is here.\n\nPara three.\n");
  open(a);
  // Remembering records the place at the top of the view; the file is
  // replaced with a valid store.
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) {
    ed.focus_block(0, w, cx);
    remember_reading_position(ed, w, cx);
  });
  const std::string key = position_key(a);
  ASSERT_TRUE(reading_positions(t.app()).contains(key));
  EXPECT_EQ(reading_positions(t.app()).at(key).kind, "heading-1");
  auto on_disk = parse_positions(read_file(positions));
  ASSERT_TRUE(on_disk) << read_file(positions);
  EXPECT_TRUE(on_disk->contains(key));
  // A stored place inside the second paragraph is found again after a
  // paragraph was inserted above it on disk.
  with([&](EditorApp& ed, ui::Window&, Ctx&) {
    record_reading_position(t.app(), a, *reading_anchor::anchor_for_block(ed.blocks(), 2, 5));
  });
  file("a.md", "# Title\n\nNew first.\n\nPara one.\n\nPara two is here.\n\nPara three.\n");
  open(a);
  EXPECT_EQ(block_text(3), "Para two is here.");
  EXPECT_EQ(state().last_focused_block, std::optional<std::size_t>(3));
  // The store is written at most once a second: a move right after the last
  // write reaches the file only when the second has passed.
  t.advance_clock(std::chrono::seconds(2));
  with([&](EditorApp&, ui::Window&, Ctx& cx) { move_reading_positions(cx.app(), a, a + ".moved"); });
  t.advance_clock(std::chrono::milliseconds(10));
  with([](EditorApp&, ui::Window&, Ctx& cx) { record_reading_position(cx.app(), "/elsewhere.md", {}); });
  auto before = parse_positions(read_file(positions));
  ASSERT_TRUE(before);
  t.advance_clock(std::chrono::seconds(1));
  auto after = parse_positions(read_file(positions));
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->contains(a + ".moved"));
  EXPECT_TRUE(after->contains("/elsewhere.md"));
  EXPECT_FALSE(before->contains("/elsewhere.md"));
}

}  // namespace
}  // namespace nuv::editor_app_navigation
