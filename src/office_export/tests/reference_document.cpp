/*
 * Builds the input that the office writer tests share: image files on disk, one Markdown text
 * parsed into blocks, and records that point at those blocks. The short document gets two more
 * blocks appended after parsing, then review records that hold block positions, so a block
 * inserted earlier at a later point would shift what they refer to. The long document takes the
 * same images but generates its Markdown page by page. Failures to write a file, make the folder
 * or find a block are thrown as runtime_error.
 */
#include "office_export/tests/reference_document.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "nuv_document/lib.h"
#include "platform/image/image.h"

namespace office_export::test_support {

namespace nd = nuv_document;
namespace fs = std::filesystem;

namespace {

// One check at the end also covers a failed open, since that leaves the stream in a failed state
// and the insertion then does nothing.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string red_png(std::uint32_t w, std::uint32_t h) {
  platform::image::Bitmap bitmap;
  bitmap.width = w;
  bitmap.height = h;
  // Widening before the multiplication keeps the product out of 32-bit arithmetic. A 40 x 30 image
  // takes 40 * 30 * 4 = 4800 bytes.
  bitmap.bgra.resize(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < bitmap.bgra.size(); i += 4) {
    // Bytes go blue, green, red, alpha, so 0xD0 in the third place makes the red and 0xFF makes it
    // opaque.
    bitmap.bgra[i] = 0x20;
    bitmap.bgra[i + 1] = 0x30;
    bitmap.bgra[i + 2] = 0xD0;
    bitmap.bgra[i + 3] = 0xFF;
  }
  return *platform::image::encode_png(bitmap);
}

// The file names must match the image targets in the Markdown texts. An existing folder is
// accepted, and files of these names in it are overwritten.
void write_images(const std::string& folder) {
  fs::create_directories(folder);
  write_file(fs::path(folder) / "red.png", red_png(40, 30));
  write_file(fs::path(folder) / "shape.svg",
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"60\" viewBox=\"0 0 120 60\">"
             "<rect x=\"5\" y=\"5\" width=\"110\" height=\"50\" fill=\"#2a6\"/></svg>");
}

// A raw string, so the backslash of \frac and the line breaks reach the parser unchanged. The
// openings of several paragraphs are looked up by make_reference_document, and many words recur in
// expected_texts, so edit them together. Odd cases are deliberate input: a table row one cell
// short, a heading with no text, and a link to an anchor that no heading has.
constexpr const char* kReferenceMarkdown = R"(# Quarterly Report Alpha

Intro paragraph with **bold words**, *slanted words*, `inline code`, ~~struck words~~ and a [web link](https://example.com/a?b=1&c=2) plus a note[^1].

## Scripts and symbols

Cyrillic Русский текст, Chinese 中文文本, Greek Ελληνικά, Arabic العربية, emoji 😀 and ❤ done.

Inline formula $x^2 + y^2$ inside text.

$$
\frac{a}{b}
$$

- Bullet one
  - Nested bullet
    - Deeper bullet
- Bullet two

1. First ordered
2. Second ordered
   1. Nested ordered

- [ ] Open task
- [x] Done task

> Quoted wisdom

| Left | Center | Right |
|:-----|:------:|------:|
| a1 | **b1** | c1 |
| a2 | b2 |

```cpp
int main() { return 0; }
```

    indented code line

---

![Red square caption](red.png)

![Vector shape](shape.svg)

#

## Итоги года

See [the summary](#итоги-года), [a spaced address](<https://example.com/a b>), [the scripts](#scripts-and-symbols), [a missing place](#nowhere) and [a file](other.md).

Web picture ![remote picture](https://example.com/picture.png) and [![linked picture](https://example.com/p.png)](https://example.com/) inline.

```mermaid
flowchart LR
  A[Start] --> B[Finish]
```

[^1]: Footnote body text.
)";

}  // namespace

std::string make_temp_folder() {
  std::string pattern = (fs::temp_directory_path() / "nuv-office-XXXXXX").string();
  // mkdtemp replaces the six X characters inside the string's own buffer, so pattern holds the
  // real folder name afterwards. Removing the folder is left to the caller.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

ReferenceDocument make_reference_document(const std::string& folder) {
  write_images(folder);
  ReferenceDocument doc;
  doc.folder = folder;
  doc.blocks = nd::parse_markdown_with_mode(kReferenceMarkdown, nd::kAlignedMode).blocks;
  // Text that XML cannot hold as it is, in a paragraph and in a table cell.
  nd::BlockData hostile;
  hostile.text = "Hostile " + hostile_text();
  doc.blocks.push_back(hostile);
  nd::BlockData table;
  // One header cell, one body row of one cell, and one centred column.
  table.block_type = nd::BlockType::table({"Hostile cell"}, {{hostile_text()}}, {nd::BlockAlignment::Center});
  doc.blocks.push_back(table);
  // Find blocks by text for the review records.
  auto index_of = [&](std::string_view start) -> std::uint64_t {
    // The first block whose text begins with the given words wins. The text carries no Markdown
    // marks, so the heading is found by "Quarterly" and not by "# Quarterly".
    for (std::size_t i = 0; i < doc.blocks.size(); ++i)
      if (doc.blocks[i].text.starts_with(start)) return i;
    // Throwing makes an edit to the Markdown that loses a paragraph fail here, and not as a record
    // on the wrong block.
    throw std::runtime_error("no block " + std::string(start));
  };
  // The ampersand, line break and angle brackets make the writers escape review text as well as
  // body text.
  doc.review.comments = {
      {"Reviewer & Co", "Check the title\nsecond line", index_of("Quarterly")},
      {"Ann", "Looks <fine>", index_of("Intro paragraph")},
  };
  doc.review.revisions = {
      {"Earlier scripts line", std::string("Bob"), index_of("Cyrillic"), nd::RevisionKind::Modified},
      {"nuv-block:left|> Quoted wisdom", std::string("Eve"), index_of("Quoted"), nd::RevisionKind::Inserted},
      {"Removed sentence", std::nullopt, index_of("Inline formula"), nd::RevisionKind::Deleted},
      // An inserted paragraph whose runs include a link.
      {"", std::string("Eve"), index_of("Web picture"), nd::RevisionKind::Inserted},
  };
  // Values hold markup characters and quotes. The tags value is a list in text form with an empty
  // item and a single-quoted one.
  doc.metadata.fields = {{"title", "Quarterly <Report> & \"Notes\""}, {"author", "Ann Writer"}, {"language", "en"},
                         {"tags", "[\"report\", \"\", 'q3']"}};
  // Phrases are cut where formatting or a character that needs special handling begins, so "Intro
  // paragraph" and "bold words" stand apart.
  doc.expected_texts = {"Quarterly Report Alpha", "Intro paragraph", "bold words", "Русский текст", "中文文本",
                        "Ελληνικά",   "Bullet one", "Nested bullet", "Deeper bullet", "First ordered",
                        "Nested ordered", "Open task", "Done task", "Quoted wisdom", "a1", "c1", "int main",
                        "indented code line", "Red square caption", "Footnote body text", "Hostile a<b>&c",
                        "Hostile cell", "Web picture"};
  return doc;
}

std::string hostile_text() {
  // In order: markup characters, three control characters, U+FFFE and U+FFFF, an encoded surrogate
  // (ED A0 80), a byte UTF-8 never uses, the CDATA end mark, DEL, and an entity that must be
  // escaped again. The zero byte is added as a char because a string literal would end there, and
  // "end" shows whether text after it survives.
  return std::string("a<b>&c\"d'e") + '\x01' + '\x0B' + '\x1F' + "\xEF\xBF\xBE" + "\xEF\xBF\xBF" + "\xED\xA0\x80" +
         "\xFF" + "]]>" + '\x7F' + "&amp;" + '\0' + "end";
}

std::vector<nd::BlockData> make_long_document(const std::string& folder, int pages) {
  write_images(folder);
  return nd::parse_markdown_with_mode(make_long_markdown(pages), nd::kAlignedMode).blocks;
}

std::string make_long_markdown(int pages) {
  std::string md;
  const std::string sentence =
      "The quarterly figures show **steady growth** across *every region*, with `metrics` tracked weekly and "
      "[details online](https://example.com/report) for each team. ";
  // A page count of zero or less gives an empty string. Each piece ends with a blank line so that
  // the next one starts a new block.
  for (int p = 0; p < pages; ++p) {
    md += "## Section " + std::to_string(p + 1) + "\n\n";
    for (int k = 0; k < 4; ++k) {
      for (int s = 0; s < 4; ++s) md += sentence;
      md += "\n\n";
    }
    md += "- First point of page " + std::to_string(p + 1) + "\n  - A nested point\n- Second point\n\n";
    md += "1. Step one\n2. Step two\n\n";
    // The remainders are taken from a zero-based p, so the first page holds each kind of block.
    // Fifty pages give 25 code blocks, 10 tables, 5 pictures and 2 diagrams.
    if (p % 2 == 0) md += "```cpp\nint value = " + std::to_string(p) + ";\nreturn value * 2;\n```\n\n";
    if (p % 5 == 0) md += "| Name | Value | Note |\n|:--|:-:|--:|\n| alpha | 1 | ok |\n| beta | 2 | **bold** |\n\n";
    if (p % 10 == 0) md += "![Chart](red.png)\n\nFormula $e^{i\\pi} + 1 = 0$ holds.\n\n";
    if (p % 25 == 0) md += "```mermaid\nflowchart LR\n  A[Plan] --> B[Build] --> C[Ship]\n```\n\n";
  }
  return md;
}

}  // namespace office_export::test_support
