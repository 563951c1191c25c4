#include "platform/voln/memory_buffer.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

ErrorOr<std::unique_ptr<MemoryBuffer>> MemoryBuffer::getFile(
    std::string_view path, bool, bool requiresNullTerminator, bool,
    int64_t) {
  std::string name(path);
  FileDescriptor fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return lastError();
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return lastError();
  if (S_ISDIR(info.st_mode))
    return std::error_code(EISDIR, std::system_category());
  if (!S_ISREG(info.st_mode))
    return std::error_code(EINVAL, std::system_category());

  std::unique_ptr<MemoryBuffer> buffer(new MemoryBuffer());
  buffer->name_ = std::move(name);
  // The size is a hint: the file may grow or shrink while it is read.
  size_t capacity = static_cast<size_t>(info.st_size) + 1;
  std::string& data = buffer->data_;
  data.resize(capacity);
  size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2);
    ssize_t got = ::read(fd.get(), data.data() + used, data.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  buffer->size_ = used;
  data.resize(used + (requiresNullTerminator ? 1 : 0));
  if (requiresNullTerminator) data[used] = '\0';
  return buffer;
}

std::unique_ptr<MemoryBuffer> MemoryBuffer::getMemBufferCopy(
    std::string_view content, std::string_view name) {
  std::unique_ptr<MemoryBuffer> buffer(new MemoryBuffer());
  buffer->data_.assign(content);
  buffer->data_.push_back('\0');
  buffer->size_ = content.size();
  buffer->name_.assign(name);
  return buffer;
}

}  // namespace voln
