// Packet diagrams: contiguous bit fields drawn as rows of 32 bit cells.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"

namespace plovex_diagrams::packet {

// Both ends are inclusive, so first_bit 0 and last_bit 15 describe 16 bits.
struct PacketField {
  std::string label;
  std::uint64_t first_bit = 0;
  std::uint64_t last_bit = 0;
  bool operator==(const PacketField&) const = default;
};

struct PacketDiagram {
  // Keep these in ascending order: render takes the drawing's height from the last one.
  std::vector<PacketField> fields;
  std::optional<std::string> title;
  // parse leaves this at 32, and render also reads 0 as 32.
  std::uint32_t bits_per_row = 32;
  bool operator==(const PacketDiagram&) const = default;
};

std::expected<PacketDiagram, ParseError> parse(std::string_view text);
Scene render(const PacketDiagram& diagram, const RenderOptions& options);

}  // namespace plovex_diagrams::packet
