// File-system queries: file kinds and identities, directory listings, removal.
// Every failure is a std::error_code of the system category.
#ifndef VOLN_FS_H
#define VOLN_FS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/voln/error.h"

namespace voln::sys::fs {

enum class file_type {
  status_error,
  file_not_found,
  regular_file,
  directory_file,
  symlink_file,
  block_file,
  character_file,
  fifo_file,
  socket_file,
  type_unknown
};

// Identifies a file on disk whatever path reaches it.
struct UniqueID {
  uint64_t Device = 0;
  uint64_t File = 0;
  bool operator==(const UniqueID&) const = default;
};

struct file_status {
  file_type Type = file_type::status_error;
  UniqueID ID;
  uint32_t Permissions = 0;  // the st_mode permission bits
  uint64_t LinkCount = 0;
  uint64_t Size = 0;
  file_type type() const { return Type; }
};

// The status of `path`, following a final symbolic link when `follow`.
ErrorOr<file_status> status(std::string_view path, bool follow = true);

class directory_entry {
 public:
  directory_entry() = default;
  directory_entry(std::string path, bool followSymlinks, file_type type)
      : Path(std::move(path)), FollowSymlinks(followSymlinks), Type(type) {}

  const std::string& path() const { return Path; }
  // The kind the listing reported (type_unknown when it did not say).
  file_type type() const { return Type; }
  // The entry's status, following links when the listing does.
  ErrorOr<file_status> status() const { return fs::status(Path, FollowSymlinks); }

 private:
  std::string Path;
  bool FollowSymlinks = true;
  file_type Type = file_type::type_unknown;
};

namespace detail {

// One open directory listing and its current entry (an empty path once the
// listing is exhausted). "." and ".." are never reported.
struct DirIterState {
  void* IterationHandle = nullptr;
  std::string DirectoryPath;
  directory_entry CurrentEntry;
};

std::error_code directory_iterator_construct(DirIterState& state,
                                             std::string_view path,
                                             bool followSymlinks);
std::error_code directory_iterator_increment(DirIterState& state);
std::error_code directory_iterator_destruct(DirIterState& state);

}  // namespace detail

// Removes a file or an empty directory. A missing path counts as removed
// when `ignoreNonExisting`.
std::error_code remove(std::string_view path, bool ignoreNonExisting = true);

}  // namespace voln::sys::fs

#endif  // VOLN_FS_H
