// Description files older than the targets they describe.
//
// A description's offsets fit its target's content as it was when the
// description was written; a target modified strictly after that (by the
// modification times, to the nanosecond where the file system keeps them)
// may no longer match them.
#ifndef PATCHFOLD_MERGING_STALENESS_H
#define PATCHFOLD_MERGING_STALENESS_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/quarn/file_manager.h"

namespace patchfold {

// Reports, on standard error and in the order of `named`, every pair whose
// target was modified after its description file ("stale description: NAME
// was modified after DESC was written; its offsets may no longer fit").
// Returns how many were reported. Each file's time is read once, also
// through a path longer than PATH_MAX; a file whose time cannot be read is
// not judged (reading or applying it reports the problem).
size_t reportStaleDescriptions(
    const std::vector<std::pair<const quarn::FileEntry*, const std::string*>>& named);

}  // namespace patchfold

#endif  // PATCHFOLD_MERGING_STALENESS_H
