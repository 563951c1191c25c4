#include "applying/target_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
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

// The usual case, without resolving each component of the path: the
// directory that the name's parent leads to holds the open file under the
// name's last component, which is then no link. False, `target` untouched,
// when that is not so.
bool findDirectoryAsNamed(TargetFile& target) {
  std::string_view name = target.name;
  std::string_view entry = voln::sys::path::filename(name);
  if (entry.empty() || entry == "." || entry == "..") return false;
  std::string_view parentPath = voln::sys::path::parent_path(name);
  // Built in one step: assigning a short literal afterwards trips a false
  // -Wrestrict in g++ 12 at -O3.
  std::string parent(!parentPath.empty()   ? parentPath
                     : name.front() == '/' ? std::string_view("/")
                                           : std::string_view("."));
  voln::sys::FileDescriptor directory(
      ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::string entryName(entry);
  struct stat found;
  if (!directory.valid() ||
      ::fstatat(directory.get(), entryName.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0 ||
      !sameFile(found, target.readState))
    return false;
  target.directory = std::move(directory);
  target.entry = std::move(entryName);
  return true;
}

// Finds the directory that holds the file open as `target.file`: the parent
// of its path with every link resolved. Leaves `target.directory` invalid
// when the path cannot be resolved; false when the resolved entry is not the
// open file (the path was changed meanwhile).
bool findDirectory(TargetFile& target) {
  if (findDirectoryAsNamed(target)) return true;
  char resolved[PATH_MAX];
  if (!::realpath(target.name.c_str(), resolved)) return true;
  std::string_view path(resolved);
  std::string_view parentPath = voln::sys::path::parent_path(path);
  std::string parent(parentPath.empty() ? std::string_view("/") : parentPath);
  target.entry.assign(voln::sys::path::filename(path));
  target.directory.reset(
      ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!target.directory.valid()) return true;
  struct stat entry;
  return ::fstatat(target.directory.get(), target.entry.c_str(), &entry,
                   AT_SYMLINK_NOFOLLOW) == 0 &&
         sameFile(entry, target.readState);
}

}  // namespace

voln::Expected<TargetFile> openTargetFile(std::string_view name) {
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
  if (!findDirectory(target)) return changedDuringTheRun(name);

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
  return !target.directory.valid() ||
         (::fstatat(target.directory.get(), target.entry.c_str(), &now,
                    AT_SYMLINK_NOFOLLOW) == 0 &&
          sameFile(now, read));
}

voln::Error changedDuringTheRun(std::string_view name) {
  return voln::createStringError(std::string(name) +
                                 " changed during the run; not written");
}

}  // namespace patchfold
