// Export jobs and their commands: the save dialog, the capture of the
// destination, the limitation review, the background highlighting of the
// code blocks and the completion step that builds and writes the output,
// with a staleness re-check before every step that acts on an answer.
#include <algorithm>
#include <filesystem>

#include "document_package/package.h"
#include "document_style/front_matter.h"
#include "editor_app_export/export_app.h"
#include "export/html_writer.h"
#include "nuv_document/source_edit.h"
#include "office_export/docx.h"
#include "office_export/epub.h"
#include "office_export/rtf.h"

namespace nuv::editor_app::export_print {

namespace {

namespace fs = std::filesystem;

// Changes only the ASCII letters a to z and leaves other bytes alone, so the result does not
// depend on the locale: "docx" becomes "DOCX" for the status texts.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

using Builder = std::optional<std::string> (*)(EditorApp&, file_access::ExportCapture, bool preserve_review,
                                               ui::Context<EditorApp>&);

// What differs between the output formats. It holds only views of string literals, a function
// pointer and a flag, so a copy can live in a coroutine that outlasts the command. The key is at
// once the file extension, the selector of the limitation notes and, in upper case, the name shown
// in the status.
struct Target {
  std::string_view key;
  std::string_view gate_label;
  std::string_view filter_name;
  Builder builder;
  // The edit gate's label when the output is built.
  std::string_view completion_label = "Exporting";
  // PDF acts on a declined limitation review at once, asks no more and
  // names its file after the document's whole name ("Plan.nuv.pdf").
  bool pdf = false;
};

// The completion step: re-check, gate, build and write, status.
void finish_export(EditorApp& e, file_access::ExportCapture capture, const ExportSnapshot& snapshot,
                   const std::string& destination, const Target& target, WordReviewChoice review,
                   ui::Context<EditorApp>& cx) {
  // The document can be edited while the background highlighting runs, and the builders read the
  // live window rather than the snapshot, so this check has to come right before the build.
  if (!export_inputs_unchanged(e, snapshot, cx)) return;
  if (!e.ensure_editable(kExportAction, target.completion_label, cx)) return;
  const std::string key = upper(target.key);
  // An engaged optional means failure: a builder returns the error text, and nullopt once the
  // output is written.
  if (std::optional<std::string> error =
          target.builder(e, std::move(capture), review == WordReviewChoice::PreserveReview, cx)) {
    e.set_status(key + " Export failed: " + *error, StatusKind::Failure);
  } else {
    e.set_status("Exported " + key + " to " + destination, StatusKind::Success);
  }
  cx.notify();
}

// Returns void, so the void lambdas of the job can set a status and leave in a single return
// statement.
void report(EditorApp& e, std::string_view text, StatusKind kind, ui::Context<EditorApp>& cx) {
  e.set_status(text, kind);
  cx.notify();
}

// The generic export job. Every step that reads the window runs in one
// window update; a window that is gone ends the job without a status.
ui::Task<void> run_export_job(ui::WeakEntity<EditorApp> self, ui::AsyncApp async, Target target,
                              ExportSnapshot snapshot, std::vector<std::string> notes,
                              ui::Task<std::optional<std::string>> dialog) {
  // The parameters are taken by value because the coroutine frame must own them across the awaits.
  // A dialog that yields no path ends the job silently.
  std::optional<std::string> chosen = co_await std::move(dialog);
  if (!chosen) co_return;
  const std::string destination = *chosen;

  // The update steps are plain lambdas and cannot await, so they leave their results in these
  // locals and the coroutine awaits them afterwards.
  std::optional<file_access::ExportCapture> capture;
  std::optional<ui::Task<bool>> limitation_review;
  bool go_on = false;
  auto step1 = self.update(async, [&](EditorApp& e, ui::Context<EditorApp>& cx) {
    // The target is captured as soon as the path is known, before any question is asked, and the
    // same capture is what the builder writes through at the end. A failure here is reported
    // before the staleness check.
    auto captured = capture_export_target(e, destination, cx.app());
    if (!captured) return report(e, std::string(kExportFailed) + captured.error(), StatusKind::Failure, cx);
    capture = std::move(*captured);
    if (!export_inputs_unchanged(e, snapshot, cx)) return;
    // With no notes this task answers true without showing a prompt.
    limitation_review = confirm_export_limitations(cx.app(), notes);
    // Set only at the end of the step, so an early return leaves it false and stops the job.
    go_on = true;
  });
  // A failed update or an early return both stop here. Past this line limitation_review is known
  // to be engaged, which the dereference below relies on.
  if (!step1 || !go_on) co_return;
  const bool limitation_answer = co_await std::move(*limitation_review);

  // Still true from the first step, so it must be cleared before the next one can signal an early
  // return.
  go_on = false;
  std::optional<ui::Task<WordReviewChoice>> word_review;
  auto step2 = self.update(async, [&](EditorApp& e, ui::Context<EditorApp>& cx) {
    // The order decides which outcome wins when the user declines and the document has also
    // changed: PDF reports the cancellation, while the other formats stop at the staleness check
    // first.
    if (target.pdf && !limitation_answer) return report(e, kExportCanceled, StatusKind::Warning, cx);
    if (!export_inputs_unchanged(e, snapshot, cx)) return;
    if (!limitation_answer) return report(e, kExportCanceled, StatusKind::Warning, cx);
    // The choice itself comes back ready, without a prompt, when the front matter has no comments
    // and no revisions.
    if (target.key == "docx") word_review = choose_word_review(cx.app(), snapshot.front_matter);
    go_on = true;
  });
  if (!step2 || !go_on) co_return;
  // Only DOCX asks how to export review marks; the others preserve them.
  WordReviewChoice review = WordReviewChoice::PreserveReview;
  if (word_review) review = co_await std::move(*word_review);

  // Runs for the non-PDF formats even when no review question was asked. The choice is then still
  // PreserveReview, so only the staleness check can stop the job. PDF goes straight to the
  // highlighting and is checked again in finish_export.
  if (!target.pdf) {
    go_on = false;
    auto step3 = self.update(async, [&](EditorApp& e, ui::Context<EditorApp>& cx) {
      if (review == WordReviewChoice::Cancel) return report(e, kExportCanceled, StatusKind::Warning, cx);
      if (!export_inputs_unchanged(e, snapshot, cx)) return;
      go_on = true;
    });
    if (!step3 || !go_on) co_return;
  }

  // Awaited from a local: GCC 12 destroys a temporary task awaited in place twice.
  auto highlighting = async.background().spawn([blocks = snapshot.code_blocks]() mutable {
    // The capture holds its own copy of the blocks, because finish_export still compares against
    // the snapshot. The lambda is mutable so that this copy can be moved out.
    return prehighlight_code_blocks(std::move(blocks));
  });
  // The builders are not handed this list. The job merely holds the results until the output is
  // built, and the highlighted code reaches the shared cache through prehighlight_code_blocks.
  std::vector<highlight::SharedResult> highlights = co_await std::move(highlighting);
  // Releases the results when the job's scope ends, also when the window is gone and the last
  // update does not run. It is declared after the list, so it is destroyed first and its reference
  // is still valid.
  struct Release {
    std::vector<highlight::SharedResult>& list;
    ~Release() { release_code_highlights(list); }
  } release{highlights};

  // The capture is moved out here and is used up. The result of the update is ignored because
  // nothing follows it.
  self.update(async, [&](EditorApp& e, ui::Context<EditorApp>& cx) {
    finish_export(e, std::move(*capture), snapshot, destination, target, review, cx);
  });
}

// This and the next five functions adapt the writers to the one Builder signature. The unnamed
// bool is the review choice, which only build_docx passes on.
std::optional<std::string> build_html(EditorApp& e, file_access::ExportCapture c, bool, ui::Context<EditorApp>& cx) {
  return write_html(e, std::move(c), cx.app());
}
std::optional<std::string> build_package(EditorApp& e, file_access::ExportCapture c, bool,
                                         ui::Context<EditorApp>& cx) {
  return write_package_export(e, std::move(c), cx.app());
}
std::optional<std::string> build_rtf(EditorApp& e, file_access::ExportCapture c, bool, ui::Context<EditorApp>& cx) {
  return write_rtf_export(e, std::move(c), cx.app());
}
std::optional<std::string> build_epub(EditorApp& e, file_access::ExportCapture c, bool, ui::Context<EditorApp>& cx) {
  return write_epub_export(e, std::move(c), cx.app());
}
std::optional<std::string> build_docx(EditorApp& e, file_access::ExportCapture c, bool preserve_review,
                                      ui::Context<EditorApp>& cx) {
  return write_docx_export(e, std::move(c), preserve_review, cx.app());
}
// The PDF writer takes the entity context itself, where the others take only the app.
std::optional<std::string> build_pdf(EditorApp& e, file_access::ExportCapture c, bool, ui::Context<EditorApp>& cx) {
  return write_pdf_export(e, std::move(c), cx);
}

// The fields left out take their defaults: the plain "Exporting" completion label and pdf = false.
constexpr Target kHtmlTarget{"html", "Exporting HTML", "HTML Document", &build_html};
constexpr Target kPackageTarget{"nuvpack", "Exporting an NUV Package", "NUV Package", &build_package};
constexpr Target kRtfTarget{"rtf", "Exporting RTF", "Rich Text Format", &build_rtf};
constexpr Target kDocxTarget{"docx", "Exporting DOCX", "Word Document", &build_docx};
// Both trailing fields are spelled out, since the pdf flag can only be reached after the
// completion label.
constexpr Target kPdfTarget{"pdf", "Exporting PDF", "PDF Document", &build_pdf, "Exporting PDF", true};
constexpr Target kEpubTarget{"epub", "Exporting EPUB", "EPUB Book", &build_epub};

// The folder of the saved document, when it has one.
std::optional<std::string> saved_folder(EditorApp& e, ui::App& app) {
  // A path without a folder part counts as having none: "/docs/Plan.md" gives "/docs", but a bare
  // "Plan.md" gives nullopt.
  if (auto path = saved_document_path(e, app)) {
    const std::string parent = fs::path(*path).parent_path().string();
    if (!parent.empty()) return parent;
  }
  return std::nullopt;
}

// Shared tail of the RTF, EPUB and DOCX writers. An error from building the bytes is passed on as
// it is and nothing is written; only a failure to write gets the failed prefix.
std::optional<std::string> write_bytes(std::expected<std::string, std::string> bytes,
                                       file_access::ExportCapture capture, std::string_view failed) {
  if (!bytes) return bytes.error();
  auto written = file_access::write_export_output(std::move(capture), *bytes);
  if (!written) return std::string(failed) + written.error().message;
  return std::nullopt;
}

void start_export(const Target& target, EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  if (!e.ensure_editable(kExportAction, target.gate_label, cx)) return;
  ui::App& app = cx.app();
  // Taken before the dialog opens, so edits made while the user picks a file or answers a question
  // are caught by the later comparisons with it.
  ExportSnapshot snapshot = capture_export_snapshot(e, app);
  const std::string path = snapshot.document_path;
  // Computed from the same snapshot, so the questions describe the very state the job later checks
  // for. This must come before the snapshot is moved into the job.
  std::vector<std::string> notes = export_limitations(snapshot, target.key);
  // The dialog is opened by window id, so the id must still lead to the window the command came
  // from.
  if (app.window(e.window_id) != &window) {
    e.set_status(std::string(target.key) + std::string(kWindowHandleUnavailable), StatusKind::Failure);
    cx.notify();
    return;
  }
  ui::SaveFileOptions options;
  options.filters = {{std::string(target.filter_name), {std::string(target.key)}}};
  // A document never saved suggests no folder and a name such as "untitled.docx".
  if (path.empty() || path == kUntitledPath) {
    options.name = "untitled." + std::string(target.key);
  } else {
    options.folder = fs::path(path).parent_path().string();
    // replace_extension swaps only the last extension, so "Plan.nuv.md" becomes "Plan.nuv.pdf",
    // while default_export_file_name turns it into "Plan.docx" for DOCX.
    options.name = target.pdf ? fs::path(path).filename().replace_extension("pdf").string()
                              : default_export_file_name(path, target.key);
  }
  auto dialog = app.dialogs().save_file(e.window_id, std::move(options));
  // The lambda is not a coroutine itself: it moves its captures into the parameters of
  // run_export_job, so the job's state lives in that coroutine's frame and not in the closure.
  // Target is captured by copy. Detached, since nothing here waits for the job.
  cx.spawn([target, snapshot = std::move(snapshot), notes = std::move(notes), dialog = std::move(dialog)](
               ui::WeakEntity<EditorApp> self, ui::AsyncApp async) mutable -> ui::Task<void> {
       return run_export_job(std::move(self), std::move(async), target, std::move(snapshot), std::move(notes),
                             std::move(dialog));
     }).detach();
}

}  // namespace

// Runs on a background thread for its effect on the shared cache. The results do not line up with
// the input by index, because skipped blocks add no entry.
std::vector<highlight::SharedResult> prehighlight_code_blocks(
    std::vector<std::pair<nuv_document::BlockType, std::string>> code_blocks) {
  std::vector<highlight::SharedResult> out;
  out.reserve(code_blocks.size());
  std::shared_ptr<highlight::HighlightCache> cache = highlight::shared_cache();
  for (const auto& [type, text] : code_blocks) {
    const std::string language = nuv_document::code_language(type);
    // Three blocks of which one has no language give two results.
    if (language.empty() || text.empty()) continue;
    out.push_back(
        highlight::highlight_cached_for_export(*cache, language, text, std::make_shared<std::atomic<bool>>(false)));
  }
  return out;
}

// The list lets go of its results first, so that the cache is pruned when this export no longer
// holds them.
void release_code_highlights(std::vector<highlight::SharedResult>& highlights) {
  highlights.clear();
  highlight::shared_cache()->prune();
}

std::optional<std::string> write_html(EditorApp& e, file_access::ExportCapture capture, ui::App& app) {
  ::export_print::HtmlExportInput input;
  // Blocks and style are read from the live window, not from the snapshot, which is why
  // finish_export checks for changes immediately before.
  input.blocks = window_blocks(e, app);
  input.style = window_style(e);
  // Only the fields are taken; comments and revisions do not go into the HTML input.
  input.metadata = document_style::metadata_with_style(e.review_front_matter(), input.style, e.style_embedded).fields;
  input.document_path = saved_document_path(e, app);
  input.mermaid_adapt_to_page = e.mermaid_adapt_to_page;
  std::tie(input.page_width, input.page_height) = page_content_size(e);
  // The leading colons are needed: inside this namespace the plain name would find the adapter
  // build_html above.
  auto html = ::export_print::build_html(input);
  if (!html) return html.error();
  auto written = file_access::write_export_output(std::move(capture), *html);
  if (!written) return written.error().message;
  return std::nullopt;
}

std::optional<std::string> write_package_export(EditorApp& e, file_access::ExportCapture capture, ui::App& app) {
  const document_style::DocumentStyle style = window_style(e);
  const nuv_document::FrontMatter front_matter =
      document_style::metadata_with_style(e.review_front_matter(), style, e.style_embedded);
  const std::optional<std::string> folder = saved_folder(e, app);
  // The front matter in the text is replaced by one that has the current style merged in, so the
  // packaged Markdown and the style passed beside it agree.
  const std::string text = nuv_document::source_document::replace_front_matter(e.markdown_for_kind(true, app), front_matter);
  auto bytes = nuv_package::write_package(text, style, folder, e.style_embedded);
  if (!bytes) return bytes.error();
  auto written = file_access::write_export_output(std::move(capture), *bytes);
  if (!written) return "Failed to write NUV package: " + written.error().message;
  return std::nullopt;
}

office_export::ExportPageSetup export_page_setup(const EditorApp& e) {
  const ::export_print::Paper paper = window_paper(e);
  const ::export_print::PageGeometry g = ::export_print::page_geometry(paper, window_margins(e));
  office_export::ExportPageSetup setup;
  const bool custom = paper.kind == ::export_print::PaperKind::Custom;
  // Custom paper is given as 210 by 297 mm, the size of A4, while the sheet width and side margins
  // below still follow the window's own geometry.
  setup.paper_width_mm = custom ? 210 : g.width_mm;
  setup.paper_height_mm = custom ? 297 : g.height_mm;
  setup.sheet_width = g.sheet_width_px;
  setup.margin_left = g.margin_left_px;
  setup.margin_right = g.margin_right_px;
  // Top and bottom are fixed, whatever the window's margins are.
  setup.margin_top = 56;
  setup.margin_bottom = 56;
  return setup;
}

std::optional<std::string> write_rtf_export(EditorApp& e, file_access::ExportCapture capture, ui::App& app) {
  const std::vector<nuv_document::BlockData> blocks = window_blocks(e, app);
  return write_bytes(office_export::rtf::write_rtf(blocks, window_style(e), export_page_setup(e),
                                                   saved_folder(e, app), e.mermaid_adapt_to_page),
                     std::move(capture), "Failed to write RTF: ");
}

std::optional<std::string> write_epub_export(EditorApp& e, file_access::ExportCapture capture, ui::App& app) {
  const document_style::DocumentStyle style = window_style(e);
  const nuv_document::FrontMatter front_matter =
      document_style::metadata_with_style(e.review_front_matter(), style, e.style_embedded);
  const std::vector<nuv_document::BlockData> blocks = window_blocks(e, app);
  office_export::EpubInput input;
  input.blocks = blocks;
  // The input keeps pointers to front_matter and style, so both locals must live until write_epub
  // has returned.
  input.front_matter = &front_matter;
  const std::string path_text(e.document_path(app));
  // Trims the path before its folder is taken: in " /docs/Plan.md " first is 1 and last is 13, so
  // 13 characters remain and the folder is "/docs". A blank path leaves the folder at its default.
  const std::size_t first = path_text.find_first_not_of(" \t\r\n");
  if (first != std::string::npos) {
    const std::size_t last = path_text.find_last_not_of(" \t\r\n");
    input.document_folder = fs::path(path_text.substr(first, last - first + 1)).parent_path().string();
  }
  input.adapt_diagrams = e.mermaid_adapt_to_page;
  std::tie(input.content_width, input.content_height) = page_content_size(e);
  input.style = &style;
  return write_bytes(office_export::write_epub(input), std::move(capture), "Failed to write EPUB: ");
}

std::optional<std::string> write_docx_export(EditorApp& e, file_access::ExportCapture capture, bool preserve_review,
                                             ui::App& app) {
  const std::vector<nuv_document::BlockData> blocks = window_blocks(e, app);
  const document_style::DocumentStyle style = window_style(e);
  // For final text an empty front matter is passed, which drops the metadata fields along with the
  // comments and changes.
  const nuv_document::FrontMatter review =
      preserve_review ? document_style::metadata_with_style(e.review_front_matter(), style, e.style_embedded)
                      : nuv_document::FrontMatter{};
  return write_bytes(office_export::write_docx(blocks, review, style, export_page_setup(e), saved_folder(e, app),
                                               e.mermaid_adapt_to_page),
                     std::move(capture), "Failed to write DOCX: ");
}

std::string default_export_file_name(std::string_view path, std::string_view extension) {
  const fs::path p{std::string(path)};
  std::string name = p.filename().string();
  // A path that ends in a separator has no file name and falls back to this one, which gives
  // "untitled" plus the extension.
  if (name.empty()) name = "untitled.md";
  // Used only to match the suffix without regard to case. Lowering ASCII letters keeps the length,
  // so the 7 bytes of ".nuv.md" can be cut from the original: "Plan.NUV.md" gives "Plan".
  // Elsewhere just the last extension goes, so "notes.v2.md" gives "notes.v2".
  std::string lowered = name;
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::string stem;
  if (lowered.ends_with(".nuv.md")) {
    stem = name.substr(0, name.size() - 7);
    if (stem.empty()) stem = "untitled";
  } else {
    stem = fs::path(name).stem().string();
    if (stem.empty()) stem = "untitled";
  }
  return stem + "." + std::string(extension);
}

// Like the commands below, it returns once the dialog is requested and the job is spawned; the
// outcome arrives later as a status.
void export_html(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  start_export(kHtmlTarget, e, window, cx);
}

void export_package(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  start_export(kPackageTarget, e, window, cx);
}

void export_rtf(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  start_export(kRtfTarget, e, window, cx);
}

void export_docx(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  start_export(kDocxTarget, e, window, cx);
}

void export_epub(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  start_export(kEpubTarget, e, window, cx);
}

void export_pdf(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  start_export(kPdfTarget, e, window, cx);
}

void install_export(ui::App& app) {
  // An existing hooks object is kept and only its export entries are set, so hooks installed
  // earlier for other commands survive.
  if (!app.has_global<EditorAppHooks>()) app.set_global(EditorAppHooks{});
  EditorAppHooks& h = app.global<EditorAppHooks>();
  h.export_html = [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { export_html(e, w, cx); };
  h.export_package = [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { export_package(e, w, cx); };
  h.export_rtf = [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { export_rtf(e, w, cx); };
  h.export_docx = [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { export_docx(e, w, cx); };
  h.export_epub = [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { export_epub(e, w, cx); };
  h.export_pdf = [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { export_pdf(e, w, cx); };
}

}  // namespace nuv::editor_app::export_print
