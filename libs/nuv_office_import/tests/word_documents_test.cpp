// Word documents written by the office suite, from the sources in tests/data
// and from flat documents the tests write, converted with a private profile
// so parallel runs never share one. Skipped where the office suite is not
// installed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "nuv_document/lib.h"
#include "nuv_document/table_of_contents.h"
#include "nuv_office_import/assets.h"
#include "nuv_office_import/docx.h"
#include "platform/os/process.h"

namespace noi = nuv_office_import;
namespace nd = nuv_document;
namespace fs = std::filesystem;

namespace {

// The office suite's program: the one found when the build was set up, else
// the one on the search path; empty when there is none.
std::string office_program() {
  // The access check covers a program that was removed after the build was set up: the search path
  // is then tried instead of every test failing on a dead path.
  const std::string configured = NUV_SOFFICE;
  if (!configured.empty() && ::access(configured.c_str(), X_OK) == 0) return configured;
  return platform::os::find_program("soffice").value_or("");
}

// mkdtemp replaces the six X in place, so it needs a writable string and not a constant. An empty
// path means the folder could not be made; SetUp and TearDownTestSuite both test for that.
fs::path new_temp_folder(const std::string& prefix) {
  std::string templ = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (::mkdtemp(templ.data()) == nullptr) return {};
  return templ;
}

// GoogleTest makes a new fixture object for each test, so the program path, the folder and the
// profile are static and shared by the whole suite. Converted files therefore stay in the folder
// from one test to the next, and import_converted relies on that to convert a document once.
class WordDocuments : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    soffice_ = new std::string(office_program());
    folder_ = new fs::path(new_temp_folder("nuv-import-word-"));
    profile_ = new fs::path(new_temp_folder("nuv-import-office-profile-"));
  }
  static void TearDownTestSuite() {
    // A folder that could not be made has an empty path, which must not reach remove_all. The path
    // object itself is deleted in either case.
    for (fs::path* f : {folder_, profile_}) {
      if (!f->empty()) fs::remove_all(*f);
      delete f;
    }
    delete soffice_;
  }
  void SetUp() override {
    // A skip or a failed assertion here leaves SetUp at once, and GoogleTest then does not run the
    // test body, so the tests can count on a program and two folders.
    if (soffice_->empty()) GTEST_SKIP() << "soffice is not installed (scripts/setup installs libreoffice-writer-nogui)";
    ASSERT_FALSE(folder_->empty());
    ASSERT_FALSE(profile_->empty());
  }

  // Converts one flat document to DOCX in the private folder.
  static void convert(const fs::path& source) {
    const std::string home = folder_->string();
    const std::string profile = "-env:UserInstallation=file://" + profile_->string();
    std::vector<std::string> args = {*soffice_, profile, "--headless", "--convert-to", "docx", "--outdir", home,
                                     source.string()};
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("HOME", home.c_str(), 1);
      // execv wants writable pointers ended by a null one. They point into the strings of args,
      // which live until the function returns, and argv[0] serves as both the program to run and
      // its name.
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      (void)::freopen("/dev/null", "w", stdout);
      (void)::freopen("/dev/null", "w", stderr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    // The wait makes the conversion finish before the caller looks for its result. The exit status
    // is not read: import_converted judges by whether the DOCX exists, which also covers the 127
    // of a program that could not be started.
    int status = 0;
    ::waitpid(pid, &status, 0);
  }

  // The DOCX the office suite writes from a flat document (one of the test
  // data or one a test wrote), imported.
  static std::expected<noi::DocxImportResult, noi::OfficeImportError> import_converted(const fs::path& source,
                                                                                        noi::DocxImportMode mode) {
    // The name follows what the converter writes into its output folder: structure.fodt becomes
    // structure.docx. A file already there is used again, so two documents with the same stem
    // would share the first one's result.
    const fs::path path = *folder_ / fs::path(source).filename().replace_extension(".docx");
    // The office suite's first start on a new profile now and then exits
    // without converting (it sets the profile up and restarts); a second run
    // on the same profile converts.
    for (int attempt = 0; attempt < 2 && !fs::exists(path); ++attempt) convert(source);
    // ADD_FAILURE marks the test as failed but does not return, so the import below still runs on
    // the absent path and its result goes to the caller's own check.
    if (!fs::exists(path)) ADD_FAILURE() << "the office suite did not write " << path;
    return noi::docx::import_docx_file(path.string(), std::make_shared<std::atomic<bool>>(false), mode);
  }
  static std::expected<noi::DocxImportResult, noi::OfficeImportError> import(std::string_view name,
                                                                              noi::DocxImportMode mode) {
    // Tests name the document they import, and the source beside it differs in the extension
    // alone: "review.docx" is made from review.fodt in the test data folder.
    return import_converted(fs::path(NUV_TEST_DATA) / fs::path(name).replace_extension(".fodt"), mode);
  }
  // Writes a flat document into the private folder.
  static fs::path write_flat_document(const std::string& name, const std::string& text) {
    const fs::path path = *folder_ / name;
    // The stream is a temporary, closed at the end of this statement, so the text is completely
    // written before the converter opens the file.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Notes are matched by how they start, so a test pins the kind of note and leaves the rest of
  // its wording, such as names or counts, free to change.
  static bool has_note(const noi::DocxImportResult& r, std::string_view text) {
    return std::any_of(r.report_notes.begin(), r.report_notes.end(),
                       [&](const std::string& n) { return n.starts_with(text); });
  }

  static std::string* soffice_;
  static fs::path* folder_;
  static fs::path* profile_;
};

std::string* WordDocuments::soffice_ = nullptr;
fs::path* WordDocuments::folder_ = nullptr;
fs::path* WordDocuments::profile_ = nullptr;

TEST_F(WordDocuments, StructureBecomesBlocksAndMarkdown) {
  // The source has no tracked changes or comments, so both import modes must give this same text.
  // The image still has its nuv-import: address here because staging comes later in the test.
  const std::string expected =
      "# Quarterly Report\n\nThe **results** are in. See [the site](https://example.com/report).\n\n## Numbers\n\n"
      "1. First point\n2. Second point\n* A bullet\n\n| Region | Sales |\n| :--- | :--- |\n| North | 42 |\n\nLogo:\n\n"
      "![Red square](nuv-import:image-001.png \"nuv-width=11%\")\n\nNoted here.\n";
  for (auto mode : {noi::DocxImportMode::FinalText, noi::DocxImportMode::PreserveReview}) {
    auto r = import("structure.docx", mode);
    ASSERT_TRUE(r) << noi::error_text(r.error());
    // The loop below cuts the end down to a single newline: "here.\n\n\n" loses two characters and
    // becomes "here.\n". The comparison thus does not depend on how many blank lines close the
    // document.
    std::string markdown = nd::blocks_to_markdown(r->blocks);
    while (markdown.ends_with("\n\n")) markdown.pop_back();
    EXPECT_EQ(markdown, expected);
    EXPECT_TRUE(r->front_matter.comments.empty());
    EXPECT_TRUE(r->front_matter.revisions.empty());
    // A wrong count has to stop the test here, since the next lines read the first element.
    ASSERT_EQ(r->staged_images.size(), 1u);
    EXPECT_EQ(r->staged_images[0].name, "image-001.png");
    // These are the first four bytes of the PNG signature. The hex escape ends before the P, which
    // is not a hex digit.
    EXPECT_TRUE(r->staged_images[0].bytes.starts_with("\x89PNG"));
    // The footnote reference goes with the elements note; the tables, image
    // and page layout notes come with them.
    for (std::string_view note : {"Unsupported Word elements", "Tables use the first row", "Images are imported",
                                  "Word page layout", "Dominant Word fonts"})
      EXPECT_TRUE(has_note(*r, note)) << note;
    // A fixed order keeps the report the same from run to run, whatever order the importer meets
    // the elements in.
    EXPECT_TRUE(std::is_sorted(r->report_notes.begin(), r->report_notes.end()));

    // Staging changes the result it is given: the image block's address turns from the nuv-import:
    // name into the path of a real file. The Markdown comparison must therefore come before this
    // call.
    auto staged = noi::assets::stage_import_images(*r);
    ASSERT_TRUE(staged) << noi::error_text(staged.error());
    // Counted from the expected text: heading 0, paragraph 1, heading 2, three list items 3 to 5,
    // table 6, "Logo:" 7, image 8.
    const nd::BlockData& image = r->blocks[8];
    ASSERT_EQ(image.block_type.kind, nd::BlockType::Kind::Image);
    EXPECT_EQ(image.block_type.src(), staged->path_of("image-001.png"));
    EXPECT_TRUE(fs::is_regular_file(image.block_type.src()));
  }
}

TEST_F(WordDocuments, ReviewIsKeptOrFlattened) {
  auto kept = import("review.docx", noi::DocxImportMode::PreserveReview);
  ASSERT_TRUE(kept) << noi::error_text(kept.error());
  // The count is asserted first because the checks below index into the blocks.
  ASSERT_EQ(kept->blocks.size(), 3u);
  EXPECT_EQ(kept->blocks[1].text, "The new plan.");
  EXPECT_EQ(kept->front_matter.comments,
            (std::vector<nd::FrontMatterComment>{{"Bob Reviewer", "Is this right?", 2}}));
  ASSERT_EQ(kept->front_matter.revisions.size(), 1u);
  // The block holds the new wording and the revision the old one; both refer to index 1, so the
  // change can be shown against the right paragraph.
  const nd::FrontMatterRevision& change = kept->front_matter.revisions[0];
  EXPECT_EQ(change.kind, nd::RevisionKind::Modified);
  EXPECT_EQ(change.block, 1u);
  EXPECT_EQ(change.extra, "Ann Author");
  // The revision stores the earlier block in annotated form, not as bare text, so it is parsed
  // back before its wording is compared.
  EXPECT_EQ(nd::parse_block_annotation(change.text)->text, "The old plan.");
  for (std::string_view note : {"Revision authors are preserved", "Word comments retain author",
                                "Word inline changes in each paragraph"})
    EXPECT_TRUE(has_note(*kept, note)) << note;

  // The DOCX converted for the first import is read again, so the mode is the one thing that
  // differs between the two results.
  auto flat = import("review.docx", noi::DocxImportMode::FinalText);
  ASSERT_TRUE(flat) << noi::error_text(flat.error());
  EXPECT_EQ(flat->blocks[1].text, "The new plan.");
  EXPECT_TRUE(flat->front_matter.comments.empty());
  EXPECT_TRUE(flat->front_matter.revisions.empty());
  EXPECT_TRUE(has_note(*flat, "Tracked changes were flattened"));
  EXPECT_TRUE(has_note(*flat, "Word comments were omitted by Final Text import."));
}

// A flat document with the office suite's heading styles, which carry an
// outline numbering through their own list properties, and an outline of
// the given number format; a real numbered list, a list whose level shows
// no number, and a bullet list beside them.
std::string headings_and_lists(std::string_view outline_format) {
  // An empty format gives style:num-format="" and no suffix, which turns the visible number off.
  // The format "1" adds style:num-suffix="." and shows numbers such as "1.".
  std::string outline;
  for (int level = 1; level <= 3; ++level)
    outline += "<text:outline-level-style text:level=\"" + std::to_string(level) + "\" style:num-format=\"" +
               std::string(outline_format) + "\"" + (outline_format.empty() ? "" : " style:num-suffix=\".\"") +
               "/>";
  // OpenDocument writes a space in a style name as _20_, so the body must refer to Heading_20_1
  // while the display name reads "Heading 1". The parent "Heading" and the next style are defined
  // in the text below.
  std::string headings;
  for (int level = 1; level <= 3; ++level)
    headings += "<style:style style:name=\"Heading_20_" + std::to_string(level) + "\" style:display-name=\"Heading " +
                std::to_string(level) +
                "\" style:family=\"paragraph\" style:parent-style-name=\"Heading\" "
                "style:next-style-name=\"Text_20_body\" style:default-outline-level=\"" +
                std::to_string(level) + "\" style:class=\"text\"><style:text-properties fo:font-weight=\"bold\"/>"
                "</style:style>";
  // The raw string opens directly with the XML declaration, because XML allows nothing before it,
  // not even a line break. LN, LX and LB are the numbered, unnumbered and bullet lists the body
  // refers to by these names.
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:styles>
  <style:style style:name="Standard" style:family="paragraph" style:class="text"/>
  <style:style style:name="Heading" style:family="paragraph" style:parent-style-name="Standard" style:class="text"/>
  <style:style style:name="Text_20_body" style:display-name="Text body" style:family="paragraph" style:parent-style-name="Standard" style:class="text"/>
  )" + headings + R"(
  <text:outline-style style:name="Outline">)" + outline + R"(</text:outline-style>
 </office:styles>
 <office:automatic-styles>
  <text:list-style style:name="LN"><text:list-level-style-number text:level="1" style:num-format="1" style:num-suffix="."/></text:list-style>
  <text:list-style style:name="LX"><text:list-level-style-number text:level="1" style:num-format=""/></text:list-style>
  <text:list-style style:name="LB"><text:list-level-style-bullet text:level="1" text:bullet-char="•"/></text:list-style>
 </office:automatic-styles>
 <office:body>
  <office:text>
   <text:h text:style-name="Heading_20_1" text:outline-level="1">Styled report</text:h>
   <text:p text:style-name="Text_20_body">Opening words.</text:p>
   <text:h text:style-name="Heading_20_2" text:outline-level="2">Changes</text:h>
   <text:list text:style-name="LN">
    <text:list-item><text:p text:style-name="Text_20_body">First step</text:p></text:list-item>
    <text:list-item><text:p text:style-name="Text_20_body">Second step</text:p></text:list-item>
   </text:list>
   <text:h text:style-name="Heading_20_3" text:outline-level="3">Details</text:h>
   <text:list text:style-name="LX">
    <text:list-item><text:p text:style-name="Text_20_body">An unmarked line</text:p></text:list-item>
   </text:list>
   <text:list text:style-name="LB">
    <text:list-item><text:p text:style-name="Text_20_body">A bullet</text:p></text:list-item>
   </text:list>
  </office:text>
 </office:body>
</office:document>
)";
}

// Headings stay headings under the outline numbering of their styles, shown
// or not; a level that shows no number makes a plain paragraph and no note.
TEST_F(WordDocuments, HeadingsWithOutlineNumberingStayHeadings) {
  // One text serves both cases: the "1." and "2." belong to the real list, and outline numbers
  // must not show up in the headings.
  const std::string expected =
      "# Styled report\n\nOpening words.\n\n## Changes\n\n1. First step\n2. Second step\n\n### Details\n\n"
      "An unmarked line\n\n* A bullet\n";
  // Each case needs a file name of its own, since a DOCX already in the folder is not converted
  // again and the second case would read the first one's document.
  struct Case {
    const char* name;
    const char* outline_format;
  };
  for (const Case& c : {Case{"outline-unnumbered.fodt", ""}, Case{"outline-numbered.fodt", "1"}}) {
    SCOPED_TRACE(c.name);
    auto r = import_converted(write_flat_document(c.name, headings_and_lists(c.outline_format)),
                              noi::DocxImportMode::FinalText);
    ASSERT_TRUE(r) << noi::error_text(r.error());
    std::string markdown = nd::blocks_to_markdown(r->blocks);
    while (markdown.ends_with("\n\n")) markdown.pop_back();
    EXPECT_EQ(markdown, expected);
    const auto outline = nd::table_of_contents::heading_outline(r->blocks);
    // The loop below indexes titles by the size of the outline, so a count other than three must
    // stop here before it reads past the array.
    ASSERT_EQ(outline.size(), 3u);
    const std::pair<std::string, std::uint8_t> titles[] = {{"Styled report", 1}, {"Changes", 2}, {"Details", 3}};
    for (std::size_t i = 0; i < outline.size(); ++i) {
      EXPECT_EQ(outline[i].title, titles[i].first);
      EXPECT_EQ(outline[i].level, titles[i].second);
    }
    // Either note would mean that the outline numbering or the unnumbered level had been taken for
    // a list marker the importer cannot express. A failure prints all notes.
    EXPECT_FALSE(has_note(*r, "Non-decimal list markers")) << testing::PrintToString(r->report_notes);
    EXPECT_FALSE(has_note(*r, "Some list numbering")) << testing::PrintToString(r->report_notes);
  }
}

}  // namespace
