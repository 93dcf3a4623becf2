// Diagrams as the PNG export draws them, beside pictures that were looked at
// and accepted: three diagrams of every kind, each at 1x and 2x. A pixel
// counts as different when a channel moved by more than a quarter; a change
// of anti-aliasing stays far below the limit, a moved box, edge or label does
// not. With NUV_UPDATE_REVIEWED set the pictures are written instead (then
// look at every one of them before keeping it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mermaid_export/mermaid_export.h"
#include "platform/image/image.h"

namespace mermaid_export {
namespace {

const std::filesystem::path kFolder = std::filesystem::path(NUV_TEST_DATA) / "reviewed";

std::string read_file(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Pixels whose colour moved by more than a quarter in any channel.
std::size_t differing_pixels(const platform::image::Bitmap& a, const platform::image::Bitmap& b) {
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.bgra.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c)
      if (std::abs(int(a.bgra[i + c]) - int(b.bgra[i + c])) > 64) {
        ++differing;
        break;
      }
  return differing;
}

class ReviewedDiagram : public ::testing::TestWithParam<const char*> {};

TEST_P(ReviewedDiagram, LooksAsReviewed) {
  for (int sample = 1; sample <= 3; ++sample) {
    const std::string stem = std::string(GetParam()) + "-" + std::to_string(sample);
    const std::string source = read_file(kFolder / (stem + ".mmd"));
    ASSERT_FALSE(source.empty()) << "missing " << stem << ".mmd";
    for (std::uint8_t scale : {1, 2}) {
      const std::string name = stem + "@" + std::to_string(scale) + "x.png";
      auto png = export_diagram_image(source, make_export_options(true, false, false, scale));
      ASSERT_TRUE(png) << name << ": " << png.error();
      if (std::getenv("NUV_UPDATE_REVIEWED")) {
        std::ofstream(kFolder / name, std::ios::binary) << *png;
        continue;
      }
      auto drawn = platform::image::decode(*png);
      auto reviewed = platform::image::decode(read_file(kFolder / name));
      ASSERT_TRUE(drawn && reviewed) << name;
      ASSERT_EQ(drawn->width, reviewed->width) << name;
      ASSERT_EQ(drawn->height, reviewed->height) << name;
      const std::size_t pixels = std::size_t{drawn->width} * drawn->height;
      const std::size_t differing = differing_pixels(*drawn, *reviewed);
      EXPECT_LE(differing * 200, pixels) << name << " differs in " << differing << " of " << pixels << " pixels";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReviewedDiagram,
                         ::testing::Values("architecture", "block", "c4", "class", "er", "flowchart", "gantt",
                                           "gitgraph", "ishikawa", "journey", "kanban", "mindmap", "packet", "pie",
                                           "quadrant", "radar", "requirement", "sankey", "sequence", "state",
                                           "timeline", "treemap", "treeview", "venn", "xychart"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace mermaid_export
