#include "platform/voln/fs.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>

#include "platform/voln/path.h"

namespace voln::sys::fs {

namespace {

std::error_code lastError() { return {errno, std::system_category()}; }

file_type typeFromMode(mode_t mode) {
  if (S_ISREG(mode)) return file_type::regular_file;
  if (S_ISDIR(mode)) return file_type::directory_file;
  if (S_ISLNK(mode)) return file_type::symlink_file;
  if (S_ISBLK(mode)) return file_type::block_file;
  if (S_ISCHR(mode)) return file_type::character_file;
  if (S_ISFIFO(mode)) return file_type::fifo_file;
  if (S_ISSOCK(mode)) return file_type::socket_file;
  return file_type::type_unknown;
}

file_type typeFromDirent(unsigned char type) {
  switch (type) {
    case DT_REG: return file_type::regular_file;
    case DT_DIR: return file_type::directory_file;
    case DT_LNK: return file_type::symlink_file;
    case DT_BLK: return file_type::block_file;
    case DT_CHR: return file_type::character_file;
    case DT_FIFO: return file_type::fifo_file;
    case DT_SOCK: return file_type::socket_file;
    default: return file_type::type_unknown;
  }
}

}  // namespace

ErrorOr<file_status> status(std::string_view path, bool follow) {
  std::string name(path);
  struct stat info;
  int result = follow ? ::stat(name.c_str(), &info) : ::lstat(name.c_str(), &info);
  if (result != 0) return lastError();
  file_status status;
  status.Type = typeFromMode(info.st_mode);
  status.ID = {static_cast<uint64_t>(info.st_dev),
               static_cast<uint64_t>(info.st_ino)};
  status.Permissions = info.st_mode & 07777;
  status.LinkCount = info.st_nlink;
  status.Size = static_cast<uint64_t>(info.st_size);
  return status;
}

namespace detail {

std::error_code directory_iterator_construct(DirIterState& state,
                                             std::string_view path,
                                             bool followSymlinks) {
  std::string name(path.empty() ? std::string_view(".") : path);
  DIR* handle = ::opendir(name.c_str());
  if (!handle) return lastError();
  state.IterationHandle = handle;
  state.DirectoryPath.assign(path);
  state.CurrentEntry = directory_entry(std::string(), followSymlinks,
                                       file_type::type_unknown);
  return directory_iterator_increment(state);
}

std::error_code directory_iterator_increment(DirIterState& state) {
  DIR* handle = static_cast<DIR*>(state.IterationHandle);
  bool follow = true;
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(handle);
    if (!entry) {
      std::error_code code = errno ? lastError() : std::error_code();
      state.CurrentEntry = directory_entry();
      return code;
    }
    std::string_view entryName(entry->d_name);
    if (entryName == "." || entryName == "..") continue;
    state.CurrentEntry = directory_entry(
        path::join(state.DirectoryPath, entryName), follow,
        typeFromDirent(entry->d_type));
    return {};
  }
}

std::error_code directory_iterator_destruct(DirIterState& state) {
  if (state.IterationHandle) ::closedir(static_cast<DIR*>(state.IterationHandle));
  state.IterationHandle = nullptr;
  state.CurrentEntry = directory_entry();
  return {};
}

}  // namespace detail

std::error_code remove(std::string_view path, bool ignoreNonExisting) {
  std::string name(path);
  if (::remove(name.c_str()) == 0) return {};
  if (errno == ENOENT && ignoreNonExisting) return {};
  return lastError();
}

}  // namespace voln::sys::fs
