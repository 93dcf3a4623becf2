// Reading a document for a window: what is refused and with which reason,
// and what a good file yields.
#include "editor_app_file_lifecycle/document_load.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace nuv::file_lifecycle {
namespace {

namespace fs = std::filesystem;

// Each test writes real files into a scratch directory, hands their paths to read_document or
// read_document_text, and compares the error text or the fields of the result. SetUp makes the
// directory before each test and TearDown removes it afterwards, so tests may reuse file names.
// The directory name holds the process id, which keeps processes running at the same time apart,
// but tests within one process share the path and have to run one after another.
class DocumentLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("nuv-load-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    // Only one test creates locked.md; with an error code the calls report its absence there
    // instead of throwing.
    std::error_code ec;
    fs::permissions(dir / "locked.md", fs::perms::owner_all, ec);
    fs::remove_all(dir, ec);
  }
  std::string write(const std::string& name, std::string_view bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the path is returned. Binary mode keeps line endings as given.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  }
  fs::path dir;
};

TEST_F(DocumentLoad, RefusesWhatIsNotAReadableMarkdownText) {
  struct Case {
    const char* name;
    std::string path;
    std::string reason;
  };
  std::string locked = write("locked.md", "secret\n");
  fs::permissions(locked, fs::perms::none);
  // A blocking open of a FIFO for reading waits for a writer, so a reader that did that would hang
  // here rather than fail.
  const std::string fifo = (dir / "pipe.md").string();
  ::mkfifo(fifo.c_str(), 0600);  // no writer ever opens it
  // The explicit length 7 keeps the NUL in the binary sample; built from the bare literal, the
  // string would end after "PK".
  std::vector<Case> cases = {
      {"FIFO", fifo, "it is not a regular file"},
      {"device", "/dev/null", "it is not a regular file"},
      {"missing file", (dir / "absent.md").string(), "No such file or directory"},
      {"folder", dir.string(), "it is a folder, not a document file"},
      {"invalid UTF-8", write("latin1.md", "caf\xe9\n"), "stream did not contain valid UTF-8"},
      {"binary content", write("binary.md", std::string("PK\0\3abc", 7)), "the file holds binary data, not Markdown text"},
  };
  // The superuser reads any file whatever its mode.
  if (::geteuid() != 0) cases.push_back({"no permission", locked, "Permission denied"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_document(c.path);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), "could not read " + c.path + ": " + c.reason);
  }
}

TEST_F(DocumentLoad, RefusesAFileOverTheReadCap) {
  std::string path = write("big.md", std::string(2048, 'a'));
  auto capped = read_document_text(path, 1024);
  ASSERT_FALSE(capped.has_value());
  // read_document_text gives the bare reason; the "could not read <path>: " prefix appears in the
  // errors of read_document.
  EXPECT_EQ(capped.error(), "the file is larger than 1024 bytes, the most a document may hold");
  EXPECT_TRUE(read_document_text(path, 2048).has_value());  // exactly the cap is read
  EXPECT_EQ(kDocumentReadCap, std::size_t{128} << 20);
}

TEST_F(DocumentLoad, KeepsTheBytesAndParsesThem) {
  // The byte order mark and CRLF endings must survive in text, yet stay out of the parsed blocks.
  std::string text = "\xEF\xBB\xBF# Title\r\n\r\nBody text.\r\n";
  std::string path = write("notes.md", text);
  auto read = read_document(path);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->text, text);
  EXPECT_EQ(read->path, path);
  EXPECT_FALSE(read->rich);
  ASSERT_EQ(read->parsed.blocks.size(), 2u);
  EXPECT_EQ(read->parsed.blocks[0].text, "Title");
  EXPECT_EQ(read->parsed.blocks[1].text, "Body text.");
  EXPECT_EQ(read->style_name, "default");
  EXPECT_FALSE(read->style_embedded);
  EXPECT_FALSE(read->package_bytes.has_value());
}

TEST_F(DocumentLoad, KindsFollowThePathInAnyCase) {
  auto rich = read_document(write("Report.NUV.MD", "Text\n"));
  ASSERT_TRUE(rich.has_value());
  EXPECT_TRUE(rich->rich);
  EXPECT_TRUE(is_package_path("a/b.MDPACK"));
  EXPECT_TRUE(is_package_path("b.nuvpack"));
  EXPECT_FALSE(is_package_path("b.md"));
  // A package that is not a ZIP archive is refused by the package reader.
  std::string bad = write("broken.nuvpack", "not a zip");
  auto package = read_document(bad);
  ASSERT_FALSE(package.has_value());
  // rfind from position 0 can match only at the start, so 0 means the error begins with this
  // prefix, whatever detail follows.
  EXPECT_EQ(package.error().rfind("Invalid or unsupported NUV package: ", 0), 0u) << package.error();
}

TEST_F(DocumentLoad, RemovesStaleSaveFilesBesideTheDocument) {
  std::string path = write("doc.md", "x\n");
  std::string stale = write(".nuv-save-abc123", "half a save");
  // A file just written carries the current time, so it is dated back an hour to count as stale.
  auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(stale, old);
  ASSERT_TRUE(read_document(path).has_value());
  EXPECT_FALSE(fs::exists(stale));
}

}  // namespace
}  // namespace nuv::file_lifecycle
