// User-journey reader and renderer.
#include "plovex_diagrams/journey/journey.h"

#include <algorithm>
#include <unordered_map>

#include "plovex_diagrams/charts/chart_common.h"
#include "plovex_diagrams/text_measure.h"
#include "plovex_diagrams/timeline/timeline.h"

namespace plovex_diagrams::journey {

namespace {

// Accepts an optional '+' and decimal digits. Empty text, a bare '+', any other character or a
// value above 255 gives the default 3, while 6 to 255 are cut to 5: "9" gives 5 but "300" gives 3.
// Testing the limit after each digit also keeps v from overflowing.
std::uint8_t score_value(std::string_view t) {
  std::size_t i = !t.empty() && t.front() == '+' ? 1 : 0;
  if (i == t.size()) return 3;
  unsigned v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return 3;
    v = v * 10 + static_cast<unsigned>(t[i] - '0');
    if (v > 255) return 3;
  }
  return static_cast<std::uint8_t>(std::min(v, 5u));
}

// Both callers pass an add of (1 - k) * 255, which mixes the colour with white: at k = 0.12 a
// channel of 100 becomes 12 + 224.4, truncated to 236. The result is opaque whatever the alpha of
// c.
Rgba tint(Rgba c, double k, double add) {
  auto f = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(k * v + add, 0.0, 255.0)); };
  return Rgba{f(c.r), f(c.g), f(c.b), 255};
}

Circle circle(double x, double y, double r, ShapeStyle st) { return Circle{x, y, r, std::move(st)}; }

}  // namespace

std::expected<JourneyDiagram, ParseError> parse(std::string_view text) {
  JourneyDiagram d;
  bool header = false;
  std::optional<JourneySection> current;
  std::size_t tasks = 0;
  for (const auto& sl : charts::split_lines(text)) {
    std::string_view l = charts::trim(sl.text);
    if (l.empty() || (l.size() >= 2 && l.starts_with("%%"))) continue;
    if (!header) {
      // Only the prefix is compared, so text after the word is ignored. The error marks the first
      // byte of the offending line, not of the whole text.
      if (l.size() < 7 || !l.starts_with("journey"))
        return std::unexpected(
            ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), sl.offset, sl.offset + 1, text));
      header = true;
      continue;
    }
    // Keywords match as bare prefixes and are tested before the colon: "titles" sets the title
    // "s", and "section A: 5" opens a section named "A: 5". A later title replaces an earlier one.
    if (l.size() >= 5 && l.starts_with("title")) {
      d.title = std::string(charts::trim(l.substr(5)));
    } else if (l.size() >= 7 && l.starts_with("section")) {
      // Sections and tasks share this counter; the 5000th is accepted and the next one refused.
      if (++tasks > kMaxTasks)
        return std::unexpected(charts::limit_error("more than 5000 journey sections and tasks", text, sl.offset));
      if (current) d.sections.push_back(std::move(*current));
      current = JourneySection{std::string(charts::trim(l.substr(7))), {}};
    } else if (std::size_t colon = l.find(':'); colon != std::string_view::npos) {
      if (++tasks > kMaxTasks) return std::unexpected(charts::limit_error("more than 5000 journey sections and tasks", text, sl.offset));
      JourneyTask t;
      t.name = std::string(charts::trim(l.substr(0, colon)));
      std::string_view rest = l.substr(colon + 1);
      std::size_t second = rest.find(':');
      // Without a second colon, substr takes the whole rest as the score. Any colon after the
      // second belongs to the actor list.
      t.score = score_value(charts::trim(rest.substr(0, second)));
      if (second != std::string_view::npos) t.actors = split_trimmed(rest.substr(second + 1), ',');
      // Tasks ahead of the first section line go into a section with an empty name.
      if (!current) current = JourneySection{};
      current->tasks.push_back(std::move(t));
    }
  }
  if (!header)
    return std::unexpected(
        ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), 0, std::min<std::size_t>(text.size(), 10), text));
  // A section is stored when the next one starts, so the last one still has to be added here.
  if (current) d.sections.push_back(std::move(*current));
  return d;
}

std::vector<std::string> actor_names(const JourneyDiagram& d) {
  std::vector<std::string> out;
  // The keys view strings inside d, which stays unchanged. Views into out would dangle once
  // push_back moves its strings.
  std::unordered_map<std::string_view, std::size_t> seen;
  for (const auto& s : d.sections)
    for (const auto& t : s.tasks)
      for (const auto& a : t.actors)
        if (seen.emplace(a, out.size()).second) out.push_back(a);
  return out;
}

Scene render(const JourneyDiagram& d, const RenderOptions& o) {
  std::size_t task_count = 0;
  for (const auto& s : d.sections) task_count += s.tasks.size();
  if (d.sections.empty() || task_count == 0) return charts::empty_scene();
  const double c = d.title ? 30 : 0;
  const double T = static_cast<double>(task_count), S = static_cast<double>(d.sections.size());
  Scene scene;
  // Three tasks in two sections give 390 + 20 + 50 = 460: a margin of 30 on either side, counting
  // the gap of 10 that follows the last box.
  scene.width = 130 * T + 20 * (S - 1) + 50;
  scene.height = c + 308;  // room for the legend text below its dots
  scene.items.reserve(1 + 2 * d.sections.size() + 12 * task_count);
  if (d.title)
    scene.push(charts::text_at(TextAnchor::Middle, scene.width / 2, 30, *d.title, o.text_size(6), o.colour(2), true));

  std::vector<std::string> actors = actor_names(d);
  // The keys view the strings in actors, so that vector must not change from here on. It holds
  // every actor of every task, so the lookup with at() below finds each one, and dot and legend
  // share a colour.
  std::unordered_map<std::string_view, std::size_t> actor_index;
  for (std::size_t i = 0; i < actors.size(); ++i) actor_index.emplace(actors[i], i);
  const double name_size = o.text_size(4);

  double x = 30;
  for (std::size_t k = 0; k < d.sections.size(); ++k) {
    const auto& sec = d.sections[k];
    Rgba ck = charts::series_colour(k);
    // A section without tasks keeps only its gap: no band, no name.
    if (!sec.tasks.empty()) {
      double w = 130 * static_cast<double>(sec.tasks.size()) - 10;
      Rect band{x + w / 2, c + 34, w, 28, 4, 4, {}};
      band.style.fill = tint(ck, 0.12, 224.4);
      scene.push(std::move(band));
      scene.push(charts::text_at(TextAnchor::Middle, x + w / 2, c + 34, sec.name, o.text_size(1), ck, true));
    }
    for (std::size_t j = 0; j < sec.tasks.size(); ++j) {
      const auto& t = sec.tasks[j];
      // X is the centre of the box. Each score point lifts the face by 24: with no title, score 0
      // sits at 256 and score 5 at 136.
      const double X = x + 60 + 130 * static_cast<double>(j), Y = c + 256 - 24 * static_cast<double>(t.score);
      Rect box{X, c + 72, 120, 32, 4, 4, {}};
      box.style.stroke = ck;
      box.style.stroke_width = 1;
      box.style.fill = tint(ck, 0.084, 233.58);
      scene.push(std::move(box));
      {
        auto fit = fit_text(t.name, 112, 30, name_size, 0.6 * name_size);
        scene.push(charts::text_at(TextAnchor::Middle, X, c + 72, std::move(fit.text), fit.size, o.colour(2), false));
      }
      Path line;
      // At score 5 the line ends at c + 136 and lies wholly within the face, whose radius of 12
      // reaches up to c + 124.
      line.segments = {MoveTo{X, c + 124}, LineTo{X, Y}};
      line.style.stroke = o.colour(22);
      line.style.stroke_width = 1;
      line.style.dash_array = std::vector<double>{4, 3};
      scene.push(std::move(line));
      ShapeStyle face;
      face.fill = o.colour(24);
      face.stroke = ck;
      face.stroke_width = 1.5;
      scene.push(circle(X, Y, 12, face));
      ShapeStyle eye;
      eye.fill = o.colour(25);
      scene.push(circle(X - 3.5, Y - 3, 1.5, eye));
      scene.push(circle(X + 3.5, Y - 3, 1.5, eye));
      const double m = Y + 3;
      Path mouth;
      // y grows downwards, so control points below the ends make a smile for 4 and 5, and control
      // points above them a frown for 0 to 2.
      if (t.score >= 4) mouth.segments = {MoveTo{X - 4, m}, CubicTo{X - 2, m + 4, X + 2, m + 4, X + 4, m}};
      else if (t.score == 3) mouth.segments = {MoveTo{X - 4, m + 1}, LineTo{X + 4, m + 1}};
      else mouth.segments = {MoveTo{X - 4, m + 3}, CubicTo{X - 2, m - 1, X + 2, m - 1, X + 4, m + 3}};
      mouth.style.stroke = o.colour(25);
      mouth.style.stroke_width = 1.5;
      scene.push(std::move(mouth));
      const double s = static_cast<double>(t.actors.size());
      for (std::size_t u = 0; u < t.actors.size(); ++u) {
        ShapeStyle dot;
        dot.fill = charts::series_colour(actor_index.at(t.actors[u]));
        // Dots stand 14 apart and centred on the box: three actors give X - 14, X and X + 14.
        scene.push(circle(X - 7 * (s - 1) + 14 * static_cast<double>(u), c + 108, 5, dot));
      }
    }
    // An empty section still advances by 20, which matches the gaps counted in the scene width.
    x += 130 * static_cast<double>(sec.tasks.size()) + 20;
  }

  double v = 30;
  for (std::size_t i = 0; i < actors.size(); ++i) {
    ShapeStyle dot;
    dot.fill = charts::series_colour(i);
    scene.push(circle(v + 5, c + 296, 5, dot));
    scene.push(charts::text_at(TextAnchor::Start, v + 14, c + 296, actors[i], name_size, o.colour(2), false));
    // The text starts 14 after v, so adding 26 to its width leaves 12 before the next dot.
    v += measure_text(actors[i], kDefaultMetrics, name_size).width + 26;
  }
  return scene;
}

std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t /*direction_override*/) {
  auto d = parse(masked_text);
  if (!d) return std::unexpected(d.error());
  return render(*d, options);
}

}  // namespace plovex_diagrams::journey
