// One side of a copy between two running editors through the system
// clipboard. Started with `copy`, the program opens the document, selects
// all of it and copies, tells so through the READY file and keeps running
// (it owns the clipboard's content) until the DONE file appears. Started with
// `paste`, it opens its document, waits for READY, pastes at the end of its
// first block and checks what arrived: the blocks with their kinds and the
// alignment that only the block record carries, and the plain Markdown that
// other programs read. Exits 0 when everything arrived.
//
//   clipboard_session copy FILE.md READY DONE
//   clipboard_session paste FILE.md READY
#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app_runtime/main_window.h"
#include "app_runtime/program.h"
#include "editor_app/editor_app.h"
#include "markdown_diff/markdown_diff.h"
#include "nuv/editor_program.h"
#include "nuv/qt_program.h"
#include "platform/ui/qt/qt_platform.h"

namespace {

namespace ui = platform::ui;
namespace be = block_editor;
namespace nd = nuv_document;
using nuv::editor_app::EditorApp;

constexpr int kDeadlineMs = 60000;

bool shown(ui::App& app, ui::WindowId id, const std::string& first_text) {
  ui::Window* w = app.window(id);
  if (!w) return false;
  const auto* e = static_cast<const EditorApp*>(w->root().entity.cell()->value());
  return !e->block_editors.empty() && e->block_editors[0].read(app).text == first_text && !w->is_dirty();
}

void emit_in_block(ui::App& app, ui::WindowId id, std::size_t block, be::BlockEditorEvent event) {
  ui::WindowHandle<EditorApp>(id).update(app, [&](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) {
    e.block_editors.at(block).update(app, [&](be::BlockEditor&, ui::Context<be::BlockEditor>& c) { c.emit(event); });
  });
}

// What the paste must give: the target's paragraph, then the copied blocks.
std::string check_pasted(ui::App& app, ui::WindowId id) {
  const EditorApp& e = ui::WindowHandle<EditorApp>(id).root(app).value().read(app);
  std::vector<nd::BlockData> blocks;
  for (const auto& b : e.block_editors) blocks.push_back(b.read(app).block_data());
  if (blocks.size() != 4) {
    auto item = app.clipboard().read();
    return "expected 4 blocks, found " + std::to_string(blocks.size()) + " (editing " +
           (e.editing_enabled ? "on" : "off") + ", status \"" + e.status_message + "\", clipboard " +
           (item && item->text() ? "\"" + *item->text() + "\"" : std::string("empty")) +
           (item && item->metadata() ? " with the block record)" : ")");
  }
  if (blocks[0].text != "Target paragraph.") return "the target's paragraph changed: " + std::string(blocks[0].text);
  if (!blocks[1].block_type.is_heading() || blocks[1].text != "Copied title")
    return "no heading: " + std::string(blocks[1].text);
  if (blocks[2].text != "A centred paragraph." || blocks[2].alignment != nd::BlockAlignment::Center)
    return "the centred paragraph lost its alignment (no block record crossed)";
  if (blocks[3].block_type.kind != nd::BlockType::Kind::BulletList)
    return "no list item: " + std::string(blocks[3].text);
  if (e.status_message != "Pasted Markdown") return "status: " + e.status_message;
  auto item = app.clipboard().read();
  const std::string markdown = "# Copied title\n\nA centred paragraph.\n\n* an item\n\n";
  if (!item || item->text() != markdown) return "other programs would not read the Markdown text";
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: clipboard_session copy|paste FILE.md READY [DONE]\n", stderr);
    return 2;
  }
  const std::string mode = argv[1], document = argv[2], ready = argv[3];
  const std::string done = argc > 4 ? argv[4] : "";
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
    auto* poll = new QTimer(QCoreApplication::instance());  // deleted with the application
    auto stage = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [&app, id, stage, &mode, &ready, &done, &status] {
      if (mode == "copy") {
        if (*stage == 0 && shown(app, id, "Copied title")) {
          emit_in_block(app, id, 0, be::BlockEditorEvent{be::events::SelectAllBlocks{}});
          emit_in_block(app, id, 0, be::BlockEditorEvent{be::events::CopySelection{}});
          std::FILE* f = std::fopen(ready.c_str(), "w");
          if (f) std::fclose(f);
          *stage = 1;
        } else if (*stage == 1 && std::filesystem::exists(done)) {
          status = 0;
          QCoreApplication::exit(0);
        }
        return;
      }
      if (*stage == 0 && shown(app, id, "Target paragraph.") && std::filesystem::exists(ready)) {
        ui::WindowHandle<EditorApp>(id).update(app, [&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
          // A document opened from the command line starts for reading:
          // unlocked as the button beside the file name does.
          e.editing_enabled = true;
          e.sync_block_editor_modes(cx);
          e.apply_edit_permission_to_inputs(cx);
          e.block_editors.at(0).update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
            b.set_caret(b.text.size(), c);
            b.paste(c);
          });
        });
        *stage = 1;
      } else if (*stage == 1) {
        const std::string problem = check_pasted(app, id);
        if (!problem.empty()) std::fprintf(stderr, "clipboard_session: %s\n", problem.c_str());
        status = problem.empty() ? 0 : 4;
        QCoreApplication::exit(status);
      }
    });
    poll->start(100);
    QTimer::singleShot(kDeadlineMs, [&status] {
      std::fputs("clipboard_session: timed out\n", stderr);
      status = 6;
      QCoreApplication::exit(6);
    });
  });
  app_runtime::program_main({"nuv", document}, markdown_diff::run_diff_command, platform,
                            nuv_program::register_application_listeners);
  return status;
}
