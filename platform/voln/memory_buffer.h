// Whole-file reading: into one owned buffer, or into a buffer reused from
// one file to the next; and the pieces of reading a file part by part.
#ifndef VOLN_MEMORY_BUFFER_H
#define VOLN_MEMORY_BUFFER_H

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/voln/error.h"
#include "platform/voln/file_descriptor.h"
#include "platform/voln/file_version.h"

namespace voln {

// Whole-file buffers come from malloc, so that a file too large for memory
// is an ENOMEM error of its read and not the end of the run.
struct FreeBuffer {
  void operator()(char* memory) const { std::free(memory); }
};
using ReadBuffer = std::unique_ptr<char, FreeBuffer>;

class MemoryBuffer {
 public:
  // Reads the whole file. The file is opened without blocking (a FIFO never
  // stalls the read) and must be a regular file: a directory gives EISDIR,
  // any other kind EINVAL; memory for the content that cannot be had,
  // ENOMEM. With `requiresNullTerminator` a NUL byte follows the content.
  // `isText`, `isVolatile` and `fileSize` are unused: the bytes are read as
  // they are, never mapped, and the size is always found out.
  static ErrorOr<std::unique_ptr<MemoryBuffer>> getFile(
      std::string_view path, bool isText = false,
      bool requiresNullTerminator = true, bool isVolatile = false,
      int64_t fileSize = -1);
  // Reads the rest of the regular file open as `fd` (which stays open and
  // owned by the caller) and calls the buffer `name`; a NUL byte follows
  // the content. Fails as getFile.
  static ErrorOr<std::unique_ptr<MemoryBuffer>> getOpenFile(int fd,
                                                            std::string_view name);

  std::string_view getBuffer() const { return {data_.get(), size_}; }
  const char* getBufferStart() const { return data_.get(); }
  const std::string& getBufferIdentifier() const { return name_; }

 private:
  MemoryBuffer() = default;
  ReadBuffer data_;  // content, plus the NUL when asked for
  size_t size_ = 0;
  std::string name_;
};

// A file open for reading, and the version it had when opened.
struct OpenedFile {
  sys::FileDescriptor Fd;
  sys::FileVersion Version;
};

// Opens `name` relative to the open directory `directoryFd` (AT_FDCWD: the
// current directory) without blocking, and checks that it is a regular file:
// a directory gives EISDIR, any other kind EINVAL.
ErrorOr<OpenedFile> openRegularFile(int directoryFd, const char* name);

// Reads from `fd` into [into, into + size) until it is full or the file
// ends; gives the bytes read, fewer than `size` only at the end.
ErrorOr<size_t> readUpTo(int fd, char* into, size_t size);

// Reads files one after another into one buffer that grows to the largest
// of them, so that a run over many files neither allocates nor faults in
// fresh memory for each.
class FileReader {
 public:
  // The whole content of `path`, followed by a NUL byte; valid until the
  // next read. Opens and fails as MemoryBuffer::getFile.
  ErrorOr<std::string_view> read(std::string_view path);
  // The same for `name` relative to the open directory `directoryFd`, as
  // openat() takes them (AT_FDCWD: the current directory), so that only the
  // name is resolved, however deep the directory.
  ErrorOr<std::string_view> readAt(int directoryFd, const char* name);
  // The same for `file`, from its current offset on, with the version it
  // was opened with.
  ErrorOr<std::string_view> readRest(const OpenedFile& file);
  // The same for the open file `fd` (which stays the caller's), from its
  // current offset on; the version is the one it has when the read starts.
  ErrorOr<std::string_view> readFrom(int fd);
  // The file the last successful read read, as it was when opened.
  const sys::FileVersion& lastVersion() const { return version_; }

 private:
  ReadBuffer buffer_;
  size_t capacity_ = 0;
  sys::FileVersion version_;
};

}  // namespace voln

#endif  // VOLN_MEMORY_BUFFER_H
