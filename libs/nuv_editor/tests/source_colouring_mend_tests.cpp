// The colouring mended about an edit against a colouring of the whole new
// text: over real documents (the Markdown files installed packages keep,
// gathered into the folder NUV_REAL_DOCUMENTS names) and small documents
// built to trip the block structure, with a table of edits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "nuv_document/tests/real_document_folder.h"
#include "nuv_editor/line_index.h"
#include "nuv_editor/source_syntax.h"
#include "nuv_highlight/service.h"

using source_editor::LineIndex;
using source_syntax::SourceColouring;
using source_syntax::TextEdit;

namespace {

// Colours every code as a keyword, then a string.
class TokenProvider : public highlight::HighlightProvider {
 public:
  TokenProvider() {
    d_.id = "tokens";
    d_.version = "1";
    d_.grammars = {{"Rust", {}}, {"Shell", {"sh", "bash"}}, {"Python", {"py"}}, {"C", {"cpp"}}};
  }
  const highlight::ProviderDescriptor& descriptor() const override { return d_; }
  std::expected<highlight::HighlightResponse, highlight::HighlightError> highlight(
      const highlight::HighlightRequest& r, const highlight::HighlightContext&) const override {
    highlight::HighlightResponse out;
    out.request_id = r.request_id;
    const uint64_t n = r.code.size();
    if (n > 0) out.spans.push_back({0, std::min<uint64_t>(n, 3), highlight::TokenKind::Keyword});
    if (n > 5) out.spans.push_back({4, n - 1, highlight::TokenKind::String});
    return out;
  }

 private:
  highlight::ProviderDescriptor d_;
};

struct Document {
  std::string name, text;
};

std::vector<Document> documents() {
  std::vector<Document> out = {
      {"paragraphs", "# Title\n\nSome text with `code` and a [link](x).\nMore text.\n\nLast paragraph\n"},
      {"fences", "Intro\n\n```rust\nfn main() {}\n\nlet x = 1;\n```\n\nAfter text\n\n~~~\nplain\n~~~\n\nEnd\n"},
      {"html comment", "Start\n\n<!--\n\nNot a paragraph\n\n```\nnot code\n-->\n\nText after\n\n```sh\nls\n```\n"},
      {"indented", "Para\n\n    code one\n\n    code two\nlazy\n\nText\n\n    more code\n\nEnd"},
      {"lists", "- item\n\n      indented code\n\n- next\n\n  ```py\n  x = 1\n\n  y = 2\n  ```\n\nText\n"},
      {"quotes", "> quote\n> ```c\n> int x;\n> ```\n\nText\n\n> b\n\nc\n"},
      {"front matter", "---\ntitle: x\n\nkey: y\n---\n\nBody text\n\n```\ncode\n```\n"},
      {"crlf", "Line one\r\n\r\nSecond\r\n\r\n```\r\ncode\r\n```\r\n\r\nThird\r\n"},
  };
  const char* dir = std::getenv("NUV_REAL_DOCUMENTS");
  if (!dir) return out;
  for (auto& [name, text] : nuv_document::test_data::read_document_folder(dir))
    out.push_back({std::move(name), std::move(text)});
  return out;
}

struct Splice {
  size_t start = 0, removed = 0;
  std::string inserted;
};

// The start of the first line at or after `from` for which `pick` holds
// (nothing when none does).
std::optional<size_t> line_where(std::string_view t, size_t from, const std::function<bool(std::string_view)>& pick) {
  size_t at = from == 0 ? 0 : t.find('\n', from - 1);
  if (at == std::string_view::npos) return std::nullopt;
  if (from != 0) ++at;
  while (at <= t.size()) {
    size_t nl = t.find('\n', at);
    std::string_view line = t.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    if (pick(line)) return at;
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return std::nullopt;
}

bool starts_with_letter(std::string_view l) { return !l.empty() && std::isalpha(static_cast<unsigned char>(l[0])); }
bool is_fence(std::string_view l) { return l.starts_with("```") || l.starts_with("~~~"); }

struct EditCase {
  const char* name;
  std::function<std::optional<Splice>(std::string_view)> make;
};

const std::vector<EditCase>& edit_cases() {
  static const std::vector<EditCase> cases = {
      {"type inside a paragraph",
       [](std::string_view t) -> std::optional<Splice> {
         auto at = line_where(t, t.size() / 2, [](std::string_view l) { return starts_with_letter(l) && l.size() > 4; });
         if (!at) return std::nullopt;
         return Splice{*at + 3, 0, "x"};
       }},
      {"open a fence",
       [](std::string_view t) -> std::optional<Splice> {
         auto at = line_where(t, t.size() / 3, starts_with_letter);
         if (!at) return std::nullopt;
         return Splice{*at, 0, "```\n"};
       }},
      {"break a fence",
       [](std::string_view t) -> std::optional<Splice> {
         auto at = line_where(t, 0, is_fence);
         if (!at) return std::nullopt;
         return Splice{*at, 1, ""};
       }},
      {"close a fence early",
       [](std::string_view t) -> std::optional<Splice> {
         auto open = line_where(t, t.size() / 4, is_fence);
         if (!open) return std::nullopt;
         size_t nl = t.find('\n', *open);
         if (nl == std::string_view::npos) return std::nullopt;
         return Splice{nl + 1, 0, std::string(t.substr(*open, 3)) + "\n"};
       }},
      {"type inside a code block",
       [](std::string_view t) -> std::optional<Splice> {
         auto regions = source_syntax::code_regions(t);
         if (regions.empty()) return std::nullopt;
         const auto& r = regions[regions.size() / 2];
         if (r.segments.empty()) return std::nullopt;
         return Splice{r.segments.front().source_start, 0, "y"};
       }},
      {"start an indented code block",
       [](std::string_view t) -> std::optional<Splice> {
         auto at = line_where(t, t.size() / 2, starts_with_letter);
         if (!at) return std::nullopt;
         return Splice{*at, 0, "\n    "};
       }},
      {"end an indented code block",
       [](std::string_view t) -> std::optional<Splice> {
         auto at = line_where(t, 0, [](std::string_view l) { return l.starts_with("    ") && l.size() > 4 && l[4] != ' '; });
         if (!at) return std::nullopt;
         return Splice{*at, 4, ""};
       }},
      {"open an HTML comment",
       [](std::string_view t) -> std::optional<Splice> {
         auto at = line_where(t, t.size() / 2, starts_with_letter);
         if (!at) return std::nullopt;
         return Splice{*at, 0, "<!--\n"};
       }},
      {"split a paragraph",
       [](std::string_view t) -> std::optional<Splice> {
         auto at = line_where(t, t.size() / 2, [](std::string_view l) { return starts_with_letter(l) && l.size() > 6; });
         if (!at) return std::nullopt;
         return Splice{*at + 5, 0, "\n\n"};
       }},
      {"join two blocks",
       [](std::string_view t) -> std::optional<Splice> {
         size_t at = t.find("\n\n", t.size() / 2);
         if (at == std::string_view::npos) return std::nullopt;
         return Splice{at, 1, ""};
       }},
      {"type at the start", [](std::string_view) -> std::optional<Splice> { return Splice{0, 0, "A"}; }},
      {"heading at the start", [](std::string_view) -> std::optional<Splice> { return Splice{0, 0, "# New\n\n"}; }},
      {"type at the end", [](std::string_view t) -> std::optional<Splice> { return Splice{t.size(), 0, "z"}; }},
      {"fence at the end", [](std::string_view t) -> std::optional<Splice> { return Splice{t.size(), 0, "\n```sh\nls"}; }},
      {"delete the last line",
       [](std::string_view t) -> std::optional<Splice> {
         if (t.empty()) return std::nullopt;
         size_t nl = t.rfind('\n', t.size() - 1);
         size_t at = nl == std::string_view::npos ? 0 : nl;
         return Splice{at, t.size() - at, ""};
       }},
  };
  return cases;
}

// The lists of the colouring before the edit, in the lines of the text
// after it (as the editor keeps them): the lines the edit touched hold a
// list nothing would give them.
std::vector<std::shared_ptr<const source_syntax::RunList>> lines_after(const SourceColouring& before,
                                                                       const LineIndex& old_index,
                                                                       const LineIndex& new_index, TextEdit edit) {
  const size_t first = old_index.line_of(edit.start);
  const size_t old_last = old_index.line_of(edit.old_end);
  const size_t new_last = new_index.line_of(edit.new_end);
  auto stale = std::make_shared<const source_syntax::RunList>(
      source_syntax::RunList{{12345, markup_syntax::ColourKind::Link}});
  std::vector<std::shared_ptr<const source_syntax::RunList>> out(before.lines.begin(),
                                                                 before.lines.begin() + static_cast<long>(first));
  out.insert(out.end(), new_last - first + 1, stale);
  out.insert(out.end(), before.lines.begin() + static_cast<long>(old_last) + 1, before.lines.end());
  return out;
}

std::string spliced(std::string text, const Splice& s) { return text.replace(s.start, s.removed, s.inserted); }

// A text after a splice, the splice as an edit, and the colouring before it
// carried over to the lines after it, as the editor holds it before mending.
struct Carried {
  std::string after;
  TextEdit edit;
  LineIndex new_index;
  SourceColouring colouring;
};
Carried carried_over(const std::string& text, const LineIndex& old_index, const SourceColouring& before,
                     const Splice& s) {
  Carried c{spliced(text, s), TextEdit{s.start, s.start + s.removed, s.start + s.inserted.size()}, LineIndex(),
            before};
  c.new_index.assign(c.after);
  c.colouring.lines = lines_after(before, old_index, c.new_index, c.edit);
  return c;
}

// Compares a mended colouring with the whole-text one; names the first
// difference.
void expect_same(const SourceColouring& mended, const SourceColouring& whole, const std::string& what) {
  EXPECT_EQ(mended.regions, whole.regions) << what;
  EXPECT_EQ(mended.raw_blocks, whole.raw_blocks) << what;
  ASSERT_EQ(mended.lines.size(), whole.lines.size()) << what;
  for (size_t i = 0; i < whole.lines.size(); ++i) {
    ASSERT_TRUE(mended.lines[i] && whole.lines[i]) << what << " line " << i;
    if (*mended.lines[i] != *whole.lines[i]) {
      ADD_FAILURE() << what << ": line " << i << " differs";
      return;
    }
  }
}

struct Highlighting {
  highlight::HighlightService service;
  Highlighting() { EXPECT_TRUE(service.register_provider(std::make_shared<TokenProvider>()).has_value()); }
  SourceColouring build(std::string_view text, const SourceColouring* previous) {
    auto built = SourceColouring::build(text, 1, 0, previous);
    return SourceColouring::highlight_pending(std::move(built), service, std::make_shared<std::atomic<bool>>(false));
  }
};

TEST(SourceColouringMend, GivesTheColoursOfAWholeBuildOverRealDocumentsAndEdits) {
  Highlighting h;
  std::map<std::string, int> mended_by_case;
  for (const Document& doc : documents()) {
    const SourceColouring before = h.build(doc.text, nullptr);
    const LineIndex old_index(doc.text);
    for (const EditCase& c : edit_cases()) {
      auto splice = c.make(doc.text);
      if (!splice) continue;
      auto [after, edit, new_index, mended] = carried_over(doc.text, old_index, before, *splice);
      auto stretch = mended.mend(after, new_index, edit, size_t{1} << 30);
      ASSERT_TRUE(stretch) << doc.name << ", " << c.name;
      ++mended_by_case[c.name];
      // The whole build carries the highlights of unchanged blocks only, as
      // the mended state keeps them.
      expect_same(mended, SourceColouring::build(after, 2, 0, &before), doc.name + ", " + c.name);
      EXPECT_LE(stretch->begin, edit.start);
      EXPECT_GE(stretch->new_end, edit.new_end);
    }
  }
  for (const EditCase& c : edit_cases()) EXPECT_GT(mended_by_case[c.name], 0) << c.name;
}

TEST(SourceColouringMend, EditsInARowMendAsOne) {
  Highlighting h;
  for (const Document& doc : documents()) {
    const SourceColouring before = h.build(doc.text, nullptr);
    std::string text = doc.text;
    std::optional<TextEdit> edits;
    // Typing a word and a fence in two places, then deleting a character.
    std::vector<Splice> steps;
    if (auto at = line_where(text, text.size() / 2, starts_with_letter)) {
      steps = {{*at + 1, 0, "a"}, {*at + 2, 0, "b"}, {*at, 0, "~~~\n"}, {*at + 3, 1, ""}};
    }
    steps.push_back({0, 0, "Top\n\n"});
    for (const Splice& s : steps) {
      text = spliced(text, s);
      const TextEdit e{s.start, s.start + s.removed, s.start + s.inserted.size()};
      edits = edits ? edits->then(e) : e;
    }
    const LineIndex new_index(text);
    SourceColouring mended = before;
    mended.lines = lines_after(before, LineIndex(doc.text), new_index, *edits);
    ASSERT_TRUE(mended.mend(text, new_index, *edits, size_t{1} << 30)) << doc.name;
    expect_same(mended, SourceColouring::build(text, 2, 0, &before), doc.name + ", edits in a row");
  }
}

// A list without blank lines is read again from the item before an edit in
// it (a bullet item's first line begins the blocks afresh) to the one after;
// of its lines only those whose colours may have changed get new lists: the
// typed line, and the lines of a code block the edit touched or changed. The
// others keep the lists they held.
TEST(SourceColouringMend, LinesAnEditCannotRecolourKeepTheirLists) {
  std::string text;
  for (int k = 0; k < 40; ++k) text += "- item " + std::to_string(k) + " with `code`\n  more of it\n";
  const size_t fence_at = text.size();
  text += "  ```sh\n  ls -l\n  ```\n- the last item\n";
  const LineIndex old_index(text);
  const size_t fence_line = old_index.line_of(fence_at);
  struct Case {
    const char* name;
    Splice splice;
    size_t first, last;  // the lines [first, last] of the text after it may get new lists
  };
  const size_t item = old_index[10].start;
  const std::vector<Case> cases = {
      {"a letter in an item", {item + 3, 0, "x"}, 10, 10},
      {"a new line in an item", {item + 3, 0, "\nx"}, 10, 11},
      {"a letter in the code", {old_index[fence_line + 1].start + 3, 0, "x"}, fence_line, fence_line + 2},
      {"the fence broken", {fence_at + 2, 1, ""}, 0, old_index.size() - 1},
  };
  for (const Case& c : cases) {
    const SourceColouring before = SourceColouring::build(text, 1, 0, nullptr);
    auto [after, edit, new_index, mended] = carried_over(text, old_index, before, c.splice);
    const auto held = mended.lines;
    // The items about an edit are read, not the list: a few hundred bytes.
    const std::string_view name = c.name;
    ASSERT_TRUE(mended.mend(after, new_index, edit, name == "the fence broken" ? size_t{1} << 20 : 256)) << c.name;
    expect_same(mended, SourceColouring::build(after, 2, 0, nullptr), c.name);
    for (size_t i = 0; i < new_index.size(); ++i) {
      if (i >= c.first && i <= c.last) continue;
      EXPECT_EQ(mended.lines[i], held[i]) << c.name << ": line " << i;
    }
  }
}

TEST(SourceColouringMend, LeavesTheStateAloneWhenTheStretchWouldBeTooLong) {
  const std::string text = "Para\n\n```\n" + std::string(5000, 'c') + "\n```\n\nEnd\n";
  const std::string after = spliced(text, {0, 0, "```\n"});
  SourceColouring before = SourceColouring::build(text, 1, 0, nullptr);
  const LineIndex new_index(after);
  SourceColouring mended = before;
  mended.lines = lines_after(before, LineIndex(text), new_index, {0, 0, 4});
  const auto lines = mended.lines;
  EXPECT_FALSE(mended.mend(after, new_index, {0, 0, 4}, 1024));
  EXPECT_EQ(mended.regions, before.regions);
  EXPECT_EQ(mended.lines, lines);
  // Given room, the same edit mends.
  ASSERT_TRUE(mended.mend(after, new_index, {0, 0, 4}, 1 << 20));
  expect_same(mended, SourceColouring::build(after, 2, 0, nullptr), "fence opened at the start");
}

// Lines of a scanned colouring coloured a stretch at a time, in any order,
// let go and coloured again, hold the lists of a whole build; lines not
// asked for hold none.
TEST(SourceColouringOnDemand, LinesColouredInAnyOrderAreThoseOfAWholeBuild) {
  Highlighting h;
  for (const Document& doc : documents()) {
    const SourceColouring whole = h.build(doc.text, nullptr);
    const LineIndex index(doc.text);
    SourceColouring lazy = SourceColouring::scan(doc.text, 1, 0, &whole);
    EXPECT_EQ(lazy.highlights, whole.highlights) << doc.name;
    ASSERT_EQ(lazy.lines.size(), index.size()) << doc.name;
    const size_t n = index.size();
    struct Ask {
      size_t first, last;
    };
    const std::vector<Ask> asks = {{n / 2, n / 2 + 1}, {n > 3 ? n - 3 : 0, n}, {n / 3, n / 3 + 300}, {0, 1}};
    for (const Ask& ask : asks) {
      const size_t first = std::min(ask.first, n - 1), last = std::min(ask.last, n);
      lazy.colour_lines(doc.text, index, first, last);
      for (size_t i = first; i < last; ++i) ASSERT_TRUE(lazy.lines[i]) << doc.name << " line " << i;
      EXPECT_EQ(lazy.colour_lines(doc.text, index, first, last), 0u) << doc.name;
      for (size_t i = 0; i < n; ++i)
        if (lazy.lines[i]) {
          ASSERT_EQ(*lazy.lines[i], *whole.lines[i]) << doc.name << " line " << i;
        }
    }
    if (n > 2048) {
      EXPECT_TRUE(std::count(lazy.lines.begin(), lazy.lines.end(), nullptr) > 0) << doc.name;
    }
    lazy.forget_lines_outside(n / 2, n / 2 + 1);
    for (size_t i = 0; i < n; ++i)
      if (i != n / 2) {
        ASSERT_FALSE(lazy.lines[i]) << doc.name << " line " << i;
      }
    lazy.colour_lines(doc.text, index, 0, n);
    expect_same(lazy, whole, doc.name + ", coloured on demand");
  }
}

// A scanned colouring, some of its lines coloured, mended about an edit and
// coloured on demand after it, gives the colours of a whole build of the
// new text.
TEST(SourceColouringOnDemand, MendedAndColouredOnDemandGivesTheColoursOfAWholeBuild) {
  Highlighting h;
  for (const Document& doc : documents()) {
    const SourceColouring highlighted = h.build(doc.text, nullptr);
    const LineIndex old_index(doc.text);
    SourceColouring before = SourceColouring::scan(doc.text, 1, 0, &highlighted);
    before.colour_lines(doc.text, old_index, old_index.size() / 2, old_index.size() / 2 + 40);
    for (const EditCase& c : edit_cases()) {
      auto splice = c.make(doc.text);
      if (!splice) continue;
      auto [after, edit, new_index, mended] = carried_over(doc.text, old_index, before, *splice);
      ASSERT_TRUE(mended.mend(after, new_index, edit, size_t{1} << 30)) << doc.name << ", " << c.name;
      mended.colour_lines(after, new_index, 0, new_index.size());
      expect_same(mended, SourceColouring::build(after, 2, 0, &before), doc.name + ", " + c.name + ", on demand");
    }
  }
}

TEST(SourceColouringMend, TextEditsCompose) {
  struct Case {
    TextEdit first, next, both;
  };
  const std::vector<Case> cases = {
      {{5, 5, 6}, {6, 6, 7}, {5, 5, 7}},      // typing on
      {{5, 5, 6}, {2, 3, 2}, {2, 5, 5}},      // a deletion before
      {{5, 8, 5}, {20, 21, 25}, {5, 24, 25}},  // an insertion after
      {{5, 5, 9}, {6, 8, 6}, {5, 5, 7}},      // inside the first
  };
  for (const Case& c : cases) EXPECT_EQ(c.first.then(c.next), c.both);
}

}  // namespace
