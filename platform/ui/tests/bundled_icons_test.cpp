/*
 * Checks the embedded SVG icons through three routes: the whole table from bundled_icons(), single
 * lookups with bundled_icon(), and the load and list calls of an asset source. One test holds the
 * set to a fixed size and a common shape, others pin how paths are matched and how a few drawings
 * look. The last one reaches the icons through the platform of a headless app, as a running
 * program would.
 */
#include "platform/ui/bundled_icons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/ui/test/test_app.h"

namespace platform::ui {
namespace {

// An embedded document is one SVG element in the SVG namespace with its own
// drawing and no colour of its own (views tint it).
void expect_tintable_svg(std::string_view path, std::string_view svg) {
  // Nothing may stand before the root element, not even an XML declaration.
  EXPECT_TRUE(svg.starts_with("<svg")) << path;
  EXPECT_NE(svg.find("xmlns=\"http://www.w3.org/2000/svg\""), std::string_view::npos) << path;
  EXPECT_NE(svg.find("viewBox="), std::string_view::npos) << path;
  EXPECT_TRUE(svg.find("<path") != std::string_view::npos || svg.find("<circle") != std::string_view::npos) << path;
  // A fill-rule attribute passes, since "fill=" is not part of "fill-rule=".
  EXPECT_EQ(svg.find("fill="), std::string_view::npos) << path;
  EXPECT_NE(svg.rfind("</svg>"), std::string_view::npos) << path;
}

TEST(BundledIcons, EveryIconTheViewsDrawIsEmbeddedOnceAsSvg) {
  auto icons = bundled_icons();
  // 45 is the 40 names that list() gives below, import_document.svg, which it leaves out, and the
  // four window drawings. A new material icon that is listed changes both numbers.
  ASSERT_EQ(icons.size(), 45u);
  std::set<std::string_view> paths;
  for (const auto& icon : icons) {
    // insert() reports false in second for a path already seen, so a duplicate entry fails here by
    // name.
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
  // Case, separators, a leading slash and a trailing space all count: no path is normalised before
  // the lookup, and a directory is not a document.
  for (std::string_view bad : {"icons/material/Settings.svg", "icons/material/settings", "icons\\material\\settings.svg",
                               "/icons/material/settings.svg", "icons/material/settings.svg ", "icons/material/nothing.svg",
                               "", "icons/material"})
    EXPECT_FALSE(assets.load(bad)) << bad;
}

TEST(BundledIcons, ListNamesTheMaterialIconsOnly) {
  BundledIconAssets assets;
  auto material = assets.list("icons/material");
  EXPECT_EQ(material.size(), 40u);
  EXPECT_EQ(material.front(), "account_tree.svg");
  EXPECT_EQ(material.back(), "undo.svg");
  // An icon can be loadable and yet not listed, so list() is no full index of what load() accepts.
  EXPECT_EQ(std::count(material.begin(), material.end(), "import_document.svg"), 0);
  EXPECT_TRUE(assets.load("icons/material/import_document.svg"));
  // The directory has to match whole: a trailing slash, a parent or part of a name gives an empty
  // list, and so does icons/window although its files load.
  for (std::string_view none : {"icons/material/", "icons/window", "icons", "icons/mat", ""})
    EXPECT_TRUE(assets.list(none).empty()) << none;
}

TEST(BundledIcons, TheGivenDrawingsAreDrawnAsGiven) {
  struct Case {
    std::string_view path, part;
  };
  const Case cases[] = {
      {"icons/window/close.svg", "d=\"m.7 0 4.3 4.3L9.3 0l.7.7L5.7 5l4.3 4.3-.7.7L5 5.7.7 10 0 9.3 4.3 5 0 .7z\""},
      {"icons/window/minimize.svg", "d=\"M0 5h10v1H0z\""},
      {"icons/window/maximize.svg", "fill-rule=\"evenodd\" d=\"M0 0h10v10H0zm1 1v8h8V1z\""},
      {"icons/window/restore.svg", "fill-rule=\"evenodd\" d=\"M2 0h8v8H8v2H0V2h2zm1 1v1h5v5h1V1zM1 3v6h6V3z\""},
      {"icons/material/more_horiz.svg", "<circle cx=\"5\" cy=\"12\" r=\"2\"/><circle cx=\"12\" cy=\"12\" r=\"2\"/>"
                                        "<circle cx=\"19\" cy=\"12\" r=\"2\"/>"},
  };
  for (const Case& c : cases) {
    auto svg = bundled_icon(c.path);
    ASSERT_TRUE(svg) << c.path;
    EXPECT_NE(svg->find(c.part), std::string_view::npos) << c.path;
    // Window drawings use a 10 unit box and material ones a 24 unit box, so the expected viewBox
    // follows from the directory.
    const bool window = c.path.starts_with("icons/window/");
    EXPECT_NE(svg->find(window ? "viewBox=\"0 0 10 10\"" : "viewBox=\"0 0 24 24\""), std::string_view::npos) << c.path;
    // The search would also match "stroke-width=", so these drawings can carry neither attribute.
    EXPECT_EQ(svg->find("width="), std::string_view::npos) << c.path;
  }
}

TEST(BundledIcons, TheHeadlessBackendServesThem) {
  test::TestApp app;
  AssetSource* assets = app.app().platform().assets();
  // Stops the test here, as the calls below go through the pointer.
  ASSERT_NE(assets, nullptr);
  EXPECT_TRUE(assets->load("icons/window/minimize.svg"));
  EXPECT_FALSE(assets->load("icons/window/unknown.svg"));
}

}  // namespace
}  // namespace platform::ui
