// Word documents written by the office suite from the sources in tests/data,
// converted once per run with a private profile so parallel runs never share
// one.
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include "nuv_document/lib.h"
#include "nuv_office_import/assets.h"
#include "nuv_office_import/docx.h"

namespace noi = nuv_office_import;
namespace nd = nuv_document;
namespace fs = std::filesystem;

namespace {

class WordDocuments : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new fs::path(fs::path(testing::TempDir()) / ("nuv-import-word-" + std::to_string(::getpid())));
    fs::remove_all(*folder_);
    fs::create_directories(*folder_);
  }
  // Converts one source of the test data to DOCX in the private folder.
  static void convert(std::string_view source) {
    const std::string home = folder_->string();
    const std::string profile = "-env:UserInstallation=file://" + home + "/profile";
    std::vector<std::string> args = {NUV_SOFFICE, profile, "--headless", "--convert-to", "docx", "--outdir", home,
                                     std::string(NUV_TEST_DATA) + "/" + std::string(source)};
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("HOME", home.c_str(), 1);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      (void)::freopen("/dev/null", "w", stdout);
      (void)::freopen("/dev/null", "w", stderr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*folder_);
    delete folder_;
  }

  static std::expected<noi::DocxImportResult, noi::OfficeImportError> import(std::string_view name,
                                                                              noi::DocxImportMode mode) {
    const fs::path path = *folder_ / name;
    // The office suite's first start on a new profile now and then exits
    // without converting (it sets the profile up and restarts); a second run
    // on the same profile converts.
    for (int attempt = 0; attempt < 2 && !fs::exists(path); ++attempt)
      convert(fs::path(name).replace_extension(".fodt").string());
    if (!fs::exists(path)) ADD_FAILURE() << "the office suite did not write " << path;
    return noi::docx::import_docx_file(path.string(), std::make_shared<std::atomic<bool>>(false), mode);
  }

  static bool has_note(const noi::DocxImportResult& r, std::string_view text) {
    return std::any_of(r.report_notes.begin(), r.report_notes.end(),
                       [&](const std::string& n) { return n.starts_with(text); });
  }

  static fs::path* folder_;
};

fs::path* WordDocuments::folder_ = nullptr;

TEST_F(WordDocuments, StructureBecomesBlocksAndMarkdown) {
  const std::string expected =
      "# Quarterly Report\n\nThe **results** are in. See [the site](https://example.com/report).\n\n## Numbers\n\n"
      "1. First point\n2. Second point\n* A bullet\n\n| Region | Sales |\n| :--- | :--- |\n| North | 42 |\n\nLogo:\n\n"
      "![Red square](nuv-import:image-001.png \"nuv-width=11%\")\n\nNoted here.\n";
  for (auto mode : {noi::DocxImportMode::FinalText, noi::DocxImportMode::PreserveReview}) {
    auto r = import("structure.docx", mode);
    ASSERT_TRUE(r) << noi::error_text(r.error());
    std::string markdown = nd::blocks_to_markdown(r->blocks);
    while (markdown.ends_with("\n\n")) markdown.pop_back();
    EXPECT_EQ(markdown, expected);
    EXPECT_TRUE(r->front_matter.comments.empty());
    EXPECT_TRUE(r->front_matter.revisions.empty());
    ASSERT_EQ(r->staged_images.size(), 1u);
    EXPECT_EQ(r->staged_images[0].name, "image-001.png");
    EXPECT_TRUE(r->staged_images[0].bytes.starts_with("\x89PNG"));
    // The footnote reference goes with the elements note; the tables, image
    // and page layout notes come with them.
    for (std::string_view note : {"Unsupported Word elements", "Tables use the first row", "Images are imported",
                                  "Word page layout", "Dominant Word fonts"})
      EXPECT_TRUE(has_note(*r, note)) << note;
    EXPECT_TRUE(std::is_sorted(r->report_notes.begin(), r->report_notes.end()));

    auto staged = noi::assets::stage_import_images(*r);
    ASSERT_TRUE(staged) << noi::error_text(staged.error());
    const nd::BlockData& image = r->blocks[8];
    ASSERT_EQ(image.block_type.kind, nd::BlockType::Kind::Image);
    EXPECT_EQ(image.block_type.src(), staged->path_of("image-001.png"));
    EXPECT_TRUE(fs::is_regular_file(image.block_type.src()));
  }
}

TEST_F(WordDocuments, ReviewIsKeptOrFlattened) {
  auto kept = import("review.docx", noi::DocxImportMode::PreserveReview);
  ASSERT_TRUE(kept) << noi::error_text(kept.error());
  ASSERT_EQ(kept->blocks.size(), 3u);
  EXPECT_EQ(kept->blocks[1].text, "The new plan.");
  EXPECT_EQ(kept->front_matter.comments,
            (std::vector<nd::FrontMatterComment>{{"Bob Reviewer", "Is this right?", 2}}));
  ASSERT_EQ(kept->front_matter.revisions.size(), 1u);
  const nd::FrontMatterRevision& change = kept->front_matter.revisions[0];
  EXPECT_EQ(change.kind, nd::RevisionKind::Modified);
  EXPECT_EQ(change.block, 1u);
  EXPECT_EQ(change.extra, "Ann Author");
  EXPECT_EQ(nd::parse_block_annotation(change.text)->text, "The old plan.");
  for (std::string_view note : {"Revision authors are preserved", "Word comments retain author",
                                "Word inline changes in each paragraph"})
    EXPECT_TRUE(has_note(*kept, note)) << note;

  auto flat = import("review.docx", noi::DocxImportMode::FinalText);
  ASSERT_TRUE(flat) << noi::error_text(flat.error());
  EXPECT_EQ(flat->blocks[1].text, "The new plan.");
  EXPECT_TRUE(flat->front_matter.comments.empty());
  EXPECT_TRUE(flat->front_matter.revisions.empty());
  EXPECT_TRUE(has_note(*flat, "Tracked changes were flattened"));
  EXPECT_TRUE(has_note(*flat, "Word comments were omitted by Final Text import."));
}

}  // namespace
