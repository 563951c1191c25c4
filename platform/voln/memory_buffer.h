// Whole-file reading into one owned buffer.
#ifndef VOLN_MEMORY_BUFFER_H
#define VOLN_MEMORY_BUFFER_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/voln/error.h"

namespace voln {

class MemoryBuffer {
 public:
  // Reads the whole file. The file is opened without blocking (a FIFO never
  // stalls the read) and must be a regular file: a directory gives EISDIR,
  // any other kind EINVAL. `fileSize` -1 means find out. With
  // `requiresNullTerminator` a NUL byte follows the content.
  static ErrorOr<std::unique_ptr<MemoryBuffer>> getFile(
      std::string_view path, bool isText = false,
      bool requiresNullTerminator = true, bool isVolatile = false,
      int64_t fileSize = -1);
  static std::unique_ptr<MemoryBuffer> getMemBufferCopy(
      std::string_view data, std::string_view name = "");

  std::string_view getBuffer() const { return {data_.data(), size_}; }
  const char* getBufferStart() const { return data_.data(); }
  size_t getBufferSize() const { return size_; }
  const std::string& getBufferIdentifier() const { return name_; }

 private:
  MemoryBuffer() = default;
  std::string data_;  // content, plus the NUL when asked for
  size_t size_ = 0;
  std::string name_;
};

}  // namespace voln

#endif  // VOLN_MEMORY_BUFFER_H
