#pragma once

namespace platform::os {

// Sets the process's allocator up for an editor that parses whole documents
// again and again: large blocks come from the heap instead of their own
// mappings, and freed memory stays with the process for the next parse.
// Without this, every parse of a large document maps and unmaps its big
// arrays afresh and pays a page fault for every page it touches. Small
// blocks go straight back to the heap's coalescing lists when freed: parking
// the hundreds of thousands of small records of a dropped document on the
// allocator's fast lists only defers the merging to the next large
// allocation, which then walks them all in one long pause. A program that
// allocates through jemalloc (the editor) instead starts jemalloc's own
// thread, which hands unused pages back to the system as they age. Call it
// once, first thing in main, before any thread starts.
void tune_allocator_for_documents();

// Gives the free memory the allocator keeps (at the heap's top and between
// the blocks in use, in every thread's heap) back to the system: for after a
// view that used much memory for a while is left, so that the process's
// resident size falls back to what it still holds, or for a quiet moment
// (the next parse pays its page faults again).
void give_back_free_memory();

}  // namespace platform::os
