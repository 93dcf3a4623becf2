// The window's pagination: the cache, measurements kept across edits, the
// page text box and the words of each page.
#include <gtest/gtest.h>

#include "document_style/document_style.h"
#include "page_geometry/page_geometry.h"
#include "window.h"

namespace {

using namespace nuv::editor_app;
using namespace nuv::editor_app::testing;

std::string long_document() {
  std::string text;
  for (int s = 0; s < 12; ++s) {
    text += "## Section " + std::to_string(s) + "\n\n";
    for (int p = 0; p < 3; ++p) {
      for (int w = 0; w < 60; ++w) text += "word" + std::to_string(w % 7) + " ";
      text += "\n\n";
    }
    text += "```\n";
    for (int l = 0; l < 20 + 10 * (s % 3); ++l) text += "line " + std::to_string(l) + "\n";
    text += "```\n\n| A | B |\n| - | - |\n";
    for (int r = 0; r < 6; ++r) text += "| cell " + std::to_string(r) + " | more words here |\n";
    text += "\n";
  }
  return text;
}

class PagesWindowTest : public ::testing::Test {
 protected:
  PageLayout paginate() {
    PageLayout layout;
    f.win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) { layout = e.paginate_pages(window, cx); });
    return layout;
  }
  template <class F>
  void change(F fn) {
    f.win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { fn(e); });
  }
  WindowFixture f;
};

TEST_F(PagesWindowTest, CachedUntilTheDocumentOrPageChanges) {
  f.open(long_document());
  const PageLayout first = paginate();
  ASSERT_GT(first.pages->size(), 3u);
  EXPECT_EQ(first.page_word_counts->size(), first.pages->size());
  EXPECT_EQ(paginate().pages, first.pages);  // the same shared lists

  // A new layout revision with nothing changed gives the same pages.
  change([](EditorApp& e) {
    ++e.layout_revision;
    e.pagination_cache.reset();
  });
  EXPECT_EQ(*paginate().pages, *first.pages);

  // Another paper or margins give other pages.
  change([](EditorApp& e) { e.paper_size = 3; });
  const PageLayout landscape = paginate();
  EXPECT_NE(landscape.pages, first.pages);
  EXPECT_GT(landscape.pages->size(), first.pages->size());
  change([](EditorApp& e) {
    e.paper_size = 0;
    e.margin_preset = 3;
    e.custom_margins = {10, 10};
  });
  EXPECT_NE(*paginate().pages, *first.pages);
  // A custom-width page has the proportions of A4, so it holds several blocks.
  change([](EditorApp& e) {
    e.paper_size = 6;
    e.custom_paper_width = 500;
    e.margin_preset = 1;
  });
  const PageLayout custom = paginate();
  EXPECT_GT(custom.pages->front().size(), 2u);
  EXPECT_LT(custom.pages->size(), f.block_count());
  change([](EditorApp& e) { e.paper_size = 0; });
  // Custom margins count only for the custom preset.
  change([](EditorApp& e) {
    e.margin_preset = 1;
    e.custom_margins = {300, 300};
  });
  EXPECT_EQ(*paginate().pages, *first.pages);
}

TEST_F(PagesWindowTest, AfterAnEditThePagesAreThoseOfAFreshPagination) {
  f.open(long_document());
  paginate();
  struct Edit {
    std::size_t block;
    std::string text;
  };
  // Grow a paragraph near the start by several lines, then one in the middle.
  std::size_t early = 1, middle = f.block_count() / 2;
  while (f.block(middle).block_type.kind != nd::BlockType::Kind::Paragraph) ++middle;
  std::string many;
  for (int i = 0; i < 120; ++i) many += " more";
  for (const Edit& edit : {Edit{early, many}, Edit{middle, many}, Edit{early, "x"}}) {
    f.type(edit.block, f.block(edit.block).text.size(), edit.text);
    const PageLayout incremental = paginate();
    change([](EditorApp& e) {
      e.pagination_cache.reset();
      e.page_measure_state.reset();
    });
    const PageLayout fresh = paginate();
    EXPECT_EQ(*incremental.pages, *fresh.pages) << edit.block;
    EXPECT_EQ(*incremental.page_word_counts, *fresh.page_word_counts) << edit.block;
  }
}

TEST_F(PagesWindowTest, PageWordsAndTextBox) {
  f.open("one two three\n\n```\nfour five\n```\n\n| h1 | h2 |\n| - | - |\n| six | seven eight |\n");
  const PageLayout layout = paginate();
  ASSERT_EQ(layout.pages->size(), 1u);
  // The table counts its header and cells.
  EXPECT_EQ(layout.page_word_counts->at(0), 3u + 2 + 2 + 3);
  std::size_t counted = 0;
  f.win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
    counted = e.page_word_count(layout.pages->at(0), cx.app());
  });
  EXPECT_EQ(counted, layout.page_word_counts->at(0));

  const auto p = document_style::role_typography(document_style::DocumentStyle{}, document_style::StyleRole::Paragraph);
  const auto [width, height] = f.w().page_content_size();
  EXPECT_EQ(width, 720 - 160 - 18);
  EXPECT_FLOAT_EQ(height, render_page_sheet::page_height({}) - 152 - p.spacing_before - p.spacing_after);
}

}  // namespace
