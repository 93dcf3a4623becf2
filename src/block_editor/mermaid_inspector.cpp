// The Mermaid source section of a block: header with Done, the picture or
// the error line, the key hint and the embedded source editor.
#include "block_editor/block_view.h"
#include "theme/palette.h"

namespace block_editor {

using namespace events;

namespace {

using C = ui::Context<BlockEditor>;
using W = ui::Window;
using theme::Slot;

void finish_source_editing(BlockEditor& e, C& cx) {
  if (!e.mermaid().source_editing) return;
  e.mermaid().source_editing = false;
  e.mermaid().source_completion_open = false;
  cx.emit(BlockEditorEvent{MermaidEditFinished{}});
  cx.notify();
}

}  // namespace

std::optional<ui::AnyElement> BlockEditor::render_mermaid_inspector(ui::Window&, ui::Context<BlockEditor>& cx) {
  if (block_type.kind != nd::BlockType::Kind::Mermaid || !mermaid().source_editing || !mermaid().source_editor)
    return std::nullopt;
  const theme::InterfacePalette p = theme::palette_for(dark());
  const std::string id = std::to_string(cx.entity_id());
  const std::optional<MermaidPreviewResult> result = mermaid_preview(cx);

  ui::AnyElement preview;
  const auto* picture = result ? std::get_if<MermaidPreview>(&*result) : nullptr;
  if (picture) {
    const auto [w, h] = picture->display_size;
    preview = ui::AnyElement(ui::div()
                                 .id("mermaid-inspector-preview-" + id)
                                 .w_full()
                                 .h(ui::px(180))
                                 .overflow_x_scroll()
                                 .rounded(5)
                                 .border(1)
                                 .border_color(p[Slot::border])
                                 .bg(p[Slot::page_bg])
                                 .child(ui::div()
                                            .w(ui::px(w))
                                            .h(ui::px(h))
                                            .min_w(ui::percent(100))
                                            .min_h(ui::percent(100))
                                            .flex()
                                            .items_center()
                                            .justify_center()
                                            .child(ui::img(picture->image).w(ui::px(w)).h(ui::px(h)).flex_none())));
  } else {
    std::string text = "Rendering Mermaid diagram\u2026";
    if (result) text = mermaid::error_text(std::get<MermaidDiagnostic>(*result));
    preview = ui::AnyElement(ui::div()
                                 .rounded(5)
                                 .border(1)
                                 .border_color(p[Slot::border])
                                 .bg(p[Slot::page_bg])
                                 .p(ui::px(8))
                                 .text_size(view::interface_size(p, 11))
                                 .text_color(p[Slot::text_muted])
                                 .child(text));
  }

  const ui::Hsla hover = p[Slot::hover];
  const ui::Hsla accent = p[Slot::accent];
  ui::Div done = ui::div()
                     .id("mermaid-inspector-done-" + id)
                     .cursor(ui::CursorStyle::PointingHand)
                     .rounded(5)
                     .border(1)
                     .border_color(p[Slot::border])
                     .pt(ui::px(5))
                     .pb(ui::px(5))
                     .px_(ui::px(8))
                     .text_size(view::interface_size(p, 10))
                     .hover([hover](ui::Style& s) { s.background = hover; })
                     .active([accent](ui::Style& s) { s.border_color = accent; })
                     .on_mouse_down(ui::MouseButton::Left,
                                    cx.listener([](BlockEditor&, const ui::MouseDownEvent&, W&, C& c) {
                                      c.stop_propagation();
                                    }))
                     .on_mouse_up(ui::MouseButton::Left,
                                  cx.listener([](BlockEditor& e, const ui::MouseUpEvent&, W&, C& c) {
                                    finish_source_editing(e, c);
                                    c.stop_propagation();
                                  }))
                     .on_key_down(cx.listener([](BlockEditor& e, const ui::KeyDownEvent& k, W&, C& c) {
                       if (k.keystroke.key == "enter" || k.keystroke.key == "space") finish_source_editing(e, c);
                       c.stop_propagation();
                     }))
                     .child("Done");

  return ui::AnyElement(
      ui::div()
          .id("mermaid-inspector-" + id)
          .flex()
          .flex_col()
          .gap(ui::px(8))
          .p(ui::px(9))
          .rounded(8)
          .border(1)
          .border_color(p[Slot::selected_border])
          .bg(p[Slot::toolbar_bg])
          .text_color(p[Slot::text])
          .cursor(ui::CursorStyle::Arrow)
          .child(ui::div()
                     .flex()
                     .flex_row()
                     .items_center()
                     .justify_between()
                     .child(ui::div()
                                .text_size(view::interface_size(p, 11))
                                .font_weight(600)
                                .text_color(p[Slot::text_muted])
                                .child("MERMAID DIAGRAM"))
                     .child(std::move(done)))
          .child(std::move(preview))
          .child(ui::div()
                     .text_size(view::interface_size(p, 10))
                     .text_color(p[Slot::text_muted])
                     .child("Cmd/Ctrl+Space suggestions \u00B7 Tab accepts \u00B7 Cmd/Ctrl+Enter done"))
          .child(ui::div()
                     .id("mermaid-inspector-source-scroll-" + id)
                     .w_full()
                     .h(ui::px(220))
                     .overflow_y_scroll()
                     .rounded(5)
                     .border(1)
                     .border_color(p[Slot::border])
                     .bg(p[Slot::page_bg])
                     .p(ui::px(9))
                     .font_family(::source_editor::resolve_font_family("Monospace"))
                     .text_size(view::interface_size(p, 12))
                     .child(ui::view(*mermaid().source_editor))));
}

}  // namespace block_editor
