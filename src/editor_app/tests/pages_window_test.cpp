// The window's pagination: the cache, measurements kept across edits, the
// page text box and the words of each page.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "document_style/document_style.h"
#include "editor_app/rescale.h"
#include "page_geometry/page_geometry.h"
#include "window.h"

namespace {

using namespace nuv::editor_app;
using namespace nuv::editor_app::testing;
namespace ev = block_editor::events;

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
  // Expects `kept` to equal a pagination made from nothing kept (no cached
  // pages, no measurements), and gives that one.
  PageLayout expect_as_fresh(const PageLayout& kept) {
    change([](EditorApp& e) {
      e.pagination_cache.reset();
      e.page_measure_state.reset();
    });
    PageLayout fresh = paginate();
    EXPECT_EQ(*kept.pages, *fresh.pages);
    EXPECT_EQ(*kept.page_word_counts, *fresh.page_word_counts);
    return fresh;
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

// What pagination keeps can be dropped at any time: the shaped text of the
// measured blocks (which the text system lets go as frames pass), the pages
// and the measurements themselves; built again they give the same pages.
TEST_F(PagesWindowTest, ThePagesAreTheSameAfterTheirCachesAreDroppedAndRebuilt) {
  f.open(long_document());
  const PageLayout first = paginate();
  ASSERT_GT(first.pages->size(), 3u);
  struct Drop {
    std::string name;
    std::function<void(EditorApp&)> apply;
  };
  const auto frames_pass = [&] {
    f.app.app().text_system().end_frame();
    f.app.app().text_system().end_frame();
  };
  const std::vector<Drop> drops = {
      {"the shaped text", [&](EditorApp& e) {
         frames_pass();
         ++e.layout_revision;
         e.pagination_cache.reset();
       }},
      {"the measurements", [](EditorApp& e) {
         e.pagination_cache.reset();
         e.page_measure_state.reset();
       }},
      {"everything", [&](EditorApp& e) {
         frames_pass();
         e.pagination_cache.reset();
         e.page_measure_state.reset();
       }},
      {"the lookups of measurements (as on leaving Pages)", [](EditorApp& e) {
         e.let_go_of_page_lookups();
         ++e.layout_revision;
         e.pagination_cache.reset();
       }},
  };
  for (const Drop& drop : drops) {
    SCOPED_TRACE(drop.name);
    change(drop.apply);
    const PageLayout again = paginate();
    EXPECT_EQ(*again.pages, *first.pages);
    EXPECT_EQ(*again.page_word_counts, *first.page_word_counts);
  }
}

TEST_F(PagesWindowTest, AfterAnEditThePagesAreThoseOfAFreshPagination) {
  f.open(long_document());
  paginate();
  std::string many;
  for (int i = 0; i < 120; ++i) many += " more";
  const auto paragraph_from = [&](std::size_t i) {
    while (f.block(i).block_type.kind != nd::BlockType::Kind::Paragraph) ++i;
    return i;
  };
  const auto last_paragraph = [&] {
    std::size_t i = f.block_count() - 1;
    while (f.block(i).block_type.kind != nd::BlockType::Kind::Paragraph) --i;
    return i;
  };
  const auto grow = [&](std::size_t i) { f.type(i, f.block(i).text.size(), many); };
  const auto shrink = [&](std::size_t i) {
    f.edit(i, [&](be::BlockEditor& e, Context<be::BlockEditor>& c, Window& window) {
      e.selection = {0, e.text.size()};
      e.replace_text_in_range(std::nullopt, "x", window, c);
    });
  };
  struct Edit {
    std::string name;
    int added;  // blocks
    std::function<void()> apply;
  };
  // Each edit on the document as the ones before left it.
  const std::vector<Edit> edits = {
      {"a paragraph on the first page grows across the page break", 0, [&] { grow(paragraph_from(1)); }},
      {"a character typed in the middle", 0, [&] { f.type(paragraph_from(f.block_count() / 2), 3, "y"); }},
      {"a character typed after Pages let go of its lookups", 0,
       [&] {
         change([](EditorApp& e) { e.let_go_of_page_lookups(); });
         f.type(paragraph_from(f.block_count() / 2), 4, "z");
       }},
      {"a paragraph in the middle grows by pages", 0, [&] { grow(paragraph_from(f.block_count() / 2)); }},
      {"the grown paragraph shrinks to one word", 0, [&] { shrink(paragraph_from(f.block_count() / 2)); }},
      {"the first paragraph shrinks", 0, [&] { shrink(paragraph_from(1)); }},
      {"a block split in two in the middle", 1, [&] { f.emit(paragraph_from(f.block_count() / 3), ev::SplitBlock{5}); }},
      {"a block deleted in the middle", -1, [&] { f.emit(paragraph_from(f.block_count() / 3), ev::DeleteBlock{}); }},
      {"the first block split", 1, [&] { f.emit(0, ev::SplitBlock{3}); }},
      {"the first block deleted", -1, [&] { f.emit(0, ev::DeleteBlock{}); }},
      {"the last paragraph grows", 0, [&] { grow(last_paragraph()); }},
      {"the last block split", 1, [&] { f.emit(f.block_count() - 1, ev::SplitBlock{2}); }},
      {"the last block deleted", -1, [&] { f.emit(f.block_count() - 1, ev::DeleteBlock{}); }},
      {"the deletion undone", 1, [&] { f.undo(); }},
      {"the split of the last block undone", -1, [&] { f.undo(); }},
      {"that split redone", 1, [&] { f.redo(); }},
      {"the split undone again", -1, [&] { f.undo(); }},
      {"the growth of the last paragraph undone", 0, [&] { f.undo(); }},
      {"the deletion of the first block undone", 1, [&] { f.undo(); }},
      {"the split of the first block undone", -1, [&] { f.undo(); }},
      {"the deletion in the middle undone", 1, [&] { f.undo(); }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    const std::size_t blocks = f.block_count();
    edit.apply();
    EXPECT_EQ(f.block_count(), blocks + static_cast<std::size_t>(edit.added));
    const PageLayout incremental = paginate();
    expect_as_fresh(incremental);
  }
}

// The view's pagination measures what its budget allows and estimates the
// rest; slices between frames measure the rest. Once they are done the pages
// are those of a whole pagination, also when the document changed on the
// way, its style changed (the estimates made after it are those of the new
// style) or a whole pagination (an export) came first.
TEST_F(PagesWindowTest, PagesMadeInSlicesAreThoseOfAWholePagination) {
  std::string tall_code = "# Tall\n\n```\n";
  for (int l = 0; l < 140; ++l) tall_code += "code line " + std::to_string(l) + "\n";
  tall_code += "```\n\n| H | I |\n| - | - |\n";
  for (int r = 0; r < 80; ++r) tall_code += "| row " + std::to_string(r) + " | words in a cell |\n";
  tall_code += "\nThe end.\n";
  std::string headings;
  for (int h = 0; h < 40; ++h) headings += std::string(1 + h % 3, '#') + " Heading " + std::to_string(h) + "\n\n";
  struct Case {
    std::string name, text;
    enum class Then { Slices, EditThenSlices, RestyleThenSlices, Whole } then;
  };
  const std::vector<Case> cases = {
      {"headings, code and tables", long_document(), Case::Then::Slices},
      {"a code block and a table taller than a page", tall_code, Case::Then::Slices},
      {"headings only", headings, Case::Then::Slices},
      {"a paragraph edited between slices", long_document(), Case::Then::EditThenSlices},
      {"the style changed between slices", long_document(), Case::Then::RestyleThenSlices},
      {"an export's whole pagination before the slices", long_document(), Case::Then::Whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.open(c.text);
    std::uint64_t generation = 0;
    PageLayout first;
    f.win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
      e.view_mode = ViewMode::Pages;
      e.pagination_cache.reset();
      e.page_measure_state.reset();
      // Every block stands estimated at first; each slice measures one.
      e.page_measure_budget = {std::chrono::nanoseconds(0), std::chrono::nanoseconds(0), 0};
      first = e.paginate_pages(window, cx, false);
      generation = e.pages_generation;
    });
    ASSERT_TRUE(first.pages);
    if (c.then == Case::Then::EditThenSlices) {
      std::size_t i = f.block_count() / 2;
      while (f.block(i).block_type.kind != nd::BlockType::Kind::Paragraph) ++i;
      f.type(i, 0, "more words ");
      f.win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) { e.paginate_pages(window, cx, false); });
    }
    if (c.then == Case::Then::RestyleThenSlices)
      f.win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
        e.base_font_size = 20;
        if (restyle_blocks(e, cx.app())) relayout_at_new_scale(e);
        e.pagination_cache.reset();
        e.paginate_pages(window, cx, false);
      });
    PageLayout made;
    if (c.then == Case::Then::Whole) {
      made = paginate();
    } else {
      f.app.run_until_parked();
      f.win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
        EXPECT_GT(e.pages_generation, generation);
        made = e.paginate_pages(window, cx, false);
      });
    }
    const PageLayout whole = expect_as_fresh(made);
    // The pagination made in slices is the cached one from then on.
    EXPECT_EQ(paginate().pages, whole.pages);
  }
}

// The view's pagination after an edit fills pages again for a stretch of
// blocks a frame; the pages after that stretch stand as they were until
// slices between frames fill them again. Every block stays on the pages,
// once and in order, at every step; once the slices are done the pages are
// those of a fresh whole pagination. The edits: heights that grow, shrink or
// stay, on the first, a middle and the last page, and blocks that come and go.
TEST_F(PagesWindowTest, TheViewsPagesAfterAnEditBecomeThoseOfAFreshPagination) {
  f.open(long_document());
  const auto view_pages = [&] {
    PageLayout layout;
    f.win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
      e.view_mode = ViewMode::Pages;
      // Every block measured at once; one block past the edit filled a
      // frame, and one a slice.
      e.page_measure_budget.sliced_from = static_cast<std::size_t>(-1);
      e.page_measure_budget.refill_blocks = 1;
      e.page_measure_budget.slice_refill_blocks = 1;
      layout = e.paginate_pages(window, cx, false);
    });
    return layout;
  };
  const auto expect_every_block_once = [&](const PageList& pages) {
    std::size_t next = 0;
    for (const Page& page : pages)
      for (const PageItem& item : page) {
        const std::size_t b = item.block_index();
        // A block split over pages is on pages in a row.
        if (b + 1 == next) continue;
        ASSERT_EQ(b, next);
        ++next;
      }
    EXPECT_EQ(next, f.block_count());
  };
  view_pages();
  std::string many;
  for (int i = 0; i < 120; ++i) many += " more";
  const auto kind_from = [&](std::size_t i, nd::BlockType::Kind kind) {
    while (f.block(i).block_type.kind != kind) ++i;
    return i;
  };
  const auto kind_before = [&](std::size_t i, nd::BlockType::Kind kind) {
    while (f.block(i).block_type.kind != kind) --i;
    return i;
  };
  using Kind = nd::BlockType::Kind;
  const auto first = [&](Kind kind) { return kind_from(1, kind); };
  const auto middle = [&](Kind kind) { return kind_from(f.block_count() / 2, kind); };
  const auto last = [&](Kind kind) { return kind_before(f.block_count() - 1, kind); };
  const auto grow = [&](std::size_t i) { f.type(i, f.block(i).text.size(), many); };
  const auto shrink = [&](std::size_t i) {
    f.edit(i, [&](be::BlockEditor& e, Context<be::BlockEditor>& c, Window& window) {
      e.selection = {0, e.text.size()};
      e.replace_text_in_range(std::nullopt, "x", window, c);
    });
  };
  // A character typed into a heading: a line as before.
  const auto same_height = [&](std::size_t i) { f.type(i, 1, "y"); };
  struct Edit {
    std::string name;
    std::function<void()> apply;
  };
  const std::vector<Edit> edits = {
      {"a paragraph on the first page grows", [&] { grow(first(Kind::Paragraph)); }},
      {"a heading on the first page keeps its height", [&] { same_height(first(Kind::Heading2)); }},
      {"the paragraph on the first page shrinks", [&] { shrink(first(Kind::Paragraph)); }},
      {"a paragraph in the middle grows", [&] { grow(middle(Kind::Paragraph)); }},
      {"a heading in the middle keeps its height", [&] { same_height(middle(Kind::Heading2)); }},
      {"the paragraph in the middle shrinks", [&] { shrink(middle(Kind::Paragraph)); }},
      {"a paragraph on the last page grows", [&] { grow(last(Kind::Paragraph)); }},
      {"a heading on the last page keeps its height", [&] { same_height(last(Kind::Heading2)); }},
      {"the paragraph on the last page shrinks", [&] { shrink(last(Kind::Paragraph)); }},
      {"a block split in two near the start", [&] { f.emit(first(Kind::Paragraph), ev::SplitBlock{5}); }},
      {"a block deleted in the middle", [&] { f.emit(middle(Kind::Paragraph), ev::DeleteBlock{}); }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    edit.apply();
    const PageLayout right_after = view_pages();
    expect_every_block_once(*right_after.pages);
    EXPECT_EQ(right_after.page_word_counts->size(), right_after.pages->size());
    f.app.run_until_parked();
    const PageLayout settled = view_pages();
    expect_as_fresh(settled);
  }
}

// Returns typed at the end of the last paragraph of a page move the page's
// break: the pages are those of a fresh pagination, wherever the page
// stands in a document of many pages.
TEST_F(PagesWindowTest, ReturnsAtAPageEndMoveItsBreakAsAFreshPaginationDoes) {
  std::string text;
  for (int k = 0; k < 8; ++k) text += long_document();
  f.open(text);
  const auto last_paragraph_of_page = [&](std::size_t p) {
    const PageLayout layout = paginate();
    std::size_t b = 0;
    for (const PageItem& item : (*layout.pages)[std::min(p, layout.pages->size() - 1)])
      if (f.block(item.block_index()).block_type.kind == nd::BlockType::Kind::Paragraph) b = item.block_index();
    return b;
  };
  const auto pages = [&] { return paginate().pages->size(); };
  struct Case {
    const char* name;
    std::function<std::size_t()> page;
  };
  const Case cases[] = {
      {"the first page", [] { return std::size_t{1}; }},
      {"a page in the middle", [&] { return pages() / 2; }},
      {"the last page but one", [&] { return pages() - 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k = 0; k < 3; ++k) {
      const std::size_t b = last_paragraph_of_page(c.page());
      f.emit(b, ev::SplitBlock{f.block(b).text.size()});
      const PageLayout incremental = paginate();
      expect_as_fresh(incremental);
    }
  }
}

TEST_F(PagesWindowTest, TypingKeepsThePagesItDoesNotReach) {
  f.open(long_document());
  const PageLayout before = paginate();
  std::size_t i = f.block_count() / 2;
  while (f.block(i).block_type.kind != nd::BlockType::Kind::Paragraph) ++i;
  f.type(i, 3, "y");
  const PageLayout after = paginate();
  ASSERT_EQ(after.pages->size(), before.pages->size());
  std::size_t kept = 0, page_of_block = before.pages->size();
  for (std::size_t p = 0; p < before.pages->size(); ++p) {
    kept += after.pages->shared(p) == before.pages->shared(p);
    for (const PageItem& item : (*before.pages)[p])
      if (item.block_index() == i) page_of_block = p;
  }
  // Only the edited block's page is made again.
  EXPECT_EQ(kept, before.pages->size() - 1);
  ASSERT_LT(page_of_block, before.pages->size());
  EXPECT_NE(after.pages->shared(page_of_block), before.pages->shared(page_of_block));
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
