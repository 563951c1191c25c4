// Byte output streams over file descriptors and strings.
//
// errs() is standard error, written through at every insertion so messages
// appear at the moment of the failure. raw_fd_ostream buffers and reports the
// first failure of open, write or close through error().
#ifndef VOLN_RAW_OSTREAM_H
#define VOLN_RAW_OSTREAM_H

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace voln {

class raw_ostream {
 public:
  virtual ~raw_ostream() = default;
  raw_ostream& write(const char* data, size_t size);
  raw_ostream& operator<<(std::string_view text) {
    return write(text.data(), text.size());
  }
  raw_ostream& operator<<(const char* text) {
    return *this << std::string_view(text);
  }
  raw_ostream& operator<<(char c) { return write(&c, 1); }
  raw_ostream& operator<<(unsigned long long value);
  raw_ostream& operator<<(long long value);
  raw_ostream& operator<<(unsigned value) {
    return *this << static_cast<unsigned long long>(value);
  }
  raw_ostream& operator<<(int value) {
    return *this << static_cast<long long>(value);
  }
  raw_ostream& operator<<(unsigned long value) {
    return *this << static_cast<unsigned long long>(value);
  }
  raw_ostream& operator<<(long value) {
    return *this << static_cast<long long>(value);
  }
  virtual void flush() {}

 protected:
  virtual void writeImpl(const char* data, size_t size) = 0;
};

class raw_string_ostream : public raw_ostream {
 public:
  explicit raw_string_ostream(std::string& target) : target_(target) {}
  std::string& str() { return target_; }

 private:
  void writeImpl(const char* data, size_t size) override {
    target_.append(data, size);
  }
  std::string& target_;
};

namespace sys::fs {
enum OpenFlags : unsigned { OF_None = 0 };
}

class raw_fd_ostream : public raw_ostream {
 public:
  // Creates or truncates `path` for writing; on failure `code` is set and
  // every write is dropped. `flags` is unused: there is only OF_None.
  raw_fd_ostream(std::string_view path, std::error_code& code,
                 sys::fs::OpenFlags flags = sys::fs::OF_None);
  // Wraps an open descriptor; the stream closes it only if `shouldClose`.
  raw_fd_ostream(int fd, bool shouldClose, bool unbuffered = false);
  ~raw_fd_ostream() override;

  void flush() override;
  // Flushes and closes; the first failure is kept in error().
  void close();
  std::error_code error() const { return error_; }

 private:
  void writeImpl(const char* data, size_t size) override;
  void writeToFd(const char* data, size_t size);

  int fd_ = -1;
  bool shouldClose_ = false;
  bool unbuffered_ = false;
  std::string buffer_;
  std::error_code error_;
};

raw_fd_ostream& errs();
raw_fd_ostream& outs();

}  // namespace voln

#endif  // VOLN_RAW_OSTREAM_H
