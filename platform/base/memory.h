// Hints to the operating system about how memory will be used.
#pragma once

#include <cstddef>

namespace platform::base {

// Asks the kernel to back a large buffer that is about to be written with
// huge pages, so that filling it does not fault in every small page on its
// own. Only the whole huge pages inside the buffer are advised; buffers under
// two huge pages and systems without the hint are left as they are.
void advise_huge_pages(const void* data, std::size_t bytes);

}  // namespace platform::base
