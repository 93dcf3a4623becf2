#include "inspector/preferences.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "editor_app_commands/commands.h"

namespace nuv::inspector {

namespace cmd = editor_app_commands;

void set_physical_page_scale(EditorApp& e, float factor, Ctx& cx) {
  if (std::fabs(e.page_scale_adjustment - factor) <= std::numeric_limits<float>::epsilon()) return;
  e.page_scale_adjustment = factor;
  cmd::save_settings(e, cx);
  // The block zoom takes the factor only in Pages (EditorApp::block_scale).
  cmd::push_style_to_blocks(e, cx.app());
  ++e.layout_revision;
  e.pagination_cache.reset();
  cx.notify();
}

void set_view_font_size(EditorApp& e, std::uint8_t kind, float size, Ctx& cx) {
  if (kind != kFlowFrontmatterFont && kind != kSourceEditorFont) return;
  size = std::clamp(size, 10.0f, 24.0f);
  if (kind == kFlowFrontmatterFont) {
    e.meta_font_size = size;
  } else {
    e.markup_font_size = size;
    if (e.source_editor)
      e.source_editor.update(cx.app(), [&](source_editor::MarkupEditor& s, ui::Context<source_editor::MarkupEditor>& c) {
        s.set_font_size(size);
        c.notify();
      });
  }
  cmd::save_settings(e, cx);
  cx.notify();
}

}  // namespace nuv::inspector
