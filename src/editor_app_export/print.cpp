// Printing from a main window. The print job reviews the limitation notes,
// re-checks the snapshot, highlights code in the background, lays the pages
// out exactly as PDF export does, adds the page furniture and hands the
// pages to the print service; every step that reads the window runs in one
// window update, and a window that is gone ends the job without a status.
#include "editor_app_export/print.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "block_editor/block_editor.h"
#include "editor_app/hooks.h"
#include "editor_app_export/export_app.h"
#include "export/pdf_writer.h"
#include "export/print_furniture.h"
#include "platform/svg/svg.h"

namespace nuv::editor_app::export_print {

namespace {

namespace ep = ::export_print;

// One inch is 72 points or 25.4 mm, so a 297 mm page comes to about 841.9 points.
constexpr float kPointsPerMm = 2.83465f;
// The emoji face the layout names, and the outline emoji font it was measured
// with, so printed emoji take the widths the layout gave them.
constexpr std::string_view kPrintEmojiFace = "Symbola";
// Rectangle outlines are half a point wide.
constexpr float kOutlineWidth = 0.5f;

ui::PrintColor gray(float g) { return {g, g, g}; }

// The layout's emoji family is swapped for the print face before any lookup; other families go
// through the block editor's resolver.
std::string print_face(const std::string& family) {
  if (family == ep::kEmojiFamily) return std::string(kPrintEmojiFace);
  return block_editor::resolve_font_family(family);
}

// (x, y, w, h) in page points from the lower-left corner, as a box from the
// top-left corner.
ui::Bounds box(float x, float y, float w, float h, float page_height) {
  // The box's top edge in page coordinates is y + h, so that is what gets subtracted. On a page
  // 842 points high, y = 100 and h = 50 give a top of 692.
  return {{x, page_height - (y + h)}, {w, h}};
}

std::optional<std::string> draw_bitmap(const platform::image::Bitmap& bitmap, ui::Bounds bounds,
                                       ui::PrintCanvas& canvas) {
  // Transparency is resolved here, so the canvas gets opaque pixels. The buffer lives until this
  // function returns.
  const std::vector<std::uint8_t> pixels = composite_on_white(bitmap);
  return canvas.image(pixels.data(), bitmap.width, bitmap.height, bounds);
}

// Draws a diagram as a bitmap: the drawing's own size and the canvas resolution give a pixel
// scale, the SVG is rasterized at that scale, and the result is stretched into the op's box.
std::optional<std::string> draw_svg(const ep::SvgOp& op, float page_height, ui::PrintCanvas& canvas) {
  auto document = platform::svg::parse(op.svg);
  if (!document) return std::string(kCouldNotDecodeDiagram) + document.error();
  const platform::svg::Size size = document->intrinsic_size();
  // Written as !(x > 0) so that NaN is refused along with zero and negative sizes;
  // diagram_bitmap_scale divides by both sides.
  if (!(size.width > 0) || !(size.height > 0) || !std::isfinite(size.width) || !std::isfinite(size.height))
    return std::string(kCouldNotDecodeDiagram) + "the drawing has no size";
  const double k = diagram_bitmap_scale(size.width, size.height, op.w, op.h, canvas.resolution());
  // A box without width and height gives a scale of 0, which is refused here before any bitmap is
  // requested.
  if (!(k > 0) || !std::isfinite(k)) return std::string(kCouldNotAllocateDiagram);
  // Rounding up keeps very thin drawings: a side of 0.2 pixels becomes 1.
  const auto width = static_cast<std::uint32_t>(std::max(std::ceil(size.width * k), 1.0));
  const auto height = static_cast<std::uint32_t>(std::max(std::ceil(size.height * k), 1.0));
  auto bitmap = document->rasterize(width, height);
  if (!bitmap) return std::string(kCouldNotAllocateDiagram);
  return draw_bitmap(*bitmap, box(op.x, op.y, op.w, op.h, page_height), canvas);
}

// Dispatches on the op's type; an empty result means it was drawn. The last branch takes whatever
// is left and passes it to draw_svg, so a new kind of op needs a branch of its own above it.
std::optional<std::string> draw_op(const ep::PageOp& op, float page_height, ui::PrintCanvas& canvas) {
  return std::visit(
      [&](const auto& o) -> std::optional<std::string> {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, ep::TextOp>) {
          // Empty text counts as drawn and does not reach the canvas.
          if (o.text.empty()) return std::nullopt;
          ui::PrintText text;
          text.text = o.text;
          text.family = print_face(o.font_family);
          text.size = o.size;
          // The baseline is a point, so y is flipped without subtracting a height as box does.
          text.baseline = {o.x, page_height - o.y};
          text.color = {o.color[0], o.color[1], o.color[2]};
          text.bold = o.bold;
          text.italic = o.italic;
          return canvas.text(text);
        } else if constexpr (std::is_same_v<T, ep::LineOp>) {
          return canvas.line({o.x1, page_height - o.y1}, {o.x2, page_height - o.y2}, o.width, gray(o.gray));
        } else if constexpr (std::is_same_v<T, ep::RectOp>) {
          // Fill and stroke are independent; an absent one is passed on as empty, not as black or
          // white.
          std::optional<ui::PrintColor> fill, stroke;
          if (o.fill) fill = gray(*o.fill);
          if (o.stroke) stroke = gray(*o.stroke);
          return canvas.rect(box(o.x, o.y, o.w, o.h, page_height), fill, stroke, kOutlineWidth);
        } else if constexpr (std::is_same_v<T, ep::ImageOp>) {
          auto bitmap = platform::image::decode(o.bytes);
          if (!bitmap) return std::string(kCouldNotDecodeImage) + bitmap.error();
          return draw_bitmap(*bitmap, box(o.x, o.y, o.w, o.h, page_height), canvas);
        } else {
          return draw_svg(o, page_height, canvas);
        }
      },
      op);
}

void report(EditorApp& e, std::string_view text, StatusKind kind, ui::Context<EditorApp>& cx) {
  e.set_status(text, kind);
  cx.notify();
}

// The pages of the window as PDF export lays them out, or nothing when the
// snapshot went stale before or during the layout (the re-check has said so).
std::optional<std::expected<ep::LaidOutDocument, std::string>> layout_for_print(EditorApp& e,
                                                                               const ExportSnapshot& snapshot,
                                                                               ui::Context<EditorApp>& cx) {
  // Checked before the layout so that a stale snapshot costs no pagination. A changed window gets
  // its status from this check, which lets the caller end quietly.
  if (!export_inputs_unchanged(e, snapshot, cx)) return std::nullopt;
  ui::Window* window = cx.app().window(e.window_id);
  if (!window) return std::nullopt;
  const ep::PageLayoutInput input = pdf_layout_input(e, *window, cx);
  auto laid = ep::layout_pages(input, cx.app().text_system());
  // Building the input flushes the block editors and paginates, so the window is compared again
  // before the pages are accepted.
  if (!export_inputs_unchanged(e, snapshot, cx)) return std::nullopt;
  return laid;
}

// The parameters are taken by value because they must live in the coroutine across its
// suspensions. The window is reached through the weak handle in separate updates, since it may
// close during any wait.
ui::Task<void> run_print_job(ui::WeakEntity<EditorApp> self, ui::AsyncApp async, ExportSnapshot snapshot,
                             std::vector<std::string> notes) {
  std::optional<ui::Task<bool>> review;
  // The review task is created inside the update but awaited outside it, so the window stays
  // usable while the user decides. If the update fails, review is still empty and must not be
  // dereferenced.
  if (!self.update(async, [&](EditorApp&, ui::Context<EditorApp>& cx) {
        review = confirm_export_limitations(cx.app(), std::move(notes));
      }))
    co_return;
  const bool go_ahead = co_await std::move(*review);

  bool go_on = false;
  auto confirmed = self.update(async, [&](EditorApp& e, ui::Context<EditorApp>& cx) {
    // Staleness is tested before the answer, so a document edited during the review reports that
    // even when the user canceled.
    if (!export_inputs_unchanged(e, snapshot, cx)) return;
    if (!go_ahead) return report(e, kExportCanceled, StatusKind::Warning, cx);
    go_on = e.ensure_editable(kPrintAction, kPrintingLabel, cx);
  });
  if (!confirmed || !go_on) co_return;

  // Awaited from a local: GCC 12 destroys a temporary task awaited in place twice.
  auto highlighting = async.background().spawn([blocks = snapshot.code_blocks]() mutable {
    // Works on a copy of the code blocks, because later checks still compare snapshot.code_blocks
    // with the live window.
    return prehighlight_code_blocks(std::move(blocks));
  });
  std::vector<highlight::SharedResult> highlights = co_await std::move(highlighting);
  // Releases the highlights on every way out of the coroutine, including the early returns below.
  // It holds a reference, so it must be declared after the list to be destroyed before it.
  struct Release {
    std::vector<highlight::SharedResult>& list;
    ~Release() { release_code_highlights(list); }
  } release{highlights};

  // At most one of these is set by the update: sent when the service took the job, result when an
  // error came first. Both stay empty when the layout was abandoned.
  std::optional<ui::Task<ui::PrintResult>> sent;
  std::optional<ui::PrintResult> result;
  auto laid_out = self.update(async, [&](EditorApp& e, ui::Context<EditorApp>& cx) {
    auto laid = layout_for_print(e, snapshot, cx);
    // The outer optional is empty when the job should end quietly; the inner expected carries a
    // layout error that has to be shown.
    if (!laid) return;
    if (!*laid) return void(result = std::unexpected(std::move(laid->error())));
    // Zero pages are refused as well as too many: 65535 pages pass, 65536 do not.
    if (laid->value().pages.empty() || laid->value().pages.size() > kMaxPrintPages)
      return void(result = std::unexpected(std::string(kUnsupportedPageCount)));
    auto* slot = cx.app().template try_global<ui::PrintServiceSlot>();
    if (!slot || !slot->service) return void(result = std::unexpected(std::string(kPrintingUnavailable)));
    auto document = std::make_shared<ep::LaidOutDocument>(std::move(laid->value()));
    // Furniture changes the pages, so it is added before they become const and are shared with the
    // painter.
    ep::add_print_furniture(*document);
    const float page_height = document->page_height_mm * kPointsPerMm;
    ui::PrintRequest request{document->title, document->page_width_mm, document->page_height_mm,
                             static_cast<std::uint32_t>(document->pages.size())};
    // The painter owns the pages: the service may draw them on its own thread.
    std::shared_ptr<const ep::LaidOutDocument> pages = std::move(document);
    sent = slot->service->print(e.window_id, std::move(request),
                                [pages, page_height](std::uint32_t index, ui::PrintCanvas& canvas) {
                                  // The index comes from the service, so it is checked before it
                                  // is used on the page list.
                                  if (index >= pages->pages.size())
                                    return std::optional<std::string>(std::string(ui::kInvalidPrintRange));
                                  return draw_print_page(pages->pages[index], page_height, canvas);
                                });
  });
  // Nothing to report: the window is gone, or layout_for_print gave up.
  if (!laid_out || (!sent && !result)) co_return;
  if (sent) result = co_await std::move(*sent);

  self.update(async, [&](EditorApp& e, ui::Context<EditorApp>& cx) { finish_print(e, *result, cx); });
}

}  // namespace

std::vector<std::uint8_t> composite_on_white(const platform::image::Bitmap& bitmap) {
  std::vector<std::uint8_t> out(bitmap.bgra.size());
  // Steps through whole pixels; leftover bytes of an incomplete last pixel would stay zero.
  for (std::size_t i = 0; i + 3 < bitmap.bgra.size(); i += 4) {
    const unsigned a = bitmap.bgra[i + 3];
    for (std::size_t c = 0; c < 3; ++c) {
      const unsigned v = bitmap.bgra[i + c];
      // Premultiplied color needs just the white share added, capped at 255 in case a channel
      // exceeds its alpha. Straight color is blended, with 127 added to round to nearest. Black at
      // alpha 128 gives 127 either way: 0 + 255 - 128, or (0 + 255 * 127 + 127) / 255.
      out[i + c] = static_cast<std::uint8_t>(bitmap.premultiplied ? std::min(v + 255 - a, 255u)
                                                                  : (v * a + 255 * (255 - a) + 127) / 255);
    }
    out[i + 3] = 255;
  }
  return out;
}

double diagram_bitmap_scale(double svg_width, double svg_height, float width_pt, float height_pt,
                            platform::ui::Size dpi) {
  // Pixels per point on each axis. At 600 dpi this is 8.33, so a 1000 by 500 drawing in a 720 by
  // 360 point box wants scale 6, but the cap 4096 / 1000 lowers it to 4.096 and the bitmap to 4096
  // by 2048.
  const double sx = dpi.width / 72.0, sy = dpi.height / 72.0;
  const double wanted = std::max(sx * width_pt / svg_width, sy * height_pt / svg_height);
  return std::min(wanted, kMaxDiagramPixels / std::max(svg_width, svg_height));
}

std::optional<std::string> draw_print_page(const ep::LaidOutPage& page, float page_height_pt,
                                           ui::PrintCanvas& canvas) {
  // Ops are drawn in list order, so later ones land on top of earlier ones.
  for (const ep::PageOp& op : page.ops) {
    if (std::optional<std::string> error = draw_op(op, page_height_pt, canvas)) return error;
  }
  return std::nullopt;
}

// A result has three outcomes: an error, true for printed and false for canceled by the user. The
// dialog flag is cleared for all three.
void finish_print(EditorApp& e, const ui::PrintResult& result, ui::Context<EditorApp>& cx) {
  e.print_dialog_open = false;
  if (!result) {
    e.set_status(result.error(), StatusKind::Failure);
  } else if (*result) {
    e.set_status(kPrinted, StatusKind::Success);
  } else {
    e.set_status(kPrintingCanceled, StatusKind::Warning);
  }
  cx.notify();
}

void start_print(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  if (!e.ensure_editable(kPrintAction, kPrintingLabel, cx)) return;
  ui::App& app = cx.app();
  // The job later finds its window through e.window_id, so the command goes on only if that id
  // names the window it was given.
  if (app.window(e.window_id) != &window) return;
  // The notes are derived from this snapshot, so they describe the same state the job later checks
  // against.
  ExportSnapshot snapshot = capture_export_snapshot(e, app);
  std::vector<std::string> notes = export_limitations(snapshot, "print");
  cx.spawn([snapshot = std::move(snapshot), notes = std::move(notes)](
               ui::WeakEntity<EditorApp> self, ui::AsyncApp async) mutable -> ui::Task<void> {
       // Moving the captures into the coroutine's parameters gives it its own copies, independent
       // of this lambda's lifetime.
       return run_print_job(std::move(self), std::move(async), std::move(snapshot), std::move(notes));
     }).detach();
}

void install_print(ui::App& app) {
  // An existing hooks object is kept, so hooks installed by other features survive; just
  // start_print is replaced.
  if (!app.has_global<EditorAppHooks>()) app.set_global(EditorAppHooks{});
  app.global<EditorAppHooks>().start_print = [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
    start_print(e, w, cx);
  };
}

}  // namespace nuv::editor_app::export_print
