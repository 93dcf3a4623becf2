// The last steps of the PDF export: raster images prepared for embedding,
// and the finished file corrected (font metrics, document information, JPEG
// decode parameters), compressed, deduplicated, pruned and saved with a
// classic cross-reference table.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/objects.h"
#include "platform/pdf/writer.h"

namespace pdf_optimization {

inline constexpr const char* kProducer = "NUV PDF exporter";

// Metrics of one embedded TrueType font, in 1/1000 em.
struct FontMetrics {
  platform::pdf::ObjectId descriptor;
  float x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  float ascent = 0, descent = 0, cap_height = 0;
};

std::expected<std::string, std::string> optimize_pdf(std::string_view pdf);
void fix_font_descriptors(platform::pdf::Document& document);
// Nothing unless the object is a FontDescriptor whose FontFile2 refers to a
// stream holding a readable TrueType program.
std::optional<FontMetrics> font_descriptor_metrics(const platform::pdf::Object& object);
// The name DCTDecode, or an array holding it (nested arrays searched too).
bool is_dct_filter(const platform::pdf::Object& filter);

// An image for the PDF: a JPEG file kept or made, or raw RGB pixels.
std::expected<platform::pdf::RasterImage, std::string> prepare_pdf_image(std::string_view bytes);
// 8-bit RGBA composited over white into 8-bit RGB.
std::vector<std::uint8_t> flatten_on_white(std::uint32_t width, std::uint32_t height,
                                           std::span<const std::uint8_t> rgba);

}  // namespace pdf_optimization
