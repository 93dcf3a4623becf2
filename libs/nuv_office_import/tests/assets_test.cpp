/*
 * Exercises the life of imported images on a real file system: they are staged in a temporary
 * folder, image blocks are pointed at the staged files, and a commit copies them next to the saved
 * document. Staging folders and commits both clean up when their owner is destroyed, so many
 * checks end a scope or move an object and then look at the disk. A commit's folder stays only
 * after keep() has been called.
 */
#include "nuv_office_import/assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace noi = nuv_office_import;
namespace na = nuv_office_import::assets;
namespace fs = std::filesystem;

namespace {

// Gives each test its own root with tmp for staging and docs for saved documents. The process id
// and test name in the path keep parallel runs apart.
class StagedImages : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(testing::TempDir()) / ("nuv-import-assets-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run with the same process id may have left, since folders_in_tmp
    // counts everything it finds.
    fs::remove_all(root_);
    fs::create_directories(root_ / "tmp");
    fs::create_directories(root_ / "docs");
  }
  void TearDown() override { fs::remove_all(root_); }
  std::optional<std::string> tmp() const { return (root_ / "tmp").string(); }
  std::size_t folders_in_tmp() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(root_ / "tmp"), fs::directory_iterator()));
  }
  fs::path root_;
};

TEST_F(StagedImages, NamesAreCheckedAndAFailedStagingLeavesNothing) {
  auto good = na::create_staging_folder({{"image-001.png", "a"}, {"image-002.jpeg", "b"}}, tmp());
  ASSERT_TRUE(good);
  EXPECT_TRUE(fs::path(good->folder()).filename().string().starts_with("nuv-images-"));
  // The prefix "nuv-images-" has 11 characters, which leaves 6 for the part that differs between
  // folders.
  EXPECT_EQ(fs::path(good->folder()).filename().string().size(), 17u);
  EXPECT_EQ(good->names(), (std::vector<std::string>{"image-001.png", "image-002.jpeg"}));
  const std::string folder = good->folder();
  { auto dropped = std::move(*good); }
  EXPECT_FALSE(fs::exists(folder));

  // The bad name comes second, after a valid entry, so the empty tmp folder at the end also shows
  // that nothing of the valid one stays behind.
  for (const char* bad : {".image-001.png", "image 1.png", "image_1.png", "", "../x.png"}) {
    auto r = na::create_staging_folder({{"ok.png", "a"}, {bad, "b"}}, tmp());
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(noi::error_text(r.error()), std::string(noi::kInvalidPrefix) + "unsafe or duplicate generated asset name");
  }
  EXPECT_FALSE(na::create_staging_folder({{"a.png", "a"}, {"a.png", "b"}}, tmp()));
  EXPECT_EQ(folders_in_tmp(), 0u);
}

TEST_F(StagedImages, ImportResultsPointAtTheirStagedFiles) {
  noi::DocxImportResult result;
  result.staged_images = {{"image-001.png", "png"}};
  nuv_document::BlockData image;
  image.block_type = nuv_document::BlockType::image("nuv-import:image-001.png", 50);
  nuv_document::BlockData other;
  // Without the colon this is an ordinary source, so staging must leave it as it is.
  other.block_type = nuv_document::BlockType::image("nuv-import", std::nullopt);
  result.blocks = {image, other};
  auto staged = na::stage_import_images(result, tmp());
  ASSERT_TRUE(staged);
  EXPECT_EQ(result.blocks[0].block_type.src(), staged->path_of("image-001.png"));
  EXPECT_EQ(result.blocks[1].block_type.src(), "nuv-import");

  // One source names an image that was not staged, the other has nothing after the colon. Both
  // must fail.
  for (const char* src : {"nuv-import:image-009.png", "nuv-import:"}) {
    noi::DocxImportResult missing;
    missing.staged_images = {{"image-001.png", "png"}};
    missing.blocks = {image};
    missing.blocks[0].block_type.set_src(src);
    auto r = na::stage_import_images(missing, tmp());
    ASSERT_FALSE(r) << src;
    EXPECT_EQ(r.error().message, "missing staged image");
  }
  // Only the folder of the successful call remains; the two failed calls left none.
  EXPECT_EQ(folders_in_tmp(), 1u);
}

TEST_F(StagedImages, PortableDestinations) {
  auto staged = na::create_staging_folder({{"image-001.png", "a"}}, tmp());
  ASSERT_TRUE(staged);
  const std::string name = staged->folder_name();
  struct Case {
    std::string destination;
    std::optional<std::string> expected;
  };
  // A path inside the staging folder becomes folder name plus file name, whether it was relative
  // or absolute. A fragment is kept, but a bare "#" is dropped. A different letter case or folder
  // gives no result.
  const Case cases[] = {
      {name + "/image-001.png", name + "/image-001.png"},
      {staged->path_of("image-001.png"), name + "/image-001.png"},
      {name + "/image-001.png#page=2", name + "/image-001.png#page=2"},
      {staged->path_of("image-001.png") + "#", name + "/image-001.png"},
      {name + "/IMAGE-001.png", std::nullopt},
      {"other/image-001.png", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(na::portable_staged_destination(*staged, c.destination), c.expected) << c.destination;
}

TEST_F(StagedImages, CommitCopiesOnceVerifiesAfterAndRemovesOnFailedWrite) {
  auto staged = na::create_staging_folder({{"image-001.png", "bytes"}}, tmp());
  ASSERT_TRUE(staged);
  const std::string save = (root_ / "docs" / "doc.nuv.md").string();
  const fs::path copy = root_ / "docs" / staged->folder_name() / "image-001.png";

  // Text that mentions no staged image needs no copy, so not even the folder is created.
  auto none = na::commit_staged_images(*staged, "No images here.\n", save);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->created_folder());
  EXPECT_FALSE(fs::exists(copy.parent_path()));

  const std::string markdown = "![pic](" + staged->path_of("image-001.png") + ")\n";
  {
    auto dropped = na::commit_staged_images(*staged, markdown, save);
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(fs::exists(copy));
  }
  EXPECT_FALSE(fs::exists(copy.parent_path())) << "a commit whose write failed removes its folder";

  auto first = na::commit_staged_images(*staged, markdown, save);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text(), "![pic](" + staged->folder_name() + "/image-001.png)\n");
  // From here on the copy outlives its commit object, which the following cases need.
  first->keep();
  auto again = na::commit_staged_images(*staged, markdown, save);
  ASSERT_TRUE(again);
  // The copy on disk still has the same bytes, so the second commit uses it and does not own a new
  // folder.
  EXPECT_FALSE(again->created_folder());

  // With different content under the same name, the commit must fail and not overwrite the file.
  std::ofstream(copy) << "edited";
  auto changed = na::commit_staged_images(*staged, markdown, save);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().message, na::kImageChanged);
  fs::remove_all(copy.parent_path());
  // A plain file now occupies the path where the image folder would go.
  std::ofstream(copy.parent_path().string()) << "a file";
  auto not_folder = na::commit_staged_images(*staged, markdown, save);
  ASSERT_FALSE(not_folder);
  EXPECT_EQ(not_folder.error().message, na::kNotRegularDirectory);
}

}  // namespace
