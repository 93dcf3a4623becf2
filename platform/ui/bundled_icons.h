// The icons built into the framework: SVG documents embedded at build time
// (icons.txt lists them), served by asset path.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/services.h"

namespace platform::ui {

struct BundledIcon {
  std::string_view path;  // "icons/material/save.svg"
  std::string_view svg;   // the document, kept for the whole run
};

// Every embedded icon, in the order of icons.txt.
std::span<const BundledIcon> bundled_icons();

// The embedded document at exactly `path` (case-sensitive, no separator
// normalisation), if any.
std::optional<std::string_view> bundled_icon(std::string_view path);

// The asset source over the embedded icons. `list("icons/material")` gives
// the file names of that folder ("add.svg", ...) in table order, without
// import_document.svg; any other text lists nothing.
class BundledIconAssets final : public AssetSource {
 public:
  std::optional<std::string> load(std::string_view path) override;
  std::vector<std::string> list(std::string_view folder) override;
};

// One shared instance (it has no state).
std::shared_ptr<AssetSource> bundled_icon_assets();

}  // namespace platform::ui
