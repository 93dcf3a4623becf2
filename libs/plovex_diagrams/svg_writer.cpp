/*
 * Serialises a scene into SVG text in one pass over a single string buffer. write_svg first walks
 * the scene to find which markers its paths use, writes their definitions, then an optional
 * background, and last the items inside a group shifted by the padding. write_item handles one
 * primitive and calls itself for the children of a group. Marker ids are computed separately for
 * definition and reference, so both sides must derive them from the same kind and colour.
 */
#include "plovex_diagrams/svg_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>
#include <utility>

namespace plovex_diagrams::svg_writer {

namespace {

constexpr const char* kSvgNamespace = "http://www.w3.org/2000/svg";

// Serves attribute values as well as text content, which is why the quote is escaped too. Bytes of
// multi-byte UTF-8 characters pass unchanged: without the cast, a signed char would make them
// negative and the control character test would drop them.
void escape_into(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control characters other than tab, LF and CR cannot stand in XML:
        // a decoded "&#1;" in a label must not make the document unreadable.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
        out.push_back(c);
    }
  }
}

using Attr = std::pair<const char*, std::string>;
using Attrs = std::vector<Attr>;

// Collects the document and tracks the nesting depth, two spaces per level. Callers must pair open
// and close with the same name, as nothing here remembers the open element. Attribute values and
// content are escaped; names, line and raw go out as they are.
class Writer {
 public:
  Writer() { out_.reserve(4096); }
  std::string take() { return std::move(out_); }
  std::string& raw() { return out_; }

  void indent() { out_.append(static_cast<std::size_t>(depth_) * 2, ' '); }
  void start_tag(const char* name, const Attrs& attrs) {
    out_.push_back('<');
    out_ += name;
    for (auto& [k, v] : attrs) {
      out_.push_back(' ');
      out_ += k;
      out_ += "=\"";
      escape_into(out_, v);
      out_.push_back('"');
    }
  }
  void empty(const char* name, const Attrs& attrs) {
    indent();
    start_tag(name, attrs);
    out_ += " />\n";
  }
  void with_text(const char* name, const Attrs& attrs, std::string_view content) {
    indent();
    start_tag(name, attrs);
    out_.push_back('>');
    escape_into(out_, content);
    out_ += "</";
    out_ += name;
    out_ += ">\n";
  }
  void open(const char* name, const Attrs& attrs) {
    indent();
    start_tag(name, attrs);
    out_ += ">\n";
    ++depth_;
  }
  void close(const char* name) {
    // The depth drops before indenting, so the end tag lines up with its start tag. The guard
    // keeps it from going negative, which the cast in indent would turn into a huge count.
    if (depth_ > 0) --depth_;
    indent();
    out_ += "</";
    out_ += name;
    out_ += ">\n";
  }
  void line(std::string_view text) {
    indent();
    out_ += text;
    out_.push_back('\n');
  }
  int depth_ = 0;

 private:
  std::string out_;
};

std::string n(double v) { return format_number(v); }

// Writes just the fields that are set, in a fixed order. Callers add their defaults for unset
// fields alone, because the same attribute twice would make the XML malformed.
void style_attrs(Attrs& a, const ShapeStyle& s) {
  if (s.fill) a.emplace_back("fill", s.fill->a == 0 ? std::string("none") : s.fill->to_string());
  if (s.stroke) a.emplace_back("stroke", s.stroke->to_string());
  if (s.stroke_width) a.emplace_back("stroke-width", n(*s.stroke_width));
  if (s.dash_array) {
    std::string d;
    for (std::size_t i = 0; i < s.dash_array->size(); ++i) {
      if (i) d.push_back(' ');
      d += n((*s.dash_array)[i]);
    }
    a.emplace_back("stroke-dasharray", d);
  }
  if (s.opacity) a.emplace_back("opacity", n(*s.opacity));
  if (!s.classes.empty()) {
    std::string c;
    for (std::size_t i = 0; i < s.classes.size(); ++i) {
      if (i) c.push_back(' ');
      c += s.classes[i];
    }
    a.emplace_back("class", c);
  }
}

// Joins the segments with spaces: a move to (0, 0) and a line to (10, 2.5) give "M0 0 L10 2.5". A
// segment of none of the tested types is written as a close, "Z".
std::string path_data(const std::vector<PathSegment>& segs) {
  std::string d;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    if (i) d.push_back(' ');
    const auto& s = segs[i];
    if (auto* m = std::get_if<MoveTo>(&s)) {
      d += "M" + n(m->x) + " " + n(m->y);
    } else if (auto* l = std::get_if<LineTo>(&s)) {
      d += "L" + n(l->x) + " " + n(l->y);
    } else if (auto* c = std::get_if<CubicTo>(&s)) {
      d += "C" + n(c->x1) + " " + n(c->y1) + " " + n(c->x2) + " " + n(c->y2) + " " + n(c->x) + " " + n(c->y);
    } else if (auto* q = std::get_if<QuadTo>(&s)) {
      d += "Q" + n(q->x1) + " " + n(q->y1) + " " + n(q->x) + " " + n(q->y);
    } else if (auto* a = std::get_if<ArcTo>(&s)) {
      d += "A" + n(a->rx) + " " + n(a->ry) + " " + n(a->x_axis_rotation) + " " + (a->large_arc ? "1" : "0") + " " +
           (a->sweep ? "1" : "0") + " " + n(a->x) + " " + n(a->y);
    } else {
      d += "Z";
    }
  }
  return d;
}

// Shared by collect_markers and write_item: if the two disagreed on the colour, a path would refer
// to a marker that is not defined.
Rgba marker_colour(const Path& p, const SvgParams& params) { return p.style.stroke ? *p.style.stroke : params.line_colour; }

// The colour is part of the id because it is drawn into the marker: two red arrows share one
// definition, a red and a blue one need two.
std::string marker_id(MarkerKind k, const Rgba& colour) {
  std::string c = colour.to_string();
  return std::string(marker_name(k)) + "-" + c.substr(1);
}

// Line-break tag of the writer: "<", b, r (any case), spaces, optional "/", ">".
std::size_t break_tag_length(std::string_view s, std::size_t i) {
  if (s[i] != '<') return 0;
  std::size_t j = i + 1;
  if (j >= s.size() || (s[j] != 'b' && s[j] != 'B')) return 0;
  ++j;
  if (j >= s.size() || (s[j] != 'r' && s[j] != 'R')) return 0;
  ++j;
  while (j < s.size() && s[j] == ' ') ++j;
  if (j < s.size() && s[j] == '/') ++j;
  // In the shortest form with a slash, j stands at 4 on the closing bracket and the length is 5.
  // Spaces are accepted before the slash but not after it; such a tag stays text.
  if (j < s.size() && s[j] == '>') return j + 1 - i;
  return 0;
}

// Turns break tags into line feeds first, so one loop splits at both kinds of break. The result
// holds at least one line: empty text gives one empty line, and a trailing break gives an empty
// last line.
std::vector<std::string> text_lines(std::string_view t) {
  std::string joined;
  joined.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    std::size_t len = break_tag_length(t, i);
    if (len) {
      joined.push_back('\n');
      i += len;
    } else {
      joined.push_back(t[i]);
      ++i;
    }
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t p = joined.find('\n', start);
    if (p == std::string::npos) {
      lines.push_back(joined.substr(start));
      break;
    }
    lines.push_back(joined.substr(start, p - start));
    start = p + 1;
  }
  return lines;
}

const char* anchor_name(TextAnchor a) {
  switch (a) {
    case TextAnchor::Start: return "start";
    case TextAnchor::End: return "end";
    default: return "middle";
  }
}

void write_runs(Writer& w, const std::vector<EmphasisRun>& runs) {
  for (auto& r : runs) {
    Attrs a;
    if (r.bold) a.emplace_back("font-weight", "bold");
    if (r.italic) a.emplace_back("font-style", "italic");
    w.with_text("tspan", a, r.text);
  }
}

void write_text(Writer& w, const Text& t) {
  auto lines = text_lines(t.text);
  double s = t.font.size;
  double y = t.y;
  // Moves the first line up by half the height of the block to keep it centred on t.y: three lines
  // at size 10 start 2 * 12 / 2 = 12 above it and land at -12, 0 and +12.
  if (lines.size() > 1) y = t.y - static_cast<double>(lines.size() - 1) * (1.2 * s) / 2;
  Attrs a;
  a.emplace_back("x", n(t.x));
  a.emplace_back("y", n(y));
  a.emplace_back("text-anchor", anchor_name(t.anchor));
  a.emplace_back("dominant-baseline", "central");
  a.emplace_back("font-size", n(s) + "px");
  a.emplace_back("font-family", t.font.family);
  if (t.font.fill) a.emplace_back("fill", t.font.fill->to_string());
  if (t.font.bold) a.emplace_back("font-weight", "bold");
  if (lines.size() == 1) {
    auto runs = emphasis_runs(lines[0]);
    if (runs.empty()) {
      w.with_text("text", a, lines[0]);
    } else {
      w.open("text", a);
      write_runs(w, runs);
      w.close("text");
    }
    return;
  }
  w.open("text", a);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Attrs ta;
    // Repeating x brings the line back to the anchor. dy counts from the line before, which is why
    // the first one gets 0.
    ta.emplace_back("x", n(t.x));
    ta.emplace_back("dy", i == 0 ? std::string("0") : n(1.2 * s));
    auto runs = emphasis_runs(lines[i]);
    if (runs.empty()) {
      w.with_text("tspan", ta, lines[i]);
    } else {
      w.open("tspan", ta);
      write_runs(w, runs);
      w.close("tspan");
    }
  }
  w.close("text");
}

void write_transform(Attrs& a, const GroupTransform& t) {
  switch (t.kind) {
    case GroupTransform::Kind::None: return;
    case GroupTransform::Kind::Translate: a.emplace_back("transform", "translate(" + n(t.a) + ", " + n(t.b) + ")"); return;
    case GroupTransform::Kind::Scale: a.emplace_back("transform", "scale(" + n(t.a) + ", " + n(t.b) + ")"); return;
    case GroupTransform::Kind::Rotate:
      a.emplace_back("transform", "rotate(" + n(t.a) + ", " + n(t.b) + ", " + n(t.c) + ")");
      return;
  }
}

void write_item(Writer& w, const ScenePrimitive& item, const SvgParams& params) {
  const auto& v = item.value;
  if (auto* r = std::get_if<Rect>(&v)) {
    // Rect holds its centre while SVG wants the top left corner: cx 50 with width 20 gives x 40.
    Attrs a{{"x", n(r->cx - r->width / 2)}, {"y", n(r->cy - r->height / 2)}, {"width", n(r->width)}, {"height", n(r->height)}};
    if (r->rx > 0) a.emplace_back("rx", n(r->rx));
    if (r->ry > 0) a.emplace_back("ry", n(r->ry));
    style_attrs(a, r->style);
    w.empty("rect", a);
  } else if (auto* c = std::get_if<Circle>(&v)) {
    Attrs a{{"cx", n(c->cx)}, {"cy", n(c->cy)}, {"r", n(c->r)}};
    style_attrs(a, c->style);
    w.empty("circle", a);
  } else if (auto* e = std::get_if<Ellipse>(&v)) {
    Attrs a{{"cx", n(e->cx)}, {"cy", n(e->cy)}, {"rx", n(e->rx)}, {"ry", n(e->ry)}};
    style_attrs(a, e->style);
    w.empty("ellipse", a);
  } else if (auto* pg = std::get_if<Polygon>(&v)) {
    std::string pts;
    for (std::size_t i = 0; i < pg->points.size(); ++i) {
      if (i) pts.push_back(' ');
      pts += n(pg->points[i].first) + "," + n(pg->points[i].second);
    }
    Attrs a{{"points", pts}};
    style_attrs(a, pg->style);
    w.empty("polygon", a);
  } else if (auto* p = std::get_if<Path>(&v)) {
    Attrs a{{"d", path_data(p->segments)}};
    // SVG fills a path in black when no fill is given, so an unfilled one needs an explicit
    // "none".
    if (!p->style.fill) a.emplace_back("fill", "none");
    if (!p->style.stroke && !p->style.stroke_width) {
      a.emplace_back("stroke", params.line_colour.to_string());
      a.emplace_back("stroke-width", n(params.stroke_width));
    }
    style_attrs(a, p->style);
    Rgba mc = marker_colour(*p, params);
    if (p->start_marker != MarkerKind::None) a.emplace_back("marker-start", "url(#" + marker_id(p->start_marker, mc) + ")");
    if (p->end_marker != MarkerKind::None) a.emplace_back("marker-end", "url(#" + marker_id(p->end_marker, mc) + ")");
    w.empty("path", a);
  } else if (auto* t = std::get_if<Text>(&v)) {
    write_text(w, *t);
  } else if (auto* g = std::get_if<Group>(&v)) {
    Attrs a;
    write_transform(a, g->transform);
    w.open("g", a);
    for (auto& child : g->children) write_item(w, child, params);
    w.close("g");
  } else if (auto* arc = std::get_if<Arc>(&v)) {
    // Angles are in radians. With the sweep flag fixed at 1 the arc runs towards growing angles,
    // which is clockwise on screen as y points down. Around (0, 0) with r 10, from 0 to pi / 2,
    // the result is "M10 0 A10 10 0 0 1 0 10".
    double x1 = arc->cx + arc->r * std::cos(arc->start_angle);
    double y1 = arc->cy + arc->r * std::sin(arc->start_angle);
    double x2 = arc->cx + arc->r * std::cos(arc->end_angle);
    double y2 = arc->cy + arc->r * std::sin(arc->end_angle);
    bool large = std::fabs(arc->end_angle - arc->start_angle) > std::numbers::pi;
    std::string d = "M" + n(x1) + " " + n(y1) + " A" + n(arc->r) + " " + n(arc->r) + " 0 " + (large ? "1" : "0") + " 1 " +
                    n(x2) + " " + n(y2);
    Attrs a{{"d", d}};
    style_attrs(a, arc->style);
    if (!arc->style.fill) a.emplace_back("fill", "none");
    if (!arc->style.stroke) a.emplace_back("stroke", params.line_colour.to_string());
    w.empty("path", a);
  }
}

// Gathers the distinct pairs of kind and colour in the order they are first met, groups included,
// a path's start marker before its end marker. The definitions follow that order, so changing the
// walk changes the output.
void collect_markers(const std::vector<ScenePrimitive>& items, const SvgParams& params,
                     std::vector<std::pair<MarkerKind, Rgba>>& used) {
  auto add = [&](MarkerKind k, const Rgba& c) {
    if (k == MarkerKind::None) return;
    for (auto& u : used)
      if (u.first == k && u.second == c) return;
    used.emplace_back(k, c);
  };
  for (auto& item : items) {
    if (auto* p = std::get_if<Path>(&item.value)) {
      Rgba c = marker_colour(*p, params);
      add(p->start_marker, c);
      add(p->end_marker, c);
    } else if (auto* g = std::get_if<Group>(&item.value)) {
      collect_markers(g->children, params, used);
    }
  }
}

void write_marker(Writer& w, MarkerKind k, const Rgba& colour) {
  std::string id = marker_id(k, colour);
  std::string c = colour.to_string();
  const char* first = nullptr;
  std::string inner;
  switch (k) {
    case MarkerKind::ArrowPoint:
      first = "viewBox=\"0 0 10 10\" refX=\"8\" refY=\"5\" markerWidth=\"8\" markerHeight=\"8\"";
      inner = "<path d=\"M10 5 L0 10 L4 5 L0 0 Z\" fill=\"" + c + "\" />";
      break;
    case MarkerKind::ArrowBarb:
    case MarkerKind::ArrowOpen:
      first = "viewBox=\"0 0 10 10\" refX=\"8\" refY=\"5\" markerWidth=\"8\" markerHeight=\"8\"";
      inner = "<path d=\"M10 5 L0 10 L4 5 L0 0 Z\" fill=\"white\" stroke=\"" + c +
              "\" stroke-width=\"1\" stroke-linejoin=\"round\" />";
      break;
    case MarkerKind::Circle:
      first = "viewBox=\"0 0 10 10\" refX=\"7\" refY=\"5\" markerWidth=\"8\" markerHeight=\"8\"";
      inner = "<circle cx=\"5\" cy=\"5\" r=\"4\" fill=\"" + c + "\" />";
      break;
    case MarkerKind::Cross:
      first = "viewBox=\"0 0 10 10\" refX=\"6\" refY=\"5\" markerWidth=\"8\" markerHeight=\"8\"";
      inner = "<path d=\"M2 2 Q5 4.5 8 8 M8 2 Q5 5.5 2 8\" fill=\"none\" stroke=\"" + c +
              "\" stroke-width=\"1.5\" stroke-linecap=\"round\" />";
      break;
    case MarkerKind::Aggregation:
      first = "viewBox=\"0 0 12 12\" refX=\"10\" refY=\"6\" markerWidth=\"8\" markerHeight=\"8\"";
      inner = "<path d=\"M0 6 L6 0 L12 6 L6 12 Z\" fill=\"white\" stroke=\"" + c + "\" stroke-width=\"1\" />";
      break;
    case MarkerKind::Composition:
      first = "viewBox=\"0 0 12 12\" refX=\"10\" refY=\"6\" markerWidth=\"8\" markerHeight=\"8\"";
      inner = "<path d=\"M0 6 L6 0 L12 6 L6 12 Z\" fill=\"" + c + "\" />";
      break;
    case MarkerKind::Dependency:
      first = "viewBox=\"0 0 10 10\" refX=\"7\" refY=\"5\" markerWidth=\"6\" markerHeight=\"6\"";
      inner = "<path d=\"M0 0 L10 5 L0 10\" fill=\"none\" stroke=\"" + c + "\" stroke-width=\"1.5\" />";
      break;
    case MarkerKind::Extension:
      first = "viewBox=\"0 0 12 12\" refX=\"11\" refY=\"6\" markerWidth=\"8\" markerHeight=\"8\"";
      inner = "<path d=\"M0 0 L12 6 L0 12 Z\" fill=\"white\" stroke=\"" + c + "\" stroke-width=\"1\" />";
      break;
    // Returns before the lines below would use first, which is still null for this kind.
    case MarkerKind::None: return;
  }
  // auto-start-reverse turns the marker round at the start of a path, so one shape pointing right
  // serves both ends.
  w.line("<marker id=\"" + id + "\" " + first + " orient=\"auto-start-reverse\">");
  w.line("  " + inner);
  w.line("</marker>");
}

}  // namespace

std::string format_number(double v) {
  if (!std::isfinite(v)) return "0";
  if (v == std::trunc(v)) {
    // Converting a double outside the range of int64 is undefined behaviour, so such values are
    // clamped before the cast.
    std::int64_t i;
    if (v >= 9223372036854775807.0) i = std::numeric_limits<std::int64_t>::max();
    else if (v <= -9223372036854775808.0) i = std::numeric_limits<std::int64_t>::min();
    else i = static_cast<std::int64_t>(v);
    return std::to_string(i);
  }
  // Two decimals, correctly rounded, as printf's %.2f gives them.
  char buf[400];
  // Whole values have returned above, and doubles from 2^53 on are whole, so the text fits the
  // buffer easily. The zeros are cut afterwards: 2.5 goes from "2.50" to "2.5", and 2.999 from
  // "3.00" through "3." to "3".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  std::string s = ec == std::errc{} ? std::string(buf, end) : std::string("0");
  std::size_t dot = s.find('.');
  if (dot != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

// Closes the current run at an asterisk before the flags change, so a run carries the state it was
// read under. "a **b** c" gives "a " plain, "b" bold and " c" plain; three asterisks in a row
// switch both flags.
std::vector<EmphasisRun> emphasis_runs(std::string_view line) {
  std::vector<EmphasisRun> runs;
  if (line.find('*') == std::string_view::npos) return runs;
  bool bold = false, italic = false, any = false;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty()) {
      if (bold || italic) any = true;
      runs.push_back({cur, bold, italic});
      cur.clear();
    }
  };
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '*') {
      flush();
      if (i + 1 < line.size() && line[i + 1] == '*') {
        bold = !bold;
        i += 2;
      } else {
        italic = !italic;
        i += 1;
      }
      continue;
    }
    cur.push_back(line[i]);
    ++i;
  }
  flush();
  // Markers that enclose nothing leave no styled run: "a****b" yields two plain runs, which are
  // dropped so that the caller prints the line with its asterisks.
  if (!any) runs.clear();
  return runs;
}

std::string write_svg(const SvgParams& params, const Scene& scene, const RenderOptions& options) {
  Writer w;
  // Padding counts on both sides: a scene 100 wide with padding 20 gives 140.
  double W = scene.width + 2 * params.padding;
  double H = scene.height + 2 * params.padding;
  w.raw() += "<svg xmlns=\"" + std::string(kSvgNamespace) + "\" viewBox=\"0 0 " + n(W) + " " + n(H) + "\" width=\"" + n(W) +
             "\" height=\"" + n(H) + "\">\n";
  // The root tag was written through raw and not open, so the depth has to be set by hand.
  w.depth_ = 1;
  std::vector<std::pair<MarkerKind, Rgba>> used;
  collect_markers(scene.items, params, used);
  if (!used.empty()) {
    w.open("defs", {});
    for (auto& [k, c] : used) write_marker(w, k, c);
    w.close("defs");
  }
  const Rgba& bg = options.background;
  // Opaque white is left out. Other backgrounds are drawn without their alpha, ahead of the group
  // so that they lie beneath it. The open and close pair puts the end tag on its own line; using
  // empty here would change the output bytes.
  if (!(bg.r == 255 && bg.g == 255 && bg.b == 255 && bg.a == 255)) {
    Rgba opaque{bg.r, bg.g, bg.b, 255};
    w.open("rect", {{"width", "100%"}, {"height", "100%"}, {"fill", opaque.to_string()}});
    w.close("rect");
  }
  std::string p = n(params.padding);
  w.open("g", {{"transform", "translate(" + p + ", " + p + ")"}});
  for (auto& item : scene.items) write_item(w, item, params);
  w.close("g");
  w.raw() += "</svg>\n";
  return w.take();
}

}  // namespace plovex_diagrams::svg_writer
