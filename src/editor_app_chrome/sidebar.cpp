// The left sidebar: its three tabs, the outline of the document's headings
// and the find and replace panel.
#include "app_ui/app_ui.h"
#include "editor_app_chrome/chrome.h"
#include "editor_app/reveal.h"
#include "editor_app_chrome/view_util.h"

namespace editor_app_chrome {

using namespace detail;

namespace {

// The root element is flex_none, so this width holds however narrow the window gets.
constexpr float kSidebarWidth = 280;
using BlockKind = nd::BlockType::Kind;

// Maps Heading1 to 1 and Heading6 to 6; other kinds give 0, which callers read as "not a heading".
// The subtraction relies on the six heading kinds standing next to each other, in order, in the
// enum.
int heading_level(const nd::BlockType& type) {
  if (type.kind >= BlockKind::Heading1 && type.kind <= BlockKind::Heading6)
    return int(type.kind) - int(BlockKind::Heading1) + 1;
  return 0;
}

// Returns the indices of the heading blocks in ascending order, taken from the window's cache,
// from the cache patched with the edits since, or from a scan of the blocks. The vector is const
// and shared: a change makes a new one, so a caller that still holds the earlier list can go on
// reading it.
std::shared_ptr<const std::vector<std::size_t>> heading_list(EditorApp& e, ui::App& app) {
  ChromeState& s = chrome_state(app, e.window_id);
  const auto in_list = [&](std::size_t i) { return i < e.block_editors.size(); };
  // An equal revision alone is not enough here: an index past the end would be used on
  // block_editors by the rows. With {0, 4} cached and four blocks present, 4 fails the test and
  // the list is not returned as it stands.
  if (s.outline_cache && s.outline_cache_revision == e.content_revision &&
      std::all_of(s.outline_cache->begin(), s.outline_cache->end(), in_list))
    return s.outline_cache;
  // After edits the window named only the blocks they left are looked at
  // again: the headings of the others move with them.
  if (s.outline_cache)
    if (auto edits = e.blocks_edited_since_content(s.outline_cache_revision))
      if (auto done = nuv::editor_app::block_edits_done(*edits, s.outline_cache_blocks, e.block_editors.size())) {
        // The list is copied once something in it changes.
        std::optional<std::vector<std::size_t>> list;
        // Indices must be shifted before the loop below, because the reread indices are looked up
        // in block_editors as it is now and compared with the list in that same numbering.
        if (nuv::editor_app::blocks_came_or_went(*edits)) {
          list = *s.outline_cache;
          nuv::editor_app::splice_block_indices(*list, *edits);
        }
        for (std::size_t i : done->reread) {
          if (!in_list(i)) continue;
          // Chosen again on each pass, since an earlier pass may have made the copy and changed
          // it; the cached vector would then be out of date.
          const std::vector<std::size_t>& now = list ? *list : *s.outline_cache;
          // Binary search needs the ascending order, which the insert and erase below preserve. On
          // an empty list it gives end(), so the block counts as not listed.
          const auto at = std::lower_bound(now.begin(), now.end(), i);
          const bool listed = at != now.end() && *at == i;
          // Nothing changes if the list and the block agree. A Heading2 turned into a Heading3
          // stays listed as it was, because the list holds indices and outline_item reads the
          // level when it draws the row.
          if (listed == (heading_level(e.block_editors[i].read(app).block_type) > 0)) continue;
          if (!list) list = *s.outline_cache;
          // Searched anew because `at` may point into the cached vector rather than the copy, and
          // an iterator of one vector can't be used to edit another. If block 6 becomes a heading
          // in {0, 4, 9}, the place found is that of 9, and the insert gives {0, 4, 6, 9}.
          const auto place = std::lower_bound(list->begin(), list->end(), i);
          if (listed) list->erase(place);
          else list->insert(place, i);
        }
        // Without a copy the same shared list stays in place, so edits that touch no heading
        // status allocate no new list.
        if (list) s.outline_cache = std::make_shared<const std::vector<std::size_t>>(std::move(*list));
        // The revision and block count move forward even when the list did not change; the next
        // call asks for the edits made since this revision and checks them against this count.
        s.outline_cache_revision = e.content_revision;
        s.outline_cache_blocks = e.block_editors.size();
        return s.outline_cache;
      }
  // Reached with no cache yet, or when the edits are not known or can't be applied to the cached
  // block count. Reads the type of every block, in index order, which leaves the list sorted for
  // later binary searches.
  auto list = std::make_shared<std::vector<std::size_t>>();
  for (std::size_t i = 0; i < e.block_editors.size(); ++i)
    if (heading_level(e.block_editors[i].read(app).block_type) > 0) list->push_back(i);
  s.outline_cache = list;
  s.outline_cache_revision = e.content_revision;
  s.outline_cache_blocks = e.block_editors.size();
  return list;
}

// True for empty text too, as nothing is found in it. Only these six ASCII characters count as
// blank, so a no-break space makes the text non-blank.
bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// Builds one row for the heading in block b. The level chooses the badge, indent, title width,
// length limit and the label of an empty heading, all through outline_row_metrics.
ui::AnyElement outline_item(EditorApp& e, std::size_t b, ui::Window& window, ui::Context<EditorApp>& cx,
                            const InterfacePalette& p) {
  // The index comes from a list made earlier, so it is checked against the blocks present now; a
  // stale one draws an empty element.
  if (b >= e.block_editors.size()) return ui::div();
  const auto& block = e.block_editors[b].read(cx.app());
  // Either sign is enough: the editor's record of the focused block, or the block's own focus
  // handle holding the focus in this window.
  const bool active = e.focused_block == b || block.focus_handle.is_focused(window);
  const OutlineRowMetrics m = outline_row_metrics(heading_level(block.block_type));
  const std::string label = blank(block.text) ? m.empty_label : std::string(block.text);
  auto weak = cx.weak_entity();
  auto row = ui::div()
                 .w_full()
                 .min_w(ui::px(0))
                 .overflow_hidden()
                 .cursor(ui::CursorStyle::PointingHand)
                 .py(ui::px(6))
                 .px_(ui::px(8))
                 .rounded(6)
                 .border(1)
                 .bg(active ? p[Slot::outline_selected] : kTransparent)
                 .border_color(active ? p[Slot::accent] : kTransparent);
  row = hover_bg(std::move(row), p[Slot::hover]);
  // The tooltip carries the whole label, since the title in the row is cut to the grapheme limit.
  // Its id is built from the block's entity id, not from b, so it stays with the block when blocks
  // before it are added or removed.
  row = app_ui::tooltip_element(std::move(row), p, ui::ElementId("outline-item", e.block_editors[b].entity_id()),
                                std::make_shared<const std::string>(label));
  row = std::move(row)
            .on_mouse_down(ui::MouseButton::Left,
                           [weak, b](const ui::MouseDownEvent&, ui::Window& w, ui::App& app) {
                             // b is captured by value and is the index at the time the row was
                             // drawn. The editor is held weakly, so a row does not keep it alive.
                             run(weak, [b](EditorApp& ed, ui::Window& ww, ui::Context<EditorApp>& c) {
                               ed.focus_block(b, ww, c);
                               // The heading comes to the top of the view.
                               nuv::editor_app::reveal_block_at_top(ed, b, ww, c);
                             }, w, app);
                             app.prevent_default();
                           })
            .child(ui::div()
                       .flex_row()
                       .w_full()
                       .min_w(ui::px(0))
                       .overflow_hidden()
                       .items_center()
                       .gap(ui::px(6))
                       .pl(ui::px(m.indent))
                       .child(ui::div()
                                  .w(ui::px(20))
                                  .flex_none()
                                  .text_size(p.text_sizes[2])
                                  .font_weight(700)
                                  .text_color(active ? p[Slot::accent] : p[Slot::text_muted])
                                  .child(m.badge))
                       .child(ui::div()
                                  .w(ui::px(m.title_width))
                                  .flex_none()
                                  .overflow_hidden()
                                  .whitespace_nowrap()
                                  .text_ellipsis()
                                  .text_size(p.text_sizes[4])
                                  .text_color(active ? p[Slot::text] : p[Slot::text_muted])
                                  .child(truncate_graphemes(label, m.grapheme_limit))));
  // The gap between rows is padding inside the item, so it counts as part of the row's own height.
  return ui::div().pb(ui::px(4)).child(std::move(row));
}

// Shows a short notice when there are no headings, otherwise a list whose rows are built on
// request by the callback, range by range.
ui::AnyElement outline_body(EditorApp& e, ui::Context<EditorApp>& cx, const InterfacePalette& p) {
  auto headings = heading_list(e, cx.app());
  if (headings->empty())
    return ui::div()
        .id("outline-empty")
        .p(ui::px(8))
        .italic()
        .text_size(p.text_sizes[4])
        .text_color(p[Slot::text_muted])
        .child("No headings yet.");
  auto weak = cx.weak_entity();
  return ui::div().flex_col().h_full().child(
      ui::uniform_list("document-outline", headings->size(),
                       [weak, p, headings](std::size_t start, std::size_t end, ui::Window& w, ui::App& app) {
                         // The callback holds its own share of the headings, so the list can't
                         // vanish or change under it even if the cache is replaced meanwhile. The
                         // rows are built inside the weak update; if that does not reach the
                         // editor, the result is empty.
                         std::vector<ui::AnyElement> rows;
                         weak.update(app, [&](EditorApp& ed, ui::Context<EditorApp>& c) {
                           // The range is half-open, and the second test keeps it within the
                           // captured list if the requested end lies beyond it.
                           for (std::size_t i = start; i < end && i < headings->size(); ++i)
                             rows.push_back(outline_item(ed, (*headings)[i], w, c, p));
                         });
                         return rows;
                       })
          .w_full()
          .h_full());
}

ui::AnyElement field_box(const ui::Entity<text_input::TextInput>& input, const InterfacePalette& p) {
  return ui::div()
      .flex_row()
      .items_center()
      .bg(p[Slot::page_bg])
      .py(ui::px(4))
      .px_(ui::px(8))
      .rounded(4)
      .border(1)
      .border_color(p[Slot::border])
      .child(ui::view(input));
}

ui::Div group_label(std::string text, const InterfacePalette& p) {
  return ui::div().text_size(p.text_sizes[3]).text_color(p[Slot::text_muted]).child(std::move(text));
}

// Returns a Div rather than an AnyElement so that callers can still add layout to it, as the Find
// Next and Replace All buttons do with flex_1.
ui::Div panel_button(std::string id, std::string label, bool primary, bool available, const InterfacePalette& p,
                     ui::WeakEntity<EditorApp> weak, Op op) {
  auto el = ui::div()
                .id(id)
                .flex()
                .justify_center()
                .text_center()
                .py(ui::px(6))
                .rounded(4)
                .cursor(ui::CursorStyle::PointingHand);
  if (primary) {
    el = std::move(el).bg(p[Slot::accent]).text_color(p[Slot::find_on_accent]).font_weight(700);
  } else {
    // At rest this button already has the hover colour as its background, so pointing at it
    // switches to the border colour to stay visible.
    el = hover_bg(std::move(el).bg(p[Slot::hover]).text_color(p[Slot::text]).border(1).border_color(p[Slot::border]),
                  p[Slot::border]);
  }
  if (!available) el = std::move(el).opacity(0.5f).cursor(ui::CursorStyle::Arrow);
  el = access_button(std::move(el), id, label, std::nullopt, weak, op).child(label);
  // An unavailable button leaves here, dimmed and with an arrow cursor, before the mouse handler
  // is attached.
  if (!available) return el;
  return std::move(el).on_mouse_down(ui::MouseButton::Left,
                                     [weak, op](const ui::MouseDownEvent&, ui::Window& w, ui::App& app) {
                                       run(weak, op, w, app);
                                       app.prevent_default();
                                       // The press ends at the button and does not go on to
                                       // handlers of the elements around it.
                                       app.stop_propagation();
                                     });
}

}  // namespace

ui::AnyElement render_find_panel(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx,
                                 const InterfacePalette& p) {
  // Enter in the find field is Find Next, as the panel's button. A match in
  // a block's text is then shown as the window's selection, which the block
  // draws without the focus, and the field keeps the focus: Enter again
  // finds the match after, and what is typed goes on into the query, not
  // over the match in the document.
  if (ChromeState& state = chrome_state(cx.app(), e.window_id); !state.find_field_subscribed) {
    // This function runs on each render of the panel, while the flag lives in the window's chrome
    // state. Without it, renders would pile up subscriptions and one Enter would step through
    // several matches.
    state.find_field_subscribed = true;
    // Stored with the editor because the subscription must outlast this render, and the local
    // state here does not.
    e.subscriptions.push_back(cx.subscribe<text_input::TextInputEvent>(
        e.find_input, [](EditorApp& self, const ui::Entity<text_input::TextInput>& field,
                         const text_input::TextInputEvent& event, ui::Context<EditorApp>& c) {
          if (event != text_input::TextInputEvent::Submitted) return;
          ui::App& app = c.app();
          // The event brings no window along, so it is looked up by the editor's id; with none
          // found, there is nothing to search or focus.
          ui::Window* w = app.window(self.window_id);
          if (!w) return;
          find_next(self, false, *w, c);
          auto* hooks = app.try_global<nuv::editor_app::EditorAppHooks>();
          // What find_next did is read back from the editor: the status message tells that a match
          // was found, and focused_block tells where. In source view, or without the hook that
          // shows a selection, the focus stays where find_next left it.
          if (!hooks || !hooks->push_block_selection || self.view_mode == nuv::editor_app::ViewMode::Source ||
              self.status_message != kFoundMatch || !self.focused_block ||
              *self.focused_block >= self.block_editors.size())
            return;
          const std::size_t i = *self.focused_block;
          const block_editor::BlockEditor& found = self.block_editors[i].read(app);
          // A match in a table cell keeps the cell's field focused.
          if (!found.focus_handle.is_focused(*w)) return;
          // Both ends lie in the same block: a match at 5 to 9 in block 3 gives {3, 5, 3, 9,
          // false}. The range is taken from the block's own selection while the block still has
          // the focus.
          self.cross_block_selection =
              nuv::editor_app::CrossBlockSelection{i, found.selection.start, i, found.selection.end, false};
          hooks->push_block_selection(self, app);
          // Comes last, as the test above needs the focus still on the block and the selection has
          // to be in place before the block loses it.
          field.read(app).focus_handle.focus(*w);
        }));
  }
  auto weak = cx.weak_entity();
  auto* hooks = cx.app().try_global<nuv::editor_app::EditorAppHooks>();
  const bool can_search = hooks && hooks->search_open_documents;
  std::optional<ui::AnyElement> results;
  // The "OPEN DOCUMENT RESULTS" label is drawn with or without this hook; only the results under
  // it depend on it.
  if (hooks && hooks->render_search_results) results = hooks->render_search_results(e, window, cx);
  auto results_group = ui::div().flex_col().gap(ui::px(4)).child(group_label("OPEN DOCUMENT RESULTS", p));
  if (results) results_group = std::move(results_group).child(std::move(*results));
  return ui::div()
      .id("find-panel")
      .flex_col()
      .gap(ui::px(16))
      .child(ui::div().flex_col().gap(ui::px(6)).child(group_label("FIND TEXT", p)).child(field_box(e.find_input, p)))
      .child(panel_button("search-open-documents", "Search Open Documents", false, can_search, p, weak,
                          [](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>& c) {
                            // The hook is looked up again at the press instead of being captured,
                            // so the handler does not rely on what was registered when the panel
                            // was drawn.
                            if (auto* h = c.app().try_global<nuv::editor_app::EditorAppHooks>();
                                h && h->search_open_documents)
                              h->search_open_documents(ed, w, c);
                          }))
      .child(std::move(results_group))
      .child(ui::div()
                 .flex_col()
                 .gap(ui::px(6))
                 .child(group_label("REPLACE WITH", p))
                 .child(field_box(e.replace_input, p)))
      .child(ui::div()
                 .flex_row()
                 .gap(ui::px(8))
                 .child(panel_button("search-find-next", "Find Next", true, true, p, weak,
                                     [](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>& c) {
                                       find_next(ed, false, w, c);
                                     })
                            .flex_1())
                 .child(panel_button("search-replace-all", "Replace All", false, true, p, weak,
                                     [](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>& c) {
                                       replace_all(ed, w, c);
                                     })
                            .flex_1()));
}

// Gives nullopt, not an empty element, while versions are compared, in focus mode or when the
// sidebar is switched off, so the caller can tell that there is no sidebar to lay out.
std::optional<ui::AnyElement> render_left_sidebar(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx,
                                                  const InterfacePalette& p) {
  if (e.version_compare_open || e.focus_mode || !e.show_left_sidebar) return std::nullopt;
  auto weak = cx.weak_entity();
  const SidebarTab tab = chrome_state(cx.app(), e.window_id).left_sidebar_tab;
  std::vector<ui::AnyElement> tabs;
  const std::tuple<const char*, const char*, SidebarTab> items[] = {
      {"icons/material/article.svg", "Outline", SidebarTab::Outline},
      {"icons/material/folder_open.svg", "Files", SidebarTab::Files},
      {"icons/material/search.svg", "Find", SidebarTab::Find}};
  // The handler captures the tab by value, since it runs long after this loop has ended.
  for (const auto& [icon, label, which] : items)
    tabs.push_back(app_ui::tab_button(icon, label, tab == which, p, [weak, which](ui::Window& w, ui::App& app) {
      run(weak, [which](EditorApp& ed, ui::Window&, ui::Context<EditorApp>& c) { set_sidebar_tab(ed, which, c); }, w,
          app);
    }));
  auto root = ui::div()
                  .id("left-sidebar")
                  .flex_col()
                  .w(ui::px(kSidebarWidth))
                  .flex_none()
                  .h_full()
                  .bg(p[Slot::sidebar_bg])
                  .text_color(p[Slot::text])
                  .text_size(p.text_sizes[4])
                  .child(ui::div().p(ui::px(8)).child(app_ui::centered_row(p, std::move(tabs))));
  // This row is added to the root, above the scrolling part, so it stays in place while the
  // headings scroll.
  if (tab == SidebarTab::Outline) {
    auto* hooks = cx.app().try_global<nuv::editor_app::EditorAppHooks>();
    // Without the hook the button is still shown, but muted, with an arrow cursor and no click
    // handler.
    const bool can_contents = hooks && hooks->open_contents_dialog;
    auto button = app_ui::styled_button(p, false).id("outline-contents").child("Table of contents…");
    if (can_contents)
      button = hover_bg(std::move(button), p[Slot::hover])
                   .on_click([weak](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
                     run(weak, [](EditorApp& ed, ui::Window& ww, ui::Context<EditorApp>& c) {
                       if (auto* h = c.app().try_global<nuv::editor_app::EditorAppHooks>(); h && h->open_contents_dialog)
                         h->open_contents_dialog(ed, ww, c);
                     }, w, app);
                   });
    else
      button = std::move(button).text_color(p[Slot::text_muted]).cursor(ui::CursorStyle::Arrow);
    root = std::move(root).child(ui::div().px_(ui::px(16)).py(ui::px(8)).child(std::move(button)));
  }
  // Takes the height left under the tabs. How it overflows depends on the tab, so that is set in
  // the branches below.
  auto scroll = ui::div().id("left-sidebar-scroll").flex_1().p(ui::px(16)).flex_col();
  if (tab == SidebarTab::Outline) {
    // The outline's list does its own scrolling, so this box only clips. A base height of zero
    // lets the box get its size from the free space rather than from the list.
    scroll = std::move(scroll).h(ui::px(0)).overflow_hidden().child(outline_body(e, cx, p));
  } else if (tab == SidebarTab::Files) {
    // A flex item does not by default shrink below its content; the zero minimum lets it, so long
    // content scrolls here instead of stretching the sidebar.
    scroll = std::move(scroll).min_h(ui::px(0)).overflow_y_scroll();
    auto* hooks = cx.app().try_global<nuv::editor_app::EditorAppHooks>();
    if (hooks && hooks->render_open_files) scroll = std::move(scroll).child(hooks->render_open_files(e, window, cx));
  } else {
    // The find panel is built only while its tab is shown, so Enter in the find field is first
    // subscribed to when that tab is first drawn.
    scroll = std::move(scroll).min_h(ui::px(0)).overflow_y_scroll().child(render_find_panel(e, window, cx, p));
  }
  return std::move(root).child(std::move(scroll));
}

}  // namespace editor_app_chrome
