/*
 * Pins down how class diagram text becomes a model: the tables pair short inputs with the expected
 * fields or error offsets, and longer texts show how statements about the same class add up.
 * parsed() serves the inputs that must be accepted, while the rejection cases call the parser
 * directly to look at the error. Several accepted inputs are odd on purpose, because the reader
 * drops or absorbs much malformed text instead of refusing it, and those outcomes are part of what
 * is fixed here.
 */
#include <gtest/gtest.h>

#include "plovex_diagrams/class/class_diagram.h"

namespace pd = plovex_diagrams;
namespace cd = plovex_diagrams::class_diagram;
using cd::RelationEnd;

namespace {
cd::ClassDiagram parsed(const std::string& text) {
  auto r = cd::parse(text);
  EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().to_string());
  return r ? *r : cd::ClassDiagram{};
}

// Joins the names in model order, so one comparison covers which classes exist, their order and
// the absence of duplicates.
std::string names(const cd::ClassDiagram& d) {
  std::string out;
  for (const auto& c : d.classes) out += (out.empty() ? "" : ",") + c.name;
  return out;
}
}  // namespace

TEST(ClassParser, Errors) {
  // The offset counts bytes from the start of the text, header line included. For the repeated
  // namespace X the second statement starts at 29 and is 13 bytes long, so 42 is the place just
  // after its brace. A missing name is reported where it was expected, at the brace at 23.
  struct Case {
    std::string text;
    std::size_t at;
  } cases[] = {
      {"graph TD", 0},
      {"  %% x\n flow", 8},
      {"classDiagram\nnamespace X {\n}\nnamespace X {\n}", 42},
      {"classDiagram\nclass A\nnamespace A {\n}", 34},
      {"classDiagram\nnamespace A {\n}\nclass A", 36},
      {"classDiagram\nnamespace {\n}", 23},
      {"classDiagram\nnamespace N\nclass X", 25},
  };
  for (const auto& c : cases) {
    auto r = cd::parse(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind.tag, pd::ErrorTag::UnexpectedToken) << c.text;
    EXPECT_EQ(r.error().start, c.at) << c.text;
  }
  // The blocks are never closed, so the accepted case also shows that a namespace may still be
  // open at the end of the text.
  auto nest = [](int n) {
    std::string s = "classDiagram\n";
    for (int i = 0; i < n; ++i) s += "namespace N" + std::to_string(i) + " {\n";
    return s;
  };
  EXPECT_TRUE(cd::parse(nest(16)));
  auto deep = cd::parse(nest(17));
  ASSERT_FALSE(deep);
  // Sixteen levels are allowed, and the error points at the start of the seventeenth namespace
  // line.
  EXPECT_EQ(deep.error().start, nest(16).size());
  // The suffixed header is accepted, and a header alone is a complete diagram with the default
  // direction.
  auto empty = parsed("classDiagram-v2");
  EXPECT_EQ(empty.direction, pd::Direction::TB);
  EXPECT_TRUE(empty.classes.empty());
}

TEST(ClassParser, Relations) {
  // Small spacing changes matter in these rows: "--o B" ends in an aggregation mark, but "--oB" is
  // a plain line to a class named oB. "A-->B" without spaces yields neither classes nor a
  // relation, and no error. "%%" inside a label stays part of the label.
  struct Case {
    const char* line;
    const char* classes;
    std::size_t count;
    RelationEnd from_end, to_end;
    bool dashed;
    std::optional<std::string> label, from_card, to_card;
  } cases[] = {
      {"A <|-- B : extends", "A,B", 1, RelationEnd::Extension, RelationEnd::None, false, "extends", {}, {}},
      {"A \"1\" *-- \"many\" B", "A,B", 1, RelationEnd::Composition, RelationEnd::None, false, {}, "1", "many"},
      {"C ..|> I", "C,I", 1, RelationEnd::None, RelationEnd::Extension, true, {}, {}, {}},
      {"C ..> D", "C,D", 1, RelationEnd::None, RelationEnd::Arrow, true, {}, {}, {}},
      {"C -- D", "C,D", 1, RelationEnd::None, RelationEnd::None, false, {}, {}, {}},
      {"A o-- B", "A,B", 1, RelationEnd::Aggregation, RelationEnd::None, false, {}, {}, {}},
      {"A ()-- B", "A,B", 1, RelationEnd::Lollipop, RelationEnd::None, false, {}, {}, {}},
      {"A --o B", "A,B", 1, RelationEnd::None, RelationEnd::Aggregation, false, {}, {}, {}},
      {"A --oB", "A,oB", 1, RelationEnd::None, RelationEnd::None, false, {}, {}, {}},
      {"A<|--B", "A,B", 1, RelationEnd::Extension, RelationEnd::None, false, {}, {}, {}},
      {"A-->B", "", 0, {}, {}, false, {}, {}, {}},
      {"A --> B : uses %% note", "A,B", 1, RelationEnd::None, RelationEnd::Arrow, false, "uses %% note", {}, {}},
  };
  for (const auto& c : cases) {
    auto d = parsed(std::string("classDiagram\n") + c.line + "\n");
    EXPECT_EQ(names(d), c.classes) << c.line;
    ASSERT_EQ(d.relations.size(), c.count) << c.line;
    // A row that expects no relation has nothing to index below.
    if (!c.count) continue;
    const auto& r = d.relations[0];
    EXPECT_EQ(r.from_end, c.from_end) << c.line;
    EXPECT_EQ(r.to_end, c.to_end) << c.line;
    EXPECT_EQ(r.dashed, c.dashed) << c.line;
    EXPECT_EQ(r.label, c.label) << c.line;
    EXPECT_EQ(r.from_cardinality, c.from_card) << c.line;
    EXPECT_EQ(r.to_cardinality, c.to_card) << c.line;
  }
  // A line may hold two relations one after the other, without a separator.
  EXPECT_EQ(parsed("classDiagram\nA --> B C --> D\n").relations.size(), 2u);
}

TEST(ClassParser, DeclarationsMembersAndAssignments) {
  auto d = parsed(
      "classDiagram\nclass Shape~T~[\"A shape\"] <<interface>> :::hot {\n  +area() double\n  -int sides\n  --\n}\n"
      "class Shape {\n  +x\n}\nShape : +draw(ctx) void$\n<<abstract>> Shape\n<<service>> Fresh\n"
      "class A,B important\nclass C hot\nclass D\nclass E {  +x }\n+y\n}\nclass X~1~\nnote for A \"about A\"\n"
      "note \"free\"\nclass Box~List~int~~\n");
  // Class X is missing because its generic part "~1~" is not accepted, which drops the declaration
  // without an error.
  EXPECT_EQ(names(d), "Shape,Fresh,A,B,C,D,E,Box");
  const auto* s = d.find_class("Shape");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->generic, "T");
  EXPECT_EQ(s->label, "A shape");
  // Later statements about a known class add to it: the annotation, the second body and the single
  // member line all end up in the one Shape.
  EXPECT_EQ(s->annotations, (std::vector<std::string>{"interface", "abstract"}));
  EXPECT_EQ(s->css_classes, std::vector<std::string>{"hot"});
  ASSERT_EQ(s->methods.size(), 2u);
  // The "--" separator in the body is not a member, so "int sides" and "x" are the only
  // attributes.
  ASSERT_EQ(s->attributes.size(), 2u);
  EXPECT_EQ(cd::member_label(s->methods[0]), "+area() : double");
  EXPECT_EQ(s->methods[1].classifier, cd::Classifier::Static);
  EXPECT_EQ(s->methods[1].parameters, "ctx");
  EXPECT_EQ(s->methods[1].return_type, "void");
  EXPECT_EQ(s->attributes[0].name, "int sides");
  EXPECT_EQ(s->attributes[0].visibility, cd::Visibility::Private);
  EXPECT_EQ(d.find_class("A")->css_classes, std::vector<std::string>{"important"});
  EXPECT_EQ(d.find_class("C")->css_classes, std::vector<std::string>{"hot"});
  const auto* e = d.find_class("E");
  ASSERT_EQ(e->attributes.size(), 2u);
  // A brace ends the body only on a line of its own. After "+x" it becomes part of the name, and
  // the body runs on to take in "+y".
  EXPECT_EQ(e->attributes[0].name, "x }");
  EXPECT_EQ(d.find_class("Box")->generic, "List~int~");
  // Names are case-sensitive, and an unknown one gives null.
  EXPECT_FALSE(d.find_class("a"));
  ASSERT_EQ(d.notes.size(), 2u);
  EXPECT_EQ(d.notes[0].class_name, "A");
  EXPECT_FALSE(d.notes[1].class_name);
}

TEST(ClassParser, Namespaces) {
  auto d = parsed(
      "classDiagram\nUsed --> Other\nnamespace Shapes {\n  class Circle\n  class Used\n  namespace Inner.Deep {\n"
      "    X --> Y\n    direction LR\n  }\n}\nZ\n}\nafter --> ignored\n");
  ASSERT_EQ(d.namespaces.size(), 2u);
  // The members follow the order in which the diagram first met the classes, not the order inside
  // the block: Used appeared in the relation before the namespace and is adopted by it later.
  EXPECT_EQ(d.namespaces[0].classes, (std::vector<std::string>{"Used", "Circle"}));
  EXPECT_EQ(d.namespaces[1].name, "Inner.Deep");
  EXPECT_EQ(d.namespaces[1].parent, "Shapes");
  // Classes first named by a relation inside a block belong to the innermost namespace.
  EXPECT_EQ(d.namespaces[1].classes, (std::vector<std::string>{"X", "Y"}));
  EXPECT_FALSE(d.find_class("Other")->namespace_name);
  // A direction set inside a nested namespace applies to the whole diagram.
  EXPECT_EQ(d.direction, pd::Direction::LR);
  // The unmatched brace ends the reading quietly, so the relation after it adds no classes.
  EXPECT_FALSE(d.find_class("after"));
}

TEST(ClassParser, MemberAndGenericHelpers) {
  struct Case {
    const char* text;
    const char* label;
    bool method;
  } cases[] = {
      {"+getName() String$", "+getName() : String$", true},
      {"-int count", "-int count", false},
      {"+area()$", "+area()$", true},
      {"x", "x", false},
      {"x()", "x()", true},
      {"  #compute(a, b) int*  ", "#compute(a, b) : int*", true},
      {"", "", false},
  };
  for (const auto& c : cases) {
    auto m = cd::parse_member(c.text);
    EXPECT_EQ(cd::member_label(m), c.label) << c.text;
    // The presence of a parameter list marks a method, even an empty one: "x()" has parameters
    // that are an empty string, "x" has none.
    EXPECT_EQ(m.parameters.has_value(), c.method) << c.text;
  }
  struct Generic {
    std::string text;
    std::optional<std::string> params;
    std::string rest;
  } generics[] = {
      {"~T~", "T", ""},
      {"~K, V~ rest", "K, V", " rest"},
      {"~List~int~~ more", "List~int~", " more"},
      {"~A,B~", "A,B", ""},
      {"~1~", std::nullopt, ""},
      {"~", std::nullopt, ""},
      {"~" + std::string(8191, 'a') + "~", std::nullopt, ""},
      {"~" + std::string(8190, 'a') + "~", std::string(8190, 'a'), ""},
  };
  for (const auto& g : generics) {
    auto r = cd::split_generic_suffix(g.text);
    ASSERT_EQ(r.has_value(), g.params.has_value()) << g.text.substr(0, 20);
    if (!r) continue;
    EXPECT_EQ(r->first, *g.params);
    EXPECT_EQ(r->second, g.rest);
  }
  EXPECT_EQ(cd::generic_to_angle_brackets("List~int~"), "List<int>");
  EXPECT_EQ(cd::generic_to_angle_brackets("K, V"), "K, V");
}

TEST(ClassParser, SizeLimits) {
  std::string many = "classDiagram\n";
  for (int i = 0; i < 5100; ++i) many += "class C" + std::to_string(i) + "\n";
  auto r = cd::parse(many);
  ASSERT_FALSE(r);
  // Too many classes is reported as Unsupported, which sets a size limit apart from a syntax
  // error.
  EXPECT_EQ(r.error().kind.tag, pd::ErrorTag::Unsupported);
}
