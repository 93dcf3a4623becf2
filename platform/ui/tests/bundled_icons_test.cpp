#include "platform/ui/bundled_icons.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/ui/test/test_app.h"

namespace platform::ui {
namespace {

// An embedded document is one SVG element in the SVG namespace with its own
// drawing and no colour of its own (views tint it).
void expect_tintable_svg(std::string_view path, std::string_view svg) {
  EXPECT_TRUE(svg.starts_with("<svg")) << path;
  EXPECT_NE(svg.find("xmlns=\"http://www.w3.org/2000/svg\""), std::string_view::npos) << path;
  EXPECT_NE(svg.find("viewBox="), std::string_view::npos) << path;
  EXPECT_NE(svg.find("<path"), std::string_view::npos) << path;
  EXPECT_EQ(svg.find("fill="), std::string_view::npos) << path;
  EXPECT_NE(svg.rfind("</svg>"), std::string_view::npos) << path;
}

TEST(BundledIcons, EveryIconTheViewsDrawIsEmbeddedOnceAsSvg) {
  auto icons = bundled_icons();
  ASSERT_EQ(icons.size(), 45u);
  std::set<std::string_view> paths;
  for (const auto& icon : icons) {
    EXPECT_TRUE(paths.insert(icon.path).second) << icon.path;
    EXPECT_TRUE(icon.path.starts_with("icons/material/") || icon.path.starts_with("icons/window/")) << icon.path;
    EXPECT_TRUE(icon.path.ends_with(".svg")) << icon.path;
    expect_tintable_svg(icon.path, icon.svg);
  }
  for (std::string_view p : {"icons/material/settings.svg", "icons/material/create_file.svg",
                             "icons/material/format_h2.svg", "icons/material/markdown.svg",
                             "icons/window/close.svg", "icons/window/restore.svg"})
    EXPECT_TRUE(paths.contains(p)) << p;
  // Stand-ins are distinct drawings: the three heading levels differ.
  EXPECT_NE(*bundled_icon("icons/material/format_h1.svg"), *bundled_icon("icons/material/format_h2.svg"));
}

TEST(BundledIcons, LoadMatchesThePathExactly) {
  BundledIconAssets assets;
  auto svg = assets.load("icons/material/folder_open.svg");
  ASSERT_TRUE(svg);
  expect_tintable_svg("folder_open", *svg);
  for (std::string_view bad : {"icons/material/Settings.svg", "icons/material/settings", "icons\\material\\settings.svg",
                               "/icons/material/settings.svg", "icons/material/settings.svg ", "icons/material/nothing.svg",
                               "", "icons/material"})
    EXPECT_FALSE(assets.load(bad)) << bad;
}

TEST(BundledIcons, ListNamesTheFilesOfOneFolder) {
  BundledIconAssets assets;
  auto window = assets.list("icons/window");
  EXPECT_EQ(window, (std::vector<std::string>{"close.svg", "maximize.svg", "minimize.svg", "restore.svg"}));
  auto material = assets.list("icons/material");
  EXPECT_EQ(material.size(), 41u);
  EXPECT_EQ(material.front(), "account_tree.svg");
  for (std::string_view none : {"icons/material/", "icons", "icons/mat", ""}) EXPECT_TRUE(assets.list(none).empty()) << none;
}

TEST(BundledIcons, TheHeadlessBackendServesThem) {
  test::TestApp app;
  AssetSource* assets = app.app().platform().assets();
  ASSERT_NE(assets, nullptr);
  EXPECT_TRUE(assets->load("icons/window/minimize.svg"));
  EXPECT_FALSE(assets->load("icons/window/unknown.svg"));
}

}  // namespace
}  // namespace platform::ui
