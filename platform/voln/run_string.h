// Strings that live for the rest of the run, held in per-thread arenas.
//
// A decoded description file repeats most of its bytes: every diagnostic
// names its file, its build directory, its check and often the same
// message and replacement text. Held as std::string, each copy costs its
// own allocation and 32 bytes; a RunString is one pointer into an arena
// that is never freed, and an equal string met recently by the same
// thread, or the one it stored after the string it gave out last, is
// shared instead of stored again.
//
// Storing is thread-safe: each thread fills arenas of its own, which stay
// valid after the thread ends, so strings may be read on any thread once
// they are handed over (by whatever hands the records over). Which arena
// holds a string, and whether it is shared, never shows in its value:
// comparisons and every read go by content.
#ifndef VOLN_RUN_STRING_H
#define VOLN_RUN_STRING_H

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

namespace voln {

class RunString {
 public:
  RunString() = default;
  // Copies `text` into the calling thread's arena, unless an equal string
  // stored there can be shared: one stored recently, or the one stored
  // right after the string this thread's last RunString holds.
  explicit RunString(std::string_view text);
  RunString& operator=(std::string_view text) { return *this = RunString(text); }

  const char* data() const { return bytes_ ? bytes_ : ""; }
  size_t size() const { return bytes_ ? lengthOf(bytes_) : 0; }
  bool empty() const { return size() == 0; }
  std::string_view view() const {
    return bytes_ ? std::string_view(bytes_, lengthOf(bytes_)) : std::string_view();
  }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  const char* begin() const { return data(); }
  const char* end() const { return data() + size(); }
  char operator[](size_t i) const { return data()[i]; }
  int compare(std::string_view other) const { return view().compare(other); }

  friend bool operator==(const RunString& a, const RunString& b) {
    return a.bytes_ == b.bytes_ || a.view() == b.view();
  }
  friend bool operator==(const RunString& a, std::string_view b) {
    return a.view() == b;
  }
  friend std::strong_ordering operator<=>(const RunString& a,
                                          const RunString& b) {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const RunString& a,
                                          std::string_view b) {
    return a.view() <=> b;
  }

 private:
  // The arena keeps each string's length in the four bytes before it;
  // kLongLength there says that the real length is in the eight before.
  static constexpr uint32_t kLongLength = UINT32_MAX;
  static size_t lengthOf(const char* bytes) {
    uint32_t length;
    std::memcpy(&length, bytes - 4, 4);
    if (length != kLongLength) return length;
    uint64_t longLength;
    std::memcpy(&longLength, bytes - 12, 8);
    return static_cast<size_t>(longLength);
  }

  const char* bytes_ = nullptr;  // null: the empty string
};

std::string operator+(std::string_view a, const RunString& b);
std::string operator+(const RunString& a, std::string_view b);
std::ostream& operator<<(std::ostream& out, const RunString& s);

// The bytes the calling process's arenas hold, for measurements and tests.
size_t runStringArenaBytes();

}  // namespace voln

#endif  // VOLN_RUN_STRING_H
