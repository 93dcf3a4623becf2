// The help and about windows.
#include "editor_app_dialogs/windows.h"

#include "app_runtime/main_window.h"
#include "app_ui/app_ui.h"
#include "editor_app_dialogs/dialogs.h"

namespace editor_app_dialogs {

using theme::Slot;

// Builds one navigation entry for render. The index only makes the element id unique, while
// section is the value compared for the highlight and stored on release; render passes the same
// number for both. Being static, it reads the current section through self and changes the window
// only later, in the handler.
ui::Div HelpWindow::section_button(const HelpWindow& self, unsigned index, std::uint8_t section,
                                   const theme::InterfacePalette& p, ui::Context<HelpWindow>& cx) {
  // The handler outlives this call, so it holds a weak handle and a copy of section. Capturing
  // self or cx by reference would leave it with dangling references once render has returned.
  auto weak = cx.weak_entity();
  return app_ui::identified_button(ui::ElementId("help-section", index), p, section == self.section)
      .justify_start()
      .flex_none()
      .on_mouse_up(ui::MouseButton::Left,
                   [weak, section](const ui::MouseUpEvent&, ui::Window&, ui::App& app) {
                     weak.update(app, [&](HelpWindow& h, ui::Context<HelpWindow>& c) {
                       h.section = section;
                       // Storing the section alone doesn't ask for a redraw; the notification
                       // does, and the next render then moves the highlight and swaps the topic
                       // together.
                       c.notify();
                     });
                   })
      .child(std::string(help_section_title(section)));
}

// Rebuilds the whole element tree from dark and section on each call: a navigation column on the
// left and the chosen topic's entries on the right. No elements are kept between calls, so a
// change to either field shows at the next render.
ui::AnyElement HelpWindow::render(ui::Window&, ui::Context<HelpWindow>& cx) {
  const theme::InterfacePalette p = theme::palette_for(dark);
  auto topic_list = ui::div().flex_col().flex_none().gap(ui::px(3));
  const auto topics = help_topics();
  // The counter is 8 bits wide to match section, so the topic count must stay at or below 255;
  // with 256 topics it would wrap to 0 and the loop would never end. The builder is moved into
  // child and assigned back at each step.
  for (std::uint8_t i = 0; i < topics.size(); ++i)
    topic_list = std::move(topic_list).child(section_button(*this, i, i, p, cx));
  // The column keeps its 220 pixels because it neither grows nor shrinks, and it scrolls on its
  // own, so a long topic list stays reachable in a low window without moving the content beside
  // it.
  auto nav = ui::div()
                 .id("help-navigation-scroll")
                 .flex_col()
                 .flex_none()
                 .w(ui::px(220))
                 .h_full()
                 .overflow_y_scroll()
                 .gap(ui::px(14))
                 .p(ui::px(16))
                 .border_r(1)
                 .border_color(p[Slot::border])
                 .bg(p[Slot::sidebar_bg])
                 .child(ui::div()
                            .flex_col()
                            .gap(ui::px(4))
                            .child(ui::div()
                                       .id("help-header-title")
                                       .text_size(p.text_sizes[9])
                                       .font_weight(700)
                                       .child(std::string(kHelpHeaderTitle)))
                            .child(ui::div()
                                       .id("help-header-subtitle")
                                       .text_size(p.text_sizes[3])
                                       .text_color(p[Slot::text_muted])
                                       .child(std::string(kHelpHeaderSubtitle))))
                 .child(std::move(topic_list));
  // An out-of-range section falls back to the first topic instead of indexing past the end. With 7
  // topics, section 6 shows the last one and section 9 shows topic 0, though no navigation entry
  // is highlighted then, since none equals 9.
  const HelpTopic& topic = topics[section < topics.size() ? section : 0];
  auto entries = ui::div().flex_col().gap(ui::px(10));
  // Numbers the cards for their element ids. It restarts at 0 in each render, so an id stands for
  // a position in the shown topic and not for a particular entry.
  std::size_t n = 0;
  for (const HelpEntry& entry : topic.entries) {
    auto title_row = ui::div()
                         .flex_row()
                         .items_center()
                         .justify_between()
                         .gap(ui::px(12))
                         .child(ui::div()
                                    .text_size(p.text_sizes[5])
                                    .font_weight(600)
                                    .text_color(p[Slot::text])
                                    .child(std::string(entry.title)));
    // The shortcut is optional and is dereferenced only inside this branch. The row spreads its
    // children apart, which puts the badge at the right edge; without one the title stands alone.
    if (entry.shortcut)
      title_row = std::move(title_row).child(ui::div()
                                                 .flex_none()
                                                 .rounded(5)
                                                 .border(1)
                                                 .border_color(p[Slot::border])
                                                 .bg(p[Slot::hover])
                                                 .py(ui::px(3))
                                                 .px_(ui::px(7))
                                                 .font_family(p.monospace_font_family)
                                                 .text_size(p.text_sizes[2])
                                                 .text_color(p[Slot::text_muted])
                                                 .child(std::string(*entry.shortcut)));
    auto card = ui::div()
                    .id(ui::ElementId("help-entry", n++))
                    .flex_row()
                    .items_start()
                    .gap(ui::px(12))
                    .py(ui::px(16))
                    .border_b(1)
                    .border_color(p[Slot::border]);
    // An entry without an icon gets no empty box in its place, so its text starts at the card's
    // left edge; with an icon it starts 28 + 12 = 40 pixels further in.
    if (entry.icon != kNoHelpIcon)
      card = std::move(card).child(ui::div()
                                       .flex_none()
                                       .w(ui::px(28))
                                       .h(ui::px(28))
                                       .rounded(5)
                                       .bg(p[Slot::hover])
                                       .flex()
                                       .items_center()
                                       .justify_center()
                                       .child(ui::svg(std::string(help_icon(entry.icon)))
                                                  .size(ui::px(18))
                                                  .text_color(p[Slot::text])));
    // A zero basis and a zero minimum width let this column take just the room left beside the
    // icon. Without them a long body could push the card wider instead of wrapping.
    card = std::move(card).child(ui::div()
                                     .flex_col()
                                     .flex_grow(1)
                                     .flex_shrink(1)
                                     .flex_basis(ui::px(0))
                                     .min_w(ui::px(0))
                                     .gap(ui::px(7))
                                     .child(std::move(title_row))
                                     .child(ui::div()
                                                .text_size(p.text_sizes[4])
                                                .line_height(ui::percent(145))
                                                .text_color(p[Slot::text_muted])
                                                .child(std::string(entry.body))));
    entries = std::move(entries).child(std::move(card));
  }
  // Takes the width the navigation leaves and scrolls separately from it. The inner column stops
  // growing at 720 pixels, which keeps text lines readable in a wide window.
  auto content = ui::div()
                     .id("help-content-scroll")
                     .flex_grow(1)
                     .flex_shrink(1)
                     .flex_basis(ui::px(0))
                     .h_full()
                     .overflow_y_scroll()
                     .p(ui::px(28))
                     .child(ui::div()
                                .w_full()
                                .max_w(ui::px(720))
                                .flex_col()
                                .gap(ui::px(16))
                                .child(ui::div()
                                           .flex_col()
                                           .gap(ui::px(7))
                                           .child(ui::div()
                                                      .id("help-topic-title")
                                                      .text_size(p.text_sizes[12])
                                                      .font_weight(700)
                                                      .child(std::string(topic.title)))
                                           .child(ui::div()
                                                      .text_size(p.text_sizes[5])
                                                      .line_height(ui::percent(145))
                                                      .text_color(p[Slot::text_muted])
                                                      .child(std::string(topic.summary))))
                                .child(ui::div().h(ui::px(1)).w_full().bg(p[Slot::border]))
                                .child(std::move(entries)));
  // The text colour and font set here are the defaults for the tree; the header title and the
  // topic title set no colour of their own and rely on them.
  return ui::div()
      .id("help-window")
      .size_full()
      .flex_row()
      .bg(p[Slot::bg])
      .text_color(p[Slot::text])
      .font_family(p.font_family)
      .child(std::move(nav))
      .child(std::move(content));
}

// Draws a single centred card from fixed text and the program version. The only state it reads is
// dark, and it installs no handlers, so nothing in the card changes the window.
ui::AnyElement AboutWindow::render(ui::Window&, ui::Context<AboutWindow>&) {
  const theme::InterfacePalette p = theme::palette_for(dark);
  const ui::Hsla muted = p[Slot::text_muted];
  return ui::div()
      .id("about-nuv-window")
      .size_full()
      .flex()
      .items_center()
      .justify_center()
      .bg(p[Slot::bg])
      .text_color(p[Slot::text])
      .font_family(p.font_family)
      .child(ui::div()
                 .w(ui::px(420))
                 .flex_col()
                 .items_center()
                 .gap(ui::px(12))
                 .p(ui::px(32))
                 .rounded(10)
                 .border(1)
                 .border_color(p[Slot::border])
                 .bg(p[Slot::sidebar_bg])
                 .child(ui::div().text_size(p.text_sizes[13]).font_weight(700).text_color(p[Slot::text]).child("NUV"))
                 .child(ui::div().text_size(p.text_sizes[6]).text_color(muted).child("NUV \u2014 Quillane"))
                 .child(ui::div().text_size(p.text_sizes[5]).text_color(muted).child(
                     "Version " + std::string(kProgramVersion)))
                 .child(ui::div().pt(ui::px(6)).text_size(p.text_sizes[4]).text_color(muted).child(
                     "A local-first editor for polished Markdown documents.")));
}

namespace {

// The window is open and shown: the application comes to the front.
std::expected<void, std::string> shown(ui::App& app, ui::WindowId id) {
  // The window is looked up again by id, since a handle from open_window doesn't by itself show
  // that the window exists. A missing window and one already closed give the same error, and the
  // null test must come first.
  ui::Window* window = app.window(id);
  if (!window || window->closed()) return std::unexpected(std::string("the window could not be created"));
  window->activate();
  // The activate callback is optional: when none is set this step is skipped and the call still
  // succeeds, with only the window itself activated.
  if (auto& control = app_runtime::application_control(app); control.activate) control.activate();
  return {};
}

}  // namespace

// Opens a new help window on each call, without looking for one already open, and reports failure
// as text through shown. The theme is the caller's dark value at this moment.
std::expected<void, std::string> open_help_window(ui::App& app, bool dark) {
  ui::WindowOptions options;
  options.title = "NUV User Guide";
  options.bounds = {{180, 100}, {940, 720}};
  // At the smallest width of 680 pixels, the 220 of the navigation still leaves about 460 for the
  // topic.
  options.min_size = {680, 400};
  options.decorations = true;
  // The outer function creates the window's root entity and the inner one fills it in. Both copy
  // dark, so neither depends on this call's parameter. The section keeps its default of 0, so the
  // guide opens at its first topic.
  const auto handle = app.open_window<HelpWindow>(options, [dark](ui::Window&, ui::App& a) {
    return a.new_entity<HelpWindow>([dark](ui::Context<HelpWindow>&) {
      HelpWindow h;
      h.dark = dark;
      return h;
    });
  });
  return shown(app, handle.id());
}

// Follows the same steps as the help window, with the same error result, but sets no minimum size.
std::expected<void, std::string> open_about_window(ui::App& app, bool dark) {
  ui::WindowOptions options;
  options.title = "About NUV";
  // The width of 520 leaves 50 pixels on either side of the 420 pixel card that render centres.
  options.bounds = {{260, 180}, {520, 360}};
  options.decorations = true;
  const auto handle = app.open_window<AboutWindow>(options, [dark](ui::Window&, ui::App& a) {
    return a.new_entity<AboutWindow>([dark](ui::Context<AboutWindow>&) {
      AboutWindow w;
      w.dark = dark;
      return w;
    });
  });
  return shown(app, handle.id());
}

}  // namespace editor_app_dialogs
