// Random bytes and names from the system's secure random source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace platform::base {

// Fills the buffer from getrandom(); an error when the source fails.
std::expected<void, std::string> random_bytes(std::span<std::uint8_t> out);

// `length` characters drawn uniformly from A-Z, a-z and 0-9.
std::expected<std::string, std::string> random_alphanumeric(std::size_t length);

// A uniformly drawn number below `bound` (bound > 0).
std::expected<std::uint64_t, std::string> random_below(std::uint64_t bound);

}  // namespace platform::base
