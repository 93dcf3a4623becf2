// The text element: selection rectangles over hard lines and aligned rows,
// positions on the rows of a wrapped line, the spelling checker asked once
// per change of what the layout depends on, and code kept unchecked. The
// fake font: 8 px per character at 16 px; rows are 24 px.
#include <gtest/gtest.h>

#include "host.h"

namespace block_editor::testing {
namespace {

class Element : public BlockFixture, public ::testing::Test {};

TEST_F(Element, SelectionQuadsSkipLineBreaksAndEmptyLines) {
  struct Case {
    nd::BlockAlignment alignment;
    float shift_of_cd;  // "cd" is 16 px wide in a 400 px box
  } cases[] = {{nd::BlockAlignment::Left, 0}, {nd::BlockAlignment::Center, 192}, {nd::BlockAlignment::Right, 384}};
  for (const Case& c : cases) {
    nd::BlockData data = paragraph("ab\n\ncd");
    data.alignment = c.alignment;
    open(data, {.box_width = 400, .layout_mode = 1, .wrap = 400});
    focus();
    edit([](BlockEditor& e, Context<BlockEditor>& cx) {
      e.set_caret(1, cx);
      e.extend_selection_to(6, cx);
    });
    focus();
    const Bounds b = text_bounds();
    const std::vector<Bounds> quads = block().selection_quads(block().laid_out_lines(), b);
    // "b" on the first line and "cd" on the third; nothing for the line
    // breaks or the empty line between them.
    ASSERT_EQ(quads.size(), 2u);
    const float shift_of_ab = c.shift_of_cd;  // both lines are 16 px wide
    EXPECT_FLOAT_EQ(quads[0].left(), b.left() + shift_of_ab + 8);
    EXPECT_FLOAT_EQ(quads[0].size.width, 8);
    EXPECT_FLOAT_EQ(quads[0].top(), b.top());
    EXPECT_FLOAT_EQ(quads[1].left(), b.left() + c.shift_of_cd);
    EXPECT_FLOAT_EQ(quads[1].size.width, 16);
    const float lh = block().line_height();
    EXPECT_FLOAT_EQ(quads[1].top(), b.top() + 2 * lh);
    EXPECT_FLOAT_EQ(quads[1].size.height, lh);
    // The hit test and the rectangles share the shift.
    EXPECT_EQ(block().offset_for_point({quads[1].left() + 1, quads[1].top() + 4}), 4u);
  }
  // No selection, no rectangles.
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.set_caret(2, cx); });
  EXPECT_TRUE(block().selection_quads(block().laid_out_lines(), text_bounds()).empty());
}

// A line whose first strong letter is right-to-left starts at the right
// edge unless the block is centred; a left-to-right line of the same block
// keeps the block's alignment. The box is 400 px, each line 16 px wide.
TEST_F(Element, RightToLeftLinesStartAtTheRightEdge) {
  struct Case {
    nd::BlockAlignment alignment;
    float arabic_shift, latin_shift;
  } cases[] = {{nd::BlockAlignment::Left, 384, 0},
               {nd::BlockAlignment::Right, 384, 384},
               {nd::BlockAlignment::Center, 192, 192}};
  for (const Case& c : cases) {
    nd::BlockData data = paragraph("\xD9\x85\xD8\xB1\nab");
    data.alignment = c.alignment;
    open(data, {.box_width = 400, .layout_mode = 1, .wrap = 400});
    focus();
    ASSERT_EQ(block().laid_out_lines().size(), 2u);
    EXPECT_TRUE(block().laid_out_lines()[0]->rtl);
    EXPECT_EQ(block().alignment_offset(0, 0, 400), c.arabic_shift) << static_cast<int>(c.alignment);
    EXPECT_EQ(block().alignment_offset(1, 0, 400), c.latin_shift) << static_cast<int>(c.alignment);
  }
}

TEST_F(Element, PositionsOnTheRowsOfAWrappedLine) {
  open(paragraph("aaaa bbbb cccc dddd"), {.box_width = 400, .layout_mode = 1, .wrap = 80});
  focus();
  ASSERT_EQ(block().laid_out_lines()[0]->wrap_boundaries, std::vector<size_t>{10});
  const float lh = block().line_height();
  struct Case {
    size_t offset, row;
    std::optional<Point> expected;
  } cases[] = {
      {2, 0, Point{16, 0}},
      {10, 1, Point{0, lh}},   // the boundary starts the second row
      {12, 1, Point{16, lh}},
      {19, 1, Point{72, lh}},  // the line's end
      {20, 1, std::nullopt},   // past the line
      {2, 2, std::nullopt},    // no third row
  };
  for (const Case& c : cases) {
    const auto p = block().position_in_line(0, c.offset, c.row);
    ASSERT_EQ(p.has_value(), c.expected.has_value()) << c.offset << " row " << c.row;
    if (p) {
      EXPECT_FLOAT_EQ(p->x, c.expected->x) << c.offset;
      EXPECT_FLOAT_EQ(p->y, c.expected->y) << c.offset;
    }
  }
  // The boundary asked for on the row it ends sits at that row's end.
  const auto end_of_row0 = block().position_in_line(0, 10, 0);
  ASSERT_TRUE(end_of_row0);
  EXPECT_FLOAT_EQ(end_of_row0->y, 0);
  EXPECT_GT(end_of_row0->x, 70);
  EXPECT_FALSE(block().position_in_line(1, 0, 0));  // no second hard line
}

// The run of the first line that starts at `offset`.
const pt::TextRun* run_at(const BlockEditor& e, size_t offset) {
  size_t at = 0;
  for (const pt::TextRun& r : e.laid_out_lines().at(0)->runs) {
    if (at == offset) return &r;
    at += r.len;
  }
  return nullptr;
}

TEST_F(Element, RunsCarryCodeColoursAndThePlaceholderColour) {
  open(nd::BlockData{nd::BlockType::fenced_code_block("c"), "int x = 1;", {}, nd::BlockAlignment::Left});
  focus();
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.store_highlight_spans({{0, 3, 0}, {8, 9, 3}, {4, 5, 8}}, cx);
  });
  focus();
  ASSERT_NE(run_at(block(), 0), nullptr);
  EXPECT_EQ(run_at(block(), 0)->color, ui::rgb(0x6D28D9));  // keyword
  EXPECT_EQ(run_at(block(), 8)->color, ui::rgb(0x9A3412));  // number
  EXPECT_EQ(run_at(block(), 4)->color, ui::rgb(0x1E293B));  // kind 8 keeps the text colour
  EXPECT_EQ(run_at(block(), 0)->font.family, "Courier New");
  // New spans of the same text lay the block out again.
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.store_highlight_spans({{0, 3, 2}}, cx); });
  focus();
  EXPECT_EQ(run_at(block(), 0)->color, ui::rgb(0x64748B));  // comment

  open(nd::BlockData{nd::BlockType::heading(2), "", {}, nd::BlockAlignment::Left});
  focus();
  ASSERT_NE(run_at(block(), 0), nullptr);
  EXPECT_EQ(run_at(block(), 0)->color, ui::rgba(0x0000004D));
  // The caret stands before the placeholder text.
  ASSERT_TRUE(block().caret_bounds());
  EXPECT_FLOAT_EQ(block().caret_bounds()->left(), text_bounds().left());
}

TEST_F(Element, CodeBlocksAskTheHighlighterForTheirLanguage) {
  open(nd::BlockData{nd::BlockType::fenced_code_block(" rust  extra"), "fn main() {}", {}, nd::BlockAlignment::Left});
  focus();
  app.run_until_parked();
  focus();
  ASSERT_FALSE(block().highlight_spans().empty());
  EXPECT_EQ(block().highlight_spans()[0], (HighlightSpan{0, 2, 0}));  // "fn" is a keyword
  ASSERT_NE(run_at(block(), 0), nullptr);
  EXPECT_EQ(run_at(block(), 0)->color, ui::rgb(0x6D28D9));
  const uint64_t revision = block().highlight_revision();
  // A render with the same code asks nothing new.
  focus();
  EXPECT_EQ(block().highlight_revision(), revision);
  // An edit asks again; the spans follow the new text.
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.set_caret(0, cx);
    e.input_replace_text(std::nullopt, "pub ", cx);
  });
  focus();
  app.run_until_parked();
  focus();
  ASSERT_FALSE(block().highlight_spans().empty());
  EXPECT_EQ(block().highlight_spans()[0], (HighlightSpan{0, 3, 0}));
  // Indented code has no language: no spans.
  open(nd::BlockData{nd::BlockType::code_block(), "fn main() {}", {}, nd::BlockAlignment::Left});
  focus();
  app.run_until_parked();
  EXPECT_TRUE(block().highlight_spans().empty());
}

TEST_F(Element, WrapWidthByKindAndMode) {
  struct Case {
    const char* name;
    nd::BlockType type;
    uint8_t layout_mode;
    float zoom;
    std::optional<float> expected;  // paper 600 px, page margins preset 0 (80 px)
  } cases[] = {
      {"paragraph", nd::BlockType::paragraph(), 1, 1, 600},
      {"margins in mode 0", nd::BlockType::paragraph(), 0, 1, 520},
      {"no wrap in mode 2", nd::BlockType::paragraph(), 2, 1, std::nullopt},
      {"bullet indent 2", nd::BlockType::bullet_list(2), 1, 1, 600 - 76},
      {"ordered at zoom 2", nd::BlockType::ordered_list(0, 1), 1, 2, 600 - 72},
      {"numbered task", nd::BlockType::task_list(1, 4, false), 1, 1, 600 - 76},
      {"task without number", nd::BlockType::task_list(1, std::nullopt, false), 1, 1, 600 - 52},
      {"quote, not zoomed", nd::BlockType::blockquote(), 1, 2, 584},
      {"deeper than drawn: the deepest drawn level", nd::BlockType::bullet_list(1000000), 1, 1, 600 - (16 * 24 + 28)},
      {"deepest drawn level", nd::BlockType::bullet_list(16), 1, 1, 600 - (16 * 24 + 28)},
  };
  for (const Case& c : cases) {
    open(nd::BlockData{c.type, "x", {}, nd::BlockAlignment::Left}, {.wrap = 600});
    edit([&](BlockEditor& e, Context<BlockEditor>& cx) {
      e.apply_style_and_zoom(DocumentStyle{}, c.zoom, cx);
      e.layout_mode = c.layout_mode;
    });
    EXPECT_EQ(block().wrap_width(), c.expected) << c.name;
  }
}

struct SpellingCalls {
  int checks = 0;
  std::vector<std::string> texts;
  uint64_t version = 1;
};

TEST_F(Element, SpellingCheckedOncePerChangeOfTheKey) {
  auto calls = std::make_shared<SpellingCalls>();
  app.app().set_global(SpellingService{
      [calls](std::string_view text) {
        ++calls->checks;
        calls->texts.emplace_back(text);
        std::vector<ByteSpan> marks;
        for (size_t at = text.find("teh"); at != std::string_view::npos; at = text.find("teh", at + 1))
          marks.push_back({at, at + 3});
        return marks;
      },
      [calls](std::string_view) { return calls->version; }});

  open(paragraph("teh cat"));
  focus();
  EXPECT_EQ(calls->checks, 1);
  ASSERT_NE(run_at(block(), 0), nullptr);
  ASSERT_TRUE(run_at(block(), 0)->underline);
  EXPECT_EQ(run_at(block(), 0)->underline->color, ui::rgb(0xEF4444));
  EXPECT_TRUE(run_at(block(), 0)->underline->wavy);
  EXPECT_EQ(run_at(block(), 0)->len, 3u);
  EXPECT_EQ(block().layout_cache->key.spelling_id, 1u);
  // Caret moves and selections reuse the layout.
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.set_caret(3, cx);
    e.extend_selection_to(5, cx);
  });
  focus();
  EXPECT_EQ(calls->checks, 1);
  // A new checker result (another dictionary) lays the block out again.
  calls->version = 2;
  edit([](BlockEditor&, Context<BlockEditor>& cx) { cx.notify(); });
  focus();
  EXPECT_EQ(calls->checks, 2);
  // So does an edit.
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.input_replace_text(std::nullopt, "s", cx); });
  focus();
  EXPECT_EQ(calls->checks, 3);
  EXPECT_EQ(calls->texts.back(), "tehsat");

  // The checker sees what is shown: footnote numbers in reading presentation.
  open(paragraph("teh[^a]", {styled(3, 7, nd::InlineStyle::footnote_reference("a"))}));
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.set_footnote_numbers({{"a", 3}}, cx);
    e.set_read_only(true, cx);
    e.set_reading_presentation(true, cx);
  });
  focus();
  EXPECT_EQ(calls->texts.back(), "teh[3]");

  // Code is never checked.
  const int before = calls->checks;
  open(nd::BlockData{nd::BlockType::code_block(), "teh code", {}, nd::BlockAlignment::Left});
  focus();
  EXPECT_EQ(calls->checks, before);
}

TEST_F(Element, TheLayoutFollowsTheShownTextInTheReadingPresentation) {
  struct Case {
    std::map<std::string, uint64_t> numbers;
    const char* shown_before;
    const char* shown_after;
  } cases[] = {{{}, "teh[^a]", "the[^a]"}, {{{"a", 3}}, "teh[3]", "the[3]"}};
  for (const Case& c : cases) {
    open(paragraph("teh[^a]", {styled(3, 7, nd::InlineStyle::footnote_reference("a"))}));
    edit([&](BlockEditor& e, Context<BlockEditor>& cx) {
      if (!c.numbers.empty()) e.set_footnote_numbers(c.numbers, cx);
      e.set_read_only(true, cx);
      e.set_reading_presentation(true, cx);
    });
    focus();
    EXPECT_EQ(block().shows_text_as_is(), c.numbers.empty());
    EXPECT_EQ(block().layout_cache->key.display_text, c.shown_before);
    edit([](BlockEditor& e, Context<BlockEditor>& cx) {
      e.set_content(paragraph("the[^a]", {styled(3, 7, nd::InlineStyle::footnote_reference("a"))}), cx);
    });
    focus();
    EXPECT_EQ(block().layout_cache->key.display_text, c.shown_after);
  }
}

TEST_F(Element, TheCheckersServiceFlagsUnknownWords) {
  const SpellingService service = checker_spelling_service();
  const std::string text = "the qwzxvb cat";
  const std::vector<ByteSpan> marks = service.check_text(text);
  EXPECT_EQ(marks, (std::vector<ByteSpan>{{4, 10}}));
  // The identity is stable while the checker's answer for the text is.
  EXPECT_EQ(service.cached_result_id(text), service.cached_result_id(text));
}

}  // namespace
}  // namespace block_editor::testing
