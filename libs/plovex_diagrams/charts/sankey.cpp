/*
 * Reads rows of source, target and value into links and lays them out as columns of bars joined by
 * bands. parse is strict: the first bad row ends it with an error. render drops flows that aren't
 * finite, replaces names by node indices and from there on works with vectors indexed by node. Its
 * steps build on each other: columns come from the chains of flows, the order within a column from
 * the neighbours, the common scale from the fullest column, and the places of bands and labels
 * from the finished bars.
 */
#include "plovex_diagrams/charts/sankey.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "plovex_diagrams/charts/chart_common.h"
#include "plovex_diagrams/text_measure.h"

namespace plovex_diagrams::sankey {

using charts::trim;

namespace {

// Indexed by node number modulo 10, so the eleventh node repeats the first colour; a band takes
// the colour of its source.
const Rgba kSankeyPalette[10] = {charts::rgb(0x4e79a7), charts::rgb(0xf28e2c), charts::rgb(0xe15759),
                                 charts::rgb(0x76b7b2), charts::rgb(0x59a14f), charts::rgb(0xedc949),
                                 charts::rgb(0xaf7aa1), charts::rgb(0xff9da7), charts::rgb(0xbab0ac),
                                 charts::rgb(0x8c564b)};

// Comma-separated fields; double quotes group text (commas included) and a
// doubled quote inside quotes stands for one quote.
std::vector<std::string> split_fields(std::string_view row) {
  // The row a,"b,c",5 gives the three fields a, then b,c, then 5. A quote left open runs to the
  // end of the row.
  std::vector<std::string> fields;
  std::string current;
  bool quoted = false;
  for (std::size_t i = 0; i < row.size(); ++i) {
    char c = row[i];
    if (quoted) {
      if (c != '"') {
        current.push_back(c);
      } else if (i + 1 < row.size() && row[i + 1] == '"') {
        current.push_back('"');
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      // Trimming comes after the quotes are gone, so spaces just inside them are lost as well.
      fields.emplace_back(trim(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  // The last field has no comma after it. An empty row therefore gives one empty field, and a
  // trailing comma adds one.
  fields.emplace_back(trim(current));
  return fields;
}

// The larger of two values; when one is NaN, the other.
double larger(double a, double b) {
  // std::max compares with <, which is false for NaN, so its result would depend on the order of
  // the arguments.
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

// Totals can overflow although each flow is finite: two flows of 1e308 add up to inf, the scale
// becomes 1 / inf = 0, and inf * 0 is NaN. Such a bar gets height 0.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0; }

}  // namespace

std::size_t line_start_offset(std::string_view text, std::size_t line) {
  std::size_t offset = 0;
  for (std::size_t n = 0; n < line; ++n) {
    std::size_t lf = text.find('\n', offset);
    if (lf == std::string_view::npos) return text.size();
    offset = lf + 1;
  }
  return offset;
}

std::expected<SankeyDiagram, ParseError> parse(std::string_view text) {
  SankeyDiagram diagram;
  bool header = false;
  for (const auto& [raw, offset] : charts::split_lines(text)) {
    std::string_view line = trim(raw);
    if (line.empty() || line.starts_with("%%")) continue;
    if (!header) {
      if (line.size() >= 6 && line.starts_with("sankey")) {
        header = true;
        continue;
      }
      return std::unexpected(ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), 0,
                                                std::min<std::size_t>(line.size(), 10), text));
    }
    auto row_error = [&, at = offset] {
      return std::unexpected(
          ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), at, at + line.size(), text));
    };
    std::vector<std::string> fields = split_fields(line);
    if (fields.size() != 3) return row_error();
    auto value = charts::read_any_number(fields[2]);
    // NaN compares false with 0, so this test lets it through, as it does infinity; render filters
    // both out.
    if (!value || *value < 0) return row_error();
    if (diagram.links.size() >= charts::kMaxItems)
      return std::unexpected(charts::limit_error("more than 20000 flows", text, offset));
    diagram.links.push_back({std::move(fields[0]), std::move(fields[1]), *value});
  }
  if (!header) return std::unexpected(charts::missing_header_error(text));
  if (diagram.links.empty())
    return std::unexpected(
        ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedEnd), text.size(), text.size(), text));
  return diagram;
}

// try_emplace reports whether the name is new, so a name is added just once however many links use
// it.
std::vector<std::string> collect_nodes(const SankeyDiagram& diagram) {
  std::vector<std::string> nodes;
  std::unordered_map<std::string, std::size_t> seen;
  for (const auto& l : diagram.links)
    for (const std::string* name : {&l.source, &l.target})
      if (seen.try_emplace(*name, nodes.size()).second) nodes.push_back(*name);
  return nodes;
}

// nodes must hold every name the links use, as collect_nodes ensures; at() throws for one that is
// absent.
std::vector<IndexLink> link_indices(const SankeyDiagram& diagram, const std::vector<std::string>& nodes) {
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < nodes.size(); ++i) index.try_emplace(nodes[i], i);
  std::vector<IndexLink> out;
  out.reserve(diagram.links.size());
  for (const auto& l : diagram.links) out.push_back({index.at(l.source), index.at(l.target), l.value});
  return out;
}

// A node's value is the larger of its two totals, so its bar has room for the flows on either
// side: with 3 coming in and 4 going out it is 4. Link indices must be below node_count.
NodeValues node_values(std::size_t node_count, const std::vector<IndexLink>& links) {
  NodeValues v;
  v.outgoing_total.assign(node_count, 0);
  v.incoming_total.assign(node_count, 0);
  for (const auto& l : links) {
    v.outgoing_total[l.source] += l.value;
    v.incoming_total[l.target] += l.value;
  }
  v.value.resize(node_count);
  for (std::size_t i = 0; i < node_count; ++i) v.value[i] = larger(v.outgoing_total[i], v.incoming_total[i]);
  return v;
}

std::vector<std::size_t> source_nodes(std::size_t node_count, const std::vector<IndexLink>& links) {
  std::vector<bool> has_incoming(node_count, false);
  for (const auto& l : links) has_incoming[l.target] = true;
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < node_count; ++i)
    if (!has_incoming[i]) out.push_back(i);
  return out;
}

// Two parallel flows to the same node list its position twice, so it weighs double in render's
// average; the size of a flow plays no part.
std::vector<double> neighbour_positions(std::size_t node, const std::vector<std::vector<std::size_t>>& incoming,
                                        const std::vector<std::vector<std::size_t>>& outgoing,
                                        const std::vector<double>& positions) {
  std::vector<double> out;
  for (std::size_t s : incoming[node]) out.push_back(positions[s]);
  for (std::size_t t : outgoing[node]) out.push_back(positions[t]);
  return out;
}

Scene render(const SankeyDiagram& diagram, const RenderOptions& options) {
  // Flows of infinite or NaN size are not drawn and name no nodes.
  if (std::ranges::any_of(diagram.links, [](const SankeyLink& l) { return !std::isfinite(l.value); })) {
    SankeyDiagram finite;
    for (const auto& l : diagram.links)
      if (std::isfinite(l.value)) finite.links.push_back(l);
    // The copy holds finite flows alone, so this recursion goes one level deep.
    return render(finite, options);
  }
  if (diagram.links.empty()) return charts::empty_scene();
  const std::vector<std::string> names = collect_nodes(diagram);
  const std::size_t n = names.size();
  const std::vector<IndexLink> links = link_indices(diagram, names);
  const NodeValues values = node_values(n, links);
  std::vector<std::vector<std::size_t>> incoming(n), outgoing(n);
  for (const auto& l : links) {
    outgoing[l.source].push_back(l.target);
    incoming[l.target].push_back(l.source);
  }

  // Columns: the longest chain of flows from a node without incoming flows.
  std::vector<std::size_t> column(n, 0), in_count(n);
  // Counts links, not distinct sources. outgoing lists parallel links separately too, so the count
  // still reaches 0.
  for (std::size_t i = 0; i < n; ++i) in_count[i] = incoming[i].size();
  std::deque<std::size_t> queue;
  for (std::size_t s : source_nodes(n, links)) queue.push_back(s);
  while (!queue.empty()) {
    std::size_t u = queue.front();
    queue.pop_front();
    for (std::size_t t : outgoing[u]) {
      // For A to B, B to C and A to C, C is first put in column 1 and then moved to 2 by way of B.
      column[t] = std::max(column[t], column[u] + 1);
      // A node is queued once all its incoming flows are handled, when its column is final. Nodes
      // on a cycle never get there, so the loop ends and they keep the column reached so far, 0 if
      // none.
      if (--in_count[t] == 0) queue.push_back(t);
    }
  }
  // Each column up to the last holds a node, since a column number is always one more than that of
  // a node already placed. The list.size() - 1 below therefore can't wrap.
  const std::size_t columns = *std::max_element(column.begin(), column.end()) + 1;
  std::vector<std::vector<std::size_t>> lists(columns);
  for (std::size_t i = 0; i < n; ++i) lists[column[i]].push_back(i);
  std::vector<double> position(n);
  for (const auto& list : lists)
    for (std::size_t k = 0; k < list.size(); ++k) position[list[k]] = static_cast<double>(k);

  // Pulls linked nodes level with each other to reduce crossings. Each pass moves a node to the
  // mean of its neighbours' places, 1.5 for neighbours at 0 and 3, and then sorts its column.
  for (int pass = 0; pass < 6; ++pass) {
    for (auto& list : lists) {
      for (std::size_t node : list) {
        std::vector<double> near = neighbour_positions(node, incoming, outgoing, position);
        if (near.empty()) continue;
        double sum = 0;
        for (double p : near) sum += p;
        position[node] = sum / static_cast<double>(near.size());
      }
      std::stable_sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) { return position[a] < position[b]; });
      // Back to whole ranks, so the next column averages places and not leftover means; the stable
      // sort keeps ties in their earlier order.
      for (std::size_t k = 0; k < list.size(); ++k) position[list[k]] = static_cast<double>(k);
    }
  }

  // Labels stand one under the other beside their bars: a column with more
  // labels than the 360 band holds lines for gets a taller band, and middle
  // columns stand far enough apart for their labels to end before the next
  // column's bars.
  const double size = options.text_size(1);
  std::vector<std::string> labels(n);
  std::vector<double> label_w(n);
  double lw = 0, rw = 0;
  for (std::size_t i = 0; i < n; ++i) {
    labels[i] = names[i] + " " + charts::whole_number_text(values.value[i]);
    label_w[i] = charts::text_width(labels[i], size);
    if (column[i] == 0) lw = std::max(lw, label_w[i]);
    if (column[i] == columns - 1) rw = std::max(rw, label_w[i]);
  }
  const double line = measure_label("Mg", kDefaultMetrics, size).height + 2;
  double band = 360;
  for (const auto& list : lists) band = std::max(band, static_cast<double>(list.size()) * line);
  // Three columns stand 275 apart, but a middle label 300 wide raises the step to 328: 16 from the
  // bar's left edge to the text, 300 for the text and 12 of clearance. The outer columns are left
  // out because their labels go into the side margins.
  double step = columns < 2 ? 0 : 550 / static_cast<double>(columns - 1);
  for (std::size_t c = 1; c + 1 < columns; ++c)
    for (std::size_t node : lists[c]) step = std::max(step, 16 + label_w[node] + 12);
  const double span = columns < 2 ? 550 : step * static_cast<double>(columns - 1);

  double m = 0;
  for (const auto& list : lists) {
    double total = 0;
    for (std::size_t node : list) total += values.value[node];
    // Gaps of 12 between bars don't scale. In a crowded column they can use up the band, hence the
    // floor of 1 in the division below.
    double room = band - 12 * static_cast<double>(list.size() - 1);
    m = larger(m, total / std::max(room, 1.0));
  }
  // The fullest column sets one scale for all: three nodes totalling 168 in a band of 360 leave
  // room 336, so m is 0.5, k is 2 and bars plus gaps fill 360. When all values are 0, k falls back
  // to 1.
  const double k = m > 0 ? 1 / m : 1;
  std::vector<double> x(n), top(n), bottom(n);
  for (std::size_t c = 0; c < columns; ++c) {
    const auto& list = lists[c];
    double s = 0;
    for (std::size_t node : list) s += finite_or_zero(values.value[node] * k);
    // Centres the column in the band below a margin of 20: bars and gaps of 200 in a band of 360
    // start at 100.
    double y = (band - (static_cast<double>(list.size() - 1) * 12 + s)) * 0.5 + 20;
    double left = 20 + static_cast<double>(c) * step;
    for (std::size_t node : list) {
      x[node] = left;
      top[node] = y;
      bottom[node] = y + finite_or_zero(values.value[node] * k);
      y = bottom[node] + 12;
    }
  }

  // Bands are stacked along the bars in this order. Sorting by the target's height makes flows
  // leave a bar in the same order from top to bottom as their targets stand, so they don't cross
  // at once.
  std::vector<IndexLink> order = links;
  std::stable_sort(order.begin(), order.end(), [&](const IndexLink& a, const IndexLink& b) {
    if (column[a.source] != column[b.source]) return column[a.source] < column[b.source];
    return top[a.target] < top[b.target];
  });
  struct Band {
    std::size_t s, t;
    double sy, ty, width;
  };
  std::vector<Band> bands;
  // The next free height on each bar's outgoing and incoming side. From a top of 20, a flow of
  // width 10 is centred at 25 and moves the offset to 30.
  std::vector<double> out_offset = top, in_offset = top;
  for (const auto& l : order) {
    // A band is as wide as its own value on the node scale; the flows out of
    // (or into) a node never add up to more than the node's height, which is
    // the larger of its two totals.
    const double w = finite_or_zero(l.value * k);
    double sy = out_offset[l.source] + w / 2;
    out_offset[l.source] += w;
    double ty = in_offset[l.target] + w / 2;
    in_offset[l.target] += w;
    // Thin flows are drawn at least 1 wide to stay visible, while the offsets advance by the true
    // width.
    bands.push_back({l.source, l.target, sy, ty, std::max(w, 1.0)});
  }

  // Makes room on the left for the first column's labels, which end 6 before their bars; it has to
  // happen before anything is drawn from x.
  for (double& v : x) v += lw + 6;

  Scene scene;
  scene.width = lw + rw + 632 + (span - 550);
  scene.height = band + 40;
  // Each label at its bar's middle, moved down (then up, at the foot of the
  // drawing) just enough to keep a line from the one above it.
  std::vector<double> label_y(n);
  for (const auto& list : lists) {
    // Lowest and highest centre that keep a whole line inside the drawing. The band has at least
    // one line per label, so the upward pass can't push a label above lo.
    const double lo = line / 2 + 1, hi = scene.height - line / 2 - 1;
    double prev = -1e300;
    for (std::size_t node : list) {
      double want = (top[node] + bottom[node]) / 2;
      // With a line of 14, bars centred at 50 and 55 get labels at 50 and 64.
      label_y[node] = std::max(std::isfinite(want) ? want : lo, std::max(prev + line, lo));
      prev = label_y[node];
    }
    // Runs from the bottom up, so a label held back at the foot also lifts those crowded above it.
    double next = 1e300;
    for (std::size_t k = list.size(); k-- > 0;) {
      label_y[list[k]] = std::min(label_y[list[k]], std::min(next - line, hi));
      next = label_y[list[k]];
    }
  }
  for (const auto& b : bands) {
    // From the right edge of the source bar, 10 wide, to the left edge of the target. Both control
    // points sit halfway across at the height of their own end, so the band leaves and arrives
    // horizontally.
    const double x0 = x[b.s] + 10, x1 = x[b.t], mid = (x0 + x1) / 2;
    Path p;
    p.segments = {MoveTo{x0, b.sy}, CubicTo{mid, b.sy, mid, b.ty, x1, b.ty}};
    p.style = charts::stroke_style(charts::with_alpha(kSankeyPalette[b.s % 10], 100), b.width);
    scene.push(std::move(p));
  }
  for (std::size_t i = 0; i < n; ++i) {
    const double mid = (top[i] + bottom[i]) / 2;
    scene.push(charts::rect_at(x[i] + 5, mid, 10, bottom[i] - top[i], 0, charts::fill_style(kSankeyPalette[i % 10])));
    if (column[i] == 0)
      scene.push(charts::text_at(TextAnchor::End, x[i] - 6, label_y[i], labels[i], size, options.colour(2), false));
    else
      scene.push(charts::text_at(TextAnchor::Start, x[i] + 16, label_y[i], labels[i], size, options.colour(2), false));
  }
  return scene;
}

}  // namespace plovex_diagrams::sankey
