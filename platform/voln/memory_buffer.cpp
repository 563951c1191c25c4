#include "platform/voln/memory_buffer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/voln/file_descriptor.h"
#include "platform/voln/huge_pages.h"

namespace voln {

namespace {

std::error_code systemError(int code) { return {code, std::system_category()}; }
std::error_code lastError() { return systemError(errno); }

// Reads the rest of the regular file open as `fd`, of about `sizeHint`
// bytes, into `buffer`, which holds `capacity` bytes and is replaced by a
// larger one when the file needs it, always leaving room for one more byte.
// Gives the content's length. The buffer is not cleared first: every byte up
// to the length is written by the read.
ErrorOr<size_t> readRegularFile(int fd, size_t sizeHint, ReadBuffer& buffer,
                                size_t& capacity) {
  auto grow = [&](size_t wanted, size_t used) {
    ReadBuffer larger(static_cast<char*>(std::malloc(wanted)));
    if (!larger) {
      sys::growHeapInSmallSteps();
      larger.reset(static_cast<char*>(std::malloc(wanted)));
    }
    if (!larger) return false;
    sys::adviseHugePages(larger.get(), wanted);
    if (used) std::memcpy(larger.get(), buffer.get(), used);
    buffer = std::move(larger);
    capacity = wanted;
    return true;
  };
  // The size is a hint: the file may grow or shrink while it is read. One
  // byte more than it lets the read that finds the end need no growth.
  size_t expected = sizeHint + 1;
  if (capacity < expected && !grow(expected, 0)) return systemError(ENOMEM);
  size_t used = 0;
  for (;;) {
    if (used == capacity && !grow(capacity * 2, used)) return systemError(ENOMEM);
    ssize_t got = ::read(fd, buffer.get() + used, capacity - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  if (used == capacity && !grow(capacity + 1, used)) return systemError(ENOMEM);
  return used;
}

// The same for any file open as `fd`, which must be a regular file.
ErrorOr<size_t> readOpenFile(int fd, ReadBuffer& buffer, size_t& capacity,
                             sys::FileVersion* version = nullptr) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return lastError();
  if (version) *version = sys::FileVersion::of(info);
  if (S_ISDIR(info.st_mode)) return systemError(EISDIR);
  if (!S_ISREG(info.st_mode)) return systemError(EINVAL);
  return readRegularFile(fd, static_cast<size_t>(info.st_size), buffer, capacity);
}

// The same for `name`, relative to `directoryFd`, opened without blocking.
ErrorOr<size_t> readWholeFile(int directoryFd, const char* name, ReadBuffer& buffer,
                              size_t& capacity, sys::FileVersion* version = nullptr) {
  sys::FileDescriptor fd(
      ::openat(directoryFd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return lastError();
  return readOpenFile(fd.get(), buffer, capacity, version);
}

}  // namespace

ErrorOr<OpenedFile> openRegularFile(int directoryFd, const char* name) {
  OpenedFile file;
  file.Fd.reset(::openat(directoryFd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.Fd.valid()) return lastError();
  struct stat info;
  if (::fstat(file.Fd.get(), &info) != 0) return lastError();
  if (S_ISDIR(info.st_mode)) return systemError(EISDIR);
  if (!S_ISREG(info.st_mode)) return systemError(EINVAL);
  file.Version = sys::FileVersion::of(info);
  return file;
}

ErrorOr<size_t> readUpTo(int fd, char* into, size_t size) {
  size_t used = 0;
  while (used < size) {
    ssize_t got = ::read(fd, into + used, size - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  return used;
}

ErrorOr<std::unique_ptr<MemoryBuffer>> MemoryBuffer::getFile(
    std::string_view path, bool, bool requiresNullTerminator, bool,
    int64_t) {
  std::unique_ptr<MemoryBuffer> buffer(new MemoryBuffer());
  buffer->name_.assign(path);
  size_t capacity = 0;
  ErrorOr<size_t> length =
      readWholeFile(AT_FDCWD, buffer->name_.c_str(), buffer->data_, capacity);
  if (!length) return length.getError();
  buffer->size_ = *length;
  if (requiresNullTerminator) buffer->data_.get()[*length] = '\0';
  return buffer;
}

ErrorOr<std::unique_ptr<MemoryBuffer>> MemoryBuffer::getOpenFile(
    int fd, std::string_view name) {
  std::unique_ptr<MemoryBuffer> buffer(new MemoryBuffer());
  buffer->name_.assign(name);
  size_t capacity = 0;
  ErrorOr<size_t> length = readOpenFile(fd, buffer->data_, capacity);
  if (!length) return length.getError();
  buffer->size_ = *length;
  buffer->data_.get()[*length] = '\0';
  return buffer;
}

ErrorOr<std::string_view> FileReader::read(std::string_view path) {
  return readAt(AT_FDCWD, std::string(path).c_str());
}

ErrorOr<std::string_view> FileReader::readRest(const OpenedFile& file) {
  ErrorOr<size_t> length =
      readRegularFile(file.Fd.get(), static_cast<size_t>(file.Version.Size), buffer_,
                      capacity_);
  if (!length) return length.getError();
  version_ = file.Version;
  buffer_.get()[*length] = '\0';
  return std::string_view(buffer_.get(), *length);
}

ErrorOr<std::string_view> FileReader::readFrom(int fd) {
  sys::FileVersion version;
  ErrorOr<size_t> length = readOpenFile(fd, buffer_, capacity_, &version);
  if (!length) return length.getError();
  version_ = version;
  buffer_.get()[*length] = '\0';
  return std::string_view(buffer_.get(), *length);
}

ErrorOr<std::string_view> FileReader::readAt(int directoryFd, const char* name) {
  sys::FileVersion version;
  ErrorOr<size_t> length = readWholeFile(directoryFd, name, buffer_, capacity_, &version);
  if (!length) return length.getError();
  version_ = version;
  buffer_.get()[*length] = '\0';
  return std::string_view(buffer_.get(), *length);
}

}  // namespace voln
