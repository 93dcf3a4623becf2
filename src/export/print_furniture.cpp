/*
 * Appends the furniture as ordinary text and line ops, so it is drawn after the page's own
 * content. An empty header drops its rule too, while the footer rule and label are added
 * regardless. A second call would append a second set.
 */
#include "export/print_furniture.h"

#include <string>

namespace export_print {

void add_print_furniture(LaidOutDocument& document) {
  const float s = document.scale;
  const float height = document.page_height_mm * kPointsPerMillimetre;
  const float left = document.margin_left_pt;
  const float right = document.page_width_mm * kPointsPerMillimetre - document.margin_right_pt;
  const float size = 10 * s;
  const std::size_t n = document.pages.size();
  auto text = [&](std::string t, float x, float y, bool italic) {
    TextOp op;
    op.text = std::move(t);
    op.font_family = document.font_family;
    op.size = size;
    op.x = x;
    op.y = y;
    op.italic = italic;
    return op;
  };
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<PageOp>& ops = document.pages[i].ops;
    if (!document.header.empty()) {
      ops.push_back(text(document.header, left, height - 34 * s, true));
      ops.push_back(LineOp{left, height - 46 * s, right, height - 46 * s, 0.5f, 0.8f});
    }
    ops.push_back(LineOp{left, 36 * s, right, 36 * s, 0.5f, 0.8f});
    if (!document.footer.empty()) ops.push_back(text(document.footer, left, 24 * s, false));
    const std::string label = "Page " + std::to_string(i + 1) + " of " + std::to_string(n);
    // Right-aligned by estimate: "Page 1 of 10" has 12 characters, so at scale 1 it starts 50.4
    // points before the right margin.
    ops.push_back(text(label, right - static_cast<float>(label.size()) * 10 * s * 0.42f, 24 * s, false));
  }
}

}  // namespace export_print
