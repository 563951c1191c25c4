// What every fuzz target provides, and helpers the targets share.
//
// A target defines fuzzOneInput, which must return normally for every input
// and ends the process (fuzzCheck) when a property it checks does not hold,
// so that both the fuzzer and the corpus replay see the failure.
#ifndef PATCHFOLD_TESTS_FUZZ_FUZZ_INPUT_H
#define PATCHFOLD_TESTS_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

namespace patchfold::fuzz {

int fuzzOneInput(const uint8_t* data, size_t size);

// Prints `what` and aborts when `holds` is false.
inline void fuzzCheck(bool holds, std::string_view what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz property violated: %.*s\n",
               static_cast<int>(what.size()), what.data());
  std::abort();
}

// A path for this process's scratch file or directory `name`. Under a
// forking fuzzer every input runs in a fresh process, so whatever a target
// creates there it removes again before returning.
inline std::string scratchPath(std::string_view name) {
  return "/tmp/patchfold-fuzz-" + std::to_string(::getpid()) + "-" +
         std::string(name);
}

// Reads values off the input bytes front to back; past the end it yields
// zeros and empty texts, so a target's decisions are a function of the bytes.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size)
      : data_(reinterpret_cast<const char*>(data)), size_(size) {}

  bool empty() const { return used_ == size_; }
  size_t remaining() const { return size_ - used_; }

  uint8_t byte() { return empty() ? 0 : static_cast<uint8_t>(data_[used_++]); }
  uint32_t u16() { return byte() | uint32_t(byte()) << 8; }
  uint32_t u32() { return u16() | u16() << 16; }
  // Up to `count` bytes, fewer at the end.
  std::string_view bytes(size_t count) {
    if (count > remaining()) count = remaining();
    std::string_view out(data_ + used_, count);
    used_ += count;
    return out;
  }
  std::string_view rest() { return bytes(remaining()); }

 private:
  const char* data_;
  size_t size_;
  size_t used_ = 0;
};

}  // namespace patchfold::fuzz

#endif  // PATCHFOLD_TESTS_FUZZ_FUZZ_INPUT_H
