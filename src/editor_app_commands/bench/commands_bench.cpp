// Find, replace-all and statistics of large documents in a headless window:
// Find Next to the first match of a 10 MB document, every match of a query
// counted over its blocks, Replace All of 10,000 matches to the next frame,
// and the word count of 10 MB after a change and again from the cache.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "editor_app/tests/window.h"
#include "editor_app_chrome/chrome.h"
#include "editor_app_commands/commands.h"
#include "text_search/text_search.h"

namespace {

using namespace editor_app_commands;
using nuv::editor_app::testing::WindowFixture;
using Ctx = ui::Context<EditorApp>;

constexpr std::size_t kBytes = 10 << 20;

// Paragraphs of prose to `bytes`; the word "needle" in the last paragraph
// only, and "fish" once per `fish_every` paragraphs.
std::string document(std::size_t bytes, std::size_t fish_every) {
  const std::string paragraph =
      "Searching a long document walks every block in order and stops at the first match after the caret. ";
  std::string text;
  text.reserve(bytes + 256);
  for (std::size_t i = 0; text.size() < bytes; ++i) {
    text += paragraph;
    if (fish_every && i % fish_every == 0) text += "A fish swims. ";
    text += "\n\n";
  }
  text += "The needle is here.\n";
  return text;
}

struct Loaded {
  std::unique_ptr<WindowFixture> f = std::make_unique<WindowFixture>();
};

std::unique_ptr<Loaded> load(std::string text) {
  auto l = std::make_unique<Loaded>();
  editor_app_chrome::install_chrome(l->f->app);
  install_commands(l->f->app);
  l->f->open(std::move(text), "bench.md");
  return l;
}

Loaded& big() {
  static std::unique_ptr<Loaded> l = load(document(kBytes, 10));
  return *l;
}

void set_query(WindowFixture& f, std::string find, std::string replace) {
  f.win->update([&](EditorApp& e, ui::Window&, Ctx& cx) {
    e.find_input.update(cx.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
      t.set_text(find, text_input::Placement::End, c);
    });
    e.replace_input.update(cx.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
      t.set_text(replace, text_input::Placement::End, c);
    });
  });
}

// Find Next from the top of a 10 MB document: to the first match (a word
// found in every tenth paragraph), and to the only match, in the last block.
void find_from_top(benchmark::State& state, std::string query) {
  WindowFixture& f = *big().f;
  set_query(f, query, "");
  for (auto _ : state) {
    f.win->update([](EditorApp& e, ui::Window& w, Ctx& cx) {
      e.focused_block = 0;
      e.block_editors[0].update(cx.app(), [](block_editor::BlockEditor& b, ui::Context<block_editor::BlockEditor>&) {
        b.selection = {0, 0};
      });
      e.block_editors[0].read(cx.app()).focus_handle.focus(w);
      editor_app_chrome::find_next(e, false, w, cx);
    });
  }
  if (f.w().status_message != "Found match") state.SkipWithError("no match found");
  state.counters["blocks"] = double(f.block_count());
}
void BM_FindNextFirstMatch10MB(benchmark::State& state) { find_from_top(state, "FISH"); }
void BM_FindNextOnlyMatchAtTheEnd10MB(benchmark::State& state) { find_from_top(state, "needle"); }
BENCHMARK(BM_FindNextFirstMatch10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNextOnlyMatchAtTheEnd10MB)->Unit(benchmark::kMillisecond);

// Every match of a query over the blocks of a 10 MB document.
void BM_CountAllMatches10MB(benchmark::State& state) {
  WindowFixture& f = *big().f;
  std::size_t count = 0;
  for (auto _ : state) {
    f.win->update([&](EditorApp& e, ui::Window&, Ctx& cx) {
      const auto& blocks = e.collect_block_contents(cx.app());
      std::vector<std::string_view> texts;
      texts.reserve(blocks.size());
      for (const auto& b : blocks) texts.emplace_back(b.text);
      count = collect_find_matches(texts, "FISH").size();
    });
  }
  state.counters["matches"] = double(count);
}
BENCHMARK(BM_CountAllMatches10MB)->Unit(benchmark::kMillisecond);

// The peers: the bare text search over the same document as one string,
// and a plain case-sensitive scan of it.
const std::string& document_text() {
  static const std::string text = document(kBytes, 10);
  return text;
}

void BM_PeerBareFindAll10MB(benchmark::State& state) {
  std::size_t count = 0;
  for (auto _ : state) count = text_search::find_matches(document_text(), "FISH").size();
  state.counters["matches"] = double(count);
}
BENCHMARK(BM_PeerBareFindAll10MB)->Unit(benchmark::kMillisecond);

void BM_PeerStringFind10MB(benchmark::State& state) {
  const std::string_view text = document_text();
  std::size_t count = 0;
  for (auto _ : state) {
    count = 0;
    for (std::size_t at = text.find("fish"); at != std::string_view::npos; at = text.find("fish", at + 4)) ++count;
    benchmark::DoNotOptimize(count);
  }
  state.counters["matches"] = double(count);
}
BENCHMARK(BM_PeerStringFind10MB)->Unit(benchmark::kMillisecond);

// Replace All of 10,000 matches, then the next frame; the query and the
// replacement swap each round so every round replaces 10,000.
void BM_ReplaceAll10000ToNextFrame(benchmark::State& state) {
  static std::unique_ptr<Loaded> l = load([] {
    std::string t;
    for (int i = 0; i < 10000; ++i) t += "Block " + std::to_string(i) + " has one fish in it.\n\n";
    return t;
  }());
  WindowFixture& f = *l->f;
  bool forward = true;
  std::size_t replaced = 0;
  for (auto _ : state) {
    set_query(f, forward ? "fish" : "bird", forward ? "bird" : "fish");
    f.win->update([](EditorApp& e, ui::Window& w, Ctx& cx) { editor_app_chrome::replace_all(e, w, cx); });
    f.app.run_until_parked();
    f.app.run_until_parked();
    forward = !forward;
    replaced += f.w().status_message == "Replaced all occurrences" ? 10000 : 0;
  }
  if (replaced == 0) state.SkipWithError("nothing replaced");
  state.counters["blocks"] = double(f.block_count());
}
BENCHMARK(BM_ReplaceAll10000ToNextFrame)->Unit(benchmark::kMillisecond);

// The word count of a 10 MB document after a change, and read again from
// the cache of the same revision.
void BM_WordCount10MBAfterChange(benchmark::State& state) {
  WindowFixture& f = *big().f;
  std::size_t words = 0;
  for (auto _ : state) {
    f.win->update([&](EditorApp& e, ui::Window&, Ctx& cx) {
      ++e.content_revision;
      words = document_word_count(e, cx.app());
    });
  }
  state.counters["words"] = double(words);
}
BENCHMARK(BM_WordCount10MBAfterChange)->Unit(benchmark::kMillisecond);

void BM_WordCount10MBCached(benchmark::State& state) {
  WindowFixture& f = *big().f;
  std::size_t words = 0;
  for (auto _ : state) {
    f.win->update([&](EditorApp& e, ui::Window&, Ctx& cx) { words = document_word_count(e, cx.app()); });
  }
  state.counters["words"] = double(words);
}
BENCHMARK(BM_WordCount10MBCached)->Unit(benchmark::kMicrosecond);

}  // namespace

// Tab and then Shift+Tab on an item in the middle of a 5 MB numbered list,
// beside a bullet list of the same items: the item moves under the one
// before it and out again, and the items after it number on each time.
// Its markers all 1) (a nested 1) needs no blank line before it), and the
// bullets.
void BM_TabInLongNumberedList(benchmark::State& state) {
  const bool numbered = state.range(0) == 1;
  static std::unique_ptr<Loaded> lists[2];
  std::unique_ptr<Loaded>& l = lists[numbered];
  if (!l) {
    std::string text;
    for (std::size_t k = 0; text.size() < (5u << 20); ++k)
      text += std::string(numbered ? "1) " : "- ") + "item " + std::to_string(10000 + k % 90000) + "\n";
    l = load(std::move(text));
  }
  WindowFixture& f = *l->f;
  const std::size_t item = f.w().block_editors.size() / 2;
  for (auto _ : state) {
    f.emit(item, block_editor::BlockEditorEvent{block_editor::events::ChangeListIndent{true}});
    f.app.run_until_parked();
    f.emit(item, block_editor::BlockEditorEvent{block_editor::events::ChangeListIndent{false}});
    f.app.run_until_parked();
  }
  state.counters["whole_reads"] = static_cast<double>(f.w().markdown_source->whole_reads());
}
BENCHMARK(BM_TabInLongNumberedList)->ArgNames({"numbered"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
