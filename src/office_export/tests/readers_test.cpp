// The reference document exported to each format and opened by the programs
// people read those files with. Each test is compiled in only where its
// program was found when the build was configured.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "export/html_writer.h"
#include "office_export/docx.h"
#include "office_export/epub.h"
#include "office_export/rtf.h"
#include "office_export/tests/reference_document.h"

using namespace office_export;
namespace ts = office_export::test_support;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string and
// no error, so a test that needs the file has to check for empty text.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Counts matches that do not overlap, since the search goes on after the end of each one: "aa" is
// found twice in "aaaa". The text looked for must not be empty, or the search would never move on.
std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Replaces a file that is already there. The stream closes on return, so another program can open
// the file straight afterwards. The folder has to exist.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The reference document in every format, written once into one folder.
class OfficeExportReaders : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the exports are shared and a test should not
  // change them. The folder comes first because the reference document is made inside it.
  static void SetUpTestSuite() {
    folder_ = new std::string(ts::make_temp_folder());
    doc_ = new ts::ReferenceDocument(ts::make_reference_document(*folder_));
    const fs::path dir(*folder_);
    auto docx = write_docx(doc_->blocks, doc_->review, {}, {}, doc_->folder, false);
    ASSERT_TRUE(docx) << docx.error();
    write_file(dir / "review.docx", *docx);
    // Differs from the call above just in the empty review argument, so the two files show the
    // same blocks with and without the review.
    auto final_text = write_docx(doc_->blocks, {}, {}, {}, doc_->folder, false);
    ASSERT_TRUE(final_text) << final_text.error();
    write_file(dir / "final.docx", *final_text);
    auto rtf = rtf::write_rtf(doc_->blocks, {}, {}, doc_->folder, false);
    ASSERT_TRUE(rtf) << rtf.error();
    write_file(dir / "document.rtf", *rtf);
    EpubInput in;
    in.blocks = doc_->blocks;
    // A pointer into doc_, which lives until the suite is torn down.
    in.front_matter = &doc_->metadata;
    in.document_folder = doc_->folder;
    auto epub = write_epub(in);
    ASSERT_TRUE(epub) << epub.error();
    write_file(dir / "book.epub", *epub);
    // A book of right-to-left text: a paragraph, a heading, a list item, a
    // task and a note.
    const std::vector<nuv_document::BlockData> rtl_blocks =
        nuv_document::parse_markdown_with_mode(
            "# \xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8\n\n\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7[^n]\n\n"
            "- \xD8\xB9\xD9\x86\xD8\xB5\xD8\xB1\n\n- [x] \xD9\x88\xD8\xB3\xD8\xB7\n\n"
            "[^n]: \xD8\xA3\xD9\x87\xD9\x84\xD8\xA7\n",
            nuv_document::kAlignedMode)
            .blocks;
    // Has no front matter and no folder, so the readers also see a book made from the default
    // metadata.
    EpubInput rtl;
    rtl.blocks = rtl_blocks;
    auto rtl_epub = write_epub(rtl);
    ASSERT_TRUE(rtl_epub) << rtl_epub.error();
    write_file(dir / "rtl-book.epub", *rtl_epub);

    // Two tables with nothing between them.
    const auto two_tables =
        nuv_document::parse_markdown_with_mode("| a |\n|---|\n| 1 |\n\n| b |\n|---|\n| 2 |\n",
                                               nuv_document::kAlignedMode)
            .blocks;
    auto tables_docx = write_docx(two_tables, {}, {}, {}, std::nullopt, false);
    ASSERT_TRUE(tables_docx) << tables_docx.error();
    // The base names differ although both files hold the same tables: the office suite names its
    // output after the input, and two files called tables would both become tables.html.
    write_file(dir / "tables-docx.docx", *tables_docx);
    auto tables_rtf = rtf::write_rtf(two_tables, {}, {}, std::nullopt, false);
    ASSERT_TRUE(tables_rtf) << tables_rtf.error();
    write_file(dir / "tables-rtf.rtf", *tables_rtf);
  }
  static void TearDownTestSuite() {
    // NUV_KEEP_OFFICE_EXPORTS names a folder that keeps the exported files
    // for a look with one's own eyes.
    if (const char* keep = std::getenv("NUV_KEEP_OFFICE_EXPORTS"))
      fs::copy(*folder_, keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Has to come after the copy above, and before folder_ is deleted, because the path is read
    // from it.
    fs::remove_all(*folder_);
    delete doc_;
    delete folder_;
  }

  // Usable once SetUpTestSuite has set folder_.
  static fs::path path(std::string_view name) { return fs::path(*folder_) / name; }
  // Runs a command line of this test's own paths; its output goes to a log.
  static int run(const std::string& command, std::string& log) {
    const fs::path log_path = path("command.log");
    // The error stream is redirected after the output, so both end up in the log. The log path is
    // put in single quotes, and callers do the same with their paths, so blanks in the folder name
    // do no harm.
    int status = std::system((command + " >'" + log_path.string() + "' 2>&1").c_str());
    // The log file is overwritten by the next command, so its text is handed back now. A status of
    // 0 means that the command succeeded.
    log = read_file(log_path);
    return status;
  }

  // Static because GoogleTest builds a new fixture object for each test, while the folder and the
  // document have to last for the whole suite.
  static std::string* folder_;
  static ts::ReferenceDocument* doc_;
};

std::string* OfficeExportReaders::folder_ = nullptr;
ts::ReferenceDocument* OfficeExportReaders::doc_ = nullptr;

}  // namespace

#ifdef NUV_UNZIP_TOOL
TEST_F(OfficeExportReaders, ArchivesPassUnzipTest) {
  for (const char* name : {"review.docx", "final.docx", "book.epub", "rtl-book.epub"}) {
    std::string log;
    // With -t, unzip unpacks each entry in memory and compares its checksum, so a wrong CRC or
    // size in the archive shows up here.
    EXPECT_EQ(run(std::string(NUV_UNZIP_TOOL) + " -t '" + path(name).string() + "'", log), 0) << name << "\n" << log;
    EXPECT_NE(log.find("No errors detected"), std::string::npos) << log;
    // Every entry's modification date is a real day (the listing shows
    // month 00 and day 00 for a zero date).
    std::string listing;
    ASSERT_EQ(run(std::string(NUV_UNZIP_TOOL) + " -l '" + path(name).string() + "'", listing), 0) << listing;
    EXPECT_EQ(listing.find("-00-00 "), std::string::npos) << name << "\n" << listing;
    // The date field of a ZIP entry counts years from 1980, which makes this the earliest day it
    // can hold.
    EXPECT_NE(listing.find(" 1980-01-01 00:00 "), std::string::npos) << name << "\n" << listing;
  }
}
#endif

#ifdef NUV_SOFFICE_TOOL
TEST_F(OfficeExportReaders, OfficeSuiteReadsTheTextOfDocxAndRtf) {
  const fs::path out = path("text");
  // A user profile inside the test folder keeps the settings of whoever runs the test out of the
  // conversion. The folder's path has to be absolute, so that its leading slash completes the file
  // address.
  const std::string profile = "file://" + path("profile").string();
  std::string log;
  // One run converts the three files.
  int status = run(std::string(NUV_SOFFICE_TOOL) + " -env:UserInstallation=" + profile +
                       " --headless --norestore --convert-to 'txt:Text (encoded):UTF8' --outdir '" + out.string() +
                       "' '" + path("review.docx").string() + "' '" + path("final.docx").string() + "' '" +
                       path("document.rtf").string() + "'",
                   log);
  ASSERT_EQ(status, 0) << log;
  // Named after the three inputs, with the extension of the new format.
  for (const char* name : {"review.txt", "final.txt", "document.txt"}) {
    const std::string text = read_file(out / name);
    // A missing output file also reads as empty text, so this catches a run that reports success
    // but converts nothing.
    ASSERT_FALSE(text.empty()) << name << "\n" << log;
    // The same texts are expected of all three, so neither the review marks nor the change of
    // format may break one up.
    for (const std::string& expected : doc_->expected_texts)
      EXPECT_NE(text.find(expected), std::string::npos) << name << " lacks " << expected << "\n" << text;
  }
}

TEST_F(OfficeExportReaders, OfficeSuiteKeepsTablesInARowApart) {
  const fs::path out = path("html");
  const std::string profile = "file://" + path("profile").string();
  std::string log;
  int status = run(std::string(NUV_SOFFICE_TOOL) + " -env:UserInstallation=" + profile +
                       " --headless --norestore --convert-to html --outdir '" + out.string() + "' '" +
                       path("tables-docx.docx").string() + "' '" + path("tables-rtf.rtf").string() + "'",
                   log);
  ASSERT_EQ(status, 0) << log;
  for (const char* name : {"tables-docx.html", "tables-rtf.html"}) {
    const std::string html = read_file(out / name);
    // Tables that ran together on import would be counted as one.
    EXPECT_EQ(count(html, "<table"), 2u) << name << "\n" << html;
  }
}
#endif

#if defined(NUV_SOFFICE_TOOL) && defined(NUV_PDFTOTEXT_TOOL)
// Paragraphs that start with a right-to-left letter, written to DOCX, RTF
// and HTML, laid out by the office suite: their words sit at the right of
// the page, the left-to-right paragraph's at the left, and a centred one in
// the middle.
TEST_F(OfficeExportReaders, OfficeSuiteSetsRightToLeftParagraphsFromTheRight) {
  // Six blocks in a fixed order. The fifth starts with digits and punctuation, which have no
  // strong direction, so its first letter has to decide.
  std::vector<nuv_document::BlockData> blocks =
      nuv_document::parse_markdown_with_mode(
          "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85\n\n"
          "Hello world\n\n"
          "# \xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8\n\n"
          "- \xD8\xB9\xD9\x86\xD8\xB5\xD8\xB1\n\n"
          "1, 2: \xD8\xA3\xD9\x87\xD9\x84\xD8\xA7\n\n"
          "\xD9\x88\xD8\xB3\xD8\xB7\n",
          nuv_document::kAlignedMode)
          .blocks;
  // Fatal, because the last block is reached by its index in the next line. The Markdown gives no
  // alignment for it, so the centring is set on the block.
  ASSERT_EQ(blocks.size(), 6u);
  blocks[5].alignment = nuv_document::BlockAlignment::Center;
  const fs::path dir = path("rtl");
  // write_file does not make folders, so this one is needed before the first export.
  fs::create_directories(dir);
  auto docx = write_docx(blocks, {}, {}, {}, std::nullopt, false);
  ASSERT_TRUE(docx) << docx.error();
  // Each name ends in its format, so the three PDFs made from the same blocks do not overwrite one
  // another.
  write_file(dir / "rtl-docx.docx", *docx);
  auto rtf = rtf::write_rtf(blocks, {}, {}, std::nullopt, false);
  ASSERT_TRUE(rtf) << rtf.error();
  write_file(dir / "rtl-rtf.rtf", *rtf);
  export_print::HtmlExportInput html_in;
  html_in.blocks = blocks;
  auto html = export_print::build_html(html_in);
  ASSERT_TRUE(html) << html.error();
  write_file(dir / "rtl-html.html", *html);

  const std::string profile = "file://" + path("profile").string();
  const std::string convert = std::string(NUV_SOFFICE_TOOL) + " -env:UserInstallation=" + profile +
                              " --headless --norestore ";
  std::string log;
  // DOCX and RTF share one run, while the HTML file needs a second one for its own import filter.
  ASSERT_EQ(run(convert + "--convert-to pdf --outdir '" + dir.string() + "' '" + (dir / "rtl-docx.docx").string() +
                    "' '" + (dir / "rtl-rtf.rtf").string() + "'",
                log),
            0)
      << log;
  // Read as a word-processor document, not a web page.
  ASSERT_EQ(run(convert + "--infilter='HTML (StarWriter)' --convert-to pdf:writer_pdf_Export --outdir '" +
                    dir.string() + "' '" + (dir / "rtl-html.html").string() + "'",
                log),
            0)
      << log;

  for (const char* name : {"rtl-docx", "rtl-rtf", "rtl-html"}) {
    const fs::path pdf = dir / (std::string(name) + ".pdf");
    std::string boxes;
    // The dash sends the word boxes to standard output, which run hands back in place of a log.
    // They are searched by tag, so a warning among them does no harm.
    ASSERT_EQ(run(std::string(NUV_PDFTOTEXT_TOOL) + " -bbox '" + pdf.string() + "' -", boxes), 0) << name;
    const std::size_t page = boxes.find("<page width=\"");
    ASSERT_NE(page, std::string::npos) << name << "\n" << boxes;
    // The searched text is 13 characters long, so the number starts right after it, and stof stops
    // at the closing quote. The width comes from the first page.
    const float width = std::stof(boxes.substr(page + 13));
    // Each word with its left and right edge; a letter that only one
    // paragraph holds tells its words apart.
    struct Word {
      std::string text;
      float left = 0, right = 0;
    };
    std::vector<Word> words;
    for (std::size_t at = boxes.find("<word "); at != std::string::npos; at = boxes.find("<word ", at + 1)) {
      const std::size_t x0 = boxes.find("xMin=\"", at), x1 = boxes.find("xMax=\"", at);
      const std::size_t open = boxes.find('>', at), close = boxes.find("</word>", at);
      // xMin=" and xMax=" are 6 characters each, so the numbers start there. The word itself lies
      // between the end of its opening tag and the closing tag.
      words.push_back({boxes.substr(open + 1, close - open - 1), std::stof(boxes.substr(x0 + 6)),
                       std::stof(boxes.substr(x1 + 6))});
    }
    // Gives the first word that holds the piece. The pointer stays valid because the list no
    // longer changes.
    auto find = [&](std::string_view piece) -> const Word* {
      for (const Word& w : words)
        if (w.text.find(piece) != std::string::npos) return &w;
      return nullptr;
    };
    // One letter is enough to find a word, and it matches whether the PDF tool gives the letters
    // in reading order or reversed.
    struct Expect {
      const char* what;
      std::string piece;  // a letter of the word
      char side;          // 'L'eft, 'R'ight or 'C'entre
    } expects[] = {{"left-to-right paragraph", "Hello", 'L'},
                   {"right-to-left paragraph", "\xD8\xAD", 'R'},
                   {"right-to-left heading", "\xD9\x83", 'R'},
                   {"right-to-left list item", "\xD8\xB5", 'R'},
                   {"digits before the first letter", "\xD9\x87", 'R'},
                   {"centred right-to-left paragraph", "\xD8\xB3", 'C'}};
    for (const Expect& e : expects) {
      const Word* w = find(e.piece);
      ASSERT_TRUE(w) << name << ": " << e.what << "\n" << boxes;
      // The limits scale with the page. At a width of 600, a left word starts before 150, a right
      // word ends after 450, and the middle of a centred one lies within 60 of 300. A
      // right-to-left word is judged by its right edge, since its left edge depends on how long it
      // is.
      const float middle = (w->left + w->right) / 2;
      switch (e.side) {
        case 'L': EXPECT_LT(w->left, width * 0.25f) << name << ": " << e.what; break;
        case 'R': EXPECT_GT(w->right, width * 0.75f) << name << ": " << e.what; break;
        default: EXPECT_NEAR(middle, width / 2, width * 0.1f) << name << ": " << e.what; break;
      }
    }
  }
}
#endif

#ifdef NUV_EPUBCHECK_TOOL
TEST_F(OfficeExportReaders, EpubPassesTheChecker) {
  std::string log;
  // A non-zero status from the checker fails the test, and its report, read by run before the
  // message is built, is printed with the name of the book.
  for (const char* name : {"book.epub", "rtl-book.epub"})
    EXPECT_EQ(run(std::string(NUV_EPUBCHECK_TOOL) + " '" + path(name).string() + "'", log), 0) << name << "\n" << log;
}
#endif
