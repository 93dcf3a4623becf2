/*
 * Runs the package writer and reader against real files and compares whole archives, documents and
 * error texts. The fixture gives a test its own folder of sample images plus an empty staging
 * folder. Writer tests pass documents to write_package and unpack the result; reader tests feed
 * read_package_bytes with archives that assemble builds byte by byte, including ones the writer
 * would not produce. Images that are read back land in the staging folder, so several tests end by
 * checking that it is empty. The last test covers the path, reference and title helpers directly.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "document_package/package.h"
#include "platform/zip/zip.h"

namespace nuv_package {
namespace {

namespace fs = std::filesystem;
using document_style::DocumentStyle;
using document_style::StyleRole;

// Only a signature and filler text follow, which is enough for the writer to accept the file as an
// image. The explicit length of 8 covers the signature bytes.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
// The last hex escape ends at "j", which is not a hex digit; a letter from a to f there would be
// absorbed into the escape.
const std::string kJpeg = "\xFF\xD8\xFF\xE0jpeg";

// Everything a test writes lives below root_, so TearDown can remove it in one call.
class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs apart. Leftovers from a crashed run with the
    // same id are removed before the folders are made.
    root_ = fs::temp_directory_path() / ("nuv-pack-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(docs() / "img");
    fs::create_directories(staging());
    put("pic.png", kPng);
    put("Photo.JPEG", kJpeg);
    put("img/diagram.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
    // This file and the next hold image bytes under names without a usable extension, while
    // notes.txt has an ordinary extension but no image bytes.
    put("noext", kPng);
    put("long.abcdefghijk", kPng);
    put("notes.txt", "not an image");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path docs() const { return root_ / "docs"; }
  fs::path staging() const { return root_ / "tmp"; }
  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // file is complete when put returns.
  void put(const std::string& name, const std::string& bytes) { std::ofstream(docs() / name, std::ios::binary) << bytes; }
  std::optional<std::string> folder() const { return docs().string(); }
  ReadOptions read_options() const { return {staging().string()}; }

  // Entry names and texts of an archive.
  static std::vector<std::pair<std::string, std::string>> unpack(const std::string& archive) {
    auto zip = platform::zip::ZipReader::open(archive);
    // ASSERT_TRUE cannot be used in a function that returns a value. A failed open is therefore
    // recorded here, and the "zip &&" in the loop condition keeps the empty result from being
    // dereferenced.
    EXPECT_TRUE(zip);
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; zip && i < zip->size(); ++i) out.emplace_back(zip->entry(i).name, zip->read(i).value());
    return out;
  }
  fs::path root_;
};

TEST_F(Package, PlainDocumentHasTwoEntries) {
  // A default style adds no styles.yaml entry and no styles line to the manifest. The title comes
  // from the heading, and the final argument becomes embed_style.
  auto archive = write_package("# Title\n\ntext\n", DocumentStyle{}, folder(), true);
  ASSERT_TRUE(archive) << archive.error();
  const auto entries = unpack(*archive);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"document.nuv.md", "# Title\n\ntext\n"}));
  EXPECT_EQ(entries[1].second,
            "package_version: 1\nformat: nuv-package\ndocument: document.nuv.md\nembed_style: true\n"
            "title: \"Title\"\nassets: []\n");
}

TEST_F(Package, ImagesStylesAndRoundTrip) {
  // The first two images are external and get no entry. pic.png is reached three ways, as an
  // image, with "./" and as a link, and must still be stored once. The title holds quotes and a
  // tab to exercise escaping in the manifest.
  const std::string doc =
      "---\ntitle: Say \"hi\"\tnow\n---\n"
      "![a](https://example.com/x.png) ![b](data:image/png;base64,AA==) ![c](pic.png) ![d](./pic.png)\n\n"
      "![e](Photo.JPEG) ![f](img/diagram.svg#layer) ![g](noext?x=1) ![h](long.abcdefghijk)\n\n"
      "[link](pic.png) ![r][ref]\n\n[ref]: img/diagram.svg\n";
  DocumentStyle style;
  style.font_family = "Georgia";
  style.base_font_size = 12.5f;
  style.style_preset = document_style::DocumentStylePreset::Legal;
  style.roles[StyleRole::Heading1].font_weight = 700;
  auto archive = write_package(doc, style, folder(), false);
  ASSERT_TRUE(archive) << archive.error();
  const auto entries = unpack(*archive);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.first);
  // Numbers follow first appearance in the document, not position among all images: pic.png is the
  // third image but becomes image-1. ".JPEG" is lowercased, and the eleven-letter extension is
  // dropped, leaving image-5 bare.
  EXPECT_EQ(names, (std::vector<std::string>{"document.nuv.md", "manifest.yaml", "styles.yaml", "assets/image-1.png",
                                             "assets/image-2.jpeg", "assets/image-3.svg", "assets/image-4",
                                             "assets/image-5"}));
  // A fragment survives the rewrite ("#layer") but a query does not ("?x=1"). For the reference
  // image only the definition line changes; its use, ![r][ref], stays as it was.
  EXPECT_EQ(entries[0].second,
            "---\ntitle: Say \"hi\"\tnow\n---\n"
            "![a](https://example.com/x.png) ![b](data:image/png;base64,AA==) ![c](assets/image-1.png) "
            "![d](assets/image-1.png)\n\n"
            "![e](assets/image-2.jpeg) ![f](assets/image-3.svg#layer) ![g](assets/image-4) ![h](assets/image-5)\n\n"
            "[link](assets/image-1.png) ![r][ref]\n\n[ref]: assets/image-3.svg\n");
  EXPECT_EQ(entries[1].second,
            "package_version: 1\nformat: nuv-package\ndocument: document.nuv.md\nstyles: styles.yaml\n"
            "embed_style: false\ntitle: \"Say \\\"hi\\\"\\tnow\"\nassets:\n  - \"assets/image-1.png\"\n"
            "  - \"assets/image-2.jpeg\"\n  - \"assets/image-3.svg\"\n  - \"assets/image-4\"\n  - \"assets/image-5\"\n");
  // Just the values that were set are written: heading_1 lists its font weight and no other
  // property.
  EXPECT_EQ(entries[2].second,
            "version: 1\ntypography:\n  font_family: \"Georgia\"\n  base_font_size: 12.5\nstyle_preset: \"legal\"\n"
            "roles:\n  heading_1:\n    font_weight: 700.0\n");
  EXPECT_EQ(entries[3].second, kPng);

  const fs::path pack = root_ / "out.nuvpack";
  std::ofstream(pack, std::ios::binary) << *archive;
  // Goes through a file rather than read_package_bytes, so the path-based entry point is covered
  // by the round trip too.
  auto read = read_package(pack.string(), read_options());
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->style, style);
  EXPECT_EQ(read->embed_style, false);
  ASSERT_TRUE(read->staged_images);
  // Copied, because the path is still needed after staged_images has been reset below.
  const std::string folder = read->staged_images->folder();
  EXPECT_TRUE(fs::path(folder).filename().string().starts_with("nuv-images-"));
  EXPECT_EQ(read->staged_images->files(),
            (std::vector<std::string>{"image-1.png", "image-2.jpeg", "image-3.svg", "image-4", "image-5"}));
  // Reading replaces the "assets/" paths with absolute ones in the staging folder and keeps the
  // fragment, so the images can be opened from disk.
  EXPECT_NE(read->document.find("![c](" + folder + "/image-1.png)"), std::string::npos) << read->document;
  EXPECT_NE(read->document.find("![f](" + folder + "/image-3.svg#layer)"), std::string::npos);
  EXPECT_NE(read->document.find("![a](https://example.com/x.png)"), std::string::npos);
  std::ifstream staged(fs::path(folder) / "image-1.png", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(staged), {}), kPng);
  // The StagedImages object owns its folder: destroying it deletes the files, so a document that
  // uses these paths must keep it alive.
  read->staged_images.reset();
  EXPECT_FALSE(fs::exists(folder));  // released with the document
}

TEST_F(Package, WriterRefusals) {
  fs::create_directories(root_ / "outside");
  std::ofstream(root_ / "outside" / "o.png", std::ios::binary) << kPng;
  // A valid signature followed by 32 MiB of filler makes 33554446 bytes, 14 over the entry limit.
  // Size is then the only reason to refuse it.
  std::ofstream(docs() / "big.png", std::ios::binary) << kPng << std::string(32u << 20, 'x');
  DocumentStyle bad;
  // A single space counts as empty, so the family name is judged without its surrounding blanks.
  bad.font_family = " ";
  struct Case { const char* what; std::string doc; DocumentStyle style; std::string message; };
  // The image number in a message counts every image in the document, external ones included:
  // gone.png follows a data: and an https: image and is reported as image 3. The path is quoted as
  // the document spells it. The oversized document has 8388609 bytes, one more than allowed.
  const Case cases[] = {
      {"file:// alone", "![a](https://x.io/a.png) ![b](file://)\n", {}, "Image path is invalid at image 2: file://"},
      {"missing file", "![a](data:x) ![b](https://x/y.png) ![c](gone.png)\n", {},
       "Failed to locate image 3 (gone.png): No such file or directory"},
      {"a folder", "![a](img)\n", {},
       "Failed to read image 1 (img): image exceeds the package entry size limit or is not a regular file"},
      {"too large", "![a](big.png)\n", {},
       "Failed to read image 1 (big.png): image exceeds the package entry size limit or is not a regular file"},
      {"not an image", "![a](notes.txt)\n", {}, "Failed to read image 1 (notes.txt): the file is not an image"},
      {"outside the folder", "![a](../outside/o.png)\n", {},
       "Failed to read image 1 (../outside/o.png): the image is outside the document's folder"},
      {"invalid style", "text\n", bad, "font_family must not be empty"},
      {"document too large", std::string((8u << 20) + 1, 'a'), {},
       "Cannot save NUV package: document.nuv.md exceeds its 8388608-byte size limit"},
  };
  for (const Case& c : cases) {
    auto r = write_package(c.doc, c.style, folder(), true);
    // Must be an ASSERT: calling error() on a result that holds a value is undefined behaviour.
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.message) << c.what;
  }
  // The same document is refused in the table above. A callback that returns true lets the image
  // from outside the folder in.
  auto confirmed = write_package("![a](../outside/o.png)\n", {}, folder(), true,
                                 {[](const std::string&) { return true; }});
  EXPECT_TRUE(confirmed) << confirmed.error();
  // Without a document folder a relative path has nothing to resolve against, so the write fails
  // even though pic.png exists.
  auto unsaved = write_package("![a](pic.png)\n", {}, std::nullopt, true);
  ASSERT_FALSE(unsaved);
  EXPECT_EQ(unsaved.error(), "Failed to locate image 1 (pic.png): the document has not been saved yet");
}

TEST_F(Package, BlankDestinationReadsBack) {
  // An empty destination is neither an error for the writer nor a missing image for the reader;
  // the second image makes sure there is still something to pack and stage.
  auto archive = write_package("![a](<>) ![b](pic.png)\n", {}, folder(), true);
  ASSERT_TRUE(archive) << archive.error();
  auto read = read_package_bytes(*archive, read_options());
  ASSERT_TRUE(read) << read.error();
}

// ---- Reading hostile packages ------------------------------------------------------

struct Raw {
  std::string name;
  std::string data;
  std::uint32_t declared = 0xFFFFFFFF;  // data size unless set
  // Unix hosts keep the file mode in the upper 16 bits of this field.
  std::uint32_t external = 0;
  // Goes into the upper byte of "version made by" and tells a reader how to interpret external; 3
  // means Unix.
  std::uint8_t host = 0;
};

// ZIP fields are little-endian, so the low byte goes first. Bits above the sixteenth are dropped
// without notice.
void put16(std::string& o, std::uint32_t v) { o.push_back(char(v & 0xFF)), o.push_back(char((v >> 8) & 0xFF)); }
void put32(std::string& o, std::uint32_t v) { put16(o, v & 0xFFFF), put16(o, v >> 16); }

// Builds a stored ZIP in the order the format needs: each local header with its data, then the
// central directory, then the end record. Nothing is validated, so names may repeat or be unsafe
// and sizes may disagree. disk goes only into the end record.
std::string assemble(const std::vector<Raw>& entries, std::uint16_t disk = 0) {
  std::string out;
  std::vector<std::uint32_t> offsets;
  for (const Raw& e : entries) {
    const std::uint32_t size = e.declared == 0xFFFFFFFF ? e.data.size() : e.declared;
    // Taken before the local header is appended, because the central directory must point at the
    // header's first byte.
    offsets.push_back(out.size());
    put32(out, 0x04034B50), put16(out, 20), put16(out, 0), put16(out, 0), put32(out, 0);
    // The compressed size is always the real data length, and only the uncompressed size can be
    // overridden. An entry can thus misstate its size while the offsets stay correct.
    put32(out, platform::zip::crc32(e.data)), put32(out, e.data.size()), put32(out, size);
    put16(out, e.name.size()), put16(out, 0);
    out += e.name + e.data;
  }
  const std::uint32_t dir = out.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Raw& e = entries[i];
    const std::uint32_t size = e.declared == 0xFFFFFFFF ? e.data.size() : e.declared;
    // For host 3 the field is 20 | 3 << 8 = 788: version 2.0 in the low byte, Unix in the high
    // byte.
    put32(out, 0x02014B50), put16(out, 20u | std::uint32_t{e.host} << 8), put16(out, 20), put16(out, 0);
    put16(out, 0), put32(out, 0), put32(out, platform::zip::crc32(e.data)), put32(out, e.data.size());
    put32(out, size), put16(out, e.name.size()), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0);
    put32(out, e.external), put32(out, offsets[i]);
    out += e.name;
  }
  // Measured before the end record is appended, otherwise that record's own bytes would count as
  // directory.
  const std::uint32_t dir_size = out.size() - dir;
  put32(out, 0x06054B50), put16(out, disk), put16(out, 0), put16(out, entries.size()), put16(out, entries.size());
  // The zero at the end is the comment length, which makes the end record exactly 22 bytes.
  put32(out, dir_size), put32(out, dir), put16(out, 0);
  return out;
}

constexpr std::string_view kManifest = "package_version: 1\nformat: nuv-package\ndocument: document.nuv.md\n";

// Entries in more are added to the archive but not listed in the manifest; a test that wants them
// listed must say so in manifest_extra.
std::vector<Raw> with_manifest(std::string manifest_extra, std::string doc = "text\n", std::vector<Raw> more = {}) {
  std::vector<Raw> e{{"document.nuv.md", doc}, {"manifest.yaml", std::string(kManifest) + manifest_extra}};
  e.insert(e.end(), more.begin(), more.end());
  return e;
}

TEST_F(Package, ReaderRefusals) {
  // 0120777 is the Unix mode of a symbolic link, shifted into the upper half of the attributes.
  // The sentinel is spelled out because the later fields are filled by position.
  Raw link{"assets/l.png", "x", 0xFFFFFFFF, 0120777u << 16, 3};
  // The entries get distinct names, e0 to e512, so that the count is what fails and not the
  // duplicate check.
  std::vector<Raw> many(513, Raw{"a", ""});
  for (std::size_t i = 0; i < many.size(); ++i) many[i].name = "e" + std::to_string(i);
  const std::string good = assemble(with_manifest(""));
  // reason leaves out kReadPrefix, which the loop below adds to each expected message.
  struct Case { const char* what; std::string archive; std::string reason; };
  // The rows go from the archive's structure through the manifest and styles to assets and image
  // references. 21 bytes is one short of the smallest end record. The "big" entry holds five bytes
  // but declares 32 MiB + 1, so the declared size alone is enough for refusal. The 50,000 brackets
  // fit within the manifest's 131072 bytes and reach the parser: after "x: " the first bracket is
  // at column 4, so column 67 is the 64th.
  const Case cases[] = {
      {"21 bytes", std::string(21, '\0'), "missing ZIP end record"},
      {"bytes after the end record", good + "x", "missing ZIP end record"},
      {"513 entries", assemble(many), "too many entries, ZIP64, or multi-disk archive"},
      {"multi-disk", assemble(with_manifest(""), 1), "too many entries, ZIP64, or multi-disk archive"},
      {"duplicate names", assemble(with_manifest("", "x", {{"a", ""}, {"a", ""}})), "duplicate archive entry"},
      {"file and folder of one name", assemble(with_manifest("", "x", {{"a", ""}, {"a/", ""}})),
       "unsafe, symbolic-link, or duplicate archive path"},
      {"dot-dot", assemble(with_manifest("", "x", {{"../x", ""}})), "unsafe, symbolic-link, or duplicate archive path"},
      {"backslash", assemble(with_manifest("", "x", {{"a\\b", ""}})),
       "unsafe, symbolic-link, or duplicate archive path"},
      {"absolute", assemble(with_manifest("", "x", {{"/x", ""}})), "unsafe, symbolic-link, or duplicate archive path"},
      {"drive", assemble(with_manifest("", "x", {{"C:x", ""}})), "unsafe, symbolic-link, or duplicate archive path"},
      {"symbolic link", assemble(with_manifest("", "x", {link})), "unsafe, symbolic-link, or duplicate archive path"},
      {"declared too large", assemble(with_manifest("", "x", {{"big", "small", 33554433}})),
       "archive exceeds the decompressed size limit"},
      {"data longer than declared", assemble(with_manifest("", "x", {{"lie", "0123456789", 3}})),
       std::string(platform::zip::kSizeMismatch)},
      {"no manifest", assemble({{"document.nuv.md", "x"}}), "missing manifest.yaml"},
      {"manifest too large", assemble({{"manifest.yaml", std::string(131073, ' ')}}),
       "manifest.yaml exceeds the text size limit"},
      {"version 2", assemble({{"document.nuv.md", "x"}, {"manifest.yaml", "package_version: 2\nformat: nuv-package\n"
                                                                             "document: document.nuv.md\n"}}),
       "expected nuv-package version 1"},
      {"format in capitals", assemble({{"document.nuv.md", "x"}, {"manifest.yaml", "package_version: 1\nformat: "
                                                                                   "NUV-package\ndocument: "
                                                                                   "document.nuv.md\n"}}),
       "expected nuv-package version 1"},
      {"version 1.0", assemble({{"manifest.yaml", "package_version: 1.0\nformat: nuv-package\ndocument: d\n"}}),
       "package_version: data did not match any variant of untagged enum Version at line 1 column 18"},
      {"missing format", assemble({{"manifest.yaml", "package_version: 1\ndocument: d\n"}}),
       "missing field `format` at line 1 column 1"},
      {"unsafe document path", assemble({{"manifest.yaml", "package_version: 1\nformat: nuv-package\n"
                                                           "document: ../d\n"}}),
       "unsafe manifest path"},
      {"document not UTF-8", assemble(with_manifest("", "\xFF")), "stream did not contain valid UTF-8"},
      {"missing styles", assemble(with_manifest("styles: styles.yaml\n")), "missing styles.yaml"},
      {"styles version 2",
       assemble(with_manifest("styles: s.yaml\n", "x",
                              {{"s.yaml", "version: 2\ntypography:\n  font_family: S\n  base_font_size: 14\n"}})),
       "unsupported styles version"},
      {"invalid style",
       assemble(with_manifest("styles: s.yaml\n", "x",
                              {{"s.yaml", "version: 1\ntypography:\n  font_family: S\n  base_font_size: 200\n"}})),
       "base_font_size must be between 6 and 96"},
      {"styles without base size",
       assemble(with_manifest("styles: s.yaml\n", "x", {{"s.yaml", "version: 1\ntypography:\n  font_family: S\n"}})),
       "typography: missing field `base_font_size` at line 3 column 3"},
      {"asset outside assets/", assemble(with_manifest("assets: [Assets/a.png]\n", "x", {{"Assets/a.png", kPng}})),
       "unsafe or duplicate asset path in manifest"},
      {"asset with dot-dot", assemble(with_manifest("assets: [assets/../a.png]\n")),
       "unsafe or duplicate asset path in manifest"},
      {"asset twice", assemble(with_manifest("assets: [assets/a.png, assets/a.png]\n", "x", {{"assets/a.png", kPng}})),
       "unsafe or duplicate asset path in manifest"},
      {"asset missing", assemble(with_manifest("assets: [assets/a.png]\n")), "missing assets/a.png"},
      {"image not listed", assemble(with_manifest("", "![x](assets/a.png)\n", {{"assets/a.png", kPng}})),
       "image is missing from the package: assets/a.png"},
      {"file:// alone", assemble(with_manifest("", "![x](file://)\n")), "image is missing from the package: file://"},
      {"fragment only", assemble(with_manifest("", "![x](#top)\n")), "image is missing from the package: #top"},
      // The reason comes first and the deep path after it, shortened, so a
      // one-line status shows why.
      {"manifest nested 50,000 deep", assemble(with_manifest("x: " + std::string(50000, '[') + "\n")),
       "recursion limit exceeded at line 4 column 67, in x[0][0][0][0][0][0][0]\u2026[0][0][0][0][0][0][0][0]"},
  };
  // All cases share one staging folder, so the check after the loop covers every refusal at once.
  for (const Case& c : cases) {
    auto r = read_package_bytes(c.archive, read_options());
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), std::string(kReadPrefix) + c.reason) << c.what;
  }
  EXPECT_TRUE(fs::is_empty(staging()));  // nothing staged by a refused package
}

TEST_F(Package, ReaderAcceptsWhatThePartAllows) {
  // "%20" must be decoded to match the entry "assets/a b.png", the fragment has to survive, and
  // the upper-case HTTPS link must be recognised as external and left alone.
  const std::string doc = "---\nt: 1\n---\n![a](assets/a%20b.png#x) ![b](HTTPS://X/y.png) ![c](assets/two)\n";
  // with_manifest already supplies package_version, so the extra line makes it a repeated key.
  const std::string archive = assemble(with_manifest(
      "package_version: '1'\nassets:\n  - assets/a b.png\n  - assets/two\n  - assets/three.jpeg\n", doc,
      {{"assets/", ""}, {"assets/a b.png", kPng}, {"assets/two", kPng}, {"assets/three.jpeg", kJpeg},
       {"unlisted", "x"}}));
  // package_version given twice above must fail; the quoted form alone is accepted.
  auto twice = read_package_bytes(archive, read_options());
  ASSERT_FALSE(twice);
  EXPECT_NE(twice.error().find("duplicate field `package_version`"), std::string::npos);

  // The manifest is written out in full here because with_manifest would put the unquoted version
  // in front. The "assets/" entry is a bare folder, which is accepted alongside the files inside
  // it.
  std::vector<Raw> entries{{"document.nuv.md", doc},
                           {"manifest.yaml", "package_version: '1'\nformat: nuv-package\ndocument: document.nuv.md\n"
                                             "title: x\nassets:\n  - assets/a b.png\n  - assets/two\n"
                                             "  - assets/three.JPEG\n"},
                           {"assets/", ""},
                           {"assets/a b.png", kPng},
                           {"assets/two", kPng},
                           {"assets/three.JPEG", kJpeg}};
  auto read = read_package_bytes(assemble(entries), read_options());
  ASSERT_TRUE(read) << read.error();
  // The manifest has neither a styles nor an embed_style key, so both must test false.
  EXPECT_FALSE(read->style);
  EXPECT_FALSE(read->embed_style);
  const std::string folder = read->staged_images->folder();
  // Staged names are generated from the position in the assets list and do not reuse the packaged
  // names; the extension is lowercased. The third image is staged although the document never uses
  // it.
  EXPECT_EQ(read->staged_images->files(), (std::vector<std::string>{"image-1.png", "image-2", "image-3.jpeg"}));
  EXPECT_EQ(read->document, "---\nt: 1\n---\n![a](" + folder + "/image-1.png#x) ![b](HTTPS://X/y.png) ![c](" +
                                folder + "/image-2)\n");

  // x.md is not in the archive, but it is a link and not an image, so it is no reason to refuse.
  // With no assets listed, there is no staging object, and callers must test staged_images before
  // using it.
  auto no_assets = read_package_bytes(assemble(with_manifest("embed_style: true\n", "[l](x.md)\n")), read_options());
  ASSERT_TRUE(no_assets) << no_assets.error();
  EXPECT_EQ(no_assets->document, "[l](x.md)\n");
  EXPECT_FALSE(no_assets->staged_images);
  EXPECT_EQ(no_assets->embed_style, true);
}

TEST_F(Package, ReadsPackagesOfOtherZipWriters) {
  // NUV_SOURCE_DIR has to be defined by the build as a string literal. The seed files are shared
  // with the fuzzer corpus, so changing them there also affects the values expected here.
  const std::string seeds = std::string(NUV_SOURCE_DIR) + "/src/document_package/fuzz/corpus/package_fuzzer/";
  for (const char* name : {"stored.nuvpack", "deflated.nuvpack"}) {
    auto read = read_package(seeds + name, read_options());
    ASSERT_TRUE(read) << name << ": " << read.error();
    EXPECT_EQ(read->style->roles[StyleRole::Heading1].font_size, 30.0f) << name;
    EXPECT_EQ(read->staged_images->files(), std::vector<std::string>{"image-1.png"}) << name;
  }
}

TEST_F(Package, StagingFailuresLeaveNothing) {
  // The first a.png is acceptable by itself and the second is refused. The emptiness check at the
  // end of the test shows that nothing of the first remains.
  EXPECT_EQ(StagedImages::stage({{"a.png", "x"}, {"a.png", "y"}}, staging().string()).error(),
            "unsafe or duplicate generated asset name");
  // A name with a leading dot or a slash is refused as well, so a staged file is always a visible
  // file directly in its folder.
  EXPECT_EQ(StagedImages::stage({{".hidden", "x"}}, staging().string()).error(),
            "unsafe or duplicate generated asset name");
  EXPECT_EQ(StagedImages::stage({{"a/b", "x"}}, staging().string()).error(), "unsafe or duplicate generated asset name");
  // The document needs an image, so that the read below has something to stage and runs into the
  // missing folder.
  auto archive = write_package("![b](pic.png)\n", {}, folder(), true);
  ASSERT_TRUE(archive);
  auto refused = read_package_bytes(*archive, {(root_ / "missing").string()});
  ASSERT_FALSE(refused);
  // Only the prefix is compared here, unlike in the table of refusals, where the full text is
  // fixed.
  EXPECT_TRUE(refused.error().starts_with(kReadPrefix)) << refused.error();
  // The reader must not create the staging parent itself; the caller has to provide it.
  EXPECT_FALSE(fs::exists(root_ / "missing"));
  EXPECT_TRUE(fs::is_empty(staging()));
}

TEST_F(Package, ReaderFileChecks) {
  const fs::path big = root_ / "big.nuvpack";
  // The comma expression creates an empty file and then yields its path, since resize_file needs
  // an existing file. The size becomes 67108865 bytes, one over the limit, without writing any
  // content.
  fs::resize_file((std::ofstream(big), big), (64u << 20) + 1);
  auto r = read_package(big.string(), read_options());
  EXPECT_EQ(r.error(), std::string(kReadPrefix) + "expected a regular archive of at most 64 MiB");
  // Exactly 64 MiB passes the size check. The file holds only zeros, so the failure moves on to
  // the ZIP parser and its message changes.
  fs::resize_file(big, 64u << 20);
  EXPECT_EQ(read_package(big.string(), read_options()).error(), std::string(kReadPrefix) + "missing ZIP end record");
  EXPECT_EQ(read_package(docs().string(), read_options()).error(),
            std::string(kReadPrefix) + "expected a regular archive of at most 64 MiB");
  // The target now has an allowed size, so a reader that followed the link would report a missing
  // end record. The message about a regular archive shows that the link itself is refused.
  fs::create_symlink(big, root_ / "link.nuvpack");
  EXPECT_EQ(read_package((root_ / "link.nuvpack").string(), read_options()).error(),
            std::string(kReadPrefix) + "expected a regular archive of at most 64 MiB");
  EXPECT_EQ(read_package((root_ / "none.nuvpack").string(), read_options()).error(),
            std::string(kReadPrefix) + "No such file or directory");
  // The extension is compared without regard to case, and mdpack is accepted as a second one.
  EXPECT_TRUE(is_package_path("a.NuvPack"));
  EXPECT_TRUE(is_package_path("a.mdpack"));
  EXPECT_FALSE(is_package_path("a.md"));
}

TEST(PackageFormat, SharedOperations) {
  // An extension is kept only if it is short and plain: ".JPEG" becomes ".jpeg", while eleven
  // letters or a hyphen lose it. The leading dot of .hidden does not start an extension, nor does
  // a dot in a folder name such as /x.d/.
  const std::tuple<std::string_view, std::size_t, std::string_view> names[] = {
      {"/x/Photo.JPEG", 1, "assets/image-1.jpeg"}, {"/x/a.abcdefghijk", 2, "assets/image-2"},
      {"/x/a.p-g", 3, "assets/image-3"},           {"/x/.hidden", 4, "assets/image-4"},
      {"/x/noext", 5, "assets/image-5"},           {"/x.d/noext", 6, "assets/image-6"},
  };
  for (auto [path, k, name] : names) EXPECT_EQ(asset_entry_name(path, k), name) << path;

  const std::pair<std::string_view, std::optional<std::string>> refs[] = {
      {"", std::nullopt}, {"file://", std::nullopt}, {"file:///a%20b.png?q#f", "/a b.png"}, {"#top", ""},
      {"a%2", "a%2"}, {"a%zz", "a%zz"}, {"%FF", "\xEF\xBF\xBD"}, {"FILE://x", "FILE://x"},
  };
  for (auto [d, out] : refs) EXPECT_EQ(decode_file_reference(d), out) << d;

  // http needs its "//" to count as external, whereas for data, mailto and xmpp the colon is
  // enough. ftp is not on the list and so is treated as a file path.
  const std::pair<std::string_view, bool> external[] = {
      {"HTTPS://x", true}, {"http://", true}, {"data:", true}, {"mailto:a", true}, {"xmpp:a", true},
      {"http:x", false}, {"ftp://x", false}, {"data", false},
  };
  for (auto [d, out] : external) EXPECT_EQ(is_external_destination(d), out) << d;

  EXPECT_EQ(yaml_quote("a\\b\"c\td\ne\rf"), "\"a\\\\b\\\"c\\td\\ne\\rf\"");
  // The control byte becomes the four characters \x01, while the two bytes of a UTF-8 letter pass
  // through unchanged.
  EXPECT_EQ(yaml_quote("\x01\xC3\xA9"), "\"\\x01\xC3\xA9\"");
  // A blank front matter title and an empty heading are both skipped, and the search goes on to
  // the first heading with text, which is trimmed.
  EXPECT_EQ(package_title("---\nTITLE:   \n---\n# \n\n#  Real  \n"), "Real");
  // A front matter title with text wins over any heading.
  EXPECT_EQ(package_title("---\ntitle:  Report \t\n---\n# Other\n"), "Report");
  EXPECT_EQ(package_title("para\n"), "Untitled Document");
  // Front matter and plain links are ignored. The reference image is reported by its resolved
  // destination, three.png, and not by its label.
  EXPECT_EQ(image_destinations("---\nimage: x\n---\n![a](one.png) [b](two) ![c][r]\n\n[r]: three.png\n"),
            (std::vector<std::string>{"one.png", "three.png"}));
}

}  // namespace
}  // namespace nuv_package
