// Installing a document whose text was read and parsed away from the UI
// thread and whose block editors were built beforehand: the window takes the
// parse as it is instead of reading the text again.
#include <algorithm>

#include "document_style/front_matter.h"
#include "editor_app/editor_app.h"
#include "editor_app/replace_stretch.h"
#include "review/carry.h"

namespace nuv::editor_app {

void EditorApp::apply_loaded_front_matter(const nd::FrontMatter* front_matter, bool apply_style,
                                          ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  // 1. The entries without the style keys (the style is held by the window).
  review_state.fields = front_matter ? front_matter->fields : std::vector<nd::FrontMatterField>{};
  document_style::strip_style_keys(review_state.fields);
  // 2. The style the document names.
  if (apply_style) {
    auto preset = [&]() -> std::uint8_t {
      if (front_matter)
        for (const nd::FrontMatterField& f : front_matter->fields)
          if (f.key == document_style::kStylePresetKey) {
            auto p = document_style::preset_from_name(f.value);
            return p ? static_cast<std::uint8_t>(*p) : std::uint8_t{4};
          }
      return 4;
    };
    const bool names_font = front_matter && (front_matter->font_family || front_matter->base_font_size);
    const bool has_snapshot =
        front_matter && std::any_of(front_matter->fields.begin(), front_matter->fields.end(), [](const auto& f) {
          return f.key == document_style::kStyleSnapshotKey;
        });
    if (names_font || has_snapshot) {
      style_embedded = true;
      style_preset = preset();
    } else {
      style_embedded = false;
    }
    if (front_matter && front_matter->font_family)
      document_font_family = document_style::normalize_font_family(*front_matter->font_family);
    if (front_matter && front_matter->base_font_size)
      base_font_size = std::clamp(*front_matter->base_font_size, 10.0f, 32.0f);
  }
  // 3. The header and footer show their text in the document's family.
  for (auto* input : {&header_input, &footer_input})
    input->update(app, [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
      if (t.font_family != document_font_family) t.set_font_family(document_font_family, c);
    });
}

std::optional<EditorApp::PreparedCopies> EditorApp::prepare_copies(const std::vector<nd::BlockData>& blocks) {
  if (blocks.size() <= kLargeDocumentBlocks) return std::nullopt;
  return PreparedCopies{blocks.size(), footnote_numbers_of(blocks)};
}

void EditorApp::install_prepared_document(std::string path,
                                          std::optional<std::pair<std::string, nd::ParsedDocument>> source,
                                          std::vector<nd::BlockData> blocks, std::vector<BlockEditorHandle> editors,
                                          ui::Context<EditorApp>& cx) {
  install_prepared_document(std::move(path), std::move(source), std::move(blocks), std::move(editors), std::nullopt,
                            cx);
}

void EditorApp::install_prepared_document(std::string path,
                                          std::optional<std::pair<std::string, nd::ParsedDocument>> source,
                                          std::vector<nd::BlockData> blocks, std::vector<BlockEditorHandle> editors,
                                          std::optional<PreparedCopies> copies, ui::Context<EditorApp>& cx) {
  ++load_generation;
  // The same document read again (from disk after an outside edit) with the
  // review lines the window holds: they name the blocks the window has now.
  std::optional<ReviewCarry> review;
  if (const nd::FrontMatter* read = source && source->second.front_matter ? &*source->second.front_matter : nullptr;
      read && (!read->comments.empty() || !read->revisions.empty()) && read->comments == review_state.comments &&
      read->revisions == review_state.revisions && document_path(cx.app()) == path)
    review = review_carry(cx.app());
  document_path_input.update(cx.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
    t.set_text(path, text_input::Placement::End, c);
  });

  // The front-matter entries; the style is the caller's. The review lists
  // are taken once the blocks are in.
  const nd::FrontMatter* front_matter = source && source->second.front_matter ? &*source->second.front_matter : nullptr;
  apply_loaded_front_matter(front_matter, false, cx);
  std::vector<nd::FrontMatterComment> comments = front_matter ? front_matter->comments : decltype(comments){};
  std::vector<nd::FrontMatterRevision> revisions = front_matter ? front_matter->revisions : decltype(revisions){};

  // The saved baseline and the cached source share the text read until
  // the first edit.
  SharedString baseline;
  const bool blocks_of_parse = source && blocks.empty();
  if (source) {
    auto text = std::make_shared<std::string>(std::move(source->first));
    baseline = std::shared_ptr<const std::string>(text);
    markdown_source.emplace(std::move(text), parse_mode(), std::move(source->second));
  } else {
    markdown_source.reset();
  }

  block_editors = std::move(editors);
  keep_room(block_editors);
  sync_block_list_items();
  const std::vector<nd::BlockData>& installed = blocks_of_parse ? markdown_source->parse().blocks : blocks;
  if (copies && copies->block_count != installed.size()) copies.reset();  // not made of these blocks
  // The editors were built for this document: showing the prepared numbers,
  // or none.
  if (copies)
    give_footnote_numbers(copies->footnote_numbers, cx.app(), {0, block_editors.size()}, copies->footnote_numbers);
  else
    refresh_footnote_numbers(installed, cx.app(), {0, block_editors.size()});
  if (blocks_of_parse) markdown_source->hand_blocks_to(blocks_);
  else set_blocks(std::move(blocks));
  sync_block_editor_modes(cx);
  focused_block.reset();
  cross_block_selection.reset();
  typewriter_request.reset();
  // The editors were built for this document, with its folder.
  block_editors_fresh_ = true;
  reattach_block_editors(std::size_t{0}, cx);
  replace_reviewed_state(std::move(comments), std::move(revisions), false, cx);
  const std::size_t lost = review ? carry_review_data(std::move(*review), cx) : 0;
  if (view_mode == ViewMode::Source) sync_source_from_blocks(false, cx);
  history.reset(snapshot_from_blocks(blocks_.all()));
  saved_markdown = baseline ? std::move(baseline) : SharedString(document_markdown(cx.app()));
  saved_style = SavedStyle{document_font_family, role_overrides, base_font_size, style_preset};
  unsaved_origin = false;
  invalidate_caches();
  prepare_first_edit(cx);
  if (lost > 0) set_status(review::lost_blocks_text(lost), StatusKind::Warning);
  cx.notify();
}

}  // namespace nuv::editor_app
