// The front matter panel of Flow reading and the Source pane.
#include "nuv_document/source_document.h"
#include "editor_app_views/views.h"
#include "nuv_editor/source_editor.h"
#include "theme/kit_theme.h"
#include "zorrit_ui/button.h"

namespace editor_app_views::render_canvas {

namespace {
using theme::Slot;
}  // namespace

std::string front_matter_body(std::string_view front_matter) {
  // Strips line ends only, so trailing spaces stay and text made of nothing but line ends becomes
  // empty. Otherwise the panel would close with blank lines.
  while (!front_matter.empty() && (front_matter.back() == '\n' || front_matter.back() == '\r'))
    front_matter.remove_suffix(1);
  return std::string(front_matter);
}

std::optional<ui::AnyElement> render_front_matter_panel(const EditorApp& e, const InterfacePalette& palette,
                                                        ui::WeakEntity<EditorApp> weak, ui::Window& window,
                                                        ui::App& app) {
  // Without a source text, or without front matter to show, there is no panel at all, and
  // render_page then adds no child.
  if (!e.markdown_source) return std::nullopt;
  // The review data kept there changes with every tracked edit: shown, it
  // would grow the panel and move the text under the pointer.
  const auto front = nuv_document::source_document::shown_front_matter_text(e.markdown_source->text());
  if (!front) return std::nullopt;
  // Kept per window in the view state, where toggle_front_matter flips it; it picks both the
  // button's label and whether the text is drawn.
  const bool hidden = view_state(app, e.window_id).front_matter_hidden;

  zorrit_ui::button::Button toggle("flow-toggle-frontmatter", std::string(hidden ? kShowFrontMatter : kHideFrontMatter),
                                   theme::kit_theme(palette));
  // The click comes after this call has returned, so the handler holds the weak handle and not a
  // reference to e or the palette. It reaches the window's state through update.
  ui::AnyElement button = std::move(toggle)
                              .on_click([weak](ui::Window&, ui::App& a) {
                                (void)weak.update(a, [&](EditorApp& ed, ui::Context<EditorApp>& cx) {
                                  toggle_front_matter(ed, cx);
                                });
                              })
                              .render(window, app);
  ui::Div header = ui::div().mb(ui::px(8)).text_size(11).font_weight(600).text_color(palette[Slot::accent]);
  if (palette.font_family_overridden) header = std::move(header).font_family(palette.font_family);
  ui::Div panel = ui::div()
                      .id("flow-frontmatter")
                      .flex_col()
                      .rounded(8)
                      .border(1)
                      .border_color(palette[Slot::border])
                      .bg(palette[Slot::sidebar_bg])
                      .p(ui::px(12))
                      .mb(ui::px(14))
                      .font_family(::source_editor::resolve_font_family(e.meta_font_family))
                      .child(std::move(header).child(std::move(button)));
  // Only the text depends on the flag. The header with its button is already in the panel, so
  // hidden front matter can be brought back.
  if (!hidden)
    panel = std::move(panel).child(ui::div()
                                       .id("flow-frontmatter-text")
                                       .text_size(e.meta_font_size)
                                       .text_color(palette[Slot::text_muted])
                                       .child(front_matter_body(*front)));
  return ui::AnyElement(std::move(panel));
}

void toggle_front_matter(EditorApp& e, ui::Context<EditorApp>& cx) {
  // Only the view state changes here; the Markdown text is untouched. Unlike
  // apply_reading_typography, this does not call save_view_settings.
  ViewState& s = view_state(cx.app(), e.window_id);
  s.front_matter_hidden = !s.front_matter_hidden;
  e.mark_changed();
  // The label and the text are chosen while drawing, so the new flag shows only once the window
  // draws again.
  cx.notify();
}

// Used both for the Source view alone and for the left side of the preview split. The callers pass
// different ids, but both panes track the same source_scroll.
ui::AnyElement render_source_pane(EditorApp& e, const InterfacePalette& palette, std::string id,
                                  std::string_view caption, ui::App& app) {
  ViewState& s = view_state(app, e.window_id);
  const auto& editor = e.source_editor.read(app);
  // The editor must hold the same scroll handle that the pane tracks below. It is updated only
  // when its handle is absent or different, so redrawing an unchanged pane leaves the editor
  // alone.
  if (!editor.scroll_handle || !(*editor.scroll_handle == s.source_scroll))
    e.source_editor.update(app, [&](::source_editor::MarkupEditor& m, ui::Context<::source_editor::MarkupEditor>&) {
      m.set_scroll_handle(s.source_scroll);
    });
  const std::string family = ::source_editor::resolve_font_family(editor.font_family);
  // The zero minimum height lets the pane shrink below its content and scroll instead of pushing
  // its parent taller, while flex_none on the inner sheet keeps that sheet at its full height.
  return ui::div()
      .id(std::move(id))
      .flex_1()
      .min_h(ui::px(0))
      .w_full()
      .flex_col()
      .overflow_y_scroll()
      .track_scroll(s.source_scroll)
      .bg(palette[Slot::bg])
      .p(ui::px(24))
      .child(ui::div()
                 .flex_col()
                 .flex_none()
                 .w_full()
                 .rounded(8)
                 .border(1)
                 .border_color(palette[Slot::border])
                 .bg(palette[Slot::page_bg])
                 .p(ui::px(16))
                 .font_family(family)
                 .text_size(13)
                 .child(ui::div().mb(ui::px(12)).text_color(palette[Slot::text_muted]).child(std::string(caption)))
                 .child(ui::view(e.source_editor)));
}

}  // namespace editor_app_views::render_canvas
