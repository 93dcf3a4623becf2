// Puts the inspector into the window: the panel at the right edge of the
// document (a column beside it, or over the pages of a narrow window), the
// report of the right panel that the views leave room for, and the tab
// sections.
#include <utility>

#include "editor_app/hooks.h"
#include "inspector/inspector.h"
#include "inspector/mermaid_help.h"
#include "inspector/page_setup.h"
#include "inspector/settings_window.h"
#include "inspector/statistics_tab.h"
#include "inspector/text_tab.h"
#include "theme/palette.h"
#include "window_frame/canvas.h"

namespace nuv::inspector {

namespace ea = editor_app;

void install_inspector(ui::App& app) {
  if (!app.has_global<ea::EditorAppHooks>()) app.set_global(ea::EditorAppHooks{});
  (void)inspector_sections(app);
  // The tab sections (each file that draws sections fills its slots here).
  install_text_sections(inspector_sections(app));
  install_page_setup(app);
  install_statistics_tab(app);
  // After the diagram handlers: it wraps the Mermaid help request.
  install_mermaid_help(app);

  auto& h = app.global<ea::EditorAppHooks>();
  h.has_inspector = true;
  // File > Settings and its key open the Settings window on Appearance.
  h.open_settings = [](EditorApp& e, ui::Window& w, Ctx& cx) {
    open_settings_window(e, SettingsSection::Appearance, w, cx);
  };
  // The views leave the panel's width free beside the document; in Pages a
  // narrow window lays it over the pages instead (window_frame decides).
  h.right_panel_shown = [](const EditorApp& e, ui::App&) { return panel_shown(e); };
  auto previous = h.render_frame;
  h.render_frame = [previous](EditorApp& e, ui::AnyElement canvas, ui::Window& w, Ctx& cx) {
    place_mermaid_source_section(e, w, cx);
    if (panel_shown(e)) {
      auto panel = render_inspector_panel(e, w, cx);
      if (panel_floats(e, w.viewport_size().width)) {
        canvas = ui::AnyElement(ui::div()
                                    .id("document-with-inspector")
                                    .relative()
                                    .flex_col()
                                    .flex_1()
                                    .size_full()
                                    .min_h(ui::px(0))
                                    .child(std::move(canvas))
                                    .child(ui::div()
                                               .id("inspector-overlay")
                                               .absolute()
                                               .top(ui::px(0))
                                               .right(ui::px(0))
                                               .bottom(ui::px(0))
                                               .child(std::move(panel))));
      } else {
        canvas = window_frame::document_beside_column("document-with-inspector", std::move(canvas), std::move(panel));
      }
    }
    return previous ? previous(e, std::move(canvas), w, cx)
                    : ui::AnyElement(ui::div().flex_col().size_full().child(std::move(canvas)));
  };
}

}  // namespace nuv::inspector
