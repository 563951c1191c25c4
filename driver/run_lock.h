// One run at a time over a search root.
#ifndef PATCHFOLD_DRIVER_RUN_LOCK_H
#define PATCHFOLD_DRIVER_RUN_LOCK_H

#include <string>
#include <vector>

#include "platform/voln/file_descriptor.h"

namespace patchfold {

// Takes an exclusive lock (flock) on the directory `root` that lasts as long
// as the returned descriptor stays open. While another run holds it, writes
// "Waiting for another patchfold run over 'ROOT' to finish" once to
// standard error and waits. A root that cannot be opened as a directory is
// not locked: the walk reports it.
voln::sys::FileDescriptor lockSearchRoot(const std::string& root);

// Locks every directory among `inputs` as lockSearchRoot does, each once
// however often it is named, in the order of their identities (device,
// inode), so that two runs naming the same roots in other orders cannot
// wait for each other.
std::vector<voln::sys::FileDescriptor> lockSearchRoots(
    const std::vector<std::string>& inputs);

}  // namespace patchfold

#endif  // PATCHFOLD_DRIVER_RUN_LOCK_H
