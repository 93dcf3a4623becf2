// Class diagrams as editable items: the statement readers, the vocabularies
// of relationship types, visibilities and modifiers, the value rules, the
// statement texts, and the reader of the visual subset (namespaces, class
// declarations with optional bodies, members, relationships, stereotypes).
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagram_model/model.h"

namespace diagram_editing::class_diagram {

// --- readers ---
std::expected<std::pair<std::string, std::string_view>, std::string> parse_stereotype(std::string_view text);
std::vector<std::string> member_properties(std::string_view text);
std::expected<std::pair<std::string, std::string_view>, std::string> parse_multiplicity(std::string_view text);
std::expected<std::pair<std::string, std::string_view>, std::string> parse_class_id(std::string_view text);
std::expected<std::vector<std::string>, std::string> parse_relationship(std::string_view text);

// --- grammar ---
bool is_namespace_name(std::string_view text);
std::string member_text(const EditableItem& item);
std::string stereotype_suffix(std::string_view text);
std::string format_item(const EditableItem& item);
bool starts_with_separator(std::string_view signature, const EditableItem& item);
std::expected<void, std::string> validate_class_item(const EditableItem& item);
std::vector<std::string> property_choices(const EditableDiagram& diagram, std::size_t index, std::size_t property);
// The sixteen relationship type labels, in choice order.
const std::vector<std::string>& relationship_types();

// Leading spaces of every non-blank line become max(a - old, 0) + new.
std::string reindent_block(std::string_view text, std::size_t old_indent, std::size_t new_indent);
std::string reindent_line(std::string_view line, std::size_t old_indent, std::size_t new_indent);

// --- groups and choices over a parsed diagram ---
std::vector<std::size_t> item_group(const EditableDiagram& diagram, std::size_t index);
std::vector<std::string> class_ids_of(const EditableDiagram& diagram, const std::vector<std::size_t>& indices);
std::vector<std::pair<std::size_t, std::size_t>> line_ranges_of(const EditableDiagram& diagram,
                                                                const std::vector<std::size_t>& indices);
std::vector<std::string> parent_namespace_choices(const EditableDiagram& diagram, std::size_t index);
std::vector<std::string> class_namespace_choices(const EditableDiagram& diagram);

// --- reader ---
std::expected<EditableDiagram, std::string> parse_class_diagram(std::string_view source);

}  // namespace diagram_editing::class_diagram
