/*
 * Tests writing an edited diagram back into the Markdown, the history of a draft, and the
 * decisions on refreshing and leaving the diagram editor. Write-backs run against FakeWindow,
 * which parses real Markdown and records the calls made to it, so both the resulting source and
 * the side effects can be checked. The draft and decision tests call plain functions and need no
 * window.
 */
#include "editor_app_diagrams/diagram_editor_bridge.h"

#include <gtest/gtest.h>

#include "nuv_document/lib.h"

namespace editor_app_diagrams {
namespace {

// A window with a kept source whose blocks are read from that source.
struct FakeWindow : DiagramWriteBackHost {
  // The source and the block texts are separate copies. commit_source changes only the first and
  // set_block_text only the second, so a test can see whether a write-back updated both.
  std::optional<std::string> source;
  std::vector<std::string> texts;
  std::vector<bool> mermaid, read_only;
  bool editable = true, source_mode = false;
  std::uint64_t revision = 0;
  int reloads = 0, undo_steps = 0, baselines = 0;
  std::string status;

  explicit FakeWindow(std::string markdown) : source(std::move(markdown)) { reparse(); }
  // Runs only from the constructor. The three vectors are rebuilt together because they share one
  // index, the block's position in the document.
  void reparse() {
    const auto parsed = nuv_document::parse_markdown_with_mode(*source, nuv_document::kExtendedMode);
    texts.clear();
    mermaid.clear();
    for (const auto& b : parsed.blocks) {
      texts.emplace_back(b.text);
      mermaid.push_back(b.block_type.kind == nuv_document::BlockType::Kind::Mermaid);
    }
    read_only.assign(texts.size(), false);
  }

  bool ensure_editable(std::string_view label) override {
    if (!editable) status = std::string(label) + " is disabled while reading.";
    return editable;
  }
  // The ordinal counts Mermaid blocks only. With flags false, true, false, true, ordinal 1 passes
  // index 1 while seen goes from 0 to 1, then matches at index 3.
  std::optional<std::size_t> mermaid_block(std::size_t ordinal) const override {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < mermaid.size(); ++i)
      if (mermaid[i] && seen++ == ordinal) return i;
    return std::nullopt;
  }
  std::string_view block_text(std::size_t index) const override { return texts[index]; }
  bool block_read_only(std::size_t index) const override { return read_only[index]; }
  const std::optional<std::string>& kept_source() const override { return source; }
  nuv_document::ParseMode parse_mode() const override { return nuv_document::kExtendedMode; }
  void reload_diagram_editor() override { ++reloads; }
  void set_status(std::string_view text, StatusKind) override { status = std::string(text); }
  void record_undo_step() override { ++undo_steps; }
  void set_block_text(std::size_t index, std::string text) override { texts[index] = std::move(text); }
  // The revision rises even when no patched source is given; the kept source then stays as it was.
  void commit_source(std::optional<std::string> patched) override {
    if (patched) source = std::move(patched);
    ++revision;
  }
  bool in_source_mode() const override { return source_mode; }
  void sync_source_from_blocks() override {}
  void refresh_history_baseline() override { ++baselines; }
  void redraw() override {}
};

// The three diagrams have different bodies and other blocks lie between them, so a splice into the
// wrong fence, or an ordinal mistaken for a block index, shows up in the result.
constexpr std::string_view kDoc =
    "```mermaid\npie\n```\n\n```js\nx\n```\n\n```mermaid\ngraph TD\n```\n\nend\n\n```mermaid\ngantt\n```\n";

TEST(DiagramWriteBack, SplicesOnlyTheThirdFenceBody) {
  FakeWindow w{std::string(kDoc)};
  // Copied before the call, since the write-back replaces the block text it is compared with.
  const std::string before = w.texts[*w.mermaid_block(2)];
  ASSERT_TRUE(write_back_diagram(w, 2, before, "gantt\n    title Plan", true));
  // Comparing the whole source also proves that the other fences and the blank lines kept their
  // bytes.
  EXPECT_EQ(*w.source,
            "```mermaid\npie\n```\n\n```js\nx\n```\n\n```mermaid\ngraph TD\n```\n\nend\n\n"
            "```mermaid\ngantt\n    title Plan\n```\n");
  EXPECT_EQ(w.status, kDiagramUpdated);
  // One write-back makes exactly one undo step, one revision and one baseline refresh.
  EXPECT_EQ(w.undo_steps, 1);
  EXPECT_EQ(w.revision, 1u);
  EXPECT_EQ(w.baselines, 1);
  EXPECT_EQ(w.texts[*w.mermaid_block(2)], "gantt\n    title Plan");
}

TEST(DiagramWriteBack, Refusals) {
  FakeWindow changed{std::string(kDoc)};
  // The expected old text does not match the block, so the source is kept and the editor reloads
  // to show the real text.
  EXPECT_FALSE(write_back_diagram(changed, 0, "stale", "pie\n", false));
  EXPECT_EQ(changed.status, kDiagramChangedElsewhere);
  EXPECT_EQ(*changed.source, kDoc);
  EXPECT_EQ(changed.reloads, 1);

  FakeWindow locked{std::string(kDoc)};
  locked.editable = false;
  EXPECT_FALSE(write_back_diagram(locked, 0, locked.texts[0], "pie\n", false));
  EXPECT_EQ(locked.reloads, 1);
  EXPECT_EQ(*locked.source, kDoc);

  FakeWindow read_only{std::string(kDoc)};
  // The window itself stays editable here, so the refusal comes from the block's own flag.
  read_only.read_only[0] = true;
  EXPECT_FALSE(write_back_diagram(read_only, 0, read_only.texts[0], "pie\n", false));

  // The block still shows the old text but the kept source moved on.
  FakeWindow drifted{std::string(kDoc)};
  const std::string shown = drifted.texts[0];
  // Assigned without reparse, so the expected text still matches the block and the refusal has to
  // come from the kept source. That is why the status differs from the stale case above.
  drifted.source = "```mermaid\nchanged\n```\n";
  EXPECT_FALSE(write_back_diagram(drifted, 0, shown, "pie\n", false));
  EXPECT_EQ(drifted.status, kDiagramNotPatched);
  EXPECT_EQ(*drifted.source, "```mermaid\nchanged\n```\n");

  FakeWindow missing{std::string(kDoc)};
  // kDoc has ordinals 0 to 2, so no block is found for 5.
  EXPECT_FALSE(write_back_diagram(missing, 5, "", "pie\n", false));
}

TEST(DiagramDraft, ChangesUndoRedoAndDone) {
  DiagramDraft d{"", {}, {}, "doc", 4};
  // Refused because the draft's text is "", not "other".
  EXPECT_FALSE(apply_draft_change(d, "other", "x", true));
  EXPECT_TRUE(apply_draft_change(d, "", "pie", true));
  // Passing false here joins this change to the previous step: one undo goes from the two-line
  // text straight back to "", and a second finds nothing.
  EXPECT_TRUE(apply_draft_change(d, "pie", "pie\n  \"a\" : 1", false));
  EXPECT_EQ(step_draft_history(d, false), "");
  EXPECT_EQ(step_draft_history(d, false), std::nullopt);
  EXPECT_EQ(step_draft_history(d, true), "pie\n  \"a\" : 1");
  EXPECT_EQ(draft_done_decision(d, 4, "doc"), DraftDone::Insert);
  // The draft was opened at revision 4 on "doc"; a difference in either one counts as a changed
  // document.
  EXPECT_EQ(draft_done_decision(d, 5, "doc"), DraftDone::DocumentChanged);
  EXPECT_EQ(draft_done_decision(d, 4, "doc!"), DraftDone::DocumentChanged);
  // Whitespace alone counts as blank, even when the document still matches.
  d.text = " \n\t";
  EXPECT_EQ(draft_done_decision(d, 4, "doc"), DraftDone::DiscardBlank);
}

TEST(DiagramEditorRefresh, FollowsTheBlock) {
  auto load = refresh_for_block(std::string_view("pie"), true, "old", false, false);
  EXPECT_EQ(load.action, DiagramEditorRefresh::Action::Load);
  EXPECT_TRUE(load.read_only);
  // Once the block is gone the fourth argument decides: false closes the editor, true keeps it
  // open read-only.
  EXPECT_EQ(refresh_for_block(std::nullopt, false, "old", false, false).action, DiagramEditorRefresh::Action::Close);
  auto kept = refresh_for_block(std::nullopt, false, "old", true, false);
  EXPECT_EQ(kept.action, DiagramEditorRefresh::Action::KeepReadOnly);
  EXPECT_TRUE(kept.show_removed_notice);
  EXPECT_FALSE(refresh_for_block(std::nullopt, false, "old", true, true).show_removed_notice);  // shown once
  // Of these three drafts only the one with true and a known false can be edited; an absent last
  // value means read-only.
  EXPECT_TRUE(refresh_for_draft("x", false, std::nullopt).read_only);
  EXPECT_FALSE(refresh_for_draft("x", true, false).read_only);
  EXPECT_TRUE(refresh_for_draft("x", true, std::nullopt).read_only);
}

TEST(DiagramEditorLeaving, Decisions) {
  // The first argument alone does not block leaving; the second brings the label notice and the
  // third the draft notice.
  EXPECT_EQ(diagram_editor_blocks_leaving(true, true, false).notice, kFinishLabelBeforeLeaving);
  EXPECT_FALSE(diagram_editor_blocks_leaving(true, false, false).blocks);
  const auto draft = diagram_editor_blocks_leaving(true, false, true);
  EXPECT_TRUE(draft.blocks);
  EXPECT_EQ(draft.notice, kFinishDraftBeforeLeaving);
  // Diagrams sit at blocks 1 and 3, so block 3 and ordinal 1 map to each other and ordinal 2 has
  // no block.
  const bool flags[] = {false, true, false, true};
  EXPECT_EQ(mermaid_ordinal_of(flags, 3), 1u);
  EXPECT_EQ(block_of_mermaid_ordinal(flags, 1), 3u);
  EXPECT_FALSE(block_of_mermaid_ordinal(flags, 2));
}

}  // namespace
}  // namespace editor_app_diagrams
