// Rendering a Mermaid block's picture, its display size, status line and
// menu rows, and the block editor's side of it: the picture is rendered on
// the background pool, the last finished one is shown until a newer one
// arrives, and answers to requests that were overtaken are dropped.
#include "block_editor/mermaid_preview.h"

#include <cmath>
#include <limits>

#include "block_editor/block_editor.h"
#include "block_editor/diagram_size.h"
#include "diagram_model/text_rules.h"
#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/source.h"

namespace block_editor {

namespace mermaid {

// Works from the key alone and touches no editor state, which is what allows mermaid_preview to
// run it on the background pool. The result is non-null on failure too: it then carries the
// diagnostic, an empty picture and the fallback size.
std::shared_ptr<const MermaidRendered> render(const MermaidRenderKey& key) {
  auto out = std::make_shared<MermaidRendered>();
  // The key travels with the result, so mermaid_preview can later tell whether this picture still
  // matches the block.
  out->key = key;
  auto rendered = mermaid_export::render_mermaid_svg(key.source, key.dark, key.adapt, key.page_text_size.first,
                                                      key.page_text_size.second);
  if (!rendered) {
    out->diagnostic = rendered.error();
    return out;
  }
  // Without a viewBox the width and height keep the defaults of MermaidRendered, and has_view_box
  // stays false for display_size to see.
  if (auto box = mermaid_export::svg_view_box_size(rendered->svg)) {
    out->width = box->first;
    out->height = box->second;
    out->has_view_box = true;
  }
  out->adapted = rendered->adapted;
  // Moving the SVG text out has to come after the viewBox was read from it.
  out->image = platform::ui::ImageSource::svg(std::move(rendered->svg));
  return out;
}

std::pair<float, float> available_size(float layout_width, float zoom, std::optional<float> height_limit,
                                       float spacing_before, float spacing_after) {
  // The 18 is what the block's frame takes from the width: padding of 8 and a border of 1 on both
  // sides, as set in view::mermaid. Only this inset is multiplied by zoom, so layout_width has to
  // be in zoomed units already. A width of 600 at zoom 1.5 leaves 600 - 27 = 573.
  const float w = std::fmax(layout_width - 18 * zoom, 1.0f);
  float h = std::numeric_limits<float>::infinity();
  // The 40 is the same 18 vertically, plus the gap of 6 and the status line of 16. A limit of 700
  // at zoom 1 with spacings of 8 and 8 leaves 700 - 56 = 644. A change to those sizes in the view
  // has to be repeated here, or the block outgrows the page.
  if (height_limit) h = std::fmax(*height_limit - (spacing_before + 40 + spacing_after) * zoom, 1.0f);
  return {w, h};
}

// The ratio of the body text size to the diagram's label size; display_size uses it as the upper
// limit of enlargement. A size that is zero, negative or not finite gives 1, so it cannot turn the
// picture's size into zero or NaN.
float text_scale(float body_font_size) {
  if (!std::isfinite(body_font_size) || body_font_size <= 0) return 1.0f;
  return body_font_size / kLabelFontSize;
}

std::pair<float, float> display_size(float w, float h, bool has_view_box, bool fit, float zoom, float avail_w,
                                     float avail_h, float text_scale) {
  // Without fitting, zoom and bounds play no part: a viewBox of 320 x 100 is shown at 400 x 125
  // and may have to be scrolled. The fallback size is used as it is, without the factor 1.25.
  if (!fit) {
    if (!has_view_box) return {mermaid_export::kFallbackWidth, mermaid_export::kFallbackHeight};
    return {w * 1.25f, h * 1.25f};
  }
  // The lower bound keeps the divisions by k finite at a zoom of zero.
  const float k = std::fmax(zoom, 0.01f);
  // The smallest of three factors wins: height ratio, width ratio and text_scale. For 400 x 200 at
  // zoom 1 with 600 available, no height limit and text_scale 1.2, these are infinity, 1.5 and
  // 1.2, giving 480 x 240. The infinite height simply never is the minimum. Bounds and natural
  // size are raised to at least 1, so an empty picture does not divide by zero.
  const float s = std::fmin(std::fmax(avail_h / k, 1.0f) / std::fmax(h, 1.0f),
                            std::fmin(std::fmax(avail_w / k, 1.0f) / std::fmax(w, 1.0f), text_scale));
  return {k * s * w, k * s * h};
}

// Size is worked out here and not in render, so a change of zoom or bounds needs no new render:
// the same MermaidRendered is just measured again.
MermaidPreviewResult preview_result(const MermaidRendered& r, bool fit, float zoom, float avail_w, float avail_h,
                                    float text_scale) {
  if (r.diagnostic) return *r.diagnostic;
  return MermaidPreview{r.image, display_size(r.width, r.height, r.has_view_box, fit, zoom, avail_w, avail_h, text_scale),
                        r.adapted};
}

// Derived from the source alone, so the status line and menu have these answers while a render is
// still on its way. The initialiser is positional and must follow the field order of MermaidFacts.
MermaidFacts facts(std::string_view source) {
  const auto flags = plovex_diagrams::source::metadata_flags(source);
  return MermaidFacts{plovex_diagrams::detect_kind(source) == plovex_diagrams::DiagramKind::Flowchart,
                      flags.has_front_matter_or_directive, flags.has_accessibility};
}

std::string error_text(const MermaidDiagnostic& d) { return mermaid_export::diagnostic_line(d); }

std::string status_text(const MermaidFacts& f, const MermaidPreviewResult* result, bool adapt_to_page) {
  const char* middle = nullptr;
  // A null result means that no render has finished yet, while a result without a preview is an
  // error. The branches below tell the two apart.
  const auto* preview = result ? std::get_if<MermaidPreview>(result) : nullptr;
  // The first match wins, so a source with both ignored settings and ignored accessibility data
  // reports just the settings. These notices also come before the error case, and the layout texts
  // are reached for flowcharts alone.
  if (f.settings_ignored) middle = "Source settings ignored · ";
  else if (f.accessibility_ignored) middle = "Accessibility metadata ignored · ";
  else if ((result && !preview) || !f.flowchart) middle = "";
  else if (preview && preview->adapted) middle = "Adapted to page (vertical) · ";
  else if (adapt_to_page) middle = "Adapt to page: source layout fits best · ";
  else middle = "Preserve direction · ";
  return std::string("Mermaid · ") + middle + "Right-click for actions";
}

// Builds the rows from plain values without touching the editor, and the view draws them in this
// order. A null result or an error removes the rows that need a picture.
std::vector<MermaidMenuItem> menu_items(const MermaidFacts& f, const MermaidPreviewResult* result,
                                        const MermaidMenuState& s) {
  using K = MermaidMenuAction::Kind;
  std::vector<MermaidMenuItem> items;
  auto add = [&](std::string label, const char* id, MermaidMenuAction action) {
    items.push_back(MermaidMenuItem{std::move(label), id, std::move(action)});
  };
  const std::string check = "\u2713 ";
  // One of the two layout rows carries the check mark, following adapt_to_page. The second member
  // of the action is the choice itself, 0 for preserve and 1 for adapt.
  if (f.flowchart) {
    add((s.adapt_to_page ? "" : check) + "Preserve direction", "mermaid-layout-preserve", {K::SetLayout, 0});
    add((s.adapt_to_page ? check : "") + "Adapt to page", "mermaid-layout-adapt", {K::SetLayout, 1});
  }
  const auto* preview = result ? std::get_if<MermaidPreview>(result) : nullptr;
  if (preview) {
    // The action takes the image and its size along, so the viewer opens the picture that was on
    // show when the menu was built, even if a newer render arrives before the click.
    add("Open viewer", "mermaid-action-viewer", {K::OpenViewer, 0, preview->image, preview->display_size});
    // picture_area draws the lens in fit mode alone, so its rows would have no effect otherwise.
    // The size rows appear once the lens is on.
    if (s.fit) {
      add(s.lens_on ? "Turn lens off" : "Turn lens on", "diagram-magnifier-toggle", {K::ToggleLens});
      if (s.lens_on) {
        add("Smaller lens", "diagram-magnifier-smaller", {K::SmallerLens});
        add("Larger lens", "diagram-magnifier-larger", {K::LargerLens});
      }
    }
  }
  // Export does not depend on a preview and is offered while the picture is pending or failed.
  add("Export SVG\u2026", "mermaid-export-svg", {K::Export, 0});
  add("Export PNG\u2026", "mermaid-export-png", {K::Export, 1});
  // Read-only blocks lose the rows that edit, add or delete; viewing, exporting, help and the
  // layout choice remain.
  if (!s.read_only) {
    add("Edit diagram", "mermaid-action-diagram", {K::EditDiagram});
    add(s.source_editing ? "Done" : "Edit source", "mermaid-action-edit", {K::ToggleSourcePanel});
  }
  add("Quick Help", "mermaid-action-help", {K::QuickHelp});
  if (!s.read_only && f.flowchart) add("Add node", "mermaid-action-add-node", {K::AddNode});
  // Deleting is withheld while the source section is open.
  if (!s.read_only && !s.source_editing) add("Delete diagram", "mermaid-action-delete", {K::DeleteDiagram});
  return items;
}

// For example 310 + 24 = 334 becomes 320, and 100 - 24 = 76 becomes 96.
float stepped_lens_size(float size, float step) { return std::fmin(std::fmax(size + step, 96.0f), 320.0f); }

std::optional<std::string> with_new_node(std::string_view s, bool dark) {
  if (plovex_diagrams::detect_kind(s) != plovex_diagrams::DiagramKind::Flowchart) return std::nullopt;
  // A source that already fails is left alone, so a failure of the second trial below can be put
  // down to the added line.
  if (!mermaid_export::render_svg_with_theme(s, dark)) return std::nullopt;
  // One CRLF anywhere makes the new line end in CRLF too.
  const std::string eol = s.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  // A last line without a line break is closed first, or the node would be glued to it: "A-->B"
  // becomes "A-->B", a line break, then the indented node. A source ending in CRLF also ends in
  // '\n' and needs nothing.
  const std::string sep = s.ends_with('\n') ? "" : eol;
  std::string t(s);
  t += sep + "    " + diagram_editing::unique_id(s, "step") + "[New node]" + eol;
  // The extended text is tried before it is handed out, so the caller either gets a source that
  // renders or none.
  if (!mermaid_export::render_svg_with_theme(t, dark)) return std::nullopt;
  return t;
}

}  // namespace mermaid

namespace {

float block_layout_width(const BlockEditor& e) { return page_width(e.paper_size()); }

}  // namespace

// Called while drawing, so it never waits: it returns what is at hand and starts a render if that
// does not match the block. The key is rebuilt on each call, which is how a change of text, theme
// or layout setting is noticed. Empty is returned just until the first render has finished, and a
// failed one counts as finished.
std::optional<MermaidPreviewResult> BlockEditor::mermaid_preview(ui::Context<BlockEditor>& cx) {
  const RoleTypography role = role_typography(document_style(), 0);
  const auto [w, h] = mermaid::available_size(block_layout_width(*this), zoom(), diagram_height_limit(),
                                              role.spacing_before, role.spacing_after);
  MermaidRenderKey key{std::string(text), dark(), mermaid_adapt_to_page(), page_text_size()};
  MermaidPreviewState& st = mermaid().mermaid_preview_state;
  const float text_scale = mermaid::text_scale(role.font_size);
  // Whichever render is shown, current or old, is measured with the present zoom and bounds.
  auto shown = [&](const MermaidRendered& r) {
    return mermaid::preview_result(r, fit_mermaid_preview, zoom(), w, h, text_scale);
  };
  // Errors are cached here like pictures, so a broken source is not rendered again at each redraw.
  if (st.rendered && !st.stale && st.rendered->key == key) return shown(*st.rendered);
  // While the source is being typed the last picture stays.
  if (mermaid().mermaid_preview_hold && st.rendered && !st.stale && st.rendered->key.same_settings(key))
    return shown(*st.rendered);
  // An empty optional differs from any key. While the same key is under way this is false, and
  // repeated redraws start no further job.
  if (st.requested != key) {
    st.requested = key;
    // The number is captured by the job and compared in apply_mermaid_render. If request 5 starts
    // while 4 is running, the answer carrying 4 is dropped when it comes in.
    const uint64_t generation = ++st.request_generation;
    // The job gets its own copy of the key, including the text, so the user can go on editing
    // while it runs.
    auto job = cx.background().spawn([key] { return mermaid::render(key); });
    mermaid().mermaid_render_task = cx.spawn([generation, job = std::move(job)](
                                                 ui::WeakEntity<BlockEditor> self,
                                                 ui::AsyncApp async) mutable -> ui::Task<void> {
      std::shared_ptr<const MermaidRendered> rendered = co_await std::move(job);
      // The block is reached through a weak handle, so a render under way does not keep a closed
      // block alive.
      self.update(async, [generation, rendered](BlockEditor& e, ui::Context<BlockEditor>& c) {
        e.apply_mermaid_render(generation, rendered, c);
      });
    });
  }
  // The old picture (of another source or appearance) stays until the new one is ready.
  if (st.rendered) return shown(*st.rendered);
  return std::nullopt;
}

void BlockEditor::apply_mermaid_render(uint64_t generation, std::shared_ptr<const MermaidRendered> rendered,
                                       ui::Context<BlockEditor>& cx) {
  MermaidPreviewState& st = mermaid().mermaid_preview_state;
  if (generation != st.request_generation || !rendered) return;  // overtaken by a newer request
  // From here on requested is empty again, as it names just a request on its way. The redraw asked
  // for below goes through mermaid_preview, which compares keys anew and starts another render if
  // the block has changed meanwhile.
  st.rendered = std::move(rendered);
  st.requested.reset();
  st.stale = false;
  cx.notify();
}

void BlockEditor::set_mermaid_source(std::string source, ui::Context<BlockEditor>& cx) {
  text = std::move(source);
  mermaid().mermaid_preview_state.requested.reset();
  // With this set, an equal key no longer counts as a hit in mermaid_preview; apply_mermaid_render
  // takes it back.
  mermaid().mermaid_preview_state.stale = true;
  // Raising the number here as well voids an answer already on its way. Otherwise that answer
  // would be accepted and clear the stale flag with a picture made before the replacement.
  ++mermaid().mermaid_preview_state.request_generation;
  mermaid().mermaid_render_task.reset();
  // The hold is meant for typing; after a replacement the new picture should be fetched at once.
  mermaid().mermaid_preview_hold = false;
  // An open source editor has its own copy of the text and would go on showing the old one.
  if (mermaid().source_editor) {
    mermaid().source_editor->update(
        cx.app(),
        [&](::source_editor::MarkupEditor& m, ui::Context<::source_editor::MarkupEditor>& c) {
          m.set_text(std::string(text), c);
        });
  }
  cx.notify();
}

}  // namespace block_editor
