#include "plovex_diagrams/charts/venn.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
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

// Where a w x h box centred at c stands to a circle: wholly inside it (with
// a unit to spare), wholly outside it, or across its outline.
enum class Side : std::uint8_t { Inside, Outside, Across };
Side side_of(Pt c, double w, double h, Pt centre, double r) {
  const double dx = std::abs(c.x - centre.x), dy = std::abs(c.y - centre.y);
  if (std::hypot(dx + w / 2, dy + h / 2) < r - 1) return Side::Inside;
  const double nx = std::max(0.0, dx - w / 2), ny = std::max(0.0, dy - h / 2);
  if (std::hypot(nx, ny) > r + 1) return Side::Outside;
  return Side::Across;
}

// Whether the segment from a to b meets the box from (l, t) to (r, bt).
bool segment_meets(Pt a, Pt b, double l, double t, double r, double bt) {
  double t0 = 0, t1 = 1;
  const double d[2] = {b.x - a.x, b.y - a.y}, lo[2] = {l - a.x, t - a.y}, hi[2] = {r - a.x, bt - a.y};
  for (int k = 0; k < 2; ++k) {
    if (std::abs(d[k]) < 1e-12) {
      if (lo[k] > 0 || hi[k] < 0) return false;
      continue;
    }
    double e0 = lo[k] / d[k], e1 = hi[k] / d[k];
    if (e0 > e1) std::swap(e0, e1);
    t0 = std::max(t0, e0), t1 = std::min(t1, e1);
  }
  return t0 < t1;
}

// Where a leader from a name's box centred at c (w x h) to the point `to`
// leaves the box, two units out.
Pt leader_start(Pt c, double w, double h, Pt to) {
  const Pt d = to - c;
  const double k = std::min(w / 2 / std::max(std::abs(d.x), 1e-9), h / 2 / std::max(std::abs(d.y), 1e-9));
  return c + d * std::min(1.0, k + 2 / std::max(length(d), 1.0));
}

// The text broken into two lines at the blank nearest its middle, or the
// text itself when it has no blank.
std::string two_lines(const std::string& text) {
  std::size_t best = std::string::npos;
  for (std::size_t i = text.find(' '); i != std::string::npos; i = text.find(' ', i + 1))
    if (best == std::string::npos || std::abs(static_cast<double>(i) - text.size() / 2.0) <
                                         std::abs(static_cast<double>(best) - text.size() / 2.0))
      best = i;
  if (best == std::string::npos) return text;
  std::string out = text;
  out[best] = '\n';
  return out;
}

// Labels already standing, and the search for a free place near the point a
// label wants: rings further and further out, first where `fits` holds, then
// anywhere in the drawing. With the search budget spent a label keeps the
// point it wants.
class LabelSpots {
 public:
  LabelSpots(double width, double height) : width_(width), height_(height) {}
  // The nearest free place where `fits` holds, on rings out to `reach`
  // (ever more places round the larger rings), or none.
  // Each place tried costs `cost` of the search budget. With `beyond`, a
  // place may lie that far outside the drawing (which then grows).
  template <class Fits>
  std::optional<Pt> try_place(Pt want, double w, double h, double reach, std::size_t cost, double beyond, Fits&& fits) {
    beyond_ = beyond;
    struct Reset {
      double& b;
      ~Reset() { b = 0; }
    } reset{beyond_};
    for (int ring = 0; ring * 3 <= reach; ++ring) {
      const int around = ring == 0 ? 1 : std::max(16, 4 * ring);
      for (int a = 0; a < around; ++a) {
        if (budget_ < cost) return std::nullopt;
        budget_ -= cost;
        const double ang = 2 * std::numbers::pi * a / around;
        const Pt c{want.x + 3 * ring * std::cos(ang), want.y + 3 * ring * std::sin(ang)};
        if (fits(c) && free_at(c, w, h)) return keep(c, w, h);
      }
    }
    return std::nullopt;
  }

  // Marks a w x h box at c as taken.
  void take(Pt c, double w, double h) { keep(c, w, h); }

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
    if (b.left < -beyond_ || b.top < 1 - beyond_ || b.right > width_ + beyond_ || b.bottom > height_ - 1 + beyond_)
      return false;
    return taken_.clear(b, SIZE_MAX, budget_);
  }
  Pt keep(Pt c, double w, double h) {
    taken_.add({c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2});
    return c;
  }
  double width_, height_, beyond_ = 0;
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
  // A label is drawn where no outline runs through it: in its own region
  // (inside the circles it names, outside the others) when there is room
  // there, at its size, broken into two lines or smaller. Failing that a
  // set's name stands just outside every circle, beside its own, in its
  // colour, and only then inside its circle over others; an overlap's name
  // stands inside its circles over others, and only then outside every
  // circle, with a leader line to its region. Past kFittedSets sets the
  // circles are too many to test; a label then stands where its centre is
  // inside its circles.
  constexpr std::size_t kFittedSets = 16;
  Pt lo{0, 0}, hi{scene.width, scene.height};
  enum Level { kOwnRegion, kOverOthers, kOutside };
  struct Fitted {
    Pt at;
    std::string text;
    double size;
    bool outside = false;
  };
  std::vector<std::array<double, 4>> names;  // the boxes of the names placed
  auto fit_label = [&](Pt want, const std::string& text, double size, const std::vector<std::size_t>& members,
                       bool is_set) -> Fitted {
    if (n > kFittedSets) {
      const TextSize m = measure_label(text, kDefaultMetrics, size);
      return {spots.place(want, m.width, m.height,
                          [&](Pt c) {
                            for (std::size_t k : members)
                              if (!inside(c, k)) return false;
                            return true;
                          }),
              text, size};
    }
    std::vector<bool> member(n, false);
    for (std::size_t k : members) member[k] = true;
    const std::string broken = two_lines(text);
    const std::pair<std::string, double> forms[] = {
        {text, size}, {broken, size}, {text, 0.85 * size}, {broken, 0.85 * size}, {broken, 0.7 * size}};
    double reach = 0;
    for (std::size_t k = 0; k < n; ++k) reach = std::max(reach, 2 * radius[k]);
    const Level order[2][3] = {{kOwnRegion, kOverOthers, kOutside}, {kOwnRegion, kOutside, kOverOthers}};
    for (Level level : order[is_set ? 1 : 0])
      for (const auto& [t, sz] : forms) {
        if (level == kOutside && sz < size && t == text) continue;
        const TextSize m = measure_label(t, kDefaultMetrics, sz);
        const double w = m.width + 4, h = m.height;
        auto fits = [&](Pt c) {
          for (std::size_t k = 0; k < n; ++k) {
            const Side side = side_of(c, w, h, centre[k] + shift, radius[k]);
            if (side == Side::Across) return false;
            const bool wrong = level == kOutside ? side != Side::Outside
                               : member[k]       ? side != Side::Inside
                                                 : level == kOwnRegion && side != Side::Outside;
            if (wrong) return false;
          }
          // An overlap's name outside has a leader to `want`, which passes
          // no other name.
          if (level == kOutside && !is_set) {
            const Pt from = leader_start(c, m.width, m.height, want);
            for (const auto& b : names)
              if (segment_meets(from, want, b[0], b[1], b[2], b[3])) return false;
          }
          return true;
        };
        const bool out = level == kOutside;
        if (auto at = spots.try_place(want, m.width, m.height, out ? 1.5 * reach : reach, n + 1, out ? 160 : 0, fits)) {
          // The drawing grows to hold a name placed outside it.
          lo.x = std::min(lo.x, at->x - m.width / 2 - 10), lo.y = std::min(lo.y, at->y - m.height / 2 - 10);
          hi.x = std::max(hi.x, at->x + m.width / 2 + 10), hi.y = std::max(hi.y, at->y + m.height / 2 + 10);
          names.push_back({at->x - m.width / 2, at->y - m.height / 2, at->x + m.width / 2, at->y + m.height / 2});
          if (out && !is_set) {
            // Later names keep off the leader.
            const Pt from = leader_start(*at, m.width, m.height, want), d = want - from;
            const int steps = static_cast<int>(std::min(200.0, length(d) / 4));
            for (int k = 0; k <= steps; ++k) spots.take(from + d * (k / std::max(1.0, double(steps))), 2, 2);
          }
          return {*at, t, sz, out};
        }
      }
    const TextSize m = measure_label(text, kDefaultMetrics, size);
    const Pt at = spots.place(want, m.width, m.height, [](Pt) { return true; });
    names.push_back({at.x - m.width / 2, at.y - m.height / 2, at.x + m.width / 2, at.y + m.height / 2});
    return {at, text, size};
  };
  std::vector<Fitted> set_label;
  set_label.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    Pt label = centre[i];
    if (n > 1) {
      const Pt others = (sum - centre[i]) * (1.0 / static_cast<double>(n - 1));
      label = push_away(centre[i], others, 0.35 * radius[i]);
    }
    set_label.push_back(fit_label(label + shift, diagram.sets[i].label, s, {i}, true));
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
    scene.push(charts::text_at(TextAnchor::Middle, set_label[i].at.x, set_label[i].at.y, std::move(set_label[i].text),
                               set_label[i].size, colour, true));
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
    Fitted f = fit_label(p + shift, *u.label, s - 1, members, false);
    if (f.outside) {
      // The leader runs from the edge of the name's box to its region.
      const TextSize m = measure_label(f.text, kDefaultMetrics, f.size);
      const Pt to = p + shift, from = leader_start(f.at, m.width, m.height, to);
      if (length(to - f.at) > length(from - f.at)) {
        Path leader;
        leader.segments = {MoveTo{from.x, from.y}, LineTo{to.x, to.y}};
        leader.style.stroke = options.colour(2);
        leader.style.stroke_width = 1;
        scene.push(std::move(leader));
      }
    }
    scene.push(charts::text_at(TextAnchor::Middle, f.at.x, f.at.y, std::move(f.text), f.size, options.colour(2), false));
  }
  if (lo.x < 0 || lo.y < 0 || hi.x > scene.width || hi.y > scene.height) {
    Group moved;
    moved.transform = {GroupTransform::Kind::Translate, -lo.x, -lo.y, 0};
    for (auto& item : scene.items) moved.children.push_back(std::move(item));
    scene.items.clear();
    scene.push(std::move(moved));
    scene.width = hi.x - lo.x;
    scene.height = hi.y - lo.y;
  }
  return scene;
}

}  // namespace plovex_diagrams::venn
