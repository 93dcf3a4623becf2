/*
 * Checks the two places where a document's style is kept: keys in its front matter and a sidecar
 * file next to it. Writing turns the style into YAML, encodes it as base64 and appends it as the
 * last field; reading goes back the same way and falls back to the plain family and size when the
 * snapshot cannot be used. The sidecar holds the YAML as it is, and its path is derived from the
 * document's path. Both routes end in the validating YAML reader, so a bad style is not taken
 * over.
 */
#include "document_style/front_matter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "document_style/serialized.h"
#include "platform/base/base64.h"

namespace document_style {
namespace {

using Fields = std::vector<nuv_document::FrontMatterField>;

// Joins the fields in their order, so one string comparison covers presence, order and values. The
// snapshot shows as "*" because its content is checked separately by decoding it.
std::string keys(const Fields& fields) {
  std::string out;
  for (const auto& f : fields) out += f.key + "=" + (f.key == "style_snapshot" ? "*" : f.value) + ";";
  return out;
}

TEST(StyleKeys, MetadataWithStyle) {
  nuv_document::FrontMatter fm;
  // `Style_Preset` differs from the real key in case alone and must survive, as must the unrelated
  // fields and their order.
  fm.fields = {{"style_preset", "legal"}, {"title", "T"}, {"Style_Preset", "x"}, {"style_snapshot", "abc"},
               {"author", "A"}};
  fm.font_family = "Serif";
  fm.base_font_size = 16;
  DocumentStyle custom;
  custom.font_family = "Serif";
  // A preset by itself makes a style non-default, although family and size are unchanged.
  DocumentStyle preset_only;
  preset_only.style_preset = DocumentStylePreset::Manual;

  struct Case { const char* what; DocumentStyle style; bool embed; std::string keys; };
  const Case cases[] = {
      {"linked storage drops the keys", custom, false, "title=T;Style_Preset=x;author=A;"},
      {"default style writes no keys", {}, true, "title=T;Style_Preset=x;author=A;"},
      {"custom style: snapshot only", custom, true, "title=T;Style_Preset=x;author=A;style_snapshot=*;"},
      {"preset: both keys, preset first", preset_only, true,
       "title=T;Style_Preset=x;author=A;style_preset=manual;style_snapshot=*;"},
  };
  for (const Case& c : cases) {
    const nuv_document::FrontMatter out = metadata_with_style(fm, c.style, c.embed);
    EXPECT_EQ(keys(out.fields), c.keys) << c.what;
    EXPECT_FALSE(out.font_family) << c.what;
    EXPECT_FALSE(out.base_font_size) << c.what;
    // Holds for exactly those rows that expect a snapshot. Elsewhere the last field is the author,
    // which is no base64 of a style.
    if (c.embed && !c.style.is_default()) {
      auto yaml = platform::base::base64_decode(out.fields.back().value);
      ASSERT_TRUE(yaml);
      EXPECT_EQ(read_style_yaml(*yaml).value(), c.style) << c.what;
      // The value has to stay on one line of the front matter, so the encoder must not wrap long
      // output.
      EXPECT_EQ(out.fields.back().value.find('\n'), std::string::npos);
    }
  }
}

TEST(StyleKeys, StyleFromFrontMatter) {
  DocumentStyle manual;
  manual.style_preset = DocumentStylePreset::Manual;
  manual.base_font_size = 18;
  const std::string good = platform::base::base64_encode(write_style_yaml(manual));
  // Relies on the encoding ending in padding. The YAML here is 62 bytes, 20 groups of three and
  // two left over, which gives one "=". With a length divisible by three there would be nothing to
  // cut, and the row would hold a valid snapshot.
  const std::string unpadded = good.substr(0, good.find('='));
  // Well-formed YAML with both required keys; it is the validation of the empty family that fails.
  const std::string invalid_style = platform::base::base64_encode("font_family: ''\nbase_font_size: 14\n");

  struct Case {
    const char* what;
    Fields fields;
    std::optional<std::string> family;
    std::optional<float> size;
    std::optional<DocumentStyle> result;
  };
  DocumentStyle serif;
  serif.font_family = "Serif";
  DocumentStyle legal16;
  legal16.base_font_size = 16;
  legal16.style_preset = DocumentStylePreset::Legal;
  // An unusable snapshot raises no error; the family and size fields take over. The preset counts
  // just as an addition to those: alone it gives no style. A second snapshot is not tried after a
  // bad first one.
  const Case cases[] = {
      {"valid snapshot", {{"style_snapshot", good}}, std::nullopt, std::nullopt, manual},
      {"not base64 falls back", {{"style_snapshot", "%%%"}}, "Serif", std::nullopt, serif},
      {"padding missing falls back", {{"style_snapshot", unpadded}}, "Serif", std::nullopt, serif},
      {"invalid style falls back", {{"style_snapshot", invalid_style}}, "Serif", std::nullopt, serif},
      {"preset alone is no style", {{"style_preset", "legal"}}, std::nullopt, std::nullopt, std::nullopt},
      {"lenient preset", {{"style_preset", " Legal "}}, std::nullopt, 16.0f, legal16},
      {"only the first snapshot", {{"style_snapshot", "bad"}, {"style_snapshot", good}}, std::nullopt,
       std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    nuv_document::FrontMatter fm;
    fm.fields = c.fields;
    fm.font_family = c.family;
    fm.base_font_size = c.size;
    EXPECT_EQ(style_from_front_matter(fm), c.result) << c.what;
  }
}

TEST(StyleKeys, SidecarPathsAndLoading) {
  // The last extension of the file name alone is replaced, and a name without one gets the suffix
  // appended. A dot in a folder name is not an extension, as `/a.b/c` shows.
  const std::pair<std::string_view, std::string_view> paths[] = {
      {"notes.md", "notes.styles.yaml"},
      {"/d/report.nuv.md", "/d/report.nuv.styles.yaml"},
      {"/d/README", "/d/README.styles.yaml"},
      {"archive.2024.md", "archive.2024.styles.yaml"},
      {"/a.b/c", "/a.b/c.styles.yaml"},
  };
  for (auto [doc, sidecar] : paths) EXPECT_EQ(sidecar_style_path(doc), sidecar) << doc;

  // The process id keeps test processes that run at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("nuv-sidecar-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string doc = (dir / "n.md").string();
  // A missing sidecar is an error of the file system kind, not a default style.
  auto missing = load_sidecar_style(doc);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, StyleError::Kind::FileSystem);
  // The stream is a temporary, destroyed at the end of the statement, so the text is on file
  // before the load below. Opening it again later truncates the old content.
  std::ofstream(dir / "n.styles.yaml") << "font_family: Serif\nbase_font_size: 13\n";
  EXPECT_EQ(load_sidecar_style(doc).value().base_font_size, 13);
  std::ofstream(dir / "n.styles.yaml") << "font_family: Serif\n";
  EXPECT_EQ(load_sidecar_style(doc).error().message,
            "invalid document style: missing field `base_font_size` at line 1 column 1");
  EXPECT_TRUE(remove_sidecar_style(doc));
  EXPECT_FALSE(std::filesystem::exists(dir / "n.styles.yaml"));
  EXPECT_TRUE(remove_sidecar_style(doc));  // already gone
  // A folder that is not empty stands where the sidecar would be, so the removal fails and has to
  // be reported.
  std::filesystem::create_directories(dir / "m.styles.yaml" / "inner");
  auto refused = remove_sidecar_style((dir / "m.md").string());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, StyleError::Kind::FileSystem);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace document_style
