// Export jobs through a headless main window: the written file and the
// status of each outcome, and that no outcome but success leaves a file.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor_app/tests/window.h"
#include "editor_app_export/export_app.h"
#include "nuv_document/lib.h"

namespace nuv::editor_app::testing {
namespace {

namespace ex = export_print;
namespace fs = std::filesystem;

// Reads in binary mode, so the bytes compare exactly as written. A file that cannot be opened
// gives an empty string, which makes the callers' content checks fail instead of ending the test
// run.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class ExportFixture : public ::testing::Test, public WindowFixture {
 public:
  ExportFixture() {
    // mkdtemp replaces the six X characters in the buffer it is given, so the pattern has to be a
    // string the fixture may write to, not a literal.
    std::string pattern = (fs::temp_directory_path() / "nuv-export-job-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    ex::install_export(app.app());
  }
  ~ExportFixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Writes the document to disk and opens it in the window.
  std::string open_file(const std::string& text, const std::string& name = "report.md") {
    const std::string path = (dir / name).string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file. The text is therefore complete on disk before open() hands the same text and path to
    // the window.
    std::ofstream(path, std::ios::binary) << text;
    open(text, path);
    return path;
  }
  // Runs the command inside a window update and then lets the app work until nothing more can
  // proceed. An export that waits on an unanswered dialog is still open when this returns; a test
  // then presses a button and calls run_until_parked again to let it go on.
  void run(void (*command)(EditorApp&, Window&, Context<EditorApp>&)) {
    win->update([&](EditorApp& e, Window& w, Context<EditorApp>& cx) { command(e, w, cx); });
    app.run_until_parked();
  }
  std::string status() const { return w().status_message; }
  fs::path dir;
};

// The folder and the ending go, and .nuv.md counts as one ending in either case:
// /docs/Report.NUV.md gives Report.docx, while archive.final.md keeps its inner part. When nothing
// is left, as for an empty path or /work/.nuv.md, the name is untitled.
TEST(ExportNames, DefaultFileNames) {
  struct Case {
    std::string path, extension, name;
  } cases[] = {
      {"/docs/Report.NUV.md", "docx", "Report.docx"}, {"/docs/notes.md", "html", "notes.html"},
      {"/docs/archive.final.md", "rtf", "archive.final.rtf"}, {"/work/.nuv.md", "html", "untitled.html"},
      {"/work/Plan.nuv.md", "epub", "Plan.epub"},    {"", "nuvpack", "untitled.nuvpack"},
  };
  for (const Case& c : cases) EXPECT_EQ(ex::default_export_file_name(c.path, c.extension), c.name) << c.path;
}

TEST_F(ExportFixture, HtmlExportWritesTheFileAndReports) {
  open_file("# Title\n\nSome **text** & more.\n");
  const std::string out = (dir / "out.html").string();
  // The dialog answers are queued before the command runs, so the save dialog is answered as soon
  // as it is asked and run() returns with the export finished.
  app.dialogs().answer_save_file(out);
  run(&ex::export_html);
  ASSERT_TRUE(fs::exists(out)) << status();
  EXPECT_EQ(status(), "Exported HTML to " + out);
  const std::string html = read_all(out);
  EXPECT_NE(html.find("<title>report</title>"), std::string::npos);
  EXPECT_NE(html.find("<strong>text</strong> &amp; more."), std::string::npos);
  const auto& request = app.dialogs().requests().front();
  EXPECT_EQ(request.name, "report.html");
  EXPECT_EQ(request.folder, dir.string());
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].name, "HTML Document");
}

TEST_F(ExportFixture, OutcomesOtherThanSuccessWriteNothing) {
  struct Case {
    std::string document;
    bool answer_dialog;                    // false: the save dialog is canceled
    std::optional<std::size_t> review;     // the limitation dialog's button, when it is shown
    bool destination_is_source;
    std::string status;
  } cases[] = {
      {"Plain\n", false, std::nullopt, false, "Ready?"},
      {"A <span>span</span>\n", true, 1, false, "Export canceled; no output was written"},
      {"A <span>span</span>\n", true, std::nullopt, false, "Export canceled; no output was written"},
      {"Plain\n", true, std::nullopt, true,
       "Export failed: Export destination is the source document or an input image. Choose a separate output file."},
      {"![x](missing.png)\n", true, std::nullopt, false, "HTML Export failed: Cannot read HTML image missing.png: "},
      {"![x](pic.bmp)\n", true, std::nullopt, false, "HTML Export failed: Unsupported HTML image: pic.bmp"},
  };
  // n moves on only where an out name is built. The row that exports onto its own source leaves it
  // at 3, so the next row writes and opens doc3.md again with its own text, and its output is
  // out3.html.
  int n = 0;
  for (const Case& c : cases) {
    const std::string source = open_file(c.document, "doc" + std::to_string(n) + ".md");
    // The file is put on disk so that this row differs from the missing.png one in the picture's
    // kind and not in its absence.
    if (c.document.find("bmp") != std::string::npos) std::ofstream(dir / "pic.bmp") << "BM";
    // A known status first: the row with the canceled save dialog expects it back unchanged, which
    // shows that this cancel reports nothing.
    win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.set_status("Ready?", StatusKind::Neutral); });
    const std::string out = c.destination_is_source ? source : (dir / ("out" + std::to_string(n++) + ".html")).string();
    app.dialogs().answer_save_file(c.answer_dialog ? std::optional<std::string>(out) : std::nullopt);
    if (c.review) app.dialogs().answer_message(*c.review);
    run(&ex::export_html);
    // A review left open is closed without a choice.
    if (!c.review) app.dialogs().press_button(std::nullopt);
    // Closing the review hands the job its answer, and the job acts on it when the app runs again,
    // so this has to come before the status and the folder are checked. Rows with no open dialog
    // ignore what press_button returns.
    app.run_until_parked();
    EXPECT_TRUE(status().starts_with(c.status)) << c.document << ": " << status();
    if (!c.destination_is_source) EXPECT_FALSE(fs::exists(out)) << c.document;
    else EXPECT_EQ(read_all(out), c.document);
  }
}

// Export prompts come one at a time: a second export started while the
// first one's question is open asks its own once the first is answered.
TEST_F(ExportFixture, ExportPromptsComeOneAtATime) {
  open_file("A <span>span</span>\n");
  // Collects the titles anew at each call, so the same lambda shows the state before and after an
  // answer. Save dialogs are left out, as both exports ask one and they would blur the count of
  // questions.
  auto messages = [&] {
    std::vector<std::string> titles;
    for (const auto& r : app.dialogs().requests())
      if (r.kind == platform::ui::test::TestDialogs::Kind::Message) titles.push_back(r.title);
    return titles;
  };
  const std::string rtf = (dir / "one.rtf").string(), docx = (dir / "two.docx").string();
  app.dialogs().answer_save_file(rtf);
  run(&ex::export_rtf);
  app.dialogs().answer_save_file(docx);
  run(&ex::export_docx);
  EXPECT_EQ(messages(), std::vector<std::string>{"Review export limitations"});
  // Button 0 continues. One press lets the first export write its file and also brings up the
  // second export's review, which the next title check sees as a second entry.
  ASSERT_TRUE(app.dialogs().press_button(0));
  app.run_until_parked();
  EXPECT_TRUE(fs::exists(rtf)) << status();
  EXPECT_EQ(messages(), (std::vector<std::string>{"Review export limitations", "Review export limitations"}));
  ASSERT_TRUE(app.dialogs().press_button(0));
  app.run_until_parked();
  EXPECT_TRUE(fs::exists(docx)) << status();

  // A prompt closed without a choice hands its turn on as well.
  app.dialogs().answer_save_file(rtf);
  run(&ex::export_rtf);
  ASSERT_TRUE(app.dialogs().press_button(std::nullopt));
  app.run_until_parked();
  app.dialogs().answer_save_file(docx);
  app.dialogs().answer_message(1);
  run(&ex::export_docx);
  EXPECT_EQ(status(), "Export canceled; no output was written");
}

TEST_F(ExportFixture, AnEditWhileTheReviewIsOpenStopsTheExport) {
  open_file("- item <span>x</span>\n");
  const std::string out = (dir / "stale.html").string();
  app.dialogs().answer_save_file(out);
  run(&ex::export_html);
  // The edit lands between the start of the export and the answer to its review. Continuing would
  // write text the window no longer shows, so the job ends as stale even though button 0 is
  // pressed.
  type(0, 0, "changed ");
  ASSERT_TRUE(app.dialogs().press_button(0));
  app.run_until_parked();
  EXPECT_EQ(status(), std::string(ex::kStaleExport));
  EXPECT_FALSE(fs::exists(out));

  // An image changed on disk while the review is open stops it too.
  open_file("- item <span>x</span> ![p](p.svg)\n", "img.md");
  // The picture is on disk before the export starts, so the job first sees this version. The later
  // write to p.svg adds a width, which changes its content and length while the document's text
  // stays the same.
  std::ofstream(dir / "p.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  app.dialogs().answer_save_file(out);
  run(&ex::export_html);
  std::ofstream(dir / "p.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\"/>";
  ASSERT_TRUE(app.dialogs().press_button(0));
  app.run_until_parked();
  EXPECT_EQ(status(), std::string(ex::kStaleExport));
  EXPECT_FALSE(fs::exists(out));
}

// The PDF job acts on a declined review at once: an edit made while the
// review was open does not make it stale. Continued after the edit, it is.
TEST_F(ExportFixture, AnEditWhileThePdfReviewIsOpen) {
  open_file("- item <span>x</span>\n", "Plan.nuv.md");
  const std::string out = (dir / "Plan.nuv.pdf").string();
  // Decline first, then continue. The document is not opened again in between, so the second round
  // starts from the edited text and is edited once more. Neither round may leave a file, so both
  // can use the same path.
  for (std::size_t button : {1u, 0u}) {
    app.dialogs().answer_save_file(out);
    run(&ex::export_pdf);
    const auto& requests = app.dialogs().requests();
    // Requests pile up over both rounds and the newest is the review, so the search runs from the
    // back to this round's save dialog. Its name is Plan.nuv.pdf: the PDF job swaps the last
    // ending alone, where default_export_file_name turns Plan.nuv.md into Plan.epub.
    auto save = std::find_if(requests.rbegin(), requests.rend(),
                             [](const auto& r) { return r.kind == platform::ui::test::TestDialogs::Kind::SaveFile; });
    ASSERT_NE(save, requests.rend());
    EXPECT_EQ(save->name, "Plan.nuv.pdf");
    type(0, 0, "changed ");
    ASSERT_TRUE(app.dialogs().press_button(button));
    app.run_until_parked();
    EXPECT_EQ(status(), button == 1 ? std::string(ex::kExportCanceled) : std::string(ex::kStaleExport));
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(ExportFixture, ConfirmedReviewExportsAndPackageExportWrites) {
  open_file("- item ![r](https://x.org/r.png)\n");
  const std::string out = (dir / "list.html").string();
  app.dialogs().answer_save_file(out);
  app.dialogs().answer_message(0);
  run(&ex::export_html);
  EXPECT_TRUE(fs::exists(out)) << status();
  const auto& review = app.dialogs().requests().back();
  EXPECT_EQ(review.title, "Review export limitations");
  EXPECT_NE(review.text.find("Remote images remain external links in HTML"), std::string::npos);
  EXPECT_TRUE(review.text.ends_with("\n\nContinue with this output? Your source document will remain unchanged."));

  const std::string pack = (dir / "report.nuvpack").string();
  app.dialogs().answer_save_file(pack);
  run(&ex::export_package);
  EXPECT_EQ(status(), "Exported NUVPACK to " + pack);
  EXPECT_TRUE(fs::exists(pack));

  // The office formats go through the same job; a document without review
  // data asks no Word review question.
  open_file("# Memo\n\nText.\n", "memo.md");
  // signature is how the written file must begin: RTF text opens with {\rtf, and DOCX and EPUB are
  // ZIP archives, which start with PK. key is the format's name in the status line.
  struct Office {
    void (*command)(EditorApp&, Window&, Context<EditorApp>&);
    std::string name, key, signature;
  } office[] = {{&ex::export_rtf, "memo.rtf", "RTF", "{\\rtf"},
                {&ex::export_docx, "memo.docx", "DOCX", "PK"},
                {&ex::export_epub, "memo.epub", "EPUB", "PK"}};
  for (const Office& o : office) {
    const std::size_t requests = app.dialogs().requests().size();
    const std::string target = (dir / o.name).string();
    app.dialogs().answer_save_file(target);
    run(o.command);
    EXPECT_EQ(status(), "Exported " + o.key + " to " + target);
    EXPECT_TRUE(read_all(target).starts_with(o.signature)) << o.name;
    EXPECT_EQ(app.dialogs().requests().size(), requests + 1) << o.name;  // only the save dialog
  }
}

TEST_F(ExportFixture, PdfExportWritesTheWindowsPages) {
  // Footnotes are numbered on the pages; the header and footer come from
  // the window's fields.
  open_file("# Report\n\nSee [the intro](#report) and a note.[^a]\n\n[^a]: Footnote body.\n", "paper.md");
  win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
    e.header_input.update(cx.app(), [](auto& input, auto&) { input.text = "Head line"; });
  });
  const std::string out = (dir / "paper.pdf").string();
  app.dialogs().answer_save_file(out);
  run(&ex::export_pdf);
  ASSERT_EQ(status(), "Exported PDF to " + out);
  // The last request is still the save dialog, so nothing was asked after it: a header, a link
  // inside the document and a footnote do not bring up the PDF review.
  const auto& request = app.dialogs().requests().back();
  EXPECT_EQ(request.name, "paper.pdf");
  EXPECT_EQ(request.folder, dir.string());
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].name, "PDF Document");
  const std::string pdf = read_all(out);
  EXPECT_TRUE(pdf.starts_with("%PDF-")) << pdf.substr(0, 16);

  // The layout input is built a second time here to look at what the pages are made from. Footnote
  // marks are numbered in its blocks, note.[^a] becoming note.[1], while the editor blocks must
  // still hold [^a] afterwards; otherwise an export would alter the open document.
  win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
    const ::export_print::PageLayoutInput in = ex::pdf_layout_input(e, window, cx);
    EXPECT_EQ(in.header, "Head line");
    ASSERT_EQ(in.blocks.size(), 3u);
    EXPECT_NE(in.blocks[1].text.find("note.[1]"), std::string::npos) << in.blocks[1].text;
    ASSERT_EQ(in.pages.size(), 1u);
    EXPECT_EQ(in.pages[0].size(), 3u);
    // The window's own block views are back in place.
    EXPECT_EQ(e.block_editors.size(), 3u);
    EXPECT_NE(e.block_editors[1].read(cx.app()).text.find("[^a]"), std::string::npos);
  });

#ifdef NUV_QPDF_TOOL
  std::array<char, 256> buffer{};
  std::string check;
  FILE* p = ::popen((std::string(NUV_QPDF_TOOL) + " --check '" + out + "' 2>&1").c_str(), "r");
  ASSERT_TRUE(p);
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), p)) check.append(buffer.data(), n);
  ::pclose(p);
  EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
#endif

  // A missing image stops the export before anything is written.
  open_file("![Logo](nowhere.png)\n", "broken.md");
  const std::string broken = (dir / "broken.pdf").string();
  app.dialogs().answer_save_file(broken);
  run(&ex::export_pdf);
  // The layout's own message follows the export prefix and names the picture by its alternative
  // text, Logo. Printing reports the same message without that prefix.
  EXPECT_TRUE(status().starts_with("PDF Export failed: PDF/Print stopped: Image unavailable: Logo. ")) << status();
  EXPECT_FALSE(fs::exists(broken));

  // A destination that cannot be written: the write's reason after its prefix.
  open_file("Text\n", "plain.md");
  // A regular file takes the place of the parent folder, so creating out.pdf below it fails
  // whatever rights the user running the tests has.
  std::ofstream(dir / "not-a-folder") << "x";
  app.dialogs().answer_save_file((dir / "not-a-folder" / "out.pdf").string());
  run(&ex::export_pdf);
  EXPECT_TRUE(status().starts_with("PDF Export failed: Failed to save PDF: ")) << status();
}

// Calls export_limitations on a snapshot filled in by hand, without a window. The key decides as
// much as the text: a header is noted for nuvpack and not for pdf, and the frontmatter title is
// listed as lost for rtf and not for html, where category alone is named.
TEST(ExportLimitations, NotesPerKey) {
  struct Case {
    std::string markdown, header, key;
    std::vector<std::string> starts;  // the notes' first words, in order
  } cases[] = {
      {"# Plain\n\nText.\n", "", "html", {}},
      {"# Plain\n\nText.\n", "Head", "nuvpack", {"This export does not include"}},
      {"# Plain\n\nText.\n", "Head", "pdf", {}},
      // Containers: every list and quote in HTML; elsewhere nested ones, loose
      // lists and items or quotes of more than one part.
      {"- a\n- b\n", "", "html", {"This export uses a flat block model for containers. List numbering, nesting, "
                                    "quote grouping and spacing may differ from the source. First at line 1."}},
      {"- a\n- b\n", "", "epub", {}},
      {"- a\n- b\n", "", "docx", {}},
      {"> quoted\n", "", "pdf", {"Source-only Markdown ranges have no visual export model. They may be omitted or "
                                  "normalized; retain the Markdown source. First at line 1."}},
      {"Intro\n\n- a\n\n- b\n", "", "pdf", {"This export uses a flat block model for containers."}},
      {"- a\n  - b\n", "", "rtf", {"This export uses a flat block model for containers."}},
      {"Intro\n\n- a\n- b\n\n  more of b\n", "", "print",
       {"This export uses a flat block model for containers. List numbering, nesting, quote grouping and spacing may "
        "differ from the source. First at line 3."}},
      {"> quoted\n>\n> twice\n", "", "epub", {"Source-only", "This export uses a flat block model for containers."}},
      {"> - listed\n", "", "docx", {"Source-only", "This export uses a flat block model for containers."}},
      // Source-only ranges, named by their first place, unless raw HTML is
      // noted; alignment comments are kept as alignments.
      {"See [x][1].\n\n[1]: https://x.org\n", "", "rtf",
       {"Source-only Markdown ranges have no visual export model. They may be omitted or normalized; retain the "
        "Markdown source. First at line 3: \u201C[1]: https://x.org\u201D."}},
      {"<!-- nuv:align=center -->\nCentred.\n", "", "html", {}},
      {"See [x][1] <span>y</span>.\n\n[1]: https://x.org\n", "", "rtf", {"Raw HTML"}},
      {"Text <span>x</span> and <br>\n", "", "html", {"Raw HTML"}},
      {"Text and <br>\n", "", "html", {}},
      {"![r](https://x.org/a.png)\n", "", "html", {"Remote images remain external links in HTML"}},
      {"---\ntitle: T\ncategory: C\n---\nText\n", "", "html", {"Authored frontmatter fields are not retained as "
                                                                "document metadata in this output: category."}},
      {"---\ntitle: T\ncategory: C\n---\nText\n", "", "rtf", {"Authored frontmatter fields are not retained as "
                                                               "document metadata in this output: title, category."}},
      {"[n](notes.txt) [h](https://x.org)\n", "", "pdf", {"PDF preserves the text of links"}},
      {"Ref[^a]\n\n[^a]: note\n", "", "docx", {"Footnotes are exported as ordinary text"}},
      // Text that no installed font has is named; scripts with a font are not.
      {"Thai \u0E20\u0E32\u0E29\u0E32 and \u4E2D\u6587\n", "", "pdf", {}},
      {"Signs \U00013000 \U00013001\n", "", "pdf",
       {"No installed font has some characters of this document, so they are drawn as empty boxes: other "
        "characters (such as U+13000). Install a font"}},
      {"Signs \U00013000\n", "", "html", {}},
  };
  for (const Case& c : cases) {
    ex::ExportSnapshot s;
    s.markdown = c.markdown;
    s.header_text = c.header;
    s.front_matter = nuv_document::split_front_matter(c.markdown).front_matter.value_or(nuv_document::FrontMatter{});
    const std::vector<std::string> notes = ex::export_limitations(s, c.key);
    // The counts must match before the loop compares pair by pair, since it indexes starts by the
    // position in notes. Order counts too: the two-part quote for epub must give the source-only
    // note first and the container note second.
    ASSERT_EQ(notes.size(), c.starts.size()) << c.markdown << " " << c.key << ": " << (notes.empty() ? "" : notes[0])
                                             << (notes.size() > 1 ? " | " + notes[1] : "");
    for (std::size_t i = 0; i < notes.size(); ++i) EXPECT_TRUE(notes[i].starts_with(c.starts[i])) << c.markdown << notes[i];
  }
}

}  // namespace
}  // namespace nuv::editor_app::testing
