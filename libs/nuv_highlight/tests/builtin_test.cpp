/*
 * Runs the built-in highlight provider on real text and checks its descriptor, its aliases, the
 * spans it returns and the conditions that stop it. Most tests call the provider directly with a
 * context built by hand, so they choose the limits, the start time and the cancel flag themselves.
 * The fence-word test goes through a HighlightService instead, which resolves a word to a grammar
 * name before the provider sees it. Expected spans are half-open byte ranges into the request's
 * code.
 */
#include <gtest/gtest.h>

#include <thread>

#include "nuv_highlight/builtin.h"
#include "nuv_highlight/service.h"
#include "span_print.h"

using namespace highlight;

namespace {

// Matches the exact, case-sensitive name and gives null when there is none. The result points into
// the descriptor's own vector, so it must not outlive that descriptor.
const GrammarEntry* entry(const ProviderDescriptor& d, std::string_view name) {
  for (const auto& g : d.grammars)
    if (g.name == name) return &g;
  return nullptr;
}

// Takes the place of the service, which normally supplies the context. The clock starts inside
// this call, so build the context right before the highlight call it is meant for.
HighlightContext context(bool cancelled = false, std::chrono::nanoseconds budget = std::chrono::seconds(30)) {
  HighlightContext c;
  c.cancel = std::make_shared<std::atomic<bool>>(cancelled);
  c.start = std::chrono::steady_clock::now();
  c.max_input_bytes = 1'048'576;
  c.max_line_bytes = 16'384;
  c.max_spans = 100'000;
  c.time_budget = budget;
  return c;
}

// An error is recorded as a test failure and then answered with an empty list, so a loop over
// table rows goes on to the next row instead of stopping.
std::vector<HighlightSpan> spans_of(const std::string& language, const std::string& code) {
  HighlightRequest r;
  r.language = language;
  r.code = code;
  r.request_id = 3;
  auto out = BuiltinProvider().highlight(r, context());
  EXPECT_TRUE(out.has_value());
  return out ? out->spans : std::vector<HighlightSpan>{};
}

TEST(BuiltinProvider, DescriptorNamesTheDefaultSetInOrder) {
  BuiltinProvider p;
  const ProviderDescriptor& d = p.descriptor();
  EXPECT_EQ(d.id, "nuv.textmate");
  // Only the end of the version is pinned; the part before it may change without touching this
  // test.
  EXPECT_TRUE(d.version.ends_with("-scopes-1"));
  EXPECT_EQ(d.api_version, 1u);
  EXPECT_EQ(d.priority, 0);
  const char* names[] = {"Plain Text", "ASP", "HTML (ASP)", "ActionScript", "AppleScript", "Batch File",
                         "NAnt Build File", "C#", "C++", "C", "CSS", "Clojure", "D", "Diff", "Erlang",
                         "HTML (Erlang)", "Go", "Graphviz (DOT)", "Groovy", "HTML", "Haskell", "Literate Haskell",
                         "Java Server Page (JSP)", "Java", "JavaDoc", "Java Properties", "JSON", "JavaScript",
                         "Regular Expressions (Javascript)", "BibTeX", "LaTeX Log", "LaTeX", "TeX", "Lisp", "Lua",
                         "Make Output", "Makefile", "Markdown", "MultiMarkdown", "MATLAB", "OCaml", "OCamllex",
                         "OCamlyacc", "camlp4", "Objective-C++", "Objective-C", "PHP Source", "PHP", "Pascal",
                         "Perl", "Python", "Regular Expressions (Python)", "R Console", "R", "Rd (R Documentation)",
                         "HTML (Rails)", "JavaScript (Rails)", "Ruby Haml", "Ruby on Rails", "SQL (Rails)",
                         "Regular Expression", "reStructuredText", "Ruby", "Cargo Build Results", "Rust", "SQL",
                         "Scala", "Bourne Again Shell (bash)", "Shell-Unix-Generic", "commands-builtin-shell-bash",
                         "HTML (Tcl)", "Tcl", "Textile", "XML", "YAML"};
  // Must stop the test on a mismatch: the loop below indexes names by the descriptor's size and
  // would read past the array if there were more grammars than names.
  ASSERT_EQ(d.grammars.size(), std::size(names));
  for (size_t i = 0; i < d.grammars.size(); ++i) EXPECT_EQ(d.grammars[i].name, names[i]);
  // Registration applies the service's own descriptor rules, such as no alias equal to another
  // grammar's name, so this shows that the whole default set passes them together.
  HighlightService service;
  EXPECT_TRUE(service.register_provider(BuiltinProvider::create()).has_value());
}

TEST(BuiltinProvider, AliasesFollowTheTakenRule) {
  BuiltinProvider p;
  using L = std::vector<std::string>;
  // Aliases are compared as ordered lists. A word belongs to one grammar: "h" goes to C++, which
  // comes before C in the descriptor, and C is left with none. C needs no "c" alias either,
  // because the service ignores case when it matches names.
  struct Row {
    const char* grammar;
    L aliases;
  } rows[] = {
      {"C++", {"cpp", "cc", "cp", "cxx", "h", "hh", "hpp", "hxx", "h++", "inl", "ipp"}},
      {"C", {}},
      {"Objective-C++", {"mm", "M"}},
      {"Objective-C", {}},
      {"ASP", {"asa"}},
      {"HTML (ASP)", {}},
      {"LaTeX", {"ltx"}},
      {"R", {"s", "Rprofile"}},
      {"Makefile", {"make", "GNUmakefile", "OCamlMakefile", "mak", "mk"}},
      {"Markdown", {"md", "mdown", "markdn"}},
      {"Python", {"py", "py3", "pyw", "pyi", "pyx", "pyx.in", "pxd", "pxd.in", "pxi", "pxi.in", "rpy", "cpy",
                  "SConstruct", "SConscript", "gyp", "gypi", "Snakefile", "wscript"}},
      {"JavaScript", {"js", "htc"}},
      {"Rust", {"rs"}},
      {"Bourne Again Shell (bash)",
       {"sh", "bash", "zsh", "fish", ".bash_aliases", ".bash_completions", ".bash_functions", ".bash_login",
        ".bash_logout", ".bash_profile", ".bash_variables", ".bashrc", ".profile", ".textmate_init"}},
      {"YAML", {"yml", "sublime-syntax"}},
  };
  for (const Row& r : rows) {
    const GrammarEntry* g = entry(p.descriptor(), r.grammar);
    ASSERT_NE(g, nullptr) << r.grammar;
    EXPECT_EQ(g->aliases, r.aliases) << r.grammar;
  }
}

TEST(BuiltinProvider, FenceWordsResolveThroughTheService) {
  // A generous budget: the first use of a grammar also loads it.
  HighlightLimits limits;
  limits.time_budget = std::chrono::seconds(60);
  auto service = std::make_unique<HighlightService>(limits);
  ASSERT_TRUE(service->register_provider(BuiltinProvider::create()).has_value());
  // The word is what a user writes after a code fence: "c" reaches its grammar by name, "h" by an
  // alias. The TeX row brings its own text in place of the default C line.
  struct Row {
    const char* word;
    bool coloured;
    const char* code = "int x = 1;\n";
  } rows[] = {{"c", true}, {"h", true}, {"cpp", true}, {"m", true}, {"asp", true}, {"tex", true, "\\relax % c\n"},
              {"ts", false}, {"typescript", false}};
  for (const Row& r : rows) {
    HighlightRequest req;
    req.language = r.word;
    req.code = r.code;
    auto out = service->highlight(req, std::make_shared<std::atomic<bool>>(false));
    // An unknown word is no error: "ts" succeeds with no spans. The status is therefore required
    // for every row, and only the spans tell a resolved word from an unresolved one.
    ASSERT_TRUE(out.status.has_value()) << r.word;
    EXPECT_EQ(!out.spans.empty(), r.coloured) << r.word << " " << out.spans.size();
  }
}

TEST(BuiltinProvider, ScopesBecomeTokenKinds) {
  using K = TokenKind;
  // Text without a token kind is left as a gap. In "x = 42;" the operator is byte 2 and the number
  // bytes 4 to 6, while x, the spaces and the semicolon have no span. Offsets run on across lines:
  // in "int a;\nint b;" the newline is byte 6, so the second keyword starts at 7.
  struct Row {
    const char* language;
    std::string code;
    std::vector<HighlightSpan> expected;
  } rows[] = {
      // The C grammar counts the white space before a line comment as comment.
      {"C", "return \"s\"; // c", {{0, 6, K::Keyword}, {7, 10, K::String}, {11, 16, K::Comment}}},
      {"Python", "return 's' # c", {{0, 6, K::Keyword}, {7, 10, K::String}, {11, 14, K::Comment}}},
      {"C", "x = 42;", {{2, 3, K::Operator}, {4, 6, K::Number}}},
      {"C", "b = true;", {{2, 3, K::Operator}, {4, 8, K::Constant}}},
      {"C++", "struct Foo {};", {{0, 6, K::Keyword}, {7, 10, K::Type}}},
      {"C++", "\"abc\"", {{0, 5, K::String}}},
      {"C", "", {}},
      {"C", "int a;\nint b;", {{0, 3, K::Keyword}, {7, 10, K::Keyword}}},
  };
  for (const Row& r : rows) EXPECT_EQ(spans_of(r.language, r.code), r.expected) << r.code;
  auto table = builtin::token_scopes();
  ASSERT_EQ(table.size(), 12u);
  // The narrower scope is pinned ahead of the general one that is its prefix. The rows above show
  // the two kept apart: 42 is a Number, true is a Constant.
  EXPECT_EQ(table[2].scope, "constant.numeric");
  EXPECT_EQ(table[3].scope, "constant");
}

TEST(BuiltinProvider, StopsBetweenLines) {
  BuiltinProvider p;
  HighlightRequest r;
  r.language = "C";
  r.code = "int a;\n";
  EXPECT_EQ(p.highlight(r, context(true)).error(), HighlightError::Cancelled);
  EXPECT_EQ(p.highlight(r, context(false, std::chrono::nanoseconds(0))).error(), HighlightError::TimedOut);
  r.language = "c";  // not a canonical name
  // Aliases and letter case are resolved by the service, so the provider itself accepts only the
  // name as its descriptor spells it.
  EXPECT_EQ(p.highlight(r, context()).error(), HighlightError::ProviderFailed);

  // One long line cannot outlast the budget.
  r.language = "C++";
  r.code.clear();
  while (r.code.size() < 16'000) r.code += "f(x) + g(y) * h(z); ";
  // The text is 20 bytes repeated 800 times with no newline. At 16,000 bytes it stays under the
  // line limit, so time is what runs out, and a check made only between lines would come too late.
  EXPECT_EQ(p.highlight(r, context(false, std::chrono::microseconds(200))).error(), HighlightError::TimedOut);

  r.code.clear();
  while (r.code.size() < 1'000'000) r.code += "template <typename T> int f(T x) { return x + 1; }\n";
  // Created after the text is built, so that building it uses none of the budget.
  auto c = context();
  // The thread holds its own reference to the flag. The short sleep lets highlighting of the
  // roughly 19,600 lines get under way, so that the flag is raised in the middle of the work.
  std::thread setter([flag = c.cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    flag->store(true);
  });
  auto out = p.highlight(r, c);
  // Join before the assertion: a failed ASSERT returns at once, and destroying a thread that is
  // still joinable ends the program.
  setter.join();
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error(), HighlightError::Cancelled);
}

TEST(BuiltinProvider, EveryGrammarHighlightsMixedText) {
  BuiltinProvider p;
  // One text for all grammars, with pieces of many languages, a tab, a CRLF line end and a last
  // line without a newline that ends in two multi-byte characters. The checks below are about span
  // shape, not colours.
  const std::string code =
      "<html><?php echo 1; ?><% x %>\n"
      "  \"str\" 'c' 42 0x1F // c /* d */ # e -- f ; g\n"
      "if (a) { b = [1, 2]; } else:\n"
      "\tfor i in x do end\n"
      "```\n"
      "\\begin{x} $y$ %z\n"
      "key: value\r\n"
      "\xC3\xA9\xE2\x82\xAC";
  for (const GrammarEntry& g : p.descriptor().grammars) {
    HighlightRequest r;
    r.language = g.name;
    r.code = code;
    auto out = p.highlight(r, context());
    ASSERT_TRUE(out.has_value()) << g.name;
    // Holds the end of the previous span. Requiring each start to be at or after it proves that
    // spans are sorted and do not overlap; spans that touch are allowed.
    uint64_t end = 0;
    for (const HighlightSpan& s : out->spans) {
      EXPECT_GE(s.start, end) << g.name;
      EXPECT_LT(s.start, s.end) << g.name;
      for (uint64_t at : {s.start, s.end}) {
        // A UTF-8 continuation byte has the top bits 10, so a span edge there would split a
        // character. For é, 0xC3 masks to 0xC0 and passes, while 0xA9 masks to 0x80 and fails.
        EXPECT_TRUE(at == code.size() || (static_cast<unsigned char>(code[at]) & 0xC0) != 0x80) << g.name;
      }
      end = s.end;
    }
    EXPECT_LE(end, code.size()) << g.name;
  }
}

TEST(BuiltinProvider, OutputLimitIsCheckedAsSpansGrow) {
  BuiltinProvider p;
  HighlightRequest r;
  r.language = "C";
  r.code = "int a; int b; int c;";
  auto c = context();
  // The code has three "int" keywords and so at least three spans, one more than allowed.
  c.max_spans = 2;
  EXPECT_EQ(p.highlight(r, c).error(), HighlightError::OutputLimit);
}

}  // namespace

namespace {

TEST(BuiltinScopes, RefusedScopeBecomesPlainInReleaseBuilds) {
  const std::vector<builtin::TokenScope> rows = {{"comment", TokenKind::Comment}, {"", TokenKind::Keyword}};
  std::vector<builtin::TokenScope> checked;
  // With debug assertions on, the call runs in a child process that must die with this message,
  // and checked stays empty here. With NDEBUG the call simply runs and fills checked, which is why
  // the checks on it are compiled only then.
  EXPECT_DEBUG_DEATH(checked = builtin::checked_token_scopes(rows), "valid token scope");
#ifdef NDEBUG
  ASSERT_EQ(checked.size(), 2u);
  EXPECT_EQ(checked[0].kind, TokenKind::Comment);
  // A refused row keeps its place and loses only its kind, so the table does not shrink.
  EXPECT_EQ(checked[1].kind, TokenKind::Plain);
#endif
  for (const builtin::TokenScope& row : builtin::token_scopes()) EXPECT_NE(row.kind, TokenKind::Plain) << row.scope;
}

}  // namespace
