/*
 * Proves the recovery-copy functions from bytes up to real files. One sample snapshot goes through
 * encode_snapshot and parse_snapshot and must come back equal; the damage tests take those good
 * bytes, change one place, and expect a named error. The unframed JSON form is built by hand from
 * two text helpers, since the encoder writes the framed form. The fixture tests at the end need a
 * folder on disk: they read, pack and restore real entries. Limits are tried at the exact size and
 * just above it.
 */
#include "draft_recovery/snapshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "nuv_document/block.h"
#include "nuv_document/lib.h"
#include "nuv_document/source_edit.h"
#include "platform/base/base64.h"
#include "platform/zip/zip.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace draft_recovery;

namespace {

// The text holds quotes, a backslash and a control byte, which a JSON string would have to escape,
// so a writer that escaped the text would fail the byte comparisons. 15.5 is exact in binary, so
// the font size survives printing and reading and the whole snapshot can be compared with ==.
DraftSnapshot sample() {
  DraftSnapshot s;
  s.owner_pid = 4812;
  s.original_path = "/notes/a.md";
  s.base_dir = "/notes";
  s.source = "# T\n\n![x](images/x.png) \"q\" \\ \x01\n";
  s.style.font_family = "Serif";
  s.style.base_font_size = 15.5f;
  s.modified_at = 1700000000;
  s.assets.push_back({"/tmp/nuv-images-abcdef/x.png", "nuv-images-abcdef/x.png", "x.png", "iVBORw=="});
  return s;
}

// The compact JSON of a snapshot with the given assets text, for hand-made files.
std::string copy_json(std::string_view assets, std::string_view extra = "", std::uint32_t version = 1) {
  // Both path keys are left out on purpose, so a plain call also stands for an untitled document.
  // `extra` goes in as raw text and must bring its own leading comma. Tests edit the result by
  // position: the first "7" is the owner, and the last two characters are "]}".
  return "{\"version\":" + std::to_string(version) +
         ",\"owner_pid\":7,\"source\":\"text\",\"style\":{\"font_family\":\"System\",\"base_font_size\":14.0}," +
         "\"modified_at\":3" + std::string(extra) + ",\"assets\":" + std::string(assets) + "}";
}

// The name is pasted in unescaped, so a caller that wants a backslash in it must pass the JSON
// escape. `data_chars` counts Base64 characters, not decoded bytes; the run of "A" is there for
// its length.
std::string asset_json(std::string_view name, std::size_t data_chars) {
  return "{\"source\":\"/s/" + std::string(name) + "\",\"portable\":\"s/" + std::string(name) + "\",\"name\":\"" +
         std::string(name) + "\",\"data\":\"" + std::string(data_chars, 'A') + "\"}";
}

}  // namespace

// Takes the frame apart by hand instead of trusting the parser, so an error made alike in writing
// and reading would still show.
TEST(RecoverySnapshot, WritesAFramedHeaderAndTheTextAsItIs) {
  DraftSnapshot s = sample();
  auto bytes = encode_snapshot(s);
  ASSERT_TRUE(bytes) << bytes.error();
  const std::size_t line_end = bytes->find('\n');
  ASSERT_NE(line_end, std::string::npos);
  const std::string line = bytes->substr(0, line_end);
  ASSERT_TRUE(line.starts_with("NUV-DRAFT/3 ")) << line;
  // The mark is 12 characters long, so index 12 is the first digit of the header length, and the
  // next space separates it from the checksum.
  const std::size_t space = line.find(' ', 12);
  ASSERT_NE(space, std::string::npos) << line;
  const std::size_t header_bytes = std::stoul(line.substr(12, space - 12));
  const std::string header = bytes->substr(line_end + 1, header_bytes);
  EXPECT_EQ(line.substr(space + 1), std::to_string(platform::zip::crc32(header)));
  // Compares the literal start of the header, which fixes the key order as well as the values. For
  // this text the length is 32: the bytes as stored, with no growth from escapes.
  EXPECT_TRUE(header.starts_with(
      R"({"version":3,"owner_pid":4812,"original_path":"/notes/a.md","base_dir":"/notes","source_bytes":)" +
      std::to_string(s.source.size()) + R"(,"source_crc32":)"))
      << header;
  EXPECT_NE(header.find(R"(,"style":{"font_family":"Serif","base_font_size":15.5},"modified_at":1700000000,"assets":[{"source":)"),
            std::string::npos)
      << header;
  // Together with the next check this shows that the length in the first line ends exactly on the
  // closing brace, with no separator between header and text.
  EXPECT_EQ(header.back(), '}');
  EXPECT_EQ(bytes->substr(line_end + 1 + header_bytes), s.source);
  auto back = parse_snapshot(*bytes);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, s);

  // A default snapshot has no paths and an empty text. The missing paths are written as null
  // rather than left out, and must read back as absent, not as empty strings.
  DraftSnapshot untitled;
  auto untitled_bytes = encode_snapshot(untitled);
  ASSERT_TRUE(untitled_bytes);
  EXPECT_NE(untitled_bytes->find(R"("original_path":null,"base_dir":null)"), std::string::npos);
  EXPECT_EQ(parse_snapshot(*untitled_bytes).value(), untitled);
}

// Each text is one that a reader working with lines or C strings would spoil. The second needs its
// explicit length 4, or it would end at the first zero byte; the third is not valid UTF-8; the
// sixth looks like a copy itself; the last shows that later newlines are not taken for the end of
// the first line.
TEST(RecoverySnapshot, GivesBackTheExactBytesOfAnyText) {
  const std::string texts[] = {
      "",
      std::string("a\0b\0", 4),
      "caf\xc3\xa9 \xff\xfe half \xe2\x82 end",
      "line one\r\nline two\r\n\r\n",
      "\"quoted\" \\ back\\slash \x01\x1f \u2028",
      "NUV-DRAFT/2 12\n{\"version\":2}",
      std::string(70'000, '\n'),
  };
  for (const std::string& text : texts) {
    DraftSnapshot s = sample();
    s.source = text;
    auto bytes = encode_snapshot(s);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_TRUE(bytes->ends_with(text));
    auto back = parse_snapshot(*bytes);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->source, text);
    EXPECT_EQ(*back, s);
  }
}

// A text held elsewhere in pieces is written as the same bytes as the text
// held whole, wherever it is cut (empty pieces too), and reads back whole.
TEST(RecoverySnapshot, TextHeldInPiecesIsWrittenAsTheWholeText) {
  const std::string text = "# Title\n\ncaf\xc3\xa9 and more\r\nlast line";
  // Each list holds cut positions, and n cuts give n + 1 pieces. {3, 10, 20} splits the 34 bytes
  // into 3, 7, 10 and 14; {0} starts with an empty piece, {9, 9} has one in the middle, and the
  // full size leaves one at the end.
  const std::vector<std::vector<std::size_t>> cuts = {{}, {0}, {1}, {9, 9}, {3, 10, 20}, {text.size()}};
  DraftSnapshot whole = sample();
  whole.source = text;
  const std::string expected = encode_snapshot(whole).value();
  for (const auto& at : cuts) {
    DraftSnapshot s = sample();
    s.source.clear();
    // The views point into this heap string, so it must outlive them. Storing the same pointer in
    // the snapshot keeps the bytes valid for as long as the snapshot is used.
    auto owner = std::make_shared<const std::string>(text);
    SharedMarkdown shared{{}, owner};
    std::size_t from = 0;
    for (std::size_t cut : at) {
      shared.pieces.push_back(std::string_view(*owner).substr(from, cut - from));
      from = cut;
    }
    // Adds what follows the last cut. Without it the end of the text would be lost, and the empty
    // list would give no piece at all.
    shared.pieces.push_back(std::string_view(*owner).substr(from));
    s.shared_source = shared;
    auto bytes = encode_snapshot(s);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(*bytes, expected);
    auto back = parse_snapshot(*bytes);
    ASSERT_TRUE(back) << back.error();
    // Only the text is compared, as the snapshots differ by design: the one read back holds
    // `source`, while `s` has it empty and uses `shared_source`.
    EXPECT_EQ(back->source, text);
  }
}

TEST(RecoverySnapshot, ReadsCopiesOfTheJsonForm) {
  const std::string copy =
      R"({"version":1,"owner_pid":4812,"original_path":"/notes/a.md","base_dir":"/notes","source":"# T\n\n![x](images/x.png) \"q\" \\ \u0001\n","style":{"font_family":"Serif","base_font_size":15.5},"modified_at":1700000000,"assets":[{"source":"/tmp/nuv-images-abcdef/x.png","portable":"nuv-images-abcdef/x.png","name":"x.png","data":"iVBORw=="}]})";
  auto back = parse_snapshot(copy);
  ASSERT_TRUE(back) << back.error();
  DraftSnapshot expected = sample();
  // The reader keeps the version it found. The encoder does not carry it on: writing this version
  // 1 snapshot again gives version 3.
  expected.version = kJsonSnapshotVersion;
  EXPECT_EQ(*back, expected);
  // Rewritten, it takes the framed form with the same content.
  auto rewritten = parse_snapshot(encode_snapshot(*back).value());
  ASSERT_TRUE(rewritten) << rewritten.error();
  EXPECT_EQ(rewritten->version, kSnapshotVersion);
  EXPECT_EQ(rewritten->source, expected.source);
  EXPECT_EQ(rewritten->assets, expected.assets);
}

TEST(RecoverySnapshot, RefusesACutOrAlteredFramedCopy) {
  DraftSnapshot s = sample();
  s.source = "# Notes\n\nSome unsaved text.\n";
  const std::string good = encode_snapshot(s).value();
  const std::size_t line_end = good.find('\n');
  // The text is the tail of the copy, so its start follows from the sizes without reading the
  // header.
  const std::size_t text_start = good.size() - s.source.size();
  std::string flipped = good;
  // Turns the "o" of "Notes" into "O". The length stays right, so only the text's checksum can
  // notice.
  flipped[text_start + 3] ^= 0x20;
  std::string long_header = good;
  long_header.replace(12, line_end - 12, "99999");
  std::string letters = good;
  letters[12] = 'x';
  // A header whose checksum holds but whose version is unknown.
  const std::size_t header_start = line_end + 1;
  // The header is edited first, and its length and checksum are then worked out anew. The frame
  // therefore holds, and the refusal must come from the version check, with kInvalidSnapshot
  // instead of kDamagedSnapshot.
  std::string header = good.substr(header_start, text_start - header_start);
  header.replace(header.find("\"version\":3"), 11, "\"version\":4");
  const std::string version = "NUV-DRAFT/3 " + std::to_string(header.size()) + " " +
                              std::to_string(platform::zip::crc32(header)) + "\n" + header + s.source;
  // One changed letter anywhere in the header: paths, style, owner.
  auto altered = [&](std::string_view from, std::string_view to) {
    // The replacements passed in are as long as what they replace, so the header length still fits
    // and the checksum is what must fail. A match at or beyond `text_start` would mean that the
    // text was changed instead. EXPECT is used because ASSERT returns without a value, which a
    // lambda returning a string does not allow.
    std::string bytes = good;
    const std::size_t at = bytes.find(from, header_start);
    EXPECT_LT(at, text_start) << from;
    bytes.replace(at, from.size(), to);
    return bytes;
  };
  std::string header_crc = good;
  // The last digit becomes another digit whatever it was, so the field still reads as a number and
  // is merely the wrong one.
  header_crc[line_end - 1] = header_crc[line_end - 1] == '0' ? '1' : '0';

  struct Case {
    std::string name;
    std::string bytes;
    std::string error;
  };
  // Cuts fall in each part of the copy, since each is noticed in another way. Cut at the end of
  // the header, for example, the first line and header are whole, but the header promises 28 text
  // bytes and none follow. One byte too many is refused as well: the lengths must match exactly.
  const std::vector<Case> cases = {
      {"cut inside the text", good.substr(0, good.size() - 5), std::string(kDamagedSnapshot)},
      {"cut at the end of the header", good.substr(0, text_start), std::string(kDamagedSnapshot)},
      {"cut inside the header", good.substr(0, line_end + 20), std::string(kDamagedSnapshot)},
      {"cut inside the first line", good.substr(0, 13), std::string(kDamagedSnapshot)},
      {"cut inside the mark", good.substr(0, 6), std::string(kDamagedSnapshot)},
      {"empty file", "", std::string(kDamagedSnapshot)},
      {"bytes added", good + "x", std::string(kDamagedSnapshot)},
      {"a text byte changed", flipped, std::string(kDamagedSnapshot)},
      {"header length beyond the file", long_header, std::string(kDamagedSnapshot)},
      {"header length not a number", letters, std::string(kDamagedSnapshot)},
      {"original path changed", altered("/notes/a.md", "/notes/b.md"), std::string(kDamagedSnapshot)},
      {"base folder changed", altered("\"base_dir\":\"/notes\"", "\"base_dir\":\"/notez\""),
       std::string(kDamagedSnapshot)},
      {"style changed", altered("Serif", "Serig"), std::string(kDamagedSnapshot)},
      {"owner changed", altered("4812", "4813"), std::string(kDamagedSnapshot)},
      {"header checksum changed", header_crc, std::string(kDamagedSnapshot)},
      {"header checksum missing", good.substr(0, good.find(' ', 12)) + good.substr(line_end),
       std::string(kDamagedSnapshot)},
      {"unknown version", version, std::string(kInvalidSnapshot)},
  };
  for (const Case& c : cases) {
    auto read = parse_snapshot(c.bytes);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error(), c.error) << c.name;
  }
}

// Copies written before the header had its own checksum still restore; a
// cut one is refused like any other.
TEST(RecoverySnapshot, ReadsFramedCopiesWithoutAHeaderChecksum) {
  DraftSnapshot s = sample();
  const std::string current = encode_snapshot(s).value();
  const std::size_t line_end = current.find('\n');
  // Cuts out the header alone, between the first newline and the text. The replaced version keeps
  // its length, and the new first line has a byte length but no second number.
  std::string header = current.substr(line_end + 1, current.size() - s.source.size() - line_end - 1);
  header.replace(header.find("\"version\":3"), 11, "\"version\":2");
  const std::string earlier = "NUV-DRAFT/2 " + std::to_string(header.size()) + "\n" + header + s.source;
  auto back = parse_snapshot(earlier);
  ASSERT_TRUE(back) << back.error();
  DraftSnapshot expected = s;
  expected.version = kUncheckedHeaderVersion;
  EXPECT_EQ(*back, expected);
  for (const std::string& bad : {earlier.substr(0, earlier.size() - 1), earlier.substr(0, 8), earlier + "x"})
    EXPECT_EQ(parse_snapshot(bad).error(), kDamagedSnapshot) << bad.size();
  // An earlier header that says it is the current one is not taken.
  std::string mixed = earlier;
  // The header's version must agree with the mark in the first line. Otherwise a copy could claim
  // version 3 without having had its header checked.
  mixed.replace(mixed.find("\"version\":2"), 11, "\"version\":3");
  EXPECT_EQ(parse_snapshot(mixed).error(), kInvalidSnapshot);
}

// Paths go into the JSON header, so they must be valid UTF-8, unlike the text, which may hold any
// bytes. The copy is refused rather than written with a changed path that would name another
// folder.
TEST(RecoverySnapshot, RefusesPathsWithoutUtf8Form) {
  DraftSnapshot s = sample();
  s.base_dir = "/notes/\xff";
  EXPECT_EQ(encode_snapshot(s).error(), "path contains invalid UTF-8 characters");
}

TEST(RecoverySnapshot, ReadingChecksShapeVersionAndAssets) {
  struct Case {
    std::string name;
    std::string json;
    std::string error;  // empty: accepted
  };
  // Two kinds of refusal are kept apart: kDamagedSnapshot when the JSON is cut or lacks the
  // required shape, kInvalidSnapshot when it reads well but breaks a version or name rule. Version
  // 2 is thus invalid here, as the bare JSON form is version 1 only. The 40-character cut ends
  // after "tex", inside the text. In the separator case four backslashes in the source are two in
  // the JSON and one in the name.
  const std::vector<Case> cases = {
      {"paths absent read as untitled", copy_json("[]"), ""},
      {"unknown key ignored", copy_json("[]", ",\"later\":[1,{}]"), ""},
      {"assets required", copy_json("[]").replace(copy_json("[]").find(",\"assets\""), 12, ""),
       std::string(kDamagedSnapshot)},
      {"version 2", copy_json("[]", "", 2), std::string(kInvalidSnapshot)},
      {"cut", "{\"version\":1,", std::string(kDamagedSnapshot)},
      {"cut inside the text", copy_json("[]").substr(0, 40), std::string(kDamagedSnapshot)},
      {"empty object", "{}", std::string(kDamagedSnapshot)},
      {"not json", "garbage", std::string(kDamagedSnapshot)},
      {"wrong type", copy_json("[]").replace(copy_json("[]").find("7"), 1, "\"7\""), std::string(kDamagedSnapshot)},
      {"upper-case extension accepted", copy_json("[" + asset_json("image-1.PNG", 4) + "]"), ""},
      {"leading dot", copy_json("[" + asset_json(".cache.png", 4) + "]"), std::string(kInvalidSnapshot)},
      {"underscore", copy_json("[" + asset_json("image_1.png", 4) + "]"), std::string(kInvalidSnapshot)},
      {"empty name", copy_json("[" + asset_json("", 4) + "]"), std::string(kInvalidSnapshot)},
      {"parent folder", copy_json("[" + asset_json("..", 4) + "]"), std::string(kInvalidSnapshot)},
      {"separator", copy_json("[" + asset_json("a\\\\b.png", 4) + "]"), std::string(kInvalidSnapshot)},
      {"slash", copy_json("[" + asset_json("a/b.png", 4) + "]"), std::string(kInvalidSnapshot)},
  };
  for (const Case& c : cases) {
    auto read = parse_snapshot(c.json);
    if (c.error.empty()) {
      ASSERT_TRUE(read) << c.name << ": " << read.error();
    } else {
      ASSERT_FALSE(read) << c.name;
      // Looks for the expected words inside the message, so further detail around them is allowed.
      EXPECT_NE(read.error().find(c.error), std::string::npos) << c.name << ": " << read.error();
    }
  }
  // Relies on the first case being the one without path keys; keep it first when adding cases.
  auto untitled = parse_snapshot(cases[0].json);
  EXPECT_FALSE(untitled->original_path);
  EXPECT_FALSE(untitled->base_dir);
}

// The limits count Base64 characters: 33,554,432 bytes make 11,184,811 groups of four, which is
// 44,739,244. Breaking the limit for one image and breaking the one for all images give different
// errors.
TEST(RecoverySnapshot, AssetDataLimits) {
  const std::string a = asset_json("a.png", kMaxAssetDataChars);
  const std::string b = asset_json("b.png", kMaxAssetDataChars);
  EXPECT_TRUE(parse_snapshot(copy_json("[" + a + "]")));
  EXPECT_EQ(parse_snapshot(copy_json("[" + asset_json("a.png", kMaxAssetDataChars + 1) + "]")).error(),
            kInvalidSnapshot);
  std::string both = copy_json("[" + a + "," + b + "]");
  EXPECT_TRUE(parse_snapshot(both));  // 89,478,488 characters together
  // Inserts before the closing "]}", so the third asset lands inside the array. Its single
  // character brings the total to 89,478,489, one over the limit, while each asset alone is within
  // its own.
  both.insert(both.size() - 2, "," + asset_json("c.png", 1));
  EXPECT_EQ(parse_snapshot(both).error(), kAssetsTooLarge);
}

TEST(RecoverySnapshot, UnixSecondsFromAnyClock) {
  using namespace std::chrono;
  // Times before 1970 must give 0, because a negative count turned into an unsigned number would
  // become a huge one. 1999 ms gives 1: fractions are dropped, not rounded.
  const std::pair<system_clock::time_point, std::uint64_t> cases[] = {
      {system_clock::time_point{}, 0},
      {system_clock::time_point{} - seconds(5), 0},
      {system_clock::time_point{} + milliseconds(1999), 1},
      {system_clock::time_point{} + seconds(1700000000), 1700000000},
  };
  for (const auto& [when, expected] : cases) EXPECT_EQ(unix_seconds(when), expected);
  // The random part is padded to 16 digits, so leading zeros stay and 0 becomes sixteen zeros; the
  // process id is plain decimal without padding.
  EXPECT_EQ(copy_file_name(4812, 0x00a3f9c2e47b1d05ull), "4812-00a3f9c2e47b1d05.json");
  EXPECT_EQ(copy_file_name(1, 0), "1-0000000000000000.json");
}

class RecoveryFiles : public TempFolderTest {};

// The cap is inclusive: ten bytes pass with a limit of 10 and fail with 9. The same edge is then
// tried through read_snapshot at its real limit.
TEST_F(RecoveryFiles, ReadsWithinTheCapAndRefusesHostileEntries) {
  write(path("ten"), "0123456789");
  EXPECT_EQ(read_capped(path("ten"), 10).value(), "0123456789");
  EXPECT_EQ(read_capped(path("ten"), 9).error(), kFileTooLarge);

  sparse(path("exact.json"), kMaxRecoveryFileBytes);
  auto exact = read_snapshot(path("exact.json"));
  ASSERT_FALSE(exact);
  EXPECT_NE(exact.error(), kFileTooLarge);  // read, then refused as JSON
  sparse(path("over.json"), kMaxRecoveryFileBytes + 1);
  EXPECT_EQ(read_snapshot(path("over.json")).error(), kFileTooLarge);

  // The link points to a good copy, which the last check reads directly. Its refusal can therefore
  // only be due to the link.
  write(path("outside.json"), encode_snapshot(sample()).value());
  fs::create_symlink(path("outside.json"), path("link.json"));
  // An ordinary blocking open of a pipe without a writer would wait forever, so the reader has to
  // turn it away without waiting. The result of mkfifo is asserted, as a pipe that was not made
  // would be refused merely for being missing.
  ASSERT_EQ(mkfifo(path("pipe.json").c_str(), 0600), 0);
  fs::create_directory(path("folder.json"));
  for (const char* name : {"link.json", "pipe.json", "folder.json", "missing.json"})
    EXPECT_FALSE(read_snapshot(path(name))) << name;
  EXPECT_EQ(read_snapshot(path("pipe.json")).error(), kNotRegularFile);
  EXPECT_TRUE(read_snapshot(path("outside.json")));
}

TEST_F(RecoveryFiles, PacksStagedImagesAndRefusesOddEntries) {
  fs::create_directory(path("nuv-images-abc123"));
  const std::string stage = path("nuv-images-abc123");
  write(stage + "/image-1.PNG", "png bytes");
  auto packed = collect_imported_images(stage);
  ASSERT_TRUE(packed) << packed.error();
  ASSERT_EQ(packed->size(), 1u);
  // The portable path keeps just the last folder name and the file name. The bytes are not a real
  // image, so packing goes by the name and the kind of entry, not by the content.
  EXPECT_EQ((*packed)[0], (DraftAsset{stage + "/image-1.PNG", "nuv-images-abc123/image-1.PNG", "image-1.PNG",
                                      platform::base::base64_encode("png bytes")}));

  struct Case {
    std::string name;
    // Puts the odd entry into the folder it is given. These functions capture nothing, so they can
    // use only helpers that need no fixture object.
    std::function<void(const std::string&)> make;
    std::string_view error;
  };
  // "sub" and "a.png" are valid names, so the subfolder and the link are refused for what they
  // are. In the last case two files fill the 67,108,864 bytes exactly and the third adds one byte;
  // no file is too large alone, so the total fails in whatever order the folder is listed.
  const std::vector<Case> cases = {
      {"leading dot", [](const std::string& d) { write(d + "/.cache.png", "x"); }, kUnexpectedImageEntry},
      {"underscore", [](const std::string& d) { write(d + "/image_1.png", "x"); }, kUnexpectedImageEntry},
      {"space", [](const std::string& d) { write(d + "/a b.png", "x"); }, kUnexpectedImageEntry},
      {"subfolder", [](const std::string& d) { fs::create_directory(d + "/sub"); }, kUnexpectedImageEntry},
      {"link", [](const std::string& d) { fs::create_symlink("/etc/hostname", d + "/a.png"); }, kUnexpectedImageEntry},
      {"one image over 32 MiB", [](const std::string& d) { sparse(d + "/a.png", kMaxImportedImageBytes + 1); },
       kFileTooLarge},
      {"images over 64 MiB together",
       [](const std::string& d) {
         sparse(d + "/a.png", kMaxImportedImageBytes);
         sparse(d + "/b.png", kMaxImportedImageBytes);
         write(d + "/c.png", "x");
       },
       kImportedMediaTooLarge},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A folder for each case keeps one case's entry from causing the refusal expected in the next.
    const std::string folder = path("case" + std::to_string(i));
    fs::create_directory(folder);
    cases[i].make(folder);
    auto result = collect_imported_images(folder);
    ASSERT_FALSE(result) << cases[i].name;
    EXPECT_EQ(result.error(), cases[i].error) << cases[i].name;
  }

  const std::string full = path("full");
  fs::create_directory(full);
  // Exactly at both limits, which must pass. The Base64 of these two files is 89,478,488
  // characters, just what parse_snapshot still accepts.
  sparse(full + "/a.png", kMaxImportedImageBytes);
  sparse(full + "/b.png", kMaxImportedImageBytes);
  auto both = collect_imported_images(full);
  ASSERT_TRUE(both) << both.error();
  EXPECT_EQ(both->size(), 2u);
  // A missing folder is an error, not an empty list, so lost images are not mistaken for a
  // document without any.
  EXPECT_FALSE(collect_imported_images(path("none")));
}

// Without assets the text comes back untouched and no staging folder is made, which the empty
// parent folder shows.
TEST_F(RecoveryFiles, MaterializesTextAndImagesForARestore) {
  DraftSnapshot plain = sample();
  plain.assets.clear();
  auto unchanged = materialize_snapshot(plain, dir_);
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(unchanged->markdown, plain.source);
  EXPECT_FALSE(unchanged->staged_images);
  EXPECT_TRUE(fs::is_empty(dir_));

  nuv_document::FrontMatter fm;
  // The first revision stores a block copy, so its image destination must follow the staged file;
  // the second is plain text that only looks like an image link and must stay letter for letter.
  fm.revisions.push_back({"nuv-block:left|![old](/stage/b.png) ![kept](elsewhere.png)", std::nullopt, 0,
                          nuv_document::RevisionKind::Modified});
  fm.revisions.push_back({"plain text ![x](/stage/b.png)", std::nullopt, 0, nuv_document::RevisionKind::Inserted});
  DraftSnapshot s;
  // Destinations match an asset's source or portable path exactly. The first three are rewritten;
  // the ones with other letter case, with a backslash or with an unknown name must stay as they
  // are.
  s.source = nuv_document::source_document::replace_front_matter(
      "![a](/stage/a.png) ![p](old/a.png) ![b](/stage/b.png) ![case](OLD/A.png) ![slash](old\\a.png) "
      "![c](other.png)\n",
      fm);
  // The second asset's portable text equals the first one's source: the first wins.
  s.assets = {{"/stage/a.png", "old/a.png", "a.png", platform::base::base64_encode("A")},
              {"/stage/b.png", "/stage/a.png", "b.png", platform::base::base64_encode("B")}};

  auto restored = materialize_snapshot(s, dir_);
  ASSERT_TRUE(restored) << restored.error();
  ASSERT_TRUE(restored->staged_images);
  const std::string folder = restored->staged_images->folder();
  EXPECT_TRUE(folder.starts_with(dir_ + "/nuv-images-"));
  // Only the owner may list or open the folder, since it holds images of an unsaved document.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(read(folder + "/a.png"), "A");
  EXPECT_EQ(read(folder + "/b.png"), "B");
  const std::string& text = restored->markdown;
  const std::string a = folder + "/a.png";
  const std::string b = folder + "/b.png";
  EXPECT_NE(text.find("![a](" + a + ") ![p](" + a + ") ![b](" + b + ") ![case](OLD/A.png) ![slash](old\\a.png) "
                      "![c](other.png)"),
            std::string::npos)
      << text;
  // Parsed again rather than searched as text, because the revisions sit in the front matter in
  // stored form and must still be readable after the rewrite.
  auto parsed = nuv_document::parse_markdown_with_mode(text, nuv_document::kAlignedMode);
  ASSERT_TRUE(parsed.front_matter);
  ASSERT_EQ(parsed.front_matter->revisions.size(), 2u);
  EXPECT_EQ(parsed.front_matter->revisions[0].text,
            "nuv-block:left|![old](" + b + ") ![kept](elsewhere.png)");
  EXPECT_EQ(parsed.front_matter->revisions[1].text, "plain text ![x](/stage/b.png)");

  DraftSnapshot bad = s;
  bad.assets[0].data = "A===";
  EXPECT_FALSE(materialize_snapshot(bad, dir_));
  // Starts again from the good snapshot, so that the repeated name is the only thing wrong. With
  // two assets called a.png, one file would overwrite the other.
  bad = s;
  bad.assets[1].name = "a.png";
  EXPECT_EQ(materialize_snapshot(bad, dir_).error(), "unsafe or duplicate generated asset name");
}
