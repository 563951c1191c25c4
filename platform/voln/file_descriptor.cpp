/*
 * Passes a descriptor between owners and closes it when replaced or asked.
 */
#include "platform/voln/file_descriptor.h"

#include <unistd.h>

namespace voln::sys {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

int FileDescriptor::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

int FileDescriptor::close() {
  // Released first, so the destructor cannot close the same number again.
  int fd = release();
  return fd >= 0 ? ::close(fd) : 0;
}

void FileDescriptor::reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

}  // namespace voln::sys
