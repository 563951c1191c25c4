#include "platform/voln/run_string.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <ostream>
#include <vector>

#include "platform/voln/bytes.h"
#include "platform/voln/hashing.h"

namespace voln {

namespace {

// A chunk is large enough that taking one is rare and small enough that
// a thread's unused tail is no cost. Longer strings get a block of their
// own.
constexpr size_t kChunkBytes = 256 * 1024;
constexpr size_t kOwnBlockFrom = kChunkBytes / 8;
// Recent strings, by hash: a direct-mapped cache rather than a set, so that
// strings met once (most messages) cost no table that grows with them,
// while the few that recur on every record (paths, build directories,
// check names) are found again. On wide at -j 1, 16,384 slots took 6 MB
// less at the peak than 8,192, and 32,768 only 2 MB less still but more at
// all threads, where every thread has its own.
constexpr size_t kRecentSlots = size_t(1) << 14;

// Every block ever taken, so that they stay reachable to the end: strings
// outlive the threads that stored them.
struct Blocks {
  std::mutex lock;
  std::vector<void*> all;
  std::atomic<size_t> bytes{0};
};
Blocks& blocks() {
  static Blocks* held = new Blocks;  // never destroyed: read while exiting
  return *held;
}

char* takeBlock(size_t bytes) {
  // Through operator new, so that running out of memory takes the run's
  // one way out.
  void* block = ::operator new(bytes);
  Blocks& b = blocks();
  {
    std::lock_guard<std::mutex> held(b.lock);
    b.all.push_back(block);
  }
  b.bytes.fetch_add(bytes, std::memory_order_relaxed);
  return static_cast<char*>(block);
}

// A slot keeps its string's length and part of its hash beside the
// pointer, so that a miss (most unique strings) reads no cold arena bytes.
struct Recent {
  const char* bytes = nullptr;
  uint32_t size = 0;
  uint32_t hashHigh = 0;
};

// A chunk's strings lie one after another, each as its length (four bytes),
// its bytes and a NUL, and the last is followed by a zero length: from any
// string in a chunk, the one stored after it is found without a lookup.
struct ThreadArena {
  char* next = nullptr;
  size_t left = 0;  // room left in the chunk, the end mark's four bytes apart
  std::unique_ptr<Recent[]> recent;
  // Where the length of the string stored after the one last given out
  // lies, or null (that one had a block of its own). Strings recur in
  // runs in the order they were first met (a header's fixes, in every unit
  // that includes it), so the next string asked for is often that one,
  // whose bytes sit beside the last in memory where a lookup in the recent
  // table would miss the cache twice.
  const char* following = nullptr;
};
thread_local ThreadArena arena;

constexpr uint32_t kEndOfChunk = 0;  // no string is stored empty

// Whether a string of `size` bytes is stored in a chunk (and so has one
// after it), rather than in a block of its own.
bool inChunk(size_t size) { return 4 + size + 1 < kOwnBlockFrom; }

uint64_t hashBytes(std::string_view text) {
  uint64_t h = text.size() * 0x9e3779b97f4a7c15ull;
  const char* p = text.data();
  size_t n = text.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * 0xff51afd7ed558ccdull;
    h ^= h >> 29;
  }
  if (n) {
    uint64_t word = 0;
    std::memcpy(&word, p, n);
    h = (h ^ word) * 0xff51afd7ed558ccdull;
  }
  return mix64(h);
}

}  // namespace

RunString::RunString(std::string_view text) {
  if (text.empty()) return;
  if (const char* following = arena.following) {
    uint32_t length;
    std::memcpy(&length, following, 4);
    if (sameBytes(std::string_view(following + 4, length), text)) {
      bytes_ = following + 4;
      arena.following = bytes_ + length + 1;
      return;
    }
  }
  if (!arena.recent) arena.recent = std::make_unique<Recent[]>(kRecentSlots);
  uint64_t hash = hashBytes(text);
  Recent& slot = arena.recent[hash & (kRecentSlots - 1)];
  auto hashHigh = static_cast<uint32_t>(hash >> 32);
  bool fits = text.size() < kLongLength;
  if (slot.bytes && fits && slot.size == text.size() &&
      slot.hashHigh == hashHigh &&
      sameBytes(std::string_view(slot.bytes, slot.size), text)) {
    bytes_ = slot.bytes;
    arena.following = inChunk(text.size()) ? bytes_ + text.size() + 1 : nullptr;
    return;
  }
  bool isLong = !fits;
  size_t prefix = isLong ? 12 : 4;
  size_t need = prefix + text.size() + 1;  // with a NUL after the bytes
  char* at;
  if (!inChunk(text.size())) {
    at = takeBlock(need);
    arena.following = nullptr;
  } else {
    if (arena.left < need) {
      arena.next = takeBlock(kChunkBytes);
      arena.left = kChunkBytes - 4;
    }
    at = arena.next;
    arena.next += need;
    arena.left -= need;
    std::memcpy(arena.next, &kEndOfChunk, 4);
    arena.following = arena.next;
  }
  if (isLong) {
    uint64_t longLength = text.size();
    std::memcpy(at, &longLength, 8);
    std::memcpy(at + 8, &kLongLength, 4);
  } else {
    uint32_t length = static_cast<uint32_t>(text.size());
    std::memcpy(at, &length, 4);
  }
  char* bytes = at + prefix;
  std::memcpy(bytes, text.data(), text.size());
  bytes[text.size()] = '\0';
  bytes_ = bytes;
  if (fits) slot = {bytes, static_cast<uint32_t>(text.size()), hashHigh};
}

std::string operator+(std::string_view a, const RunString& b) {
  std::string joined;
  joined.reserve(a.size() + b.size());
  joined.append(a).append(b.view());
  return joined;
}

std::string operator+(const RunString& a, std::string_view b) {
  std::string joined;
  joined.reserve(a.size() + b.size());
  joined.append(a.view()).append(b);
  return joined;
}

std::ostream& operator<<(std::ostream& out, const RunString& s) {
  return out << s.view();
}

size_t runStringArenaBytes() {
  return blocks().bytes.load(std::memory_order_relaxed);
}

}  // namespace voln
