// Class diagrams ("classDiagram" / "classDiagram-v2" headers): the parsed
// model with its member and generic helpers, the reader, the layout over the
// layered graph layout, and the renderer. The namespace is `class_diagram`
// because `class` is taken by the language.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plovex_diagrams/er/er.h"
#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"
#include "plovex_diagrams/style.h"
#include "plovex_diagrams/text_measure.h"

namespace plovex_diagrams::class_diagram {

enum class Classifier : std::uint8_t { None = 0, Static = 1, Abstract = 2 };
enum class Visibility : std::uint8_t { Public = 0, Private = 1, Protected = 2, Package = 3, None = 4 };
// Which end carries which marker; the way an arrow head points is not kept.
enum class RelationEnd : std::uint8_t {
  Extension = 0,    // "<|" or "|>"
  Composition = 1,  // "*"
  Aggregation = 2,  // "o"
  Arrow = 3,        // "<" or ">"
  Lollipop = 4,     // "()"
  None = 5,
};

struct ClassMember {
  std::string name;
  std::optional<std::string> return_type;
  std::optional<std::string> parameters;  // present exactly for methods
  Classifier classifier = Classifier::None;
  Visibility visibility = Visibility::None;
  bool operator==(const ClassMember&) const = default;
};

struct DiagramClass {
  std::string name;
  std::vector<ClassMember> attributes;
  std::vector<ClassMember> methods;
  std::vector<std::string> annotations;
  std::vector<std::string> css_classes;
  std::optional<std::string> label;
  std::optional<std::string> generic;         // between the outer tildes, as written
  std::optional<std::string> namespace_name;  // innermost namespace
  bool operator==(const DiagramClass&) const = default;
};

struct ClassRelation {
  std::string from;
  std::string to;
  std::optional<std::string> label;
  std::optional<std::string> from_cardinality;
  std::optional<std::string> to_cardinality;
  bool dashed = false;
  RelationEnd from_end = RelationEnd::None;
  RelationEnd to_end = RelationEnd::None;
  bool operator==(const ClassRelation&) const = default;
};

struct ClassNote {
  std::string text;
  std::optional<std::string> class_name;  // given with "for"
  bool operator==(const ClassNote&) const = default;
};

struct ClassNamespace {
  std::string name;
  std::vector<std::string> classes;  // filled when reading ends, in class order
  std::optional<std::string> parent;
  bool operator==(const ClassNamespace&) const = default;
};

struct ClassDiagram {
  std::vector<DiagramClass> classes;
  std::vector<ClassRelation> relations;
  std::vector<ClassNote> notes;
  std::vector<ClassNamespace> namespaces;
  std::vector<ClassDef> class_defs;
  std::vector<StyleStatement> styles;
  Direction direction = Direction::TB;

  const DiagramClass* find_class(std::string_view name) const;
  bool operator==(const ClassDiagram&) const = default;
};

// Reads a class diagram. Errors (UnexpectedToken at the cursor): a missing
// header, namespaces nested more than 16 deep, a namespace without a name or
// "{", and namespace names that repeat a namespace or a class. Going past the
// engine's size limits answers Unsupported.
std::expected<ClassDiagram, ParseError> parse(std::string_view text);

ClassMember parse_member(std::string_view text);
// For a text starting with "~": the parameter text between the outer tildes
// and the rest after the closing one.
std::optional<std::pair<std::string, std::string_view>> split_generic_suffix(std::string_view text);
std::string generic_to_angle_brackets(std::string_view generic);
std::string member_label(const ClassMember& m);

// --- layout ---

struct ClassBox {
  std::optional<ResolvedStyle> style;
  std::string id;
  std::string display_name;
  std::vector<std::string> annotations;
  std::vector<ClassMember> attributes;
  std::vector<ClassMember> methods;
  std::optional<std::string> generic;
  double cx = 0, cy = 0, width = 0, height = 0;
  double header_height = 0, attributes_height = 0, methods_height = 0;
};

struct ClassRelationPath {
  std::optional<std::pair<double, double>> label_size;
  std::optional<ResolvedStyle> style;
  std::string from;
  std::string to;
  std::vector<er::XY> points;
  std::optional<std::string> label;
  // Where the label's centre goes when not at the route's middle point (a
  // relation of a class with itself: beside its loop).
  std::optional<er::XY> label_at;
  std::uint8_t stroke = 0;  // 0 solid, 2 dashed
  std::uint8_t start_arrow = 3;
  std::uint8_t end_arrow = 3;
  std::optional<std::string> from_cardinality;
  std::optional<std::string> to_cardinality;
  // Where each cardinality's text starts (left end, vertical middle): beside
  // its end of the route, clear of every class box.
  std::optional<er::XY> from_cardinality_at;
  std::optional<er::XY> to_cardinality_at;
  RelationEnd from_end = RelationEnd::None;
  RelationEnd to_end = RelationEnd::None;
};

struct NamespaceBox {
  std::string name;
  double cx = 0, cy = 0, width = 0, height = 0;
};

struct ClassLayout {
  std::vector<ClassBox> classes;
  std::vector<ClassRelationPath> relations;
  std::vector<NamespaceBox> namespaces;
  double width = 0;
  double height = 0;
};

// The 14 px default font, annotations measured at 11 px.
ClassLayout layout(const ClassDiagram& diagram);
// Measures at the sizes the renderer draws with these options: names and
// members at text size 1, relation labels at text size 2, annotations and
// cardinalities at text size 4, namespace names at text size 3.
ClassLayout layout_with_options(const ClassDiagram& diagram, const RenderOptions& options);

struct MeasureSizes {
  double font = 14;         // names and members
  double line_height = 16.8;
  double annotation = 11;
  double label = 14;        // relation labels
  double cardinality = 14;
  double namespace_name = 14;
};
ClassLayout build_layout(const ClassDiagram& diagram, const TextMetrics& metrics, const MeasureSizes& sizes);

// --- rendering ---

Scene render(const ClassLayout& layout, const RenderOptions& options);

// The pipeline's answer without the drawing, which cannot fail once the text
// is read: the reader's error, or nothing.
std::expected<void, ParseError> check_text(std::string_view masked_text);

std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t direction_override);

}  // namespace plovex_diagrams::class_diagram
