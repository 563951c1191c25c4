// An owned file descriptor: closed when its owner goes away.
#ifndef VOLN_FILE_DESCRIPTOR_H
#define VOLN_FILE_DESCRIPTOR_H

namespace voln::sys {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  // Takes ownership of `fd`; a negative value (a failed open) owns nothing.
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives up ownership without closing.
  int release();
  // Closes now and gives close()'s result: 0, or -1 with errno set. Owners
  // of a written file call it, since only close may report a failed write.
  int close();
  // Closes what is owned, without looking at the outcome, and owns `fd`.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

}  // namespace voln::sys

#endif  // VOLN_FILE_DESCRIPTOR_H
