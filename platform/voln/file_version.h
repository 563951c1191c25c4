// Which version of a file was read: enough to tell, later, whether the name
// still leads to that file with that content.
#ifndef VOLN_FILE_VERSION_H
#define VOLN_FILE_VERSION_H

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace voln::sys {

struct FileVersion {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = -1;  // -1: no version known
  int64_t ModifiedSeconds = 0;
  int64_t ModifiedNanoseconds = 0;

  static FileVersion of(const struct stat& info) {
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
            static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_mtim.tv_sec),
            static_cast<int64_t>(info.st_mtim.tv_nsec)};
  }
  bool known() const { return Size >= 0; }
  // The same file, not written to since: same device, inode, size and
  // modification time (an edit within the file system's timestamp
  // granularity that keeps the size goes unseen).
  bool operator==(const FileVersion&) const = default;
};

// A file by its name, and the version of it that was read.
struct PathVersion {
  std::string Path;
  FileVersion Version;
};

}  // namespace voln::sys

#endif  // VOLN_FILE_VERSION_H
