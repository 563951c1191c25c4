#include "platform/voln/memory_buffer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/voln/huge_pages.h"

namespace voln {

namespace {

std::error_code lastError() { return {errno, std::system_category()}; }

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads the whole of `name`, relative to `directoryFd`, into `buffer`, which
// holds `capacity` bytes and is replaced by a larger one when the file needs
// it, always leaving room for one more byte. Gives the content's length.
// The buffer is not cleared first: every byte up to the length is written by
// the read.
ErrorOr<size_t> readWholeFile(int directoryFd, const char* name,
                              std::unique_ptr<char[]>& buffer,
                              size_t& capacity) {
  FileDescriptor fd(
      ::openat(directoryFd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return lastError();
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return lastError();
  if (S_ISDIR(info.st_mode))
    return std::error_code(EISDIR, std::system_category());
  if (!S_ISREG(info.st_mode))
    return std::error_code(EINVAL, std::system_category());

  auto grow = [&](size_t wanted, size_t used) {
    std::unique_ptr<char[]> larger(new char[wanted]);
    sys::adviseHugePages(larger.get(), wanted);
    if (used) std::memcpy(larger.get(), buffer.get(), used);
    buffer = std::move(larger);
    capacity = wanted;
  };
  // The size is a hint: the file may grow or shrink while it is read. One
  // byte more than it lets the read that finds the end need no growth.
  size_t expected = static_cast<size_t>(info.st_size) + 1;
  if (capacity < expected) grow(expected, 0);
  size_t used = 0;
  for (;;) {
    if (used == capacity) grow(capacity * 2, used);
    ssize_t got = ::read(fd.get(), buffer.get() + used, capacity - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  if (used == capacity) grow(capacity + 1, used);
  return used;
}

}  // namespace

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
  if (requiresNullTerminator) buffer->data_[*length] = '\0';
  return buffer;
}

std::unique_ptr<MemoryBuffer> MemoryBuffer::getMemBufferCopy(
    std::string_view content, std::string_view name) {
  std::unique_ptr<MemoryBuffer> buffer(new MemoryBuffer());
  buffer->data_.reset(new char[content.size() + 1]);
  if (!content.empty())
    std::memcpy(buffer->data_.get(), content.data(), content.size());
  buffer->data_[content.size()] = '\0';
  buffer->size_ = content.size();
  buffer->name_.assign(name);
  return buffer;
}

ErrorOr<std::string_view> FileReader::read(std::string_view path) {
  return readAt(AT_FDCWD, std::string(path).c_str());
}

ErrorOr<std::string_view> FileReader::readAt(int directoryFd, const char* name) {
  ErrorOr<size_t> length = readWholeFile(directoryFd, name, buffer_, capacity_);
  if (!length) return length.getError();
  buffer_[*length] = '\0';
  return std::string_view(buffer_.get(), *length);
}

}  // namespace voln
