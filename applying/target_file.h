// A target file, opened once for all of its processing: read through one
// descriptor, and written only while it is still the file that was read.
#ifndef PATCHFOLD_APPLYING_TARGET_FILE_H
#define PATCHFOLD_APPLYING_TARGET_FILE_H

#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/voln/error.h"
#include "platform/voln/file_descriptor.h"
#include "platform/voln/memory_buffer.h"

namespace patchfold {

// A directory that holds targets, open for lookups in it (O_PATH).
struct TargetDirectory {
  voln::sys::FileDescriptor fd;
  long nameMax = 0;  // the longest entry name it takes
  // A rename over a file there starts the writeback of the new file's data
  // (ext4), holding the directory meanwhile.
  bool startsWritebackOnRename = false;
  // The owner and group (uid << 32 | gid) that the last file this run
  // created in it was given, or kNoOwnerSeen: what the next one will most
  // likely get. Only a guess, which write checks.
  static constexpr uint64_t kNoOwnerSeen = ~uint64_t(0);
  mutable std::atomic<uint64_t> newFileOwner{kNoOwnerSeen};
};

// The directories of the targets named as they are, each opened once for
// all the targets it holds, by whichever thread needs it first. A directory
// opened earlier than its target is still checked to hold the file opened
// (by device and inode), like one opened just then. At most a quarter of
// the process's descriptor limit stay open, so that the targets themselves
// can always be opened; a target in a directory beyond those opens its own.
class TargetDirectories {
 public:
  TargetDirectories();

  // The directory at `path` (as the target's name spells it), or null when
  // it cannot be opened now or no more may be kept open.
  const TargetDirectory* find(const std::string& path);

 private:
  std::mutex mutex_;
  size_t limit_;
  std::unordered_map<std::string, std::unique_ptr<TargetDirectory>> opened_;
};

struct TargetFile {
  std::string name;                    // as merging knows it; every message shows it
  voln::sys::FileDescriptor file;      // open for reading and writing
  // The directory that really holds the file (symbolic links resolved) and
  // the file's entry in it. Null when the path cannot be resolved (it is
  // longer than PATH_MAX); the file is then only rewritten in place. It is
  // either shared (TargetDirectories) or `ownDirectory`.
  const TargetDirectory* directory = nullptr;
  std::unique_ptr<TargetDirectory> ownDirectory;
  std::string entry;
  struct stat readState {};  // the file as it was when read
  std::unique_ptr<voln::MemoryBuffer> content;
};

// Opens `name` (following symbolic links) and reads its content. Errors:
// "Could not open NAME for writing" (missing, read-only, or no regular
// file), "Could not read NAME: REASON", and the changed-file error below when
// the directory entry already leads elsewhere. `directories`, when given,
// must outlive the result.
voln::Expected<TargetFile> openTargetFile(std::string_view name,
                                          TargetDirectories* directories = nullptr);

// Whether `target` is still the file that was read: its descriptor shows the
// same device, inode, size and modification time, and both its name and its
// directory entry still lead to it.
bool isUnchanged(const TargetFile& target);

// "NAME changed during the run; not written".
voln::Error changedDuringTheRun(std::string_view name);

}  // namespace patchfold

#endif  // PATCHFOLD_APPLYING_TARGET_FILE_H
