// Installing a document whose text was read and parsed away from the UI
// thread and whose block editors were built beforehand: the window takes the
// parse as it is instead of reading the text again.
#include <algorithm>

#include "editor_app/editor_app.h"

namespace nuv::editor_app {

void EditorApp::install_prepared_document(std::string path,
                                          std::optional<std::pair<std::string, nd::ParsedDocument>> source,
                                          std::vector<nd::BlockData> blocks, std::vector<BlockEditorHandle> editors,
                                          ui::Context<EditorApp>& cx) {
  ++load_generation;
  document_path_input.update(cx.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
    t.set_text(path, text_input::Placement::End, c);
  });

  // The review data of the front matter; the tracking switch stays.
  bool tracking = review_state.tracking;
  review_state.comments.clear();
  review_state.revisions.clear();
  review_state.fields.clear();
  if (source && source->second.front_matter) {
    const nd::FrontMatter& fm = *source->second.front_matter;
    review_state.comments = fm.comments;
    review_state.revisions = fm.revisions;
    review_state.fields = fm.fields;
  }
  review_state.comments_visible = !review_state.comments.empty();
  review_state.selected_comment.reset();
  review_state.selected_change.reset();
  review_state.tracking = tracking;

  std::optional<std::string> baseline;
  if (source) {
    baseline = source->first;
    markdown_source.emplace(std::move(source->first), parse_mode(), std::move(source->second));
  } else {
    markdown_source.reset();
  }

  block_editors = std::move(editors);
  sync_block_list_items();
  refresh_footnote_numbers(blocks, cx.app());
  set_blocks(std::move(blocks));
  sync_block_editor_modes(cx);
  review_state.blocks = blocks_;
  focused_block.reset();
  cross_block_selection.reset();
  typewriter_request.reset();
  resubscribe_block_editors(cx);
  if (view_mode == ViewMode::Source) sync_source_from_blocks(false, cx);
  history.reset(snapshot_from_blocks(blocks_));
  saved_markdown = baseline ? std::move(*baseline) : document_markdown(cx.app());
  saved_style = SavedStyle{document_font_family, role_overrides, base_font_size, style_preset};
  unsaved_origin = false;
  invalidate_caches();
  cx.notify();
}

}  // namespace nuv::editor_app
