// Drawing the toolbars: the content of a button, the editing toolbar's
// sections in their wide or narrow layout, and the reading toolbar's row.
#include <memory>

#include "app_ui/app_ui.h"
#include "editor_app_chrome/view_util.h"
#include "editor_app_toolbar/toolbar.h"
#include "platform/ui/memo.h"

namespace toolbar {

namespace ea = nuv::editor_app;
using theme::Slot;

namespace {

using Weak = ui::WeakEntity<EditorApp>;

// The pointer, keyboard and accessibility handlers of both toolbars end here. They hold the editor
// weakly, so a handler stored in an element does not keep it alive, and the result of the update
// is ignored, so a command that can't reach the editor is dropped silently.
void run(const Weak& weak, ToolbarAction action, ui::Window& w, ui::App& app) {
  weak.update(app, [&](EditorApp& e, ui::Context<EditorApp>& cx) { run_toolbar_action(e, action, w, cx); });
}

ui::AnyElement icon_element(ToolbarIcon icon, ui::Hsla color) {
  return ui::svg(icon_path(icon)).size(ui::px(18)).text_color(color);
}

// The frame shared by editing and reading buttons. The hover colour is picked while the button is
// built and captured by value, because the style callback runs later, when the references to the
// button and the palette may be gone.
ui::Div base_button(const ToolbarButton& b, const InterfacePalette& p) {
  const ui::Hsla hover = b.active ? p[Slot::selected_hover] : p[Slot::hover];
  return app_ui::styled_button(p, b.active).flex_none().hover([hover](ui::Style& s) { s.background = hover; });
}

// Gives a button its accessibility node and routes an accessibility click through run(), like a
// mouse release. The toggled state is set even for plain commands such as Save, which report
// false. The action is copied into the handler since the ToolbarButton is a temporary of the
// current build.
ui::Div access(ui::Div el, std::string identifier, const ToolbarButton& b, Weak weak) {
  ui::AccessNode node;
  node.role = "button";
  node.name = b.tooltip;
  node.identifier = std::move(identifier);
  node.toggled = b.active;
  return std::move(el).accessibility(std::move(node)).on_access_action(
      {ui::AccessActionKind::Click},
      [weak, action = b.action](const ui::AccessAction&, ui::Window& w, ui::App& app) { run(weak, action, w, app); });
}

// One editing-toolbar button: a release of the left button over it runs
// its command; the press keeps the keyboard focus where it is (in the block
// that a formatting command works on).
ui::AnyElement editing_button(const ToolbarButton& b, ToolbarDisplayMode mode, const InterfacePalette& p, Weak weak) {
  // Text and icon-with-text buttons may grow with their label from a minimum of 32 px. Icon
  // buttons drop the padding and are exactly 32 px wide, so they form an even grid.
  auto el = base_button(b, p);
  switch (mode) {
    case ToolbarDisplayMode::Text: el = std::move(el).px_(ui::px(9)).min_w(ui::px(32)); break;
    case ToolbarDisplayMode::Icons: el = std::move(el).px_(ui::px(0)).w(ui::px(32)); break;
    case ToolbarDisplayMode::IconsText: el = std::move(el).px_(ui::px(6)).min_w(ui::px(32)); break;
  }
  el = std::move(el).child(button_content(mode, b.icon, b.label, b.active, p));
  el = app_ui::tooltip_for_control(std::move(el), p, b.tooltip);
  // Editing buttons are built without an id, so the tooltip serves as the key, for example
  // "toolbar:Undo (Cmd/Ctrl+Z)". Two buttons with the same tooltip would share an identifier.
  el = access(std::move(el), "toolbar:" + b.tooltip, b, weak);
  return std::move(el)
      .on_mouse_down(ui::MouseButton::Left,
                     [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) { app.prevent_default(); })
      .on_mouse_up(ui::MouseButton::Left, [weak, action = b.action](const ui::MouseUpEvent&, ui::Window& w,
                                                                    ui::App& app) { run(weak, action, w, app); });
}

// Holds the sections at one side of the narrow layout. It wraps, so whole sections move to a new
// line when the side runs out of room.
ui::Div group(float gap, std::vector<ui::AnyElement> children) {
  return ui::div().flex_row().flex_wrap().items_center().gap(ui::px(gap)).children(std::move(children));
}

}  // namespace

// A button without an icon falls back to its label in whatever mode, and that test comes first
// because the branches below dereference the icon. The tint is given to the icon alone; the label
// gets no colour here.
ui::AnyElement button_content(ToolbarDisplayMode mode, std::optional<ToolbarIcon> icon, std::string_view label,
                              bool active, const InterfacePalette& p) {
  const ui::Hsla tint = active ? p[Slot::selected_text] : p[Slot::text];
  if (!icon || mode == ToolbarDisplayMode::Text) return ui::div().whitespace_nowrap().child(std::string(label));
  if (mode == ToolbarDisplayMode::Icons)
    return ui::div().flex().items_center().justify_center().child(icon_element(*icon, tint));
  return ui::div()
      .flex_row()
      .items_center()
      .gap(ui::px(6))
      .whitespace_nowrap()
      .child(icon_element(*icon, tint))
      .child(std::string(label));
}

ui::Div toolbar_section(std::string_view title, std::vector<ui::AnyElement> buttons) {
  // The section may shrink to nothing and never exceeds its parent, which together with wrapping
  // lets its buttons flow onto more lines. Without the zero minimum width, a flex item would
  // refuse to become narrower than its content. The wide layout switches the wrapping off again.
  auto row = ui::div()
                 .id(ui::ElementId("toolbar-section", std::hash<std::string_view>{}(title)))
                 .flex_row()
                 .flex_wrap()
                 .max_w(ui::percent(100))
                 .min_w(ui::px(0))
                 .flex_shrink(1)
                 .items_center()
                 .gap(ui::px(1))
                 .p(ui::px(3))
                 .children(std::move(buttons));
  // Matches the section name given in editing_toolbar_buttons, so renaming it there without
  // changing it here loses the right alignment.
  if (title == "VIEW") row = std::move(row).justify_end();
  return row;
}

ui::AnyElement render_toolbars(EditorApp& e, float viewport_width, ui::Window& window, ui::Context<EditorApp>& cx,
                               const InterfacePalette& p) {
  // The lock decides which toolbar exists at all: while editing is locked the reading toolbar is
  // returned and nothing below runs.
  const ToolbarView view = toolbar_view(e, cx.app());
  if (!view.editing_unlocked) return reading::render_reading_toolbar(e, viewport_width, window, cx, p);
  Weak weak = cx.weak_entity();
  // The buttons by section, in section order.
  std::vector<std::pair<std::string, std::vector<ui::AnyElement>>> sections;
  for (const ToolbarButton& b : editing_toolbar_buttons(view)) {
    // A new group starts whenever the section name differs from the previous button's, so buttons
    // of one section must be adjacent in the list. The present list gives PANEL 0, FILE 1, EDIT 2,
    // STYLE 3, VIEW 4 and, last, PREVIEW or INSPECTOR 5.
    if (sections.empty() || sections.back().first != b.section) sections.emplace_back(b.section, std::vector<ui::AnyElement>{});
    sections.back().second.push_back(editing_button(b, view.display, p, weak));
  }
  // Moves the buttons out, so each index may be taken once per build. The indexes are fixed
  // positions without a bounds check: adding, removing or reordering sections means changing both
  // layouts below.
  auto take = [&](std::size_t i) { return toolbar_section(sections[i].first, std::move(sections[i].second)); };
  // The threshold itself counts as wide: with icons only, 1012 px gives one row and 1011 px gives
  // the narrow layout.
  const bool wide = viewport_width >= wide_layout_threshold(view.display);
  ui::AnyElement layout;
  if (wide) {
    auto left = std::vector<ui::AnyElement>{};
    // Overrides the wrapping set in toolbar_section, so that the wide toolbar stays on a single
    // line.
    left.push_back(take(0).flex_nowrap());
    left.push_back(take(1).flex_nowrap());
    left.push_back(take(2).flex_nowrap());
    auto right = std::vector<ui::AnyElement>{};
    right.push_back(take(4).flex_nowrap());
    right.push_back(take(5).flex_nowrap());
    // STYLE, the longest section, sits between two rigid side groups, and the free space is shared
    // out between the three.
    layout = ui::div()
                 .id("toolbar-wide")
                 .flex_row()
                 .w_full()
                 .items_center()
                 .justify_between()
                 .gap(ui::px(16))
                 .child(ui::div().flex_row().items_center().flex_none().gap(ui::px(16)).children(std::move(left)))
                 .child(take(3).flex_nowrap())
                 .child(ui::div().flex_row().items_center().flex_none().gap(ui::px(16)).children(std::move(right)));
  } else {
    std::vector<ui::AnyElement> left;
    left.push_back(take(0));
    left.push_back(take(1));
    left.push_back(take(2));
    std::vector<ui::AnyElement> right;
    right.push_back(take(4));
    right.push_back(take(5));
    // Two rows: the side groups share the first, and STYLE gets the full width of the second,
    // centred and free to wrap. The left group takes the spare width and may shrink, while the
    // right group keeps its size.
    layout = ui::div()
                 .id("toolbar-narrow")
                 .flex_col()
                 .w_full()
                 .gap(ui::px(8))
                 .child(ui::div()
                            .flex_row()
                            .flex_wrap()
                            .w_full()
                            .items_center()
                            .justify_between()
                            .gap(ui::px(12))
                            .child(group(12, std::move(left)).flex_1().min_w(ui::px(0)))
                            .child(group(12, std::move(right)).justify_end().flex_none()))
                 .child(ui::div().flex_row().flex_wrap().w_full().justify_center().child(take(3)));
  }
  return ui::div()
      .id("editing-toolbar")
      .flex_col()
      .w_full()
      .flex_none()
      .bg(p[Slot::bg])
      .py(ui::px(4))
      .px_(ui::px(12))
      .child(std::move(layout));
}

namespace reading {

ui::AnyElement reading_button_content(ToolbarDisplayMode mode, ToolbarIcon icon, std::string_view label,
                                      float viewport_width, const InterfacePalette& p) {
  // Below the label width just the icon is drawn, even when the display mode is Text. From that
  // width on the display mode decides. The active flag is passed as false, so icons here keep the
  // normal text colour even on an active button.
  if (viewport_width >= kLabelWidth) return button_content(mode, icon, label, false, p);
  return ui::div().flex().items_center().justify_center().child(icon_element(icon, p[Slot::text]));
}

ui::AnyElement render_reading_toolbar(EditorApp& e, float viewport_width, ui::Window&, ui::Context<EditorApp>& cx,
                                      const InterfacePalette& p) {
  const ToolbarView view = toolbar_view(e, cx.app());
  Weak weak = cx.weak_entity();
  auto make = [&](const ToolbarButton& b) -> ui::AnyElement {
    // Padding and minimum width are the same in every display mode, unlike in editing_button. An
    // 18 px icon with 6 px at each side comes to 30 px, so the minimum of 32 decides.
    auto el = base_button(b, p).px_(ui::px(6)).min_w(ui::px(32));
    // Three cases: icon with an optional label (Open, Find, Pages), icon that never takes a label
    // (the reading actions), and no icon, where the label itself is the sign (the Back and Forward
    // arrows).
    if (b.icon && b.labelled) el = std::move(el).child(reading_button_content(view.display, *b.icon, b.label, viewport_width, p));
    else if (b.icon) el = std::move(el).child(ui::div().flex().items_center().justify_center().child(icon_element(*b.icon, p[Slot::text])));
    else el = std::move(el).child(b.label);
    // Dimming is visual only; the handlers below are attached whatever the opacity.
    if (b.opacity != 1.0f) el = std::move(el).opacity(b.opacity);
    el = app_ui::tooltip_element(std::move(el), p, ui::ElementId(b.id), std::make_shared<const std::string>(b.tooltip));
    el = access(std::move(el), b.id, b, weak);
    // The focus handle is looked up by button id rather than made here, so a button that is built
    // again still answers to the focus it had.
    const ui::FocusHandle focus = editor_app_chrome::detail::control_focus(e, cx, b.id);
    return std::move(el)
        .track_focus(focus)
        .on_click([weak, action = b.action](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
          run(weak, action, w, app);
        })
        .on_key_down([weak, focus, action = b.action](const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
          const auto& key = k.keystroke.key;
          // Other keys return before stop_propagation and so travel on to outer handlers. The
          // focus test makes sure that the key was meant for this button itself.
          if ((key != "enter" && key != "space") || !focus.is_focused(w)) return;
          run(weak, action, w, app);
          app.stop_propagation();
        });
  };
  std::vector<ui::AnyElement> left, actions, right;
  for (const ToolbarButton& b : reading_toolbar_buttons(view)) {
    // The position in the list decides the side: what comes before the reading actions goes left,
    // what follows goes right. Open, Find, Outline and the history arrows land left; Pages, Flow
    // and Source land right.
    if (b.action == ToolbarAction::ReadingActions) actions.push_back(make(b));
    else if (actions.empty()) left.push_back(make(b));
    else right.push_back(make(b));
  }
  // The panel toggle is the same button as in the editing toolbar and has no id, so it is built by
  // hand with the editing sizes and a tooltip-based identifier. It is appended last, to the right
  // of Source.
  ToolbarButton toggle = panel_toggle_button(view);
  ui::Div toggle_el = app_ui::styled_button(p, toggle.active);
  {
    const ui::Hsla hover = toggle.active ? p[Slot::selected_hover] : p[Slot::hover];
    auto el = std::move(toggle_el).flex_none().hover([hover](ui::Style& s) { s.background = hover; });
    switch (view.display) {
      case ToolbarDisplayMode::Text: el = std::move(el).px_(ui::px(9)).min_w(ui::px(32)); break;
      case ToolbarDisplayMode::Icons: el = std::move(el).px_(ui::px(0)).w(ui::px(32)); break;
      case ToolbarDisplayMode::IconsText: el = std::move(el).px_(ui::px(6)).min_w(ui::px(32)); break;
    }
    // The content follows the display mode at any width; the label width that governs the other
    // reading buttons is not consulted here.
    el = std::move(el).child(button_content(view.display, toggle.icon, toggle.label, toggle.active, p));
    el = app_ui::tooltip_for_control(std::move(el), p, toggle.tooltip);
    el = access(std::move(el), "toolbar:" + toggle.tooltip, toggle, weak);
    right.push_back(std::move(el).on_mouse_up(
        ui::MouseButton::Left, [weak, action = toggle.action](const ui::MouseUpEvent&, ui::Window& w, ui::App& app) {
          run(weak, action, w, app);
        }));
  }
  // The empty flexible child takes the spare width, which pushes the reading actions and the right
  // group to the far edge.
  return ui::div()
      .id("reading-toolbar")
      .flex_row()
      .w_full()
      .flex_none()
      .items_center()
      .gap(ui::px(8))
      .bg(p[Slot::bg])
      .py(ui::px(4))
      .px_(ui::px(12))
      .child(ui::div().flex_row().items_center().flex_none().gap(ui::px(1)).children(std::move(left)))
      .child(ui::div().flex_1().min_w(ui::px(0)))
      .children(std::move(actions))
      .child(ui::div().flex_row().items_center().flex_none().gap(ui::px(1)).children(std::move(right)));
}

}  // namespace reading

namespace {

// Everything the toolbars are drawn from: they are built again only when it
// changes (not on every keystroke in the text).
struct ToolbarInputs {
  ToolbarView view;
  // Compared exactly, so each change of width builds the toolbars again, not just one that crosses
  // a layout threshold.
  float viewport_width = 0;
  // Compared by address, not by colours: a palette whose colours were altered in place would not
  // count as a change.
  const InterfacePalette* palette = nullptr;
  bool operator==(const ToolbarInputs&) const = default;
};

}  // namespace

void install_toolbar(ui::App& app) {
  // Creates the hooks only when there are none, so hooks that other modules have already filled in
  // survive; after that a single member is assigned.
  if (!app.has_global<ea::EditorAppHooks>()) app.set_global(ea::EditorAppHooks{});
  app.global<ea::EditorAppHooks>().render_toolbar = [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
    // Whatever the toolbars draw from the editor has to be part of these inputs. A new editor
    // field read in render_toolbars but absent from ToolbarView would leave the old toolbar on
    // screen when it changes.
    ToolbarInputs inputs{toolbar_view(e, cx.app()), w.viewport_size().width, &theme::palette_for(e.dark_appearance)};
    return ui::memo(w, cx.app(), ui::ElementId("toolbars"), inputs,
                    [weak = cx.weak_entity()](const ToolbarInputs& in, ui::Window& w, ui::App& app) {
                      auto built = weak.update(app, [&](EditorApp& e, ui::Context<EditorApp>& cx) {
                        return render_toolbars(e, in.viewport_width, w, cx, *in.palette);
                      });
                      // When the editor can't be reached the update yields nothing, and an empty
                      // element takes the toolbar's place.
                      return built ? std::move(*built) : ui::AnyElement(ui::div());
                    });
  };
}

}  // namespace toolbar
