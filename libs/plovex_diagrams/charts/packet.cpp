/*
 * Turns text into a list of bit fields and draws them as rows of cells. parse walks the lines once
 * and carries the first unclaimed bit from field to field, so the fields come out ascending and
 * without gaps. render relies on that order: it takes the number of rows from the last field
 * alone, then cuts each field into one piece per row it touches. Both bit positions of a field are
 * inclusive throughout.
 */
#include "plovex_diagrams/charts/packet.h"

#include <algorithm>

#include "plovex_diagrams/charts/chart_common.h"
#include "plovex_diagrams/text_measure.h"

namespace plovex_diagrams::packet {

using charts::trim;

namespace {

// An unsigned decimal integer with an optional leading "+" that fits 64 bits.
std::optional<std::uint64_t> read_unsigned(std::string_view s) {
  // Only one sign is dropped, so a bare "+" ends up empty and is refused, and a second sign fails
  // the digit test.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned arithmetic would wrap silently. With v at
    // 1844674407370955161 a next digit of 5 still fits, giving UINT64_MAX, while 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// A count of bits, so the highest bit number allowed is one less. It assumes 32 bits a row
// whatever bits_per_row says.
constexpr std::uint64_t kMaxBits = charts::kMaxPacketRows * 32;

}  // namespace

std::expected<PacketDiagram, ParseError> parse(std::string_view text) {
  PacketDiagram diagram;
  bool header = false;
  std::uint64_t next = 0;
  for (const auto& [raw, offset] : charts::split_lines(text)) {
    std::string_view line = trim(raw);
    if (line.empty() || line.starts_with("%%")) continue;
    auto fail = [&, at = offset] { return std::unexpected(charts::line_error(text, at)); };
    if (!header) {
      // A prefix test: whatever follows "packet" on the header line is ignored.
      if (!line.starts_with("packet")) return fail();
      header = true;
      continue;
    }
    // Comes before the search for a colon, so a title may contain one. An empty title leaves an
    // earlier one in place.
    if (line.size() >= 5 && line.starts_with("title")) {
      std::string_view t = charts::trim_unquote(line.substr(5));
      if (!t.empty()) diagram.title = std::string(t);
      continue;
    }
    // The first colon splits the line, so "0-7: a:b" has the label "a:b".
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return fail();
    std::string_view range = trim(line.substr(0, colon));
    PacketField field;
    field.label = std::string(charts::trim_unquote(line.substr(colon + 1)));
    // A relative field takes the next n bits: with next at 16, "+8" covers 16 to 23.
    if (range.starts_with("+")) {
      auto n = read_unsigned(trim(range.substr(1)));
      if (!n || *n < 1) return fail();
      // The first test keeps kMaxBits - *n from wrapping below zero in the second, which bounds
      // the end of the field without an addition that could overflow.
      if (*n > kMaxBits || next > kMaxBits - *n)
        return std::unexpected(charts::limit_error("packet longer than 10000 rows", text, offset));
      field.first_bit = next;
      field.last_bit = next + *n - 1;
    } else {
      std::optional<std::uint64_t> a, b;
      if (std::size_t dash = range.find('-'); dash != std::string_view::npos) {
        a = read_unsigned(trim(range.substr(0, dash)));
        b = read_unsigned(trim(range.substr(dash + 1)));
        if (!a || !b || *b < *a) return fail();
      } else {
        a = read_unsigned(range);
        if (!a) return fail();
        b = a;
      }
      // The first field may start at any bit. After it, a gap or an overlap with the field before
      // ends the parse.
      if (*a != next) {
        if (!diagram.fields.empty()) return fail();
      }
      // The end is inclusive, hence >=. This also keeps the addition that sets next from wrapping.
      if (*b >= kMaxBits) return std::unexpected(charts::limit_error("packet longer than 10000 rows", text, offset));
      field.first_bit = *a;
      field.last_bit = *b;
    }
    next = field.last_bit + 1;
    diagram.fields.push_back(std::move(field));
  }
  if (!header) return std::unexpected(charts::missing_header_error(text));
  if (diagram.fields.empty())
    return std::unexpected(
        ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedEnd), text.size(), text.size(), text));
  return diagram;
}

Scene render(const PacketDiagram& diagram, const RenderOptions& options) {
  if (diagram.fields.empty()) return charts::empty_scene();
  // Zero would divide by zero below, so it counts as 32.
  const std::uint64_t b = diagram.bits_per_row == 0 ? 32 : diagram.bits_per_row;
  const double bd = static_cast<double>(b);
  const double th = diagram.title ? 24 : 0;
  const std::uint64_t rows = diagram.fields.back().last_bit / b + 1;
  Scene scene;
  scene.width = bd * 32 + 40;
  scene.height = static_cast<double>(rows) * 37 + th + 40;
  // Room for four items per piece: a box, a label and two bit numbers. Row ends add at most rows -
  // 1 pieces to the one each field has, and the final 1 is the title.
  scene.items.reserve(diagram.fields.size() * 4 + static_cast<std::size_t>(rows) * 4 + 1);
  const Rgba text_colour = options.colour(2), bit_colour = options.colour(23);
  const double label_size = options.text_size(1);
  if (diagram.title)
    scene.push(charts::text_at(TextAnchor::Middle, bd * 32 / 2 + 20, 28, *diagram.title, options.text_size(6),
                               text_colour, true));
  for (const auto& field : diagram.fields) {
    std::uint64_t s = field.first_bit;
    for (;;) {
      // Last bit of the row holding s. With 32 bits a row, a field 24-39 is drawn as 24-31, then
      // as 32-39 on the next row.
      std::uint64_t row_end = b * (s / b + 1) - 1;
      std::uint64_t e = std::min(row_end, field.last_bit);
      const double c0 = static_cast<double>(s % b), c1 = static_cast<double>(e % b);
      const double x0 = c0 * 32 + 22.5, y0 = static_cast<double>(s / b) * 37 + th + 20;
      // Five units short of the full span, which leaves a gap between neighbours: a one-bit cell
      // is 27 wide.
      const double w = (c1 - c0 + 1) * 32 - 5;
      scene.push(charts::rect_at(x0 + w / 2, y0 + 16, w, 32, 0,
                                 charts::fill_stroke_style(charts::rgb(0xe9eef4), charts::rgb(0x2e4864), 1)));
      if (!field.label.empty()) {
        // A one-bit cell has its bit number centred on top: the label goes
        // below it.
        // Wider cells have their first and last bit numbers in the top
        // corners: the label stays between them, or goes below them when
        // it cannot fit there at its size.
        const double corners =
            2 * (std::max(charts::text_width(std::to_string(s), 10), charts::text_width(std::to_string(e), 10)) + 4);
        const bool narrow = s == e || charts::text_width(field.label, label_size) > w - 4 - corners;
        auto fit = narrow ? fit_text(field.label, w - 4, 14, label_size, 0.5 * label_size)
                          : fit_text(field.label, w - 4 - corners, 28, label_size, 0.5 * label_size);
        scene.push(charts::text_at(TextAnchor::Middle, x0 + w / 2, narrow ? y0 + 24 : y0 + 16, std::move(fit.text),
                                   fit.size, text_colour, false));
      }
      if (s == e) {
        scene.push(charts::text_at(TextAnchor::Middle, x0 + w / 2, y0 + 11, std::to_string(s), 10, bit_colour, false));
      } else {
        scene.push(charts::text_at(TextAnchor::Start, x0 + 3, y0 + 11, std::to_string(s), 10, bit_colour, false));
        scene.push(charts::text_at(TextAnchor::End, x0 + w - 3, y0 + 11, std::to_string(e), 10, bit_colour, false));
      }
      if (e >= field.last_bit) break;
      s = e + 1;
    }
  }
  return scene;
}

}  // namespace plovex_diagrams::packet
