// The mode switches on a real main window view, headless.
#include "editor_modes/window_modes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_state/settings.h"
#include "platform/ui/test/test_app.h"

namespace editor_modes {
namespace {

namespace ea = nuv::editor_app;
namespace fs = std::filesystem;

class WindowModes : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("nuv-modes-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "NUV");
    ::setenv("APPDATA", dir_.c_str(), 1);
    std::ofstream(dir_ / "NUV" / "settings.conf") << "onboarding_v1=completed\nmarkdown_input_rules=true\n";
    win_.emplace(t.open_window_with<EditorApp>(
        [](ui::Window& w, ui::App& app) {
          return app.new_entity<EditorApp>([&](ui::Context<EditorApp>& cx) {
            return EditorApp::create(w, cx, std::nullopt);
          });
        },
        ui::Size{1000, 800}));
    t.run_until_parked();
    // A document of two paragraphs and a table.
    with([](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      e.install_document_text("/tmp/doc.md", "First.\n\nSecond.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n", cx);
    });
    t.run_until_parked();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  template <class F>
  void with(F f) {
    win_->handle().update(t.app(), [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { f(e, w, cx); });
    t.run_until_parked();
  }
  EditorApp& editor() { return *static_cast<EditorApp*>(win_->window().root().entity.cell()->value()); }
  void set_mode(EditorMode m) { with([m](EditorApp& e, ui::Window& w, auto& cx) { set_editor_mode(e, m, w, cx); }); }
  std::string settings_text() {
    std::ifstream in(dir_ / "NUV" / "settings.conf");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<bool> block_read_only() {
    std::vector<bool> out;
    for (const auto& b : editor().block_editors) out.push_back(b.read(t.app()).read_only);
    return out;
  }

  fs::path dir_;
  ui::test::TestApp t;
  std::optional<ui::test::TestWindow<EditorApp>> win_;
};

TEST_F(WindowModes, TrackingStatusAroundSource) {
  with([](EditorApp& e, auto&, auto&) { e.review_state.tracking = true; });
  set_mode(EditorMode::Flow);
  EXPECT_EQ(editor().status_message, "");
  set_mode(EditorMode::Source);
  EXPECT_TRUE(editor().status_message.starts_with("Tracking paused in Source"));
  EXPECT_EQ(editor().status_kind, static_cast<uint8_t>(ea::StatusKind::Warning));
  set_mode(EditorMode::Pages);
  EXPECT_EQ(editor().status_message, "Tracking resumed \u2014 new edits will be tracked");
  EXPECT_EQ(editor().view_mode, ea::ViewMode::Pages);
  with([](EditorApp& e, auto&, auto&) { e.review_state.tracking = false; });
  set_mode(EditorMode::Source);
  EXPECT_EQ(editor().status_message, "");
}

TEST_F(WindowModes, SourceGetsTheMarkdownAndTheChoiceIsSaved) {
  set_mode(EditorMode::Source);
  EXPECT_EQ(editor().source_editor.read(t.app()).text(), "First.\n\nSecond.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
  const std::string saved = settings_text();
  EXPECT_NE(saved.find("editor_mode=markup"), std::string::npos) << saved;
  // Choices made elsewhere stay as stored.
  EXPECT_NE(saved.find("onboarding_v1=completed"), std::string::npos) << saved;
  EXPECT_NE(saved.find("markdown_input_rules=true"), std::string::npos) << saved;
  // The same mode again writes nothing while the file holds the choice (a
  // line the program does not write stays), and writes it when it does not.
  std::ofstream(dir_ / "NUV" / "settings.conf", std::ios::app) << "written_by_hand=1\n";
  set_mode(EditorMode::Source);
  EXPECT_NE(settings_text().find("written_by_hand=1"), std::string::npos);
  fs::remove(dir_ / "NUV" / "settings.conf");
  set_mode(EditorMode::Source);
  EXPECT_NE(settings_text().find("editor_mode=markup"), std::string::npos);
  EXPECT_EQ(settings_text().find("written_by_hand=1"), std::string::npos);
}

// Leaving Pages gives back the memory its measuring left free; coming back
// shows the same pages, in the same shared lists while nothing changed.
TEST_F(WindowModes, PagesShownAgainAreThePagesLeft) {
  std::string text;
  for (int s = 0; s < 10; ++s) {
    text += "## Part " + std::to_string(s) + "\n\n";
    for (int w = 0; w < 150; ++w) text += "word" + std::to_string(w % 9) + " ";
    text += "\n\n```\n";
    for (int l = 0; l < 40; ++l) text += "line " + std::to_string(l) + "\n";
    text += "```\n\n";
  }
  with([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) { e.install_document_text("/tmp/doc.md", text, cx); });
  set_mode(EditorMode::Pages);
  ea::PageLayout shown;
  const auto paginate = [&] {
    ea::PageLayout layout;
    with([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { layout = e.paginate_pages(w, cx); });
    return layout;
  };
  shown = paginate();
  ASSERT_GT(shown.pages->size(), 3u);
  for (EditorMode away : {EditorMode::Flow, EditorMode::Source}) {
    SCOPED_TRACE(std::string(display_name(away)));
    set_mode(away);
    set_mode(EditorMode::Pages);
    const ea::PageLayout again = paginate();
    EXPECT_EQ(*again.pages, *shown.pages);
    EXPECT_EQ(*again.page_word_counts, *shown.page_word_counts);
  }
}

TEST_F(WindowModes, PreviewMakesBlocksReadOnlyOnlyInSource) {
  // In Pages the preview toggle does nothing and saves nothing.
  fs::remove(dir_ / "NUV" / "settings.conf");
  with([](EditorApp& e, ui::Window& w, auto& cx) { toggle_source_preview(e, w, cx); });
  EXPECT_FALSE(editor().source_preview_visible);
  EXPECT_FALSE(fs::exists(dir_ / "NUV" / "settings.conf"));

  set_mode(EditorMode::Source);
  EXPECT_EQ(block_read_only(), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(editor().block_editors[0].read(t.app()).layout_mode, 2);
  with([](EditorApp& e, ui::Window& w, auto& cx) { toggle_source_preview(e, w, cx); });
  EXPECT_TRUE(editor().source_preview_visible);
  EXPECT_EQ(editor().status_message, "Source preview opened");
  EXPECT_EQ(block_read_only(), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(editor().block_editors[0].read(t.app()).layout_mode, 1);
  // Every table cell of the preview is read-only too.
  for (const auto& row : editor().block_editors[2].read(t.app()).table().table_rows)
    for (const auto& cell : row) EXPECT_TRUE(cell.read(t.app()).read_only);
  with([](EditorApp& e, ui::Window& w, auto& cx) { toggle_source_preview(e, w, cx); });
  EXPECT_EQ(editor().status_message, "Source preview closed");
  EXPECT_EQ(block_read_only(), (std::vector<bool>{false, false, false}));
  // A locked document stays read-only without the preview.
  with([](EditorApp& e, auto&, auto& cx) {
    e.editing_enabled = false;
    sync_block_editor_modes(e, cx);
  });
  EXPECT_EQ(block_read_only(), (std::vector<bool>{true, true, true}));
}

TEST_F(WindowModes, ReadingPresentationFollowsTheViewAndThePreview) {
  // The mode switches and the window's own push (run on lock changes and
  // reloads) agree on every flag of every block.
  struct Row {
    EditorMode mode;
    bool preview;
    bool reading, read_only;
    std::uint8_t layout;
  } rows[] = {
      {EditorMode::Flow, false, true, false, 1},
      {EditorMode::Source, false, false, false, 2},
      {EditorMode::Source, true, true, true, 1},  // the preview is rendered and read-only
      {EditorMode::Pages, false, true, false, 1},
  };
  for (const Row& r : rows) {
    set_mode(r.mode);
    if (editor().source_preview_visible != r.preview)
      with([](EditorApp& e, ui::Window& w, auto& cx) { toggle_source_preview(e, w, cx); });
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) with([](EditorApp& e, auto&, auto& cx) { e.sync_block_editor_modes(cx); });
      for (const auto& b : editor().block_editors) {
        const auto& block = b.read(t.app());
        EXPECT_EQ(block.reading_presentation, r.reading) << display_name(r.mode) << r.preview << pass;
        EXPECT_EQ(block.read_only, r.read_only) << display_name(r.mode) << r.preview << pass;
        EXPECT_EQ(block.layout_mode, r.layout) << display_name(r.mode) << r.preview << pass;
      }
    }
  }
}

// While a document is read to replace the one shown, no view switch makes
// the blocks of the one shown take input; once it is in, they do again.
TEST_F(WindowModes, ViewSwitchesDuringAnOpenKeepTheBlocksReadOnly) {
  with([](EditorApp& e, auto&, auto& cx) {
    e.opening_generation = ++e.document_generation;
    e.apply_edit_permission_to_inputs(cx);
  });
  with([](EditorApp& e, auto&, auto&) { e.set_status("Opening doc.md\u2026", ea::StatusKind::Neutral); });
  for (EditorMode m : {EditorMode::Pages, EditorMode::Source, EditorMode::Flow, EditorMode::Pages}) {
    set_mode(m);
    EXPECT_EQ(block_read_only(), (std::vector<bool>{true, true, true})) << display_name(m);
    // The window still says what it opens.
    EXPECT_EQ(editor().status_message, "Opening doc.md\u2026") << display_name(m);
  }
  with([](EditorApp& e, auto&, auto& cx) {
    e.opening_generation.reset();
    e.apply_edit_permission_to_inputs(cx);
  });
  EXPECT_EQ(block_read_only(), (std::vector<bool>{false, false, false}));
  set_mode(EditorMode::Flow);
  EXPECT_EQ(block_read_only(), (std::vector<bool>{false, false, false}));
}

// After the reading toolbar's switch the keys go to the document: out of
// Source the focus leaves the hidden Source editor (or takes its place when
// nothing held it) for the window, which hands them to the block; a block
// that holds the focus keeps it.
TEST_F(WindowModes, TheDocumentHasTheKeysAfterAViewSwitch) {
  enum class Held { SourceEditor, Nothing, Block };
  struct Row {
    const char* name;
    EditorMode from, to;
    Held held;
  } rows[] = {
      {"Source editor, to Flow", EditorMode::Source, EditorMode::Flow, Held::SourceEditor},
      {"Source editor, to Pages", EditorMode::Source, EditorMode::Pages, Held::SourceEditor},
      {"nothing in Source, to Flow", EditorMode::Source, EditorMode::Flow, Held::Nothing},
      {"a block in Flow, to Pages", EditorMode::Flow, EditorMode::Pages, Held::Block},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    set_mode(r.from);
    with([&](EditorApp& e, ui::Window& w, auto& cx) {
      switch (r.held) {
        case Held::SourceEditor: w.focus(e.source_editor.read(cx.app()).focus_handle()); break;
        case Held::Nothing: w.blur(); break;
        case Held::Block: w.focus(e.block_editors[1].read(cx.app()).focus_handle); break;
      }
    });
    with([&](EditorApp& e, ui::Window& w, auto& cx) { switch_editor_mode(e, r.to, w, cx); });
    ui::Window& w = win_->window();
    if (r.held == Held::Block) EXPECT_TRUE(editor().block_editors[1].read(t.app()).focus_handle.is_focused(w));
    else EXPECT_TRUE(editor().focus_handle.is_focused(w));
  }
}

TEST_F(WindowModes, FocusModeAndEscape) {
  // A plain status goes when focus mode starts; a warning stays.
  with([](EditorApp& e, auto&, auto&) { e.set_status("Source preview opened", ea::StatusKind::Neutral); });
  with([](EditorApp& e, ui::Window& w, auto& cx) { toggle_focus_mode(e, w, cx); });
  EXPECT_TRUE(editor().focus_mode);
  EXPECT_EQ(editor().status_message, "");
  EXPECT_NE(settings_text().find("focus_mode=true"), std::string::npos);
  with([](EditorApp& e, auto&, auto&) { e.set_status("Careful", ea::StatusKind::Warning); });
  // Escape with the File menu open only closes the menu, even in focus mode.
  with([](EditorApp& e, auto&, auto&) { e.title_menu_state[0] = 0; });
  with([](EditorApp& e, ui::Window& w, auto& cx) { exit_focus_mode(e, w, cx); });
  EXPECT_EQ(editor().title_menu_state[0], 2);
  EXPECT_TRUE(editor().focus_mode);
  with([](EditorApp& e, ui::Window& w, auto& cx) { exit_focus_mode(e, w, cx); });
  EXPECT_FALSE(editor().focus_mode);
  EXPECT_EQ(editor().status_message, "Careful");
  // Nothing left to close: Escape changes nothing.
  with([](EditorApp& e, ui::Window& w, auto& cx) { exit_focus_mode(e, w, cx); });
  EXPECT_FALSE(editor().focus_mode);
}

TEST_F(WindowModes, FocusModeKeysReachTheWindowThroughItsHooks) {
  install_mode_hooks(t.app());
  editor_host::register_actions(t.app());
  ASSERT_TRUE(t.app().bind_keys({{"ctrl-shift-f", editor_host::ToggleFocusMode{}, std::string("EditorApp")},
                                 {"escape", editor_host::ExitFocusMode{}, std::string("EditorApp")}}));
  win_->window().focus(editor().focus_handle);
  t.run_until_parked();
  win_->keystrokes("ctrl-shift-f");
  EXPECT_TRUE(editor().focus_mode);
  win_->keystrokes("escape");
  EXPECT_FALSE(editor().focus_mode);
}

TEST_F(WindowModes, DividerDragStaysAwayFromTheEdges) {
  set_mode(EditorMode::Source);
  with([](EditorApp& e, ui::Window& w, auto& cx) {
    e.show_left_sidebar = e.show_right_sidebar = true;
    toggle_source_preview(e, w, cx);
    begin_splitter_drag(e, 500, cx.app());
  });
  // A 1000 px window with both panels: the pane is 720 px in Source.
  with([](EditorApp& e, ui::Window& w, auto& cx) {
    drag_source_preview_splitter(e, ui::MouseMoveEvent{{-400, 10}, ui::MouseButton::Left, {}}, w, cx);
  });
  EXPECT_FLOAT_EQ(editor().source_preview_split_ratio, 160.0f / 720.0f);
  with([](EditorApp& e, ui::Window& w, auto& cx) {
    drag_source_preview_splitter(e, ui::MouseMoveEvent{{572, 10}, ui::MouseButton::Left, {}}, w, cx);
  });
  EXPECT_FLOAT_EQ(editor().source_preview_split_ratio, 0.6f);
  // Releasing the button ends the drag.
  with([](EditorApp& e, ui::Window& w, auto& cx) {
    drag_source_preview_splitter(e, ui::MouseMoveEvent{{700, 10}, std::nullopt, {}}, w, cx);
    drag_source_preview_splitter(e, ui::MouseMoveEvent{{900, 10}, ui::MouseButton::Left, {}}, w, cx);
  });
  EXPECT_FLOAT_EQ(editor().source_preview_split_ratio, 0.6f);
  EXPECT_FALSE(splitter_drag(editor(), t.app()).active);
}

}  // namespace
}  // namespace editor_modes
