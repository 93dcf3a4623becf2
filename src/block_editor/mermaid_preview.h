// The rendered picture of a Mermaid block: what a render depends on, its
// result, the display size it is laid out at, the status line and the
// actions menu of the block. Rendering runs off the UI thread; the block
// editor keeps the last result and shows it until a newer one arrives.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "mermaid_export/mermaid_export.h"
#include "platform/ui/scene.h"

namespace block_editor {

using mermaid_export::MermaidDiagnostic;

// The success value: the shared SVG picture and the size it is laid out at.
struct MermaidPreview {
  platform::ui::ImageSource image;
  std::pair<float, float> display_size{0, 0};
  bool adapted = false;
};

using MermaidPreviewResult = std::variant<MermaidPreview, MermaidDiagnostic>;

// Everything a render depends on (the display size is computed afterwards).
struct MermaidRenderKey {
  std::string source;
  bool dark = false;
  bool adapt = false;
  std::pair<float, float> page_text_size{560, 660};
  friend bool operator==(const MermaidRenderKey&, const MermaidRenderKey&) = default;
  // The same except perhaps for the source.
  bool same_settings(const MermaidRenderKey& other) const {
    return dark == other.dark && adapt == other.adapt && page_text_size == other.page_text_size;
  }
};

// One finished render: the picture (shared by every consumer) or the error.
struct MermaidRendered {
  MermaidRenderKey key;
  std::optional<MermaidDiagnostic> diagnostic;
  platform::ui::ImageSource image;
  float width = mermaid_export::kFallbackWidth;  // the viewBox size
  float height = mermaid_export::kFallbackHeight;
  bool has_view_box = false;
  bool adapted = false;
};

// The block editor's cache: the last finished render and the one on its way.
struct MermaidPreviewState {
  std::shared_ptr<const MermaidRendered> rendered;
  std::optional<MermaidRenderKey> requested;
  uint64_t request_generation = 0;
  // The source was replaced from outside: render again even for the same key.
  bool stale = false;
};

// What a row of the Mermaid actions menu does.
struct MermaidMenuAction {
  enum class Kind : uint8_t {
    OpenViewer = 1,
    ToggleLens,
    SmallerLens,
    LargerLens,
    EditDiagram,
    ToggleSourcePanel,
    QuickHelp,
    Export,
    AddNode,
    DeleteDiagram,
    SetLayout,
  };
  Kind kind = Kind::QuickHelp;
  uint8_t byte = 0;  // export: 0 SVG, 1 PNG; layout: 0 preserve, 1 adapt
  std::optional<platform::ui::ImageSource> image;
  std::pair<float, float> size{0, 0};
};

struct MermaidMenuItem {
  std::string label;
  std::string id;
  MermaidMenuAction action;
};

// What the status line and the menu read of a block.
struct MermaidFacts {
  bool flowchart = true;
  bool settings_ignored = false;
  bool accessibility_ignored = false;
};

// The state of the block the menu rows follow.
struct MermaidMenuState {
  bool adapt_to_page = false;
  bool fit = true;
  bool lens_on = false;
  bool read_only = false;
  bool source_editing = false;
};

namespace mermaid {

// Renders one key (safe to call on any thread).
std::shared_ptr<const MermaidRendered> render(const MermaidRenderKey& key);

// Fitting bounds (W, H) of a block: W = max(layout width - 18 zoom, 1); H is
// +infinity without a page height limit.
std::pair<float, float> available_size(float layout_width, float zoom, std::optional<float> height_limit,
                                       float spacing_before, float spacing_after);

// The size the picture is laid out at, from its natural size.
std::pair<float, float> display_size(float natural_width, float natural_height, bool has_view_box, bool fit,
                                     bool pages, float zoom, float available_width, float available_height);

// The preview result of a finished render at the given fitting bounds.
MermaidPreviewResult preview_result(const MermaidRendered& rendered, bool fit, bool pages, float zoom,
                                    float available_width, float available_height);

MermaidFacts facts(std::string_view source);

// "Line L, column C: message".
std::string error_text(const MermaidDiagnostic& diagnostic);

// The one-line status under the picture.
std::string status_text(const MermaidFacts& facts, const MermaidPreviewResult* result, bool adapt_to_page);

// The rows of the actions menu, in order.
std::vector<MermaidMenuItem> menu_items(const MermaidFacts& facts, const MermaidPreviewResult* result,
                                        const MermaidMenuState& state);

// The lens diameter after a step of +-24, kept within 96..320.
float stepped_lens_size(float size, float step);

// The source with one new flowchart node appended ("    stepN[New node]"),
// or none when the source is no flowchart or does not render, before or after.
std::optional<std::string> with_new_node(std::string_view source, bool dark);

}  // namespace mermaid

}  // namespace block_editor
