// The owned snapshot of a window that export and print jobs compare the live
// window against, the input files fingerprinted with it, and the facts of
// the window (paths, style, paper) that the builders read.
#include <cmath>
#include <filesystem>

#include "document_package/package.h"
#include "document_style/front_matter.h"
#include "editor_app_export/export_app.h"
#include "export/html_writer.h"
#include "nuv_document/lib.h"
#include "nuv_document/state.h"

namespace nuv::editor_app::export_print {

namespace {

// Returns a view into the argument, so the underlying text must outlive the result. Input made of
// blanks alone gives an empty view.
std::string_view trim_blanks(std::string_view s) {
  const std::size_t start = s.find_first_not_of(" \t\r\n\f\v");
  if (start == std::string_view::npos) return {};
  const std::size_t end = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(start, end - start + 1);
}

bool same_float(float a, float b) { return a == b; }  // NaN never equals

}  // namespace

std::optional<std::string> saved_document_path(EditorApp& e, ui::App& app) {
  // The trimmed view is copied within the same expression, so it remains valid even if
  // document_path returns a temporary.
  const std::string text(trim_blanks(e.document_path(app)));
  if (nuv_document::state::is_untitled_document_name(text)) return std::nullopt;
  return text;
}

::export_print::Paper window_paper(const EditorApp& e) {
  ::export_print::Paper paper;
  // The stored number is clamped before the cast, so a value such as 9 becomes 6 and not an
  // enumerator that does not exist.
  paper.kind = static_cast<::export_print::PaperKind>(std::min<std::uint32_t>(e.paper_size, 6));
  paper.custom_width = e.custom_paper_width;
  return paper;
}

::export_print::Margins window_margins(const EditorApp& e) {
  ::export_print::Margins margins;
  // Clamped like the paper kind, here to 3. The custom sides are copied for every preset.
  margins.preset = static_cast<::export_print::MarginPreset>(std::min<std::uint32_t>(e.margin_preset, 3));
  margins.custom_left = e.custom_margins.first;
  margins.custom_right = e.custom_margins.second;
  return margins;
}

std::pair<float, float> page_content_size(const EditorApp& e) {
  const ::export_print::PageGeometry g = ::export_print::page_geometry(window_paper(e), window_margins(e));
  // Both sides are kept at 1 pixel or more: a sheet 100 pixels high would otherwise give -12.
  return {std::max(g.text_width_px, 1.0f), std::max(g.sheet_height_px - 112.0f, 1.0f)};
}

std::vector<nuv_document::BlockData> window_blocks(EditorApp& e, ui::App& app) {
  std::vector<nuv_document::BlockData> blocks;
  blocks.reserve(e.block_editors.size());
  // All editors are flushed before any is collected, so the blocks are gathered after every flush
  // has taken effect.
  for (const BlockEditorHandle& editor : e.block_editors) e.flush_block_editor(editor, app);
  for (const BlockEditorHandle& editor : e.block_editors) e.collect_block_data(editor, blocks, app);
  return blocks;
}

// Gathers fenced and plain code blocks in document order. The type is kept beside the text, so a
// change of block type alone also makes two snapshots differ.
std::vector<std::pair<nuv_document::BlockType, std::string>> collect_code_blocks(EditorApp& e, ui::App& app) {
  using K = nuv_document::BlockType::Kind;
  std::vector<std::pair<nuv_document::BlockType, std::string>> out;
  for (const BlockEditorHandle& editor : e.block_editors) {
    const block_editor::BlockEditor& b = editor.read(app);
    if (b.block_type.kind == K::FencedCodeBlock || b.block_type.kind == K::CodeBlock) {
      out.emplace_back(b.block_type, b.text);
    }
  }
  return out;
}

std::vector<std::string> export_input_paths(EditorApp& e, ui::App& app) {
  std::vector<std::string> paths;
  const std::optional<std::string> document = saved_document_path(e, app);
  // The first entry is reserved for the document and is empty when it has no saved path. Callers
  // that need real files must drop it, as capture_export_target does.
  paths.push_back(document.value_or(std::string()));
  std::string base = ".";
  if (document) {
    const std::string parent = std::filesystem::path(*document).parent_path().string();
    // A bare name such as notes.md has no parent, so the base stays at the current folder.
    if (!parent.empty()) base = parent;
  }
  const std::optional<std::string> folder = base;
  for (const std::string& destination : nuv_package::image_destinations(e.document_markdown(app))) {
    const std::string_view trimmed = trim_blanks(destination);
    // Embedded and web images have no local file to fingerprint.
    if (trimmed.starts_with("data:") || trimmed.starts_with("http://") || trimmed.starts_with("https://")) continue;
    // Destinations that do not resolve to a path are left out of the list without an error.
    if (auto path = ::export_print::resolve_html_image_path(trimmed, folder)) paths.push_back(std::move(*path));
  }
  return paths;
}

// Copies everything the comparison needs, so the snapshot stays valid while the window is edited.
// A new setting that affects the output has to be captured here and compared in snapshots_match.
ExportSnapshot capture_export_snapshot(EditorApp& e, ui::App& app) {
  ExportSnapshot s;
  s.document_path = e.document_path(app);
  s.markdown = e.document_markdown(app);
  s.style = window_style(e);
  // Uses the style stored just above, so the style must be captured first.
  s.front_matter = document_style::metadata_with_style(e.review_front_matter(), s.style, e.style_embedded);
  s.header_text = e.header_input.read(app).text;
  s.footer_text = e.footer_input.read(app).text;
  s.code_blocks = collect_code_blocks(e, app);
  // Fingerprints are taken anew for each capture, so a re-check also covers the image files and
  // not just the editor's state.
  for (const std::string& path : export_input_paths(e, app)) s.inputs.push_back(atomic_file::input_fingerprint(path));
  s.paper_kind = e.paper_size;
  s.custom_paper_width = e.custom_paper_width;
  s.generation = e.edit_generation;
  s.margin_kind = e.margin_preset;
  s.custom_left = e.custom_margins.first;
  s.custom_right = e.custom_margins.second;
  s.mermaid_adapt_to_page = e.mermaid_adapt_to_page;
  return s;
}

// Compares the edit generation first, which settles most edits before any long text is compared.
bool snapshots_match(const ExportSnapshot& a, const ExportSnapshot& b) {
  if (a.generation != b.generation || a.document_path != b.document_path || a.markdown != b.markdown) return false;
  if (!(a.front_matter == b.front_matter) || !(a.style == b.style)) return false;
  if (a.header_text != b.header_text || a.footer_text != b.footer_text) return false;
  constexpr std::uint32_t kCustomPaper = 6, kCustomMargins = 3;
  if (a.paper_kind != b.paper_kind) return false;
  // The custom width counts for custom paper alone: with a preset kind, 80 against 90 still
  // matches. A NaN width on custom paper makes a snapshot differ even from itself.
  if (a.paper_kind == kCustomPaper && !same_float(a.custom_paper_width, b.custom_paper_width)) return false;
  if (a.margin_kind != b.margin_kind) return false;
  if (a.margin_kind == kCustomMargins &&
      (!same_float(a.custom_left, b.custom_left) || !same_float(a.custom_right, b.custom_right))) {
    return false;
  }
  if (a.mermaid_adapt_to_page != b.mermaid_adapt_to_page) return false;
  if (a.code_blocks != b.code_blocks) return false;
  // Equal lengths are required before the loop, which indexes both lists with the same i.
  if (a.inputs.size() != b.inputs.size()) return false;
  for (std::size_t i = 0; i < a.inputs.size(); ++i) {
    // Inputs are compared pairwise, so their order matters. Comparing as paths treats a//b and a/b
    // as equal.
    if (std::filesystem::path(a.inputs[i].path) != std::filesystem::path(b.inputs[i].path)) return false;
    if (!(a.inputs[i].result == b.inputs[i].result)) return false;
  }
  return true;
}

// Takes a complete new snapshot for each check. On a mismatch it sets the status itself, so
// callers stop without adding a message.
bool export_inputs_unchanged(EditorApp& e, const ExportSnapshot& snapshot, ui::Context<EditorApp>& cx) {
  const ExportSnapshot fresh = capture_export_snapshot(e, cx.app());
  if (snapshots_match(snapshot, fresh)) return true;
  e.set_status(kStaleExport, StatusKind::Warning);
  cx.notify();
  return false;
}

std::expected<file_access::ExportCapture, std::string> capture_export_target(EditorApp& e,
                                                                             const std::string& destination,
                                                                             ui::App& app) {
  std::vector<std::string> inputs;
  for (std::string& path : export_input_paths(e, app)) {
    // Drops the empty placeholder of an unsaved document, which names no file to capture.
    if (!path.empty()) inputs.push_back(std::move(path));
  }
  auto capture = file_access::capture_export_inputs(destination, inputs);
  if (!capture) return std::unexpected(capture.error().message);
  return std::move(*capture);
}

}  // namespace nuv::editor_app::export_print
