// Finds files by path and hands out one FileEntry per file on disk.
//
// A FileEntry is identified by device and inode (links followed), so every
// path that reaches a file yields the same entry. Only regular files have
// entries; a directory or another kind counts as missing. Lookups are cached
// by (working directory, path), failures too when asked.
#ifndef QUARN_FILE_MANAGER_H
#define QUARN_FILE_MANAGER_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/voln/error.h"
#include "platform/voln/fs.h"
#include "platform/voln/memory_buffer.h"

namespace quarn {

struct FileSystemOptions {
  // Relative paths are resolved against this; empty: the process's current
  // directory.
  std::string WorkingDir;
};

class FileEntry {
 public:
  // The path of the entry's first lookup, joined lexically with the working
  // directory when one was set.
  const std::string& getName() const { return name_; }
  uint64_t getSize() const { return size_; }
  // The file as it was when first looked up: merging judged it as that.
  const voln::sys::FileVersion& getVersion() const { return version_; }

 private:
  friend class FileManager;
  std::string name_;
  uint64_t size_ = 0;
  voln::sys::FileVersion version_;
};

class FileManager {
 public:
  // `fileSystem` is unused: files are always read from the real file system.
  explicit FileManager(FileSystemOptions options = {}, void* fileSystem = nullptr);
  FileManager(const FileManager&) = delete;
  FileManager& operator=(const FileManager&) = delete;

  FileSystemOptions& getFileSystemOpts() { return options_; }

  // The entry of the regular file at `path`, or the system error of the
  // lookup (EISDIR for a directory, EINVAL for another non-regular kind).
  // `openFile` is unused: a lookup never opens the file.
  voln::ErrorOr<const FileEntry*> getFile(std::string_view path,
                                          bool openFile = false,
                                          bool cacheFailure = true);

  // Reads the whole file at `path` anew (no caching). `fileSize` and
  // `isVolatile` are unused: the size is always found out, nothing is mapped.
  voln::ErrorOr<std::unique_ptr<voln::MemoryBuffer>> getBufferForFileImpl(
      std::string_view path, int64_t fileSize = -1,
      bool requiresNullTerminator = true, bool isVolatile = false);

 private:
  FileSystemOptions options_;
  std::deque<FileEntry> entries_;  // stable addresses
  std::unordered_map<voln::sys::fs::UniqueID, const FileEntry*,
                     voln::sys::fs::UniqueIDHash>
      byID_;
  // Key: working directory, a NUL byte, the path as asked.
  std::unordered_map<std::string, voln::ErrorOr<const FileEntry*>> lookups_;
  std::string keyScratch_;
};

}  // namespace quarn

#endif  // QUARN_FILE_MANAGER_H
