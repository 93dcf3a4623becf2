// A count of the steps taken by the loops of the parse and the writer whose
// length depends on the size of a block: the scans, searches and copies that
// could make the cost of a long block grow faster than its size. The tests
// compare the counts of a text and of one twice as long; the count itself
// costs one addition per loop.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nuv_document::detail {

inline thread_local std::uint64_t work_steps = 0;

inline void count_steps(std::size_t steps) { work_steps += steps; }

}  // namespace nuv_document::detail
