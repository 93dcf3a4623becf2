// Exported HTML read back by an independent HTML5 parser: reference
// documents parse without a single error and show their text and structure;
// a hostile document gives nothing a browser could run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/html_writer.h"
#include "export/tests/test_util.h"
#include "nuv_document/lib.h"
#include "platform/image/image.h"

using namespace export_print;
namespace nd = nuv_document;

namespace {

// The checker's output sorted by line prefix. Each entry is the rest of its line, and the elements
// keep the order in which the checker printed them.
struct Report {
  std::vector<std::string> errors, unsafe, elements;
};

// Writes the page to a file, runs the external checker on it and sorts its output lines into the
// report. If the checker cannot be started the report is empty, so empty error lists alone do not
// prove that it ran; both tests also look for expected elements.
Report check(const std::string& html, const std::string& name) {
  const std::string path = export_test::temp_dir() + "/" + name + ".html";
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the checker opens it.
  std::ofstream(path, std::ios::binary) << html;
  const std::string cmd = std::string(NUV_HTML5_PYTHON) + " " + NUV_HTML5_CHECKER + " '" + path + "'";
  Report r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::string out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // Closing the pipe waits for the checker and gives its exit status; a failure prints what it
  // wrote.
  EXPECT_EQ(pclose(p), 0) << out;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t nl = out.find('\n', at);
    // A last line without a newline still counts: the end of the output serves as its end, and the
    // next start lies past it, which ends the loop.
    if (nl == std::string::npos) nl = out.size();
    std::string line = out.substr(at, nl - at);
    if (line.starts_with("ERROR ")) r.errors.push_back(line.substr(6));
    if (line.starts_with("UNSAFE ")) r.unsafe.push_back(line.substr(7));
    if (line.starts_with("ELEMENT ")) r.elements.push_back(line.substr(8));
    at = nl + 1;
  }
  return r;
}

// Takes the same route for both tests: parse the Markdown, pass on blocks and front matter, build
// the page. A failed build is recorded as a test failure and returns an empty string, so the
// caller goes on running.
std::string build(const std::string& markdown, std::optional<std::string> path) {
  HtmlExportInput in;
  nd::ParsedDocument parsed = nd::parse_markdown_with_mode(markdown, nd::kAlignedMode);
  in.blocks = std::move(parsed.blocks);
  if (parsed.front_matter) in.metadata = parsed.front_matter->fields;
  in.document_path = std::move(path);
  in.page_width = 560;
  in.page_height = 900;
  auto html = build_html(in);
  // The streamed message is evaluated only when the check fails, so error() is not called on a
  // result that holds a value.
  EXPECT_TRUE(html) << html.error();
  return html ? *html : std::string();
}

std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

TEST(Html5Parse, ReferenceDocumentsParseCleanlyWithTheirStructure) {
  const std::string dir = export_test::temp_dir() + "/refdoc";
  std::filesystem::create_directories(dir + "/img");
  // 3 by 2 pixels at four bytes each make the 24 bytes of the buffer.
  platform::image::Bitmap b{3, 2, false, std::vector<std::uint8_t>(24, 90)};
  std::ofstream(dir + "/img/photo.png", std::ios::binary) << *platform::image::encode_png(b);
  const std::string doc = dir + "/guide.md";

  struct Case {
    std::string name;
    std::string markdown;
    std::vector<std::string> expected;  // ELEMENT lines that must appear, in this order
  } cases[] = {
      {"prose",
       "---\ntitle: Field guide\n---\n# Getting started\n\nSome *emphasis*, **strength** and a "
       "[link](https://example.org).\n\n## Details & more\n\n> A quote\n\n- one\n  - two\n- [x] done\n\n---\n\nEnd.\n",
       {"h1|getting-started||Getting started", "em|||emphasis", "strong|||strength",
        "a|||link", "h2|details--more||Details & more", "blockquote|||A quote", "li|||one", "li|||two",
        "li||task-list-item|done", "input|||", "hr|||", "p|||End."}},
      {"tables_code_math",
       "| Name | Value |\n|------|------:|\n| pi | $\\pi$ |\n| e | 2.71 |\n\n```cpp\nint main() { return 0; }\n```\n\n"
       "Inline $x^2$ math.\n",
       {"table|||", "th|||Name", "th|||Value", "td|||pi", "td|||", "img||math-formula|", "td|||e", "td|||2.71",
        "pre|||int main() { return 0; }", "code||language-cpp|int main() { return 0; }", "p|||Inline math.",
        "img||math-formula|"}},
      {"lists",
       "3. three\n4. four\n   - inner\n5. five\n\n- [ ] task\n",
       {"ol|||three four inner five", "li|||three", "li|||four inner", "ul|||inner", "li|||inner", "li|||five",
        "ul|||task", "li||task-list-item|task"}},
      {"images_footnotes_diagrams",
       "![A photo](img/photo.png)\n\nSee[^n].\n\n[^n]: The note.\n\n```mermaid\nflowchart TD\n  A[Start] --> B[End]\n```\n",
       {"figure|||A photo", "img|||", "figcaption|||A photo", "sup||footnote-reference|1",
        "aside|footnote-6e|footnote|[1] The note.", "figure||mermaid-diagram|", "svg|||"}},
  };
  for (const Case& c : cases) {
    const std::string html = build(c.markdown, doc);
    // This is the one case with front matter, and its title goes into the page head, which is
    // checked in the raw HTML.
    if (c.name == "prose") {
      EXPECT_NE(html.find("<title>Field guide</title>"), std::string::npos);
    }
    const Report r = check(html, c.name);
    EXPECT_TRUE(r.errors.empty()) << c.name << ":\n" << join(r.errors);
    EXPECT_TRUE(r.unsafe.empty()) << c.name << ":\n" << join(r.unsafe);
    // Expected lines are matched as an ordered subsequence: after a match at index 5 the next
    // search starts at 6, so other elements may lie between, but a swapped order fails. The
    // comparison is by prefix, so "input|||" accepts any text after it.
    std::size_t at = 0;
    for (const std::string& want : c.expected) {
      std::size_t found = at;
      while (found < r.elements.size() && !r.elements[found].starts_with(want)) ++found;
      ASSERT_LT(found, r.elements.size()) << c.name << ": missing " << want << " after element " << at << "\n"
                                          << join(r.elements);
      at = found + 1;
    }
  }
}

// The input puts markup into the title, a heading, raw blocks, link targets and titles, an image,
// a code fence's language and body, table cells, diagram labels and a footnote label. Link schemes
// also appear in capitals and with a tab inside.
TEST(Html5Parse, HostileDocumentHasNothingExecutable) {
  const std::string md =
      "---\ntitle: \"</title><script>alert(1)</script>\"\n---\n"
      "# <script>alert('h')</script>\n\n"
      "<div onclick=\"alert(1)\">raw block</div>\n\n"
      "Text <img src=x onerror=alert(1)> <svg onload=alert(1)> and \"quotes\" & 'single'\n\n"
      "[a](javascript:alert(1)) [b](JAVASCRIPT:alert(1)) [c](<java\tscript:alert(1)>) [d](vbscript:x) "
      "[e](data:text/html,<script>alert(1)</script>) [f](https://ok.example \"x\\\" onmouseover=\\\"alert(1)\")\n\n"
      "![x\" onerror=\"alert(1)](data:image/png;base64,AAAA \"t\\\" onload=\\\"y\")\n\n"
      "```\"><script>alert(1)</script>\n</code></pre><script>alert(1)</script>\n```\n\n"
      "| <script>a</script> | <a href=\"javascript:x\">b</a> |\n|---|---|\n| [j](javascript:x) | <iframe src=x> |\n\n"
      "```mermaid\nflowchart TD\n  A[\"<script>alert(1)</script>\"] --> B[\"<img src=x onerror=alert(1)>\"]\n```\n\n"
      "Ref[^x\"><script>]\n\n[^x\"><script>]: def <script>alert(2)</script>\n";
  const std::string html = build(md, std::nullopt);
  // Stops here when the build failed, since an empty page would have nothing unsafe to report.
  ASSERT_FALSE(html.empty());
  const Report r = check(html, "hostile");
  EXPECT_TRUE(r.errors.empty()) << join(r.errors);
  EXPECT_TRUE(r.unsafe.empty()) << join(r.unsafe);
  // The hostile texts are still there, as text.
  bool shown = false;
  // The code block's own text contains closing tags. Finding them as the text of "pre" shows they
  // were escaped; as real tags they would have ended the element before any text.
  for (const auto& e : r.elements) shown = shown || e.starts_with("pre|||</code></pre><script>alert(1)</script>");
  EXPECT_TRUE(shown) << html;
}

}  // namespace
