// Hash mixing for the project's own hash tables.
//
// Tables here pick slots from the low bits of a hash (a power-of-two mask),
// while the keys they hold (offsets, inode numbers, pointers) differ mostly
// in a few bits: every hash is passed through mix64 so that each input bit
// reaches the low ones.
#ifndef VOLN_HASHING_H
#define VOLN_HASHING_H

#include <cstdint>

namespace voln {

// A bijective 64-bit finaliser (splitmix64's).
constexpr uint64_t mix64(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 31;
  return x;
}

// The hash of a pair, from the hashes (or values) of its parts; not
// symmetric, so (a, b) and (b, a) differ.
constexpr uint64_t hashCombine(uint64_t first, uint64_t second) {
  return mix64(first ^ mix64(second));
}

}  // namespace voln

#endif  // VOLN_HASHING_H
