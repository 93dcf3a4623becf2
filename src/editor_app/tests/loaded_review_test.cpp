// What the window takes from a loaded document besides its blocks: the
// review lists and flags, the front-matter entries without the style keys,
// and (for a rich document) the font, size, preset and embedded flag.
#include <gtest/gtest.h>

#include "editor_app/tests/window.h"

namespace nuv::editor_app {
namespace {

using testing::WindowFixture;

TEST(LoadedReview, ReviewListsFlagsAndEntriesComeFromTheDocument) {
  WindowFixture f;
  const std::string rich =
      "---\n"
      "title: Notes\n"
      "style_preset: report\n"
      "comment: 0|Ann|Check this\n"
      "revision_v2: 0|modified|Old text|Bob\n"
      "style_snapshot: AAAA\n"
      "---\n"
      "Body\n";
  f.win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
    e.review_state.tracked_changes_visible = true;
    e.review_state.selected_comment = 3;
    e.comment_input.update(cx.app(), [](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
      t.set_text("half a comment", text_input::Placement::End, c);
    });
  });
  f.open(rich, "notes.nuv.md");
  const EditorApp& e = f.w();
  EXPECT_EQ(e.review_state.comments.size(), 1u);
  EXPECT_EQ(e.review_state.revisions.size(), 1u);
  EXPECT_TRUE(e.review_state.comments_visible);
  EXPECT_FALSE(e.review_state.tracked_changes_visible);
  EXPECT_FALSE(e.review_state.selected_comment.has_value());
  EXPECT_EQ(e.comment_input.read(f.app.app()).text, "");
  ASSERT_EQ(e.review_state.fields.size(), 1u);
  EXPECT_EQ(e.review_state.fields[0].key, "title");
  EXPECT_TRUE(e.style_embedded);
  EXPECT_EQ(e.style_preset, 0);  // report
  // The source keeps its style keys, also when the window rewrites its front matter.
  f.win->update([&](EditorApp& w, ui::Window&, ui::Context<EditorApp>&) { w.mark_dirty_and_refresh_source(true); });
  EXPECT_NE(f.source().find("style_snapshot: AAAA"), std::string::npos) << f.source();
  EXPECT_NE(f.source().find("style_preset: report"), std::string::npos) << f.source();

  // A plain document without front matter clears the review data and keeps the style.
  f.win->update([&](EditorApp& w, ui::Window&, ui::Context<EditorApp>&) {
    w.document_font_family = "Serif";
    w.base_font_size = 20;
  });
  f.open("Just text\n", "plain.md");
  EXPECT_TRUE(f.w().review_state.comments.empty());
  EXPECT_TRUE(f.w().review_state.revisions.empty());
  EXPECT_TRUE(f.w().review_state.fields.empty());
  EXPECT_FALSE(f.w().review_state.comments_visible);
  EXPECT_EQ(f.w().document_font_family, "Serif");
  EXPECT_EQ(f.w().base_font_size, 20.0f);
  EXPECT_EQ(f.w().header_input.read(f.app.app()).font_family, "Serif");
  EXPECT_EQ(f.w().footer_input.read(f.app.app()).font_family, "Serif");
}

TEST(LoadedReview, StyleOfARichDocument) {
  struct Case {
    const char* name;
    std::string front_matter;  // lines between the fences; empty: no front matter
    std::string family;
    float size;
    std::uint8_t preset;  // 4: none
    bool embedded;
  };
  // The window starts each case with "Monospace", 16, the manual preset, embedded.
  const std::vector<Case> cases = {
      {"size above the range", "base_font_size: 48\n", "Monospace", 32, 4, true},
      {"size below the range", "base_font_size: 8\n", "Monospace", 10, 4, true},
      {"capitalised preset", "font_family: serif\nstyle_preset: Legal\n", "Serif", 16, 3, true},
      {"preset that names none", "font_family: SYSTEM\nstyle_preset: fancy\n", "System", 16, 4, true},
      {"snapshot alone", "style_snapshot: AAAA\nstyle_preset: proposal\n", "Monospace", 16, 1, true},
      {"no style at all", "title: x\n", "Monospace", 16, 2, false},
      {"no front matter", "", "Monospace", 16, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowFixture f;
    f.win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) {
      e.document_font_family = "Monospace";
      e.base_font_size = 16;
      e.style_preset = 2;
      e.style_embedded = true;
    });
    f.open(c.front_matter.empty() ? "Body\n" : "---\n" + c.front_matter + "---\nBody\n", "doc.nuv.md");
    EXPECT_EQ(f.w().document_font_family, c.family);
    EXPECT_EQ(f.w().base_font_size, c.size);
    EXPECT_EQ(f.w().style_preset, c.preset);
    EXPECT_EQ(f.w().style_embedded, c.embedded);
    for (const auto& field : f.w().review_state.fields) {
      EXPECT_NE(field.key, "style_preset");
      EXPECT_NE(field.key, "style_snapshot");
    }
  }
}

}  // namespace
}  // namespace nuv::editor_app
