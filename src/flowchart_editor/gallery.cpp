/*
 * Shows ready-made Mermaid examples as clickable cards, and a chosen card hands its text to the
 * editor. One fixed table feeds everything, and a card's index in it also selects its focus
 * handle, its preview picture and its capability line. Setup creates the focus handles once and
 * starts a background render of the pictures whenever the editor's appearance differs from the
 * last one rendered. The finished pictures return to the editor through a check that drops a
 * result for the wrong appearance. Drawing reads whatever is there at that moment, so cards can
 * appear before their pictures.
 */
#include "flowchart_editor/gallery.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "diagram_model/parse.h"
#include "flowchart_editor/controls.h"
#include "mermaid_export/mermaid_export.h"

namespace flowchart_editor::gallery {

namespace {

using theme::Slot;
using EditorCtx = ui::Context<FlowchartEditor>;

// Order matters: `capability_line` treats the first two entries as flowcharts without parsing
// them, so a new kind belongs after them. The id becomes part of the card's element id and must
// stay unique, because the scroll code finds a card's bounds by it.
constexpr std::array<DiagramDraftTemplate, 11> kTemplates = {{
    {"flowchart", "Process", "A left-to-right process with three steps.",
     "flowchart LR\n"
     "    start[Start] --> work[Do the work]\n"
     "    work --> done[Done]"},
    {"decision", "Decision", "A decision with Yes and No branches.",
     "flowchart TD\n"
     "    start[Start] --> choice{Ready?}\n"
     "    choice -->|Yes| done[Continue]\n"
     "    choice -->|No| fix[Fix the issue]\n"
     "    fix --> choice"},
    {"sequence", "Sequence", "A request and response between two participants.",
     "sequenceDiagram\n"
     "    participant User\n"
     "    participant App\n"
     "    User->>App: Request\n"
     "    App-->>User: Response"},
    {"state", "States", "States and transitions in a lifecycle.",
     "stateDiagram-v2\n"
     "    [*] --> Draft\n"
     "    Draft --> Published: Approve\n"
     "    Published --> [*]"},
    {"class", "Classes", "Classes and their relationships.",
     "classDiagram\n"
     "    Project \"1\" --> \"many\" Task : contains\n"
     "    class Task {\n"
     "        +String title\n"
     "        +complete()\n"
     "    }"},
    {"pie", "Pie chart", "Compare parts of a whole.",
     "pie\n"
     "    title Work status\n"
     "    \"Done\" : 60\n"
     "    \"In progress\" : 25\n"
     "    \"Planned\" : 15"},
    {"gantt", "Gantt", "Plan tasks and dates across project phases.",
     "gantt\n"
     "    title Project plan\n"
     "    dateFormat YYYY-MM-DD\n"
     "    section Delivery\n"
     "    Plan :plan, 2026-10-20, 2d\n"
     "    Build :build, after plan, 3d"},
    {"mindmap", "Mindmap", "Organize ideas into a branching hierarchy.",
     "mindmap\n"
     "    Project\n"
     "        Goals\n"
     "            First release\n"
     "        Work\n"
     "            Design\n"
     "            Build"},
    {"er", "Entity relationships", "Describe entities and their relationships.",
     "erDiagram\n"
     "    CUSTOMER ||--o{ ORDER : places\n"
     "    ORDER ||--|{ ITEM : contains"},
    {"timeline", "Timeline", "Present milestones in chronological order.",
     "timeline\n"
     "    title Release milestones\n"
     "    section Launch\n"
     "        Week 1 : Plan\n"
     "        Week 2 : Build\n"
     "        Week 3 : Release"},
    {"kanban", "Kanban", "Group work cards into workflow columns.",
     "kanban\n"
     "    todo[To do]\n"
     "        plan[Plan the release]\n"
     "    doing[In progress]\n"
     "        build[Build the feature]\n"
     "    done[Done]\n"
     "        design[Review the design]"},
}};

// The preview box inside a card: the card's 252 px less its padding and border.
constexpr float kPreviewWidth = 252 - 2 * 12 - 2;
// Must match the fixed height that `preview_box` gives its box, or pictures would be scaled for a
// different area and clipped or left too small.
constexpr float kPreviewHeight = 120;

// The same id is given to the drawn card and used to look up its bounds, so both go through here.
// The index is not checked and must be below the table size.
std::string card_id(std::size_t index) { return std::string(kCardIdPrefix) + std::string(kTemplates[index].id); }

// Brings a focused card's last drawn top-left corner to the top of the
// gallery's visible area.
void scroll_card_into_view(FlowchartEditor& editor, std::size_t index, ui::Window& window) {
  // Bounds exist only for elements that have been drawn; without both of them there is nothing to
  // measure, and the scroll position stays as it is.
  const std::optional<ui::Bounds> card = window.element_bounds(card_id(index));
  const std::optional<ui::Bounds> gallery = window.element_bounds(kGalleryId);
  if (!card || !gallery) return;
  const ui::Point offset = editor.gallery_scroll.offset();
  const ui::Point max = editor.gallery_scroll.max_offset();
  // Offsets run from 0 at the top down to -max.y at the end. With offset -100, the card at 500 and
  // the gallery at 200, the wanted offset is -100 - 300 = -400; if max.y is 350 the clamp gives
  // -350, so a card near the end may stay below the top edge.
  const float y = std::clamp(offset.y - (card->origin.y - gallery->origin.y), -max.y, 0.0f);
  editor.gallery_scroll.set_offset({offset.x, y});
}

void choose(FlowchartEditor& editor, std::size_t index, EditorCtx& cx) {
  editor.start_from_example(std::string(kTemplates[index].source), cx);
}

ui::AnyElement preview_box(const FlowchartEditor& editor, std::size_t index, const theme::InterfacePalette& p) {
  ui::Div box = ui::div()
                    .w_full()
                    .h(ui::px(120))
                    .overflow_hidden()
                    .flex()
                    .items_center()
                    .justify_center()
                    .bg(p[Slot::page_bg])
                    .rounded(6);
  // An index past the end means no render has arrived yet, while an empty slot means that this
  // example failed to render. Both fall through to the text below.
  if (index < editor.gallery_images.size() && editor.gallery_images[index]) {
    // The picture fills the box with its proportions kept.
    const ui::ImageSource& image = *editor.gallery_images[index];
    const auto size = mermaid_export::svg_view_box_size(image.text);
    float w = kPreviewWidth, h = kPreviewHeight;
    // A missing or zero size would make the scale meaningless or divide by zero, so such a picture
    // is given the whole box instead.
    if (size && size->first > 0 && size->second > 0) {
      // The smaller ratio keeps both sides inside the box. A 452 by 120 picture gets min(226/452,
      // 120/120) = 0.5 and is drawn 226 by 60; pictures smaller than the box are enlarged the same
      // way.
      const float scale = std::min(kPreviewWidth / size->first, kPreviewHeight / size->second);
      w = size->first * scale;
      h = size->second * scale;
    }
    return std::move(box).child(ui::img(image).w(ui::px(w)).h(ui::px(h)).flex_none());
  }
  return std::move(box)
      .text_color(p[Slot::text_muted])
      .text_size(p.text_sizes[4])
      .child(std::string(editor.gallery_images.empty() ? kLoading : kNoPreview));
}

}  // namespace

// The span points into a constant table with static lifetime, so callers may keep it.
std::span<const DiagramDraftTemplate> diagram_draft_templates() { return kTemplates; }

std::string_view capability_line(std::size_t index, bool structured_editing) {
  if (index < 2) return kVisualEditing;
  // Without the structured editor the item-model examples open as a preview
  // edited in Source, and the card says so.
  if (!structured_editing || index >= kTemplates.size()) return kSourceEditing;
  // The examples are fixed: each is parsed once, not at every paint.
  static const std::array<bool, kTemplates.size()> item_model = [] {
    // Runs on the first call that gets past the checks above, and the result is kept for the rest
    // of the program. It depends only on the table, never on whether structured editing is
    // available.
    std::array<bool, kTemplates.size()> parsed{};
    for (std::size_t i = 0; i < kTemplates.size(); ++i)
      parsed[i] = diagram_editing::parse_editable_diagram(kTemplates[i].source).has_value();
    return parsed;
  }();
  return item_model[index] ? kVisualEditing : kSourceEditing;
}

// Can be called repeatedly: the cards are built only while the list is empty, and a render starts
// only when the appearance has changed.
void set_up(FlowchartEditor& editor, ui::Window& window, EditorCtx& cx) {
  if (editor.gallery_cards.empty()) {
    // The subscriptions are stored in the editor itself, so their callbacks hold a weak handle; a
    // strong one would let the editor keep itself alive.
    const ui::WeakEntity<FlowchartEditor> weak = cx.weak_entity();
    for (std::size_t i = 0; i < kTemplates.size(); ++i) {
      GalleryCard card{cx.focus_handle().tab_index(0).tab_stop(true), i};
      editor.gallery_subscriptions.push_back(
          window.on_focus(card.focus, [weak, i](ui::Window& w, ui::App& app) {
            weak.update(app, [&](FlowchartEditor& e, EditorCtx& c) {
              scroll_card_into_view(e, i, w);
              c.notify();
            });
          }));
      editor.gallery_cards.push_back(std::move(card));
    }
  }
  // The sentinel needs its own test. It is 2, so in a light editor (2 == 1) == false would hold
  // and the first render would never start.
  if (editor.gallery_appearance != kGalleryNotRendered && (editor.gallery_appearance == 1) == editor.dark) return;
  // Recorded before the render starts, so another call while it is still running returns above
  // instead of starting a second one.
  editor.gallery_appearance = editor.dark ? 1 : 0;
  // Pictures of the previous appearance are dropped at once, which puts the loading text back
  // until the new ones arrive.
  editor.gallery_images.clear();
  const bool dark = editor.dark;
  // The pictures are made on a background thread from the copied flag alone; the editor is touched
  // only in the update after the await. The task is detached, so a later appearance change does
  // not stop it, and `install_previews` has to sort out its result.
  cx.spawn([dark](ui::WeakEntity<FlowchartEditor> weak, ui::AsyncApp async) -> ui::Task<void> {
      auto images = co_await async.background().spawn([dark] { return render_previews(dark); });
      (void)weak.update(async, [&](FlowchartEditor& e, EditorCtx& c) {
        install_previews(e, std::move(images), dark, c);
      });
    }).detach();
}

// Reads only the constant table and its argument, which lets it run away from the UI thread. A
// failed example still adds an empty slot, since skipping it would shift every later picture onto
// the wrong card.
std::vector<std::optional<ui::ImageSource>> render_previews(bool dark) {
  std::vector<std::optional<ui::ImageSource>> out;
  out.reserve(kTemplates.size());
  for (const DiagramDraftTemplate& t : kTemplates) {
    auto svg = mermaid_export::render_svg_with_theme(t.source, dark);
    if (svg)
      out.emplace_back(ui::ImageSource::svg(std::move(*svg)));
    else
      out.emplace_back(std::nullopt);
  }
  return out;
}

void install_previews(FlowchartEditor& editor, std::vector<std::optional<ui::ImageSource>> images, bool dark,
                      EditorCtx& cx) {
  // Drops a result that was overtaken by an appearance change. If a dark render finishes after the
  // switch to light, the appearance is 0, (0 == 1) differs from true, and the light render's
  // pictures are left alone.
  if (editor.gallery_appearance == kGalleryNotRendered || (editor.gallery_appearance == 1) != dark) return;
  editor.gallery_images = std::move(images);
  cx.notify();
}

ui::AnyElement render_gallery(FlowchartEditor& editor, const theme::InterfacePalette& p, ui::Window& window,
                              EditorCtx& cx) {
  ui::Div grid = ui::div().flex().flex_row().flex_wrap().gap(ui::px(16)).w_full().flex_none();
  // Looked up at each draw, so the capability lines follow whether a structured editor factory is
  // installed at that time.
  const bool structured_editing = cx.app().has_global<StructuredEditorFactory>();
  const ui::Hsla hover = p[Slot::hover];
  for (std::size_t i = 0; i < kTemplates.size(); ++i) {
    const DiagramDraftTemplate& t = kTemplates[i];
    ui::Div card = controls::control_button(
        editor, p, window, cx, card_id(i), std::string(t.title), std::string(kCardTooltip),
        [i](FlowchartEditor& e, ui::Window&, EditorCtx& c) { choose(e, i, c); }, controls::ButtonLook::Hover);
    // The card must carry the handle that `set_up` subscribed to, or keyboard focus on it would
    // not scroll it into view.
    if (i < editor.gallery_cards.size()) card = std::move(card).track_focus(editor.gallery_cards[i].focus);
    card = std::move(card)
               .hover([hover](ui::Style& s) { s.background = hover; })
               .w(ui::px(252))
               .max_w(ui::percent(100))
               .h(ui::auto_length())
               .p(ui::px(12))
               .flex_col()
               .items_start()
               .justify_start()
               .gap(ui::px(10))
               .border(1)
               .border_color(p[Slot::border])
               .child(preview_box(editor, i, p))
               .child(ui::div()
                          .w_full()
                          .text_size(p.text_sizes[4])
                          .text_color(p[Slot::text_muted])
                          .child(std::string(t.description)))
               .child(ui::div()
                          .text_size(p.text_sizes[3])
                          .text_color(p[Slot::text_muted])
                          .child(std::string(capability_line(i, structured_editing))));
    grid = std::move(grid).child(std::move(card));
  }
  ui::Div header = ui::div()
                       .flex()
                       .flex_col()
                       .gap(ui::px(6))
                       .child(ui::div().text_size(p.text_sizes[12]).font_weight(600).child(std::string(kTitle)))
                       .child(ui::div().w_full().text_color(p[Slot::text_muted]).child(std::string(kIntro)));
  // At the full 1120 px a row holds four cards: 4 * 252 + 3 * 16 = 1056, and a fifth would need
  // 1324. The column does not shrink, so extra rows overflow and make the gallery scroll.
  ui::Div content = ui::div()
                        .w_full()
                        .max_w(ui::px(1120))
                        .mx(ui::auto_length())
                        .flex_none()
                        .flex()
                        .flex_col()
                        .gap(ui::px(20))
                        .child(std::move(header))
                        .child(std::move(grid));
  // The zero height and minimum height let the flex layout size this element to the space left
  // instead of to its content. Its id and tracked scroll handle are what `scroll_card_into_view`
  // measures and moves.
  return ui::AnyElement(ui::div()
                            .id(std::string(kGalleryId))
                            .flex_1()
                            .min_h(ui::px(0))
                            .min_w(ui::px(0))
                            .h(ui::px(0))
                            .w_full()
                            .flex()
                            .flex_col()
                            .overflow_y_scroll()
                            .track_scroll(editor.gallery_scroll)
                            .p(ui::px(24))
                            .child(std::move(content)));
}

}  // namespace flowchart_editor::gallery
