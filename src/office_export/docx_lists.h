// List numbering of a Word document: bullet and ordered items refer to one
// of two abstract numberings through instances that carry the start number.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "nuv_document/block.h"

namespace office_export::docx_lists {

struct NumberingInstance {
  std::uint8_t level = 0;
  bool ordered = false;
  std::uint64_t start = 1;
  bool operator==(const NumberingInstance&) const = default;
};

struct BlockNumbering {
  std::uint8_t level = 0;
  std::uint64_t instance = 0;  // from 1
  bool operator==(const BlockNumbering&) const = default;
};

struct NumberingPlan {
  std::vector<std::optional<BlockNumbering>> blocks;  // one per block
  std::vector<NumberingInstance> instances;           // id = position + 1
};

NumberingPlan plan_numbering(std::span<const nuv_document::BlockData> blocks);

// `w:numPr` of a numbered block; empty otherwise.
std::string numbering_properties(const NumberingPlan& plan, std::size_t block);

std::string numbering_xml(const NumberingPlan& plan);

// The block XML with the block's `w:numPr` put before its justification
// (or before the end of its paragraph properties).
void insert_numbering(std::string& block_xml, const NumberingPlan& plan, std::size_t block);

}  // namespace office_export::docx_lists
