/*
 * Draws the Mermaid quick help in the inspector's Text tab and keeps its state for each window. An
 * OpenMermaidHelp event from a block records that block and shows the Text tab;
 * mermaid_help_sections then draws the help only while that same Mermaid block is focused. The
 * topic shown comes from a pin, else the search text, else the block's source. The buttons change
 * the state through pin_help_topic, follow_help_cursor and close_mermaid_help, which ask for a
 * redraw, or put the topic's example into an empty block.
 */
#include "inspector/mermaid_help.h"

#include <map>
#include <string>
#include <utility>

#include "block_editor/block_editor.h"
#include "editor_app/hooks.h"
#include "inspector/rows.h"

namespace nuv::inspector {

namespace {

namespace ma = mermaid_authoring;
namespace be = block_editor;
namespace ea = editor_app;
using theme::Slot;

// Held as one application global. Both maps are keyed by window, so two windows can show different
// topics, and controls with equal ids keep separate focus.
struct MermaidHelpWindows {
  std::map<ui::WindowId, MermaidHelpState> by_window;
  std::map<std::pair<ui::WindowId, std::string>, ui::FocusHandle> focus;
};

MermaidHelpWindows& help_windows(ui::App& app) {
  if (!app.has_global<MermaidHelpWindows>()) app.set_global(MermaidHelpWindows{});
  return app.global<MermaidHelpWindows>();
}

constexpr std::string_view kWhitespace = " \t\r\n\f\v";

// Returns a view into the argument, so the text behind it must outlive the result. For "  a b \n"
// the first kept index is 2 and the last 4, which gives 3 characters, "a b". Text of nothing but
// whitespace gives an empty view.
std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(kWhitespace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kWhitespace) - first + 1);
}

// An unknown id falls back to the first topic, which relies on the topic list not being empty.
ma::MermaidHelpTopic topic_or_first(std::string_view id) {
  if (auto t = ma::help_topic(id)) return *t;
  return ma::help_topics().front();
}

ui::FocusHandle help_control_focus(EditorApp& e, Ctx& cx, const std::string& id) {
  // The handle is created once and kept, because the panel is rebuilt on every frame and a new
  // handle each time would lose the keyboard focus.
  auto& slot = help_windows(cx.app()).focus[{e.window_id, id}];
  if (!slot) slot = cx.focus_handle().tab_index(0).tab_stop(true);
  return slot;
}

using HelpOp = std::function<void(EditorApp&, ui::Window&, Ctx&)>;

// A click, or Enter or Space while the control holds the focus (the key then
// stops there).
ui::Div act(ui::Div el, const ui::FocusHandle& focus, ui::WeakEntity<EditorApp> weak, HelpOp op) {
  // The handlers hold the editor only weakly, so a drawn control does not keep it alive. Both run
  // the same operation and then stop the event, so that nothing further out reacts to it as well.
  return std::move(el)
      .track_focus(focus)
      .on_click([weak, op](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
        weak.update(app, [&](EditorApp& e, Ctx& c) { op(e, w, c); });
        app.stop_propagation();
      })
      .on_key_down([weak, op, focus](const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
        // The focus is tested as well as the key, so that Enter or Space typed elsewhere does not
        // press this control.
        if ((k.keystroke.key != "enter" && k.keystroke.key != "space") || !focus.is_focused(w)) return;
        weak.update(app, [&](EditorApp& e, Ctx& c) { op(e, w, c); });
        app.stop_propagation();
      });
}

ui::AnyElement help_button(EditorApp& e, Ctx& cx, const InterfacePalette& p, std::string id, std::string_view label,
                           bool selected, HelpOp op) {
  // Must come before the next line, which moves the id away.
  auto focus = help_control_focus(e, cx, id);
  return act(option_button(std::move(id), label, selected, p), focus, cx.weak_entity(), std::move(op));
}

}  // namespace

MermaidHelpState& mermaid_help_state(const EditorApp& e, ui::App& app) {
  // The first call for a window creates its default state. References into a std::map stay valid
  // when other entries are added, so callers may hold on to the result.
  return help_windows(app).by_window[e.window_id];
}

ma::MermaidHelpTopic source_help_topic(std::string_view source) {
  // A recognised source may still come without a topic, hence both tests.
  if (auto t = ma::help_topic_for_source(source); t && t->topic) return *t->topic;
  const auto start = source.find_first_not_of(kWhitespace);
  // The npos case is split off because substr would throw on it. Blank source therefore ends up at
  // the flowchart topic, while "\n  sequenceDiagram" reaches the sequence one.
  const std::string_view rest = start == std::string_view::npos ? std::string_view{} : source.substr(start);
  if (rest.starts_with("sequenceDiagram")) return topic_or_first("sequence");
  return topic_or_first("flowchart");
}

// A pin wins over the search, and the search over the source. Each step falls through when it
// finds nothing: a pinned id that no longer names a topic, or a query without results, still
// leaves the topic of the source.
ma::MermaidHelpTopic shown_help_topic(const MermaidHelpState& state, std::string_view query, std::string_view source) {
  if (state.pinned_topic)
    if (auto t = ma::help_topic(*state.pinned_topic)) return *t;
  const std::string_view q = trim(query);
  if (!q.empty()) {
    auto results = ma::search_help_topics(q);
    if (!results.empty()) return results.front();
  }
  return source_help_topic(source);
}

void open_mermaid_help_for(EditorApp& e, std::size_t block, Ctx& cx) {
  mermaid_help_state(e, cx.app()).block = block;
  show_text_tab(e, cx);
}

void pin_help_topic(EditorApp& e, std::string_view id, Ctx& cx) {
  MermaidHelpState& s = mermaid_help_state(e, cx.app());
  // An unknown id keeps the earlier pin, but following is switched off either way.
  if (auto t = ma::help_topic(id)) s.pinned_topic = t->id;
  s.follow_cursor = false;
  cx.notify();
}

void follow_help_cursor(EditorApp& e, Ctx& cx) {
  MermaidHelpState& s = mermaid_help_state(e, cx.app());
  s.follow_cursor = true;
  // This is what changes the topic: shown_help_topic looks at the pin and does not read
  // follow_cursor, so a pin left in place would still win.
  s.pinned_topic.reset();
  cx.notify();
}

void close_mermaid_help(EditorApp& e, Ctx& cx) {
  // Only the block is cleared. The pin and the follow mode stay, so help opened again in this
  // window comes back in the same mode.
  mermaid_help_state(e, cx.app()).block.reset();
  cx.notify();
}

// Puts the example into the block's source editor, opening it first if needed. Does nothing when
// the index is out of range, the block is not Mermaid or is read-only, or it already has text.
void insert_help_example(EditorApp& e, std::size_t block, std::string_view example, ui::Window& window, Ctx& cx) {
  if (block >= e.block_editors.size()) return;
  ui::App& app = cx.app();
  // The fence's body ends with a line break: without it the window cannot
  // write the new source back (the Mermaid text would not read back the same).
  std::string text(example);
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
  e.block_editors[block].update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
    if (b.block_type.kind != nd::BlockType::Kind::Mermaid) return;
    // Whitespace alone counts as empty; anything else is kept, because the replacement below would
    // overwrite it.
    if (b.read_only || !trim(b.text).empty()) return;
    if (!b.mermaid().source_editing) {
      b.begin_source_editing(window, c);
      // Checked again because starting to edit may have changed the block's state.
      if (b.read_only) return;
    }
    if (!b.mermaid().source_editor) return;
    b.mermaid().source_editor->update(
        app, [&](::source_editor::MarkupEditor& m, ui::Context<::source_editor::MarkupEditor>& mc) {
          m.replace_text_and_move_to_end(text, mc);
        });
  });
}

std::vector<ui::AnyElement> mermaid_help_sections(const PanelContext& pc) {
  std::vector<ui::AnyElement> out;
  // The index is checked before use, since block_editors is read with it below.
  if (!pc.focused_block || *pc.focused_block >= pc.editor.block_editors.size()) return out;
  EditorApp& e = pc.editor;
  Ctx& cx = pc.cx;
  ui::App& app = cx.app();
  const std::size_t i = *pc.focused_block;
  // Held by reference so that the search subscription stored below lasts beyond this frame; a copy
  // would subscribe again on every redraw.
  MermaidHelpState& state = mermaid_help_state(e, app);
  const be::BlockEditor& b = e.block_editors[i].read(app);
  // With help closed, state.block is empty and differs from every index, so the same comparison
  // also covers that case.
  if (b.block_type.kind != nd::BlockType::Kind::Mermaid || state.block != i) return out;
  // The section follows the search text as it is typed.
  if (!state.search_subscription)
    state.search_subscription = cx.observe(e.mermaid_help_input, [](EditorApp&, const auto&, Ctx& c) { c.notify(); });

  const InterfacePalette& p = pc.palette;
  const std::string source(b.text);
  const std::string query = e.mermaid_help_input.read(app).text;
  // Views into query, which therefore has to stay a named local.
  const std::string_view q = trim(query);
  const std::vector<ma::MermaidHelpTopic> results = ma::search_help_topics(q);
  const ma::MermaidHelpTopic shown = shown_help_topic(state, query, source);
  // Part of the button ids, so that the buttons of different blocks get their own focus handles.
  const std::string index = std::to_string(i);
  // An owned copy, because the insert and copy handlers capture it and run after this function has
  // returned.
  const std::string example(shown.example);

  auto actions = ui::div().flex_row().flex_wrap().gap(ui::px(6));
  // Offered only for a blank block; insert_help_example tests again at the click, since the text
  // may have changed by then.
  if (trim(source).empty())
    actions = std::move(actions).child(help_button(e, cx, p, "mermaid-help-insert-" + index, "Insert example", false,
                                                   [i, example](EditorApp& ed, ui::Window& w, Ctx& c) {
                                                     insert_help_example(ed, i, example, w, c);
                                                   }));
  actions = std::move(actions)
                .child(help_button(e, cx, p, "mermaid-help-copy-" + index, "Copy example", false,
                                   [example](EditorApp&, ui::Window&, Ctx& c) {
                                     c.app().clipboard().write(ui::ClipboardItem::text(example));
                                   }))
                .child(help_button(e, cx, p, "mermaid-help-close-" + index, "Close", false,
                                   [](EditorApp& ed, ui::Window&, Ctx& c) { close_mermaid_help(ed, c); }));

  // Pinning keeps whatever topic is shown now, whether it came from the search or from the source.
  const std::string shown_id(shown.id);
  auto modes = ui::div()
                   .flex_row()
                   .gap(ui::px(6))
                   .child(help_button(e, cx, p, "mermaid-help-follow-" + index, "Follow cursor", state.follow_cursor,
                                      [](EditorApp& ed, ui::Window&, Ctx& c) { follow_help_cursor(ed, c); }))
                   .child(help_button(e, cx, p, "mermaid-help-pin-" + index, "Pin topic",
                                      state.pinned_topic && *state.pinned_topic == shown.id,
                                      [shown_id](EditorApp& ed, ui::Window&, Ctx& c) { pin_help_topic(ed, shown_id, c); }));

  auto list = ui::div().id("mermaid-help-topics").flex_col().gap(ui::px(2));
  // The rows follow the search even while a pin decides the topic shown. If the pinned topic is
  // not among the results, no row is marked as selected.
  for (const ma::MermaidHelpTopic& t : results) {
    const std::string id = "mermaid-help-topic-" + std::string(t.id);
    // The row's handler owns its id, as the list of results is gone by the time of a click.
    list = std::move(list).child(help_button(e, cx, p, id, t.title, t.id == shown.id,
                                             [tid = std::string(t.id)](EditorApp& ed, ui::Window&, Ctx& c) {
                                               pin_help_topic(ed, tid, c);
                                             }));
  }

  out.push_back(ui::div()
                    .id("mermaid-quick-help")
                    .flex_col()
                    .gap(ui::px(8))
                    .child(section_heading("MERMAID QUICK HELP", p))
                    .child(framed_input(e.mermaid_help_input, p))
                    .child(ui::div()
                               .id("mermaid-help-title")
                               .font_weight(700)
                               .text_color(p[Slot::text])
                               .child(std::string(shown.title)))
                    .child(ui::div()
                               .id("mermaid-help-description")
                               .text_size(p.text_sizes[3])
                               .text_color(p[Slot::text_muted])
                               .child(std::string(shown.description)))
                    .child(ui::div()
                               .id("mermaid-help-example")
                               .p(ui::px(8))
                               .rounded(4)
                               .border(1)
                               .border_color(p[Slot::border])
                               .bg(p[Slot::page_bg])
                               .font_family(p.monospace_font_family)
                               .text_size(p.text_sizes[3])
                               .text_color(p[Slot::text])
                               .child(example))
                    .child(std::move(actions))
                    .child(std::move(modes))
                    .child(std::move(list)));
  return out;
}

void install_mermaid_help(ui::App& app) {
  if (!app.has_global<ea::EditorAppHooks>()) app.set_global(ea::EditorAppHooks{});
  inspector_sections(app).mermaid_help = mermaid_help_sections;
  auto& hooks = app.global<ea::EditorAppHooks>();
  // Moves the earlier handler into the new one, so both stay in effect. Handlers must be chained
  // from here on: a plain assignment to this hook later would drop the help request.
  hooks.handle_diagram_event = [next = std::move(hooks.handle_diagram_event)](
                                   EditorApp& e, std::size_t block, const be::BlockEditorEvent& event, ui::Window& w,
                                   Ctx& cx) {
    // The earlier handler sees each event first, including the help request, and may be empty.
    if (next) next(e, block, event, w, cx);
    if (std::holds_alternative<be::events::OpenMermaidHelp>(event)) open_mermaid_help_for(e, block, cx);
  };
}

}  // namespace nuv::inspector
