// Timeline reader and renderer.
#include "plovex_diagrams/timeline/timeline.h"

#include <algorithm>

#include "plovex_diagrams/charts/chart_common.h"
#include "plovex_diagrams/tokens.h"

namespace plovex_diagrams {

// Pieces that are empty after trimming are dropped, so " : Press" split at ':' gives just "Press",
// and an empty text gives an empty list. The pieces are copies and do not depend on the text
// afterwards.
std::vector<std::string> split_trimmed(std::string_view text, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(sep, start);
    std::string_view piece = tokens::trim(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (!piece.empty()) out.emplace_back(piece);
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

}  // namespace plovex_diagrams

namespace plovex_diagrams::timeline {

namespace {

// Drops a section that has neither periods nor a name, so a text opening with a section header
// gets no blank section before it. A name that is present but empty keeps the section. The reset
// gives the next section a fresh start after the move.
void close_section(TimelineDiagram& d, TimelineSection& current) {
  if (!current.periods.empty() || current.name) d.sections.push_back(std::move(current));
  current = TimelineSection{};
}

double width_at(std::string_view text, double size) { return measure_text(text, kDefaultMetrics, size).width; }

ShapeStyle line_style(const RenderOptions& o, double width, bool dashed) {
  ShapeStyle s;
  s.stroke = o.colour(3);
  s.stroke_width = width;
  if (dashed) s.dash_array = std::vector<double>{4, 3};
  return s;
}

Path line(double x1, double y1, double x2, double y2, ShapeStyle style) {
  Path p;
  p.segments = {MoveTo{x1, y1}, LineTo{x2, y2}};
  p.style = std::move(style);
  return p;
}

Circle dot(double x, double y, Rgba c) {
  Circle d{x, y, 4, {}};
  d.style.fill = c;
  return d;
}

// Grows the scene (and moves everything right or down when something
// reaches past the left or top edge) so that every drawn item, labels
// included, lies inside the declared size.
void fit_scene(Scene& scene, std::vector<TimelineRegion>& regions) {
  // Starting from 0 and the declared size means the scene can grow but never shrink. Stroke widths
  // are not counted.
  double lo_x = 0, lo_y = 0, hi_x = scene.width, hi_y = scene.height;
  auto cover = [&](double x0, double y0, double x1, double y1) {
    lo_x = std::min(lo_x, x0);
    lo_y = std::min(lo_y, y0);
    hi_x = std::max(hi_x, x1);
    hi_y = std::max(hi_y, y1);
  };
  for (const auto& item : scene.items) {
    if (auto* r = std::get_if<Rect>(&item.value)) {
      cover(r->cx - r->width / 2, r->cy - r->height / 2, r->cx + r->width / 2, r->cy + r->height / 2);
    } else if (auto* c = std::get_if<Circle>(&item.value)) {
      cover(c->cx - c->r, c->cy - c->r, c->cx + c->r, c->cy + c->r);
    } else if (auto* p = std::get_if<Path>(&item.value)) {
      for (const auto& seg : p->segments) {
        if (auto* m = std::get_if<MoveTo>(&seg)) cover(m->x, m->y, m->x, m->y);
        else if (auto* l = std::get_if<LineTo>(&seg)) cover(l->x, l->y, l->x, l->y);
      }
    } else if (auto* t = std::get_if<Text>(&item.value)) {
      // Labels are measured in the markup-aware form and centred vertically on y. Example: a
      // middle-anchored label 100 wide at x = 20 reaches -30, so everything moves right by 30 and
      // the width grows by 30.
      TextSize size = measure_label(t->text, kDefaultMetrics, t->font.size);
      double x0 = t->anchor == TextAnchor::Start ? t->x : t->anchor == TextAnchor::End ? t->x - size.width : t->x - size.width / 2;
      cover(x0, t->y - size.height / 2, x0 + size.width, t->y + size.height / 2);
    }
  }
  // lo_x and lo_y are at most 0, so the shift only goes right and down. The size is updated before
  // the early return because growth to the right or bottom needs no shift.
  const double dx = -lo_x, dy = -lo_y;
  scene.width = hi_x - lo_x;
  scene.height = hi_y - lo_y;
  if (dx == 0 && dy == 0) return;
  for (auto& item : scene.items) {
    if (auto* r = std::get_if<Rect>(&item.value)) {
      r->cx += dx;
      r->cy += dy;
    } else if (auto* c = std::get_if<Circle>(&item.value)) {
      c->cx += dx;
      c->cy += dy;
    } else if (auto* p = std::get_if<Path>(&item.value)) {
      for (auto& seg : p->segments) {
        if (auto* m = std::get_if<MoveTo>(&seg)) {
          m->x += dx;
          m->y += dy;
        } else if (auto* l = std::get_if<LineTo>(&seg)) {
          l->x += dx;
          l->y += dy;
        }
      }
    } else if (auto* t = std::get_if<Text>(&item.value)) {
      t->x += dx;
      t->y += dy;
    }
  }
  // Regions move by the same amount as the items, otherwise they would no longer lie over the
  // boxes they describe.
  for (auto& r : regions) {
    r.x += dx;
    r.y += dy;
  }
}

}  // namespace

// Reads the header, an optional direction, then one statement per line. Periods collect in
// current, which joins the diagram when the next section header or the end of the text closes it.
// The first error ends the parse and no partial diagram is returned.
std::expected<TimelineDiagram, ParseError> parse(std::string_view text) {
  tokens::Cursor c(text);
  tokens::repeat(c);
  if (!c.starts_with("timeline"))
    return std::unexpected(ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), c.pos, c.pos, text));
  c.pos += 8;
  while (c.peek() == ' ' || c.peek() == '\t') ++c.pos;
  TimelineDiagram d;
  // Any other word after the header, RL and BT included, is left unread and becomes the first
  // statement, while the direction keeps its default.
  if (c.remaining() >= 2) {
    if (c.starts_with("LR")) {
      c.pos += 2;
    } else if (c.starts_with("TD") || c.starts_with("TB")) {
      c.pos += 2;
      d.direction = Direction::TB;
    }
  }
  TimelineSection current;
  std::size_t items = 0;
  for (;;) {
    tokens::repeat(c);
    if (c.at_end()) break;
    // Kept before the cursor moves on, so that a limit error points at the line that passed the
    // limit.
    std::size_t line_start = c.pos;
    std::string_view rest = c.rest();
    std::size_t lf = rest.find('\n');
    std::string_view raw = lf == std::string_view::npos ? rest : rest.substr(0, lf);
    c.pos += lf == std::string_view::npos ? rest.size() : lf + 1;
    // Trimming also removes the carriage return of a CRLF line end.
    std::string_view l = tokens::trim(raw);
    if (l.empty()) continue;
    // Just the prefix is compared, with no word boundary, so a period cannot start with "title" or
    // "section". A later title replaces an earlier one.
    if (l.size() >= 5 && l.starts_with("title")) {
      d.title = std::string(tokens::trim(l.substr(5)));
    } else if (l.size() >= 7 && l.starts_with("section")) {
      if (++items > kMaxItems)
        return std::unexpected(charts::limit_error("more than 5000 timeline sections, periods and events", text, line_start));
      // The old section must be closed before the name is set, or the new name would land on the
      // section that is ending.
      close_section(d, current);
      current.name = std::string(tokens::trim(l.substr(7)));
    } else {
      TimelinePeriod p;
      std::size_t colon = l.find(':');
      // Without a colon the length is npos and the whole line becomes the period text. "2021 :
      // Launch : Press" gives the text "2021" and two events.
      p.text = std::string(tokens::trim(l.substr(0, colon)));
      if (colon != std::string_view::npos) p.events = split_trimmed(l.substr(colon + 1), ':');
      // A period costs one item plus one for each event, all drawn from the same budget as the
      // sections.
      items += 1 + p.events.size();
      if (items > kMaxItems)
        return std::unexpected(charts::limit_error("more than 5000 timeline sections, periods and events", text, line_start));
      current.periods.push_back(std::move(p));
    }
  }
  // The last section has no following header to close it. For a bare "timeline" this adds nothing.
  close_section(d, current);
  return d;
}

void push_title(Scene& scene, double x, double y, std::string_view title, double size, Rgba colour) {
  Text t;
  t.anchor = TextAnchor::Middle;
  t.x = x;
  t.y = y;
  t.text = std::string(title);
  t.font = font_at(size, colour, true);
  scene.push(std::move(t));
}

// Pushes one region, one rectangle and one text, all centred on box.x and box.y. The regions
// therefore come out in drawing order. Filled boxes, used for sections and periods, get a
// translucent tint of their own colour; the others, used for events, get the plain colour 0 and
// rounder corners.
void push_labelled_box(Scene& scene, std::vector<TimelineRegion>& regions, TimelineItemRef item, const LabelledBox& box,
                       std::string_view label, const RenderOptions& options) {
  regions.push_back({item, box.x, box.y, box.width, box.height});
  Rect r;
  r.cx = box.x;
  r.cy = box.y;
  r.width = box.width;
  r.height = box.height;
  r.style.stroke = box.colour;
  r.style.stroke_width = 1;
  if (box.filled) {
    Rgba f = box.colour;
    f.a = 80;
    r.style.fill = f;
    r.rx = r.ry = 4;
  } else {
    r.style.fill = options.colour(0);
    r.rx = r.ry = 12;
  }
  // The rectangle goes in before its text so that the label is painted on top of it.
  scene.push(std::move(r));
  Text t;
  t.anchor = TextAnchor::Middle;
  t.x = box.x;
  t.y = box.y;
  t.text = std::string(label);
  t.font = box.filled ? font_at(options.text_size(1), options.colour(2), true)
                      : font_at(options.text_size(2), options.colour(2), false);
  scene.push(std::move(t));
}

// Measures the events first to find the common column width g, then places periods and sections,
// and only then pushes items, because the axis and bands need the final extents. Returns the scene
// with one region per box or section name.
std::pair<Scene, std::vector<TimelineRegion>> render(const TimelineDiagram& d, const RenderOptions& o) {
  Scene scene;
  std::vector<TimelineRegion> regions;
  const double event_size = o.text_size(2);
  // Stays at -1 when there is no event, which is told apart from an event of width 0.
  double widest_event = -1;
  std::size_t period_count = 0, event_count = 0, most_events = 0;
  for (const auto& s : d.sections)
    for (const auto& p : s.periods) {
      ++period_count;
      event_count += p.events.size();
      most_events = std::max(most_events, p.events.size());
      for (const auto& e : p.events) widest_event = std::max(widest_event, width_at(e, event_size));
    }
  // Event boxes share one width: the widest text plus 20, but at least 140. A widest event of 100
  // still gives 140, one of 150 gives 170.
  const double g = widest_event < 0 ? 140 : std::max(140.0, widest_event + 20);
  const double H = o.text_size(6);
  const double W = d.title ? width_at(*d.title, H) : 0;
  const double E = static_cast<double>(most_events);
  // An upper bound for both arrangements, so the vector does not regrow: title and axis, then at
  // most three items per section, five per period and three per event.
  scene.items.reserve(2 + 3 * d.sections.size() + 5 * period_count + 3 * event_count);
  regions.reserve(d.sections.size() + period_count + event_count);

  // Points into the diagram passed in, so it is usable only during this call.
  struct Placed {
    const TimelinePeriod* period;
    double at;
    std::size_t section;
  };
  struct Span {
    const std::optional<std::string>* name;
    double start, end;
    std::size_t section;
  };
  // Periods of all sections go into one flat list, and the index in it becomes the PeriodRef.
  // Numbering therefore runs on across section borders instead of restarting.
  std::vector<Placed> placed;
  std::vector<Span> spans;
  placed.reserve(period_count);
  auto colour_of = [](std::size_t section) { return charts::series_colour(section); };

  // Every direction other than TB takes the left-to-right arrangement.
  if (d.direction != Direction::TB) {
    // T0 is the top of the content, A the height of the axis and N the top of the event rows.
    // Untitled with a named section: 20 + 48 + 56 gives A = 124, and N = 144.
    const double T0 = d.title ? H + 60 : 20;
    bool any_named = std::any_of(d.sections.begin(), d.sections.end(), [](const auto& s) { return s.name.has_value(); });
    const double Z = any_named ? 48 : 0;
    const double A = T0 + Z + 56;
    const double N = A + 20;
    double cursor = 20;
    for (std::size_t k = 0; k < d.sections.size(); ++k) {
      const auto& s = d.sections[k];
      double start = cursor;
      for (const auto& p : s.periods) {
        placed.push_back({&p, cursor + g / 2, k});
        cursor += g + 20;
      }
      // Each case leaves 40 after the section's content, which the span end below takes off again.
      // With one period and g = 140 the cursor goes from 20 to 200 and the span is 20 to 160. The
      // last case serves diagrams built by other means, since the parser drops unnamed empty
      // sections.
      if (!s.periods.empty()) cursor += 20;
      else if (s.name) cursor += std::max(width_at(*s.name, H) + 20, 120.0) + 40;
      else cursor += 160;
      spans.push_back({&s.name, start, cursor - 40, k});
    }
    scene.width = d.title ? std::max(cursor + 20, W + 40) : cursor + 20;
    // An event row takes 34: a box of 30 and a gap of 4.
    scene.height = N + 34 * E + 20;
    if (d.title) push_title(scene, scene.width / 2, 0.4 * H + 20, *d.title, H, o.colour(2));
    if (placed.empty()) scene.push(line(20, A, scene.width - 20, A, line_style(o, 2, false)));
    else scene.push(line(placed.front().at - 70, A, placed.back().at + 70, A, line_style(o, 2, false)));
    // The band reaches above the header boxes (the period boxes when no
    // section is named, so that it stays clear of the title); it is kept
    // inside the scene.
    const double top = std::max(A - (any_named ? 114 : 66), 0.0), bottom = N + 34 * E + 10;
    // The band tops follow from the boxes: a header box reaches up to A - 104 and a period box to
    // A - 56, and 10 more gives the 114 and 66 above.
    for (const auto& sp : spans) {
      Rgba band = colour_of(sp.section);
      band.a = 30;
      // The band reaches 10 past its span on both sides. Spans lie 40 apart, so 20 stays free
      // between neighbouring bands.
      Rect r{(sp.start + sp.end) / 2, (top + bottom) / 2, sp.end - sp.start + 20, bottom - top, 4, 4, {}};
      r.style.fill = band;
      scene.push(std::move(r));
      if (*sp.name)
        push_labelled_box(scene, regions, SectionRef{sp.section},
                          {(sp.start + sp.end) / 2, A - 90, sp.end - sp.start, 28, colour_of(sp.section), true}, **sp.name, o);
    }
    for (std::size_t i = 0; i < placed.size(); ++i) {
      const auto& p = placed[i];
      Rgba c = colour_of(p.section);
      push_labelled_box(scene, regions, PeriodRef{i}, {p.at, A - 38, 120, 36, c, true}, p.period->text, o);
      scene.push(dot(p.at, A, c));
      if (!p.period->events.empty()) {
        // Starts just below the dot of radius 4 and runs to the common bottom of the event area,
        // even for a period with few events. It is pushed before the event boxes so that they
        // cover it.
        scene.push(line(p.at, A + 5, p.at, N + 34 * E, line_style(o, 0.5, true)));
        for (std::size_t k = 0; k < p.period->events.size(); ++k)
          push_labelled_box(scene, regions, EventRef{i, k},
                            {p.at, N + 15 + 34 * static_cast<double>(k), g, 30, c, false}, p.period->events[k], o);
      }
    }
    // Has to come last: it looks at every pushed item and moves items and regions together.
    fit_scene(scene, regions);
    return {std::move(scene), std::move(regions)};
  }

  // TB arrangement.
  const double T0 = d.title ? H + 40 : 20;
  const double name_size = o.text_size(3);
  double cursor = T0, widest_name = 0;
  std::vector<double> rows;
  rows.reserve(period_count);
  for (std::size_t k = 0; k < d.sections.size(); ++k) {
    const auto& s = d.sections[k];
    double start = cursor;
    if (s.name) {
      cursor += 38;
      widest_name = std::max(widest_name, width_at(*s.name, name_size));
    }
    for (const auto& p : s.periods) {
      // A row is as high as its stack of events but not lower than the period box: 36 for no or
      // one event, 68 for two.
      double r = std::max(34 * static_cast<double>(p.events.size()), 36.0);
      placed.push_back({&p, cursor + r / 2, k});
      rows.push_back(r);
      cursor += r + 20;
    }
    // Takes off the gap of 20 that follows the last row. A named section without periods keeps 18
    // of its 38 for the name.
    spans.push_back({&s.name, start, cursor - 20, k});
  }
  // The section names stand inside their bands.
  scene.width = std::max({g + 200, W + 40, widest_name + 48});
  if (placed.empty()) {
    scene.height = cursor + 20;
  } else {
    // The cursor decides when named sections without periods follow the last row.
    scene.height = std::max(placed.back().at + rows.back() / 2, cursor - 20) + 20;
  }
  if (d.title) push_title(scene, scene.width / 2, 0.4 * H + 20, *d.title, H, o.colour(2));
  // The axis begins 10 above the first row, or at the content top when there are no periods.
  double y0 = placed.empty() ? T0 : placed.front().at - rows.front() / 2 - 10;
  scene.push(line(160, y0, 160, scene.height - 10, line_style(o, 2, false)));
  for (const auto& sp : spans) {
    Rgba band = colour_of(sp.section);
    band.a = 30;
    Rect r{scene.width / 2, (sp.start + sp.end) / 2, scene.width - 20, sp.end - sp.start + 20, 4, 4, {}};
    r.style.fill = band;
    scene.push(std::move(r));
    if (*sp.name) {
      double w = width_at(**sp.name, name_size);
      // Regions hold centres while the text starts at x = 28, hence the w / 2. The minimum width
      // of 20 gives an empty name a region too.
      regions.push_back({SectionRef{sp.section}, w / 2 + 28, sp.start + 11.2, std::max(w, 20.0), 28});
      Text t;
      t.anchor = TextAnchor::Start;
      t.x = 28;
      t.y = sp.start + 11.2;
      t.text = **sp.name;
      t.font = font_at(name_size, colour_of(sp.section), true);
      scene.push(std::move(t));
    }
  }
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const auto& p = placed[i];
    Rgba c = colour_of(p.section);
    const double n = static_cast<double>(p.period->events.size());
    push_labelled_box(scene, regions, PeriodRef{i}, {80, p.at, 120, 36, c, true}, p.period->text, o);
    scene.push(dot(160, p.at, c));
    for (std::size_t k = 0; k < p.period->events.size(); ++k) {
      // Centres the stack on the row: it is 34 * n high, so it starts 17 * n above p.at, and the
      // first box centre lies 15 below that. For two events the offsets are -19 and 15.
      double ey = p.at - 17 * n + 15 + 34 * static_cast<double>(k);
      scene.push(line(165, p.at, 180, ey, line_style(o, 0.5, true)));
      push_labelled_box(scene, regions, EventRef{i, k}, {180 + g / 2, ey, g, 30, c, false}, p.period->events[k], o);
    }
  }
  fit_scene(scene, regions);
  return {std::move(scene), std::move(regions)};
}

// Drops the regions, for callers that only draw.
Scene render_entry(const TimelineDiagram& diagram, const RenderOptions& options) {
  return render(diagram, options).first;
}

// Reads the direction from the header alone and does not use the override. Error positions refer
// to masked_text as it was passed in.
std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t /*direction_override*/) {
  auto d = parse(masked_text);
  if (!d) return std::unexpected(d.error());
  return render_entry(*d, options);
}

}  // namespace plovex_diagrams::timeline
