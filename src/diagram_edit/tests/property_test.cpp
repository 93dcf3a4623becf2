// Every operation that applies to a diagram either refuses or returns source
// that parses, and leaves the lines it does not name byte for byte.
#include <algorithm>
#include <map>

#include "diagram_edit/tests/corpus.h"
#include "diagram_edit/tests/test_util.h"

namespace diagram_editing {
namespace {

std::vector<std::string> lines_of(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < s.size()) {
    const auto nl = s.find('\n', start);
    const std::size_t end = nl == std::string_view::npos ? s.size() : nl + 1;
    out.emplace_back(s.substr(start, end - start));
    start = end;
  }
  return out;
}

// The line without its terminator; a line of spaces compares as blank (a
// block that gains indentation may indent its blank lines too).
std::string without_break(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  if (s.find_first_not_of(' ') == std::string::npos) s.clear();
  return s;
}

// Whether `small` is an ordered subsequence of `big` (lines compared without
// their terminators, so that a final line that gained a break still counts).
bool is_subsequence(const std::vector<std::string>& small, const std::vector<std::string>& big) {
  std::size_t j = 0;
  for (const auto& line : small) {
    while (j < big.size() && without_break(big[j]) != without_break(line)) ++j;
    if (j == big.size()) return false;
    ++j;
  }
  return true;
}

// Lines that no item owns: the header, comments, blank lines and directives.
std::vector<std::string> unowned_lines(const EditableDiagram& d) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (const auto& line : lines_of(d.source)) {
    const std::size_t end = start + line.size();
    const bool owned = std::any_of(d.items.begin(), d.items.end(), [&](const EditableItem& it) {
      return it.line_start <= start && end <= it.line_end && it.line_start < it.line_end;
    });
    if (!owned) out.push_back(line);
    start = end;
  }
  return out;
}

// How often each of `wanted` (leading spaces and the terminator removed)
// occurs in `lines`.
std::map<std::string, int> stripped_counts(const std::vector<std::string>& lines,
                                           const std::vector<std::string>& wanted = {}) {
  auto strip = [](const std::string& l) {
    const std::string t = without_break(l);
    const auto a = t.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : t.substr(a);
  };
  std::map<std::string, int> keys;
  for (const auto& l : wanted.empty() ? lines : wanted) keys[strip(l)] = 0;
  for (const auto& l : lines) {
    auto it = keys.find(strip(l));
    if (it != keys.end()) ++it->second;
  }
  return keys;
}

// Kinds whose deletions only remove the lines of the delete group (the
// others may also declare items that the deleted lines kept implicit).
bool line_based(EditableDiagramKind k) {
  return k != EditableDiagramKind::Er && k != EditableDiagramKind::State && k != EditableDiagramKind::Sequence &&
         k != EditableDiagramKind::Class;
}

std::vector<DiagramEditOperation> operations_for(const EditableDiagram& d) {
  std::vector<DiagramEditOperation> ops;
  const std::size_t n = d.items.size();
  for (std::size_t i = 0; i < n; ++i) {
    ops.push_back(ApplyProperties{d.items[i].values, i});
    ops.push_back(DeleteItem{i});
    ops.push_back(MoveItem{i, false});
    ops.push_back(MoveItem{i, true});
    ops.push_back(IndentItem{i, true});
    ops.push_back(IndentItem{i, false});
  }
  for (int k = 0; k < kItemKindCount; ++k) {
    const auto kind = static_cast<ItemKind>(k);
    ops.push_back(AddItem{std::nullopt, kind});
    for (std::size_t i = 0; i < n; ++i) ops.push_back(AddItem{i, kind});
  }
  return ops;
}

void check_diagram(const std::string& source) {
  SCOPED_TRACE(source);
  const EditableDiagram d = testing::parsed(source);
  const auto before = lines_of(source);
  const auto unowned = unowned_lines(d);
  std::size_t applied = 0;
  for (const auto& op : operations_for(d)) {
    auto r = apply_operation(d, op);
    if (!r) {
      EXPECT_FALSE(r.error().empty());
      continue;
    }
    ++applied;
    SCOPED_TRACE(*r);
    auto again = parse_editable_diagram(*r);
    ASSERT_TRUE(again) << again.error();
    const auto after = lines_of(*r);
    if (std::holds_alternative<MoveItem>(op) || std::holds_alternative<IndentItem>(op)) {
      // Comments inside a moved block travel with it and take its new
      // indentation; none is lost or altered otherwise.
      EXPECT_EQ(stripped_counts(before, unowned), stripped_counts(after, unowned)) << "an unowned line changed";
    } else {
      EXPECT_TRUE(is_subsequence(unowned, after)) << "an unowned line changed";
    }
    if (const auto* apply = std::get_if<ApplyProperties>(&op)) {
      EXPECT_EQ(*r, source) << "unchanged values must give the same source";
      (void)apply;
    } else if (const auto* add = std::get_if<AddItem>(&op)) {
      // Only insertions, except that a bare ER entity opens a block for its
      // first attribute.
      const bool rewrites = add->kind == ItemKind::Attribute ||
                            (d.kind == EditableDiagramKind::Sequence && add->kind == ItemKind::Block);
      if (!rewrites) {
        EXPECT_TRUE(is_subsequence(before, after)) << "an addition changed an existing line";
      }
      EXPECT_GT(again->items.size(), d.items.size());
    } else if (const auto* del = std::get_if<DeleteItem>(&op); del && line_based(d.kind)) {
      EXPECT_TRUE(is_subsequence(after, before)) << "a deletion added or changed a line";
      // Nothing but the group's lines goes (implicit entities may be declared).
      std::size_t group_lines = 0;
      for (std::size_t g : delete_group(d, del->index)) {
        const auto& it = d.items[g];
        if (it.line_start < it.line_end)
          group_lines += lines_of(std::string_view(d.source).substr(it.line_start, it.line_end - it.line_start)).size();
      }
      EXPECT_EQ(before.size() - after.size(), group_lines);
    } else if (!std::holds_alternative<DeleteItem>(op)) {
      EXPECT_EQ(again->items.size(), d.items.size()) << "a move must keep every item";
    }
  }
  EXPECT_GT(applied, 0u);
}

TEST(EditProperties, SampleDiagrams) {
  for (const auto& source : testing::sample_diagrams()) check_diagram(source);
}

TEST(EditProperties, GeneratedDiagrams) {
  std::size_t checked = 0;
  for (unsigned seed = 1; seed <= 21; ++seed) {
    const std::string source = testing::generated_diagram(static_cast<int>(seed), 12, seed);
    auto readable = parse_editable_diagram(source);
    // A generated dependency may point forwards, a note may name an undeclared
    // participant, a relationship may name a class a namespace declares.
    if (!readable) continue;
    check_diagram(source);
    ++checked;
  }
  // The generators are meant to stay inside the visual subset.
  EXPECT_GE(checked, 18u);
}

}  // namespace
}  // namespace diagram_editing
