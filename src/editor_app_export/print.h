// Printing the document of a main window: the same laid-out pages as PDF
// export, with the page furniture, sent through the application's print
// service; the outcome becomes the window's status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor_app/editor_app.h"
#include "export/page_model.h"
#include "platform/image/image.h"
#include "platform/ui/print.h"

namespace nuv::editor_app::export_print {

inline constexpr std::string_view kUnsupportedPageCount = "Unsupported number of printer pages";
inline constexpr std::string_view kPrintingUnavailable = "Printing is not available on this system";
inline constexpr std::string_view kCouldNotDecodeImage = "Could not decode print image: ";
inline constexpr std::string_view kCouldNotDecodeDiagram = "Could not decode print diagram: ";
inline constexpr std::string_view kCouldNotAllocateDiagram = "Could not allocate print diagram bitmap";
// Page ranges of the print dialog are 16-bit page numbers.
inline constexpr std::size_t kMaxPrintPages = 65535;
// The longer side of a drawing's bitmap, in pixels.
inline constexpr double kMaxDiagramPixels = 4096;

// Pixels flattened onto white: 4 bytes each (blue, green, red, 255).
std::vector<std::uint8_t> composite_on_white(const platform::image::Bitmap& bitmap);

// The scale of a drawing's bitmap: the printer's resolution along the axis
// that needs more, capped so the longer side stays within 4096 pixels.
double diagram_bitmap_scale(double svg_width, double svg_height, float width_pt, float height_pt,
                            platform::ui::Size dpi);

// Draws one laid-out page (points, origin at the lower-left corner) on the
// canvas; the first failure stops it.
std::optional<std::string> draw_print_page(const ::export_print::LaidOutPage& page, float page_height_pt,
                                           platform::ui::PrintCanvas& canvas);

// The status of a print result; also closes the window's print dialog.
void finish_print(EditorApp& e, const platform::ui::PrintResult& result, platform::ui::Context<EditorApp>& cx);

// The Print command: gate, snapshot, limitation notes, then the print job.
void start_print(EditorApp& e, platform::ui::Window& window, platform::ui::Context<EditorApp>& cx);

// Installs the Print command into the application's EditorAppHooks.
void install_print(platform::ui::App& app);

}  // namespace nuv::editor_app::export_print
