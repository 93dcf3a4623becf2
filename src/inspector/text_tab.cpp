/*
 * Draws the inspector sections for the block that has focus and carries out some of the commands
 * behind their buttons. install_text_sections registers the render functions in a table of slots;
 * render_text_block_sections then reads the focused block editor and returns one flat list of
 * sections and separators. The clipboard and indentation handlers hold no block: they look up the
 * focused target when clicked, so pressing a button must not move the focus.
 * place_mermaid_source_section runs ahead of drawing and keeps two records in step, a per-window
 * entry in an app global and a flag on the block itself.
 */
#include "inspector/text_tab.h"

#include <unordered_map>
#include <utility>

#include "app_ui/app_ui.h"
#include "block_editor/block_editor.h"
#include "editor_app_commands/commands.h"
#include "editor_app_fenced_code/fenced_code.h"
#include "editor_app_toolbar/toolbar.h"
#include "inspector/rows.h"
#include "inspector/style_controls.h"
#include "nuv_editor/source_editor.h"
#include "text_input/text_input.h"

namespace nuv::inspector {

namespace {

namespace be = block_editor;
namespace cmd = editor_app_commands;
using K = nd::BlockType::Kind;
using theme::Slot;

bool is_list(K k) { return k == K::BulletList || k == K::OrderedList || k == K::TaskList; }

// A line of equally shared buttons, 8 px apart.
ui::AnyElement line(std::vector<ui::AnyElement> buttons) {
  return ui::div().flex_row().w_full().gap(ui::px(8)).children(std::move(buttons));
}

// Pressing a control leaves the keyboard focus where it is, so that the
// command reaches the block or text field the user was working in.
ui::Div keep_focus(ui::Div el) {
  return std::move(el).on_mouse_down(ui::MouseButton::Left,
                                     [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) { app.prevent_default(); });
}

// Wraps the whole section in keep_focus, heading and gaps included, so the buttons placed inside
// need no mouse-down handling of their own.
ui::AnyElement section(const InterfacePalette& p, std::string_view id, std::string_view heading, float gap,
                       std::vector<ui::AnyElement> lines) {
  return keep_focus(ui::div().id(std::string(id)))
      .flex_col()
      .w_full()
      .gap(ui::px(gap))
      .child(section_heading(heading, p))
      .children(std::move(lines));
}

// One conversion button: value is what the block is converted to, kind is what the current block
// is compared with. Comparing kinds alone lights "Ordered List" for an ordered list whatever its
// other fields hold.
struct StyleRow {
  std::string_view label;
  nd::BlockType value;
  K kind;
};

}  // namespace

// The views point at string literals, so they stay valid after the block type is gone. The switch
// has no default case, which lets a compiler warn when a new kind is added without a name.
std::string_view block_type_label(const nd::BlockType& type) {
  switch (type.kind) {
    case K::Paragraph: return "Paragraph";
    case K::Heading1: return "Heading 1";
    case K::Heading2: return "Heading 2";
    case K::Heading3: return "Heading 3";
    case K::Heading4: return "Heading 4";
    case K::Heading5: return "Heading 5";
    case K::Heading6: return "Heading 6";
    case K::BulletList: return "Bullet List";
    case K::OrderedList: return "Ordered List";
    case K::TaskList: return "Task List";
    case K::Blockquote: return "Blockquote";
    case K::FootnoteDefinition: return "Footnote Definition";
    case K::FencedCodeBlock:
    case K::CodeBlock: return "Code Block";
    case K::Mermaid: return "Mermaid Diagram";
    case K::HorizontalRule: return "Divider Line";
    case K::Image: return "Image";
    case K::Table: return "Table";
  }
  // Reached only when the kind matches none of the cases above.
  return "Paragraph";
}

// ---- Clipboard and list commands ------------------------------------------------------

void copy_focused_selection(EditorApp& e, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  // The target is worked out at the moment of the click, not when the button was drawn. Copying
  // alters no text, so no branch here asks ensure_editable.
  const cmd::FocusedTextTarget target = cmd::focused_text_target(e, window, app);
  switch (target.kind) {
    case cmd::FocusedTextTarget::Kind::None: return;
    case cmd::FocusedTextTarget::Kind::TextInput:
      target.input.update(app, [](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) { t.copy(c); });
      return;
    case cmd::FocusedTextTarget::Kind::MarkupEditor:
      e.source_editor.update(app, [](source_editor::MarkupEditor& s, ui::Context<source_editor::MarkupEditor>& c) { s.copy(c); });
      return;
    case cmd::FocusedTextTarget::Kind::BlockEditor:
      e.block_editors[target.block].update(app, [](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) { b.on_copy(c); });
      return;
  }
}

// Only the block editor branch is checked here before the cut; a text input and the markup editor
// are handed the request directly.
void cut_focused_selection(EditorApp& e, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  const cmd::FocusedTextTarget target = cmd::focused_text_target(e, window, app);
  switch (target.kind) {
    case cmd::FocusedTextTarget::Kind::None: return;
    case cmd::FocusedTextTarget::Kind::TextInput:
      target.input.update(app, [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) { t.cut(window, c); });
      return;
    case cmd::FocusedTextTarget::Kind::MarkupEditor:
      e.source_editor.update(app, [](source_editor::MarkupEditor& s, ui::Context<source_editor::MarkupEditor>& c) { s.cut(c); });
      return;
    case cmd::FocusedTextTarget::Kind::BlockEditor: {
      // The window takes the block's cut request and records the undo step
      // with the splice that removes the text.
      const auto editor = e.block_editors[target.block];
      // Tested before the gate, so a locked block ends the command without ensure_editable being
      // called.
      if (editor.read(app).read_only) return;
      if (!e.ensure_editable(editor_app::kDocumentEditAction, kCutLabel, cx)) return;
      editor.update(app, [](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) { b.on_cut(c); });
      return;
    }
  }
}

// Changes the selection and not the text, hence no edit gate on any branch.
void select_all_in_focused(EditorApp& e, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  const cmd::FocusedTextTarget target = cmd::focused_text_target(e, window, app);
  switch (target.kind) {
    case cmd::FocusedTextTarget::Kind::None: return;
    case cmd::FocusedTextTarget::Kind::TextInput:
      target.input.update(app, [](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) { t.select_all(c); });
      return;
    case cmd::FocusedTextTarget::Kind::MarkupEditor:
      e.source_editor.update(app, [](source_editor::MarkupEditor& s, ui::Context<source_editor::MarkupEditor>& c) {
        s.select_all_and_scroll(c);
      });
      return;
    case cmd::FocusedTextTarget::Kind::BlockEditor:
      e.block_editors[target.block].update(app, [](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) { b.on_select_all(c); });
      return;
  }
}

void change_focused_list_indentation(EditorApp& e, bool increase, ui::Window& window, Ctx& cx) {
  if (!e.ensure_editable(editor_app::kDocumentEditAction, cmd::kChangingListIndentation, cx)) return;
  // Looked up after the gate, so no index is carried across that call. With no focused block the
  // command ends here.
  const auto index = e.focused_block_index(window, cx);
  if (!index) return;
  cmd::change_list_indentation(e, *index, increase, window, cx);
}

// ---- Sections --------------------------------------------------------------------------

namespace {

// Per window, the block whose source section the Text tab draws.
struct MermaidSourceHosts {
  // Keyed by the entity id of the window's EditorApp, with at most one block each. The handles are
  // weak, so an entry does not keep a removed block alive.
  std::unordered_map<ui::EntityId, ui::WeakEntity<be::BlockEditor>> by_window;
};

void set_section_elsewhere(const editor_app::BlockEditorHandle& block, bool elsewhere, ui::App& app) {
  // This is reached before each frame while a Mermaid block is the target, so an unchanged flag
  // must return early; otherwise notify would announce a change on every frame.
  if (block.read(app).mermaid().source_section_elsewhere == elsewhere) return;
  block.update(app, [elsewhere](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
    b.mermaid().source_section_elsewhere = elsewhere;
    c.notify();
  });
}

}  // namespace

// Hands the section over in a fixed order: find the new target, release the old block, claim the
// new one, store it. If focus goes from Mermaid block A to Mermaid block B, A's flag becomes
// false, B's becomes true and the entry names B. If focus then goes to a paragraph, there is no
// target, so B's flag becomes false and the entry is erased.
void place_mermaid_source_section(EditorApp& e, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  std::optional<editor_app::BlockEditorHandle> target;
  // With the panel hidden or another tab open, the target stays empty, so the block shows its own
  // source section again.
  if (panel_shown(e) && e.inspector_tab == InspectorTab::Text) {
    const std::optional<std::size_t> i = focused_block(e, window, app);
    if (i && e.block_editors[*i].read(app).block_type.kind == K::Mermaid) target = e.block_editors[*i];
  }
  // Created on first use; the lookups below need the global to exist.
  if (!app.has_global<MermaidSourceHosts>()) app.set_global(MermaidSourceHosts{});
  const ui::EntityId key = cx.entity_id();
  // Copied, not referenced, because the updates below run with the same app. For a window seen for
  // the first time, operator[] inserts an empty handle, which the end of the function overwrites
  // or erases.
  const ui::WeakEntity<be::BlockEditor> before = app.global<MermaidSourceHosts>().by_window[key];
  // A block that no longer exists fails to upgrade and needs no reset. The id comparison skips a
  // block that stays the target, which would otherwise be switched off and on again with two
  // notifications.
  if (auto old = before.upgrade(); old && (!target || old->entity_id() != target->entity_id()))
    set_section_elsewhere(*old, false, app);
  if (target) set_section_elsewhere(*target, true, app);
  // Fetched again instead of keeping a reference to the map across the block updates.
  auto& hosts = app.global<MermaidSourceHosts>().by_window;
  if (target) hosts[key] = target->downgrade();
  else hosts.erase(key);
}

std::vector<ui::AnyElement> render_text_block_sections(const PanelContext& pc) {
  std::vector<ui::AnyElement> out;
  // Also covers an index past the end of the list, so the indexing below stays in range.
  if (!pc.focused_block || *pc.focused_block >= pc.editor.block_editors.size()) return out;
  EditorApp& e = pc.editor;
  Ctx& cx = pc.cx;
  ui::App& app = cx.app();
  const InterfacePalette& p = pc.palette;
  const std::size_t index = *pc.focused_block;
  const auto editor = e.block_editors[index];
  // Type and alignment are copied out first, so everything below describes one state of the block
  // even though the Mermaid branch updates the editor.
  const nd::BlockType type = editor.read(app).block_type;
  const nd::BlockAlignment alignment = editor.read(app).alignment;

  if (type.kind == K::Mermaid) {
    // Carries the panel out of the update callback; its separator is added only if there is a
    // panel.
    std::optional<ui::AnyElement> panel;
    editor.update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
      panel = b.render_mermaid_inspector(pc.window, c);
    });
    if (panel) {
      out.push_back(std::move(*panel));
      out.push_back(controls::separator(p));
    }
    // The help slot may be unfilled, so it is tested before the call. An empty result adds no
    // separator, which avoids two in a row.
    if (const auto& help = inspector_sections(app).mermaid_help) {
      auto sections = help(pc);
      if (!sections.empty()) {
        for (auto& s : sections) out.push_back(std::move(s));
        out.push_back(controls::separator(p));
      }
    }
  }

  out.push_back(ui::div()
                    .id("inspector-active-style")
                    .flex_col()
                    .w_full()
                    .gap(ui::px(6))
                    .child(section_heading("ACTIVE STYLE", p))
                    .child(ui::div().text_color(p[Slot::text]).font_weight(700).child(std::string(block_type_label(type)))));
  out.push_back(controls::separator(p));

  // Each inner list becomes one line of buttons. Image, Table, Mermaid and footnote definition
  // have no entry, so for such a block no conversion button is lit.
  const std::vector<std::vector<StyleRow>> rows = {
      {{"Paragraph", nd::BlockType::paragraph(), K::Paragraph}, {"Heading 1", nd::BlockType::heading(1), K::Heading1}},
      {{"Heading 2", nd::BlockType::heading(2), K::Heading2}, {"Heading 3", nd::BlockType::heading(3), K::Heading3}},
      {{"Heading 4", nd::BlockType::heading(4), K::Heading4},
       {"Heading 5", nd::BlockType::heading(5), K::Heading5},
       {"Heading 6", nd::BlockType::heading(6), K::Heading6}},
      {{"Bullet List", nd::BlockType::bullet_list(0), K::BulletList},
       {"Ordered List", nd::BlockType::ordered_list(0, 1), K::OrderedList},
       {"Task List", nd::BlockType::task_list(0, std::nullopt, false), K::TaskList}},
      {{"Blockquote", nd::BlockType::blockquote(), K::Blockquote},
       {"Divider Line", nd::BlockType::horizontal_rule(), K::HorizontalRule}},
  };
  std::vector<ui::AnyElement> convert;
  for (const auto& row : rows) {
    std::vector<ui::AnyElement> buttons;
    // For a Heading 3 block the comparison is true once, for the second button of the second line.
    for (const StyleRow& r : row) buttons.push_back(block_style_button(r.label, r.value, type.kind == r.kind, p, cx));
    convert.push_back(line(std::move(buttons)));
  }
  // Click handlers outlive this call, so they capture this weak handle by value and nothing from
  // pc.
  auto weak = cx.weak_entity();
  // Both code kinds light the one button, matching the single name block_type_label gives them. It
  // stands outside the table because its click runs create_code_block and does not apply a fixed
  // block type.
  const bool code = type.kind == K::FencedCodeBlock || type.kind == K::CodeBlock;
  auto code_button = app_ui::styled_button(p, code).w_full().child("Code Block");
  code_button = app_ui::tooltip_for_control(std::move(code_button), p, toolbar::command_tooltip("code_block"));
  code_button = std::move(code_button).on_click([weak](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
    weak.update(a, [&](EditorApp& ed, Ctx& c) { editor_app_fenced_code::create_code_block(ed, w, c); });
    a.stop_propagation();
  });
  convert.push_back(std::move(code_button));
  out.push_back(section(p, "inspector-convert-block-style", "CONVERT BLOCK STYLE", 8, std::move(convert)));
  out.push_back(controls::separator(p));

  {
    std::vector<ui::AnyElement> buttons;
    const std::pair<std::string_view, nd::InlineStyle::Kind> styles[] = {
        {"Bold", nd::InlineStyle::Kind::Bold},
        {"Italic", nd::InlineStyle::Kind::Italic},
        {"Mono", nd::InlineStyle::Kind::Code},
        {"Strike", nd::InlineStyle::Kind::Strikethrough}};
    for (const auto& [label, kind] : styles) {
      // Only the kind is set; the other fields keep their defaults.
      nd::InlineStyle style;
      style.kind = kind;
      buttons.push_back(inline_style_button(label, style, false, p, cx));
    }
    std::vector<ui::AnyElement> lines;
    lines.push_back(line(std::move(buttons)));
    out.push_back(section(p, "inspector-text-formatting", "TEXT FORMATTING", 6, std::move(lines)));
  }
  out.push_back(controls::separator(p));

  {
    std::vector<ui::AnyElement> first, second;
    // The buttons take plain functions sharing one signature. Nothing about the current focus is
    // passed along, so each function finds its own target.
    first.push_back(clipboard_button("Copy", copy_focused_selection, false, p, cx));
    first.push_back(clipboard_button("Cut", cut_focused_selection, false, p, cx));
    second.push_back(clipboard_button("Paste", cmd::paste_into_focused_target, false, p, cx));
    second.push_back(clipboard_button("Select All", select_all_in_focused, false, p, cx));
    std::vector<ui::AnyElement> lines;
    lines.push_back(line(std::move(first)));
    lines.push_back(line(std::move(second)));
    out.push_back(section(p, "inspector-clipboard", "CLIPBOARD & EDITING", 6, std::move(lines)));
  }
  out.push_back(controls::separator(p));

  {
    std::vector<ui::AnyElement> buttons;
    const std::pair<std::string_view, nd::BlockAlignment> aligns[] = {
        {"Left", nd::BlockAlignment::Left}, {"Center", nd::BlockAlignment::Center}, {"Right", nd::BlockAlignment::Right}};
    for (const auto& [label, value] : aligns) buttons.push_back(alignment_button(label, value, alignment == value, p, cx));
    std::vector<ui::AnyElement> lines;
    lines.push_back(line(std::move(buttons)));
    out.push_back(section(p, "inspector-alignment", "ALIGNMENT", 6, std::move(lines)));
  }

  if (is_list(type.kind)) {
    // The separator comes before this optional section, so for other block types the list does not
    // end with a stray one.
    out.push_back(controls::separator(p));
    // Takes the label by value because it is used twice. The chained calls evaluate in order, so
    // the id is built from the label before child moves it away, giving
    // "inspector-list-indent:Indent +" and "inspector-list-indent:Indent -".
    auto indent = [&](std::string label, bool increase) {
      return ui::div()
          .id("inspector-list-indent:" + label)
          .flex_1()
          .flex()
          .justify_center()
          .py(ui::px(6))
          .rounded(4)
          .bg(p[Slot::hover])
          .text_color(p[Slot::text])
          .cursor(ui::CursorStyle::PointingHand)
          .child(std::move(label))
          .on_click([weak, increase](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
            // Captures the direction but no block index: the item changed is the one focused at
            // the click, which relies on section keeping the focus in place.
            weak.update(a, [&](EditorApp& ed, Ctx& c) { change_focused_list_indentation(ed, increase, w, c); });
            a.stop_propagation();
          });
    };
    std::vector<ui::AnyElement> buttons;
    buttons.push_back(indent("Indent +", true));
    buttons.push_back(indent("Indent -", false));
    std::vector<ui::AnyElement> lines;
    lines.push_back(line(std::move(buttons)));
    out.push_back(section(p, "inspector-list-settings", "LIST SETTINGS", 6, std::move(lines)));
  }
  return out;
}

// Assigns three slots and leaves the rest of the table as it was. The lambdas adapt functions that
// take editor, window and context separately; render_text_block_sections already takes a
// PanelContext and is stored directly.
void install_text_sections(InspectorSections& sections) {
  sections.document_style = [](const PanelContext& p) {
    std::vector<ui::AnyElement> out;
    // The slot returns a list, so the single element is wrapped in one.
    out.push_back(render_document_style_section(p.editor, p.window, p.cx));
    return out;
  };
  sections.text_block = render_text_block_sections;
  sections.text_fonts = [](const PanelContext& p) { return render_font_sections(p.editor, p.window, p.cx); };
}

}  // namespace nuv::inspector
