// PDF export of a main window: the page layout input read from the window
// (its blocks with footnotes numbered, the Pages pagination of exactly those
// blocks, style, paper, margins, header and footer) and the PDF builder of
// the export job.
#include <filesystem>

#include "document_style/front_matter.h"
#include "editor_app_export/export_app.h"
#include "export/footnotes.h"
#include "export/page_layout.h"

namespace nuv::editor_app::export_print {

namespace {

namespace ep = ::export_print;

ep::ExportPagination owned_pagination(const PageLayout& layout) {
  ep::ExportPagination out;
  if (!layout.pages) return out;
  out.reserve(layout.pages->size());
  for (const Page& page : *layout.pages) {
    std::vector<ep::ExportPageItem> items;
    items.reserve(page.size());
    for (const PageItem& item : page) {
      using E = ep::ExportPageItem;
      auto& value = items.emplace_back().value;
      std::visit(
          [&](const auto& it) {
            using T = std::decay_t<decltype(it)>;
            if constexpr (std::is_same_v<T, PageItem::TableRows>) {
              value.emplace<E::TableRows>(E::TableRows{it.block_index, it.fragment_index, it.first_row, it.end_row});
            } else if constexpr (std::is_same_v<T, PageItem::TableRowLines>) {
              value.emplace<E::TableRowLines>(E::TableRowLines{it.first_line, it.end_line, it.block_index,
                                                               it.fragment_index, it.first_row, it.end_row});
            } else if constexpr (std::is_same_v<T, PageItem::Block>) {
              value.emplace<E::Block>(E::Block{it.block_index});
            } else {
              value.emplace<E::CodeLines>(E::CodeLines{it.text, it.block_index, it.chunk_index, it.start, it.end,
                                                       it.last});
            }
          },
          item.value);
    }
    out.push_back(std::move(items));
  }
  return out;
}

// The pagination of `blocks` as the Pages view would lay them out: the
// window's own block views stand aside for temporary ones made from the
// blocks, and come back with the window's pagination state afterwards.
PageLayout paginate_blocks(EditorApp& e, std::span<const nuv_document::BlockData> blocks,
                           const std::optional<std::string>& folder, ui::Window& window, ui::Context<EditorApp>& cx) {
  std::vector<BlockEditorHandle> temporary;
  temporary.reserve(blocks.size());
  for (const nuv_document::BlockData& block : blocks)
    temporary.push_back(e.spawn_block_editor_for_data(cx.app(), block, folder));
  // A new view learns its picture's size only when the picture has loaded,
  // later; until then it would be measured as a placeholder box. The
  // window's own view of the same picture knows the size already.
  for (std::size_t i = 0; i < temporary.size() && i < e.block_editors.size(); ++i) {
    const block_editor::BlockEditor& own = e.block_editors[i].read(cx.app());
    const block_editor::ImagePart* picture = own.image_if_any();
    if (own.block_type.kind != nuv_document::BlockType::Kind::Image || !picture || !picture->image_size) continue;
    const std::string src(own.block_type.src());
    const auto size = picture->image_size;
    temporary[i].update(cx.app(), [&](block_editor::BlockEditor& view, ui::Context<block_editor::BlockEditor>&) {
      if (view.block_type.kind == nuv_document::BlockType::Kind::Image && view.block_type.src() == src)
        view.image().image_size = size;
    });
  }
  std::vector<BlockEditorHandle> own = std::move(e.block_editors);
  std::optional<PaginationCache> own_cache = std::move(e.pagination_cache);
  std::shared_ptr<PageMeasureState> own_state = std::move(e.page_measure_state);
  e.block_editors = std::move(temporary);
  e.pagination_cache.reset();
  e.page_measure_state.reset();
  PageLayout layout = e.paginate_pages(window, cx);
  e.block_editors = std::move(own);
  e.pagination_cache = std::move(own_cache);
  e.page_measure_state = std::move(own_state);
  return layout;
}

}  // namespace

::export_print::PageLayoutInput pdf_layout_input(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  ep::PageLayoutInput in;
  std::optional<std::string> folder;
  if (auto path = saved_document_path(e, app)) {
    const std::string parent = std::filesystem::path(*path).parent_path().string();
    if (!parent.empty()) folder = parent;
  }
  in.document_folder = folder;
  in.blocks = window_blocks(e, app);
  // Numbered footnotes change the blocks' text, and in Flow the window's
  // views are laid out for the flowing column: both paginate fresh views.
  if (auto numbered = ep::number_footnotes_for_pages(in.blocks)) {
    in.blocks = std::move(*numbered);
    in.pages = owned_pagination(paginate_blocks(e, in.blocks, folder, window, cx));
  } else if (e.view_mode == ViewMode::Flow && e.editing_enabled) {
    in.pages = owned_pagination(paginate_blocks(e, in.blocks, folder, window, cx));
  } else {
    in.pages = owned_pagination(e.paginate_pages(window, cx));
  }
  in.style = window_style(e);
  in.paper = window_paper(e);
  in.margins = window_margins(e);
  in.mermaid_adapt_to_page = e.mermaid_adapt_to_page;
  in.metadata = document_style::metadata_with_style(e.review_front_matter(), in.style, e.style_embedded).fields;
  in.header = e.header_input.read(app).text;
  in.footer = e.footer_input.read(app).text;
  return in;
}

std::expected<std::string, std::string> render_window_pdf(EditorApp& e, ui::Window& window,
                                                          ui::Context<EditorApp>& cx) {
  const ep::PageLayoutInput input = pdf_layout_input(e, window, cx);
  return ep::render_pdf(input, cx.app().text_system(), ep::system_font_locator());
}

std::optional<std::string> write_pdf_export(EditorApp& e, file_access::ExportCapture capture,
                                            ui::Context<EditorApp>& cx) {
  ui::Window* window = cx.app().window(e.window_id);
  if (!window) return std::string("window handle unavailable");
  auto bytes = render_window_pdf(e, *window, cx);
  if (!bytes) return bytes.error();
  auto written = file_access::write_export_output(std::move(capture), *bytes);
  if (!written) return std::string(kFailedToSavePdf) + written.error().message;
  return std::nullopt;
}

}  // namespace nuv::editor_app::export_print
