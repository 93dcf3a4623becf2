// The editor's main window with the program's real wiring and the system's
// fonts (headless), holding a 1 MB and a 10 MB document made of real READMEs,
// beside a plain-text editor (a QPlainTextEdit on Qt's offscreen platform)
// holding the same text, in the same run:
// - a character typed at the top, in the middle and at the end of the
//   document, from the key press to the next drawn frame, in Flow, Pages and
//   Source (the plain-text editor: the key press and a repaint);
// - a scroll step of three lines from the middle, to the next drawn frame;
// - switching views (Flow to Pages, Pages to Source, Source to Flow) to the
//   first drawn frame of the new view, checking that the block at the top of
//   the view stays at the top ("position_kept" is 1 when it does).
// At 100 MB: edits at the top (Ctrl+V of five paragraphs, Return Return and
// others), and Ctrl+Z, Ctrl+Shift+Z and the key after an undo, after an edit
// at the top or in the middle, in each view, to the next frame.
// Real time is the latency the user sees; the CPU time is the whole cost, as
// the test backend runs background work on the calling thread.
// Qt's keywords would clash with the framework's emit().
#define QT_NO_KEYWORDS
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app_runtime/key_map.h"
#include "editor_app/bench/real_documents.h"
#include "editor_app/editor_app.h"
#include "editor_app_commands/commands.h"
#include "editor_app_navigation/navigation.h"
#include "editor_modes/window_modes.h"
#include "nuv/editor_program.h"
#include "platform/os/files.h"
#include "platform/text/text_system.h"
#include "platform/ui/test/test_app.h"

namespace {

namespace ui = platform::ui;
namespace nav = nuv::editor_app_navigation;
namespace nd = nuv_document;
using editor_modes::EditorMode;
using nuv::editor_app::EditorApp;
using platform::ui::test::TestApp;
using platform::ui::test::TestWindow;

enum Place { Top = 0, Middle = 1, End = 2 };
enum Mode { Flow = 0, Pages = 1, Source = 2 };
constexpr ui::Size kWindow{1280, 850};

EditorMode editor_mode(Mode m) {
  return m == Flow ? EditorMode::Flow : m == Pages ? EditorMode::Pages : EditorMode::Source;
}

// ---- The editor -------------------------------------------------------------------------

// The program's per-user folder, set before the program starts.
struct Profile {
  Profile() {
    // The run's own, removed when the run ends.
    static const platform::os::TempFolder folder = [] {
      auto made = platform::os::TempFolder::create("nuv-typing-frame-bench-").value();
      const std::filesystem::path p = made.path();
      std::filesystem::create_directories(p / "NUV");
      // Past the first start: no welcome takes the keys of the first document.
      std::ofstream(p / "NUV" / "settings.conf") << "onboarding_v1=completed\n";
      return made;
    }();
    setenv("APPDATA", folder.path().c_str(), 1);
  }
};

struct Program {
  explicit Program(const std::string& text) {
    t.platform().text_ = platform::text::make_system_text_system();
    nuv_program::prepare_application(t.app());
    // The program's key bindings (Ctrl+V, Ctrl+Z and the others).
    app_runtime::install_key_map(t.app());
    main.emplace(t.open_window_with<EditorApp>(
        [](ui::Window& w, ui::App& a) {
          return a.new_entity<EditorApp>([&](ui::Context<EditorApp>& cx) { return EditorApp::create(w, cx, std::nullopt); });
        },
        kWindow));
    // No assistive technology listens, as in most sessions: the frames are
    // not compared for what changed.
    main->native().access_listening = false;
    update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      editor_modes::set_editor_mode(e, EditorMode::Flow, w, cx);
      e.install_document_text("bench.md", text, cx);
      // No first-run welcome over the document.
      e.onboarding_completed = true;
      e.offer_onboarding = false;
    });
    draw();
    // Unlocked as the user does, once the first start's own settings are in
    // place: the window's flag alone would leave every block read-only.
    update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      editor_app_commands::request_edit_unlock(e, false, w, cx);
      editor_app_commands::request_edit_unlock(e, true, w, cx);
    });
    draw();
  }
  void draw() {
    t.run_until_parked();
    t.app().draw_dirty_windows();
  }
  template <class F>
  void update(F f) {
    main->update(f);
  }
  const EditorApp& e() const { return main->root(); }
  // Frames the window has drawn so far.
  std::uint64_t frames() {
    std::uint64_t n = 0;
    update([&](EditorApp&, ui::Window& w, ui::Context<EditorApp>&) { n = w.frame_count(); });
    return n;
  }
  void set_mode(Mode m) {
    update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      if (m == Source) editor_modes::enter_source_mode(e, w, cx);
      else editor_modes::switch_editor_mode(e, editor_mode(m), w, cx);
    });
    draw();
  }
  // The block at the top of the view.
  std::optional<std::size_t> top_block() {
    std::optional<std::size_t> out;
    update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      if (auto a = nav::capture_anchor(e, w, cx.app())) out = a->ordinal;
    });
    return out;
  }
  bool plain_paragraph(std::size_t i) const {
    const auto& b = e().block_editors[i].read(t.app());
    return b.block_type.kind == nd::BlockType::Kind::Paragraph && b.text.size() > 60 && b.ranges.empty();
  }
  // A paragraph near the place: the first, the one after the middle, the last.
  std::size_t paragraph_at(Place place) const {
    const std::size_t n = e().block_editors.size();
    if (place == End) {
      for (std::size_t i = n; i-- > 0;)
        if (plain_paragraph(i)) return i;
      return n - 1;
    }
    for (std::size_t i = place == Top ? 0 : n / 2; i < n; ++i)
      if (plain_paragraph(i)) return i;
    return 0;
  }
  // Puts the caret 20 characters into the paragraph near the place, or at
  // that place of the Source editor, with the view showing it.
  void place_caret(Mode m, Place place) {
    if (m == Source) {
      update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
        auto& editor = e.source_editor;
        const std::string& text = editor.read(cx.app()).text();
        std::size_t at = place == Top ? 0 : place == Middle ? text.size() / 2 : text.size();
        // 20 bytes into a line of prose near there, as in the other views.
        while (at > 0 && text[at - 1] != '\n') --at;
        while (at < text.size() && (text.find('\n', at) - at < 40 || text[at] == '#' || text[at] == '-' ||
                                    text[at] == ' ' || text[at] == '*' || text[at] == '>' || text[at] == '|'))
          at = text.find('\n', at) == std::string::npos ? text.size() : text.find('\n', at) + 1;
        if (at + 20 < text.size()) at += 20;
        editor.update(cx.app(), [&](auto& ed, auto& c) {
          ed.select_range(at, at, c);
          ed.request_scroll_to_offset(at);
        });
        editor.read(cx.app()).focus_handle().focus(w);
      });
    } else {
      const std::size_t i = paragraph_at(place);
      update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
        e.focus_block_at(i, 20, w, cx);
        e.scroll_block_into_view(i, w, cx);
      });
    }
    draw();
  }
  // Kept out of line, so that a profiler can count a keystroke and its frame
  // alone: valgrind --tool=callgrind --toggle-collect='*Program::type*'.
  [[gnu::noinline]] void type(std::string_view s) {
    main->type(s);
    draw();
  }
  // The first keystroke at a place, left out of such a count.
  void warm(std::string_view s) {
    main->type(s);
    draw();
  }
  void scroll_step() {
    main->scroll_wheel({kWindow.width / 2.f, kWindow.height / 2.f}, {0, -3}, true);
    draw();
  }

  Profile profile;
  mutable TestApp t;
  std::optional<TestWindow<EditorApp>> main;
};

// One program at a time, holding the document of the size asked for.
Program* program(std::size_t bytes) {
  static std::unique_ptr<Program> slot;
  static std::size_t held = 0;
  if (!slot || held != bytes) {
    slot.reset();
    const std::string& text = nuv::bench::real_document(bytes);
    if (text.empty()) return nullptr;
    slot = std::make_unique<Program>(text);
    held = bytes;
  }
  return slot.get();
}

void counters(benchmark::State& state, std::size_t bytes) { state.counters["MB"] = static_cast<double>(bytes >> 20); }

void BM_TypeToFrame(benchmark::State& state) {
  const auto place = static_cast<Place>(state.range(0));
  const auto mode = static_cast<Mode>(state.range(1));
  const auto bytes = static_cast<std::size_t>(state.range(2));
  Program* p = program(bytes);
  if (!p) return state.SkipWithError("no real documents under /usr/share/doc");
  p->set_mode(mode);
  p->place_caret(mode, place);
  const std::string before = p->e().markdown_source ? p->e().markdown_source->text() : std::string();
  p->warm("y");  // warm: the block or line drawn once with the caret
  const std::uint64_t frames_before = p->frames();
  for (auto _ : state) p->type("x");
  // More than one frame a keystroke is work the user waits for.
  state.counters["frames_per_key"] =
      static_cast<double>(p->frames() - frames_before) / static_cast<double>(state.iterations());
  const std::string after = p->e().markdown_source ? p->e().markdown_source->text() : std::string();
  if (after.size() != before.size() + 1 + state.iterations()) {
    static std::string error;
    error = "the typed characters did not all reach the document: " + std::to_string(after.size() - before.size()) +
            " of " + std::to_string(1 + state.iterations()) + " bytes";
    state.SkipWithError(error.c_str());
  }
  counters(state, bytes);
}
BENCHMARK(BM_TypeToFrame)
    ->ArgNames({"place", "flow0_pages1_source2", "bytes"})
    ->ArgsProduct({{Top, Middle, End}, {Flow, Pages, Source}, {1 << 20, 10 << 20, 100 << 20}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_ScrollStepToFrame(benchmark::State& state) {
  const auto mode = static_cast<Mode>(state.range(0));
  const auto bytes = static_cast<std::size_t>(state.range(1));
  Program* p = program(bytes);
  if (!p) return state.SkipWithError("no real documents under /usr/share/doc");
  p->set_mode(mode);
  p->place_caret(mode, Middle);
  p->scroll_step();
  for (auto _ : state) p->scroll_step();
  counters(state, bytes);
}
BENCHMARK(BM_ScrollStepToFrame)
    ->ArgNames({"flow0_pages1_source2", "bytes"})
    ->ArgsProduct({{Flow, Pages, Source}, {1 << 20, 10 << 20}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// From `from` to `to`, the view showing a paragraph in the middle.
void BM_SwitchViewToFrame(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const auto from = static_cast<Mode>(state.range(1));
  const auto to = static_cast<Mode>(state.range(2));
  Program* p = program(bytes);
  if (!p) return state.SkipWithError("no real documents under /usr/share/doc");
  std::size_t kept = 0, switches = 0;
  for (auto _ : state) {
    state.PauseTiming();
    p->set_mode(from);
    p->place_caret(from, Middle);
    const std::optional<std::size_t> top = p->top_block();
    state.ResumeTiming();
    p->set_mode(to);
    state.PauseTiming();
    const std::optional<std::size_t> now = p->top_block();
    ++switches;
    // Within a block: a view shows a block's first line where another shows its middle.
    if (top && now && (*now + 1 >= *top && *now <= *top + 1)) ++kept;
    state.counters["top_before"] = top ? static_cast<double>(*top) : -1;
    state.counters["top_after"] = now ? static_cast<double>(*now) : -1;
    state.ResumeTiming();
  }
  state.counters["position_kept"] = switches ? static_cast<double>(kept) / static_cast<double>(switches) : 0;
  counters(state, bytes);
}
BENCHMARK(BM_SwitchViewToFrame)
    ->ArgNames({"bytes", "from", "to"})
    ->Args({1 << 20, Flow, Pages})
    ->Args({1 << 20, Pages, Source})
    ->Args({1 << 20, Source, Flow})
    ->Args({10 << 20, Flow, Pages})
    ->Args({10 << 20, Pages, Source})
    ->Args({10 << 20, Source, Flow})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// ---- Edits at the top of 100 MB -------------------------------------------------------

enum TopEdit { Paste = 0, ReturnReturn = 1, ReturnBackSpace = 2, ListSplit = 3 };

// The caret `into` bytes into the first paragraph (or list item) of the
// document, in its block or at the same text in the Source editor.
void caret_at_top(Program& p, Mode m, TopEdit edit) {
  const auto& blocks = p.e().block_editors;
  std::size_t at = 0;
  for (std::size_t i = 0; i < blocks.size() && i < 5000; ++i) {
    const auto& b = blocks[i].read(p.t.app());
    if (edit == ListSplit ? b.block_type.is_list_item() && b.text.size() > 12 && b.ranges.empty()
                          : p.plain_paragraph(i)) {
      at = i;
      break;
    }
  }
  const std::size_t into = edit == ListSplit ? 6 : 20;
  if (m == Source) {
    const std::string head = blocks[at].read(p.t.app()).text.substr(0, into);
    p.update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      auto& editor = e.source_editor;
      const std::size_t found = editor.read(cx.app()).text().find(head);
      const std::size_t offset = found == std::string::npos ? 0 : found + into;
      editor.update(cx.app(), [&](auto& ed, auto& c) {
        ed.select_range(offset, offset, c);
        ed.request_scroll_to_offset(offset);
      });
      editor.read(cx.app()).focus_handle().focus(w);
    });
  } else {
    p.update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      e.focus_block_at(at, into, w, cx);
      e.scroll_block_into_view(at, w, cx);
    });
  }
  p.draw();
}

// Kept out of line for a profiler, as Program::type is.
[[gnu::noinline]] void press(Program& p, const char* keys) {
  p.main->keystrokes(keys);
  p.draw();
}

// The undo that puts the document back after a run, out of line apart from
// press, so that a profile of the keys timed leaves it out.
[[gnu::noinline]] void undo(Program& p) {
  p.main->keystrokes("ctrl-z");
  p.draw();
}

// What the paste rows paste: five paragraphs of plain words.
std::string five_paragraphs() {
  std::string five;
  for (int i = 0; i < 5; ++i) five += "A pasted paragraph of plain words, number " + std::to_string(i) + ".\n\n";
  return five;
}

void BM_EditAtTopToFrame(benchmark::State& state) {
  const auto mode = static_cast<Mode>(state.range(0));
  const auto edit = static_cast<TopEdit>(state.range(1));
  const std::size_t bytes = 100u << 20;
  Program* p = program(bytes);
  if (!p) return state.SkipWithError("no real documents under /usr/share/doc");
  p->set_mode(mode);
  const std::string five = five_paragraphs();
  const char* keys = edit == Paste                ? "ctrl-v"
                     : edit == ReturnReturn       ? "enter enter"
                     : edit == ReturnBackSpace    ? "enter backspace"
                                                  : "enter";
  auto size = [&] { return p->e().markdown_source->text().size(); };
  const std::size_t before = size();
  std::size_t changed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    p->t.clipboard().write(ui::ClipboardItem::text(five));
    caret_at_top(*p, mode, edit);
    const std::size_t was = size();
    state.ResumeTiming();
    press(*p, keys);
    state.PauseTiming();
    if (size() != was || edit == ReturnBackSpace) ++changed;
    state.ResumeTiming();
  }
  if (changed != static_cast<std::size_t>(state.iterations())) state.SkipWithError("the keys did not change the document");
  // The edits go, for the next run to start from the same document.
  for (int k = 0; k < 40 && size() != before; ++k) undo(*p);
  if (size() != before) state.SkipWithError("the undo did not bring the document back");
  counters(state, bytes);
}
BENCHMARK(BM_EditAtTopToFrame)
    ->ArgNames({"flow0_pages1_source2", "paste0_rr1_rbs2_list3"})
    ->ArgsProduct({{Flow, Pages, Source}, {Paste, ReturnReturn, ReturnBackSpace, ListSplit}})
    ->Iterations(5)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// ---- Undo and redo at 100 MB ---------------------------------------------------------

enum UndoEdit { TypeInBlock = 0, UndoReturnReturn = 1, UndoPaste = 2 };
enum UndoStep { UndoKey = 0, RedoKey = 1, KeyAfterUndo = 2, ReturnAfterUndo = 3 };

// Ctrl+Z, Ctrl+Shift+Z, or a character or Return typed right after Ctrl+Z
// (the new edit drops the step that Ctrl+Z left to redo), to the next frame, after an edit near the top or in the middle of 100 MB: a character
// typed in a paragraph (the step changes one block), Return Return or Ctrl+V
// of five paragraphs (the step takes blocks out or puts them back). The edit
// and what brings the document back between runs are not timed.
void BM_UndoRedoToFrame(benchmark::State& state) {
  const auto mode = static_cast<Mode>(state.range(0));
  const auto place = static_cast<Place>(state.range(1));
  const auto edit = static_cast<UndoEdit>(state.range(2));
  const auto step = static_cast<UndoStep>(state.range(3));
  const std::size_t bytes = 100u << 20;
  Program* p = program(bytes);
  if (!p) return state.SkipWithError("no real documents under /usr/share/doc");
  p->set_mode(mode);
  const std::string five = five_paragraphs();
  const char* keys = edit == TypeInBlock ? "y" : edit == UndoReturnReturn ? "enter enter" : "ctrl-v";
  // The text's length and the count of blocks (an empty paragraph is not in the text).
  auto size = [&] { return std::pair{p->e().markdown_source->text().size(), p->e().block_editors.size()}; };
  const auto before = size();
  // Return Return is two steps: the timed key takes or puts back the last.
  auto back = [&] {
    for (int k = 0; k < 6 && size() != before; ++k) press(*p, "ctrl-z");
  };
  p->place_caret(mode, place);
  p->t.clipboard().write(ui::ClipboardItem::text(five));
  // Warm: the place drawn once with an edit and its undo.
  press(*p, keys);
  back();
  std::size_t wrong = 0;
  for (auto _ : state) {
    state.PauseTiming();
    p->t.clipboard().write(ui::ClipboardItem::text(five));
    p->place_caret(mode, place);
    press(*p, keys);
    const auto edited = size();
    if (step != UndoKey) press(*p, "ctrl-z");
    const auto was = size();
    state.ResumeTiming();
    press(*p, step == UndoKey ? "ctrl-z" : step == RedoKey ? "ctrl-shift-z" : step == KeyAfterUndo ? "x" : "enter");
    state.PauseTiming();
    const auto now = size();
    if (step == UndoKey           ? now == edited
        : step == RedoKey         ? now != edited
        : step == KeyAfterUndo    ? now.first != was.first + 1
                                  : now.first <= was.first && now.second <= was.second)
      ++wrong;
    back();
    if (size() != before) ++wrong;
    state.ResumeTiming();
  }
  if (wrong) state.SkipWithError("the undo or redo did not bring the document where it was");
  counters(state, bytes);
}
BENCHMARK(BM_UndoRedoToFrame)
    ->ArgNames({"flow0_pages1_source2", "top0_middle1", "type0_rr1_paste2", "undo0_redo1_key2_return3"})
    ->ArgsProduct({{Flow, Pages, Source}, {Top, Middle}, {TypeInBlock, UndoReturnReturn, UndoPaste},
                   {UndoKey, RedoKey, KeyAfterUndo, ReturnAfterUndo}})
    ->Iterations(5)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// ---- The plain-text editor -------------------------------------------------------------

struct Plain {
  explicit Plain(const std::string& text) {
    edit.resize(kWindow.width, kWindow.height);
    edit.setPlainText(QString::fromStdString(text));
    edit.show();
    QCoreApplication::processEvents();
  }
  void frame() {
    QCoreApplication::processEvents();
    edit.viewport()->repaint();
  }
  void place_caret(Place place) {
    QTextCursor c(edit.document());
    const int n = edit.document()->blockCount();
    c = QTextCursor(edit.document()->findBlockByNumber(place == Top ? 0 : place == Middle ? n / 2 : n - 1));
    edit.setTextCursor(c);
    edit.ensureCursorVisible();
    edit.setFocus();
    frame();
  }
  void type(char ch) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QString(QChar(ch)));
    QCoreApplication::sendEvent(&edit, &press);
    frame();
  }
  void scroll_step() {
    const QPointF at(kWindow.width / 2.0, kWindow.height / 2.0);
    QWheelEvent wheel(at, edit.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(edit.viewport(), &wheel);
    frame();
  }
  QPlainTextEdit edit;
};

Plain* plain(std::size_t bytes) {
  static std::map<std::size_t, std::unique_ptr<Plain>> editors;
  auto& slot = editors[bytes];
  if (!slot) {
    const std::string& text = nuv::bench::real_document(bytes);
    if (text.empty()) return nullptr;
    slot = std::make_unique<Plain>(text);
  }
  return slot.get();
}

void BM_PlainTypeToFrame(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  Plain* p = plain(bytes);
  if (!p) return state.SkipWithError("no real documents under /usr/share/doc");
  p->place_caret(static_cast<Place>(state.range(1)));
  p->type('y');
  for (auto _ : state) p->type('x');
  counters(state, bytes);
}
BENCHMARK(BM_PlainTypeToFrame)
    ->ArgNames({"bytes", "place"})
    ->ArgsProduct({{1 << 20, 10 << 20}, {Top, Middle, End}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_PlainScrollStepToFrame(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  Plain* p = plain(bytes);
  if (!p) return state.SkipWithError("no real documents under /usr/share/doc");
  p->place_caret(Middle);
  p->scroll_step();
  for (auto _ : state) p->scroll_step();
  counters(state, bytes);
}
BENCHMARK(BM_PlainScrollStepToFrame)
    ->ArgNames({"bytes"})
    ->Args({1 << 20})
    ->Args({10 << 20})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The plain-text editor draws offscreen: no display is needed.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication qt(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
