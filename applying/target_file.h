// A target file, opened once for all of its processing: read through one
// descriptor, and written only while it is still the file that was read.
#ifndef PATCHFOLD_APPLYING_TARGET_FILE_H
#define PATCHFOLD_APPLYING_TARGET_FILE_H

#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/voln/error.h"
#include "platform/voln/file_descriptor.h"
#include "platform/voln/memory_buffer.h"

namespace patchfold {

struct TargetFile {
  std::string name;                    // as merging knows it; every message shows it
  voln::sys::FileDescriptor file;      // open for reading and writing
  // The directory that really holds the file (symbolic links resolved) and
  // the file's entry in it. Not valid when the path cannot be resolved (it
  // is longer than PATH_MAX); the file is then only rewritten in place.
  voln::sys::FileDescriptor directory;
  std::string entry;
  struct stat readState {};  // the file as it was when read
  std::unique_ptr<voln::MemoryBuffer> content;
};

// Opens `name` (following symbolic links) and reads its content. Errors:
// "Could not open NAME for writing" (missing, read-only, or no regular
// file), "Could not read NAME: REASON", and the changed-file error below when
// the directory entry already leads elsewhere.
voln::Expected<TargetFile> openTargetFile(std::string_view name);

// Whether `target` is still the file that was read: its descriptor shows the
// same device, inode, size and modification time, and both its name and its
// directory entry still lead to it.
bool isUnchanged(const TargetFile& target);

// "NAME changed during the run; not written".
voln::Error changedDuringTheRun(std::string_view name);

}  // namespace patchfold

#endif  // PATCHFOLD_APPLYING_TARGET_FILE_H
