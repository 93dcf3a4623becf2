/*
 * Inserts a table, an image or a Mermaid diagram as one new block beside the block the user is at.
 * The three commands share one path: the edit gate is asked before anything is built, insert_block
 * puts the block in, and only then do the focus, the status line and the scroll position follow. A
 * refusal on the way returns early and leaves the focus where it was. The diagram alone has a
 * second path, which replaces a lone empty paragraph through a block range edit.
 */
#include "editor_app_selection/insertion.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>
#include <vector>

#include "text_input/text_input.h"

namespace nuv::editor_app::insertion {

namespace be = block_editor;

namespace {

// The shared pipeline: the new block goes in at `n`; false when the source
// could not take it (the status says why). The source and the caches kept
// per block take the one block, the other editors stay as they are.
bool insert_block(EditorApp& w, std::size_t n, const nd::BlockData& block, std::string_view unsafe,
                  BlockEditorHandle& created, ui::Context<EditorApp>& cx) {
  // An empty result means nothing was inserted. `created` is then left unset, so callers must
  // return before they use it.
  std::optional<BlockEditorHandle> editor = w.insert_block_at(n, block, unsafe, cx);
  if (!editor) return false;
  created = *editor;
  // A window without a source still holds an edit now; one with a source
  // has it marked by the splice (and its review lists, when they changed,
  // by the insertion's bookkeeping).
  if (!w.markdown_source) w.mark_dirty_and_refresh_source(w.rich_document);
  w.refresh_history_baseline(cx.app());
  return true;
}

}  // namespace

// Judges by the name alone and never opens the file. "a/photo.PNG" gives ".PNG", then "png", and
// is accepted. A name without an extension, one that ends in a dot, and a bare ".png", which the
// standard library takes as a file name with no extension, all stop at the length test.
bool image_kind_for_path(std::string_view path) {
  const std::string ext = std::filesystem::path(path).extension().string();
  if (ext.size() < 2) return false;
  std::string lower;
  for (char c : ext.substr(1)) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  static constexpr std::array<std::string_view, 6> kinds = {"png", "jpg", "jpeg", "gif", "webp", "svg"};
  return std::ranges::find(kinds, lower) != kinds.end();
}

void insert_table(EditorApp& w, ui::Window& window, ui::Context<EditorApp>& cx) {
  if (!w.ensure_editable(kDocumentEditAction, kInsertingTable, cx)) return;
  ui::App& app = cx.app();
  std::size_t n = w.block_editors.size();
  std::optional<std::size_t> focused;
  // The keyboard focus decides first. The window's remembered block counts only when no editor has
  // the focus, and only if its index still lies in the list. With neither, `n` stays at the block
  // count and the table is appended.
  for (std::size_t i = 0; i < w.block_editors.size() && !focused; ++i)
    if (w.block_editors[i].read(app).focus_handle.is_focused(window)) focused = i;
  if (!focused && w.focused_block && *w.focused_block < w.block_editors.size()) focused = w.focused_block;
  if (focused) n = *focused + 1;
  nd::BlockData table;
  table.block_type = nd::BlockType::table({"Header 1", "Header 2", "Header 3"}, {{"", "", ""}, {"", "", ""}},
                                          {nd::BlockAlignment::Left, nd::BlockAlignment::Left, nd::BlockAlignment::Left});
  BlockEditorHandle created;
  if (!insert_block(w, n, table, kTableUnsafe, created, cx)) return;
  // The cell editors may not exist yet right after the insertion, and the focus below needs the
  // first one, so they are built here when the table has no rows.
  created.update(app, [](be::BlockEditor& t, ui::Context<be::BlockEditor>& c) {
    if (t.table().table_rows.empty()) t.rebuild_table_cells(c);
  });
  const be::BlockEditor& e = created.read(app);
  if (!e.table().table_rows.empty() && !e.table().table_rows[0].empty()) {
    // The first header holds a placeholder: it is selected, so that what
    // the user types replaces it.
    e.table().table_rows[0][0].update(
        app, [](text_input::TextInput& input, ui::Context<text_input::TextInput>& c) { input.select_all(c); });
    const ui::FocusHandle cell = e.table().table_rows[0][0].read(app).focus_handle;
    cell.focus(window);
    w.focus_on_next_frame(cell, window, cx);
  }
  w.set_status(kInsertedTable, StatusKind::Success);
  w.reveal_block_on_next_frame(std::min(n, w.block_editors.size() - 1), window, cx);
  cx.notify();
}

void insert_image(EditorApp& w, std::size_t after_block, std::string alt, std::string source, ui::Window& window,
                  ui::Context<EditorApp>& cx) {
  if (!w.ensure_editable(kDocumentEditAction, kInsertingImage, cx)) return;
  // With 3 blocks, `after_block` 0 inserts at 1, while 2 or 7 inserts at 3, which appends.
  const std::size_t n = std::min(after_block + 1, w.block_editors.size());
  nd::BlockData image;
  image.block_type = nd::BlockType::image(std::move(source), std::nullopt);
  image.text = std::move(alt);
  BlockEditorHandle created;
  if (!insert_block(w, n, image, kImageUnsafe, created, cx)) return;
  ui::App& app = cx.app();
  created.update(app, [](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
    // An empty selection at the text's end is a caret there. With an empty alt text it is offset
    // 0.
    e.selection = {e.text.size(), e.text.size()};
    e.reversed = false;
    c.notify();
  });
  const ui::FocusHandle focus = created.read(app).focus_handle;
  focus.focus(window);
  w.focus_on_next_frame(focus, window, cx);
  w.set_status(kInsertedImage, StatusKind::Success);
  w.reveal_block_on_next_frame(n, window, cx);
  cx.notify();
}

bool insert_mermaid_block(EditorApp& w, std::optional<std::size_t> anchor, std::string text, ui::Window& window,
                          ui::Context<EditorApp>& cx) {
  if (!w.ensure_editable(kDocumentEditAction, kInsertingDiagram, cx)) return false;
  ui::App& app = cx.app();
  const std::vector<nd::BlockData>& current = w.collect_block_contents(app);
  nd::BlockData diagram;
  diagram.block_type = nd::BlockType::mermaid();
  diagram.text = std::move(text);
  // The fence body ends with a line feed, as a parsed Mermaid block's does.
  if (!diagram.text.ends_with('\n')) diagram.text.edit().push_back('\n');
  std::size_t n = 0;
  if (current.size() == 1 && current[0].block_type.kind == nd::BlockType::Kind::Paragraph && current[0].text.empty()) {
    // The diagram takes the place of the document's only, empty paragraph.
    const std::size_t blocks_before = w.block_editors.size();
    w.apply_block_range_edit(BlockRangeEdit{{diagram}, 0, 0, 0, 0, false}, window, cx);
    // Success is read from the document itself: one block was exchanged for one, so the count must
    // be unchanged and block 0 must now be a Mermaid block.
    if (w.block_editors.size() != blocks_before || w.blocks().empty() ||
        w.blocks()[0].block_type.kind != nd::BlockType::Kind::Mermaid)
      return false;
  } else {
    if (!anchor) {
      for (std::size_t i = 0; i < w.block_editors.size() && !anchor; ++i)
        if (w.block_editors[i].read(app).focus_handle.is_focused(window)) anchor = i;
      if (!anchor && w.focused_block && *w.focused_block < w.block_editors.size()) anchor = w.focused_block;
    }
    // A given anchor past the end is clamped, so the diagram is appended.
    n = anchor ? std::min(*anchor + 1, w.block_editors.size()) : w.block_editors.size();
    BlockEditorHandle created;
    if (!insert_block(w, n, diagram, kDiagramUnsafe, created, cx)) {
      cx.notify();
      return false;
    }
  }
  w.focused_block = n;
  w.set_status(kInsertedDiagram, StatusKind::Success);
  // In Source mode the block editors are not what the user types in, so the source text is brought
  // up to date with the new block before its editor gets the focus.
  if (w.view_mode == ViewMode::Source) {
    w.sync_source_from_blocks(false, cx);
    const ui::FocusHandle focus = w.source_editor.read(app).focus_handle();
    focus.focus(window);
    w.focus_on_next_frame(focus, window, cx);
  } else if (n < w.block_editors.size()) {
    const ui::FocusHandle focus = w.block_editors[n].read(app).focus_handle;
    focus.focus(window);
    w.focus_on_next_frame(focus, window, cx);
  }
  w.reveal_block_on_next_frame(std::min(n, w.block_editors.size() - 1), window, cx);
  cx.notify();
  return true;
}

}  // namespace nuv::editor_app::insertion
