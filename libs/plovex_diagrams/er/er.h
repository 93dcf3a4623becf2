// Entity-relationship diagrams ("erDiagram" header): the parsed model, the
// reader, the layout over the layered graph layout, and the renderer with its
// cardinality marks. Also the routed edge record and the end clipping that
// the class and requirement layouts share.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"
#include "plovex_diagrams/style.h"
#include "plovex_diagrams/text_measure.h"

namespace platform::graph_layout {
class Graph;
}

namespace plovex_diagrams::er {

enum class AttributeKey : std::uint8_t { PK = 0, FK = 1, UK = 2 };
enum class ErRelationshipKind : std::uint8_t { Identifying = 0, NonIdentifying = 1 };
enum class Cardinality : std::uint8_t { ExactlyOne = 0, ZeroOrOne = 1, OneOrMore = 2, ZeroOrMore = 3 };

struct ErAttribute {
  std::string type;  // never empty
  std::string name;
  std::vector<AttributeKey> keys;
  std::optional<std::string> comment;
  bool operator==(const ErAttribute&) const = default;
};

struct ErEntity {
  std::string name;
  std::vector<ErAttribute> attributes;
  std::vector<std::string> classes;
  std::optional<std::string> alias;
  bool operator==(const ErEntity&) const = default;
};

struct ErRelationship {
  std::string first;
  std::string second;
  std::optional<std::string> label;
  ErRelationshipKind kind = ErRelationshipKind::Identifying;
  Cardinality first_cardinality = Cardinality::ExactlyOne;
  Cardinality second_cardinality = Cardinality::ExactlyOne;
  bool operator==(const ErRelationship&) const = default;
};

struct ErDiagram {
  std::vector<ErEntity> entities;  // order of first appearance, names unique
  std::vector<ErRelationship> relationships;
  std::vector<ClassDef> class_defs;
  std::vector<StyleStatement> styles;
  Direction direction = Direction::TB;

  const ErEntity* find_entity(std::string_view name) const;
  void ensure_entity(std::string_view name);
  bool operator==(const ErDiagram&) const = default;
};

// Reads an ER diagram; only a missing header is a reading error. Going past
// the engine's size limits answers Unsupported.
std::expected<ErDiagram, ParseError> parse(std::string_view text);

// One cardinality written as words ("one or more", "many(0)", "1+", ...),
// after any white space; nothing moves when no word counts.
std::optional<Cardinality> parse_cardinality_word(tokens::Cursor& c);

// "PK", "FK", "UK".
const char* key_name(AttributeKey k);

// --- layout ---

struct XY {
  double x = 0;
  double y = 0;
  bool operator==(const XY&) const = default;
};

// A routed edge between two boxes.
struct RelationEdge {
  std::optional<std::pair<double, double>> label_size;
  std::optional<ResolvedStyle> style;
  std::string from;
  std::string to;
  std::vector<XY> points;  // from the source box border to the target box border
  std::optional<std::string> label;
  // Where the label's centre goes when not at the route's middle point (a
  // relationship of an entity with itself: beside its loop).
  std::optional<XY> label_at;
  std::uint8_t stroke = 0;          // 0 solid, 2 dashed
  std::uint8_t start_arrow = 3;     // 3 none, 0 arrow
  std::uint8_t end_arrow = 3;
  std::uint8_t kind = 0;            // ErRelationshipKind or the requirement relation kind
  std::uint8_t first_cardinality = 0;
  std::uint8_t second_cardinality = 0;
};

struct ErNodeLayout {
  std::optional<ResolvedStyle> style;
  std::string name;
  std::string display_name;
  std::vector<ErAttribute> attributes;
  double cx = 0, cy = 0, width = 0, height = 0;
  double header_height = 0;
  double row_height = 0;
};

struct ErLayout {
  std::vector<ErNodeLayout> nodes;  // entity order
  std::vector<RelationEdge> edges;  // relationship order
  double width = 0;
  double height = 0;
};

// Measures at the sizes the renderer draws: names at text size 1, attribute
// rows at 0.85 of it, relationship labels at text size 2.
ErLayout layout(const ErDiagram& diagram, const RenderOptions& options);
ErLayout build_layout(const ErDiagram& diagram, const TextMetrics& metrics, const RenderOptions& options);

// The text of one attribute row: type, name, keys joined by "," and the
// comment in double quotes.
std::string attribute_row_text(const ErAttribute& a);

// Moves the first and last points onto the borders of the two node boxes
// (the ray from each centre toward its neighbouring point).
void clip_edge_ends(const platform::graph_layout::Graph& g, std::size_t source, std::size_t target,
                    std::vector<XY>& points);

// Extent that also holds every edge point, label box and end mark; shifts
// everything right and down when something lies left of or above 0.
struct Extent {
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  void add(double x, double y) {
    if (x < min_x) min_x = x;
    if (y < min_y) min_y = y;
    if (x > max_x) max_x = x;
    if (y > max_y) max_y = y;
  }
  void add_box(double cx, double cy, double w, double h) {
    add(cx - w / 2, cy - h / 2);
    add(cx + w / 2, cy + h / 2);
  }
  // Moves the extent into the positive quadrant and returns the shift that
  // moves the drawing with it (nothing when nothing lies left of or above 0).
  XY move_to_origin() {
    if (min_x >= 0 && min_y >= 0) return {0, 0};
    const XY shift{-min_x, -min_y};
    max_x += shift.x;
    max_y += shift.y;
    return shift;
  }
};

// Moves boxes given by their centres, and the points of edges, by a shift.
template <class Boxes>
void shift_centres(Boxes& boxes, XY shift) {
  for (auto& b : boxes) {
    b.cx += shift.x;
    b.cy += shift.y;
  }
}
template <class Edges>
void shift_points(Edges& edges, XY shift) {
  for (auto& e : edges)
    for (auto& p : e.points) {
      p.x += shift.x;
      p.y += shift.y;
    }
}

// --- rendering ---

Scene render(const ErLayout& layout, const RenderOptions& options);

// The many-side glyph: three strokes from the heel 6.8 along `dir` to toes 2
// along it and -4, 0, +4 across (`perp`).
void draw_crows_foot(Scene& scene, XY end, XY dir, XY perp, const ShapeStyle& style);

// The mark for one cardinality at end point p of a line whose next point is q.
void draw_cardinality(Scene& scene, XY p, XY q, Cardinality c, const RenderOptions& options);

// The pipeline's answer without the drawing, which cannot fail once the text
// is read: the reader's error, or nothing.
std::expected<void, ParseError> check_text(std::string_view masked_text);

std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t direction_override);

}  // namespace plovex_diagrams::er
