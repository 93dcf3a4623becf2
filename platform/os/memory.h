#pragma once

namespace platform::os {

// Sets the process's allocator up for an editor that parses whole documents
// again and again: large blocks come from the heap instead of their own
// mappings, and freed memory stays with the process for the next parse.
// Without this, every parse of a large document maps and unmaps its big
// arrays afresh and pays a page fault for every page it touches. Call it
// once, first thing in main, before any thread starts.
void tune_allocator_for_documents();

}  // namespace platform::os
