/*
 * Numbers list blocks in one planning pass followed by two writing steps. plan_numbering walks the
 * blocks in order and gives list items a level and a numbering instance; insert_numbering puts
 * that pair into a block's paragraph XML, and numbering_xml writes the definitions the pairs refer
 * to. The plan is the only link between the steps, so body and numbering part must come from the
 * same plan or the ids no longer match.
 */
#include "office_export/docx_lists.h"

#include <array>
#include <limits>

#include "office_export/common.h"

namespace office_export::docx_lists {

namespace nd = nuv_document;
using Kind = nd::BlockType::Kind;

NumberingPlan plan_numbering(std::span<const nd::BlockData> blocks) {
  struct Slot {
    bool ordered = false;
    std::uint64_t next = 0;
    std::uint64_t instance = 0;
  };
  // One open list per level. A block that is not a list item closes them all, so a list after a
  // paragraph starts a new instance.
  std::array<std::optional<Slot>, 9> slots{};
  NumberingPlan plan;
  plan.blocks.reserve(blocks.size());
  for (const nd::BlockData& block : blocks) {
    const Kind kind = block.block_type.kind;
    if (kind != Kind::BulletList && kind != Kind::OrderedList) {
      slots.fill(std::nullopt);
      plan.blocks.emplace_back();
      continue;
    }
    // Indents beyond the nine levels written by numbering_xml share the last one: indent 12
    // becomes level 8.
    const auto level = static_cast<std::uint8_t>(std::min<std::uint64_t>(block.block_type.indent, 8));
    const bool ordered = kind == Kind::OrderedList;
    const std::uint64_t number = ordered ? block.block_type.number.value_or(1) : 1;
    // An item closes the deeper lists, so a sublist under the next item counts afresh instead of
    // continuing the previous one.
    for (std::size_t deeper = level + 1; deeper < slots.size(); ++deeper) slots[deeper].reset();
    std::optional<Slot>& slot = slots[level];
    std::uint64_t instance = 0;
    // Ordered items 1, 2, 5 give two instances: 2 equals the expected next number and stays, 5
    // does not and opens one starting at 5. Bullets skip the number test.
    if (!slot || slot->ordered != ordered || (ordered && number != slot->next)) {
      plan.instances.push_back(NumberingInstance{level, ordered, number});
      instance = plan.instances.size();
    } else {
      instance = slot->instance;
    }
    // Stays at the largest value instead of wrapping to 0.
    const std::uint64_t next = number == std::numeric_limits<std::uint64_t>::max() ? number : number + 1;
    slot = Slot{ordered, next, instance};
    plan.blocks.push_back(BlockNumbering{level, instance});
  }
  return plan;
}

std::string numbering_properties(const NumberingPlan& plan, std::size_t block) {
  if (block >= plan.blocks.size() || !plan.blocks[block]) return {};
  const BlockNumbering& n = *plan.blocks[block];
  return "<w:numPr><w:ilvl w:val=\"" + std::to_string(n.level) + "\"/><w:numId w:val=\"" +
         std::to_string(n.instance) + "\"/></w:numPr>";
}

void insert_numbering(std::string& xml, const NumberingPlan& plan, std::size_t block) {
  std::string props = numbering_properties(plan, block);
  if (props.empty()) return;
  // Numbering comes before the direction and the justification.
  std::size_t at = xml.find("<w:bidi/>");
  if (at == std::string::npos) at = xml.find("<w:jc ");
  if (at == std::string::npos) at = xml.find("</w:pPr>");
  // XML without paragraph properties is left unchanged.
  if (at == std::string::npos) return;
  xml.insert(at, props);
}

std::string numbering_xml(const NumberingPlan& plan) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:numbering "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
  for (int abstract = 0; abstract < 2; ++abstract) {
    out += "<w:abstractNum w:abstractNumId=\"" + std::to_string(abstract) +
           "\"><w:multiLevelType w:val=\"multilevel\"/>";
    for (int level = 0; level < 9; ++level) {
      const std::string indent = std::to_string(360 * (level + 1));
      out += "<w:lvl w:ilvl=\"" + std::to_string(level) + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"";
      out += abstract == 0 ? "bullet" : "decimal";
      out += "\"/><w:lvlText w:val=\"";
      out += abstract == 0 ? std::string("\xE2\x80\xA2") : "%" + std::to_string(level + 1) + ".";
      out += "\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:tabs><w:tab w:val=\"num\" w:pos=\"" + indent +
             "\"/></w:tabs><w:ind w:left=\"" + indent + "\" w:hanging=\"360\"/></w:pPr></w:lvl>";
    }
    out += "</w:abstractNum>";
  }
  // The override restarts only the instance's own level, so lists sharing an abstract definition
  // still count separately. The schema wants every w:num after the abstract definitions.
  for (std::size_t i = 0; i < plan.instances.size(); ++i) {
    const NumberingInstance& inst = plan.instances[i];
    out += "<w:num w:numId=\"" + std::to_string(i + 1) + "\"><w:abstractNumId w:val=\"" +
           (inst.ordered ? "1" : "0") + "\"/><w:lvlOverride w:ilvl=\"" + std::to_string(inst.level) +
           "\"><w:startOverride w:val=\"" + std::to_string(inst.start) + "\"/></w:lvlOverride></w:num>";
  }
  out += "</w:numbering>";
  return out;
}

}  // namespace office_export::docx_lists
