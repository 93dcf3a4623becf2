// Starts the editor the way the program does, shows a short document in the
// main window in one view mode, and saves what the window shows once it has
// settled. The screenshot tests compare the picture with a reviewed one.
//
//   main_window_snapshot --mode pages|flow|source|file-menu|outline|find|files|reading|toolbar-text|toolbar-icons-text|
//                               text-blocks-pages|text-blocks-flow|media-blocks-pages|media-blocks-flow|
//                               diagram-blocks-pages|diagram-blocks-flow|code-split|
//                               reference-pages|reference-flow|reference-source|inspector-flow|
//                               scrollbar-flow|contents-dialog|mermaid-completion|table-flow|table-switch-flow
//                        --out FILE.png
//
// outline and find show Pages with the left sidebar on its Outline or Find
// tab (find: a query with matches, the first match selected); files shows
// it on its Files tab with two open documents; reading shows the document
// locked for reading (the reading toolbar); inspector-flow shows Flow locked
// for reading with the inspector on its Document tab (reading appearance and
// document style); toolbar-text and
// toolbar-icons-text show the editing toolbar in those display modes.
// The block galleries show every kind of block in Pages and in Flow: the
// text kinds (headings, inline styles, the three lists, tasks, a quote,
// highlighted code, a footnote), the media kinds (front matter, a table,
// an image) and the rest (a diagram, a divider, formulas); code-split shows a
// code block split over page sheets, scrolled to a break between two parts.
// The reference modes show one document holding every common kind (front
// matter, headings, lists, tasks, a quote, a table, code, an image, inline
// and display formulas, a footnote; the fixture reference.md beside the
// reviewed pictures) in Pages, Flow and Source with its preview, in a window
// tall enough for the whole first sheet.
// scrollbar-flow shows a 401-block document in Flow scrolled to its middle,
// with the document scrollbar's thumb there; contents-dialog the table of
// contents dialog over a document whose contents list was edited by hand;
// mermaid-completion a diagram block's source open with the completion
// list of its flowchart body. table-flow shows in Flow a table with left,
// centred and right-aligned columns that Pages splits over two sheets;
// table-switch-flow shows it after switching from Flow to Pages and back,
// each view drawn first (both are compared with the same reviewed picture).
#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "app_runtime/main_window.h"
#include "app_runtime/program.h"
#include "block_editor/block_editor.h"
#include "editor_app/editor_app.h"
#include "editor_app/hooks.h"
#include "editor_app_chrome/chrome.h"
#include "editor_app_file_panel/file_panel.h"
#include "editor_modes/window_modes.h"
#include "markdown_diff/markdown_diff.h"
#include "nuv/editor_program.h"
#include "nuv/qt_program.h"
#include "platform/os/files.h"
#include "platform/ui/qt/qt_platform.h"
#include "nuv/tests/window_picture.h"

namespace {

namespace ui = platform::ui;
using nuv::editor_app::EditorApp;

constexpr std::string_view kDocument =
    "# Quarterly notes\n"
    "\n"
    "The team shipped the **new reader** and fixed *three* layout bugs.\n"
    "\n"
    "- Pages for print\n"
    "- Flow for reading\n"
    "- Source for the markup\n"
    "\n"
    "> Keep the source exact.\n";

// With headings at three levels for the outline, and a word to find.
constexpr std::string_view kOutlinedDocument =
    "# Quarterly notes\n"
    "\n"
    "The team shipped the **new reader** and fixed *three* layout bugs.\n"
    "\n"
    "## Next steps\n"
    "\n"
    "Review the layout of the new reader before the next release.\n"
    "\n"
    "### Open questions\n"
    "\n"
    "Which layout should the reader open with?\n";

constexpr std::string_view kTextBlocks =
    "# Block gallery\n"
    "\n"
    "## Second level\n"
    "\n"
    "### Third level\n"
    "\n"
    "A paragraph with **bold**, *italic*, ~~struck~~, `inline code`, a [link](https://example.com) and a "
    "footnote.[^1]\n"
    "\n"
    "- Bullet item\n"
    "- Another bullet\n"
    "\n"
    "1. First step\n"
    "2. Second step\n"
    "\n"
    "- [ ] Open task\n"
    "- [x] Finished task\n"
    "\n"
    "> A quote that runs long enough to wrap onto a second line of the column, so that its bar and its "
    "background can be seen along both lines.\n"
    "\n"
    "```cpp\n"
    "int main() {\n"
    "  // print the answer\n"
    "  std::printf(\"%d\\n\", 42);\n"
    "  return 0;\n"
    "}\n"
    "```\n"
    "\n"
    "[^1]: The footnote's own text.\n";

constexpr std::string_view kMediaBlocks =
    "---\n"
    "title: Media gallery\n"
    "---\n"
    "\n"
    "| Fruit | Count |\n"
    "|---|---:|\n"
    "| Apple | 3 |\n"
    "| Pear | 12 |\n"
    "\n"
    "![A picture](picture.png)\n";

constexpr std::string_view kDiagramBlocks =
    "```mermaid\n"
    "flowchart LR\n"
    "  A[Start] --> B[Review]\n"
    "  B --> C[Done]\n"
    "```\n"
    "\n"
    "---\n"
    "\n"
    "Inline $E = mc^2$ and a display formula:\n"
    "\n"
    "$$\n"
    "\\frac{a}{b} + x^2\n"
    "$$\n";

// A paragraph, then a code block taller than a page sheet.
std::string split_code_document() {
  std::string s = "Before the listing.\n\n```python\n";
  for (int i = 1; i <= 70; ++i)
    s += "value_" + std::to_string(i) + " = compute(" + std::to_string(i) + ")  # step " + std::to_string(i) + "\n";
  return s + "```\n";
}

// The gallery's folder in the run's scratch folder, with a small PNG drawn here.
std::string gallery_folder(const std::filesystem::path& scratch) {
  const std::filesystem::path folder = scratch / "nuv-snapshot-gallery";
  std::filesystem::create_directories(folder);
  QImage picture(320, 180, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      picture.setPixel(x, y, qRgb(40 + x / 2, 90 + y / 2, 200 - x / 4));
  for (int y = 60; y < 120; ++y)
    for (int x = 130; x < 190; ++x) picture.setPixel(x, y, qRgb(250, 204, 21));
  picture.save(QString::fromStdString((folder / "picture.png").string()));
  return folder.string();
}

// The reference document and its picture, copied from the test data into a
// folder of their own in the run's scratch folder; returns the document's path there.
std::string reference_document(const std::filesystem::path& scratch) {
  const std::filesystem::path data = NUV_SNAPSHOT_DATA;
  const std::filesystem::path folder = scratch / "nuv-snapshot-reference";
  std::filesystem::create_directories(folder);
  for (const char* name : {"reference.md", "reference-picture.png"})
    std::filesystem::copy_file(data / name, folder / name, std::filesystem::copy_options::overwrite_existing);
  return (folder / "reference.md").string();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool is_reference(std::string_view mode) { return mode.starts_with("reference-"); }

// The reference pictures' window height: the whole first A4 sheet in Pages.
constexpr int kReferenceHeight = 1350;

bool is_gallery(std::string_view mode) {
  return mode == "text-blocks-pages" || mode == "text-blocks-flow" || mode == "media-blocks-pages" ||
         mode == "media-blocks-flow" || mode == "diagram-blocks-pages" || mode == "diagram-blocks-flow" ||
         mode == "code-split";
}

// A document of 401 blocks: a heading and 400 paragraphs.
std::string long_document() {
  std::string s = "# A long document\n\n";
  for (int i = 1; i <= 400; ++i)
    s += "Paragraph " + std::to_string(i) + " of the long document, long enough to fill most of a line.\n\n";
  return s;
}

// A contents list changed by hand (its hash no longer matches).
constexpr std::string_view kEditedContents =
    "# Quarterly notes\n"
    "\n"
    "<!-- toc depth=2 hash=0000 -->\n"
    "**Contents**\n"
    "\n"
    "- [Next steps](#next-steps) and my own note\n"
    "<!-- /toc -->\n"
    "\n"
    "## Next steps\n"
    "\n"
    "Review the layout of the new reader before the next release.\n";

constexpr std::string_view kMermaidSource =
    "Notes before the diagram.\n"
    "\n"
    "```mermaid\n"
    "flowchart TD\n"
    "    A[Start] --> B{Ready?}\n"
    "    \n"
    "```\n";

// A table of 40 rows, a column of each alignment: Pages shows it in two
// parts, on the first sheet and the next.
std::string aligned_table_document() {
  std::string s = "# Aligned columns\n\n| Item | Centred | Amount |\n|:-----|:-------:|-------:|\n";
  for (int i = 1; i <= 40; ++i)
    s += "| item " + std::to_string(i) + " | mid " + std::to_string(i) + " | " + std::to_string(i * 3) + ".25 |\n";
  return s + "\nAfter the table.\n";
}

bool is_table(std::string_view mode) { return mode == "table-flow" || mode == "table-switch-flow"; }

// Switches the window's view once it is quiet.
void switch_when_quiet(ui::App& app, ui::WindowId id, int& status, editor_modes::EditorMode to,
                       std::function<void()> then) {
  nuv_program::testing::when_quiet(app, id, status, [&app, id, to, then = std::move(then)] {
    (void)ui::WindowHandle<EditorApp>(id).update(app, [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      editor_modes::switch_editor_mode(e, to, w, cx);
    });
    then();
  });
}

// The diagram block's source open, the cursor at its end and the completion list shown.
void open_mermaid_completion(EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
  for (const auto& editor : e.block_editors) {
    if (editor.read(cx.app()).block_type.kind != nuv_document::BlockType::Kind::Mermaid) continue;
    editor.update(cx.app(), [&](block_editor::BlockEditor& b, ui::Context<block_editor::BlockEditor>& bc) {
      b.run_mermaid_action(block_editor::MermaidMenuAction{block_editor::MermaidMenuAction::Kind::ToggleSourcePanel}, w, bc);
      if (auto source = b.mermaid().source_editor)
        source->update(cx.app(), [](source_editor::MarkupEditor& m, ui::Context<source_editor::MarkupEditor>& mc) {
          m.select_range(m.text().size(), m.text().size(), mc);
        });
      b.handle_source_completion(source_editor::SuggestionKey::Request, bc);
    });
  }
}

constexpr int kDeadlineMs = 60000;
constexpr int kQuietPolls = 5;
// How far code-split scrolls: the end of the second sheet and the start of the third in view.
constexpr float kCodeSplitScroll = 1960;

std::optional<editor_modes::EditorMode> parse_mode(std::string_view s) {
  if (s == "pages" || s == "text-blocks-pages" || s == "media-blocks-pages" || s == "diagram-blocks-pages" ||
      s == "code-split" || s == "reference-pages")
    return editor_modes::EditorMode::Pages;
  if (s == "flow" || s == "text-blocks-flow" || s == "media-blocks-flow" || s == "diagram-blocks-flow" ||
      s == "reference-flow" || s == "inspector-flow" || s == "scrollbar-flow" || s == "mermaid-completion" ||
      is_table(s))
    return editor_modes::EditorMode::Flow;
  if (s == "source" || s == "reference-source") return editor_modes::EditorMode::Source;
  if (s == "file-menu" || s == "outline" || s == "find" || s == "files" || s == "reading" || s == "toolbar-text" ||
      s == "toolbar-icons-text" || s == "contents-dialog")
    return editor_modes::EditorMode::Pages;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<editor_modes::EditorMode> mode;
  std::string_view mode_name;
  std::string out;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view key = argv[i];
    if (key == "--mode") mode = parse_mode(argv[i + 1]);
    if (key == "--mode") mode_name = argv[i + 1];
    else if (key == "--out") out = argv[i + 1];
  }
  if (!mode || out.empty()) {
    std::fputs("usage: main_window_snapshot --mode pages|flow|source|file-menu|outline|find|files|reading|toolbar-text|"
               "toolbar-icons-text|text-blocks-pages|text-blocks-flow|media-blocks-pages|media-blocks-flow|"
               "diagram-blocks-pages|diagram-blocks-flow|code-split|reference-pages|reference-flow|reference-source|"
               "inspector-flow|scrollbar-flow|contents-dialog|mermaid-completion|table-flow|table-switch-flow "
               "--out FILE.png\n",
               stderr);
    return 2;
  }
  // The documents of this run live in a folder of its own, removed at the
  // end. The Files tab shows a document's folder cut to the panel's width;
  // the unique end of the name lies past the cut, so the picture is the same
  // on every run.
  auto scratch_folder = platform::os::TempFolder::create("nuv-snapshot-workspace-of-the-open-files-", "/tmp");
  if (!scratch_folder) return 3;
  const std::filesystem::path scratch = scratch_folder->path();
  int status = 1;
  nuv_program::QtProgram program(argc, argv);
  program.check_for_updates = false;
  auto platform = program.platform([&](ui::App& app) {
    auto windows = app_runtime::main_windows(app);
    if (windows.empty()) {
      QCoreApplication::exit(3);
      return;
    }
    const ui::WindowId id = windows.front();
    (void)ui::WindowHandle<EditorApp>(id).update(app, [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      const bool sidebar = mode_name == "outline" || mode_name == "find";
      std::string path = (scratch / "quarterly-notes.md").string();
      if (mode_name == "files") {
        // Two documents on disk, one of them open in the window.
        const std::filesystem::path& folder = scratch;
        std::filesystem::create_directories(folder / "plans");
        std::ofstream(folder / "plans" / "roadmap.md") << "# Roadmap\n";
        editor_app_file_panel::panel_state(e, cx).note_document_opened((folder / "plans" / "roadmap.md").string());
      }
      std::string text(sidebar ? kOutlinedDocument : kDocument);
      if (is_gallery(mode_name)) {
        path = gallery_folder(scratch) + "/gallery.md";
        text = mode_name == "code-split"             ? split_code_document()
               : mode_name.starts_with("text-")      ? std::string(kTextBlocks)
               : mode_name.starts_with("diagram-")   ? std::string(kDiagramBlocks)
                                                     : std::string(kMediaBlocks);
      }
      if (is_reference(mode_name)) {
        path = reference_document(scratch);
        text = read_file(path);
      }
      if (mode_name == "scrollbar-flow") text = long_document();
      if (mode_name == "contents-dialog") text = std::string(kEditedContents);
      if (mode_name == "mermaid-completion") text = std::string(kMermaidSource);
      if (is_table(mode_name)) text = aligned_table_document();
      if (mode_name == "scrollbar-flow" || mode_name == "contents-dialog" || mode_name == "mermaid-completion" ||
          is_table(mode_name)) {
        // Both table pictures show one document name.
        const std::string stem = is_table(mode_name) ? std::string("aligned-table") : std::string(mode_name);
        path = (std::filesystem::path(scratch) / (stem + ".md")).string();
      }
      // Every document shown is on disk, the reference document already.
      if (!is_reference(mode_name)) {
        const std::filesystem::path at(path);
        path = nuv_program::testing::document_on_disk(at.parent_path(), at.filename().string(), text);
      }
      e.install_document_text(path, text, cx);
      if (mode_name == "files") {
        e.show_left_sidebar = true;
        editor_app_chrome::set_sidebar_tab(e, editor_app_chrome::SidebarTab::Files, cx);
      }
      if (mode_name == "reading" || mode_name == "inspector-flow") e.editing_enabled = false;
      // The inspector only where the picture is about it.
      e.show_right_sidebar = mode_name == "inspector-flow";
      if (mode_name == "toolbar-text") e.toolbar_display_mode = 0;
      if (mode_name == "toolbar-icons-text") e.toolbar_display_mode = 2;
      editor_modes::set_editor_mode(e, *mode, w, cx);
      if (mode_name == "reference-source") editor_modes::toggle_source_preview(e, w, cx);
      e.set_status("Ready", nuv::editor_app::StatusKind::Neutral);
      if (mode_name == "file-menu") e.title_menu_state[0] = 0;  // the File menu open
      if (mode_name == "outline") {
        e.show_left_sidebar = true;
        editor_app_chrome::set_sidebar_tab(e, editor_app_chrome::SidebarTab::Outline, cx);
      }
      if (mode_name == "contents-dialog")
        if (auto* hooks = cx.app().try_global<nuv::editor_app::EditorAppHooks>(); hooks && hooks->open_contents_dialog)
          hooks->open_contents_dialog(e, w, cx);
      if (mode_name == "mermaid-completion") open_mermaid_completion(e, w, cx);
      if (mode_name == "find") {
        editor_app_chrome::open_find(e, w, cx);
        e.find_input.update(cx.app(), [](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
          t.set_text("layout", text_input::Placement::End, c);
        });
        editor_app_chrome::find_next(e, false, w, cx);
      }
    });
    if (is_reference(mode_name))
      if (QWindow* native = ui::qt::native_window(app, id)) native->resize(native->width(), kReferenceHeight);
    if (mode_name == "scrollbar-flow") {
      // Once the rows are laid out, the middle of the document brought into view.
      QTimer::singleShot(1500, [&app, id, &out, &status] {
        (void)ui::WindowHandle<EditorApp>(id).update(app, [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
          if (auto* hooks = cx.app().try_global<nuv::editor_app::EditorAppHooks>(); hooks && hooks->ensure_block_laid_out)
            hooks->ensure_block_laid_out(e, 200, cx.app());
          w.refresh();
          cx.notify();
        });
        nuv_program::testing::save_when_quiet(app, id, out, status, kQuietPolls, kDeadlineMs);
      });
      return;
    }
    if (mode_name == "table-switch-flow") {
      // Each view drawn before the next switch; the picture once Flow is back.
      switch_when_quiet(app, id, status, editor_modes::EditorMode::Pages, [&app, id, &out, &status] {
        switch_when_quiet(app, id, status, editor_modes::EditorMode::Flow, [&app, id, &out, &status] {
          nuv_program::testing::save_when_quiet(app, id, out, status, kQuietPolls, kDeadlineMs);
        });
      });
      return;
    }
    if (mode_name != "code-split") {
      nuv_program::testing::save_when_quiet(app, id, out, status, kQuietPolls, kDeadlineMs);
      return;
    }
    // Once the sheets are laid out, scrolled to where the first one ends.
    QTimer::singleShot(1500, [&app, id, &out, &status] {
      (void)ui::WindowHandle<EditorApp>(id).update(app, [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
        e.canvas_scroll_handle.set_offset({0, -kCodeSplitScroll});
        w.refresh();
        cx.notify();
      });
      nuv_program::testing::save_when_quiet(app, id, out, status, kQuietPolls, kDeadlineMs);
    });
  });
  app_runtime::program_main({"nuv"}, markdown_diff::run_diff_command, platform,
                            nuv_program::register_application_listeners);
  return status;
}
