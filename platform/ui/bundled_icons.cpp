/*
 * Looks icons up by path in the table that bundled_icons() returns and wraps that lookup as an
 * asset source, whose load copies the document into a string of its own.
 */
#include "platform/ui/bundled_icons.h"

namespace platform::ui {

std::optional<std::string_view> bundled_icon(std::string_view path) {
  for (const BundledIcon& icon : bundled_icons())
    if (icon.path == path) return icon.svg;
  return std::nullopt;
}

std::optional<std::string> BundledIconAssets::load(std::string_view path) {
  if (auto svg = bundled_icon(path)) return std::string(*svg);
  return std::nullopt;
}

std::vector<std::string> BundledIconAssets::list(std::string_view folder) {
  std::vector<std::string> names;
  // Only the material folder is listed; import_document is loadable but
  // not offered by the listing.
  static constexpr std::string_view kListed = "icons/material";
  if (folder != kListed) return names;
  for (const BundledIcon& icon : bundled_icons()) {
    std::string_view p = icon.path;
    // The size test keeps the index in range and demands a non-empty name; the slash test rejects
    // a sibling such as "icons/material2/a.svg".
    if (p.size() <= folder.size() + 1 || !p.starts_with(folder) || p[folder.size()] != '/') continue;
    std::string_view name = p.substr(folder.size() + 1);
    if (name.find('/') == std::string_view::npos && name != "import_document.svg") names.emplace_back(name);
  }
  return names;
}

std::shared_ptr<AssetSource> bundled_icon_assets() {
  // Created on the first call and shared from then on.
  static const std::shared_ptr<AssetSource> source = std::make_shared<BundledIconAssets>();
  return source;
}

}  // namespace platform::ui
