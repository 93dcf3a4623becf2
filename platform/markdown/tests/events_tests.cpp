// The event model: which events come, their payloads and their source ranges.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/markdown/markdown.h"
#include "platform/markdown/tests/event_dump.h"
#include "platform/markdown/tests/range_check.h"

namespace md = platform::markdown;

namespace {

// Compares the parser's event stream with expected text, and with itself across the different ways
// of running it. A table pairs Markdown with the exact dump of its events, and two tests read it:
// one for the collected result, one for a sink that receives events as they come. Long inputs have
// no written expectation; they are checked for form by check_events, or flattened event by event
// with describe so that collected, streamed and split runs can be compared. The remaining tests
// cover definitions, label normalisation and references resolved from outside.
struct Case {
  const char* name;
  md::Options options;
  std::string markdown;
  // The expected stream in the exact format of dump, spaces and ranges included; a change to that
  // format means rewriting these strings.
  std::string events;
};

// The table is built on the first call and shared by the tests that loop over it. Ranges count
// bytes of the Markdown source, not of the resolved text: "&copy;" is the six source bytes [3,9)
// although its text is two bytes of UTF-8, so a range and its text may differ in length. When a
// case's Markdown is edited, each offset after the edit shifts.
const std::vector<Case>& cases() {
  static const std::vector<Case> kCases = {
      {"tight list items carry no paragraphs", md::kPlain, "- a\n- b\n",
       "<list:bullet:tight[0,8) <item[0,4) 'a'[2,3) >item <item[4,8) 'b'[6,7) >item >list"},
      {"loose list items carry paragraphs", md::kPlain, "- a\n\n- b\n",
       "<list:bullet:loose[0,9) <item[0,4) <p[2,4) 'a'[2,3) >p >item <item[5,9) <p[7,9) 'b'[7,8) >p >item >list"},
      {"an item covers its nested list", md::kPlain, "- a\n  - b\n",
       "<list:bullet:tight[0,10) <item[0,10) 'a'[2,3) <list:bullet:tight[6,10) <item[6,10) 'b'[8,9) >item >list "
       ">item >list"},
      {"ordered list start number", md::kPlain, "3) x\n4) y\n",
       "<list:3:tight[0,10) <item[0,5) 'x'[3,4) >item <item[5,10) 'y'[8,9) >item >list"},
      {"indented code starts after its indentation, one LF line per event", md::kPlain, "    a\r\n    b\r\n",
       "<code:indented[4,14) 'a\\n'[4,7) 'b\\n'[11,14) >code"},
      {"indented code drops trailing blank lines", md::kPlain, "    a\n\n\n    b\n\n\nx\n",
       "<code:indented[4,14) 'a\\n'[4,6) '\\n'[6,7) '\\n'[7,8) 'b\\n'[12,14) >code <p[16,18) 'x'[16,17) >p"},
      {"fenced code keeps its whole info string", md::kPlain, "```rust x\nfn\n```\n",
       "<code:fenced'rust x'[0,17) 'fn\\n'[10,13) >code"},
      {"fenced code in a quote drops the markers", md::kPlain, "> ```\n> c\n> ```\n",
       "<quote[0,16) <code:fenced''[2,16) 'c\\n'[8,10) >code >quote"},
      {"HTML block text is raw, one line per event", md::kPlain, "<div>\nhi\n</div>\n",
       "<html[0,16) html'<div>\\n'[0,6) html'hi\\n'[6,9) html'</div>\\n'[9,16) >html"},
      {"a comment line ends where the next paragraph starts", md::kPlain, "<!-- c -->\npara\n",
       "<html[0,11) html'<!-- c -->\\n'[0,11) >html <p[11,16) 'para'[11,15) >p"},
      {"task markers in a tight list, also on an empty item", md::kExtended, "- [ ]\n- [x] done\n",
       "<list:bullet:tight[0,17) <item[0,6) [ ][2,5) >item <item[6,17) [x][8,11) 'done'[12,16) >item >list"},
      {"task markers in a loose list sit in the paragraph", md::kExtended, "- [ ] a\n\n- [x] b\n",
       "<list:bullet:loose[0,17) <item[0,8) <p[2,8) [ ][2,5) 'a'[6,7) >p >item <item[9,17) <p[11,17) [x][11,14) "
       "'b'[15,16) >p >item >list"},
      {"no task markers in plain CommonMark", md::kPlain, "- [x] a\n",
       "<list:bullet:tight[0,8) <item[0,8) '[x] a'[2,7) >item >list"},
      {"link types, labels as written, decoded destinations", md::kPlain,
       "[a](/x\\(y&amp;z \"t\") [B  b][Foo] [foo][] [foo] <http://a.b> <x@y.z> ![i](s)\n\n[FOO]: /f \"T\"\n",
       "<p[0,76) <a:inline:'/x(y&z':t='t'[0,20) 'a'[1,2) >a ' '[20,21) <a:full:'/f':t='T':l='Foo'[21,32) "
       "'B  b'[22,26) >a ' '[32,33) <a:collapsed:'/f':t='T':l='foo'[33,40) 'foo'[34,37) >a ' '[40,41) "
       "<a:shortcut:'/f':t='T':l='foo'[41,46) 'foo'[42,45) >a ' '[46,47) <a:auto:'http://a.b'[47,59) "
       "'http://a.b'[48,58) >a ' '[59,60) <a:email:'x@y.z'[60,67) 'x@y.z'[61,66) >a ' '[67,68) "
       "<img:inline:'s'[68,75) 'i'[70,71) >img >p"},
      {"escapes and entities resolve in text, ranges keep the source", md::kPlain, "\\* &copy; x\n",
       "<p[0,12) '*'[0,2) ' '[2,3) '\xc2\xa9'[3,9) ' x'[9,11) >p"},
      {"footnote definition and reference", md::kExtended, "x[^n]\n\n[^n]: note\n",
       "<p[0,6) 'x'[0,1) fn'n'[1,5) >p <fndef:'n'[7,18) <p[13,18) 'note'[13,17) >p >fndef"},
      {"table with alignments, head cells, padded row", md::kExtended, "| a | b |\n|:-|-:|\n| 1 |\n",
       "<table:LR[0,24) <head[0,10) <cell[2,3) 'a'[2,3) >cell <cell[6,7) 'b'[6,7) >cell >head <row[18,24) "
       "<cell[20,21) '1'[20,21) >cell <cell[23,23) >cell >row >table"},
      {"a table inside a quote keeps its rows", md::kExtended, "> | a |\n> |---|\n> | b |\n",
       "<quote[0,24) <table:-[2,24) <head[2,8) <cell[4,5) 'a'[4,5) >cell >head <row[18,24) <cell[20,21) 'b'[20,21) "
       ">cell >row >table >quote"},
      {"tables only in the tables feature sets", md::kPlain, "| a |\n|---|\n",
       "<p[0,12) '| a |'[0,5) soft[5,6) '|---|'[6,11) >p"},
      {"inline and display math", md::kExtended, "$x$ $$\ny\n$$\n",
       "<p[0,12) math'x'[0,3) ' '[3,4) dmath'\\ny\\n'[4,11) >p"},
      {"headings and a quote with a lazy line", md::kPlain, "# H #\n\nS\n===\n\n> a\nb\n",
       "<h1[0,6) 'H'[2,3) >h <h1[7,13) 'S'[7,8) >h <quote[14,20) <p[16,20) 'a'[16,17) soft[17,18) 'b'[18,19) "
       ">p >quote"},
      {"emphasis ranges cover their delimiters", md::kPlain, "*a **b***\n",
       "<p[0,10) <em[0,9) 'a '[1,3) <strong[3,8) 'b'[5,6) >strong >em >p"},
      {"breaks", md::kPlain, "a  \nb\\\nc\nd\n",
       "<p[0,11) 'a'[0,1) hard[1,4) 'b'[4,5) hard[5,7) 'c'[7,8) soft[8,9) 'd'[9,10) >p"},
      {"strikethrough needs two tildes", md::kExtended, "~~a~~ ~b~\n",
       "<p[0,10) <del[0,5) 'a'[2,3) >del ' ~b~'[5,9) >p"},
      {"paragraph ranges start after indentation", md::kPlain, "  para\n   line\n",
       "<p[2,15) 'para'[2,6) soft[6,7) 'line'[10,14) >p"},
      {"a rule interrupts a paragraph", md::kPlain, "a\n***\n", "<p[0,2) 'a'[0,1) >p rule[2,6)"},
      {"definitions produce no events", md::kPlain, "[a]:\n/url\n\"title\"\n\n[a]\n",
       "<p[19,23) <a:shortcut:'/url':t='title':l='a'[19,22) 'a'[20,21) >a >p"},
      {"every extension: metadata, wiki links, heading attributes", md::kEveryExtension,
       "---\ntitle: [x](y)\n---\n[[Page|text]] [[P]]\n# T {#id .c1 .c2}\n",
       "<meta[0,22) 'title: [x](y)\\n'[4,18) >meta <p[22,42) <a:wiki:'Page'[22,35) 'text'[29,33) >a ' '[35,36) "
       "<a:wiki:'P'[36,41) 'P'[38,39) >a >p <h1:#id:.c1 c2[42,60) 'T'[44,45) >h"},
      {"every extension: superscript, subscript next to strikethrough", md::kEveryExtension,
       "x^2^ H~2~O ~~del~~ ~~~no~~~\n",
       "<p[0,28) 'x'[0,1) <sup[1,4) '2'[2,3) >sup ' H'[4,6) <sub[6,9) '2'[7,8) >sub 'O '[9,11) <del[11,18) "
       "'del'[13,16) >del ' ~~~no~~~'[18,27) >p"},
      {"every extension: block quote tags", md::kEveryExtension, "> [!note]\n> Be careful\n\n> [!FOO]\n",
       "<quote:NOTE[0,23) <p[12,23) 'Be careful'[12,22) >p >quote <quote[24,33) <p[26,33) '[!FOO]'[26,32) >p >quote"},
      {"smart punctuation changes text, ranges keep the source", md::kSmartPunctuation, "a--b 'c'\n",
       "<p[0,9) 'a'[0,1) '\xe2\x80\x93'[1,3) 'b '[3,5) '\xe2\x80\x98'[5,6) 'c'[6,7) '\xe2\x80\x99'[7,8) >p"},
      {"no metadata block without a closing line", md::kEveryExtension, "---\na\n",
       "rule[0,4) <p[4,6) 'a'[4,5) >p"},
  };
  return kCases;
}

TEST(MarkdownEvents, StreamsMatchTheModel) {
  for (const Case& c : cases()) {
    const md::ParseResult result = md::parse(c.markdown, c.options);
    EXPECT_EQ(md::testing::dump(result.events), c.events) << c.name;
    // The dump comparison fixes the exact stream, and this second check tests the same events
    // against the source. An empty string is the passing result, so whatever else check_events
    // returns is printed with the case name.
    EXPECT_EQ(md::testing::check_events(c.markdown, result.events), "") << c.name;
  }
}

TEST(MarkdownEvents, StreamingFormGivesTheSameEvents) {
  struct Dumper final : md::EventSink {
    std::vector<std::string> tokens;
    // Each event becomes a string of its own during the callback, so the sink holds nothing that
    // refers to the event after the call returns. The one-element vector is there because dump
    // takes a sequence.
    void on_event(const md::Event& e) override { tokens.push_back(md::testing::dump(std::vector<md::Event>{e})); }
  };
  for (const Case& c : cases()) {
    Dumper sink;
    md::parse(c.markdown, c.options, sink);
    std::string joined;
    // Puts a space before each token but the first, the same separator dump uses, so the joined
    // text can be compared with the table's strings unchanged.
    for (const std::string& t : sink.tokens) joined += (joined.empty() ? "" : " ") + t;
    EXPECT_EQ(joined, c.events) << c.name;
  }
}

// Three definitions are written but two entries remain: "Foo  Bar" and "foo bar" both normalise to
// "foo bar", and the earlier one keeps its destination and title.
TEST(MarkdownEvents, DefinitionTableKeepsTheFirstOfEachLabel) {
  const std::string text = "[Foo  Bar]: /one 'T'\n[foo bar]: /two\n\n[\xe1\xba\x9e]: /sharp\r\n\npara\n";
  const md::ParseResult result = md::parse(text, md::kPlain);
  ASSERT_EQ(result.definitions.size(), 2u);
  // The label keeps its spelling from the source, both spaces and the capitals included; only
  // normalized_label is folded.
  EXPECT_EQ(result.definitions[0].label, "Foo  Bar");
  EXPECT_EQ(result.definitions[0].normalized_label, "foo bar");
  EXPECT_EQ(result.definitions[0].destination, "/one");
  EXPECT_EQ(result.definitions[0].title, "T");
  // The range runs through the line end that closes the definition. The second check below shows
  // the same for CRLF, where both bytes belong to the range.
  EXPECT_EQ(text.substr(result.definitions[0].start, result.definitions[0].end - result.definitions[0].start),
            "[Foo  Bar]: /one 'T'\n");
  EXPECT_EQ(result.definitions[1].normalized_label, "ss");
  EXPECT_EQ(text.substr(result.definitions[1].start, result.definitions[1].end - result.definitions[1].start),
            "[\xe1\xba\x9e]: /sharp\r\n");
}

// A text that is part of a larger document reads its references with the
// document's definitions: those known from outside come first, the text's
// own serve the labels they lack.
TEST(MarkdownEvents, KnownDefinitionsResolveReferencesFirst) {
  struct Known final : md::KnownDefinitions {
    md::ReferenceDefinition outside{"A", "a", "/outside", "T", 0, 0};
    // The lookup receives the label already normalised: the text writes [A], yet only "a" is
    // matched here. A null return means the label is not known outside, and the text's own
    // definitions are tried next.
    const md::ReferenceDefinition* find(std::string_view label) const override {
      return label == "a" ? &outside : nullptr;
    }
  } known;
  // The three references take three different ways. [A] is known outside and also defined here as
  // /own-a, [b] is defined only here, and [c] is defined nowhere and so stays as literal text.
  const std::string text = "[x][A] [y][b] [z][c]\n\n[a]: /own-a\n[b]: /own-b\n";
  EXPECT_EQ(md::render_html(text, md::kPlain, known),
            "<p><a href=\"/outside\" title=\"T\">x</a> <a href=\"/own-b\">y</a> [z][c]</p>\n");
  // The same text without the outside definitions: [A] now falls to /own-a, which shows that the
  // local definition was overridden above and not lost.
  EXPECT_EQ(md::render_html(text, md::kPlain),
            "<p><a href=\"/own-a\">x</a> <a href=\"/own-b\">y</a> [z][c]</p>\n");
  // A text without definitions of its own.
  EXPECT_EQ(md::render_html("[A]\n", md::kPlain, known), "<p><a href=\"/outside\" title=\"T\">A</a></p>\n");
}

// References match by normalised label, so these forms decide which spellings meet. Outer white
// space goes, inner runs of it become one space, and letters are case-folded, which can turn one
// character into two.
TEST(MarkdownEvents, LabelNormalisation) {
  const std::pair<std::string, std::string> kLabels[] = {
      {"  Foo \t\n Bar ", "foo bar"},
      {"\xe1\xba\x9e", "ss"},                      // capital sharp s folds to "ss"
      {"\xce\x91\xce\x93\xce\xa9", "\xce\xb1\xce\xb3\xcf\x89"},  // Greek capitals
      {"a\xc2\xa0" "b", "a b"},                    // no-break space is white space
  };
  for (const auto& [label, expected] : kLabels) EXPECT_EQ(md::normalize_label(label), expected) << label;
}

// Inputs that defeat naive parsers; each must parse (linearly) into a
// well-formed stream.
TEST(MarkdownEvents, PathologicalInputsStayWellFormed) {
  // Large enough for quadratic work to stand out: 20000 openers that each rescan the rest cost
  // hundreds of millions of steps. The test sets no time limit, so such a slowdown shows as a long
  // run and not as a failed expectation.
  const std::size_t n = 20000;
  auto repeat = [](std::string_view s, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += s;
    return out;
  };
  // Repeated block markers such as ">" drive up the nesting depth, so recursion per level would
  // use much stack. Shapes such as "[a](" or "<!--" leave openers without a closer, which punishes
  // a parser that searches for the end again from each one.
  const std::vector<std::string> inputs = {
      repeat(">", n) + " a\n",
      repeat("- ", n) + "a\n",
      repeat("[", n) + "a" + repeat("]", n),
      repeat("[a](", n),
      repeat("*a _", n),
      repeat("*", n) + "a" + repeat("*", n),
      repeat("`a``", n),
      repeat("<a b=\"", n),
      repeat("<!--", n),
      repeat("![", n),
      repeat("[a](b \"", n),
      repeat("$a ", n),
      repeat("~~a ", n),
      repeat("  ", 500) + "- a\n" + repeat("b\n", n),
  };
  for (const std::string& input : inputs) {
    for (md::Options options : {md::kPlain, md::kEveryExtension}) {
      const md::ParseResult result = md::parse(input, options);
      // Only the first 16 bytes label a failure, enough to tell the shape without printing a very
      // long input.
      EXPECT_EQ(md::testing::check_events(input, result.events), "") << input.substr(0, 16);
    }
  }
}

TEST(MarkdownEvents, ReferenceExamplesGiveWellFormedStreams) {
  std::ifstream in(std::string(NUV_NPM_DIR) + "/commonmark-spec/spec.txt");
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  // The whole specification is parsed as one document, not example by example, so there is no
  // expected output to compare with and only the form of the stream is checked.
  for (md::Options options : {md::kPlain, md::kExtended, md::kEveryExtension}) {
    const md::ParseResult result = md::parse(text, options);
    EXPECT_EQ(md::testing::check_events(text, result.events), "") << options;
  }
}

// Every field of an event, strings by content.
std::string describe(const md::Event& e) {
  // The separators keep neighbouring numbers apart, so 1 and 23 cannot read like 12 and 3; the
  // four flags need none because each prints as a single 0 or 1. Unlike dump, this writes the same
  // fields for each event type, so the range of an end event is compared too. A new field in Event
  // has to be added here, or the tests that use this function will not notice when it differs.
  std::string out = std::to_string(static_cast<int>(e.type)) + "/" + std::to_string(static_cast<int>(e.tag)) + "/" +
                    std::to_string(static_cast<int>(e.link_type)) + "/" + std::to_string(e.level) + "/" +
                    std::to_string(e.fenced) + std::to_string(e.ordered) + std::to_string(e.tight) +
                    std::to_string(e.checked) + "/" + std::to_string(e.start) + "," + std::to_string(e.end) + "/" +
                    std::to_string(e.number);
  for (std::string_view s : {e.text, e.label, e.destination, e.title, e.id, e.classes}) {
    out += "|" + std::string(s);
  }
  out += "|";
  for (md::Alignment a : e.alignments) out += std::to_string(static_cast<int>(a));
  return out;
}

TEST(MarkdownEvents, CollectedEventsEqualStreamedOnes) {
  struct Describer final : md::EventSink {
    std::vector<std::string> events;
    void on_event(const md::Event& e) override { events.push_back(describe(e)); }
  };
  std::ifstream in(std::string(NUV_NPM_DIR) + "/commonmark-spec/spec.txt");
  std::stringstream ss;
  ss << in.rdbuf();
  // The added tail uses a table, heading attributes, a footnote, a wiki link and math, so that
  // fields such as alignments, id and classes carry values when the extensions are on.
  const std::string text = ss.str() +
                           "\n| a | b |\n|:-|-:|\n| [x][y] | ![i](/s \"t\") |\n\n# H {#id .c}\n\n"
                           "[^n]: note\n\n5) x[^n] [[w|z]] <a@b.c> $m$\n\n[y]: /d\n";
  for (md::Options options : {md::kPlain, md::kExtended, md::kEveryExtension}) {
    Describer streamed;
    md::parse(text, options, streamed);
    const md::ParseResult result = md::parse(text, options);
    // This has to stop the test on a mismatch, since the loop below indexes the streamed list by
    // the position in the collected one.
    ASSERT_EQ(result.events.size(), streamed.events.size()) << options;
    std::size_t i = 0;
    for (const md::Event& e : result.events) {
      ASSERT_EQ(describe(e), streamed.events[i]) << options << ", event " << i;
      ++i;
    }
  }
}

TEST(MarkdownEvents, PartsTogetherGiveTheStreamedEvents) {
  struct Describer final : md::EventSink {
    // SIZE_MAX stands for "no count received yet", which lets on_event detect an event that comes
    // too early. A sink that never got a count would also upset the sum of leaves further down.
    std::size_t leaves = SIZE_MAX;
    std::thread::id leaves_thread;
    int finishes = 0;
    std::vector<std::string> events;
    void on_leaf_count(std::size_t count) override {
      leaves = count;
      leaves_thread = std::this_thread::get_id();
    }
    void on_event(const md::Event& e) override {
      // A call out of order is recorded as an extra entry among the events, so it turns up in the
      // comparison with the whole run. The sink writes only to its own fields, which matters when
      // several parts run on different threads.
      if (leaves == SIZE_MAX) events.push_back("event before the leaf count");
      if (finishes > 0) events.push_back("event after the finish");
      events.push_back(describe(e));
    }
    void on_finish() override { ++finishes; }
  };
  std::ifstream in(std::string(NUV_NPM_DIR) + "/commonmark-spec/spec.txt");
  std::stringstream ss;
  ss << in.rdbuf();
  // The metadata block has to be at the very start to count as one. Footnote n is defined right
  // after it but referenced near the end, with the specification between, so a split can put the
  // two in different parts and the result must still match.
  const std::string text = "---\ntitle: x\n---\n[^n]: note used before\n\n" + ss.str() +
                           "\n> [!TIP]\n> tagged\n\n| a | b |\n|:-|-:|\n| [x][y] | ![i](/s \"t\") |\n\n"
                           "# H {#id .c}\n\n5) x[^n] [[w|z]] <a@b.c> $m$\n\n[y]: /d\n";
  for (md::Options options : {md::kPlain, md::kEveryExtension}) {
    Describer whole;
    // One pass gives both references for the comparison: the sink holds the events and the leaf
    // count, the returned value holds the definitions.
    const md::ParseResult streamed = md::parse(text, options, whole);
    // Each pair is a number of parts and a thread argument. One part is the edge case where no
    // split is needed, and the last pair combines many parts with three threads.
    for (auto [parts, threads] : std::vector<std::pair<std::size_t, std::size_t>>{{1, 0}, {2, 0}, {7, 0}, {64, 3}}) {
      SCOPED_TRACE(std::to_string(options) + ", " + std::to_string(parts) + " parts");
      std::vector<std::unique_ptr<Describer>> sinks;
      const md::ParseResult result =
          md::parse_in_parts(text, options, parts, [&](std::size_t index, std::size_t count) -> md::EventSink& {
            // Sinks are requested in order, 0, 1, 2 and so on, so their position in the vector is
            // the document order and the joining loop can simply append. The requested number of
            // parts is an upper limit, not a promise.
            EXPECT_EQ(index, sinks.size());
            EXPECT_LE(count, parts);
            // The parser holds this reference while later sinks are still being added. Each sink
            // is allocated separately, so it stays at its address when the vector grows and moves
            // its pointers.
            return *sinks.emplace_back(std::make_unique<Describer>());
          }, threads);
      // Asking for more than one part must produce at least two sinks; otherwise the comparison
      // would pass without any split having taken place.
      EXPECT_GE(sinks.size(), parts == 1 ? 1u : 2u);
      std::vector<std::string> joined;
      std::size_t leaves = 0;
      for (const auto& sink : sinks) {
        EXPECT_EQ(sink->finishes, 1);
        // The counts come on the calling thread, before the runs start.
        EXPECT_EQ(sink->leaves_thread, std::this_thread::get_id());
        joined.insert(joined.end(), sink->events.begin(), sink->events.end());
        leaves += sink->leaves;
      }
      // The parts must divide the leaves among them with none lost or counted twice, so their
      // counts add up to that of the whole run.
      EXPECT_EQ(leaves, whole.leaves);
      ASSERT_EQ(joined.size(), whole.events.size());
      for (std::size_t i = 0; i < joined.size(); ++i) ASSERT_EQ(joined[i], whole.events[i]) << "event " << i;
      ASSERT_EQ(result.definitions.size(), streamed.definitions.size());
      for (std::size_t i = 0; i < result.definitions.size(); ++i) {
        EXPECT_EQ(result.definitions[i].normalized_label, streamed.definitions[i].normalized_label);
        EXPECT_EQ(result.definitions[i].destination, streamed.definitions[i].destination);
        // Offsets must equal those of the undivided parse, so they count from the start of the
        // whole text and not from the start of a part.
        EXPECT_EQ(result.definitions[i].start, streamed.definitions[i].start);
      }
    }
  }
}

TEST(MarkdownEvents, FuzzRegressionsStayWellFormed) {
  for (const auto& entry : std::filesystem::directory_iterator(std::string(NUV_TEST_DATA) + "/fuzz")) {
    // Binary mode keeps the bytes as stored; text mode would turn CRLF into LF on Windows and
    // change the input being replayed.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    for (md::Options options : {md::kPlain, md::kExtended, md::kEveryExtension}) {
      const md::ParseResult result = md::parse(text, options);
      EXPECT_EQ(md::testing::check_events(text, result.events), "") << entry.path();
      (void)md::render_html(text, options);
    }
  }
}

}  // namespace
