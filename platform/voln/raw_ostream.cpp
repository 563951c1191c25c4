/*
 * Turns insertions into bytes and sends them to a descriptor, gathering small pieces first. Each
 * insertion passes through `write` to `writeImpl`, which buffers it or hands it to `writeToFd`. A
 * failed write drops the rest of its bytes, yet later ones are still tried, so callers learn of
 * the loss only from `error()`.
 */
#include "platform/voln/raw_ostream.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>

namespace voln {

namespace {
constexpr size_t kBufferSize = 64 * 1024;
}

raw_ostream& raw_ostream::write(const char* data, size_t size) {
  if (size) writeImpl(data, size);
  return *this;
}

raw_ostream& raw_ostream::operator<<(unsigned long long value) {
  // The longest values, 18446744073709551615 and -9223372036854775808, take 20 characters, so the
  // conversion always fits.
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  return write(digits, static_cast<size_t>(result.ptr - digits));
}

raw_ostream& raw_ostream::operator<<(long long value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  return write(digits, static_cast<size_t>(result.ptr - digits));
}

raw_fd_ostream::raw_fd_ostream(std::string_view path, std::error_code& code,
                               sys::fs::OpenFlags) {
  std::string name(path);
  fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    code = std::error_code(errno, std::system_category());
    error_ = code;
    return;
  }
  code = std::error_code();
  shouldClose_ = true;
}

raw_fd_ostream::raw_fd_ostream(int fd, bool shouldClose, bool unbuffered)
    : fd_(fd), shouldClose_(shouldClose), unbuffered_(unbuffered) {}

raw_fd_ostream::~raw_fd_ostream() {
  if (shouldClose_) {
    close();
  } else {
    flush();
  }
}

void raw_fd_ostream::writeToFd(const char* data, size_t size) {
  if (fd_ < 0) return;
  while (size > 0) {
    // A write may take only part of the bytes, so the loop goes on from where it stopped.
    ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (!error_) error_ = std::error_code(errno, std::system_category());
      return;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
}

void raw_fd_ostream::writeImpl(const char* data, size_t size) {
  if (unbuffered_) {
    writeToFd(data, size);
    return;
  }
  // With 60,000 bytes held, 10,000 more would pass 65,536: the held ones go out first, which keeps
  // the order, and the new ones are then buffered.
  if (buffer_.size() + size > kBufferSize) {
    flush();
    if (size >= kBufferSize) {
      writeToFd(data, size);
      return;
    }
  }
  buffer_.append(data, size);
}

void raw_fd_ostream::flush() {
  if (buffer_.empty()) return;
  writeToFd(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void raw_fd_ostream::close() {
  flush();
  if (fd_ >= 0 && shouldClose_) {
    if (::close(fd_) != 0 && !error_)
      error_ = std::error_code(errno, std::system_category());
  }
  // Makes a second close harmless and drops whatever is written later.
  fd_ = -1;
  shouldClose_ = false;
}

raw_fd_ostream& errs() {
  static raw_fd_ostream stream(STDERR_FILENO, false, /*unbuffered=*/true);
  return stream;
}

// Buffered text still held at a normal exit goes out when the static is destroyed; `_exit` or a
// crash loses it.
raw_fd_ostream& outs() {
  static raw_fd_ostream stream(STDOUT_FILENO, false);
  return stream;
}

}  // namespace voln
