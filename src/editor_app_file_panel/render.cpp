// The Files tab (open documents with Rename… and Move… for the active one)
// and the rows of the search hits in open documents.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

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

// Turns the window's panel state into sidebar elements and sends clicks and keys back to that
// state. The open-documents side is a virtual list: a render writes a fresh row source, tells the
// list which items changed, and the list later calls back for the items it lays out. Handlers
// reach the state through one helper that records a request and then has the window carry it out;
// Move… calls the window directly. The list, its row source and the rename form's focus handle are
// kept per window between frames, while the search hits are built in full on each render.
constexpr ui::Hsla kTransparent{0, 0, 0, 0};
// How far beyond the visible rows the list lays rows out.
constexpr float kOverdraw = 200;

std::string lossy(std::string_view text) { return app_ui::display_path(text); }

// Just the last component of the path in display form, so "/ws/sub/a.md" gives "a.md"; the row's
// second line shows the folder through parent_text.
std::string file_name(const std::string& path) { return lossy(std::filesystem::path(path).filename().string()); }
std::string parent_text(const std::string& path) {
  return app_ui::display_path(std::filesystem::path(path).parent_path().string());
}

// f(EditorApp&, FileTreeState&, Window&, Context&) on the window's panel,
// then the window answers what the panel asked.
template <class F>
void on_panel(const Weak& weak, ui::Window& w, ui::App& app, F f) {
  // The order inside the update matters: f only leaves its request on the panel state,
  // handle_panel_events then acts on it, and notify comes last so the next frame draws the result.
  weak.update(app, [&](EditorApp& e, Ctx& cx) {
    f(e, panel_state(e, cx), w, cx);
    handle_panel_events(e, w, cx);
    cx.notify();
  });
}

// Returns the bare label without a click handler; the caller chains its own on_click, which is why
// this returns a Div and not a finished element.
ui::Div text_button(std::string id, std::string label, const InterfacePalette& p) {
  return ui::div()
      .id(std::move(id))
      .cursor(ui::CursorStyle::PointingHand)
      .text_color(p[Slot::text])
      .child(std::move(label));
}

// A widget-kit button: a click, or Enter or Space while it holds the focus.
template <class F>
ui::AnyElement kit_button(const Weak& weak, const ui::FocusHandle& focus, std::string id, std::string label,
                          const InterfacePalette& p, F f) {
  // Mouse and keyboard run the same f through on_panel, so both ways of pressing the button have
  // the same effect. The focus handle comes from the caller because the button is rebuilt on each
  // layout and the focus has to outlive it.
  return app_ui::identified_button(ui::ElementId(id), p, false)
      .flex_none()
      .track_focus(focus)
      .child(std::move(label))
      .on_click([weak, f](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
        on_panel(weak, w, app, f);
        app.stop_propagation();
      })
      .on_key_down([weak, f, focus](const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
        // Other keys return before stop_propagation, so Escape and Tab pressed on a button still
        // reach the key handler of the rename form around it.
        if ((k.keystroke.key != "enter" && k.keystroke.key != "space") || !focus.is_focused(w)) return;
        on_panel(weak, w, app, f);
        app.stop_propagation();
      });
}

ui::AnyElement open_row(const std::string& path, bool active, const InterfacePalette& p, const Weak& weak) {
  // Ties the close mark to its row: hovering anywhere in the element that carries this group name
  // raises the mark's opacity. The two names have to match.
  const std::string group = "open-file-" + lossy(path);
  const ui::Hsla muted = p[Slot::text_muted];
  // The mark is made transparent on inactive rows rather than left out, so it keeps its place and
  // the file name does not shift when the pointer enters the row. The id hashes the whole path,
  // not the position, so it stays with the document when rows above it go.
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
  // Takes the width the close mark leaves. The zero minimum width is what lets it shrink below the
  // length of its text; without it a long path would push the mark out of the row instead of
  // ending in an ellipsis.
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

// What the Files tab's rows are built from, refreshed on every render of the
// window; the list builds the rows that show from it while it lays them out.
struct RowSource {
  // Borrowed from the window's panel state, not owned, and set again by render_open_files on each
  // render. It is null until the first render, and documents() then counts 0.
  const FileTreeState* state = nullptr;
  std::optional<std::string> document;  // canonical
  InterfacePalette palette;
  Weak weak;
  // Builds the last item of the list. It runs while the list lays out, after the render function
  // has returned, so it has to own all it uses.
  std::function<ui::AnyElement()> actions;

  std::size_t documents() const { return state ? state->open_documents().size() : 0; }
  // The header, one row per open document (or the hint), the actions block.
  std::size_t item_count() const { return 2 + std::max<std::size_t>(documents(), 1); }

  // Maps a list position to an element. With 3 documents there are 5 items: 0 is the header, 1 to
  // 3 are documents 0 to 2, and 4 is the actions block. With none there are 3: header, hint,
  // actions.
  ui::AnyElement item(std::size_t ix) const {
    const std::size_t n = documents();
    const InterfacePalette& p = palette;
    // The section's gaps: 12 px after the header and after the rows, 4 px
    // between rows.
    if (ix == 0) return ui::div().flex_col().pb(ui::px(12)).child(header(n));
    // Tested before the empty case, because with no documents index 2 would otherwise show the
    // hint a second time.
    if (ix + 1 == item_count()) return actions ? actions() : ui::AnyElement(ui::div());
    if (n == 0)
      return ui::div().flex_col().pb(ui::px(12)).child(
          ui::div().id("files:hint").p(ui::px(8)).text_color(p[Slot::text_muted]).child(std::string(kOpenFilesHint)));
    // The header takes index 0, hence the minus one. The checks above leave only 1 to n here, so
    // the subscript stays in range.
    const std::string& path = state->open_documents()[ix - 1];
    // Compared by the platform's path rules instead of as plain strings. With an untitled document
    // there is nothing to compare and no row is active.
    const bool active = document && platform::os::paths_equal(path, *document, platform::os::native_path_flavor());
    return ui::div().flex_col().pb(ui::px(ix == n ? 12 : 4)).child(open_row(path, active, p, weak));
  }

  ui::AnyElement header(std::size_t n) const {
    const InterfacePalette& p = palette;
    return ui::div()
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
                   .child(std::to_string(n)));
  }
};

// Kept per window between frames: the list (its scroll position and the
// heights of the rows it measured) and the source of its rows.
struct OpenFilesView {
  // Shared with the list's callback below, which holds its own pointer: what a render writes here
  // is what the callback reads. It must be declared before the list, whose initializer captures
  // it.
  std::shared_ptr<RowSource> rows = std::make_shared<RowSource>();
  ui::ListState list{0, ui::ListAlignment::Top, kOverdraw,
                     [rows = rows](std::size_t ix, ui::Window&, ui::App&) { return rows->item(ix); }};
  // The revision the list was last built for. The starting value is the largest 64-bit number, and
  // since the list also starts with 0 items while a source has at least 3, the first render always
  // fills it.
  std::uint64_t revision = ~std::uint64_t{0};
  // Whether the form was open at the previous render; comparing it with the current value shows
  // the moment a rename starts or ends.
  bool renaming = false;
  ui::FocusHandle actions_focus;
};

struct OpenFilesViews {
  std::map<ui::WindowId, OpenFilesView> by_window;
};

// Creates the global and the window's entry when they are missing. The returned reference stays
// valid when other windows add entries, as std::map does not move its elements.
OpenFilesView& open_files_view(ui::App& app, ui::WindowId window) {
  if (!app.has_global<OpenFilesViews>()) app.set_global(OpenFilesViews{});
  OpenFilesView& view = app.global<OpenFilesViews>().by_window[window];
  // Made once and then kept, so the list and the form refer to the same handle from frame to
  // frame. It is no Tab stop itself: Tab should land on the field and the buttons, not on the
  // block around them.
  if (!view.actions_focus) view.actions_focus = app.focus_handle().tab_stop(false);
  return view;
}

// The actions block for the active document: Rename… and Move…, or the
// rename form while a rename is open; empty for an untitled document or
// while editing is not allowed.
std::function<ui::AnyElement()> actions_builder(EditorApp& e, Ctx& cx, const FileTreeState& state,
                                                const std::optional<std::string>& document,
                                                const InterfacePalette& p, const ui::FocusHandle& form_focus) {
  // The returned closures run later, during layout, so they capture copies of the palette, the
  // path and the handles, never references to this function's arguments.
  Weak weak = cx.weak_entity();
  // An empty block instead of no block: the last list position exists in all cases, and item_count
  // does not depend on whether editing is allowed.
  auto empty = [] { return ui::AnyElement(ui::div().id("files:actions").flex_col().gap(ui::px(6))); };
  if (!document || state.read_only()) return empty;
  if (!state.rename_source()) {
    return [weak, p, active = *document] {
      return ui::AnyElement(
          ui::div().id("files:actions").flex_col().gap(ui::px(6)).child(
              ui::div()
                  .flex_row()
                  .gap(ui::px(12))
                  .child(text_button("files:rename-active", "Rename…", p)
                             .on_click([weak, active](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
                               on_panel(weak, w, app, [&](EditorApp& ed, FileTreeState& s, ui::Window& ww, Ctx& c) {
                                 // begin_rename comes first because it prepares rename_text, which
                                 // is then put into the field fully selected so typing replaces
                                 // it. The focus moves only if a rename really began; otherwise
                                 // the form will not appear and the keys stay where they were.
                                 s.begin_rename(active);
                                 auto field = rename_field(ed, c);
                                 field.update(c.app(),
                                              [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& tc) {
                                                t.set_text(s.rename_text, text_input::Placement::SelectAll, tc);
                                              });
                                 if (s.rename_source()) field.read(c.app()).focus_handle.focus(ww);
                               });
                               app.stop_propagation();
                             }))
                  .child(text_button("files:move-active", "Move…", p)
                             .on_click([weak, active](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
                               // Goes to the window directly instead of through on_panel, since
                               // there is no request on the panel state to carry out.
                               weak.update(app, [&](EditorApp& ed, Ctx& c) { move_with_dialog(ed, active, w, c); });
                               app.stop_propagation();
                             }))));
    };
  }
  // The field and both focus handles are fetched here because the closure below gets neither the
  // app nor the context when the list calls it.
  auto field = rename_field(e, cx);
  const ui::FocusHandle apply = editor_app_chrome::detail::control_focus(e, cx, "files:apply-rename");
  const ui::FocusHandle cancel = editor_app_chrome::detail::control_focus(e, cx, "files:cancel-rename");
  return [weak, p, field, apply, cancel, form_focus] {
    return ui::AnyElement(
        ui::div()
            .id("files:actions")
            .flex_col()
            .gap(ui::px(6))
            .track_focus(form_focus)
            .on_key_down([weak](const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
              // Catches keys from the field and the buttons as they pass outward. Escape gives up
              // the rename; Tab and Shift+Tab move the focus and stop here so that nothing further
              // out handles them too.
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
                       .child(kit_button(weak, apply, "files:apply-rename", "Apply rename", p,
                                         [](EditorApp& ed, FileTreeState& s, ui::Window&, Ctx& c) {
                                           // The typed text lives in the field until this point.
                                           // It has to be copied into the state before
                                           // apply_rename, which takes no argument and works from
                                           // the state.
                                           s.rename_text = rename_field(ed, c).read(c.app()).text;
                                           s.apply_rename();
                                         }))
                       .child(kit_button(weak, cancel, "files:cancel-rename", "Cancel", p,
                                         [](EditorApp&, FileTreeState& s, ui::Window&, Ctx&) {
                                           s.cancel_rename();
                                         }))));
  };
}

}  // namespace

// Runs in three steps: bring the state and the row source up to date, splice the list where its
// items changed, then hand the list out for layout. The source must be filled first, because the
// layout reads it.
ui::AnyElement render_open_files(EditorApp& e, ui::Window&, Ctx& cx, const InterfacePalette& p) {
  FileTreeState& state = panel_state(e, cx);
  state.set_active_document(e.saved_path);
  Weak weak = cx.weak_entity();
  OpenFilesView& view = open_files_view(cx.app(), e.window_id);
  // Has to name the same conditions under which actions_builder returns the form. If the two
  // drifted apart, the list would hold focus for a block without a form, or fail to hold it for
  // one that has it.
  const bool renaming = e.saved_path && !state.read_only() && state.rename_source();
  auto& rows = *view.rows;
  rows.state = &state;
  // If the path cannot be resolved, for instance because the file is gone, the path as saved is
  // used so that a row can still be matched.
  rows.document =
      e.saved_path ? std::optional(platform::os::canonical_path(*e.saved_path).value_or(*e.saved_path)) : std::nullopt;
  rows.palette = p;
  rows.weak = weak;
  rows.actions = actions_builder(e, cx, state, rows.document, p, view.actions_focus);

  const std::size_t count = rows.item_count();
  // The actions block holds the rename form; while it is open its focus stays
  // inside, so the block stays laid out when scrolled away, and it is brought
  // into view when the rename starts.
  bool actions_changed = renaming != view.renaming;
  // Both tests are needed: closing one document and opening another leaves the count as it was but
  // changes the revision, so the count alone would miss it.
  if (view.revision != state.open_documents_revision() || view.list.item_count() != count) {
    // Rows changed: keep the first row in view where it was.
    const ui::ListOffset top = view.list.logical_scroll_top();
    // Replaces all the items, which also loses the scroll position; that is why it is read before
    // and set again after.
    view.list.splice(0, view.list.item_count(), count);
    view.list.scroll_to(top);
    view.revision = state.open_documents_revision();
    // The splice above put in a last item without its focus handle, so the actions item has to be
    // registered again even if the rename state did not change.
    actions_changed = true;
  }
  if (actions_changed) {
    std::vector<ui::FocusHandle> focus;
    if (renaming) focus.push_back(view.actions_focus);
    // Replaces just the last item, index 4 of 5 for example, so that its height is measured anew:
    // the form is taller than the two text buttons. The rows above keep theirs.
    view.list.splice(count - 1, count, 1, std::move(focus));
    // Only when a rename starts. Doing it on each change would pull the view back to the form
    // whenever the document list changed during a rename.
    if (renaming && !view.renaming) view.list.scroll_to_reveal_item(count - 1);
    view.renaming = renaming;
  }
  return ui::div()
      .id("files-panel")
      .flex_col()
      .flex_1()
      .min_h(ui::px(0))
      .child(ui::list(view.list).flex_1().min_h(ui::px(0)));
}

ui::AnyElement render_search_hits(EditorApp& e, ui::Window&, Ctx& cx, const InterfacePalette& p) {
  FileTreeState& state = panel_state(e, cx);
  Weak weak = cx.weak_entity();
  std::vector<ui::AnyElement> rows;
  const auto& hits = state.search_hits();
  // The position serves as the element id, so several hits in one document stay distinct. Unlike
  // the open documents, the hits all become elements, in view or not.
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
