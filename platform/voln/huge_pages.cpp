#include "platform/voln/huge_pages.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace voln::sys {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
// Beyond what each heap extension needs: untouched when advised, so that
// faults there take whole huge pages.
constexpr int kTopPad = 256 << 20;
// Blocks up to this size come from the heap, not from a mapping of their
// own (which would take small pages); it is the largest glibc allows.
constexpr int kMmapThreshold = 32 << 20;
// Freed memory at the heap's top is kept rather than handed back and taken
// again, which would leave it without the advice.
constexpr int kTrimThreshold = 256 << 20;

// Shared by the threads that decode: each part of the heap is advised by
// the one that moves this past it.
std::atomic<std::uintptr_t> advisedUpTo{0};

// The allocator's own pad, for small steps.
constexpr int kSmallTopPad = 128 << 10;
std::atomic<bool> largeSteps{false};
size_t largePad = 0;  // M_TOP_PAD while largeSteps

// The allocator takes a whole step or fails the allocation, however small:
// under a limit on the address space or the data segment (ulimit -v, -d) a
// step is at most a sixteenth of it, in whole huge pages.
int padUnderLimits() {
  std::uintptr_t pad = kTopPad;
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit;
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      pad = std::min<std::uintptr_t>(pad, (limit.rlim_cur / 16) & ~(kHugePage - 1));
  }
  return static_cast<int>(pad);
}

// Each further arena the allocator gives a thread reserves 64 MB of address
// space at once: under a limit on it, one arena per 512 MB of the limit, so
// that threads that share arenas do not fail where one thread would not.
void limitArenas() {
  rlimit limit;
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  rlim_t arenas = std::max<rlim_t>(1, limit.rlim_cur / (rlim_t{512} << 20));
  mallopt(M_ARENA_MAX, static_cast<int>(std::min<rlim_t>(arenas, 1 << 16)));
}

}  // namespace

void growHeapInLargeSteps() {
  limitArenas();
  int pad = padUnderLimits();
  if (pad > kSmallTopPad) {
    mallopt(M_TOP_PAD, pad);
    largePad = static_cast<size_t>(pad);
    largeSteps = true;
  }
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  advisedUpTo.store(reinterpret_cast<std::uintptr_t>(sbrk(0)),
                    std::memory_order_relaxed);
}

void growHeapInSmallSteps() {
  if (largeSteps.exchange(false)) mallopt(M_TOP_PAD, kSmallTopPad);
}

// The main heap's top is kept, a step's worth: given back, the heap would
// shrink, and the part grown again would lose the advice and take small
// pages. The free blocks below it go back all the same.
void giveBackFreeMemory() { malloc_trim(largeSteps ? largePad : 0); }

// Only whole huge pages inside a range can be given; the part below the
// first boundary keeps small pages. The advice only shapes how pages are
// backed: if it is refused, memory works as it did.
void advise(std::uintptr_t from, std::uintptr_t to) {
#ifdef MADV_HUGEPAGE
  from = (from + kHugePage - 1) & ~(kHugePage - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)from;
  (void)to;
#endif
}

void adviseHugePagesForNewHeap() {
  std::uintptr_t from = advisedUpTo.load(std::memory_order_relaxed);
  if (from == 0) return;
  auto top = reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (top <= from) return;
  if (advisedUpTo.compare_exchange_strong(from, top, std::memory_order_relaxed))
    advise(from, top);
}

void mapPagesNow(void* memory, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  constexpr std::uintptr_t kPage = 4096;
  auto from = reinterpret_cast<std::uintptr_t>(memory);
  std::uintptr_t to = (from + size) & ~(kPage - 1);
  from = (from + kPage - 1) & ~(kPage - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)memory;
  (void)size;
#endif
}

void adviseHugePages(void* memory, std::size_t size) {
  auto from = reinterpret_cast<std::uintptr_t>(memory);
  // Whole small pages only: the range's ends may share pages with others.
  advise(from, (from + size) & ~std::uintptr_t(4095));
}

}  // namespace voln::sys
