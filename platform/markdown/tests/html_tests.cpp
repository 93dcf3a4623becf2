// HTML output of strings of every length, with the characters that need
// escaping at every place: short texts, the ends of long ones and texts
// longer than the renderer writes in one go each take their own path.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/markdown/markdown.h"

namespace md = platform::markdown;

namespace {

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\0': out += "\xEF\xBF\xBD"; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A code block line is one text; it comes out escaped and nothing else.
void expect_code_line(const std::string& line) {
  const std::string html = md::render_html("```\n" + line + "\n```\n", md::kPlain);
  ASSERT_EQ(html, "<pre><code>" + escaped(line) + "\n</code></pre>\n") << "length " << line.size();
}

TEST(MarkdownHtml, EscapesAtEveryPlaceOfShortTexts) {
  const std::string_view specials("&<>\"\0", 5);
  for (std::size_t length = 1; length <= 40; ++length) {
    expect_code_line(std::string(length, 'x'));
    for (char c : specials) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string line(length, 'x');
        line[at] = c;
        expect_code_line(line);
        // A second one at each place after it.
        for (std::size_t next = at + 1; next < length; ++next) {
          std::string two = line;
          two[next] = '<';
          expect_code_line(two);
        }
      }
    }
  }
}

TEST(MarkdownHtml, EscapesAcrossThePartsOfLongTexts) {
  for (std::size_t length : {4095u, 4096u, 4097u, 4112u, 9000u}) {
    expect_code_line(std::string(length, 'y'));
    for (std::size_t at : std::vector<std::size_t>{0, 15, 16, 4079, 4080, 4095, 4096, 4097, 8191, 8192, length - 1}) {
      if (at >= length) continue;
      std::string line(length, 'y');
      line[at] = '&';
      expect_code_line(line);
    }
    expect_code_line(repeated("<&\"", length / 3));
  }
  // One long inline code span, with a character to escape at every eighth
  // place.
  const std::string code = repeated("abcdefg>", 1200);
  EXPECT_EQ(md::render_html("`" + code + "`\n", md::kPlain), "<p><code>" + escaped(code) + "</code></p>\n");
}

TEST(MarkdownHtml, LongLinkDestinationsAndTitles) {
  const std::string destination = repeated("a&'\xC3\xA9/", 1500);
  const std::string title = repeated("t\"<", 2000);
  EXPECT_EQ(md::render_html("[x](<" + destination + "> \"" + repeated("t\\\"<", 2000) + "\")\n", md::kPlain),
            "<p><a href=\"" + repeated("a&amp;&#x27;%C3%A9/", 1500) + "\" title=\"" + escaped(title) +
                "\">x</a></p>\n");
  EXPECT_EQ(md::render_html("![" + repeated("<b>", 2000) + "](/u)\n", md::kPlain),
            "<p><img src=\"/u\" alt=\"" + escaped(repeated("<b>", 2000)) + "\" /></p>\n");
}

// Raw HTML events may carry an empty text that points nowhere (an event
// made with its defaults); they render as nothing, in a block and inline.
TEST(MarkdownHtml, EmptyRawHtmlTextsRenderAsNothing) {
  auto event = [](md::EventType type, md::Tag tag = md::Tag::kParagraph) {
    md::Event e;
    e.type = type;
    e.tag = tag;
    return e;
  };
  const std::vector<md::Event> events = {
      event(md::EventType::kStart, md::Tag::kHtmlBlock), event(md::EventType::kHtml),
      event(md::EventType::kEnd, md::Tag::kHtmlBlock),   event(md::EventType::kStart),
      event(md::EventType::kInlineHtml),                 event(md::EventType::kEnd),
  };
  EXPECT_EQ(md::render_html(std::span<const md::Event>(events)), "<p></p>\n");
}

}  // namespace
