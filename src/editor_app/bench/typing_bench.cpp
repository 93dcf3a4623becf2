// One character typed into a paragraph at the top, in the middle and at the
// end of a 1 MB and a 10 MB document made of real READMEs, from the block
// editor's change to the window's next frame (edit gate, undo step, splice
// into the source, the hidden Source editor kept in step, background
// colouring, frame), in Flow (which keeps the Source editor in step on every
// edit) and in Pages; and the resident memory of a window holding the 10 MB
// document, after opening it and after 200 typed characters.
//
// The documents are made of real READMEs (real_documents.h).
// The test app runs background work on the calling thread, so the CPU time
// reported is the whole cost of the keystroke.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <malloc.h>

#include "../tests/window.h"
#include "tracked_keys.h"
#include "real_documents.h"
#include "resident.h"

namespace {

using namespace nuv::editor_app;
using namespace nuv::editor_app::testing;

const std::string& document(std::size_t bytes) { return nuv::bench::real_document(bytes); }

using bench::resident_bytes;

enum Place { Top = 0, Middle = 1, End = 2 };
enum Mode { Flow = 0, Pages = 1 };

struct Loaded {
  std::unique_ptr<WindowFixture> f = std::make_unique<WindowFixture>();
  std::size_t blocks = 0;
  std::size_t resident_open = 0;
};

bool plain_paragraph(const WindowFixture& f, std::size_t i) {
  const auto& b = f.block(i);
  return b.block_type.kind == nd::BlockType::Kind::Paragraph && b.text.size() > 60 && b.ranges.empty();
}

// A paragraph near the place: the first, the one after the middle, the last.
std::size_t target(const Loaded& l, Place place) {
  const WindowFixture& f = *l.f;
  if (place == End) {
    for (std::size_t i = l.blocks; i-- > 0;)
      if (plain_paragraph(f, i)) return i;
    return l.blocks - 1;
  }
  for (std::size_t i = place == Top ? 0 : l.blocks / 2; i < l.blocks; ++i)
    if (plain_paragraph(f, i)) return i;
  return 0;
}

Loaded* loaded(std::size_t bytes, Mode mode) {
  static std::map<std::pair<std::size_t, int>, std::unique_ptr<Loaded>> windows;
  auto& slot = windows[{bytes, mode}];
  if (slot) return slot.get();
  const std::string& text = document(bytes);
  if (text.empty()) return nullptr;
  slot = std::make_unique<Loaded>();
  WindowFixture& f = *slot->f;
  f.win->update([&](EditorApp& e, Window&, Context<EditorApp>&) {
    e.view_mode = mode == Flow ? ViewMode::Flow : ViewMode::Pages;
  });
  f.open(text, "bench.md");
  f.win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) { e.sync_source_from_blocks(false, cx); });
  f.app.run_until_parked();
  slot->blocks = f.w().block_editors.size();
  malloc_trim(0);
  slot->resident_open = resident_bytes();
  return slot.get();
}

// Resident memory of a window with the 10 MB document open, then after 200
// characters typed in 200 paragraphs (each its own undo step), as multiples
// of the document's size.
void BM_OpenMemory(benchmark::State& state) {
  const std::size_t bytes = 10 << 20;
  for (auto _ : state) {
    malloc_trim(0);
    const std::size_t base = resident_bytes();
    Loaded* l = loaded(bytes, Flow);
    if (!l) {
      state.SkipWithError("no real documents under /usr/share/doc");
      return;
    }
    state.counters["open_x_doc"] = static_cast<double>(l->resident_open - std::min(base, l->resident_open)) / bytes;
    state.counters["resident_open_MB"] = static_cast<double>(l->resident_open) / (1 << 20);
    WindowFixture& f = *l->f;
    std::vector<std::size_t> paragraphs;
    for (std::size_t i = 0; i < l->blocks; ++i)
      if (plain_paragraph(f, i)) paragraphs.push_back(i);
    std::size_t typed = 0;
    for (std::size_t k = 0; k < 200 && !paragraphs.empty(); ++k, ++typed)
      f.type(paragraphs[k * paragraphs.size() / 200], 20, "z");
    malloc_trim(0);
    state.counters["typed"] = static_cast<double>(typed);
    state.counters["resident_typed_MB"] = static_cast<double>(resident_bytes()) / (1 << 20);
    state.counters["typed_x_doc"] = static_cast<double>(resident_bytes() - std::min(base, resident_bytes())) / bytes;
  }
}
BENCHMARK(BM_OpenMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TypeCharacter(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const auto place = static_cast<Place>(state.range(1));
  const auto mode = static_cast<Mode>(state.range(2));
  Loaded* l = loaded(bytes, mode);
  if (!l) {
    state.SkipWithError("no real documents under /usr/share/doc");
    return;
  }
  WindowFixture& f = *l->f;
  const std::size_t t = target(*l, place);
  f.focus_block(t);
  f.type(t, 10, "y");  // warm: the block focused and drawn once
  std::size_t n = 0;
  for (auto _ : state) f.type(t, 20 + (n++ % 40), "x");
  if (f.source().find('x') == std::string::npos) state.SkipWithError("typing did not reach the source");
  if (mode == Flow && !f.w().source_editor_holds_source(f.app.app()))
    state.SkipWithError("the Source editor is not in step with the source");
  state.counters["blocks"] = static_cast<double>(l->blocks);
  state.counters["block"] = static_cast<double>(t);
}
BENCHMARK(BM_TypeCharacter)
    ->ArgNames({"bytes", "place", "flow0_pages1"})
    ->ArgsProduct({{1 << 20, 10 << 20}, {Top, Middle, End}, {Flow, Pages}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same keystroke in the middle of the document in a block that does not
// stand alone at the top level (a list item, a quote), and in a code block.
enum Inside { ListItem = 0, Quote = 1, Code = 2 };

void BM_TypeCharacterInside(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const auto inside = static_cast<Inside>(state.range(1));
  Loaded* l = loaded(bytes, Flow);
  if (!l) {
    state.SkipWithError("no real documents under /usr/share/doc");
    return;
  }
  WindowFixture& f = *l->f;
  std::optional<std::size_t> t;
  for (std::size_t i = l->blocks / 2; i < l->blocks && !t; ++i) {
    const auto& b = f.block(i);
    const bool kind = inside == ListItem ? b.block_type.is_list_item()
                      : inside == Quote  ? b.block_type.kind == nd::BlockType::Kind::Blockquote
                                         : b.block_type.kind == nd::BlockType::Kind::FencedCodeBlock;
    if (kind && b.text.size() > 40 && b.ranges.empty()) t = i;
  }
  if (!t) {
    state.SkipWithError("no such block in the document");
    return;
  }
  f.focus_block(*t);
  f.type(*t, 10, "y");
  std::size_t n = 0;
  for (auto _ : state) f.type(*t, 20 + (n++ % 20), "x");
  if (f.w().source_editor.read(f.app.app()).text() != f.source())
    state.SkipWithError("the Source editor is not in step with the source");
  state.counters["block"] = static_cast<double>(*t);
}
BENCHMARK(BM_TypeCharacterInside)
    ->ArgNames({"bytes", "list0_quote1_code2"})
    ->ArgsProduct({{1 << 20, 10 << 20}, {ListItem, Quote, Code}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One character typed in the middle of a document that is one long list of
// short items ("- item 12345"), beside the same lines as paragraphs, of 1 MB
// and 5 MB, in Flow (the block editor's change) and in Source (the Source
// editor's change): a key costs what it costs among paragraphs, not what a
// read of the whole list costs. And a line added in Source (a new item of
// the list, a new paragraph), a Return in the middle of the item or
// paragraph in Flow (the new item or paragraph after it), and a blank line
// and a line of text typed after an item in Source, which parts the list in
// two (after a paragraph, a new paragraph).
enum Shape { List = 0, Paragraphs = 1 };
enum Typed { InFlow = 0, InSource = 1, LineInSource = 2, ReturnInFlow = 3, PartInSource = 4 };

const std::string& shaped_document(std::size_t bytes, Shape shape) {
  static std::map<std::pair<std::size_t, int>, std::string> made;
  std::string& text = made[{bytes, shape}];
  for (std::size_t k = 0; text.size() < bytes; ++k)
    text += (shape == List ? "- item " : "item ") + std::to_string(10000 + k % 90000) + (shape == List ? "\n" : "\n\n");
  return text;
}

// The block in the middle of the window's document, in Flow or Source,
// focused and typed into once, so that the runs time keys, not the first draw.
std::size_t warm_middle_block(WindowFixture& f, bool flow) {
  const std::size_t t = f.w().block_editors.size() / 2;
  f.win->update([&](EditorApp& e, Window&, Context<EditorApp>&) {
    e.view_mode = flow ? ViewMode::Flow : ViewMode::Source;
  });
  f.focus_block(t);
  f.type(t, 2, "y");
  f.app.run_until_parked();
  return t;
}

void BM_TypeCharacterInLongList(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const auto shape = static_cast<Shape>(state.range(1));
  const auto typed = static_cast<Typed>(state.range(2));
  static std::map<std::pair<std::size_t, int>, std::unique_ptr<WindowFixture>> windows;
  // The Returns of each window, made from a quarter of the way down, away
  // from what the other rows type, and how many were made.
  static std::map<std::pair<std::size_t, int>, std::pair<std::size_t, std::size_t>> returns;
  auto& slot = windows[{bytes, shape}];
  if (!slot) {
    slot = std::make_unique<WindowFixture>();
    slot->open(shaped_document(bytes, shape), "bench.md");
    slot->app.run_until_parked();
    returns[{bytes, shape}] = {slot->w().block_editors.size() / 4, 0};
  }
  WindowFixture& f = *slot;
  const bool flow = typed == InFlow || typed == ReturnInFlow;
  const std::size_t t = warm_middle_block(f, flow);
  std::size_t n = 0;
  for (auto _ : state) {
    if (typed == InFlow) {
      f.type(t, 3 + (n++ % 5), "x");
    } else if (typed == ReturnInFlow) {
      // Each time in the next "item 12345" not yet split, in this run or
      // an earlier one (every split adds a block before it): the new block
      // takes its tail.
      auto& [from, made] = returns[{bytes, shape}];
      f.emit(from + 2 * made++, block_editor::events::SplitBlock{3});
    } else {
      f.win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
        const std::string& text = e.markdown_source->text();
        std::size_t at = text.size() / 2;
        if (typed == LineInSource) at = text.find('\n', at) + 1;
        // A blank line and a paragraph typed after an item a little further
        // down each time, in the long list that is left.
        if (typed == PartInSource) at = text.find('\n', text.size() / 4 + 256 * n++);
        e.source_text_host(cx)->replace(at, at,
                                        typed == InSource       ? "x"
                                        : typed == PartInSource ? "\n\nBetween"
                                        : shape == List         ? "- new\n"
                                                                : "new\n\n");
        e.finish_hosted_source_edits(cx);
      });
    }
    f.app.run_until_parked();
  }
  const std::string_view reached = typed == PartInSource   ? "\n\nBetween"
                                   : typed == LineInSource ? (shape == List ? "- new\n" : "new\n\n")
                                   : typed == ReturnInFlow ? (shape == List ? "\n- ite\n" : "\n\nite\n\n")
                                                           : "x";
  if (f.source().find(reached) == std::string::npos) state.SkipWithError("typing did not reach the source");
  state.counters["blocks"] = static_cast<double>(f.w().block_editors.size());
}
BENCHMARK(BM_TypeCharacterInLongList)
    ->ArgNames({"bytes", "list0_paragraphs1", "flow0_source1_line2_return3_part4"})
    ->ArgsProduct({{1 << 20, 5 << 20}, {List, Paragraphs}, {InFlow, InSource, LineInSource, ReturnInFlow, PartInSource}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A Return in the middle of a long numbered list, beside a bullet list of
// the same items, of 5 MB: in Flow (the new item after the item's first
// letters) and in Source (a new item's line typed). The items after it
// number on from the list's start: a numbered list's items written as
// they count (1., 2., 3.), and all written 1). The Flow Return writes the
// numbers that count in the source.
enum Numbered { Bullets = 0, Counted = 1, Ones = 2 };

const std::string& numbered_document(std::size_t bytes, Numbered shape) {
  static std::map<std::pair<std::size_t, int>, std::string> made;
  std::string& text = made[{bytes, shape}];
  for (std::size_t k = 0; text.size() < bytes; ++k)
    text += (shape == Bullets ? std::string("- ") : shape == Ones ? std::string("1) ") : std::to_string(k + 1) + ". ") +
            "item " + std::to_string(10000 + k % 90000) + "\n";
  return text;
}

void BM_ReturnInLongNumberedList(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const auto shape = static_cast<Numbered>(state.range(1));
  const bool flow = state.range(2) == 0;
  static std::map<std::pair<std::size_t, int>, std::unique_ptr<WindowFixture>> windows;
  // The Returns of each window, from a quarter of the way down, and how many were made.
  static std::map<std::pair<std::size_t, int>, std::pair<std::size_t, std::size_t>> returns;
  auto& slot = windows[{bytes, shape}];
  if (!slot) {
    slot = std::make_unique<WindowFixture>();
    slot->open(numbered_document(bytes, shape), "bench.md");
    slot->app.run_until_parked();
    returns[{bytes, shape}] = {slot->w().block_editors.size() / 4, 0};
  }
  WindowFixture& f = *slot;
  warm_middle_block(f, flow);
  std::size_t n = 0;
  for (auto _ : state) {
    if (flow) {
      auto& [from, made] = returns[{bytes, shape}];
      f.emit(from + 2 * made++, block_editor::events::SplitBlock{3});
    } else {
      f.win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
        const std::string& text = e.markdown_source->text();
        const std::size_t at = text.find('\n', text.size() / 2 + 256 * n++) + 1;
        e.source_text_host(cx)->replace(at, at, shape == Bullets ? "- new\n" : shape == Ones ? "1) new\n" : "1. new\n");
        e.finish_hosted_source_edits(cx);
      });
    }
    f.app.run_until_parked();
  }
  if (f.source().find(flow ? " ite\n" : " new\n") == std::string::npos)
    state.SkipWithError("typing did not reach the source");
  state.counters["blocks"] = static_cast<double>(f.w().block_editors.size());
}
BENCHMARK(BM_ReturnInLongNumberedList)
    ->ArgNames({"bytes", "bullets0_counted1_ones2", "flow0_source1"})
    ->ArgsProduct({{5 << 20}, {Bullets, Counted, Ones}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// The same at 100 MB (about 1.1 million items), counted, in Flow: every
// later item's digits are written anew.
BENCHMARK(BM_ReturnInLongNumberedList)
    ->ArgNames({"bytes", "bullets0_counted1_ones2", "flow0_source1"})
    ->Args({100 << 20, Counted, 0})
    ->Iterations(6)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The undo of a Return in the middle of a long counted list, in Flow: the
// later items take their numbers back. (The Return before each undo is
// not timed.)
void BM_UndoReturnInLongNumberedList(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  static std::map<std::size_t, std::unique_ptr<WindowFixture>> windows;
  auto& slot = windows[bytes];
  if (!slot) {
    slot = std::make_unique<WindowFixture>();
    slot->open(numbered_document(bytes, Counted), "bench.md");
    slot->app.run_until_parked();
  }
  WindowFixture& f = *slot;
  warm_middle_block(f, true);
  const std::size_t at = f.w().block_editors.size() / 4;
  const std::string before = f.source();
  for (auto _ : state) {
    state.PauseTiming();
    f.emit(at, block_editor::events::SplitBlock{3});
    f.app.run_until_parked();
    state.ResumeTiming();
    f.undo();
    f.app.run_until_parked();
  }
  if (f.source() != before) state.SkipWithError("the undo did not give the text back");
  state.counters["blocks"] = static_cast<double>(f.w().block_editors.size());
}
BENCHMARK(BM_UndoReturnInLongNumberedList)
    ->ArgName("bytes")
    ->Arg(5 << 20)
    ->Arg(100 << 20)
    ->Iterations(6)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// With changes tracked, in Flow, in a rich document of one long bulleted
// list: a Return at an item's end, a BackSpace joining the empty item it
// made back, the undo of a Return and its redo. Each writes its review
// change into the front matter as well as the edit into the list. (The
// keys that set up each timed one, and put it back, are not timed.)
void BM_TrackedKeyInLongList(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const auto key = static_cast<TrackedKey>(state.range(1));
  static std::map<std::size_t, std::unique_ptr<WindowFixture>> windows;
  auto& slot = windows[bytes];
  if (!slot) {
    const std::string text = long_tracked_list(bytes);
    slot = std::make_unique<WindowFixture>();
    slot->win->update([](EditorApp& e, Window&, Context<EditorApp>&) {
      e.view_mode = ViewMode::Flow;
      e.review_state.tracking = true;
    });
    slot->open(text, "bench.nuv.md");
    slot->app.run_until_parked();
  }
  time_tracked_key(state, *slot, key, [&] { slot->app.run_until_parked(); });
}
BENCHMARK(BM_TrackedKeyInLongList)
    ->ArgNames({"bytes", "return0_join1_undo2_redo3"})
    ->ArgsProduct({{5 << 20, 100 << 20}, {TrackedReturn, TrackedJoin, TrackedUndo, TrackedRedo}})
    ->Iterations(6)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One character typed in the middle of a list that does not stand as a
// long flat list at the top level, beside a flat list and the same lines as
// paragraphs, of 2 MB, in Flow and in Source: a list whose items go one
// level deeper every line up to 200 levels and back, again and again, under
// the one item of the first line (so the top level holds a single item),
// a long flat list inside a quote, and a long flat list two levels down,
// under the one child of the one root of an outline.
enum Held { FlatList = 0, NestedList = 1, QuotedList = 2, HeldParagraphs = 3, DeepList = 4 };

const std::string& held_document(std::size_t bytes, Held shape) {
  static std::map<std::pair<std::size_t, int>, std::string> made;
  std::string& text = made[{bytes, shape}];
  constexpr std::size_t kDeepest = 200;
  std::size_t depth = 0;
  bool down = true;
  for (std::size_t k = 0; text.size() < bytes; ++k) {
    const std::string item = "item " + std::to_string(10000 + k % 90000);
    switch (shape) {
      case FlatList: text += "- " + item + "\n"; break;
      case QuotedList: text += "> - " + item + "\n"; break;
      case HeldParagraphs: text += item + "\n\n"; break;
      case DeepList:
        if (k == 0) text += "- Root\n  - child\n";
        text += "    - " + item + "\n";
        break;
      case NestedList:
        text += std::string(2 * depth, ' ') + "- " + item + "\n";
        if (down && depth + 1 == kDeepest) down = false;
        else if (!down && depth == 1) down = true;
        depth = down ? depth + 1 : depth - 1;
        break;
    }
  }
  return text;
}

void BM_TypeCharacterInHeldList(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const auto shape = static_cast<Held>(state.range(1));
  const bool flow = state.range(2) == 0;
  static std::map<std::pair<std::size_t, int>, std::unique_ptr<WindowFixture>> windows;
  auto& slot = windows[{bytes, shape}];
  if (!slot) {
    slot = std::make_unique<WindowFixture>();
    slot->open(held_document(bytes, shape), "bench.md");
    slot->app.run_until_parked();
  }
  WindowFixture& f = *slot;
  const std::size_t t = warm_middle_block(f, flow);
  std::size_t n = 0;
  for (auto _ : state) {
    if (flow) {
      f.type(t, 3 + (n++ % 5), "x");
    } else {
      f.win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
        // Among the digits of an item in the middle, clear of any indent.
        const std::size_t at = e.markdown_source->text().find("item ", e.markdown_source->text().size() / 2) + 6;
        e.source_text_host(cx)->replace(at, at, "x");
        e.finish_hosted_source_edits(cx);
      });
    }
    f.app.run_until_parked();
  }
  if (f.source().find('x') == std::string::npos) state.SkipWithError("typing did not reach the source");
  state.counters["blocks"] = static_cast<double>(f.w().block_editors.size());
}
BENCHMARK(BM_TypeCharacterInHeldList)
    ->ArgNames({"bytes", "flat0_nested1_quoted2_paragraphs3_deep4", "flow0_source1"})
    ->ArgsProduct({{2 << 20}, {FlatList, NestedList, QuotedList, HeldParagraphs, DeepList}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One character typed at the very top of a 100 MB document (into its first
// block in Flow, before its first byte in Source), beside one at its end:
// paragraphs of about 90 characters, and one paragraph over a long list of
// such items. The text moves once a key at the top; the parse, its records
// and the list's items after the change move no more than that.
enum LargeShape { LargeParagraphs = 0, ParagraphOverList = 1 };

const std::string& large_document(LargeShape shape) {
  static std::map<int, std::string> made;
  std::string& text = made[shape];
  constexpr std::size_t kBytes = std::size_t{100} << 20;
  if (!text.empty()) return text;
  text.reserve(kBytes + 256);
  if (shape == ParagraphOverList) text += "A paragraph over the list.\n\n";
  static const char* const words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog",
                                      "editor", "markdown", "text", "line", "block", "source", "page"};
  for (std::size_t k = 0; text.size() < kBytes; ++k) {
    text += shape == ParagraphOverList ? "- Item" : "Paragraph";
    for (std::size_t w = 0; w < 13; ++w) text += std::string(" ") + words[(k * 7 + w * 3) % std::size(words)];
    text += shape == ParagraphOverList ? ".\n" : ".\n\n";
  }
  return text;
}

void BM_TypeCharacterInLargeDocument(benchmark::State& state) {
  const auto shape = static_cast<LargeShape>(state.range(0));
  const auto place = static_cast<Place>(state.range(1));
  const bool flow = state.range(2) == 0;
  static std::map<int, std::unique_ptr<WindowFixture>> windows;
  auto& slot = windows[shape];
  if (!slot) {
    slot = std::make_unique<WindowFixture>();
    slot->open(large_document(shape), "bench.md");
    slot->app.run_until_parked();
  }
  WindowFixture& f = *slot;
  const std::size_t t = place == Top ? 0 : f.w().block_editors.size() - 1;
  f.win->update([&](EditorApp& e, Window&, Context<EditorApp>&) {
    e.view_mode = flow ? ViewMode::Flow : ViewMode::Source;
  });
  f.focus_block(t);
  f.type(t, 2, "y");
  f.app.run_until_parked();
  std::size_t n = 0;
  for (auto _ : state) {
    if (flow) {
      f.type(t, place == Top ? 0 : 3 + (n++ % 5), "x");
    } else {
      f.win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
        const std::size_t at = place == Top ? 0 : e.markdown_source->text().size() - 2;
        e.source_text_host(cx)->replace(at, at, "x");
        e.finish_hosted_source_edits(cx);
      });
    }
    f.app.run_until_parked();
  }
  if (f.source().find('x') == std::string::npos) state.SkipWithError("typing did not reach the source");
  state.counters["blocks"] = static_cast<double>(f.w().block_editors.size());
}
BENCHMARK(BM_TypeCharacterInLargeDocument)
    ->ArgNames({"paragraphs0_over_list1", "place", "flow0_source1"})
    ->ArgsProduct({{LargeParagraphs, ParagraphOverList}, {Top, End}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One character typed in the last item of a 100 MB list after a few typed
// at the top of the list (in its first item): the keys at the top leave the
// tree changed before the list, and a key at the end then costs what one
// costs at the end of the list alone. In Source, also a line under the last
// item: a line break at the end of the text, then a letter on the new line,
// which the item takes in (two keys a round).
void BM_TypeCharacterAtListEndAfterTop(benchmark::State& state) {
  const bool flow = state.range(0) == 0;
  const bool line_under = state.range(1) == 1;
  static std::map<int, std::unique_ptr<WindowFixture>> windows;
  auto& slot = windows[flow ? 0 : 1];
  if (!slot) {
    slot = std::make_unique<WindowFixture>();
    std::string text = large_document(ParagraphOverList);
    text.erase(0, text.find("- "));
    slot->open(text, "bench.md");
    slot->app.run_until_parked();
  }
  WindowFixture& f = *slot;
  f.win->update([&](EditorApp& e, Window&, Context<EditorApp>&) {
    e.view_mode = flow ? ViewMode::Flow : ViewMode::Source;
  });
  const std::size_t last = f.w().block_editors.size() - 1;
  f.focus_block(0);
  for (int k = 0; k < 8; ++k) {
    if (flow) {
      f.type(0, 4, "t");
    } else {
      f.win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
        e.source_text_host(cx)->replace(4, 4, "t");
        e.finish_hosted_source_edits(cx);
      });
    }
    f.app.run_until_parked();
  }
  f.focus_block(last);
  const auto source_key = [&](const char* key) {
    f.win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
      // Before the last line break: in the last item, or on the line under it.
      const std::size_t at = e.markdown_source->text().size() - (line_under ? 1 : 2);
      e.source_text_host(cx)->replace(at, at, key);
      e.finish_hosted_source_edits(cx);
    });
    f.app.run_until_parked();
  };
  std::size_t n = 0;
  for (auto _ : state) {
    if (flow) {
      f.type(last, 3 + (n++ % 5), "x");
      f.app.run_until_parked();
    } else {
      if (line_under) source_key("\n");
      source_key("x");
    }
  }
  if (f.source().find('x') == std::string::npos) state.SkipWithError("typing did not reach the source");
  state.counters["blocks"] = static_cast<double>(f.w().block_editors.size());
}
BENCHMARK(BM_TypeCharacterAtListEndAfterTop)
    ->ArgNames({"flow0_source1", "letter0_line_under1"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The last item of a 100 MB list that ends the text made a code block in
// Flow, as the code block command does (the window's undo step, then the
// block's change), and that undone and redone: the list ends an item
// earlier with the code block after it, and takes it in again. Each round
// makes the key, its undo and its redo, the text back as it was after; the
// row times one of the three.
enum LastItemStep { MadeCode = 0, Undone = 1, Redone = 2 };

// Rounds of a change, its undo and its redo, the text back as it was after
// each; only `step` is timed. After the change, `mark` must stand near the
// source's end, where the change was made.
template <class Make>
void time_made_undone_redone(benchmark::State& state, WindowFixture& f, LastItemStep step, const Make& make,
                             std::string_view mark, const char* failure) {
  const std::string source = f.source();
  const auto timed = [&](LastItemStep which, const auto& run) {
    if (which != step) state.PauseTiming();
    run();
    f.app.run_until_parked();
    if (which != step) state.ResumeTiming();
  };
  bool made = false;
  for (auto _ : state) {
    timed(MadeCode, make);
    // (Looked for at the end, where it was made: a copy of the text would cost more than the change.)
    const std::string& text = f.w().markdown_source->text();
    made = text.find(mark, text.size() - std::min<std::size_t>(text.size(), 256)) != std::string::npos;
    timed(Undone, [&] { f.undo(); });
    timed(Redone, [&] { f.redo(); });
    state.PauseTiming();
    f.undo();
    f.app.run_until_parked();
    state.ResumeTiming();
  }
  if (!made || f.source() != source) state.SkipWithError(failure);
  state.counters["blocks"] = static_cast<double>(f.w().block_editors.size());
}

void BM_LastItemOfLongListMadeCode(benchmark::State& state) {
  const auto step = static_cast<LastItemStep>(state.range(0));
  static std::unique_ptr<WindowFixture> window;
  if (!window) {
    window = std::make_unique<WindowFixture>();
    std::string text = large_document(ParagraphOverList);
    text.erase(0, text.find("- "));
    window->open(text, "bench.md");
    window->app.run_until_parked();
  }
  WindowFixture& f = *window;
  f.win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = ViewMode::Flow; });
  const std::size_t last = f.w().block_editors.size() - 1;
  f.focus_block(last);
  f.app.run_until_parked();
  const auto make_code = [&] {
    f.win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) { e.record_undo_step(cx.app()); });
    f.edit(last, [&](block_editor::BlockEditor& b, Context<block_editor::BlockEditor>& c, Window&) {
      std::string code(b.block_data().text.view());
      code += '\n';
      b.block_type = nd::BlockType::fenced_code_block("");
      b.ranges.clear();
      b.set_document_text(code);
      b.layout_cache.reset();
      c.emit(block_editor::BlockEditorEvent{block_editor::events::TextChanged{}});
      c.notify();
    });
    f.app.run_until_parked();
  };
  time_made_undone_redone(state, f, step, make_code, "\n```\n",
                          "the code block did not reach the source, or undo did not take it back");
}
BENCHMARK(BM_LastItemOfLongListMadeCode)
    ->ArgNames({"made0_undone1_redone2"})
    ->DenseRange(MadeCode, Redone)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The nested last item of a 100 MB list that ends the text (each item of
// the list holds one nested item) made a paragraph or a heading in Flow, as
// the block type command does, and that undone and redone: the block stays
// in the item above behind a blank line, which makes the whole list loose,
// and the list is tight again after the undo. Each round makes the change,
// its undo and its redo, the text back as it was after; the row times one
// of the three.
const std::string& nested_list_document() {
  static std::string text;
  constexpr std::size_t kBytes = std::size_t{100} << 20;
  if (!text.empty()) return text;
  text.reserve(kBytes + 512);
  static const char* const words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog",
                                      "editor", "markdown", "text", "line", "block", "source", "page"};
  for (std::size_t k = 0; text.size() < kBytes || k % 2 == 1; ++k) {
    text += k % 2 ? "  - Item" : "- Item";
    for (std::size_t w = 0; w < 13; ++w) text += std::string(" ") + words[(k * 7 + w * 3) % std::size(words)];
    text += ".\n";
  }
  return text;
}

enum NestedLastKind { NestedMadeParagraph = 0, NestedMadeHeading = 1 };

void BM_NestedLastItemOfLongListMadeText(benchmark::State& state) {
  const auto kind = static_cast<NestedLastKind>(state.range(0));
  const auto step = static_cast<LastItemStep>(state.range(1));
  static std::unique_ptr<WindowFixture> window;
  if (!window) {
    window = std::make_unique<WindowFixture>();
    window->open(nested_list_document(), "bench.md");
    window->app.run_until_parked();
  }
  WindowFixture& f = *window;
  f.win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = ViewMode::Flow; });
  const std::size_t last = f.w().block_editors.size() - 1;
  f.focus_block(last);
  f.app.run_until_parked();
  const nd::BlockType made = kind == NestedMadeParagraph ? nd::BlockType::paragraph() : nd::BlockType::heading(2);
  const auto make_text = [&] {
    f.win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) { e.record_undo_step(cx.app()); });
    f.edit(last, [&](block_editor::BlockEditor& b, Context<block_editor::BlockEditor>& c, Window&) {
      b.block_type = made;
      b.layout_cache.reset();
      c.emit(block_editor::BlockEditorEvent{block_editor::events::TextChanged{}});
      c.notify();
    });
    f.app.run_until_parked();
  };
  time_made_undone_redone(state, f, step, make_text, ".\n\n  ",
                          "the block did not reach the source behind a blank line, or undo did not take it back");
}
BENCHMARK(BM_NestedLastItemOfLongListMadeText)
    ->ArgNames({"paragraph0_heading1", "made0_undone1_redone2"})
    ->ArgsProduct({{NestedMadeParagraph, NestedMadeHeading}, {MadeCode, Undone, Redone}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
