// Runs every example of the CommonMark reference text through the HTML
// renderer with the plain feature set.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/markdown/markdown.h"

namespace {

struct Example {
  int number = 0;
  int line = 0;
  std::string section;
  std::string markdown;
  std::string html;
};

// A three-state line reader. Headings are recognised only outside examples, so a "#" line within
// one can't change the section. An unreadable file gives an empty list, which the count check in
// the test catches.
std::vector<Example> load_examples() {
  std::ifstream in(std::string(NUV_NPM_DIR) + "/commonmark-spec/spec.txt");
  std::vector<Example> out;
  std::string line;
  std::string section;
  int state = 0;  // 0 outside, 1 markdown, 2 html
  int line_no = 0;
  Example cur;
  const std::string fence(32, '`');
  while (std::getline(in, line)) {
    ++line_no;
    if (state == 0) {
      if (line.rfind("#", 0) == 0) {
        const std::size_t sp = line.find(' ');
        if (sp != std::string::npos) section = line.substr(sp + 1);
      }
      if (line == fence + " example") {
        state = 1;
        cur = Example();
        cur.line = line_no;
        cur.section = section;
      }
    } else if (state == 1) {
      if (line == ".") {
        state = 2;
      } else {
        cur.markdown += line + "\n";
      }
    } else {
      if (line == fence) {
        state = 0;
        // Numbers start at 1 and follow file order, since the size is taken before the push.
        cur.number = static_cast<int>(out.size()) + 1;
        out.push_back(cur);
      } else {
        cur.html += line + "\n";
      }
    }
  }
  for (Example& e : out) {
    for (std::string* s : {&e.markdown, &e.html}) {
      std::string r;
      for (std::size_t i = 0; i < s->size(); ++i) {
        // The reference text shows tabs as "→", three bytes in UTF-8. Skipping two here plus the
        // loop's own step passes the whole arrow.
        if (s->compare(i, 3, "\xe2\x86\x92") == 0) {
          r += '\t';
          i += 2;
        } else {
          r += (*s)[i];
        }
      }
      *s = r;
    }
  }
  return out;
}

TEST(CommonMarkConformance, EveryExampleRendersAsSpecified) {
  const std::vector<Example> examples = load_examples();
  // Stops the test at once if examples were lost in reading; otherwise an empty list would pass
  // unnoticed.
  ASSERT_EQ(examples.size(), 652u);
  int failed = 0;
  for (const Example& e : examples) {
    const std::string html = platform::markdown::render_html(e.markdown, platform::markdown::kPlain);
    if (html != e.html) {
      ++failed;
      // Non-fatal, so one run lists every mismatch, with the line to look up in the reference
      // text.
      ADD_FAILURE() << "example " << e.number << " (" << e.section << ", line " << e.line << ")\n--- markdown\n"
                    << e.markdown << "--- expected\n"
                    << e.html << "--- actual\n"
                    << html;
    }
  }
  EXPECT_EQ(failed, 0);
}

}  // namespace
