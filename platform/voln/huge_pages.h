// Huge pages for the heap, where the kernel gives them on request.
//
// A run over a whole project's description files allocates hundreds of
// megabytes of small records and keeps them to the end. With 4 KB pages a
// fifth of its time goes to page faults and TLB misses; with 2 MB pages most
// of that goes away. The kernel backs memory with huge pages only where the
// process asked for them (madvise), and the heap keeps growing, so the ask
// is repeated for each new part. Where huge pages are unavailable every call
// is a harmless no-op: nothing here changes what memory holds.
#ifndef VOLN_HUGE_PAGES_H
#define VOLN_HUGE_PAGES_H

#include <cstddef>

namespace voln::sys {

// Makes the heap grow in steps large enough for huge pages, or as large as
// the process's limits on memory leave room for. Call once, before the
// large allocations begin.
void growHeapInLargeSteps();

// Goes back to the allocator's small steps: for retrying an allocation that
// failed, since memory that the system could still give for it may not
// cover a whole large step. Safe on any thread, at any time.
void growHeapInSmallSteps();

// Asks for huge pages for the heap added since the last call. Makes no
// system call while the heap has not grown.
void adviseHugePagesForNewHeap();

// Asks for huge pages for the whole huge pages within [memory, memory +
// size): for large buffers, which the allocator maps on their own.
void adviseHugePages(void* memory, std::size_t size);

// Maps the whole small pages within [memory, memory + size) now, as writing
// them would, so that their faults are taken on the calling thread rather
// than by the one that writes them later. Their content is left as it is.
// Where the kernel refuses, they are mapped as they are written.
void mapPagesNow(void* memory, std::size_t size);

// Hands the free memory of every thread's heap back to the system. The
// heaps keep what they free, each for its own threads: after a phase that
// freed much on some threads, the next phase would otherwise take fresh
// memory on others beside it. Costs a walk over the free blocks.
void giveBackFreeMemory();

}  // namespace voln::sys

#endif  // VOLN_HUGE_PAGES_H
