#include "applying/write.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/voln/file_descriptor.h"
#include "platform/voln/path.h"

namespace patchfold {

namespace {

using voln::sys::FileDescriptor;

// Writes all of `data` at `offset`; false with errno set on failure.
bool writeAll(int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    ssize_t written = ::pwrite(fd, data.data(), data.size(), offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(written));
    offset += written;
  }
  return true;
}

bool readAll(int fd, std::string& out) {
  char chunk[65536];
  off_t offset = 0;
  for (;;) {
    ssize_t got = ::pread(fd, chunk, sizeof chunk, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    out.append(chunk, static_cast<size_t>(got));
    offset += got;
  }
}

voln::Error couldNotWrite(std::string_view name, int code) {
  return voln::createStringError("Could not write " + std::string(name) + ": " +
                                 std::error_code(code, std::system_category()).message());
}

// The file a path finally names, following symbolic links.
std::string resolveLinks(std::string_view name) {
  std::string path(name);
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved)) return resolved;
  return path;
}

voln::Error writeInPlace(std::string_view name, int fd, std::string_view content) {
  std::string old;
  if (!readAll(fd, old)) return couldNotWrite(name, errno);
  if (writeAll(fd, content, 0) &&
      ::ftruncate(fd, static_cast<off_t>(content.size())) == 0)
    return voln::Error::success();
  int code = errno;
  // Put the old bytes back; they fit, since they were there before.
  if (writeAll(fd, old, 0)) (void)!::ftruncate(fd, static_cast<off_t>(old.size()));
  return couldNotWrite(name, code);
}

}  // namespace

voln::Error writeFileContent(std::string_view fileName, std::string_view content) {
  std::string target = resolveLinks(fileName);
  // Opening for writing first keeps a read-only file, a FIFO without reader
  // or a vanished file from being replaced behind its owner's back.
  FileDescriptor original(::open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  struct stat info;
  if (original.get() < 0 || ::fstat(original.get(), &info) != 0 ||
      !S_ISREG(info.st_mode))
    return voln::createStringError("Could not open " + std::string(fileName) +
                                   " for writing");
  // Restore blocking mode for the writes.
  ::fcntl(original.get(), F_SETFL, 0);

  std::string_view parent = voln::sys::path::parent_path(target);
  std::string directory(parent.empty() ? std::string_view(".") : parent);
  std::string hiddenName = ".";
  hiddenName.append(voln::sys::path::filename(target));
  hiddenName.append(".patchfold-XXXXXX");
  std::string temporary = voln::sys::path::join(directory, hiddenName);
  FileDescriptor fresh(info.st_nlink > 1 ? -1 : ::mkostemp(temporary.data(), O_CLOEXEC));
  if (fresh.get() < 0) return writeInPlace(fileName, original.get(), content);

  bool ok = writeAll(fresh.get(), content, 0);
  int code = ok ? 0 : errno;
  if (ok && ::fchmod(fresh.get(), info.st_mode & 07777) != 0) {
    ok = false;
    code = errno;
  }
  if (ok) (void)!::fchown(fresh.get(), info.st_uid, info.st_gid);
  if (fresh.close() != 0 && ok) {
    ok = false;
    code = errno;
  }
  if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    code = errno;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    return couldNotWrite(fileName, code);
  }
  return voln::Error::success();
}

}  // namespace patchfold
