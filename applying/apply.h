// The new content of one target file.
#ifndef PATCHFOLD_APPLYING_APPLY_H
#define PATCHFOLD_APPLYING_APPLY_H

#include <string>
#include <vector>

#include "applying/target_file.h"
#include "platform/quarn/atomic_change.h"
#include "platform/quarn/diagnostics_engine.h"

namespace patchfold {

// Returns the content that `file` was read with, with `changes` applied,
// cleaned up and formatted as `spec` says, or the error of the changes that
// cannot be applied. Writes and prints nothing. The file is read once, when
// opened, so that the write can tell whether it changed since.
voln::Expected<std::string> applyChangesToFile(
    const TargetFile& file,
    const std::vector<quarn::tooling::AtomicChange>& changes,
    const quarn::tooling::ApplyChangesSpec& spec,
    quarn::DiagnosticsEngine& diagnostics);  // unused; the interface's shape

}  // namespace patchfold

#endif  // PATCHFOLD_APPLYING_APPLY_H
