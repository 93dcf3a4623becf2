// Review through the main window: tracked typing, accepting and rejecting
// one change or all of them (the source outside the restored block keeps
// every byte), comments that follow their blocks, and local feedback with
// its dialog and its store faults.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <fstream>
#include <sstream>

#include "app_state/settings.h"
#include "editor_app_document_file/document_file.h"
#include "editor_app_external_refresh/external_refresh.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_app_review/review_window.h"
#include "editor_app_selection/insertion.h"
#include "editor_app_selection/selection.h"
#include "editor_app/review_host.h"
#include "editor_modes/window_modes.h"
#include "nuv_document/source_document.h"
#include "nuv_document/source_edit.h"
#include "nuv_document/lib.h"
#include "review/review_state.h"
#include "review/tracking.h"
#include "platform/ui/test/test_app.h"

namespace nuv::editor_app_review {
namespace {

namespace fs = std::filesystem;
namespace nd = nuv_document;
namespace be = block_editor;
using platform::ui::test::TestApp;
using platform::ui::test::TestWindow;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The body of a Markdown text after its front matter.
// The body of a Markdown text after its front matter and the blank line
// that follows it.
std::string body(const std::string& text) {
  std::string b(nd::split_front_matter(text).body);
  if (text.starts_with("---")) b.erase(0, b.starts_with("\r\n") ? 2 : b.starts_with("\n") ? 1 : 0);
  return b;
}

class ReviewWindow : public ::testing::Test {
 public:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("nuv-review-window-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "appdata");
    setenv("APPDATA", (dir / "appdata").c_str(), 1);
    install_review(t.app());
    editor_app::selection::install_selection(t.app());
    install_more();
    win.emplace(t.open_window_with<EditorApp>(
        [](ui::Window& w, ui::App& a) {
          return a.new_entity<EditorApp>([&](Ctx& cx) { return EditorApp::create(w, cx, std::nullopt); });
        },
        ui::Size{1100, 800}));
    with([](EditorApp& e, ui::Window&, Ctx&) { e.first_load_reading_presentation = false; });
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // What a fixture installs beside the review before the window opens.
  virtual void install_more() {}
  template <class F>
  void with(F f) {
    win->update([&](EditorApp& e, ui::Window& w, Ctx& cx) { f(e, w, cx); });
    t.run_until_parked();
  }
  const EditorApp& e() { return win->root(t.app()); }
  void open(const std::string& name, const std::string& text) {
    path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    with([&](EditorApp& ed, ui::Window&, Ctx& cx) {
      ed.editing_enabled = true;
      ed.install_document_text(path, text, cx);
    });
  }
  std::string source() { return e().markdown_source ? e().markdown_source->text() : "<none>"; }
  void type(std::size_t block, std::size_t offset, std::string text) {
    ui::Window& window = win->window();
    e().block_editors.at(block).update(t.app(), [&](be::BlockEditor& ed, ui::Context<be::BlockEditor>& c) {
      ed.selection = {offset, offset};
      ed.replace_text_in_range(std::nullopt, text, window, c);
    });
    t.run_until_parked();
  }
  void emit(std::size_t block, block_editor::BlockEditorEvent event) {
    e().block_editors.at(block).update(t.app(), [&](be::BlockEditor&, ui::Context<be::BlockEditor>& c) { c.emit(event); });
    t.run_until_parked();
  }
  void set_field(const ui::Entity<text_input::TextInput>& input, std::string text) {
    input.update(t.app(), [&](text_input::TextInput& ti, ui::Context<text_input::TextInput>& c) {
      ti.set_text(std::move(text), text_input::Placement::End, c);
    });
    t.run_until_parked();
  }
  void start_tracking() {
    win->click("review-tab-changes");
    if (!e().review_state.tracking) win->click("review-toggle-tracking");
    ASSERT_TRUE(e().review_state.tracking) << e().status_message;
  }
  // A document opened with `changes` tracked changes in its front matter,
  // then Restore all.
  void restore_all_of_opened(const std::string& document, std::size_t changes) {
    open("doc.nuv.md", document);
    ASSERT_EQ(e().review_state.revisions.size(), changes);
    win->click("review-tab-changes");
    click("review-reject-all");
    EXPECT_EQ(e().status_message, std::string(kAllChangesRejected));
  }
  const ReviewWindowState& state() { return review_window_state(t.app(), e().window_id); }
  void set_mode(editor_modes::EditorMode mode) {
    with([&](EditorApp& ed, ui::Window& w, Ctx& cx) { editor_modes::set_editor_mode(ed, mode, w, cx); });
  }
  // An edit typed in the Source editor: `from` becomes `to` in the body.
  void source_edit(std::string_view from, std::string_view to) {
    const auto range = nd::source_document::front_matter_range(source());
    const std::size_t at = source().find(from, range ? range->end : 0);
    ASSERT_NE(at, std::string::npos) << from;
    with([&](EditorApp& ed, ui::Window&, Ctx& cx) {
      ASSERT_TRUE(ed.apply_hosted_source_edit(at, at + from.size(), to));
      ed.finish_hosted_source_edits(cx);
    });
  }
  // What the card of a comment or change says of its block.
  std::string card_label(std::size_t block) {
    std::string label;
    with([&](EditorApp& ed, ui::Window&, Ctx& cx) {
      editor_app::WindowReviewHost host(ed, cx);
      label = review::review_block_label(host, block);
    });
    return label;
  }
  void click(const ui::ElementId& id) {
    auto b = win->bounds(id.to_string());
    ASSERT_TRUE(b.has_value()) << id.to_string();
    win->click_at({b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2});
  }

  TestApp t;
  std::optional<TestWindow<EditorApp>> win;
  fs::path dir;
  std::string path;
};

// Odd spacing, a list and CRLF-free text the parser would not write back
// the same way: a splice must keep all of it outside the restored block.
constexpr std::string_view kRich = "# Title\n\nFirst   para   with  spaces.\n\n*  starred item\n*  second\n\nLast line.\n";

TEST_F(ReviewWindow, TypingRecordsTheFirstEditOfEachBlockOnly) {
  open("doc.nuv.md", std::string(kRich));
  start_tracking();
  type(1, 0, "New ");
  type(1, 0, "Again ");
  type(4, 0, "Edited ");
  const auto& revs = e().review_state.revisions;
  ASSERT_EQ(revs.size(), 2u);
  EXPECT_EQ(revs[0].block, 1u);
  EXPECT_EQ(revs[0].kind, nd::RevisionKind::Modified);
  EXPECT_EQ(revs[0].extra, std::optional<std::string>("Reviewer"));
  auto original = nd::parse_block_annotation(revs[0].text);
  ASSERT_TRUE(original.has_value());
  EXPECT_EQ(original->text, "First   para   with  spaces.");
  // The front matter carries the changes; the body has only the typed text.
  EXPECT_NE(source().find("revision_v2: 1|modified|"), std::string::npos) << source();
  EXPECT_EQ(body(source()), "# Title\n\nAgain New First   para   with  spaces.\n\n*  starred item\n*  second\n\nEdited Last line.\n");
}

TEST_F(ReviewWindow, AcceptingOneAndAllKeepsTheTextAndIsOneUndoStepEach) {
  open("doc.nuv.md", std::string(kRich));
  start_tracking();
  type(1, 0, "A ");
  type(4, 0, "B ");
  const std::string edited = body(source());
  ASSERT_EQ(e().review_state.revisions.size(), 2u);

  click(ui::ElementId("review-revision-accept", 0));
  EXPECT_EQ(e().status_message, "Change accepted");
  ASSERT_EQ(e().review_state.revisions.size(), 1u);
  EXPECT_EQ(e().review_state.revisions[0].block, 4u);
  EXPECT_EQ(body(source()), edited);

  click("review-accept-all");
  EXPECT_EQ(e().status_message, std::string(kAllChangesAccepted));
  EXPECT_TRUE(e().review_state.revisions.empty());
  EXPECT_EQ(body(source()), edited);
  EXPECT_EQ(source().find("revision"), std::string::npos);

  win->dispatch(editor_host::Undo{});
  t.run_until_parked();
  EXPECT_EQ(e().review_state.revisions.size(), 1u) << "accept all is one step";
  win->dispatch(editor_host::Undo{});
  t.run_until_parked();
  EXPECT_EQ(e().review_state.revisions.size(), 2u);
  EXPECT_EQ(body(source()), edited);
}

TEST_F(ReviewWindow, RejectingOneAndAllRestoresTheBlocksByteForByte) {
  open("doc.nuv.md", std::string(kRich));
  start_tracking();
  type(1, 0, "A ");
  type(2, 0, "B ");  // the first list item
  type(4, 0, "C ");
  ASSERT_EQ(e().review_state.revisions.size(), 3u);
  const std::string edited = body(source());

  click(ui::ElementId("review-revision-reject", 1));
  EXPECT_EQ(e().status_message, "Change rejected and original text restored");
  EXPECT_EQ(body(source()), "# Title\n\nA First   para   with  spaces.\n\n*  starred item\n*  second\n\nC Last line.\n");
  EXPECT_EQ(e().block_editors[2].read(t.app()).text, "starred item");

  click("review-reject-all");
  EXPECT_EQ(e().status_message, std::string(kAllChangesRejected));
  EXPECT_TRUE(e().review_state.revisions.empty());
  EXPECT_EQ(body(source()), std::string(kRich));
  EXPECT_EQ(e().block_editors[1].read(t.app()).text, "First   para   with  spaces.");

  // The whole batch goes back in one step, the single reject in another.
  win->dispatch(editor_host::Undo{});
  t.run_until_parked();
  EXPECT_EQ(e().review_state.revisions.size(), 2u);
  win->dispatch(editor_host::Undo{});
  t.run_until_parked();
  EXPECT_EQ(body(source()), edited);
  EXPECT_EQ(e().review_state.revisions.size(), 3u);
}

// Blocks in the form the writer gives them, so that restoring a block
// written from its annotation gives back the very bytes it had.
constexpr std::string_view kPlainBlocks = "# Title\n\nFirst para.\n\nSecond para.\n\nThird para.\n";

TEST_F(ReviewWindow, BlockInsertionsAndDeletionsAreTrackedAndRestoreTheirBlocks) {
  using K = nd::RevisionKind;
  namespace ev = block_editor::events;
  struct Change {
    K kind;
    std::uint64_t block;
    std::string original_text;  // of the annotation; empty: not checked
    bool operator==(const Change&) const = default;
  };
  auto para = [](std::string text) {
    nd::BlockData b;
    b.text = std::move(text);
    return b;
  };
  struct Case {
    std::string name;
    std::function<void(ReviewWindow&)> edit;
    std::vector<Change> expected;
    // How many the front matter lists when not all of them: the file holds
    // no paragraph added still empty.
    std::optional<std::size_t> listed = std::nullopt;
  };
  const std::vector<Case> cases = {
      {"delete a block", [](ReviewWindow& f) { f.emit(2, ev::DeleteBlock{}); }, {{K::Deleted, 2, "Second para."}}},
      {"delete two neighbours",
       [](ReviewWindow& f) {
         f.emit(2, ev::DeleteBlock{});
         f.emit(2, ev::DeleteBlock{});
       },
       {{K::Deleted, 2, "Second para."}, {K::Deleted, 2, "Third para."}}},
      {"delete the last block", [](ReviewWindow& f) { f.emit(3, ev::DeleteBlock{}); }, {{K::Deleted, 3, "Third para."}}},
      {"edit then delete keeps the first version",
       [](ReviewWindow& f) {
         f.type(2, 0, "Edited ");
         f.emit(2, ev::DeleteBlock{});
       },
       {{K::Deleted, 2, "Second para."}}},
      {"split", [](ReviewWindow& f) { f.emit(1, ev::SplitBlock{5}); },
       {{K::Modified, 1, "First para."}, {K::Inserted, 2, " para."}}},
      {"merge", [](ReviewWindow& f) { f.emit(2, ev::MergeWithPrevious{}); },
       {{K::Modified, 1, "First para."}, {K::Deleted, 2, "Second para."}}},
      {"insert a paragraph",
       [](ReviewWindow& f) {
         f.with([](EditorApp& ed, ui::Window& w, Ctx& cx) { ed.insert_paragraph_after(1, "", w, cx); });
       },
       {{K::Inserted, 2, ""}}, 0},
      {"insert a table",
       [](ReviewWindow& f) {
         f.with([](EditorApp& ed, ui::Window& w, Ctx& cx) {
           ed.focused_block = 0;
           editor_app::insertion::insert_table(ed, w, cx);
         });
       },
       {{K::Inserted, 1, ""}}},
      {"an added block deleted again leaves no trace",
       [](ReviewWindow& f) {
         f.with([](EditorApp& ed, ui::Window& w, Ctx& cx) { ed.insert_paragraph_after(1, "", w, cx); });
         f.emit(2, ev::DeleteBlock{});
       },
       {}},
      {"cut across blocks",
       [&](ReviewWindow& f) {
         f.with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
           editor_app::BlockRangeEdit cut{.blocks = {para("First para.")}, .first = 1, .last = 3};
           ed.apply_block_range_edit(cut, w, cx);
         });
       },
       {{K::Deleted, 2, "Second para."}, {K::Deleted, 2, "Third para."}}},
      {"paste blocks into a block",
       [&](ReviewWindow& f) {
         f.with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
           editor_app::BlockRangeEdit paste{.blocks = {para("First A"), para("B"), para("C para.")}, .first = 1, .last = 1};
           ed.apply_block_range_edit(paste, w, cx);
         });
       },
       {{K::Modified, 1, "First para."}, {K::Inserted, 2, "B"}, {K::Inserted, 3, "C para."}}},
      {"paste blocks at the end of the last block",
       [&](ReviewWindow& f) {
         f.with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
           editor_app::BlockRangeEdit paste{.blocks = {para("Third para. A"), para("B"), para("C")}, .first = 3, .last = 3};
           ed.apply_block_range_edit(paste, w, cx);
         });
       },
       {{K::Modified, 3, "Third para."}, {K::Inserted, 4, "B"}, {K::Inserted, 5, "C"}}},
      {"paste blocks after the last block",
       [&](ReviewWindow& f) {
         f.with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
           editor_app::BlockRangeEdit paste{.blocks = {para("Third para."), para("B"), para("C")}, .first = 3, .last = 3};
           ed.apply_block_range_edit(paste, w, cx);
         });
       },
       {{K::Inserted, 4, "B"}, {K::Inserted, 5, "C"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open("doc.nuv.md", std::string(kPlainBlocks));
    start_tracking();
    c.edit(*this);
    std::vector<Change> got;
    for (const auto& r : e().review_state.revisions) {
      auto block = nd::parse_block_annotation(r.text);
      ASSERT_TRUE(block.has_value()) << r.text;
      got.push_back({r.kind, r.block, std::string(block->text)});
    }
    for (std::size_t k = 0; k < got.size() && k < c.expected.size(); ++k)
      if (c.expected[k].original_text.empty()) got[k].original_text.clear();
    EXPECT_EQ(got, c.expected);
    const std::string edited = body(source());
    // The front matter lists the changes the window holds.
    std::size_t listed = 0;
    for (std::size_t at = source().find("\nrevision"); at != std::string::npos; at = source().find("\nrevision", at + 1))
      ++listed;
    EXPECT_EQ(listed, c.listed.value_or(c.expected.size())) << source();
    if (c.expected.empty()) continue;

    click("review-accept-all");
    EXPECT_EQ(body(source()), edited);
    win->dispatch(editor_host::Undo{});
    t.run_until_parked();
    ASSERT_EQ(e().review_state.revisions.size(), c.expected.size());

    click("review-reject-all");
    EXPECT_EQ(e().status_message, std::string(kAllChangesRejected));
    EXPECT_TRUE(e().review_state.revisions.empty());
    // Every block comes back with its bytes, between the gaps it had.
    EXPECT_EQ(body(source()), std::string(kPlainBlocks));
    std::vector<std::string> texts;
    for (const auto& ed : e().block_editors) texts.emplace_back(ed.read(t.app()).text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Title", "First para.", "Second para.", "Third para."}));

    // Card by card, in list order and in reverse, the bytes come back too;
    // each round starts from the edit again, back through its rejects.
    win->dispatch(editor_host::Undo{});
    t.run_until_parked();
    for (const bool reverse : {false, true}) {
      SCOPED_TRACE(reverse ? "card by card, last first" : "card by card");
      ASSERT_EQ(e().review_state.revisions.size(), c.expected.size());
      std::size_t rejects = 0;
      while (!e().review_state.revisions.empty()) {
        const std::size_t before = e().review_state.revisions.size();
        with([&](EditorApp& ed, ui::Window& w, Ctx& cx) { reject_tracked_change(ed, reverse ? before - 1 : 0, w, cx); });
        ASSERT_LT(e().review_state.revisions.size(), before) << e().status_message;
        ++rejects;
      }
      EXPECT_EQ(body(source()), std::string(kPlainBlocks));
      for (std::size_t k = 0; k < rejects; ++k) win->dispatch(editor_host::Undo{});
      t.run_until_parked();
      EXPECT_EQ(body(source()), edited);
    }
  }
}

// A divider and a diagram between the paragraphs, each block as the writer
// writes it; the front matter of the tracked documents has a field of its
// own (it stays when the lists are empty again), and that of the others a
// comment on the last paragraph.
constexpr std::string_view kMixedBlocks =
    "# Title\n\nFirst para.\n\nSecond para.\n\n***\n\n```mermaid\ngraph TD\n  A --> B\n```\n\nThird para.\n";
constexpr std::string_view kTitleField = "---\ntitle: Mixed\n---\n\n";
constexpr std::string_view kThirdComment = "---\ncomment: 5|Ann|On the third\n---\n\n";

TEST_F(ReviewWindow, StructuralEditsSaveTheReviewDataTheWindowShows) {
  using K = nd::RevisionKind;
  namespace ev = block_editor::events;
  struct Card {
    K kind;
    std::string place;  // "Former block N" or the block's label
    std::string content;
    bool operator==(const Card&) const = default;
  };
  auto cards = [&] {
    std::vector<Card> out;
    for (const auto& r : e().review_state.revisions)
      out.push_back({r.kind,
                     r.kind == K::Deleted ? "Former block " + std::to_string(r.block + 1)
                                          : review_block_label(const_cast<EditorApp&>(e()), r.block, t.app()),
                     review::tracked_change_label(r.text)});
    return out;
  };
  auto backspace = [](ReviewWindow& f, std::size_t block, std::size_t from, std::size_t to) {
    ui::Window& window = f.win->window();
    f.e().block_editors.at(block).update(f.t.app(), [&](be::BlockEditor& ed, ui::Context<be::BlockEditor>& c) {
      ed.selection = {from, to};
      ed.delete_backward(window, c);
    });
    f.t.run_until_parked();
  };
  auto text_of = [](ReviewWindow& f, std::size_t block) { return std::string(f.e().block_editors.at(block).read(f.t.app()).text); };
  struct Case {
    std::string name;
    std::function<void(ReviewWindow&)> edit;
    std::vector<Card> tracked;    // the cards while tracking
    std::size_t comment_block;  // where the comment of the last paragraph goes, once saved
    // The cards once saved and opened again, where they differ: an empty
    // paragraph has no place in the file.
    std::optional<std::vector<Card>> reopened = std::nullopt;
    // Saved from the blocks, not from the source: the writer's own form.
    bool written_from_blocks = false;
  };
  const std::vector<Case> cases = {
      {"Backspace merges an emptied block",
       [&](ReviewWindow& f) {
         backspace(f, 2, 0, text_of(f, 2).size());
         backspace(f, 2, 0, 0);
       },
       {{K::Deleted, "Former block 3", "Second para."}},
       4},
      {"Delete on a divider", [](ReviewWindow& f) { f.emit(3, ev::DeleteBlock{}); },
       {{K::Deleted, "Former block 4", "Divider"}}, 4},
      {"cut across blocks",
       [](ReviewWindow& f) {
         f.with([](EditorApp& ed, ui::Window&, Ctx&) {
           ed.cross_block_selection = editor_app::CrossBlockSelection{1, 5, 2, 12};
         });
         for (std::size_t b : {1u, 2u})
           f.e().block_editors.at(b).update(f.t.app(), [](be::BlockEditor& ed, ui::Context<be::BlockEditor>&) {
             ed.in_document_selection = true;
           });
         f.emit(1, ev::CutSelection{});
       },
       {{K::Modified, "Block 2 · First", "First para."}, {K::Deleted, "Former block 3", "Second para."}},
       4},
      {"Enter splits a paragraph", [](ReviewWindow& f) { f.emit(1, ev::SplitBlock{5}); },
       {{K::Modified, "Block 2 · First", "First para."}, {K::Inserted, "Block 3 · para.", "para."}}, 6},
      {"a new paragraph typed and removed again",
       [&](ReviewWindow& f) {
         f.emit(2, ev::SplitBlock{12});
         f.type(3, 0, "New");
         backspace(f, 3, 0, 3);
         backspace(f, 3, 0, 0);
       },
       {},
       5},
      {"a paste of several paragraphs",
       [](ReviewWindow& f) {
         editor_app::selection::install_selection(f.t.app());
         f.e().block_editors.at(1).update(f.t.app(), [](be::BlockEditor& ed, ui::Context<be::BlockEditor>&) {
           ed.selection = {5, 5};
         });
         f.emit(1, ev::PasteText{"A\n\nB"});
       },
       {{K::Modified, "Block 2 · FirstA", "First para."}, {K::Inserted, "Block 3 · B para.", "B para."}},
       6},
      {"Delete diagram", [](ReviewWindow& f) { f.emit(4, ev::DeleteBlock{}); },
       {{K::Deleted, "Former block 5", "graph TD\n  A --> B"}}, 4},
      {"a paste of several paragraphs after the last one",
       [](ReviewWindow& f) {
         editor_app::selection::install_selection(f.t.app());
         f.emit(5, ev::SplitBlock{11});
         f.emit(6, ev::PasteText{"A\n\nB"});
       },
       {{K::Inserted, "Block 7 · A", "A"}, {K::Inserted, "Block 8 · B", "B"}},
       5},
      {"a paragraph emptied", [&](ReviewWindow& f) { backspace(f, 2, 0, text_of(f, 2).size()); },
       {{K::Modified, "Block 3 · Empty block", "Second para."}}, 4,
       std::vector<Card>{{K::Deleted, "Former block 3", "Second para."}}},
      {"Return twice, then typing",
       [](ReviewWindow& f) {
         f.emit(2, ev::SplitBlock{12});
         f.emit(3, ev::SplitBlock{0});
         f.type(4, 0, "New");
       },
       {{K::Inserted, "Block 4 · Empty block", "Empty block"}, {K::Inserted, "Block 5 · New", "New"}}, 6,
       std::vector<Card>{{K::Inserted, "Block 4 · New", "New"}}},
      {"Return twice, then typing, in a document written from its blocks (as one imported is)",
       [](ReviewWindow& f) {
         f.with([](EditorApp& ed, ui::Window&, Ctx&) { ed.markdown_source.reset(); });
         f.emit(2, ev::SplitBlock{12});
         f.emit(3, ev::SplitBlock{0});
         f.type(4, 0, "New");
       },
       {{K::Inserted, "Block 4 · Empty block", "Empty block"}, {K::Inserted, "Block 5 · New", "New"}}, 6,
       std::vector<Card>{{K::Inserted, "Block 4 · New", "New"}}, true},
  };
  for (const Case& c : cases) {
    for (const bool tracking : {true, false}) {
      SCOPED_TRACE(c.name + (tracking ? ", tracked" : ", comment only"));
      const std::string original = std::string(tracking ? kTitleField : kThirdComment) + std::string(kMixedBlocks);
      open("doc.nuv.md", original);
      if (tracking) start_tracking();
      c.edit(*this);
      if (tracking) {
        EXPECT_EQ(cards(), c.tracked);
      }
      const auto shown_revisions = e().review_state.revisions;
      const auto shown_comments = e().review_state.comments;

      with([](EditorApp& ed, ui::Window& w, Ctx& cx) { editor_app::document_file::save_document(ed, w, cx); });
      const std::string saved = read_file(path);
      const nd::FrontMatterSplit on_disk = nd::split_front_matter(saved);
      ASSERT_TRUE(on_disk.front_matter) << saved;
      if (!c.reopened) {
        EXPECT_EQ(on_disk.front_matter->revisions, shown_revisions) << saved;
        EXPECT_EQ(on_disk.front_matter->comments, shown_comments) << saved;
      }

      // Opened again, the cards say what they said, about the same blocks.
      const std::vector<Card> before = cards();
      open("doc.nuv.md", saved);
      if (tracking) {
        EXPECT_EQ(cards(), c.reopened.value_or(before)) << saved;
      }
      if (!tracking) {
        ASSERT_EQ(e().review_state.comments.size(), 1u) << saved;
        EXPECT_EQ(e().review_state.comments[0].block, c.comment_block) << saved;
        EXPECT_EQ(review_block_label(const_cast<EditorApp&>(e()), c.comment_block, t.app()),
                  "Block " + std::to_string(c.comment_block + 1) + " · Third para.");
        continue;
      }
      if (c.tracked.empty()) {
        EXPECT_EQ(saved, original);
        continue;
      }
      // Restoring every original gives the document back as it was.
      click("review-reject-all");
      EXPECT_EQ(e().status_message, std::string(kAllChangesRejected));
      with([](EditorApp& ed, ui::Window& w, Ctx& cx) { editor_app::document_file::save_document(ed, w, cx); });
      const std::string restored = read_file(path);
      if (c.written_from_blocks) {
        EXPECT_EQ(nd::parse_markdown(restored, true).blocks, nd::parse_markdown(original, true).blocks) << restored;
      } else {
        EXPECT_EQ(restored, original);
      }
    }
  }
}

TEST_F(ReviewWindow, TheReviewColumnNarrowsTheDocumentArea) {
  open("doc.nuv.md", std::string(kRich));
  for (auto mode : {editor_app::ViewMode::Pages, editor_app::ViewMode::Flow}) {
    with([&](EditorApp& ed, ui::Window&, Ctx& cx) {
      ed.view_mode = mode;
      cx.notify();
    });
    auto area = win->bounds("document-area");
    auto column = win->bounds("review-column");
    ASSERT_TRUE(area && column) << static_cast<int>(mode);
    EXPECT_FLOAT_EQ(area->origin.x + area->size.width, column->origin.x) << static_cast<int>(mode);
    EXPECT_FLOAT_EQ(column->origin.x + column->size.width, 1100.0f) << static_cast<int>(mode);
  }
  with([&](EditorApp& ed, ui::Window&, Ctx& cx) {
    ed.view_mode = editor_app::ViewMode::Source;
    cx.notify();
  });
  EXPECT_FALSE(win->bounds("review-column").has_value());
}

TEST_F(ReviewWindow, ReviewActionsOnPlainOrLockedDocumentsChangeNothing) {
  struct Case {
    std::string name;
    bool locked;
    std::string status;
  };
  const Case cases[] = {
      {"plain.md", false, "Save the document as .nuv.md before tracking changes"},
      {"doc.nuv.md", true, "Change tracking is disabled while reading. Unlock beside the filename to edit."},
  };
  for (const Case& c : cases) {
    open(c.name, std::string(kRich));
    with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
      ed.editing_enabled = !c.locked;
      toggle_change_tracking(ed, w, cx);
    });
    EXPECT_FALSE(e().review_state.tracking) << c.name;
    EXPECT_EQ(e().status_message, c.status) << c.name;
    EXPECT_EQ(source(), std::string(kRich)) << c.name;
  }
}

TEST_F(ReviewWindow, CommentsFollowTheirBlocksAcrossEdits) {
  open("doc.nuv.md", std::string(kRich));
  with([](EditorApp& ed, ui::Window&, Ctx&) { ed.focused_block = 4; });
  set_field(e().comment_input, "Check the ending");
  win->click("review-submit-comment");
  ASSERT_EQ(e().review_state.comments.size(), 1u) << e().status_message;
  EXPECT_EQ(e().review_state.comments[0].block, 4u);
  EXPECT_NE(source().find("comment: 4|Reviewer|Check the ending"), std::string::npos) << source();
  EXPECT_EQ(body(source()), std::string(kRich));

  // A paragraph inserted above moves the comment with its block.
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { ed.insert_paragraph_after(0, "", w, cx); });
  ASSERT_EQ(e().review_state.comments[0].block, 5u);
  type(5, 0, "Still ");
  EXPECT_EQ(e().review_state.comments[0].block, 5u);
  click(ui::ElementId("review-comment-go", 0));
  EXPECT_EQ(e().focused_block, std::optional<std::size_t>(5));

  click(ui::ElementId("review-comment-resolve", 0));
  EXPECT_TRUE(e().review_state.comments.empty());
  EXPECT_EQ(source().find("comment:"), std::string::npos);
}

// Backspace at the start of a commented block joins its text to the block
// before: the comment goes with the text, not to the block after it. Undo,
// and Restore all of the tracked join, give it back to its own block.
TEST_F(ReviewWindow, ACommentGoesWithItsBlockJoinedToTheOneBefore) {
  namespace ev = block_editor::events;
  for (const bool tracked : {false, true}) {
    SCOPED_TRACE(tracked ? "tracked" : "not tracked");
    open("doc.nuv.md", std::string(kRich));
    with([](EditorApp& ed, ui::Window&, Ctx&) { ed.focused_block = 3; });
    set_field(e().comment_input, "Check the second");
    win->click("review-submit-comment");
    ASSERT_EQ(e().review_state.comments.size(), 1u) << e().status_message;
    if (tracked) start_tracking();
    emit(3, ev::MergeWithPrevious{});
    ASSERT_EQ(e().blocks()[2].text, "starred itemsecond");
    EXPECT_EQ(e().review_state.comments[0].block, 2u);
    EXPECT_NE(source().find("comment: 2|Reviewer|Check the second"), std::string::npos) << source();
    if (tracked) {
      click("review-reject-all");
      EXPECT_EQ(e().status_message, std::string(kAllChangesRejected));
    } else {
      win->dispatch(editor_host::Undo{});
    }
    EXPECT_EQ(body(source()), std::string(kRich));
    ASSERT_EQ(e().review_state.comments.size(), 1u);
    EXPECT_EQ(e().review_state.comments[0].block, 3u);
  }
}

// With changes tracked, each structural key writes its change into the
// front matter as well: after every key, undo and redo the review's copy of
// the blocks is the window's blocks (what comparing every block would make
// it), and the hidden Source editor, told of the edit and the front-matter
// line, indexes the source as a fresh reading does. Only the editors of the
// blocks a step changed are read.
TEST_F(ReviewWindow, TrackedStructuralKeysKeepTheBlockCopyAndTheSourceEditorInStep) {
  std::string text = "---\ntitle: L\n---\n# List\n\n";
  for (int k = 0; k < 60; ++k) text += "- item " + std::to_string(k) + " caf\u00e9 words\n";
  text += "\n1. one\n2. two\n3. three\n4. four\n";
  open("list.nuv.md", text);
  with([](EditorApp& ed, ui::Window&, Ctx&) { ed.view_mode = editor_app::ViewMode::Flow; });
  start_tracking();
  auto text_of = [&](std::size_t i) { return e().blocks()[i].text.size(); };
  struct Step {
    const char* name;
    std::function<void()> act;
  };
  const Step steps[] = {
      {"Return at the end of an item", [&] { emit(5, be::events::SplitBlock{text_of(5)}); }},
      {"typing in the new item", [&] { type(6, 0, "new"); }},
      {"BackSpace at the start of an item", [&] { emit(9, be::events::MergeWithPrevious{}); }},
      {"Return in a numbered item", [&] { emit(61, be::events::SplitBlock{2}); }},
      {"BackSpace joining numbered items", [&] { emit(63, be::events::MergeWithPrevious{}); }},
      {"Return Return", [&] {
         emit(40, be::events::SplitBlock{text_of(40)});
         emit(41, be::events::SplitBlock{0});
       }},
      {"a block deleted", [&] { emit(20, be::events::DeleteBlock{}); }},
      {"undo", [&] { win->dispatch(editor_host::Undo{}); }},
      {"undo again", [&] { win->dispatch(editor_host::Undo{}); }},
      {"redo", [&] { win->dispatch(editor_host::Redo{}); }},
      {"a key after the redo", [&] { emit(30, be::events::SplitBlock{text_of(30)}); }},
  };
  // The review entries naming each block, their block aside.
  auto entries_by_block = [&] {
    std::vector<std::vector<std::string>> by(e().blocks().size());
    for (const nd::FrontMatterRevision& r : e().review_state.revisions)
      if (r.block < by.size()) by[r.block].push_back(r.text + "|" + r.extra.value_or("") + "|" +
                                                     std::to_string(static_cast<int>(r.kind)));
    for (const nd::FrontMatterComment& c : e().review_state.comments)
      if (c.block < by.size()) by[c.block].push_back(c.author + "|" + c.text);
    for (auto& list : by) std::sort(list.begin(), list.end());
    return by;
  };
  for (const Step& step : steps) {
    const std::uint64_t read = e().block_editors_read(), revision = e().content_revision;
    const std::vector<std::vector<std::string>> entries_before = entries_by_block();
    step.act();
    t.run_until_parked();
    SCOPED_TRACE(step.name);
    // The editors of the blocks the step changed are read, not every one.
    EXPECT_LE(e().block_editors_read() - read, 20u);
    // The step names its blocks to the caches kept per block, and the
    // blocks it says are as before carry the review entries they had.
    const auto edits = e().blocks_edited_since_content(revision);
    ASSERT_TRUE(edits.has_value());
    const auto done = editor_app::block_edits_done(*edits, entries_before.size(), e().blocks().size());
    ASSERT_TRUE(done.has_value());
    const std::vector<std::vector<std::string>> entries_now = entries_by_block();
    for (std::size_t b = 0; b < entries_now.size(); ++b) {
      if (b >= done->from && b < done->to) continue;
      const std::size_t was = b < done->from ? b : static_cast<std::size_t>(static_cast<std::ptrdiff_t>(b) - done->shift);
      ASSERT_LT(was, entries_before.size());
      if (std::find(done->reread.begin(), done->reread.end(), b) != done->reread.end()) continue;
      EXPECT_EQ(entries_now[b], entries_before[was]) << "block " << b;
    }
    ASSERT_TRUE(e().review_state.tracking);
    EXPECT_EQ(e().review_state.blocks, e().blocks());
    EXPECT_EQ(e().blocks(), nd::parse_markdown(source(), true).blocks);
    const source_editor::MarkupEditor& editor = e().source_editor.read(t.app());
    const source_editor::MarkupEditor::TextIndex fresh = source_editor::MarkupEditor::index_text(source());
    EXPECT_TRUE(e().source_editor_holds_source(t.app()));
    EXPECT_EQ(editor.line_ranges, fresh.lines.ranges());
    EXPECT_EQ(editor.line_utf16_starts, fresh.utf16);
  }
  EXPECT_FALSE(e().review_state.revisions.empty());
}

TEST_F(ReviewWindow, OpeningADocumentReplacesTheReviewStateAndTracksItsOwnBlocks) {
  open("first.nuv.md", "---\ncomment: 1|Ann|Look here\n---\nOne\n\nTwo\n");
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { edit_review_comment(ed, 0, w, cx); });
  ASSERT_EQ(state().editing_comment, std::optional<std::size_t>(0));
  ASSERT_EQ(e().comment_input.read(t.app()).text, "Look here");
  start_tracking();
  with([](EditorApp& ed, ui::Window&, Ctx&) { ed.review_state.tracked_changes_visible = true; });

  const std::string second =
      "---\ncomment: 0|Bob|Opening line\nrevision_v2: 2|modified|Earlier third|Cy\n---\n"
      "Alpha\n\nBeta\n\nGamma\n";
  open("second.nuv.md", second);
  EXPECT_FALSE(state().editing_comment.has_value());
  EXPECT_FALSE(state().comment_target_block.has_value());
  EXPECT_EQ(e().comment_input.read(t.app()).text, "");
  EXPECT_TRUE(e().review_state.comments_visible);
  EXPECT_FALSE(e().review_state.tracked_changes_visible);
  EXPECT_TRUE(e().review_state.tracking);  // the window's switch, not the document's
  ASSERT_EQ(e().review_state.comments.size(), 1u);
  EXPECT_EQ(e().review_state.comments[0].author, "Bob");
  ASSERT_EQ(e().review_state.revisions.size(), 1u);
  EXPECT_EQ(e().review_state.revisions[0].block, 2u);
  EXPECT_EQ(source(), second);

  // The first edit of a block keeps this document's version of it.
  type(1, 4, " edited");
  ASSERT_EQ(e().review_state.revisions.size(), 2u);
  const auto& added = e().review_state.revisions[1];
  EXPECT_EQ(added.block, 1u);
  EXPECT_EQ(review::tracked_change_label(added.text), "Beta");
  EXPECT_NE(source().find("revision_v2: 1|modified|"), std::string::npos) << source();

  // A document without review data empties the lists and hides the cards.
  open("third.nuv.md", "Plain\n");
  EXPECT_TRUE(e().review_state.comments.empty());
  EXPECT_TRUE(e().review_state.revisions.empty());
  EXPECT_FALSE(e().review_state.comments_visible);
}

TEST_F(ReviewWindow, LocalFeedbackIsStoredBesideTheDocumentAndNeverInIt) {
  const std::string text = "# Notes\n\nThe first paragraph.\n\nThe second paragraph.\n";
  open("notes.MD", text);
  with([](EditorApp& ed, ui::Window&, Ctx&) { ed.focused_block = 2; });
  ASSERT_TRUE(win->dispatch(editor_host::OpenLocalFeedback{}));
  t.run_until_parked();
  ASSERT_TRUE(state().local.dialog_open) << e().status_message;
  ASSERT_TRUE(state().local.draft_remark.has_value()) << e().status_message;
  EXPECT_TRUE(win->bounds("local-feedback-dialog").has_value());

  set_field(e().comment_input, "Say more here.");
  win->click("local-feedback-submit");
  EXPECT_EQ(e().status_message, std::string(kCommentSavedLocally));
  ASSERT_EQ(state().local.remarks.size(), 1u);
  const std::string id = state().local.remarks[0].id;
  EXPECT_EQ(local_review::remark_quote(state().local.remarks[0]), "The second paragraph.");
  EXPECT_EQ(source(), text);
  EXPECT_EQ(read_file(path), text);
  const fs::path store = dir / "appdata" / "NUV" / local_review::kStoreFileName;
  auto stored = local_review::load_remarks(*local_review::store_path(), path);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->size(), 1u);

  // Edit it, copy the report, then close with Escape and reopen.
  win->click("local-feedback-edit:" + id);
  set_field(e().comment_input, "Say much more here.");
  win->click("local-feedback-submit");
  EXPECT_EQ(state().local.remarks[0].body, "Say much more here.");
  EXPECT_EQ(state().local.remarks[0].id, id);
  win->click("local-feedback-copy");
  ASSERT_TRUE(t.clipboard().read().has_value());
  EXPECT_NE(t.clipboard().read()->text().value_or("").find("Say much more here."), std::string::npos);
  win->keystrokes("escape");
  EXPECT_FALSE(state().local.dialog_open);

  // Go to passage closes the dialog and focuses the block.
  ASSERT_TRUE(win->dispatch(editor_host::OpenLocalFeedback{}));
  t.run_until_parked();
  win->click("local-feedback-go:" + id);
  EXPECT_FALSE(state().local.dialog_open);
  EXPECT_EQ(e().focused_block, std::optional<std::size_t>(2));

  // Resolving the last remark removes the document's entry.
  ASSERT_TRUE(win->dispatch(editor_host::OpenLocalFeedback{}));
  t.run_until_parked();
  win->click("local-feedback-resolve:" + id);
  EXPECT_TRUE(state().local.remarks.empty());
  EXPECT_TRUE(local_review::load_remarks(*local_review::store_path(), path)->empty());
  EXPECT_EQ(source(), text);
}

// Local feedback never edits the document: in the reading lock the comment
// field of a plain document takes typing and the comment is saved; a rich
// document's comment field (its comments are document edits) stays locked.
TEST_F(ReviewWindow, LocalFeedbackIsTypedInTheReadingLock) {
  const std::string text = "# Notes\n\nThe first paragraph.\n";
  struct Case {
    const char* name;
    bool typed;
  } cases[] = {{"plain.md", true}, {"rich.nuv.md", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.name, text);
    with([](EditorApp& ed, ui::Window& w, Ctx& cx) {
      ed.focused_block = 1;
      ed.editing_enabled = false;
      ed.sync_block_editor_modes(cx);
      ed.apply_edit_permission_to_inputs(cx);
      ed.comment_input.read(cx.app()).focus_handle.focus(w);
    });
    EXPECT_EQ(e().comment_input.read(t.app()).read_only, !c.typed);
    if (!c.typed) continue;
    ASSERT_TRUE(win->dispatch(editor_host::OpenLocalFeedback{}));
    t.run_until_parked();
    ASSERT_TRUE(state().local.dialog_open) << e().status_message;
    win->type("Read it twice.");
    EXPECT_EQ(e().comment_input.read(t.app()).text, "Read it twice.");
    win->click("local-feedback-submit");
    EXPECT_EQ(e().status_message, std::string(kCommentSavedLocally));
    ASSERT_EQ(state().local.remarks.size(), 1u);
    EXPECT_EQ(state().local.remarks[0].body, "Read it twice.");
    EXPECT_EQ(source(), text);
    EXPECT_FALSE(e().editing_enabled);
  }
  // While an update is prepared it takes none.
  with([](EditorApp& ed, ui::Window&, Ctx& cx) {
    ed.preparing_update = true;
    ed.apply_edit_permission_to_inputs(cx);
  });
  EXPECT_TRUE(e().comment_input.read(t.app()).read_only);
  with([](EditorApp& ed, ui::Window&, Ctx& cx) {
    ed.preparing_update = false;
    ed.apply_edit_permission_to_inputs(cx);
  });
}

TEST_F(ReviewWindow, WhoTakesLocalFeedback) {
  struct Case {
    std::string name;
    bool takes;
  };
  const Case cases[] = {{"a.md", true}, {"b.MD", true}, {"c.Markdown", true}, {"d.nuv.md", false}, {"e.txt", false}};
  for (const Case& c : cases) {
    open(c.name, "Text.\n");
    EXPECT_EQ(uses_local_feedback(e(), t.app()), c.takes) << c.name;
  }
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { open_local_feedback(ed, w, cx); });
  EXPECT_EQ(e().status_message, std::string(kOpenPlainMarkdown));
  EXPECT_FALSE(state().local.dialog_open);
}

TEST_F(ReviewWindow, DamagedStoreIsRefusedWithAMessageAndKept) {
  auto store = local_review::store_path();
  ASSERT_TRUE(store.has_value());
  fs::create_directories(fs::path(*store).parent_path());
  const std::string damaged = "{\"schema\":1,\"files\":{";
  std::ofstream(*store, std::ios::binary) << damaged;
  const std::string text = "Para one.\n\nPara two.\n";
  open("notes.md", text);
  with([](EditorApp& ed, ui::Window&, Ctx&) { ed.focused_block = 0; });
  ASSERT_TRUE(win->dispatch(editor_host::OpenLocalFeedback{}));
  t.run_until_parked();
  EXPECT_TRUE(e().status_message.starts_with(kLocalFeedbackPrefix)) << e().status_message;
  ASSERT_TRUE(state().local.last_error.has_value());
  EXPECT_TRUE(win->bounds("local-feedback-error").has_value());

  set_field(e().comment_input, "Keep me.");
  win->click("local-feedback-submit");
  EXPECT_TRUE(e().status_message.starts_with(kFeedbackNotSaved)) << e().status_message;
  EXPECT_EQ(e().comment_input.read(t.app()).text, "Keep me.");
  EXPECT_EQ(read_file(*store), damaged);
  EXPECT_EQ(source(), text);
}

TEST_F(ReviewWindow, SavingTheFeedbackFileChecksTheDestinationAndTheDocument) {
  const std::string text = "Para one.\n\nPara two.\n";
  open("notes.md", text);
  with([](EditorApp& ed, ui::Window&, Ctx&) { ed.focused_block = 1; });
  ASSERT_TRUE(win->dispatch(editor_host::OpenLocalFeedback{}));
  t.run_until_parked();
  set_field(e().comment_input, "Fine.");
  win->click("local-feedback-submit");

  struct Case {
    std::string destination;  // empty: the document itself
    std::string status_prefix;
  };
  const Case cases[] = {
      {"feedback.md", std::string(kFeedbackSaved)},
      {"", std::string(kFeedbackNotSaved)},
  };
  for (const Case& c : cases) {
    const std::string dest = c.destination.empty() ? path : (dir / c.destination).string();
    t.dialogs().answer_save_file(dest);
    win->click("local-feedback-save");
    t.run_until_parked();
    EXPECT_TRUE(e().status_message.starts_with(c.status_prefix)) << c.destination << ": " << e().status_message;
  }
  EXPECT_NE(read_file(dir / "feedback.md").find("Fine."), std::string::npos);
  EXPECT_EQ(read_file(path), text);
}

}  // namespace
}  // namespace nuv::editor_app_review

namespace nuv::editor_app_review {
namespace {

// Six paragraphs as the writer writes them; the pending item sits on the
// fifth ("P5 five.").
const std::vector<std::string> kSix = {"P1 one.", "P2 two.", "P3 three.", "P4 four.", "P5 five.", "P6 six."};

std::string joined(const std::vector<std::string>& paragraphs) {
  std::string out;
  for (const std::string& p : paragraphs) out += (out.empty() ? "" : "\n\n") + p;
  return out + "\n";
}

std::string annotation(std::string text) {
  nd::BlockData b;
  b.text = std::move(text);
  return nd::write_block_annotation(b);
}

// A rich document with one pending item on its file, and what the item
// names: the paragraph its card shows (for a deletion, the paragraph now at
// its place) and what restoring it does to a body.
struct Pending {
  std::string name;
  std::vector<std::string> paragraphs;  // the body on disk
  nd::FrontMatter front_matter;
  std::string named;                    // the start of the paragraph the card names
  std::function<std::string(std::string)> restore;  // the body after Restore all
};

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::vector<Pending> pending_rows() {
  std::vector<Pending> rows;
  {
    Pending p{"modified", kSix, {}, "P5 five. More.", {}};
    p.paragraphs[4] = "P5 five. More.";
    p.front_matter.revisions = {{annotation("P5 five."), "Ann", 4, nd::RevisionKind::Modified}};
    p.restore = [](std::string body) {
      const std::size_t at = body.find("P5 five. More.");
      return body.replace(at, body.find('\n', at) - at, "P5 five.");
    };
    rows.push_back(std::move(p));
  }
  {
    Pending p{"deleted", kSix, {}, "P6 six.", {}};
    p.paragraphs.erase(p.paragraphs.begin() + 4);
    p.front_matter.revisions = {{annotation("P5 five."), "Ann", 4, nd::RevisionKind::Deleted}};
    p.restore = [](std::string body) { return replaced(body, "P6 six.", "P5 five.\n\nP6 six."); };
    rows.push_back(std::move(p));
  }
  {
    Pending p{"inserted", kSix, {}, "New para.", {}};
    p.paragraphs.insert(p.paragraphs.begin() + 5, "New para.");
    p.front_matter.revisions = {{annotation("New para."), "Ann", 5, nd::RevisionKind::Inserted}};
    p.restore = [](std::string body) {
      const std::size_t at = body.find("New para.");
      return body.erase(at, body.find('\n', at) + 2 - at);
    };
    rows.push_back(std::move(p));
  }
  {
    Pending p{"comment", kSix, {}, "P5 five.", [](std::string body) { return body; }};
    p.front_matter.comments = {{"Ann", "Check this", 4}};
    rows.push_back(std::move(p));
  }
  return rows;
}

// Edits made to the text from elsewhere (Source, the file on disk): one
// above the pending item, and one of the paragraph the item names.
struct OutsideEdit {
  std::string name;
  std::function<std::pair<std::string, std::string>(const Pending&)> change;  // from, to
};

const std::vector<OutsideEdit>& outside_edits() {
  static const std::vector<OutsideEdit> edits = {
      {"delete above", [](const Pending&) { return std::pair<std::string, std::string>{"P2 two.\n\n", ""}; }},
      {"insert above",
       [](const Pending&) { return std::pair<std::string, std::string>{"P2 two.\n\n", "P2 two.\n\nAdded.\n\n"}; }},
      {"edit the named paragraph",
       [](const Pending& p) { return std::pair<std::string, std::string>{p.named, p.named + " Again."}; }},
  };
  return edits;
}

// The comment or change of a row, wherever it is.
std::size_t item_block(const EditorApp& e) {
  return e.review_state.comments.empty() ? e.review_state.revisions.at(0).block : e.review_state.comments.at(0).block;
}

TEST_F(ReviewWindow, ReviewDataFollowsItsParagraphThroughSourceEdits) {
  for (const Pending& p : pending_rows()) {
    for (const OutsideEdit& edit : outside_edits()) {
      SCOPED_TRACE(p.name + ", " + edit.name);
      open("doc.nuv.md", nd::source_document::replace_front_matter(joined(p.paragraphs), p.front_matter));
      start_tracking();
      set_mode(editor_modes::EditorMode::Source);
      const auto [from, to] = edit.change(p);
      source_edit(from, to);
      set_mode(editor_modes::EditorMode::Flow);
      ASSERT_EQ(e().view_mode, editor_app::ViewMode::Flow);
      const std::string named = edit.name == "edit the named paragraph" ? p.named + " Again." : p.named;
      const std::size_t block = item_block(e());
      EXPECT_EQ(card_label(block), review::review_block_label(block, &e().blocks()[std::min(block, e().blocks().size() - 1)]));
      ASSERT_LT(block, e().blocks().size());
      EXPECT_TRUE(std::string_view(e().blocks()[block].text).starts_with(named)) << e().blocks()[block].text.view();
      // The file says the same once saved.
      EXPECT_NE(source().find(": " + std::to_string(block) + "|"), std::string::npos) << source();
      const std::string edited = body(source());
      if (p.front_matter.revisions.empty()) continue;
      click("review-reject-all");
      EXPECT_EQ(e().status_message, std::string(kAllChangesRejected));
      EXPECT_EQ(body(source()), p.restore(edited));
    }
  }
}

// Edits of lists and quotes made from elsewhere (Source, the file on disk)
// around a commented block, in a document whose last paragraph holds a
// tracked change: the comment names the block that holds its text, or
// "Missing block" when its block is gone; the change stays on its paragraph.
struct ListEdit {
  std::string name;
  std::string list;       // between "Intro paragraph." and "End paragraph."
  std::string commented;  // the start of the block the comment is on
  std::vector<std::pair<std::string, std::string>> edits;  // from, to
  std::string keeps;  // the start of the block the comment names after; empty: none
};

const std::string kListIntro = "Intro paragraph.\n\n", kListEnd = "\n\nEnd paragraph.";

const std::vector<ListEdit>& list_edits() {
  static const std::vector<ListEdit> rows = {
      {"an item added above an item that takes in the next one",
       "- Ship the release notes today\n- Tag it",
       "Ship the release",
       {{"- Ship the release notes today\n- Tag it", "- Write the draft\n- Ship the release notes today - Tag it"}},
       "Ship the release notes today - Tag it"},
      {"the same in a quote",
       "> Note this.\n> - Ship the release notes today\n> - Tag it",
       "Ship the release",
       {{"> - Ship the release notes today\n> - Tag it",
         "> - Write the draft\n> - Ship the release notes today - Tag it"}},
       "Ship the release notes today - Tag it"},
      {"a numbered item counted anew when two items above it are joined",
       "1. Check the first file\n2. Check the second file\n3. Check the third file",
       "Check the third",
       {{"file\n2. Check the second", "file 2. Check the second"}},
       "Check the third file"},
      {"a task joined onto the one above and an unlike item added below",
       "- [ ] Pack the bags\n- [x] Book the train",
       "Book the train",
       {{"- [ ] Pack the bags\n- [x] Book the train", "- [ ] Pack the bags - [x] Book the train\n- Call home"}},
       ""},
  };
  return rows;
}

std::size_t block_starting(const std::vector<nd::BlockData>& blocks, std::string_view start) {
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (std::string_view(blocks[i].text).starts_with(start)) return i;
  return blocks.size();
}

// The window and its file once the edits of `row` are in, and what Restore
// all does then.
void expect_review_follows(ReviewWindow& f, const ListEdit& row) {
  const auto& blocks = f.e().blocks();
  ASSERT_EQ(f.e().review_state.comments.size(), 1u);
  ASSERT_EQ(f.e().review_state.revisions.size(), 1u);
  const std::size_t comment = f.e().review_state.comments[0].block;
  if (row.keeps.empty()) {
    EXPECT_EQ(f.card_label(comment), "Missing block");
  } else {
    ASSERT_LT(comment, blocks.size());
    EXPECT_TRUE(std::string_view(blocks[comment].text).starts_with(row.keeps)) << blocks[comment].text.view();
    EXPECT_EQ(f.card_label(comment), review::review_block_label(comment, &blocks[comment]));
  }
  const std::size_t change = f.e().review_state.revisions[0].block;
  ASSERT_LT(change, blocks.size());
  EXPECT_EQ(blocks[change].text.view(), "End paragraph. More.");
  // The file says what the window shows, and reads back as the window's blocks.
  const std::string text = f.source();
  const std::optional<nd::FrontMatter> front = nd::split_front_matter(text).front_matter;
  ASSERT_TRUE(front.has_value()) << text;
  EXPECT_EQ(front->comments, f.e().review_state.comments) << text;
  EXPECT_EQ(front->revisions, f.e().review_state.revisions) << text;
  EXPECT_EQ(blocks, nd::parse_markdown(text, true).blocks);
  std::string edited = body(text);
  f.win->click("review-tab-changes");
  f.click("review-reject-all");
  EXPECT_EQ(f.e().status_message, std::string(kAllChangesRejected));
  EXPECT_EQ(body(f.source()), replaced(edited, "End paragraph. More.", "End paragraph."));
}

TEST_F(ReviewWindow, ReviewDataFollowsItsBlockThroughSourceEditsOfListsAndQuotes) {
  for (const ListEdit& row : list_edits()) {
    SCOPED_TRACE(row.name);
    const std::string doc = kListIntro + row.list + kListEnd + "\n";
    const std::vector<nd::BlockData> parsed = nd::parse_markdown(doc, true).blocks;
    nd::FrontMatter front;
    front.comments = {{"Ann", "Check this", block_starting(parsed, row.commented)}};
    open("doc.nuv.md", nd::source_document::replace_front_matter(doc, front));
    start_tracking();
    type(parsed.size() - 1, std::string_view("End paragraph.").size(), " More.");
    set_mode(editor_modes::EditorMode::Source);
    for (const auto& [from, to] : row.edits) source_edit(from, to);
    set_mode(editor_modes::EditorMode::Flow);
    ASSERT_EQ(e().view_mode, editor_app::ViewMode::Flow);
    expect_review_follows(*this, row);
  }
}

// A paragraph deleted in Source takes its comment and its change along: the
// card says "Missing block", the status says why, and Restore writes over no
// other paragraph.
TEST_F(ReviewWindow, ReviewDataOfAParagraphDeletedInSourceIsNeverMovedOntoAnother) {
  for (const Pending& p : pending_rows()) {
    if (p.name == "deleted") continue;
    SCOPED_TRACE(p.name);
    open("doc.nuv.md", nd::source_document::replace_front_matter(joined(p.paragraphs), p.front_matter));
    start_tracking();
    set_mode(editor_modes::EditorMode::Source);
    source_edit(p.named + "\n\n", "");
    set_mode(editor_modes::EditorMode::Flow);
    const std::size_t block = item_block(e());
    EXPECT_EQ(card_label(block), "Missing block");
    EXPECT_NE(e().status_message.find("lost its block"), std::string::npos) << e().status_message;
    const std::string edited = body(source());
    if (p.front_matter.revisions.empty()) continue;
    click("review-reject-all");
    EXPECT_EQ(body(source()), edited);
  }
}

// An undo that crosses the switch into or out of Source gives back the
// comments and changes of the moment undone, and they keep naming the
// paragraphs they named then, whichever view the next edits are made in.
TEST_F(ReviewWindow, ReviewDataFollowsItsParagraphThroughUndoAcrossSource) {
  namespace ev = block_editor::events;
  struct Row {
    std::string name;
    bool tracked;
    std::function<void(ReviewWindow&)> steps;
  };
  auto undo = [](ReviewWindow& f) { f.with([](EditorApp& ed, ui::Window& w, Ctx& cx) { ed.undo(w, cx); }); };
  const std::vector<Row> rows = {
      {"undo in Source of a Flow edit",
       false,
       [&](ReviewWindow& f) {
         f.emit(1, ev::DeleteBlock{});
         f.set_mode(editor_modes::EditorMode::Source);
         undo(f);
         f.source_edit("P6 six.", "P6 six. Later.");
         f.set_mode(editor_modes::EditorMode::Flow);
       }},
      {"undo in Source of a Flow edit, tracked",
       true,
       [&](ReviewWindow& f) {
         f.emit(1, ev::DeleteBlock{});
         f.set_mode(editor_modes::EditorMode::Source);
         undo(f);
         f.set_mode(editor_modes::EditorMode::Flow);
       }},
      {"undo in Flow of the second of two Source edits",
       false,
       [&](ReviewWindow& f) {
         f.set_mode(editor_modes::EditorMode::Source);
         f.source_edit("P1 one.\n\n", "");
         f.source_edit("P2 two.", "P2 two. More.");
         f.set_mode(editor_modes::EditorMode::Flow);
         undo(f);
       }},
      {"undo in Source after leaving it and coming back",
       false,
       [&](ReviewWindow& f) {
         f.set_mode(editor_modes::EditorMode::Source);
         f.source_edit("P1 one.\n\n", "");
         f.source_edit("P2 two.", "P2 two. More.");
         f.set_mode(editor_modes::EditorMode::Flow);
         f.set_mode(editor_modes::EditorMode::Source);
         undo(f);
         f.set_mode(editor_modes::EditorMode::Flow);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    nd::FrontMatter front;
    front.comments = {{"Ann", "Check this", 3}};
    open("doc.nuv.md", nd::source_document::replace_front_matter(joined(kSix), front));
    if (row.tracked) start_tracking();
    row.steps(*this);
    ASSERT_EQ(e().view_mode, editor_app::ViewMode::Flow);
    ASSERT_EQ(e().review_state.comments.size(), 1u);
    const std::size_t block = e().review_state.comments[0].block;
    ASSERT_LT(block, e().blocks().size());
    EXPECT_EQ(e().blocks()[block].text.view(), "P4 four.");
    // The file says the same.
    EXPECT_NE(source().find(": " + std::to_string(block) + "|"), std::string::npos) << source();
  }
}

}  // namespace
}  // namespace nuv::editor_app_review

namespace nuv::editor_app_review {
namespace {

// The window with the poll of its file and the status bar's actions.
class ReviewFromDisk : public ReviewWindow {
 public:
  void install_more() override {
    // Past the first start: no welcome dialog over the window.
    const std::optional<std::string> settings = app_state::settings_path();
    ASSERT_TRUE(settings.has_value());
    fs::create_directories(fs::path(*settings).parent_path());
    std::ofstream(*settings, std::ios::binary) << "onboarding_v1=completed\n";
    file_lifecycle::install_file_lifecycle(t.app());
    editor_app::document_file::install_document_file(t.app());
    external_refresh::install_external_refresh(t.app());
    editor_modes::install_mode_hooks(t.app());
  }
  void open_file(const std::string& text) {
    path = (dir / "doc.nuv.md").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
      file_lifecycle::open_path(ed, path, false, false, w, cx);
      ed.editing_enabled = true;
      ed.apply_edit_permission_to_inputs(cx);
    });
  }
  void write_disk(const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    t.advance_clock(external_refresh::kPollInterval);
    t.run_until_parked();
  }
};

TEST_F(ReviewFromDisk, ReviewDataFollowsItsParagraphThroughAMergeOrAReloadFromDisk) {
  for (const bool merge : {true, false}) {
    for (const Pending& p : pending_rows()) {
      for (const OutsideEdit& edit : outside_edits()) {
        SCOPED_TRACE(std::string(merge ? "merge, " : "load disk, ") + p.name + ", " + edit.name);
        const std::string file = nd::source_document::replace_front_matter(joined(p.paragraphs), p.front_matter);
        open_file(file);
        ASSERT_EQ(source(), file);
        // A local edit far from the item: the disk version is merged in.
        if (merge) type(0, 0, "Mine ");
        const auto [from, to] = edit.change(p);
        std::string disk = file;
        const std::size_t at = disk.find(from, nd::source_document::front_matter_range(disk)->end);
        disk.replace(at, from.size(), to);
        write_disk(disk);
        if (merge) {
          ASSERT_TRUE(t.app().global<editor_app::EditorAppHooks>().external_change_offer(e(), t.app()).clean_merge);
          with([](EditorApp& ed, ui::Window& w, Ctx& cx) { external_refresh::apply_version_merge(ed, w, cx); });
        } else {
          with([](EditorApp& ed, ui::Window& w, Ctx& cx) { external_refresh::load_disk_version(ed, w, cx); });
        }
        ASSERT_EQ(e().blocks().size(), nd::parse_markdown(disk, true).blocks.size()) << e().status_message;
        const std::string named = edit.name == "edit the named paragraph" ? p.named + " Again." : p.named;
        const std::size_t block = item_block(e());
        ASSERT_LT(block, e().blocks().size());
        EXPECT_TRUE(std::string_view(e().blocks()[block].text).starts_with(named)) << e().blocks()[block].text.view();
        EXPECT_NE(source().find(": " + std::to_string(block) + "|"), std::string::npos) << source();
        const std::string edited = body(source());
        if (p.front_matter.revisions.empty()) continue;
        win->click("review-tab-changes");
        click("review-reject-all");
        EXPECT_EQ(e().status_message, std::string(kAllChangesRejected));
        EXPECT_EQ(body(source()), p.restore(edited));
      }
    }
  }
}

TEST_F(ReviewFromDisk, ReviewDataFollowsItsBlockThroughAMergeOrAReloadOfListsAndQuotes) {
  for (const bool merge : {true, false}) {
    for (const ListEdit& row : list_edits()) {
      SCOPED_TRACE(std::string(merge ? "merge, " : "load disk, ") + row.name);
      const std::string doc = kListIntro + row.list + kListEnd + " More.\n";
      const std::vector<nd::BlockData> parsed = nd::parse_markdown(doc, true).blocks;
      nd::FrontMatter front;
      front.comments = {{"Ann", "Check this", block_starting(parsed, row.commented)}};
      front.revisions = {{annotation("End paragraph."), "Ann", parsed.size() - 1, nd::RevisionKind::Modified}};
      const std::string file = nd::source_document::replace_front_matter(doc, front);
      open_file(file);
      // A local edit far from the list: the disk version is merged in.
      if (merge) type(0, 0, "Mine ");
      std::string disk = file;
      for (const auto& [from, to] : row.edits) {
        const std::size_t at = disk.find(from, nd::source_document::front_matter_range(disk)->end);
        ASSERT_NE(at, std::string::npos) << from;
        disk.replace(at, from.size(), to);
      }
      write_disk(disk);
      if (merge) {
        ASSERT_TRUE(t.app().global<editor_app::EditorAppHooks>().external_change_offer(e(), t.app()).clean_merge);
        with([](EditorApp& ed, ui::Window& w, Ctx& cx) { external_refresh::apply_version_merge(ed, w, cx); });
      } else {
        with([](EditorApp& ed, ui::Window& w, Ctx& cx) { external_refresh::load_disk_version(ed, w, cx); });
      }
      expect_review_follows(*this, row);
    }
  }
}

}  // namespace
}  // namespace nuv::editor_app_review

namespace nuv::editor_app_review {
namespace {

namespace ev = block_editor::events;

const std::string kFive = "P1 one.\n\nP2 two.\n\nP3 three.\n\nP4 four.\n\nP5 five.\n";

std::vector<std::string> block_texts(ReviewWindow& f) {
  std::vector<std::string> texts;
  for (const auto& ed : f.e().block_editors) texts.emplace_back(ed.read(f.t.app()).text);
  return texts;
}

// Selects from (block, offset) to (block, offset) across blocks.
void select_across(ReviewWindow& f, std::size_t a, std::size_t ao, std::size_t b, std::size_t bo) {
  f.with([&](EditorApp& ed, ui::Window&, Ctx&) { ed.cross_block_selection = editor_app::CrossBlockSelection{a, ao, b, bo, false}; });
}

// Empties a block's text as selecting it and pressing BackSpace does.
void clear_text(ReviewWindow& f, std::size_t block) {
  ui::Window& window = f.win->window();
  f.e().block_editors.at(block).update(f.t.app(), [&](be::BlockEditor& ed, ui::Context<be::BlockEditor>& c) {
    ed.selection = {0, ed.text.size()};
    ed.replace_text_in_range(std::nullopt, "", window, c);
  });
  f.t.run_until_parked();
}

// Several blocks deleted at one place come back in their order, whichever
// way their changes are restored.
TEST_F(ReviewWindow, DeletionsAtOnePlaceComeBackInTheirOrder) {
  struct Case {
    std::string name;
    std::function<void(ReviewWindow&)> edit;
  };
  const std::vector<Case> cases = {
      {"two upward merges",
       [](ReviewWindow& f) {
         f.emit(2, ev::MergeWithPrevious{});
         f.emit(1, ev::MergeWithPrevious{});
       }},
      {"three upward merges",
       [](ReviewWindow& f) {
         f.emit(3, ev::MergeWithPrevious{});
         f.emit(2, ev::MergeWithPrevious{});
         f.emit(1, ev::MergeWithPrevious{});
       }},
      {"delete twice forward",
       [](ReviewWindow& f) {
         f.emit(1, ev::DeleteBlock{});
         f.emit(1, ev::DeleteBlock{});
       }},
      {"bottom-up deletes",
       [](ReviewWindow& f) {
         f.emit(2, ev::DeleteBlock{});
         f.emit(1, ev::DeleteBlock{});
       }},
      {"bottom-up, emptied then merged away",
       [](ReviewWindow& f) {
         clear_text(f, 2);
         f.emit(2, ev::MergeWithPrevious{});
         clear_text(f, 1);
         f.emit(1, ev::MergeWithPrevious{});
       }},
      {"a selection over three blocks",
       [](ReviewWindow& f) {
         select_across(f, 1, 3, 3, 2);
         f.emit(1, ev::TypeOverDocumentSelection{""});
       }},
      {"a forward delete then an upward merge",
       [](ReviewWindow& f) {
         f.emit(1, ev::DeleteBlock{});
         f.emit(1, ev::MergeWithPrevious{});
       }},
      {"deletions on both sides, then the block between",
       [](ReviewWindow& f) {
         f.emit(3, ev::DeleteBlock{});
         f.emit(1, ev::DeleteBlock{});
         f.emit(1, ev::DeleteBlock{});
       }},
  };
  enum class Restore { All, InListOrder, Reversed };
  for (const Case& c : cases) {
    for (const Restore how : {Restore::All, Restore::InListOrder, Restore::Reversed}) {
      SCOPED_TRACE(c.name + (how == Restore::All ? ", all" : how == Restore::InListOrder ? ", in list order" : ", reversed"));
      open("doc.nuv.md", kFive);
      start_tracking();
      c.edit(*this);
      ASSERT_LT(e().block_editors.size(), 5u);
      ASSERT_FALSE(e().review_state.revisions.empty());
      if (how == Restore::All) {
        click("review-reject-all");
      } else {
        while (!e().review_state.revisions.empty()) {
          const std::size_t before = e().review_state.revisions.size();
          with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
            reject_tracked_change(ed, how == Restore::InListOrder ? 0 : before - 1, w, cx);
          });
          ASSERT_EQ(e().review_state.revisions.size(), before - 1) << e().status_message;
        }
      }
      EXPECT_EQ(block_texts(*this), (std::vector<std::string>{"P1 one.", "P2 two.", "P3 three.", "P4 four.", "P5 five."}));
      EXPECT_EQ(body(source()), kFive);
    }
  }
}

// A selection from the start of a block to the start of a later one takes
// the blocks in front away whole: the later block keeps its kind, its text
// and its comment, and the cards read what the user removed.
TEST_F(ReviewWindow, ASelectionUpToTheStartOfABlockRemovesTheBlocksInFront) {
  struct Case {
    std::string name;
    std::function<void(ReviewWindow&)> remove;
  };
  const std::vector<Case> cases = {
      {"BackSpace",
       [](ReviewWindow& f) {
         select_across(f, 1, 0, 2, 0);
         f.emit(1, ev::TypeOverDocumentSelection{""});
       }},
      {"Ctrl+X",
       [](ReviewWindow& f) {
         select_across(f, 1, 0, 2, 0);
         f.e().block_editors.at(1).update(f.t.app(), [](be::BlockEditor& b, ui::Context<be::BlockEditor>&) {
           b.in_document_selection = true;
         });
         f.emit(1, ev::CutSelection{});
       }},
  };
  const std::string document = "---\ncomment: 2|Ann|About three\n---\n\n# P1 one.\n\nP2 two.\n\nP3 three.\n\nP4 four.\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open("doc.nuv.md", document);
    start_tracking();
    c.remove(*this);
    EXPECT_EQ(block_texts(*this), (std::vector<std::string>{"P1 one.", "P3 three.", "P4 four."}));
    EXPECT_EQ(e().block_editors[0].read(t.app()).block_type.kind, nd::BlockType::Kind::Heading1);
    ASSERT_EQ(e().review_state.comments.size(), 1u);
    EXPECT_EQ(e().review_state.comments[0].block, 1u);
    ASSERT_EQ(e().review_state.revisions.size(), 1u);
    EXPECT_EQ(e().review_state.revisions[0].kind, nd::RevisionKind::Deleted);
    EXPECT_EQ(e().review_state.revisions[0].block, 1u);
    EXPECT_EQ(body(source()), "# P1 one.\n\nP3 three.\n\nP4 four.\n");
    click("review-reject-all");
    EXPECT_EQ(body(source()), body(document));
    EXPECT_EQ(e().review_state.comments[0].block, 2u);
  }
}

}  // namespace
}  // namespace nuv::editor_app_review

namespace nuv::editor_app_review {
namespace {

// The comment of a paragraph merged away or deleted while tracked goes back
// onto that paragraph when it is restored.
TEST_F(ReviewWindow, ARestoredParagraphGetsItsCommentsBack) {
  namespace ev = block_editor::events;
  struct Case {
    std::string name;
    std::size_t commented;
    std::function<void(ReviewWindow&)> remove;
  };
  const std::vector<Case> cases = {
      {"BackSpace merge", 1, [](ReviewWindow& f) { f.emit(1, ev::MergeWithPrevious{}); }},
      {"deleted", 1, [](ReviewWindow& f) { f.emit(1, ev::DeleteBlock{}); }},
      {"the last deleted", 2, [](ReviewWindow& f) { f.emit(2, ev::DeleteBlock{}); }},
  };
  for (const Case& c : cases) {
    for (const bool all : {true, false}) {
      SCOPED_TRACE(c.name + (all ? ", Restore all" : ", Restore block"));
      const std::string document = "---\ncomment: " + std::to_string(c.commented) +
                                   "|Ann|About it\n---\n\nP1 one.\n\nP2 two.\n\nP3 three.\n";
      open("doc.nuv.md", document);
      start_tracking();
      c.remove(*this);
      ASSERT_EQ(e().block_editors.size(), 2u);
      if (all) {
        click("review-reject-all");
      } else {
        while (!e().review_state.revisions.empty())
          with([](EditorApp& ed, ui::Window& w, Ctx& cx) { reject_tracked_change(ed, 0, w, cx); });
      }
      EXPECT_EQ(body(source()), body(document));
      ASSERT_EQ(e().review_state.comments.size(), 1u);
      EXPECT_EQ(e().review_state.comments[0].block, c.commented);
    }
  }
}

}  // namespace
}  // namespace nuv::editor_app_review

namespace nuv::editor_app_review {
namespace {

// A divider deleted while tracked comes back as its own line: the change
// keeps it (also in the file), and restoring it writes it again.
TEST_F(ReviewWindow, ARestoredDividerKeepsItsOwnLine) {
  namespace ev = block_editor::events;
  const std::string document = "P1 one.\n\n---\n\nP2 two.\n\n- - -\n\nP3 last.\n";
  for (const bool all : {true, false}) {
    SCOPED_TRACE(all ? "Restore all" : "Restore block");
    open("doc.nuv.md", document);
    start_tracking();
    emit(3, ev::DeleteBlock{});
    emit(1, ev::DeleteBlock{});
    ASSERT_EQ(e().review_state.revisions.size(), 2u);
    EXPECT_NE(source().find("nuv-block:left\\|---\\n"), std::string::npos) << source();
    EXPECT_NE(source().find("nuv-block:left\\|- - -\\n"), std::string::npos) << source();
    if (all) {
      click("review-reject-all");
    } else {
      while (!e().review_state.revisions.empty())
        with([](EditorApp& ed, ui::Window& w, Ctx& cx) { reject_tracked_change(ed, 0, w, cx); });
    }
    EXPECT_EQ(body(source()), document);
  }
}

// The last item of a list and the quote after it, both edited while
// tracked: Restore all writes both back, and the file is as it was.
TEST_F(ReviewWindow, RestoreAllOfTheLastItemAndTheQuoteAfterItGivesBackTheFile) {
  const std::string document = "# T\n\nIntro.\n\n- one\n- three two\n\n> two quoted\n\nPara end.\n";
  open("doc.nuv.md", document);
  start_tracking();
  type(3, 0, "A ");
  type(4, 0, "B ");
  ASSERT_EQ(e().review_state.revisions.size(), 2u);
  click("review-reject-all");
  EXPECT_EQ(e().status_message, std::string(kAllChangesRejected));
  EXPECT_EQ(body(source()), document);
}

// Two blocks edited while tracked, in shapes whose blocks the source
// cannot write back as one stretch (items of several levels, an item
// holding code between two items, a quote in a quote, task items of two
// lists) or would write in another form (an underlined heading, character
// references): Restore all gives back the file all the same.
TEST_F(ReviewWindow, RestoreAllOfTwoEditedBlocksGivesBackTheFile) {
  struct Row {
    std::string document;
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
  };
  const std::vector<Row> rows = {
      {"* Requirements\n  - a compiler\n  - CMake\n    + Ninja\n* Optional:\n  1. ccache\n  2. tidy\n\nEnd.\n",
       {{1, 3}, {2, 3}, {3, 4}, {4, 6}, {0, 2}}},
      {"1. Download.\n2. Unpack it:\n   ```sh\n   tar xf a.tgz\n   ```\n3. Run it.\n\nEnd.\n", {{0, 3}, {1, 3}}},
      {"> **Note:** the installer.\n> It writes a log.\n>\n> > Nested quotes.\n\nEnd.\n", {{0, 1}, {0, 2}}},
      {"- [x] Collect\n- [ ] Review\n  - [ ] Sign-off\n1. [ ] Publish\n\nEnd.\n", {{2, 3}, {1, 3}}},
      // A heading underlined stays so; references stay references.
      {"3. Run it.\n\nSetup\n-----\n\n* Requirements\n", {{0, 1}, {1, 2}}},
      {"Copyright &copy; 2026, 5 &amp; up.\n\nA &lt;tag&gt; here.\n", {{0, 1}}},
  };
  for (const Row& row : rows) {
    for (const auto& [i, j] : row.pairs) {
      SCOPED_TRACE(row.document + " blocks " + std::to_string(i) + ", " + std::to_string(j));
      open("doc.nuv.md", row.document);
      start_tracking();
      type(i, 0, "A ");
      type(j, 0, "B ");
      ASSERT_EQ(e().review_state.revisions.size(), 2u) << e().status_message;
      click("review-reject-all");
      EXPECT_EQ(e().status_message, std::string(kAllChangesRejected));
      EXPECT_EQ(body(source()), row.document);
      EXPECT_TRUE(e().review_state.revisions.empty());
    }
  }
}

// A task ticked and a table's cell typed in, both tracked, next to each
// other: Restore all gives each block back in its own bytes (the table's
// delimiter row and its other cells as written), not the two written anew
// as one stretch.
TEST_F(ReviewWindow, RestoreAllOfATickedTaskAndATableBesideItKeepsTheirBytes) {
  const std::string body_then = "# Tasks\n\n- [ ] one\n- [ ] two\n\n| A | B |\n|---|---|\n| five up | _em_ |\n\nEnd.\n";
  const std::string document =
      "---\ntitle: T\n"
      "revision_v2: 2|modified|nuv-block:left\\|* [ ] two\\n\\n|Reviewer\n"
      "revision_v2: 3|modified|nuv-block:left\\|\\| A \\| B \\|\\n\\| --- \\| --- \\|\\n\\| five up \\| *em* "
      "\\|\\n\\n|Reviewer\n"
      "---\n\n# Tasks\n\n- [ ] one\n- [x] two\n\n| A | B |\n|---|---|\n| five up more | _em_ |\n\nEnd.\n";
  restore_all_of_opened(document, 2);
  EXPECT_EQ(body(source()), body_then);
}

// Opened again (the window no longer holds the file as it was before the
// changes), Restore all of items cut from the end of a tight list with the
// quote after them, and of the item the cut ended in, gives the items back
// on that list, tight, with the quote behind a blank line.
TEST_F(ReviewWindow, RestoreAllAfterReopeningGivesCutItemsBackToTheirTightList) {
  struct Row {
    std::string le, item, deleted_one, deleted_two;
  };
  const std::vector<Row> rows = {
      {"\n", "- ", "* ", "* "},
      {"\r\n", "- ", "* ", "* "},
      {"\n", "1. ", "2. ", "3. "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.item + (r.le == "\n" ? "LF" : "CR LF"));
    const std::string& n = r.le;
    const std::string document =
        "---" + n + "title: X" + n + "revision_v2: 2|modified|nuv-block:left\\|" + (r.item == "- " ? "* " : r.item) +
        "alpha item\\n\\n|Reviewer" + n + "revision_v2: 3|deleted|nuv-block:left\\|" + r.deleted_one +
        "beta item\\n\\n|Reviewer" + n + "revision_v2: 3|deleted|nuv-block:left\\|" + r.deleted_two +
        "gamma item\\n\\n|Reviewer" + n + "revision_v2: 3|deleted|nuv-block:left\\|> Quoted words.\\n\\n|Reviewer" + n +
        "---" + n + n + "# Plan" + n + n + "Intro." + n + n + r.item + "alpha is here." + n + n + "End." + n;
    const std::string second = r.item == "- " ? "- " : "2. ", third = r.item == "- " ? "- " : "3. ";
    const std::string then = "# Plan" + n + n + "Intro." + n + n + r.item + "alpha item" + n + second + "beta item" + n + third +
                             "gamma item" + n + n + "> Quoted words." + n + n + "End." + n;
    restore_all_of_opened(document, 4);
    EXPECT_EQ(body(source()), then);
  }
}

// Keeping the source from before the pending changes (for the rejects to
// come) shares the text's pieces: the tracked edit after it is made where
// the text lies, without a copy of the whole text, and Restore all still
// takes the bytes back.
TEST_F(ReviewWindow, KeepingTheSourceForRejectsLeavesTheTextWhereItLies) {
  open("doc.nuv.md", std::string(kRich));
  type(1, 0, "Untracked ");
  const std::string edited = body(source());
  start_tracking();
  const std::string* before = e().markdown_source->text_buffer().get();
  type(3, 0, "Tracked ");
  EXPECT_EQ(e().markdown_source->text_buffer().get(), before);
  click("review-reject-all");
  EXPECT_EQ(e().status_message, std::string(kAllChangesRejected));
  EXPECT_EQ(body(source()), edited);
}

// Return at the end of an item that holds nested items makes an empty
// nested item behind a blank line (right after the item's text it would
// underline it); taking that empty item away again, by Backspace, by
// deleting it or by Restore all of the tracked change, takes the blank
// line too: the file is as it was, its list as tight.
TEST_F(ReviewWindow, AnEmptyNestedItemTakenAwayAgainLeavesTheFileAsItWas) {
  namespace ev = block_editor::events;
  struct Row {
    std::string document;
    std::size_t item;  // the item Return is pressed at the end of
  };
  const std::vector<Row> rows = {
      {"Para.\n\n- one\n  - two\n- three\n\nLast.\n", 1},
      {"Para.\r\n\r\n- one\r\n  - two\r\n- three\r\n", 1},
      {"> - one\n>   - two\n\nEnd.\n", 0},
      {"- a\n  - b\n    - c\n- d\n", 1},
      // The items after the empty one count as they did before it came.
      {"1. one\n   1. two\n2. three\n", 0},
      {"Intro.\r\n\r\n- a\r\n  1. b\r\n     1. c\r\n     2. d\r\n- e\r\n", 2},
  };
  enum class Away { Backspace, Delete, RestoreAll };
  for (const Row& row : rows)
    for (Away away : {Away::Backspace, Away::Delete, Away::RestoreAll}) {
      SCOPED_TRACE(row.document + " way " + std::to_string(static_cast<int>(away)));
      open("doc.nuv.md", row.document);
      if (away == Away::RestoreAll) start_tracking();
      emit(row.item, ev::SplitBlock{e().blocks()[row.item].text.size()});
      ASSERT_TRUE(e().blocks()[row.item + 1].text.empty());
      ASSERT_NE(body(source()), row.document);
      if (away == Away::Backspace) emit(row.item + 1, ev::MergeWithPrevious{});
      if (away == Away::Delete) emit(row.item + 1, ev::DeleteBlock{});
      if (away == Away::RestoreAll) {
        click("review-reject-all");
        EXPECT_EQ(e().status_message, std::string(kAllChangesRejected));
      }
      EXPECT_EQ(body(source()), row.document);
    }
}

// Splits, joins and deletions next to quotes and in lists, tracked: Restore
// all (also after tracking was paused and resumed), and the single rejects
// from the last to the first, give back the file as it was before tracking
// began (quote paragraphs, loose and nested lists, counted items with their
// own numbers), in LF and CR LF alike, and the window reads as its source.
TEST_F(ReviewWindow, StructuralEditsNextToQuotesAndListsRestoreTheFile) {
  namespace ev = block_editor::events;
  enum class Key { ReturnAtEnd, ReturnMid, Delete, Backspace };
  struct Step {
    Key key;
    std::size_t block;
  };
  struct Row {
    std::string name;
    std::string document;
    std::vector<Step> steps;
  };
  const std::string quotes_and_tasks = "# H\n\n> quote a\n>\n> quote b\n\n- [ ] t1\n- [x] t2\n\nEnd.\n";
  const std::string lists = "# T\n\nIntro.\n\n- a\n- b\n- c\n\n> q1\n\n1. x\n2. y\n3. z\n\nEnd.\n";
  const std::string loose = "Para one.\n\n> single quote\n\n- a\n\n- b\n\n- c\n\nTail.\n";
  const std::string nested = "1. one\n   1. two\n2. three\n";
  const std::string mixed = "Intro.\n\n- a\n  1. b\n  2. c\n- d\n\n> z\n";
  const std::vector<Row> rows = {
      {"a quote paragraph split, an item joined to the quote", quotes_and_tasks,
       {{Key::ReturnAtEnd, 1}, {Key::Backspace, 4}}},
      {"an item deleted, the next joined to the quote", quotes_and_tasks, {{Key::Delete, 3}, {Key::Backspace, 3}}},
      {"a counted item joined to the one before", lists, {{Key::Backspace, 7}}},
      {"an item of a loose list deleted", loose, {{Key::Delete, 3}}},
      {"an item of a loose list joined", loose, {{Key::Backspace, 3}}},
      {"a nested item deleted", nested, {{Key::Delete, 1}}},
      {"an item holding a list split", nested, {{Key::ReturnMid, 0}}},
      {"a counted item split at its start", lists, {{Key::ReturnMid, 6}}},
      {"Return after a nested counted item", mixed, {{Key::ReturnAtEnd, 2}}},
      {"a quote joined to the heading before it, then that deleted", "## Sub\n\n> outer\n>\n> > inner\n\nEnd.\n",
       {{Key::Backspace, 1}, {Key::Delete, 0}}},
  };
  auto crlf = [](const std::string& lf) {
    std::string out;
    for (char c : lf) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  auto edit = [&](const Row& row, const std::string& document) {
    open("doc.nuv.md", document);
    start_tracking();
    for (const Step& step : row.steps) {
      const std::size_t size = e().blocks().at(step.block).text.size();
      switch (step.key) {
        case Key::ReturnAtEnd: emit(step.block, ev::SplitBlock{size}); break;
        case Key::ReturnMid: emit(step.block, ev::SplitBlock{size / 2}); break;
        case Key::Delete: emit(step.block, ev::DeleteBlock{}); break;
        case Key::Backspace: emit(step.block, ev::MergeWithPrevious{}); break;
      }
    }
    ASSERT_FALSE(e().review_state.revisions.empty());
    ASSERT_NE(body(source()), document);
  };
  for (const Row& row : rows)
    for (const std::string& document : {row.document, crlf(row.document)}) {
      SCOPED_TRACE(row.name + (document == row.document ? "" : " (CR LF)"));
      for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused and resumed" : "tracked");
        edit(row, document);
        if (paused) {
          win->click("review-toggle-tracking");
          win->click("review-toggle-tracking");
          ASSERT_TRUE(e().review_state.tracking);
        }
        click("review-reject-all");
        EXPECT_EQ(e().status_message, std::string(kAllChangesRejected));
        EXPECT_EQ(body(source()), document);
        EXPECT_EQ(e().blocks(), nd::parse_markdown(source(), true).blocks);
      }

      edit(row, document);
      while (!e().review_state.revisions.empty()) {
        const std::size_t before = e().review_state.revisions.size();
        with([&](EditorApp& ed, ui::Window& w, Ctx& cx) { reject_tracked_change(ed, before - 1, w, cx); });
        if (e().review_state.revisions.size() >= before) {
          ADD_FAILURE() << "refused: " << e().status_message;
          break;
        }
      }
      EXPECT_EQ(body(source()), document);
      EXPECT_EQ(e().blocks(), nd::parse_markdown(source(), true).blocks);
    }
}

// Seeded runs of one to four tracked steps (typing, Return at the end or in
// the middle of a block, deleting a block, Backspace at a block's start)
// over headings, quotes, nested quotes, tight, loose, nested, counted and
// task lists and code, in LF or CR LF: Restore all gives back the file;
// the single rejects from the last to the first give it back too, or one of
// them is refused and changes nothing. The window reads as its source.
TEST_F(ReviewWindow, SeededStructuralEditsRestoreTheFileOrAreRefusedWhole) {
  namespace ev = block_editor::events;
  const std::vector<std::string> documents = {
      "# H\n\n> quote a\n>\n> quote b\n\n- [ ] t1\n- [x] t2\n\nEnd.\n",
      "1. one\n   1. two\n2. three\n",
      "# T\n\nIntro.\n\n- a\n- b\n- c\n\n> q1\n\n1. x\n2. y\n3. z\n\nEnd.\n",
      "Para one.\n\n> single quote\n\n- a\n\n- b\n\n- c\n\nTail.\n",
      "## Sub\n\n> outer\n>\n> > inner\n\n* x\n  * y\n* z\n\n```\ncode\n```\n\nLast.\n",
      "> q1 line\n> q1 more\n\n1) a\n2) b\n\n- [ ] t\n  - [x] u\n\nEnd.\n",
      "Intro.\n\n- a\n  1. b\n  2. c\n- d\n\n> z\n",
      "# A\n\nP1.\n\n> x\n>\n> y\n>\n> z\n\nP2.\n",
  };
  // The seed's document, opened and tracked, with its steps taken.
  auto run_steps = [&](unsigned seed, std::string& steps) {
    std::mt19937 rng(seed);
    std::string document = documents[rng() % documents.size()];
    if (rng() % 3 == 0) {
      std::string crlf;
      for (char c : document) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
      document = std::move(crlf);
    }
    open("doc.nuv.md", document);
    start_tracking();
    steps.clear();
    for (unsigned s = 1 + rng() % 4; s > 0; --s) {
      const std::size_t count = e().blocks().size();
      const unsigned key = rng() % 5;
      const std::size_t block = rng() % count, size = e().blocks()[block].text.size();
      switch (key) {
        case 0: {
          const std::size_t at = rng() % (size + 1);
          type(block, at, "Q");
          steps += " type@" + std::to_string(block) + ":" + std::to_string(at);
          break;
        }
        case 1: emit(block, ev::SplitBlock{size}), steps += " return-at-end@" + std::to_string(block); break;
        case 2: emit(block, ev::SplitBlock{size / 2}), steps += " return-mid@" + std::to_string(block); break;
        case 3:
          if (count > 1) emit(block, ev::DeleteBlock{}), steps += " delete@" + std::to_string(block);
          break;
        default:
          if (block > 0) emit(block, ev::MergeWithPrevious{}), steps += " backspace@" + std::to_string(block);
      }
    }
    return document;
  };
  for (unsigned seed = 0; seed < 200; ++seed) {
    std::string steps;
    const std::string document = run_steps(seed, steps);
    if (e().review_state.revisions.empty()) continue;
    SCOPED_TRACE("seed " + std::to_string(seed) + ":" + steps + "\n" + document);
    click("review-reject-all");
    EXPECT_EQ(e().status_message, std::string(kAllChangesRejected));
    EXPECT_EQ(body(source()), document);
    EXPECT_EQ(e().blocks(), nd::parse_markdown(source(), true).blocks);

    run_steps(seed, steps);
    bool refused = false;
    while (!refused && !e().review_state.revisions.empty()) {
      const std::size_t before = e().review_state.revisions.size();
      const std::string text = source();
      with([&](EditorApp& ed, ui::Window& w, Ctx& cx) { reject_tracked_change(ed, before - 1, w, cx); });
      refused = e().review_state.revisions.size() == before;
      if (refused) {
        EXPECT_EQ(source(), text) << e().status_message;
      }
    }
    if (!refused) {
      EXPECT_EQ(body(source()), document);
    }
    EXPECT_EQ(e().blocks(), nd::parse_markdown(source(), true).blocks);
  }
}

}  // namespace
}  // namespace nuv::editor_app_review
