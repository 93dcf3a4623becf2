// The spelling menu of a text block: a right-button press on a misspelt word
// lists its replacement words and "Add to dictionary"; a replacement is
// written into the block like a typed edit, an added word loses its marks.
#include <algorithm>
#include <memory>
#include <string>

#include "block_editor/block_editor.h"
#include "block_editor/block_view.h"
#include "spellcheck/spellcheck.h"

namespace block_editor {

namespace {

using C = ui::Context<BlockEditor>;
using theme::Slot;

// Both code kinds turn spelling off. open_spelling_menu_at tests this before it opens, and
// apply_spelling_choice tests again in case the type changed while the menu was open.
bool is_code(const nd::BlockType& type) {
  return type.kind == nd::BlockType::Kind::FencedCodeBlock || type.kind == nd::BlockType::Kind::CodeBlock;
}

// True when a span may start or end at this byte: at the end of the text, or on a byte that is not
// a UTF-8 continuation byte (10xxxxxx). In "é" (C3 A9) offsets 0 and 2 pass and 1 fails, since
// 0xA9 & 0xC0 is 0x80. An offset past the end gives false without reading the text.
bool char_boundary(std::string_view text, size_t at) {
  return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

// The misspelt words of a text as the block's marks show them: the installed
// checker's when there is one, else the calling thread's spellchecker.
std::vector<ByteSpan> misspelt_ranges(std::string_view text, ui::App& app) {
  // A service installed without a check_text function counts as none, so an empty function is not
  // called here.
  if (const SpellingService* service = app.try_global<SpellingService>(); service && service->check_text)
    return service->check_text(text);
  std::vector<ByteSpan> out;
  for (const spellcheck::MisspelledWord& w : spellcheck::check_text(text).flagged) out.push_back({w.start, w.end});
  return out;
}

}  // namespace

// Cuts the word out of the text as it is now, not as it was when the menu opened. The result is
// empty when there is no target or the target no longer fits: reversed, past the end, or cutting
// through a character.
std::string BlockEditor::spelling_word() const {
  if (!spelling().spelling_target) return {};
  const auto [start, end] = *spelling().spelling_target;
  if (start > end || end > text.size() || !char_boundary(text, start) || !char_boundary(text, end)) return {};
  return text.substr(start, end - start);
}

void BlockEditor::open_spelling_menu_at(ui::Point point, ui::Window& window, C& cx) {
  if (read_only || is_code(block_type) || !shows_text(block_type)) return;
  const std::optional<ByteSpan> word = word_range_at(text, offset_for_point(point));
  if (!word) return;
  const std::vector<ByteSpan> flagged = misspelt_ranges(text, cx.app());
  // The word under the pointer must equal a flagged span at both ends; a mark that merely overlaps
  // it opens nothing. No state has changed up to this point, so a refused press leaves an earlier
  // menu as it was.
  if (std::find(flagged.begin(), flagged.end(), *word) == flagged.end()) return;
  spelling().spelling_menu_position = point;
  spelling().spelling_target = *word;
  spelling().spelling_menu_open = true;
  // This is the focus the drawn panel tracks, which is how Escape reaches the panel's key handler.
  made_focus(spelling().spelling_menu_focus, cx.app()).focus(window);
  // The press goes on to focus the block under the pointer; the menu takes
  // the focus back once the frame that shows it is drawn.
  window.on_next_frame([weak = cx.weak_entity()](ui::Window& w, ui::App& app) {
    // The editor may be gone or the menu closed before the next frame; without these tests the
    // focus would go to a menu that is no longer shown.
    if (auto self = weak.upgrade(); self && self->read(app).spelling().spelling_menu_open)
      self->read(app).spelling().spelling_menu_focus.focus(w);
  });
  cx.notify();
}

// Drops the target, so a caller that still needs it must copy it first. The position is left,
// because the next opening overwrites it.
void BlockEditor::close_spelling_menu(ui::Window& window, C& cx) {
  spelling().spelling_menu_open = false;
  spelling().spelling_target.reset();
  focus_handle.focus(window);
  cx.notify();
}

void BlockEditor::apply_spelling_choice(std::optional<std::string> choice, ui::Window& window, C& cx) {
  // Taken before close_spelling_menu resets the target; after that, spelling_word() would return
  // an empty string.
  const std::optional<ByteSpan> target = spelling().spelling_target;
  const std::string word = spelling_word();
  // Tested again because the block may have become read-only, turned into code or lost the word
  // while the menu was open. The menu closes in either case.
  const bool applicable = !read_only && !is_code(block_type) && target && !word.empty();
  close_spelling_menu(window, cx);
  if (!applicable) return;
  if (choice) {
    // The cursor goes to the end of the inserted text: if "teh" at 4..7 becomes "tech" and the
    // returned span is 4..8, the selection is 8..8.
    const ByteSpan inserted = replace_range(target->start, target->end, *choice);
    selection = {inserted.end, inserted.end};
    reversed = false;
    cx.emit(BlockEditorEvent{events::TextChanged{}});
  } else if (spellcheck::add_word(word)) {
    // The checker's answer changed with its dictionary; the next paint asks again.
    layout_cache.reset();
  }
  cx.notify();
}

ui::AnyElement BlockEditor::render_spelling_menu(ui::Window& window, C& cx) {
  if (!spelling().spelling_menu_open || !spelling().spelling_target) return ui::div();
  const theme::InterfacePalette p = theme::palette_for(dark());
  const ui::WeakEntity<BlockEditor> target = cx.weak_entity();
  const std::string word = spelling_word();
  // An empty word means the target no longer fits the text. The panel then shows "No spelling
  // suggestions", and a choice only closes it.
  const std::vector<std::string> suggestions = word.empty() ? std::vector<std::string>{} : spellcheck::suggestions(word);
  const float size = view::interface_size(p, 12);
  const ui::Hsla hover = p[Slot::hover];
  // Each handler carries its own copy of the choice and a weak handle, since the handlers run
  // after this function has returned. A choice of nullopt stands for "Add to dictionary".
  const auto choose = [target](std::optional<std::string> choice) {
    return [target, choice](ui::Window& w, ui::App& app) {
      target.update(app, [&](BlockEditor& e, C& c) { e.apply_spelling_choice(choice, w, c); });
    };
  };
  const auto row = [&](ui::ElementId id, std::string label, std::optional<std::string> choice) {
    auto run = choose(std::move(choice));
    return ui::div()
        .id(std::move(id))
        .w_full()
        .px_(ui::px(10))
        .py(ui::px(7))
        .rounded(4)
        .cursor(ui::CursorStyle::PointingHand)
        .text_size(size)
        .text_color(p[Slot::text])
        .hover([hover](ui::Style& s) { s.background = hover; })
        .active([hover](ui::Style& s) { s.background = hover; })
        .on_mouse_down(ui::MouseButton::Left,
                       [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); })
        .on_mouse_up(ui::MouseButton::Left, [run](const ui::MouseUpEvent&, ui::Window& w, ui::App& app) { run(w, app); })
        .on_key_down([run](const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
          // Other keys leave before stop_propagation, so Escape pressed on a row still reaches the
          // panel's handler.
          if (k.keystroke.key != "enter" && k.keystroke.key != "space") return;
          run(w, app);
          app.stop_propagation();
        })
        .child(std::move(label));
  };
  // Part of the element ids below, so that the menus of two editors do not share an id.
  const ui::EntityId self = cx.entity_id();
  ui::Div panel = ui::div()
                      .id(ui::ElementId("spelling-actions-menu", self))
                      .track_focus(made_focus(spelling().spelling_menu_focus, cx.app()))
                      .occlude()
                      .w(ui::px(240))
                      .max_h(ui::px(std::max(80.0f, window.viewport_size().height - 16)))
                      .overflow_y_scroll()
                      .flex()
                      .flex_col()
                      .gap(ui::px(2))
                      .p(ui::px(4))
                      .rounded(6)
                      .border(1)
                      .border_color(p[Slot::border])
                      .bg(p[Slot::page_bg])
                      .whitespace_nowrap()
                      .cursor(ui::CursorStyle::Arrow);
  for (size_t i = 0; i < suggestions.size(); ++i)
    panel = std::move(panel).child(row(ui::ElementId("spelling-suggestion-" + std::to_string(self) + "-" + std::to_string(i)),
                                       suggestions[i], suggestions[i]));
  if (suggestions.empty())
    panel = std::move(panel).child(ui::div()
                                       .id(ui::ElementId("spelling-no-suggestions", self))
                                       .w_full()
                                       .px_(ui::px(10))
                                       .py(ui::px(7))
                                       .text_size(size)
                                       .text_color(p[Slot::text_muted])
                                       .child("No spelling suggestions"));
  // The handler on the panel itself also catches left presses on the divider and the gaps between
  // rows, which no row handles.
  panel = std::move(panel)
              .child(ui::div().h(ui::px(1)).my(ui::px(3)).w_full().flex_none().bg(p[Slot::border]))
              .child(row(ui::ElementId("spelling-add-to-dictionary", self), "Add to dictionary", std::nullopt))
              .on_mouse_down(ui::MouseButton::Left,
                             [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); })
              .on_key_down([target](const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
                if (k.keystroke.key != "escape") return;
                target.update(app, [&](BlockEditor& e, C& c) { e.close_spelling_menu(w, c); });
                app.stop_propagation();
              })
              // A press anywhere else closes the menu and goes on to its target.
              .on_mouse_down_out([target](const ui::MouseDownEvent&, ui::Window& w, ui::App& app) {
                // Without the test, a press arriving after the menu had closed would pull the
                // focus back to this block.
                target.update(app, [&](BlockEditor& e, C& c) {
                  if (e.spelling().spelling_menu_open) e.close_spelling_menu(w, c);
                });
              });
  // Anchored 2 px past the press and kept 8 px inside the window: the
  // anchor keeps its child inside the window, so the child is the panel with
  // an 8 px clear margin, placed 8 px earlier.
  const ui::Point at = spelling().spelling_menu_position.value_or(ui::Point{0, 0});
  // The offset comes to -6: for a press at (100, 50) the padded wrapper starts at (94, 44), and
  // its 8 px of padding put the panel at (102, 52).
  return ui::deferred(
      ui::anchored().position(at).offset(ui::Point{2 - 8, 2 - 8}).child(ui::div().p(ui::px(8)).child(std::move(panel))), 2);
}

}  // namespace block_editor
