// The inspector's frame: the tab strip, the scroll area with the selected
// tab's sections, the Export tab and the Review tab.
#include <utility>

#include "app_ui/app_ui.h"
#include "editor_app/hooks.h"
#include "editor_app_fenced_code/fenced_code.h"
#include "editor_app_review/review_window.h"
#include "inspector/inspector.h"
#include "inspector/rows.h"

namespace nuv::inspector {

namespace ea = editor_app;
using theme::Slot;

namespace {

// The edit-gate kind of printing.
constexpr std::uint8_t kPrintActionKind = 7;

// Adds one renderer's sections to the end of `out`, so the order of the calls is the order on
// screen. A table entry that nobody has filled is an empty renderer and adds nothing; calling it
// unchecked would fail.
void append(std::vector<ui::AnyElement>& out, const SectionRenderer& renderer, const PanelContext& p) {
  if (!renderer) return;
  for (auto& section : renderer(p)) out.push_back(std::move(section));
}

// The order of kTabs is the order of the buttons. The selected look comes from e.inspector_tab at
// render time, and a click goes through select_tab, whose notify brings the redraw that moves the
// highlight.
ui::AnyElement tab_strip(const EditorApp& e, const InterfacePalette& palette, Ctx& cx) {
  auto strip = ui::div().flex_row().gap(ui::px(4)).items_center().justify_center();
  auto weak = cx.weak_entity();
  for (const TabEntry& entry : kTabs) {
    const InspectorTab tab = entry.tab;
    strip = std::move(strip).child(app_ui::tab_button(
        std::string(entry.icon), std::string(entry.name), e.inspector_tab == tab, palette,
        [weak, tab](ui::Window&, ui::App& app) {
          (void)weak.update(app, [tab](EditorApp& ed, Ctx& c) { select_tab(ed, tab, c); });
        }));
  }
  return ui::div()
      .id("inspector-tabs")
      .p(ui::px(8))
      .child(ui::div()
                 .p(ui::px(8))
                 .rounded(8)
                 .border(1)
                 .border_color(palette[Slot::border])
                 .bg(palette[Slot::bg])
                 .child(std::move(strip)));
}

ui::AnyElement export_card(const ExportAction& action, const InterfacePalette& palette, Ctx& cx) {
  // The id has two uses: it names the element, and the click listener keeps its own copy to choose
  // the command in run_export_action. An entry of kExportActions whose id has no branch there
  // would give a card that does nothing when clicked.
  const std::string id(action.id);
  return ui::div()
      .id(ui::ElementId(id))
      .w_full()
      .flex_col()
      .gap(ui::px(2))
      .border(1)
      .border_color(palette[Slot::border])
      .rounded(6)
      .p(ui::px(10))
      .cursor(ui::CursorStyle::PointingHand)
      .hover([hover = palette[Slot::hover]](ui::Style& s) { s.background = hover; })
      .on_click(cx.listener([id](EditorApp& e, const ui::ClickEvent&, ui::Window& w, Ctx& c) {
        run_export_action(e, id, w, c);
      }))
      .child(ui::div().font_weight(700).text_color(palette[Slot::text]).child(std::string(action.label)))
      .child(ui::div()
                 .text_size(palette.text_sizes[3])
                 .text_color(palette[Slot::text_muted])
                 .child(std::string(action.description)));
}

std::vector<ui::AnyElement> export_sections(const PanelContext& p) {
  auto column = ui::div().id("inspector-export").flex_col().gap(ui::px(8)).child(section_heading("EXPORT", p.palette));
  for (const ExportAction& action : kExportActions) column = std::move(column).child(export_card(action, p.palette, p.cx));
  std::vector<ui::AnyElement> out;
  out.push_back(std::move(column));
  return out;
}

std::vector<ui::AnyElement> review_sections(const PanelContext& p) {
  std::vector<ui::AnyElement> out;
  // While the local feedback dialog is open the tab shows only a short note, and the review panel
  // is not rendered in this pass.
  if (editor_app_review::review_window_state(p.cx.app(), p.editor.window_id).local.dialog_open) {
    out.push_back(ui::div()
                      .id("inspector-local-feedback-open")
                      .text_color(p.palette[Slot::text_muted])
                      .child(std::string("Local feedback is open")));
    return out;
  }
  out.push_back(editor_app_review::render_review_panel(p.editor, p.window, p.cx, p.palette));
  return out;
}

}  // namespace

// Creates the table on first use, so the install functions can run in any order. The has_global
// test matters: setting a new table on each call would drop the renderers registered before. The
// result is a reference to the shared table, so writing through it installs a section for the
// whole app.
InspectorSections& inspector_sections(ui::App& app) {
  if (!app.has_global<InspectorSections>()) app.set_global(InspectorSections{});
  return app.global<InspectorSections>();
}

// Finds the block the panel works on in three steps: the remembered block if it has the focus,
// else whichever block has it, else the remembered block even without it. With 2 remembered and
// the focus in block 5 the result is 5; with the focus in no block it is 2. The remembered index
// is checked against the editor count each time, since it may point past the end.
std::optional<std::size_t> focused_block(const EditorApp& e, ui::Window& window, ui::App& app) {
  // One block at most has the focus: the one that last held the caret, most
  // likely; the others are looked through only when it does not (and not
  // at all while nothing in the window has the focus).
  auto focused = [&](std::size_t i) { return e.block_editors[i].read(app).focus_handle.is_focused(window); };
  if (e.focused_block && *e.focused_block < e.block_editors.size() && focused(*e.focused_block)) return e.focused_block;
  if (window.focused())
    for (std::size_t i = 0; i < e.block_editors.size(); ++i)
      if (focused(i)) return i;
  // Keeps the last block as the target when the focus has gone elsewhere, for example into an
  // input field. Without this the Text tab would swap its block controls for the hint at that
  // moment.
  if (e.focused_block && *e.focused_block < e.block_editors.size()) return e.focused_block;
  return std::nullopt;
}

// The sidebar flag alone is not enough: focus mode, an open version comparison, an open diagram
// editor or the Source view each hide the panel without clearing the flag, so it comes back when
// they end.
bool panel_shown(const EditorApp& e) {
  return e.show_right_sidebar && !e.focus_mode && !e.version_compare_open && !e.diagram_editor_open &&
         e.view_mode != ea::ViewMode::Source;
}

// The limit is exclusive: a window exactly kNarrowWindowWidth wide does not float the panel. This
// says nothing about whether the panel is shown; panel_shown decides that.
bool panel_floats(const EditorApp& e, float window_width) {
  return e.view_mode == ea::ViewMode::Pages && window_width < window_frame::kNarrowWindowWidth;
}

void select_tab(EditorApp& e, InspectorTab tab, Ctx& cx) {
  e.inspector_tab = tab;
  cx.notify();
}

// Sets the sidebar flag as well as the tab, because select_tab alone would change the tab of a
// panel that may be hidden.
void show_text_tab(EditorApp& e, Ctx& cx) {
  e.inspector_tab = InspectorTab::Text;
  e.show_right_sidebar = true;
  cx.notify();
}

// Maps a card's id to the command registered in the app's hooks and runs it. Nothing happens when
// no hooks are installed, the id is unknown or the command is not set.
void run_export_action(EditorApp& e, std::string_view id, ui::Window& window, Ctx& cx) {
  const auto* hooks = cx.app().try_global<ea::EditorAppHooks>();
  if (!hooks) return;
  const ea::EditorAppHooks::Command* command = nullptr;
  if (id == "export.html") command = &hooks->export_html;
  else if (id == "export.pdf") command = &hooks->export_pdf;
  else if (id == "export.rtf") command = &hooks->export_rtf;
  else if (id == "export.docx") command = &hooks->export_docx;
  else if (id == "export.nuv_package") command = &hooks->export_package;
  else if (id == "export.epub") command = &hooks->export_epub;
  else if (id == "export.print") {
    // Of these actions only printing asks the edit gate here, and it does so before a command is
    // chosen, so a refusal ends the call with nothing started.
    if (!e.ensure_editable(kPrintActionKind, "Printing", cx)) return;
    command = &hooks->start_print;
  }
  // Two different cases are tested: the pointer is null for an unknown id, while the command it
  // points to can be empty when its hook was never filled.
  if (command && *command) (*command)(e, window, cx);
}

// Collects the sections of one tab from top to bottom. Review and Export are built by functions of
// their own; the other tabs draw on the section table, so what they show depends on which
// renderers are installed.
std::vector<ui::AnyElement> render_tab_sections(const PanelContext& p, InspectorTab tab) {
  const InspectorSections& s = inspector_sections(p.cx.app());
  std::vector<ui::AnyElement> out;
  switch (tab) {
    case InspectorTab::Document:
      if (auto reading = render_reading_appearance(p.editor, p.palette, p.cx)) out.push_back(std::move(*reading));
      append(out, s.document_style, p);
      if (p.editor.view_mode == ea::ViewMode::Pages) append(out, s.page_setup, p);
      break;
    case InspectorTab::Text:
      // The code language panel stands first and does not depend on p.focused_block, so it can
      // appear above the block controls as well as above the fonts and the hint.
      if (auto code = editor_app_fenced_code::render_code_language_panel(p.editor, p.window, p.cx))
        out.push_back(std::move(*code));
      if (p.focused_block) {
        append(out, s.text_block, p);
      } else {
        append(out, s.text_fonts, p);
        out.push_back(ui::div()
                          .id("inspector-text-hint")
                          .text_color(p.palette[Slot::text_muted])
                          .child(std::string("Select a block to show inline formatting, alignment, and list controls.")));
      }
      break;
    case InspectorTab::Review: out = review_sections(p); break;
    case InspectorTab::Export: out = export_sections(p); break;
    case InspectorTab::Statistics: append(out, s.statistics, p); break;
  }
  return out;
}

ui::AnyElement render_inspector_panel(EditorApp& e, ui::Window& window, Ctx& cx) {
  const InterfacePalette palette = theme::palette_for(e.dark_appearance);
  // The focused block is looked up once per render and passed along, so every section of this pass
  // works on the same block.
  const PanelContext p{e, window, cx, palette, focused_block(e, window, cx.app())};
  auto content = ui::div().flex_col().gap(ui::px(16)).w_full().children(render_tab_sections(p, e.inspector_tab));
  // The tab strip keeps its place while the child below it takes the remaining height. That
  // child's minimum height of zero lets it be shorter than its content, so a long tab scrolls
  // inside the panel.
  return ui::div()
      .id("right-inspector")
      .flex_col()
      .flex_none()
      .w(ui::px(kPanelWidth))
      .h_full()
      .bg(palette[Slot::sidebar_bg])
      .border_l(1)
      .border_color(palette[Slot::border])
      .text_color(palette[Slot::text])
      .child(tab_strip(e, palette, cx))
      .child(ui::div()
                 .id(ui::ElementId(std::string(kScrollId)))
                 .flex_1()
                 .min_h(ui::px(0))
                 .overflow_y_scroll()
                 .p(ui::px(16))
                 .child(std::move(content)));
}

}  // namespace nuv::inspector
