// ParagraphPreview: a fixed text in the inherited text style, wrapped to the
// width it is given, with its first row shifted right by a first-line indent
// (plain text elements cannot indent a first line). The style editor's live
// preview draws its paragraph samples with it.
#pragma once

#include <memory>
#include <string_view>

#include "platform/ui/ui.h"

namespace nuv::inspector {

class ParagraphPreview : public platform::ui::Element {
 public:
  // `text` is referenced, not copied: it must outlive the frame.
  ParagraphPreview(std::string_view text, float first_line_indent) : text_(text), indent_(first_line_indent) {}

  platform::ui::LayoutId request_layout(platform::ui::Window& window, platform::ui::App& app) override;
  void paint(platform::ui::Bounds bounds, platform::ui::Window& window, platform::ui::App& app) override;

  // What one layout pass measured: the shaped lines and the row height.
  struct Lines;

  // Measures the text for a wrap width (none: unwrapped), the indent shifting
  // the first row; the size it takes.
  static platform::ui::Size measure(Lines& lines, std::optional<float> wrap);

 private:
  std::string_view text_;
  float indent_ = 0;
  std::shared_ptr<Lines> lines_;
};

struct ParagraphPreview::Lines {
  std::string_view text;
  platform::text::TextRun run;
  float font_size = 14;
  float line_height = 18;
  float indent = 0;
  platform::text::TextSystem* system = nullptr;
  std::vector<platform::text::Line> lines;
};

}  // namespace nuv::inspector
