// The Files tab (open documents with Rename… and Move… for the active one)
// and the rows of the search hits in open documents.
#include <filesystem>

#include "app_ui/app_ui.h"
#include "editor_app_chrome/view_util.h"
#include "editor_app_file_panel/file_panel.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"

namespace editor_app_file_panel {

namespace ea = nuv::editor_app;
using Ctx = ui::Context<EditorApp>;
using theme::Slot;
using Weak = ui::WeakEntity<EditorApp>;

namespace {

constexpr ui::Hsla kTransparent{0, 0, 0, 0};

std::string lossy(std::string_view text) { return app_ui::display_path(text); }

std::string file_name(const std::string& path) { return lossy(std::filesystem::path(path).filename().string()); }
std::string parent_text(const std::string& path) {
  return app_ui::display_path(std::filesystem::path(path).parent_path().string());
}

// f(EditorApp&, FileTreeState&, Window&, Context&) on the window's panel,
// then the window answers what the panel asked.
template <class F>
void on_panel(const Weak& weak, ui::Window& w, ui::App& app, F f) {
  weak.update(app, [&](EditorApp& e, Ctx& cx) {
    f(e, panel_state(e, cx), w, cx);
    handle_panel_events(e, w, cx);
    cx.notify();
  });
}

ui::Div text_button(std::string id, std::string label, const InterfacePalette& p) {
  return ui::div()
      .id(std::move(id))
      .cursor(ui::CursorStyle::PointingHand)
      .text_color(p[Slot::text])
      .child(std::move(label));
}

// A widget-kit button: a click, or Enter or Space while it holds the focus.
template <class F>
ui::AnyElement kit_button(EditorApp& e, Ctx& cx, std::string id, std::string label, const InterfacePalette& p,
                          F f) {
  Weak weak = cx.weak_entity();
  const ui::FocusHandle focus = editor_app_chrome::detail::control_focus(e, cx, id);
  return app_ui::identified_button(ui::ElementId(id), p, false)
      .flex_none()
      .track_focus(focus)
      .child(std::move(label))
      .on_click([weak, f](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
        on_panel(weak, w, app, f);
        app.stop_propagation();
      })
      .on_key_down([weak, f, focus](const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
        if ((k.keystroke.key != "enter" && k.keystroke.key != "space") || !focus.is_focused(w)) return;
        on_panel(weak, w, app, f);
        app.stop_propagation();
      });
}

ui::AnyElement open_row(const std::string& path, bool active, const InterfacePalette& p, const Weak& weak) {
  const std::string group = "open-file-" + lossy(path);
  const ui::Hsla muted = p[Slot::text_muted];
  auto close = ui::div()
                   .id(ui::ElementId("files:close", std::hash<std::string>{}(path)))
                   .cursor(ui::CursorStyle::PointingHand)
                   .px_(ui::px(4))
                   .text_color(muted)
                   .opacity(active ? 1.0f : 0.0f)
                   .group_hover(group, [](ui::Style& s) { s.opacity = 1.0f; })
                   .child("×")
                   .on_click([weak, path](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
                     on_panel(weak, w, app, [&](EditorApp&, FileTreeState& s, ui::Window&, Ctx&) {
                       s.request_close(path);
                     });
                     app.stop_propagation();
                   });
  auto open_area = ui::div()
                       .id(ui::ElementId("files:open", std::hash<std::string>{}(path)))
                       .flex_col()
                       .gap(ui::px(2))
                       .flex_1()
                       .min_w(ui::px(0))
                       .overflow_hidden()
                       .cursor(ui::CursorStyle::PointingHand)
                       .child(ui::div()
                                  .whitespace_nowrap()
                                  .text_ellipsis()
                                  .text_color(active ? p[Slot::text] : muted)
                                  .child(file_name(path)))
                       .child(ui::div()
                                  .whitespace_nowrap()
                                  .text_ellipsis()
                                  .text_size(p.text_sizes[3])
                                  .text_color(muted)
                                  .child(parent_text(path)))
                       .on_click([weak, path](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
                         on_panel(weak, w, app, [&](EditorApp&, FileTreeState& s, ui::Window&, Ctx&) {
                           s.request_open(path, false);
                         });
                       });
  return ui::div()
      .group(group)
      .flex_row()
      .items_center()
      .justify_between()
      .py(ui::px(7))
      .px_(ui::px(8))
      .rounded(6)
      .bg(active ? p[Slot::hover] : kTransparent)
      .child(std::move(open_area))
      .child(std::move(close));
}

}  // namespace

ui::AnyElement render_open_files(EditorApp& e, ui::Window& window, Ctx& cx, const InterfacePalette& p) {
  (void)window;
  FileTreeState& state = panel_state(e, cx);
  state.set_active_document(e.saved_path);
  Weak weak = cx.weak_entity();
  const std::optional<std::string> document =
      e.saved_path ? std::optional(platform::os::canonical_path(*e.saved_path).value_or(*e.saved_path)) : std::nullopt;
  const auto& docs = state.open_documents();

  auto header = ui::div()
                    .flex_row()
                    .items_center()
                    .justify_between()
                    .child(ui::div().text_color(p[Slot::text_muted]).child("OPEN FILES"))
                    .child(ui::div()
                               .id("files:count")
                               .py(ui::px(1))
                               .px_(ui::px(6))
                               .rounded(10)
                               .bg(p[Slot::hover])
                               .text_color(p[Slot::text])
                               .child(std::to_string(docs.size())));
  ui::AnyElement list;
  if (docs.empty()) {
    list = ui::div().id("files:hint").p(ui::px(8)).text_color(p[Slot::text_muted]).child(std::string(kOpenFilesHint));
  } else {
    std::vector<ui::AnyElement> rows;
    rows.reserve(docs.size());
    for (const auto& path : docs) {
      const bool active = document && platform::os::paths_equal(path, *document, platform::os::native_path_flavor());
      rows.push_back(open_row(path, active, p, weak));
    }
    list = ui::div().id("files:list").flex_col().gap(ui::px(4)).children(std::move(rows));
  }

  auto actions = ui::div().id("files:actions").flex_col().gap(ui::px(6));
  if (document && !state.read_only()) {
    if (!state.rename_source()) {
      const std::string active = *document;
      actions = std::move(actions).child(
          ui::div()
              .flex_row()
              .gap(ui::px(12))
              .child(text_button("files:rename-active", "Rename…", p)
                         .on_click([weak, active](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
                           on_panel(weak, w, app, [&](EditorApp& ed, FileTreeState& s, ui::Window& ww, Ctx& c) {
                             s.begin_rename(active);
                             auto field = rename_field(ed, c);
                             field.update(c.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& tc) {
                               t.set_text(s.rename_text, text_input::Placement::SelectAll, tc);
                             });
                             if (s.rename_source()) field.read(c.app()).focus_handle.focus(ww);
                           });
                           app.stop_propagation();
                         }))
              .child(text_button("files:move-active", "Move…", p)
                         .on_click([weak, active](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
                           weak.update(app, [&](EditorApp& ed, Ctx& c) { move_with_dialog(ed, active, w, c); });
                           app.stop_propagation();
                         })));
    } else {
      auto field = rename_field(e, cx);
      actions = std::move(actions)
                    .on_key_down([weak](const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
                      const auto& key = k.keystroke.key;
                      if (key == "escape") {
                        on_panel(weak, w, app, [](EditorApp&, FileTreeState& s, ui::Window&, Ctx&) { s.cancel_rename(); });
                        app.stop_propagation();
                      } else if (key == "tab") {
                        if (k.keystroke.modifiers.shift) w.focus_prev();
                        else w.focus_next();
                        app.stop_propagation();
                      }
                    })
                    .child(ui::div()
                               .id("files:rename-box")
                               .flex_row()
                               .items_center()
                               .bg(p[Slot::page_bg])
                               .py(ui::px(4))
                               .px_(ui::px(8))
                               .rounded(4)
                               .border(1)
                               .border_color(p[Slot::border])
                               .child(ui::view(field)))
                    .child(ui::div()
                               .flex_row()
                               .gap(ui::px(8))
                               .child(kit_button(e, cx, "files:apply-rename", "Apply rename", p,
                                                 [](EditorApp& ed, FileTreeState& s, ui::Window&, Ctx& c) {
                                                   s.rename_text = rename_field(ed, c).read(c.app()).text;
                                                   s.apply_rename();
                                                 }))
                               .child(kit_button(e, cx, "files:cancel-rename", "Cancel", p,
                                                 [](EditorApp&, FileTreeState& s, ui::Window&, Ctx&) {
                                                   s.cancel_rename();
                                                 })));
    }
  }
  return ui::div()
      .id("files-panel")
      .flex_col()
      .gap(ui::px(12))
      .child(std::move(header))
      .child(std::move(list))
      .child(std::move(actions));
}

ui::AnyElement render_search_hits(EditorApp& e, ui::Window&, Ctx& cx, const InterfacePalette& p) {
  FileTreeState& state = panel_state(e, cx);
  Weak weak = cx.weak_entity();
  std::vector<ui::AnyElement> rows;
  const auto& hits = state.search_hits();
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const auto& hit = hits[i];
    const ui::Hsla hover = p[Slot::hover];
    rows.push_back(ui::div()
                       .id(ui::ElementId("files:hit", i))
                       .py(ui::px(6))
                       .px_(ui::px(8))
                       .rounded(4)
                       .cursor(ui::CursorStyle::PointingHand)
                       .hover([hover](ui::Style& s) { s.background = hover; })
                       .child(ui::div()
                                  .flex_col()
                                  .gap(ui::px(2))
                                  .child(ui::div()
                                             .text_color(p[Slot::text])
                                             .child(file_name(hit.path) + ":" + std::to_string(hit.line_number)))
                                  .child(ui::div().text_color(p[Slot::text_muted]).child(hit.line_text)))
                       .on_click([weak, path = hit.path](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
                         on_panel(weak, w, app, [&](EditorApp&, FileTreeState& s, ui::Window&, Ctx&) {
                           s.request_open(path, true);
                         });
                       }));
  }
  return ui::div().id("files:hits").flex_col().gap(ui::px(4)).children(std::move(rows));
}

}  // namespace editor_app_file_panel
