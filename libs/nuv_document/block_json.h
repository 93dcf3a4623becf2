// The JSON form of blocks (the block clipboard): records are objects keyed by
// their field names, variants without payload are strings, variants with
// payload are objects with one member named after the variant, an absent
// optional value is null.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_document/block.h"
#include "platform/json/json.h"

namespace nuv_document {

platform::json::Value block_to_json(const BlockData& block);
platform::json::Value blocks_to_json(std::span<const BlockData> blocks);
std::string blocks_to_json_text(std::span<const BlockData> blocks);

std::expected<BlockData, platform::json::Error> block_from_json(const platform::json::Value& value);
std::expected<std::vector<BlockData>, platform::json::Error> blocks_from_json(const platform::json::Value& value);
// Reads a JSON text holding a list of blocks; the error is the reader's text.
std::expected<std::vector<BlockData>, std::string> blocks_from_json_text(std::string_view text);

// One ReferenceLink: an object with `label`, `normalized_label` and `form` in
// any order, or an array of these three values in this order.
std::expected<ReferenceLink, platform::json::Error> read_reference_link(const platform::json::Value& value);
// null (or left out) is no reference; anything else is read as above.
std::expected<std::optional<ReferenceLink>, platform::json::Error> read_optional_reference(
    const platform::json::Value* value);

}  // namespace nuv_document
