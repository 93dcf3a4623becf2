// The documents the open benchmarks read: prose with the usual furniture,
// and the hostile shapes (one 10 MB line, 100 MB of ordinary prose, a
// 100,000-deep list, a long unbroken word with a big formula shown as text,
// 100 MB of prose with a footnote).
#pragma once

#include <cstddef>
#include <string>

namespace nuv::file_lifecycle::bench {

// Prose with the usual furniture: sections of paragraphs with emphasis,
// links and code, a list, a quote, a table and a code block.
inline std::string document_text(std::size_t bytes) {
  std::string sentence =
      "The editor keeps the *source* of every block exactly as it was read, and writes back only what the user "
      "changed, so that a **large** file with [links](https://example.com/page) and `inline code` stays diffable. ";
  std::string paragraph;
  for (int i = 0; i < 4; ++i) paragraph += sentence;
  paragraph.pop_back();
  std::string chunk = "## Section heading with *emphasis*\n\n" + paragraph + "\n\n" + paragraph + "\n\n" +
                      "* first item\n* second item\n* third item\n\n" + paragraph + "\n\n" +
                      "> A quoted paragraph that spans\n> two lines of text.\n\n" +
                      "| Name | Value |\n| :--- | ---: |\n| a | 1 |\n| b | 2 |\n\n" +
                      "```cpp\nint main() {\n  return 0;\n}\n```\n\n" + paragraph + "\n\n";
  std::string text;
  while (text.size() < bytes) text += chunk;
  return text;
}

struct Shape {
  const char* name;
  std::string (*make)();
};

inline std::string single_line(std::size_t bytes) {
  const std::string words[] = {"the", "editor", "keeps", "source", "of", "every", "block", "exactly", "as", "it"};
  std::string text;
  text.reserve(bytes + 16);
  for (std::size_t i = 0; text.size() < bytes; ++i) {
    text += words[(i * 7 + i / 3) % 10];
    text += ' ';
  }
  text.pop_back();
  return text;
}

inline std::string deep_list(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "- ";
  return text + "x\n";
}

inline std::string long_word_and_formula() {
  std::string formula;
  for (int i = 0; i < 3000; ++i) formula += (i ? " + x_{" : "x_{") + std::to_string(i) + "}^{2}";
  return "# Long\n\n" + std::string(200000, 'a') + "\n\nAfter.\n\n$$\n" + formula + "\n$$\n\nEnd.\n";
}

inline const Shape kShapes[] = {
    {"single_line_10MB", [] { return single_line(std::size_t{10} << 20); }},
    {"ordinary_100MB", [] { return document_text(std::size_t{100} << 20); }},
    {"deep_list_100000", [] { return deep_list(100000); }},
    {"long_word_and_formula", long_word_and_formula},
    // Every block editor of it holds the footnote numbers.
    {"ordinary_100MB_footnote",
     [] { return "A note[^1].\n\n[^1]: The note.\n\n" + document_text(std::size_t{100} << 20); }},
};

}  // namespace nuv::file_lifecycle::bench
