#include "applying/write.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/voln/file_descriptor.h"
#include "platform/voln/hashing.h"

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

std::atomic<int> writesInProgress{0};
std::atomic<bool> writesStopped{false};

// While one lives, a target or its temporary file may be part-written; it
// spans no allocation, so a thread that runs out of memory is never inside
// one. Once the writes are stopped, a thread about to begin one waits until
// the process ends.
class WriteInProgress {
 public:
  WriteInProgress() {
    // Announced before the stop is looked at, while stopWritingTargets sets
    // the stop before counting: one of the two sees the other.
    writesInProgress.fetch_add(1);
    if (writesStopped.load()) {
      writesInProgress.fetch_sub(1);
      for (;;) ::pause();
    }
  }
  ~WriteInProgress() { end(); }
  WriteInProgress(const WriteInProgress&) = delete;
  WriteInProgress& operator=(const WriteInProgress&) = delete;

  void end() {
    if (!active_) return;
    active_ = false;
    writesInProgress.fetch_sub(1);
  }

 private:
  bool active_ = true;
};

voln::Error couldNotWrite(std::string_view name, int code) {
  return voln::createStringError("Could not write " + std::string(name) + ": " +
                                 std::error_code(code, std::system_category()).message());
}

// A file-size limit stops a write in place part way; the old content could
// then not always be put back, so content beyond the limit is not begun.
bool fitsTheFileSizeLimit(size_t size) {
  rlimit limit;
  return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
         size <= limit.rlim_cur;
}

voln::Error writeInPlace(TargetFile& target, std::string_view content) {
  if (!isUnchanged(target)) return changedDuringTheRun(target.name);
  if (!fitsTheFileSizeLimit(content.size())) return couldNotWrite(target.name, EFBIG);
  int fd = target.file.get();
  int code;
  {
    WriteInProgress writing;
    if (writeAll(fd, content, 0) &&
        ::ftruncate(fd, static_cast<off_t>(content.size())) == 0)
      return voln::Error::success();
    code = errno;
    // Put the old bytes back; they fit, since they were there before.
    std::string_view old = target.content->getBuffer();
    if (writeAll(fd, old, 0)) (void)!::ftruncate(fd, static_cast<off_t>(old.size()));
  }
  return couldNotWrite(target.name, code);
}

constexpr std::string_view kMarker = ".patchfold-";
constexpr size_t kRandomLength = 6;

// ".ENTRY.patchfold-XXXXXX" with the Xs still to fill: hidden, recognisable,
// and within the file system's name limit; a long entry is cut (not inside
// a UTF-8 sequence) to make room.
std::string temporaryPattern(const TargetFile& target) {
  long nameMax = target.directory->nameMax;
  size_t fixed = 1 + kMarker.size() + kRandomLength;
  std::string_view entry = target.entry;
  size_t room = static_cast<size_t>(nameMax) > fixed ? static_cast<size_t>(nameMax) - fixed : 0;
  if (entry.size() > room) {
    size_t keep = room;
    while (keep > 0 && (static_cast<unsigned char>(entry[keep]) & 0xC0) == 0x80) --keep;
    entry = entry.substr(0, keep);
  }
  std::string pattern = ".";
  pattern.append(entry).append(kMarker).append(kRandomLength, 'X');
  return pattern;
}

// Fills the pattern's last characters with fresh letters and digits.
void randomize(std::string& pattern) {
  static const char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Shared by the threads that write targets: each draw takes its own step.
  static std::atomic<uint64_t> state = [] {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<uint64_t>(::getpid()) << 32) ^
           static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(now.tv_sec);
  }();
  // splitmix64: a golden-ratio step, then the finaliser.
  constexpr uint64_t kStep = 0x9E3779B97F4A7C15ull;
  uint64_t bits = voln::mix64(state.fetch_add(kStep, std::memory_order_relaxed) + kStep);
  for (size_t i = pattern.size() - kRandomLength; i < pattern.size(); ++i) {
    pattern[i] = kAlphabet[bits % (sizeof kAlphabet - 1)];
    bits /= sizeof kAlphabet - 1;
  }
}

uint64_t ownerOf(const struct stat& info) {
  return uint64_t(info.st_uid) << 32 | info.st_gid;
}

// Creates the temporary file in the target's directory with permission bits
// `mode` (as the umask and the directory let them through); invalid (errno
// set) when the directory takes no new file.
FileDescriptor createTemporary(const TargetFile& target, std::string& name, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    randomize(name);
    int fd = ::openat(target.directory->fd.get(), name.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return FileDescriptor(fd);
  }
  return FileDescriptor();
}

}  // namespace

voln::Error writeFileContent(TargetFile& target, std::string_view content) {
  // A target changed before this point is found by the check before the
  // rename (or by the write in place), its temporary file removed.
  if (!target.directory || target.readState.st_nlink > 1)
    return writeInPlace(target, content);
  const int directory = target.directory->fd.get();
  const struct stat& info = target.readState;
  std::string temporary = temporaryPattern(target);
  WriteInProgress writing;
  FileDescriptor fresh;
  auto discardTemporary = [&] {
    fresh.reset();
    ::unlinkat(directory, temporary.c_str(), 0);
  };
  // Only what the new file does not get by itself is set afterwards: the
  // owner and group (another user's file, a set-group-ID directory), mode
  // bits that the umask or a default ACL took away, and the setuid, setgid
  // and sticky bits, which a new file never has. A new file that is to
  // change hands is created readable and writable by this user alone: no
  // one else may open it under an owner or group that the target has not.
  // Whether it will is guessed from the last file created in the directory;
  // a wrong guess costs one more file.
  std::atomic<uint64_t>& seen = target.directory->newFileOwner;
  bool sameOwner = seen.load(std::memory_order_relaxed) == ownerOf(info);
  struct stat made;
  for (;;) {
    fresh = createTemporary(target, temporary, sameOwner ? info.st_mode & 0777 : 0600);
    if (!fresh.valid()) {
      writing.end();
      return writeInPlace(target, content);
    }
    if (::fstat(fresh.get(), &made) != 0) {
      discardTemporary();
      writing.end();
      return writeInPlace(target, content);
    }
    seen.store(ownerOf(made), std::memory_order_relaxed);
    if (!sameOwner || ownerOf(made) == ownerOf(info)) break;
    discardTemporary();
    sameOwner = false;
  }
  // The owner first: changing it clears the setuid and setgid bits. Where
  // the new file cannot take the target's owner and group (another user's
  // file that this user may write), a rename would hand the target over to
  // this user: it is rewritten in place instead.
  if (ownerOf(made) != ownerOf(info) && ::fchown(fresh.get(), info.st_uid, info.st_gid) != 0) {
    discardTemporary();
    writing.end();
    return writeInPlace(target, content);
  }
  bool ok = writeAll(fresh.get(), content, 0);
  int code = ok ? 0 : errno;
  if (ok && (made.st_mode & 07777) != (info.st_mode & 07777) &&
      ::fchmod(fresh.get(), info.st_mode & 07777) != 0) {
    ok = false;
    code = errno;
  }
  // The writeback that the rename would start, started here: the rename
  // then finds the data on its way and holds the directory only briefly,
  // where the threads that write targets of one directory otherwise wait
  // for each other's writeback. The data is as safe as before.
  if (ok && !content.empty() && target.directory->startsWritebackOnRename)
    (void)::sync_file_range(fresh.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  if (fresh.close() != 0 && ok) {
    ok = false;
    code = errno;
  }
  bool changed = ok && !isUnchanged(target);
  if (ok && !changed &&
      ::renameat(directory, temporary.c_str(), directory, target.entry.c_str()) != 0) {
    ok = false;
    code = errno;
  }
  if (ok && !changed) return voln::Error::success();
  ::unlinkat(directory, temporary.c_str(), 0);
  writing.end();
  return changed ? changedDuringTheRun(target.name) : couldNotWrite(target.name, code);
}

void stopWritingTargets() {
  writesStopped.store(true);
  const timespec interval{0, 1000000};
  while (writesInProgress.load() != 0) ::nanosleep(&interval, nullptr);
}

}  // namespace patchfold
