/*
 * Checks the TextMate engine in two ways: small grammars and bundled ones are parsed and their
 * scopes compared with expected text, and the probes of testing.h compare the engine's shortcuts
 * with Oniguruma. Rendering goes through a scope stack that the operations of each parsed line
 * change, so scopes left open on one line carry on to the next. parse_ops writes out the raw
 * operations instead, for comparing two parses of one text. The switch for reference parsing
 * outlives the test that sets it, so a test that turns it on must turn it off before it can
 * return.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/textmate/testing.h"
#include "platform/textmate/textmate.h"

namespace tmg = platform::textmate;

namespace {

// Renders each line as its text with every stretch that carries scopes
// beyond the grammar's own written as {scope scope}text.
std::vector<std::string> render_on(tmg::ParseState& state, const std::vector<std::string>& lines) {
  // Declared outside the loop because what one line leaves open goes on into the next: a comment
  // opened on the first line still scopes the start of the second. It starts empty, so the state
  // passed in must stand at the start of a text, where it pushes the grammar's own scope first.
  tmg::ScopeStack stack;
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    std::vector<tmg::ScopeStackOp> ops;
    // The lines come without line feeds and each gets one here, so offsets can reach line.size() +
    // 1. A failed parse is recorded, and rendering goes on with the operations that `ops` holds.
    EXPECT_TRUE(state.parse_line(line + "\n", ops).has_value());
    std::string r;
    size_t prev = 0;
    // Writes the text from `prev` up to `to` under the scopes now on the stack. Both ends are cut
    // to the line's length, which keeps the added line feed out of the result. An empty stretch
    // writes nothing, so a scope opened and closed at one place leaves no trace.
    auto stretch = [&](size_t to) {
      if (to <= prev) return;
      std::string text = line.substr(prev, std::min(to, line.size()) - std::min(prev, line.size()));
      if (text.empty()) return;
      std::string scopes;
      // Starts at 1 because index 0 holds the grammar's own scope, which would otherwise stand in
      // front of every stretch. With one entry or none the loop does not run and the text is
      // written bare.
      for (size_t i = 1; i < stack.scopes().size(); ++i) {
        if (!scopes.empty()) scopes += ' ';
        scopes += stack.scopes()[i];
      }
      r += scopes.empty() ? text : "{" + scopes + "}" + text;
    };
    for (const tmg::ScopeStackOp& op : ops) {
      EXPECT_GE(op.offset, prev);
      // The text before an operation belongs to the scopes held until then, so it is written
      // before the operation is applied. For `z {` with z named `zed`, the push at 0 writes
      // nothing, the pop at 1 writes `{zed}z`, and the blank after it comes out bare.
      stretch(op.offset);
      prev = std::max<size_t>(prev, op.offset);
      EXPECT_TRUE(stack.apply(op).has_value());
    }
    // Writes what follows the last operation. The end given counts the line feed; the cut in
    // `stretch` takes it off again.
    stretch(line.size() + 1);
    out.push_back(r);
  }
  return out;
}

std::vector<std::string> render(const tmg::GrammarSet& set, const tmg::Grammar& grammar,
                                const std::vector<std::string>& lines) {
  // A new state for each call, so no open rule is carried over from an earlier text. Patterns
  // compiled on the way stay compiled in `grammar`, which the tests that count them rely on.
  tmg::ParseState state(set, grammar);
  return render_on(state, lines);
}

// One row of the table below. All its grammars go into one set, so the first can include the
// others by scope name. `expected` holds one rendered string for each of `lines`.
struct Case {
  const char* what;
  std::vector<std::string> grammars;  // the first is the one parsed
  std::vector<std::string> lines;
  std::vector<std::string> expected;
};

// The grammars are raw strings closed by `)g"`, since a pattern that ends in a bracket puts `)"`
// inside the JSON. `\\b` in them is JSON for `\b`. In the expected text a brace may also be part
// of the line: `{meta.block}[` is a scope and a bracket. Rows are used by position too: the
// compact form test takes kCases[5], the repository name given twice, and counts on its scope
// being source.t, so new rows belong after it.
const Case kCases[] = {
    {"match rules with a name and captures",
     {R"g({"scopeName":"source.t","patterns":[
        {"match":"\\b(if|else)\\b","name":"keyword.control"},
        {"match":"(\\d+)(px)","captures":{"1":{"name":"constant.numeric"},"2":{"name":"keyword.other.unit"}}}]})g"},
     {"if 12px else", "nothing"},
     {"{keyword.control}if {constant.numeric}12{keyword.other.unit}px {keyword.control}else", "nothing"}},
    {"begin/end with contentName and begin/end captures over several lines",
     {R"g({"scopeName":"source.t","patterns":[
        {"begin":"(/\\*)","end":"(\\*/)","name":"comment.block","contentName":"comment.body",
         "beginCaptures":{"1":{"name":"punctuation.begin"}},"endCaptures":{"1":{"name":"punctuation.end"}}}]})g"},
     {"a /* b", "c */ d"},
     {"a {comment.block punctuation.begin}/*{comment.block comment.body} b",
      "{comment.block comment.body}c {comment.block punctuation.end}*/ d"}},
    {"begin/while continues while the while pattern matches at the line start",
     {R"g({"scopeName":"source.t","patterns":[
        {"begin":"^(>) ","while":"^(>) ","name":"markup.quote","beginCaptures":{"1":{"name":"punct.q"}},
         "whileCaptures":{"1":{"name":"punct.w"}},"patterns":[{"match":"x","name":"var.x"}]}]})g"},
     {"> a x", "> x", "x"},
     {"{markup.quote punct.q}>{markup.quote} a {markup.quote var.x}x", "{markup.quote punct.w}>{markup.quote} {markup.quote var.x}x",
      "x"}},
    {"patterns inside a capture",
     {R"g({"scopeName":"source.t","patterns":[
        {"match":"call\\((.*?)\\)","name":"meta.call","captures":{"1":{"name":"meta.args",
          "patterns":[{"match":"\\d+","name":"constant.numeric"}]}}}]})g"},
     {"call(1, 22) 3"},
     {"{meta.call}call({meta.call meta.args constant.numeric}1{meta.call meta.args}, "
      "{meta.call meta.args constant.numeric}22{meta.call}) 3"}},
    {"includes of repository rules, nested repositories and $self",
     {R"g({"scopeName":"source.t","patterns":[{"include":"#block"},{"include":"#word"}],
        "repository":{
          "word":{"match":"w","name":"word.outer"},
          "block":{"begin":"\\[","end":"\\]","name":"meta.block","patterns":[{"include":"#word"},{"include":"$self"}],
                   "repository":{"word":{"match":"w","name":"word.inner"}}}}})g"},
     {"w [w [w]] w"},
     {"{word.outer}w {meta.block}[{meta.block word.inner}w{meta.block} {meta.block meta.block}[{meta.block meta.block word.inner}w"
      "{meta.block meta.block}]{meta.block}] {word.outer}w"}},
    {"a repository name given twice: the last one counts",
     {R"g({"scopeName":"source.t","patterns":[{"include":"#w"}],
        "repository":{"w":{"match":"w","name":"first.w"},"v":{"match":"v","name":"v"},"w":{"match":"w","name":"last.w"}}})g"},
     {"w v"},
     {"{last.w}w v"}},
    {"another grammar by scope name, one of its rules, and $base back to the outer grammar",
     {R"g({"scopeName":"source.outer","patterns":[
         {"begin":"<","end":">","name":"meta.embedded","patterns":[{"include":"source.inner"}]},
         {"match":"o","name":"outer.o"},
         {"begin":"\\{","end":"\\}","name":"meta.single","patterns":[{"include":"source.inner#num"}]}]})g",
      R"g({"scopeName":"source.inner","patterns":[{"include":"#num"},
         {"begin":"\\(","end":"\\)","name":"meta.paren","patterns":[{"include":"$base"}]}],
         "repository":{"num":{"match":"\\d","name":"constant.numeric"}}})g"},
     {"o <1 o (o)> {2 o}"},
     {"{outer.o}o {meta.embedded}<{meta.embedded constant.numeric}1{meta.embedded} o {meta.embedded meta.paren}("
      "{meta.embedded meta.paren outer.o}o{meta.embedded meta.paren}){meta.embedded}> "
      "{meta.single}{{meta.single constant.numeric}2{meta.single} o}"}},
    {"back-references from begin to end",
     {R"g({"scopeName":"source.t","patterns":[
        {"begin":"<<(\\w+)","end":"^\\1$","name":"string.heredoc"}]})g"},
     {"x <<EOF", "a.b", "EOFX", "EOF", "y"},
     {"x {string.heredoc}<<EOF", "{string.heredoc}a.b", "{string.heredoc}EOFX", "{string.heredoc}EOF", "y"}},
    {"back-references escape what they captured",
     {R"g({"scopeName":"source.t","patterns":[
        {"begin":"q(.)","end":"\\1","name":"string.quoted"}]})g"},
     {"q.abc. z q*a* z"},
     {"{string.quoted}q.abc. z {string.quoted}q*a* z"}},
    {"\\G matches only where the begin match ended",
     {R"g({"scopeName":"source.t","patterns":[
        {"begin":"@","end":"(?!\\G)","name":"meta.at","patterns":[{"match":"\\G\\w+","name":"entity.name"}]}]})g"},
     {"@name rest", "@ x"},
     {"{meta.at}@{meta.at entity.name}name rest", "{meta.at}@ x"}},
    {"a name built from captures",
     {R"g({"scopeName":"source.t","patterns":[
        {"match":"<(\\w+)>","name":"entity.tag.$1.${1:/downcase}"}]})g"},
     {"<Div>"},
     {"{entity.tag.Div.div}<Div>"}},
    {"applyEndPatternLast lets inner patterns win at the same place",
     {R"g({"scopeName":"source.t","patterns":[
        {"begin":"a","end":"b","name":"meta.first","patterns":[{"match":"bb","name":"inner.bb"}]},
        {"begin":"c","end":"b","name":"meta.last","applyEndPatternLast":1,"patterns":[{"match":"bb","name":"inner.bb"}]}]})g"},
     {"abb cbb"},
     {"{meta.first}abb {meta.last}c{meta.last inner.bb}bb"}},
    {"a begin/end that stays open to the end of the text",
     {R"g({"scopeName":"source.t","patterns":[{"begin":"\"","end":"\"","name":"string.quoted"}]})g"},
     {"\"open", "still"},
     {"{string.quoted}\"open", "{string.quoted}still"}},
    {"injections of the base grammar by selector and side",
     {R"g({"scopeName":"source.t","patterns":[
          {"begin":"\"","end":"\"","name":"string.quoted"},
          {"match":"T","name":"keyword.t"}],
        "injections":{
          "L:string.quoted":{"patterns":[{"match":"T","name":"constant.injected"}]},
          "source.t - string":{"patterns":[{"match":"!","name":"keyword.bang"}]}}})g"},
     {"T! \"T!\""},
     {"{keyword.t}T{keyword.bang}! {string.quoted}\"{string.quoted constant.injected}T{string.quoted}!\""}},
    {"a capture with patterns is tokenized from the rule's scopes, not inside the capture around it",
     {R"g({"scopeName":"source.t","patterns":[
        {"match":"(class (\\w+)) \\{","name":"meta.decl","captures":{"1":{"name":"meta.head"},
          "2":{"name":"entity.name","patterns":[{"match":"C","name":"upper"}]}}}]})g"},
     {"class Cx { y"},
     {"{meta.decl meta.head}class {meta.decl entity.name upper}C{meta.decl entity.name}x{meta.decl} { y"}},
    {"what a while pattern matches carries its own rule's scopes only",
     {R"g({"scopeName":"source.t","patterns":[
        {"begin":"^>","while":"^(>)","name":"markup.quote","whileCaptures":{"1":{"name":"punct.w"}},
         "patterns":[{"begin":"\\(","end":"\\)","name":"meta.paren"}]}]})g"},
     {"> (a", "> b)"},
     {"{markup.quote}> {markup.quote meta.paren}(a", "{markup.quote punct.w}>{markup.quote meta.paren} b)"}},
    {"a capture reaching past its match keeps its scopes to its end; one starting past it has none",
     {R"g({"scopeName":"source.t","patterns":[
        {"match":"a(?=(bc))","name":"m.a","captures":{"1":{"name":"look"}}},
        {"match":"b","name":"m.b"},
        {"match":"x(?=.(y))","name":"m.x","captures":{"1":{"name":"look"}}}]})g"},
     {"abcd bd xzy"},
     {"{m.a}a{m.a look}bcd {m.b}bd {m.x}xzy"}},
    {"a capture tokenized with patterns covers its text: a later capture starting inside it scopes nothing",
     {R"g({"scopeName":"source.t","patterns":[
        {"match":"(a)?z?b","captures":{"0":{"patterns":[{"match":"z","name":"inner.z"}]},"1":{"name":"lead.a"}}}]})g"},
     {"ab azb b"},
     {"ab a{inner.z}zb b"}},
    {"$ holds at the end of the line, after blanks where the pattern allows them, and at the end of a capture",
     {R"g({"scopeName":"source.t","patterns":[
        {"match":"(a;b) c","captures":{"1":{"patterns":[{"match":"b$","name":"end.b"}]}}},
        {"match":"x;$","name":"end.x"},
        {"match":"(?=\\w+<\\s*[(\\[{]\\s*$)y","name":"open.y"},
        {"match":"\\w+(?=\\s*=>)","name":"arrow.param"}]})g"},
     {"a;b c b", "x; x;", "x;  ", "y<(", "y< {  ", "y<{ z", "y<\xC2\xA0{\xC2\xA0", "(w) => v  =>"},
     {"a;{end.b}b c b", "x; {end.x}x;", "x;  ", "{open.y}y<(", "{open.y}y< {  ", "y<{ z", "{open.y}y<\xC2\xA0{\xC2\xA0",
      "(w) => {arrow.param}v  =>"}},
    {"a colon before a blank, before the end of the line or at the end of a capture",
     {R"g({"scopeName":"source.t","patterns":[
        {"match":"(k:)x","captures":{"1":{"patterns":[{"begin":"(?=\\w:(\\s|$))","end":":","name":"key.end"}]}}},
        {"begin":"(?=\\w:(\\s|$))","end":":","name":"key"}]})g"},
     {"k:x m:n", "k: j:\xC2\xA0 m:n z:"},
     {"{key.end}k:x m:n", "{key}k: {key}j:\xC2\xA0 m:n {key}z:"}},
};

TEST(TextMateEngine, RuleKindsGiveTheScopesOfEachLine) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    tmg::GrammarSet set;
    // Points at a grammar held by the set and is used after further ones have been added, so
    // adding a grammar must leave the earlier ones where they are.
    const tmg::Grammar* first = nullptr;
    for (const std::string& g : c.grammars) {
      auto added = set.add(g);
      ASSERT_TRUE(added.has_value()) << added.error();
      if (first == nullptr) first = *added;
    }
    // Rendering waits until the whole list is added: the outer grammar names source.inner before
    // that grammar is in the set, and the include has to be found when the text is parsed.
    EXPECT_EQ(render(set, *first, c.lines), c.expected);
  }
}

// Patterns are compiled when first tried: those of rules not reached yet,
// and those whose prefilter keeps them from being tried, are not.
TEST(TextMateEngine, PatternsAreCompiledWhenFirstTried) {
  tmg::GrammarSet set;
  auto g = set.add(R"g({"scopeName":"source.t","patterns":[
      {"match":"\\bkeyword\\b","name":"keyword.k"},
      {"begin":"\\{","end":"\\}","name":"meta.block","patterns":[{"match":"q","name":"inner.q"},{"match":"r","name":"inner.r"}]},
      {"match":"z+","name":"zed"}]})g");
  ASSERT_TRUE(g.has_value());
  // Adding reads the JSON but compiles nothing. The grammar has six patterns: the keyword, the
  // begin and end of the block, q, r and z+.
  EXPECT_EQ(tmg::compiled_patterns(**g), 0u);
  // The keyword pattern's required letters are not on the line; the begin
  // and the z pattern are tried, but not the block's end once it is open:
  // no "}" follows.
  EXPECT_EQ(render(set, **g, {"z {"}), std::vector<std::string>{"{zed}z {meta.block}{"});
  // z+ and the block's begin make two. The count belongs to the grammar, not to a parse, so it
  // goes on from here in the next render.
  EXPECT_EQ(tmg::compiled_patterns(**g), 2u);
  // Entering the block (on a new parse) reaches its end and inner patterns.
  EXPECT_EQ(render(set, **g, {"{q r}"}),
            std::vector<std::string>{"{meta.block}{{meta.block inner.q}q{meta.block} {meta.block inner.r}r{meta.block}}"});
  // The block's end, q and r bring the count from two to five. The sixth pattern, the keyword, is
  // on neither line and stays uncompiled.
  EXPECT_EQ(tmg::compiled_patterns(**g), 5u);
  // Bundled grammars are loaded once and kept for the process.
  EXPECT_EQ(tmg::find_default_grammar("CSS"), tmg::find_default_grammar("CSS"));
}

// Preparing a grammar ahead of its first request compiles its patterns, so
// that a first request compiles nothing more.
TEST(TextMateEngine, PreparedGrammarsAreCompiledAhead) {
  const char* json = R"g({"scopeName":"source.t","patterns":[
      {"match":"\\bkeyword\\b","name":"keyword.k"},
      {"begin":"\\{","end":"\\}","name":"meta.block","patterns":[{"match":"q","name":"inner.q"}]},
      {"match":"z+","name":"zed"}]})g";
  tmg::GrammarSet set;
  auto g = set.add(json);
  ASSERT_TRUE(g.has_value());
  // Set before the call, so preparing has to look at the flag before it compiles its first
  // pattern; the count of 0 shows that it did.
  const std::atomic<bool> stopped{true};
  tmg::prepare_grammar(**g, &stopped);
  EXPECT_EQ(tmg::compiled_patterns(**g), 0u);
  tmg::prepare_grammar(**g);
  // The keyword, begin, end, q and z+. Without a flag to stop it, preparing goes through the whole
  // grammar, the patterns inside the block included, although no text has been parsed yet.
  EXPECT_EQ(tmg::compiled_patterns(**g), 5u);
  EXPECT_EQ(render(set, **g, {"keyword z {q}"}),
            std::vector<std::string>{"{keyword.k}keyword {zed}z {meta.block}{{meta.block inner.q}q{meta.block}}"});
  // Still five, although the line just rendered matches each of the five patterns: there was
  // nothing left to compile.
  EXPECT_EQ(tmg::compiled_patterns(**g), 5u);
  // Bundled grammars, while others parse with them.
  const tmg::Grammar* css = tmg::find_default_grammar("CSS");
  ASSERT_NE(css, nullptr);
  // Runs beside the render that follows, so both may want the same pattern at the same moment.
  // Between this line and the join the checks are EXPECT and not ASSERT: an early return would
  // destroy a thread that is still joinable, and that ends the process.
  std::thread preparing([css] { tmg::prepare_grammar(*css); });
  EXPECT_EQ(render(tmg::bundled_grammars(), *css, {"a { color: red }"}).size(), 1u);
  preparing.join();
  // Read after the join, when preparing is done. The exact number depends on the bundled grammar,
  // so the check asks for more than none.
  EXPECT_GT(tmg::compiled_patterns(*css), 0u);
}

// Several threads that parse with a fresh grammar at once compile its
// patterns side by side (the same one twice, at times) and see what one
// thread alone sees.
TEST(TextMateEngine, FirstParsesOnSeveralThreadsAtOnce) {
  std::string json = R"({"scopeName":"source.t","patterns":[)";
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    // Four backslashes here are two in the JSON and one in the pattern, so i = 7 gives the pattern
    // `\bw7(?:a|b|c|d)*\b` with the name w.7. The comma goes before each entry but the first.
    json += (i ? "," : "") + std::string("{\"match\":\"\\\\bw") + n + "(?:a|b|c|d)*\\\\b\",\"name\":\"w." + n + "\"}";
  }
  json += "]}";
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) lines.push_back("w" + std::to_string(i) + "ab w" + std::to_string(39 - i) + " x");
  tmg::GrammarSet alone;
  auto g = alone.add(json);
  ASSERT_TRUE(g.has_value());
  // Worked out with a set of its own, so that the grammars given to the threads start with nothing
  // compiled.
  const auto expected = render(alone, **g, lines);
  // Pins one line by hand. Without it, the comparison below would also hold if every parse gave
  // the same wrong answer.
  EXPECT_EQ(expected[7], "{w.7}w7ab {w.32}w32 x");
  // A grammar's patterns are compiled once, so threads can meet in that work just on a fresh
  // grammar. Each round makes a new one and gives them another chance to do so.
  for (int round = 0; round < 5; ++round) {
    tmg::GrammarSet set;
    auto fresh = set.add(json);
    ASSERT_TRUE(fresh.has_value());
    // Sized before the threads start. Each thread writes through a reference to its own element,
    // so they need no lock, and growing the vector later would leave those references dangling.
    std::vector<std::vector<std::string>> results(4);
    std::vector<std::thread> threads;
    for (auto& r : results) threads.emplace_back([&] { r = render(set, **fresh, lines); });
    // The threads use `set`, `fresh` and `results` by reference, so they must have ended before
    // the results are compared and before the round's variables go away.
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, expected);
  }
}

TEST(TextMateEngine, RefusesUnusableGrammars) {
  // A usable grammar is a JSON object with a scope name and patterns: an array, an object without
  // scopeName, JSON that is cut off and an object without patterns are each refused. A pattern
  // that does not compile is no reason to refuse, because adding a grammar compiles none.
  tmg::GrammarSet set;
  EXPECT_FALSE(set.add("[]").has_value());
  EXPECT_FALSE(set.add(R"g({"patterns":[]})g").has_value());
  EXPECT_FALSE(set.add("{").has_value());
  EXPECT_TRUE(set.add(R"g({"scopeName":"source.a","patterns":[{"match":"(unclosed","name":"x"}]})g").has_value());
  EXPECT_FALSE(set.add(R"g({"scopeName":"source.a"})g").has_value());
}

TEST(TextMateEngine, ABadPatternOrAMissingIncludeMatchesNothing) {
  tmg::GrammarSet set;
  auto g = set.add(R"g({"scopeName":"source.a","patterns":[
      {"match":"(unclosed","name":"bad"},{"include":"source.missing"},{"include":"#missing"},
      {"match":"k","name":"keyword"}]})g");
  ASSERT_TRUE(g.has_value());
  // The three rules that can give nothing come before the good one, so the result shows that the
  // parse goes past them. `(unclosed` is the very text the bad pattern spells, yet it stays bare,
  // and k still gets its scope.
  EXPECT_EQ(render(set, **g, {"(unclosed k"}), std::vector<std::string>{"(unclosed {keyword}k"});
}

TEST(TextMateEngine, PathologicalPatternsEndAtTheRetryLimit) {
  tmg::GrammarSet set;
  auto g = set.add(R"g({"scopeName":"source.a","patterns":[
      {"match":"(a|aa)*c","name":"slow"},{"match":"b","name":"keyword.b"}]})g");
  ASSERT_TRUE(g.has_value());
  // No c follows these letters, so plain backtracking through `(a|aa)*c` would try each way of
  // splitting them into a and aa before it failed. There are 5 ways for four letters and 8 for
  // five, growing like the Fibonacci numbers, which is out of reach for 5000. The parse still has
  // to end and get to the b.
  std::string line(5000, 'a');
  line += "b";
  auto r = render(set, **g, {line});
  // `{keyword.b}b` is 12 characters long, so this compares the very end of the rendered line and
  // leaves the long run before it out.
  EXPECT_EQ(r.front().substr(r.front().size() - 12), "{keyword.b}b");
}

TEST(TextMateEngine, ALastLineWithoutLineFeedAndOffsetsInBytes) {
  tmg::GrammarSet set;
  auto g = set.add(R"g({"scopeName":"source.a","patterns":[{"match":"x$","name":"end.x"},{"match":"é+","name":"accent"}]})g");
  ASSERT_TRUE(g.has_value());
  tmg::ParseState state(set, **g);
  std::vector<tmg::ScopeStackOp> ops;
  // Passed without a line feed, unlike in render_on, so `x$` has to match at the end of the text
  // itself. Offsets count bytes: the two accented letters take 0 to 3, the blank is at 4 and x is
  // at 5.
  ASSERT_TRUE(state.parse_line("éé x", ops).has_value());
  // Root push, accent push at 0, pop at 4 (two 2-byte characters), end.x at 5..6.
  ASSERT_EQ(ops.size(), 5u);
  EXPECT_EQ(ops[1].offset, 0u);
  EXPECT_EQ(ops[2].offset, 4u);
  EXPECT_EQ(ops[3].offset, 5u);
  EXPECT_EQ(ops[3].scope, "end.x");
  EXPECT_EQ(ops[4].offset, 6u);
}

TEST(TextMateEngine, AParseStopsAtItsDeadlineOrCancelFlag) {
  tmg::GrammarSet set;
  auto g = set.add(R"g({"scopeName":"source.a","patterns":[{"match":"a","name":"x"}]})g");
  ASSERT_TRUE(g.has_value());
  std::vector<tmg::ScopeStackOp> ops;
  tmg::ParseState late(set, **g);
  // The deadline is over before the parse begins, so the test waits for nothing. No flag is given,
  // which leaves the deadline as the one thing that can stop the parse.
  late.set_stop(std::chrono::steady_clock::now() - std::chrono::seconds(1), nullptr);
  auto r = late.parse_line("aaa\n", ops);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), tmg::kStopped);
  std::atomic<bool> cancel{true};
  tmg::ParseState cancelled(set, **g);
  // With the deadline an hour away, the flag must be what stops this parse. It is passed by
  // address, so it has to live for as long as the state may parse.
  cancelled.set_stop(std::chrono::steady_clock::now() + std::chrono::hours(1), &cancel);
  EXPECT_FALSE(cancelled.parse_line("aaa\n", ops).has_value());
  // Cleared for the counterpart: with the flag down and the deadline far off, the same line parses
  // to its end.
  cancel = false;
  tmg::ParseState running(set, **g);
  running.set_stop(std::chrono::steady_clock::now() + std::chrono::hours(1), &cancel);
  EXPECT_TRUE(running.parse_line("aaa\n", ops).has_value());
}

// A state started over forgets the text before: texts that end inside a
// comment, a string, a fence or a here-document (an end pattern built from
// the text) leave nothing behind for the next one.
TEST(TextMateEngine, ARestartedStateWalksLikeAFreshOne) {
  struct Text {
    const char* grammar;
    std::vector<std::string> lines;
  } texts[] = {
      {"C++", {"int a = 1; /* open", "still comment"}},
      {"C++", {"const char* s = \"unterminated", "int b = 2;"}},
      {"Shell-Unix-Generic", {"cat <<EOF", "body $x", "EOF", "cat <<END", "unfinished"}},
      {"Shell-Unix-Generic", {"echo ok # done", "EOF", "END"}},
      {"Markdown", {"```cpp", "return 1;"}},
      {"Markdown", {"# Title", "text `code`"}},
  };
  // One state for each grammar name, made for its first text and restarted for the later ones.
  std::map<std::string, std::unique_ptr<tmg::ParseState>> reused;
  for (const Text& t : texts) {
    const tmg::Grammar* g = tmg::find_default_grammar(t.grammar);
    ASSERT_NE(g, nullptr) << t.grammar;
    auto& state = reused[t.grammar];
    if (state == nullptr) {
      state = std::make_unique<tmg::ParseState>(tmg::bundled_grammars(), *g);
    } else {
      // restart() answers true for a state whose parses ran to their end and false for the stopped
      // one further down. Both can be used for a new text afterwards.
      EXPECT_TRUE(state->restart());
    }
    // render_on begins with an empty scope stack, so for the two results to agree the restarted
    // state must push the grammar's own scope again, besides forgetting its open rules.
    EXPECT_EQ(render_on(*state, t.lines), render(tmg::bundled_grammars(), *g, t.lines)) << t.lines.front();
  }
  // A stopped walk is rebuilt on restart and then runs normally.
  const tmg::Grammar* cpp = tmg::find_default_grammar("C++");
  tmg::ParseState stopped(tmg::bundled_grammars(), *cpp);
  stopped.set_stop(std::chrono::steady_clock::now() - std::chrono::seconds(1), nullptr);
  std::vector<tmg::ScopeStackOp> ops;
  EXPECT_FALSE(stopped.parse_line("int x;\n", ops).has_value());
  EXPECT_FALSE(stopped.restart());
  // No set_stop comes between the restart and this parse, so restarting must also have dropped the
  // deadline that lies in the past. Otherwise this line would be stopped like the one before.
  EXPECT_EQ(render_on(stopped, {"int x;"}), render(tmg::bundled_grammars(), *cpp, {"int x;"}));
}

TEST(TextMateEngine, OneGrammarServesSeveralThreadsAtOnce) {
  const tmg::Grammar* cpp = tmg::find_default_grammar("C++");
  ASSERT_NE(cpp, nullptr);
  std::vector<std::string> lines;
  for (int i = 0; i < 200; ++i) {
    lines.push_back("template <typename T> int f" + std::to_string(i) + "(T x) { return x * 2; } // note");
    lines.push_back("/* block " + std::to_string(i) + " */ const char* s = \"text\\n\";");
  }
  // Done on one thread before the others start, so the patterns these lines reach are compiled by
  // then. What the threads share is the finished grammar; each has a state of its own.
  auto expected = render(tmg::bundled_grammars(), *cpp, lines);
  std::vector<std::vector<std::string>> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&] { r = render(tmg::bundled_grammars(), *cpp, lines); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, expected);
}

TEST(TextMateScopes, PrefixesCompareWholeParts) {
  struct Row {
    const char* prefix;
    const char* scope;
    bool expected;
  } rows[] = {{"comment", "comment.line.double-slash", true},
              {"constant.numeric", "constant.numeric.integer", true},
              {"constant", "constant.numeric", true},
              {"string", "string", true},
              {"str", "string.quoted", false},
              {"keyword.operator", "keyword.control", false},
              {"", "keyword", false}};
  // A prefix has to end at a dot or at the end of the scope: `constant` is a prefix of
  // `constant.numeric`, but `str` is none of `string.quoted`. The empty text does not count as a
  // prefix.
  for (const Row& r : rows) EXPECT_EQ(tmg::scope_is_prefix(r.prefix, r.scope), r.expected) << r.prefix << " " << r.scope;
  // Three texts that are refused as scopes: an empty one, a single part of 300 letters, and a name
  // of 17 parts.
  EXPECT_FALSE(tmg::Scope::parse("").has_value());
  EXPECT_FALSE(tmg::Scope::parse(std::string(300, 'a')).has_value());
  EXPECT_FALSE(tmg::Scope::parse("a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q").has_value());
  auto s = tmg::Scope::parse("keyword");
  ASSERT_TRUE(s.has_value());
  EXPECT_TRUE(s->is_prefix_of("keyword.control.c"));
  tmg::ScopeStack stack;
  // A pop of one scope from a stack that holds none must come back as an error.
  EXPECT_FALSE(stack.apply({tmg::ScopeStackOp::Kind::Pop, 0, {}, 1}).has_value());
}

TEST(TextMateDefaultSet, EveryNameHasALoadableGrammar) {
  const auto& set = tmg::default_grammars();
  // Fixes the number of bundled grammars, so adding or removing one means changing this line. It
  // is an ASSERT because front() and back() need a list that is not empty.
  ASSERT_EQ(set.size(), 75u);
  EXPECT_EQ(set.front().name, "Plain Text");
  EXPECT_EQ(set.back().name, "YAML");
  for (const auto& g : set) {
    const tmg::Grammar* grammar = tmg::find_default_grammar(g.name);
    ASSERT_NE(grammar, nullptr) << g.name;
    // The list states name and scope side by side; the grammar found under the name must carry
    // that same scope itself.
    EXPECT_EQ(grammar->scope_name(), g.scope);
  }
  // Case counts in the lookup: `C++` is found elsewhere in these tests and `c++` is not. An
  // unknown name gives a null pointer, which callers have to check for.
  EXPECT_EQ(tmg::find_default_grammar("c++"), nullptr);
}

TEST(TextMateDefaultSet, BundledGrammarsHighlightRealCode) {
  struct Row {
    const char* grammar;
    const char* line;
    // A piece of the line as `render` writes it. It may begin in the middle of a pair of braces,
    // as `storage.type.built-in.primitive.cpp}int` does: this pins the innermost scope and its
    // text and leaves the scopes around them open.
    const char* expected_part;
  } rows[] = {
      {"C++", "int main() { return 0; }", "storage.type.built-in.primitive.cpp}int"},
      {"Rust", "fn main() {}", "{meta.function.definition.rust keyword.other.fn.rust}fn"},
      {"Python", "# note", "{comment.line.number-sign.python punctuation.definition.comment.python}#"},
      {"HTML", "<b>x</b>", "{meta.tag.inline.b.start.html punctuation.definition.tag.begin.html}<"},
      // An inline link's scopes end at its closing parenthesis.
      {"Markdown", "see [a](http://x.y) next", "punctuation.definition.metadata.markdown}){meta.paragraph.markdown} next"},
  };
  for (const Row& r : rows) {
    const tmg::Grammar* g = tmg::find_default_grammar(r.grammar);
    ASSERT_NE(g, nullptr);
    auto out = render(tmg::bundled_grammars(), *g, {r.line});
    EXPECT_NE(out.front().find(r.expected_part), std::string::npos) << r.grammar << ": " << out.front();
  }
}

TEST(TextMateDefaultSet, MarkdownHighlightsFencedCodeWithTheNamedGrammar) {
  const tmg::Grammar* md = tmg::find_default_grammar("Markdown");
  ASSERT_NE(md, nullptr);
  // A keyword scope on `return 1;` at index 2 means that the code was read by the grammar the
  // fence names, which Markdown finds in the same bundled set.
  auto out = render(tmg::bundled_grammars(), *md, {"# Title", "```cpp", "return 1;", "```"});
  EXPECT_NE(out[0].find("heading"), std::string::npos) << out[0];
  EXPECT_NE(out[2].find("keyword.control"), std::string::npos) << out[2];
}

// Scopes the bundled grammars give where a misread pattern once lost them.
TEST(TextMateDefaultSet, PatternsReadAsOnigurumaReadsThem) {
  struct Row {
    const char* what;
    const char* grammar;
    std::vector<std::string> lines;
    // The other lines are there for what they leave open. In the Perl row `print "x";` counts as
    // documentation because of the `__END__` above it, so the index is 2.
    size_t line;  // the line checked
    const char* expected_part;
  } rows[] = {
      {"{1,0} is a possessive {0,1}: doc comments after leading blanks", "C++", {"  /// @brief x"}, 0,
       "{comment.line.double-slash.documentation.cpp storage.type.class.doxygen.cpp}@brief"},
      {"the same for a block doc comment", "C++", {"  /** @param y */"}, 0,
       "{comment.block.documentation.cpp storage.type.class.doxygen.cpp}@param"},
      {"a repeated group holding a run before the optional arguments", "LaTeX", {"\\cite[p.~5]{key}"}, 0,
       "{meta.citation.latex meta.parameter.optional.latex}p.~5"},
      {"a leading global :: is scoped by the whole match's patterns only, not by its own group", "C++",
       {"int x = ::std::get<0>(t);"}, 0, "= ::{entity.name.scope-resolution.function.call.cpp}std"},
      {"the same before a type", "C++", {"::std::size_t n;"}, 0, "::{entity.name.scope-resolution.cpp}std"},
      {"\\z is the end of the text, not of each line", "Perl", {"my $x = 1;", "__END__", "print \"x\";"}, 2,
       "{comment.block.documentation.perl}print \"x\";"},
  };
  for (const Row& r : rows) {
    const tmg::Grammar* g = tmg::find_default_grammar(r.grammar);
    ASSERT_NE(g, nullptr) << r.grammar;
    auto out = render(tmg::bundled_grammars(), *g, r.lines);
    EXPECT_NE(out[r.line].find(r.expected_part), std::string::npos) << r.what << ": " << out[r.line];
  }
}

// Every operation of every line, written out in full.
std::vector<std::string> parse_ops(const tmg::Grammar& grammar, const std::string& text,
                                   const tmg::GrammarSet& set = tmg::bundled_grammars()) {
  // One state for the whole text, so open rules carry over from line to line. Includes are looked
  // up in `set`, so a grammar that comes from another set needs that set passed with it.
  tmg::ParseState state(set, grammar);
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    // The line feed stays with its line, and a last line without one runs to the end of the text:
    // `a\nb` is cut into bytes 0 to 2 and 2 to 3. An empty text gives no lines.
    size_t end = nl == std::string::npos ? text.size() : nl + 1;
    std::vector<tmg::ScopeStackOp> ops;
    EXPECT_TRUE(state.parse_line(std::string_view(text).substr(start, end - start), ops).has_value());
    std::string line;
    for (const tmg::ScopeStackOp& op : ops) {
      // A push is written as ` +offset:scope` and a pop as ` -offset:count`, so a comment from 4
      // to 9 may read ` +4:comment.line -9:1`. Unlike rendered text, this also shows scopes that
      // cover no characters and the grammar's own scope.
      line += op.kind == tmg::ScopeStackOp::Kind::Push ? " +" + std::to_string(op.offset) + ":" + std::string(op.scope)
                                                       : " -" + std::to_string(op.offset) + ":" + std::to_string(op.count);
    }
    out.push_back(line);
    start = end;
  }
  return out;
}

std::string read_file(const std::string& path) {
  // Binary mode keeps the line ends as they are stored, so byte offsets fit the file. A file that
  // cannot be opened gives an empty string and no error; the ASSERT on empty text in the next test
  // catches that.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The cached, prefiltered search must give the same operations as searching
// every pattern afresh at every position.
TEST(TextMateEngine, OptimisedSearchAgreesWithTheReferencePath) {
  struct Row {
    const char* grammar;
    const char* file;
  } rows[] = {{"C++", "sample.cpp"},    {"C++", "sample2.cpp"}, {"Markdown", "sample.md"},
              {"Python", "sample.py"}, {"Rust", "sample.rs"},  {"CSS", "sample.css"},
              {"HTML", "sample.html"}, {"YAML", "sample.yaml"}};
  for (const Row& r : rows) {
    const tmg::Grammar* g = tmg::find_default_grammar(r.grammar);
    ASSERT_NE(g, nullptr);
    std::string text = read_file(std::string(NUV_TEST_DATA) + "/" + r.file);
    ASSERT_FALSE(text.empty()) << r.file;
    auto fast = parse_ops(*g, text);
    // The switch applies to states created after it, and parse_ops creates its own, so turning it
    // on between the two calls is enough.
    tmg::set_reference_parsing(true);
    auto reference = parse_ops(*g, text);
    // Turned off before the checks: a failed ASSERT returns from the test and would leave the slow
    // path on for the tests that run after it.
    tmg::set_reference_parsing(false);
    // Comes first because the loop uses one index for both lists. Comparing line by line then
    // names the file and the line that differ.
    ASSERT_EQ(fast.size(), reference.size());
    for (size_t i = 0; i < fast.size(); ++i) EXPECT_EQ(fast[i], reference[i]) << r.file << ":" << i + 1;
  }
  // Lines of bytes that are no UTF-8 (a character cut short, an overlong
  // form of an ASCII letter, a stray continuation byte) and of characters
  // beyond ASCII.
  const std::string odd =
      "echo \"a\xC3(b\" $x \xC1\x81" "BC \xBF; f() { :; }\n"
      "x=\"caf\xC3\xA9\" # stra\xC3\x9F" "e \xEF\xAC\x81" "le \xE2\x84\xAA\n"
      "int \xC1\xA1 = 0; // \xE4\xB8\xAD \xF0\x9F\x98\x80\n"
      "a.b\xC3 { color: r\xC3\xA9" "d; }\n";
  // Each of the four grammars reads all lines of `odd`, not just the one in its own language. The
  // literals of `odd` are split after some escapes because a hex escape takes in as many hex
  // digits as follow: `\x81BC` would be read as one number, not as a byte and the letters BC.
  for (const char* name : {"Bourne Again Shell (bash)", "C++", "CSS", "JavaScript"}) {
    const tmg::Grammar* g = tmg::find_default_grammar(name);
    ASSERT_NE(g, nullptr);
    auto fast = parse_ops(*g, odd);
    tmg::set_reference_parsing(true);
    auto reference = parse_ops(*g, odd);
    tmg::set_reference_parsing(false);
    EXPECT_EQ(fast, reference) << name;
  }
}

// A prefilter never rules out a place where its pattern matches.
// The bundled grammars are built in in their compact form: it gives the
// operations their JSON gives, reads back to the same bytes, and a damaged
// one is refused rather than read.
TEST(TextMateCompactForm, GivesWhatTheJsonGives) {
  // Filled with every grammar of the directory, not just those compared, so that one which
  // includes another finds it here in its JSON form as well.
  tmg::GrammarSet from_json;
  // A deque leaves its elements in place as it grows, so `text` and whatever the set keeps
  // pointing at after add_lazy stay valid. The texts may be needed up to the last find and parse.
  std::deque<std::string> texts;
  std::map<std::string, std::string> json_of;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(NUV_NPM_DIR) + "/tm-grammars/grammars")) {
    std::string& text = texts.emplace_back(read_file(entry.path().string()));
    const size_t key = text.find("\"scopeName\"");
    ASSERT_NE(key, std::string::npos) << entry.path();
    // Takes the value without parsing the JSON: from the key to the next colon, then to the quote
    // after it. `"scopeName": "source.css"` gives source.css. This counts on the first
    // `"scopeName"` in the file being the grammar's own key.
    const size_t open = text.find('"', text.find(':', key)) + 1;
    const std::string scope = text.substr(open, text.find('"', open) - open);
    from_json.add_lazy(scope, text);
    json_of[scope] = text;
  }
  const std::pair<const char*, const char*> rows[] = {
      {"C++", "sample.cpp"}, {"Markdown", "sample.md"}, {"Python", "sample.py"},
      {"Rust", "sample.rs"}, {"CSS", "sample.css"},     {"HTML", "sample.html"}, {"YAML", "sample.yaml"}};
  for (const auto& [name, file] : rows) {
    const tmg::Grammar* compact = tmg::find_default_grammar(name);
    ASSERT_NE(compact, nullptr) << name;
    // Looked up by scope, because from_json was filled under scopes and knows nothing of names
    // such as `C++`.
    const tmg::Grammar* json = from_json.find(compact->scope_name());
    ASSERT_NE(json, nullptr) << name;
    const std::string text = read_file(std::string(NUV_TEST_DATA) + "/" + file);
    // The second call must be given from_json. By default parse_ops looks up includes in the
    // bundled set, and the JSON grammar would then lead back into the compact ones it is compared
    // with.
    EXPECT_EQ(parse_ops(*compact, text), parse_ops(*json, text, from_json)) << name;

    const std::string written = tmg::compact_grammar_of_json(json_of[std::string(compact->scope_name())]);
    ASSERT_FALSE(written.empty()) << name;
    // Reading the compact form and writing it out again has to give the same bytes, so anything
    // lost or reordered while reading shows up, even where the sample text does not reach it.
    EXPECT_EQ(tmg::compact_grammar_again(written), written) << name;
  }

  const std::string small = tmg::compact_grammar_of_json(kCases[5].grammars[0]);
  ASSERT_FALSE(small.empty());
  // Tries every cut, from no bytes at all to one byte short of the whole, so the missing end has
  // to be noticed wherever it falls.
  for (size_t cut = 0; cut < small.size(); ++cut) {
    EXPECT_TRUE(tmg::compact_grammar_again(std::string_view(small).substr(0, cut)).empty()) << cut;
  }
  tmg::GrammarSet damaged;
  // Adding lazily reports nothing here; the damage comes out at `find`, which answers with a null
  // pointer.
  damaged.add_lazy_compact("source.t", std::string_view(small).substr(0, small.size() / 2));
  EXPECT_EQ(damaged.find("source.t"), nullptr);

  // A bundle reads back as written; a cut one is refused.
  const std::vector<std::pair<std::string, std::string>> bundle = {{"source.t", small}, {"source.u", ""},
                                                                   {"source.v", small.substr(0, 7)}};
  // npos leaves the bytes uncut. The second entry is empty and the third holds 7 bytes of a
  // compact form, so a bundle must carry its entries as they are without judging their contents.
  EXPECT_EQ(tmg::compact_bundle_again(bundle, std::string::npos), bundle);
  // The size of the bundle as written. 8 is the length of each of the three scope names, and the
  // contents add small.size(), 0 and 7 bytes, which makes small.size() + 85 in all. It has to
  // follow the bundle's layout: with a total that is too large, the loop below would reach an
  // uncut bundle, which reads back whole and fails the check.
  const std::size_t whole = 4 + 22 + 4 + 3 * (4 + 8 + 4) + small.size() + 7;
  for (std::size_t cut = 0; cut < whole; ++cut) EXPECT_EQ(tmg::compact_bundle_again(bundle, cut), std::nullopt) << cut;
}

// A long pattern whose leading parts are all optional, then a look-ahead:
// where it can start is read from the look-ahead.
constexpr const char* kLongHead =
    "(?:\\b(override|overload|overwrite)\\s+)?(?:\\b(public|private|protected|package|internal)\\s+)?"
    "(?:\\b(abstract|async|static|readonly|declare|export|default)\\s+)?(?:\\b(new)\\b(?!:)|(?:(\\*)\\s*)?)"
    "(?=\\s*(?:<[^<>]*>\\s*)?\\()";

// A YAML mapping key: a look-ahead that needs a colon before a blank or the
// end of the line somewhere after where it starts.
constexpr const char* kYamlKey =
    "(?=(?:[^-\\]!\"#%\\&'*,:>?@\\[`{|}\\s]|[-:?]\\S)([^:\\s]|:\\S|\\s+(?![#\\s]))*\\s*:(\\s|$))";

TEST(TextMatePrefilter, NeverRulesOutAMatch) {
  // For these patterns the test looks just at `missed`, so one that has no prefilter at all passes
  // too. The `narrow` table further down checks that filters do rule something out.
  const char* patterns[] = {
      "\\b(if|else|while)\\b", "(?i)select|from", "a(?i)b|c", "(?i:ab)c", "x{2,}y", "x{,2}y", "{", "a{1",
      "[a-cx-z_]+\\d", "[^\"]+", "[[:alpha:]_][[:alnum:]]*", "[a-z&&[^aeiou]]", "\\s*(#)", "(?<=[;}])\\s*x",
      "(?<=>|\\*/)y", "(?<!\\w)k", "^\\s*(def)", "\\G\\w+", "\\Ax", "(?=\\()\\(", "é+", "\\x41\\u00e9",
      "(a)\\1", "(?<n>q)\\k<n>", "(?:ab|cd)?ef", "(?>ab|a)c", "(?i)k", "[\\]\\[]", "[]a]", "\\Q", "(?#note)z",
      "\\p{Alpha}+", "(?x) a", "$", "^$", "(?:^|\\G|(?<=;))\\s*+t?", "a|\\b", "(?!x)\\w", "\\h\\H",
      "\\s*+(return|else)\\b", "[ \\t]*#", "x+y", "\\s*\\w+", "é+ ", "(?:a)*b", "\\s{0,3}(def)", "[a-z]*[A-Z]",
      // Required words: literal runs, group alternatives, quantified and
      // optional parts, look-arounds and case-insensitive parts.
      "\\s*+(?<!\\w)(?:(unsigned|int)|[a-z]\\w*_t)(?!\\w)", "R\"(?:_r|re)\\(", "(?:ab)+c|cd", "a(?=bc)", "(?<=xy)z",
      "ab?c", "a{2}b", "(?:int|long)?x", "[i]nt", "\\x41B", "(?i)int", "x(?:de|(?i)F)", "(i)(n)t", "in(?!t)t?",
      "(?:un)*signed", "s(?:iz|)e_t",
      // Unicode properties.
      "\\b(_*\\p{upper}[_\\d]*\\p{Upper})", "(?i)\\p{upper}+", "\\p{Digit}\\p{Alnum}", "\\p{^Upper}x", "\\P{Lower}y",
      "[\\p{Space}]+z",
      // Intervals written high to low (possessive in Oniguruma's syntax) and
      // repeated groups that hold a run.
      "^\\s+{1,0}(//[!/]+)", "x{3,1}y", "(?:a[^b]*b)*c", "(?:a[^b]*b)+c", "(?:a[^b]*b){2}c", "(?:\\[[^\\]]*\\])*\\{",
      // Keyword alternations (case-insensitive ones also match characters
      // beyond ASCII that fold to their letters), leading look-aheads and
      // one-character negative lookbehinds.
      "(?i)(?<![-\\w])(?:font-size|color|margin(?:-top)?|size|kx|ss|st)(?![-\\w])", "(?i)(?=(?:header|nav)\\b)",
      "(?i)(?:size|style)s?\\(", "(?<![-\\w])(?i:-(?:moz|webkit)|ms)-[a-z]+", "(?=ab)?c", "(?:ab|cd)?e",
      "foo\\Kbar", "(?<!.)\\w+", "(?<![^a])b", "(?<!\\R)x", "(?i)(?<!\\W)(?:size)", "(?<!\\x41)B",
      // Patterns that end with $: the bytes before the end of the line.
      "(<\\s*[(\\[{]\\s*)$", "(?=\\w+<\\s*[(\\[{]\\s*$)", "(?:ab\\.c)$", "\\{\\s*+$", "[;,]$", "x(?:y|z)\\w$",
      "(?=(a|b)\\s*$)", "[^a]$", ".$", "\\s$", "k\\d\\w$", "(?i)K$",
      // Patterns that end by looking ahead at a text: the bytes before it.
      "([$_[:alpha:]][$_[:alnum:]]*)\\s*(?==>)", "ab+(?=\\s*\\()", "x[a-c]?(?=;)", "\\w(?=\\(|;)",
      "[[:upper:]]\\d*(?=ab)",
      kLongHead,
      // Patterns that need two bytes side by side (a colon before a blank
      // or the end of the text), also inside groups and look-aheads, and
      // patterns where such bytes are optional, looked behind at or ruled
      // out.
      kYamlKey, "(?=:(?=\\s|$))", "(?=\\w+:(\\s|$))", "(?=[^;]*(?:a;)+b)", "(?=x(?:y|$))", "(?=[ab]\\.(?=[ \\t]))",
      "(?=k:\\S)", "(?=(?!a:\\s)\\w)", "(?=(?<=a: )x)", "(?=(?:a: )?b)", "(?=(a:)*\\s)", "(?=\\s+{1,0}c:d)",
      "(?=(?:x|y:)\\s)", "(?=a:+\\s)",
  };
  // The lines differ in how they end, because patterns with `$` or a closing look-ahead are judged
  // by the bytes before the end: a line feed, `\r\n`, a no-break space before the line feed, or
  // nothing. One text also has line feeds in its middle.
  const char* lines[] = {"if (x) { else; }\n", "SELECT a FROM t; AB c abC\n", "xxy xy y _a9 \"q\" word\n",
                         "  # note ;x >y */y kk\n", "unsigned INT size_t R\"re( aab abc xyz ac AAB xdE se_t\n",
                         "\tdef f(): éé Aé qq cd ef abc\n", "{a{1 ] [ a] K \xE2\x84\xAA\n", "\n",
                         "  /// x xxxy axbc axbaxbc [o]{k}\n",
                         "  FONT-SIZE: 2; Color: red; margin-TOP: 0 -MOZ-x ms-y <nav> header foobar\n",
                         "\xC5\xBFize( \xE2\x84\xAAx \xC3\x9F \xEF\xAC\x86 s\xC5\xBF\n", "ab\nx\nb ABc\n",
                         "T f<( ab.c;\n", "w< [ \t\n", "w< {\xC2\xA0\n", "q {\r\n", "xzk9_", "a\xC3\xA9\n", "a k",
                         "b\n",
                         "(w) => f => g\xC3\xA9 =>\n", "abb  (x; A12ab B\n",
                         "- a.b:Fn:x=1 k:\xC2\xA0v a;a;b xy b.\tk:x\n", "key: a: x:", "a:\t(a::: c:d\n"};
  // Every pattern meets every line, not just the line that suits it, so a start wrongly ruled out
  // can show up in a text meant for another pattern.
  for (const char* pattern : patterns) {
    for (const char* line : lines) {
      tmg::PrefilterProbe probe = tmg::probe_prefilter(pattern, line);
      // `front()` stands in the failure message, which gtest builds just when the check has
      // failed, and `missed` is not empty then.
      EXPECT_TRUE(probe.missed.empty()) << pattern << " in " << line << " at " << probe.missed.front();
    }
  }
  // Filters that do narrow the search.
  struct Narrow {
    const char* pattern;
    const char* text;
    // False for `x?` and `(a|)\1`, which can match without taking a character. They fit at every
    // place, so there is nothing to narrow and the first place allowed is 0.
    bool active;
    // A byte offset where a try may start, not where the match is. For `\bclass\b` in `a cat
    // classes class` it is 6, the start of `classes`, though the pattern matches at 14. A filter
    // may let too much through, but it may not hold a match back. -1 means the whole text is ruled
    // out.
    int first_allowed;
  } narrow[] = {{"\\bclass\\b", "a cat classes class\n", true, 6},
                {"(?<=;)\\s*x", "x; y ;  x\n", true, 6},
                {"(?i)Select", "a b SeLeCt\n", true, 4},
                {"x?", "abc\n", false, 0},
                {"(a|)\\1", "abc\n", false, 0},
                {"(a|)\\1z", "abc\n", true, -1},
                {"(?:\\w+|(?=x))(?=\\{)", "a b {\n", true, 0},
                {"(?:\\w+|(?=x))(?=\\{)", "a b\n", true, -1},
                {"\\s*+(else)", "x  el  else\n", true, 5},
                {"\\s*+(?<!\\w)(?:int|long)\\b", "a  pr lon\n", true, -1},
                {"\\s*+(?<!\\w)(?:int|long)\\b", "a  pr long\n", true, 5},
                {"\\b(\\p{upper}[_\\d]*\\p{upper})", "class counter: pass\n", true, -1},
                // Only where a keyword starts a word.
                {"(?i)(?<![-\\w])(?:font-size|color|wrap)(?![-\\w])", "a: b; x-color; ucolor wrapper; Color: red\n", true, 22},
                {"(?i)(?<![-\\w])(?:font-size|color|wrap)(?![-\\w])", "a: b; x-color; ucolor\n", true, -1},
                {"(?=(?:header|nav)\\b)", "head navy\n", true, 5},
                {"(?i:-(?:moz|webkit)|ms)-[a-z]+", "-o-x -Webkit-y\n", true, 5},
                // Only on a line that ends as the pattern needs.
                {"(?=\\w+<\\s*[(\\[{]\\s*$)", "Buffer<T> f(x);\n", true, -1},
                {"(?=\\w+<\\s*[(\\[{]\\s*$)", "type X = Y< {\n", true, 0},
                {"(?=\\w+<\\s*[(\\[{]\\s*$)", "Y<(;\n", true, -1},
                // Only where the text looked ahead at follows what comes before it.
                {"([$_[:alpha:]][$_[:alnum:]]*)\\s*(?==>)", "(w: W) => void\n", true, -1},
                {"([$_[:alpha:]][$_[:alnum:]]*)\\s*(?==>)", "(w: W) => v =>\n", true, 1},
                // Only where a parenthesis follows, or a keyword starts.
                {kLongHead, "a b c (x)\n", true, 5},
                {kLongHead, "a b <T>(x)\n", true, 3},
                {kLongHead, "x static y(\n", true, 2}, {kLongHead, "x static y\n", true, -1},
                // Only where a colon before a blank or the end of the text
                // follows.
                {kYamlKey, "- a.b:Fn:x=1\n", true, -1}, {kYamlKey, "- key: a.b:Fn\n", true, 0},
                {kYamlKey, "key:", true, 0}, {"(?=\\w+:(\\s|$))", "a:b c\n", true, -1}};
  for (const Narrow& n : narrow) {
    tmg::PrefilterProbe probe = tmg::probe_prefilter(n.pattern, n.text);
    EXPECT_TRUE(probe.compiled) << n.pattern;
    EXPECT_EQ(probe.active, n.active) << n.pattern;
    EXPECT_EQ(probe.first_allowed, n.first_allowed) << n.pattern;
  }
}

// A pattern that leads with a possessive run of blanks is tried at the first
// place of a run only: a match inside the run must also start one earlier.
TEST(TextMatePrefilter, BlankRunsAreTriedAtTheirFirstPlaceOnlyWhenThatIsSound) {
  struct Row {
    const char* pattern;
    // The rule rests on the run being possessive. From any blank of a run, `\s*+` takes all the
    // rest and arrives at the same place, so in `  int x` a match from 1 is also one from 0.
    // `(\s*+)x\1` must not count, since the blanks it repeats depend on where it started, and
    // neither may a pattern with an alternative that leads otherwise, such as `\s+y`.
    bool blank_lead;
  } rows[] = {
      {"\\s*+(?<!\\w)(?:int|long)\\b", true}, {"(\\s*+(a))b", true}, {"(?:\\s*+x)(?=y|z)", true},
      {"(?<n>\\s*+[(])[^)]*", true},       {"\\s*+x|\\s+y", false},      {"(\\s*+x)?\\s+y", false},
      {"(\\s*+)x\\1", false},             {"\\s*x", false},               {"(?:\\s*+a|\\s+b)", false},
      {"\\G\\s*+x", false},               {"(?<=\\s)x", false},           {"(\\s*+a)*\\s", false},
      {"(?=\\s)\\s*+x", false},           {"\\s*+\\Kx", false},          {"[(]\\s*+x", false},
  };
  const char* lines[] = {"  int x;  long y\n", "a  ab  b\n", "   x  xz  y\n", "f  (  a )  b\n", "\t \tx \n"};
  for (const Row& r : rows) {
    for (const char* line : lines) {
      tmg::PrefilterProbe probe = tmg::probe_prefilter(r.pattern, line);
      ASSERT_TRUE(probe.compiled) << r.pattern;
      // The answer is a property of the pattern, so the same one is expected with each line.
      EXPECT_EQ(probe.blank_lead, r.blank_lead) << r.pattern;
      // The other patterns may well match after a blank and not one byte earlier, and they are
      // tried at every blank, so `blank_missed` says nothing about them.
      if (probe.blank_lead) {
        EXPECT_TRUE(probe.blank_missed.empty()) << r.pattern << " in " << line;
      }
    }
  }
}

// A pattern that starts with \b (after look-aheads) is tried at word
// boundaries only.
TEST(TextMatePrefilter, BoundaryLedPatternsAreTriedAtWordBoundariesOnly) {
  struct Row {
    const char* pattern;
    // `\b\w+|\(` is false because its second alternative matches the second bracket of `((`, where
    // there is no boundary. In `x\b` the boundary comes after a letter, and in `(\b\w+)` it stands
    // inside a group, which does not count as leading.
    bool boundary_lead;
  } rows[] = {
      {"\\b(if|else)\\b", true},      {"(?!class|new)\\b(\\s*+\\w+)\\s*\\(", true}, {"\\b(?=\\w)", true},
      {"(?=[a-z])\\b\\w", true},      {"\\b\\w+|\\(", false},                    {"(\\b\\w+)", false},
      {"(?!x)\\b\\w|y", false},       {"\\B\\w", false},                         {"x\\b", false},
      {"\\b", true},                  {"\\b(?<=é)", true},
  };
  // The accented letters and the lone byte at the end of the third line put boundaries beside
  // characters beyond ASCII and beside a broken one. The empty text has a place to try with no
  // character on either side.
  const char* lines[] = {"if (x) else_if elsewhere\n", "new Foo(1) bar (2)\n", "éa é_ aé \xC3\n", " \n", ""};
  for (const Row& r : rows) {
    for (const char* line : lines) {
      tmg::PrefilterProbe probe = tmg::probe_prefilter(r.pattern, line);
      ASSERT_TRUE(probe.compiled) << r.pattern;
      EXPECT_EQ(probe.boundary_lead, r.boundary_lead) << r.pattern;
      // Checked whatever `boundary_lead` says, unlike `blank_missed` in the test above. `\B\w`
      // matches inside words, but as none of its places are skipped, none may be listed as missed.
      EXPECT_TRUE(probe.boundary_missed.empty()) << r.pattern << " in " << line;
    }
  }
}

}  // namespace

namespace {

// Every pattern of every bundled grammar, over a sample of real lines: the
// engine's prefilters and place skips never rule out a place where
// Oniguruma finds a match.
TEST(TextMatePrefilter, BundledPatternsAreNeverRuledOutWhereTheyMatch) {
  // Four probes run each bundled pattern over each of these lines, so one more line is paid for
  // more than four thousand times.
  std::vector<std::string> lines = {
      "  /// @brief Counts the lines.\n",
      "  /** @param text what to read */\n",
      "class Counter {\n",
      "\\cite[p.~5]{knuth84} and \\autocite[see][12]{key} \\section*{Intro}\n",
      "__END__\n",
      "my %h = (a => 1); print \"$h{a}\\n\" if $x =~ /^\\s*(\\w+)/;\n",
      "a:hover > .menu-item::before { color: #fff !important; margin: 0 auto; font-family: \"Fira Code\", monospace; }\n",
      "@media (max-width: 600px) { BODY { Background-Color: RGBA(0, 0, 0, .5); TEXT-ALIGN: Center } }\n",
      "DIV.Note SPAN, nav > ul { FONT-WEIGHT: Bold; \xC5\xBFtroke-width: 2px; \xE2\x84\xAA" "erning: none; Color: AliceBlue; "
      "transition: opacity .2s ease-in-out; -Webkit-Box-Flex: 1; grid-template-columns: repeat(2, 1fr) }\n",
      // Keywords beside characters beyond ASCII that have case variants.
      "\xC3\x89" "color: red; color\xE2\x93\x90 \xE2\x92\xB6" "aqua \xCD\x85" "aqua aqua\xCD\x85 \xC5\xBF" "ize: 1\n",
      // Characters beyond ASCII that fold to ASCII letters, where a keyword
      // would start: sharp s, long s, the Kelvin sign, ligatures.
      "\xC3\x9F" "croll: 1; \xE1\xBA\x9E" "CROLL \xC5\xBF" "cale \xE2\x84\xAA" "erning \xEF\xAC\x81" "ll \xEF\xAC\x80" "ilter "
      "\xEF\xAC\x86" "roke \xC4\xB0" "nline \xC4\xB1" "nherit B\xC3\xBC" "rder \xC3\xBC" "ackground\n",
      "<div class=\"x\" id='y'><a href=\"/p?q=1&amp;r=2\">link</a><!-- note --></div>\n",
      "const f = async (a, b = {}) => { return `${a}-${b?.c ?? 0}`; }; // done\n",
      "export default class Foo extends Bar<T> implements Baz { private x: number = 0x1F; }\n",
      "key: value # comment\n",
      "- name: \"quoted\"\n",
      "  {\"scopeName\": \"source.x\", \"n\": [1, 2.5e3, true, null]}\n",
      "if [ -n \"$1\" ]; then echo \"${HOME}/x\" | grep -E '^a+$' > /dev/null 2>&1; fi\n",
      "fn main() -> Result<(), Box<dyn Error>> { let v: Vec<u8> = vec![1, 2]; Ok(()) }\n",
      "\tdef f(self, *args, **kw) -> int:  # type: ignore\n",
      "SELECT a.id, COUNT(*) FROM t AS a WHERE a.x LIKE '%y%' GROUP BY 1;\n",
      "é ü 中文 \xF0\x9F\x98\x80 tail\n",
      // Character references: a long alternation with groups inside.
      "&amp;&lt; &nbsp;&AElig; &xyz; &#123; &ampx &Aacute;&zwnj;&Zfr; &nsubE; &lsquo;&rsquor &ccedil;\n",
      "\n",
  };
  // A sample of the lines of real source files.
  for (const char* file : {"sample.cpp", "sample2.cpp", "sample.md", "sample.py", "sample.rs", "sample.css", "sample.html"}) {
    std::istringstream in(read_file(std::string(NUV_TEST_DATA) + "/" + file));
    std::string line;
    // Takes the lines with index 0, 12, 24 and so on from each file; an empty one is counted but
    // not taken. getline drops the line feed, and it is put back because patterns can look at it.
    // Inserting a line in a sample file changes which of its later lines are used.
    for (int n = 0; std::getline(in, line); ++n) {
      if (n % 12 == 0 && !line.empty()) lines.push_back(line + "\n");
    }
  }
  const std::vector<std::string> patterns = tmg::bundled_patterns();
  // With an empty list the loop below would pass without testing anything, so the test ends here
  // if too few patterns come back.
  ASSERT_GT(patterns.size(), 1000u);
  // These three count the patterns each shortcut applies to. A shortcut that never applied would
  // report no differences either, so the bounds after the loop are what shows that the probes
  // compared something.
  size_t dispatching = 0;
  size_t rewritten = 0;
  size_t small = 0;
  for (const std::string& pattern : patterns) {
    for (const auto& [line, at] : tmg::prefilter_misses(pattern, lines)) {
      // Does not end the test, so one run lists the misses of all patterns. The lines here end
      // with a line feed, which is why `at` follows without one.
      ADD_FAILURE() << pattern << "\nin " << lines[line] << "at " << at;
    }
    // A keyword alternation tried through the alternatives of the byte at
    // hand matches as the whole pattern does.
    const tmg::DispatchProbe dispatch = tmg::probe_dispatch(pattern, lines);
    dispatching += dispatch.dispatches ? 1 : 0;
    for (const auto& [line, at] : dispatch.differences) {
      ADD_FAILURE() << "dispatch of " << pattern << "\nin " << lines[line] << "at " << at;
    }
    // The text compiled in its place (cheaper to compile) matches as the
    // pattern does.
    const tmg::CompiledFormProbe form = tmg::probe_compiled_form(pattern, lines);
    rewritten += form.rewritten ? 1 : 0;
    for (const auto& [line, at] : form.differences) {
      // A negative place stands for a difference met in compiling, before any line was tried.
      // There is no line to show then, and the index is left unused.
      ADD_FAILURE() << "compiled form of " << pattern << "\nin " << (at < 0 ? "(compiling)" : lines[line]) << "at " << at;
    }
    // The matcher of its own, where it serves, matches as Oniguruma does.
    const tmg::SmallMatcherProbe own = tmg::probe_small_matcher(pattern, lines);
    small += own.reads ? 1 : 0;
    for (const auto& [line, at] : own.differences) {
      ADD_FAILURE() << "own matcher on " << pattern << "\nin " << lines[line] << "at " << at;
    }
  }
  EXPECT_GT(dispatching, 20u);
  EXPECT_GT(rewritten, 20u);
  // Relative to the number of patterns, so the bound moves along when grammars are added or
  // removed.
  EXPECT_GT(small, patterns.size() / 2);
}

// Groups inside a keyword alternation keep their numbers in the part tried
// at a place, and so do those after it.
TEST(TextMatePrefilter, KeywordAlternationsWithGroupsInsideKeepTheirNumbers) {
  // Groups are numbered over the whole pattern: (x) is 3, (y(z)?) is 4 with (z) as 5, (q) is 6,
  // (l+) is 7, then (;) is 8 and (>) is 9. At `<zetaq;>` just the words with z need trying, but q
  // must still be reported as group 6 and the semicolon as 8, not as 3 and 4.
  const std::string pattern =
      "(<)(alpha(x)?|beta|gamma(y(z)?)|delta|epsilon|zeta(q)|eta|theta|iota|kappa|lambda(l+)|mu|nu|xi|omicron)"
      "(;)?(>)";
  // `<pi>` is none of the alternatives and `<Alpha>` differs in case, so places without a match
  // are compared as well as those with one.
  const std::vector<std::string> lines = {"<alphax> <beta;> <gammayz> <zetaq;> <lambdalll> <nu> <pi> <alpha>\n",
                                          "<gammay;><omicron><Alpha>\n"};
  const tmg::DispatchProbe dispatch = tmg::probe_dispatch(pattern, lines);
  EXPECT_TRUE(dispatch.dispatches);
  EXPECT_TRUE(dispatch.differences.empty());
  // A reference to a group is not read.
  EXPECT_FALSE(tmg::probe_dispatch(pattern + "\\3", lines).dispatches);
}

// Ignoring case, a keyword alternation inside a group of its own, between
// look-arounds of a class such as [-\w], is tried through the part of the
// character at hand, also where that character is beyond ASCII (some fold
// to ASCII letters) or where the line ends; and the look-arounds, compiled
// without ignoring case, match as they are written.
TEST(TextMatePrefilter, CaseFreeKeywordListsMatchAsWritten) {
  std::string text;
  // Every character whose case variants or folding reach ASCII letters or
  // \w, beside and inside keywords.
  for (const char* c : {"\xC3\x9F", "\xE1\xBA\x9E", "\xC5\xBF", "\xE2\x84\xAA", "\xEF\xAC\x80", "\xEF\xAC\x81",
                        "\xEF\xAC\x85", "\xEF\xAC\x86", "\xC4\xB0", "\xC4\xB1", "\xC7\xB0", "\xE1\xBA\x96", "\xE1\xBA\x9A",
                        "\xE2\x92\xB6", "\xE2\x93\x90", "\xCD\x85", "\xCE\xB9", "\xC3\xA9", "-", ":", "_", "9"}) {
    for (const char* word : {"scale", "SCROLL", "kerning", "filter", "stroke", "inset", "jam", "hue", "aqua"}) {
      // The character stands before, after and on both sides of the word: with `-` and hue this
      // gives `-hue hue- -hue-`. Before the word it meets the look-behind, after it the
      // look-ahead. A character that folds to ASCII letters may also have to be taken as the start
      // of a keyword.
      text += std::string(c) + word + " " + word + c + " " + c + word + c + " ";
    }
    // Here the character also comes inside a word, between the s and `croll` or `ize`. With the
    // long s, the last `s` and the character together fold to `ss`, which is a keyword of the
    // list.
    text += std::string("sss scroll") + c + " s" + c + "croll S" + c + "ize s" + c + "\n";
  }
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Cuts the text at the line feeds written above and gives each line its own back.
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  // This and the next two end without a line feed: a keyword that stops at the very end of the
  // text, the shortest keyword alone, and a text with no character to choose an alternative by.
  lines.push_back("scroll");
  lines.push_back("s");
  lines.push_back("");
  // (The words of "s" are many: they are split again by their second letter.)
  const std::string words =
      "scale|scroll|scroll-x|stroke|size|src|ss|st|s|speak|span|sub|s[xy]|filter|fill|flex|kerning|inset|indent|jam|"
      "hue|height|aqua|alpha|beta|zeta";
  // The same words in four settings: ignoring case for their group alone, for the whole pattern
  // with its look-arounds, inside a captured group, and after a look-behind that needs a character
  // before the word, so that `scroll` at the start of a line does not match.
  for (const std::string& pattern : {"(?<![-\\w])(?:(?i:" + words + "))(?![-\\w])",
                                     "(?i)(?<![-:\\w])(?:" + words + ")(?=[\\s,;])",
                                     "(?<![-\\w])((?i:" + words + "))(?![-\\w]|\\()",
                                     "(?i)(?<=[^-\\w])(" + words + ")(?![\\W])"}) {
    const tmg::DispatchProbe dispatch = tmg::probe_dispatch(pattern, lines);
    // Required of all four patterns, because one that is tried whole has no differences to show
    // and the loop after this would prove nothing.
    EXPECT_TRUE(dispatch.dispatches) << pattern;
    for (const auto& [line, at] : dispatch.differences) {
      ADD_FAILURE() << "dispatch of " << pattern << "\nin " << lines[line] << "at " << at;
    }
    const tmg::CompiledFormProbe form = tmg::probe_compiled_form(pattern, lines);
    // The same holds here: a pattern compiled as written cannot differ from itself.
    EXPECT_TRUE(form.rewritten) << pattern;
    for (const auto& [line, at] : form.differences) {
      ADD_FAILURE() << "compiled form of " << pattern << "\nin " << lines[line] << "at " << at;
    }
  }
}

// The matcher of its own reads Oniguruma's syntax as Oniguruma does, or
// leaves the pattern to it: each pattern matches there as in Oniguruma at
// every place of the lines, a try and a search, with \G and \A holding or
// not.
TEST(TextMateSmallMatcher, MatchesAsOnigurumaDoes) {
  // Nested brackets such as `f<a<b>, c<d<e>>>` give the calls of groups something to go into, and
  // unclosed ones such as `(()` make them fail. The last line holds bytes that are no UTF-8, which
  // the probe leaves out.
  const std::vector<std::string> lines = {
      "abc aBC Abc_12 x{,} a{1 {}[]()| ^$ -- a-b a.b\n",
      "ssx stx ffix Kk ss SS sS\n",
      "aab ab b ac bc abab  aaa  aaaa bcx bcab abc\n",
      "f<a<b>, c<d<e>>> (x (y) ((z))) <<>> <a> (()\n",
      "  /* note */ int x = (a + b) * c; // tail\n",
      "<a href=\"x\">t</a> &amp; #fff !important $1 @media\n",
      "\tkey:\tvalue,\r\n",
      "\n",
      "no line feed",
      // Characters beyond ASCII, some of which fold to ASCII letters.
      "caf\xC3\xA9 stra\xC3\x9F" "e \xEF\xAC\x81" "le \xE2\x84\xAA" "ey \xC5\xBF" "o na\xC3\xAF" "ve (\xC3\xA9) a\xC3\xA9" "b\n",
      "\xE4\xB8\xAD\xE6\x96\x87 x \xF0\x9F\x98\x80" "y Ss\xC3\x9F st\xEF\xAC\x86\n",
      "bytes that are no UTF-8: \xC3( \xE9 \xBF" "a end\xC3\n",
  };
  struct Row {
    const char* what;
    const char* pattern;
    // True where the engine's own matcher takes the pattern, false where Oniguruma keeps it. The
    // answer is for the whole row, although many rows join several patterns with `|`:
    // `(?i)stra|ss|st|fi|key|caf|na|ve` is read, while a similar list with `straße` and `é` in it
    // is not.
    bool reads;
  };
  // Which alternative wins matters as much as whether there is a match. `(?>a|ab)c|(?>a+)b` on
  // `abc` gives `ab`: the atomic group keeps `a`, c fails against b, and the second alternative
  // matches. A matcher that went back into the group would answer `abc`, and the probe would list
  // the different extent.
  const Row rows[] = {
      {"an option alone applies to the rest of its group, alternatives too", "a(?i)b|c", true},
      {"an option group", "(?i:ab)c|(?-i:A)", true},
      {"lazy, greedy and possessive repeats", "a{1,3}?b|a{2}|a*+b|a++|(?:ab)*?b|(?:a|b)++c", true},
      {"open intervals", "a{,2}b|a{2,}", true},
      {"a quantifier after another repeats it again", "a{1,3}+b|a{2}+|\\s+{0,1}x|(?:ab)+{2}", true},
      {"classes inside classes", "[a-c[^\\x00-\\x7F]]+|[^a[b-d]]|[\\w[.]]+", true},
      {"another, ignoring case", "(?i)[a[^\\x00-\\x7F]]", false},
      {"and where it ends a look-ahead", "(?i)(?=[\\&*+>A-\\[a-z|~[^\\x00-\\x7F]]|::)|(?=[a-z[^\\x00-\\x7F]])s|(?=[#.](?:[-\\w]|\\.))", true},
      {"texts ignoring case beside characters beyond ASCII", "(?i)straße|stra|ss|st|file|fi|key|é|(?<=a)b", false},
      {"those it reads", "(?i)stra|ss|st|fi|key|caf|na|ve", true},
      {"a character beyond ASCII", "\\x{FEFF}?a|\\uFEFFb", true},
      {"a brace that is no interval is Oniguruma's", "a{1", false},
      {"atomic groups", "(?>a|ab)c|(?>a+)b", true},
      {"captures of turns, failed alternatives and look-aheads", "(a)?b|ac|(?:(a)|b)+|(?=(a+))a|(?!(x))b", true},
      {"look-behinds of several lengths", "(?<=a|bc)x|(?<!ab|c)b|(?<=^|[(\\s])a", true},
      {"captures in look-behinds: each alternative in turn, its shortest text first",
       "(?<=(ab|b))c|(?<=(a?)b)c|(?<=(ab)|(b))c|(?<=(a|ab)|(b))c|(?<=(ab|a)(b))c|(?<=^|(^|[^:])\\s)x", true},
      {"anchors", "^a|b$|\\Ac|\\Gd|x\\Z|\\bab|\\Bb|^$", true},
      {"classes", "[]a]|[a-]|[\\]\\[]+|[^a-z\\s]|[\\w-]+|[\\x00-\\x1f\\x7F]|[^\\x00-\\x7F]", true},
      {"POSIX brackets", "[[:punct:]]+|[[:alpha:][:digit:]]+|[[:^space:]]|[[:upper:]]", true},
      {"a class holding letters beyond ASCII, ignoring case (the sharp s is ss)", "(?i)[\\w]x", false},
      {"another", "(?i)[\\x{80}-\\x{10FFFF}]", false},
      {"such classes where pairs match as single letters do",
       "(?i)[\\w]+x|[-\\w]*+|[_a-z\\x7F-\\x{10FFFF}][0-9_a-z\\x7F-\\x{10FFFF}]*|(?=s[\\w])|(?![-\\w]|\\s)", true},
      {"and where they may not", "(?i)[\\w]+?x", false},
      {"a negated class holding the long s, ignoring case", "(?i)[^\\x{17f}]", true},
      {"classes ignoring case", "(?i)[a-c]+|[^B]|\\wx|\\W", true},
      {"escapes", "\\t|\\x41|\\u0062|\\.|\\-|\\h+|\\H|\\s+|\\S", true},
      {"comments", "a(?#note)b", true},
      {"classes holding every character beyond ASCII, or none",
       "[^\"]+?x|.{2,5}b|[^\\x00-\\x7F]+|[a-z[^\\x00-\\x7F]]{2}|[\\x{80}-\\x{10FFFF}]|(?i)[^a]+|[a-z]+", true},
      {"classes holding some, and their neighbours", "\\w+|\\s\\S|\\bx|(?i)[^k]+|(?i)s|ss|(?<=\\w)x|(?<!a.)b", true},
      {"back-references are Oniguruma's", "(a)\\1", false},
      {"calls of groups, inside themselves too", "(<(?:[^<>]|\\g<1>)*>)|(a|b(c))\\g<2>|(\\((?:[^()]|\\g<4>)*\\))", true},
      {"a repeat of what may match nothing is Oniguruma's", "(a*)*b", false},
  };
  for (const Row& r : rows) {
    const tmg::SmallMatcherProbe probe = tmg::probe_small_matcher(r.pattern, lines);
    EXPECT_EQ(probe.reads, r.reads) << r.what << ": " << r.pattern;
    // Gone through for rows with `reads` false as well: where Oniguruma answers, there must be
    // nothing to list.
    for (const auto& [line, at] : probe.differences) {
      ADD_FAILURE() << r.what << ": " << r.pattern << "\nin " << lines[line] << "at " << at;
    }
  }
}

}  // namespace
