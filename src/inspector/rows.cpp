/*
 * Builds the inspector's small controls and carries out what they do when clicked. Most buttons
 * start from option_button, which returns a plain Div so that the specific builder can still
 * attach its click handler through on_left_click. The handlers capture their argument by value and
 * read the window's state at the time of the click, not of the render. The work itself goes to
 * editor_app_commands or editor_app_views; just the theme choice, the paper orientation and the
 * document style lookup are decided here.
 */
#include "inspector/rows.h"

#include <utility>

#include "app_ui/app_ui.h"
#include "editor_app_commands/commands.h"
#include "editor_app_views/views.h"

namespace nuv::inspector {

namespace {

using theme::Slot;
// Fully transparent; an unselected theme segment uses it as background, and both states use it for
// the border.
constexpr ui::Hsla kTransparent{0, 0, 0, 0};

// The operation a button runs, as a click listener of the window.
template <class F>
auto on_left_click(Ctx& cx, F f) {
  // Drops the click event, which none of the operations need, and passes on the window, its
  // context and the ui window. The operation is moved into the listener because it outlives the
  // builder call.
  return cx.listener([f = std::move(f)](EditorApp& e, const ui::ClickEvent&, ui::Window& w, Ctx& c) { f(e, w, c); });
}

}  // namespace

ui::AnyElement section_heading(std::string_view text, const InterfacePalette& palette) {
  return ui::div()
      .text_size(palette.text_sizes[3])
      .font_weight(700)
      .text_color(palette[Slot::text_muted])
      .child(std::string(text));
}

ui::AnyElement framed_input(const ui::Entity<text_input::TextInput>& input, const InterfacePalette& palette) {
  return ui::div()
      .flex_row()
      .items_center()
      .py(ui::px(4))
      .px_(ui::px(8))
      .rounded(4)
      .border(1)
      .border_color(palette[Slot::border])
      .bg(palette[Slot::page_bg])
      .child(ui::view(input));
}

// Returns a Div rather than a finished element so that callers can go on chaining a click handler
// or a tooltip. The zero basis makes the buttons of a row share its width equally, regardless of
// label length.
ui::Div option_button(std::string id, std::string_view label, bool selected, const InterfacePalette& palette) {
  return app_ui::identified_button(ui::ElementId(std::move(id)), palette, selected)
      .flex_grow(1)
      .flex_shrink(1)
      .flex_basis(ui::px(0))
      .child(std::string(label));
}

// Compares with the appearance in effect, not with theme_mode. If the mode is System and the
// window is already dark, choosing Dark therefore changes nothing and the mode stays System.
void choose_theme(EditorApp& e, bool dark, Ctx& cx) {
  if (e.dark_appearance == dark) return;
  // Past the check above the target is the opposite of the current appearance, so a dark window
  // gets 1 (light) and a light one 2 (dark). This must be worked out before set_dark_appearance
  // changes the flag it reads.
  e.theme_mode = e.dark_appearance ? 1 : 2;
  editor_app_commands::set_dark_appearance(e, dark, cx);
  editor_app_commands::save_settings(e, cx);
}

ui::AnyElement theme_option(std::string_view label, bool dark, bool selected, const InterfacePalette& palette, Ctx& cx,
                            bool border_hover) {
  // A selected segment has its own hover colour, so border_hover matters just for the unselected
  // one.
  const ui::Hsla hover =
      selected ? palette[Slot::selected_hover] : palette[border_hover ? Slot::border : Slot::hover];
  return ui::div()
      .id(ui::ElementId(std::string("inspector-theme:") + std::string(label)))
      .flex()
      .flex_grow(1)
      .flex_shrink(1)
      .flex_basis(ui::px(0))
      .justify_center()
      .items_center()
      .cursor(ui::CursorStyle::PointingHand)
      .border(1)
      .border_color(kTransparent)
      .rounded(4)
      .py(ui::px(6))
      .bg(selected ? palette[Slot::selected_bg] : kTransparent)
      .text_color(selected ? palette[Slot::selected_text] : palette[Slot::text])
      .hover([hover](ui::Style& s) { s.background = hover; })
      .on_click(on_left_click(cx, [dark](EditorApp& e, ui::Window&, Ctx& c) { choose_theme(e, dark, c); }))
      .child(std::string(label));
}

ui::AnyElement inline_style_button(std::string_view label, nd::InlineStyle style, bool selected,
                                   const InterfacePalette& palette, Ctx& cx) {
  return option_button("inspector-inline-style:" + std::string(label), label, selected, palette)
      .on_click(on_left_click(cx, [style](EditorApp& e, ui::Window& w, Ctx& c) {
        editor_app_commands::toggle_inline_style(e, style, w, c);
      }));
}

ui::AnyElement block_style_button(std::string_view label, nd::BlockType type, bool selected,
                                  const InterfacePalette& palette, Ctx& cx) {
  auto button = option_button("inspector-block-style:" + std::string(label), label, selected, palette)
                    .on_click(on_left_click(cx, [type](EditorApp& e, ui::Window& w, Ctx& c) {
                      editor_app_commands::set_block_type(e, type, w, c);
                    }));
  // The last character of the label is the level, so "Heading 5" gives the tooltip "heading_5".
  // Other labels keep the button without a tooltip.
  if (label == "Heading 4" || label == "Heading 5" || label == "Heading 6")
    button = app_ui::tooltip_text(std::move(button), palette, std::string("heading_") + label.back());
  return button;
}

ui::AnyElement clipboard_button(std::string_view label, WindowCommand command, bool selected,
                                const InterfacePalette& palette, Ctx& cx) {
  return option_button("inspector-clipboard:" + std::string(label), label, selected, palette)
      .on_click(on_left_click(cx, [command = std::move(command)](EditorApp& e, ui::Window& w, Ctx& c) {
        // An empty std::function would throw when called, so a button without a command simply
        // does nothing.
        if (command) command(e, w, c);
      }));
}

ui::AnyElement margin_button(std::string_view label, std::uint32_t preset, bool selected,
                             const InterfacePalette& palette, Ctx& cx) {
  return option_button("inspector-margin:" + std::string(label), label, selected, palette)
      .on_click(on_left_click(cx, [preset](EditorApp& e, ui::Window&, Ctx& c) {
        // Passes the window's custom margins as they are at the click, so choosing a preset hands
        // them back unchanged.
        editor_app_views::set_page_margins(e, preset, e.custom_margins, c);
      }));
}

// Landscape values lie three above their portrait partners. Letter (1) while the window has paper
// 4 gives 4; while it has paper 0 it gives 1. A current value outside 3 to 5 counts as portrait,
// and `paper` must be a portrait value from 0 to 2.
std::uint32_t paper_in_orientation(std::uint32_t paper, std::uint32_t current) {
  const bool landscape = current >= 3 && current <= 5;
  return landscape ? paper + 3 : paper;
}

ui::AnyElement paper_size_button(std::string_view label, std::uint32_t paper, float custom_width, bool selected,
                                 const InterfacePalette& palette, Ctx& cx) {
  return option_button("inspector-paper-size:" + std::string(label), label, selected, palette)
      .on_click(on_left_click(cx, [paper, custom_width](EditorApp& e, ui::Window&, Ctx& c) {
        // The orientation is taken from the window at the click, so a button drawn before the page
        // was turned still sets the right variant.
        editor_app_commands::set_paper_size(e, paper_in_orientation(paper, e.paper_size), custom_width, c);
      }));
}

ui::AnyElement alignment_button(std::string_view label, nd::BlockAlignment alignment, bool selected,
                                const InterfacePalette& palette, Ctx& cx) {
  return option_button("inspector-alignment:" + std::string(label), label, selected, palette)
      .on_click(on_left_click(cx, [alignment](EditorApp& e, ui::Window& w, Ctx& c) {
        editor_app_commands::set_alignment(e, alignment, w, c);
      }));
}

ui::AnyElement statistics_row(const InterfacePalette& palette, std::string_view label, std::string value) {
  return ui::div()
      .flex_row()
      .w_full()
      .justify_between()
      .items_center()
      .text_size(palette.text_sizes[4])
      .child(ui::div().text_color(palette[Slot::text_muted]).child(std::string(label)))
      .child(ui::div().text_color(palette[Slot::text]).font_weight(700).child(std::move(value)));
}

// Builds one line from sentence fragments that each start with a space, so any subset of them
// joins cleanly. With the language Off the remaining fields are not looked at.
std::string spelling_status_line(const text_analysis::DocumentStatistics& stats) {
  if (stats.language == spellcheck::SpellingLanguage::Off)
    return "Spelling is off. Readability remains an English-only estimate.";
  std::string line = stats.status + " Readability is an English-only estimate.";
  if (stats.fallback_without_word_list) line += " English fallback uses a small built-in word list.";
  if (stats.pending) line += " Checking spelling\u2026";
  if (stats.unchecked_words > 0)
    line += " " + std::to_string(stats.unchecked_words) +
            " words were not checked because their language is unselected or unavailable.";
  if (stats.message) line += " " + *stats.message;
  return line;
}

void choose_document_style(EditorApp& e, std::string_view key, std::span<const StyleSelectorOption> options,
                           Ctx& cx) {
  // The document's own style is already in effect, so there is nothing to apply and no status to
  // set.
  if (key == kDocumentStyleKey) {
    cx.notify();
    return;
  }
  for (const StyleSelectorOption& option : options) {
    // An option with an empty key is skipped, so an empty requested key can't match one and ends
    // in the warning below. The first option with the key wins.
    if (option.key.empty() || option.key != key) continue;
    e.set_status(option.name + " style applied", editor_app::StatusKind::Success);
    editor_app_commands::apply_library_style(e, option.key, option.style, cx);
    cx.notify();
    return;
  }
  // Reached when no option matched, for example when the style was deleted after the list was
  // shown.
  e.set_status(kStyleUnavailable, editor_app::StatusKind::Warning);
  cx.notify();
}

}  // namespace nuv::inspector
