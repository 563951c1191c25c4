#include "applying/target_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "platform/voln/path.h"

namespace patchfold {

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

voln::Error couldNotOpen(std::string_view name) {
  return voln::createStringError("Could not open " + std::string(name) +
                                 " for writing");
}

// A directory opened for lookups, with its name limit.
std::unique_ptr<TargetDirectory> openDirectory(const std::string& path) {
  auto directory = std::make_unique<TargetDirectory>();
  directory->fd.reset(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directory->fd.valid()) return nullptr;
  struct statfs fileSystem;
  if (::fstatfs(directory->fd.get(), &fileSystem) == 0) {
    directory->nameMax = static_cast<long>(fileSystem.f_namelen);
    directory->startsWritebackOnRename = fileSystem.f_type == EXT4_SUPER_MAGIC;
  }
  if (directory->nameMax <= 0) directory->nameMax = NAME_MAX;
  return directory;
}

// The usual case, without resolving each component of the path: the
// directory that the name's parent leads to holds the open file under the
// name's last component, which is then no link. False, `target` untouched,
// when that is not so.
bool findDirectoryAsNamed(TargetFile& target, TargetDirectories* directories) {
  std::string_view name = target.name;
  std::string_view entry = voln::sys::path::filename(name);
  if (entry.empty() || entry == "." || entry == "..") return false;
  std::string_view parentPath = voln::sys::path::parent_path(name);
  // Built in one step: assigning a short literal afterwards trips a false
  // -Wrestrict in g++ 12 at -O3.
  std::string parent(!parentPath.empty()   ? parentPath
                     : name.front() == '/' ? std::string_view("/")
                                           : std::string_view("."));
  std::unique_ptr<TargetDirectory> own;
  const TargetDirectory* directory = nullptr;
  if (directories) directory = directories->find(parent);
  if (!directory) {
    own = openDirectory(parent);
    directory = own.get();
  }
  std::string entryName(entry);
  struct stat found;
  if (!directory ||
      ::fstatat(directory->fd.get(), entryName.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0 ||
      !sameFile(found, target.readState))
    return false;
  target.directory = directory;
  target.ownDirectory = std::move(own);
  target.entry = std::move(entryName);
  return true;
}

// Finds the directory that holds the file open as `target.file`: the parent
// of its path with every link resolved. Leaves `target.directory` null when
// the path cannot be resolved; false when the resolved entry is not the open
// file (the path was changed meanwhile).
bool findDirectory(TargetFile& target, TargetDirectories* directories) {
  if (findDirectoryAsNamed(target, directories)) return true;
  char resolved[PATH_MAX];
  if (!::realpath(target.name.c_str(), resolved)) return true;
  std::string_view path(resolved);
  std::string_view parentPath = voln::sys::path::parent_path(path);
  std::string parent(parentPath.empty() ? std::string_view("/") : parentPath);
  target.entry.assign(voln::sys::path::filename(path));
  target.ownDirectory = openDirectory(parent);
  if (!target.ownDirectory) return true;
  target.directory = target.ownDirectory.get();
  struct stat entry;
  return ::fstatat(target.directory->fd.get(), target.entry.c_str(), &entry,
                   AT_SYMLINK_NOFOLLOW) == 0 &&
         sameFile(entry, target.readState);
}

}  // namespace

TargetDirectories::TargetDirectories() {
  constexpr size_t kMost = 16384;
  rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    limit_ = kMost;
  else
    limit_ = std::min<size_t>(limit.rlim_cur / 4, kMost);
}

const TargetDirectory* TargetDirectories::find(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto known = opened_.find(path);
  if (known != opened_.end()) return known->second.get();
  if (opened_.size() >= limit_) return nullptr;
  std::unique_ptr<TargetDirectory> directory = openDirectory(path);
  if (!directory) return nullptr;  // looked for again by the next target
  return opened_.emplace(path, std::move(directory)).first->second.get();
}

voln::Expected<TargetFile> openTargetFile(std::string_view name,
                                          TargetDirectories* directories) {
  TargetFile target;
  target.name.assign(name);
  // Opening for writing first keeps a read-only file, a FIFO without reader
  // or a vanished file from being replaced behind its owner's back; without
  // blocking, so that a FIFO or device cannot stall the run.
  target.file.reset(
      ::open(target.name.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!target.file.valid() || ::fstat(target.file.get(), &target.readState) != 0 ||
      !S_ISREG(target.readState.st_mode))
    return couldNotOpen(name);
  // Blocking mode again for the reads and writes.
  ::fcntl(target.file.get(), F_SETFL, 0);
  if (!findDirectory(target, directories)) return changedDuringTheRun(name);

  auto content = voln::MemoryBuffer::getOpenFile(target.file.get(), name);
  if (!content)
    return voln::createStringError("Could not read " + target.name + ": " +
                                   content.getError().message());
  target.content = std::move(*content);
  return target;
}

bool isUnchanged(const TargetFile& target) {
  const struct stat& read = target.readState;
  struct stat now;
  if (::fstat(target.file.get(), &now) != 0 || !sameFile(now, read) ||
      now.st_size != read.st_size || now.st_mtim.tv_sec != read.st_mtim.tv_sec ||
      now.st_mtim.tv_nsec != read.st_mtim.tv_nsec)
    return false;
  if (::stat(target.name.c_str(), &now) != 0 || !sameFile(now, read)) return false;
  return !target.directory ||
         (::fstatat(target.directory->fd.get(), target.entry.c_str(), &now,
                    AT_SYMLINK_NOFOLLOW) == 0 &&
          sameFile(now, read));
}

voln::Error changedDuringTheRun(std::string_view name) {
  return voln::createStringError(std::string(name) +
                                 " changed during the run; not written");
}

}  // namespace patchfold
