// Fixtures for trees deeper than a path can name: directories built one
// step at a time relative to the last, and a lowered descriptor limit.
#ifndef PATCHFOLD_TESTS_SUPPORT_DEEP_PATHS_H
#define PATCHFOLD_TESTS_SUPPORT_DEEP_PATHS_H

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace patchfold::testing {

// Builds a chain of directories, each step relative to the last, so that
// it may run past PATH_MAX.
class DirectoryChain {
 public:
  explicit DirectoryChain(const std::string& top)
      : fd_(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~DirectoryChain() {
    if (fd_ >= 0) ::close(fd_);
  }
  DirectoryChain(const DirectoryChain&) = delete;
  DirectoryChain& operator=(const DirectoryChain&) = delete;

  bool write(const std::string& name, std::string_view content) const {
    int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                      0644);
    if (fd < 0) return false;
    bool written = ::write(fd, content.data(), content.size()) ==
                   static_cast<ssize_t>(content.size());
    return ::close(fd) == 0 && written;
  }
  bool makeDirectory(const std::string& name) const {
    return ::mkdirat(fd_, name.c_str(), 0755) == 0;
  }
  bool makeLink(const std::string& name, const std::string& target) const {
    return ::symlinkat(target.c_str(), fd_, name.c_str()) == 0;
  }
  // The directory the chain has reached, open.
  int fd() const { return fd_; }
  bool exists(const std::string& name) const {
    struct stat info;
    return ::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  }
  bool enter(const std::string& name) {
    int next = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (next < 0) return false;
    ::close(fd_);
    fd_ = next;
    return true;
  }

 private:
  int fd_;
};

// Lowers the soft limit on open descriptors for the object's lifetime.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    struct rlimit lowered = saved_;
    if (soft) lowered.rlim_cur = soft;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  struct rlimit saved_;
};

}  // namespace patchfold::testing

#endif  // PATCHFOLD_TESTS_SUPPORT_DEEP_PATHS_H
