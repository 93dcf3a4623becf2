// A single-block text edit spliced into a large document, beside the bare
// event parse of the same text, for 1 MB and 10 MB documents. The editor's
// call (apply_block_edits) parses the source into blocks and then splices;
// both halves are also measured on their own (BM_ParseIntoBlocks and the
// *Alone benchmarks, which splice against a parse made once before the loop).
// Run with --benchmark_min_time=2 or more: the first pass over a 10 MB
// document pays for fresh memory and is not typical.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <unistd.h>

#include "nuv_document/lib.h"
#include "nuv_document/source_edit.h"
#include "nuv_document/splice_region.h"
#include "platform/markdown/markdown.h"

namespace {

const std::string& document(std::size_t bytes) {
  static std::map<std::size_t, std::string> cache;
  auto& text = cache[bytes];
  if (!text.empty()) return text;
  const std::string chunk =
      "## Section heading with *emphasis*\n\n"
      "A paragraph with **strong text**, *emphasis*, `inline code` and a [link](https://example.com/page).\n"
      "It continues on a second line with ~~struck~~ words and math $x^2$.\n\n"
      "* first item\n* second item\n  * nested item\n* third item\n\n"
      "1. ordered one\n2. ordered two\n\n"
      "> A quoted paragraph that spans\n> two lines of text.\n\n"
      "| Name | Value |\n| :--- | ---: |\n| a | 1 |\n| b | 2 |\n\n"
      "```cpp\nint main() {\n  return 0;\n}\n```\n\n"
      "Plain closing paragraph of the page.\n\n";
  while (text.size() < bytes) text += chunk;
  return text;
}

void BM_EventParse(benchmark::State& state) {
  const std::string& text = document(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto result = platform::markdown::parse(text, platform::markdown::kExtended);
    benchmark::DoNotOptimize(result.events.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EventParse)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// The same parse handing each event to a sink that does nothing.
void measure_streaming_parse(benchmark::State& state, const std::string& text) {
  struct Sink final : platform::markdown::EventSink {
    std::size_t count = 0;
    void on_event(const platform::markdown::Event&) override { ++count; }
  } sink;
  for (auto _ : state) {
    auto result = platform::markdown::parse(text, platform::markdown::kExtended, sink);
    benchmark::DoNotOptimize(result.definitions.data());
  }
  benchmark::DoNotOptimize(sink.count);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_EventParseStreaming(benchmark::State& state) {
  measure_streaming_parse(state, document(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_EventParseStreaming)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// The parse of the whole document into blocks, which every splice starts with.
void BM_ParseIntoBlocks(benchmark::State& state) {
  const std::string& text = document(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto doc = nuv_document::parse_markdown_with_mode(text, nuv_document::kAlignedMode);
    benchmark::DoNotOptimize(doc.blocks.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseIntoBlocks)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// The editor holds the blocks; a word is typed at the end of a paragraph in
// the middle of the document: a plain one (the in-block patch) or a styled
// one (the general rewrite with its fidelity check).
struct Edit {
  nuv_document::ParsedDocument doc;
  std::vector<nuv_document::BlockData> blocks;
  std::size_t target = 0;  // the edited block
};

Edit typed_edit(const std::string& text, bool styled) {
  Edit e;
  e.doc = nuv_document::parse_markdown_with_mode(text, nuv_document::kAlignedMode);
  e.blocks = e.doc.blocks;
  std::size_t target = e.blocks.size() / 2;
  while (target < e.blocks.size() && (e.blocks[target].block_type.kind != nuv_document::BlockType::Kind::Paragraph ||
                                      e.blocks[target].ranges.empty() == styled))
    ++target;
  e.blocks.at(target).text.edit() += " typed";
  e.target = target;
  return e;
}

// A word typed at the end of the paragraph in the middle of the document
// that refers to definitions.
Edit typed_edit_with_references(const std::string& text) {
  Edit e;
  e.doc = nuv_document::parse_markdown_with_mode(text, nuv_document::kAlignedMode);
  e.blocks = e.doc.blocks;
  std::size_t target = e.blocks.size() / 2;
  while (target < e.blocks.size() && !e.blocks[target].text.starts_with("See the guide")) ++target;
  e.blocks.at(target).text.edit() += " typed";
  return e;
}

// Parse into blocks and splice: what the editor calls after an edit.
void measure_splice_with_parse(benchmark::State& state, const std::string& text, const Edit& edit) {
  for (auto _ : state) {
    auto result = nuv_document::source_document::apply_block_edits(text, edit.blocks, nuv_document::kAlignedMode);
    if (!std::holds_alternative<nuv_document::SourceEdit>(result)) state.SkipWithError("edit was not applied");
    benchmark::DoNotOptimize(&result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The splice alone, against a parse made once before.
void measure_splice_alone(benchmark::State& state, const std::string& text, const Edit& edit) {
  for (auto _ : state) {
    auto result = nuv_document::source_document::splice_changed_blocks(text, edit.doc, edit.blocks,
                                                                       nuv_document::kAlignedMode);
    if (!result) state.SkipWithError("edit was not applied");
    benchmark::DoNotOptimize(&result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// What the editor calls after an edit when it holds the document's current
// parse and knows which block it changed: only that block is compared, only
// the region around it parsed, and the replacement handed back without the
// new source.
void measure_edit_given_parse(benchmark::State& state, const std::string& text, const Edit& edit) {
  for (auto _ : state) {
    auto result = nuv_document::source_document::splice_block_edits(
        text, edit.doc, edit.blocks, {edit.target, edit.target + 1}, nuv_document::kAlignedMode);
    if (!std::holds_alternative<nuv_document::SourceSplice>(result)) state.SkipWithError("edit was not applied");
    benchmark::DoNotOptimize(&result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The same without naming the changed block: every block is compared and
// the new source built.
void measure_edit_given_parse_whole_list(benchmark::State& state, const std::string& text, const Edit& edit) {
  for (auto _ : state) {
    auto result =
        nuv_document::source_document::apply_block_edits(text, edit.doc, edit.blocks, nuv_document::kAlignedMode);
    if (!std::holds_alternative<nuv_document::SourceEdit>(result)) state.SkipWithError("edit was not applied");
    benchmark::DoNotOptimize(&result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ParagraphEditGivenParse(benchmark::State& state) {
  const std::string& text = document(static_cast<std::size_t>(state.range(0)));
  measure_edit_given_parse(state, text, typed_edit(text, false));
}
BENCHMARK(BM_ParagraphEditGivenParse)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

void BM_StyledParagraphEditGivenParse(benchmark::State& state) {
  const std::string& text = document(static_cast<std::size_t>(state.range(0)));
  measure_edit_given_parse(state, text, typed_edit(text, true));
}
BENCHMARK(BM_StyledParagraphEditGivenParse)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

void BM_ParagraphEditGivenParseWholeList(benchmark::State& state) {
  const std::string& text = document(static_cast<std::size_t>(state.range(0)));
  measure_edit_given_parse_whole_list(state, text, typed_edit(text, false));
}
BENCHMARK(BM_ParagraphEditGivenParseWholeList)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

void splice_with_parse(benchmark::State& state, bool styled) {
  const std::string& text = document(static_cast<std::size_t>(state.range(0)));
  measure_splice_with_parse(state, text, typed_edit(text, styled));
}

void splice_alone(benchmark::State& state, bool styled) {
  const std::string& text = document(static_cast<std::size_t>(state.range(0)));
  measure_splice_alone(state, text, typed_edit(text, styled));
}

// The same pages whose paragraphs refer to 50 link reference definitions and
// 50 footnotes, defined at the end of the document.
const std::string& document_with_definitions(std::size_t bytes) {
  static std::map<std::size_t, std::string> cache;
  auto& text = cache[bytes];
  if (!text.empty()) return text;
  constexpr int kLabels = 50;
  const std::string& pages = document(bytes);
  std::size_t n = 0;
  for (std::size_t at = 0; at < pages.size();) {
    std::size_t end = pages.find("Plain closing paragraph", at);
    if (end == std::string::npos) end = pages.size();
    text.append(pages, at, end - at);
    if (end == pages.size()) break;
    std::string k = std::to_string(n++ % kLabels);
    text += "See [the guide][ref-" + k + "] and its note[^" + k + "]. Plain";
    at = end + 5;
  }
  for (int k = 0; k < kLabels; ++k)
    text += "[ref-" + std::to_string(k) + "]: https://example.com/ref/" + std::to_string(k) + " \"Reference " +
            std::to_string(k) + "\"\n";
  text += "\n";
  for (int k = 0; k < kLabels; ++k) text += "[^" + std::to_string(k) + "]: Footnote " + std::to_string(k) + ".\n\n";
  return text;
}

void BM_EventParseStreamingWithDefinitions(benchmark::State& state) {
  measure_streaming_parse(state, document_with_definitions(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_EventParseStreamingWithDefinitions)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

void BM_SpliceTextEditWithDefinitions(benchmark::State& state) {
  const std::string& text = document_with_definitions(static_cast<std::size_t>(state.range(0)));
  measure_splice_with_parse(state, text, typed_edit_with_references(text));
}
BENCHMARK(BM_SpliceTextEditWithDefinitions)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

void BM_SpliceTextEditAloneWithDefinitions(benchmark::State& state) {
  const std::string& text = document_with_definitions(static_cast<std::size_t>(state.range(0)));
  measure_splice_alone(state, text, typed_edit_with_references(text));
}
BENCHMARK(BM_SpliceTextEditAloneWithDefinitions)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// A document with one link reference definition at its end: the read-back
// check parses the region around the edit with that definition.
void BM_SpliceTextEditAloneWithDefinition(benchmark::State& state) {
  static std::map<std::size_t, std::string> cache;
  std::string& text = cache[static_cast<std::size_t>(state.range(0))];
  if (text.empty()) text = document(static_cast<std::size_t>(state.range(0))) + "[ref]: https://example.com/ref\n";
  measure_splice_alone(state, text, typed_edit(text, false));
}
BENCHMARK(BM_SpliceTextEditAloneWithDefinition)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// A document whose pages refer to `definitions` link reference definitions,
// all defined in its middle, between two halves of pages, each page's
// paragraph referring to one of them (40,000 of them make 2.3 MB).
const std::string& document_with_many_definitions(std::size_t definitions) {
  static std::map<std::size_t, std::string> cache;
  auto& text = cache[definitions];
  if (!text.empty()) return text;
  const std::string page =
      "## Section heading with *emphasis*\n\n"
      "A paragraph with **strong text** and a [link][ref-N] to one of the references.\n\n"
      "* first item\n* second item\n\n";
  auto pages = [&](std::size_t from, std::size_t count) {
    for (std::size_t k = from; k < from + count; ++k) {
      std::string p = page;
      p.replace(p.find("ref-N"), 5, "ref-" + std::to_string(k % definitions));
      text += p;
    }
  };
  const std::size_t count = definitions / 16;
  pages(0, count);
  for (std::size_t k = 0; k < definitions; ++k)
    text += "[ref-" + std::to_string(k) + "]: https://example.com/ref/" + std::to_string(k) + "\n";
  text += "\n";
  pages(count, count);
  return text;
}

// One word typed at the end of the paragraph on the last page, after every
// definition: the editor's call given its parse and the block it changed.
void BM_WordTypedWithManyDefinitions(benchmark::State& state) {
  const std::string& text = document_with_many_definitions(static_cast<std::size_t>(state.range(0)));
  Edit e;
  e.doc = nuv_document::parse_markdown_with_mode(text, nuv_document::kExtendedMode);
  e.blocks = e.doc.blocks;
  e.target = e.blocks.size() - 1;
  while (e.target > 0 && !e.blocks[e.target].text.starts_with("A paragraph")) --e.target;
  e.blocks[e.target].text.edit() += " typed";
  for (auto _ : state) {
    auto result = nuv_document::source_document::splice_block_edits(
        text, e.doc, e.blocks, {e.target, e.target + 1}, nuv_document::kExtendedMode);
    if (!std::holds_alternative<nuv_document::SourceSplice>(result)) state.SkipWithError("edit was not applied");
    benchmark::DoNotOptimize(&result);
  }
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_WordTypedWithManyDefinitions)->Arg(40000)->Unit(benchmark::kMillisecond);

// The container writer over a list nested `depth` levels deep, all on one
// line ("- - - a").
void BM_WriteDeepList(benchmark::State& state) {
  const std::size_t depth = static_cast<std::size_t>(state.range(0));
  std::string text;
  for (std::size_t k = 0; k < depth; ++k) text += "- ";
  text += "a\n";
  auto doc = nuv_document::parse_markdown_with_mode(text, nuv_document::kExtendedMode);
  for (auto _ : state) {
    std::string written = nuv_document::write_structured_markdown(doc.blocks, doc.structure, true, false);
    benchmark::DoNotOptimize(written.data());
  }
}
BENCHMARK(BM_WriteDeepList)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

// A document of real READMEs: the Markdown files that installed packages
// keep under /usr/share/doc, gathered by tests/gather_real_documents.sh into
// the folder named by NUV_REAL_DOCUMENTS (a temporary folder when that is not
// set), joined in name order and repeated until the size is met.
const std::string& readme_document(std::size_t bytes) {
  static std::map<std::size_t, std::string> cache;
  std::string& text = cache[bytes];
  if (!text.empty()) return text;
  namespace fs = std::filesystem;
  fs::path dir;
  if (const char* given = std::getenv("NUV_REAL_DOCUMENTS"); given && fs::is_directory(given)) {
    dir = given;
  } else {
    dir = fs::temp_directory_path() / ("nuv-splice-bench-" + std::to_string(::getpid()));
    std::string command =
        "sh '" NUV_SOURCE_DIR "/libs/nuv_document/tests/gather_real_documents.sh' '" + dir.string() + "'";
    if (std::system(command.c_str()) != 0) return text;
  }
  std::vector<fs::path> paths;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  std::string corpus;
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    corpus += ss.str();
    if (!corpus.ends_with('\n')) corpus += '\n';
    corpus += '\n';
  }
  while (!corpus.empty() && text.size() < bytes) text += corpus;
  return text;
}

using Kind = nuv_document::BlockType::Kind;
using NK = nuv_document::StructureNode::Kind;

// One word typed at the end of a block of the 10 MB README document that
// `pick` chooses (the first one from the middle on), through the editor's
// call given its parse and the block it changed. "region" is the number of
// source bytes the read-back check parses, "MB" the document's size.
void measure_readme_typing(benchmark::State& state,
                           const std::function<bool(const nuv_document::ParsedDocument&, std::size_t)>& pick) {
  static std::map<std::size_t, nuv_document::ParsedDocument> parses;
  const std::size_t bytes = static_cast<std::size_t>(state.range(0));
  const std::string& text = readme_document(bytes);
  if (text.empty()) {
    state.SkipWithError("no real documents found");
    return;
  }
  auto& doc = parses[bytes];
  if (doc.blocks.empty()) doc = nuv_document::parse_markdown_with_mode(text, nuv_document::kExtendedMode);
  // Of the blocks picked, the one whose read-back region is the largest.
  std::size_t target = doc.blocks.size(), widest = 0;
  for (std::size_t i = 0; i < doc.blocks.size(); ++i) {
    if (!pick(doc, i)) continue;
    const auto& src = doc.block_sources[i];
    auto region = nuv_document::source_document::read_back_region(text, doc, {src.start, src.end});
    std::size_t size = region ? region->end - region->start : text.size();
    if (target == doc.blocks.size() || size > widest) target = i, widest = size;
  }
  if (target == doc.blocks.size()) {
    state.SkipWithError("no such block");
    return;
  }
  std::vector<nuv_document::BlockData> blocks = doc.blocks;
  blocks[target].text.edit() += " typed";
  for (auto _ : state) {
    auto result = nuv_document::source_document::splice_block_edits(text, doc, blocks, {target, target + 1},
                                                                   nuv_document::kExtendedMode);
    if (!std::holds_alternative<nuv_document::SourceSplice>(result)) state.SkipWithError("edit was not applied");
    benchmark::DoNotOptimize(&result);
  }
  const auto& src = doc.block_sources[target];
  auto region = nuv_document::source_document::read_back_region(text, doc, {src.start, src.end});
  state.counters["region"] =
      static_cast<double>(region ? region->end - region->start : text.size());
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

bool plain_text_block(const nuv_document::BlockData& b) { return !b.text.empty() && b.ranges.empty(); }

// Typing in a list item.
void BM_ReadmeTypingInListItem(benchmark::State& state) {
  measure_readme_typing(state, [](const nuv_document::ParsedDocument& doc, std::size_t i) {
    return doc.blocks[i].block_type.is_list_item() && plain_text_block(doc.blocks[i]);
  });
}
BENCHMARK(BM_ReadmeTypingInListItem)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// Typing in a quote's paragraph.
void BM_ReadmeTypingInQuote(benchmark::State& state) {
  measure_readme_typing(state, [](const nuv_document::ParsedDocument& doc, std::size_t i) {
    return doc.blocks[i].block_type.kind == Kind::Blockquote && plain_text_block(doc.blocks[i]);
  });
}
BENCHMARK(BM_ReadmeTypingInQuote)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// The top-level node that holds the source offset `at`, if any.
const nuv_document::StructureNode* root_at(const nuv_document::ParsedDocument& doc, std::size_t at) {
  auto it = std::upper_bound(doc.structure.begin(), doc.structure.end(), at,
                             [](std::size_t a, const nuv_document::StructureNode& n) { return a < n.start; });
  if (it == doc.structure.begin()) return nullptr;
  return &*(it - 1);
}

// Typing in a paragraph right after an HTML block.
void BM_ReadmeTypingNextToHtml(benchmark::State& state) {
  measure_readme_typing(state, [](const nuv_document::ParsedDocument& doc, std::size_t i) {
    if (doc.blocks[i].block_type.kind != Kind::Paragraph || !plain_text_block(doc.blocks[i])) return false;
    const auto& src = doc.block_sources[i];
    const nuv_document::StructureNode* before = src.start > 0 ? root_at(doc, src.start - 1) : nullptr;
    return before && before->kind == NK::RawHtml && before->end <= src.start;
  });
}
BENCHMARK(BM_ReadmeTypingNextToHtml)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// Typing in a paragraph right below link reference definitions.
void BM_ReadmeTypingBelowLinkDefinitions(benchmark::State& state) {
  measure_readme_typing(state, [](const nuv_document::ParsedDocument& doc, std::size_t i) {
    if (doc.blocks[i].block_type.kind != Kind::Paragraph || !plain_text_block(doc.blocks[i]) || i == 0) return false;
    const std::size_t start = doc.block_sources[i].start, before = doc.block_sources[i - 1].end;
    auto d = std::lower_bound(doc.link_definitions.begin(), doc.link_definitions.end(), before,
                              [](const nuv_document::LinkDefinition& x, std::size_t at) { return x.start < at; });
    return d != doc.link_definitions.end() && d->end <= start;
  });
}
BENCHMARK(BM_ReadmeTypingBelowLinkDefinitions)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// Typing in a plain paragraph, for comparison.
void BM_ReadmeTypingInParagraph(benchmark::State& state) {
  measure_readme_typing(state, [](const nuv_document::ParsedDocument& doc, std::size_t i) {
    return doc.blocks[i].block_type.kind == Kind::Paragraph && plain_text_block(doc.blocks[i]) &&
           doc.blocks[i].text.size() > 60;
  });
}
BENCHMARK(BM_ReadmeTypingInParagraph)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// One word typed into the middle item of one list of `items` items, the
// middle paragraph of one quote of as many paragraphs, the middle item of
// one such list in a quote, or a paragraph between two halves of such a list.
enum class Container { List, Quote, ListInQuote, BetweenLists };

void measure_typing_in_one_container(benchmark::State& state, Container container) {
  static std::map<std::pair<std::size_t, Container>, std::string> cache;
  const std::size_t items = static_cast<std::size_t>(state.range(0));
  std::string& text = cache[{items, container}];
  if (text.empty()) {
    if (container == Container::ListInQuote) text = "> A quote that holds a list:\n>\n";
    for (std::size_t k = 0; k < items; ++k) {
      std::string n = std::to_string(k);
      if (container == Container::BetweenLists && k == items / 2) text += "\nA paragraph between the lists.\n\n";
      if (container == Container::List || container == Container::BetweenLists)
        text += "- Item " + n + " of the long one\n";
      else if (container == Container::Quote) text += "> Paragraph " + n + " of the long one\n>\n";
      else text += "> - Item " + n + " of the long one\n";
    }
  }
  Edit e;
  e.doc = nuv_document::parse_markdown_with_mode(text, nuv_document::kAlignedMode);
  e.blocks = e.doc.blocks;
  e.target = e.blocks.size() / 2;
  while (container == Container::BetweenLists && e.blocks[e.target].block_type.kind != Kind::Paragraph) ++e.target;
  e.blocks[e.target].text.edit() += " typed";
  measure_edit_given_parse(state, text, e);
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_TypingInOneLongList(benchmark::State& state) { measure_typing_in_one_container(state, Container::List); }
BENCHMARK(BM_TypingInOneLongList)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TypingInOneLongQuote(benchmark::State& state) { measure_typing_in_one_container(state, Container::Quote); }
BENCHMARK(BM_TypingInOneLongQuote)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TypingInOneLongListInAQuote(benchmark::State& state) {
  measure_typing_in_one_container(state, Container::ListInQuote);
}
BENCHMARK(BM_TypingInOneLongListInAQuote)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TypingBetweenTwoLongLists(benchmark::State& state) {
  measure_typing_in_one_container(state, Container::BetweenLists);
}
BENCHMARK(BM_TypingBetweenTwoLongLists)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SpliceTextEdit(benchmark::State& state) { splice_with_parse(state, false); }
BENCHMARK(BM_SpliceTextEdit)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

void BM_SpliceTextEditAlone(benchmark::State& state) { splice_alone(state, false); }
BENCHMARK(BM_SpliceTextEditAlone)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

void BM_SpliceStyledEdit(benchmark::State& state) { splice_with_parse(state, true); }
BENCHMARK(BM_SpliceStyledEdit)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

void BM_SpliceStyledEditAlone(benchmark::State& state) { splice_alone(state, true); }
BENCHMARK(BM_SpliceStyledEditAlone)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
