#include "plovex_diagrams/charts/pie.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "plovex_diagrams/charts/chart_common.h"
#include "plovex_diagrams/text_measure.h"
#include "plovex_diagrams/tokens.h"

namespace plovex_diagrams::pie {

namespace {

const Rgba kPiePalette[12] = {charts::rgb(0x4e79a7), charts::rgb(0xf28e2c), charts::rgb(0xe15759),
                              charts::rgb(0x76b7b2), charts::rgb(0x59a14f), charts::rgb(0xedc949),
                              charts::rgb(0xaf7aa1), charts::rgb(0xff9da7), charts::rgb(0x9c755f),
                              charts::rgb(0xbab0ac), charts::rgb(0x008080), charts::rgb(0xff7f50)};

void skip_spaces(tokens::Cursor& c) {
  while (c.peek() == ' ' || c.peek() == '\t') ++c.pos;
}

// The rest of the line (not its line feed), trimmed.
std::string_view rest_of_line(tokens::Cursor& c) {
  std::size_t lf = c.source.find('\n', c.pos);
  std::size_t end = lf == std::string_view::npos ? c.source.size() : lf;
  std::string_view s = c.source.substr(c.pos, end - c.pos);
  c.pos = end;
  return charts::trim(s);
}

// A quoted label, a colon and a value; the cursor is on the opening quote.
std::optional<PieSlice> read_slice(tokens::Cursor& c) {
  std::size_t close = c.source.find('"', c.pos + 1);
  if (close == std::string_view::npos) return std::nullopt;
  PieSlice slice;
  slice.label = std::string(c.source.substr(c.pos + 1, close - c.pos - 1));
  tokens::Cursor k(c.source, close + 1);
  skip_spaces(k);
  if (k.peek() != ':') return std::nullopt;
  ++k.pos;
  skip_spaces(k);
  std::size_t start = k.pos;
  while (!k.at_end() && ((k.peek() >= '0' && k.peek() <= '9') || k.peek() == '.')) ++k.pos;
  auto v = charts::read_number(c.source.substr(start, k.pos - start));
  if (!v) return std::nullopt;
  slice.value = *v;
  c.pos = k.pos;
  return slice;
}

// A percentage's box by its centre.
struct Box {
  double cx = 0, cy = 0, width = 0, height = 0;
  bool meets(const Box& o) const {
    return std::abs(cx - o.cx) < (width + o.width) / 2 && std::abs(cy - o.cy) < (height + o.height) / 2;
  }
};

// A percentage drawn outside the pie: the scene item and its slice's middle angle.
struct OutsideLabel {
  std::size_t item = 0;
  double angle = 0, width = 0, height = 0;
};

// Outside percentages stand beside the arc of their slice, right of the pie
// from the right half and left of it from the left half; on each side they
// are spread downward in the order they stand so that none meets another
// nor reaches above `top` (the title's foot), and each moves out until it
// keeps clear of the circle.
void place_outside(Scene& scene, const std::vector<OutsideLabel>& labels, double cx, double cy, double r,
                   double top) {
  constexpr double kGap = 6;
  for (int side : {1, -1}) {
    struct Placed {
      std::size_t item;
      double y, width, height;
    };
    std::vector<Placed> column;
    for (const auto& l : labels) {
      const double c = std::cos(l.angle);
      if ((c >= 0) != (side == 1)) continue;
      column.push_back({l.item, cy + (r + kGap) * std::sin(l.angle), l.width, l.height});
    }
    std::stable_sort(column.begin(), column.end(), [](const Placed& p, const Placed& q) { return p.y < q.y; });
    for (std::size_t i = 0; i < column.size(); ++i) {
      const double least = i == 0 ? top + column[i].height / 2
                                  : column[i - 1].y + (column[i - 1].height + column[i].height) / 2;
      column[i].y = std::max(column[i].y, least);
    }
    for (const auto& p : column) {
      // Nearest point of the text's box to the centre, vertically.
      const double near_y = std::clamp(cy, p.y - p.height / 2, p.y + p.height / 2);
      const double dy = near_y - cy, reach = r + kGap;
      const double dx = std::abs(dy) < reach ? std::sqrt(reach * reach - dy * dy) : 0;
      auto& t = std::get<Text>(scene.items[p.item].value);
      t.anchor = side == 1 ? TextAnchor::Start : TextAnchor::End;
      t.x = cx + side * std::max(dx, kGap);  // columns below the pie keep apart
      t.y = p.y;
    }
  }
}

}  // namespace

std::expected<PieChart, ParseError> parse(std::string_view text) {
  tokens::Cursor c(text);
  tokens::repeat(c);
  if (!c.starts_with("pie")) return std::unexpected(ParseError::unexpected(c.pos, text));
  c.pos += 3;
  PieChart chart;
  skip_spaces(c);
  if (c.remaining() >= 8 && c.starts_with("showData")) {
    chart.show_data = true;
    c.pos += 8;
  }
  skip_spaces(c);
  if (c.starts_with("title")) {
    c.pos += 5;
    skip_spaces(c);
    std::string_view t = rest_of_line(c);
    if (!t.empty()) chart.title = std::string(t);
  }
  for (;;) {
    tokens::repeat(c);
    if (c.at_end()) break;
    if (c.starts_with("title")) {
      c.pos += 5;
      skip_spaces(c);
      std::string_view t = rest_of_line(c);
      if (!t.empty()) chart.title = std::string(t);
      continue;
    }
    if (c.peek() == '"') {
      std::size_t quote = c.pos;
      if (auto slice = read_slice(c)) {
        if (chart.slices.size() >= charts::kMaxItems)
          return std::unexpected(charts::limit_error("more than 20000 slices", text, quote));
        chart.slices.push_back(std::move(*slice));
        continue;
      }
      c.pos = quote;
    }
    std::size_t lf = text.find('\n', c.pos);
    c.pos = lf == std::string_view::npos ? text.size() : lf + 1;
  }
  return chart;
}

std::vector<PieSliceRegion> slice_regions(const std::vector<LegendBox>& legend_boxes,
                                          const std::vector<std::pair<double, double>>& angles) {
  std::vector<PieSliceRegion> out;
  std::size_t n = std::min(legend_boxes.size(), angles.size());
  for (std::size_t i = 0; i < n; ++i) {
    PieSliceRegion r;
    r.legend = legend_boxes[i];
    r.index = i;
    r.start_angle = angles[i].first;
    r.end_angle = angles[i].second;
    out.push_back(r);
  }
  return out;
}

std::pair<Scene, std::vector<PieSliceRegion>> render(const PieChart& chart, const RenderOptions& options) {
  double total = 0;
  for (const auto& s : chart.slices) total += s.value;
  if (chart.slices.empty() || !(total > 0)) return {charts::empty_scene(100, 100), {}};

  constexpr double kCx = 180, kCy = 200, kR = 140;
  const double ls = options.text_size(2);
  const Rgba text_colour = options.colour(2);
  Scene scene;
  scene.width = 580;
  scene.height = 380;
  double title_foot = 0;
  if (chart.title) {
    // A long title wraps (or gets smaller) over the drawing's width and
    // moves right as far as it needs to start inside the drawing.
    const double size = options.text_size(6);
    FittedText title = fit_text(*chart.title, scene.width - 20, 44, size, std::min(size, 12.0));
    const double x = std::max(180.0, title.measured.width / 2 + 10);
    title_foot = 30 + title.measured.height / 2 + 2;
    scene.push(charts::text_at(TextAnchor::Middle, x, 30, std::move(title.text), title.size, text_colour, true));
  }

  std::vector<std::pair<double, double>> angles;
  std::optional<Box> first_inside, last_inside;
  std::vector<OutsideLabel> outside;
  double a = -std::numbers::pi / 2;
  for (std::size_t i = 0; i < chart.slices.size(); ++i) {
    const Rgba colour = kPiePalette[i % 12];
    double f = chart.slices[i].value / total;
    if (!(f >= 0.001)) {
      angles.emplace_back(a, a);
      continue;
    }
    double g = f * 2 * std::numbers::pi;
    double a1 = a + g;
    angles.emplace_back(a, a1);
    ShapeStyle st = charts::fill_stroke_style(colour, options.background, 2);
    if (a1 - a >= 2 * std::numbers::pi - 1e-10) {
      Circle circle;
      circle.cx = kCx;
      circle.cy = kCy;
      circle.r = kR;
      circle.style = st;
      scene.push(std::move(circle));
    } else {
      Path p;
      ArcTo arc;
      arc.rx = kR;
      arc.ry = kR;
      arc.large_arc = std::abs(a1 - a) > std::numbers::pi;
      arc.sweep = true;
      arc.x = kCx + kR * std::cos(a1);
      arc.y = kCy + kR * std::sin(a1);
      p.segments = {MoveTo{kCx, kCy}, LineTo{kCx + kR * std::cos(a), kCy + kR * std::sin(a)}, arc, Close{}};
      p.style = st;
      scene.push(std::move(p));
    }
    double m = a + g / 2;
    std::string percent = charts::whole_number_text(f * 100) + "%";
    const TextSize size = measure_label(percent, kDefaultMetrics, ls);
    const Box inside{kCx + 91 * std::cos(m), kCy + 91 * std::sin(m), size.width, size.height};
    // A slice too thin for its percentage (where it stands it is narrower
    // than the text, so the white text would run over the slices beside it,
    // or the text would meet the one before, or the first one when the pie
    // closes) has it outside, beside its arc.
    const double room = g >= std::numbers::pi ? 2 * 91 : 2 * 91 * std::sin(g / 2);
    const bool crowded = room < size.width || (last_inside && inside.meets(*last_inside)) ||
                         (first_inside && inside.meets(*first_inside));
    if (!crowded) {
      scene.push(charts::text_at(TextAnchor::Middle, inside.cx, inside.cy, std::move(percent), ls,
                                 charts::rgb(0xffffff), true));
      last_inside = inside;
      if (!first_inside) first_inside = inside;
    } else {
      outside.push_back({scene.items.size(), m, size.width, size.height});
      scene.push(charts::text_at(TextAnchor::Start, 0, 0, std::move(percent), ls, text_colour, true));
    }
    a = a1;
  }
  place_outside(scene, outside, kCx, kCy, kR, title_foot);

  const double rh = std::max(1.4 * ls, 20.0);
  const double y0 = std::max(200 - static_cast<double>(chart.slices.size()) * rh / 2, 60.0);
  std::vector<LegendBox> boxes;
  for (std::size_t i = 0; i < chart.slices.size(); ++i) {
    const auto& s = chart.slices[i];
    double y = y0 + static_cast<double>(i) * rh;
    scene.push(charts::rect_at(366, y + 6, 12, 12, 2, charts::fill_style(kPiePalette[i % 12])));
    std::string label = s.label;
    if (chart.show_data) label += " [" + charts::shortest_number_text(s.value) + "]";
    double w = charts::text_width(label, ls);
    LegendBox box{360 + (w + 20) / 2, y + 6, w + 20, rh};
    scene.width = std::max(scene.width, box.cx + box.width / 2 + 20);
    scene.height = std::max(scene.height, box.cy + box.height / 2 + 20);
    boxes.push_back(box);
    scene.push(charts::text_at(TextAnchor::Start, 380, y + 6, std::move(label), ls, text_colour, false));
  }
  auto [dx, dy] = charts::keep_texts_in_view(scene);
  auto regions = slice_regions(boxes, angles);
  for (auto& r : regions) {
    r.legend.cx += dx;
    r.legend.cy += dy;
    r.pie_cx += dx;
    r.pie_cy += dy;
  }
  return {std::move(scene), std::move(regions)};
}

Scene render_scene(const PieChart& chart, const RenderOptions& options) { return render(chart, options).first; }

}  // namespace plovex_diagrams::pie
