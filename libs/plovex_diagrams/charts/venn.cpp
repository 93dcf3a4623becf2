#include "plovex_diagrams/charts/venn.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "plovex_diagrams/charts/chart_common.h"
#include "plovex_diagrams/text_measure.h"

namespace plovex_diagrams::venn {

using charts::trim;
using charts::trim_unquote;

namespace {

struct Pt {
  double x = 0, y = 0;
};
Pt operator+(Pt a, Pt b) { return {a.x + b.x, a.y + b.y}; }
Pt operator-(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
Pt operator*(Pt a, double k) { return {a.x * k, a.y * k}; }
double length(Pt a) { return std::hypot(a.x, a.y); }

// Moves `p` by `distance` away from `from`, never dividing by less than 1.
Pt push_away(Pt p, Pt from, double distance) {
  Pt v = p - from;
  return p + v * (distance / std::max(length(v), 1.0));
}

// Labels already standing, and the search for a free place near the point a
// label wants: rings further and further out, first where `fits` holds, then
// anywhere in the drawing. With the search budget spent a label keeps the
// point it wants.
class LabelSpots {
 public:
  LabelSpots(double width, double height) : width_(width), height_(height) {}
  template <class Fits>
  Pt place(Pt want, double w, double h, Fits&& fits) {
    for (int pass = 0; pass < 2; ++pass)
      for (int ring = 0; ring <= 40; ++ring)
        for (int a = 0; a < (ring == 0 ? 1 : 16); ++a) {
          if (budget_ == 0) return keep(want, w, h);
          const double ang = a * std::numbers::pi / 8;
          const Pt c{want.x + 4 * ring * std::cos(ang), want.y + 4 * ring * std::sin(ang)};
          if (pass == 0 && !fits(c)) continue;
          if (free_at(c, w, h)) return keep(c, w, h);
        }
    return keep(want, w, h);
  }

 private:
  bool free_at(Pt c, double w, double h) {
    // Two units of air beside a label, one above and below.
    const charts::LabelBox b{c.x - w / 2 - 2, c.y - h / 2 - 1, c.x + w / 2 + 2, c.y + h / 2 + 1};
    if (b.left < 0 || b.top < 1 || b.right > width_ || b.bottom > height_ - 1) return false;
    return taken_.clear(b, SIZE_MAX, budget_);
  }
  Pt keep(Pt c, double w, double h) {
    taken_.add({c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2});
    return c;
  }
  double width_, height_;
  charts::TakenBoxes taken_;
  std::size_t budget_ = 4'000'000;
};

}  // namespace

LabelAndSize parse_label_and_size(std::string_view text) {
  std::string_view t = trim(text);
  LabelAndSize out;
  if (t.empty()) return out;
  if (t.front() == '[') {
    std::size_t close = t.find(']');
    if (close == std::string_view::npos) return out;
    out.label = std::string(trim_unquote(t.substr(1, close - 1)));
    if (close + 1 < t.size() && t[close + 1] == ':') out.size = charts::read_number(trim(t.substr(close + 2)));
    return out;
  }
  if (t.front() == ':') out.size = charts::read_number(trim(t.substr(1)));
  return out;
}

std::expected<VennDiagram, ParseError> parse(std::string_view text) {
  VennDiagram diagram;
  bool header = false;
  for (const auto& [raw, offset] : charts::split_lines(text)) {
    std::string_view line = trim(raw);
    if (line.empty() || line.starts_with("%%")) continue;
    if (!header) {
      if (line.size() < 4 || !line.starts_with("venn")) return std::unexpected(charts::line_error(text, offset));
      header = true;
      continue;
    }
    if (line.size() <= 2) continue;
    if (line.size() >= 5 && line.starts_with("title")) {
      diagram.title = std::string(trim_unquote(line.substr(5)));
    } else if (line.size() >= 5 && line.starts_with("style")) {
    } else if (line.starts_with("text")) {
    } else if (line.starts_with("set") || (line.size() >= 5 && line.starts_with("union"))) {
      if (diagram.sets.size() + diagram.unions.size() >= charts::kMaxItems)
        return std::unexpected(charts::limit_error("more than 20000 sets and unions", text, offset));
      if (line.starts_with("set")) {
        std::string_view r = trim(line.substr(3));
        std::size_t cut = r.find('[');
        if (cut == std::string_view::npos) cut = r.find(':');
        VennSet set;
        set.id = std::string(trim_unquote(r.substr(0, cut)));
        LabelAndSize ls = cut == std::string_view::npos ? LabelAndSize{} : parse_label_and_size(r.substr(cut));
        set.label = ls.label.value_or(set.id);
        set.size = ls.size.value_or(10);
        diagram.sets.push_back(std::move(set));
      } else {
        std::string_view r = trim(line.substr(5));
        std::size_t cut = r.find_first_of("[:");
        VennUnion u;
        std::string_view ids = r.substr(0, cut);
        std::size_t start = 0;
        for (;;) {
          std::size_t comma = ids.find(',', start);
          u.sets.emplace_back(
              trim(ids.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
          if (comma == std::string_view::npos) break;
          start = comma + 1;
        }
        LabelAndSize ls = cut == std::string_view::npos ? LabelAndSize{} : parse_label_and_size(r.substr(cut));
        u.label = ls.label;
        const double k = static_cast<double>(u.sets.size());
        u.size = ls.size.value_or(10 / (k * k));
        diagram.unions.push_back(std::move(u));
      }
    }
  }
  if (!header) return std::unexpected(charts::missing_header_error(text));
  return diagram;
}

Scene render(const VennDiagram& diagram, const RenderOptions& options) {
  const std::size_t n = diagram.sets.size();
  if (n == 0) return charts::empty_scene();
  double largest = 0;
  for (const auto& s : diagram.sets)
    if (!std::isnan(s.size)) largest = std::max(largest, s.size);
  const double e = std::max(largest, 1.0);
  std::vector<double> radius(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double size = diagram.sets[i].size;
    radius[i] = size > 0 ? 140 * std::sqrt(size / e) : 0;  // an empty or negative set is a point
  }
  std::vector<Pt> centre(n);
  if (n == 2) {
    const double d = 0.65 * (radius[0] + radius[1]);
    centre[0] = {-d / 2, 0};
    centre[1] = {d / 2, 0};
  } else if (n >= 3) {
    double mean = 0;
    for (double r : radius) mean += r;
    mean /= static_cast<double>(n);
    const double rho = mean * 0.65 * 1.2;
    for (std::size_t k = 0; k < n; ++k) {
      const double t = 2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n) - std::numbers::pi / 2;
      centre[k] = {rho * std::cos(t), rho * std::sin(t)};
    }
  }
  double min_x = centre[0].x - radius[0], max_x = centre[0].x + radius[0];
  double min_y = centre[0].y - radius[0], max_y = centre[0].y + radius[0];
  for (std::size_t i = 0; i < n; ++i) {
    min_x = std::min(min_x, centre[i].x - radius[i]);
    max_x = std::max(max_x, centre[i].x + radius[i]);
    min_y = std::min(min_y, centre[i].y - radius[i]);
    max_y = std::max(max_y, centre[i].y + radius[i]);
  }
  const double h = diagram.title ? 30 : 0;
  Scene scene;
  scene.width = max_x - min_x + 60;
  scene.height = max_y - min_y + 60 + h;
  const Pt shift{30 - min_x, 30 + h - min_y};
  Pt sum;
  for (const Pt& c : centre) sum = sum + c;

  if (diagram.title)
    scene.push(charts::text_at(TextAnchor::Middle, scene.width / 2, 40, *diagram.title, options.text_size(6),
                               options.colour(2), true));
  const double s = options.text_size(1);
  // Labels keep clear of each other and of the title, each inside its own
  // circle where there is room.
  LabelSpots spots(scene.width, scene.height);
  if (diagram.title) {
    const TextSize m = measure_label(*diagram.title, kDefaultMetrics, options.text_size(6));
    spots.place({scene.width / 2, 40}, m.width, m.height, [](Pt) { return true; });
  }
  auto inside = [&](Pt c, std::size_t i) {
    const Pt d = c - (centre[i] + shift);
    return length(d) < radius[i];
  };
  std::vector<Pt> set_label(n);
  for (std::size_t i = 0; i < n; ++i) {
    Pt label = centre[i];
    if (n > 1) {
      const Pt others = (sum - centre[i]) * (1.0 / static_cast<double>(n - 1));
      label = push_away(centre[i], others, 0.35 * radius[i]);
    }
    const TextSize m = measure_label(diagram.sets[i].label, kDefaultMetrics, s);
    set_label[i] = spots.place(label + shift, m.width, m.height, [&](Pt c) { return inside(c, i); });
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Rgba colour = charts::series_colour(i);
    const Pt c = centre[i] + shift;
    Circle circle;
    circle.cx = c.x;
    circle.cy = c.y;
    circle.r = radius[i];
    circle.style = charts::fill_stroke_style(charts::with_alpha(colour, 50), colour, 2);
    scene.push(std::move(circle));
    scene.push(charts::text_at(TextAnchor::Middle, set_label[i].x, set_label[i].y, diagram.sets[i].label, s, colour, true));
  }

  // Union labels. `seen` marks the members of the current union.
  std::vector<std::size_t> seen(n, SIZE_MAX);
  std::unordered_map<std::string_view, std::size_t> first_by_id;
  for (std::size_t i = 0; i < n; ++i) first_by_id.try_emplace(diagram.sets[i].id, i);
  for (std::size_t ui = 0; ui < diagram.unions.size(); ++ui) {
    const VennUnion& u = diagram.unions[ui];
    if (!u.label) continue;
    std::vector<std::size_t> members;
    for (const auto& id : u.sets)
      if (auto it = first_by_id.find(id); it != first_by_id.end()) members.push_back(it->second);
    if (members.empty()) continue;
    Pt p;
    if (members.size() == 2) {
      const Pt ca = centre[members[0]], cb = centre[members[1]];
      const double ra = radius[members[0]], rb = radius[members[1]];
      const Pt b = cb - ca;
      const double q = b.x * b.x + b.y * b.y;
      p = q < 1e-10 ? ca : ca + b * ((ra * ra + q - rb * rb) / (2 * q));
    } else {
      // Weighted by 1 / radius^2; a member of radius 0 would take all the
      // weight, so such members are left out (all of them: a plain mean).
      Pt acc;
      double weight = 0;
      for (std::size_t m : members)
        if (radius[m] > 0) {
          const double w = 1 / (radius[m] * radius[m]);
          acc = acc + centre[m] * w;
          weight += w;
        }
      if (weight > 0 && std::isfinite(weight)) {
        p = acc * (1 / weight);
      } else {
        for (std::size_t m : members) p = p + centre[m];
        p = p * (1.0 / static_cast<double>(members.size()));
      }
    }
    Pt member_sum;
    std::size_t distinct = 0;
    for (std::size_t m : members)
      if (seen[m] != ui) {
        seen[m] = ui;
        member_sum = member_sum + centre[m];
        ++distinct;
      }
    if (distinct < n) {
      const Pt others = (sum - member_sum) * (1.0 / static_cast<double>(n - distinct));
      p = push_away(p, others, 20);
    }
    p = p + shift;
    const TextSize m = measure_label(*u.label, kDefaultMetrics, s - 1);
    p = spots.place(p, m.width, m.height, [&](Pt c) {
      for (std::size_t k : members)
        if (!inside(c, k)) return false;
      return true;
    });
    scene.push(charts::text_at(TextAnchor::Middle, p.x, p.y, *u.label, s - 1, options.colour(2), false));
  }
  return scene;
}

}  // namespace plovex_diagrams::venn
