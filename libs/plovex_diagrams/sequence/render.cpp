// The sequence renderer: every position comes from the layout; this file
// fixes shapes, styles, texts and the push (drawing) order.
#include <algorithm>
#include <string>

#include "plovex_diagrams/sequence/sequence.h"
#include "plovex_diagrams/text_measure.h"

namespace plovex_diagrams::sequence {

namespace {

// Turns a finished SequenceLayout into a Scene of rectangles, paths, circles and texts.
// run_pipeline chains parse, layout and render; render then pushes block frames, lifelines,
// activation bars, messages, notes, the two participant rows and the title, in that order, so a
// later kind is drawn over an earlier one. The drawing helpers only add to the scene they are
// given, with sizes and colours taken from the options.
constexpr Rgba kWhite{255, 255, 255, 255};
const std::vector<double> kDash{6, 4};

ShapeStyle style(std::optional<double> width, std::optional<Rgba> fill, std::optional<Rgba> stroke,
                 bool dashed = false) {
  ShapeStyle s;
  s.stroke_width = width;
  s.fill = fill;
  s.stroke = stroke;
  if (dashed) s.dash_array = kDash;
  return s;
}

Text text(TextAnchor anchor, double x, double y, std::string t, double size, Rgba colour, bool bold = false) {
  return Text{anchor, x, y, std::move(t), font_at(size, colour, bold)};
}

// The return after the switch is reached only by a value outside the enumeration.
MarkerKind end_marker(SequenceArrowHead head) {
  switch (head) {
    case SequenceArrowHead::Arrow: return MarkerKind::ArrowPoint;
    case SequenceArrowHead::OpenArrow: return MarkerKind::ArrowOpen;
    case SequenceArrowHead::Cross: return MarkerKind::Cross;
    // The asynchronous forms ("-)", "--)") end in an open, line-drawn head.
    case SequenceArrowHead::NoHead: return MarkerKind::Dependency;
  }
  return MarkerKind::None;
}

void draw_block(Scene& scene, const BlockLayout& b, const RenderOptions& o) {
  double x = b.x, y = b.y, w = b.width, h = b.height;
  // Rect is given its centre while the layout stores the left top corner, hence the halves: a
  // frame at 0, 0 of 100 by 50 is centred at 50, 25.
  scene.push(Rect{x + w / 2, y + h / 2, w, h, 3, 3, style(1, o.colour(14), o.colour(15), true)});
  std::string_view k = fmt(b.kind);
  // The tag is as wide as its bold word at the size it is drawn, and 12 more.
  const double t = measure_label(k, kDefaultMetrics, o.text_size(2)).width + 12;
  scene.push(Rect{x + t / 2, y + 10, t, 20, 2, 2, style(std::nullopt, o.colour(15), std::nullopt)});
  scene.push(text(TextAnchor::Middle, x + t / 2, y + 10, std::string(k), o.text_size(2), kWhite, true));
  if (b.label) scene.push(text(TextAnchor::Start, x + t + 6, y + 10, *b.label, o.text_size(2), o.colour(16)));
  // One divider line per entry, across the full width of the frame. Its label stands in square
  // brackets below the line, while the label of the block itself goes next to the tag without
  // brackets.
  for (const auto& d : b.dividers) {
    Path p;
    p.segments = {MoveTo{x, d.y}, LineTo{x + w, d.y}};
    p.style = style(0.5, std::nullopt, o.colour(15), true);
    scene.push(std::move(p));
    if (d.label)
      scene.push(text(TextAnchor::Start, x + 8, d.y + 14, "[" + *d.label + "]", o.text_size(4), o.colour(16)));
  }
}

void draw_message(Scene& scene, const MessageLayout& m, const RenderOptions& o) {
  Path p;
  p.end_marker = end_marker(m.head);
  p.style = style(o.stroke_width, std::nullopt, o.colour(3), m.line == SequenceLineStyle::Dashed);
  if (m.self) {
    // The curve of a self message leaves the column to the right and comes back 30 below its
    // start. A render test compares the second control point exactly, so its offset must keep
    // every digit.
    p.segments = {MoveTo{m.start_x, m.y},
                  CubicTo{m.start_x + 40, m.y - 9.9, m.start_x + 40, m.y + 39.900000000000006, m.start_x, m.y + 30}};
  } else {
    p.segments = {MoveTo{m.start_x, m.y}, LineTo{m.end_x, m.y}};
  }
  // Must come after the segments and the end marker are set and before the path is moved into the
  // scene. It changes only the path: the text and the number below still use the untrimmed ends
  // from the layout.
  trim_path_for_markers(p.segments, p.start_marker, p.end_marker, o.stroke_width);
  scene.push(std::move(p));
  if (m.text) {
    if (m.self)
      scene.push(text(TextAnchor::Start, m.start_x + 41, m.y + 15, *m.text, o.text_size(3), o.colour(4)));
    else
      scene.push(text(TextAnchor::Middle, (m.start_x + m.end_x) / 2, m.y - 12, *m.text, o.text_size(3), o.colour(4)));
  }
  if (m.number) {
    // The disc sits one unit from the start towards the target: a message from 100 to 200 has it
    // at 101, one from 200 to 100 at 199. A self message has no direction and keeps its start.
    double cx = m.self ? m.start_x : (m.end_x > m.start_x ? m.start_x + 1 : m.start_x - 1);
    // The disc grows with the number so that every digit stays inside it.
    const std::string digits = std::to_string(*m.number);
    const double size = std::min(o.text_size(4), 12.0);
    // Half the text width plus 3, but at least 8: a number 8 wide would need 7 and gets 8, one 14
    // wide gets 10.
    const double r = std::max(8.0, measure_text(digits, kDefaultMetrics, size).width / 2 + 3);
    scene.push(Circle{cx, m.y, r, style(std::nullopt, o.colour(3), std::nullopt)});
    scene.push(text(TextAnchor::Middle, cx, m.y, digits, size, kWhite, true));
  }
}

}  // namespace

void draw_participants(const std::vector<ParticipantBox>& boxes, Scene& scene, const RenderOptions& o) {
  for (const auto& b : boxes) {
    ShapeStyle s = style(o.stroke_width, o.colour(0), o.colour(1));
    if (b.kind == ParticipantKind::Participant) {
      // x is already the column centre and y is the top, so only y needs half the height.
      scene.push(Rect{b.x, b.y + b.height / 2, b.width, b.height, 5, 5, s});
      scene.push(text(TextAnchor::Middle, b.x, b.y + b.height / 2, b.label, o.text_size(1), o.colour(2), true));
    } else {
      // The figure has fixed offsets from the top of the box: the head spans 0 to 18, the body 21
      // to 44, and the label is centred at 54. The height of the box is not used here.
      scene.push(Circle{b.x, b.y + 9, 9, s});
      scene.push(Rect{b.x, b.y + 32.5, 26, 23, 7, 7, s});
      scene.push(text(TextAnchor::Middle, b.x, b.y + 54, b.label, o.text_size(1), o.colour(2), true));
    }
  }
}

Scene render(const SequenceLayout& l, const RenderOptions& o) {
  Scene scene;
  scene.width = l.width;
  scene.height = l.height;
  // An upper bound for the reserve: a message pushes at most a path, a text, a disc and its
  // number, a note two items, an actor three, a block four and two more per divider. A new shape
  // should be counted here as well.
  std::size_t count = l.lifelines.size() + l.activations.size() + 4 * l.messages.size() + 2 * l.notes.size() +
                      3 * (l.participants.size() + l.bottom_participants.size()) + 1;
  for (const auto& b : l.blocks) count += 4 + 2 * b.dividers.size();
  scene.items.reserve(count);
  for (const auto& b : l.blocks) draw_block(scene, b, o);
  for (const auto& line : l.lifelines) {
    Path p;
    p.segments = {MoveTo{line.x, line.top}, LineTo{line.x, line.bottom}};
    p.style = style(1, std::nullopt, o.colour(19));
    scene.push(std::move(p));
  }
  for (const auto& a : l.activations)
    scene.push(Rect{a.x, (a.top + a.bottom) / 2, 10, a.bottom - a.top, 0, 0, style(0.5, o.colour(20), o.colour(21))});
  for (const auto& m : l.messages) draw_message(scene, m, o);
  for (const auto& n : l.notes) {
    double cx = n.x + n.width / 2, cy = n.y + n.height / 2;
    scene.push(Rect{cx, cy, n.width, n.height, 0, 0, style(1, o.colour(11), o.colour(12))});
    scene.push(text(TextAnchor::Middle, cx, cy, n.text, o.text_size(2), o.colour(13)));
  }
  draw_participants(l.participants, scene, o);
  draw_participants(l.bottom_participants, scene, o);
  if (l.title)
    scene.push(text(TextAnchor::Middle, l.width / 2, l.title_top + 8, *l.title, o.text_size(6), o.colour(2), true));
  return scene;
}

// The direction argument is ignored. A parse error is passed on unchanged, and layout and render
// get the same options, so texts are measured and drawn with the same settings.
std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t /*direction_override*/) {
  auto diagram = parse(masked_text);
  if (!diagram) return std::unexpected(diagram.error());
  return render(layout(*diagram, kDefaultMetrics, options), options);
}

}  // namespace plovex_diagrams::sequence
