// Style statements shared by the graph diagrams ("classDef", "class",
// "style", ":::" suffixes): their readers, how a property list is applied to
// a shape style, colour reading, style resolution per element, and the two
// drawing helpers the graph renderers share.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plovex_diagrams/scene.h"
#include "plovex_diagrams/tokens.h"

namespace plovex_diagrams {

struct StyleProperty {
  std::string name;
  std::string value;  // trimmed
  bool operator==(const StyleProperty&) const = default;
};

struct ClassDef {
  std::string name;
  std::vector<StyleProperty> properties;  // at least one
  bool operator==(const ClassDef&) const = default;
};

struct StyleStatement {
  std::vector<std::string> ids;  // at least one
  std::vector<StyleProperty> properties;
  bool operator==(const StyleStatement&) const = default;
};

struct ClassAssignment {
  std::vector<std::string> ids;
  std::string class_name;
  bool operator==(const ClassAssignment&) const = default;
};

// The style resolved for one element; only renderers read its fields.
using ResolvedStyle = ShapeStyle;

}  // namespace plovex_diagrams

namespace plovex_diagrams::style {

using tokens::Cursor;
using tokens::ScanFailure;

// Readers; the statement keyword has already been consumed. On failure the
// cursor is back where the reader began.
std::expected<StyleProperty, ScanFailure> property(Cursor& c);
std::expected<std::vector<StyleProperty>, ScanFailure> property_list(Cursor& c);
std::expected<ClassDef, ScanFailure> class_def(Cursor& c);
std::expected<StyleStatement, ScanFailure> style_statement(Cursor& c);
std::expected<ClassAssignment, ScanFailure> class_assignment(Cursor& c);

// Reads a "classDef ..." or "style ..." statement at the cursor and appends
// it to its list; false, with the cursor where it was, when neither reads.
bool class_def_or_style(Cursor& c, std::vector<ClassDef>& class_defs, std::vector<StyleStatement>& styles);

// Colour notations: "#rgb", "#rrggbb", "#rrggbbaa" and a fixed set of names
// ("none" and "transparent" are fully transparent black).
std::optional<Rgba> parse_colour(std::string_view value);

// The numbers of a "stroke-dasharray" value: split at white space and ",",
// pieces that do not read as numbers are skipped.
std::vector<double> parse_dash_list(std::string_view value);

// Applies fill, stroke, opacity, stroke-width and stroke-dasharray in order;
// a value that does not read leaves its field as it was; other names are
// ignored.
void apply_properties(ShapeStyle& style, std::span<const StyleProperty> properties);

// One element to resolve: its id and its class names.
struct StyleTarget {
  std::string_view id;
  std::span<const std::string> classes;
};

// From weakest to strongest: the "default" class, the element's classes in
// order, the style statements naming it in source order. Only elements to
// which something applied get an entry.
std::map<std::string, ResolvedStyle> resolve_styles(std::span<const StyleTarget> elements,
                                                    std::span<const ClassDef> class_defs,
                                                    std::span<const StyleStatement> styles);

// Copies every field set in `top` into `base` (classes are not touched).
void overlay(ShapeStyle& base, const ShapeStyle& top);

// Edge and transition labels: an optional background box (size + 8 each way,
// palette slot 5) and then a middle-anchored text at text size 2, colour 4.
void push_label(Scene& scene, double x, double y, std::string_view text,
                std::optional<std::pair<double, double>> background, const RenderOptions& options);

// Relative luminance of an opaque colour (alpha ignored).
double luminance(const Rgba& c);

}  // namespace plovex_diagrams::style
