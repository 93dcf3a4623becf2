// The Word import flow through a headless main window with scripted dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editor_app/tests/window.h"
#include "editor_app_document_file/document_file.h"
#include "editor_app_office_import/office_import.h"
#include "nuv_document/lib.h"
#include "platform/image/image.h"
#include "platform/zip/zip.h"

namespace nuv::editor_app::testing {
namespace {

namespace oi = office_import;
namespace fs = std::filesystem;

// Declares the w: prefix in the parts the tests write; elements outside this namespace would not
// be WordprocessingML to a reader.
const std::string kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Serves twice: as the namespace of the r: prefix, and as the stem of relationship types, so kR +
// "/image" is the type of an image relationship.
const std::string kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A Word package of the given body (the content of w:body) and extra parts.
std::string word_package(const std::string& body, std::vector<std::pair<std::string, std::string>> extra = {}) {
  // These three entries are the chain a reader follows: the content types, the root relationship
  // that points at word/document.xml, and the document itself.
  platform::zip::ZipWriter zip;
  (void)zip.add_entry("[Content_Types].xml",
                      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Override "
                      "PartName=\"/word/document.xml\" "
                      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
  (void)zip.add_entry("_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                     "<Relationship Id=\"r\" Type=\"" + kR + "/officeDocument\" Target=\"word/document.xml\"/></Relationships>");
  (void)zip.add_entry("word/document.xml", "<w:document xmlns:w=\"" + kW + "\" xmlns:r=\"" + kR + "\"><w:body>" + body +
                                               "</w:body></w:document>");
  // Extra parts are added as they are, with no relationship made for them. A test that wants one
  // reached from the document must also pass word/_rels/document.xml.rels.
  for (const auto& [name, data] : extra) (void)zip.add_entry(name, data);
  // finish() is called on an rvalue, so the writer is used up here and cannot take further
  // entries.
  return std::move(zip).finish();
}

// The text goes into the XML unescaped, so it must not hold characters such as & or <.
std::string para(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }

// Gives each test its own temporary folder and a window whose app has the Word import installed.
// Tests either queue dialog answers and call command() for the whole flow, or call start() to
// enter behind the file and mode dialogs and then press the report's buttons themselves.
class OfficeImport : public ::testing::Test, public WindowFixture {
 public:
  OfficeImport() {
    // mkdtemp overwrites the six X characters in place, so it needs this mutable string and not a
    // temporary path.
    std::string pattern = (fs::temp_directory_path() / "nuv-office-import-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    oi::install_office_import(app.app());
  }
  ~OfficeImport() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the test program.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir / name).string();
    // Binary mode keeps the zip bytes unchanged. The stream is a temporary, so it is flushed and
    // closed at the end of this statement, before anyone opens the path.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Queue the dialog answers before calling this: it runs the app until nothing more can proceed,
  // so the flow has reached its end, or an unanswered dialog, on return.
  void command() {
    win->update([&](EditorApp& e, Window& w, Context<EditorApp>& cx) { oi::import_office_document(e, w, cx); });
    app.run_until_parked();
  }
  // Does not run the app until it parks, so a test can look at an import that is still under way.
  void start(const std::string& path, nuv_office_import::DocxImportMode mode) {
    win->update([&](EditorApp& e, Window& w, Context<EditorApp>& cx) { oi::import_document(e, path, mode, w, cx); });
  }
  std::string status() const { return w().status_message; }
  std::string name() const { return w().document_path(app.app()); }
  fs::path dir;
};

// A .docx extension is replaced and a missing one is simply added, so both names give the same
// proposal; the folder is kept.
TEST(OfficeImportNames, SuggestedPaths) {
  EXPECT_EQ(oi::suggested_import_path("/docs/Report.docx"), "/docs/Report.nuv.md");
  EXPECT_EQ(oi::suggested_import_path("/docs/Report"), "/docs/Report.nuv.md");
  EXPECT_EQ(oi::imported_status(0), "DOCX imported \u2014 0 notice(s). Save as a new NUV document.");
}

TEST_F(OfficeImport, FinalTextImportReplacesTheDocumentAfterTheReport) {
  open("# Old\n", "old.md");
  const std::string path = write("Report.docx", word_package(para("Hello") + para("World")));
  // Answers are used up in the order the dialogs appear: file, import mode, report. A message
  // answer is the index of a button, so 1 is the second entry of the list checked below.
  app.dialogs().answer_open_files(std::vector<std::string>{path});
  app.dialogs().answer_message(1);  // Final text
  app.dialogs().answer_message(0);  // OK to the report
  command();
  const auto& requests = app.dialogs().requests();
  // An assertion and not an expectation, because the lines below index the first three requests.
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[0].title, "Import Office Document");
  ASSERT_EQ(requests[0].filters.size(), 1u);
  EXPECT_EQ(requests[0].filters[0].name, "Word Document");
  EXPECT_EQ(requests[1].title, "Import Word document");
  EXPECT_EQ(requests[1].buttons, (std::vector<std::string>{"Preserve review", "Final text", "Cancel"}));
  EXPECT_EQ(requests[2].title, "Review Word import report");
  EXPECT_TRUE(requests[2].text.ends_with("Continue importing as a new NUV document? The original Word file is unchanged."));

  // The 1 counts notices and not paragraphs: this file has two paragraphs and is still expected to
  // yield one notice.
  EXPECT_EQ(status(), oi::imported_status(1));
  ASSERT_EQ(block_count(), 2u);
  EXPECT_EQ(shown_blocks()[0].text, "Hello");
  EXPECT_TRUE(w().rich_document);
  EXPECT_TRUE(w().unsaved_origin);
  // The source path is only a proposal beside the Word file; nothing has been written there yet.
  EXPECT_EQ(oi::import_source_path(app.app(), win->window().id()), (dir / "Report.nuv.md").string());
  EXPECT_FALSE(oi::running_import(app.app(), win->window().id()));
  EXPECT_TRUE(fs::exists(path)) << "the Word file stays";
  // The next import starts in the Word file's folder.
  app.dialogs().answer_open_files(std::nullopt);
  // The closed file dialog ends this second run at once, so the last recorded request is the file
  // dialog whose folder is checked.
  command();
  EXPECT_EQ(app.dialogs().requests().back().folder, dir.string());
}

TEST_F(OfficeImport, AnswersThatStopTheFlowLeaveTheDocument) {
  const std::string good = write("a.docx", word_package(para("x")));
  const std::string bad = write("bad.docx", "not a zip");
  // A file of nullopt means the file dialog was closed. The answers go to the message dialogs in
  // turn, and nullopt there means closed without a button.
  struct Case {
    const char* name;
    std::optional<std::vector<std::string>> file;
    std::vector<std::optional<std::size_t>> answers;
    std::string status;
  };
  // Stopping at the mode choice leaves the status alone, while stopping at the report sets a
  // canceled text. The broken file gets a single answer because it passes the mode choice and
  // fails before there is a report to ask about.
  const Case cases[] = {
      {"no file", std::nullopt, {}, "Ready"},
      {"choice canceled", std::vector<std::string>{good}, {2}, "Ready"},
      {"choice closed", std::vector<std::string>{good}, {std::nullopt}, "Ready"},
      {"report declined", std::vector<std::string>{good}, {1, 1}, std::string(oi::kCanceledFromReport)},
      {"report closed", std::vector<std::string>{good}, {0, std::nullopt}, std::string(oi::kCanceledFromReport)},
      {"not a package", std::vector<std::string>{bad}, {1},
       "Import failed: Invalid or unsupported DOCX: expected an OpenXML ZIP package; this file is not a Word document"},
  };
  for (const Case& c : cases) {
    open("# Keep\n", "keep.md");
    // Sets a known status for each round; otherwise the text left by the previous case could hide
    // or fake a change.
    win->update([](EditorApp& e, Window&, Context<EditorApp>& cx) { e.set_status("Ready", StatusKind::Neutral); cx.notify(); });
    app.dialogs().answer_open_files(c.file);
    for (auto a : c.answers) app.dialogs().answer_message(a);
    command();
    EXPECT_EQ(status(), c.status) << c.name;
    EXPECT_EQ(source(), "# Keep\n") << c.name;
    EXPECT_FALSE(oi::running_import(app.app(), win->window().id())) << c.name;
  }
}

// The import waits at its report; what happens meanwhile decides its end.
TEST_F(OfficeImport, WhatHappensWhileTheReportIsOpenDecidesTheOutcome) {
  // The actions are plain function pointers, so their lambdas capture nothing and get the fixture
  // as an argument.
  struct Case {
    const char* name;
    void (*meanwhile)(OfficeImport&);
    std::string status;
    std::string source;
  };
  const Case cases[] = {
      {"import command cancels", [](OfficeImport& t) {
         // A second import command during a running import cancels it, so no answer for a file
         // dialog is queued here.
         t.win->update([](EditorApp& e, Window& w, Context<EditorApp>& cx) { oi::import_office_document(e, w, cx); });
       }, std::string(oi::kCanceled), "# Keep\n"},
      {"changed document", [](OfficeImport& t) { t.open("# Changed\n", "keep.md"); }, std::string(oi::kDiscarded),
       "# Changed\n"},
      {"another document loaded", [](OfficeImport& t) {
         t.win->update([](EditorApp& e, Window&, Context<EditorApp>& cx) {
           ++e.document_generation;  // as loading or creating a document does
           // The import has to end silently in this case: the status of the newer document must
           // survive, not be replaced by a canceled or discarded text.
           e.set_status("Loaded", StatusKind::Success);
           cx.notify();
         });
       }, "Loaded", "# Keep\n"},
  };
  for (const Case& c : cases) {
    open("# Keep\n", "keep.md");
    start(write("a.docx", word_package(para("x"))), nuv_office_import::DocxImportMode::FinalText);
    ASSERT_EQ(status(), oi::kImporting) << c.name;
    // The test holds on to the handle because running_import() yields nothing once the import
    // ends, yet the flag's final value is read below.
    auto flag = oi::running_import(app.app(), win->window().id());
    ASSERT_TRUE(flag) << c.name;
    c.meanwhile(*this);
    // OK is pressed in all three cases, so only what happened while the report was open can
    // account for the different endings.
    ASSERT_TRUE(app.dialogs().press_button(0)) << c.name;
    app.run_until_parked();
    EXPECT_EQ(status(), c.status) << c.name;
    EXPECT_EQ(source(), c.source) << c.name;
    EXPECT_TRUE(flag->load()) << c.name;
    EXPECT_FALSE(oi::running_import(app.app(), win->window().id())) << c.name;
  }
}

TEST_F(OfficeImport, LongDocumentsArriveWhole) {
  std::string body;
  for (int i = 0; i < 70; ++i) body += para("Paragraph " + std::to_string(i));
  start(write("long.docx", word_package(body)), nuv_office_import::DocxImportMode::FinalText);
  ASSERT_TRUE(app.dialogs().press_button(0));
  app.run_until_parked();
  // The count and the text at index 69, the last of the 70, together catch a lost or reordered
  // tail.
  ASSERT_EQ(block_count(), 70u);
  EXPECT_EQ(shown_blocks()[69].text, "Paragraph 69");
}

TEST_F(OfficeImport, UnsavedChangesAreAskedAboutFirst) {
  for (std::size_t answer : {std::size_t{2}, std::size_t{1}}) {  // Cancel, then Don't Save
    open("# Keep\n", "keep.md");
    // Typing at offset 0 of the heading makes the document unsaved and leaves a trace: its shown
    // text goes from "Keep" to "xKeep".
    type(0, 0, "x");
    // Requests pile up over both rounds, so the check is relative: file, mode, report and save
    // question make four more.
    const std::size_t before = app.dialogs().requests().size();
    app.dialogs().answer_open_files(std::vector<std::string>{write("a.docx", word_package(para("Imported")))});
    app.dialogs().answer_message(1);
    app.dialogs().answer_message(0);
    // The save question comes last, after the report is accepted, so its answer has to be queued
    // last.
    app.dialogs().answer_message(answer);
    command();
    const auto& requests = app.dialogs().requests();
    ASSERT_EQ(requests.size(), before + 4);
    EXPECT_NE(requests.back().text.find(oi::kSaveQuestion), std::string::npos) << requests.back().text;
    if (answer == 2) {
      EXPECT_EQ(shown_blocks()[0].text, "xKeep");
    } else {
      EXPECT_EQ(shown_blocks()[0].text, "Imported");
      EXPECT_EQ(status(), oi::imported_status(1));
    }
  }
}

TEST_F(OfficeImport, ReviewAndImagesReachTheWindow) {
  const std::string comments_rel = "<Relationship Id=\"c\" Type=\"" + kR + "/comments\" Target=\"comments.xml\"/>";
  const std::string image_rel = "<Relationship Id=\"i\" Type=\"" + kR + "/image\" Target=\"media/a.png\"/>";
  platform::image::Bitmap pixel{1, 1, false, {0, 0, 255, 255}};
  const std::string png = *platform::image::encode_png(pixel);
  // The ids must match the extra parts: comment 1 is defined in comments.xml, and "i" is the
  // relationship that leads to media/a.png.
  const std::string body =
      "<w:p><w:r><w:t>Text</w:t></w:r><w:r><w:commentReference w:id=\"1\"/></w:r></w:p>"
      "<w:p><w:r><w:drawing><a:blip xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" r:embed=\"i\"/></w:drawing></w:r></w:p>";
  const std::string path = write(
      "Review.docx",
      word_package(body, {{"word/_rels/document.xml.rels",
                           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                               comments_rel + image_rel + "</Relationships>"},
                          {"word/comments.xml", "<w:comments xmlns:w=\"" + kW + "\"><w:comment w:id=\"1\" w:author=\"Ann\"><w:p><w:r>"
                                                "<w:t>Check</w:t></w:r></w:p></w:comment></w:comments>"},
                          {"word/media/a.png", png}}));
  app.dialogs().answer_open_files(std::vector<std::string>{path});
  app.dialogs().answer_message(0);  // Preserve review
  app.dialogs().answer_message(0);  // OK
  command();
  ASSERT_TRUE(status().starts_with("DOCX imported")) << status();
  EXPECT_EQ(name(), "untitled.nuv.md");
  ASSERT_EQ(w().review_state.comments.size(), 1u);
  EXPECT_EQ(w().review_state.comments[0].author, "Ann");
  ASSERT_EQ(block_count(), 2u);
  const nd::BlockData image = shown_blocks()[1];
  ASSERT_EQ(image.block_type.kind, nd::BlockType::Kind::Image);
  auto staged = oi::staged_images(app.app(), win->window().id());
  ASSERT_TRUE(staged);
  // The image is staged under a numbered name, not under the a.png of the package, and the block
  // points at the staged file.
  EXPECT_EQ(image.block_type.src(), staged->path_of("image-001.png"));
  EXPECT_TRUE(fs::is_regular_file(image.block_type.src()));
  EXPECT_EQ(oi::staged_images(w(), app.app()), staged);
  // Save As proposes the Word file's name and folder until the first save.
  auto save_as_request = [&] {
    // The save dialog is closed unanswered, so nothing is written and only the proposed name and
    // folder are of interest.
    app.dialogs().answer_save_file(std::nullopt);
    win->update([](EditorApp& e, Window& window, Context<EditorApp>& cx) {
      document_file::show_save_as_dialog(e, false, false, window, cx);
    });
    app.run_until_parked();
    return app.dialogs().requests().back();
  };
  const auto proposed = save_as_request();
  EXPECT_EQ(proposed.name, "Review.nuv.md");
  EXPECT_EQ(proposed.folder, dir.string());
  // Saving copies the staged image beside the document, which names the copy;
  // a save that cannot place the copy writes nothing.
  auto save = [&](const fs::path& target) {
    bool saved = false;
    win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
      saved = document_file::write_document(e, target.string(), false, window, cx);
    });
    return saved;
  };
  const fs::path blocked = dir / "blocked";
  fs::create_directories(blocked);
  // A regular file already bears the folder's name, so the image folder cannot be created and the
  // save has to fail.
  std::ofstream(blocked / staged->folder_name()) << "a file where the image folder goes";
  EXPECT_FALSE(save(blocked / "Review.nuv.md"));
  EXPECT_TRUE(status().starts_with("Save failed: ")) << status();
  EXPECT_FALSE(fs::exists(blocked / "Review.nuv.md"));
  ASSERT_TRUE(save(dir / "Review.nuv.md")) << status();
  std::ifstream in(dir / "Review.nuv.md");
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The link must be relative to the document. The check after it makes sure that the staging path
  // did not slip into the text.
  EXPECT_NE(written.find("](" + staged->folder_name() + "/image-001.png)"), std::string::npos) << written;
  EXPECT_EQ(written.find(staged->path_of("image-001.png")), std::string::npos) << written;
  EXPECT_TRUE(fs::is_regular_file(dir / staged->folder_name() / "image-001.png"));
  EXPECT_EQ(save_as_request().folder, dir.string()) << "now the saved document's own folder";
  open("# Other\n", "other.md");
  // The epoch is raised by hand to stand for a change of document, after which the lookup by
  // window must find no staged images.
  win->update([](EditorApp& e, Window&, Context<EditorApp>&) { ++e.document_epoch; });
  EXPECT_EQ(oi::staged_images(w(), app.app()), nullptr) << "another document carries none of them";
}

}  // namespace
}  // namespace nuv::editor_app::testing
