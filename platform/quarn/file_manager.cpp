/*
 * Turns paths into shared FileEntry objects and reads file contents on request. A lookup tries
 * lookups_ first, which answers a repeated question without a status call; after a miss, byID_
 * folds different paths to one file into one entry. entries_ owns the entries, and the maps borrow
 * pointers to them. Reading contents bypasses all three, so a buffer may be newer than an entry's
 * size and version.
 */
#include "platform/quarn/file_manager.h"

#include "platform/voln/path.h"

namespace quarn {

FileManager::FileManager(FileSystemOptions options, void*)
    : options_(std::move(options)) {}

voln::ErrorOr<const FileEntry*> FileManager::getFile(std::string_view path,
                                                     bool, bool cacheFailure) {
  // The NUL keeps the two parts apart: without it, directory "a" with path "bc" and directory "ab"
  // with path "c" would share the key "abc".
  keyScratch_.assign(options_.WorkingDir);
  keyScratch_.push_back('\0');
  keyScratch_.append(path);
  // A cached failure is returned even when cacheFailure is false; the flag only governs storing.
  if (auto cached = lookups_.find(keyScratch_); cached != lookups_.end())
    return cached->second;

  // An empty working directory leaves the path as it is.
  std::string resolved = voln::sys::path::join(options_.WorkingDir, path);
  voln::ErrorOr<const FileEntry*> result = std::error_code();
  voln::ErrorOr<voln::sys::fs::file_status> status =
      resolved.empty() ? voln::ErrorOr<voln::sys::fs::file_status>(
                             std::error_code(ENOENT, std::system_category()))
                       : voln::sys::fs::status(resolved, /*follow=*/true);
  if (!status) {
    result = status.getError();
  } else if (status->type() == voln::sys::fs::file_type::directory_file) {
    result = std::error_code(EISDIR, std::system_category());
  } else if (status->type() != voln::sys::fs::file_type::regular_file) {
    result = std::error_code(EINVAL, std::system_category());
  } else {
    // A file already known keeps its first name, size and version, whatever this status call
    // reports.
    auto known = byID_.find(status->ID);
    if (known != byID_.end()) {
      result = known->second;
    } else {
      FileEntry& entry = entries_.emplace_back();
      entry.name_ = std::move(resolved);
      entry.size_ = status->Size;
      entry.version_ = status->Version;
      byID_.emplace(status->ID, &entry);
      result = &entry;
    }
  }
  if (result || cacheFailure) lookups_.emplace(keyScratch_, result);
  return result;
}

voln::ErrorOr<std::unique_ptr<voln::MemoryBuffer>>
FileManager::getBufferForFileImpl(std::string_view path, int64_t fileSize,
                                  bool requiresNullTerminator, bool isVolatile) {
  // An empty working directory leaves the path as it is.
  std::string resolved = voln::sys::path::join(options_.WorkingDir, path);
  return voln::MemoryBuffer::getFile(resolved, /*isText=*/false,
                                     requiresNullTerminator, isVolatile,
                                     fileSize);
}

}  // namespace quarn
