// Byte comparisons for hot loops over many short strings.
#ifndef VOLN_BYTES_H
#define VOLN_BYTES_H

#include <cstdint>
#include <cstring>
#include <string_view>

namespace voln {

// a == b. Strings of up to 32 bytes are compared by 8-byte loads rather than
// by a call to memcmp, and the same bytes (one string held once, as run
// strings often are) without reading them.
inline bool sameBytes(std::string_view a, std::string_view b) {
  std::size_t n = a.size();
  if (n != b.size()) return false;
  if (a.data() == b.data()) return true;
  if (n > 32) return a == b;
  auto load = [](const char* p) {
    std::uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
  };
  if (n >= 8) {
    for (std::size_t at = 0; at + 8 < n; at += 8)
      if (load(a.data() + at) != load(b.data() + at)) return false;
    return load(a.data() + n - 8) == load(b.data() + n - 8);
  }
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace voln

#endif  // VOLN_BYTES_H
