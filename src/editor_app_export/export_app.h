// Export and print from a main window: the owned snapshot every job works
// from and its staleness re-check, the limitation notes, the output
// builders, the export jobs, printing and the commands that start them.
//
// Contract:
// - A job writes at most one file, only in its completion step, and only
//   when the window's document, its images and its output settings still
//   equal the snapshot taken when the command started; the write goes
//   through file_access::write_export_output, so a failed or canceled export
//   never leaves a partial file and never overwrites the source or an image.
// - Everything that reads the window runs on the UI thread inside one window
//   update; the save dialog, the review dialogs, the code highlighting and
//   the print worker run elsewhere and are awaited.
// - A job whose window is gone ends without a status.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "atomic_file/atomic_file.h"
#include "document_style/document_style.h"
#include "editor_app/editor_app.h"
#include "editor_app/window_style.h"
#include "export/page_layout.h"
#include "export/page_model.h"
#include "file_access/export_guard.h"
#include "nuv_document/block.h"
#include "nuv_highlight/cache.h"

namespace nuv::editor_app::export_print {

// Edit gate kinds: both pass in reading mode and while an update is prepared.
inline constexpr std::uint8_t kExportAction = 6;
inline constexpr std::uint8_t kPrintAction = 7;

inline constexpr std::string_view kStaleExport =
    "Export canceled because the document, images or output settings changed. Start the export again; no output "
    "was written.";
inline constexpr std::string_view kExportCanceled = "Export canceled; no output was written";
inline constexpr std::string_view kExportFailed = "Export failed: ";
inline constexpr std::string_view kFailedToSavePdf = "Failed to save PDF: ";
inline constexpr std::string_view kWindowHandleUnavailable = " Export failed: window handle unavailable";
inline constexpr std::string_view kReviewLimitationsTitle = "Review export limitations";
inline constexpr std::string_view kContinueQuestion =
    "Continue with this output? Your source document will remain unchanged.";
inline constexpr std::string_view kPrinted = "Sent document directly to the printer";
inline constexpr std::string_view kPrintingCanceled = "Printing canceled";
inline constexpr std::string_view kPrintingLabel = "Printing";

// One input file and its fingerprint, or the text of what prevented it.
using ExportInputFingerprint = atomic_file::InputFingerprint;

struct ExportSnapshot {
  std::string document_path;  // the path field's text, as held
  std::string markdown;
  nuv_document::FrontMatter front_matter;
  document_style::DocumentStyle style;
  std::string header_text;
  std::string footer_text;
  std::vector<std::pair<nuv_document::BlockType, std::string>> code_blocks;
  std::vector<ExportInputFingerprint> inputs;
  std::uint32_t paper_kind = 0;
  float custom_paper_width = 0;
  std::uint64_t generation = 0;
  std::uint32_t margin_kind = 1;
  float custom_left = 0, custom_right = 0;
  bool mermaid_adapt_to_page = false;
};

// ---- Snapshot and staleness ----
ExportSnapshot capture_export_snapshot(EditorApp& e, ui::App& app);
std::vector<std::string> export_input_paths(EditorApp& e, ui::App& app);
std::vector<std::pair<nuv_document::BlockType, std::string>> collect_code_blocks(EditorApp& e, ui::App& app);
// True when every field compares equal (floats as floats: NaN differs).
bool snapshots_match(const ExportSnapshot& a, const ExportSnapshot& b);
// True when nothing changed; otherwise sets the stale warning and redraws.
bool export_inputs_unchanged(EditorApp& e, const ExportSnapshot& snapshot, ui::Context<EditorApp>& cx);
std::expected<file_access::ExportCapture, std::string> capture_export_target(EditorApp& e,
                                                                             const std::string& destination,
                                                                             ui::App& app);

// ---- Window facts the builders read ----
// The trimmed document path; none for an empty text or an untitled name.
std::optional<std::string> saved_document_path(EditorApp& e, ui::App& app);
using nuv::editor_app::window_style;
::export_print::Paper window_paper(const EditorApp& e);
::export_print::Margins window_margins(const EditorApp& e);
// The page text box in page-sheet pixels (width, height), each at least 1.
std::pair<float, float> page_content_size(const EditorApp& e);
// Every block editor's pending cell edit committed, then their blocks.
std::vector<nuv_document::BlockData> window_blocks(EditorApp& e, ui::App& app);

// ---- Limitation notes ----
std::vector<std::string> export_limitations(const ExportSnapshot& snapshot, std::string_view key);
ui::Task<bool> confirm_export_limitations(ui::App& app, std::vector<std::string> notes);

// ---- Word review (DOCX) ----
enum class WordReviewChoice { FinalText, PreserveReview, Cancel };
ui::Task<WordReviewChoice> choose_word_review(ui::App& app, nuv_document::FrontMatter front_matter);

// ---- Output builders ----
// Each returns nothing on success or the sentence that stops the export.
std::optional<std::string> write_html(EditorApp& e, file_access::ExportCapture capture, ui::App& app);
std::optional<std::string> write_package_export(EditorApp& e, file_access::ExportCapture capture, ui::App& app);
std::optional<std::string> write_rtf_export(EditorApp& e, file_access::ExportCapture capture, ui::App& app);
std::optional<std::string> write_epub_export(EditorApp& e, file_access::ExportCapture capture, ui::App& app);
std::optional<std::string> write_docx_export(EditorApp& e, file_access::ExportCapture capture, bool preserve_review,
                                             ui::App& app);
// The PDF of the window: its blocks (footnotes numbered), the Pages
// pagination of those blocks and its page settings, laid out and drawn.
::export_print::PageLayoutInput pdf_layout_input(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
std::expected<std::string, std::string> render_window_pdf(EditorApp& e, ui::Window& window,
                                                          ui::Context<EditorApp>& cx);
std::optional<std::string> write_pdf_export(EditorApp& e, file_access::ExportCapture capture,
                                            ui::Context<EditorApp>& cx);

// ---- Jobs ----
std::vector<highlight::SharedResult> prehighlight_code_blocks(
    std::vector<std::pair<nuv_document::BlockType, std::string>> code_blocks);
void release_code_highlights(std::vector<highlight::SharedResult>& highlights);

// ---- Commands ----
std::string default_export_file_name(std::string_view path, std::string_view extension);
void export_html(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
void export_package(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
void export_rtf(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
void export_docx(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
void export_epub(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
void export_pdf(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);

// Installs the export commands into the application's EditorAppHooks.
void install_export(ui::App& app);

}  // namespace nuv::editor_app::export_print
