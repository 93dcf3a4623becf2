// The style editor's paragraph sample: its size for a wrap width and how the
// first-line indent moves the first row only.
#include <gtest/gtest.h>

#include "inspector/paragraph_preview.h"

namespace nuv::inspector {
namespace {

namespace text_ns = platform::text;

// The test font sets 0.5 em per character: 6 px at 12 px.
ParagraphPreview::Lines lines_for(std::string_view text, float indent, text_ns::TextSystem& system) {
  ParagraphPreview::Lines l;
  l.text = text;
  l.font_size = 12;
  l.line_height = 18;
  l.indent = indent;
  l.system = &system;
  l.run.len = text.size();
  return l;
}

TEST(ParagraphPreview, TheIndentMovesTheFirstRowAfterWrapping) {
  auto system = text_ns::make_fake_text_system();
  struct Case {
    const char* name;
    std::string_view text;
    float indent;
    std::optional<float> wrap;
    platform::ui::Size size;
    float first_glyph_x;          // of the first row
    std::vector<std::size_t> boundaries;  // where rows after the first start
  };
  const Case cases[] = {
      // "aaaa bbbb" fills a 54 px row; the indent pushes it 10 px past the edge.
      {"wrapped, indented", "aaaa bbbb cccc", 10, 54, {54, 36}, 10, {10}},
      {"no indent", "aaaa bbbb cccc", 0, 54, {54, 36}, 0, {10}},
      {"a negative indent", "aaaa bbbb cccc", -5, 54, {54, 36}, 0, {10}},
      {"an indent past the width", "aaaa bbbb cccc", 100, 54, {54, 36}, 53, {10}},
      {"no wrap width", "aaaa", 10, std::nullopt, {34, 18}, 10, {}},
      {"an empty text", "", 10, 54, {54, 18}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParagraphPreview::Lines l = lines_for(c.text, c.indent, *system);
    EXPECT_EQ(ParagraphPreview::measure(l, c.wrap), c.size);
    ASSERT_EQ(l.lines.size(), 1u);
    const text_ns::WrappedLine& line = *l.lines.front();
    EXPECT_EQ(line.wrap_boundaries, c.boundaries);
    if (!line.glyphs.empty()) {
      EXPECT_EQ(line.glyphs.front().x, c.first_glyph_x);
    }
    // The second row starts at the left edge whatever the indent.
    for (const text_ns::Glyph& g : line.glyphs) {
      if (g.row != 1) continue;
      EXPECT_EQ(g.x, 0);
      break;
    }
  }
}

}  // namespace
}  // namespace nuv::inspector
